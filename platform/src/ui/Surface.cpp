/*
 * Allocates pixel buffers in six formats, stored top-down or bottom-up, and gives access to single
 * pixels. A colour is written by passing ArgbToRaw's result to SetRaw, and read by passing
 * GetRaw's result to RawToArgb; the 1 and 8 bit formats go through the palette on the way. Pixman
 * wraps the same memory, without copying it, in an image made on first request and kept until the
 * surface is destroyed.
 */
#include "Surface.h"

#include <cstdlib>
#include <cstring>

#include <pixman.h>

namespace platform {
namespace ui {

int BitsPerPixel(PixelFormat f) {
  switch (f) {
    case PixelFormat::Mono1: return 1;
    case PixelFormat::Pal8: return 8;
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565: return 16;
    case PixelFormat::Bgr24: return 24;
    case PixelFormat::Bgra32: return 32;
  }
  return 0;
}

std::unique_ptr<Surface> Surface::Create(int width, int height, PixelFormat format, bool topDown) {
  // The upper limits also keep the bit count in the stride calculation well within an int.
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return nullptr;
  std::unique_ptr<Surface> s(new Surface);
  s->width_ = width;
  s->height_ = height;
  s->format_ = format;
  s->topDown_ = topDown;
  // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, which take 8 words,
  // or 32 bytes.
  s->stride_ = ((width * BitsPerPixel(format) + 31) / 32) * 4;
  size_t bytes = static_cast<size_t>(s->stride_) * static_cast<size_t>(height);
  // aligned_alloc wants a size that is a multiple of the alignment, so 36 bytes become 48.
  size_t rounded = (bytes + 15) & ~static_cast<size_t>(15);
  s->bits_ = static_cast<uint8_t*>(std::aligned_alloc(16, rounded));
  if (!s->bits_) return nullptr;
  std::memset(s->bits_, 0, rounded);
  // Index 0 is black and 1 is white. A Pal8 surface is given no colours here.
  if (format == PixelFormat::Mono1) {
    s->palette_ = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  }
  return s;
}

Surface::~Surface() {
  // The image points into bits_, so it is released before the memory.
  if (pixman_) pixman_image_unref(pixman_);
  std::free(bits_);
}

pixman_image* Surface::Pixman() const {
  // Several threads may ask for the image at once; one builds it and the others wait. A null
  // result is kept as well.
  std::call_once(pixmanOnce_, [this] {
    pixman_format_code_t f;
    switch (format_) {
      case PixelFormat::Rgb555: f = PIXMAN_x1r5g5b5; break;
      case PixelFormat::Rgb565: f = PIXMAN_r5g6b5; break;
      case PixelFormat::Bgr24: f = PIXMAN_r8g8b8; break;
      case PixelFormat::Bgra32: f = PIXMAN_a8r8g8b8; break;
      // The palette formats get no image, so callers must be ready for null.
      default: return;
    }
    // Row 0 of the image is the top row of the picture wherever it lies.
    pixman_ = pixman_image_create_bits_no_clear(f, width_, height_, reinterpret_cast<uint32_t*>(Row(0)),
                                                topDown_ ? stride_ : -stride_);
    // pixman settles an image's properties on its first use; do that here,
    // once, so threads that later read the surface together only read.
    uint32_t scratch = 0;
    pixman_image_t* one = pixman_ ? pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &scratch, 4) : nullptr;
    if (one) {
      pixman_image_composite32(PIXMAN_OP_SRC, pixman_, nullptr, one, 0, 0, 0, 0, 0, 0, 1, 1);
      pixman_image_unref(one);
    }
  });
  return pixman_;
}

uint32_t Surface::GetRaw(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (format_) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
    case PixelFormat::Mono1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case PixelFormat::Pal8: return row[x];
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565: {
      uint16_t v;
      // memcpy reads the two bytes without treating the byte buffer as an array of another type.
      std::memcpy(&v, row + 2 * x, 2);
      return v;
    }
    case PixelFormat::Bgr24: {
      const uint8_t* p = row + 3 * x;
      // Blue is the lowest byte, so the value already matches the low 24 bits of ARGB.
      return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    case PixelFormat::Bgra32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
  }
  return 0;
}

void Surface::SetRaw(int x, int y, uint32_t raw) {
  uint8_t* row = Row(y);
  switch (format_) {
    case PixelFormat::Mono1: {
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (raw & 1) {
        row[x >> 3] |= bit;
      } else {
        row[x >> 3] &= static_cast<uint8_t>(~bit);
      }
      break;
    }
    case PixelFormat::Pal8: row[x] = static_cast<uint8_t>(raw); break;
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565: {
      uint16_t v = static_cast<uint16_t>(raw);
      std::memcpy(row + 2 * x, &v, 2);
      break;
    }
    case PixelFormat::Bgr24: {
      uint8_t* p = row + 3 * x;
      p[0] = raw & 0xFF;
      p[1] = (raw >> 8) & 0xFF;
      p[2] = (raw >> 16) & 0xFF;
      break;
    }
    case PixelFormat::Bgra32: std::memcpy(row + 4 * x, &raw, 4); break;
  }
}

uint32_t Surface::RawToArgb(uint32_t raw) const {
  switch (format_) {
    case PixelFormat::Mono1:
    case PixelFormat::Pal8: {
      // An index beyond the palette reads as opaque black.
      if (raw >= palette_.size()) return 0xFF000000u;
      const RGBQUAD& q = palette_[raw];
      return 0xFF000000u | (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue;
    }
    case PixelFormat::Rgb555: return Rgb555ToArgb(static_cast<uint16_t>(raw));
    case PixelFormat::Rgb565: return Rgb565ToArgb(static_cast<uint16_t>(raw));
    // Expects the top byte of raw to be clear, as GetRaw returns it for this format.
    case PixelFormat::Bgr24: return 0xFF000000u | raw;
    case PixelFormat::Bgra32: return raw;
  }
  return 0;
}

uint32_t Surface::ArgbToRaw(uint32_t argb) const {
  switch (format_) {
    case PixelFormat::Mono1:
    case PixelFormat::Pal8: {
      int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
      uint32_t best = 0;
      // Larger than any possible distance, 3 * 255 * 255 = 195075, so the first palette entry is
      // always taken as a start.
      int bestDist = 1 << 30;
      for (size_t i = 0; i < palette_.size(); ++i) {
        int dr = palette_[i].rgbRed - r, dg = palette_[i].rgbGreen - g, db = palette_[i].rgbBlue - b;
        int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when distances are equal. With an empty
        // palette the result is 0.
        if (d < bestDist) {
          bestDist = d;
          best = static_cast<uint32_t>(i);
        }
      }
      return best;
    }
    case PixelFormat::Rgb555: return ArgbToRgb555(argb);
    case PixelFormat::Rgb565: return ArgbToRgb565(argb);
    case PixelFormat::Bgr24: return argb & 0xFFFFFF;
    case PixelFormat::Bgra32: return argb;
  }
  return 0;
}

}  // namespace ui
}  // namespace platform
