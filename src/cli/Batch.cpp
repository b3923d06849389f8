/*
 * Runs one batch in a fixed order. The work items, the folders and the manifest are all checked
 * before any folder is made. Leftovers are removed only on resume, and the workers start only
 * after the manifest is open.
 */
#include "cli/Batch.hpp"

#include "cli/ManifestFile.hpp"
#include "cli/OutputFolders.hpp"
#include "cli/Report.hpp"
#include "cli/StopSignals.hpp"
#include "cli/WorkItems.hpp"
#include "cli/Workers.hpp"

int RunBatch(const TBatchArguments& batch) {
  // Every path is checked before anything is made.
  std::vector<TItem> items = WorkItems(batch);
  CheckFolders(batch);
  TManifestFile manifest(batch, items);
  MakeFolders(batch);
  if (batch.resume) RemoveLeftovers(items);
  manifest.Open();
  const TStopSignals signals;
  TWorkerPool pool(batch, items);
  return ReportUntilDone(pool, items.size(), manifest);
}
