// The road graph of the Liechtenstein extract, checked as a whole: node
// road lists and road ends agree, connection indexes are valid and honour
// one-way roads, border nodes are paired at the same point, no road has
// length 0, lengths equal GeographicLib's GeodSolve within 1 m, and two
// builds give the same bytes.
#include "RoadGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "FrontEnds.h"
#include "Rules.h"

namespace mapmaker {
namespace {

std::string Extract() {
  return std::string(CORVANE_DATA_DIR) + "/osm/liechtenstein-2013-08-03.osm.pbf";
}

struct Built {
  Model model;
  DataSetPlan plan;
  RoadGraph graph;
  BuildLog log;
};

const Built& Liechtenstein() {
  static Built* b = [] {
    auto* built = new Built;
    Rules rules = Rules::Load(MAPMAKER_RULES_DIR);
    built->model = ReadOsm(Extract(), rules, built->log);
    Cp936Encoder enc(rules.translit, &built->log);
    built->plan = MakePlan(built->model, rules, enc, built->log, "li", Versions{}, "\\SDMMC\\Map");
    built->graph = BuildRoadGraph(built->model, built->plan, enc, built->log, rules.divided);
    return built;
  }();
  return *b;
}

TEST(RoadGraph, LiechtensteinGraphIsConsistent) {
  const RoadGraph& g = Liechtenstein().graph;
  size_t roads = 0, borders = 0, connections = 0;
  for (size_t s = 0; s < g.blocks.size(); ++s) {
    const NetBlockRec& b = g.blocks[s];
    std::vector<const NetRoadRec*> rs;
    std::vector<const NetNodeRec*> ns;
    for (int l = 4; l >= 0; --l) {
      for (auto& r : b.roads[l]) rs.push_back(&r);
      for (auto& n : b.nodes[l]) ns.push_back(&n);
    }
    roads += rs.size();
    for (const NetRoadRec* r : rs) {
      ASSERT_LT(r->start, ns.size());
      ASSERT_LT(r->end, ns.size());
      for (uint16_t node : {r->start, r->end}) {
        const auto& list = ns[node]->roads;
        EXPECT_NE(std::find(list.begin(), list.end(), r->number), list.end()) << "road missing from its node's list";
      }
      EXPECT_GE(r->w8 & 0x3FFFF, 1u);
      EXPECT_EQ(ns[r->start]->pos, r->points.front());
      EXPECT_EQ(ns[r->end]->pos, r->points.back());
      for (int exitBit = 0; exitBit < 2; ++exitBit) {
        const NetNodeRec& n = *ns[exitBit ? r->start : r->end];
        for (uint16_t e : exitBit ? r->c1 : r->c3) {
          ++connections;
          ASSERT_LT(e & 15u, n.roads.size());
          const NetRoadRec& next = *rs[n.roads[e & 15]];
          const unsigned dir = (next.w6 >> 12) & 3;
          const bool leftAtStart = (e >> 4) & 1;
          // Leaving `next` at its start means driving it towards the start.
          if (dir == 2 || dir == 3) {
            EXPECT_EQ(leftAtStart, dir == 3) << "one-way road entered against its direction";
          }
          EXPECT_EQ(leftAtStart ? next.end : next.start, n.number);
        }
        // Entering lists: the previous road is driven towards the node, and
        // the search leaves it at its far end (bit 4 set: at its start).
        for (uint16_t e : exitBit ? r->c0 : r->c2) {
          ASSERT_LT(e & 15u, n.roads.size());
          const NetRoadRec& prev = *rs[n.roads[e & 15]];
          const unsigned dir = (prev.w6 >> 12) & 3;
          const bool farEndIsStart = (e >> 4) & 1;
          EXPECT_EQ(farEndIsStart ? prev.end : prev.start, n.number);
          if (dir == 2 || dir == 3) {
            EXPECT_EQ(farEndIsStart, dir == 2) << "one-way road driven against its direction";
          }
        }
      }
    }
    for (const NetNodeRec* n : ns) {
      for (uint16_t r : n->roads) EXPECT_TRUE(rs[r]->start == n->number || rs[r]->end == n->number);
      if (n->partner == kNoId) continue;
      ++borders;
      // The partner road ends in a border node at the same point whose partner
      // is this node's road.
      const NetBlockRec& other = g.blocks.at(n->partner & 0x1FFFF);
      const uint16_t number = static_cast<uint16_t>(n->partner >> 17);
      const NetRoadRec* partner = nullptr;
      std::vector<const NetNodeRec*> os;
      for (int l = 4; l >= 0; --l) {
        for (auto& r : other.roads[l])
          if (r.number == number) partner = &r;
        for (auto& o : other.nodes[l]) os.push_back(&o);
      }
      ASSERT_NE(partner, nullptr);
      const NetNodeRec* mate = nullptr;
      for (uint16_t end : {partner->start, partner->end})
        if (os[end]->partner != kNoId && os[end]->pos == n->pos) mate = os[end];
      ASSERT_NE(mate, nullptr) << "border node without its pair";
      EXPECT_EQ(mate->partner, static_cast<uint32_t>(s) | uint32_t(n->roads.at(0)) << 17);
    }
  }
  EXPECT_GT(roads, 1000u);
  EXPECT_GT(borders, 10u);
  EXPECT_GT(connections, roads);
}

// The extract's turn restrictions: each one whose ways are both in the
// network is a missing connection at its via node (in the from-road's
// leaving list and the to-road's entering list); the others are reported.
TEST(RoadGraph, ExtractRestrictionsAreMissingConnections) {
  const Built& b = Liechtenstein();
  ASSERT_EQ(b.model.restrictions.size(), 2u);
  auto wayOf = [&](int64_t id) -> const Road* {
    for (const Road& r : b.model.roads)
      if (r.wayId == id) return &r;
    return nullptr;
  };
  size_t checked = 0;
  for (const TurnRestriction& t : b.model.restrictions) {
    SCOPED_TRACE("restriction " + std::to_string(t.relationId));
    const Road *from = wayOf(t.fromWay), *to = wayOf(t.toWay);
    if (!from || !to) {
      bool reported = false;
      for (const std::string& line : b.log.Lines())
        reported |= line.find("restriction " + std::to_string(t.relationId) + " ") != std::string::npos;
      EXPECT_TRUE(reported) << "a restriction left out is in the build report";
      continue;
    }
    // The point of a way next to the via node: the road piece starts there.
    auto beside = [&](const Road& r) {
      for (size_t k = 0; k < r.nodeIds.size(); ++k)
        if (r.nodeIds[k] == t.viaNode) return std::make_pair(r.points[k], r.points[k == 0 ? 1 : k - 1]);
      ADD_FAILURE() << "way " << r.wayId << " does not pass the via node";
      return std::make_pair(Point{}, Point{});
    };
    const auto [via, fromNext] = beside(*from);
    const Point toNext = beside(*to).second;
    for (const NetBlockRec& blk : b.graph.blocks) {
      std::vector<const NetRoadRec*> rs;
      std::vector<const NetNodeRec*> ns;
      for (int l = 4; l >= 0; --l) {
        for (auto& r : blk.roads[l]) rs.push_back(&r);
        for (auto& n : blk.nodes[l]) ns.push_back(&n);
      }
      const NetNodeRec* node = nullptr;
      for (const NetNodeRec* n : ns)
        if (n->pos == via && n->partner == kNoId) node = n;
      if (!node) continue;
      auto pieceTowards = [&](Point next) -> const NetRoadRec* {
        for (uint16_t r : node->roads) {
          const NetRoadRec& rec = *rs[r];
          if ((rec.start == node->number && rec.points[1] == next) ||
              (rec.end == node->number && rec.points[rec.points.size() - 2] == next))
            return &rec;
        }
        return nullptr;
      };
      const NetRoadRec *f = pieceTowards(fromNext), *g = pieceTowards(toNext);
      ASSERT_TRUE(f && g);
      auto names = [&](const NetRoadRec& r, bool leaving, const NetRoadRec& other) {
        const bool atStart = r.start == node->number;
        const auto& list = leaving ? (atStart ? r.c1 : r.c3) : (atStart ? r.c0 : r.c2);
        return std::any_of(list.begin(), list.end(), [&](uint16_t e) { return node->roads.at(e & 15) == other.number; });
      };
      EXPECT_EQ(names(*f, true, *g), t.only) << "from-road's leaving list";
      EXPECT_EQ(names(*g, false, *f), t.only) << "to-road's entering list";
      // The from-road's other turns stay (no_*) or go (only_*).
      bool other = false;
      for (uint16_t r : node->roads)
        if (r != f->number && r != g->number) other |= names(*f, true, *rs[r]);
      EXPECT_EQ(other, !t.only);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 1u) << "relation 113's from-way lies outside the extract";
}

TEST(RoadGraph, LengthsAgreeWithGeodSolve) {
  const RoadGraph& g = Liechtenstein().graph;
  // Every 20th road, its segments through GeodSolve -i in one batch.
  std::vector<std::pair<uint32_t, size_t>> sample;  // length, segment count
  std::ostringstream in;
  in.precision(10);
  size_t k = 0;
  for (const NetBlockRec& b : g.blocks)
    for (int l = 0; l < 5; ++l)
      for (const NetRoadRec& r : b.roads[l]) {
        if (k++ % 20) continue;
        sample.push_back({r.w8 & 0x3FFFF, r.points.size() - 1});
        for (size_t i = 1; i < r.points.size(); ++i)
          in << r.points[i - 1].y / 1e5 << ' ' << r.points[i - 1].x / 1e5 << ' ' << r.points[i].y / 1e5 << ' '
             << r.points[i].x / 1e5 << '\n';
      }
  const std::string input = (std::filesystem::temp_directory_path() / "roadgraph-geod.txt").string();
  {
    std::FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(in.str().c_str(), f);
    std::fclose(f);
  }
  std::FILE* p = popen(("GeodSolve -i -p 6 < " + input).c_str(), "r");
  ASSERT_NE(p, nullptr) << "GeodSolve (geographiclib-tools)";
  std::vector<double> s12;
  double azi1, azi2, s;
  while (std::fscanf(p, "%lf %lf %lf", &azi1, &azi2, &s) == 3) s12.push_back(s);
  pclose(p);
  std::filesystem::remove(input);
  size_t at = 0;
  for (auto [length, segments] : sample) {
    double sum = 0;
    for (size_t i = 0; i < segments; ++i) sum += s12.at(at++);
    EXPECT_NEAR(length, std::max(1.0, sum), 1.0);
  }
  EXPECT_EQ(at, s12.size());
}

// Divided carriageways come in pairs: one-way roads of class 4 or better,
// neither a roundabout nor a link, each with a marked road beside it that
// runs the opposite way (the extract has one such pair).
TEST(RoadGraph, DividedCarriagewaysComeInOppositePairs) {
  const RoadGraph& g = Liechtenstein().graph;
  std::vector<const NetRoadRec*> marked;
  for (const NetBlockRec& b : g.blocks)
    for (const auto& level : b.roads)
      for (const NetRoadRec& r : level)
        if ((r.w12 >> 5) & 1u) marked.push_back(&r);
  ASSERT_EQ(marked.size(), 2u);
  auto heading = [](const NetRoadRec& r) {
    const Point a = r.points.front(), z = r.points.back();
    const double angle = std::atan2(double(z.y) - a.y, double(z.x) - a.x);
    return ((r.w6 >> 12) & 3u) == 3 ? angle + M_PI : angle;
  };
  for (const NetRoadRec* r : marked) {
    EXPECT_GE((r->w6 >> 12) & 3u, 2u) << "one-way";
    EXPECT_LE(r->w6 & 15u, 4u);
    EXPECT_EQ((r->w12 >> 3) & (1u | 1u << 5), 0u) << "neither roundabout nor link";
    bool opposite = false;
    for (const NetRoadRec* q : marked) opposite |= q != r && std::cos(heading(*r) - heading(*q)) < -0.8;
    EXPECT_TRUE(opposite) << "road " << r->number;
  }
}

TEST(RoadGraph, TwoBuildsAreByteIdentical) {
  const Built& b = Liechtenstein();
  const std::vector<uint8_t> once = WriteNationalRoadNetwork(b.graph, b.plan.versions);
  Rules rules = Rules::Load(MAPMAKER_RULES_DIR);
  BuildLog log;
  Cp936Encoder enc(rules.translit, &log);
  const RoadGraph again = BuildRoadGraph(b.model, b.plan, enc, log, rules.divided);
  EXPECT_EQ(WriteNationalRoadNetwork(again, b.plan.versions), once);
  EXPECT_EQ(once[8 + 2], 3) << "format version word";
}

}  // namespace
}  // namespace mapmaker
