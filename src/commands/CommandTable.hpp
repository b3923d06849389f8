#pragma once
// The one table of the image commands: their names, the parameters each
// takes (name, kind, range or words, default, the window's value, help), the
// description, which picture each starts from and how it runs. Every front end
// is made from it: the batch tool parses its chain of COMMANDs, writes --help
// and the manual page's commands and records each run in the manifest; the
// Python module takes its keywords, defaults, checks and docstrings; the
// window runs its buttons and makes its settings from it. A new parameter is
// one line of its command's row.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/TBitmap.hpp"
#include "commands/ImageCommands.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughSegments.hpp"
#include "lines/Skew.hpp"

enum class TCommandKind { Binarize, Edges, Lines, Deskew, Segments };

// Of the two pictures a front end holds, the one a command starts from: the
// loaded picture (as loaded, or as a deskew left it), or the one shown, which
// every command replaces.
enum class TReads { Loaded, Shown };

// What values a parameter takes: a whole number from `least` to `most`, or
// one of its `words`, the value being the word's index, or a band of angle
// steps written FROM:TO in degrees (or `all`), the value being BandValue's.
enum class TParameterKind { Whole, Choice, Band };

// A parameter's value: the number, or the index of the word.
using TValue = std::int32_t;

struct TParameter {
  // In the chain ("count", "min-votes"); Python's keyword is the same with
  // _ for - (ParameterKeyword), --help's placeholder in capitals with _ for -
  // (ParameterPlaceholder).
  const char* name;
  TParameterKind kind;
  TValue least, most;              // Whole
  std::vector<const char*> words;  // Choice
  TValue fallback;                 // when not given
  TValue window;                   // the window's, where the window has it
  // Among the window's settings; the others run at their window value, or at
  // what the action fixes (each lines action its own distances).
  bool inWindowSettings;
  std::string help;  // one or more sentences, without the range or the default
  // Written into a command's record (the manifest's text) even at its
  // fallback; the others only when not at it, so that the records of the
  // parameters a command had before they were added read as they did.
  bool alwaysWritten = false;
  // Whole: a word that stands for kNoLimit, besides the numbers ("all").
  const char* noLimit = nullptr;
};

// The value of a Whole parameter's noLimit word.
inline constexpr TValue kNoLimit = -1;

// A Band parameter's value: First x 1024 + Last; every step is {0, 1023}
// and is written `all`, a band of every step having no other value.
inline TValue BandValue(const THoughBand& band) {
  return band.Every() ? TValue(kAngleSteps - 1) : TValue(band.First * kAngleSteps + band.Last);
}
// The band of a value ValueProblem accepts.
inline THoughBand BandOf(TValue value) {
  return {int(value / kAngleSteps), int(value % kAngleSteps)};
}

// Every parameter's value of one run, in the row's order.
using TValues = std::vector<TValue>;

// A picture a command starts from: a bitmap, or the pixels of a picture that
// is no TBitmap (the Python module's arrays), which fill(picture) writes, every
// pixel of a width x height `picture` it is given. A command that can make
// its result where the picture is written (edges, lines) has it written
// there (WriteInto), so it is written once; the others read a bitmap's pixels
// where they are, and have the others written into *scratch (Bitmap).
struct TCommandSource {
  TCommandSource() = default;
  TCommandSource(const TBitmap& picture)  // implicit: a bitmap is a source as it is
      : bitmap(&picture), width(picture.Width()), height(picture.Height()) {}
  // A source only points at its picture, which must outlive the run.
  TCommandSource(const TBitmap&& picture) = delete;
  TCommandSource(int w, int h, std::function<void(TBitmap& picture)> f, TBitmap& into)
      : width(w), height(h), fill(std::move(f)), scratch(&into) {}

  // The picture as a bitmap: *bitmap, or *scratch once filled.
  const TBitmap& Bitmap() const;
  // Writes every pixel of `picture`, which the caller has sized width x
  // height: a copy of *bitmap, or what fill writes.
  void WriteInto(TBitmap& picture) const;

  const TBitmap* bitmap = nullptr;
  int width = 0, height = 0;
  std::function<void(TBitmap& picture)> fill;  // set when bitmap is nullptr
  TBitmap* scratch = nullptr;
};

// One run of a command: the pictures, the parameters' values, and where the
// results go. `result` and the source of the picture the command reads must
// be given; the other outputs left nullptr are not wanted.
struct TCommandRun {
  TCommandSource loaded{}, shown{};  // the same picture for a caller that has one
  // One a parameter of the command, in its row's order, each within its
  // range (ValueProblem); empty: every parameter's fallback.
  TValues values;
  // The new shown picture; its buffer is reused when large enough. It must
  // not be a source; after an error its content is undefined.
  TBitmap* result = nullptr;
  std::vector<THoughLine>* lines = nullptr;  // lines: appended to (see LinesCommand)
  // lines, segments: the vote counts before any line or segment is taken
  // (see LinesCommand)
  THoughCounter* votes = nullptr;
  TSkew* skew = nullptr;                           // deskew: the skew found
  std::vector<THoughSegment>* segments = nullptr;  // segments: appended to
  // lines, segments: whether a dark pixel's line lay beyond the distances
  // searched, so that only the corner near the top-left pixel was (see
  // LinesCommandInPlace)
  bool* cornerOnly = nullptr;
};

struct TCommandInfo {
  const char* name;
  TCommandKind kind;
  std::vector<TParameter> parameters;  // the first is the one a bare value gives
  TReads reads;
  bool replacesLoaded;   // its result becomes the loaded picture too, as a load does
  const char* madeWord;  // what its result is, in a proposed file name: "binarized"
  // Makes *run.result from `source`, the run's picture that `reads` names,
  // with `values`, one a parameter.
  void (*run)(const TCommandSource& source, const TCommandRun& run, const TValues& values);
  std::string help;  // --help's description, refilled to the width it is shown in

  // The parameter named `name`, or nullptr.
  const TParameter* Parameter(std::string_view name) const;
  // Its index among `parameters`; Exception when there is none.
  std::size_t IndexOf(std::string_view name) const;
};

// Every command, in the order --help lists them.
const std::vector<TCommandInfo>& CommandTable();

// The entry named `name`; nullptr when there is none.
const TCommandInfo* FindCommand(const std::string& name);
// The entry of a kind.
const TCommandInfo& CommandOf(TCommandKind kind);

// Every parameter's fallback, and every parameter's window value.
TValues FallbackValues(const TCommandInfo& command);
TValues WindowValues(const TCommandInfo& command);

// "min_votes" for "min-votes": the name as a Python keyword.
std::string ParameterKeyword(const TParameter& p);
// "MIN_VOTES" for "min-votes": the name as --help's placeholder.
std::string ParameterPlaceholder(const TParameter& p);

// The value `text` gives the parameter: a whole number in its range (or its
// noLimit word), one of its words, or a band FROM:TO holding at least one
// step. nullopt when it gives none.
std::optional<TValue> ParseValue(const TParameter& p, std::string_view text);
// The value as the chain writes it: "10", "designed", "80.15625:99.84375"
// (a band's ends being the exact angles of its first and last steps, so the
// text reads back as the same steps).
std::string ValueText(const TParameter& p, TValue value);
// What values the parameter takes: "a whole number from 0 to 1000000",
// "designed or all".
std::string ValueRangeText(const TParameter& p);
// Empty when `value` is one the parameter takes, else what is wrong, naming
// the parameter and its range: "count must be a whole number from 0 to 1000000".
std::string ValueProblem(const TParameter& p, TValue value);

// Runs the command on the picture it reads; what it makes goes where `run`
// says. ERangeError for values of the wrong number or out of their range.
void RunCommand(const TCommandInfo& command, const TCommandRun& run);

// Above this threshold 7 x THRESHOLD leaves 32 bits and binarize fails.
constexpr std::int32_t kLargestSafeThreshold = INT32_MAX / 7;

// The message of binarize's overflow where there is room to say more than
// the window's "Integer overflow": the threshold and the range that works.
std::string ThresholdOverflowText(std::int32_t threshold);
