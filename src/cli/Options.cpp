#include "cli/Options.hpp"

#include <cstdlib>
#include <optional>

#include "cli/Names.hpp"
#include "machine/Threads.hpp"
#include "machine/WholeNumber.hpp"

namespace {

constexpr const char kStdio[] = "-";

const TOption* OptionNamed(std::string_view name) {
  for (const TOption& o : kOptions)
    if (o.Is(name) || (o.shortName != nullptr && name == o.shortName)) return &o;
  return nullptr;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

struct TGivenOption {
  const TOption* option;
  std::string value;
};

// The option of `kOptions` at args[i] and its value, advancing i past a value
// given as the next word; nullopt when args[i] is none of the table's.
std::optional<TGivenOption> OptionAt(const std::vector<std::string>& args, std::size_t& i) {
  const std::string& arg = args[i];
  for (const TOption& o : kOptions) {
    if (o.needs == nullptr) {
      if (arg == o.name) return TGivenOption{&o, {}};
      continue;
    }
    std::string value;
    if (arg == o.name || (o.shortName != nullptr && arg == o.shortName)) {
      if (i + 1 == args.size()) throw UsageError{arg + " needs " + o.needs};
      value = args[++i];
    } else if (StartsWith(arg, std::string(o.name) + "=")) {
      value = arg.substr(std::string(o.name).size() + 1);
    } else if (o.shortName != nullptr && StartsWith(arg, o.shortName)) {
      value = arg.substr(std::string(o.shortName).size());
    } else {
      continue;
    }
    if (value.empty()) throw UsageError{std::string(o.name) + " needs " + o.needs};
    return TGivenOption{&o, value};
  }
  return std::nullopt;
}

// The row a word names, whatever its value: "--name", "--name=...", "-jN".
const TOption* NamedIn(const std::string& arg) {
  if (const TOption* o = OptionNamed(arg.substr(0, arg.find('='))); o != nullptr) return o;
  for (const TOption& o : kOptions)
    if (o.shortName != nullptr && StartsWith(arg, o.shortName)) return &o;
  return nullptr;
}

// An option of the other form, told before its value is looked at.
[[noreturn]] void RefuseOtherForm(const TOption& option, bool batch) {
  if (batch && option.Is("--skew"))
    throw UsageError{
        "--skew is for one picture; with --out-dir the manifest has each page's skew "
        "from a deskew command"};
  if (batch)
    throw UsageError{std::string(option.name) +
                     " is for one picture; with --out-dir the manifest has the lines and "
                     "--votes-dir the votes pictures"};
  throw UsageError{std::string(option.name) + " needs --out-dir before it"};
}

[[noreturn]] void RefuseUnknown(const std::string& arg, bool batch) {
  if (!LooksLikeFile(arg)) throw UsageError{"unknown option " + QuotedName(arg)};
  throw UsageError{
      "unknown option " + QuotedName(arg) +
      (batch ? " (the INPUTs follow --, after the COMMANDs)"
             : " (a file name that starts with - goes after --, or as ./" + ShownName(arg) + ")")};
}

}  // namespace

TMode ModeOf(const std::vector<std::string>& args) {
  TMode mode = TMode::One;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return TMode::Help;
    if (arg == "--version") return TMode::Version;
    if (arg == "--out-dir" || StartsWith(arg, "--out-dir=")) mode = TMode::Batch;
    // Their values are no options, whatever their names.
    if (const TOption* o = OptionNamed(arg); o != nullptr && o->needs != nullptr) ++i;
    if (arg == "--" || arg == kStdio || arg.empty() || arg[0] != '-') break;
  }
  return mode;
}

std::size_t ScanOptions(const std::vector<std::string>& args, bool batch,
                        const std::function<void(const TOption&, const std::string&)>& take) {
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--" || arg.empty() || arg[0] != '-' || (!batch && arg == kStdio)) break;
    // The form before the value: --format without one, in the form with one
    // INPUT, is told that it needs --out-dir, not that it needs a value.
    if (const TOption* o = NamedIn(arg); o != nullptr && !(batch ? o->inBatch : o->inOneForm))
      RefuseOtherForm(*o, batch);
    const std::optional<TGivenOption> given = OptionAt(args, i);
    if (!given) RefuseUnknown(arg, batch);
    take(*given->option, given->value);
  }
  return i;
}

int JobsNumber(const std::string& what, const std::string& text) {
  const auto n = WholeNumber(text, kMostThreads);
  if (!n || *n < 1)
    throw UsageError{what + ": N must be a whole number from 1 to " + std::to_string(kMostThreads)};
  return int(*n);
}

int JobsFromEnvironment() {
  const char* value = std::getenv("LINEFINDER_THREADS");
  if (value == nullptr || *value == '\0') return 0;
  return JobsNumber(std::string("LINEFINDER_THREADS=") + value, value);
}
