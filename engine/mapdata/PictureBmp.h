/*
 * PictureBmp.h — the pictures of the picture and icon packs: loading one
 * pack entry into a picture buffer, checking the BMP inside it, converting
 * a background into a 24-bit image and overlaying an arrow on it.
 *
 * Pack (little-endian): u32 entry count N, N × 20-byte entries {u32 picture
 * id, u32 unused, u32 file offset, u32 compressed size, u32 uncompressed
 * size}, zlib data anywhere after them.  A loaded picture is one engine-heap
 * buffer of (uncompressed size + 2) bytes with the BMP file at byte 2, so
 * that its 32-bit head fields are 4-byte aligned.
 *
 * Every field is checked before use: an entry outside the file, an inflated
 * size other than the entry's, a picture above 16 MiB, a BMP whose head,
 * palette, rows or palette indices do not fit is refused, never misread.
 *
 * Threads: pure functions over the caller's buffers and file.
 */
#ifndef SDE_MAPDATA_PICTUREBMP_H
#define SDE_MAPDATA_PICTUREBMP_H

#include <cstdint>

namespace sde {

class CMFile;

/* Largest uncompressed picture a pack entry may hold. */
constexpr uint32_t kMaxPictureBytes = 16u << 20;

/* A picture buffer: the BMP file starts at Bmp(). */
struct stPicture {
  unsigned char* pBuffer = nullptr;  // engine heap, (size + 2) bytes
  uint32_t nSize = 0;                // bytes of the BMP file
  const unsigned char* Bmp() const { return pBuffer + 2; }
};

/* The checked layout of a BMP file. */
struct stBmpInfo {
  int nWidth = 0;
  int nHeight = 0;
  int nBits = 0;             // 8, 16, 24 or 32
  uint32_t nCompression = 0;
  int nColours = 0;          // palette entries (8 bits only)
  const unsigned char* pPalette = nullptr;  // 4 bytes per entry: blue, green, red, unused
  const unsigned char* pRows = nullptr;     // first stored row
  int nStride = 0;           // bytes per stored row (padded to 4)
};

/* Opens the pack at `path` into `file` and checks its size against its
 * table (MapFileHolds): the table and every entry's stream must lie inside
 * the file, else it is reported damaged.  The entry count, with the file
 * open; −1 (file closed) when it cannot be opened or its table does not
 * fit.  A pack cut inside its streams stays open: the entries it holds
 * still load. */
int OpenPack(CMFile& file, const char* path);
/* Entry count of an open pack, or −1 when the head cannot be read or the
 * entries would not fit in the file. */
int PackEntryCount(CMFile& file);
/* The 4-byte picture id of entry `index` in `id`; false when it cannot be
 * read. */
bool PackEntryId(CMFile& file, int index, uint32_t& id);
/* Loads and inflates entry `index` of an open pack; the buffer is null on
 * any failure.  The caller frees pBuffer with EngineHeapFree. */
stPicture LoadPackEntry(CMFile& file, int index);

/* Checks the BMP file of `size` bytes at `bmp`; true with its layout. */
bool CheckBmp(const unsigned char* bmp, uint64_t size, stBmpInfo& info);

/* 24-bit row stride of a picture `width` pixels wide. */
inline int Stride24(int width) { return (width * 3 + 3) & ~3; }

/* Converts a checked background into the 24-bit buffer of its size
 * (Stride24 rows, stored order): 8 bits through the palette, 16 bits 5-5-5,
 * 24 bits copied, 32 bits by blue, green and red with alpha ignored.  False
 * (buffer untouched) for a 16-bit picture with a compression field. */
bool ParseBitmap(const stBmpInfo& bmp, unsigned char* rgb24);

/* Overlays a checked picture on a 24-bit buffer of width × height from the
 * top-left corner, only where the two overlap: the magenta key (palette
 * entry 255, 0, 255; 16-bit 0x7C1F; 24-bit 255, 0, 255) is skipped, 32-bit
 * pixels are blended by alpha.  False for a 16-bit picture with a
 * compression field (nothing drawn). */
bool DrawIconAll(const stBmpInfo& icon, unsigned char* rgb24, int width, int height);

}  // namespace sde

#endif  // SDE_MAPDATA_PICTUREBMP_H
