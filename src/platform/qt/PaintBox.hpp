#pragma once
#include <QPainter>
#include <QWidget>

#include "platform/TBitmap.hpp"

// What a paint handler draws with; valid only while OnPaint runs.
class TCanvas {
public:
  explicit TCanvas(QPainter& painter) : painter_(painter) {}
  // Fills with the current brush, which is the paint box's colour.
  void FillRect(const QRect& r) { painter_.fillRect(r, painter_.brush()); }
  // Copies the w x h rectangle at (sx, sy) of src to (dx, dy), unscaled.
  // Only what lies inside the area being painted is converted and drawn, so the
  // cost follows the visible area, not the picture.
  void BitBlt(int dx, int dy, int w, int h, const TBitmap& src, int sx, int sy);

private:
  QPainter& painter_;
};

// A widget that draws nothing itself: each paint raises OnPaint, with Canvas()
// ready and its brush set to the widget's window colour.
class TPaintBox : public QWidget {
  Q_OBJECT
public:
  explicit TPaintBox(QWidget* parent = nullptr);
  TCanvas& Canvas();
  QRect ClientRect() const { return rect(); }
  // Declares that the handler paints every pixel, so nothing is erased first.
  void SetOpaque(bool opaque) { setAttribute(Qt::WA_OpaquePaintEvent, opaque); }
  // Paints at once, not at the next turn of the event loop.
  void Repaint() { repaint(); }

signals:
  void OnPaint();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TCanvas* canvas_ = nullptr;
};
