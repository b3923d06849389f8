#include "app/VoteSpace.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "qt/ErrorBox.hpp"
#include "qt/PaintBox.hpp"

namespace {

// Found cells are ringed in this colour, the chosen one in the paint box's
// mark colour; each ring over a dark halo, so that rings that overlap when
// zoomed out stay two outlines.
constexpr QColor kFoundRing{255, 64, 64};
constexpr QColor kChosenRing = TPaintBox::kMarkColour;
constexpr QColor kHalo{0, 0, 0, 170};
// A click this close (widget pixels) to a found cell chooses that line while
// cells are smaller than this.
constexpr double kSnap = 6;
// The widest a chosen ring reaches past its cell's edge at the largest zoom
// (RingRadius(32) + 3 - 16), with its halo: the margin every side of the grid
// keeps for it.
constexpr int kRingRoom = 16;
constexpr int kTick = 5;

// A found cell's ring: a few pixels wide below 100 %, around the cell's
// corners above.
double RingRadius(double scale) { return std::max(4.0, scale * 0.75 + 3); }

// The smallest of steps whose ticks lie at least `least` widget pixels apart
// at `pixelsPer` pixels a unit; the largest when none does.
double TickStep(std::span<const double> steps, double pixelsPer, double least) {
  for (double s : steps)
    if (s * pixelsPer >= least) return s;
  return steps.back();
}

// Round in degrees; fitted, the grid's height is most often told every 30°.
constexpr double kDegreeTicks[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 30, 90};
constexpr double kDistanceTicks[] = {1,   2,    5,    10,   20,    50,    100,   200,
                                     500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};

}  // namespace

void HatchOutsideBand(TBitmap& picture, const THoughBand& band) {
  for (int a = 0; a < picture.Height() && a < kAngleSteps; ++a) {
    if (band.Holds(a)) continue;
    // Stripes 2 of 8 cells wide, falling to the right.
    for (int k = 0; k < picture.Width(); ++k)
      picture.SetPixel(k, a, (k + a) % 8 < 2 ? kHatchLight : kHatchDark);
  }
}

TVoteSpace::TVoteSpace(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(250, 256);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(&input_, &TZoomInput::ViewChanged, this, &TVoteSpace::Changed);
  connect(&input_, &TZoomInput::Wheeled, this, &TVoteSpace::Hover);
  connect(&input_, &TZoomInput::Clicked, this, &TVoteSpace::Click);
}

void TVoteSpace::SetPicture(TBitmap picture, int lowest, std::vector<THoughLine> found) {
  picture_.Swap(picture);
  levels_.Clear();
  lowest_ = lowest;
  found_ = std::move(found);
  selected_.reset();
  hovered_.reset();
  if (picture_.Width() > 0 && QSize(picture_.Width(), picture_.Height()) != grid_) {
    grid_ = QSize(picture_.Width(), picture_.Height());
    view_.ShowNew(grid_.width(), grid_.height());
  }
  Changed();
}

void TVoteSpace::SquareCells() {
  view_.SquareCells();
  Changed();
}

void TVoteSpace::SetSelected(std::optional<THoughLine> line) {
  selected_ = line;
  update();
}

QMargins TVoteSpace::AxisMargins() const {
  const QFontMetrics fm = fontMetrics();
  const int left = fm.horizontalAdvance(QStringLiteral("000.00°")) + kTick + 4;
  return {std::max(left, kRingRoom), kRingRoom, kRingRoom,
          std::max(2 * fm.height() + kTick + 4, kRingRoom)};
}

QRect TVoteSpace::CellArea() const { return rect().marginsRemoved(AxisMargins()); }

void TVoteSpace::Changed() {
  update();
  emit ViewChanged();
}

QPointF TVoteSpace::CellCentre(int step, int distance) const {
  const QRect area = CellArea();
  return {area.left() + view_.OriginX() + (distance - lowest_ + 0.5) * view_.ScaleX(),
          area.top() + view_.OriginY() + (step + 0.5) * view_.ScaleY()};
}

std::optional<QPoint> TVoteSpace::CellAt(QPointF point) const {
  const QRect area = CellArea();
  if (picture_.Width() == 0 || !QRectF(area).contains(point)) return std::nullopt;
  const double column = std::floor((point.x() - area.left() - view_.OriginX()) / view_.ScaleX());
  const double row = std::floor((point.y() - area.top() - view_.OriginY()) / view_.ScaleY());
  if (column < 0 || row < 0 || column >= picture_.Width() || row >= picture_.Height())
    return std::nullopt;
  return QPoint(int(column) + lowest_, int(row));
}

void TVoteSpace::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (picture_.Width() == 0) return;
  const QRect area = CellArea();
  if (area.isEmpty()) return;
  painter.fillRect(area, palette().base());
  painter.save();
  painter.translate(area.topLeft());
  painter.setClipRect(QRect(QPoint(0, 0), area.size()));
  Guarded([&] {
    TCanvas canvas(painter, &scratch_);
    canvas.Draw(view_, picture_, levels_);
  });
  painter.restore();
  DrawAxes(painter, area);
  DrawRings(painter, area);
}

std::vector<TVoteSpace::TTick> TVoteSpace::DegreeTicks() const {
  std::vector<TTick> ticks;
  if (picture_.Width() == 0) return ticks;
  const QRect area = CellArea();
  const double s = view_.ScaleY();
  // Step k is k * 180 / 1024 degrees, at the middle of its row.
  const double rowsPerDegree = kAngleSteps / 180.0;
  const double step = TickStep(kDegreeTicks, s * rowsPerDegree, 2.0 * fontMetrics().height());
  const int decimals = step < 0.1 ? 2 : step < 1 ? 1 : 0;
  for (int i = 0; i * step < 180; ++i) {
    const double y = area.top() + view_.OriginY() + (i * step * rowsPerDegree + 0.5) * s;
    if (y >= area.top() && y < area.bottom() + 1)
      ticks.push_back({y, QStringLiteral("%1°").arg(i * step, 0, 'f', decimals)});
  }
  return ticks;
}

std::vector<TVoteSpace::TTick> TVoteSpace::DistanceTicks() const {
  std::vector<TTick> ticks;
  if (picture_.Width() == 0) return ticks;
  const QRect area = CellArea();
  const double s = view_.ScaleX();
  const QFontMetrics fm = fontMetrics();
  const int highest = lowest_ + picture_.Width() - 1;
  const int widest = std::max(fm.horizontalAdvance(QString::number(lowest_)),
                              fm.horizontalAdvance(QString::number(highest)));
  const int step = int(TickStep(kDistanceTicks, s, widest + 2.0 * fm.averageCharWidth()));
  // Column k is distance lowest + k, at the middle of its column.
  const int first = lowest_ >= 0 ? (lowest_ + step - 1) / step : -(-lowest_ / step);
  for (int i = first; i * std::int64_t(step) <= highest; ++i) {
    const int distance = i * step;
    const double x = area.left() + view_.OriginX() + (distance - lowest_ + 0.5) * s;
    if (x >= area.left() && x < area.right() + 1) ticks.push_back({x, QString::number(distance)});
  }
  return ticks;
}

void TVoteSpace::DrawAxes(QPainter& painter, QRect area) const {
  const QFontMetrics fm = fontMetrics();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawLine(area.bottomLeft() + QPoint(-1, 1), area.bottomRight() + QPoint(0, 1));
  painter.drawLine(area.topLeft() + QPoint(-1, 0), area.bottomLeft() + QPoint(-1, 1));
  for (const TTick& t : DegreeTicks()) {
    const int at = int(std::floor(t.at));
    painter.drawLine(area.left() - 1 - kTick, at, area.left() - 2, at);
    painter.drawText(QRect(0, at - fm.height(), area.left() - kTick - 3, 2 * fm.height()),
                     Qt::AlignRight | Qt::AlignVCenter, t.text);
  }
  const int labelTop = area.bottom() + 2 + kTick;
  for (const TTick& t : DistanceTicks()) {
    const int at = int(std::floor(t.at));
    painter.drawLine(at, area.bottom() + 2, at, labelTop - 1);
    const int w = fm.horizontalAdvance(t.text);
    const int textLeft = std::clamp(at - w / 2, 0, std::max(0, width() - w));
    painter.drawText(QRect(textLeft, labelTop, w, fm.height()), Qt::AlignCenter, t.text);
  }
  const QRect titles(area.left(), labelTop + fm.height(), area.width(), fm.height());
  painter.drawText(titles, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("distance →"));
  painter.drawText(QRect(0, titles.top(), area.right(), titles.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("↓ degrees"));
}

void TVoteSpace::DrawRings(QPainter& painter, QRect area) const {
  const double sx = view_.ScaleX(), sy = view_.ScaleY();
  const double s = std::min(sx, sy);
  // The cell under the pointer, outlined once cells are large enough to
  // show where one ends.
  if (hovered_ && s >= 4) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(area);
    painter.setPen(QPen(kChosenRing, 1));
    painter.setBrush(Qt::NoBrush);
    const QPointF c = CellCentre(hovered_->y(), hovered_->x());
    painter.drawRect(QRectF(c - QPointF(sx / 2, sy / 2), QSizeF(sx - 1, sy - 1)));
  }
  // Rings of cells in sight are drawn whole, over the margins if need be.
  painter.setClipRect(area.marginsAdded(QMargins(kRingRoom, kRingRoom, kRingRoom, kRingRoom)));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  const auto ring = [&](const THoughLine& l, QColor colour, double radius) {
    const QPointF c = CellCentre(l.Step, l.Distance);
    if (!QRectF(area).contains(c)) return;
    painter.setPen(QPen(kHalo, 3.5));
    painter.drawEllipse(c, radius, radius);
    painter.setPen(QPen(colour, 1.5));
    painter.drawEllipse(c, radius, radius);
  };
  const double r = RingRadius(s);
  for (const THoughLine& l : found_) ring(l, kFoundRing, r);
  if (selected_) ring(*selected_, kChosenRing, r + 3);
}

void TVoteSpace::resizeEvent(QResizeEvent* event) {
  const QRect area = CellArea();
  view_.SetBox(area.width(), area.height());
  QWidget::resizeEvent(event);
  emit ViewChanged();
}

void TVoteSpace::keyPressEvent(QKeyEvent* event) {
  const double d = TZoomInput::kWheelPixels;
  if (event->modifiers() & Qt::ControlModifier) {
    const double x = CellArea().width() / 2.0, y = CellArea().height() / 2.0;
    switch (event->key()) {
      case Qt::Key_Right: view_.Zoom(1, x, y, TZoomAxes::Across); break;
      case Qt::Key_Left: view_.Zoom(-1, x, y, TZoomAxes::Across); break;
      case Qt::Key_Down: view_.Zoom(1, x, y, TZoomAxes::Down); break;
      case Qt::Key_Up: view_.Zoom(-1, x, y, TZoomAxes::Down); break;
      default: return QWidget::keyPressEvent(event);
    }
    return Changed();
  }
  switch (event->key()) {
    case Qt::Key_Left: view_.Pan(d, 0); break;
    case Qt::Key_Right: view_.Pan(-d, 0); break;
    case Qt::Key_Up: view_.Pan(0, d); break;
    case Qt::Key_Down: view_.Pan(0, -d); break;
    default: return QWidget::keyPressEvent(event);
  }
  Changed();
}

void TVoteSpace::Hover(QPointF point) {
  const std::optional<QPoint> cell = CellAt(point);
  if (cell != hovered_) {
    hovered_ = cell;
    update();
  }
  if (cell)
    emit CellHovered(cell->y(), cell->x());
  else
    emit Left();
}

void TVoteSpace::mouseMoveEvent(QMouseEvent* event) { Hover(event->position()); }

// A press of the left button that dragged nothing (input_) chooses a cell.
void TVoteSpace::Click(QPointF point) {
  const auto cell = CellAt(point);
  if (!cell) return;
  // Cells smaller than a fingertip: a click near a found cell means that
  // cell. Larger ones are each pointed at exactly.
  if (std::min(view_.ScaleX(), view_.ScaleY()) < kSnap) {
    const THoughLine* nearest = nullptr;
    double best = kSnap;
    for (const THoughLine& l : found_) {
      const QPointF d = CellCentre(l.Step, l.Distance) - point;
      const double far = std::hypot(d.x(), d.y());
      if (far <= best) {
        best = far;
        nearest = &l;
      }
    }
    if (nearest != nullptr) return emit CellClicked(nearest->Step, nearest->Distance);
  }
  emit CellClicked(cell->y(), cell->x());
}

void TVoteSpace::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (hovered_) {
    hovered_.reset();
    update();
  }
  emit Left();
}
