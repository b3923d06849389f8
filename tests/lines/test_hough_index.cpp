// The rounding of single votes where the double computation can't decide:
// values at and within a hair of k + 0.5, which no ordinary picture reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "HoughTestSupport.hpp"
#include "lines/HoughIndex.hpp"
#include "machine/Cpu.hpp"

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

INSTANTIATE_TEST_SUITE_P(Constructed, VoteCellNearHalves,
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
                             HalfCase{"NegativeJustBeyondMinusHalf", 1, 0, -0.5L - 0x1p-62L, 0,
                                      499},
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
  EXPECT_EQ(FastCell(10, 0.3, RowBase(0, 0), margin), 503);     // 3.0 + 500.5 = 503.5
  EXPECT_EQ(FastCell(10, 0.27, RowBase(5, 0.1), margin), 503);  // 2.7 + 0.5 = 3.2
  EXPECT_EQ(FastCell(0, 1, RowBase(0, 0), margin), 500);
  EXPECT_EQ(FastCell(499, 1, RowBase(0, 0), margin), 999);
  EXPECT_EQ(FastCell(0, 0, RowBase(1, -1), margin), 499);
  EXPECT_EQ(FastCell(500, 1, RowBase(0, 0), margin), kOffAccumulator);
  EXPECT_EQ(FastCell(501, -1, RowBase(0, 0), margin), kOffAccumulator);
  EXPECT_EQ(FastCell(2000000000, 1, RowBase(0, 0), margin), kOffAccumulator);
  EXPECT_EQ(FastCell(2000000000, -1, RowBase(0, 0), margin), kOffAccumulator);
}

// FloatCell's answer as a cell of the definition (-1: off), or -2 when it
// defers to ExactCell.
int FloatAnswer(const FloatVote& v) {
  if (v.near) return -2;
  return v.cell >= 0 && v.cell < kDistanceBins ? v.cell : -1;
}

struct FloatTileCase {
  const char* name;
  std::int32_t x0, y0, dx, dy;
  long double cosL;
  friend void PrintTo(const FloatTileCase& c, std::ostream* os) { *os << c.name; }
};

class FloatCellNearHalves : public testing::TestWithParam<FloatTileCase> {};

// The sine is chosen so that the 80-bit distance of the pixel lies delta
// from a half-way point, at both ends of the accumulator and inside it.
// Near a half FloatCell must defer or be right; clearly inside the margin
// less the float error (2^-14 - 2^-16, above 4.5e-5) it must defer; and
// beyond the margin plus the error (under 7.7e-5) it must decide, and decide
// right.
TEST_P(FloatCellNearHalves, DefersInsideTheMarginAndIsRightOutside) {
  const FloatTileCase& c = GetParam();
  const std::int32_t x = c.x0 + c.dx, y = c.y0 + c.dy;
  for (const long double half : {-500.5L, -499.5L, -0.5L, 0.5L, 249.5L, 498.5L, 499.5L}) {
    for (const long double delta : {0.0L, 1e-12L, 1e-9L, 1e-6L, 3e-5L, 5e-5L, 6e-5L, 7e-5L, 1e-4L,
                                    2e-4L, 5e-4L, 1e-3L, 1e-2L, 0.3L}) {
      for (const long double sign : {1.0L, -1.0L}) {
        const long double sinL = (half + sign * delta - x * c.cosL) / y;
        ASSERT_LE(std::fabs(sinL), 1.0L) << "the case must allow a table entry";
        const double cosD = double(c.cosL), sinD = double(sinL);
        const double base = TileBase(c.x0, c.y0, cosD, sinD);
        ASSERT_LE(std::fabs(base), kFloatBaseLimit);
        const int got = FloatAnswer(
            FloatCell(c.dx, c.dy, float(cosD), float(sinD), SplitBase(base, kDistanceBins)));
        const int want = ExactCell(x, y, c.cosL, sinL);
        const std::string at = "half " + std::to_string(double(half)) + ", delta " +
                               std::to_string(double(sign * delta));
        if (got != -2) {
          EXPECT_EQ(got, want) << at;
        }
        if (delta < 4e-5L) {
          EXPECT_EQ(got, -2) << at;
        }
        if (delta >= 1e-4L) {
          EXPECT_NE(got, -2) << at;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Constructed, FloatCellNearHalves,
                         testing::Values(
                             // Corners far beyond 10,922 in both directions: the float sums start
                             // from the corner value, so the error doesn't grow with the picture.
                             FloatTileCase{"FarCorner", 20032, 20032, 37, 5, -0.70710678L},
                             FloatTileCase{"WideRow", 12032, 1024, 63, 63, -0.04L},
                             FloatTileCase{"PositiveCosNegativeSin", 1024, 1024, 3, 60, 0.5L},
                             FloatTileCase{"TileCorner", 1280, 1280, 0, 0, -0.6L},
                             FloatTileCase{"LastPixelOfATile", 640, 1280, 63, 63, -0.5L}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LargePicture {
  const char* name;
  std::int32_t width, height;
  bool everyDistance;  // the reach of the whole picture, else the designed one
  friend void PrintTo(const LargePicture& c, std::ostream* os) { *os << c.name; }
};

class FloatCellOnLargePictures : public testing::TestWithParam<LargePicture> {};

// Every pixel of tiles placed where the real tables bring them into the
// reach, up to the largest pictures the readers take, whose distances run
// past a million: wherever FloatCell decides, it is the definition; and it
// defers rarely (the margin covers about 1.2e-4).
TEST_P(FloatCellOnLargePictures, AgreesWithTheDefinitionOnEveryTile) {
  const LargePicture& pic = GetParam();
  const THoughReach r =
      pic.everyDistance ? WholePictureReach(pic.width, pic.height) : kDesignedReach;
  const Tables& t = RealTables();
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> corner(r.Lowest - 100.0, r.Highest() + 100.0);
  long long decided = 0, deferred = 0, wrong = 0;
  std::string firstWrong;
  for (int trial = 0; trial < 4000; ++trial) {
    const int step = int(rng() % kAngleSteps);
    const long double cosL = t.cos[std::size_t(step)], sinL = t.sin[std::size_t(step)];
    const double cosD = double(cosL), sinD = double(sinL);
    const std::int32_t x0 = std::int32_t(rng() % std::uint32_t(pic.width / kTileSide)) * kTileSide;
    // Every tile of the picture is in the reach of every distance; for the
    // designed one, the tile row that puts the corner value near a chosen one.
    std::int32_t y0 = std::int32_t(rng() % std::uint32_t(pic.height / kTileSide)) * kTileSide;
    if (!pic.everyDistance) {
      if (std::fabs(sinD) < 1e-3) continue;
      const double row = (corner(rng) - (-r.Lowest + 0.5) - x0 * cosD) / sinD;
      y0 = std::int32_t(std::floor(row / kTileSide)) * kTileSide;
      if (y0 < 0 || y0 + kTileSide > pic.height) continue;
    }
    const double base = TileBase(x0, y0, cosD, sinD, r);
    ASSERT_LE(std::fabs(base), kFloatBaseLimit);
    const FloatBase split = SplitBase(base, r.Bins);
    for (std::int32_t dy = 0; dy < kTileSide; ++dy)
      for (std::int32_t dx = 0; dx < kTileSide; ++dx) {
        const FloatVote v = FloatCell(dx, dy, float(cosD), float(sinD), split);
        if (v.near) {
          ++deferred;
          continue;
        }
        ++decided;
        const int got = v.cell >= 0 && v.cell < r.Bins ? v.cell : -1;
        const int want = ExactCell(x0 + dx, y0 + dy, cosL, sinL, r);
        if (got != want && wrong++ == 0)
          firstWrong = "step " + std::to_string(step) + " at " + std::to_string(x0 + dx) + ", " +
                       std::to_string(y0 + dy) + ": " + std::to_string(got) + ", want " +
                       std::to_string(want);
      }
  }
  EXPECT_EQ(wrong, 0) << firstWrong;
  EXPECT_GT(decided, 1000000) << "too few tiles reached the accumulator";
  EXPECT_LT(deferred, decided / 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FloatCellOnLargePictures,
    testing::Values(LargePicture{"DesignedReachOf30000Square", 30016, 30016, false},
                    LargePicture{"EveryDistanceOf16384Square", 16384, 16384, true},
                    LargePicture{"EveryDistanceOfTheWidest", 1 << 20, 256, true},
                    LargePicture{"EveryDistanceOfTheTallest", 256, 1 << 20, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixels of the widest picture whose 80-bit distance lies delta from a half
// far from the top-left pixel, where the float sums would have lost every
// fraction bit had they started from the top-left pixel: FloatCell defers
// close to the half and decides right beyond the margin plus its error.
TEST(FloatCell, DecidesHalvesFarFromTheOriginAsTheDefinition) {
  const THoughReach r = WholePictureReach(1 << 20, 256);
  ASSERT_EQ(r.Lowest, -(1 << 20));
  struct Far {
    std::int32_t x0, y0, dx, dy;
    long double cosL, half;
  };
  const Far cases[] = {{(1 << 20) - 64, 192, 63, 63, 0.9999L, 1048498.5L},
                       {(1 << 20) - 64, 128, 0, 5, -0.99995L, -1048516.5L},
                       {700032, 64, 17, 40, 0.6L, 420053.5L},
                       {524288, 0, 63, 1, -1.0L + 0x1p-40L, -524350.5L}};
  for (const Far& c : cases) {
    const std::int32_t x = c.x0 + c.dx, y = c.y0 + c.dy;
    for (const long double delta : {0.0L, 1e-9L, 3e-5L, 1e-4L, 1e-3L, 0.25L}) {
      for (const long double sign : {1.0L, -1.0L}) {
        const long double sinL = (c.half + sign * delta - x * c.cosL) / y;
        ASSERT_LE(std::fabs(sinL), 1.0L) << "the case must allow a table entry";
        const double cosD = double(c.cosL), sinD = double(sinL);
        const double base = TileBase(c.x0, c.y0, cosD, sinD, r);
        const FloatVote v =
            FloatCell(c.dx, c.dy, float(cosD), float(sinD), SplitBase(base, r.Bins));
        const int want = ExactCell(x, y, c.cosL, sinL, r);
        const std::string at = "half " + std::to_string(double(c.half)) + ", delta " +
                               std::to_string(double(sign * delta));
        ASSERT_NE(want, -1) << at << ": the case must lie in the reach";
        if (delta < 4e-5L) {
          EXPECT_TRUE(v.near) << at;
        }
        if (delta >= 1e-4L) {
          EXPECT_FALSE(v.near) << at;
          EXPECT_EQ(v.cell, want) << at;
        }
      }
    }
  }
}

// The vector loops against the plain one: every pixel of a tile in a
// scrambled order, cut at counts that end inside a group of 8 or 16, with
// padding that would be near if it were looked at.
TEST(FloatCells, VectorAndPlainLoopsGiveTheSameCellsAndNearVotes) {
  using Loop = std::size_t (*)(const std::uint16_t*, std::size_t, float, float, const FloatBase&,
                               std::uint32_t, std::uint16_t*, std::uint32_t*, std::uint16_t*);
  std::vector<std::pair<const char*, Loop>> loops;
  if (CpuHasAvx2()) loops.emplace_back("AVX2", FloatCellsAvx2);
  if (CpuHasAvx512()) loops.emplace_back("AVX-512", FloatCellsAvx512);
  if (loops.empty()) GTEST_SKIP() << "no AVX2 here, or LINEFINDER_NO_AVX2 set";
  std::vector<std::uint16_t> pixels;
  for (int p = 0; p < kTileSide * kTileSide; ++p)
    pixels.push_back(std::uint16_t((p * 1237) % 4096));
  const std::size_t all = pixels.size();
  pixels.resize(all + kFloatGroup - 1, std::uint16_t(1));  // dx 1, dy 0: on an integer below
  struct Table {
    double cosD, sinD, base;
    int bins = kDistanceBins;
  };
  const Tables& t = RealTables();
  const Table tables[] = {
      {0.5, 0.25, 500.5},  // integers all over the tile, the padding's pixel on 501
      {-0.5, 0.125, 30.0},
      {1.0, 0.0, 999.0},
      {0.0, -1.0, 20.0},
      {double(t.cos[300]), double(t.sin[300]), 200.3},
      {double(t.cos[700]), double(t.sin[700]), 1000.4},
      {double(t.cos[1000]), double(t.sin[1000]), -40.7},
      // The widest picture's reach, far from the top-left pixel and at its ends.
      {double(t.cos[20]), double(t.sin[20]), 1048000.3, (1 << 21) + 1},
      {double(t.cos[900]), double(t.sin[900]), 2097150.6, (1 << 21) + 1},
      {0.5, 0.25, -30.0, (1 << 21) + 1}};
  for (const auto& [name, loop] : loops) {
    for (const Table& tab : tables) {
      const auto stride = std::uint32_t(FloatCellsFor(tab.bins));
      std::vector<std::uint16_t> plainLanes(kFloatLanes * stride), vectorLanes(plainLanes.size());
      for (const std::size_t n : {std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(13),
                                  std::size_t(17), std::size_t(512), all}) {
        std::vector<std::uint32_t> plainCells(all + kFloatGroup), vectorCells(all + kFloatGroup);
        std::vector<std::uint16_t> plainNear(all), vectorNear(all);
        const float cosF = float(tab.cosD), sinF = float(tab.sinD);
        const FloatBase b = SplitBase(tab.base, tab.bins);
        const std::size_t plainNears =
            FloatCellsPlain(pixels.data(), n, cosF, sinF, b, stride, plainLanes.data(),
                            plainCells.data(), plainNear.data());
        const std::size_t vectorNears =
            loop(pixels.data(), n, cosF, sinF, b, stride, vectorLanes.data(), vectorCells.data(),
                 vectorNear.data());
        const std::string at =
            std::string(name) + ", cos " + std::to_string(tab.cosD) + ", n " + std::to_string(n);
        ASSERT_EQ(vectorNears, plainNears) << at;
        EXPECT_TRUE(std::equal(plainCells.begin(), plainCells.begin() + std::ptrdiff_t(n),
                               vectorCells.begin()))
            << at;
        EXPECT_TRUE(std::equal(plainNear.begin(), plainNear.begin() + std::ptrdiff_t(plainNears),
                               vectorNear.begin()))
            << at;
        // Each loop counted its n votes, all at the slots the plain loop found
        // (each slot's count is that of its pixels, so none went elsewhere).
        std::size_t counted = 0, sameCounts = 0;
        for (std::size_t j = 0; j < n; ++j) {
          const std::uint32_t slot = plainCells[j];
          counted += plainLanes[slot];
          sameCounts += vectorLanes[slot] == plainLanes[slot];
          plainLanes[slot] = vectorLanes[slot] = 0;
        }
        EXPECT_EQ(counted, n) << at;
        EXPECT_EQ(sameCounts, n) << at;
        if (tab.cosD == 0.5 && tab.bins == kDistanceBins && n >= 8) {
          EXPECT_GT(plainNears, 0u) << "halves on the grid must be near";
        }
      }
    }
  }
}

// Tables, pixels and corner values whose u, rounded as written (each product
// and sum on its own), lies within three units in the last place of an edge of
// the near margin (an integer plus the margin, or one less it). A loop whose
// product and sum were fused into one rounding would put some of them on the
// other side of the edge.
struct MarginEdgeCase {
  std::int32_t dx, dy;
  float cosF, sinF;
  FloatBase b;
};

const std::vector<MarginEdgeCase>& MarginEdgeCases() {
  static const std::vector<MarginEdgeCase> cases = [] {
    const Tables& t = RealTables();
    std::mt19937 rnd(27);
    std::vector<MarginEdgeCase> out;
    for (int i = 0; i < 1500; ++i) {
      const std::size_t step = rnd() % kAngleSteps;
      const float cosF = float(double(t.cos[step])), sinF = float(double(t.sin[step]));
      const std::int32_t dx = std::int32_t(rnd() % kTileSide), dy = std::int32_t(rnd() % kTileSide);
      // u within the tile's reach of its corner, a whole part of the
      // corner's that leaves every u inside the cuts.
      const float whole = float(int(rnd() % 121) - 60);
      const float edge = whole + (i % 2 == 0 ? kFloatMargin : 1.0f - kFloatMargin);
      float fraction = float(double(edge) - double(dx) * cosF - double(dy) * sinF);
      for (int j = 0; j < 3; ++j) fraction = std::nextafter(fraction, -2000.0f);
      for (int j = 0; j <= 6; ++j, fraction = std::nextafter(fraction, 2000.0f))
        out.push_back({dx, dy, cosF, sinF, {500, fraction, -501.75f, 501.75f}});
    }
    return out;
  }();
  return cases;
}

bool NearAt(float u) {
  const float f = u - std::floor(u);
  return f <= kFloatMargin || f >= 1.0f - kFloatMargin;
}

// The cases must be ones where fusing changes the answer, or the loops'
// test below couldn't tell a fused loop from a right one.
TEST(FloatCellsMarginEdges, IncludeValuesWhoseNearFlagFusingWouldFlip) {
  int flips = 0;
  for (const MarginEdgeCase& c : MarginEdgeCases()) {
    const float x = float(c.dx), y = float(c.dy);
    const float fraction = c.b.fraction;
    const bool written = FloatCell(c.dx, c.dy, c.cosF, c.sinF, c.b).near;
    const float inner = y * c.sinF + fraction;
    flips += NearAt(std::fma(x, c.cosF, inner)) != written ||
             NearAt(x * c.cosF + std::fma(y, c.sinF, fraction)) != written ||
             NearAt(std::fma(x, c.cosF, std::fma(y, c.sinF, fraction))) != written;
  }
  EXPECT_GT(flips, int(MarginEdgeCases().size() / 200)) << flips;
}

using CellsLoopFn = std::size_t (*)(const std::uint16_t*, std::size_t, float, float,
                                    const FloatBase&, std::uint32_t, std::uint16_t*, std::uint32_t*,
                                    std::uint16_t*);
struct CellsLoop {
  const char* name;
  CellsLoopFn loop;
  bool (*available)();
  const char* unavailable;  // why the test is skipped where the loop can't run
  friend void PrintTo(const CellsLoop& l, std::ostream* os) { *os << l.name; }
};

class FloatCellsLoop : public testing::TestWithParam<CellsLoop> {};

// Every loop decides as FloatCell does, rounding for rounding: the same cell
// and the same near flag on the edges of the margin, for a pixel in every
// position of a vector group and of the pixels past the last whole group, and
// counts every vote in its slot.
TEST_P(FloatCellsLoop, DecidesTheMarginsEdgesAsFloatCell) {
  const CellsLoop& l = GetParam();
  if (!l.available()) GTEST_SKIP() << l.unavailable;
  constexpr std::size_t n = kFloatGroup + 3;
  const std::uint32_t stride = FloatCellsFor(kDistanceBins);
  std::vector<std::uint32_t> slots(n + kFloatGroup);
  std::vector<std::uint16_t> lanes(kFloatLanes * stride);
  std::vector<std::uint16_t> nearAt(n);
  int wrong = 0;
  std::string firstWrong;
  for (const MarginEdgeCase& c : MarginEdgeCases()) {
    const FloatVote want = FloatCell(c.dx, c.dy, c.cosF, c.sinF, c.b);
    const std::vector<std::uint16_t> pixels(n + kFloatGroup,
                                            std::uint16_t((c.dy << kTileShift) | c.dx));
    const std::size_t nears = l.loop(pixels.data(), n, c.cosF, c.sinF, c.b, stride, lanes.data(),
                                     slots.data(), nearAt.data());
    bool same = nears == (want.near ? n : 0);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t slot =
          (j % kFloatLanes) * stride + std::size_t(want.cell - kFloatLowestCell);
      same = same && slots[j] == slot;
      if (want.near && j < nears) same = same && nearAt[j] == j;
      // Lane j mod 8 counts pixels j, j + 8, ...: (n - 1 - j) / 8 + 1 of them.
      if (j < kFloatLanes) same = same && lanes[slot] == (n - 1 - j) / kFloatLanes + 1;
    }
    for (std::size_t j = 0; j < kFloatLanes; ++j)
      lanes[j * stride + std::size_t(want.cell - kFloatLowestCell)] = 0;
    if (!same && wrong++ == 0)
      firstWrong = "pixel " + std::to_string(c.dx) + ", " + std::to_string(c.dy) + ", fraction " +
                   std::to_string(c.b.fraction) + ": near " + std::to_string(want.near) +
                   " in FloatCell, " + std::to_string(nears) + " of " + std::to_string(n) +
                   " near in the loop";
  }
  EXPECT_EQ(wrong, 0) << firstWrong;
}

INSTANTIATE_TEST_SUITE_P(
    Loops, FloatCellsLoop,
    testing::Values(
        CellsLoop{"Plain", FloatCellsPlain, [] { return true; }, ""},
        CellsLoop{"Avx2", FloatCellsAvx2, CpuHasAvx2,
                  "this processor has no AVX2, or LINEFINDER_NO_AVX2 is set"},
        CellsLoop{"Avx512", FloatCellsAvx512, CpuHasAvx512,
                  "this processor has no AVX-512 (or LINEFINDER_NO_AVX512 is set): the AVX-512 "
                  "loop can't run here, so its near flags are not checked on this machine"}),
    [](const testing::TestParamInfo<CellsLoop>& info) { return std::string(info.param.name); });

}  // namespace
