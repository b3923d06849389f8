// The dark pixels a vote comes from, collected once in square tiles of
// kTileSide pixels: in reading order inside a tile, and again column by
// column, with where each row and each column starts.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/Checked.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughIndex.hpp"
#include "lines/HoughVoteShared.hpp"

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
// pixels, which may fall inside a row; moves px's maxX and maxY on.
// rowColumns holds width + 1 entries.
void ScanBand(const TBitmap& Bmp, int y0, int y1, std::size_t room,
              std::vector<std::uint32_t>& rowColumns, BandPixels& band, DarkPixels& px) {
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
      px.maxX = std::max(px.maxX, std::int32_t(rowColumns[dark - 1]));
      px.maxY = y;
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

// Appends a tile to px for every tile of the band at y0 holding a dark
// pixel and sorts the band's pixels into them, stably. tileOf gets, per
// tile across, the index of its tile in px.tiles (meaningless for a tile
// without a pixel); pixelsIn is scratch of one entry per tile across.
void IndexTiles(const BandPixels& band, int y0, std::vector<std::size_t>& pixelsIn,
                std::vector<std::size_t>& tileOf, DarkPixels& px) {
  std::fill(pixelsIn.begin(), pixelsIn.end(), 0);
  for (std::size_t k = 0; k < band.count; ++k) ++pixelsIn[band.columns[k] >> kTileShift];
  std::size_t at = px.pixels.size();
  ResizeOrThrow(px.pixels, at + band.count);
  ResizeOrThrow(px.columnPixels, at + band.count);
  for (std::size_t t = 0; t < pixelsIn.size(); ++t) {
    if (pixelsIn[t] == 0) continue;
    px.tiles.push_back({std::int32_t(t << kTileShift), y0, at, at, {}, {}});
    at += pixelsIn[t];
    tileOf[t] = px.tiles.size() - 1;
  }
  for (std::size_t k = 0; k < band.count; ++k) {
    DarkPixels::Tile& tile = px.tiles[tileOf[band.columns[k] >> kTileShift]];
    px.pixels[tile.end++] =
        std::uint16_t((band.rows[k] << kTileShift) | (band.columns[k] & (kTileSide - 1)));
  }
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

}  // namespace

namespace hough_detail {

DarkPixels Collect(const TBitmap& Bmp, std::size_t limit) {
  DarkPixels px;
  const std::size_t tilesAcross = std::size_t(Bmp.Width() + kTileSide - 1) >> kTileShift;
  std::vector<std::size_t> pixelsIn, tileOf;
  std::vector<std::uint32_t> rowColumns;
  ResizeOrThrow(pixelsIn, tilesAcross);
  ResizeOrThrow(tileOf, tilesAcross);
  ResizeOrThrow(rowColumns, std::size_t(Bmp.Width()) + 1);
  BandPixels band;
  for (int y0 = 0; y0 < Bmp.Height() && px.count < limit; y0 += kTileSide) {
    const int y1 = std::min(Bmp.Height(), y0 + kTileSide);
    ScanBand(Bmp, y0, y1, limit - px.count, rowColumns, band, px);
    const std::size_t firstTile = px.tiles.size();
    IndexTiles(band, y0, pixelsIn, tileOf, px);
    for (std::size_t t = firstTile; t < px.tiles.size(); ++t) {
      FindRowStarts(px, px.tiles[t]);
      OrderByColumns(px, px.tiles[t]);
    }
    px.count += band.count;
  }
  // FloatCells reads whole groups of pixels, past the last one too.
  ResizeOrThrow(px.pixels, px.pixels.size() + kFloatGroup - 1);
  ResizeOrThrow(px.columnPixels, px.pixels.size());
  return px;
}

}  // namespace hough_detail
