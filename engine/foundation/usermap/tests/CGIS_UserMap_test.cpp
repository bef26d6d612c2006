/*
 * CGIS_UserMap_test.cpp — route features from the user map, and the user
 * map the map-data tool holds.
 */
#include "sde/CGIS_UserMap.h"

#include <gtest/gtest.h>

#include "sde/CGIS_FeatureRoute.h"

namespace sde {
namespace {

TEST(CGIS_UserMap, LayerTypeZeroMakesARouteFeature) {
  CGIS_UserMap map;
  void* made = map.CreateFeature(7, EN_USERMAP_ROUTE);
  ASSERT_NE(made, nullptr);
  CGIS_FeatureRoute* route = static_cast<CGIS_FeatureRoute*>(made);
  EXPECT_EQ(route->GetId(), 7);
  EXPECT_EQ(route->GetFeatureType(), EN_GEOOBJ_ROUTE);
  EXPECT_EQ(route->GetFeatureBaseType(), EN_GEOBASE_LINE);
  ASSERT_NE(route->GetNetworkRoute(), nullptr);
  map.DeleteFeature(made);  // with its network route (ASan)
  map.DeleteFeature(nullptr);

  for (int type : {1, 2, -1, 1000})
    EXPECT_EQ(map.CreateFeature(1, static_cast<tagENUSERMAPLAYERTYPE>(type)), nullptr) << "type " << type;
}

}  // namespace
}  // namespace sde
