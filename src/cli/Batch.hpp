#pragma once
// The batch mode: many pictures through the same commands, on every core,
// with a JSON Lines manifest on standard output.
#include "cli/BatchOptions.hpp"

// Reads the list, checks the names and runs the batch. The exit status: 0,
// 1 when any input failed or the manifest couldn't be written, 128 + the
// signal after SIGINT or SIGTERM. Before any work: UsageError for a wrong
// argument, EFileError for a folder that can't be made or a manifest that
// can't be read or opened. Ends the process by SIGPIPE when the manifest's
// reader has gone away.
int RunBatch(const TBatchArguments& batch);
