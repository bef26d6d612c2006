/*
 * NetworkFile.h — the pieces of the road network file "data.a12" that the
 * directory (CGIS_NetworkLoadForRPData), the road loader (CGIS_LoadForRut)
 * and the network container share: its fixed offsets, the level header and
 * the checks that every count and offset read from the file passes before
 * anything is addressed with it.
 *
 *   offset  bytes   content
 *   0       128     file header (only byte 86 is read)
 *   128     60      network header: +20 N tree nodes, +24 B blocks,
 *                   +52 block-table offset
 *   188     4       offset of the level group lists (main file)
 *   192     36 × N  block quadtree (main file)
 *   table   B × E   block entries, E = 40 national, 28 base, 32 data set
 *   then    L × B × 20   level headers, one array per level held
 *   then    B × 8   expansion directory (main file)
 *
 * Level header (20 bytes): u16 roads R, u16 nodes V, u32 network offset,
 * u32 network size, u32 geometry offset, u32 geometry size.
 *
 * Threads: pure functions.
 */
#ifndef SDE_ROUTING_NETWORKFILE_H
#define SDE_ROUTING_NETWORKFILE_H

#include <cstdint>

#include "sde/CGIS_NetworkLoadForRPData.h"

namespace sde {
namespace netfile {

constexpr uint32_t kNetHeadAt = 128;
constexpr uint32_t kNetHeadBytes = 60;
constexpr uint32_t kGroupOffsetAt = 188;
constexpr uint32_t kTreeAt = 192;
constexpr uint32_t kTreeNodeBytes = 36;
constexpr uint32_t kEntryNational = 40;
constexpr uint32_t kEntryBase = 28;
constexpr uint32_t kEntrySet = 32;
constexpr uint32_t kLevelHeaderBytes = 20;
constexpr uint32_t kExpansionEntryBytes = 8;
constexpr uint32_t kRoadRecordBytes = 20;
constexpr uint32_t kNodeRecordBytes = 16;
constexpr uint32_t kGeometryRecordBytes = 20;
constexpr int kLevels = 5;
/* Road and node numbers keep 15 bits in an identifier. */
constexpr uint32_t kMaxNumbers = 32767;
/* Block indexes keep 17 bits in an identifier. */
constexpr uint32_t kMaxBlocks = 0x1FFFF;

using LevelHeader = ST_NET_LEVELHEAD;

LevelHeader ReadLevelHeader(const unsigned char* p);

/* True when the level's sections lie inside a file of `fileSize` bytes and
 * are large enough for their fixed records (an empty level always fits). */
bool LevelHeaderFits(const LevelHeader& header, uint64_t fileSize);

/* First road and node numbers of levels 0..4 from the five headers
 * (level 4 starts at 0, then 3, 2, 1, 0).  False when the block holds more
 * than kMaxNumbers roads or nodes, which identifiers could not tell apart. */
bool FirstNumbers(const LevelHeader (&headers)[kLevels], uint16_t (&firstRoad)[kLevels],
                  uint16_t (&firstNode)[kLevels]);

/* Level of a road or node number from the five first numbers: 4 below
 * first[3], 3 below first[2], 2 below first[1], 1 below first[0], else 0. */
int LevelOfNumber(const uint16_t (&first)[kLevels], uint32_t number);

/* Block identifier of a road or node: block index | number << 17. */
inline uint32_t MakeId(uint32_t block, uint32_t number) { return (block & 0x1FFFFu) | (number << 17); }

}  // namespace netfile
}  // namespace sde

#endif  // SDE_ROUTING_NETWORKFILE_H
