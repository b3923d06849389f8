// The batch mode never waits on an input that isn't a file, and stops when
// asked while a worker is deep in a picture. Every run here has a time-out,
// so that a regression fails instead of hanging the suite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "CliSupport.hpp"

namespace {

using namespace clitest;
using namespace std::chrono_literals;

std::string Line(const std::string& input, const std::string& output, const std::string& rest) {
  return "{\"input\":\"" + input + "\",\"output\":\"" + output + "\",\"status\":" + rest + "}";
}

// A named pipe no one writes to, a socket, a device and a folder among
// pictures: each is refused at once as what it is, and the pictures are done.
TEST_F(Cli, InputsThatAreNoFilesAreRefusedWithoutWaiting) {
  const std::string a = Save("a.bmp", Lines()), b = Save("b.bmp", Lines());
  const std::string pipe = Path("pipe.bmp"), socket = Path("socket.bmp"), folder = Path("dir.bmp");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof address.sun_path);
  socket.copy(address.sun_path, socket.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(folder);

  testprocess::Child child(LINEFINDER_CLI, {"--out-dir", Path("out"), "--jobs", "2", "edges", "--",
                                            a, pipe, socket, "/dev/null", folder, b});
  ASSERT_TRUE(EndsWithin(child, 20s)) << "the run waits on an input";
  const Outcome r = child.Wait();
  close(fd);
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string chain = Chain({"edges"}, "png");
  const auto refused = [&](const std::string& input, const std::string& output,
                           const std::string& what) {
    return Line(
        input, Path("out/" + output),
        "\"failed\"," + chain + ",\"error\":\"" + input + ": not a regular file: " + what + "\"");
  };
  const std::string ok = "\"ok\"," + chain + ",\"width\":202,\"height\":42";
  EXPECT_EQ(LinesOf(r.out),
            (std::vector<std::string>{
                Line(a, Path("out/a.png"), ok), refused(pipe, "pipe.png", "a named pipe"),
                refused(socket, "socket.png", "a socket"),
                refused("/dev/null", "null.png", "a character device"),
                refused(folder, "dir.png", "a directory"), Line(b, Path("out/b.png"), ok)}));
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"a.png", "b.png"}));
}

// The form with one INPUT still reads a named pipe, as it reads <(...) and -.
TEST_F(Cli, OnePictureIsReadFromANamedPipe) {
  const std::string in = Save("in.bmp", Lines()), pipe = Path("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  testprocess::Child writer("/bin/sh", {"-c", "cat \"$0\" > \"$1\"", in, pipe});
  testprocess::Child reader(LINEFINDER_CLI, {pipe, Path("out.png"), "edges"});
  ASSERT_TRUE(EndsWithin(reader, 20s));
  const Outcome r = reader.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(writer.Wait().status, 0);
  EXPECT_EQ(LoadPictureFile(Path("out.png")), EdgesCommand(Lines()));
}

// Scattered dark pixels, about half of them, with no long dark runs: every
// lines command votes for millions of pixels, and 24 of them on this picture
// take about 35 s of one core, far longer than any time-out here, so a run
// that waits for the picture fails the test.
TBitmap Noise(int side) {
  TBitmap b = Uniform(side, side, clWhite);
  std::mt19937 random(2026);
  for (int y = 0; y < side; ++y) {
    const std::span<std::uint8_t> row = b.ScanLine(y);
    for (int x = 0; x < side; x += 32) {
      const std::uint32_t bits = random();
      for (int k = 0; k < 32 && x + k < side; ++k)
        if ((bits >> k) & 1) std::fill_n(row.begin() + 3 * (x + k), 3, std::uint8_t(0));
    }
  }
  return b;
}

class Stop : public Cli {
protected:
  // A small picture, the noise and another small one, on one worker; returns
  // once the first is written and the worker is inside the noise.
  testprocess::Child& StartDeepInAPicture(const std::vector<std::string>& env) {
    const std::string small = Save("small.bmp", Lines()), after = Save("after.bmp", Lines());
    SavePictureFile(Noise(4000), Path("noise.png"));
    std::vector<std::string> args{"--out-dir",      Path("out"), "--manifest",
                                  Path("manifest"), "--jobs",    "1"};
    args.insert(args.end(), 24, "lines");
    args.insert(args.end(), {"--", small, Path("noise.png"), after});
    testprocess::Options o;
    o.env = env;
    child_.emplace(LINEFINDER_CLI, args, o);
    const auto due = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(Path("out/small.png")) && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    return *child_;
  }

  // What a stopped run leaves: the first picture and its line, nothing of the
  // others, no temporary.
  void ExpectOnlyTheFirstPictureDone(const Outcome& r) {
    const std::vector<std::string> lines = LinesOf(ReadText(Path("manifest")));
    ASSERT_EQ(lines.size(), 1u) << ReadText(Path("manifest"));
    const std::string head = "{\"input\":\"" + Path("small.bmp") + "\",\"output\":\"" +
                             Path("out/small.png") + "\",\"status\":\"ok\",";
    EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    EXPECT_EQ(Files("out"), std::vector<std::string>{"small.png"});
    EXPECT_EQ(r.out, "");
    // Standard error is no terminal here, and still says how far the run got.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("linefinder-cli: 3 inputs, stopped: 1 ok, 2 not "
                                                   "done, [0-9]+\\.[0-9] s; rerun with --resume "
                                                   "to finish\n")))
        << r.err;
  }

  std::optional<testprocess::Child> child_;
};

TEST_F(Stop, SigtermInsideALongPictureEndsTheRunWithinSeconds) {
  testprocess::Child& child = StartDeepInAPicture({});
  child.Signal(SIGTERM);
  ASSERT_TRUE(EndsWithin(child, 15s)) << "the run waits for the picture under way";
  const Outcome r = child.Wait();
  EXPECT_EQ(r.status, 143) << r.err;
  ExpectOnlyTheFirstPictureDone(r);
}

// The first SIGINT would wait for the picture (far longer than the test
// lasts); the second ends the run at once.
TEST_F(Stop, ASecondSigintEndsTheRunAtOnce) {
  testprocess::Child& child = StartDeepInAPicture({"LINEFINDER_STOP_WAIT_MS=600000"});
  child.Signal(SIGINT);
  EXPECT_FALSE(EndsWithin(child, 500ms)) << "one SIGINT waits for the picture under way";
  child.Signal(SIGINT);
  ASSERT_TRUE(EndsWithin(child, 15s)) << "a second SIGINT doesn't end the run";
  const Outcome r = child.Wait();
  EXPECT_EQ(r.status, 130) << r.err;
  ExpectOnlyTheFirstPictureDone(r);
}

}  // namespace
