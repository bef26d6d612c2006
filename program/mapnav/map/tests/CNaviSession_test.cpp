/*
 * CNaviSession_test.cpp — the navigation controller over a fake navigator
 * and the real data hub fed scripted fixes: the status texts and the tip,
 * the pending start, the alarms with their beeps in the backlight driver's
 * log and their boxes, a fix arriving while an alarm box is open (the
 * navigator is never re-entered), the route line it owns or borrows,
 * skipping route points, and restarting under a changed navigation type.
 */
#include "CNaviSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CDeviceControl.h"
#include "CGeoLine.h"
#include "CGisDataDB.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CRoadNavi.h"
#include "CRouteMgr.h"
#include "CRoutePersistence.h"
#include "GPSInfo.h"
#include "NaviTestSupport.h"
#include "platform/Window.h"
#include "tests/ShellTestSupport.h"

namespace {

class FakeNavi;

// What the fakes saw, reset by each test.
struct World {
  std::vector<FakeNavi*> navis;  // every navigator made, in order
  int deleted = 0;
  std::vector<std::string> calls;                   // of the newest navigator
  std::vector<unsigned long> onFix;                 // codes the navigator notifies per fix
  std::vector<unsigned long> onDest;                // codes notified from SetNaviDest
  std::vector<std::pair<std::wstring, int>> boxes;  // text, seconds
  int reentries = 0;
  std::function<void()> insideBox;  // runs while a box is open
  int linesDeleted = 0;
  std::vector<float> courses;  // the course of every fix a navigator was handed
} g;

class FakeNavi : public INavigation {
 public:
  explicit FakeNavi(EnNaviType type) : INavigation(type) { g.navis.push_back(this); }
  ~FakeNavi() override { ++g.deleted; }

  void SetNaviDest(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index) override {
    g.calls.push_back("line " + std::to_string(start.x) + "," + std::to_string(start.y) + " @" +
                      std::to_string(index));
    m_line = line;
    m_to = index;
    for (unsigned long c : g.onDest) ISubject::Notify(c, nullptr);
  }
  void SetNaviDest(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest,
                   const wchar_t* name) override {
    g.calls.push_back("point " + std::to_string(start.x) + "," + std::to_string(start.y) + " -> " +
                      std::to_string(dest.x) + "," + std::to_string(dest.y) +
                      (name && *name ? " named" : ""));
    for (unsigned long c : g.onDest) ISubject::Notify(c, nullptr);
  }
  void HandleData(const GPSInfo& fix) override {
    if (m_inside) ++g.reentries;
    m_inside = true;
    g.courses.push_back(fix.course);
    m_data.Speed = fix.speed;
    if (m_ete >= 0) m_data.ETE.Set(static_cast<std::uint32_t>(m_ete));
    g.calls.push_back("fix " + std::to_string(std::lround(fix.latitude * 1e5)));
    for (unsigned long c : g.onFix) {
      SetNaviState(static_cast<int>(c));
      ISubject::Notify(c, nullptr);
    }
    m_inside = false;
  }
  void Pause() override {}
  void Stop() override {
    m_started = 0;
    g.calls.push_back("stop");
  }
  void Start() override {
    m_started = 1;
    g.calls.push_back("start");
  }
  int isStart() override { return m_started; }
  int GetNaviTo() override { return m_to; }
  int GetCalcTimeSpot() override { return 42; }
  const wchar_t* GetCurDesName() override { return L"target"; }
  const wchar_t* GetTipStr() override { return L"navigator tip"; }
  const wchar_t* GetTurnWords() override { return m_words; }
  bool GetRouteSummary(double& metres, int& seconds) override {
    metres = m_length, seconds = m_seconds;
    return m_summary;
  }
  bool GetRouteToGo(double& metres) override {
    metres = m_toGo;
    return m_toGo >= 0;
  }
  bool NeedsTurnAround() override { return m_turnAround; }

  double m_length = 722.0, m_toGo = -1;  // metres; -1: no route to go
  int m_seconds = 50;                    // the route's own time
  int m_ete = -1;                        // the time to go it computes from its speed, -1 none

  bool m_turnAround = false;
  CGeoLine* m_line = nullptr;
  int m_to = 0;
  int m_started = 0;
  bool m_inside = false;
  const wchar_t* m_words = nullptr;
  bool m_summary = false;
};

INavigation* MakeFake(EnNaviType type) {
  g.calls.clear();
  return new FakeNavi(type);
}

// A road navigator that routes nowhere: the controller treats road
// navigation apart.
class FakeRoadNavi : public CRoadNavi {
 public:
  void SetNaviDest(const sde::ST_GEO_PTXY&, CGeoLine*, int) override {}
  void SetNaviDest(const sde::ST_GEO_PTXY&, const sde::ST_GEO_PTXY&, const wchar_t*) override {}
  void HandleData(const GPSInfo& fix) override { g.courses.push_back(fix.course); }
  void Start() override { m_started = 1; }
  void Stop() override { m_started = 0; }
  int isStart() override { return m_started; }
  int m_started = 0;
};

INavigation* MakeRoadFake(EnNaviType) { return new FakeRoadNavi(); }

float g_heading = 0;
bool Heading(float& degrees) { return degrees = g_heading, true; }

int FakeBox(const std::wstring& text, int seconds) {
  g.boxes.push_back({text, seconds});
  if (g.insideBox) {
    auto inside = g.insideBox;
    g.insideBox = nullptr;
    inside();
  }
  return 1;
}

// A line that counts its deletions.
class CountedLine : public CGeoLine {
 public:
  explicit CountedLine(int points, int id = 7) {
    for (int i = 0; i < points; ++i) {
      auto* p = new CGeoPt();
      p->SetGpsPos(47.1 + i * 0.01, 9.5, true);
      Insert(p, -1);
    }
    SetId(id);
    SetName(L"Line");
  }
  ~CountedLine() override { ++g.linesDeleted; }
};

class NaviSessionTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g = World();
    device_.Put("Drivers/BKL1.txt", "Level=5\nMaxLevel=7\n");
    device_.Put("ResidentFlash/UserData/.keep", "");
    ASSERT_EQ(CGisDataDB::LoadDB(), 0);
    std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", std::ios::binary);
    device_.Put("APP/Language/Respack.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
    navitest::UseScriptedReceiver(true);
    CNaviSession::SetNavigatorMaker(&MakeFake);
    CNaviSession::SetAlarmBox(&FakeBox);
    Fix(0);
  }
  void TearDown() override {
    CNaviSession::ReleaseInstance();
    CNaviSession::SetNavigatorMaker(nullptr);
    CNaviSession::SetAlarmBox(nullptr);
    CGpsDataHub::SetCompassProvider(nullptr);
    CRouteMgr::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
    ReleaseGpsDataHub();
    navitest::UseScriptedReceiver(false);
    CDeviceControl::ReleaseInstance();
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
    ShellTest::TearDown();
  }

  static CNaviSession& S() { return *CNaviSession::Instance(); }
  FakeNavi& Navi() { return *g.navis.back(); }

  // One receiver record through the hub: mode 1 none, 3 a 3-D fix, 4 the
  // receiver's simulation; the latitude's 1e-5 steps tell fixes apart.
  void Fix(int mode, int step = 0) { navitest::Feed(mode == 0 ? 1 : mode, 47.14 + step * 1e-5, 9.52, step); }
  // The posted alarms, raised as the GUI thread's loop would.
  static void Pump() { navitest::Pump(); }
  int Beeps() { return navitest::Beeps(device_.Read("Drivers/requests.log")); }
  // A started point navigation on a fix, the navigator's calls cleared.
  void Running() {
    S().NaviToPoint(47.2, 9.6, L"Goal");
    S().Start();
    Fix(3, 1);
    ASSERT_TRUE(S().IsStarted());
    g.calls.clear();
  }
  void Alarms(int closeTo, int yaw, int sound, int close) {
    Settings().SetAlarmCloseto(static_cast<enOnOFF>(closeTo));
    Settings().SetAlarmYaw(static_cast<enOnOFF>(yaw));
    Settings().SetSoundAlarm(static_cast<enOnOFF>(sound));
    Settings().SetAlarmClose(static_cast<enAlarmClose>(close));
  }
};

TEST_F(NaviSessionTest, WithoutNavigatorValuesAreDefaultsAndControlsDoNothing) {
  EXPECT_FALSE(S().IsStarted());
  EXPECT_EQ(0, S().GetNaviType());
  EXPECT_EQ(0, S().GetNaviState());
  EXPECT_TRUE(S().GetTotalDistance().IsValid());
  EXPECT_EQ(0.0, S().GetTotalDistance().GetValue());
  EXPECT_EQ(&S().GetTargetDistance(), &S().GetStartDistance()) << "one shared record";
  EXPECT_EQ(L"", S().GetTipStr());
  EXPECT_EQ(L"", S().GetDestName());
  std::vector<std::wstring> names;
  EXPECT_EQ(0, S().GetOtherMatchRut(names, 3));
  S().Restart();
  S().SkipToRoutePoint(2);
  EXPECT_TRUE(g.navis.empty());
  // Started without a navigator: fixes change nothing.
  S().Start();
  Fix(3, 1);
  EXPECT_TRUE(g.navis.empty());
}

TEST_F(NaviSessionTest, PendingStartWaitsForAUsableFixThenFeedsEveryFix) {
  // The receiver's calculation start inside SetNaviDest must not reach the
  // controller: it is attached after the destination is set.
  g.onDest = {9};
  S().NaviToPoint(47.2, 9.6, L"Goal");
  S().Start();
  EXPECT_TRUE(S().IsPending());
  Fix(0);     // no fix
  Fix(4, 3);  // the receiver's random walk
  Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(5));
  Fix(3, 4);  // receiver off
  Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(0));
  EXPECT_TRUE(g.calls.empty());
  EXPECT_TRUE(S().IsPending());
  Fix(3, 5);
  Fix(3, 6);
  const std::vector<std::string> want = {"point 952000,4714005 -> 960000,4720000 named", "start",
                                         "fix 4714006"};
  EXPECT_EQ(want, g.calls);
  EXPECT_FALSE(S().IsPending());
  EXPECT_EQ(L"", S().GetStatusText()) << "the code 9 of SetNaviDest was not the controller's";
  EXPECT_EQ(1, S().GetNaviState());
  EXPECT_EQ(L"Goal", S().GetDestName());
  EXPECT_EQ(NAVI_TYPE_LINE, Navi().GetType()) << "navigation type 0 is a straight line";
}

TEST_F(NaviSessionTest, StatusTextByCodeAndTipPriority) {
  Running();
  struct Case {
    unsigned long code;
    bool fromHub;
    const wchar_t* text;  // null: unchanged from the text before
  } cases[] = {
      {2, false, L"到达目标"},
      {3, false, L"到达目标"},
      {5, false, L"暂停导航"},
      {6, false, L"偏航"},
      {7, false, L"偏离预订航线"},
      {8, false, L"附近无匹配道路"},
      {9, false, L"正在计算 42%"},
      {10, false, L"计算失败"},
      {11, false, L"准备导航"},
      {1035, true, nullptr},
      {1036, true, L""},
      {0, false, L""},
      {1, false, L""},
      {4, false, L""},
      {12, false, L""},
      {13, false, L""},
      {99, false, L""},
  };
  for (const Case& c : cases) {
    S().OnSubNotify(&Navi(), 6, nullptr);  // a text to change
    const std::wstring before = S().GetStatusText();
    ISubject* subject = c.fromHub ? static_cast<ISubject*>(CGpsDataHub::Instance()) : &Navi();
    S().OnSubNotify(subject, c.code, nullptr);
    const std::wstring want = c.text ? c.text : before;
    EXPECT_EQ(want, S().GetStatusText()) << "code " << c.code;
    EXPECT_EQ(want.empty() ? L"navigator tip" : want, S().GetTipStr()) << "code " << c.code;
  }
  // Off the route heading away from where the route goes on: turn round.
  Navi().m_turnAround = true;
  S().OnSubNotify(&Navi(), 7, nullptr);
  EXPECT_EQ(L"偏离路线，请掉头", S().GetStatusText());
  Navi().m_turnAround = false;
  S().OnSubNotify(&Navi(), 7, nullptr);
  EXPECT_EQ(L"偏离预订航线", S().GetStatusText());
  Pump();
}

// The header's tip: the next manoeuvre's words go before the navigator's
// prompt of the moment; the route's summary, while it shows, is a line of
// its own above them; a status replaces both.  The target's name lasts as
// long as the navigation: neither an arrival nor a stop leaves it.
TEST_F(NaviSessionTest, TipKeepsTheTurnWordsAndTheTargetEndsWithTheNavigation) {
  Running();
  EXPECT_EQ(L"navigator tip", S().GetTipStr()) << "no words: the prompt as it comes";
  Navi().m_words = L"请左转驶入 Hintergass";
  EXPECT_EQ(L"请左转驶入 Hintergass", S().GetTipStr());
  Navi().m_summary = true;
  S().OnSubNotify(&Navi(), 0, nullptr);  // a new route
  const std::wstring summary = S().GetStatusText();
  ASSERT_EQ(0u, summary.rfind(L"路线 ", 0)) << summary;
  EXPECT_EQ(summary + L"\n请左转驶入 Hintergass", S().GetTipStr());
  S().OnSubNotify(&Navi(), 1, nullptr);
  EXPECT_EQ(summary + L"\n请左转驶入 Hintergass", S().GetTipStr()) << "a guided fix keeps the summary";
  S().OnSubNotify(&Navi(), 7, nullptr);
  EXPECT_EQ(L"偏离预订航线", S().GetTipStr()) << "a status goes before both";
  EXPECT_EQ(L"target", S().GetCurDesName());

  // Arrived: the navigator ends itself.
  Navi().m_started = 0;
  EXPECT_EQ(L"", S().GetCurDesName()) << "arrived";
  // Stopped by the user.
  Running();
  EXPECT_EQ(L"target", S().GetCurDesName());
  S().Stop();
  EXPECT_EQ(L"", S().GetCurDesName()) << "stopped";
  // Waiting for the first fix, the target is already the one ahead.
  Fix(0);
  S().NaviToPoint(47.2, 9.6, L"Goal");
  S().Start();
  ASSERT_TRUE(S().IsPending());
  EXPECT_EQ(L"target", S().GetCurDesName());
}

// The arrival-time cell's time to go: the route's own time for the share
// of the route left, never the distance over a standing receiver's speed;
// without a route the navigator's own while the speed is one of a moving
// vehicle, else the last one stays.  The route's summary in the header
// gives the same minutes.
TEST_F(NaviSessionTest, TimeToGoComesFromTheRouteOrASoundSpeed) {
  Running();
  FakeNavi& navi = Navi();
  struct Step {
    const char* legend;
    double speed;  // m/s of the fix
    int ete;       // the navigator's time to go from that speed, -1 none
    bool route;    // the route's own time and the distance left on it given
    int want;      // seconds shown, -1 none
  } steps[] = {
      {"no route, standing, nothing yet", 0.4, 13000, false, -1},
      {"no route, moving", 5.0, 1040, false, 1040},
      {"no route, standing noise", 0.6, 8667, false, 1040},
      {"no route, slow but moving", 0.8, 1100, false, 1100},
      {"the route's time for half of it", 12.0, 200, true, 240},
      {"standing on the route", 0.4, 6500, true, 240},
      {"off the route, moving", 12.0, 200, false, 240},
  };
  navi.m_length = 5200, navi.m_seconds = 480;
  int k = 2;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.legend);
    navi.m_summary = s.route;
    navi.m_toGo = s.route ? 2600 : -1;
    navi.m_ete = s.ete;
    navitest::Feed(3, 47.14 + k * 1e-5, 9.52, k, static_cast<float>(s.speed));
    ++k;
    int seconds = -1;
    const bool shown = S().GetArrivalTime(seconds);
    EXPECT_EQ(s.want >= 0, shown);
    if (s.want >= 0) {
      EXPECT_EQ(s.want, seconds);
    }
  }
  // A new route 4000 m from its end: the header's minutes are the cell's.
  navi.m_summary = true;
  navi.m_toGo = 4000;
  S().OnSubNotify(&navi, 0, nullptr);
  int seconds = 0;
  ASSERT_TRUE(S().GetArrivalTime(seconds));
  EXPECT_EQ(369, seconds);
  EXPECT_NE(std::wstring::npos, S().GetStatusText().find(L"6 分钟")) << S().GetStatusText();
  S().Stop();
  EXPECT_FALSE(S().GetArrivalTime(seconds)) << "stopped";
}

// Below the compass switch speed the hub's fixes carry the compass's
// course, where the device points: a road navigator is handed the
// receiver's own course to match the road with, a straight-line navigator
// the compass's.
TEST_F(NaviSessionTest, RoadNavigatorBelowTheCompassSpeedGetsTheReceiversCourse) {
  g_heading = 200.0f;
  CGpsDataHub::SetCompassProvider(&Heading);
  struct {
    const char* legend;
    CNaviSession::NavigatorMaker maker;
    float want;
  } cases[] = {{"road", &MakeRoadFake, 30.0f}, {"straight line", &MakeFake, 200.0f}};
  int k = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CNaviSession::SetNavigatorMaker(c.maker);
    S().NaviToPoint(47.2, 9.6, L"Goal");
    S().Start();
    g.courses.clear();
    // 3.6 km/h, below the switch speed of 10 km/h.
    for (int i = 0; i < 2; ++i, ++k) navitest::Feed(3, 47.14 + k * 1e-5, 9.52, k, 1.0f, 30.0f);
    ASSERT_TRUE(CGpsDataHub::Instance()->CourseFromCompass());
    ASSERT_FALSE(g.courses.empty()) << "the navigator was fed";
    EXPECT_FLOAT_EQ(c.want, g.courses.back());
  }
}

TEST_F(NaviSessionTest, AlarmsBeepAndShowBoxesBySettings) {
  struct Case {
    const char* legend;
    unsigned long code;
    int closeTo, yaw, sound, close;
    int beeps;
    const wchar_t* box;  // null: none
    int seconds;
  } cases[] = {
      {"arrival, close 1", 3, 1, 0, 1, 1, 1, L"到达目标", 5},
      {"arrival, close 0 stays", 3, 1, 0, 1, 0, 1, L"到达目标", -1},
      {"arrival, close 4 is 30 s", 3, 1, 0, 1, 4, 1, L"到达目标", 30},
      {"arrival, close 9 takes the default", 3, 1, 0, 1, 9, 1, L"到达目标", 5},
      {"arrival, close -3 takes the default", 3, 1, 0, 1, -3, 1, L"到达目标", 5},
      {"arrival, alarm off", 3, 0, 1, 1, 1, 0, nullptr, 0},
      {"arrival, sound off", 3, 1, 0, 0, 2, 0, L"到达目标", 10},
      {"off course", 6, 0, 1, 1, 6, 1, L"偏航", 120},
      {"off course, alarm off", 6, 1, 0, 1, 1, 0, nullptr, 0},
      {"point reached", 2, 1, 0, 1, 1, 1, nullptr, 0},
      {"point reached, alarm off", 2, 0, 1, 1, 1, 0, nullptr, 0},
      {"near prompt", 12, 1, 1, 1, 1, 1, nullptr, 0},
      {"near prompt, sound off", 12, 1, 1, 0, 1, 0, nullptr, 0},
      {"off route", 7, 1, 1, 1, 1, 0, nullptr, 0},
  };
  Running();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Alarms(c.closeTo, c.yaw, c.sound, c.close);
    g.boxes.clear();
    const int beeps = Beeps();
    S().OnSubNotify(&Navi(), c.code, nullptr);
    EXPECT_EQ(0, Beeps() - beeps) << "nothing is raised inside the notification";
    EXPECT_TRUE(g.boxes.empty());
    Pump();
    EXPECT_EQ(c.beeps, Beeps() - beeps);
    if (c.box) {
      ASSERT_EQ(1u, g.boxes.size());
      EXPECT_EQ(c.box, g.boxes[0].first);
      EXPECT_EQ(c.seconds, g.boxes[0].second);
    } else {
      EXPECT_TRUE(g.boxes.empty());
    }
  }
  // Arrival with the alarm off still reads as arrival.
  Alarms(0, 0, 1, 1);
  S().OnSubNotify(&Navi(), 3, nullptr);
  EXPECT_EQ(L"到达目标", S().GetStatusText());
}

TEST_F(NaviSessionTest, FixWhileAlarmBoxIsOpenNeverReentersTheNavigator) {
  Running();
  Alarms(1, 1, 1, 0);
  g.onFix = {3};
  // While the first arrival box is open the next fix arrives; it is fed,
  // reports arrival again, and that box follows the first.
  g.insideBox = [this] { Fix(3, 8); };
  Fix(3, 7);
  EXPECT_EQ(1u, g.calls.size());
  Pump();
  EXPECT_EQ(0, g.reentries);
  const std::vector<std::string> want = {"fix 4714007", "fix 4714008"};
  EXPECT_EQ(want, g.calls);
  ASSERT_EQ(2u, g.boxes.size());
  EXPECT_EQ(L"到达目标", g.boxes[1].first);
  EXPECT_EQ(2, Beeps());
}

TEST_F(NaviSessionTest, RouteLineOwnershipSkippingAndSavedRouteFlags) {
  CRoute saved;
  for (int i = 0; i < 2; ++i) {
    auto* w = new CWayPt();
    w->SetGpsPos(47.1 + i * 0.01, 9.5, false);
    saved.Insert(w, -1);
  }
  saved.SetName(L"Saved");
  ASSERT_GT(CRouteMgr::Instance()->AddRoute(saved, 1), 0);
  CRoute* stored = CRouteMgr::Instance()->GetRoute(0);
  ASSERT_NE(nullptr, stored);

  auto* first = new CountedLine(4, stored->GetId());
  S().NaviToRoute(first, 1, 1);
  EXPECT_EQ(1, stored->IsNaviOn());
  // The same owned line again (the old controller freed it here and kept
  // the freed line) stays alive.
  S().NaviToRoute(first, 2, 1);
  EXPECT_EQ(0, g.linesDeleted);
  EXPECT_EQ(L"Line", S().GetDestName());

  struct Skip {
    int index, want;
  } skips[] = {{-1, 3}, {4, 0}, {9, 0}, {2, 2}};
  for (const Skip& s : skips) {
    S().SkipToRoutePoint(s.index);
    Fix(3, 2);
    ASSERT_FALSE(g.calls.empty());
    EXPECT_EQ("line 952000,4714002 @" + std::to_string(s.want), g.calls[0]) << "skip " << s.index;
  }
  EXPECT_EQ(0, g.linesDeleted);
  // Restart takes the navigator's current point and keeps the line.
  S().Restart();
  EXPECT_EQ("line 952000,4714002 @2", g.calls[0]);
  EXPECT_EQ(0, g.linesDeleted);

  // Another owned line replaces it: the first goes.
  S().NaviToRoute(new CountedLine(3, 99), 0, 1);
  EXPECT_EQ(1, g.linesDeleted);
  EXPECT_EQ(0, stored->IsNaviOn());
  // A borrowed line is never deleted by the controller.
  CountedLine borrowed(2, 5);
  S().NaviToRoute(&borrowed, 0, 0);
  EXPECT_EQ(2, g.linesDeleted);
  S().NaviToRoute(stored, 0, 0);
  S().Stop();
  EXPECT_EQ(0, stored->IsNaviOn());
  EXPECT_EQ(L"", S().GetStatusText());
  EXPECT_EQ("stop", g.calls.back());
  Fix(3, 9);
  EXPECT_EQ("stop", g.calls.back()) << "stopped: no longer fed";
}

TEST_F(NaviSessionTest, RestartFollowsTheNavigationTypeSetting) {
  Running();
  EXPECT_EQ(2, S().GetNaviType());
  Settings().SetSystemNaviType(static_cast<enSystemNaviType>(1));
  S().Restart();
  EXPECT_EQ(1, S().GetNaviType());
  EXPECT_EQ(1, g.deleted) << "old navigator replaced";
  // The fix at hand starts it at once.
  ASSERT_FALSE(g.calls.empty());
  EXPECT_EQ("point 952000,4714001 -> 960000,4720000 named", g.calls[0]);
  // A straight line is chosen on request whatever the setting.
  S().NaviToPointLine(47.3, 9.7, L"Peak");
  EXPECT_EQ(2, S().GetNaviType());
}

TEST_F(NaviSessionTest, StraightLineNavigatorOfTheLibraryArrivesAtThePoint) {
  CNaviSession::SetNavigatorMaker(nullptr);
  Alarms(1, 0, 1, 1);
  S().NaviToPoint(47.14 + 2000e-5, 9.52, L"Goal");
  S().Start();
  Fix(3, 0);
  ASSERT_TRUE(S().IsStarted());
  EXPECT_EQ(NAVI_TYPE_LINE, S().GetNaviType());
  Fix(3, 1);
  double metres = 0;
  ASSERT_TRUE(S().GetTargetDistance(metres));
  EXPECT_NEAR(metres, 1999 * 1.1119, 5.0) << "1e-5 degree of latitude is about 1.11 m";
  EXPECT_EQ(L"", S().GetStatusText());
  Fix(3, 2000);
  EXPECT_EQ(L"到达目标", S().GetStatusText());
  Pump();
  ASSERT_EQ(1u, g.boxes.size());
  EXPECT_EQ(L"到达目标", g.boxes[0].first);
  EXPECT_EQ(1, Beeps());
}

}  // namespace
