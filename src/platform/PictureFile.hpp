#pragma once
// Picture files in either of the two formats the batch tool and the window's
// save command handle: Windows bitmap and PNG. No Qt here.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/FileBytes.hpp"
#include "platform/TBitmap.hpp"

enum class TPictureFormat { Bmp, Png };

// PNG when the name ends in ".png" in any letter case, otherwise BMP.
TPictureFormat FormatForName(const std::string& path);

// Decodes BMP or PNG bytes, chosen by their first bytes, never by a name.
// `source` names them in messages (a path, "standard input", "clipboard").
// EInvalidGraphic naming the source and the reason.
TBitmap DecodePicture(std::span<const std::uint8_t> bytes, const std::string& source);

// Reads and decodes a file by its content. EFileError when it can't be read.
TBitmap LoadPictureFile(const std::string& path);

// An 8-bit RGB PNG of the picture, no alpha.
std::vector<std::uint8_t> EncodePng(const TBitmap& bmp);
std::vector<std::uint8_t> EncodePicture(const TBitmap& bmp, TPictureFormat format);

// Writes the picture in the format its name asks for, through a temporary file
// in the same folder renamed over path only when everything was written.
// EFileError naming the path on failure; path is then left as it was.
void SavePictureFile(const TBitmap& bmp, const std::string& path);
// The same, written but not yet in path's place (see TPendingFile), for
// callers that write several files all or none.
TPendingFile PreparePictureFile(const TBitmap& bmp, const std::string& path);
