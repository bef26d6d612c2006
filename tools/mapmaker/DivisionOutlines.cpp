#include "DivisionOutlines.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace mapmaker {

namespace {

struct PointLess {
  bool operator()(const Point& a, const Point& b) const { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

bool Less(const Point& a, const Point& b) { return PointLess()(a, b); }

// Twice the signed area (positive: counter-clockwise) of a closed ring.
long double TwiceArea(const std::vector<Point>& ring) {
  long double sum = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    sum += static_cast<long double>(ring[i].x) * ring[i + 1].y - static_cast<long double>(ring[i + 1].x) * ring[i].y;
  return sum;
}

using Edge = std::pair<Point, Point>;
struct EdgeLess {
  bool operator()(const Edge& a, const Edge& b) const {
    if (a.first != b.first) return Less(a.first, b.first);
    return Less(a.second, b.second);
  }
};

// The edges of a closed ring in the wanted orientation, repeated points skipped.
void AddEdges(const std::vector<Point>& ring, bool counterClockwise, std::map<Edge, int, EdgeLess>& edges) {
  if (ring.size() < 4) return;
  const bool ccw = TwiceArea(ring) > 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    Point a = ring[i], b = ring[i + 1];
    if (a == b) continue;
    if (ccw != counterClockwise) std::swap(a, b);
    ++edges[{a, b}];
  }
}

}  // namespace

std::vector<std::vector<Point>> CountryRings(const std::vector<Division>& divisions, int& holesLeft) {
  std::map<Edge, int, EdgeLess> edges;
  for (const Division& d : divisions) {
    for (auto& ring : d.outers) AddEdges(ring, true, edges);
    for (auto& ring : d.holes) AddEdges(ring, false, edges);
  }
  // A border between two divisions is met once in each direction.
  for (auto& [edge, count] : edges) {
    auto back = edges.find({edge.second, edge.first});
    if (back == edges.end()) continue;
    const int both = std::min(count, back->second);
    count -= both;
    back->second -= both;
  }
  std::map<Point, std::vector<Point>, PointLess> next;  // start → ends, ascending
  size_t left = 0;
  for (auto& [edge, count] : edges)
    for (int i = 0; i < count; ++i) {
      next[edge.first].push_back(edge.second);
      ++left;
    }
  std::vector<std::vector<Point>> outers;
  holesLeft = 0;
  while (left > 0) {
    // The lowest start point with an edge left begins the next ring.
    auto start = std::find_if(next.begin(), next.end(), [](auto& kv) { return !kv.second.empty(); });
    std::vector<Point> ring{start->first};
    Point at = start->first;
    do {
      std::vector<Point>& ends = next[at];
      if (ends.empty()) break;  // an open chain: the rings did not close (not from valid input)
      at = ends.front();
      ends.erase(ends.begin());
      --left;
      ring.push_back(at);
    } while (at != ring.front());
    if (ring.size() < 4 || ring.back() != ring.front()) continue;
    if (TwiceArea(ring) > 0) outers.push_back(std::move(ring));
    else ++holesLeft;
  }
  return outers;
}

std::vector<std::vector<Point>> BoundaryLines(const std::vector<Division>& divisions) {
  std::set<Edge, EdgeLess> edges;  // undirected: the lesser point first
  auto add = [&](const std::vector<Point>& ring) {
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      Point a = ring[i], b = ring[i + 1];
      if (a == b) continue;
      if (Less(b, a)) std::swap(a, b);
      edges.insert({a, b});
    }
  };
  for (const Division& d : divisions) {
    for (auto& ring : d.outers) add(ring);
    for (auto& ring : d.holes) add(ring);
  }
  std::map<Point, std::vector<Point>, PointLess> around;  // neighbours, ascending
  for (auto& [a, b] : edges) {
    around[a].push_back(b);
    around[b].push_back(a);
  }
  for (auto& [p, list] : around) std::sort(list.begin(), list.end(), Less);
  std::set<Edge, EdgeLess> used;
  auto take = [&](Point a, Point b) {
    if (Less(b, a)) std::swap(a, b);
    return used.insert({a, b}).second;
  };
  auto walk = [&](Point from, Point to) {
    std::vector<Point> line{from, to};
    while (around[to].size() == 2 && to != from) {
      const std::vector<Point>& n = around[to];
      const Point prev = line[line.size() - 2];
      const Point step = n[0] == prev ? n[1] : n[0];
      if (!take(to, step)) break;
      line.push_back(step);
      to = step;
    }
    return line;
  };
  std::vector<std::vector<Point>> lines;
  // Lines between points where the number of borders is not two …
  for (auto& [p, list] : around) {
    if (list.size() == 2) continue;
    for (const Point& q : list)
      if (take(p, q)) lines.push_back(walk(p, q));
  }
  // … then the closed rings that meet no other border.
  for (auto& [p, list] : around)
    for (const Point& q : list)
      if (take(p, q)) lines.push_back(walk(p, q));
  std::stable_sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return Less(a.front(), b.front()); });
  return lines;
}

}  // namespace mapmaker
