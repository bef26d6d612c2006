/*
 * CGIS_MapManager_test.cpp — user maps keyed by id (ids may repeat),
 * iteration on empty and filled managers, map info defaults.
 */
#include "sde/CGIS_MapManager.h"

#include <gtest/gtest.h>

namespace sde {
namespace {

TEST(CGIS_MapManager, MapsByIdAndIteration) {
  CGIS_MapManager mng;
  // An empty manager answers lookups and iteration with null, and deleting an unknown id does
  // nothing.
  EXPECT_EQ(mng.GetFirstMap(), nullptr);
  EXPECT_EQ(mng.GetNextMap(), nullptr);
  EXPECT_EQ(mng.GetMap(0), nullptr);
  mng.DeleteMap(0);

  CGIS_GeoMap* a = mng.CreateMap(1);
  CGIS_GeoMap* b = mng.CreateMap(1);
  CGIS_GeoMap* c = mng.CreateMap(2);
  ASSERT_TRUE(a && b && c);
  // Both a and b have id 1: lookup gives the one created first, but iteration still visits both.
  EXPECT_EQ(mng.GetMap(1), a);
  EXPECT_EQ(mng.GetFirstMap(), a);
  EXPECT_EQ(mng.GetNextMap(), b);
  EXPECT_EQ(mng.GetNextMap(), c);
  EXPECT_EQ(mng.GetNextMap(), nullptr);

  mng.DeleteMap(1);
  // One call deletes one map, so b now answers for id 1 and two maps remain.
  EXPECT_EQ(mng.GetMap(1), b);
  EXPECT_EQ(mng.GetMapCount(), 2);
  // The added layer gives DeleteAllMap a map with contents to destroy, not just empty ones.
  c->GetLayerMng()->CreateLayer(5);
  mng.DeleteAllMap();
  EXPECT_EQ(mng.GetMapCount(), 0);
  EXPECT_EQ(mng.GetFirstMap(), nullptr);
}

TEST(CGIS_MapManager, NewMapInfoDefaults) {
  CGIS_MapManager mng;
  CGIS_MapInfo* info = mng.CreateMap(3)->GetMapInfo();
  EXPECT_EQ(info->GetMapId(), 3);
  CGIS_MapInfo fresh;
  EXPECT_EQ(fresh.GetMapId(), -1);
  EXPECT_EQ(fresh.GetLayerNum(), 0);
  EXPECT_EQ(fresh.GetBreadthCount(), 0);
  EXPECT_EQ(fresh.GetMapName(), nullptr);
  const ST_GEO_RECT r = fresh.GetMapRect();
  // The default covers nearly the whole int range, with top the larger y. The limits are
  // symmetric, one short of the lowest int.
  EXPECT_EQ(r.left, -2147483647);
  EXPECT_EQ(r.top, 2147483647);
  EXPECT_EQ(r.right, 2147483647);
  EXPECT_EQ(r.bottom, -2147483647);
  fresh.SetMapRect(ST_GEO_RECT{1, 4, 3, 2});
  EXPECT_EQ(fresh.GetMapRect().top, 4);
}

}  // namespace
}  // namespace sde
