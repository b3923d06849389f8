// Repainting the paint box as the window does (fill, then the picture from its
// top-left corner): a huge picture should cost about what a picture of the
// box's own size costs, since only the visible part is converted and drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "BenchSupport.hpp"
#include "platform/qt/PaintBox.hpp"

namespace {

constexpr int kBoxW = 480, kBoxH = 260;

// Cheap to make at 192 megapixels; the content doesn't matter here beyond
// differing from pixel to pixel.
TBitmap Pattern(int w, int h) {
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    const auto row = b.ScanLine(y);
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = std::uint8_t((i * 7 + std::size_t(y) * 13) ^ (i >> 5));
  }
  return b;
}

// A box that shows one picture the way TForm1 does.
struct Shown {
  TBitmap picture;
  TPaintBox box;
  explicit Shown(TBitmap p) : picture(std::move(p)) {
    box.resize(kBoxW, kBoxH);
    box.SetOpaque(true);
    QObject::connect(&box, &TPaintBox::OnPaint, [this] {
      TCanvas& canvas = box.Canvas();
      canvas.FillRect(box.ClientRect());
      canvas.BitBlt(0, 0, picture.Width(), picture.Height(), picture, 0, 0);
    });
    box.show();
    QApplication::processEvents();
  }
  QImage Image() { return box.grab().toImage(); }
};

// Never destroyed: a widget must not outlive the QApplication, and static
// objects would be destroyed after main has returned.
Shown& Huge() {
  static Shown* s = new Shown(Pattern(16000, 12000));
  return *s;
}

// The huge picture's top-left corner, so both boxes must show the same pixels.
Shown& Small() {
  static Shown* s = new Shown([] {
    TBitmap b;
    b.SetSize(kBoxW, kBoxH);
    BitBlt(b, 0, 0, kBoxW, kBoxH, Huge().picture, 0, 0);
    return b;
  }());
  return *s;
}

bool SameScreen() {
  static const bool match = Huge().Image() == Small().Image();
  return match;
}

void Repaint(benchmark::State& state, Shown& shown) {
  const bool match = SameScreen();
  for (auto _ : state) shown.box.Repaint();
  bench::Report(state, std::int64_t(kBoxW) * kBoxH, match);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::RegisterBenchmark("repaint/16000x12000/ours", [](benchmark::State& s) { Repaint(s, Huge()); })
      ->UseRealTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("repaint/16000x12000/peer", [](benchmark::State& s) { Repaint(s, Small()); })
      ->UseRealTime()->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
