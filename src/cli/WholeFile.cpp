/*
 * Reads a descriptor, or a file it opens, to the end into a string, 64 KiB at a time.
 */
#include "cli/WholeFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool ReadWholeStream(int fd, std::string& text) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // An interrupted read is retried, not taken as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buf, std::size_t(n));
  }
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ReadWholeStream(fd, text);
  // Saved so that close can't overwrite the read's errno.
  const int error = errno;
  ::close(fd);
  errno = error;
  return read;
}
