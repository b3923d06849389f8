#include "formats/JpegFile.hpp"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bitmap/Checked.hpp"
#include "bitmap/Errors.hpp"
#include "formats/PictureLimits.hpp"

// libjpeg reports errors through error_exit, which must not return; ours
// longjmps back to the setjmp of the function that called libjpeg. Every
// function below that calls setjmp holds no object with a destructor, and what
// it fills lives in its caller, so a jump skips no destructor and loses no
// state. The libjpeg structures themselves are owned by RAII holders in the
// callers.

namespace {

// A progressive file can repeat scans without end, each one a pass over the
// whole picture; real files have about ten.
constexpr int kMostScans = 500;

// A file of several scans keeps every coefficient of the picture in memory
// (128 bytes a block), allocated before a byte of them is read. A tiny file
// may promise a huge picture, so that memory is capped by the file's size.
constexpr std::uint64_t kLeastMultiScanMemory = std::uint64_t(64) << 20;
constexpr std::uint64_t kMultiScanMemoryPerFileByte = 128;

// Plain data shared by the callbacks and the code that drives libjpeg; the
// first member is what libjpeg sees as cinfo->err.
struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char reason[JMSG_LENGTH_MAX + 64];
};

JpegErrors& ErrorsOf(j_common_ptr cinfo) { return *reinterpret_cast<JpegErrors*>(cinfo->err); }

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  JpegErrors& e = ErrorsOf(cinfo);
  if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY) {
    std::snprintf(e.reason, sizeof e.reason, "%s", "Out of memory");
  } else {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    const int precision = cinfo->err->msg_parm.i[0];
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
      std::snprintf(e.reason, sizeof e.reason, "truncated JPEG file (%s)", message);
    else if (cinfo->err->msg_code == JERR_BAD_PRECISION && (precision == 12 || precision == 16))
      // Valid files, of a depth this libjpeg is not built for.
      std::snprintf(e.reason, sizeof e.reason,
                    "%d-bit JPEG is not supported (only 8-bit JPEG files are read)", precision);
    else
      std::snprintf(e.reason, sizeof e.reason, "corrupt JPEG file (%s)", message);
  }
  std::longjmp(e.jump, 1);
}

// Level -1 is a warning: libjpeg has met damage and goes on with made-up
// data. Here that is an error, except for the two warnings that leave every
// pixel as the file means it.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC) return;
  OnJpegError(cinfo);
}

void OnJpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor == 0) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMostScans) return;
  JpegErrors& e = ErrorsOf(cinfo);
  std::snprintf(e.reason, sizeof e.reason, "corrupt JPEG file (more than %d scans)", kMostScans);
  std::longjmp(e.jump, 1);
}

void InitErrors(JpegErrors& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = OnJpegError;
  e.pub.emit_message = OnJpegMessage;
  e.reason[0] = '\0';
}

// A decompression structure, destroyed however the scope ends; jpeg_destroy
// is safe on a structure whose creation failed, as it is zeroed first.
struct JpegReader {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  JpegReader() {
    std::memset(&cinfo, 0, sizeof cinfo);
    InitErrors(errors);
    cinfo.err = &errors.pub;
    progress.progress_monitor = OnJpegProgress;
  }
  ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
};

struct JpegWriter {
  jpeg_compress_struct cinfo;
  JpegErrors errors;
  unsigned char* buffer = nullptr;  // jpeg_mem_dest's, from malloc
  unsigned long size = 0;
  JpegWriter() {
    std::memset(&cinfo, 0, sizeof cinfo);
    InitErrors(errors);
    cinfo.err = &errors.pub;
  }
  ~JpegWriter() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  JpegWriter(const JpegWriter&) = delete;
  JpegWriter& operator=(const JpegWriter&) = delete;
};

bool ReadJpegHeader(JpegReader& r, std::span<const std::uint8_t> bytes) {
  if (setjmp(r.errors.jump)) return false;
  jpeg_create_decompress(&r.cinfo);
  r.cinfo.progress = &r.progress;
  jpeg_mem_src(&r.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&r.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&r.cinfo, TRUE);
  return true;
}

// What the colour channels need after libjpeg: nothing, or CMYK to RGB.
enum class Conversion { None, CmykToBgr, InvertedCmykToBgr };

// round(a * b / 255) for bytes; a * b / 255 is never halfway.
std::uint8_t MulDiv255(unsigned a, unsigned b) { return std::uint8_t((a * b + 127) / 255); }

void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width, bool inverted) {
  const unsigned flip = inverted ? 0 : 255;  // makes every value "255 - ink"
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned k = cmyk[3] ^ flip;
    bgr[0] = MulDiv255(cmyk[2] ^ flip, k);
    bgr[1] = MulDiv255(cmyk[1] ^ flip, k);
    bgr[2] = MulDiv255(cmyk[0] ^ flip, k);
  }
}

// rows holds one pointer per output row, each to 3 * width bytes; cmykRow,
// for the CMYK conversions, 4 * width bytes.
bool ReadJpegPixels(JpegReader& r, std::uint8_t* const* rows, std::uint8_t* cmykRow,
                    Conversion conversion) {
  if (setjmp(r.errors.jump)) return false;
  j_decompress_ptr cinfo = &r.cinfo;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != (conversion == Conversion::None ? 3 : 4))
    ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION y = cinfo->output_scanline;
    if (conversion == Conversion::None) {
      JSAMPROW at[1] = {rows[y]};  // one row a call: the rows aren't in one block
      jpeg_read_scanlines(cinfo, at, 1);
    } else {
      JSAMPROW at[1] = {cmykRow};
      jpeg_read_scanlines(cinfo, at, 1);
      CmykRowToBgr(cmykRow, rows[y], int(cinfo->output_width),
                   conversion == Conversion::InvertedCmykToBgr);
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool WriteJpegRows(JpegWriter& w, const TBitmap& bmp, const std::uint8_t* const* rows) {
  if (setjmp(w.errors.jump)) return false;
  j_compress_ptr cinfo = &w.cinfo;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, &w.buffer, &w.size);
  cinfo->image_width = JDIMENSION(bmp.Width());
  cinfo->image_height = JDIMENSION(bmp.Height());
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 95, TRUE);
  for (int c = 0; c < cinfo->num_components; ++c)
    cinfo->comp_info[c].h_samp_factor = cinfo->comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW at[1] = {const_cast<JSAMPROW>(rows[cinfo->next_scanline])};
    jpeg_write_scanlines(cinfo, at, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

struct ExifDeleter {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};

// The orientation in an APP1 EXIF segment's payload ("Exif\0\0" and a TIFF
// structure); 1 when the tag is missing or not a value from 1 to 8.
int ExifOrientation(const std::uint8_t* data, unsigned size) {
  const std::unique_ptr<ExifData, ExifDeleter> exif(exif_data_new());
  if (!exif) throw EOutOfMemory();
  // Read as stored: libexif's fixing would add or change tags.
  exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif.get(), data, size);
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->components < 1 || entry->data == nullptr) return 1;
  const ExifByteOrder order = exif_data_get_byte_order(exif.get());
  int value = 0;
  if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2)
    value = exif_get_short(entry->data, order);
  else if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4)
    value = int(std::min<ExifLong>(exif_get_long(entry->data, order), 9));
  return value >= 1 && value <= 8 ? value : 1;
}

int OrientationOf(const jpeg_decompress_struct& cinfo) {
  static const std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= sizeof kExif &&
        std::memcmp(m->data, kExif, sizeof kExif) == 0)
      return ExifOrientation(m->data, m->data_length);
  return 1;
}

// The picture as a viewer shows it for EXIF orientation 2 to 8: stored row 0
// becomes the top (2, 4 mirrored), the bottom (3), or a side (5 to 8).
TBitmap Oriented(const TBitmap& stored, int orientation) {
  const int W = stored.Width(), H = stored.Height();
  const bool turned = orientation >= 5;
  TBitmap out;
  out.SetSizeUninitialised(turned ? H : W, turned ? W : H);  // a turn writes every pixel
  for (int sy = 0; sy < H; ++sy) {
    const std::uint8_t* src = stored.ScanLine(sy).data();
    for (int sx = 0; sx < W; ++sx, src += 3) {
      int dx = sx, dy = sy;
      switch (orientation) {
        case 2: dx = W - 1 - sx; break;
        case 3:
          dx = W - 1 - sx;
          dy = H - 1 - sy;
          break;
        case 4: dy = H - 1 - sy; break;
        case 5:
          dx = sy;
          dy = sx;
          break;
        case 6:
          dx = H - 1 - sy;
          dy = sx;
          break;
        case 7:
          dx = H - 1 - sy;
          dy = W - 1 - sx;
          break;
        case 8:
          dx = sy;
          dy = W - 1 - sx;
          break;
        default: break;
      }
      std::memcpy(out.ScanLine(dy).data() + 3 * std::size_t(dx), src, 3);
    }
  }
  return out;
}

// Every block of a Huffman-coded file costs at least one bit, so a file
// shorter than that can't hold the picture it promises. Arithmetic coding
// can do with far less; it is trusted with 1024 blocks a byte.
bool TooShortForItsBlocks(const jpeg_decompress_struct& cinfo, std::size_t size) {
  std::uint64_t most = 0;
  for (int c = 0; c < cinfo.num_components; ++c)
    most = std::max<std::uint64_t>(most, std::uint64_t(cinfo.comp_info[c].width_in_blocks) *
                                             cinfo.comp_info[c].height_in_blocks);
  const std::uint64_t blocksPerByte = cinfo.arith_code ? 1024 : 8;
  return std::uint64_t(size) * blocksPerByte < most;
}

// Bytes of the whole-picture coefficient buffer a file of several scans
// needs, as libjpeg sizes it (whole MCUs of each component).
std::uint64_t MultiScanMemory(const jpeg_decompress_struct& cinfo) {
  std::uint64_t bytes = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const auto up = [](std::uint64_t n, std::uint64_t m) { return (n + m - 1) / m * m; };
    bytes += up(comp.width_in_blocks, std::uint64_t(comp.h_samp_factor)) *
             up(comp.height_in_blocks, std::uint64_t(comp.v_samp_factor)) * sizeof(JBLOCK);
  }
  return bytes;
}

}  // namespace

bool StartsLikeJpeg(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF};
  const std::size_t n = std::min(bytes.size(), sizeof kStart);
  return n > 0 && std::memcmp(bytes.data(), kStart, n) == 0;
}

TBitmap DecodeJpeg(std::span<const std::uint8_t> bytes, const std::string& source) {
  auto fail = [&](const std::string& reason) { throw EInvalidGraphic(source + ": " + reason); };
  JpegReader r;
  if (!ReadJpegHeader(r, bytes)) {
    if (r.cinfo.err->msg_code == JERR_OUT_OF_MEMORY) throw EOutOfMemory();
    fail(r.errors.reason);
  }
  jpeg_decompress_struct& cinfo = r.cinfo;
  const std::int64_t width = cinfo.image_width, height = cinfo.image_height;
  if (!WithinPictureLimits(width, height)) fail(TooLargeText(width, height));
  if (TooShortForItsBlocks(cinfo, bytes.size()))
    fail("truncated: " + std::to_string(bytes.size()) + " bytes can't hold " +
         std::to_string(width) + " x " + std::to_string(height) + " pixels");
  const std::uint64_t budget =
      std::max(kLeastMultiScanMemory, std::uint64_t(bytes.size()) * kMultiScanMemoryPerFileByte);
  if (cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components) {
    if (const std::uint64_t need = MultiScanMemory(cinfo); need > budget)
      fail("too large for its size: decoding would take " + std::to_string(need >> 20) +
           " MiB, more than " + std::to_string(budget >> 20) + " MiB allowed for a file of " +
           std::to_string(bytes.size()) + " bytes");
  }
  // libjpeg's own accounting as a second line, for what the check above
  // doesn't foresee; the row buffers are small next to the budget.
  cinfo.mem->max_memory_to_use = long(budget + (std::uint64_t(16) << 20));

  Conversion conversion = Conversion::None;
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    cinfo.out_color_space = JCS_CMYK;
    conversion = cinfo.saw_Adobe_marker ? Conversion::InvertedCmykToBgr : Conversion::CmykToBgr;
  } else {
    cinfo.out_color_space = JCS_EXT_BGR;
  }
  const int orientation = OrientationOf(cinfo);

  TBitmap stored;
  stored.SetSizeUninitialised(int(width), int(height));  // every row is decoded or we throw
  std::vector<std::uint8_t*> rows;
  ResizeOrThrow(rows, std::size_t(height));
  for (int y = 0; y < stored.Height(); ++y) rows[std::size_t(y)] = stored.ScanLine(y).data();
  std::vector<std::uint8_t> cmykRow;
  if (conversion != Conversion::None) ResizeOrThrow(cmykRow, std::size_t(width) * 4);
  if (!ReadJpegPixels(r, rows.data(), cmykRow.data(), conversion)) {
    if (r.cinfo.err->msg_code == JERR_OUT_OF_MEMORY) throw EOutOfMemory();
    fail(r.errors.reason);
  }
  return orientation == 1 ? stored : Oriented(stored, orientation);
}

static_assert(kMaxJpegSide == JPEG_MAX_DIMENSION, "the JPEG side limit is libjpeg's");

std::vector<std::uint8_t> EncodeJpeg(const TBitmap& bmp) {
  if (const std::string problem = EncodeProblem(bmp, "JPEG"); !problem.empty())
    throw EInvalidGraphic(problem);
  std::vector<const std::uint8_t*> rows;
  ResizeOrThrow(rows, std::size_t(bmp.Height()));
  for (int y = 0; y < bmp.Height(); ++y) rows[std::size_t(y)] = bmp.ScanLine(y).data();
  JpegWriter w;
  if (!WriteJpegRows(w, bmp, rows.data())) {
    if (w.cinfo.err->msg_code == JERR_OUT_OF_MEMORY) throw EOutOfMemory();
    throw EInvalidGraphic(std::string("can't write a JPEG file: ") + w.errors.reason);
  }
  return std::vector<std::uint8_t>(w.buffer, w.buffer + w.size);
}
