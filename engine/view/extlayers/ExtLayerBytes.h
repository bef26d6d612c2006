/*
 * ExtLayerBytes.h — little-endian field reads and range checks shared by
 * the readers of display maps 4..6.
 */
#ifndef VIEW_EXTLAYERS_EXTLAYERBYTES_H
#define VIEW_EXTLAYERS_EXTLAYERBYTES_H

#include <cstdint>

#include "sde/GeoTypes.h"

namespace sde {
namespace extbytes {

inline uint32_t U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline uint32_t U32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t I32(const unsigned char* p) { return static_cast<int32_t>(U32(p)); }
inline ST_GEO_RECT Rect(const unsigned char* p) { return ST_GEO_RECT{I32(p), I32(p + 4), I32(p + 8), I32(p + 12)}; }

/* [offset, offset + length) lies in `size` bytes. */
inline bool Inside(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace extbytes
}  // namespace sde

#endif  // VIEW_EXTLAYERS_EXTLAYERBYTES_H
