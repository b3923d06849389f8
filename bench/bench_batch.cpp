// The batch's commands on a picture already in memory: the time the batch
// tool's per-picture time is held against (bench/batch/run). The picture is
// a sample photograph tiled to 1024 x 768, as bench/batch/make_pictures.py
// makes its first picture; results are checked equal to a fresh run of the
// same commands before timing. "one-core" is one worker of several (a budget
// of one thread), "both-cores" a worker alone.
#include <cstdlib>
#include <string>

#include "BenchSupport.hpp"
#include "commands/ImageCommands.hpp"
#include "platform/BigBuffer.hpp"
#include "platform/PictureFile.hpp"
#include "platform/Threads.hpp"

namespace {

TBitmap Tiled() {
  const char* env = std::getenv("LINEFINDER_SAMPLES");
  const std::string samples = env ? env : "../shared/samples";
  const TBitmap s = LoadPictureFile(samples + "/brick.bmp");
  TBitmap b;
  b.SetSize(1024, 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) b.SetPixel(x, y, s.Pixel(x % s.Width(), y % s.Height()));
  return b;
}

void EdgesLines(benchmark::State& state, int threads) {
  const TThreadLimit limit(threads);
  const TBigBufferReuse reuse;
  const TBitmap picture = Tiled();
  const TBitmap want = LinesCommand(EdgesCommand(picture));
  TBitmap edges, shown;
  std::vector<THoughLine> drawn;
  EdgesCommand(picture, edges);
  LinesCommand(edges, shown, &drawn, kLinesToDraw, nullptr);
  const bool match = shown == want;
  for (auto _ : state) {
    drawn.clear();
    EdgesCommand(picture, edges);
    LinesCommand(edges, shown, &drawn, kLinesToDraw, nullptr);
    benchmark::DoNotOptimize(shown.Bits());
  }
  bench::Report(state, std::int64_t(picture.Width()) * picture.Height(), match);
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
