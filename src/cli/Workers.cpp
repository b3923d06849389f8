#include "cli/Workers.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>

#include "bitmap/Errors.hpp"
#include "cli/ManifestLines.hpp"
#include "cli/Names.hpp"
#include "cli/StopSignals.hpp"
#include "commands/Json.hpp"
#include "formats/FileBytes.hpp"
#include "formats/PictureFile.hpp"
#include "machine/BigBuffer.hpp"
#include "machine/Memory.hpp"
#include "machine/Threads.hpp"

namespace {

// True when `file` exists, isn't empty and was modified after `than`. An
// empty file is no picture we write; after a crash of the system it may be
// all that reached the disk of an output, since outputs aren't flushed.
bool Newer(const std::string& file, const struct stat& than) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || st.st_size == 0) return false;
  if (st.st_mtim.tv_sec != than.st_mtim.tv_sec) return st.st_mtim.tv_sec > than.st_mtim.tv_sec;
  return st.st_mtim.tv_nsec > than.st_mtim.tv_nsec;
}

std::string LineStart(const TItem& item, const char* status) {
  return ManifestHead(item.input, item.output, status);
}

TDone Failed(const TItem& item, const std::string& chain, const std::string& error) {
  TDone done;
  done.failed = true;
  done.error = error;
  done.line = LineStart(item, "failed") + chain + ",\"error\":" + JsonString(error) + "}";
  return done;
}

// The bytes are made before any file is touched, so that the files are then
// written and renamed in a moment. The output is committed last, so that an
// output which exists tells --resume that its votes picture exists too.
void WriteFiles(const TItem& item, const TBitmap& shown, const THoughCounter& votes) {
  std::vector<std::uint8_t> votesBytes;
  if (!item.votes.empty()) votesBytes = EncodePictureFile(HoughVotesPicture(votes), item.votes);
  const std::vector<std::uint8_t> outputBytes = EncodePictureFile(shown, item.output);
  const std::shared_lock writing(FilesBeingWritten());
  std::optional<TPendingFile> votesFile;
  if (!item.votes.empty()) votesFile.emplace(votesBytes, item.votes, kCliFlush);
  TPendingFile outputFile(outputBytes, item.output, kCliFlush);
  if (votesFile) votesFile->Commit();
  outputFile.Commit();
}

class TWorker {
public:
  TWorker(const TBatchArguments& batch, TMemoryBudget& memory)
      : batch_(batch), chain_(RunChainJson(batch)), memory_(memory) {}

  TDone Process(const TItem& item) {
    if (HoldsNul(item.input)) return Failed(item, "", NulPathError(item.input));
    // With a manifest file, only an input it found ok and up to date at the
    // start is skipped, and its kept line was written then.
    if (batch_.resume && (batch_.ManifestGiven() ? !item.kept.empty() : UpToDate(item))) {
      TDone done;
      done.skipped = true;
      if (!batch_.ManifestGiven()) done.line = LineStart(item, "skipped") + "}";
      return done;
    }
    const TCommand* failing = nullptr;
    try {
      return Run(item, failing);
    } catch (const std::exception& e) {
      // The readers and writers name their files as they are.
      const std::string message =
          ShowNamesIn(UserMessage(e), {item.input, item.output, item.votes});
      return Failed(item, "," + chain_,
                    failing == nullptr ? message : failing->text + ": " + message);
    }
  }

private:
  TDone Run(const TItem& item, const TCommand*& failing) {
    const TBitmap source = LoadRegularPictureFile(item.input);
    // A result no file can hold fails this input now, not after the work.
    if (const std::string problem = ResultSizeProblem(batch_.commands, source.Width(),
                                                      source.Height(), item.output, item.votes);
        !problem.empty())
      throw EFileError(problem);
    // Held from before the first command to the files written; waits while
    // other workers hold the memory this input needs beside theirs.
    const TMemoryReservation memory(
        memory_, ChainMemory(batch_.commands, source.Width(), source.Height(), !item.votes.empty(),
                             memory_.Total(), failing));
    std::optional<TLinesResult> last;
    std::optional<TSkew> skew;
    std::optional<std::vector<THoughSegment>> segments;
    TRunHooks hooks;
    hooks.linesDone = [&](const TLinesResult& r) { last = r; };
    hooks.segmentsDone = [&](const TSegmentsResult& r) { segments = r.segments; };
    hooks.skewDone = [&](const TSkewResult& r) { skew = r.skew; };
    const TBitmap& shown = RunCommands(batch_.commands, source, buffers_,
                                       item.votes.empty() ? nullptr : &votes_, hooks, failing);
    WriteFiles(item, shown, votes_);
    TDone done;
    done.line =
        DoneLine(item.input, item.output, "ok", chain_, shown.Width(), shown.Height(),
                 last ? &*last : nullptr, skew ? &*skew : nullptr, segments ? &*segments : nullptr);
    return done;
  }

  const TBatchArguments& batch_;
  const std::string chain_;  // the commands and options each line records
  TMemoryBudget& memory_;
  TCommandBuffers buffers_;
  THoughCounter votes_;
};

}  // namespace

bool UpToDate(const TItem& item) {
  struct stat in {};
  if (::stat(item.input.c_str(), &in) != 0) return false;
  return Newer(item.output, in) && (item.votes.empty() || Newer(item.votes, in));
}

TWorkerPool::TWorkerPool(const TBatchArguments& batch, const std::vector<TItem>& items)
    : batch_(batch), items_(items), memory_(PhysicalMemory()) {
  const int cores = batch.jobs > 0 ? batch.jobs : UsableCores();
  const int jobs =
      int(std::max<std::size_t>(1, std::min<std::size_t>(items.size(), std::size_t(cores))));
  coresPerWorker_ = std::max(1, cores / jobs);
  running = std::size_t(jobs);
  for (int j = 0; j < jobs; ++j) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      const std::lock_guard lock(mutex);
      --running;  // one worker fewer
    }
  }
  if (threads_.empty()) {
    ++running;
    Work();
  }
}

TWorkerPool::~TWorkerPool() {
  for (std::thread& t : threads_) t.join();
}

void TWorkerPool::Work() {
  const TThreadLimit limit(coresPerWorker_);
  const TBigBufferReuse reuse;
  TWorker worker(batch_, memory_);
  for (;;) {
    std::size_t mine;
    {
      const std::lock_guard lock(mutex);
      if (StopReason() != 0 || next_ == items_.size()) break;
      mine = next_++;
    }
    TDone result = worker.Process(items_[mine]);
    const std::lock_guard lock(mutex);
    ++counts.done;
    counts.skipped += result.skipped ? 1 : 0;
    counts.failed += result.failed ? 1 : 0;
    if (result.failed) errors.push_back(result.error);
    finished.emplace(mine, std::move(result));
    changed.notify_all();
  }
  const std::lock_guard lock(mutex);
  --running;
  changed.notify_all();
}
