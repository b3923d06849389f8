/*
 * Reads the usable cores once and keeps each thread's budget in a thread_local that nested
 * TThreadLimits lower and then restore in stack order.
 */
#include "machine/Threads.hpp"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "machine/WholeNumber.hpp"

namespace {

// cgroup v2's "max" file: "QUOTA PERIOD" or "max PERIOD". 0 when unlimited
// or unreadable.
int CgroupQuotaCores() {
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || period <= 0) return 0;
  // Capping at INT64_MAX - period keeps q + period - 1 below INT64_MAX, so rounding up cannot
  // overflow.
  const auto q = WholeNumber(quota, std::uint64_t(INT64_MAX - period));
  if (!q || *q == 0) return 0;
  // Rounds up: a quota of 150000 over a period of 100000 gives 2 cores; anything above
  // kMostThreads is cut to it.
  return int(std::min<long long>((static_cast<long long>(*q) + period - 1) / period, kMostThreads));
}

int ReadUsableCores() {
  int cores = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores <= 0) cores = int(std::max(1u, std::thread::hardware_concurrency()));
  if (const int quota = CgroupQuotaCores(); quota > 0) cores = std::min(cores, quota);
  return std::max(1, cores);
}

thread_local int tBudget = 0;  // 0: no limit set on this thread

}  // namespace

int UsableCores() {
  static const int cores = ReadUsableCores();
  return cores;
}

int ThreadBudget() { return tBudget > 0 ? tBudget : UsableCores(); }

TThreadLimit::TThreadLimit(int most) : previous_(tBudget) {
  // A nested limit can only lower the budget: with 4 already set, TThreadLimit(8) keeps 4.
  tBudget = std::max(1, tBudget > 0 ? std::min(tBudget, most) : most);
}

TThreadLimit::~TThreadLimit() { tBudget = previous_; }
