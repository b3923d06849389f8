#pragma once
#include <optional>
#include <vector>

#include <QImage>
#include <QMargins>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include "bitmap/TBitmap.hpp"
#include "lines/Hough.hpp"
#include "qt/ZoomInput.hpp"
#include "view/Pyramid.hpp"
#include "view/ZoomView.hpp"

// The rows of a votes picture (row = angle step) that `band` doesn't hold,
// which no pixel voted in, hatched in two dim blues, so that what was not
// searched doesn't read as searched and empty.
void HatchOutsideBand(TBitmap& picture, const THoughBand& band);
inline constexpr TColor kHatchDark = RGB(24, 28, 48), kHatchLight = RGB(64, 72, 112);

// The vote space drawn as the batch tool's --votes draws it (row = step,
// column k = distance lowest + k), as a plot: the degrees down its left side
// and the distances along its foot, each axis scaled on its own, so that the
// fitted grid fills the widget whatever its shape. It moves as the main view
// does (TZoomInput): the wheel scrolls (Shift: sideways), dragging moves,
// Ctrl+wheel zooms around the pointer (with Shift only the distances, with
// Alt only the degrees), the owner binds the zoom keys to ZoomInput(), the
// arrow keys scroll as the wheel does and with Ctrl zoom one axis (Right and
// Left the distances, Down and Up the degrees). The found cells are ringed
// whole however the grid lies, and the pointer tells which cell it is over.
class TVoteSpace : public QWidget {
  Q_OBJECT
public:
  explicit TVoteSpace(QWidget* parent = nullptr);
  // The accumulator's picture, the distance of its first column, and its
  // found cells; an empty picture draws nothing. A grid of the size shown
  // before keeps the view; any other is fitted.
  void SetPicture(TBitmap picture, int lowest, std::vector<THoughLine> found);
  void SetSelected(std::optional<THoughLine> line);
  int Lowest() const { return lowest_; }
  const TBitmap& Picture() const { return picture_; }

  // The widget rectangle the cells are drawn in; the view's box is its size
  // and its box coordinates start at its top-left corner.
  QRect CellArea() const;
  const TPlotView& View() const { return view_; }
  TZoomInput& ZoomInput() { return input_; }
  // Cells as high as they are wide, at the distances' scale.
  void SquareCells();

  // The widget point at the centre of a cell, and the cell under a widget
  // point: nothing outside the grid or outside CellArea.
  QPointF CellCentre(int step, int distance) const;
  std::optional<QPoint> CellAt(QPointF point) const;  // x = distance, y = step
  QSize sizeHint() const override { return {500, 512}; }

  // A number on an axis and the widget coordinate it marks: y for the
  // degrees, x for the distances. Only the ticks inside CellArea.
  struct TTick {
    double at;
    QString text;
  };
  std::vector<TTick> DegreeTicks() const;
  std::vector<TTick> DistanceTicks() const;

signals:
  void CellHovered(int step, int distance);
  void CellClicked(int step, int distance);
  void Left();
  void ViewChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  // The margins around CellArea: numbers on the left and at the foot, and
  // room for a ring around a cell at the grid's edge on every side.
  QMargins AxisMargins() const;
  void Changed();
  void Hover(QPointF point);
  void Click(QPointF point);
  void DrawAxes(QPainter& painter, QRect area) const;
  void DrawRings(QPainter& painter, QRect area) const;

  TBitmap picture_;
  TPyramid levels_;
  QImage scratch_;
  int lowest_ = 0;
  std::vector<THoughLine> found_;
  std::optional<THoughLine> selected_;
  std::optional<QPoint> hovered_;  // x = distance, y = step
  TPlotView view_;
  // Ctrl+wheel zooms around the pointer's box point, counted from CellArea's corner.
  TZoomInput input_{*this, view_, TZoomInput::TLeftButton::DragsOrClicks,
                    [this] { return QPointF(CellArea().topLeft()); }};
  QSize grid_;  // the size of the last grid shown, kept while none is
};
