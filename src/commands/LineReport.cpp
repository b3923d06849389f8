#include "commands/LineReport.hpp"

#include <cstdio>

namespace {

std::string JsonPoint(const THoughLineEnds& ends, const THoughPoint& p) {
  if (!ends.Painted) return "null";
  return "{\"x\":" + std::to_string(p.X) + ",\"y\":" + std::to_string(p.Y) + "}";
}

}  // namespace

double Degrees(const THoughLine& l) { return l.Step * 180.0 / kAngleSteps; }

std::vector<THoughLineEnds> LineEnds(int width, int height, std::span<const THoughLine> lines) {
  TTrigTable sinTable, cosTable;
  MakeTrigTables(sinTable, cosTable);
  std::vector<THoughLineEnds> ends;
  ends.reserve(lines.size());
  for (const THoughLine& l : lines)
    ends.push_back(HoughLineEnds(width, height, sinTable, cosTable, l.Step, l.Distance));
  return ends;
}

std::string LinesArrayJson(const TLinesResult& result) {
  const std::vector<THoughLineEnds> allEnds = LineEnds(result.width, result.height, result.lines);
  std::string json = "[";
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    const THoughLine& l = result.lines[i];
    const THoughLineEnds& ends = allEnds[i];
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.8f", Degrees(l));
    json += std::string(i == 0 ? "" : ",") + "{\"step\":" + std::to_string(l.Step) +
            ",\"degrees\":" + degrees + ",\"distance\":" + std::to_string(l.Distance) +
            ",\"votes\":" + std::to_string(l.Votes) + ",\"from\":" + JsonPoint(ends, ends.From) +
            ",\"to\":" + JsonPoint(ends, ends.To) + "}";
  }
  return json + "]";
}

std::string LinesJson(const TLinesResult& result) {
  return "{\"command\":" + std::to_string(result.position) +
         ",\"width\":" + std::to_string(result.width) +
         ",\"height\":" + std::to_string(result.height) + ",\"lines\":" + LinesArrayJson(result) +
         "}";
}

namespace {

// Three decimals, without a minus sign on a value that rounds to 0.
std::string Decimals3(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return std::string(text) == "-0.000" ? "0.000" : text;
}

}  // namespace

std::string SkewText(const TSkew& skew) {
  return "skew\t" + Decimals3(skew.Degrees) + "\t" + Decimals3(skew.Confidence) + "\n";
}

std::string SkewJson(const TSkew& skew) {
  return "{\"degrees\":" + Decimals3(skew.Degrees) +
         ",\"confidence\":" + Decimals3(skew.Confidence) + "}";
}

std::string SkewResultJson(const TSkewResult& result) {
  return "{\"command\":" + std::to_string(result.position) +
         ",\"width\":" + std::to_string(result.width) +
         ",\"height\":" + std::to_string(result.height) + ",\"skew\":" + SkewJson(result.skew) +
         "}";
}

TTableRow TableHeader() { return {"step", "degrees", "distance", "votes"}; }

std::vector<TTableRow> TableCells(const TLinesResult& result) {
  std::vector<TTableRow> rows;
  rows.reserve(result.lines.size());
  for (const THoughLine& l : result.lines) {
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.8f", Degrees(l));
    rows.push_back(
        {std::to_string(l.Step), degrees, std::to_string(l.Distance), std::to_string(l.Votes)});
  }
  return rows;
}

namespace {

std::string TabbedLine(const TTableRow& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : "\t") + cells[i];
  return line + "\n";
}

}  // namespace

std::string TableText(const TLinesResult& result) {
  std::string out = TabbedLine(TableHeader());
  for (const TTableRow& row : TableCells(result)) out += TabbedLine(row);
  return out;
}

std::size_t Utf8SequenceAt(const std::string& text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;   // overlong
    if (c == 0xED) high = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;   // overlong
    if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - i < n || at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8SequenceAt(text, i);
    char esc[8];
    if (n == 0) {
      // A byte that isn't UTF-8 (a file name may have any): a lone low
      // surrogate, as Python's surrogateescape writes it, so that
      // os.fsencode(json.loads(...)) gives the name's bytes back.
      std::snprintf(esc, sizeof esc, "\\udc%02x", c);
      out += esc;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out + "\"";
}
