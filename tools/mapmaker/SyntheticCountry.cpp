/*
 * Generates a road network on a regular grid and can flatten such a graph into a word listing.
 * Lines lie 200 m apart, with a level taken from their index; junctions become nodes, and the
 * stretches between them become pieces, cut where they cross a sheet edge. Numbers are then given
 * per sheet, and only after that can the records, turn entries and border links be written, since
 * they refer to those numbers. One generator seeded from the options supplies the random choices,
 * so the order of its draws is part of the result.
 */
#include "SyntheticCountry.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "Plan.h"
#include "RoadGraph.h"

namespace mapmaker {
namespace {

constexpr int kStepMetres = 200;
constexpr int32_t kOriginX = 1000000, kOriginY = 4600000;  // 10° E, 46° N
constexpr int kNone = -1;

int LineLevel(int k) { return k % 100 == 0 ? 4 : k % 50 == 0 ? 3 : k % 10 == 0 ? 2 : k % 2 == 0 ? 1 : 0; }
int ClassOfLevel(int level) { return level == 4 ? 0 : level == 3 ? 3 : level == 2 ? 4 : level == 1 ? 5 : 7; }

// A junction, or one half of a cut at a sheet edge. A cut makes two nodes at the same position,
// one in each sheet, and each names the piece beyond the edge as its partner. Other nodes keep
// kNone.
struct Node {
  Point pos;
  int level = 0;
  int sheet = 0;
  bool light = false;
  int partner = kNone;  // border node: the piece on the other side
};

// A straight road part whose two nodes lie in one sheet. A dir of 0 is open both ways, 2 runs from
// a to b and 3 from b to a.
struct Piece {
  int a = 0, b = 0;  // node indices, start and end
  int level = 0;
  unsigned dir = 0;  // W6 bits 12-13
  int sheet = 0;
};

// The block takes the low 17 bits and the number the 15 above them, which is why a sheet may hold
// no number over 32767. Block 3 with number 2 gives 3 + 262144 = 262147.
uint32_t Id(int block, int number) { return static_cast<uint32_t>(block) | static_cast<uint32_t>(number) << 17; }

}  // namespace

RoadGraph BuildSyntheticCountry(const CountryOptions& o, BuildLog& log) {
  if (o.sizeKm < 1 || o.sizeKm > 400) throw BuildError("country: the size takes 1..400 km");
  // The + 1 counts the closing line: 1 km gives 1000 / 200 + 1 = 6 lines.
  const int lines = o.sizeKm * 1000 / kStepMetres + 1;
  // Coordinates are 1/100000 degree, so a unit of latitude is 1.1132 m. The cosine at the middle
  // latitude sets one longitude scale for the whole country, which keeps the columns straight.
  const double latMid = (kOriginY + o.sizeKm * 1000 / 2 / 1.1132) / 100000.0 * M_PI / 180;
  const double unitsX = 100000.0 / (111320.0 * std::cos(latMid)), unitsY = 100000.0 / 111320.0;  // per metre
  std::mt19937 rnd(o.seed);
  // One-way direction of each level-0 line (2: along rising coordinates).
  std::vector<unsigned> rowDir(lines), colDir(lines);
  // Both directions are drawn for every line, though only level-0 lines use them, so the number of
  // draws here depends on the size alone.
  for (int k = 0; k < lines; ++k) rowDir[k] = 2 + rnd() % 2, colDir[k] = 2 + rnd() % 2;
  // A node exactly on a sheet edge would belong to two sheets: moved off by a unit.
  auto offEdge = [](int32_t v) { return SheetGrid::Edge(SheetGrid::ColumnOf(v)) == v ? v + 1 : v; };
  std::vector<int32_t> xs(lines), ys(lines);
  for (int k = 0; k < lines; ++k) {
    xs[k] = offEdge(kOriginX + static_cast<int32_t>(std::lround(k * kStepMetres * unitsX)));
    ys[k] = offEdge(kOriginY + static_cast<int32_t>(std::lround(k * kStepMetres * unitsY)));
  }
  const Rect extent{xs.front(), ys.back(), xs.back(), ys.front()};
  const SheetGrid grid = SheetGrid::Cover(extent);
  const std::vector<TreeNode> tree = BuildTree(grid);

  auto junction = [](int i, int j) {
    const int li = LineLevel(i), lj = LineLevel(j);
    return !((li == 4 && lj < 2) || (lj == 4 && li < 2));
  };
  std::vector<Node> nodes;
  // Row-major lookup from grid position to node index; kNone marks a crossing without a junction.
  std::vector<int> at(static_cast<size_t>(lines) * lines, kNone);
  for (int j = 0; j < lines; ++j)
    for (int i = 0; i < lines; ++i) {
      if (!junction(i, j)) continue;
      Node n;
      n.pos = {xs[i], ys[j]};
      n.level = std::max(LineLevel(i), LineLevel(j));
      n.sheet = grid.SheetOf(n.pos);
      const int low = std::min(LineLevel(i), LineLevel(j));
      // The generator is drawn only when both tests before it hold, so changing them shifts the
      // later draws. One in four of the eligible junctions gets a light.
      n.light = low >= 1 && n.level < 4 && rnd() % 4 == 0;
      at[static_cast<size_t>(j) * lines + i] = static_cast<int>(nodes.size());
      nodes.push_back(n);
    }
  // Roads between consecutive junctions of each line, cut at sheet edges.
  std::vector<Piece> pieces;
  // Adds the road between two neighbouring junctions as one piece, or as two when it crosses a
  // sheet edge. Node a must have the lower coordinate, since b's column may only equal a's or be
  // the next one.
  auto addRoad = [&](int a, int b, int level, unsigned dir) {
    const Point pa = nodes[a].pos, pb = nodes[b].pos;
    const bool alongX = pa.y == pb.y;
    // The same column function serves both axes; only the coordinate that changes along the road
    // matters.
    const int64_t ca = SheetGrid::ColumnOf(alongX ? pa.x : pa.y), cb = SheetGrid::ColumnOf(alongX ? pb.x : pb.y);
    if (ca == cb) {
      pieces.push_back({a, b, level, dir, nodes[a].sheet});
      return;
    }
    if (cb != ca + 1) throw BuildError("country: a road crosses more than one sheet edge");
    const int32_t edge = SheetGrid::Edge(cb);
    const Point p = alongX ? Point{edge, pa.y} : Point{pa.x, edge};
    const int first = static_cast<int>(nodes.size());
    for (int side = 0; side < 2; ++side) {
      Node n;
      n.pos = p;
      n.level = level;
      n.sheet = nodes[side ? b : a].sheet;
      // Refers to pieces that are not stored yet. With 10 pieces so far, the node on a's side
      // points to 11 and the one on b's side to 10, so the two pushes below must follow at once
      // and in this order.
      n.partner = static_cast<int>(pieces.size()) + (side ? 0 : 1);
      nodes.push_back(n);
    }
    pieces.push_back({a, first, level, dir, nodes[a].sheet});
    pieces.push_back({first + 1, b, level, dir, nodes[b].sheet});
  };
  for (int line = 0; line < lines; ++line)
    for (int across = 0; across < 2; ++across) {  // 0: the row `line`, 1: the column `line`
      const int level = LineLevel(line);
      // Only level-0 lines are one-way. Pieces are added along rising k, so direction 2 means
      // rising coordinates for rows and columns alike.
      const unsigned dir = level > 0 ? 0 : across ? colDir[line] : rowDir[line];
      int last = kNone;
      for (int k = 0; k < lines; ++k) {
        const int n = across ? at[static_cast<size_t>(k) * lines + line] : at[static_cast<size_t>(line) * lines + k];
        if (n == kNone) continue;
        // Crossings without a junction were skipped, so a piece can span several grid steps.
        if (last != kNone) addRoad(last, n, level, dir);
        last = n;
      }
    }

  // Numbering per sheet: roads and nodes by level (4 first), then creation order.
  std::vector<std::vector<int>> roadsOf(grid.Count()), nodesOf(grid.Count());
  for (size_t p = 0; p < pieces.size(); ++p) roadsOf[pieces[p].sheet].push_back(static_cast<int>(p));
  for (size_t n = 0; n < nodes.size(); ++n) nodesOf[nodes[n].sheet].push_back(static_cast<int>(n));
  std::vector<int> roadNumber(pieces.size()), nodeNumber(nodes.size());
  for (int s = 0; s < grid.Count(); ++s) {
    // The stable sort keeps creation order within a level, which makes the numbering repeatable.
    std::stable_sort(roadsOf[s].begin(), roadsOf[s].end(),
                     [&](int x, int y) { return pieces[x].level > pieces[y].level; });
    std::stable_sort(nodesOf[s].begin(), nodesOf[s].end(), [&](int x, int y) { return nodes[x].level > nodes[y].level; });
    if (roadsOf[s].size() > 32767 || nodesOf[s].size() > 32767)
      throw BuildError("country: sheet " + std::to_string(s) + " holds more than 32767 roads or nodes");
    for (size_t k = 0; k < roadsOf[s].size(); ++k) roadNumber[roadsOf[s][k]] = static_cast<int>(k);
    for (size_t k = 0; k < nodesOf[s].size(); ++k) nodeNumber[nodesOf[s][k]] = static_cast<int>(k);
  }
  // Turn entries store a position in these lists, so their order must match the roads list written
  // to each node record.
  std::vector<std::vector<int>> roadsAt(nodes.size());  // pieces at each node, in road number order
  for (int s = 0; s < grid.Count(); ++s)
    for (int p : roadsOf[s]) {
      roadsAt[pieces[p].a].push_back(p);
      roadsAt[pieces[p].b].push_back(p);
    }

  // Tells whether traffic may leave the node along r; the next helper tells whether it may arrive.
  // A direction of 2 leaves at the start and arrives at the end, 3 the reverse.
  auto away = [](const Piece& r, bool atStart) { return r.dir <= 1 || r.dir == (atStart ? 2u : 3u); };
  auto towards = [](const Piece& r, bool atStart) { return r.dir <= 1 || r.dir == (atStart ? 3u : 2u); };
  // Turn from travelling u0→u1 to v0→v1 (grid angles only: straight, left, right, back).
  auto entry = [&](size_t index, bool nextAtStart, Point u0, Point u1, Point v0, Point v1) {
    // Longitude differences are shrunk by the cosine of the latitude so that angles come out as on
    // the ground.
    const double k = std::cos(u1.y / 100000.0 * M_PI / 180);
    const double ux = (double(u1.x) - u0.x) * k, uy = double(u1.y) - u0.y;
    const double vx = (double(v1.x) - v0.x) * k, vy = double(v1.y) - v0.y;
    // Cross product over dot product gives the signed angle: positive turns left, negative right.
    const double angle = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) * 180 / M_PI, a = std::fabs(angle);
    const unsigned turn = a <= 30 ? 0 : a <= 60 ? 1 : a <= 120 ? 2 : a <= 170 ? 3 : 4;
    // Bits 0-3 hold the list position, bit 4 is set when the next piece is met at its end, bits
    // 5-7 hold the turn and bit 8 marks a right turn. Position 2, met at its start, with a right
    // angle to the right gives 2 + 64 + 256 = 322.
    return static_cast<uint16_t>(index | (nextAtStart ? 0u : 1u) << 4 | turn << 5 | (angle < 0 ? 1u : 0u) << 8);
  };
  auto other = [&](const Piece& r, bool atStart) { return nodes[atStart ? r.b : r.a].pos; };

  RoadGraph graph;
  graph.blocks.resize(grid.Count());
  size_t lights = 0, borders = 0;
  for (int s = 0; s < grid.Count(); ++s) {
    NetBlockRec& block = graph.blocks[s];
    block.id = static_cast<uint16_t>(s);
    block.rect = grid.SheetRect(s);
    for (int p : roadsOf[s]) {
      const Piece& r = pieces[p];
      NetRoadRec rec;
      rec.number = static_cast<uint16_t>(roadNumber[p]);
      rec.start = static_cast<uint16_t>(nodeNumber[r.a]);
      rec.end = static_cast<uint16_t>(nodeNumber[r.b]);
      const unsigned cls = static_cast<unsigned>(ClassOfLevel(r.level));
      const unsigned gradeP = r.level == 4 ? 1 : cls <= 3 ? 3 : cls <= 6 ? 4 : 5;
      // Class sits in bits 0-3, 5 minus the level in bits 4-6, gradeP in 7-9, a constant 3 in
      // 10-11 and the direction in 12-13. A level-4 road gives 16 + 128 + 3072 = 3216.
      rec.w6 = static_cast<uint16_t>(cls | (5u - r.level) << 4 | gradeP << 7 | 3u << 10 | r.dir << 12);
      const Point pa = nodes[r.a].pos, pb = nodes[r.b].pos;
      const double metres = std::hypot((double(pb.x) - pa.x) / unitsX, (double(pb.y) - pa.y) / unitsY);
      // The length fills the bits below 18 and is at least 1, even for a sliver left by a cut.
      rec.w8 = static_cast<uint32_t>(std::max(1.0, std::round(metres))) | 0xFFu << 18;
      rec.w12 = (r.level == 4 ? 1u | 1u << 6 : 0u) | 1u << 27;
      rec.points = {pa, pb};
      for (int end = 0; end < 2; ++end) {
        const bool atStart = end == 0;
        const int n = atStart ? r.a : r.b;
        // Border nodes get no turn entries; their link is the partner id in the node record.
        if (nodes[n].partner != kNone) continue;
        std::vector<uint16_t> out, in;
        const std::vector<int>& list = roadsAt[n];
        for (size_t i = 0; i < list.size(); ++i) {
          if (list[i] == p) continue;
          const Piece& b = pieces[list[i]];
          const bool bAtStart = b.a == n;
          const Point here = nodes[n].pos;
          // out lists pieces reachable from r through this node, in those that lead into r. A
          // one-way piece of direction 2 therefore fills out at its end and in at its start,
          // leaving the other lists empty.
          if (towards(r, atStart) && away(b, bAtStart))
            out.push_back(entry(i, bAtStart, other(r, atStart), here, here, other(b, bAtStart)));
          if (away(r, atStart) && towards(b, bAtStart))
            in.push_back(entry(i, bAtStart, other(b, bAtStart), here, here, other(r, atStart)));
        }
        (atStart ? rec.c1 : rec.c3) = out;
        (atStart ? rec.c0 : rec.c2) = in;
      }
      block.roads[r.level].push_back(std::move(rec));
    }
    for (int n : nodesOf[s]) {
      const Node& node = nodes[n];
      NetNodeRec rec;
      rec.number = static_cast<uint16_t>(nodeNumber[n]);
      rec.pos = node.pos;
      if (node.light) rec.flags |= 1u << 1, ++lights;
      for (int p : roadsAt[n]) rec.roads.push_back(static_cast<uint16_t>(roadNumber[p]));
      if (node.partner != kNone) {
        // The partner is the id of the road across the edge, not of the node there.
        rec.partner = Id(pieces[node.partner].sheet, roadNumber[node.partner]);
        ++borders;
      }
      block.nodes[node.level].push_back(std::move(rec));
    }
  }
  graph.tree = NetworkTree(tree);
  for (int level = 0; level < 4; ++level)
    for (int s = 0; s < grid.Count(); ++s) graph.groups[level].push_back(static_cast<uint16_t>(s));
  // Levels 0 to 3 list every sheet, whereas level 4 has a single entry with the last sheet number.
  graph.groups[4] = {static_cast<uint16_t>(grid.Count() - 1)};
  log.Add("country: " + std::to_string(o.sizeKm) + " km, seed " + std::to_string(o.seed) + ": " +
          std::to_string(pieces.size()) + " roads, " + std::to_string(nodes.size()) + " nodes, " +
          std::to_string(borders / 2) + " border pairs, " + std::to_string(lights) + " nodes at traffic lights, " +
          std::to_string(grid.Count()) + " blocks (" + std::to_string(grid.cols) + " x " +
          std::to_string(grid.rows) + ")");
  return graph;
}

// Flattens the graph into three sections, roads, connections and borders, each led by its record
// count.
std::vector<uint8_t> CountryGraphListing(const RoadGraph& graph) {
  std::vector<uint32_t> roads, connections, borders;
  for (const NetBlockRec& b : graph.blocks) {
    std::vector<const NetNodeRec*> nodes;
    // Walking from level 4 down to 0 repeats the builder's numbering order, so a node's position
    // in this list equals its number. The lookup by junction below depends on that.
    for (int level = 4; level >= 0; --level)
      for (const NetNodeRec& n : b.nodes[level]) nodes.push_back(&n);
    for (int level = 4; level >= 0; --level)
      for (const NetRoadRec& r : b.roads[level]) {
        const uint32_t id = Id(b.id, r.number);
        roads.insert(roads.end(), {id, Id(b.id, r.start), Id(b.id, r.end), (r.w6 >> 12) & 3u});
        // Bit 0 leaves the road at its end and uses c3; bit 1 leaves at its start and uses c1. The
        // low four bits of an entry then pick the next road from the junction's list.
        for (uint32_t exitBit = 0; exitBit < 2; ++exitBit) {
          const uint16_t junction = exitBit ? r.start : r.end;
          for (uint16_t e : exitBit ? r.c1 : r.c3)
            connections.insert(connections.end(),
                               {id, exitBit, Id(b.id, nodes.at(junction)->roads.at(e & 15)), Id(b.id, junction), e});
        }
      }
    // Each border pair shows up twice, once from each side.
    for (const NetNodeRec* n : nodes)
      if (n->partner != kNoId) borders.insert(borders.end(), {Id(b.id, n->number), n->partner});
  }
  std::vector<uint8_t> out;
  out.reserve(4 * (roads.size() + connections.size() + borders.size() + 3));
  auto word = [&](uint32_t w) {
    // Low byte first whatever the host: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  };
  // Counts are records, not words: four words per road, five per connection and two per border.
  word(static_cast<uint32_t>(roads.size() / 4));
  for (uint32_t w : roads) word(w);
  word(static_cast<uint32_t>(connections.size() / 5));
  for (uint32_t w : connections) word(w);
  word(static_cast<uint32_t>(borders.size() / 2));
  for (uint32_t w : borders) word(w);
  return out;
}

}  // namespace mapmaker
