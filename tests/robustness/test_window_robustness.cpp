// The window against hostile files and clipboard bytes, memory it can't get,
// and a long run of commands, driven through its handlers on Qt's offscreen
// platform with the dialog and the error box answered by the test.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <optional>

#include "BitmapText.hpp"
#include "RobustnessSupport.hpp"
#include "WindowHarness.hpp"
#include "app/Application.hpp"
#include "app/Unit1.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/PictureFile.hpp"
#include "qt/BusyCursor.hpp"
#include "qt/Clipboard.hpp"
#include "qt/ErrorBox.hpp"
#include "qt/OpenDialog.hpp"
#include "qt/PaintBox.hpp"

namespace {

using namespace robustness;

class Window : public WindowHarness {
protected:
  void Open(const std::string& path) {
    dialogAnswer_ = QString::fromStdString(path);
    Click("Button1");
  }
  // Loads picture and binarizes it, so the loaded and the shown picture differ.
  void LoadAndBinarize(const TBitmap& picture) {
    SavePictureFile(picture, dir_ / "picture.bmp");
    Open(dir_ / "picture.bmp");
    Click("Button2");
    ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
    ASSERT_EQ(form_->Shown(), BinarizeCommand(picture));
  }
  std::string Boxes() const { return boxes_.join(" | ").toStdString(); }

  TScratchFolder dir_{"window"};
};

// What the error box shows for a message.
std::string Boxed(const std::string& message) {
  return ErrorBoxText(QString::fromStdString(message)).toStdString();
}

TEST_F(Window, EveryMalformedFileShowsItsMessageAndKeepsThePictures) {
  LoadAndBinarize(kPicture);
  const TBitmap shown = form_->Shown();
  const QImage display = Display();
  struct Case {
    std::string name, path, message;
  };
  std::vector<Case> cases;
  for (const Malformed& m : bmpmalformed::MalformedBmpFiles()) {
    const std::string path = dir_ / (m.name + ".bmp");
    WriteBytes(path, m.file);
    cases.push_back({m.name, path, MessageForAnyReader(m, path)});
  }
  fs::create_directory(dir_ / "folder.bmp");
  cases.push_back({"Directory", dir_ / "folder.bmp", dir_ / "folder.bmp" + ": Is a directory"});
  cases.push_back(
      {"Missing", dir_ / "missing.bmp", dir_ / "missing.bmp" + ": No such file or directory"});
  for (const Case& c : cases) {
    boxes_.clear();
    Open(c.path);
    ASSERT_EQ(boxes_.size(), 1) << c.name;
    EXPECT_EQ(boxes_[0].toStdString(), Boxed(c.message)) << c.name;
    EXPECT_EQ(form_->SourceBitmap(), kPicture) << c.name;
    EXPECT_EQ(form_->Shown(), shown) << c.name;
  }
  EXPECT_EQ(Display(), display);
  EXPECT_FALSE(busyDuringBox_);
}

TEST_F(Window, UnreadableFileShowsPermissionDenied) {
  LoadAndBinarize(kPicture);
  const std::string locked = dir_ / "locked.bmp";
  SavePictureFile(kPicture, locked);
  chmod(locked.c_str(), 0);
  // Root reads any file, so the load runs with the effective user 'nobody';
  // the real user stays root, which lets the test switch back.
  const bool asNobody = geteuid() == 0;
  if (asNobody) {
    chmod(dir_.Path().c_str(), 0755);
    ASSERT_EQ(seteuid(65534), 0);
  }
  Open(locked);
  if (asNobody) {
    ASSERT_EQ(seteuid(0), 0);
  }
  ASSERT_EQ(boxes_.size(), 1);
  EXPECT_EQ(boxes_[0].toStdString(), Boxed(locked + ": Permission denied"));
  EXPECT_EQ(form_->SourceBitmap(), kPicture);
  EXPECT_EQ(form_->Shown(), BinarizeCommand(kPicture));
}

TEST_F(Window, MalformedClipboardBytesShowTheReaderMessageAndKeepThePictures) {
  LoadAndBinarize(kPicture);
  const TBitmap shown = form_->Shown();
  for (const Malformed& m : bmpmalformed::MalformedBmpFiles()) {
    boxes_.clear();
    PasteBmp(m.file);
    // No bytes at all is a clipboard that announced a picture and gave none.
    const std::string expected =
        m.file.empty() ? kClipboardUnsupported : MessageFor(m, "clipboard");
    ASSERT_EQ(boxes_.size(), 1) << m.name;
    EXPECT_EQ(boxes_[0].toStdString(), Boxed(expected)) << m.name;
    EXPECT_EQ(form_->SourceBitmap(), kPicture) << m.name;
    EXPECT_EQ(form_->Shown(), shown) << m.name;
  }
}

// A 27 MB picture, and 8 MB of address space left: every command and every
// load needs more, fails with "Out of memory" and changes nothing; once memory
// is back, the next command works.
TEST_F(Window, CommandsThatCannotGetMemoryShowOutOfMemoryAndChangeNothing) {
  const TBitmap big = [] {
    TBitmap b = Uniform(3000, 3000, clWhite);
    for (int x = 0; x < 3000; ++x) b.SetPixel(x, x, RGB(10, 20, 30));
    return b;
  }();
  LoadAndBinarize(big);
  SavePictureFile(big, dir_ / "again.bmp");
  const TBitmap shown = form_->Shown();
  const QImage display = Display();
  QImage pasted(2000, 2000, QImage::Format_RGB32);
  pasted.fill(Qt::white);
  QGuiApplication::clipboard()->setImage(pasted);
  {
    AddressSpaceLimit limit(8 << 20);
    Click("Button2");
    Click("Button3");
    Click("Button4");
    Open(dir_ / "again.bmp");
    Click("Button5");
  }
  EXPECT_EQ(boxes_, QStringList(5, "Out of memory.")) << Boxes();
  EXPECT_FALSE(busyDuringBox_) << "the cursor must be restored before the box shows";
  EXPECT_FALSE(IsBusyCursorShown());
  EXPECT_EQ(form_->SourceBitmap(), big);
  EXPECT_EQ(form_->Shown(), shown);
  EXPECT_EQ(Display(), display);

  boxes_.clear();
  Click("Button3");
  EXPECT_TRUE(boxes_.isEmpty()) << Boxes();
  EXPECT_EQ(form_->Shown(), EdgesCommand(big));
}

// 1,000 commands on a picture of two megapixels: loads of two files, binarize,
// edges and lines in turn. Resident memory rises and falls within each cycle
// as pictures come and go, so the highest value of each hundred commands is
// compared: from the second hundred to the last, it must grow by less than
// one picture (a leak of one picture every hundred commands would add 48 MB).
TEST_F(Window, AThousandCommandsKeepResidentMemoryFlat) {
  // Mostly white with a few lines, so the edge map lines work on is sparse.
  auto make = [](int shift) {
    TBitmap b = Uniform(1600, 1250, clWhite);
    for (int x = 0; x < 1600; ++x) {
      b.SetPixel(x, (x / 2 + shift) % 1250, clBlack);
      b.SetPixel(x, 300 + shift, RGB(0, 0, 200));
    }
    for (int y = 0; y < 1250; ++y) b.SetPixel(800 - shift, y, RGB(30, 30, 30));
    return b;
  };
  const TBitmap pictures[2] = {make(0), make(100)};
  const std::string paths[2] = {dir_ / "a.bmp", dir_ / "b.bmp"};
  for (int i = 0; i < 2; ++i) SavePictureFile(pictures[i], paths[i]);

  constexpr int kCommands = 1000, kWindow = 100;
  const char* const kButtons[] = {"Button2", "Button3", "Button4", "Button2"};
  std::vector<std::size_t> peaks(kCommands / kWindow, 0);
  int loads = 0;
  for (int i = 0; i < kCommands; ++i) {
    if (i % 5 == 0) {
      Open(paths[loads++ % 2]);
    } else {
      Click(kButtons[i % 5 - 1]);
    }
    ASSERT_TRUE(boxes_.isEmpty()) << "command " << i << ": " << Boxes();
    std::size_t& peak = peaks[std::size_t(i / kWindow)];
    peak = std::max(peak, ResidentBytes());
  }
  std::printf("highest resident memory of each %d commands (MB):", kWindow);
  for (std::size_t p : peaks) std::printf(" %.1f", p / 1048576.0);
  std::printf("\n");
  const std::size_t picture = RowStride(1600) * 1250;
  EXPECT_LT(peaks.back(), peaks[1] + picture)
      << "grew by " << (double(peaks.back()) - double(peaks[1])) / 1048576.0 << " MB";
  // The last cycle loaded b.bmp and ended with binarize.
  EXPECT_EQ(form_->SourceBitmap(), pictures[1]);
  EXPECT_EQ(form_->Shown(), BinarizeCommand(pictures[1]));
}

}  // namespace

int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
