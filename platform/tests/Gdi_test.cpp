// Blits against a per-pixel reference, drawing primitives, DIB formats and
// object lifetimes.

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Window.h"
#include "platform/testing/Dib.h"

namespace {

// F565 and F555 share a pixel size of 16 bits, so code that knows just the bit count can't tell
// them apart. Without an operator<< the values print as numbers, 0 for F565 up to 3 for F32.
enum Fmt { F565, F555, F24, F32 };

// Independent pixel codecs of the reference (0xAARRGGBB).
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// Both wideners repeat the top bits in the freed low bits, so full scale stays full scale: 63
// gives 252 | 3 = 255, and 31 in Widen5 gives 248 | 7 = 255. A plain shift would stop at 252 and
// 248.
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

// Formats without an alpha channel decode with alpha 255, so snapshots of any format compare as
// plain 32-bit values. Pixels are read byte by byte, low byte first, which needs no alignment.
uint32_t Decode(Fmt f, const uint8_t* p) {
  switch (f) {
    case F565: {
      uint32_t v = p[0] | (p[1] << 8);
      // v comes from two bytes, so v >> 11 is at most 31 and needs no mask. Bytes 00 F8 make
      // 0xF800, which decodes to 0xFFFF0000.
      return 0xFF000000u | Widen5(v >> 11) << 16 | Widen6((v >> 5) & 63) << 8 | Widen5(v & 31);
    }
    case F555: {
      uint32_t v = p[0] | (p[1] << 8);
      // Here red is masked as well, because bit 15 carries no colour in 555 and would otherwise
      // spill into the result.
      return 0xFF000000u | Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
    }
    case F24: return 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
    // The cast comes before the shift: p[3] would promote to a signed int, and a value of 128 or
    // more would shift into its sign bit.
    case F32: return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
  return 0;
}

// Narrowing cuts the low bits off without rounding or dithering, so red 0x12 becomes 2 in five
// bits and decodes back as 0x10. Encoding a decoded pixel gives its colour bits back unchanged.
// Alpha survives in F32 alone.
void Encode(Fmt f, uint32_t c, uint8_t* p) {
  uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (f) {
    case F565: {
      uint32_t v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
      p[0] = v & 0xFF;
      p[1] = v >> 8;
      break;
    }
    case F555: {
      uint32_t v = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
      p[0] = v & 0xFF;
      p[1] = v >> 8;
      break;
    }
    case F24: p[0] = b; p[1] = g; p[2] = r; break;
    case F32: p[0] = b; p[1] = g; p[2] = r; p[3] = c >> 24; break;
  }
}

// The result is in bits; callers divide by 8 for bytes.
int Bpp(Fmt f) { return f == F24 ? 24 : f == F32 ? 32 : 16; }

// A DIB section selected into its own memory DC.
struct Dib {
  // Builds the bitmap first, then the DC, then joins them, and keeps the DC's initial bitmap for
  // the destructor. Inside the body w and h are the parameters, equal to the members by then.
  Dib(Fmt f, int w, int h, bool topDown = true) : fmt(f), w(w), h(h), topDown(topDown) {
    void* p = nullptr;
    // The last argument is what separates F555 from F565, as Bpp gives 16 for both.
    bmp = platform::testing::MakeDib(w, h, Bpp(f), &p, topDown, f != F555);
    bits = static_cast<uint8_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    // Rows are rounded up to whole 32-bit words: 23 pixels of 24 bits are 552 bits, which makes 18
    // words or 72 bytes.
    stride = ((w * Bpp(f) + 31) / 32) * 4;
  }
  // Undoes the constructor in reverse. The bitmap leaves the DC before either is deleted, so
  // neither is deleted while the other still uses it. A copied Dib would release the same handles
  // twice, so pass it by reference.
  ~Dib() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  // Coordinates count from the picture's top left in both row orders; for a bottom-up bitmap of
  // height 19, row 0 lies at 18 * stride. Nothing is range-checked, so callers must stay within w
  // and h.
  uint8_t* At(int x, int y) const { return bits + (topDown ? y : h - 1 - y) * stride + x * Bpp(fmt) / 8; }
  uint32_t Get(int x, int y) const { return Decode(fmt, At(x, y)); }
  void Set(int x, int y, uint32_t c) { Encode(fmt, c, At(x, y)); }
  // Deterministic noise; 32-bit pixels premultiplied (colour ≤ alpha).
  void Fill(uint32_t seed) {
    // Pixels are filled in picture order, not memory order, so one seed gives the same picture
    // whether the bitmap is top-down or bottom-up.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // The shift drops the generator's low byte and leaves the top byte of c zero, to be filled
        // with alpha below.
        uint32_t c = seed >> 8;
        if (fmt == F32) {
          uint32_t a = (seed >> 24) & 0xFF;
          // These two diagonals make sure that fully transparent and fully opaque pixels occur.
          // Where both match, as at (0,0), the second line wins and the pixel is opaque.
          if ((x + y) % 5 == 0) a = 0;
          if ((x + y) % 7 == 0) a = 255;
          // Division rounds down, so no channel can exceed alpha: 200 at alpha 128 gives 25600 /
          // 255 = 100.
          uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
          c = a << 24 | r << 16 | g << 8 | b;
        } else {
          c |= 0xFF000000u;
        }
        Set(x, y, c);
      }
  }
  // Pixel (x, y) ends up at index y * w + x, top row first, whatever the row order in memory. The
  // comparisons below index by this rule.
  std::vector<uint32_t> Snapshot() const {
    std::vector<uint32_t> v;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) v.push_back(Get(x, y));
    return v;
  }
  Fmt fmt;
  int w, h;
  bool topDown;
  HBITMAP bmp;
  // The bitmap the DC held at creation; it has to go back before the DC is deleted.
  HGDIOBJ old;
  HDC dc;
  // Points at the lowest address of the section's pixels, which is the bottom row of a bottom-up
  // bitmap. The memory belongs to bmp and goes with it.
  uint8_t* bits;
  int stride;
};

// Alpha blends with the constant alpha alone, while AlphaPixel multiplies it with the alpha of
// each source pixel.
enum class Kind { Copy, Stretch, Key, Alpha, AlphaPixel };

// Divides with rounding to nearest: 127 gives 254 / 255 = 0, and 128 gives 255 / 255 = 1.
uint32_t Div255(uint32_t v) { return (v + 127) / 255; }

// The rectangles may reach past either surface, which is how the cases test clipping. For Copy the
// two sizes must be equal, since BitBlt takes just one size.
struct BlitCase {
  const char* legend;
  Kind kind;
  Fmt src, dst;
  int dx, dy, dw, dh;
  int sx, sy, sw, sh;
  // Must fit a byte, because it is narrowed to one for the blend call. The other kinds ignore it
  // and carry 0.
  int alpha;  // constant alpha of the blends
};

// Test names show the legend, so they stay the same from build to build.
inline void PrintTo(const BlitCase& c, std::ostream* os) { *os << c.legend; }

// Straightforward model: every destination pixel, one at a time.
std::vector<uint32_t> Reference(const BlitCase& c, const Dib& src, const Dib& dst, uint32_t keyArgb) {
  // Starting from the old target means that each pixel skipped below is expected to stay as it
  // was.
  std::vector<uint32_t> out = dst.Snapshot();
  for (int y = 0; y < dst.h; ++y)
    for (int x = 0; x < dst.w; ++x) {
      if (x < c.dx || x >= c.dx + c.dw || y < c.dy || y >= c.dy + c.dh) continue;
      long i = x - c.dx, j = y - c.dy;
      // Samples the source at the centre of the target pixel. Stretching 18 to 36 maps columns 0,
      // 1, 2 to 18/72 = 0, 54/72 = 0 and 90/72 = 1. With equal sizes the formula gives i itself.
      // The origin is added after the division, so a negative sx doesn't upset the rounding.
      long px = c.sx + (2 * i + 1) * c.sw / (2L * c.dw);
      long py = c.sy + (2 * j + 1) * c.sh / (2L * c.dh);
      // A sample outside the source leaves the target pixel alone; it is neither clamped to the
      // edge nor painted black.
      if (px < 0 || py < 0 || px >= src.w || py >= src.h) continue;
      uint32_t s = src.Get(px, py), d = dst.Get(x, y);
      uint32_t result = s;
      // The key matches on colour alone, so a 32-bit source pixel is skipped even if its alpha
      // differs from the key's.
      if (c.kind == Kind::Key && (s & 0xFFFFFF) == (keyArgb & 0xFFFFFF)) continue;
      if (c.kind == Kind::Alpha || c.kind == Kind::AlphaPixel) {
        uint32_t k = c.alpha;
        bool pp = c.kind == Kind::AlphaPixel;
        // The alpha that weighs the target: the pixel's own alpha scaled by the constant, 128 with
        // constant 128 giving 16384 / 255, rounded to 64. A constant blend uses k directly.
        uint32_t sa = pp ? Div255((s >> 24) * k) : k;
        result = 0;
        // Runs through blue, green, red and then alpha at shift 24. A target without alpha was
        // decoded as 255 there, and Encode drops the result again.
        for (int sh = 0; sh < 32; sh += 8) {
          uint32_t sv = (s >> sh) & 0xFF, dv = (d >> sh) & 0xFF, v;
          if (sh == 24) {
            v = pp ? sa + Div255(dv * (255 - sa)) : Div255(sv * k + dv * (255 - k));
          } else {
            // The premultiplied case scales and rounds source and target separately; the constant
            // case sums first and rounds once. The two can differ by one step, so the forms can't
            // be merged. Constant example: 200 over 100 at 128 gives (25600 + 12700 + 127) / 255 =
            // 150.
            v = pp ? Div255(sv * k) + Div255(dv * (255 - sa)) : Div255(sv * k + dv * (255 - k));
          }
          // The clamp matters just for sources that aren't premultiplied. With colour at most
          // alpha, the two terms can't pass 255.
          result |= (v > 255 ? 255 : v) << sh;
        }
      }
      uint8_t tmp[4] = {0, 0, 0, 0};
      // The expected colour goes through the target's format and back, so it loses the same low
      // bits as the pixel read from the surface.
      Encode(dst.fmt, result, tmp);
      out[y * dst.w + x] = Decode(dst.fmt, tmp);
    }
  return out;
}

// Each row lists legend, kind, source and target format, target rectangle, source rectangle and
// alpha. Offsets and sizes are chosen against the 23 x 19 source and 37 x 29 target of
// ExpectMatchesReference; changing those sizes changes which rows are clipped.
const BlitCase kBlits[] = {
    {"copy 565, inside", Kind::Copy, F565, F565, 3, 4, 10, 8, 2, 1, 10, 8, 0},
    {"copy 565, sticks out left and top", Kind::Copy, F565, F565, -5, -3, 12, 9, 0, 0, 12, 9, 0},
    {"copy 565, sticks out right and bottom", Kind::Copy, F565, F565, 30, 24, 20, 15, 0, 0, 20, 15, 0},
    {"copy 565, source sticks out every edge", Kind::Copy, F565, F565, 2, 2, 30, 25, -4, -3, 30, 25, 0},
    {"copy 24 into 565", Kind::Copy, F24, F565, 1, 1, 20, 18, 1, 0, 20, 18, 0},
    {"copy 565 into 24", Kind::Copy, F565, F24, 0, 0, 23, 19, 0, 0, 23, 19, 0},
    {"copy 24, bottom-right corner out", Kind::Copy, F24, F24, 25, 20, 23, 19, 0, 0, 23, 19, 0},
    {"copy 32 into 555", Kind::Copy, F32, F555, 4, 4, 15, 15, 3, 3, 15, 15, 0},
    {"stretch 565 up 2x", Kind::Stretch, F565, F565, 0, 0, 36, 28, 2, 2, 18, 14, 0},
    {"stretch 565 down", Kind::Stretch, F565, F565, 5, 5, 7, 6, 0, 0, 23, 19, 0},
    {"stretch 24 odd factors, clipped", Kind::Stretch, F24, F24, -7, 10, 50, 31, 1, 2, 17, 13, 0},
    {"stretch 24 into 565, source clipped", Kind::Stretch, F24, F565, 0, 0, 37, 29, -5, -5, 30, 25, 0},
    {"colour key 565", Kind::Key, F565, F565, 2, 3, 23, 19, 0, 0, 23, 19, 0},
    {"colour key 24 into 565, clipped", Kind::Key, F24, F565, -3, 20, 23, 19, 0, 0, 23, 19, 0},
    {"colour key stretched", Kind::Key, F565, F24, 0, 0, 37, 29, 0, 0, 23, 19, 0},
    {"alpha 0 leaves the target", Kind::Alpha, F565, F565, 1, 1, 20, 15, 0, 0, 20, 15, 0},
    {"alpha 128, 565", Kind::Alpha, F565, F565, 1, 1, 20, 15, 0, 0, 20, 15, 128},
    {"alpha 255 copies", Kind::Alpha, F24, F565, -2, -2, 23, 19, 0, 0, 23, 19, 255},
    {"alpha 128 into 32, clipped right", Kind::Alpha, F24, F32, 20, 0, 23, 19, 0, 0, 23, 19, 128},
    {"per-pixel alpha 32 into 565", Kind::AlphaPixel, F32, F565, 3, 2, 23, 19, 0, 0, 23, 19, 255},
    {"per-pixel alpha with constant 128", Kind::AlphaPixel, F32, F565, 3, 2, 23, 19, 0, 0, 23, 19, 128},
    {"per-pixel alpha 32 into 32, clipped", Kind::AlphaPixel, F32, F32, -4, 15, 23, 19, 0, 0, 23, 19, 255},
    {"per-pixel alpha 32 into 24, stretched", Kind::AlphaPixel, F32, F24, 0, 0, 37, 29, 0, 0, 23, 19, 200},
};

// Runs one case on fresh, noisy surfaces and compares every destination
// pixel with the reference.
void ExpectMatchesReference(const BlitCase& c, bool dstTopDown) {
  // The source is bottom-up throughout, so with a top-down target the blit also has to reverse the
  // row order.
  Dib src(c.src, 23, 19, /*topDown=*/false), dst(c.dst, 37, 29, dstTopDown);
  src.Fill(7);
  dst.Fill(99);
  // The key is read back from the surface and so is already narrowed to the source format. It is
  // then spread over (0,0), (2,1) up to (14,7), to give keyed cases several pixels to skip.
  uint32_t key = src.Get(5, 5);
  for (int i = 0; i < 8; ++i) src.Set(i * 2, i, key);
  // Must run before the blit, because the reference reads the target's old pixels for blends and
  // for untouched areas.
  std::vector<uint32_t> want = Reference(c, src, dst, key);
  BOOL ok = FALSE;
  switch (c.kind) {
    case Kind::Copy: ok = BitBlt(dst.dc, c.dx, c.dy, c.dw, c.dh, src.dc, c.sx, c.sy, SRCCOPY); break;
    case Kind::Stretch:
      ok = StretchBlt(dst.dc, c.dx, c.dy, c.dw, c.dh, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY);
      break;
    case Kind::Key: {
      // Decoded pixels hold red in bits 16 to 23 while a COLORREF holds it in the low byte, so the
      // channels are taken apart and put together again.
      COLORREF keyRef = RGB((key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF);
      ok = TransparentBlt(dst.dc, c.dx, c.dy, c.dw, c.dh, src.dc, c.sx, c.sy, c.sw, c.sh, keyRef);
      break;
    }
    case Kind::Alpha:
    case Kind::AlphaPixel: {
      BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(c.alpha),
                       static_cast<BYTE>(c.kind == Kind::AlphaPixel ? AC_SRC_ALPHA : 0)};
      ok = AlphaBlend(dst.dc, c.dx, c.dy, c.dw, c.dh, src.dc, c.sx, c.sy, c.sw, c.sh, bf);
      break;
    }
  }
  // On failure this leaves the helper alone; a caller that loops over cases goes on with the next
  // one.
  ASSERT_TRUE(ok) << c.legend;
  std::vector<uint32_t> got = dst.Snapshot();
  int bad = 0;
  // Reporting ends after five wrong pixels, which keeps a broken blit from flooding the log with
  // up to 1073 failures.
  for (size_t i = 0; i < got.size() && bad < 5; ++i)
    if (got[i] != want[i]) {
      ++bad;
      // The index turns back into coordinates by the row-major rule of Snapshot. They are printed
      // before std::hex, so they stay decimal.
      ADD_FAILURE() << c.legend << ": pixel (" << i % dst.w << "," << i / dst.w << ") got " << std::hex << got[i]
                    << " want " << want[i];
    }
}

// The fixture holds no state; it just carries the table row to the test.
class BlitTest : public ::testing::TestWithParam<BlitCase> {};

TEST_P(BlitTest, MatchesPerPixelReference) { ExpectMatchesReference(GetParam(), /*dstTopDown=*/true); }

INSTANTIATE_TEST_SUITE_P(Table, BlitTest, ::testing::ValuesIn(kBlits));

// Bottom-up destinations, 32-bit keyed sources whose alpha differs from the
// key's, a per-pixel blend with constant alpha 0 and 555 targets: the
// layouts and formats the table above leaves to one side.
TEST(Gdi, BlitsMatchTheReferenceOnEveryLayout) {
  // These rectangles rely on the same 23 x 19 and 37 x 29 surfaces as the table above.
  const BlitCase cases[] = {
      {"copy 565, bottom-up target", Kind::Copy, F565, F565, 3, 4, 10, 8, 2, 1, 10, 8, 0},
      {"copy 24 into 565, bottom-up target", Kind::Copy, F24, F565, -2, 3, 20, 18, 1, 0, 20, 18, 0},
      {"copy 565 into 32, bottom-up target", Kind::Copy, F565, F32, 30, 20, 23, 19, 0, 0, 23, 19, 0},
      {"stretch 32 into 555, bottom-up target", Kind::Stretch, F32, F555, 0, 0, 37, 29, -3, 2, 23, 19, 0},
      {"colour key 32, alpha ignored", Kind::Key, F32, F32, 2, 3, 23, 19, 0, 0, 23, 19, 0},
      {"colour key 32 into 555, stretched", Kind::Key, F32, F555, 0, 0, 37, 29, 0, 0, 23, 19, 0},
      {"alpha 77, 32 into 32", Kind::Alpha, F32, F32, 1, 1, 20, 15, 0, 0, 20, 15, 77},
      {"alpha 200, 565 stretched", Kind::Alpha, F565, F565, -3, 0, 37, 29, 0, 0, 23, 19, 200},
      {"alpha 33, 32 into 32 stretched down", Kind::Alpha, F32, F32, 2, 2, 11, 9, 0, 0, 23, 19, 33},
      {"per-pixel alpha with constant 0", Kind::AlphaPixel, F32, F565, 3, 2, 23, 19, 0, 0, 23, 19, 0},
      {"per-pixel alpha 32 into 555, bottom-up", Kind::AlphaPixel, F32, F555, -4, 15, 23, 19, 0, 0, 23, 19, 90},
      {"per-pixel alpha 32 into 32, stretched down", Kind::AlphaPixel, F32, F32, 5, 5, 7, 6, 0, 0, 23, 19, 255},
  };
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each call builds and fills its own surfaces, so the second run doesn't see what the first
    // one drew.
    ExpectMatchesReference(c, /*dstTopDown=*/false);
    ExpectMatchesReference(c, /*dstTopDown=*/true);
  }
}

// Raster operations act on the target's raw bits: the source converted to
// the target's format, then combined bit by bit.  One case: a w × h source
// blitted at (dx, dy) of a dw × dh target, each side top-down or not,
// stretched by a whole factor.
struct RopCase {
  // srcTopDown and dstTopDown can differ, in which case rows must be reversed on the way. The
  // source is taken whole from (0, 0), so the target block measures w * stretch by h * stretch.
  Fmt src, dst;
  bool srcTopDown, dstTopDown;
  int w, h, dx, dy, dw, dh, stretch;
};

// For each operation, draws on noise and compares whole pixel words, including bits that Decode
// would ignore, such as bit 15 of 555 or the alpha byte of 32-bit targets.
void ExpectRopsOnRawBits(const RopCase& k) {
  // An operation added here also needs a case in the switch below; without one the block would be
  // expected to stay unchanged.
  const DWORD rops[] = {SRCCOPY, SRCPAINT, SRCAND, SRCINVERT, SRCERASE, NOTSRCCOPY, NOTSRCERASE,
                        MERGEPAINT, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS};
  // Copies just the pixel's own bytes into a zeroed word, so the unused high bytes compare as zero
  // and 24-bit pixels aren't read past their end.
  auto raw = [](const Dib& d, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, d.At(x, y), Bpp(d.fmt) / 8);
    return v;
  };
  auto encoded = [](Fmt f, uint32_t argb) {
    uint8_t tmp[4] = {0, 0, 0, 0};
    Encode(f, argb, tmp);
    uint32_t v = 0;
    std::memcpy(&v, tmp, Bpp(f) / 8);
    return v;
  };
  // Inverting sets the bits above the pixel too, and the mask removes them: ~0xF800 is 0xFFFF07FF
  // and must compare as 0x07FF. The 32-bit case stands apart because shifting a 32-bit value by 32
  // is undefined.
  const uint32_t mask = Bpp(k.dst) == 32 ? 0xFFFFFFFFu : (1u << Bpp(k.dst)) - 1;
  // pat must stay the same colour as the brush created below. All three words carry alpha 255, so
  // on 32-bit targets PATINVERT is expected to flip the alpha byte as well.
  const uint32_t pat = encoded(k.dst, 0xFF129AE4u), black = encoded(k.dst, 0xFF000000u),
                 white = encoded(k.dst, 0xFFFFFFFFu);
  for (DWORD rop : rops) {
    SCOPED_TRACE(::testing::Message() << "rop " << std::hex << rop);
    Dib s(k.src, k.w, k.h, k.srcTopDown), d(k.dst, k.dw, k.dh, k.dstTopDown), before(k.dst, k.dw, k.dh, k.dstTopDown);
    s.Fill(5);
    d.Fill(11);
    // before has the same format, size and row order as d, so the buffers match byte for byte,
    // padding included.
    std::memcpy(before.bits, d.bits, static_cast<size_t>(d.stride) * d.h);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x9A, 0xE4));
    HGDIOBJ oldBrush = SelectObject(d.dc, brush);
    ASSERT_TRUE(StretchBlt(d.dc, k.dx, k.dy, k.w * k.stretch, k.h * k.stretch, s.dc, 0, 0, k.w, k.h, rop));
    // The brush is taken out of the DC before it is deleted; d outlives it by the rest of this
    // pass.
    SelectObject(d.dc, oldBrush);
    DeleteObject(brush);
    for (int y = 0; y < d.h; ++y)
      for (int x = 0; x < d.w; ++x) {
        uint32_t dv = raw(before, x, y), want = dv;
        // Pixels outside the block keep the old value as their expectation, which also catches
        // writes beyond the rectangle.
        if (x >= k.dx && x < k.dx + k.w * k.stretch && y >= k.dy && y < k.dy + k.h * k.stretch) {
          // With a whole factor plain division finds the source pixel: at stretch 2 and dx 1,
          // target column 4 comes from (4 - 1) / 2 = 1. The source is converted to the target's
          // format before any bits are combined.
          uint32_t sv = encoded(k.dst, s.Get((x - k.dx) / k.stretch, (y - k.dy) / k.stretch));
          switch (rop) {
            case SRCCOPY: want = sv; break;
            case SRCPAINT: want = sv | dv; break;
            case SRCAND: want = sv & dv; break;
            case SRCINVERT: want = sv ^ dv; break;
            case SRCERASE: want = sv & ~dv; break;
            case NOTSRCCOPY: want = ~sv; break;
            case NOTSRCERASE: want = ~(sv | dv); break;
            case MERGEPAINT: want = ~sv | dv; break;
            case PATINVERT: want = pat ^ dv; break;
            case DSTINVERT: want = ~dv; break;
            case BLACKNESS: want = black; break;
            case WHITENESS: want = white; break;
          }
          want &= mask;
        }
        // Stops the helper at the first wrong pixel, so the remaining operations of this case
        // don't run.
        ASSERT_EQ(raw(d, x, y), want) << "pixel " << x << "," << y;
      }
  }
}

TEST(Gdi, RasterOperationsOnRawBitsOfEveryFormat) {
  // Columns are the two formats, the two row orders, the source size, the position, the target
  // size and the factor. At factor 2 the block is 12 x 6 at (1, 1) in a 12 x 6 target, so its last
  // column and row are clipped.
  const RopCase cases[] = {
      // Inside a larger target, one to one and stretched, across formats.
      {F565, F565, false, true, 6, 3, 1, 1, 12, 6, 1},
      {F565, F565, false, true, 6, 3, 1, 1, 12, 6, 2},
      {F32, F565, false, true, 6, 3, 1, 1, 12, 6, 1},
      {F32, F565, false, true, 6, 3, 1, 1, 12, 6, 2},
      {F24, F555, false, true, 6, 3, 1, 1, 12, 6, 1},
      {F24, F555, false, true, 6, 3, 1, 1, 12, 6, 2},
      {F565, F32, false, true, 6, 3, 1, 1, 12, 6, 1},
      {F565, F32, false, true, 6, 3, 1, 1, 12, 6, 2},
      {F32, F24, false, true, 6, 3, 1, 1, 12, 6, 1},
      {F32, F24, false, true, 6, 3, 1, 1, 12, 6, 2},
      // Whole rows of one layout on both sides: the block as one run.
      {F565, F565, true, true, 10, 4, 0, 0, 10, 4, 1},
      {F565, F565, false, false, 10, 4, 0, 0, 10, 4, 1},
      {F32, F32, false, false, 5, 4, 0, 0, 5, 4, 1},
      {F32, F32, true, false, 5, 4, 0, 0, 5, 4, 1},
  };
  for (const RopCase& k : cases) {
    SCOPED_TRACE(::testing::Message() << "formats " << k.src << "->" << k.dst << " stretch " << k.stretch
                                      << " whole " << (k.dw == k.w));
    ExpectRopsOnRawBits(k);
  }
}

// The expected values here are written out by hand, so a mistake shared by Reference and the blend
// under test would still show up.
TEST(Gdi, AlphaAnchorsWithoutTheReference) {
  Dib src(F32, 1, 1), dst(F32, 3, 1);
  src.Set(0, 0, 0xFFFFFFFFu);  // opaque white
  for (int x = 0; x < 3; ++x) dst.Set(x, 0, 0xFF000000u);
  for (int x = 0; x < 3; ++x) {
    BYTE k = x == 0 ? 0 : x == 1 ? 128 : 255;
    ASSERT_TRUE(AlphaBlend(dst.dc, x, 0, 1, 1, src.dc, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, k, 0}));
  }
  EXPECT_EQ(dst.Get(0, 0) & 0xFFFFFF, 0x000000u);
  // White over black at 128 gives (255 * 128 + 127) / 255 = 128, which is 0x80.
  EXPECT_EQ(dst.Get(1, 0) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(dst.Get(2, 0) & 0xFFFFFF, 0xFFFFFFu);
  // A half-transparent premultiplied red over blue.
  src.Set(0, 0, 0x80800000u);
  dst.Set(0, 0, 0xFF0000FFu);
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  // Source alpha 128 leaves the target a weight of 127. Red stays 0x80, blue becomes 255 * 127 /
  // 255 = 0x7F, and alpha adds up to 128 + 127 = 255.
  EXPECT_EQ(dst.Get(0, 0), 0xFF80007Fu);
}

TEST(Gdi, BadBlitArgumentsFail) {
  Dib a(F565, 4, 4), b(F24, 4, 4);
  BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_FALSE(AlphaBlend(a.dc, 0, 0, 4, 4, b.dc, 0, 0, 4, 4, perPixel)) << "per-pixel alpha needs 32 bits";
  // A made-up handle value must be refused, not followed as a pointer.
  EXPECT_FALSE(BitBlt(a.dc, 0, 0, 4, 4, reinterpret_cast<HDC>(0x1234), 0, 0, SRCCOPY));
  // A negative width is expected to fail here, not to mirror the picture.
  EXPECT_FALSE(StretchBlt(a.dc, 0, 0, -4, 4, b.dc, 0, 0, 4, 4, SRCCOPY));
  EXPECT_FALSE(BitBlt(a.dc, 0, 0, 4, 4, b.dc, 0, 0, 0x12345678));
  EXPECT_TRUE(BitBlt(a.dc, 100, 100, 4, 4, b.dc, 0, 0, SRCCOPY)) << "fully clipped is not an error";
}

// Source and target share memory, shifted by one row and one column. A copy running forward from
// the top would read rows it had already overwritten and repeat the first one downwards.
TEST(Gdi, OverlappingCopyWithinOneSurface) {
  Dib d(F565, 16, 8);
  d.Fill(3);
  std::vector<uint32_t> before = d.Snapshot();
  ASSERT_TRUE(BitBlt(d.dc, 1, 1, 15, 7, d.dc, 0, 0, SRCCOPY));  // scroll right and down by one
  // Row 0 and column 0 lie outside the target rectangle, so the check starts at 1 and looks up the
  // pixel one up and to the left.
  for (int y = 1; y < 8; ++y)
    for (int x = 1; x < 16; ++x) ASSERT_EQ(d.Get(x, y), before[(y - 1) * 16 + (x - 1)]) << x << "," << y;
}

TEST(Gdi, RasterOperations) {
  Dib d(F24, 4, 1), s(F24, 4, 1);
  // Grey values make all three channels agree, so the results don't depend on byte order: 0F ^ 3C
  // = 33, 0F & 3C = 0C, 0F | 3C = 3F.
  struct {
    DWORD rop;
    uint32_t want;
  } rows[] = {{SRCINVERT, 0x0F0F0F ^ 0x3C3C3C}, {SRCAND, 0x0F0F0F & 0x3C3C3C}, {SRCPAINT, 0x0F0F0F | 0x3C3C3C},
              {NOTSRCCOPY, ~0x3C3C3Cu & 0xFFFFFF}, {DSTINVERT, ~0x0F0F0Fu & 0xFFFFFF}, {BLACKNESS, 0},
              {WHITENESS, 0xFFFFFF}, {PATCOPY, 0x0000FF /* the brush: red */}};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(d.dc, red);
  for (auto& r : rows) {
    // Both pixels are set again in each pass, since the previous operation has overwritten the
    // target.
    d.Set(0, 0, 0xFF0F0F0F);
    s.Set(0, 0, 0xFF3C3C3C);
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 1, 1, s.dc, 0, 0, r.rop));
    // PATCOPY gets its expectation here: the red brush reads back as 0xFF0000 in decoded order,
    // whereas 0x0000FF is red in COLORREF order.
    uint32_t want = r.rop == PATCOPY ? 0xFF0000 : r.want;
    EXPECT_EQ(d.Get(0, 0) & 0xFFFFFF, want) << std::hex << r.rop;
  }
  // Position 1 with width 2 covers pixels 1 and 2; the check looks at the last of them. The red
  // brush is still selected.
  EXPECT_TRUE(PatBlt(d.dc, 1, 0, 2, 1, PATCOPY));
  EXPECT_EQ(d.Get(2, 0) & 0xFFFFFF, 0xFF0000u);
  SelectObject(d.dc, oldBrush);
  DeleteObject(red);
}

TEST(Gdi, PrimitivesClipAndFollowTheirRules) {
  Dib d(F565, 10, 10);
  RECT all{0, 0, 10, 10};
  FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Clipped to the surface this leaves columns 0 to 2 over the full height, as the right edge at 3
  // isn't painted.
  RECT big{-5, -5, 3, 20};
  HBRUSH white = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(FillRect(d.dc, &big, white));
  EXPECT_EQ(GetPixel(d.dc, 2, 9), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(d.dc, 3, 0), RGB(0, 0, 0)) << "right edge excluded";
  // Reading or writing outside the surface reports CLR_INVALID, on the low side as on the high
  // side.
  EXPECT_EQ(GetPixel(d.dc, -1, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(d.dc, 10, 0, 0), CLR_INVALID);

  FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(d.dc, pen);
  MoveToEx(d.dc, 0, 0, nullptr);
  LineTo(d.dc, 5, 0);
  EXPECT_EQ(GetPixel(d.dc, 4, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(d.dc, 5, 0), RGB(0, 0, 0)) << "LineTo leaves out its end point";
  MoveToEx(d.dc, -20, 5, nullptr);
  // Both end points lie off the surface, yet the stretch between them must still be drawn, so a
  // line can't be dropped because its ends are outside.
  LineTo(d.dc, 30, 5);  // far outside on both sides
  EXPECT_EQ(GetPixel(d.dc, 9, 5), RGB(255, 0, 0));

  FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HGDIOBJ oldBrush = SelectObject(d.dc, white);
  // Uses both selected objects, the red pen for the outline and the white brush for the inside.
  // Right and bottom are excluded, so the shape covers 2 to 7.
  Rectangle(d.dc, 2, 2, 8, 8);
  EXPECT_EQ(GetPixel(d.dc, 2, 2), RGB(255, 0, 0)) << "outline";
  EXPECT_EQ(GetPixel(d.dc, 7, 7), RGB(255, 0, 0)) << "outline at right-1, bottom-1";
  EXPECT_EQ(GetPixel(d.dc, 8, 8), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(d.dc, 5, 5), RGB(255, 255, 255)) << "fill";

  // A polygon's interior: pixel centres inside the triangle (0,0)-(10,0)-(0,10).
  FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Without a pen the outline can't colour pixels beyond the interior rule. The return value isn't
  // needed, because oldPen already holds the DC's first pen.
  SelectObject(d.dc, GetStockObject(NULL_PEN));
  POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_TRUE(Polygon(d.dc, tri, 3));
  int inside = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // A centre lying exactly on the slanted edge counts as outside. The condition comes down to
      // x + y <= 8, so the rows hold 9, 8, down to 1 pixels and the total is 45.
      bool want = (x + 0.5) + (y + 0.5) < 10;
      bool got = GetPixel(d.dc, x, y) == RGB(255, 255, 255);
      EXPECT_EQ(got, want) << x << "," << y;
      inside += got;
    }
  EXPECT_EQ(inside, 45);
  SelectObject(d.dc, oldBrush);
  SelectObject(d.dc, oldPen);
  DeleteObject(pen);
}

TEST(Gdi, DibLayoutsAndFormats) {
  // Bottom-up: row 0 of the picture is the last row in memory.
  Dib up(F24, 3, 2, /*topDown=*/false);
  SetPixel(up.dc, 0, 0, RGB(1, 2, 3));
  // Blue comes first in memory, so RGB(1, 2, 3) is stored as 3, 2, 1. Row 0 of this two-row bitmap
  // starts one stride in.
  EXPECT_EQ(up.bits[up.stride + 0], 3);
  EXPECT_EQ(up.bits[up.stride + 2], 1);
  EXPECT_EQ(up.stride, 12) << "rows padded to 4 bytes";

  Dib s565(F565, 2, 1), s555(F555, 2, 1);
  SetPixel(s565.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(s555.dc, 0, 0, RGB(255, 0, 0));
  // Full red is 31 in the top field: 31 << 11 = 0xF800 for 565 and 31 << 10 = 0x7C00 for 555.
  EXPECT_EQ(s565.bits[0] | s565.bits[1] << 8, 0xF800);
  EXPECT_EQ(s555.bits[0] | s555.bits[1] << 8, 0x7C00);

  // 8 bits with a palette: colours land on the nearest entry.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD pal[2];
  } bi{};
  // The negative height makes the rows top-down, and the 2 near the end is the number of palette
  // entries that follow the header.
  bi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -2, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  bi.pal[0] = RGBQUAD{0, 0, 0, 0};
  // RGBQUAD lists blue, green, red, so this entry is pure green.
  bi.pal[1] = RGBQUAD{0, 255, 0, 0};
  void* bits = nullptr;
  HBITMAP p8 = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(p8, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, p8);
  SetPixel(dc, 1, 0, RGB(10, 200, 10));
  // (10, 200, 10) is much nearer to green than to black, so the stored byte is index 1. Reading
  // the pixel back gives the palette colour, not the one that was asked for.
  EXPECT_EQ(static_cast<uint8_t*>(bits)[1], 1);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(p8);

  BITMAPINFOHEADER bad{sizeof(BITMAPINFOHEADER), 4, 4, 1, 4, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bad), DIB_RGB_COLORS, &bits, nullptr, 0),
            nullptr);
  // bits still held the address from the section above, so this checks that a failed call resets
  // the output pointer.
  EXPECT_EQ(bits, nullptr);
  // The pixels would take 100000 * 100000 * 4 = 40,000,000,000 bytes, more than 32 bits can count,
  // so a size computed in 32 bits would wrap to a smaller number.
  BITMAPINFOHEADER huge{sizeof(BITMAPINFOHEADER), 100000, 100000, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&huge), DIB_RGB_COLORS, &bits, nullptr, 0),
            nullptr);
}

TEST(Gdi, ObjectLifetimes) {
  // Taken before the inner block, whose end destroys a. The count at the bottom therefore has to
  // match, and a leaked bitmap or DC would show as a difference.
  size_t live = platform::gdi::LiveObjectCount();
  {
    Dib a(F565, 8, 8);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(a.bmp, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 8);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 16);
    EXPECT_EQ(ds.dsBm.bmBits, a.bits);
    // The second mask is green: six bits from bit 5, 63 << 5 = 0x07E0. It confirms that the
    // section is 565 and not 555.
    EXPECT_EQ(ds.dsBitfields[1], 0x07E0u);

    HDC other = CreateCompatibleDC(nullptr);
    // The constructor of a has already selected this bitmap into a.dc, so a second DC must be
    // turned down.
    EXPECT_EQ(SelectObject(other, a.bmp), nullptr) << "a bitmap lives in one DC at a time";
    DeleteDC(other);

    // Deleting a selected bitmap: the handle dies, the DC still draws safely.
    HBITMAP extra = CreateCompatibleBitmap(a.dc, 4, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, extra);
    EXPECT_TRUE(DeleteObject(extra));
    EXPECT_EQ(GetObjectType(extra), 0u);
    // The DC still has the deleted bitmap selected, so the pixel memory must outlast the handle
    // until another bitmap replaces it.
    EXPECT_NE(SetPixel(dc, 1, 1, RGB(255, 255, 255)), CLR_INVALID);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_FALSE(DeleteObject(extra)) << "stale handle";
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects ignore deletion";
    EXPECT_NE(GetObjectType(GetStockObject(BLACK_BRUSH)), 0u);
  }
  EXPECT_EQ(platform::gdi::LiveObjectCount(), live);
}

TEST(Gdi, ScreenDcIsTheDisplaySurface) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // The display is expected to be 240 x 320 at 16 bits; a compatible bitmap takes its depth from
  // it below.
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 240);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 320);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
  HBITMAP compat = CreateCompatibleBitmap(screen, 10, 10);
  BITMAP bm{};
  GetObject(compat, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 16);
  EXPECT_EQ(bm.bmBits, nullptr) << "only DIB sections expose their pixels";
  DeleteObject(compat);
  // SelectObject returns the previous object, which shows that a screen DC starts out with the
  // white stock brush.
  EXPECT_EQ(SelectObject(screen, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// A band of a 24-bit top-down image copied onto a 565 surface: every target
// pixel either holds the image pixel the copy maps to it (narrowed to 565)
// or its old value when that image pixel is outside the image, outside the
// rows given or outside the target.  A small padded image, and one of the
// screen's width whose rows, without padding on either side, go as one run
// (with a band one column short, rows of a length the vector loop leaves a
// tail of).
TEST(Gdi, DibBandCopyMatchesPerPixelReference) {
  struct Case {
    const char* name;
    // The target position, the size, the image origin, then the first scan line supplied and how
    // many follow it.
    int dx, dy, w, h, sx, sy, start, lines;
    int sizeImageRows;  // 0: biSizeImage not set
  };
  struct Geometry {
    int w, h, tw, th;  // image and target sizes
    bool topDown;      // the target's row order
    std::vector<Case> cases;
  } const geometries[] = {
      {17,
       23,
       20,
       19,
       true,
       {
           {"whole band inside", 0, 0, 17, 19, 0, 2, 0, 23, 0},
           {"source origin lower, fewer rows given", 2, 1, 15, 18, 1, 5, 0, 12, 0},
           {"band starts at a later scan line", 0, 0, 17, 19, 0, 4, 3, 10, 0},
           {"target sticks out every edge", -4, -3, 30, 30, -2, -1, 0, 23, 0},
           {"rows given run past the image", 5, 5, 17, 23, 0, 0, 10, 50, 0},
           {"stated image size shorter than the rows", 0, 0, 17, 23, 0, 0, 0, 23, 6},
       }},
      {240,
       60,
       240,
       50,
       true,
       {
           {"screen-wide band, rows in one run", 0, 0, 240, 50, 0, 7, 0, 60, 0},
           {"screen-wide band from a later scan line", 0, 3, 240, 50, 0, 0, 5, 40, 0},
           {"one column short: a row at a time with a tail", 1, 0, 239, 50, 0, 2, 0, 60, 0},
           {"odd width inside", 13, 2, 77, 31, 5, 9, 0, 60, 0},
       }},
      {240, 60, 240, 50, false, {{"screen-wide band onto a bottom-up target", 0, 0, 240, 50, 0, 7, 0, 60, 0}}},
  };
  for (const Geometry& g : geometries) {
    // Image rows are padded to 4 bytes: 17 pixels are 51 bytes and take 52, while 240 pixels fill
    // 720 exactly. The second kind allows several rows to be copied as one run.
    const int kW = g.w, kH = g.h, kPitch = (kW * 3 + 3) & ~3, kTw = g.tw, kTh = g.th;
    std::vector<uint8_t> image(static_cast<size_t>(kPitch) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &image[static_cast<size_t>(y) * kPitch + 3 * x];
        // The three channels depend on x, y and both together, so a shifted row, a shifted column
        // or swapped channels change the pixels. The casts wrap values above 255.
        p[0] = static_cast<uint8_t>(x * 13 + 7);
        p[1] = static_cast<uint8_t>(y * 11 + 3 + x);
        p[2] = static_cast<uint8_t>(x * y + 40);
      }
    for (const Case& c : g.cases) {
      SCOPED_TRACE(c.name);
      void* px = nullptr;
      HBITMAP target = platform::testing::MakeDib(kTw, kTh, 16, &px, g.topDown);
      ASSERT_NE(target, nullptr);
      auto* t = static_cast<uint16_t*>(px);
      const int tPitch = ((kTw * 16 + 31) / 32) * 2;  // in 16-bit units
      // Fills the target, padding included, with a marker value that pixels outside the copied
      // area must still hold afterwards.
      for (int i = 0; i < tPitch * kTh; ++i) t[i] = 0x1234;
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, target);
      BITMAPINFO bmi{};
      bmi.bmiHeader.biSize = 40;
      bmi.bmiHeader.biWidth = kW;
      // A negative height marks the image rows as top-down.
      bmi.bmiHeader.biHeight = -kH;
      bmi.bmiHeader.biPlanes = 1;
      bmi.bmiHeader.biBitCount = 24;
      bmi.bmiHeader.biCompression = BI_RGB;
      bmi.bmiHeader.biSizeImage = static_cast<DWORD>(c.sizeImageRows * kPitch);
      // The pointer passed is the first supplied row, not the start of the image: with start 3 and
      // pitch 52 it lies 156 bytes in. The minimum keeps it within the vector's range.
      const uint8_t* band = image.data() + static_cast<size_t>(std::min(c.start, kH)) * kPitch;
      // The return value is the number of lines given, not the number drawn: the case with 50
      // lines from row 10 returns 50 although the image has just 13 left.
      EXPECT_EQ(
          SetDIBitsToDevice(dc, c.dx, c.dy, c.w, c.h, c.sx, c.sy, c.start, c.lines, band, &bmi, DIB_RGB_COLORS),
          c.lines);
      SelectObject(dc, old);
      DeleteDC(dc);
      // One past the last image row that may be copied. Start 10 with 50 lines stops at the
      // image's 23 rows, and a stated size of 6 rows from start 0 stops at 6.
      int rowHi = std::min(c.start + c.lines, kH);
      if (c.sizeImageRows) rowHi = std::min(rowHi, c.start + c.sizeImageRows);
      int wrong = 0;
      for (int y = 0; y < kTh; ++y)
        for (int x = 0; x < kTw; ++x) {
          // Goes backwards from target to image. With sy 4, start 3 and 10 lines, target rows 0 to
          // 8 take image rows 4 to 12, and the rows below keep the marker.
          const int ix = x - c.dx + c.sx, iy = y - c.dy + c.sy;
          uint16_t want = 0x1234;
          if (x - c.dx >= 0 && x - c.dx < c.w && y - c.dy >= 0 && y - c.dy < c.h && ix >= 0 && ix < kW &&
              iy >= c.start && iy < rowHi) {
            const uint8_t* p = &image[static_cast<size_t>(iy) * kPitch + 3 * ix];
            want = static_cast<uint16_t>(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3));
          }
          // Wrong pixels are counted and checked once per case, so a bad copy gives one failure. t
          // reads the bitmap's memory directly, which is why the target is deleted after this
          // loop.
          wrong += t[(g.topDown ? y : kTh - 1 - y) * tPitch + x] != want;
        }
      EXPECT_EQ(wrong, 0);
      DeleteObject(target);
    }
  }
}

TEST(Gdi, DibBandCopyRefusesWhatItCannotRead) {
  HDC screen = GetDC(nullptr);
  // Big enough for the largest valid read: four rows of 12 bytes are 48.
  uint8_t pixels[64] = {};
  BITMAPINFO bmi{};
  bmi.bmiHeader = {40, 4, -4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 4, 4, 0, 0, 0, 4, nullptr, &bmi, DIB_RGB_COLORS), 0) << "no pixels";
  EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 4, 4, 0, 0, 0, 4, pixels, nullptr, DIB_RGB_COLORS), 0) << "no header";
  // Each refusal changes one thing, and the field is put back before the next, so every failure
  // has a single cause.
  bmi.bmiHeader.biHeight = 4;
  EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 4, 4, 0, 0, 0, 4, pixels, &bmi, DIB_RGB_COLORS), 0) << "bottom-up";
  bmi.bmiHeader.biHeight = -4;
  bmi.bmiHeader.biBitCount = 16;
  EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 4, 4, 0, 0, 0, 4, pixels, &bmi, DIB_RGB_COLORS), 0) << "16 bits";
  bmi.bmiHeader.biBitCount = 24;
  EXPECT_EQ(SetDIBitsToDevice(reinterpret_cast<HDC>(0x7777), 0, 0, 4, 4, 0, 0, 0, 4, pixels, &bmi, DIB_RGB_COLORS),
            0)
      << "stale DC";
  // The same header and pixels succeed with a valid DC, which shows that the refusals above came
  // from the changed argument.
  EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 4, 4, 0, 0, 0, 4, pixels, &bmi, DIB_RGB_COLORS), 4);
  ReleaseDC(nullptr, screen);
}

}  // namespace
