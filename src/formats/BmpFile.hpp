#pragma once
// Windows bitmap files: a strict reader for every common variant and a writer
// for 24-bit files, in memory; files on disk go through PictureFile.hpp. No Qt
// here, so the batch tool and the tests share them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"

// True when bytes (a file's first bytes, maybe fewer than its signature) could
// start a BMP file.
bool StartsLikeBmp(std::span<const std::uint8_t> bytes);

// Decodes a whole BMP file held in memory. `source` names it in messages
// (a path, or "clipboard"). Raises EInvalidGraphic with a message that names
// the source and the reason; never returns a partly decoded picture.
TBitmap DecodeBmp(std::span<const std::uint8_t> bytes, const std::string& source);

// A 24-bit bottom-up BMP with rows padded to 4 bytes.
std::vector<std::uint8_t> EncodeBmp24(const TBitmap& bmp);
