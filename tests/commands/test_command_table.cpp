// The table's runs against the commands called directly: each command starts
// from the picture its entry reads, gives the same results from a bitmap and
// from a picture it is handed as pixels to write, and its outputs are the
// direct call's.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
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
};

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
       {3, TValue(TDistances::Designed)},
       direct([&](TOutcome& o) {
         o.picture = LinesCommand(shown, &o.lines, 3, &o.votes, TDistances::Designed);
       }),
       true},
      {"lines",
       {2, TValue(TDistances::All)},
       direct([&](TOutcome& o) {
         o.picture = LinesCommand(shown, &o.lines, 2, &o.votes, TDistances::All);
       }),
       true},
      // The votes alone, as the Python module's hough asks for them.
      {"lines",
       {0, TValue(TDistances::All)},
       direct([&](TOutcome& o) {
         o.picture = LinesCommand(shown, &o.lines, 0, &o.votes, TDistances::All);
       }),
       true},
      {"deskew",
       {},
       direct([&](TOutcome& o) { o.picture = DeskewCommand(loaded, &o.skew); }),
       false},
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
      TCommandRun run{loaded, shown, c.values, &got.picture, &got.lines, &got.votes, &got.skew};
      if (handed) {
        const TBitmap& read = command->reads == TReads::Loaded ? loaded : shown;
        run.loaded = run.shown = Filled(read, scratch, fills);
      }
      RunCommand(*command, run);
      EXPECT_EQ(got.picture, c.expected.picture);
      EXPECT_TRUE(SameLines(got.lines, c.expected.lines));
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
      const TValue last = p.kind == TParameterKind::Whole ? p.most : TValue(p.words.size()) - 1;
      const TValue first = p.kind == TParameterKind::Whole ? p.least : 0;
      for (const TValue v : {first, last, p.fallback, p.window}) {
        EXPECT_EQ(ValueProblem(p, v), "");
        EXPECT_EQ(ParseValue(p, ValueText(p, v)), v);
      }
      EXPECT_EQ(ParseValue(p, ""), std::nullopt);
      EXPECT_EQ(ParseValue(p, "-1"), std::nullopt);
      // In 64 bits: a range may end at either end of a TValue's.
      for (const std::int64_t wide : {std::int64_t(first) - 1, std::int64_t(last) + 1}) {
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
