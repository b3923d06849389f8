/*
 * Tests the BMP reader and writer. Every valid variant must decode to its known picture, every
 * malformed file must be refused with its exact message, and loading from disk must fail with the
 * path and the system's reason. The encoding tests check the exact 24-bit layout, bottom-up rows,
 * and a round trip through the decoder at each row padding. The saving tests check that a save
 * replaces an existing file and that a failed save leaves the folder as it was. Two helpers turn
 * exceptions into their messages, so each case compares one string.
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
#include "BmpMalformed.hpp"
#include "BmpVariants.hpp"
#include "TestFiles.hpp"
#include "bitmap/Errors.hpp"
#include "formats/BmpFile.hpp"
#include "formats/PictureFile.hpp"

namespace {

// Returns the EInvalidGraphic message, or "(decoded)" when the bytes are accepted, so a wrongly
// accepted malformed file fails with a readable value instead of an uncaught-exception error.
std::string DecodeError(const Bytes& file, const std::string& source = "pic.bmp") {
  try {
    DecodeBmp(file, source);
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
  return "(decoded)";
}

// Loading can fail at the file level (EFileError) or while decoding (EInvalidGraphic), so both are
// caught. Any other exception escapes and fails the test, and "(no error)" marks a call that
// succeeded.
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

}  // namespace

// ---- valid files ----

class bmpValid : public testing::TestWithParam<BmpVariant> {};

TEST_P(bmpValid, DecodesToTheKnownPicture) {
  EXPECT_EQ(DecodeBmp(GetParam().file, "pic.bmp"), GetParam().expected);
}

// The generator names each case after its variant, so every variant name must be unique and made
// only of letters, digits and underscores for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(Variants, bmpValid, testing::ValuesIn(ValidBmpVariants()),
                         [](const auto& info) { return info.param.name; });

// ---- malformed files ----

using namespace bmpmalformed;

class bmpMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(bmpMalformed, IsRefusedWithItsMessage) {
  EXPECT_EQ(DecodeError(GetParam().file), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Files, bmpMalformed, testing::ValuesIn(MalformedBmpFiles()),
                         [](const auto& info) { return info.param.name; });

TEST(bmpDecode, NamesTheSourceItWasGiven) {
  // The message starts with the source passed in, not the "pic.bmp" default.
  EXPECT_EQ(DecodeError({'G', 'I', 'F'}, "clipboard"), "clipboard: not a BMP file");
}

TEST(bmpDecode, PngIsNotABmp) { EXPECT_EQ(DecodeError(PngStart()), "pic.bmp: not a BMP file"); }

TEST(bmpDecode, UnusedNibbleOfAnRle4RunIsNotChecked) {
  // One pixel from a run byte whose low nibble names no table entry.
  EXPECT_EQ(DecodeBmp(Rle4(1, 1, {1, 0x2F, 0, 1}), "pic.bmp"), FromRows({"R"}));
}

TEST(bmpDecode, PaddingBitsOfIndexedRowsAreNotChecked) {
  // A 1-entry table: the row's unused low bits are set, but no pixel uses them.
  BmpBuilder b;
  b.bits = 1;
  b.width = 3;
  b.palette = {clRed};
  // 0x1F is 00011111: the top three bits give index 0 to all three pixels, and the set low bits
  // and the three following 0xFF bytes fill the 4-byte row.
  b.pixels = {0x1F, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DecodeBmp(b.Build(), "pic.bmp"), FromRows({"RRR"}));
}

// ---- files on disk ----

TEST(bmpLoad, ReadsAFile) {
  const TScratchFolder dir("bmpfile");
  const BmpVariant v = ValidBmpVariants().front();
  WriteBytes(dir / "a.bmp", v.file);
  EXPECT_EQ(LoadPictureFile(dir / "a.bmp"), v.expected);
}

TEST(bmpLoad, NamesThePathAndTheReason) {
  const TScratchFolder dir("bmpfile");
  WriteBytes(dir / "empty.bmp", {});
  // The expected message shows Good24's file is 70 bytes, so dropping one byte leaves 69.
  WriteBytes(dir / "cut.bmp", Cut(Good24().Build(), 69));
  EXPECT_EQ(FileError([&] { LoadPictureFile(dir / "missing.bmp"); }),
            dir / "missing.bmp" + ": No such file or directory");
  // Loading the folder itself gives the system's reason, "Is a directory".
  EXPECT_EQ(FileError([&] { LoadPictureFile(dir.Path()); }),
            dir.Path().string() + ": Is a directory");
  EXPECT_EQ(FileError([&] { LoadPictureFile(dir / "empty.bmp"); }),
            dir / "empty.bmp" + ": empty file");
  EXPECT_EQ(FileError([&] { LoadPictureFile(dir / "cut.bmp"); }),
            dir / "cut.bmp" + ": truncated: 69 bytes of 70");
  EXPECT_THROW(LoadPictureFile(dir / "missing.bmp"), EFileError);
}

// Reading stops early: a stream of another kind and a file longer than any
// picture the limits allow are refused without reading them into memory.
TEST(bmpLoad, EndlessOrHugeFilesAreRefusedEarly) {
  EXPECT_EQ(FileError([&] { LoadPictureFile("/dev/zero"); }),
            "/dev/zero: not a BMP, PNG or JPEG file");
  const TScratchFolder dir("bmpfile");
  const std::string huge = dir / "huge.bmp";
  std::vector<std::uint8_t> head = Good24().Build();
  WriteBytes(huge, head);
  ASSERT_EQ(truncate(huge.c_str(), off_t(3) << 30), 0);  // sparse: takes no disk
  // The 3 GiB length is beyond the BMP limit, so only the size is needed to refuse the file.
  EXPECT_EQ(FileError([&] { LoadPictureFile(huge); }),
            huge + ": too large: more than 1140850688 bytes (the limit for a BMP file)");
  // 5 << 20 is 5 MiB of 'x', which has no picture signature.
  std::vector<std::uint8_t> other(5 << 20, 'x');  // large enough for the huge-page path
  WriteBytes(dir / "big.txt", other);
  EXPECT_EQ(FileError([&] { LoadPictureFile(dir / "big.txt"); }),
            dir / "big.txt" + ": not a BMP, PNG or JPEG file");
}

TEST(bmpLoad, UnreadableFile) {
  // Root ignores permission bits, so chmod 0 would not make the file unreadable.
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const TScratchFolder dir("bmpfile");
  WriteBytes(dir / "locked.bmp", Good24().Build());
  chmod((dir / "locked.bmp").c_str(), 0);
  EXPECT_EQ(FileError([&] { LoadPictureFile(dir / "locked.bmp"); }),
            dir / "locked.bmp" + ": Permission denied");
}

// ---- writing ----

TEST(bmpEncode, WritesTheExactFileLayout) {
  // 62 bytes is the 54 header bytes plus 8 pixel bytes: two pixels of 3 bytes each is 6, padded to
  // 8. 0x0B13 is 2835 pixels per metre.
  const Bytes expected = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0,
                          0,                                    // file size 62, pixels at 54
                          40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,  // 40-byte header, 2 x 1
                          1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,  // 1 plane, 24 bits, BI_RGB, 8 image
                                                                // bytes
                          0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,   // 2835 pixels a metre
                          0, 0, 0, 0, 0, 0, 0, 0,               // no colour table
                          0, 0, 255, 255, 0, 0, 0, 0};          // red, blue, padding
  EXPECT_EQ(EncodeBmp24(FromRows({"RB"})), expected);
}

TEST(bmpEncode, WritesRowsBottomUp) {
  const Bytes file = EncodeBmp24(FromRows({"R", "B"}));
  ASSERT_EQ(file.size(), 62u);
  // The bottom row "B" comes first, as 255, 0, 0 (blue, green, red byte order) plus one padding
  // byte. Then comes "R" as 0, 0, 255 plus padding.
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{255, 0, 0, 0, 0, 0, 255, 0}));
}

TEST(bmpEncode, RoundTripsEveryRowPadding) {
  for (int w = 1; w <= 5; ++w)
    for (int h = 1; h <= 3; ++h) {
      const TBitmap picture = AllDifferent(w, h);
      const Bytes file = EncodeBmp24(picture);
      // No colour table follows the 54 header bytes, so the file size is only the header plus the
      // rows.
      EXPECT_EQ(file.size(), 54 + RowStride(w) * std::size_t(h)) << w << " x " << h;
      EXPECT_EQ(DecodeBmp(file, "round trip"), picture) << w << " x " << h;
    }
}

TEST(bmpEncode, RefusesPicturesTheReaderWouldRefuse) {
  EXPECT_THROW(EncodeBmp24(TBitmap()), EInvalidGraphic);
  TBitmap wide;
  // 1048577 is one pixel more than 1,048,576 on a side.
  wide.SetSize(1048577, 1);
  EXPECT_THROW(EncodeBmp24(wide), EInvalidGraphic);
}

TEST(bmpSave, WritesTheFileAndLeavesNoTemporary) {
  const TScratchFolder dir("bmpfile");
  const TBitmap picture = AllDifferent(5, 3);
  SavePictureFile(FromRows({"RGB"}), dir / "out.bmp");
  // The second save writes over the file from the first, so the read-back must match the later
  // picture.
  SavePictureFile(picture, dir / "out.bmp");  // over an existing file
  EXPECT_EQ(LoadPictureFile(dir / "out.bmp"), picture);
  // Only out.bmp remains, so the temporary file was renamed into place or removed.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"out.bmp"});
}

TEST(bmpSave, FailureCreatesNothing) {
  const TScratchFolder dir("bmpfile");
  mkdir((dir / "taken").c_str(), 0755);
  // A missing parent folder is reported as such, not with the system's generic reason.
  EXPECT_EQ(FileError([&] { SavePictureFile(AllDifferent(2, 2), dir / "no/such/dir/out.bmp"); }),
            dir / "no/such/dir/out.bmp" + ": the folder " + dir / "no/such/dir" + " doesn't exist");
  // The temporary is written, then the rename over a directory fails.
  EXPECT_EQ(FileError([&] { SavePictureFile(AllDifferent(2, 2), dir / "taken"); }),
            dir / "taken" + ": Is a directory");
  // An empty picture is refused before any file is written.
  EXPECT_EQ(FileError([&] { SavePictureFile(TBitmap(), dir / "empty.bmp"); }),
            dir / "empty.bmp" + ": can't write an empty picture (0 x 0 pixels)");
  // Only the folder made by mkdir remains, so none of the three failed saves left a file or
  // temporary behind.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"taken"});
}
