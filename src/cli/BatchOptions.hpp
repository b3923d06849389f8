#pragma once
// What a batch run (--out-dir) is asked to do, read from its arguments.
#include <cstddef>
#include <string>
#include <vector>

#include "cli/Commands.hpp"

struct TBatchArguments {
  std::string outDir;
  std::string votesDir;         // empty: none
  std::string manifest;         // --manifest FILE, empty: standard output
  std::string suffix = ".png";  // of the outputs, which --format sets; the default one here
  int jobs = 0;                 // 0: the cores this process may use
  bool resume = false;
  bool allDistances = false;
  std::size_t shard = 1, shards = 1;  // K and N of --shard K/N
  // Each --inputs LIST and --inputs0 LIST (NUL-separated), in the order given.
  std::vector<std::string> inputsLists, inputsNulLists;
  std::vector<TCommand> commands;
  std::vector<std::string> inputs;  // the INPUTs given after --

  bool ManifestGiven() const { return !manifest.empty(); }
};

// Parses the arguments of the batch mode (all of them, --out-dir among them).
// UsageError for anything wrong.
TBatchArguments ParseBatch(const std::vector<std::string>& args);
