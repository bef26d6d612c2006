/*
 * CMiniLocation_test.cpp — the matching tool without road data: smoothing
 * the short way round, the anchor filter, the long-gap off-route timeout,
 * the accuracy conversions, the empty holder, and the navigation lock
 * keeping a route installation whole against a matching call.
 */
#include "sde/CMiniLocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "routing/CRoadMatcher.h"

namespace {

using sde::CMiniLocation;
using sde::ST_GEO_PTXY;

struct Calls {
  std::vector<std::vector<ST_GEO_PTXY>> points;
  std::vector<std::vector<double>> headings;
  static void Record(unsigned long count, const ST_GEO_PTXY* p, const double* h, void* user) {
    Calls* c = static_cast<Calls*>(user);
    c->points.emplace_back(p, p + count);
    c->headings.emplace_back(h, h + count);
  }
};

/* The last match at (1000, 1000) heading 350, time 100; no road data, so
 * the next fix is not matched (0). */
void OneMatch(CMiniLocation& loc) {
  loc.GetMatcher()->AddHistory({1000, 1000}, {1000, 1000}, 5.0, 350.0, 350.0, 100, 0, 1.0f);
}

TEST(MiniLocation, SmoothingTakesTheShortWayRound) {
  CMiniLocation loc;
  Calls calls;
  loc.SetSmoothPointUseProc(Calls::Record, &calls);
  OneMatch(loc);
  ST_GEO_PTXY matched;
  double course = 10.0;
  EXPECT_EQ(loc.MatchRoad({1000, 1008}, matched, sde::MATCHROAD_FREE, 5.0, course, 101, 0, 1.0f), sde::MATCH_NONE);
  ASSERT_EQ(calls.headings.size(), 2u) << "four smoothed points, then the final position";
  EXPECT_EQ(calls.headings[0], (std::vector<double>{355, 360, 365, 370}));
  EXPECT_EQ(calls.points[0][0].y, 1002);
  EXPECT_EQ(calls.points[0][3].y, 1008) << "the fourth is the new position";
  EXPECT_EQ(calls.headings[1], std::vector<double>{10});
  EXPECT_EQ(calls.points[1][0].y, 1008);
  // Unmatched, heading below 1 and slower than 3 m/s: no smoothing.
  calls = Calls();
  course = 0.4;
  loc.MatchRoad({1000, 1012}, matched, sde::MATCHROAD_FREE, 2.0, course, 102, 0, 1.0f);
  EXPECT_EQ(calls.headings.size(), 1u);
  calls = Calls();
  course = 0.4;
  loc.MatchRoad({1000, 1024}, matched, sde::MATCHROAD_FREE, 3.0, course, 103, 0, 1.0f);
  EXPECT_EQ(calls.headings.size(), 2u) << "at 3 m/s it smooths";
  loc.SetSmoothPointUseProc(nullptr, &calls);
  calls = Calls();
  loc.MatchRoad({1000, 1040}, matched, sde::MATCHROAD_FREE, 5.0, course, 104, 0, 1.0f);
  EXPECT_TRUE(calls.headings.empty());
}

TEST(MiniLocation, AnchorFilter) {
  CMiniLocation loc;
  loc.SetMatchMode(sde::EN_MATCHMODE_ANCHOR);
  struct Step {
    ST_GEO_PTXY fix;
    double course;
    ST_GEO_PTXY out;
    double heading;
  };
  // Fixes: the first is the anchor; a fix next to it does not move it; the
  // anchor moves to the previous fix when the new one is more than 2 units
  // (Manhattan) from the anchor and nearer to that previous fix.
  const Step steps[] = {
      {{500, 500}, 10, {500, 500}, 10},  {{501, 500}, 20, {500, 500}, 10}, {{501, 501}, 30, {500, 500}, 10},
      {{510, 500}, 40, {500, 500}, 10},  {{511, 500}, 50, {510, 500}, 40}, {{530, 500}, 60, {511, 500}, 50},
      {{512, 500}, 70, {511, 500}, 50},
  };
  for (const Step& s : steps) {
    ST_GEO_PTXY out;
    double course = s.course;
    EXPECT_EQ(loc.MatchRoad(s.fix, out, sde::MATCHROAD_ROUTE, 10, course, 1, 0, 1.0f), sde::MATCH_ONROAD);
    EXPECT_EQ(out.x, s.out.x) << s.fix.x << "," << s.fix.y;
    EXPECT_EQ(out.y, s.out.y);
    EXPECT_EQ(course, s.heading);
  }
  EXPECT_TRUE(loc.GetMatcher()->m_history.empty()) << "nothing else changes";
}

/* After more than 60 s without fixes, the fourth consecutive fix that is
 * not confirmed on the route reports 3; a confirmed fix clears the count. */
TEST(MiniLocation, LongGapTimesOut) {
  CMiniLocation loc;
  OneMatch(loc);
  ST_GEO_PTXY matched;
  std::vector<int> results;
  for (int i = 0; i < 6; ++i) {
    double course = 0;
    results.push_back(
        loc.MatchRoad({1000, 1000 + 40 * i}, matched, sde::MATCHROAD_ROUTE, 8.0, course, 161 + 4 * i, 0, 1.0f));
  }
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 3, 0, 0}));
  // Within a minute: never.
  CMiniLocation near;
  OneMatch(near);
  for (int i = 0; i < 6; ++i) {
    double course = 0;
    EXPECT_EQ(near.MatchRoad({1000, 1000 + 40 * i}, matched, sde::MATCHROAD_ROUTE, 8.0, course, 160 + 4 * i, 0, 1.0f),
              sde::MATCH_NONE);
  }
  // Only type 2 counts.
  CMiniLocation free;
  OneMatch(free);
  for (int i = 0; i < 6; ++i) {
    double course = 0;
    EXPECT_EQ(free.MatchRoad({1000, 1000 + 40 * i}, matched, sde::MATCHROAD_FREE, 8.0, course, 161 + 4 * i, 0, 1.0f),
              sde::MATCH_NONE);
  }
}

TEST(MiniLocation, AccessorsWithoutAMatch) {
  EXPECT_EQ(CMiniLocation::HdopToAccuracy(1.5f), 6.0f);
  EXPECT_EQ(CMiniLocation::AccuracyToHdop(6.0f), 1.5f);
  CMiniLocation loc;
  EXPECT_EQ(loc.GetMatchPrecision(), 10.0);
  EXPECT_EQ(loc.GetMatchState(), sde::MATCH_NONE);
  EXPECT_EQ(loc.GetCurrentRoute(), nullptr);
  EXPECT_EQ(loc.GetCurrentRouteCopy(), nullptr);
  EXPECT_EQ(loc.GetCarDirect(), 0);
  EXPECT_EQ(loc.GetCarRunNextPt(), -1);
  EXPECT_EQ(static_cast<unsigned char>(loc.GetCurRutLevel()), 255);
  ST_GEO_PTXY at = {7, 7};
  EXPECT_EQ(loc.GetFrontTrafficLight(at), 0);
  EXPECT_EQ(at.x, 7);
  EXPECT_EQ(loc.GetPathPtPos(), -1);
  EXPECT_EQ(loc.GetWrongDirect(), 0);
  ST_GEO_PTXY pos = {1, 2};
  double course = 33;
  EXPECT_EQ(loc.ChangeRutReMatch(nullptr, sde::MATCHROAD_TOLERANT, pos, course), sde::MATCH_ONROAD);
  EXPECT_EQ(pos.x, 1) << "type 1 changes nothing";
  EXPECT_EQ(loc.ChangeRutReMatch(nullptr, sde::MATCHROAD_FREE, pos, course), sde::MATCH_NONE);
  Calls calls;
  loc.SetSmoothPointUseProc(Calls::Record, &calls);
  EXPECT_EQ(loc.MatchOnePointForRut({5, 5}), sde::MATCH_NONE);
  EXPECT_TRUE(calls.points.empty()) << "without the search manager: no callback";
  sde::CRutObject* roads[3];
  int count = -1;
  EXPECT_EQ(loc.GetOtherMatchRut(roads, count), 1);
  EXPECT_EQ(count, 0);
}

/* An installation under the navigation lock (route and progress cleared as
 * one step) is never seen half done by a matching call: a matching call
 * started while the worker holds the lock waits for the whole of it. */
TEST(NavLock, InstallationIsOneStepForMatching) {
  CMiniLocation loc;
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, release = false;
  std::thread worker([&] {
    sde::CNavLock lock;
    loc.GetMatcher()->m_nRoutePos = 7;  // progress on the old route
    {
      std::unique_lock<std::mutex> g(m);
      holding = true;
      cv.notify_all();
      cv.wait(g, [&] { return release; });
    }
    VL_Nav_Lock();  // recursive: the C entry points nest inside the guard
    loc.SetNetworkRoute(nullptr);
    loc.ClearNavMatchState();
    VL_Nav_Unlock();
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return holding; });
  }
  std::atomic<int> seen{-2};
  bool started = false;
  std::thread gui([&] {
    {
      std::lock_guard<std::mutex> g(m);
      started = true;
    }
    cv.notify_all();
    seen = loc.GetPathPtPos();
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return started; });
    release = true;
  }
  cv.notify_all();
  worker.join();
  gui.join();
  EXPECT_EQ(seen.load(), -1) << "the reader waited for the whole installation";
}

}  // namespace
