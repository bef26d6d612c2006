// The area map on the real engine view over the compiled Liechtenstein set
// (the demo data set that tools/mapmaker/make-demo writes into the tree's
// device folder; skipped without it): its buffer, fitting, zoom limits,
// fixes by state, the record loaded with its edges, the other views
// keeping their base map while it lives, and the user's data and the
// straight-line destination line off the map views while it lives.
#include "CAreaMapOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "AreaTestSupport.h"
#include "CAreaDB.h"
#include "CAreaPolygon.h"
#include "CBrowMapView.h"
#include "CGeoLine.h"
#include "CLineNavi.h"
#include "CNaviSession.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "sde/CGIS_GeoMap.h"
#include "sde/CGIS_LayerManager.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"
#include "platform/Window.h"

namespace sde {
// The engine's list of user layers as its frame reads it (exported by the
// engine library for the frame pipeline).
int GetUserMapLayerCount();
CGIS_MapLayer* GetUserMapLayer(int index);
}  // namespace sde

namespace {

const sde::ST_GEO_PTXY kVaduz = {952150, 4714050};

int Count(sde::CGIS_MapLayer* layer) { return layer ? layer->GetDataList()->GetCount() : -1; }

// Whether the frames of every view draw the layer.
bool Registered(const sde::CGIS_MapLayer* layer) {
  for (int i = 0; i < sde::GetUserMapLayerCount(); ++i)
    if (sde::GetUserMapLayer(i) == layer) return true;
  return false;
}

CGeoPt At(double lat, double lon) {
  CGeoPt pt;
  pt.SetGpsPos(lat, lon, 450.0, false);
  return pt;
}

class AreaMapTest : public areatest::AreaEngineTest {
 protected:
  void TearDown() override {
    overlay_.reset();
    AreaEngineTest::TearDown();
  }
  // An overlay of the collection screen's size, its map at Vaduz.
  CAreaMapOverlay* Make(const RECT& rect = RECT{6, 117, 235, 290}) {
    overlay_ = std::make_unique<CAreaMapOverlay>();
    overlay_->Create(nullptr, rect);
    overlay_->InitMap(kVaduz);
    return overlay_.get();
  }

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

// The start marker hangs from its tip; the map's own icons (pack B, drawn
// on every view) stay centred on their points after the first point.
TEST_F(AreaMapTest, StartMarkerHangsFromItsTipAndMapIconsStay) {
  const std::filesystem::path root = device_.root();
  ASSERT_TRUE(std::filesystem::exists(root / "APP/cfg2/areastart/1.png")) << "tools/cfgimages draws the marker";
  std::filesystem::create_directories(root / "APP/icon/icon");
  std::filesystem::copy_file(root / "APP/cfg2/areastart/1.png", root / "APP/icon/icon/1.png");
  auto* data = static_cast<sde::CMapDataMng*>(engine_->GetSysTool(sde::EN_TOOL_MAPDATA));
  auto* icons = static_cast<sde::CGIS_LoadForMapIcon*>(data->GetMapContainer()->GetLoader(sde::EN_LOADER_MAPICON));
  ASSERT_NE(icons, nullptr);
  // The polygon names the source once per process; this engine may be a later one.
  icons->SetIconSrc(130, "\\APP\\icon\\icon");
  std::vector<unsigned char> pixels(static_cast<size_t>(60) * 180);
  sde::tagUIDRAW target{60, 60, 24, 180, pixels.data()};
  auto draw = [&](int iconId) {
    std::fill(pixels.begin(), pixels.end(), 0x5A);
    EXPECT_EQ(icons->DrawMapIcon(&target, 30, 40, iconId), 1) << iconId;
    return pixels;
  };
  auto at = [&](int x, int y) {
    const unsigned char* p = &pixels[static_cast<size_t>(y) * 180 + 3 * x];
    return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];  // rows hold B, G, R
  };
  const std::vector<unsigned char> packIcon = draw(1 << 16);

  Make()->MakeAreaRecordName();
  ASSERT_EQ(overlay_->OnFix(At(47.14050, 9.52150), 90, 0), CAreaCollectMethod::kTaken);
  EXPECT_EQ(draw(1 << 16), packIcon) << "a map icon in the same place";
  draw(CAreaPolygon::kStartIcon);
  EXPECT_EQ(at(30, 40), 0x003C14u) << "the tip on the point";
  EXPECT_EQ(at(30, 21), 0xFFFFFFu) << "the head's white centre 19 pixels above it";
  EXPECT_EQ(at(30, 41), 0x5A5A5Au) << "nothing below";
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

// A waypoint, a route and a straight-line destination on the browse map:
// while an area map lives their layers leave the engine's list (the browse
// map draws as with no user data at all) and the engine's static base-map
// switch stays on; after it they are back and the browse map draws what it
// drew before.
TEST_F(AreaMapTest, UserDataAndDestinationLineHiddenWhileTheMapLives) {
  std::vector<unsigned char> pixels(static_cast<size_t>(280) * 720);
  sde::tagUIDRAW target{240, 280, 24, 720, pixels.data()};
  sde::tagRECT_I plot = {0, 0, 240, 280};
  CBrowMapView* brow = CBrowMapView::Instance();
  ASSERT_EQ(brow->InitMapView(&plot, kVaduz, 4, {200, 40}, &target), 1);
  brow->SetShowCursor(0);
  auto frame = [&] {
    brow->SetReDrawAll();
    brow->DrawMap();
    return pixels;
  };
  const std::vector<unsigned char> bare = frame();

  CUserDataProxy* proxy = CUserDataProxy::Instance();
  CWayPt wpt;
  wpt.SetId(1);
  wpt.SetName(L"Rathaus");
  wpt.SetGpsPos(47.1395, 9.5195, false);
  proxy->AddWpt(&wpt);
  CRoute route;
  route.SetId(2);
  for (int i = 0; i < 3; ++i) {
    auto* pt = new CWayPt();
    pt->SetId(100 + i);
    pt->SetGpsPos(47.1385 + 0.0003 * i, 9.5225 + 0.0006 * i, false);
    route.Insert(pt, -1);
  }
  proxy->AddRoute(&route);
  CLineNavi navi;
  navi.SetNaviDest(kVaduz, sde::ST_GEO_PTXY{952150, 4714400}, L"Ziel");
  auto* maps = static_cast<sde::CMapDataMng*>(engine_->GetSysTool(sde::EN_TOOL_MAPDATA))->GetMapManager();
  sde::CGIS_GeoMap* lineMap = maps->GetMap(1005);
  ASSERT_NE(lineMap, nullptr);
  const struct {
    const char* name;
    sde::CGIS_MapLayer* layer;
  } layers[] = {{"waypoints", proxy->GetLayer(CUserDataProxy::kWptLayer)},
                {"routes", proxy->GetLayer(CUserDataProxy::kRouteLayer)},
                {"destination line", lineMap->GetLayerMng()->GetLayer(0)}};
  for (const auto& l : layers) {
    SCOPED_TRACE(l.name);
    ASSERT_NE(l.layer, nullptr);
    ASSERT_TRUE(Registered(l.layer));
  }
  const std::vector<unsigned char> shown = frame();
  ASSERT_NE(shown, bare) << "the user's data and the line are drawn";

  Make();
  for (const auto& l : layers) EXPECT_FALSE(Registered(l.layer)) << l.name << " while the area map lives";
  EXPECT_EQ(sde::CMapView::GetVisible(), 1);
  EXPECT_EQ(frame(), bare) << "the browse map without the user's data and the line";

  overlay_.reset();
  for (const auto& l : layers) EXPECT_TRUE(Registered(l.layer)) << l.name << " after the area map";
  EXPECT_EQ(sde::CMapView::GetVisible(), 1);
  EXPECT_EQ(frame(), shown) << "the browse map as before";
  EXPECT_EQ(Count(layers[0].layer), 1) << "the features stayed on their layers";
}

}  // namespace
