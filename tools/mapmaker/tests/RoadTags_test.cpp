// The road network's tags on a small fixture (tests/data/road-tags.json):
// grades, direction and type bits from the tags, roads closed to motor
// vehicles left out, turn restrictions as missing connections, traffic
// lights, toll bits, roundabout exits, connectors raised to the level they
// join, both directions of a loop road and the exit bit of every connection.
// On a second fixture (tests/data/network-extras.json): divided
// carriageways, and the details only fixtures give (substitute nodes,
// second road lists, connection bits, expansion tables, signs, pictures,
// the geometry's road lists, lanes, inner links), with the fixture errors
// that refuse the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FrontEnds.h"
#include "RoadGraph.h"
#include "Rules.h"

namespace mapmaker {
namespace {

Point Deg(double lon, double lat) { return Point{UnitsFromDegrees(lon), UnitsFromDegrees(lat)}; }

struct Fixture {
  BuildLog log;
  RoadGraph graph;
  std::vector<const NetRoadRec*> roads;  // of the one sheet with roads, by number
  std::vector<const NetNodeRec*> nodes;
  std::string report;

  explicit Fixture(const std::string& name = "road-tags.json") {
    const Rules rules = Rules::Load(MAPMAKER_RULES_DIR);
    const Model model = ReadFixture(std::string(MAPMAKER_TEST_DATA_DIR) + "/" + name, rules, log);
    Cp936Encoder enc(rules.translit, &log);
    const DataSetPlan plan = MakePlan(model, rules, enc, log, "li", Versions{}, "\\SDMMC\\Map");
    graph = BuildRoadGraph(model, plan, enc, log, rules.divided);
    for (const NetBlockRec& b : graph.blocks)
      for (int l = 4; l >= 0; --l) {
        for (const NetRoadRec& r : b.roads[l]) roads.push_back(&r);
        for (const NetNodeRec& n : b.nodes[l]) nodes.push_back(&n);
      }
    for (const std::string& line : log.Lines()) report += line + "\n";
  }

  // The road whose ends are at a and z (either way round), null if none.
  const NetRoadRec* Road(Point a, Point z) const {
    for (const NetRoadRec* r : roads)
      if ((r->points.front() == a && r->points.back() == z) || (r->points.front() == z && r->points.back() == a))
        return r;
    return nullptr;
  }
  const NetNodeRec* Node(Point p) const {
    for (const NetNodeRec* n : nodes)
      if (n->pos == p) return n;
    return nullptr;
  }
  // The entries of `from`'s list `out` (leaving) or `in` (entering) at node `at` that name `to`.
  std::vector<uint16_t> Entries(const NetRoadRec& from, const NetNodeRec& at, const NetRoadRec& to, bool out) const {
    const bool atStart = from.start == at.number;
    const std::vector<uint16_t>& list = out ? (atStart ? from.c1 : from.c3) : (atStart ? from.c0 : from.c2);
    std::vector<uint16_t> found;
    for (uint16_t e : list)
      if (at.roads.at(e & 15) == to.number) found.push_back(e);
    return found;
  }
};

const Fixture& Built() {
  static const Fixture* f = new Fixture;
  return *f;
}

const Point kJ = Deg(9.520, 47.120), kWest = Deg(9.518, 47.120), kEast = Deg(9.522, 47.120),
            kNorth = Deg(9.520, 47.122), kSouth = Deg(9.520, 47.118), kLoop = Deg(9.524, 47.120),
            kTrackEnd = Deg(9.520, 47.124);

TEST(RoadTags, CostInputsFollowTheTags) {
  const Fixture& f = Built();
  struct Case {
    const char* what;
    Point a, z;
    unsigned cls, p, q, direction, types, bit27, bit30;
  };
  const Case cases[] = {
      {"plain residential", kWest, kJ, 6, 4, 3, 0, 0, 1, 0},
      {"four-lane primary tunnel", kEast, kLoop, 2, 1, 3, 0, 1u << 15, 1, 0},
      {"gravel track opened to motor vehicles", kNorth, kTrackEnd, 9, 6, 1, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NetRoadRec* r = f.Road(c.a, c.z);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->w6 & 15u, c.cls);
    EXPECT_EQ((r->w6 >> 7) & 7u, c.p);
    EXPECT_EQ((r->w6 >> 10) & 3u, c.q);
    EXPECT_EQ((r->w6 >> 12) & 3u, c.direction);
    EXPECT_EQ((r->w12 >> 3) & 0xFFFFFFu, c.types);
    EXPECT_EQ((r->w12 >> 27) & 1u, c.bit27);
    EXPECT_EQ((r->w12 >> 30) & 1u, c.bit30);
    EXPECT_EQ((r->w8 >> 18) & 0xFFu, 0xFFu) << "every vehicle bit a copy of bit 7";
  }
  // Roundabout pieces: one-way along the way, type bit 0.
  const NetRoadRec* ring = f.Road(Deg(9.530, 47.120), Deg(9.531, 47.1205));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ((ring->w6 >> 12) & 3u, 2u);
  EXPECT_EQ((ring->w12 >> 3) & 1u, 1u);
  // Closed to motor vehicles: the untagged track and the private road.
  EXPECT_EQ(f.Road(kTrackEnd, Deg(9.521, 47.125)), nullptr);
  EXPECT_EQ(f.Road(kWest, Deg(9.517, 47.121)), nullptr);
}

TEST(RoadTags, TurnRestrictionsAreMissingConnections) {
  const Fixture& f = Built();
  const NetNodeRec* j = f.Node(kJ);
  ASSERT_NE(j, nullptr);
  const NetRoadRec *west = f.Road(kWest, kJ), *east = f.Road(kJ, kEast), *north = f.Road(kJ, kNorth),
                   *south = f.Road(kSouth, kJ);
  ASSERT_TRUE(west && east && north && south);
  struct Turn {
    const NetRoadRec *from, *to;
    bool allowed;
  };
  const Turn turns[] = {
      {west, north, false},  // no_left_turn
      {west, east, true},    {west, south, true},
      {south, east, true},   // only_right_turn: the one turn left
      {south, north, false}, {south, west, false},
      {east, south, true},   // over a via way: dropped
      {north, west, true},   {east, north, true},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE("from road " + std::to_string(t.from->number) + " to " + std::to_string(t.to->number));
    // The same turn seen from both roads: leaving the one, entering the other.
    EXPECT_EQ(f.Entries(*t.from, *j, *t.to, true).size(), t.allowed ? 1u : 0u);
    EXPECT_EQ(f.Entries(*t.to, *j, *t.from, false).size(), t.allowed ? 1u : 0u);
  }
  EXPECT_NE(f.report.find("restriction 902 (no_right_turn) over a via way cannot be written; dropped"),
            std::string::npos)
      << f.report;
  EXPECT_NE(f.report.find("4 of 5 turn restrictions"), std::string::npos) << f.report;
}

TEST(RoadTags, TurnsBarredAtTimesAreRestrictionEntriesOnBothRoads) {
  const Fixture& f = Built();
  const NetNodeRec* j = f.Node(kJ);
  const NetRoadRec *east = f.Road(kJ, kEast), *north = f.Road(kJ, kNorth);
  ASSERT_TRUE(j && east && north);
  // The connections stay: the search asks the entries.
  EXPECT_EQ(f.Entries(*north, *j, *east, true).size(), 1u);
  EXPECT_EQ(f.Entries(*east, *j, *north, true).size(), 1u);
  struct Case {
    const char* what;
    const NetRoadRec* road;
    bool forward;
    const NetRoadRec* partner;
    std::vector<std::array<uint32_t, 4>> periods;
  };
  const std::vector<std::array<uint32_t, 4>> twoPeriods = {{7u << 21, 0, 9u << 21, 0}, {17u << 21, 1, 19u << 21, 1}};
  const Case cases[] = {
      {"north to east, forward on north", north, true, east, twoPeriods},
      {"north to east, backward on east", east, false, north, twoPeriods},
      {"east to north, no period", east, true, north, {}},
      {"east to north, backward on north", north, false, east, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<NetRestriction>& entries = c.forward ? c.road->forward : c.road->backward;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].partner, c.partner->number);
    ASSERT_EQ(entries[0].periods.size(), c.periods.size());
    for (size_t k = 0; k < c.periods.size(); ++k) {
      const NetPeriod& p = entries[0].periods[k];
      EXPECT_EQ((std::array<uint32_t, 4>{p.start, p.startQualifier, p.end, p.endQualifier}), c.periods[k]);
    }
  }
}

TEST(RoadTags, NodeFlagsAndTollBits) {
  const Fixture& f = Built();
  struct Mark {
    const char* what;
    Point at;
    unsigned light, exit;
  };
  const Mark marks[] = {
      {"junction 8 m from a signal", kJ, 1, 0},
      {"end 167 m from the other signal", kNorth, 0, 0},
      {"roundabout node where a road leaves", Deg(9.531, 47.1205), 0, 1},
      {"roundabout node with no road off it", Deg(9.530, 47.120), 0, 0},
  };
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.what);
    const NetNodeRec* n = f.Node(m.at);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ((n->flags >> 1) & 1u, m.light);
    EXPECT_EQ((n->flags >> 12) & 1u, m.exit);
  }
  // Every connection at the toll booth carries bit 9, none elsewhere.
  const NetNodeRec* booth = f.Node(kEast);
  const NetRoadRec *east = f.Road(kJ, kEast), *tunnel = f.Road(kEast, kLoop);
  ASSERT_TRUE(booth && east && tunnel);
  for (bool out : {true, false}) {
    const std::vector<uint16_t> on = f.Entries(*east, *booth, *tunnel, out), off = f.Entries(*east, *f.Node(kJ), *f.Road(kWest, kJ), out);
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ((on[0] >> 9) & 1u, 1u);
    EXPECT_EQ((off[0] >> 9) & 1u, 0u);
  }
}

TEST(RoadTags, ConnectorsOfTheBestLevelAreRaised) {
  const Fixture& f = Built();
  auto level = [&](const NetRoadRec* r) {
    for (const NetBlockRec& b : f.graph.blocks)
      for (int l = 0; l < 5; ++l)
        for (const NetRoadRec& x : b.roads[l])
          if (&x == r) return l;
    return -1;
  };
  // The two primaries meet only over the residential roads south and east
  // of J: those are raised to level 4, the others keep level 1.
  struct Case {
    const char* what;
    Point a, z;
    int level;
  };
  const Case cases[] = {{"south", kSouth, kJ, 4}, {"east", kJ, kEast, 4}, {"west", kWest, kJ, 1},
                        {"north", kJ, kNorth, 1}, {"primary", kEast, kLoop, 4}};
  for (const Case& c : cases) {
    const NetRoadRec* r = f.Road(c.a, c.z);
    ASSERT_NE(r, nullptr) << c.what;
    EXPECT_EQ(level(r), c.level) << c.what;
    EXPECT_EQ((r->w6 >> 4) & 7u, unsigned(5 - c.level)) << c.what << ": rank follows the level";
  }
  EXPECT_NE(f.report.find("data.a12: level 4 joined by raising pieces of 2 ways: 2 4"), std::string::npos)
      << f.report;
}

TEST(RoadTags, ExitBitsNameTheNodeWhereTheSearchLeavesTheNextRoad) {
  const Fixture& f = Built();
  // Non-loop roads: the next road is taken (or, entering, was driven) at
  // node n; the search leaves it at its other end, so bit 4 is set exactly
  // when n is its end node.
  size_t checked = 0;
  for (const NetRoadRec* r : f.roads)
    for (int end = 0; end < 2; ++end) {
      const NetNodeRec& n = *f.nodes[end ? r->end : r->start];
      for (const std::vector<uint16_t>* list : end ? std::vector{&r->c3, &r->c2} : std::vector{&r->c1, &r->c0})
        for (uint16_t e : *list) {
          const NetRoadRec& next = *f.roads[n.roads.at(e & 15)];
          if (next.start == next.end) continue;
          EXPECT_EQ((e >> 4) & 1u, next.end == n.number ? 1u : 0u) << "road " << r->number;
          ++checked;
        }
    }
  EXPECT_GT(checked, 20u);
  // A two-way loop is taken in both directions: two entries, both exit bits.
  const NetNodeRec* at = f.Node(kLoop);
  const NetRoadRec* tunnel = f.Road(kEast, kLoop);
  const NetRoadRec* loop = f.Road(kLoop, kLoop);
  ASSERT_TRUE(at && tunnel && loop);
  for (bool out : {true, false}) {
    std::vector<uint16_t> e = f.Entries(*tunnel, *at, *loop, out);
    ASSERT_EQ(e.size(), 2u) << (out ? "leaving" : "entering");
    EXPECT_NE((e[0] >> 4) & 1u, (e[1] >> 4) & 1u);
  }
}

const Fixture& Extras() {
  static const Fixture* f = new Fixture("network-extras.json");
  return *f;
}

TEST(RoadTags, DividedCarriagewaysAreOneWayPairsSideBySide) {
  const Fixture& f = Extras();
  struct Case {
    const char* what;
    Point a, z;
    bool divided;
  };
  const Case cases[] = {
      {"primary eastbound, 20 m from its westbound twin", Deg(9.530, 47.140), Deg(9.540, 47.140), true},
      {"its westbound twin", Deg(9.540, 47.14018), Deg(9.530, 47.14018), true},
      {"secondary one-way against its points", Deg(9.550, 47.150), Deg(9.560, 47.150), true},
      {"and its eastbound twin", Deg(9.550, 47.15018), Deg(9.560, 47.15018), true},
      {"a lone one-way secondary", Deg(9.530, 47.150), Deg(9.540, 47.150), false},
      {"two one-way roads running the same way", Deg(9.550, 47.140), Deg(9.560, 47.140), false},
      {"an opposite pair 100 m apart", Deg(9.550, 47.130), Deg(9.560, 47.130), false},
      {"an opposite residential pair", Deg(9.530, 47.130), Deg(9.540, 47.130), false},
      {"a two-way road", Deg(9.515, 47.110), Deg(9.520, 47.110), false},
  };
  for (const Case& c : cases) {
    const NetRoadRec* r = f.Road(c.a, c.z);
    ASSERT_NE(r, nullptr) << c.what;
    EXPECT_EQ((r->w12 >> 5) & 1u, c.divided ? 1u : 0u) << c.what;
  }
  // The roundabout of the other fixture is one-way and tertiary, and not divided.
  const NetRoadRec* ring = Built().Road(Deg(9.530, 47.120), Deg(9.531, 47.1205));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ((ring->w12 >> 5) & 1u, 0u);
  EXPECT_NE(f.report.find(", 4 divided carriageways;"), std::string::npos) << f.report;
}

TEST(RoadTags, NetworkDetailsReachTheRecords) {
  const Fixture& f = Extras();
  const Point j = Deg(9.520, 47.110), booth = Deg(9.525, 47.110);
  const NetRoadRec *west = f.Road(Deg(9.515, 47.110), j), *east = f.Road(j, booth),
                   *north = f.Road(j, Deg(9.520, 47.115)), *south = f.Road(Deg(9.520, 47.105), j),
                   *inner = f.Road(booth, Deg(9.527, 47.1105));
  const NetNodeRec *at = f.Node(j), *boothNode = f.Node(booth);
  ASSERT_TRUE(west && east && north && south && inner && at && boothNode);
  uint32_t block = 0;  // the sheet of the fixture's roads
  for (const NetBlockRec& b : f.graph.blocks)
    for (const auto& level : b.nodes)
      for (const NetNodeRec& n : level)
        if (&n == at) block = b.id;
  EXPECT_EQ((inner->w12 >> 7) & 1u, 1u) << "inner link, type bit 4";
  EXPECT_EQ((east->w12 >> 7) & 1u, 0u);
  EXPECT_EQ((east->w12 >> 18) & 1u, 1u) << "tunnel";
  EXPECT_EQ(boothNode->substitute, block | uint32_t(at->number) << 17);
  EXPECT_EQ(at->second, (std::vector<uint16_t>{south->number, north->number, east->number, west->number}));
  // Every entry at J indexes the second list; west to east carries its bits.
  size_t entries = 0;
  for (const NetRoadRec* r : {west, east, north, south})
    for (int end = 0; end < 2; ++end) {
      if ((end ? r->end : r->start) != at->number) continue;
      for (const std::vector<uint16_t>* list :
           end ? std::vector{&r->c3, &r->c2} : std::vector{&r->c1, &r->c0})
        for (uint16_t e : *list) {
          ASSERT_LT(e & 15u, at->second.size());
          const uint16_t to = at->second[e & 15];
          EXPECT_NE(to, r->number);
          // Leaving west at J onto east, and entering east at J from west.
          const bool marked = (r == west && list == &r->c3 && to == east->number) ||
                              (r == east && list == &r->c0 && to == west->number);
          EXPECT_EQ(e >> 10, marked ? (2u | 1u << 2 | 1u << 3 | 1u << 4) : 0u)
              << "road " << r->number << " to " << to;
          ++entries;
        }
    }
  EXPECT_EQ(entries, 4u * 3u * 2u)
      << "each road leaving onto and entered from the three others; the timed turn stays";
  // The timed restriction keeps its connection and both periods, the first
  // with its qualifier.
  ASSERT_EQ(south->forward.size(), 1u);
  EXPECT_EQ(south->forward[0].partner, east->number);
  ASSERT_EQ(south->forward[0].periods.size(), 2u);
  EXPECT_EQ(south->forward[0].periods[0].startQualifier, 1u);
  // Expansion table: two keys in ascending order, lengths from the roads.
  const NetBlockRec& b = f.graph.blocks.at(block);
  ASSERT_EQ(b.expansion.size(), 2u);
  const NetExpansion& we = west->number < south->number ? b.expansion[0] : b.expansion[1];
  EXPECT_EQ(we.first, west->number);
  EXPECT_EQ(we.second, east->number);
  ASSERT_EQ(we.items.size(), 2u);
  EXPECT_EQ(we.items[0], std::make_pair(east->number, static_cast<uint16_t>(1 | (east->w8 & 0x3FFFF) << 3)));
  EXPECT_EQ(we.items[1],
            std::make_pair(inner->number, static_cast<uint16_t>(7 | (inner->w8 & 0x3FFFF) << 3)));
  // Geometry items of the west road.
  ASSERT_EQ(west->signs.size(), 2u);
  EXPECT_EQ(west->signs[0].code, east->number);
  EXPECT_EQ(west->signs[0].value, 5);
  EXPECT_EQ(west->signs[1].text, u"Schaan Nord");
  ASSERT_EQ(west->pictures.size(), 1u);
  EXPECT_EQ(west->pictures[0].nextRoad, east->number);
  EXPECT_EQ(west->pictures[0].arrow, 34);
  EXPECT_EQ(west->firstList, std::vector<uint16_t>{north->number});
  EXPECT_EQ(west->secondList, std::vector<uint16_t>{east->number});
  // Lanes: u (left at the start node, one lane) and t (at J: two lanes, two next roads).
  const std::vector<uint8_t> lanes = {
      0x10, 0x22, 4, 1, 2, static_cast<uint8_t>(east->number), 0, 0, 2, static_cast<uint8_t>(north->number),
      0,    1,    0};
  EXPECT_EQ(west->lanes, lanes);
  EXPECT_NE(f.report.find("data.a12: 13 details from the fixture's network section"), std::string::npos)
      << f.report;
}

TEST(RoadTags, NetworkDetailErrorsRefuseTheBuild) {
  std::ifstream in(std::string(MAPMAKER_TEST_DATA_DIR) + "/network-extras.json");
  const nlohmann::json base = nlohmann::json::parse(in);
  struct Case {
    const char* legend;
    const char* key;
    nlohmann::json value;
  } cases[] = {
      {"a sign on a way that does not end at the node", "signs",
       nlohmann::json::parse(R"([{"on": 23, "at": 201, "to": 22, "text": "x"}])")},
      {"a second list lacking a road a connection names", "second_lists",
       nlohmann::json::parse(R"([{"node": 200, "ways": [24, 23]}])")},
      {"lane codes of a next road differing in count", "lanes",
       nlohmann::json::parse(
           R"([{"on": 21, "at": 200, "codes": [1, 2], "next": [{"to": 22, "codes": [1]}]}])")},
      {"a turn the graph does not have", "turns",
       nlohmann::json::parse(R"([{"from": 21, "via": 200, "to": 21}])")},
      {"a substitute that is no node", "substitutes", nlohmann::json::parse("[[202, 999]]")},
      {"a way not in the network", "inner", nlohmann::json::parse("[77]")},
      {"a sign text of 32 units", "signs",
       nlohmann::json::parse(
           R"([{"on": 21, "at": 200, "to": 22, "text": "abcdefghijklmnopqrstuvwxyz012345"}])")},
      {"two second lists for one node", "second_lists",
       nlohmann::json::parse(R"([{"node": 200, "ways": [21, 22, 23, 24]}, {"node": 200, "ways": [21, 22, 23, 24]}])")},
      {"a junction code above 3", "turns",
       nlohmann::json::parse(R"([{"from": 21, "via": 200, "to": 22, "junction": 4}])")},
  };
  const Rules rules = Rules::Load(MAPMAKER_RULES_DIR);
  const std::string path =
      (std::filesystem::temp_directory_path() / "mapmaker-network-extras-bad.json").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    nlohmann::json j = base;
    j["network"][c.key] = c.value;
    std::ofstream(path) << j.dump();
    BuildLog log;
    EXPECT_THROW(
        {
          const Model model = ReadFixture(path, rules, log);
          Cp936Encoder enc(rules.translit, &log);
          const DataSetPlan plan = MakePlan(model, rules, enc, log, "li", Versions{}, "\\SDMMC\\Map");
          const RoadGraph graph = BuildRoadGraph(model, plan, enc, log, rules.divided);
          WriteNationalRoadNetwork(graph, plan.versions);
        },
        BuildError);
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace mapmaker
