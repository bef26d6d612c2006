/*
 * CNaviMapWnd_test.cpp — the navigation map page in the program's main
 * frame over the real navigation view: its menu while a fake road
 * navigator offers two other roads, the map direction and map detail
 * settings applied on show (zooming in stops at the detail's level), an
 * arrow key opening the browse map centred on the position, the map
 * settings screen reached through the factory, and editing the strip.
 */
#include "CNaviMapWnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CAppMainFrame.h"
#include "CGpsDataHub.h"
#include "CNaviMapView.h"
#include "CNaviSession.h"
#include "CReskeeper.h"
#include "CWndMng.h"
#include "GPSInfo.h"
#include "Messagebox.h"
#include "NaviTestSupport.h"
#include "UApplication.h"
#include "platform/Window.h"
#include "sde/CMapView.h"
#include "tests/AppTestSupport.h"
#include "tests/ShellTestSupport.h"

namespace {

// A screen of any other type.
class PlainScreen : public CBaseWnd {
 public:
  using CBaseWnd::CBaseWnd;
  int CreateMenu() override { return 0; }
};

// A road navigator that offers two other roads and records the switch.
struct Road : INavigation {
  // The navigation type is fixed here, so the session treats this fake as road navigation whatever
  // type the maker is asked for.
  Road() : INavigation(NAVI_TYPE_ROAD) {}
  void SetNaviDest(const sde::ST_GEO_PTXY&, CGeoLine*, int) override {}
  void SetNaviDest(const sde::ST_GEO_PTXY&, const sde::ST_GEO_PTXY&, const wchar_t*) override {}
  void HandleData(const GPSInfo&) override {
    // Adds 1 only when an earlier call is still running, since inside goes back to 0 at the end of
    // each call. Two fixes one after the other add 0 and 0; a fix fed from within the Notify below
    // would add 1.
    reentries += inside;
    inside = 1;
    ++handled;
    // Notifies while inside is still 1, so an observer that opened a box right here and let
    // another fix through would show up in reentries.
    if (arriveOnFix) ISubject::Notify(NAVI_STATE_ARRIVED, nullptr);
    inside = 0;
  }
  void Pause() override {}
  void Stop() override { started = 0; }
  void Start() override { started = 1; }
  int isStart() override { return started; }
  int GetNaviTo() override { return 0; }
  const wchar_t* GetCurDesName() override { return nullptr; }
  // Returns both roads whatever maxCount is and only records the limit, so a test can check what
  // the page asked for.
  int GetOtherMatchRut(std::vector<std::wstring>& names, int maxCount) override {
    asked = maxCount;
    names = {L"Landstrasse", L"Austrasse"};
    return 2;
  }
  int ChangeRutByMatch(int index) override {
    changed.push_back(index);
    return 1;
  }
  int started = 0;
  int asked = 0;
  int inside = 0, reentries = 0, handled = 0, arriveOnFix = 0;
  std::vector<int> changed;
};
// The navigator made last. It is not reset between tests, so read it only after the current test's
// session has made its own; the tests never delete it.
Road* g_road = nullptr;
INavigation* MakeRoad(EnNaviType) { return g_road = new Road(); }

// One call of the centring hook: the type of the window it was given and the position in 1e-5
// degrees, x the longitude and y the latitude.
struct Centred {
  int type;
  sde::ST_GEO_PTXY at;
};
std::vector<Centred> g_centred;
void RecordCentring(CBaseWnd* browse, const sde::ST_GEO_PTXY& at) {
  g_centred.push_back({browse->GetWndType(), at});
}

constexpr int kRouteEdit = 9;
std::vector<int> g_refreshed;
// Keeps the window's type, not its pointer, so the record can still be compared after the window
// has closed.
void RecordRefresh(CBaseWnd* w) { g_refreshed.push_back(w->GetWndType()); }

// Reads the alarm box once it is open (text, countdown in ticks), feeds
// one fix while it is open, and answers it with Enter.
struct BoxSeen {
  std::wstring text;
  int countdown;
};
std::vector<BoxSeen> g_boxes;
int g_looks = 0;
constexpr UINT kProbe = WM_USER + 78;
// Polls by posting kProbe to itself until the box is visible. Once it has seen the box it posts no
// more, so one run records at most one box.
LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg != kProbe) return DefWindowProc(hwnd, msg, w, l);
  // Ends the polling if no box ever opens; otherwise the reposted message would keep the queue
  // from running empty. g_boxes then stays empty and the test fails on its size.
  if (++g_looks > 10000) return 0;
  if (!CMessagebox::IsVisible()) {
    // Going back through the queue lets other posted messages run in between, among them the one
    // that raises the alarm.
    PostMessage(hwnd, kProbe, 0, 0);
    return 0;
  }
  CMessagebox* box = CMessagebox::GetMessagebox();
  g_boxes.push_back({box->GetText(), box->GetCountdown()});
  CGpsDataHub::Instance()->Update();  // the next fix, box open
  const HWND app = GetApplication()->GetWnd();
  // Posted, not sent: the keys are handled after this procedure has returned, by the loop that is
  // running while the box is open.
  PostMessage(app, WM_KEYDOWN, VK_RETURN, 0);
  PostMessage(app, WM_KEYUP, VK_RETURN, 0);
  return 0;
}

// Runs the real page, view, session and data hub in a real application; only the navigator, the
// receiver and the neighbouring screens are fakes. Hooks and creators are global, so whatever
// SetUp or a test installs must be undone in TearDown.
class NaviMapWndTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    sde::CMapView::Init();
    g_centred.clear();
    // The expected menu titles and box texts are the strings of this pack, so it has to be loaded
    // before a page or a box reads them.
    std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", std::ios::binary);
    device_.Put("APP/Language/Respack.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
    gui::SetPauseHook([](DWORD) {});
    for (int t :
         {static_cast<int>(WND_ID_MAIN), CNaviMapWnd::kBrowseType, CNaviMapWnd::kMapSettingsType, kRouteEdit})
      RegisterWndCreator(t, [](CUWnd* p, int type) -> CBaseWnd* { return new PlainScreen(p, type); });
    RegisterNaviMapWnd();
    // Must be set before a test starts a navigation, because the session gets its navigator from
    // this maker.
    CNaviSession::SetNavigatorMaker(&MakeRoad);
    navitest::UseScriptedReceiver(true);
    // Puts a 3-D fix in the hub before any page exists. It lets a navigation start at once and is
    // the position the browse map is centred on.
    navitest::Feed(3, 47.141, 9.521);
    // Static, so the number goes on rising from test to test and each application gets a name of
    // its own.
    static std::atomic<int> n{0};
    app_ = new CApp();
    ASSERT_EQ(app_->Create(nullptr, L"navimap", (L"NaviMapWndTest" + std::to_wstring(++n)).c_str(), nullptr),
              1);
    mng_ = static_cast<CWndMng*>(GetMainFrame()->GetWndMng());
  }
  void TearDown() override {
    while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
    // The windows are closed by now, from the top of the stack down, while their manager still
    // exists. The frame is fetched before the application ends because ending it needs both.
    IUMainFrame* frame = GetMainFrame();
    shelltest::EndApplication(app_, frame);
    for (int t : {static_cast<int>(WND_ID_MAIN), CNaviMapWnd::kBrowseType, CNaviMapWnd::kMapSettingsType,
                  CNaviMapWnd::kType, kRouteEdit})
      RegisterWndCreator(t, nullptr);
    CNaviMapWnd::SetBrowseCentring(nullptr);
    CNaviSession::SetRouteEditRefresh(nullptr);
    // The session and the view go before the data hub that feeds them fixes.
    CNaviSession::ReleaseInstance();
    CNaviSession::SetNavigatorMaker(nullptr);
    CNaviMapView::ReleaseInstance();
    ReleaseGpsDataHub();
    navitest::UseScriptedReceiver(false);
    gui::SetPauseHook(nullptr);
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
    ShellTest::TearDown();
  }

  // The page, shown (created, the first draw joined).
  CNaviMapWnd* Page() {
    // A wrong or missing page is only reported here, as ASSERT cannot be used in a function that
    // returns a value. Callers therefore check for null themselves.
    auto* page = dynamic_cast<CNaviMapWnd*>(mng_->GoToPage(CNaviMapWnd::kType, false));
    EXPECT_NE(page, nullptr);
    if (page) {
      EXPECT_NE(page->GetView(), nullptr);
    }
    return page;
  }
  // Gives 0 when no window is active or the active one is not a CBaseWnd.
  static int Active() {
    auto* w = dynamic_cast<CBaseWnd*>(GetMainFrame()->GetWndMng()->GetActiveWnd());
    return w ? w->GetWndType() : 0;
  }
  // Keeps the menu's order, so comparing the rows checks each entry's place as well as its id and
  // title.
  static std::vector<std::pair<int, std::wstring>> Menu(CNaviMapWnd* page) {
    std::vector<std::pair<int, std::wstring>> rows;
    for (const MenuItem& item : page->MenuItems()) rows.push_back({item.commandId, item.title});
    return rows;
  }

  CApp* app_ = nullptr;
  CWndMng* mng_ = nullptr;
};

TEST_F(NaviMapWndTest, MenuOffersTheOtherRoadsWhileNavigatingAndSendsTheChosenIndex) {
  CNaviMapWnd* page = Page();
  ASSERT_NE(page, nullptr);
  using Rows = std::vector<std::pair<int, std::wstring>>;
  EXPECT_EQ(Menu(page), (Rows{{1520, L"地图设置"}, {695, L"显示2数据区"}, {777, L"编辑数据区"}}));

  CNaviSession* session = CNaviSession::Instance();
  session->NaviToPoint(47.15, 9.53, L"Goal");
  session->Start();
  ASSERT_TRUE(session->IsStarted());
  // The roads last: the fixed entries keep their places whatever the
  // position matches.
  EXPECT_EQ(Menu(page), (Rows{{850, L"停止导航"},
                              {1520, L"地图设置"},
                              {695, L"显示2数据区"},
                              {777, L"编辑数据区"},
                              {0, L"Landstrasse"},
                              {1, L"Austrasse"}}));
  EXPECT_EQ(g_road->asked, 3);
  EXPECT_EQ(page->MenuItems().front().destructive, 1) << "stopping ends the guidance: the menu never opens on it";
  // A road's command id is its index in the navigator's list: 1 is Austrasse and reaches
  // ChangeRutByMatch as 1.
  page->OnMenuCommand(1);
  EXPECT_EQ(g_road->changed, std::vector<int>{1});

  // Editing the strip: the screen then takes only F3's key-up, which saves,
  // and leaves F4's to the window, whose menu offers the save.
  page->OnMenuCommand(777);
  // The fourth row, which was 777 before, now carries the save command in the same place.
  EXPECT_EQ(Menu(page)[3].first, 778);
  // The strip takes the arrow while editing; outside editing the same kind of key would open the
  // browse map.
  EXPECT_EQ(page->MessageDispatch(WM_KEYDOWN, VK_UP, 0), 1);
  EXPECT_EQ(page->MessageDispatch(WM_KEYUP, VK_F4, 0), 0) << "F4 left for the menu while editing";
  EXPECT_TRUE(page->Strip().Editing());
  EXPECT_TRUE(g_centred.empty()) << "no browse map while editing";
  EXPECT_EQ(Active(), CNaviMapWnd::kType);
  EXPECT_EQ(page->MessageDispatch(WM_KEYUP, VK_F3, 0), 1);
  EXPECT_FALSE(page->Strip().Editing());
  EXPECT_EQ(Active(), CNaviMapWnd::kType) << "F3 saved and left the page open";

  page->OnMenuCommand(850);
  EXPECT_FALSE(session->IsStarted());
  EXPECT_EQ(Menu(page).front().first, 1520);
}

TEST_F(NaviMapWndTest, ShowAppliesMapDirectionAndDetail) {
  CNaviMapWnd* page = Page();
  ASSERT_NE(page, nullptr);
  CNaviMapView* view = page->GetView();
  struct Case {
    int direction;  // MapSet/MapDirection
    int courseUp, viewDir;
  } directions[] = {{0, 0, sde::EN_VIEW_NORTHUP}, {1, 1, sde::EN_VIEW_HEADUP}, {5, 1, sde::EN_VIEW_HEADUP}};
  // Direction 5 is neither of the first two values and still gives course up: only 0 means north
  // up.
  for (const Case& c : directions) {
    Settings().SetMapDirection(static_cast<enMapDirection>(c.direction));
    page->OnShow(0);
    EXPECT_EQ(page->IsCourseUp(), c.courseUp) << "direction " << c.direction;
    EXPECT_EQ(view->GetViewDir(), c.viewDir) << "direction " << c.direction;
  }

  struct Detail {
    int detail;  // MapSet/MapDetail
    int level;   // where zooming in stops
  } details[] = {{2, 5}, {7, 5}, {1, 3}, {0, 1}};
  // Smaller levels are finer. Detail 7 stops at 5 just as detail 2 does, so an unlisted value gets
  // the coarsest limit of the table.
  for (const Detail& d : details) {
    Settings().SetMapDetail(static_cast<enMapDetail>(d.detail));
    page->OnShow(0);
    EXPECT_GE(view->GetCurSLevel(), d.level) << "detail " << d.detail;
    // As many key presses as there are scales reach the limit from any starting level; the surplus
    // ones must change nothing.
    for (int i = 0; i < view->GetScaleCount(); ++i) page->MessageDispatch(WM_KEYUP, VK_F1, 0);
    EXPECT_EQ(view->GetCurSLevel(), d.level) << "detail " << d.detail;
    // Zooms out again, so the next detail is tested by zooming in to its limit and not by standing
    // on the previous one.
    for (int i = 0; i < view->GetScaleCount(); ++i) page->MessageDispatch(WM_KEYUP, VK_F2, 0);
  }
  // A finer view than the detail allows is set back on show.
  Settings().SetMapDetail(static_cast<enMapDetail>(0));
  page->OnShow(0);
  for (int i = 0; i < view->GetScaleCount(); ++i) page->MessageDispatch(WM_KEYUP, VK_F1, 0);
  ASSERT_EQ(view->GetCurSLevel(), 1);
  Settings().SetMapDetail(static_cast<enMapDetail>(2));
  // No key is pressed after this: showing the page alone must move the view from level 1 to level
  // 5.
  page->OnShow(0);
  EXPECT_EQ(view->GetCurSLevel(), 5);
}

TEST_F(NaviMapWndTest, ArrowOpensTheBrowseMapCentredOnThePositionAndMenuOpensMapSettings) {
  CNaviMapWnd* page = Page();
  ASSERT_NE(page, nullptr);
  CNaviMapWnd::SetBrowseCentring(&RecordCentring);
  EXPECT_EQ(page->MessageDispatch(WM_KEYDOWN, VK_RIGHT, 0), 1);
  ASSERT_EQ(g_centred.size(), 1u);
  EXPECT_EQ(g_centred[0].type, CNaviMapWnd::kBrowseType);
  // The fix from SetUp in 1e-5 degrees: longitude 9.521 gives 952100, latitude 47.141 gives
  // 4714100.
  EXPECT_EQ(g_centred[0].at.x, 952100);
  EXPECT_EQ(g_centred[0].at.y, 4714100);
  EXPECT_EQ(Active(), CNaviMapWnd::kBrowseType);

  // The browse map is on top now, so the page is brought back and its pointer fetched anew before
  // the menu is used.
  page = Page();
  ASSERT_NE(page, nullptr);
  page->OnMenuCommand(CNaviMapWnd::kCmdMapSettings);
  EXPECT_EQ(Active(), CNaviMapWnd::kMapSettingsType);
  // Without a map settings screen the page stays.
  RegisterWndCreator(CNaviMapWnd::kMapSettingsType, nullptr);
  page = Page();
  ASSERT_NE(page, nullptr);
  page->OnMenuCommand(CNaviMapWnd::kCmdMapSettings);
  EXPECT_EQ(Active(), CNaviMapWnd::kType);
}

TEST_F(NaviMapWndTest, AReachedRoutePointRefreshesTheRouteEditScreenOnTop) {
  CNaviMapWnd* page = Page();
  ASSERT_NE(page, nullptr);
  CNaviSession* session = CNaviSession::Instance();
  session->NaviToPoint(47.15, 9.53, L"Goal");
  session->Start();
  // SetUp does not clear this list, so the test has to do it.
  g_refreshed.clear();
  CNaviSession::SetRouteEditRefresh(&RecordRefresh);
  auto pump = &navitest::Pump;
  // Code 2 reports a reached route point. The refresh is posted and looks at the top window only
  // when the queue is pumped.
  session->OnSubNotify(g_road, 2, nullptr);
  pump();
  EXPECT_TRUE(g_refreshed.empty()) << "the navigation page is on top";
  ASSERT_NE(mng_->ShowWnd(kRouteEdit, page, false), nullptr);
  session->OnSubNotify(g_road, 2, nullptr);
  // Code 1 asks for no refresh of its own: the two notifications leave a single entry after the
  // pump.
  session->OnSubNotify(g_road, 1, nullptr);
  EXPECT_TRUE(g_refreshed.empty()) << "raised after the notification";
  pump();
  EXPECT_EQ(g_refreshed, std::vector<int>{kRouteEdit});
  // Without the route edit screen's refresh nothing happens.
  CNaviSession::SetRouteEditRefresh(nullptr);
  session->OnSubNotify(g_road, 2, nullptr);
  pump();
  EXPECT_EQ(g_refreshed.size(), 1u);
}

TEST_F(NaviMapWndTest, AFixWhileTheArrivalBoxIsOpenIsFedWithoutReenteringTheNavigator) {
  CNaviMapWnd* page = Page();
  ASSERT_NE(page, nullptr);
  // The beeps are counted from the driver's request log at the end, which needs this backlight
  // driver file on the device.
  device_.Put("Drivers/BKL1.txt", "Level=5\nMaxLevel=7\n");
  Settings().SetAlarmCloseto(enON);
  Settings().SetAlarmClose(static_cast<enAlarmClose>(4));
  CNaviSession* session = CNaviSession::Instance();
  session->NaviToPoint(47.15, 9.53, L"Goal");
  session->Start();
  ASSERT_TRUE(session->IsStarted());
  // Set only after the start, so that the arrivals come from the two updates below and in the
  // probe.
  g_road->arriveOnFix = 1;
  WNDCLASS wc{};
  wc.lpfnWndProc = &ProbeProc;
  wc.lpszClassName = L"NaviMapProbe";
  RegisterClass(&wc);
  HWND probe = CreateWindow(L"NaviMapProbe", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  g_boxes.clear();
  g_looks = 0;
  // Queued before the fix, so the probe is already polling when the box opens. The first Update
  // feeds fix one and posts the alarm, Pump opens the box, and the probe then feeds fix two and
  // presses Enter, which lets Pump return.
  PostMessage(probe, kProbe, 0, 0);
  CGpsDataHub::Instance()->Update();
  navitest::Pump();
  DestroyWindow(probe);
  EXPECT_EQ(g_road->handled, 2);
  EXPECT_EQ(g_road->reentries, 0);
  // The second arrival beeps and renews the open box, which Enter closes.
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, L"到达目标");
  // Alarm close setting 4 means 30 s: 30000 ms / 500 ms = 60 ticks, read before the first one has
  // passed.
  EXPECT_EQ(g_boxes[0].countdown, 60) << "30 s in 500 ms ticks";
  EXPECT_FALSE(CMessagebox::IsVisible());
  EXPECT_EQ(navitest::Beeps(device_.Read("Drivers/requests.log")), 2);
}

}  // namespace
