// The table's runs against the commands called directly: each command starts
// from the picture its entry reads, gives the same results from a bitmap and
// from a picture it is handed as pixels to write, and its outputs are the
// direct call's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BitmapText.hpp"
#include "bitmap/Errors.hpp"
#include "commands/CommandTable.hpp"
#include "commands/ImageCommands.hpp"
#include "lines/Hough.hpp"

namespace {

// Two pictures of different sizes, so that a command reading the wrong one
// shows in its result's size as well as its pixels.
TBitmap Loaded() {
  return FromRows({
      "...#........",
      "...#..RR....",
      "...#..RR..B.",
      "############",
      "...#....G...",
      "...#...g....",
      "...#..g.....",
      "...#.g......",
  });
}

TBitmap Shown() {
  return FromRows({
      "#.........",
      ".#.....#..",
      "..#....#..",
      "...#...#..",
      "....#..#..",
      "##########",
      "......##..",
  });
}

std::vector<std::vector<std::uint16_t>> Cells(const THoughCounter& votes) {
  std::vector<std::vector<std::uint16_t>> cells;
  for (int a = 0; a < votes.Rows(); ++a)
    cells.emplace_back(votes.Row(a).begin(), votes.Row(a).end());
  return cells;
}

struct TOutcome {
  TBitmap picture;
  std::vector<THoughLine> lines;
  THoughCounter votes;
  TSkew skew{-99, -99};
  std::vector<THoughSegment> segments;
};

// The angles parameter's value for every step.
const TValue kAll = BandValue(kEveryAngle);

bool SameSegments(const std::vector<THoughSegment>& a, const std::vector<THoughSegment>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Step != b[i].Step || a[i].Distance != b[i].Distance || a[i].Votes != b[i].Votes ||
        a[i].X0 != b[i].X0 || a[i].Y0 != b[i].Y0 || a[i].X1 != b[i].X1 || a[i].Y1 != b[i].Y1 ||
        a[i].Length != b[i].Length || a[i].Pixels != b[i].Pixels)
      return false;
  return true;
}

bool SameLines(const std::vector<THoughLine>& a, const std::vector<THoughLine>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Step != b[i].Step || a[i].Distance != b[i].Distance || a[i].Votes != b[i].Votes)
      return false;
  return true;
}

// The picture's pixels written as a caller with no TBitmap writes them.
TCommandSource Filled(const TBitmap& picture, TBitmap& scratch, int& fills) {
  return {picture.Width(), picture.Height(),
          [&picture, &fills](TBitmap& b) {
            ++fills;
            for (int y = 0; y < picture.Height(); ++y)
              std::memcpy(b.ScanLine(y).data(), picture.ScanLine(y).data(),
                          picture.ScanLine(y).size());
          },
          scratch};
}

TEST(CommandTable, EachCommandRunsAsItsDirectCallOnThePictureItReads) {
  const TBitmap loaded = Loaded(), shown = Shown();
  struct Case {
    const char* name;
    TValues values;
    TOutcome expected;
    bool writesWhereItMakesItsResult;  // a handed picture is written once, into the result
  };
  const auto direct = [](auto make) {
    TOutcome o;
    make(o);
    return o;
  };
  const Case cases[] = {
      {"binarize",
       {180},
       direct([&](TOutcome& o) { o.picture = BinarizeCommand(loaded, 180); }),
       false},
      {"binarize",
       {0},
       direct([&](TOutcome& o) { o.picture = BinarizeCommand(loaded, 0); }),
       false},
      {"edges", {}, direct([&](TOutcome& o) { o.picture = EdgesCommand(loaded); }), true},
      {"lines",
       {3, TValue(TDistances::Designed), kAll, 1, 20, 10},
       direct([&](TOutcome& o) {
         o.picture = LinesCommand(shown, &o.lines, 3, &o.votes, TDistances::Designed);
       }),
       true},
      {"lines",
       {2, TValue(TDistances::All), kAll, 1, 20, 10},
       direct([&](TOutcome& o) {
         o.picture = LinesCommand(shown, &o.lines, 2, &o.votes, TDistances::All);
       }),
       true},
      // The votes alone, as the Python module's hough asks for them.
      {"lines",
       {0, TValue(TDistances::All), kAll, 1, 20, 10},
       direct([&](TOutcome& o) {
         o.picture = LinesCommand(shown, &o.lines, 0, &o.votes, TDistances::All);
       }),
       true},
      // The band, the floor and the window reach the search.
      {"lines",
       {5, TValue(TDistances::All), BandValue({400, 600}), 2, 3, 4},
       direct([&](TOutcome& o) {
         o.picture = shown;
         LinesCommandInPlace(o.picture, &o.lines, 5, &o.votes, TDistances::All, {400, 600}, 2,
                             {3, 4});
       }),
       true},
      {"deskew",
       {},
       direct([&](TOutcome& o) { o.picture = DeskewCommand(loaded, &o.skew); }),
       false},
      {"segments",
       {kNoLimit, 2, 1, 2, BandValue({1000, 30}), TValue(TDistances::All)},
       direct([&](TOutcome& o) {
         o.picture = shown;
         THoughSegmentSearch search;
         search.Band = {1000, 30};
         search.MinLength = 2;
         search.MaxGap = 1;
         search.MinVotes = 2;
         SegmentsCommandInPlace(o.picture, &o.segments, &o.votes, TDistances::All, search);
       }),
       true},
  };
  for (const Case& c : cases) {
    const TCommandInfo* command = FindCommand(c.name);
    ASSERT_NE(command, nullptr) << c.name;
    for (const bool handed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + "=" +
                   (c.values.empty() ? "" : std::to_string(c.values[0])) +
                   (handed ? ", handed as pixels" : ", from bitmaps"));
      TOutcome got;
      TBitmap scratch;
      int fills = 0;
      TCommandRun run{loaded,     shown,      c.values,  &got.picture,
                      &got.lines, &got.votes, &got.skew, &got.segments};
      if (handed) {
        const TBitmap& read = command->reads == TReads::Loaded ? loaded : shown;
        run.loaded = run.shown = Filled(read, scratch, fills);
      }
      RunCommand(*command, run);
      EXPECT_EQ(got.picture, c.expected.picture);
      EXPECT_TRUE(SameLines(got.lines, c.expected.lines));
      EXPECT_TRUE(SameSegments(got.segments, c.expected.segments));
      EXPECT_EQ(Cells(got.votes), Cells(c.expected.votes));
      EXPECT_EQ(got.skew.Degrees, c.expected.skew.Degrees);
      EXPECT_EQ(got.skew.Confidence, c.expected.skew.Confidence);
      if (handed) {
        EXPECT_EQ(fills, 1);
        EXPECT_EQ(scratch.Width() == 0, c.writesWhereItMakesItsResult);
      }
    }
  }
}

TEST(CommandTable, AResultBufferIsReusedWhateverItHeldBefore) {
  // A front end runs every command into the buffers the one before used.
  const TBitmap loaded = Loaded(), shown = Shown();
  TBitmap result = AllDifferent(40, 30);
  for (const TCommandInfo& command : CommandTable()) {
    SCOPED_TRACE(command.name);
    TCommandRun run{loaded, shown, FallbackValues(command)};
    run.result = &result;
    RunCommand(command, run);
    TBitmap fresh;
    run.result = &fresh;
    RunCommand(command, run);
    EXPECT_EQ(result, fresh);
  }
}

// Every parameter reads back what it writes at both ends of its range, and
// refuses what lies beyond them, by its name and range; a run is refused
// before any work for a value out of range or a wrong number of values.
TEST(CommandTable, EveryParameterTakesItsRangeAndRefusesBeyondIt) {
  const TBitmap loaded = Loaded(), shown = Shown();
  for (const TCommandInfo& command : CommandTable()) {
    TBitmap result;
    for (std::size_t i = 0; i < command.parameters.size(); ++i) {
      const TParameter& p = command.parameters[i];
      SCOPED_TRACE(std::string(command.name) + "," + p.name);
      const bool choice = p.kind == TParameterKind::Choice;
      const TValue last = choice ? TValue(p.words.size()) - 1 : p.most;
      const TValue first = choice ? 0 : p.least;
      // A no-limit word's value lies just below a range from 0.
      const std::int64_t below =
          p.noLimit != nullptr && first - 1 == kNoLimit ? first - 2 : std::int64_t(first) - 1;
      for (const TValue v : {first, last, p.fallback, p.window}) {
        EXPECT_EQ(ValueProblem(p, v), "");
        EXPECT_EQ(ParseValue(p, ValueText(p, v)), v);
      }
      EXPECT_EQ(ParseValue(p, ""), std::nullopt);
      EXPECT_EQ(ParseValue(p, "-1"), std::nullopt);
      // In 64 bits: a range may end at either end of a TValue's.
      for (const std::int64_t wide : {below, std::int64_t(last) + 1}) {
        if (wide < INT32_MIN || wide > INT32_MAX) continue;
        const TValue beyond = TValue(wide);
        EXPECT_EQ(ValueProblem(p, beyond), std::string(p.name) + " must be " + ValueRangeText(p));
        TValues values = FallbackValues(command);
        values[i] = beyond;
        result = AllDifferent(3, 3);
        const TBitmap before = result;
        EXPECT_THROW(RunCommand(command, {loaded, shown, values, &result}), ERangeError);
        EXPECT_EQ(result, before) << "refused before any work";
      }
    }
    TValues tooMany = FallbackValues(command);
    tooMany.push_back(0);
    EXPECT_THROW(RunCommand(command, {loaded, shown, tooMany, &result}), ERangeError)
        << command.name;
  }
}

TEST(CommandTable, ValuesReadAsTheChainWritesThem) {
  const TParameter& count = *FindCommand("lines")->Parameter("count");
  const TParameter& distances = *FindCommand("lines")->Parameter("distances");
  EXPECT_EQ(ParseValue(count, "007"), 7);
  EXPECT_EQ(ParseValue(count, "1000001"), std::nullopt);
  EXPECT_EQ(ParseValue(count, "+5"), std::nullopt);
  EXPECT_EQ(ParseValue(count, "5 "), std::nullopt);
  EXPECT_EQ(ParseValue(distances, "all"), TValue(TDistances::All));
  EXPECT_EQ(ParseValue(distances, "All"), std::nullopt);
  EXPECT_EQ(ValueRangeText(distances), "designed or all");
  EXPECT_EQ(ValueRangeText(count), "a whole number from 0 to 1000000");
  EXPECT_EQ(ParameterKeyword(distances), "distances");
  EXPECT_EQ(ParameterPlaceholder(count), "COUNT");
}

}  // namespace

namespace {

// The steps a band holds, counted the plain way: a step's angle a x 180 /
// 1024 against FROM and TO as fractions, in 128-bit whole numbers.
__extension__ typedef __int128 TWide;
struct TFraction {
  TWide numerator, denominator;
};
bool AtMost(TFraction a, TFraction b) {
  return a.numerator * b.denominator <= b.numerator * a.denominator;
}
TFraction FractionOf(const std::string& decimal) {
  TFraction f{0, 1};
  bool after = false;
  for (const char c : decimal) {
    if (c == '.') {
      after = true;
      continue;
    }
    f.numerator = f.numerator * 10 + (c - '0');
    if (after) f.denominator *= 10;
  }
  return f;
}
std::vector<int> StepsWithin(const std::string& from, const std::string& to) {
  const TFraction f = FractionOf(from), t = FractionOf(to);
  std::vector<int> steps;
  for (int a = 0; a < kAngleSteps; ++a) {
    const TFraction angle{TWide(a) * 180, kAngleSteps};
    const bool wraps = !AtMost(f, t);
    const bool in =
        wraps ? AtMost(f, angle) || AtMost(angle, t) : AtMost(f, angle) && AtMost(angle, t);
    if (in) steps.push_back(a);
  }
  return steps;
}
std::vector<int> StepsOf(THoughBand band) {
  std::vector<int> steps;
  for (int a = 0; a < kAngleSteps; ++a)
    if (band.Holds(a)) steps.push_back(a);
  return steps;
}

const TParameter& Angles() { return *FindCommand("lines")->Parameter("angles"); }

TEST(AngleBand, ReadsTheStepsWhoseAnglesLieWithinItAndWritesThemBack) {
  struct Case {
    const char* text;
    THoughBand band;
    const char* written;
  };
  const Case cases[] = {
      {"all", {0, 1023}, "all"},
      {"0:180", {0, 1023}, "all"},
      {"0:179.82421875", {0, 1023}, "all"},
      {"80:100", {456, 568}, "80.15625:99.84375"},
      {"175:5", {996, 28}, "175.078125:4.921875"},
      {"87.1875:87.1875", {496, 496}, "87.1875:87.1875"},
      {"0:0", {0, 0}, "0:0"},
      {"180:0", {0, 0}, "0:0"},
      {"179.9:180", {}, nullptr},
      {"180:180", {}, nullptr},
      {"0.1:0.15", {}, nullptr},
      {"0.17578125:0.17578125", {1, 1}, "0.17578125:0.17578125"},
      {"0.17578124:0.17578125", {1, 1}, "0.17578125:0.17578125"},
      {"0.17578124:0.17578124", {}, nullptr},
      {"0.175781250000000000000000000000000001:0.35156250", {2, 2}, "0.3515625:0.3515625"},
      {"0.17578125000:0.3515625000000000000000000001", {1, 2}, "0.17578125:0.3515625"},
      // FROM above TO by less than a step: every step.
      {"0.1:0.05", {0, 1023}, "all"},
      {"179.9:0", {0, 0}, "0:0"},
      {"90:90.1", {512, 512}, "90:90"},
      {"010:020.0", {57, 113}, "10.01953125:19.86328125"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TValue> value = ParseValue(Angles(), c.text);
    if (c.written == nullptr) {
      EXPECT_EQ(value, std::nullopt);
      continue;
    }
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(BandOf(*value), c.band);
    EXPECT_EQ(ValueText(Angles(), *value), c.written);
    EXPECT_EQ(ParseValue(Angles(), c.written), value);
    EXPECT_EQ(ValueProblem(Angles(), *value), "");
  }
}

TEST(AngleBand, RefusesTextThatIsNoBand) {
  for (const char* text : {"",     ":",    "80",      "80:",   ":100",    "80-100", "80:100:120",
                           "-5:5", "5:-5", "180.1:0", "0:181", "1e1:20",  ".5:1",   "5.:6",
                           "5:6 ", " 5:6", "ALL",     "every", "0x10:20", "+5:6",   "5,5:6"})
    EXPECT_EQ(ParseValue(Angles(), text), std::nullopt) << text;
}

// Bands of many ends, written with as many decimals as anyone writes, hold
// the steps a plain count in fractions finds; what each writes reads back.
TEST(AngleBand, HoldsExactlyTheStepsAPlainCountFinds) {
  std::vector<std::string> ends = {"0", "180", "90", "0.17578125", "0.17578124", "0.17578126"};
  for (int a = 0; a < kAngleSteps; a += 37) {
    const std::string one = ValueText(Angles(), BandValue({a, a}));  // "EXACT:EXACT"
    const std::string exact = one.substr(0, one.find(':'));
    ends.push_back(exact);
    // Just above the step's angle, past the eighth decimal.
    ends.push_back(exact + (exact.find('.') == std::string::npos ? ".0000000001" : "0000001"));
    ends.push_back(std::to_string(a * 180 / kAngleSteps) + ".5");
  }
  for (const std::string& from : ends)
    for (const std::string& to : ends) {
      SCOPED_TRACE(from + ":" + to);
      const std::vector<int> want = StepsWithin(from, to);
      const std::optional<TValue> value = ParseValue(Angles(), from + ":" + to);
      if (want.empty()) {
        EXPECT_EQ(value, std::nullopt);
        continue;
      }
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(StepsOf(BandOf(*value)), want);
      EXPECT_EQ(ParseValue(Angles(), ValueText(Angles(), *value)), value);
    }
}

// Every value a band takes, one step or a wrapped run, writes text that
// reads back as itself; a band of every step has one value only.
TEST(AngleBand, EveryValueReadsBackAsItWrites) {
  for (int first = 0; first < kAngleSteps; first += 7)
    for (int last = 0; last < kAngleSteps; last += 11) {
      const THoughBand band{first, last};
      const TValue value = BandValue(band);
      EXPECT_EQ(ValueProblem(Angles(), value), "");
      EXPECT_EQ(ParseValue(Angles(), ValueText(Angles(), value)), value) << first << ".." << last;
    }
  EXPECT_NE(ValueProblem(Angles(), 5 * kAngleSteps + 4), "") << "every step, but not as {0, 1023}";
  EXPECT_EQ(BandValue({5, 4}), BandValue(kEveryAngle));
}

// The counts a segments command hands back are the voting's before any
// segment is taken, of the band's steps only, whatever the count (0 hands
// the counter over without a copy), for both reaches.
TEST(SegmentsCommand, KeepsTheVotesOfItsBandBeforeAnySegmentIsTaken) {
  const TBitmap shown = Shown();
  for (const TDistances distances : {TDistances::Designed, TDistances::All})
    for (const THoughBand band : {kEveryAngle, THoughBand{1000, 30}, THoughBand{512, 512}})
      for (const std::int32_t count : {kEverySegment, 0, 1}) {
        SCOPED_TRACE(std::to_string(int(distances)) + ", " + std::to_string(band.First) + ".." +
                     std::to_string(band.Last) + ", count " + std::to_string(count));
        const THoughReach reach = ReachFor(distances, shown.Width(), shown.Height());
        THoughCounter want;
        TTrigTable sinTable, cosTable;
        InitHough(want, sinTable, cosTable, reach);
        HoughVote(shown, want, sinTable, cosTable, reach, band);
        TBitmap picture = shown;
        THoughCounter votes(3, 3);  // a buffer of another size, from an earlier run
        THoughSegmentSearch search;
        search.Band = band;
        search.Count = count;
        search.MinVotes = 1;
        std::vector<THoughSegment> found;
        SegmentsCommandInPlace(picture, &found, &votes, distances, search);
        EXPECT_EQ(Cells(votes), Cells(want));
        for (int a = 0; a < kAngleSteps; ++a) {
          if (band.Holds(a)) continue;
          for (const std::uint16_t c : votes.Row(a)) ASSERT_EQ(c, 0) << a;
        }
        if (count == 0) {
          EXPECT_TRUE(found.empty());
        }
        if (count > 0) {
          EXPECT_LE(found.size(), std::size_t(count));
        }
      }
}

// Whether some dark pixel's distance at a step of `band`, rounded as the
// voting rounds it, lies outside -500..499: one pixel and step at a time.
bool SomeDistanceBeyondTheDesignedReach(const TBitmap& picture, const THoughBand& band) {
  TTrigTable sinTable, cosTable;
  MakeTrigTables(sinTable, cosTable);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      if ((picture.Pixel(x, y) & 0xFF) >= 128) continue;
      for (int a = 0; a < kAngleSteps; ++a) {
        if (!band.Holds(a)) continue;
        const long double alongX = (long double)x * cosTable[std::size_t(a)];
        const long double alongY = (long double)y * sinTable[std::size_t(a)];
        const long double d = std::nearbyintl(alongX + alongY);  // to even, the default mode
        if (d < -500 || d > 499) return true;
      }
    }
  return false;
}

struct CornerCase {
  const char* name;
  int width, height;
  std::vector<std::pair<int, int>> dark;
  THoughBand band;
  bool cornerOnly;  // with the designed distances
};

// Both voting commands say when the designed distances missed a dark pixel's
// line, as the pixel-by-pixel check does; with every distance none is missed.
TEST(VotingCommands, SayWhenOnlyTheDistancesNearTheTopLeftPixelWereSearched) {
  const std::vector<CornerCase> cases = {
      {"AtTheOrigin", 4, 3, {{0, 0}, {3, 2}}, kEveryAngle, false},
      {"Within499EveryWay", 360, 360, {{353, 353}}, kEveryAngle, false},
      {"At600AlongTheTop", 601, 2, {{600, 0}}, kEveryAngle, true},
      {"Distance500AtOneStepOnly", 401, 301, {{400, 300}}, kEveryAngle, true},
      {"Distance500OutsideTheBand", 401, 301, {{400, 300}}, {400, 700}, false},
      {"FarButUprightNormalsOnly", 601, 2, {{600, 0}}, {500, 524}, false},
      {"FarAndWrappedBand", 601, 2, {{600, 0}}, {1020, 3}, true},
      {"NoDarkPixel", 700, 2, {}, kEveryAngle, false},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture = Uniform(c.width, c.height, clWhite);
    for (const auto& [x, y] : c.dark) picture.SetPixel(x, y, clBlack);
    ASSERT_EQ(SomeDistanceBeyondTheDesignedReach(picture, c.band), c.cornerOnly);
    for (const TCommandKind kind : {TCommandKind::Lines, TCommandKind::Segments})
      for (const TDistances distances : {TDistances::Designed, TDistances::All}) {
        const TCommandInfo& command = CommandOf(kind);
        TValues values = FallbackValues(command);
        values[command.IndexOf("angles")] = BandValue(c.band);
        values[command.IndexOf("distances")] = TValue(distances);
        TBitmap result;
        bool cornerOnly = !c.cornerOnly;
        TCommandRun run{picture, picture, values, &result};
        run.cornerOnly = &cornerOnly;
        RunCommand(command, run);
        EXPECT_EQ(cornerOnly, distances == TDistances::Designed && c.cornerOnly)
            << command.name << ", distances " << int(distances);
      }
  }
}

}  // namespace
