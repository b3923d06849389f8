// The dark pixels' collection, held against the plain list of dark pixels in
// reading order, with the work shared between threads or not and with the
// limit the overflow replay sets falling anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "lines/HoughVoteShared.hpp"
#include "machine/Threads.hpp"

namespace {

using namespace hough_detail;

struct Pixel {
  int x, y;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Clusters of dark pixels and empty stretches, so that some tiles, rows of
// tiles and rows hold none.
TBitmap Patchy(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255), low(0, 127), high(128, 255);
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool patch = ((x / 90 + y / 70) % 3) != 0;
      const bool dark = patch && byte(rng) < 40;
      b.SetPixel(x, y,
                 RGB(std::uint8_t(dark ? low(rng) : high(rng)), std::uint8_t(byte(rng)),
                     std::uint8_t(byte(rng))));
    }
  return b;
}

std::vector<Pixel> DarkInReadingOrder(const TBitmap& b, std::size_t limit) {
  std::vector<Pixel> dark;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (dark.size() < limit && IsDarkPixel(b.ScanLine(y).data() + 3 * std::size_t(x)))
        dark.push_back({x, y});
  return dark;
}

// Every property the voting relies on: tiles in rows of tiles left to right,
// each non-empty, pixels in reading order inside a tile and in column order
// in columnPixels, the starts of rows and columns, the farthest column and
// row. Returns the pixels in reading order.
std::vector<Pixel> Unpack(const DarkPixels& px) {
  std::vector<Pixel> all;
  std::size_t next = 0;
  for (std::size_t t = 0; t < px.tiles.size(); ++t) {
    const DarkPixels::Tile& tile = px.tiles[t];
    EXPECT_EQ(tile.begin, next);
    EXPECT_LT(tile.begin, tile.end);
    if (t > 0) {
      EXPECT_LT(std::tuple(px.tiles[t - 1].y0, px.tiles[t - 1].x0), std::tuple(tile.y0, tile.x0));
    }
    next = tile.end;
    std::vector<Pixel> inTile, byColumn;
    for (std::size_t k = tile.begin; k < tile.end; ++k) {
      inTile.push_back(
          {tile.x0 + (px.pixels[k] & (kTileSide - 1)), tile.y0 + (px.pixels[k] >> kTileShift)});
      byColumn.push_back({tile.x0 + (px.columnPixels[k] >> kTileShift),
                          tile.y0 + (px.columnPixels[k] & (kTileSide - 1))});
    }
    for (int d = 0; d <= kTileSide; ++d) {
      const auto rowsBefore =
          std::count_if(inTile.begin(), inTile.end(), [&](Pixel p) { return p.y - tile.y0 < d; });
      const auto columnsBefore =
          std::count_if(inTile.begin(), inTile.end(), [&](Pixel p) { return p.x - tile.x0 < d; });
      EXPECT_EQ(tile.rowStart[std::size_t(d)], rowsBefore);
      EXPECT_EQ(tile.columnStart[std::size_t(d)], columnsBefore);
    }
    std::vector<Pixel> wantColumns = inTile;
    std::stable_sort(wantColumns.begin(), wantColumns.end(),
                     [](Pixel a, Pixel b) { return a.x < b.x; });
    EXPECT_EQ(byColumn, wantColumns);
    all.insert(all.end(), inTile.begin(), inTile.end());
  }
  EXPECT_EQ(next, px.count);
  EXPECT_GE(px.pixels.size(), px.count + kFloatGroup - 1);
  std::stable_sort(all.begin(), all.end(), [](Pixel a, Pixel b) { return a.y < b.y; });
  int maxX = 0, maxY = 0;
  for (const Pixel p : all) maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
  EXPECT_EQ(px.maxX, maxX);
  EXPECT_EQ(px.maxY, maxY);
  return all;
}

TEST(HoughDarkPixels, CollectsThePlainListWhateverTheThreadsAndTheLimit) {
  // 1100 x 700 is about six bands of work; the odd widths end in tiles cut short.
  for (const auto& [w, h, seed] : {std::tuple{1100, 700, 1u}, {1037, 650, 2u}, {70, 3000, 3u}}) {
    const TBitmap b = Patchy(w, h, seed);
    const std::size_t dark = DarkInReadingOrder(b, SIZE_MAX).size();
    // Mid-row, at a band's end and start, and past the end.
    const std::size_t midBand = DarkInReadingOrder(b, SIZE_MAX).size() / 3;
    for (const std::size_t limit :
         {SIZE_MAX, dark, dark - 1, midBand, std::size_t(1), std::size_t(0)}) {
      const std::vector<Pixel> want = DarkInReadingOrder(b, limit);
      for (const int threads : {1, 2, 3, 8}) {
        const TThreadLimit budget(threads);
        const DarkPixels px = Collect(b, limit);
        EXPECT_EQ(px.count, want.size());
        EXPECT_TRUE(Unpack(px) == want)
            << w << "x" << h << ", limit " << limit << ", " << threads << " threads";
      }
    }
  }
}

}  // namespace
