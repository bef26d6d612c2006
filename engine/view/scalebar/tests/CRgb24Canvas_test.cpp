/*
 * The 3-byte pixel canvas: clipping, rectangle fill and the square-brush
 * line, on a small buffer with guard bytes around it.
 */
#include "sde/CRgb24Canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

using sde::CRgb24Canvas;

/* A 12 × 8 canvas, pitch 40 bytes (4 spare bytes a row), with guards. */
struct Fixture {
  // A row has 36 bytes of pixels and 4 spare ones, so a write past the right edge lands in bytes
  // that GuardsIntact checks.
  static constexpr int W = 12, H = 8, P = 40, G = 64;
  std::vector<uint8_t> mem = std::vector<uint8_t>(G + P * H + G, 0xAA);
  CRgb24Canvas canvas;
  explicit Fixture(bool bottomUp = false) {
    // Only pixel bytes are cleared; the spare and outer bytes keep 0xAA as the guard pattern.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W * 3; ++x) mem[G + y * P + x] = 0;
    if (bottomUp) {
      // Canvas row 0 is the last row in memory here, and the negative pitch walks back towards the
      // start.
      canvas.Init(mem.data() + G + P * (H - 1), W, H, -P);
    } else {
      canvas.Init(mem.data() + G, W, H, P);
    }
  }
  /* The set pixels in canvas coordinates. */
  std::set<std::pair<int, int>> Lit(bool bottomUp = false) const {
    // Looks only at the first byte of each pixel, so test colours need a nonzero top byte, such as
    // 0xFF0000. Rows are flipped back for a bottom-up buffer.
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (mem[G + y * P + x * 3] != 0) lit.insert({x, bottomUp ? H - 1 - y : y});
    return lit;
  }
  bool GuardsIntact() const {
    for (int i = 0; i < static_cast<int>(mem.size()); ++i) {
      const int off = i - G;
      // The sign is tested first because off % P would be negative for the bytes before the buffer
      // and pass as a pixel column.
      const bool inside = off >= 0 && off < P * H && off % P < W * 3;
      if (!inside && mem[i] != 0xAA) return false;
    }
    return true;
  }
};

std::set<std::pair<int, int>> Rect(int l, int t, int r, int b) {
  std::set<std::pair<int, int>> s;
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) s.insert({x, y});
  return s;
}

TEST(CRgb24Canvas, FillRectWritesColourBytesAndClips) {
  Fixture f;
  // The part left after clipping is columns 0 to 2 and rows 0 to 1, which also puts the first
  // written pixel at offset G.
  f.canvas.FillRect(-5, -5, 2, 1, 0x112233);
  EXPECT_EQ(Rect(0, 0, 2, 1), f.Lit());
  EXPECT_EQ(0x11, f.mem[Fixture::G + 0]);
  EXPECT_EQ(0x22, f.mem[Fixture::G + 1]);
  EXPECT_EQ(0x33, f.mem[Fixture::G + 2]);
  f.canvas.FillRect(10, 6, 100, 100, 0xFFFFFF);
  f.canvas.FillRect(12, 0, 20, 3, 0xFFFFFF);  // wholly right
  f.canvas.FillRect(0, -9, 3, -1, 0xFFFFFF);  // wholly above
  auto want = Rect(0, 0, 2, 1);
  for (auto p : Rect(10, 6, 11, 7)) want.insert(p);
  EXPECT_EQ(want, f.Lit());
  EXPECT_TRUE(f.GuardsIntact());
}

// Clipping must not swap the ends: the line from 20 to -10 comes back as 11 to 0. The line from
// (-4,-4) to (-1,20) is refused because both ends are left of the box.
TEST(CRgb24Canvas, ClipLineKeepsTheOrderOfItsEnds) {
  Fixture f;
  struct Case {
    int x0, y0, x1, y1;
    bool accepted;
    int cx0, cy0, cx1, cy1;
  } cases[] = {
      {2, 2, 5, 5, true, 2, 2, 5, 5},
      {-10, 3, 20, 3, true, 0, 3, 11, 3},
      {20, 3, -10, 3, true, 11, 3, 0, 3},
      {5, -4, 5, 40, true, 5, 0, 5, 7},
      {-4, -4, -1, 20, false, 0, 0, 0, 0},
      {13, 0, 30, 7, false, 0, 0, 0, 0},
      {-1000000000, 2, 1000000000, 2, true, 0, 2, 11, 2},  // no overflow
  };
  for (const Case& c : cases) {
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    const bool ok = f.canvas.ClipLine(x0, y0, x1, y1);
    EXPECT_EQ(c.accepted, ok) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    // Coordinates are compared only for accepted lines, as ClipLine may have moved an end before
    // it refuses.
    if (ok && c.accepted) {
      EXPECT_EQ(c.cx0, x0);
      EXPECT_EQ(c.cy0, y0);
      EXPECT_EQ(c.cx1, x1);
      EXPECT_EQ(c.cy1, y1);
    }
  }
}

TEST(CRgb24Canvas, ThickLines) {
  struct Case {
    const char* legend;
    int x0, y0, x1, y1, w;
    std::set<std::pair<int, int>> lit;
  };
  const Case cases[] = {
      {"horizontal width 2 covers rows y-1 and y", 1, 4, 6, 4, 2, Rect(1, 3, 6, 4)},
      {"vertical width 2, ends swapped", 3, 6, 3, 1, 2, Rect(2, 1, 3, 6)},
      {"width 1 diagonal", 0, 0, 3, 3, 1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"wholly outside", -9, -9, -2, -1, 3, {}},
      {"crossing the edge is clipped first", -6, 7, 20, 7, 2, Rect(0, 6, 11, 7)},
  };
  for (const Case& c : cases) {
    // A new buffer for each case keeps pixels of earlier lines out of the comparison.
    Fixture f;
    f.canvas.DrawThickLine(c.x0, c.y0, c.x1, c.y1, 0xFF0000, c.w);
    EXPECT_EQ(c.lit, f.Lit()) << c.legend;
    EXPECT_TRUE(f.GuardsIntact()) << c.legend;
  }
}

TEST(CRgb24Canvas, SteepLineStepsYEveryRowAndBottomUpBuffersAgree) {
  for (bool bottomUp : {false, true}) {
    Fixture f(bottomUp);
    f.canvas.DrawThickLine(2, 0, 4, 7, 0xFF0000, 1);
    const auto lit = f.Lit(bottomUp);
    std::set<int> rows;
    for (auto p : lit) rows.insert(p.second);
    // A line with 7 steps in y and 2 in x must light one pixel in each of the 8 rows; stepping
    // along x instead would leave gaps.
    EXPECT_EQ(8u, rows.size());
    EXPECT_EQ(8u, lit.size());
    EXPECT_TRUE(lit.count({2, 0}));
    EXPECT_TRUE(lit.count({4, 7}));
    EXPECT_TRUE(f.GuardsIntact());
  }
}

}  // namespace
