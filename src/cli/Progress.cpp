/*
 * Draws a timed progress line for a command and formats the batch's progress line. The constructor
 * starts a thread running Run, which sleeps on wake_ until Start sets running_, then waits delay_
 * before the first ShowLocked and kRefresh between later ones. Start, Stop and the destructor
 * change the shared fields under mutex_ and notify wake_. Stop erases a shown line; the destructor
 * stops, sets quit_ and joins the thread.
 */
#include "cli/Progress.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "machine/WholeNumber.hpp"

namespace {

constexpr auto kRefresh = std::chrono::milliseconds(250);
// Carriage return, then the terminal sequence that erases to the end of the line.
constexpr const char kErase[] = "\r\033[K";

// A rate from the first pictures of a run, a few milliseconds each, says
// nothing about the rest; it is shown once the run has lasted this long.
constexpr auto kRateAfter = std::chrono::seconds(2);

}  // namespace

void ToStderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t w = ::write(2, text.data(), text.size());
    // An error or a zero-byte write ends the attempt without retrying; a short write loops on the
    // rest.
    if (w <= 0) return;
    text.remove_prefix(std::size_t(w));
  }
}

void EndBySigpipe() {
  // Restoring the default action makes the raise end the process even when the caller ignored
  // SIGPIPE; _Exit is reached only if the raise returns.
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);
}

TProgress::TProgress() {
  enabled_ = ::isatty(2) == 1;
  if (!enabled_) return;
  if (const auto ms = WholeNumberFromEnvironment("LINEFINDER_PROGRESS_DELAY_MS", 999999999))
    delay_ = std::chrono::milliseconds(*ms);
  thread_ = std::thread([this] { Run(); });
}

TProgress::~TProgress() {
  if (!enabled_) return;
  Stop();
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TProgress::Start(const std::string& label) {
  if (!enabled_) return;
  Stop();
  const std::lock_guard lock(mutex_);
  label_ = label;
  started_ = Clock::now();
  running_ = true;
  if (delay_ == Clock::duration::zero()) ShowLocked();
  wake_.notify_all();
}

void TProgress::Stop() {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  running_ = false;
  if (shown_) ToStderr(kErase);
  shown_ = false;
  wake_.notify_all();
}

void TProgress::ShowLocked() {
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  char line[256];
  const int n =
      std::snprintf(line, sizeof line, "\rlinefinder-cli: %s %.1f s", label_.c_str(), seconds);
  // snprintf returns the length it wanted, so a long label is clipped to what fits in the buffer.
  if (n > 0) ToStderr(std::string_view(line, std::min(std::size_t(n), sizeof line - 1)));
  shown_ = true;
}

void TProgress::Run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!running_) {
      wake_.wait(lock);
      continue;
    }
    const Clock::time_point started = started_;
    // Before the first showing the deadline is the start plus delay_, after it kRefresh from now:
    // with the default second, a command started at 0 s is shown at 1 s, then 1.25 s, 1.5 s.
    const Clock::time_point due = shown_ ? Clock::now() + kRefresh : started + delay_;
    // Woken early when the command ends or another one starts.
    wake_.wait_until(lock, due, [&] { return quit_ || !running_ || started_ != started; });
    // A wake-up with the same command still running and past due shows the line; a changed
    // started_ means Start replaced the command, and the loop recomputes the deadline.
    if (!quit_ && running_ && started_ == started && Clock::now() >= due) ShowLocked();
  }
}

std::string Duration(double seconds) {
  // Rounds to the nearest second: 59.6 gives "1 min 0 s".
  const long long s = (long long)(seconds + 0.5);
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  // Past an hour the seconds are dropped: 8040 s gives "2 h 14 min".
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

std::string BatchProgressLine(std::size_t done, std::size_t skipped, std::size_t items,
                              double seconds) {
  // Skipped pictures took no work, so only the others count toward the rate.
  const std::size_t worked = done - skipped;
  std::string line =
      "\rlinefinder-cli: " + std::to_string(done) + " of " + std::to_string(items) + " pictures";
  if (worked > 0 && seconds >= std::chrono::duration<double>(kRateAfter).count()) {
    const double rate = double(worked) / seconds;
    char text[96];
    std::snprintf(text, sizeof text, ", %.1f a second, ", rate);
    // The rest is assumed to go at the rate so far: 40 done after 3.2 s is 12.5 a second, and 960
    // left take 76.8 s, shown as "1 min 17 s".
    line += text + Duration(double(items - done) / rate) + " left";
  }
  return line + "\033[K";
}
