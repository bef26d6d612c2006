/*
 * PoiRecord16.h — the decoder of a POI record as the point queries read
 * it from a layer's POI list: a 16-bit flag word and the fields it
 * switches on (the search task's records with 8-bit flags are decoded by
 * CPoiObject).  One record at a time into a reused plain record, without
 * allocation: texts and child lists stay in the caller's buffer.
 *
 *   flags 2 · area 4 · directory position 2 · [0x0100 value 4]
 *   · [0x0008 segment 4 | road index 2] · class 2 · name offset 4
 *   · initials offset 4 · [0x0004 n 1, n UTF-16] · [0x0001 x, y 4+4 |
 *   dx, dy 2+2 from the breadth's base] · [0x0040 phone 4]
 *   · [0x0002 m 2, m offsets 4] · [0x0200: with 0x0400 x, y 4+4, else
 *   dx, dy 2+2 from the base — the display position, which replaces the
 *   position]
 *
 * Little-endian; positions in map units (1e-5 degree).  A road index of
 * 0xFFFF means no road; otherwise the segment is the breadth's id (low 17
 * bits of its directory word) with the index above it.
 */
#ifndef ENGINE_SEARCH_QUERIES_POIRECORD16_H
#define ENGINE_SEARCH_QUERIES_POIRECORD16_H

#include <cstdint>

#include "sde/GeoTypes.h"

namespace sde {

struct ST_BreadthDirEntry;

struct ST_PoiRecord16 {
  static const uint32_t kNoSegment = 0xFFFFFFFFu;

  uint16_t nFlags = 0;
  uint32_t nArea = 0;    // low 22 bits the area code, high 10 the phone area code
  uint16_t nDirPos = 0;  // position of the POI's breadth in the directory
  uint32_t nValue = 0;   // 0 without flag 0x0100
  uint32_t nSegment = kNoSegment;
  uint16_t nClass = 0;
  uint32_t nNameOffset = 0;
  uint32_t nInitialsOffset = 0;
  uint8_t nAddressLen = 0;                  // UTF-16 units
  const unsigned char* pAddress = nullptr;  // into the decoded buffer
  ST_GEO_PTXY pt = {0, 0};
  uint32_t nPhone = 0;
  uint16_t nChildCount = 0;
  const unsigned char* pChildren = nullptr;  // nChildCount little-endian uint32 offsets

  /* Child offset i (0 beyond the list). */
  uint32_t GetChild(uint16_t i) const;
};

/* Decodes the record at data[cursor] and moves cursor past it.  `dir` and
 * `dirCount`: the breadth directory, read for the base point and the
 * breadth id when the record asks for them.  False, with cursor unmoved,
 * when a field or a counted list runs past `length` or the record names a
 * directory position outside the directory. */
bool DecodePoiRecord16(const unsigned char* data, uint32_t length, uint32_t& cursor,
                       const ST_BreadthDirEntry* dir, uint32_t dirCount, ST_PoiRecord16& out);

}  // namespace sde

#endif  // ENGINE_SEARCH_QUERIES_POIRECORD16_H
