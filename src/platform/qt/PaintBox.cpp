/*
 * Hands each paint's TCanvas to OnPaint handlers and copies bitmaps unscaled, clipped to the
 * painted area.
 */
#include "platform/qt/PaintBox.hpp"

#include <QPaintEvent>

#include "platform/Errors.hpp"
#include "platform/qt/QtBitmap.hpp"

void TCanvas::BitBlt(int dx, int dy, int w, int h, const TBitmap& src, int sx, int sy) {
  // Intersecting with src placed at (dx - sx, dy - sy) drops what lies beyond src; e.g. dx=10,
  // sx=5 on a 20-wide src keeps x 10..24.
  QRect target = QRect(dx, dy, w, h) & QRect(dx - sx, dy - sy, src.Width(), src.Height());
  if (painter_.hasClipping()) target &= painter_.clipBoundingRect().toAlignedRect();
  if (target.isEmpty()) return;
  const QImage view = QImageView(src);
  painter_.drawImage(target.topLeft(), view, target.translated(sx - dx, sy - dy));
}

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

TCanvas& TPaintBox::Canvas() {
  if (canvas_ == nullptr) throw Exception("Canvas does not allow drawing");
  return *canvas_;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  painter.setBrush(palette().window());
  TCanvas canvas(painter);
  // canvas_ points at a stack object, so it is cleared after the signal and Canvas() throws
  // outside a paint.
  canvas_ = &canvas;
  emit OnPaint();
  canvas_ = nullptr;
}
