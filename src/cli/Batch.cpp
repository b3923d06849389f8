#include "cli/Batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "bitmap/Errors.hpp"
#include "cli/ManifestLines.hpp"
#include "cli/Names.hpp"
#include "cli/Progress.hpp"
#include "cli/RunPaths.hpp"
#include "formats/FileBytes.hpp"
#include "formats/PictureFile.hpp"
#include "machine/BigBuffer.hpp"
#include "machine/Threads.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kMostJobs = kMostThreads;
constexpr long long kMostShards = 1000000000;

// After a word that looks like a file where an option or a command goes.
constexpr const char kInputsFollow[] = " (the INPUTs follow --, after the COMMANDs)";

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

// How long a stopped run waits for the pictures under way before it ends
// without them. LINEFINDER_STOP_WAIT_MS, when it holds a whole number,
// replaces it (the tests make it long, to see that a second SIGINT ends the
// wait).
std::chrono::milliseconds StopWait() {
  if (const char* ms = std::getenv("LINEFINDER_STOP_WAIT_MS");
      ms != nullptr && *ms != '\0' && std::strspn(ms, "0123456789") == std::strlen(ms) &&
      std::strlen(ms) <= 9)
    return std::chrono::milliseconds(std::atol(ms));
  return std::chrono::seconds(3);
}

// Held shared by a worker while its files are written and renamed, and
// exclusively by a run that ends without waiting for its workers, so that it
// never ends halfway through writing one and leaves a temporary behind.
std::shared_mutex gWriting;

// SIGINT and SIGTERM only set gStopSignal while the run lasts.
class TStopSignals {
public:
  TStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &savedInt_);
    sigaction(SIGTERM, &action, &savedTerm_);
  }
  ~TStopSignals() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGTERM, &savedTerm_, nullptr);
  }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

private:
  struct sigaction savedInt_ {
  }, savedTerm_{};
};

// "--name VALUE" or "--name=VALUE" at args[i]; advances i past the value.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                       const std::string& name, const std::string& what) {
  const std::string& arg = args[i];
  std::string value;
  if (arg == name) {
    if (i + 1 == args.size()) throw UsageError{name + " needs " + what};
    value = args[++i];
  } else if (arg.rfind(name + "=", 0) == 0) {
    value = arg.substr(name.size() + 1);
  } else {
    return std::nullopt;
  }
  if (value.empty()) throw UsageError{name + " needs " + what};
  return value;
}

// The batch option at args[i] and its value, if it takes one ("--name VALUE",
// "--name=VALUE"; -jN too); advances i past the value. nullptr when args[i]
// is none of them.
const TBatchOption* BatchOption(const std::vector<std::string>& args, std::size_t& i,
                                std::string& value) {
  const std::string& arg = args[i];
  for (const TBatchOption& o : kBatchOptions) {
    if (o.value == nullptr) {
      if (arg == o.name) return &o;
      continue;
    }
    if (std::string(o.name) == "-j" && arg.size() > 2 && arg.rfind("-j", 0) == 0) {
      value = arg.substr(2);
      return &o;
    }
    if (const auto v = OptionValue(args, i, o.name, o.value)) {
      value = *v;
      return &o;
    }
  }
  return nullptr;
}

std::optional<long long> WholeNumber(const std::string& text, long long most) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long long v = std::stoll(text);
  return v <= most ? std::optional(v) : std::nullopt;
}

bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The message for a path with a NUL byte in it, which no file can have: the
// system would read the path only up to the NUL, another file's name.
std::string NulPathError(const std::string& path) {
  std::string shown;
  for (const char c : path) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown + ": a path can't hold a NUL byte";
}

struct TItem {
  std::string input, output, votes;  // votes empty: none
  // With --manifest and --resume: the earlier run's line for it, as a
  // skipped one; empty when that run didn't find it ok.
  std::string kept;
};

// True when `file` exists, isn't empty and was modified after `than`. An
// empty file is no picture we write; after a crash of the system it may be
// all that reached the disk of an output, since outputs aren't flushed.
bool Newer(const std::string& file, const struct stat& than) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || st.st_size == 0) return false;
  if (st.st_mtim.tv_sec != than.st_mtim.tv_sec) return st.st_mtim.tv_sec > than.st_mtim.tv_sec;
  return st.st_mtim.tv_nsec > than.st_mtim.tv_nsec;
}

bool UpToDate(const TItem& item) {
  struct stat in {};
  if (::stat(item.input.c_str(), &in) != 0) return false;
  return Newer(item.output, in) && (item.votes.empty() || Newer(item.votes, in));
}

std::string Head(const TItem& item, const char* status) {
  return ManifestHead(item.input, item.output, status);
}

// One picture from its file to its outputs; its manifest line, and the
// message for standard error when it failed.
struct TDone {
  std::string line;
  std::string error;  // empty unless failed
  bool failed = false, skipped = false;
};

bool ManifestGiven(const TBatchArguments& a) { return !a.manifest.empty(); }

class TWorker {
public:
  TWorker(const TBatchArguments& a)
      : a_(a),
        hasLines_(HasLinesCommand(a.commands)),
        hasDeskew_(HasDeskewCommand(a.commands)),
        chain_(RunChainJson(a)) {}

  TDone Process(const TItem& item) {
    TDone done;
    if (HoldsNul(item.input)) {
      done.failed = true;
      done.error = NulPathError(item.input);
      done.line = Head(item, "failed") + ",\"error\":" + JsonString(done.error) + "}";
      return done;
    }
    // With a manifest file, only an input it found ok is skipped, and its
    // line is kept, so the manifest stays complete.
    if (a_.resume && (!ManifestGiven(a_) || !item.kept.empty()) && UpToDate(item)) {
      done.skipped = true;
      done.line = ManifestGiven(a_) ? item.kept : Head(item, "skipped") + "}";
      return done;
    }
    const TCommand* failing = nullptr;
    try {
      const TBitmap source = LoadRegularPictureFile(item.input);
      std::optional<TLinesResult> last;
      TRunHooks hooks;
      hooks.linesDone = [&](const TLinesResult& r) { last = r; };
      std::optional<TSkew> skew;
      hooks.skewDone = [&](const TSkewResult& r) { skew = r.skew; };
      const TBitmap& shown = RunCommands(a_.commands, source, buffers_,
                                         item.votes.empty() ? nullptr : &votes_, hooks, failing);
      // The bytes are made before any file is touched, so that the files are
      // then written and renamed in a moment. The output is committed last,
      // so that an output which exists tells --resume that its votes picture
      // exists too.
      std::vector<std::uint8_t> votesBytes;
      if (!item.votes.empty())
        votesBytes = EncodePictureFile(HoughVotesPicture(votes_), item.votes);
      const std::vector<std::uint8_t> outputBytes = EncodePictureFile(shown, item.output);
      {
        const std::shared_lock writing(gWriting);
        std::optional<TPendingFile> votesFile;
        if (!item.votes.empty()) votesFile.emplace(votesBytes, item.votes, kCliFlush);
        TPendingFile outputFile(outputBytes, item.output, kCliFlush);
        if (votesFile) votesFile->Commit();
        outputFile.Commit();
      }
      done.line =
          DoneLine(item.input, item.output, "ok", chain_, shown.Width(), shown.Height(),
                   hasLines_ && last ? &*last : nullptr, hasDeskew_ && skew ? &*skew : nullptr);
    } catch (const std::exception& e) {
      // The readers and writers name their files as they are.
      const std::string message =
          ShowNamesIn(UserMessage(e), {item.input, item.output, item.votes});
      done.failed = true;
      done.error = failing == nullptr ? message : failing->text + ": " + message;
      done.line =
          Head(item, "failed") + "," + chain_ + ",\"error\":" + JsonString(done.error) + "}";
    }
    return done;
  }

private:
  const TBatchArguments& a_;
  const bool hasLines_, hasDeskew_;
  const std::string chain_;  // the commands and options each line records
  TCommandBuffers buffers_;
  THoughCounter votes_;
};

// Whether both descriptors are the same terminal.
bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

std::string Duration(double seconds) {
  const long long s = (long long)(seconds + 0.5);
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

bool ReadWhole(const std::string& path, std::string& text);

// The bytes of a list of INPUTs given to `option`, "-" for standard input.
// UsageError naming the list and the reason when it can't be read (a
// folder, say).
std::string ReadListText(const std::string& option, const std::string& list) {
  std::string text;
  if (list == "-") {
    const std::vector<std::uint8_t> bytes = [&option] {
      std::vector<std::uint8_t> all;
      std::uint8_t buf[1 << 16];
      for (;;) {
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
          throw UsageError{option + " -: standard input: " + std::string(std::strerror(errno))};
        if (n == 0) return all;
        all.insert(all.end(), buf, buf + n);
      }
    }();
    text.assign(bytes.begin(), bytes.end());
  } else if (!ReadWhole(list, text)) {
    throw UsageError{option + ": " + ShownName(list) + ": " + std::strerror(errno)};
  }
  return text;
}

// A line that holds a NUL stays one INPUT, which fails alone: the list was
// meant for --inputs0, and no part of it may stand for another file.
std::vector<std::string> ReadList(const std::string& list) {
  const std::string text = ReadListText("--inputs", list);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// --inputs0: paths ended by NUL bytes, as find -print0 writes them; any
// other byte, a newline too, belongs to a path.
std::vector<std::string> ReadNulList(const std::string& list) {
  const std::string text = ReadListText("--inputs0", list);
  std::vector<std::string> paths;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) paths.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return paths;
}

// A threshold whose 7-fold leaves 32 bits would fail every picture, one by
// one, after the work has started: a batch refuses it before any.
void RefuseOverflowingThresholds(const std::vector<TCommand>& commands) {
  for (const TCommand& c : commands)
    if (c.info->kind == TCommandKind::Binarize && c.value > kLargestSafeThreshold)
      throw UsageError{"'" + c.text + "': 7 x " + c.info->parameter +
                       " leaves the 32-bit range; in a batch " + c.info->parameter +
                       " must be a whole number from 0 to " +
                       std::to_string(kLargestSafeThreshold)};
}

}  // namespace

int JobsNumber(const std::string& what, const std::string& text) {
  const auto n = WholeNumber(text, kMostJobs);
  if (!n || *n < 1)
    throw UsageError{what + ": N must be a whole number from 1 to " + std::to_string(kMostJobs)};
  return int(*n);
}

int JobsFromEnvironment() {
  const char* value = std::getenv("LINEFINDER_THREADS");
  if (value == nullptr || *value == '\0') return 0;
  return JobsNumber(std::string("LINEFINDER_THREADS=") + value, value);
}

TBatchArguments ParseBatch(const std::vector<std::string>& args) {
  TBatchArguments a;
  bool outDirGiven = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--" || arg.empty() || arg[0] != '-') break;
    if (arg == "--json" || arg == "--votes" || arg.rfind("--votes=", 0) == 0)
      throw UsageError{arg.substr(0, arg.find('=')) +
                       " is for one picture; with --out-dir the manifest has the lines and "
                       "--votes-dir the votes pictures"};
    std::string v;
    const TBatchOption* option = BatchOption(args, i, v);
    if (option == nullptr)
      throw UsageError{"unknown option " + QuotedName(arg) +
                       (LooksLikeFile(arg) ? kInputsFollow : "")};
    const std::string name = option->name;
    if (name == "--resume") {
      a.resume = true;
    } else if (name == "--all-distances") {
      a.allDistances = true;
    } else if (name == "--out-dir") {
      a.outDir = v;
      outDirGiven = true;
    } else if (name == "--votes-dir") {
      a.votesDir = v;
    } else if (name == "--inputs") {
      a.inputsList = v;
      a.inputsListGiven = true;
    } else if (name == "--inputs0") {
      a.inputsNulList = v;
    } else if (name == "--manifest") {
      a.manifest = v;
    } else if (name == "--jobs" || name == "-j") {
      a.jobs = JobsNumber("--jobs " + ShownName(v), v);
    } else if (name == "--format") {
      if (v == "png")
        a.suffix = ".png";
      else if (v == "bmp")
        a.suffix = ".bmp";
      else if (v == "jpg" || v == "jpeg")
        a.suffix = ".jpg";
      else
        throw UsageError{"--format " + ShownName(v) + ": the format must be png, bmp or jpg"};
    } else if (name == "--shard") {
      const std::size_t slash = v.find('/');
      const auto k = WholeNumber(v.substr(0, slash), kMostShards);
      const auto n =
          slash == std::string::npos ? std::nullopt : WholeNumber(v.substr(slash + 1), kMostShards);
      if (!k || !n || *k < 1 || *k > *n)
        throw UsageError{
            "--shard " + ShownName(v) +
            ": expected K/N with whole numbers 1 <= K <= N <= " + std::to_string(kMostShards)};
      a.shard = std::size_t(*k);
      a.shards = std::size_t(*n);
    }
  }
  if (!outDirGiven) throw UsageError{"--out-dir needs a folder DIR"};
  if (a.jobs == 0) a.jobs = JobsFromEnvironment();
  for (; i < args.size() && args[i] != "--"; ++i) {
    try {
      a.commands.push_back(ParseCommand(args[i]));
    } catch (UsageError& e) {
      // A word that looks like a file is most often an INPUT given without
      // the -- before it.
      if (LooksLikeFile(args[i]) && e.problem.rfind("unknown command", 0) == 0)
        e.problem += kInputsFollow;
      throw;
    }
  }
  if (i == args.size())
    throw UsageError{"expected -- after the COMMANDs, then the INPUTs (if any)"};
  RefuseOverflowingThresholds(a.commands);
  a.inputs.assign(args.begin() + std::ptrdiff_t(i) + 1, args.end());
  if (a.inputsListGiven && a.inputsList == "-" && a.inputsNulList == "-")
    throw UsageError{"--inputs - and --inputs0 - can't both read standard input"};
  for (const std::string& input : a.inputs)
    if (input == "-")
      throw UsageError{
          "an INPUT can't be standard input with --out-dir; --inputs - reads the "
          "list of INPUTs from it"};
  if (!a.votesDir.empty()) {
    if (!HasLinesCommand(a.commands)) throw UsageError{"--votes-dir needs a lines command"};
  }
  if (a.allDistances) SearchEveryDistance(a.commands);
  return a;
}

namespace {

// "'a' and 'b' would both be written to OUT/x.png; 'c', 'd' and 'e' would all
// be written to OUT/y.png", or empty when no two inputs share an output.
std::string SharedOutputs(const std::vector<std::string>& inputs,
                          const std::vector<std::string>& outputs,
                          const std::map<std::string, std::vector<std::size_t>>& byName) {
  std::string text;
  for (const auto& [name, positions] : byName) {
    if (positions.size() < 2) continue;
    if (!text.empty()) text += "; ";
    for (std::size_t k = 0; k < positions.size(); ++k)
      text += std::string(k == 0                      ? ""
                          : k + 1 == positions.size() ? " and "
                                                      : ", ") +
              QuotedName(inputs[positions[k]]);
    text += std::string(positions.size() == 2 ? " would both" : " would all") + " be written to " +
            ShownName(outputs[positions[0]]);
  }
  return text;
}

// The whole content of a file; false with errno set when it can't be read.
bool ReadWhole(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    text.append(buf, std::size_t(n));
  }
  ::close(fd);
  return true;
}

// Where the next write to fd lands: the end of the file when it appends
// (`>>`), whatever its offset says.
off_t WriteOffset(int fd, bool append) {
  struct stat st {};
  if (append) return ::fstat(fd, &st) == 0 ? st.st_size : -1;
  return ::lseek(fd, 0, SEEK_CUR);
}

// Writes manifest lines so that each is whole or absent. After a failed or
// short write (a full disk) a file is cut back to the end of the last whole
// line; a pipe can't be, so its caller writes nothing more. False with errno
// set on failure.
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

struct TCounts {
  std::size_t done = 0, failed = 0, skipped = 0;
};

// The line left on a terminal after the run, and after a run stopped by a
// signal wherever standard error goes.
std::string Summary(std::size_t inputs, const TCounts& c, double seconds, bool stopped = false) {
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

// A rate from the first pictures of a run, a few milliseconds each, says
// nothing about the rest; it is shown once the run has lasted this long.
constexpr auto kRateAfter = std::chrono::seconds(2);

// The inputs of this shard as work items, each with its output and votes
// picture. Every output name is checked over the whole list, so that the
// shards of one list agree on what is refused; UsageError for what is.
std::vector<TItem> WorkItems(const TBatchArguments& a) {
  std::vector<std::string> all = a.inputs;
  if (a.inputsListGiven) {
    std::vector<std::string> listed = ReadList(a.inputsList);
    all.insert(all.end(), listed.begin(), listed.end());
  }
  if (!a.inputsNulList.empty()) {
    std::vector<std::string> listed = ReadNulList(a.inputsNulList);
    all.insert(all.end(), listed.begin(), listed.end());
  }
  if (all.empty()) throw UsageError{"no INPUT given and no line in the list"};

  std::vector<TItem> items;
  std::vector<std::string> outputs(all.size()), votes(all.size());
  std::map<std::string, std::vector<std::size_t>> byName;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const fs::path name = fs::path(all[i]).filename();
    if (HoldsNul(all[i])) {
      // It fails alone, and no file is looked at for it.
      outputs[i] = (fs::path(a.outDir) / fs::path(name).replace_extension(a.suffix)).string();
      if (i % a.shards == a.shard - 1) items.push_back({all[i], outputs[i], {}, {}});
      continue;
    }
    if (name.empty() || name == "." || name == "..")
      throw UsageError{QuotedName(all[i]) + " names no file"};
    const std::string file = fs::path(name).replace_extension(a.suffix).string();
    outputs[i] = (fs::path(a.outDir) / file).string();
    if (!a.votesDir.empty()) votes[i] = (fs::path(a.votesDir) / file).string();
    byName[file].push_back(i);
    if (i % a.shards == a.shard - 1) items.push_back({all[i], outputs[i], votes[i], {}});
  }
  if (const std::string shared = SharedOutputs(all, outputs, byName); !shared.empty())
    throw UsageError{shared};
  // Over the whole list too, every one named. The manifest is written all
  // through the run, each votes picture is renamed before its output.
  TRunFiles files;
  for (const std::string& input : all)
    if (!HoldsNul(input)) files.Reads("the INPUT", input);
  if (a.inputsListGiven && a.inputsList != "-") files.Reads("the --inputs list", a.inputsList);
  if (!a.inputsNulList.empty() && a.inputsNulList != "-")
    files.Reads("the --inputs0 list", a.inputsNulList);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (HoldsNul(all[i])) continue;
    files.Writes("the output", outputs[i], 2);
    if (!votes[i].empty()) files.Writes("the votes picture", votes[i], 1);
  }
  if (ManifestGiven(a)) files.Writes("the manifest", a.manifest, 0);
  files.Check();
  return items;
}

// EFileError for a folder of the run that can't be made, before any is.
void CheckFolders(const TBatchArguments& a) {
  for (const auto& [option, dir] :
       {std::pair("--out-dir", a.outDir), std::pair("--votes-dir", a.votesDir)})
    if (!dir.empty())
      if (const std::string problem = FolderProblem(option, dir); !problem.empty())
        throw EFileError(problem);
}

void MakeFolders(const TBatchArguments& a) {
  for (const std::string& dir : {a.outDir, a.votesDir}) {
    std::error_code error;
    if (!dir.empty() && !fs::is_directory(dir, error) && !fs::create_directories(dir, error) &&
        error)
      throw EFileError(ShownName(dir) + ": " + error.message());
  }
}

// Where the manifest goes: standard output, or --manifest FILE. An earlier
// FILE's lines are read, for --resume, before it is written again from the
// start, one line at a time, so that however the run ends it holds whole
// lines. FILE is never written through a symbolic link.
class TManifest {
public:
  // Reads the kept lines and checks that FILE can be written, making
  // nothing: EFileError when FILE can't be read or opened.
  TManifest(const TBatchArguments& a, std::vector<TItem>& items) {
    if (!ManifestGiven(a)) return;
    path_ = a.manifest;
    name_ = ShownName(a.manifest);
    fd_ = -1;
    Check(a);
    if (std::string text; a.resume) {
      if (!ReadWhole(a.manifest, text) && errno != ENOENT) Fail(errno);
      const TKeptLines kept = KeptLines(text, RunChainJson(a), HasLinesCommand(a.commands));
      for (TItem& item : items)
        if (const auto it = kept.lines.find({item.input, item.output}); it != kept.lines.end())
          item.kept = it->second;
      TellDropped(kept.dropped);
    }
  }
  ~TManifest() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
  }
  TManifest(const TManifest&) = delete;
  TManifest& operator=(const TManifest&) = delete;

  // Empties or creates FILE, once the folders are made. EFileError when it
  // can't be.
  void Open() {
    if (path_.empty()) return;
    if (fd_ >= 0) {
      struct stat st {};
      if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) Fail(errno);
      return;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail(errno);
  }

  int Fd() const { return fd_; }
  const std::string& Name() const { return name_; }
  bool OnStandardOutput() const { return fd_ == STDOUT_FILENO; }

private:
  [[noreturn]] void Fail(int error) const {
    if (error == ELOOP)
      throw EFileError(name_ +
                       ": a symbolic link; the manifest is written only to a file of its own name");
    throw EFileError(name_ + ": " + std::strerror(error));
  }

  // An existing FILE is opened now and emptied by Open(), except a named
  // pipe, whose open waits for a reader. A new one needs its folder, which
  // may be DIR or VDIR, made later.
  void Check(const TBatchArguments& a) {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) Fail(ELOOP);
      if (S_ISDIR(st.st_mode)) Fail(EISDIR);
      if (S_ISFIFO(st.st_mode)) return;
      fd_ = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) Fail(errno);
      return;
    }
    if (errno != ENOENT) Fail(errno);
    const fs::path folder =
        fs::path(path_).parent_path().empty() ? fs::path(".") : fs::path(path_).parent_path();
    TFileIds ids;
    const std::string id = ids.IdOf(folder.string());
    // DIR and VDIR are checked by CheckFolders and may be made later.
    for (const std::string& dir : {a.outDir, a.votesDir})
      if (!dir.empty() && ids.IdOf(dir) == id) return;
    struct stat f {};
    if (::stat(folder.c_str(), &f) != 0) Fail(errno);
    if (!S_ISDIR(f.st_mode)) Fail(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) Fail(errno);
  }

  // A few of the lines that weren't kept for what they hold, and how many.
  void TellDropped(const std::vector<std::string>& dropped) const {
    constexpr std::size_t kTold = 10;
    for (std::size_t i = 0; i < dropped.size() && i < kTold; ++i)
      ToStderr("linefinder-cli: warning: " + name_ + ": " + dropped[i] +
               "; its input is done again\n");
    if (dropped.size() > kTold)
      ToStderr("linefinder-cli: warning: " + name_ + ": " + std::to_string(dropped.size() - kTold) +
               " more lines like these\n");
  }

  int fd_ = STDOUT_FILENO;
  std::string path_;  // empty: standard output
  std::string name_ = "standard output";
};

// The workers, each taking the next item until none is left or the run is
// asked to stop, and what they have finished and not yet reported. Members
// after `mutex` are guarded by it.
class TWorkerPool {
public:
  // --jobs is the cores to use. Each worker gets its share: one core when
  // every worker has pictures, more when there are fewer pictures than cores.
  // Without any thread to be had, the work is done here, before this returns.
  TWorkerPool(const TBatchArguments& a, const std::vector<TItem>& items) : a_(a), items_(items) {
    const int cores = a.jobs > 0 ? a.jobs : UsableCores();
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
  ~TWorkerPool() {
    for (std::thread& t : threads_) t.join();
  }
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  std::mutex mutex;
  std::condition_variable changed;        // a picture finished, or a worker ended
  std::map<std::size_t, TDone> finished;  // not yet written, by position
  std::vector<std::string> errors;        // not yet told on standard error
  std::size_t running = 0;                // workers not yet ended
  TCounts counts;

private:
  void Work() {
    const TThreadLimit limit(coresPerWorker_);
    const TBigBufferReuse reuse;
    TWorker worker(a_);
    for (;;) {
      std::size_t mine;
      {
        const std::lock_guard lock(mutex);
        if (gStopSignal.load() != 0 || next_ == items_.size()) break;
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

  const TBatchArguments& a_;
  const std::vector<TItem>& items_;
  int coresPerWorker_ = 1;
  std::size_t next_ = 0;  // guarded by mutex
  std::vector<std::thread> threads_;
};

// The line that shows, on a terminal, how far the run is.
std::string ProgressLine(const TCounts& now, std::size_t items, double seconds) {
  const std::size_t worked = now.done - now.skipped;
  std::string line = "\rlinefinder-cli: " + std::to_string(now.done) + " of " +
                     std::to_string(items) + " pictures";
  if (worked > 0 && seconds >= std::chrono::duration<double>(kRateAfter).count()) {
    const double rate = double(worked) / seconds;
    char text[96];
    std::snprintf(text, sizeof text, ", %.1f a second, ", rate);
    line += text + Duration(double(items - now.done) / rate) + " left";
  }
  return line + "\033[K";
}

// Writes the manifest lines in the order of the items as the workers finish
// them, tells the failures and shows the progress, until every worker has
// ended or a stopped run has waited long enough. The exit status; the
// process ends here, without the pictures still under way, when it can't
// wait for them.
int ReportUntilDone(TWorkerPool& pool, std::size_t items, const TManifest& manifest) {
  const bool progress = ::isatty(2) == 1;
  // Manifest lines on the terminal of the progress line go above it.
  const bool manifestUnderProgress = manifest.OnStandardOutput() && SameTerminal(STDOUT_FILENO, 2);
  bool progressShown = false;
  const auto started = std::chrono::steady_clock::now();
  const auto stopWait = StopWait();
  std::optional<std::chrono::steady_clock::time_point> stopSince;
  std::unique_lock exclusive(gWriting, std::defer_lock);
  std::size_t written = 0;
  std::string writeError;
  bool brokenPipe = false;
  auto write = [&](const std::string& out) {
    if (out.empty() || !writeError.empty() || brokenPipe) return;
    if (!WriteWholeLines(manifest.Fd(), out)) {
      if (errno == EPIPE)
        brokenPipe = true;
      else
        writeError = manifest.Name() + ": " + std::strerror(errno);
      int none = 0;  // no reason to start another picture
      gStopSignal.compare_exchange_strong(none, -1);
    }
  };
  TCounts last;  // as the loop saw them last
  std::unique_lock lock(pool.mutex);
  for (;;) {
    bool end = pool.running == 0;
    if (!end && gStopSignal.load() != 0) {
      const auto now = std::chrono::steady_clock::now();
      if (!stopSince) stopSince = now;
      if (gInterrupts.load() >= 2 || now - *stopSince >= stopWait) {
        // The run ends without the pictures still under way, once none of
        // them is writing its files.
        lock.unlock();
        exclusive.lock();
        lock.lock();
        end = true;
      }
    }
    std::string out;
    for (auto it = pool.finished.begin(); it != pool.finished.end() && it->first == written;
         it = pool.finished.erase(it), ++written)
      out += it->second.line + "\n";
    if (end) {
      // Stopped early: the lines of the pictures that did finish, still in order.
      for (const auto& [position, result] : pool.finished) out += result.line + "\n";
      pool.finished.clear();
    }
    std::vector<std::string> tell;
    tell.swap(pool.errors);
    last = pool.counts;
    const TCounts& now = last;
    lock.unlock();

    if (progressShown && (!tell.empty() || end || (!out.empty() && manifestUnderProgress))) {
      ToStderr("\r\033[K");
      progressShown = false;
    }
    for (const std::string& e : tell) ToStderr("linefinder-cli: " + e + "\n");
    write(out);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (progress && !end) {
      ToStderr(ProgressLine(now, items, seconds));
      progressShown = true;
    }
    if (end) {
      // A log of a run that was stopped says how far it got.
      const bool stopped = gStopSignal.load() > 0;
      if (progress || stopped) ToStderr(Summary(items, now, seconds, stopped));
      break;
    }
    lock.lock();
    pool.changed.wait_for(lock, std::chrono::milliseconds(stopSince ? 50 : 250));
  }

  if (brokenPipe) EndBySigpipe();
  int status = last.failed > 0 ? 1 : 0;
  if (!writeError.empty()) {
    std::fprintf(stderr, "linefinder-cli: %s\n", writeError.c_str());
    status = 1;
  } else if (const int signal = gStopSignal.load(); signal > 0) {
    status = 128 + signal;
  }
  if (exclusive.owns_lock()) {
    // Workers are still inside pictures: the process ends without them.
    std::fflush(stderr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace

namespace {

// A run killed with SIGKILL between naming a temporary and renaming it
// leaves that temporary behind; the run that resumes it removes those of the
// files it is about to write, and no other shard's.
void RemoveLeftovers(const std::vector<TItem>& items) {
  std::map<std::string, std::set<std::string>> byFolder;
  for (const TItem& item : items)
    for (const std::string* file : {&item.output, &item.votes})
      if (!file->empty() && !HoldsNul(*file)) {
        const fs::path path(*file);
        byFolder[path.parent_path().string()].insert(path.filename().string());
      }
  for (const auto& [folder, names] : byFolder)
    RemoveLeftTemporaries(folder.empty() ? "." : folder, names);
}

}  // namespace

int RunBatch(TBatchArguments a) {
  // Every path is checked before anything is made.
  std::vector<TItem> items = WorkItems(a);
  CheckFolders(a);
  TManifest manifest(a, items);
  MakeFolders(a);
  if (a.resume) RemoveLeftovers(items);
  manifest.Open();
  const TStopSignals signals;
  TWorkerPool pool(a, items);
  return ReportUntilDone(pool, items.size(), manifest);
}
