#pragma once
// PNG files through libpng. No Qt here.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"

// True when bytes is not empty and its first bytes (up to 8) are those of
// the PNG signature.
bool StartsLikePng(std::span<const std::uint8_t> bytes);

// Every colour type and depth, as 8-bit colour: alpha is dropped, not
// composed, as the BMP reader drops it; 16-bit samples keep their high byte.
// EInvalidGraphic naming the source and the reason.
TBitmap DecodePng(std::span<const std::uint8_t> bytes, const std::string& source);

// A PNG of the picture, no alpha: with a palette of 1, 2 or 4 bits a pixel
// when it has at most 16 colours, otherwise 8-bit RGB.
std::vector<std::uint8_t> EncodePng(const TBitmap& bmp);
