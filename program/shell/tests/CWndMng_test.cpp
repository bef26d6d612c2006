/*
 * CWndMng_test.cpp — the window manager with fake screens that count their
 * constructions and deletions: page order and cycle, opening, dropping,
 * closing and going to pages, the screen base's helpers, random sequences
 * of every operation checked against the ownership rules after each step,
 * and a screen that closes itself from its own handler.
 */
#include "CWndMng.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "platform/Window.h"

namespace {

// Fake screens between their constructor and destructor, kept as bare addresses. A pointer can be
// looked up here without following it, so a check can tell a deleted screen from a live one.
std::set<CBaseWnd*> g_live;
// Tallies per window type. SetUp clears them, so they cover one whole test, even when that test
// replaces its manager several times.
std::map<int, int> g_made, g_deleted;

class FakeScreen : public CBaseWnd {
 public:
  FakeScreen(CUWnd* parent, int type) : CBaseWnd(parent, type) {
    g_live.insert(this);
    ++g_made[type];
  }
  // The base part still exists while this body runs, so the use count and the type can be read
  // here. A screen may go only once no page or stack entry counts it any more.
  ~FakeScreen() override {
    EXPECT_EQ(GetUseCount(), 0) << "deleted while an entry holds it";
    g_live.erase(this);
    ++g_deleted[GetWndType()];
  }
  int MessageDispatch(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_KEYUP && w == VK_ESCAPE) {
      // Closes itself from its own handler, then still reads its members.
      CBaseWnd::CloseWnd(GetWidgetID());
      // Reads a member after the close. With type 2 this gives 1, which the test of the
      // self-closing screen expects back from MessageProc.
      return GetWndType() > 0;
    }
    return CBaseWnd::MessageDispatch(m, w, l);
  }
};

// One creator serves every type; the type handed in is what tells the fakes apart. The caller gets
// a new object to own, and TearDown checks through g_live that the manager has deleted them all.
CBaseWnd* MakeFake(CUWnd* parent, int type) { return new FakeScreen(parent, type); }

// The program's frame: hands out the window manager under test.
class ShellFrame : public IUMainFrame {
 public:
  explicit ShellFrame(HWND hwnd) : IUMainFrame(hwnd) {}
  IUWndMng* GetWndMng() override { return mng; }
  IUSkinStyler* GetSkinStyler() override { return nullptr; }
  // Not owned: the fixture creates and deletes the manager. A test that replaces mng_ must set
  // this pointer again, or the frame would hand out a deleted manager.
  CWndMng* mng = nullptr;
};

class ShellApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override { return new ShellFrame(GetWnd()); }
};

// Each call gives a fresh name, ShellWndTest1, then ShellWndTest2 and so on, so one test's window
// class can't collide with that of an earlier test in the same process.
std::wstring UniqueClass() {
  static std::atomic<int> n{0};
  return L"ShellWndTest" + std::to_wstring(++n);
}

class WndMngTest : public shelltest::ShellTest {
 protected:
  // The application comes before the manager because Create makes the frame that has to hand the
  // manager out. The cast to ShellFrame is valid since ShellApp::CreateMainFrame returns nothing
  // else.
  void SetUp() override {
    ShellTest::SetUp();
    gui::SetPauseHook([](DWORD) {});
    // The range takes in 42 and 56, which the factory refuses; the result is ignored here, and
    // FactoryKnowsTheScreensOnly checks those two.
    for (int t = 1; t <= 58; ++t) RegisterWndCreator(t, MakeFake);
    g_live.clear();
    g_made.clear();
    g_deleted.clear();
    app_ = new ShellApp();
    ASSERT_EQ(app_->Create(nullptr, L"shell", UniqueClass().c_str(), nullptr), 1);
    frame_ = static_cast<ShellFrame*>(GetMainFrame());
    mng_ = new CWndMng();
    frame_->mng = mng_;
  }
  // The manager goes first, while the frame still stands. Its destructor has to delete the pages
  // and whatever is left on the stack, so g_live must be empty before the application ends.
  void TearDown() override {
    delete mng_;
    EXPECT_TRUE(g_live.empty()) << g_live.size() << " screens never deleted";
    shelltest::EndApplication(app_, frame_);
    for (int t = 1; t <= 58; ++t) RegisterWndCreator(t, nullptr);
    gui::SetPauseHook(nullptr);
    ShellTest::TearDown();
  }

  // A failed ASSERT leaves only this helper: the test is marked as failed, but its body carries
  // on.
  void AddPages(std::initializer_list<int> types) {
    for (int t : types) ASSERT_NE(mng_->AddWindow(t), nullptr) << t;
  }
  std::vector<int> PageTypes() {
    std::vector<int> v;
    for (const CWndMng::Entry& e : mng_->GetPages()) v.push_back(e.type);
    return v;
  }
  // Types from the bottom of the stack to the top; the last one belongs to the active window.
  std::vector<int> StackTypes() {
    std::vector<int> v;
    for (const CWndMng::Entry& e : mng_->GetStack()) v.push_back(e.type);
    return v;
  }
  // The pages met by closing the active page again and again.
  std::vector<int> Cycle(int steps) {
    // Each step closes the top window and notes the type that is then on top, or 0 for an empty
    // stack. With pages 1 and 18 in the cycle and 1 on top, four steps give 18, 1, 18, 1. The walk
    // ends early when no window is active.
    std::vector<int> seen;
    for (int i = 0; i < steps; ++i) {
      CUWnd* top = mng_->GetActiveWnd();
      if (!top) break;
      mng_->CloseWnd(top->GetWidgetID());
      seen.push_back(StackTypes().empty() ? 0 : StackTypes().back());
    }
    return seen;
  }
  // Every window an entry refers to is alive and holds one use per entry;
  // every live window is referred to; the active window is the top entry's.
  void ExpectOwnership() {
    // Counts how many entries, pages and stack together, refer to each window. A page that also
    // stands once on the stack has two entries and must report a use count of 2.
    std::map<CBaseWnd*, int> entries;
    for (const CWndMng::Entry& e : mng_->GetPages()) ++entries[e.wnd];
    for (const CWndMng::Entry& e : mng_->GetStack()) ++entries[e.wnd];
    for (const auto& kv : entries) {
      // This has to come before the use count is read: if the screen is gone, the ASSERT leaves
      // the helper before the pointer is followed.
      ASSERT_TRUE(g_live.count(kv.first)) << "an entry refers to a deleted screen";
      ASSERT_EQ(kv.first->GetUseCount(), kv.second) << "type " << kv.first->GetWndType();
    }
    // The opposite direction: a live screen that no entry refers to could never be closed through
    // the manager, so it counts as a leak.
    for (CBaseWnd* w : g_live) ASSERT_TRUE(entries.count(w)) << "type " << w->GetWndType() << " leaked";
    ASSERT_EQ(mng_->GetActiveWnd(), mng_->GetStack().empty() ? nullptr : mng_->GetStack().back().wnd);
  }
  // Maps a page type to its place in the cycle, counted from 0, with -1 for a page outside it.
  // Call it before ApplyPageOrder, which reads the stored values.
  void StoreOrders(const std::map<int, int>& orders) {
    for (const auto& kv : orders) ASSERT_EQ(Settings().SetPageOrder(kv.first, kv.second), 1);
  }

  ShellApp* app_ = nullptr;
  ShellFrame* frame_ = nullptr;
  CWndMng* mng_ = nullptr;
};

TEST_F(WndMngTest, FactoryKnowsTheScreensOnly) {
  // 42 and 56 lie inside the range of types and are still refused; 0 and 59 are the values just
  // outside it.
  for (int t : {0, 42, 56, 59, -1, 100}) {
    EXPECT_FALSE(RegisterWndCreator(t, MakeFake)) << t;
    EXPECT_EQ(CreateWndByType(t, nullptr), nullptr) << t;
    EXPECT_EQ(mng_->OpenWnd(t, nullptr, false), nullptr) << t;
    EXPECT_EQ(mng_->AddWindow(t), nullptr) << t;
  }
  // Type 9 is a known type whose creator is taken away, so ShowWnd must return null and leave no
  // half-made entry on the stack.
  RegisterWndCreator(9, nullptr);
  EXPECT_EQ(mng_->ShowWnd(9, nullptr, true), nullptr) << "a screen not built yet";
  EXPECT_TRUE(mng_->GetStack().empty());
  EXPECT_EQ(mng_->FindWnd(59, true), nullptr);
}

TEST_F(WndMngTest, PageOrderFromTheSettings) {
  struct Case {
    const char* name;
    std::map<int, int> orders;
    std::vector<int> pages;
    int first;
    std::vector<int> cycle;
  } cases[] = {
      {"factory defaults", {{1, 0}, {18, 1}, {16, -1}, {27, -1}, {28, -1}, {45, -1}}, {1, 18, 27, 16, 45, 28}, 1,
       {18, 1, 18, 1}},
      {"nothing stored", {}, {1, 18, 27, 16, 45, 28}, 1, {18, 1, 18, 1}},
      {"three pages", {{18, 0}, {28, 1}, {1, 2}}, {18, 28, 1, 27, 16, 45}, 18, {28, 1, 18, 28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs settings with nothing stored. The old manager goes, the settings object is
    // released so that its values in memory don't survive, and the file is removed before anything
    // reads it again.
    delete mng_;
    CControlCenter::ReleaseInstance();
    std::remove(device_.Host("ResidentFlash/UserData/Config/Config.xml").c_str());
    mng_ = new CWndMng();
    frame_->mng = mng_;
    StoreOrders(c.orders);
    // Added in an order that no case expects, so the result can only come from ApplyPageOrder. In
    // the third case 18, 28 and 1 have places 0, 1 and 2 and come first; 27, 16 and 45 have none
    // and follow.
    AddPages({28, 45, 16, 27, 18, 1});
    mng_->ApplyPageOrder();
    EXPECT_EQ(PageTypes(), c.pages);
    const int first = mng_->GetFirstPage();
    EXPECT_EQ(first, c.first);
    ASSERT_NE(mng_->ShowWnd(first, nullptr, false), nullptr);
    EXPECT_EQ(Cycle(4), c.cycle);
    ExpectOwnership();
  }
}

TEST_F(WndMngTest, SavedOrderIsReadBackAsTheSameCycle) {
  AddPages({28, 45, 16, 27, 18, 1});
  mng_->ApplyPageOrder();
  // Index 3 is page 16 in the default order 1, 18, 27, 16, 45, 28. The cycle is then 1, 18, 16, so
  // page 16 is saved with place 2, while 45 stays outside and is saved as -1.
  mng_->GetPages()[3].inCycle = 1;  // the page-order screen adds page 16
  ASSERT_EQ(mng_->SavePageOrder(), 0);
  int order = 0;
  ASSERT_EQ(Settings().GetPageOrder(16, order), 1);
  EXPECT_EQ(order, 2);
  ASSERT_EQ(Settings().GetPageOrder(45, order), 1);
  EXPECT_EQ(order, -1);
}

TEST_F(WndMngTest, OnlyPageWithACycleOfOneComesBackWithoutEffect) {
  // Page 1 is alone in the cycle, so the page after it is page 1 itself: closing it must bring
  // back the same object, with a single entry on the stack.
  StoreOrders({{1, 0}, {18, -1}});
  AddPages({1});
  mng_->ApplyPageOrder();
  CBaseWnd* menu = mng_->ShowWnd(1, nullptr, false);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(mng_->CloseWndAndGetActive(menu->GetWidgetID()), menu);
  EXPECT_EQ(StackTypes(), std::vector<int>{1});
  ExpectOwnership();
}

TEST_F(WndMngTest, DropOlderKeepsOneEntryOfTheType) {
  AddPages({1});
  CBaseWnd* menu = mng_->ShowWnd(1, nullptr, false);
  CBaseWnd* edit = mng_->ShowWnd(2, menu, false);
  CBaseWnd* list = menu ? edit->OpenWnd(6, false) : nullptr;
  ASSERT_NE(list, nullptr);
  // The stack is 1, 2, 6 at this point. Opening 2 with the drop flag removes the older entry and
  // pushes the same object on top, now owned by the list; g_made confirms that no second screen
  // was built.
  EXPECT_EQ(list->OpenWnd(2, true), edit);
  EXPECT_EQ(StackTypes(), (std::vector<int>{1, 6, 2}));
  EXPECT_EQ(edit->GetOwner(), list);
  ExpectOwnership();
  EXPECT_EQ(g_made[2], 1);
}

TEST_F(WndMngTest, GoToPageUnwindsToTheMainMenu) {
  AddPages({1, 27});
  mng_->ShowWnd(1, nullptr, false);
  // Type 45 was not added as a page in this test, so it is an ordinary screen here and is deleted
  // when the stack unwinds.
  mng_->ShowWnd(45, nullptr, false);
  CBaseWnd* compass = mng_->ShowWnd(47, nullptr, false);
  ASSERT_NE(compass, nullptr);
  // From a stacked screen, as the screen base switches to the map page.
  CBaseWnd* map = compass->SwitchToWnd(27, true);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(StackTypes(), (std::vector<int>{1, 27}));
  EXPECT_EQ(g_deleted[47], 1);
  EXPECT_EQ(g_deleted[45], 1);
  EXPECT_TRUE(map->GetStateVisable());
  ExpectOwnership();
  EXPECT_EQ(mng_->GoToPage(1, false)->GetWndType(), 1);
  EXPECT_EQ(StackTypes(), (std::vector<int>{1})) << "the main menu is never closed";
  ExpectOwnership();
}

TEST_F(WndMngTest, CompassOrNavigationMapFollowsTheNavigationState) {
  AddPages({1, 27});
  CBaseWnd* menu = mng_->ShowWnd(1, nullptr, false);
  CBaseWnd* compass = menu->OpenCompassOrNaviMap(false);
  ASSERT_NE(compass, nullptr);
  EXPECT_EQ(compass->GetWndType(), 47);
  EXPECT_EQ(compass->GetOwner(), menu);
  // A local object that the screen base reaches through a pointer, so the session must be set back
  // to null before the test returns.
  struct Navigating : INaviSession {
    int GetState() override { return 1; }
  } navigating;
  CBaseWnd::SetNaviSession(&navigating);
  EXPECT_EQ(compass->OpenCompassOrNaviMap(false)->GetWndType(), 27);
  CBaseWnd::SetNaviSession(nullptr);
  EXPECT_EQ(StackTypes(), (std::vector<int>{1, 27}));
  ExpectOwnership();
}

TEST_F(WndMngTest, ClosingAScreenThatStandsTwiceKeepsTheOlderEntry) {
  AddPages({1});
  CBaseWnd* menu = mng_->ShowWnd(1, nullptr, false);
  CBaseWnd* list = mng_->ShowWnd(6, menu, false);
  mng_->ShowWnd(8, list, false);
  EXPECT_EQ(mng_->ShowWnd(6, nullptr, false), list) << "brought to the top, not made again";
  mng_->ShowWnd(9, list, false);
  EXPECT_EQ(StackTypes(), (std::vector<int>{1, 6, 8, 6, 9}));
  // The list has entries at the second and fourth place. Closing it takes the upper one, along
  // with screen 9 above it, and its use count falls from 2 to 1, so the object stays alive.
  EXPECT_EQ(mng_->CloseWndAndGetActive(list->GetWidgetID())->GetWndType(), 8);
  EXPECT_EQ(StackTypes(), (std::vector<int>{1, 6, 8}));
  EXPECT_TRUE(g_live.count(list));
  EXPECT_EQ(list->GetUseCount(), 1);
  ExpectOwnership();
  mng_->CloseWnd(12345);  // not on the stack
  EXPECT_EQ(StackTypes(), (std::vector<int>{1, 6, 8}));
}

// A page found on its own is pushed holding a use, so closing it never
// deletes a page.
TEST_F(WndMngTest, PageFoundOnItsOwnSurvivesItsClose) {
  AddPages({1, 18});
  CBaseWnd* status = mng_->FindWnd(18, false);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(StackTypes(), std::vector<int>{18});
  ExpectOwnership();
  mng_->CloseWnd(status->GetWidgetID());
  EXPECT_TRUE(g_live.count(status));
  ExpectOwnership();
}

TEST_F(WndMngTest, ScreenOpenedAgainOnTopIsStillDeletedOnClose) {
  AddPages({1});
  mng_->ShowWnd(1, nullptr, false);
  CBaseWnd* list = mng_->ShowWnd(6, nullptr, false);
  // Showing the screen that is already on top adds no entry, so it must add no use either; a use
  // without an entry would keep the screen alive after its only close.
  EXPECT_EQ(mng_->ShowWnd(6, nullptr, false), list);
  EXPECT_EQ(StackTypes(), (std::vector<int>{1, 6}));
  ExpectOwnership();
  mng_->CloseWnd(list->GetWidgetID());
  EXPECT_EQ(g_deleted[6], 1);
}

// A screen closes itself from its own key handler and reads its members
// afterwards: it must outlive the message (AddressSanitizer would see a use
// after free otherwise), and be deleted when the dispatch ends.
TEST_F(WndMngTest, ScreenClosingItselfFromItsHandlerOutlivesTheMessage) {
  AddPages({1});
  mng_->ShowWnd(1, nullptr, false);
  CBaseWnd* edit = mng_->ShowWnd(2, nullptr, false);
  {
    // While this scope lives, a closed screen leaves the stack but is not deleted; the deletion
    // happens when the scope ends, which the check after the block confirms.
    CWndMng::DispatchScope dispatch(*mng_);
    EXPECT_EQ(edit->MessageProc(WM_KEYUP, VK_ESCAPE, 0), 1);
    EXPECT_EQ(StackTypes(), std::vector<int>{1}) << "off the stack at once";
    EXPECT_EQ(g_deleted[2], 0);
  }
  EXPECT_EQ(g_deleted[2], 1);
  ExpectOwnership();
}

// Random sequences of every operation; after each step the ownership rules
// hold, pages are never deleted and every screen is deleted at most once.
TEST_F(WndMngTest, RandomSequencesKeepTheOwnershipRules) {
  const int pageTypes[] = {1, 16, 18, 27, 28, 45};
  // 16, 18, 27 and 45 are pages in some sequences and ordinary screens in others, depending on
  // what AddWindow was given, so both kinds of ownership are met under the same type.
  const int screenTypes[] = {2, 6, 8, 9, 16, 18, 27, 45, 47, 1};
  // A fixed seed makes a failing sequence come back on the next run.
  std::mt19937 rng(12103);
  for (int seq = 0; seq < 5000; ++seq) {
    delete mng_;
    ASSERT_TRUE(g_live.empty());
    mng_ = new CWndMng();
    frame_->mng = mng_;
    const int pagesCount = 1 + static_cast<int>(rng() % 6);
    // One to six calls, which may name the same type more than once.
    for (int i = 0; i < pagesCount; ++i) mng_->AddWindow(pageTypes[rng() % 6]);
    std::vector<CBaseWnd*> pages;
    for (const CWndMng::Entry& e : mng_->GetPages()) pages.push_back(e.wnd);
    mng_->ShowWnd(mng_->GetFirstPage(), nullptr, false);
    for (int step = 0; step < 12; ++step) {
      const int type = screenTypes[rng() % 10];
      switch (rng() % 7) {
        case 0:
          mng_->OpenWnd(type, mng_->GetActiveWnd(), rng() % 2);
          break;
        case 1:
          mng_->ShowWnd(type, mng_->GetActiveWnd(), false);
          break;
        case 2:
        // Two of the seven draws close a window, so stacks also shrink. The entry is picked at
        // random and need not be the top one, which exercises unwinding from the middle.
        case 3: {
          const auto& stack = mng_->GetStack();
          if (!stack.empty()) mng_->CloseWnd(stack[rng() % stack.size()].wnd->GetWidgetID());
          break;
        }
        case 4:
          mng_->GoToPage(type, false);
          break;
        case 5:
          mng_->FindWnd(type, rng() % 2);
          break;
        case 6:
          if (mng_->GetPages().size() > 1) {
            auto& p = mng_->GetPages();
            // GetPages gives access to the manager's own list: the order is shuffled and one page
            // is moved into or out of the cycle, without any change to the uses.
            std::swap(p[rng() % p.size()], p[rng() % p.size()]);
            p[rng() % p.size()].inCycle ^= 1;
          }
          break;
      }
      ExpectOwnership();
      // An ASSERT inside ExpectOwnership ends only that helper; without this line the test would
      // go on with broken state.
      if (HasFatalFailure()) return;
      for (CBaseWnd* p : pages) ASSERT_TRUE(g_live.count(p)) << "a page was deleted";
    }
  }
  // Deleting the last manager must bring the deletions level with the constructions, summed over
  // all the sequences. The new one is there for TearDown to delete.
  delete mng_;
  mng_ = new CWndMng();
  frame_->mng = mng_;
  for (const auto& kv : g_made) EXPECT_EQ(g_deleted[kv.first], kv.second) << "type " << kv.first;
}

}  // namespace
