#pragma once
// The options of both forms of the command line, the one with an INPUT and an
// OUTPUT and the batch (--out-dir), in one table that --help and the manual
// page are made from, and the one scanner that reads them off the front of
// the arguments.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/BatchOptions.hpp"
#include "cli/Commands.hpp"
#include "cli/OneOptions.hpp"

// What the command line asks for, decided before its options are read:
// --help or --version anywhere among the options, else --out-dir among them
// makes the run a batch.
enum class TMode { Help, Version, One, Batch };

// How one form takes an option: what it says of it in --help and what it
// sets, with the option's value (empty for one that takes none). A form
// whose help is empty doesn't take the option.
template <class TArguments>
struct TOptionUse {
  // One or more paragraphs, each on a line; one that starts with a space is
  // shown as it is, the others refilled.
  std::string help{};
  void (*set)(TArguments& arguments, const std::string& value) = nullptr;

  bool Taken() const { return !help.empty(); }
};

struct TOption {
  std::string name{};       // "--jobs"
  std::string shortName{};  // "-j", which also takes its value glued on ("-j4"); empty: none
  // What --help shows after the name: the value's placeholder ("N"), or for
  // --skew the INPUT it takes in place of INPUT OUTPUT; empty: nothing.
  std::string shown{};
  // The value it takes, in words, for "NAME needs VALUE"; empty for an
  // option that takes none.
  std::string needs{};
  TMode asks = TMode::One;  // Help, Version or Batch: what ModeOf makes of it
  // Why the batch refuses an option of the form with one INPUT; the form
  // with one INPUT says that the batch's options need --out-dir.
  std::string notInBatch{};
  TOptionUse<TOneArguments> one{};
  TOptionUse<TBatchArguments> batch{};

  bool Is(std::string_view other) const { return other == name; }
  bool TakesValue() const { return !needs.empty(); }
};

// Every option, in the order --help lists them in each form.
const std::vector<TOption>& OptionTable();

TMode ModeOf(const std::vector<std::string>& args);

// Reads the options at the front of `args` for the form, each as "--name
// VALUE", "--name=VALUE" or, for a short name, "-j VALUE" and "-jVALUE", and
// sets each in `arguments` as its row says. UsageError for an option without
// its value and for a word that starts with - and is no option of that form,
// saying so when it is one of the other form. Returns where the options end:
// at "--" or the first other word; in the form with one INPUT also at "-",
// which is standard input.
std::size_t ScanOptions(const std::vector<std::string>& args, TOneArguments& arguments);
std::size_t ScanOptions(const std::vector<std::string>& args, TBatchArguments& arguments);

// The N of --jobs N, 1 to kMostThreads; UsageError naming `what` ("--jobs 0")
// when it is no such number.
int JobsNumber(const std::string& what, const std::string& text);

// LINEFINDER_THREADS when it is set and not empty, else 0: what --jobs is in
// both forms when it isn't given, so that a script that runs many of these
// processes at once (GNU parallel, xargs -P) can give each one core without
// changing every command. UsageError for a value that is no number of jobs.
int JobsFromEnvironment();
