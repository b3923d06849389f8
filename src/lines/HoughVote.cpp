// Voting, fast and exact. The counts are those of the plain loop (every dark
// pixel in reading order, every step in turn, each distance in 80-bit
// arithmetic), obtained another way:
// - the dark pixels are collected once, in square tiles of 64 x 64 pixels;
// - steps are voted one at a time (angle-major), so the step's counts stay in
//   the first-level cache, and the work is shared by two threads that each
//   take whole steps: every row of the accumulator is written by one thread
//   only, so the counts never depend on the timing;
// - per tile and step, a tile whose corners show that no distance can fall
//   in -500..499 is skipped (on a large picture most are);
// - each distance is computed in double and rounded by FastCell; the few near
//   a half-way point are recomputed by the 80-bit definition (HoughIndex.hpp).
// Pictures or tables outside what the error bound covers take the plain loop.
#include <immintrin.h>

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

// The dark pixels, tile by tile; inside a tile in reading order. Tiles are
// listed by rows of tiles, left to right.
struct DarkPixels {
  struct Tile {
    std::int32_t x0, y0;
    std::size_t begin, end;  // into pixels
  };
  std::vector<std::uint16_t> pixels;  // (y - y0) * kTileSide + (x - x0)
  std::vector<Tile> tiles;            // only tiles with a dark pixel
  std::size_t count = 0;
};

// The first `limit` dark pixels in reading order. Each band of kTileSide rows
// is read twice: once to count its tiles' pixels, once to place them.
DarkPixels Collect(const TBitmap& Bmp, std::size_t limit) {
  DarkPixels px;
  const int width = Bmp.Width();
  const std::size_t tilesAcross = std::size_t(width + kTileSide - 1) >> kTileShift;
  std::vector<std::size_t> fill(tilesAcross);
  for (int y0 = 0; y0 < Bmp.Height() && px.count < limit; y0 += kTileSide) {
    const int y1 = std::min(Bmp.Height(), y0 + kTileSide);
    std::fill(fill.begin(), fill.end(), 0);
    std::size_t inBand = 0;
    for (int y = y0; y < y1 && px.count + inBand < limit; ++y) {
      const std::uint8_t* red = Bmp.ScanLine(y).data() + 2;
      for (int x = 0; x < width; ++x) {  // without a branch: darkness is unpredictable
        const std::size_t dark = red[3 * std::size_t(x)] < 128;
        fill[std::size_t(x) >> kTileShift] += dark;
        inBand += dark;
      }
    }
    std::size_t at = px.pixels.size();
    ResizeOrThrow(px.pixels, at + inBand);
    const std::size_t firstTile = px.tiles.size();
    for (std::size_t t = 0; t < tilesAcross; ++t) {
      px.tiles.push_back({std::int32_t(t << kTileShift), y0, at, at});
      at += fill[t];
    }
    // The band was counted by whole rows; the limit may fall inside the last.
    const std::size_t stop = std::min(limit, px.count + inBand);
    std::size_t taken = px.count;
    for (int y = y0; y < y1 && taken < stop; ++y) {
      const std::uint8_t* red = Bmp.ScanLine(y).data() + 2;
      for (int x = 0; x < width && taken < stop; ++x) {
        if (red[3 * std::size_t(x)] >= 128) continue;
        DarkPixels::Tile& tile = px.tiles[firstTile + (std::size_t(x) >> kTileShift)];
        px.pixels[tile.end++] = std::uint16_t(((y - y0) << kTileShift) | (x & (kTileSide - 1)));
        ++taken;
      }
    }
    px.count = taken;
    px.tiles.erase(std::remove_if(px.tiles.begin() + std::ptrdiff_t(firstTile), px.tiles.end(),
                                  [](const DarkPixels::Tile& t) { return t.begin == t.end; }),
                   px.tiles.end());
  }
  return px;
}

// One step's tables: the extended values and their rounded double copies.
struct StepTrig {
  long double cosL, sinL;
  double cosD, sinD;
};

}  // namespace

namespace hough_detail {

bool FastCellsPlain(const std::uint16_t* pixels, std::size_t n, std::int32_t x0, std::int32_t y0,
                    double cosD, double sinD, double margin, std::int32_t* cells) {
  bool anyNear = false;
  for (std::size_t j = 0; j < n; ++j) {
    const std::int32_t x = x0 + (pixels[j] & (kTileSide - 1)), y = y0 + (pixels[j] >> kTileShift);
    const int c = FastCell(x, cosD, RowBase(y, sinD), margin);
    cells[j] = c;
    anyNear |= c == kNearHalf;
  }
  return anyNear;
}

namespace {

// A 64-bit lane mask per double, narrowed to a 32-bit mask per cell.
__attribute__((target("avx2"))) inline __m128i Narrow(__m256d mask) {
  const __m256i evenLanes = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), evenLanes));
}

}  // namespace

// FastCell four pixels at a time, operation for operation: the same double
// products and sums, the same cut, truncation and comparisons (all ordered,
// and no value is NaN), so the cells are the same bits.
__attribute__((target("avx2"))) bool FastCellsAvx2(const std::uint16_t* pixels, std::size_t n,
                                                    std::int32_t x0, std::int32_t y0, double cosD,
                                                    double sinD, double margin, std::int32_t* cells) {
  const __m256d c = _mm256_set1_pd(cosD), s = _mm256_set1_pd(sinD);
  const __m256d half = _mm256_set1_pd(kDistanceOffset + 0.5);
  const __m256d lowCut = _mm256_set1_pd(-2.0), highCut = _mm256_set1_pd(1002.0);
  const __m256d m = _mm256_set1_pd(margin), oneLessM = _mm256_set1_pd(1.0 - margin);
  const __m256d belowZero = _mm256_set1_pd(-margin), aboveTop = _mm256_set1_pd(kDistanceBins + margin);
  const __m128i bins = _mm_set1_epi32(kDistanceBins), off = _mm_set1_epi32(kOffAccumulator);
  const __m128i nearHalf = _mm_set1_epi32(kNearHalf), ones = _mm_set1_epi32(-1);
  const __m128i low = _mm_set1_epi32(kTileSide - 1), cornerX = _mm_set1_epi32(x0), cornerY = _mm_set1_epi32(y0);
  __m128i anyNear = _mm_setzero_si128();
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128i p = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + j)));
    const __m128i x = _mm_add_epi32(cornerX, _mm_and_si128(p, low));
    const __m128i y = _mm_add_epi32(cornerY, _mm_srli_epi32(p, kTileShift));
    const __m256d base = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(y), s), half);
    __m256d u = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(x), c), base);
    u = _mm256_max_pd(u, lowCut);
    u = _mm256_min_pd(u, highCut);
    const __m128i t = _mm256_cvttpd_epi32(u);
    const __m256d f = _mm256_sub_pd(u, _mm256_cvtepi32_pd(t));
    const __m128i clear = _mm_and_si128(
        Narrow(_mm256_and_pd(_mm256_cmp_pd(f, m, _CMP_GT_OQ), _mm256_cmp_pd(f, oneLessM, _CMP_LT_OQ))),
        _mm_cmplt_epi32(t, bins));
    const __m128i isOff = Narrow(
        _mm256_or_pd(_mm256_cmp_pd(u, belowZero, _CMP_LT_OQ), _mm256_cmp_pd(u, aboveTop, _CMP_GT_OQ)));
    const __m128i notClear = _mm_blendv_epi8(nearHalf, off, isOff);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + j), _mm_blendv_epi8(notClear, t, clear));
    anyNear = _mm_or_si128(anyNear, _mm_andnot_si128(_mm_or_si128(clear, isOff), ones));
  }
  const bool tailNear = FastCellsPlain(pixels + j, n - j, x0, y0, cosD, sinD, margin, cells + j);
  return tailNear || !_mm_testz_si128(anyNear, anyNear);
}

bool FastCells(const std::uint16_t* pixels, std::size_t n, std::int32_t x0, std::int32_t y0,
               double cosD, double sinD, double margin, std::int32_t* cells) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? FastCellsAvx2(pixels, n, x0, y0, cosD, sinD, margin, cells)
              : FastCellsPlain(pixels, n, x0, y0, cosD, sinD, margin, cells);
}

}  // namespace hough_detail

namespace {

// Whether some pixel of the tile may have a distance in -500..499 at this
// step: u = x cos + y sin + 500.5 is affine, so over the tile it lies between
// its values at the corners; the slack of 1 is far more than any rounding.
bool TileMayVote(const DarkPixels::Tile& tile, const StepTrig& t) {
  const double x0 = tile.x0, x1 = tile.x0 + kTileSide - 1;
  const double y0 = tile.y0, y1 = tile.y0 + kTileSide - 1;
  const double alongX0 = x0 * t.cosD, alongX1 = x1 * t.cosD;
  const double alongY0 = y0 * t.sinD + (kDistanceOffset + 0.5), alongY1 = y1 * t.sinD + (kDistanceOffset + 0.5);
  const double lowest = std::min(alongX0, alongX1) + std::min(alongY0, alongY1);
  const double highest = std::max(alongX0, alongX1) + std::max(alongY0, alongY1);
  return highest >= -1.0 && lowest <= kDistanceBins + 1.0;
}

// Counts of one step, spread over four copies so that runs of votes for the
// same cell (a line seen along its direction) don't wait on each other.
// Two extra cells take FastCell's kOffAccumulator and kNearHalf answers.
constexpr int kLanes = 4;
constexpr int kLaneCells = kDistanceBins + 2;
constexpr std::size_t kChunk = 512;

struct StepScratch {
  std::uint32_t counts[kLanes][kLaneCells];
  std::int32_t cells[kChunk];
};

// Votes every pixel of px at one step into the lanes of s.
void VoteStep(const DarkPixels& px, const StepTrig& t, double margin, StepScratch& s) {
  for (const DarkPixels::Tile& tile : px.tiles) {
    if (!TileMayVote(tile, t)) continue;
    for (std::size_t from = tile.begin; from < tile.end; from += kChunk) {
      const std::size_t n = std::min(kChunk, tile.end - from);
      const std::uint16_t* pixels = px.pixels.data() + from;
      const bool anyNear = FastCells(pixels, n, tile.x0, tile.y0, t.cosD, t.sinD, margin, s.cells);
      std::size_t j = 0;
      for (; j + kLanes <= n; j += kLanes)
        for (int lane = 0; lane < kLanes; ++lane) ++s.counts[lane][s.cells[j + std::size_t(lane)]];
      for (; j < n; ++j) ++s.counts[0][s.cells[j]];
      if (!anyNear) continue;
      for (j = 0; j < n; ++j) {
        if (s.cells[j] != kNearHalf) continue;
        const std::int32_t x = tile.x0 + (pixels[j] & (kTileSide - 1));
        const std::int32_t y = tile.y0 + (pixels[j] >> kTileShift);
        // |v| <= width + height < 2^30 here, so the rounding never raises.
        const int c = ExactCell(x, y, t.cosL, t.sinL);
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
    VoteStep(px, trig[std::size_t(a)], margin, s);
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

// Votes every pixel of px at every step of Counter; returns per step whether
// a cell would have passed 65535 (that step's row is then left unchanged).
std::vector<char> VoteFast(const DarkPixels& px, THoughCounter& Counter,
                           const std::vector<StepTrig>& trig, double margin) {
  VoteJob job{px, trig, margin, {}, std::vector<char>(trig.size(), 0)};
  for (int a = 0; a < Counter.Rows(); ++a) job.counterRows.push_back(Counter.Row(a).data());
  {
    std::jthread helper;  // joined on leaving this block, whatever happens
    if (double(px.count) * double(trig.size()) >= kVotesForTwoThreads) {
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
  std::size_t pixel;  // in reading order
  std::int32_t x, y;
  int step;
};

// Where the plain loop would fail: the first dark pixel (in reading order)
// whose vote at some step lifts a cell past 65535, and the first such step
// of that pixel. Only steps that overflowed in the fast run are replayed,
// from the counts before voting.
FailingVote FirstOverflow(const TBitmap& Bmp, const std::vector<std::uint16_t>& before,
                          const std::vector<char>& overflowed, const std::vector<StepTrig>& trig,
                          double margin) {
  FailingVote first{SIZE_MAX, 0, 0, 0};
  std::vector<std::uint32_t> counts(kDistanceBins);
  for (std::size_t a = 0; a < overflowed.size(); ++a) {
    if (!overflowed[a]) continue;
    const StepTrig& t = trig[a];
    std::copy_n(before.begin() + std::ptrdiff_t(a * kDistanceBins), kDistanceBins, counts.begin());
    // Only an earlier pixel than the failure known so far can change it; the
    // same pixel at a later step can't.
    std::size_t pixel = 0;
    for (int y = 0; y < Bmp.Height() && pixel < first.pixel; ++y) {
      const auto row = Bmp.ScanLine(y);
      for (int x = 0; x < Bmp.Width() && pixel < first.pixel; ++x) {
        if (row[3 * std::size_t(x) + 2] >= 128) continue;
        const int c = VoteCell(x, y, t.cosD, t.sinD, t.cosL, t.sinL, margin);
        if (c >= 0 && ++counts[std::size_t(c)] > kMaxCount) first = {pixel, x, y, int(a)};
        ++pixel;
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
    px = Collect(Bmp, SIZE_MAX);
  } catch (const EOutOfMemory&) {
    return VotePlain(Bmp, Counter, SinTable, CosTable);  // needs no memory of its own
  }
  if (px.count == 0 || Counter.Rows() == 0) return;
  const double margin = HalfMargin(extent);
  const std::vector<StepTrig> trig = StepTables(Counter.Rows(), SinTable, CosTable);

  // A cell can only pass 65535 if the fullest cell plus one vote from every
  // pixel does. Only then are the counts before voting kept, to rebuild the
  // state the plain loop leaves when it raises.
  std::uint16_t fullest = 0;
  for (int a = 0; a < Counter.Rows(); ++a)
    for (const std::uint16_t v : Counter.Row(a)) fullest = std::max(fullest, v);
  std::vector<std::uint16_t> before;
  if (fullest + px.count > kMaxCount) {
    ResizeOrThrow(before, std::size_t(Counter.Rows()) * kDistanceBins);
    for (int a = 0; a < Counter.Rows(); ++a)
      std::copy_n(Counter.Row(a).begin(), kDistanceBins, before.begin() + std::ptrdiff_t(a) * kDistanceBins);
  }

  const std::vector<char> overflowed = VoteFast(px, Counter, trig, margin);
  if (std::find(overflowed.begin(), overflowed.end(), 1) == overflowed.end()) return;

  // The plain loop stops at its first failing vote, with every earlier pixel
  // voted at all steps and the failing pixel at the steps before the failing
  // one; that is the state left here too.
  const FailingVote failing = FirstOverflow(Bmp, before, overflowed, trig, margin);
  for (int a = 0; a < Counter.Rows(); ++a)
    std::copy_n(before.begin() + std::ptrdiff_t(a) * kDistanceBins, kDistanceBins, Counter.Row(a).begin());
  px = Collect(Bmp, failing.pixel);
  VoteFast(px, Counter, trig, margin);  // can't overflow: all before the failure
  for (int a = 0; a < failing.step; ++a) {
    const StepTrig& t = trig[std::size_t(a)];
    const int c = VoteCell(failing.x, failing.y, t.cosD, t.sinD, t.cosL, t.sinL, margin);
    if (c >= 0) ++Counter.Row(a)[std::size_t(c)];
  }
  throw EIntOverflow();
}
