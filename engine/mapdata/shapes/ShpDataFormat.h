/*
 * ShpDataFormat.h — the layout of shape-data files (".mbk"), shared by the
 * shapefile converter that writes them and the shape-data loader that
 * reads them.  Private to the map-data subsystem.
 *
 *   offset            size     content
 *   0                 2        start mark 0xFEFE
 *   2                 64       header; +16 u16 16, +19 compression (1 LZO1X,
 *                              0 zlib), +24 tag "SHPToData!"
 *   66                4        u32 2
 *   70                2        u16 2
 *   72                2        u16 shapefile shape type
 *   74                28       layer record: extent (min x, max y, max x,
 *                              min y), node count N, field count F,
 *                              node-table offset T
 *   102               12 × F   field records {type, name length, name offset}
 *   …                          field names, back to back
 *   T                 52 × N   node table, entry k = node k
 *   T + 52 × N        …        compressed node blocks
 *   length − 2        2        end mark 0xFEFE
 *
 * Node entry (52 bytes): id, rectangle, feature count, block offset (−1 for
 * none), uncompressed size, compressed size, child ids SW, SE, NE, NW (−1
 * for none).  Children are the quarters of the node's rectangle.  A split
 * node carries its child ids also when it holds features of its own (files
 * that leave them −1 there lose nothing: the reader follows what is
 * written).
 *
 * Node block, inflated: one record header of H = 16 + slot sizes bytes per
 * feature (slots in field order: text {u32 length, u32 offset}, integer
 * i32, numeric double, logical 1 byte; then the trailer {u32 point count
 * n, u32 point offset, u32 part count p, u32 part-table offset or
 * 0xFFFFFFFF}), then per feature: text bytes, n × {i32 x, i32 y}, Z values
 * (types 11–18) and M values (types 11–28) as n floats each, n × {i16 dx,
 * i16 dy} offset-datum deltas, p × i32 part sizes.  Offsets are from the
 * block's first byte.
 *
 * Units: coordinates in 1e-5 degree; all integers little-endian.
 * Threads: pure functions.
 */
#ifndef MAPDATA_SHAPES_SHPDATAFORMAT_H
#define MAPDATA_SHAPES_SHPDATAFORMAT_H

#include <cstdint>
#include <string>
#include <vector>

#include "sde/GeoTypes.h"

namespace sde {
namespace shpfmt {

constexpr uint16_t kMark = 0xFEFE;
constexpr int kHeaderOffset = 2;
constexpr int kHeaderSize = 64;
constexpr int kTypeBlockOffset = 66;
constexpr int kShapeTypeOffset = 72;
constexpr int kLayerOffset = 74;
constexpr int kLayerSize = 28;
constexpr int kFieldsOffset = 102;
constexpr int kFieldRecord = 12;
constexpr int kNodeEntry = 52;
constexpr int kTrailer = 16;
constexpr int kCompressionOffset = 21;  // file offset of the compression byte
constexpr uint32_t kNoParts = 0xFFFFFFFFu;

enum FieldKind { kText = 0, kInteger = 1, kNumeric = 2, kLogical = 3 };

/* Slot size of a field kind in a record header (text 8, integer 4,
 * numeric 8, logical 1; other values 0). */
int SlotSize(uint32_t kind);
/* 1 for the shape types a shape-data file may hold. */
bool IsShapeType(int type);
bool HasZ(int type);      // 11–18
bool HasM(int type);      // 11–28
bool HasParts(int type);  // lines and polygons

struct Field {
  uint32_t kind;
  std::string name;
};

struct Node {
  int32_t id;
  ST_GEO_RECT rect;
  int32_t count;
  int32_t offset;
  uint32_t rawSize;
  uint32_t packedSize;
  int32_t child[4];
};

/* The fixed part of a file: everything before the node table.  Parse
 * refuses (false) a file shorter than its own tables, a bad mark, header
 * value or type block, an unknown shape type, field records or names
 * outside the file, or a node table that does not fit before the end
 * mark. */
struct Layout {
  uint8_t header[kHeaderSize];
  uint8_t typeBlock[8];
  int shapeType;
  int compression;
  ST_GEO_RECT extent;
  int32_t nodeCount;
  int32_t fieldCount;
  int32_t tableOffset;
  std::vector<Field> fields;
  int headerBytes;  // H
};

/* 1 when the marks at both ends, the header value 16 and the type block's
 * 2 are in place (the completeness check of a file of `length` bytes). */
bool IsComplete(const uint8_t* head, unsigned long headLength, const uint8_t* tail2, unsigned long length);

bool ParseLayout(const uint8_t* data, unsigned long available, unsigned long fileLength, Layout& out);
void ParseNode(const uint8_t* entry, Node& out);
/* A node entry's block is inside the block area [T + 52 N, length − 2)
 * and its sizes are plausible (inflated size at most 1100 × the packed
 * size plus 1 KiB, and at least count × H). */
bool NodeBlockSound(const Layout& layout, const Node& node, unsigned long fileLength);

/* One feature of an inflated block, with its data still in the block. */
struct BlockFeature {
  uint32_t pointCount;
  uint32_t pointOffset;
  uint32_t partCount;
  uint32_t partOffset;
  uint32_t zOffset;       // 0 when the type has no Z
  uint32_t deltaOffset;   // the deltas after the last value array
  const uint8_t* header;  // the H-byte record header
};

/* Checks every header of a block of `count` features and the data each
 * points to (text slots, points, values, deltas, part table whose sizes
 * are non-negative and sum to n) against the block's length; false when
 * anything would pass its end. */
bool ParseBlock(const Layout& layout, const uint8_t* block, unsigned long length, int count,
                std::vector<BlockFeature>& out);

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
float F32(const uint8_t* p);
double F64(const uint8_t* p);
inline void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF32(uint8_t* p, float v);
void PutF64(uint8_t* p, double v);

}  // namespace shpfmt
}  // namespace sde

#endif  // MAPDATA_SHAPES_SHPDATAFORMAT_H
