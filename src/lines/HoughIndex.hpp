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

// FastCell's answers besides a cell 0..999.
constexpr int kOffAccumulator = kDistanceBins;  // surely outside -500..499
constexpr int kNearHalf = kDistanceBins + 1;    // too close to k + 0.5 to tell in double

// The 80-bit definition: x cos + y sin with each product and the sum rounded
// to extended precision, rounded to the nearest integer (halves to even);
// the cell of that distance, or -1 when it is outside -500..499. ERangeError
// when the distance doesn't fit 32 bits.
inline int ExactCell(std::int32_t x, std::int32_t y, long double cosL, long double sinL) {
  const long double alongX = static_cast<long double>(x) * cosL;
  const long double alongY = static_cast<long double>(y) * sinL;
  const long double v = alongX + alongY;
  const std::int64_t k = std::int64_t(RoundToInt32(v)) + kDistanceOffset;
  return k >= 0 && k < kDistanceBins ? int(k) : -1;
}

// How far the double computation below can stray from the 80-bit value, for
// tables with |entries| <= 1 and 0 <= x <= X, 0 <= y <= Y (extent = X + Y).
// Write P = x cosL and Q = y sinL (exact products), eps = 2^-53 (double) and
// 2^-64 (extended):
// - cosD = double(cosL) and the product in double are two roundings, so
//   x cosD is within 2 eps |P| (plus eps^2 terms) of P; the same for Q.
// - base = y sinD + 500.5 and u = x cosD + base are two more roundings, of
//   |base| <= Y + 501 and, where it matters, |u| <= 1002: 1503 eps < 2^-42.
// - the 80-bit value itself is within 2^-63 (|P| + |Q|) of P + Q.
// So |u - (v80 + 500.5)| <= 2^-51 (X + Y) + 2^-42 + 2^-63 (X + Y), which is
// below 2^-50 (X + Y) + 2^-42. Twice that is the margin: a u at least the
// margin away from every integer has v80 + 500.5 on the same side of it and
// not on it, so it lies in the same cell and is no half-way point.
// For a 1024 x 1024 picture the margin is about 4e-12.
inline double HalfMargin(double extent) { return 2 * (extent * 0x1p-50 + 0x1p-42); }

// The cell of u = x cosD + base, base = RowBase(y) = y sinD + 500.5:
// kOffAccumulator when u is more than the margin outside [0, 1000], kNearHalf
// when it lies within the margin of an integer (then only ExactCell can tell).
inline int FastCell(std::int32_t x, double cosD, double base, double margin) {
  double u = static_cast<double>(x) * cosD + base;
  // Far outside values are cut so the conversion to int is defined.
  u = u < -2.0 ? -2.0 : u;
  u = u > 1002.0 ? 1002.0 : u;
  const int t = static_cast<int>(u);            // floor for u >= 0
  const double f = u - static_cast<double>(t);  // exact; negative for u < 0
  const bool clear = f > margin && f < 1.0 - margin && t < kDistanceBins;
  const bool off = u < -margin || u > kDistanceBins + margin;
  return clear ? t : off ? kOffAccumulator : kNearHalf;
}

// Pixels are kept in square tiles of kTileSide, each pixel as one 16-bit
// value: (y - y0) * kTileSide + (x - x0), from the tile's corner (x0, y0).
constexpr int kTileShift = 6;
constexpr int kTileSide = 1 << kTileShift;

inline double RowBase(std::int32_t y, double sinD) {
  return static_cast<double>(y) * sinD + (kDistanceOffset + 0.5);
}

// The voting decides in single precision, eight pixels at a time, for a tile
// whose corner value base = TileBase(...) is at most kFloatBaseLimit in
// magnitude. Every tile that may vote is: its values meet -1..1001 and it
// spans at most 63 (|cos| + |sin|) < 90. A pixel at (x0 + dx, y0 + dy) gets
//   u = float(dx) cosF + (float(dy) sinF + baseF),
// cosF = float(cosD), sinF = float(sinD), baseF = float(base). Against the
// 80-bit value plus 500.5, with every float operand and partial result below
// 2048 in magnitude (|base| <= 1900, 0 <= dx, dy <= 63), so that each float
// rounding is at most 2^-14:
// - baseF, the sum with dy sinF and the sum with dx cosF: 3 x 2^-14;
// - the two products, both below 64: 2 x 2^-19;
// - cosF and sinF against the extended tables, |entries| <= 1: dx and dy
//   times 2^-24 (1 + 2^-29), together below 2^-17;
// - base itself against the exact corner value: HalfMargin's bound, below
//   2^-19 for any extent below 2^30; the 80-bit roundings are far smaller.
// That is below 0.81 x 2^-12, so kFloatMargin = 2^-12 is a rigorous margin:
// a u farther than that from every integer lies in the same unit interval
// as the exact value. About 2 x 2^-12 = 5e-4 of the votes fall back. The
// bound is symmetric in the two coordinates, so it holds as well with dx
// and dy exchanged along with cosF and sinF (the voting does so to go
// through a tile column by column).
constexpr float kFloatMargin = 0x1p-12f;
constexpr double kFloatBaseLimit = 1900;

inline double TileBase(std::int32_t x0, std::int32_t y0, double cosD, double sinD) {
  return static_cast<double>(x0) * cosD + RowBase(y0, sinD);
}

// What FloatCell decides: cell = floor(u) for u cut to [-1.75, 1001.75], so
// -2..1001, where 0..999 are the accumulator's cells and the four others
// surely outside it; unless near, when u lies within the margin of an
// integer and only ExactCell can tell (cell is then still floor(u)).
// The voting counts every cell, near or not, into slots -2..1001 and takes
// the near votes back out; so the hot loop has no branch on either case.
struct FloatVote {
  int cell;
  bool near;
};
constexpr int kFloatLowestCell = -2;
constexpr int kFloatCells = kDistanceBins + 4;  // -2..1001

// The float arithmetic is plain IEEE single precision (SSE, never contracted
// into fused multiply-adds, which baseline x86-64 lacks), as in the vector loop.
inline FloatVote FloatCell(std::int32_t dx, std::int32_t dy, float cosF, float sinF, float baseF) {
  float u = static_cast<float>(dx) * cosF + (static_cast<float>(dy) * sinF + baseF);
  u = u < -1.75f ? -1.75f : u;
  u = u > 1001.75f ? 1001.75f : u;
  const float whole = std::floor(u);
  const float f = u - whole;  // exact
  return {static_cast<int>(whole), f <= kFloatMargin || f >= 1.0f - kFloatMargin};
}

// FloatCell for the n pixels of a tile, as slots into eight copies (lanes)
// of the counts: pixel j's slot is (j mod 8) * kFloatCells + cell -
// kFloatLowestCell, so that consecutive votes for one cell go to different
// lanes. The indices of the near ones go to nearAt, in order, and their
// number is returned. The vector loops work in whole groups of up to 16, so
// pixels must be readable and slots writable up to n rounded up to 16 (slots
// past n are left meaningless). All three loops give the same answers; the
// caller runs the widest the processor has.
constexpr std::size_t kFloatGroup = 16;
constexpr std::size_t kFloatLanes = 8;
std::size_t FloatCellsPlain(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                            float baseF, std::uint32_t* slots, std::uint16_t* nearAt);
// Only where CpuHasAvx2().
std::size_t FloatCellsAvx2(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                           float baseF, std::uint32_t* slots, std::uint16_t* nearAt);
// Only where CpuHasAvx512().
std::size_t FloatCellsAvx512(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                             float baseF, std::uint32_t* slots, std::uint16_t* nearAt);

// One vote's cell the way the voting finds it: -1 when it falls outside the
// accumulator. The tables' double copies must be the rounded extended ones.
inline int VoteCell(std::int32_t x, std::int32_t y, double cosD, double sinD, long double cosL,
                    long double sinL, double margin) {
  const int c = FastCell(x, cosD, RowBase(y, sinD), margin);
  if (c == kOffAccumulator) return -1;
  if (c == kNearHalf) return ExactCell(x, y, cosL, sinL);
  return c;
}

}  // namespace hough_detail
