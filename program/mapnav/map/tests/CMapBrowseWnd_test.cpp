// The map browse screen on the compiled Liechtenstein set: the cursor under
// the arrow keys, zoom limits, measuring and its readout, Enter over a road
// and over waypoints of a "User.data" fixture, the data strip, the
// readout's distance and bearing against GeographicLib, a waypoint drawn
// with its symbol from the demo device's pictures, and the demo's waypoints
// named clear of both map pages' own parts.
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "CBrowMapView.h"
#include "CDataFieldCtrl.h"
#include "CGisDataDB.h"
#include "CGpsDataHub.h"
#include "CIconManage.h"
#include "CMapBrowseWnd.h"
#include "CNaviMapView.h"
#include "CNaviMapWnd.h"
#include "CNaviSession.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "GisCalc.h"
#include "CRouteMgr.h"
#include "CRoutePersistence.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "CWptMgr.h"
#include "CWptPersistence.h"
#include "NaviTestSupport.h"
#include "OutdoorScreenTest.h"
#include "UserScreenKit.h"
#include "platform/Cp936.h"
#include "platform/testing/MadeOnce.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CSDEControler.h"
#include "sde/CSdeFont.h"
#include "sde/VL_MapDataApi.h"

// The engine view under the navigation page's view, which keeps it private.
struct MapViewTestAccess {
  static sde::CMapView* Of(CNaviMapView* view) { return view->GetMapView(); }
};

namespace {

namespace fs = std::filesystem;

// The sphere of the engine's distances: one arc-minute is 1852 m.
constexpr double kRadius = 1852.0 * 60 * 180 / M_PI;

TEST(MapBrowseReadout, DistanceAndBearingAgreeWithTheSphere) {
  const GeographicLib::Geodesic sphere(kRadius, 0);
  const sde::ST_GEO_PTXY vaduz{952100, 4714100};
  struct Case {
    const char* name;
    int dx, dy;  // 1e-5 degree
  } const cases[] = {
      {"north-east, where the plane angle is off by ten degrees", 1000, 1000},
      {"due east", 2500, 0},
      {"due south", 0, -1800},
      {"west-north-west", -3000, 900},
      {"south-west, a few metres", -7, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sde::ST_GEO_PTXY to{vaduz.x + c.dx, vaduz.y + c.dy};
    double s12 = 0, azi1 = 0, azi2 = 0;
    sphere.Inverse(vaduz.y / 1e5, vaduz.x / 1e5, to.y / 1e5, to.x / 1e5, s12, azi1, azi2);
    const double metres = GisCalcDist(vaduz.x, vaduz.y, to.x, to.y);
    EXPECT_NEAR(metres, s12, s12 * 0.005);
    const std::wstring bearing = CMapBrowseWnd::BearingText(vaduz, to);
    ASSERT_EQ(bearing.back(), L'°');
    const int shown = std::stoi(bearing.substr(0, bearing.size() - 1));
    const double want = std::fmod(azi1 + 360, 360);
    EXPECT_LE(std::fabs(shown - want), 1.0) << shown << " vs " << want;
  }
  EXPECT_EQ(CMapBrowseWnd::BearingText(vaduz, vaduz), L"0°");
}

// The waypoint editor's stand-in: records what it was handed.
std::wstring g_edited;
sde::ST_GEO_PTXY g_editedAt{};
class WptEditStandIn : public settingstest::Plain, public userscreens::IWptReceiver {
 public:
  using Plain::Plain;
  void SetWaypoint(const CWayPt& wpt, int mode) override {
    const wchar_t* name = const_cast<CWayPt&>(wpt).GetName();
    g_edited = (name ? name : L"") + std::wstring(L"/") + std::to_wstring(mode);
    g_editedAt = wpt.GetPoint();
  }
};

// A name longer than the 39 characters the cursor's record holds, and the
// part of it that record keeps.
const char kLongName[] = "Fürst-Franz-Josef-Strasse Nord Parkplatz";
const wchar_t kLongNameW[] = L"Fürst-Franz-Josef-Strasse Nord Parkplatz";
const char kLongNameCut[] = "Fürst-Franz-Josef-Strasse Nord Parkplat";

class MapBrowseTest : public outdoorscreentest::OutdoorScreenTest {
 protected:
  void SetUp() override {
    OutdoorScreenTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(std::string(CORVANE_TEST_SEARCH_LI) + "/out/map", device_.Host("SDMMC/Map"),
             fs::copy_options::recursive);
    // The engine on the compiled set, every display map shown, so the view
    // draws it and finds its roads and points under the cursor.
    sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode code = sde::EN_ERR_NONE;
    ASSERT_EQ(engine->InitSDE("\\cfg", code), 1);
    engine->SetMapPath("\\SDMMC\\Map", 1);
    auto* data = static_cast<sde::CMapDataMng*>(engine->GetSysTool(sde::EN_TOOL_MAPDATA));
    ASSERT_NE(data, nullptr);
    for (int map = 0; map <= 3; ++map) data->GetMapSetting()->SetDspMap(map);
    ASSERT_TRUE(sde::VL_Dsp_SetMapViewCfg("NorDayColor", "NorNorLevel", code));
    RegisterMapBrowseWnd();
    RegisterWndCreator(userscreens::kWndWptEdit,
                       [](CUWnd* p, int type) -> CBaseWnd* { return new WptEditStandIn(p, type); });
    g_edited.clear();
  }
  void TearDown() override {
    CWndMng::SetRecentreHook(nullptr);
    CNaviMapWnd::SetBrowseCentring(nullptr);
    OutdoorScreenTest::TearDown();
    // The user layers, the symbol folders' registration and the receiver
    // hub's position point belong to this engine, the user data to this device.
    CUserDataProxy::ReleaseInstance();
    CIconManage::ReleaseInstance();
    ReleaseGpsDataHub();
    CWptMgr::ReleaseInstance();
    CRouteMgr::ReleaseInstance();
    CWptPersisCreator::ReleaseInstance();
    CRoutePersisCreator::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
    sde::CSDEControler::GetSDEControl()->UninitSDE();
  }
  // Settings of this test, the position at Vaduz.
  void Settings(const std::string& extra) {
    Config("<GPSSection><LastPosX>47.141</LastPosX><LastPosY>9.521</LastPosY></GPSSection>" + extra);
  }
  static void Key(CMapBrowseWnd* w, UINT message, WPARAM key) { w->MessageDispatch(message, key, 0); }
  static void Press(CMapBrowseWnd* w, WPARAM key) {
    Key(w, WM_KEYDOWN, key);
    Key(w, WM_KEYUP, key);
  }
  // The kinds of the objects the view finds under the cursor, in order.
  static std::vector<int> KindsUnderCursor(CMapBrowseWnd* w) {
    int count = 0;
    const sde::tagSTCURSORSELINFO* infos = w->GetView()->GetCurSelInfo(count);
    std::vector<int> kinds;
    for (int i = 0; infos && i < count; ++i) kinds.push_back(infos[i].nKind);
    return kinds;
  }
  // Centres the map at level 1 on a point of the Landstrasse where the view
  // finds that road and nothing else under the cursor (the middle of two of
  // its nodes, from the demo drive's node list); that point, or false when
  // none qualifies.  The view looks under the cursor when it draws.
  static bool CursorOnRoad(CMapBrowseWnd* w, sde::ST_GEO_PTXY& at) {
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/program/demo/vaduz-drive.points");
    std::vector<std::pair<double, double>> nodes;
    for (std::string line; std::getline(in, line);) {
      double lat = 0, lon = 0;
      if (line[0] != '#' && std::sscanf(line.c_str(), "%lf %lf", &lat, &lon) == 2) nodes.emplace_back(lat, lon);
    }
    CBrowMapView* view = w->GetView();
    for (size_t i = 1; i < nodes.size(); ++i) {
      at = sde::ST_GEO_PTXY{static_cast<int>((nodes[i - 1].second + nodes[i].second) / 2 * 1e5),
                            static_cast<int>((nodes[i - 1].first + nodes[i].first) / 2 * 1e5)};
      view->SetScale(at, 1);
      w->CursorToCentre(true);
      if (KindsUnderCursor(w) == std::vector<int>{sde::EN_CURSEL_BASE_ROAD}) return true;
    }
    return false;
  }
 public:
  // Waypoints of these names at the point, written into "User.data" with
  // the sqlite3 shell and read back through the managers onto the map.
  // Waypoint i lies `apart` map units (1e-5 degree) east of the one before;
  // each has the symbol of that resource id.
  void WaypointFixture(const std::vector<std::string>& names, const sde::ST_GEO_PTXY& at, int apart = 0,
                       int icon = 0) {
    ASSERT_NE(CGisDataDB::Instance()->GetDB(), nullptr) << "User.data with its tables";
    std::string sql = "INSERT INTO wpt(name, icon, latitude, longitude, elevation, note, time, distance, range, "
                      "precision) VALUES";
    char row[160];
    // A third of a unit past the point, so that rounding and truncation
    // both give the point back.
    for (size_t i = 0; i < names.size(); ++i) {
      std::snprintf(row, sizeof row, "%s('%s', %d, %.8f, %.8f, 455, '', 1780000000, 0, 0, 0)", i ? "," : "",
                    names[i].c_str(), icon, (at.y + 0.3) / 1e5,
                    (at.x + 0.3 + apart * static_cast<int>(i)) / 1e5);
      sql += row;
    }
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand(
                     "sqlite3 '" + device_.Host("ResidentFlash/UserData/User.data") + "' \"" + sql + "\"", &out))
        << out;
    CWptMgr::ReleaseInstance();  // reads the store again
    ASSERT_EQ(CWptMgr::Instance()->GetCount(), static_cast<int>(names.size()));
    CUserDataProxy::Instance()->LoadWptRoute();
    CUserDataProxy::Instance()->SetLayerVisible(1, CUserDataProxy::kWptLayer);
  }
  static void DropWaypoints() {
    CUserDataProxy::Instance()->DelAllWpts();
    ASSERT_EQ(CWptMgr::Instance()->DeleteAll(), 0);
  }
  using OutdoorScreenTest::ActiveType;
  using OutdoorScreenTest::OnDisk;
  using OutdoorScreenTest::Show;
};

TEST_F(MapBrowseTest, ScriptedKeys) {
  struct Case {
    const char* name;
    std::string settings;
    std::function<void(MapBrowseTest&, CMapBrowseWnd*)> run;
  } const cases[] = {
      {"holding right: 2, 3, ... 10, then the edge shifts the map; the key-up resets the step", "",
       [](MapBrowseTest&, CMapBrowseWnd* w) {
         int x = w->GetCursorX();
         ASSERT_EQ(x, 120);
         const int steps[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 10, 10, 10};
         for (int step : steps) {
           Key(w, WM_KEYDOWN, VK_RIGHT);
           x = std::min(x + step, 230);
           EXPECT_EQ(w->GetCursorX(), x) << "step " << step;
         }
         EXPECT_EQ(w->GetCursorX(), 230) << "10 pixels from the right edge";
         Key(w, WM_KEYDOWN, VK_RIGHT);
         EXPECT_EQ(w->GetCursorX(), 230) << "the map shifts instead";
         Key(w, WM_KEYUP, VK_RIGHT);
         EXPECT_EQ(CMapBrowseWnd::GetCursorStep(), 2);
       }},
      {"four areas: the cursor stops at y 260", "",
       [](MapBrowseTest&, CMapBrowseWnd* w) {
         for (int i = 0; i < 30; ++i) Key(w, WM_KEYDOWN, VK_DOWN);
         Key(w, WM_KEYUP, VK_DOWN);
         EXPECT_EQ(w->GetCursorY(), 260);
       }},
      {"two areas: the cursor stops at y 285", "<MapSet><MapHide2DataRect>1</MapHide2DataRect></MapSet>",
       [](MapBrowseTest&, CMapBrowseWnd* w) {
         EXPECT_EQ(w->Strip().Height(), 50);
         for (int i = 0; i < 30; ++i) Key(w, WM_KEYDOWN, VK_DOWN);
         Key(w, WM_KEYUP, VK_DOWN);
         EXPECT_EQ(w->GetCursorY(), 285);
       }},
      {"map detail normal: zooming in stops at level 3; level 2 is raised on show",
       "<MapSet><MapDetail>1</MapDetail></MapSet>",
       [](MapBrowseTest&, CMapBrowseWnd* w) {
         EXPECT_EQ(w->GetMinLevel(), 3);
         for (int i = 0; i < 12; ++i) Key(w, WM_KEYUP, VK_F1);
         EXPECT_EQ(w->GetView()->GetCurSLevel(), 3);
         Key(w, WM_KEYUP, VK_F2);
         EXPECT_EQ(w->GetView()->GetCurSLevel(), 4);
         w->OnHide(0);
         w->GetView()->SetScale(w->GetView()->GetCurPt(), 2);
         w->OnShow(0);
         EXPECT_EQ(w->GetView()->GetCurSLevel(), 3);
       }},
      {"measuring from the cursor: zero distance and 0°", "",
       [](MapBrowseTest&, CMapBrowseWnd* w) {
         w->OnMenuCommand(CMapBrowseWnd::kCmdMeasure);
         EXPECT_TRUE(w->IsMeasuring());
         std::wstring distance, bearing, zero;
         w->FormatCursorReadout(distance, bearing);
         CUnitFormat::Instance()->FormatDistance(zero, 0.0, true);
         EXPECT_EQ(bearing, L"0°");
         EXPECT_EQ(distance, zero);
         Key(w, WM_KEYDOWN, VK_RIGHT);
         Key(w, WM_KEYUP, VK_RIGHT);
         w->FormatCursorReadout(distance, bearing);
         EXPECT_EQ(bearing, L"89°") << "2 pixels east: the initial azimuth just under 90, truncated";
         EXPECT_NE(distance, zero);
         w->OnMenuCommand(CMapBrowseWnd::kCmdMeasureEnd);
         EXPECT_FALSE(w->IsMeasuring());
       }},
      {"Enter over one road only: nothing happens", "",
       [](MapBrowseTest& t, CMapBrowseWnd* w) {
         g_edited.clear();
         sde::ST_GEO_PTXY at{};
         ASSERT_TRUE(CursorOnRoad(w, at)) << "a road in the middle of Vaduz";
         ASSERT_EQ(KindsUnderCursor(w), std::vector<int>{sde::EN_CURSEL_BASE_ROAD});
         Press(w, VK_RETURN);
         EXPECT_EQ(w->ChoiceList().GetStateVisable(), 0);
         EXPECT_EQ(w->GetPoi(), nullptr);
         EXPECT_EQ(g_edited, L"");
         EXPECT_EQ(t.ActiveType(), CMapBrowseWnd::kType);
       }},
      {"Enter over two waypoints and a road offers the two waypoints only; choosing one edits a copy of it", "",
       [](MapBrowseTest& t, CMapBrowseWnd* w) {
         sde::ST_GEO_PTXY at{};
         ASSERT_TRUE(CursorOnRoad(w, at));
         t.WaypointFixture({"甲点", "乙点"}, at);
         Press(w, VK_LEFT);
         Press(w, VK_RIGHT);
         const std::vector<int> kinds = KindsUnderCursor(w);
         EXPECT_EQ(std::count(kinds.begin(), kinds.end(), sde::EN_CURSEL_USER_POINT), 2);
         EXPECT_EQ(std::count(kinds.begin(), kinds.end(), sde::EN_CURSEL_BASE_ROAD), 1);
         Press(w, VK_RETURN);
         ASSERT_EQ(w->ChoiceList().GetStateVisable(), 1);
         ASSERT_EQ(w->ChoiceList().GetCount(), 2);
         std::vector<std::wstring> rows{w->ChoiceList().GetRows()[0].text, w->ChoiceList().GetRows()[1].text};
         const std::wstring second = rows[1];
         std::sort(rows.begin(), rows.end());
         EXPECT_EQ(rows, (std::vector<std::wstring>{L"乙点", L"甲点"}));
         w->ChoiceList().MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
         w->ChoiceList().MessageDispatch(WM_KEYUP, VK_RETURN, 0);
         EXPECT_EQ(g_edited, second + L"/1");
         EXPECT_EQ(t.ActiveType(), userscreens::kWndWptEdit);
         DropWaypoints();
       }},
      {"Enter over a waypoint of a 40-character name edits that waypoint, not the one the cut name names", "",
       [](MapBrowseTest& t, CMapBrowseWnd* w) {
         sde::ST_GEO_PTXY at{};
         ASSERT_TRUE(CursorOnRoad(w, at));
         // The second, a kilometre east, is named what the cursor keeps of the first.
         t.WaypointFixture({kLongName, kLongNameCut}, at, 1500);
         Press(w, VK_LEFT);
         Press(w, VK_RIGHT);
         g_edited.clear();
         Press(w, VK_RETURN);
         EXPECT_EQ(w->ChoiceList().GetStateVisable(), 0);
         EXPECT_EQ(g_edited, std::wstring(kLongNameW) + L"/1");
         EXPECT_EQ(g_editedAt.x, at.x);
         EXPECT_EQ(g_editedAt.y, at.y);
         EXPECT_EQ(t.ActiveType(), userscreens::kWndWptEdit);
         DropWaypoints();
       }},
      {"the choice list shows a 40-character name whole, and choosing it edits that waypoint", "",
       [](MapBrowseTest& t, CMapBrowseWnd* w) {
         sde::ST_GEO_PTXY at{};
         ASSERT_TRUE(CursorOnRoad(w, at));
         t.WaypointFixture({kLongName, "W1"}, at);
         Press(w, VK_LEFT);
         Press(w, VK_RIGHT);
         Press(w, VK_RETURN);
         CPopupListCtrl& list = w->ChoiceList();
         ASSERT_EQ(list.GetStateVisable(), 1);
         ASSERT_EQ(list.GetCount(), 2);
         int row = -1;
         for (int i = 0; i < 2; ++i)
           if (list.GetRows()[static_cast<size_t>(i)].text == kLongNameW) row = i;
         ASSERT_GE(row, 0) << "the whole name among the rows";
         for (int i = 0; i < row; ++i) list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
         g_edited.clear();
         list.MessageDispatch(WM_KEYUP, VK_RETURN, 0);
         EXPECT_EQ(g_edited, std::wstring(kLongNameW) + L"/1");
         EXPECT_EQ(g_editedAt.x, at.x);
         DropWaypoints();
       }},
      {"seven waypoints: the choice list shows six rows above the four cells and scrolls to the seventh", "",
       [](MapBrowseTest& t, CMapBrowseWnd* w) {
         sde::ST_GEO_PTXY at{};
         ASSERT_TRUE(CursorOnRoad(w, at));
         t.WaypointFixture({"W1", "W2", "W3", "W4", "W5", "W6", "W7"}, at);
         Press(w, VK_LEFT);
         Press(w, VK_RIGHT);
         Press(w, VK_RETURN);
         CPopupListCtrl& list = w->ChoiceList();
         ASSERT_EQ(list.GetStateVisable(), 1);
         ASSERT_EQ(list.GetCount(), 7);
         RECT r{};
         list.GetRect(r);
         EXPECT_EQ(r.bottom - r.top, 6 * CPopupListCtrl::kRowHeight + 2);
         EXPECT_LE(r.bottom, 320 - w->Strip().Height()) << "clear of the data cells";
         for (int i = 0; i < 5; ++i) list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
         EXPECT_EQ(list.GetFirstVisible(), 0) << "the sixth row is still in view";
         list.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
         EXPECT_EQ(list.GetFirstVisible(), 1);
         const std::wstring last = list.GetRows()[6].text;
         list.MessageDispatch(WM_KEYUP, VK_RETURN, 0);
         EXPECT_EQ(g_edited, last + L"/1");
         DropWaypoints();
       }},
      {"F3 while editing the strip saves and leaves the screen open", "",
       [](MapBrowseTest& t, CMapBrowseWnd* w) {
         w->OnMenuCommand(CMapDataStrip::kCmdEdit);
         ASSERT_TRUE(w->Strip().Editing());
         w->Strip().Cell(0)->SetKind(4, false);
         w->MessageProc(WM_KEYUP, VK_F3, 0);
         EXPECT_FALSE(w->Strip().Editing());
         EXPECT_EQ(t.ActiveType(), 16);
         EXPECT_EQ(w->Strip().EditCommand(), CMapDataStrip::kCmdEdit);
         EXPECT_EQ(t.OnDisk("MapSet/MapNaviDataType"), std::to_string(0x0C0B0A04));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.settings);
    auto* w = Show<CMapBrowseWnd>(16);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetView(), nullptr) << "the engine view of the compiled set";
    c.run(*this, w);
    mng_->GoToPage(1, false);
  }
}

// The demo device's symbol pictures (scripts/device-tree.sh): a waypoint
// is drawn on the map with the symbol it has, centred on its point.
TEST_F(MapBrowseTest, WaypointDrawnWithItsSymbolFromTheDemoDevice) {
  const std::string demo = platform::testing::DemoDevice();
  ASSERT_FALSE(demo.empty()) << "the demo device";
  fs::copy(demo + "/APP/icon", device_.Host("APP/icon"), fs::copy_options::recursive);
  Settings("");
  auto* w = Show<CMapBrowseWnd>(16);
  ASSERT_NE(w, nullptr);
  sde::ST_GEO_PTXY at{};
  ASSERT_TRUE(CursorOnRoad(w, at));
  // Resource 505, the seventh flag: a white flag on purple, its neighbours
  // blue and brown.
  WaypointFixture({"甲点"}, at, 0, 505);
  sde::CMapView* view = w->GetView()->GetMapView();
  view->SetShowCursor(0);
  const sde::tagRECT_I r = *w->GetView()->GetViewRect();
  const int width = r.right - r.left, height = r.bottom - r.top, pitch = 3 * width;
  std::vector<unsigned char> pixels(static_cast<size_t>(height) * pitch);
  sde::tagUIDRAW target{width, height, 24, pitch, pixels.data()};
  view->SetReDrawAll();
  view->DrawMapThread(&target);
  int x = 0, y = 0;
  view->XyMapToView(at.x, at.y, x, y);
  ASSERT_TRUE(x >= 10 && y >= 10 && x + 10 <= width && y + 10 <= height) << x << "," << y;
  auto near = [&](int px, int py, int red, int green, int blue) {
    const unsigned char* p = &pixels[static_cast<size_t>(py) * pitch + 3 * px];  // B, G, R
    return std::abs(p[2] - red) <= 16 && std::abs(p[1] - green) <= 16 && std::abs(p[0] - blue) <= 16;
  };
  // The 20-pixel tile: purple at its left and right edges halfway down,
  // the white flag inside.
  EXPECT_TRUE(near(x - 9, y, 0x78, 0x50, 0xB7)) << "the tile's left edge";
  EXPECT_TRUE(near(x + 8, y, 0x78, 0x50, 0xB7)) << "the tile's right edge";
  int white = 0;
  for (int py = y - 7; py < y + 7; ++py)
    for (int px = x - 7; px < x + 7; ++px) white += near(px, py, 255, 255, 255);
  EXPECT_GE(white, 20) << "the flag";
  DropWaypoints();
  // Every symbol the picker offers has its picture.
  auto* data =
      static_cast<sde::CMapDataMng*>(sde::CSDEControler::GetSDEControl()->GetSysTool(sde::EN_TOOL_MAPDATA));
  auto* loader =
      static_cast<sde::CGIS_LoadForMapIcon*>(data->GetMapContainer()->GetLoader(sde::EN_LOADER_MAPICON));
  ASSERT_NE(loader, nullptr);
  CIconManage* icons = CIconManage::Instance();
  for (int g = 0; g < icons->GetGroupCnt(); ++g)
    for (int i = 0; i < icons->GetIconCnt(g); ++i)
      EXPECT_NE(loader->GetMapIcon(icons->GetMapIconIDByIndex(g, i)), nullptr)
          << "group " << g << ", index " << i;
}

// The demo device's waypoints and routes at the map pages' six scales
// (250 m, 421 m, 673 m, 1 km, 1.7 km and 2.5 km on the scale bar), in
// Chinese and in English: no symbol is drawn under the readout's band or
// the navigation header, the cells, the vehicle marker or the cursor's
// tip; every name lies where the screen shows the map, two pixels clear of
// those and of the cursor, off the compass and the scale bar, a quarter
// row nearer its own symbol than any other; every route label keeps off
// the same parts; and every symbol drawn is named but those listed for
// the scale, each with its reason, for which the test finds every place
// within the name's reach taken.  While the demo drive moves and turns
// the navigation page's map, no name moves from one frame to the next
// while its place stays free.
class MapPagesNamesTest : public MapBrowseTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    MapBrowseTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string demo = platform::testing::DemoDevice();
    ASSERT_FALSE(demo.empty()) << "the demo device";
    fs::copy(demo + "/APP/icon", device_.Host("APP/icon"), fs::copy_options::recursive);
    // The map's font, so names have their drawn size.
    fs::create_directories(device_.Host("cfg"));
    fs::copy_file(demo + "/APP/cfg2/YH2312E.ttf", device_.Host("cfg/YH2312E.ttf"), fs::copy_options::overwrite_existing);
    ASSERT_EQ(sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf"), 1);
    // The demo's user data in place of the fixture's, closed first.
    CWptMgr::ReleaseInstance();
    CRouteMgr::ReleaseInstance();
    CWptPersisCreator::ReleaseInstance();
    CRoutePersisCreator::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
    fs::copy_file(demo + "/ResidentFlash/UserData/User.data", device_.Host("ResidentFlash/UserData/User.data"),
                  fs::copy_options::overwrite_existing);
    // West of the waypoints over Vaduz, as the key script's receiver stands.
    Config("<GPSSection><LastPosX>47.1442</LastPosX><LastPosY>9.516</LastPosY></GPSSection>");
    ASSERT_GE(CWptMgr::Instance()->GetCount(), 4);
    CUserDataProxy::Instance()->LoadWptRoute();
    CUserDataProxy::Instance()->SetLayerVisible(1, CUserDataProxy::kWptLayer | CUserDataProxy::kRouteLayer);
    for (const char* pack : {"Respack.rpk", "RespackEn.rpk"}) {
      std::ifstream in(std::string(CORVANE_BIN_DIR) + "/" + pack, std::ios::binary);
      ASSERT_TRUE(in.good()) << pack;
      device_.Put(std::string("APP/Language/") + pack, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // The program's texts in the language of the run: 0 Chinese, 1 English.
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(GetParam() ? L"\\APP\\Language\\RespackEn.rpk"
                                                             : L"\\APP\\Language\\Respack.rpk",
                                                  true, true));
  }
  void TearDown() override {
    navitest::UseScriptedReceiver(false);
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
    // Every user layer out of the engine's one registry while the browse
    // view stands, so no later view draws one once the proxy has freed it.
    CUserDataProxy::Instance()->SetLayerVisible(0, 31);
    MapBrowseTest::TearDown();
  }
  // A symbol the test allows unnamed at a scale, and why.
  struct Unnamed {
    const wchar_t* name;
    const char* why;
  };
  // The shown part of the screen and what lies over the map there, in
  // screen pixels: the map shown from row top down to the cells; the
  // compass and the scale bar at their image points (the image's row
  // strip-height / 2 on the screen's top row); the map's 320-row image
  // from row imageTop.
  struct Screen {
    int top, cells;
    sde::tagRECT_I compass, scaleBar, marker;
    int imageTop;
  };
  // The screen of a page with the strip's height: the compass's 42-pixel
  // square from its image point, the scale bar's 50-pixel bar with its
  // text and halo round the bar's image point.
  static Screen PageScreen(const CMapDataStrip& strip, int top, const sde::tagMPOINT& compass,
                           const sde::tagMPOINT& scaleBar, const sde::tagRECT_I& marker) {
    const int half = strip.Height() / 2;
    return Screen{top,
                  320 - strip.Height() + 1,
                  {compass.x, compass.y - half, compass.x + 42, compass.y - half + 42},
                  {scaleBar.x - 3, scaleBar.y - 11 - half, scaleBar.x + 53, scaleBar.y + 11 - half},
                  marker,
                  -half};
  }
  static bool Meets(const sde::tagRECT_I& a, const sde::tagRECT_I& b, int margin) {
    return !(a.right < b.left - margin || b.right + margin < a.left || a.bottom < b.top - margin ||
             b.bottom + margin < a.top);
  }
  // The pixels from a's edge to b's, across or down, whichever is more (2:
  // one clear pixel between them).
  static int Gap(const sde::tagRECT_I& a, const sde::tagRECT_I& b) {
    return std::max(std::max(b.left - a.right, a.left - b.right),
                    std::max(b.top - a.bottom, a.top - b.bottom));
  }
  // The distance from the middle of icon box b to the nearest pixel of r.
  static double Reach(const sde::tagRECT_I& b, const sde::tagRECT_I& r) {
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    const double dx = std::max(std::max(r.left - cx, 0.0), cx - r.right);
    const double dy = std::max(std::max(r.top - cy, 0.0), cy - r.bottom);
    return std::sqrt(dx * dx + dy * dy);
  }
  // Whether a name at r reads as the name of the symbol at own: a quarter
  // row nearer it than any other drawn icon by the distance from the
  // icon's middle, and by the boxes' gap where it lies farther out than
  // beside its icon (byGap: wherever it lies).
  static bool ReadsAsOwn(const sde::tagRECT_I& r, const sde::tagRECT_I& own,
                         const std::vector<sde::tagRECT_I>& icons, bool byGap = false) {
    const int quarter = (r.bottom - r.top) / 4;
    byGap = byGap || Gap(r, own) > 2;
    for (const sde::tagRECT_I& o : icons)
      if ((o.left != own.left || o.top != own.top) &&
          ((byGap && Gap(r, o) <= Gap(r, own) + quarter) || Reach(o, r) <= Reach(own, r) + quarter))
        return false;
    return true;
  }
  // One frame as the view placed it, in screen pixels: the symbols, the
  // route labels, and the cursor's tip and icon.
  struct Frame {
    std::vector<sde::CMapView::SymbolPlace> places;
    std::vector<sde::tagRECT_I> icons, names, routes, tips;
    sde::tagRECT_I cursor = {-100, -100, -100, -100};
  };
  static Frame Read(sde::CMapView* view, const CMapDataStrip& strip) {
    const int half = strip.Height() / 2;
    auto toScreen = [half](const sde::tagRECT_I& r) {
      return sde::tagRECT_I{r.left, r.top - half, r.right, r.bottom - half};
    };
    Frame f;
    f.places.resize(64);
    f.places.resize(std::min<size_t>(64, static_cast<size_t>(view->GetSymbolPlaces(f.places.data(), 64))));
    for (sde::CMapView::SymbolPlace& p : f.places) {
      p.icon = toScreen(p.icon);
      p.name = toScreen(p.name);
      f.icons.push_back(p.icon);
      if (p.named) f.names.push_back(p.name);
    }
    std::vector<sde::tagRECT_I> boxes(64);
    boxes.resize(std::min<size_t>(64, static_cast<size_t>(view->GetLineLabelBoxes(boxes.data(), 64))));
    for (const sde::tagRECT_I& r : boxes) f.routes.push_back(toScreen(r));
    boxes.resize(4);
    boxes.resize(std::min<size_t>(4, static_cast<size_t>(view->GetOverlayCoveredParts(boxes.data(), 4))));
    for (const sde::tagRECT_I& r : boxes) f.tips.push_back(toScreen(r));
    sde::tagRECT_I cursor;
    if (view->GetCursorBox(&cursor)) f.cursor = toScreen(cursor);
    return f;
  }
  // What a symbol drawn at icon box r lies under, if anything: the band
  // above the map or the cells (in the image, where it is drawn at all),
  // the vehicle marker, the cursor's tip.
  static const char* Under(const sde::tagRECT_I& r, const Screen& screen, const Frame& f) {
    if (Meets(r, {0, screen.imageTop, 239, screen.top - 1}, 0) ||
        Meets(r, {0, screen.cells, 239, screen.imageTop + 319}, 0))
      return "the band above or the cells";
    if (Meets(r, screen.marker, 0)) return "the vehicle marker";
    for (const sde::tagRECT_I& t : f.tips)
      if (Meets(r, t, 0)) return "the cursor's tip";
    return nullptr;
  }
  // Whether a name's (or a route label's) box keeps off everything it
  // keeps off: two pixels inside the shown part and off the vehicle marker
  // and the cursor's tip, off the compass, the scale bar and the cursor,
  // and a pixel between it and every drawn symbol and every other name.
  static bool Free(const sde::tagRECT_I& r, const Screen& screen, const Frame& f,
                   const std::vector<sde::tagRECT_I>& icons, const std::vector<sde::tagRECT_I>& names,
                   std::string* why = nullptr) {
    std::string unused;
    std::string& w = why ? *why : unused;
    if (r.left < 2 || r.right > 238) return w = "the screen's edge", false;
    if (r.top < screen.top + 2 || r.bottom > screen.cells - 3)
      return w = "the band above or the cells", false;
    if (Meets(r, screen.compass, 0)) return w = "the compass", false;
    if (Meets(r, screen.scaleBar, 0)) return w = "the scale bar", false;
    if (Meets(r, screen.marker, 2)) return w = "the vehicle marker", false;
    if (Meets(r, f.cursor, 0)) return w = "the cursor", false;
    for (const sde::tagRECT_I& t : f.tips)
      if (Meets(r, t, 2)) return w = "the cursor's tip", false;
    for (const sde::tagRECT_I& i : icons)
      if (Meets(r, i, 1)) return w = "a symbol", false;
    for (const sde::tagRECT_I& n : names)
      if (Meets(r, n, 1)) return w = "a name", false;
    return true;
  }
  // The other names of a frame than the one at box.
  static std::vector<sde::tagRECT_I> Others(const Frame& f, const sde::tagRECT_I& box) {
    std::vector<sde::tagRECT_I> others;
    for (const sde::tagRECT_I& n : f.names)
      if (n.left != box.left || n.top != box.top) others.push_back(n);
    return others;
  }
  // A place within the reach of the name of p's symbol that is free and
  // reads as its own: a box of its size a pixel clear of its icon and at
  // most half a row farther out than beside, above or below it.  False
  // when there is none.
  static bool FreePlace(const sde::CMapView::SymbolPlace& p, const Screen& screen, const Frame& f,
                        sde::tagRECT_I* at) {
    const int far = p.height / 2;
    const sde::tagRECT_I& icon = p.icon;
    for (int top = icon.top - 2 - far - p.height; top <= icon.bottom + 2 + far; ++top)
      for (int left = icon.left - 2 - far - p.width; left <= icon.right + 2 + far; ++left) {
        const sde::tagRECT_I r = {left, top, left + p.width, top + p.height};
        if (Gap(r, icon) >= 2 && ReadsAsOwn(r, icon, f.icons, true) && Free(r, screen, f, f.icons, f.names)) {
          *at = r;
          return true;
        }
      }
    return false;
  }
  // A frame against the screen; the symbols unnamed against those allowed
  // (any, without a list: the test finds every place within reach taken
  // for each).
  static void Check(const std::string& legend, const Frame& f, const Screen& screen,
                    const std::vector<Unnamed>* allowed, bool inSight = true) {
    SCOPED_TRACE(legend);
    std::vector<std::wstring> unnamed;
    int seen = 0;
    for (const sde::CMapView::SymbolPlace& p : f.places) {
      const std::string name = platform::WideToUtf8(p.text);
      const sde::tagRECT_I& icon = p.icon;
      if (const char* under = Under(icon, screen, f)) ADD_FAILURE() << name << "'s symbol drawn under " << under;
      const int x = (icon.left + icon.right) / 2, y = (icon.top + icon.bottom) / 2;
      if (y < screen.top || y >= screen.cells || x < 0 || x >= 240) continue;
      ++seen;
      if (p.named) {
        std::string why;
        EXPECT_TRUE(Free(p.name, screen, f, f.icons, Others(f, p.name), &why))
            << name << "'s name at " << p.name.left << "," << p.name.top << "-" << p.name.right << ","
            << p.name.bottom << " meets " << why;
        EXPECT_TRUE(ReadsAsOwn(p.name, icon, f.icons)) << name << "'s name reads as another symbol's";
        continue;
      }
      unnamed.push_back(p.text);
      sde::tagRECT_I at;
      if (FreePlace(p, screen, f, &at))
        ADD_FAILURE() << name << " is unnamed though its name would fit at " << at.left << "," << at.top;
    }
    for (const sde::tagRECT_I& r : f.routes) {
      std::string why;
      EXPECT_TRUE(Free(r, screen, f, {}, {}, &why))
          << "a route label at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom << " meets " << why;
    }
    if (!allowed) return;
    EXPECT_EQ(inSight, seen >= 1) << "waypoints in sight";
    std::vector<std::wstring> want;
    std::string got, why;
    for (const Unnamed& u : *allowed) {
      want.push_back(u.name);
      why += "\n  " + platform::WideToUtf8(u.name) + ": " + u.why;
    }
    std::sort(unnamed.begin(), unnamed.end());
    std::sort(want.begin(), want.end());
    for (const std::wstring& u : unnamed) got += " " + platform::WideToUtf8(u);
    EXPECT_EQ(unnamed, want) << "the symbols drawn unnamed:" << got << "; those allowed:" << why;
  }
  static void Check(const std::string& legend, sde::CMapView* view, const CMapDataStrip& strip,
                    const Screen& screen, const std::vector<Unnamed>& allowed, bool inSight = true) {
    Check(legend, Read(view, strip), screen, &allowed, inSight);
  }
};

TEST_P(MapPagesNamesTest, BrowsePageReadoutAndCells) {
  // Beside the cursor's tip at 1 km and 1.7 km, of the symbols round the
  // Städtle, which overlap, the one drawn, Äulestrasse's, has no place.
  const Unnamed kAeuleAtOneKm = {
      L"Äulestrasse",
      "the compass two pixels into its place on its left, the cursor's tip above it, Heiligkreuz's symbol and "
      "name under it and on its right, where its name would lie nearer Heiligkreuz's symbol"};
  const Unnamed kAeuleAtOnePointSevenKm = {
      L"Äulestrasse",
      "the cursor's tip under it, the compass on its left, Mareestrasse's symbol above it and on its right"};
  auto* w = Show<CMapBrowseWnd>(16);
  ASSERT_NE(w, nullptr);
  sde::CMapView* view = w->GetView()->GetMapView();
  ASSERT_NE(view, nullptr);
  auto screen = [w](int top) {
    return PageScreen(w->Strip(), top, {5, 160}, {10, 254}, {-100, -100, -100, -100});
  };
  const struct {
    const char* scale;
    std::vector<Unnamed> unnamed;
  } scales[] = {
      {"250 m", {}},
      {"421 m", {}},
      {"673 m",
       {{L"Fürst-Franz-Josef-Strasse",
         "its 25-character name is wider than the map beside its symbol on either side; above the symbol the "
         "readout's band, below it Mareestrasse's symbol, nearer"},
        {L"Bergstrasse",
         "the screen's edge on its right, the cursor's tip above it, Heiligkreuz's symbol and name under it and on "
         "its left"}}},
      {"1 km", {kAeuleAtOneKm}},
      {"1.7 km", {kAeuleAtOnePointSevenKm}},
      {"2.5 km", {}},
  };
  for (size_t i = 0; i < sizeof scales / sizeof scales[0]; ++i) {
    if (i > 0) Press(w, VK_F2);
    Check(scales[i].scale, view, w->Strip(), screen(30), scales[i].unnamed);
  }
  // Without the readout, two cells: the map shown from the top down to
  // the cells' row.
  Press(w, VK_F1);
  w->OnMenuCommand(CMapDataStrip::kCmdTwo);
  w->OnMenuCommand(CMapBrowseWnd::kCmdReadoutOff);
  Check("1.7 km, two cells, no readout", view, w->Strip(), screen(0), {kAeuleAtOnePointSevenKm});
  Press(w, VK_F1);
  Check("1 km, two cells, no readout", view, w->Strip(), screen(0), {kAeuleAtOneKm});
}

class NaviPageNamesTest : public MapPagesNamesTest {
 protected:
  // The navigation map page over the browse page, whose view registers
  // the user layers every view draws.
  CNaviMapWnd* ShowNaviPage() {
    if (!Show<CMapBrowseWnd>(16)) return nullptr;
    RegisterNaviMapWnd();
    return Show<CNaviMapWnd>(CNaviMapWnd::kType);
  }
  // The header on top, the compass at the image point (200, 60), the scale
  // bar at the lower left, and the vehicle marker the page paints over the
  // map.
  static Screen NaviScreen(CNaviMapWnd* w) {
    sde::tagRECT_I marker = {-100, -100, -100, -100};
    int x = 0, y = 0;
    if (w->VehicleOnScreen(x, y))
      marker = {x - CNaviMapWnd::kVehicleReach, y - CNaviMapWnd::kVehicleReach, x + CNaviMapWnd::kVehicleReach,
                y + CNaviMapWnd::kVehicleReach};
    return PageScreen(w->Strip(), 50, {200, 60}, {10, 260}, marker);
  }
  static void ZoomOut(CNaviMapWnd* w) {
    w->MessageDispatch(WM_KEYDOWN, VK_F2, 0);
    w->MessageDispatch(WM_KEYUP, VK_F2, 0);
  }
  void TearDown() override {
    CNaviSession::ReleaseInstance();
    MapPagesNamesTest::TearDown();
  }
};

TEST_P(NaviPageNamesTest, HeaderCellsAndVehicleMarker) {
  CNaviMapWnd* w = ShowNaviPage();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->GetView(), nullptr);
  sde::CMapView* view = MapViewTestAccess::Of(w->GetView());
  const struct {
    const char* scale;
    std::vector<Unnamed> unnamed;
  } scales[] = {
      {"250 m", {}},
      {"421 m", {}},
      {"673 m", {}},
      {"1 km", {}},
      {"1.7 km", {}},
  };
  for (size_t i = 0; i < sizeof scales / sizeof scales[0]; ++i) {
    if (i > 0) ZoomOut(w);
    Check(scales[i].scale, view, w->Strip(), NaviScreen(w), scales[i].unnamed);
  }
  // At 2.5 km the waypoints round the Städtle lie under the vehicle marker.
  ZoomOut(w);
  Check("2.5 km", view, w->Strip(), NaviScreen(w), {}, false);
  w->OnMenuCommand(CMapDataStrip::kCmdTwo);
  Check("2.5 km, two cells", view, w->Strip(), NaviScreen(w), {});
  Leave(w);
}

// The demo drive's fixes, one a second: position and course.
struct DriveFix {
  double latitude, longitude, knots, course;
};
std::vector<DriveFix> DemoDrive() {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/program/demo/vaduz-drive.nmea");
  std::vector<DriveFix> fixes;
  for (std::string line; std::getline(in, line);) {
    double lat = 0, lon = 0, knots = 0, course = 0;
    char ns = 0, ew = 0;
    if (std::sscanf(line.c_str(), "$GPRMC,%*[^,],A,%lf,%c,%lf,%c,%lf,%lf", &lat, &ns, &lon, &ew, &knots, &course) != 6)
      continue;
    const double latitude = std::floor(lat / 100) + std::fmod(lat, 100) / 60;
    const double longitude = std::floor(lon / 100) + std::fmod(lon, 100) / 60;
    fixes.push_back({ns == 'S' ? -latitude : latitude, ew == 'W' ? -longitude : longitude, knots, course});
  }
  return fixes;
}

// The navigation page while the demo drive moves and turns its map (course
// up), at each of the six scales over the same two stretches of the drive
// (from its start down the Landstrasse, where the issue of names swapping
// showed at 2.5 km, and through the waypoints round the Städtle), a frame
// a second: every frame as the page tests check it, and from one frame to
// the next no name moves, or goes, while its place at its symbol stays
// free.
TEST_P(NaviPageNamesTest, NamesStayPutWhileTheDriveMovesTheMap) {
  const std::vector<DriveFix> drive = DemoDrive();
  ASSERT_GE(drive.size(), 142u);
  navitest::UseScriptedReceiver(true);
  CNaviMapWnd* w = ShowNaviPage();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->GetView(), nullptr);
  sde::CMapView* view = MapViewTestAccess::Of(w->GetView());
  ASSERT_TRUE(w->IsCourseUp());
  const char* scales[] = {"250 m", "421 m", "673 m", "1 km", "1.7 km", "2.5 km"};
  for (size_t s = 0; s < 6; ++s) {
    if (s > 0) ZoomOut(w);
    int kept = 0, named = 0;
    for (const size_t start : {18u, 118u}) {
      Frame last;
      for (size_t i = start; i < start + 24; ++i) {
        const DriveFix& fix = drive[i];
        navitest::Feed(3, fix.latitude, fix.longitude, static_cast<int>(i),
                       static_cast<float>(fix.knots * 0.514444), static_cast<float>(fix.course));
        w->Redraw(2);
        const Frame f = Read(view, w->Strip());
        const Screen screen = NaviScreen(w);
        const std::string legend = std::string(scales[s]) + ", fix " + std::to_string(i);
        Check(legend, f, screen, nullptr);
        for (const sde::CMapView::SymbolPlace& before : last.places) {
          if (!before.named) continue;
          for (const sde::CMapView::SymbolPlace& now : f.places) {
            if (now.text != before.text) continue;
            // The name's place beside its symbol in the last frame, where
            // the symbol is now.
            const int dx = before.name.left - before.icon.left, dy = before.name.top - before.icon.top;
            const sde::tagRECT_I was = {now.icon.left + dx, now.icon.top + dy, now.icon.left + dx + now.width,
                                        now.icon.top + dy + now.height};
            ++named;
            if (now.named && now.name.left == was.left && now.name.top == was.top) {
              ++kept;
              continue;
            }
            const std::vector<sde::tagRECT_I> others = now.named ? Others(f, now.name) : f.names;
            EXPECT_FALSE(Free(was, screen, f, f.icons, others) && ReadsAsOwn(was, now.icon, f.icons))
                << legend << ": " << platform::WideToUtf8(now.text) << "'s name "
                << (now.named ? "moved" : "went") << " though its place at " << was.left << "," << was.top
                << " stayed free";
          }
        }
        last = f;
      }
    }
    // The drive moved the map under names: most kept their places.
    EXPECT_GE(named, 10) << scales[s] << ": names seen in two frames";
    EXPECT_GT(kept, named / 2) << scales[s] << ": names that kept their places";
  }
  Leave(w);
}

std::string LanguageName(const ::testing::TestParamInfo<int>& info) { return info.param ? "English" : "Chinese"; }
INSTANTIATE_TEST_SUITE_P(Languages, MapPagesNamesTest, ::testing::Values(0, 1), LanguageName);
INSTANTIATE_TEST_SUITE_P(Languages, NaviPageNamesTest, ::testing::Values(0, 1), LanguageName);

}  // namespace
