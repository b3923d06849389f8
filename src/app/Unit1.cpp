#include "app/Unit1.hpp"

#include <optional>
#include <utility>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "commands/ImageCommands.hpp"
#include "platform/PictureFile.hpp"
#include "platform/qt/BusyCursor.hpp"
#include "platform/qt/Clipboard.hpp"
#include "platform/qt/ErrorBox.hpp"
#include "ui_Unit1.h"

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>()) {
  ui->setupUi(this);
  // Designer stores point sizes only; the captions are 13 pixels high.
  QFont captions = font();
  captions.setPixelSize(13);
  setFont(captions);
  move(192, 107);
  AddHelpAndShortcuts();
  FormCreate();
}

void TForm1::AddHelpAndShortcuts() {
  ui->Button1->setToolTip(QStringLiteral("Load an image file"));
  ui->Button2->setToolTip(QStringLiteral("Binarize the loaded image"));
  ui->Button3->setToolTip(QStringLiteral("Edge detection of the loaded image"));
  ui->Button4->setToolTip(QStringLiteral("Detect the straight lines in the displayed image"));
  ui->Button5->setToolTip(QStringLiteral("Load an image from the clipboard"));

  const auto addShortcut = [this](const char* name, const QList<QKeySequence>& keys, auto handler) {
    auto* action = new QAction(this);  // owned by the window
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
  };
  using Keys = QKeySequence;
  addShortcut("PasteAction", Keys::keyBindings(Keys::Paste), &TForm1::Button5Click);
  addShortcut("CopyAction", Keys::keyBindings(Keys::Copy), &TForm1::CopyShownPicture);
  addShortcut("SaveAction", Keys::keyBindings(Keys::Save), &TForm1::SaveShownPicture);
  // Ctrl+= as well as Ctrl++, for keyboards where + needs Shift.
  TPaintBox* box = ui->PaintBox1;
  addShortcut("ZoomInAction", Keys::keyBindings(Keys::ZoomIn) << Keys(Qt::CTRL | Qt::Key_Equal),
              [box] { box->ZoomBy(1); });
  addShortcut("ZoomOutAction", Keys::keyBindings(Keys::ZoomOut), [box] { box->ZoomBy(-1); });
  addShortcut("ZoomFitAction", {Keys(Qt::CTRL | Qt::Key_0)}, [box] { box->ZoomToFit(); });
  addShortcut("ZoomActualAction", {Keys(Qt::CTRL | Qt::Key_1)}, [box] { box->ZoomActual(); });
  setAcceptDrops(true);
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
  WorkBitmap.SetPixelFormat(pf24bit);
  ui->PaintBox1->SetOpaque(true);
}

void TForm1::FormDestroy() {
  WorkLevels.Clear();
  WorkBitmap = TBitmap();
}

const TBitmap& TForm1::SourceBitmap() const { return ui->Image1->Bitmap(); }

void TForm1::PaintBox1Paint() {
  Guarded([&] {
    TCanvas& canvas = ui->PaintBox1->Canvas();
    canvas.FillRect(ui->PaintBox1->ClientRect());
    canvas.Draw(ui->PaintBox1->View(), WorkBitmap, WorkLevels);
  });
}

void TForm1::SetLoadedPicture(TBitmap picture) {
  TBitmap shown;
  shown.Assign(picture);  // the only step that can fail, done before anything changes
  ui->Image1->Bitmap().Swap(picture);
  WorkBitmap.Swap(shown);
  WorkLevels.Clear();
  ui->PaintBox1->ShowNewPicture(WorkBitmap.Width(), WorkBitmap.Height());
  ui->PaintBox1->Repaint();
}

void TForm1::LoadFile(const QString& path) {
  Guarded([&] { SetLoadedPicture(LoadPictureFile(path.toStdString())); });
}

void TForm1::Button1Click() {
  Guarded([&] {
    if (!OpenDialog1.Execute(this)) return;
    SetLoadedPicture(LoadPictureFile(OpenDialog1.FileName().toStdString()));
  });
}

void TForm1::Button5Click() {
  Guarded([&] {
    std::optional<TBitmap> picture = ClipboardPicture();
    if (picture) SetLoadedPicture(std::move(*picture));
  });
}

template <typename Work>
void TForm1::RunImageCommand(Work work) {
  Guarded([&] {
    if (SourceBitmap().Width() == 0) return;
    TBitmap result;
    {
      TBusyCursor busy;
      result = work();
    }
    WorkBitmap.Swap(result);
    WorkLevels.Clear();
    ui->PaintBox1->ShowReplacedPicture(WorkBitmap.Width(), WorkBitmap.Height());
    ui->PaintBox1->Repaint();
  });
}

void TForm1::Button2Click() {
  RunImageCommand([&] { return BinarizeCommand(SourceBitmap()); });
}

void TForm1::Button3Click() {
  RunImageCommand([&] { return EdgesCommand(SourceBitmap()); });
}

void TForm1::Button4Click() {
  RunImageCommand([&] { return LinesCommand(WorkBitmap); });
}

void TForm1::CopyShownPicture() {
  Guarded([&] {
    if (WorkBitmap.Width() == 0) return;
    SetClipboardPicture(WorkBitmap);
  });
}

void TForm1::SaveShownPicture() {
  Guarded([&] {
    if (WorkBitmap.Width() == 0) return;
    if (!SaveDialog1.Execute(this)) return;
    TBusyCursor busy;
    SavePictureFile(WorkBitmap, SaveDialog1.FileName().toStdString());
  });
}

namespace {
// The first local file among the dropped things; other URLs and text are not
// ours to load.
std::optional<QString> DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return std::nullopt;
}
}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::optional<QString> path = DroppedFile(event->mimeData());
  if (!path) return;
  event->acceptProposedAction();
  LoadFile(*path);
}
