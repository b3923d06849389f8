#pragma once
// What the voting's files share: the dark pixels in tiles,
// each step's tables, the fast voting of every step, and the replay that
// rebuilds the plain loop's state when a cell would pass 65535.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lines/Hough.hpp"
#include "lines/HoughIndex.hpp"

namespace hough_detail {

constexpr std::uint32_t kMaxCount = 0xFFFF;

// The dark pixels, tile by tile; inside a tile in reading order, and again
// column by column (the order of votes doesn't change the counts; it lets a
// step vote only the rows, or the columns, that may reach the distance
// range). Tiles are listed by rows of tiles, left to right.
struct DarkPixels {
  struct Tile {
    std::int32_t x0, y0;
    std::size_t begin, end;                                // into pixels and into columnPixels
    std::array<std::uint16_t, kTileSide + 1> rowStart;     // pixels before row dy, from begin
    std::array<std::uint16_t, kTileSide + 1> columnStart;  // the same in columnPixels
  };
  std::vector<std::uint16_t> pixels;        // (y - y0) * kTileSide + (x - x0)
  std::vector<std::uint16_t> columnPixels;  // (x - x0) * kTileSide + (y - y0)
  std::vector<Tile> tiles;                  // only tiles with a dark pixel
  std::size_t count = 0;
  std::int32_t maxX = 0, maxY = 0;  // no dark pixel lies beyond either
};

// The first `limit` dark pixels in reading order. Rows of tiles are
// collected side by side by the threads of the budget; the result doesn't
// depend on them.
DarkPixels Collect(const TBitmap& Bmp, std::size_t limit);
// The most bytes Collect holds for a width x height picture, every pixel
// being dark at the most.
double CollectMemory(double width, double height);

// One step's tables: the extended values and their rounded double copies.
struct StepTrig {
  long double cosL, sinL;
  double cosD, sinD;
  float cosF, sinF;  // rounded from the doubles
};

// The first `steps` entries of the tables.
std::vector<StepTrig> StepTables(int steps, const TTrigTable& SinTable, const TTrigTable& CosTable);

// Votes every pixel of px at every step of Counter that band holds, whose
// cells are reach's distances; returns per step whether a cell would have passed 65535 (that
// step's row is then left unchanged). EOutOfMemory, before any count
// changes, when the voting's scratch can't be had.
// *additions, when given, grows by the additions into the steps' counts
// that the voting made (one a vote, and two per vote moved to its exact
// cell); it doesn't depend on the threads.
std::vector<char> VoteFast(const DarkPixels& px, THoughCounter& Counter,
                           const std::vector<StepTrig>& trig, double margin,
                           const THoughReach& reach, const THoughBand& band = kEveryAngle,
                           std::uint64_t* additions = nullptr);

// After VoteFast found the steps that overflowed: leaves Counter as the plain
// loop leaves it when it raises, from the counts before voting, and raises
// EIntOverflow.
[[noreturn]] void ReplayToOverflow(const TBitmap& Bmp, THoughCounter& Counter,
                                   const std::vector<std::uint16_t>& before,
                                   const std::vector<char>& overflowed,
                                   const std::vector<StepTrig>& trig, double margin,
                                   const THoughReach& reach);

}  // namespace hough_detail
