// The memory a chain of commands needs on a picture of a given size, known
// before any command runs, and a picture refused when it would not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/Errors.hpp"
#include "cli/Commands.hpp"
#include "commands/ImageCommands.hpp"

namespace {

std::vector<TCommand> Chain(const std::vector<std::string>& texts) {
  std::vector<TCommand> commands;
  for (const std::string& text : texts) commands.push_back(ParseCommand(text));
  return commands;
}

TEST(ChainMemory, TheLargestLinesCommandOfEveryDistanceAtItsInputsSize) {
  constexpr int kW = 3000, kH = 5;
  const auto all = [](int w, int h, std::int32_t count, TVotesKept kept) {
    return LinesPeakBytes(TDistances::All, w, h, count, kept);
  };
  struct Case {
    std::vector<std::string> chain;
    bool votesPicture;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {{"binarize", "edges"}, false, 0},
      {{"lines=3"}, true, 0},  // the designed distances hold no more than the pictures
      {{"lines=3,distances=all"}, false, all(kW, kH, 3, TVotesKept::Nothing)},
      {{"lines=3,distances=all"}, true, all(kW, kH, 3, TVotesKept::Picture)},
      {{"edges", "lines=0,distances=all"}, true, all(kW + 2, kH + 2, 0, TVotesKept::Picture)},
      {{"edges", "edges", "deskew", "lines,distances=all"},
       false,
       all(kW + 4, kH + 4, kLinesToDraw, TVotesKept::Nothing)},
      // Only the last lines command's votes are kept.
      {{"lines=2,distances=all", "edges", "lines=2"}, true, all(kW, kH, 2, TVotesKept::Nothing)},
      {{"lines=2,distances=all", "edges", "lines=2,distances=all"},
       true,
       all(kW + 2, kH + 2, 2, TVotesKept::Picture)},
  };
  const std::vector<TCommand> other = Chain({"binarize"});
  for (const Case& c : cases) {
    const TCommand* failing = &other[0];  // cleared on success
    const std::uint64_t got =
        ChainMemory(Chain(c.chain), kW, kH, c.votesPicture, UINT64_MAX, failing);
    EXPECT_EQ(got, c.expected) << c.chain.size() << " " << c.chain.back();
    EXPECT_EQ(failing, nullptr);
  }
}

TEST(ChainMemory, ALinesCommandBeyondTheMemoryIsRefusedAndNamed) {
  const std::vector<TCommand> chain = Chain({"edges", "lines=2", "lines=3,distances=all"});
  const std::uint64_t need = LinesPeakBytes(TDistances::All, 2002, 2002, 3, TVotesKept::Picture);
  struct Case {
    std::uint64_t memory;
    bool votesPicture;
    bool refused;
  };
  const Case cases[] = {
      {need, true, false},
      {need - 1, true, true},
      // Without the votes picture the same memory is enough.
      {need - 1, false, false},
  };
  for (const Case& c : cases) {
    const TCommand* failing = nullptr;
    try {
      ChainMemory(chain, 2000, 2000, c.votesPicture, c.memory, failing);
      EXPECT_FALSE(c.refused) << c.memory;
      EXPECT_EQ(failing, nullptr);
    } catch (const EOutOfMemory& e) {
      EXPECT_TRUE(c.refused) << c.memory;
      EXPECT_EQ(failing, &chain[2]);
      EXPECT_EQ(std::string(e.what()).rfind("every distance of a 2002 x 2002 picture needs ", 0),
                0u)
          << e.what();
    }
  }
}

}  // namespace
