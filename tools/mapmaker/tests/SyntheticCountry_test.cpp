/*
 * SyntheticCountry_test.cpp — a small country of the same generator (12 km,
 * four blocks, every kind of line and a border on each axis): its graph
 * keeps every level set strongly connected (the search gives up the lower
 * levels far from its way points), the engine loads its data.a12, and
 * routes over it are walks of the generator's own graph.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "SyntheticCountry.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CRouteLegSearch.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"

namespace {

using namespace mapmaker;

// Exit bit 1 means the road is left at its start node and 0 at its end node, so one road gives two
// vertices, one for each direction of travel.
typedef std::pair<uint32_t, unsigned> Vertex;  // road id, exit bit

/* The moves of the road-and-direction graph: connections, border
 * crossings, turning back on a two-way road. */
struct Moves {
  // A vertex gets a key here only when it has at least one move, so an exit closed by a one-way
  // rule is absent rather than present with an empty list.
  std::map<Vertex, std::vector<Vertex>> out;
  std::map<uint32_t, int> level;
  std::map<uint32_t, Point> middle;

  explicit Moves(const RoadGraph& g) {
    // Nodes and roads are both keyed by block id with the number shifted up 17 bits, which keeps
    // them distinct only while block ids stay below bit 17.
    std::map<uint32_t, uint32_t> partner;  // border node -> road on the other side
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> ends;
    for (const NetBlockRec& b : g.blocks)
      for (const auto& nodes : b.nodes)
        for (const NetNodeRec& n : nodes)
          if (n.partner != kNoId) partner[b.id | uint32_t(n.number) << 17] = n.partner;
    // This pass must finish for all blocks before the moves are built: a border crossing looks up
    // the ends of a road in another block, and ends[] would insert a pair of zeros for a road not
    // yet entered.
    for (const NetBlockRec& b : g.blocks)
      for (int l = 0; l < 5; ++l)
        for (const NetRoadRec& r : b.roads[l]) {
          const uint32_t id = b.id | uint32_t(r.number) << 17;
          ends[id] = {b.id | uint32_t(r.start) << 17, b.id | uint32_t(r.end) << 17};
          level[id] = l;
          middle[id] = {(r.points.front().x + r.points.back().x) / 2, (r.points.front().y + r.points.back().y) / 2};
        }
    for (const NetBlockRec& b : g.blocks) {
      // A node's number is used below as its position in this list, so the levels must be appended
      // from 4 down to 0, the order in which the numbers count.
      std::vector<const NetNodeRec*> nodes;
      for (int l = 4; l >= 0; --l)
        for (const NetNodeRec& n : b.nodes[l]) nodes.push_back(&n);
      for (int l = 0; l < 5; ++l)
        for (const NetRoadRec& r : b.roads[l]) {
          const uint32_t id = b.id | uint32_t(r.number) << 17;
          for (unsigned e = 0; e < 2; ++e) {
            const uint32_t node = e ? ends[id].first : ends[id].second;
            // Values 0 and 1 leave both ends open; 2 lets the road be left only at its end (e =
            // 0), 3 only at its start (e = 1).
            const unsigned dir = (r.w6 >> 12) & 3;
            if (dir >= 2 && dir != (e ? 3u : 2u)) continue;  // a one-way road is not left at this end
            const auto p = partner.find(node);
            if (p != partner.end()) {
              // The exit on the far road depends on which of its ends faces back. If the partner
              // of its start node is this road, it is driven from start to end and gets exit 0,
              // otherwise 1. The continue below also skips turning back at a border node.
              const auto back = partner.find(ends[p->second].first);
              out[{id, e}].push_back({p->second, back != partner.end() && back->second == id ? 0u : 1u});
              continue;
            }
            // The low four bits pick a road from the node's list and bit 4 is the exit of that
            // road: 0x12 is the road at index 2, left at its start. An index past the list throws.
            for (uint16_t c : e ? r.c1 : r.c3)
              out[{id, e}].push_back({b.id | uint32_t(nodes[node >> 17]->roads.at(c & 15)) << 17, (c >> 4) & 1u});
            if (dir < 2) out[{id, e}].push_back({id, 1 - e});
          }
        }
    }
  }

  /* Vertices of roads of level >= k reached from `from` over such roads. */
  size_t Reached(Vertex from, int k, bool backward) const {
    // With the arcs turned round, the same walk finds the vertices that can reach `from`.
    std::map<Vertex, std::vector<Vertex>> in;
    if (backward)
      for (const auto& [v, list] : out)
        for (const Vertex& w : list) in[w].push_back(v);
    const auto& arcs = backward ? in : out;
    std::set<Vertex> seen{from};
    std::vector<Vertex> stack{from};
    // A vertex is pushed only when it is new to `seen`, so loops in the graph end. The start is
    // counted too, and its own level is not tested.
    while (!stack.empty()) {
      const Vertex v = stack.back();
      stack.pop_back();
      const auto it = arcs.find(v);
      if (it == arcs.end()) continue;
      for (const Vertex& w : it->second)
        if (level.at(w.first) >= k && seen.insert(w).second) stack.push_back(w);
    }
    return seen.size();
  }
};

TEST(SyntheticCountry, LevelSetsStronglyConnectedAndRoutesAreWalks) {
  BuildLog log;
  const RoadGraph graph = BuildSyntheticCountry(CountryOptions{12, 7}, log);
  ASSERT_EQ(graph.blocks.size(), 4u) << "a border on each axis";
  const Moves moves(graph);
  size_t borders = 0;
  for (const NetBlockRec& b : graph.blocks)
    for (const auto& nodes : b.nodes)
      for (const NetNodeRec& n : nodes) borders += n.partner != kNoId;
  EXPECT_GT(borders, 0u);
  for (int k = 0; k <= 4; ++k) {
    SCOPED_TRACE(k);
    std::vector<Vertex> vertices;
    // One vertex that reaches the whole set and is reached from the whole set proves it strongly
    // connected, so two walks from vertices[0] are enough. Exits without a move are left out, as
    // no backward walk could find them.
    for (const auto& [id, l] : moves.level)
      if (l >= k)
        for (unsigned e = 0; e < 2; ++e)
          if (moves.out.count({id, e})) vertices.push_back({id, e});
    ASSERT_FALSE(vertices.empty());
    EXPECT_EQ(moves.Reached(vertices[0], k, false), vertices.size());
    EXPECT_EQ(moves.Reached(vertices[0], k, true), vertices.size());
  }

  // The engine reads the file and routes over it.
  const std::vector<uint8_t> bytes = WriteNationalRoadNetwork(graph, Versions{});
  platform::testing::TempDeviceRoot root("country_test.");
  root.Put("SDMMC/Map/dg.ini", "[map_data_path]\r\n");
  root.Put("SDMMC/Map/data.a12", std::string(bytes.begin(), bytes.end()));
  sde::RegisterMapDataTools();
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  sde::EnSysErrorCode error = sde::EN_ERR_NONE;
  control->InitSDE("\\cfg", error);
  control->SetMapPath("\\SDMMC\\Map", 1);
  {
    // The inner scope destroys the search, cache, container and loader, in that order, before the
    // pools are deleted and the engine is shut down.
    sde::CGIS_NetworkLoadForRPData loader(static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA)));
    ASSERT_EQ(loader.IsLoaded(), 1);
    sde::CGIS_NetworkMainDataContainer container(&loader);
    sde::CGIS_NetworkRoadCache cache(&loader);
    sde::CRouteLegSearch search(&loader, &container, &cache);
    sde::CGIS_NetworkPathInfo settings;
    std::atomic<int> stop{0};
    std::vector<uint32_t> ids;
    for (const auto& [id, l] : moves.level) ids.push_back(id);
    // The fixed seed draws the same pairs on each run.
    std::mt19937 rnd(41);
    int routed = 0;
    for (int k = 0; k < 12; ++k) {
      SCOPED_TRACE(k);
      sde::CGIS_WayPoint a, b;
      // The midpoint between a road's two ends can lie beside a bent road, so the path's ends are
      // compared with the road the projection chose, not with the id drawn here.
      const Point pa = moves.middle.at(ids[rnd() % ids.size()]), pb = moves.middle.at(ids[rnd() % ids.size()]);
      a.SetWPPosition({pa.x, pa.y});
      b.SetWPPosition({pb.x, pb.y});
      b.SetWPType(sde::EN_WAYPOINT_DEST);
      ASSERT_TRUE(search.ProjectWayPoint(&a, &settings, error));
      ASSERT_TRUE(search.ProjectWayPoint(&b, &settings, error));
      cache.Release();
      sde::ST_LEG_PATH path;
      // The counter runs on from one search to the next, so only the difference belongs to this
      // route.
      const long below = container.GetLoadsBelowMinLevel();
      ASSERT_EQ(search.SearchPath(&a, &b, &settings, &stop, path, error), 1) << "error " << error;
      // Once a level is left, its sections are not read again (a road
      // below is read only to join the other side).
      EXPECT_LE(container.GetLoadsBelowMinLevel() - below, 1);
      // Each round starts from emptied caches and pools. The path is read after this, so its roads
      // must stay valid without them.
      container.ReleaseAll();
      cache.Release();
      sde::CRouteMemoryPools* pools = sde::CRouteMemoryPools::Instance();
      for (int p = 1; p <= 3; ++p) pools->Reset(p);
      ASSERT_FALSE(path.roads.empty());
      EXPECT_EQ(path.roads[0].nId, a.GetRutID().nValue);
      EXPECT_EQ(path.roads[path.roads.size() - 1].nId, b.GetRutID().nValue);
      for (size_t i = 1; i < path.roads.size(); ++i) {
        // Road and exit must both match, so a route that drives a road the wrong way fails even
        // where the two roads meet.
        const Vertex v{path.roads[i - 1].nId, path.roads[i - 1].nExit}, w{path.roads[i].nId, path.roads[i].nExit};
        const auto it = moves.out.find(v);
        ASSERT_TRUE(it != moves.out.end() && std::find(it->second.begin(), it->second.end(), w) != it->second.end())
            << "no move from road " << v.first << "/" << v.second << " to " << w.first << "/" << w.second;
      }
      routed += path.roads.size() > 3;
    }
    EXPECT_GT(routed, 6) << "most pairs need a real search";
  }
  sde::CRouteMemoryPools::DeleteInstance();
  control->UninitSDE();
  sde::UnregisterMapDataTools();
}

}  // namespace
