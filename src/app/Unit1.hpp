#pragma once
#include <memory>
#include <optional>

#include <QDialog>
#include <QString>
#include <QWidget>

#include "app/FoundLines.hpp"
#include "bitmap/TBitmap.hpp"
#include "view/Pyramid.hpp"
#include "qt/OpenDialog.hpp"
#include "qt/SaveDialog.hpp"

class QAction;
class QMenu;

namespace Ui {
class TForm1;
}

// The main window. Its controls and the binding of their events to the
// handlers below come from Unit1.ui. It holds two pictures: the loaded one
// (Image1's bitmap), written only by the two load commands and Straighten,
// and WorkBitmap, the one shown, which every command replaces.
class TForm1 : public QWidget {
  Q_OBJECT
public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Loads a file as the load-file command does once its dialog has answered.
  void LoadFile(const QString& path);

  const TBitmap& SourceBitmap() const;
  const TBitmap& Shown() const { return WorkBitmap; }

  // The name the save dialog proposes: beside the loaded file, its name with
  // the last command's suffix, in its format; pasted.png in the working
  // folder for a pasted picture.
  QString ProposedSaveName() const;
  // The found-lines window; it lives as long as this one.
  TFoundLinesWindow& FoundLines() { return *foundLines_; }
  // The context menu, whose items are the window's own actions.
  QMenu& ContextMenu() { return *menu_; }

  // Every handler catches its own errors and shows them in the error box:
  // nothing may unwind into Qt's event loop.
public slots:
  void PaintBox1Paint();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  // The line detection of the button, on the shown picture, searching every
  // distance a line through it can have.
  void LinesInWholePicture();
  // Ctrl+C and Ctrl+S: the shown picture to the clipboard, or to a file of
  // any format written. Nothing happens while no picture is shown.
  void CopyShownPicture();
  void SaveShownPicture();
  // The shown picture becomes a copy of the loaded one again, the view kept
  // as a command keeps it.
  void ShowLoadedPicture();
  // The loaded picture straightened by its skew becomes the loaded and the
  // shown picture; the skew is told until the next load.
  void Straighten();
  void OpenFoundLines();
  // Every key, the wheel and dragging, from the same actions as the menu.
  void ShowKeys();

protected:
  // A picture file dropped on the window loads as the load-file command
  // loads the file the dialog chose.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The found-lines window moves and closes with this one.
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void FormDestroy();
  // Tooltips, the actions with their keys and the paint box's context menu
  // of them, which the stored design doesn't have; the zoom actions act on
  // the paint box's view.
  void AddHelpAndShortcuts();
  // Enables what can run now: the commands, saving, copying and the view
  // need a picture.
  void UpdateActions();
  // Where the shown picture came from, for the proposed file name.
  enum class TMade { Loaded, Binarized, Edges, Lines, Straightened };
  // What a command gives: the new shown picture, and with a line detection
  // what it found.
  struct TCommandResult {
    TBitmap picture;
    std::optional<TFoundLines> found;
  };
  // Makes picture the loaded and the shown picture, both or neither; path is
  // the file it came from, empty for the clipboard.
  void SetLoadedPicture(TBitmap picture, const QString& path);
  // The frame of the image commands: nothing before a load; the busy cursor
  // while work() runs; the shown picture (and what the found-lines window
  // shows) replaced only when it succeeds.
  template <typename Work>
  void RunImageCommand(TMade made, Work work);
  // The shown picture and what was found on it changed.
  void ShownChanged();
  void MarkLine(std::optional<THoughLine> line);
  void UpdateStatus();
  void RunLines(TDistances distances);

  std::unique_ptr<Ui::TForm1> ui;
  TOpenDialog OpenDialog1;
  TSaveDialog SaveDialog1;
  TBitmap WorkBitmap;
  TPyramid WorkLevels;  // WorkBitmap reduced, cleared whenever it changes
  QString loadedPath_;  // empty for a pasted picture
  TMade made_ = TMade::Loaded;
  std::optional<TSkew> skew_;         // the loaded picture's, once straightened
  std::optional<TFoundLines> found_;  // what the line detection found on WorkBitmap
  // The accumulator's memory of the detection before, which the next one
  // fills: a line detection then costs no fresh 2 MB.
  THoughCounter spareVotes_;
  std::optional<QPoint> pointer_;                  // the picture pixel under the pointer
  std::unique_ptr<TFoundLinesWindow> foundLines_;  // closed, then destroyed, before found_
  QMenu* menu_;
  std::unique_ptr<QDialog> keys_;  // made when first asked for
};
