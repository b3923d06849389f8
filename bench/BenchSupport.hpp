#pragma once
// Pictures for the benchmarks, made in code from fixed seeds so that every run
// times the same bytes, and the conventions every benchmark program shares.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"
#include "machine/Threads.hpp"

namespace bench {

// Where the sample photographs are: LINEFINDER_SAMPLES, by default
// ../shared/samples.
inline std::string SamplesFolder() {
  const char* env = std::getenv("LINEFINDER_SAMPLES");
  return env ? env : "../shared/samples";
}

// xorshift64*: fast enough to fill a 12-megapixel picture in a blink.
class Noise {
public:
  explicit Noise(std::uint64_t seed) : s_(seed | 1) {}
  std::uint32_t Next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return std::uint32_t((s_ * 0x2545F4914F6CDD1Dull) >> 32);
  }
  int Between(int lo, int hi) { return lo + int(Next() % std::uint32_t(hi - lo + 1)); }

private:
  std::uint64_t s_;
};

// Something like a photograph: smooth colour gradients, a few dozen objects
// with sharp outlines, and sensor noise of a few levels. Binarize then gives a
// real mix of black and white, and the edge map real edges among flat parts.
inline TBitmap PhotoLike(int w, int h, std::uint64_t seed) {
  Noise rnd(seed);
  std::vector<float> waveX[3], waveY[3];
  for (int c = 0; c < 3; ++c) {
    const float fx = 2.0f + float(rnd.Between(0, 40)) / 10.0f;
    const float fy = 1.5f + float(rnd.Between(0, 40)) / 10.0f;
    waveX[c].resize(std::size_t(w));
    waveY[c].resize(std::size_t(h));
    for (int x = 0; x < w; ++x)
      waveX[c][std::size_t(x)] = 70.0f * std::sin(fx * 6.2832f * float(x) / float(w) + float(c));
    for (int y = 0; y < h; ++y)
      waveY[c][std::size_t(y)] =
          50.0f * std::cos(fy * 6.2832f * float(y) / float(h) + 2.0f * float(c));
  }
  struct Box {
    int x0, y0, x1, y1, d[3];
  };
  std::vector<Box> boxes(40);
  for (Box& b : boxes) {
    b.x0 = rnd.Between(0, w - 1);
    b.y0 = rnd.Between(0, h - 1);
    b.x1 = std::min(w, b.x0 + rnd.Between(w / 50 + 1, w / 5 + 2));
    b.y1 = std::min(h, b.y0 + rnd.Between(h / 50 + 1, h / 5 + 2));
    for (int& d : b.d) d = rnd.Between(-90, 90);
  }
  TBitmap bmp;
  bmp.SetSize(w, h);
  std::vector<int> shift(std::size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    std::fill(shift.begin(), shift.end(), 0);
    for (const Box& b : boxes)
      if (y >= b.y0 && y < b.y1)
        for (int x = b.x0; x < b.x1; ++x)
          for (int c = 0; c < 3; ++c) shift[std::size_t(3 * x + c)] += b.d[c];
    std::uint8_t* row = bmp.ScanLine(y).data();
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = std::size_t(3 * x + c);
        const float v = 128.0f + waveX[c][std::size_t(x)] + waveY[c][std::size_t(y)] +
                        float(shift[i]) + float(int(rnd.Next() & 7) - 4);
        row[i] = std::uint8_t(std::clamp(v, 0.0f, 255.0f));
      }
  }
  return bmp;
}

// The counters every benchmark sets: pixels a second, and whether its output
// was found equal to the reference before timing.
inline void Report(benchmark::State& state, std::int64_t pixels, bool match) {
  state.SetItemsProcessed(std::int64_t(state.iterations()) * pixels);
  state.counters["match"] = match ? 1 : 0;
}

// The thread budgets the "cores/<work>/<threads>" rows are timed with: 1, 2,
// 3, 4, 6, 8, ... up to the cores this process may use, and that number.
inline std::vector<int> CoreCounts() {
  std::vector<int> counts;
  for (int n : {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64})
    if (n <= UsableCores()) counts.push_back(n);
  if (counts.back() != UsableCores()) counts.push_back(UsableCores());
  return counts;
}

// Registers "cores/<work>/<threads>" for every count of CoreCounts(): run(state)
// with the thread budget set to that count. scripts/bench prints them as one
// table, each against one thread.
template <typename Run>
void AddCoreRows(const std::string& work, Run run, benchmark::TimeUnit unit) {
  for (const int n : CoreCounts())
    benchmark::RegisterBenchmark(("cores/" + work + "/" + std::to_string(n)).c_str(),
                                 [run, n](benchmark::State& state) {
                                   const TThreadLimit limit(n);
                                   run(state);
                                 })
        ->UseRealTime()
        ->Unit(unit);
}

}  // namespace bench
