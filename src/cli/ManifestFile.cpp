#include "cli/ManifestFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bitmap/Errors.hpp"
#include "cli/ManifestLines.hpp"
#include "cli/Names.hpp"
#include "cli/Progress.hpp"
#include "cli/RunPaths.hpp"
#include "cli/WholeFile.hpp"
#include "formats/FileBytes.hpp"

namespace fs = std::filesystem;

TManifestFile::TManifestFile(const TBatchArguments& batch, std::vector<TItem>& items)
    : fd_(STDOUT_FILENO) {
  if (!batch.ManifestGiven()) return;
  path_ = batch.manifest;
  name_ = ShownName(batch.manifest);
  fd_ = -1;
  Check(batch);
  if (batch.resume) Keep(batch, items);
}

TManifestFile::~TManifestFile() {
  if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
}

void TManifestFile::Open() {
  if (path_.empty()) return;
  if (fd_ >= 0) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) Fail(errno);
    return;
  }
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) Fail(errno);
}

bool TManifestFile::OnStandardOutput() const { return fd_ == STDOUT_FILENO; }

void TManifestFile::Fail(int error) const {
  if (error == ELOOP)
    throw EFileError(name_ +
                     ": a symbolic link; the manifest is written only to a file of its own name");
  throw EFileError(name_ + ": " + std::strerror(error));
}

// An existing FILE is opened now and emptied by Open(), except a named
// pipe, whose open waits for a reader. A new one needs its folder, which
// may be DIR or VDIR, made later.
void TManifestFile::Check(const TBatchArguments& batch) {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) Fail(ELOOP);
    if (S_ISDIR(st.st_mode)) Fail(EISDIR);
    if (S_ISFIFO(st.st_mode)) return;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    return;
  }
  if (errno != ENOENT) Fail(errno);
  const fs::path folder =
      fs::path(path_).parent_path().empty() ? fs::path(".") : fs::path(path_).parent_path();
  TFileIds ids;
  const std::string id = ids.IdOf(folder.string());
  // DIR and VDIR are checked by CheckFolders and may be made later.
  for (const std::string& dir : {batch.outDir, batch.votesDir})
    if (!dir.empty() && ids.IdOf(dir) == id) return;
  struct stat f {};
  if (::stat(folder.c_str(), &f) != 0) Fail(errno);
  if (!S_ISDIR(f.st_mode)) Fail(ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) Fail(errno);
}

// The earlier FILE's line of each item it found ok with this run's commands.
void TManifestFile::Keep(const TBatchArguments& batch, std::vector<TItem>& items) {
  std::string text;
  if (!ReadWholeFile(batch.manifest, text) && errno != ENOENT) Fail(errno);
  const TKeptLines kept = KeptLines(text, RunChainJson(batch), HasLinesCommand(batch.commands));
  for (TItem& item : items)
    if (const auto it = kept.lines.find({item.input, item.output}); it != kept.lines.end())
      item.kept = it->second;
  TellDropped(kept.dropped);
}

// A few of the lines that weren't kept for what they hold, and how many.
void TManifestFile::TellDropped(const std::vector<std::string>& dropped) const {
  constexpr std::size_t kTold = 10;
  for (std::size_t i = 0; i < dropped.size() && i < kTold; ++i)
    ToStderr("linefinder-cli: warning: " + name_ + ": " + dropped[i] +
             "; its input is done again\n");
  if (dropped.size() > kTold)
    ToStderr("linefinder-cli: warning: " + name_ + ": " + std::to_string(dropped.size() - kTold) +
             " more lines like these\n");
}

namespace {

// Where the next write to fd lands: the end of the file when it appends
// (`>>`), whatever its offset says.
off_t WriteOffset(int fd, bool append) {
  struct stat st {};
  if (append) return ::fstat(fd, &st) == 0 ? st.st_size : -1;
  return ::lseek(fd, 0, SEEK_CUR);
}

}  // namespace

bool WriteWholeLines(int fd, const std::string& lines) {
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0;
  const bool append = file && (flags & O_APPEND) != 0;
  const off_t start = file ? WriteOffset(fd, append) : -1;
  if (WriteAllBytes(fd, {reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()}))
    return true;
  const int error = errno;
  if (const off_t end = start >= 0 ? WriteOffset(fd, append) : -1; end >= start && start >= 0) {
    const std::size_t written = std::min(std::size_t(end - start), lines.size());
    const std::size_t whole = written == 0 ? std::string::npos : lines.rfind('\n', written - 1);
    const off_t keep = start + (whole == std::string::npos ? 0 : off_t(whole) + 1);
    if (::ftruncate(fd, keep) == 0 && !append) (void)::lseek(fd, keep, SEEK_SET);
  }
  errno = error;
  return false;
}
