#include "qt/PaintBox.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>

#include "bitmap/Errors.hpp"
#include "machine/Threads.hpp"
#include "qt/QtBitmap.hpp"

void TCanvas::BitBlt(int dx, int dy, int w, int h, const TBitmap& src, int sx, int sy) {
  QRect target = QRect(dx, dy, w, h) & QRect(dx - sx, dy - sy, src.Width(), src.Height());
  if (painter_.hasClipping()) target &= painter_.clipBoundingRect().toAlignedRect();
  if (target.isEmpty()) return;
  const QImage view = QImageView(src);
  painter_.drawImage(target.topLeft(), view, target.translated(sx - dx, sy - dy));
}

namespace {

// The first device pixel whose centre lies at or after `edge`.
int FirstCentreFrom(double edge) { return int(std::ceil(edge - 0.5)); }

// Rows [from, to) of the drawn area: row j from row rows[j] of src, column i
// from byte columns[i] of that row, as opaque 0xFFRRGGBB words.
void ConvertRows(const TBitmap& src, const std::vector<std::uint32_t>& columns,
                 const std::vector<int>& rows, int from, int to, std::uint8_t* bits,
                 std::size_t outStride) {
  // A pixel read as 4 bytes holds blue, green, red and a byte beyond, which
  // the opaque alpha replaces; only a pixel closer than that to the end of
  // its row's stride is read byte by byte.
  static_assert(std::endian::native == std::endian::little, "pixels read as words");
  const int n = int(columns.size());
  int wide = n;
  while (wide > 0 && columns[std::size_t(wide - 1)] + 4 > src.Stride()) --wide;
  for (int j = from; j < to; ++j) {
    auto* row = reinterpret_cast<std::uint32_t*>(bits + std::size_t(j) * outStride);
    const int v = rows[std::size_t(j)];
    if (j > from && v == rows[std::size_t(j - 1)]) {
      std::memcpy(row, bits + std::size_t(j - 1) * outStride, std::size_t(n) * 4);
      continue;
    }
    const std::uint8_t* in = src.ScanLine(v).data();
    for (int i = 0; i < wide; ++i) {
      std::uint32_t bgrx;
      std::memcpy(&bgrx, in + columns[std::size_t(i)], 4);
      row[i] = bgrx | 0xFF000000u;
    }
    for (int i = wide; i < n; ++i) {
      const std::uint8_t* p = in + columns[std::size_t(i)];
      row[i] = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
  }
}

}  // namespace

void TCanvas::Draw(const TZoomView& view, const TBitmap& picture, TPyramid& levels) {
  if (picture.Width() == 0 || picture.Height() == 0) return;
  const double ratio = painter_.device()->devicePixelRatioF();
  if (ratio == 1 && view.Scale() == 1 && view.OriginX() == std::floor(view.OriginX()) &&
      view.OriginY() == std::floor(view.OriginY())) {
    const int x = int(view.OriginX()), y = int(view.OriginY());
    BitBlt(x, y, picture.Width(), picture.Height(), picture, 0, 0);
    return;
  }
  Draw(picture, levels, view.OriginX(), view.OriginY(), view.Scale(), view.Scale());
}

void TCanvas::Draw(const TPlotView& view, const TBitmap& picture, TPyramid& levels) {
  Draw(picture, levels, view.OriginX(), view.OriginY(), view.ScaleX(), view.ScaleY());
}

void TCanvas::Draw(const TBitmap& picture, TPyramid& levels, double originX, double originY,
                   double scaleX, double scaleY) {
  if (picture.Width() == 0 || picture.Height() == 0) return;
  QPaintDevice* device = painter_.device();
  const double ratio = device->devicePixelRatioF();
  // Device pixels a pixel of the chosen level covers on each axis: the
  // larger at least 1 while the levels can be had, so that the axis less
  // reduced skips nothing.
  double blockX = scaleX * ratio, blockY = scaleY * ratio;
  int level = 0;
  while (std::max(blockX, blockY) < 1 - 1e-9 &&
         (picture.Width() >> level > 1 || picture.Height() >> level > 1)) {
    blockX *= 2;
    blockY *= 2;
    ++level;
  }
  const TBitmap* from = &picture;
  if (level > 0) {
    try {
      from = &levels.Level(picture, level);
    } catch (const EOutOfMemory&) {
      // An error box from a paint would be painted over and raised again at
      // once; picked pixels of the picture itself are a lesser harm.
      blockX = scaleX * ratio;
      blockY = scaleY * ratio;
    }
  }
  const TBitmap& src = *from;

  // The device pixels whose centres fall on the picture, within the box and
  // the area being painted.
  const double left = originX * ratio, top = originY * ratio;
  QRect area(QPoint(FirstCentreFrom(left), FirstCentreFrom(top)),
             QPoint(FirstCentreFrom(left + picture.Width() * scaleX * ratio) - 1,
                    FirstCentreFrom(top + picture.Height() * scaleY * ratio) - 1));
  QRectF visible(0, 0, device->width(), device->height());
  if (painter_.hasClipping()) visible &= painter_.clipBoundingRect();
  area &= QRectF(visible.topLeft() * ratio, visible.bottomRight() * ratio).toAlignedRect();
  if (area.isEmpty()) return;

  const auto sourceIndex = [&](int devicePixel, double start, double block, int count) {
    return std::clamp(int(std::floor((devicePixel + 0.5 - start) / block)), 0, count - 1);
  };
  std::vector<std::uint32_t> columns(std::size_t(area.width()));
  for (int i = 0; i < area.width(); ++i)
    columns[std::size_t(i)] =
        std::uint32_t(3 * sourceIndex(area.left() + i, left, blockX, src.Width()));

  QImage local;
  QImage& out = scratch_ != nullptr ? *scratch_ : local;
  if (out.width() < area.width() || out.height() < area.height()) {
    out = QImage(std::max(out.width(), area.width()), std::max(out.height(), area.height()),
                 QImage::Format_RGB32);
    if (out.isNull()) throw EOutOfMemory();
  }
  std::vector<int> rows(std::size_t(area.height()));
  for (int j = 0; j < area.height(); ++j)
    rows[std::size_t(j)] = sourceIndex(area.top() + j, top, blockY, src.Height());
  // Bands of rows for a large window's worth; each writes its own rows.
  std::uint8_t* bits = out.bits();
  const std::size_t outStride = std::size_t(out.bytesPerLine());
  ForRowBands(area.height(), std::int64_t(area.width()) * area.height(), [&](int first, int last) {
    ConvertRows(src, columns, rows, first, last, bits, outStride);
  });
  out.setDevicePixelRatio(ratio);
  painter_.drawImage(QPointF(area.left() / ratio, area.top() / ratio), out,
                     QRectF(0, 0, area.width(), area.height()));
}

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  connect(&input_, &TZoomInput::ViewChanged, this, &TPaintBox::Changed);
}

TCanvas& TPaintBox::Canvas() {
  if (canvas_ == nullptr) throw Exception("Canvas does not allow drawing");
  return *canvas_;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  painter.setBrush(palette().window());
  TCanvas canvas(painter, &scratch_);
  canvas_ = &canvas;
  emit OnPaint();
  canvas_ = nullptr;
  if (mark_) DrawMark(painter);
}

void TPaintBox::DrawMark(QPainter& painter) const {
  const double s = view_.Scale();
  const auto onBox = [&](QPointF p) {
    return QPointF(view_.OriginX() + p.x() * s, view_.OriginY() + p.y() * s);
  };
  // Three box pixels wide, wider than the red line under it, or a pixel's
  // width when pixels are larger; the ends reach the outer edges of their
  // pixels.
  QPen pen(kMarkColour, std::max(3.0, s), Qt::SolidLine, Qt::SquareCap);
  pen.setCosmetic(true);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(pen);
  const QLineF centres(onBox(mark_->p1() + QPointF(0.5, 0.5)),
                       onBox(mark_->p2() + QPointF(0.5, 0.5)));
  if (centres.length() == 0)
    painter.drawPoint(centres.p1());
  else
    painter.drawLine(centres);
}

void TPaintBox::SetMark(std::optional<QLineF> pixels) {
  mark_ = pixels;
  update();
}

QPoint TPaintBox::PicturePixelAt(QPointF p) const {
  return QPoint(int(std::floor((p.x() - view_.OriginX()) / view_.Scale())),
                int(std::floor((p.y() - view_.OriginY()) / view_.Scale())));
}

void TPaintBox::Changed() {
  update();
  emit ViewChanged();
}

void TPaintBox::resizeEvent(QResizeEvent* event) {
  view_.SetBox(event->size().width(), event->size().height());
  QWidget::resizeEvent(event);
  emit ViewChanged();
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) { emit PointerMoved(event->position()); }

void TPaintBox::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit PointerLeft();
}
