#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "bitmap/Errors.hpp"
#include "lines/Hough.hpp"

static_assert(sizeof(long double) == 16 && std::numeric_limits<long double>::digits == 64,
              "the line detector needs the x87 80-bit extended format as long double");
static_assert(kPiExtended == std::numbers::pi_v<long double>);

namespace {

struct TrigTables {
  TTrigTable sin, cos;
};

// glibc's sinl and cosl miss the nearest extended value for a few dozen of
// these angles, so each entry is evaluated in quadruple precision (113 bits,
// libquadmath's sinq/cosq are within an ulp there) and rounded once to 64
// bits. That gives the nearest extended value unless the true one lies within
// about 2^-48 of its ulp from a half-way point; the table test checks every
// entry against an independent evaluation. The quadruple functions cost some
// 14 ms for the 2048 values, so they are evaluated once per process.
TrigTables Evaluate() {
  TrigTables t;
  for (int a = 0; a < kAngleSteps; ++a) {
    // One multiplication from the integer step, rounded to extended precision:
    // summing the step up would accumulate rounding errors. The conversion to
    // quadruple precision is exact.
    const long double theta = static_cast<long double>(a) * kAngleStep;
    const __float128 q = theta;
    t.sin[std::size_t(a)] = static_cast<long double>(sinq(q));
    t.cos[std::size_t(a)] = static_cast<long double>(cosq(q));
  }
  return t;
}

}  // namespace

void MakeTrigTables(TTrigTable& SinTable, TTrigTable& CosTable) {
  static const TrigTables tables = Evaluate();
  SinTable = tables.sin;
  CosTable = tables.cos;
}

THoughReach WholePictureReach(int Width, int Height) {
  constexpr std::int64_t kLargestSide = std::int64_t(1) << 20;
  if (Width < 1 || Height < 1 || Width > kLargestSide || Height > kLargestSide) throw ERangeError();
  const std::int64_t w = Width - 1, h = Height - 1, squared = w * w + h * h;
  // The square root in double is within one of the true one at these sizes;
  // the integer comparisons make it the exact ceiling.
  auto d = std::int64_t(std::sqrt(double(squared)));
  while (d * d > squared) --d;
  while (d * d < squared) ++d;
  return {int(-d), int(2 * d + 1)};
}

void InitHough(THoughCounter& Counter, TTrigTable& SinTable, TTrigTable& CosTable,
               const THoughReach& Reach) {
  if (Counter.Rows() != kAngleSteps || Counter.Cells() != Reach.Bins) {
    // Growing keeps what is there, like resizing a nested dynamic array;
    // the caller normally hands over an empty accumulator.
    THoughCounter sized(kAngleSteps, Reach.Bins);
    const int rows = std::min(Counter.Rows(), kAngleSteps);
    const std::size_t cells = std::size_t(std::min(Counter.Cells(), Reach.Bins));
    for (int r = 0; r < rows; ++r) {
      const auto from = Counter.Row(r);
      std::copy(from.begin(), from.begin() + std::ptrdiff_t(cells), sized.Row(r).begin());
    }
    Counter = std::move(sized);
  }
  MakeTrigTables(SinTable, CosTable);
}
