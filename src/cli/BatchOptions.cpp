#include "cli/BatchOptions.hpp"

#include <algorithm>

#include "cli/Names.hpp"
#include "cli/Options.hpp"

namespace {

// The COMMANDs from args[i] up to the -- that must end them; i is left at it.
std::vector<TCommand> CommandsUpToDashes(const std::vector<std::string>& args, std::size_t& i) {
  std::vector<TCommand> commands;
  for (; i < args.size() && args[i] != "--"; ++i) {
    try {
      commands.push_back(ParseCommand(args[i]));
    } catch (UsageError& e) {
      // A word that looks like a file is most often an INPUT given without
      // the -- before it.
      if (e.problem.rfind("unknown command", 0) == 0) {
        if (LooksLikeFile(args[i]))
          e.problem += " (the INPUTs follow --, after the COMMANDs)";
        else if (LooksLikeOption(args[i]))
          e.problem += " (the options come before the COMMANDs)";
      }
      throw;
    }
  }
  if (i == args.size())
    throw UsageError{"expected -- after the COMMANDs, then the INPUTs (if any)"};
  return commands;
}

// A threshold whose 7-fold leaves 32 bits would fail every picture, one by
// one, after the work has started: a batch refuses it before any.
void RefuseOverflowingThresholds(const std::vector<TCommand>& commands) {
  for (const TCommand& c : commands)
    if (c.info->kind == TCommandKind::Binarize &&
        c.values[c.info->IndexOf("threshold")] > kLargestSafeThreshold)
      throw UsageError{
          "'" + c.text + "': 7 x THRESHOLD leaves the 32-bit range; in a batch THRESHOLD" +
          " must be a whole number from 0 to " + std::to_string(kLargestSafeThreshold)};
}

// What no option, COMMAND or INPUT is wrong for alone.
void CheckTogether(TBatchArguments& batch) {
  RefuseOverflowingThresholds(batch.commands);
  // Standard input is read once, so it can be one list only.
  const auto readers = [](const std::vector<std::string>& lists) {
    return std::count(lists.begin(), lists.end(), std::string(kStdio));
  };
  const auto lines = readers(batch.inputsLists), nul = readers(batch.inputsNulLists);
  if (lines > 0 && nul > 0)
    throw UsageError{"--inputs - and --inputs0 - can't both read standard input"};
  if (lines > 1 || nul > 1)
    throw UsageError{std::string(lines > 1 ? "--inputs" : "--inputs0") +
                     " - is given twice; standard input can be read as one list only"};
  for (const std::string& input : batch.inputs)
    if (input == kStdio)
      throw UsageError{
          "an INPUT can't be standard input with --out-dir; --inputs - reads the "
          "list of INPUTs from it"};
  if (!batch.votesDir.empty() && !HasVotingCommand(batch.commands))
    throw UsageError{"--votes-dir needs a lines or segments command"};
  if (batch.allDistances) SearchEveryDistance(batch.commands);
}

}  // namespace

TBatchArguments ParseBatch(const std::vector<std::string>& args) {
  TBatchArguments batch;
  std::size_t i = ScanOptions(args, batch);
  if (batch.jobs == 0) batch.jobs = JobsFromEnvironment();
  batch.commands = CommandsUpToDashes(args, i);
  batch.inputs.assign(args.begin() + std::ptrdiff_t(i) + 1, args.end());
  CheckTogether(batch);
  return batch;
}
