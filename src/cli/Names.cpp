#include "cli/Names.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands/Json.hpp"

namespace {

// The length of the character at name[i] that can be shown as it is, or 0
// for a byte that must be escaped.
std::size_t ShowableAt(const std::string& name, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(name[i]);
  if (c < 0x20 || c == 0x7F) return 0;
  const std::size_t n = Utf8SequenceAt(name, i);
  // U+0080 to U+009F: C1 controls, CSI among them.
  if (n == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) return 0;
  return n;
}

std::string Escaped(unsigned char c) {
  switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      return octal;
    }
  }
}

// Runs of characters shown as they are go between single quotes, runs of
// bytes that aren't inside $'...'.
std::string ShellQuoted(const std::string& name) {
  std::string out;
  bool inPlain = false, inEscaped = false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = ShowableAt(name, i);
    if (n == 0) {
      if (inPlain) out += '\'';
      if (!inEscaped) out += "$'";
      inPlain = false;
      inEscaped = true;
      out += Escaped(static_cast<unsigned char>(name[i]));
      ++i;
      continue;
    }
    if (inEscaped) out += '\'';
    if (!inPlain) out += '\'';
    inEscaped = false;
    inPlain = true;
    if (name[i] == '\'')
      out += "'\\''";
    else
      out.append(name, i, n);
    i += n;
  }
  if (inPlain || inEscaped) out += '\'';
  return out;
}

}  // namespace

bool NeedsQuoting(const std::string& name) {
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = ShowableAt(name, i);
    if (n == 0) return true;
    i += n;
  }
  return false;
}

std::string ShownName(const std::string& name) {
  return NeedsQuoting(name) ? ShellQuoted(name) : name;
}

std::string QuotedName(const std::string& name) {
  return NeedsQuoting(name) ? ShellQuoted(name) : "'" + name + "'";
}

std::string ShowNamesIn(const std::string& message, std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) { return n.empty() || !NeedsQuoting(n); });
  if (names.empty()) return message;
  // The longest first, so that a name inside a longer one (an INPUT's name
  // inside its output's path) doesn't break the longer one's quoting.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out;
  for (std::size_t i = 0; i < message.size();) {
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
      return message.compare(i, n.size(), n) == 0;
    });
    if (found != names.end()) {
      out += ShellQuoted(*found);
      i += found->size();
    } else {
      out += message[i++];
    }
  }
  return out;
}

bool LooksLikeFile(const std::string& word) {
  std::error_code error;
  return word.find_first_of("./") != std::string::npos || std::filesystem::exists(word, error);
}
