// linefinder-cli: the window's commands without a window, on one picture or many.
#include <malloc.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/Errors.hpp"
#include "cli/Batch.hpp"
#include "cli/Commands.hpp"
#include "cli/Help.hpp"
#include "cli/Names.hpp"
#include "cli/OneOptions.hpp"
#include "cli/Options.hpp"
#include "cli/Progress.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/BmpFile.hpp"
#include "formats/FileBytes.hpp"
#include "formats/PictureFile.hpp"
#include "machine/Memory.hpp"
#include "machine/Threads.hpp"

namespace {

TBitmap LoadInput(const std::string& input) {
  if (input != kStdio) return LoadPictureFile(input);
  const std::string source = "standard input";
  return DecodePicture(ReadStreamBytes(STDIN_FILENO, source), source);
}

// The tables written so far must have reached their stream too: a failure to
// write them is a failure of the run.
void FlushReport(std::FILE* report) {
  if (std::fflush(report) != 0 || std::ferror(report))
    throw EFileError(std::string(report == stdout ? "standard output" : "standard error") + ": " +
                     std::strerror(errno));
}

// OUTPUT and the votes picture are written all or none: both go to pending
// files, and the report is flushed, before either takes its place.
void SaveResults(const TOneArguments& a, const TBitmap& shown, const THoughCounter& votes,
                 std::FILE* report) {
  std::optional<TPendingFile> votesFile;
  if (!a.votes.empty())
    votesFile.emplace(PreparePictureFile(HoughVotesPicture(votes), a.votes, kCliFlush));
  std::optional<TPendingFile> outputFile;
  if (a.output != kStdio) outputFile.emplace(PreparePictureFile(shown, a.output, kCliFlush));
  FlushReport(report);
  if (outputFile)
    outputFile->Commit();
  else
    WriteStreamBytes(STDOUT_FILENO, EncodeBmp24(shown), "standard output");
  if (votesFile) votesFile->Commit();
}

// True when fd is a pipe or socket whose reader has gone away.
bool ReaderGone(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

// --skew: the skew alone, on standard output.
int RunSkew(const TOneArguments& a) {
  try {
    const TSkew skew = FindSkew(LoadInput(a.input));
    const std::string text = a.json ? "{\"skew\":" + SkewJson(skew) + "}\n" : SkewText(skew);
    std::fputs(text.c_str(), stdout);
    FlushReport(stdout);
  } catch (const std::exception& e) {
    const std::string message = UserMessage(e);
    if (message.rfind("standard output: ", 0) == 0 && ReaderGone(STDOUT_FILENO)) EndBySigpipe();
    std::fprintf(stderr, "linefinder-cli: %s\n", message.c_str());
    return 1;
  }
  return 0;
}

// What failed, for standard error: binarize's overflow says which
// threshold and the range that works.
std::string FailureMessage(const std::exception& e, const TCommand* failing) {
  if (failing != nullptr && failing->info->kind == TCommandKind::Binarize &&
      dynamic_cast<const EIntOverflow*>(&e) != nullptr)
    return ThresholdOverflowText(failing->values[failing->info->IndexOf("threshold")]);
  return UserMessage(e);
}

int RunOne(const TOneArguments& a) {
  if (a.skewOnly) return RunSkew(a);
  // With the picture on standard output, the tables go where the user sees them.
  std::FILE* report = a.output == kStdio ? stderr : stdout;
  const TCommand* failing = nullptr;
  std::optional<TThreadLimit> threads;
  if (a.jobs > 0) threads.emplace(a.jobs);
  try {
    const TBitmap source = LoadInput(a.input);
    // A result no file can hold fails now, not after the work.
    if (const std::string problem =
            ResultSizeProblem(a.commands, source.Width(), source.Height(), a.output, a.votes);
        !problem.empty())
      throw EFileError(problem);
    ChainMemory(a.commands, source.Width(), source.Height(), !a.votes.empty(), PhysicalMemory(),
                failing);
    THoughCounter votes;
    TProgress progress;
    TRunHooks hooks;
    hooks.started = [&](const TCommand& c, std::size_t i, std::size_t count) {
      progress.Start(c.text + " (" + std::to_string(i + 1) + " of " + std::to_string(count) + ")");
    };
    hooks.ended = [&] { progress.Stop(); };
    hooks.linesDone = [&](const TLinesResult& r) {
      const std::string text = a.json ? LinesJson(r) + "\n" : TableText(r);
      std::fputs(text.c_str(), report);
    };
    hooks.segmentsDone = [&](const TSegmentsResult& r) {
      const std::string text = a.json ? SegmentsJson(r) + "\n" : SegmentsTableText(r);
      std::fputs(text.c_str(), report);
    };
    hooks.skewDone = [&](const TSkewResult& r) {
      const std::string text = a.json ? SkewResultJson(r) + "\n" : SkewText(r.skew);
      std::fputs(text.c_str(), report);
    };
    TCommandBuffers buffers;
    const TBitmap& shown = RunCommands(a.commands, source, buffers,
                                       a.votes.empty() ? nullptr : &votes, hooks, failing);
    progress.Stop();
    SaveResults(a, shown, votes, report);
  } catch (const std::exception& e) {
    // Reader and writer messages already name their file, as it is.
    const std::string message =
        ShowNamesIn(FailureMessage(e, failing), {a.input, a.output, a.votes});
    // The pending files went with the exception; a reader that went away is
    // no failure to tell.
    if (message.rfind("standard output: ", 0) == 0 && ReaderGone(STDOUT_FILENO)) EndBySigpipe();
    if (failing == nullptr)
      std::fprintf(stderr, "linefinder-cli: %s\n", message.c_str());
    else
      std::fprintf(stderr, "linefinder-cli: %s: %s\n", failing->text.c_str(), message.c_str());
    return 1;
  }
  return 0;
}

// The status of a run that ran commands, after the note of a search that
// missed distant lines, once however many pictures it ran on.
int WithCornerNote(int status) {
  if (SearchedOnlyNearTheCorner()) std::fputs(kCornerOnlyNote.c_str(), stderr);
  return status;
}

// --help and --version: the text on standard output, status 0.
int Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    if (ReaderGone(STDOUT_FILENO)) EndBySigpipe();
    std::fprintf(stderr, "linefinder-cli: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (`| head`) makes writes fail with EPIPE, so that
  // the program first removes what it was writing and then ends by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Picture-sized blocks of the readers and writers (a file's bytes, an
  // encoded picture) come from the heap and go back to it, so the next one
  // takes pages already faulted in instead of fresh ones from the kernel.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    switch (ModeOf(args)) {
      case TMode::Help: return Print(Usage());
      case TMode::Version: return Print("linefinder-cli " LINEFINDER_VERSION "\n");
      case TMode::One: return WithCornerNote(RunOne(ParseOne(args)));
      case TMode::Batch: return WithCornerNote(RunBatch(ParseBatch(args)));
    }
  } catch (const UsageError& e) {
    std::fprintf(stderr, "linefinder-cli: %s\nTry 'linefinder-cli --help' for more information.\n",
                 e.problem.c_str());
    return 2;
  } catch (const std::exception& e) {
    // What no single picture is to blame for, such as a batch's threads.
    std::fprintf(stderr, "linefinder-cli: %s\n", UserMessage(e).c_str());
    return 1;
  }
  return 0;
}
