// The rounding of single votes where the double computation can't decide:
// values at and within a hair of k + 0.5, which no ordinary picture reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lines/HoughIndex.hpp"

using namespace hough_detail;

namespace {

struct HalfCase {
  const char* name;
  std::int32_t x, y;
  long double cosL, sinL;
  int cell;  // -1: off the accumulator
  friend void PrintTo(const HalfCase& c, std::ostream* os) { *os << c.name; }
};

class VoteCellNearHalves : public testing::TestWithParam<HalfCase> {};

// The double copies of these tables are the nearest doubles, so the double
// distance lies on or within 1e-12 of the half; only the 80-bit fallback
// gets the cell right.
TEST_P(VoteCellNearHalves, FallsBackAndRoundsAsTheExtendedDefinition) {
  const HalfCase& c = GetParam();
  const double cosD = double(c.cosL), sinD = double(c.sinL);
  const double margin = HalfMargin(4000);
  EXPECT_EQ(FastCell(c.x, cosD, RowBase(c.y, sinD), margin), kNearHalf);
  EXPECT_EQ(ExactCell(c.x, c.y, c.cosL, c.sinL), c.cell);
  EXPECT_EQ(VoteCell(c.x, c.y, cosD, sinD, c.cosL, c.sinL, margin), c.cell);
}

INSTANTIATE_TEST_SUITE_P(
    Constructed, VoteCellNearHalves,
    testing::Values(
        // Exact halves go to the even neighbour.
        HalfCase{"HalfRoundsDownToEven", 1, 0, 0.5L, 0, 500},
        HalfCase{"OneAndAHalfRoundsUpToEven", 3, 0, 0.5L, 0, 502},
        HalfCase{"MinusHalfRoundsToZero", 0, 1, 0, -0.5L, 500},
        HalfCase{"SumOnAHalf", 3, 2, 0.5L, 0.5L, 502},  // 1.5 + 1 = 2.5
        // Above or below a half by less than double can see in the product.
        HalfCase{"JustAboveAHalf", 1, 0, 0.5L + 0x1p-60L, 0, 501},
        HalfCase{"JustBelowOneAndAHalf", 3, 0, 0.5L - 0x1p-63L, 0, 501},
        HalfCase{"SumJustAboveAHalf", 1, 1, 0.5L, 0x1p-62L, 501},
        HalfCase{"NegativeJustBeyondMinusHalf", 1, 0, -0.5L - 0x1p-62L, 0, 499},
        // 1e-12 from a half, inside the margin: no cell boundary is crossed
        // by the fallback, but the fast path could not know.
        HalfCase{"WithinAMarginAbove", 1000, 0, 0.0005L + 1e-15L, 0, 501},
        HalfCase{"WithinAMarginBelow", 1000, 0, 0.0005L - 1e-15L, 0, 500},
        // The ends of the accumulator are halves too: 499.5 is off (it
        // rounds to 500), -500.5 rounds to -500, the first cell.
        HalfCase{"TopEndIsOff", 999, 0, 0.5L, 0, -1},
        HalfCase{"JustBelowTheTopEnd", 999, 0, 0.5L - 0x1p-62L, 0, 999},
        HalfCase{"BottomEndRoundsIn", 1001, 0, -0.5L, 0, 0},
        HalfCase{"JustBeyondTheBottomEnd", 1001, 0, -0.5L - 0x1p-62L, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FastCell, DecidesClearValuesWithoutTheFallback) {
  const double margin = HalfMargin(2048);
  EXPECT_EQ(FastCell(10, 0.3, RowBase(0, 0), margin), 503);   // 3.0 + 500.5 = 503.5
  EXPECT_EQ(FastCell(10, 0.27, RowBase(5, 0.1), margin), 503);  // 2.7 + 0.5 = 3.2
  EXPECT_EQ(FastCell(0, 1, RowBase(0, 0), margin), 500);
  EXPECT_EQ(FastCell(499, 1, RowBase(0, 0), margin), 999);
  EXPECT_EQ(FastCell(0, 0, RowBase(1, -1), margin), 499);
  EXPECT_EQ(FastCell(500, 1, RowBase(0, 0), margin), kOffAccumulator);
  EXPECT_EQ(FastCell(501, -1, RowBase(0, 0), margin), kOffAccumulator);
  EXPECT_EQ(FastCell(2000000000, 1, RowBase(0, 0), margin), kOffAccumulator);
  EXPECT_EQ(FastCell(2000000000, -1, RowBase(0, 0), margin), kOffAccumulator);
}

// The vector loop and the plain one on a tile full of near halves, clear
// cells and cells off either end, against VoteCell pixel by pixel.
TEST(FastCells, VectorAndPlainLoopsGiveTheSameCells) {
  const std::int32_t x0 = 960, y0 = 64;
  std::vector<std::uint16_t> pixels;
  for (int p = 0; p < kTileSide * kTileSide; p += 7) pixels.push_back(std::uint16_t(p));
  const double margin = HalfMargin(3000);
  for (const long double cosL : {0.5L, -0.5L, 0.5L + 0x1p-60L, 0.25L, -0.9L, 0.000001L, 1.0L}) {
    const long double sinL = 0.125L;
    const double cosD = double(cosL), sinD = double(sinL);
    std::vector<std::int32_t> plain(pixels.size()), vector(pixels.size());
    const bool plainNear = FastCellsPlain(pixels.data(), pixels.size(), x0, y0, cosD, sinD, margin, plain.data());
    int near = 0;
    for (std::size_t j = 0; j < pixels.size(); ++j) {
      const std::int32_t x = x0 + (pixels[j] & (kTileSide - 1)), y = y0 + (pixels[j] >> kTileShift);
      const int want = VoteCell(x, y, cosD, sinD, cosL, sinL, margin);
      const int fast = plain[j];
      near += fast == kNearHalf;
      if (fast == kNearHalf) {
        EXPECT_EQ(ExactCell(x, y, cosL, sinL), want);
      } else {
        EXPECT_EQ(fast == kOffAccumulator ? -1 : fast, want) << x << ", " << y;
      }
    }
    EXPECT_EQ(plainNear, near > 0);
    if (cosL == 0.5L) {
      EXPECT_GT(near, 0) << "the exact table puts halves in the tile";
    }
    if (!__builtin_cpu_supports("avx2")) continue;
    const bool vectorNear = FastCellsAvx2(pixels.data(), pixels.size(), x0, y0, cosD, sinD, margin, vector.data());
    EXPECT_EQ(vector, plain) << "cos " << double(cosL);
    EXPECT_EQ(vectorNear, plainNear);
  }
}

}  // namespace
