/*
 * Tests HoughVote, which adds one vote per angle step for each dark pixel to the accumulator cell
 * holding its rounded distance x cos + y sin plus 500. Cell 500 is distance zero, and a 1000-cell
 * counter covers distances -500..499. Single-pixel and straight-line pictures are checked against
 * hand-worked totals and, cell by cell, against ref::Vote. Made-up sine and cosine tables pin down
 * rounding, precision and range failures. Other cases cover the count ceiling of 65535, running
 * over the counter's own number of steps, and voting within an angle band on top of counts already
 * there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "BitmapText.hpp"
#include "HoughReference.hpp"
#include "HoughTestSupport.hpp"
#include "bitmap/Errors.hpp"

namespace {

// Each call starts from a fresh full-size counter and the real tables, so counts from separate
// calls never add up.
THoughCounter Votes(const TBitmap& bmp) {
  THoughCounter counter = FullCounter();
  HoughVote(bmp, counter, RealTables().sin, RealTables().cos);
  return counter;
}

// The dark flag says whether the colour should vote at all.
struct ColourCase {
  const char* name;
  TColor colour;
  bool dark;
  // Gives gtest the case's name for failure output instead of a byte dump.
  friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }
};

class HoughVoteColour : public testing::TestWithParam<ColourCase> {};

// Only the red byte decides; a dark pixel at the origin has distance 0 at
// every step.
TEST_P(HoughVoteColour, PixelAtTheOriginVotesForDistanceZeroAtEveryStepWhenDark) {
  const auto& c = GetParam();
  // Every other pixel is white, so only the origin can vote.
  TBitmap bmp = Uniform(3, 2, clWhite);
  bmp.SetPixel(0, 0, c.colour);
  // Kept to prove below that voting only reads the picture.
  const TBitmap before = bmp;
  const THoughCounter counter = Votes(bmp);
  // ASSERT stops at the first wrong step, and the streamed step number names it.
  for (int a = 0; a < kAngleSteps; ++a) ASSERT_EQ(counter.At(a, 500), c.dark ? 1 : 0) << a;
  // 1024 is one vote at each of the kAngleSteps steps, since the loop above expects exactly one at
  // every step.
  EXPECT_EQ(TotalVotes(counter), c.dark ? 1024 : 0);
  EXPECT_EQ(bmp, before) << "voting must not change the picture";
}

// Red127 has green and blue at 255 yet is dark, and Red128 has them at 0 yet is light. Only a red
// byte of 127 or less makes a pixel dark.
INSTANTIATE_TEST_SUITE_P(RedByte, HoughVoteColour,
                         testing::Values(ColourCase{"Black", clBlack, true},
                                         ColourCase{"Red127", RGB(127, 255, 255), true},
                                         ColourCase{"Red128", RGB(128, 0, 0), false},
                                         ColourCase{"Blue", RGB(0, 0, 255), true},
                                         ColourCase{"Green", RGB(0, 255, 0), true},
                                         ColourCase{"Red", clRed, false},
                                         ColourCase{"Yellow", RGB(255, 255, 0), false},
                                         ColourCase{"Magenta", RGB(255, 0, 255), false},
                                         ColourCase{"White", clWhite, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One dark pixel at (x, y) with the number of votes it must cast over all steps.
struct PixelCase {
  const char* name;
  int x, y;
  long long votes;  // steps whose rounded distance lies in -500..499
  friend void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }
};

class HoughVoteReach : public testing::TestWithParam<PixelCase> {};

// The expected totals were worked out separately in double precision; none of
// these pixels has a distance within 3e-5 of a half at any step.
TEST_P(HoughVoteReach, PixelVotesOnlyWhereItsDistanceHasACell) {
  const auto& c = GetParam();
  // The picture is just large enough to hold the pixel, so no other pixel can vote.
  TBitmap bmp = Uniform(c.x + 1, c.y + 1, clWhite);
  bmp.SetPixel(c.x, c.y, clBlack);
  const THoughCounter counter = Votes(bmp);
  EXPECT_EQ(TotalVotes(counter), c.votes);
  THoughCounter want = FullCounter();
  // Comparing every cell with the reference catches right totals cast into wrong cells.
  ref::Vote(bmp, want, RealTables().sin, RealTables().cos);
  EXPECT_TRUE(SameCounts(counter, want));
}

// A pixel at distance 499 votes at all 1024 steps. For DownAt500 the 29 steps that round to 500
// fall off the counter, so 1024 - 29 = 995. Likewise 1024 - 43 = 981 for DiagonalAt500_6.
INSTANTIATE_TEST_SUITE_P(
    Distances, HoughVoteReach,
    testing::Values(PixelCase{"RightAt499", 499, 0, 1024}, PixelCase{"DownAt499", 0, 499, 1024},
                    PixelCase{"DiagonalAt499_2", 353, 353, 1024},
                    // 500 sin(theta) >= 499.5 for the 29 steps 498..526
                    PixelCase{"DownAt500", 0, 500, 995},
                    // 500.6 cos(theta - pi/4) >= 499.5 for the 43 steps 235..277
                    PixelCase{"DiagonalAt500_6", 354, 354, 981},
                    PixelCase{"RightAt700", 700, 0, 518}, PixelCase{"DownAt700", 0, 700, 517}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
  const char* name;
  bool column;  // a dark column at x = at, else a dark row at y = at
  int at, length;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class HoughVoteLine : public testing::TestWithParam<LineCase> {};

TEST_P(HoughVoteLine, EveryPixelOfTheLineVotesForItsCell) {
  const auto& c = GetParam();
  // Three pixels of margin past the line's position keep it off the picture's far edge.
  TBitmap bmp =
      c.column ? Uniform(c.at + 3, c.length, clWhite) : Uniform(c.length, c.at + 3, clWhite);
  for (int i = 0; i < c.length; ++i) {
    if (c.column)
      bmp.SetPixel(c.at, i, clBlack);
    else
      bmp.SetPixel(i, c.at, clBlack);
  }
  // For a column at step 0, and for a row at step 512, every pixel of the line has distance at.
  const THoughCounter counter = Votes(bmp);
  // Step 512's cosine is not 0, but too small to move any rounding.
  EXPECT_EQ(counter.At(c.column ? 0 : 512, c.at + 500), c.length);
  // The farthest line pixel among the cases, (399, 100) in Row100, lies about 411 from the origin,
  // well inside the counter.
  EXPECT_EQ(TotalVotes(counter), 1024LL * c.length) << "every pixel is within 499.5";
}

INSTANTIATE_TEST_SUITE_P(
    Straight, HoughVoteLine,
    testing::Values(LineCase{"ColumnAtLeftEdge", true, 0, 1}, LineCase{"Column7", true, 7, 60},
                    LineCase{"Column300", true, 300, 200}, LineCase{"Column499", true, 499, 1},
                    LineCase{"RowAtTopEdge", false, 0, 250}, LineCase{"Row100", false, 100, 400},
                    LineCase{"Row499", false, 499, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Drawn lines are painted red, and a red byte of 255 is not dark. A second vote over the drawn
// picture must skip those pixels.
TEST(HoughVote, RedPixelsOfAnEarlierRunNoLongerVote) {
  // A column at x = 4 crossing a row at y = 9; the first run draws the
  // column, painting the crossing pixel too.
  TBitmap bmp = Uniform(30, 40, clWhite);
  for (int y = 0; y < 40; ++y) bmp.SetPixel(4, y, clBlack);
  for (int x = 0; x < 30; ++x) bmp.SetPixel(x, 9, clBlack);
  THoughCounter first = Votes(bmp);
  std::vector<THoughLine> drawn;
  // Passing bmp as both source and target draws the one strongest line straight into the picture
  // being voted.
  DrawHoughLines(bmp, bmp, first, RealTables().sin, RealTables().cos, 1, &drawn);
  // The only line drawn must be the column.
  ASSERT_EQ(drawn, (std::vector<THoughLine>{{0, 4, 40}}));

  const THoughCounter second = Votes(bmp);
  // Cell 504 at step 0 is the column's distance 4; none of its pixels is dark any more.
  EXPECT_EQ(second.At(0, 504), 0);
  // The row has 30 pixels, and the one at the crossing was painted with the column, leaving 29.
  EXPECT_EQ(second.At(512, 509), 29) << "the row without its crossing pixel";
  // Only the row's 29 pixels remain, each voting at all 1024 steps.
  EXPECT_EQ(TotalVotes(second), 1024 * 29);
}

TEST(HoughVote, ScansAPictureWiderThanAnyRowLimit) {
  // Column 11999 lies at distance 11999 cos(theta), so it only reaches the
  // accumulator near step 512.
  TBitmap bmp = Uniform(12000, 2, clWhite);
  bmp.SetPixel(11999, 0, clBlack);
  bmp.SetPixel(11999, 1, clBlack);
  // A second pixel in the lower row, far enough left to reach the counter at more steps.
  bmp.SetPixel(10922, 1, clBlack);
  const THoughCounter counter = Votes(bmp);
  // At step 512 both column pixels round to distance y, cells 500 and 501.
  EXPECT_EQ(counter.At(512, 500), 1) << "(11999, 0) at step 512";
  EXPECT_EQ(counter.At(512, 501), 2) << "(11999, 1) and (10922, 1)";
  // 36.8 rounds to 37, which is cell 537.
  EXPECT_EQ(counter.At(511, 537), 1) << "(11999, 0): 11999 cos(511 steps) = 36.8";
  THoughCounter want = FullCounter();
  ref::Vote(bmp, want, RealTables().sin, RealTables().cos);
  EXPECT_TRUE(SameCounts(counter, want));
  // Each column pixel reaches the counter at 27 steps and (10922, 1) at 29.
  EXPECT_EQ(TotalVotes(counter), 27 + 27 + 29) << "worked out separately in double precision";
}

// A pixel at the origin votes for cell 500 at each step in turn, so a preset count shows exactly
// where voting stops.
TEST(HoughVote, CellAtTheTopRaisesIntegerOverflow) {
  TBitmap bmp = Uniform(2, 2, clWhite);
  bmp.SetPixel(0, 0, clBlack);
  THoughCounter counter = FullCounter();
  // One vote below the ceiling, so this run must succeed.
  counter.Set(300, 500, 65534);
  HoughVote(bmp, counter, RealTables().sin, RealTables().cos);
  EXPECT_EQ(counter.At(300, 500), 65535) << "the last count that fits";

  counter = FullCounter();
  // At the ceiling, so the vote at step 300 must throw.
  counter.Set(300, 500, 65535);
  try {
    HoughVote(bmp, counter, RealTables().sin, RealTables().cos);
    FAIL() << "no overflow";
  } catch (const EIntOverflow& e) {
    EXPECT_STREQ(e.what(), "Integer overflow");
  }
  EXPECT_EQ(counter.At(300, 500), 65535) << "the count must not wrap";
  // Steps are voted in increasing order, and steps 0..299 were already counted when step 300
  // failed.
  EXPECT_EQ(counter.At(299, 500), 1) << "votes before the failure stay";
  // Voting stops at the throw; no later step is reached.
  EXPECT_EQ(counter.At(301, 500), 0) << "nothing after it";
}

TEST(HoughVote, OneColumnOf65536DarkPixelsOverflows) {
  // Every pixel of column x = 0 has distance 0 at step 0, so all 65536 votes go to one cell.
  TBitmap bmp = Uniform(1, 65536, clBlack);
  THoughCounter counter = FullCounter();
  EXPECT_THROW(HoughVote(bmp, counter, RealTables().sin, RealTables().cos), EIntOverflow);
  // The 65536th vote throws and leaves the cell at its ceiling.
  EXPECT_EQ(counter.At(0, 500), 65535);
}

// Step 0 sees distance x / 2 and step 1 sees -x / 2 for the row of six pixels.
TEST(HoughVote, HalvesRoundToTheEvenNeighbour) {
  // Made-up tables put every other pixel's distance exactly on a half.
  TTrigTable s{}, c{};
  c[0] = 0.5L;
  c[1] = -0.5L;
  // Only two steps, so only table entries 0 and 1 are read.
  THoughCounter counter(2, 1000);
  HoughVote(FromRows({"######"}), counter, s, c);
  // x / 2 = 0, 0.5, 1, 1.5, 2, 2.5 rounds to 0, 0, 1, 2, 2, 2.
  EXPECT_EQ(counter.At(0, 500), 2);
  EXPECT_EQ(counter.At(0, 501), 1);
  EXPECT_EQ(counter.At(0, 502), 3);
  EXPECT_EQ(counter.At(1, 500), 2);
  // At step 1 the distances -0, -0.5, -1, -1.5, -2, -2.5 round to 0, 0, -1, -2, -2, -2, giving
  // cells 500, 499 and 498.
  EXPECT_EQ(counter.At(1, 499), 1);
  EXPECT_EQ(counter.At(1, 498), 3);
  EXPECT_EQ(TotalVotes(counter), 12);
}

TEST(HoughVote, ProductsAndSumKeepExtendedPrecision) {
  // Made-up tables: at step 0 the product x cos is 0.5 + 2^-60, at step 1
  // the sum 0.5 + 2^-62; both round up only if kept in extended precision
  // (in double each is 0.5, which rounds down to 0).
  TTrigTable s{}, c{};
  c[0] = 0.5L + 0x1p-60L;
  c[1] = 0.5L;
  s[1] = 0x1p-62L;
  THoughCounter counter(2, 1000);
  // The only dark pixel is (1, 1), so each step's distance is c[a] + s[a].
  HoughVote(FromRows({"..", ".#"}), counter, s, c);
  // Cell 501 is distance 1, reached only if the tiny excess above one half survives.
  EXPECT_EQ(counter.At(0, 501), 1);
  EXPECT_EQ(counter.At(1, 501), 1);
  EXPECT_EQ(TotalVotes(counter), 2);
}

// At x = 1 the distance 3e9 is past the largest 32-bit int, so the vote must be refused rather
// than cast.
TEST(HoughVote, DistanceBeyond32BitsRaisesRangeError) {
  TTrigTable s{}, c{};
  c[0] = 3e9L;
  THoughCounter counter(1, 1000);
  EXPECT_THROW(HoughVote(FromRows({"##"}), counter, s, c), ERangeError);
  EXPECT_EQ(counter.At(0, 500), 1) << "x = 0 voted before x = 1 failed";
}

TEST(HoughVote, RunsOverTheAccumulatorsOwnSteps) {
  // One dark pixel at (2, 1); at steps 0 and 1 its distance rounds to 2, which is cell 502.
  TBitmap bmp = FromRows({"...", "..#"});  // (2, 1)
  // A counter of two steps makes HoughVote visit only steps 0 and 1.
  THoughCounter two(2, 1000);
  HoughVote(bmp, two, RealTables().sin, RealTables().cos);
  EXPECT_EQ(two.At(0, 502), 1);
  EXPECT_EQ(two.At(1, 502), 1);
  EXPECT_EQ(TotalVotes(two), 2);

  // One more step than the tables have entries.
  THoughCounter tooMany(1025, 1000);
  EXPECT_THROW(HoughVote(bmp, tooMany, RealTables().sin, RealTables().cos), ERangeError)
      << "there is no table entry for step 1024";
}

// An angle band, with the reach whose cell count sizes the counters.
struct BandCase {
  const char* name;
  THoughBand band;
  bool wholePicture;  // the reach of every distance, else the designed one
  friend void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }
};

class HoughVoteBand : public testing::TestWithParam<BandCase> {};

// Over counts already there: a held row gains what the whole search gives
// it, every other row keeps its counts.
TEST_P(HoughVoteBand, VotesTheBandsRowsAsTheWholeSearchAndLeavesTheOthers) {
  const BandCase& c = GetParam();
  TBitmap bmp = Strokes();
  // Sixty pixels scattered over the strokes by the two multipliers, to vote in many cells.
  for (int i = 0; i < 60; ++i) bmp.SetPixel((i * 37) % 160, (i * 53) % 100, clBlack);
  const THoughReach reach =
      c.wholePicture ? WholePictureReach(bmp.Width(), bmp.Height()) : kDesignedReach;
  // Both counters are sized by the reach's Bins, so whole-picture and designed reaches each get
  // matching counters.
  THoughCounter whole(kAngleSteps, reach.Bins), banded(kAngleSteps, reach.Bins);
  for (int a = 0; a < kAngleSteps; ++a)
    for (int k = 0; k < reach.Bins; ++k) banded.Set(a, k, (a * 31 + k) % 5);
  const THoughCounter before = banded;
  // Voting all steps into an empty counter gives what each held step must gain.
  HoughVote(bmp, whole, RealTables().sin, RealTables().cos, reach);
  HoughVote(bmp, banded, RealTables().sin, RealTables().cos, reach, c.band);
  int held = 0;
  for (int a = 0; a < kAngleSteps; ++a) {
    held += c.band.Holds(a);
    for (int k = 0; k < reach.Bins; ++k) {
      // A held step gains exactly the whole search's count, and any other step keeps its starting
      // count.
      const int want = before.At(a, k) + (c.band.Holds(a) ? whole.At(a, k) : 0);
      ASSERT_EQ(banded.At(a, k), want) << "step " << a << ", cell " << k;
    }
  }
  // Holds and Steps must agree on how many steps the band covers.
  EXPECT_EQ(held, c.band.Steps());
}

// A band whose first step exceeds its last wraps past step 1023 to 0. {1023, 0} holds two steps,
// and {996, 28} holds 996..1023 and 0..28.
INSTANTIATE_TEST_SUITE_P(Bands, HoughVoteBand,
                         testing::Values(BandCase{"Every", kEveryAngle, false},
                                         BandCase{"Middle", {200, 400}, false},
                                         BandCase{"OneStep", {512, 512}, false},
                                         BandCase{"WrappedNearUpright", {996, 28}, false},
                                         BandCase{"WrappedTwoSteps", {1023, 0}, false},
                                         BandCase{"MiddleWholePicture", {300, 700}, true},
                                         BandCase{"WrappedWholePicture", {996, 28}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
