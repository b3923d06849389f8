#pragma once
// JPEG files through libjpeg-turbo, the EXIF orientation through libexif.
// No Qt here.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"

// True when bytes could start a JPEG file (its first bytes, up to 3, are
// FF D8 FF).
bool StartsLikeJpeg(std::span<const std::uint8_t> bytes);

// Baseline, progressive and arithmetic-coded 8-bit files: greyscale, YCbCr
// with any sampling factors, RGB, CMYK and YCCK. The pixels are libjpeg-
// turbo's default decompression (accurate integer IDCT, fancy upsampling),
// turned upright by the EXIF orientation when the file has one.
//
// CMYK has no single right conversion without a colour profile; like Pillow
// and djpeg, each channel is R = (255 - C) x (255 - K) / 255 (and G from M,
// B from Y), rounded to nearest. Files with an Adobe marker (Photoshop and
// libjpeg write one) store C, M, Y and K inverted, which is undone first.
//
// Any libjpeg warning (a truncated file, corrupt data) is an error here, not
// grey rows. EInvalidGraphic naming the source and the reason.
TBitmap DecodeJpeg(std::span<const std::uint8_t> bytes, const std::string& source);

// A baseline JPEG at quality 95 with full-resolution colour (4:4:4), so a
// one-pixel red line stays red.
std::vector<std::uint8_t> EncodeJpeg(const TBitmap& bmp);
