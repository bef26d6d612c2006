// Block transfers: BitBlt, PatBlt, StretchBlt, TransparentBlt/TransparentImage
// and AlphaBlend, all through one clipped, nearest-sample walk: pixman for
// the unstretched copies and per-pixel blends, typed row loops for the rest
// of the direct formats, a pixel at a time for palette and monochrome.

#include <algorithm>
#include <mutex>
#include <cstring>
#include <type_traits>
#include <vector>

#include <pixman.h>

#include "GdiObjects.h"
#include "platform/Kernel.h"

using namespace platform::ui;

namespace {

enum class Op { Rop, Key, Blend };

struct BlitJob {
  Op op = Op::Rop;
  DWORD rop = SRCCOPY;
  uint32_t patternRaw = 0;  // brush colour in the target's format
  COLORREF key = 0;
  BLENDFUNCTION blend{};
};

bool RopUsesSource(DWORD rop) {
  return rop != PATCOPY && rop != PATINVERT && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS;
}

bool KnownRop(DWORD rop) {
  switch (rop) {
    case SRCCOPY: case SRCPAINT: case SRCAND: case SRCINVERT: case SRCERASE: case NOTSRCCOPY:
    case NOTSRCERASE: case MERGEPAINT: case PATCOPY: case PATINVERT: case DSTINVERT: case BLACKNESS:
    case WHITENESS: return true;
  }
  return false;
}

inline uint32_t ApplyRop(DWORD rop, uint32_t s, uint32_t d, uint32_t p, uint32_t black, uint32_t white) {
  switch (rop) {
    case SRCCOPY: return s;
    case SRCPAINT: return s | d;
    case SRCAND: return s & d;
    case SRCINVERT: return s ^ d;
    case SRCERASE: return s & ~d;
    case NOTSRCCOPY: return ~s;
    case NOTSRCERASE: return ~(s | d);
    case MERGEPAINT: return ~s | d;
    case PATCOPY: return p;
    case PATINVERT: return p ^ d;
    case DSTINVERT: return ~d;
    case BLACKNESS: return black;
    case WHITENESS: return white;
  }
  return d;
}

// v / 255 rounded to nearest, exact for 0 … 65535.
inline uint32_t Div255(uint32_t v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}

// One 8-bit channel of a blend; sa = effective source alpha (0 … 255).
inline uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t k, uint32_t sa, bool perPixel) {
  uint32_t v = perPixel ? Div255(s * k) + Div255(d * (255 - sa)) : Div255(s * k + d * (255 - k));
  return v > 255 ? 255 : v;
}

inline uint32_t BlendArgb(uint32_t s, uint32_t d, uint32_t k, bool perPixel) {
  uint32_t sa = perPixel ? Div255((s >> 24) * k) : k;
  uint32_t out = 0;
  for (int sh = 0; sh < 24; sh += 8)
    out |= BlendChannel((s >> sh) & 0xFF, (d >> sh) & 0xFF, k, sa, perPixel) << sh;
  uint32_t da = d >> 24;
  uint32_t oa = perPixel ? std::min<uint32_t>(255, sa + Div255(da * (255 - sa))) : Div255((s >> 24) * k + da * (255 - k));
  return out | (oa << 24);
}

uint32_t RopMask(const Surface& s) {
  int b = s.bpp();
  return b >= 32 ? 0xFFFFFFFFu : ((1u << b) - 1);
}

bool Direct(PixelFormat f) { return f != PixelFormat::Mono1 && f != PixelFormat::Pal8; }

// Typed access to the direct formats, so the row loops below compile to
// plain loads and stores.  Raw values as Surface::GetRaw gives them; rows
// are 4-byte aligned (Surface invariant 1).
struct Px555 {
  static uint32_t Load(const uint8_t* row, int x) { return reinterpret_cast<const uint16_t*>(row)[x]; }
  static void Store(uint8_t* row, int x, uint32_t raw) {
    reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(raw);
  }
  static uint32_t ToArgb(uint32_t raw) { return Rgb555ToArgb(static_cast<uint16_t>(raw)); }
  static uint32_t FromArgb(uint32_t c) { return ArgbToRgb555(c); }
};
struct Px565 : Px555 {
  static uint32_t ToArgb(uint32_t raw) { return Rgb565ToArgb(static_cast<uint16_t>(raw)); }
  static uint32_t FromArgb(uint32_t c) { return ArgbToRgb565(c); }
};
struct Px24 {
  static uint32_t Load(const uint8_t* row, int x) {
    const uint8_t* p = row + 3 * x;
    return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
  }
  static void Store(uint8_t* row, int x, uint32_t raw) {
    uint8_t* p = row + 3 * x;
    p[0] = raw & 0xFF;
    p[1] = (raw >> 8) & 0xFF;
    p[2] = (raw >> 16) & 0xFF;
  }
  static uint32_t ToArgb(uint32_t raw) { return 0xFF000000u | raw; }
  static uint32_t FromArgb(uint32_t c) { return c & 0xFFFFFF; }
};
struct Px32 {
  static uint32_t Load(const uint8_t* row, int x) { return reinterpret_cast<const uint32_t*>(row)[x]; }
  static void Store(uint8_t* row, int x, uint32_t raw) { reinterpret_cast<uint32_t*>(row)[x] = raw; }
  static uint32_t ToArgb(uint32_t raw) { return raw; }
  static uint32_t FromArgb(uint32_t c) { return c; }
};

template <class S, class D>
inline uint32_t Convert(uint32_t raw) {
  if constexpr (std::is_same_v<S, D>) {
    return raw;
  } else {
    return D::FromArgb(S::ToArgb(raw));
  }
}

// One destination row segment of a blit: n pixels from column dx0; the
// source column of pixel c is map[c] when stretched, sx0 + c otherwise.
struct RowJob {
  const uint8_t* src;
  uint8_t* dst;
  const int* map;
  int sx0, dx0, n;
  uint32_t key;    // colour key as a raw source value (low 24 bits)
  uint32_t k;      // constant alpha
  uint32_t* buf;   // n scratch values
};
using RowFn = void (*)(const RowJob&);

// The kernels copy the job into locals first: their stores could otherwise
// alias the job's fields and force a reload per pixel.
#define CORVANE_ROW_LOCALS                     \
  const uint8_t* const src = r.src;            \
  uint8_t* const dst = r.dst;                  \
  const int* const map = r.map;                \
  const int sx0 = r.sx0, dx0 = r.dx0, n = r.n; \
  (void)map;                                   \
  (void)sx0
#define CORVANE_SRC_X(c) (Mapped ? map[c] : sx0 + (c))

template <class S, class D, bool Mapped>
struct CopyRow {
  static void Run(const RowJob& r) {
    CORVANE_ROW_LOCALS;
    for (int c = 0; c < n; ++c) D::Store(dst, dx0 + c, Convert<S, D>(S::Load(src, CORVANE_SRC_X(c))));
  }
};

// Stretched copies within one format: a gather through the column map.
template <class T>
void GatherSame(const T* s, const int* map, T* d, int n) {
  int c = 0;
  for (; c + 4 <= n; c += 4) {
    T a = s[map[c]], b = s[map[c + 1]], e = s[map[c + 2]], f = s[map[c + 3]];
    d[c] = a;
    d[c + 1] = b;
    d[c + 2] = e;
    d[c + 3] = f;
  }
  for (; c < n; ++c) d[c] = s[map[c]];
}
template <>
struct CopyRow<Px565, Px565, true> {
  static void Run(const RowJob& r) {
    GatherSame(reinterpret_cast<const uint16_t*>(r.src), r.map, reinterpret_cast<uint16_t*>(r.dst) + r.dx0, r.n);
  }
};
template <>
struct CopyRow<Px555, Px555, true> {
  static void Run(const RowJob& r) { CopyRow<Px565, Px565, true>::Run(r); }
};
template <>
struct CopyRow<Px32, Px32, true> {
  static void Run(const RowJob& r) {
    GatherSame(reinterpret_cast<const uint32_t*>(r.src), r.map, reinterpret_cast<uint32_t*>(r.dst) + r.dx0, r.n);
  }
};

template <class S, class D, bool Mapped>
struct KeyRow {
  static void Run(const RowJob& r) {
    CORVANE_ROW_LOCALS;
    const uint32_t key = r.key;
    for (int c = 0; c < n; ++c) {
      uint32_t s = S::Load(src, CORVANE_SRC_X(c));
      if ((s & 0xFFFFFF) != key) D::Store(dst, dx0 + c, Convert<S, D>(s));
    }
  }
};

// One format, one to one: every pixel is rewritten, keyed ones with their
// own value, so the loop has no branch and vectorises.
template <class T>
void KeySame(const RowJob& r) {
  const T* s = reinterpret_cast<const T*>(r.src) + r.sx0;
  T* d = reinterpret_cast<T*>(r.dst) + r.dx0;
  const T key = static_cast<T>(r.key);
  const T colour = static_cast<T>(0xFFFFFF);
  const int n = r.n;
  for (int c = 0; c < n; ++c) d[c] = (s[c] & colour) != key ? s[c] : d[c];
}
template <>
struct KeyRow<Px565, Px565, false> {
  static void Run(const RowJob& r) { KeySame<uint16_t>(r); }
};
template <>
struct KeyRow<Px555, Px555, false> {
  static void Run(const RowJob& r) { KeySame<uint16_t>(r); }
};
template <>
struct KeyRow<Px32, Px32, false> {
  static void Run(const RowJob& r) { KeySame<uint32_t>(r); }
};

template <class S, class D, bool Mapped>
struct ConstAlphaRow {
  static void Run(const RowJob& r) {
    CORVANE_ROW_LOCALS;
    const uint32_t k = r.k;
    for (int c = 0; c < n; ++c) {
      uint32_t s = S::ToArgb(S::Load(src, CORVANE_SRC_X(c)));
      uint32_t d = D::ToArgb(D::Load(dst, dx0 + c));
      D::Store(dst, dx0 + c, D::FromArgb(BlendArgb(s, d, k, false)));
    }
  }
};

// d = (s·k + d·(255 − k)) / 255 rounded, byte by byte; in 16-bit lanes,
// twice as many a step where the processor has AVX2.
inline __attribute__((always_inline)) void BlendBytesBody(const uint8_t* s, uint8_t* d, int bytes, uint16_t k) {
  const uint16_t rest = static_cast<uint16_t>(255 - k);
  for (int i = 0; i < bytes; ++i) {
    uint16_t v = static_cast<uint16_t>(s[i] * k + d[i] * rest + 128);
    d[i] = static_cast<uint8_t>(static_cast<uint16_t>(v + (v >> 8)) >> 8);
  }
}

// The AVX2 variants are chosen by a processor check at first use, never by
// an ifunc: ifunc resolvers run while the program loads, before a sanitizer's
// runtime (ThreadSanitizer's above all) is ready for instrumented code.
#if defined(__x86_64__) || defined(__i386__)
#define CORVANE_BLIT_AVX2 1
#endif

#ifdef CORVANE_BLIT_AVX2
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
__attribute__((target("avx2"))) void BlendBytesAvx2(const uint8_t* s, uint8_t* d, int bytes, uint16_t k) {
  BlendBytesBody(s, d, bytes, k);
}
#endif
void BlendBytesPlain(const uint8_t* s, uint8_t* d, int bytes, uint16_t k) { BlendBytesBody(s, d, bytes, k); }

void BlendBytes(const uint8_t* s, uint8_t* d, int bytes, uint16_t k) {
#ifdef CORVANE_BLIT_AVX2
  if (HasAvx2()) return BlendBytesAvx2(s, d, bytes, k);
#endif
  BlendBytesPlain(s, d, bytes, k);
}

// 24-bit BGR onto 565, n pixels: each channel's top bits kept, as
// ArgbToRgb565 does.  The three-byte stride vectorises with AVX2's byte
// shuffles, and about three times faster again with AVX-512's byte
// permutes (VBMI); the plain variant serves processors without either.
inline __attribute__((always_inline)) void Narrow24To565Body(const uint8_t* __restrict s, uint16_t* __restrict d,
                                                             long n) {
  for (long x = 0; x < n; ++x)
    d[x] = static_cast<uint16_t>(((s[3 * x + 2] & 0xF8) << 8) | ((s[3 * x + 1] & 0xFC) << 3) | (s[3 * x] >> 3));
}
#ifdef CORVANE_BLIT_AVX2
__attribute__((target("avx2"))) void Narrow24To565Avx2(const uint8_t* s, uint16_t* d, long n) {
  Narrow24To565Body(s, d, n);
}
__attribute__((target("avx512bw,avx512vl,avx512vbmi"))) void Narrow24To565Vbmi(const uint8_t* s, uint16_t* d,
                                                                                  long n) {
  Narrow24To565Body(s, d, n);
}
inline bool HasAvx512Bw() {
  static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return has;
}
inline bool HasVbmi() {
  static const bool has = HasAvx512Bw() && __builtin_cpu_supports("avx512vbmi");
  return has;
}
#endif
void Narrow24To565Plain(const uint8_t* s, uint16_t* d, long n) { Narrow24To565Body(s, d, n); }

void Narrow24To565(const uint8_t* s, uint16_t* d, long n) {
#ifdef CORVANE_BLIT_AVX2
  if (HasVbmi()) return Narrow24To565Vbmi(s, d, n);
  if (HasAvx2()) return Narrow24To565Avx2(s, d, n);
#endif
  Narrow24To565Plain(s, d, n);
}

// 32 bits onto 32 bits: all four bytes follow the same rule.
template <>
struct ConstAlphaRow<Px32, Px32, false> {
  static void Run(const RowJob& r) {
    BlendBytes(r.src + 4 * static_cast<size_t>(r.sx0), r.dst + 4 * static_cast<size_t>(r.dx0), 4 * r.n,
               static_cast<uint16_t>(r.k));
  }
};

// 565 onto 565, the screen's overlays, one to one: channels widened as
// Rgb565ToArgb does, blended as above and narrowed by truncation, all in
// 16-bit lanes.
inline __attribute__((always_inline)) void Blend565Body(const uint16_t* s, uint16_t* d, int n, uint16_t k) {
  const uint16_t rest = static_cast<uint16_t>(255 - k);
  auto mix = [k, rest](uint16_t a, uint16_t b) {
    uint16_t v = static_cast<uint16_t>(a * k + b * rest + 128);
    return static_cast<uint16_t>(static_cast<uint16_t>(v + (v >> 8)) >> 8);
  };
  for (int c = 0; c < n; ++c) {
    uint16_t p = s[c], q = d[c];
    uint16_t pr = p >> 11, pg = (p >> 5) & 63, pb = p & 31, qr = q >> 11, qg = (q >> 5) & 63, qb = q & 31;
    uint16_t red = mix(static_cast<uint16_t>((pr << 3) | (pr >> 2)), static_cast<uint16_t>((qr << 3) | (qr >> 2)));
    uint16_t green = mix(static_cast<uint16_t>((pg << 2) | (pg >> 4)), static_cast<uint16_t>((qg << 2) | (qg >> 4)));
    uint16_t blue = mix(static_cast<uint16_t>((pb << 3) | (pb >> 2)), static_cast<uint16_t>((qb << 3) | (qb >> 2)));
    d[c] = static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
  }
}

#ifdef CORVANE_BLIT_AVX2
__attribute__((target("avx2"))) void Blend565Avx2(const uint16_t* s, uint16_t* d, int n, uint16_t k) {
  Blend565Body(s, d, n, k);
}
__attribute__((target("avx512bw,avx512vl"))) void Blend565Avx512(const uint16_t* s, uint16_t* d, int n,
                                                                 uint16_t k) {
  Blend565Body(s, d, n, k);
}
#endif
void Blend565Plain(const uint16_t* s, uint16_t* d, int n, uint16_t k) { Blend565Body(s, d, n, k); }

void Blend565(const uint16_t* s, uint16_t* d, int n, uint16_t k) {
#ifdef CORVANE_BLIT_AVX2
  if (HasAvx512Bw()) return Blend565Avx512(s, d, n, k);
  if (HasAvx2()) return Blend565Avx2(s, d, n, k);
#endif
  Blend565Plain(s, d, n, k);
}

template <>
struct ConstAlphaRow<Px565, Px565, false> {
  static void Run(const RowJob& r) {
    Blend565(reinterpret_cast<const uint16_t*>(r.src) + r.sx0, reinterpret_cast<uint16_t*>(r.dst) + r.dx0, r.n,
             static_cast<uint16_t>(r.k));
  }
};

// Stretched: the same per pixel.
template <>
struct ConstAlphaRow<Px565, Px565, true> {
  static uint32_t Mix(uint32_t s, uint32_t d, uint32_t k, uint32_t rest) {
    uint32_t v = s * k + d * rest + 128;
    return (v + (v >> 8)) >> 8;
  }
  static void Run(const RowJob& r) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(r.src);
    uint16_t* d = reinterpret_cast<uint16_t*>(r.dst) + r.dx0;
    const int* const map = r.map;
    const int n = r.n;
    const uint32_t k = r.k, rest = 255 - r.k;
    for (int c = 0; c < n; ++c) {
      uint32_t p = s[map[c]], q = d[c];
      uint32_t red = Mix(Expand5(p >> 11), Expand5(q >> 11), k, rest);
      uint32_t green = Mix(Expand6((p >> 5) & 63), Expand6((q >> 5) & 63), k, rest);
      uint32_t blue = Mix(Expand5(p & 31), Expand5(q & 31), k, rest);
      d[c] = static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
    }
  }
};

template <class S, class D, bool Mapped>
struct PixelAlphaRow {
  static void Run(const RowJob& r) {
    CORVANE_ROW_LOCALS;
    const uint32_t k = r.k;
    for (int c = 0; c < n; ++c) {
      uint32_t s = S::Load(src, CORVANE_SRC_X(c));
      if (s == 0) continue;  // fully transparent, nothing to add
      uint32_t d = D::ToArgb(D::Load(dst, dx0 + c));
      D::Store(dst, dx0 + c, D::FromArgb(BlendArgb(S::ToArgb(s), d, k, true)));
    }
  }
};

// The source row in the destination's raw values, for the raster operations.
template <class S, class D, bool Mapped>
struct ConvertRow {
  static void Run(const RowJob& r) {
    CORVANE_ROW_LOCALS;
    uint32_t* const buf = r.buf;
    (void)dst;
    (void)dx0;
    for (int c = 0; c < n; ++c) buf[c] = Convert<S, D>(S::Load(src, CORVANE_SRC_X(c)));
  }
};

#undef CORVANE_SRC_X
#undef CORVANE_ROW_LOCALS

template <template <class, class, bool> class K, class S, bool Mapped>
RowFn PickDst(PixelFormat d) {
  switch (d) {
    case PixelFormat::Rgb555: return &K<S, Px555, Mapped>::Run;
    case PixelFormat::Rgb565: return &K<S, Px565, Mapped>::Run;
    case PixelFormat::Bgr24: return &K<S, Px24, Mapped>::Run;
    case PixelFormat::Bgra32: return &K<S, Px32, Mapped>::Run;
    default: return nullptr;
  }
}

template <template <class, class, bool> class K, bool Mapped>
RowFn PickSrc(PixelFormat s, PixelFormat d) {
  switch (s) {
    case PixelFormat::Rgb555: return PickDst<K, Px555, Mapped>(d);
    case PixelFormat::Rgb565: return PickDst<K, Px565, Mapped>(d);
    case PixelFormat::Bgr24: return PickDst<K, Px24, Mapped>(d);
    case PixelFormat::Bgra32: return PickDst<K, Px32, Mapped>(d);
    default: return nullptr;
  }
}

// The row loop of kernel K for the formats s → d; null for palette formats.
template <template <class, class, bool> class K>
RowFn Pick(PixelFormat s, PixelFormat d, bool mapped) {
  return mapped ? PickSrc<K, true>(s, d) : PickSrc<K, false>(s, d);
}

// A raster operation over n raw values: d[c] = f(s[c], d[c]).  S and D
// are the element types (the target's width, which keeps the result inside
// the target's bits): a source of the target's own format is read in
// place, any other through a row converted to the target's raw values.
template <class S, class D>
void RopLoop(DWORD rop, const S* __restrict s, D* __restrict d, int n, uint32_t p, uint32_t black, uint32_t white) {
  auto each = [&](auto f) {
    if (s) {
      for (int c = 0; c < n; ++c) d[c] = static_cast<D>(f(static_cast<uint32_t>(s[c]), d[c]));
    } else {
      for (int c = 0; c < n; ++c) d[c] = static_cast<D>(f(0u, d[c]));
    }
  };
  switch (rop) {
    case SRCCOPY: each([](uint32_t s, uint32_t) { return s; }); break;
    case SRCPAINT: each([](uint32_t s, uint32_t d) { return s | d; }); break;
    case SRCAND: each([](uint32_t s, uint32_t d) { return s & d; }); break;
    case SRCINVERT: each([](uint32_t s, uint32_t d) { return s ^ d; }); break;
    case SRCERASE: each([](uint32_t s, uint32_t d) { return s & ~d; }); break;
    case NOTSRCCOPY: each([](uint32_t s, uint32_t) { return ~s; }); break;
    case NOTSRCERASE: each([](uint32_t s, uint32_t d) { return ~(s | d); }); break;
    case MERGEPAINT: each([](uint32_t s, uint32_t d) { return ~s | d; }); break;
    case PATCOPY: each([p](uint32_t, uint32_t) { return p; }); break;
    case PATINVERT: each([p](uint32_t, uint32_t d) { return p ^ d; }); break;
    case DSTINVERT: each([](uint32_t, uint32_t d) { return ~d; }); break;
    case BLACKNESS: each([black](uint32_t, uint32_t) { return black; }); break;
    case WHITENESS: each([white](uint32_t, uint32_t) { return white; }); break;
  }
}

// The 24-bit target: through a row of 32-bit raw values.
void RopRow24(DWORD rop, const uint32_t* s, uint8_t* row, int dx0, int n, uint32_t p, uint32_t black,
              uint32_t white, uint32_t* tmp) {
  for (int c = 0; c < n; ++c) tmp[c] = Px24::Load(row, dx0 + c);
  RopLoop(rop, s, tmp, n, p, black, white);
  for (int c = 0; c < n; ++c) Px24::Store(row, dx0 + c, tmp[c]);
}

// Solid fills of the 16- and 32-bit formats; false for the others.
bool PixmanFill(Surface* d, int x0, int y0, int n, int rows, uint32_t raw) {
  int bpp = d->bpp();
  if (bpp != 16 && bpp != 32) return false;
  int top = d->topDown() ? y0 : d->height() - (y0 + rows);  // first row in memory
  return pixman_fill(reinterpret_cast<uint32_t*>(d->bits()), d->stride() / 4, bpp, x0, top, n, rows, raw);
}

// Same-format copy without stretching: whole rows at once.
bool SameFormatCopy(const Surface& src, const Surface& dst) {
  if (src.format() != dst.format()) return false;
  if (src.format() == PixelFormat::Mono1) return false;  // sub-byte positions
  if (src.format() == PixelFormat::Pal8) return src.palette().size() == dst.palette().size() &&
                                                std::memcmp(src.palette().data(), dst.palette().data(),
                                                            src.palette().size() * sizeof(RGBQUAD)) == 0;
  return true;
}

// Unstretched copies between direct formats and per-pixel alpha through
// pixman, whose results are those of our per-pixel rules bit for bit
// (conversions widen by repeating the top bits and narrow by truncation;
// the premultiplied blend rounds each product once).  Constant alpha stays
// ours: our rule rounds the sum of both products once, pixman each product.
// False when pixman cannot take the job.
bool PixmanTransfer(const Surface& s, int sx, int sy, Surface* d, int dx, int dy, int w, int h, const BlitJob& job) {
  pixman_image_t* si = s.Pixman();
  pixman_image_t* di = d->Pixman();
  if (!si || !di) return false;
  if (job.op == Op::Rop) {
    pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, sx, sy, 0, 0, dx, dy, w, h);
    return true;
  }
  uint32_t k = job.blend.SourceConstantAlpha;
  if (k == 0) return true;  // adds nothing
  pixman_image_t* mask = nullptr;
  if (k < 255) {
    pixman_color_t c{0, 0, 0, static_cast<uint16_t>(k * 257)};
    mask = pixman_image_create_solid_fill(&c);
    if (!mask) return false;
  }
  pixman_image_composite32(PIXMAN_OP_OVER, si, mask, di, sx, sy, 0, 0, dx, dy, w, h);
  if (mask) pixman_image_unref(mask);
  return true;
}

// floor((2i + 1)·s / (2d)) for i = first, first + 1, …: the nearest-sample
// source offset of destination offset i when d pixels show s, stepped
// without a division.  s, d > 0, first >= 0.
class Sampler {
 public:
  Sampler(long s, long d, long first) : den_(2 * d), stepQ_(2 * s / den_), stepR_(2 * s % den_) {
    long num = (2 * first + 1) * s;
    q_ = num / den_;
    r_ = num % den_;
  }
  long value() const { return q_; }
  void Next() {
    q_ += stepQ_;
    r_ += stepR_;
    if (r_ >= den_) {
      r_ -= den_;
      ++q_;
    }
  }

 private:
  long den_, stepQ_, stepR_, q_, r_;
};

// The walk.  dst/src logical rectangles are mapped to surface pixels through
// their targets; every destination pixel inside the destination clip samples
// source pixel (2i+1)·ws/(2·wd) and is skipped when that lies outside the
// source clip.  As that sampling never decreases, the pixels that sample
// inside the source clip form one run of columns and one run of rows,
// worked out once per blit.
BOOL TransferUnlocked(const Target& dt, int dx, int dy, int dw, int dh, const Target* st, int sx, int sy, int sw,
                      int sh, const BlitJob& job);

// A blit onto or from the screen holds the screen lock for its whole copy.
BOOL Transfer(const Target& dt, int dx, int dy, int dw, int dh, const Target* st, int sx, int sy, int sw, int sh,
              const BlitJob& job) {
  static Surface* const screen = ScreenSurface().get();
  if (dt.surface == screen || (st && st->surface == screen)) {
    std::lock_guard<std::recursive_mutex> g(ScreenMutex());
    return TransferUnlocked(dt, dx, dy, dw, dh, st, sx, sy, sw, sh, job);
  }
  return TransferUnlocked(dt, dx, dy, dw, dh, st, sx, sy, sw, sh, job);
}

BOOL TransferUnlocked(const Target& dt, int dx, int dy, int dw, int dh, const Target* st, int sx, int sy, int sw,
                      int sh, const BlitJob& job) {
  if (dw <= 0 || dh <= 0) return dw == 0 || dh == 0 ? TRUE : FALSE;
  RECT drect{dx + dt.ox, dy + dt.oy, dx + dt.ox + dw, dy + dt.oy + dh}, dclip;
  if (!IntersectR(drect, dt.clip, &dclip)) return TRUE;
  Surface* d = dt.surface;
  bool needSrc = st != nullptr;

  // Copying within one surface: read from a snapshot of the source rectangle.
  std::unique_ptr<Surface> snapshot;
  Target local;
  if (needSrc && st->surface == d) {
    RECT srect{sx + st->ox, sy + st->oy, sx + st->ox + sw, sy + st->oy + sh}, sclip;
    if (!IntersectR(srect, st->clip, &sclip)) return TRUE;
    snapshot = Surface::Create(sclip.right - sclip.left, sclip.bottom - sclip.top, d->format(), true);
    if (!snapshot) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    snapshot->palette() = d->palette();
    size_t bytes = (static_cast<size_t>(sclip.right - sclip.left) * d->bpp() + 7) / 8;
    for (int y = sclip.top; y < sclip.bottom; ++y) {
      if (d->bpp() >= 8) {
        std::memcpy(snapshot->Row(y - sclip.top), d->Row(y) + static_cast<size_t>(sclip.left) * d->bpp() / 8, bytes);
      } else {
        for (int x = sclip.left; x < sclip.right; ++x) snapshot->SetRaw(x - sclip.left, y - sclip.top, d->GetRaw(x, y));
      }
    }
    local.surface = snapshot.get();
    local.ox = st->ox - sclip.left;
    local.oy = st->oy - sclip.top;
    local.clip = RECT{0, 0, snapshot->width(), snapshot->height()};
    st = &local;
  }

  const Surface* s = needSrc ? st->surface : nullptr;
  bool stretchX = needSrc && sw != dw, stretchY = needSrc && sh != dh;
  // Destination columns [c0, c1) (relative to dclip.left) sample inside the
  // source clip; colMap holds their source columns (surface pixels).
  int cols = dclip.right - dclip.left;
  int c0 = 0, c1 = cols;
  std::vector<int> colMap;
  int sx0 = 0;  // unstretched: source column of destination column c0
  if (needSrc) {
    auto sourceX = [&](int c) {
      long i = dclip.left + c - drect.left;
      return sx + (stretchX ? (2 * i + 1) * sw / (2L * dw) : i) + st->ox;
    };
    while (c0 < c1 && sourceX(c0) < st->clip.left) ++c0;
    while (c1 > c0 && sourceX(c1 - 1) >= st->clip.right) --c1;
    if (c0 == c1) return TRUE;
    if (stretchX) {
      colMap.resize(c1 - c0);
      Sampler sample(sw, dw, dclip.left + c0 - drect.left);
      for (int& x : colMap) {
        x = static_cast<int>(sx + sample.value() + st->ox);
        sample.Next();
      }
    } else {
      sx0 = static_cast<int>(sourceX(c0));
    }
  }
  auto sourceRow = [&](int y) {
    long i = y - drect.top;
    return sy + (stretchY ? (2 * i + 1) * sh / (2L * dh) : i) + st->oy;
  };
  int y0 = dclip.top, y1 = dclip.bottom;
  if (needSrc) {
    while (y0 < y1 && sourceRow(y0) < st->clip.top) ++y0;
    while (y1 > y0 && sourceRow(y1 - 1) >= st->clip.bottom) --y1;
    if (y0 == y1) return TRUE;
  }
  int x0 = dclip.left + c0, n = c1 - c0;
  bool perPixel = job.op == Op::Blend && (job.blend.AlphaFormat & AC_SRC_ALPHA);
  uint32_t k = job.blend.SourceConstantAlpha;
  bool copy = needSrc && job.op == Op::Rop && job.rop == SRCCOPY;
  bool direct = Direct(d->format()) && (!needSrc || Direct(s->format()));

  // Unstretched copies of one format: one memcpy for the whole block when
  // both sides' rows follow each other without a gap; otherwise pixman's
  // copy, which beats a memcpy call per row on the screen's short rows;
  // a memcpy per row for the palette format.
  if (copy && !stretchX && !stretchY && SameFormatCopy(*s, *d)) {
    size_t bytes = n * static_cast<size_t>(d->bpp() / 8);
    uint8_t* to = d->Row(y0) + static_cast<size_t>(x0) * (d->bpp() / 8);
    const uint8_t* from = s->Row(static_cast<int>(sourceRow(y0))) + static_cast<size_t>(sx0) * (d->bpp() / 8);
    ptrdiff_t toStep = d->topDown() ? d->stride() : -d->stride();
    ptrdiff_t fromStep = s->topDown() ? s->stride() : -s->stride();
    int rows = y1 - y0;
    if (toStep == static_cast<ptrdiff_t>(bytes) && fromStep == toStep) {
      std::memcpy(to, from, bytes * rows);
    } else if (!direct || !PixmanTransfer(*s, sx0, static_cast<int>(sourceRow(y0)), d, x0, y0, n, rows, job)) {
      for (int i = 0; i < rows; ++i, to += toStep, from += fromStep) std::memcpy(to, from, bytes);
    }
    d->Touch();
    return TRUE;
  }
  if (direct && (copy || perPixel) && !stretchX && !stretchY &&
      PixmanTransfer(*s, sx0, static_cast<int>(sourceRow(y0)), d, x0, y0, n, y1 - y0, job)) {
    d->Touch();
    return TRUE;
  }
  if (direct) {
    uint32_t black = d->ArgbToRaw(0xFF000000u), white = d->ArgbToRaw(0xFFFFFFFFu);
    if (!needSrc && (job.rop == PATCOPY || job.rop == BLACKNESS || job.rop == WHITENESS)) {
      uint32_t raw = job.rop == PATCOPY ? job.patternRaw : job.rop == BLACKNESS ? black : white;
      if (PixmanFill(d, x0, y0, n, y1 - y0, raw)) {
        d->Touch();
        return TRUE;
      }
    }
    RowFn row = nullptr;
    bool rop = false, ropInPlace = false;
    if (job.op == Op::Key) {
      row = Pick<KeyRow>(s->format(), d->format(), stretchX);
    } else if (job.op == Op::Blend) {
      row = perPixel ? Pick<PixelAlphaRow>(s->format(), d->format(), stretchX)
                     : Pick<ConstAlphaRow>(s->format(), d->format(), stretchX);
    } else if (copy) {
      row = Pick<CopyRow>(s->format(), d->format(), stretchX);
    } else {
      rop = true;
      // A source of the target's format (not 24 bits) is combined in place.
      ropInPlace = needSrc && !stretchX && s->format() == d->format() && d->bpp() != 24;
      if (needSrc && !ropInPlace) row = Pick<ConvertRow>(s->format(), d->format(), stretchX);
      // Rows without a gap between them on both sides: one pass over the
      // block, as one long row.
      ptrdiff_t bytes = static_cast<ptrdiff_t>(n) * (d->bpp() / 8);
      ptrdiff_t toStep = d->topDown() ? d->stride() : -d->stride();
      bool gapless = d->bpp() != 24 && !stretchY && toStep == bytes &&
                     (!needSrc || (ropInPlace && (s->topDown() ? s->stride() : -s->stride()) == toStep));
      if (gapless) {
        long rows = y1 - y0;
        uint8_t* to = d->Row(y0) + static_cast<size_t>(x0) * (d->bpp() / 8);
        const uint8_t* from = needSrc ? s->Row(static_cast<int>(sourceRow(y0))) + static_cast<size_t>(sx0) * (d->bpp() / 8)
                                      : nullptr;
        int count = static_cast<int>(n * rows);
        if (d->bpp() == 16) {
          RopLoop(job.rop, reinterpret_cast<const uint16_t*>(from), reinterpret_cast<uint16_t*>(to), count,
                  job.patternRaw, black, white);
        } else {
          RopLoop(job.rop, reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to), count,
                  job.patternRaw, black, white);
        }
        d->Touch();
        return TRUE;
      }
    }
    std::vector<uint32_t> buf(rop ? 2 * static_cast<size_t>(n) : 0);
    RowJob r{nullptr, nullptr, colMap.data(), sx0, x0, n, 0, k, buf.data()};
    if (job.op == Op::Key) r.key = s->ArgbToRaw(ColorrefToArgb(job.key)) & 0xFFFFFF;
    const int bpp = d->bpp();
    const size_t bytesPer = bpp / 8;
    long prevRow = -1;
    Sampler rows(needSrc ? sh : 1, dh, y0 - drect.top);
    for (int y = y0; y < y1; ++y, rows.Next()) {
      r.dst = d->Row(y);
      if (needSrc) {
        long srow = stretchY ? sy + rows.value() + st->oy : sourceRow(y);
        // A stretched copy repeats a row it has just drawn.
        if (copy && srow == prevRow) {
          std::memcpy(r.dst + x0 * bytesPer, d->Row(y - 1) + x0 * bytesPer, n * bytesPer);
          continue;
        }
        prevRow = srow;
        r.src = s->Row(static_cast<int>(srow));
        if (row) row(r);
      }
      if (!rop) continue;
      const uint32_t* sv = needSrc ? r.buf : nullptr;
      switch (bpp) {
        case 16: {
          uint16_t* dp = reinterpret_cast<uint16_t*>(r.dst) + x0;
          if (ropInPlace) {
            RopLoop(job.rop, reinterpret_cast<const uint16_t*>(r.src) + sx0, dp, n, job.patternRaw, black, white);
          } else {
            RopLoop(job.rop, sv, dp, n, job.patternRaw, black, white);
          }
          break;
        }
        case 32: {
          uint32_t* dp = reinterpret_cast<uint32_t*>(r.dst) + x0;
          if (ropInPlace) {
            RopLoop(job.rop, reinterpret_cast<const uint32_t*>(r.src) + sx0, dp, n, job.patternRaw, black, white);
          } else {
            RopLoop(job.rop, sv, dp, n, job.patternRaw, black, white);
          }
          break;
        }
        default: RopRow24(job.rop, sv, r.dst, x0, n, job.patternRaw, black, white, r.buf + n); break;
      }
    }
    d->Touch();
    return TRUE;
  }

  // Palette and monochrome surfaces: one pixel at a time.
  uint32_t mask = RopMask(*d);
  uint32_t black = d->ArgbToRaw(0xFF000000u), white = d->ArgbToRaw(0xFFFFFFFFu);
  bool keyByColor = needSrc && (s->format() == PixelFormat::Mono1 || s->format() == PixelFormat::Pal8);
  uint32_t keyRaw = needSrc ? (s->ArgbToRaw(ColorrefToArgb(job.key)) & 0xFFFFFF) : 0;
  uint32_t keyArgb = ColorrefToArgb(job.key) & 0xFFFFFF;
  for (int y = y0; y < y1; ++y) {
    int srow = needSrc ? static_cast<int>(sourceRow(y)) : 0;
    for (int c = 0; c < n; ++c) {
      int x = x0 + c;
      uint32_t sraw = 0, sargb = 0;
      if (needSrc) {
        sraw = s->GetRaw(stretchX ? colMap[c] : sx0 + c, srow);
        sargb = s->RawToArgb(sraw);
      }
      switch (job.op) {
        case Op::Rop: {
          uint32_t dv = d->GetRaw(x, y);
          uint32_t sv = needSrc ? d->ArgbToRaw(sargb) : 0;
          d->SetRaw(x, y, ApplyRop(job.rop, sv, dv, job.patternRaw, black, white) & mask);
          break;
        }
        case Op::Key: {
          bool isKey = keyByColor ? (sargb & 0xFFFFFF) == keyArgb : (sraw & 0xFFFFFF) == keyRaw;
          if (!isKey) d->SetRaw(x, y, d->ArgbToRaw(sargb));
          break;
        }
        case Op::Blend: {
          uint32_t dargb = d->GetArgb(x, y);
          d->SetRaw(x, y, d->ArgbToRaw(BlendArgb(sargb, dargb, k, perPixel)));
          break;
        }
      }
    }
  }
  d->Touch();
  return TRUE;
}

bool Targets(HDC dst, HDC src, Target* dt, Target* st) {
  auto ddc = LookupDC(dst);
  if (!ddc || !GetTarget(*ddc, dt)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (st) {
    auto sdc = LookupDC(src);
    if (!sdc || !GetTarget(*sdc, st)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
  }
  return true;
}

Target BitmapTarget(const Bitmap& b) {
  Target t;
  t.surface = b.surface.get();
  t.clip = RECT{0, 0, t.surface->width(), t.surface->height()};
  return t;
}

}  // namespace

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                DWORD rop) {
  if (!KnownRop(rop) || width < 0 || height < 0 || wSrc < 0 || hSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool useSrc = RopUsesSource(rop);
  Target dt, st;
  if (!Targets(dst, src, &dt, useSrc ? &st : nullptr)) return FALSE;
  BlitJob job;
  job.rop = rop;
  if (rop == PATCOPY || rop == PATINVERT) {
    auto dc = LookupDC(dst);
    if (dc->s.brush->style == BS_NULL) return TRUE;
    job.patternRaw = dt.surface->ArgbToRaw(ColorrefToArgb(dc->s.brush->color));
  }
  if (useSrc && (wSrc == 0 || hSrc == 0)) return TRUE;
  return Transfer(dt, x, y, width, height, useSrc ? &st : nullptr, xSrc, ySrc, wSrc, hSrc, job);
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL PatBlt(HDC dst, int x, int y, int width, int height, DWORD rop) {
  if (RopUsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return StretchBlt(dst, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

BOOL TransparentImage(HDC dst, int x, int y, int width, int height, HANDLE src, int xSrc, int ySrc, int wSrc,
                      int hSrc, COLORREF keyColor) {
  if (width < 0 || height < 0 || wSrc <= 0 || hSrc <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Target dt, st;
  if (!Targets(dst, nullptr, &dt, nullptr)) return FALSE;
  HGDIOBJ h = reinterpret_cast<HGDIOBJ>(src);
  if (auto bmp = LookupBitmap(h)) {
    st = BitmapTarget(*bmp);
  } else {
    auto sdc = LookupDC(reinterpret_cast<HDC>(src));
    if (!sdc || !GetTarget(*sdc, &st)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  BlitJob job;
  job.op = Op::Key;
  job.key = keyColor & 0xFFFFFF;
  return Transfer(dt, x, y, width, height, &st, xSrc, ySrc, wSrc, hSrc, job);
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                    UINT keyColor) {
  if (!LookupDC(src)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TransparentImage(dst, x, y, width, height, reinterpret_cast<HANDLE>(src), xSrc, ySrc, wSrc, hSrc, keyColor);
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                BLENDFUNCTION blend) {
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0 ||
      width < 0 || height < 0 || wSrc <= 0 || hSrc <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Target dt, st;
  if (!Targets(dst, src, &dt, &st)) return FALSE;
  if ((blend.AlphaFormat & AC_SRC_ALPHA) && st.surface->format() != PixelFormat::Bgra32) {
    SetLastError(ERROR_INVALID_PARAMETER);  // per-pixel alpha needs a 32-bit source
    return FALSE;
  }
  BlitJob job;
  job.op = Op::Blend;
  job.blend = blend;
  return Transfer(dt, x, y, width, height, &st, xSrc, ySrc, wSrc, hSrc, job);
}

// The map screens place the engine's 24-bit frame with this.  The band is
// walked straight from the caller's buffer (no surface is made for it); the
// 565 screen format has its own vectorised loop, over the whole band at
// once when neither side pads its rows.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* bmi, UINT colorUse) {
  if (!bits || !bmi || colorUse != DIB_RGB_COLORS || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      bmi->bmiHeader.biBitCount != 24 || bmi->bmiHeader.biCompression != BI_RGB || bmi->bmiHeader.biHeight >= 0 ||
      bmi->bmiHeader.biWidth <= 0 || bmi->bmiHeader.biHeight == INT32_MIN || width > 0x7FFFFFFF ||
      height > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Target dt;
  if (!Targets(hdc, nullptr, &dt, nullptr)) return 0;
  const int64_t imageW = bmi->bmiHeader.biWidth, imageH = -static_cast<int64_t>(bmi->bmiHeader.biHeight);
  const int64_t pitch = (imageW * 3 + 3) & ~int64_t{3};
  // Rows [rowLo, rowHi) of the image may be read: those given, inside the
  // image and inside the stated image size.
  int64_t rowLo = startScan, rowHi = std::min<int64_t>(int64_t{startScan} + lines, imageH);
  if (bmi->bmiHeader.biSizeImage) rowHi = std::min<int64_t>(rowHi, rowLo + bmi->bmiHeader.biSizeImage / pitch);
  int64_t sy0 = std::max<int64_t>(ySrc, rowLo), sy1 = std::min<int64_t>(int64_t{ySrc} + height, rowHi);
  int64_t sx0 = std::max<int64_t>(xSrc, 0), sx1 = std::min<int64_t>(int64_t{xSrc} + width, imageW);
  // Target rectangle of those source pixels, clipped to the DC.
  const int64_t offX = int64_t{xDest} + dt.ox - xSrc, offY = int64_t{yDest} + dt.oy - ySrc;
  const int64_t dx0 = std::max<int64_t>(sx0 + offX, dt.clip.left), dx1 = std::min<int64_t>(sx1 + offX, dt.clip.right);
  const int64_t dy0 = std::max<int64_t>(sy0 + offY, dt.clip.top), dy1 = std::min<int64_t>(sy1 + offY, dt.clip.bottom);
  if (dx0 >= dx1 || dy0 >= dy1) return static_cast<int>(lines);

  static Surface* const screen = ScreenSurface().get();
  std::unique_lock<std::recursive_mutex> g(ScreenMutex(), std::defer_lock);
  if (dt.surface == screen) g.lock();
  Surface* d = dt.surface;
  const auto* src = static_cast<const uint8_t*>(bits);
  if (d->format() == PixelFormat::Rgb565) {
    const int64_t n = dx1 - dx0;
    const uint8_t* s = src + (dy0 - offY - rowLo) * pitch + (dx0 - offX) * 3;
    uint16_t* out = reinterpret_cast<uint16_t*>(d->Row(static_cast<int>(dy0))) + dx0;
    const ptrdiff_t outStep = d->topDown() ? d->stride() : -d->stride();
    // Rows that follow each other without a gap on both sides (the whole
    // screen width of an unpadded image): one pass as one long row.
    if (pitch == 3 * n && outStep == 2 * n) {
      Narrow24To565(s, out, n * (dy1 - dy0));
    } else {
      for (int64_t y = dy0; y < dy1; ++y, s += pitch) {
        Narrow24To565(s, out, n);
        out = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(out) + outStep);
      }
    }
    d->Touch();
    return static_cast<int>(lines);
  }
  for (int64_t y = dy0; y < dy1; ++y) {
    const uint8_t* s = src + (y - offY - rowLo) * pitch + (dx0 - offX) * 3;
    for (int64_t x = dx0; x < dx1; ++x, s += 3)
      d->SetRaw(static_cast<int>(x), static_cast<int>(y),
                d->ArgbToRaw(0xFF000000u | (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0]));
  }
  d->Touch();
  return static_cast<int>(lines);
}
