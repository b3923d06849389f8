#include "cli/ManifestLines.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "commands/ImageCommands.hpp"
#include "commands/Json.hpp"
#include "formats/PictureFile.hpp"
#include "formats/PictureLimits.hpp"

namespace {

// The steps of the vote space, and distances as far as the diagonal of the
// largest picture (with every distance, a line of a large picture lies
// farther out than the vote space's 500).
constexpr long long kLastStep = 1023, kFarthest = 1 << 21;

// "commands":["edges","lines=10,distances=designed"]
std::string CommandsJson(const std::vector<TCommand>& commands) {
  std::string json = "\"commands\":[";
  for (std::size_t i = 0; i < commands.size(); ++i)
    json += (i ? "," : "") + JsonString(CommandText(commands[i]));
  return json + "]";
}

// Before each command recorded all its parameters, a manifest line wrote the
// distances of every lines command in a field of its own after the others:
// "commands":["lines=10"],"format":"png","distances":"all".
constexpr const char* kOlderDistances = "distances";

// The commands of such a line, each given `distances` when it has them;
// nullopt when one is no COMMAND of that time or the distances none of theirs.
std::optional<std::vector<TCommand>> OlderCommands(const TJson& texts, const TJson& distances) {
  if (texts.kind != TJson::Kind::Array || distances.kind != TJson::Kind::String)
    return std::nullopt;
  std::vector<TCommand> commands;
  for (const TJson& text : texts.items) {
    // Then a command had one value at most.
    if (text.kind != TJson::Kind::String || text.text.find(',') != std::string::npos)
      return std::nullopt;
    try {
      commands.push_back(ParseCommand(text.text));
    } catch (const UsageError&) {
      return std::nullopt;
    }
    TCommand& c = commands.back();
    if (const TParameter* p = c.info->Parameter(kOlderDistances)) {
      const std::optional<TValue> value = ParseValue(*p, distances.text);
      if (!value) return std::nullopt;
      c.values[c.info->IndexOf(kOlderDistances)] = *value;
    }
  }
  return commands;
}

// The chain that members from..to of a line, its "commands" up to its
// "width", stand for, as this program writes it now: the members as they are
// written, or for a line with the older field the same run in today's form.
// nullopt for an older line that is no such run.
std::optional<std::string> ChainOf(const std::vector<std::pair<std::string, TJson>>& members,
                                   std::size_t from, std::size_t to) {
  const TJson* older = nullptr;
  for (std::size_t i = from; i < to; ++i)
    if (members[i].first == kOlderDistances) older = &members[i].second;
  std::string chain;
  for (std::size_t i = from; i < to; ++i) {
    const auto& [name, value] = members[i];
    std::string member = JsonString(name) + ":" + WrittenJson(value);
    if (older != nullptr && name == kOlderDistances) continue;
    if (older != nullptr && name == "commands") {
      const std::optional<std::vector<TCommand>> commands = OlderCommands(value, *older);
      if (!commands) return std::nullopt;
      member = CommandsJson(*commands);
    }
    chain += (chain.empty() ? "" : ",") + member;
  }
  return chain;
}

// What this run records of an input beyond its chain, and so what a kept line
// may hold: the lines of its last lines command, at most its COUNT and within
// its distances, and a skew when it has a deskew command.
struct TRunWrites {
  bool hasLines = false;
  std::int32_t count = 0;
  TDistances distances = TDistances::Designed;
  bool hasDeskew = false;
  // The segments of the last segments command: at most segmentsCount
  // (kNoLimit: any number), within its distances.
  bool hasSegments = false;
  std::int32_t segmentsCount = 0;
  TDistances segmentsDistances = TDistances::Designed;
  // How much larger than the output a picture before it can be: 2 pixels a
  // side for each edges command.
  int grown = 0;
};

// Read back from `chain`, which names every command with all its values
// (RunChainJson), so that it is the run the kept lines are compared with.
TRunWrites RunWritesOf(const std::string& chain, bool hasLines) {
  TRunWrites run;
  run.hasLines = hasLines;
  const TJson written = ReadJson("{" + chain + "}");
  const TJson* commands = Member(written, "commands");
  for (const TJson& text : commands ? commands->items : std::vector<TJson>{}) {
    const TCommand c = ParseCommand(text.text);
    if (c.info->kind == TCommandKind::Lines) {
      run.count = c.values[c.info->IndexOf("count")];
      run.distances = TDistances(c.values[c.info->IndexOf("distances")]);
    }
    if (c.info->kind == TCommandKind::Segments) {
      run.hasSegments = true;
      run.segmentsCount = c.values[c.info->IndexOf("count")];
      run.segmentsDistances = TDistances(c.values[c.info->IndexOf("distances")]);
    }
    if (c.info->kind == TCommandKind::Edges) run.grown += 2;
    if (c.info->kind == TCommandKind::Deskew) run.hasDeskew = true;
  }
  return run;
}

// The most votes a cell of the vote space (THoughCounter's words) holds.
constexpr long long kMostVotes =
    std::numeric_limits<decltype(std::declval<const THoughCounter&>().At(0, 0))>::max();

// A JSON number's value; nullopt for anything else.
std::optional<double> NumberOf(const TJson* j) {
  if (j == nullptr || j->kind != TJson::Kind::Number) return std::nullopt;
  return std::strtod(j->text.c_str(), nullptr);
}

// A fitted end lies off the pixel it was projected from by at most the
// corridor's half-width, a few pixels, so it may lie that far outside the
// picture's pixel centres.
constexpr double kEndSlack = 4;

// The segments a manifest line records, checked as far as a line alone
// tells: each a cell of the vote space within the distances searched, with
// 1 to 65535 votes falling (or equal) from one to the next, at least one
// pixel and ends within the largest picture the chain could have made
// before the output of width x height. The line is then written again from
// them and compared, which checks how each number is written.
std::vector<THoughSegment> SegmentsOf(const TJson& segments, const TRunWrites& run, int width,
                                      int height) {
  if (segments.kind != TJson::Kind::Array) throw TJsonProblem{"\"segments\" is no array"};
  if (run.segmentsCount != kNoLimit && segments.items.size() > std::size_t(run.segmentsCount))
    throw TJsonProblem{"more segments than the " + std::to_string(run.segmentsCount) +
                       " the segments command finds"};
  const long long w = width + run.grown, h = height + run.grown;
  const THoughReach reach = run.segmentsDistances == TDistances::All
                                ? WholePictureReach(int(std::min<long long>(w, kMaxPictureSide)),
                                                    int(std::min<long long>(h, kMaxPictureSide)))
                                : kDesignedReach;
  std::vector<THoughSegment> found;
  for (const TJson& item : segments.items) {
    const TJson* from = Member(item, "from");
    const TJson* to = Member(item, "to");
    const auto x0 = NumberOf(from ? Member(*from, "x") : nullptr);
    const auto y0 = NumberOf(from ? Member(*from, "y") : nullptr);
    const auto x1 = NumberOf(to ? Member(*to, "x") : nullptr);
    const auto y1 = NumberOf(to ? Member(*to, "y") : nullptr);
    const auto length = NumberOf(Member(item, "length"));
    const TJson* pixels = Member(item, "pixels");
    const TJson* step = Member(item, "step");
    const TJson* distance = Member(item, "distance");
    const TJson* votes = Member(item, "votes");
    const auto p = pixels ? JsonWholeNumber(*pixels, 1, w * h) : std::nullopt;
    const auto s = step ? JsonWholeNumber(*step, 0, kLastStep) : std::nullopt;
    const auto d =
        distance ? JsonWholeNumber(*distance, reach.Lowest, reach.Highest()) : std::nullopt;
    const auto n = votes ? JsonWholeNumber(*votes, 1, kMostVotes) : std::nullopt;
    if (!x0 || !y0 || !x1 || !y1 || !length || !p || !s || !d || !n)
      throw TJsonProblem{
          "a segment without its ends, length, pixels (1 or more), step, distance (within the "
          "distances searched) and votes (1 to " +
          std::to_string(kMostVotes) + ")"};
    const auto within = [](double v, long long size) {
      return v >= -kEndSlack && v <= double(size - 1) + kEndSlack;
    };
    if (!within(*x0, w) || !within(*x1, w) || !within(*y0, h) || !within(*y1, h) || !(*length >= 0))
      throw TJsonProblem{"a segment's ends outside the picture it was found on"};
    const THoughSegment segment{int(*s), int(*d), int(*n), *x0, *y0, *x1, *y1, *length, int(*p)};
    if (!found.empty() && segment.Votes > found.back().Votes)
      throw TJsonProblem{"segments out of the order they are found in"};
    found.push_back(segment);
  }
  return found;
}

// Whether `later` can follow `earlier` among the lines drawn: each pass finds
// the cell of most votes, of equal ones the first by step, then by distance,
// and counts only fall as passes clear cells.
bool FoundAfter(const THoughLine& earlier, const THoughLine& later) {
  if (later.Votes != earlier.Votes) return later.Votes < earlier.Votes;
  return std::tie(earlier.Step, earlier.Distance) < std::tie(later.Step, later.Distance);
}

// The input and output a line names at its start, when that much of it reads
// as a line this program writes, even if the rest doesn't.
std::optional<std::pair<std::string, std::string>> NamesOf(const std::string& line) {
  const std::size_t status = line.find(",\"status\":");
  if (line.rfind("{\"input\":", 0) != 0 || status == std::string::npos) return std::nullopt;
  try {
    const TJson head = ReadJson(line.substr(0, status) + "}");
    const auto& m = head.members;
    if (m.size() == 2 && m[1].first == "output" && m[0].second.kind == TJson::Kind::String &&
        m[1].second.kind == TJson::Kind::String)
      return std::pair(m[0].second.text, m[1].second.text);
  } catch (const TJsonProblem&) {}
  return std::nullopt;
}

// The line of an input done, from a parsed manifest line; TJsonProblem for
// one that isn't such a line, nullopt for one that is but isn't kept
// (failed, or made by another chain).
std::optional<std::pair<std::pair<std::string, std::string>, std::string>> KeptLine(
    const std::string& line, const std::string& chain, const TRunWrites& run) {
  const TJson v = ReadJson(line);
  const auto& m = v.members;
  const auto named = [&](std::size_t i, const char* name) {
    return i < m.size() && m[i].first == name && m[i].second.kind == TJson::Kind::String;
  };
  if (v.kind != TJson::Kind::Object || !named(0, "input") || !named(1, "output") ||
      !named(2, "status"))
    throw TJsonProblem{"not an object that starts with \"input\", \"output\" and \"status\""};
  const std::string& status = m[2].second.text;
  if (status == "failed") return std::nullopt;
  if (status != "ok" && status != "skipped") throw TJsonProblem{"an unknown status"};
  std::size_t width = 3;
  while (width < m.size() && m[width].first != "width") ++width;
  if (width == m.size()) throw TJsonProblem{"no \"width\""};
  // The chain as the line writes it, and the run it stands for.
  std::string itsChain;
  for (std::size_t i = 3; i < width; ++i)
    itsChain += (i > 3 ? "," : "") + JsonString(m[i].first) + ":" + WrittenJson(m[i].second);
  if (ChainOf(m, 3, width) != chain) return std::nullopt;

  const auto w = JsonWholeNumber(m[width].second, 1, kMaxPictureSide);
  const auto h = width + 1 < m.size() && m[width + 1].first == "height"
                     ? JsonWholeNumber(m[width + 1].second, 1, kMaxPictureSide)
                     : std::nullopt;
  if (!w || !h || !WithinPictureLimits(*w, *h))
    throw TJsonProblem{"no whole \"width\" and \"height\" of a picture"};
  TLinesResult result{0, int(*w), int(*h), {}};
  const TJson* lines = Member(v, "lines");
  if ((lines != nullptr) != run.hasLines || (lines && lines->kind != TJson::Kind::Array))
    throw TJsonProblem{run.hasLines ? "no \"lines\"" : "\"lines\" without a lines command"};
  // Before any line's ends are worked out, so that a line listing more costs
  // no more than one this run writes.
  if (lines && lines->items.size() > std::size_t(std::max(run.count, 0)))
    throw TJsonProblem{"more lines than the " + std::to_string(run.count) +
                       " the lines command draws"};
  const THoughReach reach = run.distances == TDistances::All
                                ? WholePictureReach(result.width, result.height)
                                : kDesignedReach;
  for (const TJson& l : lines ? lines->items : std::vector<TJson>{}) {
    const TJson* step = Member(l, "step");
    const TJson* distance = Member(l, "distance");
    const TJson* votes = Member(l, "votes");
    const auto s = step ? JsonWholeNumber(*step, 0, kLastStep) : std::nullopt;
    const auto d = distance ? JsonWholeNumber(*distance, -kFarthest, kFarthest) : std::nullopt;
    const auto n = votes ? JsonWholeNumber(*votes, 0, INT32_MAX) : std::nullopt;
    if (!s || !d || !n) throw TJsonProblem{"a line without its whole step, distance and votes"};
    const THoughLine found{int(*s), int(*d), int(*n)};
    if (found.Votes < 1 || found.Votes > kMostVotes)
      throw TJsonProblem{"a line's votes outside 1 to " + std::to_string(kMostVotes)};
    if (found.Distance < reach.Lowest || found.Distance > reach.Highest())
      throw TJsonProblem{"a line's distance outside the " + std::to_string(reach.Lowest) + " to " +
                         std::to_string(reach.Highest()) + " searched"};
    if (!result.lines.empty() && !FoundAfter(result.lines.back(), found))
      throw TJsonProblem{"lines out of the order they are found in"};
    result.lines.push_back(found);
  }
  std::optional<std::vector<THoughSegment>> segments;
  const TJson* segmentsJson = Member(v, "segments");
  if ((segmentsJson != nullptr) != run.hasSegments)
    throw TJsonProblem{run.hasSegments ? "no \"segments\""
                                       : "\"segments\" without a segments command"};
  if (segmentsJson) segments = SegmentsOf(*segmentsJson, run, result.width, result.height);
  // A deskew command's skew, written again from its numbers below.
  std::optional<TSkew> skew;
  if (const TJson* s = Member(v, "skew")) {
    const TJson* degrees = Member(*s, "degrees");
    const TJson* confidence = Member(*s, "confidence");
    if (!degrees || !confidence || degrees->kind != TJson::Kind::Number ||
        confidence->kind != TJson::Kind::Number)
      throw TJsonProblem{"a skew without its degrees and confidence"};
    skew = TSkew{std::strtod(degrees->text.c_str(), nullptr),
                 std::strtod(confidence->text.c_str(), nullptr)};
    if (!run.hasDeskew) throw TJsonProblem{"a \"skew\" without a deskew command"};
    if (!(std::abs(skew->Degrees) <= kLargestSkew) ||
        !(skew->Confidence >= 0 && skew->Confidence <= 1))
      throw TJsonProblem{"a skew beyond " + std::to_string(int(kLargestSkew)) +
                         " degrees either way or a confidence outside 0 to 1"};
  } else if (run.hasDeskew) {
    throw TJsonProblem{"no \"skew\""};
  }
  const std::string& input = m[0].second.text;
  const std::string& output = m[1].second.text;
  if (DoneLine(input, output, status, itsChain, result.width, result.height,
               lines ? &result : nullptr, skew ? &*skew : nullptr,
               segments ? &*segments : nullptr) != line)
    throw TJsonProblem{
        "not as this program writes it (lines that don't fit its size, numbers "
        "written otherwise, more fields)"};
  // Last, as it reads the disk: the output must still be the picture the
  // line records. One that is gone is simply made again.
  std::error_code missing;
  if (!std::filesystem::exists(std::filesystem::symlink_status(output, missing)))
    return std::nullopt;
  if (PictureFileSize(output) != TPictureSize{result.width, result.height})
    throw TJsonProblem{"its output is no longer a " + std::to_string(result.width) + " x " +
                       std::to_string(result.height) + " picture"};
  // The same line with its status skipped and the chain as this run writes
  // it, without making its lines again.
  const std::size_t head = ManifestHead(input, output, status).size() + 1 + itsChain.size();
  return std::pair(std::pair(input, output),
                   ManifestHead(input, output, "skipped") + "," + chain + line.substr(head));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> RecordedOptions(const TBatchArguments& batch) {
  return {
      {"format", JsonString(batch.suffix.substr(1))},
  };
}

std::string RunChainJson(const TBatchArguments& batch) {
  std::string json = CommandsJson(batch.commands);
  for (const auto& [name, value] : RecordedOptions(batch))
    json += "," + JsonString(name) + ":" + value;
  return json;
}

std::string ManifestHead(const std::string& input, const std::string& output,
                         const std::string& status) {
  return "{\"input\":" + JsonString(input) + ",\"output\":" + JsonString(output) +
         ",\"status\":" + JsonString(status);
}

std::string DoneLine(const std::string& input, const std::string& output, const std::string& status,
                     const std::string& chain, int width, int height, const TLinesResult* lines,
                     const TSkew* skew, const std::vector<THoughSegment>* segments) {
  std::string line = ManifestHead(input, output, status) + "," + chain +
                     ",\"width\":" + std::to_string(width) +
                     ",\"height\":" + std::to_string(height);
  if (lines != nullptr) line += ",\"lines\":" + LinesArrayJson(*lines);
  if (segments != nullptr) line += ",\"segments\":" + SegmentsArrayJson(*segments);
  if (skew != nullptr) line += ",\"skew\":" + SkewJson(*skew);
  return line + "}";
}

TKeptLines KeptLines(const std::string& text, const std::string& chain, bool hasLines,
                     std::size_t longest) {
  const TRunWrites run = RunWritesOf(chain, hasLines);
  TKeptLines kept;
  // The inputs of dropped lines: done again, even where another line of the
  // same input would be kept.
  std::set<TLineKey> redone;
  std::size_t at = 0, number = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short by a crash
    const std::size_t from = at;
    at = end + 1;
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (end - from > longest) {
      kept.dropped.emplace_back(std::nullopt, where + "longer than " + std::to_string(longest) +
                                                  " bytes, more than this run writes");
      continue;
    }
    const std::string line = text.substr(from, end - from);
    std::optional<TLineKey> key;
    std::string problem;
    try {
      if (auto one = KeptLine(line, chain, run)) {
        key = one->first;
        kept.lines[one->first] = one->second;
      }
    } catch (const TJsonProblem& p) {
      problem = p.Message();
    } catch (const std::exception& e) {
      // The ends of a line outside any picture of its size.
      problem = e.what();
    }
    if (!key) key = NamesOf(line);
    if (!problem.empty()) {
      kept.dropped.emplace_back(key, where + problem);
      if (key) redone.insert(*key);
    }
    if (key) kept.read.emplace_back(std::move(*key), line);
  }
  for (const auto& names : redone) kept.lines.erase(names);
  return kept;
}
