// linefinder-cli INPUT OUTPUT COMMAND...: the window's commands without a window.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands/ImageCommands.hpp"
#include "platform/BmpFile.hpp"
#include "platform/Errors.hpp"

namespace {

constexpr const char* kUsage =
    "usage: linefinder-cli INPUT OUTPUT COMMAND...\n"
    "\n"
    "Loads the Windows bitmap INPUT, applies each COMMAND in order and writes the\n"
    "result to OUTPUT as a 24-bit BMP.\n"
    "\n"
    "Commands, with the meaning of the window's buttons:\n"
    "  binarize   the loaded picture in black and white (2R + 4G + B > 1260 is white)\n"
    "  edges      the black-on-white edge map of the loaded picture, 2 pixels larger\n"
    "  lines      the ten strongest straight lines of the current picture, drawn in red;\n"
    "             prints a tab-separated table: step, degrees, distance, votes\n"
    "\n"
    "binarize and edges always start from the loaded picture; lines works on the\n"
    "result of the commands before it. OUTPUT is written only when every command\n"
    "succeeded, through a temporary file, so it is never left half-written and may\n"
    "be INPUT itself.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file or a command fails (one line on\n"
    "stderr says which and why), 2 for wrong arguments.\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "linefinder-cli: %s\n%s", problem, kUsage);
  return 2;
}

void PrintLines(const std::vector<THoughLine>& lines) {
  std::printf("step\tdegrees\tdistance\tvotes\n");
  for (const THoughLine& l : lines)
    std::printf("%d\t%.8f\t%d\t%d\n", l.Step, l.Step * 180.0 / kAngleSteps, l.Distance, l.Votes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 4) return Usage("expected INPUT, OUTPUT and at least one COMMAND");
  const std::string input = argv[1], output = argv[2];
  const std::vector<std::string> commands(argv + 3, argv + argc);
  for (const std::string& c : commands)
    if (c != "binarize" && c != "edges" && c != "lines")
      return Usage(("unknown command '" + c + "'").c_str());

  std::string stage = input;
  try {
    const TBitmap source = LoadBmpFile(input);
    TBitmap shown;
    shown.Assign(source);
    for (const std::string& c : commands) {
      stage = c;
      if (c == "binarize") {
        shown = BinarizeCommand(source);
      } else if (c == "edges") {
        shown = EdgesCommand(source);
      } else {
        std::vector<THoughLine> drawn;
        shown = LinesCommand(shown, &drawn);
        PrintLines(drawn);
      }
    }
    stage = output;
    SaveBmpFile(shown, output);
    std::fflush(stdout);
  } catch (const std::exception& e) {
    // Reader and writer messages already name their file.
    const std::string message = UserMessage(e);
    if (stage == input || stage == output)
      std::fprintf(stderr, "linefinder-cli: %s\n", message.c_str());
    else
      std::fprintf(stderr, "linefinder-cli: %s: %s\n", stage.c_str(), message.c_str());
    return 1;
  }
  return 0;
}
