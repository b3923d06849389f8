#pragma once
#include <memory>
#include <optional>
#include <utility>

#include <QDialog>
#include <QString>
#include <QWidget>

#include "app/FoundLines.hpp"
#include "app/History.hpp"
#include "app/SettingsDialog.hpp"
#include "bitmap/TBitmap.hpp"
#include "commands/CommandTable.hpp"
#include "formats/PictureFile.hpp"
#include "qt/OpenDialog.hpp"
#include "qt/SaveDialog.hpp"
#include "view/Pyramid.hpp"

class QAction;
class QMenu;

namespace Ui {
class TForm1;
}

// The main window. Its controls and the binding of their events to the
// handlers below come from Unit1.ui. It holds two pictures: the loaded one
// (Image1's bitmap), written only by the two load commands and Straighten,
// and WorkBitmap, the one shown, which every command replaces. Every change
// of the two can be undone and redone; the settings are not among them.
class TForm1 : public QWidget {
  Q_OBJECT
public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Loads a file as the load-file command does once its dialog has answered.
  void LoadFile(const QString& path);

  const TBitmap& SourceBitmap() const;
  const TBitmap& Shown() const { return WorkBitmap; }
  // What the line detection the shown picture came from found; nothing when
  // another command made it.
  const TFoundLines* FoundOnShown() const { return found_ ? &*found_ : nullptr; }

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
  // Ctrl+G: the segments command on the shown picture, with the window's
  // settings, as the button's lines are found.
  void FindSegments();
  // Ctrl+C and Ctrl+S: the shown picture to the clipboard, or to a file of
  // any format written. Nothing happens while no picture is shown.
  void CopyShownPicture();
  void SaveShownPicture();
  // The shown picture becomes a copy of the loaded one again, the view kept
  // as a command keeps it.
  void ShowLoadedPicture();
  // The loaded picture straightened by its skew becomes the loaded and the
  // shown picture; the skew is told until the next load. A page with no
  // rows of text to go by changes nothing and says so.
  void Straighten();
  // Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y: the two pictures as they were before
  // the last change, and again after it, with what was found on them and
  // the name Save proposes. The view stays where the picture's size does.
  void Undo();
  void Redo();
  // The memory the kept steps may hold, counts included; the oldest go
  // first. kHistoryBound unless set.
  void SetHistoryBound(std::size_t bytes) { history_.SetBound(bytes); }
  std::size_t HistoryBound() const { return history_.Bound(); }
  std::size_t UndoSteps() const { return history_.UndoSteps(); }
  std::size_t RedoSteps() const { return history_.RedoSteps(); }
  // 512 MiB, or a quarter of the memory the machine has when that is less.
  static std::size_t DefaultHistoryBound();
  void OpenFoundLines();
  // Ctrl+Shift+L: the dialog of the window's settings, which the line
  // detections have; what it accepts lasts until the program closes.
  void ShowLineSettings();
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
  // The action table (in the menu's order) and the actions made from it.
  struct TActionInfo;
  std::vector<TActionInfo> ActionTable();
  void AddActions(const std::vector<TActionInfo>& table);
  // Everything one step of the history restores.
  struct TPictures {
    TBitmap loaded, shown;
    QString loadedPath;
    const TPictureFormat* loadedFormat = nullptr;
    const TCommandInfo* made = nullptr;
    const TCommandInfo* loadedMade = nullptr;
    std::optional<TSkew> skew;
    std::optional<TFoundLines> found;
    friend void swap(TPictures& a, TPictures& b) noexcept {
      a.loaded.Swap(b.loaded);
      a.shown.Swap(b.shown);
      std::swap(a.loadedPath, b.loadedPath);
      std::swap(a.loadedFormat, b.loadedFormat);
      std::swap(a.made, b.made);
      std::swap(a.loadedMade, b.loadedMade);
      std::swap(a.skew, b.skew);
      std::swap(a.found, b.found);
    }
  };
  static std::size_t PicturesBytes(const TPictures& pictures);
  // Exchanges the window's state with `pictures`, the loaded picture only
  // when withLoaded; nothing is drawn.
  void SwapPictures(TPictures& pictures, bool withLoaded) noexcept;
  // Makes `next` the window's state, the loaded picture too when
  // withLoaded (otherwise it stays), and keeps the state left for undo.
  // Only what can't fail is done once anything has changed.
  void Commit(TPictures next, bool withLoaded);
  void StepHistory(bool redo);
  // What a command gives: the new shown picture, with a line detection what
  // it found, and with a command that replaces the loaded picture the new
  // loaded picture and its skew.
  struct TCommandResult {
    TBitmap picture;
    std::optional<TFoundLines> found;
    std::optional<TBitmap> loaded;
    std::optional<TSkew> skew;
  };
  // Makes picture the loaded and the shown picture, both or neither; path is
  // the file it came from and format the one it was in, empty and nullptr
  // for the clipboard.
  void SetLoadedPicture(TBitmap picture, const QString& path, const TPictureFormat* format);
  void LoadPicture(const QString& path);
  // The frame of the image commands: nothing before a load; the busy cursor
  // while work() runs; the pictures (and what the found-lines window shows)
  // replaced only when it succeeds. made is the command the shown picture
  // then comes from, nullptr for the loaded picture.
  template <typename Work>
  void RunImageCommand(const TCommandInfo* made, Work work);
  // The table's command on the window's pictures, with the window's settings
  // and the distances the action searches.
  void RunTableCommand(TCommandKind kind, TDistances distances = TDistances::Designed);
  // The shown picture and what was found on it changed.
  void ShownChanged();
  void MarkLine(std::optional<THoughLine> line);
  void MarkSegment(std::optional<THoughSegment> segment);
  void UpdateStatus();

  std::unique_ptr<Ui::TForm1> ui;
  TOpenDialog OpenDialog1;
  TSaveDialog SaveDialog1;
  TBitmap WorkBitmap;
  TPyramid WorkLevels;                            // WorkBitmap reduced, cleared whenever it changes
  QString loadedPath_;                            // empty for a pasted picture
  const TPictureFormat* loadedFormat_ = nullptr;  // the loaded file's; nullptr for a pasted one
  const TCommandInfo* made_ = nullptr;            // the shown picture's command; nullptr: loaded
  const TCommandInfo* loadedMade_ = nullptr;      // the loaded picture's; nullptr: as loaded
  std::optional<TSkew> skew_;                     // the loaded picture's, once straightened
  std::optional<TFoundLines> found_;              // what the line detection found on WorkBitmap
  THistory<TPictures> history_{DefaultHistoryBound(), &PicturesBytes};
  std::optional<QPoint> pointer_;                  // the picture pixel under the pointer
  std::unique_ptr<TFoundLinesWindow> foundLines_;  // closed, then destroyed, before found_
  QMenu* menu_;
  std::unique_ptr<QDialog> keys_;  // made when first asked for
  // Every command's values as the window runs it, in the table's order: each
  // parameter's window value until the settings change it.
  std::vector<TValues> settings_;
  std::unique_ptr<TSettingsDialog> settingsDialog_;  // made when first asked for
};
