// Windows: showing, the child stack, message routing and the modal loop run
// on a scripted queue (messages posted before DoModal or Run fetches them).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GuiTestApp.h"

namespace {

using guitest::AppScope;

using guitest::DrainQueue;

// Counts what reaches it; consumes nothing.
class CountingControl : public CControl {
 public:
  CountingControl() { SetStorFocus(1); }
  int Paint(HDC) override { return 1; }
  int MessageDispatch(UINT m, WPARAM, LPARAM) override {
    if (m == WM_KEYDOWN) ++keyDowns;
    return 0;
  }
  int keyDowns = 0;
};

// A window whose reactions a test sets per message.
class ScriptWnd : public CUWnd {
 public:
  // The fill colour lets a test tell from one surface pixel which window was painted last.
  explicit ScriptWnd(COLORREF fill = RGB(255, 255, 255)) { SetStyle(STYLE_FILL_COLOR, fill); }
  int Create(CWidget*, const RECT&) override {
    ++creates;
    return 1;
  }
  void OnShow(unsigned long) override { ++shows; }
  // The message is noted before the script runs, so it is already listed if the script enters a
  // nested modal loop. The base dispatch is not called; without a script the answer is 0, not
  // consumed.
  int MessageDispatch(UINT m, WPARAM w, LPARAM l) override {
    seen.push_back(m);
    if (onMessage) return onMessage(m, w, l);
    return 0;
  }
  int OnNotify(TNotifyMessage* msg) override {
    // Timer notifications are answered by the test's own value; other codes keep the behaviour of
    // CUWnd.
    if (msg->code == NM_TIMER) {
      timers.push_back(*msg);
      return timerAnswer;
    }
    return CUWnd::OnNotify(msg);
  }
  using CUWnd::EndDialog;
  using CUWnd::GetWndIndex;
  std::function<int(UINT, WPARAM, LPARAM)> onMessage;
  std::vector<UINT> seen;
  std::vector<TNotifyMessage> timers;
  int creates = 0, shows = 0, timerAnswer = 0;
};

// Private message on which a test's handler calls EndDialog(7).
constexpr UINT kEndWithSeven = WM_USER + 70;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scope_.created, 1);
    hwnd_ = scope_.app->GetWnd();
    // Start-up messages are removed so that the scripted queue holds just what the test posts.
    ValidateRect(hwnd_, nullptr);
    DrainQueue();
  }
  // The queue belongs to the thread and outlives the fixture, so a message left here would be
  // fetched by the next test's loop.
  void TearDown() override { DrainQueue(); }

 public:
  // Public because the case lambdas call it through a WindowTest reference, which protected access
  // does not allow from a derived test class.
  void Post(UINT m, WPARAM w = 0, LPARAM l = 0) { PostMessage(hwnd_, m, w, l); }

 protected:
  // Reads the top left pixel of the surface, which is enough for windows that fill the whole
  // frame.
  uint16_t SurfacePixel() { return scope_.frame->GetBufferByDC(scope_.frame->GetDC())[0]; }
  AppScope scope_;
  HWND hwnd_ = nullptr;
};

TEST_F(WindowTest, ModalOverTheActiveWindowTakesKeysFirstAndTheBackKeyEndsIt) {
  ScriptWnd owner(RGB(255, 0, 0)), modal(RGB(0, 0, 255));
  owner.PreShow();
  owner.SetState(WS_STATE_ACTIVE, 1);
  // The modal window is given no owner by hand; DoModal takes the manager's active window, as the
  // GetOwner check below confirms.
  scope_.frame->mng.active = &owner;
  modal.onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m == WM_KEYDOWN) {
      // These checks sit in the handler because the stacking exists just while the loop runs;
      // after DoModal returns it is already undone.
      EXPECT_EQ(owner.GetTopWnd(), &modal) << "stacked on the owner while it runs";
      EXPECT_EQ(SurfacePixel(), guitest::To565(RGB(0, 0, 255))) << "the modal window is painted";
      return 1;
    }
    return 0;
  };
  // Both messages are queued before the loop starts. It hands the key-down to the modal window,
  // then VK_F3 ends it with -1.
  Post(WM_KEYDOWN, VK_DOWN);
  Post(WM_KEYUP, VK_F3);
  EXPECT_EQ(modal.DoModal(), -1);
  EXPECT_EQ(modal.seen.front(), UINT(WM_KEYDOWN));
  EXPECT_TRUE(owner.seen.empty()) << "the modal window consumed the key-down";
  EXPECT_EQ(modal.IsModalRunning(), 0);
  EXPECT_EQ(modal.GetOwner(), &owner);
  EXPECT_EQ(owner.GetTopWnd(), &owner) << "removed from the owner's stack";
  EXPECT_EQ(owner.GetState(WS_STATE_ACTIVE), 0);
  EXPECT_EQ(SurfacePixel(), guitest::To565(RGB(255, 0, 0))) << "the owner repainted without it";
  EXPECT_TRUE(scope_.frame->mng.closed.empty());
}

// The quit, the exit request and VK_F7 end the loop, reach the outer loop
// exactly once, and never return the result of an earlier run.
TEST_F(WindowTest, LoopEndsThatHandTheMessageOnReturnMinusOne) {
  struct Case {
    const char* what;
    std::function<void(WindowTest&)> post;
    UINT message;
    WPARAM wParam;
  };
  const Case cases[] = {
      {"quit", [](WindowTest&) { PostQuitMessage(9); }, UINT(WM_QUIT), 9},
      {"exit request", [](WindowTest& t) { t.Post(UM_EXIT_REQUEST, 3, 4); }, UM_EXIT_REQUEST, 3},
      {"VK_F7", [](WindowTest& t) { t.Post(WM_KEYDOWN, VK_F7, 0); }, UINT(WM_KEYDOWN), VK_F7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptWnd owner, modal;
    owner.PreShow();
    scope_.frame->mng.active = &owner;
    modal.onMessage = [&](UINT m, WPARAM, LPARAM) {
      if (m == kEndWithSeven) modal.EndDialog(7);
      return 1;
    };
    // This first run ends normally and leaves 7 behind as the result that the second run must not
    // return.
    Post(kEndWithSeven);
    ASSERT_EQ(modal.DoModal(), 7);
    modal.seen.clear();
    scope_.frame->handled.clear();
    c.post(*this);
    EXPECT_EQ(modal.DoModal(), -1) << "not the stale 7";
    EXPECT_EQ(modal.IsModalRunning(), 0);
    EXPECT_TRUE(modal.seen.empty()) << "the loop itself handed it on";
    EXPECT_EQ(owner.GetTopWnd(), &owner);
    // One message left in the queue means that the loop put it back once: zero would hide it from
    // the outer loop, two would end that loop twice.
    const auto q = DrainQueue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].message, c.message);
    EXPECT_EQ(q[0].wParam, c.wParam);
    // The lParam is compared for the one case that posts a value of its own.
    if (c.message == UM_EXIT_REQUEST) {
      EXPECT_EQ(q[0].lParam, 4);
    }
    // A later back key is not misread as ending a loop that no longer runs.
    EXPECT_EQ(modal.MessageProc(WM_KEYUP, VK_F3, 0), 1) << "the owner hides it";
    EXPECT_EQ(modal.IsModalRunning(), 0);
  }
}

TEST_F(WindowTest, QuitTwoModalLoopsDeepEndsRunWithItsCode) {
  ScriptWnd owner, outer, inner;
  owner.PreShow();
  scope_.frame->mng.active = &owner;
  // Starting from 0 makes the -1 below prove that both DoModal calls returned.
  int outerResult = 0, innerResult = 0;
  owner.onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m != WM_USER + 1) return 0;
    outerResult = outer.DoModal();
    return 1;
  };
  outer.onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m != WM_USER + 2) return 0;
    innerResult = inner.DoModal();
    return 1;
  };
  // Run hands the first message to owner, which enters the outer loop. That loop fetches the
  // second, and outer enters the inner one. The quit is therefore met at the deepest level and has
  // to be passed up twice before Run sees code 5.
  Post(WM_USER + 1);
  Post(WM_USER + 2);
  scope_.app->Exit(5);
  EXPECT_EQ(scope_.app->Run(), 5);
  scope_.frame = nullptr;  // Run released it
  EXPECT_EQ(innerResult, -1);
  EXPECT_EQ(outerResult, -1);
  EXPECT_EQ(owner.GetTopWnd(), &owner);
}

TEST_F(WindowTest, ControlsSeeEachMessageOnce) {
  struct Case {
    const char* what;
    bool ownDispatch;
  };
  // The second case replaces MessageDispatch without calling the base, so offering keys to the
  // controls must not depend on that method.
  for (const Case c : {Case{"base dispatch", false}, Case{"own dispatch", true}}) {
    SCOPED_TRACE(c.what);
    CountingControl a, b;
    // Declared after the controls, so the window is destroyed first, while the controls it refers
    // to still exist.
    std::unique_ptr<CUWnd> w;
    if (c.ownDispatch)
      w = std::make_unique<ScriptWnd>();
    else
      w = std::make_unique<CUWnd>();
    w->AddControl(&a);
    w->AddControl(&b);
    w->PreShow();
    ASSERT_EQ(w->GetActiveControl(), &a);
    // VK_RETURN brings a to 1. The first VK_DOWN brings it to 2 and moves the focus to b, and the
    // second is counted by b alone. Since the controls consume nothing, the container still acts
    // on each key.
    w->MessageProc(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(a.keyDowns, 1);
    // From the last control VK_DOWN lets the focus out of the container; a
    // second offering would bring it straight back to the first control.
    w->MessageProc(WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(w->GetActiveControl(), &b);
    w->MessageProc(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(b.keyDowns, 1);
    EXPECT_EQ(a.keyDowns, 2);
  }
}

TEST_F(WindowTest, TimerGoesToOnNotifyAndTheTickIsAlwaysConsumed) {
  ScriptWnd w;
  // The tick is consumed whatever OnNotify answers; for another id, such as 7, that answer becomes
  // the result.
  const struct {
    LPARAM id;
    int answer, expected;
  } cases[] = {{UM_APP_TICK_ID, 0, 1}, {UM_APP_TICK_ID, 1, 1}, {7, 0, 0}, {7, 1, 1}};
  for (const auto& c : cases) {
    w.timers.clear();
    w.timerAnswer = c.answer;
    EXPECT_EQ(w.MessageProc(UM_TIMER, 0x55, c.id), c.expected) << c.id << " " << c.answer;
    ASSERT_EQ(w.timers.size(), 1u);
    EXPECT_EQ(w.timers[0].sender, w.GetWidgetID());
    // The wParam arrives as p1 and the lParam, the timer's id, as p2, with the window itself as
    // sender.
    EXPECT_EQ(w.timers[0].p1, 0x55u);
    EXPECT_EQ(w.timers[0].p2, static_cast<uintptr_t>(c.id));
  }
}

TEST_F(WindowTest, SecondPreShowDoesNotRecreate) {
  ScriptWnd w;
  CountingControl a;
  w.AddControl(&a);
  w.PreShow();
  // Takes the focus away from the control, so that the check below shows the second PreShow giving
  // it back.
  a.OnLostFocus();
  w.PreShow();
  EXPECT_EQ(w.creates, 1);
  EXPECT_EQ(w.shows, 2);
  EXPECT_EQ(a.GetStateActive(), 1) << "the focus entered again";
  // Each lock of the frame taken while showing must be released again.
  EXPECT_EQ(scope_.frame->GetLockCount(), 0);
  EXPECT_EQ(w.GetStateVisable(), 1);
  RECT r;
  w.GetRect(r);
  // No rectangle was set, so the window takes the size of the frame.
  EXPECT_EQ(r.right, scope_.frame->GetFrameWidth());
  EXPECT_EQ(r.bottom, scope_.frame->GetFrameHeight());
}

TEST_F(WindowTest, BackKeyOfANonModalWindowAsksItsOwner) {
  ScriptWnd owner, child;
  child.SetOwner(&owner);
  // Not on the owner's stack: the owner has the window manager close it.
  EXPECT_EQ(child.MessageProc(WM_KEYUP, VK_F3, 0), 1);
  // The request names the child by its widget id, and it is made once.
  EXPECT_EQ(scope_.frame->mng.closed, std::vector<unsigned int>{child.GetWidgetID()});
  ScriptWnd orphan;
  EXPECT_EQ(orphan.MessageProc(WM_KEYUP, VK_F3, 0), 0) << "no owner: the main frame closes it";
}

}  // namespace
