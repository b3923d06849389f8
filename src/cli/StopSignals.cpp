#include "cli/StopSignals.hpp"

#include <atomic>
#include <csignal>

#include "machine/WholeNumber.hpp"

namespace {

// Set by the signal handler: the signal that asks the run to stop, or 0;
// -1 when the run stops for a manifest it can't write.
std::atomic<int> gStopSignal{0};
// The SIGINTs received: a second one ends the run without waiting.
std::atomic<int> gInterrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  gStopSignal.compare_exchange_strong(none, signal);
  if (signal == SIGINT) gInterrupts.fetch_add(1);
}

}  // namespace

TStopSignals::TStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &savedInt_);
  sigaction(SIGTERM, &action, &savedTerm_);
}

TStopSignals::~TStopSignals() {
  sigaction(SIGINT, &savedInt_, nullptr);
  sigaction(SIGTERM, &savedTerm_, nullptr);
}

int StopReason() { return gStopSignal.load(); }

void StopForManifest() {
  int none = 0;
  gStopSignal.compare_exchange_strong(none, -1);
}

bool StopAtOnce() { return gInterrupts.load() >= 2; }

std::chrono::milliseconds StopWait() {
  if (const auto ms = WholeNumberFromEnvironment("LINEFINDER_STOP_WAIT_MS", 999999999))
    return std::chrono::milliseconds(*ms);
  return std::chrono::seconds(3);
}

std::shared_mutex& FilesBeingWritten() {
  static std::shared_mutex writing;
  return writing;
}
