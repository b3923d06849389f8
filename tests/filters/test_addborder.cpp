#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "filters/AddBorder.hpp"

namespace {

// The result built the obvious way: every pixel of the grown bitmap takes the
// picture pixel at its coordinates minus one, clamped into the picture.
TBitmap ClampedBorder(const TBitmap& src) {
  const int w = src.Width(), h = src.Height();
  TBitmap b;
  b.SetSize(w + 2, h + 2);
  for (int y = 0; y < h + 2; ++y)
    for (int x = 0; x < w + 2; ++x)
      b.SetPixel(x, y, src.Pixel(std::clamp(x - 1, 0, w - 1), std::clamp(y - 1, 0, h - 1)));
  return b;
}

struct BorderCase {
  const char* name;
  std::vector<std::string> picture;
  std::vector<std::string> bordered;
};

class AddBorderRows : public testing::TestWithParam<BorderCase> {};

TEST_P(AddBorderRows, RepeatsTheNearestPicturePixel) {
  TBitmap b = FromRows(GetParam().picture);
  AddBorder(b);
  EXPECT_EQ(b, FromRows(GetParam().bordered));
}

INSTANTIATE_TEST_SUITE_P(
    Small, AddBorderRows,
    testing::Values(
        BorderCase{"OnePixel", {"R"}, {"RRR", "RRR", "RRR"}},
        BorderCase{"FourColoursBecomeQuadrants", {"RG", "BY"}, {"RRGG", "RRGG", "BBYY", "BBYY"}},
        BorderCase{"SingleRow", {"RGBY"}, {"RRGBYY", "RRGBYY", "RRGBYY"}},
        BorderCase{"SingleColumn", {"R", "G", "B"}, {"RRR", "RRR", "GGG", "BBB", "BBB"}},
        BorderCase{
            "CornersDiffer", {"R.G", "...", "B.Y"}, {"RR.GG", "RR.GG", ".....", "BB.YY", "BB.YY"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddBorder, ShiftsEveryPixelExactlyOnceDespiteTheOverlap) {
  // All pixels differ, so a pixel lost or repeated by the overlapping shift,
  // or a strip copied from the wrong place, shows as a mismatch.
  for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {7, 1}, {1, 6}, {5, 3}, {3, 8}, {64, 47}}) {
    const TBitmap src = AllDifferent(w, h);
    TBitmap b = AllDifferent(w, h);
    AddBorder(b);
    EXPECT_EQ(b, ClampedBorder(src)) << w << "x" << h;
  }
}

TEST(AddBorder, BitmapWithoutPixelsGrowsToZeroedPixels) {
  for (auto [w, h] : {std::pair{0, 0}, {0, 3}, {3, 0}}) {
    TBitmap b;
    b.SetSize(w, h);
    AddBorder(b);
    EXPECT_EQ(b, Uniform(w + 2, h + 2, clBlack)) << w << "x" << h;
  }
}

TEST(AddBorder, HasNoWidthLimit) {
  TBitmap b = AllDifferent(12000, 1);
  const TBitmap src = b;
  AddBorder(b);
  EXPECT_EQ(b, ClampedBorder(src));
}

}  // namespace
