#include "formats/FileBytes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include "bitmap/Checked.hpp"
#include "bitmap/Errors.hpp"
#include "machine/BigBuffer.hpp"

namespace {

// Room for the largest picture the limits allow (2^28 pixels at 4 bytes), its
// headers, colour table and some slack. Nothing longer can be a picture we
// accept, so reading stops there instead of eating the machine's memory.
constexpr std::size_t kMaxFileBytes = (std::size_t(1) << 30) + (std::size_t(64) << 20);

bool StartsLikePicture(const std::uint8_t* p, std::size_t n, const TStartTest& start) {
  return n == 0 || start.formatOf({p, n}) != nullptr;
}

[[noreturn]] void FailTooLong(const std::string& source, const std::uint8_t* p, std::size_t n,
                              const TStartTest& start) {
  const char* format = start.formatOf({p, n});
  throw EInvalidGraphic(source + ": too large: more than " + std::to_string(kMaxFileBytes) +
                        " bytes (the limit for a " + (format ? format : "picture") + " file)");
}

// The most bytes the file that starts with p[0, n) can hold by its header;
// nullopt while that isn't known (see TStartTest::longest).
std::optional<std::uint64_t> LongestByHeader(const std::uint8_t* p, std::size_t n,
                                             const TStartTest& start) {
  if (start.formatOf({p, n}) == nullptr || n == 0) return std::nullopt;
  return start.longest({p, n});
}

[[noreturn]] void FailLongerThanHeader(const std::string& source, const std::uint8_t* p,
                                       std::size_t n, std::uint64_t longest,
                                       const TStartTest& start) {
  throw EInvalidGraphic(source + ": longer than its " + start.formatOf({p, n}) +
                        " header allows (more than " + std::to_string(longest) + " bytes)");
}

// For bytes read in full: refused when longer than their header allows.
void CheckLength(std::span<const std::uint8_t> bytes, const std::string& source,
                 const TStartTest& start) {
  const auto longest = LongestByHeader(bytes.data(), bytes.size(), start);
  if (longest && *longest != 0 && bytes.size() > *longest)
    FailLongerThanHeader(source, bytes.data(), bytes.size(), *longest, start);
}

std::string SystemReason() { return std::strerror(errno); }

}  // namespace

bool WriteAllBytes(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(std::size_t(n));
  }
  return true;
}

namespace {

// A large file's bytes in a buffer with huge pages asked for (see
// BigBufferAllocator). Empty (ok() false) when the file is small, not a
// regular file, or changes size while it is read; the caller then reads the
// same descriptor the ordinary way, since its offset is left where it was.
// (A named pipe can't be opened twice: its writer may be gone by then.)
class LargeFileBytes {
public:
  LargeFileBytes(int fd, const TStartTest& start) { Read(fd, start); }

  bool ok() const { return size_ > 0; }
  std::span<const std::uint8_t> bytes() const { return {data_.data(), size_}; }

private:
  void Read(int fd, const TStartTest& start) {
    struct stat st {};
    std::uint8_t magic[2] = {0, 0};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        std::size_t(st.st_size) >= bigbuffer::kMapped && std::size_t(st.st_size) <= kMaxFileBytes &&
        ::pread(fd, magic, 2, 0) == 2 && StartsLikePicture(magic, 2, start)) {
      ResizeOrThrow(data_, std::size_t(st.st_size) + 1);  // one more, so growth is seen
      while (size_ < data_.size()) {
        const ssize_t n = ::pread(fd, data_.data() + size_, data_.size() - size_, off_t(size_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_ += std::size_t(n);
      }
      if (size_ != std::size_t(st.st_size)) size_ = 0;
    }
  }

  std::vector<std::uint8_t, BigBufferAllocator<std::uint8_t>> data_;
  std::size_t size_ = 0;
};

}  // namespace

std::vector<std::uint8_t> ReadStreamBytes(int fd, const std::string& source,
                                          const TStartTest& start) {
  std::vector<std::uint8_t> bytes;
  // A small first read, so that a file of another kind (or /dev/zero) is
  // recognised before anything large is allocated.
  constexpr std::size_t kFirstRead = 1 << 16;
  std::size_t whole = 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    whole = std::size_t(st.st_size) + 1;  // one more, so the end is seen without a regrow
  std::size_t used = 0;
  // Once the header shows it: the most bytes the file can hold.
  std::optional<std::uint64_t> longest;
  for (;;) {
    if (used == bytes.size()) {
      if (used > kMaxFileBytes || (used > 0 && whole > kMaxFileBytes + 1))
        FailTooLong(source, bytes.data(), used, start);
      const std::size_t next = used == 0 ? kFirstRead : std::max(whole, CheckedSizeMul(used, 2));
      std::size_t most = kMaxFileBytes + 1;
      if (longest && *longest < most) most = std::size_t(*longest) + 1;  // one more, to see it
      ResizeOrThrow(bytes, std::min(next, most));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFileError(source + ": " + SystemReason());
    }
    if (n == 0) break;
    used += std::size_t(n);
    if (!StartsLikePicture(bytes.data(), used, start)) break;  // the decoder says why
    if (!longest) longest = LongestByHeader(bytes.data(), used, start);
    if (longest && *longest == 0) break;  // a header the decoder refuses, saying why
    if (longest && used > *longest)
      FailLongerThanHeader(source, bytes.data(), used, *longest, start);
  }
  bytes.resize(used);
  return bytes;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path, const TStartTest& start) {
  const TDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw EFileError(path + ": " + SystemReason());
  return ReadStreamBytes(fd.get(), path, start);
}

namespace {

// The file open at fd, read to its end and decoded.
TBitmap DecodeOpenFile(int fd, const std::string& path, const TPictureDecoder& decode,
                       const TStartTest& start) {
  if (const LargeFileBytes large(fd, start); large.ok()) {
    CheckLength(large.bytes(), path, start);
    return decode(large.bytes(), path);
  }
  return decode(ReadStreamBytes(fd, path, start), path);
}

}  // namespace

TBitmap DecodeFile(const std::string& path, const TPictureDecoder& decode,
                   const TStartTest& start) {
  const TDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw EFileError(path + ": " + SystemReason());
  return DecodeOpenFile(fd.get(), path, decode, start);
}

namespace {

// What a file that isn't a regular file is, for messages.
const char* KindOfFile(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a directory";
  return "neither a file nor a folder";
}

[[noreturn]] void FailNotRegular(const std::string& path, mode_t mode) {
  throw EFileError(path + ": not a regular file: " + KindOfFile(mode));
}

}  // namespace

TBitmap DecodeRegularFile(const std::string& path, const TPictureDecoder& decode,
                          const TStartTest& start) {
  // Looked at before it is opened, so that no device is opened at all (some
  // act on an open); the descriptor is checked again, since the name may
  // have been replaced in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw EFileError(path + ": " + SystemReason());
  if (!S_ISREG(st.st_mode)) FailNotRegular(path, st.st_mode);
  const TDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    const std::string reason = std::strerror(error);
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      FailNotRegular(path, st.st_mode);  // a socket put in its place
    throw EFileError(path + ": " + reason);
  }
  if (::fstat(fd.get(), &st) != 0) throw EFileError(path + ": " + SystemReason());
  if (!S_ISREG(st.st_mode)) FailNotRegular(path, st.st_mode);
  if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0)
    (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return DecodeOpenFile(fd.get(), path, decode, start);
}

namespace {

// A temporary name is ".NAME" + kTemporaryTag + six of kTemporaryChars beside
// NAME: hidden, and unlike any name a user or another program gives, so that
// what a killed process leaves can be told apart and removed.
constexpr char kTemporaryTag[] = ".linefinder-";
constexpr char kTemporaryChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryRandom = 6;

// Creates a file of a new temporary name for path through create(name),
// which returns what open or link return and sets errno; the name it took,
// empty (errno set) when none could be made.
template <typename Create>
std::string CreateUnderNewName(const std::string& path, Create create) {
  std::random_device seed;
  std::mt19937 random(seed());
  const std::size_t slash = path.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::string stem = path.substr(0, base) + "." + path.substr(base) + kTemporaryTag;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (std::size_t i = 0; i < kTemporaryRandom; ++i)
      name += kTemporaryChars[random() % (sizeof kTemporaryChars - 1)];
    if (create(name)) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

// The name of `entry` without its temporary name's ending, or empty when
// entry is no temporary name.
std::string TemporaryOf(const std::string& entry) {
  const std::size_t tail = sizeof kTemporaryTag - 1 + kTemporaryRandom;
  if (entry.size() <= 1 + tail || entry[0] != '.') return {};
  const std::size_t tag = entry.size() - tail;
  if (entry.compare(tag, sizeof kTemporaryTag - 1, kTemporaryTag) != 0 ||
      entry.find_first_not_of(kTemporaryChars, tag + sizeof kTemporaryTag - 1) != std::string::npos)
    return {};
  return entry.substr(1, tag - 1);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a file can't be made at path, from the error its creation gave: the
// folder named, where it is the folder that is missing or no folder.
std::string CreateReason(const std::string& path, int error) {
  if (error == ENOENT || error == ENOTDIR) {
    const std::string folder = FolderOf(path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return "the folder " + folder + " doesn't exist";
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  }
  return std::strerror(error);
}

// A device or a pipe is written into, as cp writes to one; anything else
// at an output's path is replaced.
bool WrittenIntoKind(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

}  // namespace

TDescriptor::~TDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool WrittenInto(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && WrittenIntoKind(st.st_mode);
}

std::string OutputKindProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !(S_ISSOCK(st.st_mode) || S_ISBLK(st.st_mode))) return {};
  return path + ": " + KindOfFile(st.st_mode) +
         "; only a regular file, a character device or a named pipe is written to";
}

TPendingFile::TPendingFile(std::span<const std::uint8_t> bytes, const std::string& path,
                           TFlush flush)
    : path_(path) {
  if (const std::string problem = OutputKindProblem(path); !problem.empty())
    throw EFileError(problem);
  // Replacing a device by a regular file would take it from every program
  // that uses it (/dev/null), and a named pipe's reader would get nothing.
  if (WrittenInto(path)) {
    held_.assign(bytes.begin(), bytes.end());
    into_ = true;
    return;
  }
  // An unnamed file gets its name by linking /proc/self/fd/N, so without
  // /proc it could never be committed. Mode 0666, not mkstemp's private
  // 0600: a new result gets the permissions any new file gets under the
  // user's umask.
  int fd = -1;
  if (::access("/proc/self/fd", X_OK) == 0)
    fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Any failure here (no such folder, no permission, a file system without
    // O_TMPFILE) is met again by the named file, whose error is the one told.
    temp_ = CreateUnderNewName(path, [&](const std::string& name) {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      return fd >= 0;
    });
    if (fd < 0) throw EFileError(path + ": " + CreateReason(path, errno));
  }
  // A file that is replaced keeps its permissions, so a private picture stays
  // private; failing to copy them (another owner's file) is no reason to fail.
  // Only a regular file itself: the rename replaces a symbolic link, not its
  // target, so the new file owes the target nothing. Never the set-ID and
  // sticky bits, which a picture has no use for and which would make it a
  // program run with its owner's rights.
  if (struct stat old{}; ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    (void)::fchmod(fd, old.st_mode & 0777);

  const bool ok =
      WriteAllBytes(fd, bytes) && (flush == TFlush::LeftToTheSystem || ::fsync(fd) == 0);
  const int savedErrno = errno;
  if (temp_.empty()) {
    fd_ = fd;  // closed by Commit() or the destructor
    if (!ok) {
      ::close(std::exchange(fd_, -1));
      throw EFileError(path + ": " + std::strerror(savedErrno));
    }
    return;
  }
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed) {
    const int error = ok ? errno : savedErrno;
    ::unlink(temp_.c_str());
    temp_.clear();
    throw EFileError(path + ": " + std::strerror(error));
  }
}

TPendingFile::TPendingFile(TPendingFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      temp_(std::exchange(other.temp_, std::string())),
      into_(std::exchange(other.into_, false)),
      held_(std::move(other.held_)) {}

void TPendingFile::WriteInto() {
  into_ = false;
  const std::vector<std::uint8_t> bytes = std::move(held_);
  // No O_CREAT: what is at path is written into only if it is still there,
  // and no O_TRUNC, which a device and a pipe ignore but a regular file put in
  // its place meanwhile would not.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw EFileError(path_ + ": " + SystemReason());
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  int error = errno;
  const bool into = stated && WrittenIntoKind(st.st_mode);
  const bool written = into && WriteAllBytes(fd, bytes);
  if (into && !written) error = errno;
  // The last chance for the device to report a failed write.
  const bool closed = ::close(fd) == 0;
  if (written && !closed) error = errno;
  if (stated && !into)
    throw EFileError(path_ + ": became " + std::string(KindOfFile(st.st_mode)) +
                     " while the picture was made");
  if (!written || !closed) throw EFileError(path_ + ": " + std::strerror(error));
}

TPendingFile::~TPendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void TPendingFile::Commit() {
  const auto fail = [&](int error) {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    throw EFileError(path_ + ": " + std::strerror(error));
  };
  if (into_) return WriteInto();
  if (fd_ >= 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // Where path doesn't exist yet, the file takes it at once, with no name
    // in between that a killed process could leave behind.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (::close(std::exchange(fd_, -1)) != 0) {
        const int error = errno;
        ::unlink(path_.c_str());  // it wasn't there before
        fail(error);
      }
      return;
    }
    // linkat can't replace a file, so the unnamed file gets a fresh name
    // first and the rename replaces path at once; only between the two can
    // a killed process leave the temporary name behind.
    temp_ = CreateUnderNewName(path_, [&](const std::string& name) {
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (temp_.empty()) fail(errno);
    // The last chance for the file system to report a failed write.
    if (::close(std::exchange(fd_, -1)) != 0) fail(errno);
  }
  if (temp_.empty()) return;
  if (::rename(temp_.c_str(), path_.c_str()) != 0) fail(errno);
  temp_.clear();
}

std::size_t RemoveLeftTemporaries(const std::string& folder, const std::set<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(dir))
    if (const std::string of = TemporaryOf(entry->d_name); !of.empty() && names.count(of) != 0)
      left.emplace_back(entry->d_name);
  std::size_t removed = 0;
  for (const std::string& name : left)
    removed += ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0 ? 1 : 0;
  ::closedir(dir);
  return removed;
}

void WriteStreamBytes(int fd, std::span<const std::uint8_t> bytes, const std::string& name) {
  if (!WriteAllBytes(fd, bytes)) throw EFileError(name + ": " + SystemReason());
}
