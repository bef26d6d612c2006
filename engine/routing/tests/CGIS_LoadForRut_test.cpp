/*
 * CGIS_LoadForRut_test.cpp — the road loader (loader kind 4) on the
 * hand-laid grid in both layouts: geometry records, network roads and
 * nodes, the record classes' accessors and copies, loads from four
 * threads, and damaged files giving an error without a crash.
 */
#include "sde/CGIS_LoadForRut.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NetworkFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "sde/CBlockMemoryMng.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CRutObject.h"

namespace {

using namespace network_test;
using sde::CGIS_FeaRut;
using sde::CGIS_LoadForRut;
using sde::CNetRutForMatch;
using sde::CNetVtxForMatch;
using sde::EnSysErrorCode;

/* A block read by both loads, flattened for comparison. */
struct Flat {
  // Carries the first load's result until the second one overwrites it, so 1 at the end means that
  // both loads succeeded.
  int ok = 0;
  EnSysErrorCode error = sde::EN_ERR_NONE;
  // Geometry lines first, then roads, then nodes. A failed network load leaves the geometry lines
  // here, so check ok before reading them.
  std::vector<std::string> roads;  // one line per road / node
  bool operator==(const Flat& o) const { return ok == o.ok && error == o.error && roads == o.roads; }
};

// Runs the geometry load, then the network load, and turns their records into text, so that a
// result can be compared after the records are freed. A null memory takes the records from the
// engine heap. The same memory must go to the load and to its free call.
Flat Load(CGIS_LoadForRut* loader, int block, sde::IMemoryMng* memory = nullptr) {
  Flat f;
  int count = 0, roadCount = 0, nodeCount = 0;
  CGIS_FeaRut* fea = nullptr;
  CNetRutForMatch* roads = nullptr;
  CNetVtxForMatch* nodes = nullptr;
  f.ok = loader->LoadFeaRut(block, count, fea, memory, f.error);
  for (int i = 0; f.ok && i < count; ++i) {
    std::string s = "fea " + std::to_string(fea[i].GetRutID()) + " n" + std::to_string(fea[i].GetPtNum()) + " name" +
                    std::to_string(fea[i].GetNameOffset()) + " '" + fea[i].GetShortName() + "'";
    for (int k = 0; k < fea[i].GetPtNum(); ++k)
      s += " " + std::to_string(fea[i].GetPtList()[k].x) + "," + std::to_string(fea[i].GetPtList()[k].y);
    f.roads.push_back(s);
  }
  // Freed before ok is looked at, so the early return below needs no cleanup of its own. The
  // strings above are already copies.
  CGIS_LoadForRut::FreeFeaRuts(fea, count, memory);
  // After a failed geometry load the network load is not tried, so error stays that of the first
  // failure.
  if (!f.ok) return f;
  f.ok = loader->LoadNetRut(block, roadCount, roads, nodeCount, nodes, memory, f.error);
  for (int i = 0; f.ok && i < roadCount; ++i) {
    const CNetRutForMatch& r = roads[i];
    // Start and end nodes appear as numbers within the block, while the road's own ID is the full
    // value: road 131072 prints "1-2", and those nodes print as 131072 and 262144.
    f.roads.push_back("rut " + std::to_string(r.GetID()) + " " + std::to_string(r.GetRutStartVtxID()) + "-" +
                      std::to_string(r.GetRutEndVtxID()) + " len" + std::to_string(r.GetRutLength()) + " dir" +
                      std::to_string(r.GetRutDirection()) + " cls" + std::to_string(r.GetRutLevel()) + " attr" +
                      std::to_string(r.GetRutAttr()));
  }
  for (int i = 0; f.ok && i < nodeCount; ++i) {
    const CNetVtxForMatch& v = nodes[i];
    std::string s = "vtx " + std::to_string(v.GetID()) + " " + std::to_string(v.GetPosition().x) + "," +
                    std::to_string(v.GetPosition().y) + " f" + std::to_string(v.GetFlags()) + " p" +
                    std::to_string(v.GetEdgeRutIDValue()) + " s" + std::to_string(v.GetSubstituteID()) + " [";
    // Full road IDs, each followed by a space, hence the blank before the closing bracket in the
    // expected lines.
    for (int k = 0; k < v.GetVRutNum(); ++k) s += std::to_string(v.GetRutIDValue(k)) + " ";
    f.roads.push_back(s + "]");
  }
  CGIS_LoadForRut::FreeNetRuts(roads, nodes, nodeCount, memory);
  return f;
}

class RoadLoaderTest : public mapdata_test::MapDataTest {
 protected:
  // Hides the base class's template of the same name. The tests call it after opening the map
  // data, and again for each newly opened set.
  CGIS_LoadForRut* Loader() { return MapDataTest::Loader<CGIS_LoadForRut>(sde::EN_LOADER_RUT); }
  // Writes a national data set around the given a12 file and opens it. It may be called again
  // within one test, which replaces the file and reopens the data.
  void National(const std::string& file) {
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.a12", file);
    Open(1);
  }
};

// Checks every record of block 0. An ID is the number within the block times 131072, plus the
// block: 262144 is number 2 of block 0, and the edge road "p1" is number 0 of block 1. 4294967295
// (0xFFFFFFFF) stands for no ID, name offset -1 for no name.
TEST_F(RoadLoaderTest, NationalBlockThroughBothLoads) {
  National(GridNational());
  // Must stop the test when null, since Load calls through the pointer unchecked.
  ASSERT_NE(Loader(), nullptr) << "registered as loader kind 4";
  const Flat f = Load(Loader(), 0);
  ASSERT_EQ(f.ok, 1);
  const std::vector<std::string> expected = {
      "fea 0 n3 name7 'B28' 100,100 150,130 200,200",
      "fea 131072 n2 name-1 '' 200,200 1000,200",
      "fea 262144 n2 name-1 '' 200,100 200,200",
      "rut 0 0-1 len120 dir0 cls2 attr1",
      "rut 131072 1-2 len800 dir2 cls3 attr0",
      "rut 262144 3-1 len90 dir0 cls6 attr0",
      "vtx 0 100,100 f0 p4294967295 s4294967295 [0 ]",
      "vtx 131072 200,200 f1 p4294967295 s4294967295 [0 131072 262144 ]",
      "vtx 262144 1000,200 f0 p1 s4294967295 [131072 ]",
      "vtx 393216 200,100 f0 p4294967295 s4294967295 [262144 ]",
  };
  EXPECT_EQ(f.roads, expected);
  const Flat empty = Load(Loader(), 2);
  EXPECT_EQ(empty.ok, 1) << "a block without roads loads empty";
  EXPECT_TRUE(empty.roads.empty());
  // The same records from an arena as from the engine heap.
  sde::CBlockMemoryMng arena;
  ASSERT_TRUE(arena.Create(1 << 16));
  EXPECT_EQ(Load(Loader(), 0, &arena), f);
}

/* The route directory keeps the file open while map matching and the
 * search load blocks: both read it at once. */
TEST_F(RoadLoaderTest, LoadsWhileTheRouteDirectoryHoldsTheFile) {
  National(GridNational());
  // Stays alive to the end of the test, so the block load and the second directory below both meet
  // a file that is already in use.
  sde::CGIS_NetworkLoadForRPData dir(Mng());
  ASSERT_EQ(dir.IsLoaded(), 1);
  EXPECT_EQ(Load(Loader(), 1).ok, 1);
  sde::CGIS_NetworkLoadForRPData second(Mng());
  EXPECT_EQ(second.IsLoaded(), 1);
}

TEST_F(RoadLoaderTest, NodeFlagsSubstituteAndSecondList) {
  std::vector<NetBlock> blocks = GridBlocks();
  // Replaces node 1 of block 1 with one that has a substitute node and a second road list. The
  // substitute Id(1, 5) reads back as 5 * 131072 + 1 = 655361.
  blocks[1].level[4].nodes[1] = Node(1, {1300, 200}, {0}, 2, kNone, Id(1, 5), {0});
  FileSpec spec;
  spec.tree = GridTree();
  spec.groups = NationalGroups({{3}, {3}, {3}, {3}, {3}});
  National(BuildFile(spec, blocks));
  const Flat f = Load(Loader(), 1);
  ASSERT_EQ(f.ok, 1);
  // Nodes are written last and in order, so back() is the block's last node: 1 * 131072 + 1 =
  // 131073. Its road list "[1 ]" is road 0 of block 1.
  EXPECT_EQ(f.roads.back(), "vtx 131073 1300,200 f7 p4294967295 s655361 [1 ]");
}

TEST_F(RoadLoaderTest, RecordCopiesAndRoadObject) {
  National(GridNational());
  int count = 0, roadCount = 0, nodeCount = 0;
  CGIS_FeaRut* fea = nullptr;
  CNetRutForMatch* roads = nullptr;
  CNetVtxForMatch* nodes = nullptr;
  EnSysErrorCode error = sde::EN_ERR_NONE;
  ASSERT_EQ(Loader()->LoadFeaRut(0, count, fea, nullptr, error), 1);
  ASSERT_EQ(Loader()->LoadNetRut(0, roadCount, roads, nodeCount, nodes, nullptr, error), 1);
  // A separate object that is released through DeleteRutObj, not by the free call for the geometry
  // records.
  sde::CRutObject* obj = fea[0].ToRutObject();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetRutID(), 0u);
  EXPECT_EQ(obj->GetPtNum(), 3);
  EXPECT_EQ(obj->GetPtList()[2].y, 200);
  EXPECT_EQ(obj->GetNameOffset(), 7);
  EXPECT_STREQ(obj->GetRoadText(), "B28");
  sde::CRutObject::DeleteRutObj(obj);
  CNetVtxForMatch* copy = nodes[1].Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetRutIDValue(0), 0xFFFFFFFFu);
  EXPECT_EQ(copy->GetVRutNum(), 3);
  // GetRutID gives the number within the block, GetRutIDValue the full ID: the third road is 2
  // here and 262144 there.
  EXPECT_EQ(copy->GetRutID(2), 2);
  // Freed before the copy is read again: a copy that shared its source's road list would now point
  // to released memory.
  CGIS_LoadForRut::FreeNetRuts(roads, nodes, nodeCount, nullptr);
  EXPECT_EQ(copy->GetRutID(1), 1) << "the copy owns its road list";
  delete copy;
  // The temporary is gone at the end of this statement, so the checks below read the clone alone.
  // A default record has the "no ID" value.
  CNetRutForMatch* road = CNetRutForMatch().Clone();
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->GetID(), 0xFFFFFFFFu);
  delete road;
  CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
}

TEST_F(RoadLoaderTest, FourThreadsLoadWhatOneThreadLoads) {
  National(GridNational());
  CGIS_LoadForRut* loader = Loader();
  // One block for each thread. Threads 0 and 2 share block 0, so the same block is also read by
  // two threads at once.
  const int blocks[] = {0, 1, 0, 3};
  std::vector<Flat> single;
  for (int b : blocks) single.push_back(Load(loader, b));
  // Sized before the threads start and not resized after; each thread appends only to its own
  // element, so no lock is needed. The results are compared after the join.
  std::vector<std::vector<Flat>> got(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) got[t].push_back(Load(loader, blocks[t]));
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t)
    for (const Flat& f : got[t]) ASSERT_EQ(f, single[t]) << "thread " << t;
}

/* The local layout: base file with levels 3, 4; set "oberland" lists
 * blocks {0, 2}, "unterland" {2, 1}; block 2 belongs to the first. */
TEST_F(RoadLoaderTest, LocalLayoutReadsBaseAndSetFiles) {
  std::vector<NetBlock> blocks = GridBlocks();
  // Block 2 gets a level-2 road in each set's file; oberland's must win.
  NetRoad own{0, 0, 1, W6(4, 3, 4, 3, 0), W8(11), 0, "", {{10, 1010}, {20, 1010}}, -1, "O", 0, ""};
  NetRoad other = own;
  other.shortName = "U";
  const FileSpec base = LocalBaseSpec(), set = LocalSetSpec();
  // Copies of the blocks, in the order in which data.f1 lists them for the set: block 2 is ober[1]
  // but unter[0]. The road added to the copies does not reach the base file, which is built from
  // the unchanged blocks.
  std::vector<NetBlock> ober = {blocks[0], blocks[2]};
  ober[1].level[2].roads = {own};
  ober[1].level[2].nodes = {Node(0, {10, 1010}, {0}), Node(1, {20, 1010}, {0})};
  std::vector<NetBlock> unter = {blocks[2], blocks[1]};
  unter[0].level[2].roads = {other};
  unter[0].level[2].nodes = ober[1].level[2].nodes;
  Put("basemap/data.a12", BuildFile(base, blocks));
  Put("basemap/data.f1", mapdata_test::DataF1({{"oberland", {0, 2}}, {"unterland", {2, 1}}}));
  Put("oberland/data.a12", BuildFile(set, ober));
  Put("unterland/data.a12", BuildFile(set, unter));
  Open(0);
  ASSERT_EQ(Mng()->IsNationMapLoad(), 0);
  const Flat f0 = Load(Loader(), 0);
  ASSERT_EQ(f0.ok, 1);
  EXPECT_EQ(f0.roads[2], "fea 262144 n2 name-1 '' 200,100 200,200") << "level 0 from oberland";
  const Flat f2 = Load(Loader(), 2);
  ASSERT_EQ(f2.ok, 1);
  ASSERT_FALSE(f2.roads.empty());
  EXPECT_EQ(f2.roads[0], "fea 2 n2 name-1 'O' 10,1010 20,1010") << "the first set listing the block wins";
  // Level 3 from the base file; the block is in no set.
  const Flat f3 = Load(Loader(), 3);
  ASSERT_EQ(f3.ok, 1);
  EXPECT_EQ(f3.roads[0], "fea 3 n2 name-1 '' 1100,1100 1150,1100");
}

TEST_F(RoadLoaderTest, MissingFilesGiveError2) {
  Put("dg.ini", "[map_data_path]\r\n");
  Open(1);
  EXPECT_EQ(Load(Loader(), 0).error, sde::EN_ERR_FILE);
  Put("basemap/data.a12", BuildFile(FileSpec{28, {3, 4}, true, GridTree(), LocalGroups({{}, {}, {}, {}}), 0},
                                    GridBlocks()));
  Put("basemap/data.f1", mapdata_test::DataF1({{"oberland", {0}}}));
  // Puts a file into the set's folder without a data.a12, so the base file and the block list are
  // there and only the set's file is missing.
  Put("oberland/x", "");
  Open(0);
  const Flat f = Load(Loader(), 0);
  EXPECT_EQ(f.ok, 0);
  EXPECT_EQ(f.error, sde::EN_ERR_FILE) << "the set's data.a12 is missing";
}

TEST_F(RoadLoaderTest, DamagedBlocksGiveError4) {
  Layout lay;
  const std::string good = GridNational(&lay);
  // Block 0, level 4: network section at netAt[16], geometry at geoAt[16].
  const uint32_t net = lay.netAt[16], geo = lay.geoAt[16];
  // Level headers are 20 bytes each, indexed by 4 * level + block: level 4 of block 0 is index 16,
  // 320 bytes in.
  const uint32_t header = lay.levelHeaders + 20 * 16;
  // Both helpers overwrite bytes in place, lowest byte first, and never lengthen the string: the
  // position must lie inside the file.
  auto put16 = [](std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Each case damages one place. In the network section road records take 20 bytes; this level has
  // two, so nodes start at net + 40, 16 bytes each. In a node, the road count sits above the low
  // two bits of the field at +2, and the offset of its road list is at +12, counted from the
  // section's start.
  struct Case {
    const char* legend;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"truncated in the first section", [&](std::string& f) { f.resize(net + 30); }},
      {"block entry's level header past the file", [&](std::string& f) { put32(f, lay.table + 20 + 16, 0xFFFFFF00u); }},
      {"block table offset past the file", [&](std::string& f) { put32(f, 180, 0x7FFFFFF0); }},
      {"block index past the block count", [&](std::string& f) { put32(f, 152, 0); }},
      {"road number outside its level", [&](std::string& f) { put16(f, net, 9); }},
      {"road number twice", [&](std::string& f) { put16(f, net + 20, 0); }},
      {"end node past the block's nodes", [&](std::string& f) { put16(f, net + 4, 40); }},
      {"node with 31 roads", [&](std::string& f) { put16(f, net + 40 + 16 + 2, static_cast<uint16_t>(31 << 2)); }},
      {"node road list past the section", [&](std::string& f) { put32(f, net + 40 + 16 + 12, 0xFFFFFFF0u); }},
      {"node road number past the block's roads",
       [&](std::string& f) {
         // The low half of the first node's list offset. The unsigned casts matter: a byte of 0x80
         // or more would otherwise be extended with its sign and spoil the sum.
         const uint32_t var = static_cast<unsigned char>(f[net + 40 + 12]) | static_cast<unsigned char>(f[net + 40 + 13]) << 8;
         put16(f, net + var, 77);
       }},
      {"geometry data offset past the section", [&](std::string& f) { put32(f, geo + 16, 0x7FFFFFFF); }},
      {"point count past the section", [&](std::string& f) { put16(f, geo + 2, 0x1FFF); }},
      {"geometry road number outside its level", [&](std::string& f) { put16(f, geo + 20, 5); }},
      {"level header section size overflow", [&](std::string& f) { put32(f, header + 8, 0xFFFFFFFFu); }},
      {"two levels of 20,000 roads", [&](std::string& f) {
         // Both levels point their two sections at one appended region, large enough for 20,000
         // records of 20 bytes. Each level fits the file by itself; together they claim 40,000
         // roads, while an ID has 15 bits above the block's 17, enough for 32,768 numbers.
         const uint32_t region = static_cast<uint32_t>(f.size());
         f.append(400016, '\0');
         for (int level : {3, 4}) {
           const size_t h = lay.levelHeaders + 20 * (4 * level + 2);
           put16(f, h, 20000);
           put32(f, h + 4, region);
           put32(f, h + 8, 400000);
           put32(f, h + 12, region);
           put32(f, h + 16, 400000);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A fresh copy for each case, so that damage does not add up.
    std::string file = good;
    c.damage(file);
    National(file);
    // The header patch above is made for block 2 (index 4 * level + 2); the other cases damage
    // what a load of block 0 reads.
    const int block = std::string(c.legend) == "two levels of 20,000 roads" ? 2 : 0;
    const Flat f = Load(Loader(), block);
    EXPECT_EQ(f.ok, 0);
    EXPECT_EQ(f.error, sde::EN_ERR_NETREAD);
  }
}

}  // namespace
