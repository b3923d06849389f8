#include "machine/Memory.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string_view>
#include <vector>

#include "machine/WholeNumber.hpp"

namespace {

// cgroup v1 reports "no limit" as the largest page count times the page
// size, just under 2^63 whatever the page size; no real limit comes near.
constexpr std::uint64_t kLeastNoLimit = std::uint64_t(1) << 62;

// The first word of `file`, empty when it can't be read.
std::string FirstWord(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  in >> word;
  return word;
}

// The folders from `path`'s own up to the mount's root, under `mount`. A path
// that climbs out of the mount (a cgroup namespace shows the cgroups above
// it as "..") leaves only the root, which is then the namespace's own cgroup.
std::vector<std::string> FoldersUp(const std::string& mount, std::string_view path) {
  std::vector<std::string> folders{mount};
  if (path.find("..") != std::string_view::npos) return folders;
  std::string at = mount;
  std::size_t from = 0;
  while (from < path.size()) {
    const std::size_t slash = path.find('/', from);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > from) folders.push_back(at += "/" + std::string(path.substr(from, end - from)));
    from = end + 1;
  }
  std::reverse(folders.begin(), folders.end());
  return folders;
}

// Whether the comma-separated `controllers` list "memory".
bool ListsMemory(std::string_view controllers) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = controllers.find(',', from);
    if (controllers.substr(from, comma - from) == "memory") return true;
    if (comma == std::string_view::npos) return false;
    from = comma + 1;
  }
}

std::uint64_t Measure() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  const std::uint64_t bytes =
      pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : UINT64_MAX;
  const std::optional<std::uint64_t> limit = CgroupMemoryLimit(TMemoryRoots{});
  return limit ? std::min(bytes, *limit) : bytes;
}

}  // namespace

std::optional<std::uint64_t> CgroupMemoryLimit(const TMemoryRoots& roots) {
  std::optional<std::uint64_t> least;
  const auto take = [&](const std::string& file) {
    // "max" and anything else that is no number is no limit.
    if (const auto limit = WholeNumber(FirstWord(file), UINT64_MAX);
        limit && *limit < kLeastNoLimit)
      least = std::min(least.value_or(UINT64_MAX), *limit);
  };
  std::ifstream self(roots.selfCgroup);
  // Without the process's own file, the mount's root is all there is to go by.
  if (!self.is_open()) {
    take(roots.cgroupMount + "/memory.max");
    return least;
  }
  // Each line is "hierarchy:controllers:path"; cgroup v2's is "0::path".
  for (std::string line; std::getline(self, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view text(line);
    const std::string_view hierarchy = text.substr(0, first);
    const std::string_view controllers = text.substr(first + 1, second - first - 1);
    const std::string_view path = text.substr(second + 1);
    if (hierarchy == "0" && controllers.empty()) {
      for (const std::string& folder : FoldersUp(roots.cgroupMount, path))
        take(folder + "/memory.max");
    } else if (ListsMemory(controllers)) {
      for (const std::string& folder : FoldersUp(roots.cgroupMount + "/memory", path))
        take(folder + "/memory.limit_in_bytes");
    }
  }
  return least;
}

std::uint64_t PhysicalMemory() {
  static const std::uint64_t bytes = Measure();
  return bytes;
}
