// The ends of a drawn line, and the vote counts as a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "HoughTestSupport.hpp"

void PrintTo(THoughPoint p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }

namespace {

struct EndsCase {
  const char* name;
  int width, height, step, distance;
  THoughLineEnds ends;  // worked out by hand from the line's equation
  friend void PrintTo(const EndsCase& c, std::ostream* os) { *os << c.name; }
};

// The picture with only the line (step, distance) drawn, by DrawHoughLines.
TBitmap Drawn(const EndsCase& c) {
  TBitmap bmp = Uniform(c.width, c.height, clWhite);
  THoughCounter counter = FullCounter();
  counter.Set(c.step, c.distance + kDistanceOffset, 1);
  DrawHoughLines(bmp, bmp, counter, RealTables().sin, RealTables().cos, 1);
  return bmp;
}

THoughLineEnds EndsOf(const EndsCase& c) {
  return HoughLineEnds(c.width, c.height, RealTables().sin, RealTables().cos, c.step, c.distance);
}

class HoughLineEndsCase : public testing::TestWithParam<EndsCase> {};

TEST_P(HoughLineEndsCase, AreTheKnownPixels) {
  const THoughLineEnds got = EndsOf(GetParam()), want = GetParam().ends;
  ASSERT_EQ(got.Painted, want.Painted);
  EXPECT_EQ(got.From, want.From);
  EXPECT_EQ(got.To, want.To);
}

// Every red pixel lies between the ends along the line (measured here in
// double precision with the standard library's sine), and the ends are red.
TEST_P(HoughLineEndsCase, BoundTheRedPixelsOfTheDrawing) {
  const EndsCase& c = GetParam();
  const TBitmap bmp = Drawn(c);
  const THoughLineEnds ends = EndsOf(c);
  const double theta = c.step * std::numbers::pi / kAngleSteps;
  auto along = [&](int x, int y) { return x * std::sin(theta) - y * std::cos(theta); };
  int red = 0;
  const double lo = std::min(along(ends.From.X, ends.From.Y), along(ends.To.X, ends.To.Y));
  const double hi = std::max(along(ends.From.X, ends.From.Y), along(ends.To.X, ends.To.Y));
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (bmp.Pixel(x, y) == clRed) {
        ++red;
        EXPECT_GE(along(x, y), lo - 1e-9) << x << ", " << y;
        EXPECT_LE(along(x, y), hi + 1e-9) << x << ", " << y;
      }
  EXPECT_EQ(red > 0, ends.Painted);
  if (ends.Painted) {
    EXPECT_EQ(bmp.Pixel(ends.From.X, ends.From.Y), clRed);
    EXPECT_EQ(bmp.Pixel(ends.To.X, ends.To.Y), clRed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HoughLineEndsCase,
    testing::Values(EndsCase{"Row", 10, 6, 512, 3, {true, {0, 3}, {9, 3}}},
                    EndsCase{"Column", 10, 6, 0, 4, {true, {4, 0}, {4, 5}}},
                    // x + y = 3 * sqrt(2), about 4.24: from (0, 4) down to (4, 0).
                    EndsCase{"Diagonal", 10, 6, 256, 3, {true, {0, 4}, {4, 0}}},
                    EndsCase{"CornerPixel", 10, 6, 256, 0, {true, {0, 0}, {0, 0}}},
                    // x cos a + y sin a = 2 at 135 degrees: y = x + 2.83, from (0, 3) to (2, 5).
                    EndsCase{"Rising", 10, 6, 768, 2, {true, {0, 3}, {2, 5}}},
                    // The row y = 100 tilted by one step leaves it at x = 164 (see
                    // test_hough_draw's tie between steps 511 and 512).
                    EndsCase{"OneStepOffTheRow", 200, 150, 511, 100, {true, {0, 100}, {199, 99}}},
                    EndsCase{"LeftOfThePicture", 10, 6, 0, -5, {false, {0, 0}, {0, 0}}},
                    EndsCase{"BelowThePicture", 10, 6, 512, 6, {false, {0, 0}, {0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HoughLineEnds, StepsOutsideTheTablesAreRangeErrors) {
  EXPECT_THROW(HoughLineEnds(5, 5, RealTables().sin, RealTables().cos, 1024, 0), ERangeError);
  EXPECT_THROW(HoughLineEnds(5, 5, RealTables().sin, RealTables().cos, -1, 0), ERangeError);
}

// ---- the counts as a picture ----

TColor Grey(std::uint8_t g) { return RGB(g, g, g); }

TEST(HoughVotesPicture, LogarithmicGreyOfEachCell) {
  // With the most votes 7, ln(1 + c) / ln 8 is exactly 0, 1/3, 2/3 and 1.
  THoughCounter counter(2, 4);
  const int counts[2][4] = {{0, 1, 3, 7}, {7, 0, 0, 1}};
  for (int a = 0; a < 2; ++a)
    for (int k = 0; k < 4; ++k) counter.Set(a, k, counts[a][k]);
  TBitmap want;
  want.SetSize(4, 2);
  const std::uint8_t greys[2][4] = {{0, 85, 170, 255}, {255, 0, 0, 85}};
  for (int a = 0; a < 2; ++a)
    for (int k = 0; k < 4; ++k) want.SetPixel(k, a, Grey(greys[a][k]));
  EXPECT_EQ(HoughVotesPicture(counter), want);
}

TEST(HoughVotesPicture, RoundsToTheNearestGrey) {
  // ln 2 / ln 65536 = 1/16: 255 / 16 = 15.94 rounds up to 16.
  THoughCounter counter(1, 3);
  counter.Set(0, 0, 65535);
  counter.Set(0, 1, 1);
  TBitmap want;
  want.SetSize(3, 1);
  want.SetPixel(0, 0, Grey(255));
  want.SetPixel(1, 0, Grey(16));
  want.SetPixel(2, 0, Grey(0));
  EXPECT_EQ(HoughVotesPicture(counter), want);
}

TEST(HoughVotesPicture, ExactHalvesRoundUp) {
  // 1 + count and 1 + most are powers of two 2^a and 2^b, so the grey is
  // exactly 255 a / b; each of these is k + 1/2.
  struct Case {
    int a, b, grey;
  };
  for (const Case& c : {Case{7, 10, 179}, Case{9, 10, 230}, Case{7, 14, 128}, Case{8, 16, 128},
                        Case{1, 2, 128}, Case{3, 6, 128}}) {
    THoughCounter counter(1, 2);
    counter.Set(0, 0, std::uint16_t((1 << c.a) - 1));
    counter.Set(0, 1, std::uint16_t((1 << c.b) - 1));
    EXPECT_EQ(HoughVotesPicture(counter).Pixel(0, 0), Grey(std::uint8_t(c.grey)))
        << "2^" << c.a << " of 2^" << c.b;
  }
}

TEST(HoughVotesPicture, NoVotesIsAllBlackAtTheAccumulatorsSize) {
  EXPECT_EQ(HoughVotesPicture(FullCounter()), Uniform(kDistanceBins, kAngleSteps, clBlack));
}

}  // namespace
