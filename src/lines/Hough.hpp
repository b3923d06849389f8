#pragma once
// Hough transform over the dark pixels of a picture: 1024 angle steps over a
// half turn, distances -500..499. A line is x cos(theta) + y sin(theta) = d,
// theta = step * pi / 1024, x the column and y the row from the top-left pixel.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/TBitmap.hpp"
#include "platform/WordArray.hpp"

constexpr int kAngleSteps = 1024;
constexpr int kDistanceBins = 1000;
constexpr int kDistanceOffset = 500;

// 80-bit extended precision on x86-64.
using TTrigTable = std::array<long double, kAngleSteps>;

// Indexed [angle step][distance + 500].
using THoughCounter = TWordWordArray;

// One line drawn by DrawHoughLines.
struct THoughLine {
  int Step;
  int Distance;
  int Votes;
};

void MakeTrigTables(TTrigTable& SinTable, TTrigTable& CosTable);
void InitHough(THoughCounter& Counter, TTrigTable& SinTable, TTrigTable& CosTable);
void HoughVote(const TBitmap& Bmp, THoughCounter& Counter, const TTrigTable& SinTable,
               const TTrigTable& CosTable);
// Drawn lines are appended to *Drawn when it is given.
void DrawHoughLines(TBitmap& Bmp, TBitmap& Target, THoughCounter& Counter,
                    const TTrigTable& SinTable, const TTrigTable& CosTable, std::int32_t LineCount,
                    std::vector<THoughLine>* Drawn = nullptr);
