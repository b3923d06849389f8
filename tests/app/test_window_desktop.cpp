// What the window does beyond its five buttons: dropped files, the clipboard
// and save shortcuts, tooltips.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <fstream>
#include <span>

#include "WindowHarness.hpp"
#include "formats/BmpFile.hpp"
#include "formats/PictureFile.hpp"
#include "qt/QtBitmap.hpp"

namespace {

// Keys and drops reach the form only when its window is active, so the fixture activates it before
// each test.
class Desktop : public WindowHarness {
protected:
  void SetUp() override {
    WindowHarness::SetUp();
    // An ASSERT failing in SetUp ends the test before its body runs.
    ASSERT_TRUE(Activate());
  }
  // Reads clipboard bytes with the program's own BMP reader, so copied bytes can be compared with
  // a TBitmap.
  static TBitmap FromBytes(const QByteArray& bytes) {
    return DecodeBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               std::size_t(bytes.size())),
                     "test");
  }
  // Sends Ctrl plus the key to the form, the way its shortcuts are pressed.
  void Press(Qt::Key key) { QTest::keyClick(form_.get(), key, Qt::ControlModifier); }
};

TEST_F(Desktop, EveryButtonExplainsItselfInEnglish) {
  const std::pair<const char*, const char*> expected[] = {
      {"Button1", "Load an image file"},
      {"Button2", "Binarize the loaded image"},
      {"Button3", "Edge detection of the loaded image"},
      {"Button4", "Detect the straight lines in the displayed image"},
      {"Button5", "Load an image from the clipboard"},
  };
  // Each button's tooltip must match its English text exactly.
  for (const auto& [name, tip] : expected)
    EXPECT_EQ(form_->findChild<QPushButton*>(name)->toolTip(), tip) << name;
}

TEST_F(Desktop, ADroppedBitmapFileLoadsLikeTheLoadCommand) {
  ASSERT_TRUE(form_->acceptDrops());
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(WriteFile("dropped.bmp", EncodeBmp24(kPicture)))});
  EXPECT_TRUE(Drop(files));
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
  EXPECT_EQ(form_->Shown(), kPicture);
  // The top-left corner of the display, cut to the picture's size, must hold the dropped picture
  // pixel for pixel.
  EXPECT_EQ(BitmapFromQImage(Display().copy(0, 0, kPicture.Width(), kPicture.Height())), kPicture);
}

TEST_F(Desktop, ADroppedUnreadableFileShowsTheReaderMessageAndKeepsThePictures) {
  LoadThroughDialog(kPicture);
  Click("Button2");
  const TBitmap shown = form_->Shown();
  std::vector<std::uint8_t> truncated = EncodeBmp24(AllDifferent(7, 5));
  // Three bytes short, so the reader fails on the file's pixel data.
  truncated.resize(truncated.size() - 3);
  const QString path = WriteFile("truncated.bmp", truncated);
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(path)});
  EXPECT_TRUE(Drop(files));
  ASSERT_EQ(boxes_.size(), 1);
  // The expected text is found by loading the same file through LoadPictureFile and passing its
  // exception text through ErrorBoxText; the drop must show that text unchanged.
  try {
    LoadPictureFile(path.toStdString());
    ADD_FAILURE() << "the truncated file loaded";
  } catch (const std::exception& e) {
    EXPECT_EQ(boxes_[0].toStdString(), ErrorBoxText(e.what()).toStdString());
  }
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
  EXPECT_EQ(form_->Shown(), shown);
}

TEST_F(Desktop, DropsOfAnythingButALocalFileAreRefused) {
  LoadThroughDialog(kPicture);
  QMimeData text;
  text.setText("dropped.bmp");
  QMimeData web;
  web.setUrls({QUrl("https://example.org/dropped.bmp")});
  // Neither plain text naming a file nor a URL that is not a local file is accepted as a drop.
  for (const QMimeData* data : {&text, &web}) EXPECT_FALSE(Drop(*data));
  EXPECT_TRUE(boxes_.isEmpty());
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
}

TEST_F(Desktop, CtrlVPastesLikeTheClipboardButton) {
  auto* mime = new QMimeData;  // the clipboard takes ownership
  const std::vector<std::uint8_t> bytes = EncodeBmp24(kPicture);
  mime->setData("image/bmp",
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
  Press(Qt::Key_V);
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
  EXPECT_EQ(form_->Shown(), kPicture);
}

TEST_F(Desktop, CtrlCCopiesTheShownPictureAsBmpAndPng) {
  // A text left on the clipboard shows whether Ctrl+C touched it.
  QGuiApplication::clipboard()->setText("kept");
  Press(Qt::Key_C);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept") << "nothing shown, nothing copied";

  LoadThroughDialog(kPicture);
  Click("Button4");  // red lines over the colours: the shown picture, not the loaded one
  const TBitmap shown = form_->Shown();
  ASSERT_NE(shown, kPicture);
  Press(Qt::Key_C);
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  // The copy must offer both a BMP and a PNG version of the shown picture.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(FromBytes(data->data("image/bmp")), shown);
  // The PNG is read by Qt's decoder, so the check does not depend on the program's own reader.
  const QImage png = QImage::fromData(data->data("image/png"), "PNG");
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(BitmapFromQImage(png), shown);

  // Our own paste takes the copy back unchanged.
  Click("Button5");
  EXPECT_EQ(form_->SourceBitmap(), shown);
}

TEST_F(Desktop, CtrlSSavesTheShownPictureInTheFormatOfItsName) {
  Press(Qt::Key_S);
  // With nothing shown, Ctrl+S must open no dialog and write no file, so no box appears.
  EXPECT_TRUE(boxes_.isEmpty()) << "nothing shown: no dialog, no file";

  LoadThroughDialog(kPicture);
  Click("Button3");
  const TBitmap shown = form_->Shown();
  // The name's suffix picks the format regardless of case: EDGES.PNG must be written as PNG.
  for (const QString name : {"edges.bmp", "edges.png", "EDGES.PNG"}) {
    saveAnswer_ = files_.filePath(name);
    Press(Qt::Key_S);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
    QFile file(*saveAnswer_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = file.readAll();
    const bool png = name.endsWith(".png", Qt::CaseInsensitive);
    // A PNG file starts with the byte 0x89 followed by "PNG"; a BMP file must not.
    EXPECT_EQ(bytes.startsWith("\x89PNG"), png) << name.toStdString();
    // Qt's own decoders, not ours, read the file back.
    EXPECT_EQ(BitmapFromQImage(QImage::fromData(bytes, png ? "PNG" : "BMP")), shown)
        << name.toStdString();
  }

  saveAnswer_.reset();  // Cancel
  const QStringList before = QDir(files_.path()).entryList(QDir::Files);
  Press(Qt::Key_S);
  // After Cancel the folder's list of files is unchanged.
  EXPECT_EQ(QDir(files_.path()).entryList(QDir::Files), before);
  EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(Desktop, AFailedSaveShowsTheErrorAndLeavesNothingBehind) {
  LoadThroughDialog(kPicture);
  // A folder where the file should go: the rename over it fails.
  ASSERT_TRUE(QDir(files_.path()).mkdir("taken.png"));
  saveAnswer_ = files_.filePath("taken.png");
  // Folders are listed too, since the name taken is itself a folder.
  const QStringList before = QDir(files_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  Press(Qt::Key_S);
  ASSERT_EQ(boxes_.size(), 1);
  // The message starts with the target path and a colon.
  EXPECT_TRUE(boxes_[0].startsWith(*saveAnswer_ + ": ")) << boxes_[0].toStdString();
  EXPECT_EQ(QDir(files_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before)
      << "no temporary file may be left";
  // The folder that blocked the save is still there.
  EXPECT_TRUE(QFileInfo(*saveAnswer_).isDir());
  // A failed save leaves the shown picture as it was.
  EXPECT_EQ(form_->Shown(), kPicture);
}

}  // namespace

int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
