// The turn of a picture about its centre against a bilinear turn written out
// here in double precision, straight from its definition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>

#include "BitmapText.hpp"
#include "bitmap/TBitmap.hpp"
#include "filters/Rotate.hpp"

namespace {

TBitmap RandomPicture(int w, int h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (std::uint8_t& v : b.ScanLine(y)) v = std::uint8_t(rng());
  return b;
}

// Channel k (0 blue, 1 green, 2 red) of the reference picture at (x, y): the
// point that turns onto (x, y), read bilinearly between the four pixels
// around it, those outside the picture white.
double ReferenceLevel(const TBitmap& src, double degrees, int x, int y, int k) {
  const double a = degrees * std::numbers::pi / 180;
  const double cx = (src.Width() - 1) / 2.0, cy = (src.Height() - 1) / 2.0;
  // Turning counter-clockwise on the screen (rows run down) takes the point
  // (u, v) from the centre to (u cos a + v sin a, -u sin a + v cos a); the
  // source point is the inverse turn of the target.
  const double u = x - cx, v = y - cy;
  const double sx = cx + u * std::cos(a) - v * std::sin(a);
  const double sy = cy + u * std::sin(a) + v * std::cos(a);
  const double fx = std::floor(sx), fy = std::floor(sy);
  const auto at = [&](double px, double py) -> double {
    if (px < 0 || py < 0 || px >= src.Width() || py >= src.Height()) return 255;
    return src.ScanLine(int(py))[3 * int(px) + k];
  };
  const double tx = sx - fx, ty = sy - fy;
  return (1 - ty) * ((1 - tx) * at(fx, fy) + tx * at(fx + 1, fy)) +
         ty * ((1 - tx) * at(fx, fy + 1) + tx * at(fx + 1, fy + 1));
}

struct TurnCase {
  int w, h;
  double degrees;
};

class RotateAgainstReference : public ::testing::TestWithParam<TurnCase> {};

TEST_P(RotateAgainstReference, WithinOneLevelOnEveryChannel) {
  const TurnCase c = GetParam();
  const TBitmap src = RandomPicture(c.w, c.h, std::uint32_t(c.w * 7919 + c.h));
  TBitmap dst;
  Rotate(src, dst, c.degrees);
  ASSERT_EQ(dst.Width(), c.w);
  ASSERT_EQ(dst.Height(), c.h);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      for (int k = 0; k < 3; ++k) {
        const double want = ReferenceLevel(src, c.degrees, x, y, k);
        const int got = dst.ScanLine(y)[3 * x + k];
        ASSERT_LE(std::abs(got - want), 1.0) << "at (" << x << ", " << y << ") channel " << k;
      }
}

INSTANTIATE_TEST_SUITE_P(Pictures, RotateAgainstReference,
                         ::testing::Values(TurnCase{1, 1, 30}, TurnCase{2, 3, 45},
                                           TurnCase{17, 11, 0.37}, TurnCase{17, 11, -0.004},
                                           TurnCase{40, 25, 12.5}, TurnCase{40, 25, -44.9},
                                           TurnCase{64, 48, 90}, TurnCase{33, 33, 180},
                                           TurnCase{31, 64, -137.2}, TurnCase{300, 7, 1.5},
                                           // Large enough to be turned in two bands.
                                           TurnCase{600, 500, -2.25}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) {
                           std::string name = std::to_string(info.param.w) + "x" +
                                              std::to_string(info.param.h) + "_";
                           for (const char ch : std::to_string(info.param.degrees))
                             name += ch == '-' ? 'm' : ch == '.' ? 'p' : ch;
                           return name;
                         });

TEST(Rotate, ByZeroIsAnExactCopy) {
  const TBitmap src = RandomPicture(23, 9, 5);
  TBitmap dst;
  Rotate(src, dst, 0);
  EXPECT_EQ(dst, src);
}

// Counter-clockwise on the screen: what lay right of the centre comes to lie
// above it, and the corners brought in from outside are white.
TEST(Rotate, ByAQuarterTurnCounterClockwiseTakesTheRightToTheTop) {
  const TBitmap src = FromRows({
      "KKKKK",
      "KKKKK",
      "KKKKR",
      "KKKKK",
      "KKKKK",
  });
  TBitmap dst;
  Rotate(src, dst, 90);
  EXPECT_EQ(dst, FromRows({
                     "KKRKK",
                     "KKKKK",
                     "KKKKK",
                     "KKKKK",
                     "KKKKK",
                 }));
  const TBitmap wide = FromRows({
      "KKKK",
      "KKKK",
  });
  Rotate(wide, dst, 90);
  // Turned on end, a 4 x 2 picture covers only the middle of its own frame.
  EXPECT_EQ(dst, FromRows({
                     "WKKW",
                     "WKKW",
                 }));
}

}  // namespace
