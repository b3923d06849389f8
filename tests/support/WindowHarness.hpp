#pragma once
// The window on Qt's offscreen platform, driven through its handlers, with the
// file dialog and the error box answered by the test. Test programs that use
// it start with WindowTestMain (their main) and link lf_app.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "BitmapText.hpp"
#include "TestFiles.hpp"
#include "app/Application.hpp"
#include "app/Unit1.hpp"
#include "formats/BmpFile.hpp"
#include "qt/BusyCursor.hpp"
#include "qt/ErrorBox.hpp"
#include "qt/OpenDialog.hpp"
#include "qt/PaintBox.hpp"
#include "qt/SaveDialog.hpp"

// A small picture with dark strokes, colours and a grey run.
inline const TBitmap kPicture = FromRows({
    "..........",
    ".####.RGB.",
    ".#..#.YCM.",
    ".####.....",
    "......gggg",
});

class WindowHarness : public testing::Test {
protected:
  void SetUp() override {
    previousBox_ = SetErrorBoxHook([this](const QString& text) {
      boxes_ << text;
      busyDuringBox_ = busyDuringBox_ || IsBusyCursorShown();
    });
    previousDialog_ = TOpenDialog::SetHook([this] { return dialogAnswer_; });
    previousSaveDialog_ = TSaveDialog::SetHook([this] { return saveAnswer_; });
    QGuiApplication::clipboard()->clear();
    form_ = std::make_unique<TForm1>();
    form_->show();
  }
  void TearDown() override {
    form_.reset();
    SetErrorBoxHook(previousBox_);
    TOpenDialog::SetHook(previousDialog_);
    TSaveDialog::SetHook(previousSaveDialog_);
    EXPECT_FALSE(IsBusyCursorShown()) << "a command left the busy cursor set";
  }

  void Click(const char* name) {
    auto* button = form_->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  // Puts bytes on the clipboard as image/bmp and presses the paste button.
  void PasteBmp(const std::vector<std::uint8_t>& bytes) {
    auto* mime = new QMimeData;  // the clipboard takes ownership
    mime->setData("image/bmp",
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(mime);
    Click("Button5");
  }
  // Writes bytes to a file in a folder of the test's own.
  QString WriteFile(const QString& name, const std::vector<std::uint8_t>& bytes) {
    const QString path = files_.filePath(name);
    WriteBytes(path.toStdString(), bytes);
    return path;
  }
  // Loads picture through the load-file button.
  void LoadThroughDialog(const TBitmap& picture) {
    dialogAnswer_ = WriteFile("picture.bmp", EncodeBmp24(picture));
    Click("Button1");
    ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  }
  // Makes the window the active one, for shortcuts and drops; false when it
  // never became active.
  bool Activate() {
    form_->activateWindow();
    return QTest::qWaitForWindowActive(form_.get());
  }
  // Drags data over the window and drops it there, as a file manager would.
  // Returns whether the window accepted the drag.
  bool Drop(const QMimeData& data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form_.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form_.get(), &drop);
    return drop.isAccepted();
  }
  // What the paint box shows right now.
  QImage Display() {
    return form_->findChild<TPaintBox*>("PaintBox1")
        ->grab()
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  std::unique_ptr<TForm1> form_;
  std::optional<QString> dialogAnswer_;  // nothing: the user cancels
  std::optional<QString> saveAnswer_;    // the save dialog's answer, likewise
  QStringList boxes_;                    // every error box shown, in order
  bool busyDuringBox_ = false;           // the busy cursor was up when a box showed
  QTemporaryDir files_;

private:
  ErrorBoxHook previousBox_;
  TOpenDialog::Hook previousDialog_;
  TSaveDialog::Hook previousSaveDialog_;
};

inline int WindowTestMain(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitializeApplication(app);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
