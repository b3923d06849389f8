#pragma once
#include <optional>

#include "bitmap/TBitmap.hpp"

// The picture on the clipboard at 24 bits a pixel, or nothing when the
// clipboard holds no picture. Bytes offered as image/bmp go through our own
// reader and fail with its message; any other picture (other programs often
// offer only PNG) is decoded by Qt.
std::optional<TBitmap> ClipboardPicture();

// Puts the picture on the clipboard as image/bmp (24 bits, which our own paste
// reads back exactly) and as image/png (which most other programs take).
void SetClipboardPicture(const TBitmap& bmp);

// Raised when the clipboard can't be reached, and when it announces a picture
// but hands over none.
inline constexpr const char* kClipboardCannotOpen = "クリップボードを開くことができません";
inline constexpr const char* kClipboardUnsupported = "未対応のクリップボード データです";
