// PNG and BMP files through one interface. The PNG files here are written and
// read back with libpng's plain row interface, so the expected pixels never
// come from the code under test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>
#include <csignal>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BitmapText.hpp"
#include "FileNodes.hpp"
#include "TestFiles.hpp"
#include "bitmap/Errors.hpp"
#include "formats/BmpFile.hpp"
#include "formats/PictureFile.hpp"
#include "formats/PictureLimits.hpp"
#include "formats/PngFile.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- a PNG writer and reader for the tests, straight on libpng ----

struct PngLayout {
  int width = 1, height = 1;
  int colorType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  // Sample values, channels of a pixel in file order, pixels left to right,
  // rows top to bottom; each below 2^depth.
  std::vector<unsigned> samples;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;  // a tRNS chunk for a palette
  bool greyTransparent = false;        // a tRNS chunk naming grey sample 0
};

int ChannelsOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
  }
  return 4;
}

void AppendTo(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Rows packed as the file stores them: samples below 8 bits fill each byte
// from its high end, 16-bit samples are big-endian.
std::vector<Bytes> PackedRows(const PngLayout& s) {
  const int perRow = s.width * ChannelsOf(s.colorType);
  std::vector<Bytes> rows;
  for (int y = 0; y < s.height; ++y) {
    Bytes row((std::size_t(perRow) * std::size_t(s.depth) + 7) / 8, 0);
    for (int i = 0; i < perRow; ++i) {
      const unsigned v = s.samples.at(std::size_t(y * perRow + i));
      if (s.depth == 16) {
        row[std::size_t(2 * i)] = png_byte(v >> 8);
        row[std::size_t(2 * i + 1)] = png_byte(v);
      } else {
        const int bit = i * s.depth;
        row[std::size_t(bit / 8)] |= png_byte(v << (8 - s.depth - bit % 8));
      }
    }
    rows.push_back(row);
  }
  return rows;
}

Bytes WritePng(const PngLayout& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendTo, nullptr);
  png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
  png_color_16 transparent{};
  if (s.greyTransparent) png_set_tRNS(png, info, nullptr, 0, &transparent);
  png_write_info(png, info);
  std::vector<Bytes> rows = PackedRows(s);
  std::vector<png_bytep> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct RawPng {
  png_uint_32 width = 0, height = 0;
  int colorType = -1, depth = 0, interlace = -1;
  std::vector<Bytes> rows;  // as stored, unconverted
  std::vector<png_color> palette;
};

void ReadFrom(png_structp png, png_bytep dst, png_size_t n) {
  auto* src = static_cast<std::pair<const Bytes*, std::size_t>*>(png_get_io_ptr(png));
  if (src->first->size() - src->second < n) png_error(png, "short");
  std::copy_n(src->first->data() + src->second, n, dst);
  src->second += n;
}

RawPng ReadPng(const Bytes& file) {
  RawPng r;
  std::pair<const Bytes*, std::size_t> src{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_read_fn(png, &src, ReadFrom);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // not libpng's million a side
  png_read_info(png, info);
  png_get_IHDR(png, info, &r.width, &r.height, &r.depth, &r.colorType, &r.interlace, nullptr,
               nullptr);
  png_colorp entries = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &entries, &count) != 0) r.palette.assign(entries, entries + count);
  r.rows.assign(r.height, Bytes(png_get_rowbytes(png, info)));
  std::vector<png_bytep> pointers;
  for (Bytes& row : r.rows) pointers.push_back(row.data());
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return r;
}

// ---- every colour type against the picture its samples mean ----

// A sample of `depth` bits widened to 8: the largest value becomes 255,
// and 16-bit samples keep their high byte.
std::uint8_t To8(unsigned v, int depth) {
  if (depth == 16) return std::uint8_t(v >> 8);
  return std::uint8_t(v * 255 / ((1u << depth) - 1));
}

TBitmap Expected(const PngLayout& s) {
  TBitmap b;
  b.SetSize(s.width, s.height);
  const int n = ChannelsOf(s.colorType);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const unsigned* px = &s.samples[std::size_t((y * s.width + x) * n)];
      if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
        const png_color c = s.palette[px[0]];
        b.SetPixel(x, y, RGB(c.red, c.green, c.blue));
      } else if ((s.colorType & PNG_COLOR_MASK_COLOR) == 0) {
        const std::uint8_t g = To8(px[0], s.depth);
        b.SetPixel(x, y, RGB(g, g, g));
      } else {
        b.SetPixel(x, y, RGB(To8(px[0], s.depth), To8(px[1], s.depth), To8(px[2], s.depth)));
      }
    }
  return b;
}

// Samples that vary in every channel and reach both ends of the range.
std::vector<unsigned> Samples(int count, int depth, unsigned below = 0) {
  const unsigned range = below != 0 ? below : 1u << depth;
  std::vector<unsigned> v;
  for (int i = 0; i < count; ++i)
    v.push_back(i == 0 ? 0 : i == 1 ? range - 1 : unsigned(i * 2654435761u >> 7) % range);
  return v;
}

struct TypeCase {
  std::string name;
  int colorType, depth;
  bool interlaced = false;
  int paletteSize = 0;
  bool transparency = false;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

PngLayout LayoutFor(const TypeCase& c) {
  PngLayout s;
  s.width = 7;  // odd, and short of a byte at every depth below 8
  s.height = 5;
  s.colorType = c.colorType;
  s.depth = c.depth;
  s.interlaced = c.interlaced;
  const int count = s.width * s.height * ChannelsOf(c.colorType);
  s.samples = Samples(count, c.depth, unsigned(c.paletteSize));
  for (int i = 0; i < c.paletteSize; ++i)
    s.palette.push_back({png_byte(i * 37 + 5), png_byte(255 - i * 11), png_byte(i * 101)});
  if (c.transparency && c.colorType == PNG_COLOR_TYPE_PALETTE)
    for (int i = 0; i < c.paletteSize; ++i) s.paletteAlpha.push_back(png_byte(i * 60));
  s.greyTransparent = c.transparency && c.colorType == PNG_COLOR_TYPE_GRAY;
  return s;
}

class pngColourType : public testing::TestWithParam<TypeCase> {};

TEST_P(pngColourType, DecodesToThePixelsItsSamplesMean) {
  const PngLayout layout = LayoutFor(GetParam());
  EXPECT_EQ(DecodePicture(WritePng(layout), "pic.png"), Expected(layout));
}

INSTANTIATE_TEST_SUITE_P(
    Types, pngColourType,
    testing::Values(
        TypeCase{"Grey1", PNG_COLOR_TYPE_GRAY, 1}, TypeCase{"Grey2", PNG_COLOR_TYPE_GRAY, 2},
        TypeCase{"Grey4", PNG_COLOR_TYPE_GRAY, 4}, TypeCase{"Grey8", PNG_COLOR_TYPE_GRAY, 8},
        TypeCase{"Grey16", PNG_COLOR_TYPE_GRAY, 16},
        TypeCase{"Grey2Transparent", PNG_COLOR_TYPE_GRAY, 2, false, 0, true},
        TypeCase{"Grey8Transparent", PNG_COLOR_TYPE_GRAY, 8, false, 0, true},
        TypeCase{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        TypeCase{"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        TypeCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8}, TypeCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16},
        TypeCase{"Rgba8", PNG_COLOR_TYPE_RGBA, 8}, TypeCase{"Rgba16", PNG_COLOR_TYPE_RGBA, 16},
        TypeCase{"Palette1", PNG_COLOR_TYPE_PALETTE, 1, false, 2},
        TypeCase{"Palette2", PNG_COLOR_TYPE_PALETTE, 2, false, 3},
        TypeCase{"Palette4", PNG_COLOR_TYPE_PALETTE, 4, false, 16},
        TypeCase{"Palette8", PNG_COLOR_TYPE_PALETTE, 8, false, 200},
        TypeCase{"Palette8Transparent", PNG_COLOR_TYPE_PALETTE, 8, false, 5, true},
        TypeCase{"InterlacedRgb8", PNG_COLOR_TYPE_RGB, 8, true},
        TypeCase{"InterlacedGrey1", PNG_COLOR_TYPE_GRAY, 1, true},
        TypeCase{"InterlacedRgba16", PNG_COLOR_TYPE_RGBA, 16, true},
        TypeCase{"InterlacedPalette4", PNG_COLOR_TYPE_PALETTE, 4, true, 9}),
    [](const auto& info) { return info.param.name; });

std::string FileError(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- writing ----

// The picture as rows of red, green, blue bytes.
std::vector<Bytes> RgbRowsOf(const TBitmap& b) {
  std::vector<Bytes> rows;
  for (int y = 0; y < b.Height(); ++y) {
    Bytes row;
    for (int x = 0; x < b.Width(); ++x) {
      const TColor c = b.Pixel(x, y);
      row.insert(row.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)});
    }
    rows.push_back(row);
  }
  return rows;
}

// Rows of red, green, blue bytes from a file's rows as stored: RGB as it is,
// palette indices packed at the file's depth looked up in its palette.
std::vector<Bytes> RgbRowsOf(const RawPng& raw) {
  if (raw.colorType == PNG_COLOR_TYPE_RGB) return raw.rows;
  std::vector<Bytes> rows;
  for (const Bytes& stored : raw.rows) {
    Bytes row;
    for (png_uint_32 x = 0; x < raw.width; ++x) {
      const unsigned bit = x * unsigned(raw.depth), perByte = 8 / unsigned(raw.depth);
      const unsigned index = (stored[bit / 8] >> (8 - raw.depth - (x % perByte) * raw.depth)) &
                             ((1u << raw.depth) - 1);
      if (index >= raw.palette.size()) return {};  // outside the palette: no picture
      const png_color c = raw.palette[index];
      row.insert(row.end(), {c.red, c.green, c.blue});
    }
    rows.push_back(row);
  }
  return rows;
}

// A picture of w x h whose pixels take `colours` different values in turn.
TBitmap WithColours(int w, int h, int colours) {
  TBitmap b = AllDifferent(w, h);
  const TBitmap palette = AllDifferent(colours, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, palette.Pixel((y * w + x) % colours, 0));
  return b;
}

TEST(pngEncode, FewColoursGetTheSmallestPaletteAndOthers8BitRgb) {
  struct Case {
    TBitmap picture;
    int colorType, depth;
  };
  const Case cases[] = {
      {WithColours(1, 1, 1), PNG_COLOR_TYPE_PALETTE, 1},
      {WithColours(9, 3, 2), PNG_COLOR_TYPE_PALETTE, 1},  // rows that end inside a byte
      {WithColours(5, 7, 3), PNG_COLOR_TYPE_PALETTE, 2},
      {WithColours(7, 2, 4), PNG_COLOR_TYPE_PALETTE, 2},
      {WithColours(3, 5, 5), PNG_COLOR_TYPE_PALETTE, 4},
      {WithColours(64, 3, 16), PNG_COLOR_TYPE_PALETTE, 4},
      {WithColours(64, 3, 17), PNG_COLOR_TYPE_RGB, 8},
      {AllDifferent(5, 7), PNG_COLOR_TYPE_RGB, 8},
      {AllDifferent(64, 3), PNG_COLOR_TYPE_RGB, 8},
  };
  for (const Case& c : cases) {
    const int w = c.picture.Width(), h = c.picture.Height();
    const RawPng raw = ReadPng(EncodePng(c.picture));
    EXPECT_EQ(raw.width, png_uint_32(w));
    EXPECT_EQ(raw.height, png_uint_32(h));
    EXPECT_EQ(raw.colorType, c.colorType) << w << " x " << h;
    EXPECT_EQ(raw.depth, c.depth) << w << " x " << h;
    EXPECT_EQ(raw.interlace, PNG_INTERLACE_NONE);
    EXPECT_EQ(RgbRowsOf(raw), RgbRowsOf(c.picture)) << w << " x " << h;
  }
}

TEST(pictureEncode, RefusesPicturesTheReadersWouldRefuseInEitherFormat) {
  TBitmap wide;
  wide.SetSize(1048577, 1);
  for (const TPictureFormat& f : PictureFormats()) {
    EXPECT_THROW(EncodePicture(TBitmap(), f), EInvalidGraphic) << f.name;
    EXPECT_THROW(EncodePicture(wide, f), EInvalidGraphic) << f.name;
  }
  EXPECT_EQ(FileError([] { EncodePng(TBitmap()); }), "can't write an empty picture (0 x 0 pixels)");
  EXPECT_EQ(FileError([&] { EncodePng(wide); }),
            "too large to write as a PNG file: 1048577 x 1 pixels (the limit is 2^28 pixels, "
            "1,048,576 on a side)");
}

TEST(pictureRoundTrip, BmpAndPngKeepEveryPixel) {
  for (const auto& [w, h] : {std::pair{1, 1}, {1, 4}, {2, 1}, {3, 3}, {5, 2}, {7, 9}, {101, 13}}) {
    const TBitmap picture = AllDifferent(w, h);
    const TBitmap viaPng = DecodePicture(EncodePng(picture), "a.png");
    EXPECT_EQ(viaPng, picture) << w << " x " << h;
    EXPECT_EQ(DecodePicture(EncodeBmp24(viaPng), "a.bmp"), picture) << w << " x " << h;
    EXPECT_EQ(DecodePicture(EncodePicture(DecodePicture(EncodeBmp24(picture), "b.bmp"),
                                          FormatForName("b.png")),
                            "b.png"),
              picture);
  }
}

// ---- broken PNG files ----

std::string DecodeError(const Bytes& file, const std::string& source = "pic.png") {
  try {
    DecodePicture(file, source);
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
  return "(decoded)";
}

Bytes GoodPng() { return EncodePng(AllDifferent(6, 4)); }

// A file of the signature, a header, one byte of image data and the end.
Bytes WithHeader(const Bytes& ihdr) {
  Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&f](const std::string& t, const Bytes& d) {
    const std::uint32_t n = std::uint32_t(d.size());
    f.insert(f.end(),
             {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    const std::size_t start = f.size();
    f.insert(f.end(), t.begin(), t.end());
    f.insert(f.end(), d.begin(), d.end());
    const uLong crc = crc32(0, f.data() + start, uInt(f.size() - start));
    f.insert(f.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8),
                       std::uint8_t(crc)});
  };
  chunk("IHDR", ihdr);
  Bytes idat(16);
  uLongf idatSize = idat.size();
  const Bytes zero = {0};
  compress(idat.data(), &idatSize, zero.data(), 1);
  idat.resize(idatSize);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return f;
}

Bytes Ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth = 8, std::uint8_t type = 2) {
  auto be = [](std::uint32_t v) {
    return Bytes{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                 std::uint8_t(v)};
  };
  Bytes d = be(w);
  const Bytes hb = be(h);
  d.insert(d.end(), hb.begin(), hb.end());
  d.insert(d.end(), {depth, type, 0, 0, 0});
  return d;
}

Bytes Cut(Bytes f, std::size_t n) {
  f.resize(n);
  return f;
}

Bytes Flip(Bytes f, std::size_t at) {
  f.at(at) ^= 0x40;
  return f;
}

struct BrokenCase {
  std::string name;
  std::function<Bytes()> file;
  std::string message;  // after "pic.png: "
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class pngBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(pngBroken, IsRefusedWithItsMessage) {
  EXPECT_EQ(DecodeError(GetParam().file()), "pic.png: " + GetParam().message);
}

const std::size_t kGoodSize = GoodPng().size();

INSTANTIATE_TEST_SUITE_P(
    Files, pngBroken,
    testing::Values(
        BrokenCase{"SignatureOnlyBegun", [] { return Cut(GoodPng(), 3); },
                   "truncated: 3 bytes of at least 8"},
        BrokenCase{"SignatureOnly", [] { return Cut(GoodPng(), 8); },
                   "truncated: 8 bytes of at least 16"},
        BrokenCase{"InsideTheHeader", [] { return Cut(GoodPng(), 20); },
                   "truncated: 20 bytes of at least 29"},
        BrokenCase{"BeforeTheEnd", [] { return Cut(GoodPng(), kGoodSize - 12); },
                   "truncated: " + std::to_string(kGoodSize - 12) + " bytes of at least " +
                       std::to_string(kGoodSize - 4)},
        BrokenCase{"HeaderCrc", [] { return Flip(GoodPng(), 20); },
                   "corrupt PNG file (IHDR: CRC error)"},
        BrokenCase{"NoImageData", [] { return WithHeader(Ihdr(2, 2)); },
                   "corrupt PNG file (Not enough image data)"},
        BrokenCase{"BadDepth", [] { return WithHeader(Ihdr(2, 2, 3)); },
                   "corrupt PNG file (Invalid IHDR data)"},
        BrokenCase{"TooWide", [] { return WithHeader(Ihdr(1u << 21, 1)); },
                   "too large: 2097152 x 1 pixels (the limit is 2^28 pixels, 1,048,576 on a side)"},
        BrokenCase{
            "TooMany", [] { return WithHeader(Ihdr(20000, 20000)); },
            "too large: 20000 x 20000 pixels (the limit is 2^28 pixels, 1,048,576 on a side)"},
        // Within the limits, but 66 bytes can't hold them: refused before
        // 768 MB are set aside for the pixels.
        BrokenCase{"TooShortForItsSize", [] { return WithHeader(Ihdr(16384, 16384)); },
                   "truncated: 66 bytes can't hold 16384 x 16384 pixels"}),
    [](const auto& info) { return info.param.name; });

TEST(pngBroken, DamagedImageDataIsRefused) {
  const Bytes good = GoodPng();
  // The first IDAT chunk's data starts after the 33-byte signature and header
  // and its own 8-byte chunk header; the zlib header byte breaks here.
  const std::string message = DecodeError(Flip(good, 33 + 8), "clipboard");
  EXPECT_EQ(message.rfind("clipboard: corrupt PNG file (", 0), 0u) << message;
}

TEST(pictureDecode, BytesOfNoFormatReadNameTheFormatsRead) {
  EXPECT_EQ(DecodeError({'G', 'I', 'F', '8'}, "standard input"),
            "standard input: not a BMP, PNG or JPEG file");
  EXPECT_EQ(DecodeError({'B', 'A'}, "x"), "x: not a BMP, PNG or JPEG file");
  EXPECT_EQ(DecodeError({0xFF, 0xD8, 0xFE}, "x"), "x: not a BMP, PNG or JPEG file");
  EXPECT_EQ(DecodeError({}, "standard input"), "standard input: empty file");
  // The start of a signature is that format's file, cut short.
  EXPECT_EQ(DecodeError({'B'}, "x"), "x: truncated: 1 byte of 18");
  EXPECT_EQ(DecodeError({'B', 'M', 0}, "x"), "x: truncated: 3 bytes of 18");
  EXPECT_EQ(DecodeError({0xFF, 0xD8}, "x").rfind("x: truncated JPEG file", 0), 0u);
}

// ---- names and files ----

TEST(pictureFormat, ChosenByTheSuffixInAnyCaseAndBmpWithoutOne) {
  const struct {
    const char* format;
    std::vector<std::string> names;
  } cases[] = {
      {"PNG", {"a.png", "A.PNG", "x/y.Png", ".png", "a.bmp.pNg"}},
      {"JPEG", {"a.jpg", "a.JPEG", "x/y.jpe", "a.png.jfif"}},
      {"BMP",
       {"a.bmp", "a.DIB", "png", "a.pn", "a.png.bmp", "a_png", "", "a.png ", "a.jpg.x",
        "dir.gif/out", "out.txt"}},
  };
  for (const auto& c : cases)
    for (const std::string& name : c.names) {
      EXPECT_EQ(WriteNameProblem(name), "") << name;
      EXPECT_STREQ(FormatForName(name).name, c.format) << name;
    }
}

TEST(pictureFormat, SuffixesOfFormatsNotWrittenAreRefusedWithTheFormatsWritten) {
  for (const std::string name : {"out.gif", "a/OUT.TIF", "x.webp", "y.tiff"}) {
    const std::string problem = WriteNameProblem(name);
    EXPECT_EQ(problem.rfind(name + ": can't write .", 0), 0u) << problem;
    EXPECT_NE(problem.find("pictures are written as BMP (.bmp or .dib), PNG (.png) or JPEG "
                           "(.jpg, .jpeg, .jpe or .jfif)"),
              std::string::npos)
        << problem;
    EXPECT_EQ(FileError([&] { FormatForName(name); }), problem);
  }
}

class PictureDir : public testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "picturefile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  fs::path dir_;
};

TEST_F(PictureDir, SaveChoosesTheFormatByNameAndLoadByContent) {
  const TBitmap picture = AllDifferent(9, 4);
  SavePictureFile(picture, Path("a.PNG"));
  SavePictureFile(picture, Path("b.bmp"));
  SavePictureFile(picture, Path("c"));
  EXPECT_EQ(ReadPng(ReadBytes(Path("a.PNG"))).rows, RgbRowsOf(picture));
  EXPECT_EQ(ReadBytes(Path("b.bmp")), EncodeBmp24(picture));
  EXPECT_EQ(ReadBytes(Path("c")), EncodeBmp24(picture));
  // Content decides: a PNG under a BMP name still loads.
  fs::rename(Path("a.PNG"), Path("a.bmp"));
  for (const std::string name : {"a.bmp", "b.bmp", "c"})
    EXPECT_EQ(LoadPictureFile(Path(name)), picture) << name;
  EXPECT_EQ(Names(), (std::set<std::string>{"a.bmp", "b.bmp", "c"}));
}

// Pixels deflate can't shrink much.
TBitmap Noise(int w, int h) {
  TBitmap b;
  b.SetSize(w, h);
  std::uint32_t state = 2463534242u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      b.SetPixel(x, y, state & 0xFFFFFF);
    }
  return b;
}

// Files larger than the first read, and large enough for the huge-page path.
TEST_F(PictureDir, LoadsLargePngFiles) {
  for (const int side : {200, 1300}) {
    const TBitmap picture = Noise(side, side);
    SavePictureFile(picture, Path("big.png"));
    ASSERT_GT(fs::file_size(Path("big.png")), std::uintmax_t(1) << 16);
    EXPECT_EQ(LoadPictureFile(Path("big.png")), picture) << side;
  }
}

// Every side the readers accept is written too, above libpng's own default
// limit of a million; checked with libpng's plain reader, not ours alone.
TEST_F(PictureDir, WritesTheLongestSidesTheReadersAccept) {
  struct Case {
    int w, h;
    bool plain;  // one colour (a palette) or noise (8-bit RGB)
  };
  const Case cases[] = {
      {1000001, 1, false}, {1048576, 1, false}, {1048576, 1, true},
      {1, 1048576, false}, {1048576, 2, true},
  };
  for (const Case& c : cases) {
    TBitmap picture = c.plain ? WithColours(c.w, c.h, 1) : Noise(c.w, c.h);
    for (const char* name : {"wide.png", "wide.bmp"}) {
      SavePictureFile(picture, Path(name));
      EXPECT_EQ(LoadPictureFile(Path(name)), picture) << name << " " << c.w << " x " << c.h;
    }
    const RawPng raw = ReadPng(ReadBytes(Path("wide.png")));
    EXPECT_EQ(raw.width, png_uint_32(c.w));
    EXPECT_EQ(raw.height, png_uint_32(c.h));
    EXPECT_EQ(raw.colorType, c.plain ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB);
  }
}

// The sizes a caller checks before a picture is made, as the writers do.
TEST(pictureLimits, EachFormatsLargestSide) {
  const std::string wide = " (the limit is 2^28 pixels, 1,048,576 on a side)";
  struct Case {
    std::int64_t w, h;
    const char* format;
    std::string problem;
  };
  const Case cases[] = {
      {1048576, 1, "PNG", ""},
      {1, 1048576, "BMP", ""},
      {16384, 16384, "PNG", ""},
      {1048577, 1, "PNG", "too large to write as a PNG file: 1048577 x 1 pixels" + wide},
      {1, 1048577, "BMP", "too large to write as a BMP file: 1 x 1048577 pixels" + wide},
      {16385, 16384, "BMP", "too large to write as a BMP file: 16385 x 16384 pixels" + wide},
      {65500, 1, "JPEG", ""},
      {65501, 1, "PNG", ""},
      {65501, 1, "JPEG",
       "too large to write as a JPEG file: 65501 x 1 pixels (the limit is 65,500 on a side)"},
      {1, 65501, "JPEG",
       "too large to write as a JPEG file: 1 x 65501 pixels (the limit is 65,500 on a side)"},
      {0, 5, "PNG", "can't write an empty picture (0 x 5 pixels)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SizeProblem(c.w, c.h, c.format), c.problem) << c.w << " x " << c.h << " " << c.format;
  // The writers refuse with the same words, the file named where there is one.
  TBitmap tall;
  tall.SetSize(1, 65501);
  EXPECT_EQ(FileError([&] { EncodePictureFile(tall, "t.jpg"); }),
            "t.jpg: too large to write as a JPEG file: 1 x 65501 pixels (the limit is 65,500 on "
            "a side)");
}

TEST_F(PictureDir, FailuresNameThePathAndLeaveNothing) {
  fs::create_directory(Path("taken.png"));
  EXPECT_EQ(FileError([&] { SavePictureFile(AllDifferent(2, 2), Path("no/such/out.png")); }),
            Path("no/such/out.png") + ": the folder " + Path("no/such") + " doesn't exist");
  EXPECT_EQ(FileError([&] { SavePictureFile(AllDifferent(2, 2), Path("taken.png")); }),
            Path("taken.png") + ": Is a directory");
  EXPECT_EQ(FileError([&] { SavePictureFile(TBitmap(), Path("empty.png")); }),
            Path("empty.png") + ": can't write an empty picture (0 x 0 pixels)");
  WriteText(Path("cut.png"), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(FileError([&] { LoadPictureFile(Path("cut.png")); }),
            Path("cut.png") + ": truncated: 8 bytes of at least 16");
  EXPECT_EQ(FileError([&] { LoadPictureFile(Path("missing.png")); }),
            Path("missing.png") + ": No such file or directory");
  EXPECT_EQ(Names(), (std::set<std::string>{"cut.png", "taken.png"}));
}

// An output whose folder is missing, or is no folder, names the folder.
TEST_F(PictureDir, AnOutputsMissingFolderIsNamed) {
  WriteText(Path("plain"), "not a folder");
  fs::create_directory(Path("there"));
  struct Case {
    std::string output, problem;
  };
  const Case cases[] = {
      {Path("nodir/o.png"), "the folder " + Path("nodir") + " doesn't exist"},
      {Path("nodir/deeper/o.bmp"), "the folder " + Path("nodir/deeper") + " doesn't exist"},
      {Path("there/nodir/o.jpg"), "the folder " + Path("there/nodir") + " doesn't exist"},
      {Path("plain/o.png"), Path("plain") + " is not a folder"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileError([&] { SavePictureFile(AllDifferent(2, 2), c.output); }),
              c.output + ": " + c.problem);
  EXPECT_EQ(Names(), (std::set<std::string>{"plain", "there"}));
}

// Until it is committed a pending file has no name, so a program killed
// while writing (SIGKILL runs no destructor) leaves nothing in the folder.
TEST_F(PictureDir, PendingFilesHaveNoNameUntilCommitted) {
  const int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << dir_ << ": this file system has no unnamed files";
  close(probe);
  const TBitmap old = AllDifferent(3, 2), picture = AllDifferent(5, 4);
  SavePictureFile(old, Path("a.png"));
  ASSERT_EQ(chmod(Path("a.png").c_str(), 0640), 0);
  {
    TPendingFile dropped = PreparePictureFile(picture, Path("b.png"), TFlush::LeftToTheSystem);
    TPendingFile moved = PreparePictureFile(picture, Path("a.png"), TFlush::BeforeRename);
    TPendingFile kept(std::move(moved));
    EXPECT_EQ(Names(), std::set<std::string>{"a.png"});
    EXPECT_EQ(LoadPictureFile(Path("a.png")), old);
    kept.Commit();
    kept.Commit();  // a second commit has nothing left to do
  }
  EXPECT_EQ(Names(), std::set<std::string>{"a.png"});
  EXPECT_EQ(LoadPictureFile(Path("a.png")), picture);
  EXPECT_EQ(fs::status(Path("a.png")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PictureDir, PngLongerThanAnyPictureIsRefusedUnread) {
  const Bytes head = GoodPng();
  WriteBytes(Path("huge.png"), head);
  ASSERT_EQ(truncate(Path("huge.png").c_str(), off_t(3) << 30), 0);  // sparse: takes no disk
  EXPECT_EQ(
      FileError([&] { LoadPictureFile(Path("huge.png")); }),
      Path("huge.png") + ": too large: more than 1140850688 bytes (the limit for a PNG file)");
}

// A file or stream that starts like a picture and goes on far past what its
// header can hold is refused, with that reason, once it is that long, instead
// of being read to the readers' overall limit; a trailer of a few KiB after
// the pixels is still read.
TEST_F(PictureDir, PicturesLongerThanTheirHeaderAllowsAreRefused) {
  const TBitmap picture = AllDifferent(5, 4);
  struct Case {
    const char* format;
    Bytes bytes;
  };
  const Case cases[] = {{"BMP", EncodeBmp24(picture)},
                        {"PNG", EncodePng(picture)},
                        {"JPEG", EncodePicture(picture, PictureFormats()[2])}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string refused =
        std::string(": longer than its ") + c.format + " header allows (more than ";
    const std::string path = Path(std::string("pic.") + c.format);
    Bytes trailed = c.bytes;
    trailed.insert(trailed.end(), 4096, 0);
    WriteBytes(path, trailed);
    EXPECT_EQ(LoadPictureFile(path), DecodePicture(c.bytes, "pic"));

    ASSERT_EQ(truncate(path.c_str(), off_t(64) << 20), 0);  // sparse: takes no disk
    const std::string message = FileError([&] { LoadPictureFile(path); });
    EXPECT_EQ(message.rfind(path + refused, 0), 0u) << message;

    // Through a pipe that never ends, as from /dev/zero.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      close(ends[0]);
      signal(SIGPIPE, SIG_DFL);
      if (!WriteAllBytes(ends[1], c.bytes)) _exit(1);
      const Bytes zeros(1 << 16, 0);
      while (WriteAllBytes(ends[1], zeros)) {}
      _exit(0);
    }
    close(ends[1]);
    const std::string streamed =
        FileError([&] { DecodePicture(ReadStreamBytes(ends[0], "standard input"), "-"); });
    close(ends[0]);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(streamed.rfind("standard input" + refused, 0), 0u) << streamed;
  }
}

// A file's size from its header alone agrees with what the reader gives, and
// a file whose header doesn't tell it, or that is no regular file, gives none
// without waiting.
TEST_F(PictureDir, SizeFromTheHeaderIsTheDecodedOneOrNone) {
  const TBitmap picture = AllDifferent(9, 4);
  const auto saved = [&](const std::string& name) {
    SavePictureFile(picture, Path(name));
    return ReadBytes(Path(name));
  };
  const Bytes bmp = saved("a.bmp"), png = saved("a.png"), jpeg = saved("a.jpg");
  Bytes topDown = bmp;  // a negative height: rows from the top
  const std::uint32_t rows = std::uint32_t(-4);
  for (int i = 0; i < 4; ++i) topDown[22 + i] = std::uint8_t(rows >> (8 * i));
  // APP1 EXIF segments after SOI: orientation 6, which turns the picture a
  // quarter, and a large one of no orientation, past the first read.
  const auto withApp1 = [&](Bytes payload) {
    const Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.begin(), exif.begin(), exif.end());
    const std::size_t length = payload.size() + 2;
    Bytes b(jpeg.begin(), jpeg.begin() + 2);
    b.insert(b.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)});
    b.insert(b.end(), payload.begin(), payload.end());
    b.insert(b.end(), jpeg.begin() + 2, jpeg.end());
    return b;
  };
  const Bytes turned = withApp1(
      {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0});
  Bytes comment(jpeg.begin(), jpeg.begin() + 2);  // COM, 60,000 bytes
  comment.insert(comment.end(), {0xFF, 0xFE, 0xEA, 0x62});
  comment.resize(comment.size() + 60000, 'x');
  comment.insert(comment.end(), jpeg.begin() + 2, jpeg.end());
  ASSERT_EQ(LoadPictureFile(Path("a.jpg")).Width(), 9);
  WriteBytes(Path("turned.jpg"), turned);
  ASSERT_EQ(LoadPictureFile(Path("turned.jpg")).Width(), 4);  // why its header can't tell

  const std::optional<TPictureSize> none;
  const TPictureSize size{9, 4};
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<TPictureSize> size;
  };
  const Case cases[] = {
      {"bmp", bmp, size},
      {"top-down bmp", topDown, size},
      {"png", png, size},
      {"jpeg", jpeg, size},
      {"jpeg with a long comment first", comment, size},
      {"jpeg turned by its EXIF orientation", turned, none},
      {"png cut in its header", Bytes(png.begin(), png.begin() + 20), none},
      {"bmp cut in its header", Bytes(bmp.begin(), bmp.begin() + 30), none},
      {"jpeg cut before its frame", Bytes(comment.begin(), comment.begin() + 5000), none},
      {"no picture", Bytes{'h', 'e', 'l', 'l', 'o'}, none},
      {"empty", Bytes{}, none},
  };
  for (const Case& c : cases) {
    const std::string path = Path("case");
    WriteBytes(path, c.bytes);
    EXPECT_EQ(PictureFileSize(path), c.size) << c.name;
    if (c.size) {
      const TBitmap read = LoadPictureFile(path);
      EXPECT_EQ((TPictureSize{read.Width(), read.Height()}), *c.size) << c.name;
    }
  }
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  for (const std::string name : {"missing.png", "fifo", "folder"})
    EXPECT_EQ(PictureFileSize(Path(name)), none) << name;
}

// A named pipe is written into as cp writes to one: its reader gets the
// picture's bytes, the pipe stays a pipe of the same mode, and nothing else
// is made in its folder. A pending file never committed gives it nothing.
TEST_F(PictureDir, ANamedPipeIsWrittenIntoAndStaysAPipe) {
  const TBitmap picture = AllDifferent(7, 5);
  const std::string pipe = Path("pipe.png");
  ASSERT_EQ(testnodes::MakeNode(pipe, S_IFIFO), "");
  const auto pipeKept = [&] {
    struct stat st {};
    return ::lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) && (st.st_mode & 07777) == 0640;
  };

  // A reader that is there before anything is written, not waiting for it.
  const int early = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(early, 0);
  { TPendingFile dropped = PreparePictureFile(picture, pipe, TFlush::BeforeRename); }
  std::uint8_t byte = 0;
  EXPECT_EQ(::read(early, &byte, 1), 0) << "a pending file that was dropped wrote to the pipe";
  EXPECT_EQ(Names(), std::set<std::string>{"pipe.png"});
  ::close(early);

  // Saving waits for a reader, which then gets the whole file.
  Bytes got;
  std::thread reader([&] {
    const int fd = ::open(pipe.c_str(), O_RDONLY);
    if (fd < 0) return;
    std::uint8_t chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
      got.insert(got.end(), chunk, chunk + n);
    ::close(fd);
  });
  SavePictureFile(picture, pipe);
  if (!pipeKept()) {
    // Its reader waits on the pipe that is gone, for ever: left to the end
    // of the program.
    reader.detach();
    FAIL() << "the pipe was replaced";
  }
  reader.join();
  EXPECT_EQ(got, EncodePictureFile(picture, pipe));
  EXPECT_EQ(DecodePicture(got, "pipe"), picture);
  EXPECT_TRUE(pipeKept());
  EXPECT_EQ(Names(), std::set<std::string>{"pipe.png"});
}

// A character device is written into and left as it was: the same kind, the
// same device, the same mode. A socket and a block device are refused before
// anything is written, naming the file and what it is, and stay.
TEST_F(PictureDir, DevicesAreWrittenIntoOrRefusedAndNeverReplaced) {
  const TBitmap picture = AllDifferent(4, 3);
  struct Case {
    const char* name;
    mode_t kind;
    std::string refused;  // the message's kind; empty: written into
  };
  // The socket first: only the devices may be beyond this user's rights.
  const Case cases[] = {{"socket.bmp", S_IFSOCK, "a socket"},
                        {"null", S_IFCHR, ""},
                        {"disk.png", S_IFBLK, "a block device"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    if (const std::string why = testnodes::MakeNode(path, c.kind); !why.empty()) {
      fs::remove(path);
      GTEST_SKIP() << c.name << ": " << why;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    if (c.refused.empty()) {
      EXPECT_EQ(OutputKindProblem(path), "");
      EXPECT_TRUE(WrittenInto(path));
      SavePictureFile(picture, path);
      TPendingFile pending = PreparePictureFile(picture, path, TFlush::LeftToTheSystem);
      pending.Commit();
    } else {
      const std::string problem = path + ": " + c.refused +
                                  "; only a regular file, a character device or a named pipe is "
                                  "written to";
      EXPECT_EQ(OutputKindProblem(path), problem);
      EXPECT_FALSE(WrittenInto(path));
      EXPECT_EQ(FileError([&] { SavePictureFile(picture, path); }), problem);
    }
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"null", "socket.bmp", "disk.png"}));
  // What isn't there, and a regular file, are no problem: they are replaced.
  WriteText(Path("old.png"), "x");
  for (const std::string& path : {Path("new.png"), Path("old.png")}) {
    EXPECT_EQ(OutputKindProblem(path), "");
    EXPECT_FALSE(WrittenInto(path));
  }
}

}  // namespace
