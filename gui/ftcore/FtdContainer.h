/*
 * FtdContainer.h — the FTD dictionary container: checks, reading helpers,
 * user-container layouts and the phrase hash.
 *
 * A container is one 4-byte-aligned block: a 68-byte header, a directory of
 * 28-byte entries from offset 68, then the tables.  Integers are
 * little-endian, text UTF-16 units, offsets count bytes from the block's
 * start.  Every sum of an offset and a size is taken in 64 bits, so a
 * damaged entry cannot wrap around and point back inside the block.
 *
 * Header                                Directory entry
 *   0 "FTD\0"        20 version minor      0 type      16 item count
 *   4 total size     24 version build      4 format    20 parameter x
 *   8 kind           28 creation time      8 offset    24 parameter y
 *  12 container type 32 table count       12 size
 *  16 version major  36 title[32]
 *
 * No locks, no platform calls.
 */
#ifndef GUI_FTCORE_FTDCONTAINER_H
#define GUI_FTCORE_FTDCONTAINER_H

#include <cstdint>
#include <cstring>

const uint32_t kFtdHeaderSize = 68;
const uint32_t kFtdEntrySize = 28;
const uint32_t kFtdMinBuffer = 97;           // above 96 bytes
const uint32_t kFtdMinUserChinese = 8192;
const uint32_t kFtdMinUserEnglish = 4096;
const uint32_t kFtdTypeDictionary = 1;
const uint32_t kFtdTypeUser = 2;

inline uint32_t FtdVersion(uint32_t major, uint32_t minor, uint32_t build) {
  return major << 24 | minor << 16 | build;
}
const uint32_t kFtdEngineVersion = (2u << 24) | (6u << 16) | 17u;

inline uint16_t FtdU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t FtdU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void FtdPut16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void FtdPut32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

/* One directory entry as read. */
struct FtdEntry {
  uint32_t type, format, offset, size, count, x, y;
};
inline FtdEntry FtdReadEntry(const uint8_t* e) {
  return FtdEntry{FtdU32(e), FtdU32(e + 4), FtdU32(e + 8), FtdU32(e + 12),
                  FtdU32(e + 16), FtdU32(e + 20), FtdU32(e + 24)};
}

/* Pointer non-null and 4-byte aligned, size above 96 bytes and at least
 * minSize (the user-dictionary minimum, 0 for dictionaries). */
bool FtdCheckBuffer(const void* data, uint32_t size, uint32_t minSize);

/* Magic, total size == size, kind, container type, a non-zero table count
 * whose directory fits the block, and minVersion <= version <= 2.6.17. */
bool FtdCheckHeader(const void* data, uint32_t size, uint32_t kind, uint32_t type, uint32_t minVersion);

/* The entry lies inside the container: offset and size non-zero multiples
 * of 4, offset + size (no wrap-around) at most the container size, the
 * data after the directory, and the format valid for the kind. */
bool FtdCheckEntry(const uint8_t* entry, const void* data, uint32_t size, uint32_t kind);

/* The kind's minimum version for a container type. */
uint32_t FtdMinVersion(uint32_t kind, uint32_t type);

/* count items of itemBytes fit in a table of size bytes (64-bit product). */
inline bool FtdFits(uint64_t count, uint64_t itemBytes, uint32_t size) {
  return count * itemBytes <= size;
}

/* A NUL-terminated UTF-16 string of count items (length count - 1, no
 * earlier NUL) inside a table of size bytes; at most 128 items. */
bool FtdCheckAlphabet(const uint8_t* table, uint32_t size, uint32_t count);

/* Writes the 68-byte header of a fresh user container. */
void FtdWriteUserHeader(uint8_t* buffer, uint32_t size, uint32_t kind, uint32_t version, uint32_t tables);
void FtdWriteEntry(uint8_t* entry, const FtdEntry& e);

/* The phrase hash: CRC-32 with the reflected polynomial 0xEDB88320,
 * initial value 0, no final inversion, each unit fed low byte first. */
uint32_t FtdPhraseHash(const uint16_t* text, uint32_t units);

#endif  // GUI_FTCORE_FTDCONTAINER_H
