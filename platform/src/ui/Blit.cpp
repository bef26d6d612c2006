// Block transfers: BitBlt, PatBlt, StretchBlt, TransparentBlt/TransparentImage
// and AlphaBlend, all through one clipped, nearest-sample walk with fast
// paths for the screen's 16-bit format.

#include <algorithm>
#include <cstring>
#include <vector>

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

inline uint32_t Div255(uint32_t v) { return (v + 127) / 255; }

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

// Same-format copy without stretching: whole rows at once.
bool SameFormatCopy(const Surface& src, const Surface& dst) {
  if (src.format() != dst.format()) return false;
  if (src.format() == PixelFormat::Mono1) return false;  // sub-byte positions
  if (src.format() == PixelFormat::Pal8) return src.palette().size() == dst.palette().size() &&
                                                std::memcmp(src.palette().data(), dst.palette().data(),
                                                            src.palette().size() * sizeof(RGBQUAD)) == 0;
  return true;
}

// The walk.  dst/src logical rectangles are mapped to surface pixels through
// their targets; every destination pixel inside the destination clip samples
// source pixel (2i+1)·ws/(2·wd) and is skipped when that lies outside the
// source clip.
BOOL Transfer(const Target& dt, int dx, int dy, int dw, int dh, const Target* st, int sx, int sy, int sw, int sh,
              const BlitJob& job) {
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
  int cols = dclip.right - dclip.left;
  // Source column (surface pixels) of each destination column, −1 outside.
  std::vector<int> colMap(cols);
  if (needSrc) {
    for (int c = 0; c < cols; ++c) {
      long i = dclip.left + c - drect.left;
      long lx = sx + (sw == dw ? i : (2 * i + 1) * sw / (2L * dw));
      long px = lx + st->ox;
      colMap[c] = (px >= st->clip.left && px < st->clip.right) ? static_cast<int>(px) : -1;
    }
  }
  uint32_t mask = RopMask(*d);
  uint32_t black = d->ArgbToRaw(0xFF000000u), white = d->ArgbToRaw(0xFFFFFFFFu);
  bool perPixel = job.op == Op::Blend && (job.blend.AlphaFormat & AC_SRC_ALPHA);
  uint32_t k = job.blend.SourceConstantAlpha;
  bool plainCopy = needSrc && job.op == Op::Rop && job.rop == SRCCOPY && sw == dw && SameFormatCopy(*s, *d);
  bool keyByColor = needSrc && (s->format() == PixelFormat::Mono1 || s->format() == PixelFormat::Pal8);
  uint32_t keyRaw = needSrc ? (s->ArgbToRaw(ColorrefToArgb(job.key)) & 0xFFFFFF) : 0;
  uint32_t keyArgb = ColorrefToArgb(job.key) & 0xFFFFFF;

  for (int y = dclip.top; y < dclip.bottom; ++y) {
    int srow = 0;
    if (needSrc) {
      long i = y - drect.top;
      long ly = sy + (sh == dh ? i : (2 * i + 1) * sh / (2L * dh));
      long py = ly + st->oy;
      if (py < st->clip.top || py >= st->clip.bottom) continue;
      srow = static_cast<int>(py);
    }
    if (plainCopy) {
      // Contiguous runs of valid source columns copy as one block.
      int c = 0;
      int bytesPer = d->bpp() / 8;
      while (c < cols) {
        if (colMap[c] < 0) {
          ++c;
          continue;
        }
        int start = c;
        while (c < cols && colMap[c] >= 0) ++c;
        std::memcpy(d->Row(y) + static_cast<size_t>(dclip.left + start) * bytesPer,
                    s->Row(srow) + static_cast<size_t>(colMap[start]) * bytesPer,
                    static_cast<size_t>(c - start) * bytesPer);
      }
      continue;
    }
    // Fast paths of the screen format.
    if (needSrc && d->format() == PixelFormat::Rgb565) {
      uint16_t* drow = reinterpret_cast<uint16_t*>(d->Row(y)) + dclip.left;
      if (job.op == Op::Rop && job.rop == SRCCOPY && s->format() == PixelFormat::Rgb565) {
        const uint16_t* srowp = reinterpret_cast<const uint16_t*>(s->Row(srow));
        for (int c = 0; c < cols; ++c)
          if (colMap[c] >= 0) drow[c] = srowp[colMap[c]];
        continue;
      }
      if (job.op == Op::Blend && perPixel && s->format() == PixelFormat::Bgra32) {
        const uint32_t* srowp = reinterpret_cast<const uint32_t*>(s->Row(srow));
        for (int c = 0; c < cols; ++c) {
          if (colMap[c] < 0) continue;
          uint32_t sp = srowp[colMap[c]];
          uint32_t sa = Div255((sp >> 24) * k);
          if (sa == 0 && (sp & 0xFFFFFF) == 0) continue;  // fully transparent, nothing to add
          uint32_t dp = Rgb565ToArgb(drow[c]);
          uint32_t out = 0;
          for (int sh2 = 0; sh2 < 24; sh2 += 8)
            out |= BlendChannel((sp >> sh2) & 0xFF, (dp >> sh2) & 0xFF, k, sa, true) << sh2;
          drow[c] = ArgbToRgb565(out);
        }
        continue;
      }
      if (job.op == Op::Blend && !perPixel && s->format() == PixelFormat::Rgb565) {
        const uint16_t* srowp = reinterpret_cast<const uint16_t*>(s->Row(srow));
        for (int c = 0; c < cols; ++c) {
          if (colMap[c] < 0) continue;
          uint32_t sp = Rgb565ToArgb(srowp[colMap[c]]), dp = Rgb565ToArgb(drow[c]);
          uint32_t out = 0;
          for (int sh2 = 0; sh2 < 24; sh2 += 8)
            out |= BlendChannel((sp >> sh2) & 0xFF, (dp >> sh2) & 0xFF, k, k, false) << sh2;
          drow[c] = ArgbToRgb565(out);
        }
        continue;
      }
    }
    // General path.
    for (int c = 0; c < cols; ++c) {
      int x = dclip.left + c;
      uint32_t sraw = 0, sargb = 0;
      if (needSrc) {
        if (colMap[c] < 0) continue;
        sraw = s->GetRaw(colMap[c], srow);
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
