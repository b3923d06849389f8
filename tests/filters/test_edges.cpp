#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "bitmap/Errors.hpp"
#include "bitmap/WordArray.hpp"
#include "filters/DetectEdges.hpp"
#include "machine/Threads.hpp"

namespace {

enum class Outcome { Picture, Overflow, Range };

const char* NameOf(Outcome o) {
  return o == Outcome::Picture ? "picture" : o == Outcome::Overflow ? "overflow" : "range";
}

struct Expected {
  Outcome outcome = Outcome::Picture;
  TBitmap picture;  // only for Outcome::Picture
};

bool Fits32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The rule written out with 64-bit arithmetic and colour access, as the
// reference. Pixels are visited in reading order; the first one whose 32-bit
// arithmetic would leave its range (products and running sums in the order
// column offset, then row offset; absolute values; the two channel sums)
// decides the overflow error, the first strength above 65535 the range error.
Expected Reference(const TBitmap& src, const TKernel3x3& k) {
  const int w = src.Width(), h = src.Height();
  std::vector<std::int64_t> strength(std::size_t(w) * std::size_t(h), 0);
  for (int y = 1; y + 1 < h; ++y) {
    for (int x = 1; x + 1 < w; ++x) {
      std::int64_t direct[3] = {}, transposed[3] = {};
      bool overflow = false;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          const TColor p = src.Pixel(x - 1 + i, y - 1 + j);
          const std::int64_t channel[3] = {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF};
          for (int c = 0; c < 3; ++c) {
            const std::int64_t pd = channel[c] * k[j][i], pt = channel[c] * k[i][j];
            direct[c] += pd;
            transposed[c] += pt;
            overflow |= !Fits32(pd) || !Fits32(pt) || !Fits32(direct[c]) || !Fits32(transposed[c]);
          }
        }
      }
      std::int64_t d = 0, t = 0;
      for (int c = 0; c < 3; ++c) {
        overflow |= !Fits32(-direct[c]) || !Fits32(-transposed[c]);
        d += direct[c] < 0 ? -direct[c] : direct[c];
        t += transposed[c] < 0 ? -transposed[c] : transposed[c];
      }
      overflow |= !Fits32(d) || !Fits32(t);
      if (overflow) return {Outcome::Overflow, {}};
      const std::int64_t s = std::max(d, t);
      if (s > 65535) return {Outcome::Range, {}};
      strength[std::size_t(y) * std::size_t(w) + std::size_t(x)] = s;
    }
  }
  const std::int64_t m = strength.empty() ? 0 : *std::max_element(strength.begin(), strength.end());
  Expected e;
  e.picture.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      e.picture.SetPixel(
          x, y,
          8 * strength[std::size_t(y) * std::size_t(w) + std::size_t(x)] > m ? clBlack : clWhite);
  return e;
}

// Runs DetectEdges into dst and reports which way it ended.
Outcome RunEdges(const TBitmap& src, TBitmap& dst, const TKernel3x3& k) {
  try {
    DetectEdges(src, dst, k);
    return Outcome::Picture;
  } catch (const EIntOverflow&) {
    return Outcome::Overflow;
  } catch (const ERangeError&) {
    return Outcome::Range;
  }
}

TKernel3x3 OneEntry(int r, int c, std::int32_t value) {
  TKernel3x3 k{};
  k[r][c] = value;
  return k;
}

TKernel3x3 Times(const TKernel3x3& k, std::int32_t f) {
  TKernel3x3 r = k;
  for (auto& row : r)
    for (auto& e : row) e *= f;
  return r;
}

class Random {
public:
  explicit Random(unsigned seed) : gen_(seed) {}
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(gen_);
  }

  // Several kinds of content: few colours with flat areas and sharp edges,
  // noise over the full range, and faint noise that lets large kernels
  // through without reaching the 16-bit limit.
  TBitmap Picture(int w, int h) {
    TBitmap b;
    b.SetSize(w, h);
    const int kind = int(Between(0, 2));
    const TColor palette[] = {clBlack, clWhite, RGB(128, 128, 128), clRed, RGB(0, 200, 90)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        TColor c;
        if (kind == 0)
          c = palette[Between(0, 4)];
        else if (kind == 1)
          c = TColor(Between(0, 0xFFFFFF));
        else
          c = RGB(std::uint8_t(Between(0, 3)), std::uint8_t(Between(0, 3)),
                  std::uint8_t(Between(0, 3)));
        b.SetPixel(x, y, c);
      }
    return b;
  }

  // Entries up to 2^bits in magnitude, about a third of them zero.
  TKernel3x3 Kernel(int bits) {
    TKernel3x3 k;
    for (auto& row : k)
      for (auto& e : row) {
        const std::int64_t limit = (std::int64_t(1) << bits) - (bits == 31 ? 1 : 0);
        e = Between(0, 2) == 0 ? 0 : std::int32_t(Between(-limit, limit));
      }
    return k;
  }

private:
  std::mt19937_64 gen_;
};

TEST(DetectEdges, AgreesWithTheRuleOnRandomPicturesAndKernels) {
  Random rnd(20240611);
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3},  {2, 6},
                                       {6, 2}, {4, 4}, {3, 7}, {7, 3}, {17, 9}, {31, 23}};
  const int kernelBits[] = {0, 1, 2, 4, 8, 12, 16, 20, 22, 23, 24, 28, 31};
  int seen[3] = {};
  for (auto [w, h] : sizes) {
    for (int trial = 0; trial < 60; ++trial) {
      const TKernel3x3 k = trial == 0 ? EdgeKernel : rnd.Kernel(kernelBits[trial % 13]);
      const TBitmap src = rnd.Picture(w, h);
      const Expected want = Reference(src, k);
      ++seen[int(want.outcome)];
      const std::string what = std::to_string(w) + "x" + std::to_string(h) + " trial " +
                               std::to_string(trial) + ", expected " + NameOf(want.outcome);

      TBitmap dst = rnd.Picture(int(rnd.Between(0, 5)), int(rnd.Between(0, 5)));
      ASSERT_EQ(RunEdges(src, dst, k), want.outcome) << what;
      EXPECT_EQ(dst.Width(), w) << what;
      EXPECT_EQ(dst.Height(), h) << what;
      if (want.outcome == Outcome::Picture) {
        EXPECT_EQ(dst, want.picture) << what;
      }

      TBitmap same = src;
      ASSERT_EQ(RunEdges(same, same, k), want.outcome) << what << ", in place";
      if (want.outcome == Outcome::Picture) {
        EXPECT_EQ(same, want.picture) << what << ", in place";
      } else {
        EXPECT_EQ(same, src) << what << ", an error must come before any pixel is written";
      }
    }
  }
  // The mix of pictures and kernels must reach every ending.
  EXPECT_GT(seen[int(Outcome::Picture)], 100);
  EXPECT_GT(seen[int(Outcome::Overflow)], 20);
  EXPECT_GT(seen[int(Outcome::Range)], 20);
}

TEST(DetectEdges, EdgeKernelAgreesWithTheRuleAtEveryWidth) {
  // EdgeKernel takes its own vectorized path: every width up to a few vector
  // lengths (so every length of the plain loop after the vectors), heights
  // around the three-row minimum, and pictures large enough to be split
  // between two threads, odd sizes included.
  Random rnd(99);
  std::vector<std::pair<int, int>> sizes;
  for (int w = 1; w <= 70; ++w)
    for (int h = 1; h <= 5; ++h) sizes.push_back({w, h});
  sizes.insert(sizes.end(), {{613, 457}, {1024, 257}, {517, 1031}, {3, 90000}});
  for (auto [w, h] : sizes) {
    const TBitmap src = rnd.Picture(w, h);
    const Expected want = Reference(src, EdgeKernel);
    ASSERT_EQ(want.outcome, Outcome::Picture);
    TBitmap dst;
    DetectEdges(src, dst, EdgeKernel);
    EXPECT_EQ(dst, want.picture) << w << "x" << h;
    TBitmap same = src;
    DetectEdges(same, same, EdgeKernel);
    EXPECT_EQ(same, want.picture) << w << "x" << h << ", in place";
  }
}

// The picture is split into bands of rows, one thread each, as many as the
// budget allows; the cut comes from the largest strength of all of them. Faint
// noise everywhere and one strong square in the last rows, so a band that cut
// at its own largest strength would turn its noise black; sizes where the
// rows, not the budget, limit the bands.
TEST(DetectEdges, EdgeKernelGivesTheRulesMapInAnyNumberOfBands) {
  Random rnd(27);
  for (const auto& [w, h] : {std::pair{1100, 977}, {400000, 4}, {3, 420000}}) {
    TBitmap src;
    src.SetSize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src.SetPixel(x, y, TColor(rnd.Between(0, 3) * 0x010101));
    for (int y = h - std::min(h, 40); y < h - 1; ++y)
      for (int x = 0; x < std::min(w, 40); ++x) src.SetPixel(x, y, clWhite);
    const Expected want = Reference(src, EdgeKernel);
    ASSERT_EQ(want.outcome, Outcome::Picture);
    for (const int threads : {1, 2, 3, 5, 8}) {
      const TThreadLimit limit(threads);
      TBitmap dst;
      DetectEdges(src, dst, EdgeKernel);
      EXPECT_EQ(dst, want.picture) << w << "x" << h << ", " << threads << " threads";
      TBitmap same = src;
      DetectEdges(same, same, EdgeKernel);
      EXPECT_EQ(same, want.picture) << w << "x" << h << ", " << threads << " threads, in place";
    }
  }
}

struct PatternCase {
  const char* name;
  std::vector<std::string> picture;
  std::vector<std::string> edges;
};

class DetectEdgesPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(DetectEdgesPattern, GivesTheExpectedMap) {
  TBitmap dst;
  DetectEdges(FromRows(GetParam().picture), dst, EdgeKernel);
  EXPECT_EQ(dst, FromRows(GetParam().edges));
}

INSTANTIATE_TEST_SUITE_P(
    EdgeKernel, DetectEdgesPattern,
    testing::Values(
        PatternCase{"Uniform",
                    {"gggggg", "gggggg", "gggggg", "gggggg"},
                    {"......", "......", "......", "......"}},
        // Rows 0..2 black, the rest white: rows 2 and 3 carry strength 2295.
        PatternCase{"HalfBlackRows",
                    {"######", "######", "######", "......", "......", "......"},
                    {"......", "......", ".####.", ".####.", "......", "......"}},
        PatternCase{"HalfBlackColumns",
                    {"##.....", "##.....", "##.....", "##.....", "##....."},
                    {".......", ".##....", ".##....", ".##....", "......."}},
        // The pixel itself has both responses 0; its neighbours 765 each.
        PatternCase{"SingleWhitePixel",
                    {"#######", "#######", "#######", "###.###", "#######", "#######", "#######"},
                    {".......", ".......", "..###..", "..#.#..", "..###..", ".......", "......."}},
        // The red pixel gives its neighbours 255, not more than an eighth of
        // the edge's 2295, so only the edge shows.
        PatternCase{"WeakPixelNextToStrongEdge",
                    {"########..", "########..", "##R#####..", "########..", "########.."},
                    {"..........", ".......##.", ".......##.", ".......##.", ".........."}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ThresholdCase {
  const char* name;
  // The largest strength: 2295 from a black/white edge, else 765 from a white pixel.
  bool whiteHalf;
  int probeSum;  // channel sum of the probe pixel, which is the strength of its neighbours
  bool neighboursBlack;
};

class DetectEdgesThreshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(DetectEdgesThreshold, BlackOnlyWhenEightTimesTheStrengthExceedsTheMaximum) {
  const auto& c = GetParam();
  TBitmap src = Uniform(14, 7, clBlack);
  if (c.whiteHalf)
    for (int y = 0; y < 7; ++y)
      for (int x = 10; x < 14; ++x) src.SetPixel(x, y, clWhite);
  else
    src.SetPixel(10, 3, clWhite);
  const int red = std::min(c.probeSum, 255);
  src.SetPixel(3, 3, RGB(std::uint8_t(red), std::uint8_t(c.probeSum - red), 0));

  TBitmap dst;
  DetectEdges(src, dst, EdgeKernel);
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x)
      EXPECT_EQ(dst.Pixel(x, y), (x == 3 && y == 3) || !c.neighboursBlack ? clWhite : clBlack)
          << "(" << x << ", " << y << ")";
  EXPECT_EQ(dst.Pixel(c.whiteHalf ? 9 : 11, 3), clBlack) << "the strongest pixel";
}

INSTANTIATE_TEST_SUITE_P(
    AtTheLimit, DetectEdgesThreshold,
    testing::Values(ThresholdCase{"EqualTo2295IsWhite", true, 286, false},  // 8 * 286 = 2288
                    ThresholdCase{"Above2295IsBlack", true, 287, true},     // 8 * 287 = 2296
                    ThresholdCase{"Below765IsWhite", false, 95, false},     // 8 * 95 = 760
                    ThresholdCase{"Above765IsBlack", false, 96, true}),     // 8 * 96 = 768
    [](const auto& info) { return std::string(info.param.name); });

struct OrientationCase {
  const char* name;
  int row, column;  // the kernel's only non-zero entry, 1
  std::vector<std::string> edges;
};

class DetectEdgesOrientation : public testing::TestWithParam<OrientationCase> {};

TEST_P(DetectEdgesOrientation, LaysTheKernelOverTheNeighbourhoodUnflipped) {
  // With K[0][1] = 1 a pixel's strength is the larger of the channel sums of
  // the pixels above it (direct) and to its left (transposed): the white pixel
  // darkens the pixel below it and the one to its right.
  const auto& c = GetParam();
  TBitmap dst;
  DetectEdges(FromRows({"#####", "#####", "##.##", "#####", "#####"}), dst,
              OneEntry(c.row, c.column, 1));
  EXPECT_EQ(dst, FromRows(c.edges));
}

INSTANTIATE_TEST_SUITE_P(
    OneEntry, DetectEdgesOrientation,
    testing::Values(
        OrientationCase{"TopMiddle", 0, 1, {".....", ".....", "...#.", "..#..", "....."}},
        OrientationCase{"LeftMiddle", 1, 0, {".....", ".....", "...#.", "..#..", "....."}},
        OrientationCase{"BottomMiddle", 2, 1, {".....", "..#..", ".#...", ".....", "....."}},
        OrientationCase{"TopLeft", 0, 0, {".....", ".....", ".....", "...#.", "....."}},
        OrientationCase{"BottomLeft", 2, 0, {".....", "...#.", ".....", ".#...", "....."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectEdges, OuterRingIsAlwaysWhite) {
  // Noise, so that every interior pixel has a strength, and kernels that make
  // the ring's neighbours the strongest.
  Random rnd(7);
  for (const TKernel3x3& k :
       {EdgeKernel, OneEntry(0, 0, 1), OneEntry(2, 2, 1), OneEntry(1, 1, 1)}) {
    for (auto [w, h] : {std::pair{3, 3}, {5, 4}, {12, 9}}) {
      TBitmap src;
      src.SetSize(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src.SetPixel(x, y, TColor(rnd.Between(0, 0xFFFFFF)));
      TBitmap dst;
      DetectEdges(src, dst, k);
      for (int x = 0; x < w; ++x) {
        EXPECT_EQ(dst.Pixel(x, 0), clWhite) << w << "x" << h << " x " << x;
        EXPECT_EQ(dst.Pixel(x, h - 1), clWhite) << w << "x" << h << " x " << x;
      }
      for (int y = 0; y < h; ++y) {
        EXPECT_EQ(dst.Pixel(0, y), clWhite) << w << "x" << h << " y " << y;
        EXPECT_EQ(dst.Pixel(w - 1, y), clWhite) << w << "x" << h << " y " << y;
      }
    }
  }
}

TEST(DetectEdges, InPlaceEqualsIntoASecondBitmap) {
  const TBitmap src = AllDifferent(37, 11);
  TBitmap separate;
  DetectEdges(src, separate, EdgeKernel);
  TBitmap same = AllDifferent(37, 11);
  DetectEdges(same, same, EdgeKernel);
  EXPECT_EQ(same, separate);
  EXPECT_EQ(src, AllDifferent(37, 11)) << "the source must not change";
}

TEST(DetectEdges, PicturesUnderThreeInEitherDirectionComeOutWhite) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {1, 7}, {7, 1}, {2, 9}, {9, 2}}) {
    TBitmap dst;
    DetectEdges(AllDifferent(w, h), dst, EdgeKernel);
    EXPECT_EQ(dst, Uniform(w, h, clWhite)) << w << "x" << h;
  }
  for (auto [w, h] : {std::pair{0, 0}, {0, 4}, {4, 0}}) {
    TBitmap src;
    src.SetSize(w, h);
    TBitmap dst = Uniform(3, 3, clRed);
    DetectEdges(src, dst, EdgeKernel);
    EXPECT_EQ(dst.Width(), w);
    EXPECT_EQ(dst.Height(), h);
  }
}

TEST(DetectEdges, TargetTakesTheSourceSize) {
  const TBitmap src = FromRows({"##...", "##...", "##...", "##..."});
  const TBitmap want = FromRows({".....", ".##..", ".##..", "....."});
  for (auto [w, h] : {std::pair{0, 0}, {1, 6}, {8, 1}, {9, 9}, {5, 4}}) {
    TBitmap dst = Uniform(w, h, RGB(1, 2, 3));
    DetectEdges(src, dst, EdgeKernel);
    EXPECT_EQ(dst, want) << "target was " << w << "x" << h;
  }
}

struct ErrorCase {
  const char* name;
  TKernel3x3 kernel;
  TBitmap picture;  // 3 x 3, so only the centre is computed
  Outcome outcome;
};

class DetectEdgesLargeKernel : public testing::TestWithParam<ErrorCase> {};

TEST_P(DetectEdgesLargeKernel, RaisesAfterResizingAndBeforeAnyPixel) {
  const auto& c = GetParam();
  TBitmap dst = Uniform(1, 1, RGB(1, 2, 3));
  EXPECT_EQ(RunEdges(c.picture, dst, c.kernel), c.outcome);
  EXPECT_EQ(dst.Width(), 3);
  EXPECT_EQ(dst.Height(), 3);
  if (c.outcome == Outcome::Picture) {
    EXPECT_EQ(dst, Reference(c.picture, c.kernel).picture);
  } else {
    EXPECT_EQ(dst.Pixel(0, 0), RGB(1, 2, 3)) << "no pixel may be written";
    EXPECT_EQ(dst.Pixel(2, 2), clBlack) << "added pixels stay as the resize left them";
  }
}

TBitmap Uniform3(TColor c) { return Uniform(3, 3, c); }

// Red 128 at (0, 0) and (1, 0), red 1 at (0, 1). With the kernel below the
// direct sums, column by column, run 128a, 127a, 255a and the transposed ones
// 128a, 129a, a: all within 32 bits, so the strength 255a ends in the range
// error. Summed row by row the direct response would reach 256a = 2^31.
TBitmap OrderSensitive() {
  TBitmap b = Uniform3(clBlack);
  b.SetPixel(0, 0, RGB(128, 0, 0));
  b.SetPixel(1, 0, RGB(128, 0, 0));
  b.SetPixel(0, 1, RGB(1, 0, 0));
  return b;
}

// 765 * 2807168 = 2147483520 still fits in 32 bits, 765 * 2807169 does not.
INSTANTIATE_TEST_SUITE_P(
    Limits, DetectEdgesLargeKernel,
    testing::Values(ErrorCase{"ProductOverflows", OneEntry(1, 1, 1 << 30), Uniform3(RGB(2, 0, 0)),
                              Outcome::Overflow},
                    ErrorCase{"SumOfProductsOverflows",
                              {{{1 << 23, 1 << 23, 0}, {0, 0, 0}, {0, 0, 0}}},
                              Uniform3(RGB(255, 0, 0)),
                              Outcome::Overflow},
                    ErrorCase{"AbsoluteValueOfSmallestOverflows", OneEntry(1, 1, -(1 << 24)),
                              Uniform3(RGB(128, 0, 0)), Outcome::Overflow},
                    ErrorCase{"ChannelSumOverflows", OneEntry(1, 1, 2807169), Uniform3(clWhite),
                              Outcome::Overflow},
                    ErrorCase{"ChannelSumFitsButStrengthTooLarge", OneEntry(1, 1, 2807168),
                              Uniform3(clWhite), Outcome::Range},
                    ErrorCase{"StrengthOneAbove16Bits", OneEntry(1, 1, 256),
                              Uniform3(RGB(255, 1, 0)), Outcome::Range},
                    ErrorCase{"StrengthAt16BitLimitIsStored", OneEntry(1, 1, 257),
                              Uniform3(RGB(255, 0, 0)), Outcome::Picture},
                    ErrorCase{"HugeButCancellingKernel",
                              {{{1 << 30, -(1 << 30), 0}, {0, 0, 0}, {0, 0, 0}}},
                              Uniform3(clBlack),
                              Outcome::Picture},
                    ErrorCase{"AdditionOrderDecidesTheError",
                              {{{1 << 23, 1 << 23, 0}, {-(1 << 23), 0, 0}, {0, 0, 0}}},
                              OrderSensitive(),
                              Outcome::Range}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectEdges, ScaledEdgeKernelRaisesRangeErrorOnAStrongEdge) {
  // 100 * EdgeKernel: strengths up to 229500, far from any 32-bit limit.
  const TBitmap src = FromRows({"##...", "##...", "##..."});
  TBitmap dst;
  EXPECT_THROW(DetectEdges(src, dst, Times(EdgeKernel, 100)), ERangeError);
  EXPECT_EQ(dst.Width(), 5);
  EXPECT_EQ(dst.Height(), 3);
  EXPECT_NO_THROW(DetectEdges(src, dst, Times(EdgeKernel, 28)));  // 28 * 2295 = 64260
  EXPECT_EQ(dst, FromRows({".....", ".##..", "....."}));
}

TEST(DetectEdges, HasNoWidthLimit) {
  // Wider than a 32,768-byte row: the edge near the far end is found.
  const int w = 11000;
  TBitmap src = Uniform(w, 4, clBlack);
  for (int y = 0; y < 4; ++y)
    for (int x = 10990; x < w; ++x) src.SetPixel(x, y, clWhite);
  TBitmap dst;
  DetectEdges(src, dst, EdgeKernel);
  TBitmap want = Uniform(w, 4, clWhite);
  for (int y = 1; y <= 2; ++y) {
    want.SetPixel(10989, y, clBlack);
    want.SetPixel(10990, y, clBlack);
  }
  EXPECT_EQ(dst, want);
}

struct MaxCase {
  const char* name;
  int rows, cells;
  std::vector<std::pair<std::pair<int, int>, int>> values;  // [row][cell] = value
  std::uint16_t max;
};

class MaxWordValueCase : public testing::TestWithParam<MaxCase> {};

TEST_P(MaxWordValueCase, FindsTheLargestCell) {
  const auto& c = GetParam();
  TWordMatrix a(c.rows, c.cells);
  for (const auto& [at, v] : c.values) a.Set(at.first, at.second, v);
  EXPECT_EQ(MaxWordValue(a), c.max);
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, MaxWordValueCase,
    testing::Values(MaxCase{"NoRows", 0, 0, {}, 0}, MaxCase{"NoRowsWithCells", 0, 5, {}, 0},
                    MaxCase{"EmptyRows", 4, 0, {}, 0}, MaxCase{"AllZero", 3, 3, {}, 0},
                    MaxCase{"FirstCell", 3, 4, {{{0, 0}, 9}, {{2, 3}, 8}}, 9},
                    MaxCase{"LastCellOfLastRow", 3, 4, {{{0, 0}, 8}, {{2, 3}, 9}}, 9},
                    MaxCase{"LargestWord", 2, 2, {{{1, 0}, 65535}, {{0, 1}, 65534}}, 65535}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaxWordValue, DefaultArrayGivesZero) { EXPECT_EQ(MaxWordValue(TWordMatrix()), 0); }

}  // namespace
