// The batch's commands on pictures already in memory: the time the batch
// tool's per-picture time is held against (bench/batch/run). The pictures are
// the first 20 of the list that LINEFINDER_BENCH_PICTURES names (the batch's
// own), or else a sample photograph tiled to 1024 x 768; each iteration runs
// edges and lines on every one of them, and "pictures" says how many, so
// that the time per picture is the iteration's over that. Results are checked
// equal to a fresh run of the same commands before timing. "one-core" is one
// worker of several (a budget of one thread), "both-cores" a worker alone.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/PictureFile.hpp"
#include "machine/BigBuffer.hpp"
#include "machine/Threads.hpp"

namespace {

constexpr std::size_t kMostPictures = 20;

TBitmap Tiled() {
  const std::string samples = bench::SamplesFolder();
  const TBitmap s = LoadPictureFile(samples + "/brick.bmp");
  TBitmap b;
  b.SetSize(1024, 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) b.SetPixel(x, y, s.Pixel(x % s.Width(), y % s.Height()));
  return b;
}

const std::vector<TBitmap>& Pictures() {
  static const std::vector<TBitmap> pictures = [] {
    std::vector<TBitmap> all;
    if (const char* list = std::getenv("LINEFINDER_BENCH_PICTURES")) {
      std::ifstream in(list);
      for (std::string path; all.size() < kMostPictures && std::getline(in, path);)
        if (!path.empty()) all.push_back(LoadPictureFile(path));
    }
    if (all.empty()) all.push_back(Tiled());
    return all;
  }();
  return pictures;
}

void EdgesLines(benchmark::State& state, int threads) {
  const TThreadLimit limit(threads);
  const TBigBufferReuse reuse;
  const std::vector<TBitmap>& pictures = Pictures();
  TBitmap edges, shown;
  std::vector<THoughLine> drawn;
  bool match = true;
  std::int64_t pixels = 0;
  for (const TBitmap& picture : pictures) {
    const TBitmap want = LinesCommand(EdgesCommand(picture));
    EdgesCommand(picture, edges);
    LinesCommand(edges, shown, &drawn, kLinesToDraw, nullptr, TDistances::Designed);
    match = match && shown == want;
    pixels += std::int64_t(picture.Width()) * picture.Height();
  }
  for (auto _ : state) {
    for (const TBitmap& picture : pictures) {
      drawn.clear();
      EdgesCommand(picture, edges);
      LinesCommand(edges, shown, &drawn, kLinesToDraw, nullptr, TDistances::Designed);
      benchmark::DoNotOptimize(shown.Bits());
    }
  }
  bench::Report(state, pixels, match);
  state.counters["pictures"] = double(pictures.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("edges-lines-in-memory/1024x768-one-core/ours",
                               [](benchmark::State& s) { EdgesLines(s, 1); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("edges-lines-in-memory/1024x768-both-cores/ours",
                               [](benchmark::State& s) { EdgesLines(s, 2); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
