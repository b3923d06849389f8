/*
 * Shows the lines or segments found by the last detection on the shown picture, as a table beside
 * a picture of the Hough vote space. ShowFound keeps the result's pointer rather than a copy, so
 * the result has to stay alive until the next ShowFound. ShowFound refills the summary and table
 * at once, but the vote-space picture is built only while the window is visible, either from
 * ShowFound or later from showEvent. Choosing a table row or clicking a vote cell marks that line
 * in the vote space and emits LineChosen or SegmentChosen. Open places the window beside its owner
 * only the first time it is opened.
 */
#include "app/FoundLines.hpp"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <span>

namespace {

// Which distances the table and the vote space cover; on a picture larger
// than the designed reach, where the rest of it is.
QString ReachText(const TFoundLines& found) {
  // Three cases: a search over all distances, a corner-only search (its own wording), or the
  // designed reach, which gets a hint when the picture reaches further.
  const THoughReach& reach = found.reach;
  if (found.distances == TDistances::All)
    return QStringLiteral("Table and vote space: every distance, %1..%2.")
        .arg(reach.Lowest)
        .arg(reach.Highest());
  if (found.cornerOnly) return CornerOnlyText();
  QString text = QStringLiteral("Table and vote space: distances %1..%2 from the top-left pixel.")
                     .arg(reach.Lowest)
                     .arg(reach.Highest());
  // The hint is added only when the whole picture's reach ends beyond the searched one, so a small
  // picture gets no pointless advice.
  if (WholePictureReach(found.result.width, found.result.height).Highest() > reach.Highest())
    text += QStringLiteral(" Lines in the whole picture (Ctrl+Shift+D) searches every distance.");
  return text;
}

// The columns of a lines table (the batch tool's, then the painted ends) or
// of a segments table (the batch tool's).
QStringList HeaderOf(TCommandKind kind) {
  QStringList header;
  // Lines get two extra columns for the painted ends, which must match the two cells FillTable
  // appends to each line row.
  const TTableRow names = kind == TCommandKind::Segments ? SegmentsTableHeader() : TableHeader();
  for (const std::string& name : names) header << QString::fromStdString(name);
  if (kind != TCommandKind::Segments) header << QStringLiteral("from") << QStringLiteral("to");
  return header;
}

QString EndText(const THoughLineEnds& ends, const THoughPoint& p) {
  // A line that wasn't painted has no ends to show, so both of its end columns show a dash.
  if (!ends.Painted) return QStringLiteral("—");
  return QStringLiteral("(%1, %2)").arg(p.X).arg(p.Y);
}

}  // namespace

QString CornerOnlyText() {
  return QStringLiteral("Table and vote space: ") +
         QString::fromStdString(CornerOnlyNote("Lines in the whole picture (Ctrl+Shift+D)")) +
         QStringLiteral(".");
}

QString CornerOnlyStatus() {
  return QStringLiteral("only distances %1..%2 searched: Ctrl+Shift+D searches all")
      .arg(kDesignedReach.Lowest)
      .arg(kDesignedReach.Highest());
}

// Example: on a screen spanning x 0..1919, with the owner at x 1000..1599 and a 560-wide window,
// the right side starts at 1608 and would overrun by 248, while the left side starts at 432 and
// fits, so x = 432. If neither side fits, the window goes flush against the screen edge on the
// side with more spare room.
QPoint BesideOwner(const QRect& owner, QSize size, const QRect& screen) {
  constexpr int kGap = 8;
  const int right = owner.right() + 1 + kGap, left = owner.left() - kGap - size.width();
  // What is left over on each side once the window is there; negative: it
  // doesn't fit.
  const int spareRight = screen.right() + 1 - (right + size.width());
  const int spareLeft = left - screen.left();
  int x = right;
  if (spareRight < 0 && spareLeft >= 0)
    x = left;
  else if (spareRight < 0)
    x = spareRight >= spareLeft ? screen.right() + 1 - size.width() : screen.left();
  // The max keeps the clamp's range valid when the window is wider than the screen; in that case x
  // becomes the screen's left edge. The same holds for y below.
  x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  const int y = std::clamp(owner.top(), screen.top(),
                           std::max(screen.top(), screen.bottom() + 1 - size.height()));
  return {x, y};
}

// A window of its own, not a child of the owner's: a child's keys would be
// the owner's too, and Ctrl+C would be ambiguous.
TFoundLinesWindow::TFoundLinesWindow(QWidget* owner) : QWidget(nullptr, Qt::Tool), owner_(owner) {
  setObjectName(QStringLiteral("FoundLines"));
  setWindowTitle(QStringLiteral("Found lines"));
  // The widgets must exist before LayOut, AddKeys and the connections below use their pointers.
  MakeControls();
  LayOut();
  AddKeys();
  connect(copy_, &QPushButton::clicked, this, &TFoundLinesWindow::CopyTable);
  connect(square_, &QPushButton::clicked, voteSpace_, &TVoteSpace::SquareCells);
  connect(table_, &QTableWidget::itemSelectionChanged, this, &TFoundLinesWindow::RowSelected);
  connect(voteSpace_, &TVoteSpace::CellHovered, this, &TFoundLinesWindow::CellHovered);
  connect(voteSpace_, &TVoteSpace::CellClicked, this, &TFoundLinesWindow::CellClicked);
  connect(voteSpace_, &TVoteSpace::Left, cell_, &QLabel::clear);
  // Starts in the empty state: the no-detection summary, a disabled copy button and the lines
  // header.
  ShowFound(nullptr);
  resize(560, 700);
}

void TFoundLinesWindow::MakeControls() {
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("Summary"));
  summary_->setWordWrap(true);
  copy_ = new QPushButton(QStringLiteral("&Copy table"), this);
  copy_->setObjectName(QStringLiteral("CopyTable"));
  copy_->setToolTip(
      QStringLiteral("The table as the batch tool prints it, tab-separated (Ctrl+C)"));
  const QStringList header = HeaderOf(TCommandKind::Lines);
  table_ = new QTableWidget(0, int(header.size()), this);
  table_->setObjectName(QStringLiteral("LinesTable"));
  table_->setHorizontalHeaderLabels(header);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // RowSelected reads only the first range's top row, so a single row must be the whole selection.
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setMinimumHeight(120);
  voteSpace_ = new TVoteSpace(this);
  voteSpace_->setObjectName(QStringLiteral("VoteSpace"));
  voteSpace_->setToolTip(QStringLiteral(
      "The vote space: one row an angle step, one column a distance. Click a cell to mark its "
      "line; wheel, Shift+wheel and dragging move it, Ctrl+wheel zooms (with Shift the "
      "distances only, with Alt the degrees only; Ctrl+0 fit, Ctrl+1 100 %, Ctrl++ and Ctrl+- "
      "zoom, Ctrl+Right and Ctrl+Left the distances, Ctrl+Down and Ctrl+Up the degrees)."));
  square_ = new QPushButton(QStringLiteral("S&quare cells"), this);
  square_->setObjectName(QStringLiteral("SquareCells"));
  square_->setToolTip(
      QStringLiteral("Cells as high as they are wide, at the distances' zoom (Ctrl+Shift+A)"));
  cell_ = new QLabel(this);
  cell_->setObjectName(QStringLiteral("Cell"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("Status"));
  status_->setFrameShape(QFrame::StyledPanel);
  // A long status is cut at the window's edge rather than widening it.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TFoundLinesWindow::LayOut() {
  auto* top = new QHBoxLayout;
  top->addWidget(summary_, 1);
  top->addWidget(copy_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 2);
  layout->addWidget(voteSpace_, 3);
  auto* foot = new QHBoxLayout;
  foot->addWidget(cell_, 1);
  foot->addWidget(square_);
  layout->addLayout(foot);
  layout->addWidget(status_);
}

QAction* TFoundLinesWindow::AddKey(const QList<QKeySequence>& keys) {
  auto* action = new QAction(this);
  action->setShortcuts(keys);
  // This is a separate top-level window, so its keys work anywhere in it and never reach the
  // owner.
  action->setShortcutContext(Qt::WindowShortcut);
  addAction(action);
  return action;
}

void TFoundLinesWindow::AddKeys() {
  QAction* copy = AddKey(QKeySequence::keyBindings(QKeySequence::Copy));
  copy->setObjectName(QStringLiteral("CopyTableAction"));
  connect(copy, &QAction::triggered, this, &TFoundLinesWindow::CopyTable);
  QAction* close = AddKey({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
  close->setObjectName(QStringLiteral("CloseFoundLinesAction"));
  connect(close, &QAction::triggered, this, &QWidget::close);
  // Ctrl+Q closes the owner rather than this window.
  connect(AddKey({QKeySequence(Qt::CTRL | Qt::Key_Q)}), &QAction::triggered, owner_,
          &QWidget::close);
  QAction* square = AddKey({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)});
  square->setObjectName(QStringLiteral("SquareCellsAction"));
  connect(square, &QAction::triggered, voteSpace_, &TVoteSpace::SquareCells);
  // The main window's zoom keys, for the vote space.
  for (const TZoomKey& key : ZoomKeys())
    connect(AddKey(key.keys), &QAction::triggered, this,
            [this, zoom = key.zoom] { zoom(voteSpace_->ZoomInput()); });
}

void TFoundLinesWindow::Open() {
  // Placement happens only on the first Open; after that the window keeps wherever the user moved
  // or sized it.
  if (!placed_) {
    // Beside the main window, on its screen, no larger than the screen.
    const QWidget* owner = owner_;
    // Kept above the owner and minimised with it.
    winId();
    // winId() above creates the native window so that this window's handle exists; the owner's
    // handle may not exist yet, hence the check.
    if (owner->windowHandle() != nullptr) windowHandle()->setTransientParent(owner->windowHandle());
    const QRect screen = owner->screen()->availableGeometry();
    // The size is capped by the screen's available area, and the height is kept a further margin
    // short of it.
    resize(std::min(width(), screen.width()), std::min(height(), screen.height() - 40));
    move(BesideOwner(owner->frameGeometry(), size(), screen));
    placed_ = true;
  }
  show();
  raise();
  activateWindow();
  // The arrow keys go through the lines at once.
  table_->setFocus();
}

void TFoundLinesWindow::ShowFound(const TFoundLines* found) {
  found_ = found;
  // The old picture is dropped and flagged as unmade, so a hidden window never shows the previous
  // result's votes.
  voteSpaceMade_ = false;
  voteSpace_->SetPicture(TBitmap(), 0, {});
  cell_->clear();
  FillTable();
  copy_->setEnabled(found_ != nullptr);
  QString summary;
  if (found_ == nullptr) {
    summary = QStringLiteral("No line detection has run on the shown picture.");
  } else {
    const TLinesResult& r = found_->result;
    // The count comes from the segments or the lines, the same list the table shows.
    summary = QStringLiteral("%1 %2 found on the shown %3 × %4 picture.\n%5")
                  .arg(OfSegments() ? found_->segments.size() : r.lines.size())
                  .arg(OfSegments() ? QStringLiteral("segments") : QStringLiteral("lines"))
                  .arg(r.width)
                  .arg(r.height)
                  .arg(ReachText(*found_));
  }
  // A non-empty skew note is put in front of the summary even when no detection has run.
  if (!skewNote_.isEmpty())
    summary = QStringLiteral("Loaded picture %1. ").arg(skewNote_) + summary;
  summary_->setText(summary);
  MakeVoteSpaceIfShown();
}

void TFoundLinesWindow::FillTable() {
  // Without the blocker, tearing down the rows would fire itemSelectionChanged, so RowSelected
  // would emit a choice while the table is half rebuilt.
  const QSignalBlocker quiet(table_);
  table_->clearContents();
  table_->setRowCount(0);
  // Segments and lines have different columns, so the header is rebuilt for each result.
  const QStringList header = HeaderOf(found_ ? found_->kind : TCommandKind::Lines);
  table_->setColumnCount(int(header.size()));
  table_->setHorizontalHeaderLabels(header);
  if (found_ == nullptr) return;
  if (OfSegments()) {
    // The batch tool's own cells, so the digits agree.
    const std::vector<TTableRow> rows = SegmentsTableCells(found_->segments);
    table_->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i)
      for (int c = 0; c < int(rows[std::size_t(i)].size()); ++c) {
        auto* item =
            new QTableWidgetItem(QString::fromStdString(rows[std::size_t(i)][std::size_t(c)]));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(i, c, item);
      }
    return;
  }
  const TLinesResult& r = found_->result;
  // The first four columns are the batch tool's own cells, so the digits agree.
  const std::vector<TTableRow> rows = TableCells(r);
  // allEnds is indexed in step with r.lines and rows, one entry per table row.
  const std::vector<THoughLineEnds> allEnds = LineEnds(r.width, r.height, r.lines);
  table_->setRowCount(int(r.lines.size()));
  for (int i = 0; i < int(r.lines.size()); ++i) {
    QStringList cells;
    for (const std::string& cell : rows[std::size_t(i)]) cells << QString::fromStdString(cell);
    const THoughLineEnds& ends = allEnds[std::size_t(i)];
    cells << EndText(ends, ends.From) << EndText(ends, ends.To);
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // The batch tool's first four cells are numbers and are right-aligned; the from and to cells
      // after them are centred.
      item->setTextAlignment(c < 4 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
      table_->setItem(i, c, item);
    }
  }
}

void TFoundLinesWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window opened after ShowFound ran while it was hidden gets its picture here.
  MakeVoteSpaceIfShown();
}

void TFoundLinesWindow::MakeVoteSpaceIfShown() {
  // The picture costs a pass over the 1024 x 1000 cells; no command waits
  // for it while the window is closed.
  if (voteSpaceMade_ || found_ == nullptr || !isVisible()) return;
  TBitmap picture = HoughVotesPicture(found_->votes);
  HatchOutsideBand(picture, found_->band);
  // The reach's lowest distance tells the vote space which distance its first column stands for.
  voteSpace_->SetPicture(std::move(picture), found_->reach.Lowest, FoundCells());
  voteSpaceMade_ = true;
  // The table's selection is carried over as the mark on the new picture.
  RowSelected();
}

std::vector<THoughLine> TFoundLinesWindow::FoundCells() const {
  if (found_ == nullptr) return {};
  if (!OfSegments()) return found_->result.lines;
  std::vector<THoughLine> cells;
  // The cells keep segment order, so index i is table row i in both modes; RowSelected and
  // CellClicked depend on that.
  for (const THoughSegment& s : found_->segments) cells.push_back({s.Step, s.Distance, s.Votes});
  return cells;
}

QString TFoundLinesWindow::TableText() const {
  if (found_ == nullptr) return QString();
  const TLinesResult& r = found_->result;
  if (OfSegments())
    return QString::fromStdString(
        SegmentsTableText(TSegmentsResult{r.position, r.width, r.height, found_->segments}));
  // The leading :: calls the batch tool's free function, which this member of the same name would
  // otherwise hide.
  return QString::fromStdString(::TableText(r));
}

void TFoundLinesWindow::CopyTable() {
  if (found_ == nullptr) return;
  QGuiApplication::clipboard()->setText(TableText());
}

void TFoundLinesWindow::RowSelected() {
  const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
  std::optional<THoughLine> line;
  // With no selection the line stays empty, which clears the mark and emits an empty choice.
  if (found_ != nullptr && !ranges.isEmpty())
    line = FoundCells()[std::size_t(ranges.constFirst().topRow())];
  voteSpace_->SetSelected(line);
  // In lines mode only LineChosen is emitted; in segments mode only SegmentChosen is.
  if (!OfSegments()) return emit LineChosen(line);
  std::optional<THoughSegment> segment;
  if (line) segment = found_->segments[std::size_t(ranges.constFirst().topRow())];
  emit SegmentChosen(segment);
}

THoughLine TFoundLinesWindow::CellLine(int step, int distance) const {
  // Vote columns start at the reach's lowest distance: with Lowest 20, distance 25 reads column 5.
  // found_ must be non-null, which every caller checks first.
  return {step, distance, found_->votes.At(step, distance - found_->reach.Lowest)};
}

void TFoundLinesWindow::CellHovered(int step, int distance) {
  if (found_ == nullptr) return;
  const THoughLine l = CellLine(step, distance);
  // The vote count uses "vote" for exactly one and "votes" otherwise.
  cell_->setText(QStringLiteral("step %1, %2°, distance %3: %4 %5")
                     .arg(step)
                     .arg(QString::fromStdString(DegreesText(l)))
                     .arg(distance)
                     .arg(l.Votes)
                     .arg(l.Votes == 1 ? QStringLiteral("vote") : QStringLiteral("votes")));
}

void TFoundLinesWindow::CellClicked(int step, int distance) {
  if (found_ == nullptr) return;
  const std::vector<THoughLine> lines = FoundCells();
  // A winning cell selects its row, and the selection handler then marks the line and emits the
  // choice.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].Step == step && lines[i].Distance == distance) return table_->selectRow(int(i));
  // A cell that didn't win: its line is marked, no row is.
  {
    // The blocker stops RowSelected from clearing the mark that is set just below.
    const QSignalBlocker quiet(table_);
    table_->clearSelection();
  }
  const THoughLine l = CellLine(step, distance);
  voteSpace_->SetSelected(l);
  CellHovered(step, distance);
  // A cell that didn't win is reported as a line even in segments mode, since it matches no
  // segment.
  emit LineChosen(l);
}
