/*
 * TextureCodec.h — decoders of the compressed textures that grid tiles
 * may hold: ETC1 (4 × 4 blocks of 8 bytes, block rows from the top) and
 * PVRTC at 4 and 2 bits per pixel (4 × 4 or 8 × 4 blocks of 8 bytes in
 * twiddled order, colours interpolated between block centres with the
 * texture wrapping at its borders).  Used by the grid data manager.
 *
 * Output: width × height pixels of 8-bit R, G, B, A, rows from the top.
 * Limits: ETC1 sides are multiples of 4 or below 4; PVRTC sides powers of
 * two, at least 8 × 8 (4 bpp) or 16 × 8 (2 bpp).  A texture outside them,
 * or data shorter than the texture needs, is refused (false) before
 * anything is read; nothing past `length` is ever read.
 *
 * Threads: pure functions.
 */
#ifndef MAPDATA_GRID_TEXTURECODEC_H
#define MAPDATA_GRID_TEXTURECODEC_H

#include <cstddef>
#include <cstdint>

namespace sde {
namespace texture {

/* Bytes of ETC1 data for a texture, 0 when the sides are not allowed. */
size_t Etc1Size(int width, int height);
bool DecodeEtc1(const uint8_t* data, size_t length, int width, int height, uint8_t* rgba);

/* Bytes of PVRTC data (bpp 2 or 4), 0 when the sides are not allowed. */
size_t PvrtcSize(int width, int height, int bpp);
bool DecodePvrtc(const uint8_t* data, size_t length, int width, int height, int bpp, uint8_t* rgba);

/* The block number of block (x, y) of a PVRTC texture of xBlocks ×
 * yBlocks blocks (powers of two): the bits of y and x interleaved, y in
 * the lower, over the smaller side; the larger side's remaining bits
 * above. */
uint32_t PvrtcTwiddle(uint32_t xBlocks, uint32_t yBlocks, uint32_t x, uint32_t y);

}  // namespace texture
}  // namespace sde

#endif  // MAPDATA_GRID_TEXTURECODEC_H
