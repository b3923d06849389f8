#pragma once
// Which accumulator cell one vote falls in, computed fast in double precision
// with the 80-bit definition as the fallback near half-way points. The voting
// uses exactly these functions (the vector loop inlines FastCell); they live
// in a header of their own so the tests can reach the fallback with
// constructed values, which ordinary pictures never do.
#include <cstddef>
#include <cstdint>

#include "lines/Hough.hpp"
#include "lines/HoughRounding.hpp"

namespace hough_detail {

// FastCell's answers besides a cell 0..999.
constexpr int kOffAccumulator = kDistanceBins;      // surely outside -500..499
constexpr int kNearHalf = kDistanceBins + 1;        // too close to k + 0.5 to tell in double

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

// The cell of u = x cosD + base, base = RowBase(y) = y sinD + 500.5: kOffAccumulator when u is more than the margin outside
// [0, 1000], kNearHalf when it lies within the margin of an integer (then
// only ExactCell can tell). Written without branches so it vectorizes.
inline int FastCell(std::int32_t x, double cosD, double base, double margin) {
  double u = static_cast<double>(x) * cosD + base;
  // Far outside values are cut so the conversion to int is defined.
  u = u < -2.0 ? -2.0 : u;
  u = u > 1002.0 ? 1002.0 : u;
  const int t = static_cast<int>(u);  // floor for u >= 0
  const double f = u - static_cast<double>(t);  // exact; negative for u < 0
  const bool clear = f > margin && f < 1.0 - margin && t < kDistanceBins;
  const bool off = u < -margin || u > kDistanceBins + margin;
  return clear ? t : off ? kOffAccumulator : kNearHalf;
}

// Pixels are kept in square tiles of kTileSide, each pixel as one 16-bit
// value: (y - y0) * kTileSide + (x - x0), from the tile's corner (x0, y0).
constexpr int kTileShift = 6;
constexpr int kTileSide = 1 << kTileShift;

// FastCell for n pixels of one tile into cells; true when some cell is
// kNearHalf. FastCells picks the AVX2 loop where the processor has it, else
// the plain one; both give the same cells.
bool FastCells(const std::uint16_t* pixels, std::size_t n, std::int32_t x0, std::int32_t y0,
               double cosD, double sinD, double margin, std::int32_t* cells);
bool FastCellsPlain(const std::uint16_t* pixels, std::size_t n, std::int32_t x0, std::int32_t y0,
                    double cosD, double sinD, double margin, std::int32_t* cells);
// Only where __builtin_cpu_supports("avx2").
bool FastCellsAvx2(const std::uint16_t* pixels, std::size_t n, std::int32_t x0, std::int32_t y0,
                   double cosD, double sinD, double margin, std::int32_t* cells);

inline double RowBase(std::int32_t y, double sinD) {
  return static_cast<double>(y) * sinD + (kDistanceOffset + 0.5);
}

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
