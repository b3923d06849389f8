#pragma once
// The pictures of a batch run as work items: every INPUT with the names of
// its output and votes picture, guarded before any work against names that
// collide, replace one another or can't be a file.
#include <string>
#include <vector>

#include "cli/BatchOptions.hpp"

struct TItem {
  std::string input, output, votes;  // votes empty: none
  // With --manifest and --resume: the earlier run's line for it, as a
  // skipped one; empty when that run didn't find it ok.
  std::string kept;
};

// The inputs of this shard (the command line's, then those of the lists) as
// work items. Every output name is checked over the whole list, so that the
// shards of one list agree on what is refused; UsageError for what is.
std::vector<TItem> WorkItems(const TBatchArguments& batch);

// Whether a path holds a NUL byte, which no file can have: the system would
// read the path only up to the NUL, another file's name. Such an INPUT fails
// alone, and no file is looked at for it.
bool HoldsNul(const std::string& path);

// The message of an INPUT that HoldsNul.
std::string NulPathError(const std::string& path);
