// The real routines against the plain reference, on generated pictures: the
// same counts after voting, and the same pixels, lines and leftover counts
// after drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "HoughReference.hpp"
#include "HoughTestSupport.hpp"
#include "bitmap/Errors.hpp"

namespace {

// Dark pixels of random colours among light ones of random colours, so that
// green and blue never predict the outcome.
TBitmap RandomField(int w, int h, double density, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> chance(0, 1);
  std::uniform_int_distribution<int> byte(0, 255), low(0, 127), high(128, 255);
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int red = chance(rng) < density ? low(rng) : high(rng);
      b.SetPixel(x, y, RGB(std::uint8_t(red), std::uint8_t(byte(rng)), std::uint8_t(byte(rng))));
    }
  return b;
}

// Any colour at all: about half the pixels are dark.
TBitmap RandomColours(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, TColor(rng() & 0xFFFFFF));
  return b;
}

void Segment(TBitmap& b, int x0, int y0, int x1, int y1, TColor c = clBlack) {
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= n; ++i) {
    const int x = n == 0 ? x0 : x0 + int(std::lround(double(x1 - x0) * i / n));
    const int y = n == 0 ? y0 : y0 + int(std::lround(double(y1 - y0) * i / n));
    if (x >= 0 && x < b.Width() && y >= 0 && y < b.Height()) b.SetPixel(x, y, c);
  }
}

// Random segments, some of them thick, on a white picture with sparse noise.
TBitmap RandomLines(int w, int h, int lines, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> px(-w / 4, w + w / 4), py(-h / 4, h + h / 4), thick(1, 3);
  TBitmap b = Uniform(w, h, clWhite);
  for (int i = 0; i < lines; ++i) {
    const int x0 = px(rng), y0 = py(rng), x1 = px(rng), y1 = py(rng), t = thick(rng);
    for (int k = 0; k < t; ++k) Segment(b, x0 + k, y0, x1 + k, y1);
  }
  std::uniform_int_distribution<int> nx(0, w - 1), ny(0, h - 1);
  for (int i = 0; i < w * h / 200; ++i) b.SetPixel(nx(rng), ny(rng), RGB(40, 200, 90));
  return b;
}

TBitmap Outline(int w, int h, int x0, int y0, int x1, int y1) {
  TBitmap b = Uniform(w, h, clWhite);
  Segment(b, x0, y0, x1, y0);
  Segment(b, x1, y0, x1, y1);
  Segment(b, x1, y1, x0, y1);
  Segment(b, x0, y1, x0, y0);
  return b;
}

// Lines of equal length, so that their cells tie.
TBitmap EqualLines() {
  TBitmap b = Uniform(120, 90, clWhite);
  for (const int x : {10, 30, 31, 80}) Segment(b, x, 5, x, 64);
  for (const int y : {20, 70}) Segment(b, 40, y, 99, y);
  Segment(b, 0, 89, 59, 30);
  Segment(b, 119, 89, 60, 30);
  return b;
}

TBitmap TieSegment() {
  TBitmap b = Uniform(200, 150, clWhite);
  Segment(b, 0, 100, 163, 100);
  return b;
}

TBitmap WideSparse() {
  TBitmap b = RandomField(12000, 3, 0.002, 7);
  for (int y = 0; y < 3; ++y) b.SetPixel(11999, y, clBlack);
  return b;
}

struct PictureCase {
  const char* name;
  std::function<TBitmap()> make;
  int lineCount;
  friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

class HoughAgainstReference : public testing::TestWithParam<PictureCase> {};

TEST_P(HoughAgainstReference, SameCountsPixelsAndLines) {
  const auto& t = RealTables();
  TBitmap picture = GetParam().make();
  // A second run works on the first run's result, red lines included.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    THoughCounter counter, want;
    TTrigTable s{}, c{};
    InitHough(counter, s, c);
    want = FullCounter();
    HoughVote(picture, counter, s, c);
    ref::Vote(picture, want, t.sin, t.cos);
    ASSERT_TRUE(SameCounts(counter, want)) << "after voting";

    TBitmap got = picture, expected = picture;
    std::vector<THoughLine> gotLines, wantLines;
    DrawHoughLines(got, got, counter, s, c, GetParam().lineCount, &gotLines);
    ref::Draw(expected, expected, want, t.sin, t.cos, GetParam().lineCount, &wantLines);
    EXPECT_EQ(gotLines, wantLines);
    EXPECT_TRUE(SameCounts(counter, want)) << "after drawing";
    ASSERT_TRUE(got == expected) << "pixels differ";
    picture = got;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, HoughAgainstReference,
    testing::Values(
        PictureCase{"Dense40x30", [] { return RandomField(40, 30, 0.3, 1); }, 10},
        PictureCase{"Sparse160x120", [] { return RandomField(160, 120, 0.02, 2); }, 10},
        PictureCase{"Medium257x93", [] { return RandomField(257, 93, 0.1, 3); }, 10},
        PictureCase{"FarRight700x60", [] { return RandomField(700, 60, 0.01, 4); }, 10},
        PictureCase{"FarDown60x700", [] { return RandomField(60, 700, 0.01, 5); }, 10},
        PictureCase{"Diagonal520x520", [] { return RandomField(520, 520, 0.0015, 6); }, 10},
        PictureCase{"AnyColour100x80", [] { return RandomColours(100, 80, 8); }, 10},
        PictureCase{"OneDarkColumn", [] { return Uniform(1, 300, clBlack); }, 10},
        PictureCase{"OneDarkRow", [] { return Uniform(300, 1, RGB(0, 255, 255)); }, 10},
        PictureCase{"Wide12000x3", WideSparse, 10},
        // Two threads, tiles cut by both ends of the distance range, counts
        // from both directions of every tile.
        PictureCase{"Sparse1100x1100", [] { return RandomField(1100, 1100, 0.02, 15); }, 10},
        PictureCase{"Half300x300", [] { return RandomField(300, 300, 0.5, 16); }, 10},
        // Every row of every tile the ends of the range cut through is dark
        // somewhere, so a row left out at some step shows.
        PictureCase{"Dense720x720", [] { return RandomField(720, 720, 0.3, 22); }, 10},
        PictureCase{"PartTiles65x129", [] { return RandomField(65, 129, 0.4, 18); }, 10},
        PictureCase{"WideLines11000x40", [] { return RandomLines(11000, 40, 3, 17); }, 10},
        PictureCase{"WideField11500x24", [] { return RandomField(11500, 24, 0.05, 20); }, 10},
        PictureCase{"TallField24x11500", [] { return RandomField(24, 11500, 0.05, 21); }, 10},
        PictureCase{"TallDarkColumn", [] { return Uniform(1, 3000, clBlack); }, 10},
        PictureCase{"LongDarkRow", [] { return Uniform(3000, 1, clBlack); }, 10},
        PictureCase{"Lines200x150", [] { return RandomLines(200, 150, 6, 9); }, 10},
        PictureCase{"Lines640x480", [] { return RandomLines(640, 480, 10, 10); }, 12},
        PictureCase{"Lines300x40", [] { return RandomLines(300, 40, 5, 11); }, 10},
        PictureCase{"Outline", [] { return Outline(150, 100, 10, 10, 139, 89); }, 10},
        PictureCase{"OutlineOnTheEdges", [] { return Outline(64, 48, 0, 0, 63, 47); }, 10},
        PictureCase{"EqualLines", EqualLines, 10}, PictureCase{"TieSegment", TieSegment, 3},
        PictureCase{"MorePassesThanVotes",
                    [] {
                      return FromRows({"....", ".#..", "...."});
                    },
                    40},
        PictureCase{"NoDarkPixel", [] { return Uniform(20, 10, clWhite); }, 10},
        PictureCase{"Empty", [] { return TBitmap(); }, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// Straight on the accumulator: many small equal counts make every pass a tie
// and windows overlap, wrap and hit the distance edges.
TEST(HoughAgainstReference, SearchAndClearingOnTiedCounts) {
  const auto& t = RealTables();
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> count(0, 3), step(0, 1023), bin(0, 999);
  THoughCounter counter = FullCounter();
  for (int a = 0; a < kAngleSteps; ++a)
    for (int k = 0; k < kDistanceBins; ++k) counter.Set(a, k, count(rng));
  for (int i = 0; i < 8; ++i) counter.Set(step(rng), bin(rng), 5);
  for (const auto& [a, k] : {std::pair{0, 0}, {1023, 999}, {3, 999}, {1020, 0}, {512, 500}})
    counter.Set(a, k, 6);
  THoughCounter want = counter;
  TBitmap got = RandomField(90, 70, 0.5, 13), expected = got;
  std::vector<THoughLine> gotLines, wantLines;
  DrawHoughLines(got, got, counter, t.sin, t.cos, 60, &gotLines);
  ref::Draw(expected, expected, want, t.sin, t.cos, 60, &wantLines);
  EXPECT_EQ(gotLines, wantLines);
  EXPECT_TRUE(SameCounts(counter, want));
  EXPECT_TRUE(got == expected);
}

// The fast voting rebuilds the state the plain loop leaves at its failing
// vote: here cells near the top are reached by many pixels at many steps.
TEST(HoughAgainstReference, OverflowLeavesTheCountsOfThePlainLoop) {
  const auto& t = RealTables();
  const TBitmap picture = RandomField(260, 260, 0.5, 19);
  THoughCounter counter = FullCounter();
  for (int a = 0; a < kAngleSteps; a += 3) counter.Set(a, 500 + a % 97, 65535 - 15 - a % 7);
  THoughCounter want = counter;
  EXPECT_THROW(HoughVote(picture, counter, t.sin, t.cos), EIntOverflow);
  EXPECT_THROW(ref::Vote(picture, want, t.sin, t.cos), EIntOverflow);
  EXPECT_TRUE(SameCounts(counter, want));
  EXPECT_GT(TotalVotes(counter), TotalVotes(FullCounter()));
}

// The voting takes any tables with entries in -1..1. The real ones have no
// negative sine; these do (a quarter turn on: cos becomes -sin, sin becomes
// cos, and the last half quarter mirrored), so tiles are entered from the
// other side and cut by either end of the distance range.
TEST(HoughAgainstReference, TablesWithNegativeSines) {
  const auto& t = RealTables();
  Tables turned;
  for (std::size_t a = 0; a < std::size_t(kAngleSteps); ++a) {
    turned.cos[a] = a % 2 ? -t.sin[a] : t.cos[a];
    turned.sin[a] = a < 768 ? -t.cos[a] : -t.sin[a];
  }
  const TBitmap picture = RandomField(700, 700, 0.08, 23);
  THoughCounter counter = FullCounter(), want = FullCounter();
  HoughVote(picture, counter, turned.sin, turned.cos);
  ref::Vote(picture, want, turned.sin, turned.cos);
  EXPECT_TRUE(SameCounts(counter, want));
  EXPECT_GT(TotalVotes(counter), 0);
}

TEST(HoughAgainstReference, TargetCopyWithDifferentBitmaps) {
  const auto& t = RealTables();
  const TBitmap picture = RandomLines(120, 100, 4, 14);
  THoughCounter counter = FullCounter(), want = FullCounter();
  HoughVote(picture, counter, t.sin, t.cos);
  ref::Vote(picture, want, t.sin, t.cos);
  TBitmap got = picture, gotTarget = Uniform(2, 2, clRed);
  TBitmap expected = picture, expectedTarget = Uniform(5, 1, clBlack);
  DrawHoughLines(got, gotTarget, counter, t.sin, t.cos, 10);
  ref::Draw(expected, expectedTarget, want, t.sin, t.cos, 10, nullptr);
  EXPECT_TRUE(got == expected);
  EXPECT_TRUE(gotTarget == expectedTarget);
  EXPECT_TRUE(gotTarget == picture);
}

}  // namespace
