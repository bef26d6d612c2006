/*
 * Puts the road graph's ids on the other data of a plan: display road pieces, TMC links and POI
 * records. ShareRoadIds first copies the graph's origins into the plan, and each later lookup
 * works on that copy, which must not change while they run. Display pieces are matched by way and
 * geometry, TMC links by way and start node, POIs by distance and name through the cell index of
 * NearRoads. The POI files are then laid out again, because their bytes carry the road index.
 */
#include "RoadIds.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace mapmaker {

// Projects p onto each segment and clamps to its ends: from (13, 4) to the line (0, 0)-(10, 0), t
// is 1.3, cut to 1, giving 5. The last point is measured alone, so a one-point line works; an
// empty line gives infinity.
double DistanceToLine(Point p, const std::vector<Point>& line) {
  double best = INFINITY;
  for (size_t i = 0; i < line.size(); ++i) {
    const double ax = line[i].x, ay = line[i].y;
    if (i + 1 == line.size()) {
      best = std::min(best, std::hypot(p.x - ax, p.y - ay));
      break;
    }
    const double dx = line[i + 1].x - ax, dy = line[i + 1].y - ay;
    const double len2 = dx * dx + dy * dy;
    // Two equal points in a row give len2 = 0; t = 0 then measures to the point itself instead of
    // dividing by zero.
    double t = len2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p.x - (ax + t * dx), p.y - (ay + t * dy)));
  }
  return best;
}

// The bool in the key tells a road's start (true) from its end (false), so a node where one road
// of a way ends and the next begins has a key for each.
RoadsAtWayNodes IndexRoadsAtWayNodes(const std::vector<NetRoadOrigin>& origins) {
  RoadsAtWayNodes index;
  for (const NetRoadOrigin& o : origins) {
    if (o.startsAtWayNode) index.emplace(std::make_tuple(o.wayId, o.wayFrom, true), o.id);
    if (o.endsAtWayNode) index.emplace(std::make_tuple(o.wayId, o.wayTo, false), o.id);
  }
  return index;
}

namespace {

bool Inside(const Rect& r, Point p, double margin) {
  return p.x >= r.minX - margin && p.x <= r.maxX + margin && p.y >= r.minY - margin && p.y <= r.maxY + margin;
}

// The network roads of each sheet in cells of kCell units, each road listed
// in every cell its segments' boxes (widened by the search radius) meet.
class NearRoads {
 public:
  static constexpr int32_t kCell = 256;

  explicit NearRoads(const std::vector<NetRoadOrigin>& origins) : origins_(origins) {
    for (size_t i = 0; i < origins.size(); ++i) {
      const NetRoadOrigin& o = origins[i];
      // An id holds the sheet in its low 17 bits and the road number above them: 0x60005 is road 3
      // of sheet 5.
      const uint32_t sheet = o.id & 0x1FFFF;
      const int32_t margin = MarginUnits(o.points.front().y);
      // The k == 0 case enters a one-point road too, with b equal to a. A road needs at least one
      // point.
      for (size_t k = 0; k + 1 < o.points.size() || k == 0; ++k) {
        const Point a = o.points[k], b = o.points[std::min(k + 1, o.points.size() - 1)];
        const int64_t x0 = Cell(std::min(a.x, b.x) - margin), x1 = Cell(std::max(a.x, b.x) + margin);
        const int64_t y0 = Cell(std::min(a.y, b.y) - margin), y1 = Cell(std::max(a.y, b.y) + margin);
        for (int64_t x = x0; x <= x1; ++x)
          for (int64_t y = y0; y <= y1; ++y) {
            auto& list = cells_[{sheet, x, y}];
            // Roads are entered in index order, so a repeat of this road can only be the last
            // entry.
            if (list.empty() || list.back() != i) list.push_back(i);
          }
      }
    }
  }

  // The road number (id >> 17) for a record of `sheet` at `p` named `name`,
  // 0xFFFF when no network road of the sheet is near.
  uint32_t RoadIndex(uint32_t sheet, Point p, const std::wstring& name) const {
    // One cell is enough, as the roads were entered with their boxes already widened by the search
    // radius.
    auto it = cells_.find({sheet, Cell(p.x), Cell(p.y)});
    if (it == cells_.end()) return 0xFFFF;
    // Longitude shrinks with the cosine of the latitude. At 60 degrees 100 units of x become 50,
    // or about 56 m, so both axes measure alike.
    const double c = std::cos(p.y * 1e-5 * M_PI / 180.0);
    const NetRoadOrigin* best = nullptr;
    double bestMetres = 0;
    bool bestNamed = false;
    for (size_t i : it->second) {
      const NetRoadOrigin& o = origins_[i];
      std::vector<Point> scaled;
      for (Point q : o.points) scaled.push_back(Point{static_cast<int32_t>(std::lround(q.x * c)), q.y});
      const double metres =
          DistanceToLine(Point{static_cast<int32_t>(std::lround(p.x * c)), p.y}, scaled) * kMetresPerUnit;
      if (metres > kPoiRoadMetres) continue;
      const bool named = !name.empty() && o.name == name;
      // A road of the same name beats a nearer one of another name, as long as both are within the
      // radius. Among equals the nearer wins, then the lower id, so the result doesn't depend on
      // the order of the list.
      if (!best || (named && !bestNamed) ||
          (named == bestNamed && (metres < bestMetres || (metres == bestMetres && o.id < best->id)))) {
        best = &o;
        bestMetres = metres;
        bestNamed = named;
      }
    }
    return best ? best->id >> 17 : 0xFFFF;
  }

 private:
  static constexpr double kMetresPerUnit = 1.1132;  // 1e-5 degree of latitude
  // Rounds down for negative units as well: -1 falls in cell -1, where plain division would put it
  // in cell 0.
  static int64_t Cell(int64_t units) { return units >= 0 ? units / kCell : (units - kCell + 1) / kCell; }
  // The search radius in units of longitude (the wider way) at a latitude.
  static int32_t MarginUnits(int32_t y) {
    return static_cast<int32_t>(
               std::ceil(kPoiRoadMetres / kMetresPerUnit / std::cos(y * 1e-5 * M_PI / 180.0))) +
           1;
  }
  // Held by reference, with cells_ storing indexes into it, so the vector must outlive this object
  // and keep its order.
  const std::vector<NetRoadOrigin>& origins_;
  std::map<std::tuple<uint32_t, int64_t, int64_t>, std::vector<size_t>> cells_;
};

// Lays the file out again with every record's road index.
void GivePoisRoads(PoiFile& file, const NameTable& names, const NearRoads& near, size_t& given,
                   size_t& none) {
  if (file.bytes.empty() || file.sheets.empty()) return;
  std::map<uint32_t, const std::wstring*> nameAt;
  for (auto& [offset, text] : names.entries) nameAt[offset] = &text;
  static const std::wstring kNoName;
  for (PoiSheet& sheet : file.sheets)
    for (auto& [layer, records] : sheet.layers)
      for (PoiRecord& r : records) {
        // These records keep the road value they have and count as neither given nor none.
        if (r.wideSegment) continue;
        auto name = nameAt.find(r.nameOffset);
        r.road = near.RoadIndex(sheet.sheet, r.pos, name == nameAt.end() ? kNoName : *name->second);
        ++(r.road == 0xFFFF ? none : given);
      }
  // Taken before the rewrite, which moves the sheets out and replaces the file. A road index must
  // change values only, so a different length or section map stops the build.
  const Bytes before = file.bytes;
  const std::map<uint32_t, uint32_t> sections = file.sectionOf;
  file = WritePoiFile(std::move(file.sheets), file.firstLayer, file.layerCount, file.writer);
  if (file.bytes.size() != before.size() || file.sectionOf != sections)
    throw BuildError("data.p4: the road indexes moved the records");
}

}  // namespace

void ShareRoadIds(DataSetPlan& plan, const RoadGraph& graph, const Rules& rules, BuildLog& log) {
  plan.roadOrigins = graph.origins;
  std::map<int64_t, std::vector<const NetRoadOrigin*>> byWay;
  for (const NetRoadOrigin& o : plan.roadOrigins) byWay[o.wayId].push_back(&o);

  for (DisplayFile& file : plan.display) {
    int tolerance = 0;
    for (const DisplayFileRule& rule : rules.displayFiles)
      if (rule.file == file.name) tolerance = rule.tolerance;
    // A file with no rule has tolerance 0 and is left with kOnRoadUnits alone.
    const double within = tolerance + kOnRoadUnits;
    size_t named = 0, unnamed = 0;
    for (size_t block = 0; block < file.sheets.size(); ++block)
      for (auto& [layer, roads] : file.sheets[block])
        for (DisplayRoad& r : roads) {
          r.roadId = kNoRoad;
          auto way = byWay.find(r.wayId);
          if (r.wayId == 0 || way == byWay.end()) {
            ++unnamed;
            continue;
          }
          const NetRoadOrigin* best = nullptr;
          for (const NetRoadOrigin* o : way->second) {
            // A way may have roads in several sheets; only those whose sheet belongs to this block
            // can be named here.
            if (file.blocks.BlockOfSheet(static_cast<int>(o->id & 0x1FFFF)) != static_cast<int>(block))
              continue;
            if (best && o->index >= best->index) continue;
            // Every point of the network road must lie on the display piece, not the reverse, so a
            // road reaching past the piece doesn't match. The box test spares most far points the
            // distance computation. Of several matches the lowest index wins.
            const bool on = std::all_of(o->points.begin(), o->points.end(), [&](Point p) {
              return Inside(r.rect, p, within) && DistanceToLine(p, r.points) <= within;
            });
            if (on) best = o;
          }
          if (best) {
            r.roadId = best->id;
            ++named;
          } else {
            ++unnamed;
          }
        }
    log.Add(file.name + ": " + std::to_string(named) + " road pieces on network roads, " +
            std::to_string(unnamed) + " without a road id (waterways, ways outside the network)");
  }

  const RoadsAtWayNodes atNodes = IndexRoadsAtWayNodes(plan.roadOrigins);
  size_t dropped = 0;
  // Runs on across all breadths from 1; dropped links use up no code.
  uint32_t code = 0;
  for (auto& [breadth, links] : plan.tmcLinks) {
    std::vector<TmcLink> kept;
    for (TmcLink& l : links) {
      // A link is kept only if a network road of its way starts at the link's from node.
      auto it = atNodes.find(std::make_tuple(l.wayId, l.from, true));
      if (it == atNodes.end()) {
        ++dropped;
        continue;
      }
      l.road = it->second;
      l.code = ++code;
      kept.push_back(l);
    }
    links = std::move(kept);
  }
  // Removes breadths left without links; erase returns the next iterator, so the loop steps only
  // when it keeps an entry.
  for (auto it = plan.tmcLinks.begin(); it != plan.tmcLinks.end();)
    it = it->second.empty() ? plan.tmcLinks.erase(it) : std::next(it);
  if (dropped)
    log.Add("synthetic TMC: " + std::to_string(dropped) + " links on ways outside the road network left out");

  const NearRoads near(plan.roadOrigins);
  size_t given = 0, none = 0;
  GivePoisRoads(plan.poiFile, plan.poiNames, near, given, none);
  for (BaseMapSet& set : plan.sets) GivePoisRoads(set.poiFile, set.poiNames, near, given, none);
  log.Add("data.p4: " + std::to_string(given) + " records with the road index of a network road within " +
          std::to_string(static_cast<int>(kPoiRoadMetres)) + " m, " + std::to_string(none) + " without");
}

}  // namespace mapmaker
