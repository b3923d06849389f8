// The segments command in the batch tool, and the lines command's band, vote
// floor and clearing window: the table and JSON of segments, the votes they
// leave, every distance, and how a manifest records and keeps them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliSupport.hpp"
#include "TestFiles.hpp"
#include "commands/LineReport.hpp"

namespace {

using namespace clitest;

// A stroke 3 pixels thick from (20, 30) to (139, 30) on a 160 x 60 page, and
// a short upright one.
TBitmap Stroke() {
  TBitmap b = Uniform(160, 60, clWhite);
  for (int x = 20; x < 140; ++x)
    for (int y = 29; y <= 31; ++y) b.SetPixel(x, y, clBlack);
  for (int y = 5; y < 25; ++y) b.SetPixel(100, y, clBlack);
  return b;
}

// The rows of a table without its header.
std::vector<std::vector<std::string>> Rows(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = LinesOf(table);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (std::size_t tab; (tab = lines[i].find('\t', at)) != std::string::npos; at = tab + 1)
      cells.push_back(lines[i].substr(at, tab - at));
    cells.push_back(lines[i].substr(at));
    rows.push_back(cells);
  }
  return rows;
}

TEST(SegmentsReport, TheTableAndTheJsonWriteTheSameNumbers) {
  const TSegmentsResult result{2,
                               160,
                               60,
                               {{512, 30, 120, 20.0, 30.0, 139.0, 30.0, 119.0, 360},
                                {0, 100, 20, 100.004, 5.0, 99.995, 24.125, 19.12549, 20},
                                {1023, -7, 65535, -0.001, 0.0, 1.5, 2.25, 2.7, 1}}};
  EXPECT_EQ(SegmentsTableText(result),
            "step\tdegrees\tdistance\tvotes\tx0\ty0\tx1\ty1\tlength\tpixels\n"
            "512\t90.00000000\t30\t120\t20.00\t30.00\t139.00\t30.00\t119.00\t360\n"
            "0\t0.00000000\t100\t20\t100.00\t5.00\t100.00\t24.12\t19.13\t20\n"
            "1023\t179.82421875\t-7\t65535\t0.00\t0.00\t1.50\t2.25\t2.70\t1\n");
  EXPECT_EQ(SegmentsJson(result),
            "{\"command\":2,\"width\":160,\"height\":60,\"segments\":["
            "{\"from\":{\"x\":20.00,\"y\":30.00},\"to\":{\"x\":139.00,\"y\":30.00},"
            "\"length\":119.00,\"pixels\":360,\"step\":512,\"distance\":30,\"votes\":120},"
            "{\"from\":{\"x\":100.00,\"y\":5.00},\"to\":{\"x\":100.00,\"y\":24.12},"
            "\"length\":19.13,\"pixels\":20,\"step\":0,\"distance\":100,\"votes\":20},"
            "{\"from\":{\"x\":0.00,\"y\":0.00},\"to\":{\"x\":1.50,\"y\":2.25},"
            "\"length\":2.70,\"pixels\":1,\"step\":1023,\"distance\":-7,\"votes\":65535}]}");
  EXPECT_EQ(SegmentsTableCells(result.segments).size(), 3u);
  EXPECT_EQ(SegmentsTableHeader().size(), SegmentsTableCells(result.segments)[0].size());
  EXPECT_EQ(SegmentsJson({1, 5, 4, {}}),
            "{\"command\":1,\"width\":5,\"height\":4,\"segments\":[]}");
}

// What the command prints holds whatever the search finds: a header, then
// rows of the table's form; the JSON names the command and the picture it ran
// on, an edge map 2 pixels larger than the loaded picture.
TEST_F(Cli, SegmentsPrintTheirTableOrTheirJson) {
  const std::string in = Save("in.bmp", Stroke());
  const Outcome table = Exec({in, Path("out.png"), "edges", "segments"});
  ASSERT_EQ(table.status, 0) << table.err;
  ASSERT_FALSE(LinesOf(table.out).empty());
  EXPECT_EQ(LinesOf(table.out)[0],
            "step\tdegrees\tdistance\tvotes\tx0\ty0\tx1\ty1\tlength\tpixels");
  for (const std::vector<std::string>& row : Rows(table.out)) {
    ASSERT_EQ(row.size(), 10u);
    for (std::size_t i = 4; i < 9; ++i)
      EXPECT_EQ(row[i].find('.'), row[i].size() - 3) << row[i] << ": two decimals";
  }
  const Outcome json = Exec({"--json", in, Path("out.png"), "edges", "segments"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"command\":2,\"width\":162,\"height\":62,\"segments\":[", 0), 0u)
      << json.out;
  EXPECT_EQ(json.out.substr(json.out.size() - 3), "]}\n") << json.out;
  EXPECT_EQ(LinesOf(json.out).size(), 1u);
}

// --votes writes the counts before any segment is taken: those lines leaves
// too, with the same distances, for every distance and the designed ones.
TEST_F(Cli, VotesOfSegmentsAreTheCountsBeforeAnySegmentIsTaken) {
  const std::string in = Save("in.bmp", Stroke());
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--all-distances"}}) {
    std::vector<std::string> segments{"--votes", Path("va.png"), in, Path("a.png"), "segments"};
    std::vector<std::string> lines{"--votes", Path("vb.png"), in, Path("b.png"), "lines"};
    segments.insert(segments.begin(), extra.begin(), extra.end());
    lines.insert(lines.begin(), extra.begin(), extra.end());
    ASSERT_EQ(Exec(segments).status, 0);
    ASSERT_EQ(Exec(lines).status, 0);
    EXPECT_EQ(ReadText(Path("va.png")), ReadText(Path("vb.png")));
    // Every distance of a 160 x 60 picture: D = ceil(sqrt(159^2 + 59^2)) = 170.
    EXPECT_EQ(PictureFileSize(Path("va.png"))->width, extra.empty() ? 1000 : 2 * 170 + 1);
  }
  // The last command that votes is the one written.
  ASSERT_EQ(Exec({"--votes", Path("vc.png"), in, Path("c.png"), "segments", "lines"}).status, 0);
  EXPECT_NE(ReadText(Path("vc.png")), ReadText(Path("va.png")));
}

TEST_F(Cli, AllDistancesCoversSegmentsAndRefusesThoseThatSayOtherwise) {
  const std::string in = Save("in.bmp", Stroke());
  const Outcome ok = Exec({"--all-distances", "--json", in, Path("out.png"), "segments"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  const Outcome refused =
      Exec({"--all-distances", in, Path("out.png"), "segments,distances=designed"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "linefinder-cli: 'segments,distances=designed': distances=designed and "
            "--all-distances disagree\n" +
                kTryHelp);
}

// min-votes cuts the list where the first line below it would come: what
// remains is a prefix of the list without it.
TEST_F(Cli, AVoteFloorListsThePrefixOfTheLinesWithout) {
  const std::string in = Save("in.bmp", Lines());
  const Outcome all = Exec({in, Path("a.png"), "lines=40"});
  ASSERT_EQ(all.status, 0) << all.err;
  const auto rows = Rows(all.out);
  ASSERT_GE(rows.size(), 10u);
  std::vector<int> floors;
  for (const auto& row : rows) floors.push_back(std::stoi(row[3]));
  floors.push_back(floors.back() + 1);
  floors.push_back(1);
  floors.push_back(65535);
  for (const int floor : floors) {
    const Outcome cut = Exec({in, Path("b.png"), "lines=40,min-votes=" + std::to_string(floor)});
    ASSERT_EQ(cut.status, 0) << cut.err;
    std::size_t keep = 0;
    while (keep < rows.size() && std::stoi(rows[keep][3]) >= floor) ++keep;
    const auto got = Rows(cut.out);
    EXPECT_EQ(got, decltype(rows)(rows.begin(), rows.begin() + std::ptrdiff_t(keep))) << floor;
  }
}

// A band lists only lines whose steps it holds, a wrapped one too, and each
// as the direct call with that band finds it.
TEST_F(Cli, ABandListsOnlyTheLinesWhoseStepsItHolds) {
  const std::string in = Save("in.bmp", Lines());
  struct Case {
    std::string band;
    THoughBand steps;
  };
  for (const Case& c : {Case{"80:100", {456, 568}}, Case{"175:5", {996, 28}},
                        Case{"87.1875:87.1875", {496, 496}}, Case{"0:0", {0, 0}}}) {
    const Outcome r = Exec({in, Path("out.bmp"), "lines=20,angles=" + c.band});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = Rows(r.out);
    for (const auto& row : rows) EXPECT_TRUE(c.steps.Holds(std::stoi(row[0]))) << c.band;
    TBitmap direct = Lines();
    std::vector<THoughLine> found;
    LinesCommandInPlace(direct, &found, 20, nullptr, TDistances::Designed, c.steps);
    EXPECT_EQ(rows.size(), found.size()) << c.band;
    EXPECT_EQ(LoadPictureFile(Path("out.bmp")), direct) << c.band;
  }
  EXPECT_FALSE(Rows(Exec({in, Path("out.bmp"), "lines=20,angles=80:100"}).out).empty())
      << "the level row is found";
}

TEST_F(Cli, TheClearingWindowIsTheOneGiven) {
  const std::string in = Save("in.bmp", Lines());
  for (const auto& [steps, bins] : {std::pair(0, 0), std::pair(511, 10000000), std::pair(3, 1)}) {
    const Outcome r = Exec(
        {in, Path("out.bmp"),
         "lines=15,min-angle=" + std::to_string(steps) + ",min-distance=" + std::to_string(bins)});
    ASSERT_EQ(r.status, 0) << r.err;
    TBitmap direct = Lines();
    std::vector<THoughLine> found;
    LinesCommandInPlace(direct, &found, 15, nullptr, TDistances::Designed, kEveryAngle, 1,
                        {steps, bins});
    EXPECT_EQ(r.out, TableText({1, direct.Width(), direct.Height(), found})) << steps;
  }
}

TEST_F(Cli, TheNewParametersAreRefusedOutOfTheirRangesByName) {
  const std::string in = Save("in.bmp", Lines());
  struct Case {
    std::string command, problem;
  };
  const std::string segmentsTakes =
      "; the parameters of segments: count, a whole number from 0 to 1000000 or all; "
      "min-length, a whole number from 0 to 1000000; max-gap, a whole number from 0 to "
      "1000000; min-votes, a whole number from 1 to 65535; angles, FROM:TO in degrees from 0 "
      "to 180, or all; distances, designed or all";
  for (const Case& c : {
           Case{"segments,angles=0.1:0.15",
                "'segments,angles=0.1:0.15': ANGLES must be FROM:TO in degrees from 0 to 180, or "
                "all" +
                    segmentsTakes},
           Case{"segments=every",
                "'segments=every': COUNT must be a whole number from 0 to "
                "1000000 or all" +
                    segmentsTakes},
           Case{"segments,min-votes=0",
                "'segments,min-votes=0': MIN_VOTES must be a whole number from 1 to 65535" +
                    segmentsTakes},
           Case{"segments,max-gap=-1",
                "'segments,max-gap=-1': MAX_GAP must be a whole number from 0 to 1000000" +
                    segmentsTakes},
       }) {
    const Outcome r = Exec({in, Path("out.bmp"), c.command});
    EXPECT_EQ(r.status, 2) << c.command;
    EXPECT_EQ(r.err, "linefinder-cli: " + c.problem + "\n" + kTryHelp) << c.command;
  }
  for (const std::string command :
       {"lines,angles=80", "lines,angles=100:80:1", "lines,min-votes=65536", "lines,min-angle=512",
        "lines,min-distance=10000001", "lines,angles=180:180"}) {
    const Outcome r = Exec({in, Path("out.bmp"), command});
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_NE(r.err.find("; the parameters of lines: count,"), std::string::npos) << r.err;
  }
}

class Segments : public Cli {
protected:
  std::string Field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    const std::size_t end = line.find_first_of(",}", from);
    return line.substr(from, end - from);
  }
};

// A manifest line records a segments command's results after its size, and
// a resumed run keeps it when it is what this run writes; segments it can't
// have found drop it, with a warning, and its input is done again.
TEST_F(Segments, TheManifestRecordsThemAndAResumeKeepsOnlyWhatFits) {
  const std::string in = Save("a.bmp", Stroke());
  const std::string manifest = Path("m.jsonl");
  const std::vector<std::string> args{"--out-dir", Path("out"),  "--manifest", manifest,
                                      "edges",     "segments=5", "--",         in};
  ASSERT_EQ(Exec(args).status, 0);
  const std::string line = LinesOf(ReadText(manifest)).at(0);
  const std::string head = "{\"input\":\"" + in + "\",\"output\":\"" + Path("out/a.png") +
                           "\",\"status\":\"ok\"," + Chain({"edges", "segments=5"}, "png") +
                           ",\"width\":162,\"height\":62,\"segments\":[";
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  // One segment of every field, as the run would write it, in place of what
  // the run found.
  const auto with = [&](const std::string& segments) { return head + segments + "]}"; };
  const std::string one =
      "{\"from\":{\"x\":21.00,\"y\":31.00},\"to\":{\"x\":140.00,\"y\":31.00},\"length\":119.00,"
      "\"pixels\":360,\"step\":512,\"distance\":31,\"votes\":360}";
  const auto setting = [&](const std::string& name, const std::string& value) {
    std::string item = one;
    const std::string old = "\"" + name + "\":" + Field(one, name);
    return item.replace(item.find(old), old.size(), "\"" + name + "\":" + value);
  };
  struct Case {
    std::string name, line, reason;  // no reason: kept
  };
  const std::string six = one + "," + one + "," + one + "," + one + "," + one + "," + one;
  const Case cases[] = {
      {"as written", line, ""},
      {"one segment", with(one), ""},
      {"two of one line", with(one + "," + one), ""},
      {"more than COUNT", with(six), "more segments than the 5 the segments command finds"},
      {"no pixels", with(setting("pixels", "0")), "a segment without its ends"},
      {"votes beyond a cell's", with(setting("votes", "65536")), "a segment without its ends"},
      {"a distance beyond the designed ones", with(setting("distance", "500")),
       "a segment without its ends"},
      {"an end beyond the edge map",
       with(std::string(one).replace(one.find("140.00"), 6, "400.00")),
       "a segment's ends outside the picture it was found on"},
      {"rising votes", with(setting("votes", "3") + "," + one),
       "segments out of the order they are found in"},
      {"three decimals", with(setting("length", "119.000")), "not as this program writes it"},
      {"no segments", head.substr(0, head.size() - 13) + "}", "no \"segments\""},
  };
  std::vector<std::string> resumed = args;
  resumed.insert(resumed.begin(), "--resume");
  for (const Case& c : cases) {
    WriteText(manifest, c.line + "\n");
    const Outcome r = Exec(resumed);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    const std::vector<std::string> after = LinesOf(ReadText(manifest));
    ASSERT_EQ(after.size(), 1u) << c.name;
    if (c.reason.empty()) {
      std::string skipped = c.line;
      skipped.replace(skipped.find("\"ok\""), 4, "\"skipped\"");
      EXPECT_EQ(after[0], skipped) << c.name;
      EXPECT_EQ(r.err, "") << c.name;
      continue;
    }
    EXPECT_EQ(after[0], line) << c.name << ": done again";
    EXPECT_NE(r.err.find("line 1: " + c.reason), std::string::npos) << c.name << ": " << r.err;
  }
}

// One thick level stroke gives one segment, its ends near the stroke's ends
// on its middle row, holding every one of its pixels, and the upright one
// another.
TEST_F(Cli, AStrokeGivesOneSegmentWithItsEnds) {
  const std::string in = Save("in.bmp", Stroke());
  // The upright stroke has fewer votes than the default floor.
  const Outcome r = Exec({in, Path("out.bmp"), "segments,min-votes=10"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = Rows(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  const auto near = [](const std::string& cell, double want) {
    return std::abs(std::stod(cell) - want) <= 1.0;
  };
  const auto& level = rows[0];
  EXPECT_TRUE(near(level[4], 20) && near(level[5], 30) && near(level[6], 139) && near(level[7], 30))
      << r.out;
  EXPECT_EQ(level[9], "360");
  const auto& upright = rows[1];
  EXPECT_TRUE(near(upright[4], 100) && near(upright[5], 5) && near(upright[6], 100) &&
              near(upright[7], 24))
      << r.out;
}

}  // namespace

namespace {

// In a batch, --all-distances is segments' distances=all too, recorded as
// such, and --votes-dir writes the counts of the last command that votes.
TEST_F(Segments, ABatchRecordsEveryDistanceAndWritesTheirVotes) {
  const std::string in = Save("a.bmp", Stroke());
  const Outcome r = Exec({"--out-dir", Path("out"), "--votes-dir", Path("votes"), "--all-distances",
                          "edges", "segments=3", "--", in});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(Chain({"edges", "segments=3,distances=all"}, "png") +
                       ",\"width\":162,\"height\":62,\"segments\":["),
            std::string::npos)
      << r.out;
  ASSERT_EQ(Exec({"--all-distances", "--votes", Path("v.png"), in, Path("b.png"), "edges", "lines"})
                .status,
            0);
  EXPECT_EQ(ReadText(Path("votes/a.png")), ReadText(Path("v.png")));
}

// Stroke() on a page 620 wide, with an upright stroke at x = 610, whose
// line the designed distances have no cell for.
TBitmap StrokeAndFarStroke() {
  TBitmap b = Uniform(620, 60, clWhite);
  BitBlt(b, 0, 0, 160, 60, Stroke(), 0, 0);
  for (int y = 10; y < 50; ++y) b.SetPixel(610, y, clBlack);
  return b;
}

std::size_t Occurrences(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += word.size()) ++n;
  return n;
}

// A run whose designed distances missed a dark pixel's line says so on
// standard error once, however many of its pictures and commands missed one;
// standard output is what it was.
TEST_F(Cli, OneNoteARunWhenTheDesignedDistancesMissedLines) {
  const std::string far1 = Save("far1.bmp", StrokeAndFarStroke());
  const std::string far2 = Save("far2.bmp", StrokeAndFarStroke());
  const std::string near1 = Save("near1.bmp", Stroke()), near2 = Save("near2.bmp", Stroke());
  struct Case {
    std::vector<std::string> args;
    std::size_t notes;
  };
  const std::vector<Case> cases = {
      {{"--out-dir", Path("a"), "--jobs", "2", "lines", "segments", "--", far1, far2}, 1},
      {{"--out-dir", Path("b"), "--jobs", "2", "lines", "--", near1, far1}, 1},
      {{"--out-dir", Path("c"), "--all-distances", "lines", "segments", "--", far1, far2}, 0},
      {{"--out-dir", Path("d"), "lines", "segments", "--", near1, near2}, 0},
      {{far1, Path("one.png"), "lines", "segments"}, 1},
      {{far1, Path("angles.png"), "lines,angles=80:100"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const Outcome r = Exec(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Occurrences(r.err, "--all-distances searches the whole picture"), c.notes) << r.err;
    EXPECT_EQ(Occurrences(r.err, "-500 to 499"), c.notes) << r.err;
    EXPECT_EQ(Occurrences(r.out, "-500"), 0u) << r.out;
  }
  // The single mode's standard output is the table alone.
  const Outcome one = Exec({far1, Path("one.png"), "lines=1"});
  EXPECT_EQ(one.out.rfind("step\tdegrees", 0), 0u) << one.out;
  EXPECT_EQ(LinesOf(one.out).size(), 2u) << one.out;
}

}  // namespace
