#pragma once
// How a batch run is asked to stop: SIGINT or SIGTERM, which start no new
// picture and let the ones under way finish for a while, a second SIGINT,
// which ends the run at once, or a manifest that can't be written.
#include <signal.h>

#include <chrono>
#include <shared_mutex>

// SIGINT and SIGTERM only set the stop while the run lasts.
class TStopSignals {
public:
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

private:
  struct sigaction savedInt_ {
  }, savedTerm_{};
};

// What asks the run to stop: the signal, -1 for a manifest that can't be
// written (StopForManifest), 0 while nothing does.
int StopReason();

// The run stops for its manifest, unless a signal stops it already.
void StopForManifest();

// Whether SIGINT came twice: the run ends without waiting.
bool StopAtOnce();

// How long a stopped run waits for the pictures under way before it ends
// without them. LINEFINDER_STOP_WAIT_MS, when it holds a whole number,
// replaces it (the tests make it long, to see that a second SIGINT ends the
// wait).
std::chrono::milliseconds StopWait();

// Held shared by a worker while its files are written and renamed, and
// exclusively by a run that ends without waiting for its workers, so that it
// never ends halfway through writing one and leaves a temporary behind.
std::shared_mutex& FilesBeingWritten();
