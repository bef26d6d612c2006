/*
 * ImageRotate.cpp — see ImageRotate.h.
 */
#include "ImageRotate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kPixelsPerMetre = 3780;
// Larger turned blocks are refused rather than overflowing the 16.16 sums.
constexpr double kMaxSide = 16384;

uint32_t Blend(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) {
  const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = (((p00 >> shift) & 255) * w00 + ((p10 >> shift) & 255) * w10 +
                        ((p01 >> shift) & 255) * w01 + ((p11 >> shift) & 255) * w11) >>
                       16;
    result |= std::min<uint32_t>(c, 255) << shift;
  }
  return result;
}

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
  if (dib && bits) {
    HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
    HGDIOBJ oldSrc = SelectObject(src, bitmap), oldDst = SelectObject(dst, dib);
    StretchBlt(dst, 0, 0, w, h, src, 0, 0, w, h, SRCCOPY);
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
  }
  ReleaseDC(nullptr, screen);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    return nullptr;
  }
  if (width) *width = w;
  if (height) *height = h;
  if (section) *section = dib;
  return bits;
}

namespace {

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

// Columns [left, left + width) of rows [top, top + height) of the turned
// block into out (pitch in pixels); the same values a whole turn gives
// there.
void TurnWindow(const uint32_t* pixels, int w, int h, const Turn& t, int left, int top, int width, int height,
                uint32_t* out, size_t pitch) {
  const uint32_t background = pixels[0];
  for (int y = top; y < top + height; ++y, out += pitch) {
    // u and v move by C and -S along a row.
    int64_t u = (t.x0 + left) * t.C + (t.y0 + y) * t.S, v = (t.y0 + y) * t.C - (t.x0 + left) * t.S;
    uint32_t* row = out;
    for (int x = 0; x < width; ++x, u += t.C, v -= t.S) {
      const int64_t ix = u >> 16, iy = v >> 16;
      if (u < 0 || v < 0 || ix >= w || iy >= h) {
        row[x] = background;
        continue;
      }
      const uint32_t fx = static_cast<uint32_t>((u >> 8) & 255), fy = static_cast<uint32_t>((v >> 8) & 255);
      const uint32_t* p = pixels + iy * w + ix;
      const bool right = ix + 1 < w, below = iy + 1 < h;
      row[x] = Blend(p[0], right ? p[1] : background, below ? p[w] : background,
                     right && below ? p[w + 1] : background, fx, fy);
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
  TurnWindow(pixels, w, h, t, 0, 0, t.nw, t.nh, result, static_cast<size_t>(t.nw));
  *out = result;
  if (newWidth) *newWidth = t.nw;
  if (newHeight) *newHeight = t.nh;
  return true;
}

bool BlendRotatedBitmap(HDC hdc, HBITMAP bitmap, int x, int y, double angle) {
  int w = 0, h = 0;
  HBITMAP section = nullptr;
  auto* pixels = static_cast<uint32_t*>(CreateDib32FromBitmap(bitmap, &w, &h, 32, &section));
  if (!pixels) return false;
  // Only the middle w x h of the turned block is drawn, so only that part
  // (inside the block) is turned, straight into the section blended from.
  Turn t;
  const bool ok = MakeTurn(w, h, angle, &t);
  const int left = (t.nw - w) / 2, top = (t.nh - h) / 2;
  const int l = std::max(left, 0), tp = std::max(top, 0);
  const int r = std::min(left + w, t.nw), b = std::min(top + h, t.nh);
  HBITMAP image = nullptr;
  void* bits = nullptr;
  if (ok) {
    const BITMAPINFO bmi = TopDownDibInfo(r - l, b - tp, 32);
    image = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  }
  if (image && bits) TurnWindow(pixels, w, h, t, l, tp, r - l, b - tp, static_cast<uint32_t*>(bits),
                                static_cast<size_t>(r - l));
  DeleteObject(section);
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
