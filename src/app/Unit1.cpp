/*
 * Runs the main window. A picture comes in from a file dialog, the clipboard or a drop, and each
 * command turns the loaded picture into a new shown one, sometimes replacing the loaded picture as
 * well and carrying a line detection. Every change goes through RunImageCommand or
 * SetLoadedPicture into Commit, which swaps the new state into the window's members and pushes the
 * replaced state onto history_, so Undo and Redo exchange whole states. ShownChanged follows each
 * change: it clears the mark, repaints, passes the skew and detection to the found-lines window,
 * and refreshes the actions and the status. One table of actions feeds the keys, the context menu
 * and the key list.
 */
#include "app/Unit1.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMoveEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "bitmap/Errors.hpp"

#include "commands/CommandTable.hpp"
#include "commands/ImageCommands.hpp"
#include "commands/LineReport.hpp"
#include "formats/PictureFile.hpp"
#include "machine/Memory.hpp"
#include "qt/BusyCursor.hpp"
#include "qt/Clipboard.hpp"
#include "qt/ErrorBox.hpp"
#include "qt/ZoomInput.hpp"
#include "ui_Unit1.h"

namespace {

// The suffix of a picture in `format` when it is written: path's own when it
// names that format; PNG's for a format not written.
QString WrittenSuffix(const QString& path, const TPictureFormat& format) {
  // A format that can't be written is saved as PNG, whatever the path says.
  if (format.encode == nullptr) return QStringLiteral(".png");
  const QString own = QLatin1Char('.') + QFileInfo(path).suffix();
  // Example: for a format with the suffixes .jpg and .jpeg, photo.JPEG keeps .JPEG because case is
  // ignored when matching, while photo.jfif gets .jpg, the first suffix.
  for (const char* suffix : format.suffixes)
    if (own.compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0) return own;
  return QLatin1String(format.suffixes[0]);
}

// "642 × 429   100 %   (12, 34)  R 255  G 0  B 0"; the zoom in whole per
// cent, with one decimal below 10 %.
QString StatusText(const TBitmap& shown, double scale, std::optional<QPoint> pointer) {
  // A width of zero marks an empty bitmap, so no size or pixel is shown.
  if (shown.Width() == 0) return QStringLiteral("No picture");
  const double percent = scale * 100;
  QString text = QStringLiteral("%1 × %2   %3 %")
                     .arg(shown.Width())
                     .arg(shown.Height())
                     .arg(percent, 0, 'f', percent < 10 ? 1 : 0);
  // A pixel is reported only while the pointer is over the picture; outside it, or with no
  // pointer, the text ends at the zoom.
  if (pointer && pointer->x() >= 0 && pointer->y() >= 0 && pointer->x() < shown.Width() &&
      pointer->y() < shown.Height()) {
    const TColor c = shown.Pixel(pointer->x(), pointer->y());
    // The colour holds red in its lowest byte, then green, then blue.
    text += QStringLiteral("   (%1, %2)  R %3  G %4  B %5")
                .arg(pointer->x())
                .arg(pointer->y())
                .arg(c & 0xFF)
                .arg((c >> 8) & 0xFF)
                .arg((c >> 16) & 0xFF);
  }
  return text;
}

// "straightened by -0.829° (confidence 1.000)", the batch tool's digits;
// empty without a skew.
QString SkewNote(const std::optional<TSkew>& skew) {
  if (!skew) return QString();
  return QStringLiteral("straightened by %1° (confidence %2)")
      .arg(skew->Degrees, 0, 'f', 3)
      .arg(skew->Confidence, 0, 'f', 3);
}

// A table of the actions' names and keys, then what the mouse does.
QString KeysText(const QList<QAction*>& actions) {
  QString rows;
  for (const QAction* action : actions) {
    // Actions without text, such as the context-menu key's, are left out of the table.
    if (action->text().isEmpty()) continue;
    QStringList keys;
    for (const QKeySequence& k : action->shortcuts()) keys << k.toString(QKeySequence::NativeText);
    // Mnemonic ampersands are stripped and both cells are HTML-escaped, because the label shows
    // rich text.
    rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                .arg(action->text().remove(QLatin1Char('&')).toHtmlEscaped(),
                     keys.join(QStringLiteral(", ")).toHtmlEscaped());
  }
  const char* const mouse[][2] = {
      {"Wheel", "scroll up and down"},
      {"Shift+wheel", "scroll sideways"},
      {"Ctrl+wheel", "zoom around the pointer"},
      {"Drag with the left button", "move the picture"},
      {"Right-click, Menu, Shift+F10", "this list's actions as a menu"},
      {"Drop a picture file", "load it"},
  };
  for (const auto& m : mouse)
    rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                .arg(QString::fromUtf8(m[0]), QString::fromUtf8(m[1]));
  return QStringLiteral("<table cellspacing=\"4\">") + rows + QStringLiteral("</table>");
}

// Shows `window`, one without a parent widget so that its keys are its own,
// above `owner` and minimised with it, and makes it the active one.
void ShowOver(QWidget& window, QWidget& owner) {
  // winId creates the native window now, so windowHandle() is not null when the transient parent
  // is set.
  window.winId();
  // If the owner has no native window yet, the window is still shown, only not tied to it.
  if (owner.windowHandle() != nullptr)
    window.windowHandle()->setTransientParent(owner.windowHandle());
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

// Sets up the designer form, the actions and the signal links, then the empty bitmap state; the
// actions and the status are refreshed last so they match the empty picture.
TForm1::TForm1(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>()) {
  ui->setupUi(this);
  // Designer stores point sizes only; the captions are 13 pixels high.
  QFont captions = font();
  captions.setPixelSize(13);
  setFont(captions);
  move(192, 107);
  // One TValues for each row of CommandTable, in the same order; RunTableCommand finds a command's
  // settings by its position in the table.
  for (const TCommandInfo& command : CommandTable()) settings_.push_back(WindowValues(command));
  foundLines_ = std::make_unique<TFoundLinesWindow>(this);
  AddHelpAndShortcuts();
  connect(foundLines_.get(), &TFoundLinesWindow::LineChosen, this, &TForm1::MarkLine);
  connect(foundLines_.get(), &TFoundLinesWindow::SegmentChosen, this, &TForm1::MarkSegment);
  connect(ui->PaintBox1, &TPaintBox::ViewChanged, this, &TForm1::UpdateStatus);
  // pointer_ holds the picture pixel under the pointer. It changes on every move and is reset when
  // the pointer leaves, so the status shows a pixel only while the pointer is over the box.
  connect(ui->PaintBox1, &TPaintBox::PointerMoved, this, [this](QPointF at) {
    pointer_ = ui->PaintBox1->PicturePixelAt(at);
    UpdateStatus();
  });
  connect(ui->PaintBox1, &TPaintBox::PointerLeft, this, [this] {
    pointer_.reset();
    UpdateStatus();
  });
  FormCreate();
  UpdateActions();
  UpdateStatus();
}

// Every action of the window, in the menu's order; group 0 is not in the
// menu. The same actions serve the keys, the menu and the key list.
struct TForm1::TActionInfo {
  const char* name;
  const char* text;
  // Adjacent actions with different groups get a menu separator between them; group 0 keeps an
  // action off the menu but still gives it its keys.
  int group;
  // Stored on the action as a property, which UpdateActions reads to disable the action while no
  // picture is loaded.
  bool needsPicture;
  QList<QKeySequence> keys;
  std::function<void()> handler;
};

std::vector<TForm1::TActionInfo> TForm1::ActionTable() {
  using Keys = QKeySequence;
  TPaintBox* box = ui->PaintBox1;
  std::vector<TActionInfo> table = {
      {"OpenAction", "&Open…", 1, false, Keys::keyBindings(Keys::Open), [this] { Button1Click(); }},
      {"PasteAction", "&Paste", 1, false, Keys::keyBindings(Keys::Paste),
       [this] { Button5Click(); }},
      {"SaveAction", "&Save as…", 1, true, Keys::keyBindings(Keys::Save),
       [this] { SaveShownPicture(); }},
      {"CopyAction", "&Copy", 1, true, Keys::keyBindings(Keys::Copy),
       [this] { CopyShownPicture(); }},
      {"UndoAction", "&Undo", 2, false, {Keys(Qt::CTRL | Qt::Key_Z)}, [this] { Undo(); }},
      {"RedoAction",
       "&Redo",
       2,
       false,
       {Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), Keys(Qt::CTRL | Qt::Key_Y)},
       [this] { Redo(); }},
      {"BinarizeAction",
       "&Binarize",
       3,
       true,
       {Keys(Qt::CTRL | Qt::Key_B)},
       [this] { Button2Click(); }},
      {"EdgesAction", "&Edges", 3, true, {Keys(Qt::CTRL | Qt::Key_E)}, [this] { Button3Click(); }},
      {"LinesAction", "&Lines", 3, true, {Keys(Qt::CTRL | Qt::Key_D)}, [this] { Button4Click(); }},
      {"WholeLinesAction",
       "Lines in the &whole picture",
       3,
       true,
       {Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
       [this] { LinesInWholePicture(); }},
      {"SegmentsAction",
       "Seg&ments",
       3,
       true,
       {Keys(Qt::CTRL | Qt::Key_G)},
       [this] { FindSegments(); }},
      {"StraightenAction",
       "S&traighten",
       3,
       true,
       {Keys(Qt::CTRL | Qt::Key_T)},
       [this] { Straighten(); }},
      {"LoadedAction",
       "Loaded &picture",
       3,
       true,
       {Keys(Qt::CTRL | Qt::Key_R)},
       [this] { ShowLoadedPicture(); }},
  };
  // The zoom keys every view has, here for the paint box's.
  for (const TZoomKey& key : ZoomKeys())
    table.push_back({key.name, key.text, 4, true, key.keys,
                     [box, zoom = key.zoom] { zoom(box->ZoomInput()); }});
  // Appended after the zoom keys so that they come after them in the menu and in the key list.
  const TActionInfo after[] = {
      {"FoundLinesAction",
       "Found li&nes…",
       5,
       true,
       {Keys(Qt::CTRL | Qt::Key_L)},
       [this] { OpenFoundLines(); }},
      {"LineSettingsAction",
       "Line settin&gs…",
       5,
       false,
       {Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
       [this] { ShowLineSettings(); }},
      {"KeysAction", "&Keys and mouse…", 6, false, {Keys(Qt::Key_F1)}, [this] { ShowKeys(); }},
      {"CloseAction",
       "Clo&se",
       6,
       false,
       {Keys(Qt::CTRL | Qt::Key_W), Keys(Qt::CTRL | Qt::Key_Q)},
       [this] { close(); }},
      {"ContextMenuAction",
       "",
       0,
       false,
       {Keys(Qt::Key_Menu), Keys(Qt::SHIFT | Qt::Key_F10)},
       [this, box] {
         // The menu opens at the pointer when it is over the paint box, and at the box's centre
         // otherwise.
         const QPoint under = box->mapFromGlobal(QCursor::pos());
         menu_->popup(box->mapToGlobal(box->rect().contains(under) ? under : box->rect().center()));
       }},
  };
  table.insert(table.end(), std::begin(after), std::end(after));
  return table;
}

void TForm1::AddActions(const std::vector<TActionInfo>& table) {
  // The menu and the actions are children of the window, so they live as long as it does.
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("ContextMenu"));
  int group = 1;
  for (const TActionInfo& info : table) {
    auto* action = new QAction(QString::fromUtf8(info.text), this);  // owned by the window
    action->setObjectName(QString::fromLatin1(info.name));
    action->setShortcuts(info.keys);
    action->setProperty("needsPicture", info.needsPicture);
    // Added to the window so its keys work there; actions() later lists them in table order for
    // UpdateActions and the key list.
    connect(action, &QAction::triggered, this, info.handler);
    addAction(action);
    if (info.group == 0) continue;
    // group starts at 1, the first group in the table, so no separator leads the menu; the group-0
    // action returns before this line and doesn't change group.
    if (info.group != group) menu_->addSeparator();
    group = info.group;
    menu_->addAction(action);
  }
}

void TForm1::AddHelpAndShortcuts() {
  ui->Button1->setToolTip(QStringLiteral("Load an image file"));
  ui->Button2->setToolTip(QStringLiteral("Binarize the loaded image"));
  ui->Button3->setToolTip(QStringLiteral("Edge detection of the loaded image"));
  ui->Button4->setToolTip(QStringLiteral("Detect the straight lines in the displayed image"));
  ui->Button5->setToolTip(QStringLiteral("Load an image from the clipboard"));

  AddActions(ActionTable());
  TPaintBox* box = ui->PaintBox1;
  // With the custom policy a right-click emits customContextMenuRequested, which opens the same
  // menu at the click.
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(box, &QWidget::customContextMenuRequested, this,
          [this, box](const QPoint& at) { menu_->popup(box->mapToGlobal(at)); });
  // A drop is taken only where dragEnterEvent found a local file.
  setAcceptDrops(true);
}

TForm1::~TForm1() {
  // The paint box outlives the found-lines window and may still report the
  // pointer leaving while it is destroyed.
  ui->PaintBox1->disconnect(this);
  foundLines_->disconnect(this);
  FormDestroy();
}

void TForm1::FormCreate() {
  WorkBitmap.SetPixelFormat(pf24bit);
  ui->PaintBox1->SetOpaque(true);
}

void TForm1::FormDestroy() {
  WorkLevels.Clear();
  WorkBitmap = TBitmap();
}

// The loaded picture lives in Image1's bitmap, and the shown one is WorkBitmap.
const TBitmap& TForm1::SourceBitmap() const { return ui->Image1->Bitmap(); }

void TForm1::PaintBox1Paint() {
  Guarded([&] {
    TCanvas& canvas = ui->PaintBox1->Canvas();
    // The box is cleared to its background first, then the shown picture is drawn through the
    // paint box's current view.
    canvas.FillRect(ui->PaintBox1->ClientRect());
    canvas.Draw(ui->PaintBox1->View(), WorkBitmap, WorkLevels);
  });
}

// Estimates a state's memory as the bytes of both bitmaps plus its detection. Example: two 640 ×
// 480 bitmaps with a stride of 1920 bytes come to 2 × 921600 = 1843200, and a vote space of 180
// rows by 1000 cells adds 360000.
std::size_t TForm1::PicturesBytes(const TPictures& p) {
  const auto bitmap = [](const TBitmap& b) { return b.Stride() * std::size_t(b.Height()); };
  std::size_t bytes = bitmap(p.loaded) + bitmap(p.shown);
  if (p.found)
    bytes += std::size_t(p.found->votes.Rows()) * std::size_t(p.found->votes.Cells()) *
                 sizeof(std::uint16_t) +
             p.found->result.lines.size() * sizeof(THoughLine) +
             p.found->segments.size() * sizeof(THoughSegment);
  return bytes;
}

std::size_t TForm1::DefaultHistoryBound() {
  // A quarter of the machine's memory, capped at 512 MiB: 1 GiB gives 256 MiB, and 8 GiB gives the
  // cap.
  return std::size_t(std::min<std::uint64_t>(std::uint64_t(512) << 20, PhysicalMemory() / 4));
}

// Exchanges every part of the window's state with p, including the loaded picture only when
// withLoaded is set.
void TForm1::SwapPictures(TPictures& p, bool withLoaded) noexcept {
  if (withLoaded) ui->Image1->Bitmap().Swap(p.loaded);
  WorkBitmap.Swap(p.shown);
  std::swap(loadedPath_, p.loadedPath);
  std::swap(loadedFormat_, p.loadedFormat);
  std::swap(made_, p.made);
  std::swap(loadedMade_, p.loadedMade);
  std::swap(skew_, p.skew);
  std::swap(found_, p.found);
}

void TForm1::Commit(TPictures next, bool withLoaded) {
  // The step keeps its own copy of a loaded picture that stays; without
  // the memory for it the history goes, not the command.
  bool kept = true;
  if (!withLoaded) {
    try {
      next.loaded.Assign(SourceBitmap());
    } catch (const EOutOfMemory&) {
      kept = false;
    } catch (const std::bad_alloc&) {
      kept = false;
    }
  }
  // After the swap, next holds the state being left: the old shown picture, path, format, names,
  // skew and detection, together with that state's loaded picture.
  SwapPictures(next, withLoaded);
  // WorkLevels is cleared whenever the shown picture is replaced, both here and on undo and redo.
  WorkLevels.Clear();
  if (kept)
    history_.Push(std::move(next));
  else
    history_.Clear();
}

void TForm1::SetLoadedPicture(TBitmap picture, const QString& path, const TPictureFormat* format) {
  TPictures next;
  next.shown.Assign(picture);  // the only step that can fail, done before anything changes
  next.loaded.Swap(picture);
  next.loadedPath = path;
  next.loadedFormat = format;
  Commit(std::move(next), true);
  // A load calls ShowNewPicture with the new size; commands call ShowReplacedPicture instead.
  ui->PaintBox1->ShowNewPicture(WorkBitmap.Width(), WorkBitmap.Height());
  ShownChanged();
}

void TForm1::LoadPicture(const QString& path) {
  const TPictureFormat* format = nullptr;
  // The load sets format to the file's format; the path and format go with the picture into the
  // history.
  TBitmap picture = LoadPictureFile(path.toStdString(), &format);
  SetLoadedPicture(std::move(picture), path, format);
}

void TForm1::LoadFile(const QString& path) {
  Guarded([&] { LoadPicture(path); });
}

void TForm1::Button1Click() {
  Guarded([&] {
    // A cancelled dialog changes nothing.
    if (!OpenDialog1.Execute(this)) return;
    LoadPicture(OpenDialog1.FileName());
  });
}

void TForm1::Button5Click() {
  Guarded([&] {
    std::optional<TBitmap> picture = ClipboardPicture();
    // An empty clipboard leaves everything as it was; a pasted picture has no path or format, so
    // its proposed save name is pasted.png.
    if (picture) SetLoadedPicture(std::move(*picture), QString(), nullptr);
  });
}

template <typename Work>
void TForm1::RunImageCommand(const TCommandInfo* made, Work work) {
  Guarded([&] {
    if (SourceBitmap().Width() == 0) return;
    TCommandResult result;
    {
      TBusyCursor busy;
      result = work();
    }
    TPictures next;
    next.shown.Swap(result.picture);
    next.found = std::move(result.found);
    next.loadedPath = loadedPath_;
    next.loadedFormat = loadedFormat_;
    next.made = made;
    next.loadedMade = result.loaded ? made : loadedMade_;
    next.skew = result.skew ? result.skew : skew_;
    const bool withLoaded = result.loaded.has_value();
    if (withLoaded) next.loaded.Swap(*result.loaded);
    Commit(std::move(next), withLoaded);
    ui->PaintBox1->ShowReplacedPicture(WorkBitmap.Width(), WorkBitmap.Height());
    ShownChanged();
  });
}

void TForm1::Undo() { StepHistory(false); }

void TForm1::Redo() { StepHistory(true); }

// Moves the whole current state into now, lets the history exchange it for the neighbouring step,
// and swaps the result back. With no step the history leaves now untouched, and the second swap
// restores the window exactly.
void TForm1::StepHistory(bool redo) {
  Guarded([&] {
    const QSize was(WorkBitmap.Width(), WorkBitmap.Height());
    TPictures now;
    SwapPictures(now, true);
    const bool moved = redo ? history_.Redo(now) : history_.Undo(now);
    SwapPictures(now, true);
    if (!moved) return;
    WorkLevels.Clear();
    // The view is renewed only when the size changed, so stepping between pictures of the same
    // size keeps the current view.
    if (QSize(WorkBitmap.Width(), WorkBitmap.Height()) != was)
      ui->PaintBox1->ShowNewPicture(WorkBitmap.Width(), WorkBitmap.Height());
    ShownChanged();
  });
}

void TForm1::ShownChanged() {
  // Any mark belongs to the previous picture, so it is cleared.
  ui->PaintBox1->SetMark(std::nullopt);
  ui->PaintBox1->Repaint();
  // After the repaint, so that the picture is on the screen before the
  // found-lines window makes its vote space.
  foundLines_->SetSkewNote(SkewNote(skew_));
  foundLines_->ShowFound(found_ ? &*found_ : nullptr);
  UpdateActions();
  UpdateStatus();
}

void TForm1::Button2Click() { RunTableCommand(TCommandKind::Binarize); }

void TForm1::Button3Click() { RunTableCommand(TCommandKind::Edges); }

void TForm1::Button4Click() { RunTableCommand(TCommandKind::Lines); }

void TForm1::LinesInWholePicture() { RunTableCommand(TCommandKind::Lines, TDistances::All); }

void TForm1::FindSegments() { RunTableCommand(TCommandKind::Segments); }

void TForm1::Straighten() { RunTableCommand(TCommandKind::Deskew); }

// Runs one command of the table on the loaded and shown pictures with the window's settings. For
// Lines and Segments it also keeps the detection for the found-lines window, and for Deskew it
// keeps the skew.
void TForm1::RunTableCommand(TCommandKind kind, TDistances distances) {
  const TCommandInfo& command = CommandOf(kind);
  RunImageCommand(&command, [&] {
    TCommandResult result;
    TSkew skew;
    TFoundLines found;
    found.kind = kind;
    found.distances = distances;
    const bool detects = kind == TCommandKind::Lines || kind == TCommandKind::Segments;
    // The reach is worked out from the shown picture's size, and only for the two detections.
    if (detects) found.reach = ReachFor(distances, WorkBitmap.Width(), WorkBitmap.Height());
    // A copy of the window's settings for this command, found by the command's position in
    // CommandTable(), which settings_ follows row for row.
    TValues values = settings_[std::size_t(&command - CommandTable().data())];
    // Where the command has a distances parameter, the argument overrides the stored setting.
    if (command.Parameter("distances") != nullptr)
      values[command.IndexOf("distances")] = TValue(distances);
    if (command.Parameter("angles") != nullptr)
      found.band = BandOf(values[command.IndexOf("angles")]);
    RunCommand(command, {SourceBitmap(), WorkBitmap, values, &result.picture, &found.result.lines,
                         &found.votes, &skew, &found.segments, &found.cornerOnly});
    if (detects) {
      found.result.position = 1;
      found.result.width = WorkBitmap.Width();
      found.result.height = WorkBitmap.Height();
      result.found = std::move(found);
    }
    // A deskew with zero confidence throws inside work, before Commit, so the window and the
    // history stay as they were.
    if (kind == TCommandKind::Deskew) {
      // A straightening by nothing would leave a step that undoes nothing
      // and a name that claims what wasn't done.
      if (skew.Confidence == 0) throw Exception("nothing to straighten: no rows of text found");
      result.skew = skew;
    }
    // As a load does, so that binarize and edges start from it; the view
    // stays as a command leaves it.
    if (command.replacesLoaded) result.loaded.emplace().Assign(result.picture);
    return result;
  });
}

void TForm1::ShowLoadedPicture() {
  // Shows the loaded picture again as a new step, named by the command that made the loaded
  // picture, so its save name carries that command's word.
  RunImageCommand(loadedMade_, [&] {
    TCommandResult result;
    result.picture.Assign(SourceBitmap());
    return result;
  });
}

void TForm1::UpdateActions() {
  const bool loaded = SourceBitmap().Width() != 0;
  for (QAction* action : actions())
    if (action->property("needsPicture").toBool()) action->setEnabled(loaded);
  // Found by the object names that AddActions set; each is enabled only while the history has a
  // step in its direction.
  findChild<QAction*>(QStringLiteral("UndoAction"))->setEnabled(history_.UndoSteps() > 0);
  findChild<QAction*>(QStringLiteral("RedoAction"))->setEnabled(history_.RedoSteps() > 0);
}

void TForm1::OpenFoundLines() {
  // Without a loaded picture the window isn't opened.
  if (SourceBitmap().Width() == 0) return;
  foundLines_->Open();
}

void TForm1::MarkLine(std::optional<THoughLine> line) {
  Guarded([&] {
    // A cleared choice, or no detection behind the shown picture, removes the mark.
    if (!line || !found_) return ui->PaintBox1->SetMark(std::nullopt);
    const TLinesResult& r = found_->result;
    // The end points are worked out for the detection's picture size from a one-line span; a line
    // that LineEnds reports as not Painted gives no mark.
    const THoughLineEnds ends = LineEnds(r.width, r.height, std::span(&*line, 1)).front();
    if (!ends.Painted) return ui->PaintBox1->SetMark(std::nullopt);
    ui->PaintBox1->SetMark(QLineF(ends.From.X, ends.From.Y, ends.To.X, ends.To.Y));
  });
}

void TForm1::MarkSegment(std::optional<THoughSegment> segment) {
  if (!segment) return ui->PaintBox1->SetMark(std::nullopt);
  // A segment is marked straight from its own end points.
  ui->PaintBox1->SetMark(QLineF(segment->X0, segment->Y0, segment->X1, segment->Y1));
}

void TForm1::UpdateStatus() {
  // The status is the picture's size, zoom and pixel, then the skew note and the missed-distances
  // note where they apply; it appears in the found-lines window.
  const bool corner = found_ && found_->cornerOnly;
  foundLines_->SetStatus(StatusText(WorkBitmap, ui->PaintBox1->View().Scale(), pointer_) +
                         (skew_ ? QStringLiteral("   ") + SkewNote(skew_) : QString()) +
                         (corner ? QStringLiteral("   ") + CornerOnlyStatus() : QString()));
}

void TForm1::CopyShownPicture() {
  Guarded([&] {
    if (WorkBitmap.Width() == 0) return;
    SetClipboardPicture(WorkBitmap);
  });
}

QString TForm1::ProposedSaveName() const {
  // A pasted picture has no path and is proposed as pasted.png in the current directory.
  if (loadedPath_.isEmpty()) return QDir::current().filePath(QStringLiteral("pasted.png"));
  const QFileInfo file(loadedPath_);
  // Example: /pics/scan.tif shown after a command whose madeWord is edges gives
  // /pics/scan-edges.tif, with the suffix as WrittenSuffix chooses; with no made_ the name gets no
  // word.
  const QString made = made_ ? QLatin1Char('-') + QLatin1String(made_->madeWord) : QString();
  return file.dir().filePath(file.completeBaseName() + made +
                             WrittenSuffix(loadedPath_, *loadedFormat_));
}

void TForm1::SaveShownPicture() {
  Guarded([&] {
    if (WorkBitmap.Width() == 0) return;
    if (!SaveDialog1.Execute(this, ProposedSaveName())) return;
    TBusyCursor busy;
    SavePictureFile(WorkBitmap, SaveDialog1.FileName().toStdString());
  });
}

namespace {
// The first local file among the dropped things; other URLs and text are not
// ours to load.
std::optional<QString> DroppedFile(const QMimeData* data) {
  // Only the first local file is taken, so a drop of several files loads one.
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return std::nullopt;
}
}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Drags without a local file are not accepted, so nothing of theirs can be dropped here.
  if (DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A visible found-lines window follows the main window by the same offset and keeps its place
  // beside it.
  if (foundLines_->isVisible())
    foundLines_->move(foundLines_->pos() + event->pos() - event->oldPos());
}

void TForm1::closeEvent(QCloseEvent* event) {
  foundLines_->close();
  // The key list and the settings dialog have no parent widget, so they are closed here together
  // with the main window.
  if (keys_ != nullptr) keys_->close();
  if (settingsDialog_ != nullptr) settingsDialog_->close();
  QWidget::closeEvent(event);
}

void TForm1::ShowKeys() {
  // Built on first use; its list is made from actions() at that moment.
  if (keys_ == nullptr) {
    // Without a parent widget, so that its Ctrl+W isn't the main window's too.
    keys_ = std::make_unique<QDialog>();
    keys_->setObjectName(QStringLiteral("KeysDialog"));
    keys_->setWindowTitle(QStringLiteral("Keys and mouse"));
    auto* text = new QLabel(KeysText(actions()), keys_.get());
    text->setObjectName(QStringLiteral("KeysText"));
    text->setTextFormat(Qt::RichText);
    auto* close = new QAction(keys_.get());
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    keys_->addAction(close);
    connect(close, &QAction::triggered, keys_.get(), &QDialog::close);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, keys_.get());
    connect(buttons, &QDialogButtonBox::rejected, keys_.get(), &QDialog::close);
    auto* layout = new QVBoxLayout(keys_.get());
    layout->addWidget(text);
    layout->addWidget(buttons);
  }
  ShowOver(*keys_, *this);
}

void TForm1::ShowLineSettings() {
  if (settingsDialog_ == nullptr) {
    std::vector<const TCommandInfo*> commands;
    for (const TCommandInfo& command : CommandTable()) commands.push_back(&command);
    // Built once, modal and without a parent widget; accepting it copies what it shows into
    // settings_, and cancelling leaves settings_ as it was.
    settingsDialog_ = std::make_unique<TSettingsDialog>(QStringLiteral("Line settings"), commands);
    settingsDialog_->setModal(true);
    connect(settingsDialog_.get(), &QDialog::accepted, this,
            [this] { settings_ = settingsDialog_->Values(); });
  }
  // Each opening shows settings_ again, so edits from a cancelled visit are gone.
  settingsDialog_->Show(settings_);
  ShowOver(*settingsDialog_, *this);
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::optional<QString> path = DroppedFile(event->mimeData());
  if (!path) return;
  // The proposed action is accepted before the load, so the drag source sees the drop taken even
  // if loading then fails.
  event->acceptProposedAction();
  LoadFile(*path);
}
