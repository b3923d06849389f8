// The context menu and its keys, the proposed save name, and the found-lines
// window: its table against the batch tool's text, the marked line in the
// paint box, the vote space and the status line.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "WindowHarness.hpp"
#include "app/FoundLines.hpp"
#include "commands/CommandTable.hpp"
#include "commands/ImageCommands.hpp"
#include "commands/LineReport.hpp"
#include "formats/PictureFile.hpp"
#include "qt/Clipboard.hpp"

namespace {

// The read-out's count: "1 vote", "7 votes".
QString VotesText(int votes) {
  // "vote" only for exactly one; zero and negative counts get "votes".
  return QString("%1 %2").arg(votes).arg(votes == 1 ? "vote" : "votes");
}

// Looks a format up by its name and throws logic_error naming it, so a misspelt name in a test
// case fails at once instead of matching nothing.
const TPictureFormat& Format(const char* name) {
  for (const TPictureFormat& f : PictureFormats())
    if (std::string(f.name) == name) return f;
  throw std::logic_error(name);
}

// Tests of the context menu, the found-lines window and the status line; each starts with the main
// window active.
class Found : public WindowHarness {
protected:
  void SetUp() override {
    WindowHarness::SetUp();
    ASSERT_TRUE(Activate());
  }
  TPaintBox* Box() { return form_->findChild<TPaintBox*>("PaintBox1"); }
  // Loads a small picture written in `format` under `name` through the dialog.
  void LoadFileAs(const char* name, const TPictureFormat& format) {
    // Writes the Strokes() picture in the given format under the given name, then loads it through
    // the answered dialog.
    dialogAnswer_ = WriteFile(name, EncodePicture(Strokes(), format));
    Click("Button1");
    ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  }
  // A missing action is reported but the null is still returned, so the caller fails at its use.
  QAction* Action(const char* name) {
    auto* a = form_->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  TFoundLinesWindow& Lines() { return form_->FoundLines(); }
  // The platform's window may be active a moment before the application's
  // active window follows, and keys go by the latter.
  bool MakeActive(QWidget* window) {
    window->activateWindow();
    // Both waits must succeed: first the platform's window, then QApplication::activeWindow,
    // within a second.
    return QTest::qWaitForWindowActive(window) &&
           QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 1000);
  }
  QTableWidget* Table() { return Lines().findChild<QTableWidget*>("LinesTable"); }
  TVoteSpace* VoteSpace() { return Lines().findChild<TVoteSpace*>("VoteSpace"); }
  QString Status() { return Lines().findChild<QLabel*>("Status")->text(); }
  // The batch tool's result of `lines` on the picture.
  TLinesResult Expected(const TBitmap& picture) {
    TLinesResult r{1, picture.Width(), picture.Height(), {}};
    // Fills the result's lines the way the batch tool's lines command finds them.
    LinesCommand(picture, &r.lines);
    return r;
  }
  // Counts the display's pixels that are exactly the mark colour; zero means no line is marked.
  int MarkPixels() {
    const QImage shown = Display();
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) n += shown.pixelColor(x, y) == TPaintBox::kMarkColour;
    return n;
  }
  // What the batch tool prints on standard output.
  static QByteArray RunCli(const QStringList& arguments) {
    // Runs the batch tool built with the tests, waits up to 30 seconds and expects exit code 0,
    // putting its error output into the failure text.
    QProcess cli;
    cli.start(QStringLiteral(LINEFINDER_CLI), arguments);
    EXPECT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return cli.readAllStandardOutput();
  }
  // A move with no button pressed, as a hovering pointer makes; the status line follows such
  // moves.
  void MoveOverBox(QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, Box()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Box(), &move);
  }
};

TEST_F(Found, TheMenuHoldsTheWindowsOwnActionsInGroupsEnabledWhenTheyCanRun) {
  // The menu's items in order, with an empty string for each separator.
  const QStringList want = {"OpenAction",
                            "PasteAction",
                            "SaveAction",
                            "CopyAction",
                            "",
                            "UndoAction",
                            "RedoAction",
                            "",
                            "BinarizeAction",
                            "EdgesAction",
                            "LinesAction",
                            "WholeLinesAction",
                            "SegmentsAction",
                            "StraightenAction",
                            "LoadedAction",
                            "",
                            "ZoomFitAction",
                            "ZoomActualAction",
                            "ZoomInAction",
                            "ZoomOutAction",
                            "",
                            "FoundLinesAction",
                            "LineSettingsAction",
                            "",
                            "KeysAction",
                            "CloseAction"};
  QStringList items;
  for (QAction* a : form_->ContextMenu().actions()) {
    // Separators are recorded as empty names so the list compares with `want` item for item.
    items << (a->isSeparator() ? QString() : a->objectName());
    if (a->isSeparator()) continue;
    // Each item must be one of the window's own actions, so its shortcut works without the menu
    // open.
    EXPECT_TRUE(form_->actions().contains(a))
        << "not the window's own " << a->objectName().toStdString();
    EXPECT_FALSE(a->text().isEmpty());
  }
  EXPECT_EQ(items, want);
  EXPECT_EQ(Action("OpenAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

  // The actions that need no picture: they are enabled even before a load.
  const QStringList alwaysOn = {"OpenAction", "PasteAction", "LineSettingsAction", "KeysAction",
                                "CloseAction"};
  // Checked twice: before any load and after one.
  for (const bool loaded : {false, true}) {
    if (loaded) LoadThroughDialog(kPicture);
    for (const QString& name : want) {
      if (name.isEmpty()) continue;
      // The load is the one step to undo; nothing is there to redo.
      const bool on = name == "RedoAction" ? false : loaded || alwaysOn.contains(name);
      EXPECT_EQ(Action(name.toLatin1())->isEnabled(), on)
          << name.toStdString() << (loaded ? " after a load" : " before a load");
    }
  }

  // A right-click on the paint box opens it.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                          Box()->mapToGlobal(QPoint(20, 20)));
  // A context-menu event on the paint box shows the menu.
  QApplication::sendEvent(Box(), &click);
  EXPECT_TRUE(form_->ContextMenu().isVisible());
  form_->ContextMenu().hide();
  // And so does the keyboard.
  ASSERT_TRUE(Activate());
  // Shift+F10 opens it from the keyboard.
  QTest::keyClick(form_.get(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(form_->ContextMenu().isVisible());
  form_->ContextMenu().hide();
}

TEST_F(Found, EachActionDoesWhatItsButtonOrKeyDoes) {
  const TBitmap picture = Strokes();
  dialogAnswer_ = WriteFile("strokes.bmp", EncodeBmp24(picture));
  // Ctrl+O opens the load dialog, answered with the picture just written.
  QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(form_->SourceBitmap(), picture);
  QTest::keyClick(form_.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(form_->Shown(), EdgesCommand(picture));
  QTest::keyClick(form_.get(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(form_->Shown(), BinarizeCommand(picture));
  QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);  // the loaded picture again
  EXPECT_EQ(form_->Shown(), picture);
  QTest::keyClick(form_.get(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(form_->Shown(), LinesCommand(picture));
  Action("ZoomInAction")->trigger();
  // Ctrl-free zoom steps from 100 %: one step in reaches 150 %, two steps out from there end at 75
  // %.
  EXPECT_EQ(Box()->View().Scale(), 1.5);
  Action("ZoomOutAction")->trigger();
  Action("ZoomOutAction")->trigger();
  EXPECT_EQ(Box()->View().Scale(), 0.75);
  Action("ZoomActualAction")->trigger();
  EXPECT_EQ(Box()->View().Scale(), 1);
  Action("ZoomFitAction")->trigger();
  // Fit to window switches the view to fitting instead of a fixed scale.
  EXPECT_TRUE(Box()->View().Fitting());
  // Loaded picture keeps the view, as binarize does.
  Action("ZoomInAction")->trigger();
  Action("LoadedAction")->trigger();
  // The zoom set just before survives switching to the loaded picture.
  EXPECT_EQ(Box()->View().Scale(), 1.5);

  // The loaded picture is shown at this point, so that is what is copied.
  Action("CopyAction")->trigger();
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/bmp"));
  Action("LinesAction")->trigger();
  // After lines changed the shown picture, the paste brings back the copied, loaded picture as the
  // source.
  Action("PasteAction")->trigger();  // the picture just copied
  EXPECT_EQ(form_->SourceBitmap(), picture);
  saveAnswer_ = files_.filePath("saved.bmp");
  Action("SaveAction")->trigger();
  // The saved file, read back, is the loaded picture, since that is what is shown.
  EXPECT_EQ(LoadPictureFile(saveAnswer_->toStdString()), picture);
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();

  // F1 opens a top-level dialog, found by its object name.
  QTest::keyClick(form_.get(), Qt::Key_F1);
  QDialog* keys = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "KeysDialog") keys = qobject_cast<QDialog*>(w);
  ASSERT_NE(keys, nullptr);
  EXPECT_TRUE(keys->isVisible());
  const QString list = keys->findChild<QLabel*>("KeysText")->text();
  for (QAction* a : form_->ContextMenu().actions())
    if (!a->isSeparator()) {
      // The keys list is HTML: each item's text without its & markers, escaped, and its shortcut
      // in the platform's notation must appear in it.
      EXPECT_TRUE(list.contains(a->text().remove('&').toHtmlEscaped())) << a->text().toStdString();
      EXPECT_TRUE(list.contains(a->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped()))
          << a->text().toStdString();
    }
  // It also tells the mouse wheel and dragging.
  EXPECT_TRUE(list.contains("wheel") && list.contains("Drag"));
  // Ctrl+W closes the window that has the focus, and only that one.
  ASSERT_TRUE(MakeActive(keys));
  // Ctrl+W in the keys dialog closes that dialog and leaves the main window open.
  QTest::keyClick(keys, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(keys->isVisible());
  EXPECT_TRUE(form_->isVisible());

  ASSERT_TRUE(MakeActive(form_.get()));
  // Ctrl+L opens the found-lines window.
  QTest::keyClick(form_.get(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(Lines().isVisible());
  ASSERT_TRUE(MakeActive(&Lines()));
  QTest::keyClick(&Lines(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(Lines().isVisible());
  EXPECT_TRUE(form_->isVisible());
  // Opened again, it is where it was, and follows the main window.
  ASSERT_TRUE(MakeActive(form_.get()));
  const QPoint was = Lines().pos();
  QTest::keyClick(form_.get(), Qt::Key_L, Qt::ControlModifier);
  // Reopened, the window comes back where it was closed.
  EXPECT_EQ(Lines().pos(), was);
  form_->move(form_->pos() + QPoint(30, 20));
  // Moving the main window by (30, 20) moves the found-lines window by the same amount.
  EXPECT_EQ(Lines().pos(), was + QPoint(30, 20));
  // Closing the main window closes the found-lines window with it.
  ASSERT_TRUE(MakeActive(form_.get()));
  // Ctrl+W in the main window hides both windows.
  QTest::keyClick(form_.get(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(Lines().isVisible());
}

// Straighten replaces the loaded picture as well as the shown one, and the
// skew is told until the next load.
TEST_F(Found, StraightenMakesTheStraightPageTheLoadedOneAndTellsTheSkew) {
  TBitmap rows = Uniform(300, 200, clWhite);
  // Rows of black dashes on white: each row 7 pixels high, one row every 18 from 30 down, each
  // dash 30 columns of every 37, from x = 20 to 279.
  for (int top = 30; top < 170; top += 18)
    for (int x = 20; x < 280; ++x)
      if (x % 37 < 30)
        for (int y = top; y < top + 7; ++y) rows.SetPixel(x, y, clBlack);
  // The page turned by -3, which the straighten action must undo.
  const TBitmap page = StraightenBy(rows, -3);
  TSkew skew;
  // The picture and skew that DeskewCommand gives serve as the expected result; a positive
  // confidence shows it found the skew.
  const TBitmap straight = DeskewCommand(page, &skew);
  ASSERT_GT(skew.Confidence, 0);
  LoadThroughDialog(page);
  EXPECT_EQ(Action("StraightenAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  // The found-lines window is opened first so its summary is updated by the straighten.
  Action("FoundLinesAction")->trigger();
  Action("StraightenAction")->trigger();
  EXPECT_EQ(form_->SourceBitmap(), straight);
  EXPECT_EQ(form_->Shown(), straight);
  // Degrees and confidence to three decimals each.
  const QString note = QString("straightened by %1° (confidence %2)")
                           .arg(skew.Degrees, 0, 'f', 3)
                           .arg(skew.Confidence, 0, 'f', 3);
  EXPECT_TRUE(Status().endsWith(note)) << Status().toStdString();
  const QString summary = Lines().findChild<QLabel*>("Summary")->text();
  EXPECT_TRUE(summary.contains(note)) << summary.toStdString();
  Action("BinarizeAction")->trigger();
  // After binarize the note stays, since the source is still the straightened picture.
  EXPECT_EQ(form_->Shown(), BinarizeCommand(straight));
  EXPECT_TRUE(Status().endsWith(note));
  // A new load removes the note from both the status line and the summary.
  LoadThroughDialog(page);
  EXPECT_FALSE(Status().contains("straightened")) << Status().toStdString();
  EXPECT_FALSE(Lines().findChild<QLabel*>("Summary")->text().contains("straightened"));
}

TEST_F(Found, TheSaveDialogProposesTheLoadedFilesNameFolderAndFormat) {
  // `rewrittenAs` rewrites the file in another format after the load, to show that the proposal
  // goes by the format read at load time.
  struct Case {
    const char* file;
    const char* format;
    const char* command;  // an action, or nullptr
    const char* proposed;
    const char* rewrittenAs = nullptr;  // the file's format once written again after the load
  };
  // The name gets the command's suffix after the base name; only the last suffix is stripped
  // (photo.v2), its case is kept (JPEG), the format read replaces a wrong suffix, and a name with
  // none gets the format's.
  const Case cases[] = {
      {"scan.bmp", "BMP", nullptr, "scan.bmp"},
      {"scan.bmp", "BMP", "BinarizeAction", "scan-binarized.bmp"},
      {"photo.JPEG", "JPEG", "EdgesAction", "photo-edges.JPEG"},
      {"photo.v2.png", "PNG", "LinesAction", "photo.v2-lines.png"},
      {"photo.v2.png", "PNG", "WholeLinesAction", "photo.v2-lines.png"},
      {"named-wrongly.png", "BMP", "EdgesAction", "named-wrongly-edges.bmp"},
      {"no-suffix", "PNG", "LoadedAction", "no-suffix.png"},
      {"scan.jpg", "JPEG", "StraightenAction", "scan-straightened.jpg"},
      {"scan.bmp", "BMP", "BinarizeAction", "scan-binarized.bmp", "PNG"},
  };
  for (const Case& c : cases) {
    LoadFileAs(c.file, Format(c.format));
    if (c.rewrittenAs) WriteFile(c.file, EncodePicture(Strokes(), Format(c.rewrittenAs)));
    if (c.command) Action(c.command)->trigger();
    // The proposal lies in the loaded file's folder.
    EXPECT_EQ(form_->ProposedSaveName(), files_.filePath(c.proposed)) << c.file;
  }
  PasteBmp(EncodeBmp24(kPicture));
  Action("EdgesAction")->trigger();
  // A pasted picture has no file, so the proposal is pasted.png in the current folder.
  EXPECT_EQ(form_->ProposedSaveName(), QDir::current().filePath("pasted.png"));
}

TEST_F(Found, TheTableIsTheBatchToolsOwnAndIsEmptiedByTheNextCommand) {
  const TBitmap picture = Strokes();
  LoadThroughDialog(picture);
  Action("FoundLinesAction")->trigger();
  ASSERT_TRUE(Lines().isVisible());
  // Before any detection the table is empty and the summary says no detection ran.
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_TRUE(Lines().findChild<QLabel*>("Summary")->text().contains("No line detection"));
  Click("Button4");
  const TLinesResult want = Expected(picture);
  // The batch tool's JSON for the same file and command gives the rows the table must show.
  const QByteArray cliJson =
      RunCli({"--json", *dialogAnswer_, files_.filePath("cli.bmp"), "lines"});
  const QJsonArray json = QJsonDocument::fromJson(cliJson).object()["lines"].toArray();
  ASSERT_EQ(Table()->rowCount(), json.size());
  ASSERT_GE(json.size(), 3);
  // A missing end is shown as a dash; otherwise "(x, y)".
  const auto point = [](const QJsonValue& v) {
    return v.isNull() ? QString("—") : QString("(%1, %2)").arg(v["x"].toInt()).arg(v["y"].toInt());
  };
  for (int i = 0; i < json.size(); ++i) {
    const QJsonObject l = json[i].toObject();
    // Degrees with eight decimals, the other numbers as integers.
    const QStringList want = {QString::number(l["step"].toInt()),
                              QString::number(l["degrees"].toDouble(), 'f', 8),
                              QString::number(l["distance"].toInt()),
                              QString::number(l["votes"].toInt()),
                              point(l["from"]),
                              point(l["to"])};
    QStringList shown;
    // The first six columns of each row must equal the JSON's.
    for (int c = 0; c < 6; ++c) shown << Table()->item(i, c)->text();
    EXPECT_EQ(shown, want) << "row " << i;
  }
  // Copy gives the batch tool's table, as text, from the button and from Ctrl+C.
  QGuiApplication::clipboard()->clear();
  Lines().findChild<QPushButton*>("CopyTable")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(),
            RunCli({*dialogAnswer_, files_.filePath("cli.bmp"), "lines"}));
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(MakeActive(&Lines()));
  Table()->setFocus();
  QTest::keyClick(Table(), Qt::Key_C, Qt::ControlModifier);
  // Ctrl+C in the table copies the table text, not the picture.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), TableText(want));
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());

  // Lines of the lines: the second detection's rows, in the memory the first
  // one's copy of the accumulator leaves.
  Click("Button4");
  // The second detection runs on the shown lines picture, so its rows are those of lines on lines.
  const TLinesResult second = Expected(LinesCommand(picture));
  ASSERT_EQ(Table()->rowCount(), int(second.lines.size()));
  EXPECT_EQ(Lines().TableText().toStdString(), TableText(second));

  Click("Button2");
  // Any other command empties the table, the summary and the table text.
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_TRUE(Lines().findChild<QLabel*>("Summary")->text().contains("No line detection"));
  EXPECT_EQ(Lines().TableText(), "");
}

TEST_F(Found, ASelectedLineIsMarkedInTheViewOnlyAtAnyZoom) {
  const TBitmap picture = Strokes();
  LoadThroughDialog(picture);
  Click("Button4");
  const TBitmap lines = LinesCommand(picture);
  // Opened before a row is chosen; no row chosen means no mark.
  form_->FoundLines().Open();
  EXPECT_EQ(MarkPixels(), 0);
  Table()->selectRow(1);
  ASSERT_EQ(Box()->Mark().has_value(), true);
  const int atFull = MarkPixels();
  // A marked line of more than 50 pixels at 100 %.
  EXPECT_GT(atFull, 50);
  // The mark lies on the red line it marks: the middle of its ends.
  const QPointF middle = (Box()->Mark()->p1() + Box()->Mark()->p2()) / 2 + QPointF(0.5, 0.5);
  EXPECT_EQ(Display().pixelColor(middle.toPoint()), TPaintBox::kMarkColour);
  // The mark is drawn over the view only; the shown picture is unchanged.
  EXPECT_EQ(form_->Shown(), lines);
  saveAnswer_ = files_.filePath("marked.png");
  // Lines on the lines would make the saved picture differ, so the same file is loaded again and
  // lines rerun before the row is chosen.
  Click("Button4");  // lines on the lines: the marked picture would differ
  Click("Button1");  // the same file again
  Click("Button4");
  Table()->selectRow(1);
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
  // The saved file holds the lines picture without the mark.
  EXPECT_EQ(LoadPictureFile(saveAnswer_->toStdString()), lines);
  Action("CopyAction")->trigger();
  // The copy leaves the mark out too.
  EXPECT_EQ(ClipboardPicture(), lines);

  // Three steps out still leave some marked pixels.
  for (int i = 0; i < 3; ++i) Action("ZoomOutAction")->trigger();
  EXPECT_GT(MarkPixels(), 0) << "reduced";
  // Four times larger around the middle of the mark.
  Action("ZoomActualAction")->trigger();
  // Four notches with Ctrl around the mark's middle zoom to 400 %, and that point stays on the
  // mark.
  QWheelEvent wheel(middle, Box()->mapToGlobal(middle), QPoint(), QPoint(0, 4 * 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Box(), &wheel);
  ASSERT_EQ(Box()->View().Scale(), 4);
  EXPECT_EQ(Display().pixelColor(middle.toPoint()), TPaintBox::kMarkColour) << "enlarged";
  Table()->clearSelection();
  // Clearing the selection removes the mark.
  EXPECT_EQ(MarkPixels(), 0);
  Table()->selectRow(0);
  // Choosing a row and then running binarize removes the mark as well.
  Click("Button2");
  EXPECT_FALSE(Box()->Mark());
  EXPECT_EQ(MarkPixels(), 0);
}

TEST_F(Found, AClickInTheVoteSpaceChoosesThatCellsLine) {
  const TBitmap picture = Strokes();
  LoadThroughDialog(picture);
  Click("Button4");
  form_->FoundLines().Open();
  const TLinesResult want = Expected(picture);
  ASSERT_GE(want.lines.size(), 3u);
  const THoughLine& third = want.lines[2];
  TVoteSpace* space = VoteSpace();
  // A click on the cell of the third found line chooses row 2 and marks its line.
  QTest::mouseClick(space, Qt::LeftButton, {},
                    space->CellCentre(third.Step, third.Distance).toPoint());
  ASSERT_EQ(Table()->selectedRanges().size(), 1);
  EXPECT_EQ(Table()->selectedRanges()[0].topRow(), 2);
  ASSERT_TRUE(Box()->Mark());
  TTrigTable sinT, cosT;
  MakeTrigTables(sinT, cosT);
  // The mark's ends come from HoughLineEnds on the picture's size, the same trig tables and the
  // line's step and distance.
  const THoughLineEnds ends =
      HoughLineEnds(want.width, want.height, sinT, cosT, third.Step, third.Distance);
  EXPECT_EQ(*Box()->Mark(), QLineF(ends.From.X, ends.From.Y, ends.To.X, ends.To.Y));

  // Hovering tells a cell's numbers; a cell that lost marks its line, no row.
  const int step = 512, distance = 60;  // level, 60 pixels down: crosses the picture
  const QPoint at = space->CellCentre(step, distance).toPoint();
  const std::optional<QPoint> cell = space->CellAt(at);
  ASSERT_TRUE(cell);
  QTest::mouseMove(space, at);
  QMouseEvent move(QEvent::MouseMove, QPointF(at), space->mapToGlobal(QPointF(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(space, &move);
  const QString info = Lines().findChild<QLabel*>("Cell")->text();
  // The read-out names the cell's step, its y, and its distance, its x.
  EXPECT_TRUE(info.contains(QString("step %1,").arg(cell->y()))) << info.toStdString();
  EXPECT_TRUE(info.contains(QString("distance %1:").arg(cell->x()))) << info.toStdString();
  THoughCounter counted;
  InitHough(counted, sinT, cosT);
  HoughVote(picture, counted, sinT, cosT);
  // The counts are indexed with distance + 500, since the designed grid's first column is distance
  // -500.
  EXPECT_TRUE(info.endsWith(": " + VotesText(counted.At(cell->y(), cell->x() + 500))))
      << info.toStdString();
  QTest::mouseClick(space, Qt::LeftButton, {}, at);
  // The cell is not a found line, so no row is chosen, yet its line is marked.
  EXPECT_TRUE(Table()->selectedRanges().isEmpty());
  ASSERT_TRUE(Box()->Mark());
  EXPECT_EQ(Box()->Mark()->p1().y(), Box()->Mark()->p2().y()) << "a level line";
}

// The vote space by itself, on grids made in code: the designed one and a
// wider one such as a whole picture's, which starts at another distance.
struct Grid {
  // The grid's first distance, and the number of distance columns from it.
  int lowest;
  int bins;
};
// The designed grid, -500 to 499, and a wider one, -1250 to 1250.
constexpr Grid kGrids[] = {{-500, 1000}, {-1250, 2501}};

// A grid whose every cell's grey differs from each neighbour's.
TBitmap Checkered(int bins) {
  TBitmap b;
  b.SetSize(bins, kAngleSteps);
  for (int r = 0; r < kAngleSteps; ++r)
    for (int c = 0; c < bins; ++c) {
      // Greys 40 to 220 in steps of 30: a step right adds 1 to c + 3r and a step down adds 3,
      // neither a multiple of 7, so neighbours differ; cell (0, 0) is 40, (1, 0) is 70, (0, 1) is
      // 130.
      const std::uint8_t grey = std::uint8_t(40 + 30 * ((c + 3 * r) % 7));
      b.SetPixel(c, r, RGB(grey, grey, grey));
    }
  return b;
}

class VoteSpaceAlone : public testing::Test {
protected:
  // Sets the picture, grid start and found lines, then shows the widget at 520 × 420 and waits
  // until it can be drawn.
  void Show(const Grid& g, TBitmap picture, std::vector<THoughLine> found = {}) {
    space_.SetPicture(std::move(picture), g.lowest, std::move(found));
    space_.resize(520, 420);
    space_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&space_));
  }
  void Wheel(QPointF at, QPoint notches, Qt::KeyboardModifiers mods) {
    // Each notch is 120 units of wheel angle.
    QWheelEvent wheel(at, space_.mapToGlobal(at), QPoint(), notches * 120, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&space_, &wheel);
  }
  // The widget as drawn, in RGB32 so pixels compare by their bytes.
  QImage Drawn() { return space_.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // Where the grid lies within the cell area.
  QRectF GridInSight() {
    const TPlotView& v = space_.View();
    const QRectF area = space_.CellArea();
    // The grid's rectangle in widget pixels, from the cell area's corner plus the view's origin,
    // cut to the cell area.
    return QRectF(area.left() + v.OriginX(), area.top() + v.OriginY(), v.ScaleX() * width_,
                  v.ScaleY() * kAngleSteps) &
           area;
  }
  TVoteSpace space_;
  int width_ = 0;
};

TEST_F(VoteSpaceAlone, ThePixelUnderThePointerShowsTheCellItsAxesAndReadOutName) {
  struct View {
    int zoom;       // steps from 100 % around the box's centre
    QPoint scroll;  // wheel notches then, down and sideways
  };
  // Zoom steps and scrolls combined, including scrolls far past the grid's ends.
  const View views[] = {{0, {0, 0}},       {1, {-3, -5}},     {3, {2, -40}},
                        {10, {-90, -400}}, {0, {-400, -400}}, {-2, {0, 0}}};
  for (const Grid& g : kGrids) {
    width_ = g.bins;
    const TBitmap grid = Checkered(g.bins);
    TBitmap shown;
    // The grid is kept for the checks, so the widget gets a copy.
    shown.Assign(grid);
    Show(g, std::move(shown));
    for (const View& v : views) {
      SCOPED_TRACE(testing::Message() << "grid from " << g.lowest << ", zoom step " << v.zoom
                                      << ", scrolled " << v.scroll.x() << ", " << v.scroll.y());
      // Every view starts from 100 % so zoom steps add up the same way each time.
      space_.ZoomInput().Actual();
      space_.ZoomInput().ZoomBy(v.zoom);
      const QPointF middle = QRectF(space_.CellArea()).center();
      // A plain wheel scrolls up and down; with Shift it scrolls sideways.
      Wheel(middle, QPoint(0, v.scroll.y()), Qt::NoModifier);
      Wheel(middle, QPoint(0, v.scroll.x()), Qt::ShiftModifier);
      QEvent leave(QEvent::Leave);  // no cell outlined under the pointer
      QApplication::sendEvent(&space_, &leave);
      const double s = space_.View().ScaleX();
      // From 100 % both axes zoom alike, which the cell checks below rely on.
      ASSERT_EQ(space_.View().ScaleY(), s) << "zoomed from 100 %, both axes alike";
      const QRectF sight = GridInSight();
      ASSERT_FALSE(sight.isEmpty());

      // From 100 % up every cell is drawn as a block of its own grey: the
      // one the pointer's cell has in the picture.
      if (s >= 1) {
        const QImage drawn = Drawn();
        int checked = 0;
        // One pixel in every 3 rows and 5 columns is sampled.
        for (int y = int(sight.top()); y < sight.bottom(); y += 3)
          for (int x = int(sight.left()); x < sight.right(); x += 5) {
            const auto cell = space_.CellAt(QPointF(x + 0.5, y + 0.5));
            if (!cell) continue;
            // The picture's column is the cell's distance minus the grid's first one; the greys
            // have equal channels, so red alone is compared.
            const TColor want = grid.Pixel(cell->x() - g.lowest, cell->y());
            if (qRed(drawn.pixel(x, y)) != int(want & 0xFF)) {
              ADD_FAILURE() << "widget pixel " << x << ", " << y << " is not cell step "
                            << cell->y() << ", distance " << cell->x();
              return;
            }
            ++checked;
          }
        // At least one pixel in 30 of the grid in sight must be checked, about half the sampled
        // ones.
        EXPECT_GT(checked, sight.width() * sight.height() / 30);
      }

      // Each distance tick lies over the column of its number, each degree
      // tick over the step nearest its angle.
      const std::vector<TVoteSpace::TTick> across = space_.DistanceTicks();
      const std::vector<TVoteSpace::TTick> down = space_.DegreeTicks();
      // Two numbers on each axis that shows more than a corner of the grid.
      if (sight.width() > 150) {
        EXPECT_GE(across.size(), 2u);
      }
      if (sight.height() > 150) {
        EXPECT_GE(down.size(), 2u);
      }
      for (const auto& t : across) {
        // A distance tick's text is the distance of the column under it.
        const auto cell = space_.CellAt(QPointF(t.at, sight.center().y()));
        ASSERT_TRUE(cell) << t.text.toStdString();
        EXPECT_EQ(cell->x(), t.text.toInt());
      }
      for (const auto& t : down) {
        const auto cell = space_.CellAt(QPointF(sight.center().x(), t.at));
        ASSERT_TRUE(cell) << t.text.toStdString();
        ASSERT_TRUE(t.text.endsWith("°"));
        const double degrees = t.text.chopped(1).toDouble();
        // Within half a step: each step is 180 / kAngleSteps degrees.
        EXPECT_LE(std::abs(cell->y() * 180.0 / kAngleSteps - degrees), 90.0 / kAngleSteps)
            << t.text.toStdString() << " over step " << cell->y();
      }
      for (std::size_t i = 1; i < across.size(); ++i)
        EXPECT_GT(across[i].at - across[i - 1].at, 20) << "numbers apart";

      // The cells at the grid's corners can be pointed at wherever they lie
      // in sight, and nothing outside the grid is a cell.
      const QPointF first = sight.topLeft() + QPointF(0.25, 0.25) * std::min(s, 1.0);
      EXPECT_TRUE(space_.CellAt(first));
      EXPECT_FALSE(space_.CellAt(first - QPointF(1, 1))) << "outside";
    }
  }
  // Far enough either way, the first and the last cell are in sight.
  const Grid& g = kGrids[1];
  width_ = g.bins;
  Show(g, Checkered(g.bins));
  space_.ZoomInput().Actual();
  const QPointF inner = QRectF(space_.CellArea()).center();
  // A thousand notches one way bring the top-left cell into sight, a thousand the other way the
  // bottom-right one.
  Wheel(inner, QPoint(0, 1000), Qt::NoModifier);
  Wheel(inner, QPoint(0, 1000), Qt::ShiftModifier);
  EXPECT_EQ(space_.CellAt(GridInSight().topLeft() + QPointF(0.5, 0.5)), QPoint(g.lowest, 0));
  Wheel(inner, QPoint(0, -1000), Qt::NoModifier);
  Wheel(inner, QPoint(0, -1000), Qt::ShiftModifier);
  EXPECT_EQ(space_.CellAt(GridInSight().bottomRight() - QPointF(0.5, 0.5)),
            QPoint(g.lowest + g.bins - 1, kAngleSteps - 1));
}

// Whether some pixel along each of 16 rays from centre, 2 to 40 pixels out,
// is a found ring's red.
bool RingIsWhole(const QImage& drawn, QPointF centre) {
  for (int i = 0; i < 16; ++i) {
    // Sixteen directions, π/8 apart.
    const double a = i * M_PI / 8;
    bool hit = false;
    for (double r = 2; r <= 40 && !hit; r += 0.5) {
      const QPoint p = (centre + r * QPointF(std::cos(a), std::sin(a))).toPoint();
      // A ray leaving the image stops there and counts as missed.
      if (!drawn.rect().contains(p)) break;
      const QColor c = drawn.pixelColor(p);
      // Red counts if its red is above 120 and more than twice its green and its blue.
      hit = c.red() > 120 && c.red() > 2 * c.green() && c.red() > 2 * c.blue();
    }
    if (!hit) return false;
  }
  return true;
}

TEST_F(VoteSpaceAlone, RingsAtTheGridsEdgesAreDrawnWhole) {
  for (const Grid& g : kGrids) {
    width_ = g.bins;
    const int last = g.lowest + g.bins - 1;
    // Rings at all four corners, at the first distance half way down, and at distance 0 on step 0.
    const std::vector<THoughLine> found = {{0, g.lowest, 1},
                                           {0, last, 1},
                                           {kAngleSteps - 1, g.lowest, 1},
                                           {kAngleSteps - 1, last, 1},
                                           {kAngleSteps / 2, g.lowest, 1},
                                           {0, 0, 1}};
    TBitmap black;
    black.SetSize(g.bins, kAngleSteps);
    Show(g, std::move(black), found);
    // Fitted, at 100 % and at the largest zoom from the top-left corner.
    const QPointF corner = space_.CellArea().topLeft();
    // -1 means fitted, 0 means 100 %, 10 means ten Ctrl notches at the top-left corner.
    for (const int zoom : {-1, 0, 10}) {
      SCOPED_TRACE(testing::Message() << "grid from " << g.lowest << ", zoom step " << zoom);
      if (zoom < 0) {
        space_.ZoomInput().Fit();
      } else {
        space_.ZoomInput().Actual();
        Wheel(corner, QPoint(0, zoom), Qt::ControlModifier);
        // Zooming at the top-left corner keeps the origin at 0.
        ASSERT_EQ(space_.View().OriginX(), 0) << "zoomed around the pointer";
      }
      const QImage drawn = Drawn();
      int seen = 0;
      for (const THoughLine& l : found) {
        const QPointF c = space_.CellCentre(l.Step, l.Distance);
        // Only rings whose centre lies in the cell area are checked.
        if (!QRectF(space_.CellArea()).contains(c)) continue;
        ++seen;
        EXPECT_TRUE(RingIsWhole(drawn, c)) << "step " << l.Step << ", distance " << l.Distance;
      }
      // Fitted, all six rings are in sight; zoomed, at least one.
      EXPECT_GE(seen, zoom < 0 ? 6 : 1);
    }
  }
}

TEST_F(Found, TheVoteSpaceZoomsAndMovesByItsOwnKeysWheelAndDragAndTellsTheCellExactly) {
  const TBitmap picture = Strokes();
  LoadThroughDialog(picture);
  Click("Button4");
  Lines().Open();
  ASSERT_TRUE(MakeActive(&Lines()));
  TVoteSpace* space = VoteSpace();
  const TLinesResult want = Expected(picture);
  TTrigTable sinT, cosT;
  THoughCounter counted;
  InitHough(counted, sinT, cosT);
  HoughVote(picture, counted, sinT, cosT);
  const auto hover = [&](QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, space->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(space, &move);
    // Moves the pointer there and returns what the cell label then says.
    return Lines().findChild<QLabel*>("Cell")->text();
  };
  // The read-out of the cell whose middle is at a point, against the counts
  // voted here.
  const auto expectReadOut = [&](int step, int distance) {
    const QString shown = hover(space->CellCentre(step, distance));
    // The expected count is looked up with distance + 500, the designed grid's offset.
    const THoughLine l{step, distance, counted.At(step, distance + 500)};
    EXPECT_EQ(shown, QString("step %1, %2°, distance %3: %4")
                         .arg(step)
                         .arg(Degrees(l), 0, 'f', 8)
                         .arg(distance)
                         .arg(VotesText(l.Votes)));
  };
  const THoughLine& top = want.lines[0];
  const double fitted = space->View().ScaleX(), fittedDown = space->View().ScaleY();
  // The window opens fitted below 100 %; both fitted scales are kept to check Ctrl+0 later.
  ASSERT_LT(fitted, 1) << "opens with the whole grid in sight";
  expectReadOut(top.Step, top.Distance);
  // The grid's first and last cells read correctly too.
  expectReadOut(0, -500);
  expectReadOut(kAngleSteps - 1, 499);

  // The main view's keys, in this window.
  QTest::keyClick(&Lines(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(space->View().ScaleX(), 1);
  EXPECT_EQ(space->View().ScaleY(), 1);
  // From 100 %, four Ctrl+Plus reach 400 %, one Ctrl+Minus then gives 300 %, and Ctrl+0 restores
  // both fitted scales.
  for (int i = 0; i < 4; ++i) QTest::keyClick(&Lines(), Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(space->View().ScaleX(), 4);
  EXPECT_EQ(space->View().ScaleY(), 4);
  QTest::keyClick(&Lines(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(space->View().ScaleX(), 3);
  QTest::keyClick(&Lines(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(space->View().ScaleX(), fitted);
  EXPECT_EQ(space->View().ScaleY(), fittedDown);

  // Ctrl+wheel over the top line's cell zooms around it: the same cell stays
  // under the pointer at every step up to 32 times, and no further.
  const auto zoomAt = [&](QPointF at, int notches) {
    QWheelEvent wheel(at, space->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(space, &wheel);
  };
  const QPointF at = space->CellCentre(top.Step, top.Distance);
  // Fifteen notches from the fitted scale reach the 32× ceiling; the top cell stays under the
  // pointer at every step.
  for (int i = 0; i < 15; ++i) {
    zoomAt(at, 1);
    EXPECT_EQ(space->CellAt(at), QPoint(top.Distance, top.Step))
        << "at " << space->View().ScaleX() * 100 << " %";
    const QString told = Lines().findChild<QLabel*>("Cell")->text();
    // The label is updated by the wheel itself, matching a fresh hover.
    EXPECT_EQ(told, hover(at)) << "told at once";
  }
  EXPECT_EQ(space->View().ScaleX(), 32);
  EXPECT_EQ(space->View().ScaleY(), 32);
  expectReadOut(top.Step, top.Distance);
  // Thirty notches back hit the floor of 1/32.
  zoomAt(at, -30);
  EXPECT_EQ(space->View().ScaleX(), 1.0 / 32);

  // Dragging moves the grid and chooses nothing; a click chooses.
  QTest::keyClick(&Lines(), Qt::Key_1, Qt::ControlModifier);
  // Ctrl+1, then three Ctrl+Plus: 300 %.
  for (int i = 0; i < 3; ++i) QTest::keyClick(&Lines(), Qt::Key_Plus, Qt::ControlModifier);
  const double wasX = space->View().OriginX(), wasY = space->View().OriginY();
  const QPoint from = space->CellArea().center();
  QTest::mousePress(space, Qt::LeftButton, {}, from);
  // Four moves of (-10, -15) with the button held add up to (-40, -60), and the origin moves by
  // exactly that.
  for (int i = 1; i <= 4; ++i) {
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(-10, -15) * i),
                     space->mapToGlobal(QPointF(from + QPoint(-10, -15) * i)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(space, &move);
  }
  QTest::mouseRelease(space, Qt::LeftButton, {}, from + QPoint(-40, -60));
  EXPECT_EQ(space->View().OriginX(), wasX - 40);
  EXPECT_EQ(space->View().OriginY(), wasY - 60);
  // A drag chooses no row and marks no line.
  EXPECT_TRUE(Table()->selectedRanges().isEmpty());
  EXPECT_FALSE(Box()->Mark());
  const std::optional<QPoint> under = space->CellAt(QPointF(from) + QPointF(0.5, 0.5));
  ASSERT_TRUE(under);
  expectReadOut(under->y(), under->x());

  // The arrow keys move it as the wheel does.
  const double dragged = space->View().OriginX();
  QTest::keyClick(space, Qt::Key_Right);
  // The right arrow moves the origin left by one wheel step's pixels.
  EXPECT_EQ(space->View().OriginX(), dragged - TZoomInput::kWheelPixels);

  // Large cells are each pointed at exactly: the one beside a found cell is
  // that cell, not the found one; small ones near a found cell snap to it.
  const int beside = top.Distance + 1;
  for (const bool large : {true, false}) {
    QTest::keyClick(&Lines(), Qt::Key_0, Qt::ControlModifier);
    // Ten notches around the found cell make cells large; without them the fitted cells are small.
    if (large) zoomAt(space->CellCentre(top.Step, top.Distance), 10);
    // Large here means at least 6 pixels on the smaller axis.
    ASSERT_EQ(std::min(space->View().ScaleX(), space->View().ScaleY()) >= 6, large);
    Table()->clearSelection();
    QTest::mouseClick(space, Qt::LeftButton, {}, space->CellCentre(top.Step, beside).toPoint());
    // A click on the cell beside the found one chooses a row only when cells are small.
    EXPECT_EQ(Table()->selectedRanges().isEmpty(), large) << (large ? "large" : "small");
    if (large) {
      EXPECT_TRUE(Box()->Mark()) << "the cell's own line";
    }
  }
}

TEST_F(Found, LinesInTheWholePictureSearchEveryDistanceOfTheShownPictureAndSaySo) {
  // A stroke 800 pixels from the left edge, past the designed reach, and one
  // within it.
  TBitmap picture = Uniform(900, 120, clWhite);
  // A vertical stroke at x = 800 and a horizontal one along y = 30 from x = 0 to 299.
  for (int y = 0; y < 120; ++y) picture.SetPixel(800, y, clBlack);
  for (int x = 0; x < 300; ++x) picture.SetPixel(x, 30, clBlack);
  LoadThroughDialog(picture);
  Lines().Open();
  const QLabel* summary = Lines().findChild<QLabel*>("Summary");
  const auto hasFar = [](const TLinesResult& r) {
    return std::any_of(r.lines.begin(), r.lines.end(),
                       [](const THoughLine& l) { return l.Step == 0 && l.Distance == 800; });
  };

  Click("Button4");
  const TLinesResult designed = Expected(picture);
  // The designed search stops at distance 499, so the stroke at 800 is missed.
  EXPECT_FALSE(hasFar(designed));
  EXPECT_EQ(Lines().TableText().toStdString(), TableText(designed));
  EXPECT_TRUE(summary->text().contains("distances -500 to 499 from the top-left pixel"))
      << summary->text().toStdString();
  EXPECT_TRUE(summary->text().contains("Lines in the whole picture (Ctrl+Shift+D)"));
  EXPECT_EQ(VoteSpace()->Lowest(), -500);

  // The menu's item and its key run on the shown picture, as the button does.
  ASSERT_TRUE(MakeActive(form_.get()));
  // Ctrl+R shows the loaded picture again so the whole-picture search runs on it, not on the lines
  // just drawn.
  QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(form_.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  const int d = 907;  // ceil(sqrt(899^2 + 119^2))
  TLinesResult whole{1, 900, 120, {}};
  // The same run by LinesCommand over every distance, filling `whole`.
  EXPECT_EQ(form_->Shown(),
            LinesCommand(picture, &whole.lines, kLinesToDraw, nullptr, TDistances::All));
  EXPECT_TRUE(hasFar(whole));
  EXPECT_EQ(Lines().TableText().toStdString(), TableText(whole));
  EXPECT_TRUE(summary->text().contains(QString("every distance, %1..%2").arg(-d).arg(d)))
      << summary->text().toStdString();
  // Once every distance was searched, the summary no longer points to Ctrl+Shift+D.
  EXPECT_FALSE(summary->text().contains("Ctrl+Shift+D"));

  // Its vote space has every distance's column, and tells each cell's
  // count as voted here.
  TVoteSpace* space = VoteSpace();
  EXPECT_EQ(space->Lowest(), -d);
  const TPlotView& v = space->View();
  // A point 0.01 pixel inside the grid's far corner, which must be the last cell.
  const QPointF end(space->CellArea().left() + v.OriginX() + (2 * d + 1) * v.ScaleX() - 0.01,
                    space->CellArea().top() + v.OriginY() + kAngleSteps * v.ScaleY() - 0.01);
  EXPECT_EQ(space->CellAt(end), QPoint(d, kAngleSteps - 1)) << "the last cell in sight";
  TTrigTable sinT, cosT;
  THoughCounter counted;
  // The counts for every distance, voted with the whole picture's reach, are indexed with distance
  // + d.
  InitHough(counted, sinT, cosT, WholePictureReach(900, 120));
  HoughVote(picture, counted, sinT, cosT, WholePictureReach(900, 120));
  for (const auto& [step, distance] : {std::pair{0, 800}, {0, -d}, {kAngleSteps - 1, d}}) {
    SCOPED_TRACE(testing::Message() << "step " << step << ", distance " << distance);
    space->ZoomInput().Fit();
    // Fitted first, then eight Ctrl notches at the cell itself so the read-out tells that cell.
    QWheelEvent wheel(
        space->CellCentre(step, distance), space->mapToGlobal(space->CellCentre(step, distance)),
        QPoint(), QPoint(0, 8 * 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(space, &wheel);
    const QString shown = Lines().findChild<QLabel*>("Cell")->text();
    EXPECT_TRUE(shown.contains(QString("distance %1: ").arg(distance) +
                               VotesText(counted.At(step, distance + d))))
        << shown.toStdString();
  }
  // Choosing the far line marks it.
  const auto row = std::find_if(whole.lines.begin(), whole.lines.end(),
                                [](const THoughLine& l) { return l.Distance == 800; });
  Table()->selectRow(int(row - whole.lines.begin()));
  ASSERT_TRUE(Box()->Mark());
  // The far line is vertical at x = 800, from the top row to the bottom one, 119.
  EXPECT_EQ(*Box()->Mark(), QLineF(800, 0, 800, 119));

  // On the edges shown, and the button keeps its own reach afterwards.
  ASSERT_TRUE(MakeActive(form_.get()));
  // Ctrl+E shows the edges, and whole lines run on them.
  QTest::keyClick(form_.get(), Qt::Key_E, Qt::ControlModifier);
  Action("WholeLinesAction")->trigger();
  const TBitmap edgesLines =
      LinesCommand(EdgesCommand(picture), nullptr, kLinesToDraw, nullptr, TDistances::All);
  EXPECT_EQ(form_->Shown(), edgesLines);
  Click("Button4");
  EXPECT_EQ(form_->Shown(), LinesCommand(edgesLines));
  // Button4 still searches the designed distances afterwards.
  EXPECT_EQ(VoteSpace()->Lowest(), -500);
}

// The segments command as the window runs it on `shown`, with the window's
// settings but the band: its picture, its result and its votes.
struct SegmentsRun {
  TBitmap picture;
  TSegmentsResult result;
  THoughCounter votes;
  bool cornerOnly = false;
};
SegmentsRun ExpectedSegments(const TBitmap& shown, const THoughBand& band = kEveryAngle) {
  // The window's own settings for segments, with only the angles replaced by the band given.
  const TCommandInfo& command = CommandOf(TCommandKind::Segments);
  TValues values = WindowValues(command);
  values[command.IndexOf("angles")] = BandValue(band);
  SegmentsRun r;
  r.result = {1, shown.Width(), shown.Height(), {}};
  // The shown picture serves as both run inputs; the result picture, votes, segments and the
  // missed-distance flag are written into `r`.
  TCommandRun run{shown, shown, values, &r.picture};
  run.votes = &r.votes;
  run.segments = &r.result.segments;
  run.cornerOnly = &r.cornerOnly;
  RunCommand(command, run);
  return r;
}

TEST_F(Found, SegmentsAreListedMarkedAndCopiedAsTheBatchToolDoesAndUndone) {
  const TBitmap picture = Strokes();
  LoadThroughDialog(picture);
  Lines().Open();
  ASSERT_TRUE(MakeActive(form_.get()));
  // Ctrl+G runs segments on the shown picture.
  QTest::keyClick(form_.get(), Qt::Key_G, Qt::ControlModifier);
  const SegmentsRun want = ExpectedSegments(picture);
  ASSERT_GE(want.result.segments.size(), 3u);
  EXPECT_EQ(form_->Shown(), want.picture);
  EXPECT_TRUE(form_->ProposedSaveName().endsWith("-segments.bmp"))
      << form_->ProposedSaveName().toStdString();
  const QString summary = Lines().findChild<QLabel*>("Summary")->text();
  // The summary starts with the count and the shown picture's size, 160 × 100.
  EXPECT_TRUE(summary.startsWith(
      QString("%1 segments found on the shown 160 × 100").arg(want.result.segments.size())))
      << summary.toStdString();
  // Strokes() lies within the designed distances, so no missed-distance note appears.
  EXPECT_FALSE(summary.contains("Only distances")) << summary.toStdString();

  // The batch tool's columns and cells, and its table when copied.
  const TTableRow header = SegmentsTableHeader();
  ASSERT_EQ(Table()->columnCount(), int(header.size()));
  for (int c = 0; c < int(header.size()); ++c)
    EXPECT_EQ(Table()->horizontalHeaderItem(c)->text().toStdString(), header[std::size_t(c)]);
  const std::vector<TTableRow> cells = SegmentsTableCells(want.result.segments);
  ASSERT_EQ(Table()->rowCount(), int(cells.size()));
  for (int i = 0; i < int(cells.size()); ++i)
    for (int c = 0; c < int(header.size()); ++c)
      ASSERT_EQ(Table()->item(i, c)->text().toStdString(), cells[std::size_t(i)][std::size_t(c)])
          << "row " << i << ", column " << c;
  QGuiApplication::clipboard()->clear();
  Lines().findChild<QPushButton*>("CopyTable")->click();
  // The batch tool's text for segments must match both the copy and SegmentsTableText.
  const QByteArray cli = RunCli({*dialogAnswer_, files_.filePath("cli.bmp"), "segments"});
  EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(), cli);
  EXPECT_EQ(cli.toStdString(), SegmentsTableText(want.result));

  // A row marks its segment between its ends, and rings the cell that found it.
  for (const int row : {0, 2}) {
    Table()->selectRow(row);
    const THoughSegment& s = want.result.segments[std::size_t(row)];
    ASSERT_TRUE(Box()->Mark());
    // A row's mark runs from the segment's first end to its second.
    EXPECT_EQ(*Box()->Mark(), QLineF(s.X0, s.Y0, s.X1, s.Y1)) << "row " << row;
    EXPECT_GT(MarkPixels(), 10);
  }
  Table()->clearSelection();
  EXPECT_FALSE(Box()->Mark());
  // A click on the cell that found a segment chooses its row.
  const THoughSegment& first = want.result.segments[1];
  VoteSpace()->ZoomInput().Fit();
  // Six Ctrl notches from fitted around its cell, so the click lands on that cell.
  for (int i = 0; i < 6; ++i) {
    QWheelEvent wheel(VoteSpace()->CellCentre(first.Step, first.Distance),
                      VoteSpace()->mapToGlobal(VoteSpace()->CellCentre(first.Step, first.Distance)),
                      QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(VoteSpace(), &wheel);
  }
  QTest::mouseClick(VoteSpace(), Qt::LeftButton, Qt::NoModifier,
                    VoteSpace()->CellCentre(first.Step, first.Distance).toPoint());
  ASSERT_FALSE(Table()->selectedRanges().isEmpty());
  EXPECT_EQ(Table()->selectedRanges().constFirst().topRow(), 1);
  EXPECT_EQ(*Box()->Mark(), QLineF(first.X0, first.Y0, first.X1, first.Y1));

  // The vote space holds the counts before any segment was taken; every
  // step was searched, so no row is hatched.
  EXPECT_EQ(VoteSpace()->Picture(), HoughVotesPicture(want.votes));
  // Segments search the designed distances, starting at -500.
  EXPECT_EQ(VoteSpace()->Lowest(), -500);

  // An undo step like the others: the loaded picture and no detection, then
  // the segments again.
  ASSERT_TRUE(MakeActive(form_.get()));
  // Ctrl+Z shows the loaded picture and empties the table; Ctrl+Y brings back the segments, their
  // table and their proposed name.
  QTest::keyClick(form_.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form_->Shown(), picture);
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_EQ(Lines().TableText(), "");
  QTest::keyClick(form_.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(form_->Shown(), want.picture);
  EXPECT_EQ(Lines().TableText().toStdString(), SegmentsTableText(want.result));
  EXPECT_TRUE(form_->ProposedSaveName().endsWith("-segments.bmp"));

  // Lines afterwards go back to the lines' columns.
  Click("Button4");
  // The lines table has two columns more than TableHeader().
  EXPECT_EQ(Table()->columnCount(), int(TableHeader().size()) + 2);
  EXPECT_EQ(Lines().TableText().toStdString(), TableText(Expected(want.picture)));
}

// The rows of steps the band of the last lines or segments run didn't hold
// are hatched in the vote space; the others are the counts' own picture.
TEST_F(Found, TheVoteSpaceHatchesTheRowsOutsideTheBandOfLinesAndSegments) {
  const TBitmap picture = Strokes();
  LoadThroughDialog(picture);
  ASSERT_TRUE(Activate());
  // Ctrl+Shift+L opens the settings dialog.
  QTest::keyClick(form_.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  QDialog* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "SettingsDialog") dialog = qobject_cast<QDialog*>(w);
  ASSERT_NE(dialog, nullptr);
  for (const char* name : {"lines.angles", "segments.angles"}) {
    auto* field = dialog->findChild<QLineEdit*>(name);
    ASSERT_NE(field, nullptr) << name;
    field->setText("170:10");  // through step 0
  }
  dialog->findChild<QPushButton*>("Ok")->click();
  const THoughBand band =
      BandOf(*ParseValue(*CommandOf(TCommandKind::Lines).Parameter("angles"), "170:10"));
  // The band wraps past step 0, so First is above Last, and holds over 100 steps.
  ASSERT_TRUE(band.First > band.Last && band.Steps() > 100);
  Lines().Open();
  for (const bool segments : {false, true}) {
    SCOPED_TRACE(segments ? "segments" : "lines");
    ASSERT_TRUE(MakeActive(form_.get()));
    // Each run starts from the loaded picture, with Ctrl+D for lines or Ctrl+G for segments.
    QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(form_.get(), segments ? Qt::Key_G : Qt::Key_D, Qt::ControlModifier);
    THoughCounter votes;
    TBitmap drawn;
    if (segments) {
      SegmentsRun want = ExpectedSegments(picture, band);
      votes = std::move(want.votes);
      drawn = want.picture;
    } else {
      drawn = picture;
      // The expected lines picture and votes, searched with the same band.
      LinesCommandInPlace(drawn, nullptr, kLinesToDraw, &votes, TDistances::Designed, band);
    }
    ASSERT_EQ(form_->Shown(), drawn);
    const TBitmap counts = HoughVotesPicture(votes);
    const TBitmap& shown = VoteSpace()->Picture();
    ASSERT_EQ(shown.Height(), kAngleSteps);
    int hatchedRows = 0, light = 0;
    for (int a = 0; a < kAngleSteps; ++a) {
      bool same = true, hatched = true;
      for (int k = 0; k < shown.Width(); ++k) {
        same = same && shown.Pixel(k, a) == counts.Pixel(k, a);
        hatched = hatched && (shown.Pixel(k, a) == kHatchDark || shown.Pixel(k, a) == kHatchLight);
        light += shown.Pixel(k, a) == kHatchLight;
      }
      // Rows inside the band match the counts' picture exactly; rows outside are only the two
      // hatch colours.
      EXPECT_EQ(band.Holds(a) ? same : hatched, true) << "step " << a;
      hatchedRows += hatched;
    }
    EXPECT_EQ(hatchedRows, kAngleSteps - band.Steps());
    // A quarter of the hatched cells are light.
    EXPECT_EQ(light, hatchedRows * shown.Width() / 4) << "stripes 2 cells of 8";
  }
}

// A search of the designed distances that missed a dark pixel's line says
// so in the heading and the status line, naming the action that searches
// the whole picture; one that missed nothing, or searched every distance,
// doesn't.
TEST_F(Found, LinesAndSegmentsThatMissedDistantLinesSaySoAndNameCtrlShiftD) {
  TBitmap far = Uniform(900, 120, clWhite);
  for (int y = 0; y < 120; ++y) far.SetPixel(800, y, clBlack);
  for (int x = 0; x < 300; ++x) far.SetPixel(x, 30, clBlack);
  const QLabel* summary = Lines().findChild<QLabel*>("Summary");
  struct Case {
    const char* what;
    const TBitmap* picture;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool note;
  };
  const TBitmap near = Strokes();
  // The note appears only for a designed search that missed the far stroke; a whole-picture search
  // and the near picture get none.
  const Case cases[] = {
      {"lines, far", &far, Qt::Key_D, Qt::ControlModifier, true},
      {"segments, far", &far, Qt::Key_G, Qt::ControlModifier, true},
      {"every distance, far", &far, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, false},
      {"lines, near", &near, Qt::Key_D, Qt::ControlModifier, false},
      {"segments, near", &near, Qt::Key_G, Qt::ControlModifier, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadThroughDialog(*c.picture);
    Lines().Open();
    ASSERT_TRUE(MakeActive(form_.get()));
    QTest::keyClick(form_.get(), c.key, c.modifiers);
    // The window keeps the flag for its last search on the shown picture.
    ASSERT_TRUE(form_->FoundOnShown());
    EXPECT_EQ(form_->FoundOnShown()->cornerOnly, c.note);
    EXPECT_EQ(summary->text().contains(CornerOnlyText()), c.note) << summary->text().toStdString();
    EXPECT_EQ(Status().contains(CornerOnlyStatus()), c.note) << Status().toStdString();
    if (c.note) {
      EXPECT_TRUE(summary->text().contains(
          "only distances -500 to 499 from the top-left pixel were searched"));
      EXPECT_TRUE(summary->text().contains("Ctrl+Shift+D"));
      EXPECT_TRUE(Status().contains("Ctrl+Shift+D"));
    }
    // The status keeps it while the pointer moves, and loses it with the detection.
    MoveOverBox(QPointF(5, 5));
    EXPECT_EQ(Status().contains(CornerOnlyStatus()), c.note) << Status().toStdString();
    ASSERT_TRUE(MakeActive(form_.get()));
    // Binarize ends the detection and removes the note from both places.
    QTest::keyClick(form_.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(Status().contains(CornerOnlyStatus()));
    EXPECT_FALSE(summary->text().contains(CornerOnlyText()));
  }
}

TEST_F(Found, TheStatusLineTellsSizeZoomAndThePixelUnderThePointer) {
  TBitmap picture = AllDifferent(200, 120);
  LoadThroughDialog(picture);
  // Size and zoom are there before the pointer is over the picture.
  EXPECT_TRUE(Status().startsWith("200 × 120   100 %")) << Status().toStdString();
  Action("ZoomInAction")->trigger();
  const QPointF at(101, 57);
  MoveOverBox(at);
  const TZoomView& v = Box()->View();
  // At 150 % the picture pixel under the pointer is floor((pointer - origin) / 1.5) on each axis.
  const int px = int(std::floor((at.x() - v.OriginX()) / 1.5));
  const int py = int(std::floor((at.y() - v.OriginY()) / 1.5));
  const TColor c = picture.Pixel(px, py);
  // With the pointer over the picture, its position and red, green and blue bytes follow the zoom.
  EXPECT_EQ(Status(), QString("200 × 120   150 %   (%1, %2)  R %3  G %4  B %5")
                          .arg(px)
                          .arg(py)
                          .arg(c & 0xFF)
                          .arg((c >> 8) & 0xFF)
                          .arg((c >> 16) & 0xFF));
  // Reduced far enough, one decimal.
  LoadThroughDialog(Uniform(4000, 3000, clWhite));
  Action("ZoomFitAction")->trigger();
  const double percent = Box()->View().Scale() * 100;
  ASSERT_LT(percent, 10);
  // Below 10 % the zoom is shown with one decimal.
  EXPECT_TRUE(Status().startsWith(QString("4000 × 3000   %1 %").arg(percent, 0, 'f', 1)))
      << Status().toStdString();
}

}  // namespace

// The same shared main as the other window tests.
int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
