/*
 * PoiRecord.h — the POI record of table 22 (sub-table 1016 with its child
 * sub-tables 1017 and 1018) for the record tests and the benchmark: the
 * data.ad that describes it, the decoder by field id in the search's
 * reading order, and a hand-written decoder of the same bytes.
 *
 * Record bytes (little-endian, in this order):
 *
 *   u16 flags            bit 15 data level present, bits 14..12 level,
 *                        bit 10 display position absolute, bit 9 display
 *                        position present, bit 8 record value, bit 6
 *                        phone, bit 3 32-bit segment, bit 2 address,
 *                        bit 1 child list, bit 0 absolute position
 *   u32 area field       high 10 bits telephone area, low 22 bits area code
 *   u16 block index
 *   [u32 record value]   bit 8
 *   u16 road index | u32 segment          bit 3 clear | set
 *   u16 class code, i32 name offset, i32 initials offset
 *   [u8 n, n UTF-16 units]                bit 2: address
 *   u16 dx, u16 dy | i32 x, i32 y         bit 0 clear | set
 *   [u32 phone]                           bit 6
 *   [u16 m, m × u32 child offsets]        bit 1
 *   [u16 dx, u16 dy | i32 x, i32 y]       bit 9; bit 10 picks absolute
 *
 * Relative coordinates add to the block's base point; a road index r gives
 * the segment (low 17 bits of the block's first word) | r << 17, and 0xFFFF
 * no segment (0xFFFFFFFF).
 */
#ifndef MAPDATA_RECORDS_TESTS_POIRECORD_H
#define MAPDATA_RECORDS_TESTS_POIRECORD_H

#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "sde/CRecordSchema.h"
#include "sde/CRecordTable.h"
#include "sde/EngineHeap.h"

namespace poi_record {

/* The block a POI lies in: its base point and the first word of its
 * directory record. */
struct Block {
  int32_t baseX = 950000;
  int32_t baseY = 4700000;
  uint32_t firstWord = 0x00020005;  // breadth 5
};

struct Poi {
  int level = -1;  // data level, −1 when absent
  uint32_t area = 0;
  unsigned block = 0;
  int64_t value = -1;  // record value, −1 when absent
  uint32_t segment = 0xFFFFFFFFu;
  unsigned classCode = 0;
  int32_t name = 0, initials = 0;
  std::u16string address;
  int32_t x = 0, y = 0;
  uint32_t phone = 0;
  std::vector<uint32_t> children;
  unsigned length = 0;  // bytes of the record

  bool operator==(const Poi& o) const {
    return level == o.level && area == o.area && block == o.block && value == o.value && segment == o.segment &&
           classCode == o.classCode && name == o.name && initials == o.initials && address == o.address &&
           x == o.x && y == o.y && phone == o.phone && children == o.children && length == o.length;
  }
};

// ---- data.ad ----------------------------------------------------------------

class AdWriter {
 public:
  std::string s;
  AdWriter& u8(unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  AdWriter& u16(unsigned v) { return u8(v).u8(v >> 8); }
  AdWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  /* id, flags, type, count, sub-table, selector id, value | sense << 15 */
  AdWriter& field(unsigned id, unsigned flags, unsigned type, unsigned count = 0, unsigned sub = 0,
                  unsigned selector = 0, unsigned value = 0) {
    return u16(id).u32(flags).u8(type).u8(count).u8(sub).u8(0).u16(selector).u16(value);
  }
};

constexpr unsigned kSel = sde::RF_SELECTOR;
constexpr unsigned kCond = sde::RF_CONDITIONAL;
constexpr unsigned kIs = 0x8001;   // present when the selector is 1
constexpr unsigned kNot = 0x0001;  // present when the selector is not 1

/* data.ad of version 3.0: group 1 with table 22, sub-tables 1016 (index 0),
 * 1017 (1) and 1018 (2). */
inline std::string PoiDataAd() {
  AdWriter w;
  w.u8(0).u32(0x30000).u16(0).u16(0).u32(0).u8(1);
  w.u8(1).u32(19);           // directory: group 1 at 19
  w.u8(1).u8(1).u8(22).u32(26);  // group record: one table, 22 at 26
  w.u8(22).u8(3);
  const size_t offsets = w.s.size();
  w.u32(0).u32(0).u32(0);
  w.put32(offsets, static_cast<uint32_t>(w.s.size()));
  w.u16(1016).u32(0).u8(0).u8(18).u16(0);
  w.field(10058, sde::RF_GROUP, 2, 14);
  const unsigned bits[14][3] = {{10815, kSel, 1}, {10812, 0, 3},   {10811, kSel, 1}, {10059, kSel, 1},
                                {10809, kSel, 1}, {10808, kSel, 1}, {10807, 0, 1},    {10806, kSel, 1},
                                {10805, 0, 1},    {10804, 0, 1},    {10803, kSel, 1}, {10802, kSel, 1},
                                {10801, kSel, 1}, {10800, kSel, 1}};
  for (const auto& b : bits) w.field(b[0], b[1], 3, b[2]);
  w.field(10038, sde::RF_GROUP, 1, 2).field(10039, 0, 3, 10).field(10040, 0, 3, 22);
  w.field(10041, 0, 2);
  w.field(10069, kCond, 1, 0, 0, 10808, kIs);
  w.field(10043, kCond, 2, 0, 0, 10803, kNot).field(10044, kCond, 12, 0, 0, 10803, kIs);
  w.field(10045, 0, 2).field(10046, 0, 5).field(10047, 0, 5);
  w.field(10048, kCond, 11, 0, 0, 10802, kIs);
  w.field(10049, kCond, 2, 0, 0, 10800, kNot).field(10050, kCond, 2, 0, 0, 10800, kNot);
  w.field(10051, kCond, 5, 0, 0, 10800, kIs).field(10052, kCond, 5, 0, 0, 10800, kIs);
  w.field(10053, kCond, 1, 0, 0, 10806, kIs);
  w.field(10054, kCond, 2, 0, 0, 10801, kIs);
  w.field(10055, kCond | sde::RF_VARIABLE, 1, 0, 2, 10801, kIs);
  w.field(10063, kCond | sde::RF_VARIABLE, 1, 0, 1, 10809, kIs);
  w.put32(offsets + 4, static_cast<uint32_t>(w.s.size()));
  w.u16(1017).u32(0).u8(1).u8(4).u16(0);
  w.field(10064, kCond, 2, 0, 0, 10059, kNot).field(10065, kCond, 2, 0, 0, 10059, kNot);
  w.field(10066, kCond, 5, 0, 0, 10059, kIs).field(10067, kCond, 5, 0, 0, 10059, kIs);
  w.put32(offsets + 8, static_cast<uint32_t>(w.s.size()));
  w.u16(1018).u32(0).u8(2).u8(1).u16(0);
  w.field(10056, 0, 1);
  return w.s;
}

// ---- Decoding by field id ---------------------------------------------------

inline bool U32(sde::CRecordSet& s, unsigned short id, int type, uint32_t& out) {
  uint32_t v = 0;
  if (!s.GetIntField(id, &v, 4, type)) return false;
  out = v;
  return true;
}

/* One row of `set` decoded by field id in the search's order (data level
 * first, then the order of the POI loader), ending with the row's child
 * sets so that NextRecord can step over it.  False when a required field
 * fails.  The length stays 0: the caller takes it from NextRecord. */
inline bool DecodeByFieldId(sde::CRecordSet& set, const Block& block, Poi& poi) {
  poi = Poi();
  uint32_t v = 0, local = 0, lo = 0;
  if (U32(set, 10815, 1, v) && v == 1 && U32(set, 10812, 1, lo)) poi.level = static_cast<int>(lo);
  if (!U32(set, 10059, 1, local) || !U32(set, 10039, 1, v)) return false;
  poi.area = v << 22;
  if (!U32(set, 10040, 1, v)) return false;
  poi.area |= v & 0x3FFFFF;
  if (!U32(set, 10041, 2, v)) return false;
  poi.block = v;
  if (U32(set, 10069, 1, v)) poi.value = v;
  if (U32(set, 10043, 2, v)) {
    if (v != 0xFFFF) poi.segment = (block.firstWord & 0x1FFFF) + (v << 17);
  } else if (!U32(set, 10044, 12, poi.segment)) {
    return false;
  }
  if (!U32(set, 10045, 2, v)) return false;
  poi.classCode = v;
  int32_t i = 0;
  if (!set.GetIntField(10046, &i, 4, 5)) return false;
  poi.name = i;
  if (!set.GetIntField(10047, &i, 4, 5)) return false;
  poi.initials = i;
  int n = 0;
  unsigned short* text = nullptr;
  if (set.GetWStringField(10048, n, text)) {
    poi.address.assign(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(n));
    EngineHeapFree(text);
  }
  if (U32(set, 10049, 2, v)) {
    poi.x = block.baseX + static_cast<int32_t>(v);
    if (!U32(set, 10050, 2, v)) return false;
    poi.y = block.baseY + static_cast<int32_t>(v);
  } else if (!set.GetIntField(10051, &poi.x, 4, 5) || !set.GetIntField(10052, &poi.y, 4, 5)) {
    return false;
  }
  U32(set, 10053, 1, poi.phone);
  if (U32(set, 10054, 2, v)) {
    sde::CRecordSet children;
    set.GetArraySet(children, 10055, static_cast<int>(v));
    if (children.IsEmpty()) return false;
    poi.children.resize(v);
    if (v && !children.ReadRawField(1, poi.children.data(), 4 * v)) return false;
  }
  sde::CRecordSet display;
  set.GetSubSet(display, 10063);
  if (!display.IsEmpty()) {
    display.AddFieldKey(10059, static_cast<unsigned short>(local));
    if (U32(display, 10064, 2, v)) {
      poi.x = block.baseX + static_cast<int32_t>(v);
      if (!U32(display, 10065, 2, v)) return false;
      poi.y = block.baseY + static_cast<int32_t>(v);
    } else {
      poi.x = poi.y = 0;
      if (!display.GetIntField(10066, &poi.x, 4, 5) || !display.GetIntField(10067, &poi.y, 4, 5)) return false;
    }
    if (!display.EndSubSet()) return false;
  }
  return true;
}

// ---- Decoding the bytes by hand ----------------------------------------------

/* One record at p (n bytes available); false when it passes the end.
 * With `blocks`, the record's block index picks its block among them. */
inline bool DecodeBytes(const unsigned char* p, size_t n, const Block& defaultBlock, Poi& poi,
                        const std::vector<Block>* blocks = nullptr) {
  poi = Poi();
  size_t at = 0;
  auto need = [&](size_t k) { return at + k <= n; };
  auto u8 = [&]() { return static_cast<uint32_t>(p[at++]); };
  auto u16 = [&]() {
    uint32_t v = p[at] | (p[at + 1] << 8);
    at += 2;
    return v;
  };
  auto u32 = [&]() {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    at += 4;
    return v;
  };
  if (!need(8)) return false;
  const uint32_t flags = u16();
  if (flags & 0x8000) poi.level = static_cast<int>((flags >> 12) & 7);
  poi.area = u32();
  poi.block = u16();
  const Block& block = blocks && poi.block < blocks->size() ? (*blocks)[poi.block] : defaultBlock;
  if (flags & 0x0100) {
    if (!need(4)) return false;
    poi.value = u32();
  }
  if (flags & 0x0008) {
    if (!need(4)) return false;
    poi.segment = u32();
  } else {
    if (!need(2)) return false;
    const uint32_t r = u16();
    if (r != 0xFFFF) poi.segment = (block.firstWord & 0x1FFFF) | (r << 17);
  }
  if (!need(10)) return false;
  poi.classCode = u16();
  poi.name = static_cast<int32_t>(u32());
  poi.initials = static_cast<int32_t>(u32());
  if (flags & 0x0004) {
    if (!need(1)) return false;
    const uint32_t k = u8();
    if (!need(2 * k)) return false;
    for (uint32_t i = 0; i < k; ++i) poi.address.push_back(static_cast<char16_t>(u16()));
  }
  if (flags & 0x0001) {
    if (!need(8)) return false;
    poi.x = static_cast<int32_t>(u32());
    poi.y = static_cast<int32_t>(u32());
  } else {
    if (!need(4)) return false;
    poi.x = block.baseX + static_cast<int32_t>(u16());
    poi.y = block.baseY + static_cast<int32_t>(u16());
  }
  if (flags & 0x0040) {
    if (!need(4)) return false;
    poi.phone = u32();
  }
  if (flags & 0x0002) {
    if (!need(2)) return false;
    const uint32_t m = u16();
    if (!need(4 * static_cast<size_t>(m))) return false;
    for (uint32_t i = 0; i < m; ++i) poi.children.push_back(u32());
  }
  if (flags & 0x0200) {
    if (flags & 0x0400) {
      if (!need(8)) return false;
      poi.x = static_cast<int32_t>(u32());
      poi.y = static_cast<int32_t>(u32());
    } else {
      if (!need(4)) return false;
      poi.x = block.baseX + static_cast<int32_t>(u16());
      poi.y = block.baseY + static_cast<int32_t>(u16());
    }
  }
  poi.length = static_cast<unsigned>(at);
  return true;
}

/* The record at `offset` of the open file `fd` (the default block), read as
 * the engine's load by offset reads it: 512 bytes, and the whole window
 * when the record runs past them.  False when a read or the decoding fails. */
inline bool ReadAt(int fd, uint32_t offset, std::vector<unsigned char>& window, Poi& poi,
                   const std::vector<Block>* blocks = nullptr) {
  const Block block;
  ssize_t got = ::pread(fd, window.data(), 512, offset);
  if (got <= 0) return false;
  if (DecodeBytes(window.data(), static_cast<size_t>(got), block, poi, blocks)) return true;
  got = ::pread(fd, window.data(), window.size(), offset);
  return got > 0 && DecodeBytes(window.data(), static_cast<size_t>(got), block, poi, blocks);
}

}  // namespace poi_record

#endif  // MAPDATA_RECORDS_TESTS_POIRECORD_H
