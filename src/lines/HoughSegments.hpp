#pragma once
// Segments: where on the strongest lines their dark pixels lie, with their two
// ends. Deterministic and exact: the strongest cell is found as
// DrawHoughLines finds it (the same order and tie rule); the dark pixels not
// yet taken within a corridor around its line are taken, ordered along the
// line and split where more than MaxGap pixels along it hold none; each run
// whose outermost pixels (along the line) lie at least MinLength apart, and
// which is full enough (MinFullness), is a segment. A gap is counted in the
// pixels the drawn line has there, one a column (or one a row for a line
// nearer the upright), so that a solid diagonal has none, and a gap of g
// pixels is one where the outermost pixels on either side lie g + 1 such
// pixels apart along the line, to the nearest. Every taken pixel's votes
// leave the counts, kept in a segment or not, so the search always moves
// on, a pixel belongs to at most one segment and a line never finds itself
// twice; no clearing window is needed.
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/TBitmap.hpp"
#include "lines/Hough.hpp"

// One segment found. The ends are its pixels' orthogonal least-squares line,
// the outermost pixels projected onto it: sub-pixel, pixel centres at whole
// coordinates, (0, 0) the top-left pixel. From is the end with the smaller x,
// or the smaller y when both have the same x, as for the ends of a line.
struct THoughSegment {
  int Step;               // the cell that found it
  int Distance;           //
  int Votes;              // the cell's count when it was found
  double X0, Y0, X1, Y1;  // From, To
  double Length;          // between the two ends
  int Pixels;             // the dark pixels it holds
};

inline constexpr std::int32_t kEverySegment = -1;

struct THoughSegmentSearch {
  THoughReach Reach = kDesignedReach;  // Counter's cells
  THoughBand Band = kEveryAngle;       // the steps voted and searched
  std::int32_t Count = kEverySegment;  // the most segments; kEverySegment: no limit
  std::int32_t MinVotes = 1;           // the search stops at a strongest cell below it
  std::int32_t MinLength = 0;          // the shortest kept, its end pixels' distance
  std::int32_t MaxGap = 0;             // the longest run of missing pixels bridged
  // The corridor around a found line whose pixels are taken: those whose
  // rounded distance at the line's step lies within this many bins of the
  // line's, 0 (the cell's own bin) to kMostCorridorBins. The default is the
  // narrowest that took every stroke 1, 2 and 3 pixels wide as one segment
  // (177 strokes of 60 to 380 pixels at angles every 3.1 degrees, at varied
  // positions, segments from 10 pixels): a diagonal 3 wide has 5 rows of
  // pixels across 5 bins and its strongest cell may be the outermost, so 2
  // bins left a second segment of one such stroke, and 1 bin up to 8; the
  // found line is also tilted within its bin, so the corridor must hold the
  // tilt over the stroke's length too.
  std::int32_t CorridorBins = 3;
  // The fewest pixels a run must hold per pixel of its length, counted as the
  // drawn line counts them (one a column, or one a row for a line nearer the
  // upright): a solid stroke one pixel wide holds 1, one 3 wide about 3, a
  // dash bridged over gaps as long as itself 0.5. Sparser runs are dropped
  // (their pixels are taken all the same), which is what tells a stroke from
  // noise. 0 keeps every run; finite and 0 or more.
  double MinFullness = 0.5;
};

inline constexpr std::int32_t kMostCorridorBins = 16;

// The segments of Bmp's dark pixels, strongest cell first (a pass's own
// segments in order along its line). Counter must hold Bmp's votes
// (HoughVote with Search.Reach and Search.Band); it comes out with the taken
// pixels' votes removed, the pass that found the Count-th segment having
// taken its whole corridor. Counter changes only once the search is done, so
// an error leaves it as it was. Reads Bmp only. ERangeError for a search
// outside its ranges, or for a distance beyond 32 bits (tables of made-up
// values).
std::vector<THoughSegment> FindHoughSegments(const TBitmap& Bmp, THoughCounter& Counter,
                                             const TTrigTable& SinTable, const TTrigTable& CosTable,
                                             const THoughSegmentSearch& Search);

// Each segment in red between its ends, pixel by pixel as the lines are drawn.
void DrawHoughSegments(TBitmap& Bmp, std::span<const THoughSegment> Segments);
