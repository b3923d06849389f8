/*
 * Checks the batch's output folders, makes them, and clears leftover temporaries beside the files
 * the items will write. CheckFolders only inspects each folder through FolderProblem, so every
 * problem is raised before MakeFolders creates anything.
 */
#include "cli/OutputFolders.hpp"

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "bitmap/Errors.hpp"
#include "cli/Names.hpp"
#include "cli/RunPaths.hpp"
#include "formats/FileBytes.hpp"

namespace fs = std::filesystem;

void CheckFolders(const TBatchArguments& batch) {
  for (const auto& [option, dir] :
       {std::pair("--out-dir", batch.outDir), std::pair("--votes-dir", batch.votesDir)})
    if (!dir.empty())
      if (const std::string problem = FolderProblem(option, dir); !problem.empty())
        throw EFileError(problem);
}

void MakeFolders(const TBatchArguments& batch) {
  for (const std::string& dir : {batch.outDir, batch.votesDir}) {
    std::error_code error;
    // An empty DIR or VDIR is skipped, and create_directories returning false with no error, as
    // when the folder already exists, is no failure.
    if (!dir.empty() && !fs::is_directory(dir, error) && !fs::create_directories(dir, error) &&
        error)
      throw EFileError(ShownName(dir) + ": " + error.message());
  }
}

void RemoveLeftovers(const std::vector<TItem>& items) {
  // Grouping by folder scans each folder once for its own names; "x.png" with no folder part lands
  // under "" and is scanned as ".".
  std::map<std::string, std::set<std::string>> byFolder;
  for (const TItem& item : items)
    for (const std::string* file : {&item.output, &item.votes})
      if (!file->empty() && !HoldsNul(*file)) {
        const fs::path path(*file);
        byFolder[path.parent_path().string()].insert(path.filename().string());
      }
  for (const auto& [folder, names] : byFolder)
    RemoveLeftTemporaries(folder.empty() ? "." : folder, names);
}
