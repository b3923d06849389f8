#include <algorithm>
#include <utility>
#include <vector>

#include "lines/Hough.hpp"
#include "lines/HoughRounding.hpp"

using hough_detail::RoundToInt32;
using hough_detail::TableAt;

namespace {

constexpr int kHorizontalStep = kAngleSteps / 2;
constexpr int kClearSteps = 20;  // angle rows on either side of the found one
constexpr int kClearBins = 10;   // distance bins on either side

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

// The first cell in angle-major order holding the largest count, or a count
// of 0 when no cell holds a vote.
THoughLine FindStrongest(const THoughCounter& Counter, const std::vector<std::uint16_t>& maxima,
                         const THoughReach& Reach) {
  const auto row = std::max_element(maxima.begin(), maxima.end());  // the first of equals
  if (row == maxima.end() || *row == 0) return {0, 0, 0};
  const int a = int(row - maxima.begin());
  const auto cells = Counter.Row(a);
  const int k = int(std::find(cells.begin(), cells.end(), *row) - cells.begin());
  return {a, k + Reach.Lowest, *row};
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

// The angle row i steps from step, wrapping once at either end.
int ClearedRow(int step, int i) {
  int r = step + i;
  if (r < 0) r += kAngleSteps;
  if (r > kAngleSteps - 1) r -= kAngleSteps;
  return r;
}

// Zeroes the window around (step, distance) and around (step, -distance) in
// the 41 angle rows nearest the step, wrapping at 1024. An offset whose
// distance falls off the reach skips both cells of that offset.
void ClearAround(THoughCounter& Counter, int step, int distance, const THoughReach& Reach) {
  const auto inReach = [&Reach](int d) { return d >= Reach.Lowest && d <= Reach.Highest(); };
  for (int i = -kClearSteps; i <= kClearSteps; ++i) {
    const int r = ClearedRow(step, i);
    for (int j = -kClearBins; j <= kClearBins; ++j) {
      const int nearBin = distance + j;
      if (!inReach(nearBin)) continue;
      Counter.Set(r, nearBin - Reach.Lowest, 0);
      const int mirrored = -distance + j;
      if (inReach(mirrored)) Counter.Set(r, mirrored - Reach.Lowest, 0);
    }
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
                    std::vector<THoughLine>* Drawn, const THoughReach& Reach) {
  if (&Target != &Bmp) Target.Assign(Bmp);
  if (LineCount <= 0) return;
  std::vector<std::uint16_t> maxima = RowMaxima(Counter);
  for (std::int32_t pass = 0; pass < LineCount; ++pass) {
    const THoughLine line = FindStrongest(Counter, maxima, Reach);
    // Passes change the accumulator only by clearing around a found line, so
    // once one finds no vote, none of the remaining passes would either.
    if (line.Votes == 0) break;
    DrawLine(Bmp, SinTable, CosTable, line.Step, line.Distance);
    ClearAround(Counter, line.Step, line.Distance, Reach);
    for (int i = -kClearSteps; i <= kClearSteps; ++i) {
      const int r = ClearedRow(line.Step, i);
      if (r >= 0 && r < Counter.Rows()) maxima[std::size_t(r)] = RowMaximum(Counter, r);
    }
    if (Drawn) Drawn->push_back(line);
  }
}
