// The skew of pages drawn here already turned by known angles: rows of words
// of letter-sized boxes, each pixel dark when the point of the straight page
// it comes from lies in a letter, so no turn of the program's draws them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/PictureFile.hpp"
#include "lines/Skew.hpp"

namespace {

struct TBox {
  double left, top, right, bottom;
};

// A page of `columns` columns of text, letters as boxes, with margins.
std::vector<TBox> Letters(int w, int h, int columns, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<TBox> letters;
  const double margin = 60, gap = 40;
  const double columnWidth = (w - 2 * margin - (columns - 1) * gap) / columns;
  for (int c = 0; c < columns; ++c) {
    // The columns' rows don't line up, and no two rows' edges lie at the
    // same fraction of a pixel, as on a page scanned: a turn of less than a
    // pixel over the page's width shows only in where the rows' edges step
    // from one row of pixels to the next.
    const double pitch = 20.37 + 4 * c;
    const double left = margin + c * (columnWidth + gap);
    for (double top = margin; top + pitch < h - margin; top += pitch) {
      if (rng() % 10 == 0) continue;  // a paragraph's end
      double x = left + 0.45 + (rng() % 6 == 0 ? 30 : 0);
      const double end = left + columnWidth - (rng() % 4 == 0 ? rng() % 200 : 0);
      while (true) {
        const int n = 1 + int(rng() % 9);  // letters in the word
        if (x + n * 9 > end) break;
        for (int i = 0; i < n; ++i, x += 9) {
          const double up = rng() % 3 == 0 ? 4 : 0;  // an ascender
          letters.push_back({x, top + 4 - up, x + 7, top + 12 + (rng() % 5 == 0 ? 3 : 0)});
        }
        x += 6;
      }
    }
  }
  return letters;
}

// The page turned counter-clockwise by `degrees` about its centre, each
// pixel as dark as the share of its area that falls in letters (4 x 4
// points), as a scanner sees it.
TBitmap TurnedPage(int w, int h, int columns, double degrees, std::uint32_t seed) {
  const std::vector<TBox> letters = Letters(w, h, columns, seed);
  // The letters of each row of pixels of the straight page, to look up fast.
  std::vector<std::vector<const TBox*>> byRow(std::size_t(h) + 1);
  for (const TBox& b : letters)
    for (int y = int(std::floor(b.top)); y <= int(std::ceil(b.bottom)) && y <= h; ++y)
      if (y >= 0) byRow[std::size_t(y)].push_back(&b);
  const double a = degrees * std::numbers::pi / 180;
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const auto inLetter = [&](double x, double y) {
    // The straight page's point that the turn takes to (x, y).
    const double u = x - cx, v = y - cy;
    const double sx = cx + u * std::cos(a) - v * std::sin(a);
    const double sy = cy + u * std::sin(a) + v * std::cos(a);
    if (sy < 0 || sy >= h) return false;
    for (const TBox* b : byRow[std::size_t(sy)])
      if (sx >= b->left && sx < b->right && sy >= b->top && sy < b->bottom) return true;
    return false;
  };
  TBitmap page;
  page.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = page.ScanLine(y).data();
    for (int x = 0; x < w; ++x) {
      int dark = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dark += inLetter(x - 0.375 + 0.25 * j, y - 0.375 + 0.25 * i);
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = std::uint8_t(255 - dark * 255 / 16);
    }
  }
  return page;
}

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

// Rows that rise to the right are a positive skew, and straightening turns
// them level again.
TEST(Skew, RisingRowsArePositiveAndStraightenedMeasureLevel) {
  TBitmap page = TurnedPage(850, 1100, 1, 6.2, 11);
  // The first letter of the first row lies lower on the page than its last.
  int firstRowLeft = -1, firstRowRight = -1;
  for (int y = 0; y < page.Height() && (firstRowLeft < 0 || firstRowRight < 0); ++y) {
    if (firstRowLeft < 0 && page.Pixel(80, y) != clWhite) firstRowLeft = y;
    if (firstRowRight < 0 && page.Pixel(700, y) != clWhite) firstRowRight = y;
  }
  ASSERT_GT(firstRowLeft, firstRowRight) << "the fixture's rows don't rise to the right";
  TSkew found;
  const TBitmap straight = DeskewCommand(page, &found);
  EXPECT_NEAR(found.Degrees, 6.2, 0.02);
  EXPECT_NEAR(FindSkew(straight).Degrees, 0, 0.02);
  EXPECT_NEAR(FindSkew(StraightenBy(page, 6.2)).Degrees, 0, 0.02);
}

TBitmap Filled(int w, int h, std::uint8_t level) {
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (std::uint8_t& v : b.ScanLine(y)) v = level;
  return b;
}

TBitmap Noise(int w, int h) {
  std::mt19937 rng(3);
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, rng() % 2 ? clBlack : clWhite);
  return b;
}

// Nothing to go by: confidence 0, no angle, and deskew leaves the page as it
// was, to the last pixel.
TEST(Skew, PagesWithoutRowsHaveNoConfidenceAndStayUnchanged) {
  std::vector<std::pair<std::string, TBitmap>> pages = {
      {"blank", Filled(850, 1100, 255)},
      {"black", Filled(850, 1100, 0)},
      {"noise", Noise(850, 1100)},
      {"tiny", Filled(3, 2, 0)},
      {"empty", TBitmap()},
  };
  if (const char* dir = std::getenv("LINEFINDER_SAMPLES"))
    for (const char* name : {"rocket.bmp", "camera.bmp", "brick.bmp"})
      pages.emplace_back(name, LoadPictureFile(std::string(dir) + "/" + name));
  ASSERT_EQ(pages.size(), 8u) << "the sample photographs weren't found";
  for (const auto& [name, page] : pages) {
    TSkew skew{1, 1};
    const TBitmap result = DeskewCommand(page, &skew);
    EXPECT_EQ(skew.Confidence, 0) << name;
    EXPECT_EQ(skew.Degrees, 0) << name;
    EXPECT_EQ(result, page) << name;
  }
}

}  // namespace
