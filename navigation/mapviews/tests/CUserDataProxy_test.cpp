// The user-data proxy on the real user-map model: waypoint and route copies
// against their lists and layers, layers made again and registered again,
// layer visibility by mask, centring at the browse view's level, and a user
// map the engine cannot make.
#include "CUserDataProxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CGeoLine.h"
#include "CRouteMgr.h"
#include "CWayPt.h"
#include "CWptMgr.h"
#include "mapviews/tests/MapViewTestSupport.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"

namespace {

using mapviewtest::kVaduz;
using mapviewtest::MapViewsTest;
using mapviewtest::Registered;

// The tests put waypoints and routes on the user map through the proxy, then read the layers' own
// lists back and compare them with the proxy's counts and lookups. The source objects stay with
// the test in unique pointers, and the proxy shows copies matched by identifier. Table steps run
// in order on one proxy, so each starts from the features left by the step before. Whether a layer
// is shown is asked separately from what it holds, because hiding keeps the features and deleting
// all of them removes the layer. The last test uses a fixture of its own, in which the user map
// cannot be made.
class UserDataProxyTest : public MapViewsTest {
 protected:
  void SetUp() override {
    MapViewsTest::SetUp();
    Brow();
    proxy = CUserDataProxy::Instance();
  }
  /* Identifiers of the features on a layer, in layer order. */
  std::vector<int> LayerIds(int layerId) {
    // A missing layer gives the same empty list as a layer without features, so tests that care
    // about the difference ask GetLayer as well.
    std::vector<int> ids;
    sde::CGIS_MapLayer* layer = proxy->GetLayer(layerId);
    if (!layer) return ids;
    sde::CMPtrList* list = layer->GetDataList();
    // GetNext returns the entry at pos and moves pos on, so the loop ends when pos becomes null
    // after the tail.
    for (sde::MPOSITION pos = list->GetHeadPosition(); pos;)
      ids.push_back(static_cast<sde::CGIS_BaseFea*>(list->GetNext(pos))->GetId());
    return ids;
  }
  CUserDataProxy* proxy = nullptr;
};

std::unique_ptr<CWayPt> Wpt(int id, double dLat = 0, double dLon = 0) {
  std::unique_ptr<CWayPt> w(new CWayPt);
  w->SetId(id);
  w->SetName((L"wpt" + std::to_wstring(id)).c_str());
  // The offsets are degrees added to a fixed base position, which lets two points share an
  // identifier and still be told apart by place.
  w->SetGpsPos(47.141 + dLat, 9.521 + dLon, false);
  return w;
}

std::unique_ptr<CRoute> Route(int id, int points) {
  std::unique_ptr<CRoute> r(new CRoute);
  r->SetId(id);
  // release() hands each point over to the route, so the test must not free it. Route(5, 3) holds
  // points 100, 101 and 102, each 0.001 degrees of latitude and 0.002 of longitude further on.
  for (int i = 0; i < points; ++i) r->Insert(Wpt(100 + i, 0.001 * i, 0.002 * i).release(), -1);
  return r;
}

TEST_F(UserDataProxyTest, WaypointCopiesFollowTheListModel) {
  // The point called moved has b's identifier but another position, so the update can be
  // recognised afterwards by its coordinates.
  auto a = Wpt(1), b = Wpt(2), moved = Wpt(2, 0.01, 0.01);
  struct Step {
    const char* legend;
    std::function<void()> op;
    std::vector<int> ids;
  } steps[] = {
      {"add a twice: two copies", [&] { proxy->AddWpt(a.get()); proxy->AddWpt(a.get()); }, {1, 1}},
      {"add b", [&] { proxy->AddWpt(b.get()); }, {1, 1, 2}},
      {"delete a removes the first copy only", [&] { proxy->DelWpt(1); }, {1, 2}},
      {"update b moves it to the end", [&] { proxy->UpdateWpt(moved.get()); }, {1, 2}},
      {"delete an unknown id", [&] { proxy->DelWpt(77); }, {1, 2}},
      {"delete by point", [&] { proxy->DelWpt(a.get()); }, {2}},
      {"null point", [&] { proxy->AddWpt(nullptr); proxy->DelWpt(static_cast<CWayPt*>(nullptr)); }, {2}},
  };
  // The list is traced from step to step: {1, 1}, then {1, 1, 2}, then {1, 2} once a single copy
  // of a is gone. Deleting by point uses a's identifier 1 and leaves {2}, and null arguments
  // change nothing.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.legend);
    s.op();
    EXPECT_EQ(LayerIds(CUserDataProxy::kWptLayer), s.ids);
    EXPECT_EQ(proxy->GetWptCount(), static_cast<int>(s.ids.size()));
  }
  EXPECT_TRUE(proxy->WptExist(2));
  EXPECT_FALSE(proxy->WptExist(1));
  auto* fea = static_cast<sde::CGIS_BaseFeaPoint*>(proxy->GetLayer(1)->GetObjectW(2));
  EXPECT_EQ(fea->GetPoint().x, moved->GetPoint().x) << "the update's position";
}

TEST_F(UserDataProxyTest, DeletingAllRemovesTheLayerAndTheNextAddMakesItAgain) {
  auto a = Wpt(1);
  auto r = Route(5, 3);
  struct Case {
    const char* legend;
    int layerId;
    std::function<void()> add, delAll;
  } cases[] = {
      {"waypoints", CUserDataProxy::kWptLayer, [&] { proxy->AddWpt(a.get()); }, [&] { proxy->DelAllWpts(); }},
      {"routes", CUserDataProxy::kRouteLayer, [&] { proxy->AddRoute(r.get()); }, [&] { proxy->DelAllRoutes(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    c.add();
    sde::CGIS_MapLayer* first = proxy->GetLayer(c.layerId);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Registered(first));
    c.delAll();
    EXPECT_EQ(proxy->GetLayer(c.layerId), nullptr);
    EXPECT_FALSE(Registered(first));
    // The second add must make and register a layer by itself; the size of 1 below shows that the
    // deleted feature did not come back with it.
    c.add();
    sde::CGIS_MapLayer* again = proxy->GetLayer(c.layerId);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Registered(again));
    EXPECT_EQ(LayerIds(c.layerId).size(), 1u);
  }
  // Each case ends with its layer made again, which leaves the waypoint layer and the route layer.
  EXPECT_EQ(sde::GetUserMapLayerCount(), 2);
}

// Every engine-heap allocation of drawing a waypoint or a route refused in
// turn (the heap is a fixed space): nothing half-made is drawn, the list
// and the layer still hold the same features, and nothing crashes.
TEST_F(UserDataProxyTest, AWaypointOrRouteTheEngineHeapRefusesIsNotDrawn) {
  auto a = Wpt(1);
  auto r = Route(5, 3);
  struct Case {
    const char* legend;
    int layerId;
    std::function<void()> add, delAll;
    std::function<int()> count;
  } cases[] = {
      {"waypoint", CUserDataProxy::kWptLayer, [&] { proxy->AddWpt(a.get()); }, [&] { proxy->DelAllWpts(); },
       [&] { return proxy->GetWptCount(); }},
      {"route", CUserDataProxy::kRouteLayer, [&] { proxy->AddRoute(r.get()); }, [&] { proxy->DelAllRoutes(); },
       [&] { return proxy->GetRouteCount(); }},
  };
  for (const Case& c : cases) {
    bool reachedTheEnd = false;
    // Each round refuses the nth allocation, starting with the first, until an add finishes before
    // reaching the refusal. If an add made four allocations, rounds 1 to 4 would each lose one and
    // round 5 would end the loop. The bound of 50 keeps a failure from looping forever and is
    // reported after the loop.
    for (unsigned n = 1; n < 50 && !reachedTheEnd; ++n) {
      SCOPED_TRACE(std::string(c.legend) + " " + std::to_string(n));
      // Clearing comes before the refusal is armed, so its work is not counted and each add starts
      // without a layer.
      c.delAll();
      EngineHeapFailAllocation(n);
      c.add();
      // Passing 0 disarms the refusal; a nonzero return is taken to mean that it was still
      // pending, so the add ran undisturbed.
      reachedTheEnd = EngineHeapFailAllocation(0) != 0;
      // The layer and the proxy's count must agree even if the refusal left no layer at all, which
      // LayerIds reports as empty.
      EXPECT_EQ(static_cast<int>(LayerIds(c.layerId).size()), c.count());
      // A refused name leaves a feature without one; a refused feature, list
      // entry or point list leaves none.
      EXPECT_LE(c.count(), 1);
      if (reachedTheEnd) {
        EXPECT_EQ(c.count(), 1);
      }
      // A route that does get drawn must have all three points, even in a round where something
      // else, such as its name, was refused.
      if (c.layerId == CUserDataProxy::kRouteLayer && c.count() == 1) {
        auto* fea = static_cast<sde::CGIS_BaseFeaDLine*>(proxy->GetLayer(c.layerId)->GetObjectW(5));
        EXPECT_EQ(fea->GetPointCount(), 3);
      }
    }
    EXPECT_TRUE(reachedTheEnd) << c.legend;
    c.delAll();
  }
}

TEST_F(UserDataProxyTest, RoutesAndTheRouteLayerStyle) {
  auto r5 = Route(5, 3), r6 = Route(6, 2);
  EXPECT_FALSE(proxy->RouteExist(5)) << "a route not on the map is not there";
  proxy->UpdateRoute(r5.get());
  EXPECT_TRUE(proxy->RouteExist(5)) << "an update of a missing route adds it";
  proxy->AddRoute(r6.get());
  EXPECT_EQ(LayerIds(CUserDataProxy::kRouteLayer), (std::vector<int>{5, 6}));
  auto* fea = static_cast<sde::CGIS_BaseFeaDLine*>(proxy->GetLayer(2)->GetObjectW(5));
  EXPECT_EQ(fea->GetPointCount(), 3);
  // Route 6 stays on the map, so the layer whose style is read below still exists.
  proxy->DelRoute(r5.get());
  EXPECT_FALSE(proxy->RouteExist(5));
  EXPECT_EQ(proxy->GetRouteCount(), 1);

  sde::CGIS_MapLayerInfo* info = proxy->GetLayer(2)->GetLayerInfo();
  EXPECT_EQ(info->GetFont()->clrText, 0x804000u);
  EXPECT_EQ(info->GetFont()->nSize, 18);
  const sde::ST_GEO_PEN* pen = info->GetPen();
  EXPECT_EQ(pen->clrBorder, 0x0000FFu);
  EXPECT_EQ(pen->clrLine, 0x0000FFu);
  EXPECT_EQ(pen->byWidth[0], 3);
  // Index 49 lies beyond the 27 in byScaleCount, so the width has to be filled in past that count
  // too.
  EXPECT_EQ(pen->byWidth[49], 3);
  EXPECT_EQ(pen->byScaleCount, 27);
  EXPECT_EQ(pen->byStyle, 4);
}

TEST_F(UserDataProxyTest, LayerVisibilityByMask) {
  auto a = Wpt(1);
  auto r = Route(5, 2);
  proxy->AddWpt(a.get());
  proxy->AddRoute(r.get());
  // These pointers are fetched while both layers are shown and used after hiding. That works
  // because hiding only takes a layer out of registration and does not delete it.
  sde::CGIS_MapLayer* wpts = proxy->GetLayer(1);
  sde::CGIS_MapLayer* routes = proxy->GetLayer(2);
  struct Step {
    const char* legend;
    int show, mask;
    bool wptShown, routeShown;
  } steps[] = {
      {"hide mask 3", 0, 3, false, false},
      {"show mask 3", 1, 3, true, true},
      {"hide routes only", 0, 2, true, false},
      {"show all five bits; missing layers skipped", 1, 31, true, true},
      {"hide all five bits", 0, 31, false, false},
      {"show bit 16 only: no layer", 1, 16, false, false},
  };
  // Bit 0 of the mask stands for layer 1 and bit 1 for layer 2, so mask 3 means both and mask 2
  // the routes alone. Layers outside the mask keep their state: hiding with 2 leaves the waypoints
  // shown, and showing with 16 leaves both hidden after the step before. The return value is 0
  // even when a masked layer does not exist.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.legend);
    EXPECT_EQ(proxy->SetLayerVisible(s.show, s.mask), 0);
    EXPECT_EQ(Registered(wpts), s.wptShown);
    EXPECT_EQ(Registered(routes), s.routeShown);
    EXPECT_EQ(LayerIds(1).size(), 1u) << "the features stay";
  }
}

TEST_F(UserDataProxyTest, CenterMapKeepsTheLevel) {
  CBrowMapView* view = Brow(9);
  // The point lies away from the base position, so the map has to move for it to reach the middle
  // of the view.
  auto a = Wpt(1, 0.02, -0.03);
  proxy->CenterMap(a.get());
  EXPECT_EQ(view->GetCurSLevel(), 9);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  int vx = 0, vy = 0;
  engine->XyMapToView(a->GetPoint().x, a->GetPoint().y, vx, vy);
  EXPECT_NEAR(vx, mapviewtest::kWidth / 2, 1);
  EXPECT_NEAR(vy, mapviewtest::kHeight / 2, 1);
}

TEST_F(UserDataProxyTest, LoadsTheManagersWaypointsAndRoutes) {
  EXPECT_EQ(proxy->LoadWptRoute(), 0u);
  // The expected numbers come from the managers themselves, so the test holds for any stored data,
  // including none.
  EXPECT_EQ(proxy->GetWptCount(), CWptMgr::Instance()->GetCount());
  EXPECT_EQ(proxy->GetRouteCount(), CRouteMgr::Instance()->GetCount());
}

// This fixture does not ask for the proxy during set-up, so the test can disable the map tool
// first.
class UserDataProxyNoMapTest : public MapViewsTest {};

TEST_F(UserDataProxyNoMapTest, WithoutTheUserMapEveryOperationDoesNothing) {
  // A fresh engine whose map-data tool cannot be made.
  sde::CSDEControler::GetSDEControl()->UninitSDE();
  // The null factory has to be in place before the engine is asked for the tool again; the next
  // line confirms that none can be made.
  sde::CSDEControler::RegisterToolFactory(sde::EN_TOOL_MAPDATA, nullptr);
  ASSERT_EQ(sde::CSDEControler::GetSDEControl()->GetSysTool(sde::EN_TOOL_MAPDATA), nullptr);
  // The trace callback captures nothing, so the lines go into a static vector, which is cleared in
  // case the test runs more than once in a process.
  static std::vector<std::string> traced;
  traced.clear();
  // The callback is installed before the proxy is asked for, so a line written while it is being
  // made is caught as well.
  CUserDataProxy::SetTraceLog([](const char* line) { traced.push_back(line); });
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  auto a = Wpt(1);
  auto r = Route(5, 2);
  proxy->AddWpt(a.get());
  proxy->UpdateWpt(a.get());
  proxy->AddRoute(r.get());
  proxy->DelAllWpts();
  proxy->SetLayerVisible(1, 31);
  EXPECT_EQ(proxy->GetLayer(1), nullptr);
  EXPECT_EQ(proxy->GetWptCount(), 0);
  EXPECT_FALSE(proxy->WptExist(1));
  // The proxy is released while the callback is still installed, so a line traced during release
  // would also show up in the comparison.
  CUserDataProxy::ReleaseInstance();
  CUserDataProxy::SetTraceLog(nullptr);
  // One line in the trace log, none for the operations.
  EXPECT_EQ(traced, std::vector<std::string>{
                        "User data: the user map 2000 cannot be created; no user layer is shown"});
  // The factory table outlives this test, so the real tools are registered again for the tests
  // that follow.
  sde::RegisterMapDataTools();
}

}  // namespace
