// The land cover, land use and water of the Liechtenstein extract as the
// compiler reads them: a multipolygon whose members the extract lacks is
// drawn from what the extract holds and named in the log (relation 77, a
// forest whose four inner ways are missing, by its outer way 385), and no
// such area GDAL's OSM reader finds over a hectare is missing from the
// compiler's list of areas (a point inside each lies in an area of the
// same layer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FrontEnds.h"
#include "Rules.h"
#include "platform/testing/ProgramRun.h"

namespace mapmaker {
namespace {

std::string Extract() { return std::string(CORVANE_DATA_DIR) + "/osm/liechtenstein-2013-08-03.osm.pbf"; }

struct Read {
  Model model;
  BuildLog log;
};

const Read& Liechtenstein() {
  static Read* r = [] {
    auto* read = new Read;
    read->model = ReadOsm(Extract(), Rules::Load(MAPMAKER_RULES_DIR), read->log);
    return read;
  }();
  return *r;
}

// Even-odd over every ring (a feature's holes are joined into its ring, so
// the joins cross twice and cancel).
bool Inside(const std::vector<std::vector<double>>& xy, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = xy.size() - 1; i < xy.size(); j = i++) {
    const double xi = xy[i][0], yi = xy[i][1], xj = xy[j][0], yj = xy[j][1];
    if ((yi > y) != (yj > y) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) in = !in;
  }
  return in;
}

TEST(OsmReader, MultipolygonWithMembersMissingIsDrawnFromItsOuterWay) {
  if (!std::filesystem::exists(Extract())) GTEST_SKIP() << "no OSM extract";
  const Read& read = Liechtenstein();
  const auto way = std::find_if(read.model.areas.begin(), read.model.areas.end(),
                                [](const Feature& f) { return f.fromWay && f.osmId == 385; });
  ASSERT_NE(way, read.model.areas.end()) << "way 385 is not an area";
  EXPECT_EQ(102, way->layer) << "forest";
  const auto& lines = read.log.Lines();
  const auto named = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("multipolygon 77:", 0) == 0 && l.find("member ways missing from the extract") != std::string::npos &&
           l.find("drawn from its outer ways 385") != std::string::npos;
  });
  EXPECT_NE(named, lines.end()) << "the log does not name relation 77";
}

TEST(OsmReader, NoAreaOverAHectareThatGdalReadsIsMissing) {
  if (!std::filesystem::exists(Extract())) GTEST_SKIP() << "no OSM extract";
  if (!platform::testing::Shell("command -v ogr2ogr >/dev/null")) GTEST_SKIP() << "GDAL's tools are not installed";
  platform::testing::ScratchDir scratch("osmreader_");
  const std::string json = std::string(scratch) + "/areas.geojson";
  ASSERT_TRUE(platform::testing::Shell(
      "ogr2ogr -q -f GeoJSON " + json + " " + Extract() +
      " multipolygons -select osm_id,osm_way_id,building,landuse,natural,leisure -where \"landuse IS NOT NULL OR "
      "natural IS NOT NULL OR leisure IS NOT NULL\" 2>/dev/null"));
  std::ifstream in(json);
  const nlohmann::json gdal = nlohmann::json::parse(in);
  const Rules rules = Rules::Load(MAPMAKER_RULES_DIR);
  const Read& read = Liechtenstein();

  // The compiler's areas by layer, in 1e-5 degree.
  std::map<int, std::vector<std::vector<std::vector<double>>>> ours;
  for (const Feature& f : read.model.areas) {
    std::vector<std::vector<double>> ring;
    for (const Point& p : f.points) ring.push_back({double(p.x), double(p.y)});
    ours[f.layer].push_back(std::move(ring));
  }

  int checked = 0;
  std::vector<std::string> missing;
  for (const auto& feature : gdal["features"]) {
    const auto& props = feature["properties"];
    const int layer = rules.FeatureLayer(
        [&](const char* key) -> const char* {
          return props.contains(key) && props[key].is_string() ? props[key].get_ref<const std::string&>().c_str()
                                                               : nullptr;
        },
        true);
    if (!layer || layer == 110 || !feature["geometry"].is_object()) continue;
    for (const auto& polygon : feature["geometry"]["coordinates"]) {
      // Its rings in 1e-5 degree; the area in hectares.
      std::vector<std::vector<std::vector<double>>> rings;
      double hectares = 0;
      for (size_t r = 0; r < polygon.size(); ++r) {
        std::vector<std::vector<double>> ring;
        double twice = 0;
        for (size_t i = 0; i < polygon[r].size(); ++i) {
          ring.push_back({polygon[r][i][0].get<double>() * 1e5, polygon[r][i][1].get<double>() * 1e5});
          if (i) twice += ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1];
        }
        const double lat = ring.empty() ? 47 : ring[0][1] / 1e5;
        const double m2 = std::fabs(twice) / 2 * 1.11195 * 1.11195 * std::cos(lat * M_PI / 180);
        hectares += (r == 0 ? 1 : -1) * m2 / 1e4;
        rings.push_back(std::move(ring));
      }
      if (rings.empty() || hectares < 1) continue;
      // A point inside: the middle of the widest piece on the line through
      // the middle of the outer ring's box (between its vertices).
      double minY = 1e18, maxY = -1e18;
      for (const auto& p : rings[0]) minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
      const double y = (minY + maxY) / 2 + 0.37;
      std::vector<double> xs;
      for (const auto& ring : rings)
        for (size_t i = 1; i < ring.size(); ++i) {
          const auto &u = ring[i - 1], &v = ring[i];
          if ((u[1] > y) != (v[1] > y)) xs.push_back(u[0] + (y - u[1]) * (v[0] - u[0]) / (v[1] - u[1]));
        }
      std::sort(xs.begin(), xs.end());
      double best = -1, x = 0;
      for (size_t i = 0; i + 1 < xs.size(); i += 2)
        if (xs[i + 1] - xs[i] > best) best = xs[i + 1] - xs[i], x = (xs[i] + xs[i + 1]) / 2;
      if (best < 0) continue;
      ++checked;
      const auto& same = ours[layer];
      if (std::none_of(same.begin(), same.end(), [&](const auto& ring) { return Inside(ring, x, y); })) {
        const std::string id = props["osm_id"].is_string() ? "relation " + props["osm_id"].get<std::string>()
                                                           : "way " + props["osm_way_id"].get<std::string>();
        missing.push_back(id + " (layer " + std::to_string(layer) + ", " + std::to_string(hectares) + " ha)");
      }
    }
  }
  EXPECT_GT(checked, 50);
  for (const std::string& m : missing) ADD_FAILURE() << m << " is missing from the compiler's areas";
}

}  // namespace
}  // namespace mapmaker
