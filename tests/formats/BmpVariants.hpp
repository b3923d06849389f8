#pragma once
// Valid files of every variant the reader supports, each with the picture it
// must give. Shared by the reader's tests and the comparison with Qt's reader.
#include <ostream>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "BmpBuilder.hpp"

struct BmpVariant {
  std::string name;
  Bytes file;
  TBitmap expected;
  // How many top bits of each channel Qt must agree on: Qt widens narrow
  // channels by shifting where we replicate bits.
  int qtBits = 8;
  // Why Qt's reader can't be held to this file; empty when it can.
  std::string qtDiffers;
  // For RLE files, the rows with '-' where the data skips a pixel: Qt leaves
  // those uninitialised, we give them colour-table entry 0.
  std::vector<std::string> skipped;
};

inline void PrintTo(const BmpVariant& v, std::ostream* os) { *os << v.name; }

namespace bmpvariants {

inline BmpVariant Indexed(std::string name, BmpBuilder b, const std::string& palette,
                          const std::vector<std::string>& rows, std::size_t padPaletteTo = 0) {
  b.palette = PaletteOf(palette);
  while (b.palette.size() < padPaletteTo) b.palette.push_back(clBlack);
  b.width = std::int32_t(rows[0].size());
  const bool topDown = b.height < 0;
  b.height = std::int32_t(rows.size()) * (topDown ? -1 : 1);
  b.pixels = PackRows(b.bits, IndexRows(palette, rows), topDown);
  return {std::move(name), b.Build(), FromRows(rows), 8, {}, {}};
}

// Words of a 16- or 32-bit file (top row first) and the colours they stand for.
inline BmpVariant Words(std::string name, BmpBuilder b,
                        const std::vector<std::vector<std::uint32_t>>& words,
                        const std::vector<std::vector<TColor>>& colours, int qtBits = 8) {
  b.width = std::int32_t(words[0].size());
  const bool topDown = b.height < 0;
  b.height = std::int32_t(words.size()) * (topDown ? -1 : 1);
  b.pixels = PackRows(b.bits, words, topDown);
  TBitmap expected;
  expected.SetSize(b.width, int(words.size()));
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x) expected.SetPixel(x, y, colours[y][x]);
  return {std::move(name), b.Build(), expected, qtBits, {}, {}};
}

inline BmpVariant Rgb24(std::string name, BmpBuilder b, const TBitmap& picture) {
  b.bits = 24;
  b.width = picture.Width();
  b.height = b.height < 0 ? -picture.Height() : picture.Height();
  b.pixels = PackRows(24, RgbRows(picture), b.height < 0);
  return {std::move(name), b.Build(), picture, 8, {}, {}};
}

// rows: the picture with '-' where the data skips a pixel, which then takes
// the palette's first colour.
inline BmpVariant Rle(std::string name, BmpBuilder b, const std::string& palette, Bytes data,
                      const std::vector<std::string>& rows) {
  b.palette = PaletteOf(palette);
  b.width = std::int32_t(rows[0].size());
  b.height = std::int32_t(rows.size());
  b.pixels = std::move(data);
  b.sizeImage = std::uint32_t(b.pixels.size());
  std::vector<std::string> filled = rows;
  for (auto& row : filled)
    for (char& c : row)
      if (c == '-') c = palette[0];
  return {std::move(name), b.Build(), FromRows(filled), 8, {}, rows};
}

inline BmpVariant QtDiffers(BmpVariant v, std::string why) {
  v.qtDiffers = std::move(why);
  return v;
}

inline BmpBuilder Header(std::uint32_t size, std::uint16_t bits, std::uint32_t compression = 0,
                         bool topDown = false) {
  BmpBuilder b;
  b.headerSize = size;
  b.bits = bits;
  b.compression = compression;
  b.height = topDown ? -1 : 1;
  return b;
}

inline BmpBuilder Masks(BmpBuilder b, std::uint32_t r, std::uint32_t g, std::uint32_t bl,
                        std::uint32_t a = 0) {
  b.masks = {r, g, bl, a};
  return b;
}

}  // namespace bmpvariants

inline std::vector<BmpVariant> ValidBmpVariants() {
  using namespace bmpvariants;
  const TColor R = clRed, G = RGB(0, 255, 0), B = RGB(0, 0, 255), W = clWhite, K = clBlack;
  // Sixteen entries, so that the top index 15 is used.
  const std::string pal16 = "KgggggggggggWRGB";
  const std::string qtHeaders = "Qt 6.4 reads only the 12, 40, 108 and 124-byte headers";
  std::vector<BmpVariant> v;

  // Indexed pictures; widths chosen so rows end inside a byte and need padding.
  v.push_back(Indexed("Bits1Width9", Header(40, 1), "RB", {"RBRBRBRBR", "BBBBRRRRB"}));
  v.push_back(Indexed("Bits1Width33TopDown", Header(40, 1, 0, true), "#.",
                      {"#.##...#.#.#.#.#.#.#.#.#.#.#.#.##", "...............................#."}));
  v.push_back(Indexed("Bits1CoreHeader", Header(12, 1), "#.", {"#..", ".#.", "..#"}));
  v.push_back(Indexed("Bits4Width3", Header(40, 4), pal16, {"KgW", "RGB"}));
  v.push_back(Indexed("Bits4ThreeColours", Header(40, 4), "RGB", {"RGBBG", "BBRRG"}));
  v.push_back(Indexed("Bits4CoreHeader", Header(12, 4), pal16, {"BGRWgK"}));
  v.push_back(Indexed("Bits8Width5", Header(40, 8), "KWRGBYCMg", {"KWRGB", "YCMgK"}));
  v.push_back(Indexed("Bits8CoreHeader", Header(12, 8), "KWRGB", {"RG", "BW"}, 256));
  v.push_back(Indexed("Bits8TopDown", Header(40, 8, 0, true), "RGB", {"RRG", "GBB", "BRG"}));
  v.push_back(Indexed("Bits8Header124", Header(124, 8), "CMY", {"CMYC"}));
  {
    BmpBuilder gap = Header(40, 8);
    gap.gap = 6;
    v.push_back(Indexed("Bits8GapBeforePixels", gap, "KW", {"KWK"}));
  }

  // 16 bits: 5-5-5 by default; bit fields of any contiguous masks.
  v.push_back(Words("Bits16Default555", Header(40, 16),
                    {{0x7C00, 0x03E0, 0x001F}, {0x7FFF, 0x4210, 0x8000}},
                    {{R, G, B}, {W, RGB(132, 132, 132), K}}, 5));
  v.push_back(Words("Bits16TopDown", Header(40, 16, 0, true), {{0x7C00}, {0x001F}}, {{R}, {B}}, 5));
  v.push_back(Words("Bits16Header108IgnoresMasksWithoutBitfields",
                    Masks(Header(108, 16), 0x000F, 0x00F0, 0x0F00), {{0x7C00, 0x001F}}, {{R, B}},
                    5));
  v.push_back(Words("Bits16Bitfields565AfterHeader40",
                    Masks(Header(40, 16, 3), 0xF800, 0x07E0, 0x001F),
                    {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0400, 0x0841}},
                    {{R, G, B}, {W, RGB(0, 130, 0), RGB(8, 8, 8)}}, 5));
  v.push_back(QtDiffers(
      Words("Bits16Bitfields444InHeader52", Masks(Header(52, 16, 3), 0x0F00, 0x00F0, 0x000F),
            {{0x0A5F, 0xF000}}, {{RGB(170, 85, 255), K}}, 4),
      qtHeaders));
  // A 1-bit red, a 9-bit green (its top 8 bits kept) and a 6-bit blue.
  v.push_back(
      QtDiffers(Words("Bits16OddMasksInHeader56", Masks(Header(56, 16, 3), 0x0001, 0x03FE, 0xFC00),
                      {{0x0001, 0x03FE, 0x0200, 0xFC00, 0x8000}},
                      {{R, G, RGB(0, 128, 0), B, RGB(0, 0, 130)}}, 1),
                qtHeaders));
  v.push_back(Words("Bits16Bitfields332", Masks(Header(40, 16, 3), 0x00E0, 0x001C, 0x0003),
                    {{0x00A9, 0x00FF}}, {{RGB(182, 73, 85), W}}, 2));
  // A 1-bit red, a 7-bit green and an 8-bit blue.
  v.push_back(Words("Bits16OddMasksAfterHeader40", Masks(Header(40, 16, 3), 0x0001, 0x00FE, 0xFF00),
                    {{0x0001, 0x00FE, 0x0080, 0xFF00, 0x8000}},
                    {{R, G, RGB(0, 129, 0), B, RGB(0, 0, 128)}}, 1));

  // 24 bits at every row padding.
  for (int w = 1; w <= 5; ++w)
    v.push_back(Rgb24("Bits24Width" + std::to_string(w), Header(40, 24), AllDifferent(w, 3)));
  v.push_back(Rgb24("Bits24TopDown", Header(40, 24, 0, true), FromRows({"RGB", "KWg"})));
  v.push_back(Rgb24("Bits24CoreHeader", Header(12, 24), AllDifferent(3, 2)));
  v.push_back(QtDiffers(Rgb24("Bits24Header52", Header(52, 24), AllDifferent(2, 2)), qtHeaders));
  v.push_back(QtDiffers(Rgb24("Bits24Header56", Header(56, 24), AllDifferent(2, 2)), qtHeaders));
  v.push_back(Rgb24("Bits24Header108", Header(108, 24), AllDifferent(3, 2)));
  v.push_back(Rgb24("Bits24Header124", Header(124, 24), AllDifferent(3, 2)));

  // 32 bits: the fourth byte or the alpha channel is dropped.
  v.push_back(Words("Bits32BgrxWithFilledX", Header(40, 32), {{0xAB0000FF, 0x12345678}},
                    {{B, RGB(0x34, 0x56, 0x78)}}));
  v.push_back(
      QtDiffers(Words("Bits32AlphaInHeader56",
                      Masks(Header(56, 32, 3), 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000),
                      {{0x00FF0000, 0x80FFFFFF, 0xFF00FF00}}, {{R, W, G}}),
                qtHeaders));
  v.push_back(Words("Bits32RgbaInHeader108TopDown",
                    Masks(Header(108, 32, 3, true), 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF),
                    {{0xFF0000FF, 0x00FF0080}, {0x0000FF00, 0x10203040}},
                    {{R, G}, {B, RGB(0x10, 0x20, 0x30)}}));
  v.push_back(QtDiffers(
      Words("Bits32TenBitChannels", Masks(Header(40, 32, 3), 0x3FF00000, 0x000FFC00, 0x000003FF),
            {{0x3FF802FF, 0x00000004}}, {{RGB(255, 128, 191), RGB(0, 0, 1)}}),
      "Qt 6.4 turns channels wider than 8 bits into 0"));

  // RLE, with '-' where the data skips a pixel.
  v.push_back(Rle("Rle8RunsAbsoluteDeltaAndEarlyEnds", Header(40, 8, 1), "GKWR",
                  {2, 3, 0, 3, 1, 2, 1, 0,  // bottom row: 2 red, absolute K W K (padded)
                   0, 0,                    // end of line with the last pixel skipped
                   0, 2, 2, 0, 4, 2, 0, 0,  // delta right by 2, 4 white, end of line
                   1, 1, 0, 1},             // one black, then end of bitmap
                  {"K-----", "--WWWW", "RRKWK-"}));
  v.push_back(Rle("Rle8DeltaUpAndAcross", Header(40, 8, 1), "GR",
                  {1, 1, 0, 2, 2, 1,  // red, delta right 2 and up 1
                   1, 1, 0, 2, 0, 1,  // red in the last column, delta up from the row's end
                   0, 1},
                  {"----", "---R", "R---"}));
  v.push_back(Rle("Rle8OnlyEndOfBitmap", Header(40, 8, 1), "CK", {0, 1}, {"---", "---"}));
  {
    BmpBuilder b = Header(40, 4, 2);
    v.push_back(Rle("Rle4NibblesAbsoluteAndDelta", b, "GKWRBggggggggggg",
                    {0, 5,    0x34, 0x34, 0x30, 0,  // absolute R B R B R, padded to 4 bytes
                     2, 0x21, 0,    0,              // W K, end of line
                     3, 0x12, 0,    2,    2,    0,  // K W K, delta right by 2
                     1, 0x30, 0,    1},             // R, end of bitmap
                    {"KWK--R-", "RBRBRWK"}));
  }
  return v;
}
