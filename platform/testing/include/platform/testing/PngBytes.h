// Test support: PNG files made byte by byte, for readers that must refuse
// or bound a picture from its header (huge pictures that deflate to a few
// kilobytes).  The caller links zlib.
#ifndef PLATFORM_TESTING_PNGBYTES_H
#define PLATFORM_TESTING_PNGBYTES_H

#include <zlib.h>

#include <cstdint>
#include <string>

namespace platform {
namespace testing {

/* A PNG of w × h whose header ends with `depthEtc` (bit depth, colour type,
 * compression, filter, interlace: five bytes) and whose filtered rows are
 * `raw`, deflated into one IDAT chunk. */
inline std::string PngBytes(uint32_t w, uint32_t h, const std::string& depthEtc, const std::string& raw) {
  uLongf n = compressBound(raw.size());
  std::string rows(n, '\0');
  compress2(reinterpret_cast<Bytef*>(&rows[0]), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  rows.resize(n);
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32(static_cast<uint32_t>(data.size())) + body +
           be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(w) + be32(h) + depthEtc) + chunk("IDAT", rows) +
         chunk("IEND", "");
}

/* A w × h PNG of 1-bit grey pixels, all 0 (4096 × 4096 in about 6 KB,
 * 8192 × 8192 in about 8 KB). */
inline std::string BlankPng(uint32_t w, uint32_t h) {
  return PngBytes(w, h, std::string("\x01\0\0\0\0", 5), std::string(static_cast<size_t>(1 + (w + 7) / 8) * h, '\0'));
}

}  // namespace testing
}  // namespace platform

#endif
