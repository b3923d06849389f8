// Writes the PNG seed corpus with libpng itself: a tiny file for every colour
// type and depth, with and without tRNS, interlaced and not, so the fuzzer
// starts from every conversion the reader asks libpng for. Each file must
// read back as the picture worked out here from its samples, or no seed is
// written.
//   make_png_seeds DIR
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap/Errors.hpp"
#include "formats/PictureFile.hpp"

namespace {

struct Seed {
  std::string name;
  int colourType;
  int depth;
  int width, height;
  bool interlaced = false;
  bool trns = false;       // a tRNS chunk (one grey or RGB value, or palette alphas)
  bool extras = false;     // ancillary chunks the reader must pass over
  bool smallIdat = false;  // many IDAT chunks
};

int Channels(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

// A sample in 0 .. 2^depth - 1 that differs between neighbours and channels.
unsigned Sample(const Seed& s, int x, int y, int c) {
  const unsigned max = (1u << s.depth) - 1;
  const unsigned entries = s.colourType == PNG_COLOR_TYPE_PALETTE ? (1u << s.depth) : 0;
  const unsigned v = unsigned(x * 7 + y * 13 + c * 29) * 2654435761u >> 7;
  return entries != 0 ? v % (entries < 6 ? entries : 6) : v & max;
}

png_color PaletteEntry(int i) {
  return png_color{png_byte(40 * i + 15), png_byte(255 - 30 * i), png_byte(i * 77)};
}

void OnError(png_structp png, png_const_charp message) {
  std::fprintf(stderr, "make_png_seeds: libpng: %s\n", message);
  png_longjmp(png, 1);
}

void Append(png_structp png, png_bytep p, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), p, p + n);
}

// rows: packed sample rows as PNG stores them. No destructors run here past
// setjmp: everything lives in the caller.
bool WritePng(const Seed& s, std::vector<png_bytep>& rows, std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_filter(png, 0, PNG_ALL_FILTERS);  // let libpng pick among all five
  if (s.smallIdat) png_set_compression_buffer_size(png, 8);
  png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
    const int n = 1 << s.depth < 6 ? 1 << s.depth : 6;
    for (int i = 0; i < n; ++i) palette[i] = PaletteEntry(i);
    png_set_PLTE(png, info, palette, n);
  }
  if (s.trns) {
    png_byte alphas[3] = {0, 128, 255};
    png_color_16 value{};
    value.gray = png_uint_16(Sample(s, 0, 0, 0));
    value.red = png_uint_16(Sample(s, 0, 0, 0));
    value.green = png_uint_16(Sample(s, 0, 0, 1));
    value.blue = png_uint_16(Sample(s, 0, 0, 2));
    png_set_tRNS(png, info, alphas, s.colourType == PNG_COLOR_TYPE_PALETTE ? 3 : 0, &value);
  }
  png_text texts[2] = {};
  if (s.extras) {
    png_set_gAMA(png, info, 0.45455);
    png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
    png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
    png_color_8 sig{};
    sig.red = sig.green = sig.blue = 5;
    png_set_sBIT(png, info, &sig);
    png_color_16 background{};
    background.red = 10;
    background.green = 20;
    background.blue = 30;
    png_set_bKGD(png, info, &background);
    png_time when{};
    when.year = 2024;
    when.month = 5;
    when.day = 1;
    png_set_tIME(png, info, &when);
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = const_cast<char*>("Title");
    texts[0].text = const_cast<char*>("seed");
    texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
    texts[1].key = const_cast<char*>("Comment");
    texts[1].text = const_cast<char*>("a compressed comment, repeated, repeated, repeated");
    png_set_text(png, info, texts, 2);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool Make(const Seed& s, const std::string& dir) {
  const int channels = Channels(s.colourType);
  const std::size_t rowBytes = (std::size_t(s.width) * channels * s.depth + 7) / 8;
  std::vector<std::vector<png_byte>> data(std::size_t(s.height), std::vector<png_byte>(rowBytes));
  TBitmap expected;
  expected.SetSize(s.width, s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      unsigned v[4] = {};
      for (int c = 0; c < channels; ++c) {
        v[c] = Sample(s, x, y, c);
        const std::size_t bit = (std::size_t(x) * channels + c) * s.depth;
        if (s.depth == 16) {
          data[y][bit / 8] = png_byte(v[c] >> 8);
          data[y][bit / 8 + 1] = png_byte(v[c]);
        } else {
          data[y][bit / 8] |= png_byte(v[c] << (8 - s.depth - bit % 8));
        }
      }
      // What the reader promises: 8-bit samples (the high byte of 16, the
      // smaller depths scaled to 0..255), alpha dropped, grey as R = G = B.
      auto to8 = [&](unsigned u) {
        return s.depth == 16 ? u >> 8 : s.depth == 8 ? u : u * 255 / ((1u << s.depth) - 1);
      };
      unsigned r, g, b;
      if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
        const png_color e = PaletteEntry(int(v[0]));
        r = e.red, g = e.green, b = e.blue;
      } else if ((s.colourType & PNG_COLOR_MASK_COLOR) == 0) {
        r = g = b = to8(v[0]);
      } else {
        r = to8(v[0]), g = to8(v[1]), b = to8(v[2]);
      }
      expected.SetPixel(x, y, RGB(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
    }
  }
  std::vector<png_bytep> rows;
  for (auto& r : data) rows.push_back(r.data());
  std::vector<std::uint8_t> file;
  if (!WritePng(s, rows, file)) return false;
  try {
    if (!(DecodePicture(file, s.name) == expected)) {
      std::fprintf(stderr, "make_png_seeds: %s does not decode to its picture\n", s.name.c_str());
      return false;
    }
  } catch (const EInvalidGraphic& e) {
    std::fprintf(stderr, "make_png_seeds: %s\n", e.what());
    return false;
  }
  std::ofstream out(dir + "/" + s.name + ".png", std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) {
    std::fprintf(stderr, "make_png_seeds: can't write %s\n", s.name.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_png_seeds DIR\n");
    return 2;
  }
  constexpr int G = PNG_COLOR_TYPE_GRAY, GA = PNG_COLOR_TYPE_GRAY_ALPHA, C = PNG_COLOR_TYPE_RGB,
                CA = PNG_COLOR_TYPE_RGB_ALPHA, P = PNG_COLOR_TYPE_PALETTE;
  // Odd widths leave part of a byte at the end of packed rows; 9 x 9 puts
  // pixels in every pass of an interlaced picture.
  const std::vector<Seed> seeds = {
      {"Grey1", G, 1, 13, 3},
      {"Grey2", G, 2, 7, 3},
      {"Grey4", G, 4, 5, 3},
      {"Grey8", G, 8, 5, 3},
      {"Grey16", G, 16, 5, 3},
      {"Grey8Trns", G, 8, 5, 3, false, true},
      {"Grey16Trns", G, 16, 3, 2, false, true},
      {"Grey2Trns", G, 2, 5, 2, false, true},
      {"GreyAlpha8", GA, 8, 5, 3},
      {"GreyAlpha16", GA, 16, 3, 3},
      {"Rgb8", C, 8, 5, 3},
      {"Rgb16", C, 16, 3, 3},
      {"Rgb8Trns", C, 8, 4, 3, false, true},
      {"Rgb16Trns", C, 16, 3, 2, false, true},
      {"Rgba8", CA, 8, 5, 3},
      {"Rgba16", CA, 16, 3, 2},
      {"Palette1", P, 1, 11, 3},
      {"Palette2", P, 2, 7, 3},
      {"Palette4", P, 4, 5, 3},
      {"Palette8", P, 8, 5, 3},
      {"Palette4Trns", P, 4, 5, 3, false, true},
      {"Palette8Trns", P, 8, 4, 2, false, true},
      {"Grey1Interlaced", G, 1, 9, 9, true},
      {"Grey16Interlaced", G, 16, 9, 9, true},
      {"GreyAlpha8Interlaced", GA, 8, 9, 9, true},
      {"Rgb8Interlaced", C, 8, 9, 9, true},
      {"Rgba16Interlaced", CA, 16, 9, 9, true},
      {"Palette2Interlaced", P, 2, 9, 9, true},
      {"Palette4TrnsInterlaced", P, 4, 9, 9, true, true},
      {"Width1Height1", C, 8, 1, 1},
      {"Interlaced1x1", G, 8, 1, 1, true},
      {"Rgb8AncillaryChunks", C, 8, 4, 3, false, false, true},
      {"Rgb8ManyIdatChunks", C, 8, 6, 4, false, false, false, true},
  };
  for (const Seed& s : seeds)
    if (!Make(s, argv[1])) return 1;
  std::printf("%zu seeds\n", seeds.size());
  return 0;
}
