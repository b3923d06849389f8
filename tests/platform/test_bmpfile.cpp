/*
 * Tests DecodeBmp, LoadBmpFile, EncodeBmp24 and SaveBmpFile. Decoding is checked against known
 * pictures, and malformed files must be refused with an exact message prefixed by the source name.
 * DecodeError and FileError turn the exceptions into strings, so each expectation compares text,
 * and a file wrongly accepted shows up as a marker string. TempDir gives the disk tests their own
 * folder, and its Names checks that saves leave no stray files. Encoding is checked byte by byte,
 * by bottom-up row order, and by round trips through the decoder.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "BitmapText.hpp"
#include "BmpBuilder.hpp"
#include "BmpVariants.hpp"
#include "platform/BmpFile.hpp"
#include "platform/Errors.hpp"

namespace {

// Returns the message, or "(decoded)" when decoding succeeds, so a file that should fail shows as
// a mismatched string. Other exception types escape and fail the test.
std::string DecodeError(const Bytes& file, const std::string& source = "pic.bmp") {
  try {
    DecodeBmp(file, source);
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
  return "(decoded)";
}

template <typename Fn>
std::string FileError(Fn fn) {
  try {
    fn();
  } catch (const EFileError& e) {
    return e.what();
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
  return "(no error)";
}

// A fresh folder under the test temp dir, removed with everything in it.
class TempDir {
 public:
  // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's writable buffer.
  TempDir() {
    std::string tmpl = testing::TempDir() + "bmpfile-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  // Removes the folder with everything in it, including files left unreadable by a test.
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Lists the folder's entries without "." and "..", so the save tests can check what was left
  // behind.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    DIR* d = opendir(path_.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
    return names;
  }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const Bytes& bytes) {
  // The temporary stream is flushed and closed at the end of this statement, before any later
  // read.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// ---- valid files ----

class bmpValid : public testing::TestWithParam<BmpVariant> {};

TEST_P(bmpValid, DecodesToTheKnownPicture) {
  // The decoded picture must equal the variant's expected picture exactly.
  EXPECT_EQ(DecodeBmp(GetParam().file, "pic.bmp"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Variants, bmpValid, testing::ValuesIn(ValidBmpVariants()),
                         [](const auto& info) { return info.param.name; });

// ---- malformed files ----

struct Malformed {
  std::string name;
  Bytes file;
  std::string message;
};
// Kept in the global namespace beside Malformed, so gtest finds it and prints the case name.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

namespace {

// A valid 2 x 2 picture of 24 bits: 54 bytes of headers and 2 rows of 8 bytes.
BmpBuilder Good24() {
  BmpBuilder b;
  b.width = 2;
  b.height = 2;
  b.pixels = PackRows(24, RgbRows(AllDifferent(2, 2)));
  return b;
}

// The builder is taken by value, so each case changes its own copy of Good24.
BmpBuilder With(BmpBuilder b, const std::function<void(BmpBuilder&)>& change) {
  change(b);
  return b;
}

// Keeps only the first size bytes, making a file truncated at a chosen point.
Bytes Cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// A 2 x 1 picture of 16-bit pixels with bit fields (compression 3); headerSize chooses where the
// masks sit. With a 40-byte header three 4-byte masks follow it, ending at 66.
BmpBuilder Bits16Fields(std::uint32_t headerSize, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                        std::uint32_t a = 0) {
  BmpBuilder f;
  f.headerSize = headerSize;
  f.bits = 16;
  f.compression = 3;
  f.masks = {r, g, b, a};
  f.width = 2;
  f.height = 1;
  // Two 2-byte pixels make a 4-byte row, already a multiple of four.
  f.pixels = {0, 0, 0, 0};
  return f;
}

// An RLE8 picture of w x h with a 2-entry palette and the given data.
Bytes Rle8(int w, int h, Bytes data) {
  BmpBuilder b;
  b.bits = 8;
  b.compression = 1;
  b.width = w;
  b.height = h;
  b.palette = {clBlack, clWhite};
  b.pixels = std::move(data);
  return b.Build();
}

// An RLE4 picture (compression 2) with a 3-entry table of black, white and red; index 3 is the
// first past it.
Bytes Rle4(int w, int h, Bytes data) {
  BmpBuilder b;
  b.bits = 4;
  b.compression = 2;
  b.width = w;
  b.height = h;
  b.palette = {clBlack, clWhite, clRed};
  b.pixels = std::move(data);
  return b.Build();
}

std::vector<Malformed> MalformedFiles() {
  const std::string limit = " pixels (the limit is 2^28 pixels, 1,048,576 on a side)";
  // 54 bytes of headers plus 2 rows of 8: 6 bytes of pixels padded to 8.
  const Bytes good = Good24().Build();  // 70 bytes
  // A truncation message gives the size the headers call for. 18 is the 14-byte file header plus
  // the 4-byte header size field, 26 is 14 + a 12-byte core header, and 54 is 14 + 40. 66 adds
  // three 4-byte masks.
  std::vector<Malformed> m = {
      {"Empty", {}, "pic.bmp: empty file"},
      {"PngRenamed",
       {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'},
       "pic.bmp: not a BMP file"},
      {"WrongSecondByte",
       {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0},
       "pic.bmp: not a BMP file"},
      {"OnlySignature", {'B', 'M'}, "pic.bmp: truncated: 2 bytes of 18"},
      {"TruncatedByOneByte", Cut(good, good.size() - 1), "pic.bmp: truncated: 69 bytes of 70"},
      {"TruncatedInHeader", Cut(good, 30), "pic.bmp: truncated: 30 bytes of 54"},
      {"TruncatedCoreHeader", Cut(With(Good24(), [](auto& b) { b.headerSize = 12; }).Build(), 25),
       "pic.bmp: truncated: 25 bytes of 26"},
      {"Promises5790By5790WithOneByte",
       With(Good24(),
            [](auto& b) {
              // A row of 5790 pixels takes 17370 bytes, padded to 17372. 17372 x 5790 + 54 =
              // 100583934, and the file holds 54 + 1 = 55 bytes.
              b.width = b.height = 5790;
              b.pixels = {0};
            })
           .Build(),
       "pic.bmp: truncated: 55 bytes of 100583934"},
      {"AtThePixelLimitWithOneByte",
       With(Good24(),
            [](auto& b) {
              // 16384 x 16384 is exactly 2^28 pixels, so the size check passes and truncation is
              // reported: 49152 x 16384 + 54 = 805306422.
              b.width = b.height = 16384;
              b.pixels = {0};
            })
           .Build(),
       "pic.bmp: truncated: 55 bytes of 805306422"},
      {"OnePixelRowOverTheLimit",
       With(Good24(),
            [](auto& b) {
              b.width = 16384;
              // One row more than fits in 2^28 pixels.
              b.height = 16385;
            })
           .Build(),
       "pic.bmp: too large: 16384 x 16385" + limit},
      {"WiderThanTheLimit",
       With(Good24(),
            [](auto& b) {
              // 2^20 + 1, one past the limit on a side.
              b.width = 1048577;
              b.height = 1;
            })
           .Build(),
       "pic.bmp: too large: 1048577 x 1" + limit},
      {"TallerThanTheLimitTopDown",
       With(Good24(),
            [](auto& b) {
              b.width = 1;
              // A negative height means a top-down picture; the message gives its magnitude.
              b.height = -1048577;
            })
           .Build(),
       "pic.bmp: too large: 1 x 1048577" + limit},
      {"HugeRleRefusedBeforeDecoding",
       With(Good24(),
            [](auto& b) {
              b.bits = 8;
              b.compression = 1;
              // The size limit is checked before any RLE data is read, even though the data here
              // is tiny.
              b.width = b.height = 20000;
              b.palette = {clBlack};
              b.pixels = {0, 1};
            })
           .Build(),
       "pic.bmp: too large: 20000 x 20000" + limit},
      {"Width0", With(Good24(), [](auto& b) { b.width = 0; }).Build(),
       "pic.bmp: corrupt header (width 0)"},
      {"WidthNegative", With(Good24(), [](auto& b) { b.width = -2; }).Build(),
       "pic.bmp: corrupt header (width -2)"},
      {"Height0", With(Good24(), [](auto& b) { b.height = 0; }).Build(),
       "pic.bmp: corrupt header (height 0)"},
      {"HeightIntMin", With(Good24(), [](auto& b) { b.height = INT_MIN; }).Build(),
       "pic.bmp: corrupt header (height -2147483648)"},
      {"CoreHeaderWidth0",
       With(Good24(),
            [](auto& b) {
              // A 12-byte core header is checked for width 0 like the 40-byte one.
              b.headerSize = 12;
              b.width = 0;
            })
           .Build(),
       "pic.bmp: corrupt header (width 0)"},
      {"TwoPlanes", With(Good24(), [](auto& b) { b.planes = 2; }).Build(),
       "pic.bmp: corrupt header (2 planes)"},
      {"HeaderSize64", With(Good24(), [](auto& b) { b.headerSize = 64; }).Build(),
       "pic.bmp: unsupported header size 64"},
      {"BitDepth7", With(Good24(), [](auto& b) { b.bits = 7; }).Build(),
       "pic.bmp: unsupported bit depth 7"},
      {"BitDepth0", With(Good24(), [](auto& b) { b.bits = 0; }).Build(),
       "pic.bmp: unsupported bit depth 0"},
      {"Compression9", With(Good24(), [](auto& b) { b.compression = 9; }).Build(),
       "pic.bmp: unsupported compression 9"},
      {"CompressionJpeg", With(Good24(), [](auto& b) { b.compression = 4; }).Build(),
       "pic.bmp: unsupported compression 4"},
      {"Rle8With24Bits", With(Good24(), [](auto& b) { b.compression = 1; }).Build(),
       "pic.bmp: corrupt header (RLE8 compression with 24-bit pixels)"},
      {"Rle4With8Bits",
       With(Good24(),
            [](auto& b) {
              b.bits = 8;
              b.compression = 2;
            })
           .Build(),
       "pic.bmp: corrupt header (RLE4 compression with 8-bit pixels)"},
      {"BitfieldsWith24Bits", With(Good24(), [](auto& b) { b.compression = 3; }).Build(),
       "pic.bmp: corrupt header (bit fields with 24-bit pixels)"},
      {"TopDownRle",
       With(Good24(),
            [](auto& b) {
              b.bits = 8;
              b.compression = 1;
              b.height = -2;
              b.palette = {0};
            })
           .Build(),
       "pic.bmp: corrupt header (top-down RLE picture)"},
      {"OffsetPastTheEnd", With(Good24(), [](auto& b) { b.offBits = 9999; }).Build(),
       "pic.bmp: pixel data offset 9999 past the end of the file (70 bytes)"},
      {"OffsetInsideTheHeaders", With(Good24(), [](auto& b) { b.offBits = 40; }).Build(),
       "pic.bmp: corrupt header (pixel data offset 40 inside the headers)"},
      {"OffsetOverTheMasks",
       With(Bits16Fields(40, 0xF800, 0x07E0, 0x001F), [](auto& b) { b.offBits = 54; }).Build(),
       "pic.bmp: corrupt header (pixel data offset 54 inside the headers)"},
      {"MasksCutOff", Cut(Bits16Fields(40, 0xF800, 0x07E0, 0x001F).Build(), 60),
       "pic.bmp: truncated: 60 bytes of 66"},
      {"RedMaskZero", Bits16Fields(40, 0, 0x07E0, 0x001F).Build(),
       "pic.bmp: corrupt masks (red mask is zero)"},
      {"BlueMaskZeroInHeader56", Bits16Fields(56, 0xF800, 0x07E0, 0).Build(),
       "pic.bmp: corrupt masks (blue mask is zero)"},
      {"MasksOverlap", Bits16Fields(40, 0xF800, 0x0FE0, 0x001F).Build(),
       "pic.bmp: corrupt masks (red mask 0x0000F800 and green mask 0x00000FE0 overlap)"},
      {"AlphaOverlapsBlue", Bits16Fields(108, 0xF800, 0x07E0, 0x001F, 0x0001).Build(),
       "pic.bmp: corrupt masks (blue mask 0x0000001F and alpha mask 0x00000001 overlap)"},
      {"MaskNotContiguous", Bits16Fields(52, 0xF800, 0x06E0, 0x001F).Build(),
       "pic.bmp: corrupt masks (green mask 0x000006E0 is not contiguous)"},
      {"MaskBeyond16Bits", Bits16Fields(40, 0xF800, 0x07E0, 0x1F0000).Build(),
       "pic.bmp: corrupt masks (blue mask 0x001F0000 exceeds 16 bits)"},
      {"MoreColoursThanTheDepthAllows",
       With(Good24(),
            [](auto& b) {
              b.bits = 4;
              b.clrUsed = 17;
            })
           .Build(),
       "pic.bmp: corrupt colour table (17 entries for 4-bit pixels)"},
      {"ColourTableOverlapsThePixels",
       With(Good24(),
            [](auto& b) {
              b.bits = 8;
              b.palette = {clBlack, clWhite};
              // With clrUsed 0, an 8-bit picture has 256 entries. They would run far past the
              // pixel data at 54 + 2 x 4 = 62.
              b.clrUsed = 0;
            })
           .Build(),
       "pic.bmp: corrupt colour table (256 entries overlapping the pixel data at offset 62)"},
      {"IndexPastTheColourTable",
       With(Good24(),
            [](auto& b) {
              b.bits = 8;
              b.palette = {clBlack, clWhite};
              // The last pixel names entry 2 of a 2-entry table.
              b.pixels = PackRows(8, {{1, 0}, {0, 2}});
            })
           .Build(),
       "pic.bmp: corrupt pixel data (colour index 2 past a table of 2 entries)"},
      {"Bits1IndexPastAOneEntryTable",
       With(Good24(),
            [](auto& b) {
              b.bits = 1;
              b.palette = {clBlack};
              // The last pixel's bit names entry 1 of a 1-entry table.
              b.pixels = PackRows(1, {{0, 0}, {0, 1}});
            })
           .Build(),
       "pic.bmp: corrupt pixel data (colour index 1 past a table of 1 entry)"},
      {"RleWithoutEndMarker", Rle8(2, 2, {2, 1, 0, 0, 2, 1, 0, 0}),
       "pic.bmp: corrupt RLE data (no end marker)"},
      {"RleEndingInsideADelta", Rle8(2, 2, {0, 2, 1}), "pic.bmp: corrupt RLE data (no end marker)"},
      {"RleEmpty", Rle8(2, 2, {}), "pic.bmp: corrupt RLE data (no end marker)"},
      {"RleRunPastTheRow", Rle8(2, 2, {3, 1, 0, 1}),
       "pic.bmp: corrupt RLE data (run past the row)"},
      {"RleRunAfterARunPastTheRow", Rle8(3, 1, {2, 1, 2, 1, 0, 1}),
       "pic.bmp: corrupt RLE data (run past the row)"},
      {"RleAbsoluteRunPastTheRow", Rle8(2, 1, {0, 3, 1, 1, 1, 0, 0, 1}),
       "pic.bmp: corrupt RLE data (run past the row)"},
      {"RleRunPastThePicture", Rle8(2, 1, {2, 1, 0, 0, 1, 1, 0, 1}),
       "pic.bmp: corrupt RLE data (run past the picture)"},
      {"RleEndOfLinePastThePicture", Rle8(2, 1, {0, 0, 0, 0, 0, 1}),
       "pic.bmp: corrupt RLE data (end of line past the picture)"},
      {"RleDeltaPastTheTop", Rle8(2, 2, {0, 2, 0, 2, 0, 1}),
       "pic.bmp: corrupt RLE data (delta past the picture)"},
      {"RleDeltaPastTheRight", Rle8(2, 2, {1, 1, 0, 2, 2, 0, 0, 1}),
       "pic.bmp: corrupt RLE data (delta past the picture)"},
      {"RleAbsoluteRunPastTheData", Rle8(4, 1, {0, 4, 1, 0}),
       "pic.bmp: corrupt RLE data (absolute run past the end of the data)"},
      {"RleIndexPastTheColourTable", Rle8(2, 1, {1, 5, 0, 1}),
       "pic.bmp: corrupt pixel data (colour index 5 past a table of 2 entries)"},
      {"Rle4RunPastTheRow", Rle4(3, 1, {4, 0x12, 0, 1}),
       "pic.bmp: corrupt RLE data (run past the row)"},
      {"Rle4AbsoluteRunPastTheData", Rle4(5, 1, {0, 5, 0x12, 0x12}),
       "pic.bmp: corrupt RLE data (absolute run past the end of the data)"},
      {"Rle4SecondNibblePastTheTable", Rle4(2, 1, {2, 0x23, 0, 1}),
       "pic.bmp: corrupt pixel data (colour index 3 past a table of 3 entries)"},
  };
  return m;
}

}  // namespace

class bmpMalformed : public testing::TestWithParam<Malformed> {};

// Each file must fail with exactly its expected message.
TEST_P(bmpMalformed, IsRefusedWithItsMessage) {
  EXPECT_EQ(DecodeError(GetParam().file), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Files, bmpMalformed, testing::ValuesIn(MalformedFiles()),
                         [](const auto& info) { return info.param.name; });

TEST(bmpDecode, NamesTheSourceItWasGiven) {
  // The message is prefixed with whatever source name the caller gives.
  EXPECT_EQ(DecodeError({'G', 'I', 'F'}, "clipboard"), "clipboard: not a BMP file");
}

// The run byte's high nibble, index 2, is red; the low nibble F is past the table but a run of one
// pixel never uses it.
TEST(bmpDecode, UnusedNibbleOfAnRle4RunIsNotChecked) {
  // One pixel from a run byte whose low nibble names no table entry.
  EXPECT_EQ(DecodeBmp(Rle4(1, 1, {1, 0x2F, 0, 1}), "pic.bmp"), FromRows({"R"}));
}

// Only the top three bits of the first byte (000) name pixels; the remaining bits of the 4-byte
// row are set padding.
TEST(bmpDecode, PaddingBitsOfIndexedRowsAreNotChecked) {
  // A 1-entry table: the row's unused low bits are set, but no pixel uses them.
  BmpBuilder b;
  b.bits = 1;
  b.width = 3;
  b.palette = {clRed};
  b.pixels = {0x1F, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DecodeBmp(b.Build(), "pic.bmp"), FromRows({"RRR"}));
}

// ---- files on disk ----

TEST(bmpLoad, ReadsAFile) {
  TempDir dir;
  const BmpVariant v = ValidBmpVariants().front();
  WriteFile(dir / "a.bmp", v.file);
  // Loading from disk must give the same picture as decoding the bytes.
  EXPECT_EQ(LoadBmpFile(dir / "a.bmp"), v.expected);
}

TEST(bmpLoad, NamesThePathAndTheReason) {
  TempDir dir;
  WriteFile(dir / "empty.bmp", {});
  WriteFile(dir / "cut.bmp", Cut(Good24().Build(), 69));
  // Each message is the path followed by the system's reason, or by the decoder's message without
  // its own source prefix.
  EXPECT_EQ(FileError([&] { LoadBmpFile(dir / "missing.bmp"); }),
            dir / "missing.bmp" + ": No such file or directory");
  EXPECT_EQ(FileError([&] { LoadBmpFile(dir.Path()); }), dir.Path() + ": Is a directory");
  EXPECT_EQ(FileError([&] { LoadBmpFile(dir / "empty.bmp"); }), dir / "empty.bmp" + ": empty file");
  EXPECT_EQ(FileError([&] { LoadBmpFile(dir / "cut.bmp"); }),
            dir / "cut.bmp" + ": truncated: 69 bytes of 70");
  // A missing file is an EFileError, not an EInvalidGraphic.
  EXPECT_THROW(LoadBmpFile(dir / "missing.bmp"), EFileError);
}

TEST(bmpLoad, UnreadableFile) {
  // Root ignores permission bits, so the test would not see a refusal.
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  TempDir dir;
  WriteFile(dir / "locked.bmp", Good24().Build());
  // Mode 0 takes every permission away, so opening fails.
  chmod((dir / "locked.bmp").c_str(), 0);
  EXPECT_EQ(FileError([&] { LoadBmpFile(dir / "locked.bmp"); }),
            dir / "locked.bmp" + ": Permission denied");
}

// ---- writing ----

TEST(bmpEncode, WritesTheExactFileLayout) {
  // Little-endian fields: 62 = 54 + one row of 8 bytes (2 x 3 padded to 8), and 0x0B13 = 2835.
  // Each pixel is stored blue, green, red.
  const Bytes expected = {
      'B',  'M',  62,  0,   0,    0,    0, 0, 0, 0, 54, 0, 0, 0,  // file size 62, pixels at 54
      40,   0,    0,   0,   2,    0,    0, 0, 1, 0, 0,  0,        // 40-byte header, 2 x 1
      1,    0,    24,  0,   0,    0,    0, 0, 8, 0, 0,  0,  // 1 plane, 24 bits, BI_RGB, 8 image
                                                            // bytes
      0x13, 0x0B, 0,   0,   0x13, 0x0B, 0, 0,               // 2835 pixels a metre
      0,    0,    0,   0,   0,    0,    0, 0,               // no colour table
      0,    0,    255, 255, 0,    0,    0, 0};              // red, blue, padding
  EXPECT_EQ(EncodeBmp24(FromRows({"RB"})), expected);
}

TEST(bmpEncode, WritesRowsBottomUp) {
  // Top row red and bottom row blue; each 1-pixel row is 3 bytes padded to 4.
  const Bytes file = EncodeBmp24(FromRows({"R", "B"}));
  ASSERT_EQ(file.size(), 62u);
  // Blue (255, 0, 0) comes first because the bottom row is stored first, then red (0, 0, 255).
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{255, 0, 0, 0, 0, 0, 255, 0}));
}

TEST(bmpEncode, RoundTripsEveryRowPadding) {
  // Widths 1..5 give 3 x w mod 4 of 3, 2, 1, 0 and 3, so every amount of padding is covered.
  for (int w = 1; w <= 5; ++w)
    for (int h = 1; h <= 3; ++h) {
      const TBitmap picture = AllDifferent(w, h);
      const Bytes file = EncodeBmp24(picture);
      EXPECT_EQ(file.size(), 54 + RowStride(w) * std::size_t(h)) << w << " x " << h;
      EXPECT_EQ(DecodeBmp(file, "round trip"), picture) << w << " x " << h;
    }
}

TEST(bmpEncode, RefusesPicturesTheReaderWouldRefuse) {
  // An empty picture and one wider than 2^20 pixels must be refused here, as the reader would
  // refuse them.
  EXPECT_THROW(EncodeBmp24(TBitmap()), EInvalidGraphic);
  TBitmap wide;
  wide.SetSize(1048577, 1);
  EXPECT_THROW(EncodeBmp24(wide), EInvalidGraphic);
}

TEST(bmpSave, WritesTheFileAndLeavesNoTemporary) {
  TempDir dir;
  const TBitmap picture = AllDifferent(5, 3);
  // The first save makes out.bmp, so the second replaces an existing file.
  SaveBmpFile(FromRows({"RGB"}), dir / "out.bmp");
  SaveBmpFile(picture, dir / "out.bmp");  // over an existing file
  EXPECT_EQ(LoadBmpFile(dir / "out.bmp"), picture);
  // Only out.bmp remains, so no temporary is left beside it.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"out.bmp"});
}

TEST(bmpSave, FailureCreatesNothing) {
  TempDir dir;
  // A folder under the target name makes the final rename fail.
  mkdir((dir / "taken").c_str(), 0755);
  EXPECT_EQ(FileError([&] { SaveBmpFile(AllDifferent(2, 2), dir / "no/such/dir/out.bmp"); }),
            dir / "no/such/dir/out.bmp" + ": No such file or directory");
  // The temporary is written, then the rename over a directory fails.
  EXPECT_EQ(FileError([&] { SaveBmpFile(AllDifferent(2, 2), dir / "taken"); }),
            dir / "taken" + ": Is a directory");
  // An empty picture is refused with its size in the message.
  EXPECT_EQ(FileError([&] { SaveBmpFile(TBitmap(), dir / "empty.bmp"); }),
            dir / "empty.bmp" + ": can't write an empty picture (0 x 0 pixels)");
  // None of the three failures leaves a temporary or an output file; only the folder made above
  // remains.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"taken"});
}
