#pragma once
// What a lines command found, as text: the batch tool's table and JSON, which
// the window shows and copies too, so both front ends print the same digits.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lines/Hough.hpp"
#include "lines/HoughSegments.hpp"
#include "lines/Skew.hpp"

// A lines command's result: the lines it drew and the size of the picture
// they were drawn on.
struct TLinesResult {
  std::size_t position;  // among all commands, from 1
  int width, height;
  std::vector<THoughLine> lines;
};

// A deskew command's result.
struct TSkewResult {
  std::size_t position;  // among all commands, from 1
  int width, height;
  TSkew skew;
};

// "skew<TAB>DEGREES<TAB>CONFIDENCE" and a line end, three decimals each.
std::string SkewText(const TSkew& skew);
// {"degrees":D,"confidence":C}, three decimals each.
std::string SkewJson(const TSkew& skew);
// The --json object of a deskew command, without a line end.
std::string SkewResultJson(const TSkewResult& result);

// What a lines or segments run with the designed distances says when it
// missed a dark pixel's line beyond them: "only distances -500 to 499 ...;
// REMEDY searches the whole picture", REMEDY being the front end's way to
// every distance.
std::string CornerOnlyNote(std::string_view remedy);

// A line's angle in degrees, and as the table and the JSON print it (eight
// decimals).
double Degrees(const THoughLine& l);
std::string DegreesText(const THoughLine& l);

// The painted ends of each line (see HoughLineEnds) on a width x height
// picture.
std::vector<THoughLineEnds> LineEnds(int width, int height, std::span<const THoughLine> lines);

// The --json object of a lines command, without a line end.
std::string LinesJson(const TLinesResult& result);
// Only its "lines" array.
std::string LinesArrayJson(const TLinesResult& result);
// The tab-separated table of a lines command, header row first.
std::string TableText(const TLinesResult& result);
// The same table's cells, a row a line and a string a column: the header's
// names, then step, degrees, distance and votes as the text has them.
using TTableRow = std::vector<std::string>;
TTableRow TableHeader();
std::vector<TTableRow> TableCells(const TLinesResult& result);

// A segments command's result: the segments it found and the size of the
// picture it ran on, whose pixels their ends are in.
struct TSegmentsResult {
  std::size_t position;  // among all commands, from 1
  int width, height;
  std::vector<THoughSegment> segments;
};

// The --json object of a segments command, without a line end.
std::string SegmentsJson(const TSegmentsResult& result);
// Only its "segments" array: each segment's from, to, length, pixels, step,
// distance and votes, the numbers as the table has them.
std::string SegmentsArrayJson(const std::vector<THoughSegment>& segments);
// The tab-separated table of a segments command, header row first.
std::string SegmentsTableText(const TSegmentsResult& result);
// Its header's names and its cells: step, degrees, distance, votes, x0, y0,
// x1, y1 and length with two decimals, pixels.
TTableRow SegmentsTableHeader();
std::vector<TTableRow> SegmentsTableCells(const std::vector<THoughSegment>& segments);
// A coordinate or a length as the table and the JSON write it: two decimals.
std::string SegmentNumberText(double v);
