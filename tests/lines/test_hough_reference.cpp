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

// Runs of every length from 1 to 17 along the rows, gaps of 1 to 5, each
// row shifted, so that runs end inside and at the end of vector groups, at
// tile borders, and at the right edge; down the columns they make runs too.
TBitmap Runs(int w, int h) {
  TBitmap b = Uniform(w, h, clWhite);
  for (int y = 0; y < h; ++y) {
    int length = 1 + y % 17, gap = 1 + y % 5;
    for (int x = y % 7; x < w; x += length + gap, length = 1 + length % 17, gap = 1 + gap % 5)
      for (int k = x; k < std::min(w, x + length); ++k) b.SetPixel(k, y, RGB(20, 250, 250));
  }
  return b;
}

// Dark where a smooth field is low: blobs with long runs both ways, as a
// binarized photograph has, touching every edge of the picture.
TBitmap Blobs(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> phase(0, 6.3);
  const double p1 = phase(rng), p2 = phase(rng), p3 = phase(rng);
  TBitmap b = Uniform(w, h, clWhite);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::sin(x * 0.05 + p1) + std::sin(y * 0.07 + p2) + std::sin((x + y) * 0.031 + p3) < -0.3)
        b.SetPixel(x, y, clBlack);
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

// How many pixels are dark, pixel by pixel.
std::uint64_t DarkPixels(const TBitmap& b) {
  std::uint64_t n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += (b.Pixel(x, y) & 0xFF) < 128;
  return n;
}

struct PictureCase {
  const char* name;
  std::function<TBitmap()> make;
  int lineCount;
  // The reference's plain loops take long on the densest pictures; these
  // add nothing for the wider reach, which tests no tile against its ends.
  bool designedOnly = false;
  friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

class HoughAgainstReference : public testing::TestWithParam<PictureCase> {};

// Both reaches: the designed one, and every distance of the picture.
TEST_P(HoughAgainstReference, SameCountsPixelsAndLines) {
  const auto& t = RealTables();
  const TBitmap original = GetParam().make();
  for (const bool everyDistance : {false, true}) {
    // An empty picture has no reach of its own.
    if (everyDistance && (original.Width() == 0 || GetParam().designedOnly)) continue;
    const THoughReach reach =
        everyDistance ? WholePictureReach(original.Width(), original.Height()) : kDesignedReach;
    SCOPED_TRACE(everyDistance ? "every distance" : "designed reach");
    TBitmap picture = original;
    // A second run works on the first run's result, red lines included.
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      THoughCounter counter;
      TTrigTable s{}, c{};
      InitHough(counter, s, c, reach);
      THoughCounter want(kAngleSteps, reach.Bins);
      const std::uint64_t voted = HoughVote(picture, counter, s, c, reach);
      ref::Vote(picture, want, t.sin, t.cos, reach.Lowest);
      ASSERT_TRUE(SameCounts(counter, want)) << "after voting";
      EXPECT_EQ(voted, DarkPixels(picture));

      TBitmap got = picture, expected = picture;
      std::vector<THoughLine> gotLines, wantLines;
      DrawHoughLines(got, got, counter, s, c, GetParam().lineCount, &gotLines, reach);
      ref::Draw(expected, expected, want, t.sin, t.cos, GetParam().lineCount, &wantLines,
                reach.Lowest);
      EXPECT_EQ(gotLines, wantLines);
      EXPECT_TRUE(SameCounts(counter, want)) << "after drawing";
      ASSERT_TRUE(got == expected) << "pixels differ";
      picture = got;
    }
  }
}

// Where every pixel is within 499 of the top-left one, the wider reach
// holds the designed reach's counts, shifted, and nothing else has a vote;
// so the strongest line is the same.
TEST(BothReaches, AgreeOnPicturesWithinTheDesignedReach) {
  for (const TBitmap& picture : {RandomLines(300, 200, 6, 30), RandomField(353, 352, 0.05, 31),
                                 Uniform(1, 1, clBlack), RandomLines(40, 440, 3, 32)}) {
    const THoughReach whole = WholePictureReach(picture.Width(), picture.Height());
    ASSERT_LE(whole.Highest(), 499);
    TTrigTable s{}, c{};
    THoughCounter designed, wide;
    InitHough(designed, s, c);
    InitHough(wide, s, c, whole);
    HoughVote(picture, designed, s, c);
    HoughVote(picture, wide, s, c, whole);
    bool same = true;
    for (int a = 0; a < kAngleSteps; ++a)
      for (int d = -500; d <= 499; ++d) {
        const int inWide =
            d >= whole.Lowest && d <= whole.Highest() ? wide.At(a, d - whole.Lowest) : 0;
        same = same && designed.At(a, d + 500) == inWide;
      }
    EXPECT_TRUE(same) << picture.Width() << " x " << picture.Height();
    std::vector<THoughLine> first, firstWide;
    TBitmap a = picture, b = picture;
    DrawHoughLines(a, a, designed, s, c, 1, &first);
    DrawHoughLines(b, b, wide, s, c, 1, &firstWide, whole);
    EXPECT_EQ(first, firstWide);
    EXPECT_TRUE(a == b);
  }
}

// Clearing skips an offset whose own cell is past the reach, mirrored cell
// and all: the designed reach has cells past D (empty), so it clears the
// mirrored band there; the picture's own reach doesn't, and finds that
// band's line second.
TEST(BothReaches, ClearTheMirroredBandOnlyWhereTheirOwnCellExists) {
  const auto& t = RealTables();
  const THoughReach whole{-30, 61};  // a picture of, say, 22 x 22
  struct Cell {
    int step, distance, votes;
  };
  const Cell cells[] = {{100, 28, 9}, {105, -20, 8}, {600, 5, 7}};
  THoughCounter designed = FullCounter(), wide(kAngleSteps, whole.Bins);
  for (const Cell& cell : cells) {
    designed.Set(cell.step, cell.distance + 500, cell.votes);
    wide.Set(cell.step, cell.distance - whole.Lowest, cell.votes);
  }
  THoughCounter wantDesigned = designed, wantWide = wide;
  TBitmap a = Uniform(22, 22, clWhite), b = a, ra = a, rb = a;
  std::vector<THoughLine> linesDesigned, linesWide, refDesigned, refWide;
  DrawHoughLines(a, a, designed, t.sin, t.cos, 2, &linesDesigned);
  DrawHoughLines(b, b, wide, t.sin, t.cos, 2, &linesWide, whole);
  EXPECT_EQ(linesDesigned, (std::vector<THoughLine>{{100, 28, 9}, {600, 5, 7}}));
  EXPECT_EQ(linesWide, (std::vector<THoughLine>{{100, 28, 9}, {105, -20, 8}}));
  ref::Draw(ra, ra, wantDesigned, t.sin, t.cos, 2, &refDesigned);
  ref::Draw(rb, rb, wantWide, t.sin, t.cos, 2, &refWide, whole.Lowest);
  EXPECT_EQ(linesDesigned, refDesigned);
  EXPECT_EQ(linesWide, refWide);
  EXPECT_TRUE(SameCounts(designed, wantDesigned));
  EXPECT_TRUE(SameCounts(wide, wantWide));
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
        PictureCase{"Dense720x720", [] { return RandomField(720, 720, 0.3, 22); }, 10, true},
        PictureCase{"PartTiles65x129", [] { return RandomField(65, 129, 0.4, 18); }, 10},
        PictureCase{"WideLines11000x40", [] { return RandomLines(11000, 40, 3, 17); }, 10},
        PictureCase{"WideField11500x24", [] { return RandomField(11500, 24, 0.05, 20); }, 10},
        PictureCase{"TallField24x11500", [] { return RandomField(24, 11500, 0.05, 21); }, 10},
        PictureCase{"TallDarkColumn", [] { return Uniform(1, 3000, clBlack); }, 10},
        PictureCase{"LongDarkRow", [] { return Uniform(3000, 1, clBlack); }, 10},
        PictureCase{"Lines200x150", [] { return RandomLines(200, 150, 6, 9); }, 10},
        PictureCase{"Lines640x480", [] { return RandomLines(640, 480, 10, 10); }, 12},
        PictureCase{"Lines300x40", [] { return RandomLines(300, 40, 5, 11); }, 10},
        PictureCase{"Runs300x200", [] { return Runs(300, 200); }, 10},
        PictureCase{"Runs1030x70", [] { return Runs(1030, 70); }, 10},
        PictureCase{"Blobs400x300", [] { return Blobs(400, 300, 24); }, 10},
        PictureCase{"Blobs560x500", [] { return Blobs(560, 500, 25); }, 10, true},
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
// and windows overlap, wrap and hit the distance edges; with the designed
// window, none around the found cell, and the largest, on the designed reach
// and on pictures' own, one narrower than the designed window.
TEST(HoughAgainstReference, SearchAndClearingOnTiedCounts) {
  const auto& t = RealTables();
  for (const THoughReach reach : {kDesignedReach, THoughReach{-30, 61}, THoughReach{-4, 9}}) {
    for (const THoughClearing clearing :
         {kDesignedClearing, THoughClearing{0, 0}, THoughClearing{kMostClearingSteps, reach.Bins},
          THoughClearing{kMostClearingSteps, 0}, THoughClearing{0, reach.Bins}}) {
      SCOPED_TRACE(std::to_string(reach.Bins) + " bins, clearing " +
                   std::to_string(clearing.Steps) + " x " + std::to_string(clearing.Bins));
      std::mt19937 rng(12);
      std::uniform_int_distribution<int> count(0, 3), step(0, 1023), bin(0, reach.Bins - 1);
      THoughCounter counter(kAngleSteps, reach.Bins);
      for (int a = 0; a < kAngleSteps; ++a)
        for (int k = 0; k < reach.Bins; ++k) counter.Set(a, k, count(rng));
      for (int i = 0; i < 8; ++i) counter.Set(step(rng), bin(rng), 5);
      const int last = reach.Bins - 1, middle = reach.Bins / 2;
      for (const auto& [a, k] :
           {std::pair{0, 0}, {1023, last}, {3, last}, {1020, 0}, {512, middle}})
        counter.Set(a, k, 6);
      THoughCounter want = counter;
      TBitmap got = RandomField(90, 70, 0.5, 13), expected = got;
      std::vector<THoughLine> gotLines, wantLines;
      DrawHoughLines(got, got, counter, t.sin, t.cos, 60, &gotLines, reach, clearing);
      ref::Draw(expected, expected, want, t.sin, t.cos, 60, &wantLines, reach.Lowest,
                clearing.Steps, clearing.Bins);
      EXPECT_EQ(gotLines, wantLines);
      EXPECT_TRUE(SameCounts(counter, want));
      EXPECT_TRUE(got == expected);
    }
  }
}

// The fast voting rebuilds the state the plain loop leaves at its failing
// vote: here cells near the top are reached by many pixels at many steps.
TEST(HoughAgainstReference, OverflowLeavesTheCountsOfThePlainLoop) {
  const auto& t = RealTables();
  const TBitmap picture = RandomField(260, 260, 0.5, 19);
  for (const THoughReach reach : {kDesignedReach, WholePictureReach(260, 260)}) {
    THoughCounter counter(kAngleSteps, reach.Bins);
    for (int a = 0; a < kAngleSteps; a += 3)
      counter.Set(a, -reach.Lowest + a % 97, 65535 - 15 - a % 7);
    THoughCounter want = counter;
    EXPECT_THROW(HoughVote(picture, counter, t.sin, t.cos, reach), EIntOverflow);
    EXPECT_THROW(ref::Vote(picture, want, t.sin, t.cos, reach.Lowest), EIntOverflow);
    EXPECT_TRUE(SameCounts(counter, want)) << reach.Bins << " cells";
    EXPECT_GT(TotalVotes(counter), 65535LL * (kAngleSteps / 3));
  }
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
