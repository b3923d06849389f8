#pragma once
// Where a batch's manifest goes, standard output or --manifest FILE, and the
// writing of its lines so that however the run ends it holds whole lines.
#include <string>
#include <vector>

#include "cli/BatchOptions.hpp"
#include "cli/WorkItems.hpp"

// An earlier FILE's lines are read, for --resume, before it is written again
// from the start, one line at a time. FILE is never written through a
// symbolic link.
class TManifestFile {
public:
  // Reads the kept lines into `items` and checks that FILE can be written,
  // making nothing: EFileError when FILE can't be read or opened.
  TManifestFile(const TBatchArguments& batch, std::vector<TItem>& items);
  ~TManifestFile();
  TManifestFile(const TManifestFile&) = delete;
  TManifestFile& operator=(const TManifestFile&) = delete;

  // Empties or creates FILE, once the folders are made. EFileError when it
  // can't be.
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
};

// Writes manifest lines so that each is whole or absent. After a failed or
// short write (a full disk) a file is cut back to the end of the last whole
// line; a pipe can't be, so its caller writes nothing more. False with errno
// set on failure.
bool WriteWholeLines(int fd, const std::string& lines);
