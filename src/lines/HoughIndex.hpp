#pragma once
// Which accumulator cell one vote falls in: the 80-bit definition, and the
// fast decisions the voting makes in double (FastCell, for single votes) and
// in single precision (FloatCell, the bulk of the votes), each with a
// rigorous margin around the cell boundaries inside which it defers to the
// definition. They live in a header of their own so the tests can reach the
// fallback with constructed values, which ordinary pictures rarely do.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "lines/Hough.hpp"
#include "lines/HoughRounding.hpp"

namespace hough_detail {

// FastCell's answers besides a cell 0..bins - 1.
constexpr int kOffAccumulator = -1;  // surely outside the reach
constexpr int kNearHalf = -2;        // too close to k + 0.5 to tell in double

// The 80-bit definition: x cos + y sin with each product and the sum rounded
// to extended precision, rounded to the nearest integer (halves to even);
// the cell of that distance, or -1 when the reach has none. ERangeError
// when the distance doesn't fit 32 bits.
inline int ExactCell(std::int32_t x, std::int32_t y, long double cosL, long double sinL,
                     const THoughReach& reach = kDesignedReach) {
  const long double alongX = static_cast<long double>(x) * cosL;
  const long double alongY = static_cast<long double>(y) * sinL;
  const long double v = alongX + alongY;
  const std::int64_t k = std::int64_t(RoundToInt32(v)) - reach.Lowest;
  return k >= 0 && k < reach.Bins ? int(k) : -1;
}

// How far the double computation below can stray from the 80-bit value, for
// tables with |entries| <= 1, 0 <= x <= X, 0 <= y <= Y (extent = X + Y) and
// a reach of `bins` cells from -offset (0 <= offset <= bins). Write P = x cosL
// and Q = y sinL (exact products), eps = 2^-53 (double) and 2^-64 (extended):
// - cosD = double(cosL) and the product in double are two roundings, so
//   x cosD is within 2 eps |P| (plus eps^2 terms) of P; the same for Q.
// - base = y sinD + offset + 0.5 and u = x cosD + base are two more
//   roundings, of |base| <= Y + bins + 1 and, where it matters,
//   |u| <= bins + 2: within eps (Y + 2 bins + 3).
// - the 80-bit value itself is within 2^-63 (|P| + |Q|) of P + Q.
// So |u - (v80 + offset + 0.5)| <= 2^-52 (X + Y) + 2^-53 (Y + 2 bins + 3)
// + 2^-63 (X + Y), which is below 2^-50 (X + Y) + 2^-52 (bins + 2). Twice
// that is the margin: a u at least the margin away from every integer has
// v80 + offset + 0.5 on the same side of it and not on it, so it lies in the
// same cell and is no half-way point. For a 1024 x 1024 picture and the
// designed reach the margin is about 2e-12.
inline double HalfMargin(double extent, int bins = kDistanceBins) {
  return 2 * (extent * 0x1p-50 + (double(bins) + 2) * 0x1p-52);
}

// The cell of u = x cosD + base, base = RowBase(y, ...) = y sinD + offset +
// 0.5: kOffAccumulator when u is more than the margin outside [0, bins],
// kNearHalf when it lies within the margin of an integer (then only
// ExactCell can tell).
inline int FastCell(std::int32_t x, double cosD, double base, double margin,
                    int bins = kDistanceBins) {
  double u = static_cast<double>(x) * cosD + base;
  // Far outside values are cut so the conversion to int is defined.
  u = u < -2.0 ? -2.0 : u;
  u = u > bins + 2.0 ? bins + 2.0 : u;
  const int t = static_cast<int>(u);            // floor for u >= 0
  const double f = u - static_cast<double>(t);  // exact; negative for u < 0
  const bool clear = f > margin && f < 1.0 - margin && t < bins;
  const bool off = u < -margin || u > bins + margin;
  return clear ? t : off ? kOffAccumulator : kNearHalf;
}

// Pixels are kept in square tiles of kTileSide, each pixel as one 16-bit
// value: (y - y0) * kTileSide + (x - x0), from the tile's corner (x0, y0).
constexpr int kTileShift = 6;
constexpr int kTileSide = 1 << kTileShift;

inline double RowBase(std::int32_t y, double sinD, const THoughReach& reach = kDesignedReach) {
  return static_cast<double>(y) * sinD + (-double(reach.Lowest) + 0.5);
}

inline double TileBase(std::int32_t x0, std::int32_t y0, double cosD, double sinD,
                       const THoughReach& reach = kDesignedReach) {
  return static_cast<double>(x0) * cosD + RowBase(y0, sinD, reach);
}

// The voting decides in single precision, eight pixels at a time, from a
// tile's corner value base = TileBase(...), split into its whole part and
// the fraction left (FloatBase), so that the float operands stay small
// however far the tile is from the top-left pixel. A pixel at
// (x0 + dx, y0 + dy) gets
//   u = float(dx) cosF + (float(dy) sinF + fraction),  cell = whole + floor(u),
// cosF = float(cosD), sinF = float(sinD), fraction = float(base - whole)
// (the subtraction is exact). Against the exact u, the 80-bit value plus
// offset + 0.5 less whole, with 0 <= dx, dy <= 63 and every float operand
// and partial result below 128 in magnitude:
// - fraction against base - whole: 2^-25;
// - the two products, below 64: 2 x 2^-19; the sum with the fraction and
//   the last sum, below 128: 2 x 2^-18;
// - cosF and sinF against the extended tables, |entries| <= 1: dx and dy
//   times 2^-25 + 2^-54, together below 2 x 2^-19;
// - base itself against the exact corner value: HalfMargin's bound, below
//   2^-28 for any extent below 2^21 and reach below 2^22 cells; the 80-bit
//   roundings are far smaller.
// That is below 1.01 x 2^-16, so kFloatMargin = 2^-14 is a rigorous margin
// with room to spare: a u farther than that from every integer lies in the
// same unit interval as the exact value. About 2 x 2^-14 = 1.2e-4 of the
// votes fall back. The bound is symmetric in the two coordinates, so it holds
// as well with dx and dy exchanged along with cosF and sinF (the voting does
// so to go through a tile column by column).
constexpr float kFloatMargin = 0x1p-14f;
// The split needs |base| and the reach's bins at most this (the widest reach,
// of a picture 2^20 pixels wide, has 2^21 + 1): whole then fits 32 bits, and
// the cuts below are exact floats wherever they can take effect (|u| < 128).
constexpr double kFloatBaseLimit = 0x1p22;

// A tile's corner value as FloatCell takes it. u is cut to [lowCut, highCut]
// = [-1.75 - whole, bins + 1.75 - whole], so that cells run from -2 to
// bins + 1: bins cells of the reach and the four others surely outside it.
struct FloatBase {
  std::int32_t whole;
  float fraction;
  float lowCut, highCut;
};
constexpr int kFloatLowestCell = -2;
// Slots a lane: cells -2..bins + 1.
constexpr int FloatCellsFor(int bins) { return bins + 4; }

// Only for |base| <= kFloatBaseLimit and bins <= kFloatBaseLimit.
inline FloatBase SplitBase(double base, int bins) {
  const double whole = std::floor(base);
  return {std::int32_t(whole), float(base - whole), float(-1.75 - whole),
          float(double(bins) + 1.75 - whole)};
}

// What FloatCell decides: cell = whole + floor(u) for u cut as above;
// near when u lies within the margin of an integer and only ExactCell can
// tell (cell is then still whole + floor(u)). The voting counts every cell,
// near or not, into its slot and takes the near votes back out; so the hot
// loop has no branch on either case.
struct FloatVote {
  int cell;
  bool near;
};

// The float arithmetic is plain IEEE single precision (SSE, never contracted
// into fused multiply-adds, which baseline x86-64 lacks), as in the vector loop.
inline FloatVote FloatCell(std::int32_t dx, std::int32_t dy, float cosF, float sinF,
                           const FloatBase& b) {
  float u = static_cast<float>(dx) * cosF + (static_cast<float>(dy) * sinF + b.fraction);
  u = u < b.lowCut ? b.lowCut : u;
  u = u > b.highCut ? b.highCut : u;
  const float whole = std::floor(u);
  const float f = u - whole;  // exact
  return {b.whole + static_cast<int>(whole), f <= kFloatMargin || f >= 1.0f - kFloatMargin};
}

// FloatCell for the n pixels of a tile, as slots into eight copies (lanes)
// of the counts, `stride` = FloatCellsFor(bins) slots a lane: pixel j's slot
// is (j mod 8) * stride + cell - kFloatLowestCell, so that consecutive votes
// for one cell go to different lanes. The indices of the near ones go to
// nearAt, in order, and their number is returned. The vector loops work in
// whole groups of up to 16, so pixels must be readable and slots writable up
// to n rounded up to 16 (slots past n are left meaningless). All three loops
// give the same answers; the caller runs the widest the processor has.
constexpr std::size_t kFloatGroup = 16;
constexpr std::size_t kFloatLanes = 8;
std::size_t FloatCellsPlain(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                            const FloatBase& b, std::uint32_t stride, std::uint32_t* slots,
                            std::uint16_t* nearAt);
// Only where CpuHasAvx2().
std::size_t FloatCellsAvx2(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                           const FloatBase& b, std::uint32_t stride, std::uint32_t* slots,
                           std::uint16_t* nearAt);
// Only where CpuHasAvx512().
std::size_t FloatCellsAvx512(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                             const FloatBase& b, std::uint32_t stride, std::uint32_t* slots,
                             std::uint16_t* nearAt);

// One vote's cell the way the voting finds it: -1 when it falls outside the
// reach. The tables' double copies must be the rounded extended ones, and
// margin HalfMargin(extent, reach.Bins).
inline int VoteCell(std::int32_t x, std::int32_t y, double cosD, double sinD, long double cosL,
                    long double sinL, double margin, const THoughReach& reach = kDesignedReach) {
  const int c = FastCell(x, cosD, RowBase(y, sinD, reach), margin, reach.Bins);
  if (c == kOffAccumulator) return -1;
  if (c == kNearHalf) return ExactCell(x, y, cosL, sinL, reach);
  return c;
}

}  // namespace hough_detail
