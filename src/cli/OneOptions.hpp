#pragma once
// What the form with one INPUT is asked to do, read from its arguments.
#include <string>
#include <vector>

#include "cli/Commands.hpp"

struct TOneArguments {
  bool json = false;
  bool allDistances = false;
  bool skewOnly = false;  // --skew INPUT: no OUTPUT, no commands
  std::string votes;      // empty: none
  std::string input, output;
  std::vector<TCommand> commands;
  int jobs = 0;  // the threads the commands may use; 0: the cores this process may use
};

// Parses the arguments of the form with one INPUT (no --out-dir among them).
// UsageError for anything wrong.
TOneArguments ParseOne(const std::vector<std::string>& args);
