#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/Errors.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughRounding.hpp"

using hough_detail::RoundToInt32;
using hough_detail::TableAt;

namespace {

constexpr int kHorizontalStep = kAngleSteps / 2;

std::uint16_t RowMaximum(const THoughCounter& Counter, int a) {
  const auto cells = Counter.Row(a);
  return cells.empty() ? 0 : *std::max_element(cells.begin(), cells.end());
}

// Each row's largest count, kept up to date as windows are cleared, so that
// a pass reads 1024 values instead of a million cells.
std::vector<std::uint16_t> RowMaxima(const THoughCounter& Counter) {
  std::vector<std::uint16_t> maxima(std::size_t(Counter.Rows()), 0);
  for (int a = 0; a < Counter.Rows(); ++a) maxima[std::size_t(a)] = RowMaximum(Counter, a);
  return maxima;
}

// The first cell in angle-major order holding the largest count among the
// rows Band holds, or a count of 0 when none of them holds a vote.
THoughLine FindStrongest(const THoughCounter& Counter, const std::vector<std::uint16_t>& maxima,
                         const THoughReach& Reach, const THoughBand& Band) {
  int a = -1;
  for (int r = 0; r < int(maxima.size()); ++r)  // the first of equals
    if (Band.Holds(r) && (a < 0 || maxima[std::size_t(r)] > maxima[std::size_t(a)])) a = r;
  if (a < 0 || maxima[std::size_t(a)] == 0) return {0, 0, 0};
  const std::uint16_t most = maxima[std::size_t(a)];
  const auto cells = Counter.Row(a);
  const int k = int(std::find(cells.begin(), cells.end(), most) - cells.begin());
  return {a, k + Reach.Lowest, most};
}

// One pixel a column, then one a row, so that no slope leaves gaps. Step 0
// has a zero sine and step 512 a cosine so small that the quotient leaves the
// integer range: each is drawn by the other sweep alone. Visits the pixels a
// line paints, some of them twice, each inside the width x height picture.
template <typename Visit>
void WalkLine(int width, int height, const TTrigTable& SinTable, const TTrigTable& CosTable,
              int step, int distance, Visit visit) {
  const long double d = distance;
  const long double sine = TableAt(SinTable, step);
  const long double cosine = TableAt(CosTable, step);
  if (step != 0) {
    for (int x = 0; x < width; ++x) {
      const long double product = static_cast<long double>(x) * cosine;
      const long double rest = d - product;
      const std::int32_t y = RoundToInt32(rest / sine);
      if (y >= 0 && y <= height - 1) visit(x, y);
    }
  }
  if (step != kHorizontalStep) {
    for (int y = 0; y < height; ++y) {
      const long double product = static_cast<long double>(y) * sine;
      const long double rest = d - product;
      const std::int32_t x = RoundToInt32(rest / cosine);
      if (x >= 0 && x <= width - 1) visit(x, y);
    }
  }
}

void DrawLine(TBitmap& Bmp, const TTrigTable& SinTable, const TTrigTable& CosTable, int step,
              int distance) {
  WalkLine(Bmp.Width(), Bmp.Height(), SinTable, CosTable, step, distance,
           [&Bmp](int x, int y) { Bmp.SetPixel(x, y, clRed); });
}

// The angle row i steps from step, wrapping once at either end; |i| is at
// most kMostClearingSteps.
int ClearedRow(int step, int i) {
  int r = step + i;
  if (r < 0) r += kAngleSteps;
  if (r > kAngleSteps - 1) r -= kAngleSteps;
  return r;
}

// Clearing within its range, its bins at most the reach's: an offset past
// the reach has its own distance off the reach and clears nothing, so the
// window is the same, and its loop never runs past the reach.
THoughClearing CheckedClearing(const THoughClearing& Clearing, const THoughReach& Reach) {
  if (Clearing.Steps < 0 || Clearing.Steps > kMostClearingSteps)
    throw ERangeError("the window cleared around a line must reach 0 to " +
                      std::to_string(kMostClearingSteps) + " angle steps, not " +
                      std::to_string(Clearing.Steps));
  if (Clearing.Bins < 0)
    throw ERangeError("the window cleared around a line must reach 0 or more distance bins, not " +
                      std::to_string(Clearing.Bins));
  return {Clearing.Steps, std::min(Clearing.Bins, Reach.Bins)};
}

// Zeroes the window around (line.Step, line.Distance) and around
// (line.Step, -line.Distance) in the 2 x Clearing.Steps + 1 angle rows nearest
// the step, wrapping at 1024, and brings those rows' maxima up to date. An
// offset whose distance falls off the reach skips both cells of that offset.
// Clearing is one CheckedClearing returned.
void ClearAround(THoughCounter& Counter, std::vector<std::uint16_t>& maxima, const THoughLine& line,
                 const THoughReach& Reach, const THoughClearing& Clearing) {
  const auto inReach = [&Reach](int d) { return d >= Reach.Lowest && d <= Reach.Highest(); };
  for (int i = -Clearing.Steps; i <= Clearing.Steps; ++i) {
    const int r = ClearedRow(line.Step, i);
    for (int j = -Clearing.Bins; j <= Clearing.Bins; ++j) {
      const int nearBin = line.Distance + j;
      if (!inReach(nearBin)) continue;
      Counter.Set(r, nearBin - Reach.Lowest, 0);
      const int mirrored = -line.Distance + j;
      if (inReach(mirrored)) Counter.Set(r, mirrored - Reach.Lowest, 0);
    }
    maxima[std::size_t(r)] = RowMaximum(Counter, r);
  }
}

}  // namespace

THoughLineEnds HoughLineEnds(int Width, int Height, const TTrigTable& SinTable,
                             const TTrigTable& CosTable, int Step, int Distance) {
  // The position along the line is the pixel's offset in the direction
  // (sin, -cos), at right angles to the line's normal (cos, sin).
  const long double sine = TableAt(SinTable, Step);
  const long double cosine = TableAt(CosTable, Step);
  THoughLineEnds ends{false, {0, 0}, {0, 0}};
  long double lowest = 0, highest = 0;
  WalkLine(Width, Height, SinTable, CosTable, Step, Distance, [&](int x, int y) {
    const long double along =
        static_cast<long double>(x) * sine - static_cast<long double>(y) * cosine;
    if (!ends.Painted || along < lowest) {
      lowest = along;
      ends.From = {x, y};
    }
    if (!ends.Painted || along > highest) {
      highest = along;
      ends.To = {x, y};
    }
    ends.Painted = true;
  });
  const auto key = [](THoughPoint p) { return std::pair(p.X, p.Y); };
  if (key(ends.To) < key(ends.From)) std::swap(ends.From, ends.To);
  return ends;
}

void DrawHoughLines(TBitmap& Bmp, TBitmap& Target, THoughCounter& Counter,
                    const TTrigTable& SinTable, const TTrigTable& CosTable, std::int32_t LineCount,
                    std::vector<THoughLine>* Drawn, const THoughReach& Reach,
                    const THoughClearing& Clearing, std::int32_t MinVotes, const THoughBand& Band) {
  const THoughClearing window = CheckedClearing(Clearing, Reach);
  if (&Target != &Bmp) Target.Assign(Bmp);
  if (LineCount <= 0) return;
  std::vector<std::uint16_t> maxima = RowMaxima(Counter);
  for (std::int32_t pass = 0; pass < LineCount; ++pass) {
    const THoughLine line = FindStrongest(Counter, maxima, Reach, Band);
    // Passes change the accumulator only by clearing around a found line, so
    // once one finds too few votes, none of the remaining passes finds more.
    if (line.Votes == 0 || line.Votes < MinVotes) break;
    DrawLine(Bmp, SinTable, CosTable, line.Step, line.Distance);
    ClearAround(Counter, maxima, line, Reach, window);
    if (Drawn) Drawn->push_back(line);
  }
}
