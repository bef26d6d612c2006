/*
 * CGIS_LayerManager_test.cpp — layers keyed by id (ids may repeat),
 * deletion and iteration, also on an empty manager and while iterating.
 */
#include "sde/CGIS_LayerManager.h"

#include <gtest/gtest.h>

#include "sde/CGIS_GeoMap.h"

namespace sde {
namespace {

TEST(CGIS_LayerManager, DuplicateIdsResolveToTheFirst) {
  CGIS_LayerManager mng;
  CGIS_MapLayer* first = mng.CreateLayer(4);
  CGIS_MapLayer* second = mng.CreateLayer(4);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetLayerInfo()->GetLayerID(), 4);
  EXPECT_EQ(mng.GetLayer(4), first);
  mng.DeleteLayer(4);
  EXPECT_EQ(mng.GetLayer(4), second);
  mng.DeleteLayer(4);
  EXPECT_EQ(mng.GetLayer(4), nullptr);
  mng.DeleteLayer(4);  // none left: nothing
  EXPECT_EQ(mng.GetLayerCount(), 0);
}

TEST(CGIS_LayerManager, IteratesInCreationOrder) {
  CGIS_LayerManager mng;
  EXPECT_EQ(mng.GetFistLayer(), nullptr);
  EXPECT_EQ(mng.GetNextLayer(), nullptr);

  CGIS_MapLayer* a = mng.CreateLayer(1);
  CGIS_MapLayer* b = mng.CreateLayer(2);
  CGIS_MapLayer* c = mng.CreateLayer(3);
  EXPECT_EQ(mng.GetFistLayer(), a);
  mng.DeleteLayer(2);  // the layer under the cursor: iteration goes on
  EXPECT_EQ(mng.GetNextLayer(), c);
  EXPECT_EQ(mng.GetNextLayer(), nullptr);
  EXPECT_EQ(mng.GetNextLayer(), nullptr);
  (void)b;

  mng.DeleteAllLayer();
  EXPECT_EQ(mng.GetNextLayer(), nullptr);
  EXPECT_EQ(mng.GetFistLayer(), nullptr);
}

TEST(CGIS_LayerManager, GeoMapOwnsItsLayersAndInfo) {
  CGIS_GeoMap* map = new CGIS_GeoMap;
  CGIS_MapLayer* layer = map->GetLayerMng()->CreateLayer(7);
  ASSERT_NE(layer, nullptr);
  CGIS_BaseFeaPoint pt;
  layer->AddObject(&pt);  // not owned: survives the map
  map->GetMapInfo()->SetMapName(L"user");
  EXPECT_EQ(map->GetMapInfo()->GetMapId(), -1);
  delete map;  // deletes the layer and the name (checked by the sanitizer)
  EXPECT_EQ(pt.GetId(), -1);
}

}  // namespace
}  // namespace sde
