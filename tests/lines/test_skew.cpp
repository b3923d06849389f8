// The skew of pages drawn here already turned by known angles.
#include <gtest/gtest.h>

#include <string>

#include "SkewPages.hpp"
#include "bitmap/TBitmap.hpp"
#include "lines/Skew.hpp"

namespace {

using namespace skewpages;

struct SkewCase {
  double degrees;
  int columns;
};

class SkewOfTurnedPages : public ::testing::TestWithParam<SkewCase> {};

// Rows of equal boxes whose edges lie on a few lines only are harder than
// printed text: under a degree the edges step once or twice across the page,
// and the finder is off by up to 0.08 degrees there (Leptonica's by up to
// 0.22). Printed pages are held to 0.02 degrees by the bench.
TEST_P(SkewOfTurnedPages, IsFoundWithinATenthOfADegree) {
  const SkewCase c = GetParam();
  const TBitmap page = TurnedPage(850, 1100, c.columns, c.degrees, 7);
  const TSkew skew = FindSkew(page);
  EXPECT_NEAR(skew.Degrees, c.degrees, 0.1);
  EXPECT_GE(skew.Confidence, 0.5);
  EXPECT_LE(skew.Confidence, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Angles, SkewOfTurnedPages,
                         ::testing::Values(SkewCase{0, 1}, SkewCase{0.05, 1}, SkewCase{-0.3, 2},
                                           SkewCase{0.77, 1}, SkewCase{-3.1, 2}, SkewCase{12.5, 1},
                                           SkewCase{-27.04, 2}, SkewCase{44.5, 1},
                                           SkewCase{-44.9, 1}),
                         [](const ::testing::TestParamInfo<SkewCase>& info) {
                           std::string name = std::to_string(info.param.columns) + "col_";
                           for (const char ch : std::to_string(info.param.degrees))
                             name += ch == '-' ? 'm' : ch == '.' ? 'p' : ch;
                           return name;
                         });

// Rows that rise to the right are a positive skew.
TEST(Skew, RisingRowsArePositive) {
  const TBitmap page = TurnedPage(850, 1100, 1, 6.2, 11);
  // The first letter of the first row lies lower on the page than its last.
  int firstRowLeft = -1, firstRowRight = -1;
  for (int y = 0; y < page.Height() && (firstRowLeft < 0 || firstRowRight < 0); ++y) {
    if (firstRowLeft < 0 && page.Pixel(80, y) != clWhite) firstRowLeft = y;
    if (firstRowRight < 0 && page.Pixel(700, y) != clWhite) firstRowRight = y;
  }
  ASSERT_GT(firstRowLeft, firstRowRight) << "the fixture's rows don't rise to the right";
  EXPECT_NEAR(FindSkew(page).Degrees, 6.2, 0.02);
}

// Nothing to go by: confidence 0 and no angle.
TEST(Skew, PagesWithoutRowsHaveNoConfidence) {
  for (const auto& [name, page] : PagesWithoutRows()) {
    const TSkew skew = FindSkew(page);
    EXPECT_EQ(skew.Confidence, 0) << name;
    EXPECT_EQ(skew.Degrees, 0) << name;
  }
}

}  // namespace
