/*
 * FlatGrid.h — a seeded flat road grid in one block, every road on level
 * 4 (one-way roads, mixed classes, lights, tolls, type bits, seeded turn
 * types and columns), with one isolated road off the grid, as a network
 * file and as JSON for the Python references.  Used by the path search and
 * route calculation tests.
 */
#ifndef ROUTING_TESTS_FLATGRID_H
#define ROUTING_TESTS_FLATGRID_H

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "NetworkFixture.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/GeoTypes.h"

namespace network_test {

/* A seeded grid of nx × ny nodes `step` units apart, with one isolated
 * road in a corner of its own. */
struct FlatGrid {
  struct Road {
    uint16_t start, end;
    uint16_t w6;
    uint32_t w8, w12;
  };
  struct Move {
    int road, exit, next, nexit;
    uint16_t entry;
    int node;
  };
  std::vector<sde::ST_GEO_PTXY> pos;
  std::vector<bool> light;
  std::vector<Road> roads;
  std::vector<std::vector<int>> at;  // roads at each node, in road order
  std::vector<Move> forward;
  int isolated = -1;
  std::string file;

  FlatGrid(unsigned seed, int nx, int ny, int step) {
    std::mt19937 rnd(seed);
    auto chance = [&](int percent) { return static_cast<int>(rnd() % 100) < percent; };
    const int base = 100000;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        pos.push_back({base + i * step, base + j * step});
        light.push_back(chance(20));
      }
    auto addRoad = [&](int a, int b) {
      static const unsigned kClasses[] = {0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10};
      const unsigned cls = kClasses[rnd() % 13];
      const unsigned dir = chance(70) ? rnd() % 2 : 2 + rnd() % 2;
      const uint32_t length = 50 + rnd() % 900;
      uint32_t w12 = rnd() % 2;
      if (chance(20)) w12 |= 1u << 5;
      if (chance(10)) w12 |= 1u << 6;
      if (chance(10)) w12 |= 1u << 8;
      if (chance(20)) w12 |= 1u << 13;
      if (chance(5)) w12 |= 1u << 14;
      if (chance(90)) w12 |= 1u << 27;
      if (chance(50)) w12 |= 1u << 30;
      roads.push_back(Road{static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                           W6(cls, 1, rnd() % 8, rnd() % 4, dir), W8(length), w12});
    };
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int n = j * nx + i;
        if (i + 1 < nx && chance(90)) chance(50) ? addRoad(n, n + 1) : addRoad(n + 1, n);
        if (j + 1 < ny && chance(90)) chance(50) ? addRoad(n, n + nx) : addRoad(n + nx, n);
      }
    // The island: two nodes and one road off the grid.
    const int far = static_cast<int>(pos.size());
    pos.push_back({base - 5 * step, base - 5 * step});
    pos.push_back({base - 4 * step, base - 5 * step});
    light.push_back(false);
    light.push_back(false);
    isolated = static_cast<int>(roads.size());
    roads.push_back(Road{static_cast<uint16_t>(far), static_cast<uint16_t>(far + 1), W6(5, 1, 3, 3, 0),
                         W8(100), 1u << 27});
    at.resize(pos.size());
    for (size_t r = 0; r < roads.size(); ++r) {
      at[roads[r].start].push_back(static_cast<int>(r));
      at[roads[r].end].push_back(static_cast<int>(r));
    }
    Build(seed, base, nx, ny, step);
  }

  unsigned Dir(int r) const { return (roads[r].w6 >> 12) & 3u; }
  /* May road r be driven away from node n (forward) / into it (backward)? */
  bool Away(int r, int n) const {
    return Dir(r) < 2 || (n == roads[r].start && Dir(r) == 2) || (n == roads[r].end && Dir(r) == 3);
  }
  bool Into(int r, int n) const {
    return Dir(r) < 2 || (n == roads[r].end && Dir(r) == 2) || (n == roads[r].start && Dir(r) == 3);
  }
  /* The turn from road `in` onto road `out` at node n. */
  uint16_t Turn(unsigned seed, int n, int in, int out, int index, int exitBit) const {
    uint32_t x = static_cast<uint32_t>(n) * 73856093u ^ static_cast<uint32_t>(in) * 19349663u ^
                 static_cast<uint32_t>(out) * 83492791u ^ seed * 2654435761u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return Conn(static_cast<unsigned>(index), static_cast<unsigned>(exitBit), x % 4, (x >> 3) & 1,
                (x >> 5) % 10 == 0 ? 1 : 0, (x >> 9) & 3);
  }
  int IndexAt(int n, int r) const {
    for (size_t k = 0; k < at[n].size(); ++k)
      if (at[n][k] == r) return static_cast<int>(k);
    return -1;
  }

  void Build(unsigned seed, int base, int nx, int ny, int step) {
    NetBlock block;
    block.id = 0;
    block.rect = Rect(base - 10 * step, base - 10 * step, base + nx * step + step, base + ny * step + step);
    for (size_t r = 0; r < roads.size(); ++r) {
      const Road& road = roads[r];
      std::vector<uint16_t> c[4];  // c0 .. c3
      for (int e = 0; e < 2; ++e) {
        const int n = e ? road.start : road.end;
        for (int o : at[n]) {
          if (o == static_cast<int>(r)) continue;
          const int idx = IndexAt(n, o);
          if (Away(o, n)) {
            const int nexit = n == roads[o].start ? 0 : 1;
            const uint16_t entry = Turn(seed, n, static_cast<int>(r), o, idx, nexit);
            (e ? c[1] : c[3]).push_back(entry);
            forward.push_back(Move{static_cast<int>(r), e, o, nexit, entry, n});
          }
          if (Into(o, n)) {
            // Bit 4 of an entry into the node: the end at which the vehicle
            // leaves road o, as the compiler writes it.
            const int bexit = n == roads[o].start ? 1 : 0;
            (e ? c[0] : c[2]).push_back(Turn(seed, n, o, static_cast<int>(r), idx, bexit));
          }
        }
      }
      NetRoad nr{static_cast<uint16_t>(r),
                 road.start,
                 road.end,
                 road.w6,
                 road.w8,
                 road.w12,
                 RoadVar(c[0], c[1], c[2], c[3]),
                 {pos[road.start], pos[road.end]},
                 -1,
                 "",
                 0,
                 ""};
      block.level[4].roads.push_back(nr);
    }
    for (size_t n = 0; n < pos.size(); ++n) {
      std::vector<uint16_t> list;
      for (int r : at[n]) list.push_back(static_cast<uint16_t>(r));
      block.level[4].nodes.push_back(Node(static_cast<uint16_t>(n), pos[n], list, light[n] ? 2 : 0));
    }
    FileSpec spec;
    spec.tree = {{block.rect, 0x1, {0, kNone, kNone, kNone}}};
    spec.groups = NationalGroups({{0}, {0}, {0}, {0}, {0}});
    file = BuildFile(spec, {block});
  }

  std::string Json() const {
    std::ostringstream o;
    o << "{\"roads\":[";
    for (size_t r = 0; r < roads.size(); ++r)
      o << (r ? "," : "") << "{\"id\":" << r << ",\"w6\":" << roads[r].w6 << ",\"w8\":" << roads[r].w8
        << ",\"w12\":" << roads[r].w12 << ",\"start\":" << roads[r].start << ",\"end\":" << roads[r].end
        << "}";
    o << "],\"nodes\":[";
    for (size_t n = 0; n < pos.size(); ++n)
      o << (n ? "," : "") << "{\"x\":" << pos[n].x << ",\"y\":" << pos[n].y
        << ",\"light\":" << (light[n] ? 1 : 0) << "}";
    o << "],\"conns\":[";
    for (size_t k = 0; k < forward.size(); ++k) {
      const Move& m = forward[k];
      o << (k ? "," : "") << "{\"road\":" << m.road << ",\"exit\":" << m.exit << ",\"next\":" << m.next
        << ",\"nexit\":" << m.nexit << ",\"entry\":" << m.entry << ",\"node\":" << m.node << "}";
    }
    o << "]";
    return o.str();
  }
};

/* A way point on road `road` of block 0 (number << 17), `toEnd` units
 * before the road's end, projected at `at`. */
inline void OnRoad(sde::CGIS_WayPoint& wp, uint32_t road, uint32_t toEnd, sde::ST_GEO_PTXY at) {
  sde::_tagOUID id;
  id.nValue = road << 17;
  wp.SetRutID(id);
  wp.SetToEndVterxDis(toEnd);
  wp.SetWPProjPos(0);
  wp.SetWPPosition(at);
}

}  // namespace network_test

#endif  // ROUTING_TESTS_FLATGRID_H
