#include "commands/CommandTable.hpp"

#include "bitmap/Errors.hpp"
#include "commands/ImageCommands.hpp"

namespace {

void RunBinarize(const TCommandSource& source, const TCommandRun& run) {
  BinarizeCommand(source.Bitmap(), *run.result, run.value);
}

void RunEdges(const TCommandSource& source, const TCommandRun& run) {
  if (source.bitmap != nullptr)
    EdgesCommand(*source.bitmap, *run.result);
  else
    EdgesCommand(source.width, source.height, *run.result, source.fill);
}

void RunLines(const TCommandSource& source, const TCommandRun& run) {
  if (source.bitmap != nullptr) {
    LinesCommand(*source.bitmap, *run.result, run.lines, run.value, run.votes, run.distances);
    return;
  }
  run.result->SetSizeUninitialised(source.width, source.height);
  source.fill(*run.result);
  LinesCommandInPlace(*run.result, run.lines, run.value, run.votes, run.distances);
}

void RunDeskew(const TCommandSource& source, const TCommandRun& run) {
  DeskewCommand(source.Bitmap(), *run.result, run.skew);
}

std::string ValueRange(const TCommandInfo& c) {
  return std::string(c.parameter) + " is a whole number from 0 to " + std::to_string(c.most) +
         ", " + std::to_string(c.fallback) + " (the window's) when not given";
}

std::vector<TCommandInfo> MakeTable() {
  using enum TCommandKind;
  using enum TReads;
  // name, kind, parameter, fallback, most, reads, replacesLoaded, madeWord, run
  std::vector<TCommandInfo> table{
      {"binarize", Binarize, "THRESHOLD", kBinarizeThreshold, INT32_MAX, Loaded, false, "binarized",
       RunBinarize, ""},
      {"edges", Edges, nullptr, 0, 0, Loaded, false, "edges", RunEdges, ""},
      {"lines", Lines, "COUNT", kLinesToDraw, 1000000, Shown, false, "lines", RunLines, ""},
      {"deskew", Deskew, nullptr, 0, 0, Loaded, true, "straightened", RunDeskew, ""},
  };
  table[0].help =
      "the loaded picture in black and white: a pixel turns white when\n"
      "2R + 4G + B > 7 x THRESHOLD, black otherwise. " +
      ValueRange(table[0]) + "; above " + std::to_string(kLargestSafeThreshold) +
      ", 7 x THRESHOLD overflows and the command fails\n"
      "(with --out-dir, it is refused before any work).";
  table[1].help = "the black-on-white edge map of the loaded picture, 2 pixels larger.";
  table[2].help =
      "the COUNT strongest straight lines of the current picture, drawn in\n"
      "red. " +
      ValueRange(table[2]) +
      "; fewer are drawn when fewer are found. Prints a tab-separated\n"
      "table with a header row and one row a line: step, degrees, distance,\n"
      "votes. A line is the set of points x cos(a) + y sin(a) = distance, with\n"
      "a = step x 180 / 1024 degrees (step 0 to 1023, distance -500 to 499, or\n"
      "-D to D with --all-distances) and x, y counted from the top-left pixel.";
  table[3].help =
      "the loaded picture straightened: its skew, the angle of its rows of\n"
      "text from the horizontal (counter-clockwise positive, within 45\n"
      "degrees either way), is found and the picture turned back by it about\n"
      "its centre, in its own size, with white where the turn brings in\n"
      "what lay outside; it replaces the loaded picture too, so that binarize\n"
      "and edges after it start from the straight page. Prints\n"
      "skew<TAB>DEGREES<TAB>CONFIDENCE with three decimals; the confidence\n"
      "runs from 0 to 1, and a page with nothing to go by (blank, noise, a\n"
      "photograph alone) has 0 and stays as it is.";
  return table;
}

}  // namespace

const std::vector<TCommandInfo>& CommandTable() {
  static const std::vector<TCommandInfo> table = MakeTable();
  return table;
}

std::string ThresholdOverflowText(std::int32_t threshold) {
  return "Integer overflow: 7 x " + std::to_string(threshold) +
         " leaves the 32-bit range; a threshold can be 0 to " +
         std::to_string(kLargestSafeThreshold);
}

const TCommandInfo* FindCommand(const std::string& name) {
  for (const TCommandInfo& c : CommandTable())
    if (name == c.name) return &c;
  return nullptr;
}

const TCommandInfo& CommandOf(TCommandKind kind) {
  for (const TCommandInfo& c : CommandTable())
    if (c.kind == kind) return c;
  throw Exception("no command of that kind");
}

const TBitmap& TCommandSource::Bitmap() const {
  if (bitmap != nullptr) return *bitmap;
  scratch->SetSizeUninitialised(width, height);
  fill(*scratch);
  return *scratch;
}

void RunCommand(const TCommandInfo& command, const TCommandRun& run) {
  command.run(command.reads == TReads::Loaded ? run.loaded : run.shown, run);
}
