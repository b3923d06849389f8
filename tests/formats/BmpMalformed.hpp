/*
 * Each broken file starts from a valid builder with one or two fields changed through With, or is
 * a valid file's bytes cut short with Cut. Good24 is the usual base, while Bits16Fields, Rle8 and
 * Rle4 give bases for the cases that need masks or a palette. MalformedBmpFiles gathers the files
 * as name, bytes and expected message. The sizes and offsets in the messages follow from the
 * builder's layout: a 14-byte file header, then the info header, masks, palette and gap, then the
 * pixels.
 */
#pragma once
// Broken Windows bitmap files, each with the exact message the reader must
// give for it when its source is named "pic.bmp". Shared by the reader's
// tests and the robustness tests that drive the same files through the
// window, the clipboard and the batch tool.
#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "BmpBuilder.hpp"

// The name identifies the case in test output, and the message must match the reader's text
// exactly, including "pic.bmp: " at its start.
struct Malformed {
  std::string name;
  Bytes file;
  std::string message;
};
// Found by googletest through argument-dependent lookup, so a failing parameter prints as its name
// and not as the file's bytes.
inline void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

namespace bmpmalformed {

// A valid 2 x 2 picture of 24 bits: 54 bytes of headers and 2 rows of 8 bytes.
inline BmpBuilder Good24() {
  // Each row is 2 pixels of 3 bytes, 6 bytes padded to 8, so the whole file is 54 + 16 = 70 bytes.
  BmpBuilder b;
  b.width = 2;
  b.height = 2;
  b.pixels = PackRows(24, RgbRows(AllDifferent(2, 2)));
  return b;
}

// The start of a PNG file: not a BMP file to the BMP reader, but a truncated
// PNG file to the readers that take both, so it is not among the files below.
inline Bytes PngStart() {
  return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
}

// The builder is taken by value, so the base passed in, such as a fresh Good24(), is left as it
// was and only the returned copy is changed.
inline BmpBuilder With(BmpBuilder b, const std::function<void(BmpBuilder&)>& change) {
  change(b);
  return b;
}

// Taken by value and only ever shortened here; resize would pad with zero bytes if the size were
// larger than the file.
inline Bytes Cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// A 2 x 1 picture of 16-bit pixels is one row of 4 bytes, already a multiple of 4. With a 40-byte
// header the three masks follow the header, making 14 + 40 + 12 = 66 bytes of headers. Headers of
// 52 bytes hold red, green and blue, and headers of 56 bytes or more also hold alpha.
inline BmpBuilder Bits16Fields(std::uint32_t headerSize, std::uint32_t r, std::uint32_t g,
                               std::uint32_t b, std::uint32_t a = 0) {
  BmpBuilder f;
  f.headerSize = headerSize;
  f.bits = 16;
  f.compression = 3;
  f.masks = {r, g, b, a};
  f.width = 2;
  f.height = 1;
  f.pixels = {0, 0, 0, 0};
  return f;
}

// An RLE8 picture of w x h with a 2-entry palette and the given data.
inline Bytes Rle8(int w, int h, Bytes data) {
  BmpBuilder b;
  b.bits = 8;
  b.compression = 1;
  b.width = w;
  b.height = h;
  b.palette = {clBlack, clWhite};
  b.pixels = std::move(data);
  return b.Build();
}

// Three palette entries make 3 the first index past the table, which is what a byte of 0x23 yields
// from its second nibble.
inline Bytes Rle4(int w, int h, Bytes data) {
  BmpBuilder b;
  b.bits = 4;
  b.compression = 2;
  b.width = w;
  b.height = h;
  b.palette = {clBlack, clWhite, clRed};
  b.pixels = std::move(data);
  return b.Build();
}

inline std::vector<Malformed> MalformedBmpFiles() {
  // 2^28 is 16384 x 16384, and 1,048,576 is 2^20.
  const std::string limit = " pixels (the limit is 2^28 pixels, 1,048,576 on a side)";
  // Taken once so the cut cases can give their sizes against it, such as 69 bytes of 70.
  const Bytes good = Good24().Build();  // 70 bytes
  std::vector<Malformed> m = {
      {"Empty", {}, "pic.bmp: empty file"},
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
              // Rows of 5790 x 3 = 17370 bytes pad to 17372, and 17372 x 5790 + 54 = 100583934.
              // The single pixel byte leaves the file at 55 bytes.
              b.width = b.height = 5790;
              b.pixels = {0};
            })
           .Build(),
       "pic.bmp: truncated: 55 bytes of 100583934"},
      {"AtThePixelLimitWithOneByte",
       With(Good24(),
            [](auto& b) {
              // Exactly 2^28 pixels is still allowed, so the file is reported as truncated and not
              // as too large: 49152-byte rows x 16384 + 54 = 805306422.
              b.width = b.height = 16384;
              b.pixels = {0};
            })
           .Build(),
       "pic.bmp: truncated: 55 bytes of 805306422"},
      {"OnePixelRowOverTheLimit",
       With(Good24(),
            [](auto& b) {
              // One row of 16384 pixels more than the limit of 2^28.
              b.width = 16384;
              b.height = 16385;
            })
           .Build(),
       "pic.bmp: too large: 16384 x 16385" + limit},
      {"WiderThanTheLimit",
       With(Good24(),
            [](auto& b) {
              // One pixel over the limit for a side, although 1048577 pixels in all is far under
              // 2^28.
              b.width = 1048577;
              b.height = 1;
            })
           .Build(),
       "pic.bmp: too large: 1048577 x 1" + limit},
      {"TallerThanTheLimitTopDown",
       With(Good24(),
            [](auto& b) {
              b.width = 1;
              // A negative height marks a top-down picture, and the message gives its size,
              // 1048577, without the sign.
              b.height = -1048577;
            })
           .Build(),
       "pic.bmp: too large: 1 x 1048577" + limit},
      {"HugeRleRefusedBeforeDecoding",
       With(Good24(),
            [](auto& b) {
              b.bits = 8;
              b.compression = 1;
              // 400,000,000 pixels is over 2^28, so the size check refuses the file even though
              // its two bytes of RLE data would also be rejected.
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
              // A 12-byte core header writes the width in 16 bits, and a width of 0 there gives
              // the same message as in a 40-byte header.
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
              // RLE4 compression requires 4-bit pixels, so this pairing is refused from the header
              // alone.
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
              // Only a positive height is allowed with RLE compression.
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
              // 4-bit pixels allow at most 16 colour table entries.
              b.bits = 4;
              b.clrUsed = 17;
            })
           .Build(),
       "pic.bmp: corrupt colour table (17 entries for 4-bit pixels)"},
      {"ColourTableOverlapsThePixels",
       With(Good24(),
            [](auto& b) {
              // A clrUsed of 0 stands for a full table of 256 entries, 1024 bytes from offset 54,
              // but only 2 entries are written, so the pixels start at 54 + 8 = 62, inside that
              // table.
              b.bits = 8;
              b.palette = {clBlack, clWhite};
              b.clrUsed = 0;
            })
           .Build(),
       "pic.bmp: corrupt colour table (256 entries overlapping the pixel data at offset 62)"},
      {"IndexPastTheColourTable",
       With(Good24(),
            [](auto& b) {
              // PackRows writes the bottom row first, so index 2 lies in the first row of the
              // file. Each 2-byte row is padded to 4.
              b.bits = 8;
              b.palette = {clBlack, clWhite};
              b.pixels = PackRows(8, {{1, 0}, {0, 2}});
            })
           .Build(),
       "pic.bmp: corrupt pixel data (colour index 2 past a table of 2 entries)"},
      {"Bits1IndexPastAOneEntryTable",
       With(Good24(),
            [](auto& b) {
              // The palette isn't full for 1 bit, so clrUsed is written as 1, and the message uses
              // the singular "entry" for a table of one.
              b.bits = 1;
              b.palette = {clBlack};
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

}  // namespace bmpmalformed
