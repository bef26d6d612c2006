// Road navigation under load: the GUI thread feeds fixes while route
// workers end at moments of their own; re-routes, new destinations,
// pauses, stops and replaced navigators come at seeded random moments.
// The fake engine reports any route used after deletion or touched
// without the navigation lock; at the end every route feature but the
// installed one is gone and no notification came off the GUI thread.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "CGeoLine.h"
#include "CGeoPt.h"
#include "CRoadNavi.h"
#include "CRouteManager.h"
#include "navi/tests/FakeRoadEngine.h"
#include "navi/tests/NaviTestSupport.h"

namespace {

using navitest::MapPt;
using roadtest::MatchAnswer;

class Watcher : public IObserver {
 public:
  void OnSubNotify(ISubject*, unsigned long, void*) override {
    ++count;
    if (std::this_thread::get_id() != gui) offGui = true;
  }
  int count = 0;
  std::thread::id gui = std::this_thread::get_id();
  bool offGui = false;
};

class RoadNaviStress : public navitest::NaviTest {
 protected:
  void SetUp() override {
    NaviTest::SetUp();
    SetRoadEnginePort(&fake_);
  }
  void TearDown() override {
    CRouteManager::ReleaseInstance();
    CRoadNaviState::ReleaseInstance();
    SetRoadEnginePort(nullptr);
    NaviTest::TearDown();
  }
  roadtest::FakeRoadEngine fake_;
};

TEST_F(RoadNaviStress, RandomEventsKeepEveryRouteWhole) {
  fake_.maxDelayUs = 3000;
  std::mt19937 rng(20261213);
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  auto east = [&] { return static_cast<double>(rng() % 2000); };
  Watcher watcher;
  std::unique_ptr<CRoadNavi> navi(new CRoadNavi());
  navi->Attach(&watcher);
  int fixes = 0, reroutes = 0, destinations = 0, replaced = 0;

  for (int step = 0; step < 3000; ++step) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    const int action = static_cast<int>(rng() % 100);
    if (action < 75) {
      const int result = chance(5) ? 3 : chance(10) ? 2 : chance(5) ? 0 : 1;
      reroutes += result == 3;
      const int kind = chance(2) ? 6 : chance(10) ? 2 : 0;
      fake_.answers.push_back(
          MatchAnswer{result, MapPt({east(), 0}), 90.0, kind, L"prompt", L"road", 100.0f, 900.0f, 3});
      navi->HandleData(navitest::FixAt({0, 0}, 10.0, 90.0));
      fake_.answers.clear();
      ++fixes;
    } else if (action < 85) {
      navi->SetNaviDest(MapPt({0, 0}), MapPt({east(), 500}), chance(50) ? L"Lake" : nullptr);
      ++destinations;
    } else if (action < 90) {
      CGeoLine line;
      for (int i = 0; i < 3; ++i) {
        auto* pt = new CGeoPt();
        const navitest::Offset o{east(), 100.0 * i};
        pt->SetGpsPos(navitest::LatOf(o), navitest::LonOf(o), false);
        line.Insert(pt, -1);
      }
      navi->SetNaviDest(MapPt({0, 0}), &line, static_cast<int>(rng() % 3));
      ++destinations;
    } else if (action < 94) {
      navi->Pause();
    } else if (action < 97) {
      navi->Stop();
    } else {
      navi.reset(new CRoadNavi());
      navi->Attach(&watcher);
      ++replaced;
    }
    if (chance(3)) fake_.QueueOutcome({0, sde::EN_ERR_NOROUTE});
  }
  // Let the last calculation end and be handled.
  ASSERT_TRUE(roadtest::PumpUntil([&] { return !CRoadNaviState::Instance()->IsCalculating(); }));
  navi.reset();
  CRouteManager::ReleaseInstance();

  EXPECT_GT(fixes, 1000);
  EXPECT_GT(reroutes, 20);
  EXPECT_GT(destinations, 200);
  EXPECT_GT(replaced, 20);
  EXPECT_GT(watcher.count, 0);
  EXPECT_FALSE(watcher.offGui);
  const std::vector<std::string> faults = fake_.Faults();
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  EXPECT_TRUE(fake_.live.empty()) << fake_.live.size() << " route features left behind";
  EXPECT_EQ(nullptr, fake_.installed);
}

}  // namespace
