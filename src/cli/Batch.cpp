#include "cli/Batch.hpp"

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
#include <system_error>
#include <thread>

#include "platform/BigBuffer.hpp"
#include "platform/Errors.hpp"
#include "platform/FileBytes.hpp"
#include "platform/PictureFile.hpp"
#include "platform/Threads.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kMostJobs = 1024;

// Set by the signal handler: the signal that asks the run to stop, or 0.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  gStopSignal.compare_exchange_strong(none, signal);
}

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

std::optional<long long> WholeNumber(const std::string& text, long long most) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long long v = std::stoll(text);
  return v <= most ? std::optional(v) : std::nullopt;
}

struct TItem {
  std::string input, output, votes;  // votes empty: none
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
  return "{\"input\":" + JsonString(item.input) + ",\"output\":" + JsonString(item.output) +
         ",\"status\":\"" + status + "\"";
}

// One picture from its file to its outputs; its manifest line, and the
// message for standard error when it failed.
struct TDone {
  std::string line;
  std::string error;  // empty unless failed
  bool failed = false, skipped = false;
};

class TWorker {
public:
  TWorker(const TBatchArguments& a) : a_(a) {
    for (const TCommand& c : a.commands)
      hasLines_ = hasLines_ || c.info->kind == TCommandKind::Lines;
  }

  TDone Process(const TItem& item) {
    TDone done;
    if (a_.resume && UpToDate(item)) {
      done.skipped = true;
      done.line = Head(item, "skipped") + "}";
      return done;
    }
    const TCommand* failing = nullptr;
    try {
      const TBitmap source = LoadPictureFile(item.input);
      std::optional<TLinesResult> last;
      TRunHooks hooks;
      hooks.linesDone = [&](const TLinesResult& r) { last = r; };
      const TBitmap& shown = RunCommands(a_.commands, source, buffers_,
                                         item.votes.empty() ? nullptr : &votes_, hooks, failing);
      // The output is committed last, so that an output which exists tells
      // --resume that its votes picture exists too.
      std::optional<TPendingFile> votesFile;
      if (!item.votes.empty())
        votesFile.emplace(PreparePictureFile(HoughVotesPicture(votes_), item.votes, kCliFlush));
      TPendingFile outputFile = PreparePictureFile(shown, item.output, kCliFlush);
      if (votesFile) votesFile->Commit();
      outputFile.Commit();
      done.line = Head(item, "ok") + ",\"width\":" + std::to_string(shown.Width()) +
                  ",\"height\":" + std::to_string(shown.Height());
      if (hasLines_ && last) done.line += ",\"lines\":" + LinesArrayJson(*last);
      done.line += "}";
    } catch (const std::exception& e) {
      const std::string message = UserMessage(e);
      done.failed = true;
      done.error = failing == nullptr ? message : failing->text + ": " + message;
      done.line = Head(item, "failed") + ",\"error\":" + JsonString(done.error) + "}";
    }
    return done;
  }

private:
  const TBatchArguments& a_;
  bool hasLines_ = false;
  TCommandBuffers buffers_;
  THoughCounter votes_;
};

// Best effort: a progress line that can't be written is no reason to fail.
void ToStderr(const std::string& text) {
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0) {
    const ssize_t w = ::write(2, p, n);
    if (w <= 0) return;
    p += w;
    n -= std::size_t(w);
  }
}

std::string Duration(double seconds) {
  const long long s = (long long)(seconds + 0.5);
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

std::vector<std::string> ReadList(const std::string& list) {
  std::string text;
  if (list == "-") {
    const std::vector<std::uint8_t> bytes = [] {
      std::vector<std::uint8_t> all;
      std::uint8_t buf[1 << 16];
      for (;;) {
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
          throw UsageError{"--inputs -: standard input: " + std::string(std::strerror(errno))};
        if (n == 0) return all;
        all.insert(all.end(), buf, buf + n);
      }
    }();
    text.assign(bytes.begin(), bytes.end());
  } else {
    std::ifstream in(list, std::ios::binary);
    if (!in) throw UsageError{"--inputs: " + list + ": " + std::strerror(errno)};
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) throw UsageError{"--inputs: " + list + ": " + std::strerror(errno)};
  }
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

}  // namespace

TBatchArguments ParseBatch(const std::vector<std::string>& args) {
  TBatchArguments a;
  bool outDirGiven = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--" || arg.empty() || arg[0] != '-') break;
    if (arg == "--resume") {
      a.resume = true;
    } else if (auto v = OptionValue(args, i, "--out-dir", "a folder DIR")) {
      a.outDir = *v;
      outDirGiven = true;
    } else if (auto v = OptionValue(args, i, "--votes-dir", "a folder VDIR")) {
      a.votesDir = *v;
    } else if (auto v = OptionValue(args, i, "--inputs", "a file LIST")) {
      a.inputsList = *v;
      a.inputsListGiven = true;
    } else if (auto v = OptionValue(args, i, "--jobs", "a number N")) {
      const auto n = WholeNumber(*v, kMostJobs);
      if (!n || *n < 1)
        throw UsageError{"--jobs " + *v + ": N must be a whole number from 1 to " +
                         std::to_string(kMostJobs)};
      a.jobs = int(*n);
    } else if (auto v = OptionValue(args, i, "--format", "png or bmp")) {
      if (*v == "png")
        a.suffix = ".png";
      else if (*v == "bmp")
        a.suffix = ".bmp";
      else
        throw UsageError{"--format " + *v + ": the format must be png or bmp"};
    } else if (auto v = OptionValue(args, i, "--shard", "K/N")) {
      const std::size_t slash = v->find('/');
      const auto k = WholeNumber(v->substr(0, slash), 1000000000);
      const auto n =
          slash == std::string::npos ? std::nullopt : WholeNumber(v->substr(slash + 1), 1000000000);
      if (!k || !n || *k < 1 || *k > *n)
        throw UsageError{"--shard " + *v + ": expected K/N with whole numbers 1 <= K <= N"};
      a.shard = std::size_t(*k);
      a.shards = std::size_t(*n);
    } else if (arg == "--json" || arg == "--votes" || arg.rfind("--votes=", 0) == 0) {
      throw UsageError{arg.substr(0, arg.find('=')) +
                       " is for one picture; with --out-dir the manifest has the lines and "
                       "--votes-dir the votes pictures"};
    } else {
      throw UsageError{"unknown option '" + arg + "'"};
    }
  }
  if (!outDirGiven) throw UsageError{"--out-dir needs a folder DIR"};
  for (; i < args.size() && args[i] != "--"; ++i) a.commands.push_back(ParseCommand(args[i]));
  if (i == args.size())
    throw UsageError{"expected -- after the COMMANDs, then the INPUTs (if any)"};
  a.inputs.assign(args.begin() + std::ptrdiff_t(i) + 1, args.end());
  for (const std::string& input : a.inputs)
    if (input == "-")
      throw UsageError{
          "an INPUT can't be standard input with --out-dir; --inputs - reads the "
          "list of INPUTs from it"};
  if (!a.votesDir.empty()) {
    bool lines = false;
    for (const TCommand& c : a.commands) lines = lines || c.info->kind == TCommandKind::Lines;
    if (!lines) throw UsageError{"--votes-dir needs a lines command"};
  }
  return a;
}

int RunBatch(TBatchArguments a) {
  std::vector<std::string> all = a.inputs;
  if (a.inputsListGiven) {
    std::vector<std::string> listed = ReadList(a.inputsList);
    all.insert(all.end(), listed.begin(), listed.end());
  }
  if (all.empty()) throw UsageError{"no INPUT given and no line in the list"};

  // Every output name is checked over the whole list, so that the shards of
  // one list agree on what is refused.
  std::vector<TItem> items;
  std::map<std::string, std::size_t> byOutput;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const fs::path name = fs::path(all[i]).filename();
    if (name.empty() || name == "." || name == "..")
      throw UsageError{"'" + all[i] + "' names no file"};
    const std::string file = fs::path(name).replace_extension(a.suffix).string();
    const std::string output = (fs::path(a.outDir) / file).string();
    const auto [at, fresh] = byOutput.emplace(file, i);
    if (!fresh)
      throw UsageError{"'" + all[at->second] + "' and '" + all[i] + "' would both be written to " +
                       output};
    if (i % a.shards == a.shard - 1)
      items.push_back(
          {all[i], output, a.votesDir.empty() ? "" : (fs::path(a.votesDir) / file).string()});
  }

  for (const std::string& dir : {a.outDir, a.votesDir}) {
    std::error_code error;
    if (!dir.empty() && !fs::is_directory(dir) && !fs::create_directories(dir, error) && error) {
      std::fprintf(stderr, "linefinder-cli: %s: %s\n", dir.c_str(), error.message().c_str());
      return 1;
    }
  }

  const TStopSignals signals;
  // --jobs is the cores to use. Each worker gets its share: one core when
  // every worker has pictures, more when there are fewer pictures than cores.
  const int cores = a.jobs > 0 ? a.jobs : UsableCores();
  const int jobs =
      int(std::max<std::size_t>(1, std::min<std::size_t>(items.size(), std::size_t(cores))));
  const int coresPerWorker = std::max(1, cores / jobs);
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::size_t, TDone> finished;  // not yet written, by position
  std::vector<std::string> errors;        // not yet told on standard error
  std::size_t next = 0, running = std::size_t(jobs), done = 0, skipped = 0;
  bool failed = false;

  auto work = [&] {
    const TThreadLimit limit(coresPerWorker);
    const TBigBufferReuse reuse;
    TWorker worker(a);
    for (;;) {
      std::size_t mine;
      {
        const std::lock_guard lock(mutex);
        if (gStopSignal.load() != 0 || next == items.size()) break;
        mine = next++;
      }
      TDone result = worker.Process(items[mine]);
      const std::lock_guard lock(mutex);
      ++done;
      skipped += result.skipped ? 1 : 0;
      failed = failed || result.failed;
      if (result.failed) errors.push_back(result.error);
      finished.emplace(mine, std::move(result));
      changed.notify_all();
    }
    const std::lock_guard lock(mutex);
    --running;
    changed.notify_all();
  };

  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      const std::lock_guard lock(mutex);
      --running;  // one worker fewer; without any, this thread does the work
    }
  }
  if (threads.empty()) {
    ++running;
    work();
  }

  const bool progress = ::isatty(2) == 1;
  bool progressShown = false;
  const auto started = std::chrono::steady_clock::now();
  std::size_t written = 0;
  std::string writeError;
  auto write = [&](const std::string& out) {
    if (out.empty() || !writeError.empty()) return;
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      writeError = std::string("standard output: ") + std::strerror(errno);
      gStopSignal.store(-1);  // no reason to start another picture
    }
  };
  std::unique_lock lock(mutex);
  for (;;) {
    const bool end = running == 0;
    std::string out;
    for (auto it = finished.begin(); it != finished.end() && it->first == written;
         it = finished.erase(it), ++written)
      out += it->second.line + "\n";
    if (end) {
      // Stopped early: the lines of the pictures that did finish, still in order.
      for (const auto& [position, result] : finished) out += result.line + "\n";
      finished.clear();
    }
    std::vector<std::string> tell;
    tell.swap(errors);
    const std::size_t doneNow = done, skippedNow = skipped;
    lock.unlock();

    if (progressShown && (!tell.empty() || end)) {
      ToStderr("\r\033[K");
      progressShown = false;
    }
    for (const std::string& e : tell) ToStderr("linefinder-cli: " + e + "\n");
    write(out);
    if (progress && !end) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const double rate = seconds > 0 ? double(doneNow - skippedNow) / seconds : 0;
      std::string line = "\rlinefinder-cli: " + std::to_string(doneNow) + " of " +
                         std::to_string(items.size()) + " pictures";
      if (rate > 0) {
        char text[96];
        std::snprintf(text, sizeof text, ", %.1f a second, ", rate);
        line += text + Duration(double(items.size() - doneNow) / rate) + " left";
      }
      ToStderr(line + "\033[K");
      progressShown = true;
    }

    lock.lock();
    if (end) break;
    changed.wait_for(lock, std::chrono::milliseconds(250));
  }
  lock.unlock();
  for (std::thread& t : threads) t.join();

  if (!writeError.empty()) {
    std::fprintf(stderr, "linefinder-cli: %s\n", writeError.c_str());
    return 1;
  }
  if (const int signal = gStopSignal.load(); signal > 0) return 128 + signal;
  return failed ? 1 : 0;
}
