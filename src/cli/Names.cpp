#include "cli/Names.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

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

// The edits from a to b: letters added, dropped or changed, and two side by
// side swapped (the optimal string alignment distance).
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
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

bool LooksLikeOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

std::string NearestName(std::string_view word, const std::vector<std::string>& names) {
  constexpr std::size_t kFarthest = 2;
  std::string nearest;
  std::size_t best = std::min(kFarthest + 1, word.size());
  for (const std::string& name : names)
    if (const std::size_t d = EditDistance(word, name); d < best) {
      best = d;
      nearest = name;
    }
  return nearest;
}
