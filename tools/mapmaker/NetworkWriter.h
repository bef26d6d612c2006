// Writer of the road network file data.a12: blocks of five levels of roads
// and nodes, laid out as the national file (levels 0-4, 40-byte block
// entries), the base file of the local layout (levels 3-4, 28-byte
// entries) or a data set's file (levels 0-2, 32-byte entries in the order
// of the set's block list).  The road graph is built elsewhere; this file
// lays it out and checks every limit the engine's readers keep, failing
// the build with the record's name rather than writing what a reader would
// refuse.
//
//   0    128  head (the map-version words at @8..@19; byte 86 = 0)
//   128  60   network head: @20 tree nodes, @24 blocks, @52 block table
//   188  4    offset of the level group lists (main files)
//   192       quadtree, block table, level headers, expansion directory,
//             network sections level by level, geometry sections,
//             expansion tables, group lists
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Model.h"

namespace mapmaker {

constexpr uint32_t kNoId = 0xFFFFFFFFu;

struct NetPeriod {
  uint32_t start = 0, startQualifier = 0, end = 0, endQualifier = 0;
};

struct NetRestriction {
  uint16_t partner = 0;  // road number in the same block
  std::vector<NetPeriod> periods;
};

struct NetSign {
  uint16_t code = 0;
  uint8_t value = 0;
  std::u16string text;
};

struct NetPicture {
  uint32_t nextRoad = 0;
  int32_t picture = 0, arrow = 0;
};

struct NetRoadRec {
  uint16_t number = 0, start = 0, end = 0;
  uint16_t w6 = 0;
  uint32_t w8 = 0, w12 = 0;
  std::vector<uint16_t> c0, c1, c2, c3;  // connection entries
  std::vector<NetRestriction> forward, backward;
  std::vector<Point> points;
  int64_t nameOffset = -1;  // data.r1 offset, -1 none
  std::string shortName;    // code page 936 bytes
  std::vector<NetSign> signs;
  std::vector<NetPicture> pictures;
  std::vector<uint16_t> firstList, secondList;
  std::vector<uint8_t> lanes;  // the lane block as stored, empty none
};

struct NetNodeRec {
  uint16_t number = 0;
  uint16_t flags = 0;  // bits 1 and 12; the list, partner and substitute bits are set by the writer
  Point pos;
  uint32_t substitute = kNoId;
  std::vector<uint16_t> second;
  uint32_t partner = kNoId;
  std::vector<uint16_t> roads;
};

struct NetExpansion {
  uint16_t first = 0, second = 0;
  std::vector<std::pair<uint16_t, uint16_t>> items;  // road, flags
};

struct NetBlockRec {
  uint16_t id = 0;
  Rect rect;
  std::array<std::vector<NetRoadRec>, 5> roads;  // by level, ascending numbers
  std::array<std::vector<NetNodeRec>, 5> nodes;
  std::vector<NetExpansion> expansion;  // sorted by (first, second)
};

struct NetTreeNode {
  Rect rect;
  uint8_t leafMask = 0;
  std::array<uint32_t, 4> child{};  // block index for a leaf, else node index
};

struct NetworkHead {
  std::array<uint8_t, 12> versionWords{};  // written at @8..@19
};

enum class NetworkFileKind { kNational, kBase, kSet };

// Lays out one file.  `tree` and `groups` (per level 0..4, the last block
// of each group; level 0 ignored in the base file) belong to the national
// and base files and are ignored for a set's file.
std::vector<uint8_t> WriteNetworkFile(NetworkFileKind kind, const std::vector<NetBlockRec>& blocks,
                                      const std::vector<NetTreeNode>& tree,
                                      const std::array<std::vector<uint16_t>, 5>& groups, const NetworkHead& head);

// The writer's checks of one block, also used by the graph builder.
void CheckNetworkBlock(const NetBlockRec& block, const std::string& where);

}  // namespace mapmaker
