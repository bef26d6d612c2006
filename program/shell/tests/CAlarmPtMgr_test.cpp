/*
 * CAlarmPtMgr_test.cpp — the alarm points over the user database, with
 * fixes replayed by the GNSS library from the NMEA walks near Vaduz
 * (tests/data, written by tools/alarmdemo/make_alarm_walks.py), and fixes
 * on the radius in every quadrant handed straight to the manager.  A small
 * subject stands in for the GNSS data hub: on every fix notification of
 * the library it reads the record and notifies 1035.  The questions are
 * answered with keys posted before the fix that opens them, or left to
 * time out on application ticks with the platform clock advanced; the
 * beeps are counted in the buzzer driver's request log.
 */
#include "CAlarmPtMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <cwchar>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CGisDataDB.h"
#include "CWndMng.h"
#include "CWptPersistence.h"
#include "Fixwell.h"
#include "GisCalc.h"
#include "Messagebox.h"
#include "ShellTestSupport.h"
#include "platform/Window.h"

namespace {

// Positions of the points, in arc-minutes, as the walks' generator has them.
double Deg(double minutes) { return minutes / 60.0; }
const double kBaseLat = Deg(47 * 60 + 8.40000);
const double kBaseLon = Deg(9 * 60 + 31.20000);

struct PointDef {
  const wchar_t* name;
  double latitude, longitude;
  int radius;
};
const PointDef kPoints[] = {
    {L"Rathaus", kBaseLat, kBaseLon, 50},
    {L"Schloss", kBaseLat, Deg(9 * 60 + 31.43814), 40},
    {L"Kunstmuseum", Deg(47 * 60 + 8.94000), kBaseLon, 60},
    {L"Landtag", Deg(47 * 60 + 8.98320), kBaseLon, 60},
    {L"Postplatz", Deg(47 * 60 + 9.80000), kBaseLon, 463},
};

// A position at exactly `metres` from the fix as the manager measures it
// (CalDistance, point first), south of the fix: the latitude is bisected to
// the crossing of the radius on one meridian after another, a nanodegree
// apart, until a neighbour of the crossing lands on the radius itself.
// False when none does within the search.
bool PositionAtExactly(double fixLat, double fixLon, double metres, double* lat, double* lon) {
  auto dist = [&](double la, double lo) {
    double d = 0;
    CalDistance(la, lo, fixLat, fixLon, 0, &d, nullptr);
    return d;
  };
  for (int i = 0; i < 100000; ++i) {
    const double lo = fixLon + i * 1e-9;
    double far = fixLat - 2 * metres / 1852 / 60, near = fixLat;
    while (true) {
      const double mid = far + (near - far) / 2;
      if (mid == far || mid == near) break;
      (dist(mid, lo) > metres ? far : near) = mid;
    }
    for (double la : {far, near}) {
      if (dist(la, lo) == metres) {
        *lat = la, *lon = lo;
        return true;
      }
    }
  }
  return false;
}

enum Answer { kNone, kYes, kNo, kTimeOut };

const UINT kMarker = WM_USER + 91;
const UINT kTick = UM_TIMER;

// What one epoch of the walk did.
struct Epoch {
  int second;
  std::vector<std::wstring> entered;
  int beeps;             // buzzer requests during the epoch
  std::wstring asked;    // the point the question named, empty for none
};

class PlainScreen : public CBaseWnd {
 public:
  PlainScreen(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
};

// The hub's stand-in: the frame reads each replayed record once and
// notifies the manager, as the hub's update does.
class ReplayFrame : public IUMainFrame, public ISubject, public IAlarmFixSource {
 public:
  explicit ReplayFrame(HWND hwnd) : IUMainFrame(hwnd) {}
  IUWndMng* GetWndMng() override { return &mng; }
  IUSkinStyler* GetSkinStyler() override { return nullptr; }
  const GPSInfo& GetFix() override { return fix; }

  int MainFrameProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_GPS_FIX_NOTIFY) {
      OnFix();
      return 0;
    }
    if (m == kMarker) {
      if (CMessagebox::IsVisible()) {
        asked[static_cast<int>(w)] = CMessagebox::GetMessagebox()->GetText();
        // A question nobody planned an answer for is cancelled, so a
        // failing run ends instead of waiting for keys.
        if (answers[w] == kNone) PostMessage(GetApplication()->GetWnd(), WM_KEYUP, VK_F3, 0);
      }
      return 0;
    }
    if (m == kTick && static_cast<uintptr_t>(l) == UM_APP_TICK_ID && CMessagebox::IsVisible() &&
        CMessagebox::GetMessagebox()->GetCountdown() > 0) {
      // The application's 500 ms tick, one at a time on the advanced clock.
      platform::clock::AdvanceMs(500);
      PostMessage(GetApplication()->GetWnd(), kTick, 0, UM_APP_TICK_ID);
      return 0;
    }
    return IUMainFrame::MainFrameProc(m, w, l);
  }

  void OnFix() {
    GPSInfo info;
    ReadGPS(info);
    // Second 0 of a walk is its lead-in; epoch k is second k + 1.
    const int second = info.utc.tm_sec - 1;
    if (second < 0 || second == lastSecond || handled >= static_cast<int>(answers.size())) return;
    if (second != handled) skipped = true;
    lastSecond = second;
    ++handled;
    fix = info;
    const HWND app = GetApplication()->GetWnd();
    PostMessage(app, kMarker, static_cast<WPARAM>(second), 0);
    switch (answers[static_cast<size_t>(second < static_cast<int>(answers.size()) ? second : 0)]) {
      // The box opens with its last button, No, in focus.
      case kYes:
        PostMessage(app, WM_KEYDOWN, VK_LEFT, 0);
        PostMessage(app, WM_KEYUP, VK_LEFT, 0);
        [[fallthrough]];
      case kNo:
        PostMessage(app, WM_KEYDOWN, VK_RETURN, 0);
        PostMessage(app, WM_KEYUP, VK_RETURN, 0);
        break;
      case kTimeOut:
        PostMessage(app, kTick, 0, UM_APP_TICK_ID);
        break;
      case kNone:
        break;
    }
    const int before = beepCount();
    // Every record goes to the manager as 1035, also one without a fix (as
    // the hub's GetFix hands out while the receiver is off).
    Notify(GPSHUB_NOTIFY_FIX, nullptr);
    Epoch e;
    e.second = second;
    for (int id : CAlarmPtMgr::Instance()->GetEntered()) e.entered.push_back(names[id]);
    e.beeps = beepCount() - before;
    fixes.push_back(info);
    epochs.push_back(e);
  }

  CWndMng mng;
  GPSInfo fix{};
  std::vector<Answer> answers;
  std::map<int, std::wstring> names;
  std::map<int, std::wstring> asked;
  std::vector<Epoch> epochs;
  std::vector<GPSInfo> fixes;  // the record the manager read, per epoch
  std::function<int()> beepCount;
  int lastSecond = -1;
  int handled = 0;
  bool skipped = false;
};

class ReplayApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override { return new ReplayFrame(GetWnd()); }
};

class AlarmPtMgrTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    device_.Put("ResidentFlash/UserData/.keep", "");
    device_.Put("Drivers/BKL1.txt", "Level=5\n");
    ASSERT_EQ(CGisDataDB::LoadDB(), 0);
  }
  void TearDown() override {
    CloseGps();
    CAlarmPtMgr::ReleaseInstance();
    if (app_) {
      HWND w = app_->GetWnd();
      DttachWnd(w);
      RegisterWndCreator(1, nullptr);
      ReleaseApplication();
      delete frame_;
      if (w) DestroyWindow(w);
    }
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    CMessagebox::ReleaseMessagebox();
    CWptPersisCreator::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
    platform::clock::SetManual(false);
    ShellTest::TearDown();
  }

  int Beeps() {
    std::istringstream log(device_.Exists("Drivers/requests.log") ? device_.Read("Drivers/requests.log") : "");
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.rfind("BKL1 0x220010 ", 0) == 0;
    return n;
  }

  // Waypoints at kPoints (or the given points), made alarm points with
  // their radii.
  void AddAlarmPoints() { AddAlarmPoints(std::vector<PointDef>(std::begin(kPoints), std::end(kPoints))); }
  void AddAlarmPoints(const std::vector<PointDef>& points) {
    CWptPersistence wpts;
    CAlarmPersistence alarms;
    for (const PointDef& p : points) {
      CWayPt w;
      w.SetName(p.name);
      w.SetGpsPos(p.latitude, p.longitude, false);
      ASSERT_GT(wpts.AddWpt(&w), 0);
      ASSERT_EQ(CAlarmPtMgr::Instance()->Add(&w), 1);
      CAlarmPt a;
      ASSERT_EQ(alarms.GetAlarmByID(w.GetId(), a), 0);
      a.SetPoiAlarmRadius(p.radius);
      ASSERT_EQ(alarms.UpdateAlarmToLib(&a), 0);
      ids_[p.name] = w.GetId();
    }
    CAlarmPtMgr::Instance()->Reload();
  }

  // Replays a walk through the GNSS library, one epoch per 900 ms, with
  // the answers given per epoch; returns what each epoch did.
  std::vector<Epoch> Replay(const std::string& walk, std::vector<Answer> answers) {
    static std::atomic<int> n{0};
    app_ = new ReplayApp();
    EXPECT_EQ(app_->Create(nullptr, L"alarm", (L"AlarmPtMgrTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    frame_ = static_cast<ReplayFrame*>(GetMainFrame());
    RegisterWndCreator(1, [](CUWnd* parent, int type) -> CBaseWnd* { return new PlainScreen(parent, type); });
    frame_->mng.AddWindow(1);
    EXPECT_NE(frame_->mng.ShowWnd(1, nullptr, false), nullptr);
    frame_->answers = answers;
    frame_->beepCount = [this] { return Beeps(); };
    for (const auto& entry : ids_) frame_->names[entry.second] = entry.first;
    CAlarmPtMgr::Instance()->AttachFixSource(frame_, frame_);

    platform::clock::SetManual(true);
    device_.Put("SDMMC/" + walk, ReadData(walk));
    AttachWnd(app_->GetWnd(), WM_GPS_FIX_NOTIFY);
    SetMultipleOfSimulation(1);
    EXPECT_EQ(SimulationInitAndStartFromFile((L"\\SDMMC\\" + std::wstring(walk.begin(), walk.end())).c_str()), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (frame_->handled < static_cast<int>(answers.size()) && std::chrono::steady_clock::now() < deadline) {
      // The program's loop: every message goes to the frame.
      MSG m;
      if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        frame_->MainFrameProc(m.message, m.wParam, m.lParam);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    CloseGps();
    EXPECT_FALSE(frame_->skipped) << "an epoch was skipped (the machine stalled for a whole replay step)";
    return frame_->epochs;
  }

  static std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/program/shell/tests/data/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  static std::wstring Question(const std::wstring& name) {
    return L"\u5df2\u7ecf\u8fdb\u5165\u62a5\u8b66\u70b9" + name +
           L"\u8303\u56f4\uff0c\u662f\u5426\u7ee7\u7eed\u62a5\u8b66\uff1f";
  }

  void ExpectEpochs(const std::vector<Epoch>& got, const std::vector<Epoch>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].second, want[i].second);
      EXPECT_EQ(got[i].entered, want[i].entered) << "epoch " << i;
      EXPECT_EQ(got[i].beeps, want[i].beeps) << "epoch " << i;
      const auto it = frame_->asked.find(static_cast<int>(i));
      const std::wstring asked = it == frame_->asked.end() ? L"" : it->second;
      EXPECT_EQ(asked, want[i].asked.empty() ? L"" : Question(want[i].asked)) << "epoch " << i;
    }
  }

  ReplayApp* app_ = nullptr;
  ReplayFrame* frame_ = nullptr;
  std::map<std::wstring, int> ids_;
};

using Names = std::vector<std::wstring>;

// Enter (Yes: a beep on every fix inside), leave, enter again (asked
// again; No: silence), then enter another point (asked; the time-out
// silences as No does).
TEST_F(AlarmPtMgrTest, WalkPastTwoPointsAsksOnEveryEntry) {
  AddAlarmPoints();
  ASSERT_EQ(Settings().SetAlarmPt(enON), 1);
  const std::vector<Epoch> got = Replay("alarm_walk.nmea", {kNone, kYes, kNone, kNone, kNo, kNone, kTimeOut, kNone});
  ExpectEpochs(got, {
                        {0, {}, 0, L""},
                        {1, {L"Rathaus"}, 1, L"Rathaus"},
                        {2, {L"Rathaus"}, 1, L""},
                        {3, {}, 0, L""},
                        {4, {L"Rathaus"}, 1, L"Rathaus"},
                        {5, {L"Rathaus"}, 0, L""},
                        {6, {L"Schloss"}, 1, L"Schloss"},
                        {7, {L"Schloss"}, 0, L""},
                    });
  EXPECT_EQ(CAlarmPtMgr::Instance()->IsBeepOff(), 1);
  EXPECT_EQ(CAlarmPtMgr::Instance()->IsReported(ids_[L"Schloss"]), 1);
  EXPECT_EQ(CAlarmPtMgr::Instance()->IsReported(ids_[L"Rathaus"]), 0);
}

// With the alarm-point setting off nothing beeps and nothing is asked, but
// the entered points are still followed.
TEST_F(AlarmPtMgrTest, AlarmPointSettingOffKeepsOnlyTheStates) {
  AddAlarmPoints();
  const std::vector<Epoch> got = Replay("alarm_walk.nmea", std::vector<Answer>(8, kNone));
  const Names in[] = {{}, {L"Rathaus"}, {L"Rathaus"}, {}, {L"Rathaus"}, {L"Rathaus"}, {L"Schloss"}, {L"Schloss"}};
  std::vector<Epoch> want;
  for (int i = 0; i < 8; ++i) want.push_back({i, in[i], 0, L""});
  ExpectEpochs(got, want);
  EXPECT_EQ(Beeps(), 0);
}

// Both points entered on one fix: the first (by name) is asked about, the
// second on the next fix; after its No the beeps stop.
TEST_F(AlarmPtMgrTest, TwoPointsEnteredOnOneFixAreAskedInTurn) {
  AddAlarmPoints();
  ASSERT_EQ(Settings().SetAlarmPt(enON), 1);
  const std::vector<Epoch> got = Replay("alarm_pair.nmea", {kNone, kYes, kNo, kNone});
  ExpectEpochs(got, {
                        {0, {}, 0, L""},
                        {1, {L"Kunstmuseum", L"Landtag"}, 1, L"Kunstmuseum"},
                        {2, {L"Kunstmuseum", L"Landtag"}, 1, L"Landtag"},
                        {3, {L"Kunstmuseum", L"Landtag"}, 0, L""},
                    });
}

// A fix exactly at the radius is inside; a second without a fix changes
// nothing (the point stays entered and reported); 0.00001' further out is
// outside, and coming back asks again.  The point is placed so that the
// edge walk's received fix lies at exactly 463 m from it, not a rounding
// below.
TEST_F(AlarmPtMgrTest, ExactRadiusCountsAndNoFixChangesNothing) {
  // The walk's edge fix as the receiver reports it: 47°10.05000' N 9°31.20000' E.
  const double edgeLat = 47 + 10.05 / 60, edgeLon = 9 + 31.2 / 60;
  std::vector<PointDef> points(std::begin(kPoints), std::end(kPoints));
  PointDef& post = points[4];
  ASSERT_TRUE(PositionAtExactly(edgeLat, edgeLon, post.radius, &post.latitude, &post.longitude));
  AddAlarmPoints(points);
  for (int i = 0; i < CAlarmPtMgr::Instance()->GetCount(); ++i) {
    CAlarmPt* p = CAlarmPtMgr::Instance()->GetAt(i);
    if (p->GetId() != ids_[post.name]) continue;
    double lat = 0, lon = 0;
    p->GetGpsPos(lat, lon);
    ASSERT_EQ(lat, post.latitude) << "the store keeps the position bit for bit";
    ASSERT_EQ(lon, post.longitude);
  }

  ASSERT_EQ(Settings().SetAlarmPt(enON), 1);
  const std::vector<Epoch> got = Replay("alarm_edge.nmea", {kYes, kNone, kNone, kYes});
  // The fixture's premise, on the records the manager read: on the radius,
  // then beyond it.
  ASSERT_EQ(frame_->fixes.size(), 4u);
  double d = 0;
  CalDistance(post.latitude, post.longitude, frame_->fixes[0].latitude, frame_->fixes[0].longitude, 0, &d, nullptr);
  ASSERT_EQ(d, 463.0);
  CalDistance(post.latitude, post.longitude, frame_->fixes[2].latitude, frame_->fixes[2].longitude, 0, &d, nullptr);
  ASSERT_GT(d, 463.0);
  ExpectEpochs(got, {
                        {0, {L"Postplatz"}, 1, L"Postplatz"},
                        {1, {L"Postplatz"}, 0, L""},
                        {2, {}, 0, L""},
                        {3, {L"Postplatz"}, 1, L"Postplatz"},
                    });
}

// The boundary in every quadrant, with fixes handed straight to the manager
// (the alarm-point setting off, so only the states change): a fix at exactly
// the radius is inside, as is one on the point itself (distance exactly 0);
// a tenth of a millimetre beyond the radius is outside.  (A radius of 0 is
// the store's mark of a waypoint that is no alarm point, so the smallest
// distance is met on the point itself.)
TEST_F(AlarmPtMgrTest, FixOnTheRadiusIsInsideInEveryQuadrant) {
  struct FixFeed : ISubject, IAlarmFixSource {
    const GPSInfo& GetFix() override { return fix; }
    void Send(double lat, double lon) {
      GPSClear(fix);
      fix.latitude = lat, fix.longitude = lon, fix.fixMode = 3;
      Notify(GPSHUB_NOTIFY_FIX, nullptr);
    }
    GPSInfo fix{};
  } feed;
  CAlarmPtMgr::Instance()->AttachFixSource(&feed, &feed);
  // Detached before the feed goes, however the test ends.
  struct Detach {
    ~Detach() { CAlarmPtMgr::Instance()->AttachFixSource(nullptr, nullptr); }
  } detach;
  const struct {
    const wchar_t* name;
    double lat, lon;  // the fix on the boundary
  } cases[] = {
      {L"Cape Town, south and east", -33.9, 18.4},
      {L"New York, north and west", 40.7, -74.0},
      {L"Buenos Aires, south and west", -34.6, -58.4},
  };
  const int radius = 463;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    PointDef point{c.name, 0, 0, radius};
    ASSERT_TRUE(PositionAtExactly(c.lat, c.lon, radius, &point.latitude, &point.longitude));
    ASSERT_EQ(CAlarmPtMgr::Instance()->RemoveAll(), 0);
    AddAlarmPoints({point});
    const std::vector<int> entered = {ids_[c.name]};
    double d = -1;
    CalDistance(point.latitude, point.longitude, c.lat, c.lon, 0, &d, nullptr);
    ASSERT_EQ(d, radius) << "the fix lies on the radius";

    feed.Send(c.lat, c.lon);
    EXPECT_EQ(CAlarmPtMgr::Instance()->GetEntered(), entered) << "on the radius";
    // The point lies south of the fix: north is away from it.
    feed.Send(c.lat + 1e-9, c.lon);
    EXPECT_TRUE(CAlarmPtMgr::Instance()->GetEntered().empty()) << "beyond the radius";
    feed.Send(c.lat, c.lon);
    EXPECT_EQ(CAlarmPtMgr::Instance()->GetEntered(), entered) << "back on the radius";
    feed.Send(point.latitude, point.longitude);
    EXPECT_EQ(CAlarmPtMgr::Instance()->GetEntered(), entered) << "on the point";
  }
}

// The cache is a window of 100 points of the name-ordered list.
TEST_F(AlarmPtMgrTest, WindowFollowsTheIndexAndChangesReload) {
  CWptPersistence wpts;
  std::vector<int> ids;
  for (int i = 0; i < 130; ++i) {
    CWayPt w;
    wchar_t name[8];
    swprintf(name, 8, L"P%03d", i);
    w.SetName(name);
    w.SetGpsPos(kBaseLat, kBaseLon + i * 1e-3, false);
    ASSERT_GT(wpts.AddWpt(&w), 0);
    ids.push_back(w.GetId());
    if (i < 125) { ASSERT_EQ(CAlarmPtMgr::Instance()->Add(&w), 1); }
  }
  CAlarmPtMgr* mgr = CAlarmPtMgr::Instance();
  EXPECT_EQ(mgr->GetCount(), 125);
  const struct {
    int index;
    const wchar_t* name;
  } cases[] = {{0, L"P000"}, {120, L"P120"}, {70, L"P070"}, {124, L"P124"}, {51, L"P051"}, {-1, nullptr}, {125, nullptr}};
  for (const auto& c : cases) {
    CAlarmPt* p = mgr->GetAt(c.index);
    if (!c.name) {
      EXPECT_EQ(p, nullptr) << c.index;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.index;
    EXPECT_STREQ(p->GetName(), c.name);
  }
  EXPECT_EQ(mgr->Remove(ids[3]), 0);
  EXPECT_EQ(mgr->GetCount(), 124);
  EXPECT_STREQ(mgr->GetAt(3)->GetName(), L"P004");
  EXPECT_EQ(mgr->Add(nullptr), 0) << "the store's refusal is passed on";
  EXPECT_EQ(mgr->GetCount(), 124);
  EXPECT_EQ(mgr->RemoveAll(), 0);
  EXPECT_EQ(mgr->GetCount(), 0);
  EXPECT_EQ(mgr->GetAt(0), nullptr);
  EXPECT_EQ(wpts.GetCount(), 130) << "the waypoints stay";
}

TEST(AlarmCloseTest, SettingToSeconds) {
  const int want[] = {0, 5, 10, 15, 30, 60, 120, 0};
  for (int s = -1; s <= 7; ++s) EXPECT_EQ(CAlarmPtMgr::CloseSeconds(s), s < 0 ? 0 : want[s]) << s;
}

}  // namespace
