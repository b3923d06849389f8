// The batch tool end to end: a real process, real files.
#include <gtest/gtest.h>

#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <regex>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "commands/ImageCommands.hpp"
#include "platform/BmpFile.hpp"
#include "platform/PictureFile.hpp"

// Declared here so the spawned tool and python3 can be handed the test process's own environment,
// and so the terminal runner can copy it with one variable replaced.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Exit status is -1 when the child did not exit normally (for example, killed by a signal), which
// keeps it apart from the tool's own statuses 0, 1 and 2. `out` and `err` are everything the child
// wrote to standard output and standard error.
struct Outcome {
  int status;
  std::string out, err;
};

// Reads a whole file as raw bytes. A file that can't be opened inserts nothing, so the result is
// an empty string rather than an error.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own folder, named from the process id and the test name, so tests and
// concurrent runs of the binary never share files.
class Cli : public testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("linefinder-cli-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything a previous run with the same pid and test name left behind, so Files()
    // starts from an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Where the tool's standard output goes: a file the test reads back, a
  // device that is always full, or a pipe whose reader has gone.
  enum class Stdout { Captured, Full, ClosedPipe };

  // Runs the tool; standard input comes from the file `in` when it is given.
  Outcome Exec(std::vector<std::string> args, const std::string& in = "",
               Stdout to = Stdout::Captured) {
    // The tool's path becomes argv[0]; posix_spawn (unlike posix_spawnp) uses it as the file to
    // run, with no PATH search.
    args.insert(args.begin(), LINEFINDER_CLI);
    std::vector<char*> argv;
    // data() gives writable pointers into `args`, a by-value copy that lives until the child has
    // been spawned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The capture files sit inside the test folder under hidden names and are removed before
    // returning, so Files() never lists them.
    const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without `in` the child inherits the test process's standard input.
    if (!in.empty()) posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    // A pipe whose read end is closed at once, so every write the child makes to standard output
    // fails as it does when the reader has gone.
    if (to == Stdout::ClosedPipe) {
      EXPECT_EQ(pipe(pipeEnds), 0);
      close(pipeEnds[0]);
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else {
      // Writes to /dev/full always fail with "no space left", so the tool's first flush of
      // standard output fails.
      posix_spawn_file_actions_addopen(&actions, 1, to == Stdout::Full ? "/dev/full" : out.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Standard error is always captured, whatever happens to standard output.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end; the child keeps the only one.
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    int status = 0;
    // Waiting before reading the capture files guarantees the child has finished writing them.
    waitpid(pid, &status, 0);
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }
  // Writes the picture as a BMP whatever the name's suffix and returns its full path, ready to
  // pass as INPUT.
  std::string Save(const std::string& name, const TBitmap& b) {
    SaveBmpFile(b, Path(name));
    return Path(name);
  }
  // What the folder holds besides the named files: a failed run must add nothing.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Sorted so tests can compare with a literal list without depending on directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// A picture with two strong straight lines and some colour. The row is wider
// than 164 pixels, so no tilted line ties with it.
TBitmap Lines() {
  // 200 by 40 white. The black row at y = 10 spans every column, so it gathers 200 votes.
  TBitmap b = Uniform(200, 40, clWhite);
  for (int x = 0; x < 200; ++x) b.SetPixel(x, 10, clBlack);
  for (int y = 0; y < 40; ++y) b.SetPixel(25, y, RGB(0, 0, 200));
  // A single yellow pixel: default binarizing leaves it white, a threshold of 250 turns it black.
  b.SetPixel(3, 30, RGB(250, 250, 0));
  return b;
}

// Each command chain run by the tool must give the same picture as the library routines called
// in-process.
TEST_F(Cli, CommandsHaveTheWindowsMeaning) {
  const std::string in = Save("in.bmp", Lines());
  struct Case {
    std::vector<std::string> commands;
    TBitmap expected;
  };
  const TBitmap source = Lines();
  // The expected pictures show that binarize and edges each start from the loaded picture,
  // dropping what came before, while lines works on the previous result.
  const Case cases[] = {
      {{"binarize"}, BinarizeCommand(source)},
      {{"edges"}, EdgesCommand(source)},
      {{"edges", "binarize"}, BinarizeCommand(source)},  // both start from the loaded picture
      {{"binarize", "edges"}, EdgesCommand(source)},
      {{"edges", "lines"}, LinesCommand(EdgesCommand(source))},
      {{"lines", "lines"}, LinesCommand(LinesCommand(source))},
  };
  for (const Case& c : cases) {
    // Arguments are INPUT, OUTPUT, then the commands; every case overwrites the same out.bmp.
    std::vector<std::string> args{in, Path("out.bmp")};
    args.insert(args.end(), c.commands.begin(), c.commands.end());
    const Outcome r = Exec(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(LoadBmpFile(Path("out.bmp")), c.expected) << c.commands.front();
  }
}

// The table one lines command prints for a picture, from the routines themselves.
std::string TableOf(const TBitmap& shown) {
  std::vector<THoughLine> drawn;
  // Passing a vector makes LinesCommand report the lines it drew, in drawing order; each becomes
  // one table row.
  LinesCommand(shown, &drawn);
  // A table with only its header would make every comparison against it pass trivially.
  EXPECT_FALSE(drawn.empty());
  std::string table = "step\tdegrees\tdistance\tvotes\n";
  for (const THoughLine& l : drawn) {
    char row[96];
    // Degrees are step times 0.17578125, that is 180/1024 degrees per step: step 512 gives
    // 90.00000000.
    std::snprintf(row, sizeof row, "%d\t%.8f\t%d\t%d\n", l.Step, l.Step * 0.17578125, l.Distance,
                  l.Votes);
    table += row;
  }
  return table;
}

TEST_F(Cli, LinesPrintsOneTablePerCommand) {
  const std::string in = Save("in.bmp", Lines());
  // Two lines commands print two tables, one after the other, on standard output.
  const Outcome r = Exec({in, Path("out.bmp"), "lines", "binarize", "lines"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string table = TableOf(Lines());
  // The second table comes from the binarized original, not from the first lines result. The check
  // below cuts after the first row: the header is 28 characters long, so searching for '\n' from
  // index 28 finds the end of the first data row.
  EXPECT_EQ(r.out, table + TableOf(BinarizeCommand(Lines())));
  // The strongest line is the full row y = 10: step 512, distance 10, 200 votes.
  EXPECT_EQ(r.out.substr(0, table.find('\n', 28) + 1),
            "step\tdegrees\tdistance\tvotes\n512\t90.00000000\t10\t200\n");
}

TEST_F(Cli, WrongArgumentsGiveUsageAndStatus2) {
  const std::string in = Save("in.bmp", Lines());
  // Cases: no arguments, only INPUT, no command, an unknown command, and an option placed after
  // the commands.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {in}, {in, Path("out.bmp")}, {in, Path("out.bmp"), "sharpen"},
        {in, Path("out.bmp"), "binarize", "--edges"}}) {
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: linefinder-cli INPUT OUTPUT COMMAND..."), std::string::npos) << r.err;
  }
  // None of the refused runs created out.bmp or any other file.
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
  // Help is not an error: status 0, with the text on standard output.
  const Outcome help = Exec({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("binarize"), std::string::npos);
}

TEST_F(Cli, FailuresExit1WithOneLineAndWriteNothing) {
  const std::string broken = Path("broken.bmp");
  // Starts like a BMP but is far too short to be one.
  std::ofstream(broken) << "BM not really";
  // One column, 65536 rows: per the terminal test below, its lines command overflows a vote
  // counter.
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
    // rfind(prefix, 0) == 0 is a "starts with" test.
    EXPECT_EQ(r.err.rfind(c.starts, 0), 0u) << r.err;
    // Exactly one newline means the failure is reported in a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.bmp")));
  }
  // Only the two inputs remain: no output and no temporary file.
  EXPECT_EQ(Files(), (std::vector<std::string>{"broken.bmp", "tall.bmp"}));
}

TEST_F(Cli, CanWriteOverItsInput) {
  const std::string in = Save("in.bmp", Lines());
  // INPUT and OUTPUT are the same path; the input is read before it is replaced.
  const Outcome r = Exec({in, in, "binarize"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LoadBmpFile(in), BinarizeCommand(Lines()));
  // Replacing the input leaves no temporary file behind.
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
}

TEST_F(Cli, AnOutputThatCannotBeWrittenIsAFailure) {
  const std::string in = Save("in.bmp", Lines());
  // The parent folder doesn't exist, so the output can't be created.
  const std::string out = Path("no-such-folder/out.bmp");
  const Outcome r = Exec({in, out, "binarize"});
  EXPECT_EQ(r.status, 1);
  // The message names the output path, not the input.
  EXPECT_EQ(r.err.rfind("linefinder-cli: " + out + ": ", 0), 0u) << r.err;
}

TEST_F(Cli, AFailedWriteOfAnyResultIsAFailureAndWritesNoOtherFile) {
  const std::string in = Save("in.bmp", Lines());
  // A folder under a picture's name, so writing a picture there fails.
  ASSERT_TRUE(fs::create_directory(Path("folder.bmp")));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Stdout to;
    std::string starts;  // what the one line begins with
  };
  // Each case fails in a different output: the picture on standard output, the table on standard
  // output, or the picture file. In the last two a votes file was also requested.
  const Case cases[] = {
      {"picture into a closed pipe", {in, "-", "edges"},
       Stdout::ClosedPipe, "linefinder-cli: standard output: "},
      {"table onto a full device", {"--votes", Path("votes.png"), in, Path("out.bmp"), "lines"},
       Stdout::Full, "linefinder-cli: standard output: "},
      {"picture over a folder", {"--votes", Path("votes.png"), in, Path("folder.bmp"), "lines"},
       Stdout::Captured, "linefinder-cli: " + Path("folder.bmp") + ": "},
  };
  for (const Case& c : cases) {
    const Outcome r = Exec(c.args, "", c.to);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind(c.starts, 0), 0u) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    // After every failure the folder still holds only its two entries, so neither votes.png nor
    // out.bmp was left on disk by any case.
    EXPECT_EQ(Files(), (std::vector<std::string>{"folder.bmp", "in.bmp"})) << c.name;
  }
}

TEST_F(Cli, APictureItReplacesKeepsItsPermissions) {
  const std::string out = Save("out.bmp", Uniform(2, 2, clWhite));
  // The existing output is set to owner read and write only (0600) before the tool replaces it.
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
  const std::string in = Save("in.bmp", Lines());
  ASSERT_EQ(Exec({in, out, "binarize"}).status, 0);
  // The replaced file keeps 0600 rather than taking default permissions.
  EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(LoadBmpFile(out), BinarizeCommand(Lines()));
}

// ---- command values ----

TEST_F(Cli, ValuesChooseTheThresholdAndTheCountAndDefaultToTheWindows) {
  // Default threshold 180 and default count 10, shown by the equal cases. Leading zeros are
  // accepted, and lines=0 leaves the picture unchanged.
  const std::string in = Save("in.bmp", Lines());
  const TBitmap source = Lines();
  struct Case {
    std::string command;
    TBitmap expected;
  };
  // 306783378 times 7 is 2147483646, one below the int32 limit, so this threshold still runs.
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
  // These guards make sure the value actually changes the result, so the matching cases are not
  // passing by accident.
  ASSERT_NE(BinarizeCommand(source, 250), BinarizeCommand(source));
  ASSERT_NE(LinesCommand(source, nullptr, 1), LinesCommand(source));
  for (const Case& c : cases) {
    const Outcome r = Exec({in, Path("out.bmp"), c.command});
    ASSERT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(LoadBmpFile(Path("out.bmp")), c.expected) << c.command;
  }
  const Outcome one = Exec({in, Path("out.bmp"), "lines=1"});
  // With a count of 1 the table has one row, the full row y = 10.
  EXPECT_EQ(one.out, "step\tdegrees\tdistance\tvotes\n512\t90.00000000\t10\t200\n");
}

// 306783379 times 7 is 2147483653, past 2147483647, so the command itself fails at run time rather
// than being refused as usage.
TEST_F(Cli, AThresholdWhoseSevenfoldOverflowsFailsAsACommand) {
  const std::string in = Save("in.bmp", Lines());
  for (const std::string command : {"binarize=306783379", "binarize=2147483647"}) {
    // edges runs first, so the failure comes after one command has already succeeded.
    const Outcome r = Exec({in, Path("out.bmp"), "edges", command});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "linefinder-cli: " + command + ": Integer overflow\n");
  }
  // Even with a finished first command, nothing is written.
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
}

// `name` becomes the test name's suffix; `problem` is the text expected right after
// "linefinder-cli: " on standard error.
struct UsageCase {
  std::string name;
  std::vector<std::string> args;  // "IN" and "OUT" stand for the two files
  std::string problem;
};
// Lets googletest print a case by its name instead of dumping its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Combines the fixture with parameters, so each case gets its own fresh folder.
class CliUsage : public Cli, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, IsRefusedWithStatus2NamingTheArgument) {
  const std::string in = Save("in.bmp", Lines());
  std::vector<std::string> args = GetParam().args;
  // Placeholders are replaced with paths that exist only once the fixture has run.
  for (std::string& a : args) {
    if (a == "IN") a = in;
    if (a == "OUT") a = Path("out.bmp");
  }
  const Outcome r = Exec(args);
  EXPECT_EQ(r.status, 2);
  // The problem line comes first, immediately followed by the usage text.
  EXPECT_EQ(r.err.rfind("linefinder-cli: " + GetParam().problem + "\nusage: ", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
}

// The quoted range: 0 to 2147483647 for a threshold, 0 to 1000000 for a count.
const std::string kThreshold = "THRESHOLD must be a whole number from 0 to 2147483647";
const std::string kCount = "COUNT must be a whole number from 0 to 1000000";

// Notable cases: "binarize=+5" and " 5" are refused even though they parse as numbers elsewhere.
// "lines" followed by "lines=ten" shows the valid first command doesn't save the second. "-h"
// after --votes is taken as the FILE, not as help. An option after INPUT is read as an unknown
// command.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    testing::Values(
        UsageCase{"EmptyThreshold", {"IN", "OUT", "binarize="}, "'binarize=': " + kThreshold},
        UsageCase{"NegativeThreshold", {"IN", "OUT", "binarize=-1"}, "'binarize=-1': " + kThreshold},
        UsageCase{"SignedThreshold", {"IN", "OUT", "binarize=+5"}, "'binarize=+5': " + kThreshold},
        UsageCase{"ThresholdPastInt32", {"IN", "OUT", "binarize=2147483648"},
                  "'binarize=2147483648': " + kThreshold},
        UsageCase{"ThresholdWithSpace", {"IN", "OUT", "binarize= 5"}, "'binarize= 5': " + kThreshold},
        UsageCase{"HugeThreshold", {"IN", "OUT", "binarize=99999999999999999999999"},
                  "'binarize=99999999999999999999999': " + kThreshold},
        UsageCase{"CountPastTheLimit", {"IN", "OUT", "lines=1000001"}, "'lines=1000001': " + kCount},
        UsageCase{"CountNotANumber", {"IN", "OUT", "lines", "lines=ten"}, "'lines=ten': " + kCount},
        UsageCase{"CountInHex", {"IN", "OUT", "lines=0x10"}, "'lines=0x10': " + kCount},
        UsageCase{"EdgesWithAValue", {"IN", "OUT", "edges=3"}, "'edges=3': edges takes no value"},
        UsageCase{"UnknownCommand", {"IN", "OUT", "blur=3"}, "unknown command 'blur=3'"},
        UsageCase{"UnknownOption", {"--colour", "IN", "OUT", "lines"}, "unknown option '--colour'"},
        UsageCase{"OptionAfterInput", {"IN", "OUT", "lines", "--json"}, "unknown command '--json'"},
        UsageCase{"VotesWithoutFile", {"--votes"}, "--votes needs a FILE"},
        UsageCase{"VotesToStandardOutput", {"--votes", "-", "IN", "OUT", "lines"},
                  "--votes can't write to standard output"},
        UsageCase{"VotesWithoutLines", {"--votes", "OUT", "IN", "OUT", "binarize", "edges"},
                  "--votes needs a lines command"},
        UsageCase{"VotesFileNamedLikeHelp", {"--votes", "-h"},
                  "expected INPUT, OUTPUT and at least one COMMAND"},
        UsageCase{"OnlyOptions", {"--json"}, "expected INPUT, OUTPUT and at least one COMMAND"}),
    [](const auto& info) { return info.param.name; });

// ---- file formats, standard input and output ----

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Needs more than the eight signature bytes. Comparing as unsigned bytes matters because char may
// be signed, and 0x89 would then never equal its char.
bool IsPng(const std::string& bytes) {
  return bytes.size() > 8 && std::equal(kPngSignature, kPngSignature + 8, bytes.begin(),
                                        [](std::uint8_t a, char b) { return a == std::uint8_t(b); });
}

TEST_F(Cli, ReadsBmpOrPngByContentAndWritesByTheOutputsName) {
  const TBitmap source = Lines();
  // One real PNG and one BMP under a PNG name: the input format is decided by content.
  SavePictureFile(source, Path("in.png"));
  SaveBmpFile(source, Path("in-png-really.png"));  // a BMP under a PNG name
  const TBitmap want = LinesCommand(BinarizeCommand(source));
  for (const std::string input : {"in.png", "in-png-really.png"})
    for (const std::string output : {"out.png", "OUT.PNG", "out.bmp", "out"}) {
      const Outcome r = Exec({Path(input), Path(output), "binarize", "lines"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string bytes = Slurp(Path(output));
      EXPECT_EQ(IsPng(bytes), FormatForName(output).name == std::string("PNG")) << output;
      EXPECT_EQ(bytes.substr(0, 2) == "BM", FormatForName(output).name == std::string("BMP"))
          << output;
      // Whatever the formats, the decoded pixels are identical, so every path here must be
      // lossless.
      EXPECT_EQ(LoadPictureFile(Path(output)), want) << input << " to " << output;
      // Removing the file ensures the next case reads a file written by its own run.
      fs::remove(Path(output));
    }
}

TEST_F(Cli, DashReadsStandardInputAndWritesABmpToStandardOutput) {
  const TBitmap source = Lines();
  SavePictureFile(source, Path("in.png"));
  // Standard input is the PNG file; standard output carries the picture as BMP.
  const Outcome r = Exec({"-", "-", "edges", "lines"}, Path("in.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> want = EncodeBmp24(LinesCommand(EdgesCommand(source)));
  // The exact BMP bytes, as EncodeBmp24 produces them.
  EXPECT_EQ(r.out, std::string(want.begin(), want.end()));
  // The table goes to standard error, out of the picture's way.
  EXPECT_EQ(r.err, TableOf(EdgesCommand(source)));

  const Outcome toFile = Exec({"-", Path("out.bmp"), "binarize"}, Save("in.bmp", source));
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(LoadBmpFile(Path("out.bmp")), BinarizeCommand(source));

  // "--" ends the options; the file then goes to standard output with no table, because there is
  // no lines command.
  const Outcome toOut = Exec({"--", Path("in.png"), "-", "binarize"});
  ASSERT_EQ(toOut.status, 0) << toOut.err;
  const std::vector<std::uint8_t> binarized = EncodeBmp24(BinarizeCommand(source));
  EXPECT_EQ(toOut.out, std::string(binarized.begin(), binarized.end()));
  EXPECT_EQ(toOut.err, "");
}

TEST_F(Cli, StandardInputIsNamedInItsMessages) {
  // Six bytes of text that are not a supported picture, an empty file, and a PNG cut off right
  // after its 8-byte signature.
  std::ofstream(Path("gif")) << "GIF89a";
  std::ofstream(Path("empty"));
  std::ofstream(Path("cut.png"), std::ios::binary).write("\x89PNG\r\n\x1a\n", 8);
  struct Case {
    std::string file, message;
  };
  for (const Case& c : {Case{"gif", "not a BMP, PNG or JPEG file"}, Case{"empty", "empty file"},
                        Case{"cut.png", "truncated: 8 bytes of at least 16"}}) {
    const Outcome r = Exec({"-", Path("out.bmp"), "binarize"}, Path(c.file));
    EXPECT_EQ(r.status, 1);
    // The messages say "standard input" where a file's path would otherwise go.
    EXPECT_EQ(r.err, "linefinder-cli: standard input: " + c.message + "\n");
  }
  EXPECT_FALSE(fs::exists(Path("out.bmp")));
}

// ---- JSON lines ----

// Runs python3 on `input` with `script`; its standard output.
std::string Python(const std::string& script, const std::string& input, const fs::path& dir) {
  const fs::path in = dir / ".py-in", out = dir / ".py-out";
  // The input goes through a file because spawn file actions can only open paths for standard
  // input.
  std::ofstream(in, std::ios::binary) << input;
  std::vector<std::string> args{"python3", "-c", script};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  // posix_spawnp searches PATH for python3, unlike the tool's runner.
  EXPECT_EQ(posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3 failed on: " << input;
  const std::string result = Slurp(out);
  // Both files are removed so Files() in later checks doesn't see them.
  fs::remove(in);
  fs::remove(out);
  return result;
}

// Each JSON line parsed by Python's json module, printed back as a header
// line "K W H" and then the table rows the same lines make, each followed by
// the ends ("-" when null).
constexpr const char* kJsonToTable = R"(
import json, sys
for text in sys.stdin:
    o = json.loads(text)
    assert set(o) == {'command', 'width', 'height', 'lines'}, o
    print(o['command'], o['width'], o['height'])
    print('step\tdegrees\tdistance\tvotes')
    for l in o['lines']:
        assert set(l) == {'step', 'degrees', 'distance', 'votes', 'from', 'to'}, l
        ends = '-' if l['from'] is None else '%d,%d %d,%d' % (
            l['from']['x'], l['from']['y'], l['to']['x'], l['to']['y'])
        print('%d\t%.8f\t%d\t%d' % (l['step'], l['degrees'], l['distance'], l['votes']))
        print(ends)
)";

// The two ends of one line, parsed from "x0,y0 x1,y1".
struct Ends {
  int x0, y0, x1, y1;
};

// Splits Python's rendering into the tables (ends lines removed), the
// header lines and each object's ends.
void SplitRendering(const std::string& text, std::string& tables, std::vector<std::string>& headers,
                    std::vector<std::vector<Ends>>& ends) {
  // Lines are classified in order: four integers make an ends line, a tab or a leading "step"
  // makes a table line, and anything else is a header. A header opens a new list for the ends that
  // follow it.
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Ends e{};
    if (std::sscanf(line.c_str(), "%d,%d %d,%d", &e.x0, &e.y0, &e.x1, &e.y1) == 4) {
      ends.back().push_back(e);
    } else if (line.find('\t') != std::string::npos || line.rfind("step", 0) == 0) {
      tables += line + "\n";
    } else {
      headers.push_back(line);
      ends.emplace_back();
    }
  }
}

TEST_F(Cli, JsonGivesOneObjectPerLinesCommandAgreeingWithTheTable) {
  const std::string in = Save("in.bmp", Lines());
  // Two lines commands among four, with the JSON going to standard output because OUTPUT is a
  // file.
  const Outcome r = Exec({"--json", in, Path("out.bmp"), "lines", "edges", "binarize", "lines=4"});
  ASSERT_EQ(r.status, 0) << r.err;
  // One JSON object per lines command, each on a single line.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_NE(r.out.find("\"degrees\":90.00000000,"), std::string::npos) << r.out;
  std::string tables;
  std::vector<std::string> headers;
  std::vector<std::vector<Ends>> ends;
  SplitRendering(Python(kJsonToTable, r.out, dir_), tables, headers, ends);
  // The first number is the command's position in the whole list: "lines" is the 1st command and
  // "lines=4" the 4th.
  EXPECT_EQ(headers, (std::vector<std::string>{"1 200 40", "4 200 40"}));
  const Outcome plain = Exec({in, Path("plain.bmp"), "lines", "edges", "binarize", "lines=4"});
  // Rebuilt from the JSON, the tables match the plain run's output exactly.
  EXPECT_EQ(tables, plain.out);

  // Every end of the last command's lines is a red pixel they painted: the
  // picture has none of its own.
  const TBitmap out = LoadBmpFile(Path("out.bmp"));
  ASSERT_EQ(ends.size(), 2u);
  // The first command draws the default 10 lines, the second the 4 it asked for.
  EXPECT_EQ(ends[0].size(), 10u);
  ASSERT_EQ(ends[1].size(), 4u);
  for (const Ends& e : ends[1]) {
    // A white, black and blue picture has no red of its own, so a red pixel at each end proves the
    // line was painted there.
    EXPECT_EQ(out.Pixel(e.x0, e.y0), clRed) << e.x0 << ", " << e.y0;
    EXPECT_EQ(out.Pixel(e.x1, e.y1), clRed) << e.x1 << ", " << e.y1;
  }
}

TEST_F(Cli, JsonEndsOfAKnownLine) {
  // The row y = 10 is the strongest line: it runs from the first column to the last.
  const std::string in = Save("in.bmp", Lines());
  // OUTPUT is "-", so the JSON moves to standard error.
  const Outcome r = Exec({"--json", in, "-", "lines=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The row y = 10 runs from column 0 to column 199, the full width of 200.
  EXPECT_EQ(r.err,
            "{\"command\":1,\"width\":200,\"height\":40,\"lines\":[{\"step\":512,\"degrees\":90.00000000,"
            "\"distance\":10,\"votes\":200,\"from\":{\"x\":0,\"y\":10},\"to\":{\"x\":199,\"y\":10}}]}\n");
}

TEST_F(Cli, JsonOfAPictureWithoutLines) {
  // A 3 by 2 white picture has nothing to vote for.
  const std::string white = Save("white.bmp", Uniform(3, 2, clWhite));
  const Outcome none = Exec({"--json", white, Path("out.bmp"), "lines"});
  ASSERT_EQ(none.status, 0) << none.err;
  // No lines still produces an object, with an empty array.
  EXPECT_EQ(none.out, "{\"command\":1,\"width\":3,\"height\":2,\"lines\":[]}\n");
}

// ---- the votes picture ----

TEST_F(Cli, VotesPictureOfTheLastLinesCommandIsBrightestAtItsStrongestLine) {
  const std::string in = Save("in.bmp", Lines());
  for (const std::string votes : {"votes.png", "votes.bmp"}) {
    const Outcome r =
        Exec({"--votes", Path(votes), in, Path("out.bmp"), "lines=1", "lines=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(IsPng(Slurp(Path(votes))), votes == "votes.png");
    const TBitmap picture = LoadPictureFile(Path(votes));
    // 1000 columns and 1024 rows: one row per step (1024 times 0.17578125 is 180 degrees), with
    // columns holding distance plus 500.
    ASSERT_EQ(picture.Width(), 1000);
    ASSERT_EQ(picture.Height(), 1024);
    // The last table's only row: step, degrees, distance, votes.
    int step = -1, distance = 0;
    // "votes\n" is 6 characters, so this points at the first row of the last table.
    const std::size_t last = r.out.rfind("votes\n") + 6;
    // %*f skips the degrees column.
    ASSERT_EQ(std::sscanf(r.out.c_str() + last, "%d\t%*f\t%d", &step, &distance), 2) << r.out;
    // The first brightest pixel in row-major order is the first strongest
    // cell in angle-major order, which the lines command draws first.
    TColor brightest = 0;
    int bx = -1, by = -1;
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1000; ++x) {
        const TColor c = picture.Pixel(x, y);
        // Grey means blue, green and red bytes are equal.
        EXPECT_TRUE((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == (c >> 16)) << "grey";
        // A strict comparison keeps the first brightest pixel found.
        if ((c & 0xFF) > (brightest & 0xFF)) {
          brightest = c;
          bx = x;
          by = y;
        }
      }
    EXPECT_EQ(brightest, clWhite);
    EXPECT_EQ(by, step);
    // The brightest pixel sits in the row of the drawn line's step, 500 columns to the right of
    // its distance.
    EXPECT_EQ(bx, distance + 500);
  }
  // Drawn in red, the first command's line no longer votes, so the second
  // command's strongest line is another: the file is the last command's.
  const std::string first = TableOf(Lines()), second = TableOf(LinesCommand(Lines(), nullptr, 1));
  // The first rows of the two commands' tables differ, so a match above must come from the second
  // command's votes.
  EXPECT_NE(first.substr(0, first.find('\n', 28)), second.substr(0, second.find('\n', 28)));
}

// ---- the progress line ----

// Runs the tool with standard error on a terminal and standard output in a
// file; what the terminal received.
std::string OnTerminal(std::vector<std::string> args, const std::string& stdoutPath,
                       const std::string& delayMs, int& status) {
  args.insert(args.begin(), LINEFINDER_CLI);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The delay variable goes first, and any inherited copy is dropped, so the child sees only this
  // value.
  std::vector<std::string> env{"LINEFINDER_PROGRESS_DELAY_MS=" + delayMs};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("LINEFINDER_PROGRESS_DELAY_MS=", 0) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int master = -1;
  // The child gets a new pseudo-terminal for standard input, output and error.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard output goes to the file, leaving only standard error on the terminal. Statuses 120
    // and 121 mark setup failures in the child, apart from the tool's own statuses.
    if (out < 0 || dup2(out, 1) < 0) _exit(120);
    execve(argv[0], argv.data(), envp.data());
    _exit(121);
  }
  EXPECT_GT(pid, 0);
  std::string received;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Reading until end of file or an error drains the terminal before waiting, so a child that
    // writes more than the terminal buffers is never left blocked.
    if (n <= 0) break;  // EIO once the child's side is closed
    received.append(buf, std::size_t(n));
  }
  close(master);
  waitpid(pid, &status, 0);
  return received;
}

TEST_F(Cli, OnATerminalEachCommandShowsItsProgressAndErasesIt) {
  const std::string in = Save("in.bmp", Lines());
  int status = -1;
  // With a delay of 0 the pattern expects at least one progress line per command.
  const std::string terminal =
      OnTerminal({in, Path("out.bmp"), "edges", "lines"}, Path("stdout"), "0", status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal;
  // Nothing but each command's line, refreshed in place, then erased.
  const std::regex shape(
      "(\\rlinefinder-cli: edges \\(1 of 2\\) [0-9]+\\.[0-9] s)+\\r\\x1b\\[K"
      "(\\rlinefinder-cli: lines \\(2 of 2\\) [0-9]+\\.[0-9] s)+\\r\\x1b\\[K");
  EXPECT_TRUE(std::regex_match(terminal, shape)) << testing::PrintToString(terminal);
  EXPECT_EQ(LoadBmpFile(Path("out.bmp")), LinesCommand(EdgesCommand(Lines())));
  // Standard output, a file here, got only the table.
  EXPECT_EQ(Slurp(Path("stdout")), TableOf(EdgesCommand(Lines())));
}

TEST_F(Cli, OnATerminalAFailureErasesTheLineBeforeItsMessage) {
  // Same tall picture as the failure test above, so the lines command fails partway through.
  SaveBmpFile(Uniform(1, 65536, clBlack), Path("tall.bmp"));  // lines overflow a vote counter
  int status = -1;
  const std::string terminal =
      OnTerminal({Path("tall.bmp"), Path("out.bmp"), "lines"}, Path("stdout"), "0", status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << terminal;
  // The line is erased before the message. The terminal may turn the message's newline into a
  // carriage return and newline, hence the optional \r.
  const std::regex shape(
      "(\\rlinefinder-cli: lines \\(1 of 1\\) [0-9]+\\.[0-9] s)+\\r\\x1b\\[K"
      "linefinder-cli: lines: Integer overflow\\r?\\n");
  EXPECT_TRUE(std::regex_match(terminal, shape)) << testing::PrintToString(terminal);
  EXPECT_FALSE(fs::exists(Path("out.bmp")));
}

}  // namespace
