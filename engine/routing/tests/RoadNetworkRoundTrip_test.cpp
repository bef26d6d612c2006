/*
 * RoadNetworkRoundTrip_test.cpp — the compiled road network of
 * Liechtenstein read back: every road and node through the road loader
 * (LoadFeaRut, LoadNetRut) and through the network container (GetRoad,
 * GetNode, GetConnections) equals the compiler's `dump --graph`, and the
 * block walk equals a brute-force rectangle test for seeded rectangles;
 * the base-map profile's local layout reads back as its dump;
 * every damaged copy that `mapmaker mutate` makes goes through the
 * directory, both loads and the container with an error code or a
 * result, never a crash or a hang.  The compiler's fixture of the details
 * the extract lacks (tools/mapmaker/tests/data/network-extras.json) reads
 * back as its dump: substitute nodes, second road lists, connection bits,
 * timed restrictions, expansion tables, signs, pictures, road lists, lanes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CMapDataMng.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The map compiler, run through the shell by the tests that need damaged copies or compile a
// fixture of their own; the other networks come through the compiledset helpers.
const std::string kMapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";

// Compiles the extract, copies the result to a device directory and opens it with the engine, so
// that a test has both sides to compare: graph_ holds what the compiler says it wrote, and mng_
// leads to the readers. Tests may replace the files on the device; the compiled stage stays as it
// was.
class RoadNetworkRoundTrip : public platform::testing::DeviceRootTest {
 public:
  RoadNetworkRoundTrip() : platform::testing::DeviceRootTest("corvane-a12-") {}

  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    const std::string extract = compiledset::Extract();
    const std::string stage = compiledset::Set("--profile li --input " + extract);
    const std::string dump = compiledset::Dump("--profile li --graph --input " + extract);
    fs::create_directories(device_.Host("SDMMC"));
    // A copy for this test alone: the local-layout test deletes this directory and the damage test
    // overwrites data.a12 in it.
    fs::copy(stage + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    stage_ = stage;
    graph_ = json::parse(compiledset::ReadFile(dump), nullptr, false);
    ASSERT_FALSE(graph_.is_discarded());
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    mng_ = static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA));
    ASSERT_NE(mng_, nullptr);
  }
  // The pools go first, then the engine, then the device directory the engine read from. The
  // controller is asked for anew, since a test may have closed the one in control_, and SetUp may
  // have stopped before opening one.
  void TearDown() override {
    sde::CRouteMemoryPools::DeleteInstance();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  std::string stage_;
  json graph_;
  sde::CSDEControler* control_ = nullptr;
  sde::CMapDataMng* mng_ = nullptr;
};

TEST_F(RoadNetworkRoundTrip, ReadersEqualTheCompilersGraph) {
  // Dump records by road id. The checks look from the engine's side into the dump, and the totals
  // at the end look the other way, for records that no reader returned.
  std::map<uint32_t, json> roads;
  for (const json& r : graph_["roads"]) roads[r["id"].get<uint32_t>()] = r;
  // Keyed by road and exit bit. push_back keeps the dump's order, and the k-th entry the engine
  // gives is compared with the k-th here, so the order of connections is part of the check.
  std::map<std::pair<uint32_t, int>, std::vector<json>> connections;
  for (const json& c : graph_["connections"])
    connections[{c["from"].get<uint32_t>(), c["exit"].get<int>()}].push_back(c);
  std::map<uint32_t, uint32_t> partners;
  for (const json& b : graph_["borders"]) partners[b["node"].get<uint32_t>()] = b["partner"].get<uint32_t>();
  ASSERT_GT(roads.size(), 1000u);

  auto* loader = static_cast<sde::CGIS_LoadForRut*>(mng_->GetMapContainer()->GetLoader(sde::EN_LOADER_RUT));
  sde::CGIS_NetworkLoadForRPData dir(mng_);
  ASSERT_EQ(dir.IsLoaded(), 1);
  sde::CGIS_NetworkMainDataContainer net(&dir);
  size_t seen = 0, borders = 0, checkedConnections = 0;
  for (int block = 0; block < dir.GetBlockCount(); ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    int count = 0, roadCount = 0, nodeCount = 0;
    sde::CGIS_FeaRut* fea = nullptr;
    sde::CNetRutForMatch* rs = nullptr;
    sde::CNetVtxForMatch* ns = nullptr;
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    ASSERT_EQ(loader->LoadFeaRut(block, count, fea, nullptr, error), 1);
    ASSERT_EQ(loader->LoadNetRut(block, roadCount, rs, nodeCount, ns, nullptr, error), 1);
    ASSERT_EQ(count, roadCount);
    for (int i = 0; i < roadCount; ++i) {
      const json& want = roads.at(rs[i].GetID());
      ++seen;
      EXPECT_EQ(fea[i].GetRutID(), rs[i].GetID());
      EXPECT_GE(fea[i].GetPtNum(), 2);
      EXPECT_EQ(rs[i].GetStartVtxIDValue(), want["start"].get<uint32_t>());
      EXPECT_EQ(rs[i].GetEndVtxIDValue(), want["end"].get<uint32_t>());
      EXPECT_EQ(rs[i].GetRutLength(), want["length"].get<uint32_t>());
      EXPECT_EQ(rs[i].GetRutDirection(), want["direction"].get<unsigned>());
      EXPECT_EQ(rs[i].GetRutLevel(), want["class"].get<unsigned>());
      // The loader gives 20 bits of the type mask, hence the cut; the fixture test compares the
      // container's W12 under a mask of 24 bits.
      EXPECT_EQ(rs[i].GetRutAttr(), want["types"].get<uint32_t>() & 0xFFFFF);

      sde::ST_NET_RUT r{};
      ASSERT_EQ(net.GetRoad(block, i, r, error), 1);
      EXPECT_EQ(net.GetLevelOfRoad(block, i), want["level"].get<int>());
      // W6 packs class, rank, P, Q and direction from the low end. The golden 0x2D13 gives rank
      // 0x2D1 & 7 = 1, P 0x5A & 7 = 2 and Q 0xB & 3 = 3.
      EXPECT_EQ((r.GetW6() >> 4) & 7u, want["rank"].get<unsigned>());
      EXPECT_EQ((r.GetW6() >> 7) & 7u, want["p"].get<unsigned>());
      EXPECT_EQ((r.GetW6() >> 10) & 3u, want["q"].get<unsigned>());
      EXPECT_EQ((r.GetW8() >> 18) & 0xFFu, want["vehicles"].get<unsigned>());
      EXPECT_EQ(r.GetW12() & 3u, want["kind"].get<unsigned>());
      // Exit bit 1 leaves the road at its start node, 0 at its end node; the entries then index
      // that node's road list.
      for (unsigned exitBit : {1u, 0u}) {
        uint16_t entries[sde::CGIS_NetworkMainDataContainer::kMaxConnections];
        int n = 0;
        const int got = net.GetConnections(r, exitBit, sde::CGIS_NetworkMainDataContainer::SIDE_FORWARD, n, entries, error);
        const auto it = connections.find({r.GetId(), static_cast<int>(exitBit)});
        const size_t expected = it == connections.end() ? 0 : it->second.size();
        // Stops before the loop below, which relies on both sizes being equal: with n = 0 the
        // iterator may be end() and is not touched.
        ASSERT_EQ(static_cast<size_t>(n), expected) << "road " << r.GetId();
        EXPECT_EQ(got, expected ? 1 : 0);
        sde::ST_NET_VTX exitNode{};
        ASSERT_EQ(net.GetNode(block, exitBit ? r.GetStartNode() : r.GetEndNode(), exitNode, error), 1);
        for (int k = 0; k < n; ++k, ++checkedConnections) {
          const json& c = it->second[k];
          // An entry holds the target's place in the exit node's road list, not its id. For
          // example, 0x0153 is place 3, target exit bit 1, turn 2 and column 1: 0x153 & 15 = 3,
          // 0x15 & 1 = 1, 0xA & 7 = 2, 1 & 1 = 1.
          EXPECT_EQ(exitNode.roads[entries[k] & 15], c["to"].get<uint32_t>());
          EXPECT_EQ((entries[k] >> 4) & 1u, c["to_exit"].get<unsigned>());
          EXPECT_EQ((entries[k] >> 5) & 7u, c["turn"].get<unsigned>());
          EXPECT_EQ((entries[k] >> 8) & 1u, c["column"].get<unsigned>());
        }
      }
    }
    for (int i = 0; i < nodeCount; ++i) {
      const auto p = partners.find(ns[i].GetID());
      // 0xFFFFFFFF stands for a node without a partner road, that is, one the dump does not list
      // among its borders.
      EXPECT_EQ(ns[i].GetEdgeRutIDValue(), p == partners.end() ? 0xFFFFFFFFu : p->second);
      borders += p != partners.end();
      sde::ST_NET_VTX v{};
      ASSERT_EQ(net.GetNode(block, i, v, error), 1);
      EXPECT_EQ(v.nPartner, ns[i].GetEdgeRutIDValue());
      ASSERT_EQ(v.GetRoadCount(), ns[i].GetVRutNum());
      for (int k = 0; k < v.GetRoadCount(); ++k) EXPECT_EQ(v.roads[k], ns[i].GetRutIDValue(k));
    }
    sde::CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
    sde::CGIS_LoadForRut::FreeNetRuts(rs, ns, nodeCount, nullptr);
    net.ReleaseAll();
  }
  // Each road read was found in the dump; equal totals then show that none was left out, provided
  // none was read twice.
  EXPECT_EQ(seen, roads.size());
  EXPECT_EQ(borders, partners.size());
  EXPECT_EQ(checkedConnections, graph_["connections"].size());
}

// The local layout of the base-map profile: levels 3-4 from the base map's
// file, 0-2 from the sets' files, read back as the compiler's dump of it.
TEST_F(RoadNetworkRoundTrip, LocalLayoutReadsBackAsCompiled) {
  const std::string extract = compiledset::Extract();
  const std::string stage = compiledset::Set("--profile li-basemap --input " + extract);
  const std::string dump = compiledset::Dump("--profile li-basemap --graph --input " + extract);
  const json graph = json::parse(compiledset::ReadFile(dump), nullptr, false);
  ASSERT_FALSE(graph.is_discarded());
  // The engine is closed before its files are replaced, and the map path is set again only after
  // the new start. The old directory must go first: a copy without an overwrite option fails on
  // files that exist, and files of the first profile would stay among the new ones.
  control_->UninitSDE();
  control_ = sde::CSDEControler::GetSDEControl();
  fs::remove_all(device_.Host("SDMMC/Map"));
  fs::copy(stage + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
  sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
  ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
  // 0 where SetUp passes 1; IsBaseMapLoad and IsLocal below check that the engine did take up the
  // local layout.
  control_->SetMapPath("\\SDMMC\\Map", 0);
  mng_ = static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA));
  ASSERT_NE(mng_, nullptr);
  ASSERT_EQ(mng_->IsBaseMapLoad(), 1);

  sde::CGIS_NetworkLoadForRPData dir(mng_);
  ASSERT_EQ(dir.IsLoaded(), 1);
  EXPECT_EQ(dir.IsLocal(), 1);
  sde::CGIS_NetworkMainDataContainer net(&dir);
  std::map<std::pair<uint32_t, int>, size_t> connections;
  for (const json& c : graph["connections"]) ++connections[{c["from"].get<uint32_t>(), c["exit"].get<int>()}];
  std::set<int> levels;
  size_t checked = 0;
  // Goes from the dump to the files, the other way round from the test above, so a road missing in
  // the files fails at its GetRoad.
  for (const json& want : graph["roads"]) {
    const uint32_t id = want["id"].get<uint32_t>();
    // The low 17 bits of an id are the block, the rest the number in it: 1179651 = 0x00120003 is
    // road 9 of block 3.
    const int block = static_cast<int>(id & 0x1FFFF), number = static_cast<int>(id >> 17);
    SCOPED_TRACE("road " + std::to_string(id));
    sde::ST_NET_RUT r{};
    ASSERT_EQ(net.GetRoad(block, number, r, error), 1) << error;
    EXPECT_EQ(net.GetLevelOfRoad(block, number), want["level"].get<int>());
    levels.insert(want["level"].get<int>());
    EXPECT_EQ(r.GetLength(), want["length"].get<uint32_t>());
    EXPECT_EQ(static_cast<uint32_t>(block) | uint32_t(r.GetStartNode()) << 17, want["start"].get<uint32_t>());
    EXPECT_EQ(static_cast<uint32_t>(block) | uint32_t(r.GetEndNode()) << 17, want["end"].get<uint32_t>());
    for (unsigned exitBit : {1u, 0u}) {
      uint16_t entries[sde::CGIS_NetworkMainDataContainer::kMaxConnections];
      int n = 0;
      // The result is not tested because it is 0 for an empty list too; n tells the number of
      // entries.
      net.GetConnections(r, exitBit, sde::CGIS_NetworkMainDataContainer::SIDE_FORWARD, n, entries, error);
      const auto it = connections.find({id, static_cast<int>(exitBit)});
      EXPECT_EQ(static_cast<size_t>(n), it == connections.end() ? 0 : it->second);
    }
    ++checked;
    // Releases in batches, at the end of a round when r is no longer used; the roads come in the
    // dump's order, so there is no end of a block to wait for.
    if (checked % 200 == 0) net.ReleaseAll();
  }
  net.ReleaseAll();
  EXPECT_GT(checked, 1000u);
  // All five levels must turn up; with one of the two kinds of file unread, 0 to 2 or 3 and 4
  // would be missing.
  EXPECT_EQ(levels, (std::set<int>{0, 1, 2, 3, 4})) << "levels from both kinds of file";
}

TEST_F(RoadNetworkRoundTrip, BlockWalkEqualsBruteForce) {
  sde::CGIS_NetworkLoadForRPData dir(mng_);
  ASSERT_EQ(dir.IsLoaded(), 1);
  std::mt19937 rng(3105);
  // In the order left, top, right, bottom, with top the larger value. The hull is put together
  // from two blocks, which holds as long as block 0 lies at the lower left and the last block at
  // the upper right.
  const sde::ST_GEO_RECT all = {dir.GetBlockRect(0).left, dir.GetBlockRect(dir.GetBlockCount() - 1).top,
                                dir.GetBlockRect(dir.GetBlockCount() - 1).right, dir.GetBlockRect(0).bottom};
  std::uniform_int_distribution<int> x(all.left - 5000, all.right + 5000), y(all.bottom - 5000, all.top + 5000);
  for (int i = 0; i < 500; ++i) {
    int x1 = x(rng), x2 = x(rng), y1 = y(rng), y2 = y(rng);
    const sde::ST_GEO_RECT q = {std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2)};
    std::vector<uint16_t> want, got(64);
    for (int b = 0; b < dir.GetBlockCount(); ++b) {
      const sde::ST_GEO_RECT r = dir.GetBlockRect(b);
      // Blocks that only touch the rectangle count: with r.right = q.left = 1000 the first
      // comparison is false, so the block is not ruled out.
      if (!(r.right < q.left || q.right < r.left || r.top < q.bottom || q.top < r.bottom)) want.push_back(dir.GetBlockId(b));
    }
    int count = 0;
    ASSERT_EQ(dir.SearchBlocksInRect(q, 0, got.data(), 64, count), 1);
    got.resize(count);
    // The walk may give ids in another order than the block table. Only got is sorted, so the
    // comparison also needs block ids to rise with the block index.
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, want);
  }
}

/* Every lookup of every block; returns whether any failed, and checks the
 * error codes a failure gives. */
bool ReadEverything(sde::CMapDataMng* mng) {
  bool failed = false;
  auto* loader = static_cast<sde::CGIS_LoadForRut*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_RUT));
  sde::CGIS_NetworkLoadForRPData dir(mng);
  // A directory that refuses to load is one way of noticing the damage, and without it nothing
  // below can be read.
  if (!dir.IsLoaded()) return true;
  uint16_t ids[8];
  int found = 0;
  // There is room for 8 ids only: the call must return 1 even when more blocks match, and found is
  // not looked at. EXPECT is used throughout because ASSERT needs a function that returns void.
  EXPECT_EQ(dir.SearchBlocksInRect({-36000000, 9000000, 36000000, -9000000}, 0, ids, 8, found), 1);
  sde::CGIS_NetworkMainDataContainer net(&dir);
  for (int block = 0; block < dir.GetBlockCount(); ++block) {
    sde::EnSysErrorCode error = sde::EN_ERR_NONE;
    int count = 0, roadCount = 0, nodeCount = 0;
    sde::CGIS_FeaRut* fea = nullptr;
    sde::CNetRutForMatch* rs = nullptr;
    sde::CNetVtxForMatch* ns = nullptr;
    if (loader->LoadFeaRut(block, count, fea, nullptr, error)) {
      sde::CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
    } else {
      failed = true;
      EXPECT_TRUE(error == sde::EN_ERR_NETREAD || error == sde::EN_ERR_MEMORY) << error;
    }
    // Reset before the next call, so that a code left by an earlier failure is not taken for this
    // one's.
    error = sde::EN_ERR_NONE;
    if (loader->LoadNetRut(block, roadCount, rs, nodeCount, ns, nullptr, error)) {
      sde::CGIS_LoadForRut::FreeNetRuts(rs, ns, nodeCount, nullptr);
    } else {
      failed = true;
      EXPECT_TRUE(error == sde::EN_ERR_NETREAD || error == sde::EN_ERR_MEMORY) << error;
    }
    const uint16_t* first = dir.GetFirstRoads(block);
    const uint16_t* firstNodes = dir.GetFirstNodes(block);
    // Roads are numbered through all levels with level 0 last, so its first number plus its count
    // is the block's total: if the higher levels hold 3 roads, first[0] is 3, and with 4 on level
    // 0 the numbers run from 0 to 6. Nodes are counted likewise.
    const int roads = first[0] + dir.GetLevelHeader(block, 0)->nRoads;
    const int nodes = firstNodes[0] + dir.GetLevelHeader(block, 0)->nNodes;
    for (int i = 0; i < roads; ++i) {
      sde::ST_NET_RUT r{};
      error = sde::EN_ERR_NONE;
      if (!net.GetRoad(block, i, r, error)) {
        failed = true;
        EXPECT_TRUE(error == sde::EN_ERR_NETREAD || error == sde::EN_ERR_MEMORY) << error;
        continue;
      }
      for (unsigned exitBit : {0u, 1u})
        for (int side : {0, 1}) {
          uint16_t entries[sde::CGIS_NetworkMainDataContainer::kMaxConnections];
          int n = 0;
          error = sde::EN_ERR_NONE;
          // 0 with the error still EN_ERR_NONE is an empty list, not a failure; that is why error
          // is reset before each call.
          if (!net.GetConnections(r, exitBit, side, n, entries, error) && error != sde::EN_ERR_NONE) failed = true;
        }
    }
    for (int i = 0; i < nodes; ++i) {
      sde::ST_NET_VTX v{};
      error = sde::EN_ERR_NONE;
      if (!net.GetNode(block, i, v, error)) failed = true;
    }
    net.ReleaseAll();
  }
  return failed;
}

TEST_F(RoadNetworkRoundTrip, DamagedCopiesGiveErrorsNotCrashes) {
  const std::string copies = device_.base() + "/mutated";
  // The copies are made from the stage, not from the file on the device, which the loop below
  // overwrites.
  compiledset::Shell(kMapmaker + " mutate " + stage_ + "/map/data.a12 " + copies + " >/dev/null");
  // The ones every reader must notice somewhere.
  const std::vector<std::string> mustFail = {
      "block-40000-roads", "block-count-overflow", "node-count-overflow", "table-offset-overflow", "leaf-past-table",
      "group-offset-overflow", "node-31-roads", "road-count-overflow", "network-offset-overflow", "trunc-network",
      "trunc-geometry", "trunc-levels", "trunc-128", "points-overflow", "road-part-overflow"};
  int files = 0;
  for (const auto& entry : fs::directory_iterator(copies)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++files;
    // The file is exchanged first and the path set again after it, so that the readers get the new
    // copy rather than what was opened before.
    device_.Put("SDMMC/Map/data.a12", compiledset::ReadFile(entry.path().string()));
    control_->SetMapPath("\\SDMMC\\Map", 1);
    const bool failed = ReadEverything(mng_);
    for (const std::string& what : mustFail)
      if (name == "data.a12." + what) {
        EXPECT_TRUE(failed) << "not noticed";
      }
  }
  // Fails when the compiler wrote no copies or few, which the loop alone would let pass.
  EXPECT_GT(files, 30);
}

// The fixture of the network details only fixtures give, compiled here
// (a few roads: a second or two) and read through every reader.
class RoadNetworkFixtureRoundTrip : public platform::testing::DeviceRootTest {
 public:
  RoadNetworkFixtureRoundTrip() : platform::testing::DeviceRootTest("corvane-a12x-") {}
  void TearDown() override {
    sde::CRouteMemoryPools::DeleteInstance();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
};

TEST_F(RoadNetworkFixtureRoundTrip, NetworkDetailsReadBackAsCompiled) {
  const std::string input =
      std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/tests/data/network-extras.json";
  const std::string stage = device_.base() + "/stage", dump = device_.base() + "/graph.json";
  compiledset::Shell(kMapmaker + " build --profile li --input " + input + " " + stage + " >/dev/null 2>&1");
  compiledset::Shell(kMapmaker + " dump --profile li --graph --input " + input + " >" + dump +
                     " 2>/dev/null");
  const json graph = json::parse(compiledset::ReadFile(dump), nullptr, false);
  ASSERT_FALSE(graph.is_discarded());
  fs::create_directories(device_.Host("SDMMC"));
  fs::copy(stage + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
  ASSERT_EQ(control->InitSDE("\\cfg", error), 1);
  control->SetMapPath("\\SDMMC\\Map", 1);
  auto* mng = static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA));
  ASSERT_NE(mng, nullptr);
  sde::CGIS_NetworkLoadForRPData dir(mng);
  ASSERT_EQ(dir.IsLoaded(), 1);
  sde::CGIS_NetworkMainDataContainer net(&dir);
  auto block = [](uint32_t id) { return static_cast<int>(id & 0x1FFFF); };
  auto number = [](uint32_t id) { return static_cast<int>(id >> 17); };

  // Type bits (inner link, divided carriageway, tunnel) and every connection
  // with its bits, the targets read through the second list where a node has one.
  std::map<std::pair<uint32_t, int>, std::vector<json>> connections;
  for (const json& c : graph["connections"])
    connections[{c["from"].get<uint32_t>(), c["exit"].get<int>()}].push_back(c);
  std::set<unsigned> types;
  size_t checked = 0;
  for (const json& want : graph["roads"]) {
    const uint32_t id = want["id"].get<uint32_t>();
    sde::ST_NET_RUT r{};
    ASSERT_EQ(net.GetRoad(block(id), number(id), r, error), 1);
    EXPECT_EQ((r.GetW12() >> 3) & 0xFFFFFFu, want["types"].get<unsigned>());
    types.insert(want["types"].get<unsigned>());
    for (unsigned exitBit : {1u, 0u}) {
      uint16_t entries[sde::CGIS_NetworkMainDataContainer::kMaxConnections];
      int n = 0;
      net.GetConnections(r, exitBit, sde::CGIS_NetworkMainDataContainer::SIDE_FORWARD, n, entries, error);
      const auto it = connections.find({id, static_cast<int>(exitBit)});
      ASSERT_EQ(static_cast<size_t>(n), it == connections.end() ? 0u : it->second.size());
      sde::ST_NET_VTX at{};
      ASSERT_EQ(net.GetNode(block(id), exitBit ? r.GetStartNode() : r.GetEndNode(), at, error), 1);
      for (int k = 0; k < n; ++k, ++checked) {
        const json& c = it->second[k];
        // Bit 10 of the node flags tells that the node has a second list; the entry's place then
        // counts in that list, and looking it up in roads could give another target.
        const bool second = (at.GetFlags() & (1u << 10)) != 0;
        EXPECT_EQ(second ? at.second[entries[k] & 15] : at.roads[entries[k] & 15], c["to"].get<uint32_t>());
        // These are the upper bits of the entry. 0x7600, for example, is extra 1, service 1, voice
        // 1, junction 1 and toll 1: 0x7600 >> 14 = 1 and (0x7600 >> 10) & 3 = 29 & 3 = 1.
        EXPECT_EQ((entries[k] >> 10) & 3u, c["junction"].get<unsigned>());
        EXPECT_EQ((entries[k] >> 12) & 1u, c["voice"].get<unsigned>());
        EXPECT_EQ((entries[k] >> 13) & 1u, c["service"].get<unsigned>());
        EXPECT_EQ(entries[k] >> 14, c["extra"].get<unsigned>());
        EXPECT_EQ((entries[k] >> 9) & 1u, c["toll"].get<unsigned>());
      }
    }
  }
  EXPECT_EQ(checked, graph["connections"].size());
  // Looks for whole masks, so each of the three types needs a road that has that type bit and no
  // other.
  EXPECT_TRUE(types.count(1u << 4) && types.count(1u << 2) && types.count(1u << 15))
      << "inner, divided, tunnel";

  // Substitute nodes and second lists, through the container and the road loader.
  ASSERT_EQ(graph["nodes"].size(), 2u);
  auto* loader = static_cast<sde::CGIS_LoadForRut*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_RUT));
  int roadCount = 0, nodeCount = 0;
  sde::CNetRutForMatch* rs = nullptr;
  sde::CNetVtxForMatch* ns = nullptr;
  // One block is loaded for both nodes, and ns is indexed by the number alone below, so the nodes
  // of the fixture must lie in the same block.
  const int sheet = block(graph["nodes"][0]["node"].get<uint32_t>());
  ASSERT_EQ(loader->LoadNetRut(sheet, roadCount, rs, nodeCount, ns, nullptr, error), 1);
  for (const json& want : graph["nodes"]) {
    const uint32_t id = want["node"].get<uint32_t>();
    sde::ST_NET_VTX v{};
    ASSERT_EQ(net.GetNode(block(id), number(id), v, error), 1);
    const uint32_t substitute =
        want["substitute"].is_null() ? 0xFFFFFFFFu : want["substitute"].get<uint32_t>();
    EXPECT_EQ(v.nSubstitute, substitute);
    EXPECT_EQ(ns[number(id)].GetSubstituteID(), substitute);
    ASSERT_EQ(v.nSecond, want["second"].size());
    for (size_t k = 0; k < want["second"].size(); ++k)
      EXPECT_EQ(v.second[k], want["second"][k].get<uint32_t>());
  }
  sde::CGIS_LoadForRut::FreeNetRuts(rs, ns, nodeCount, nullptr);

  // The turn barred at times: both entries kept with their periods; the
  // first period's qualifier ends the scan, so the turn is open now.
  ASSERT_EQ(graph["restrictions"].size(), 2u);
  sde::CGIS_NetworkPathInfo settings;
  settings.SetRouteStart({0, 0}, 2);
  for (const json& want : graph["restrictions"]) {
    const uint32_t id = want["road"].get<uint32_t>();
    sde::ST_NET_RUT r{};
    ASSERT_EQ(net.GetRoad(block(id), number(id), r, error), 1);
    const bool forward = want["side"] == "forward";
    ASSERT_EQ(forward ? r.nForward : r.nBackward, 1);
    const auto& entry = forward ? r.forward[0] : r.backward[0];
    ASSERT_EQ(entry.nPeriods, want["periods"].size());
    for (size_t k = 0; k < want["periods"].size(); ++k) {
      // A period in the dump is start time, start qualifier, end time; the qualifier of the end is
      // not compared.
      EXPECT_EQ(entry.start[k].nTime, want["periods"][k][0].get<uint32_t>());
      EXPECT_EQ(entry.start[k].nQualifier, want["periods"][k][1].get<uint32_t>());
      EXPECT_EQ(entry.end[k].nTime, want["periods"][k][2].get<uint32_t>());
    }
    EXPECT_EQ(sde::CGIS_NetworkMainDataContainer::IsTimeRestricted(
                  r, want["partner"].get<uint32_t>(), {0, 0},
                  forward ? sde::CGIS_NetworkMainDataContainer::SIDE_FORWARD
                          : sde::CGIS_NetworkMainDataContainer::SIDE_BACKWARD,
                  &settings),
              0);
  }
  net.ReleaseAll();

  // Geometry items through the road cache, expansion tables by key.
  sde::CGIS_NetworkRoadCache cache(&dir);
  ASSERT_EQ(graph["guidance"].size(), 1u);
  for (const json& want : graph["guidance"]) {
    sde::ST_NET_RUTOBJ* o = cache.GetRoadObject(want["road"].get<uint32_t>(), error);
    ASSERT_NE(o, nullptr) << error;
    ASSERT_EQ(static_cast<size_t>(o->GetSignCount()), want["signs"].size());
    for (const json& sign : want["signs"]) {
      // Signs, pictures and lists name a road by its number without the block. Of a 32-bit id 15
      // bits are left for the number, so the cast to 16 bits loses nothing.
      const sde::ST_NET_SIGN* got = o->FindSign(static_cast<uint16_t>(number(sign[0].get<uint32_t>())));
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->nValue, sign[1].get<unsigned>());
      const std::string text = sign[2].get<std::string>();
      // Widens char by char, which is right for ASCII only; the fixture's sign texts must keep to
      // it.
      EXPECT_EQ(std::wstring(got->text), std::wstring(text.begin(), text.end()));
    }
    ASSERT_EQ(static_cast<size_t>(o->GetPictureCount()), want["pictures"].size());
    for (const json& picture : want["pictures"]) {
      const sde::ST_NET_PICREC* got =
          o->FindRecord12(static_cast<uint32_t>(number(picture[0].get<uint32_t>())));
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->nPicture, picture[1].get<int32_t>());
      EXPECT_EQ(got->nArrow, picture[2].get<int32_t>());
    }
    ASSERT_EQ(static_cast<size_t>(o->GetFirstListCount()), want["voice"].size());
    // Only membership is asked for here, while the toll list below must also have the dump's
    // order, as its index is compared.
    for (const json& road : want["voice"])
      EXPECT_EQ(o->InFirstList(static_cast<uint16_t>(number(road.get<uint32_t>()))), 1);
    ASSERT_EQ(static_cast<size_t>(o->GetSecondListCount()), want["toll"].size());
    for (size_t k = 0; k < want["toll"].size(); ++k)
      EXPECT_EQ(o->IndexInSecondList(static_cast<uint16_t>(number(want["toll"][k].get<uint32_t>()))),
                static_cast<int>(k));
    // High half first and in lower case, to match the dump's string: byte 0x21 becomes "21".
    std::string lanes;
    for (int k = 0; k < o->nLaneBytes; ++k) {
      static const char* kHex = "0123456789abcdef";
      lanes += kHex[o->pLanes[k] >> 4], lanes += kHex[o->pLanes[k] & 15];
    }
    EXPECT_EQ(lanes, want["lanes"].get<std::string>());
    EXPECT_EQ(std::wstring(o->GetName()), L"Westgasse") << "the full name from the road name file";
  }
  ASSERT_EQ(graph["expansions"].size(), 2u);
  for (const json& want : graph["expansions"]) {
    const uint32_t first = want["first"].get<uint32_t>(), second = want["second"].get<uint32_t>();
    int n = 0;
    // The key is two road numbers, and the block is taken from the first alone; the items likewise
    // hold a road number, not an id.
    const sde::ST_NET_EXPITEM* items = cache.GetExpansion(block(first), static_cast<uint16_t>(number(first)),
                                                          static_cast<uint16_t>(number(second)), n, error);
    ASSERT_EQ(static_cast<size_t>(n), want["items"].size());
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(items[k].nRoad, number(want["items"][k][0].get<uint32_t>()));
      EXPECT_EQ(items[k].nFlags, want["items"][k][1].get<unsigned>());
    }
  }
  cache.Release();
}

}  // namespace
