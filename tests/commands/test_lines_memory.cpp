// The memory a lines command of every distance is said to need beforehand,
// against what a run of it really holds at its peak.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "Sanitizers.hpp"
#include "bitmap/Errors.hpp"
#include "bitmap/TBitmap.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/PictureFile.hpp"

namespace {

// The kilobytes of a "Vm...:" line of /proc/self/status.
std::uint64_t StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
  return 0;
}

// A width x height picture of dark pixels only, the most votes it can have.
TBitmap Dark(int width, int height) {
  TBitmap picture;
  picture.SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (std::uint8_t& byte : picture.ScanLine(y)) byte = 0;
  return picture;
}

// The bytes the run adds at its peak, measured in a child process from before
// its picture is made: the lines command, then (for a votes picture) that
// picture and its PNG bytes beside the output's, as the batch writes them.
std::uint64_t MeasuredPeak(int width, int height, std::int32_t count, TVotesKept kept) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return 0;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    const std::uint64_t start = StatusKilobytes("VmRSS");
    {
      TBitmap picture = Dark(width, height);
      THoughCounter votes;
      LinesCommandInPlace(picture, nullptr, count, kept == TVotesKept::Nothing ? nullptr : &votes,
                          TDistances::All);
      if (kept == TVotesKept::Picture) {
        const auto votesBytes = EncodePictureFile(HoughVotesPicture(votes), "votes.png");
        const auto outputBytes = EncodePictureFile(picture, "output.png");
        if (votesBytes.empty() || outputBytes.empty()) ::_exit(2);
      }
    }
    const std::uint64_t peak = (StatusKilobytes("VmHWM") - start) * 1024;
    if (::write(pipeEnds[1], &peak, sizeof peak) != sizeof peak) ::_exit(1);
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::uint64_t peak = 0;
  if (child < 0 || ::read(pipeEnds[0], &peak, sizeof peak) != sizeof peak) peak = 0;
  ::close(pipeEnds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return peak;
}

TEST(LinesMemory, TheEstimateHoldsWhatTheRunHoldsAtItsPeak) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer pads and keeps every allocation beyond what the run holds";
  struct Case {
    const char* what;
    int width, height;
    std::int32_t count;
    TVotesKept kept;
  };
  const Case cases[] = {
      // Counts of 20001 distances dominate; too few pixels for a copy of them.
      {"a wide strip, nothing kept", 10000, 3, 10, TVotesKept::Nothing},
      {"a wide strip, the counts kept and lines drawn", 10000, 3, 10, TVotesKept::Counts},
      {"a wide strip, the votes picture written", 10000, 3, 10, TVotesKept::Picture},
      // 150,000 dark pixels: the voting keeps the counts before it.
      {"enough pixels to pass a cell's most, counts kept", 1500, 100, 10, TVotesKept::Counts},
      {"enough pixels to pass a cell's most, votes picture", 1500, 100, 0, TVotesKept::Picture},
  };
  for (const Case& c : cases) {
    const std::uint64_t measured = MeasuredPeak(c.width, c.height, c.count, c.kept);
    ASSERT_GT(measured, 0u) << c.what;
    const std::uint64_t estimate =
        LinesPeakBytes(TDistances::All, c.width, c.height, c.count, c.kept);
    EXPECT_GE(estimate, measured) << c.what;
    // Not so far above that a picture which fits is refused.
    EXPECT_LE(estimate, 3 * measured + (std::uint64_t(8) << 20)) << c.what;
  }
}

TEST(LinesMemory, WhatIsKeptOnlyAddsToThePeak) {
  const auto peak = [](std::int32_t count, TVotesKept kept) {
    return LinesPeakBytes(TDistances::All, 10000, 3, count, kept);
  };
  // Counts handed over with no line drawn are the counter itself, not a copy.
  EXPECT_EQ(peak(0, TVotesKept::Counts), peak(0, TVotesKept::Nothing));
  EXPECT_LT(peak(10, TVotesKept::Nothing), peak(10, TVotesKept::Counts));
  EXPECT_LT(peak(10, TVotesKept::Counts), peak(10, TVotesKept::Picture));
  // The designed distances' counts don't grow with the picture.
  EXPECT_LT(LinesPeakBytes(TDistances::Designed, 10000, 3, 10, TVotesKept::Picture),
            peak(10, TVotesKept::Nothing));
}

TEST(LinesMemory, EveryDistanceBeyondTheMemoryLeftIsRefusedSayingWhatItNeeds) {
  const std::uint64_t need = LinesPeakBytes(TDistances::All, 2000, 2000, 10, TVotesKept::Picture);
  struct Case {
    TDistances distances;
    std::uint64_t memory;
    bool refused;
  };
  const Case cases[] = {
      {TDistances::All, need, false},
      {TDistances::All, need - 1, true},
      {TDistances::All, 10'000'000, true},
      {TDistances::Designed, 1, false},
  };
  for (const Case& c : cases) {
    try {
      CheckLinesMemory(c.distances, 2000, 2000, 10, TVotesKept::Picture, c.memory);
      EXPECT_FALSE(c.refused) << c.memory;
    } catch (const EOutOfMemory& e) {
      EXPECT_TRUE(c.refused) << c.memory;
      if (c.memory == 10'000'000) {
        const std::string message = e.what();
        const std::string head = "every distance of a 2000 x 2000 picture needs ";
        const std::string tail =
            " MB at its peak (11.6 MB for its votes, 1024 x 5657 counts), more than the 10.0 MB "
            "this machine has";
        ASSERT_EQ(message.substr(0, head.size()), head) << message;
        ASSERT_GT(message.size(), head.size() + tail.size()) << message;
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
        const double megabytes = std::stod(message.substr(head.size()));
        EXPECT_NEAR(megabytes, double(need) / 1e6, 0.05) << message;
      }
    }
  }
}

}  // namespace
