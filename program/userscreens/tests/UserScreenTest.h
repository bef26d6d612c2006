// Test support of the waypoint screens: a fresh device root with an empty
// "User.data", the program's main frame and window manager, a scripted fix,
// a box prober that reads every message box and answers it, and the sqlite3
// shell reading the stored rows back.
#ifndef PROGRAM_USERSCREENS_TESTS_USERSCREENTEST_H
#define PROGRAM_USERSCREENS_TESTS_USERSCREENTEST_H

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CAlarmPtMgr.h"
#include "CAppMainFrame.h"
#include "CControlCenter.h"
#include "CGisDataDB.h"
#include "CGpsDataHub.h"
#include "CIconManage.h"
#include "CNameInputBtn.h"
#include "CReskeeper.h"
#include "CRouteMgr.h"
#include "CRoutePersistence.h"
#include "CUserDataProxy.h"
#include "CWndMng.h"
#include "CWptMgr.h"
#include "CWptPersistence.h"
#include "Messagebox.h"
#include "UApplication.h"
#include "UserScreenKit.h"
#include "platform/Cp936.h"
#include "platform/Window.h"
#include "tests/ShellTestSupport.h"

namespace userscreentest {

// A screen that records what its children tell it.
class RecordingScreen : public CBaseWnd {
 public:
  RecordingScreen(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
  int CreateMenu() override { return 0; }
  int OnNotify(TNotifyMessage* m) override {
    if (m->code == NM_VALUE_CHANGED && m->p2) values.push_back(*reinterpret_cast<const int*>(m->p2));
    if (m->code == NM_CLOSE_CHILD) ++closes;
    return CUWnd::OnNotify(m);
  }
  std::vector<int> values;
  int closes = 0;
};

// The navigation session the screens start navigations through.
class RecordingSession : public INaviSession {
 public:
  bool IsStarted() override { return started; }
  std::wstring GetDestName() override { return destName; }
  void SetDestId(int id) override { destId = id; }
  void SetDestKind(int kind) override { destKind = kind; }
  bool NaviToPoint(double lat, double lon, const std::wstring& name) override {
    latitude = lat;
    longitude = lon;
    pointName = name;
    return true;
  }
  bool Start() override {
    ++starts;
    return true;
  }
  bool started = false;
  std::wstring destName;
  int destId = -1, destKind = 0, starts = 0;
  double latitude = 0, longitude = 0;
  std::wstring pointName;
};

// One message box as the prober saw it.
struct Box {
  std::wstring title, text;
  int buttons = 0;  // bit mask of the buttons shown
};

class UserScreenTest : public shelltest::ShellTest {
 protected:
  static constexpr UINT kProbe = WM_USER + 77;

  void SetUp() override {
    ShellTest::SetUp();
    device_.Put("ResidentFlash/UserData/.keep", "");
    ASSERT_EQ(CGisDataDB::LoadDB(), 0);
    // The program's own Chinese pack, so texts and bitmaps are the real ones.
    std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", std::ios::binary);
    device_.Put("APP/Language/Respack.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
    gui::SetPauseHook([](DWORD) {});
    for (int t = 1; t <= 58; ++t)
      RegisterWndCreator(t, [](CUWnd* p, int type) -> CBaseWnd* { return new RecordingScreen(p, type); });
    RegisterUserScreens();
    static std::atomic<int> n{0};
    app_ = new CApp();
    ASSERT_EQ(app_->Create(nullptr, L"wpt", (L"UserScreenTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    frame_ = static_cast<CAppMainFrame*>(GetMainFrame());
    mng_ = static_cast<CWndMng*>(frame_->GetWndMng());
    s_self = this;
    WNDCLASS wc{};
    wc.lpfnWndProc = &ProbeProc;
    wc.lpszClassName = L"UserScreenProbe";
    RegisterClass(&wc);
    probe_ = CreateWindow(L"UserScreenProbe", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    CBaseWnd::SetNaviSession(&session_);
    CGpsDataHub::SetReceiver(&ReadFix, nullptr);
    SetFix(false);
    // The shared text entry lives as long as the process, with its skin.
    CNameInputBtn::SharedInput();
    baseline_ = HeldBitmaps();
  }

  // The resource manager's reference count of every bitmap held.
  struct RefPeek : CReskeeper {
    static std::map<size_t, int> Held() {
      const auto* k = static_cast<const RefPeek*>(CReskeeper::Instance());
      std::map<size_t, int> held;
      for (size_t i = 0; i < k->m_refs.size(); ++i)
        if (k->m_refs[i] != 0) held[i] = k->m_refs[i];
      return held;
    }
  };
  static std::map<size_t, int> HeldBitmaps() { return RefPeek::Held(); }
  void TearDown() override {
    // Every bitmap the screens requested has been given back once they are
    // closed.
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
    EXPECT_EQ(HeldBitmaps(), baseline_) << "bitmap references left";
    CBaseWnd::SetNaviSession(nullptr);
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    HWND w = app_->GetWnd();
    ReleaseApplication();
    delete frame_;
    if (w) DestroyWindow(w);
    if (probe_) DestroyWindow(probe_);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
    }
    s_self = nullptr;
    // Every bitmap a screen requested has been given back: the pack can
    // only be closed without force when no reference is left.
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
    for (int t = 1; t <= 58; ++t) RegisterWndCreator(t, nullptr);
    gui::SetPauseHook(nullptr);
    CAlarmPtMgr::ReleaseInstance();
    CWptMgr::ReleaseInstance();
    CRouteMgr::ReleaseInstance();
    CUserDataProxy::ReleaseInstance();
    CWptPersisCreator::ReleaseInstance();
    CRoutePersisCreator::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
    CIconManage::ReleaseInstance();
    ReleaseGpsDataHub();
    ShellTest::TearDown();
  }

  // ---- The fix the hub reads on its next update.
  static GPSInfo s_fix;
  static int ReadFix(GPSInfo& info) {
    info = s_fix;
    return 1;
  }
  // A fix at 12:00:00 UTC plus seconds on 2026-06-01.
  void SetFix(bool held, double latitude = 47.14, double longitude = 9.52, int seconds = 0,
              float altitude = 0, float accuracy = 0) {
    s_fix = GPSInfo{};
    s_fix.fixMode = held ? 3 : 1;
    s_fix.fixQuality = held ? 1 : 0;
    s_fix.latitude = latitude;
    s_fix.longitude = longitude;
    s_fix.altitude = altitude;
    s_fix.horizontalAccuracy = accuracy;
    s_fix.utc = GPSTm{seconds % 60, (seconds / 60) % 60, 12 + seconds / 3600, 1, 6, 2026, 0, 0, 0};
    CGpsDataHub::Instance()->Update();
  }

  // ---- Message boxes: each box that opens while action runs is read and
  // answered with the next button of answers (the bit of the button).
  std::vector<Box> WithBoxes(const std::vector<int>& answers, const std::function<void()>& action) {
    answers_.assign(answers.begin(), answers.end());
    boxes_.clear();
    PostMessage(probe_, kProbe, 0, 0);
    action();
    MSG m;
    while (PeekMessage(&m, probe_, kProbe, kProbe, PM_REMOVE)) {
    }
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " planned answers left";
    return boxes_;
  }
  static LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg != kProbe || !s_self) return DefWindowProc(hwnd, msg, w, l);
    UserScreenTest& t = *s_self;
    if (!CMessagebox::IsVisible()) {
      PostMessage(hwnd, kProbe, 0, 0);  // not open yet: look again
      return 0;
    }
    CMessagebox* box = CMessagebox::GetMessagebox();
    Box seen{box->GetTitle(), box->GetText(), 0};
    for (const auto& b : box->GetButtons()) seen.buttons |= b.id;
    t.boxes_.push_back(seen);
    const HWND app = GetApplication()->GetWnd();
    int answer = MB_BUTTON_CANCEL;
    if (!t.answers_.empty()) {
      answer = t.answers_.front();
      t.answers_.pop_front();
    }
    // The box opens with its last button in focus.
    const auto& buttons = box->GetButtons();
    int index = static_cast<int>(buttons.size()) - 1;
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i)
      if (buttons[static_cast<size_t>(i)].id == answer) index = i;
    for (int i = static_cast<int>(buttons.size()) - 1; i > index; --i) {
      PostMessage(app, WM_KEYDOWN, VK_LEFT, 0);
      PostMessage(app, WM_KEYUP, VK_LEFT, 0);
    }
    if (answer == MB_BUTTON_CANCEL && index == static_cast<int>(buttons.size()) - 1 &&
        buttons.back().id != MB_BUTTON_CANCEL) {
      PostMessage(app, WM_KEYUP, VK_F3, 0);
    } else {
      PostMessage(app, WM_KEYDOWN, VK_RETURN, 0);
      PostMessage(app, WM_KEYUP, VK_RETURN, 0);
    }
    if (!t.answers_.empty()) PostMessage(hwnd, kProbe, 0, 0);
    return 0;
  }

  // ---- The user database.
  std::string DbHost() const { return device_.Host("ResidentFlash/UserData/User.data"); }
  static int Add(const wchar_t* name, double latitude = 47.14, double longitude = 9.52, int radius = 0,
                 int time = 0) {
    CWayPt w;
    w.SetName(name);
    w.SetGpsPos(latitude, longitude, false);
    w.SetPoiAlarmRadius(radius);
    w.SetTime(time);
    CWptPersistence store;
    return store.AddWpt(&w);
  }
  // Rows of the sqlite3 shell over a copy of "User.data", fields joined by '|'.
  std::vector<std::wstring> Sql(const std::string& query) {
    const std::string copy = device_.base() + "/reference.db";
    std::filesystem::copy_file(DbHost(), copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(copy + "-journal");
    if (std::filesystem::exists(DbHost() + "-journal"))
      std::filesystem::copy_file(DbHost() + "-journal", copy + "-journal");
    std::string out;
    EXPECT_EQ(0, platform::testing::RunCommand("sqlite3 " + copy + " \"" + query + "\"", &out)) << out;
    std::vector<std::wstring> rows;
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      rows.push_back(platform::Utf8ToWide(out.substr(at, end - at)));
      at = end + 1;
    }
    return rows;
  }
  void SqlExec(const std::string& statements) {
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand("sqlite3 " + DbHost() + " \"" + statements + "\"", &out))
        << out;
  }
  std::string FileBytes() {
    std::ifstream in(DbHost(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The store's managers start again from the database.
  static void Reload() {
    CWptMgr::ReleaseInstance();
    CAlarmPtMgr::ReleaseInstance();
  }
  // The waypoint manager reads the store again under its present search.
  static void Refresh() { CWptMgr::Instance()->Update(); }

  int ActiveType() {
    auto* w = dynamic_cast<CBaseWnd*>(frame_->GetActiveWnd());
    return w ? w->GetWndType() : -99;
  }
  template <class T>
  T* Active() {
    return dynamic_cast<T*>(frame_->GetActiveWnd());
  }

  CApp* app_ = nullptr;
  CAppMainFrame* frame_ = nullptr;
  CWndMng* mng_ = nullptr;
  HWND probe_ = nullptr;
  RecordingSession session_;
  std::map<size_t, int> baseline_;
  std::deque<int> answers_;
  std::vector<Box> boxes_;
  static UserScreenTest* s_self;
};

inline GPSInfo UserScreenTest::s_fix{};
inline UserScreenTest* UserScreenTest::s_self = nullptr;

}  // namespace userscreentest

#endif  // PROGRAM_USERSCREENS_TESTS_USERSCREENTEST_H
