#pragma once
// Windows bitmap files made in code, with every header field settable so the
// same builder gives valid files and each kind of broken one.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "bitmap/TBitmap.hpp"

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
inline void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}

struct BmpBuilder {
  std::string signature = "BM";
  std::uint32_t headerSize = 40;  // 12 writes an OS/2 BITMAPCOREHEADER
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: top-down
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::optional<std::uint32_t> clrUsed;  // unset: the palette's size, or 0 when it is full
  // Red, green, blue, alpha: stored inside headers of 52 bytes and more (alpha
  // from 56), and after a 40-byte header when compression is 3 (bit fields).
  std::array<std::uint32_t, 4> masks{};
  std::vector<TColor> palette;           // 3-byte entries after a core header, else 4
  std::uint32_t gap = 0;                 // filler bytes between the palette and the pixels
  std::optional<std::uint32_t> offBits;  // unset: where the pixels start
  Bytes pixels;

  Bytes Build() const {
    Bytes out(signature.begin(), signature.end());
    Bytes info;
    Put32(info, headerSize);
    if (headerSize == 12) {
      Put16(info, std::uint32_t(width));
      Put16(info, std::uint32_t(height));
      Put16(info, planes);
      Put16(info, bits);
    } else {
      Put32(info, std::uint32_t(width));
      Put32(info, std::uint32_t(height));
      Put16(info, planes);
      Put16(info, bits);
      Put32(info, compression);
      Put32(info, sizeImage);
      Put32(info, 2835);
      Put32(info, 2835);
      const bool full = bits <= 8 && palette.size() == (std::size_t(1) << bits);
      Put32(info, clrUsed.value_or(full ? 0 : std::uint32_t(palette.size())));
      Put32(info, 0);
      const bool masksAfter = headerSize == 40 && compression == 3;
      for (int i = 0; i < 4; ++i)
        if (masksAfter ? i < 3 : info.size() + 4 <= headerSize) Put32(info, masks[i]);
      while (info.size() < headerSize + (masksAfter ? 12 : 0)) info.push_back(0);
    }
    for (TColor c : palette) {
      info.push_back(std::uint8_t(c >> 16));
      info.push_back(std::uint8_t(c >> 8));
      info.push_back(std::uint8_t(c));
      if (headerSize != 12) info.push_back(0);
    }
    info.insert(info.end(), gap, 0xEE);
    const std::uint32_t off = offBits.value_or(std::uint32_t(14 + info.size()));
    Put32(out, std::uint32_t(14 + info.size() + pixels.size()));
    Put32(out, 0);
    Put32(out, off);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

// Packs rows given top row first into bottom-up (or top-down) BMP rows padded
// to 4 bytes. Values are colour indexes (1, 4, 8 bits), little-endian words
// (16, 32 bits) or 0xRRGGBB (24 bits).
inline Bytes PackRows(int bits, const std::vector<std::vector<std::uint32_t>>& topFirst,
                      bool topDown = false) {
  Bytes out;
  const std::size_t n = topFirst.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& row = topFirst[topDown ? i : n - 1 - i];
    Bytes r;
    if (bits < 8) {
      r.assign((row.size() * bits + 7) / 8, 0);
      for (std::size_t x = 0; x < row.size(); ++x)
        r[x * bits / 8] |= std::uint8_t(row[x] << (8 - bits - (x * bits) % 8));
    } else {
      for (std::uint32_t v : row)
        for (int b = 0; b < bits / 8; ++b) r.push_back(std::uint8_t(v >> (8 * b)));
    }
    while (r.size() % 4 != 0) r.push_back(0);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// The palette a string of BitmapText characters stands for.
inline std::vector<TColor> PaletteOf(const std::string& chars) {
  std::vector<TColor> p;
  for (char c : chars) p.push_back(ColorOfChar(c));
  return p;
}

// Text rows as indexes into a palette string (each character's first place).
inline std::vector<std::vector<std::uint32_t>> IndexRows(const std::string& palette,
                                                         const std::vector<std::string>& rows) {
  std::vector<std::vector<std::uint32_t>> out;
  for (const auto& row : rows) {
    out.emplace_back();
    for (char c : row) {
      const auto i = palette.find(c);
      if (i == std::string::npos) throw std::invalid_argument(std::string("not in palette: ") + c);
      out.back().push_back(std::uint32_t(i));
    }
  }
  return out;
}

// A picture's pixels as 0xRRGGBB rows, top first, for 24-bit files.
inline std::vector<std::vector<std::uint32_t>> RgbRows(const TBitmap& b) {
  std::vector<std::vector<std::uint32_t>> out(std::size_t(b.Height()));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor c = b.Pixel(x, y);
      out[std::size_t(y)].push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    }
  return out;
}
