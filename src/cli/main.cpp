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
#include "cli/Names.hpp"
#include "cli/Options.hpp"
#include "cli/Progress.hpp"
#include "cli/RunPaths.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/BmpFile.hpp"
#include "formats/FileBytes.hpp"
#include "formats/PictureFile.hpp"
#include "machine/Threads.hpp"

namespace {

// "  BMP (.bmp, .dib)" and so on, a line for each format read and written.
std::string FormatsText() {
  std::string text;
  for (const TPictureFormat& f : PictureFormats()) {
    text += std::string("  ") + f.name + " (";
    for (std::size_t i = 0; i < f.suffixes.size(); ++i)
      text += (i ? ", " : "") + std::string(f.suffixes[i]);
    text += ")\n";
  }
  return text;
}

std::string Usage() {
  return std::string(
             "usage: linefinder-cli [--json] [--votes FILE] [--all-distances] [--jobs N]\n"
             "                      INPUT OUTPUT [COMMAND...]\n"
             "       linefinder-cli [--json] --skew INPUT\n"
             "       linefinder-cli --out-dir DIR [--jobs N] [--format png|bmp|jpg] [--resume]\n"
             "                      [--manifest FILE] [--shard K/N] [--inputs LIST]\n"
             "                      [--inputs0 LIST] [--votes-dir VDIR] [--all-distances]\n"
             "                      [COMMAND...] -- [INPUT...]\n"
             "       linefinder-cli --help | --version\n"
             "\n"
             "Loads the picture INPUT, applies each COMMAND in order and writes the result\n"
             "to OUTPUT; with no COMMAND, writes the picture as it was read. With --out-dir,\n"
             "does the same for many INPUTs at once (see Many pictures below).\n"
             "\n"
             "INPUT is a picture file, told apart by its content, not by its name:\n") +
         FormatsText() +
         "- reads INPUT from standard input. OUTPUT is written in the format of its\n"
         "name's suffix (in any letter case), as BMP when it has none of these; a\n"
         "suffix of a format that isn't written (.gif, .tif, ...) is refused before\n"
         "any work. - writes a 24-bit BMP to standard output. Transparency in INPUT\n"
         "is ignored: every pixel keeps its colour as stored.\n"
         "\n"
         "Commands, with the meaning of the window's buttons:\n" +
         CommandsHelp() +
         "\n"
         "binarize, edges and deskew always start from the loaded picture, which a\n"
         "deskew replaces; lines works on the result of the commands before it.\n"
         "lines searches the distances -500 to 499 from the top-left pixel, as the\n"
         "window's button does: on a picture of up to about 353 x 353 pixels every\n"
         "line, on a photograph only those through its top-left corner;\n"
         "--all-distances searches the whole picture.\n"
         "\n"
         "Options:\n" +
         AllDistancesHelp() +
         "  --json\n"
         "      each lines command prints, instead of its table, one JSON object on\n"
         "      one line:\n"
         "        {\"command\":K,\"width\":W,\"height\":H,\"lines\":[{\"step\":S,\"degrees\":D,\n"
         "        "
         "\"distance\":R,\"votes\":V,\"from\":{\"x\":X0,\"y\":Y0},\"to\":{\"x\":X1,\"y\":Y1}},...]}"
         "\n"
         "      K is the command's position among all COMMANDs, counted from 1; W x H\n"
         "      is the size of the picture the lines are drawn on; D has 8 decimals as\n"
         "      in the table. from and to are the two pixels the line paints that lie\n"
         "      farthest apart along it, from being the one with the smaller x (the\n"
         "      smaller y when x is the same); both are null when the line paints no\n"
         "      pixel of the picture.\n"
         "      A deskew command prints {\"command\":K,\"width\":W,\"height\":H,\n"
         "      \"skew\":{\"degrees\":D,\"confidence\":C}} instead of its skew line.\n"
         "  --skew INPUT\n"
         "      prints the skew of INPUT as the deskew command finds it, as\n"
         "      skew<TAB>DEGREES<TAB>CONFIDENCE (with --json: {\"skew\":{...}}), and\n"
         "      writes no picture.\n"
         "  --votes FILE\n"
         "      also writes the vote counts of the last lines command, as they are\n"
         "      before any line is drawn, as a grey picture 1000 pixels wide (2D + 1\n"
         "      with --all-distances) and 1024 high: row = step, column = distance +\n"
         "      500 (+ D), brightness\n"
         "      round(255 x ln(1 + votes) / ln(1 + the most votes of any cell)), all\n"
         "      black when no cell has a vote. Its format by FILE's name, as OUTPUT;\n"
         "      FILE can't be -, INPUT or OUTPUT. Needs a lines command.\n"
         "  -j N, --jobs N\n"
         "      the threads the commands may use (default: LINEFINDER_THREADS, else\n"
         "      the cores this process may use). Give 1 when many of these processes\n"
         "      run at once (GNU parallel, xargs -P, a scheduler's tasks that share\n"
         "      cores), so that each keeps to one core instead of starting threads\n"
         "      on top of the others'.\n"
         "  -h, --help\n"
         "      prints this text and exits.\n"
         "  --version\n"
         "      prints the program's name and version and exits.\n"
         "  --\n"
         "      ends the options, for an INPUT whose name starts with -.\n"
         "\n"
         "The tables and JSON lines go to standard output, or to standard error when\n"
         "OUTPUT is -, so that they don't mix with the picture. When standard error is\n"
         "a terminal, a command that has run for more than a second shows a progress\n"
         "line there, such as \"linefinder-cli: edges (2 of 3) 1.4 s\", erased when the\n"
         "command ends; nothing of the kind is written otherwise.\n"
         "\n"
         "OUTPUT and the --votes FILE are written only when every command succeeded,\n"
         "each through a temporary file, both or neither, so neither is ever left\n"
         "half-written, and OUTPUT may be INPUT itself. A file they replace keeps its\n"
         "permissions (not its set-user-ID, set-group-ID and sticky bits); one that\n"
         "replaces a symbolic link gets those of a new file.\n"
         "\n"
         "Many pictures (--out-dir):\n"
         "  The INPUTs after --, then the lines of LIST (one path a line; - reads the\n"
         "  list from standard input), each go through the COMMANDs, which have the\n"
         "  meaning above; none converts. Each output is DIR/ and the INPUT's file\n"
         "  name with its extension replaced by .png (or .bmp or .jpg with --format),\n"
         "  byte for byte what the form with one INPUT writes under that name. INPUTs\n"
         "  that would get the same name, and outputs, votes pictures or a manifest\n"
         "  that would replace an INPUT, LIST or one another, are refused before any\n"
         "  work. DIR and VDIR are created when missing, once every path is checked.\n"
         "  An INPUT that isn't a regular file (a pipe, a socket, a device, a folder)\n"
         "  fails without being waited on.\n"
         "  --jobs N, -j N  pictures worked on at once, each on one core (default:\n"
         "                  LINEFINDER_THREADS, else the cores this process may use)\n"
         "  --format F      png (the default), bmp or jpg\n"
         "  --resume        skips an INPUT whose output exists, isn't empty and is\n"
         "                  newer than it, trusting its age alone, whatever made it;\n"
         "                  with --manifest, only when FILE holds its ok line of the\n"
         "                  same COMMANDs and --format, which is kept\n"
         "  --manifest FILE the manifest, into FILE instead of standard output, each\n"
         "                  line as soon as the lines before it; never through a\n"
         "                  symbolic link\n"
         "  --shard K/N     only the INPUTs at positions i (from 0, over the whole\n"
         "                  list) with i mod N = K - 1: N runs share the work\n"
         "  --inputs LIST   more INPUTs, one a line (a line with a NUL byte fails)\n"
         "  --inputs0 LIST  more INPUTs, each ended by a NUL byte (find -print0)\n"
         "  --votes-dir VDIR  the votes picture of each INPUT's last lines command,\n"
         "                  named as its output\n"
         "  --all-distances as above, for every INPUT\n"
         "  Standard output carries one JSON line per INPUT, in the order of the\n"
         "  INPUTs, with \"input\", \"output\", \"status\" (\"ok\", \"failed\" or \"skipped\");\n"
         "  an ok or failed one also \"commands\" (each COMMAND with its value) and\n"
         "  \"format\"; an ok one \"width\" and \"height\" of the output and, with a lines\n"
         "  command, \"lines\": the objects of --json for the last one, and with a\n"
         "  deskew command \"skew\": {\"degrees\":D,\"confidence\":C} of the last one;\n"
         "  a failed one \"error\": the message, which also goes to standard error.\n"
         "  On a terminal,\n"
         "  standard error shows pictures done, pictures a second and time left,\n"
         "  and a summary line after the run. SIGINT or SIGTERM starts no new\n"
         "  picture, writes the lines of the finished ones and waits at most three\n"
         "  seconds for the ones under way; a second SIGINT ends the run at once.\n"
         "  Rerunning with --resume does the rest.\n"
         "\n"
         "Environment: LINEFINDER_THREADS=N is what --jobs N is when --jobs isn't\n"
         "given, in both forms.\n"
         "\n"
         "Exit status: 0 on success, 1 when a file or a command fails (one line on\n"
         "stderr says which and why; with --out-dir: when any INPUT failed, the others\n"
         "are still done), 2 for wrong arguments (nothing is done), 130 or 143 after\n"
         "SIGINT or SIGTERM with --out-dir. A name with a control character or bytes\n"
         "of no UTF-8 character shows in messages quoted as the shell reads it back,\n"
         "as ls shows it: 'a'$'\\n''b.png'.\n";
}

constexpr const char* kStdio = "-";

struct Arguments {
  bool json = false;
  bool allDistances = false;
  bool skewOnly = false;  // --skew INPUT: no OUTPUT, no commands
  std::string votes;      // empty: none
  std::string input, output;
  std::vector<TCommand> commands;
  int jobs = 0;  // the threads the commands may use; 0: the cores this process may use
};

// UsageError for an OUTPUT or votes FILE that can't be written as asked.
void CheckOutputNames(const Arguments& a) {
  // A name no picture can be written under is refused before any work.
  for (const std::string* name : {&a.output, &a.votes})
    if (!name->empty() && *name != kStdio)
      if (const std::string problem = WriteNameProblem(*name); !problem.empty())
        throw UsageError{problem};
  // The votes picture is renamed after OUTPUT, so it may replace neither the
  // picture read nor the one just written.
  if (!a.votes.empty()) {
    TRunFiles withInput, withOutput;
    if (a.input != kStdio) withInput.Reads("the INPUT", a.input);
    withInput.Writes("the votes picture", a.votes, 1);
    if (a.output != kStdio) withOutput.Writes("the OUTPUT", a.output, 0);
    withOutput.Writes("the votes picture", a.votes, 1);
    withInput.Check();
    withOutput.Check();
  }
}

Arguments Parse(const std::vector<std::string>& args) {
  Arguments a;
  std::size_t i = ScanOptions(args, false, [&a](const TOption& o, const std::string& value) {
    if (o.Is("--json")) a.json = true;
    if (o.Is("--all-distances")) a.allDistances = true;
    if (o.Is("--skew")) a.skewOnly = true;
    if (o.Is("--votes")) {
      if (value == kStdio) throw UsageError{"--votes can't write to standard output"};
      a.votes = value;
    }
    if (o.Is("--jobs")) a.jobs = JobsNumber("--jobs " + ShownName(value), value);
  });
  if (i < args.size() && args[i] == "--") ++i;
  if (a.skewOnly) {
    if (!a.votes.empty()) throw UsageError{"--skew writes no votes picture"};
    if (args.size() - i != 1) throw UsageError{"--skew takes one INPUT and nothing else"};
    a.input = args[i];
    return a;
  }
  if (args.size() - i < 2) throw UsageError{"expected INPUT and OUTPUT"};
  if (a.jobs == 0) a.jobs = JobsFromEnvironment();
  a.input = args[i];
  a.output = args[i + 1];
  for (std::size_t c = i + 2; c < args.size(); ++c) a.commands.push_back(ParseCommand(args[c]));
  if (a.allDistances) SearchEveryDistance(a.commands);
  if (!a.votes.empty()) {
    if (!HasLinesCommand(a.commands)) throw UsageError{"--votes needs a lines command"};
  }
  CheckOutputNames(a);
  return a;
}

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
void SaveResults(const Arguments& a, const TBitmap& shown, const THoughCounter& votes,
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
int RunSkew(const Arguments& a) {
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
    return ThresholdOverflowText(failing->values[0]);
  return UserMessage(e);
}

int RunOne(const Arguments& a) {
  if (a.skewOnly) return RunSkew(a);
  // With the picture on standard output, the tables go where the user sees them.
  std::FILE* report = a.output == kStdio ? stderr : stdout;
  const TCommand* failing = nullptr;
  std::optional<TThreadLimit> threads;
  if (a.jobs > 0) threads.emplace(a.jobs);
  try {
    const TBitmap source = LoadInput(a.input);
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
      case TMode::One: return RunOne(Parse(args));
      case TMode::Batch: return RunBatch(ParseBatch(args));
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
