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

void* CreateDib32FromBitmap(HBITMAP bitmap, int* width, int* height, int bitsPerPixel, HBITMAP* section) {
  if (section) *section = nullptr;
  BITMAP info{};
  if (!bitmap || !GetObject(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight == 0)
    return nullptr;
  const int w = info.bmWidth, h = std::abs(info.bmHeight);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  bmi.bmiHeader.biCompression = BI_RGB;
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

bool RotateImageBilinear(const uint32_t* pixels, int w, int h, uint32_t** out, int* newWidth, int* newHeight,
                         double angle) {
  if (!out) return false;
  *out = nullptr;
  if (!pixels || w <= 0 || h <= 0 || !std::isfinite(angle)) return false;
  const double c = std::cos(angle), s = std::sin(angle);
  const double xs[] = {0, w * c, w * c - h * s, -h * s};
  const double ys[] = {0, w * s, w * s + h * c, h * c};
  const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
  const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
  if (maxX - minX > kMaxSide || maxY - minY > kMaxSide) return false;
  const int nw = std::abs(static_cast<int>(minX - maxX)) + 1;
  const int nh = std::abs(static_cast<int>(minY - maxY)) + 1;
  uint32_t* result = new (std::nothrow) uint32_t[static_cast<size_t>(nw) * static_cast<size_t>(nh)];
  if (!result) return false;
  const uint32_t background = pixels[0];
  const int64_t C = static_cast<int>(c * 65536), S = static_cast<int>(s * 65536);
  const int64_t x0 = static_cast<int>(minX), y0 = static_cast<int>(minY);
  uint32_t* row = result;
  for (int y = 0; y < nh; ++y, row += nw) {
    // u and v move by C and -S along a row.
    int64_t u = x0 * C + (y0 + y) * S, v = (y0 + y) * C - x0 * S;
    for (int x = 0; x < nw; ++x, u += C, v -= S) {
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
  *out = result;
  if (newWidth) *newWidth = nw;
  if (newHeight) *newHeight = nh;
  return true;
}

bool BlendRotatedBitmap(HDC hdc, HBITMAP bitmap, int x, int y, double angle) {
  int w = 0, h = 0;
  HBITMAP section = nullptr;
  auto* pixels = static_cast<uint32_t*>(CreateDib32FromBitmap(bitmap, &w, &h, 32, &section));
  if (!pixels) return false;
  uint32_t* turned = nullptr;
  int nw = 0, nh = 0;
  const bool ok = RotateImageBilinear(pixels, w, h, &turned, &nw, &nh, angle);
  DeleteObject(section);
  if (!ok) return false;
  std::unique_ptr<uint32_t[]> keep(turned);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = nw;
  bmi.bmiHeader.biHeight = -nh;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP image = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!image || !bits) {
    if (image) DeleteObject(image);
    return false;
  }
  std::memcpy(bits, turned, static_cast<size_t>(nw) * static_cast<size_t>(nh) * 4);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, image);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(hdc, x, y, w, h, mem, (nw - w) / 2, (nh - h) / 2, w, h, blend);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(image);
  return true;
}
