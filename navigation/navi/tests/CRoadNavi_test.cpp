// Road navigation against a fake engine: destinations, the end of a
// calculation, the codes of each fix, route points, arrival, leaving the
// route (said, then routed again; a U-turn driven past; the route left kept
// and taken up again), the other roads, pausing and stopping, and a navigator destroyed while its
// route is calculated.  Every notification must come on the GUI thread.
#include "CRoadNavi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CGeoLine.h"
#include "CGeoPt.h"
#include "CControlCenter.h"
#include "CRouteManager.h"
#include "RoadEnginePort.h"
#include "navi/tests/FakeRoadEngine.h"
#include "sde/VL_MapDataApi.h"
#include "navi/tests/NaviTestSupport.h"

namespace {

using navitest::MapPt;
using navitest::Offset;
using roadtest::MatchAnswer;
using roadtest::PumpUntil;

const wchar_t kStart[] = L"\u8d77\u70b9";
const wchar_t kDest[] = L"\u7ec8\u70b9";

// Codes with the thread they came on.
class Observer : public IObserver {
 public:
  void OnSubNotify(ISubject*, unsigned long code, void*) override {
    codes.push_back(static_cast<int>(code));
    if (std::this_thread::get_id() != gui) offGui = true;
  }
  std::vector<int> Take() {
    std::vector<int> out;
    out.swap(codes);
    return out;
  }
  std::vector<int> codes;
  std::thread::id gui = std::this_thread::get_id();
  bool offGui = false;
};

// A fix on the route lies along it.
MatchAnswer OnRoute(Offset at, int kind = 0, const wchar_t* prompt = nullptr, float destDis = 500.0f) {
  MatchAnswer a{1, MapPt(at), 90.0, kind, prompt, L"Landstrasse", 120.0f, destDis, 4};
  a.along = 1;
  return a;
}
MatchAnswer Answer(int result, Offset at) { return MatchAnswer{result, MapPt(at), 90.0, 0, nullptr, nullptr, 0, 0, 0}; }

class RoadNaviTest : public navitest::NaviTest {
 protected:
  void SetUp() override {
    NaviTest::SetUp();
    SetRoadEnginePort(&fake_);
    navi_.reset(new CRoadNavi());
    navi_->Attach(&obs_);
  }
  void TearDown() override {
    fake_.Release();
    navi_.reset();
    CRouteManager::ReleaseInstance();
    CRoadNaviState::ReleaseInstance();
    EXPECT_FALSE(obs_.offGui) << "a notification came off the GUI thread";
    EXPECT_TRUE(fake_.Faults().empty()) << fake_.Faults().front();
    EXPECT_TRUE(fake_.live.empty()) << "route features left behind";
    SetRoadEnginePort(nullptr);
    NaviTest::TearDown();
  }
  CRouteManager* Mgr() { return CRouteManager::Instance(); }
  // Waits until the calculation's end has been handled.
  bool Handled() {
    return PumpUntil([&] { return navi_->IsRouteReady() != 0; });
  }
  // Destination through an intermediate point, guided.
  void GuideVia() {
    CGeoLine line;
    for (Offset o : {Offset{400, 0}, Offset{900, 0}}) {
      auto* pt = new CGeoPt();
      pt->SetGpsPos(navitest::LatOf(o), navitest::LonOf(o), false);
      pt->SetName(o.east < 500 ? L"A" : L"Lake");
      line.Insert(pt, -1);
    }
    navi_->SetNaviDest(MapPt({0, 0}), &line, 0);
    ASSERT_TRUE(Handled());
    ASSERT_EQ((std::vector<int>{9, 0}), obs_.Take());
  }
  // Guided on a route made while driving at {0, 0}: off the one made at
  // the start, the matcher said the vehicle left it.
  void RouteMadeDriving() {
    GuideVia();
    Fix(Answer(3, {0, 0}));
    Fix(Answer(3, {0, 0}));
    ASSERT_TRUE(Handled());
    obs_.Take();
  }
  // A fix where the matcher places it; at `second` past a fixed hour
  // (later than any clock this runs on) when given, else now.
  void Fix(const MatchAnswer& a, double speed = 10.0, double course = 90.0, int second = -1) {
    fake_.answers.push_back(a);
    GPSInfo fix = navitest::FixAt({0, 0}, speed, course);
    fix.latitude = (a.matched.y + 0.5) / 1e5;
    fix.longitude = (a.matched.x + 0.5) / 1e5;
    if (second >= 0) {
      fix.utc.tm_year = 2090;
      fix.utc.tm_hour = 10;
      fix.utc.tm_min = second / 60;
      fix.utc.tm_sec = second % 60;
    }
    navi_->HandleData(fix);
  }

  roadtest::FakeRoadEngine fake_;
  std::unique_ptr<CRoadNavi> navi_;
  Observer obs_;
};

TEST_F(RoadNaviTest, PointDestinationIsCalculatedAndGuided) {
  struct Case {
    const wchar_t* name;
    const wchar_t* wayPoint;
  };
  const Case cases[] = {{nullptr, kDest}, {L"", kDest}, {L"Lake", L"Lake"}};
  for (const Case& c : cases) {
    navi_->SetNaviDest(MapPt({0, 0}), MapPt({900, 0}), c.name);
    EXPECT_EQ(0, navi_->IsRouteReady());
    ASSERT_TRUE(Handled());
    EXPECT_EQ((std::vector<int>{9, 0}), obs_.Take());
    const auto& wps = Mgr()->GetWaypointList();
    ASSERT_EQ(2u, wps.size());
    EXPECT_EQ(std::wstring(kStart), wps[0]->name);
    EXPECT_EQ(std::wstring(c.wayPoint), wps[1]->name);
    sde::CGIS_FeatureRoute* route = Mgr()->GetCurrentRoute();
    ASSERT_NE(nullptr, route);
    EXPECT_EQ(std::wstring(kStart) + L"\u5230" + c.wayPoint, route->GetRouteName());
    EXPECT_EQ(route, fake_.shown);
    EXPECT_EQ(route, fake_.installed);
    EXPECT_EQ(1, fake_.navMode);
    EXPECT_TRUE(navi_->isStart());
    EXPECT_TRUE(CRoadNaviState::Instance()->IsNavigating());
  }
}

TEST_F(RoadNaviTest, EndsWithoutGuidanceAsAFailedCalculation) {
  struct Case {
    const char* what;
    int ok;
    int pathPoints;
  };
  // The second row: a calculated route whose guidance cannot start.
  const Case cases[] = {{"calculation failed", 0, 10}, {"guidance cannot start", 1, 0}};
  for (const Case& c : cases) {
    fake_.outcomes.push_back({c.ok, c.ok ? sde::EN_ERR_NONE : sde::EN_ERR_NOROUTE});
    fake_.pathPoints = c.pathPoints;
    navi_->SetNaviDest(MapPt({0, 0}), MapPt({900, 0}), L"Lake");
    ASSERT_TRUE(Handled()) << c.what;
    EXPECT_EQ((std::vector<int>{9, 10}), obs_.Take()) << c.what;
    EXPECT_EQ(nullptr, Mgr()->GetCurrentRoute()) << c.what;
    EXPECT_EQ(0, fake_.navMode) << c.what;
    EXPECT_EQ(nullptr, fake_.shown) << c.what;
    EXPECT_FALSE(navi_->isStart()) << c.what;
    // Nothing was ever matched: no distances yet, no code.
    Fix(OnRoute({100, 0}));
    EXPECT_TRUE(obs_.Take().empty());
    EXPECT_FALSE(navi_->GetNonceDis().IsValid());
    EXPECT_FALSE(navi_->GetBRG().IsValid());
    EXPECT_FALSE(navi_->GetDis().IsValid());
    fake_.answers.clear();
  }
}

TEST_F(RoadNaviTest, CalculationStoppedByANewerStartReportsTenBeforeTheNewRoute) {
  fake_.hold = true;
  navi_->SetNaviDest(MapPt({0, 0}), MapPt({900, 0}), L"Lake");
  ASSERT_TRUE(fake_.WaitCalculating());
  navi_->SetNaviDest(MapPt({0, 0}), MapPt({0, 900}), L"Peak");
  EXPECT_EQ((std::vector<int>{9, 9, 10}), obs_.Take()) << "the stopped one ends before the new route is made";
  EXPECT_TRUE(navi_->isStart()) << "the newer calculation runs";
  ASSERT_TRUE(fake_.WaitCalculating());
  fake_.Release();
  ASSERT_TRUE(PumpUntil([&] { return !obs_.codes.empty(); }));
  EXPECT_EQ((std::vector<int>{0}), obs_.Take());
  ASSERT_NE(nullptr, Mgr()->GetCurrentRoute());
  EXPECT_EQ(std::wstring(L"\u8d77\u70b9\u5230Peak"), Mgr()->GetCurrentRoute()->GetRouteName());
  EXPECT_EQ(1u, fake_.live.size());
}

TEST_F(RoadNaviTest, NoCalculationStartableStaysInStateNine) {
  fake_.routing = false;
  navi_->SetNaviDest(MapPt({0, 0}), MapPt({900, 0}), L"Lake");
  EXPECT_EQ((std::vector<int>{9}), obs_.Take());
  EXPECT_EQ(9, navi_->GetNaviState());
  EXPECT_EQ(0, navi_->IsRouteReady());
  EXPECT_FALSE(navi_->isStart());
}

TEST_F(RoadNaviTest, LineStartCloseToTheStartPointIsTheStart) {
  struct Case {
    double north;  // start point's distance from the line's first point
    int index;
    size_t wayPoints;
  };
  const Case cases[] = {{3.0, 0, 3}, {8.0, 0, 4}, {3.0, 7, 3}, {3.0, -1, 3}, {100.0, 1, 3}};
  for (const Case& c : cases) {
    CGeoLine line;
    for (double east : {0.0, 400.0, 900.0}) {
      auto* pt = new CGeoPt();
      pt->SetGpsPos(navitest::LatOf({east, 0}), navitest::LonOf({east, 0}), false);
      line.Insert(pt, -1);
    }
    navi_->SetNaviDest(MapPt({0, c.north}), &line, c.index);
    ASSERT_TRUE(Handled());
    const auto& wps = Mgr()->GetWaypointList();
    ASSERT_EQ(c.wayPoints, wps.size()) << c.north << " m, index " << c.index;
    EXPECT_EQ(wps.size() == 4 || c.index == 1, std::wstring(kStart) == wps[0]->name);
    EXPECT_EQ(0, wps[0]->kind);
    EXPECT_EQ(1, wps.back()->kind);
  }
  CGeoLine single;
  single.Insert(new CGeoPt(), -1);
  obs_.Take();
  navi_->SetNaviDest(MapPt({0, 0}), &single, 0);
  EXPECT_TRUE(obs_.Take().empty()) << "a line of one point is refused";
}

TEST_F(RoadNaviTest, FixesAlongTheRouteReachPointsPromptAndArrive) {
  GuideVia();
  struct Step {
    const char* what;
    MatchAnswer answer;
    double speed;
    std::vector<int> codes;
    const wchar_t* target;
    bool eteValid;
  };
  const Step steps[] = {
      {"on the route", OnRoute({100, 0}), 10.0, {1}, L"A", true},
      {"slow: no time to go", OnRoute({150, 0}), 0.3, {1}, L"A", false},
      {"just above the limit", OnRoute({160, 0}), 0.31, {1}, L"A", true},
      {"near prompt", OnRoute({200, 0}, 2, L"turn left"), 10.0, {12}, L"A", true},
      {"prompt within 50 m of A: the reached point wins", OnRoute({365, 0}, 2, L"turn right"), 10.0, {2},
       L"Lake", true},
      {"no road near", Answer(0, {500, 30}), 10.0, {8}, L"Lake", false},
      {"road off the route", Answer(2, {500, 30}), 10.0, {7}, L"Lake", false},
      {"back on the route: guided again from the next fix", OnRoute({860, 0}), 10.0, {7}, L"Lake", false},
      {"within 50 m of the destination alone", OnRoute({870, 0}), 10.0, {1}, L"Lake", true},
      {"arrival", OnRoute({895, 0}, 6, L"arrived"), 10.0, {3}, L"Lake", true},
      {"after arrival", OnRoute({900, 0}, 2, L"silence"), 10.0, {}, L"Lake", false},
  };
  for (const Step& s : steps) {
    Fix(s.answer, s.speed);
    EXPECT_EQ(s.codes, obs_.Take()) << s.what;
    EXPECT_EQ(std::wstring(s.target), navi_->GetCurDesName()) << s.what;
    EXPECT_EQ(s.eteValid, navi_->GetETE().IsValid() != 0) << s.what;
  }
  EXPECT_EQ((std::vector<std::wstring>{L"turn left", L"turn right", L"arrived"}), fake_.spoken);
  EXPECT_TRUE(CRoadNaviState::Instance()->IsArrived());
  EXPECT_EQ(nullptr, Mgr()->GetCurrentRoute());
}

// A fix the matcher cannot confirm on a road while a road lies under it
// (the first fixes after a route) is no "no road near" (8): nothing is
// reported for it.  Without a road under it, 8 it is, also off the route,
// where no route is made from there.
TEST_F(RoadNaviTest, NoRoadNearOnlyWithoutARoadUnderTheFix) {
  GuideVia();
  fake_.roadUnderFix = true;
  Fix(Answer(0, {10, 0}));
  EXPECT_EQ(std::vector<int>{}, obs_.Take());
  Fix(OnRoute({100, 0}));
  EXPECT_EQ((std::vector<int>{1}), obs_.Take());
  fake_.roadUnderFix = false;
  Fix(Answer(0, {500, 300}));
  EXPECT_EQ((std::vector<int>{8}), obs_.Take());
  Fix(Answer(2, {500, 330}));
  Fix(Answer(0, {500, 360}));
  Fix(Answer(0, {500, 390}));
  EXPECT_EQ((std::vector<int>{7, 8, 8}), obs_.Take());
  EXPECT_EQ(1, fake_.calculations);
}

TEST_F(RoadNaviTest, ValuesOfAMatchedFix) {
  GuideVia();
  Fix(OnRoute({100, 0}, 0, nullptr, 800.0f), 8.0);
  EXPECT_EQ(100u, navi_->GetETE().GetValue());
  EXPECT_DOUBLE_EQ(90.0, navi_->GetAzimuth());
  EXPECT_EQ(4, navi_->GetTurnMark());
  EXPECT_NEAR(300.0, navi_->GetNonceDis().GetValue(), 3.0);
  EXPECT_NEAR(800.0, navi_->GetDis().GetValue(), 3.0);
  EXPECT_NEAR(90.0, navi_->GetBRG().GetValue(), 1.0);
  EXPECT_EQ(std::wstring(L"Landstrasse"), navi_->GetCurName());
  EXPECT_FLOAT_EQ(120.0f, navi_->GetTipDis());
  // The route's summary: 400 m at 80 km/h and 800 m at 40 km/h; the route
  // still to drive from the guidance, the vehicle where it was matched.
  double metres = 0;
  int seconds = 0;
  ASSERT_TRUE(navi_->GetRouteSummary(metres, seconds));
  EXPECT_DOUBLE_EQ(1200.0, metres);
  EXPECT_EQ(90, seconds);
  ASSERT_TRUE(navi_->GetRouteToGo(metres));
  EXPECT_DOUBLE_EQ(800.0, metres);
  sde::ST_GEO_PTXY at{};
  ASSERT_TRUE(navi_->GetMatchedPosition(at));
  EXPECT_EQ(MapPt({100, 0}).x, at.x);
  EXPECT_EQ(MapPt({100, 0}).y, at.y);
  EXPECT_EQ(MapPt({0, 0}).x, navi_->GetCalcStart().x);
  // A fix matched off the route keeps the names but sets no manoeuvre
  // values, and gives neither the last prompt nor the route still to go:
  // they are of where the vehicle left the route.
  Fix(OnRoute({100, 0}, 2, L"turn left"));
  ASSERT_EQ(std::wstring(L"turn left"), navi_->GetTipStr());
  Fix(Answer(2, {150, 30}));
  EXPECT_EQ(-1, navi_->GetTurnMark());
  EXPECT_FALSE(navi_->GetETE().IsValid());
  EXPECT_EQ(std::wstring(L"Landstrasse"), navi_->GetCurName());
  EXPECT_FALSE(navi_->GetMatchedPosition(at)) << "off the route the vehicle is the fix";
  EXPECT_EQ(nullptr, navi_->GetTipStr());
  EXPECT_EQ(0.0f, navi_->GetTipDis());
  EXPECT_FALSE(navi_->GetRouteToGo(metres));
  // Back on the route, all of it again from the second fix along it.
  Fix(OnRoute({155, 0}, 0, nullptr, 710.0f));
  EXPECT_FALSE(navi_->GetRouteToGo(metres));
  Fix(OnRoute({160, 0}, 0, nullptr, 700.0f));
  ASSERT_TRUE(navi_->GetRouteToGo(metres));
  EXPECT_DOUBLE_EQ(700.0, metres);
  EXPECT_FLOAT_EQ(120.0f, navi_->GetTipDis());
  navi_->Stop();
  EXPECT_FALSE(navi_->GetRouteSummary(metres, seconds));
  EXPECT_FALSE(navi_->GetRouteToGo(metres));
}

// The header's manoeuvre and time to go after a fix on the route, for the
// next fix's answer: it keeps them wherever the vehicle is still taken to
// be on the route, and drops them off it, with no road near, and when a
// road not confirmed yet comes after a gap in the fixes (they would be
// stale by then).
TEST_F(RoadNaviTest, TheNextTurnAndTimeToGoStayWhileTheVehicleIsOnTheRoute) {
  MatchAnswer westward = OnRoute({120, 0});
  westward.course = -90.0;  // a road direction given below zero
  const struct Case {
    const char* legend;
    MatchAnswer next;
    bool roadUnder;
    int minutesLater;
    bool kept;
    double azimuth;  // with the turn kept: the course shown
  } cases[] = {
      {"on the route again", OnRoute({120, 0}), false, 0, true, 90.0},
      {"on the route, its direction below zero", westward, false, 0, true, 270.0},
      {"a road under the fix not confirmed yet (a node of the route)", Answer(0, {120, 0}), true, 0, true, 90.0},
      {"the same after a gap in the fixes", Answer(0, {900, 0}), true, 1, false, 0},
      {"no road near", Answer(0, {500, 300}), false, 0, false, 0},
      {"beside the route", Answer(2, {150, 30}), false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TearDown();
    SetUp();
    obs_.Take();
    GuideVia();
    Fix(OnRoute({100, 0}, 0, nullptr, 800.0f), 8.0);
    ASSERT_EQ(4, navi_->GetTurnMark());
    fake_.roadUnderFix = c.roadUnder;
    fake_.answers.push_back(c.next);
    GPSInfo fix = navitest::FixAt({0, 0}, 8.0, 90.0);
    fix.utc.tm_min += c.minutesLater;
    navi_->HandleData(fix);
    double metres = 0;
    if (c.kept) {
      EXPECT_EQ(4, navi_->GetTurnMark());
      ASSERT_TRUE(navi_->GetETE().IsValid());
      EXPECT_GT(navi_->GetETE().GetValue(), 0u);
      EXPECT_FLOAT_EQ(120.0f, navi_->GetTipDis());
      EXPECT_TRUE(navi_->GetRouteToGo(metres));
      EXPECT_DOUBLE_EQ(c.azimuth, navi_->GetAzimuth());
    } else {
      EXPECT_EQ(-1, navi_->GetTurnMark());
      EXPECT_FALSE(navi_->GetETE().IsValid());
    }
  }
}

TEST_F(RoadNaviTest, LeavingTheRouteReroutesFromTheMatchedPosition) {
  GuideVia();
  Fix(OnRoute({380, 0}));
  ASSERT_EQ((std::vector<int>{2}), obs_.Take());
  fake_.hold = true;
  // Left at once (no fix near the route in between): the route left is
  // said first, the re-route comes with the next fix.
  Fix(Answer(3, {490, 60}));
  EXPECT_EQ((std::vector<int>{7}), obs_.Take());
  EXPECT_EQ(1, navi_->IsRouteReady());
  Fix(Answer(3, {500, 60}));
  EXPECT_EQ((std::vector<int>{9, 9}), obs_.Take());
  EXPECT_EQ(1, Mgr()->GetAbnormalCal());
  EXPECT_EQ(0, navi_->IsRouteReady());
  EXPECT_EQ(nullptr, fake_.shown);
  const auto& wps = Mgr()->GetWaypointList();
  ASSERT_EQ(2u, wps.size()) << "the passed point is left out";
  EXPECT_EQ(std::wstring(kStart), wps[0]->name);
  EXPECT_EQ(MapPt({500, 60}).x, wps[0]->position.x);
  EXPECT_EQ(std::wstring(L"Lake"), wps[1]->name);
  EXPECT_TRUE(navi_->isStart()) << "calculating";
  // Fixes while calculating are not matched.
  Fix(OnRoute({520, 0}));
  EXPECT_TRUE(obs_.Take().empty());
  fake_.answers.clear();
  fake_.Release();
  ASSERT_TRUE(Handled());
  EXPECT_EQ((std::vector<int>{0}), obs_.Take());
  EXPECT_EQ(Mgr()->GetCurrentRoute(), fake_.installed);
}

// A route asked while driving that could not be made is asked again from
// where the vehicle is after a few moving fixes, set out on its course,
// and again after each failure until one is made; standing fixes and a
// stop ask nothing, nor does a failed route to a destination chosen.
TEST_F(RoadNaviTest, ARouteThatFailedWhileDrivingIsAskedAgain) {
  GuideVia();
  Fix(OnRoute({380, 0}));
  Fix(Answer(3, {490, 60}));
  fake_.QueueOutcome({0, sde::EN_ERR_FARFROMROAD});
  fake_.QueueOutcome({0, sde::EN_ERR_NOROUTE});
  Fix(Answer(3, {500, 60}));
  ASSERT_TRUE(Handled());
  obs_.Take();
  EXPECT_EQ(nullptr, Mgr()->GetCurrentRoute());
  const int asked = fake_.calculations;
  for (int i = 0; i < 3 * COffRoute::kRetryFixes; ++i) Fix(Answer(3, {510, 60}), 0.0);
  EXPECT_EQ(asked, fake_.calculations) << "standing";
  for (int i = 1; i < COffRoute::kRetryFixes; ++i) Fix(Answer(3, {510 + 10 * i, 60}));
  EXPECT_EQ(asked, fake_.calculations) << "not yet";
  fake_.startCourses.clear();
  Fix(Answer(3, {600, 60}), 10.0, 45.0);
  ASSERT_TRUE(Handled());
  EXPECT_EQ(asked + 1, fake_.calculations) << "asked again";
  ASSERT_EQ(1u, fake_.startCourses.size());
  EXPECT_EQ(45.0, fake_.startCourses[0].second);
  EXPECT_EQ(MapPt({600, 60}).x, Mgr()->GetWaypointList()[0]->position.x) << "from where the vehicle is";
  EXPECT_EQ(nullptr, Mgr()->GetCurrentRoute()) << "failed again";
  for (int i = 1; i <= COffRoute::kRetryFixes; ++i) Fix(Answer(3, {600 + 10 * i, 60}));
  ASSERT_TRUE(Handled());
  EXPECT_EQ(asked + 2, fake_.calculations) << "and again";
  EXPECT_NE(nullptr, Mgr()->GetCurrentRoute()) << "made";
  // Failed again, then stopped: nothing more.  (No fix was matched while
  // no route stood: the answers given then are dropped.)
  fake_.answers.clear();
  Fix(Answer(3, {800, 60}));
  fake_.QueueOutcome({0, sde::EN_ERR_NOROUTE});
  Fix(Answer(3, {810, 60}));
  ASSERT_TRUE(Handled());
  ASSERT_EQ(nullptr, Mgr()->GetCurrentRoute());
  navi_->Stop();
  const int stopped = fake_.calculations;
  for (int i = 0; i < 2 * COffRoute::kRetryFixes; ++i) Fix(Answer(3, {820 + 10 * i, 60}));
  EXPECT_EQ(stopped, fake_.calculations) << "stopped";
  fake_.answers.clear();
}

// The next manoeuvre's words (its near prompt, no distance) are read with
// its picture from the first fix guided to it until the vehicle has passed
// it (the guidance moves to the next entry of the turn list), on every fix
// guided on the route, never off it; a prompt without a near text stands
// in; a stop forgets them.
TEST_F(RoadNaviTest, TurnWordsComeWithThePictureUntilTheTurnIsPassed) {
  GuideVia();
  auto at = [](int east, int turnPos, int kind, const wchar_t* prompt, const wchar_t* nearText,
               float ahead = 600.0f) {
    MatchAnswer a = OnRoute({static_cast<double>(east), 0}, kind, prompt);
    a.turnPos = turnPos;
    a.nearText = nearText;
    a.brakeDis = ahead;
    return a;
  };
  const wchar_t* left = L"请左转驶入 Altenbach";
  const wchar_t* right = L"请右转驶入 Hintergass";
  const struct Step {
    const char* what;
    MatchAnswer answer;
    const wchar_t* words;  // null: none
  } steps[] = {
      {"before the turn's first prompt, far from it", at(50, 0, 0, nullptr, left, 2000.0f), left},
      {"its far prompt", at(80, 0, 4, L"250米后左转驶入 Altenbach", left), left},
      {"between prompts", at(120, 0, 0, nullptr, left), left},
      {"off the route: no turn, no words", Answer(2, {150, 30}), nullptr},
      {"back on the route, its first fix", at(155, 0, 0, nullptr, left), nullptr},
      {"back on the route", at(160, 0, 0, nullptr, left), left},
      {"at the turn, 0 m ahead, not yet passed", at(190, 0, 0, nullptr, left, 0.0f), left},
      {"the turn passed: the next one's words at once", at(200, 1, 0, nullptr, right), right},
      {"its near prompt", at(230, 1, 2, right, right, 100.0f), right},
      {"a prompt without a near text", at(260, 2, 3, L"300米后到达目的地", nullptr), L"300米后到达目的地"},
  };
  for (const Step& s : steps) {
    Fix(s.answer);
    const wchar_t* got = navi_->GetTurnWords();
    EXPECT_EQ(s.words ? std::wstring(s.words) : std::wstring(), got ? std::wstring(got) : std::wstring())
        << s.what;
    EXPECT_EQ(s.words != nullptr, got != nullptr) << s.what;
  }
  navi_->Stop();
  EXPECT_EQ(nullptr, navi_->GetTurnWords()) << "stopped";
}

// Off the route, the first fix says so (7) and the next one routes again
// (9, said at once and after the fix) from where the vehicle is and the
// way it drives (its fix and course handed to the calculation), whatever
// the matcher still holds there (even no road) and whatever route it left:
// one made at a start, one made while driving, one followed past a turn,
// the way on ahead or behind.  No turning round is ever asked without a
// route.
TEST_F(RoadNaviTest, OffTheRouteTheFixAfterTheOneThatSaysSoRoutesAgain) {
  enum Made { kAtStart, kDriving, kFollowed };
  MatchAnswer heldOnIt = OnRoute({40, 0});  // at the junction driven past
  heldOnIt.along = 0;
  const struct Case {
    const char* legend;
    Made made;
    bool wayBehind;
    std::vector<MatchAnswer> answers;
    std::vector<std::vector<int>> codes;
  } cases[] = {
      {"beside the route", kAtStart, false, {Answer(2, {30, 30}), Answer(2, {40, 40})}, {{7}, {9, 9}}},
      {"left at once", kAtStart, false, {Answer(3, {30, 30}), Answer(3, {40, 40})}, {{7}, {9, 9}}},
      {"then held on the route, not along it", kAtStart, false, {Answer(2, {30, 30}), heldOnIt}, {{7}, {9, 9}}},
      {"then on a road the matcher lost", kAtStart, false, {Answer(2, {30, 30}), Answer(0, {40, 60})},
       {{7}, {9, 9}}},
      {"off a route made while driving, the way on behind", kDriving, true,
       {Answer(2, {30, 30}), Answer(2, {40, 40})}, {{7}, {9, 9}}},
      {"off a route followed past a turn, the way on behind", kFollowed, true,
       {Answer(2, {30, 30}), Answer(2, {40, 40})}, {{7}, {9, 9}}},
  };
  fake_.roadUnderFix = true;  // where the matcher finds no road
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    navi_.reset(new CRoadNavi());
    navi_->Attach(&obs_);
    if (c.made == kDriving)
      RouteMadeDriving();
    else
      GuideVia();
    MatchAnswer before = OnRoute({0, 0});
    Fix(before);
    if (c.made == kFollowed) {
      before.turnPos = 1;
      Fix(before);
    }
    obs_.Take();
    if (c.wayBehind) {
      fake_.wayFrom = MapPt({20, 0});
      fake_.wayTo = MapPt({-10, 0});
    }
    const int calculations = fake_.calculations;
    fake_.startCourses.clear();
    for (size_t i = 0; i < c.answers.size(); ++i) {
      Fix(c.answers[i]);
      EXPECT_EQ(c.codes[i], obs_.Take()) << "fix " << i;
      EXPECT_EQ(i + 1 < c.answers.size(), navi_->IsRouteReady() != 0) << "fix " << i;
      EXPECT_EQ(-1, navi_->GetTurnMark()) << "fix " << i;
    }
    ASSERT_TRUE(Handled());
    EXPECT_EQ(calculations + 1, fake_.calculations);
    // It sets out the way the vehicle drives, from its fix.
    ASSERT_EQ(1u, fake_.startCourses.size());
    EXPECT_DOUBLE_EQ(90.0, fake_.startCourses[0].second);
    EXPECT_NEAR(c.answers.back().matched.x, fake_.startCourses[0].first.x, 1);
    const auto& wps = Mgr()->GetWaypointList();
    ASSERT_FALSE(wps.empty());
    EXPECT_EQ(c.answers.back().matched.x, wps[0]->position.x) << "from where the vehicle is";
    fake_.wayFrom = fake_.wayTo = sde::ST_GEO_PTXY{0, 0};
    navi_->Stop();
    obs_.Take();
  }
}

// Once said left, a route is guided again only from the second fix in a
// row placed back on it along its way (the matcher may hold the vehicle on
// it at the junction it drove past); the first of them starts no new route.
TEST_F(RoadNaviTest, ARouteSaidLeftIsGuidedAgainFromTheSecondFixAlongIt) {
  GuideVia();
  Fix(OnRoute({0, 0}));
  Fix(Answer(2, {30, 30}));
  obs_.Take();
  MatchAnswer back = OnRoute({60, 0});
  back.along = 1;
  Fix(back);
  EXPECT_EQ((std::vector<int>{7}), obs_.Take());
  EXPECT_EQ(-1, navi_->GetTurnMark());
  EXPECT_EQ(1, navi_->IsRouteReady()) << "no new route meanwhile";
  back.matched = MapPt({70, 0});
  Fix(back);
  EXPECT_EQ((std::vector<int>{1}), obs_.Take());
  EXPECT_EQ(4, navi_->GetTurnMark());
  EXPECT_EQ(1, fake_.calculations);
}

// A route left unfollowed (its next manoeuvre a U-turn the driver drove
// past, a route made while driving not followed past a manoeuvre, or the
// start's route never driven on: stood on, then left the other way) makes
// the next route dearer to turn round in and to turn off the driver's way,
// once more for each such route in a row; a route followed past a
// manoeuvre, or a new destination, ends that.  A U-turn of the driver's own
// leaves nothing unfollowed.
TEST_F(RoadNaviTest, ARouteLeftUnfollowedMakesTheNextOneKeepToTheDriversWay) {
  GuideVia();
  auto ahead = [](int icon, int turnPos = 0) {
    MatchAnswer a = OnRoute({0, 0});
    a.turnIcon = icon;
    a.turnPos = turnPos;
    return a;
  };
  auto leave = [&](const MatchAnswer& last) {
    Fix(last);
    Fix(Answer(2, {30, 30}));
    Fix(Answer(2, {40, 40}));
    EXPECT_TRUE(Handled());
    obs_.Take();
    return fake_.unfollowed.empty() ? -1 : fake_.unfollowed.back();
  };
  EXPECT_EQ(0, leave(ahead(4))) << "the route made at the start left";
  EXPECT_EQ(1, leave(ahead(4))) << "a route made while driving left unfollowed";
  EXPECT_EQ(2, leave(ahead(CRoadNavi::kUTurnIcon))) << "and another, its U-turn driven past";
  Fix(ahead(4, 0));
  EXPECT_EQ(0, leave(ahead(4, 1))) << "a route followed past a manoeuvre";
  // The driver turns round by itself against the way on.
  Fix(ahead(CRoadNavi::kUTurnIcon));
  fake_.wayFrom = MapPt({20, 0});
  fake_.wayTo = MapPt({50, 0});
  Fix(Answer(2, {30, 0}));
  Fix(Answer(2, {25, 0}), 10.0, 270.0);
  EXPECT_EQ(0, navi_->IsRouteReady()) << "routed at once";
  ASSERT_TRUE(Handled());
  EXPECT_EQ(0, fake_.unfollowed.back()) << "the own U-turn is no route left unfollowed";
  navi_->SetNaviDest(MapPt({0, 0}), MapPt({900, 0}), L"Lake");
  ASSERT_TRUE(Handled());
  EXPECT_EQ(1, leave(ahead(CRoadNavi::kUTurnIcon))) << "the start's U-turn driven past";
  navi_->SetNaviDest(MapPt({0, 0}), MapPt({900, 0}), L"Lake");
  ASSERT_TRUE(Handled());
  EXPECT_EQ(0, leave(ahead(4))) << "a new destination";
  // Standing on the start's route, then off the other way.
  navi_->Stop();
  navi_.reset(new CRoadNavi());
  navi_->Attach(&obs_);
  navi_->SetNaviDest(MapPt({0, 0}), MapPt({900, 0}), L"Lake");
  ASSERT_TRUE(Handled());
  Fix(ahead(4), 0.0, 270.0);
  Fix(Answer(2, {-30, 0}), 10.0, 270.0);
  Fix(Answer(2, {-40, 0}), 10.0, 270.0);
  ASSERT_TRUE(Handled());
  obs_.Take();
  EXPECT_EQ(1, fake_.unfollowed.back()) << "the start's route never driven on";
}

// A route made while driving may set out back the way the vehicle came
// (the calculation is told it may, and how far the vehicle gets before its
// driver acts: 3 s at its speed): its first manoeuvre is then a U-turn
// where the vehicle is, shown at 0 m with its words.  It stands while the
// vehicle drives on along its road, however far, with no new route; once
// it passed a junction beyond where a driver who turns round stops, the
// U-turn was not made and one new route follows, for a driver who left a
// route unfollowed; should that route ask the U-turn where the vehicle is
// again, it stands past junctions, up to kUTurnNowFar on.  Turned round
// instead, the route's first manoeuvre is shown at its distance from there.
TEST_F(RoadNaviTest, AUTurnWhereTheVehicleIsStandsUntilItPassesAJunction) {
  for (const bool turns : {false, true}) {
    SCOPED_TRACE(turns ? "turned round" : "driven on");
    navi_.reset(new CRoadNavi());
    navi_->Attach(&obs_);
    GuideVia();
    Fix(OnRoute({0, 0}));
    MatchAnswer first = OnRoute({40, 40});
    first.brakeDis = 120.0f;
    fake_.startGuide = first;
    fake_.wayFrom = MapPt({40, 40});
    fake_.wayTo = MapPt({30, 40});
    fake_.matchedRoad = 7;
    fake_.roadsMeeting = 3;
    fake_.startCourses.clear();
    fake_.turnRounds.clear();
    fake_.reaches.clear();
    fake_.unfollowed.clear();
    Fix(Answer(2, {30, 40}));
    Fix(Answer(2, {40, 40}));
    ASSERT_TRUE(Handled());
    obs_.Take();
    ASSERT_EQ(1u, fake_.turnRounds.size());
    EXPECT_TRUE(fake_.turnRounds[0]) << "it may turn the vehicle round";
    EXPECT_DOUBLE_EQ(55.0, fake_.reaches[0]) << "its stopping distance at 10 m/s";
    EXPECT_EQ(CRoadNavi::kUTurnIcon, navi_->GetTurnMark());
    EXPECT_FLOAT_EQ(0.0f, navi_->GetTipDis());
    ASSERT_NE(nullptr, navi_->GetTurnWords());
    EXPECT_EQ(std::wstring(L"Make a U-turn now"), navi_->GetTurnWords());
    const int calculations = fake_.calculations;
    if (turns) {
      Fix(Answer(2, {80, 40}), 10.0, 270.0);
      EXPECT_EQ(4, navi_->GetTurnMark()) << "the route's first manoeuvre";
      EXPECT_NEAR(160.0, navi_->GetTipDis(), 2.0) << "from where it turned round";
      // The matcher may take it onto the route while the fix is not on it
      // along its way (the road beside, back to the start): not yet.
      MatchAnswer onIt = OnRoute({60, 40});
      onIt.along = 0;
      Fix(onIt, 10.0, 270.0);
      Fix(onIt, 10.0, 270.0);
      EXPECT_NEAR(140.0, navi_->GetTipDis(), 2.0) << "still on its way back to the route's start";
      onIt.along = 1;
      onIt.brakeDis = 130.0f;
      onIt.matched = MapPt({30, 40});
      Fix(onIt, 10.0, 270.0);
      onIt.matched = MapPt({20, 40});
      Fix(onIt, 10.0, 270.0);
      EXPECT_GE(navi_->GetTipDis(), 130.0f) << "on the route along its way: guided by it";
      EXPECT_EQ(calculations, fake_.calculations);
    } else {
      // On along the road, past no junction, 300 m on.
      for (int east = 60; east <= 340; east += 20) Fix(Answer(2, {east, 40}));
      EXPECT_EQ(CRoadNavi::kUTurnIcon, navi_->GetTurnMark());
      EXPECT_FLOAT_EQ(0.0f, navi_->GetTipDis());
      EXPECT_EQ(calculations, fake_.calculations) << "no new route";
      for (const int code : obs_.Take()) EXPECT_EQ(1, code) << "guided, not off the route";
      // Past a junction.
      fake_.matchedRoad = 8;
      fake_.wayFrom = MapPt({360, 40});
      fake_.wayTo = MapPt({350, 40});
      Fix(Answer(2, {360, 40}));
      ASSERT_TRUE(Handled());
      EXPECT_EQ(calculations + 1, fake_.calculations) << "one new route";
      ASSERT_FALSE(fake_.unfollowed.empty());
      EXPECT_EQ(1, fake_.unfollowed.back()) << "for a driver who drove past a U-turn";
      // That route asks the U-turn where the vehicle is again (no way on
      // is near): it stands past junctions, up to kUTurnNowFar on.
      obs_.Take();
      ASSERT_EQ(CRoadNavi::kUTurnIcon, navi_->GetTurnMark());
      for (int east = 380; east <= 1340; east += 40) {
        if (east == 540) fake_.matchedRoad = 9;  // the next junction
        Fix(Answer(2, {east, 40}));
      }
      EXPECT_EQ(CRoadNavi::kUTurnIcon, navi_->GetTurnMark());
      EXPECT_EQ(calculations + 1, fake_.calculations) << "no route past the next junction";
      Fix(Answer(2, {1400, 40}));
      ASSERT_TRUE(Handled());
      EXPECT_EQ(calculations + 2, fake_.calculations) << "one more, once that far on";
      EXPECT_EQ(2, fake_.unfollowed.back());
      fake_.answers.clear();
    }
    fake_.startGuide.reset();
    fake_.wayFrom = fake_.wayTo = sde::ST_GEO_PTXY{0, 0};
    fake_.matchedRoad = 0;
    navi_->Stop();
    obs_.Take();
  }
}

// What a route made while driving says first: the U-turn it sets out with,
// at the fix that shows it still stands, and again every 15 s while it
// does, never the turn after it; once turned round and on the route, its
// start prompt, made from there.  A route made for a vehicle that stood
// says its start prompt at once.
TEST_F(RoadNaviTest, ARouteSaysTheManoeuvreItShowsFirstFromWhereTheVehicleIs) {
  GuideVia();
  Fix(OnRoute({0, 0}), 10.0, 90.0, 0);
  MatchAnswer first = OnRoute({40, 40}, 2, L"turn left onto Landstrasse");
  first.brakeDis = 120.0f;
  fake_.startGuide = first;
  fake_.wayFrom = MapPt({40, 40});
  fake_.wayTo = MapPt({30, 40});
  fake_.matchedRoad = 7;
  fake_.spoken.clear();
  Fix(Answer(2, {30, 40}), 10.0, 90.0, 1);
  Fix(Answer(2, {40, 40}), 10.0, 90.0, 2);
  ASSERT_TRUE(Handled());
  ASSERT_EQ(CRoadNavi::kUTurnIcon, navi_->GetTurnMark());
  EXPECT_TRUE(fake_.spoken.empty()) << "nothing before the fix shows what stands";
  EXPECT_EQ(1, fake_.startPromptsDue) << "the start prompt left to the first fix guided on the route";
  // Driving on along the road: the U-turn, said again 15 s on.
  for (int s = 3; s <= 18; ++s) Fix(Answer(2, {40 + 5 * (s - 2), 40}), 5.0, 90.0, s);
  ASSERT_EQ(CRoadNavi::kUTurnIcon, navi_->GetTurnMark());
  EXPECT_EQ((std::vector<std::wstring>{L"Make a U-turn now", L"Make a U-turn now"}), fake_.spoken);
  // Turned round and back on the route: its first manoeuvre, said as the
  // guidance makes it there.
  fake_.spoken.clear();
  MatchAnswer back = OnRoute({60, 40}, 1, L"In 100 m, turn left onto Landstrasse");
  back.brakeDis = 100.0f;
  for (int s = 19; s <= 22; ++s) Fix(back, 10.0, 270.0, s);
  EXPECT_NE(CRoadNavi::kUTurnIcon, navi_->GetTurnMark());
  ASSERT_FALSE(fake_.spoken.empty());
  for (const std::wstring& said : fake_.spoken) EXPECT_EQ(L"In 100 m, turn left onto Landstrasse", said);

  // Asked (by hand) while driving, with no U-turn: left to the next fix
  // guided; standing, nothing moved since: said at once.
  fake_.wayFrom = fake_.wayTo = sde::ST_GEO_PTXY{0, 0};
  fake_.spoken.clear();
  int due = fake_.startPromptsDue;
  navi_->SetNaviDest(MapPt({60, 40}), MapPt({900, 0}), kDest);
  ASSERT_TRUE(Handled());
  EXPECT_TRUE(fake_.spoken.empty());
  EXPECT_EQ(due + 1, fake_.startPromptsDue);
  due = fake_.startPromptsDue;
  Fix(OnRoute({60, 40}), 0.0, 90.0, 30);
  navi_->SetNaviDest(MapPt({60, 40}), MapPt({900, 0}), kDest);
  ASSERT_TRUE(Handled());
  EXPECT_EQ((std::vector<std::wstring>{L"turn left onto Landstrasse"}), fake_.spoken);
  EXPECT_EQ(due, fake_.startPromptsDue);
  fake_.startGuide.reset();
  fake_.matchedRoad = 0;
}

// A new route made while driving shows the receiver's speed and course
// from the moment it is installed, not none until the next fix.
TEST_F(RoadNaviTest, ANewRouteKeepsTheVehiclesSpeedUntilTheNextFix) {
  GuideVia();
  Fix(OnRoute({0, 0}), 12.5, 80.0);
  Fix(Answer(3, {20, 0}), 12.5, 80.0);
  Fix(Answer(3, {30, 0}), 12.5, 80.0);
  ASSERT_TRUE(Handled());
  ASSERT_TRUE(navi_->isStart());
  EXPECT_DOUBLE_EQ(12.5, navi_->GetSpeed());
  EXPECT_DOUBLE_EQ(80.0, navi_->GetAzimuth());
}

// While the matcher is not sure (it has the vehicle near the route), a fix
// on the route along its course keeps the vehicle on it for that second:
// nothing is said, the manoeuvre stays; without it the route left is said.
// Once said left, two fixes in a row on the route along its course while
// the matcher still has it near take the route up again without a new
// route, the matcher placed there.
TEST_F(RoadNaviTest, AFixAlongTheRouteKeepsOrTakesItBackWhileTheMatcherLags) {
  for (const int along : {1, 0}) {
    SCOPED_TRACE(along ? "the fix along the route" : "the fix off it");
    navi_.reset(new CRoadNavi());
    navi_->Attach(&obs_);
    GuideVia();
    Fix(OnRoute({0, 0}));
    obs_.Take();
    MatchAnswer near = Answer(2, {10, 0});
    near.along = along;
    Fix(near);
    EXPECT_EQ(along ? std::vector<int>{} : std::vector<int>{7}, obs_.Take());
    EXPECT_EQ(along ? 4 : -1, navi_->GetTurnMark());
    navi_->Stop();
    obs_.Take();
  }
  GuideVia();
  Fix(OnRoute({0, 0}));
  Fix(Answer(2, {30, 30}));
  obs_.Take();
  fake_.resumed.clear();
  const int calculations = fake_.calculations;
  MatchAnswer back = Answer(2, {40, 0});
  back.along = 1;
  Fix(back);
  EXPECT_EQ((std::vector<int>{7}), obs_.Take()) << "the first fix back";
  back.matched = MapPt({50, 0});
  Fix(back);
  EXPECT_EQ((std::vector<int>{1}), obs_.Take()) << "the second";
  ASSERT_EQ(1u, fake_.resumed.size());
  EXPECT_EQ(Mgr()->GetCurrentRoute(), fake_.resumed.back());
  EXPECT_EQ(calculations, fake_.calculations);
}

// The driver's course turned by more than 150 degrees within its last few
// fixes is a U-turn of its own, answered at once; a sharp turn into a road
// at a junction turns it less and is a wrong turn like any: said first.
TEST_F(RoadNaviTest, OnlyACourseTurnedBeyond150DegreesIsTheDriversOwnUTurn) {
  const struct {
    double to;
    std::vector<int> codes;
  } cases[] = {{90.0 + 140.0, {7}}, {90.0 + 160.0, {9, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "turned to " << c.to);
    navi_.reset(new CRoadNavi());
    navi_->Attach(&obs_);
    GuideVia();
    fake_.wayFrom = MapPt({20, 0});
    fake_.wayTo = MapPt({50, 0});
    Fix(OnRoute({0, 0}));
    obs_.Take();
    Fix(Answer(2, {25, 0}), 10.0, c.to);
    EXPECT_EQ(c.codes, obs_.Take());
    if (!navi_->IsRouteReady()) ASSERT_TRUE(Handled());
    navi_->Stop();
    obs_.Take();
  }
}

// Within 40 m of its last place on the route, where the route's road there
// is a roundabout or one it left at most 30 m before, the vehicle off the
// route is still in the ring: routed from it at once; farther past the
// ring, the route left is said first.
TEST_F(RoadNaviTest, OffTheRouteInARoundaboutIsRoutedAtOnce) {
  for (const double behind : {10.0, 50.0}) {
    SCOPED_TRACE(testing::Message() << "the ring " << behind << " m back along the route");
    GuideVia();
    fake_.ringBehind = behind;
    fake_.wayFrom = MapPt({20, 0});
    fake_.wayTo = MapPt({-10, 0});
    Fix(OnRoute({0, 0}));
    obs_.Take();
    fake_.answers.push_back(Answer(2, {15, 0}));
    navi_->HandleData(navitest::FixAt({15, 0}, 10.0, 90.0));
    if (behind <= CRoadNavi::kRingExitReach) {
      EXPECT_EQ((std::vector<int>{9, 9}), obs_.Take());
      ASSERT_TRUE(Handled());
    } else {
      EXPECT_EQ((std::vector<int>{7}), obs_.Take());
    }
    fake_.ringBehind = -1.0;
    navi_->Stop();
    obs_.Take();
  }
}

// Setting off towards the route's first turn, the distance shown falls no
// faster than the vehicle drives (the matcher may put it on the junction
// ahead before it is there); past that turn it is the guidance's again.
TEST_F(RoadNaviTest, TheFirstTurnsDistanceFallsNoFasterThanTheVehicleDrives) {
  GuideVia();
  auto at = [](Offset o, float toTurn, int turnPos) {
    MatchAnswer a = OnRoute(o);
    a.brakeDis = toTurn;
    a.turnPos = turnPos;
    return a;
  };
  Fix(at({0, 0}, 20.0f, 0), 3.0);
  EXPECT_FLOAT_EQ(20.0f, navi_->GetTipDis());
  AdvanceSeconds(1);
  Fix(at({3, 0}, 0.0f, 0), 3.0);
  EXPECT_FLOAT_EQ(static_cast<float>(20.0 - 3.0 - CRoadNavi::kCountSlack), navi_->GetTipDis());
  AdvanceSeconds(1);
  Fix(at({6, 0}, 9.0f, 0), 3.0);
  EXPECT_FLOAT_EQ(9.0f, navi_->GetTipDis()) << "nearer than the bound: as the guidance says";
  AdvanceSeconds(1);
  Fix(at({30, 0}, 0.0f, 1), 3.0);
  EXPECT_FLOAT_EQ(0.0f, navi_->GetTipDis()) << "the next turn";
}

// Off the route, driving along the way the route goes on, the vehicle
// turns round by itself, against that way: the driver chose the way back.
// At the first moving fix after the turn it is routed for it at once, the
// calculation told the course it now drives (the matcher may still have
// it drive its road the old way); where the route itself comes back along
// the road there (it turns round further on), it is taken up on that later
// stretch instead, with no calculation.
TEST_F(RoadNaviTest, ATurnRoundOfItsOwnOffTheRouteIsAnsweredAtOnce) {
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "the route comes back along the road" : "no way back on the route");
    GuideVia();
    fake_.wayFrom = MapPt({20, 0});
    fake_.wayTo = MapPt({-10, 0});
    fake_.startCourses.clear();
    Fix(Answer(2, {0, 0}), 10.0, 270.0);
    EXPECT_EQ((std::vector<int>{7}), obs_.Take());
    const size_t resumed = fake_.resumed.size();
    MatchAnswer turned = Answer(2, {5, 0});
    turned.along = later ? 1 : 0;
    Fix(turned, 10.0, 90.0);
    if (later) {
      EXPECT_EQ((std::vector<int>{1}), obs_.Take());
      ASSERT_EQ(resumed + 1, fake_.resumed.size());
      EXPECT_EQ(CRouteManager::Instance()->GetCurrentRoute(), fake_.resumed.back());
      EXPECT_TRUE(fake_.startCourses.empty());
    } else {
      EXPECT_EQ((std::vector<int>{9, 9}), obs_.Take());
      EXPECT_EQ(resumed, fake_.resumed.size());
      ASSERT_EQ(1u, fake_.startCourses.size()) << "the new route sets out the way turned";
      EXPECT_EQ(MapPt({5, 0}).x, fake_.startCourses[0].first.x);
      EXPECT_DOUBLE_EQ(90.0, fake_.startCourses[0].second);
      ASSERT_TRUE(Handled());
    }
    navi_->Stop();
    obs_.Take();
  }
}

// After a re-route the route left is kept.  Off the new route, back on the
// kept one along it for two fixes (one right after turning round onto it),
// that route is guided again where the vehicle is, with no calculation;
// driving back along it against its way, or on neither route, the vehicle
// is routed again at the second fix, the kept route staying the one driven
// (the new one was never followed).  A new destination drops the kept
// route.
TEST_F(RoadNaviTest, TheRouteLeftIsTakenUpAgainWhenTheVehicleComesBackOntoIt) {
  const struct Case {
    const char* what;
    int onPath;     // the kept route: 1 along, −1 against, 0 not on it
    double course;  // of the fixes off the new route (90 before)
    bool takenUp;
    std::vector<std::vector<int>> codes;  // of those fixes
  } cases[] = {
      {"back on the kept route along it", 1, 90.0, true, {{7}, {1}}},
      {"turned round onto the kept route", 1, 270.0, true, {{1}}},
      {"driving back along the kept route", -1, 90.0, false, {{7}, {9, 9}}},
      {"on neither route", 0, 90.0, false, {{7}, {9, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    navi_.reset(new CRoadNavi());
    navi_->Attach(&obs_);
    GuideVia();
    sde::CGIS_FeatureRoute* first = Mgr()->GetCurrentRoute();
    Fix(Answer(3, {500, 0}));
    Fix(Answer(3, {505, 0}));
    ASSERT_TRUE(Handled());
    EXPECT_EQ(first, Mgr()->GetPreviousRoute()) << "the route left is kept";
    EXPECT_NE(first, Mgr()->GetCurrentRoute());
    Fix(OnRoute({510, 0}));
    obs_.Take();
    const int calculations = fake_.calculations;
    fake_.onPath = c.onPath;
    for (size_t i = 0; i < c.codes.size(); ++i) {
      Fix(Answer(2, {600.0 + 10 * i, 0}), 10.0, c.course);
      EXPECT_EQ(c.codes[i], obs_.Take()) << "fix " << i;
    }
    EXPECT_EQ(c.takenUp, Mgr()->GetCurrentRoute() == first);
    EXPECT_EQ(c.takenUp, fake_.resumed.size() == 1u && fake_.resumed[0] == first);
    if (c.takenUp) {
      EXPECT_EQ(first, fake_.installed);
      EXPECT_EQ(first, fake_.shown);
      EXPECT_EQ(nullptr, Mgr()->GetPreviousRoute());
      Fix(OnRoute({620, 0}));
      EXPECT_EQ(4, navi_->GetTurnMark());
    } else {
      ASSERT_TRUE(Handled());
      EXPECT_EQ(first, Mgr()->GetPreviousRoute()) << "the route driven stays kept, not one never followed";
    }
    EXPECT_EQ(calculations + (c.takenUp ? 0 : 1), fake_.calculations);
    fake_.onPath = 0;
    fake_.resumed.clear();
    navi_->Stop();
    obs_.Take();
  }
  // A new destination: nothing of the old one is kept.
  GuideVia();
  Fix(Answer(3, {500, 0}));
  Fix(Answer(3, {505, 0}));
  ASSERT_TRUE(Handled());
  ASSERT_NE(nullptr, Mgr()->GetPreviousRoute());
  navi_->SetNaviDest(MapPt({0, 0}), MapPt({900, 0}), L"Lake");
  EXPECT_EQ(nullptr, Mgr()->GetPreviousRoute());
  ASSERT_TRUE(Handled());
}

// The guidance's prompts for a fix say distances in the unit set when the
// fix comes.
TEST_F(RoadNaviTest, PromptsSayDistancesInTheUnitSet) {
  device_.Put("ResidentFlash/UserData/Config/.keep", "");
  CControlCenter::ReleaseInstance();
  SetRoadEnginePort(nullptr);
  const struct {
    int setting;
    EN_VL_DisUnit unit;
  } cases[] = {{1, EN_VL_DISUNIT_NAUTICAL}, {2, EN_VL_DISUNIT_IMPERIAL}, {0, EN_VL_DISUNIT_METRIC}};
  for (const auto& c : cases) {
    CControlCenter::Instance()->SetUnitDisSpeed(static_cast<enUnitDisSpeed>(c.setting));
    RoadEnginePort()->CalGuideInfo(MapPt({0, 0}));
    EXPECT_EQ(c.unit, VL_CFG_GetDisUnit()) << "setting " << c.setting;
  }
  SetRoadEnginePort(&fake_);
}

TEST_F(RoadNaviTest, PauseStopAndIdleGetters) {
  EXPECT_EQ(nullptr, navi_->GetCurName());
  EXPECT_EQ(0.0f, navi_->GetTipDis());
  EXPECT_EQ(nullptr, navi_->GetTipStr());
  EXPECT_EQ(nullptr, navi_->GetCurDesName());
  struct Case {
    void (CRoadNavi::*call)();
    int state;
  };
  const Case cases[] = {{&CRoadNavi::Pause, 5}, {&CRoadNavi::Stop, 13}};
  for (const Case& c : cases) {
    GuideVia();
    Fix(OnRoute({100, 0}, 2, L"turn left"));
    obs_.Take();
    const int clears = fake_.clearMatch;
    (navi_.get()->*c.call)();
    EXPECT_TRUE(obs_.Take().empty());
    EXPECT_EQ(c.state, navi_->GetNaviState());
    EXPECT_EQ(clears + 1, fake_.clearMatch);
    EXPECT_EQ(nullptr, Mgr()->GetCurrentRoute());
    EXPECT_EQ(nullptr, fake_.shown);
    EXPECT_EQ(0, fake_.navMode);
    EXPECT_FALSE(navi_->isStart());
    EXPECT_EQ(nullptr, navi_->GetCurName());
    EXPECT_EQ(0.0f, navi_->GetTipDis());
    EXPECT_EQ(nullptr, navi_->GetTipStr());
  }
}

TEST_F(RoadNaviTest, OtherRoadsAndSwitchingToOne) {
  GuideVia();
  Fix(OnRoute({100, 0}));
  obs_.Take();
  int a = 0, b = 0, c = 0;
  auto* r1 = reinterpret_cast<sde::CRutObject*>(&a);
  auto* r2 = reinterpret_cast<sde::CRutObject*>(&b);
  auto* r3 = reinterpret_cast<sde::CRutObject*>(&c);
  fake_.others = {r1, r2, r3};
  fake_.annotations[r1] = "Landstrasse";
  fake_.annotations[r3] = "\xd6\xd0";  // code page 936 of 中
  std::vector<std::wstring> names = {L"stale"};
  EXPECT_EQ(1, navi_->GetOtherMatchRut(names, 3));
  EXPECT_EQ((std::vector<std::wstring>{L"Landstrasse", L"\u4e2d"}), names);
  EXPECT_EQ(1, navi_->GetOtherMatchRut(names, 1));
  EXPECT_EQ((std::vector<std::wstring>{L"Landstrasse"}), names);

  for (int index : {-1, 3}) EXPECT_EQ(0, navi_->ChangeRutByMatch(index)) << index;
  EXPECT_TRUE(fake_.rematched.empty());
  fake_.changeResult = 1;
  EXPECT_EQ(1, navi_->ChangeRutByMatch(1));
  EXPECT_EQ((std::vector<sde::CRutObject*>{r2}), fake_.rematched);
  EXPECT_TRUE(obs_.Take().empty());
  fake_.changeResult = 3;  // the chosen road leaves the route
  EXPECT_EQ(1, navi_->ChangeRutByMatch(2));
  EXPECT_EQ((std::vector<int>{9}), obs_.Take());
  ASSERT_TRUE(Handled());
  EXPECT_EQ((std::vector<int>{0}), obs_.Take());
}

TEST_F(RoadNaviTest, DestroyedNavigatorIsNeverCalledBack) {
  fake_.hold = true;
  navi_->SetNaviDest(MapPt({0, 0}), MapPt({900, 0}), L"Lake");
  ASSERT_TRUE(fake_.WaitCalculating());
  navi_.reset();
  fake_.Release();
  ASSERT_TRUE(PumpUntil([&] { return !CRoadNaviState::Instance()->IsCalculating(); }));
  EXPECT_EQ((std::vector<int>{9}), obs_.Take());
  EXPECT_EQ(nullptr, Mgr()->GetCurrentRoute());
  EXPECT_EQ(nullptr, fake_.installed);
}

}  // namespace
