// The laid-out data set: everything the writers need, numbered and sorted
// once, so that every writer and the dump agree.
//
// Sheet grid (5' × 5', ids row-major from the south-west):
//
//     row 3 |  9 | 10 | 11 |
//     row 2 |  6 |  7 |  8 |
//     row 1 |  3 |  4 |  5 |
//     row 0 |  0 |  1 |  2 |     id = row × columns + column
//             col0  col1  col2
//
// Quadtree: the root covers the grid; a node of more than one sheet is
// halved (west and south halves take the larger part) into its non-empty
// quarters SW, SE, NW, NE; nodes are stored breadth-first, so the children
// of a node are consecutive and after it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Model.h"
#include "PoiFile.h"
#include "RecordWriter.h"
#include "Rules.h"
#include "Text.h"

namespace mapmaker {

struct SheetGrid {
  int c0 = 0, r0 = 0, cols = 0, rows = 0;

  static SheetGrid Cover(const Rect& extent);
  static int64_t ColumnOf(int64_t units);  // floor(units × 12 / 100000)
  static int32_t Edge(int64_t k);          // k × 100000 / 12, nearest integer
  int Count() const { return cols * rows; }
  Rect SheetRect(int id) const;
  int SheetOf(Point p) const;  // −1 outside the grid
};

// The blocks of a display file: squares of `span` × `span` sheets from the
// grid's south-west corner (the last column and row may be narrower), ids
// row-major from the south-west.  Span 1: the sheets themselves.
struct BlockGrid {
  SheetGrid sheets;
  int span = 1;

  int Cols() const { return (sheets.cols + span - 1) / span; }
  int Rows() const { return (sheets.rows + span - 1) / span; }
  int Count() const { return Cols() * Rows(); }
  Rect BlockRect(int id) const;
  int BlockOfSheet(int sheet) const;
  // The blocks a box meets (clamped to the grid), in id order.
  std::vector<int> BlocksOf(const Rect& box) const;
};

struct TreeNode {
  int32_t id = -1;  // leaf: sheet id; inner: −1
  Rect rect;
  bool leaf = false;
  int firstChild = 0;
  int childCount = 0;
};

// The quadtree over the blocks of `span` sheets (1: over the sheets).
std::vector<TreeNode> BuildTree(const SheetGrid& grid, int span = 1);

struct DistrictRecord {
  uint32_t code = 0;
  std::vector<Point> ring;  // closed
  Rect rect;
  int64_t area2 = 0;  // twice the ring's area, map units²
};

// Entries {u8 L, L UTF-16LE units}, each distinct string once, sorted by
// units; data.p2 then holds the initials of its names, entries {u8 L, L
// ASCII bytes}, each distinct one once, sorted.
struct NameTable {
  std::vector<std::pair<uint32_t, std::wstring>> entries;  // offset, text
  std::map<std::wstring, uint32_t> offsetOf;
  std::vector<std::pair<uint32_t, std::string>> initials;  // offset, letters
  std::map<std::string, uint32_t> initialsOffsetOf;
  uint32_t size = 0;  // bytes of the whole file
  static NameTable Make(const std::set<std::wstring>& names, const char* file);
  // Appends the non-empty initials of every name (Rules::Initials).
  void AddInitials(const Rules& rules);
};

// Entries {u8 L, L bytes of code page 936}; offset 0 the empty entry.
struct ShortNameTable {
  std::vector<std::pair<uint32_t, std::string>> entries;  // offset, bytes
  std::map<std::wstring, uint32_t> offsetOf;
  static ShortNameTable Make(const std::set<std::wstring>& refs, Cp936Encoder& enc);
};

struct TmcLocation {
  uint32_t code = 0;
  uint8_t flag = 0;
  std::vector<Point> points;
};
struct TmcLink {
  uint32_t code = 0;
  uint32_t road = 0;  // the road network's road the link starts on
  int64_t wayId = 0;  // the link's way and the way's point it starts at
  size_t from = 0;
};

// Where a road of the road network comes from: the points wayFrom..wayTo of
// one way, cut to one sheet.  A road that starts (ends) at a sheet edge in
// the middle of that run has startsAtWayNode (endsAtWayNode) false.  The
// display roads, TMC links, junction index and POI records find the
// network's road ids through these.
struct NetRoadOrigin {
  uint32_t id = 0;  // sheet | number << 17
  int64_t wayId = 0;
  int index = 0;  // order along the way
  size_t wayFrom = 0, wayTo = 0;
  bool startsAtWayNode = true, endsAtWayNode = true;
  std::vector<Point> points;
  double metres = 0;
  std::wstring name;  // the way's name
};

// A road piece of a display file: the part of one way inside one sheet,
// simplified with the file's tolerance.
struct DisplayRoad {
  uint32_t roadId = 0xFFFFFFFF;  // the network road it lies on; 0xFFFFFFFF none (waterways, closed roads)
  int64_t wayId = 0;             // the way it is a piece of (0: a waterway)
  uint8_t dir = 0;               // 0 both ways, 2 along the points, 3 against them
  std::vector<Point> points;
  std::vector<uint32_t> longNames;   // offsets into data.r1
  std::vector<uint32_t> shortNames;  // offsets into data.r2, as many as longNames
  std::string label;                 // code page 936, at most 51 bytes
  Rect rect;
};

// An area piece (layers 1, 2): one outer ring clipped to a sheet, closed.
struct DisplayArea {
  std::vector<Point> ring;
  std::wstring name;  // name 1, UTF-16
  std::string name2;  // name 2, code page 936, under 100 bytes
  Rect rect;
};

// A line piece (layer 3) inside one sheet.
struct DisplayLine {
  std::vector<Point> points;
  Rect rect;
};

// One display file (data.a11, data.a10, data.a8, data.a6) over the sheet
// grid of blocks: per block, display id → its road pieces (roads and waterways) in
// way order, its area pieces and its line pieces in feature order.
struct DisplayFile {
  std::string name;
  BlockGrid blocks;              // data.a11: the sheets; the others coarser
  std::vector<TreeNode> tree;    // over the blocks
  std::vector<std::vector<DistrictRecord>> districts;  // per block (layer 0 of data.a11 and data.a6)
  std::vector<std::map<int, std::vector<DisplayRoad>>> sheets;
  std::vector<std::map<int, std::vector<DisplayArea>>> areas;
  std::vector<std::map<int, std::vector<DisplayLine>>> lines;
};

struct BaseMapSet {
  int id = 0;
  std::string folder;
  std::set<int> owned;                        // sheet ids
  std::vector<std::vector<uint32_t>> levels;  // file order: level 2, 1, 0
  NameTable poiNames;
  PoiFile poiFile;  // data.p4 of the sheets the set owns
  std::vector<uint8_t> roadNetwork;  // data.a12: levels 0-2 of its blocks, from RoadGraph
  nlohmann::json roadNetworkJson;    // its blocks in file order with their level counts
};

struct Versions {
  int year = 2013, month = 8, day = 3;
  uint32_t build = 1;
  static constexpr uint32_t kSchema = 1;
  static constexpr uint32_t kFormat = 0x00030000;
  uint32_t DateWord() const { return static_cast<uint32_t>(year) << 16 | static_cast<uint32_t>(month * 100 + day); }
};

struct DataSetPlan {
  std::string profile;
  bool firstLayout = false;  // profile v23: search-only, the first search layout
  Versions versions;
  std::string devicePath;
  SheetGrid grid;
  std::vector<TreeNode> tree;
  std::vector<std::vector<DistrictRecord>> districts;  // per sheet, in block order
  NameTable poiNames;
  NameTable roadNames;
  ShortNameTable shortNames;
  std::map<uint32_t, std::vector<TmcLocation>> tmcLocations;  // by breadth key
  std::map<uint32_t, std::vector<TmcLink>> tmcLinks;
  std::vector<BaseMapSet> sets;          // base-map layout only
  std::vector<uint16_t> levelSlotCounts;  // file order: level 2, 1, 0
  std::vector<uint8_t> styleFile;         // mapcfg.dat
  nlohmann::json styleExpansion;          // what the engine reads from it
  RecordSchemaDesc recordSchema;          // data.ad (rules/schema.json)
  std::vector<DisplayFile> display;       // data.a11, data.a10, data.a8, data.a6
  PoiFile poiFile;                        // data.p4 (national layout)
  std::vector<uint8_t> roadNetwork;       // data.a12 (li), basemap/data.a12 (li-basemap), from RoadGraph
  nlohmann::json roadNetworkJson;         // its dump
  std::vector<NetRoadOrigin> roadOrigins;  // every road the network files hold, by way then way order
};

constexpr const char* kTmcLinkFile = "synthetic-tmc-links.t1";
constexpr const char* kTmcPointFile = "synthetic-tmc-points.t2";

// `poiWriter`: the layout of data.p4's records (default: the second search layout).
DataSetPlan MakePlan(const Model& model, const Rules& rules, Cp936Encoder& enc, BuildLog& log,
                     const std::string& profile, const Versions& versions, const std::string& devicePath,
                     const PoiRecordWriter& poiWriter = nullptr);

bool RingMeetsRect(const std::vector<Point>& ring, const Rect& r);

}  // namespace mapmaker
