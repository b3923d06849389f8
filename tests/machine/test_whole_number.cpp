// Whole numbers as the command line, the environment and the system's files
// give them: digits only, never wrapped past the largest allowed.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "machine/WholeNumber.hpp"

namespace {

TEST(WholeNumber, TakesDigitsUpToTheMostAndNothingElse) {
  constexpr std::optional<std::uint64_t> kNone;
  struct Case {
    std::string text;
    std::uint64_t most;
    std::optional<std::uint64_t> expected;
  };
  const Case cases[] = {
      {"0", 10, 0},
      {"10", 10, 10},
      {"11", 10, kNone},
      {"007", 10, 7},
      {"0000000000000000000000000001", 1, 1},
      {"0", 0, 0},
      {"5", 0, kNone},
      {"", 10, kNone},
      {"+1", 10, kNone},
      {"-1", 10, kNone},
      {" 1", 10, kNone},
      {"1 ", 10, kNone},
      {"1.0", 10, kNone},
      {"0x1", 10, kNone},
      {"1e3", 10000, kNone},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, kNone},
      // 2^64 + 5, which a parser that wraps reads as 5.
      {"18446744073709551621", 10, kNone},
      {"99999999999999999999999", UINT64_MAX, kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WholeNumber(c.text, c.most), c.expected) << "'" << c.text << "' up to " << c.most;
}

}  // namespace
