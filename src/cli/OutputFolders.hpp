#pragma once
// The folders a batch writes into, DIR and VDIR: checked before any is made,
// made once every path is checked, and cleared of what a killed run left.
#include <vector>

#include "cli/BatchOptions.hpp"
#include "cli/WorkItems.hpp"

// EFileError for a folder of the run that can't be made, before any is.
void CheckFolders(const TBatchArguments& batch);

// Makes DIR and VDIR when they are missing; EFileError naming the one that
// can't be made.
void MakeFolders(const TBatchArguments& batch);

// A run killed with SIGKILL between naming a temporary and renaming it
// leaves that temporary behind; the run that resumes it removes those of the
// files it is about to write, and no other shard's.
void RemoveLeftovers(const std::vector<TItem>& items);
