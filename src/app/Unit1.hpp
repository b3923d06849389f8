#pragma once
#include <memory>

#include <QString>
#include <QWidget>

#include "platform/TBitmap.hpp"
#include "platform/qt/Pyramid.hpp"
#include "platform/qt/OpenDialog.hpp"
#include "platform/qt/SaveDialog.hpp"

namespace Ui {
class TForm1;
}

// The main window. Its controls and the binding of their events to the
// handlers below come from Unit1.ui. It holds two pictures: the loaded one
// (Image1's bitmap), written only by the two load commands, and WorkBitmap,
// the one shown, which every command replaces.
class TForm1 : public QWidget {
  Q_OBJECT
public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Loads a file as the load-file command does once its dialog has answered.
  void LoadFile(const QString& path);

  const TBitmap& SourceBitmap() const;
  const TBitmap& Shown() const { return WorkBitmap; }

  // Every handler catches its own errors and shows them in the error box:
  // nothing may unwind into Qt's event loop.
public slots:
  void PaintBox1Paint();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  // Ctrl+C and Ctrl+S: the shown picture to the clipboard, or to a file of
  // any format written. Nothing happens while no picture is shown.
  void CopyShownPicture();
  void SaveShownPicture();

protected:
  // A picture file dropped on the window loads as the load-file command
  // loads the file the dialog chose.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void FormCreate();
  void FormDestroy();
  // Tooltips and keyboard shortcuts, which the stored design doesn't have;
  // the zoom keys act on the paint box's view.
  void AddHelpAndShortcuts();
  // Makes picture the loaded and the shown picture, both or neither.
  void SetLoadedPicture(TBitmap picture);
  // The frame of the three image commands: nothing before a load; the busy
  // cursor while work() runs; the shown picture replaced only when it succeeds.
  template <typename Work>
  void RunImageCommand(Work work);

  std::unique_ptr<Ui::TForm1> ui;
  TOpenDialog OpenDialog1;
  TSaveDialog SaveDialog1;
  TBitmap WorkBitmap;
  TPyramid WorkLevels;  // WorkBitmap reduced, cleared whenever it changes
};
