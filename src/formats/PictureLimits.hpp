#pragma once
// The picture sizes every reader accepts and every writer produces, and the
// words the messages use for them: the formats' own, and for callers that
// check a size a file gives against them.
#include <cstdint>
#include <string>

#include "bitmap/TBitmap.hpp"

// The largest pictures the readers accept (and the writers produce), decided
// from the header before anything is allocated.
constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 28;
constexpr std::int64_t kMaxPictureSide = std::int64_t(1) << 20;

inline bool WithinPictureLimits(std::int64_t w, std::int64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxPictureSide && h <= kMaxPictureSide &&
         w * h <= kMaxPicturePixels;
}

inline std::string PictureLimitText() { return "(the limit is 2^28 pixels, 1,048,576 on a side)"; }

inline std::string TooLargeText(std::int64_t w, std::int64_t h) {
  return "too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels " +
         PictureLimitText();
}

// The largest side a JPEG file is written with: the format stores up to
// 65535, but libjpeg refuses any side above JPEG_MAX_DIMENSION.
constexpr std::int64_t kMaxJpegSide = 65500;

// Empty unless a w x h picture can be written as a file the readers accept;
// `format` names the file kind in the message ("BMP", "PNG", "JPEG"), and
// "JPEG" has its smaller side limit too. Callers check a size they know
// before the picture is made with the same words the writers use.
inline std::string SizeProblem(std::int64_t w, std::int64_t h, const std::string& format) {
  const std::string size = std::to_string(w) + " x " + std::to_string(h);
  if (w < 1 || h < 1) return "can't write an empty picture (" + size + " pixels)";
  if (!WithinPictureLimits(w, h))
    return "too large to write as a " + format + " file: " + size + " pixels " + PictureLimitText();
  if (format == "JPEG" && (w > kMaxJpegSide || h > kMaxJpegSide))
    return "too large to write as a JPEG file: " + size + " pixels (the limit is 65,500 on a side)";
  return {};
}

// Empty unless bmp can be written as a file the readers accept (SizeProblem).
inline std::string EncodeProblem(const TBitmap& bmp, const std::string& format) {
  return SizeProblem(bmp.Width(), bmp.Height(), format);
}
