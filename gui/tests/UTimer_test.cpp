// Timers on the manual clock: periods, repeat counts, changes made from a
// notification, other threads, widgets that go away, and restarts that must
// not starve the others.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "GuiTestApp.h"
#include "UTimer.h"
#include "Widget.h"
#include "platform/Clock.h"
#include "platform/Kernel.h"

namespace {

using guitest::AppScope;

// One timer notification as received, either through a widget's OnNotify or as a posted UM_TIMER
// message. The manual clock's time is kept in ms so that tests can compare exact firing times.
struct Fired {
  uint32_t id1, id2;
  uint64_t at;
  DWORD thread;
};

class TimerWidget : public CControl {
 public:
  int Paint(HDC) override { return 1; }
  // The firing is recorded before onFire runs, so a callback that starts or stops timers cannot
  // disturb the order of the entries.
  int OnNotify(TNotifyMessage* m) override {
    if (m->code == NM_TIMER) {
      fired.push_back({m->sender, static_cast<uint32_t>(m->p1), platform::clock::TickMs64(), GetCurrentThreadId()});
      if (onFire) onFire(*m);
    }
    return 1;
  }
  std::vector<Fired> fired;
  std::function<void(const TNotifyMessage&)> onFire;
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scope_.created, 1);
    ValidateRect(scope_.app->GetWnd(), nullptr);
    platform::clock::SetManual(true);
    Pump();
  }
  void TearDown() override {
    // RestartingOneTimerDoesNotStarveTheTick leaves the tick running. It is stopped here, and what
    // it has already queued is pumped away, before the real clock returns.
    CTimer::StopTimer(0xFFFFFFFF, UM_APP_TICK_ID);
    Pump();
    platform::clock::SetManual(false);
  }
  // Handles what is queued, as the GUI thread's loop would; posted timer
  // notifications are collected.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Windows reports WM_PAINT for as long as the window has an invalid area, even after
      // PM_REMOVE. Without the ValidateRect this loop would not end.
      if (m.message == WM_PAINT) {
        ValidateRect(m.hwnd, nullptr);
        continue;
      }
      // A request without a window has no window procedure to go to, so DispatchMessage would lose
      // it. It has to be served here.
      if (m.hwnd == nullptr && m.message == CTimer::kRearmRequest) {
        CTimer::ServeRearmRequest();
        continue;
      }
      // A collected UM_TIMER is still dispatched below, as in a real loop.
      if (m.message == UM_TIMER)
        posted.push_back({static_cast<uint32_t>(m.wParam), static_cast<uint32_t>(m.lParam),
                          platform::clock::TickMs64(), GetCurrentThreadId()});
      DispatchMessage(&m);
    }
  }
  // Moves the clock in steps of 10 ms, handling what falls due.
  void Advance(unsigned ms) {
    // Pumping after each step stamps a firing with the time it fell due, not with the end of the
    // whole advance. The step also rounds up: Advance(15) would move 20 ms. The periods used here
    // are multiples of 10.
    for (unsigned t = 0; t < ms; t += 10) {
      platform::clock::AdvanceMs(10);
      Pump();
    }
  }
  AppScope scope_;
  std::vector<Fired> posted;
};

TEST_F(TimerTest, PostedTickRepeatsEvery500MsUntilStopped) {
  ASSERT_EQ(CTimer::StartTimer(0xFFFFFFFF, UM_APP_TICK_ID, 500, -1), 1);
  const uint64_t t0 = platform::clock::TickMs64();
  Advance(2000);
  ASSERT_EQ(posted.size(), 4u);
  for (size_t i = 0; i < posted.size(); ++i) {
    EXPECT_EQ(posted[i].id1, 0xFFFFFFFFu);
    EXPECT_EQ(posted[i].id2, static_cast<uint32_t>(UM_APP_TICK_ID));
    // The four firings are expected at 500, 1000, 1500 and 2000 ms after the start, so lateness
    // may not add up.
    EXPECT_EQ(posted[i].at - t0, 500 * (i + 1));
  }
  EXPECT_EQ(CTimer::StopTimer(0xFFFFFFFF, UM_APP_TICK_ID), 1);
  EXPECT_EQ(CTimer::StopTimer(0xFFFFFFFF, UM_APP_TICK_ID), 0);
  EXPECT_EQ(CTimer::ArmedTimer(), 0u) << "no platform timer after the last stop";
  Advance(1000);
  EXPECT_EQ(posted.size(), 4u);
}

TEST_F(TimerTest, RepeatCountsAndDuplicates) {
  // Repeat counts 0 and 1 both mean a single firing. The 1000 ms that follow have room for ten
  // firings at 100 ms, so a surplus one would show.
  const struct {
    int32_t repeat;
    size_t firings;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}};
  uint32_t id = 100;
  for (const auto& c : cases) {
    posted.clear();
    // Each case takes a new id (101, 102, 103), because a pair left over from an earlier case
    // would make StartTimer refuse.
    ASSERT_EQ(CTimer::StartTimer(7, ++id, 100, c.repeat), 1);
    Advance(1000);
    EXPECT_EQ(posted.size(), c.firings) << "repeat " << c.repeat;
    EXPECT_EQ(CTimer::Count(), 0u) << "repeat " << c.repeat;
  }
  ASSERT_EQ(CTimer::StartTimer(7, 1, 300, -1), 1);
  EXPECT_EQ(CTimer::StartTimer(7, 1, 50, -1), 0) << "a pair exists: refused";
  posted.clear();
  // At the refused 50 ms interval there would be six firings in this time; at 300 ms there is one.
  Advance(300);
  EXPECT_EQ(posted.size(), 1u) << "the old interval stands";
  CTimer::StopTimer(7, 1);
}

TEST_F(TimerTest, TwoPeriodsFireInOrder) {
  TimerWidget w;
  const uint64_t t0 = platform::clock::TickMs64();
  ASSERT_EQ(CTimer::StartTimer(&w, 1, 300, 1), 1);
  ASSERT_EQ(CTimer::StartTimer(&w, 2, 500, 1), 1);
  Advance(600);
  ASSERT_EQ(w.fired.size(), 2u);
  EXPECT_EQ(w.fired[0].id2, 1u);
  EXPECT_EQ(w.fired[0].at - t0, 300u);
  EXPECT_EQ(w.fired[1].id2, 2u);
  EXPECT_EQ(w.fired[1].at - t0, 500u);
  EXPECT_EQ(w.fired[0].id1, w.GetWidgetID());
}

TEST_F(TimerTest, NotificationsMayStartAndStopTimers) {
  TimerWidget w;
  // The first timer stops the second, due in the same pass, and starts a
  // third; the second must not fire.
  w.onFire = [&](const TNotifyMessage& m) {
    if (m.p1 == 1) {
      CTimer::StopTimer(w.GetWidgetID(), 2);
      CTimer::StartTimer(&w, 3, 100, 1);
    }
  };
  ASSERT_EQ(CTimer::StartTimer(&w, 1, 200, 1), 1);
  ASSERT_EQ(CTimer::StartTimer(&w, 2, 200, 1), 1);
  // Timer 1 fires at 200 ms and starts timer 3, which falls due at 300 ms, well inside the 400.
  Advance(400);
  ASSERT_EQ(w.fired.size(), 2u);
  EXPECT_EQ(w.fired[0].id2, 1u);
  EXPECT_EQ(w.fired[1].id2, 3u);
  EXPECT_EQ(CTimer::Count(), 0u);
}

TEST_F(TimerTest, ADestroyedWidgetIsNeverNotified) {
  auto* w = new TimerWidget();
  // The id is read now because it is needed after the widget is gone.
  const unsigned id = w->GetWidgetID();
  ASSERT_EQ(CTimer::StartTimer(w, 1, 100, -1), 1);
  Advance(100);
  EXPECT_EQ(w->fired.size(), 1u);
  delete w;  // ASan reports a notification of the freed widget
  Advance(500);
  EXPECT_EQ(CTimer::StopTimer(id, 1), 0) << "the destructor stopped it";
}

TEST_F(TimerTest, RestartingOneTimerDoesNotStarveTheTick) {
  ASSERT_EQ(CTimer::StartTimer(0xFFFFFFFF, UM_APP_TICK_ID, 500, -1), 1);
  // A message-box-like time-out restarted every 400 ms.
  for (int i = 0; i < 10; ++i) {
    // The stop is required since StartTimer refuses a pair that exists. In the first round it
    // finds nothing to stop.
    CTimer::StopTimer(9, 9);
    CTimer::StartTimer(9, 9, 1000, 1);
    Advance(400);
  }
  size_t ticks = 0;
  for (const auto& p : posted) ticks += p.id2 == UM_APP_TICK_ID;
  EXPECT_EQ(ticks, 8u) << "4000 ms hold eight 500 ms ticks";
  CTimer::StopTimer(9, 9);
}

TEST_F(TimerTest, ATimerStartedOnAnotherThreadFiresOnTheGuiThread) {
  TimerWidget w;
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  std::thread other([&] {
    EXPECT_EQ(CTimer::StartTimer(&w, 5, 100, 1), 1);
    std::lock_guard<std::mutex> g(mu);
    started = true;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> g(mu);
    // The predicate covers a thread that signals before this wait begins. The clock may move only
    // once the timer is registered, or its due time would shift.
    cv.wait(g, [&] { return started; });
  }
  other.join();
  Advance(200);
  ASSERT_EQ(w.fired.size(), 1u);
  EXPECT_EQ(w.fired[0].thread, GetCurrentThreadId());
  EXPECT_EQ(CTimer::GuiThread(), GetCurrentThreadId());
}

}  // namespace
