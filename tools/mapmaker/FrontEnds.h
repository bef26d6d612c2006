// The two front ends.  Both fill the same model: the OSM extract through
// the OSM library (multipolygons through its area assembler), and a small
// JSON fixture description for what the extract lacks and for tests.
#pragma once

#include <string>

#include "Model.h"
#include "Rules.h"
#include "Text.h"

namespace mapmaker {

Model ReadOsm(const std::string& path, const Rules& rules, BuildLog& log);

// Fixture description (UTF-8 JSON; coordinates in degrees):
//   {"extent": [min lon, min lat, max lon, max lat] (optional; else every coordinate's box),
//    "divisions": [{"code": 900101, "name": "A", "rings": [[[lon, lat], …], …]}],
//    "roads": [{"id": 1, "highway": "primary", "name": "…", "ref": "…",
//               "nodes": [[id, lon, lat], …]}],
//    "pois": [{"id": 1, "name": "…", "lon": 9.5, "lat": 47.1, "tags": {"amenity": "bench"}}],
//    "areas": [{"id": 1, "tags": {"landuse": "forest"}, "name": "…", "points": [[lon, lat], …]}],
//    "lines": [{"id": 1, "tags": {"railway": "rail"}, "points": [[lon, lat], …]}]}
// Areas and lines take their layer from rules/features.tsv (unmatched ones
// are skipped).  A POI's class comes from its tags by rules/poi.tsv; a named POI without
// tags is of the last layer ("other").
// Rings are closed by the reader when the last point differs from the first.
Model ReadFixture(const std::string& path, const Rules& rules, BuildLog& log);

// Shared clean-up of a ring in map units: consecutive duplicates dropped,
// closed; false when fewer than three distinct points remain.
bool NormaliseRing(std::vector<Point>& ring);

}  // namespace mapmaker
