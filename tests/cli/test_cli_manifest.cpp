// The manifest file of a resumed batch: never emptied by a run that doesn't
// finish, the lines of other inputs kept, and read in proportion to its size.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <signal.h>

#include <chrono>
#include <set>
#include <thread>

#include "CliSupport.hpp"

namespace {

using namespace clitest;

// A line with the status of the run that wrote it, so that a line kept
// (skipped) compares with the line it was.
std::string AsOk(std::string line) {
  const std::string skipped = "\"status\":\"skipped\"";
  if (const std::size_t at = line.find(skipped); at != std::string::npos)
    line.replace(at, skipped.size(), "\"status\":\"ok\"");
  return line;
}

std::string AsSkipped(std::string line) {
  const std::string ok = "\"status\":\"ok\"";
  if (const std::size_t at = line.find(ok); at != std::string::npos)
    line.replace(at, ok.size(), "\"status\":\"skipped\"");
  return line;
}

std::multiset<std::string> AsOk(const std::vector<std::string>& lines) {
  std::multiset<std::string> all;
  for (const std::string& line : lines) all.insert(AsOk(line));
  return all;
}

class Manifest : public Cli {
protected:
  // `count` small pictures in.N.bmp, a little different each.
  std::vector<std::string> Pictures(int count) {
    std::vector<std::string> inputs;
    for (int i = 0; i < count; ++i) {
      TBitmap b = Uniform(24, 16, clWhite);
      for (int x = 0; x < 24; ++x) b.SetPixel(x, (x * (i + 1) / 3 + i) % 16, clBlack);
      inputs.push_back(Save("in." + std::to_string(i) + ".bmp", b));
    }
    return inputs;
  }
  // The batch's arguments: --out-dir, --manifest m.jsonl, the commands,
  // then the inputs.
  std::vector<std::string> Args(const std::vector<std::string>& inputs, bool resume,
                                const std::vector<std::string>& commands = {"edges", "lines=2"}) {
    std::vector<std::string> args{"--out-dir", Path("out"), "--manifest", Path("m.jsonl")};
    if (resume) args.push_back("--resume");
    args.insert(args.end(), commands.begin(), commands.end());
    args.push_back("--");
    args.insert(args.end(), inputs.begin(), inputs.end());
    return args;
  }
  // Makes the input newer than its output, so that a resume does it again.
  void Touch(const std::string& input) {
    const std::string bytes = ReadText(input);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteText(input, bytes);
  }
};

// A resumed run killed at any moment, from its start to its end, leaves the
// line of every input done before, whether the run had replaced the manifest
// by the lines it keeps yet or not; the input it does again may have its
// earlier line or its new one.
TEST_F(Manifest, AResumeKilledAtAnyMomentLeavesEveryEarlierLine) {
  const std::vector<std::string> inputs = Pictures(60);
  ASSERT_EQ(Exec(Args(inputs, false)).status, 0);
  const std::string done = ReadText(Path("m.jsonl"));
  const std::vector<std::string> earlier = LinesOf(done);
  ASSERT_EQ(earlier.size(), inputs.size());
  const std::multiset<std::string> others(earlier.begin() + 1, earlier.end());
  for (const int ms : {0, 1, 2, 3, 5, 8, 12, 20, 30, 50}) {
    WriteText(Path("m.jsonl"), done);
    Touch(inputs[0]);
    testprocess::Child child(LINEFINDER_CLI, Args(inputs, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    child.Signal(SIGKILL);
    const Outcome r = child.Wait();
    std::multiset<std::string> left = AsOk(LinesOf(ReadText(Path("m.jsonl"))));
    // The first input's line, earlier or new, at most once.
    const auto first = std::find_if(left.begin(), left.end(), [&](const std::string& line) {
      return line.rfind("{\"input\":\"" + inputs[0] + "\"", 0) == 0;
    });
    if (first != left.end()) left.erase(first);
    EXPECT_EQ(left, others) << "killed after " << ms << " ms, status " << r.status;
  }
  // However many kills landed while it ran, a last resume finishes the manifest.
  const Outcome last = Exec(Args(inputs, true));
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(AsOk(LinesOf(ReadText(Path("m.jsonl")))), AsOk(earlier));
}

// The lines of inputs and outputs that aren't this run's stay as they were,
// without a word, whatever they hold; those of this run's inputs are kept or
// made again.
TEST_F(Manifest, LinesOfInputsOutsideTheRunAreKeptAsTheyWere) {
  const std::vector<std::string> inputs = Pictures(3);
  ASSERT_EQ(Exec(Args(inputs, false)).status, 0);
  const std::vector<std::string> ours = LinesOf(ReadText(Path("m.jsonl")));
  ASSERT_EQ(ours.size(), 3u);
  const std::string elsewhere = Path("elsewhere.bmp");
  const auto head = [](const std::string& input, const std::string& output) {
    return "{\"input\":\"" + input + "\",\"output\":\"" + output + "\",\"status\":";
  };
  const std::string outside[] = {
      // Done by other commands.
      head(elsewhere, Path("out/elsewhere.png")) +
          "\"ok\",\"commands\":[\"edges\"],"
          "\"format\":\"png\",\"width\":5,\"height\":5}",
      head(elsewhere + "2", Path("out/elsewhere2.png")) + "\"failed\",\"error\":\"gone\"}",
      // A line no run writes, for an input of this run with another output.
      head(inputs[0], Path("other/in.0.png")) + "\"what\",\"size\":1}",
  };
  std::string text;
  for (const std::string& line : outside) text += line + "\n";
  text += ours[0] + "\n" + ours[2] + "\n";  // in.1's line lost: it is done again
  WriteText(Path("m.jsonl"), text);
  const Outcome r = Exec(Args(inputs, true));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> expected(std::begin(outside), std::end(outside));
  for (const std::string& line : {ours[0], ours[2]}) expected.push_back(AsOk(line));
  expected.push_back(ours[1]);
  std::vector<std::string> lines = LinesOf(ReadText(Path("m.jsonl")));
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 3; i < 5; ++i) {
    EXPECT_NE(lines[i].find("\"status\":\"skipped\""), std::string::npos) << lines[i];
    lines[i] = AsOk(lines[i]);
  }
  EXPECT_EQ(lines, expected);
}

// --resume reads the manifest whole and replaces it, so one that is no
// regular file (a named pipe no one writes, a device without end) is refused
// before any work, naming it; the file stays what it was.
TEST_F(Manifest, AManifestThatIsNoRegularFileIsRefusedWithResume) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> inputs = Pictures(1);
  for (const std::string& manifest : {fifo, std::string("/dev/zero")}) {
    std::vector<std::string> args{"--out-dir", Path("out"), "--manifest", manifest,
                                  "--resume",  "edges",     "--",         inputs[0]};
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, 2) << manifest << ": " << r.err;
    EXPECT_EQ(r.err, "linefinder-cli: --manifest " + manifest +
                         ": not a regular file; --resume reads the manifest whole and "
                         "replaces it\n" +
                         kTryHelp)
        << manifest;
    EXPECT_FALSE(fs::exists(Path("out"))) << manifest;
    struct stat st {};
    ASSERT_EQ(::lstat(manifest.c_str(), &st), 0);
    EXPECT_TRUE(manifest == fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode)) << manifest;
  }
}

// A line longer than any this run could write is dropped unread with a
// warning, and its input done again; the lines after it are read as before.
TEST_F(Manifest, ALineLongerThanAnyThisRunWritesIsDroppedWithAWarning) {
  const std::vector<std::string> inputs = Pictures(2);
  const std::vector<std::string> edges{"edges"};
  ASSERT_EQ(Exec(Args(inputs, false, edges)).status, 0);
  const std::vector<std::string> ours = LinesOf(ReadText(Path("m.jsonl")));
  ASSERT_EQ(ours.size(), 2u);
  // With no lines command the longest line is that of the longest paths:
  // 4 x 6 x PATH_MAX + 64 KiB bytes.
  const std::size_t longest = 4 * 6 * 4096 + 64 * 1024;
  struct Case {
    std::string name;
    std::size_t pad;  // spaces before the line's closing brace
  };
  const Case cases[] = {
      {"one byte over", longest + 1 - ours[0].size()},
      {"far over", 4 * longest},
  };
  for (const Case& c : cases) {
    std::string line = ours[0];
    line.insert(line.size() - 1, std::string(c.pad, ' '));
    WriteText(Path("m.jsonl"), line + "\n" + ours[1] + "\n");
    const Outcome r = Exec(Args(inputs, true, edges));
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "linefinder-cli: warning: " + Path("m.jsonl") + ": line 1: longer than " +
                         std::to_string(longest) +
                         " bytes, more than this run writes; its input is done again\n")
        << c.name;
    const std::vector<std::string> lines = LinesOf(ReadText(Path("m.jsonl")));
    EXPECT_EQ(lines, (std::vector<std::string>{AsSkipped(ours[1]), ours[0]})) << c.name;
  }
}

}  // namespace
