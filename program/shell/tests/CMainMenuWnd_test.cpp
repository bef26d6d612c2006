/*
 * CMainMenuWnd_test.cpp — the main menu and the icon picker as screens of
 * the window manager: each main-menu entry opens its screen (the map entry
 * the navigation map page, the waypoint list in its management mode, the
 * first entry the mark-waypoint screen); the icon picker's preselection,
 * group menu and choice.
 */
#include "CMainMenuWnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "CAppMainFrame.h"
#include "CIconManage.h"
#include "CIconPickWnd.h"
#include "CStatusBarCtrl.h"
#include "CWndMng.h"
#include "ListCtrl.h"
#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "Text.h"
#include "UApplication.h"
#include "platform/Window.h"

namespace {

// Runs the real main menu and icon picker inside an application with a window manager, while
// simple recording windows take the other screen types. SetUp registers a creator per type, starts
// the application and fetches its frame and manager; the tests then drive the screens by key
// messages, menu commands and notifications. Results come back through the active window's type,
// the globals g_mode and g_marks, and the lists kept by Parent. The globals outlive a window, so
// SetUp resets them for each test.
int g_mode = -1;
int g_marks = 0;

// Takes the place of a real screen. The mode goes to a global, so a test can read it without
// finding the window that received it.
class Plain : public CBaseWnd {
 public:
  Plain(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
  int CreateMenu() override { return 0; }
  void SetWndMode(int mode) override { g_mode = mode; }
};

// The picker's parent: records what the picker tells it.
class Parent : public CBaseWnd {
 public:
  Parent(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
  int CreateMenu() override { return 0; }
  int OnNotify(TNotifyMessage* m) override {
    // p1 holds the address of the icon ID; the value is copied here, so the pointer need not stay
    // valid after the call.
    if (m->code == NM_ICON_CHOSEN) chosen.push_back(*reinterpret_cast<const int*>(m->p1));
    if (m->code == NM_CLOSE_SCREEN) ++closes;
    return 1;
  }
  std::vector<int> chosen;
  int closes = 0;
};

class ScreensTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    gui::SetPauseHook([](DWORD) {});
    // Registers types 2-58 as Plain; a test may register its own creator for a type afterwards, as
    // the picker test does for 2 and 7.
    for (int t = 2; t <= 58; ++t) RegisterWndCreator(t, [](CUWnd* p, int type) -> CBaseWnd* { return new Plain(p, type); });
    RegisterWndCreator(1, [](CUWnd* p, int type) -> CBaseWnd* { return new CMainMenuWnd(p, type); });
    static std::atomic<int> n{0};
    app_ = new CApp();
    // The static counter gives each run of SetUp its own class name, ScreensTest1, then
    // ScreensTest2, so no test reuses the name of an earlier one.
    ASSERT_EQ(app_->Create(nullptr, L"menu", (L"ScreensTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    frame_ = static_cast<CAppMainFrame*>(GetMainFrame());
    mng_ = static_cast<CWndMng*>(frame_->GetWndMng());
    g_mode = -1;
    g_marks = 0;
    CAppMainFrame::SetMarkWaypoint([] { ++g_marks; });
  }
  // The application ends while the creators and the pause hook are still in place; they are
  // cleared after it.
  void TearDown() override {
    CAppMainFrame::SetMarkWaypoint(nullptr);
    shelltest::EndApplication(app_, frame_);
    for (int t = 1; t <= 58; ++t) RegisterWndCreator(t, nullptr);
    gui::SetPauseHook(nullptr);
    CIconManage::ReleaseInstance();
    ShellTest::TearDown();
  }
  int ActiveType() {
    auto* w = dynamic_cast<CBaseWnd*>(frame_->GetActiveWnd());
    // -99 lies outside the registered types 1-58, so a missing active window, or one that is no
    // CBaseWnd, cannot match an expected screen.
    return w ? w->GetWndType() : -99;
  }

  CApp* app_ = nullptr;
  CAppMainFrame* frame_ = nullptr;
  CWndMng* mng_ = nullptr;
};

TEST_F(ScreensTest, MainMenuEntriesOpenTheirScreens) {
  mng_->AddWindow(1);
  mng_->AddWindow(27);
  for (int entry = 0; entry < CMainMenuWnd::kEntries; ++entry) {
    SCOPED_TRACE(entry);
    // The previous entry may have left another screen active, so each round first goes back to the
    // menu.
    auto* menu = dynamic_cast<CMainMenuWnd*>(mng_->GoToPage(1, false));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(ActiveType(), 1);
    EXPECT_EQ(menu->GetList()->GetItemCount(), 9);
    menu->GetList()->SetCurIndex(entry);
    // The entry opens on the release of the Return key, sent straight to the list; a nonzero
    // result means the key was handled.
    EXPECT_EQ(menu->GetList()->MessageDispatch(WM_KEYUP, VK_RETURN, 0) != 0, true);
    // Entry 0 calls the mark-waypoint callback and opens no managed window, so the menu stays the
    // active screen.
    if (entry == 0) {
      EXPECT_EQ(g_marks, 1) << "the mark-waypoint screen";
      EXPECT_EQ(ActiveType(), 1);
      continue;
    }
    EXPECT_EQ(ActiveType(), CMainMenuWnd::kTargets[entry]);
    if (entry == 1) {
      EXPECT_EQ(g_mode, 1) << "the waypoint list in its management mode";
    }
  }
  EXPECT_EQ(CMainMenuWnd::kTargets[4], WND_ID_NAVIMAP) << "the map entry is the navigation map page";
  auto* menu = dynamic_cast<CMainMenuWnd*>(mng_->GoToPage(1, false));
  ASSERT_NE(menu, nullptr);
  // With nine entries, 9 is the first index past the end and -1 the one before the start; both
  // must leave the menu active.
  menu->OpenEntry(9);
  menu->OpenEntry(-1);
  EXPECT_EQ(ActiveType(), 1) << "no entry outside 0-8";
}

TEST_F(ScreensTest, IconPickerSelectsSwitchesAndChooses) {
  RegisterWndCreator(2, [](CUWnd* p, int type) -> CBaseWnd* { return new Parent(p, type); });
  RegisterWndCreator(7, [](CUWnd* p, int type) -> CBaseWnd* { return new CIconPickWnd(p, type); });
  auto* parent = dynamic_cast<Parent*>(mng_->ShowWnd(2, nullptr, false));
  ASSERT_NE(parent, nullptr);
  auto* picker = dynamic_cast<CIconPickWnd*>(parent->OpenWnd(7, false));
  ASSERT_NE(picker, nullptr);
  picker->CreateWnd();
  CIconManage* icons = CIconManage::Instance();
  ASSERT_GT(icons->GetIconCnt(3), 2);

  const int inGroup3 = icons->GetResIconIDByIndex(3, 2);
  // The expected group and index come from the reverse lookup and are not assumed to be 3 and 2,
  // so the check also holds if the ID is found under another group first.
  int g = -1, i = -1;
  ASSERT_TRUE(icons->GetIndexByResouseID(inGroup3, g, i));
  picker->SelectIcon(inGroup3);
  EXPECT_EQ(picker->GetGroup(), g);
  EXPECT_EQ(picker->GetList()->GetCurIndex(), i);
  EXPECT_EQ(picker->GetList()->GetItemCount(), icons->GetIconCnt(g));

  picker->SelectIcon(-12345);
  EXPECT_EQ(picker->GetGroup(), 0) << "an icon in no group: the first group";
  EXPECT_EQ(picker->GetList()->GetCurIndex(), 0);

  // The group menu uses a group's title ID as its command, so the fifth title selects group 4 and
  // moves the list back to its first icon.
  picker->OnMenuCommand(static_cast<unsigned>(CIconPickWnd::kGroupTitles[4]));
  EXPECT_EQ(picker->GetGroup(), 4);
  EXPECT_EQ(picker->GetList()->GetCurIndex(), 0);
  EXPECT_EQ(picker->GetList()->GetItemCount(), icons->GetIconCnt(4));
  std::wstring title;
  picker->GetTitleText()->GetTitle(title);
  EXPECT_FALSE(title.empty());
  picker->OnMenuCommand(99999);
  EXPECT_EQ(picker->GetGroup(), 4) << "an unknown command keeps the group";

  picker->GetList()->SetCurIndex(1);
  // The notification names the picker's own list as sender. With row 1 current in group 4, the
  // parent must receive that icon's ID and one request to close.
  TNotifyMessage chosen{NM_ITEM_CHOSEN, picker->GetList()->GetWidgetID(), 0, 0};
  picker->OnNotify(&chosen);
  EXPECT_EQ(parent->chosen, std::vector<int>{icons->GetResIconIDByIndex(4, 1)});
  EXPECT_EQ(parent->closes, 1);
}

}  // namespace
