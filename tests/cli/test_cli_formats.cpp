// Picture formats by content and by name, standard input and output.
#include <gtest/gtest.h>

#include <fstream>

#include "CliSupport.hpp"

namespace {

using namespace clitest;

// ---- file formats, standard input and output ----

TEST_F(Cli, ReadsBmpOrPngByContentAndWritesByTheOutputsName) {
  const TBitmap source = Lines();
  SavePictureFile(source, Path("in.png"));
  Save("in-png-really.png", source);  // a BMP under a PNG name
  const TBitmap want = LinesCommand(BinarizeCommand(source));
  for (const std::string input : {"in.png", "in-png-really.png"})
    for (const std::string output : {"out.png", "OUT.PNG", "out.bmp", "out"}) {
      // Every input and output pair runs the same commands, so both inputs must give the same
      // picture, `want`, under each name.
      const Outcome r = Exec({Path(input), Path(output), "binarize", "lines"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string bytes = ReadText(Path(output));
      // The bytes must be PNG exactly when FormatForName maps the name to PNG, and BMP exactly
      // when it maps it to BMP; this holds for "OUT.PNG" and the bare "out" too.
      EXPECT_EQ(IsPng(bytes), FormatForName(output).name == std::string("PNG")) << output;
      EXPECT_EQ(bytes.substr(0, 2) == "BM", FormatForName(output).name == std::string("BMP"))
          << output;
      EXPECT_EQ(LoadPictureFile(Path(output)), want) << input << " to " << output;
      // Removing the output means the next pair can't pass by reading a file an earlier pair
      // wrote.
      fs::remove(Path(output));
    }
}

TEST_F(Cli, DashReadsStandardInputAndWritesABmpToStandardOutput) {
  const TBitmap source = Lines();
  SavePictureFile(source, Path("in.png"));
  // Exec's second argument is a file that feeds standard input; here it holds a PNG, while the run
  // below feeds a BMP.
  const Outcome r = Exec({"-", "-", "edges", "lines"}, Path("in.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> want = EncodeBmp24(LinesCommand(EdgesCommand(source)));
  EXPECT_EQ(r.out, std::string(want.begin(), want.end()));
  // The table goes to standard error, out of the picture's way.
  EXPECT_EQ(r.err, TableOf(EdgesCommand(source)));

  const Outcome toFile = Exec({"-", Path("out.bmp"), "binarize"}, Save("in.bmp", source));
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(LoadPictureFile(Path("out.bmp")), BinarizeCommand(source));

  // The "-" after the input is still standard output even past "--".
  const Outcome toOut = Exec({"--", Path("in.png"), "-", "binarize"});
  ASSERT_EQ(toOut.status, 0) << toOut.err;
  const std::vector<std::uint8_t> binarized = EncodeBmp24(BinarizeCommand(source));
  EXPECT_EQ(toOut.out, std::string(binarized.begin(), binarized.end()));
  // Without a lines command no table is written, so standard error stays empty.
  EXPECT_EQ(toOut.err, "");
}

TEST_F(Cli, StandardInputIsNamedInItsMessages) {
  WriteText(Path("gif"), "GIF89a");
  WriteText(Path("empty"), "");
  // The file holds only the eight signature bytes, which gives the "8 bytes of at least 16"
  // message.
  WriteText(Path("cut.png"), "\x89PNG\r\n\x1a\n");
  struct Case {
    std::string file, message;
  };
  for (const Case& c : {Case{"gif", "not a BMP, PNG or JPEG file"}, Case{"empty", "empty file"},
                        Case{"cut.png", "truncated: 8 bytes of at least 16"}}) {
    const Outcome r = Exec({"-", Path("out.bmp"), "binarize"}, Path(c.file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "linefinder-cli: standard input: " + c.message + "\n");
  }
  // None of the three failing inputs may leave an output file.
  EXPECT_FALSE(fs::exists(Path("out.bmp")));
}

}  // namespace
