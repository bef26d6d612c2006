/*
 * Surface.h — pixel formats and the pixel store behind every bitmap of the
 * GDI layer (internal).
 *
 * A Surface owns (or, for the screen, shares) a block of rows in one of the
 * device's pixel formats and converts single pixels to and from 0xAARRGGBB.
 * Called by the GDI objects, the blits, the imaging code and the displays.
 *
 * Invariants:
 *  1. bits is 16-byte aligned and holds height × stride bytes;
 *     stride = ((width × bpp + 31) / 32) × 4.
 *  2. palette has 2 (Mono1) or up to 256 (Pal8) entries and is empty for the
 *     direct formats.
 *  3. generation grows whenever a GDI operation writes the pixels (direct
 *     writes through the bits pointer do not count).
 *  4. The pixman image, once made, describes the same rows (bottom-up
 *     surfaces as a negative stride) and lives as long as the surface.
 *
 * Threads: no lock; one thread draws on a surface at a time.  The pixman
 * image is made once even when several threads read the surface.
 */
#ifndef PLATFORM_SRC_UI_SURFACE_H
#define PLATFORM_SRC_UI_SURFACE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Gdi.h"

union pixman_image;

namespace platform {
namespace ui {

enum class PixelFormat { Mono1, Pal8, Rgb555, Rgb565, Bgr24, Bgra32 };

int BitsPerPixel(PixelFormat f);

// 5- and 6-bit channels widen by repeating their top bits.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

inline uint32_t Rgb565ToArgb(uint16_t p) {
  return 0xFF000000u | (Expand5(p >> 11) << 16) | (Expand6((p >> 5) & 63) << 8) | Expand5(p & 31);
}
inline uint16_t ArgbToRgb565(uint32_t c) {
  return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c & 0xFF) >> 3));
}
inline uint32_t Rgb555ToArgb(uint16_t p) {
  return 0xFF000000u | (Expand5((p >> 10) & 31) << 16) | (Expand5((p >> 5) & 31) << 8) | Expand5(p & 31);
}
inline uint16_t ArgbToRgb555(uint32_t c) {
  return static_cast<uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c & 0xFF) >> 3));
}
inline uint32_t ColorrefToArgb(COLORREF c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ArgbToColorref(uint32_t c) {
  return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}

class Surface {
 public:
  // Allocates zeroed pixels; null when the size is out of range (each side
  // 1 … 16384) or memory runs out.
  static std::unique_ptr<Surface> Create(int width, int height, PixelFormat format, bool topDown);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  int bpp() const { return BitsPerPixel(format_); }
  int stride() const { return stride_; }
  bool topDown() const { return topDown_; }
  uint8_t* bits() const { return bits_; }
  std::vector<RGBQUAD>& palette() { return palette_; }
  const std::vector<RGBQUAD>& palette() const { return palette_; }

  // Row y counted from the top of the picture.
  uint8_t* Row(int y) const { return bits_ + static_cast<size_t>(topDown_ ? y : height_ - 1 - y) * stride_; }

  // Raw pixel value (palette index, 16-bit word, 24-bit BGR, 32-bit BGRA).
  uint32_t GetRaw(int x, int y) const;
  void SetRaw(int x, int y, uint32_t raw);
  // Pixel as 0xAARRGGBB (alpha 255 for formats without alpha).
  uint32_t GetArgb(int x, int y) const { return RawToArgb(GetRaw(x, y)); }
  uint32_t RawToArgb(uint32_t raw) const;
  // The raw value closest to an 0xAARRGGBB colour (nearest palette entry).
  uint32_t ArgbToRaw(uint32_t argb) const;

  // The pixels as a pixman image, top row first; null for the palette
  // formats (pixman does not resolve them our way) or when pixman is out of
  // memory.  Made on first use.
  pixman_image* Pixman() const;

  void Touch() {
    generation_.fetch_add(1, std::memory_order_relaxed);
    if (void (*hook)() = touched_.load(std::memory_order_relaxed)) hook();
  }
  // Called after each Touch (the screen's: wakes the display thread when
  // another thread drew on it); null for none.
  void SetTouchHook(void (*hook)()) { touched_.store(hook); }
  uint32_t generation() const { return generation_.load(std::memory_order_relaxed); }

 private:
  Surface() = default;
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb565;
  int stride_ = 0;
  bool topDown_ = true;
  uint8_t* bits_ = nullptr;
  std::vector<RGBQUAD> palette_;
  std::atomic<uint32_t> generation_{0};
  std::atomic<void (*)()> touched_{nullptr};
  mutable std::once_flag pixmanOnce_;
  mutable pixman_image* pixman_ = nullptr;
};

}  // namespace ui
}  // namespace platform

#endif  // PLATFORM_SRC_UI_SURFACE_H
