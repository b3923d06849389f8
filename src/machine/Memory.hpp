#pragma once
// How much memory the machine has, for work that can tell beforehand that it
// would not fit.
#include <cstdint>

// The machine's physical memory in bytes, lowered to the cgroup's memory
// limit when one is set; read once.
std::uint64_t PhysicalMemory();
