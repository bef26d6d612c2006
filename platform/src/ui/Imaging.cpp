// Image loading through the platform's image decoder and drawing with alpha.

#include "platform/Imaging.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GdiObjects.h"
#include "platform/Files.h"
#include "platform/Gdi.h"
#include "platform/ImageCodec.h"
#include "platform/Kernel.h"

namespace platform {

// Empties the picture but keeps the capacity of rgba_, so the next load can reuse it. error_ and
// failure_ are left alone; the loads set those themselves.
void Image::Clear() {
  width_ = height_ = 0;
  hasAlpha_ = false;
  rgba_.clear();
}

bool Image::LoadFile(LPCWSTR devicePath) { return LoadFile(devicePath, ImageFileLimits()); }

// Any earlier picture is dropped first, so a failed load leaves the image empty. LoadMemory is not
// given the limits, which is why the decoded width and height are compared with maxSide
// afterwards.
bool Image::LoadFile(LPCWSTR devicePath, const ImageFileLimits& limits) {
  Clear();
  std::vector<uint8_t> data;
  failure_ = ReadImageFile(devicePath, data, &error_, limits);
  if (failure_ != ImageFailure::kNone) return false;
  if (!LoadMemory(data.data(), data.size())) return false;
  // What the file's first bytes could not tell (a JPEG's frame far in).
  if (width_ > limits.maxSide || height_ > limits.maxSide) {
    Clear();
    // Clear alone would keep the capacity; swapping with a fresh vector gives the pixel memory
    // back.
    std::vector<uint8_t>().swap(rgba_);
    error_ = "image larger than the picture can be";
    failure_ = ImageFailure::kTooLarge;
    return false;
  }
  return true;
}

bool Image::LoadMemory(const void* data, size_t size) {
  Clear();
  // Preset for the early return below, where null or empty data counts as damaged; only a size
  // above the limit changes it to kTooLarge.
  failure_ = ImageFailure::kDamaged;
  if (!data || size == 0 || size > kMaxImageFileBytes) {
    error_ = "no data";
    if (size > kMaxImageFileBytes) failure_ = ImageFailure::kTooLarge;
    return false;
  }
  // The decoder refuses a size beyond the limits, or one the data is far
  // too short to hold, before any pixel memory is taken.
  ImageDecoder decoder;
  if (!decoder.Open(data, size, 4)) {
    error_ = decoder.error();
    failure_ = decoder.failure();
    return false;
  }
  // The buffer must have its full size before Decode, which writes straight into it.
  rgba_.resize(decoder.bytes());
  if (!decoder.Decode(rgba_.data())) {
    error_ = decoder.error();
    failure_ = decoder.failure();
    std::vector<uint8_t>().swap(rgba_);
    return false;
  }
  failure_ = ImageFailure::kNone;
  width_ = decoder.width();
  height_ = decoder.height();
  // Alpha is the fourth byte of each pixel, so the scan starts at 3 and steps by 4. One value
  // other than 255 settles it.
  for (size_t i = 3; i < rgba_.size(); i += 4)
    if (rgba_[i] != 255) {
      hasAlpha_ = true;
      break;
    }
  error_.clear();
  return true;
}

// Returns FALSE only when the image is empty or the device context has no usable target. An empty
// source, target or clip area is TRUE, as there is simply nothing to draw.
BOOL Image::Draw(HDC hdc, const RECT& dst, const RECT* src) const {
  using namespace ui;
  if (empty()) return FALSE;
  auto dc = LookupDC(hdc);
  Target t;
  if (!dc || !GetTarget(*dc, &t)) return FALSE;
  RECT s = src ? *src : RECT{0, 0, width_, height_};
  RECT whole{0, 0, width_, height_};
  if (!IntersectR(s, whole, &s)) return TRUE;
  int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  int sw = s.right - s.left, sh = s.bottom - s.top;
  if (dw <= 0 || dh <= 0) return TRUE;
  // Moves dst into surface coordinates. clip bounds the loops, while drect stays whole so that
  // source positions do not shift when part of the target is clipped.
  RECT drect{dst.left + t.ox, dst.top + t.oy, dst.right + t.ox, dst.bottom + t.oy}, clip;
  if (!IntersectR(drect, t.clip, &clip)) return TRUE;
  bool oneToOne = dw == sw && dh == sh;
  auto px = [&](int x, int y) { return &rgba_[(static_cast<size_t>(y) * width_ + x) * 4]; };
  for (int y = clip.top; y < clip.bottom; ++y) {
    for (int x = clip.left; x < clip.right; ++x) {
      uint32_t c[4];
      if (oneToOne) {
        const uint8_t* p = px(s.left + x - drect.left, s.top + y - drect.top);
        for (int k = 0; k < 4; ++k) c[k] = p[k];
      } else {
        // Bilinear sample at the centre of the target pixel, edges clamped.
        double fx = s.left + (x - drect.left + 0.5) * sw / dw - 0.5;
        double fy = s.top + (y - drect.top + 0.5) * sh / dh - 0.5;
        fx = std::min(std::max(fx, double(s.left)), double(s.right - 1));
        fy = std::min(std::max(fy, double(s.top)), double(s.bottom - 1));
        int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
        int x1 = std::min(x0 + 1, static_cast<int>(s.right - 1)), y1 = std::min(y0 + 1, static_cast<int>(s.bottom - 1));
        double ax = fx - x0, ay = fy - y0;
        const uint8_t *p00 = px(x0, y0), *p10 = px(x1, y0), *p01 = px(x0, y1), *p11 = px(x1, y1);
        // Filter premultiplied so transparent neighbours do not bleed colour.
        double acc[4] = {0, 0, 0, 0};
        const uint8_t* ps[4] = {p00, p10, p01, p11};
        // The four weights add up to 1. When x1 or y1 is held at the edge, the same pixel is
        // counted twice and the sum still holds.
        double ws[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
        for (int i = 0; i < 4; ++i) {
          double a = ps[i][3] / 255.0;
          for (int k = 0; k < 3; ++k) acc[k] += ws[i] * ps[i][k] * a;
          acc[3] += ws[i] * ps[i][3];
        }
        c[3] = static_cast<uint32_t>(std::lround(acc[3]));
        // Undoes the premultiplication. Halfway between opaque red 255 and a transparent pixel,
        // acc[0] and acc[3] are both 127.5, so red returns to 255 with alpha 128. The zero test
        // avoids dividing by zero where all samples are transparent.
        double inv = acc[3] > 0 ? 255.0 / acc[3] : 0;
        for (int k = 0; k < 3; ++k) c[k] = std::min<uint32_t>(255, static_cast<uint32_t>(std::lround(acc[k] * inv)));
      }
      if (c[3] == 0) continue;
      uint32_t out;
      if (c[3] == 255) {
        out = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
      } else {
        uint32_t d = t.surface->GetArgb(x, y);
        uint32_t a = c[3];
        // Adding 127 rounds the division by 255. Source 255 over 0 with alpha 128 gives (32640 +
        // 127) / 255 = 128.
        auto mix = [&](uint32_t s8, uint32_t d8) { return (s8 * a + d8 * (255 - a) + 127) / 255; };
        uint32_t da = d >> 24;
        uint32_t oa = a + (da * (255 - a) + 127) / 255;
        out = (oa << 24) | (mix(c[0], (d >> 16) & 0xFF) << 16) | (mix(c[1], (d >> 8) & 0xFF) << 8) |
              mix(c[2], d & 0xFF);
      }
      t.surface->SetRaw(x, y, t.surface->ArgbToRaw(out));
    }
  }
  t.surface->Touch();
  return TRUE;
}

HBITMAP Image::CreateBitmap32() const {
  if (empty()) return nullptr;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width_;
  // A negative height makes the bitmap top-down, matching the row order of rgba_. Rows of 32-bit
  // pixels need no padding, so one index can run over all pixels.
  bmi.bmiHeader.biHeight = -height_;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return nullptr;
  uint8_t* out = static_cast<uint8_t*>(bits);
  size_t n = static_cast<size_t>(width_) * height_;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &rgba_[i * 4];
    // Swaps red and blue, since the bitmap stores blue first.
    out[i * 4 + 0] = p[2];
    out[i * 4 + 1] = p[1];
    out[i * 4 + 2] = p[0];
    out[i * 4 + 3] = p[3];
  }
  // Premultiplies the copy only; rgba_ keeps straight alpha, which Draw expects. The caller owns
  // the returned bitmap.
  gdi::PremultiplyBgra(out, n);
  return bmp;
}

}  // namespace platform
