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
#include "machine/Threads.hpp"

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

// The line search of a vote floor on a large edge map of every distance, on
// one thread: 1000 lines with the floor against the 10 lines of the default,
// each from the same counts (copied back before each run, not timed). The
// floor is half the tenth line's votes; the 1000 must begin with the 10.
constexpr int kLargeW = 4000, kLargeH = 3000;

struct TLargeVotes {
  TBitmap edges;
  THoughReach reach;
  THoughCounter counts;
  TTrigTable sinTable, cosTable;
  std::int32_t floor = 1;
  bool match = false;
};

const TLargeVotes& LargeVotes() {
  static const TLargeVotes large = [] {
    TLargeVotes v;
    v.edges = EdgesCommand(bench::PhotoLike(kLargeW, kLargeH, 18));
    v.reach = WholePictureReach(v.edges.Width(), v.edges.Height());
    InitHough(v.counts, v.sinTable, v.cosTable, v.reach);
    HoughVote(v.edges, v.counts, v.sinTable, v.cosTable, v.reach);
    const auto search = [&](std::int32_t count, std::int32_t floor) {
      THoughCounter counts = v.counts;
      TBitmap picture = v.edges;
      std::vector<THoughLine> found;
      DrawHoughLines(picture, picture, counts, v.sinTable, v.cosTable, count, &found, v.reach,
                     kDesignedClearing, floor);
      return found;
    };
    const std::vector<THoughLine> ten = search(kLinesToDraw, 1);
    v.floor = ten.empty() ? 1 : std::max(1, ten.back().Votes / 2);
    const std::vector<THoughLine> many = search(1000, v.floor);
    v.match = ten.size() == std::size_t(kLinesToDraw) && many.size() >= ten.size();
    for (std::size_t i = 0; v.match && i < ten.size(); ++i)
      v.match = many[i].Step == ten[i].Step && many[i].Distance == ten[i].Distance &&
                many[i].Votes == ten[i].Votes;
    for (const THoughLine& l : many) v.match = v.match && l.Votes >= v.floor;
    return v;
  }();
  return large;
}

void LinesSearch(benchmark::State& state, std::int32_t count, std::int32_t floor) {
  const TThreadLimit oneThread(1);
  const TLargeVotes& v = LargeVotes();
  THoughCounter counts = v.counts;
  TBitmap picture = v.edges;
  std::vector<THoughLine> found;
  for (auto _ : state) {
    state.PauseTiming();
    for (int a = 0; a < counts.Rows(); ++a)
      std::copy(v.counts.Row(a).begin(), v.counts.Row(a).end(), counts.Row(a).begin());
    found.clear();
    state.ResumeTiming();
    DrawHoughLines(picture, picture, counts, v.sinTable, v.cosTable, count, &found, v.reach,
                   kDesignedClearing, floor);
    benchmark::DoNotOptimize(found.data());
    benchmark::ClobberMemory();
  }
  bench::Report(state, std::int64_t(v.edges.Width()) * v.edges.Height(), v.match);
  state.counters["lines"] = double(found.size());
}

void ThousandLinesWithAFloor(benchmark::State& state) {
  LinesSearch(state, 1000, LargeVotes().floor);
}

void TenLines(benchmark::State& state) {
  LinesSearch(state, kLinesToDraw, 1);
  state.SetLabel("10 lines, ours");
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
  add("lines-floor-one-core/edges4002x3002/ours", ThousandLinesWithAFloor);
  add("lines-floor-one-core/edges4002x3002/peer", TenLines);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
