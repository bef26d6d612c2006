/*
 * RoadGraph.cpp — see RoadGraph.h.
 */
#include "RoadGraph.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace drivematrix {

namespace {

// Each half goes through uint32_t so that a negative cy does not spread its sign over the half of
// cx: (1, −1) gives 0x00000001FFFFFFFF.
uint64_t CellKey(long cx, long cy) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
}

// The way back onto the same road at the node it was left by.
bool IsWayBack(int from, int to) { return RoadGraph::RoadOf(from) == RoadGraph::RoadOf(to) && from != to; }

}  // namespace

// Reads the network block by block and keeps connections by road id; they become edges only after
// the last block, when byId_ covers every road kept. After false the graph must not be used:
// roads_ may hold some blocks while next_ and grid_ were not rebuilt for them.
bool RoadGraph::Load(std::string& error) {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  auto* mng = control ? static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA)) : nullptr;
  if (!mng || !mng->GetMapContainer()) {
    error = "no map data is open";
    return false;
  }
  auto* loader = static_cast<sde::CGIS_LoadForRut*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_RUT));
  sde::CGIS_NetworkLoadForRPData dir(mng);
  if (!loader || dir.IsLoaded() != 1) {
    error = "the map set has no road network";
    return false;
  }
  sde::CGIS_NetworkMainDataContainer net(&dir);
  roads_.clear();
  // Connections by road id and exit bit: the ids of the roads that follow.
  struct Follow {
    uint32_t to;
    unsigned toExit;
  };
  std::map<std::pair<uint32_t, unsigned>, std::vector<Follow>> follows;
  std::unordered_map<uint32_t, uint32_t> partners;  // border node → partner road
  for (int block = 0; block < dir.GetBlockCount(); ++block) {
    int count = 0, roadCount = 0, nodeCount = 0;
    sde::CGIS_FeaRut* fea = nullptr;
    sde::CNetRutForMatch* rs = nullptr;
    sde::CNetVtxForMatch* ns = nullptr;
    sde::EnSysErrorCode code = sde::EN_ERR_NONE;
    // The shapes and the network records are two arrays matched by index below, fea[i] with rs[i],
    // so differing counts are as fatal as a failed read. Both sets are freed on this path too.
    if (loader->LoadFeaRut(block, count, fea, nullptr, code) != 1 ||
        loader->LoadNetRut(block, roadCount, rs, nodeCount, ns, nullptr, code) != 1 || count != roadCount) {
      sde::CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
      sde::CGIS_LoadForRut::FreeNetRuts(rs, ns, nodeCount, nullptr);
      error = "block " + std::to_string(block) + " of the road network cannot be read (error " +
              std::to_string(static_cast<int>(code)) + ")";
      return false;
    }
    for (int i = 0; i < nodeCount; ++i) {
      if (ns[i].GetID() == 0xFFFFFFFFu) continue;
      const sde::ST_GEO_PTXY p = ns[i].GetPosition();
      nodes_[ns[i].GetID()] = Pt{static_cast<double>(p.x), static_cast<double>(p.y)};
      if (ns[i].IsEdgeVtx()) partners[ns[i].GetID()] = ns[i].GetEdgeRutIDValue();
    }
    for (int i = 0; i < roadCount; ++i) {
      Road road;
      road.id = rs[i].GetID();
      road.start = rs[i].GetStartVtxIDValue();
      road.end = rs[i].GetEndVtxIDValue();
      road.direction = static_cast<int>(rs[i].GetRutDirection());
      road.cls = static_cast<int>(rs[i].GetRutLevel());
      road.ring = (rs[i].GetRutAttr() & 1u) != 0;
      road.length = rs[i].GetRutLength();
      for (int k = 0; k < fea[i].GetPtNum(); ++k)
        road.shape.Append(
            Pt{static_cast<double>(fea[i].GetPtList()[k].x), static_cast<double>(fea[i].GetPtList()[k].y)});
      // A road dropped here or below never gets into byId_, so IndexOf gives −1 for it and
      // connections that name it are passed over.
      if (road.shape.Empty()) continue;
      sde::ST_NET_RUT r{};
      if (net.GetRoad(block, i, r, code) != 1) continue;
      // Exit bit 1 leaves the road at its start node, which is driving it backward; 0 leaves at
      // its end node. The lookup in `follows` further down uses the same pairing.
      for (unsigned exitBit : {1u, 0u}) {
        uint16_t entries[sde::CGIS_NetworkMainDataContainer::kMaxConnections];
        int n = 0;
        net.GetConnections(r, exitBit, sde::CGIS_NetworkMainDataContainer::SIDE_FORWARD, n, entries, code);
        sde::ST_NET_VTX node{};
        if (n <= 0 || net.GetNode(block, exitBit ? r.GetStartNode() : r.GetEndNode(), node, code) != 1)
          continue;
        for (int k = 0; k < n; ++k) {
          // The low four bits pick a slot in the node's list of roads and the next bit is the exit
          // bit of the road that follows: 0x13 is slot 3, exit bit 1. A slot beyond the node's
          // road count is ignored.
          const int slot = entries[k] & 15;
          if (slot < node.GetRoadCount())
            follows[{road.id, exitBit}].push_back(Follow{node.roads[slot], (entries[k] >> 4) & 1u});
        }
      }
      roads_.push_back(std::move(road));
    }
    sde::CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
    sde::CGIS_LoadForRut::FreeNetRuts(rs, ns, nodeCount, nullptr);
    net.ReleaseAll();
  }
  if (roads_.empty()) {
    error = "the road network has no roads";
    return false;
  }
  byId_.clear();
  for (size_t r = 0; r < roads_.size(); ++r) byId_[roads_[r].id] = static_cast<int>(r);
  // Two edges for each road, one for each direction of travel; next_ is indexed by edge, not by
  // road.
  next_.assign(roads_.size() * 2, {});
  for (size_t r = 0; r < roads_.size(); ++r) {
    for (bool backward : {false, true}) {
      const int e = EdgeOf(static_cast<int>(r), backward);
      if (!Drivable(e)) continue;
      const uint32_t at = ExitNode(e);
      auto it = follows.find({roads_[r].id, backward ? 1u : 0u});
      if (it != follows.end()) {
        for (const Follow& f : it->second) {
          const int to = IndexOf(f.to);
          if (to < 0) continue;
          // The road is entered at the node it shares with this one; a
          // road with both ends there (a loop) by its exit bit.
          const Road& t = roads_[to];
          bool back = t.end == at && t.start != at;
          if (t.start == at && t.end == at) back = f.toExit == 1;
          const int n = EdgeOf(to, back);
          // The entry test also drops a road that touches this node with neither end: `back` is
          // then false and its start node is not `at`. Turning round on the same road is no
          // connection.
          if (!Drivable(n) || n == Reverse(e) || EntryNode(n) != at) continue;
          if (std::find(next_[e].begin(), next_[e].end(), n) == next_[e].end()) next_[e].push_back(n);
        }
      }
      // Across a sheet edge the partner road goes on from the node at the
      // same place.
      auto p = partners.find(at);
      if (p == partners.end()) continue;
      const int to = IndexOf(p->second);
      if (to < 0) continue;
      const Pt here = NodePosition(at);
      // Either end of the partner may lie on the border, so both directions are tried and the one
      // whose entry lies within half a metre of this node is taken. Places are compared, not node
      // ids.
      for (bool back : {false, true}) {
        const int n = EdgeOf(to, back);
        if (Drivable(n) && Metres(NodePosition(EntryNode(n)), here) < 0.5 &&
            std::find(next_[e].begin(), next_[e].end(), n) == next_[e].end())
          next_[e].push_back(n);
      }
    }
  }
  Index();
  return true;
}

// Joins the given roads by shared node ids alone: an edge leads to every drivable edge that enters
// at its exit node, except back along its own road. Every shape needs at least one point, as
// front() and back() are read unchecked, and `length` must be filled in, since Shortest adds it
// up.
void RoadGraph::Build(std::vector<Road> roads) {
  roads_ = std::move(roads);
  byId_.clear();
  nodes_.clear();
  for (size_t r = 0; r < roads_.size(); ++r) {
    byId_[roads_[r].id] = static_cast<int>(r);
    nodes_[roads_[r].start] = roads_[r].shape.Points().front();
    nodes_[roads_[r].end] = roads_[r].shape.Points().back();
  }
  next_.assign(roads_.size() * 2, {});
  std::unordered_map<uint32_t, std::vector<int>> entering;
  for (int e = 0; e < static_cast<int>(next_.size()); ++e)
    if (Drivable(e)) entering[EntryNode(e)].push_back(e);
  for (int e = 0; e < static_cast<int>(next_.size()); ++e) {
    if (!Drivable(e)) continue;
    // IsWayBack bars only the opposite edge of the same road, so a loop road may follow itself in
    // the same direction.
    for (int n : entering[ExitNode(e)])
      if (!IsWayBack(e, n)) next_[e].push_back(n);
  }
  Index();
}

// Enters each segment in every cell its bounding box touches. A slanting segment is thus also
// listed in cells it does not cross, which costs a projection but loses nothing. The value holds
// the road above the low 16 bits and the segment in them, so a shape may have at most 65536
// segments.
void RoadGraph::Index() {
  grid_.clear();
  for (size_t r = 0; r < roads_.size(); ++r) {
    const std::vector<Pt>& pts = roads_[r].shape.Points();
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const long x0 = static_cast<long>(std::floor(std::min(pts[i].x, pts[i + 1].x) / kCell));
      const long x1 = static_cast<long>(std::floor(std::max(pts[i].x, pts[i + 1].x) / kCell));
      const long y0 = static_cast<long>(std::floor(std::min(pts[i].y, pts[i + 1].y) / kCell));
      const long y1 = static_cast<long>(std::floor(std::max(pts[i].y, pts[i + 1].y) / kCell));
      for (long cx = x0; cx <= x1; ++cx)
        for (long cy = y0; cy <= y1; ++cy)
          grid_[CellKey(cx, cy)].push_back(static_cast<uint64_t>(r) << 16 | i);
    }
  }
}

int RoadGraph::IndexOf(uint32_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? -1 : it->second;
}

bool RoadGraph::Drivable(int edge) const {
  // Direction 2 is open forward only and 3 backward only; any other value is open both ways.
  const int d = roads_[RoadOf(edge)].direction;
  return Backward(edge) ? d != 2 : d != 3;
}

uint32_t RoadGraph::EntryNode(int edge) const {
  const Road& r = roads_[RoadOf(edge)];
  return Backward(edge) ? r.end : r.start;
}

uint32_t RoadGraph::ExitNode(int edge) const {
  const Road& r = roads_[RoadOf(edge)];
  return Backward(edge) ? r.start : r.end;
}

Pt RoadGraph::NodePosition(uint32_t node) const {
  auto it = nodes_.find(node);
  return it == nodes_.end() ? Pt{} : it->second;
}

Pt RoadGraph::PointAt(int edge, double s) const {
  const Polyline& shape = roads_[RoadOf(edge)].shape;
  // s counts from where the edge is entered, while the shape runs from the road's start: backward
  // on a 100 m road, s = 30 is 70 m along the shape.
  return shape.At(Backward(edge) ? shape.Length() - s : s);
}

double RoadGraph::BearingAt(int edge, double s) const {
  const Polyline& shape = roads_[RoadOf(edge)].shape;
  if (!Backward(edge)) return shape.BearingAt(s);
  return std::fmod(shape.BearingAt(shape.Length() - s) + 180.0, 360.0);
}

Polyline RoadGraph::Shape(int edge, double from, double to) const {
  const Polyline& shape = roads_[RoadOf(edge)].shape;
  const double len = shape.Length();
  // `from` is held within the road and `to` between `from` and the end, so a reversed range
  // shrinks to the place at `from`. The tests below are strict because both ends are appended by
  // PointAt; a vertex lying exactly there would otherwise come twice.
  from = std::max(0.0, std::min(from, len));
  to = std::max(from, std::min(to, len));
  Polyline out;
  out.Append(PointAt(edge, from));
  const std::vector<Pt>& pts = shape.Points();
  if (!Backward(edge)) {
    for (size_t i = 0; i < pts.size(); ++i)
      if (shape.Along(i) > from && shape.Along(i) < to) out.Append(pts[i]);
  } else {
    // The test comes before the decrement, so vertex 0 is still visited and the unsigned index is
    // not used after it wraps.
    for (size_t i = pts.size(); i-- > 0;) {
      const double s = len - shape.Along(i);
      if (s > from && s < to) out.Append(pts[i]);
    }
  }
  out.Append(PointAt(edge, to));
  return out;
}

// Compares the chord over the last 20 m of one edge with that over the first 20 m of the next, so
// a short kink at the node does not decide the angle. A shorter road is taken whole.
double RoadGraph::Turn(int from, int to) const {
  const double a = Length(from), b = Length(to);
  const double in = Bearing(PointAt(from, std::max(0.0, a - 20.0)), PointAt(from, a));
  const double out = Bearing(PointAt(to, 0.0), PointAt(to, std::min(b, 20.0)));
  return TurnBetween(in, out);
}

// The follower with the smallest turn to either side; of equal ones the first in next_ wins, and
// −1 means the road ends here.
int RoadGraph::StraightOn(int edge) const {
  int best = -1;
  double least = 1e9;
  for (int n : next_[edge]) {
    const double t = std::fabs(Turn(edge, n));
    if (t < least) least = t, best = n;
  }
  return best;
}

template <typename Visit>
void RoadGraph::ForEachFootNear(const Pt& p, double reach, Visit visit) const {
  // A cell is narrower east to west by the cosine of the latitude. The factor 0.6 allows for that
  // up to about 53 degrees, and one more cell is added for a point near its cell's edge. A segment
  // listed in several cells is visited once for each, so a visitor must bear repeats.
  const double cells = std::ceil(reach / (kCell * kMetresPerUnit * 0.6)) + 1;
  const long cx = static_cast<long>(std::floor(p.x / kCell)), cy = static_cast<long>(std::floor(p.y / kCell));
  for (long dx = -static_cast<long>(cells); dx <= cells; ++dx)
    for (long dy = -static_cast<long>(cells); dy <= cells; ++dy) {
      auto it = grid_.find(CellKey(cx + dx, cy + dy));
      if (it == grid_.end()) continue;
      for (uint64_t key : it->second) {
        const int r = static_cast<int>(key >> 16);
        const size_t i = key & 0xFFFF;
        const Polyline& shape = roads_[r].shape;
        visit(r, i, shape.Project(p, shape.Along(i), shape.Along(i + 1)));
      }
    }
}

RoadGraph::Place RoadGraph::Locate(const Pt& p, double heading, double reach, double maxTurn) const {
  Place best;
  ForEachFootNear(p, reach, [&](int r, size_t i, const Polyline::Foot& foot) {
    // Only a closer foot than the best so far is looked at, and the direction is checked after
    // that, so a near road running the wrong way does not hide a farther one that fits.
    if (foot.off > reach || foot.off >= best.off) return;
    const Polyline& shape = roads_[r].shape;
    const double way = Bearing(shape.Points()[i], shape.Points()[i + 1]);
    for (bool backward : {false, true}) {
      const int e = EdgeOf(r, backward);
      if (!Drivable(e)) continue;
      // The segment's bearing is turned round for the backward edge: with the segment at 0 and a
      // heading of 190, forward is 170 off and backward 10. Under a maxTurn of 90 at most one
      // direction passes; from 90 on both may, and the backward one, tried last, is kept.
      if (std::fabs(TurnBetween(backward ? std::fmod(way + 180.0, 360.0) : way, heading)) > maxTurn) continue;
      best = Place{e, backward ? shape.Length() - foot.along : foot.along, foot.off};
    }
  });
  return best;
}

// Ignores the direction of travel. `fraction` counts from the road's start node, as Shortest
// expects it, and is left untouched when no road lies within reach and −1 is returned.
int RoadGraph::NearestRoad(const Pt& p, double& fraction, double reach) const {
  int best = -1;
  double off = reach;
  ForEachFootNear(p, reach, [&](int r, size_t, const Polyline::Foot& foot) {
    if (foot.off > off) return;
    off = foot.off;
    best = r;
    const double length = roads_[r].shape.Length();
    fraction = length > 0 ? foot.along / length : 0.0;
  });
  return best;
}

// Dijkstra's search over edges, where dist[e] is the way from the place to the far end of e. It
// gives −1 when either place is missing or no way leads there.
double RoadGraph::Shortest(const Place& from, int destRoad, double fraction) const {
  if (from.edge < 0 || destRoad < 0) return -1;
  // Costs come from the road's own `length`, and the drawn shape serves only to give the share
  // driven. The destination's share is turned for a backward edge: 0.25 from the start is 0.75 of
  // the way along it.
  auto part = [&](int e, double f) { return roads_[RoadOf(e)].length * f; };
  auto destAlong = [&](int e) { return Backward(e) ? 1.0 - fraction : fraction; };
  const double len = Length(from.edge);
  const double f0 = len > 0 ? std::min(1.0, std::max(0.0, from.s / len)) : 0.0;
  double best = -1;
  // A destination ahead on the same edge is reached directly, but a longer way than this is never
  // needed, so it is the first bound. One already passed is found only by coming round: from 0.6
  // to 0.2 of a 1000 m road costs 400 m, the way back to its start and 200 m.
  if (RoadOf(from.edge) == destRoad && destAlong(from.edge) >= f0)
    best = part(from.edge, destAlong(from.edge) - f0);
  std::vector<double> dist(next_.size(), 1e18);
  using Item = std::pair<double, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  dist[from.edge] = part(from.edge, 1.0 - f0);
  queue.push({dist[from.edge], from.edge});
  while (!queue.empty()) {
    const auto [d, e] = queue.top();
    queue.pop();
    // An edge is queued again whenever its distance drops, and the older entry is skipped here.
    // Entries no shorter than the best way found cannot improve it, as lengths only add.
    if (d > dist[e] || (best >= 0 && d >= best)) continue;
    for (int n : next_[e]) {
      // Tested apart from dist, because the destination may be on the starting edge, whose dist is
      // already the short remainder and would stop it from being entered again.
      if (RoadOf(n) == destRoad) {
        const double at = d + part(n, destAlong(n));
        if (best < 0 || at < best) best = at;
      }
      const double via = d + roads_[RoadOf(n)].length;
      if (via < dist[n]) {
        dist[n] = via;
        queue.push({via, n});
      }
    }
  }
  return best;
}

}  // namespace drivematrix
