#pragma once
// How much memory the machine has, for work that can tell beforehand that it
// would not fit.
#include <cstdint>
#include <optional>
#include <string>

// Where the system's files are: the process's own cgroup file (normally
// /proc/self/cgroup) and the cgroup file systems' mount point. Tests give a
// tree of their own.
struct TMemoryRoots {
  std::string selfCgroup = "/proc/self/cgroup";
  std::string cgroupMount = "/sys/fs/cgroup";
};

// The smallest memory limit set on the process's cgroup or any cgroup above
// it, cgroup v2 (memory.max, "max" being none) and cgroup v1
// (memory/.../memory.limit_in_bytes, whose huge "no limit" value is none);
// nullopt when none is set or nothing can be read. The limit is the total the
// cgroup may hold; what it holds now is not taken off, because callers count
// the memory their own work already holds, and the kernel reclaims the page
// cache that a cgroup's current use includes.
std::optional<std::uint64_t> CgroupMemoryLimit(const TMemoryRoots& roots);

// The machine's physical memory in bytes, lowered to the cgroup's memory
// limit when one is set (CgroupMemoryLimit of the system's own files); read
// once.
std::uint64_t PhysicalMemory();
