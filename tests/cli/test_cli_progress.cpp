// The progress line on a terminal.
#include <gtest/gtest.h>

#include <regex>

#include "CliSupport.hpp"

namespace {

using namespace clitest;

// Runs the tool with standard error on a terminal; what the terminal received
// is r.err.
Outcome OnTerminal(std::vector<std::string> args, const std::string& delayMs) {
  testprocess::Options o;
  o.stderrOnTerminal = true;
  o.env = {"LINEFINDER_PROGRESS_DELAY_MS=" + delayMs};
  return testprocess::Run(LINEFINDER_CLI, std::move(args), o);
}

TEST_F(Cli, OnATerminalEachCommandShowsItsProgressAndErasesIt) {
  const std::string in = Save("in.bmp", Lines());
  const Outcome r = OnTerminal({in, Path("out.bmp"), "edges", "lines"}, "0");
  ASSERT_EQ(r.status, 0) << r.err;
  // Nothing but each command's line, refreshed in place, then erased.
  const std::regex shape(
      "(\\rlinefinder-cli: edges \\(1 of 2\\) [0-9]+\\.[0-9] s)+\\r\\x1b\\[K"
      "(\\rlinefinder-cli: lines \\(2 of 2\\) [0-9]+\\.[0-9] s)+\\r\\x1b\\[K");
  EXPECT_TRUE(std::regex_match(r.err, shape)) << testing::PrintToString(r.err);
  EXPECT_EQ(LoadPictureFile(Path("out.bmp")), LinesCommand(EdgesCommand(Lines())));
  EXPECT_EQ(r.out, TableOf(EdgesCommand(Lines())));
}

TEST_F(Cli, OnATerminalAFailureErasesTheLineBeforeItsMessage) {
  Save("tall.bmp", Uniform(1, 65536, clBlack));  // lines overflow a vote counter
  const Outcome r = OnTerminal({Path("tall.bmp"), Path("out.bmp"), "lines"}, "0");
  ASSERT_EQ(r.status, 1) << r.err;
  const std::regex shape(
      "(\\rlinefinder-cli: lines \\(1 of 1\\) [0-9]+\\.[0-9] s)+\\r\\x1b\\[K"
      "linefinder-cli: lines: Integer overflow\\r?\\n");
  EXPECT_TRUE(std::regex_match(r.err, shape)) << testing::PrintToString(r.err);
  EXPECT_FALSE(fs::exists(Path("out.bmp")));
}

// A batch shows pictures done of all, erased before a failure is told and at
// the end, where a summary line stays; the workers' commands show no lines of
// their own.
TEST_F(Cli, OnATerminalABatchShowsPicturesDoneAndErasesTheLine) {
  const std::string in = Save("in.bmp", Lines());
  const Outcome r = OnTerminal(
      {"--out-dir", Path("out"), "--jobs", "1", "edges", "--", in, Path("missing.bmp")}, "0");
  ASSERT_EQ(r.status, 1) << r.err;
  const std::string progress =
      "\\rlinefinder-cli: [0-2] of 2 pictures(, [0-9]+\\.[0-9] a second, [0-9]+ s left)?\\x1b\\[K";
  const std::string erase = "\\r\\x1b\\[K";
  const std::string failure = "linefinder-cli: " + Path("missing.bmp") + ": [^\\r\\n]*\\r?\\n";
  const std::string summary = "linefinder-cli: 2 inputs: 1 ok, 1 failed, [0-9]+\\.[0-9] s\\r?\\n";
  // A failure's line starts the terminal's text or follows an erased line;
  // the summary stays.
  const std::regex shape("(" + failure + ")?((" + progress + ")+" + erase + "(" + failure + ")?)*" +
                         summary);
  EXPECT_TRUE(std::regex_match(r.err, shape)) << testing::PrintToString(r.err);
  EXPECT_NE(r.err.find(Path("missing.bmp") + ": No such file or directory"), std::string::npos);
}

}  // namespace
