// The window driven through its handlers on Qt's offscreen platform, with the
// file dialog and the error box answered through their hooks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>
#include <optional>

#include "BitmapText.hpp"
#include "WindowHarness.hpp"
#include "app/Application.hpp"
#include "app/Unit1.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/BmpFile.hpp"
#include "qt/BusyCursor.hpp"
#include "qt/ErrorBox.hpp"
#include "qt/OpenDialog.hpp"
#include "qt/PaintBox.hpp"
#include "qt/QtBitmap.hpp"

namespace {

// Filled by RecordWarnings while it is the installed handler; the design test clears it first so
// messages from an earlier test cannot make this one fail.
QStringList g_warnings;

// Only debug and info messages are dropped, so any warning, critical or fatal message raised while
// the form is built lands in the list.
void RecordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << message;
}

using Window = WindowHarness;

TEST(WindowDesign, BindsEveryHandlerWithoutWarnings) {
  g_warnings.clear();
  // The handler is installed only around the constructor, so the test catches just the messages
  // raised while the form binds its handlers, and the previous handler is back in place before any
  // assertion runs.
  auto previous = qInstallMessageHandler(RecordWarnings);
  TForm1 form;
  qInstallMessageHandler(previous);
  // Joining the messages puts every warning into the failure text, not only the first.
  EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
}

TEST(WindowDesign, HasTheStoredControlsCaptionsAndGeometry) {
  TForm1 form;
  EXPECT_EQ(form.windowTitle(), "Form1");
  EXPECT_EQ(form.size(), QSize(487, 374));
  EXPECT_EQ(form.pos(), QPoint(192, 107));
  struct Expected {
    const char* name;
    QRect geometry;
    const char* caption;
  };
  // The rows are in tab order: the loop below expects each button's successor in the focus chain
  // to be the next row, so reordering them changes what the test demands.
  const Expected buttons[] = {
      {"Button1", {8, 8, 225, 25}, "画像ファイルを読み込む"},
      {"Button2", {248, 8, 225, 25}, "読み込んだ画像を二値化"},
      {"Button3", {248, 40, 225, 25}, "読み込んだ画像のEdge検出"},
      {"Button4", {248, 72, 225, 25}, "表示されている画像の直線を検出"},
      {"Button5", {8, 40, 225, 25}, "クリップボードから画像を読み込む"},
  };
  QWidget* previous = nullptr;
  for (const Expected& e : buttons) {
    auto* b = form.findChild<QPushButton*>(e.name);
    ASSERT_NE(b, nullptr) << e.name;
    EXPECT_EQ(b->parentWidget()->objectName(), "Panel1");
    EXPECT_EQ(b->geometry(), e.geometry) << e.name;
    EXPECT_EQ(b->text(), QString::fromUtf8(e.caption)) << e.name;
    // With neither flag set, Enter in the window presses no button by itself.
    EXPECT_FALSE(b->isDefault() || b->autoDefault()) << e.name;
    if (previous != nullptr) {
      EXPECT_EQ(previous->nextInFocusChain(), b) << "tab order at " << e.name;
    }
    previous = b;
  }
  // The panel and paint box sizes are only settled once the window is shown and its layout has
  // run, so they are checked after show().
  form.show();
  EXPECT_EQ(form.findChild<QWidget*>("Panel1")->geometry(), QRect(0, 0, 487, 113));
  EXPECT_EQ(form.findChild<QWidget*>("PaintBox1")->geometry(), QRect(0, 113, 487, 261));
  EXPECT_FALSE(form.findChild<QWidget*>("Image1")->isVisible());
  // Growing the window to 700 × 500 stretches the paint box to 700 × 387 under the panel's fixed
  // 113 rows, while Button4 keeps its stored place.
  form.resize(700, 500);
  EXPECT_EQ(form.findChild<QWidget*>("PaintBox1")->geometry(), QRect(0, 113, 700, 387));
  EXPECT_EQ(form.findChild<QPushButton*>("Button4")->geometry(), QRect(248, 72, 225, 25));
}

TEST(WindowDesign, CaptionsUseAnInstalledJapaneseGothic) {
  TForm1 form;
  const QFont f = form.findChild<QPushButton*>("Button1")->font();
  // The family asked for and the family QFontInfo reports differ: the requested gothic name is
  // kept as stored, and the next line checks the face the platform actually matched.
  EXPECT_EQ(f.family(), QString::fromUtf8("ＭＳ ゴシック"));
  EXPECT_EQ(f.pixelSize(), 13);
  EXPECT_EQ(QFontInfo(f).family(), "IPAGothic");
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  // The icon must exist and offer exactly one size, 32 × 32.
  EXPECT_EQ(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
}

TEST_F(Window, CommandsBeforeAnyLoadDoNothing) {
  // Captured before the clicks so that an unchanged display proves the commands drew nothing.
  const QImage before = Display();
  for (const char* b : {"Button2", "Button3", "Button4"}) Click(b);
  EXPECT_TRUE(boxes_.isEmpty());
  // An empty TBitmap means nothing is shown.
  EXPECT_EQ(form_->Shown(), TBitmap());
  EXPECT_EQ(Display(), before);
}

TEST_F(Window, LoadedFileIsShownFromTheTopLeftOnTheWindowColour) {
  LoadThroughDialog(kPicture);
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
  EXPECT_EQ(form_->Shown(), kPicture);
  const QImage shown = Display();
  const QColor window = form_->palette().window().color();
  for (int y = 0; y < shown.height(); y += 1)
    for (int x = 0; x < shown.width(); x += 1) {
      // Inside the picture the colour comes from the TColor's bytes, red in the lowest byte, then
      // green, then blue; every pixel outside it must be the window's palette colour, because the
      // picture is drawn from the top-left corner and nothing else fills the rest.
      const QColor want =
          x < kPicture.Width() && y < kPicture.Height()
              ? QColor(kPicture.Pixel(x, y) & 0xFF, (kPicture.Pixel(x, y) >> 8) & 0xFF,
                       kPicture.Pixel(x, y) >> 16)
              : window;
      ASSERT_EQ(shown.pixelColor(x, y), want) << "at " << x << "," << y;
    }
}

TEST_F(Window, CancellingTheDialogChangesNothing) {
  LoadThroughDialog(kPicture);
  // An empty answer stands for Cancel in the dialog hook.
  dialogAnswer_.reset();
  Click("Button1");
  EXPECT_TRUE(boxes_.isEmpty());
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
}

TEST_F(Window, UnreadableFileShowsTheReasonAndKeepsThePictures) {
  LoadThroughDialog(kPicture);
  // Binarizing first makes the shown picture differ from the loaded one, so a failed load is seen
  // to keep both.
  Click("Button2");
  const TBitmap shownBefore = form_->Shown();
  const QImage displayBefore = Display();
  // Three ways to fail: a path that does not exist, a three-byte file that starts like a bitmap,
  // and a file with no bitmap signature at all.
  for (const QString& path : {files_.filePath("missing.bmp"), WriteFile("short.bmp", {'B', 'M', 1}),
                              WriteFile("text.bmp", {'h', 'e', 'l', 'l', 'o'})}) {
    boxes_.clear();
    dialogAnswer_ = path;
    Click("Button1");
    ASSERT_EQ(boxes_.size(), 1) << path.toStdString();
    // The message must name the file and end in a full stop, which ErrorBoxText adds after a
    // letter.
    EXPECT_TRUE(boxes_[0].contains(path)) << boxes_[0].toStdString();
    EXPECT_TRUE(boxes_[0].endsWith('.'));
    EXPECT_EQ(form_->SourceBitmap(), kPicture);
    EXPECT_EQ(form_->Shown(), shownBefore);
    EXPECT_EQ(Display(), displayBefore);
  }
}

TEST_F(Window, ClipboardWithoutAPictureChangesNothing) {
  LoadThroughDialog(kPicture);
  // The first paste runs on whatever the clipboard holds; the second runs with plain text on it,
  // and neither may show a box or replace the loaded picture.
  Click("Button5");
  QGuiApplication::clipboard()->setText("not a picture");
  Click("Button5");
  EXPECT_TRUE(boxes_.isEmpty());
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
}

TEST_F(Window, ClipboardPicturesLoadAt24Bits) {
  // A picture other programs offer only through Qt's decoders, with alpha.
  QImage argb(3, 2, QImage::Format_ARGB32);
  // Alpha 40 everywhere except one opaque red pixel at (2, 1), which must read back as clRed once
  // the picture is brought to 24 bits.
  argb.fill(QColor(10, 20, 30, 40));
  argb.setPixelColor(2, 1, QColor(255, 0, 0, 255));
  QGuiApplication::clipboard()->setImage(argb);
  Click("Button5");
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(form_->SourceBitmap().Width(), 3);
  EXPECT_EQ(form_->SourceBitmap().Pixel(2, 1), clRed);
  EXPECT_EQ(form_->Shown(), form_->SourceBitmap());

  // BMP bytes go through our own reader.
  PasteBmp(EncodeBmp24(kPicture));
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
  EXPECT_EQ(form_->Shown(), kPicture);
}

TEST_F(Window, MalformedClipboardBytesShowTheReaderMessageAndKeepThePictures) {
  LoadThroughDialog(kPicture);
  std::vector<std::uint8_t> bytes = EncodeBmp24(kPicture);
  // Dropping the last byte makes the bitmap one byte short of what its header promises.
  bytes.resize(bytes.size() - 1);
  PasteBmp(bytes);
  ASSERT_EQ(boxes_.size(), 1);
  // The reader's message is prefixed with the source name, so a pasted picture's error starts with
  // "clipboard".
  EXPECT_TRUE(boxes_[0].startsWith("clipboard")) << boxes_[0].toStdString();
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
  EXPECT_EQ(form_->Shown(), kPicture);
}

TEST_F(Window, EachCommandStartsFromTheRightPicture) {
  LoadThroughDialog(kPicture);
  Click("Button2");
  EXPECT_EQ(form_->Shown(), BinarizeCommand(kPicture));
  Click("Button3");
  // Edges start from the loaded picture, not from the binarized one shown before.
  EXPECT_EQ(form_->Shown(), EdgesCommand(kPicture)) << "edges start from the loaded picture";
  // The edge picture is two pixels wider than its input.
  EXPECT_EQ(form_->Shown().Width(), kPicture.Width() + 2);
  Click("Button2");
  EXPECT_EQ(form_->Shown(), BinarizeCommand(kPicture)) << "binarize after edges starts afresh";
  const TBitmap binarized = form_->Shown();
  Click("Button4");
  // Lines, unlike edges, start from whatever is shown, so a second click runs on the first click's
  // result.
  EXPECT_EQ(form_->Shown(), LinesCommand(binarized)) << "lines work on the shown picture";
  const TBitmap once = form_->Shown();
  Click("Button4");
  EXPECT_EQ(form_->Shown(), LinesCommand(once));
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
  EXPECT_TRUE(boxes_.isEmpty());
  const QImage shown = Display();
  // The shown picture's first pixel must reach the display with its red, green and blue bytes in
  // that order.
  EXPECT_EQ(shown.pixelColor(0, 0),
            QColor(form_->Shown().Pixel(0, 0) & 0xFF, (form_->Shown().Pixel(0, 0) >> 8) & 0xFF,
                   form_->Shown().Pixel(0, 0) >> 16));
}

TEST_F(Window, AFailingCommandKeepsPicturesDisplayAndCursor) {
  // 65,536 dark pixels in one column give one cell more votes than it can hold.
  LoadThroughDialog(Uniform(1, 65536, clBlack));
  Click("Button2");
  const TBitmap shownBefore = form_->Shown();
  const QImage displayBefore = Display();
  // The column of 65,536 dark pixels makes the lines command fail; the error box must show the
  // exact message below.
  Click("Button4");
  ASSERT_EQ(boxes_.size(), 1);
  EXPECT_EQ(boxes_[0], "Integer overflow.");
  // busyDuringBox_ records whether the busy cursor was still set when the box appeared.
  EXPECT_FALSE(busyDuringBox_) << "the cursor must be restored before the box shows";
  EXPECT_EQ(form_->Shown(), shownBefore);
  EXPECT_EQ(Display(), displayBefore);
  EXPECT_EQ(form_->SourceBitmap(), Uniform(1, 65536, clBlack));
  // The program goes on: the next command works.
  Click("Button3");
  EXPECT_EQ(boxes_.size(), 1);
  // The edge picture of the 1 × 65,536 column is two rows taller, 65,538.
  EXPECT_EQ(form_->Shown().Height(), 65538);
}

TEST(ErrorBox, AppendsAFullStopAfterALetter) {
  // A full stop is added only after a letter: text already ending in a full stop or a bracket is
  // left alone.
  EXPECT_EQ(ErrorBoxText("Range check error"), "Range check error.");
  EXPECT_EQ(ErrorBoxText("done."), "done.");
  EXPECT_EQ(ErrorBoxText("(see above)"), "(see above)");
  // Japanese text counts as ending in a letter and gets the full stop too.
  EXPECT_EQ(ErrorBoxText(QString::fromUtf8("未対応のクリップボード データです")),
            QString::fromUtf8("未対応のクリップボード データです."));
  // Empty text stays empty: there is no last character to test.
  EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace

// Every window test program shares WindowTestMain, which sets up the application before running
// the tests.
int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
