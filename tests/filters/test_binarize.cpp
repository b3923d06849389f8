/*
 * Checks a threshold filter against a reference rule: a pixel becomes white exactly when 2·red +
 * 4·green + blue exceeds seven times the threshold, else black. Single pixels probe the
 * boundaries, a picture of every colour and randomized sizes compare whole outputs, and further
 * tests cover in-place use, resizing of the target, overflowing thresholds, empty pictures and
 * very wide rows. A final test confirms that the switch disabling the vector path is obeyed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "BitmapText.hpp"
#include "bitmap/Errors.hpp"
#include "filters/Binarize.hpp"
#include "machine/Cpu.hpp"
#include "machine/Threads.hpp"

namespace {

// The rule written out with 64-bit arithmetic, as the reference.
bool IsWhite(TColor c, std::int64_t threshold) {
  // The red byte is the lowest of the colour, blue the third; the weights 2, 4 and 1 sum to 7, so
  // a grey g compares 7g with 7·threshold.
  const std::int64_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  // With 64-bit arithmetic seven times any 32-bit threshold fits, so the reference itself never
  // overflows.
  return 2 * r + 4 * g + b > 7 * threshold;
}

TBitmap OnePixel(TColor c) {
  TBitmap b;
  b.SetSize(1, 1);
  b.SetPixel(0, 0, c);
  return b;
}

struct ColourCase {
  const char* name;
  TColor colour;
  std::int32_t threshold;
  bool white;
};

class BinarizeColour : public testing::TestWithParam<ColourCase> {};

TEST_P(BinarizeColour, GivesTheExpectedPixel) {
  const auto& c = GetParam();
  TBitmap dst;
  Binarize(OnePixel(c.colour), dst, c.threshold);
  EXPECT_EQ(dst.Pixel(0, 0), c.white ? clWhite : clBlack);
}

// At threshold 180 the limit is 7 · 180 = 1260: grey 180 gives exactly 1260 and stays black, and
// (0, 255, 240) gives 4 · 255 + 240 = 1260 too. ±306783378 are the largest thresholds whose
// seventh multiple still fits in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, BinarizeColour,
    testing::Values(ColourCase{"Grey180", RGB(180, 180, 180), 180, false},
                    ColourCase{"Grey181", RGB(181, 181, 181), 180, true},
                    ColourCase{"SumEqualToLimitIsBlack", RGB(0, 255, 240), 180, false},
                    ColourCase{"SumOneAboveIsWhite", RGB(0, 255, 241), 180, true},
                    ColourCase{"Red", RGB(255, 0, 0), 180, false},
                    ColourCase{"Green", RGB(0, 255, 0), 180, false},
                    ColourCase{"Blue", RGB(0, 0, 255), 180, false},
                    ColourCase{"Yellow", RGB(255, 255, 0), 180, true},
                    ColourCase{"Cyan", RGB(0, 255, 255), 180, true},
                    ColourCase{"Magenta", RGB(255, 0, 255), 180, false},
                    ColourCase{"White", clWhite, 180, true},
                    ColourCase{"Black", clBlack, 180, false},
                    ColourCase{"WhiteAt255", clWhite, 255, false},
                    ColourCase{"WhiteAtLargestThreshold", clWhite, 306783378, false},
                    ColourCase{"DarkestGreyAtZero", RGB(0, 0, 1), 0, true},
                    ColourCase{"BlackAtZero", clBlack, 0, false},
                    ColourCase{"BlackBelowZero", clBlack, -1, true},
                    ColourCase{"BlackAtSmallestThreshold", clBlack, -306783378, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Binarize, AgreesWithTheRuleOnEveryColour) {
  // All 2^24 colours in one 4096 x 4096 picture.
  TBitmap src;
  src.SetSize(4096, 4096);
  for (int y = 0; y < 4096; ++y) {
    auto row = src.ScanLine(y);
    for (int x = 0; x < 4096; ++x) {
      // c runs through 0 to 2^24 − 1 once, so each colour appears in exactly one pixel, its low
      // byte written first.
      const std::uint32_t c = std::uint32_t(y) * 4096 + std::uint32_t(x);
      row[3 * x] = std::uint8_t(c);
      row[3 * x + 1] = std::uint8_t(c >> 8);
      row[3 * x + 2] = std::uint8_t(c >> 16);
    }
  }
  // At 254 the limit is 1778, so only the seven largest sums, 1779 to 1785, come out white.
  for (const std::int32_t threshold : {180, 0, 254}) {
    TBitmap dst;
    Binarize(src, dst, threshold);
    std::int64_t wrong = 0;
    for (int y = 0; y < 4096; ++y) {
      const auto s = src.ScanLine(y);
      const auto d = dst.ScanLine(y);
      for (int x = 0; x < 4096; ++x) {
        // The row's bytes are read back in reverse order to rebuild the colour as the reference
        // expects it.
        const TColor c = RGB(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
        const std::uint8_t want = IsWhite(c, threshold) ? 255 : 0;
        wrong += d[3 * x] != want || d[3 * x + 1] != want || d[3 * x + 2] != want;
      }
    }
    // A count rather than an assertion per pixel keeps 2^24 comparisons from flooding the report.
    EXPECT_EQ(wrong, 0) << "threshold " << threshold;
  }
}

TEST(Binarize, AgreesWithTheRuleAtEveryWidthAndThreshold) {
  // The vector loop handles eight pixels at a time and leaves the last few to
  // a plain loop: every width up to several vector lengths, thresholds at and
  // beyond the ends of the sums' range, and pictures large enough to be split
  // into bands, as many as a budget of eight threads allows (eight for the
  // largest); into a second bitmap and in place.
  const TThreadLimit eight(8);
  // A fixed seed makes every failing size and threshold reproducible.
  std::mt19937 gen(5);
  std::vector<std::pair<int, int>> sizes;
  // Heights of 1 to 3 keep the 70 narrow pictures cheap while giving every width its own remainder
  // after the eight-pixel steps.
  for (int w = 1; w <= 70; ++w) sizes.push_back({w, 1 + w % 3});
  sizes.insert(sizes.end(), {{613, 457}, {1031, 300}, {5, 60000}, {1031, 1021}});
  int size = 0;
  for (auto [w, h] : sizes) {
    TBitmap src;
    src.SetSize(w, h);
    for (int y = 0; y < h; ++y)
      for (auto& byte : src.ScanLine(y)) byte = std::uint8_t(gen());
    const std::int32_t thresholds[] = {180, 0, -1, 255, 254, 1, 90, 306783378, -306783378};
    // Each size takes the next of the nine thresholds in turn.
    const std::int32_t threshold = thresholds[size++ % 9];
    TBitmap want;
    want.SetSize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        want.SetPixel(x, y, IsWhite(src.Pixel(x, y), threshold) ? clWhite : clBlack);
    TBitmap dst;
    Binarize(src, dst, threshold);
    EXPECT_EQ(dst, want) << w << "x" << h << " at " << threshold;
    // The same bitmap as source and target must give the same result.
    TBitmap same = src;
    Binarize(same, same, threshold);
    EXPECT_EQ(same, want) << w << "x" << h << " at " << threshold << ", in place";
  }
}

TEST(Binarize, InPlaceEqualsIntoASecondBitmap) {
  const TBitmap src = AllDifferent(37, 11);
  TBitmap separate;
  Binarize(src, separate, 180);
  TBitmap same = AllDifferent(37, 11);
  Binarize(same, same, 180);
  EXPECT_EQ(same, separate);
  EXPECT_EQ(src, AllDifferent(37, 11)) << "the source must not change";
}

TEST(Binarize, TargetTakesTheSourceSize) {
  const TBitmap src = FromRows({"Y.#", "RGB"});
  for (auto [w, h] : {std::pair{0, 0}, {1, 5}, {7, 1}, {9, 9}}) {
    TBitmap dst = Uniform(w, h, RGB(1, 2, 3));
    Binarize(src, dst, 180);
    // Yellow and white pass at 180, black, red, green and blue fall below, whatever size the
    // target had before.
    EXPECT_EQ(dst, FromRows({"..#", "###"})) << "target was " << w << "x" << h;
  }
}

TEST(Binarize, ThresholdOverflowRaisesAfterResizingAndBeforeAnyPixel) {
  // Seven times each of these leaves the 32-bit range, one step past the limits used above.
  for (const std::int32_t threshold : {306783379, -306783379, INT32_MAX, INT32_MIN}) {
    TBitmap dst = Uniform(1, 1, RGB(1, 2, 3));
    EXPECT_THROW(Binarize(AllDifferent(3, 2), dst, threshold), EIntOverflow) << threshold;
    EXPECT_EQ(dst.Width(), 3);
    EXPECT_EQ(dst.Height(), 2);
    // The pixel kept from before the call shows that the error came before any pixel was written.
    EXPECT_EQ(dst.Pixel(0, 0), RGB(1, 2, 3)) << "no pixel may be written";
    EXPECT_EQ(dst.Pixel(2, 1), clBlack) << "added pixels stay as the resize left them";
  }
}

TEST(Binarize, PictureWithoutPixelsRaisesNothing) {
  for (auto [w, h] : {std::pair{0, 0}, {0, 4}, {4, 0}}) {
    TBitmap src;
    src.SetSize(w, h);
    TBitmap dst = Uniform(2, 2, clRed);
    // With no pixel to convert, even a threshold whose multiple overflows raises nothing, yet the
    // target still takes the source size.
    EXPECT_NO_THROW(Binarize(src, dst, INT32_MAX));
    EXPECT_EQ(dst.Width(), w);
    EXPECT_EQ(dst.Height(), h);
  }
}

TEST(Binarize, HasNoWidthLimit) {
  // Wider than a 32,768-byte row: every pixel, the last included, is converted.
  TBitmap src = Uniform(12000, 2, clWhite);
  // 2 · 200 + 4 · 100 = 800 is at most 1260, so this last pixel must turn black.
  src.SetPixel(11999, 1, RGB(200, 100, 0));
  TBitmap dst;
  Binarize(src, dst, 180);
  EXPECT_EQ(dst.Pixel(11999, 1), clBlack);
  EXPECT_EQ(dst.Pixel(11998, 1), clWhite);
  // Pixel 10922 starts at byte 32766 and ends past byte 32768, straddling that row length.
  EXPECT_EQ(dst.Pixel(10922, 0), clWhite);
}

// The "plain-loops." copies of these tests run with LINEFINDER_NO_AVX2 set;
// they test the plain loops only if the variable is obeyed.
TEST(CpuHasAvx2, IsFalseWhenLinefinderNoAvx2IsSet) {
  // Unset or empty, the variable leaves the answer to what the processor reports.
  const char* off = std::getenv("LINEFINDER_NO_AVX2");
  if (off != nullptr && *off != '\0')
    EXPECT_FALSE(CpuHasAvx2());
  else
    EXPECT_EQ(CpuHasAvx2(), bool(__builtin_cpu_supports("avx2")));
}

}  // namespace
