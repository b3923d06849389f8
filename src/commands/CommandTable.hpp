#pragma once
// The one table of the image commands: their names, the value each takes,
// its default and range, and the description. The batch tool parses its
// COMMANDs and writes --help from it, the manual page is held to it by a
// test, and the Python module takes its checks and defaults from it.
#include <cstdint>
#include <string>
#include <vector>

enum class TCommandKind { Binarize, Edges, Lines, Deskew };

struct TCommandInfo {
  const char* name;
  TCommandKind kind;
  const char* parameter;  // nullptr: the command takes no value
  std::int32_t fallback;  // the value when none is given (the window's)
  std::int32_t most;      // values run from 0 to this
  std::string help;       // --help's description, lines of at most 72 characters
};

// Every command, in the order --help lists them.
const std::vector<TCommandInfo>& CommandTable();

// The entry named `name`; nullptr when there is none.
const TCommandInfo* FindCommand(const std::string& name);

// Above this threshold 7 x THRESHOLD leaves 32 bits and binarize fails.
constexpr std::int32_t kLargestSafeThreshold = INT32_MAX / 7;

// The message of binarize's overflow where there is room to say more than
// the window's "Integer overflow": the threshold and the range that works.
std::string ThresholdOverflowText(std::int32_t threshold);
