// Paths no file can have and writes that fail: each input fails alone and
// says why, no result lands under another input's name, no failed write is
// called done, and the manifest keeps whole lines.
#include <gtest/gtest.h>

#include <sstream>

#include "CliSupport.hpp"

namespace {

using namespace clitest;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

Outcome Limited(std::vector<std::string> args, const testprocess::Options& o) {
  return testprocess::Run(LINEFINDER_CLI, std::move(args), o);
}

// A list as `find -print0` writes it, with a name that holds a newline: as
// --inputs0 every path is an input; as --inputs (newline-separated) each
// line holds a NUL and fails alone, and nothing is read or written for it,
// where the bytes before the NUL used to be read and written under the name
// of the bytes after it.
TEST_F(Cli, NulSeparatedListsAreReadByInputs0AndFailAloneAsLines) {
  TBitmap other = Uniform(30, 20, clWhite);
  for (int x = 0; x < 30; ++x) other.SetPixel(x, 5, clBlack);
  const std::string a = Save("a.bmp", Lines()), b = Save("b\nc.bmp", other);
  const std::string list = a + '\0' + b + '\0';
  WriteText(Path("list0"), list);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string in;  // standard input
  };
  const Case cases[] = {
      {"Inputs0File", {"--inputs0", Path("list0")}, ""},
      {"Inputs0StandardInput", {"--inputs0", "-"}, Path("list0")},
      {"NewlineList", {"--inputs", Path("list0")}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path(std::string("out-") + c.name);
    std::vector<std::string> args{"--out-dir", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"edges", "--"});
    const Outcome r = Exec(args, c.in);
    const std::vector<std::string> lines = LinesOf(r.out);
    if (std::string(c.name) != "NewlineList") {
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_EQ(lines.size(), 2u) << r.out;
      EXPECT_EQ(lines[1].rfind("{\"input\":\"" + Path("b\\u000ac.bmp") + "\"", 0), 0u) << lines[1];
      EXPECT_EQ(LoadPictureFile(out + "/a.png"), EdgesCommand(Lines()));
      EXPECT_EQ(LoadPictureFile(out + "/b\nc.png"), EdgesCommand(other));
      continue;
    }
    // The newline in b's name makes two lines, each with a NUL.
    EXPECT_EQ(r.status, 1) << r.err;
    ASSERT_EQ(lines.size(), 2u) << r.out;
    for (const std::string& line : lines) {
      EXPECT_NE(line.find("\\u0000"), std::string::npos) << line;
      EXPECT_NE(line.find("\"status\":\"failed\""), std::string::npos) << line;
    }
    EXPECT_EQ(Count(r.err, "a path can't hold a NUL byte\n"), 2u) << r.err;
    EXPECT_NE(
        r.err.find("linefinder-cli: " + a + "\\0" + Path("b") + ": a path can't hold a NUL byte\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(Files(fs::path(out).filename().string()), std::vector<std::string>{});
  }
}

// A write that fails half-way (here past a file-size limit, as on a full
// disk) leaves no output, or the old one, and fails its input with the
// reason: never a truncated file reported as done.
TEST_F(Cli, AFailedWriteLeavesNoOutputOrTheOldOneAndFails) {
  const std::string in = Save("in.bmp", AllDifferent(100, 100));  // edges: 31 KB as BMP
  const std::string old = Save("old.bmp", Uniform(2, 2, clBlack));
  testprocess::Options limited;
  limited.fileSize = 16 << 10;

  const Outcome batch =
      Limited({"--out-dir", Path("out"), "--format", "bmp", "edges", "--", in}, limited);
  EXPECT_EQ(batch.status, 1) << batch.err;
  const std::string error = Path("out/in.bmp") + ": File too large";
  EXPECT_EQ(batch.err, "linefinder-cli: " + error + "\n");
  EXPECT_EQ(batch.out, "{\"input\":\"" + in + "\",\"output\":\"" + Path("out/in.bmp") +
                           "\",\"status\":\"failed\"," + Chain({"edges"}, "bmp") + ",\"error\":\"" +
                           error + "\"}\n");
  EXPECT_EQ(Files("out"), std::vector<std::string>{});

  const std::string before = ReadText(old);
  const Outcome one = Limited({in, old, "edges"}, limited);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "linefinder-cli: " + old + ": File too large\n");
  EXPECT_EQ(ReadText(old), before);
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "old.bmp", "out"}));
}

// When the manifest's file fills up, it ends with the last whole line, and
// the run says which file and fails.
TEST_F(Cli, AManifestThatCantBeWrittenInFullKeepsWholeLines) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 12; ++i) {
    TBitmap b = Uniform(40, 30, clWhite);
    for (int x = 0; x < 40; ++x) b.SetPixel(x, (x * (i + 1) / 3 + i) % 30, clBlack);
    inputs.push_back(Save("in." + std::to_string(i) + ".bmp", b));
  }
  testprocess::Options limited;
  limited.fileSize = 4096;  // a few lines of lines; each output is far smaller
  for (const bool toFile : {true, false}) {
    SCOPED_TRACE(toFile ? "--manifest FILE" : "standard output");
    std::vector<std::string> args{"--out-dir", Path("out"), "--jobs", "2"};
    if (toFile) args.insert(args.end(), {"--manifest", Path("manifest")});
    args.insert(args.end(), {"edges", "lines", "--"});
    args.insert(args.end(), inputs.begin(), inputs.end());
    const Outcome r = Limited(args, limited);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string manifest = toFile ? ReadText(Path("manifest")) : r.out;
    ASSERT_FALSE(manifest.empty());
    EXPECT_EQ(manifest.back(), '\n');
    const std::vector<std::string> lines = LinesOf(manifest);
    EXPECT_LT(lines.size(), inputs.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind("{\"input\":\"" + inputs[i] + "\"", 0), 0u) << lines[i];
      EXPECT_EQ(lines[i].substr(lines[i].size() - 3), "}]}") << lines[i];
    }
    const std::string name = toFile ? Path("manifest") : "standard output";
    EXPECT_NE(r.err.find("linefinder-cli: " + name + ": File too large\n"), std::string::npos)
        << r.err;
  }
}

// What a run killed between naming a temporary and renaming it leaves: a
// name only this program gives. --resume removes those of the outputs and
// votes pictures it is about to write, and no other file.
TEST_F(Cli, ResumeRemovesTheTemporariesLeftForItsOwnOutputsOnly) {
  const std::string a = Save("a.bmp", Lines()), b = Save("b.bmp", Lines());
  fs::create_directories(Path("out"));
  fs::create_directories(Path("votes"));
  const std::vector<std::string> kept{
      ".a.png.linefinder-k3x9q",   // too short
      ".a.png.linefinder-K3X9Q0",  // letters this program never uses
      ".b.png.linefinder-k3x9q0",  // the other shard's output
      ".c.png.linefinder-k3x9q0",  // no output of this run
      "a.png.linefinder-k3x9q0",   // not hidden
      "a.png.tmp-k3x9q0",
  };
  const std::vector<std::string> left{".a.png.linefinder-k3x9q0", ".a.png.linefinder-000000"};
  for (const std::string& name : kept) WriteText(Path("out/" + name), "x");
  for (const std::string& name : left) WriteText(Path("out/" + name), "x");
  WriteText(Path("votes/.a.png.linefinder-zz00zz"), "x");
  std::vector<std::string> args{"--out-dir",
                                Path("out"),
                                "--votes-dir",
                                Path("votes"),
                                "--shard",
                                "1/2",
                                "lines",
                                "--",
                                a,
                                b};
  ASSERT_EQ(Exec(args).status, 0);
  EXPECT_EQ(Files("out").size(), kept.size() + left.size() + 1) << "only --resume removes";
  args.insert(args.begin(), "--resume");
  const Outcome r = Exec(args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected = kept;
  expected.push_back("a.png");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files("out"), expected);
  EXPECT_EQ(Files("votes"), std::vector<std::string>{"a.png"});
}

// A result whose size no file of its format can hold is known once the
// input's header is read: the run fails before any command, names the file
// and the limit, and writes neither picture.
TEST_F(Cli, AResultNoFileCanHoldFailsBeforeTheWork) {
  const std::string wide = Save("wide.bmp", Uniform(530000, 1, clWhite));
  const std::string jpegWide = Save("jpeg-wide.bmp", Uniform(65499, 2, clWhite));
  const std::string limit = " (the limit is 2^28 pixels, 1,048,576 on a side)";
  const std::string jpegLimit = " (the limit is 65,500 on a side)";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--all-distances", "--votes", Path("v.png"), wide, Path("o.png"), "lines=3"},
       Path("v.png") + ": too large to write as a PNG file: 1059999 x 1024 pixels" + limit},
      // edges makes the picture the lines command votes on 2 pixels larger.
      {{"--votes", Path("v.bmp"), wide, Path("o.png"), "edges", "lines=3,distances=all"},
       Path("v.bmp") + ": too large to write as a BMP file: 1060005 x 1024 pixels" + limit},
      {{"--votes", Path("v.jpg"), jpegWide, Path("o.png"), "lines=0,distances=all"},
       Path("v.jpg") + ": too large to write as a JPEG file: 130999 x 1024 pixels" + jpegLimit},
      {{jpegWide, Path("o.jpg"), "edges", "lines=3"},
       Path("o.jpg") + ": too large to write as a JPEG file: 65501 x 4 pixels" + jpegLimit},
      // deskew starts again from the loaded picture, so edges' border is gone.
      {{"--votes", Path("v.jpg"), jpegWide, Path("o.jpg"), "edges", "deskew", "edges", "lines=1"},
       Path("o.jpg") + ": too large to write as a JPEG file: 65501 x 4 pixels" + jpegLimit},
  };
  for (const Case& c : cases) {
    const Outcome r = Exec(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, "linefinder-cli: " + c.message + "\n");
    EXPECT_EQ(r.out, "") << c.message;  // no lines command ran
    EXPECT_EQ(Files(), (std::vector<std::string>{"jpeg-wide.bmp", "wide.bmp"})) << c.message;
  }
  // What fits is written: the designed distances' votes are 1000 wide, and a
  // deskew keeps the loaded picture's size.
  const Outcome fits =
      Exec({"--votes", Path("v.jpg"), jpegWide, Path("o.jpg"), "edges", "deskew", "lines=1"});
  ASSERT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(LoadPictureFile(Path("o.jpg")).Width(), 65499);
  EXPECT_EQ(LoadPictureFile(Path("v.jpg")).Width(), 1000);

  // In a batch that input fails alone, before its commands, and the next is done.
  const std::string small = Save("small.bmp", Uniform(30, 20, clWhite));
  const Outcome batch = Exec({"--out-dir", Path("out"), "--votes-dir", Path("votes"),
                              "--all-distances", "lines=3", "--", wide, small});
  EXPECT_EQ(batch.status, 1);
  const std::vector<std::string> lines = LinesOf(batch.out);
  ASSERT_EQ(lines.size(), 2u) << batch.out;
  EXPECT_NE(lines[0].find("\"status\":\"failed\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"error\":\"" + Path("votes/wide.png") +
                          ": too large to write as a PNG file: 1059999 x 1024 pixels"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("\"status\":\"ok\""), std::string::npos) << lines[1];
  EXPECT_EQ(Files("out"), std::vector<std::string>{"small.png"});
  EXPECT_EQ(Files("votes"), std::vector<std::string>{"small.png"});
}

}  // namespace
