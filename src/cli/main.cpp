// linefinder-cli [OPTIONS] INPUT OUTPUT COMMAND...: the window's commands without a window.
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

#include "cli/Progress.hpp"
#include "commands/ImageCommands.hpp"
#include "platform/BmpFile.hpp"
#include "platform/Errors.hpp"
#include "platform/FileBytes.hpp"
#include "platform/PictureFile.hpp"

namespace {

constexpr const char* kUsage =
    "usage: linefinder-cli INPUT OUTPUT COMMAND...\n"
    "       linefinder-cli [--json] [--votes FILE] INPUT OUTPUT COMMAND...\n"
    "       linefinder-cli --help\n"
    "\n"
    "Loads the picture INPUT, applies each COMMAND in order and writes the result\n"
    "to OUTPUT.\n"
    "\n"
    "INPUT is a Windows bitmap (BMP) or a PNG file, told apart by its content, not\n"
    "by its name; - reads it from standard input. OUTPUT is written as an 8-bit RGB\n"
    "PNG file when its name ends in .png (in any letter case), otherwise as a\n"
    "24-bit BMP file; - writes a 24-bit BMP to standard output. Transparency in\n"
    "INPUT is ignored: every pixel keeps its colour as stored.\n"
    "\n"
    "Commands, with the meaning of the window's buttons:\n"
    "  binarize[=THRESHOLD]\n"
    "      the loaded picture in black and white: a pixel turns white when\n"
    "      2R + 4G + B > 7 x THRESHOLD, black otherwise. THRESHOLD is a whole\n"
    "      number from 0 to 2147483647, 180 (the window's) when not given; above\n"
    "      306783378, 7 x THRESHOLD overflows and the command fails.\n"
    "  edges\n"
    "      the black-on-white edge map of the loaded picture, 2 pixels larger.\n"
    "  lines[=COUNT]\n"
    "      the COUNT strongest straight lines of the current picture, drawn in\n"
    "      red. COUNT is a whole number from 0 to 1000000, 10 (the window's) when\n"
    "      not given; fewer are drawn when fewer are found. Prints a tab-separated\n"
    "      table with a header row and one row a line: step, degrees, distance,\n"
    "      votes. A line is the set of points x cos(a) + y sin(a) = distance, with\n"
    "      a = step x 180 / 1024 degrees (step 0 to 1023, distance -500 to 499) and\n"
    "      x, y counted from the top-left pixel.\n"
    "\n"
    "binarize and edges always start from the loaded picture; lines works on the\n"
    "result of the commands before it.\n"
    "\n"
    "Options:\n"
    "  --json\n"
    "      each lines command prints, instead of its table, one JSON object on\n"
    "      one line:\n"
    "        {\"command\":K,\"width\":W,\"height\":H,\"lines\":[{\"step\":S,\"degrees\":D,\n"
    "        \"distance\":R,\"votes\":V,\"from\":{\"x\":X0,\"y\":Y0},\"to\":{\"x\":X1,\"y\":Y1}},...]}\n"
    "      K is the command's position among all COMMANDs, counted from 1; W x H\n"
    "      is the size of the picture the lines are drawn on; D has 8 decimals as\n"
    "      in the table. from and to are the two pixels the line paints that lie\n"
    "      farthest apart along it, from being the one with the smaller x (the\n"
    "      smaller y when x is the same); both are null when the line paints no\n"
    "      pixel of the picture.\n"
    "  --votes FILE\n"
    "      also writes the vote counts of the last lines command, as they are\n"
    "      before any line is drawn, as a grey picture 1000 pixels wide and 1024\n"
    "      high: row = step, column = distance + 500, brightness\n"
    "      round(255 x ln(1 + votes) / ln(1 + the most votes of any cell)), all\n"
    "      black when no cell has a vote. PNG or BMP by FILE's name, as OUTPUT;\n"
    "      FILE can't be -. Needs a lines command.\n"
    "  -h, --help\n"
    "      prints this text and exits.\n"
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
    "permissions.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file or a command fails (one line on\n"
    "stderr says which and why), 2 for wrong arguments.\n";

constexpr const char* kStdio = "-";

struct UsageError {
  std::string problem;
};

enum class Kind { Binarize, Edges, Lines };

struct Command {
  std::string text;  // as given, for messages
  Kind kind;
  std::int32_t value;  // the threshold or the count
};

struct Arguments {
  bool json = false;
  std::string votes;  // empty: none
  std::string input, output;
  std::vector<Command> commands;
};

// A whole number of decimal digits only, at most `most`.
std::optional<std::int32_t> ParseNumber(const std::string& digits, std::int32_t most) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::int64_t v = 0;
  for (const char c : digits) {
    v = v * 10 + (c - '0');
    if (v > most) return std::nullopt;
  }
  return std::int32_t(v);
}

Command ParseCommand(const std::string& text) {
  const std::size_t eq = text.find('=');
  const std::string name = text.substr(0, eq);
  const bool valued = eq != std::string::npos;
  const std::string value = valued ? text.substr(eq + 1) : "";
  auto number = [&](const char* what, std::int32_t most, std::int32_t fallback) {
    if (!valued) return fallback;
    if (const auto n = ParseNumber(value, most)) return *n;
    throw UsageError{"'" + text + "': " + what + " must be a whole number from 0 to " +
                     std::to_string(most)};
  };
  if (name == "binarize")
    return {text, Kind::Binarize, number("THRESHOLD", INT32_MAX, kBinarizeThreshold)};
  if (name == "lines") return {text, Kind::Lines, number("COUNT", 1000000, kLinesToDraw)};
  if (name == "edges") {
    if (valued) throw UsageError{"'" + text + "': edges takes no value"};
    return {text, Kind::Edges, 0};
  }
  throw UsageError{"unknown command '" + text + "'"};
}

Arguments Parse(const std::vector<std::string>& args) {
  Arguments a;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == kStdio || arg.empty() || arg[0] != '-') break;
    if (arg == "--json") {
      a.json = true;
    } else if (arg == "--votes" || arg.rfind("--votes=", 0) == 0) {
      if (arg == "--votes") {
        if (++i == args.size()) throw UsageError{"--votes needs a FILE"};
        a.votes = args[i];
      } else {
        a.votes = arg.substr(8);
      }
      if (a.votes.empty()) throw UsageError{"--votes needs a FILE"};
      if (a.votes == kStdio) throw UsageError{"--votes can't write to standard output"};
    } else {
      throw UsageError{"unknown option '" + arg + "'"};
    }
  }
  if (args.size() - i < 3) throw UsageError{"expected INPUT, OUTPUT and at least one COMMAND"};
  a.input = args[i];
  a.output = args[i + 1];
  for (std::size_t c = i + 2; c < args.size(); ++c) a.commands.push_back(ParseCommand(args[c]));
  if (!a.votes.empty()) {
    bool lines = false;
    for (const Command& c : a.commands) lines = lines || c.kind == Kind::Lines;
    if (!lines) throw UsageError{"--votes needs a lines command"};
  }
  return a;
}

double Degrees(const THoughLine& l) { return l.Step * 180.0 / kAngleSteps; }

void PrintTable(std::FILE* to, const std::vector<THoughLine>& lines) {
  std::fprintf(to, "step\tdegrees\tdistance\tvotes\n");
  for (const THoughLine& l : lines)
    std::fprintf(to, "%d\t%.8f\t%d\t%d\n", l.Step, Degrees(l), l.Distance, l.Votes);
}

std::string JsonPoint(const THoughLineEnds& ends, const THoughPoint& p) {
  if (!ends.Painted) return "null";
  return "{\"x\":" + std::to_string(p.X) + ",\"y\":" + std::to_string(p.Y) + "}";
}

void PrintJson(std::FILE* to, std::size_t position, const TBitmap& drawnOn,
               const std::vector<THoughLine>& lines) {
  TTrigTable sinTable, cosTable;
  MakeTrigTables(sinTable, cosTable);
  std::string json = "{\"command\":" + std::to_string(position) +
                     ",\"width\":" + std::to_string(drawnOn.Width()) +
                     ",\"height\":" + std::to_string(drawnOn.Height()) + ",\"lines\":[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const THoughLine& l = lines[i];
    const THoughLineEnds ends =
        HoughLineEnds(drawnOn.Width(), drawnOn.Height(), sinTable, cosTable, l.Step, l.Distance);
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.8f", Degrees(l));
    json += std::string(i == 0 ? "" : ",") + "{\"step\":" + std::to_string(l.Step) +
            ",\"degrees\":" + degrees + ",\"distance\":" + std::to_string(l.Distance) +
            ",\"votes\":" + std::to_string(l.Votes) + ",\"from\":" + JsonPoint(ends, ends.From) +
            ",\"to\":" + JsonPoint(ends, ends.To) + "}";
  }
  json += "]}\n";
  std::fputs(json.c_str(), to);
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
  if (!a.votes.empty()) votesFile.emplace(PreparePictureFile(HoughVotesPicture(votes), a.votes));
  std::optional<TPendingFile> outputFile;
  if (a.output != kStdio) outputFile.emplace(PreparePictureFile(shown, a.output));
  FlushReport(report);
  if (outputFile)
    outputFile->Commit();
  else
    WriteStreamBytes(STDOUT_FILENO, EncodeBmp24(shown), "standard output");
  if (votesFile) votesFile->Commit();
}

// Runs the commands; the one that fails is named in *failing.
TBitmap RunCommands(const Arguments& a, const TBitmap& source, std::FILE* report,
                    THoughCounter& votes, const Command*& failing) {
  std::size_t lastLines = 0;
  for (std::size_t i = 0; i < a.commands.size(); ++i)
    if (a.commands[i].kind == Kind::Lines) lastLines = i;
  TProgress progress;
  TBitmap shown;
  shown.Assign(source);
  for (std::size_t i = 0; i < a.commands.size(); ++i) {
    const Command& c = a.commands[i];
    failing = &c;
    progress.Start(c.text + " (" + std::to_string(i + 1) + " of " +
                   std::to_string(a.commands.size()) + ")");
    std::vector<THoughLine> drawn;
    TBitmap next;
    switch (c.kind) {
      case Kind::Binarize: next = BinarizeCommand(source, c.value); break;
      case Kind::Edges: next = EdgesCommand(source); break;
      case Kind::Lines:
        next = LinesCommand(shown, &drawn, c.value,
                            !a.votes.empty() && i == lastLines ? &votes : nullptr);
        break;
    }
    progress.Stop();
    if (c.kind == Kind::Lines) {
      if (a.json)
        PrintJson(report, i + 1, shown, drawn);
      else
        PrintTable(report, drawn);
    }
    shown.Swap(next);
  }
  failing = nullptr;
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (`| head`) makes writes fail with EPIPE, reported
  // like any other write error, instead of ending the program without a word.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--votes") ++i;  // its FILE is no option, whatever its name
    if (arg == "--" || arg == kStdio || arg.empty() || arg[0] != '-') break;
  }
  Arguments a;
  try {
    a = Parse(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "linefinder-cli: %s\n%s", e.problem.c_str(), kUsage);
    return 2;
  }

  // With the picture on standard output, the tables go where the user sees them.
  std::FILE* report = a.output == kStdio ? stderr : stdout;
  const Command* failing = nullptr;
  try {
    const TBitmap source = LoadInput(a.input);
    THoughCounter votes;
    const TBitmap shown = RunCommands(a, source, report, votes, failing);
    SaveResults(a, shown, votes, report);
  } catch (const std::exception& e) {
    // Reader and writer messages already name their file.
    const std::string message = UserMessage(e);
    if (failing == nullptr)
      std::fprintf(stderr, "linefinder-cli: %s\n", message.c_str());
    else
      std::fprintf(stderr, "linefinder-cli: %s: %s\n", failing->text.c_str(), message.c_str());
    return 1;
  }
  return 0;
}
