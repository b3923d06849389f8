// JSON lines and the votes picture.
#include <gtest/gtest.h>

#include <sstream>

#include "CliSupport.hpp"
#include "cli/Commands.hpp"
#include "commands/Json.hpp"

namespace {

using namespace clitest;

// ---- JSON lines ----

// Each JSON line parsed by Python's json module, printed back as a header
// line "K W H" and then the table rows the same lines make, each followed by
// the ends ("-" when null).
constexpr const char* kJsonToTable = R"(
import json, sys
for text in sys.stdin:
    o = json.loads(text)
    assert set(o) == {'command', 'width', 'height', 'lines'}, o
    print(o['command'], o['width'], o['height'])
    print('step\tdegrees\tdistance\tvotes')
    for l in o['lines']:
        assert set(l) == {'step', 'degrees', 'distance', 'votes', 'from', 'to'}, l
        ends = '-' if l['from'] is None else '%d,%d %d,%d' % (
            l['from']['x'], l['from']['y'], l['to']['x'], l['to']['y'])
        print('%d\t%.8f\t%d\t%d' % (l['step'], l['degrees'], l['distance'], l['votes']))
        print(ends)
)";

struct Ends {
  int x0, y0, x1, y1;
};

// Splits Python's rendering into the tables (ends lines removed), the
// header lines and each object's ends.
void SplitRendering(const std::string& text, std::string& tables, std::vector<std::string>& headers,
                    std::vector<std::vector<Ends>>& ends) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Ends e{};
    if (std::sscanf(line.c_str(), "%d,%d %d,%d", &e.x0, &e.y0, &e.x1, &e.y1) == 4) {
      ends.back().push_back(e);
    } else if (line.find('\t') != std::string::npos || line.rfind("step", 0) == 0) {
      tables += line + "\n";
    } else {
      headers.push_back(line);
      ends.emplace_back();
    }
  }
}

TEST_F(Cli, JsonGivesOneObjectPerLinesCommandAgreeingWithTheTable) {
  const std::string in = Save("in.bmp", Lines());
  const Outcome r = Exec({"--json", in, Path("out.bmp"), "lines", "edges", "binarize", "lines=4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_NE(r.out.find("\"degrees\":90.00000000,"), std::string::npos) << r.out;
  std::string tables;
  std::vector<std::string> headers;
  std::vector<std::vector<Ends>> ends;
  SplitRendering(Python(kJsonToTable, r.out, dir_), tables, headers, ends);
  EXPECT_EQ(headers, (std::vector<std::string>{"1 200 40", "4 200 40"}));
  const Outcome plain = Exec({in, Path("plain.bmp"), "lines", "edges", "binarize", "lines=4"});
  EXPECT_EQ(tables, plain.out);

  // Every end of the last command's lines is a red pixel they painted: the
  // picture has none of its own.
  const TBitmap out = LoadPictureFile(Path("out.bmp"));
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].size(), 10u);
  ASSERT_EQ(ends[1].size(), 4u);
  for (const Ends& e : ends[1]) {
    EXPECT_EQ(out.Pixel(e.x0, e.y0), clRed) << e.x0 << ", " << e.y0;
    EXPECT_EQ(out.Pixel(e.x1, e.y1), clRed) << e.x1 << ", " << e.y1;
  }
}

TEST_F(Cli, JsonEndsOfAKnownLine) {
  // The row y = 10 is the strongest line: it runs from the first column to the last.
  const std::string in = Save("in.bmp", Lines());
  const Outcome r = Exec({"--json", in, "-", "lines=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.err,
      "{\"command\":1,\"width\":200,\"height\":40,\"lines\":[{\"step\":512,\"degrees\":90.00000000,"
      "\"distance\":10,\"votes\":200,\"from\":{\"x\":0,\"y\":10},\"to\":{\"x\":199,\"y\":10}}]}\n");
}

TEST_F(Cli, JsonOfAPictureWithoutLines) {
  const std::string white = Save("white.bmp", Uniform(3, 2, clWhite));
  const Outcome none = Exec({"--json", white, Path("out.bmp"), "lines"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "{\"command\":1,\"width\":3,\"height\":2,\"lines\":[]}\n");
}

// ---- the votes picture ----

TEST_F(Cli, VotesPictureOfTheLastLinesCommandIsBrightestAtItsStrongestLine) {
  const std::string in = Save("in.bmp", Lines());
  for (const std::string votes : {"votes.png", "votes.bmp"}) {
    const Outcome r = Exec({"--votes", Path(votes), in, Path("out.bmp"), "lines=1", "lines=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(IsPng(ReadText(Path(votes))), votes == "votes.png");
    const TBitmap picture = LoadPictureFile(Path(votes));
    ASSERT_EQ(picture.Width(), 1000);
    ASSERT_EQ(picture.Height(), 1024);
    // The last table's only row: step, degrees, distance, votes.
    int step = -1, distance = 0;
    const std::size_t last = r.out.rfind("votes\n") + 6;
    ASSERT_EQ(std::sscanf(r.out.c_str() + last, "%d\t%*f\t%d", &step, &distance), 2) << r.out;
    // The first brightest pixel in row-major order is the first strongest
    // cell in angle-major order, which the lines command draws first.
    TColor brightest = 0;
    int bx = -1, by = -1;
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1000; ++x) {
        const TColor c = picture.Pixel(x, y);
        EXPECT_TRUE((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == (c >> 16)) << "grey";
        if ((c & 0xFF) > (brightest & 0xFF)) {
          brightest = c;
          bx = x;
          by = y;
        }
      }
    EXPECT_EQ(brightest, clWhite);
    EXPECT_EQ(by, step);
    EXPECT_EQ(bx, distance + 500);
  }
  // Drawn in red, the first command's line no longer votes, so the second
  // command's strongest line is another: the file is the last command's.
  const std::string first = TableOf(Lines()), second = TableOf(LinesCommand(Lines(), nullptr, 1));
  EXPECT_NE(first.substr(0, first.find('\n', 28)), second.substr(0, second.find('\n', 28)));
}

// ---- JSON strings of any bytes ----

// What JsonString writes, and that Python's json module with surrogateescape
// (os.fsencode) gives every byte back, well-formed UTF-8 or not.
TEST_F(Cli, JsonStringsKeepEveryByteOfAFileName) {
  struct Case {
    std::string bytes, literal;
  };
  const Case cases[] = {
      {"plain.bmp", "\"plain.bmp\""},
      {"quote\" back\\ tab\t del\x7f", "\"quote\\\" back\\\\ tab\\u0009 del\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7\""},
      {"latin-1 \xe9t\xe9", "\"latin-1 \\udce9t\\udce9\""},
      {"stray \x80 \xbf", "\"stray \\udc80 \\udcbf\""},
      {"overlong \xc0\xaf \xe0\x80\xaf", "\"overlong \\udcc0\\udcaf \\udce0\\udc80\\udcaf\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\udced\\udca0\\udc80\""},
      {"too high \xf4\x90\x80\x80", "\"too high \\udcf4\\udc90\\udc80\\udc80\""},
      {"cut \xe2\x82", "\"cut \\udce2\\udc82\""},
      {"\xff", "\"\\udcff\""},
  };
  std::string literals, wanted;
  for (const Case& c : cases) {
    EXPECT_EQ(JsonString(c.bytes), c.literal) << c.literal;
    literals += JsonString(c.bytes) + "\n";
    for (const unsigned char b : c.bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      wanted += hex;
    }
    wanted += "\n";
  }
  EXPECT_EQ(Python("import json, os, sys\n"
                   "for line in sys.stdin: print(os.fsencode(json.loads(line)).hex())\n",
                   literals, dir_),
            wanted);
}

}  // namespace
