#pragma once
// A progress line on standard error for commands that take a while, only
// when standard error is a terminal:
//   linefinder-cli: edges (2 of 3) 1.4 s
// shown once a command has run for a second, refreshed in place four times a
// second from a thread of its own, and erased when the command ends. And the
// line of a batch's progress:
//   linefinder-cli: 40 of 1000 pictures, 12.5 a second, 1 min 17 s left
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Writes text to standard error, as much of it as can be written: a progress
// line that can't be written is no reason to fail.
void ToStderr(std::string_view text);

// Ends as a program that writes into a closed pipe ends by default: without
// a word, by SIGPIPE (status 141 in the shell), so that `| head` is no error.
// For a caller that ignores SIGPIPE so as to clean up first.
[[noreturn]] void EndBySigpipe();

class TProgress {
public:
  // LINEFINDER_PROGRESS_DELAY_MS, when it holds a whole number, replaces the
  // second (the tests use 0, which shows the line as the command starts).
  TProgress();
  ~TProgress();
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // A command named `label` starts now; ends the one before, if any.
  void Start(const std::string& label);
  // The command ends: its line, if shown, is erased.
  void Stop();

private:
  using Clock = std::chrono::steady_clock;
  void Run();
  void ShowLocked();  // callers hold mutex_

  bool enabled_ = false;
  Clock::duration delay_ = std::chrono::seconds(1);
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string label_;
  Clock::time_point started_;
  bool running_ = false;  // a command is under way
  bool shown_ = false;    // its line is on the terminal
  bool quit_ = false;
  std::thread thread_;
};

// "42 s", "3 min 5 s", "2 h 14 min": a time left or taken, rounded to the
// second.
std::string Duration(double seconds);

// The line that shows, on a terminal, how far a batch is after `seconds`:
// `done` pictures of `items`, `skipped` of them without work, which tell
// nothing of the rate. Starts with a carriage return and erases the rest of
// the line, so that it replaces the one before.
std::string BatchProgressLine(std::size_t done, std::size_t skipped, std::size_t items,
                              double seconds);
