#pragma once
// Where a batch's manifest goes, standard output or --manifest FILE, and the
// writing of its lines so that however the run ends it holds whole lines.
#include <cstddef>
#include <string>
#include <vector>

#include "cli/BatchOptions.hpp"
#include "cli/WorkItems.hpp"

// An earlier FILE's lines are read, for --resume, before it is written again
// one line at a time. FILE is never written through a symbolic link.
//
// With --resume, FILE is replaced at once, before any work, by a file of the
// same name that holds the lines of the earlier runs that this run doesn't
// write again: the lines of inputs outside this run as they were, and the
// kept lines of the inputs it skips; new lines follow it. So a run killed at
// any moment leaves every earlier line that it didn't make anew. FILE must
// then be a regular file, read in time and memory in proportion to its size.
class TManifestFile {
public:
  // Reads the kept lines into `items`, leaving an item's line empty unless it
  // is also up to date (UpToDate), and checks that FILE can be written,
  // making nothing: EFileError when FILE can't be read or opened, UsageError
  // for --resume with a FILE that isn't a regular file.
  TManifestFile(const TBatchArguments& batch, std::vector<TItem>& items);
  ~TManifestFile();
  TManifestFile(const TManifestFile&) = delete;
  TManifestFile& operator=(const TManifestFile&) = delete;

  // Empties or creates FILE, once the folders are made; with --resume
  // replaces it by the earlier lines kept. EFileError when it can't be.
  void Open();

  int Fd() const { return fd_; }
  const std::string& Name() const { return name_; }
  bool OnStandardOutput() const;

private:
  [[noreturn]] void Fail(int error) const;
  void Check(const TBatchArguments& batch);
  void Keep(const TBatchArguments& batch, std::vector<TItem>& items);
  void TellDropped(const std::vector<std::string>& dropped) const;

  int fd_;
  std::string path_;  // empty: standard output
  std::string name_ = "standard output";
  bool resume_ = false;
  std::string earlier_;  // with --resume: the lines Open() writes first
};

// The longest manifest line this run could write: both paths of the most
// bytes a path can have, each byte escaped, and every line of its largest
// COUNT. A longer line of an earlier manifest is no line of this run.
std::size_t LongestLine(const TBatchArguments& batch);

// Writes manifest lines so that each is whole or absent. After a failed or
// short write (a full disk) a file is cut back to the end of the last whole
// line; a pipe can't be, so its caller writes nothing more. False with errno
// set on failure.
bool WriteWholeLines(int fd, const std::string& lines);
