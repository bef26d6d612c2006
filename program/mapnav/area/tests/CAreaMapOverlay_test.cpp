// The area map on the real engine view over the compiled Liechtenstein set
// (the demo data set that tools/mapmaker/make-demo writes into the tree's
// device folder; skipped without it): its buffer, fitting, zoom limits,
// fixes by state, the record loaded with its edges, and the other views
// keeping their base map while it lives.
#include "CAreaMapOverlay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "AreaTestSupport.h"
#include "CAreaDB.h"
#include "CNaviSession.h"
#include "CUserDataProxy.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"
#include "platform/Window.h"

namespace {

namespace fs = std::filesystem;

const std::string kSourceDevice = std::string(CORVANE_SOURCE_DIR) + "/device";
const sde::ST_GEO_PTXY kVaduz = {952150, 4714050};

int Count(sde::CGIS_MapLayer* layer) { return layer ? layer->GetDataList()->GetCount() : -1; }

CGeoPt At(double lat, double lon) {
  CGeoPt pt;
  pt.SetGpsPos(lat, lon, 450.0, false);
  return pt;
}

class AreaMapTest : public areatest::AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    if (!fs::exists(kSourceDevice + "/SDMMC/Map") || !fs::exists(kSourceDevice + "/APP/cfg2"))
      GTEST_SKIP() << "no demo data set in " << kSourceDevice << " (tools/mapmaker/make-demo writes it)";
    const fs::path root = device_.root();
    fs::create_directories(root / "APP");
    fs::copy(kSourceDevice + "/SDMMC/Map", root / "SDMMC" / "Map", fs::copy_options::recursive);
    fs::copy(kSourceDevice + "/APP/cfg2", root / "APP" / "cfg2", fs::copy_options::recursive);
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
    overlay_.reset();
    // The singletons hold layers of this engine.
    CUserDataProxy::ReleaseInstance();
    CNaviSession::ReleaseInstance();
    if (engine_) engine_->UninitSDE();
    AreaTest::TearDown();
  }
  // An overlay of the collection screen's size, its map at Vaduz.
  CAreaMapOverlay* Make(const RECT& rect = RECT{6, 117, 235, 290}) {
    overlay_ = std::make_unique<CAreaMapOverlay>();
    overlay_->Create(nullptr, rect);
    overlay_->InitMap(kVaduz);
    return overlay_.get();
  }

  sde::CSDEControler* engine_ = nullptr;
  std::unique_ptr<CAreaMapOverlay> overlay_;
};

// Levels only grow; a one-point extent at level 0 (width 0) moves to level
// 1; the last level is the limit.
TEST(AreaMapFit, LevelsOnlyGrowUpToTheLast) {
  const std::vector<double> widths = {0, 100, 200, 400, 800};
  struct Case {
    const char* name;
    int start;
    double needed;
    int level;
  } const cases[] = {{"one point at level 0", 0, 0, 1},
                     {"one point at level 3 stays", 3, 0, 3},
                     {"a small extent never zooms in", 4, 10, 4},
                     {"the first level wider than needed", 1, 250, 3},
                     {"exactly a level's width is not enough", 1, 200, 3},
                     {"wider than every level: the last", 0, 5000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CAreaMapView::FitLevel(widths, c.start, c.needed), c.level);
  }
}

TEST_F(AreaMapTest, BufferFitZoomFixesAndRecord) {
  CAreaMapOverlay* map = Make(RECT{0, 0, 229, 173});
  const sde::tagUIDRAW& buffer = map->GetBuffer();
  EXPECT_EQ(buffer.width, 223);
  EXPECT_EQ(buffer.height, 167);
  EXPECT_EQ(buffer.pitch, 672);
  EXPECT_EQ(buffer.bpp, 24);
  sde::CMapView* view = map->GetMap()->GetView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCurSLevel(), 3);
  EXPECT_EQ(view->GetBaseMapVisible(), 0) << "the area map leaves out its own base map";
  EXPECT_EQ(sde::CMapView::GetVisible(), 1) << "the other views keep theirs";
  EXPECT_EQ(Count(map->GetMap()->GetPolygonLayer()), 3) << "outline, last edge, closing edge";

  // The first point: the start marker, the view at the same level.
  map->MakeAreaRecordName();
  EXPECT_EQ(map->OnFix(At(47.14050, 9.52150), 90, 0), CAreaCollectMethod::kTaken);
  EXPECT_EQ(Count(map->GetMap()->GetMarkerLayer()), 1);
  EXPECT_EQ(view->GetCurSLevel(), 3);
  // A wider walk zooms out, never in.
  int level = view->GetCurSLevel();
  for (int i = 1; i <= 20; ++i) {
    map->OnFix(At(47.14050 + i * 0.0004, 9.52150 + i * 0.0004), 45, 0);
    EXPECT_GE(view->GetCurSLevel(), level);
    level = view->GetCurSLevel();
  }
  EXPECT_GT(level, 3);

  // Paused and stopped: the vehicle moves, nothing is added.
  for (int state : {AREA_STATE_PAUSED, AREA_STATE_STOPPED}) {
    SCOPED_TRACE(state);
    if (state == AREA_STATE_PAUSED) map->Pause();
    else map->Stop();
    const int points = map->GetPtCount();
    const CGeoPt elsewhere = At(47.1300, 9.5100);
    EXPECT_EQ(map->OnFix(elsewhere, 10, 1), 0);
    EXPECT_EQ(map->GetPtCount(), points);
    EXPECT_EQ(view->GetCurPt().x, elsewhere.GetPoint().x);
    EXPECT_EQ(view->GetCurPt().y, elsewhere.GetPoint().y);
  }

  // F1 at the most detailed level and F2 at the widest change nothing and
  // are consumed, key down and key up.
  view->SetScale(kVaduz, 1);
  EXPECT_EQ(map->MessageDispatch(WM_KEYDOWN, VK_F1, 0), 1);
  EXPECT_EQ(map->MessageDispatch(WM_KEYUP, VK_F1, 0), 1);
  EXPECT_EQ(view->GetCurSLevel(), 1);
  const int widest = view->GetScaleCount();
  view->SetScale(kVaduz, static_cast<unsigned long>(widest));
  EXPECT_EQ(map->MessageDispatch(WM_KEYDOWN, VK_F2, 0), 1);
  EXPECT_EQ(map->MessageDispatch(WM_KEYUP, VK_F2, 0), 1);
  EXPECT_EQ(view->GetCurSLevel(), widest);
  EXPECT_EQ(map->MessageDispatch(WM_KEYDOWN, VK_RETURN, 0), 0);

  // Saved, then loaded by name: the outline and both edges go back on the
  // polygon layer, so a continued record shows its rubber band.
  ASSERT_EQ(map->SaveRecord(), 1);
  const std::wstring name = map->GetRecordName();
  const double area = map->GetArea();
  std::vector<std::wstring> names;
  ASSERT_EQ(CAreaDB::Instance()->List(names), 1);
  // As on a freshly opened screen: the polygon's outline is thinned by the
  // pixel size of the view's level while the store fills it.
  view->SetScale(kVaduz, 3);
  ASSERT_EQ(map->LoadRecord(name.c_str()), 1);
  EXPECT_EQ(map->GetState(), AREA_STATE_STOPPED);
  EXPECT_DOUBLE_EQ(map->GetArea(), area);
  EXPECT_EQ(Count(map->GetMap()->GetPolygonLayer()), 3);
  EXPECT_EQ(Count(map->GetMap()->GetMarkerLayer()), 1);
  EXPECT_GT(view->GetCurSLevel(), 3) << "fitted to the record";
  // A name the store does not have changes only the state and the name.
  EXPECT_EQ(map->LoadRecord(L"none"), 0);
  EXPECT_EQ(map->GetState(), AREA_STATE_STOPPED);
}

// Another view draws the same picture before the area map is made, while
// it lives and after it is gone: the area map's switch is its own.
TEST_F(AreaMapTest, OtherViewsKeepTheirBaseMap) {
  sde::CMapView* other = engine_->CreateMapView();
  ASSERT_NE(other, nullptr);
  sde::tagRECT_I plot = {0, 0, 240, 280};
  other->AdjustBuf(&plot);
  other->SetZoomCenter({120, 140});
  other->SetScale(kVaduz, 6);
  other->MoveToCenter(kVaduz);
  other->SetShowCursor(0);
  other->SetShowVehicle(0);
  std::vector<unsigned char> pixels(static_cast<size_t>(280) * 720);
  sde::tagUIDRAW target{240, 280, 24, 720, pixels.data()};
  auto frame = [&] {
    other->SetReDrawAll();
    other->DrawMapThread(&target);
    return pixels;
  };
  const std::vector<unsigned char> before = frame();
  bool varied = false;
  for (size_t i = 3; i < before.size() && !varied; ++i) varied = before[i] != before[0];
  ASSERT_TRUE(varied) << "the base map draws something";
  Make();
  EXPECT_EQ(frame(), before) << "while the area map lives";
  overlay_.reset();
  EXPECT_EQ(frame(), before) << "after it";
  engine_->DeleteMapView(other);
}

}  // namespace
