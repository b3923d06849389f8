/*
 * Turns the results of the lines, segments and deskew commands into tab-separated tables and
 * compact JSON objects. Every fraction passes through Decimals, so the text and the JSON of one
 * result show the same digits. Each command's JSON object opens with ResultHead's position and
 * picture size and closes after its own "lines", "segments" or "skew" member. The table text and
 * the cell lists come from the same header and row functions, so anything that prints the text and
 * anything that takes the cells see one set of values.
 */
#include "commands/LineReport.hpp"

#include <cstdio>
#include <string_view>

namespace {

// `places` decimals, without a minus sign on a value that rounds to 0: the
// one way the report writes a fraction, in its text and its JSON alike.
std::string Decimals(double v, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, v);
  // A value that rounds to zero prints as only '-', '0' and '.'; for example -0.0004 at three
  // places gives "-0.000".
  const bool zero = std::string_view(text).find_first_not_of("-0.") == std::string_view::npos;
  // Skipping the first character turns "-0.000" into "0.000", so both text and JSON print the same
  // zero.
  return zero && text[0] == '-' ? text + 1 : text;
}

// A skew's degrees and confidence.
std::string Decimals3(double v) { return Decimals(v, 3); }

// The start of a command's --json object, the same for every kind of result.
std::string ResultHead(std::size_t position, int width, int height) {
  return "{\"command\":" + std::to_string(position) + ",\"width\":" + std::to_string(width) +
         ",\"height\":" + std::to_string(height);
}

std::string JsonPoint(const THoughLineEnds& ends, const THoughPoint& p) {
  // When HoughLineEnds reports the line as not painted, both "from" and "to" become null instead
  // of a point.
  if (!ends.Painted) return "null";
  return "{\"x\":" + std::to_string(p.X) + ",\"y\":" + std::to_string(p.Y) + "}";
}

}  // namespace

// Step counts angle steps, and kAngleSteps of them make 180 degrees.
double Degrees(const THoughLine& l) { return l.Step * 180.0 / kAngleSteps; }

std::string CornerOnlyNote(std::string_view remedy) {
  return "only distances " + std::to_string(kDesignedReach.Lowest) + " to " +
         std::to_string(kDesignedReach.Highest()) +
         " from the top-left pixel were searched, and lines of dark pixels lay farther away; " +
         std::string(remedy) + " searches the whole picture";
}

std::string DegreesText(const THoughLine& l) { return Decimals(Degrees(l), 8); }

std::vector<THoughLineEnds> LineEnds(int width, int height, std::span<const THoughLine> lines) {
  // The trig tables are built once per call and shared by every line, rather than once per line.
  TTrigTable sinTable, cosTable;
  MakeTrigTables(sinTable, cosTable);
  std::vector<THoughLineEnds> ends;
  ends.reserve(lines.size());
  for (const THoughLine& l : lines)
    ends.push_back(HoughLineEnds(width, height, sinTable, cosTable, l.Step, l.Distance));
  return ends;
}

std::string LinesArrayJson(const TLinesResult& result) {
  // allEnds[i] belongs to result.lines[i], because LineEnds keeps the order and the count of the
  // lines.
  const std::vector<THoughLineEnds> allEnds = LineEnds(result.width, result.height, result.lines);
  std::string json = "[";
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    const THoughLine& l = result.lines[i];
    const THoughLineEnds& ends = allEnds[i];
    // A comma goes before every object except the first, so an empty result gives "[]".
    json += std::string(i == 0 ? "" : ",") + "{\"step\":" + std::to_string(l.Step) +
            ",\"degrees\":" + DegreesText(l) + ",\"distance\":" + std::to_string(l.Distance) +
            ",\"votes\":" + std::to_string(l.Votes) + ",\"from\":" + JsonPoint(ends, ends.From) +
            ",\"to\":" + JsonPoint(ends, ends.To) + "}";
  }
  return json + "]";
}

std::string LinesJson(const TLinesResult& result) {
  return ResultHead(result.position, result.width, result.height) +
         ",\"lines\":" + LinesArrayJson(result) + "}";
}

std::string SkewText(const TSkew& skew) {
  return "skew\t" + Decimals3(skew.Degrees) + "\t" + Decimals3(skew.Confidence) + "\n";
}

std::string SkewJson(const TSkew& skew) {
  return "{\"degrees\":" + Decimals3(skew.Degrees) +
         ",\"confidence\":" + Decimals3(skew.Confidence) + "}";
}

std::string SkewResultJson(const TSkewResult& result) {
  return ResultHead(result.position, result.width, result.height) +
         ",\"skew\":" + SkewJson(result.skew) + "}";
}

// The same names as the columns TableCells fills, in the same order.
TTableRow TableHeader() { return {"step", "degrees", "distance", "votes"}; }

std::vector<TTableRow> TableCells(const TLinesResult& result) {
  std::vector<TTableRow> rows;
  rows.reserve(result.lines.size());
  for (const THoughLine& l : result.lines) {
    rows.push_back({std::to_string(l.Step), DegreesText(l), std::to_string(l.Distance),
                    std::to_string(l.Votes)});
  }
  return rows;
}

namespace {

std::string TabbedLine(const TTableRow& cells) {
  std::string line;
  // A tab goes between cells but not before the first, and every row ends with one newline.
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : "\t") + cells[i];
  return line + "\n";
}

}  // namespace

std::string TableText(const TLinesResult& result) {
  std::string out = TabbedLine(TableHeader());
  for (const TTableRow& row : TableCells(result)) out += TabbedLine(row);
  return out;
}

std::string SegmentNumberText(double v) { return Decimals(v, 2); }

TTableRow SegmentsTableHeader() {
  return {"step", "degrees", "distance", "votes", "x0", "y0", "x1", "y1", "length", "pixels"};
}

std::vector<TTableRow> SegmentsTableCells(const std::vector<THoughSegment>& segments) {
  std::vector<TTableRow> rows;
  rows.reserve(segments.size());
  for (const THoughSegment& s : segments) {
    // A THoughLine made only from the segment's step, distance and votes, so that its degrees are
    // printed exactly as a line's degrees are.
    const THoughLine line{s.Step, s.Distance, s.Votes};
    rows.push_back({std::to_string(s.Step), DegreesText(line), std::to_string(s.Distance),
                    std::to_string(s.Votes), SegmentNumberText(s.X0), SegmentNumberText(s.Y0),
                    SegmentNumberText(s.X1), SegmentNumberText(s.Y1), SegmentNumberText(s.Length),
                    std::to_string(s.Pixels)});
  }
  return rows;
}

std::string SegmentsTableText(const TSegmentsResult& result) {
  std::string out = TabbedLine(SegmentsTableHeader());
  for (const TTableRow& row : SegmentsTableCells(result.segments)) out += TabbedLine(row);
  return out;
}

std::string SegmentsArrayJson(const std::vector<THoughSegment>& segments) {
  std::string json = "[";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const THoughSegment& s = segments[i];
    // Unlike the table, each JSON object puts the ends, length and pixels first and the step,
    // distance and votes last; the numbers use the same two-decimal text.
    json += std::string(i == 0 ? "" : ",") + "{\"from\":{\"x\":" + SegmentNumberText(s.X0) +
            ",\"y\":" + SegmentNumberText(s.Y0) + "},\"to\":{\"x\":" + SegmentNumberText(s.X1) +
            ",\"y\":" + SegmentNumberText(s.Y1) + "},\"length\":" + SegmentNumberText(s.Length) +
            ",\"pixels\":" + std::to_string(s.Pixels) + ",\"step\":" + std::to_string(s.Step) +
            ",\"distance\":" + std::to_string(s.Distance) +
            ",\"votes\":" + std::to_string(s.Votes) + "}";
  }
  return json + "]";
}

std::string SegmentsJson(const TSegmentsResult& result) {
  // The segments keep the order they have in result; nothing is sorted here.
  return ResultHead(result.position, result.width, result.height) +
         ",\"segments\":" + SegmentsArrayJson(result.segments) + "}";
}
