/*
 * VL_MapDataApi_test.cpp — the plain display and map-data functions: the
 * order of the data refresh (recorded by fake route and search tools), the
 * loaded-data list, vehicle selection, and a missing engine.
 */
#include "sde/VL_MapDataApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFixture.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_MapContainer.h"

namespace {

using mapdata_test::MapDataTest;

// Shared by the hooks and the tests. The hooks are lambdas without captures, so what they record
// has to go to a variable at namespace scope, and the tests compare its lines to check the order
// of calls.
std::vector<std::string> g_log;

// Adds nothing to the interface. It only lets the route and query kinds have an instance, and the
// recording is done by the hooks, which ignore the tool they are given.
struct FakeTool : sde::IGIS_Tool {};
sde::IGIS_Tool* MakeFake(sde::CSDEControler*) { return new FakeTool; }

sde::CMapDataMng* Mng() {
  return static_cast<sde::CMapDataMng*>(sde::CSDEControler::GetSDEControl()->GetSysTool(sde::EN_TOOL_MAPDATA));
}
// Builds one log line from the engine's state at the moment of the call, such as "route stop
// refreshing gen 4 national". The display layer is peeked at, so logging never creates it, and
// without it the word "refreshing" is left out. The map-data tool must exist, as its pointer is
// used unchecked.
std::string State(const char* what) {
  auto* layers = static_cast<sde::CDspLayerMng*>(
      sde::CSDEControler::GetSDEControl()->PeekSysTool(sde::EN_TOOL_DSPLAYER));
  return std::string(what) + (layers && layers->IsRefreshing() ? " refreshing" : "") + " gen " +
         std::to_string(Mng()->GetDataGeneration()) + (Mng()->IsNationMapLoad() ? " national" : "");
}

class ApiTest : public MapDataTest {
 protected:
  // Registering a factory creates no tool. Each test decides which fakes exist by asking for them
  // with GetSysTool.
  void SetUp() override {
    MapDataTest::SetUp();
    g_log.clear();
    sde::VL_SetMapUseHooks(sde::EN_TOOL_ROUTE, [](sde::IGIS_Tool*) { g_log.push_back(State("route stop")); },
                           [](sde::IGIS_Tool*) { g_log.push_back(State("route start")); });
    sde::VL_SetMapUseHooks(sde::EN_TOOL_QUERY, [](sde::IGIS_Tool*) { g_log.push_back(State("query stop")); },
                           [](sde::IGIS_Tool*) { g_log.push_back(State("query start")); });
    sde::CSDEControler::RegisterToolFactory(sde::EN_TOOL_ROUTE, MakeFake);
    sde::CSDEControler::RegisterToolFactory(sde::EN_TOOL_QUERY, MakeFake);
  }
  // The hooks are cleared before the base teardown, so nothing it does can write to the log. The
  // factories go after it.
  void TearDown() override {
    sde::VL_SetMapUseHooks(sde::EN_TOOL_ROUTE, nullptr, nullptr);
    sde::VL_SetMapUseHooks(sde::EN_TOOL_QUERY, nullptr, nullptr);
    MapDataTest::TearDown();
    sde::CSDEControler::RegisterToolFactory(sde::EN_TOOL_ROUTE, nullptr);
    sde::CSDEControler::RegisterToolFactory(sde::EN_TOOL_QUERY, nullptr);
  }
};

TEST_F(ApiTest, RefreshStopsUsersRebuildsThenStartsThem) {
  Put("dg.ini", "[map_data_path]\r\n[tmp_data_path]\r\n");
  Open(1);
  // Must exist before the refresh, or State could not report "refreshing".
  control_->GetSysTool(sde::EN_TOOL_DSPLAYER);
  control_->GetSysTool(sde::EN_TOOL_ROUTE);
  // Read before the refresh: the stop hook must still see this generation and the start hook the
  // next, which proves the rebuild lies between them.
  const unsigned before = Mng()->GetDataGeneration();
  const std::string g0 = std::to_string(before), g1 = std::to_string(before + 1);
  VL_MapData_StartRefreshData();
  VL_MapData_EndRefreshData();
  EXPECT_EQ(g_log, (std::vector<std::string>{"route stop refreshing gen " + g0 + " national",
                                             "route start gen " + g1 + " national"}))
      << "the search tool does not exist, so it is neither asked nor made";
  EXPECT_EQ(control_->PeekSysTool(sde::EN_TOOL_QUERY), nullptr);

  control_->GetSysTool(sde::EN_TOOL_QUERY);
  g_log.clear();
  VL_MapData_StartRefreshData();
  VL_MapData_EndRefreshData();
  ASSERT_EQ(g_log.size(), 4u);
  // Only the prefixes are compared, 21 and 11 characters long, because the generation number
  // follows. Positions 1 and 3 show that both stops come before the query tool starts again.
  EXPECT_EQ(g_log[1].substr(0, 21), "query stop refreshing");
  EXPECT_EQ(g_log[3].substr(0, 11), "query start");
}

TEST_F(ApiTest, BlockMapInfoListsModesAndDataSets) {
  ST_MAP_LOADINFO* list = nullptr;
  int count = -1;
  Open(0);
  VL_MapData_GetBlockMapInfo(list, count);
  // The two modes always lead the list, so data sets start at index 2.
  ASSERT_EQ(count, 2) << "no data sets";
  EXPECT_STREQ(list[0].name, "map");
  EXPECT_EQ(list[0].flag, 0);
  EXPECT_STREQ(list[1].name, "basemap");

  Put("basemap/data.f1", mapdata_test::DataF1({{"alpha", {0}}, {"beta", {1}}}));
  // Writing a file creates the folder alpha. Beta is listed without a folder, hence flags 1 and 0
  // below.
  Put("alpha/x", "");
  Open(0);
  VL_MapData_GetBlockMapInfo(list, count);
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(list[2].name, "alpha");
  EXPECT_EQ(list[2].flag, 1);
  EXPECT_STREQ(list[3].name, "beta");
  EXPECT_EQ(list[3].flag, 0);
}

TEST_F(ApiTest, CurrentVehicleByNameOrPath) {
  // The picture's width tells which archive was read: 3 for a.zip, 7 for b.zip.
  const auto pack = [](int width) {
    return mapdata_test::Zip({{"3d.bmp", mapdata_test::Bmp(width, 1, 24, [](int, int) { return 0x123456u; })}});
  };
  device_.Put("SDMMC/cars/a.zip", pack(3));
  device_.Put("SDMMC/other/b.zip", pack(7));
  ASSERT_EQ(sde::VL_Dsp_SetVehicleFolder("\\SDMMC\\cars"), 1);
  auto* icons = static_cast<sde::CGIS_LoadForMapIcon*>(
      Mng()->GetMapContainer()->GetLoader(sde::EN_LOADER_MAPICON));
  int w = 0, h = 0;
  sde::VL_Dsp_SetCurrentVehicle("a.zip");
  ASSERT_EQ(icons->GetIconSize(w, h, 6 << 16), 1) << "a plain name is a set in the vehicle folder";
  EXPECT_EQ(w, 3);
  sde::VL_Dsp_SetCurrentVehicle("\\SDMMC\\other\\b.zip");
  ASSERT_EQ(icons->GetIconSize(w, h, 6 << 16), 1) << "a path is used as given";
  EXPECT_EQ(w, 7);
  EXPECT_EQ(VL_CFG_GetDisUnit(), EN_VL_DISUNIT_METRIC);
  VL_CFG_SetDisUnit(EN_VL_DISUNIT_IMPERIAL);
  EXPECT_EQ(VL_CFG_GetDisUnit(), EN_VL_DISUNIT_IMPERIAL);
  VL_CFG_SetDisUnit(EN_VL_DISUNIT_METRIC);
}

TEST(ApiWithoutEngine, EverythingAnswersNothing) {
  sde::UnregisterMapDataTools();
  // Junk values, never dereferenced, show that the call itself resets both outputs.
  ST_MAP_LOADINFO* list = reinterpret_cast<ST_MAP_LOADINFO*>(1);
  int count = 5;
  VL_MapData_GetBlockMapInfo(list, count);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  VL_MapData_StartRefreshData();
  VL_MapData_EndRefreshData();
  EXPECT_EQ(sde::VL_Dsp_SetVehicleFolder("\\SDMMC"), 0);
  sde::ST_VL_VehicleInfo* sets = nullptr;
  sde::VL_Dsp_GetVehicleInfo(sets, count);
  EXPECT_EQ(count, 0);
  sde::EnSysErrorCode error{};
  EXPECT_EQ(sde::VL_Dsp_SetMapViewCfg("day", "detail", error), 0);
  if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
  // Later tests in the same process need the tools registered again.
  sde::RegisterMapDataTools();
}

}  // namespace
