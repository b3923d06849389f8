// The window's line detection keeps a copy of the accumulator for the
// found-lines window. This times the command with that copy against the same
// command without it, on the edge map of a photograph-like picture; both
// must give the same picture and lines, and the copy the counts of a voting
// run on its own, before any timing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BenchSupport.hpp"
#include "commands/ImageCommands.hpp"
#include "lines/Hough.hpp"

namespace {

constexpr int kW = 1024, kH = 768;

const TBitmap& Shown() {
  static const TBitmap edges = EdgesCommand(bench::PhotoLike(kW, kH, 18));
  return edges;
}

bool SameResults() {
  static const bool match = [] {
    std::vector<THoughLine> with, without;
    THoughCounter votes;
    const TBitmap a = LinesCommand(Shown(), &with, kLinesToDraw, &votes);
    const TBitmap b = LinesCommand(Shown(), &without, kLinesToDraw, nullptr);
    THoughCounter counted;
    TTrigTable sinTable, cosTable;
    InitHough(counted, sinTable, cosTable);
    HoughVote(Shown(), counted, sinTable, cosTable);
    bool same = a == b && with.size() == without.size() && votes.Rows() == counted.Rows();
    for (std::size_t i = 0; same && i < with.size(); ++i)
      same = with[i].Step == without[i].Step && with[i].Distance == without[i].Distance &&
             with[i].Votes == without[i].Votes;
    for (int r = 0; same && r < counted.Rows(); ++r)
      same = std::equal(votes.Row(r).begin(), votes.Row(r).end(), counted.Row(r).begin());
    return same;
  }();
  return match;
}

// As the window runs it: the copy goes into the memory of the detection
// before the last, which the window keeps; a fresh list of lines each time.
void KeepingVotes(benchmark::State& state) {
  const bool match = SameResults();
  THoughCounter kept[2];
  int next = 0;
  for (auto _ : state) {
    std::vector<THoughLine> drawn;
    THoughCounter& votes = kept[next];
    next ^= 1;
    TBitmap lines = LinesCommand(Shown(), &drawn, kLinesToDraw, &votes);
    benchmark::DoNotOptimize(lines.Bits());
    benchmark::DoNotOptimize(votes.Row(0).data());
    benchmark::ClobberMemory();
  }
  bench::Report(state, std::int64_t(kW + 2) * (kH + 2), match);
}

// The first detection in a window: the copy in fresh memory.
void KeepingVotesInFreshMemory(benchmark::State& state) {
  const bool match = SameResults();
  for (auto _ : state) {
    std::vector<THoughLine> drawn;
    THoughCounter votes;
    TBitmap lines = LinesCommand(Shown(), &drawn, kLinesToDraw, &votes);
    benchmark::DoNotOptimize(lines.Bits());
    benchmark::DoNotOptimize(votes.Row(0).data());
    benchmark::ClobberMemory();
  }
  bench::Report(state, std::int64_t(kW + 2) * (kH + 2), match);
}

void WithoutVotes(benchmark::State& state) {
  const bool match = SameResults();
  for (auto _ : state) {
    std::vector<THoughLine> drawn;
    TBitmap lines = LinesCommand(Shown(), &drawn, kLinesToDraw, nullptr);
    benchmark::DoNotOptimize(lines.Bits());
    benchmark::ClobberMemory();
  }
  bench::Report(state, std::int64_t(kW + 2) * (kH + 2), match);
  state.SetLabel("without the copy");
}

// The copy alone, as LinesCommand makes it row by row into kept memory,
// against one memcpy of the same bytes.
const THoughCounter& Counted() {
  static const THoughCounter counted = [] {
    THoughCounter c;
    TTrigTable sinTable, cosTable;
    InitHough(c, sinTable, cosTable);
    HoughVote(Shown(), c, sinTable, cosTable);
    return c;
  }();
  return counted;
}

void CopyRows(benchmark::State& state) {
  const THoughCounter& from = Counted();
  THoughCounter to(from.Rows(), from.Cells());
  for (auto _ : state) {
    for (int a = 0; a < from.Rows(); ++a)
      std::copy(from.Row(a).begin(), from.Row(a).end(), to.Row(a).begin());
    benchmark::DoNotOptimize(to.Row(0).data());
    benchmark::ClobberMemory();
  }
  bench::Report(state, std::int64_t(from.Rows()) * from.Cells(),
                to.At(11, 588) == from.At(11, 588));
}

void CopyMemcpy(benchmark::State& state) {
  const THoughCounter& from = Counted();
  const std::size_t bytes = std::size_t(from.Rows()) * std::size_t(from.Cells()) * 2;
  std::vector<std::uint16_t> to(bytes / 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.Row(0).data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  bench::Report(state, std::int64_t(from.Rows()) * from.Cells(), true);
  state.SetLabel("memcpy");
}

}  // namespace

int main(int argc, char** argv) {
  const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  add("lines-keeping-votes/edges1026x770/ours", KeepingVotes);
  add("lines-keeping-votes/edges1026x770/peer", WithoutVotes);
  add("lines-keeping-votes-fresh/edges1026x770/ours", KeepingVotesInFreshMemory);
  add("lines-keeping-votes-fresh/edges1026x770/peer", WithoutVotes);
  add("votes-copy/1024x1000/ours", CopyRows);
  add("votes-copy/1024x1000/peer", CopyMemcpy);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
