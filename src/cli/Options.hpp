#pragma once
// The options of both forms of the command line, the one with an INPUT and an
// OUTPUT and the batch (--out-dir), in one table, and the one scanner that
// reads them off the front of the arguments.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.hpp"

struct TOption {
  const char* name;
  const char* shortName;  // "-j", which also takes its value glued on ("-j4"); nullptr: none
  // The value it takes, in words, for "NAME needs VALUE"; nullptr for an
  // option that takes none.
  const char* needs;
  bool inOneForm, inBatch;  // taken by the form with one INPUT, by the batch

  bool Is(std::string_view other) const { return other == name; }
};

// name, short name, needs, inOneForm, inBatch
inline constexpr TOption kOptions[] = {
    {"--json", nullptr, nullptr, true, false},
    {"--skew", nullptr, nullptr, true, false},
    {"--votes", nullptr, "a FILE", true, false},
    {"--all-distances", nullptr, nullptr, true, true},
    {"--jobs", "-j", "a number N", true, true},
    {"--out-dir", nullptr, "a folder DIR", false, true},
    {"--format", nullptr, "png, bmp or jpg", false, true},
    {"--resume", nullptr, nullptr, false, true},
    {"--manifest", nullptr, "a file FILE", false, true},
    {"--shard", nullptr, "K/N", false, true},
    {"--inputs", nullptr, "a file LIST", false, true},
    {"--inputs0", nullptr, "a file LIST", false, true},
    {"--votes-dir", nullptr, "a folder VDIR", false, true},
};

// What the command line asks for, decided before its options are read:
// --help or --version anywhere among the options, else --out-dir among them
// makes the run a batch.
enum class TMode { Help, Version, One, Batch };
TMode ModeOf(const std::vector<std::string>& args);

// Reads the options at the front of `args` for the batch (`batch`) or for the
// form with one INPUT, each as "--name VALUE", "--name=VALUE" or, for a short
// name, "-j VALUE" and "-jVALUE", and hands each to `take` in turn, with its
// value (empty for one that takes none). UsageError for an option without its
// value and for a word that starts with - and is no option of that form,
// saying so when it is one of the other form. Returns where the options end:
// at "--" or the first other word; in the form with one INPUT also at "-",
// which is standard input.
std::size_t ScanOptions(const std::vector<std::string>& args, bool batch,
                        const std::function<void(const TOption&, const std::string&)>& take);

// The N of --jobs N, 1 to kMostThreads; UsageError naming `what` ("--jobs 0")
// when it is no such number.
int JobsNumber(const std::string& what, const std::string& text);

// LINEFINDER_THREADS when it is set and not empty, else 0: what --jobs is in
// both forms when it isn't given, so that a script that runs many of these
// processes at once (GNU parallel, xargs -P) can give each one core without
// changing every command. UsageError for a value that is no number of jobs.
int JobsFromEnvironment();
