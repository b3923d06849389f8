// The dark pixels a vote comes from, collected once in square tiles of
// kTileSide pixels: in reading order inside a tile, and again column by
// column, with where each row and each column starts.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/Checked.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughIndex.hpp"
#include "lines/HoughVoteShared.hpp"
#include "machine/Threads.hpp"

using namespace hough_detail;

namespace {

// One band of kTileSide rows' dark pixels, in reading order: x and y - y0.
struct BandPixels {
  std::vector<std::uint32_t> columns;
  std::vector<std::uint8_t> rows;
  std::size_t count = 0;
};

// Reads the band's rows without a branch on darkness (which is
// unpredictable): every pixel's column is written to rowColumns and the
// write position moves on only for a dark one. Stops after `room` dark
// pixels, which may fall inside a row; moves maxX and maxY on to the
// farthest column and row holding one. rowColumns holds width + 1 entries.
void ScanBand(const TBitmap& Bmp, int y0, int y1, std::size_t room,
              std::vector<std::uint32_t>& rowColumns, BandPixels& band, std::int32_t& maxX,
              std::int32_t& maxY) {
  band.count = 0;
  for (int y = y0; y < y1 && band.count < room; ++y) {
    const std::uint8_t* pixel = Bmp.ScanLine(y).data();
    std::size_t dark = 0;
    for (int x = 0; x < Bmp.Width(); ++x) {
      rowColumns[dark] = std::uint32_t(x);
      dark += IsDarkPixel(pixel + 3 * std::size_t(x));
    }
    dark = std::min(dark, room - band.count);
    if (dark > 0) {
      maxX = std::max(maxX, std::int32_t(rowColumns[dark - 1]));
      maxY = std::max(maxY, y);
    }
    if (band.columns.size() < band.count + dark) {
      ResizeOrThrow(band.columns, band.count + dark);
      ResizeOrThrow(band.rows, band.count + dark);
    }
    std::copy_n(rowColumns.begin(), dark, band.columns.begin() + std::ptrdiff_t(band.count));
    std::fill_n(band.rows.begin() + std::ptrdiff_t(band.count), dark, std::uint8_t(y - y0));
    band.count += dark;
  }
}

// Makes the tiles of the band at y0 that hold a dark pixel, px.tiles[tileAt]
// on, and sorts the band's pixels into them, stably, px.pixels[at] on: the
// places the count of every earlier band gave it. tileOf gets, per tile
// across, the index of its tile in px.tiles (meaningless for a tile without a
// pixel); pixelsIn is scratch of one entry per tile across. Returns the tiles
// made.
std::size_t IndexTiles(const BandPixels& band, int y0, std::size_t at, std::size_t tileAt,
                       std::vector<std::size_t>& pixelsIn, std::vector<std::size_t>& tileOf,
                       DarkPixels& px) {
  std::fill(pixelsIn.begin(), pixelsIn.end(), 0);
  for (std::size_t k = 0; k < band.count; ++k) ++pixelsIn[band.columns[k] >> kTileShift];
  const std::size_t firstTile = tileAt;
  for (std::size_t t = 0; t < pixelsIn.size(); ++t) {
    if (pixelsIn[t] == 0) continue;
    px.tiles[tileAt] = {std::int32_t(t << kTileShift), y0, at, at, {}, {}};
    at += pixelsIn[t];
    tileOf[t] = tileAt++;
  }
  for (std::size_t k = 0; k < band.count; ++k) {
    DarkPixels::Tile& tile = px.tiles[tileOf[band.columns[k] >> kTileShift]];
    px.pixels[tile.end++] =
        std::uint16_t((band.rows[k] << kTileShift) | (band.columns[k] & (kTileSide - 1)));
  }
  return tileAt - firstTile;
}

// The tile's pixels before each of its rows; its pixels in reading order.
void FindRowStarts(const DarkPixels& px, DarkPixels::Tile& tile) {
  std::size_t row = 0;
  for (std::size_t k = tile.begin; k < tile.end; ++k)
    for (const std::size_t dy = px.pixels[k] >> kTileShift; row <= dy; ++row)
      tile.rowStart[row] = std::uint16_t(k - tile.begin);
  for (; row <= kTileSide; ++row) tile.rowStart[row] = std::uint16_t(tile.end - tile.begin);
}

// The tile's pixels column by column, by counting: within a column rows
// stay increasing.
void OrderByColumns(DarkPixels& px, DarkPixels::Tile& tile) {
  std::array<std::uint16_t, kTileSide + 1> next{};
  for (std::size_t k = tile.begin; k < tile.end; ++k) ++next[(px.pixels[k] & (kTileSide - 1)) + 1];
  for (std::size_t dx = 1; dx <= kTileSide; ++dx) next[dx] = std::uint16_t(next[dx] + next[dx - 1]);
  tile.columnStart = next;
  for (std::size_t k = tile.begin; k < tile.end; ++k) {
    const std::uint16_t p = px.pixels[k];
    const unsigned dx = p & (kTileSide - 1), dy = p >> kTileShift;
    px.columnPixels[tile.begin + next[dx]++] = std::uint16_t((dx << kTileShift) | dy);
  }
}

// What a first, quick pass counts of one band of kTileSide rows, so that
// every band's pixels and tiles have their places before any is collected
// and the bands can be collected side by side.
struct BandCount {
  std::size_t dark = 0, tiles = 0;
};

// The dark pixels among kTileSide pixels from `pixel`: 64 less the red
// bytes with the high bit set (IsDarkPixel's red >= 128), read eight bytes
// at a time. The red bytes of 8 pixels repeat every 24 bytes, so three
// masks cover every word; each byte of `light` counts the set bits of its
// place, at most 24, and one multiplication adds the eight up.
std::size_t CountDarkInTileRow(const std::uint8_t* pixel) {
  static_assert(kTileSide * 3 % 24 == 0 && std::endian::native == std::endian::little);
  constexpr auto redLowBits = [](int word) {
    std::uint64_t mask = 0;
    for (int j = 0; j < 8; ++j)
      if ((8 * word + j) % 3 == 2) mask |= std::uint64_t(1) << (8 * j);
    return mask;
  };
  constexpr std::uint64_t masks[3] = {redLowBits(0), redLowBits(1), redLowBits(2)};
  std::uint64_t light = 0;
  for (int w = 0; w < kTileSide * 3 / 8; ++w) {
    std::uint64_t word;
    std::memcpy(&word, pixel + 8 * w, 8);
    light += (word >> 7) & masks[w % 3];
  }
  return std::size_t(kTileSide) - std::size_t((light * 0x0101010101010101u) >> 56);
}

BandCount CountBand(const TBitmap& Bmp, int y0, int y1, std::vector<char>& tileHas) {
  BandCount n;
  std::fill(tileHas.begin(), tileHas.end(), 0);
  const int width = Bmp.Width();
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* pixel = Bmp.ScanLine(y).data();
    for (int x0 = 0, t = 0; x0 < width; x0 += kTileSide, ++t) {
      const int x1 = std::min(width, x0 + kTileSide);
      std::size_t dark = 0;
      if (x1 - x0 == kTileSide)
        dark = CountDarkInTileRow(pixel + 3 * std::size_t(x0));
      else
        for (int x = x0; x < x1; ++x) dark += IsDarkPixel(pixel + 3 * std::size_t(x));
      n.dark += dark;
      tileHas[std::size_t(t)] |= char(dark > 0);
    }
  }
  for (const char has : tileHas) n.tiles += std::size_t(has);
  return n;
}

// Each thread's scratch, for the bands it collects.
struct CollectScratch {
  std::vector<std::size_t> pixelsIn, tileOf;
  std::vector<std::uint32_t> rowColumns;
  std::vector<char> tileHas;
  BandPixels band;
  std::int32_t maxX = 0, maxY = 0;
  explicit CollectScratch(const TBitmap& Bmp) {
    const std::size_t tilesAcross = std::size_t(Bmp.Width() + kTileSide - 1) >> kTileShift;
    ResizeOrThrow(pixelsIn, tilesAcross);
    ResizeOrThrow(tileOf, tilesAcross);
    ResizeOrThrow(tileHas, tilesAcross);
    ResizeOrThrow(rowColumns, std::size_t(Bmp.Width()) + 1);
  }
};

// The collection shares its bands out as the rows are: a band is worth a
// thread when it has a picture's share of pixels to read.
template <typename Work>
void ForTileBands(const TBitmap& Bmp, std::vector<CollectScratch>& scratch, Work work) {
  const int bands = (Bmp.Height() + kTileSide - 1) >> kTileShift;
  const int threads = int(scratch.size());
  ForBands(threads, [&](int t) {
    for (int b = int(std::int64_t(bands) * t / threads);
         b < int(std::int64_t(bands) * (t + 1) / threads); ++b)
      work(b, scratch[std::size_t(t)]);
  });
}

// The band just scanned into s.band put in px: its pixels from px.pixels[at]
// on, its tiles from px.tiles[tileAt] on, each with its row starts and its
// column order. Returns the tiles made.
std::size_t PlaceBand(CollectScratch& s, int y0, std::size_t at, std::size_t tileAt,
                      DarkPixels& px) {
  const std::size_t made = IndexTiles(s.band, y0, at, tileAt, s.pixelsIn, s.tileOf, px);
  for (std::size_t t = tileAt; t < tileAt + made; ++t) {
    FindRowStarts(px, px.tiles[t]);
    OrderByColumns(px, px.tiles[t]);
  }
  return made;
}

// One thread needs no count first: each band goes after the last, its room
// made as it is scanned.
void CollectInTurn(const TBitmap& Bmp, std::size_t limit, CollectScratch& s, DarkPixels& px) {
  std::size_t tiles = 0;
  for (int y0 = 0; y0 < Bmp.Height() && px.count < limit; y0 += kTileSide) {
    ScanBand(Bmp, y0, std::min(Bmp.Height(), y0 + kTileSide), limit - px.count, s.rowColumns,
             s.band, s.maxX, s.maxY);
    ResizeOrThrow(px.pixels, px.count + s.band.count);
    ResizeOrThrow(px.columnPixels, px.pixels.size());
    ResizeOrThrow(px.tiles, tiles + s.pixelsIn.size());  // one a tile across at the most
    tiles += PlaceBand(s, y0, px.count, tiles, px);
    px.count += s.band.count;
  }
  px.tiles.resize(tiles);
}

// Several threads count every band first, so that each band's pixels and
// tiles have their places and the bands are collected side by side.
void CollectSideBySide(const TBitmap& Bmp, std::size_t limit, std::vector<CollectScratch>& scratch,
                       DarkPixels& px) {
  const int bands = (Bmp.Height() + kTileSide - 1) >> kTileShift;
  const std::size_t bandsDown = std::size_t(bands);
  std::vector<BandCount> counts(bandsDown);
  ForTileBands(Bmp, scratch, [&](int b, CollectScratch& s) {
    counts[std::size_t(b)] =
        CountBand(Bmp, b << kTileShift, std::min(Bmp.Height(), (b + 1) << kTileShift), s.tileHas);
  });
  // Where each band's pixels and tiles go, and how many of its pixels the
  // limit leaves it: all of them, the rest of the limit in the band it falls
  // in (whose tiles may then be fewer), none after.
  std::vector<std::size_t> pixelAt(bandsDown + 1), tileAt(bandsDown + 1), room(bandsDown);
  for (std::size_t b = 0; b < bandsDown; ++b) {
    room[b] = std::min(counts[b].dark, limit - pixelAt[b]);
    pixelAt[b + 1] = pixelAt[b] + room[b];
    tileAt[b + 1] = tileAt[b] + (room[b] > 0 ? counts[b].tiles : 0);
  }
  px.count = pixelAt.back();
  ResizeOrThrow(px.pixels, px.count + kFloatGroup - 1);  // with Collect's padding
  ResizeOrThrow(px.columnPixels, px.pixels.size());
  ResizeOrThrow(px.tiles, tileAt.back());

  std::vector<std::size_t> made(bandsDown, 0);  // tiles each band made
  ForTileBands(Bmp, scratch, [&](int b, CollectScratch& s) {
    const std::size_t i = std::size_t(b);
    if (room[i] == 0) return;
    const int y0 = b << kTileShift, y1 = std::min(Bmp.Height(), y0 + kTileSide);
    ScanBand(Bmp, y0, y1, room[i], s.rowColumns, s.band, s.maxX, s.maxY);
    made[i] = PlaceBand(s, y0, pixelAt[i], tileAt[i], px);
  });
  // Only the band the limit cuts can have made fewer tiles, and it is the
  // last with any.
  std::size_t tiles = 0;
  for (const std::size_t n : made) tiles += n;
  px.tiles.resize(tiles);
}

}  // namespace

namespace hough_detail {

DarkPixels Collect(const TBitmap& Bmp, std::size_t limit) {
  DarkPixels px;
  const int bands = (Bmp.Height() + kTileSide - 1) >> kTileShift;
  const double pixels = double(Bmp.Width()) * Bmp.Height();
  const int threads =
      BandsFor(pixels, double(kPixelsABand), std::max(1, std::min(kMostMemoryBands, bands)));
  std::vector<CollectScratch> scratch;
  for (int t = 0; t < threads; ++t) scratch.emplace_back(Bmp);
  if (threads == 1)
    CollectInTurn(Bmp, limit, scratch[0], px);
  else
    CollectSideBySide(Bmp, limit, scratch, px);
  // FloatCells reads whole groups of pixels, past the last one too.
  ResizeOrThrow(px.pixels, px.count + kFloatGroup - 1);
  ResizeOrThrow(px.columnPixels, px.pixels.size());
  for (const CollectScratch& s : scratch) {
    px.maxX = std::max(px.maxX, s.maxX);
    px.maxY = std::max(px.maxY, s.maxY);
  }
  return px;
}

double CollectMemory(double width, double height) {
  const double across = std::ceil(width / kTileSide), down = std::ceil(height / kTileSide);
  // Two 16-bit entries a dark pixel and the tiles; each band's count and
  // places; each thread's scratch, one band's rows of dark pixels the most.
  const double perBand = sizeof(BandCount) + 4 * sizeof(std::size_t);
  const double perThread = sizeof(CollectScratch) + width * sizeof(std::uint32_t) +
                           width * kTileSide * (sizeof(std::uint32_t) + 1) +
                           across * (2 * sizeof(std::size_t) + 1);
  return 4 * width * height + across * down * double(sizeof(DarkPixels::Tile)) + down * perBand +
         kMostMemoryBands * perThread;
}

}  // namespace hough_detail
