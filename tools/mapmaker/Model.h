// The compiler's internal model: what the front ends read and the writers
// lay out.  Coordinates are map units of 1e-5 degree (int32), never shifted;
// texts are Unicode in std::wstring (UTF-16LE or code page 936 only at the
// file boundary).
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <map>
#include <vector>

namespace mapmaker {

// A failure that ends the build with a message (bad input, an exceeded reader limit).
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Point& o) const { return !(*this == o); }
};

// Written as minimum x, maximum y, maximum x, minimum y.
struct Rect {
  int32_t minX = 0;
  int32_t maxY = 0;
  int32_t maxX = 0;
  int32_t minY = 0;
};

// A municipality (or any division with rings): its outer rings, each closed
// (last point = first point).
struct Division {
  uint32_t code = 0;
  std::wstring name;
  std::string official;  // the official municipality number, for the manifest
  int64_t osmId = 0;
  std::vector<std::vector<Point>> outers;
  std::vector<std::vector<Point>> holes;  // not written; checked to be other divisions' enclaves
};

struct Road {
  int64_t wayId = 0;
  std::string highway;
  int roadClass = -1;  // -1: not a road of the network (footway …)
  std::wstring name;
  std::wstring ref;
  int oneway = 0;  // 0 both ways, 1 along the points, -1 against them
  std::vector<int64_t> nodeIds;
  std::vector<Point> points;
  // Tags that feed the road network's cost inputs (rules/road-tags.tsv).
  int lanes = 0;          // 0: not tagged
  int surfaceGrade = -1;  // grade Q of the surface (3 best), -1 not tagged or unknown
  int trackGrade = -1;    // grade P of a track's tracktype, -1 not tagged
  bool motorVehicles = true;  // false: closed to motor vehicles (tracks unless opened)
  bool roundabout = false;
  bool tunnel = false;
  int display = 0;  // display id (rules/road-display.tsv, roads.tsv); 0: by the highway value
};

// A turn restriction relation: from a way over a node (or a way) to a way.
struct TurnRestriction {
  int64_t relationId = 0;
  int64_t fromWay = 0, toWay = 0;
  int64_t viaNode = 0;  // 0 when the via member is a way (not expressible)
  bool only = false;    // only_*: every other turn from the from-way is barred
  std::string kind;     // the tag's value, for the build report
  // A turn barred only at times (fixtures): the connection stays and the
  // two roads get restriction entries with these periods, each {start time,
  // its qualifier, end time, its qualifier}; none: barred at all times.
  bool timed = false;
  std::vector<std::array<uint32_t, 4>> periods;
};

struct Poi {
  int64_t nodeId = 0;
  std::wstring name;  // empty: unnamed (kept for display and class search)
  Point pos;
  int layer = 68;  // sub-class (rules/poi.tsv)
  int level = 3;   // data level 0..7
  // Telephone: area code (10 bits, 423 for Liechtenstein) and local number;
  // phone −1: none.
  uint32_t telArea = 0;
  int64_t phone = -1;
  // The POI this one belongs to (a building of a hospital, say); 0: none.
  int64_t parentNodeId = 0;
  // A summit's height in metres (its "ele" tag), kept beside the name so
  // that the map can show it while the name stays the plain one; -1 none.
  int elevation = -1;
};

// A house number: addr:housenumber with addr:street on a node, or on a
// polygon at its label point.
struct Address {
  int64_t osmId = 0;  // nodes positive, polygons as the area's original id negated
  std::wstring number;
  std::wstring street;
  Point pos;
};

// A display feature that is not a road: an area of land cover or water
// (layers 1, 2; one closed outer ring) or a line (3 railways, 10 waterways).
struct Feature {
  int64_t osmId = 0;
  int layer = 0;
  bool fromWay = false;  // an area of a closed way (not of a multipolygon relation)
  std::wstring name;
  std::vector<Point> points;
};

// Road-network details the extract lacks, given by fixtures only.  A road
// is named by its way and a node where a piece of that way ends (the piece
// ending there; a way passing the node twice is refused); a node by its
// OSM id.  Connection entries and the items below must lie in one sheet.
struct NetRoadRef {
  int64_t way = 0;
  int64_t node = 0;
};

struct NetworkExtras {
  std::vector<int64_t> innerWays;  // type bit 4 (inner link of a junction) on every piece
  struct Substitute {
    int64_t node = 0, by = 0;  // `node` carries `by`'s node id
  };
  std::vector<Substitute> substitutes;
  // A second road list at a node; the node's connection entries then index it.
  struct SecondList {
    int64_t node = 0;
    std::vector<int64_t> ways;
  };
  std::vector<SecondList> secondLists;
  // Bits of the turn from `from` to `to` over node `from.node`: junction
  // code (0-3), voice mark, service area, extra turn-penalty units (0-3).
  struct Turn {
    NetRoadRef from;
    int64_t to = 0;
    unsigned junction = 0, voice = 0, service = 0, extra = 0;
  };
  std::vector<Turn> turns;
  // The chain of roads one connection stands for: key (first, second),
  // items {road, exit bit, column, border}; lengths from the roads.
  struct ExpansionItem {
    NetRoadRef road;
    unsigned exit = 0, column = 0, border = 0;
  };
  struct Expansion {
    NetRoadRef first, second;
    std::vector<ExpansionItem> items;
  };
  std::vector<Expansion> expansions;
  // Geometry items of the road `on` about the next road `to` at `on.node`.
  struct Sign {
    NetRoadRef on;
    int64_t to = 0;
    unsigned value = 0;
    std::wstring text;
  };
  std::vector<Sign> signs;
  struct Picture {
    NetRoadRef on;
    int64_t to = 0;
    int32_t picture = 0, arrow = 0;
  };
  std::vector<Picture> pictures;
  struct Listed {
    NetRoadRef on;
    int64_t to = 0;
  };
  std::vector<Listed> voiceList, tollList;  // the geometry's first and second u16 lists
  // Lane codes for leaving `on` at `on.node`, and per next road.
  struct Lanes {
    NetRoadRef on;
    std::vector<uint8_t> codes;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> next;
  };
  std::vector<Lanes> lanes;
};

struct Model {
  std::string source;  // input file name, for the manifest
  bool hasExtent = false;
  Rect extent;  // bounding box of every node location of the input
  std::vector<Division> divisions;
  std::vector<Road> roads;
  std::vector<Poi> pois;
  std::vector<Address> addresses;  // ordered by id
  std::vector<Feature> areas;  // layers 1, 2, ordered by OSM id
  std::vector<Feature> lines;  // layers 3, 10, ordered by OSM id
  std::map<int64_t, int> routeWays;  // way id → the display id of its route overlay (hiking routes)
  std::vector<TurnRestriction> restrictions;  // ordered by relation id
  std::vector<int64_t> trafficSignals;         // node ids, ascending
  std::vector<int64_t> tollBooths;             // node ids, ascending
  NetworkExtras network;                       // fixtures only

  void Extend(Point p);
};

// Degrees × 100000 rounded half away from zero.
int32_t UnitsFromDegrees(double degrees);
// Fixed point of 1e-7 degree (the OSM library's) to map units, half away from zero.
int32_t UnitsFromE7(int32_t e7);

}  // namespace mapmaker
