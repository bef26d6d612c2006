/*
 * ShpDataFormat.cpp — see mapdata/shapes/ShpDataFormat.h.
 */
#include "mapdata/shapes/ShpDataFormat.h"

#include <cstring>

namespace sde {
namespace shpfmt {

// Decodes the bytes of a shape-data file and checks them from the outside in. IsComplete looks at
// both ends, ParseLayout fills a Layout from the fixed part and the field table, ParseNode copies
// one table entry, NodeBlockSound tests that entry against the Layout, and ParseBlock walks the
// inflated block. The last two rely on a Layout that ParseLayout accepted, because they use its
// table offset, shape type or H. Offsets and counts come from the file, so they are added in 64
// bits, where 32-bit values cannot wrap.
int SlotSize(uint32_t kind) {
  switch (kind) {
    case kText:
    case kNumeric:
      return 8;
    case kInteger:
      return 4;
    case kLogical:
      return 1;
    default:
      return 0;
  }
}

bool IsShapeType(int t) {
  switch (t) {
    case 1:
    case 3:
    case 5:
    case 8:
    case 11:
    case 13:
    case 15:
    case 18:
    case 21:
    case 23:
    case 25:
    case 28:
      return true;
    default:
      return false;
  }
}
// The range also takes in numbers that are no shape type, such as 12, so the answer holds only for
// types that IsShapeType accepts.
bool HasZ(int t) { return t >= 11 && t <= 18; }
bool HasM(int t) { return t >= 11 && t <= 28; }
// Among the accepted types the last digit tells the geometry: 3, 13 and 23 are lines, 5, 15 and 25
// polygons; points end in 1 and multipoints in 8.
bool HasParts(int t) { return t % 10 == 3 || t % 10 == 5; }

float F32(const uint8_t* p) {
  const uint32_t u = U32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
double F64(const uint8_t* p) {
  const uint64_t u = static_cast<uint64_t>(U32(p)) | static_cast<uint64_t>(U32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
void PutF32(uint8_t* p, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutU32(p, u);
}
void PutF64(uint8_t* p, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  PutU32(p, static_cast<uint32_t>(u));
  PutU32(p + 4, static_cast<uint32_t>(u >> 32));
}

bool IsComplete(const uint8_t* head, unsigned long headLength, const uint8_t* tail2, unsigned long length) {
  if (headLength < kLayerOffset || length < kFieldsOffset + 2) return false;
  return U16(head) == kMark && U16(tail2) == kMark && U16(head + kHeaderOffset + 16) == 16 &&
         U32(head + kTypeBlockOffset) == 2;
}

static ST_GEO_RECT ReadRect(const uint8_t* p) {
  return ST_GEO_RECT{I32(p), I32(p + 4), I32(p + 8), I32(p + 12)};
}

bool ParseLayout(const uint8_t* data, unsigned long available, unsigned long fileLength, Layout& out) {
  if (available < static_cast<unsigned long>(kFieldsOffset) || fileLength < kFieldsOffset + 2UL) return false;
  if (U16(data) != kMark || U16(data + kHeaderOffset + 16) != 16 || U32(data + kTypeBlockOffset) != 2)
    return false;
  std::memcpy(out.header, data + kHeaderOffset, kHeaderSize);
  std::memcpy(out.typeBlock, data + kTypeBlockOffset, 8);
  out.shapeType = U16(data + kShapeTypeOffset);
  if (!IsShapeType(out.shapeType)) return false;
  out.compression = data[kCompressionOffset];
  const uint8_t* layer = data + kLayerOffset;
  out.extent = ReadRect(layer);
  out.nodeCount = I32(layer + 16);
  out.fieldCount = I32(layer + 20);
  out.tableOffset = I32(layer + 24);
  // Offset of the end mark; the length check at the top keeps this subtraction from wrapping.
  const uint64_t end = fileLength - 2;
  // Negative counts must be refused before the casts below, which would turn them into huge
  // unsigned numbers.
  if (out.fieldCount < 0 || out.nodeCount < 1 || out.tableOffset < kFieldsOffset) return false;
  const uint64_t fieldsEnd = kFieldsOffset + static_cast<uint64_t>(kFieldRecord) * out.fieldCount;
  if (fieldsEnd > end || fieldsEnd > available) return false;
  const uint64_t tableEnd =
      static_cast<uint64_t>(out.tableOffset) + static_cast<uint64_t>(kNodeEntry) * out.nodeCount;
  // The table is held against the file length only, since data may stop short of it; field records
  // and names are read here and must also lie within available.
  if (tableEnd > end) return false;
  out.fields.clear();
  // H starts at the 16-byte trailer; one text and one integer field give 16 + 8 + 4 = 28.
  out.headerBytes = kTrailer;
  for (int i = 0; i < out.fieldCount; ++i) {
    const uint8_t* rec = data + kFieldsOffset + kFieldRecord * i;
    Field f;
    f.kind = U32(rec);
    const uint64_t length = U32(rec + 4), offset = U32(rec + 8);
    if (offset + length > available || offset + length > end) return false;
    f.name.assign(reinterpret_cast<const char*>(data + offset), static_cast<size_t>(length));
    out.headerBytes += SlotSize(f.kind);
    out.fields.push_back(std::move(f));
  }
  return true;
}

// Copies the entry unchecked: child ids may be out of range or form a loop, and the sizes wait for
// NodeBlockSound.
void ParseNode(const uint8_t* e, Node& out) {
  out.id = I32(e);
  out.rect = ReadRect(e + 4);
  out.count = I32(e + 20);
  out.offset = I32(e + 24);
  out.rawSize = U32(e + 28);
  out.packedSize = U32(e + 32);
  for (int i = 0; i < 4; ++i) out.child[i] = I32(e + 36 + 4 * i);
}

bool NodeBlockSound(const Layout& layout, const Node& node, unsigned long fileLength) {
  if (node.count <= 0 || node.offset < 0 || node.packedSize == 0 || node.rawSize == 0) return false;
  const uint64_t first =
      static_cast<uint64_t>(layout.tableOffset) + static_cast<uint64_t>(kNodeEntry) * layout.nodeCount;
  const uint64_t begin = static_cast<uint64_t>(node.offset);
  if (begin < first || begin + node.packedSize > fileLength - 2) return false;
  // Limits what a false size can claim: 100 packed bytes may stand for at most 111024 inflated
  // ones.
  if (node.rawSize > static_cast<uint64_t>(node.packedSize) * 1100 + 1024) return false;
  return static_cast<uint64_t>(node.count) * layout.headerBytes <= node.rawSize;
}

bool ParseBlock(const Layout& layout, const uint8_t* block, unsigned long length, int count,
                std::vector<BlockFeature>& out) {
  out.clear();
  const uint64_t H = layout.headerBytes;
  // Also bounds the reserve below, as H is at least 16.
  if (count < 0 || H * count > length) return false;
  const int t = layout.shapeType;
  const uint64_t values = (HasZ(t) ? 1 : 0) + (HasM(t) ? 1 : 0);
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    const uint8_t* h = block + H * i;
    // Text slots point into the block.
    uint64_t slot = 0;
    for (const Field& f : layout.fields) {
      if (f.kind == kText) {
        const uint64_t len = U32(h + slot), off = U32(h + slot + 4);
        if (len && off + len > length) return false;
      }
      slot += SlotSize(f.kind);
    }
    const uint8_t* tr = h + H - kTrailer;
    BlockFeature f;
    f.header = h;
    f.pointCount = U32(tr);
    f.pointOffset = U32(tr + 4);
    f.partCount = U32(tr + 8);
    f.partOffset = U32(tr + 12);
    const uint64_t n = f.pointCount;
    // For n = 5 points at offset 100 in a type with Z and M, the points end at 140, Z starts
    // there, and the deltas run from 140 + 4 × 5 × 2 = 180 to 200.
    const uint64_t pointsEnd = static_cast<uint64_t>(f.pointOffset) + 8 * n;
    f.zOffset = HasZ(t) ? static_cast<uint32_t>(pointsEnd) : 0;
    const uint64_t deltas = pointsEnd + 4 * n * values;
    if (deltas + 4 * n > length) return false;
    f.deltaOffset = static_cast<uint32_t>(deltas);
    if (!HasParts(t) && f.partCount != 0) return false;
    if (HasParts(t) && f.partCount == 0 && n != 0) return false;
    if (HasParts(t) && f.partCount != 0) {
      if (static_cast<uint64_t>(f.partOffset) + 4ULL * f.partCount > length) return false;
      uint64_t sum = 0;
      for (uint32_t k = 0; k < f.partCount; ++k) {
        const int32_t size = I32(block + f.partOffset + 4 * k);
        if (size < 0) return false;
        sum += static_cast<uint64_t>(size);
      }
      // With equal sums a reader can go through the points part by part without passing n; empty
      // parts are allowed.
      if (sum != n) return false;
    }
    out.push_back(f);
  }
  return true;
}

}  // namespace shpfmt
}  // namespace sde
