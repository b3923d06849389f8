// The window program's own arguments, which need no window: --help and
// --version print and exit, whether or not there is a display to open one on.
#include <gtest/gtest.h>

#include "Process.hpp"

namespace {

TEST(WindowProgram, HelpAndVersionPrintAndExitWithOrWithoutADisplay) {
  const std::vector<std::string> noDisplay{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  const std::vector<std::string> display{"QT_QPA_PLATFORM=offscreen"};
  for (const auto& env : {noDisplay, display}) {
    SCOPED_TRACE(env.size() == 1 ? "a display" : "no display");
    testprocess::Options o;
    o.env = env;
    for (const std::string help : {"--help", "-h"}) {
      // timeout: a window opened instead would wait for its user.
      const testprocess::Outcome r =
          testprocess::Run("/usr/bin/timeout", {"20", LINEFINDER_WINDOW, help}, o);
      EXPECT_EQ(r.status, 0) << help << ": " << r.err;
      EXPECT_EQ(r.out.rfind("usage: linefinder [FILE]\n", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("\nKeys: "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("linefinder-cli --help"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    }
    const testprocess::Outcome version =
        testprocess::Run("/usr/bin/timeout", {"20", LINEFINDER_WINDOW, "--version"}, o);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "linefinder " LINEFINDER_VERSION "\n");
  }
}

}  // namespace
