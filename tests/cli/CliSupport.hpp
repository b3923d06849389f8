#pragma once
// The batch tool end to end: a real process, real files. A fixture with a
// fresh folder per test, and the pictures and tables the tests share.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BitmapText.hpp"
#include "Process.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/BmpFile.hpp"
#include "formats/PictureFile.hpp"

namespace clitest {

namespace fs = std::filesystem;
using testprocess::Outcome;
using testprocess::Stdout;

class Cli : public testing::Test {
protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("linefinder-cli-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool; standard input comes from the file `in` when it is given.
  Outcome Exec(std::vector<std::string> args, const std::string& in = "",
               Stdout to = Stdout::Captured) {
    testprocess::Options o;
    o.stdinFile = in;
    o.to = to;
    return testprocess::Run(LINEFINDER_CLI, std::move(args), o);
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }
  // A BMP file whatever the name's suffix.
  std::string Save(const std::string& name, const TBitmap& b) {
    WriteBytes(Path(name), EncodeBmp24(b));
    return Path(name);
  }
  // What the folder holds besides the named files: a failed run must add nothing.
  std::vector<std::string> Files(const std::string& sub = "") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / sub))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// A picture with two strong straight lines and some colour. The row is wider
// than 164 pixels, so no tilted line ties with it.
inline TBitmap Lines() {
  TBitmap b = Uniform(200, 40, clWhite);
  for (int x = 0; x < 200; ++x) b.SetPixel(x, 10, clBlack);
  for (int y = 0; y < 40; ++y) b.SetPixel(25, y, RGB(0, 0, 200));
  b.SetPixel(3, 30, RGB(250, 250, 0));
  return b;
}

// The table one lines command prints for a picture, from the routines themselves.
inline std::string TableOf(const TBitmap& shown) {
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

// Runs /usr/bin/python3 on `input` with `script`; its standard output.
inline std::string Python(const std::string& script, const std::string& input,
                          const fs::path& dir) {
  const fs::path in = dir / ".py-in";
  WriteText(in.string(), input);
  testprocess::Options o;
  o.stdinFile = in.string();
  const Outcome r = testprocess::Run("/usr/bin/python3", {"-c", script}, o);
  EXPECT_EQ(r.status, 0) << "python3 failed on: " << input << "\n" << r.err;
  fs::remove(in);
  return r.out;
}

// Whether the child ends within `limit`; Wait() then returns at once. A child
// that doesn't is killed by its destructor, so a run that hangs fails the
// test instead of hanging the suite.
inline bool EndsWithin(const testprocess::Child& child, std::chrono::milliseconds limit) {
  const auto due = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(child.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child.Pid())
      return true;
    if (std::chrono::steady_clock::now() >= due) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline bool IsPng(const std::string& bytes) {
  return bytes.size() > 8 &&
         std::equal(kPngSignature, kPngSignature + 8, bytes.begin(),
                    [](std::uint8_t a, char b) { return a == std::uint8_t(b); });
}

// The lines of a text, without their ends.
inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What each batch manifest line records of how its output is made: the
// commands, each with every parameter's value, and the options that change
// results.
inline std::string Chain(const std::vector<std::string>& commands, const std::string& format) {
  std::string json = "\"commands\":[";
  for (std::size_t i = 0; i < commands.size(); ++i) json += (i ? ",\"" : "\"") + commands[i] + "\"";
  return json + "],\"format\":\"" + format + "\"";
}

inline const std::string kTryHelp = "Try 'linefinder-cli --help' for more information.\n";

}  // namespace clitest
