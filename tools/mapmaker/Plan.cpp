/*
 * Turns the parsed map model and the rules into a DataSetPlan, the sheet-by-sheet layout of the
 * data set. MakePlan drives the work: it fixes the sheet grid, files district rings under the
 * sheets they meet and sorts them by area, derives the street search records, builds the name
 * tables, has the display files made and lays out the TMC tables and POI files. The order matters,
 * because district lookups take the first ring that holds a point, and records store offsets into
 * name tables that must already hold their names. The geometry helpers work in integers, so the
 * sheet and ring tests are exact.
 */
#include "Plan.h"

#include "DisplayBlocks.h"
#include "FrontEnds.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <tuple>

namespace mapmaker {
namespace {

// Rounds towards minus infinity, where plain C++ division rounds towards zero; without this the
// columns on both sides of coordinate 0 would merge into one. FloorDiv(-7, 2) is -((7 + 1) / 2) =
// -4. The divisor must be positive.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Twice the signed area of the triangle o, a, b: the sign tells on which side of the line o-a the
// point b lies, and 0 means collinear. Coordinates are widened before the subtraction so that the
// differences cannot overflow 32 bits.
int64_t Cross(Point o, Point a, Point b) {
  return (int64_t(a.x) - o.x) * (int64_t(b.y) - o.y) - (int64_t(a.y) - o.y) * (int64_t(b.x) - o.x);
}

// Tests the bounding box alone, so the answer holds just for a point already known to be collinear
// with a and b (Cross gave 0).
bool OnSegment(Point a, Point b, Point p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Closed segments: touching at an end or overlapping along a line counts as meeting. The first
// test finds a true crossing, where each segment has its ends strictly on opposite sides of the
// other; the second handles the zero cross products.
bool SegmentsMeet(Point a, Point b, Point c, Point d) {
  int64_t d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) || (d3 == 0 && OnSegment(a, b, c)) ||
         (d4 == 0 && OnSegment(a, b, d));
}

// The border belongs to the rectangle, so a point on a shared edge is inside both neighbours.
bool Inside(const Rect& r, Point p) { return r.minX <= p.x && p.x <= r.maxX && r.minY <= p.y && p.y <= r.maxY; }

// Even-odd rule over a closed ring.
bool PointInRing(const std::vector<Point>& ring, Point p) {
  // Each edge that passes to the right of p flips the result, so an odd number of crossings means
  // inside. For a ring whose last point repeats the first, the starting pair has no length and is
  // skipped by the y test. Points exactly on the border can come out either way; PointInOrOnRing
  // settles those.
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Point& a = ring[i];
    const Point& b = ring[j];
    // One end counts as above p and the other as at or below it, so a ray through a vertex is
    // counted once rather than twice, and horizontal edges are skipped.
    if ((a.y > p.y) != (b.y > p.y)) {
      // x of the edge at p.y compared with p.x, exactly.
      int64_t lhs = (int64_t(p.x) - a.x) * (int64_t(b.y) - a.y);
      // Both sides are multiplied by b.y - a.y to avoid a division, so the comparison below turns
      // round when that factor is negative.
      int64_t rhs = (int64_t(b.x) - a.x) * (int64_t(p.y) - a.y);
      if ((b.y > a.y) ? lhs < rhs : lhs > rhs) in = !in;
    }
  }
  return in;
}

// The border is checked first because the even-odd rule is undefined there. Edges are taken
// between consecutive points, so the ring must repeat its first point at the end.
bool PointInOrOnRing(const std::vector<Point>& ring, Point p) {
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    if (Cross(ring[i], ring[i + 1], p) == 0 && OnSegment(ring[i], ring[i + 1], p)) return true;
  return PointInRing(ring, p);
}

// Needs at least one point, since the first one seeds the bounds.
Rect BoundsOf(const std::vector<Point>& pts) {
  Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (auto& p : pts) {
    r.minX = std::min(r.minX, p.x);
    r.maxX = std::max(r.maxX, p.x);
    r.minY = std::min(r.minY, p.y);
    r.maxY = std::max(r.maxY, p.y);
  }
  return r;
}

// Orders by UTF-16 units, which differs from comparing wstrings where wchar_t has 32 bits: U+1F600
// begins with the unit D83D and so sorts before U+FF01.
bool UnitsLess(const std::wstring& a, const std::wstring& b) { return Utf16Units(a) < Utf16Units(b); }

// The code of the first district record of the sheet whose ring holds the
// point; 0 when none does.
uint32_t AreaAt(const DataSetPlan& plan, int sheet, Point p) {
  // The list is in ascending ring area once MakePlan has sorted it, so the first hit is the
  // smallest ring around the point. Called before that sort, this could return an enclosing
  // district instead. The sheet must be a valid id, not -1.
  for (auto& d : plan.districts[sheet])
    if (PointInOrOnRing(d.ring, p)) return d.code;
  return 0;
}

// The search records of streets: roads, house numbers and crossings, laid
// into data.p4 beside the POIs under layers 0xFFFD, 0xFFFE and 0xFFFF.
constexpr int kRoadLayer = 0xFFFD, kHouseLayer = 0xFFFE, kCrossingLayer = 0xFFFF;
// Class codes that MakePoiFile gives the three kinds of street record; a POI gets its layer number
// as class code instead.
constexpr uint16_t kRoadClass = 40000, kHouseClass = 30000, kCrossingClass = 20000;

// A road, crossing or house number before it is placed in a file. Its key is its index in the
// vector that StreetRecords returns, and children holds such keys, which lets a road refer to
// records added after it.
struct StreetRecord {
  int layer = kRoadLayer;
  std::wstring name;
  int sheet = 0;
  uint32_t area = 0;
  Point pos;
  // The number taken from a house number, at least 0; roads and crossings keep -1.
  int64_t value = -1;
  int64_t key = 0;  // unique in the data set
  std::vector<int64_t> children;
};

// One road record per (street name, district, sheet) at the middle of its
// longest piece (a run of one way's segments whose middles lie in that
// sheet and district), kept inside the sheet.  Crossings: at every node
// where routable roads of different names meet, one record for each road
// there, named by the other road and listed under that road's record.
// House numbers under the record of their street in their district (the
// one of their sheet first).
std::vector<StreetRecord> StreetRecords(const Model& model, const DataSetPlan& plan, BuildLog& log) {
  const SheetGrid& g = plan.grid;
  using Key = std::tuple<std::vector<uint16_t>, uint32_t, int>;  // name, district, sheet
  // The length starts below 0 so that even a piece of length 0 replaces the default and leaves a
  // real position.
  struct Best {
    double length = -1;
    Point pos;
  };
  // The key order of name, then district, then sheet is what parentOf relies on for its range
  // searches. Roads that share a name compete here for the same record.
  std::map<Key, Best> roads;
  for (const Road& r : model.roads) {
    if (r.name.empty()) continue;
    const std::vector<uint16_t> units = Utf16Units(r.name);
    size_t i = 0;
    while (i + 1 < r.points.size()) {
      // Sheet and district of the middle of segment k. A middle outside the grid gets (-1, 0)
      // without a district lookup, as -1 cannot index the sheet lists.
      auto placeOf = [&](size_t k) {
        const Point mid{r.points[k].x + (r.points[k + 1].x - r.points[k].x) / 2,
                        r.points[k].y + (r.points[k + 1].y - r.points[k].y) / 2};
        const int sheet = g.SheetOf(mid);
        return std::make_pair(sheet, sheet < 0 ? 0u : AreaAt(plan, sheet, mid));
      };
      const auto place = placeOf(i);
      size_t end = i + 1;
      while (end + 1 < r.points.size() && placeOf(end) == place) ++end;
      // The piece is points i..end.
      if (place.first >= 0) {
        double total = 0;
        for (size_t k = i; k < end; ++k) total += std::hypot(double(r.points[k + 1].x) - r.points[k].x,
                                                           double(r.points[k + 1].y) - r.points[k].y);
        // Walks the piece until half its length is used up. With steps of 30, 50 and 20, half is
        // 50; the first step leaves 20, and the second is long enough, so the point lies at t = 20
        // / 50 = 0.4 along it.
        double half = total / 2;
        Point at = r.points[i];
        for (size_t k = i; k < end; ++k) {
          const double step = std::hypot(double(r.points[k + 1].x) - r.points[k].x,
                                         double(r.points[k + 1].y) - r.points[k].y);
          // The step > 0 test prevents a division by zero when points coincide; such a piece ends
          // at its last point through the assignment after the loop step.
          if (step >= half && step > 0) {
            const double t = half / step;
            at = Point{static_cast<int32_t>(std::lround(r.points[k].x + t * (double(r.points[k + 1].x) - r.points[k].x))),
                       static_cast<int32_t>(std::lround(r.points[k].y + t * (double(r.points[k + 1].y) - r.points[k].y)))};
            break;
          }
          half -= step;
          at = r.points[k + 1];
        }
        // Only the middles of the segments were tested for the sheet, so a point along a long
        // segment can lie beyond the sheet's edge. Clamping brings it back into the sheet it is
        // filed under.
        const Rect box = g.SheetRect(place.first);
        at.x = std::clamp(at.x, box.minX, box.maxX);
        at.y = std::clamp(at.y, box.minY, box.maxY);
        Best& best = roads[Key{units, place.second, place.first}];
        // The strict comparison keeps the first of equally long pieces, so the result follows the
        // order of the roads in the model.
        if (total > best.length) best = Best{total, at};
      }
      // The last point of a piece is also the first of the next, so no segment is lost between
      // them.
      i = end;
    }
  }
  // Roads go in first, and later records are only appended, so every key stays equal to its
  // record's index.
  std::vector<StreetRecord> out;
  std::map<Key, size_t> roadAt;
  for (auto& [key, best] : roads) {
    StreetRecord rec;
    const auto& units = std::get<0>(key);
    rec.name = std::wstring(units.begin(), units.end());
    rec.area = std::get<1>(key);
    rec.sheet = std::get<2>(key);
    rec.pos = best.pos;
    rec.key = static_cast<int64_t>(out.size());
    roadAt[key] = out.size();
    out.push_back(std::move(rec));
  }
  // The road record of a street for a point: its district and sheet, else
  // its district, else its sheet.
  auto parentOf = [&](const std::wstring& street, uint32_t area, int sheet) -> StreetRecord* {
    // The pointer returned points into the vector of records and is invalid after the next
    // push_back. Callers therefore copy the parent's key before they append.
    const std::vector<uint16_t> units = Utf16Units(street);
    auto exact = roadAt.find(Key{units, area, sheet});
    if (exact != roadAt.end()) return &out[exact->second];
    // Sheet -1 sorts before every real sheet, so lower_bound lands on the street's record with the
    // lowest sheet id in this district, if it has one.
    auto inArea = roadAt.lower_bound(Key{units, area, -1});
    if (inArea != roadAt.end() && std::get<0>(inArea->first) == units && std::get<1>(inArea->first) == area)
      return &out[inArea->second];
    // Last resort: goes through the street's records in all districts and takes the first in the
    // same sheet, which is the one with the lowest district code.
    for (auto it = roadAt.lower_bound(Key{units, 0, -1}); it != roadAt.end() && std::get<0>(it->first) == units; ++it)
      if (std::get<2>(it->first) == sheet) return &out[it->second];
    return nullptr;
  };

  // Crossings: node → the names of the routable roads through it.
  std::map<int64_t, std::set<std::vector<uint16_t>>> namesAt;
  std::map<int64_t, Point> nodeAt;
  for (const Road& r : model.roads) {
    if (r.name.empty() || r.roadClass < 0) continue;
    const std::vector<uint16_t> units = Utf16Units(r.name);
    for (size_t k = 0; k < r.nodeIds.size() && k < r.points.size(); ++k) {
      namesAt[r.nodeIds[k]].insert(units);
      nodeAt[r.nodeIds[k]] = r.points[k];
    }
  }
  // Up to here the vector holds roads alone, so its size is both their count and the index of the
  // first crossing.
  const size_t firstCrossing = out.size();
  int orphanCrossings = 0;
  for (auto& [node, names] : namesAt) {
    // Names are kept as a set, so two ways of the same street joined at a node give one name and
    // no crossing.
    if (names.size() < 2) continue;
    const Point pos = nodeAt[node];
    const int sheet = g.SheetOf(pos);
    if (sheet < 0) continue;
    const uint32_t area = AreaAt(plan, sheet, pos);
    // Every ordered pair of names gives a record: a node where three streets meet yields up to 3 ×
    // 2 = 6, two under each street.
    for (auto& own : names)
      for (auto& other : names) {
        if (own == other) continue;
        StreetRecord* parent = parentOf(std::wstring(own.begin(), own.end()), area, sheet);
        if (!parent) {
          ++orphanCrossings;
          continue;
        }
        StreetRecord rec;
        rec.layer = kCrossingLayer;
        rec.name = std::wstring(other.begin(), other.end());
        rec.sheet = sheet;
        rec.area = area;
        rec.pos = pos;
        rec.key = static_cast<int64_t>(out.size());
        // Taken before the push_back, which may move the records and leave parent dangling. The
        // vector is then indexed by the key.
        const int64_t parentKey = parent->key;
        out.push_back(std::move(rec));
        out[static_cast<size_t>(parentKey)].children.push_back(out.back().key);
      }
  }
  int orphanHouses = 0;
  for (const Address& a : model.addresses) {
    const int sheet = g.SheetOf(a.pos);
    if (sheet < 0) continue;
    const uint32_t area = AreaAt(plan, sheet, a.pos);
    StreetRecord* parent = parentOf(a.street, area, sheet);
    if (!parent) {
      ++orphanHouses;
      continue;
    }
    StreetRecord rec;
    rec.layer = kHouseLayer;
    rec.name = a.number;
    rec.sheet = sheet;
    rec.area = area;
    rec.pos = a.pos;
    // A negative key is raised to 0, so a house stays distinct from the -1 of roads and crossings.
    rec.value = std::max<int64_t>(0, HouseNumberKey(a.number));
    rec.key = static_cast<int64_t>(out.size());
    const int64_t parentKey = parent->key;
    out.push_back(std::move(rec));
    out[static_cast<size_t>(parentKey)].children.push_back(out.back().key);
  }
  const size_t houses = static_cast<size_t>(std::count_if(out.begin(), out.end(), [](const StreetRecord& r) {
    return r.layer == kHouseLayer;
  }));
  log.Add("street records: " + std::to_string(firstCrossing) + " roads, " +
          std::to_string(out.size() - firstCrossing - houses) + " crossings, " + std::to_string(houses) +
          " house numbers");
  if (orphanCrossings) log.Add(std::to_string(orphanCrossings) + " crossings without a road record of their road; left out");
  if (orphanHouses) log.Add(std::to_string(orphanHouses) + " house numbers whose street has no road record in their district or sheet; left out");
  return out;
}

// data.p4 over `sheets` (ascending ids): each POI in its sheet's layer, in
// node order, with the code of the first district record of the sheet
// whose ring holds it; the street records of those sheets after them.
PoiFile MakePoiFile(const Model& model, const Rules& rules, const DataSetPlan& plan, const std::vector<int>& sheets,
                    const NameTable& names, const std::vector<StreetRecord>& streets,
                    const PoiRecordWriter& writer = nullptr) {
  // Every requested sheet gets an entry, even one without records, and the map keeps the sheets in
  // ascending id order for the writer.
  std::map<int, PoiSheet> bySheet;
  for (int id : sheets) {
    const Rect r = plan.grid.SheetRect(id);
    bySheet[id] = PoiSheet{static_cast<uint32_t>(id), Point{r.minX, r.minY}, {}};
  }
  // POIs that belong to another POI of the file are listed as its
  // children; their keys lie above every street record's.
  const int64_t kPoiKeyBase = int64_t{1} << 40;
  std::map<int64_t, std::vector<int64_t>> childrenOf;
  // Gathered in a pass of its own, so that a child is linked to its parent whichever of the two
  // comes first in the model, and links to POIs outside these sheets are dropped.
  std::set<int64_t> inFile;
  for (const Poi& p : model.pois)
    if (bySheet.count(plan.grid.SheetOf(p.pos))) inFile.insert(p.nodeId);
  for (const Poi& p : model.pois)
    if (p.parentNodeId && inFile.count(p.nodeId) && inFile.count(p.parentNodeId))
      childrenOf[p.parentNodeId].push_back(kPoiKeyBase + p.nodeId);
  for (const Poi& p : model.pois) {
    auto it = bySheet.find(plan.grid.SheetOf(p.pos));
    if (it == bySheet.end()) continue;
    PoiRecord r;
    r.level = p.level;
    // Only a POI that has children or a parent in this file gets a key; the others keep the
    // record's default.
    auto children = childrenOf.find(p.nodeId);
    if (children != childrenOf.end()) r.childKeys = children->second;
    if (children != childrenOf.end() || (p.parentNodeId && inFile.count(p.parentNodeId)))
      r.key = kPoiKeyBase + p.nodeId;
    for (auto& d : plan.districts[it->first])
      if (PointInOrOnRing(d.ring, p.pos)) {
        r.areaCode = d.code;
        break;
      }
    r.classCode = static_cast<uint16_t>(p.layer);
    if (!p.name.empty()) {
      // at() throws when the name is missing, so the table must have been built from the names of
      // all POIs in these sheets. Unnamed POIs skip this block because NameTable::Make leaves out
      // empty names.
      r.nameOffset = names.offsetOf.at(p.name);
      r.nameLength = Utf16Units(p.name).size();
      // Initials may be absent from the table, for instance when a name yields none; the record
      // then keeps its default offset.
      auto initials = names.initialsOffsetOf.find(rules.Initials(p.name));
      if (initials != names.initialsOffsetOf.end()) r.initialsOffset = initials->second;
    }
    r.pos = p.pos;
    // A summit's height rides in the record value, which POI records do
    // not use otherwise: the map shows it after the name, and the name
    // the search reads stays the plain one.
    if (p.elevation >= 0) r.value = p.elevation;
    if (p.phone >= 0) {
      r.telArea = p.telArea;
      r.phone = p.phone;
    }
    it->second.layers[p.layer].push_back(std::move(r));
  }
  // Street records; children of other sheets only when this file holds them.
  std::set<int64_t> here;
  for (auto& st : streets)
    if (bySheet.count(st.sheet)) here.insert(st.key);
  for (auto& st : streets) {
    auto it = bySheet.find(st.sheet);
    if (it == bySheet.end()) continue;
    PoiRecord r;
    r.areaCode = st.area;
    r.classCode = st.layer == kRoadLayer ? kRoadClass : st.layer == kHouseLayer ? kHouseClass : kCrossingClass;
    r.nameOffset = names.offsetOf.at(st.name);
    r.nameLength = Utf16Units(st.name).size();
    auto initials = names.initialsOffsetOf.find(rules.Initials(st.name));
    if (initials != names.initialsOffsetOf.end()) r.initialsOffset = initials->second;
    r.pos = st.pos;
    r.value = st.value;
    r.key = st.key;
    // A street can have houses or crossings in sheets of another set; their keys are dropped so
    // that a record does not name a child the file lacks.
    for (int64_t c : st.children)
      if (here.count(c)) r.childKeys.push_back(c);
    it->second.layers[st.layer].push_back(std::move(r));
  }
  std::vector<PoiSheet> list;
  for (auto& [id, sheet] : bySheet) list.push_back(std::move(sheet));
  return WritePoiFile(std::move(list), rules.poiFirstLayer, rules.poiLastLayer - rules.poiFirstLayer + 1, writer);
}

}  // namespace

// The sheet column or row of a coordinate; both axes use the same step of 100000 / 12 units, about
// 8333.3. Multiplying first keeps the fraction from adding up: 8333 gives 99996 / 100000, column
// 0, and 8334 gives 100008 / 100000, column 1.
int64_t SheetGrid::ColumnOf(int64_t units) { return FloorDiv(units * 12, 100000); }

// The coordinate k × 100000 / 12 rounded to the nearest integer; the 12 added over 24 is the half.
// Edge(1) is 200012 / 24 = 8333 and Edge(2) is 400012 / 24 = 16667. Neighbouring sheets share the
// same integer and leave no gap. Rounding can put an edge just inside the previous column, as
// ColumnOf(8333) is 0.
int32_t SheetGrid::Edge(int64_t k) { return static_cast<int32_t>(FloorDiv(2 * k * 100000 + 12, 24)); }

// The smallest grid that holds the extent, with both of its ends included, hence the + 1. The
// limit keeps every sheet id and the sheet count within 16 bits, which the cast of the count in
// MakePlan relies on.
SheetGrid SheetGrid::Cover(const Rect& e) {
  SheetGrid g;
  g.c0 = static_cast<int>(ColumnOf(e.minX));
  g.r0 = static_cast<int>(ColumnOf(e.minY));
  g.cols = static_cast<int>(ColumnOf(e.maxX)) - g.c0 + 1;
  g.rows = static_cast<int>(ColumnOf(e.maxY)) - g.r0 + 1;
  if (int64_t(g.cols) * g.rows > 65535) throw BuildError("the data set needs more than 65535 sheets");
  return g;
}

// Ids run row by row from c0, r0, with rows growing with y. Rect is filled in the order minX,
// maxY, maxX, minY, so the upper edge, Edge(r + 1), comes second.
Rect SheetGrid::SheetRect(int id) const {
  int c = c0 + id % cols, r = r0 + id / cols;
  return Rect{Edge(c), Edge(r + 1), Edge(c + 1), Edge(r)};
}

// The inverse of the id numbering, or -1 for a point outside the grid. Callers must test for -1
// before they use the result as an index.
int SheetGrid::SheetOf(Point p) const {
  int64_t c = ColumnOf(p.x) - c0, r = ColumnOf(p.y) - r0;
  if (c < 0 || r < 0 || c >= cols || r >= rows) return -1;
  return static_cast<int>(r * cols + c);
}

// The last block column and row are cut at the grid's edge: with 10 sheet columns and a span of 4,
// block column 2 ends at min(12, 10) = 10.
Rect BlockGrid::BlockRect(int id) const {
  const int c = id % Cols(), r = id / Cols();
  return Rect{SheetGrid::Edge(sheets.c0 + c * span), SheetGrid::Edge(sheets.r0 + std::min((r + 1) * span, sheets.rows)),
              SheetGrid::Edge(sheets.c0 + std::min((c + 1) * span, sheets.cols)), SheetGrid::Edge(sheets.r0 + r * span)};
}

// With 10 sheet columns and a span of 4, sheet 57 is row 5, column 7, so it lies in block row 1,
// block column 1.
int BlockGrid::BlockOfSheet(int sheet) const {
  return (sheet / sheets.cols / span) * Cols() + (sheet % sheets.cols) / span;
}

// The ids of the blocks a box touches, in ascending order, after cutting the box to the grid;
// empty when the box lies outside.
std::vector<int> BlockGrid::BlocksOf(const Rect& box) const {
  const int64_t c0 = std::max<int64_t>(0, SheetGrid::ColumnOf(box.minX) - sheets.c0);
  const int64_t c1 = std::min<int64_t>(sheets.cols - 1, SheetGrid::ColumnOf(box.maxX) - sheets.c0);
  const int64_t r0 = std::max<int64_t>(0, SheetGrid::ColumnOf(box.minY) - sheets.r0);
  const int64_t r1 = std::min<int64_t>(sheets.rows - 1, SheetGrid::ColumnOf(box.maxY) - sheets.r0);
  std::vector<int> ids;
  // The test r0 <= r1 is needed beside the loop limit because division truncates: with r0 = 0, r1
  // = -3 and a span of 4 both quotients are 0, and a box outside the grid would yield a block.
  for (int64_t r = r0 / span; r <= r1 / span && r0 <= r1; ++r)
    for (int64_t c = c0 / span; c <= c1 / span && c0 <= c1; ++c) ids.push_back(static_cast<int>(r * Cols() + c));
  return ids;
}

// Splits the grid of blocks into quarters down to single blocks, breadth first. spans grows in
// step with nodes and doubles as the work queue, so the children of a node lie next to each other
// and firstChild with childCount is enough to find them.
std::vector<TreeNode> BuildTree(const SheetGrid& grid, int span) {
  struct Span {
    int a, b, c, d;  // block columns [a, b), rows [c, d)
  };
  std::vector<TreeNode> nodes;
  std::vector<Span> spans;
  const BlockGrid blocks{grid, span};
  auto rectOf = [&](const Span& s) {
    return Rect{SheetGrid::Edge(grid.c0 + s.a * span), SheetGrid::Edge(grid.r0 + std::min(s.d * span, grid.rows)),
                SheetGrid::Edge(grid.c0 + std::min(s.b * span, grid.cols)), SheetGrid::Edge(grid.r0 + s.c * span)};
  };
  spans.push_back(Span{0, blocks.Cols(), 0, blocks.Rows()});
  nodes.push_back(TreeNode{});
  for (size_t i = 0; i < spans.size(); ++i) {
    // A copy, because the push_back calls below may reallocate spans.
    Span s = spans[i];
    nodes[i].rect = rectOf(s);
    // A single block ends the descent, and its node carries the block's id, numbered row by row as
    // in BlockGrid.
    if (s.b - s.a == 1 && s.d - s.c == 1) {
      nodes[i].leaf = true;
      nodes[i].id = s.c * blocks.Cols() + s.a;
      continue;
    }
    // The first half gets the odd block: 5 columns split into 3 and 2. A side of one block is not
    // split; its middle is set to the end, which leaves the second half empty, so such a node has
    // two children instead of four.
    int mc = s.b - s.a > 1 ? s.a + (s.b - s.a + 1) / 2 : s.b;
    int mr = s.d - s.c > 1 ? s.c + (s.d - s.c + 1) / 2 : s.d;
    Span quarters[4] = {{s.a, mc, s.c, mr}, {mc, s.b, s.c, mr}, {s.a, mc, mr, s.d}, {mc, s.b, mr, s.d}};
    nodes[i].firstChild = static_cast<int>(spans.size());
    for (auto& q : quarters) {
      if (q.a >= q.b || q.c >= q.d) continue;
      spans.push_back(q);
      nodes.push_back(TreeNode{});
      ++nodes[i].childCount;
    }
  }
  return nodes;
}

// Three tests, as no single one is enough: a ring point in the rectangle, a rectangle corner in
// the ring (the ring may enclose the whole sheet), and crossing edges (a narrow strip can pass
// through with neither). Touching at the border counts in the first and last tests.
bool RingMeetsRect(const std::vector<Point>& ring, const Rect& r) {
  for (auto& p : ring)
    if (Inside(r, p)) return true;
  Point corners[4] = {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}};
  for (auto& c : corners)
    if (PointInRing(ring, c)) return true;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    for (int k = 0; k < 4; ++k)
      if (SegmentsMeet(ring[i], ring[i + 1], corners[k], corners[(k + 1) % 4])) return true;
  return false;
}

// Lays the names out in UTF-16 unit order and records the offset of each. An entry takes one
// length byte and two bytes a unit, so a name of two units moves the next offset on by 5. Empty
// names get no entry, and looking one up in offsetOf fails.
NameTable NameTable::Make(const std::set<std::wstring>& names, const char* file) {
  std::vector<std::wstring> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end(), UnitsLess);
  NameTable t;
  for (auto& n : sorted) {
    size_t units = Utf16Units(n).size();
    if (units == 0) continue;
    if (units > 255)
      throw BuildError(std::string(file) + ": the name \"" + WideToUtf8(n) + "\" has " + std::to_string(units) +
                       " UTF-16 units; at most 255 fit its length byte");
    t.entries.emplace_back(t.size, n);
    t.offsetOf[n] = t.size;
    t.size += static_cast<uint32_t>(1 + 2 * units);
  }
  return t;
}

// Appends the initials after the names, so it has to follow Make: offsets continue from the
// current size. Names with the same initials share one entry of a length byte and one byte a
// letter.
void NameTable::AddInitials(const Rules& rules) {
  std::set<std::string> all;
  for (auto& [offset, text] : entries) {
    std::string letters = rules.Initials(text);
    if (!letters.empty()) all.insert(letters);
  }
  for (auto& letters : all) {
    if (letters.size() > 255) throw BuildError("data.p2: initials of more than 255 letters");
    initials.emplace_back(size, letters);
    initialsOffsetOf[letters] = size;
    size += static_cast<uint32_t>(1 + letters.size());
  }
}

// Groups the texts by their encoded bytes, so texts that encode alike share one offset, and
// entries are in byte order.
ShortNameTable ShortNameTable::Make(const std::set<std::wstring>& refs, Cp936Encoder& enc) {
  std::map<std::string, std::vector<std::wstring>> byBytes;
  for (auto& r : refs) {
    if (r.empty()) continue;
    std::string bytes = enc.Encode(r, "data.r2 short name");
    if (bytes.size() >= 120)
      throw BuildError("data.r2: the short name \"" + WideToUtf8(r) + "\" has " + std::to_string(bytes.size()) +
                       " bytes; the reader takes fewer than 120");
    byBytes[bytes].push_back(r);
  }
  ShortNameTable t;
  // Offset 0 is taken by an empty entry of one byte, so real names start at 1. Each takes one byte
  // more than its text: after a name of two bytes at offset 1 the next one is at 4.
  t.entries.emplace_back(0, std::string());
  uint32_t offset = 1;
  for (auto& [bytes, texts] : byBytes) {
    t.entries.emplace_back(offset, bytes);
    for (auto& text : texts) t.offsetOf[text] = offset;
    offset += static_cast<uint32_t>(1 + bytes.size());
  }
  return t;
}

// The profile decides where POIs go: "li-basemap" fills plan.sets with a name table and a POI file
// each, while any other profile puts all sheets into plan.poiFile. poiWriter is used in that
// second case alone. Input that exceeds a format limit throws BuildError.
DataSetPlan MakePlan(const Model& model, const Rules& rules, Cp936Encoder& enc, BuildLog& log,
                     const std::string& profile, const Versions& versions, const std::string& devicePath,
                     const PoiRecordWriter& poiWriter) {
  if (!model.hasExtent) throw BuildError("the input holds no located node");
  DataSetPlan plan;
  plan.profile = profile;
  plan.versions = versions;
  plan.devicePath = devicePath;
  plan.grid = SheetGrid::Cover(model.extent);
  plan.tree = BuildTree(plan.grid);
  const SheetGrid& g = plan.grid;
  log.Add("sheet grid: columns " + std::to_string(g.c0) + "-" + std::to_string(g.c0 + g.cols - 1) + ", rows " +
          std::to_string(g.r0) + "-" + std::to_string(g.r0 + g.rows - 1) + ", " + std::to_string(g.Count()) + " sheets, " +
          std::to_string(plan.tree.size()) + " nodes");

  // Districts: one record per outer ring in every sheet the ring meets.
  plan.districts.resize(g.Count());
  for (auto& div : model.divisions) {
    for (auto& ring : div.outers) {
      if (ring.size() > 65535)
        throw BuildError("district " + std::to_string(div.code) + ": a ring of " + std::to_string(ring.size()) +
                         " points; a record holds at most 65535");
      DistrictRecord rec;
      rec.code = div.code;
      rec.ring = ring;
      rec.rect = BoundsOf(ring);
      int64_t a2 = 0;
      // The shoelace sum gives twice the area, left doubled to stay an integer: a square of side
      // 10 gives 200. The sign depends on the ring's direction and is dropped below.
      for (size_t i = 0; i + 1 < ring.size(); ++i) a2 += int64_t(ring[i].x) * ring[i + 1].y - int64_t(ring[i + 1].x) * ring[i].y;
      rec.area2 = a2 < 0 ? -a2 : a2;
      for (int id = 0; id < g.Count(); ++id)
        if (RingMeetsRect(ring, g.SheetRect(id))) plan.districts[id].push_back(rec);
    }
  }
  // Holes are not written; a point in a hole reads as the enclosing
  // municipality unless another municipality's (smaller) ring covers it.
  for (auto& div : model.divisions)
    for (auto& hole : div.holes) {
      // A hole counts as filled when all its points lie in or on a single outer ring of another
      // division. The result goes to the log and does not change the plan.
      bool covered = false;
      for (auto& other : model.divisions) {
        if (&other == &div) continue;
        for (auto& ring : other.outers)
          covered |= std::all_of(hole.begin(), hole.end(), [&](Point p) { return PointInOrOnRing(ring, p); });
      }
      log.Add("district " + std::to_string(div.code) + ": a hole " +
              (covered ? std::string("filled by another municipality's ring (found first by its smaller area)")
                       : std::string("NOT covered by another municipality: points in it read as this one")));
    }
  // Puts the smaller ring first, so that a municipality enclosed by another is found before the
  // one around it. StreetRecords and MakePoiFile depend on this order, so the sort must come
  // before both. The code breaks ties to keep the output stable.
  for (auto& list : plan.districts)
    std::stable_sort(list.begin(), list.end(), [](const DistrictRecord& a, const DistrictRecord& b) {
      return std::tie(a.area2, a.code) < std::tie(b.area2, b.code);
    });

  // Names.
  std::set<std::wstring> poiNames, roadNames, refs;
  int outside = 0;
  for (auto& p : model.pois) {
    if (g.SheetOf(p.pos) >= 0) poiNames.insert(p.name);
    else ++outside;
  }
  if (outside) log.Add(std::to_string(outside) + " POIs outside the sheet grid left out");
  outside = 0;
  for (auto& r : model.roads) {
    // A road counts as inside as soon as one of its points is in the grid, and its names are then
    // kept whole.
    if (std::none_of(r.points.begin(), r.points.end(), [&](Point p) { return g.SheetOf(p) >= 0; })) {
      ++outside;
      continue;
    }
    if (!r.name.empty()) roadNames.insert(r.name);
    if (!r.ref.empty()) refs.insert(r.ref);
  }
  if (outside) log.Add(std::to_string(outside) + " roads outside the sheet grid left out");
  // Waterways are drawn as roads with their names.
  for (auto& f : model.lines)
    if (f.layer == 10 && !f.name.empty() &&
        std::any_of(f.points.begin(), f.points.end(), [&](Point p) { return g.SheetOf(p) >= 0; }))
      roadNames.insert(f.name);
  // Runs before the POI name table is made, since the street, crossing and house number texts have
  // to be in it for MakePoiFile to find their offsets.
  const std::vector<StreetRecord> streets = StreetRecords(model, plan, log);
  for (auto& st : streets) poiNames.insert(st.name);
  plan.poiNames = NameTable::Make(poiNames, "data.p2");
  plan.poiNames.AddInitials(rules);
  plan.roadNames = NameTable::Make(roadNames, "data.r1");
  plan.shortNames = ShortNameTable::Make(refs, enc);
  // The display files take the finished road and short name tables, so those must be complete by
  // now.
  plan.display = MakeDisplayFiles(model, rules, g, plan.roadNames, plan.shortNames, enc, log);
  // The districts of each block: every record of its sheets once, in
  // ascending ring area (the records of a sheet are those of a block of one sheet).
  for (DisplayFile& file : plan.display) {
    file.districts.assign(file.blocks.Count(), {});
    for (int id = 0; id < g.Count(); ++id) {
      // A ring that meets several sheets of a block has a copy in each, so a record is added only
      // if the same code and ring are not there yet.
      auto& list = file.districts[file.blocks.BlockOfSheet(id)];
      for (auto& rec : plan.districts[id])
        if (std::none_of(list.begin(), list.end(), [&](const DistrictRecord& d) { return d.code == rec.code && d.ring == rec.ring; }))
          list.push_back(rec);
    }
    // Merging the lists of several sheets breaks the ascending order, so each block is sorted
    // again.
    for (auto& list : file.districts)
      std::stable_sort(list.begin(), list.end(), [](const DistrictRecord& a, const DistrictRecord& b) {
        return std::tie(a.area2, a.code) < std::tie(b.area2, b.code);
      });
  }

  // Synthetic TMC tables over the major roads.
  std::map<int64_t, int> uses;
  std::map<int64_t, Point> where;
  std::vector<const Road*> major;
  for (auto& r : model.roads) {
    if (r.roadClass < 0 || r.roadClass > rules.majorMaxClass) continue;
    major.push_back(&r);
    size_t n = r.nodeIds.size();
    // A closed way repeats its first node at the end. Counting it twice would make the start of
    // each loop a junction even if no other road touches it.
    if (n > 1 && r.nodeIds.front() == r.nodeIds.back()) --n;
    for (size_t i = 0; i < n; ++i) {
      ++uses[r.nodeIds[i]];
      where[r.nodeIds[i]] = r.points[i];
    }
  }
  std::vector<std::pair<int, int64_t>> junctions;
  for (auto& [node, count] : uses)
    if (count >= 2) {
      int sheet = g.SheetOf(where[node]);
      if (sheet >= 0) junctions.emplace_back(sheet, node);
    }
  // Sorted by sheet and then node id, so the codes, which start at 1 and run on across sheets, do
  // not depend on the order of the ways.
  std::sort(junctions.begin(), junctions.end());
  uint32_t code = 0;
  for (auto& [sheet, node] : junctions) plan.tmcLocations[sheet].push_back(TmcLocation{++code, 0, {where[node]}});
  std::vector<std::tuple<int, int64_t, int, size_t>> pieces;  // sheet, way, piece index, first point
  for (const Road* r : major) {
    // Cuts the road at each junction node and at its end. With five points and a junction at point
    // 2, piece 0 starts at point 0 and piece 1 at point 2. A piece belongs to the sheet of its
    // first point; the index also counts pieces outside the grid.
    int index = 0;
    size_t start = 0;
    for (size_t i = 1; i < r->points.size(); ++i) {
      bool cut = i + 1 == r->points.size() || uses[r->nodeIds[i]] >= 2;
      if (!cut) continue;
      int sheet = g.SheetOf(r->points[start]);
      if (sheet >= 0) pieces.emplace_back(sheet, r->wayId, index, start);
      ++index;
      start = i;
    }
  }
  std::sort(pieces.begin(), pieces.end());
  // Links are numbered from 1 again, separately from the locations.
  code = 0;
  // The road ids are the road network's (ShareRoadIds); a link keeps its
  // way and first point until then.
  for (auto& [sheet, way, index, from] : pieces)
    plan.tmcLinks[sheet].push_back(TmcLink{++code, 0xFFFFFFFF, way, from});
  log.Add("synthetic TMC: " + std::to_string(junctions.size()) + " locations, " + std::to_string(pieces.size()) + " links");

  if (profile == "li-basemap") {
    if (rules.baseMapSets.size() > 98) throw BuildError("basemap-sets.tsv: more than 98 data sets");
    // Levels 2, 1, 0 of data.f1 are the blocks of data.a8, data.a10 and data.a11.
    const BlockGrid& a8 = plan.display[2].blocks;
    const BlockGrid& a10 = plan.display[1].blocks;
    plan.levelSlotCounts = {static_cast<uint16_t>(a8.Count()), static_cast<uint16_t>(a10.Count()),
                            static_cast<uint16_t>(g.Count())};
    for (auto& rule : rules.baseMapSets) {
      BaseMapSet set;
      set.id = rule.id;
      set.folder = rule.folder;
      // The folder must be a single plain name, so separators, colons and \"..\" are refused.
      // Where char is signed, bytes above 127 are negative and fail the c <= ' ' test; where it is
      // unsigned, they fail c > '~'.
      if (set.folder.empty() || set.folder.size() > 31 || set.folder.find_first_of("/\\:") != std::string::npos ||
          set.folder.find("..") != std::string::npos ||
          std::any_of(set.folder.begin(), set.folder.end(), [](char c) { return c <= ' ' || c > '~'; }))
        throw BuildError("basemap-sets.tsv: folder \"" + set.folder + "\" is not a plain ASCII name of at most 31 bytes");
      const DivisionRule* whole = rules.DivisionByCode(rule.city);
      if (whole && whole->role == "province") {
        // One province a set: every sheet of the box of its districts, so
        // that the province's centre lies in a sheet of the set.
        bool any = false;
        Rect box;
        // Districts belong to the province when their codes agree after division by 10000, as
        // 440100 and 440300 both give 44. The flag any marks whether box holds a rectangle yet;
        // without a match the set stays empty.
        for (int id = 0; id < g.Count(); ++id)
          for (auto& rec : plan.districts[id])
            if (rec.code / 10000 == rule.city / 10000) {
              box = any ? Rect{std::min(box.minX, rec.rect.minX), std::max(box.maxY, rec.rect.maxY),
                               std::max(box.maxX, rec.rect.maxX), std::min(box.minY, rec.rect.minY)}
                        : rec.rect;
              any = true;
            }
        for (int id = 0; any && id < g.Count(); ++id) {
          // A sheet is owned when its centre lies strictly inside the box, even if no district of
          // the province meets it.
          const Rect r = g.SheetRect(id);
          const int64_t cx = (int64_t(r.minX) + r.maxX) / 2, cy = (int64_t(r.minY) + r.maxY) / 2;
          if (cx > box.minX && cx < box.maxX && cy > box.minY && cy < box.maxY) set.owned.insert(id);
        }
      } else {
        // For a city, the set owns every sheet met by a district whose parent is that city. A
        // sheet on a border can thus belong to several sets.
        for (int id = 0; id < g.Count(); ++id)
          for (auto& rec : plan.districts[id]) {
            const DivisionRule* d = rules.DivisionByCode(rec.code);
            if (d && d->parent == rule.city) set.owned.insert(id);
          }
      }
      // Sets drop the repeats that arise when many sheets share a block, and give the ids in
      // ascending order.
      std::set<uint32_t> l1;
      std::set<uint32_t> l2;
      for (int id : set.owned) {
        l1.insert(static_cast<uint32_t>(a10.BlockOfSheet(id)));
        l2.insert(static_cast<uint32_t>(a8.BlockOfSheet(id)));
      }
      // Coarsest level first, in the same order as levelSlotCounts; at the finest level the slot
      // numbers are the sheet ids themselves.
      set.levels = {std::vector<uint32_t>(l2.begin(), l2.end()), std::vector<uint32_t>(l1.begin(), l1.end()),
                    std::vector<uint32_t>(set.owned.begin(), set.owned.end())};
      plan.sets.push_back(std::move(set));
    }
    std::vector<std::set<std::wstring>> setNames(plan.sets.size());
    int orphans = 0;
    for (auto& p : model.pois) {
      // Every set that owns the sheet carries the POI in its data.p4, so
      // its name goes into each of their data.p2.
      int sheet = g.SheetOf(p.pos);
      // A POI outside the grid has sheet -1, which no set owns, so it is counted among the orphans
      // too.
      bool owned = false;
      for (size_t i = 0; i < plan.sets.size(); ++i)
        if (plan.sets[i].owned.count(sheet)) {
          setNames[i].insert(p.name);
          owned = true;
        }
      if (!owned) ++orphans;
    }
    for (auto& st : streets)
      for (size_t i = 0; i < plan.sets.size(); ++i)
        if (plan.sets[i].owned.count(st.sheet)) setNames[i].insert(st.name);
    if (orphans) log.Add(std::to_string(orphans) + " POIs lie in sheets no data set owns; left out of the sets' data.p2");
    for (size_t i = 0; i < plan.sets.size(); ++i) {
      BaseMapSet& set = plan.sets[i];
      // The table and its initials have to be finished before MakePoiFile, which copies their
      // offsets into the records.
      set.poiNames = NameTable::Make(setNames[i], "data.p2");
      set.poiNames.AddInitials(rules);
      set.poiFile = MakePoiFile(model, rules, plan, std::vector<int>(set.owned.begin(), set.owned.end()), set.poiNames,
                                streets);
    }
  } else {
    std::vector<int> all(g.Count());
    for (int id = 0; id < g.Count(); ++id) all[id] = id;
    plan.poiFile = MakePoiFile(model, rules, plan, all, plan.poiNames, streets, poiWriter);
  }
  return plan;
}

}  // namespace mapmaker
