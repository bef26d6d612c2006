/*
 * Turns the model's ways into a routable road graph cut along a grid of map sheets, then passes it
 * to the network file writer or dumps it as JSON. Ways are split at graph nodes and sheet edges
 * into pieces, which become numbered road and node records with lists of permitted turns. Numbers
 * follow a piece's final level, so levels are raised before numbering, and turn lists, which index
 * a node's roads, come after it. Fixture details are laid over the finished lists. Ids carry the
 * sheet in the low 17 bits and the record's number above them.
 */
#include "RoadGraph.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <set>

namespace mapmaker {
namespace {

// The longest step per axis that Densified leaves between neighbouring points; it equals the top
// of the signed 16-bit range.
constexpr int kMaxStep = 32767;

// Coordinates count 1e-5 degrees, so 12345678 units are 123.45678 degrees.
double Deg(int32_t units) { return units / 100000.0; }

// Sums the geodesic length of each segment on the WGS84 ellipsoid. Inverse takes latitude before
// longitude, hence y before x. Fewer than two points give 0.
double Metres(const std::vector<Point>& pts) {
  const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
  double s = 0;
  for (size_t k = 1; k < pts.size(); ++k) {
    double d = 0;
    g.Inverse(Deg(pts[k - 1].y), Deg(pts[k - 1].x), Deg(pts[k].y), Deg(pts[k].x), d);
    s += d;
  }
  return s;
}

// A piece of a way between two graph nodes, cut to one sheet.
struct Piece {
  int64_t wayId = 0;
  int index = 0;  // order along the way
  const Road* road = nullptr;
  std::vector<Point> points;
  int64_t startKey = 0, endKey = 0;  // OSM node id, or a negative border key
  // Row-major index in the grid; −1 means outside it, and such a piece is dropped before it
  // reaches the piece list.
  int sheet = -1;
  int level = 0;  // by class, raised where the piece connects a level's roads
  double metres = 0;
  size_t wayFrom = 0, wayTo = 0;  // the way's points between the two graph nodes
  bool divided = false;           // one carriageway of a divided road (type bit 2)
};

// Strongly connected components (iterative Tarjan) of a directed graph
// given as adjacency lists; returns the component of every vertex.
std::vector<int> StrongComponents(const std::vector<std::vector<int>>& adj, int& count) {
  const int n = static_cast<int>(adj.size());
  std::vector<int> index(n, -1), low(n, 0), comp(n, -1), stack;
  std::vector<bool> onStack(n, false);
  // Stands in for the call stack of the recursive form: a vertex and the index of its next edge to
  // look at. Depth is therefore bounded by heap memory, which matters for long chains of roads.
  std::vector<std::pair<int, size_t>> work;
  int next = 0;
  count = 0;
  for (int root = 0; root < n; ++root) {
    if (index[root] >= 0) continue;
    work.push_back({root, 0});
    while (!work.empty()) {
      // These are references into `work`. A push_back may move the storage, so nothing may touch v
      // or i after one; that is why the edge branch below steps i first and goes straight to
      // `continue`.
      auto& [v, i] = work.back();
      if (i == 0 && index[v] < 0) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack[v] = true;
      }
      if (i < adj[v].size()) {
        const int w = adj[v][i++];
        if (index[w] < 0) work.push_back({w, 0});
        else if (onStack[w]) low[v] = std::min(low[v], index[w]);
        continue;
      }
      // No vertex reached from v leads back above it, so v and everything stacked after it form
      // one component. Taking them off the stack stops later edges into them from lowering `low`.
      if (low[v] == index[v]) {
        int w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = false;
          comp[w] = count;
        } while (w != v);
        ++count;
      }
      // Copied because v refers to the entry that pop_back destroys.
      const int done = v;
      work.pop_back();
      // The step a recursive call would do on return: the parent takes over the lowest index its
      // finished child could reach.
      if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
    }
  }
  return comp;
}

// The level check: within the main (largest strongly connected) component,
// the pieces of level >= k must stay strongly connected for every k, since
// the search gives up lower levels far from its way points.  Where they do
// not, the shortest paths (in metres) between the largest part and each
// other part, both ways, are raised to level k.  Returns the promoted
// pieces' way ids per level.
std::map<int, std::set<int64_t>> PromoteConnectors(std::vector<Piece>& pieces,
                                                   const std::map<int64_t, std::pair<int64_t, int64_t>>& borderPairs) {
  std::map<int64_t, int> vertexOf;
  // Numbers a key on first sight and returns the old number afterwards, since emplace leaves an
  // existing entry alone. The keys become dense indexes for the vectors below.
  auto vertex = [&](int64_t key) { return vertexOf.emplace(key, static_cast<int>(vertexOf.size())).first->second; };
  struct Arc {
    int to;
    int piece;  // -1: a border pair's join
  };
  // All keys are numbered before n is read, because the adjacency lists are sized by it.
  for (const Piece& p : pieces) vertex(p.startKey), vertex(p.endKey);
  const int n = static_cast<int>(vertexOf.size());
  // `in` holds the same arcs reversed, so that paths towards the largest part can be searched from
  // that part outwards.
  std::vector<std::vector<Arc>> out(n), in(n);
  auto arc = [&](int a, int b, int piece) {
    out[a].push_back({b, piece});
    in[b].push_back({a, piece});
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const int a = vertexOf.at(p.startKey), b = vertexOf.at(p.endKey);
    // A positive oneway allows start to end, a negative one end to start, and 0 passes both tests
    // and gives both arcs.
    if (p.road->oneway >= 0) arc(a, b, static_cast<int>(i));
    if (p.road->oneway <= 0) arc(b, a, static_cast<int>(i));
  }
  // The map holds each pair under both of its keys, so the two sides are joined in both
  // directions. A key is absent from vertexOf when its piece was left out, and the join is then
  // skipped.
  for (auto& [key, other] : borderPairs) {
    auto a = vertexOf.find(key), b = vertexOf.find(other.first);
    if (a != vertexOf.end() && b != vertexOf.end()) arc(a->second, b->second, -1);
  }
  // Every vertex stays in the reduced graph even when none of its arcs is kept; it then forms a
  // component of its own.
  auto components = [&](auto keep, int& count) {
    std::vector<std::vector<int>> adj(n);
    for (int v = 0; v < n; ++v)
      for (const Arc& a : out[v])
        if (keep(a)) adj[v].push_back(a.to);
    return StrongComponents(adj, count);
  };
  int count = 0;
  const std::vector<int> whole = components([](const Arc&) { return true; }, count);
  std::vector<double> size(count, 0);
  // A piece whose ends lie in different components belongs to neither and adds no length. The main
  // component is thus the one with the most metres of road, not the most vertices.
  for (const Piece& p : pieces)
    if (whole[vertexOf.at(p.startKey)] == whole[vertexOf.at(p.endKey)]) size[whole[vertexOf.at(p.startKey)]] += p.metres;
  const int main = static_cast<int>(std::max_element(size.begin(), size.end()) - size.begin());
  auto inMain = [&](int v) { return whole[v] == main; };

  std::map<int, std::set<int64_t>> promoted;
  // From the top level down: a piece raised to 4 also counts as kept at 3, 2 and 1, and raising
  // one to a lower level cannot disturb a level already joined. Level 0 needs no pass, as it keeps
  // every piece.
  for (int k = 4; k >= 1; --k) {
    // Components are worked out anew after each round of raising; the loop ends once at most one
    // part is left, and after 64 rounds in any case.
    for (int round = 0; round < 64; ++round) {
      // A border join has no level of its own and is kept at every k, or each sheet edge would
      // tear the level apart.
      auto keep = [&](const Arc& a) { return a.piece < 0 || pieces[a.piece].level >= k; };
      std::vector<int> comp = components(keep, count);
      // The parts: components of the main component that hold a piece of level >= k.
      std::map<int, double> parts;
      for (const Piece& p : pieces) {
        const int a = vertexOf.at(p.startKey), b = vertexOf.at(p.endKey);
        if (p.level < k || !inMain(a) || !inMain(b)) continue;
        // A one-way link between two components adds no metres to either, but naming both keys
        // creates their entries, so that a part made of nothing but such links is still joined.
        if (comp[a] == comp[b]) parts[comp[a]] += p.metres;
        else parts[comp[a]], parts[comp[b]];
      }
      if (parts.size() <= 1) break;
      // Measured in metres; on a tie the lower component number stays, as only a strictly larger
      // part replaces it.
      int largest = parts.begin()->first;
      for (auto& [c, m] : parts)
        if (m > parts[largest]) largest = c;
      // Shortest paths from the largest part (forward) and to it (backward).
      for (int dir = 0; dir < 2; ++dir) {
        // Direction 0 follows arcs as driven, direction 1 follows them backwards, so its paths
        // read from a part to the largest one. Strong connection needs both.
        const auto& arcs = dir ? in : out;
        std::vector<double> dist(n, 1e300);
        std::vector<std::pair<int, int>> via(n, {-1, -1});  // previous vertex, piece
        std::priority_queue<std::pair<double, int>, std::vector<std::pair<double, int>>, std::greater<>> queue;
        // Every vertex of the largest part starts at distance 0, so one search finds the nearest
        // way out of the whole part, not from one chosen vertex.
        for (int v = 0; v < n; ++v)
          if (comp[v] == largest && inMain(v)) dist[v] = 0, queue.push({0, v});
        while (!queue.empty()) {
          auto [d, v] = queue.top();
          queue.pop();
          // The queue has no way to lower an entry, so improved vertices are pushed again; an
          // entry longer than the recorded distance is an outdated copy.
          if (d > dist[v]) continue;
          for (const Arc& a : arcs[v]) {
            // A path between two vertices of a strongly connected component never needs to leave
            // it, so staying inside loses no path.
            if (!inMain(a.to)) continue;
            // Crossing a border pair costs nothing because both keys stand for the same point.
            // Other pieces cost at least 0.1 m, so even a chain of tiny ones is not free.
            const double nd = d + (a.piece < 0 ? 0 : std::max(pieces[a.piece].metres, 0.1));
            if (nd < dist[a.to]) dist[a.to] = nd, via[a.to] = {v, a.piece}, queue.push({nd, a.to});
          }
        }
        for (auto& [c, m] : parts) {
          if (c == largest) continue;
          // The part's vertex closest to the largest part. The rest of the part hangs together
          // already, so one path each way is enough.
          int best = -1;
          for (int v = 0; v < n; ++v)
            if (comp[v] == c && inMain(v) && (best < 0 || dist[v] < dist[best])) best = v;
          // Walks back along the search to a starting vertex, whose `via` is still {−1, −1}.
          for (int v = best; v >= 0 && via[v].first >= 0; v = via[v].first) {
            const int piece = via[v].second;
            // Levels are only ever raised here: pieces already at k or above stay as they are, and
            // border joins (−1) have nothing to raise.
            if (piece >= 0 && pieces[piece].level < k) {
              pieces[piece].level = k;
              promoted[k].insert(pieces[piece].wayId);
            }
          }
        }
      }
    }
  }
  return promoted;
}

// The middle of the segment decides, because its ends may lie exactly on a sheet edge. This needs
// segments already cut by WithEdgePoints.
int SheetOfSegment(const SheetGrid& g, Point a, Point b) {
  const double mx = (double(a.x) + b.x) / 2, my = (double(a.y) + b.y) / 2;
  // Sheets are a twelfth of a degree wide and high. x = 11640000 gives 1396.8, hence column 1396,
  // less the grid's first column. Floor, unlike a cast, also rounds negative coordinates
  // downwards.
  const int64_t c = int64_t(std::floor(mx * 12 / 100000)) - g.c0, r = int64_t(std::floor(my * 12 / 100000)) - g.r0;
  if (c < 0 || r < 0 || c >= g.cols || r >= g.rows) return -1;
  return static_cast<int>(r * g.cols + c);
}

// Inserts the points where a segment crosses a sheet edge.
std::vector<Point> WithEdgePoints(const std::vector<Point>& pts) {
  // Needs at least one point. The first is kept as it is and later ones are added only when they
  // differ from the one before.
  std::vector<Point> out{pts[0]};
  for (size_t k = 1; k < pts.size(); ++k) {
    const Point a = pts[k - 1], b = pts[k];
    std::vector<double> ts;
    for (int axis = 0; axis < 2; ++axis) {
      const int64_t va = axis ? a.y : a.x, vb = axis ? b.y : b.x;
      if (va == vb) continue;
      // Rows use the same column and edge functions as columns, since sheets measure the same in
      // degrees on both axes.
      const int64_t lo = SheetGrid::ColumnOf(std::min(va, vb)), hi = SheetGrid::ColumnOf(std::max(va, vb));
      for (int64_t c = lo + 1; c <= hi; ++c) {
        const double t = (double(SheetGrid::Edge(c)) - va) / double(vb - va);
        // A crossing at t = 0 or 1 is an end point of the segment and is in the list anyway.
        if (t > 0 && t < 1) ts.push_back(t);
      }
    }
    // The crossings were gathered for x first and y second; the points must be added in their
    // order along the segment.
    std::sort(ts.begin(), ts.end());
    for (double t : ts) {
      const Point p{static_cast<int32_t>(std::lround(a.x + t * (double(b.x) - a.x))),
                    static_cast<int32_t>(std::lround(a.y + t * (double(b.y) - a.y)))};
      // Rounding can put a crossing onto a neighbouring point, and a passage through a sheet
      // corner yields the same point from both axes. Duplicates would make segments without
      // length.
      if (p != out.back() && p != b) out.push_back(p);
    }
    if (b != out.back()) out.push_back(b);
  }
  return out;
}

// Points added so that no step exceeds kMaxStep units on either axis.
std::vector<Point> Densified(const std::vector<Point>& pts) {
  std::vector<Point> out{pts[0]};
  for (size_t k = 1; k < pts.size(); ++k) {
    const Point a = pts[k - 1], b = pts[k];
    const int64_t span = std::max(std::llabs(int64_t(b.x) - a.x), std::llabs(int64_t(b.y) - a.y));
    // Division rounded up: a span of 70000 units gives (70000 + 32766) / 32767 = 3 parts, with
    // steps of 23333, 23333 and 23334. Coincident points give 0 parts, and only the end point is
    // added.
    const int64_t parts = (span + kMaxStep - 1) / kMaxStep;
    for (int64_t i = 1; i < parts; ++i)
      out.push_back(Point{static_cast<int32_t>(a.x + (int64_t(b.x) - a.x) * i / parts),
                          static_cast<int32_t>(a.y + (int64_t(b.y) - a.y) * i / parts)});
    out.push_back(b);
  }
  return out;
}

// Signed angle in degrees from direction u to direction v (positive: left).
double TurnAngle(Point u0, Point u1, Point v0, Point v1) {
  // A degree of longitude shrinks with the cosine of the latitude, so x is scaled to make east and
  // north comparable before angles are taken.
  const double lat = Deg(u1.y) * M_PI / 180, k = std::cos(lat);
  const double ux = (double(u1.x) - u0.x) * k, uy = double(u1.y) - u0.y;
  const double vx = (double(v1.x) - v0.x) * k, vy = double(v1.y) - v0.y;
  // Cross product against dot product: heading east, (1, 0), then north, (0, 1), gives atan2(1,
  // 0), or +90 degrees, a left turn.
  return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) * 180 / M_PI;
}

// A connection's angle is taken over this stretch of each road from the
// junction (metres; the whole road when shorter): the segment next to a
// junction may be a metre long, and its direction says little about the
// road's.
constexpr double kAngleStretch = 20.0;

// The point `metres` along the points from their first (`fromStart`) or
// last point, in a flat frame at their latitude; the far end when the
// line is shorter.
Point AlongFrom(const std::vector<Point>& pts, bool fromStart, double metres) {
  const size_t n = pts.size();
  // Reads the points in walking order, so one loop serves both ends.
  auto at = [&](size_t i) { return fromStart ? pts[i] : pts[n - 1 - i]; };
  const double k = std::cos(Deg(pts[0].y) * M_PI / 180), unit = 1.11319490793;
  double left = metres;
  for (size_t i = 1; i < n; ++i) {
    const Point a = at(i - 1), b = at(i);
    const double dx = (double(b.x) - a.x) * k * unit, dy = (double(b.y) - a.y) * unit;
    const double d = std::sqrt(dx * dx + dy * dy);
    // The second test keeps a zero-length segment from dividing by zero. With 20 m asked and
    // segments of 5 m and 40 m, 15 m remain at the second, so t = 0.375.
    if (d >= left && d > 0) {
      const double t = left / d;
      return Point{static_cast<int32_t>(std::lround(a.x + (double(b.x) - a.x) * t)),
                   static_cast<int32_t>(std::lround(a.y + (double(b.y) - a.y) * t))};
    }
    left -= d;
  }
  return at(n - 1);
}

// The side is dropped here and kept apart in the connection entry's column bit. Limits belong to
// the lower type: 30 degrees is still type 0, and −90 gives type 2.
unsigned TurnType(double angle) {
  const double a = std::fabs(angle);
  return a <= 30 ? 0 : a <= 60 ? 1 : a <= 120 ? 2 : a <= 170 ? 3 : 4;
}

// Grade P (0 best): by lanes when tagged, a track's by its tracktype, else by class.
unsigned GradeP(const Road& r) {
  // A lane count wins over everything else, also on a track. The result is packed into three bits
  // of w6, so a trackGrade must stay below 8.
  if (r.lanes > 0) return r.lanes >= 4 ? 1 : r.lanes == 3 ? 2 : r.lanes == 2 ? 3 : 4;
  if (r.roadClass == 9) return r.trackGrade >= 0 ? static_cast<unsigned>(r.trackGrade) : 6;
  return r.roadClass <= 3 ? 3 : r.roadClass <= 6 ? 4 : 5;
}

// Grade Q (3 best) from the surface; untagged: 3, tracks 1.
unsigned GradeQ(const Road& r) {
  // Packed into two bits of w6, so a surfaceGrade must lie within 0 to 3. BuildRoadGraph also
  // takes 2 and above as paved.
  if (r.surfaceGrade >= 0) return static_cast<unsigned>(r.surfaceGrade);
  return r.roadClass == 9 ? 1 : 3;
}

// Graph nodes of the ways within `metres` along a way of a node in `marks`.
std::set<int64_t> NodesNearMarks(const std::vector<const Road*>& roads, const std::map<int64_t, int>& uses,
                                 const std::set<int64_t>& marks, double metres) {
  std::set<int64_t> out;
  if (marks.empty()) return out;
  const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
  for (const Road* r : roads) {
    // Positions, not ids, because a way may pass a marked node more than once.
    std::vector<size_t> marked;
    for (size_t k = 0; k < r->nodeIds.size(); ++k)
      if (marks.count(r->nodeIds[k])) marked.push_back(k);
    if (marked.empty()) continue;
    // Distance of each point from the way's first. nodeIds and points run in parallel, so an index
    // of one is valid for the other.
    std::vector<double> along(r->points.size(), 0.0);
    for (size_t k = 1; k < r->points.size(); ++k) {
      double d = 0;
      g.Inverse(Deg(r->points[k - 1].y), Deg(r->points[k - 1].x), Deg(r->points[k].y), Deg(r->points[k].x), d);
      along[k] = along[k - 1] + d;
    }
    for (size_t k = 0; k < r->nodeIds.size(); ++k) {
      // Nodes used fewer than twice are mere shape points and never become graph nodes. A marked
      // graph node is itself in reach, at distance 0. For a mark at 100 m and a reach of 15 m, a
      // node at 88 m is taken and one at 120 m is not.
      if (uses.at(r->nodeIds[k]) < 2) continue;
      for (size_t m : marked)
        if (std::fabs(along[k] - along[m]) <= metres) out.insert(r->nodeIds[k]);
    }
  }
  return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The length is tested first because the unsigned subtraction would wrap round for a short
  // string.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Pieces of each way as numbered: (sheet, road number, start key, end key).
struct Placed {
  // Sheet and number together address one road record; the keys tell which end touches which node,
  // a negative one being a cut at a sheet edge.
  int sheet;
  uint16_t number;
  int64_t startKey, endKey;
};

// The record of that number among a sheet's levels of roads or nodes.
template <class Levels>
auto& Numbered(Levels& levels, const char* what, int sheet, uint16_t number) {
  // A record's number runs on across the levels and is not its index within a level, hence the
  // search. The returned reference holds only while that level's vector is not resized.
  for (auto& level : levels)
    for (auto& r : level)
      if (r.number == number) return r;
  throw BuildError(std::string("data.a12: ") + what + " " + std::to_string(number) + " of sheet " +
                   std::to_string(sheet) + " not found");
}

NetRoadRec& RoadOf(RoadGraph& graph, int sheet, uint16_t number) {
  return Numbered(graph.blocks.at(sheet).roads, "road", sheet, number);
}

NetNodeRec& NodeOf(RoadGraph& graph, int sheet, uint16_t number) {
  return Numbered(graph.blocks.at(sheet).nodes, "node", sheet, number);
}

std::u16string Utf16(const std::wstring& text, const std::string& what) {
  std::u16string out;
  for (wchar_t c : text) {
    // Such a character would need two UTF-16 units; it stops the build instead of being split.
    if (c > 0xFFFF) throw BuildError(what + ": a character outside the basic plane");
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

// The road network's details that only fixtures give (Model.h
// NetworkExtras): inner links, substitute nodes, connection bits, expansion
// tables, signs, junction pictures, the two road lists and lane blocks of
// the geometry, and second road lists, which the node's connection entries
// index from then on (so they are applied last).
void ApplyNetworkExtras(const NetworkExtras& x, RoadGraph& graph,
                        const std::map<int64_t, std::vector<Placed>>& placedOfWay,
                        const std::vector<std::map<int64_t, uint16_t>>& nodeNumber, BuildLog& log) {
  auto way = [&](int64_t id) -> const std::vector<Placed>& {
    auto it = placedOfWay.find(id);
    if (it == placedOfWay.end())
      throw BuildError("network: way " + std::to_string(id) + " is not in the road network");
    return it->second;
  };
  // The one piece of `way` that ends at `node`.
  auto road = [&](int64_t wayId, int64_t node) {
    // A way that runs through the node has two pieces ending there, and the reference would be
    // ambiguous, so this is an error. A loop piece with both ends at the node counts once.
    const Placed* found = nullptr;
    for (const Placed& p : way(wayId))
      if (p.startKey == node || p.endKey == node) {
        if (found)
          throw BuildError("network: way " + std::to_string(wayId) + " passes node " + std::to_string(node) +
                           " twice");
        found = &p;
      }
    if (!found)
      throw BuildError("network: way " + std::to_string(wayId) + " does not end at node " +
                       std::to_string(node));
    return *found;
  };
  auto node = [&](int64_t key) {
    // The first sheet that has the key is the right one, since junctions whose pieces fall into
    // different sheets were left out of the graph.
    for (size_t s = 0; s < nodeNumber.size(); ++s) {
      auto it = nodeNumber[s].find(key);
      if (it != nodeNumber[s].end()) return std::make_pair(static_cast<int>(s), it->second);
    }
    throw BuildError("network: node " + std::to_string(key) + " is not a node of the road network");
  };
  // The road `on` at node `at` and the next road `to` there, in one sheet.
  auto pair = [&](const NetRoadRef& on, int64_t to) {
    // Connection lists hold road numbers without a sheet, so a detail about two roads can only be
    // written when both lie in the same sheet.
    const Placed a = road(on.way, on.node), b = road(to, on.node);
    if (a.sheet != b.sheet)
      throw BuildError("network: ways " + std::to_string(on.way) + " and " + std::to_string(to) +
                       " meet across a sheet edge");
    return std::make_pair(a, b);
  };
  // The sheet fills bits 0 to 16 and the number starts at bit 17: sheet 5, road 3 gives 3 × 131072
  // + 5 = 393221. Fifteen bits remain for the number.
  auto id = [](int sheet, uint16_t number) { return static_cast<uint32_t>(sheet) | uint32_t(number) << 17; };
  size_t items = 0;

  for (int64_t w : x.innerWays)
    for (const Placed& p : way(w)) RoadOf(graph, p.sheet, p.number).w12 |= 1u << (3 + 4), ++items;
  for (const auto& s : x.substitutes) {
    const auto [sheet, number] = node(s.node);
    const auto [bySheet, byNumber] = node(s.by);
    // The full id is stored, so the substitute may lie in another sheet than the node it stands
    // for.
    NodeOf(graph, sheet, number).substitute = id(bySheet, byNumber), ++items;
  }
  for (const auto& t : x.turns) {
    const auto [from, to] = pair(t.from, t.to);
    const uint16_t via = nodeNumber[from.sheet].at(t.from.node);
    const NetNodeRec& n = NodeOf(graph, from.sheet, via);
    NetRoadRec& f = RoadOf(graph, from.sheet, from.number);
    NetRoadRec& g = RoadOf(graph, to.sheet, to.number);
    // These fill the top six bits of an entry: junction 10 and 11, voice 12, service 13, extra 14
    // and 15. The ten bits below, written with the connections, are kept by the 0x03FF mask.
    const uint16_t bits =
        static_cast<uint16_t>(t.junction << 10 | t.voice << 12 | t.service << 13 | t.extra << 14);
    size_t set = 0;
    // Finds the target through the node's own road list, so it must run before a second list
    // re-indexes the entries.
    auto mark = [&](std::vector<uint16_t>& list, uint16_t target) {
      for (uint16_t& e : list)
        if (n.roads.at(e & 15) == target) e = static_cast<uint16_t>((e & 0x03FF) | bits), ++set;
    };
    // The turn stands twice, in the from-road's forward list (c3 at its end, c1 at its start) and
    // in the to-road's backward list (c0 at its start, c2 at its end). Both are marked so that
    // searches from either side see the same bits.
    mark(from.endKey == t.from.node ? f.c3 : f.c1, to.number);
    mark(to.startKey == t.from.node ? g.c0 : g.c2, from.number);
    // Direction of travel or a restriction may have kept the turn out of the lists; there is then
    // no entry to carry the bits.
    if (set == 0)
      throw BuildError("network: no turn from way " + std::to_string(t.from.way) + " to way " +
                       std::to_string(t.to) + " at node " + std::to_string(t.from.node));
    ++items;
  }
  for (const auto& e : x.expansions) {
    const auto [first, second] = pair(e.first, e.second.way);
    NetExpansion exp{first.number, second.number, {}};
    for (const auto& i : e.items) {
      const Placed r = road(i.road.way, i.road.node);
      if (r.sheet != first.sheet) throw BuildError("network: an expansion item in another sheet");
      // The length gets ten bits, from bit 3 up, and is capped to fit: 1500 m is written as 1023.
      const uint32_t length = std::min<uint32_t>(RoadOf(graph, r.sheet, r.number).w8 & 0x3FFFF, 1023);
      exp.items.push_back(
          {r.number, static_cast<uint16_t>(i.exit | i.column << 1 | i.border << 2 | length << 3)});
    }
    auto& list = graph.blocks[first.sheet].expansion;
    list.push_back(std::move(exp));
    // Sorting after each insertion keeps the block's list in order of its two road numbers,
    // whatever order the fixture gives.
    std::sort(list.begin(), list.end(), [](const NetExpansion& a, const NetExpansion& b) {
      return std::make_pair(a.first, a.second) < std::make_pair(b.first, b.second);
    });
    ++items;
  }
  for (const auto& s : x.signs) {
    const auto [on, to] = pair(s.on, s.to);
    RoadOf(graph, on.sheet, on.number)
        .signs.push_back({to.number, static_cast<uint8_t>(s.value), Utf16(s.text, "network: sign text")});
    ++items;
  }
  for (const auto& p : x.pictures) {
    const auto [on, to] = pair(p.on, p.to);
    RoadOf(graph, on.sheet, on.number).pictures.push_back({to.number, p.picture, p.arrow});
    ++items;
  }
  // One loop serves both lists; the address of the list being read picks the record's field.
  for (const auto* lists : {&x.voiceList, &x.tollList})
    for (const auto& l : *lists) {
      const auto [on, to] = pair(l.on, l.to);
      NetRoadRec& r = RoadOf(graph, on.sheet, on.number);
      (lists == &x.voiceList ? r.firstList : r.secondList).push_back(to.number);
      ++items;
    }
  // Lane blocks: u (leaving at the start node) and t (at the end node),
  // then u's lanes and entries, then t's.
  std::map<std::pair<int, uint16_t>, std::array<std::vector<uint8_t>, 2>> lanes;
  for (const auto& l : x.lanes) {
    const Placed on = road(l.on.way, l.on.node);
    // Index 0 gathers what applies when leaving at the start node, 1 at the end node.
    std::vector<uint8_t>& part = lanes[{on.sheet, on.number}][on.startKey == l.on.node ? 0 : 1];
    // A written part holds at least its head byte, so a non-empty one means a second list for the
    // same end.
    if (!part.empty())
      throw BuildError("network: two lane lists for one end of way " + std::to_string(l.on.way));
    // Head byte: the number of lane codes in the high four bits, of next roads in the low four.
    // Three codes and two next roads give 0x32, and neither count may exceed 15.
    part.push_back(static_cast<uint8_t>(l.codes.size() << 4 | l.next.size()));
    part.insert(part.end(), l.codes.begin(), l.codes.end());
    for (const auto& [toWay, codes] : l.next) {
      const auto [a, to] = pair(l.on, toWay);
      // The next road's number goes low byte first, followed directly by its codes with no length
      // before them.
      part.push_back(static_cast<uint8_t>(to.number));
      part.push_back(static_cast<uint8_t>(to.number >> 8));
      part.insert(part.end(), codes.begin(), codes.end());
    }
    ++items;
  }
  for (auto& [key, parts] : lanes) {
    std::vector<uint8_t>& out = RoadOf(graph, key.first, key.second).lanes;
    // Both head bytes come first, with 0 for an end that has no list, and then the two bodies
    // without their heads. With a list only at the end node and head 0x21, the block begins 00 21.
    out = {parts[0].empty() ? uint8_t(0) : parts[0][0], parts[1].empty() ? uint8_t(0) : parts[1][0]};
    for (const auto& part : parts)
      if (!part.empty()) out.insert(out.end(), part.begin() + 1, part.end());
  }
  // Second road lists, and the connection entries at their nodes re-indexed.
  for (const auto& l : x.secondLists) {
    const auto [sheet, number] = node(l.node);
    NetNodeRec& n = NodeOf(graph, sheet, number);
    // Re-indexing twice would look up new indexes in the old list, so a node may get only one
    // second list.
    if (!n.second.empty()) throw BuildError("network: two second lists for node " + std::to_string(l.node));
    for (int64_t w : l.ways) {
      const Placed r = road(w, l.node);
      if (r.sheet != sheet)
        throw BuildError("network: the second list of node " + std::to_string(l.node) +
                         " crosses a sheet edge");
      n.second.push_back(r.number);
    }
    for (auto& level : graph.blocks[sheet].roads)
      for (NetRoadRec& r : level)
        for (int end = 0; end < 2; ++end) {
          // A loop road meets the node with both ends and is handled once for each.
          if ((end ? r.end : r.start) != number) continue;
          for (std::vector<uint16_t>* list : end ? std::vector{&r.c3, &r.c2} : std::vector{&r.c1, &r.c0})
            for (uint16_t& e : *list) {
              // The old index still refers to n.roads; the road found there is looked up in the
              // second list and its position there replaces the low four bits. With roads {4, 7,
              // 9} and second list {9, 7, 4}, index 2 becomes 0. Positions above 15 do not fit.
              const uint16_t target = n.roads.at(e & 15);
              auto at = std::find(n.second.begin(), n.second.end(), target);
              if (at == n.second.end() || at - n.second.begin() > 15)
                throw BuildError("network: the second list of node " + std::to_string(l.node) +
                                 " lacks road " + std::to_string(target) + " that a connection names");
              e = static_cast<uint16_t>((e & ~15u) | static_cast<unsigned>(at - n.second.begin()));
            }
        }
    ++items;
  }
  if (items) log.Add("data.a12: " + std::to_string(items) + " details from the fixture's network section");
}

// Divided carriageways: one-way pieces of class <= `rule.maxClass`
// (roundabouts and links aside) whose middle lies within `rule.metres` of
// another such piece carrying traffic the opposite way, the two directions
// there within `rule.degrees` of parallel.  OSM draws a divided road as two
// one-way ways side by side; the pair is found from the geometry alone, as
// names and refs of the two often differ.  Distances in a local plane
// (metres east and north of the piece's middle), ample for tens of metres.
size_t MarkDividedCarriageways(std::vector<Piece>& pieces, const Rules::Divided& rule) {
  // A negative class limit switches the marking off.
  if (rule.maxClass < 0) return 0;
  std::vector<size_t> candidates;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Road& r = *pieces[i].road;
    if (r.oneway != 0 && r.roadClass <= rule.maxClass && !r.roundabout && !EndsWith(r.highway, "_link"))
      candidates.push_back(i);
  }
  constexpr double kMetresPerUnit =
      1.11319490793;  // 1e-5 degree of latitude, and of longitude at the equator
  // Comparing cosines spares an arc cosine per segment; a limit of 30 degrees becomes 0.866.
  const double cosLimit = std::cos(rule.degrees * M_PI / 180);
  size_t marked = 0;
  for (size_t i : candidates) {
    Piece& p = pieces[i];
    // The middle point along the piece and the direction of travel there.
    const double k = std::cos(Deg(p.points[0].y) * M_PI / 180);
    // Offsets are taken from the piece's first point. The other pieces are projected through the
    // same two functions, so all distances share one frame.
    auto east = [&](const Point& a) { return (double(a.x) - p.points[0].x) * kMetresPerUnit * k; };
    auto north = [&](const Point& a) { return (double(a.y) - p.points[0].y) * kMetresPerUnit; };
    double total = 0;
    for (size_t s = 1; s < p.points.size(); ++s)
      total +=
          std::hypot(east(p.points[s]) - east(p.points[s - 1]), north(p.points[s]) - north(p.points[s - 1]));
    double mx = 0, my = 0, dx = 0, dy = 0, along = 0;
    for (size_t s = 1; s < p.points.size(); ++s) {
      const double ax = east(p.points[s - 1]), ay = north(p.points[s - 1]);
      const double bx = east(p.points[s]), by = north(p.points[s]);
      const double len = std::hypot(bx - ax, by - ay);
      if (len <= 0) continue;
      // Stops in the segment where half the length is reached, or at the last one if the sum falls
      // short; t is where the middle lies within that segment.
      if (along + len >= total / 2 || s + 1 == p.points.size()) {
        const double t = std::min(1.0, std::max(0.0, (total / 2 - along) / len));
        mx = ax + t * (bx - ax), my = ay + t * (by - ay);
        // Multiplying by oneway turns the drawn direction into that of travel. The vector must
        // keep unit length for the cosine test below, so this relies on values of 1 and −1.
        dx = (bx - ax) / len * p.road->oneway, dy = (by - ay) / len * p.road->oneway;
        break;
      }
      along += len;
    }
    for (size_t j : candidates) {
      const Piece& q = pieces[j];
      // A way that bends back on itself must not count as its own other carriageway.
      if (q.wayId == p.wayId) continue;
      bool found = false;
      for (size_t s = 1; s < q.points.size() && !found; ++s) {
        const double ax = east(q.points[s - 1]), ay = north(q.points[s - 1]);
        const double bx = east(q.points[s]), by = north(q.points[s]);
        const double len = std::hypot(bx - ax, by - ay);
        if (len <= 0) continue;
        const double ux = (bx - ax) / len * q.road->oneway, uy = (by - ay) / len * q.road->oneway;
        // For unit vectors the negated dot product is 1 when the directions are exactly opposite
        // and −1 when they agree, so a road running alongside in the same direction is passed
        // over.
        if (-(ux * dx + uy * dy) < cosLimit) continue;  // not running the opposite way
        // The foot of the perpendicular from the middle point, in metres along the segment, held
        // to its two ends.
        const double t = std::min(len, std::max(0.0, ((mx - ax) * (bx - ax) + (my - ay) * (by - ay)) / len));
        const double cx = ax + (bx - ax) / len * t, cy = ay + (by - ay) / len * t;
        found = std::hypot(mx - cx, my - cy) <= rule.metres;
      }
      if (found) {
        // Marks p alone. The opposite piece is tested on its own turn, with its own middle point,
        // and may come out differently where the two are cut at different places.
        p.divided = true;
        ++marked;
        break;
      }
    }
  }
  return marked;
}

}  // namespace

// Level 4 is the top. A negative class would also land there, so ways without a class must be
// sorted out first, as BuildRoadGraph does.
int LevelOfClass(int c) { return c <= 2 ? 4 : c == 3 ? 3 : c == 4 ? 2 : c <= 6 ? 1 : 0; }

// Leaves are folded into their parents: the written tree keeps inner nodes only, and a leaf
// survives as a block number in its parent's child slot.
std::vector<NetTreeNode> NetworkTree(const std::vector<TreeNode>& tree) {
  // Numbered in a pass of its own, because a child may stand later in the array than its parent.
  // The numbers match positions in `out`, as both passes skip leaves in the same order.
  std::vector<uint32_t> inner(tree.size(), 0);
  uint32_t innerCount = 0;
  for (size_t i = 0; i < tree.size(); ++i)
    if (!tree[i].leaf) inner[i] = innerCount++;
  std::vector<NetTreeNode> out;
  for (size_t i = 0; i < tree.size(); ++i) {
    const TreeNode& t = tree[i];
    // A tree that is a single leaf has no parent to take it up; it stays as a root with that one
    // block in slot 0.
    if (t.leaf && tree.size() > 1) continue;
    NetTreeNode n;
    n.rect = t.rect;
    n.child = {kNoId, kNoId, kNoId, kNoId};
    if (t.leaf) {
      n.leafMask = 1;
      n.child[0] = static_cast<uint32_t>(t.id);
    }
    for (int c = 0; c < t.childCount; ++c) {
      const TreeNode& child = tree[t.firstChild + c];
      if (child.leaf) {
        // The mask bit tells how to read the slot: set, it holds a block number; clear, the index
        // of an inner node. Children leaf, inner, leaf give mask 5. There are four slots, so
        // childCount may not exceed 4.
        n.leafMask |= static_cast<uint8_t>(1u << c);
        n.child[c] = static_cast<uint32_t>(child.id);
      } else {
        n.child[c] = inner[t.firstChild + c];
      }
    }
    out.push_back(n);
  }
  return out;
}

// Each stage relies on the one before: split the ways, drop junctions on sheet edges, raise
// levels, number, connect, apply the fixture's details. Changing levels or the piece list after
// numbering would break the indexes stored in records and entries.
RoadGraph BuildRoadGraph(const Model& model, const DataSetPlan& plan, Cp936Encoder& enc, BuildLog& log,
                         const Rules::Divided& divided) {
  const SheetGrid& grid = plan.grid;
  // Graph nodes: both ends of every routable way and every node two ways
  // (or one way twice) pass.
  std::vector<const Road*> routable;
  size_t closed = 0;
  for (const Road& r : model.roads) {
    if (r.roadClass < 0) continue;
    // Only vehicle type 0 routes: a road closed to motor vehicles would only
    // be a cost trap, so it is left out.
    if (!r.motorVehicles) {
      ++closed;
      continue;
    }
    routable.push_back(&r);
  }
  // Border keys are handed out in this order, so sorting by id makes the result independent of the
  // order of the model's roads.
  std::sort(routable.begin(), routable.end(), [](const Road* a, const Road* b) { return a->wayId < b->wayId; });
  std::map<int64_t, int> uses;
  for (const Road* r : routable) {
    for (int64_t id : r->nodeIds) ++uses[id];
    // Ends get two extra so that a dead end, passed once, still reaches the threshold of 2. A
    // point inside a way stays at 1 unless a way passes it again.
    uses[r->nodeIds.front()] += 2;
    uses[r->nodeIds.back()] += 2;
  }

  // Traffic lights mark the graph nodes within 15 m of a signal along a road.
  const std::set<int64_t> lights =
      NodesNearMarks(routable, uses, std::set<int64_t>(model.trafficSignals.begin(), model.trafficSignals.end()), 15);
  // Unlike signals, a toll booth marks just the node it stands on, with no reach along the road.
  const std::set<int64_t> tolls(model.tollBooths.begin(), model.tollBooths.end());

  std::vector<Piece> pieces;
  // Border keys count down from −1, so their sign alone tells them from node ids.
  int64_t nextBorder = -1;
  size_t dropped = 0;
  std::map<int64_t, std::pair<int64_t, int64_t>> borderPairs;  // border key → other key
  for (const Road* r : routable) {
    int index = 0;
    size_t from = 0;
    for (size_t k = 1; k < r->points.size(); ++k) {
      // Runs on over shape points until a graph node or the way's last point closes the stretch.
      if (uses[r->nodeIds[k]] < 2 && k + 1 < r->points.size()) continue;
      std::vector<Point> pts;
      for (size_t i = from; i <= k; ++i)
        if (pts.empty() || r->points[i] != pts.back()) pts.push_back(r->points[i]);
      const int64_t a = r->nodeIds[from], z = r->nodeIds[k];
      // Saved before `from` moves to the next stretch; the pieces record it as their place along
      // the way.
      const size_t wayFrom = from;
      from = k;
      // When all points coincide there is no segment, and the sheet lookup below needs two points.
      if (pts.size() < 2) continue;
      // Edge points go in first so that each segment lies within one sheet; the points Densified
      // adds afterwards stay on those segments.
      pts = Densified(WithEdgePoints(pts));
      // Cut where the sheet of the segments changes.
      size_t begin = 0;
      int64_t startKey = a;
      int sheet = SheetOfSegment(grid, pts[0], pts[1]);
      for (size_t i = 1; i + 1 < pts.size() + 1; ++i) {
        const bool last = i + 1 == pts.size();
        // The last point has no segment after it; repeating the sheet makes it close the piece
        // without a border.
        const int next = last ? sheet : SheetOfSegment(grid, pts[i], pts[i + 1]);
        if (!last && next == sheet) continue;
        Piece p;
        p.wayId = r->wayId;
        p.index = index++;
        p.road = r;
        // The cut point belongs to both neighbours: it ends this piece and, as `begin`, starts the
        // next.
        p.points.assign(pts.begin() + begin, pts.begin() + i + 1);
        p.startKey = startKey;
        p.sheet = sheet;
        p.level = LevelOfClass(r->roadClass);
        p.metres = Metres(p.points);
        p.wayFrom = wayFrom;
        p.wayTo = k;
        if (last) {
          p.endKey = z;
        } else {
          // A border-node pair at the cut: one key on each side.
          p.endKey = nextBorder--;
          // The next piece starts at the other key of the pair. A way from node 10 to node 20 over
          // one sheet edge becomes the pieces 10 to −1 and −2 to 20.
          startKey = nextBorder--;
          borderPairs[p.endKey] = {startKey, 0};
          borderPairs[startKey] = {p.endKey, 0};
        }
        // Stretches outside the grid are counted and left out, so every listed piece has a sheet
        // that can be used as an index.
        if (p.sheet >= 0) pieces.push_back(std::move(p));
        else ++dropped;
        begin = i;
        sheet = next;
      }
    }
  }

  // Every graph node must lie in the sheet of each of its pieces; a junction
  // exactly on a sheet edge would not.
  std::map<int64_t, int> nodeSheet;
  std::map<int64_t, Point> nodePos;
  std::set<int64_t> split;
  for (const Piece& p : pieces)
    for (int end = 0; end < 2; ++end) {
      const int64_t key = end ? p.endKey : p.startKey;
      nodePos[key] = end ? p.points.back() : p.points.front();
      // The first piece seen sets the node's sheet; any later one in another sheet marks the node
      // as split.
      auto [it, fresh] = nodeSheet.emplace(key, p.sheet);
      if (!fresh && it->second != p.sheet) split.insert(key);
    }
  if (!split.empty()) {
    std::vector<Piece> kept;
    for (Piece& p : pieces)
      if (!split.count(p.startKey) && !split.count(p.endKey)) kept.push_back(std::move(p));
    // Moving pieces out does not shorten the vector, so its size is still the old count here; the
    // message must come before the assignment.
    log.Add("data.a12: " + std::to_string(pieces.size() - kept.size()) + " road pieces at " +
            std::to_string(split.size()) + " junctions on a sheet edge left out");
    pieces = std::move(kept);
  }

  // Raised levels change the order of numbering and each node's level, so this has to come before
  // both.
  for (auto& [k, ways] : PromoteConnectors(pieces, borderPairs)) {
    std::string list;
    for (int64_t w : ways) list += " " + std::to_string(w);
    log.Add("data.a12: level " + std::to_string(k) + " joined by raising pieces of " + std::to_string(ways.size()) +
            " ways:" + list);
  }

  const size_t dividedCount = MarkDividedCarriageways(pieces, divided);

  RoadGraph graph;
  // One block per sheet, empty ones included, so that a sheet number is also an index into the
  // blocks.
  graph.blocks.resize(grid.Count());
  for (int s = 0; s < grid.Count(); ++s) {
    graph.blocks[s].id = static_cast<uint16_t>(s);
    graph.blocks[s].rect = grid.SheetRect(s);
  }
  // Numbering per sheet: roads by level (4 first), way and piece order;
  // nodes by level, then key.
  std::vector<std::vector<const Piece*>> bySheet(grid.Count());
  // Pointers into `pieces` are kept from here on; the vector must no longer grow, shrink or be
  // reordered.
  for (const Piece& p : pieces) bySheet[p.sheet].push_back(&p);
  std::map<std::pair<int, int64_t>, int> nodeLevel;
  for (const Piece& p : pieces)
    for (int64_t key : {p.startKey, p.endKey}) {
      // A node belongs to the highest level among its pieces in the sheet; a new map entry starts
      // at 0.
      int& l = nodeLevel[{p.sheet, key}];
      l = std::max(l, p.level);
    }
  std::map<int64_t, std::pair<int, uint16_t>> roadOfBorder;  // border key → (sheet, road number)
  std::vector<std::map<int64_t, uint16_t>> nodeNumber(grid.Count());
  std::vector<std::vector<int64_t>> nodeKey(grid.Count());  // by node number
  std::vector<std::vector<const Piece*>> pieceOfRoad(grid.Count());  // by road number
  std::map<int64_t, std::vector<Placed>> placedOfWay;
  size_t tooLong = 0;
  for (int s = 0; s < grid.Count(); ++s) {
    auto& list = bySheet[s];
    std::stable_sort(list.begin(), list.end(), [](const Piece* a, const Piece* b) {
      const int la = a->level, lb = b->level;
      if (la != lb) return la > lb;
      if (a->wayId != b->wayId) return a->wayId < b->wayId;
      return a->index < b->index;
    });
    std::vector<std::pair<int, int64_t>> nodes;
    // The level is negated so that a plain ascending sort puts level 4 first and, within a level,
    // the smaller key.
    for (auto& [k, l] : nodeLevel)
      if (k.first == s) nodes.push_back({-l, k.second});
    std::sort(nodes.begin(), nodes.end());
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodeNumber[s][nodes[i].second] = static_cast<uint16_t>(i);
      nodeKey[s].push_back(nodes[i].second);
    }
    pieceOfRoad[s] = list;
    NetBlockRec& block = graph.blocks[s];
    // Filled in order of road number, so each node lists its higher-level roads first. The
    // connection entries index these lists.
    std::vector<std::vector<uint16_t>> lists(nodes.size());
    for (size_t i = 0; i < list.size(); ++i) {
      const Piece& p = *list[i];
      const Road& r = *p.road;
      const int level = p.level;
      NetRoadRec rec;
      rec.number = static_cast<uint16_t>(i);
      rec.start = nodeNumber[s].at(p.startKey);
      rec.end = nodeNumber[s].at(p.endKey);
      // 2 means passable from start to end only, 3 from end to start only, 0 both ways.
      const unsigned dir = r.oneway > 0 ? 2 : r.oneway < 0 ? 3 : 0;
      const unsigned q = GradeQ(r);
      // Class in bits 0 to 3, rank 5 − level in 4 to 6, P in 7 to 9, Q in 10 and 11, direction in
      // 12 and 13. An untagged two-way road of class 3 at level 3 gives 3 + 2 × 16 + 3 × 128 + 3 ×
      // 1024 = 3491.
      rec.w6 = static_cast<uint16_t>(r.roadClass | (5 - level) << 4 | GradeP(r) << 7 | q << 10 | dir << 12);
      const double metres = p.metres;
      // At least 1 m, so that no road has length 0, and at most 262143, the largest value of 18
      // bits; a longer one would spill into the bits above.
      uint32_t length = static_cast<uint32_t>(std::max(1.0, std::round(metres)));
      if (length > 262143) {
        ++tooLong;
        length = 262143;
      }
      // Bits 18 to 25, just above the length, are all set; the JSON dump shows them as "vehicles".
      rec.w8 = length | 0xFFu << 18;
      // An exact match, so a motorway_link is no motorway and gets the link bit only. A motorway
      // sets both the low bit of w12 and type bit 3.
      const bool motorway = r.highway == "motorway";
      // Type mask bit n is W12 bit 3 + n: 0 roundabout, 2 divided
      // carriageway, 3 motorway, 5 link, 15 tunnel.  Bit 27 marks a paved
      // road, bit 30 an unpaved one.
      rec.w12 = (motorway ? 1u : 0u) | (r.roundabout ? 1u << 3 : 0u) | (p.divided ? 1u << 5 : 0u) |
                (motorway ? 1u << 6 : 0u) | (EndsWith(r.highway, "_link") ? 1u << 8 : 0u) |
                (r.tunnel ? 1u << 18 : 0u) | (q >= 2 ? 1u << 27 : 1u << 30);
      rec.points = p.points;
      // A name that the plan's table does not hold makes `at` throw, so the table must have been
      // filled from the same roads.
      if (!r.name.empty()) rec.nameOffset = plan.roadNames.offsetOf.at(r.name);
      if (!r.ref.empty()) {
        std::string ref = enc.Encode(r.ref, "route reference of way " + std::to_string(r.wayId));
        // Measured after encoding: a Chinese character takes two bytes, so 15 bytes hold seven of
        // them.
        if (ref.size() <= 15) rec.shortName = ref;
        else log.Add("way " + std::to_string(r.wayId) + ": route reference over 15 bytes left out of data.a12");
      }
      block.roads[level].push_back(rec);
      lists[rec.start].push_back(rec.number);
      // A loop road is listed once at its node; the connection step looks at both of its ends
      // itself.
      if (rec.end != rec.start) lists[rec.end].push_back(rec.number);
      placedOfWay[p.wayId].push_back({s, rec.number, p.startKey, p.endKey});
      // Ties the written id back to the way, its point range and whether each end is a real node
      // or a cut at a sheet edge.
      graph.origins.push_back({static_cast<uint32_t>(s) | uint32_t(rec.number) << 17, p.wayId, p.index, p.wayFrom, p.wayTo,
                               p.startKey >= 0, p.endKey >= 0, p.points, p.metres, r.name});
      if (p.endKey < 0) roadOfBorder[p.endKey] = {s, rec.number};
      if (p.startKey < 0) roadOfBorder[p.startKey] = {s, rec.number};
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      NetNodeRec n;
      n.number = static_cast<uint16_t>(i);
      n.pos = nodePos.at(nodes[i].second);
      n.roads = lists[i];
      if (lights.count(nodes[i].second)) n.flags |= 1u << 1;
      // A roundabout node where a road off the roundabout may be driven away.
      bool onRoundabout = false, exit = false;
      for (uint16_t road : n.roads) {
        // A road's number is its position in the sorted list, so it serves as index directly.
        const Piece& p = *list[road];
        if (p.road->roundabout) onRoundabout = true;
        else if (p.road->oneway == 0 || (p.road->oneway > 0) == (nodeNumber[s].at(p.startKey) == i))
          exit = true;
      }
      if (onRoundabout && exit) n.flags |= 1u << 12;
      // A connection entry has four bits for its index into this list, which allows 0 to 15.
      if (n.roads.size() > 16)
        throw BuildError("data.a12: more than 16 roads meet at node " + std::to_string(nodes[i].second));
      block.nodes[-nodes[i].first].push_back(n);
    }
  }
  // Partners: each border node names the road on the other side.
  for (int s = 0; s < grid.Count(); ++s)
    for (auto& [key, number] : nodeNumber[s]) {
      if (key >= 0) continue;
      const auto [otherSheet, otherRoad] = roadOfBorder.at(borderPairs.at(key).first);
      for (auto& level : graph.blocks[s].nodes)
        for (NetNodeRec& n : level)
          if (n.number == number) n.partner = static_cast<uint32_t>(otherSheet) | uint32_t(otherRoad) << 17;
    }
  // Turn restrictions over a node: each becomes barred turns at its via
  // node, from the one piece of the from-way that ends there to the one
  // piece of the to-way.  What a connection list cannot say is dropped
  // with a warning: a via way, a way passing through the via node, pieces
  // in two sheets.
  struct Barred {
    uint16_t from, to;
    // Set, the entry bars every turn out of `from` except the one to `to`; clear, it bars just
    // that one.
    bool only;
  };
  std::map<std::pair<int, uint16_t>, std::vector<Barred>> barred;  // (sheet, node number)
  struct Timed {
    int sheet;
    uint16_t from, to;
    const TurnRestriction* t;
  };
  std::vector<Timed> timed;
  size_t applied = 0;
  for (const TurnRestriction& t : model.restrictions) {
    const std::string what = "restriction " + std::to_string(t.relationId) + " (" + t.kind + ")";
    if (t.viaNode == 0) {
      log.Add("data.a12: " + what + " over a via way cannot be written; dropped");
      continue;
    }
    auto at = [&](int64_t way) {
      // Yields one piece for a way ending at the node, two for a way running through it and none
      // for a way that stays clear of it.
      std::vector<Placed> out;
      auto it = placedOfWay.find(way);
      if (it != placedOfWay.end())
        for (const Placed& p : it->second)
          if (p.startKey == t.viaNode || p.endKey == t.viaNode) out.push_back(p);
      return out;
    };
    const std::vector<Placed> from = at(t.fromWay), to = at(t.toWay);
    if (!placedOfWay.count(t.fromWay) || !placedOfWay.count(t.toWay)) {
      log.Add("data.a12: " + what + ": way " + std::to_string(placedOfWay.count(t.fromWay) ? t.toWay : t.fromWay) +
              " is not in the network; dropped");
      continue;
    }
    if (from.size() != 1 || to.size() != 1) {
      log.Add("data.a12: " + what + ": the from and to ways must each end once at node " +
              std::to_string(t.viaNode) + "; dropped");
      continue;
    }
    if (from[0].sheet != to[0].sheet) {
      log.Add("data.a12: " + what + " across a sheet edge; dropped");
      continue;
    }
    if (from[0].number == to[0].number) {
      log.Add("data.a12: " + what + " from a road back onto itself (turning back is the search's own); dropped");
      continue;
    }
    ++applied;
    // A turn barred at times stays in the connection lists, since it is open the rest of the time;
    // its periods are attached to both roads further down.
    if (t.timed) {
      if (t.only) {
        log.Add("data.a12: " + what + ": an only_* turn at times cannot be written; dropped");
        // Takes back the count made just above, as this restriction is not written after all.
        --applied;
        continue;
      }
      // Keeps a pointer into model.restrictions, which is read once the connections are built.
      timed.push_back({from[0].sheet, from[0].number, to[0].number, &t});
      continue;
    }
    barred[{from[0].sheet, nodeNumber[from[0].sheet].at(t.viaNode)}].push_back(
        {from[0].number, to[0].number, t.only});
  }
  auto isBarred = [&](int sheet, uint16_t node, uint16_t from, uint16_t to) {
    auto it = barred.find({sheet, node});
    if (it == barred.end()) return false;
    // For an "only" entry from road 3 to road 5, the turn 3 to 7 is barred and 3 to 5 is not.
    for (const Barred& b : it->second)
      if (b.from == from && (b.only ? b.to != to : b.to == to)) return true;
    return false;
  };

  // Connections at every node that is not a border node.
  size_t barredTurns = 0;
  for (NetBlockRec& block : graph.blocks) {
    const int sheet = block.id;
    // Going through the levels from 4 down restores the numbering order, so roads[number] and
    // nodes[number] are direct lookups.
    std::vector<NetRoadRec*> roads;
    for (int level = 4; level >= 0; --level)
      for (NetRoadRec& r : block.roads[level]) roads.push_back(&r);
    std::vector<const NetNodeRec*> nodes;
    for (int level = 4; level >= 0; --level)
      for (const NetNodeRec& n : block.nodes[level]) nodes.push_back(&n);
    auto dirOf = [](const NetRoadRec& r) { return (r.w6 >> 12) & 3u; };
    // May `r` be driven away from its end `atStart`?  Towards it?
    auto away = [&](const NetRoadRec& r, bool atStart) { return dirOf(r) <= 1 || dirOf(r) == (atStart ? 2u : 3u); };
    auto towards = [&](const NetRoadRec& r, bool atStart) { return dirOf(r) <= 1 || dirOf(r) == (atStart ? 3u : 2u); };
    // Direction of travel at the node: over the stretch of the road
    // arriving at it or leaving it.
    auto arriving = [](const NetRoadRec& r, bool atStart) {
      // A pair of points in travel order: from up to kAngleStretch inside the road to its end at
      // the node. `leaving` gives the mirror image.
      return atStart ? std::make_pair(AlongFrom(r.points, true, kAngleStretch), r.points[0])
                     : std::make_pair(AlongFrom(r.points, false, kAngleStretch), r.points.back());
    };
    auto leaving = [](const NetRoadRec& r, bool atStart) {
      return atStart ? std::make_pair(r.points[0], AlongFrom(r.points, true, kAngleStretch))
                     : std::make_pair(r.points.back(), AlongFrom(r.points, false, kAngleStretch));
    };
    // An entry: index in the node's list, the next road's exit bit (the
    // node where the search leaves it: its start when it is taken at its
    // end), turn type, column for right turns, the toll bit.
    auto entry = [](size_t i, bool nextAtStart, double angle, bool toll) {
      // Index 2, next road met at its end, a right turn of 90 degrees and no toll: 2 + 16 + 2 × 32
      // + 256 = 338. Bits 10 and up stay 0 for ApplyNetworkExtras to fill.
      return static_cast<uint16_t>(i | (nextAtStart ? 0u : 1u) << 4 | TurnType(angle) << 5 |
                                   (angle < 0 ? 1u : 0u) << 8 | (toll ? 1u : 0u) << 9);
    };
    for (NetRoadRec* r : roads)
      for (int end = 0; end < 2; ++end) {
        const bool atStart = end == 0;
        const NetNodeRec& n = *nodes[atStart ? r->start : r->end];
        // A border node has no turns; the road goes on as its partner in the next sheet.
        if (n.partner != kNoId) continue;
        const bool toll = tolls.count(nodeKey[sheet][n.number]) > 0;
        // `out` holds the roads one may turn into when leaving r here, `in` those one may have
        // come from. The first becomes c1 or c3, the second c0 or c2, for the start or the end.
        std::vector<uint16_t> out, in;
        for (size_t i = 0; i < n.roads.size(); ++i) {
          const NetRoadRec& b = *roads[n.roads[i]];
          // Turning back onto the same road is never listed, not even from one end of a loop to
          // the other.
          if (&b == r) continue;
          // A loop road meets the node with both ends: one entry per end.
          for (int bEnd = 0; bEnd < 2; ++bEnd) {
            const bool bAtStart = bEnd == 0;
            if ((bAtStart ? b.start : b.end) != n.number) continue;
            // Leaving r here onto b.
            const bool barredOut = isBarred(sheet, n.number, r->number, b.number);
            // Counts only turns that the directions of travel would have allowed, once each, from
            // the side of the road being left.
            barredTurns += barredOut && towards(*r, atStart) && away(b, bAtStart);
            if (towards(*r, atStart) && away(b, bAtStart) && !barredOut) {
              auto [u0, u1] = arriving(*r, atStart);
              auto [v0, v1] = leaving(b, bAtStart);
              out.push_back(entry(i, bAtStart, TurnAngle(u0, u1, v0, v1), toll));
            }
            // Entering r here from b (the backward search leaves b at its far end).
            if (away(*r, atStart) && towards(b, bAtStart) && !isBarred(sheet, n.number, b.number, r->number)) {
              auto [u0, u1] = arriving(b, bAtStart);
              auto [v0, v1] = leaving(*r, atStart);
              in.push_back(entry(i, bAtStart, TurnAngle(u0, u1, v0, v1), toll));
            }
          }
        }
        (atStart ? r->c1 : r->c3) = out;
        (atStart ? r->c0 : r->c2) = in;
      }
  }
  // Turns barred at times: a forward entry on the from-road naming the
  // to-road, a backward entry on the to-road naming the from-road.
  for (const Timed& t : timed) {
    auto road = [&](uint16_t number) -> NetRoadRec& {
      for (auto& level : graph.blocks[t.sheet].roads)
        for (NetRoadRec& r : level)
          if (r.number == number) return r;
      throw BuildError("data.a12: restricted road " + std::to_string(number) + " not found");
    };
    std::vector<NetPeriod> periods;
    for (const auto& p : t.t->periods) periods.push_back({p[0], p[1], p[2], p[3]});
    road(t.from).forward.push_back({t.to, periods});
    road(t.to).backward.push_back({t.from, periods});
  }
  // Changes entries and road records that must exist already, so it follows the connections and
  // the timed restrictions.
  ApplyNetworkExtras(model.network, graph, placedOfWay, nodeNumber, log);
  graph.tree = NetworkTree(plan.tree);
  // Groups 0 to 3 name each block; group 4 holds just the highest block number, and stays empty
  // when the grid is.
  for (int level = 0; level < 4; ++level)
    for (int s = 0; s < grid.Count(); ++s) graph.groups[level].push_back(static_cast<uint16_t>(s));
  if (grid.Count() > 0) graph.groups[4] = {static_cast<uint16_t>(grid.Count() - 1)};

  size_t roadCount = 0, borders = 0;
  for (auto& b : graph.blocks)
    for (int l = 0; l < 5; ++l) {
      roadCount += b.roads[l].size();
      // Counts border nodes, two to a pair, hence the halving in the message.
      for (auto& n : b.nodes[l]) borders += n.partner != kNoId;
    }
  log.Add("data.a12: " + std::to_string(roadCount) + " roads, " + std::to_string(borders / 2) +
          " border pairs, " + std::to_string(applied) + " of " + std::to_string(model.restrictions.size()) +
          " turn restrictions (" + std::to_string(barredTurns) + " turns barred), " +
          std::to_string(lights.size()) + " nodes at traffic lights, " + std::to_string(dividedCount) +
          " divided carriageways; closed to motor vehicles: " + std::to_string(closed) +
          (dropped ? "; pieces outside the grid: " + std::to_string(dropped) : "") +
          (tooLong ? "; lengths capped: " + std::to_string(tooLong) : ""));
  return graph;
}

namespace {

NetworkHead HeadOf(const Versions& versions) {
  NetworkHead head;
  const uint32_t words[2] = {Versions::kFormat, versions.DateWord()};
  // Both words go low byte first: 0x01020304 would be stored as 04 03 02 01. Build and schema
  // follow as two bytes each, which fills bytes 8 to 11.
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < 4; ++i) head.versionWords[4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
  head.versionWords[8] = static_cast<uint8_t>(versions.build);
  head.versionWords[9] = static_cast<uint8_t>(versions.build >> 8);
  head.versionWords[10] = static_cast<uint8_t>(Versions::kSchema);
  head.versionWords[11] = static_cast<uint8_t>(Versions::kSchema >> 8);
  return head;
}

}  // namespace

std::vector<uint8_t> WriteNationalRoadNetwork(const RoadGraph& graph, const Versions& versions) {
  return WriteNetworkFile(NetworkFileKind::kNational, graph.blocks, graph.tree, graph.groups, HeadOf(versions));
}

// Works on a copy and leaves the full graph as it was. Blocks no set lists lose levels 0 to 2 but
// keep levels 3 and 4, and they stay in place so that block numbers still serve as indexes.
RoadGraph LocalView(const RoadGraph& graph, const std::vector<BaseMapSet>& sets, BuildLog& log) {
  RoadGraph local = graph;
  std::set<uint32_t> listed;
  for (const BaseMapSet& set : sets)
    for (uint32_t block : set.levels.at(2)) listed.insert(block);
  size_t lost = 0, blocks = 0;
  for (size_t k = 0; k < local.blocks.size(); ++k) {
    if (listed.count(static_cast<uint32_t>(k))) continue;
    bool any = false;
    for (int level = 0; level <= 2; ++level) {
      lost += local.blocks[k].roads[level].size();
      // Has to look before the lists are cleared; a block counts once, however many of its levels
      // held something.
      any |= !local.blocks[k].roads[level].empty() || !local.blocks[k].nodes[level].empty();
      local.blocks[k].roads[level].clear();
      local.blocks[k].nodes[level].clear();
    }
    blocks += any;
  }
  // Only the roads the files hold keep their ids.
  local.origins.erase(std::remove_if(local.origins.begin(), local.origins.end(),
                                     [&](const NetRoadOrigin& o) {
                                       const uint32_t block = o.id & 0x1FFFF;
                                       if (listed.count(block)) return false;
                                       // Searches the full graph on purpose: the lists of the
                                       // local copy are already empty, so a removed road could not
                                       // be found there.
                                       for (int level = 0; level <= 2; ++level)
                                         for (const NetRoadRec& r : graph.blocks[block].roads[level])
                                           if (r.number == o.id >> 17) return true;
                                       return false;
                                     }),
                      local.origins.end());
  if (lost)
    log.Add("data.a12 (local layout): " + std::to_string(lost) + " roads of levels 0-2 in " + std::to_string(blocks) +
            " blocks no data set lists are left out");
  return local;
}

std::vector<uint8_t> WriteBaseRoadNetwork(const RoadGraph& local, const Versions& versions) {
  return WriteNetworkFile(NetworkFileKind::kBase, local.blocks, local.tree, local.groups, HeadOf(versions));
}

std::vector<uint8_t> WriteSetRoadNetwork(const RoadGraph& local, const Versions& versions,
                                         const std::vector<uint32_t>& blocks) {
  // The blocks are copied in the order of the set's list, and the writer gets neither tree nor
  // groups for this kind of file.
  std::vector<NetBlockRec> held;
  for (uint32_t k : blocks) {
    if (k >= local.blocks.size()) throw BuildError("data.a12: a data set lists block " + std::to_string(k) + ", beyond the grid");
    held.push_back(local.blocks[k]);
  }
  return WriteNetworkFile(NetworkFileKind::kSet, held, {}, {}, HeadOf(versions));
}

nlohmann::json SetRoadNetworkJson(const RoadGraph& local, const std::vector<uint32_t>& blocks) {
  nlohmann::json out = nlohmann::json::array();
  // Counts levels 0 to 2 only, in the order the set lists its blocks; a block number beyond the
  // graph makes `at` throw.
  for (uint32_t k : blocks) {
    const NetBlockRec& b = local.blocks.at(k);
    out.push_back({{"id", b.id},
                   {"roads", {b.roads[0].size(), b.roads[1].size(), b.roads[2].size()}},
                   {"nodes", {b.nodes[0].size(), b.nodes[1].size(), b.nodes[2].size()}}});
  }
  return {{"blocks", out}};
}

nlohmann::json RoadGraphJson(const RoadGraph& graph) {
  nlohmann::json roads = nlohmann::json::array(), connections = nlohmann::json::array(),
                 borders = nlohmann::json::array(), marks = nlohmann::json::array(),
                 restrictions = nlohmann::json::array(), guidance = nlohmann::json::array(),
                 expansions = nlohmann::json::array(), special = nlohmann::json::array();
  for (const NetBlockRec& b : graph.blocks) {
    // From level 4 down, the order in which the nodes were numbered, so a road's start and end
    // index this vector directly.
    std::vector<const NetNodeRec*> nodes;
    for (int level = 4; level >= 0; --level)
      for (const NetNodeRec& n : b.nodes[level]) nodes.push_back(&n);
    for (int level = 4; level >= 0; --level)
      for (const NetRoadRec& r : b.roads[level]) {
        const uint32_t id = b.id | uint32_t(r.number) << 17;
        // Undoes the packing of BuildRoadGraph with the same shifts. A change to the layout of w6,
        // w8 or w12 has to be made in both places.
        roads.push_back({{"id", id},
                         {"length", r.w8 & 0x3FFFF},
                         {"class", r.w6 & 15},
                         {"rank", (r.w6 >> 4) & 7},
                         {"p", (r.w6 >> 7) & 7},
                         {"q", (r.w6 >> 10) & 3},
                         {"direction", (r.w6 >> 12) & 3},
                         {"vehicles", (r.w8 >> 18) & 0xFF},
                         {"types", (r.w12 >> 3) & 0xFFFFFF},
                         {"kind", r.w12 & 3},
                         {"bit27", (r.w12 >> 27) & 1},
                         {"bit30", (r.w12 >> 30) & 1},
                         {"level", level},
                         {"start", b.id | uint32_t(r.start) << 17},
                         {"end", b.id | uint32_t(r.end) << 17}});
        // Only the forward lists are dumped; the backward ones describe the same turns from the
        // other road. The number is the exit: 1 for leaving at the start, 0 at the end.
        const std::pair<const std::vector<uint16_t>*, int> lists[] = {{&r.c1, 1}, {&r.c3, 0}};
        for (auto [list, exitBit] : lists)
          for (uint16_t e : *list) {
            const NetNodeRec& n = *nodes[exitBit ? r.start : r.end];
            // Once a node has a second list, its entries index that list and no longer the first,
            // so the reader must choose as ApplyNetworkExtras did.
            const std::vector<uint16_t>& listed = n.second.empty() ? n.roads : n.second;
            connections.push_back({{"from", id},
                                   {"exit", exitBit},
                                   {"to", b.id | uint32_t(listed.at(e & 15)) << 17},
                                   {"to_exit", (e >> 4) & 1},
                                   {"turn", (e >> 5) & 7},
                                   {"column", (e >> 8) & 1},
                                   {"toll", (e >> 9) & 1},
                                   {"junction", (e >> 10) & 3},
                                   {"voice", (e >> 12) & 1},
                                   {"service", (e >> 13) & 1},
                                   {"extra", e >> 14}});
          }
        const std::pair<const std::vector<NetRestriction>*, const char*> sides[] = {{&r.forward, "forward"},
                                                                                   {&r.backward, "backward"}};
        for (auto [limits, side] : sides)
          for (const NetRestriction& l : *limits) {
            nlohmann::json periods = nlohmann::json::array();
            for (const NetPeriod& p : l.periods)
              periods.push_back({p.start, p.startQualifier, p.end, p.endQualifier});
            restrictions.push_back({{"road", id},
                                    {"side", side},
                                    {"partner", b.id | uint32_t(l.partner) << 17},
                                    {"periods", periods}});
          }
      }
    for (int level = 4; level >= 0; --level)
      for (const NetRoadRec& r : b.roads[level]) {
        // Roads without any guidance are passed over, which keeps the dump to those that a fixture
        // gave details.
        if (r.signs.empty() && r.pictures.empty() && r.firstList.empty() && r.secondList.empty() &&
            r.lanes.empty())
          continue;
        auto ids = [&](const std::vector<uint16_t>& numbers) {
          nlohmann::json out = nlohmann::json::array();
          for (uint16_t v : numbers) out.push_back(b.id | uint32_t(v) << 17);
          return out;
        };
        nlohmann::json signs = nlohmann::json::array(), pictures = nlohmann::json::array();
        for (const NetSign& s : r.signs)
          signs.push_back({b.id | uint32_t(s.code) << 17, s.value,
                           WideToUtf8(std::wstring(s.text.begin(), s.text.end()))});
        for (const NetPicture& p : r.pictures)
          pictures.push_back({b.id | p.nextRoad << 17, p.picture, p.arrow});
        std::string lanes;
        for (uint8_t v : r.lanes) {
          static const char* kHex = "0123456789abcdef";
          // Two hex digits a byte, high half first, so the block 00 21 reads "0021".
          lanes += kHex[v >> 4], lanes += kHex[v & 15];
        }
        guidance.push_back({{"road", b.id | uint32_t(r.number) << 17},
                            {"signs", signs},
                            {"pictures", pictures},
                            {"voice", ids(r.firstList)},
                            {"toll", ids(r.secondList)},
                            {"lanes", lanes}});
      }
    for (const NetExpansion& e : b.expansion) {
      nlohmann::json items = nlohmann::json::array();
      for (auto& [road, flags] : e.items) items.push_back({b.id | uint32_t(road) << 17, flags});
      expansions.push_back({{"first", b.id | uint32_t(e.first) << 17},
                            {"second", b.id | uint32_t(e.second) << 17},
                            {"items", items}});
    }
    for (const NetNodeRec* n : nodes)
      if (n->substitute != kNoId || !n->second.empty()) {
        nlohmann::json second = nlohmann::json::array();
        for (uint16_t v : n->second) second.push_back(b.id | uint32_t(v) << 17);
        // A missing substitute is written as null, so that the marker value kNoId cannot be taken
        // for an id.
        special.push_back(
            {{"node", b.id | uint32_t(n->number) << 17},
             {"substitute", n->substitute == kNoId ? nlohmann::json(nullptr) : nlohmann::json(n->substitute)},
             {"second", second}});
      }
    for (const NetNodeRec* n : nodes)
      if (n->flags & (1u << 1 | 1u << 12))
        marks.push_back({{"node", b.id | uint32_t(n->number) << 17},
                         {"light", (n->flags >> 1) & 1},
                         {"exit", (n->flags >> 12) & 1}});
    for (const NetNodeRec* n : nodes)
      if (n->partner != kNoId)
        borders.push_back({{"node", b.id | uint32_t(n->number) << 17}, {"partner", n->partner}, {"x", n->pos.x},
                           {"y", n->pos.y}});
  }
  return {{"roads", roads},
          {"connections", connections},
          {"borders", borders},
          {"marks", marks},
          {"restrictions", restrictions},
          {"guidance", guidance},
          {"expansions", expansions},
          {"nodes", special}};
}

}  // namespace mapmaker
