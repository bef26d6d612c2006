#include "Rings.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace mapmaker {
namespace {

long long Cross(const Point& o, const Point& a, const Point& b) {
  return (static_cast<long long>(a.x) - o.x) * (static_cast<long long>(b.y) - o.y) -
         (static_cast<long long>(a.y) - o.y) * (static_cast<long long>(b.x) - o.x);
}

int Sign(long long v) { return (v > 0) - (v < 0); }

// Segments pq and rs cross at a point inside both (touching at a shared
// end point does not count; collinear overlaps do).
bool Crosses(const Point& p, const Point& q, const Point& r, const Point& s) {
  if (p == r || p == s || q == r || q == s) return false;
  const int d1 = Sign(Cross(p, q, r)), d2 = Sign(Cross(p, q, s));
  const int d3 = Sign(Cross(r, s, p)), d4 = Sign(Cross(r, s, q));
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  auto on = [](const Point& a, const Point& b, const Point& c) {  // c on segment ab, collinear
    return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
           c.y <= std::max(a.y, b.y);
  };
  return (d1 == 0 && on(p, q, r)) || (d2 == 0 && on(p, q, s)) || (d3 == 0 && on(r, s, p)) ||
         (d4 == 0 && on(r, s, q));
}

bool CrossesRing(const Point& a, const Point& b, const std::vector<Point>& ring) {
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    if (Crosses(a, b, ring[i], ring[i + 1])) return true;
  return false;
}

double Distance2(const Point& a, const Point& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

double TwiceSignedArea(const std::vector<Point>& ring) {
  double twice = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    twice += double(ring[i].x) * ring[i + 1].y - double(ring[i + 1].x) * ring[i].y;
  return twice;
}

void OrientRing(std::vector<Point>& ring, bool ccw) {
  if ((TwiceSignedArea(ring) > 0) != ccw) std::reverse(ring.begin(), ring.end());
}

std::vector<Point> JoinHoles(std::vector<Point> outer, std::vector<std::vector<Point>> holes) {
  OrientRing(outer, true);
  holes.erase(std::remove_if(holes.begin(), holes.end(), [](const std::vector<Point>& h) { return h.size() < 4; }),
              holes.end());
  for (auto& h : holes) OrientRing(h, false);
  // Holes from the east first, each joined at its easternmost vertex: a cut
  // eastwards meets the outer ring or a hole joined before.
  auto east = [](const std::vector<Point>& h) {
    return std::max_element(h.begin(), h.end() - 1, [](const Point& a, const Point& b) {
             return a.x < b.x || (a.x == b.x && a.y < b.y);
           }) - h.begin();
  };
  std::vector<size_t> order(holes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return holes[a][east(holes[a])].x > holes[b][east(holes[b])].x; });
  for (size_t n = 0; n < order.size(); ++n) {
    const std::vector<Point>& hole = holes[order[n]];
    const size_t h = static_cast<size_t>(east(hole));
    const Point& from = hole[h];
    // The ring's vertices by distance; the first whose cut crosses neither
    // the ring, this hole nor a hole still to come is taken.
    std::vector<size_t> candidates(outer.size() - 1);
    std::iota(candidates.begin(), candidates.end(), 0);
    std::sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
      const double da = Distance2(outer[a], from), db = Distance2(outer[b], from);
      return da < db || (da == db && a < b);
    });
    size_t at = outer.size();
    for (size_t c : candidates) {
      const Point& to = outer[c];
      if (CrossesRing(from, to, outer) || CrossesRing(from, to, hole)) continue;
      bool clear = true;
      for (size_t m = n + 1; m < order.size() && clear; ++m) clear = !CrossesRing(from, to, holes[order[m]]);
      if (clear) {
        at = c;
        break;
      }
    }
    if (at == outer.size()) at = candidates.front();  // nothing clear: the nearest (a stray edge at worst)
    // outer[0..at], the hole from h round to h, back to outer[at], the rest.
    std::vector<Point> ring(outer.begin(), outer.begin() + at + 1);
    for (size_t k = 0; k + 1 < hole.size(); ++k) ring.push_back(hole[(h + k) % (hole.size() - 1)]);
    ring.push_back(from);
    ring.insert(ring.end(), outer.begin() + at, outer.end());
    outer.swap(ring);
  }
  return outer;
}

}  // namespace mapmaker
