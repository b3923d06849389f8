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
  const TValue every = BandValue(kEveryAngle);
  // A lines command's row: count and distances, then the band, the floor and
  // the window, at their fallbacks unless given.
  const auto lines = [&](TValue count, TValue distances, TValue band = BandValue(kEveryAngle),
                         TValue votes = 1, TValue steps = 20, TValue bins = 10) {
    return TValues{count, distances, band, votes, steps, bins};
  };
  const std::vector<bool> none(6, false);
  const auto given = [](std::initializer_list<int> at, std::size_t size) {
    std::vector<bool> g(size, false);
    for (const int i : at) g[std::size_t(i)] = true;
    return g;
  };
  const Case cases[] = {
      {"lines", lines(10, designed), none, "lines=10,distances=designed"},
      {"lines=20", lines(20, designed), given({0}, 6), "lines=20,distances=designed"},
      {"lines=20,distances=all", lines(20, all), given({0, 1}, 6), "lines=20,distances=all"},
      {"lines,distances=all", lines(10, all), given({1}, 6), "lines=10,distances=all"},
      {"lines,distances=designed,count=3", lines(3, designed), given({0, 1}, 6),
       "lines=3,distances=designed"},
      {"lines,count=0", lines(0, designed), given({0}, 6), "lines=0,distances=designed"},
      {"lines=007", lines(7, designed), given({0}, 6), "lines=7,distances=designed"},
      // The new parameters are recorded only away from their fallbacks, so
      // that a record made before them reads as it did.
      {"lines=20,angles=80:100,min-votes=50", lines(20, designed, BandValue({456, 568}), 50),
       given({0, 2, 3}, 6), "lines=20,distances=designed,angles=80.15625:99.84375,min-votes=50"},
      {"lines,min-angle=0,min-distance=10000000,angles=175:5",
       lines(10, designed, BandValue({996, 28}), 1, 0, 10000000), given({2, 4, 5}, 6),
       "lines=10,distances=designed,angles=175.078125:4.921875,min-angle=0,"
       "min-distance=10000000"},
      {"lines,angles=all,min-votes=1,min-angle=20,min-distance=10", lines(10, designed),
       given({2, 3, 4, 5}, 6), "lines=10,distances=designed"},
      {"lines,angles=0:180", lines(10, designed, every), given({2}, 6),
       "lines=10,distances=designed"},
      {"segments",
       {kNoLimit, kSegmentMinLength, kSegmentMaxGap, kSegmentMinVotes, every, designed},
       none,
       "segments"},
      {"segments=5,max-gap=1,distances=all",
       {5, kSegmentMinLength, 1, kSegmentMinVotes, every, all},
       given({0, 2, 5}, 6),
       "segments=5,max-gap=1,distances=all"},
      {"segments=all,min-length=0,angles=87.1875:87.1875,min-votes=65535",
       {kNoLimit, 0, kSegmentMaxGap, 65535, BandValue({496, 496}), designed},
       given({0, 1, 3, 4}, 6),
       "segments,min-length=0,min-votes=65535,angles=87.1875:87.1875"},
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
