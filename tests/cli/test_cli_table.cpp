// --help and the manual page agree with the table of commands.
#include <gtest/gtest.h>

#include <regex>

#include "CliSupport.hpp"
#include "cli/BatchOptions.hpp"
#include "cli/Commands.hpp"
#include "cli/Options.hpp"

namespace {

using namespace clitest;

// The manual page as plain words: font escapes and requests' dots removed,
// \- as -, lines joined.
std::string ManualWords() {
  std::string text = ReadText(LINEFINDER_MANUAL);
  EXPECT_FALSE(text.empty()) << LINEFINDER_MANUAL;
  text = std::regex_replace(text, std::regex("\\\\f[BIRP]"), "");
  text = std::regex_replace(text, std::regex("\\\\-"), "-");
  text = std::regex_replace(text, std::regex("\\\\\\(mu"), "x");
  text = std::regex_replace(text, std::regex("(^|\\n)\\.[A-Z]+ ?"), " ");
  text = std::regex_replace(text, std::regex("[\\n ]+"), " ");
  return text;
}

std::string Squashed(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

TEST(CommandTable, HelpAndManualPageDescribeEveryCommandWithItsValues) {
  const Outcome help = testprocess::Run(LINEFINDER_CLI, {"--help"});
  ASSERT_EQ(help.status, 0);
  const std::string manual = ManualWords();
  for (const TCommandInfo& c : CommandTable()) {
    const std::string name = c.name;
    if (c.parameters.empty()) {
      EXPECT_NE(help.out.find("\n  " + name + "\n"), std::string::npos) << name;
      EXPECT_NE(manual.find(" " + name + " "), std::string::npos) << name;
      continue;
    }
    const std::string parameter = ParameterPlaceholder(c.parameters[0]);
    EXPECT_NE(help.out.find("\n  " + name + "[=" + parameter + "]\n"), std::string::npos) << name;
    const std::string range = parameter + " is a whole number from 0 to " +
                              std::to_string(c.parameters[0].most) + ", " +
                              std::to_string(c.parameters[0].fallback);
    EXPECT_NE(std::regex_replace(help.out, std::regex("\\n +"), " ").find(range), std::string::npos)
        << name << "\n"
        << help.out;
    EXPECT_NE(Squashed(manual).find(name + "[=" + parameter + "]"), std::string::npos) << name;
    EXPECT_NE(manual.find(range), std::string::npos) << name << ": " << range << "\n" << manual;
  }
  const std::string safe = "above " + std::to_string(kLargestSafeThreshold);
  EXPECT_NE(manual.find(safe), std::string::npos) << safe;
  EXPECT_NE(std::regex_replace(help.out, std::regex("\\n +"), " ").find(safe), std::string::npos);
}

// The words between `from` and `to` in `text`, empty when either is missing.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  const std::size_t end = start == std::string::npos ? start : text.find(to, start);
  return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// Both describe every option of both forms, and say which suffix each
// --format gives a batch's outputs.
TEST(CommandTable, HelpAndManualPageDescribeEveryOptionAndOutputFormat) {
  const Outcome help = testprocess::Run(LINEFINDER_CLI, {"--help"});
  const std::string helpWords = std::regex_replace(help.out, std::regex("\\n +"), " ");
  const std::string manual = ManualWords();
  for (const TOption& o : kOptions) {
    EXPECT_NE(help.out.find(o.name), std::string::npos) << o.name;
    EXPECT_NE(manual.find(o.name), std::string::npos) << o.name;
  }
  const std::string helpNaming = Between(helpWords, "replaced by", "byte for byte");
  const std::string manualNaming = Between(manual, "replaced by", "byte for byte");
  for (const TOutputFormat& f : kOutputFormats) {
    EXPECT_NE(helpNaming.find(f.suffix), std::string::npos) << f.suffix << ": " << helpNaming;
    EXPECT_NE(manualNaming.find(f.suffix), std::string::npos) << f.suffix << ": " << manualNaming;
  }
}

}  // namespace
