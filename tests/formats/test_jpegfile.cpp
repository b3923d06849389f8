// JPEG files. The files are written with libjpeg directly (JpegBuilder) and
// the expected pixels come from djpeg, libjpeg-turbo's own decoder program,
// so neither side of a comparison comes from the code under test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "JpegBuilder.hpp"
#include "TestFiles.hpp"
#include "bitmap/Errors.hpp"
#include "formats/JpegFile.hpp"
#include "formats/PictureFile.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "jpegfile-" + std::to_string(getpid()) + "-" + name;
}

// djpeg's picture of the file, as a PPM (a PGM for greyscale) read back here.
TBitmap Djpeg(const Bytes& jpeg) {
  const std::string path = TempPath("oracle.jpg");
  WriteBytes(path, jpeg);
  std::FILE* pipe = ::popen(("djpeg -pnm '" + path + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("can't run djpeg");
  std::string out;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  const int status = ::pclose(pipe);
  std::remove(path.c_str());
  if (status != 0) throw std::runtime_error("djpeg failed (is libjpeg-turbo-progs installed?)");
  // "P6\n<w> <h>\n255\n" then the samples.
  char magic[3] = {};
  int w = 0, h = 0, most = 0, used = 0;
  if (std::sscanf(out.c_str(), "%2s %d %d %d%n", magic, &w, &h, &most, &used) != 4 || most != 255)
    throw std::runtime_error("djpeg wrote no PNM file");
  const bool grey = std::string(magic) == "P5";
  const std::size_t channels = grey ? 1 : 3;
  const std::size_t start = std::size_t(used) + 1;
  if (out.size() != start + std::size_t(w) * h * channels) throw std::runtime_error("short PNM");
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto* p =
          reinterpret_cast<const std::uint8_t*>(&out[start + (std::size_t(y) * w + x) * channels]);
      b.SetPixel(x, y, grey ? RGB(p[0], p[0], p[0]) : RGB(p[0], p[1], p[2]));
    }
  return b;
}

// Smooth areas, edges and noise, so that every stage of the decoder has work.
TBitmap Photo(int w, int h) {
  TBitmap b;
  b.SetSize(w, h);
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = int(seed >> 27);
      const int r = (x * 255) / std::max(1, w - 1);
      const int g = ((x / 5 + y / 3) % 2) ? 220 : 30;
      const int bl = std::min(255, (y * 255) / std::max(1, h - 1) + noise);
      b.SetPixel(x, y, RGB(std::uint8_t(r), std::uint8_t(g), std::uint8_t(bl)));
    }
  return b;
}

std::string DecodeError(const Bytes& file, const std::string& source = "pic.jpg") {
  try {
    DecodeJpeg(file, source);
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
  return "(decoded)";
}

struct Kind {
  const char* name;
  JpegLayout layout;
};

std::vector<Kind> Kinds() {
  using S = std::vector<std::pair<int, int>>;
  JpegLayout grey, y444, y422, y420, y411, y440, odd, rgb, cmyk, ycck, prog, prog420, arith,
      restart, progRestart, lowQuality;
  grey.space = JCS_GRAYSCALE;
  y444.sampling = S{{1, 1}, {1, 1}, {1, 1}};
  y422.sampling = S{{2, 1}, {1, 1}, {1, 1}};
  y420.sampling = S{{2, 2}, {1, 1}, {1, 1}};
  y411.sampling = S{{4, 1}, {1, 1}, {1, 1}};
  y440.sampling = S{{1, 2}, {1, 1}, {1, 1}};
  odd.sampling = S{{3, 2}, {1, 1}, {1, 2}};  // sampling factors of no common scheme
  rgb.space = JCS_RGB;
  cmyk.space = JCS_CMYK;
  ycck.space = JCS_YCCK;
  prog.progressive = true;
  prog420 = y420;
  prog420.progressive = true;
  arith.arithmetic = true;
  restart.restartRows = 1;
  progRestart.progressive = true;
  progRestart.restartRows = 2;
  lowQuality.quality = 5;
  return {{"Grey", grey},
          {"YCbCr444", y444},
          {"YCbCr422", y422},
          {"YCbCr420", y420},
          {"YCbCr411", y411},
          {"YCbCr440", y440},
          {"OddSampling", odd},
          {"Rgb", rgb},
          {"AdobeCmyk", cmyk},
          {"AdobeYcck", ycck},
          {"Progressive", prog},
          {"Progressive420", prog420},
          {"Arithmetic", arith},
          {"RestartMarkers", restart},
          {"ProgressiveRestarts", progRestart},
          {"Quality5", lowQuality}};
}

class jpegKinds : public testing::TestWithParam<Kind> {};

// Sizes that are whole MCUs, cut ones, and single rows and columns.
TEST_P(jpegKinds, SamePixelsAsDjpeg) {
  for (const auto& [w, h] :
       {std::pair{1, 1}, {7, 5}, {16, 16}, {33, 17}, {1, 40}, {61, 1}, {130, 97}}) {
    const Bytes file = BuildJpeg(Photo(w, h), GetParam().layout);
    const TBitmap ours = DecodeJpeg(file, "pic.jpg");
    EXPECT_EQ(ours, Djpeg(file)) << w << " x " << h;
    EXPECT_EQ(DecodePicture(file, "pic.jpg"), ours) << "chosen by content";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, jpegKinds, testing::ValuesIn(Kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(jpegDecode, SamplePhotographsAsDjpeg) {
  const char* dir = std::getenv("LINEFINDER_SAMPLES");
  if (dir == nullptr) GTEST_SKIP() << "LINEFINDER_SAMPLES is not set";
  JpegLayout progressive;
  progressive.progressive = true;
  for (const char* name : {"rocket.bmp", "camera.bmp", "brick.bmp"}) {
    const TBitmap photo = LoadPictureFile(std::string(dir) + "/" + name);
    for (const JpegLayout& layout : {JpegLayout{}, progressive}) {
      const Bytes file = BuildJpeg(photo, layout);
      EXPECT_EQ(DecodeJpeg(file, name), Djpeg(file)) << name;
    }
  }
}

// CMYK as Pillow and djpeg turn it into RGB: R = (255 - C)(255 - K) / 255,
// with the Adobe files' inverted values undone first. A flat picture at the
// highest quality decodes to exactly the values written, so the expected
// colour follows from the formula alone.
TEST(jpegDecode, CmykBecomesRgbByTheInkFormula) {
  JpegLayout cmyk;
  cmyk.space = JCS_CMYK;
  cmyk.quality = 100;
  const TBitmap flat = Uniform(8, 1, RGB(200, 100, 30));  // C, M, Y = 55, 155, 225
  const Bytes adobe = BuildJpeg(flat, cmyk);
  const TBitmap got = DecodeJpeg(adobe, "cmyk.jpg");
  for (int x = 0; x < 8; ++x) {
    const unsigned k = unsigned(x);  // the builder's K is (x + y) % 256
    const auto ink = [&](unsigned v) { return std::uint8_t((v * (255 - k) + 127) / 255); };
    EXPECT_EQ(got.Pixel(x, 0), RGB(ink(200), ink(100), ink(30))) << x;
  }
  // Without the Adobe marker the same stored values are the inks themselves:
  // stored C = 200 and K = 255 - x give R = (255 - 200) x / 255.
  Bytes plain = adobe;
  const std::size_t at = JpegSegment(plain, 0xEE);  // APP14, the Adobe marker
  plain.erase(plain.begin() + long(at),
              plain.begin() + long(at + 2 + (std::size_t(plain[at + 2]) << 8 | plain[at + 3])));
  ASSERT_LT(plain.size(), adobe.size()) << "no Adobe marker found";
  const TBitmap stored = DecodeJpeg(plain, "plain-cmyk.jpg");
  for (int x = 0; x < 8; ++x) {
    const auto ink = [&](unsigned v) {
      return std::uint8_t(((255 - v) * unsigned(x) + 127) / 255);
    };
    EXPECT_EQ(stored.Pixel(x, 0), RGB(ink(200), ink(100), ink(30))) << x;
  }
}

// Where the stored picture's pixel (sx, sy) of a W x H picture appears, by
// the EXIF definition of each orientation: which side row 0 and column 0 of
// the stored picture are shown on.
TBitmap ShownAs(const TBitmap& stored, int orientation) {
  const int W = stored.Width(), H = stored.Height();
  const bool sideways = orientation >= 5;
  TBitmap shown;
  shown.SetSize(sideways ? H : W, sideways ? W : H);
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x) {
      // Inverse mapping: which stored pixel is shown at (x, y).
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = W - 1 - x; break;  // row 0 top, column 0 right
        case 3:
          sx = W - 1 - x;
          sy = H - 1 - y;
          break;                        // row 0 bottom, column 0 right
        case 4: sy = H - 1 - y; break;  // row 0 bottom, column 0 left
        case 5:
          sx = y;
          sy = x;
          break;  // row 0 left, column 0 top
        case 6:
          sx = y;
          sy = H - 1 - x;
          break;  // row 0 right, column 0 top
        case 7:
          sx = W - 1 - y;
          sy = H - 1 - x;
          break;  // row 0 right, column 0 bottom
        case 8:
          sx = W - 1 - y;
          sy = x;
          break;  // row 0 left, column 0 bottom
      }
      shown.SetPixel(x, y, stored.Pixel(sx, sy));
    }
  return shown;
}

TEST(jpegDecode, ExifOrientationTurnsThePictureUpright) {
  const TBitmap photo = Photo(13, 6);
  const TBitmap stored = DecodeJpeg(BuildJpeg(photo, {}), "plain.jpg");
  for (const bool big : {false, true})
    for (int o = 1; o <= 8; ++o) {
      JpegLayout tagged;
      tagged.orientation = o;
      tagged.bigEndianExif = big;
      EXPECT_EQ(DecodeJpeg(BuildJpeg(photo, tagged), "tagged.jpg"), ShownAs(stored, o))
          << "orientation " << o << (big ? " big-endian" : " little-endian");
    }
  // Values outside 1 to 8 mean nothing and change nothing.
  for (const int o : {0, 9, 65535}) {
    JpegLayout tagged;
    tagged.orientation = o;
    EXPECT_EQ(DecodeJpeg(BuildJpeg(photo, tagged), "tagged.jpg"), stored) << o;
  }
}

// ---- broken files ----

Bytes Good(const JpegLayout& layout = {}) { return BuildJpeg(Photo(40, 24), layout); }

TEST(jpegDecode, EveryCutIsAnErrorNamingTheFile) {
  JpegLayout progressive;
  progressive.progressive = true;
  for (const JpegLayout& layout : {JpegLayout{}, progressive}) {
    const Bytes good = Good(layout);
    for (std::size_t size = 1; size < good.size(); size += 1 + size / 16) {
      const std::string message = DecodeError(Bytes(good.begin(), good.begin() + long(size)));
      EXPECT_TRUE(message.rfind("pic.jpg: truncated", 0) == 0 ||
                  message.rfind("pic.jpg: corrupt JPEG file (", 0) == 0)
          << size << " of " << good.size() << " bytes: " << message;
    }
    // Without its end marker every pixel is there, but the file is still cut.
    EXPECT_EQ(DecodeError(Bytes(good.begin(), good.end() - 2)),
              "pic.jpg: truncated JPEG file (Premature end of JPEG file)");
  }
}

// Offset of the first byte after the start-of-scan segment.
std::size_t ScanData(const Bytes& f) {
  const std::size_t at = JpegSegment(f, 0xDA);
  return at + 2 + (std::size_t(f[at + 2]) << 8 | f[at + 3]);
}

TEST(jpegDecode, CorruptDataIsAnErrorNotMadeUpPixels) {
  const Bytes good = Good();
  const std::size_t scan = ScanData(good);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"EndMarkerInTheScan",
       [&](Bytes& f) {
         f[scan + 20] = 0xFF;
         f[scan + 21] = 0xD9;
       },
       "pic.jpg: corrupt JPEG file (Corrupt JPEG data: premature end of data segment)"},
      {"ZeroSize", [](Bytes& f) { f = WithJpegSize(f, 0, 0); }, nullptr},
      // The scan header's first component selector.
      {"ScanOfAComponentNotInTheFrame", [](Bytes& f) { f[JpegSegment(f, 0xDA) + 5] = 99; },
       "pic.jpg: corrupt JPEG file (Invalid component ID 99 in SOS)"},
      // A valid depth libjpeg isn't built for is said to be one, not damage.
      {"TwelveBitSamples", [](Bytes& f) { f[JpegSegment(f, 0xC0) + 4] = 12; },
       "pic.jpg: 12-bit JPEG is not supported (only 8-bit JPEG files are read)"},
      {"NineBitSamples", [](Bytes& f) { f[JpegSegment(f, 0xC0) + 4] = 9; },
       "pic.jpg: corrupt JPEG file (Unsupported JPEG data precision 9)"},
  };
  for (const Case& c : cases) {
    Bytes f = good;
    c.damage(f);
    const std::string message = DecodeError(f);
    if (c.message != nullptr)
      EXPECT_EQ(message, c.message) << c.name;
    else
      EXPECT_EQ(message.rfind("pic.jpg: corrupt JPEG file (", 0), 0u) << c.name << ": " << message;
  }
}

TEST(jpegDecode, HugePromisesAreRefusedBeforeAnyPixelIsAllocated) {
  JpegLayout progressive;
  progressive.progressive = true;
  const Bytes good = Good(), goodProgressive = Good(progressive);
  EXPECT_EQ(DecodeError(WithJpegSize(good, 65500, 65500)),
            "pic.jpg: too large: 65500 x 65500 pixels (the limit is 2^28 pixels, 1,048,576 on a "
            "side)");
  const std::string cut = DecodeError(WithJpegSize(good, 16384, 16384));
  EXPECT_EQ(cut, "pic.jpg: truncated: " + std::to_string(good.size()) +
                     " bytes can't hold 16384 x 16384 pixels");
  // Enough bytes for one bit a block, but not for the coefficients' memory
  // a progressive file needs at once.
  Bytes padding;
  for (int segment = 0; segment < 3; ++segment) {
    padding.insert(padding.end(), {0xFF, 0xEC, 0xFF, 0xFF});  // APP12, skipped by decoders
    padding.insert(padding.end(), 65533, 0);
  }
  Bytes padded = WithJpegSize(goodProgressive, 8192, 8192);
  padded.insert(padded.begin() + 2, padding.begin(), padding.end());
  const std::string memory = DecodeError(padded);
  EXPECT_EQ(memory.rfind("pic.jpg: too large for its size: decoding would take ", 0), 0u) << memory;
}

// ---- writing ----

TEST(jpegEncode, FullResolutionColourAndAOnePixelRedLineStaysRed) {
  TBitmap picture = Uniform(64, 48, clWhite);
  for (int x = 0; x < 64; ++x) picture.SetPixel(x, 20, clRed);
  for (int y = 0; y < 48; ++y) picture.SetPixel(31, y, clRed);
  const Bytes file = EncodeJpeg(picture);
  const TBitmap back = DecodeJpeg(file, "lines.jpg");
  EXPECT_EQ(back, Djpeg(file));
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 48; ++y) {
      const TColor c = back.Pixel(x, y);
      const int r = int(c & 0xFF), g = int(c >> 8 & 0xFF), b = int(c >> 16 & 0xFF);
      if (y == 20 || x == 31) {
        EXPECT_TRUE(r >= 220 && g <= 40 && b <= 40)
            << x << ", " << y << ": " << r << " " << g << " " << b;
      } else {
        EXPECT_TRUE(r >= 215 && g >= 215 && b >= 215)
            << x << ", " << y << ": " << r << " " << g << " " << b;
      }
    }
}

TEST(jpegEncode, SavedByTheNameAndReadBackByContent) {
  const std::string path = TempPath("out.JPG");
  const TBitmap picture = Photo(20, 10);
  SavePictureFile(picture, path);
  const Bytes bytes = ReadBytes(path);
  std::remove(path.c_str());
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_TRUE(StartsLikeJpeg(bytes));
  EXPECT_EQ(DecodePicture(bytes, path), DecodeJpeg(EncodeJpeg(picture), path));
  EXPECT_THROW(EncodeJpeg(TBitmap()), EInvalidGraphic);
}

}  // namespace
