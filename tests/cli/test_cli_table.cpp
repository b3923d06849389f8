// --help and the manual page agree with the table of commands and the table
// of options: every parameter of every command with its range and default,
// every option of each form with its help.
#include <gtest/gtest.h>

#include <regex>

#include "CliSupport.hpp"
#include "cli/Options.hpp"
#include "formats/PictureFile.hpp"

namespace {

using namespace clitest;

// Every run of white space as one space.
std::string Words(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The manual page as plain words: font and other escapes and requests' dots
// removed, \- as -, lines joined.
std::string ManualWords() {
  std::string text = ReadText(LINEFINDER_MANUAL);
  EXPECT_FALSE(text.empty()) << LINEFINDER_MANUAL;
  text = std::regex_replace(text, std::regex("\\\\f[BIRP]|\\\\&|\\\\%|\\\\:"), "");
  text = std::regex_replace(text, std::regex("\\\\-"), "-");
  text = std::regex_replace(text, std::regex("\\\\e"), "\\");
  text = std::regex_replace(text, std::regex("\\\\\\(mu"), "x");
  text = std::regex_replace(text, std::regex("(^|\\n)\\.[A-Za-z]+ ?"), " ");
  return Words(text);
}

std::string Help() {
  const Outcome help = testprocess::Run(LINEFINDER_CLI, {"--help"});
  EXPECT_EQ(help.status, 0);
  return help.out;
}

// The text from `from` up to `to`, empty when either is missing.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  const std::size_t end = start == std::string::npos ? start : text.find(to, start);
  return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

TEST(CliTables, HelpAndManualPageDescribeEveryParameterOfEveryCommand) {
  const std::string help = Help(), helpWords = Words(help), manual = ManualWords();
  for (const TCommandInfo& c : CommandTable()) {
    std::string heading = c.name;
    for (std::size_t i = 0; i < c.parameters.size(); ++i) {
      const TParameter& p = c.parameters[i];
      heading += (i == 0 ? "[=" : "[," + std::string(p.name) + "=") + ParameterPlaceholder(p) + "]";
    }
    EXPECT_NE(help.find("\n  " + heading + "\n"), std::string::npos) << heading;
    EXPECT_NE(manual.find(" " + heading + " "), std::string::npos) << heading;
    for (const std::string& words : {Words(c.help), std::string(" ") + c.name + " "}) {
      EXPECT_NE(helpWords.find(words), std::string::npos) << c.name << ": " << words;
      EXPECT_NE(manual.find(words), std::string::npos) << c.name << ": " << words;
    }
    for (const TParameter& p : c.parameters) {
      const std::string placeholder = ParameterPlaceholder(p);
      for (const std::string& words :
           {std::string(p.name) + "=" + placeholder + ": " + Words(p.help),
            placeholder + " is " + ValueRangeText(p) + ", " + ValueText(p, p.fallback)}) {
        EXPECT_NE(helpWords.find(words), std::string::npos) << c.name << ": " << words;
        EXPECT_NE(manual.find(words), std::string::npos) << c.name << ": " << words;
      }
    }
  }
  // What the table's helpers make of it, as a reader sees it.
  for (const std::string& words : std::vector<std::string>{
           " lines[=COUNT][,distances=DISTANCES]",
           "COUNT is a whole number from 0 to 1000000, 10 (the window's) when not given.",
           "DISTANCES is designed or all, designed (the window's) when not given.",
           "THRESHOLD is a whole number from 0 to 2147483647, 180 (the window's) when not given.",
           "above " + std::to_string(kLargestSafeThreshold)}) {
    EXPECT_NE(helpWords.find(words), std::string::npos) << words;
    EXPECT_NE(manual.find(words), std::string::npos) << words;
  }
}

// Each form's part lists the options that form takes, each with its help,
// and none of the others'; --format names every format written, and
// --out-dir the suffix of each.
TEST(CliTables, HelpAndManualPageDescribeEveryOptionOfEachForm) {
  const std::string help = Help(), manual = ManualWords();
  struct TFormText {
    std::string text, words;  // the form's part of --help, and of the manual page
    bool batch;
  };
  const std::string helpOne = Between(help, "\nOptions:\n", "\nMany pictures");
  const std::string helpBatch = Between(help, "\nMany pictures", "\nEnvironment");
  const TFormText parts[] = {
      {helpOne, Between(manual, " OPTIONS ", " MANY PICTURES "), false},
      {helpBatch, Between(manual, " MANY PICTURES ", " ENVIRONMENT "), true},
  };
  for (const TFormText& part : parts) {
    ASSERT_FALSE(part.text.empty() || part.words.empty()) << part.batch;
    for (const TOption& o : OptionTable()) {
      const std::string& optionHelp = part.batch ? o.batch.help : o.one.help;
      std::string heading;
      for (const std::string& name : {o.shortName, o.name})
        if (!name.empty())
          heading += (heading.empty() ? "" : ", ") + name + (o.shown.empty() ? "" : " " + o.shown);
      const bool listed = part.text.find("\n  " + heading + "\n") != std::string::npos;
      EXPECT_EQ(listed, !optionHelp.empty()) << heading << " in the batch: " << part.batch;
      if (optionHelp.empty()) continue;
      const std::string words = " " + heading + " " + Words(optionHelp);
      EXPECT_NE(Words(part.text).find(words), std::string::npos) << words;
      EXPECT_NE(part.words.find(words), std::string::npos) << words;
    }
  }
  const std::string helpFormat = Between(Words(helpBatch), "--format F", "--resume");
  const std::string manualFormat = Between(parts[1].words, "--format F", "--resume");
  const std::string helpNaming = Between(Words(helpBatch), "replaced by", "byte for byte");
  const std::string manualNaming = Between(parts[1].words, "replaced by", "byte for byte");
  for (const TPictureFormat& f : PictureFormats()) {
    const std::string suffix = f.suffixes[0];
    for (const std::string* text : {&helpFormat, &manualFormat})
      EXPECT_NE(text->find(" " + suffix.substr(1)), std::string::npos) << suffix << ": " << *text;
    for (const std::string* text : {&helpNaming, &manualNaming})
      EXPECT_NE(text->find(suffix), std::string::npos) << suffix << ": " << *text;
  }
  EXPECT_NE(helpFormat.find("png (the default)"), std::string::npos) << helpFormat;
}

}  // namespace
