/*
 * Tests DrawHoughLines, which repeatedly takes the accumulator cell with the most votes, reports
 * it as a line of step, distance and votes, paints its pixels red, and zeroes a window of cells
 * around it and around its mirrored distance so the next pass finds another line. Detect and Draw
 * wrap HoughVote and DrawHoughLines with the real sine and cosine tables, and RedRows turns the
 * result into text so failures show the painted pixels. The parameterised suites cover the search
 * order, the exact cleared window, refused window sizes, line counts below one, rounding with
 * made-up tables, 32-bit coordinate overflow, vote floors and angle bands. Accumulator indices are
 * the distance plus 500, so index 600 is distance 100.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BitmapText.hpp"
#include "HoughTestSupport.hpp"
#include "bitmap/Errors.hpp"

namespace {

using Ranges = std::vector<std::pair<int, int>>;  // inclusive

// Bounds are inclusive and the scan is linear; an empty list holds nothing. For example, {{1009,
// 1023}, {0, 25}} holds 5 and 1020 but not 500.
bool InRanges(const Ranges& ranges, int v) {
  for (auto [lo, hi] : ranges)
    if (v >= lo && v <= hi) return true;
  return false;
}

// Uses the bitmap as both source and target, with the designed reach, and returns the lines in the
// order they were found. The counter is changed, because each pass zeroes its window.
std::vector<THoughLine> Draw(TBitmap& bmp, THoughCounter& counter, std::int32_t lineCount,
                             THoughClearing clearing = kDesignedClearing) {
  std::vector<THoughLine> drawn;
  DrawHoughLines(bmp, bmp, counter, RealTables().sin, RealTables().cos, lineCount, &drawn,
                 kDesignedReach, clearing);
  return drawn;
}

// Votes, then draws lineCount lines into the picture.
std::vector<THoughLine> Detect(TBitmap& bmp, std::int32_t lineCount) {
  // A fresh counter each time, so votes from an earlier picture never add in.
  THoughCounter counter = FullCounter();
  HoughVote(bmp, counter, RealTables().sin, RealTables().cos);
  return Draw(bmp, counter, lineCount);
}

// Pixels that are red, as text rows, for readable failures.
std::vector<std::string> RedRows(const TBitmap& bmp) {
  std::vector<std::string> rows;
  for (int y = 0; y < bmp.Height(); ++y) {
    std::string row;
    // Only exact clRed counts, so black strokes and white background both show as '.'.
    for (int x = 0; x < bmp.Width(); ++x) row += bmp.Pixel(x, y) == clRed ? 'R' : '.';
    rows.push_back(row);
  }
  return rows;
}

// A full column at x = c gets one vote per row at step 0 and distance c, so 40 votes. Columns 0
// and 29 check both edges of the 30-wide picture.
TEST(DrawHoughLines, ColumnIsFoundAtStepZeroAndPaintedOverTheWholeHeight) {
  for (const int c : {0, 17, 29}) {
    TBitmap bmp = Uniform(30, 40, clWhite);
    for (int y = 0; y < 40; ++y) bmp.SetPixel(c, y, clBlack);
    EXPECT_EQ(Detect(bmp, 1), (std::vector<THoughLine>{{0, c, 40}}));
    std::vector<std::string> want(40, std::string(30, '.'));
    for (auto& row : want) row[std::size_t(c)] = 'R';
    EXPECT_EQ(RedRows(bmp), want) << "column " << c;
  }
}

// A full row gets its 200 votes at step 512, the horizontal step, with the distance equal to the
// row.
TEST(DrawHoughLines, RowIsFoundAtStep512AndPaintedOverTheWholeWidth) {
  for (const int r : {0, 57}) {
    TBitmap bmp = Uniform(200, 60, clWhite);
    for (int x = 0; x < 200; ++x) bmp.SetPixel(x, r, clBlack);
    EXPECT_EQ(Detect(bmp, 1), (std::vector<THoughLine>{{512, r, 200}}));
    std::vector<std::string> want(60, std::string(200, '.'));
    want[std::size_t(r)] = std::string(200, 'R');
    EXPECT_EQ(RedRows(bmp), want) << "row " << r;
  }
}

// The 164 pixels of the segment all fall into distance 100 at both steps 511 and 512. On a tie the
// search keeps the earlier step, so the drawn line is the slightly tilted one and not the row.
TEST(DrawHoughLines, ShortSegmentTiesWithTheStepBelowWhichWins) {
  TBitmap bmp = Uniform(200, 150, clWhite);
  for (int x = 0; x <= 163; ++x) bmp.SetPixel(x, 100, clBlack);
  THoughCounter counter = FullCounter();
  HoughVote(bmp, counter, RealTables().sin, RealTables().cos);
  ASSERT_EQ(counter.At(512, 600), 164);
  ASSERT_EQ(counter.At(511, 600), 164);
  EXPECT_EQ(Draw(bmp, counter, 1), (std::vector<THoughLine>{{511, 100, 164}}));
  // The tilted line leaves row 100 where its distance passes 99.5.
  std::vector<std::string> want(150, std::string(200, '.'));
  want[100] = std::string(164, 'R') + std::string(36, '.');
  want[99] = std::string(164, '.') + std::string(36, 'R');
  EXPECT_EQ(RedRows(bmp), want);
}

// Each cell entry is {{step, index}, count}; the expected line gives the distance as index - 500.
// For example, {100, 900} becomes {100, 400}.
struct SearchCase {
  const char* name;
  std::vector<std::pair<std::pair<int, int>, int>> cells;  // {{step, index}, count}
  THoughLine first;
  friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
};

class DrawHoughLinesSearch : public testing::TestWithParam<SearchCase> {};

// The picture is empty, so only the search is tested; nothing can be painted.
TEST_P(DrawHoughLinesSearch, TakesTheFirstLargestCountInAngleMajorOrder) {
  THoughCounter counter = FullCounter();
  for (const auto& [at, count] : GetParam().cells) counter.Set(at.first, at.second, count);
  TBitmap bmp;
  EXPECT_EQ(Draw(bmp, counter, 1), (std::vector<THoughLine>{GetParam().first}));
}

// LowerStepWins sets three equal counts of 5, and step 100 comes first in angle-major order even
// though its index is larger. FullCell shows that 65535 beats 65534 at an earlier step, and index
// 3 gives distance -497.
INSTANTIATE_TEST_SUITE_P(
    Order, DrawHoughLinesSearch,
    testing::Values(
        SearchCase{
            "LowerStepWins", {{{300, 10}, 5}, {{100, 900}, 5}, {{1023, 0}, 5}}, {100, 400, 5}},
        SearchCase{"LowerDistanceWinsAtTheSameStep", {{{7, 999}, 3}, {{7, 0}, 3}}, {7, -500, 3}},
        SearchCase{"LargerCountWinsWhereverItIs", {{{0, 0}, 8}, {{1023, 999}, 9}}, {1023, 499, 9}},
        SearchCase{"SingleVoteIsALine", {{{600, 250}, 1}}, {600, -250, 1}},
        SearchCase{"FullCell", {{{0, 500}, 65534}, {{2, 3}, 65535}}, {2, -497, 65535}}),
    [](const auto& info) { return std::string(info.param.name); });

// rows lists the angle steps whose cells should be zero, and distances lists the distances zeroed
// in those rows, including the mirrored band. clearing gives the half sizes in steps and bins; the
// Middle case shows the default as 20 steps and 10 bins on each side of the found cell.
struct ClearCase {
  const char* name;
  int step, distance;
  Ranges rows, distances;  // the cleared window
  THoughClearing clearing = kDesignedClearing;
  friend void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }
};

class DrawHoughLinesClear : public testing::TestWithParam<ClearCase> {};

// Every cell holds 1 and the found one 2; on a picture without pixels the
// pass only clears.
TEST_P(DrawHoughLinesClear, ZeroesExactlyTheWindowAroundTheLineAndItsMirror) {
  // The background of 1s makes any extra or missing cleared cell visible. The single 2 makes the
  // found cell the unique maximum, so the pass must report exactly that cell with 2 votes.
  const auto& c = GetParam();
  THoughCounter counter = FullCounter();
  for (int a = 0; a < kAngleSteps; ++a)
    for (auto& cell : counter.Row(a)) cell = 1;
  counter.Set(c.step, c.distance + 500, 2);
  TBitmap bmp;
  ASSERT_EQ(Draw(bmp, counter, 1, c.clearing), (std::vector<THoughLine>{{c.step, c.distance, 2}}));
  int wrong = 0;
  for (int a = 0; a < kAngleSteps; ++a)
    for (int d = -500; d <= 499; ++d) {
      // A cell should be 0 only where both its step and its distance fall in the window, and 1
      // everywhere else.
      const int want = InRanges(c.rows, a) && InRanges(c.distances, d) ? 0 : 1;
      // Every mismatch is counted, but only the first five are printed, to keep the output short.
      if (counter.At(a, d + 500) != want && wrong++ < 5)
        ADD_FAILURE() << "step " << a << " distance " << d << " holds " << counter.At(a, d + 500);
    }
  EXPECT_EQ(wrong, 0);
}

// The wrapping cases show that the step window wraps modulo 1024. Step 5 with 20 steps each side
// gives 5 - 20 = -15, which becomes 1009, through to 25. Step 1010 gives 990 through to 1030,
// which becomes 990 to 1023 and then 0 to 6. The distance window is cut at -500 and 499 instead of
// wrapping.
INSTANTIATE_TEST_SUITE_P(
    Window, DrawHoughLinesClear,
    testing::Values(
        ClearCase{"Middle", 300, 100, {{280, 320}}, {{90, 110}, {-110, -90}}},
        ClearCase{"WrapBelowZero", 5, 100, {{1009, 1023}, {0, 25}}, {{90, 110}, {-110, -90}}},
        ClearCase{"WrapAbove1023", 1010, 100, {{990, 1023}, {0, 6}}, {{90, 110}, {-110, -90}}},
        ClearCase{"StepZero", 0, 100, {{1004, 1023}, {0, 20}}, {{90, 110}, {-110, -90}}},
        ClearCase{"UpToTheLastStep", 1003, 100, {{983, 1023}}, {{90, 110}, {-110, -90}}},
        ClearCase{"DistanceZeroBandsCoincide", 512, 0, {{492, 532}}, {{-10, 10}}},
        ClearCase{"Distance499", 512, 499, {{492, 532}}, {{489, 499}, {-500, -499}}},
        ClearCase{"DistanceMinus500", 512, -500, {{492, 532}}, {{-500, -490}}},
        // Offsets whose own distance falls off the accumulator skip their
        // mirrored cell too: -495 - 10 .. -501 leave 485..489 standing.
        ClearCase{"DistanceMinus495", 512, -495, {{492, 532}}, {{-500, -485}, {490, 499}}},
        ClearCase{"Distance497", 512, 497, {{492, 532}}, {{487, 499}, {-500, -495}}},
        ClearCase{"BandsOverlap", 700, 4, {{680, 720}}, {{-14, 14}}},
        // The smallest window is the found cell and its mirror.
        ClearCase{"NoneAround", 300, 100, {{300, 300}}, {{100, 100}, {-100, -100}}, {0, 0}},
        ClearCase{"NoneAroundDistanceZero", 512, 0, {{512, 512}}, {{0, 0}}, {0, 0}},
        ClearCase{"NoneAroundFirstStep", 0, -500, {{0, 0}}, {{-500, -500}}, {0, 0}},
        // The largest reaches every row but the one opposite the step, each
        // over every distance.
        ClearCase{"Largest",
                  300,
                  100,
                  {{0, 811}, {813, 1023}},
                  {{-500, 499}},
                  {kMostClearingSteps, 1000}},
        ClearCase{"LargestWrapping",
                  1020,
                  -500,
                  {{0, 507}, {509, 1023}},
                  {{-500, 499}},
                  {kMostClearingSteps, 1000}},
        ClearCase{"RowsOnly",
                  40,
                  7,
                  {{0, 551}, {553, 1023}},
                  {{7, 7}, {-7, -7}},
                  {kMostClearingSteps, 0}},
        ClearCase{"DistancesOnly", 40, 7, {{40, 40}}, {{-500, 499}}, {0, 1000}},
        // Past the reach the window is the same, and no offset overflows.
        ClearCase{"FarPastTheReach", 40, 499, {{38, 42}}, {{-500, 499}}, {2, INT32_MAX}}),
    [](const auto& info) { return std::string(info.param.name); });

// reach sets the size of the accumulator, and clearing is the half size being checked. message is
// the exact text the range error must carry.
struct ClearingRangeCase {
  const char* name;
  THoughReach reach;
  THoughClearing clearing;
  std::string message;
  friend void PrintTo(const ClearingRangeCase& c, std::ostream* os) { *os << c.name; }
};

class DrawHoughLinesClearingRange : public testing::TestWithParam<ClearingRangeCase> {};

TEST_P(DrawHoughLinesClearingRange, IsRefusedBeforeAnythingIsCopiedDrawnOrCleared) {
  const auto& c = GetParam();
  // The counter is sized from the case's reach, so the last case checks a bins value against a
  // reach that is not the designed one.
  THoughCounter counter(kAngleSteps, c.reach.Bins);
  counter.Set(0, 3, 4);
  const THoughCounter before = counter;
  // bmp and target differ in size and content, so any copy into target, or any painting, would
  // show in the checks below.
  TBitmap bmp = AllDifferent(9, 7), target = Uniform(2, 2, clBlack);
  std::vector<THoughLine> drawn;
  try {
    DrawHoughLines(bmp, target, counter, RealTables().sin, RealTables().cos, 1, &drawn, c.reach,
                   c.clearing);
    ADD_FAILURE() << "no range error";
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.what(), c.message);
  }
  // All four checks together show that the refusal happens before anything is copied, drawn or
  // cleared.
  EXPECT_EQ(bmp, AllDifferent(9, 7));
  EXPECT_EQ(target, Uniform(2, 2, clBlack));
  EXPECT_TRUE(drawn.empty());
  EXPECT_TRUE(SameCounts(counter, before));
}

// The allowed steps are 0 to 511, because 512 steps would reach the opposite row. The bins must be
// 0 or more. INT32_MIN checks that the value in the message is printed without overflow.
INSTANTIATE_TEST_SUITE_P(
    HalfSizes, DrawHoughLinesClearingRange,
    testing::Values(
        ClearingRangeCase{"StepsBelowZero",
                          kDesignedReach,
                          {-1, 10},
                          "the window cleared around a line must reach 0 to 511 angle steps, "
                          "not -1"},
        ClearingRangeCase{"StepsToTheOppositeRow",
                          kDesignedReach,
                          {512, 10},
                          "the window cleared around a line must reach 0 to 511 angle steps, "
                          "not 512"},
        ClearingRangeCase{"BinsBelowZero",
                          kDesignedReach,
                          {20, -1},
                          "the window cleared around a line must reach 0 or more distance bins, "
                          "not -1"},
        ClearingRangeCase{"BinsFarBelowZero",
                          THoughReach{-30, 61},
                          {0, INT32_MIN},
                          "the window cleared around a line must reach 0 or more distance bins, "
                          "not -2147483648"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
  const char* name;
  std::int32_t lineCount;
  friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class DrawHoughLinesNoPass : public testing::TestWithParam<CountCase> {};

// With a line count of zero or less there are no passes, so the lines and counts stay as they
// were.
TEST_P(DrawHoughLinesNoPass, DrawsNothingAndKeepsTheCountsButStillCopiesToTarget) {
  const TBitmap picture = AllDifferent(9, 7);
  THoughCounter counter = FullCounter();
  counter.Set(0, 503, 4);
  counter.Set(900, 10, 2);
  TBitmap bmp = picture;
  std::vector<THoughLine> drawn;
  DrawHoughLines(bmp, bmp, counter, RealTables().sin, RealTables().cos, GetParam().lineCount,
                 &drawn);
  EXPECT_EQ(bmp, picture);
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(counter.At(0, 503), 4);
  EXPECT_EQ(counter.At(900, 10), 2);
  EXPECT_EQ(TotalVotes(counter), 6);

  // A target of another size still ends up equal to the picture, so the copy takes on the
  // picture's size.
  TBitmap target = Uniform(3, 30, clBlack);
  DrawHoughLines(bmp, target, counter, RealTables().sin, RealTables().cos, GetParam().lineCount);
  EXPECT_EQ(target, picture);
  EXPECT_EQ(bmp, picture);
}

INSTANTIATE_TEST_SUITE_P(LineCount, DrawHoughLinesNoPass,
                         testing::Values(CountCase{"Zero", 0}, CountCase{"MinusOne", -1},
                                         CountCase{"Lowest", INT32_MIN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawHoughLines, PassesWithoutAVoteDrawNothing) {
  // On an empty accumulator each pass finds nothing to draw, so no line is reported and nothing is
  // painted.
  TBitmap bmp = Uniform(5, 4, clWhite);
  THoughCounter counter = FullCounter();
  EXPECT_TRUE(Draw(bmp, counter, 10).empty());
  EXPECT_EQ(bmp, Uniform(5, 4, clWhite)) << "not even the left column";

  // Two votes far apart: two lines, then nothing for the remaining passes.
  counter.Set(0, 501, 1);    // x = 1
  // Index 502 at step 512 is distance 2, which is the row y = 2.
  counter.Set(512, 502, 1);  // y = 2
  // After the two votes are used, the other 98 passes find only zeros and add nothing to the list.
  EXPECT_EQ(Draw(bmp, counter, 100), (std::vector<THoughLine>{{0, 1, 1}, {512, 2, 1}}));
  EXPECT_EQ(RedRows(bmp), (std::vector<std::string>{".R...", ".R...", "RRRRR", ".R..."}));
}

// Here the picture is copied unchanged into target, while the red line is painted into bmp, the
// source.
TEST(DrawHoughLines, WithASecondBitmapTargetKeepsThePictureAndBmpGetsTheLines) {
  TBitmap bmp = Uniform(6, 5, clWhite);
  for (int y = 0; y < 5; ++y) bmp.SetPixel(2, y, clBlack);
  const TBitmap picture = bmp;
  THoughCounter counter = FullCounter();
  HoughVote(bmp, counter, RealTables().sin, RealTables().cos);
  TBitmap target = Uniform(1, 1, clRed);
  std::vector<THoughLine> drawn;
  DrawHoughLines(bmp, target, counter, RealTables().sin, RealTables().cos, 1, &drawn);
  EXPECT_EQ(drawn, (std::vector<THoughLine>{{0, 2, 5}}));
  EXPECT_EQ(target, picture);
  EXPECT_EQ(RedRows(bmp), std::vector<std::string>(5, "..R..."));
}

TEST(DrawHoughLines, LineThroughACornerPaintsOnlyThePixelsInside) {
  // Step 256 is 45 degrees: x + y = 2 * 0.7071... at distance 1.
  TBitmap bmp = Uniform(5, 4, clWhite);
  THoughCounter counter = FullCounter();
  // Index 501 is distance 1 at step 256.
  counter.Set(256, 501, 1);
  Draw(bmp, counter, 1);
  EXPECT_EQ(RedRows(bmp), (std::vector<std::string>{".R...", "R....", ".....", "....."}));
}

// red is the expected picture in text form, so its row count and row length also set the bitmap's
// size.
struct ArithmeticCase {
  const char* name;
  long double sine, cosine;
  int distance;
  std::vector<std::string> red;  // also gives the picture's size
  friend void PrintTo(const ArithmeticCase& c, std::ostream* os) { *os << c.name; }
};

class DrawHoughLinesArithmetic : public testing::TestWithParam<ArithmeticCase> {};

// Made-up tables for step 1 put coordinates on or next to a half, where only
// the exact order of operations in extended precision, rounded half to even,
// gives these pixels. The real tables almost never come this close.
TEST_P(DrawHoughLinesArithmetic, PaintsThePixelsOfTheExactRounding) {
  const auto& c = GetParam();
  // Every table entry except step 1 stays zero, and the only vote is at step 1.
  TTrigTable s{}, cs{};
  s[1] = c.sine;
  cs[1] = c.cosine;
  THoughCounter counter = FullCounter();
  counter.Set(1, c.distance + 500, 1);
  TBitmap bmp = Uniform(int(c.red[0].size()), int(c.red.size()), clWhite);
  DrawHoughLines(bmp, bmp, counter, s, cs, 1);
  EXPECT_EQ(RedRows(bmp), c.red);
}

INSTANTIATE_TEST_SUITE_P(
    Step1, DrawHoughLinesArithmetic,
    testing::Values(
        // y = x / 2 along x: x = 1, 3, 5 give 0.5, 1.5, 2.5, rows 0, 2, 2;
        // x = 2y along y.
        ArithmeticCase{"HalvesToEven", 2, -1, 0, {"RR....", "..R...", "...RRR"}},
        // (-4 + 2.5) / 3 is exactly -0.5, so x = 1 paints row 0; dividing
        // first gives -0.50000000000000000005, row -1.
        ArithmeticCase{"AlongXSubtractsThenDivides", 3, -2.5L, -4, {".R", ".."}},
        ArithmeticCase{"AlongYSubtractsThenDivides", -2.5L, 3, -4, {"..", "R."}},
        // 0.5 + 2^-60 exists only in extended precision: in double it is 0.5.
        ArithmeticCase{"AlongXInExtendedPrecision", 1, -(0.5L + 0x1p-60L), 0, {"R.", ".R"}},
        ArithmeticCase{"AlongYInExtendedPrecision", -(0.5L + 0x1p-60L), 1, 0, {"R.", ".R"}}),
    [](const auto& info) { return std::string(info.param.name); });

// fails says whether the along-x coordinate at x = 1 falls outside the 32-bit range.
struct RangeCase {
  const char* name;
  long double sine, cosine;
  bool fails;
  friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }
};

class DrawHoughLinesRange : public testing::TestWithParam<RangeCase> {};

// Made-up tables for step 1 and distance 0: along x, y = -x * cosine / sine,
// so x = 0 paints (0, 0) and x = 1 gives a coordinate at the edge of the
// 32-bit range, outside the picture. Along y, x rounds to 0 in every row.
TEST_P(DrawHoughLinesRange, CoordinateBeyond32BitsRaisesRangeErrorAndKeepsWhatWasPainted) {
  const auto& c = GetParam();
  TTrigTable s{}, cs{};
  s[1] = c.sine;
  cs[1] = c.cosine;
  THoughCounter counter = FullCounter();
  counter.Set(1, 500, 1);
  TBitmap bmp = Uniform(2, 2, clWhite);
  // The pixel at x = 0 is painted before x = 1 raises the error, and it stays painted.
  if (c.fails) {
    try {
      DrawHoughLines(bmp, bmp, counter, s, cs, 1);
      ADD_FAILURE() << "no range error";
    } catch (const ERangeError& e) {
      EXPECT_STREQ(e.what(), "Range check error");
    }
    EXPECT_EQ(RedRows(bmp), (std::vector<std::string>{"R.", ".."}));
  } else {
    DrawHoughLines(bmp, bmp, counter, s, cs, 1);
    EXPECT_EQ(RedRows(bmp), (std::vector<std::string>{"R.", "R."}));
  }
}

// Along x, y = -x * cosine / sine at x = 1. So 2147483647 fits, and 2147483648 does not.
// 4294967295 / 2 is 2147483647.5, which rounds to the even 2147483648 and fails. -4294967297 / 2
// is -2147483648.5, which rounds to the even -2147483648 and fits.
INSTANTIATE_TEST_SUITE_P(
    Int32, DrawHoughLinesRange,
    testing::Values(RangeCase{"LargestFits", 1, -2147483647.0L, false},
                    RangeCase{"OneAboveLargestFails", 1, -2147483648.0L, true},
                    RangeCase{"HalfBelowLargestRoundsToEvenAndFails", 2, -4294967295.0L, true},
                    RangeCase{"SmallestFits", 1, 2147483648.0L, false},
                    RangeCase{"OneBelowSmallestFails", 1, 2147483649.0L, true},
                    RangeCase{"HalfBelowSmallestRoundsToEvenAndFits", 2, 4294967297.0L, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture with lines of many strengths: strokes, and pixels strewn.
TBitmap ManyLines() {
  // Strokes give strong lines, and the scattered pixels add many weak ones, so counts fall slowly
  // across the 60 lines.
  TBitmap bmp = Strokes();
  for (int i = 0; i < 200; ++i) bmp.SetPixel((i * 37) % 160, (i * 53 + i / 7) % 100, clBlack);
  return bmp;
}

// The counter is taken by value, so each call searches its own copy and the caller's votes stay
// untouched between runs.
std::vector<THoughLine> DrawWith(TBitmap& bmp, THoughCounter counter, std::int32_t lineCount,
                                 std::int32_t minVotes, THoughBand band) {
  std::vector<THoughLine> drawn;
  DrawHoughLines(bmp, bmp, counter, RealTables().sin, RealTables().cos, lineCount, &drawn,
                 kDesignedReach, kDesignedClearing, minVotes, band);
  return drawn;
}

THoughCounter VotesOf(const TBitmap& bmp) {
  THoughCounter counter = FullCounter();
  HoughVote(bmp, counter, RealTables().sin, RealTables().cos);
  return counter;
}

class DrawHoughLinesFloor : public testing::TestWithParam<std::int32_t> {};

// The lines above a floor are the first lines found without it, up to the
// first one below it; and they are drawn as those.
TEST_P(DrawHoughLinesFloor, CutsTheListBeforeTheFirstLineBelowIt) {
  const std::int32_t floor = GetParam();
  const TBitmap bmp = ManyLines();
  const THoughCounter counter = VotesOf(bmp);
  TBitmap all = bmp, floored = bmp;
  const std::vector<THoughLine> every = DrawWith(all, counter, 60, 1, kEveryAngle);
  ASSERT_EQ(every.size(), 60u);
  std::size_t prefix = 0;
  while (prefix < every.size() && every[prefix].Votes >= std::max(floor, 1)) ++prefix;
  const std::vector<THoughLine> got = DrawWith(floored, counter, 60, floor, kEveryAngle);
  EXPECT_EQ(got, std::vector<THoughLine>(every.begin(), every.begin() + std::ptrdiff_t(prefix)));
  TBitmap prefixOnly = bmp;
  // Drawing only the prefix must give the same pixels, so the floor stops drawing as well as
  // reporting.
  DrawWith(prefixOnly, counter, std::int32_t(prefix), 1, kEveryAngle);
  EXPECT_EQ(floored, prefixOnly);
}

// 60000 is above any count this picture makes, so it expects an empty list.
INSTANTIATE_TEST_SUITE_P(Floors, DrawHoughLinesFloor,
                         testing::Values(0, 1, 10, 30, 80, 141, 60000));

struct BandSearchCase {
  const char* name;
  THoughBand band;
  friend void PrintTo(const BandSearchCase& c, std::ostream* os) { *os << c.name; }
};

class DrawHoughLinesBand : public testing::TestWithParam<BandSearchCase> {};

// Searching a band's rows is searching the accumulator with every other row
// empty: the window clears rows outside the band too, which changes nothing
// the search reads.
TEST_P(DrawHoughLinesBand, FindsTheLinesOfTheBandsRowsAlone) {
  const THoughBand band = GetParam().band;
  const TBitmap bmp = ManyLines();
  const THoughCounter counter = VotesOf(bmp);
  THoughCounter onlyBand = counter;
  // Copies the votes of the band's rows only, with every other row emptied, to use as the
  // reference search.
  for (int a = 0; a < kAngleSteps; ++a)
    if (!band.Holds(a))
      for (int k = 0; k < kDistanceBins; ++k) onlyBand.Set(a, k, 0);
  TBitmap inBand = bmp, alone = bmp;
  const std::vector<THoughLine> got = DrawWith(inBand, counter, 25, 1, band);
  const std::vector<THoughLine> want = DrawWith(alone, onlyBand, 25, 1, kEveryAngle);
  EXPECT_EQ(got, want);
  EXPECT_EQ(inBand, alone);
  ASSERT_FALSE(got.empty());
  // Besides matching the reference, every reported step must lie inside the band.
  for (const THoughLine& line : got) EXPECT_TRUE(band.Holds(line.Step)) << line;
}

// WrappedNearUpright gives a first bound larger than its last, to test a band that runs across
// step 0. OneStep is a band of width one.
INSTANTIATE_TEST_SUITE_P(Bands, DrawHoughLinesBand,
                         testing::Values(BandSearchCase{"Every", kEveryAngle},
                                         BandSearchCase{"Middle", {200, 400}},
                                         BandSearchCase{"OneStep", {256, 256}},
                                         BandSearchCase{"WrappedNearUpright", {996, 28}},
                                         BandSearchCase{"NearTheHorizontal", {480, 540}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
