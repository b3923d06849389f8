#pragma once
// What a batch tells while it runs: the manifest lines in the order of the
// INPUTs, the failures and the progress on standard error, the summary after
// it, and its exit status.
#include <cstddef>

#include "cli/ManifestFile.hpp"
#include "cli/Workers.hpp"

// Writes the manifest lines in the order of the items as the workers finish
// them, tells the failures and shows the progress, until every worker has
// ended or a stopped run has waited long enough. The exit status; the
// process ends here, without the pictures still under way, when it can't
// wait for them, and by SIGPIPE when the manifest's reader has gone away.
int ReportUntilDone(TWorkerPool& pool, std::size_t items, const TManifestFile& manifest);
