// Where the picture lies in the paint box and its reduced levels, without a
// window: the zoom steps and the halving of the pyramid's levels, block by
// block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "view/Pyramid.hpp"
#include "view/ZoomView.hpp"

namespace {

TEST(Pyramid, AveragesBlocksAndKeepsTheLineColour) {
  struct Case {
    const char* what;
    std::vector<std::string> picture, half;
  };
  const Case cases[] = {
      {"checks average to grey", {"#.#.", ".#.#"}, {"gg"}},
      {"one red pixel takes its block", {"....", ".R.."}, {"R."}},
      {"odd edges average what they hold", {"#.R", ".#."}, {"gR"}},
      {"odd bottom row", {"##", "..", "R."}, {"g", "R"}},
      {"colours average channel by channel", {"CM", "Y#"}, {"g"}},
  };
  for (const Case& c : cases) {
    TBitmap half;
    HalvePicture(FromRows(c.picture), half);
    EXPECT_EQ(half, FromRows(c.half)) << c.what;
  }
  // Near the line colour is no line: it is averaged like any other.
  TBitmap nearRed = Uniform(2, 1, RGB(254, 0, 0));
  nearRed.SetPixel(1, 0, RGB(0, 0, 0));
  TBitmap half;
  HalvePicture(nearRed, half);
  EXPECT_EQ(half.Pixel(0, 0), RGB(127, 0, 0));
}

// The block rule pixel by pixel: the line colour if any pixel of the block
// has it, else each channel's rounded mean.
TColor Block(const TBitmap& p, int x, int y) {
  int sum[3] = {0, 0, 0}, n = 0;
  for (int yy = 2 * y; yy < std::min(2 * y + 2, p.Height()); ++yy)
    for (int xx = 2 * x; xx < std::min(2 * x + 2, p.Width()); ++xx, ++n) {
      if (p.Pixel(xx, yy) == clRed) return clRed;
      for (int c = 0; c < 3; ++c) sum[c] += int(p.Pixel(xx, yy) >> (8 * c)) & 0xFF;
    }
  const auto mean = [&](int c) { return std::uint8_t((sum[c] + n / 2) / n); };
  return RGB(mean(0), mean(1), mean(2));
}

TEST(Pyramid, WidePicturesFollowTheBlockRuleEverywhere) {
  // Wide enough for blocks done eight at a time and a rest; line pixels at
  // every place in a block and in each row, and pixels one byte off the line
  // colour, which must not count.
  for (const int w : {16, 33, 70}) {
    TBitmap p = AllDifferent(w, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < w; ++x) {
        if ((x * 5 + y * 3) % 11 == 0) p.SetPixel(x, y, clRed);
        if ((x * 7 + y) % 13 == 0) p.SetPixel(x, y, RGB(255, 1, 0));
        if ((x + y * 5) % 17 == 0) p.SetPixel(x, y, RGB(255, 0, 1));
      }
    TBitmap half;
    HalvePicture(p, half);
    ASSERT_EQ(half.Width(), (w + 1) / 2);
    ASSERT_EQ(half.Height(), 4);
    for (int y = 0; y < half.Height(); ++y)
      for (int x = 0; x < half.Width(); ++x)
        ASSERT_EQ(half.Pixel(x, y), Block(p, x, y))
            << "block " << x << "," << y << " of width " << w;
  }
}

TEST(Pyramid, LevelsHalveDownToOnePixel) {
  const TBitmap picture = AllDifferent(5, 3);
  TPyramid levels;
  const int sizes[][2] = {{3, 2}, {2, 1}, {1, 1}, {1, 1}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(levels.Level(picture, k).Width(), sizes[k - 1][0]) << k;
    EXPECT_EQ(levels.Level(picture, k).Height(), sizes[k - 1][1]) << k;
  }
  TBitmap once;
  HalvePicture(picture, once);
  EXPECT_EQ(levels.Level(picture, 1), once);
  // Kept until cleared, then made from the picture given.
  const TBitmap other = Uniform(5, 3, clRed);
  EXPECT_EQ(levels.Level(other, 1), once);
  levels.Clear();
  EXPECT_EQ(levels.Level(other, 1), Uniform(3, 2, clRed));
}

TEST(Pyramid, TwoLevelPicturesAreOnlyBlackWhiteAndTheLineColour) {
  struct Case {
    const char* what;
    std::vector<std::string> picture;
    bool twoLevel;
  };
  const Case cases[] = {
      {"a binarized page", {"#..#", ".##."}, true},
      {"with a line drawn", {"#R.#", ".#R."}, true},
      {"grey", {"#.g."}, false},
      {"a colour", {"#.C."}, false},
      {"all white", {"...."}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTwoLevel(FromRows(c.picture)), c.twoLevel) << c.what;
  TBitmap nearBlack = Uniform(3, 1, clWhite);
  nearBlack.SetPixel(1, 0, RGB(0, 0, 1));
  EXPECT_FALSE(IsTwoLevel(nearBlack));
  TBitmap nearLine = Uniform(3, 1, clWhite);
  nearLine.SetPixel(1, 0, RGB(255, 1, 0));
  EXPECT_FALSE(IsTwoLevel(nearLine));
}

// Every level of a two-level picture against its definition, read from the
// picture itself: the line colour where the level's 2^k x 2^k block holds
// it, else black where it holds a black pixel, else white.
TEST(Pyramid, ALevelOfATwoLevelPictureKeepsEveryDarkPixelOfItsBlock) {
  for (const auto [w, h] : {std::pair{203, 77}, {64, 64}, {1, 9}}) {
    TBitmap p = Uniform(w, h, clWhite);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if ((x + 2 * y) % 29 == 0 || y == h / 3) p.SetPixel(x, y, clBlack);
        if ((3 * x + y) % 97 == 5) p.SetPixel(x, y, clRed);
      }
    ASSERT_TRUE(IsTwoLevel(p));
    TPyramid levels;
    for (int k = 1; k <= 5; ++k) {
      const TBitmap& level = levels.Level(p, k);
      const int side = 1 << k;
      ASSERT_EQ(level.Width(), std::max(1, (w + side - 1) / side));
      for (int y = 0; y < level.Height(); ++y)
        for (int x = 0; x < level.Width(); ++x) {
          bool red = false, black = false;
          for (int yy = y * side; yy < std::min(h, (y + 1) * side); ++yy)
            for (int xx = x * side; xx < std::min(w, (x + 1) * side); ++xx) {
              red = red || p.Pixel(xx, yy) == clRed;
              black = black || p.Pixel(xx, yy) == clBlack;
            }
          const TColor want = red ? clRed : black ? clBlack : clWhite;
          ASSERT_EQ(level.Pixel(x, y), want)
              << w << " x " << h << ", level " << k << ", pixel " << x << "," << y;
        }
    }
  }
  // Any other picture is still averaged.
  const TBitmap photo = AllDifferent(9, 5);
  TPyramid levels;
  TBitmap half;
  HalvePicture(photo, half);
  EXPECT_EQ(levels.Level(photo, 1), half);
  TBitmap dark;
  HalveDarkest(FromRows({"#.", ".."}), dark);
  EXPECT_EQ(dark, FromRows({"#"}));
}

TEST(ZoomSteps, EveryPowerOfTwoFrom1Over32To32InOrder) {
  TZoomView view;
  view.SetBox(400, 300);
  view.ShowNew(100, 100);
  for (int i = 0; i < 40; ++i) view.Zoom(-1);
  EXPECT_EQ(view.Scale(), 1.0 / 32) << "the smallest step";
  std::vector<double> seen{view.Scale()};
  for (int i = 0; i < 40; ++i) {
    view.Zoom(1);
    if (view.Scale() != seen.back()) seen.push_back(view.Scale());
  }
  EXPECT_EQ(seen.back(), 32);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  for (int e = -5; e <= 5; ++e)
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::ldexp(1.0, e)), seen.end()) << "2^" << e;
  for (std::size_t i = seen.size() - 1; i-- > 0;) {
    view.Zoom(-1);
    EXPECT_EQ(view.Scale(), seen[i]) << "down again, step " << i;
  }
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i] / seen[i - 1], 1.5 + 1e-12);
}

TEST(ZoomSteps, FromAFitTheNextStepIsTheNeighbouringOne) {
  TZoomView view;
  view.SetBox(300, 300);
  view.ShowNew(1000, 1000);
  view.Fit();
  ASSERT_DOUBLE_EQ(view.Scale(), 0.3);
  EXPECT_TRUE(view.Fitting());
  view.Zoom(1);
  EXPECT_EQ(view.Scale(), 3.0 / 8);
  EXPECT_FALSE(view.Fitting());
  view.Fit();
  view.Zoom(-1);
  EXPECT_EQ(view.Scale(), 1.0 / 4);
  // A fit that lands on a step exactly steps away from it, not to it.
  view.SetBox(500, 500);
  view.Fit();
  ASSERT_EQ(view.Scale(), 0.5);
  view.Zoom(1);
  EXPECT_EQ(view.Scale(), 0.75);
}

// Sizes whose fitting scale, multiplied back, comes out an ulp past the box:
// the first column or row must still be in it.
TEST(ZoomSteps, AFitKeepsTheFirstColumnAndRowInTheBox) {
  struct Case {
    int boxW, boxH, pictureW, pictureH;
  };
  for (const Case& c : {Case{466, 309, 1815, 1024}, Case{309, 466, 1024, 1815}}) {
    TZoomView view;
    view.SetBox(c.boxW, c.boxH);
    view.ShowNew(c.pictureW, c.pictureH);
    view.Fit();
    EXPECT_GE(view.OriginX(), 0) << c.boxW << " x " << c.boxH;
    EXPECT_GE(view.OriginY(), 0) << c.boxW << " x " << c.boxH;
  }
}

}  // namespace

namespace {

// A grid of every distance of a large photograph: 10,005 columns, 1024 rows.
constexpr int kWide = 10005, kRows = 1024;

TEST(PlotView, AFittedGridFillsTheBoxWithEachAxisScaledApartAndFollowsItsSize) {
  TPlotView v;
  v.SetBox(480, 400);
  v.ShowNew(kWide, kRows);
  EXPECT_TRUE(v.Fitting());
  EXPECT_DOUBLE_EQ(v.ScaleX() * kWide, 480);
  EXPECT_DOUBLE_EQ(v.ScaleY() * kRows, 400);
  EXPECT_EQ(v.OriginX(), 0);
  EXPECT_EQ(v.OriginY(), 0);
  v.SetBox(700, 300);
  EXPECT_DOUBLE_EQ(v.ScaleX() * kWide, 700);
  EXPECT_DOUBLE_EQ(v.ScaleY() * kRows, 300);
  // A small grid is stretched to fill as well.
  v.ShowNew(21, kRows);
  EXPECT_DOUBLE_EQ(v.ScaleX() * 21, 700);
}

TEST(PlotView, EachAxisZoomsAloneOrBothTogetherAroundTheAnchor) {
  struct Case {
    TZoomAxes axes;
    bool across, down;  // which scales change
  };
  const Case cases[] = {{TZoomAxes::Both, true, true},
                        {TZoomAxes::Across, true, false},
                        {TZoomAxes::Down, false, true}};
  for (const Case& c : cases) {
    TPlotView v;
    v.SetBox(480, 400);
    v.ShowNew(kWide, kRows);
    const double sx = v.ScaleX(), sy = v.ScaleY();
    const double ax = 200, ay = 150;
    const double gridX = (ax - v.OriginX()) / sx, gridY = (ay - v.OriginY()) / sy;
    v.Zoom(3, ax, ay, c.axes);
    EXPECT_FALSE(v.Fitting());
    EXPECT_EQ(v.ScaleX() != sx, c.across);
    EXPECT_EQ(v.ScaleY() != sy, c.down);
    EXPECT_EQ(v.ScaleX(), c.across ? SteppedZoom(sx, 3) : sx);
    EXPECT_EQ(v.ScaleY(), c.down ? SteppedZoom(sy, 3) : sy);
    // The grid point under the anchor stays there.
    EXPECT_NEAR((ax - v.OriginX()) / v.ScaleX(), gridX, 1e-9);
    EXPECT_NEAR((ay - v.OriginY()) / v.ScaleY(), gridY, 1e-9);
  }
}

TEST(PlotView, SquareCellsTakeTheColumnsScaleAndPanningKeepsSomeOfTheGridInSight) {
  TPlotView v;
  v.SetBox(480, 400);
  v.ShowNew(kWide, kRows);
  v.Zoom(4, 0, 0, TZoomAxes::Across);
  v.SquareCells();
  EXPECT_EQ(v.ScaleY(), v.ScaleX());
  EXPECT_FALSE(v.Fitting());
  v.Pan(-1e9, -1e9);
  EXPECT_DOUBLE_EQ(v.OriginX() + kWide * v.ScaleX(), TZoomView::kKeepVisible);
  v.Pan(1e9, 1e9);
  EXPECT_EQ(v.OriginX(), 480 - TZoomView::kKeepVisible);
  v.Actual();
  EXPECT_EQ(v.ScaleX(), 1);
  EXPECT_EQ(v.ScaleY(), 1);
  EXPECT_EQ(v.OriginX(), 0);
  v.Fit();
  EXPECT_DOUBLE_EQ(v.ScaleY() * kRows, 400);
}

TEST(PlotView, SteppedZoomWalksTheStepsFromAnyScaleAndStopsAtTheEnds) {
  const auto steps = ZoomSteps();
  EXPECT_EQ(SteppedZoom(1, 1), 1.5);
  EXPECT_EQ(SteppedZoom(1, -2), 0.5);
  EXPECT_EQ(SteppedZoom(0.7, 1), 0.75) << "between two steps, the neighbour first";
  EXPECT_EQ(SteppedZoom(0.7, -1), 0.5);
  EXPECT_EQ(SteppedZoom(1, 100), steps.back());
  EXPECT_EQ(SteppedZoom(1, -100), steps.front());
}

}  // namespace
