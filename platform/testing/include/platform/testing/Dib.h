// Test support: a DIB section in the formats the screen code works with,
// for tests, benchmarks and the platform demo that draw off screen.
//
// 16-bit surfaces are RGB 565 (bit fields F800/07E0/001F) unless rgb565 is
// false, which gives the plain 555 layout; 24 and 32 bits are B, G, R(, A)
// bytes. Rows run top to bottom unless topDown is false. No state, no locks.
#ifndef PLATFORM_TESTING_DIB_H
#define PLATFORM_TESTING_DIB_H

#include "platform/Gdi.h"

namespace platform {
namespace testing {

// A w × h DIB section of bits per pixel (16, 24 or 32); *pixels receives its
// first byte. Null when the section cannot be made.
inline HBITMAP MakeDib(int w, int h, int bits, void** pixels, bool topDown = true, bool rgb565 = true) {
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } bi{};
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = w;
  bi.h.biHeight = topDown ? -h : h;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = static_cast<WORD>(bits);
  bi.h.biCompression = bits == 16 && rgb565 ? BI_BITFIELDS : BI_RGB;
  bi.masks[0] = 0xF800;
  bi.masks[1] = 0x07E0;
  bi.masks[2] = 0x001F;
  return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, pixels, nullptr, 0);
}

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_DIB_H
