// Overlay features on the real user-map model: identifiers of the overlay
// map and its layers (and their wrap), the layer font of point overlays,
// the layer's lock and registration between BeginDraw and EndDraw, drawing
// an overlay again, and a drawer destroyed while drawing.
#include "CMapDataDraw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mapviews/tests/MapViewTestSupport.h"
#include "sde/CAutoViewStaticMutex.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace {

using mapviewtest::kVaduz;
using mapviewtest::MapViewsTest;
using mapviewtest::Registered;

class MapDataDrawTest : public MapViewsTest {};

/* Whether another thread can take the layer's lock now. */
bool FreeForOthers(sde::CGIS_MapLayer* layer) {
  bool free = false;
  std::thread other([&] {
    free = layer->LockWait(0);
    if (free) layer->Unlock();
  });
  other.join();
  return free;
}

sde::ST_FOCUS_PT Focus() {
  sde::ST_FOCUS_PT focus = {};
  const wchar_t name[] = L"Rathaus";
  std::copy(name, name + 8, focus.szName);
  focus.pt = kVaduz;
  focus.nIcon = 12;
  return focus;
}

TEST_F(MapDataDrawTest, IdentifiersOfTheOverlayMapAndItsLayers) {
  CBrowMapView* view = Brow();
  CMapDataLine line;
  const sde::ST_GEO_PTXY pts[2] = {kVaduz, {kVaduz.x + 500, kVaduz.y + 500}};
  line.SetPointList(pts, 2);
  CMapDataDraw first(&line), second(&line);
  first.BeginDraw(view);
  EXPECT_EQ(CMapDataDraw::GetOverlayMapID(), 2011);
  EXPECT_EQ(first.GetLayerID(), 2012);
  second.BeginDraw(view);
  EXPECT_EQ(second.GetLayerID(), 2013);
  first.EndDraw(view);
  EXPECT_EQ(first.GetLayerID(), -1);
  first.BeginDraw(view);
  EXPECT_EQ(first.GetLayerID(), 2014) << "a new layer after EndDraw";
  first.EndDraw(view);
  second.EndDraw(view);

  auto* mapData =
      static_cast<sde::CMapDataMng*>(sde::CSDEControler::GetSDEControl()->GetSysTool(sde::EN_TOOL_MAPDATA));
  sde::CGIS_GeoMap* overlay = mapData->GetMapManager()->GetMap(2011);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->GetLayerMng()->GetLayerCount(), 0) << "ended drawings leave no layer";

  CMapDataDraw::SetNextIdBase(2147483646);
  first.BeginDraw(view);
  EXPECT_EQ(first.GetLayerID(), 2010) << "the wrap before 2147483647";
  first.EndDraw(view);
}

TEST_F(MapDataDrawTest, DrawingLocksAndRegistersTheLayerUntilEndDraw) {
  CBrowMapView* view = Brow();
  struct Case {
    const char* legend;
    bool point;
    bool layerFontFromFeature;
  } cases[] = {
      {"point overlay sets the layer font", true, true},
      {"line overlay leaves the layer font", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::unique_ptr<CMapDataBase> data;
    if (c.point) {
      auto* point = new CMapDataPoint;
      point->AddFocusPoi(Focus());
      data.reset(point);
    } else {
      auto* line = new CMapDataLine;
      const sde::ST_GEO_PTXY pts[2] = {kVaduz, {kVaduz.x + 500, kVaduz.y}};
      line->SetPointList(pts, 2);
      line->SetName(L"Weg");
      data.reset(line);
    }
    CMapDataDraw drawer(data.get());
    for (int round = 0; round < 2; ++round) {
      drawer.BeginDraw(view);
      sde::CGIS_MapLayer* layer = CMapDataDraw::GetOverlayLayer(drawer.GetLayerID());
      ASSERT_NE(layer, nullptr);
      EXPECT_TRUE(Registered(layer));
      EXPECT_FALSE(FreeForOthers(layer)) << "locked while drawing";
      EXPECT_EQ(layer->GetDataList()->GetCount(), 1);
      const sde::ST_GEO_FONT* font = layer->GetLayerInfo()->GetFont();
      EXPECT_EQ(font->clrText == 0x804000 && font->nSize == 20, c.layerFontFromFeature);
      drawer.EndDraw(view);
      EXPECT_FALSE(Registered(layer));
      EXPECT_EQ(CMapDataDraw::GetOverlayLayer(drawer.GetLayerID()), nullptr);
    }
    // The feature survived both drawings intact.
    auto* fea = static_cast<sde::CGIS_BaseFea*>(data->GetFea());
    EXPECT_STREQ(fea->GetName(), c.point ? L"Rathaus" : L"Weg");
  }
}

TEST_F(MapDataDrawTest, FocusPointAndFeaturelessKinds) {
  CMapDataPoint point;
  static_cast<sde::CGIS_BaseFea*>(point.GetFea())->SetDescribe(L"old");
  point.AddFocusPoi(Focus());
  auto* fea = static_cast<sde::CGIS_BaseFeaPoint*>(point.GetFea());
  EXPECT_EQ(fea->GetDescribe(), nullptr);
  EXPECT_EQ(fea->GetIcon(), 12);
  EXPECT_EQ(fea->GetPoint().x, kVaduz.x);
  EXPECT_EQ(fea->GetPoiOutType(), 1);
  ASSERT_NE(fea->GetFont(), nullptr);
  EXPECT_EQ(fea->GetFont()->clrOutline, 0xFFFFFFu);
  EXPECT_EQ(fea->GetFont()->nStyle, 0x20);

  CBrowMapView* view = Brow();
  CMapDataRoute route;
  CMapDataDraw drawer(&route);
  drawer.BeginDraw(view);
  EXPECT_EQ(drawer.GetLayerID(), -1) << "nothing to draw";
  drawer.EndDraw(view);  // idle: nothing
  CMapDataDraw empty;
  empty.BeginDraw(view);
  EXPECT_EQ(empty.GetLayerID(), -1);
}

TEST_F(MapDataDrawTest, DrawerDestroyedWhileDrawingEndsTheDrawing) {
  CNaviMapView* view = Navi();
  CMapDataLine line;
  const sde::ST_GEO_PTXY pts[2] = {kVaduz, {kVaduz.x + 500, kVaduz.y}};
  line.SetPointList(pts, 2);
  sde::CGIS_MapLayer* layer = nullptr;
  {
    CMapDataDraw drawer(&line);
    drawer.BeginDrawNaviMapView(view);
    drawer.BeginDrawNaviMapView(view);  // twice: locked twice, feature twice
    layer = CMapDataDraw::GetOverlayLayer(drawer.GetLayerID());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetDataList()->GetCount(), 2);
    EXPECT_TRUE(Registered(layer));
  }
  EXPECT_FALSE(Registered(layer));
  EXPECT_EQ(sde::GetUserMapLayerCount(), 0);
  // A frame after the drawer went draws no dead layer.
  naviPicture.Fill(0x21);
  view->DrawMap();
  EXPECT_FALSE(naviPicture.AllEqual(0x21));
}

// Regression: the engine view's own UnregistUserMapLayer (used directly by
// the track display and the area overlay, which delete the layer next)
// returned while a frame of another view still drew the layer.  Here a
// frame in flight holds the frame mutex and reads the layer once the layer
// left the list; the unregistering thread deletes the layer as soon as the
// call returns.  The frame must finish first (and under ASan a read of the
// deleted layer would be reported).
TEST_F(MapDataDrawTest, EngineUnregisterWaitsForTheFrameInFlight) {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  ASSERT_NE(control, nullptr);
  sde::CMapView* view = control->CreateMapView();
  ASSERT_NE(view, nullptr);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    sde::CGIS_MapLayer* layer = new sde::CGIS_MapLayer();
    view->RegistUserMapLayer(layer);
    std::atomic<bool> frameHolds{false};
    std::vector<std::string> order;
    std::mutex orderLock;
    auto note = [&](const char* what) {
      std::lock_guard<std::mutex> hold(orderLock);
      order.push_back(what);
    };
    std::thread frame([&] {
      sde::CAutoViewStaticMutex inFlight(view);
      frameHolds.store(true);
      while (Registered(layer)) std::this_thread::yield();
      // Give an early return the chance to show before the frame ends.
      for (int i = 0; i < 1000; ++i) std::this_thread::yield();
      layer->LockWait(1);
      EXPECT_EQ(layer->GetDataList()->GetCount(), 0);
      layer->Unlock();
      note("frame drawn");
    });
    while (!frameHolds.load()) std::this_thread::yield();
    view->UnregistUserMapLayer(layer);
    note("unregistered");
    delete layer;
    frame.join();
    ASSERT_EQ(order, (std::vector<std::string>{"frame drawn", "unregistered"}));
  }
  control->DeleteMapView(view);
  EXPECT_EQ(sde::CGIS_MapLayer::GetBusyDestroyCount(), 0u);
}

}  // namespace
