/*
 * Route_bench.cpp — route queries of the path search over the compiled road
 * network of Liechtenstein beside Boost Graph Library Dijkstra over the
 * same road-and-direction graph with the same weights, in the same run.
 *
 * Input: "mapmaker build --profile li" of the OSM extract and its
 * "mapmaker dump --graph", in a temporary device root (mapmaker beside the
 * benchmark); 200 seeded pairs of roads of the graph, the way points at the
 * middle of each road's middle segment, projected before timing.
 * - Fastest_Ours / Fastest_Dijkstra: CRouteLegSearch::SearchPath of one
 *   pair with the fastest preference (a search that climbs road levels, not
 *   an exact one), the route pools reset after it as the routing tool does
 *   (so every query reads its network sections again), beside Boost Graph
 *   Library Dijkstra over the dumped graph (a vertex per road and exit bit,
 *   an edge per connection weighted with the engine's EnterCost of that turn
 *   under the same preference, the going-away term left out), built before
 *   timing; dijkstra_shortest_paths from the start road's vertex, ended by a
 *   visitor when a vertex of the destination road is finished.
 * - Shortest_Ours / Shortest_Dijkstra: the same with the shortest
 *   preference, the graph weighted for it: an exact shortest path beside
 *   the project's shortest setting.
 * Before timing each preference's routes are checked against Dijkstra in
 * the same cost model: the sum of the graph weights of the moves of our
 * route (from its first road's vertex to its last road's) must be no less
 * than Dijkstra's least cost between the same two vertices; a route that
 * costs less, or takes a move the graph lacks, means the two disagree on
 * the costs and fails the runs.  Counters: excess_pct, the mean excess of
 * our route's cost over the least (0 for an exact search), and optimal,
 * the share of routes at the least cost.  The shortest preference must
 * find the least cost on every pair (on this network it climbs no level).
 * Pairs whose query fails are left out of both sides' timing (counter
 * dropped; peer_only: those of them Dijkstra finds a way for); items are
 * routed queries.
 * No target on this small network: both figures are reported.
 * - Country_Ours / Country_Dijkstra: the fastest pair over the synthetic
 *   country ("mapmaker country --size 150", made once per build tree: about
 *   1.1 million roads, streets every 200 m on levels 0-1, arterials every
 *   2 km on levels 2-3, motorways every 20 km on level 4), the graph from
 *   the compiler's listing (graph.bin) with the same weights, 200 seeded
 *   pairs of roads 50-140 km apart; the first 10 pairs checked as above.
 *   Target: ours at least 10x faster.  Counters of ours: routes found,
 *   queries ended by a full route pool (error 5), the most chunks each pool
 *   made, and the mean time of the queries that found a route.
 * - Process_Ours / Process_Routino: one process a route over the same
 *   pairs (from our start projection to our destination projection):
 *   tools/routecli with the shortest preference against Routino's
 *   routino-router (shortest, motor car, its database from planetsplitter
 *   over the same extract, text output), both with their output thrown
 *   away.  Items: routes found.  Target: ours faster.  Skipped when Routino
 *   is not installed.  The two read different networks made from the same
 *   extract, so only the time is compared here.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "PeerRatio.h"
#include "platform/testing/MadeOnce.h"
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
#include "sde/RoadCost.h"

namespace {

using nlohmann::json;
using namespace sde;

typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                              boost::property<boost::edge_weight_t, uint32_t>>
    Graph;

constexpr int kPairs = 200;

std::string BinFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string s(path, static_cast<size_t>(n));
  return s.substr(0, s.find_last_of('/'));
}

std::string Extract() {
  const std::string path = std::string(CORVANE_DATA_DIR) + "/osm/liechtenstein-2013-08-03.osm.pbf";
  return std::ifstream(path) ? path : std::string();
}

struct Fixture {
  platform::testing::TempDeviceRoot root{"route_bench."};
  CSDEControler* control = nullptr;
  std::unique_ptr<CGIS_NetworkLoadForRPData> loader;
  std::unique_ptr<CGIS_NetworkMainDataContainer> container;
  std::unique_ptr<CGIS_NetworkRoadCache> cache;
  std::unique_ptr<CRouteLegSearch> search;
  CGIS_NetworkPathInfo settings;
  std::vector<CGIS_WayPoint> from, to;
  std::unique_ptr<Graph> graph;     // weighted for the preference of `settings`
  std::unique_ptr<Graph> shortest;  // weighted for the shortest preference (Liechtenstein)
  std::unordered_map<uint32_t, int> index;  // road id -> position in the dump
  std::vector<int> source, target;          // per pair: start vertex, destination road
  std::vector<unsigned> direction;          // per road of the graph (country)
  bool ok = false;
  bool routino = false;
  // Per preference (0 fastest, 1 shortest): the pairs timed, the pairs left
  // out because our query failed, how the check went.
  struct Checked {
    std::vector<int> pairs;
    int dropped = 0, peerOnly = 0, optimal = 0, compared = 0;
    double excess = 0;
    std::string mismatch;
  } checked[2];
  std::string why;
  std::vector<std::string> ours, theirs;  // one command a route

  void Fail(const char* what) { why = std::string("no compiled set: ") + what; }

  explicit Fixture(bool country) { country ? MakeCountry() : Make(); }

  /* A pair of way points at pa and pb, projected once and kept when both
   * roads are in the graph (1; 0 when not); -1 when a projection fails.
   * directionOf gives a graph road's direction code (3: against its
   * geometry, so the start vertex is the road's second). */
  int TakePair(ST_GEO_PTXY pa, ST_GEO_PTXY pb, EnSysErrorCode& error,
               const std::function<unsigned(int)>& directionOf) {
    CGIS_WayPoint a, b;
    a.SetWPPosition(pa);
    b.SetWPPosition(pb);
    b.SetWPType(EN_WAYPOINT_DEST);
    if (!search->ProjectWayPoint(&a, &settings, error) || !search->ProjectWayPoint(&b, &settings, error)) return -1;
    cache->Release();
    const auto sa = index.find(a.GetRutID().nValue), sb = index.find(b.GetRutID().nValue);
    if (sa == index.end() || sb == index.end()) return 0;
    from.push_back(a);
    to.push_back(b);
    source.push_back(2 * sa->second + (directionOf(sa->second) == 3 ? 1 : 0));
    target.push_back(sb->second);
    return 1;
  }

  /* The network of the map folder at \\SDMMC\\Map through the controller. */
  bool Open() {
    RegisterMapDataTools();
    control = CSDEControler::GetSDEControl();
    EnSysErrorCode error = EN_ERR_NONE;
    control->InitSDE("\\cfg", error);
    control->SetMapPath("\\SDMMC\\Map", 1);
    CMapDataMng* mng = static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA));
    if (!mng) return Fail("map data"), false;
    loader.reset(new CGIS_NetworkLoadForRPData(mng));
    if (!loader->IsLoaded()) return Fail("network"), false;
    container.reset(new CGIS_NetworkMainDataContainer(loader.get()));
    cache.reset(new CGIS_NetworkRoadCache(loader.get()));
    search.reset(new CRouteLegSearch(loader.get(), container.get(), cache.get()));
    return true;
  }

  /* The synthetic country, made once per build tree, and the graph of its
   * listing; pairs of roads 50-140 km apart. */
  void MakeCountry() {
    const std::string mapmaker = BinFolder() + "/mapmaker", args = " country --size 150 --seed 4040 ";
    const std::string made = platform::testing::MadeOnce(
        "mapmaker" + args, {mapmaker}, [&](const std::string& folder) {
          return std::system((mapmaker + args + folder + "/country >/dev/null 2>&1").c_str()) == 0;
        });
    if (made.empty()) return Fail("mapmaker country");
    std::error_code ec;
    std::filesystem::create_directories(root.root() + "/SDMMC", ec);
    // A copy: the device's file layer does not follow a link to the folder.
    std::filesystem::copy(made + "/country/map", root.root() + "/SDMMC/Map", std::filesystem::copy_options::recursive,
                          ec);
    if (ec) return Fail("device root");
    std::ifstream in(made + "/country/graph.bin", std::ios::binary);
    std::vector<uint32_t> words;
    uint32_t w = 0;
    while (in.read(reinterpret_cast<char*>(&w), 4)) words.push_back(w);
    if (!Open()) return;
    if (!BuildListedGraph(words)) return Fail("graph weights");
    std::vector<uint32_t> ids(index.size());
    for (const auto& [id, k] : index) ids[k] = id;
    EnSysErrorCode error = EN_ERR_NONE;
    std::mt19937 rnd(4040);
    for (int tries = 0; static_cast<int>(from.size()) < kPairs && tries < 100 * kPairs; ++tries) {
      ST_GEO_PTXY pa, pb;
      if (!PointOn(ids[rnd() % ids.size()], pa) || !PointOn(ids[rnd() % ids.size()], pb)) continue;
      cache->Release();
      const double lat = (pa.y + pb.y) / 2e5 * M_PI / 180;
      const double km = std::hypot((pb.x - pa.x) * 1.1132e-3 * std::cos(lat), (pb.y - pa.y) * 1.1132e-3);
      if (km < 50 || km > 140) continue;
      if (TakePair(pa, pb, error, [&](int k) { return direction[k]; }) < 0) return Fail("projection");
    }
    if (static_cast<int>(from.size()) < kPairs) return Fail("pairs");
    Reset();
    // The long queries are checked on a few pairs; the rest are timed as found.
    Check(EN_RUTPREF_FASTEST, *graph, peerratio::Smoke() ? 1 : 10, false, checked[0]);
    for (int k = static_cast<int>(checked[0].pairs.size()) + checked[0].dropped; k < kPairs; ++k)
      checked[0].pairs.push_back(k);
    ok = true;
  }

  void Make() {
    const std::string extract = Extract();
    if (extract.empty()) return Fail("no extract");
    const std::string stage = root.root() + "/stage", dump = root.root() + "/graph.json";
    const std::string mapmaker = BinFolder() + "/mapmaker";
    const std::string command = mapmaker + " build --profile li --input " + extract + " " + stage +
                                " >/dev/null 2>&1 && " + mapmaker + " dump --profile li --graph --input " +
                                extract + " 2>/dev/null >" + dump + " && mkdir -p " + root.root() +
                                "/SDMMC && cp -r " + stage + "/map " + root.root() + "/SDMMC/Map";
    if (std::system(command.c_str()) != 0) return Fail("mapmaker");
    std::ifstream in(dump);
    const json g = json::parse(in, nullptr, false);
    if (g.is_discarded()) return Fail("graph");
    if (!Open()) return;
    EnSysErrorCode error = EN_ERR_NONE;
    std::vector<uint32_t> ids;
    for (const json& r : g["roads"]) {
      index[r["id"].get<uint32_t>()] = static_cast<int>(ids.size());
      ids.push_back(r["id"].get<uint32_t>());
    }
    settings.SetRoutePreference(EN_RUTPREF_SHORTEST);
    if (!BuildGraph(g, ids)) return Fail("graph weights");
    shortest = std::move(graph);
    settings.SetRoutePreference(EN_RUTPREF_FASTEST);
    if (!BuildGraph(g, ids)) return Fail("graph weights");
    // Pairs of way points, projected once.
    std::mt19937 rnd(4040);
    while (static_cast<int>(from.size()) < kPairs) {
      ST_GEO_PTXY pa, pb;
      if (!PointOn(ids[rnd() % ids.size()], pa) || !PointOn(ids[rnd() % ids.size()], pb)) continue;
      if (TakePair(pa, pb, error, [&](int k) { return g["roads"][k]["direction"].get<unsigned>(); }) < 0)
        return Fail("projection");
    }
    Reset();
    Check(EN_RUTPREF_FASTEST, *graph, kPairs, false, checked[0]);
    Check(EN_RUTPREF_SHORTEST, *shortest, kPairs, true, checked[1]);
    ok = true;
    // Routino's database of the same extract, when Routino is installed.
    const std::string db = root.root() + "/routino";
    routino = std::system(("command -v routino-router >/dev/null && mkdir -p " + db +
                           " && planetsplitter --dir=" + db + " --tagging=/usr/share/routino/tagging.xml " +
                           extract + " >/dev/null 2>&1")
                              .c_str()) == 0;
    for (int k = 0; k < kPairs; ++k) {
      const ST_GEO_PTXY a = from[k].GetWPProjPosition(), b = to[k].GetWPProjPosition();
      char line[512];
      std::snprintf(line, sizeof line, "%s/routecli --device-root %s --pref 1 %d,%d %d,%d >/dev/null 2>&1",
                    BinFolder().c_str(), root.root().c_str(), a.x, a.y, b.x, b.y);
      ours.push_back(line);
      std::snprintf(line, sizeof line,
                    "routino-router --dir=%s --transport=motorcar --shortest --quiet --output-text "
                    "--output-stdout --lon1=%.5f --lat1=%.5f --lon2=%.5f --lat2=%.5f >/dev/null 2>&1",
                    db.c_str(), a.x / 1e5, a.y / 1e5, b.x / 1e5, b.y / 1e5);
      theirs.push_back(line);
    }
  }
  /* The graph vertex of a road of a path (-1 when the road is not in the graph). */
  long Vertex(const ST_LEG_ROAD& r) const {
    const auto at = index.find(r.nId);
    return at == index.end() ? -1 : 2L * at->second + (r.nExit ? 1 : 0);
  }

  /* Checks our routes of the first `pairs` pairs under `pref` against
   * Dijkstra over `g` (see the top of the file); fills `c`. */
  void Check(tagENROUTEPREFERENCE pref, const Graph& g, int pairs, bool exact, Checked& c) {
    struct Reached {};
    struct StopAtVertex : boost::default_dijkstra_visitor {
      size_t target;
      explicit StopAtVertex(size_t t) : target(t) {}
      void finish_vertex(size_t v, const Graph&) {
        if (v == target) throw Reached();
      }
    };
    struct StopAtRoad : boost::default_dijkstra_visitor {
      size_t road;
      explicit StopAtRoad(int r) : road(static_cast<size_t>(r)) {}
      void finish_vertex(size_t v, const Graph&) {
        if (v / 2 == road) throw Reached();
      }
    };
    settings.SetRoutePreference(pref);
    const size_t n = boost::num_vertices(g);
    std::vector<uint32_t> dist(n);
    std::vector<size_t> pred(n);
    std::atomic<int> stop{0};
    for (int k = 0; k < pairs && c.mismatch.empty(); ++k) {
      ST_LEG_PATH path;
      EnSysErrorCode error = EN_ERR_NONE;
      const int found = search->SearchPath(&from[k], &to[k], &settings, &stop, path, error);
      Reset();
      if (!found) {
        ++c.dropped;
        // Whether the peer finds a way where ours found none.
        try {
          boost::dijkstra_shortest_paths(g, static_cast<size_t>(source[k]),
                                         boost::predecessor_map(pred.data()).distance_map(dist.data()).visitor(
                                             StopAtRoad(target[k])));
        } catch (const Reached&) {
          ++c.peerOnly;
        }
        continue;
      }
      c.pairs.push_back(k);
      if (path.roads.size() < 2) continue;
      // Our route's cost in the graph: the cheapest edge of each move.
      uint64_t ours = 0;
      const long first = Vertex(path.roads[0]), last = Vertex(path.roads[path.roads.size() - 1]);
      for (size_t i = 1; i < path.roads.size() && c.mismatch.empty(); ++i) {
        const long u = Vertex(path.roads[i - 1]), v = Vertex(path.roads[i]);
        uint64_t best = UINT64_MAX;
        if (u >= 0 && v >= 0)
          for (auto e = boost::out_edges(static_cast<size_t>(u), g); e.first != e.second; ++e.first)
            if (static_cast<long>(boost::target(*e.first, g)) == v)
              best = std::min<uint64_t>(best, boost::get(boost::edge_weight, g, *e.first));
        if (best == UINT64_MAX)
          c.mismatch = "pair " + std::to_string(k) + ": our route takes a move the graph lacks (road " +
                       std::to_string(i) + " of " + std::to_string(path.roads.size()) + ")";
        else
          ours += best;
      }
      if (!c.mismatch.empty()) break;
      bool reached = false;
      try {
        boost::dijkstra_shortest_paths(g, static_cast<size_t>(first),
                                       boost::predecessor_map(pred.data()).distance_map(dist.data()).visitor(
                                           StopAtVertex(static_cast<size_t>(last))));
      } catch (const Reached&) {
        reached = true;
      }
      if (!reached) {
        c.mismatch = "pair " + std::to_string(k) + ": Dijkstra finds no way between our route's ends";
        break;
      }
      const uint64_t least = dist[static_cast<size_t>(last)];
      if (ours < least) {
        c.mismatch = "pair " + std::to_string(k) + ": our route costs " + std::to_string(ours) +
                     " in the graph, less than Dijkstra's least " + std::to_string(least) +
                     ": the graph does not model the search's costs";
        break;
      }
      if (exact && ours != least) {
        c.mismatch = "pair " + std::to_string(k) + ": our shortest route costs " + std::to_string(ours) +
                     ", the exact shortest path " + std::to_string(least);
        break;
      }
      ++c.compared;
      c.optimal += ours == least;
      c.excess += least ? static_cast<double>(ours - least) / static_cast<double>(least) : 0;
    }
    settings.SetRoutePreference(EN_RUTPREF_FASTEST);
    std::printf("route check (%s): %zu pairs routed, %d left out (no route; the peer finds one for %d), %d "
                "compared with Dijkstra, %d at its least cost, mean excess %.2f%%%s%s\n",
                pref == EN_RUTPREF_SHORTEST ? "shortest preference, exact shortest-path peer, costs must be equal"
                                            : "fastest preference, same-cost Dijkstra peer",
                c.pairs.size(), c.dropped, c.peerOnly, c.compared, c.optimal,
                c.compared ? 100 * c.excess / c.compared : 0.0, c.mismatch.empty() ? "" : "; MISMATCH: ",
                c.mismatch.c_str());
  }

  ~Fixture() {
    search.reset();
    cache.reset();
    container.reset();
    loader.reset();
    CRouteMemoryPools::DeleteInstance();
    if (control) control->UninitSDE();
    if (control) UnregisterMapDataTools();
  }

  void Reset() {
    container->ReleaseAll();
    cache->Release();
    CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
    for (int p = 1; p <= 3; ++p) pools->Reset(p);
  }

  bool PointOn(uint32_t id, ST_GEO_PTXY& at) {
    EnSysErrorCode error = EN_ERR_NONE;
    ST_NET_RUTOBJ* obj = cache->GetRoadObject(id, error);
    if (!obj || obj->GetPointCount() < 2) return false;
    const int k = (obj->GetPointCount() - 1) / 2;
    const ST_GEO_PTXY a = obj->GetPoints()[k], b = obj->GetPoints()[k + 1];
    at = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    return true;
  }

  /* Adds the edge from road a left by its exit bit onto road b (to be
   * left by its exit bit), over the junction node, weighted with the
   * engine's cost of entering b there. */
  bool AddEdge(uint32_t a, unsigned exit, uint32_t b, unsigned toExit, uint32_t junction, uint16_t entry) {
    const auto ia = index.find(a), ib = index.find(b);
    if (ia == index.end() || ib == index.end()) return true;
    EnSysErrorCode error = EN_ERR_NONE;
    ST_NET_RUT prev, next;
    ST_NET_VTX node;
    if (!container->GetRoad(static_cast<int>(a & 0x1FFFF), static_cast<int>(a >> 17), prev, error) ||
        !container->GetRoad(static_cast<int>(b & 0x1FFFF), static_cast<int>(b >> 17), next, error) ||
        !container->GetNode(static_cast<int>(junction & 0x1FFFF), static_cast<int>(junction >> 17), node, error))
      return false;
    ST_SEARCH_COST context = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
    const ST_COST_STEP step = {&node, &prev, entry, &next, 1, node.GetPosition()};
    boost::add_edge(static_cast<size_t>(2 * ia->second + static_cast<int>(exit)),
                    static_cast<size_t>(2 * ib->second + static_cast<int>(toExit)),
                    EnterCost(0, step, settings, context), *graph);
    return true;
  }

  /* The same moves from the compiler's listing of the country (graph.bin:
   * roads, connections, border pairs as 32-bit words).  The network
   * sections are let go every block of edges so that the container never
   * holds the whole country. */
  bool BuildListedGraph(const std::vector<uint32_t>& w) {
    size_t at = 0;
    auto next = [&]() { return at < w.size() ? w[at++] : 0u; };
    const uint32_t roads = next();
    if (w.size() < 1 + 4 * static_cast<size_t>(roads) + 2) return false;
    std::vector<uint32_t> ids(roads), start(roads), end(roads);
    for (uint32_t k = 0; k < roads; ++k) {
      const uint32_t id = next();
      ids[k] = id;
      index[id] = static_cast<int>(k);
      start[k] = next();
      end[k] = next();
      direction.push_back(next());
    }
    graph.reset(new Graph(2 * static_cast<size_t>(roads)));
    size_t added = 0;
    auto step = [&]() {
      if (++added % 20000 == 0) Reset();
    };
    const uint32_t connections = next();
    for (uint32_t k = 0; k < connections; ++k) {
      const uint32_t a = next(), exit = next(), b = next(), junction = next(), e = next();
      // The index in the node's list and the junction type are not the cost's.
      const uint16_t entry = static_cast<uint16_t>(e & ~(0xFu | 0x3u << 10));
      if (!AddEdge(a, exit, b, (e >> 4) & 1, junction, entry)) return false;
      step();
    }
    std::unordered_map<uint32_t, uint32_t> border;  // border node -> partner road
    const uint32_t borders = next();
    for (uint32_t k = 0; k < borders; ++k) {
      const uint32_t node = next();
      border[node] = next();
    }
    if (at != w.size()) return false;
    for (uint32_t k = 0; k < roads; ++k)
      for (unsigned e = 0; e < 2; ++e) {
        const uint32_t id = ids[k];
        const uint32_t node = e ? start[k] : end[k];
        const auto b = border.find(node);
        if (b != border.end()) {
          // Onto the partner at its border end, left by its other end.
          const auto p = index.find(b->second);
          if (p == index.end()) continue;
          const auto back = border.find(start[p->second]);
          const unsigned d = back != border.end() && back->second == id ? 0u : 1u;
          if (!AddEdge(id, e, b->second, d, node, static_cast<uint16_t>(d << 4))) return false;
        } else if (direction[k] < 2 &&
                   !AddEdge(id, e, id, 1 - e, node, static_cast<uint16_t>((1 - e) << 4 | 4u << 5))) {
          return false;
        }
        step();
      }
    Reset();
    return true;
  }

  /* A vertex per road and exit bit; an edge per move the search makes (the
   * connections, border crossings onto the partner road, turning back on a
   * two-way road), weighted with the cost of entering the next road. */
  bool BuildGraph(const json& g, const std::vector<uint32_t>& ids) {
    graph.reset(new Graph(2 * ids.size()));
    auto add = [&](uint32_t a, unsigned exit, uint32_t b, unsigned toExit, uint32_t junction, uint16_t entry) {
      return AddEdge(a, exit, b, toExit, junction, entry);
    };
    for (const json& c : g["connections"]) {
      const unsigned toExit = c["to_exit"].get<unsigned>();
      const uint16_t entry = static_cast<uint16_t>(
          toExit << 4 | c["turn"].get<unsigned>() << 5 | c["column"].get<unsigned>() << 8 |
          c["toll"].get<unsigned>() << 9 | c["extra"].get<unsigned>() << 14);
      // The junction is the node the from road is left at (its start for
      // exit bit 1); the dump's "junction" field is the junction type.
      const auto from = index.find(c["from"].get<uint32_t>());
      if (from == index.end()) continue;
      const unsigned exit = c["exit"].get<unsigned>();
      const uint32_t junction = g["roads"][from->second][exit ? "start" : "end"].get<uint32_t>();
      if (!add(c["from"].get<uint32_t>(), exit, c["to"].get<uint32_t>(), toExit, junction, entry))
        return false;
    }
    std::unordered_map<uint32_t, uint32_t> border;  // border node -> partner road
    for (const json& b : g["borders"]) border[b["node"].get<uint32_t>()] = b["partner"].get<uint32_t>();
    std::unordered_map<uint32_t, uint32_t> firstRoadAt;
    for (const json& r : g["roads"])
      for (const char* end : {"start", "end"})
        firstRoadAt.emplace(r[end].get<uint32_t>(), r["id"].get<uint32_t>());
    for (const json& r : g["roads"]) {
      const uint32_t id = r["id"].get<uint32_t>();
      for (unsigned e = 0; e < 2; ++e) {
        const uint32_t node = r[e ? "start" : "end"].get<uint32_t>();
        const auto at = border.find(node);
        if (at != border.end()) {
          const auto partner = index.find(at->second);
          if (partner == index.end()) continue;
          const json& p = g["roads"][partner->second];
          const bool sb = border.count(p["start"].get<uint32_t>()) != 0,
                     eb = border.count(p["end"].get<uint32_t>()) != 0;
          const unsigned d =
              sb && eb ? (border[p["start"].get<uint32_t>()] == firstRoadAt[node] ? 0u : 1u) : (sb ? 0u : 1u);
          if (!add(id, e, at->second, d, node, static_cast<uint16_t>(d << 4))) return false;
          continue;
        }
        if (r["direction"].get<unsigned>() < 2 &&
            !add(id, e, id, 1 - e, node, static_cast<uint16_t>((1 - e) << 4 | 4u << 5)))
          return false;
      }
    }
    Reset();
    return true;
  }
};

Fixture* s_fixture = nullptr;
bool s_country = false;

/* One set at a time: the controller is the process's own. */
Fixture& Shared(bool country = false) {
  if (s_fixture && s_country != country) {
    delete s_fixture;
    s_fixture = nullptr;
  }
  if (!s_fixture) s_fixture = new Fixture(country), s_country = country;
  return *s_fixture;
}

void QueryOurs(benchmark::State& state, bool country, tagENROUTEPREFERENCE pref) {
  Fixture& f = Shared(country);
  if (!f.ok) return state.SkipWithError(f.why.c_str());
  const Fixture::Checked& c = f.checked[pref == EN_RUTPREF_SHORTEST ? 1 : 0];
  if (!c.mismatch.empty()) return peerratio::Mismatch(state, c.mismatch);
  if (c.pairs.empty()) return state.SkipWithError("no pair has a route");
  f.settings.SetRoutePreference(pref);
  std::atomic<int> stop{0};
  size_t k = 0;
  int routed = 0, memory = 0;
  int peak[4] = {0, 0, 0, 0};  // chunks made per pool, at most
  CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
  double routedSeconds = 0;  // wall time of the queries that gave a route
  for (auto _ : state) {
    ST_LEG_PATH path;
    EnSysErrorCode error = EN_ERR_NONE;
    const int pair = c.pairs[k];
    const auto start = std::chrono::steady_clock::now();
    const int ok = f.search->SearchPath(&f.from[pair], &f.to[pair], &f.settings, &stop, path, error);
    if (ok) routedSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    routed += ok;
    memory += error == EN_ERR_MEMORY;
    if (country) {  // the Liechtenstein queries are too short to pause
      state.PauseTiming();
      for (int p = 1; p <= 3; ++p)
        if (CChunkedMemPool* pool = pools->GetPool(p)) peak[p] = std::max(peak[p], pool->GetChunkCount());
      state.ResumeTiming();
    }
    f.Reset();
    k = (k + 1) % c.pairs.size();
  }
  f.settings.SetRoutePreference(EN_RUTPREF_FASTEST);
  // A failed query is no work done.
  state.SetItemsProcessed(routed);
  state.counters["routed"] = routed;
  state.counters["dropped"] = c.dropped;
  state.counters["peer_only"] = c.peerOnly;
  state.counters["out_of_pool"] = memory;
  if (c.compared) {
    state.counters["excess_pct"] = 100 * c.excess / c.compared;
    state.counters["optimal"] = static_cast<double>(c.optimal) / c.compared;
  }
  // Failed queries end early: the mean over the routed ones alone.
  state.counters["routed_ms"] = routed ? 1000 * routedSeconds / routed : 0;
  if (country)
    for (int p = 1; p <= 3; ++p) state.counters["pool" + std::to_string(p) + "_chunks"] = peak[p];
}
void BM_Fastest_Ours(benchmark::State& state) { QueryOurs(state, false, EN_RUTPREF_FASTEST); }
BENCHMARK(BM_Fastest_Ours)->Unit(benchmark::kMicrosecond);

struct Found {};

/* Ends the search when a vertex of the destination road is finished. */
struct StopAt : boost::default_dijkstra_visitor {
  int road;
  explicit StopAt(int r) : road(r) {}
  template <class V, class G>
  void finish_vertex(V v, const G&) {
    if (static_cast<int>(v / 2) == road) throw Found();
  }
};

void QueryBoost(benchmark::State& state, bool country, tagENROUTEPREFERENCE pref) {
  Fixture& f = Shared(country);
  if (!f.ok) return state.SkipWithError(f.why.c_str());
  const Fixture::Checked& c = f.checked[pref == EN_RUTPREF_SHORTEST ? 1 : 0];
  if (!c.mismatch.empty()) return peerratio::Mismatch(state, c.mismatch);
  if (c.pairs.empty()) return state.SkipWithError("no pair has a route");
  const Graph& g = pref == EN_RUTPREF_SHORTEST ? *f.shortest : *f.graph;
  const size_t n = boost::num_vertices(g);
  std::vector<uint32_t> dist(n);
  std::vector<size_t> pred(n);
  size_t k = 0;
  int routed = 0;
  for (auto _ : state) {
    const int pair = c.pairs[k];
    try {
      boost::dijkstra_shortest_paths(
          g, static_cast<size_t>(f.source[pair]),
          boost::predecessor_map(pred.data()).distance_map(dist.data()).visitor(StopAt(f.target[pair])));
    } catch (const Found&) {
      ++routed;
    }
    k = (k + 1) % c.pairs.size();
  }
  state.SetItemsProcessed(routed);
  state.counters["routed"] = routed;
}
void BM_Fastest_Dijkstra(benchmark::State& state) { QueryBoost(state, false, EN_RUTPREF_FASTEST); }
BENCHMARK(BM_Fastest_Dijkstra)->Unit(benchmark::kMicrosecond);
void BM_Shortest_Ours(benchmark::State& state) { QueryOurs(state, false, EN_RUTPREF_SHORTEST); }
BENCHMARK(BM_Shortest_Ours)->Unit(benchmark::kMicrosecond);
void BM_Shortest_Dijkstra(benchmark::State& state) { QueryBoost(state, false, EN_RUTPREF_SHORTEST); }
BENCHMARK(BM_Shortest_Dijkstra)->Unit(benchmark::kMicrosecond);

void RunEach(benchmark::State& state, const std::vector<std::string>& commands) {
  int k = 0, done = 0;
  for (auto _ : state) {
    done += std::system(commands[k].c_str()) == 0;
    k = (k + 1) % kPairs;
  }
  state.SetItemsProcessed(done);
  state.counters["routed"] = done;
}

void BM_Process_Ours(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) return state.SkipWithError(f.why.c_str());
  RunEach(state, f.ours);
}
BENCHMARK(BM_Process_Ours)->Unit(benchmark::kMillisecond)->Iterations(peerratio::Iterations(kPairs))->UseRealTime();

void BM_Process_Routino(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) return state.SkipWithError(f.why.c_str());
  if (!f.routino) return peerratio::Unavailable(state, "Routino is not installed (Debian package routino)");
  RunEach(state, f.theirs);
}
BENCHMARK(BM_Process_Routino)->Unit(benchmark::kMillisecond)->Iterations(peerratio::Iterations(kPairs))->UseRealTime();

// The synthetic country after the Liechtenstein runs: one set at a time.
void BM_Country_Ours(benchmark::State& state) { QueryOurs(state, true, EN_RUTPREF_FASTEST); }
BENCHMARK(BM_Country_Ours)->Unit(benchmark::kMillisecond)->Iterations(peerratio::Iterations(kPairs));
void BM_Country_Dijkstra(benchmark::State& state) { QueryBoost(state, true, EN_RUTPREF_FASTEST); }
BENCHMARK(BM_Country_Dijkstra)->Unit(benchmark::kMillisecond)->Iterations(peerratio::Iterations(kPairs));

}  // namespace

int main(int argc, char** argv) {
  const int result = peerratio::Main(argc, argv, {{"_Ours", "_Dijkstra"}, {"Process_Ours", "Process_Routino"}});
  delete s_fixture;
  return result;
}
