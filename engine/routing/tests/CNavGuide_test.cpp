/*
 * CNavGuide_test.cpp — the guidance tool on paths built here: distances
 * and times against a plain walk of the points with the class speeds,
 * the end of the route, entries taken as the vehicle passes, roundabouts,
 * joined texts, guide points, a jump back along the route, motorway
 * service areas and the destination's side.
 */
#include "sde/CNavGuide.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GuidePathFixture.h"
#include "GuideWalk.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/EngineUtil.h"

namespace sde {
namespace {

using guidetest::Entry;
using guidetest::P;
using guidetest::Pt;

class NavGuideTest : public ::testing::Test {
 protected:
  std::unique_ptr<CGIS_NetworkRoute> route_{new CGIS_NetworkRoute};
  CNavGuide guide_;
  std::vector<Pt> pts_;

  static constexpr int kX = 950000, kY = 4710000;

  /* Fills the active path and hands the route to the tool. */
  void Fill(const std::vector<Pt>& pts, const std::vector<Entry>& entries) {
    pts_ = pts;
    guidetest::FillPath(*route_, pts, entries);
    guide_.SetRouteInfo(route_.get());
    ASSERT_EQ(guide_.InitNavigate(), 1);
  }

  float Dist(int a, int b) const { return static_cast<float>(CalcDist(pts_[a].x, pts_[a].y, pts_[b].x, pts_[b].y)); }
  float DistTo(ST_GEO_PTXY p, int b) const { return static_cast<float>(CalcDist(p.x, p.y, pts_[b].x, pts_[b].y)); }
};

TEST_F(NavGuideTest, DistancesAndTimesFollowThePath) {
  // start, shape, node A (class 3), shape, node B (class 1), destination.
  Pt b = P('n', kX + 3000, kY + 500);
  b.rclass = 1;
  b.name = L"乙路";
  Pt a = P('n', kX + 1500, kY);
  a.name = L"甲路";
  Fill({P('b', kX, kY), P('s', kX + 700, kY + 10), a, P('s', kX + 2200, kY + 300), b, P('e', kX + 4000, kY + 500)},
       {{2}, {4}, {5, -1, 5}});
  const ST_GEO_PTXY at = {kX + 300, kY + 4};
  ASSERT_EQ(guide_.GetNavigateVoice(at, 0, 1), 1);
  int cur, node;
  guide_.GetVoicePosition(cur, node);
  EXPECT_EQ(node, 2);
  const float toA = DistTo(at, 1) + Dist(1, 2);
  EXPECT_NEAR(guide_.GetNextBrakeDis(), toA, 0.5);
  EXPECT_NEAR(guide_.GetDisToNextNode(), toA, 0.5);
  EXPECT_EQ(guide_.GetNextNodePos(), 2);
  const float restAfterA = Dist(2, 3) + Dist(3, 4) + Dist(4, 5);
  EXPECT_NEAR(guide_.GetDestDis(), toA + restAfterA, 0.5);
  // Times: this leg at class 3 (16 m/s); A→B at B's class 1 (22 m/s), the
  // last leg at the destination's level 3.
  EXPECT_NEAR(guide_.GetNextBrakeTime(), toA / 16, 1.0);
  EXPECT_NEAR(guide_.GetDestTime(), toA / 16 + (Dist(2, 3) + Dist(3, 4)) / 22 + Dist(4, 5) / 16, 1.0);
  EXPECT_STREQ(guide_.GetCurRName(), L"起点路") << "the start mark's road";
  EXPECT_STREQ(guide_.GetNextRName(), L"甲路");
  EXPECT_STREQ(guide_.GetFarVoice(), L"前方%s后左转");
  EXPECT_EQ(guide_.GetCurrentRoadLevel(), 3);
  EXPECT_NEAR(guide_.GetDestAng(), CalcAngle(kX + 4000, kY + 500, at.x, at.y), 1e-6);

  // Past A: the next entry, B's distance.
  const ST_GEO_PTXY past = {kX + 2000, kY + 200};
  ASSERT_EQ(guide_.GetNavigateVoice(past, 2, 1), 1);
  guide_.GetVoicePosition(cur, node);
  EXPECT_EQ(node, 4);
  EXPECT_EQ(guide_.GetTLPosition(), 1);
  EXPECT_NEAR(guide_.GetNextBrakeDis(), DistTo(past, 3) + Dist(3, 4), 0.5);
  EXPECT_NEAR(guide_.GetDestDis(), DistTo(past, 3) + Dist(3, 4) + Dist(4, 5), 0.5);
  EXPECT_STREQ(guide_.GetCurRName(), L"甲路");

  // On the last point: 1, nothing computed.
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 4000, kY + 500}, 5, 1), 1);
  EXPECT_EQ(guide_.GetNextBrakeDis(), 0);
  EXPECT_EQ(guide_.GetDestDis(), 0);
  EXPECT_STREQ(guide_.GetCurRName(), L"");
  EXPECT_EQ(guide_.GetNavigateVoice({kX + 4000, kY + 400}, 5, 1), 0) << "the end of the route";
  EXPECT_EQ(guide_.GetNavigateVoice(at, -1, 1), 0);
}

/* Three fixes on every segment of a path with every kind of stop (nodes
 * of classes 0 to 7, a counted roundabout, a close-follow turn, a way
 * point as guide node behind a node without manoeuvre, 80 m before it,
 * the last point): the tool against
 * the walk of data/guide_walk.py. */
TEST_F(NavGuideTest, DistancesAndTimesAgreeWithTheWalk) {
  auto N = [](int x, int y, int cls) {
    Pt p = P('n', kX + x, kY + y);
    p.rclass = cls;
    return p;
  };
  Pt via = P('v', kX + 3000, kY + 300);
  via.rclass = 5;
  Pt end = P('e', kX + 4500, kY + 600);
  end.rclass = 7;
  Entry roundabout{4, 6, 4};
  roundabout.exitNum = 3;
  Entry close{9};
  close.closeFollow = 1;
  Fill({P('b', kX, kY), P('s', kX + 300, kY + 20), N(600, 0, 3), P('s', kX + 800, kY + 200), N(1000, 400, 1),
        N(1050, 450, 1), N(1100, 400, 1), P('s', kX + 1600, kY + 400), N(2200, 400, 0), N(2300, 400, 4),
        N(2450, 350, 4), P('s', kX + 2600, kY + 300), via, N(3500, 600, 7), P('s', kX + 4000, kY + 600), end},
       {{2}, roundabout, {8}, close, {12, -1, 5}, {13}, {15, -1, 5}});
  guidetest::Fixes fixes;
  for (int i = 0; i + 1 < static_cast<int>(pts_.size()); ++i) {
    const Pt &a = pts_[i], &b = pts_[i + 1];
    for (double f : {0.1, 0.5, 0.9}) {
      fixes.push_back({{a.x + static_cast<int32_t>(std::lround(f * (b.x - a.x))),
                        a.y + static_cast<int32_t>(std::lround(f * (b.y - a.y)))},
                       i});
      if (i == 11 && f == 0.5)
        fixes.push_back({{kX + 3000 - 105, kY + 300}, 10});  // 80 m before the way point
    }
  }
  fixes.push_back({{kX + 4500, kY + 600}, 14});  // on the last point
  nlohmann::json walks = nlohmann::json::array();
  std::vector<std::vector<double>> got;
  guidetest::DriveGuidance(route_.get(), fixes, walks, got);
  int timed = 0;
  const std::string scratch = ::testing::TempDir() + "navguide_walk.json";
  EXPECT_EQ(guidetest::ExpectGuidanceMatchesWalk(walks, got, scratch, &timed),
            static_cast<int>(fixes.size()));
  EXPECT_EQ(timed, static_cast<int>(fixes.size()) - 1) << "no times on the last point";
  std::remove(scratch.c_str());
}

TEST_F(NavGuideTest, WithoutRouteNothingStarts) {
  CNavGuide guide;
  EXPECT_EQ(guide.InitNavigate(), 0);
  EXPECT_EQ(guide.GetNavigateVoice({kX, kY}, 0, 1), 0);
  EXPECT_EQ(guide.DestToRoad(), 0);
}

TEST_F(NavGuideTest, SingleEntryIsTakenOnTheFirstFix) {
  Fill({P('b', kX, kY), P('s', kX + 500, kY), P('e', kX + 1000, kY)}, {{2, -1, 5, L"前方%s后到达", L"%s后到达", L"到达"}});
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 100, kY}, 0, 1), 1);
  EXPECT_EQ(guide_.GetTLPosition(), 0);
  EXPECT_STREQ(guide_.GetNearVoice(), L"到达");
  EXPECT_NEAR(guide_.GetNextBrakeDis(), DistTo({kX + 100, kY}, 1) + Dist(1, 2), 0.5);
  // 80 m before the way point the times use the brake distance itself.
  const ST_GEO_PTXY near = {kX + 1000 - 72, kY};
  ASSERT_EQ(guide_.GetNavigateVoice(near, 1, 1), 1);
  EXPECT_NEAR(guide_.GetNextBrakeDis(), DistTo(near, 2), 0.5);
  EXPECT_NEAR(guide_.GetNextBrakeTime(), DistTo(near, 2) * TravelSecondsPerMetre(guide_.GetCurrentRoadLevel()), 1.0);
}

TEST_F(NavGuideTest, InsideARoundabout) {
  Fill({P('b', kX, kY), P('n', kX + 1000, kY), P('n', kX + 1100, kY + 100), P('n', kX + 1200, kY), P('e', kX + 2000, kY)},
       {{1, 3, 4, L"前方%s后进入环岛", L"%s后进入环岛", L"请从第2出口驶出", 0, 0, 3}, {4, -1, 5}});
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 500, kY}, 0, 1), 1);
  EXPECT_EQ(guide_.GetGuideState(), CNavGuide::EN_STATE_EXIT);
  EXPECT_EQ(guide_.GetRNum(), 2);
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 1050, kY + 50}, 1, 1), 1);
  EXPECT_EQ(guide_.GetGuideState(), CNavGuide::EN_STATE_INSIDE);
  EXPECT_STREQ(guide_.GetCurRName(), L"环岛");
  EXPECT_STREQ(guide_.GetFarVoice(), L"");
  EXPECT_NEAR(guide_.GetNextBrakeDis(), DistTo({kX + 1050, kY + 50}, 2) + Dist(2, 3), 0.5) << "to the exit";
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 1500, kY}, 3, 1), 1);
  EXPECT_EQ(guide_.GetTLPosition(), 1) << "the exit passed, the arrival is next";
}

/* A route made on a roundabout's ring sets out at its entry (the start's
 * foot on the ring, a metre or two on): at its start the exit lies ahead,
 * counted along the ring, not the entry at 0 m; a route that reaches a
 * ring later counts to its entry. */
TEST_F(NavGuideTest, ARouteSetOutOnTheRingCountsToItsExit) {
  const Entry ring{1, 3, 4, L"前方%s后进入环岛", L"%s后进入环岛", L"请从第2出口驶出", 0, 0, 3};
  struct {
    const char* legend;
    int entryX;  // the entry, units east of the start
    bool toExit;
  } cases[] = {
      {"the entry where the route starts", 2, true},
      {"an entry 10 m on", 15, false},
  };
  for (const auto& c : cases) {
    Fill({P('b', kX, kY), P('n', kX + c.entryX, kY), P('n', kX + c.entryX + 100, kY + 100),
          P('n', kX + c.entryX + 200, kY), P('e', kX + c.entryX + 1000, kY)},
         {ring, {4, -1, 5}});
    ASSERT_EQ(guide_.GetNavigateVoice({kX, kY}, 0, 1), 1) << c.legend;
    const float toEntry = Dist(0, 1);
    EXPECT_NEAR(guide_.GetNextBrakeDis(), c.toExit ? toEntry + Dist(1, 2) + Dist(2, 3) : toEntry, 0.5) << c.legend;
    EXPECT_STREQ(guide_.GetNearVoice(), L"请从第2出口驶出") << c.legend << ": its words, to be said";
  }
}

TEST_F(NavGuideTest, JoinedTexts) {
  // A close-follow entry after the first: its near text joins.
  Fill({P('b', kX, kY), P('n', kX + 1000, kY), P('n', kX + 1100, kY), P('e', kX + 3000, kY)},
       {{1}, {2, -1, 2, L"前方%s后右转", L"%s后右转", L"请右转", 100, 1}, {3, -1, 5}});
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 100, kY}, 0, 1), 1);
  EXPECT_STREQ(guide_.GetFarVoice(), L"前方%s后左转、然后请右转");
  EXPECT_STREQ(guide_.GetNearVoice(), L"请左转、然后请右转");
}

TEST_F(NavGuideTest, TunnelJoinsTheNextManoeuvre) {
  // The first manoeuvre lies in a tunnel; the next one 400 m on (under
  // 1000 m) is said with it, its distance filled.
  Pt t = P('n', kX + 1000, kY);
  t.type = 1u << 15;
  Fill({P('b', kX, kY), t, P('n', kX + 1400, kY), P('e', kX + 3000, kY)},
       {{1}, {2, -1, 2, L"前方%s后右转", L"%s后右转", L"请右转", 437}, {3, -1, 5}});
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 100, kY}, 0, 1), 1);
  EXPECT_STREQ(guide_.GetNearVoice(), L"请左转、然后前方430米后右转");
}

TEST_F(NavGuideTest, GuidePoints) {
  Pt toll = P('n', kX + 500, kY);
  toll.toll = 1;
  std::vector<Pt> pts = {P('b', kX, kY), toll};
  for (int i = 0; i < 3; ++i) {
    Pt t = P('n', kX + 1000 + 100 * i, kY);
    t.type = 1u << 15;
    t.name = L"隧道";
    pts.push_back(t);
  }
  pts.push_back(P('n', kX + 2000, kY));
  pts.push_back(P('e', kX + 3000, kY));
  Fill(pts, {{1}, {5}, {6, -1, 5}});
  const auto& g = guide_.GuidePoints();
  ASSERT_EQ(g.size(), 2u) << "one toll station, one tunnel for a run of three tunnel nodes";
  EXPECT_EQ(g[0].nType, 0);
  EXPECT_STREQ(g[0].szText, L"收费站");
  EXPECT_EQ(g[1].nType, 1);
  EXPECT_EQ(g[1].nIndex, 2);
  EXPECT_STREQ(g[1].szText, L"隧道");
  EXPECT_NEAR(g[0].fToNext, Dist(1, 2), 0.5);
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 100, kY}, 0, 1), 1);
  ASSERT_NE(guide_.GetGuidePtVoice(), nullptr);
  EXPECT_NEAR(guide_.GetGuidePtVoice()->fDis, DistTo({kX + 100, kY}, 1), 0.5);
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 700, kY}, 1, 1), 1);
  EXPECT_EQ(g[0].fDis, -1.0f) << "passed";
  EXPECT_NEAR(guide_.GetGuidePtVoice()->fDis, DistTo({kX + 700, kY}, 2), 0.5);
}

/* A fix behind the last one (the match jumped back) is answered as a tool
 * that saw only that fix answers it: the manoeuvre ahead, its texts,
 * distances, times and the next guide point. */
TEST_F(NavGuideTest, JumpBackIsAnsweredAsAFreshStart) {
  Pt a = P('n', kX + 1000, kY);
  a.toll = 1;
  Pt c = P('n', kX + 3000, kY + 300);
  c.toll = 1;
  c.rclass = 1;
  Fill({P('b', kX, kY), a, P('s', kX + 1500, kY + 100), P('n', kX + 2000, kY + 200), c, P('e', kX + 4000, kY)},
       {{1, -1, 1, L"前方%s后左转", L"%s后左转", L"甲"},
        {3, -1, 2, L"前方%s后右转", L"%s后右转", L"乙"},
        {4, -1, 1, L"前方%s后左转", L"%s后左转", L"丙"},
        {5, -1, 5}});
  struct Fix {
    ST_GEO_PTXY at;
    int index;
  };
  const Fix forward[] = {{{kX + 100, kY}, 0}, {{kX + 1200, kY + 40}, 1}, {{kX + 2500, kY + 250}, 3}};
  const Fix back[] = {{{kX + 300, kY}, 0}, {{kX + 1800, kY + 160}, 2}, {{kX + 1100, kY + 20}, 1}};
  for (const Fix& f : forward) ASSERT_EQ(guide_.GetNavigateVoice(f.at, f.index, 1), 1);
  ASSERT_EQ(guide_.GetTLPosition(), 2);
  for (const Fix& f : back) {
    SCOPED_TRACE(f.index);
    ASSERT_EQ(guide_.GetNavigateVoice(f.at, f.index, 1), 1);
    CNavGuide fresh;
    fresh.SetRouteInfo(route_.get());
    ASSERT_EQ(fresh.InitNavigate(), 1);
    ASSERT_EQ(fresh.GetNavigateVoice(f.at, f.index, 1), 1);
    int cur, node, freshNode;
    guide_.GetVoicePosition(cur, node);
    fresh.GetVoicePosition(cur, freshNode);
    EXPECT_EQ(node, freshNode);
    EXPECT_EQ(guide_.GetTLPosition(), fresh.GetTLPosition());
    EXPECT_EQ(guide_.GetGuideState(), fresh.GetGuideState());
    EXPECT_STREQ(guide_.GetNearVoice(), fresh.GetNearVoice());
    EXPECT_STREQ(guide_.GetNextRName(), fresh.GetNextRName());
    EXPECT_NEAR(guide_.GetNextBrakeDis(), fresh.GetNextBrakeDis(), 0.01);
    EXPECT_NEAR(guide_.GetDestDis(), fresh.GetDestDis(), 0.01);
    EXPECT_EQ(guide_.GetNextBrakeTime(), fresh.GetNextBrakeTime());
    EXPECT_EQ(guide_.GetDestTime(), fresh.GetDestTime());
    ASSERT_NE(guide_.GetGuidePtVoice(), nullptr);
    ASSERT_NE(fresh.GetGuidePtVoice(), nullptr);
    EXPECT_EQ(guide_.GetGuidePtVoice()->nIndex, fresh.GetGuidePtVoice()->nIndex);
    EXPECT_NEAR(guide_.GetGuidePtVoice()->fDis, fresh.GetGuidePtVoice()->fDis, 0.01);
  }
}

TEST_F(NavGuideTest, MotorwayServiceAreas) {
  Pt start = P('b', kX, kY);
  start.rclass = 0;
  std::vector<Pt> pts = {start};
  const wchar_t* signs[] = {L"甲服务区", L"出口", L"乙服务区", L"丙服务区", L"丁服务区"};
  for (int i = 0; i < 5; ++i) {
    Pt n = P('n', kX + 1000 * (i + 1), kY);
    n.rclass = 0;
    n.fwSign = signs[i];
    pts.push_back(n);
  }
  pts.push_back(P('e', kX + 9000, kY));
  Fill(pts, {{1}, {6, -1, 5}});
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 100, kY}, 0, 1), 1);
  ASSERT_EQ(guide_.GetFreeWayModeInfo().nCount, 3) << "the first three";
  EXPECT_STREQ(guide_.GetFreeWayModeInfo().entries[1].szText, L"出口");
  EXPECT_NEAR(guide_.GetFreeWayModeInfo().entries[1].fDistance, DistTo({kX + 100, kY}, 1) + Dist(1, 2), 0.5);
  guide_.SetFreeWayOnlyService(1);
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 200, kY}, 0, 1), 1);
  ASSERT_EQ(guide_.GetFreeWayModeInfo().nCount, 3);
  EXPECT_STREQ(guide_.GetFreeWayModeInfo().entries[1].szText, L"乙服务区") << "a sign without 服务区 is skipped";

  // The list ends where the route leaves the motorway.
  route_.reset(new CGIS_NetworkRoute);
  guide_.SetFreeWayOnlyService(0);
  Pt off = P('n', kX + 2000, kY);
  off.rclass = 3;
  Fill({start, pts[1], off, pts[3], P('e', kX + 4000, kY)}, {{2}, {4, -1, 5}});
  ASSERT_EQ(guide_.GetNavigateVoice({kX + 100, kY}, 0, 1), 1);
  ASSERT_EQ(guide_.GetFreeWayModeInfo().nCount, 1);
  EXPECT_STREQ(guide_.GetFreeWayModeInfo().entries[0].szText, L"甲服务区");
}

TEST_F(NavGuideTest, DestinationSide) {
  struct {
    const char* legend;
    int wy;
    int side;
  } cases[] = {{"left of an eastward last leg", 100, -1}, {"right", -100, 1}, {"on the line", 0, 0}};
  for (const auto& c : cases) {
    route_.reset(new CGIS_NetworkRoute);
    Pt e = P('e', kX + 1000, kY);
    e.wx = kX + 1000;
    e.wy = kY + c.wy;
    Fill({P('b', kX, kY), P('s', kX + 500, kY), e}, {{2, -1, 5}});
    EXPECT_EQ(guide_.DestToRoad(), c.side) << c.legend;
  }
  route_.reset(new CGIS_NetworkRoute);
  Fill({P('b', kX, kY), P('s', kX, kY), P('e', kX, kY)}, {{2, -1, 5}});
  EXPECT_EQ(guide_.DestToRoad(), 0) << "all points at one position: no walk off the start";
}

}  // namespace
}  // namespace sde
