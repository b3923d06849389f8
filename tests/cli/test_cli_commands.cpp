// One picture through the commands: their meaning, values, tables, wrong
// arguments, failures and how results are written.
#include <gtest/gtest.h>

#include <fstream>

#include "CliSupport.hpp"

namespace {

using namespace clitest;

TEST_F(Cli, CommandsHaveTheWindowsMeaning) {
  const std::string in = Save("in.bmp", Lines());
  struct Case {
    std::vector<std::string> commands;
    TBitmap expected;
  };
  const TBitmap source = Lines();
  const Case cases[] = {
      {{"binarize"}, BinarizeCommand(source)},
      {{"edges"}, EdgesCommand(source)},
      {{"edges", "binarize"}, BinarizeCommand(source)},  // both start from the loaded picture
      {{"binarize", "edges"}, EdgesCommand(source)},
      {{"edges", "lines"}, LinesCommand(EdgesCommand(source))},
      {{"lines", "lines"}, LinesCommand(LinesCommand(source))},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{in, Path("out.bmp")};
    args.insert(args.end(), c.commands.begin(), c.commands.end());
    const Outcome r = Exec(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(LoadBmpFile(Path("out.bmp")), c.expected) << c.commands.front();
  }
}

TEST_F(Cli, LinesPrintsOneTablePerCommand) {
  const std::string in = Save("in.bmp", Lines());
  const Outcome r = Exec({in, Path("out.bmp"), "lines", "binarize", "lines"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string table = TableOf(Lines());
  EXPECT_EQ(r.out, table + TableOf(BinarizeCommand(Lines())));
  // The strongest line is the full row y = 10: step 512, distance 10, 200 votes.
  EXPECT_EQ(r.out.substr(0, table.find('\n', 28) + 1),
            "step\tdegrees\tdistance\tvotes\n512\t90.00000000\t10\t200\n");
}

TEST_F(Cli, WrongArgumentsGiveTheirReasonAndAPointerToHelpWithStatus2) {
  const std::string in = Save("in.bmp", Lines());
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {in},
                                               {in, Path("out.bmp"), "sharpen"},
                                               {in, Path("out.bmp"), "binarize", "--edges"}}) {
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n" + kTryHelp)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
  const Outcome help = Exec({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(
      help.out.rfind(
          "usage: linefinder-cli [--json] [--votes FILE] [--jobs N] INPUT OUTPUT [COMMAND...]\n",
          0),
      0u);
  EXPECT_NE(help.out.find("--out-dir DIR"), std::string::npos);
  // --version wherever it stands among the options, as --help.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"--out-dir", "x", "--version", "edges", "--"}}) {
    const Outcome version = Exec(args);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "linefinder-cli " LINEFINDER_VERSION "\n");
  }
}

// With no command the picture is written as it was read, in the format the
// output's name asks for.
TEST_F(Cli, NoCommandConverts) {
  const TBitmap source = Lines();
  const std::string in = Save("in.bmp", source);
  const Outcome r = Exec({in, Path("out.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadText(Path("out.png")).substr(1, 3), "PNG");
  EXPECT_EQ(LoadPictureFile(Path("out.png")), source);
  const Outcome back = Exec({Path("out.png"), Path("back.bmp")});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(ReadText(Path("back.bmp")), ReadText(in));
}

// A name whose suffix asks for a format that isn't written is a wrong
// argument, found before the input is even read.
TEST_F(Cli, AnOutputNameOfAFormatNotWrittenIsRefusedBeforeAnyWork) {
  const std::string in = Save("in.bmp", Lines());
  struct Case {
    std::vector<std::string> args;
    std::string refused;
  };
  const Case cases[] = {
      {{in, Path("out.gif"), "edges"}, Path("out.gif")},
      {{Path("missing.bmp"), Path("OUT.TIF")}, Path("OUT.TIF")},
      {{"--votes", Path("votes.webp"), in, Path("out.png"), "lines"}, Path("votes.webp")},
  };
  for (const Case& c : cases) {
    const std::string problem = WriteNameProblem(c.refused);
    ASSERT_FALSE(problem.empty()) << c.refused;
    const Outcome r = Exec(c.args);
    EXPECT_EQ(r.status, 2) << c.refused;
    EXPECT_EQ(r.err, "linefinder-cli: " + problem + "\n" + kTryHelp);
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
  // A JPEG name is one of the formats written.
  ASSERT_EQ(Exec({in, Path("out.jpg"), "binarize"}).status, 0);
  EXPECT_EQ(LoadPictureFile(Path("out.jpg")).Width(), Lines().Width());
}

TEST_F(Cli, FailuresExit1WithOneLineAndWriteNothing) {
  const std::string broken = Path("broken.bmp");
  WriteText(broken, "BM not really");
  const std::string tall = Save("tall.bmp", Uniform(1, 65536, clBlack));
  struct Case {
    std::string input;
    std::string command;
    std::string starts;  // what the one line begins with
  };
  const Case cases[] = {
      {Path("missing.bmp"), "binarize", "linefinder-cli: " + Path("missing.bmp") + ": "},
      {broken, "edges", "linefinder-cli: " + broken + ": "},
      {tall, "lines", "linefinder-cli: lines: Integer overflow"},
  };
  for (const Case& c : cases) {
    const Outcome r = Exec({c.input, Path("out.bmp"), c.command});
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.err.rfind(c.starts, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.bmp")));
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"broken.bmp", "tall.bmp"}));
}

TEST_F(Cli, CanWriteOverItsInput) {
  const std::string in = Save("in.bmp", Lines());
  const Outcome r = Exec({in, in, "binarize"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LoadBmpFile(in), BinarizeCommand(Lines()));
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
}

TEST_F(Cli, AnOutputThatCannotBeWrittenIsAFailure) {
  const std::string in = Save("in.bmp", Lines());
  const std::string out = Path("no-such-folder/out.bmp");
  const Outcome r = Exec({in, out, "binarize"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("linefinder-cli: " + out + ": ", 0), 0u) << r.err;
}

TEST_F(Cli, AFailedWriteOfAnyResultIsAFailureAndWritesNoOtherFile) {
  const std::string in = Save("in.bmp", Lines());
  ASSERT_TRUE(fs::create_directory(Path("folder.bmp")));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Stdout to;
    std::string starts;  // what the one line begins with
  };
  const Case cases[] = {
      {"table onto a full device",
       {"--votes", Path("votes.png"), in, Path("out.bmp"), "lines"},
       Stdout::Full,
       "linefinder-cli: standard output: "},
      {"picture over a folder",
       {"--votes", Path("votes.png"), in, Path("folder.bmp"), "lines"},
       Stdout::Captured,
       "linefinder-cli: " + Path("folder.bmp") + ": "},
  };
  for (const Case& c : cases) {
    const Outcome r = Exec(c.args, "", c.to);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind(c.starts, 0), 0u) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"folder.bmp", "in.bmp"})) << c.name;
  }
}

TEST_F(Cli, APictureItReplacesKeepsItsPermissions) {
  const std::string out = Save("out.bmp", Uniform(2, 2, clWhite));
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
  const std::string in = Save("in.bmp", Lines());
  ASSERT_EQ(Exec({in, out, "binarize"}).status, 0);
  EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(LoadBmpFile(out), BinarizeCommand(Lines()));
}

// ---- command values ----

TEST_F(Cli, ValuesChooseTheThresholdAndTheCountAndDefaultToTheWindows) {
  const std::string in = Save("in.bmp", Lines());
  const TBitmap source = Lines();
  struct Case {
    std::string command;
    TBitmap expected;
  };
  const Case cases[] = {
      {"binarize", BinarizeCommand(source)},
      {"binarize=180", BinarizeCommand(source)},
      {"binarize=0180", BinarizeCommand(source)},
      {"binarize=250", BinarizeCommand(source, 250)},  // the yellow pixel turns black
      {"binarize=0", BinarizeCommand(source, 0)},
      {"binarize=306783378", BinarizeCommand(source, 306783378)},  // 7 x it still fits
      {"lines", LinesCommand(source)},
      {"lines=10", LinesCommand(source)},
      {"lines=1", LinesCommand(source, nullptr, 1)},
      {"lines=0", source},
      {"lines=1000000", LinesCommand(source, nullptr, 1000000)},
  };
  ASSERT_NE(BinarizeCommand(source, 250), BinarizeCommand(source));
  ASSERT_NE(LinesCommand(source, nullptr, 1), LinesCommand(source));
  for (const Case& c : cases) {
    const Outcome r = Exec({in, Path("out.bmp"), c.command});
    ASSERT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(LoadBmpFile(Path("out.bmp")), c.expected) << c.command;
  }
  const Outcome one = Exec({in, Path("out.bmp"), "lines=1"});
  EXPECT_EQ(one.out, "step\tdegrees\tdistance\tvotes\n512\t90.00000000\t10\t200\n");
}

TEST_F(Cli, AThresholdWhoseSevenfoldOverflowsFailsAsACommand) {
  const std::string in = Save("in.bmp", Lines());
  for (const std::string command : {"binarize=306783379", "binarize=2147483647"}) {
    const Outcome r = Exec({in, Path("out.bmp"), "edges", command});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "linefinder-cli: " + command + ": Integer overflow\n");
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
}

// The threads the commands may use change nothing in what they write; a
// LINEFINDER_THREADS that is no number of threads is refused in both forms.
TEST_F(Cli, ThreadsChangeNoResultAndAWrongEnvironmentIsRefused) {
  const std::string in = Save("in.bmp", Lines());
  const std::string want = TableOf(EdgesCommand(Lines()));
  struct Case {
    std::vector<std::string> options, env;
  };
  const Case cases[] = {{{}, {}},
                        {{"--jobs", "1"}, {}},
                        {{"-j2"}, {}},
                        {{"--jobs=3"}, {"LINEFINDER_THREADS=x"}},  // --jobs wins
                        {{}, {"LINEFINDER_THREADS=1"}},
                        {{}, {"LINEFINDER_THREADS="}}};
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {in, Path("out.bmp"), "edges", "lines"});
    testprocess::Options o;
    o.env = c.env;
    const Outcome r = testprocess::Run(LINEFINDER_CLI, args, o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(LoadBmpFile(Path("out.bmp")), LinesCommand(EdgesCommand(Lines())));
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{in, Path("out2.bmp"), "edges"},
        {"--out-dir", Path("out"), "edges", "--", in}}) {
    testprocess::Options o;
    o.env = {"LINEFINDER_THREADS=0"};
    const Outcome r = testprocess::Run(LINEFINDER_CLI, args, o);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "linefinder-cli: LINEFINDER_THREADS=0: N must be a whole number from 1 to "
              "1024\n" +
                  kTryHelp);
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "out.bmp"}));
}

struct UsageCase {
  std::string name;
  std::vector<std::string> args;  // "IN" and "OUT" stand for the two files
  std::string problem;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliUsage : public Cli, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, IsRefusedWithStatus2NamingTheArgument) {
  const std::string in = Save("in.bmp", Lines());
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args) {
    if (a == "IN") a = in;
    if (a == "OUT") a = Path("out.bmp");
  }
  const Outcome r = Exec(args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "linefinder-cli: " + GetParam().problem + "\n" + kTryHelp);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
}

const std::string kThreshold = "THRESHOLD must be a whole number from 0 to 2147483647";
const std::string kCount = "COUNT must be a whole number from 0 to 1000000";

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    testing::Values(
        UsageCase{"EmptyThreshold", {"IN", "OUT", "binarize="}, "'binarize=': " + kThreshold},
        UsageCase{
            "NegativeThreshold", {"IN", "OUT", "binarize=-1"}, "'binarize=-1': " + kThreshold},
        UsageCase{"SignedThreshold", {"IN", "OUT", "binarize=+5"}, "'binarize=+5': " + kThreshold},
        UsageCase{"ThresholdPastInt32",
                  {"IN", "OUT", "binarize=2147483648"},
                  "'binarize=2147483648': " + kThreshold},
        UsageCase{
            "ThresholdWithSpace", {"IN", "OUT", "binarize= 5"}, "'binarize= 5': " + kThreshold},
        UsageCase{"HugeThreshold",
                  {"IN", "OUT", "binarize=99999999999999999999999"},
                  "'binarize=99999999999999999999999': " + kThreshold},
        UsageCase{
            "CountPastTheLimit", {"IN", "OUT", "lines=1000001"}, "'lines=1000001': " + kCount},
        UsageCase{"CountNotANumber", {"IN", "OUT", "lines", "lines=ten"}, "'lines=ten': " + kCount},
        UsageCase{"CountInHex", {"IN", "OUT", "lines=0x10"}, "'lines=0x10': " + kCount},
        UsageCase{"EdgesWithAValue", {"IN", "OUT", "edges=3"}, "'edges=3': edges takes no value"},
        UsageCase{"UnknownCommand", {"IN", "OUT", "blur=3"}, "unknown command 'blur=3'"},
        UsageCase{"UnknownOption", {"--colour", "IN", "OUT", "lines"}, "unknown option '--colour'"},
        UsageCase{"OptionAfterInput", {"IN", "OUT", "lines", "--json"}, "unknown command '--json'"},
        UsageCase{"BatchOptionWithoutOutDir",
                  {"--format", "png", "IN", "OUT", "lines"},
                  "--format needs --out-dir before it"},
        UsageCase{"ZeroThreads",
                  {"--jobs", "0", "IN", "OUT", "lines"},
                  "--jobs 0: N must be a whole number from 1 to 1024"},
        UsageCase{"ThreadsNotANumber",
                  {"-jtwo", "IN", "OUT", "lines"},
                  "--jobs two: N must be a whole number from 1 to 1024"},
        UsageCase{"ThreadsWithoutNumber", {"-j"}, "-j needs a number N"},
        UsageCase{"VotesWithoutFile", {"--votes"}, "--votes needs a FILE"},
        UsageCase{"VotesToStandardOutput",
                  {"--votes", "-", "IN", "OUT", "lines"},
                  "--votes can't write to standard output"},
        UsageCase{"VotesWithoutLines",
                  {"--votes", "OUT", "IN", "OUT", "binarize", "edges"},
                  "--votes needs a lines command"},
        UsageCase{"VotesFileNamedLikeHelp", {"--votes", "-h"}, "expected INPUT and OUTPUT"},
        UsageCase{"OnlyOptions", {"--json"}, "expected INPUT and OUTPUT"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
