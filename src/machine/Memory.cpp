#include "machine/Memory.hpp"

#include <unistd.h>

#include <fstream>
#include <string>

#include "machine/WholeNumber.hpp"

namespace {

std::uint64_t Measure() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  std::uint64_t bytes =
      pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : UINT64_MAX;
  // cgroup v2 writes "max" when there is no limit.
  std::ifstream limitFile("/sys/fs/cgroup/memory.max");
  std::string limit;
  if (limitFile >> limit)
    if (const auto most = WholeNumber(limit, UINT64_MAX)) bytes = std::min(bytes, *most);
  return bytes;
}

}  // namespace

std::uint64_t PhysicalMemory() {
  static const std::uint64_t bytes = Measure();
  return bytes;
}
