// The batch tool end to end: a real process, real files.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Cli : public testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("linefinder-cli-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome Exec(std::vector<std::string> args) {
    args.insert(args.begin(), LINEFINDER_CLI);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }
  std::string Save(const std::string& name, const TBitmap& b) {
    SaveBmpFile(b, Path(name));
    return Path(name);
  }
  // What the folder holds besides the named files: a failed run must add nothing.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// A picture with two strong straight lines and some colour. The row is wider
// than 164 pixels, so no tilted line ties with it.
TBitmap Lines() {
  TBitmap b = Uniform(200, 40, clWhite);
  for (int x = 0; x < 200; ++x) b.SetPixel(x, 10, clBlack);
  for (int y = 0; y < 40; ++y) b.SetPixel(25, y, RGB(0, 0, 200));
  b.SetPixel(3, 30, RGB(250, 250, 0));
  return b;
}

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

// The table one lines command prints for a picture, from the routines themselves.
std::string TableOf(const TBitmap& shown) {
  std::vector<THoughLine> drawn;
  LinesCommand(shown, &drawn);
  EXPECT_FALSE(drawn.empty());
  std::string table = "step\tdegrees\tdistance\tvotes\n";
  for (const THoughLine& l : drawn) {
    char row[96];
    std::snprintf(row, sizeof row, "%d\t%.8f\t%d\t%d\n", l.Step, l.Step * 0.17578125, l.Distance,
                  l.Votes);
    table += row;
  }
  return table;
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

TEST_F(Cli, WrongArgumentsGiveUsageAndStatus2) {
  const std::string in = Save("in.bmp", Lines());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {in}, {in, Path("out.bmp")}, {in, Path("out.bmp"), "sharpen"},
        {in, Path("out.bmp"), "binarize", "--edges"}}) {
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: linefinder-cli INPUT OUTPUT COMMAND..."), std::string::npos) << r.err;
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
  const Outcome help = Exec({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("binarize"), std::string::npos);
}

TEST_F(Cli, FailuresExit1WithOneLineAndWriteNothing) {
  const std::string broken = Path("broken.bmp");
  std::ofstream(broken) << "BM not really";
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

}  // namespace
