#include "app/FoundLines.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>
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

// Which distances the table and the vote space cover; on a picture larger
// than the designed reach, where the rest of it is.
QString ReachText(const TFoundLines& found) {
  const THoughReach& reach = found.reach;
  if (found.distances == TDistances::All)
    return QStringLiteral("Table and vote space: every distance, %1..%2.")
        .arg(reach.Lowest)
        .arg(reach.Highest());
  QString text = QStringLiteral("Table and vote space: distances %1..%2 from the top-left pixel.")
                     .arg(reach.Lowest)
                     .arg(reach.Highest());
  if (WholePictureReach(found.result.width, found.result.height).Highest() > reach.Highest())
    text += QStringLiteral(" Lines in the whole picture (Ctrl+Shift+D) searches every distance.");
  return text;
}

QString EndText(const THoughLineEnds& ends, const THoughPoint& p) {
  if (!ends.Painted) return QStringLiteral("—");
  return QStringLiteral("(%1, %2)").arg(p.X).arg(p.Y);
}

// The smallest of steps whose ticks lie at least `least` widget pixels apart
// at `pixelsPer` pixels a unit; the largest when none does.
double TickStep(std::span<const double> steps, double pixelsPer, double least) {
  for (double s : steps)
    if (s * pixelsPer >= least) return s;
  return steps.back();
}

constexpr double kDegreeTicks[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 45, 90};
constexpr double kDistanceTicks[] = {1,   2,    5,    10,   20,    50,    100,   200,
                                     500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};

}  // namespace

TVoteSpace::TVoteSpace(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(250, 256);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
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
    view_.Fit();
  }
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

void TVoteSpace::ZoomToFit() {
  view_.Fit();
  Changed();
}

void TVoteSpace::ZoomActual() {
  view_.Actual();
  Changed();
}

void TVoteSpace::ZoomBy(int steps) {
  view_.Zoom(steps);
  Changed();
}

void TVoteSpace::Changed() {
  update();
  emit ViewChanged();
}

QPointF TVoteSpace::CellCentre(int step, int distance) const {
  const QRect area = CellArea();
  const double s = view_.Scale();
  return {area.left() + view_.OriginX() + (distance - lowest_ + 0.5) * s,
          area.top() + view_.OriginY() + (step + 0.5) * s};
}

std::optional<QPoint> TVoteSpace::CellAt(QPointF point) const {
  const QRect area = CellArea();
  if (picture_.Width() == 0 || !QRectF(area).contains(point)) return std::nullopt;
  const double s = view_.Scale();
  const double column = std::floor((point.x() - area.left() - view_.OriginX()) / s);
  const double row = std::floor((point.y() - area.top() - view_.OriginY()) / s);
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
  const double s = view_.Scale();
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
  const double s = view_.Scale();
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
  const double s = view_.Scale();
  // The cell under the pointer, outlined once cells are large enough to
  // show where one ends.
  if (hovered_ && s >= 4) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(area);
    painter.setPen(QPen(kChosenRing, 1));
    painter.setBrush(Qt::NoBrush);
    const QPointF c = CellCentre(hovered_->y(), hovered_->x());
    painter.drawRect(QRectF(c - QPointF(s / 2, s / 2), QSizeF(s - 1, s - 1)));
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

void TVoteSpace::wheelEvent(QWheelEvent* event) {
  WheelView(view_, *event, event->position() - QPointF(CellArea().topLeft()), wheelZoom_);
  event->accept();
  Changed();
  Hover(event->position());
}

void TVoteSpace::keyPressEvent(QKeyEvent* event) {
  const double d = TPaintBox::kWheelPixels;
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

void TVoteSpace::mouseMoveEvent(QMouseEvent* event) {
  const QPointF to = event->position();
  if (pressedAt_ && !dragging_ &&
      (to - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
  }
  if (dragging_) {
    view_.Pan(to.x() - dragFrom_.x(), to.y() - dragFrom_.y());
    dragFrom_ = to;
    Changed();
  }
  Hover(to);
}

// The left button drags the grid, or, let go where it was pressed, chooses
// a cell.
void TVoteSpace::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressedAt_ = event->position();
  dragFrom_ = event->position();
  dragging_ = false;
}

void TVoteSpace::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressedAt_) return QWidget::mouseReleaseEvent(event);
  const bool click = !dragging_;
  pressedAt_.reset();
  dragging_ = false;
  unsetCursor();
  if (click) Click(event->position());
}

void TVoteSpace::Click(QPointF point) {
  const auto cell = CellAt(point);
  if (!cell) return;
  // Cells smaller than a fingertip: a click near a found cell means that
  // cell. Larger ones are each pointed at exactly.
  if (view_.Scale() < kSnap) {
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
  QStringList header;
  for (const std::string& name : TableHeader()) header << QString::fromStdString(name);
  header << QStringLiteral("from") << QStringLiteral("to");
  table_ = new QTableWidget(0, int(header.size()), this);
  table_->setObjectName(QStringLiteral("LinesTable"));
  table_->setHorizontalHeaderLabels(header);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setMinimumHeight(120);
  voteSpace_ = new TVoteSpace(this);
  voteSpace_->setObjectName(QStringLiteral("VoteSpace"));
  voteSpace_->setToolTip(
      QStringLiteral("The vote space: one row an angle step, one column a distance. Click a cell "
                     "to mark its line; wheel, Shift+wheel and dragging move it, Ctrl+wheel "
                     "zooms (Ctrl+0 fit, Ctrl+1 100 %, Ctrl++ and Ctrl+- zoom)."));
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
  // The main window's zoom keys, for the vote space.
  using Keys = QKeySequence;
  const std::pair<QList<Keys>, std::function<void()>> zooms[] = {
      {{Keys(Qt::CTRL | Qt::Key_0)}, [this] { voteSpace_->ZoomToFit(); }},
      {{Keys(Qt::CTRL | Qt::Key_1)}, [this] { voteSpace_->ZoomActual(); }},
      {Keys::keyBindings(Keys::ZoomIn) << Keys(Qt::CTRL | Qt::Key_Equal),
       [this] { voteSpace_->ZoomBy(1); }},
      {Keys::keyBindings(Keys::ZoomOut), [this] { voteSpace_->ZoomBy(-1); }},
  };
  for (const auto& [keys, zoom] : zooms) {
    auto* action = new QAction(this);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, zoom);
  }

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
  voteSpace_->SetPicture(TBitmap(), 0, {});
  cell_->clear();
  FillTable();
  copy_->setEnabled(found_ != nullptr);
  QString summary;
  if (found_ == nullptr) {
    summary = QStringLiteral("No line detection has run on the shown picture.");
  } else {
    const TLinesResult& r = found_->result;
    summary = QStringLiteral("%1 lines found on the shown %2 × %3 picture.\n%4")
                  .arg(r.lines.size())
                  .arg(r.width)
                  .arg(r.height)
                  .arg(ReachText(*found_));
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
  // The first four columns are the batch tool's own cells, so the digits agree.
  const std::vector<TTableRow> rows = TableCells(r);
  const std::vector<THoughLineEnds> allEnds = LineEnds(r.width, r.height, r.lines);
  table_->setRowCount(int(r.lines.size()));
  for (int i = 0; i < int(r.lines.size()); ++i) {
    QStringList cells;
    for (const std::string& cell : rows[std::size_t(i)]) cells << QString::fromStdString(cell);
    const THoughLineEnds& ends = allEnds[std::size_t(i)];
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
  voteSpace_->SetPicture(HoughVotesPicture(found_->votes), found_->reach.Lowest,
                         found_->result.lines);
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
  return {step, distance, found_->votes.At(step, distance - found_->reach.Lowest)};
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
