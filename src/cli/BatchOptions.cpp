#include "cli/BatchOptions.hpp"

#include <optional>

#include "cli/Names.hpp"
#include "cli/Options.hpp"
#include "machine/WholeNumber.hpp"

namespace {

constexpr std::uint64_t kMostShards = 1000000000;

void SetFormat(TBatchArguments& batch, const std::string& name) {
  for (const TOutputFormat& f : kOutputFormats)
    if (name == f.name) {
      batch.suffix = f.suffix;
      return;
    }
  throw UsageError{"--format " + ShownName(name) + ": the format must be png, bmp or jpg"};
}

void SetShard(TBatchArguments& batch, const std::string& text) {
  const std::size_t slash = text.find('/');
  const auto k = WholeNumber(std::string_view(text).substr(0, slash), kMostShards);
  const auto n = slash == std::string::npos
                     ? std::nullopt
                     : WholeNumber(std::string_view(text).substr(slash + 1), kMostShards);
  if (!k || !n || *k < 1 || *k > *n)
    throw UsageError{
        "--shard " + ShownName(text) +
        ": expected K/N with whole numbers 1 <= K <= N <= " + std::to_string(kMostShards)};
  batch.shard = std::size_t(*k);
  batch.shards = std::size_t(*n);
}

void Set(TBatchArguments& batch, const TOption& o, const std::string& v) {
  if (o.Is("--resume")) batch.resume = true;
  if (o.Is("--all-distances")) batch.allDistances = true;
  if (o.Is("--out-dir")) batch.outDir = v;
  if (o.Is("--votes-dir")) batch.votesDir = v;
  if (o.Is("--inputs")) {
    batch.inputsList = v;
    batch.inputsListGiven = true;
  }
  if (o.Is("--inputs0")) batch.inputsNulList = v;
  if (o.Is("--manifest")) batch.manifest = v;
  if (o.Is("--jobs")) batch.jobs = JobsNumber("--jobs " + ShownName(v), v);
  if (o.Is("--format")) SetFormat(batch, v);
  if (o.Is("--shard")) SetShard(batch, v);
}

// The COMMANDs from args[i] up to the -- that must end them; i is left at it.
std::vector<TCommand> CommandsUpToDashes(const std::vector<std::string>& args, std::size_t& i) {
  std::vector<TCommand> commands;
  for (; i < args.size() && args[i] != "--"; ++i) {
    try {
      commands.push_back(ParseCommand(args[i]));
    } catch (UsageError& e) {
      // A word that looks like a file is most often an INPUT given without
      // the -- before it.
      if (LooksLikeFile(args[i]) && e.problem.rfind("unknown command", 0) == 0)
        e.problem += " (the INPUTs follow --, after the COMMANDs)";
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
    if (c.info->kind == TCommandKind::Binarize && c.values[0] > kLargestSafeThreshold)
      throw UsageError{
          "'" + c.text + "': 7 x THRESHOLD leaves the 32-bit range; in a batch THRESHOLD" +
          " must be a whole number from 0 to " + std::to_string(kLargestSafeThreshold)};
}

// What no option, COMMAND or INPUT is wrong for alone.
void CheckTogether(TBatchArguments& batch) {
  RefuseOverflowingThresholds(batch.commands);
  if (batch.inputsListGiven && batch.inputsList == "-" && batch.inputsNulList == "-")
    throw UsageError{"--inputs - and --inputs0 - can't both read standard input"};
  for (const std::string& input : batch.inputs)
    if (input == "-")
      throw UsageError{
          "an INPUT can't be standard input with --out-dir; --inputs - reads the "
          "list of INPUTs from it"};
  if (!batch.votesDir.empty() && !HasLinesCommand(batch.commands))
    throw UsageError{"--votes-dir needs a lines command"};
  if (batch.allDistances) SearchEveryDistance(batch.commands);
}

}  // namespace

TBatchArguments ParseBatch(const std::vector<std::string>& args) {
  TBatchArguments batch;
  bool outDirGiven = false;
  std::size_t i = ScanOptions(args, true, [&](const TOption& o, const std::string& value) {
    Set(batch, o, value);
    outDirGiven = outDirGiven || o.Is("--out-dir");
  });
  if (!outDirGiven) throw UsageError{"--out-dir needs a folder DIR"};
  if (batch.jobs == 0) batch.jobs = JobsFromEnvironment();
  batch.commands = CommandsUpToDashes(args, i);
  batch.inputs.assign(args.begin() + std::ptrdiff_t(i) + 1, args.end());
  CheckTogether(batch);
  return batch;
}
