#include "cli/ManifestLines.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "formats/PictureLimits.hpp"
#include "machine/WholeNumber.hpp"

namespace {

// A JSON value as read: a number keeps its text, a string its bytes, an
// object its members in their order.
struct TJson {
  enum class Kind { Null, True, False, Number, String, Array, Object } kind = Kind::Null;
  std::string text;
  std::vector<TJson> items;
  std::vector<std::pair<std::string, TJson>> members;
};

struct TJsonProblem {
  std::string reason;
};

// A strict reader of one JSON text (RFC 8259): UTF-8 only, no control
// character inside a string, no NUL in one. A lone \udc80 to \udcff is the
// byte 0x80 to 0xff, as JsonString writes a byte of no UTF-8 character.
class TJsonReader {
public:
  explicit TJsonReader(const std::string& text) : s_(text) {}

  TJson Whole() {
    TJson v = Value(0);
    Space();
    if (at_ != s_.size()) Fail("more after the JSON value");
    return v;
  }

private:
  // Far deeper than any manifest line; a bound, so that a line of brackets
  // can't exhaust the stack.
  static constexpr int kDeepest = 16;

  // A NUL or another control character is named as such wherever it stands.
  [[noreturn]] void Fail(const std::string& what) const {
    const unsigned char c = at_ < s_.size() ? static_cast<unsigned char>(s_[at_]) : ' ';
    const std::string reason = c == 0                               ? "a NUL"
                               : c < 0x20 && c != '\t' && c != '\r' ? "a control character"
                                                                    : what;
    throw TJsonProblem{reason + " at byte " + std::to_string(at_ + 1)};
  }
  void Space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n'))
      ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("broken JSON: expected '") + c + "'");
  }
  bool Word(std::string_view word) {
    if (s_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }

  TJson Value(int depth) {
    if (depth > kDeepest) Fail("nested too deeply");
    Space();
    if (at_ == s_.size()) Fail("broken JSON: cut short");
    TJson v;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind = TJson::Kind::Object;
      if (Take('}')) return v;
      do {
        Space();
        if (at_ == s_.size() || s_[at_] != '"') Fail("broken JSON: expected a name");
        std::string name = String();
        for (const auto& member : v.members)
          if (member.first == name) Fail("a name given twice");
        Expect(':');
        v.members.emplace_back(std::move(name), Value(depth + 1));
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++at_;
      v.kind = TJson::Kind::Array;
      if (Take(']')) return v;
      do v.items.push_back(Value(depth + 1));
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = TJson::Kind::String;
      v.text = String();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v.kind = TJson::Kind::Number;
      v.text = Number();
    } else if (Word("true")) {
      v.kind = TJson::Kind::True;
    } else if (Word("false")) {
      v.kind = TJson::Kind::False;
    } else if (Word("null")) {
      v.kind = TJson::Kind::Null;
    } else {
      Fail("broken JSON");
    }
    return v;
  }

  std::string Number() {
    const std::size_t from = at_;
    const auto digits = [&] {
      const std::size_t start = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ - start;
    };
    if (s_[at_] == '-') ++at_;
    if (at_ < s_.size() && s_[at_] == '0')
      ++at_;
    else if (digits() == 0)
      Fail("broken JSON: a number without digits");
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (digits() == 0) Fail("broken JSON: a number without digits");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (digits() == 0) Fail("broken JSON: a number without digits");
    }
    return s_.substr(from, at_ - from);
  }

  unsigned Hex4() {
    if (s_.size() - at_ < 4) Fail("broken JSON: a \\u escape cut short");
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[at_++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= unsigned(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= unsigned(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= unsigned(h - 'A' + 10);
      else
        Fail("broken JSON: a \\u escape without four hex digits");
    }
    return v;
  }

  static void PutUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  std::string String() {
    ++at_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_ == s_.size()) Fail("broken JSON: a string cut short");
      const unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) Fail("a control character");
      if (c >= 0x80) {
        const std::size_t n = Utf8SequenceAt(s_, at_);
        if (n == 0) Fail("invalid UTF-8");
        out.append(s_, at_, n);
        at_ += n;
        continue;
      }
      ++at_;
      if (c != '\\') {
        out += char(c);
        continue;
      }
      if (at_ == s_.size()) Fail("broken JSON: a string cut short");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && Word("\\u")) {
            const unsigned low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("a lone surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out += char(cp - 0xDC00);  // a byte of no UTF-8 character
            break;
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            Fail("a lone surrogate");
          }
          if (cp == 0) Fail("a NUL");
          PutUtf8(out, cp);
          break;
        }
        default: Fail("broken JSON: an unknown escape");
      }
    }
  }

  const std::string& s_;
  std::size_t at_ = 0;
};

// The value written back as compact JSON, strings as JsonString writes them.
std::string Written(const TJson& v) {
  switch (v.kind) {
    case TJson::Kind::Null: return "null";
    case TJson::Kind::True: return "true";
    case TJson::Kind::False: return "false";
    case TJson::Kind::Number: return v.text;
    case TJson::Kind::String: return JsonString(v.text);
    case TJson::Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? "," : "") + Written(v.items[i]);
      return out + "]";
    }
    case TJson::Kind::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < v.members.size(); ++i)
        out += (i ? "," : "") + JsonString(v.members[i].first) + ":" + Written(v.members[i].second);
      return out + "}";
    }
  }
  return {};
}

// A whole number from `least` to `most` written as JSON writes one, or none.
std::optional<long long> JsonWholeNumber(const TJson& v, long long least, long long most) {
  if (v.kind != TJson::Kind::Number) return std::nullopt;
  const bool negative = v.text.rfind('-', 0) == 0;
  const auto magnitude =
      WholeNumber(std::string_view(v.text).substr(negative ? 1 : 0), std::uint64_t(INT64_MAX));
  if (!magnitude) return std::nullopt;
  const long long n = negative ? -(long long)(*magnitude) : (long long)(*magnitude);
  return n >= least && n <= most ? std::optional(n) : std::nullopt;
}

// The member `name` of an object, or nullptr.
const TJson* Member(const TJson& object, const std::string& name) {
  for (const auto& [key, value] : object.members)
    if (key == name) return &value;
  return nullptr;
}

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
    std::string member = JsonString(name) + ":" + Written(value);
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

// The line of an input done, from a parsed manifest line; TJsonProblem for
// one that isn't such a line, nullopt for one that is but isn't kept
// (failed, or made by another chain).
std::optional<std::pair<std::pair<std::string, std::string>, std::string>> KeptLine(
    const std::string& line, const std::string& chain, bool hasLines) {
  const TJson v = TJsonReader(line).Whole();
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
    itsChain += (i > 3 ? "," : "") + JsonString(m[i].first) + ":" + Written(m[i].second);
  if (ChainOf(m, 3, width) != chain) return std::nullopt;

  const auto w = JsonWholeNumber(m[width].second, 1, kMaxPictureSide);
  const auto h = width + 1 < m.size() && m[width + 1].first == "height"
                     ? JsonWholeNumber(m[width + 1].second, 1, kMaxPictureSide)
                     : std::nullopt;
  if (!w || !h || !WithinPictureLimits(*w, *h))
    throw TJsonProblem{"no whole \"width\" and \"height\" of a picture"};
  TLinesResult result{0, int(*w), int(*h), {}};
  const TJson* lines = Member(v, "lines");
  if ((lines != nullptr) != hasLines || (lines && lines->kind != TJson::Kind::Array))
    throw TJsonProblem{hasLines ? "no \"lines\"" : "\"lines\" without a lines command"};
  for (const TJson& l : lines ? lines->items : std::vector<TJson>{}) {
    const TJson* step = Member(l, "step");
    const TJson* distance = Member(l, "distance");
    const TJson* votes = Member(l, "votes");
    const auto s = step ? JsonWholeNumber(*step, 0, kLastStep) : std::nullopt;
    const auto d = distance ? JsonWholeNumber(*distance, -kFarthest, kFarthest) : std::nullopt;
    const auto n = votes ? JsonWholeNumber(*votes, 0, INT32_MAX) : std::nullopt;
    if (!s || !d || !n) throw TJsonProblem{"a line without its whole step, distance and votes"};
    result.lines.push_back({int(*s), int(*d), int(*n)});
  }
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
  }
  const std::string& input = m[0].second.text;
  const std::string& output = m[1].second.text;
  if (DoneLine(input, output, status, itsChain, result.width, result.height,
               lines ? &result : nullptr, skew ? &*skew : nullptr) != line)
    throw TJsonProblem{
        "not as this program writes it (lines that don't fit its size, numbers "
        "written otherwise, more fields)"};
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
                     const TSkew* skew) {
  std::string line = ManifestHead(input, output, status) + "," + chain +
                     ",\"width\":" + std::to_string(width) +
                     ",\"height\":" + std::to_string(height);
  if (lines != nullptr) line += ",\"lines\":" + LinesArrayJson(*lines);
  if (skew != nullptr) line += ",\"skew\":" + SkewJson(*skew);
  return line + "}";
}

TKeptLines KeptLines(const std::string& text, const std::string& chain, bool hasLines) {
  TKeptLines kept;
  std::size_t at = 0, number = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short by a crash
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    try {
      if (auto one = KeptLine(line, chain, hasLines)) kept.lines[one->first] = one->second;
    } catch (const TJsonProblem& p) {
      kept.dropped.push_back("line " + std::to_string(number) + ": " + p.reason);
    } catch (const std::exception& e) {
      // The ends of a line outside any picture of its size.
      kept.dropped.push_back("line " + std::to_string(number) + ": " + e.what());
    }
  }
  return kept;
}
