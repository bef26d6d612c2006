/*
 * DriveReplay.h — what the drive tests share of tools/drivesim: the path
 * rows of a calculated path, the truth file, and the NMEA log read back
 * through the receiver library's parser.
 */
#ifndef ENGINE_ROUTING_TESTS_DRIVEREPLAY_H
#define ENGINE_ROUTING_TESTS_DRIVEREPLAY_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "CNmeaParser.h"
#include "GPSInfo.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/EngineUtil.h"
#include "sde/GeoTypes.h"

namespace drivetest {

const std::string kDrivesim = std::string(CORVANE_SOURCE_DIR) + "/tools/drivesim/drivesim.py";

struct Truth {
  int second;
  sde::ST_GEO_PTXY pos;
  int64_t road;
  int index;
};

// drivesim's truth file: a header line, then second, latitude, longitude,
// road, point index, speed, course and the outlier flag of every fix.
inline std::vector<Truth> ReadTruth(const std::string& text) {
  std::vector<Truth> truth;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  Truth t;
  double lat, lon, speed, course;
  int outlier;
  while (in >> t.second >> lat >> lon >> t.road >> t.index >> speed >> course >> outlier) {
    t.pos = {static_cast<int32_t>(std::lround(lon * 1e5)), static_cast<int32_t>(std::lround(lat * 1e5))};
    truth.push_back(t);
  }
  return truth;
}

// drivesim's path rows of a path (road and index change at its nodes,
// repeated positions left out); `rowPoints` gets the path index of each row.
inline std::string PathRows(sde::CGIS_NetworkPath* path, std::vector<int>* rowPoints = nullptr) {
  sde::CGIS_Pathpoint** pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  std::string rows;
  int road = 0, index = 0, cls = 4;
  for (int i = 0; i < n; ++i) {
    if (pts[i]->GetPathpointType() == sde::EN_PATHPT_NODE) {
      auto* node = static_cast<sde::CGIS_PathpointNode*>(pts[i]);
      road = static_cast<int>(node->GetRutID()->nValue);
      cls = std::min<int>(node->GetRType(), 15);
      ++index;
    }
    const sde::ST_GEO_PTXY p = pts[i]->GetPathpointPosition();
    if (i > 0 && p.x == pts[i - 1]->GetPathpointPosition().x && p.y == pts[i - 1]->GetPathpointPosition().y) continue;
    if (rowPoints) rowPoints->push_back(i);
    rows += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(road) + " " +
            std::to_string(index) + " " + std::to_string(cls) + "\n";
  }
  return rows;
}

inline std::vector<GPSInfo> ParseNmea(const std::string& bytes) {
  std::vector<GPSInfo> fixes;
  CNmeaParser parser;
  parser.SetEpochCallback(
      [](GPSInfo* info, void* user) { static_cast<std::vector<GPSInfo>*>(user)->push_back(*info); }, &fixes);
  parser.Input(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  return fixes;
}

inline double Metres(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b) {
  return sde::CalcDist(a.x, a.y, b.x, b.y);
}

}  // namespace drivetest

#endif  // ENGINE_ROUTING_TESTS_DRIVEREPLAY_H
