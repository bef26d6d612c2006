/*
 * PoiRecord16.cpp — see search/queries/PoiRecord16.h.
 */
#include "search/queries/PoiRecord16.h"

#include "search/data/CQueryDataMng.h"

namespace sde {

namespace {

/* Bounded little-endian reads over one buffer. */
struct Reader {
  const unsigned char* data;
  uint32_t length;
  uint32_t at;

  // The sum is taken in 64 bits so that it cannot wrap: at 4294967295 plus 4 would come to 3 in 32
  // bits and pass the test.
  bool Has(uint64_t n) const { return uint64_t{at} + n <= length; }
  bool U8(uint32_t& v) {
    if (!Has(1)) return false;
    v = data[at++];
    return true;
  }
  bool U16(uint32_t& v) {
    if (!Has(2)) return false;
    v = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8;
    at += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Has(4)) return false;
    v = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 |
        uint32_t{data[at + 3]} << 24;
    at += 4;
    return true;
  }
};

}  // namespace

uint32_t ST_PoiRecord16::GetChild(uint16_t i) const {
  // The bound keeps the four byte reads below inside the list, whose bytes the decoder checked
  // against the buffer.
  if (i >= nChildCount || !pChildren) return 0;
  const unsigned char* p = pChildren + 4u * i;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool DecodePoiRecord16(const unsigned char* data, uint32_t length, uint32_t& cursor,
                       const ST_BreadthDirEntry* dir, uint32_t dirCount, ST_PoiRecord16& out) {
  // A cursor equal to the length passes here and fails at the first read.
  if (!data || cursor > length) return false;
  Reader r{data, length, cursor};
  ST_PoiRecord16 rec;
  uint32_t v = 0;
  if (!r.U16(v)) return false;
  rec.nFlags = static_cast<uint16_t>(v);
  if (!r.U32(rec.nArea) || !r.U16(v)) return false;
  rec.nDirPos = static_cast<uint16_t>(v);
  // The POI's breadth, asked for only by the fields that need it.
  auto breadth = [&]() -> const ST_BreadthDirEntry* {
    // Captured by reference, so it must be called only after nDirPos has been read.
    return dir && rec.nDirPos < dirCount ? &dir[rec.nDirPos] : nullptr;
  };
  auto relative = [&](ST_GEO_PTXY& pt) {
    uint32_t dx = 0, dy = 0;
    const ST_BreadthDirEntry* b = breadth();
    // Fails without a directory entry too, as the offsets mean nothing without a base.
    if (!r.U16(dx) || !r.U16(dy) || !b) return false;
    pt = {b->nBaseX + static_cast<int32_t>(dx), b->nBaseY + static_cast<int32_t>(dy)};
    return true;
  };
  auto absolute = [&](ST_GEO_PTXY& pt) {
    uint32_t x = 0, y = 0;
    if (!r.U32(x) || !r.U32(y)) return false;
    pt = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return true;
  };
  if ((rec.nFlags & 0x0100) && !r.U32(rec.nValue)) return false;
  if (rec.nFlags & 0x0008) {
    if (!r.U32(rec.nSegment)) return false;
  } else {
    if (!r.U16(v)) return false;
    if (v != 0xFFFF) {
      const ST_BreadthDirEntry* b = breadth();
      if (!b) return false;
      // Breadth id 5 with road index 3 gives 5 | 3 << 17 = 393221.
      rec.nSegment = (b->nBreadthId & 0x1FFFFu) | (v << 17);
    }
  }
  if (!r.U16(v)) return false;
  rec.nClass = static_cast<uint16_t>(v);
  if (!r.U32(rec.nNameOffset) || !r.U32(rec.nInitialsOffset)) return false;
  if (rec.nFlags & 0x0004) {
    // The count is in UTF-16 units: 5 units take 10 bytes after the count byte.
    if (!r.U8(v) || !r.Has(2ull * v)) return false;
    rec.nAddressLen = static_cast<uint8_t>(v);
    rec.pAddress = data + r.at;
    r.at += 2 * v;
  }
  if (!((rec.nFlags & 0x0001) ? absolute(rec.pt) : relative(rec.pt))) return false;
  if ((rec.nFlags & 0x0040) && !r.U32(rec.nPhone)) return false;
  if (rec.nFlags & 0x0002) {
    // A count of zero still sets pChildren, so readers must go by nChildCount.
    if (!r.U16(v) || !r.Has(4ull * v)) return false;
    rec.nChildCount = static_cast<uint16_t>(v);
    rec.pChildren = data + r.at;
    r.at += 4 * v;
  }
  // Overwrites the position read above, which must still decode: a relative one without its
  // directory entry fails the record even when an absolute one follows.
  if ((rec.nFlags & 0x0200) && !((rec.nFlags & 0x0400) ? absolute(rec.pt) : relative(rec.pt))) return false;
  // Stored only once every field has decoded, so a failure leaves the caller's record as it was.
  out = rec;
  cursor = r.at;
  return true;
}

}  // namespace sde
