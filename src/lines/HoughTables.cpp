#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "lines/Hough.hpp"

static_assert(sizeof(long double) == 16 && std::numeric_limits<long double>::digits == 64,
              "the line detector needs the x87 80-bit extended format as long double");
static_assert(kPiExtended == std::numbers::pi_v<long double>);

void MakeTrigTables(TTrigTable& SinTable, TTrigTable& CosTable) {
  for (int a = 0; a < kAngleSteps; ++a) {
    // One multiplication from the integer step: summing the step up would
    // accumulate rounding errors.
    const long double theta = static_cast<long double>(a) * kAngleStep;
    SinTable[std::size_t(a)] = std::sin(theta);
    CosTable[std::size_t(a)] = std::cos(theta);
  }
}

void InitHough(THoughCounter& Counter, TTrigTable& SinTable, TTrigTable& CosTable) {
  if (Counter.Rows() != kAngleSteps || Counter.Cells() != kDistanceBins) {
    // Growing keeps what is there, like resizing a nested dynamic array;
    // the caller normally hands over an empty accumulator.
    THoughCounter sized(kAngleSteps, kDistanceBins);
    const int rows = std::min(Counter.Rows(), kAngleSteps);
    const std::size_t cells = std::size_t(std::min(Counter.Cells(), kDistanceBins));
    for (int r = 0; r < rows; ++r) {
      const auto from = Counter.Row(r);
      std::copy(from.begin(), from.begin() + std::ptrdiff_t(cells), sized.Row(r).begin());
    }
    Counter = std::move(sized);
  }
  MakeTrigTables(SinTable, CosTable);
}
