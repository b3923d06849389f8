// The deskew command in the batch tool: what it replaces, what it prints, the
// skew alone, and the manifest's skew.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "CliSupport.hpp"
#include "commands/LineReport.hpp"

namespace clitest {
namespace {

// Rows of word-sized boxes, turned counter-clockwise by `degrees`.
TBitmap Page(double degrees) {
  // A 400 by 300 white page with ten rows of black boxes between x 30 and 370.
  TBitmap b = Uniform(400, 300, clWhite);
  // The fixed seed makes every call with the same angle give the same page, which lets the
  // manifest test compare against a fresh Page(1.2).
  std::uint32_t seed = 12345;
  for (int row = 0; row < 10; ++row)
    for (int x = 30; x < 370;) {
      // The seed is a std::uint32_t, so this step wraps modulo 2^32.
      seed = seed * 1103515245 + 12345;
      // The upper bits of the seed give a box width from 10 to 49.
      const int word = 10 + int(seed >> 16) % 40;
      for (int i = x; i < std::min(x + word, 370); ++i)
        for (int y = 40 + 22 * row; y < 48 + 22 * row; ++y) b.SetPixel(i, y, clBlack);
      // Boxes are 7 pixels apart, and the last box in a row is clipped at x 370.
      x += word + 7;
    }
  return StraightenBy(b, -degrees);
}

TEST_F(Cli, DeskewReplacesTheLoadedPictureAndPrintsTheSkew) {
  const TBitmap source = Page(4.5);
  const std::string in = Save("in.bmp", source);
  TSkew skew;
  const TBitmap straight = DeskewCommand(source, &skew);
  // The found angle must be within 0.2 degrees of the turn that was applied.
  ASSERT_NEAR(skew.Degrees, 4.5, 0.2);
  ASSERT_GT(skew.Confidence, 0.5);
  const std::string line = SkewText(skew);
  struct Case {
    std::vector<std::string> commands;
    TBitmap expected;
    std::string out;
  };
  // Each case holds the commands after INPUT and OUTPUT, the picture expected in out.bmp, and the
  // text that stdout must start with.
  const Case cases[] = {
      {{"deskew"}, straight, line},
      // binarize and edges start from the straight page once it is loaded.
      {{"deskew", "binarize"}, BinarizeCommand(straight), line},
      {{"binarize", "deskew"}, straight, line},
      {{"deskew", "edges", "lines=1"},
       LinesCommand(EdgesCommand(straight), nullptr, 1),
       line + "step\t"},
      {{"deskew", "deskew"}, DeskewCommand(straight), line + SkewText(FindSkew(straight))},
  };
  for (const Case& c : cases) {
    // Each run reads in.bmp, writes out.bmp, and then takes the case's commands in order.
    std::vector<std::string> args{in, Path("out.bmp")};
    args.insert(args.end(), c.commands.begin(), c.commands.end());
    const Outcome r = Exec(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LoadPictureFile(Path("out.bmp")), c.expected) << c.commands.back();
    // Only the start of stdout is compared, so text printed after the expected lines is not
    // checked.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.commands.back();
  }
  EXPECT_EQ(line.substr(0, 5), "skew\t");
  EXPECT_EQ(line.back(), '\n');
}

TEST_F(Cli, SkewAsJsonAndAloneWithoutAPicture) {
  const TBitmap source = Page(-2.25);
  const std::string in = Save("in.bmp", source);
  const TSkew skew = FindSkew(source);
  const std::string object = SkewJson(skew);
  EXPECT_NEAR(skew.Degrees, -2.25, 0.2);
  // The text has three decimals on each value, and the confidence starts with 0 or 1.
  EXPECT_TRUE(
      std::regex_match(object, std::regex(R"(\{"degrees":-2\.\d{3},"confidence":[01]\.\d{3}\})")))
      << object;

  Outcome r = Exec({"--json", in, Path("out.png"), "deskew"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With --json, a run prints one object holding the command count, the picture size and the skew
  // object.
  EXPECT_EQ(r.out, "{\"command\":1,\"width\":400,\"height\":300,\"skew\":" + object + "}\n");

  // out.png is removed so that the file listing below shows that the --skew runs write nothing.
  std::remove(Path("out.png").c_str());
  r = Exec({"--skew", in});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SkewText(skew));
  r = Exec({"--json", "--skew", in});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"skew\":" + object + "}\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});

  // Nothing to go by: no angle, no confidence, and no minus sign on them.
  const std::string blank = Save("blank.bmp", Uniform(60, 40, clWhite));
  r = Exec({"--skew", blank});
  EXPECT_EQ(r.out, "skew\t0.000\t0.000\n");
  r = Exec({"--skew", Path("missing.png")});
  // A missing input makes the run fail with status 1, and the error names the file.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.png"), std::string::npos) << r.err;
}

// A photograph has no rows to go by: no skew, and deskew writes it out as it
// was, to the last pixel.
TEST_F(Cli, DeskewLeavesAPhotographAsItWas) {
  const char* dir = std::getenv("LINEFINDER_SAMPLES");
  // The photographs are found through this environment variable, and the test stops here without
  // it.
  ASSERT_NE(dir, nullptr) << "the sample photographs weren't found";
  for (const char* name : {"rocket.bmp", "camera.bmp", "brick.bmp"}) {
    const std::string in = std::string(dir) + "/" + name;
    const TBitmap photo = LoadPictureFile(in);
    const TSkew skew = FindSkew(photo);
    // A photograph must give exactly zero, not merely a small value.
    EXPECT_EQ(skew.Confidence, 0) << name;
    EXPECT_EQ(skew.Degrees, 0) << name;
    const Outcome r = Exec({in, Path("out.bmp"), "deskew"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "skew\t0.000\t0.000\n") << name;
    EXPECT_EQ(LoadPictureFile(Path("out.bmp")), photo) << name;
  }
}

TEST_F(Cli, TheManifestRecordsEachPagesSkew) {
  // a.bmp is a page turned by 1.2 degrees, and b.bmp is a blank 50 by 50 picture with nothing to
  // measure.
  const std::string a = Save("a.bmp", Page(1.2)), b = Save("b.bmp", Uniform(50, 50, clWhite));
  const Outcome r = Exec({"--out-dir", Path("out"), "deskew", "--", a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first and second lines of stdout are the manifest lines for a and b, split at the first
  // newline.
  const std::string first = r.out.substr(0, r.out.find('\n'));
  const std::string second = r.out.substr(first.size() + 1);
  EXPECT_NE(first.find(",\"skew\":" + SkewJson(FindSkew(Page(1.2))) + "}"), std::string::npos)
      << first;
  EXPECT_NE(second.find(",\"skew\":{\"degrees\":0.000,\"confidence\":0.000}}"), std::string::npos)
      << second;
  EXPECT_EQ(LoadPictureFile(Path("out/a.png")), DeskewCommand(Page(1.2)));

  // Resumed with its manifest, the run keeps each line, skew and all, as
  // skipped.
  ASSERT_EQ(
      Exec({"--out-dir", Path("out"), "--manifest", Path("m.jsonl"), "deskew", "--", a, b}).status,
      0);
  const std::string before = ReadText(Path("m.jsonl"));
  const Outcome again = Exec(
      {"--out-dir", Path("out"), "--manifest", Path("m.jsonl"), "--resume", "deskew", "--", a, b});
  ASSERT_EQ(again.status, 0) << again.err;
  std::string want = before;
  // 13 is the length of "status":"ok" with its quotes, so each ok status becomes skipped.
  for (std::size_t at; (at = want.find("\"status\":\"ok\"")) != std::string::npos;)
    want.replace(at, 13, "\"status\":\"skipped\"");
  // A resumed run must leave every other field of each line as it was, the skew included.
  EXPECT_EQ(ReadText(Path("m.jsonl")), want);
}

}  // namespace
}  // namespace clitest
