// The message box: layouts per button mask, the answers of its keys, the
// time-out, a second request, and what it hands on to the outer loops.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestApp.h"
#include "Messagebox.h"
#include "UTimer.h"
#include "platform/Clock.h"
#include "platform/Kernel.h"

namespace {

using guitest::AppScope;
using guitest::To565;

// Runs the modal message box on a scripted queue: tests post keys, timer messages or private
// messages first and then call the blocking show, whose loop takes them in posting order. Checks
// that need the box on the screen run inside the frame's or the window's message hook, because the
// test's own thread is then inside that loop. Painting is checked by reading single 16-bit pixels
// back from the screen, row by row at 240 a row, which is why each skin part is one flat colour. A
// script that opens a box must end in something that closes it, or the show call does not return.
constexpr COLORREF kButton = RGB(0, 0, 255);
constexpr COLORREF kFocused = RGB(255, 0, 0);
constexpr COLORREF kTitle = RGB(0, 128, 0);

// Owns the three bitmaps from constructor to destructor, while the box receives only their
// handles, stored as integers in its styles. The styler therefore has to outlive a shown box. The
// two counters let a test check that each skin applied was also released.
class BoxStyler : public CEmptySkinStyler {
 public:
  BoxStyler()
      : button(guitest::SolidBitmap(kButton)), focused(guitest::SolidBitmap(kFocused)), title(guitest::SolidBitmap(kTitle)) {}
  ~BoxStyler() override {
    DeleteObject(button);
    DeleteObject(focused);
    DeleteObject(title);
  }
  void ApplyMessageboxSkin(CWidget* w) override {
    ++applied;
    w->SetStyle(STYLE_BACK_BMP, reinterpret_cast<uintptr_t>(button));
    w->SetStyle(STYLE_BACK_BMP_ACTIVE, reinterpret_cast<uintptr_t>(focused));
    w->SetStyle(STYLE_MSGBOX_TITLE, reinterpret_cast<uintptr_t>(title));
    auto* box = static_cast<CMessagebox*>(w);
    box->SetCaption(MB_BUTTON_OK, L"OK");
    box->SetCaption(MB_BUTTON_CANCEL, L"Cancel");
  }
  void ReleaseMessageboxSkin() override { ++released; }
  HBITMAP button, focused, title;
  int applied = 0, released = 0;
};

// A window that counts what reaches it while a box is up.
class Wnd : public CUWnd {
 public:
  // The message is recorded before the hook runs, so it is listed even when the hook opens a
  // nested loop or a second box. The hook's return value becomes the window's answer; without a
  // hook the answer is 0.
  int MessageDispatch(UINT m, WPARAM w, LPARAM l) override {
    seen.push_back(m);
    if (onMessage) return onMessage(m, w, l);
    return 0;
  }
  std::function<int(UINT, WPARAM, LPARAM)> onMessage;
  std::vector<UINT> seen;
};

class MessageboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scope_.created, 1);
    frame_ = scope_.frame;
    frame_->styler = &styler_;
    // Messages left from the start of the application would run ahead of a test's script, so the
    // queue is emptied before the window is prepared and made active.
    guitest::DrainQueue();
    wnd_.PreShow();
    frame_->mng.active = &wnd_;
  }
  void TearDown() override { guitest::DrainQueue(); }

 public:
  // Public because a lambda in one of the tests calls it through a MessageboxTest reference, which
  // C++ does not allow for a protected member, even from a derived test class.
  void Post(UINT m, WPARAM w = 0, LPARAM l = 0) { PostMessage(scope_.app->GetWnd(), m, w, l); }

 protected:
  // The box recognises its tick by the timer id in lParam; the time-out test sends the same
  // message with another id to show that it is not counted.
  void Tick() { Post(UM_TIMER, 1, UM_APP_TICK_ID); }
  int Show(int mask, int seconds = 0, int dim = 0) { return CMessagebox::ShowMessagebox(L"Title", L"Text", mask, seconds, dim, 1); }
  // Runs `inside` while the box is up.
  void WhileShown(std::function<void()> inside) {
    frame_->onMessage = [this, inside](UINT m, WPARAM, LPARAM) {
      if (m != WM_USER + 9) return;
      // Counted before the checks run, since a failing ASSERT inside them returns from the lambda
      // only. The counter tells a test whether the checks were reached at all.
      ++insideRuns_;
      inside();
    };
    // Only queued here; it runs once the box's loop fetches it. Call this before posting the key
    // that closes the box, or the checks come too late.
    Post(WM_USER + 9);
  }

  // Members are destroyed in reverse order, so the window and the styler go before the application
  // scope.
  AppScope scope_;
  guitest::TestFrame* frame_ = nullptr;
  BoxStyler styler_;
  Wnd wnd_;
  int insideRuns_ = 0;
};

TEST_F(MessageboxTest, LayoutPerMask) {
  // The expected rectangles are centred on the 240-pixel width. Two buttons of 90 with a gap of 20
  // take 200 and leave 20 at each side; one of 110 leaves 65; four of 50 with gaps of 8 take 224
  // and leave 8. Mask 0x30 has none of the four button bits, so no button appears.
  const struct {
    int mask;
    std::vector<CMessagebox::Button> buttons;
  } cases[] = {
      {6, {{2, 20, 285, 110, 315}, {4, 130, 285, 220, 315}}},
      {9, {{1, 20, 285, 110, 315}, {8, 130, 285, 220, 315}}},
      {1, {{1, 65, 285, 175, 315}}},
      {15, {{1, 8, 285, 58, 315}, {2, 66, 285, 116, 315}, {4, 124, 285, 174, 315}, {8, 182, 285, 232, 315}}},
      {0x30, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    WhileShown([&] {
      CMessagebox* box = CMessagebox::m_pMessagebox;
      ASSERT_NE(box, nullptr);
      const auto& b = box->GetButtons();
      ASSERT_EQ(b.size(), c.buttons.size());
      for (size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(b[i].id, c.buttons[i].id);
        EXPECT_EQ(b[i].left, c.buttons[i].left);
        EXPECT_EQ(b[i].right, c.buttons[i].right);
        EXPECT_EQ(b[i].top, 285);
        EXPECT_EQ(b[i].bottom, 315);
      }
      if (!b.empty()) {
        EXPECT_EQ(box->GetFocusedButton(), int(b.size()) - 1) << "the last button has the focus";
        // Painted over the window: the focused button, the others, the title.
        const auto s = guitest::ScreenPixels(frame_->GetScreenDC());
        const int y = 286;  // above the captions
        EXPECT_EQ(s[size_t(y * 240 + b.back().left + 2)], To565(kFocused));
        if (b.size() > 1) {
          EXPECT_EQ(s[size_t(y * 240 + b.front().left + 2)], To565(kButton));
        }
        EXPECT_EQ(s[size_t(y * 240 + b.front().left - 2)], To565(RGB(255, 255, 255)));
        EXPECT_EQ(s[size_t(10 * 240 + 2)], To565(kTitle));
      }
      EXPECT_EQ(wnd_.GetControlAt(0), box) << "the window's first control";
    });
    // The back key answers 8 for each mask, including 6, 1 and 0x30, which do not contain that
    // button.
    Post(WM_KEYUP, VK_F3);
    EXPECT_EQ(Show(c.mask), 8);
    EXPECT_EQ(CMessagebox::IsVisible(), 0);
    EXPECT_EQ(CMessagebox::m_pMessagebox, nullptr);
    EXPECT_EQ(wnd_.GetControlNum(), 0);
  }
  // One run per mask; without this a box that never pumped the queue would skip the checks above
  // unnoticed.
  EXPECT_EQ(insideRuns_, 5);
  EXPECT_EQ(styler_.applied, styler_.released);
}

TEST_F(MessageboxTest, KeyResults) {
  // The focus starts on the last button, so Return alone gives 4 for mask 6 and Left moves to 2
  // first. Right on the last button does not wrap round. With no buttons at all Return still
  // answers 1.
  const struct {
    const char* what;
    int mask;
    std::vector<std::pair<UINT, WPARAM>> keys;
    int result;
  } cases[] = {
      {"mask 6, return on No", 6, {{WM_KEYUP, VK_RETURN}}, 4},
      {"mask 6, left, return on Yes", 6, {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_RETURN}}, 2},
      {"mask 9, back", 9, {{WM_KEYUP, VK_F3}}, 8},
      {"mask 9, right stays on Cancel", 9, {{WM_KEYDOWN, VK_RIGHT}, {WM_KEYUP, VK_RETURN}}, 8},
      {"mask 1, return", 1, {{WM_KEYUP, VK_RETURN}}, 1},
      {"no buttons, return", 0, {{WM_KEYUP, VK_RETURN}}, 1},
      {"mask 15, other keys ignored", 15, {{WM_KEYUP, VK_DOWN}, {WM_KEYDOWN, VK_UP}, {WM_KEYDOWN, '7'}, {WM_KEYUP, VK_RETURN}}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wnd_.seen.clear();
    for (const auto& k : c.keys) Post(k.first, k.second);
    EXPECT_EQ(Show(c.mask), c.result);
    for (UINT m : wnd_.seen) EXPECT_TRUE(m != WM_KEYDOWN && m != WM_KEYUP && m != WM_CHAR) << "keys are the box's alone";
  }
}

TEST_F(MessageboxTest, TimeOutCountsApplicationTicks) {
  // Two ticks make a second, so 5 seconds need ten ticks. With nine, the Return behind them
  // answers 1 instead. Zero and negative times never run out, even after 40 ticks.
  const struct {
    int seconds, ticks, result;
  } cases[] = {{5, 10, 8}, {5, 9, 1}, {-1, 40, 1}, {0, 40, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + "s " + std::to_string(c.ticks));
    for (int i = 0; i < c.ticks; ++i) Tick();
    // In the nine-tick case this would be the tenth if timer ids were ignored, and the answer
    // would be 8.
    Post(UM_TIMER, 1, 7);  // another timer does not count
    Post(WM_KEYUP, VK_RETURN);
    EXPECT_EQ(Show(1, c.seconds), c.result);
    // When the time-out wins, the Return is still queued and would answer the next case's box.
    guitest::DrainQueue();
  }
}

// The application's own 500 ms tick on the manual clock: a 5 s time-out
// answers Cancel on the tenth tick.  A helper thread moves the clock in
// 10 ms steps, each after the box's loop has handled the previous one.
TEST_F(MessageboxTest, FiveSecondTimeOutOnTheManualClock) {
  platform::clock::SetManual(true);
  std::atomic<int> handled{0};
  std::atomic<bool> done{false};
  frame_->onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m == WM_USER + 7) ++handled;
  };
  const uint64_t t0 = platform::clock::TickMs64();
  ASSERT_EQ(CTimer::StartTimer(0xFFFFFFFF, UM_APP_TICK_ID, 500, -1), 1);
  // The thread only moves the clock and posts; the box runs on the test's thread. Its 1000 steps
  // cover 10 s of manual time, twice what the time-out needs, so the loop ends even if the box
  // does not.
  std::thread clock([&] {
    for (int step = 0; step < 1000 && !done; ++step) {
      // Read before posting, so that a message handled at once still counts as a change.
      const int before = handled;
      platform::clock::AdvanceMs(10);
      PostMessage(scope_.app->GetWnd(), WM_USER + 7, 0, 0);
      for (int spin = 0; spin < 2000 && !done && handled == before; ++spin) Sleep(1);
    }
  });
  const int r = Show(1, 5);
  const uint64_t elapsed = platform::clock::TickMs64() - t0;
  // Once the box has closed, nothing handles the last posted message; this flag releases the
  // helper from its wait so that the join can finish.
  done = true;
  clock.join();
  CTimer::StopTimer(0xFFFFFFFF, UM_APP_TICK_ID);
  platform::clock::SetManual(false);
  EXPECT_EQ(r, 8);
  EXPECT_GE(elapsed, 5000u) << "not before the tenth tick";
  EXPECT_LT(elapsed, 5500u) << "not after it";
}

TEST_F(MessageboxTest, ApplicationWorksOnUnderTheScreenLock) {
  std::vector<std::pair<UINT, int>> locks;
  wnd_.onMessage = [&](UINT m, WPARAM, LPARAM) {
    // Taken inside the window's handler, so it is the lock count at the moment the application
    // works: 1 under the box, and 0 again after it closes. The Return is missing from the list
    // because keys do not reach the window.
    locks.push_back({m, frame_->GetLockCount()});
    return 0;
  };
  Tick();
  Post(UM_GPS_FIX);
  Post(WM_USER + 3);
  Post(WM_KEYUP, VK_RETURN);
  EXPECT_EQ(Show(1), 1);
  EXPECT_EQ(locks, (std::vector<std::pair<UINT, int>>{{UINT(UM_TIMER), 1}, {UINT(UM_GPS_FIX), 1}, {WM_USER + 3, 1}}));
  EXPECT_EQ(frame_->GetLockCount(), 0);
}

TEST_F(MessageboxTest, SecondRequestReplacesTheTexts) {
  // Starts at a value the call does not return here, so the later check for 0 proves that the
  // nested request ran and came back at once.
  int second = -5;
  wnd_.onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m == WM_USER + 4) second = CMessagebox::ShowMessagebox(L"New title", L"New text", 15, 7, 1, 0);
    return 0;
  };
  Post(WM_USER + 4);
  WhileShown([&] {
    CMessagebox* box = CMessagebox::m_pMessagebox;
    EXPECT_EQ(box->GetTitle(), L"New title");
    EXPECT_EQ(box->GetText(), L"New text");
    // The new 7 seconds replace the old 100 and are held as ticks: 7 * 2 = 14.
    EXPECT_EQ(box->GetCountdown(), 14);
    EXPECT_EQ(box->GetButtons().size(), 2u) << "the mask of the shown box stays";
  });
  Post(WM_KEYUP, VK_RETURN);
  EXPECT_EQ(Show(9, 100), 8);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(insideRuns_, 1);
}

// Power-off keys end the box with Cancel and reach the outer loop once.
TEST_F(MessageboxTest, QuitExitAndPowerKeyAnswerCancelAndAreHandedOn) {
  struct Case {
    const char* what;
    std::function<void(MessageboxTest&)> post;
    UINT message;
    WPARAM wParam;
  };
  const Case cases[] = {
      {"quit", [](MessageboxTest&) { PostQuitMessage(6); }, UINT(WM_QUIT), 6},
      {"exit request", [](MessageboxTest& t) { t.Post(UM_EXIT_REQUEST, 2, 0); }, UM_EXIT_REQUEST, 2},
      {"VK_F7", [](MessageboxTest& t) { t.Post(WM_KEYDOWN, VK_F7, 0); }, UINT(WM_KEYDOWN), VK_F7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.post(*this);
    EXPECT_EQ(Show(6), 8) << "never a confirmation";
    // The box must put the message back for the loop outside it: exactly one copy, with its wParam
    // kept. None would lose the request, two would run it twice.
    const auto q = guitest::DrainQueue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].message, c.message);
    EXPECT_EQ(q[0].wParam, c.wParam);
  }
}

TEST_F(MessageboxTest, QuitThreeLoopsDeepEndsThemAll) {
  Wnd modal;
  int modalResult = 0, boxResult = 0;
  // The first message opens a modal window inside Run, the second opens the box inside that
  // window's loop. The quit then has to pass outwards: the box answers 8, the modal window -1, and
  // Run returns the exit code 4.
  wnd_.onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m != WM_USER + 1) return 0;
    modalResult = modal.DoModal();
    return 1;
  };
  modal.onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m != WM_USER + 2) return 0;
    boxResult = Show(9);
    return 1;
  };
  Post(WM_USER + 1);
  Post(WM_USER + 2);
  scope_.app->Exit(4);
  EXPECT_EQ(scope_.app->Run(), 4);
  scope_.frame = nullptr;  // Run released it
  EXPECT_EQ(boxResult, 8);
  EXPECT_EQ(modalResult, -1);
  EXPECT_EQ(wnd_.GetTopWnd(), &wnd_);
}

TEST_F(MessageboxTest, NoActiveWindowNoBox) {
  frame_->mng.active = nullptr;
  // 0 is none of the button values, so a caller can tell that no box was shown.
  EXPECT_EQ(Show(1), 0);
  EXPECT_EQ(CMessagebox::IsVisible(), 0);
  EXPECT_EQ(CMessagebox::IsMessageBoxPopuping(), 0);
  EXPECT_EQ(CMessagebox::m_pMessagebox, nullptr);
  EXPECT_EQ(CMessagebox::HideMessagebox(), 0);
}

// Hidden by the application while it waits: the loop ends, nothing dangles.
TEST_F(MessageboxTest, HiddenFromUnderneathEndsTheLoop) {
  wnd_.onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m == WM_USER + 5) {
      EXPECT_EQ(CMessagebox::HideMessagebox(), 1);
    }
    return 0;
  };
  Post(WM_USER + 5);
  // Nobody pressed a key, yet the answer is 8 although mask 6 has no such button, so a hidden box
  // does not count as a confirmation.
  EXPECT_EQ(Show(6), 8);
  EXPECT_EQ(wnd_.GetControlNum(), 0);
  EXPECT_EQ(CMessagebox::IsVisible(), 0);
}

// The screen darkened around the box; its text stands on a light plate
// framed in the selection's blue, nothing of the screen below showing.
TEST_F(MessageboxTest, DimmedBoxDrawsItsPlateOverTheDarkenedScreen) {
  wnd_.SetStyle(STYLE_FILL_COLOR, RGB(250, 250, 250));
  wnd_.Invalidate(1);
  // The zeros cannot pass the checks below, so they also fail if the box never ran the lambda.
  uint16_t outside = 0, frame = 0, plate = 0;
  WhileShown([&] {
    const auto s = guitest::ScreenPixels(frame_->GetScreenDC());
    outside = s[100 * 240 + 2];
    frame = s[100 * 240 + 7];
    plate = s[100 * 240 + 200];
  });
  Post(WM_KEYUP, VK_RETURN);
  EXPECT_EQ(Show(1, 0, 1), 1);
  // Bits 5 to 10 hold green in a 16-bit pixel. Black at 200 of 255 leaves 55 parts of the screen:
  // 63 * 55 / 255 = 13, give or take one for rounding.
  const int g = (outside >> 5) & 63;
  EXPECT_NEAR(g, 63 * 55 / 255, 1) << "the screen blended with black at 200";
  EXPECT_EQ(frame, To565(RGB(4, 57, 113)));
  EXPECT_EQ(plate, To565(RGB(250, 250, 246)));
  EXPECT_EQ(guitest::ScreenPixels(frame_->GetScreenDC())[100 * 240 + 200], To565(RGB(250, 250, 250)))
      << "repainted on close";
}

// A control that closed just before the box opened may still show on the
// screen: the box dims the window painted afresh, not the screen's pixels.
TEST_F(MessageboxTest, DimmedBoxShowsTheWindowNotARemnantOnTheScreen) {
  wnd_.SetStyle(STYLE_FILL_COLOR, RGB(250, 250, 250));
  wnd_.Invalidate(1);
  const RECT remnant = {0, 90, 6, 120};  // left of the plate
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(frame_->GetScreenDC(), &remnant, red);
  // Painted into the frame's own DC as well as the screen, so copying either one would bring the
  // red into the dimmed picture.
  FillRect(frame_->GetDC(), &remnant, red);
  DeleteObject(red);
  uint16_t under = 0;
  WhileShown([&] { under = guitest::ScreenPixels(frame_->GetScreenDC())[105 * 240 + 2]; });
  Post(WM_KEYUP, VK_RETURN);
  EXPECT_EQ(Show(1, 0, 1), 1);
  // Green and blue decide, since pure red has neither: a dimmed remnant would give 0 where the
  // window's fill gives about 13 and 6.
  EXPECT_NEAR((under >> 5) & 63, 63 * 55 / 255, 1) << "the window's own fill, dimmed";
  EXPECT_NEAR(under & 31, 31 * 55 / 255, 1) << "no red of the closed control";
}

}  // namespace
