/*
 * MapDataUtil.cpp — see mapdata/MapDataUtil.h.
 */
#include "mapdata/MapDataUtil.h"

#include "platform/DamagedFiles.h"

namespace sde {

// Compares the size a map file declares with its real length and records a file that falls short
// as damaged.
void ReportDamagedMapFile(const char* path) {
  if (path && *path) platform::damaged::AddA(path, platform::damaged::Action::NotUsed);
}

bool MapFileHolds(const char* path, uint64_t declared, uint64_t length) {
  if (declared <= length) return true;
  ReportDamagedMapFile(path);
  return false;
}

}  // namespace sde
