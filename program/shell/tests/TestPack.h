// Test support: a resource pack of solid bitmaps, each of its own colour, so
// a pixel probe tells which bitmap was drawn where.  Written into the
// device root's language folder and bound to the resource manager.
#ifndef PROGRAM_SHELL_TESTS_TESTPACK_H
#define PROGRAM_SHELL_TESTS_TESTPACK_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CReskeeper.h"
#include "platform/Resource.h"
#include "platform/testing/DeviceRootTest.h"

namespace shelltest {

// The colour of the k-th bitmap of a pack: red steps of 8 keep every entry
// apart after the 565 conversion.
inline COLORREF PackColour(size_t k) {
  return RGB(static_cast<int>(8 * (k + 1)) & 0xF8, 200, 40);
}

// A 24-bit solid DIB resource (no file header), bottom-up as packs hold them.
inline std::vector<uint8_t> SolidDib(int w, int h, COLORREF c) {
  const int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> out(40 + static_cast<size_t>(stride * h), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(h));
  out[12] = 1;
  out[14] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t p = 40 + static_cast<size_t>(y * stride + x * 3);
      out[p] = static_cast<uint8_t>((c >> 16) & 0xFF);
      out[p + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
      out[p + 2] = static_cast<uint8_t>(c & 0xFF);
    }
  return out;
}

// Writes "\APP\Language\Test.rpk" with one bitmap per id (colour PackColour
// of its index) and binds it; strings are absent.
inline void BindTestPack(platform::testing::TempDeviceRoot& device, const std::vector<int>& ids) {
  platform::PackWriter w;
  for (size_t k = 0; k < ids.size(); ++k)
    w.Add(2, static_cast<WORD>(ids[k]), 0, SolidDib(8, 8, PackColour(k)));
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(w.Build(bytes, error)) << error;
  device.Put("APP/Language/Test.rpk", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Test.rpk", true, true));
}

// Closes the bound pack (the manager keeps no pack afterwards).
inline void UnbindTestPack() { CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true); }

}  // namespace shelltest

#endif  // PROGRAM_SHELL_TESTS_TESTPACK_H
