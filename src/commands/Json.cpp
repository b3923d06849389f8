#include "commands/Json.hpp"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "machine/WholeNumber.hpp"

// Returns the length of the valid UTF-8 sequence starting at i (which must be below the size), or
// 0. The second byte's range is narrowed by the lead byte to refuse overlong forms, surrogates and
// code points past U+10FFFF. Later bytes need only be continuation bytes. For example, E0 9F 80
// fails because 0x9F is below the 0xA0 floor. Lead bytes C0, C1, F5 and above, and lone
// continuation bytes, return 0.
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
  // Since i is below the size, the subtraction cannot wrap, and all n bytes are known to exist
  // before any of them is read.
  if (text.size() - i < n || at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

namespace {

// A byte of no UTF-8 character stands for itself as this lone low surrogate,
// and only such a byte: 0x80 to 0xff.
constexpr unsigned kByteSurrogates = 0xDC00;

// Writes four lowercase hex digits; the codes passed here are all below 0x10000, so the 7
// characters fit the buffer.
std::string UnicodeEscape(unsigned code) {
  char esc[8];
  std::snprintf(esc, sizeof esc, "\\u%04x", code);
  return esc;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8SequenceAt(text, i);
    if (n == 0) {
      out += UnicodeEscape(kByteSurrogates + c);
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += UnicodeEscape(c);
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out + "\"";
}

// A byte of 0 stands for no position; the reader always reports at least 1.
std::string TJsonProblem::Message() const {
  return byte == 0 ? reason : reason + " at byte " + std::to_string(byte);
}

namespace {

class TJsonReader {
public:
  explicit TJsonReader(const std::string& text) : s_(text) {}

  // Only whitespace may follow the value.
  TJson Whole() {
    TJson v = Value(0);
    Space();
    if (at_ != s_.size()) Fail("more after the JSON value");
    return v;
  }

private:
  // Far deeper than any manifest line.
  static constexpr int kDeepest = 16;

  // A NUL or control byte at the failing position is named instead of `what`, as the likelier
  // cause; tab and CR are excluded. At the end of the text, c is a space, so `what` stands.
  [[noreturn]] void Fail(const std::string& what) const {
    const unsigned char c = at_ < s_.size() ? static_cast<unsigned char>(s_[at_]) : ' ';
    const std::string reason = c == 0                               ? "a NUL"
                               : c < 0x20 && c != '\t' && c != '\r' ? "a control character"
                                                                    : what;
    throw TJsonProblem{reason, at_ + 1};
  }
  void Space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n'))
      ++at_;
  }
  // Skips whitespace before looking, so callers need not.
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
  // Skips no whitespace; Value has already skipped it.
  bool Word(std::string_view word) {
    if (s_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }

  TJson Value(int depth) {
    // Depth 0 is the top value, so the top value plus 16 nested levels are accepted and the 17th
    // nested level fails.
    if (depth > kDeepest) Fail("nested too deeply");
    Space();
    if (at_ == s_.size()) Fail("broken JSON: cut short");
    TJson v;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind = TJson::Kind::Object;
      if (Take('}')) return v;
      // One look-up a name, so that a line of many names reads in time
      // proportional to its length.
      std::unordered_set<std::string> names;
      do {
        Space();
        if (at_ == s_.size() || s_[at_] != '"') Fail("broken JSON: expected a name");
        std::string name = String();
        // A repeated name is refused, so Member's first match is the only one.
        if (!names.insert(name).second) Fail("a name given twice");
        Expect(':');
        v.members.emplace_back(std::move(name), Value(depth + 1));
      } while (Take(','));
      Expect('}');
      v.members.shrink_to_fit();
    } else if (c == '[') {
      ++at_;
      v.kind = TJson::Kind::Array;
      if (Take(']')) return v;
      do v.items.push_back(Value(depth + 1));
      while (Take(','));
      Expect(']');
      // A long array holds no room for more items than it has.
      v.items.shrink_to_fit();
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

  // Checks the JSON number grammar and returns the text unconverted. For example, "-012" takes
  // only "-0", and the leftover "12" then fails the caller, such as Expect(']') inside an array.
  std::string Number() {
    const std::size_t from = at_;
    const auto digits = [&] {
      const std::size_t start = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ - start;
    };
    // Value has checked that at_ is not at the end, so this read stays in the text.
    if (s_[at_] == '-') ++at_;
    // A leading 0 is the whole integer part; a digit after it is left over.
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
    // Checks that four characters remain before reading any of them.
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

  // Receives only non-surrogate code points up to U+10FFFF, because String filters out the others.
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

  // at_ must be at the opening quote. Raw bytes from 0x80 up must form valid UTF-8, and raw
  // controls are refused.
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
          } else if (cp >= kByteSurrogates + 0x80 && cp <= kByteSurrogates + 0xFF) {
            out += char(cp - kByteSurrogates);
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

  // Refers to the caller's text, which must outlive the reader; ReadJson's argument lives for the
  // whole read.
  const std::string& s_;
  std::size_t at_ = 0;
};

}  // namespace

TJson ReadJson(const std::string& text) { return TJsonReader(text).Whole(); }

// Writes no whitespace and keeps members in their parsed order.
std::string WrittenJson(const TJson& v) {
  switch (v.kind) {
    case TJson::Kind::Null: return "null";
    case TJson::Kind::True: return "true";
    case TJson::Kind::False: return "false";
    case TJson::Kind::Number: return v.text;
    case TJson::Kind::String: return JsonString(v.text);
    case TJson::Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.items.size(); ++i)
        out += (i ? "," : "") + WrittenJson(v.items[i]);
      return out + "]";
    }
    case TJson::Kind::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < v.members.size(); ++i)
        out += (i ? "," : "") + JsonString(v.members[i].first) + ":" +
               WrittenJson(v.members[i].second);
      return out + "}";
    }
  }
  // Reached only for a kind outside the enumeration.
  return {};
}

// Strips a leading minus and reads the rest with WholeNumber, capped at INT64_MAX, so negating it
// cannot overflow. It returns nullopt when WholeNumber gives nothing or the value lies outside
// least..most. For example, "-5" with a range of 0 to 10 gives nullopt.
std::optional<long long> JsonWholeNumber(const TJson& v, long long least, long long most) {
  if (v.kind != TJson::Kind::Number) return std::nullopt;
  const bool negative = v.text.rfind('-', 0) == 0;
  const auto magnitude =
      WholeNumber(std::string_view(v.text).substr(negative ? 1 : 0), std::uint64_t(INT64_MAX));
  if (!magnitude) return std::nullopt;
  const long long n = negative ? -(long long)(*magnitude) : (long long)(*magnitude);
  return n >= least && n <= most ? std::optional(n) : std::nullopt;
}

// A linear search returning the first member with that name, or nullptr when there is none.
const TJson* Member(const TJson& object, const std::string& name) {
  for (const auto& [key, value] : object.members)
    if (key == name) return &value;
  return nullptr;
}
