// Every way a file enters the window reads it through the one picture reader,
// whatever its format; the dialogs offer the formats read and written.
#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <functional>

#include "JpegBuilder.hpp"
#include "WindowHarness.hpp"
#include "formats/BmpFile.hpp"
#include "formats/JpegFile.hpp"
#include "formats/PictureFile.hpp"
#include "formats/PngFile.hpp"
#include "qt/QtBitmap.hpp"

namespace {

// Every test here needs an active window for drops and keys, so the fixture activates it first.
class Formats : public WindowHarness {
protected:
  void SetUp() override {
    WindowHarness::SetUp();
    ASSERT_TRUE(Activate());
  }
  // Drops one local file on the form and expects the drop to be taken.
  void DropFile(const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(Drop(data));
  }

  struct WayIn {
    const char* name;
    // Gets the fixture and the file's path, and loads the file by one route.
    std::function<void(Formats&, const QString&)> load;
  };
  // The three routes each test runs through: the load button with the dialog answered, a drop, and
  // LoadFile as main() calls it.
  static std::vector<WayIn> WaysIn() {
    return {
        {"load button",
         [](Formats& t, const QString& path) {
           t.dialogAnswer_ = path;
           t.Click("Button1");
         }},
        {"drop", [](Formats& t, const QString& path) { t.DropFile(path); }},
        // What main() does with `linefinder FILE`.
        {"command line", [](Formats& t, const QString& path) { t.form_->LoadFile(path); }},
    };
  }
};

TEST_F(Formats, EveryWayInReadsBmpPngAndJpegByContent) {
  JpegLayout turned;
  turned.orientation = 6;  // shown a quarter turn clockwise
  const TBitmap photo = AllDifferent(12, 7);
  const std::vector<std::uint8_t> jpeg = BuildJpeg(photo, {});
  const std::vector<std::uint8_t> turnedJpeg = BuildJpeg(photo, turned);
  struct File {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Names that lie about the content: the content decides.
  const File files[] = {{"a.bmp", EncodeBmp24(photo)},
                        {"b.jpg", EncodePng(photo)},
                        {"c.png", jpeg},
                        {"d", turnedJpeg}};
  for (const WayIn& way : WaysIn())
    for (const File& f : files) {
      const QString path = WriteFile(f.name, f.bytes);
      // The expected picture is what DecodePicture makes of the same bytes.
      const TBitmap expected = DecodePicture(f.bytes, f.name);
      // Loading kPicture before each route makes sure a load that did nothing would be seen.
      LoadThroughDialog(kPicture);
      way.load(*this, path);
      EXPECT_TRUE(boxes_.isEmpty())
          << way.name << ", " << f.name << ": " << boxes_.join("\n").toStdString();
      EXPECT_EQ(form_->SourceBitmap(), expected) << way.name << ", " << f.name;
      EXPECT_EQ(form_->Shown(), expected) << way.name << ", " << f.name;
    }
  // The quarter turn is there: 7 wide, 12 high.
  EXPECT_EQ(form_->Shown().Width(), 7);
  EXPECT_EQ(form_->Shown().Height(), 12);
}

TEST_F(Formats, AFileOfNoFormatReadNamesTheFormatsAndChangesNothing) {
  // A GIF signature followed by a few bytes: a format the reader does not take.
  const QString gif = WriteFile("anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
  std::vector<std::uint8_t> cut = BuildJpeg(AllDifferent(16, 16), {});
  // Half of a valid JPEG, so the decoder runs out of data.
  cut.resize(cut.size() / 2);
  const QString cutJpeg = WriteFile("cut.jpg", cut);
  for (const WayIn& way : WaysIn()) {
    boxes_.clear();
    LoadThroughDialog(kPicture);
    Click("Button2");
    const TBitmap shown = form_->Shown();
    // Each file gets its own reason: the unknown format names the three formats read, and the cut
    // JPEG carries the decoder's own message in brackets.
    for (const auto& [path, reason] :
         {std::pair{gif, QString("not a BMP, PNG or JPEG file")},
          std::pair{cutJpeg, QString("truncated JPEG file (Premature end of JPEG file)")}}) {
      boxes_.clear();
      way.load(*this, path);
      ASSERT_EQ(boxes_.size(), 1) << way.name;
      // The box shows the path, a colon and the reason, passed through ErrorBoxText.
      EXPECT_EQ(boxes_[0], ErrorBoxText(path + ": " + reason)) << way.name;
      EXPECT_EQ(form_->SourceBitmap(), kPicture) << way.name;
      EXPECT_EQ(form_->Shown(), shown) << way.name;
    }
  }
}

TEST_F(Formats, TheDialogsOfferThePicturesReadAndTheFormatsWritten) {
  // The open dialog has exactly two filters: the pictures read, then every file.
  const QStringList open = TOpenDialog::Filters();
  ASSERT_EQ(open.size(), 2);
  for (const char* pattern : {"*.bmp", "*.png", "*.jpg", "*.jpeg"})
    EXPECT_TRUE(open[0].contains(pattern)) << open[0].toStdString();
  EXPECT_EQ(open[1], "All files (*)");
  // The save dialog offers the written formats with all their suffixes, in this order.
  EXPECT_EQ(TSaveDialog::Filters(), QStringList({"Windows bitmap (*.bmp *.dib)", "PNG (*.png)",
                                                 "JPEG (*.jpg *.jpeg *.jpe *.jfif)"}));
}

// JPEG is written for .jpg and .JPEG alike; a .gif name writes nothing.
TEST_F(Formats, CtrlSWritesJpegForItsSuffixesAndRefusesFormatsNotWritten) {
  LoadThroughDialog(kPicture);
  Click("Button3");
  const TBitmap shown = form_->Shown();
  for (const QString name : {"edges.jpg", "EDGES.JPEG"}) {
    saveAnswer_ = files_.filePath(name);
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
    QFile file(*saveAnswer_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = file.readAll();
    // The start-of-image marker and the next marker byte begin every JPEG file.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF")) << name.toStdString();
    // Qt's own decoder reads it as our writer wrote it.
    const std::vector<std::uint8_t> ours = EncodeJpeg(shown);
    // The saved bytes must be exactly what EncodeJpeg makes of the shown picture, so saving adds
    // no second encoding.
    EXPECT_EQ(bytes,
              QByteArray(reinterpret_cast<const char*>(ours.data()), qsizetype(ours.size())));
    EXPECT_FALSE(QImage::fromData(bytes, "JPEG").isNull());
  }
  const QStringList before = QDir(files_.path()).entryList(QDir::Files);
  saveAnswer_ = files_.filePath("edges.gif");
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(boxes_.size(), 1);
  // The refusal shows the text WriteNameProblem gives for the name, through ErrorBoxText.
  EXPECT_EQ(boxes_[0],
            ErrorBoxText(QString::fromStdString(WriteNameProblem(saveAnswer_->toStdString()))));
  // A refused name leaves the folder's files as they were.
  EXPECT_EQ(QDir(files_.path()).entryList(QDir::Files), before);
}

}  // namespace

// The same shared main as the other window tests.
int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
