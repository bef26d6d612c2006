// Test support: the projection reference table made with PROJ's cs2cs by
// tools/cs2cs-reference/make_table.py (platform/geoshift/tests/data).
//
// Callers: the coordinate-transformation tests of the platform library and of
// the engine's wrapper. One row a line, blank lines and '#' comments skipped:
//   setter  p1,p2,...  datum  lon lat  x y z  backLon backLat
// Angles in degrees, projected values in metres; backLon/backLat are cs2cs's
// inverse of (x, y, z). No state, no threads.
#ifndef PLATFORM_TESTING_CS2CSTABLE_H
#define PLATFORM_TESTING_CS2CSTABLE_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace testing {

struct Cs2csRow {
  std::string line;    // the row as written, for failure messages
  std::string setter;  // projection setter: TM, UTM, LCC, ...
  std::vector<double> params;
  std::string datum;  // WGS84, BJ54, XA80 or BD72
  double lon, lat, x, y, z;
  double backLon, backLat;
};

// The rows of the table; opened, when given, tells whether the file was read.
inline std::vector<Cs2csRow> LoadCs2csTable(bool* opened = nullptr) {
  std::vector<Cs2csRow> rows;
  std::ifstream in(CORVANE_SOURCE_DIR "/platform/geoshift/tests/data/cs2cs_reference.txt");
  if (opened) *opened = in.good();
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Cs2csRow r{};
    r.line = line;
    std::string params;
    s >> r.setter >> params >> r.datum >> r.lon >> r.lat >> r.x >> r.y >> r.z >> r.backLon >> r.backLat;
    std::istringstream p(params);
    for (std::string v; std::getline(p, v, ',');) r.params.push_back(std::stod(v));
    rows.push_back(r);
  }
  return rows;
}

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_CS2CSTABLE_H
