// Writes the JPEG seed corpus with libjpeg itself: a small file of every kind
// the reader takes (greyscale, YCbCr at several sampling factors, RGB, Adobe
// CMYK and YCCK, progressive, arithmetic coding, restart markers, each EXIF
// orientation), so the fuzzer starts from every path through the decoder.
// Each file must decode, or no seed is written.
//   make_jpeg_seeds DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "JpegBuilder.hpp"
#include "formats/JpegFile.hpp"

namespace {

// Each channel is its own function of x and y, cut to a byte, so neighbouring pixels differ: pixel
// (3, 2) gets R 69, G 82 and B (3 ^ 2) * 9 = 9.
TBitmap Pattern(int w, int h) {
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, RGB(std::uint8_t(x * 23), std::uint8_t(y * 41), std::uint8_t((x ^ y) * 9)));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_jpeg_seeds DIR\n");
    return 2;
  }
  using S = std::vector<std::pair<int, int>>;
  struct Seed {
    std::string name;
    JpegLayout layout;
    int w = 11, h = 9;
  };
  std::vector<Seed> seeds;
  // Every seed starts at quality 75 and its lambda's changes are made after that, so a lambda may
  // override the quality; seeds are 11 x 9 unless a size is given.
  const auto add = [&](const std::string& name, auto change, int w = 11, int h = 9) {
    JpegLayout l;
    l.quality = 75;
    change(l);
    seeds.push_back({name, l, w, h});
  };
  add("Grey", [](JpegLayout& l) { l.space = JCS_GRAYSCALE; });
  add("YCbCr420", [](JpegLayout&) {});
  add("YCbCr444", [](JpegLayout& l) { l.sampling = S{{1, 1}, {1, 1}, {1, 1}}; });
  add("YCbCr422", [](JpegLayout& l) { l.sampling = S{{2, 1}, {1, 1}, {1, 1}}; });
  // 4:1:1 makes an MCU 32 pixels wide, so 35 columns give one whole MCU and a partial one.
  add(
      "YCbCr411",
      [](JpegLayout& l) {
        l.sampling = S{{4, 1}, {1, 1}, {1, 1}};
      },
      35, 9);
  // With sampling 3 x 2 an MCU is 24 x 16, so 25 x 17 adds a partial MCU in each direction.
  add(
      "OddSampling",
      [](JpegLayout& l) {
        l.sampling = S{{3, 2}, {1, 1}, {1, 2}};
      },
      25, 17);
  add("Rgb", [](JpegLayout& l) { l.space = JCS_RGB; });
  add("AdobeCmyk", [](JpegLayout& l) { l.space = JCS_CMYK; });
  add("AdobeYcck", [](JpegLayout& l) { l.space = JCS_YCCK; });
  add(
      "Progressive", [](JpegLayout& l) { l.progressive = true; }, 20, 18);
  add("ProgressiveGrey", [](JpegLayout& l) {
    l.progressive = true;
    l.space = JCS_GRAYSCALE;
  });
  add("Arithmetic", [](JpegLayout& l) { l.arithmetic = true; });
  add("ArithmeticProgressive", [](JpegLayout& l) { l.arithmetic = l.progressive = true; });
  add(
      "Restarts", [](JpegLayout& l) { l.restartRows = 1; }, 20, 40);
  add(
      "ProgressiveRestarts",
      [](JpegLayout& l) {
        l.progressive = true;
        l.restartRows = 1;
      },
      20, 40);
  add(
      "OnePixel", [](JpegLayout&) {}, 1, 1);
  // Orientations 1 to 8, with even ones in big-endian EXIF and odd ones little-endian, so each
  // byte order appears four times.
  for (int o = 1; o <= 8; ++o)
    add("Orientation" + std::to_string(o), [o](JpegLayout& l) {
      l.orientation = o;
      l.bigEndianExif = o % 2 == 0;
    });
  int written = 0;
  // Seeds are built, decoded and written one by one; the first one that fails to decode ends the
  // run with 1, leaving the files already written in DIR.
  for (const Seed& s : seeds) {
    const std::vector<std::uint8_t> file = BuildJpeg(Pattern(s.w, s.h), s.layout);
    try {
      DecodeJpeg(file, s.name);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "make_jpeg_seeds: %s doesn't decode: %s\n", s.name.c_str(), e.what());
      return 1;
    }
    // The file is named after the seed and replaces any file of that name in DIR.
    std::ofstream(std::string(argv[1]) + "/" + s.name + ".jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ++written;
  }
  std::printf("%d seeds\n", written);
  return 0;
}
