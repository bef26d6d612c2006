// Test support of the area tests: a fresh device root per test with the
// user-data folder and the card root, the settings and both stores released
// around it; the map engine on the compiled Liechtenstein set; points made
// from degrees.
#ifndef PROGRAM_MAPNAV_AREA_TESTS_AREATESTSUPPORT_H
#define PROGRAM_MAPNAV_AREA_TESTS_AREATESTSUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CAreaDB.h"
#include "CAreaKml.h"
#include "CAreaPolygon.h"
#include "CBrowMapView.h"
#include "CControlCenter.h"
#include "CNaviSession.h"
#include "CUserDataProxy.h"
#include "platform/Clock.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/MadeOnce.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"

namespace areatest {

class AreaTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
    CControlCenter::ReleaseInstance();
    device_.Put("ResidentFlash/UserData/Config/.keep", "");
    device_.Put("SDMMC/.keep", "");
  }
  void TearDown() override {
    CAreaKml::Release();
    CAreaDB::ReleaseInstance();
    CControlCenter::ReleaseInstance();
    platform::clock::Reset();
    DeviceRootTest::TearDown();
  }
  std::string DbHost() const { return device_.Host("ResidentFlash/UserData/User.data"); }
};

// The engine started on the demo data set made once for the build tree
// (its fixtures set.li and cfgimages; a test fails when it could not be
// made), every map shown, day colours.  The singletons that hold layers or views of the
// engine are released before it stops.
class AreaEngineTest : public AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    ASSERT_TRUE(platform::testing::CopyDemoDataSet(device_.root())) << "the demo data set could not be made";
    engine_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode code = sde::EN_ERR_NONE;
    ASSERT_TRUE(engine_->InitSDE("\\APP\\cfg2", code));
    engine_->SetMapPath("\\SDMMC\\Map", 1);
    auto* data = static_cast<sde::CMapDataMng*>(engine_->GetSysTool(sde::EN_TOOL_MAPDATA));
    ASSERT_NE(data, nullptr);
    for (int map = 0; map <= 3; ++map) data->GetMapSetting()->SetDspMap(map);
    ASSERT_TRUE(sde::VL_Dsp_SetMapViewCfg("NorDayColor", "NorNorLevel", code));
  }
  void TearDown() override {
    CUserDataProxy::ReleaseInstance();
    CNaviSession::ReleaseInstance();
    CBrowMapView::ReleaseInstance();
    if (engine_) engine_->UninitSDE();
    AreaTest::TearDown();
  }

  sde::CSDEControler* engine_ = nullptr;
};

// The OGC KML 2.2 schema kept in the tree's data folder.
inline std::string KmlSchema() { return std::string(CORVANE_DATA_DIR) + "/schema/ogckml22.xsd"; }

inline CGeoPt Pt(double lon, double lat, double alt = 0) {
  CGeoPt pt;
  pt.SetGpsPos(lat, lon, alt, false);
  return pt;
}

// Collects every point (track method).
inline void Fill(CAreaPolygon& polygon, const std::vector<ST_AREA_POINT>& pts) {
  for (const ST_AREA_POINT& p : pts) polygon.AddPoint(Pt(p.lon, p.lat, p.alt), 1);
}

// A closed walk of n points around an ellipse of half-axes a, b degrees
// centred on (lon, lat), slightly irregular so no two records are alike.
inline std::vector<ST_AREA_POINT> Walk(int n, double lon, double lat, double a, double b, unsigned seed = 1) {
  std::vector<ST_AREA_POINT> pts;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * 3.14159265358979 * i / n;
    const double wobble =
        1 + 0.02 * (((seed * 2654435761u + static_cast<unsigned>(i) * 40503u) >> 8) % 100) / 100.0;
    pts.push_back(ST_AREA_POINT{static_cast<float>(lon + a * wobble * std::cos(t)),
                                static_cast<float>(lat + b * wobble * std::sin(t)),
                                static_cast<float>(400 + i % 50)});
  }
  return pts;
}

}  // namespace areatest

#endif  // PROGRAM_MAPNAV_AREA_TESTS_AREATESTSUPPORT_H
