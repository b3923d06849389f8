#pragma once
// JSON as the report and the batch tool's manifest write it, and the strict
// reader that takes a manifest line back. A JSON string here is bytes: a
// byte of no UTF-8 character is written as a lone surrogate \udc80 to \udcff,
// as Python's surrogateescape does, and read back as that byte, so that a
// file name of any bytes but NUL survives the round trip.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the
// byte there doesn't start one (stray continuation bytes, overlong forms,
// surrogates, beyond U+10FFFF, cut short). i must be below text.size().
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i);

// A JSON string literal of any bytes: quotes, backslashes and control bytes
// escaped, and each byte outside well-formed UTF-8 written as a lone
// surrogate \udcXX, so that os.fsencode(json.loads(...)) in Python gives the
// bytes back.
std::string JsonString(const std::string& text);

// A JSON value as read: a number keeps its text, a string its bytes, an
// object its members in their order.
struct TJson {
  enum class Kind { Null, True, False, Number, String, Array, Object } kind = Kind::Null;
  std::string text;
  std::vector<TJson> items;
  std::vector<std::pair<std::string, TJson>> members;

  friend bool operator==(const TJson&, const TJson&) = default;
};

// Why a text isn't a JSON value ReadJson takes, and the byte (from 1) where
// that shows; byte 0 for a value that reads but isn't the one its reader
// wants.
struct TJsonProblem {
  std::string reason;
  std::size_t byte = 0;

  // "REASON at byte N", or the reason alone for byte 0.
  std::string Message() const;
};

// The one JSON value of `text` (RFC 8259, strictly: UTF-8 only, no control
// character or NUL inside a string, no name twice in an object, nothing
// after the value), nested at most 16 deep so that a line of brackets can't
// exhaust the stack. A \udc80 to \udcff alone is that byte, as JsonString
// writes it. A NUL or another control character is the reason wherever it
// stands. Throws TJsonProblem.
TJson ReadJson(const std::string& text);

// The value written back as compact JSON, numbers as their text and strings
// as JsonString writes them: a value ReadJson gave reads back as itself.
std::string WrittenJson(const TJson& v);

// A whole number from `least` to `most` written as JSON writes one (no
// fraction, no exponent), or none for any other value.
std::optional<long long> JsonWholeNumber(const TJson& v, long long least, long long most);

// The member `name` of an object, or nullptr (also for a value that isn't an
// object).
const TJson* Member(const TJson& object, const std::string& name);
