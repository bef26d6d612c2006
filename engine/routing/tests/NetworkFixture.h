/*
 * NetworkFixture.h — hand-laid road network files ("data.a12") for the
 * routing tests: a builder that lays out the file header, network header,
 * block quadtree, block table, level headers, expansion directory,
 * level-major network and geometry sections, expansion tables and group
 * lists, following the file format field by field; helpers for the road
 * and node variable parts; and the small grid used by most tests.  Free of
 * the test framework, so that the benchmarks lay out their input with it.
 *
 * The grid (units 1e-5 degree, blocks of 1000 × 1000; block index / id):
 *
 *      2000 +-----------+-----------+
 *           |  2 / 12   |  3 / 13   |     node 0 root (inner): nodes 1, 2
 *      1000 +-----------+-----------+     node 1: blocks 0, 2
 *           |  0 / 10   |  1 / 11   |     node 2: blocks 1, 3
 *         0 +-----------+-----------+
 *           0         1000        2000
 *
 * Block 0: level 4 roads 0 (node 0 → 1, both ways, light at node 1) and
 * 1 (node 1 → 2, one way, class 3); level 0 road 2 (node 3 → 1).  Node 2
 * is a border node paired with road 0 of block 1.  Block 1: level 4 road
 * 0 (border node 0 → node 1), partner road 1 of block 0.  Block 3: level 3
 * road 0 between two border nodes (partners: road 1 of block 0 at its
 * start, road 0 of block 1 at its end).  Block 2 is empty.  Block 0 has an
 * expansion table with the pairs (0, 1) and (1, 0).
 */
#ifndef ROUTING_TESTS_NETWORKFIXTURE_H
#define ROUTING_TESTS_NETWORKFIXTURE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sde/GeoTypes.h"

namespace network_test {

/* Little-endian byte writer. */
struct Bytes {
  std::string s;
  Bytes& u8(unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); return *this; }
  Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& raw(const std::string& t) { s += t; return *this; }
  Bytes& zeros(size_t n) { s.append(n, '\0'); return *this; }
  Bytes& rect(sde::ST_GEO_RECT r) { return i32(r.left).i32(r.top).i32(r.right).i32(r.bottom); }
  size_t size() const { return s.size(); }
};

inline sde::ST_GEO_RECT Rect(int left, int bottom, int right, int top) { return {left, top, right, bottom}; }

constexpr uint32_t kNone = 0xFFFFFFFFu;

inline uint32_t Id(uint32_t block, uint32_t number) { return block | (number << 17); }

struct Period {
  uint32_t start, startQualifier, end, endQualifier;
};
struct Limit {
  uint16_t partner;
  std::vector<Period> periods;
};

/* Road variable part: H, lists in the order c1, c0, c3, c2, then the
 * forward and backward restriction entries. */
inline std::string RoadVar(const std::vector<uint16_t>& c0, const std::vector<uint16_t>& c1,
                           const std::vector<uint16_t>& c2, const std::vector<uint16_t>& c3,
                           const std::vector<Limit>& forward = {}, const std::vector<Limit>& backward = {}) {
  Bytes b;
  b.u32(static_cast<uint32_t>(c0.size() | c1.size() << 6 | c2.size() << 12 | c3.size() << 18 | forward.size() << 24 |
                              backward.size() << 28));
  for (const auto* list : {&c1, &c0, &c3, &c2})
    for (uint16_t e : *list) b.u16(e);
  for (const auto* limits : {&forward, &backward})
    for (const Limit& l : *limits) {
      b.u16(l.partner).u8(0).u8(static_cast<unsigned>(l.periods.size()));
      for (const Period& p : l.periods) b.u32(p.start).u32(p.startQualifier);
      for (const Period& p : l.periods) b.u32(p.end).u32(p.endQualifier);
    }
  return b.s;
}

/* Connection entry: road-list index, exit bit of the next road, turn type,
 * column, toll, extra units. */
inline uint16_t Conn(unsigned index, unsigned exitBit, unsigned turn = 0, unsigned column = 0, unsigned toll = 0,
                     unsigned extra = 0) {
  return static_cast<uint16_t>(index | exitBit << 4 | turn << 5 | column << 8 | toll << 9 | extra << 14);
}

struct NetRoad {
  uint16_t number, start, end, w6;
  uint32_t w8, w12;
  std::string var;  // raw variable part, empty: none
  std::vector<sde::ST_GEO_PTXY> pts;
  int32_t name = -1;
  std::string shortName;
  uint32_t extraG = 0;   // G bits 7..31 for the items in geoTail
  std::string geoTail;   // signs, pictures, lists, lanes as stored
};

struct NetNode {
  uint16_t number, flags;
  int32_t x, y;
  std::string var;
};

/* A node with its flags and variable part made from its fields. */
inline NetNode Node(uint16_t number, sde::ST_GEO_PTXY p, const std::vector<uint16_t>& roads, uint16_t extraFlags = 0,
                    uint32_t partner = kNone, uint32_t substitute = kNone, const std::vector<uint16_t>& second = {}) {
  Bytes v;
  uint16_t flags = static_cast<uint16_t>(extraFlags | (roads.size() & 31) << 2);
  if (substitute != kNone) {
    flags |= 1u << 11;
    v.u32(substitute);
  }
  if (!second.empty()) {
    flags |= 1u << 10;
    v.u8(static_cast<unsigned>(second.size()));
    for (uint16_t r : second) v.u16(r);
  }
  if (partner != kNone) {
    flags |= 1u;
    v.u32(partner);
  }
  for (uint16_t r : roads) v.u16(r);
  return NetNode{number, flags, p.x, p.y, v.s};
}

/* W6 from class, rank, P, Q, direction. */
inline uint16_t W6(unsigned cls, unsigned rank, unsigned p, unsigned q, unsigned dir) {
  return static_cast<uint16_t>(cls | rank << 4 | p << 7 | q << 10 | dir << 12);
}
/* W8 from length and vehicle mask. */
inline uint32_t W8(uint32_t length, uint32_t mask = 0xFF) { return length | mask << 18; }

struct NetLevel {
  std::vector<NetRoad> roads;
  std::vector<NetNode> nodes;
};

struct NetBlock {
  uint16_t id;
  sde::ST_GEO_RECT rect;
  NetLevel level[5];
  std::string expansion;  // raw expansion table, empty: none
};

/* Child k of a tree node: a block index (leaf) or a node index. */
struct TreeNode {
  sde::ST_GEO_RECT rect;
  uint8_t leafMask;
  uint32_t child[4];
};

inline std::string NetworkSection(const NetLevel& l) {
  Bytes b, var;
  const size_t fixed = 20 * l.roads.size() + 16 * l.nodes.size();
  for (const NetRoad& r : l.roads) {
    const uint32_t at = r.var.empty() ? 0 : static_cast<uint32_t>(fixed + var.size());
    var.raw(r.var);
    b.u16(r.number).u16(r.start).u16(r.end).u16(r.w6).u32(r.w8).u32(r.w12).u32(at);
  }
  for (const NetNode& n : l.nodes) {
    const uint32_t at = n.var.empty() ? 0 : static_cast<uint32_t>(fixed + var.size());
    var.raw(n.var);
    b.u16(n.number).u16(n.flags).i32(n.x).i32(n.y).u32(at);
  }
  return b.s + var.s;
}

inline std::string GeometrySection(const NetLevel& l) {
  Bytes b, data;
  const size_t fixed = 20 * l.roads.size();
  for (const NetRoad& r : l.roads) {
    const uint32_t at = static_cast<uint32_t>(fixed + data.size());
    for (size_t k = 1; k < r.pts.size(); ++k)
      data.u16(static_cast<uint16_t>(r.pts[k].x - r.pts[k - 1].x)).u16(static_cast<uint16_t>(r.pts[k].y - r.pts[k - 1].y));
    if (r.name >= 0) data.u32(static_cast<uint32_t>(r.name)).u32(0);
    data.raw(r.shortName).raw(r.geoTail);
    const uint32_t g = (r.name >= 0 ? 1u : 0u) | static_cast<uint32_t>(r.shortName.size()) << 3 | r.extraG;
    const sde::ST_GEO_PTXY first = r.pts.empty() ? sde::ST_GEO_PTXY{0, 0} : r.pts[0];
    b.u16(r.number).u16(static_cast<unsigned>(r.pts.size())).u32(g).i32(first.x).i32(first.y).u32(at);
  }
  return b.s + data.s;
}

struct FileSpec {
  uint32_t entrySize = 40;           // 40 national, 28 base, 32 data set
  std::vector<int> levels = {0, 1, 2, 3, 4};
  bool main = true;                  // tree, expansion directory, group lists
  std::vector<TreeNode> tree;
  std::string groups;                // raw group lists
  uint8_t byte86 = 0;
};

/* Where the builder put things, for tests that damage them. */
struct Layout {
  uint32_t table = 0, levelHeaders = 0, expansionDir = 0, groups = 0;
  std::vector<uint32_t> netAt;  // per (level position, block)
  std::vector<uint32_t> geoAt;
};

inline std::string BuildFile(const FileSpec& spec, const std::vector<NetBlock>& blocks, Layout* layout = nullptr) {
  const uint32_t n = spec.main ? static_cast<uint32_t>(spec.tree.size()) : 0;
  const uint32_t B = static_cast<uint32_t>(blocks.size());
  const uint32_t L = static_cast<uint32_t>(spec.levels.size());
  Layout lay;
  lay.table = 192 + 36 * n;
  lay.levelHeaders = lay.table + spec.entrySize * B;
  lay.expansionDir = lay.levelHeaders + 20 * L * B;
  uint32_t at = lay.expansionDir + (spec.main ? 8 * B : 0);
  std::vector<std::string> net, geo;
  for (uint32_t i = 0; i < L; ++i)
    for (const NetBlock& blk : blocks) {
      const NetLevel& l = blk.level[spec.levels[i]];
      net.push_back(l.roads.empty() && l.nodes.empty() ? std::string() : NetworkSection(l));
      geo.push_back(l.roads.empty() ? std::string() : GeometrySection(l));
    }
  for (const std::string& s : net) {
    lay.netAt.push_back(at);
    at += static_cast<uint32_t>(s.size());
  }
  for (const std::string& s : geo) {
    lay.geoAt.push_back(at);
    at += static_cast<uint32_t>(s.size());
  }
  std::vector<uint32_t> expAt;
  for (const NetBlock& blk : blocks) {
    expAt.push_back(at);
    if (spec.main) at += static_cast<uint32_t>(blk.expansion.size());
  }
  lay.groups = at;

  Bytes b;
  b.zeros(128);
  b.s[86] = static_cast<char>(spec.byte86);
  b.zeros(20).u32(n).u32(B).zeros(24).u32(lay.table).zeros(4);
  b.u32(spec.main ? lay.groups : 0);
  for (uint32_t k = 0; k < n; ++k) {
    const TreeNode& t = spec.tree[k];
    b.rect(t.rect).u8(t.leafMask).zeros(3);
    for (int c = 0; c < 4; ++c)
      b.u32((t.leafMask >> c) & 1 ? lay.table + spec.entrySize * t.child[c] : 192 + 36 * t.child[c]);
  }
  for (uint32_t k = 0; k < B; ++k) {
    b.u16(blocks[k].id).u16(0).rect(blocks[k].rect);
    for (uint32_t i = 0; i < L; ++i) b.u32(lay.levelHeaders + 20 * (B * i + k));
    b.zeros(spec.entrySize - 20 - 4 * L);
  }
  for (uint32_t i = 0; i < L; ++i)
    for (uint32_t k = 0; k < B; ++k) {
      const NetLevel& l = blocks[k].level[spec.levels[i]];
      const size_t s = B * i + k;
      b.u16(static_cast<unsigned>(l.roads.size())).u16(static_cast<unsigned>(l.nodes.size()));
      b.u32(net[s].empty() ? 0 : lay.netAt[s]).u32(static_cast<uint32_t>(net[s].size()));
      b.u32(geo[s].empty() ? 0 : lay.geoAt[s]).u32(static_cast<uint32_t>(geo[s].size()));
    }
  if (spec.main)
    for (uint32_t k = 0; k < B; ++k)
      b.u32(static_cast<uint32_t>(blocks[k].expansion.size())).u32(blocks[k].expansion.empty() ? 0 : expAt[k]);
  for (const std::string& s : net) b.raw(s);
  for (const std::string& s : geo) b.raw(s);
  if (spec.main)
    for (const NetBlock& blk : blocks) b.raw(blk.expansion);
  b.raw(spec.groups);
  if (layout) *layout = lay;
  return b.s;
}

/* National group lists: levels 0..4, each the last block of every group. */
inline std::string NationalGroups(const std::vector<std::vector<uint16_t>>& lists) {
  Bytes b;
  for (const auto& l : lists) {
    b.u16(static_cast<unsigned>(l.size()));
    for (uint16_t v : l) b.u16(v);
  }
  return b.s;
}

/* Local group lists (levels 1..4) one byte after the stored offset. */
inline std::string LocalGroups(const std::vector<std::vector<uint16_t>>& lists) {
  Bytes b;
  b.u8(0xEE);
  for (const auto& l : lists) b.u16(static_cast<unsigned>(l.size()));
  for (const auto& l : lists)
    for (uint16_t v : l) b.u16(v);
  return b.s;
}

/* Expansion table: {first, second, items {road, flags}} sorted by key. */
struct Expansion {
  uint16_t first, second;
  std::vector<std::pair<uint16_t, uint16_t>> items;
};
inline std::string ExpansionTable(const std::vector<Expansion>& entries) {
  Bytes b, data;
  const uint32_t fixed = 2 + 8 * static_cast<uint32_t>(entries.size());
  b.u16(static_cast<unsigned>(entries.size()));
  for (const Expansion& e : entries) {
    b.u16(e.first).u16(e.second).u32(static_cast<uint32_t>(e.items.size()) | (fixed + static_cast<uint32_t>(data.size())) << 8);
    for (const auto& item : e.items) data.u16(item.first).u16(item.second);
  }
  return b.s + data.s;
}

inline std::vector<TreeNode> GridTree() {
  return {{Rect(0, 0, 2000, 2000), 0x0, {1, 2, kNone, kNone}},
          {Rect(0, 0, 1000, 2000), 0x3, {0, 2, 0, 0}},
          {Rect(1000, 0, 2000, 2000), 0x3, {1, 3, 0, 0}}};
}

inline std::vector<NetBlock> GridBlocks() {
  std::vector<NetBlock> b(4);
  b[0].id = 10, b[0].rect = Rect(0, 0, 1000, 1000);
  b[1].id = 11, b[1].rect = Rect(1000, 0, 2000, 1000);
  b[2].id = 12, b[2].rect = Rect(0, 1000, 1000, 2000);
  b[3].id = 13, b[3].rect = Rect(1000, 1000, 2000, 2000);
  // Block 0, level 4: roads 0, 1 and nodes 0, 1, 2; level 0: road 2, node 3.
  NetRoad r0{0, 0, 1, W6(2, 1, 3, 3, 0), W8(120), 1u << 3, RoadVar({Conn(0, 1)}, {}, {Conn(1, 1), Conn(2, 0, 2, 1)},
                                                                  {Conn(2, 0, 2, 1, 1), Conn(1, 1, 1)},
                                                                  {{1, {{0, 0, 0, 0}}}}, {}),
             {{100, 100}, {150, 130}, {200, 200}}, 7, "B28", 0, ""};
  NetRoad r1{1, 1, 2, W6(3, 2, 3, 3, 2), W8(800), 0, "", {{200, 200}, {1000, 200}}, -1, "", 0, ""};
  NetRoad r2{2, 3, 1, W6(6, 4, 4, 3, 0), W8(90), 0, "", {{200, 100}, {200, 200}}, -1, "", 0, ""};
  b[0].level[4].roads = {r0, r1};
  b[0].level[4].nodes = {Node(0, {100, 100}, {0}), Node(1, {200, 200}, {0, 1, 2}, 2),
                         Node(2, {1000, 200}, {1}, 0, Id(1, 0))};
  b[0].level[0].roads = {r2};
  b[0].level[0].nodes = {Node(3, {200, 100}, {2})};
  // Block 1, level 4: road 0 from the border node 0.
  NetRoad s0{0, 0, 1, W6(3, 2, 3, 3, 2), W8(300), 0, "", {{1000, 200}, {1300, 200}}, -1, "", 0, ""};
  b[1].level[4].roads = {s0};
  b[1].level[4].nodes = {Node(0, {1000, 200}, {0}, 0, Id(0, 1)), Node(1, {1300, 200}, {0})};
  // Block 3, level 3: one road.
  NetRoad t0{0, 0, 1, W6(4, 3, 4, 3, 3), W8(50), 0, "", {{1100, 1100}, {1150, 1100}}, -1, "", 0, ""};
  b[3].level[3].roads = {t0};
  b[3].level[3].nodes = {Node(0, {1100, 1100}, {0}, 0, Id(0, 1)), Node(1, {1150, 1100}, {0}, 0, Id(1, 0))};
  b[0].expansion = ExpansionTable({{0, 1, {{5, 0x0009}, {6, 0x0010}}}, {1, 0, {{7, 1}}}});
  return b;
}

/* The grid as a national file: level 4 groups {0–1, 2–3}, one group per
 * block for the other levels. */
inline std::string GridNational(Layout* layout = nullptr, uint8_t byte86 = 0) {
  FileSpec spec;
  spec.tree = GridTree();
  spec.groups = NationalGroups({{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 3}});
  spec.byte86 = byte86;
  return BuildFile(spec, GridBlocks(), layout);
}

/* The grid in the local layout: the base map's file holds levels 3-4
 * (28-byte entries, its own block tree), each data set's file levels 0-2
 * (32-byte entries in the set's block order). */
inline FileSpec LocalBaseSpec() {
  FileSpec base;
  base.entrySize = 28;
  base.levels = {3, 4};
  base.tree = GridTree();
  base.groups = LocalGroups({{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 3}});
  return base;
}

inline FileSpec LocalSetSpec() {
  FileSpec set;
  set.entrySize = 32;
  set.levels = {0, 1, 2};
  set.main = false;
  return set;
}

}  // namespace network_test

#endif  // ROUTING_TESTS_NETWORKFIXTURE_H
