#pragma once
#include <optional>

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "app/VoteSpace.hpp"
#include "commands/CommandTable.hpp"
#include "commands/ImageCommands.hpp"
#include "commands/LineReport.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughSegments.hpp"

// What one line detection (lines or segments) found, kept with the shown
// picture it drew on: its lines or segments, the distances and angle steps it
// searched, whether distant lines were missed, and the accumulator as the
// voting left it, before any line or segment was taken.
struct TFoundLines {
  TCommandKind kind = TCommandKind::Lines;  // Lines or Segments
  TLinesResult result;                      // the picture's size; the lines of a lines run
  std::vector<THoughSegment> segments;      // of a segments run
  TDistances distances = TDistances::Designed;
  THoughReach reach = kDesignedReach;
  THoughBand band = kEveryAngle;
  // A dark pixel's line at a voted step lay beyond the reach (TCommandRun).
  bool cornerOnly = false;
  THoughCounter votes;
};

// The note of a detection that missed distant lines, which names the action
// that searches every distance: in full for the heading, short for the
// status line.
QString CornerOnlyText();
QString CornerOnlyStatus();

// Where a window of `size` goes beside an owner's frame on `screen`: right
// of it, or left where only that side has room; where neither has, at the
// screen's edge on the side with more room, covering as little of the owner
// as it can. Never past the screen's edges where the window fits on it.
QPoint BesideOwner(const QRect& owner, QSize size, const QRect& screen);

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
  // The segment of the chosen row to mark, or nothing.
  void SegmentChosen(std::optional<THoughSegment> segment);

protected:
  void showEvent(QShowEvent* event) override;

private:
  // The constructor's parts: the controls, their places, and the window's
  // own keys with the main window's zoom keys for the vote space.
  void MakeControls();
  void LayOut();
  void AddKeys();
  // A key of this window's, triggered only while it is the active one.
  QAction* AddKey(const QList<QKeySequence>& keys);
  void FillTable();
  void MakeVoteSpaceIfShown();
  void RowSelected();
  void CellHovered(int step, int distance);
  void CellClicked(int step, int distance);
  void CopyTable();
  THoughLine CellLine(int step, int distance) const;
  bool OfSegments() const { return found_ != nullptr && found_->kind == TCommandKind::Segments; }
  // The cells of the found lines, or of the cells that found the segments.
  std::vector<THoughLine> FoundCells() const;

  QWidget* owner_;
  const TFoundLines* found_ = nullptr;
  bool voteSpaceMade_ = false;
  bool placed_ = false;
  QLabel* summary_;
  QTableWidget* table_;
  QPushButton* copy_;
  QPushButton* square_;
  TVoteSpace* voteSpace_;
  QLabel* cell_;
  QLabel* status_;
  QString skewNote_;
};
