#pragma once
// Errors carry the text the user sees. They are caught in exactly one place:
// the window's error box, or the batch tool's main().
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class EIntOverflow : public Exception {
public:
  EIntOverflow() : Exception("Integer overflow") {}
};

class ERangeError : public Exception {
public:
  ERangeError() : Exception("Range check error") {}
  // For a value refused before any work, saying which and the range.
  explicit ERangeError(const std::string& message) : Exception(message) {}
};

class EOutOfMemory : public Exception {
public:
  EOutOfMemory() : Exception("Out of memory") {}
  // For work refused before it starts, saying what it would need.
  explicit EOutOfMemory(const std::string& message) : Exception(message) {}
};

// A picture file or clipboard buffer that can't be decoded; the message names
// the source and the reason.
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};

// A file that can't be opened, read or written; the message names the file.
class EFileError : public Exception {
public:
  using Exception::Exception;
};

// What the user is shown for any exception: std::bad_alloc becomes
// "Out of memory", anything else its own message.
std::string UserMessage(const std::exception& e);
