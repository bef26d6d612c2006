/*
 * NetworkFile.cpp — see routing/NetworkFile.h.
 */
#include "routing/NetworkFile.h"

#include "mapdata/MapDataUtil.h"

namespace sde {
namespace netfile {

LevelHeader ReadLevelHeader(const unsigned char* p) {
  return LevelHeader{Le16(p), Le16(p + 2), Le32(p + 4), Le32(p + 8), Le32(p + 12), Le32(p + 16)};
}

bool LevelHeaderFits(const LevelHeader& h, uint64_t fileSize) {
  if (h.nRoads == 0 && h.nNodes == 0) return true;
  const uint64_t fixedNet = uint64_t{kRoadRecordBytes} * h.nRoads + uint64_t{kNodeRecordBytes} * h.nNodes;
  const uint64_t fixedGeo = uint64_t{kGeometryRecordBytes} * h.nRoads;
  return h.nNetSize >= fixedNet && InFile(h.nNetOffset, h.nNetSize, fileSize) && h.nGeoSize >= fixedGeo &&
         InFile(h.nGeoOffset, h.nGeoSize, fileSize);
}

bool FirstNumbers(const LevelHeader (&h)[kLevels], uint16_t (&firstRoad)[kLevels], uint16_t (&firstNode)[kLevels]) {
  uint32_t roads = 0, nodes = 0;
  for (int level = kLevels - 1; level >= 0; --level) {
    firstRoad[level] = static_cast<uint16_t>(roads);
    firstNode[level] = static_cast<uint16_t>(nodes);
    roads += h[level].nRoads;
    nodes += h[level].nNodes;
    if (roads > kMaxNumbers || nodes > kMaxNumbers) return false;
  }
  return true;
}

int LevelOfNumber(const uint16_t (&first)[kLevels], uint32_t number) {
  if (number < first[3]) return 4;
  if (number < first[2]) return 3;
  if (number < first[1]) return 2;
  if (number < first[0]) return 1;
  return 0;
}

}  // namespace netfile
}  // namespace sde
