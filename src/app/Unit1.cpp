#include "app/Unit1.hpp"

#include <utility>

#include "commands/ImageCommands.hpp"
#include "platform/BmpFile.hpp"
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
  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
  WorkBitmap.SetPixelFormat(pf24bit);
  ui->PaintBox1->SetOpaque(true);
}

void TForm1::FormDestroy() { WorkBitmap = TBitmap(); }

const TBitmap& TForm1::SourceBitmap() const { return ui->Image1->Bitmap(); }

void TForm1::PaintBox1Paint() {
  Guarded([&] {
    TCanvas& canvas = ui->PaintBox1->Canvas();
    canvas.FillRect(ui->PaintBox1->ClientRect());
    canvas.BitBlt(0, 0, WorkBitmap.Width(), WorkBitmap.Height(), WorkBitmap, 0, 0);
  });
}

void TForm1::SetLoadedPicture(TBitmap picture) {
  TBitmap shown;
  shown.Assign(picture);  // the only step that can fail, done before anything changes
  ui->Image1->Bitmap().Swap(picture);
  WorkBitmap.Swap(shown);
  ui->PaintBox1->Repaint();
}

void TForm1::LoadFile(const QString& path) {
  Guarded([&] { SetLoadedPicture(LoadBmpFile(path.toStdString())); });
}

void TForm1::Button1Click() {
  Guarded([&] {
    if (!OpenDialog1.Execute(this)) return;
    SetLoadedPicture(LoadBmpFile(OpenDialog1.FileName().toStdString()));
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
