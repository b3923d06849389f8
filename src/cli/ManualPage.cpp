// linefinder-cli-manual TEMPLATE PAGE: writes the manual page of
// linefinder-cli, the template with the commands and options of the tables
// written in (see ManualPage), at build time.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/Help.hpp"
#include "cli/WholeFile.hpp"
#include "formats/FileBytes.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: linefinder-cli-manual TEMPLATE PAGE\n");
    return 2;
  }
  std::string page;
  if (!ReadWholeFile(argv[1], page)) {
    std::fprintf(stderr, "linefinder-cli-manual: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  try {
    const std::string made = ManualPage(page);
    TPendingFile file({reinterpret_cast<const std::uint8_t*>(made.data()), made.size()}, argv[2],
                      TFlush::LeftToTheSystem);
    file.Commit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "linefinder-cli-manual: %s\n", e.what());
    return 1;
  }
  return 0;
}
