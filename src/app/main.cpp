#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Application.hpp"
#include "app/Unit1.hpp"

namespace {
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  // Needs no display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("linefinder %s\n", LINEFINDER_VERSION);
    return 0;
  }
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
  if (argc > 1) Form1.LoadFile(QString::fromLocal8Bit(argv[1]));
  return app.exec();
}
