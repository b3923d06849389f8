#pragma once
#include <optional>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "commands/LineReport.hpp"
#include "lines/Hough.hpp"

// What one line detection found, kept with the shown picture it drew on: its
// lines and the accumulator as the voting left it.
struct TFoundLines {
  TLinesResult result;
  THoughCounter votes;
};

// The vote space drawn as the batch tool's --votes draws it (row = step,
// column = distance + 500), scaled to the widget with its shape kept, the
// found cells ringed. The pointer tells which cell it is over.
class TVoteSpace : public QWidget {
  Q_OBJECT
public:
  explicit TVoteSpace(QWidget* parent = nullptr);
  // The accumulator's picture and its found cells; a null picture draws
  // nothing.
  void SetPicture(QImage picture, std::vector<THoughLine> found);
  void SetSelected(std::optional<THoughLine> line);
  // The widget point at the centre of a cell, and the cell under a widget
  // point (nothing outside the picture).
  QPointF CellCentre(int step, int distance) const;
  std::optional<QPoint> CellAt(QPointF point) const;  // x = distance, y = step
  QSize sizeHint() const override { return {500, 512}; }

signals:
  void CellHovered(int step, int distance);
  void CellClicked(int step, int distance);
  void Left();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  QRectF Target() const;

  QImage picture_;
  std::vector<THoughLine> found_;
  std::optional<THoughLine> selected_;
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
