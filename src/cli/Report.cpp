#include "cli/Report.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <shared_mutex>

#include "cli/Progress.hpp"
#include "cli/StopSignals.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Whether both descriptors are the same terminal.
bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

// The line left on a terminal after the run, and after a run stopped by a
// signal wherever standard error goes.
std::string Summary(std::size_t inputs, const TCounts& c, double seconds, bool stopped) {
  const std::size_t notDone = inputs - c.done;
  std::string text = "linefinder-cli: " + std::to_string(inputs) +
                     (inputs == 1 ? " input" : " inputs") + (stopped ? ", stopped: " : ": ") +
                     std::to_string(c.done - c.failed - c.skipped) + " ok";
  for (const auto& [count, what] :
       {std::pair(c.failed, " failed"), std::pair(c.skipped, " skipped"),
        std::pair(notDone, " not done")})
    if (count > 0) text += ", " + std::to_string(count) + what;
  char time[32];
  std::snprintf(time, sizeof time, "%.1f s", seconds);
  text += ", " + (seconds < 60 ? std::string(time) : Duration(seconds));
  if (notDone > 0) text += "; rerun with --resume to finish";
  return text + "\n";
}

// What the report takes from the pool at each wake-up.
struct TTaken {
  std::string lines;                // for the manifest, each ended by a newline
  std::vector<std::string> errors;  // for standard error
  TCounts counts;
};

class TReporter {
public:
  TReporter(std::size_t items, const TManifestFile& manifest)
      : items_(items),
        manifest_(manifest),
        progress_(::isatty(2) == 1),
        // Manifest lines on the terminal of the progress line go above it.
        manifestUnderProgress_(manifest.OnStandardOutput() && SameTerminal(STDOUT_FILENO, 2)),
        stopWait_(StopWait()),
        exclusive_(FilesBeingWritten(), std::defer_lock) {}

  int Run(TWorkerPool& pool) {
    std::unique_lock lock(pool.mutex);
    for (;;) {
      const bool end = Ended(pool, lock);
      const TTaken taken = Take(pool, end);
      lock.unlock();
      Tell(taken, end);
      if (end) return Status(taken.counts);
      lock.lock();
      pool.changed.wait_for(lock, std::chrono::milliseconds(stopSince_ ? 50 : 250));
    }
  }

private:
  // Whether the report ends now, called with the pool's `lock` held. A
  // stopped run ends without the pictures still under way once it has
  // waited long enough, and once none of them is writing its files.
  bool Ended(const TWorkerPool& pool, std::unique_lock<std::mutex>& lock) {
    if (pool.running == 0) return true;
    if (StopReason() == 0) return false;
    const auto now = Clock::now();
    if (!stopSince_) stopSince_ = now;
    if (!StopAtOnce() && now - *stopSince_ < stopWait_) return false;
    lock.unlock();
    exclusive_.lock();
    lock.lock();
    return true;
  }

  // The lines that follow those written, in the order of the items; at the
  // end of a run stopped early, also those after a gap, still in order.
  TTaken Take(TWorkerPool& pool, bool end) {
    TTaken taken;
    for (auto it = pool.finished.begin(); it != pool.finished.end() && it->first == written_;
         it = pool.finished.erase(it), ++written_)
      if (!it->second.line.empty()) taken.lines += it->second.line + "\n";
    if (end) {
      // An input skipped with a manifest file has its line written already.
      for (const auto& [position, result] : pool.finished)
        if (!result.line.empty()) taken.lines += result.line + "\n";
      pool.finished.clear();
    }
    taken.errors.swap(pool.errors);
    taken.counts = pool.counts;
    return taken;
  }

  void Tell(const TTaken& taken, bool end) {
    if (progressShown_ &&
        (!taken.errors.empty() || end || (!taken.lines.empty() && manifestUnderProgress_))) {
      ToStderr("\r\033[K");
      progressShown_ = false;
    }
    for (const std::string& e : taken.errors) ToStderr("linefinder-cli: " + e + "\n");
    Write(taken.lines);
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    if (progress_ && !end) {
      ToStderr(BatchProgressLine(taken.counts.done, taken.counts.skipped, items_, seconds));
      progressShown_ = true;
    }
    // A log of a run that was stopped says how far it got.
    if (const bool stopped = StopReason() > 0; end && (progress_ || stopped))
      ToStderr(Summary(items_, taken.counts, seconds, stopped));
  }

  void Write(const std::string& lines) {
    if (lines.empty() || !writeError_.empty() || brokenPipe_) return;
    if (WriteWholeLines(manifest_.Fd(), lines)) return;
    if (errno == EPIPE)
      brokenPipe_ = true;
    else
      writeError_ = manifest_.Name() + ": " + std::strerror(errno);
    StopForManifest();  // no reason to start another picture
  }

  int Status(const TCounts& counts) {
    if (brokenPipe_) EndBySigpipe();
    int status = counts.failed > 0 ? 1 : 0;
    if (!writeError_.empty()) {
      std::fprintf(stderr, "linefinder-cli: %s\n", writeError_.c_str());
      status = 1;
    } else if (const int signal = StopReason(); signal > 0) {
      status = 128 + signal;
    }
    if (exclusive_.owns_lock()) {
      // Workers are still inside pictures: the process ends without them.
      std::fflush(stderr);
      std::_Exit(status);
    }
    return status;
  }

  const std::size_t items_;
  const TManifestFile& manifest_;
  const bool progress_, manifestUnderProgress_;
  const Clock::time_point started_ = Clock::now();
  const std::chrono::milliseconds stopWait_;
  std::optional<Clock::time_point> stopSince_;
  std::unique_lock<std::shared_mutex> exclusive_;
  bool progressShown_ = false;
  std::size_t written_ = 0;  // manifest lines taken so far, in order
  std::string writeError_;
  bool brokenPipe_ = false;
};

}  // namespace

int ReportUntilDone(TWorkerPool& pool, std::size_t items, const TManifestFile& manifest) {
  return TReporter(items, manifest).Run(pool);
}
