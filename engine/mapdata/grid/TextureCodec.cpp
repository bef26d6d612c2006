/*
 * TextureCodec.cpp — see mapdata/grid/TextureCodec.h.
 *
 * ETC1 block (64 bits, big-endian): bytes 0–2 the two base colours (4 + 4
 * bits a channel, or 5 bits and a signed 3-bit difference when the diff
 * bit is set), byte 3 two 3-bit table numbers, the diff bit and the flip
 * bit (sub-blocks 2 × 4 side by side, or 4 × 2 stacked when set); bytes
 * 4–7 the pixel indices, column by column, high bits in the upper half.
 *
 * PVRTC block (two little-endian words): the modulation word, then the
 * colour word: bit 0 the modulation mode, bits 1–15 colour A (bit 15 set:
 * RGB 5:5:4, clear: ARGB 3:4:4:3), bits 16–31 colour B (bit 31 set: RGB
 * 5:5:5, clear: ARGB 3:4:4:4).  A and B are bilinearly upscaled from the
 * four block centres around a pixel and blended by the pixel's modulation
 * weight out of 8.
 */
#include "mapdata/grid/TextureCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sde {
namespace texture {

namespace {

const int kEtcTables[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

/* One ETC1 block into 4 × 4 RGBA pixels: the four colours each sub-block
 * can take, then one pick per pixel.  A pixel is held as R | G << 8 |
 * B << 16 | A << 24 and copied as bytes, so the host is little-endian. */
void DecodeEtc1Block(const uint8_t* b, uint32_t out[4][4]) {
  int base[2][3];
  const bool diff = (b[3] & 2) != 0;
  const bool flip = (b[3] & 1) != 0;
  for (int c = 0; c < 3; ++c) {
    if (diff) {
      const int v = b[c] >> 3;
      int d = b[c] & 7;
      if (d >= 4) d -= 8;
      const int v2 = (v + d) & 31;
      base[0][c] = (v << 3) | (v >> 2);
      base[1][c] = (v2 << 3) | (v2 >> 2);
    } else {
      base[0][c] = (b[c] >> 4) * 17;
      base[1][c] = (b[c] & 15) * 17;
    }
  }
  uint32_t colours[2][4];
  for (int sub = 0; sub < 2; ++sub) {
    const int* t = kEtcTables[sub == 0 ? (b[3] >> 5) & 7 : (b[3] >> 2) & 7];
    const int deltas[4] = {t[0], t[1], -t[0], -t[1]};
    for (int i = 0; i < 4; ++i)
      colours[sub][i] = static_cast<uint32_t>(Clamp(base[sub][0] + deltas[i])) |
                        static_cast<uint32_t>(Clamp(base[sub][1] + deltas[i])) << 8 |
                        static_cast<uint32_t>(Clamp(base[sub][2] + deltas[i])) << 16 | 0xFF000000u;
  }
  const uint32_t bits = static_cast<uint32_t>(b[4]) << 24 | static_cast<uint32_t>(b[5]) << 16 |
                        static_cast<uint32_t>(b[6]) << 8 | b[7];
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 4; ++y) {
      const int i = x * 4 + y;
      const int index = ((bits >> (16 + i)) & 1) << 1 | ((bits >> i) & 1);
      out[y][x] = colours[flip ? (y >= 2) : (x >= 2)][index];
    }
  }
}

struct Colour {
  int r, g, b, a;  // 5-bit colour, 4-bit alpha
};

Colour ColourA(uint32_t w) {
  if (w & 0x8000)
    return {static_cast<int>((w >> 10) & 31), static_cast<int>((w >> 5) & 31),
            static_cast<int>((w & 0x1E) | ((w & 0x1E) >> 4)), 15};
  return {static_cast<int>(((w & 0xF00) >> 7) | ((w & 0xF00) >> 11)),
          static_cast<int>(((w & 0xF0) >> 3) | ((w & 0xF0) >> 7)),
          static_cast<int>(((w & 0xE) << 1) | ((w & 0xE) >> 2)), static_cast<int>((w >> 11) & 0xE)};
}

Colour ColourB(uint32_t w) {
  if (w & 0x80000000u)
    return {static_cast<int>((w >> 26) & 31), static_cast<int>((w >> 21) & 31),
            static_cast<int>((w >> 16) & 31), 15};
  return {static_cast<int>(((w >> 23) & 0x1E) | ((w >> 27) & 1)),
          static_cast<int>(((w >> 19) & 0x1E) | ((w >> 23) & 1)),
          static_cast<int>(((w >> 15) & 0x1E) | ((w >> 19) & 1)), static_cast<int>((w >> 27) & 0xE)};
}

uint32_t Word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

const int kWeights[4] = {0, 3, 5, 8};

}  // namespace

size_t Etc1Size(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
  if ((width >= 4 && width % 4) || (height >= 4 && height % 4)) return 0;
  return static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4) * 8;
}

bool DecodeEtc1(const uint8_t* data, size_t length, int width, int height, uint8_t* rgba) {
  const size_t need = Etc1Size(width, height);
  if (need == 0 || !data || length < need || !rgba) return false;
  const int bw = (width + 3) / 4, bh = (height + 3) / 4;
  uint32_t block[4][4];
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      DecodeEtc1Block(data + 8 * (static_cast<size_t>(by) * bw + bx), block);
      const int rows = std::min(4, height - by * 4), cols = std::min(4, width - bx * 4);
      for (int y = 0; y < rows; ++y) {
        uint8_t* o = rgba + 4 * (static_cast<size_t>(by * 4 + y) * width + bx * 4);
        std::memcpy(o, block[y], 4 * static_cast<size_t>(cols));
      }
    }
  }
  return true;
}

uint32_t PvrtcTwiddle(uint32_t xBlocks, uint32_t yBlocks, uint32_t x, uint32_t y) {
  uint32_t minSide = xBlocks, rest = y;
  if (yBlocks < xBlocks) {
    minSide = yBlocks;
    rest = x;
  }
  uint32_t out = 0, bit = 1, dst = 1;
  int shift = 0;
  while (bit < minSide) {
    if (y & bit) out |= dst;
    if (x & bit) out |= dst << 1;
    bit <<= 1;
    dst <<= 2;
    ++shift;
  }
  return out | (rest >> shift) << (2 * shift);
}

size_t PvrtcSize(int width, int height, int bpp) {
  if (bpp != 2 && bpp != 4) return 0;
  if (!PowerOfTwo(width) || !PowerOfTwo(height) || width > 16384 || height > 16384) return 0;
  if (height < 8 || width < (bpp == 2 ? 16 : 8)) return 0;
  return static_cast<size_t>(width) * height * bpp / 8;
}

bool DecodePvrtc(const uint8_t* data, size_t length, int width, int height, int bpp, uint8_t* rgba) {
  const size_t need = PvrtcSize(width, height, bpp);
  if (need == 0 || !data || length < need || !rgba) return false;
  const int bw = bpp == 2 ? 8 : 4, bh = 4;
  const int xb = width / bw, yb = height / bh;
  // Per block: its colours, and its modulation as weights 0..8 per pixel
  // (4 bpp: 14 marks the punch-through weight 4 with alpha 0) and, for
  // 2 bpp, the block's mode (0 direct, 1 both directions, 2 horizontal,
  // 3 vertical).
  std::vector<Colour> ca(static_cast<size_t>(xb) * yb), cb(ca.size());
  std::vector<uint8_t> weight(static_cast<size_t>(width) * height);
  std::vector<uint8_t> mode(ca.size());
  for (int y = 0; y < yb; ++y) {
    for (int x = 0; x < xb; ++x) {
      const uint8_t* p = data + 8 * static_cast<size_t>(PvrtcTwiddle(xb, yb, x, y));
      uint32_t mod = Word(p);
      const uint32_t colour = Word(p + 4);
      const size_t k = static_cast<size_t>(y) * xb + x;
      ca[k] = ColourA(colour);
      cb[k] = ColourB(colour);
      const bool flag = colour & 1;
      auto at = [&](int px, int py) -> uint8_t& {
        return weight[static_cast<size_t>(y * bh + py) * width + x * bw + px];
      };
      if (bpp == 4) {
        for (int py = 0; py < 4; ++py)
          for (int px = 0; px < 4; ++px, mod >>= 2) {
            const int v = mod & 3;
            at(px, py) = static_cast<uint8_t>(flag ? (v == 0   ? 0
                                                      : v == 1 ? 4
                                                      : v == 2 ? 14
                                                               : 8)
                                                   : kWeights[v]);
          }
        continue;
      }
      if (!flag) {
        mode[k] = 0;
        for (int py = 0; py < 4; ++py)
          for (int px = 0; px < 8; ++px, mod >>= 1) at(px, py) = (mod & 1) ? 8 : 0;
        continue;
      }
      // Interpolated: the stored pixels form a checkerboard; the low bits
      // of the first and of the centre stored value choose the direction
      // and are replaced by their high bits.
      int m = 1;
      if (mod & 1) {
        m = (mod & (1u << 20)) ? 3 : 2;
        if (mod & (1u << 21))
          mod |= 1u << 20;
        else
          mod &= ~(1u << 20);
      }
      if (mod & 2)
        mod |= 1;
      else
        mod &= ~1u;
      mode[k] = static_cast<uint8_t>(m);
      for (int py = 0; py < 4; ++py)
        for (int px = 0; px < 8; ++px)
          if (((px ^ py) & 1) == 0) {
            at(px, py) = static_cast<uint8_t>(kWeights[mod & 3]);
            mod >>= 2;
          } else {
            at(px, py) = 0;
          }
    }
  }
  auto w = [&](int px, int py) {
    px = (px + width) % width;
    py = (py + height) % height;
    return static_cast<int>(weight[static_cast<size_t>(py) * width + px]);
  };
  const int shiftColour = bpp == 2 ? 7 : 6, shiftAlpha = bpp == 2 ? 5 : 4;
  for (int py = 0; py < height; ++py) {
    // The block whose centre lies up and left of the pixel, and the
    // pixel's offset from that centre.
    const int wy = (py - bh / 2 + height) % height / bh;
    const int oy = (py - bh / 2 + height) % height - wy * bh;
    for (int px = 0; px < width; ++px) {
      const int wx = (px - bw / 2 + width) % width / bw;
      const int ox = (px - bw / 2 + width) % width - wx * bw;
      const int x1 = (wx + 1) % xb, y1 = (wy + 1) % yb;
      const size_t P = static_cast<size_t>(wy) * xb + wx, Q = static_cast<size_t>(wy) * xb + x1,
                   R = static_cast<size_t>(y1) * xb + wx, S = static_cast<size_t>(y1) * xb + x1;
      const int wp = (bw - ox) * (bh - oy), wq = ox * (bh - oy), wr = (bw - ox) * oy, ws = ox * oy;
      auto up = [&](const std::vector<Colour>& c, int Colour::*ch, bool alpha) {
        const int v = c[P].*ch * wp + c[Q].*ch * wq + c[R].*ch * wr + c[S].*ch * ws;
        // 5-bit colours and 4-bit alphas weighted by 16 (4 bpp) or 32
        // (2 bpp) widened to 8 bits.
        return alpha ? (v >> shiftAlpha) + (v >> (shiftAlpha - 4))
                     : (v >> shiftColour) + (v >> (shiftColour - 5));
      };
      const int ar = up(ca, &Colour::r, false), ag = up(ca, &Colour::g, false),
                ab = up(ca, &Colour::b, false), aa = up(ca, &Colour::a, true);
      const int br = up(cb, &Colour::r, false), bg = up(cb, &Colour::g, false),
                bb = up(cb, &Colour::b, false), ba = up(cb, &Colour::a, true);
      int mod;
      const size_t own = static_cast<size_t>(py / bh) * xb + px / bw;
      if (bpp == 4 || mode[own] == 0 || ((px ^ py) & 1) == 0) {
        mod = w(px, py);
      } else if (mode[own] == 1) {
        mod = (w(px, py - 1) + w(px, py + 1) + w(px - 1, py) + w(px + 1, py) + 2) / 4;
      } else if (mode[own] == 2) {
        mod = (w(px - 1, py) + w(px + 1, py) + 1) / 2;
      } else {
        mod = (w(px, py - 1) + w(px, py + 1) + 1) / 2;
      }
      bool punch = false;
      if (mod > 10) {
        punch = true;
        mod -= 10;
      }
      uint8_t* o = rgba + 4 * (static_cast<size_t>(py) * width + px);
      o[0] = static_cast<uint8_t>((ar * (8 - mod) + br * mod) / 8);
      o[1] = static_cast<uint8_t>((ag * (8 - mod) + bg * mod) / 8);
      o[2] = static_cast<uint8_t>((ab * (8 - mod) + bb * mod) / 8);
      o[3] = punch ? 0 : static_cast<uint8_t>((aa * (8 - mod) + ba * mod) / 8);
    }
  }
  return true;
}

}  // namespace texture
}  // namespace sde
