/*
 * PictureBmp.cpp — see mapdata/PictureBmp.h.
 */
#include "mapdata/PictureBmp.h"

#include <zlib.h>

#include <algorithm>

#include "mapdata/MapDataUtil.h"
#include "sde/CMFile.h"
#include "sde/EngineHeap.h"

namespace sde {

namespace {

// Turns an entry of a picture pack into pixels. OpenPack checks the table, LoadPackEntry inflates
// one entry, CheckBmp validates the BMP and fills a stBmpInfo, and ParseBitmap or DrawIconAll then
// converts or overlays it. The last two index rows and palette without further checks, so they
// must be given only a layout that CheckBmp accepted. That layout points into the picture buffer,
// which must outlive it.
constexpr int kPackEntry = 20;
constexpr int kFileHead = 14;
constexpr int kInfoHead = 40;

// Spreads a 5-5-5 value over three bytes, lowest bits first, each 5-bit part in the top of its
// byte. 0x7C1F becomes 248, 0, 248 and not 255, 0, 255, which is why DrawIconAll compares the raw
// 16-bit value with the key.
inline void Rgb16(uint16_t v, unsigned char* out) {
  out[0] = static_cast<unsigned char>((v & 0x1F) << 3);
  out[1] = static_cast<unsigned char>((v >> 2) & 0xF8);
  out[2] = static_cast<unsigned char>((v >> 7) & 0xF8);
}

inline bool Magenta(const unsigned char* bgr) { return bgr[0] == 255 && bgr[1] == 0 && bgr[2] == 255; }

}  // namespace

int OpenPack(CMFile& file, const char* path) {
  if (!path || !file.Open(path)) return -1;
  const uint64_t length = file.GetFileLength();
  unsigned char head[4] = {};
  const bool headRead = file.ReadFile(0, head, 4) == 4;
  // Computed in 64 bits so that no 32-bit count can wrap it; three entries end at 4 + 60 = 64.
  const uint64_t tableEnd = 4 + static_cast<uint64_t>(Le32(head)) * kPackEntry;
  if (!MapFileHolds(path, headRead ? tableEnd : 4, length) || tableEnd > 0x7FFFFFFF) {
    file.Close();
    return -1;
  }
  // The table in pieces of a bounded size, whatever count the head gives.
  uint64_t end = tableEnd;
  // A whole number of entries, so none is split between two pieces.
  unsigned char piece[kPackEntry * 1024];
  for (uint64_t at = 4; at < tableEnd;) {
    const unsigned long n = static_cast<unsigned long>(std::min<uint64_t>(sizeof piece, tableEnd - at));
    if (file.ReadFile(static_cast<unsigned long>(at), piece, n) != n) {
      file.Close();
      return -1;
    }
    // Raises the end to that of the furthest stream, added in 64 bits because offset and size may
    // each be near 4 GB.
    for (unsigned long e = 0; e < n; e += kPackEntry)
      end = std::max(end, static_cast<uint64_t>(Le32(piece + e + 8)) + Le32(piece + e + 12));
    at += n;
  }
  // Called for its report only; the result does not change what is returned.
  MapFileHolds(path, end, length);
  return static_cast<int>((tableEnd - 4) / kPackEntry);
}

int PackEntryCount(CMFile& file) {
  unsigned char head[4];
  if (file.ReadFile(0, head, 4) != 4) return -1;
  const uint32_t count = Le32(head);
  // Bounded by the file, so that a damaged count cannot send reads far away.
  if (!InFile(4, static_cast<uint64_t>(count) * kPackEntry, file.GetFileLength())) return -1;
  return static_cast<int>(count);
}

bool PackEntryId(CMFile& file, int index, uint32_t& id) {
  unsigned char raw[4];
  if (index < 0 || file.ReadFile(4 + static_cast<unsigned long>(kPackEntry) * index, raw, 4) != 4) return false;
  id = Le32(raw);
  return true;
}

stPicture LoadPackEntry(CMFile& file, int index) {
  stPicture pic;
  const int count = PackEntryCount(file);
  // A failed count is −1, so this test also refuses every index then.
  if (index < 0 || index >= count) return pic;
  unsigned char entry[kPackEntry];
  if (file.ReadFile(4 + static_cast<unsigned long>(kPackEntry) * index, entry, kPackEntry) != kPackEntry) return pic;
  const uint32_t offset = Le32(entry + 8), packed = Le32(entry + 12), size = Le32(entry + 16);
  if (packed == 0 || size == 0 || size > kMaxPictureBytes || !InFile(offset, packed, file.GetFileLength())) return pic;
  unsigned char* in = static_cast<unsigned char*>(EngineHeapAlloc(packed));
  unsigned char* out = static_cast<unsigned char*>(EngineHeapAlloc(static_cast<size_t>(size) + 2));
  // On input this is the room in the output, on return the bytes written. A stream that is too
  // long makes uncompress fail, and one that is too short is caught by comparing with the entry's
  // size.
  uLongf produced = size;
  const bool ok = in && out && file.ReadFile(offset, in, packed) == packed &&
                  uncompress(out + 2, &produced, in, packed) == Z_OK && produced == size;
  EngineHeapFree(in);
  if (!ok) {
    EngineHeapFree(out);
    return pic;
  }
  pic.pBuffer = out;
  pic.nSize = size;
  return pic;
}

bool CheckBmp(const unsigned char* bmp, uint64_t size, stBmpInfo& info) {
  if (!bmp || size < kFileHead + kInfoHead || bmp[0] != 'B' || bmp[1] != 'M') return false;
  const unsigned char* ih = bmp + kFileHead;
  if (Le32(ih) != kInfoHead) return false;
  const int32_t width = LeI32(ih + 4), height = LeI32(ih + 8);
  const int bits = Le16(ih + 14);
  const uint32_t compression = Le32(ih + 16), used = Le32(ih + 32);
  if (width <= 0 || height <= 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
  // Only 16-bit pictures may carry a compression field (they are then not drawn).
  if (compression != 0 && bits != 16) return false;
  uint32_t colours = 0;
  if (bits == 8) {
    // A zero colour count in the head stands for the full 256.
    colours = used ? used : 256;
    if (colours > 256) return false;
  }
  // The rows must follow the palette directly: at byte 54 without one, at 54 + 1024 = 1078 with
  // 256 colours.
  const uint64_t rows = kFileHead + kInfoHead + 4ull * colours;
  if (Le32(bmp + 10) != rows) return false;
  // Rounds a row up to 4 bytes: 5 pixels of 24 bits are 120 bits, giving 16 bytes. The stride
  // stays below 2^33 and the height below 2^31, so their product fits in 64 bits.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  if (!InFile(rows, stride * static_cast<uint64_t>(height), size)) return false;
  info.nWidth = width;
  info.nHeight = height;
  info.nBits = bits;
  info.nCompression = compression;
  info.nColours = static_cast<int>(colours);
  info.pPalette = bits == 8 ? bmp + kFileHead + kInfoHead : nullptr;
  info.pRows = bmp + rows;
  info.nStride = static_cast<int>(stride);
  // With 256 colours every byte is a valid index. A shorter palette needs each pixel checked here,
  // because the drawing code looks colours up unchecked.
  if (bits == 8 && colours < 256) {
    for (int y = 0; y < height; ++y) {
      const unsigned char* row = info.pRows + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width; ++x)
        if (row[x] >= colours) return false;
    }
  }
  return true;
}

bool ParseBitmap(const stBmpInfo& bmp, unsigned char* rgb24) {
  if (bmp.nBits == 16 && bmp.nCompression != 0) return false;
  // Source and output rows are padded separately: 5 pixels of 8 bits take 8 bytes in the file and
  // 16 in the result.
  const int out = Stride24(bmp.nWidth);
  for (int y = 0; y < bmp.nHeight; ++y) {
    const unsigned char* src = bmp.pRows + static_cast<size_t>(y) * bmp.nStride;
    unsigned char* dst = rgb24 + static_cast<size_t>(y) * out;
    for (int x = 0; x < bmp.nWidth; ++x, dst += 3) {
      switch (bmp.nBits) {
        case 8: {
          const unsigned char* p = bmp.pPalette + 4 * src[x];
          dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
          break;
        }
        case 16: Rgb16(Le16(src + 2 * x), dst); break;
        case 24: dst[0] = src[3 * x], dst[1] = src[3 * x + 1], dst[2] = src[3 * x + 2]; break;
        default: dst[0] = src[4 * x], dst[1] = src[4 * x + 1], dst[2] = src[4 * x + 2]; break;
      }
    }
  }
  return true;
}

bool DrawIconAll(const stBmpInfo& icon, unsigned char* rgb24, int width, int height) {
  if (icon.nBits == 16 && icon.nCompression != 0) return false;
  const int w = icon.nWidth < width ? icon.nWidth : width;
  const int h = icon.nHeight < height ? icon.nHeight : height;
  const int out = Stride24(width);
  for (int y = 0; y < h; ++y) {
    const unsigned char* src = icon.pRows + static_cast<size_t>(y) * icon.nStride;
    unsigned char* dst = rgb24 + static_cast<size_t>(y) * out;
    for (int x = 0; x < w; ++x, dst += 3) {
      switch (icon.nBits) {
        case 8: {
          const unsigned char* p = icon.pPalette + 4 * src[x];
          if (!Magenta(p)) dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
          break;
        }
        case 16: {
          const uint16_t v = Le16(src + 2 * x);
          if (v != 0x7C1F) Rgb16(v, dst);
          break;
        }
        case 24: {
          const unsigned char* p = src + 3 * x;
          if (!Magenta(p)) dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
          break;
        }
        default: {
          const unsigned char* p = src + 4 * x;
          const unsigned a = p[3];
          if (a == 255) {
            dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
          } else if (a != 0) {
            // Weighted mean in integers: alpha 128 with 200 over 100 gives (127 × 100 + 128 × 200)
            // / 255 = 150.
            for (int c = 0; c < 3; ++c) dst[c] = static_cast<unsigned char>(((255 - a) * dst[c] + a * p[c]) / 255);
          }
          break;
        }
      }
    }
  }
  return true;
}

}  // namespace sde
