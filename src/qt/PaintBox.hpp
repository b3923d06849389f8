#pragma once
#include <optional>

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPoint>
#include <QWidget>

#include "bitmap/TBitmap.hpp"
#include "qt/ZoomInput.hpp"
#include "view/Pyramid.hpp"
#include "view/ZoomView.hpp"

// What a paint handler draws with; valid only while OnPaint runs.
class TCanvas {
public:
  // scratch, when given, is kept by the caller between paints so that Draw
  // needn't allocate each time.
  explicit TCanvas(QPainter& painter, QImage* scratch = nullptr)
      : painter_(painter), scratch_(scratch) {}
  // Fills with the current brush, which is the paint box's colour.
  void FillRect(const QRect& r) { painter_.fillRect(r, painter_.brush()); }
  // Copies the w x h rectangle at (sx, sy) of src to (dx, dy), unscaled.
  // Only what lies inside the area being painted is converted and drawn, so the
  // cost follows the visible area, not the picture.
  void BitBlt(int dx, int dy, int w, int h, const TBitmap& src, int sx, int sy);
  // Draws picture where view puts it. From 100 % up (in device pixels) each
  // picture pixel is a sharp block; below, the pixels come from the level of
  // levels (made from picture) just coarser than the screen, so nothing of it
  // is skipped. Only the area being painted costs anything.
  void Draw(const TZoomView& view, const TBitmap& picture, TPyramid& levels);
  // The same for a grid whose axes are scaled apart.
  void Draw(const TPlotView& view, const TBitmap& picture, TPyramid& levels);

private:
  void Draw(const TBitmap& picture, TPyramid& levels, double originX, double originY, double scaleX,
            double scaleY);

  QPainter& painter_;
  QImage* scratch_;
};

// A widget that draws nothing itself: each paint raises OnPaint, with Canvas()
// ready and its brush set to the widget's window colour. It keeps the view of
// the picture its handler draws, and moves and zooms it by the wheel (Ctrl:
// zoom around the cursor; Shift: sideways), by dragging with the left button
// and by the zoom keys bound to ZoomInput(). Over the handler's drawing it
// may mark one line of the picture, which belongs to the view only: the
// picture itself never holds it.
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

  const TZoomView& View() const { return view_; }
  // The handler's picture became a new one, or was replaced by one made from
  // it or the same source (see TZoomView). Neither paints.
  void ShowNewPicture(int w, int h) { view_.ShowNew(w, h); }
  void ShowReplacedPicture(int w, int h) { view_.ShowReplaced(w, h); }
  TZoomInput& ZoomInput() { return input_; }

  // Not the red the line detection draws with, so a marked line shows on a
  // drawn one.
  static constexpr QColor kMarkColour{0, 190, 255};
  // Marks the line between the centres of two picture pixels, or nothing.
  void SetMark(std::optional<QLineF> pixels);
  const std::optional<QLineF>& Mark() const { return mark_; }
  // The picture pixel under a box point, however the view lies; it may lie
  // outside the picture.
  QPoint PicturePixelAt(QPointF boxPoint) const;

signals:
  void OnPaint();
  // The view was zoomed or moved.
  void ViewChanged();
  // The pointer moved to a box point, or left the box.
  void PointerMoved(QPointF boxPoint);
  void PointerLeft();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void Changed();
  void DrawMark(QPainter& painter) const;

  TCanvas* canvas_ = nullptr;
  QImage scratch_;
  TZoomView view_;
  TZoomInput input_{*this, view_, TZoomInput::TLeftButton::Drags};
  std::optional<QLineF> mark_;
};
