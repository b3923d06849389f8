// The deskew command turns a page by the skew it finds, the right way round,
// and leaves a page with nothing to go by as it was.
#include <gtest/gtest.h>

#include "SkewPages.hpp"
#include "bitmap/TBitmap.hpp"
#include "commands/ImageCommands.hpp"
#include "lines/Skew.hpp"

namespace {

using namespace skewpages;

// Rows that rise to the right are a positive skew, and straightening turns
// them level again.
TEST(Deskew, StraightenedRisingRowsMeasureLevel) {
  const TBitmap page = TurnedPage(850, 1100, 1, 6.2, 11);
  TSkew found;
  const TBitmap straight = DeskewCommand(page, &found);
  EXPECT_NEAR(found.Degrees, 6.2, 0.02);
  EXPECT_NEAR(FindSkew(straight).Degrees, 0, 0.02);
  EXPECT_NEAR(FindSkew(StraightenBy(page, 6.2)).Degrees, 0, 0.02);
}

// Nothing to go by: no skew, and the page stays as it was, to the last pixel.
TEST(Deskew, PagesWithoutRowsStayUnchanged) {
  for (const auto& [name, page] : PagesWithoutRows()) {
    TSkew skew{1, 1};
    const TBitmap result = DeskewCommand(page, &skew);
    EXPECT_EQ(skew.Confidence, 0) << name;
    EXPECT_EQ(skew.Degrees, 0) << name;
    EXPECT_EQ(result, page) << name;
  }
}

}  // namespace
