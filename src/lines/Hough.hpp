#pragma once
// Hough transform over the dark pixels of a picture: 1024 angle steps over a
// half turn, distances -500..499 (or, on request, every distance a line
// through the picture can have). A line is x cos(theta) + y sin(theta) = d,
// theta = step * pi / 1024, x the column and y the row from the top-left pixel.
//
// All arithmetic on angles, distances and coordinates is in the 80-bit
// extended format (long double on x86-64) and every rounding to an integer
// goes to the nearest one, halves to the even neighbour. The counts and the
// drawn pixels depend on the last bit of these values, so any change to the
// order of operations changes results.
#include <array>
#include <cstdint>
#include <vector>

#include "bitmap/TBitmap.hpp"
#include "bitmap/WordArray.hpp"

constexpr int kAngleSteps = 1024;
constexpr int kDistanceBins = 1000;
constexpr int kDistanceOffset = 500;

// pi rounded to the nearest 64-bit significand (it rounds up), and the angle
// of one step; dividing by 1024 is exact.
constexpr long double kPiExtended = 0xC.90FDAA22168C235p-2L;
constexpr long double kAngleStep = kPiExtended / kAngleSteps;

// 80-bit extended precision on x86-64.
using TTrigTable = std::array<long double, kAngleSteps>;

// Indexed [angle step][distance - Reach.Lowest].
using THoughCounter = TWordMatrix;

// The distances that have a cell in the accumulator: cell k of a row (and
// column k of the votes picture) is distance Lowest + k.
struct THoughReach {
  int Lowest;
  int Bins;
  int Highest() const { return Lowest + Bins - 1; }
  friend bool operator==(const THoughReach&, const THoughReach&) = default;
};

// -500..499: on the small pictures the detector was made for, every line.
inline constexpr THoughReach kDesignedReach{-kDistanceOffset, kDistanceBins};

// -D..D, D = ceil(sqrt((Width - 1)^2 + (Height - 1)^2)), the farthest any
// pixel is from the top-left one: every line through the picture has a cell.
// ERangeError for a size outside 1..2^20 on a side.
THoughReach WholePictureReach(int Width, int Height);

// The window a pass of DrawHoughLines clears around a found line: Steps angle
// rows on either side of its own, 0 to kMostClearingSteps, and Bins distance
// bins on either side, 0 or more. From the reach's Bins on, the window spans
// every distance, so a wider one clears the same.
struct THoughClearing {
  int Steps;
  int Bins;
};

// A window of 2 x 511 + 1 rows reaches each row at most once; from 512 on,
// its two ends would meet in the row opposite the step.
inline constexpr int kMostClearingSteps = kAngleSteps / 2 - 1;

// What the detector was made with: 41 angle rows by 21 distance bins.
inline constexpr THoughClearing kDesignedClearing{20, 10};

// The angle steps a search covers: First to Last, both held, wrapping
// through step 0 when First > Last (996..28: the near-upright lines on
// either side of 0); First == Last holds that one step. Every step by default.
struct THoughBand {
  int First = 0;
  int Last = kAngleSteps - 1;
  bool Holds(int step) const {
    return First <= Last ? step >= First && step <= Last : step >= First || step <= Last;
  }
  // How many steps it holds, 1 to 1024.
  int Steps() const { return First <= Last ? Last - First + 1 : kAngleSteps - First + Last + 1; }
  bool Every() const { return Steps() == kAngleSteps; }
  friend bool operator==(const THoughBand&, const THoughBand&) = default;
};
inline constexpr THoughBand kEveryAngle{};

// One line drawn by DrawHoughLines.
struct THoughLine {
  int Step;
  int Distance;
  int Votes;
};

// A pixel, x the column and y the row from the top-left one.
struct THoughPoint {
  int X;
  int Y;
  friend bool operator==(const THoughPoint&, const THoughPoint&) = default;
};

// The two ends of a drawn line; Painted is false (and both points 0, 0) when
// the line paints no pixel of the picture.
struct THoughLineEnds {
  bool Painted;
  THoughPoint From;
  THoughPoint To;
};

// SinTable[a] and CosTable[a] become sin and cos of a * kAngleStep.
void MakeTrigTables(TTrigTable& SinTable, TTrigTable& CosTable);

// Sizes Counter to 1024 x Reach.Bins, keeping the cells it already had (so an
// empty accumulator comes out all zero), then fills the tables.
void InitHough(THoughCounter& Counter, TTrigTable& SinTable, TTrigTable& CosTable,
               const THoughReach& Reach = kDesignedReach);

// Whether a pixel votes: its red byte (bgr[2], the pixel's bytes being blue,
// green, red) is below 128.
inline bool IsDarkPixel(const std::uint8_t* bgr) { return bgr[2] < 128; }

// Every pixel IsDarkPixel accepts adds one vote at each angle step, in
// the cell of its rounded distance when the reach has one (cell k of a row
// is distance Reach.Lowest + k, for as many cells as Counter has). Reads Bmp
// only. EIntOverflow when a cell holding 65535 gets another vote; the counts
// added before stay in Counter. Only the steps Band holds vote, so the work
// shrinks with it; the other rows are left as they are, and a held row's
// counts are what they would be without the band. Returns how many dark
// pixels voted: each cast one vote at every held step, so when the counter
// started empty, dark pixels x Band.Steps() less the sum of its counts is the
// number of votes whose distance the reach has no cell for.
std::uint64_t HoughVote(const TBitmap& Bmp, THoughCounter& Counter, const TTrigTable& SinTable,
                        const TTrigTable& CosTable, const THoughReach& Reach = kDesignedReach,
                        const THoughBand& Band = kEveryAngle);
// The most memory HoughVote holds beyond Counter while it votes a width x
// height picture into `steps` rows of Reach's cells, every pixel being dark
// at the most: its list of dark pixels, its copy of the counts when a cell
// could pass 65535, and each voting thread's own counters.
std::uint64_t HoughVoteMemory(int width, int height, int steps, const THoughReach& Reach);

// LineCount passes; each draws the line of the cell with the most votes in red
// on Bmp and clears the Clearing window around it and around its mirrored
// distance (Counter's cells being Reach's distances). Only the rows of Band's
// steps are searched (the window clears rows outside it too), and the passes
// stop at the first strongest cell with fewer than MinVotes votes (below 1
// counts as 1: a cell without a vote is never a line), so a floor only cuts
// the list short.
// When Target is another bitmap it first becomes a copy of Bmp (even for
// LineCount <= 0), so it keeps the picture without the lines. A pass that
// finds no vote draws nothing. Drawn lines are appended to *Drawn when it is
// given. ERangeError naming the half-size for a Clearing outside its range,
// before anything is copied or drawn; ERangeError when a computed coordinate
// doesn't fit 32 bits, pixels painted before staying painted.
void DrawHoughLines(TBitmap& Bmp, TBitmap& Target, THoughCounter& Counter,
                    const TTrigTable& SinTable, const TTrigTable& CosTable, std::int32_t LineCount,
                    std::vector<THoughLine>* Drawn = nullptr,
                    const THoughReach& Reach = kDesignedReach,
                    const THoughClearing& Clearing = kDesignedClearing, std::int32_t MinVotes = 1,
                    const THoughBand& Band = kEveryAngle);

// Of the pixels DrawHoughLines paints for the line (Step, Distance) on a
// Width x Height picture, the two farthest apart along the line; From is the
// one with the smaller x, or the smaller y when both have the same x. The
// same pixel walk paints and finds the ends, so they agree exactly.
// ERangeError where DrawHoughLines raises it.
THoughLineEnds HoughLineEnds(int Width, int Height, const TTrigTable& SinTable,
                             const TTrigTable& CosTable, int Step, int Distance);

// The counts as a grey picture, Counter.Cells() wide and Counter.Rows() high
// (row = angle step, column = distance - the reach's lowest): a cell holding c shows
// round(255 * ln(1 + c) / ln(1 + most)), with most the largest count, and
// everything is black when no cell holds a vote.
TBitmap HoughVotesPicture(const THoughCounter& Counter);
