// Voting, fast and exact. The counts are those of the plain loop (every dark
// pixel in reading order, every step in turn, each distance in 80-bit
// arithmetic), obtained another way:
// - the dark pixels are collected once, as the columns of each row;
// - steps are voted one at a time (angle-major), so the step's counts stay in
//   the first-level cache, and the work is shared by two threads that each
//   take whole steps: every row of the accumulator is written by one thread
//   only, so the counts never depend on the timing;
// - per picture row and step only the columns whose distance can fall in
//   -500..499 are visited, an interval found from the row's end points;
// - each distance is computed in double and rounded by FastCell; the few near
//   a half-way point are recomputed by the 80-bit definition (HoughIndex.hpp).
// Pictures or tables outside what the error bound covers take the plain loop.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "lines/Hough.hpp"
#include "lines/HoughIndex.hpp"
#include "lines/HoughRounding.hpp"
#include "platform/Checked.hpp"

using namespace hough_detail;

namespace {

constexpr std::uint32_t kMaxCount = 0xFFFF;

// The definition, one pixel at a time. For tables and accumulators the fast
// path doesn't cover; it raises at the very vote the definition fails on.
void VotePlain(const TBitmap& Bmp, THoughCounter& Counter, const TTrigTable& SinTable,
               const TTrigTable& CosTable) {
  const int lastStep = Counter.LastRow();
  const int lastBin = Counter.LastCell();
  for (int y = 0; y < Bmp.Height(); ++y) {
    const auto row = Bmp.ScanLine(y);
    const long double fy = y;
    for (int x = 0; x < Bmp.Width(); ++x) {
      if (row[3 * std::size_t(x) + 2] >= 128) continue;  // only the red byte decides
      const long double fx = x;
      for (int a = 0; a <= lastStep; ++a) {
        // Each product and the sum are rounded to extended precision, in this order.
        const long double alongX = fx * TableAt(CosTable, a);
        const long double alongY = fy * TableAt(SinTable, a);
        const long double v = alongX + alongY;
        const std::int64_t k = std::int64_t(RoundToInt32(v)) + kDistanceOffset;
        if (k < 0 || k > lastBin) continue;
        std::uint16_t& cell = Counter.Row(a)[std::size_t(k)];
        if (cell == kMaxCount) throw EIntOverflow();
        ++cell;
      }
    }
  }
}

// The dark pixels in reading order: xs holds the columns, row after row.
struct DarkPixels {
  struct Row {
    std::int32_t y;
    std::size_t begin, end;  // into xs
  };
  std::vector<std::int32_t> xs;
  std::vector<Row> rows;  // only rows with a dark pixel
};

DarkPixels Collect(const TBitmap& Bmp) {
  DarkPixels px;
  const std::size_t width = std::size_t(Bmp.Width());
  std::size_t n = 0;
  for (int y = 0; y < Bmp.Height(); ++y) {
    const std::uint8_t* red = Bmp.ScanLine(y).data() + 2;
    ResizeOrThrow(px.xs, n + width);
    std::int32_t* out = px.xs.data();
    const std::size_t begin = n;
    for (std::size_t x = 0; x < width; ++x) {  // without a branch: darkness is unpredictable
      out[n] = std::int32_t(x);
      n += red[3 * x] < 128;
    }
    px.xs.resize(n);
    if (n > begin) px.rows.push_back({y, begin, n});
  }
  return px;
}

// One step's tables: the extended values and their rounded double copies.
struct StepTrig {
  long double cosL, sinL;
  double cosD, sinD;
};

// Cells of a chunk of columns of one row. The loop vectorizes; the AVX2 clone
// is picked at run time where the processor has it.
__attribute__((target_clones("avx2", "default")))
bool FastCells(const std::int32_t* xs, std::size_t n, double cosD, double base, double margin,
               std::int32_t* cells) {
  bool anyNear = false;
  for (std::size_t j = 0; j < n; ++j) {
    const int c = FastCell(xs[j], cosD, base, margin);
    cells[j] = c;
    anyNear |= c == kNearHalf;
  }
  return anyNear;
}

// The columns of row y whose distance at this step can lie in -500..499:
// those with u = x cos + base in [-1, 1001], a wider interval than any
// rounding error, so the columns outside are surely off the accumulator.
std::pair<double, double> ColumnInterval(const StepTrig& t, double base) {
  const double lowU = -1.0 - base, highU = kDistanceBins + 1.0 - base;
  if (t.cosD > 0) return {lowU / t.cosD, highU / t.cosD};
  if (t.cosD < 0) return {highU / t.cosD, lowU / t.cosD};
  if (lowU <= 0 && highU >= 0) return {-HUGE_VAL, HUGE_VAL};
  return {1, 0};
}

// Counts of one step, spread over four copies so that runs of votes for the
// same cell (a line seen along its direction) don't wait on each other.
// Two extra cells take FastCell's kOffAccumulator and kNearHalf answers.
constexpr int kLanes = 4;
constexpr int kLaneCells = kDistanceBins + 2;
constexpr std::size_t kChunk = 256;

struct StepScratch {
  std::uint32_t counts[kLanes][kLaneCells];
  std::int32_t cells[kChunk];
};

// Votes pixels [0, limit) of px at one step into the lanes of s.
void VoteStep(const DarkPixels& px, std::size_t limit, const StepTrig& t, double margin,
              StepScratch& s) {
  for (const DarkPixels::Row& row : px.rows) {
    if (row.begin >= limit) break;
    const double base = RowBase(row.y, t.sinD);
    const auto [lowX, highX] = ColumnInterval(t, base);
    const std::int32_t* first = px.xs.data() + row.begin;
    const std::int32_t* last = px.xs.data() + std::min(row.end, limit);
    if (!(lowX <= last[-1] && highX >= first[0])) continue;
    if (lowX > first[0]) first = std::lower_bound(first, last, std::int32_t(std::ceil(lowX)));
    if (highX < last[-1]) last = std::upper_bound(first, last, std::int32_t(std::floor(highX)));
    for (const std::int32_t* chunk = first; chunk < last; chunk += kChunk) {
      const std::size_t n = std::min<std::size_t>(kChunk, std::size_t(last - chunk));
      const bool anyNear = FastCells(chunk, n, t.cosD, base, margin, s.cells);
      std::size_t j = 0;
      for (; j + kLanes <= n; j += kLanes)
        for (int lane = 0; lane < kLanes; ++lane) ++s.counts[lane][s.cells[j + std::size_t(lane)]];
      for (; j < n; ++j) ++s.counts[0][s.cells[j]];
      if (!anyNear) continue;
      for (j = 0; j < n; ++j) {
        if (s.cells[j] != kNearHalf) continue;
        // |v| <= width + height < 2^30 here, so the rounding never raises.
        const int c = ExactCell(chunk[j], row.y, t.cosL, t.sinL);
        if (c >= 0) ++s.counts[0][c];
      }
    }
  }
}

std::vector<StepTrig> StepTables(int steps, const TTrigTable& SinTable,
                                 const TTrigTable& CosTable) {
  std::vector<StepTrig> trig;
  for (int a = 0; a < steps; ++a) {
    const long double c = CosTable[std::size_t(a)], s = SinTable[std::size_t(a)];
    trig.push_back({c, s, double(c), double(s)});
  }
  return trig;
}

// Everything one call shares between its threads. Each step's row of the
// accumulator is read and written by the thread that took the step only.
struct VoteJob {
  const DarkPixels& px;
  std::size_t limit;
  const std::vector<StepTrig>& trig;
  double margin;
  std::vector<std::uint16_t*> counterRows;
  std::vector<char> overflowed;  // per step: a cell would pass 65535; its row is left as it was
  std::atomic<int> nextStep{0};

  void Run() noexcept {
    StepScratch scratch;
    constexpr int kStepsATurn = 4;
    const int steps = int(trig.size());
    for (int a0; (a0 = nextStep.fetch_add(kStepsATurn)) < steps;)
      for (int a = a0; a < std::min(a0 + kStepsATurn, steps); ++a) Step(a, scratch);
  }

  void Step(int a, StepScratch& s) noexcept {
    for (auto& lane : s.counts) std::fill(std::begin(lane), std::end(lane), 0u);
    VoteStep(px, limit, trig[std::size_t(a)], margin, s);
    std::uint16_t* row = counterRows[std::size_t(a)];
    std::uint32_t largest = 0;
    for (int k = 0; k < kDistanceBins; ++k) {
      std::uint32_t sum = row[k];
      for (int lane = 0; lane < kLanes; ++lane) sum += s.counts[lane][k];
      s.counts[0][k] = sum;
      largest = std::max(largest, sum);
    }
    if (largest > kMaxCount) {
      overflowed[std::size_t(a)] = 1;
      return;
    }
    for (int k = 0; k < kDistanceBins; ++k) row[k] = std::uint16_t(s.counts[0][k]);
  }
};

// Below this many votes a second thread costs more than it saves.
constexpr double kVotesForTwoThreads = 1 << 20;

// Votes pixels [0, limit) at every step of Counter; returns per step whether
// a cell would have passed 65535 (that step's row is then left unchanged).
std::vector<char> VoteFast(const DarkPixels& px, std::size_t limit, THoughCounter& Counter,
                           const std::vector<StepTrig>& trig, double margin) {
  VoteJob job{px, limit, trig, margin, {}, std::vector<char>(trig.size(), 0)};
  for (int a = 0; a < Counter.Rows(); ++a) job.counterRows.push_back(Counter.Row(a).data());
  {
    std::jthread helper;  // joined on leaving this block, whatever happens
    if (double(std::min(limit, px.xs.size())) * double(trig.size()) >= kVotesForTwoThreads) {
      try {
        helper = std::jthread([&job] { job.Run(); });
      } catch (const std::system_error&) {
        // No second thread to be had: this one takes every step.
      }
    }
    job.Run();
  }
  return std::move(job.overflowed);
}

struct FailingVote {
  std::size_t pixel;  // index into px.xs
  std::int32_t y;
  int step;
};

// Where the plain loop would fail: the first pixel (in reading order) whose
// vote at some step lifts a cell past 65535, and the first such step of that
// pixel. Only steps that overflowed in the fast run are replayed, from the
// counts before voting.
FailingVote FirstOverflow(const DarkPixels& px, const std::vector<std::uint16_t>& before,
                          const std::vector<char>& overflowed, const std::vector<StepTrig>& trig,
                          double margin) {
  FailingVote first{px.xs.size(), 0, 0};
  std::vector<std::uint32_t> counts(kDistanceBins);
  for (std::size_t a = 0; a < overflowed.size(); ++a) {
    if (!overflowed[a]) continue;
    const StepTrig& t = trig[a];
    std::copy_n(before.begin() + std::ptrdiff_t(a * kDistanceBins), kDistanceBins, counts.begin());
    for (const DarkPixels::Row& row : px.rows) {
      // Only an earlier pixel than the failure known so far can change it;
      // the same pixel at a later step can't.
      for (std::size_t i = row.begin; i < row.end && i < first.pixel; ++i) {
        const int c = VoteCell(px.xs[i], row.y, t.cosD, t.sinD, t.cosL, t.sinL, margin);
        if (c >= 0 && ++counts[std::size_t(c)] > kMaxCount) first = {i, row.y, int(a)};
      }
    }
  }
  return first;
}

bool TablesWithinBounds(const TTrigTable& SinTable, const TTrigTable& CosTable) {
  const auto bounded = [](long double v) { return std::isfinite(v) && std::fabs(v) <= 1; };
  return std::all_of(SinTable.begin(), SinTable.end(), bounded) &&
         std::all_of(CosTable.begin(), CosTable.end(), bounded);
}

}  // namespace

void HoughVote(const TBitmap& Bmp, THoughCounter& Counter, const TTrigTable& SinTable,
               const TTrigTable& CosTable) {
  // The error bound of HalfMargin needs |table entries| <= 1; width + height
  // far below 2^30 keeps every distance well inside 32 bits.
  const double extent = double(Bmp.Width()) + double(Bmp.Height());
  if (Counter.Rows() > kAngleSteps || Counter.Cells() != kDistanceBins || extent >= 0x1p30 ||
      !TablesWithinBounds(SinTable, CosTable))
    return VotePlain(Bmp, Counter, SinTable, CosTable);

  DarkPixels px;
  try {
    px = Collect(Bmp);
  } catch (const EOutOfMemory&) {
    return VotePlain(Bmp, Counter, SinTable, CosTable);  // needs no memory of its own
  }
  if (px.xs.empty() || Counter.Rows() == 0) return;
  const double margin = HalfMargin(extent);
  const std::vector<StepTrig> trig = StepTables(Counter.Rows(), SinTable, CosTable);

  // A cell can only pass 65535 if the fullest cell plus one vote from every
  // pixel does. Only then are the counts before voting kept, to rebuild the
  // state the plain loop leaves when it raises.
  std::uint16_t fullest = 0;
  for (int a = 0; a < Counter.Rows(); ++a)
    for (const std::uint16_t v : Counter.Row(a)) fullest = std::max(fullest, v);
  std::vector<std::uint16_t> before;
  if (fullest + px.xs.size() > kMaxCount) {
    ResizeOrThrow(before, std::size_t(Counter.Rows()) * kDistanceBins);
    for (int a = 0; a < Counter.Rows(); ++a)
      std::copy_n(Counter.Row(a).begin(), kDistanceBins, before.begin() + std::ptrdiff_t(a) * kDistanceBins);
  }

  const std::vector<char> overflowed = VoteFast(px, px.xs.size(), Counter, trig, margin);
  if (std::find(overflowed.begin(), overflowed.end(), 1) == overflowed.end()) return;

  // The plain loop stops at its first failing vote, with every earlier pixel
  // voted at all steps and the failing pixel at the steps before the failing
  // one; that is the state left here too.
  const FailingVote failing = FirstOverflow(px, before, overflowed, trig, margin);
  for (int a = 0; a < Counter.Rows(); ++a)
    std::copy_n(before.begin() + std::ptrdiff_t(a) * kDistanceBins, kDistanceBins, Counter.Row(a).begin());
  VoteFast(px, failing.pixel, Counter, trig, margin);  // can't overflow: all before the failure
  const std::int32_t x = px.xs[failing.pixel];
  for (int a = 0; a < failing.step; ++a) {
    const StepTrig& t = trig[std::size_t(a)];
    const int c = VoteCell(x, failing.y, t.cosD, t.sinD, t.cosL, t.sinL, margin);
    if (c >= 0) ++Counter.Row(a)[std::size_t(c)];
  }
  throw EIntOverflow();
}
