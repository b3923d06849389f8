#pragma once
// The batch tool's commands: their parsing from the table of commands, the
// text a manifest records of each, and the run of a command list on one
// picture, the same for one picture and for a batch.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"
#include "commands/CommandTable.hpp"
#include "commands/ImageCommands.hpp"
#include "commands/LineReport.hpp"
#include "formats/FileBytes.hpp"
#include "lines/Hough.hpp"

// The command line's outputs, one picture or thousands, are left to the
// system to flush, as cp leaves its copies.
inline constexpr TFlush kCliFlush = TFlush::LeftToTheSystem;

// A wrong argument: the one-line reason, printed before the pointer to --help.
struct UsageError {
  std::string problem;
};

struct TCommand {
  std::string text;  // as given, for messages
  const TCommandInfo* info;
  TValues values;           // one a parameter of the command, in its row's order
  std::vector<bool> given;  // which of them the text gives
};

// COMMAND[=VALUE][,PARAMETER=VALUE...], the bare VALUE being the first
// parameter's: "lines", "lines=20,distances=all", "lines,distances=all".
// UsageError naming the text for an unknown command (with the nearest name),
// an unknown parameter, one given twice or a value out of its range, listing
// the command's parameters where the name is what is wrong.
TCommand ParseCommand(const std::string& text);

// The command as a manifest records it, in the row's order, the first as the
// bare value: "lines=10,distances=designed". The parameters a command had
// from the start are always written, those added later only away from their
// fallbacks, so that an earlier record reads as it was written.
std::string CommandText(const TCommand& command);

// Whether any of the commands is a lines command, which --votes and
// --votes-dir need and the manifest's lines come from.
bool HasLinesCommand(const std::vector<TCommand>& commands);
// Whether any of the commands votes (lines or segments), which --votes,
// --votes-dir and --all-distances need.
bool HasVotingCommand(const std::vector<TCommand>& commands);
// Whether any of the commands is a segments command, which the manifest's
// segments come from.
bool HasSegmentsCommand(const std::vector<TCommand>& commands);
// Whether any of the commands is a deskew command, which the manifest's skew
// comes from.
bool HasDeskewCommand(const std::vector<TCommand>& commands);

// --all-distances: every command with distances searches all of them;
// UsageError when there is no lines or segments command, or for one whose
// text asks for other distances.
void SearchEveryDistance(std::vector<TCommand>& commands);

// Where a command list reports as it runs; any member may be left empty.
struct TRunHooks {
  // Command i (from 0) of `count` starts, and ends.
  std::function<void(const TCommand& c, std::size_t i, std::size_t count)> started;
  std::function<void()> ended;
  // After each lines command, before the next command starts.
  std::function<void(const TLinesResult& result)> linesDone;
  // After each segments command.
  std::function<void(const TSegmentsResult& result)> segmentsDone;
  // After each deskew command.
  std::function<void(const TSkewResult& result)> skewDone;
};

// The most memory the commands' lines commands of every distance hold at
// once on a width x height input (LinesPeakBytes; the last one's votes kept
// as a picture when votesPicture), each checked first against `memory`, all
// the run has (EOutOfMemory saying what it needs, *failing naming it). An
// edge map is 2 pixels wider and higher than its source, and no command
// makes a picture smaller, so the largest size so far bounds each command's
// input.
std::uint64_t ChainMemory(const std::vector<TCommand>& commands, int width, int height,
                          bool votesPicture, std::uint64_t memory, const TCommand*& failing);

// The pictures a command list works with, kept by a caller that runs it on
// one picture after another so that their buffers are reused.
struct TCommandBuffers {
  TBitmap shown, next;
  TBitmap straightened;  // the loaded picture once a deskew has replaced it
};

// Runs the commands on `source`; the shown picture at the end is returned
// (`source` itself when there are no commands, otherwise one of `buffers`).
// A deskew command's result replaces the loaded picture as well as the shown
// one, as a load does.
// `votes`, when given, becomes the vote counts of the last lines or segments
// command, before any segment is taken. The
// command that fails is named in *failing, which is nullptr afterwards when
// all succeeded.
const TBitmap& RunCommands(const std::vector<TCommand>& commands, const TBitmap& source,
                           TCommandBuffers& buffers, THoughCounter* votes, const TRunHooks& hooks,
                           const TCommand*& failing);
// Whether a lines or segments command RunCommands ran in this process, on
// any thread, missed a dark pixel's line beyond the distances it searched;
// the note that says so once a run, for standard error.
bool SearchedOnlyNearTheCorner();
extern const std::string kCornerOnlyNote;

// Empty when the pictures the commands make of a width x height input can be
// written where asked, the sizes being known before any command runs: the
// last shown picture as `output` (standard output, kStdio, takes a BMP), and
// the last lines command's votes as `votes` (left empty when not written).
// Otherwise the message that names the file, its size and its format's limit.
std::string ResultSizeProblem(const std::vector<TCommand>& commands, int width, int height,
                              const std::string& output, const std::string& votes);
