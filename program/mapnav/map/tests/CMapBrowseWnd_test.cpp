// The map browse screen on the compiled Liechtenstein set: the cursor under
// the arrow keys, zoom limits, measuring and its readout, the data strip,
// and the readout's distance and bearing against GeographicLib.
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <filesystem>
#include <functional>

#include "CBrowMapView.h"
#include "CDataFieldCtrl.h"
#include "CMapBrowseWnd.h"
#include "CNaviMapWnd.h"
#include "CUnitFormat.h"
#include "GisCalc.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "CWptMgr.h"
#include "OutdoorScreenTest.h"
#include "UserScreenKit.h"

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
class WptEditStandIn : public settingstest::Plain, public userscreens::IWptReceiver {
 public:
  using Plain::Plain;
  void SetWaypoint(const CWayPt& wpt, int mode) override {
    const wchar_t* name = const_cast<CWayPt&>(wpt).GetName();
    g_edited = (name ? name : L"") + std::wstring(L"/") + std::to_wstring(mode);
  }
};

class MapBrowseTest : public outdoorscreentest::OutdoorScreenTest {
 protected:
  void SetUp() override {
    OutdoorScreenTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(std::string(CORVANE_TEST_SEARCH_LI) + "/out/map", device_.Host("SDMMC/Map"),
             fs::copy_options::recursive);
    RegisterMapBrowseWnd();
    RegisterWndCreator(userscreens::kWndWptEdit,
                       [](CUWnd* p, int type) -> CBaseWnd* { return new WptEditStandIn(p, type); });
    g_edited.clear();
  }
  void TearDown() override {
    CWndMng::SetRecentreHook(nullptr);
    CNaviMapWnd::SetBrowseCentring(nullptr);
    OutdoorScreenTest::TearDown();
  }
  // Settings of this test, the position at Vaduz.
  void Settings(const std::string& extra) {
    Config("<GPSSection><LastPosX>47.141</LastPosX><LastPosY>9.521</LastPosY></GPSSection>" + extra);
  }
  static void Key(CMapBrowseWnd* w, UINT message, WPARAM key) { w->MessageDispatch(message, key, 0); }

 public:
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
      {"Enter over two waypoints offers both; choosing one edits a copy of it", "",
       [](MapBrowseTest& t, CMapBrowseWnd* w) {
         const sde::ST_GEO_PTXY at = w->GetView()->GetCursorMapPt();
         for (const wchar_t* name : {L"甲点", L"乙点"}) {
           CWayPt wpt;
           wpt.SetName(name);
           wpt.SetGpsPos(at.y / 1e5, at.x / 1e5, false);
           ASSERT_GE(CWptMgr::Instance()->AddWpt(&wpt, 1), 0);
           CUserDataProxy::Instance()->AddWpt(&wpt);
         }
         CUserDataProxy::Instance()->SetLayerVisible(1, CUserDataProxy::kWptLayer);
         Key(w, WM_KEYDOWN, VK_LEFT);
         Key(w, WM_KEYUP, VK_LEFT);
         Key(w, WM_KEYDOWN, VK_RIGHT);
         Key(w, WM_KEYUP, VK_RIGHT);
         int count = 0;
         w->GetView()->GetCurSelInfo(count);
         EXPECT_EQ(count, 2) << "the two waypoints under the cursor";
         Key(w, WM_KEYDOWN, VK_RETURN);
         Key(w, WM_KEYUP, VK_RETURN);
         ASSERT_EQ(w->ChoiceList().GetStateVisable(), 1);
         ASSERT_EQ(w->ChoiceList().GetCount(), 2);
         EXPECT_EQ(w->ChoiceList().GetRows()[0].text + w->ChoiceList().GetRows()[1].text, L"甲点乙点");
         w->ChoiceList().MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
         w->ChoiceList().MessageDispatch(WM_KEYUP, VK_RETURN, 0);
         EXPECT_EQ(g_edited, L"乙点/1");
         EXPECT_EQ(t.ActiveType(), userscreens::kWndWptEdit);
         CUserDataProxy::Instance()->DelAllWpts();
         CWptMgr::Instance()->DeleteAll();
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

}  // namespace
