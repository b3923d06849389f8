// Voting, fast and exact. The counts are those of the plain loop (every dark
// pixel in reading order, every step in turn, each distance in 80-bit
// arithmetic), obtained another way:
// - the dark pixels are collected once, in square tiles of 64 x 64 pixels;
// - steps are voted one at a time (angle-major), so the step's counts stay in
//   the first-level cache, and the work is shared by the threads of the
//   budget, each taking whole steps: every row of the accumulator is
//   written by one thread only, so the counts never depend on the timing;
// - per tile and step, only the tile's rows (or columns, for steps nearer
//   the horizontal) whose distances may fall in the reach are voted; on a
//   large picture and the designed reach most tiles have none, and a reach
//   that covers every line through the picture needs no such test;
// - each distance is computed in single precision from the tile's corner
//   value (FloatCell, eight at a time), or in double (VoteCell) for a tile
//   the float error bound doesn't cover; the few near a cell boundary are
//   recomputed by the 80-bit definition (HoughIndex.hpp has the bounds).
// Pictures or tables outside what the error bound covers take the plain loop.
// FloatCells is in HoughFloatCells.cpp, the replay after an overflow in
// HoughOverflow.cpp, the dark pixels' collection in HoughDarkPixels.cpp.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "bitmap/Checked.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughIndex.hpp"
#include "lines/HoughRounding.hpp"
#include "lines/HoughVoteShared.hpp"
#include "machine/Cpu.hpp"
#include "machine/Threads.hpp"

using namespace hough_detail;

namespace {

// The definition, one pixel at a time. For tables and accumulators the fast
// path doesn't cover; it raises at the very vote the definition fails on.
void VotePlain(const TBitmap& Bmp, THoughCounter& Counter, const TTrigTable& SinTable,
               const TTrigTable& CosTable, const THoughReach& Reach, const THoughBand& Band) {
  const int lastStep = Counter.LastRow();
  const int lastBin = Counter.LastCell();
  for (int y = 0; y < Bmp.Height(); ++y) {
    const auto row = Bmp.ScanLine(y);
    const long double fy = y;
    for (int x = 0; x < Bmp.Width(); ++x) {
      if (!IsDarkPixel(row.data() + 3 * std::size_t(x))) continue;
      const long double fx = x;
      for (int a = 0; a <= lastStep; ++a) {
        // A row past the tables is voted, so that TableAt raises for it.
        if (a < kAngleSteps && !Band.Holds(a)) continue;
        // Each product and the sum are rounded to extended precision, in this order.
        const long double alongX = fx * TableAt(CosTable, a);
        const long double alongY = fy * TableAt(SinTable, a);
        const long double v = alongX + alongY;
        const std::int64_t k = std::int64_t(RoundToInt32(v)) - Reach.Lowest;
        if (k < 0 || k > lastBin) continue;
        std::uint16_t& cell = Counter.Row(a)[std::size_t(k)];
        if (cell == kMaxCount) throw EIntOverflow();
        ++cell;
      }
    }
  }
}

// The lines of a tile (its rows, or its columns) whose pixels may have a
// distance in the reach's `bins` cells at this step, first..last (none when first > last),
// from the tile's corner value base = TileBase(...). With along the table
// entry of the coordinate within a line and across that of the line's
// index i, line i spans base + i across plus 0..63 along, affine in i. The
// slack of one distance and one line is far more than any rounding. On a
// large picture most tiles have no such line at most steps, and a tile the
// ends of the range cut through keeps only its lines near them.
struct LineRange {
  int first, last;
};

LineRange LinesThatMayVote(double base, double along, double across, int bins) {
  const double span = (kTileSide - 1) * along;
  // Line i may vote when low + i across <= 0 and high + i across >= 0.
  const double low = base + std::min(0.0, span) - (bins + 1.0);
  const double high = base + std::max(0.0, span) + 1.0;
  double first = 0, last = kTileSide - 1;
  if (across > 0) {
    first = std::max(first, -high / across - 1);
    last = std::min(last, -low / across + 1);
  } else if (across < 0) {
    first = std::max(first, -low / across - 1);
    last = std::min(last, -high / across + 1);
  } else if (low > 0 || high < 0) {
    return {1, 0};
  }
  if (!(first <= last)) return {1, 0};  // also keeps the conversions below in range
  return {int(std::ceil(first)), int(std::floor(last))};
}

// Counts of one step, spread over eight copies (lanes) so that runs of votes
// for the same cell (a line seen along its direction) don't wait on each
// other: FloatCells gives each pixel of a group of eight its own lane. Lanes
// are 16 bits, to stay in the first-level cache with the rest, and are folded
// into the 32-bit sums before any of them could pass 65535: each vote adds
// one to one lane slot, so that is after 65535 votes at the latest.
constexpr std::size_t kChunk = 512;
constexpr std::size_t kVotesBetweenFolds = 0xFFFF;

// A tile's votes at one step land within this many slots of its corner
// value's whole part, either way: the float cells within 63 (|cos| + |sin|)
// + 3 <= 129 of it for table entries within -1..1, the exact ones within one
// more.
constexpr std::ptrdiff_t kTileSlotReach = 136;

// Lanes of a reach wider than this many slots pass the first-level cache, so
// the tiles are voted in the order of their corner values: the slots in use
// then move along the lanes instead of jumping across them.
constexpr std::size_t kSlotsInCache = 2048;
constexpr int kBucketShift = 6;  // corner values a bucket of that order

// The slots [low, high) of a lane, as a range that grows.
struct SlotRange {
  std::ptrdiff_t low = PTRDIFF_MAX, high = 0;
  void Take(std::ptrdiff_t from, std::ptrdiff_t to) {
    low = std::min(low, from);
    high = std::max(high, to);
  }
  bool Empty() const { return low >= high; }
};

struct StepScratch {
  std::size_t stride;  // slots a lane: the reach's cells and the four around them
  // Lane l, slot c - kFloatLowestCell; clear but for the slots of sinceFold.
  std::vector<std::uint16_t> lanes;
  // Clear but for the slots of thisStep.
  std::vector<std::uint32_t> sums;
  std::size_t votesSinceFold = 0;
  SlotRange sinceFold, thisStep;
  alignas(64) std::uint32_t slots[kChunk];
  alignas(64) std::uint16_t nearAt[kChunk];
  // The tiles in corner-value order, when the lanes pass the cache: their
  // corner values, the buckets' fill, and the order.
  std::vector<double> bases;
  std::vector<std::uint32_t> bucketFill, order;
  std::uint64_t additions = 0;  // into lanes, over every step this scratch voted

  // EOutOfMemory when the lanes can't be had.
  StepScratch(int bins, std::size_t tiles) : stride(std::size_t(FloatCellsFor(bins))) {
    ResizeOrThrow(lanes, kFloatLanes * stride);
    ResizeOrThrow(sums, stride);
    if (SortsTiles()) {
      ResizeOrThrow(bases, tiles);
      ResizeOrThrow(order, tiles);
      ResizeOrThrow(bucketFill, (stride >> kBucketShift) + 2);
    }
  }

  bool SortsTiles() const { return stride > kSlotsInCache; }

  // The slots a tile with this corner value may vote into.
  void Touch(std::int32_t whole) {
    const std::ptrdiff_t at = std::ptrdiff_t(whole) - kFloatLowestCell;
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, at - kTileSlotReach);
    const std::ptrdiff_t to = std::min(std::ptrdiff_t(stride), at + kTileSlotReach);
    sinceFold.Take(from, to);
    thisStep.Take(from, to);
  }
  void Fold() {
    if (!sinceFold.Empty()) {
      const std::size_t from = std::size_t(sinceFold.low), to = std::size_t(sinceFold.high);
      std::uint32_t* const into = sums.data();
      for (std::size_t lane = 0; lane < kFloatLanes; ++lane) {
        std::uint16_t* const l = lanes.data() + lane * stride;
        for (std::size_t k = from; k < to; ++k) into[k] += l[k];
        std::fill(l + from, l + to, std::uint16_t(0));
      }
    }
    sinceFold = {};
    votesSinceFold = 0;
  }
  // Room for n more votes before any lane could pass 65535.
  void MakeRoom(std::size_t n) {
    if (votesSinceFold + n > kVotesBetweenFolds) Fold();
    votesSinceFold += n;
  }
  // A vote decided one at a time, into lane 0; its room must be made.
  void Add(int cell) {
    ++lanes[std::size_t(cell - kFloatLowestCell)];
    ++additions;
  }
};

// One vote at a time in double, for a tile the float bound doesn't cover.
// LinesThatMayVote keeps every corner value within about 1100 of the cells, so
// this is never reached; it is here so the bound is never assumed.
void VoteTileInDouble(const DarkPixels& px, const DarkPixels::Tile& tile, const StepTrig& t,
                      double margin, const THoughReach& reach, StepScratch& s) {
  s.MakeRoom(tile.end - tile.begin);
  s.sinceFold.Take(0, std::ptrdiff_t(s.stride));
  s.thisStep.Take(0, std::ptrdiff_t(s.stride));
  for (std::size_t j = tile.begin; j < tile.end; ++j) {
    const std::int32_t x = tile.x0 + (px.pixels[j] & (kTileSide - 1));
    const std::int32_t y = tile.y0 + (px.pixels[j] >> kTileShift);
    const int c = VoteCell(x, y, t.cosD, t.sinD, t.cosL, t.sinL, margin, reach);
    if (c >= 0) s.Add(c);
  }
}

// One step's votes, tile by tile, into the lanes of s; everyLine when the
// reach holds every distance of the pixels, so no line need be tested. The
// cells of the near votes are counted like any other first and taken back
// out after, in the same chunk, so a lane slot never goes below zero.
// Steps nearer a quarter turn, where the edge of the range runs along the
// rows, go by rows; the others by columns, with FloatCell's roles of dx and
// dy (and of cos and sin) exchanged, which its error bound allows.
class StepVoter {
public:
  StepVoter(const DarkPixels& px, const StepTrig& t, double margin, const THoughReach& reach,
            bool everyLine, StepScratch& s)
      : px_(px),
        t_(t),
        margin_(margin),
        reach_(reach),
        everyLine_(everyLine),
        s_(s),
        byRows_(std::fabs(t.sinD) >= std::fabs(t.cosD)),
        all_(byRows_ ? px.pixels.data() : px.columnPixels.data()),
        alongD_(byRows_ ? t.cosD : t.sinD),
        acrossD_(byRows_ ? t.sinD : t.cosD),
        alongF_(byRows_ ? t.cosF : t.sinF),
        acrossF_(byRows_ ? t.sinF : t.cosF) {}

  void VoteAll() {
    if (!s_.SortsTiles()) {
      for (const DarkPixels::Tile& tile : px_.tiles)
        Tile(tile, TileBase(tile.x0, tile.y0, t_.cosD, t_.sinD, reach_));
      return;
    }
    // A counting sort by corner value: the order of the votes doesn't change
    // the counts.
    const std::size_t buckets = s_.bucketFill.size();
    std::fill(s_.bucketFill.begin(), s_.bucketFill.end(), 0u);
    const auto bucketOf = [buckets](double base) {
      const double b = std::floor(base) / (1 << kBucketShift) + 1;
      return std::size_t(std::clamp(b, 0.0, double(buckets - 1)));
    };
    for (std::size_t i = 0; i < px_.tiles.size(); ++i) {
      const DarkPixels::Tile& tile = px_.tiles[i];
      s_.bases[i] = TileBase(tile.x0, tile.y0, t_.cosD, t_.sinD, reach_);
      ++s_.bucketFill[bucketOf(s_.bases[i])];
    }
    std::uint32_t at = 0;
    for (std::uint32_t& fill : s_.bucketFill) at += std::exchange(fill, at);
    for (std::size_t i = 0; i < px_.tiles.size(); ++i)
      s_.order[s_.bucketFill[bucketOf(s_.bases[i])]++] = std::uint32_t(i);
    for (const std::uint32_t i : s_.order) Tile(px_.tiles[i], s_.bases[i]);
  }

private:
  void Tile(const DarkPixels::Tile& tile, double base) {
    const LineRange lines = everyLine_ ? LineRange{0, kTileSide - 1}
                                       : LinesThatMayVote(base, alongD_, acrossD_, reach_.Bins);
    if (lines.first > lines.last) return;
    if (!(std::fabs(base) <= kFloatBaseLimit)) {
      VoteTileInDouble(px_, tile, t_, margin_, reach_, s_);
      return;
    }
    const FloatBase split = SplitBase(base, reach_.Bins);
    const std::uint32_t stride = std::uint32_t(s_.stride);
    const auto& starts = byRows_ ? tile.rowStart : tile.columnStart;
    const std::size_t begin = tile.begin + starts[std::size_t(lines.first)];
    const std::size_t end = tile.begin + starts[std::size_t(lines.last) + 1];
    for (std::size_t from = begin; from < end; from += kChunk) {
      const std::size_t n = std::min(kChunk, end - from);
      const std::uint16_t* pixels = all_ + from;
      s_.MakeRoom(n);
      s_.Touch(split.whole);
      // Each loop works out all n cells (the vector ones in whole groups over
      // the padding), so the widest the processor has is the only one run.
      const auto cells = CpuHasAvx512() ? FloatCellsAvx512
                         : CpuHasAvx2() ? FloatCellsAvx2
                                        : FloatCellsPlain;
      const std::size_t nears =
          cells(pixels, n, alongF_, acrossF_, split, stride, s_.lanes.data(), s_.slots, s_.nearAt);
      s_.additions += n + nears;
      for (std::size_t k = 0; k < nears; ++k) {
        const std::size_t at = s_.nearAt[k];
        --s_.lanes[s_.slots[at]];
        const std::int32_t inLine = pixels[at] & (kTileSide - 1), line = pixels[at] >> kTileShift;
        const std::int32_t x = tile.x0 + (byRows_ ? inLine : line),
                           y = tile.y0 + (byRows_ ? line : inLine);
        // |v| <= width + height < 2^30 here, so the rounding never raises.
        const int c = ExactCell(x, y, t_.cosL, t_.sinL, reach_);
        if (c >= 0) s_.Add(c);
      }
    }
  }

  const DarkPixels& px_;
  const StepTrig& t_;
  double margin_;
  const THoughReach& reach_;
  bool everyLine_;
  StepScratch& s_;
  bool byRows_;
  const std::uint16_t* all_;
  double alongD_, acrossD_;
  float alongF_, acrossF_;
};

// Everything one call shares between its threads. Each step's row of the
// accumulator is read and written by the thread that took the step only.
struct VoteJob {
  const DarkPixels& px;
  const std::vector<StepTrig>& trig;
  double margin;
  THoughReach reach;
  bool everyLine;
  std::vector<int> steps;  // the band's, in increasing order
  std::vector<std::uint16_t*> counterRows;
  std::vector<char> overflowed;  // per step: a cell would pass 65535; its row is left as it was
  std::atomic<int> nextStep{0};
  std::atomic<std::uint64_t> additions{0};

  void Run(StepScratch& scratch) noexcept {
    constexpr int kStepsATurn = 4;
    const int held = int(steps.size());
    for (int i0; (i0 = nextStep.fetch_add(kStepsATurn)) < held;)
      for (int i = i0; i < std::min(i0 + kStepsATurn, held); ++i)
        Step(steps[std::size_t(i)], scratch);
    additions += scratch.additions;
  }

  // Only the cells the step's tiles may have voted into are read and
  // written; the sums are left clear again.
  void Step(int a, StepScratch& s) noexcept {
    s.thisStep = {};
    StepVoter(px, trig[std::size_t(a)], margin, reach, everyLine, s).VoteAll();
    s.Fold();
    if (s.thisStep.Empty()) return;
    // Slot k + 2 is cell k's; slots outside the reach hold the votes off it.
    const int from = std::max(0, int(s.thisStep.low) + kFloatLowestCell);
    const int to = std::min(reach.Bins, int(s.thisStep.high) + kFloatLowestCell);
    std::uint16_t* row = counterRows[std::size_t(a)];
    std::uint32_t largest = 0;
    std::uint32_t* sums = s.sums.data() - kFloatLowestCell;  // sums[k] is cell k's
    for (int k = from; k < to; ++k) {
      sums[k] += row[k];
      largest = std::max(largest, sums[k]);
    }
    if (largest <= kMaxCount) {
      for (int k = from; k < to; ++k) row[k] = std::uint16_t(sums[k]);
    } else {
      overflowed[std::size_t(a)] = 1;
    }
    std::fill(s.sums.begin() + s.thisStep.low, s.sums.begin() + s.thisStep.high, 0u);
  }
};

// A thread of its own for every this many votes (below it, starting the
// thread costs more than it saves), up to kMostVotingBands: on the 8-core
// machine measured (bench/README.md) the voting gained up to 8, and no
// machine with more cores was measured. The steps are handed out a few at a
// time, so any number of threads shares them evenly.
constexpr double kVotesABand = 1 << 20;
constexpr int kMostVotingBands = 8;

bool TablesWithinBounds(const TTrigTable& SinTable, const TTrigTable& CosTable) {
  const auto bounded = [](long double v) { return std::isfinite(v) && std::fabs(v) <= 1; };
  return std::all_of(SinTable.begin(), SinTable.end(), bounded) &&
         std::all_of(CosTable.begin(), CosTable.end(), bounded);
}

}  // namespace

namespace hough_detail {

std::vector<StepTrig> StepTables(int steps, const TTrigTable& SinTable,
                                 const TTrigTable& CosTable) {
  std::vector<StepTrig> trig;
  for (int a = 0; a < steps; ++a) {
    const long double c = CosTable[std::size_t(a)], s = SinTable[std::size_t(a)];
    trig.push_back({c, s, double(c), double(s), float(double(c)), float(double(s))});
  }
  return trig;
}

std::vector<char> VoteFast(const DarkPixels& px, THoughCounter& Counter,
                           const std::vector<StepTrig>& trig, double margin,
                           const THoughReach& reach, const THoughBand& band,
                           std::uint64_t* additions) {
  // No pixel is farther than |(maxX, maxY)| from the top-left one (the tables'
  // entries being within 2^-63 of a unit vector), so a reach holding that
  // distance on both sides and one more has a cell for every vote.
  const double farthest = std::hypot(double(px.maxX), double(px.maxY)) + 1;
  const bool everyLine = reach.Lowest <= -farthest && reach.Highest() >= farthest;
  VoteJob job{px, trig, margin, reach, everyLine, {}, {}, std::vector<char>(trig.size(), 0)};
  for (int a = 0; a < int(trig.size()); ++a)
    if (band.Holds(a)) job.steps.push_back(a);
  for (int a = 0; a < Counter.Rows(); ++a) job.counterRows.push_back(Counter.Row(a).data());
  const int bands =
      BandsFor(double(px.count) * double(job.steps.size()), kVotesABand, kMostVotingBands);
  std::vector<StepScratch> scratch;  // before any count changes: EOutOfMemory leaves them
  scratch.reserve(std::size_t(bands));
  for (int b = 0; b < bands; ++b) scratch.emplace_back(reach.Bins, px.tiles.size());
  ForBands(bands, [&job, &scratch](int b) { job.Run(scratch[std::size_t(b)]); });
  if (additions != nullptr) *additions += job.additions;
  return std::move(job.overflowed);
}

}  // namespace hough_detail

std::uint64_t HoughVoteMemory(int width, int height, int steps, const THoughReach& Reach) {
  using namespace hough_detail;
  // In doubles, as no product of a picture's sizes passes 2^53.
  const double w = std::max(0, width), h = std::max(0, height), pixels = w * h;
  const double tiles = std::ceil(w / kTileSide) * std::ceil(h / kTileSide);
  // Collect: two 16-bit entries a dark pixel, the tiles, and one band's rows.
  const double dark = 4 * pixels + tiles * double(sizeof(DarkPixels::Tile)) +
                      w * (sizeof(std::uint32_t) + kTileSide * (sizeof(std::uint32_t) + 1));
  const double counts = double(std::max(0, steps)) * std::max(0, Reach.Bins);
  const double before = pixels > kMaxCount ? counts * sizeof(std::uint16_t) : 0;
  const double stride = FloatCellsFor(std::max(0, Reach.Bins));
  const double perThread =
      double(sizeof(StepScratch)) + stride * (kFloatLanes * sizeof(std::uint16_t)) +
      stride * sizeof(std::uint32_t) + tiles * (sizeof(double) + sizeof(std::uint32_t)) +
      (stride / (1 << kBucketShift) + 2) * sizeof(std::uint32_t);
  const double bytes = dark + before + kMostVotingBands * perThread;
  return bytes >= 0x1p64 ? UINT64_MAX : std::uint64_t(bytes);
}

void HoughVote(const TBitmap& Bmp, THoughCounter& Counter, const TTrigTable& SinTable,
               const TTrigTable& CosTable, const THoughReach& Reach, const THoughBand& Band) {
  // The error bounds of HalfMargin and FloatCell need |table entries| <= 1,
  // width + height below 2^21 (every picture the readers accept) and a reach
  // within kFloatBaseLimit; that also keeps every distance well inside 32 bits.
  const double extent = double(Bmp.Width()) + double(Bmp.Height());
  if (Counter.Rows() > kAngleSteps || Counter.Cells() != Reach.Bins || Reach.Bins < 1 ||
      extent >= 0x1p21 || std::fabs(double(Reach.Lowest)) > kFloatBaseLimit ||
      Reach.Bins > kFloatBaseLimit || !TablesWithinBounds(SinTable, CosTable))
    return VotePlain(Bmp, Counter, SinTable, CosTable, Reach, Band);

  DarkPixels px;
  try {
    px = Collect(Bmp, SIZE_MAX);
  } catch (const EOutOfMemory&) {
    return VotePlain(Bmp, Counter, SinTable, CosTable, Reach, Band);  // needs no memory of its own
  }
  if (px.count == 0 || Counter.Rows() == 0) return;
  const double margin = HalfMargin(extent, Reach.Bins);
  const std::vector<StepTrig> trig = StepTables(Counter.Rows(), SinTable, CosTable);

  // A cell can only pass 65535 if the fullest cell plus one vote from every
  // pixel does. Only then are the counts before voting kept, to rebuild the
  // state the plain loop leaves when it raises.
  std::vector<std::uint16_t> before;
  if (MaxWordValue(Counter) + px.count > kMaxCount) {
    const std::size_t bins = std::size_t(Reach.Bins);
    ResizeOrThrow(before, std::size_t(Counter.Rows()) * bins);
    for (int a = 0; a < Counter.Rows(); ++a)
      std::copy_n(Counter.Row(a).begin(), bins, before.begin() + std::ptrdiff_t(a * bins));
  }

  std::vector<char> overflowed;
  try {
    overflowed = VoteFast(px, Counter, trig, margin, Reach, Band);
  } catch (const EOutOfMemory&) {
    return VotePlain(Bmp, Counter, SinTable, CosTable, Reach, Band);  // VoteFast changed nothing
  }
  if (std::find(overflowed.begin(), overflowed.end(), 1) == overflowed.end()) return;

  ReplayToOverflow(Bmp, Counter, before, overflowed, trig, margin, Reach);
}
