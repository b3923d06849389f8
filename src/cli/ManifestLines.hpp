#pragma once
// The batch's manifest lines: those the run writes, and those of an earlier
// run that a resumed one keeps, only when each is exactly the line this run
// would write for its input.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/BatchOptions.hpp"
#include "commands/LineReport.hpp"

// The options that change what a batch writes for an input, as a name and a
// JSON value each, in the order each manifest line records them after the
// commands. An option added here is recorded and compared by --resume.
std::vector<std::pair<std::string, std::string>> RecordedOptions(const TBatchArguments& batch);

// What each manifest line of the run records of how its output is made:
//   "commands":["edges","lines=10,distances=designed"],"format":"png"
// each command as CommandText records it (the parameters it had from the
// start always, the default one where none was given, the later ones away
// from their defaults), so that `lines`, `lines=10` and
// `lines,distances=designed` are the same run.
std::string RunChainJson(const TBatchArguments& batch);

// The start of every line: {"input":...,"output":...,"status":"STATUS"
std::string ManifestHead(const std::string& input, const std::string& output,
                         const std::string& status);

// The whole line of an input done ("ok") or kept ("skipped"): its output's
// size and, when given, the lines of the last lines command, the segments of
// the last segments command and the skew of the last deskew command.
std::string DoneLine(const std::string& input, const std::string& output, const std::string& status,
                     const std::string& chain, int width, int height, const TLinesResult* lines,
                     const TSkew* skew = nullptr,
                     const std::vector<THoughSegment>* segments = nullptr);

// A manifest line's input and output.
using TLineKey = std::pair<std::string, std::string>;

struct TKeptLines {
  // By input and output, each line written again with status "skipped".
  std::map<TLineKey, std::string> lines;
  // Every whole line that names an input and an output, as it is, in order.
  std::vector<std::pair<TLineKey, std::string>> read;
  // "line N: reason" for each whole line that isn't a line this run writes
  // (broken JSON, invalid UTF-8, fields that don't agree, lines or a skew the
  // chain can't find, an output on disk of another size, longer than
  // `longest`), with its input and output when it names them. No line is kept
  // for the input and output such a line names.
  std::vector<std::pair<std::optional<TLineKey>, std::string>> dropped;
};

// The ok and skipped lines of an earlier manifest that were made by `chain`,
// with lines exactly when `hasLines`, a line that recorded the lines
// commands' distances in a field of its own after "format" among them, each
// kept line written with `chain`. Lines of another chain and failed ones are
// left out without a word, and so are a line whose output is gone and a last
// line cut short (a run killed while it wrote it). A line longer than
// `longest` bytes is dropped unread. `chain` must be one RunChainJson wrote:
// the lines' count, distances and skew, and whether there are segments and
// how many at most, are read from it.
TKeptLines KeptLines(const std::string& text, const std::string& chain, bool hasLines,
                     std::size_t longest);
