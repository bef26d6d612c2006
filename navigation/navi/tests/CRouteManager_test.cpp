// Road-route manager against a fake engine whose calculation the test
// holds: the order of a stopped calculation's report and the next route,
// a worker that outlives the waits, re-routing, route names, results and
// the hooks the manager installs.
#include "CRouteManager.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CControlCenter.h"
#include "CMainGroup.h"
#include "CRoadNavi.h"
#include "CRouteMgr.h"
#include "CWayPt.h"
#include "CWptMgr.h"
#include "MapViewFocus.h"
#include "navi/tests/FakeRoadEngine.h"
#include "navi/tests/NaviTestSupport.h"
#include "userdata/tests/UserDataTestSupport.h"

namespace {

using roadtest::FakeRoadEngine;
using roadtest::PumpUntil;

// The kind given here is 0 for a start, 2 for a point on the way and 1 for the target. The manager
// may overwrite it when the point enters its list.
tag_ST_WAYPOINT Wp(const wchar_t* name, navitest::Offset at, int kind) {
  tag_ST_WAYPOINT wp;
  wp.SetName(name);
  wp.position = navitest::MapPt(at);
  wp.kind = kind;
  return wp;
}

// Takes the end of every calculation as road navigation does: a route is
// installed, a failure clears the current route.
struct Taker {
  FakeRoadEngine* fake;
  std::vector<uint32_t> results;
  // The thread of each report, kept so that TearDown can check that all of them arrived on the
  // test's own thread.
  std::vector<std::thread::id> threads;

  // Static because the manager takes a plain function pointer; caller is the Taker handed to
  // SetCalCaller. The route may be set even when the calculation failed, which is why a stopped
  // one logs "end 0 0" with its id rather than -1.
  static void End(void* caller, sde::CGIS_FeatureRoute* route, uint32_t result) {
    auto* self = static_cast<Taker*>(caller);
    self->results.push_back(result);
    self->threads.push_back(std::this_thread::get_id());
    self->fake->Log("end " + std::to_string(route ? route->GetId() : -1) + " " + std::to_string(result));
    // Only the low half tells success. A result of 0x10000 is nonzero, yet its low half is 0, so
    // it clears the current route like a plain failure.
    CRouteManager::Instance()->SetCurrentRoute((result & 0xFFFF) ? route : nullptr);
  }
};

class RouteManagerTest : public navitest::NaviTest {
 protected:
  // The fake port goes in before this fixture first asks for the manager, so no route work can
  // reach another engine.
  void SetUp() override {
    NaviTest::SetUp();
    SetRoadEnginePort(&fake_);
    taker_.fake = &fake_;
    mgr_ = CRouteManager::Instance();
    mgr_->SetCalCaller(&taker_);
    mgr_->SetCalRouteEndProc(Taker::End);
  }
  // Order matters: the latch opens first, because releasing the manager waits for a worker that
  // may still sit in CalcRoute. The port stays until the manager is gone, since the release
  // deletes route features through it; only then can the live set be expected empty.
  void TearDown() override {
    fake_.ignoreStop = false;
    fake_.Release();
    CRouteManager::ReleaseInstance();
    CRoadNaviState::ReleaseInstance();
    // The waits are static and outlive the instance, so values set by one test would carry over
    // into the next.
    CRouteManager::SetWorkerWaits(0, 0);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(fake_.Faults().empty()) << fake_.Faults().front();
    EXPECT_TRUE(fake_.live.empty()) << "route features left behind";
    for (std::thread::id id : taker_.threads) EXPECT_EQ(std::this_thread::get_id(), id);
    SetRoadEnginePort(nullptr);
    NaviTest::TearDown();
  }
  // Only fills the way point list; the test itself calls StartCalRoute.
  void StartTo(const wchar_t* dest) {
    mgr_->ClearWaypointList();
    mgr_->AddtWaypoint2List(Wp(L"\u8d77\u70b9", {0, 0}, 0));
    mgr_->AddtWaypoint2List(Wp(dest, {800, 600}, 1));
  }
  // Counts the reports since the test began, so a later calculation needs a higher n. The manager
  // must be idle too, as a report alone doesn't show that the calculation has been wound up.
  bool Ended(size_t n) {
    return PumpUntil([&] { return taker_.results.size() >= n && !mgr_->IsCalculating(); });
  }
  std::string Name(sde::CGIS_FeatureRoute* route) { return route ? fake_.Name(route) : "(none)"; }

  FakeRoadEngine fake_;
  Taker taker_;
  CRouteManager* mgr_ = nullptr;
};

// The second start stops the held calculation, whose CalcRoute returns 0. Its report and the
// deletion of feature 0 must come before "create 1"; a late failure report would otherwise clear
// the newer route.
TEST_F(RouteManagerTest, SecondQuickStartHandlesTheStoppedFailureBeforeMakingItsRoute) {
  fake_.hold = true;
  StartTo(L"Lake");
  ASSERT_EQ(1, mgr_->StartCalRoute());
  ASSERT_TRUE(fake_.WaitCalculating());
  ASSERT_EQ(1, mgr_->StartCalRoute());
  ASSERT_TRUE(fake_.WaitCalculating());
  fake_.Release();
  ASSERT_TRUE(Ended(2));
  const std::vector<std::string> expected = {"create 0", "calc 0", "end 0 0", "delete 0",
                                             "create 1", "calc 1", "install 1", "end 1 1"};
  EXPECT_EQ(expected, fake_.Events());
  ASSERT_NE(nullptr, mgr_->GetCurrentRoute());
  EXPECT_EQ(1, mgr_->GetCurrentRoute()->GetId());
  EXPECT_EQ(fake_.installed, mgr_->GetCurrentRoute());
}

TEST_F(RouteManagerTest, WorkerOutlivingTheWaitIsKeptAndNeverReportsAfterDestruction) {
  CRouteManager::SetWorkerWaits(150, 50);
  fake_.hold = true;
  // CalcStop no longer wakes the calculation, so the worker outlasts both short waits and only
  // Release ends it.
  fake_.ignoreStop = true;
  StartTo(L"Lake");
  ASSERT_EQ(1, mgr_->StartCalRoute());
  ASSERT_TRUE(fake_.WaitCalculating());
  EXPECT_EQ(0, mgr_->StartCalRoute()) << "no calculation beside a live worker";
  mgr_->StopCalRoute();
  EXPECT_EQ(1, fake_.created);
  EXPECT_EQ(1, fake_.calculations);
  EXPECT_TRUE(mgr_->HasWorker());
  // The destructor waits for the worker, which ends once the latch opens.
  std::thread opener([this] {
    // The delay lets the main thread get into the destructor's wait before the latch opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fake_.Release();
  });
  CRouteManager::ReleaseInstance();
  opener.join();
  // The condition never holds, so this pumps for the full 50 ms and gives a report still in the
  // queue its chance to show up.
  PumpUntil([] { return false; }, 50);
  // The calculation itself succeeds by default once released, so an empty list means that its
  // result was dropped, not that it failed.
  EXPECT_TRUE(taker_.results.empty());
  EXPECT_EQ(nullptr, fake_.installed) << "an untaken route is uninstalled before it goes";
}

TEST_F(RouteManagerTest, RerouteLeavesOutPassedPointsAndStartsAtThePosition) {
  mgr_->AddtWaypoint2List(Wp(L"\u8d77\u70b9", {0, 0}, 0));
  mgr_->AddtWaypoint2List(Wp(L"A", {300, 0}, 2));
  mgr_->AddtWaypoint2List(Wp(L"B", {600, 0}, 2));
  mgr_->AddtWaypoint2List(Wp(L"Lake", {900, 0}, 1));
  ASSERT_EQ(1, mgr_->StartCalRoute());
  ASSERT_TRUE(Ended(1));
  // The start is not a point left to reach: four way points leave A, B and Lake.
  ASSERT_EQ(3u, mgr_->GetLeftPtList().size());
  mgr_->DropFirstLeftPoint();
  mgr_->DropFirstLeftPoint();
  // Beyond B at 600 and 40 to the side, so the new start matches none of the old points.
  const sde::ST_GEO_PTXY p = navitest::MapPt({700, 40});
  ASSERT_EQ(1, mgr_->ContinueCalRoute(p));
  ASSERT_TRUE(Ended(2));

  const auto& wps = mgr_->GetWaypointList();
  ASSERT_EQ(2u, wps.size());
  EXPECT_EQ(std::wstring(L"\u8d77\u70b9"), wps[0]->name);
  EXPECT_EQ(p.x, wps[0]->position.x);
  EXPECT_EQ(p.y, wps[0]->position.y);
  EXPECT_EQ(std::wstring(L"Lake"), wps[1]->name);
  ASSERT_EQ(1u, mgr_->GetLeftPtList().size());
  // Compares pointers: the left list refers to the way point list's own objects, so clearing the
  // latter invalidates it.
  EXPECT_EQ(wps[1], mgr_->GetLeftPtList()[0]);
  sde::CGIS_FeatureRoute* route = mgr_->GetCurrentRoute();
  ASSERT_NE(nullptr, route);
  EXPECT_EQ(std::wstring(L"\u8d77\u70b9\u5230Lake"), route->GetRouteName());
  ASSERT_EQ(2u, fake_.waypoints[route].size());
  EXPECT_EQ(p.x, fake_.waypoints[route][0].position.x);
  EXPECT_EQ(0, fake_.waypoints[route][0].kind);
}

TEST_F(RouteManagerTest, RouteNamesJoinStartAndTarget) {
  struct Case {
    const wchar_t* start;
    const wchar_t* dest;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"\u8d77\u70b9", L"Lake", L"\u8d77\u70b9\u5230Lake"},
      {L"\u8d77\u70b9", L"", L"\u8d77\u70b9\u5230\u76ee\u6807\u70b9"},
      {L"Home", L"", L"Home\u5230\u76ee\u6807\u70b9"},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    mgr_->ClearWaypointList();
    // Passed as kind 1 on purpose, to show that the list itself turns its first point into the
    // start.
    mgr_->AddtWaypoint2List(Wp(c.start, {0, 0}, 1));
    mgr_->AddtWaypoint2List(Wp(c.dest, {500, 0}, 1));
    EXPECT_EQ(0, mgr_->GetWaypointList()[0]->kind) << "the first way point is the start";
    ASSERT_EQ(1, mgr_->StartCalRoute());
    ASSERT_TRUE(Ended(++n));
    ASSERT_NE(nullptr, mgr_->GetCurrentRoute());
    EXPECT_EQ(std::wstring(c.expected), mgr_->GetCurrentRoute()->GetRouteName());
  }
}

TEST_F(RouteManagerTest, ResultCarriesTheFarFromRoadMarkInItsHighHalf) {
  struct Case {
    roadtest::CalcOutcome outcome;
    uint32_t expected;
  };
  const Case cases[] = {
      {{1, sde::EN_ERR_NONE}, 1u},
      {{0, sde::EN_ERR_FARFROMROAD}, 0x10000u},
      {{0, sde::EN_ERR_NOROUTE}, 0u},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    fake_.outcomes.push_back(c.outcome);
    StartTo(L"Lake");
    ASSERT_EQ(1, mgr_->StartCalRoute());
    ASSERT_TRUE(Ended(++n));
    EXPECT_EQ(c.expected, taker_.results.back());
    // The far-from-road case also ends without a current route, though its result is not 0.
    EXPECT_EQ(c.expected == 1u, mgr_->GetCurrentRoute() != nullptr);
  }
}

TEST_F(RouteManagerTest, NothingStartsWithoutToolsOrWayPoints) {
  struct Case {
    const char* what;
    bool routing, userMap;
    int wayPoints;
  };
  const Case cases[] = {{"one way point", true, true, 1},
                        {"no routing tool", false, true, 2},
                        {"no user map", true, false, 2}};
  for (const Case& c : cases) {
    fake_.routing = c.routing;
    fake_.userMap = c.userMap;
    mgr_->ClearWaypointList();
    for (int i = 0; i < c.wayPoints; ++i) mgr_->AddtWaypoint2List(Wp(L"P", {100.0 * i, 0}, 1));
    EXPECT_EQ(0, mgr_->StartCalRoute()) << c.what;
    EXPECT_FALSE(mgr_->HasWorker()) << c.what;
  }
  // The fake refuses to delete features without a user map, so it must be back before TearDown
  // releases the manager.
  fake_.userMap = true;
  PumpUntil([] { return false; }, 20);
  EXPECT_TRUE(taker_.results.empty());
  EXPECT_EQ(0, fake_.calculations);
}

// Covers both idle states, before any calculation and after a finished one. Neither may reach the
// engine's CalcStop, and the second must keep the finished route.
TEST_F(RouteManagerTest, StopWhileIdleDoesNothing) {
  mgr_->StopCalRoute();
  StartTo(L"Lake");
  ASSERT_EQ(1, mgr_->StartCalRoute());
  ASSERT_TRUE(Ended(1));
  sde::CGIS_FeatureRoute* route = mgr_->GetCurrentRoute();
  mgr_->StopCalRoute();
  EXPECT_EQ(0, fake_.calcStops);
  EXPECT_EQ(route, mgr_->GetCurrentRoute());
}

TEST_F(RouteManagerTest, InstallsItsHooksAndGoesWithTheModuleHub) {
  StartTo(L"Lake");
  ASSERT_EQ(1, mgr_->StartCalRoute());
  ASSERT_TRUE(Ended(1));
  ASSERT_NE(nullptr, GetCurrentRouteProvider());
  EXPECT_EQ(mgr_->GetCurrentRoute(), GetCurrentRouteProvider()());
  CControlCenter::Instance()->SetRouteFigureMode(sde::EN_RUTPREF_SHORTEST);
  EXPECT_EQ(sde::EN_RUTPREF_SHORTEST, mgr_->GetRouteCalCondition());
  // Releasing the hub takes the manager along. The provider must go too, or a later caller would
  // ask a manager that no longer exists.
  CMainGroup::ReleaseMainGroup();
  EXPECT_EQ(nullptr, CRouteManager::Peek());
  EXPECT_EQ(nullptr, GetCurrentRouteProvider());
}

class NaviToTest : public userdatatest::UserDataTest {
 protected:
  void SetUp() override {
    UserDataTest::SetUp();
    // Without routing StartCalRoute fails, but it still fills the left list, which is all that
    // GetNaviTo needs here.
    fake_.routing = false;
    SetRoadEnginePort(&fake_);
  }
  void TearDown() override {
    CRouteManager::ReleaseInstance();
    SetRoadEnginePort(nullptr);
    CRouteMgr::ReleaseInstance();
    UserDataTest::TearDown();
  }
  FakeRoadEngine fake_;
};

TEST_F(NaviToTest, IndexOfTheTargetInTheNavigatedSavedRoute) {
  CRouteManager* mgr = CRouteManager::Instance();
  EXPECT_EQ(-1, mgr->GetNaviTo());
  CRoute saved;
  saved.SetName(L"Loop");
  for (int i = 0; i < 5; ++i) {
    const std::wstring name = L"W" + std::to_wstring(i);
    CWayPt stored;
    stored.SetName(name.c_str());
    stored.SetGpsPos(47.14 + 0.01 * i, 9.52, false);
    ASSERT_GE(CWptMgr::Instance()->AddWpt(&stored, 0), 0);
    auto* w = new CWayPt();
    CWptMgr::Instance()->GetWptByName(name.c_str(), *w);
    saved.Insert(w, i);
  }
  ASSERT_GE(CRouteMgr::Instance()->AddRoute(saved, 0), 0);
  CRoute* route = CRouteMgr::Instance()->GetRoute(0);
  ASSERT_NE(nullptr, route);
  CRouteMgr::Instance()->GetRoutePts(route);
  ASSERT_EQ(5, route->GetPointCount());
  EXPECT_EQ(-1, mgr->GetNaviTo()) << "not navigated";
  route->SetNaviOn(1);
  // Starting at index 1 skips W0, so W1 becomes the start, W2 and W3 points on the way and W4 the
  // target.
  mgr->AddLine2List(route, 1);  // way points 1..4
  ASSERT_EQ(4, mgr->GetWayPointCount());
  EXPECT_EQ(0, mgr->GetWaypointList()[0]->kind);
  EXPECT_EQ(2, mgr->GetWaypointList()[1]->kind);
  EXPECT_EQ(1, mgr->GetWaypointList()[3]->kind);
  EXPECT_EQ(0, mgr->StartCalRoute());  // no routing tool: only the left points are set
  ASSERT_EQ(3u, mgr->GetLeftPtList().size());
  // The points left are W2, W3 and W4. The next one, W2, has index 2 in the saved route of five,
  // although it is at index 1 in the way point list.
  EXPECT_EQ(2, mgr->GetNaviTo());
}

}  // namespace
