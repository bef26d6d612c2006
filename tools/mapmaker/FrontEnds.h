// The two front ends.  Both fill the same model: the OSM extract through
// the OSM library (multipolygons through its area assembler), and a small
// JSON fixture description for what the extract lacks and for tests.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
//               "oneway": 1, "tags": {"lanes": "2", "surface": "gravel", "junction": "roundabout", …},
//               "nodes": [[id, lon, lat], …]}],
//    "restrictions": [{"id": 1, "restriction": "no_left_turn", "from": way, "via": node, "to": way}]
//        (no "via": over a way; "periods": [[start, qualifier, end, qualifier], …] makes a turn
//        barred at times: restriction entries on both roads, the connection kept),
//    "signals": [node id, …], "tolls": [node id, …],
//    "network": {  (road network details the extract lacks; a road is a way with a node where
//                   a piece of it ends: "on"/"at", "from"/"via", "way"/"node")
//        "inner": [way, …] (type bit 4), "substitutes": [[node, substitute node], …],
//        "second_lists": [{"node": n, "ways": [way, …]}] (the node's connections index this list),
//        "turns": [{"from": way, "via": node, "to": way, "junction": 0-3, "voice": 0/1, "service": 0/1,
//        "extra": 0-3}], "expansions": [{"from": way, "via": node, "to": way,
//                        "items": [{"way": w, "node": n, "exit": 0/1, "column": 0/1, "border": 0/1}]}],
//        "signs": [{"on": way, "at": node, "to": way, "value": 5, "text": "…"}],
//        "pictures": [{"on": way, "at": node, "to": way, "picture": 12, "arrow": 34}],
//        "voice_list": [{"on", "at", "to"}], "toll_list": [{"on", "at", "to"}],
//        "lanes": [{"on": way, "at": node (where the road is left), "codes": [1, 2],
//                   "next": [{"to": way, "codes": [3, 4]}]}]},
//    "pois": [{"id": 1, "name": "…", "lon": 9.5, "lat": 47.1, "tags": {"amenity": "bench", "phone": "+423
//    …"}}],
//        (a POI's own "phone": "010-00001001" is a trunk-prefixed number: area 10, number 1001),
//    "addresses": [{"id": 1, "number": "12a", "street": "…", "lon": 9.5, "lat": 47.1}],
//    "areas": [{"id": 1, "tags": {"landuse": "forest"}, "name": "…", "points": [[lon, lat], …]}],
//    "lines": [{"id": 1, "tags": {"railway": "rail"}, "points": [[lon, lat], …]}]}
// Areas and lines take their layer from rules/features.tsv (unmatched ones
// are skipped).  A POI's class comes from its tags by rules/poi.tsv; a named POI without
// tags is of the last layer ("other").
// Rings are closed by the reader when the last point differs from the first.
Model ReadFixture(const std::string& path, const Rules& rules, BuildLog& log);

// The tags of a highway way that feed the road network (`tag` gives a
// value or null): lanes, surface and track grades, motor vehicle access
// (rules/road-tags.tsv), roundabout, tunnel.  Shared by both front ends.
template <typename TagFn>
void ReadRoadTags(const Rules& rules, TagFn tag, Road& r) {
  auto is = [&](const char* key, const char* value) {
    const char* v = tag(key);
    return v && !std::strcmp(v, value);
  };
  if (const char* lanes = tag("lanes")) r.lanes = std::max(0, std::atoi(lanes));
  if (const char* s = tag("surface")) {
    auto it = rules.surfaceGrade.find(s);
    if (it != rules.surfaceGrade.end()) r.surfaceGrade = it->second;
  }
  if (const char* t = tag("tracktype")) {
    auto it = rules.trackGrade.find(t);
    if (it != rules.trackGrade.end()) r.trackGrade = it->second;
  }
  // The most specific access key with a listed value decides; tracks are
  // closed to motor vehicles unless opened.
  r.motorVehicles = r.highway != "track";
  for (const char* key : {"motorcar", "motor_vehicle", "vehicle", "access"}) {
    const char* v = tag(key);
    if (!v) continue;
    auto it = rules.motorAccess.find(v);
    if (it == rules.motorAccess.end()) continue;
    r.motorVehicles = it->second != 0;
    break;
  }
  r.roundabout = is("junction", "roundabout");
  r.tunnel = tag("tunnel") && !is("tunnel", "no");
}

// A phone tag's first number (numbers separated by ';') as telephone area
// and local number: "+423 235 60 60", "00423 2356060" and "+423-235-6060"
// give area 423 and 2356060.  Only Liechtenstein numbers of seven digits
// are taken: the record keeps a 10-bit area code and the device prints
// "0" + area + number.  False for anything else.
bool ParsePhone(const std::string& text, uint32_t& area, uint32_t& local);

// A trunk-prefixed number "0" + area + "-" + number, as "010-00001001" or
// "0755-00001001": an area of two or three digits (10 bits) and a number of
// at most eight digits, neither 0.  False for anything else.
bool ParseTrunkPhone(const std::string& text, uint32_t& area, int64_t& local);

// The numeric sort key of a house number: its leading digits × 100 plus
// the letter after them (a = 1 … z = 26, none 0); "12b" gives 1202.  −1
// when it does not start with a digit.
int64_t HouseNumberKey(const std::wstring& number);

// A summit's "ele" tag in whole metres: "1858", "1858.4", "1858 m" or
// "1858m" (rounded); -1 for anything else or outside 0..9000.
int ParseElevation(const std::string& text);

// Shared clean-up of a ring in map units: consecutive duplicates dropped,
// closed; false when fewer than three distinct points remain.
bool NormaliseRing(std::vector<Point>& ring);

}  // namespace mapmaker
