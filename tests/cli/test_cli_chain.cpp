// The chain's COMMAND[=VALUE][,PARAMETER=VALUE...]: what each form gives, what a
// manifest records of it, and --all-distances beside a lines command's own
// distances. The wrong forms are in the tables of wrong arguments.
#include <gtest/gtest.h>

#include "CliSupport.hpp"
#include "cli/Commands.hpp"

namespace {

using namespace clitest;

TEST(Chain, EachFormGivesItsValuesAndIsRecordedWithEveryParameter) {
  struct Case {
    std::string text;
    TValues values;
    std::vector<bool> given;
    std::string recorded;
  };
  const TValue designed = TValue(TDistances::Designed), all = TValue(TDistances::All);
  const Case cases[] = {
      {"lines", {10, designed}, {false, false}, "lines=10,distances=designed"},
      {"lines=20", {20, designed}, {true, false}, "lines=20,distances=designed"},
      {"lines=20,distances=all", {20, all}, {true, true}, "lines=20,distances=all"},
      {"lines,distances=all", {10, all}, {false, true}, "lines=10,distances=all"},
      {"lines,distances=designed,count=3",
       {3, designed},
       {true, true},
       "lines=3,distances=designed"},
      {"lines,count=0", {0, designed}, {true, false}, "lines=0,distances=designed"},
      {"lines=007", {7, designed}, {true, false}, "lines=7,distances=designed"},
      {"binarize", {180}, {false}, "binarize=180"},
      {"binarize=150", {150}, {true}, "binarize=150"},
      {"binarize,threshold=2147483647", {INT32_MAX}, {true}, "binarize=2147483647"},
      {"edges", {}, {}, "edges"},
      {"deskew", {}, {}, "deskew"},
  };
  for (const Case& c : cases) {
    const TCommand command = ParseCommand(c.text);
    EXPECT_EQ(command.text, c.text);
    EXPECT_EQ(command.values, c.values) << c.text;
    EXPECT_EQ(command.given, c.given) << c.text;
    EXPECT_EQ(CommandText(command), c.recorded) << c.text;
    // What a manifest records is read back as the same run.
    EXPECT_EQ(ParseCommand(c.recorded).values, c.values) << c.recorded;
  }
}

// --all-distances is distances=all for every lines command; one that asks for
// every distance itself agrees with it, one that asks for the designed ones
// is refused (in the tables of wrong arguments).
TEST_F(Cli, AllDistancesIsDistancesAllForEveryLinesCommand) {
  // A row beyond the designed distances, and a shorter one within them.
  TBitmap b = Uniform(600, 700, clWhite);
  for (int x = 0; x < 600; ++x) b.SetPixel(x, 650, clBlack);
  for (int x = 0; x < 300; ++x) b.SetPixel(x, 20, clBlack);
  const std::string in = Save("far.bmp", b);
  const auto run = [&](const std::vector<std::string>& args) {
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out + ReadText(Path("out.bmp"));
  };
  const std::string everywhere = run({"--all-distances", in, Path("out.bmp"), "lines=1"});
  EXPECT_NE(everywhere.find("512\t90.00000000\t650\t600\n"), std::string::npos) << everywhere;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{in, Path("out.bmp"), "lines=1,distances=all"},
        {in, Path("out.bmp"), "lines,count=1,distances=all"},
        {"--all-distances", in, Path("out.bmp"), "lines=1,distances=all"}})
    EXPECT_EQ(run(args), everywhere) << args.back();
  EXPECT_NE(run({in, Path("out.bmp"), "lines=1,distances=designed"}), everywhere);
}

}  // namespace
