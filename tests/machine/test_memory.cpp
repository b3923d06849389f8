// The memory limit of the process's cgroups, read from a tree of files made
// here in the layout the system gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.hpp"
#include "machine/Memory.hpp"

namespace {

// An empty optional is how CgroupMemoryLimit reports that no limit applies.
constexpr std::optional<std::uint64_t> kNone;

// Files under the mount, as (path below it, contents).
using TFiles = std::vector<std::pair<std::string, std::string>>;

// The result is the smallest limit found at any level from the mount's root down to the process's
// group, across the v1 memory controller and v2 alike.
TEST(CgroupMemoryLimit, TheSmallestLimitOfEveryLevelOfBothVersions) {
  struct Case {
    const char* what;
    // Lines of /proc/self/cgroup: "0::" marks v2, and a numbered line naming memory among its
    // controllers marks v1.
    const char* self;  // /proc/self/cgroup; nullptr for none
    TFiles files;
    std::optional<std::uint64_t> expected;
  };
  // In v1, 9223372036854771712 and 9223372036854710272 mean no limit, so they never count as a
  // limit. A limit that is not a number gives no limit. A path leaving the namespace falls back to
  // the root alone.
  const Case cases[] = {
      {"v2, the job's limit below a looser one above it",
       "0::/slurm/job7/step0\n",
       {{"memory.max", "max\n"},
        {"slurm/memory.max", "64000000000\n"},
        {"slurm/job7/memory.max", "8000000000\n"},
        {"slurm/job7/step0/memory.max", "max\n"}},
       8'000'000'000},
      {"v2, the tighter limit above the process's own",
       "0::/a/b\n",
       {{"a/memory.max", "1000\n"}, {"a/b/memory.max", "5000\n"}},
       1000},
      {"v2, max at every level",
       "0::/a\n",
       {{"memory.max", "max\n"}, {"a/memory.max", "max\n"}},
       kNone},
      {"v2, files missing at some levels", "0::/a/b/c\n", {{"a/memory.max", "4096\n"}}, 4096},
      {"v2, the namespace's root", "0::/\n", {{"memory.max", "2048\n"}}, 2048},
      {"v2, a path out of the namespace: only the root",
       "0::/../other\n",
       {{"memory.max", "3000\n"}, {"other/memory.max", "10\n"}},
       3000},
      {"v2, a limit that is no number", "0::/a\n", {{"a/memory.max", "lots\n"}}, kNone},
      {"v1, the memory controller's limit",
       "12:cpu,cpuacct:/job\n5:memory:/job\n1:name=systemd:/job\n",
       {{"memory/job/memory.limit_in_bytes", "6000000000\n"},
        {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
       6'000'000'000},
      {"v1, the no-limit value of 4 KB and of 64 KB pages",
       "5:memory:/job\n",
       {{"memory/job/memory.limit_in_bytes", "9223372036854771712\n"},
        {"memory/memory.limit_in_bytes", "9223372036854710272\n"}},
       kNone},
      {"v1 among other controllers, nested",
       "7:blkio,memory:/a/b\n",
       {{"memory/a/memory.limit_in_bytes", "700\n"}, {"memory/a/b/memory.limit_in_bytes", "900\n"}},
       700},
      {"v1 and v2 both: the smaller",
       "5:memory:/j\n0::/j\n",
       {{"memory/j/memory.limit_in_bytes", "5000\n"}, {"j/memory.max", "4000\n"}},
       4000},
      {"a controller named like memory is not it",
       "5:memory_extra:/j\n",
       {{"memory/j/memory.limit_in_bytes", "100\n"}},
       kNone},
      {"no cgroup file: the mount's root alone", nullptr, {{"memory.max", "123456\n"}}, 123456},
      {"no cgroup file and no limit files", nullptr, {}, kNone},
      {"an empty cgroup file", "", {{"memory.max", "10\n"}}, kNone},
  };
  // Each case gets its own scratch tree, so no files carry over between cases.
  for (const Case& c : cases) {
    const TScratchFolder tree("cgroup");
    // Roots aimed at the scratch tree stand in for the system's files.
    const TMemoryRoots roots{tree / "self-cgroup", tree / "mount"};
    // The mount folder exists even in cases with no limit files.
    std::filesystem::create_directories(roots.cgroupMount);
    // A null self leaves the cgroup file absent, which is unlike an empty one: absent still reads
    // the mount's root, while empty gives no limit.
    if (c.self != nullptr) WriteText(roots.selfCgroup, c.self);
    for (const auto& [path, text] : c.files) {
      const std::filesystem::path file = std::filesystem::path(roots.cgroupMount) / path;
      // Nested paths such as memory/job/... need their folders made first.
      std::filesystem::create_directories(file.parent_path());
      WriteText(file.string(), text);
    }
    EXPECT_EQ(CgroupMemoryLimit(roots), c.expected) << c.what;
  }
}

TEST(CgroupMemoryLimit, ThePhysicalMemoryIsNoMoreThanTheSystemsOwnLimit) {
  // Default roots read the running system's own files.
  const std::optional<std::uint64_t> limit = CgroupMemoryLimit(TMemoryRoots{});
  EXPECT_GT(PhysicalMemory(), 0u);
  if (limit) {
    // Where the system sets a limit, PhysicalMemory must report no more than it.
    EXPECT_LE(PhysicalMemory(), *limit);
  }
}

}  // namespace
