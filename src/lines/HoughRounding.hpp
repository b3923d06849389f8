#pragma once
// Shared by the voting and the drawing: table look-ups and the one rounding
// rule of the line detector.
#include <cmath>
#include <cstdint>

#include "bitmap/Errors.hpp"
#include "lines/Hough.hpp"

namespace hough_detail {

// The accumulator may have more rows than the tables have entries; a step
// beyond the tables is a range error, not a read past them.
inline long double TableAt(const TTrigTable& table, int step) {
  if (step < 0 || step >= kAngleSteps) throw ERangeError();
  return table[std::size_t(step)];
}

// Nearest integer, halves to even (lrintl in the default rounding mode, which
// nothing in this program changes), as a 32-bit integer. The range is tested
// before converting, since an out-of-range conversion yields a garbage value
// silently: exactly the values in [-2^31 - 0.5, 2^31 - 0.5) round into the
// 32-bit range (the lower half goes to the even -2^31, the upper one to 2^31).
// NaN fails the test too.
inline std::int32_t RoundToInt32(long double v) {
  if (!(v >= -2147483648.5L && v < 2147483647.5L)) throw ERangeError();
  return static_cast<std::int32_t>(std::lrint(v));
}

}  // namespace hough_detail
