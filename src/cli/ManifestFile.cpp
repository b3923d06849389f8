#include "cli/ManifestFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>

#include "bitmap/Errors.hpp"
#include "cli/ManifestLines.hpp"
#include "cli/Names.hpp"
#include "cli/Progress.hpp"
#include "cli/RunPaths.hpp"
#include "cli/WholeFile.hpp"
#include "cli/Workers.hpp"
#include "formats/FileBytes.hpp"

namespace fs = std::filesystem;

TManifestFile::TManifestFile(const TBatchArguments& batch, std::vector<TItem>& items)
    : fd_(STDOUT_FILENO) {
  if (!batch.ManifestGiven()) return;
  path_ = batch.manifest;
  name_ = ShownName(batch.manifest);
  fd_ = -1;
  resume_ = batch.resume;
  Check(batch);
  if (batch.resume) Keep(batch, items);
}

TManifestFile::~TManifestFile() {
  if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
}

void TManifestFile::Open() {
  if (path_.empty()) return;
  if (resume_) {
    // The earlier lines take the old file's place in one rename, and this
    // run's lines are appended to them.
    TPendingFile kept({reinterpret_cast<const std::uint8_t*>(earlier_.data()), earlier_.size()},
                      path_, kCliFlush);
    kept.Commit();
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    return;
  }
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
// With --resume, FILE is read whole and replaced in its folder, so it must
// be a regular file in a folder that can be written.
void TManifestFile::Check(const TBatchArguments& batch) {
  struct stat st {};
  const fs::path folder =
      fs::path(path_).parent_path().empty() ? fs::path(".") : fs::path(path_).parent_path();
  if (::lstat(path_.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) Fail(ELOOP);
    if (S_ISDIR(st.st_mode)) Fail(EISDIR);
    if (resume_ && !S_ISREG(st.st_mode))
      throw UsageError{"--manifest " + name_ +
                       ": not a regular file; --resume reads the manifest whole and replaces it"};
    if (resume_ && ::access(folder.c_str(), W_OK | X_OK) != 0) Fail(errno);
    if (S_ISFIFO(st.st_mode)) return;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    return;
  }
  if (errno != ENOENT) Fail(errno);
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

// The earlier FILE's line of each item it found ok with this run's commands
// and that is up to date, and the lines Open() writes first: those of inputs
// outside this run as they were, then the kept ones.
void TManifestFile::Keep(const TBatchArguments& batch, std::vector<TItem>& items) {
  std::string text;
  if (!ReadWholeFile(batch.manifest, text) && errno != ENOENT) Fail(errno);
  const TKeptLines kept =
      KeptLines(text, RunChainJson(batch), HasLinesCommand(batch.commands), LongestLine(batch));
  text = {};
  std::set<TLineKey> ours;
  for (const TItem& item : items) ours.insert({item.input, item.output});
  for (const auto& [key, line] : kept.read)
    if (!ours.contains(key)) earlier_ += line + "\n";
  for (TItem& item : items)
    if (const auto it = kept.lines.find({item.input, item.output});
        it != kept.lines.end() && UpToDate(item)) {
      item.kept = it->second;
      earlier_ += item.kept + "\n";
    }
  std::vector<std::string> dropped;
  for (const auto& [key, reason] : kept.dropped)
    if (!key || ours.contains(*key)) dropped.push_back(reason);
  TellDropped(dropped);
}

std::size_t LongestLine(const TBatchArguments& batch) {
  // Two paths and an error message that may name them again, each byte
  // written as \udcXX at worst; the line of a picture's size and skew.
  constexpr std::size_t kPaths = 4 * 6 * PATH_MAX + 64 * 1024;
  // {"step":1023,"degrees":179.824,"distance":-2097152,"votes":2147483647,
  //  "from":[-2097152,-2097152],"to":[-2097152,-2097152]} and more
  constexpr std::size_t kLine = 256;
  std::size_t count = 0;
  for (const TCommand& c : batch.commands)
    if (c.info->kind == TCommandKind::Lines)
      count = std::max(count, std::size_t(c.values[c.info->IndexOf("count")]));
  // {"from":{"x":-2097152.00,"y":...},"to":{...},"length":...,"pixels":...,
  //  "step":1023,"distance":-2097152,"votes":65535}; every segment taken as
  //  many as the largest count a user may give.
  constexpr std::size_t kSegment = 256, kMostSegments = 1000000;
  std::size_t segments = 0;
  for (const TCommand& c : batch.commands)
    if (c.info->kind == TCommandKind::Segments) {
      const TValue n = c.values[c.info->IndexOf("count")];
      segments = std::max(segments, n == kNoLimit ? kMostSegments : std::size_t(n));
    }
  return kPaths + kLine * count + kSegment * segments;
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
