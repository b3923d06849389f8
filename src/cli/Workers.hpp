#pragma once
// The batch's workers: each takes the next picture until none is left or the
// run is asked to stop, runs the COMMANDs on it and writes its files.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/BatchOptions.hpp"
#include "cli/WorkItems.hpp"
#include "machine/MemoryBudget.hpp"

// Whether the item's output, and its votes picture when it has one, exist,
// aren't empty and are newer than its input: what --resume skips.
bool UpToDate(const TItem& item);

// One picture from its file to its outputs; its manifest line, and the
// message for standard error when it failed.
struct TDone {
  std::string line;   // empty: none to write (its manifest line was written at the start)
  std::string error;  // empty unless failed
  bool failed = false, skipped = false;
};

struct TCounts {
  std::size_t done = 0, failed = 0, skipped = 0;
};

// The workers and what they have finished and not yet reported. Members
// after `mutex` are guarded by it.
class TWorkerPool {
public:
  // --jobs is the cores to use. Each worker gets its share: one core when
  // every worker has pictures, more when there are fewer pictures than cores.
  // Without any thread to be had, the work is done here, before this returns.
  TWorkerPool(const TBatchArguments& batch, const std::vector<TItem>& items);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  std::mutex mutex;
  std::condition_variable changed;        // a picture finished, or a worker ended
  std::map<std::size_t, TDone> finished;  // not yet written, by position
  std::vector<std::string> errors;        // not yet told on standard error
  std::size_t running = 0;                // workers not yet ended
  TCounts counts;

private:
  void Work();

  const TBatchArguments& batch_;
  const std::vector<TItem>& items_;
  // The memory left to the run, shared by the workers' lines commands of
  // every distance.
  TMemoryBudget memory_;
  int coresPerWorker_ = 1;
  std::size_t next_ = 0;  // guarded by mutex
  std::vector<std::thread> threads_;
};
