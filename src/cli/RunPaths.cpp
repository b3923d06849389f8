/*
 * Checks a run's files before work: TFileIds turns each path into an identity, TRunFiles records
 * every read and written path under it and collects refused kinds and collisions as text, and
 * FolderProblem tests a folder without making it. Nothing is raised while paths are added; Check
 * raises kinds before collisions, so every Reads and Writes must come before it.
 */
#include "cli/RunPaths.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/Commands.hpp"
#include "cli/Names.hpp"
#include "formats/FileBytes.hpp"

namespace fs = std::filesystem;

std::string TFileIds::IdOf(const std::string& path) {
  // An existing file is known by device and inode, so a link to it gets the same id; the leading #
  // keeps these apart from path ids, which are absolute.
  if (struct stat st{}; ::stat(path.c_str(), &st) == 0)
    return "#" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  fs::path p = fs::path(path).lexically_normal();
  // A trailing slash leaves an empty file name after lexically_normal; stepping to the parent
  // makes "dir/" name dir itself.
  if (p.filename().empty() && p.has_parent_path()) p = p.parent_path();  // "dir/"
  const std::string folder = p.parent_path().empty() ? "." : p.parent_path().string();
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    std::error_code error;
    // weakly_canonical resolves the existing part of the folder and keeps the rest; on failure the
    // normalized absolute path stands instead, cached per folder string.
    fs::path resolved = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) resolved = fs::absolute(folder, error).lexically_normal();
    it = folders_.emplace(folder, resolved.string()).first;
  }
  // Paths are absolute here, so no path is taken for a device and inode.
  return (fs::path(it->second) / p.filename()).lexically_normal().string();
}

void TRunFiles::Reads(const char* what, const std::string& path) { Add({what, path, false, 0}); }

void TRunFiles::Writes(const char* what, const std::string& path, int order) {
  if (const std::string problem = OutputKindProblem(path); !problem.empty()) {
    kinds_ += (kinds_.empty() ? "" : "; ") + problem;
    return;
  }
  // A device or named pipe is written into, not replaced, so however many of
  // the run's files go there, none takes another's place.
  if (WrittenInto(path)) return;
  Add({what, path, true, order});
}

void TRunFiles::Add(const TEntry& entry) {
  const auto [it, added] = byId_.emplace(ids_.IdOf(entry.path), entry);
  // A path seen first, or two reads of one file, is no collision; the first entry stays stored.
  if (added || !(it->second.written || entry.written)) return;
  const TEntry& other = it->second;
  // The written entry of the higher order replaces, the one added later on equal orders, and a
  // read file is always the one replaced: an output (2) and a votes picture (1) at one path give
  // "the output ... would replace the votes picture ...".
  const bool laterReplaces = entry.written && (!other.written || entry.order >= other.order);
  const TEntry& writer = laterReplaces ? entry : other;
  const TEntry& replaced = laterReplaces ? other : entry;
  // A file read is named between quotes, one written as it is.
  collisions_ += (collisions_.empty() ? "" : "; ") + std::string(writer.what) + " " +
                 ShownName(writer.path) + " would replace " + replaced.what + " " +
                 (replaced.written ? ShownName(replaced.path) : QuotedName(replaced.path));
}

void TRunFiles::Check() const {
  if (!kinds_.empty()) throw UsageError{kinds_};
  if (!collisions_.empty()) throw UsageError{collisions_};
}

namespace {

std::string WithoutEndSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

std::string FolderProblem(const std::string& option, const std::string& dir) {
  // A path this long can't reach the system with its terminating NUL, so it is refused before any
  // stat.
  if (dir.size() >= PATH_MAX)
    return option + ": the path is " + std::to_string(dir.size()) +
           " bytes long; a path can't be longer than " + std::to_string(PATH_MAX - 1);
  const std::string shown = ShownName(dir);
  // From the folder itself up to the first part that exists.
  std::string part = WithoutEndSlashes(dir);
  for (;;) {
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) {
      // The part is named only when it is an ancestor reached by climbing, not the folder itself.
      const std::string where = part == WithoutEndSlashes(dir) ? "" : " " + ShownName(part);
      if (!S_ISDIR(st.st_mode)) return shown + ":" + where + " exists but is not a folder";
      // The nearest existing folder must allow writing and searching, as what is missing below it
      // is made there.
      if (::access(part.c_str(), W_OK | X_OK) != 0)
        return shown + ":" + (where.empty() ? "" : where + ":") + " " + Reason(errno);
      return {};
    }
    const int error = errno;
    // Only a missing part or a non-folder on the way means climbing further; any other error, such
    // as EACCES, is reported at once.
    if (error != ENOENT && error != ENOTDIR) return shown + ": " + Reason(error);
    // A missing part that is a symbolic link dangles, and is reported with its target; a failed
    // readlink leaves the target empty.
    if (char target[PATH_MAX]; ::lstat(part.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      const ssize_t n = ::readlink(part.c_str(), target, sizeof target - 1);
      const std::string to = n < 0 ? "" : std::string(target, std::size_t(n));
      return shown + ": " + (part == WithoutEndSlashes(dir) ? "" : ShownName(part) + " is ") +
             "a symbolic link to " + QuotedName(to) + ", which doesn't exist";
    }
    // Nothing found up to "." or "/": the last stat error is the reason.
    if (part == "." || part == "/") return shown + ": " + Reason(error);
    const std::size_t slash = part.find_last_of('/');
    if (slash == std::string::npos) {
      part = ".";
    } else if (slash == 0) {
      part = "/";
    } else {
      // Climbs one part: "a/b/c" becomes "a/b", while "a" becomes "." and "/a" becomes "/" above.
      part = WithoutEndSlashes(part.substr(0, slash));
    }
  }
}
