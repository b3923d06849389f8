#include "commands/CommandTable.hpp"

#include <algorithm>
#include <stdexcept>

#include "bitmap/Errors.hpp"
#include "commands/ImageCommands.hpp"
#include "machine/Enumerate.hpp"
#include "machine/WholeNumber.hpp"

namespace {

// The parameters' places in their rows, for the runs below.
enum { kThreshold = 0 };
enum { kCount = 0, kDistances = 1 };

void RunBinarize(const TCommandSource& source, const TCommandRun& run, const TValues& values) {
  BinarizeCommand(source.Bitmap(), *run.result, values[kThreshold]);
}

void RunEdges(const TCommandSource& source, const TCommandRun& run, const TValues&) {
  EdgesCommand(source.width, source.height, *run.result,
               [&source](TBitmap& picture) { source.WriteInto(picture); });
}

void RunLines(const TCommandSource& source, const TCommandRun& run, const TValues& values) {
  run.result->SetSizeUninitialised(source.width, source.height);
  source.WriteInto(*run.result);
  LinesCommandInPlace(*run.result, run.lines, values[kCount], run.votes,
                      TDistances(values[kDistances]));
}

void RunDeskew(const TCommandSource& source, const TCommandRun& run, const TValues&) {
  DeskewCommand(source.Bitmap(), *run.result, run.skew);
}

std::vector<TCommandInfo> MakeTable() {
  using enum TCommandKind;
  using enum TReads;
  using enum TParameterKind;
  const TParameter threshold{
      .name = "threshold",
      .kind = Whole,
      .least = 0,
      .most = INT32_MAX,
      .words = {},
      .fallback = kBinarizeThreshold,
      .window = kBinarizeThreshold,
      .inWindowSettings = false,
      .help = "the weighted brightness a pixel must pass to turn white; above " +
              std::to_string(kLargestSafeThreshold) +
              ", 7 x THRESHOLD leaves the 32-bit range and the command fails."};
  const TParameter count{.name = "count",
                         .kind = Whole,
                         .least = 0,
                         .most = 1000000,
                         .words = {},
                         .fallback = kLinesToDraw,
                         .window = kLinesToDraw,
                         .inWindowSettings = true,
                         .help = "the lines drawn; fewer are drawn when fewer are found."};
  // The words in the order of TDistances, whose value is the word's index.
  const TParameter distances{
      .name = "distances",
      .kind = Choice,
      .least = 0,
      .most = 1,
      .words = {"designed", "all"},
      .fallback = TValue(TDistances::Designed),
      .window = TValue(TDistances::Designed),
      .inWindowSettings = false,
      .help =
          "which distances are searched: designed, -500 to 499 from the top-left pixel, as "
          "the window's button does; all, every distance a line through the picture can "
          "have, -D to D with D = ceil(sqrt((W - 1)^2 + (H - 1)^2)) for a W x H picture."};
  // name, kind, parameters, reads, replacesLoaded, madeWord, run, help
  return {
      {"binarize",
       Binarize,
       {threshold},
       Loaded,
       false,
       "binarized",
       RunBinarize,
       "the loaded picture in black and white: a pixel turns white when 2R + 4G + B > 7 x "
       "THRESHOLD, black otherwise."},
      {"edges",
       Edges,
       {},
       Loaded,
       false,
       "edges",
       RunEdges,
       "the black-on-white edge map of the loaded picture, 2 pixels larger."},
      {"lines",
       Lines,
       {count, distances},
       Shown,
       false,
       "lines",
       RunLines,
       "the COUNT strongest straight lines of the current picture, drawn in red. Prints a "
       "tab-separated table with a header row and one row a line: step, degrees, distance, "
       "votes. A line is the set of points x cos(a) + y sin(a) = distance, with a = step x "
       "180 / 1024 degrees (step 0 to 1023, distance -500 to 499, or -D to D with "
       "distances=all) and x, y counted from the top-left pixel."},
      {"deskew",
       Deskew,
       {},
       Loaded,
       true,
       "straightened",
       RunDeskew,
       "the loaded picture straightened: its skew, the angle of its rows of text from the "
       "horizontal (counter-clockwise positive, within 45 degrees either way), is found and "
       "the picture turned back by it about its centre, in its own size, with white where the "
       "turn brings in what lay outside; it replaces the loaded picture too, so that binarize "
       "and edges after it start from the straight page. Prints "
       "skew<TAB>DEGREES<TAB>CONFIDENCE with three decimals; the confidence runs from 0 to 1, "
       "and a page with nothing to go by (blank, noise, a photograph alone) has 0 and stays "
       "as it is."},
  };
}

// The runs above read their values at fixed places: a row whose parameters
// moved would hand them the wrong ones.
void CheckPlaces(const std::vector<TCommandInfo>& table) {
  const auto at = [&](TCommandKind kind, std::size_t i, std::string_view name) {
    for (const TCommandInfo& c : table)
      if (c.kind == kind && (i >= c.parameters.size() || name != c.parameters[i].name))
        throw std::logic_error(std::string(c.name) + "'s parameter " + std::to_string(i) +
                               " is not " + std::string(name));
  };
  at(TCommandKind::Binarize, kThreshold, "threshold");
  at(TCommandKind::Lines, kCount, "count");
  at(TCommandKind::Lines, kDistances, "distances");
}

}  // namespace

const std::vector<TCommandInfo>& CommandTable() {
  static const std::vector<TCommandInfo> table = [] {
    std::vector<TCommandInfo> made = MakeTable();
    CheckPlaces(made);
    return made;
  }();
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

const TParameter* TCommandInfo::Parameter(std::string_view name) const {
  for (const TParameter& p : parameters)
    if (name == p.name) return &p;
  return nullptr;
}

std::size_t TCommandInfo::IndexOf(std::string_view name) const {
  const TParameter* p = Parameter(name);
  if (p == nullptr)
    throw Exception(std::string(this->name) + " has no parameter " + std::string(name));
  return std::size_t(p - parameters.data());
}

TValues FallbackValues(const TCommandInfo& command) {
  TValues values;
  for (const TParameter& p : command.parameters) values.push_back(p.fallback);
  return values;
}

TValues WindowValues(const TCommandInfo& command) {
  TValues values;
  for (const TParameter& p : command.parameters) values.push_back(p.window);
  return values;
}

std::string ParameterKeyword(const TParameter& p) {
  std::string name = p.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

std::string ParameterPlaceholder(const TParameter& p) {
  std::string name = ParameterKeyword(p);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return name;
}

std::optional<TValue> ParseValue(const TParameter& p, std::string_view text) {
  if (p.kind == TParameterKind::Choice) {
    for (std::size_t i = 0; i < p.words.size(); ++i)
      if (text == p.words[i]) return TValue(i);
    return std::nullopt;
  }
  // WholeNumber reads no sign: a range below 0 would need one.
  const auto n = WholeNumber(text, std::uint64_t(p.most));
  if (!n || TValue(*n) < p.least) return std::nullopt;
  return TValue(*n);
}

std::string ValueText(const TParameter& p, TValue value) {
  if (p.kind == TParameterKind::Choice) return p.words.at(std::size_t(value));
  return std::to_string(value);
}

std::string ValueRangeText(const TParameter& p) {
  if (p.kind == TParameterKind::Whole)
    return "a whole number from " + std::to_string(p.least) + " to " + std::to_string(p.most);
  return Enumerate(std::vector<std::string>(p.words.begin(), p.words.end()));
}

std::string ValueProblem(const TParameter& p, TValue value) {
  const bool within = p.kind == TParameterKind::Whole
                          ? value >= p.least && value <= p.most
                          : value >= 0 && std::size_t(value) < p.words.size();
  if (within) return {};
  return std::string(p.name) + " must be " + ValueRangeText(p);
}

const TBitmap& TCommandSource::Bitmap() const {
  if (bitmap != nullptr) return *bitmap;
  scratch->SetSizeUninitialised(width, height);
  fill(*scratch);
  return *scratch;
}

void TCommandSource::WriteInto(TBitmap& picture) const {
  if (bitmap == nullptr) return fill(picture);
  BitBlt(picture, 0, 0, width, height, *bitmap, 0, 0);
}

void RunCommand(const TCommandInfo& command, const TCommandRun& run) {
  if (run.values.empty())
    return command.run(command.reads == TReads::Loaded ? run.loaded : run.shown, run,
                       FallbackValues(command));
  if (run.values.size() != command.parameters.size())
    throw ERangeError(std::string(command.name) + " takes " +
                      std::to_string(command.parameters.size()) + " values, not " +
                      std::to_string(run.values.size()));
  for (std::size_t i = 0; i < run.values.size(); ++i)
    if (std::string problem = ValueProblem(command.parameters[i], run.values[i]); !problem.empty())
      throw ERangeError(problem);
  command.run(command.reads == TReads::Loaded ? run.loaded : run.shown, run, run.values);
}
