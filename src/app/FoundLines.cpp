#include "app/FoundLines.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "qt/PaintBox.hpp"
#include "qt/QtBitmap.hpp"

namespace {

// Found cells are ringed in this colour, the chosen one in the paint box's
// mark colour.
constexpr QColor kFoundRing{255, 64, 64};
constexpr QColor kChosenRing = TPaintBox::kMarkColour;
// A click this close (widget pixels) to a found cell chooses that line.
constexpr double kSnap = 6;

QString EndText(const THoughLineEnds& ends, const THoughPoint& p) {
  if (!ends.Painted) return QStringLiteral("—");
  return QStringLiteral("(%1, %2)").arg(p.X).arg(p.Y);
}

}  // namespace

TVoteSpace::TVoteSpace(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(250, 256);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TVoteSpace::SetPicture(QImage picture, std::vector<THoughLine> found) {
  picture_ = std::move(picture);
  found_ = std::move(found);
  selected_.reset();
  update();
}

void TVoteSpace::SetSelected(std::optional<THoughLine> line) {
  selected_ = line;
  update();
}

QRectF TVoteSpace::Target() const {
  if (picture_.isNull()) return {};
  const double s =
      std::min(double(width()) / picture_.width(), double(height()) / picture_.height());
  return {0, 0, picture_.width() * s, picture_.height() * s};
}

QPointF TVoteSpace::CellCentre(int step, int distance) const {
  const QRectF t = Target();
  if (t.isEmpty()) return {};
  const double s = t.width() / picture_.width();
  return {t.left() + (distance + kDistanceOffset + 0.5) * s, t.top() + (step + 0.5) * s};
}

std::optional<QPoint> TVoteSpace::CellAt(QPointF point) const {
  const QRectF t = Target();
  if (!t.contains(point)) return std::nullopt;
  const double s = t.width() / picture_.width();
  const int column = std::min(int((point.x() - t.left()) / s), picture_.width() - 1);
  const int row = std::min(int((point.y() - t.top()) / s), picture_.height() - 1);
  return QPoint(column - kDistanceOffset, row);
}

void TVoteSpace::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (picture_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(Target(), picture_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  const auto ring = [&](const THoughLine& l, QColor colour, double radius) {
    painter.setPen(QPen(colour, 2));
    painter.drawEllipse(CellCentre(l.Step, l.Distance), radius, radius);
  };
  for (const THoughLine& l : found_) ring(l, kFoundRing, 5);
  if (selected_) ring(*selected_, kChosenRing, 8);
}

void TVoteSpace::mouseMoveEvent(QMouseEvent* event) {
  if (const auto cell = CellAt(event->position()))
    emit CellHovered(cell->y(), cell->x());
  else
    emit Left();
}

void TVoteSpace::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const auto cell = CellAt(event->position());
  if (!cell) return;
  // Cells are smaller than a widget pixel when the picture is reduced; a
  // click near a found cell means that cell.
  for (const THoughLine& l : found_) {
    const QPointF d = CellCentre(l.Step, l.Distance) - event->position();
    if (std::hypot(d.x(), d.y()) <= kSnap) return emit CellClicked(l.Step, l.Distance);
  }
  emit CellClicked(cell->y(), cell->x());
}

void TVoteSpace::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit Left();
}

// A window of its own, not a child of the owner's: a child's keys would be
// the owner's too, and Ctrl+C would be ambiguous.
TFoundLinesWindow::TFoundLinesWindow(QWidget* owner) : QWidget(nullptr, Qt::Tool), owner_(owner) {
  setObjectName(QStringLiteral("FoundLines"));
  setWindowTitle(QStringLiteral("Found lines"));
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("Summary"));
  summary_->setWordWrap(true);
  copy_ = new QPushButton(QStringLiteral("&Copy table"), this);
  copy_->setObjectName(QStringLiteral("CopyTable"));
  copy_->setToolTip(
      QStringLiteral("The table as the batch tool prints it, tab-separated (Ctrl+C)"));
  table_ = new QTableWidget(0, 6, this);
  table_->setObjectName(QStringLiteral("LinesTable"));
  table_->setHorizontalHeaderLabels({QStringLiteral("step"), QStringLiteral("degrees"),
                                     QStringLiteral("distance"), QStringLiteral("votes"),
                                     QStringLiteral("from"), QStringLiteral("to")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setMinimumHeight(120);
  voteSpace_ = new TVoteSpace(this);
  voteSpace_->setObjectName(QStringLiteral("VoteSpace"));
  voteSpace_->setToolTip(QStringLiteral(
      "The vote space: one row an angle step, one column a distance; click a cell to mark its "
      "line"));
  cell_ = new QLabel(this);
  cell_->setObjectName(QStringLiteral("Cell"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("Status"));
  status_->setFrameShape(QFrame::StyledPanel);

  auto* top = new QHBoxLayout;
  top->addWidget(summary_, 1);
  top->addWidget(copy_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 2);
  layout->addWidget(voteSpace_, 3);
  layout->addWidget(cell_);
  layout->addWidget(status_);

  auto* copy = new QAction(this);
  copy->setObjectName(QStringLiteral("CopyTableAction"));
  copy->setShortcuts(QKeySequence::keyBindings(QKeySequence::Copy));
  copy->setShortcutContext(Qt::WindowShortcut);
  addAction(copy);
  connect(copy, &QAction::triggered, this, &TFoundLinesWindow::CopyTable);
  connect(copy_, &QPushButton::clicked, this, &TFoundLinesWindow::CopyTable);
  auto* close = new QAction(this);
  close->setObjectName(QStringLiteral("CloseFoundLinesAction"));
  close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
  addAction(close);
  connect(close, &QAction::triggered, this, &QWidget::close);
  auto* quit = new QAction(this);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  addAction(quit);
  connect(quit, &QAction::triggered, owner, &QWidget::close);

  connect(table_, &QTableWidget::itemSelectionChanged, this, &TFoundLinesWindow::RowSelected);
  connect(voteSpace_, &TVoteSpace::CellHovered, this, &TFoundLinesWindow::CellHovered);
  connect(voteSpace_, &TVoteSpace::CellClicked, this, &TFoundLinesWindow::CellClicked);
  connect(voteSpace_, &TVoteSpace::Left, cell_, &QLabel::clear);
  ShowFound(nullptr);
  resize(560, 700);
}

void TFoundLinesWindow::Open() {
  if (!placed_) {
    // Beside the main window, on its screen, no larger than the screen.
    const QWidget* owner = owner_;
    // Kept above the owner and minimised with it.
    winId();
    if (owner->windowHandle() != nullptr) windowHandle()->setTransientParent(owner->windowHandle());
    const QRect screen = owner->screen()->availableGeometry();
    resize(std::min(width(), screen.width()), std::min(height(), screen.height() - 40));
    QPoint at = owner->frameGeometry().topRight() + QPoint(8, 0);
    if (at.x() + width() > screen.right()) at.setX(screen.right() - width());
    at.setX(std::max(at.x(), screen.left()));
    at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() - height())));
    move(at);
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
  voteSpaceMade_ = false;
  voteSpace_->SetPicture(QImage(), {});
  cell_->clear();
  FillTable();
  copy_->setEnabled(found_ != nullptr);
  QString summary;
  if (found_ == nullptr) {
    summary = QStringLiteral("No line detection has run on the shown picture.");
  } else {
    const TLinesResult& r = found_->result;
    summary = QStringLiteral("%1 lines found on the shown %2 × %3 picture")
                  .arg(r.lines.size())
                  .arg(r.width)
                  .arg(r.height);
  }
  if (!skewNote_.isEmpty())
    summary = QStringLiteral("Loaded picture %1. ").arg(skewNote_) + summary;
  summary_->setText(summary);
  MakeVoteSpaceIfShown();
}

void TFoundLinesWindow::FillTable() {
  const QSignalBlocker quiet(table_);
  table_->clearContents();
  table_->setRowCount(0);
  if (found_ == nullptr) return;
  const TLinesResult& r = found_->result;
  // The first four columns are the batch tool's own text, so the digits agree.
  const QStringList rows =
      QString::fromStdString(::TableText(r)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  TTrigTable sinTable, cosTable;
  MakeTrigTables(sinTable, cosTable);
  table_->setRowCount(int(r.lines.size()));
  for (int i = 0; i < int(r.lines.size()); ++i) {
    const THoughLine& l = r.lines[std::size_t(i)];
    QStringList cells = rows[i + 1].split(QLatin1Char('\t'));
    const THoughLineEnds ends =
        HoughLineEnds(r.width, r.height, sinTable, cosTable, l.Step, l.Distance);
    cells << EndText(ends, ends.From) << EndText(ends, ends.To);
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(c < 4 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
      table_->setItem(i, c, item);
    }
  }
}

void TFoundLinesWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  MakeVoteSpaceIfShown();
}

void TFoundLinesWindow::MakeVoteSpaceIfShown() {
  // The picture costs a pass over the 1024 x 1000 cells; no command waits
  // for it while the window is closed.
  if (voteSpaceMade_ || found_ == nullptr || !isVisible()) return;
  const TBitmap votes = HoughVotesPicture(found_->votes);
  voteSpace_->SetPicture(QImageView(votes).copy(), found_->result.lines);
  voteSpaceMade_ = true;
  RowSelected();
}

QString TFoundLinesWindow::TableText() const {
  return found_ == nullptr ? QString() : QString::fromStdString(::TableText(found_->result));
}

void TFoundLinesWindow::CopyTable() {
  if (found_ == nullptr) return;
  QGuiApplication::clipboard()->setText(TableText());
}

void TFoundLinesWindow::RowSelected() {
  const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
  std::optional<THoughLine> line;
  if (found_ != nullptr && !ranges.isEmpty())
    line = found_->result.lines[std::size_t(ranges.constFirst().topRow())];
  voteSpace_->SetSelected(line);
  emit LineChosen(line);
}

THoughLine TFoundLinesWindow::CellLine(int step, int distance) const {
  return {step, distance, found_->votes.At(step, distance + kDistanceOffset)};
}

void TFoundLinesWindow::CellHovered(int step, int distance) {
  if (found_ == nullptr) return;
  const THoughLine l = CellLine(step, distance);
  cell_->setText(QStringLiteral("step %1, %2°, distance %3: %4 votes")
                     .arg(step)
                     .arg(Degrees(l), 0, 'f', 8)
                     .arg(distance)
                     .arg(l.Votes));
}

void TFoundLinesWindow::CellClicked(int step, int distance) {
  if (found_ == nullptr) return;
  const auto& lines = found_->result.lines;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].Step == step && lines[i].Distance == distance) return table_->selectRow(int(i));
  // A cell that didn't win: its line is marked, no row is.
  {
    const QSignalBlocker quiet(table_);
    table_->clearSelection();
  }
  const THoughLine l = CellLine(step, distance);
  voteSpace_->SetSelected(l);
  CellHovered(step, distance);
  emit LineChosen(l);
}
