/*
 * Builds the table of commands once, with each parameter's range, defaults and help, and turns
 * parameter values to and from their text. Angle bands are read as decimals in exact whole units
 * of 10^-8 degree, so a FROM or TO lands on the right side of a step's angle however many digits
 * it has. RunCommand checks a row's values against its parameters before handing them to the row's
 * run, which picks them out by fixed position. CheckPlaces checks those positions when the table
 * is first made.
 */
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
// Positions in the lines row's values that RunLines reads; CheckPlaces throws at first use of the
// table if the row's order differs.
enum { kCount = 0, kDistances, kAngles, kMinVotes, kMinAngle, kMinDistance };
// The segments row's places.
enum {
  // The segments row has its own order: count, min-length, max-gap, min-votes, angles, distances.
  // So angles is at 4 here but at 2 in lines.
  kAtSegmentsCount = 0,
  kAtMinLength,
  kAtMaxGap,
  kAtSegmentsMinVotes,
  kAtSegmentsAngles,
  kAtSegmentsDistances
};

// A step's angle is step x 0.17578125 degrees: in units of 10^-8 degree,
// step x kStepUnits exactly, so angles compare in whole numbers.
constexpr std::int64_t kStepUnits = 17578125;
// 180 degrees is 18000000000 units, past 32 bits, so all unit arithmetic stays in int64. 1024 x
// kStepUnits is exactly 180 x kUnitsPerDegree.
constexpr std::int64_t kUnitsPerDegree = 100000000;
// 0.17578125 has eight decimals, so every step's angle is a whole number of units.
constexpr int kUnitDecimals = 8;

// A decimal 0 to 180 ("87.1875", "5", "0.5") in units of 10^-8 degree,
// rounded down and up: the two differ when digits go on past the eighth
// decimal, which `rest` holds without its trailing zeros, so that two
// decimals compare exactly as (down, rest). nullopt for anything else.
struct TUnits {
  // down is the text cut after the eighth decimal; up is down plus one unit when anything nonzero
  // was cut.
  std::int64_t down, up;
  std::string rest;
  // Comparing rest as a string orders the cut digits correctly, since they start at the same
  // decimal place and have no trailing zeros: "5" > "49" as 0.5 > 0.49.
  bool operator>(const TUnits& o) const { return down != o.down ? down > o.down : rest > o.rest; }
};
// Example: "87.1875" has whole 87 and decimals "1875", giving down = up = 8718750000 and an empty
// rest. "5." is refused, as is any decimal digit that isn't 0 to 9.
std::optional<TUnits> DegreeUnits(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto degrees = WholeNumber(whole, 180);
  // A point must be followed by at least one digit.
  if (!degrees || (point != std::string_view::npos && decimals.empty())) return std::nullopt;
  std::int64_t down = std::int64_t(*degrees) * kUnitsPerDegree;
  std::string rest;
  for (std::size_t i = 0; i < decimals.size(); ++i) {
    const char c = decimals[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (i < kUnitDecimals) {
      std::int64_t place = 1;
      // The i-th decimal is worth 10^(7 - i) units: the first is 10000000, the eighth 1.
      for (std::size_t k = i + 1; k < kUnitDecimals; ++k) place *= 10;
      down += (c - '0') * place;
    } else {
      // Digits past the eighth can't be held in units; they decide only the rounding up and ties
      // between equal downs.
      rest += c;
    }
  }
  while (!rest.empty() && rest.back() == '0') rest.pop_back();
  // Example: "0.000000015" gives down 1, rest "5", up 2.
  const TUnits units{down, down + (rest.empty() ? 0 : 1), rest};
  // Refuses anything above 180: "180.000000001" has down 18000000000 but up one more.
  if (units.up > 180 * kUnitsPerDegree) return std::nullopt;
  return units;
}

// FROM:TO as the steps whose angles lie within it, both ends held, wrapping
// through 0 when FROM > TO; `all` for every step. nullopt for other text or a
// band that holds no step.
std::optional<THoughBand> ParseBand(std::string_view text) {
  if (text == "all") return kEveryAngle;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto from = DegreeUnits(text.substr(0, colon));
  const auto to = DegreeUnits(text.substr(colon + 1));
  if (!from || !to) return std::nullopt;
  // The first step at or above FROM (kAngleSteps when none is), the last at
  // or below TO.
  const int first = int((from->up + kStepUnits - 1) / kStepUnits);
  // Rounding TO down takes the last step not above it; TO = 180 would give 1024 and is held at the
  // last step.
  const int last = int(std::min<std::int64_t>(to->down / kStepUnits, kAngleSteps - 1));
  // Wrapping is decided on the decimals, not on the steps: 175:5 wraps, while 0.1:0.15 doesn't and
  // is refused at the next check, since first is 1 and last is 0.
  const bool wraps = *from > *to;
  if (!wraps) {
    if (first > last) return std::nullopt;
    return THoughBand{first, last};
  }
  // The steps at or above FROM, then those from 0 to TO, which holds 0.
  if (first >= kAngleSteps) return THoughBand{0, last};
  const THoughBand band{first, last};
  // A wrapped band covering every step is given as kEveryAngle, the only value IsBandValue accepts
  // for such a band.
  return band.Every() ? kEveryAngle : band;
}

// A step's exact angle, the shortest decimal: "87.1875", "0", "5.2734375".
std::string StepDegreesText(int step) {
  // step converts to int64 with kStepUnits. Step 30 gives 527343750 units, which is 5 and
  // 27343750, printed "5.2734375".
  const std::int64_t units = step * kStepUnits;
  std::string text = std::to_string(units / kUnitsPerDegree);
  std::string decimals = std::to_string(units % kUnitsPerDegree);
  // Zeros are put back in front of the remainder: step 57 leaves 1953125, which becomes
  // "01953125", so "10.01953125". Step 0 strips to nothing and prints "0".
  decimals.insert(0, kUnitDecimals - decimals.size(), '0');
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  return decimals.empty() ? text : text + "." + decimals;
}

// Every value a Band parameter takes: First and Last each a step, every step
// only as {0, 1023}.
bool IsBandValue(TValue value) {
  // A band value packs two steps, so it must lie below kAngleSteps squared.
  if (value < 0 || value >= kAngleSteps * kAngleSteps) return false;
  const THoughBand band = BandOf(value);
  // Each band has one value; the full circle is accepted only in kEveryAngle's encoding.
  return !band.Every() || value == BandValue(kEveryAngle);
}

void RunBinarize(const TCommandSource& source, const TCommandRun& run, const TValues& values) {
  BinarizeCommand(source.Bitmap(), *run.result, values[kThreshold]);
}

void RunEdges(const TCommandSource& source, const TCommandRun& run, const TValues&) {
  // The edge command is handed the source's size and a callback that writes the source into a
  // picture, rather than a bitmap.
  EdgesCommand(source.width, source.height, *run.result,
               [&source](TBitmap& picture) { source.WriteInto(picture); });
}

void RunLines(const TCommandSource& source, const TCommandRun& run, const TValues& values) {
  // Lines and segments draw onto a copy of their source, so the result is sized first and then
  // filled from the source.
  run.result->SetSizeUninitialised(source.width, source.height);
  source.WriteInto(*run.result);
  LinesCommandInPlace(*run.result, run.lines, values[kCount], run.votes,
                      TDistances(values[kDistances]), BandOf(values[kAngles]), values[kMinVotes],
                      THoughClearing{values[kMinAngle], values[kMinDistance]}, run.cornerOnly);
}

void RunSegments(const TCommandSource& source, const TCommandRun& run, const TValues& values) {
  run.result->SetSizeUninitialised(source.width, source.height);
  source.WriteInto(*run.result);
  THoughSegmentSearch search;
  search.Band = BandOf(values[kAtSegmentsAngles]);
  // The count's "all" (kNoLimit) becomes kEverySegment for the search.
  search.Count = values[kAtSegmentsCount] == kNoLimit ? kEverySegment : values[kAtSegmentsCount];
  search.MinVotes = values[kAtSegmentsMinVotes];
  search.MinLength = values[kAtMinLength];
  search.MaxGap = values[kAtMaxGap];
  SegmentsCommandInPlace(*run.result, run.segments, run.votes,
                         TDistances(values[kAtSegmentsDistances]), search, run.cornerOnly);
}

void RunDeskew(const TCommandSource& source, const TCommandRun& run, const TValues&) {
  // The skew found goes out through run.skew for the run's hooks.
  DeskewCommand(source.Bitmap(), *run.result, run.skew);
}

// Each row gives name, kind, parameters, which picture it reads, whether it replaces the loaded
// picture, its made word, its run and its help. Only deskew replaces the loaded picture.
std::vector<TCommandInfo> MakeTable() {
  using enum TCommandKind;
  using enum TReads;
  using enum TParameterKind;
  // The range runs to INT32_MAX, yet above kLargestSafeThreshold binarize throws EIntOverflow,
  // which the one-picture run reports with ThresholdOverflowText.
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
              ", 7 x THRESHOLD leaves the 32-bit range and the command fails.",
      .alwaysWritten = true};
  const TParameter count{.name = "count",
                         .kind = Whole,
                         .least = 0,
                         .most = 1000000,
                         .words = {},
                         .fallback = kLinesToDraw,
                         .window = kLinesToDraw,
                         .inWindowSettings = true,
                         .help = "the lines drawn; fewer are drawn when fewer are found.",
                         .alwaysWritten = true};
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
          "have, -D to D with D = ceil(sqrt((W - 1)^2 + (H - 1)^2)) for a W x H picture.",
      .alwaysWritten = true};
  // Stored as BandValue; the most is the largest packed value, and ParseValue and ValueProblem
  // check the real rule through ParseBand and IsBandValue.
  const TParameter angles{
      .name = "angles",
      .kind = Band,
      .least = 0,
      .most = kAngleSteps * kAngleSteps - 1,
      .words = {},
      .fallback = BandValue(kEveryAngle),
      .window = BandValue(kEveryAngle),
      .inWindowSettings = true,
      .help =
          "the angles searched: only the steps whose angle lies within FROM to TO (both "
          "held) vote and are searched. The angle is that of the line's normal, in "
          "degrees as the table prints them, so level lines are near 90 and upright ones "
          "near 0 or 180; FROM > TO wraps through 0 (175:5, the near-upright lines), "
          "FROM = TO is one step's angle (87.1875:87.1875, step 496). A band that "
          "holds no step is refused."};
  // Lines and segments share min-votes, 1 to 65535, with their own fallback and help.
  const auto minVotes = [](TValue fallback, std::string help) {
    return TParameter{.name = "min-votes",
                      .kind = Whole,
                      .least = 1,
                      .most = 65535,
                      .words = {},
                      .fallback = fallback,
                      .window = fallback,
                      .inWindowSettings = true,
                      .help = std::move(help)};
  };
  const TParameter linesMinVotes =
      minVotes(1,
               "the fewest votes of a line drawn: the search stops at the first strongest cell "
               "with fewer, so lines=N,min-votes=V lists the lines lines=N lists before the first "
               "one below V.");
  const TParameter minAngle{
      .name = "min-angle",
      .kind = Whole,
      .least = 0,
      .most = kMostClearingSteps,
      .words = {},
      .fallback = kDesignedClearing.Steps,
      .window = kDesignedClearing.Steps,
      .inWindowSettings = true,
      .help =
          "the half-size in angle steps of the window of votes cleared around each line "
          "found (and around its mirrored distance), so that no near-copy of it is found "
          "next."};
  const TParameter minDistance{
      .name = "min-distance",
      .kind = Whole,
      .least = 0,
      // Above the bins of every distance of the largest picture read.
      .most = 10000000,
      .words = {},
      .fallback = kDesignedClearing.Bins,
      .window = kDesignedClearing.Bins,
      .inWindowSettings = true,
      .help =
          "the half-size in distance bins of the same window; a window as wide as the "
          "distances searched clears every distance, so a larger one clears the same."};
  // Recorded only when not designed: segments has no record from before.
  TParameter segmentDistances = distances;
  // It differs from distances only in alwaysWritten, so a designed value goes unrecorded for
  // segments.
  segmentDistances.alwaysWritten = false;
  // fallback kNoLimit with noLimit "all" lets ParseValue read "all" and ValueText print it back.
  const TParameter segmentCount{.name = "count",
                                .kind = Whole,
                                .least = 0,
                                .most = 1000000,
                                .words = {},
                                .fallback = kNoLimit,
                                .window = kNoLimit,
                                .inWindowSettings = true,
                                .help = "the most segments found; all, every one the search finds.",
                                .noLimit = "all"};
  const TParameter minLength{
      .name = "min-length",
      .kind = Whole,
      .least = 0,
      .most = 1000000,
      .words = {},
      .fallback = kSegmentMinLength,
      .window = kSegmentMinLength,
      .inWindowSettings = true,
      .help = "the shortest segment kept: the pixels along the line between its two ends."};
  const TParameter maxGap{
      .name = "max-gap",
      .kind = Whole,
      .least = 0,
      .most = 1000000,
      .words = {},
      .fallback = kSegmentMaxGap,
      .window = kSegmentMaxGap,
      .inWindowSettings = true,
      .help =
          "the longest stretch along the line without a dark pixel that a segment "
          "bridges; a longer one splits it."};
  const TParameter segmentMinVotes = minVotes(
      kSegmentMinVotes,
      "the fewest votes of the line a segment is searched on: the search stops at the first "
      "strongest cell with fewer.");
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
       {count, distances, angles, linesMinVotes, minAngle, minDistance},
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
      {"segments",
       Segments,
       {segmentCount, minLength, maxGap, segmentMinVotes, angles, segmentDistances},
       Shown,
       false,
       "segments",
       RunSegments,
       "the straight segments of the current picture's dark pixels, each drawn in red between "
       "its two ends. The strongest line's dark pixels within a corridor around it are taken "
       "(they vote no more), ordered along it and split where more than MAX_GAP pixels hold "
       "none; each run at least MIN_LENGTH long is a segment; then the next strongest line, "
       "until the strongest has fewer than MIN_VOTES votes or COUNT segments are found. "
       "Prints a tab-separated table with a header row and one row a segment: step, degrees, "
       "distance, votes (of the line it was found on, as lines prints them), x0, y0, x1, y1 "
       "(its ends, two decimals), length (two decimals) and pixels (the dark pixels it "
       "holds). The ends are in the pixels of the picture segments ran on, x the column and "
       "y the row from the top-left pixel's centre; an edge map is 2 pixels larger than the "
       "loaded picture, its (x + 1, y + 1) being the loaded picture's (x, y)."},
  };
}

// The runs above read their values at fixed places: a row whose parameters
// moved would hand them the wrong ones.
void CheckPlaces(const std::vector<TCommandInfo>& table) {
  // Throws for every row of the kind whose parameter i is missing or named otherwise.
  const auto at = [&](TCommandKind kind, std::size_t i, std::string_view name) {
    for (const TCommandInfo& c : table)
      if (c.kind == kind && (i >= c.parameters.size() || name != c.parameters[i].name))
        throw std::logic_error(std::string(c.name) + "'s parameter " + std::to_string(i) +
                               " is not " + std::string(name));
  };
  at(TCommandKind::Binarize, kThreshold, "threshold");
  at(TCommandKind::Lines, kCount, "count");
  at(TCommandKind::Lines, kDistances, "distances");
  at(TCommandKind::Lines, kAngles, "angles");
  at(TCommandKind::Lines, kMinVotes, "min-votes");
  at(TCommandKind::Lines, kMinAngle, "min-angle");
  at(TCommandKind::Lines, kMinDistance, "min-distance");
  at(TCommandKind::Segments, kAtSegmentsCount, "count");
  at(TCommandKind::Segments, kAtMinLength, "min-length");
  at(TCommandKind::Segments, kAtMaxGap, "max-gap");
  at(TCommandKind::Segments, kAtSegmentsMinVotes, "min-votes");
  at(TCommandKind::Segments, kAtSegmentsAngles, "angles");
  at(TCommandKind::Segments, kAtSegmentsDistances, "distances");
}

}  // namespace

const std::vector<TCommandInfo>& CommandTable() {
  // A function-local static is made once even with threads; if CheckPlaces throws, the next call
  // tries again.
  static const std::vector<TCommandInfo> table = [] {
    std::vector<TCommandInfo> made = MakeTable();
    CheckPlaces(made);
    return made;
  }();
  return table;
}

// Used when binarize's 7 x THRESHOLD overflows, giving the safe range.
std::string ThresholdOverflowText(std::int32_t threshold) {
  return "Integer overflow: 7 x " + std::to_string(threshold) +
         " leaves the 32-bit range; a threshold can be 0 to " +
         std::to_string(kLargestSafeThreshold);
}

// Returns nullptr for an unknown name, so callers can refuse it.
const TCommandInfo* FindCommand(const std::string& name) {
  for (const TCommandInfo& c : CommandTable())
    if (name == c.name) return &c;
  return nullptr;
}

const TCommandInfo& CommandOf(TCommandKind kind) {
  for (const TCommandInfo& c : CommandTable())
    if (c.kind == kind) return c;
  // Only a kind with no row in the table reaches this throw.
  throw Exception("no command of that kind");
}

const TParameter* TCommandInfo::Parameter(std::string_view name) const {
  for (const TParameter& p : parameters)
    if (name == p.name) return &p;
  return nullptr;
}

// The index comes from the pointer's place in parameters; an unknown name throws.
std::size_t TCommandInfo::IndexOf(std::string_view name) const {
  const TParameter* p = Parameter(name);
  if (p == nullptr)
    throw Exception(std::string(this->name) + " has no parameter " + std::string(name));
  return std::size_t(p - parameters.data());
}

// One value for each parameter, in row order, as RunCommand expects.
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
  // "min-votes" becomes "min_votes"; ParameterPlaceholder then gives "MIN_VOTES".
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
  // A choice's value is its word's index: for distances, "designed" is 0 and "all" is 1.
  if (p.kind == TParameterKind::Choice) {
    for (std::size_t i = 0; i < p.words.size(); ++i)
      if (text == p.words[i]) return TValue(i);
    return std::nullopt;
  }
  if (p.kind == TParameterKind::Band) {
    const std::optional<THoughBand> band = ParseBand(text);
    if (!band) return std::nullopt;
    return BandValue(*band);
  }
  // The noLimit word is checked before the number, and kNoLimit needn't lie within least to most.
  if (p.noLimit != nullptr && text == p.noLimit) return kNoLimit;
  // WholeNumber reads no sign: a range below 0 would need one.
  const auto n = WholeNumber(text, std::uint64_t(p.most));
  // The upper bound goes to WholeNumber; the lower one is checked here.
  if (!n || TValue(*n) < p.least) return std::nullopt;
  return TValue(*n);
}

std::string ValueText(const TParameter& p, TValue value) {
  // at() throws for a value that isn't a word's index.
  if (p.kind == TParameterKind::Choice) return p.words.at(std::size_t(value));
  if (p.kind == TParameterKind::Band) {
    const THoughBand band = BandOf(value);
    if (band.Every()) return "all";
    // Band {496, 496} prints "87.1875:87.1875", which ParseBand reads back to the same steps.
    return StepDegreesText(band.First) + ":" + StepDegreesText(band.Last);
  }
  if (p.noLimit != nullptr && value == kNoLimit) return p.noLimit;
  return std::to_string(value);
}

std::string ValueRangeText(const TParameter& p) {
  switch (p.kind) {
    case TParameterKind::Whole:
      return "a whole number from " + std::to_string(p.least) + " to " + std::to_string(p.most) +
             (p.noLimit != nullptr ? std::string(" or ") + p.noLimit : "");
    case TParameterKind::Choice:
      return Enumerate(std::vector<std::string>(p.words.begin(), p.words.end()));
    case TParameterKind::Band: return "FROM:TO in degrees from 0 to 180, or all";
  }
  // Reached only by a kind outside the switch.
  return {};
}

std::string ValueProblem(const TParameter& p, TValue value) {
  bool within = false;
  switch (p.kind) {
    case TParameterKind::Whole:
      // kNoLimit passes outside the range only for a parameter with a noLimit word.
      within = (value >= p.least && value <= p.most) || (p.noLimit != nullptr && value == kNoLimit);
      break;
    case TParameterKind::Choice: within = value >= 0 && std::size_t(value) < p.words.size(); break;
    case TParameterKind::Band: within = IsBandValue(value); break;
  }
  if (within) return {};
  return std::string(p.name) + " must be " + ValueRangeText(p);
}

const TBitmap& TCommandSource::Bitmap() const {
  // Without a bitmap, the fill is drawn into scratch; the reference lasts only until scratch is
  // next resized or filled.
  if (bitmap != nullptr) return *bitmap;
  scratch->SetSizeUninitialised(width, height);
  fill(*scratch);
  return *scratch;
}

void TCommandSource::WriteInto(TBitmap& picture) const {
  // The fill draws directly; a bitmap is copied into the top-left width x height.
  if (bitmap == nullptr) return fill(picture);
  BitBlt(picture, 0, 0, width, height, *bitmap, 0, 0);
}

void RunCommand(const TCommandInfo& command, const TCommandRun& run) {
  // No values means the row's fallbacks, which aren't checked.
  if (run.values.empty())
    return command.run(command.reads == TReads::Loaded ? run.loaded : run.shown, run,
                       FallbackValues(command));
  // Values are positional, so a wrong count is refused before any is read.
  if (run.values.size() != command.parameters.size())
    throw ERangeError(std::string(command.name) + " takes " +
                      std::to_string(command.parameters.size()) + " values, not " +
                      std::to_string(run.values.size()));
  // The first value out of range stops the command before it runs.
  for (std::size_t i = 0; i < run.values.size(); ++i)
    if (std::string problem = ValueProblem(command.parameters[i], run.values[i]); !problem.empty())
      throw ERangeError(problem);
  command.run(command.reads == TReads::Loaded ? run.loaded : run.shown, run, run.values);
}
