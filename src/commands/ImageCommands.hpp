#pragma once
// The image commands with the meaning the window gives them. Each works on a
// temporary and returns the new shown picture, so a command that fails
// leaves both of the caller's pictures as they were. The window runs them
// with the defaults; the batch tool may choose the threshold and the count.
#include <cstdint>
#include <functional>
#include <vector>

#include "bitmap/TBitmap.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughSegments.hpp"
#include "lines/Skew.hpp"

constexpr std::int32_t kBinarizeThreshold = 180;
constexpr std::int32_t kLinesToDraw = 10;

// The segments command's defaults: the shortest segment kept and the longest
// gap bridged, in pixels along the line, and the fewest votes of a cell that
// is searched. Measured on drawings with known segments (bench/segments,
// bench/README.md): 10 pixels keeps short table rules that 20 loses; any
// bridged gap carries segments past a stroke's end into marks on its line
// for little recall, the scorer's 2 pixels already covering dashes; a floor
// of 80 votes keeps words and specks from lining up into short segments
// (F1 0.971 at 80, 0.934 at 40, 0.917 at 20, and as good up to 120).
constexpr std::int32_t kSegmentMinLength = 10;
constexpr std::int32_t kSegmentMaxGap = 0;
constexpr std::int32_t kSegmentMinVotes = 80;

// Which distances the lines command searches: the designed -500..499 from the
// top-left pixel, or every distance a line through the picture can have.
enum class TDistances { Designed, All };

// The reach of `distances` on a width x height picture. For All, EOutOfMemory
// naming what it would need when the accumulator alone would not fit the
// machine's memory, so that such a picture is refused before any work.
THoughReach ReachFor(TDistances distances, int width, int height);
// The same against a memory of memoryBytes.
THoughReach ReachFor(TDistances distances, int width, int height, std::uint64_t memoryBytes);

// What a run keeps of a lines command's votes: nothing, the counts (a copy
// when lines are drawn), or the counts and the votes picture made of them
// with its file's bytes.
enum class TVotesKept { Nothing, Counts, Picture };

// The most memory a run holds at once for a lines command on a width x
// height picture: the counts, the voting's own memory (HoughVoteMemory), the
// copy of the counts kept when `count` lines are drawn, the votes picture
// and its bytes, and about four pictures of that size (the loaded, the shown
// and the next one, and the output's bytes), with a few megabytes for the
// voting threads' stacks.
std::uint64_t LinesPeakBytes(TDistances distances, int width, int height, std::int32_t count,
                             TVotesKept kept);
// For every distance, EOutOfMemory saying what it would need when
// LinesPeakBytes passes memoryBytes (the memory left to the run), so that
// such a picture is refused before any voting; the designed distances need
// little beyond the pictures already held, and are not checked.
void CheckLinesMemory(TDistances distances, int width, int height, std::int32_t count,
                      TVotesKept kept, std::uint64_t memoryBytes);

// The loaded picture in black and white (see Binarize). EIntOverflow when
// 7 * threshold leaves 32 bits.
TBitmap BinarizeCommand(const TBitmap& source, std::int32_t threshold = kBinarizeThreshold);
// The edge map of the loaded picture, 2 pixels wider and higher.
TBitmap EdgesCommand(const TBitmap& source);
// The shown picture with its `count` strongest lines drawn in red; the lines
// are appended to *drawn when it is given, and *votes becomes the
// accumulator as the voting left it, before drawing clears any cell (in the
// memory *votes already has when it is of the accumulator's size and count
// is above 0; its cells are the distances of ReachFor(distances, ...)).
TBitmap LinesCommand(const TBitmap& shown, std::vector<THoughLine>* drawn = nullptr,
                     std::int32_t count = kLinesToDraw, THoughCounter* votes = nullptr,
                     TDistances distances = TDistances::Designed);

// The loaded picture straightened: turned clockwise by its skew (FindSkew)
// about its centre, in its own size, white where the turn brings in what lay
// outside; an exact copy when the skew's confidence is 0. *found, when given,
// becomes the skew.
TBitmap DeskewCommand(const TBitmap& source, TSkew* found = nullptr);
// The picture turned clockwise by `degrees`, undoing a skew of that many
// degrees, as the deskew command turns it.
TBitmap StraightenBy(const TBitmap& source, double degrees);

// The same into `result`, whose buffer is reused when it is large enough, for
// callers that run the commands on one picture after another. `result` must
// not be the source; after an error its content is undefined.
void BinarizeCommand(const TBitmap& source, TBitmap& result, std::int32_t threshold);
void EdgesCommand(const TBitmap& source, TBitmap& result);
void DeskewCommand(const TBitmap& source, TBitmap& result, TSkew* found);
void LinesCommand(const TBitmap& shown, TBitmap& result, std::vector<THoughLine>* drawn,
                  std::int32_t count, THoughCounter* votes, TDistances distances);

// The same for a caller whose picture is no TBitmap (the Python module's
// arrays): fill(picture) must write every pixel of `picture`, which this call
// has sized width x height inside `result`'s buffer, so the picture is written
// once, where the edge map is made, instead of being copied there.
void EdgesCommand(int width, int height, TBitmap& result,
                  const std::function<void(TBitmap& picture)>& fill);
// The lines of `picture` drawn on it, with no copy of it made first; only
// the steps `band` holds vote and are searched, the search stops at the first
// strongest cell below minVotes, and `clearing` is the window cleared around
// each line found (see DrawHoughLines). *cornerOnly, when given, becomes
// whether some dark pixel's line at a voted step lay beyond the distances
// searched (DroppedVotes), so that the reach missed some of the picture.
void LinesCommandInPlace(TBitmap& picture, std::vector<THoughLine>* drawn, std::int32_t count,
                         THoughCounter* votes, TDistances distances,
                         const THoughBand& band = kEveryAngle, std::int32_t minVotes = 1,
                         const THoughClearing& clearing = kDesignedClearing,
                         bool* cornerOnly = nullptr);
// The segments of `picture` (FindHoughSegments with `search`, its reach being
// that of `distances`) drawn on it; they are appended to *found when it is
// given, and *votes becomes the counts as the voting left them, before any
// segment is taken (as LinesCommand keeps them). The memory is checked as a
// lines command's; *cornerOnly as for lines.
void SegmentsCommandInPlace(TBitmap& picture, std::vector<THoughSegment>* found,
                            THoughCounter* votes, TDistances distances, THoughSegmentSearch search,
                            bool* cornerOnly = nullptr);

// The votes a HoughVote into an empty `counter` over `band` had no cell for:
// `dark` (what it returned) x the band's steps, less the counts it holds.
std::uint64_t DroppedVotes(const THoughCounter& counter, std::uint64_t dark,
                           const THoughBand& band);
