// libFuzzer target for the JSON reader that takes an earlier manifest's lines
// back (ReadJson). Every input must end either in a value or in TJsonProblem
// with a reason and a byte within the text or just past its end; any other
// exception, a sanitizer report or a broken promise is a crash. For a value:
//
// - it is nested no deeper than the reader's bound, no string holds a NUL,
//   and no object names a member twice, so Member finds each member;
// - WrittenJson of it reads back as the same value, and that value is
//   written as the same text again;
// - a number JsonWholeNumber takes is written the way std::to_string writes
//   it ("-0" aside): the reader left no leading zero, sign or fraction in it.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/Json.hpp"

namespace {

// ReadJson's bound on nesting: the outermost value and 16 levels inside it.
constexpr int kMostLevels = 17;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

void Check(const TJson& v, int level) {
  if (level > kMostLevels) Broken("a value nested deeper than the bound");
  switch (v.kind) {
    case TJson::Kind::String:
      if (v.text.find('\0') != std::string::npos) Broken("a NUL in a string");
      break;
    case TJson::Kind::Number:
      if (const auto n = JsonWholeNumber(v, LLONG_MIN, LLONG_MAX))
        if (std::to_string(*n) != v.text && v.text != "-0")
          Broken("a whole number written otherwise than std::to_string writes it");
      break;
    case TJson::Kind::Array:
      for (const TJson& item : v.items) Check(item, level + 1);
      break;
    case TJson::Kind::Object:
      for (const auto& [name, value] : v.members) {
        if (name.find('\0') != std::string::npos) Broken("a NUL in a name");
        if (Member(v, name) != &value) Broken("a name given twice, or Member finds another");
        Check(value, level + 1);
      }
      break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TJson v;
  try {
    v = ReadJson(text);
  } catch (const TJsonProblem& p) {
    if (p.reason.empty()) Broken("a problem without its reason");
    if (p.byte == 0 || p.byte > size + 1) Broken("a problem outside the text");
    return 0;
  }
  Check(v, 1);
  const std::string written = WrittenJson(v);
  TJson again;
  try {
    again = ReadJson(written);
  } catch (const TJsonProblem& p) {
    std::fprintf(stderr, "%s\n", p.Message().c_str());
    Broken("a value written back that doesn't read");
  }
  if (!(again == v)) Broken("a value written back that reads as another");
  if (WrittenJson(again) != written) Broken("a value written back as another text");
  return 0;
}
