/*
 * Starts the windowed program. It answers --version and --help without needing a display, and
 * stops with status 1 when no display variable is set. Otherwise it builds the application and the
 * main form, and loads argv[1] as a picture when one is given.
 */
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Application.hpp"
#include "app/Unit1.hpp"

namespace {
// True when any of the three variables holds a non-empty value; a variable that is set but empty
// counts as absent.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

constexpr const char kUsage[] =
    "usage: linefinder [FILE]\n"
    "       linefinder --help | --version\n"
    "\n"
    "Opens the window, with the picture FILE (BMP, PNG or JPEG) loaded when given.\n"
    "Keys: Ctrl+O open, Ctrl+S save, Ctrl+0 fit, Ctrl+Q quit; F1 lists them all.\n"
    "\n"
    "Without a window: linefinder-cli --help, or man linefinder-cli.\n";
}  // namespace

int main(int argc, char** argv) {
  // Needs no display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("linefinder %s\n", LINEFINDER_VERSION);
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    // If the help text can't be flushed, for instance to a closed standard output, the exit status
    // is 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Checked before QApplication is built, so that a missing display ends with this message and not
  // with Qt's own failure.
  if (!HasDisplay()) {
    std::fprintf(
        stderr,
        "linefinder: no display to open the window on; for batch work use linefinder-cli --help\n");
    return 1;
  }
  QApplication app(argc, argv);
  InitializeApplication(app);
  TForm1 Form1;
  Form1.show();
  // The form is shown before the file loads.
  if (argc > 1) Form1.LoadFile(QString::fromLocal8Bit(argv[1]));
  return app.exec();
}
