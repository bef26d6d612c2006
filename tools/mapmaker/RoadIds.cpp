#include "RoadIds.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace mapmaker {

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
    double t = len2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p.x - (ax + t * dx), p.y - (ay + t * dy)));
  }
  return best;
}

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

}  // namespace

void ShareRoadIds(DataSetPlan& plan, const RoadGraph& graph, const Rules& rules, BuildLog& log) {
  plan.roadOrigins = graph.origins;
  std::map<int64_t, std::vector<const NetRoadOrigin*>> byWay;
  for (const NetRoadOrigin& o : plan.roadOrigins) byWay[o.wayId].push_back(&o);

  for (DisplayFile& file : plan.display) {
    int tolerance = 0;
    for (const DisplayFileRule& rule : rules.displayFiles)
      if (rule.file == file.name) tolerance = rule.tolerance;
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
            if (file.blocks.BlockOfSheet(static_cast<int>(o->id & 0x1FFFF)) != static_cast<int>(block)) continue;
            if (best && o->index >= best->index) continue;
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
    log.Add(file.name + ": " + std::to_string(named) + " road pieces on network roads, " + std::to_string(unnamed) +
            " without a road id (waterways, ways outside the network)");
  }

  const RoadsAtWayNodes atNodes = IndexRoadsAtWayNodes(plan.roadOrigins);
  size_t dropped = 0;
  uint32_t code = 0;
  for (auto& [breadth, links] : plan.tmcLinks) {
    std::vector<TmcLink> kept;
    for (TmcLink& l : links) {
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
  for (auto it = plan.tmcLinks.begin(); it != plan.tmcLinks.end();)
    it = it->second.empty() ? plan.tmcLinks.erase(it) : std::next(it);
  if (dropped) log.Add("synthetic TMC: " + std::to_string(dropped) + " links on ways outside the road network left out");
}

}  // namespace mapmaker
