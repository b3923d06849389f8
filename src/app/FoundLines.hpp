#pragma once
#include <optional>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "commands/ImageCommands.hpp"
#include "commands/LineReport.hpp"
#include "lines/Hough.hpp"
#include "view/Pyramid.hpp"
#include "view/ZoomView.hpp"

// What one line detection found, kept with the shown picture it drew on: its
// lines, the distances it searched and the accumulator as the voting left it.
struct TFoundLines {
  TLinesResult result;
  TDistances distances = TDistances::Designed;
  THoughReach reach = kDesignedReach;
  THoughCounter votes;
};

// The vote space drawn as the batch tool's --votes draws it (row = step,
// column k = distance lowest + k), with the degrees down its left side and the
// distances along its foot. It zooms and moves by the main view's rules: the
// wheel scrolls (Shift: sideways; Ctrl: zooms around the pointer), dragging
// moves, and the owner's zoom keys call ZoomToFit, ZoomActual and ZoomBy. The
// found cells are ringed whole however the grid lies, and the pointer tells
// which cell it is over.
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

  // The widget rectangle the cells are drawn in; the view's box is its size
  // and its box coordinates start at its top-left corner.
  QRect CellArea() const;
  const TZoomView& View() const { return view_; }
  void ZoomToFit();
  void ZoomActual();
  void ZoomBy(int steps);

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
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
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
  TZoomView view_;
  QSize grid_;                        // the size of the last grid shown, kept while none is
  int wheelZoom_ = 0;                 // Ctrl+wheel eighths of a degree not yet a whole step
  std::optional<QPointF> pressedAt_;  // the left button is down
  bool dragging_ = false;
  QPointF dragFrom_;
};

// The found-lines window: a tool window beside the main one with the table of
// the shown picture's line detection, its vote space, and a status line the
// main window keeps up to date. Choosing a row or a cell asks the main window
// to mark that line.
class TFoundLinesWindow : public QWidget {
  Q_OBJECT
public:
  explicit TFoundLinesWindow(QWidget* owner);

  // The detection the shown picture came from, or nothing when it came from
  // another command. found must stay valid until the next call.
  void ShowFound(const TFoundLines* found);
  void SetStatus(const QString& text) { status_->setText(text); }
  // What the heading tells of the loaded picture besides the detection (its
  // skew), shown from the next ShowFound on; empty for nothing.
  void SetSkewNote(const QString& note) { skewNote_ = note; }
  // The batch tool's table of the shown detection; empty when there is none.
  QString TableText() const;
  // Shows the window (beside the owner the first time) and raises it.
  void Open();

signals:
  // The line (Step, Distance; Votes as counted) to mark, or nothing.
  void LineChosen(std::optional<THoughLine> line);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FillTable();
  void MakeVoteSpaceIfShown();
  void RowSelected();
  void CellHovered(int step, int distance);
  void CellClicked(int step, int distance);
  void CopyTable();
  THoughLine CellLine(int step, int distance) const;

  QWidget* owner_;
  const TFoundLines* found_ = nullptr;
  bool voteSpaceMade_ = false;
  bool placed_ = false;
  QLabel* summary_;
  QTableWidget* table_;
  QPushButton* copy_;
  TVoteSpace* voteSpace_;
  QLabel* cell_;
  QLabel* status_;
  QString skewNote_;
};
