#include "cli/InputLists.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/Commands.hpp"
#include "cli/Names.hpp"
#include "cli/WholeFile.hpp"

namespace {

// The bytes of a list of INPUTs given to `option`.
std::string ReadListText(const std::string& option, const std::string& list) {
  std::string text;
  if (list == kStdio) {
    if (!ReadWholeStream(STDIN_FILENO, text))
      throw UsageError{option + " -: standard input: " + std::string(std::strerror(errno))};
  } else if (!ReadWholeFile(list, text)) {
    throw UsageError{option + ": " + ShownName(list) + ": " + std::strerror(errno)};
  }
  return text;
}

// The pieces of `text` each ended by `end` (the last one may lack it), less
// the empty ones.
std::vector<std::string> Split(const std::string& text, char end) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t stop = text.find(end, at);
    if (stop == std::string::npos) stop = text.size();
    if (stop > at) pieces.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return pieces;
}

}  // namespace

std::vector<std::string> ReadList(const std::string& list) {
  std::vector<std::string> lines;
  for (std::string line : Split(ReadListText("--inputs", list), '\n')) {
    if (line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ReadNulList(const std::string& list) {
  return Split(ReadListText("--inputs0", list), '\0');
}
