// The readers against test files other projects made: the BMP Suite, the
// PngSuite and libjpeg-turbo's test JPEGs, read from ../shared/suites beside
// the project (or the folder LINEFINDER_SUITES names). The expected pixels come from elsewhere than
// the readers: the BMP Suite's own reference pictures, a PNG decoder written
// here on zlib alone, and djpeg.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Process.hpp"
#include "bitmap/Errors.hpp"
#include "formats/PictureFile.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The suites' folder, or empty when there is none.
fs::path Suites() {
  const char* dir = std::getenv("LINEFINDER_SUITES");
  if (dir == nullptr || *dir == '\0') dir = LINEFINDER_SUITES_DIR;
  if (!fs::is_directory(dir)) return {};
  return dir;
}

#define SUITE_OR_SKIP(name)                                                      \
  const fs::path suite = Suites() / (name);                                      \
  if (Suites().empty() || !fs::is_directory(suite))                              \
    GTEST_SKIP() << "no " << (name) << " among the other projects' test suites " \
                 << "(../shared/suites beside the project, or LINEFINDER_SUITES)";

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> Files(const fs::path& dir, const std::string& suffix) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == suffix) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A PNG file's pixels as stored, alpha dropped, 16-bit samples by their high
// byte, grey of fewer bits scaled to 0..255: a plain reading of the format
// (chunks, zlib, the five filters, Adam7) that shares no code with libpng.
// Throws for anything it doesn't follow.
TBitmap ReferencePng(const Bytes& file) {
  if (file.size() < 8 || BigEndian32(file.data()) != 0x89504E47u)
    throw std::runtime_error("no PNG signature");
  std::uint32_t width = 0, height = 0;
  int depth = 0, type = 0, interlace = 0;
  Bytes palette, compressed;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = BigEndian32(&file[at]);
    const std::string name(file.begin() + std::ptrdiff_t(at) + 4,
                           file.begin() + std::ptrdiff_t(at) + 8);
    if (at + 12 + length > file.size()) throw std::runtime_error("chunk past the end");
    const std::uint8_t* data = &file[at + 8];
    if (name == "IHDR") {
      width = BigEndian32(data);
      height = BigEndian32(data + 4);
      depth = data[8];
      type = data[9];
      interlace = data[12];
    } else if (name == "PLTE") {
      palette.assign(data, data + length);
    } else if (name == "IDAT") {
      compressed.insert(compressed.end(), data, data + length);
    } else if (name == "IEND") {
      break;
    }
    at += 12 + length;
  }
  const int channels = type == 0 || type == 3 ? 1 : type == 2 ? 3 : type == 4 ? 2 : 4;
  const std::size_t bits = std::size_t(channels) * std::size_t(depth);
  const std::size_t bpp = std::max<std::size_t>(1, bits / 8);  // the filters' pixel distance

  // Adam7's passes: starting column and row, steps; one pass without it.
  struct Pass {
    std::uint32_t x0, y0, dx, dy;
  };
  const std::vector<Pass> passes =
      interlace ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                : std::vector<Pass>{{0, 0, 1, 1}};
  std::size_t expected = 0;
  for (const Pass& p : passes) {
    const std::size_t w = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
    const std::size_t h = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
    if (w > 0 && h > 0) expected += h * (1 + (w * bits + 7) / 8);
  }
  Bytes raw(expected);
  uLongf size = uLongf(raw.size());
  if (uncompress(raw.data(), &size, compressed.data(), uLong(compressed.size())) != Z_OK ||
      size != raw.size())
    throw std::runtime_error("zlib data of the wrong size");

  TBitmap out;
  out.SetSize(int(width), int(height));
  std::size_t at = 0;
  for (const Pass& p : passes) {
    const std::size_t w = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
    const std::size_t h = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
    if (w == 0 || h == 0) continue;
    const std::size_t stride = (w * bits + 7) / 8;
    Bytes previous(stride, 0), row(stride);
    for (std::size_t y = 0; y < h; ++y) {
      const int filter = raw[at++];
      for (std::size_t i = 0; i < stride; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i],
                  c = i >= bpp ? previous[i - bpp] : 0;
        int predictor = 0;
        if (filter == 1) predictor = a;
        if (filter == 2) predictor = b;
        if (filter == 3) predictor = (a + b) / 2;
        if (filter == 4) {
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        if (filter > 4) throw std::runtime_error("unknown filter");
        row[i] = std::uint8_t(raw[at + i] + predictor);
      }
      at += stride;
      // Sample k of the row, as stored (16-bit: the high byte).
      const auto sample = [&](std::size_t k) -> unsigned {
        if (depth == 16) return row[2 * k];
        if (depth == 8) return row[k];
        const std::size_t bit = k * std::size_t(depth);
        return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
      };
      const unsigned most = depth >= 8 ? 255 : (1u << depth) - 1;
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t k = x * std::size_t(channels);
        std::array<unsigned, 3> rgb{};
        if (type == 3) {
          const std::size_t i = sample(k);
          for (int c = 0; c < 3; ++c) rgb[c] = 3 * i + 2 < palette.size() ? palette[3 * i + c] : 0;
        } else if (type == 0 || type == 4) {
          rgb.fill(sample(k) * 255 / most);
        } else {
          rgb = {sample(k), sample(k + 1), sample(k + 2)};
        }
        out.SetPixel(int(p.x0 + x * p.dx), int(p.y0 + y * p.dy),
                     RGB(std::uint8_t(rgb[0]), std::uint8_t(rgb[1]), std::uint8_t(rgb[2])));
      }
      previous = row;
    }
  }
  return out;
}

// The largest difference of one colour channel between two pictures of one size.
int LargestDifference(const TBitmap& a, const TBitmap& b) {
  int most = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const auto ra = a.ScanLine(y), rb = b.ScanLine(y);
    for (std::size_t i = 0; i < ra.size(); ++i) most = std::max(most, std::abs(ra[i] - rb[i]));
  }
  return most;
}

// Reading a file ends in a picture or in our error naming the file, never in
// anything else.
std::string ReadOrRefuse(const fs::path& file) {
  try {
    LoadPictureFile(file.string());
    return "read";
  } catch (const Exception& e) {
    const std::string message = UserMessage(e);
    EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
    return message;
  }
}

TEST(Suites, EveryGoodBmpEqualsItsReferencePicture) {
  SUITE_OR_SKIP("bmpsuite");
  const Bytes html = ReadAll(suite / "html/bmpsuite.html");
  const std::string text(html.begin(), html.end());
  // Each good file's row: its name, its version, then a cell with its
  // reference pictures, any one of them right (pal8nonsquare's are the
  // stretched picture and the picture as stored).
  const std::regex row(
      "<td>g/([^<]+\\.bmp)</td>\\s*<td>[^<]*</td>\\s*<td class=b>([\\s\\S]*?)</td>");
  const std::regex image("<img src=\"([^\"]+)\"");
  std::size_t compared = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it) {
    const std::string name = (*it)[1], cell = (*it)[2];
    SCOPED_TRACE(name);
    const Bytes file = ReadAll(suite / "g" / name);
    TBitmap read;
    ASSERT_NO_THROW(read = LoadPictureFile((suite / "g" / name).string()));
    // The references scale 5- and 6-bit channels with rounding; the reader
    // repeats the high bits, as Qt does.
    const std::size_t depthAt = file.size() > 14 && file[14] == 12 ? 24 : 28;  // OS/2 or Windows
    const bool sixteen = file.size() > depthAt + 1 && file[depthAt] == 16 && file[depthAt + 1] == 0;
    std::string tried;
    bool equal = false;
    for (std::sregex_iterator ref(cell.begin(), cell.end(), image); ref != end && !equal; ++ref) {
      const std::string reference = (*ref)[1];
      TBitmap expected;
      ASSERT_NO_THROW(expected = ReferencePng(ReadAll(suite / "html" / reference))) << reference;
      equal = read.Width() == expected.Width() && read.Height() == expected.Height() &&
              LargestDifference(read, expected) <= (sixteen ? 1 : 0);
      tried += " " + reference;
    }
    EXPECT_TRUE(equal) << "differs from" << tried;
    ++compared;
  }
  EXPECT_EQ(compared, Files(suite / "g", ".bmp").size()) << "a good file without a reference";
}

// Some of these are read (pictures a viewer may show), the others refused as
// the reader can't or won't read them; each refusal names the file.
TEST(Suites, EveryQuestionableOrBadBmpIsReadOrRefusedWithItsName) {
  SUITE_OR_SKIP("bmpsuite");
  std::size_t refused = 0;
  for (const char* folder : {"q", "b"})
    for (const fs::path& file : Files(suite / folder, ".bmp"))
      refused += ReadOrRefuse(file) != "read";
  // Every bad file whose flaw the header shows, at least.
  EXPECT_GE(refused, 15u);
  for (const char* bad : {"badbitcount", "badheadersize", "badplanes", "badrle", "badwidth",
                          "pal8badindex", "reallybig", "rletopdown", "shortfile"})
    EXPECT_NE(ReadOrRefuse(suite / "b" / (std::string(bad) + ".bmp")), "read") << bad;
}

TEST(Suites, EveryValidPngSuiteFileEqualsItsPixelsAndEveryBrokenOneIsRefused) {
  SUITE_OR_SKIP("pngsuite");
  std::size_t valid = 0, broken = 0;
  for (const fs::path& file : Files(suite, ".png")) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    if (name[0] == 'x') {
      EXPECT_NE(ReadOrRefuse(file), "read");
      ++broken;
      continue;
    }
    TBitmap read, expected;
    ASSERT_NO_THROW(read = LoadPictureFile(file.string()));
    ASSERT_NO_THROW(expected = ReferencePng(ReadAll(file)));
    EXPECT_EQ(read, expected);
    ++valid;
  }
  EXPECT_EQ(valid, 160u);
  EXPECT_EQ(broken, 14u);
}

// djpeg's pixels, from its PPM on standard output.
TBitmap Djpeg(const fs::path& file) {
  const testprocess::Outcome r = testprocess::Run("/usr/bin/djpeg", {"-ppm", file.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::size_t at = 0;
  std::vector<int> header;  // P6, width, height, maximum
  while (header.size() < 4 && at < r.out.size()) {
    while (at < r.out.size() && std::isspace(static_cast<unsigned char>(r.out[at]))) ++at;
    const std::size_t from = at;
    while (at < r.out.size() && !std::isspace(static_cast<unsigned char>(r.out[at]))) ++at;
    const std::string word = r.out.substr(from, at - from);
    header.push_back(header.empty() ? (word == "P6" ? 6 : 0) : std::stoi(word));
  }
  ++at;
  TBitmap b;
  if (header.size() < 4 || header[0] != 6 || header[3] != 255) return b;
  b.SetSize(header[1], header[2]);
  for (int y = 0; y < header[2]; ++y)
    for (int x = 0; x < header[1]; ++x, at += 3)
      b.SetPixel(
          x, y,
          RGB(std::uint8_t(r.out[at]), std::uint8_t(r.out[at + 1]), std::uint8_t(r.out[at + 2])));
  return b;
}

TEST(Suites, LibjpegTurbosTestJpegsEqualDjpegsPixelsAndTwelveBitsAreRefused) {
  SUITE_OR_SKIP("jpeg");
  if (!fs::exists("/usr/bin/djpeg")) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is missing";
  std::size_t compared = 0;
  for (const fs::path& file : Files(suite, ".jpg")) {
    SCOPED_TRACE(file.filename().string());
    if (file.filename() == "monkey12.jpg") {
      EXPECT_EQ(ReadOrRefuse(file),
                file.string() + ": 12-bit JPEG is not supported (only 8-bit JPEG files are read)");
      continue;
    }
    TBitmap read;
    ASSERT_NO_THROW(read = LoadPictureFile(file.string()));
    EXPECT_EQ(read, Djpeg(file));
    ++compared;
  }
  EXPECT_EQ(compared, 3u);
}

}  // namespace
