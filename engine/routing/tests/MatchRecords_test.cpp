/*
 * MatchRecords_test.cpp — the map matcher's road records: the block cache
 * over a hand-laid network file (lookups, the eviction sequence, a failing
 * load after an eviction), copies of network nodes, and the table-based
 * angles against std::atan2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "NetworkFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "sde/CNetBlockCache.h"
#include "sde/MatchAngle.h"

namespace {

using namespace network_test;
using sde::CNetBlockCache;
using sde::CNetVtxForMatch;

const double kPi = std::acos(-1.0);

/* The grid's four blocks and four empty ones after them (indexes 4..7). */
std::string EightBlocks() {
  std::vector<NetBlock> blocks = GridBlocks();
  for (uint16_t i = 4; i < 8; ++i) {
    NetBlock b;
    b.id = static_cast<uint16_t>(10 + i);
    b.rect = Rect(2000 + 1000 * i, 0, 3000 + 1000 * i, 1000);
    blocks.push_back(b);
  }
  FileSpec spec;
  spec.tree = GridTree();
  spec.groups = NationalGroups({{7}, {7}, {7}, {7}, {7}});
  return BuildFile(spec, blocks);
}

class BlockCacheTest : public mapdata_test::MapDataTest {
 protected:
  void SetUp() override {
    mapdata_test::MapDataTest::SetUp();
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.a12", EightBlocks());
    Open(1);
  }
  static std::set<uint32_t> Cached(const CNetBlockCache& cache) {
    std::set<uint32_t> ids;
    for (uint32_t b = 0; b < 16; ++b)
      if (cache.IsCached(b)) ids.insert(b);
    return ids;
  }
};

TEST_F(BlockCacheTest, RecordsOfACachedBlock) {
  CNetBlockCache cache(Mng());
  const uint32_t ids[] = {0};
  ASSERT_TRUE(cache.Require(1, ids));
  ASSERT_NE(cache.GetRoad(0, 0), nullptr);
  EXPECT_EQ(cache.GetRoad(0, 0)->GetPtNum(), 3);
  EXPECT_STREQ(cache.GetRoad(0, 0)->GetShortName(), "B28");
  EXPECT_EQ(cache.GetNetRoad(0, 1)->GetRutLength(), 800u);
  EXPECT_EQ(cache.GetRoadDirection(0, 1), 2u);
  EXPECT_EQ(cache.GetNode(0, 1)->GetVRutNum(), 3);
  // Beyond the counts, or in a block not cached: nothing.
  EXPECT_EQ(cache.GetRoad(0, 3), nullptr);
  EXPECT_EQ(cache.GetNetRoad(0, 3), nullptr);
  EXPECT_EQ(cache.GetNode(0, 4), nullptr);
  EXPECT_EQ(cache.GetRoad(1, 0), nullptr);
  EXPECT_EQ(cache.GetRoadDirection(1, 0), 0u);
  std::vector<uint32_t> seen;
  cache.ForEachRoad([&](const sde::CGIS_FeaRut& fea, const sde::CNetRutForMatch& net) {
    EXPECT_EQ(fea.GetRutID(), net.GetID());
    seen.push_back(fea.GetRutID());
    return true;
  });
  EXPECT_EQ(seen, (std::vector<uint32_t>{Id(0, 0), Id(0, 1), Id(0, 2)}));
  EXPECT_FALSE(cache.Require(2, nullptr));
  EXPECT_TRUE(cache.Require(0, nullptr));
}

TEST_F(BlockCacheTest, EvictsOneStaleBlockPerRequest) {
  CNetBlockCache cache(Mng());
  const uint32_t first[] = {0, 1, 2, 3}, second[] = {4, 5, 6, 7};
  ASSERT_TRUE(cache.Require(4, first));
  EXPECT_EQ(cache.GetLoadCount(), 4);
  ASSERT_TRUE(cache.Require(4, first));
  EXPECT_EQ(cache.GetLoadCount(), 4) << "the same four blocks again load nothing";
  ASSERT_TRUE(cache.Require(4, second));
  EXPECT_EQ(cache.GetLoadCount(), 8);
  EXPECT_EQ(cache.GetBlockCount(), 7) << "one old block left";
  // The stale ones leave one a request until only the requested remain.
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(cache.Require(4, second));
  EXPECT_EQ(Cached(cache), (std::set<uint32_t>{4, 5, 6, 7}));
  EXPECT_EQ(cache.GetLoadCount(), 8);
}

/* The owner hears of an eviction before the block is freed, also when the
 * load that follows fails; under ASan a record read after the free would
 * be caught. */
TEST_F(BlockCacheTest, EvictionIsHeardBeforeTheBlockIsFreedAndAFailedLoadKeepsTheRest) {
  struct Owner {
    CNetBlockCache* cache;
    const sde::CGIS_FeaRut* current = nullptr;
    std::vector<uint32_t> evicted;
    int pointsSeen = -1;
  } owner;
  CNetBlockCache cache(Mng());
  owner.cache = &cache;
  cache.SetEvictHandler(
      [](uint32_t block, void* user) {
        Owner* o = static_cast<Owner*>(user);
        o->evicted.push_back(block);
        // Still readable here; the owner drops its reference.
        if (o->current && o->current->GetBreadthID() == block) {
          o->pointsSeen = o->current->GetPtNum();
          o->current = nullptr;
        }
      },
      &owner);
  const uint32_t first[] = {0}, failing[] = {1, 99};
  ASSERT_TRUE(cache.Require(1, first));
  owner.current = cache.GetRoad(0, 0);
  EXPECT_FALSE(cache.Require(2, failing));
  EXPECT_EQ(owner.evicted, (std::vector<uint32_t>{0}));
  EXPECT_EQ(owner.pointsSeen, 3);
  EXPECT_EQ(owner.current, nullptr);
  EXPECT_EQ(Cached(cache), (std::set<uint32_t>{1})) << "the block loaded before the failure stays";
  CNetBlockCache none(nullptr);
  sde::CSDEControler::GetSDEControl()->UninitSDE();
  EXPECT_FALSE(none.LoadBlock(0)) << "no engine, no road loader";
}

/* A copied or assigned node owns its road list: both free theirs, and a
 * copy outlives its block (ASan reports a shared list's double free). */
TEST_F(BlockCacheTest, NodeCopiesOwnTheirRoadLists) {
  CNetBlockCache cache(Mng());
  const uint32_t ids[] = {0};
  ASSERT_TRUE(cache.Require(1, ids));
  const CNetVtxForMatch& junction = *cache.GetNode(0, 1);
  CNetVtxForMatch copied(junction), assigned, chained;
  assigned = junction;
  chained = assigned;
  assigned = CNetVtxForMatch();  // frees its own list only
  chained = chained;
  CNetVtxForMatch* cloned = junction.Clone();
  ASSERT_NE(cloned, nullptr);
  cache.Clear();
  for (const CNetVtxForMatch* v : std::vector<const CNetVtxForMatch*>{&copied, &chained, cloned}) {
    ASSERT_EQ(v->GetVRutNum(), 3);
    EXPECT_EQ(v->GetRutIDValue(2), Id(0, 2));
    EXPECT_EQ(v->GetRutID(1), 1);
    // Beyond the list: all bits.
    EXPECT_EQ(v->GetRutID(3), 0xFFFF);
    EXPECT_EQ(v->GetRutIDValue(-1), 0xFFFFFFFFu);
  }
  EXPECT_EQ(assigned.GetVRutNum(), 0);
  EXPECT_EQ(assigned.GetRutID(0), 0xFFFF);
  delete cloned;
}

TEST(MatchAngles, TableArcTangentAgainstTheLibrary) {
  const double* t = sde::MatchAngleTable();
  EXPECT_EQ(t[0], 0.0);
  EXPECT_NEAR(t[90], 1.0, 1e-15);
  EXPECT_EQ(sde::MatchTableAtan(0), 0.0);
  EXPECT_NEAR(sde::MatchTableAtan(1), 45.0, 1e-12);
  EXPECT_NEAR(sde::MatchTableAtan(-1), -45.0, 1e-12);
  EXPECT_NEAR(sde::MatchTableAtan(1e9), 90.0, 1e-6);
  double worst = 0;
  for (int i = -4000; i <= 4000; ++i) {
    const double x = std::sinh(i / 400.0);  // dense near 0, out to ±11000
    worst = std::max(worst, std::fabs(sde::MatchTableAtan(x) - std::atan(x) * 180 / kPi));
  }
  EXPECT_LT(worst, 0.002);
  worst = 0;
  for (int k = 0; k < 7200; ++k) {
    const double a = k * 0.05 + 0.013, dx = std::cos(a * kPi / 180) * 37, dy = std::sin(a * kPi / 180) * 37;
    const double got = sde::MatchTableAtan2(dy, dx), want = std::atan2(dy, dx) * 180 / kPi;
    worst = std::max(worst, std::fabs(got - want));
    ASSERT_GT(got, -180.0);
    ASSERT_LE(got, 180.0);
  }
  EXPECT_LT(worst, 0.002);
}

TEST(MatchAngles, AxesAndTheNullVector) {
  struct Case {
    double dy, dx, atan2;
  };
  const Case cases[] = {{0, 5, 0}, {5, 0, 90}, {0, -5, 180}, {-5, 0, -90}, {0, 0, 0}, {1e-40, -1e-40, 0}};
  for (const Case& c : cases) EXPECT_EQ(sde::MatchTableAtan2(c.dy, c.dx), c.atan2) << c.dy << " " << c.dx;
  struct Line {
    double x1, y1, x2, y2, angle;
  };
  // The direction from the second point to the first.
  const Line lines[] = {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 90}, {-1, 0, 0, 0, 180}, {0, -1, 0, 0, 270},
                        {10, 10, 0, 0, 45}, {952001, 4713000, 952000, 4713001, 315}};
  for (const Line& l : lines)
    EXPECT_NEAR(sde::MatchLineAngle(l.x1, l.y1, l.x2, l.y2), l.angle, 1e-9) << l.x1 << "," << l.y1;
}

}  // namespace
