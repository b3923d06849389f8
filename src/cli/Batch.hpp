#pragma once
// The batch mode: many pictures through the same commands, on every core,
// with a JSON Lines manifest on standard output.
#include <cstddef>
#include <string>
#include <vector>

#include "cli/Commands.hpp"

// The options of the batch mode. `value` says what one that takes a value
// needs, nullptr for one that takes none.
struct TBatchOption {
  const char* name;
  const char* value;
};
inline constexpr TBatchOption kBatchOptions[] = {
    {"--out-dir", "a folder DIR"},
    {"--jobs", "a number N"},
    {"-j", "a number N"},
    {"--format", "png, bmp or jpg"},
    {"--resume", nullptr},
    {"--manifest", "a file FILE"},
    {"--shard", "K/N"},
    {"--inputs", "a file LIST"},
    {"--inputs0", "a file LIST"},
    {"--votes-dir", "a folder VDIR"},
    {"--all-distances", nullptr},
};

struct TBatchArguments {
  std::string outDir;
  std::string votesDir;  // empty: none
  std::string manifest;  // --manifest FILE, empty: standard output
  std::string suffix = ".png";
  int jobs = 0;  // 0: the cores this process may use
  bool resume = false;
  bool allDistances = false;
  std::size_t shard = 1, shards = 1;  // K and N of --shard K/N
  std::string inputsList;             // --inputs LIST, empty: none
  bool inputsListGiven = false;
  std::string inputsNulList;  // --inputs0 LIST (NUL-separated), empty: none
  std::vector<TCommand> commands;
  std::vector<std::string> inputs;  // the INPUTs given after --
};

// The N of --jobs N, 1 to 1024; UsageError naming `what` ("--jobs 0") when
// it is no such number.
int JobsNumber(const std::string& what, const std::string& text);
// LINEFINDER_THREADS when it is set and not empty, else 0: what --jobs is in
// both forms when it isn't given, so that a script that runs many of these
// processes at once (GNU parallel, xargs -P) can give each one core without
// changing every command. UsageError for a value that is no number of jobs.
int JobsFromEnvironment();

// Parses the arguments of the batch mode (all of them, --out-dir among them).
// UsageError for anything wrong.
TBatchArguments ParseBatch(const std::vector<std::string>& args);

// Reads the list, checks the names and runs the batch. The exit status: 0,
// 1 when any input failed or the manifest couldn't be written, 128 + the
// signal after SIGINT or SIGTERM. Before any work: UsageError for a wrong
// argument, EFileError for a folder that can't be made or a manifest that
// can't be read or opened. Ends the process by SIGPIPE when the manifest's
// reader has gone away.
int RunBatch(TBatchArguments a);
