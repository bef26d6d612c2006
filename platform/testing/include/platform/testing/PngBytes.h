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

/* A PNG of w × h as PngBytes makes it, but whose deflated rows are
 * followed, in the same stream, by `pad` zero bytes (with the stream's
 * checksum over both): a valid picture whose data inflates to far more
 * than its rows.  A gibibyte of padding costs about a megabyte of file and
 * is never held inflated here: one mebibyte of zeros is deflated once, as
 * self-contained blocks, and repeated. */
inline std::string PaddedPng(uint32_t w, uint32_t h, const std::string& depthEtc, const std::string& raw,
                             uint64_t pad) {
  // Raw deflate of `in` as complete, byte-aligned blocks, none of them final
  // unless `finish`.
  auto deflated = [](const std::string& in, bool finish) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, finish ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
  };
  const uint64_t kPiece = uint64_t{1} << 20;
  const std::string piece = deflated(std::string(kPiece, '\0'), false);
  std::string stream = std::string("\x78\xDA", 2) + deflated(raw, false);
  for (uint64_t left = pad; left > 0;) {
    const uint64_t n = left < kPiece ? left : kPiece;
    stream += n == kPiece ? piece : deflated(std::string(static_cast<size_t>(n), '\0'), false);
    left -= n;
  }
  stream += deflated("", true);
  // Zeros leave the checksum's first sum as it is and add it to the second
  // once for each byte.
  const uLong rows = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.data()),
                             static_cast<uInt>(raw.size()));
  const uLong zeros = ((pad % 65521) << 16) | 1;
  const uLong sum = adler32_combine64(rows, zeros, static_cast<z_off64_t>(pad));
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  stream += be32(static_cast<uint32_t>(sum));
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32(static_cast<uint32_t>(data.size())) + body +
           be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(w) + be32(h) + depthEtc) +
         chunk("IDAT", stream) + chunk("IEND", "");
}

/* A w × h PNG of 1-bit grey pixels, all 0 (4096 × 4096 in about 6 KB,
 * 8192 × 8192 in about 8 KB). */
inline std::string BlankPng(uint32_t w, uint32_t h) {
  return PngBytes(w, h, std::string("\x01\0\0\0\0", 5), std::string(static_cast<size_t>(1 + (w + 7) / 8) * h, '\0'));
}

}  // namespace testing
}  // namespace platform

#endif
