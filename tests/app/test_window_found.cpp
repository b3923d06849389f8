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
#include <QMenu>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "WindowHarness.hpp"
#include "app/FoundLines.hpp"
#include "commands/ImageCommands.hpp"
#include "commands/LineReport.hpp"
#include "formats/PictureFile.hpp"
#include "qt/Clipboard.hpp"

namespace {

// White with three dark strokes, so that line detection finds lines of
// several angles with ends inside the picture.
TBitmap Strokes() {
  TBitmap b = Uniform(160, 100, clWhite);
  for (int x = 10; x < 150; ++x) b.SetPixel(x, 20, clBlack);
  for (int y = 5; y < 95; ++y) b.SetPixel(120, y, clBlack);
  for (int i = 0; i < 80; ++i) b.SetPixel(20 + i, 90 - i, clBlack);
  return b;
}

const TPictureFormat& Format(const char* name) {
  for (const TPictureFormat& f : PictureFormats())
    if (std::string(f.name) == name) return f;
  throw std::logic_error(name);
}

class Found : public WindowHarness {
protected:
  void SetUp() override {
    WindowHarness::SetUp();
    ASSERT_TRUE(Activate());
  }
  TPaintBox* Box() { return form_->findChild<TPaintBox*>("PaintBox1"); }
  // Loads a small picture written in `format` under `name` through the dialog.
  void LoadFileAs(const char* name, const TPictureFormat& format) {
    dialogAnswer_ = WriteFile(name, EncodePicture(Strokes(), format));
    Click("Button1");
    ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  }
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
    return QTest::qWaitForWindowActive(window) &&
           QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 1000);
  }
  QTableWidget* Table() { return Lines().findChild<QTableWidget*>("LinesTable"); }
  TVoteSpace* VoteSpace() { return Lines().findChild<TVoteSpace*>("VoteSpace"); }
  QString Status() { return Lines().findChild<QLabel*>("Status")->text(); }
  // The batch tool's result of `lines` on the picture.
  TLinesResult Expected(const TBitmap& picture) {
    TLinesResult r{1, picture.Width(), picture.Height(), {}};
    LinesCommand(picture, &r.lines);
    return r;
  }
  int MarkPixels() {
    const QImage shown = Display();
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) n += shown.pixelColor(x, y) == TPaintBox::kMarkColour;
    return n;
  }
  // What the batch tool prints on standard output.
  static QByteArray RunCli(const QStringList& arguments) {
    QProcess cli;
    cli.start(QStringLiteral(LINEFINDER_CLI), arguments);
    EXPECT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return cli.readAllStandardOutput();
  }
  void MoveOverBox(QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, Box()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Box(), &move);
  }
};

TEST_F(Found, TheMenuHoldsTheWindowsOwnActionsInGroupsEnabledWhenTheyCanRun) {
  const QStringList want = {"OpenAction",
                            "PasteAction",
                            "SaveAction",
                            "CopyAction",
                            "",
                            "BinarizeAction",
                            "EdgesAction",
                            "LinesAction",
                            "StraightenAction",
                            "LoadedAction",
                            "",
                            "ZoomFitAction",
                            "ZoomActualAction",
                            "ZoomInAction",
                            "ZoomOutAction",
                            "",
                            "FoundLinesAction",
                            "",
                            "KeysAction",
                            "CloseAction"};
  QStringList items;
  for (QAction* a : form_->ContextMenu().actions()) {
    items << (a->isSeparator() ? QString() : a->objectName());
    if (a->isSeparator()) continue;
    EXPECT_TRUE(form_->actions().contains(a))
        << "not the window's own " << a->objectName().toStdString();
    EXPECT_FALSE(a->text().isEmpty());
  }
  EXPECT_EQ(items, want);
  EXPECT_EQ(Action("OpenAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

  const QStringList alwaysOn = {"OpenAction", "PasteAction", "KeysAction", "CloseAction"};
  for (const bool loaded : {false, true}) {
    if (loaded) LoadThroughDialog(kPicture);
    for (const QString& name : want) {
      if (name.isEmpty()) continue;
      EXPECT_EQ(Action(name.toLatin1())->isEnabled(), loaded || alwaysOn.contains(name))
          << name.toStdString() << (loaded ? " after a load" : " before a load");
    }
  }

  // A right-click on the paint box opens it.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                          Box()->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(Box(), &click);
  EXPECT_TRUE(form_->ContextMenu().isVisible());
  form_->ContextMenu().hide();
  // And so does the keyboard.
  ASSERT_TRUE(Activate());
  QTest::keyClick(form_.get(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(form_->ContextMenu().isVisible());
  form_->ContextMenu().hide();
}

TEST_F(Found, EachActionDoesWhatItsButtonOrKeyDoes) {
  const TBitmap picture = Strokes();
  dialogAnswer_ = WriteFile("strokes.bmp", EncodeBmp24(picture));
  QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(form_->SourceBitmap(), picture);
  Action("EdgesAction")->trigger();
  EXPECT_EQ(form_->Shown(), EdgesCommand(picture));
  Action("BinarizeAction")->trigger();
  EXPECT_EQ(form_->Shown(), BinarizeCommand(picture));
  QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);  // the loaded picture again
  EXPECT_EQ(form_->Shown(), picture);
  Action("LinesAction")->trigger();
  EXPECT_EQ(form_->Shown(), LinesCommand(picture));
  Action("ZoomInAction")->trigger();
  EXPECT_EQ(Box()->View().Scale(), 1.5);
  Action("ZoomOutAction")->trigger();
  Action("ZoomOutAction")->trigger();
  EXPECT_EQ(Box()->View().Scale(), 0.75);
  Action("ZoomActualAction")->trigger();
  EXPECT_EQ(Box()->View().Scale(), 1);
  Action("ZoomFitAction")->trigger();
  EXPECT_TRUE(Box()->View().Fitting());
  // Loaded picture keeps the view, as binarize does.
  Action("ZoomInAction")->trigger();
  Action("LoadedAction")->trigger();
  EXPECT_EQ(Box()->View().Scale(), 1.5);

  Action("CopyAction")->trigger();
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/bmp"));
  Action("LinesAction")->trigger();
  Action("PasteAction")->trigger();  // the picture just copied
  EXPECT_EQ(form_->SourceBitmap(), picture);
  saveAnswer_ = files_.filePath("saved.bmp");
  Action("SaveAction")->trigger();
  EXPECT_EQ(LoadPictureFile(saveAnswer_->toStdString()), picture);
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();

  QTest::keyClick(form_.get(), Qt::Key_F1);
  QDialog* keys = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "KeysDialog") keys = qobject_cast<QDialog*>(w);
  ASSERT_NE(keys, nullptr);
  EXPECT_TRUE(keys->isVisible());
  const QString list = keys->findChild<QLabel*>("KeysText")->text();
  for (QAction* a : form_->ContextMenu().actions())
    if (!a->isSeparator()) {
      EXPECT_TRUE(list.contains(a->text().remove('&').toHtmlEscaped())) << a->text().toStdString();
      EXPECT_TRUE(list.contains(a->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped()))
          << a->text().toStdString();
    }
  EXPECT_TRUE(list.contains("wheel") && list.contains("Drag"));
  // Ctrl+W closes the window that has the focus, and only that one.
  ASSERT_TRUE(MakeActive(keys));
  QTest::keyClick(keys, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(keys->isVisible());
  EXPECT_TRUE(form_->isVisible());

  ASSERT_TRUE(MakeActive(form_.get()));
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
  EXPECT_EQ(Lines().pos(), was);
  form_->move(form_->pos() + QPoint(30, 20));
  EXPECT_EQ(Lines().pos(), was + QPoint(30, 20));
  // Closing the main window closes the found-lines window with it.
  ASSERT_TRUE(MakeActive(form_.get()));
  QTest::keyClick(form_.get(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(Lines().isVisible());
}

// Straighten replaces the loaded picture as well as the shown one, and the
// skew is told until the next load.
TEST_F(Found, StraightenMakesTheStraightPageTheLoadedOneAndTellsTheSkew) {
  TBitmap rows = Uniform(300, 200, clWhite);
  for (int top = 30; top < 170; top += 18)
    for (int x = 20; x < 280; ++x)
      if (x % 37 < 30)
        for (int y = top; y < top + 7; ++y) rows.SetPixel(x, y, clBlack);
  const TBitmap page = StraightenBy(rows, -3);
  TSkew skew;
  const TBitmap straight = DeskewCommand(page, &skew);
  ASSERT_GT(skew.Confidence, 0);
  LoadThroughDialog(page);
  EXPECT_EQ(Action("StraightenAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  Action("FoundLinesAction")->trigger();
  Action("StraightenAction")->trigger();
  EXPECT_EQ(form_->SourceBitmap(), straight);
  EXPECT_EQ(form_->Shown(), straight);
  const QString note = QString("straightened by %1° (confidence %2)")
                           .arg(skew.Degrees, 0, 'f', 3)
                           .arg(skew.Confidence, 0, 'f', 3);
  EXPECT_TRUE(Status().endsWith(note)) << Status().toStdString();
  const QString summary = Lines().findChild<QLabel*>("Summary")->text();
  EXPECT_TRUE(summary.contains(note)) << summary.toStdString();
  Action("BinarizeAction")->trigger();
  EXPECT_EQ(form_->Shown(), BinarizeCommand(straight));
  EXPECT_TRUE(Status().endsWith(note));
  LoadThroughDialog(page);
  EXPECT_FALSE(Status().contains("straightened")) << Status().toStdString();
  EXPECT_FALSE(Lines().findChild<QLabel*>("Summary")->text().contains("straightened"));
}

TEST_F(Found, TheSaveDialogProposesTheLoadedFilesNameFolderAndFormat) {
  struct Case {
    const char* file;
    const char* format;
    const char* command;  // an action, or nullptr
    const char* proposed;
  };
  const Case cases[] = {
      {"scan.bmp", "BMP", nullptr, "scan.bmp"},
      {"scan.bmp", "BMP", "BinarizeAction", "scan-binarized.bmp"},
      {"photo.JPEG", "JPEG", "EdgesAction", "photo-edges.JPEG"},
      {"photo.v2.png", "PNG", "LinesAction", "photo.v2-lines.png"},
      {"named-wrongly.png", "BMP", "EdgesAction", "named-wrongly-edges.bmp"},
      {"no-suffix", "PNG", "LoadedAction", "no-suffix.png"},
      {"scan.jpg", "JPEG", "StraightenAction", "scan-straightened.jpg"},
  };
  for (const Case& c : cases) {
    LoadFileAs(c.file, Format(c.format));
    if (c.command) Action(c.command)->trigger();
    EXPECT_EQ(form_->ProposedSaveName(), files_.filePath(c.proposed)) << c.file;
  }
  PasteBmp(EncodeBmp24(kPicture));
  Action("EdgesAction")->trigger();
  EXPECT_EQ(form_->ProposedSaveName(), QDir::current().filePath("pasted.png"));
}

TEST_F(Found, TheTableIsTheBatchToolsOwnAndIsEmptiedByTheNextCommand) {
  const TBitmap picture = Strokes();
  LoadThroughDialog(picture);
  Action("FoundLinesAction")->trigger();
  ASSERT_TRUE(Lines().isVisible());
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_TRUE(Lines().findChild<QLabel*>("Summary")->text().contains("No line detection"));
  Click("Button4");
  const TLinesResult want = Expected(picture);
  const QByteArray cliJson =
      RunCli({"--json", *dialogAnswer_, files_.filePath("cli.bmp"), "lines"});
  const QJsonArray json = QJsonDocument::fromJson(cliJson).object()["lines"].toArray();
  ASSERT_EQ(Table()->rowCount(), json.size());
  ASSERT_GE(json.size(), 3);
  const auto point = [](const QJsonValue& v) {
    return v.isNull() ? QString("—") : QString("(%1, %2)").arg(v["x"].toInt()).arg(v["y"].toInt());
  };
  for (int i = 0; i < json.size(); ++i) {
    const QJsonObject l = json[i].toObject();
    const QStringList want = {QString::number(l["step"].toInt()),
                              QString::number(l["degrees"].toDouble(), 'f', 8),
                              QString::number(l["distance"].toInt()),
                              QString::number(l["votes"].toInt()),
                              point(l["from"]),
                              point(l["to"])};
    QStringList shown;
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
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), TableText(want));
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());

  // Lines of the lines: the second detection's rows, in the memory the first
  // one's copy of the accumulator leaves.
  Click("Button4");
  const TLinesResult second = Expected(LinesCommand(picture));
  ASSERT_EQ(Table()->rowCount(), int(second.lines.size()));
  EXPECT_EQ(Lines().TableText().toStdString(), TableText(second));

  Click("Button2");
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_TRUE(Lines().findChild<QLabel*>("Summary")->text().contains("No line detection"));
  EXPECT_EQ(Lines().TableText(), "");
}

TEST_F(Found, ASelectedLineIsMarkedInTheViewOnlyAtAnyZoom) {
  const TBitmap picture = Strokes();
  LoadThroughDialog(picture);
  Click("Button4");
  const TBitmap lines = LinesCommand(picture);
  form_->FoundLines().Open();
  EXPECT_EQ(MarkPixels(), 0);
  Table()->selectRow(1);
  ASSERT_EQ(Box()->Mark().has_value(), true);
  const int atFull = MarkPixels();
  EXPECT_GT(atFull, 50);
  // The mark lies on the red line it marks: the middle of its ends.
  const QPointF middle = (Box()->Mark()->p1() + Box()->Mark()->p2()) / 2 + QPointF(0.5, 0.5);
  EXPECT_EQ(Display().pixelColor(middle.toPoint()), TPaintBox::kMarkColour);
  EXPECT_EQ(form_->Shown(), lines);
  saveAnswer_ = files_.filePath("marked.png");
  Click("Button4");  // lines on the lines: the marked picture would differ
  Click("Button1");  // the same file again
  Click("Button4");
  Table()->selectRow(1);
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(LoadPictureFile(saveAnswer_->toStdString()), lines);
  Action("CopyAction")->trigger();
  EXPECT_EQ(ClipboardPicture(), lines);

  for (int i = 0; i < 3; ++i) Action("ZoomOutAction")->trigger();
  EXPECT_GT(MarkPixels(), 0) << "reduced";
  // Four times larger around the middle of the mark.
  Action("ZoomActualAction")->trigger();
  QWheelEvent wheel(middle, Box()->mapToGlobal(middle), QPoint(), QPoint(0, 4 * 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Box(), &wheel);
  ASSERT_EQ(Box()->View().Scale(), 4);
  EXPECT_EQ(Display().pixelColor(middle.toPoint()), TPaintBox::kMarkColour) << "enlarged";
  Table()->clearSelection();
  EXPECT_EQ(MarkPixels(), 0);
  Table()->selectRow(0);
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
  QTest::mouseClick(space, Qt::LeftButton, {},
                    space->CellCentre(third.Step, third.Distance).toPoint());
  ASSERT_EQ(Table()->selectedRanges().size(), 1);
  EXPECT_EQ(Table()->selectedRanges()[0].topRow(), 2);
  ASSERT_TRUE(Box()->Mark());
  TTrigTable sinT, cosT;
  MakeTrigTables(sinT, cosT);
  const THoughLineEnds ends =
      HoughLineEnds(want.width, want.height, sinT, cosT, third.Step, third.Distance);
  EXPECT_EQ(*Box()->Mark(), QLineF(ends.From.X, ends.From.Y, ends.To.X, ends.To.Y));

  // Hovering tells a cell's numbers; a cell that lost marks its line, no row.
  const int step = 512, distance = 40;  // level, 40 pixels down: crosses the picture
  const QPoint at = space->CellCentre(step, distance).toPoint();
  const std::optional<QPoint> cell = space->CellAt(at);
  ASSERT_TRUE(cell);
  QTest::mouseMove(space, at);
  QMouseEvent move(QEvent::MouseMove, QPointF(at), space->mapToGlobal(QPointF(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(space, &move);
  const QString info = Lines().findChild<QLabel*>("Cell")->text();
  EXPECT_TRUE(info.contains(QString("step %1,").arg(cell->y()))) << info.toStdString();
  EXPECT_TRUE(info.contains(QString("distance %1:").arg(cell->x()))) << info.toStdString();
  THoughCounter counted;
  InitHough(counted, sinT, cosT);
  HoughVote(picture, counted, sinT, cosT);
  EXPECT_TRUE(info.endsWith(QString(": %1 votes").arg(counted.At(cell->y(), cell->x() + 500))))
      << info.toStdString();
  QTest::mouseClick(space, Qt::LeftButton, {}, at);
  EXPECT_TRUE(Table()->selectedRanges().isEmpty());
  ASSERT_TRUE(Box()->Mark());
  EXPECT_EQ(Box()->Mark()->p1().y(), Box()->Mark()->p2().y()) << "a level line";
}

TEST_F(Found, TheStatusLineTellsSizeZoomAndThePixelUnderThePointer) {
  TBitmap picture = AllDifferent(200, 120);
  LoadThroughDialog(picture);
  EXPECT_TRUE(Status().startsWith("200 × 120   100 %")) << Status().toStdString();
  Action("ZoomInAction")->trigger();
  const QPointF at(101, 57);
  MoveOverBox(at);
  const TZoomView& v = Box()->View();
  const int px = int(std::floor((at.x() - v.OriginX()) / 1.5));
  const int py = int(std::floor((at.y() - v.OriginY()) / 1.5));
  const TColor c = picture.Pixel(px, py);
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
  EXPECT_TRUE(Status().startsWith(QString("4000 × 3000   %1 %").arg(percent, 0, 'f', 1)))
      << Status().toStdString();
}

}  // namespace

int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
