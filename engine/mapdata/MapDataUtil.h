/*
 * MapDataUtil.h — small helpers shared by the map-data readers:
 * little-endian field reads from byte buffers, range checks, engine strings
 * and the report of a damaged map file.
 *
 * Every on-disk format of the data set is little-endian and read field by
 * field, never by copying a record into a struct.
 *
 * Threads: pure functions; the reports may come from any thread.
 */
#ifndef SDE_MAPDATA_MAPDATAUTIL_H
#define SDE_MAPDATA_MAPDATAUTIL_H

#include <cstdint>
#include <cstring>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMFile;

inline uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t LeI32(const unsigned char* p) { return static_cast<int32_t>(Le32(p)); }

/* A map rectangle at p (left, top, right, bottom). */
inline ST_GEO_RECT LeRect(const unsigned char* p) {
  return ST_GEO_RECT{LeI32(p), LeI32(p + 4), LeI32(p + 8), LeI32(p + 12)};
}

/* True when [offset, offset + length) lies inside a file of `size` bytes
 * (no overflow). */
inline bool InFile(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

/* Reports the map file at `path` (device path, code page 936) damaged and
 * not used, once per process, so the user is told which file it is. */
void ReportDamagedMapFile(const char* path);

/* The one check of a map file's size against its head: true when a file of
 * `length` bytes holds the `declared` bytes its head says it has (the end
 * of the furthest table or record the head points at).  A file that does
 * not (a copy cut short, or a head that claims too much) is reported
 * damaged; its callers still read only what lies inside it. */
bool MapFileHolds(const char* path, uint64_t declared, uint64_t length);

/* A NUL-terminated engine-heap copy, or null. */
inline char* CopyEngineString(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(EngineHeapAlloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

/* Bytes of the largest name entry: the length byte and 255 UTF-16 units. */
constexpr int kMaxNameEntry = 1 + 2 * 255;

/* Reads the UTF-16 name entry at `offset` of an open name file with one
 * read: its length byte in `units` and the text after it in entry + 1.
 * False for a negative offset or a read that ends before the text does. */
bool ReadNameEntry(CMFile& file, long offset, unsigned char (&entry)[kMaxNameEntry], int& units);

}  // namespace sde

#endif  // SDE_MAPDATA_MAPDATAUTIL_H
