#pragma once
// The one table of the image commands: their names, the value each takes,
// its default and range, the description, which picture each starts from and
// how it runs. The batch tool parses its COMMANDs, writes --help and runs
// them from it, the window runs its buttons through it, the manual page is
// held to it by a test, and the Python module takes its checks, defaults and
// runs from it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"
#include "commands/ImageCommands.hpp"
#include "lines/Hough.hpp"
#include "lines/Skew.hpp"

enum class TCommandKind { Binarize, Edges, Lines, Deskew };

// Of the two pictures a front end holds, the one a command starts from: the
// loaded picture (as loaded, or as a deskew left it), or the one shown, which
// every command replaces.
enum class TReads { Loaded, Shown };

// A picture a command starts from: a bitmap, or the pixels of a picture that
// is no TBitmap (the Python module's arrays), which fill(picture) writes, every
// pixel of a width x height `picture` it is given. A command that can make
// its result where the picture is written (edges, lines) has it written
// there, so it is written once; the others have it written into *scratch.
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

  const TBitmap* bitmap = nullptr;
  int width = 0, height = 0;
  std::function<void(TBitmap& picture)> fill;  // set when bitmap is nullptr
  TBitmap* scratch = nullptr;
};

// One run of a command: the pictures, the value, and where the results go.
// `result` and the source of the picture the command reads must be given;
// the other outputs left nullptr are not wanted.
struct TCommandRun {
  TCommandSource loaded{}, shown{};  // the same picture for a caller that has one
  std::int32_t value = 0;  // the threshold or the count (the entry's fallback for the default)
  TDistances distances = TDistances::Designed;  // for lines
  // The new shown picture; its buffer is reused when large enough. It must
  // not be a source; after an error its content is undefined.
  TBitmap* result = nullptr;
  std::vector<THoughLine>* lines = nullptr;  // lines: appended to (see LinesCommand)
  THoughCounter* votes = nullptr;            // lines: the vote counts (see LinesCommand)
  TSkew* skew = nullptr;                     // deskew: the skew found
};

struct TCommandInfo {
  const char* name;
  TCommandKind kind;
  const char* parameter;  // nullptr: the command takes no value
  std::int32_t fallback;  // the value when none is given (the window's)
  std::int32_t most;      // values run from 0 to this
  TReads reads;
  bool replacesLoaded;   // its result becomes the loaded picture too, as a load does
  const char* madeWord;  // what its result is, in a proposed file name: "binarized"
  // Makes *run.result from `source`, the run's picture that `reads` names.
  void (*run)(const TCommandSource& source, const TCommandRun& run);
  std::string help;  // --help's description, lines of at most 72 characters
};

// Every command, in the order --help lists them.
const std::vector<TCommandInfo>& CommandTable();

// The entry named `name`; nullptr when there is none.
const TCommandInfo* FindCommand(const std::string& name);
// The entry of a kind.
const TCommandInfo& CommandOf(TCommandKind kind);

// Runs the command on the picture it reads; what it makes goes where `run`
// says.
void RunCommand(const TCommandInfo& command, const TCommandRun& run);

// Above this threshold 7 x THRESHOLD leaves 32 bits and binarize fails.
constexpr std::int32_t kLargestSafeThreshold = INT32_MAX / 7;

// The message of binarize's overflow where there is room to say more than
// the window's "Integer overflow": the threshold and the range that works.
std::string ThresholdOverflowText(std::int32_t threshold);
