#pragma once
// Helpers shared by the robustness tests: scratch folders, files, resident
// memory, and the malformed files with their messages for any source name.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BmpMalformed.hpp"
#include "Sanitizers.hpp"
#include "TestFiles.hpp"

namespace robustness {

namespace fs = std::filesystem;

// Lowers this process's soft address-space limit to what it uses now plus
// `headroom`, and restores it on destruction.
class AddressSpaceLimit {
public:
  explicit AddressSpaceLimit(std::size_t headroom) {
    getrlimit(RLIMIT_AS, &saved_);
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) throw std::runtime_error("statm");
    std::fclose(f);
    const rlimit lowered{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + headroom, saved_.rlim_max};
    if (setrlimit(RLIMIT_AS, &lowered) != 0) throw std::runtime_error("setrlimit");
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
  rlimit saved_{};
};

// The table's message with "pic.bmp" replaced by the source the reader is given.
inline std::string MessageFor(const Malformed& m, const std::string& source) {
  const std::string prefix = "pic.bmp";
  if (m.message.rfind(prefix, 0) != 0) throw std::logic_error("unexpected message " + m.message);
  return source + m.message.substr(prefix.size());
}

// The same through a reader of every format, which hands a file to the BMP
// reader only when it starts like one.
inline std::string MessageForAnyReader(const Malformed& m, const std::string& source) {
  const std::string message = MessageFor(m, source);
  const std::string notBmp = ": not a BMP file";
  if (message.size() > notBmp.size() && message.ends_with(notBmp))
    return message.substr(0, message.size() - notBmp.size()) + ": not a BMP, PNG or JPEG file";
  return message;
}

// Resident memory of this process in bytes.
inline std::size_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long size = 0, resident = 0;
  const int read = f ? std::fscanf(f, "%lu %lu", &size, &resident) : 0;
  if (f) std::fclose(f);
  if (read != 2) throw std::runtime_error("can't read /proc/self/statm");
  return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

}  // namespace robustness
