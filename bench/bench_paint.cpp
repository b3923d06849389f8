// Repainting the paint box as the window does (fill, then the picture where
// the view puts it): a huge picture should cost about what a picture of the
// box's own size costs at 100 %, since only the visible area is converted and
// drawn, whether at 100 %, fitted or at 400 %. Every "peer" here is our own
// baseline, a box showing at 100 % a picture that already holds the very
// pixels the zoomed box shows; the cache build is measured against binarizing
// the same picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include "BenchSupport.hpp"
#include "commands/ImageCommands.hpp"
#include "qt/PaintBox.hpp"

namespace {

constexpr int kBoxW = 480, kBoxH = 260;
// Zoomed boxes: 16000 x 12000 fits this box at exactly 1/32, one level of the
// pyramid pixel for pixel.
constexpr int kZoomBoxW = 500, kZoomBoxH = 375;
constexpr int kHugeW = 16000, kHugeH = 12000;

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

// A box that shows one picture the way TForm1 does; the huge picture is
// shared by the boxes that show it, at 576 MB a copy.
struct Shown {
  TBitmap own;
  const TBitmap& picture;
  TPyramid levels;
  TPaintBox box;
  Shown(TBitmap p, int w, int h) : Shown(std::move(p), nullptr, w, h) {}
  Shown(const TBitmap* shared, int w, int h) : Shown(TBitmap(), shared, w, h) {}
  Shown(TBitmap p, const TBitmap* shared, int w, int h)
      : own(std::move(p)), picture(shared != nullptr ? *shared : own) {
    box.resize(w, h);
    box.SetOpaque(true);
    box.ShowNewPicture(picture.Width(), picture.Height());
    QObject::connect(&box, &TPaintBox::OnPaint, [this] {
      TCanvas& canvas = box.Canvas();
      canvas.FillRect(box.ClientRect());
      canvas.Draw(box.View(), picture, levels);
    });
    box.show();
    QApplication::processEvents();
  }
  // Ctrl+wheel at the box's top-left corner.
  void ZoomAtCorner(int steps) {
    QWheelEvent e(QPointF(0, 0), box.mapToGlobal(QPointF(0, 0)), QPoint(), QPoint(0, 120 * steps),
                  Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &e);
  }
  QImage Image() { return box.grab().toImage(); }
};

// Never destroyed: a widget must not outlive the QApplication, and static
// objects would be destroyed after main has returned.
TBitmap& HugePicture() {
  static TBitmap* b = new TBitmap(Pattern(kHugeW, kHugeH));
  return *b;
}

Shown& Huge() {
  static Shown* s = [] { return new Shown(&HugePicture(), kBoxW, kBoxH); }();
  return *s;
}

// The huge picture's top-left corner, so both boxes must show the same pixels.
Shown& Small() {
  static Shown* s = [] {
    TBitmap b;
    b.SetSize(kBoxW, kBoxH);
    BitBlt(b, 0, 0, kBoxW, kBoxH, HugePicture(), 0, 0);
    return new Shown(std::move(b), kBoxW, kBoxH);
  }();
  return *s;
}

Shown& HugeFitted() {
  static Shown* s = [] {
    auto* shown = new Shown(&HugePicture(), kZoomBoxW, kZoomBoxH);
    shown->box.ZoomInput().Fit();
    shown->box.Repaint();  // the first repaint builds the cache
    return shown;
  }();
  return *s;
}

// The level the fitted box draws, shown at 100 %.
Shown& FittedLevel() {
  static Shown* s = [] {
    TPyramid levels;
    TBitmap level;
    level.Assign(levels.Level(HugePicture(), 5));
    return new Shown(std::move(level), kZoomBoxW, kZoomBoxH);
  }();
  return *s;
}

Shown& Huge400() {
  static Shown* s = [] {
    auto* shown = new Shown(&HugePicture(), kZoomBoxW, kZoomBoxH);
    shown->ZoomAtCorner(4);  // 1.5, 2, 3, 4
    return shown;
  }();
  return *s;
}

// The huge picture's corner made four times larger by repeating each pixel.
Shown& Enlarged() {
  static Shown* s = [] {
    TBitmap b;
    b.SetSize(kZoomBoxW, kZoomBoxH);
    for (int y = 0; y < kZoomBoxH; ++y)
      for (int x = 0; x < kZoomBoxW; ++x) b.SetPixel(x, y, HugePicture().Pixel(x / 4, y / 4));
    return new Shown(std::move(b), kZoomBoxW, kZoomBoxH);
  }();
  return *s;
}

void Repaint(benchmark::State& state, Shown& shown, bool match) {
  for (auto _ : state) shown.box.Repaint();
  bench::Report(state, std::int64_t(shown.box.width()) * shown.box.height(), match);
}

// The first rows of the first level against the block rule worked out pixel
// by pixel.
bool FirstLevelMatches(const TBitmap& picture, const TBitmap& level) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < level.Width(); ++x) {
      int sum[3] = {0, 0, 0};
      bool red = false;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const TColor c = picture.Pixel(2 * x + dx, 2 * y + dy);
          red = red || c == clRed;
          for (int k = 0; k < 3; ++k) sum[k] += int(c >> (8 * k)) & 0xFF;
        }
      const TColor want = red ? clRed
                              : RGB(std::uint8_t((sum[0] + 2) / 4), std::uint8_t((sum[1] + 2) / 4),
                                    std::uint8_t((sum[2] + 2) / 4));
      if (level.Pixel(x, y) != want) return false;
    }
  return true;
}

void BuildCache(benchmark::State& state) {
  const TBitmap& picture = HugePicture();
  TPyramid levels;
  const bool match = FirstLevelMatches(picture, levels.Level(picture, 1));
  for (auto _ : state) {
    levels.Clear();
    benchmark::DoNotOptimize(&levels.Level(picture, 1));
  }
  bench::Report(state, std::int64_t(kHugeW) * kHugeH, match);
}

void BinarizeHuge(benchmark::State& state) {
  const TBitmap& picture = HugePicture();
  for (auto _ : state) benchmark::DoNotOptimize(BinarizeCommand(picture));
  bench::Report(state, std::int64_t(kHugeW) * kHugeH, true);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const auto add = [](const char* name, auto run) {
    benchmark::RegisterBenchmark(name, run)->UseRealTime()->Unit(benchmark::kMicrosecond);
  };
  add("repaint/16000x12000/ours",
      [](benchmark::State& s) { Repaint(s, Huge(), Huge().Image() == Small().Image()); });
  add("repaint/16000x12000/peer",
      [](benchmark::State& s) { Repaint(s, Small(), Huge().Image() == Small().Image()); });
  add("repaint-fit/16000x12000/ours", [](benchmark::State& s) {
    Repaint(s, HugeFitted(), HugeFitted().Image() == FittedLevel().Image());
  });
  add("repaint-fit/16000x12000/peer", [](benchmark::State& s) {
    Repaint(s, FittedLevel(), HugeFitted().Image() == FittedLevel().Image());
  });
  add("repaint-400/16000x12000/ours",
      [](benchmark::State& s) { Repaint(s, Huge400(), Huge400().Image() == Enlarged().Image()); });
  add("repaint-400/16000x12000/peer",
      [](benchmark::State& s) { Repaint(s, Enlarged(), Huge400().Image() == Enlarged().Image()); });
  add("build-cache/16000x12000/ours", BuildCache);
  add("build-cache/16000x12000/peer", BinarizeHuge);
  bench::AddCoreRows("build-cache-16000x12000", BuildCache, benchmark::kMillisecond);
  bench::AddCoreRows("binarize-16000x12000", BinarizeHuge, benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
