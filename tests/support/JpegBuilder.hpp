#pragma once
// JPEG files for tests and fuzz seeds, written straight with libjpeg, so the
// files never come from the code under test: every colour space, sampling
// factors, progressive and arithmetic coding, restart markers, and an EXIF
// segment carrying an orientation.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"

struct JpegLayout {
  // JCS_GRAYSCALE, JCS_YCbCr, JCS_RGB (stored as RGB), JCS_CMYK or JCS_YCCK
  // (both from CMYK samples, written with an Adobe marker, inverted).
  J_COLOR_SPACE space = JCS_YCbCr;
  // Per component; the first is luma's for YCbCr. Empty: libjpeg's (2x2 luma).
  std::vector<std::pair<int, int>> sampling;
  bool progressive = false;
  bool arithmetic = false;
  int restartRows = 0;  // restart marker every this many MCU rows
  int quality = 90;
  int orientation = 0;  // 0: no EXIF segment
  bool bigEndianExif = false;
};

namespace jpegbuilder {

inline void Put16(std::vector<std::uint8_t>& out, unsigned v, bool big) {
  out.push_back(std::uint8_t(big ? v >> 8 : v));
  out.push_back(std::uint8_t(big ? v : v >> 8));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v, bool big) {
  Put16(out, big ? v >> 16 : v & 0xFFFF, big);
  Put16(out, big ? v & 0xFFFF : v >> 16, big);
}

// An APP1 payload: "Exif\0\0", a TIFF header and IFD0 with one entry,
// Orientation (0x0112), SHORT, count 1.
inline std::vector<std::uint8_t> ExifWithOrientation(int orientation, bool big) {
  std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  out.push_back(big ? 'M' : 'I');
  out.push_back(big ? 'M' : 'I');
  Put16(out, 42, big);
  Put32(out, 8, big);  // IFD0 right after the header
  Put16(out, 1, big);  // one entry
  Put16(out, 0x0112, big);
  Put16(out, 3, big);  // SHORT
  Put32(out, 1, big);
  Put16(out, unsigned(orientation), big);
  Put16(out, 0, big);  // the value field's unused half
  Put32(out, 0, big);  // no next IFD
  return out;
}

[[noreturn]] inline void Throw(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  throw std::runtime_error(std::string("JpegBuilder: ") + message);
}

}  // namespace jpegbuilder

// The picture as a JPEG file. For CMYK and YCCK each pixel's inks C, M, Y, K
// are 255 - R, 255 - G, 255 - B and the pixel's (x + y) % 256, stored
// inverted (255 - ink) as Photoshop stores them under its Adobe marker.
// libjpeg's own errors become std::runtime_error; the structure is
// leaked then, which is no concern in a test.
inline std::vector<std::uint8_t> BuildJpeg(const TBitmap& picture, const JpegLayout& layout) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = jpegbuilder::Throw;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  const bool cmyk = layout.space == JCS_CMYK || layout.space == JCS_YCCK;
  cinfo.image_width = JDIMENSION(picture.Width());
  cinfo.image_height = JDIMENSION(picture.Height());
  cinfo.input_components = layout.space == JCS_GRAYSCALE ? 1 : cmyk ? 4 : 3;
  cinfo.in_color_space = layout.space == JCS_GRAYSCALE ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, layout.space);
  jpeg_set_quality(&cinfo, layout.quality, TRUE);
  for (std::size_t c = 0; c < layout.sampling.size() && int(c) < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = layout.sampling[c].first;
    cinfo.comp_info[c].v_samp_factor = layout.sampling[c].second;
  }
  cinfo.arith_code = layout.arithmetic ? TRUE : FALSE;
  cinfo.restart_in_rows = layout.restartRows;
  if (layout.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (layout.orientation != 0) {
    const auto exif = jpegbuilder::ExifWithOrientation(layout.orientation, layout.bigEndianExif);
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
  }
  std::vector<std::uint8_t> row(std::size_t(picture.Width()) * 4);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = int(cinfo.next_scanline);
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor c = picture.Pixel(x, y);
      const std::uint8_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      std::uint8_t* p = &row[std::size_t(x) * cinfo.input_components];
      if (layout.space == JCS_GRAYSCALE) {
        p[0] = g;
      } else if (cmyk) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = std::uint8_t(255 - (x + y) % 256);
      } else {
        p[0] = r;
        p[1] = g;
        p[2] = b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return file;
}

// The offset of the first segment whose marker byte `accepts` takes, walking
// the segments of a file BuildJpeg wrote (no fill bytes, no scan data before
// it); f[at + 1] is its marker and f[at + 2], f[at + 3] its length.
template <typename Accepts>
std::size_t JpegSegmentWhere(const std::vector<std::uint8_t>& f, Accepts accepts) {
  for (std::size_t at = 2; at + 3 < f.size(); at += 2 + (std::size_t(f[at + 2]) << 8 | f[at + 3]))
    if (accepts(f[at + 1])) return at;
  throw std::runtime_error("JpegBuilder: no such segment");
}

inline std::size_t JpegSegment(const std::vector<std::uint8_t>& f, std::uint8_t marker) {
  return JpegSegmentWhere(f, [marker](std::uint8_t m) { return m == marker; });
}

// A copy of the file whose frame header promises w x h pixels; the data is
// left as it was.
inline std::vector<std::uint8_t> WithJpegSize(std::vector<std::uint8_t> f, unsigned w, unsigned h) {
  const std::size_t at = JpegSegmentWhere(f, [](std::uint8_t m) { return m >= 0xC0 && m <= 0xC2; });
  f.at(at + 5) = std::uint8_t(h >> 8);
  f.at(at + 6) = std::uint8_t(h);
  f.at(at + 7) = std::uint8_t(w >> 8);
  f.at(at + 8) = std::uint8_t(w);
  return f;
}
