/*
 * ImageRotate.cpp — see ImageRotate.h.
 */
#include "ImageRotate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kPixelsPerMetre = 3780;
// Larger turned blocks are refused rather than overflowing the 16.16 sums.
constexpr double kMaxSide = 16384;

}  // namespace

BITMAPINFO TopDownDibInfo(int width, int height, int bitsPerPixel) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  bmi.bmiHeader.biCompression = BI_RGB;
  return bmi;
}

void* CreateDib32FromBitmap(HBITMAP bitmap, int* width, int* height, int bitsPerPixel, HBITMAP* section) {
  if (section) *section = nullptr;
  BITMAP info{};
  if (!bitmap || !GetObject(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight == 0)
    return nullptr;
  const int w = info.bmWidth, h = std::abs(info.bmHeight);
  BITMAPINFO bmi = TopDownDibInfo(w, h, bitsPerPixel);
  bmi.bmiHeader.biSizeImage = static_cast<DWORD>(w * h * bitsPerPixel / 8);
  bmi.bmiHeader.biXPelsPerMeter = kPixelsPerMetre;
  bmi.bmiHeader.biYPelsPerMeter = kPixelsPerMetre;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (dib && bits) {
    HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
    // A bitmap selected into another DC cannot be selected here: nothing
    // would be copied, so that is a failure, not a blank picture.
    HGDIOBJ oldSrc = SelectObject(src, bitmap), oldDst = SelectObject(dst, dib);
    copied = oldSrc && oldDst && StretchBlt(dst, 0, 0, w, h, src, 0, 0, w, h, SRCCOPY);
    if (oldSrc) SelectObject(src, oldSrc);
    if (oldDst) SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
  }
  ReleaseDC(nullptr, screen);
  if (!dib || !bits || !copied) {
    if (dib) DeleteObject(dib);
    return nullptr;
  }
  if (width) *width = w;
  if (height) *height = h;
  if (section) *section = dib;
  return bits;
}

namespace {

// A 32-bit picture as top-down rows: row y starts at row0 + y * pitch
// (pitch in pixels, negative for a bottom-up DIB).
struct Picture {
  const uint32_t* row0 = nullptr;
  ptrdiff_t pitch = 0;
  int w = 0, h = 0;
  uint32_t background = 0;  // the first pixel of the top row
};

Picture TopDownPicture(const uint32_t* pixels, int w, int h) { return Picture{pixels, w, w, h, pixels[0]}; }

// The turned rectangle's extent and the 16.16 walk of the source over it.
struct Turn {
  int nw = 0, nh = 0;
  int64_t C = 0, S = 0, x0 = 0, y0 = 0;
};

bool MakeTurn(int w, int h, double angle, Turn* t) {
  if (w <= 0 || h <= 0 || !std::isfinite(angle)) return false;
  const double c = std::cos(angle), s = std::sin(angle);
  const double xs[] = {0, w * c, w * c - h * s, -h * s};
  const double ys[] = {0, w * s, w * s + h * c, h * c};
  const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
  const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
  if (maxX - minX > kMaxSide || maxY - minY > kMaxSide) return false;
  t->nw = std::abs(static_cast<int>(minX - maxX)) + 1;
  t->nh = std::abs(static_cast<int>(minY - maxY)) + 1;
  t->C = static_cast<int>(c * 65536);
  t->S = static_cast<int>(s * 65536);
  t->x0 = static_cast<int>(minX);
  t->y0 = static_cast<int>(minY);
  return true;
}

// The bilinear mix of four pixels with 8-bit fractions fx, fy: each channel
// (p00·(256−fx)(256−fy) + p10·fx(256−fy) + p01·(256−fx)fy + p11·fx·fy) >> 16,
// taken as a horizontal then a vertical step, which gives the same sums.
// The horizontal step carries the four channels in 16-bit lanes of one
// 64-bit word (each lane's sum stays below 256 · 256); the vertical step
// needs 24 bits a channel, so it carries blue and green, red and alpha in
// the 32-bit lanes of two words.
inline uint64_t Lanes16(uint32_t p) {
  return (p & 0x00FF00FFu) | (static_cast<uint64_t>(p & 0xFF00FF00u) << 24);
}

inline uint32_t Bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) {
  constexpr uint64_t kEven = 0x0000FFFF0000FFFFull;
  const uint64_t top = Lanes16(p00) * (256 - fx) + Lanes16(p10) * fx;
  const uint64_t bottom = Lanes16(p01) * (256 - fx) + Lanes16(p11) * fx;
  // Blue and green (lanes 0 and 2), red and alpha (lanes 1 and 3).
  const uint64_t bg = (top & kEven) * (256 - fy) + (bottom & kEven) * fy;
  const uint64_t ra = ((top >> 16) & kEven) * (256 - fy) + ((bottom >> 16) & kEven) * fy;
  return static_cast<uint32_t>(((bg >> 16) & 0xFF) | ((bg >> 40) & 0xFF00) | (ra & 0xFF0000) |
                               ((ra >> 24) & 0xFF000000u));
}

// The first k with lo <= a + k·d < hi, and the first k past them, within
// [0, n); the run is empty when first >= end.  Exact in integers.
struct Run {
  int first, end;
};

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

Run Within(int64_t a, int64_t d, int64_t lo, int64_t hi, int n) {
  int64_t first = 0, end = n;
  if (d > 0) {
    first = -FloorDiv(a - lo, d);  // ceil((lo - a) / d)
    end = -FloorDiv(a - hi, d);    // ceil((hi - a) / d)
  } else if (d < 0) {
    first = FloorDiv(a - hi, -d) + 1;
    end = FloorDiv(a - lo, -d) + 1;
  } else if (a < lo || a >= hi) {
    end = 0;
  }
  first = std::min<int64_t>(std::max<int64_t>(first, 0), n);
  end = std::min<int64_t>(end, n);
  return Run{static_cast<int>(first), static_cast<int>(std::max(first, end))};
}

Run Both(Run a, Run b) {
  const int first = std::max(a.first, b.first);
  return Run{first, std::max(first, std::min(a.end, b.end))};
}

// n pixels of one turned row from source position (u, v) in 16.16,
// stepping by (C, −S).  Pixels whose position lies outside the picture take
// its background; those inside whose right or lower neighbour lies outside
// mix the background in its place; the rest (the middle run, found by
// solving the bounds for the step count) read four pixels without a test.
// Returns the columns whose position lies inside the picture.
Run TurnRow(const Picture& p, int64_t u, int64_t v, int64_t C, int64_t S, int n, uint32_t* out) {
  const int64_t w16 = int64_t{p.w} << 16, h16 = int64_t{p.h} << 16;
  const Run inside = Both(Within(u, C, 0, w16, n), Within(v, -S, 0, h16, n));
  Run middle = Both(Within(u, C, 0, w16 - 65536, n), Within(v, -S, 0, h16 - 65536, n));
  middle = Both(middle, inside);
  if (middle.first >= middle.end) middle = Run{inside.end, inside.end};
  const uint32_t background = p.background;
  std::fill(out, out + inside.first, background);
  std::fill(out + inside.end, out + n, background);
  auto edge = [&](int k) {
    const int64_t uk = u + k * C, vk = v - k * S;
    const int64_t ix = uk >> 16, iy = vk >> 16;
    const uint32_t* q = p.row0 + iy * p.pitch + ix;
    const bool right = ix + 1 < p.w, below = iy + 1 < p.h;
    out[k] = Bilinear(q[0], right ? q[1] : background, below ? q[p.pitch] : background,
                      right && below ? q[p.pitch + 1] : background, static_cast<uint32_t>((uk >> 8) & 255),
                      static_cast<uint32_t>((vk >> 8) & 255));
  };
  for (int k = inside.first; k < middle.first; ++k) edge(k);
  for (int k = middle.end; k < inside.end; ++k) edge(k);
  // The middle run: positions stepped in 32 bits (inside the picture, whose
  // side MakeTurn keeps below 2^15, they stay below 2^31).
  const uint32_t* const row0 = p.row0;
  const ptrdiff_t pitch = p.pitch;
  const int32_t dc = static_cast<int32_t>(C), ds = static_cast<int32_t>(S);
  int32_t uk = static_cast<int32_t>(u + middle.first * C), vk = static_cast<int32_t>(v - middle.first * S);
  for (int k = middle.first; k < middle.end; ++k, uk += dc, vk -= ds) {
    const uint32_t* q = row0 + (vk >> 16) * pitch + (uk >> 16);
    out[k] = Bilinear(q[0], q[1], q[pitch], q[pitch + 1], static_cast<uint32_t>(uk >> 8) & 255,
                      static_cast<uint32_t>(vk >> 8) & 255);
  }
  return inside;
}

// Columns [left, left + width) of rows [top, top + height) of the turned
// block into out (pitch in pixels); the same values a whole turn gives
// there.
void TurnWindow(const Picture& p, const Turn& t, int left, int top, int width, int height, uint32_t* out,
                size_t pitch) {
  for (int y = top; y < top + height; ++y, out += pitch) {
    const int64_t X = t.x0 + left, Y = t.y0 + y;
    TurnRow(p, X * t.C + Y * t.S, Y * t.C - X * t.S, t.C, t.S, width, out);
  }
}

// v / 255 rounded to the nearest, exact for 0 … 65535.
inline uint32_t Div255(uint32_t v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}

inline uint32_t Over(uint32_t s, uint32_t d, uint32_t rest) {
  return std::min<uint32_t>(255, s + Div255(d * rest));
}

// Premultiplied "over" of n 32-bit pixels, as AlphaBlend with per-pixel
// alpha and constant alpha 255 draws them: each channel s + d·(255 − sa)
// / 255, rounded, at most 255.  Onto 565, whose channels widen by
// repeating their top bits and narrow by truncation; or onto 32 bits,
// alpha included.
void Over565(const uint32_t* __restrict s, uint16_t* __restrict d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = s[i], q = d[i], rest = 255 - (p >> 24);
    const uint32_t qr = q >> 11, qg = (q >> 5) & 63, qb = q & 31;
    const uint32_t r = Over((p >> 16) & 255, (qr << 3) | (qr >> 2), rest);
    const uint32_t g = Over((p >> 8) & 255, (qg << 2) | (qg >> 4), rest);
    const uint32_t b = Over(p & 255, (qb << 3) | (qb >> 2), rest);
    d[i] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  }
}

void Over8888(const uint32_t* __restrict s, uint32_t* __restrict d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = s[i], q = d[i], rest = 255 - (p >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
      out |= Over((p >> shift) & 255, (q >> shift) & 255, rest) << shift;
    d[i] = out;
  }
}

// A DC whose pixels the turn may blend into itself: a memory DC holding a
// 565 or 32-bit DIB section.  Its first row, the byte step to the next
// row, the drawing origin and the clip box (logical coordinates).
struct Canvas {
  uint8_t* row0 = nullptr;
  ptrdiff_t stride = 0;
  int bpp = 0;
  POINT origin{};
  RECT clip{};
};

bool DirectCanvas(HDC hdc, Canvas* c) {
  if (GetObjectType(hdc) != OBJ_MEMDC) return false;
  DIBSECTION ds{};
  HGDIOBJ bitmap = GetCurrentObject(hdc, OBJ_BITMAP);
  if (!bitmap || GetObject(bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits) return false;
  const bool r565 = ds.dsBm.bmBitsPixel == 16 && ds.dsBmih.biCompression == BI_BITFIELDS &&
                    ds.dsBitfields[0] == 0xF800 && ds.dsBitfields[1] == 0x07E0 && ds.dsBitfields[2] == 0x001F;
  if (!r565 && ds.dsBm.bmBitsPixel != 32) return false;
  if (!GetViewportOrgEx(hdc, &c->origin) || !GetClipBox(hdc, &c->clip)) return false;
  auto* bits = static_cast<uint8_t*>(ds.dsBm.bmBits);
  const ptrdiff_t stride = ds.dsBm.bmWidthBytes;
  const bool topDown = ds.dsBmih.biHeight < 0;
  c->row0 = topDown ? bits : bits + (ds.dsBm.bmHeight - 1) * stride;
  c->stride = topDown ? stride : -stride;
  c->bpp = ds.dsBm.bmBitsPixel;
  return true;
}

// Blends the turned block's columns and rows from (left, top) of the turned
// block at logical (x, y) of the canvas, width × height, clipped to the
// canvas, a row at a time through a small buffer.  A transparent background
// (0) adds nothing, so only the columns inside the picture are blended then.
void BlendOnto(const Canvas& c, const Picture& p, const Turn& t, int left, int top, int width, int height,
               int x, int y) {
  const int x0 = std::max(x, static_cast<int>(c.clip.left)),
            x1 = std::min(x + width, static_cast<int>(c.clip.right));
  const int y0 = std::max(y, static_cast<int>(c.clip.top)),
            y1 = std::min(y + height, static_cast<int>(c.clip.bottom));
  constexpr int kChunk = 256;
  uint32_t buffer[kChunk];
  for (int row = y0; row < y1; ++row) {
    uint8_t* line = c.row0 + static_cast<ptrdiff_t>(row + c.origin.y) * c.stride;
    const int64_t Y = t.y0 + top + (row - y);
    for (int col = x0; col < x1; col += kChunk) {
      const int n = std::min(kChunk, x1 - col);
      const int64_t X = t.x0 + left + (col - x);
      Run run = TurnRow(p, X * t.C + Y * t.S, Y * t.C - X * t.S, t.C, t.S, n, buffer);
      if (p.background != 0) run = Run{0, n};
      const int at = col + c.origin.x + run.first;
      if (c.bpp == 16) {
        Over565(buffer + run.first, reinterpret_cast<uint16_t*>(line) + at, run.end - run.first);
      } else {
        Over8888(buffer + run.first, reinterpret_cast<uint32_t*>(line) + at, run.end - run.first);
      }
    }
  }
}

}  // namespace

bool RotateImageBilinear(const uint32_t* pixels, int w, int h, uint32_t** out, int* newWidth, int* newHeight,
                         double angle) {
  if (!out) return false;
  *out = nullptr;
  Turn t;
  if (!pixels || !MakeTurn(w, h, angle, &t)) return false;
  uint32_t* result = new (std::nothrow) uint32_t[static_cast<size_t>(t.nw) * static_cast<size_t>(t.nh)];
  if (!result) return false;
  TurnWindow(TopDownPicture(pixels, w, h), t, 0, 0, t.nw, t.nh, result, static_cast<size_t>(t.nw));
  *out = result;
  if (newWidth) *newWidth = t.nw;
  if (newHeight) *newHeight = t.nh;
  return true;
}

bool BlendRotatedBitmap(HDC hdc, HBITMAP bitmap, int x, int y, double angle) {
  // A 32-bit DIB section (what the resource pack's bitmaps are) is read in
  // place; any other bitmap is copied into a 32-bit section first.  Only a
  // memory DC of another format, or the screen, costs a block per call.
  Canvas canvas;
  const bool direct = DirectCanvas(hdc, &canvas);
  Picture p;
  HBITMAP section = nullptr;
  std::vector<uint32_t> own;
  DIBSECTION ds{};
  if (bitmap && GetObject(bitmap, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBits &&
      ds.dsBm.bmBitsPixel == 32 && ds.dsBm.bmWidth > 0 && ds.dsBm.bmHeight > 0) {
    const auto* bits = static_cast<const uint32_t*>(ds.dsBm.bmBits);
    const ptrdiff_t pitch = ds.dsBm.bmWidthBytes / 4;
    p.w = ds.dsBm.bmWidth;
    p.h = ds.dsBm.bmHeight;
    p.row0 = ds.dsBmih.biHeight < 0 ? bits : bits + (p.h - 1) * pitch;
    p.pitch = ds.dsBmih.biHeight < 0 ? pitch : -pitch;
    if (direct && bitmap == GetCurrentObject(hdc, OBJ_BITMAP)) {
      // Drawn onto itself: the turn reads a copy taken before.
      own.resize(static_cast<size_t>(p.w) * static_cast<size_t>(p.h));
      for (int row = 0; row < p.h; ++row)
        std::copy_n(p.row0 + row * p.pitch, p.w, own.data() + static_cast<size_t>(row) * p.w);
      p.row0 = own.data();
      p.pitch = p.w;
    }
    p.background = p.row0[0];
  } else {
    int w = 0, h = 0;
    auto* pixels = static_cast<uint32_t*>(CreateDib32FromBitmap(bitmap, &w, &h, 32, &section));
    if (!pixels) return false;
    p = TopDownPicture(pixels, w, h);
  }
  const int w = p.w, h = p.h;
  // Only the middle w x h of the turned block is drawn, so only that part
  // (inside the block) is turned.
  Turn t;
  const bool ok = MakeTurn(w, h, angle, &t);
  const int left = (t.nw - w) / 2, top = (t.nh - h) / 2;
  const int l = std::max(left, 0), tp = std::max(top, 0);
  const int r = std::min(left + w, t.nw), b = std::min(top + h, t.nh);
  if (ok && direct) {
    BlendOnto(canvas, p, t, l, tp, r - l, b - tp, x + l - left, y + tp - top);
    if (section) DeleteObject(section);
    return true;
  }
  // Other targets (the screen, other formats): the window turned into a
  // section of its own and blended by the platform.
  HBITMAP image = nullptr;
  void* bits = nullptr;
  if (ok) {
    const BITMAPINFO bmi = TopDownDibInfo(r - l, b - tp, 32);
    image = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  }
  if (image && bits)
    TurnWindow(p, t, l, tp, r - l, b - tp, static_cast<uint32_t*>(bits), static_cast<size_t>(r - l));
  if (section) DeleteObject(section);
  if (!image || !bits) {
    if (image) DeleteObject(image);
    return false;
  }
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, image);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(hdc, x + l - left, y + tp - top, r - l, b - tp, mem, 0, 0, r - l, b - tp, blend);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(image);
  return true;
}

void FillOutlinedPolygon(HDC hdc, const POINT* points, int count, COLORREF fill, COLORREF outline, int outlineWidth) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, outlineWidth, outline);
  HGDIOBJ oldBrush = SelectObject(hdc, brush), oldPen = SelectObject(hdc, pen);
  Polygon(hdc, points, count);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}
