/*
 * CBusyAnimation_test.cpp — the busy animation over a pack of solid frames:
 * frames reach the screen's centre, a waiting start ends at its time-out
 * or at a stop from another thread, and the animation runs while the GUI
 * thread presents frames (a stress for the sanitizers and ThreadSanitizer).
 */
#include "CBusyAnimation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ShellTestSupport.h"
#include "TestPack.h"
#include "platform/Display.h"
#include "platform/Gdi.h"

namespace {

// Polls cond every millisecond for up to ten seconds of real time.
template <typename Cond>
bool WaitFor(Cond cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class BusyAnimationTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    shelltest::BindTestPack(device_, {632, 633});
  }
  void TearDown() override {
    StopBusyAnimation();
    SetBusyAnimationPeriod(0);
    shelltest::UnbindTestPack();
    ShellTest::TearDown();
  }
  // Fills the whole screen with one colour in one blit, as a frame is shown.
  static void Present(COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP frame = CreateCompatibleBitmap(screen, 240, 320);
    HGDIOBJ old = SelectObject(mem, frame);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, 240, 320};
    FillRect(mem, &all, brush);
    BitBlt(screen, 0, 0, 240, 320, mem, 0, 0, SRCCOPY);
    DeleteObject(brush);
    SelectObject(mem, old);
    DeleteObject(frame);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
  }
};

TEST_F(BusyAnimationTest, FramesTurnAtTheScreensCentreUntilStopped) {
  Present(RGB(0, 0, 255));
  SetBusyAnimationPeriod(5);
  const unsigned before = BusyAnimationFrameCount();
  ASSERT_EQ(StartBusyAnimation(0, 0), 1);
  EXPECT_TRUE(IsBusyAnimationRunning());
  EXPECT_EQ(StartBusyAnimation(0, 0), 0) << "one animation at a time";
  ASSERT_TRUE(WaitFor([&] { return BusyAnimationFrameCount() >= before + 2; }));
  StopBusyAnimation();
  EXPECT_FALSE(IsBusyAnimationRunning());
  const int red = GetRValue(platform::display::ScreenPixel(120, 160));
  EXPECT_TRUE(red == GetRValue(shelltest::PackColour(0)) || red == GetRValue(shelltest::PackColour(1))) << red;
  EXPECT_EQ(platform::display::ScreenPixel(0, 0), RGB(0, 0, 255)) << "only the box is drawn";
  const unsigned after = BusyAnimationFrameCount();
  StopBusyAnimation();  // none runs: nothing
  EXPECT_EQ(BusyAnimationFrameCount(), after);
}

TEST_F(BusyAnimationTest, WaitingStartEndsAtItsTimeOutOrAtAStop) {
  ASSERT_EQ(StartBusyAnimation(1, 30), 1);
  EXPECT_FALSE(IsBusyAnimationRunning()) << "the time-out stops the animation";

  std::thread stopper([] {
    if (WaitFor([] { return IsBusyAnimationRunning(); })) StopBusyAnimation();
  });
  ASSERT_EQ(StartBusyAnimation(1, 600000), 1);  // returns at the stop, not after ten minutes
  stopper.join();
  EXPECT_FALSE(IsBusyAnimationRunning());
}

TEST_F(BusyAnimationTest, NoFramesInThePackStartsNothing) {
  shelltest::BindTestPack(device_, {1});
  EXPECT_EQ(StartBusyAnimation(0, 0), 0);
  EXPECT_FALSE(IsBusyAnimationRunning());
}

TEST_F(BusyAnimationTest, RunsWhileTheGuiThreadPresentsFiveHundredFrames) {
  SetBusyAnimationPeriod(1);
  ASSERT_EQ(StartBusyAnimation(0, 0), 1);
  const unsigned before = BusyAnimationFrameCount();
  for (int i = 0; i < 500; ++i) Present(i % 2 ? RGB(255, 0, 0) : RGB(0, 255, 0));
  ASSERT_TRUE(WaitFor([&] { return BusyAnimationFrameCount() > before; }));
  std::thread other([] { StopBusyAnimation(); });  // stopped from a service's thread
  other.join();
  EXPECT_FALSE(IsBusyAnimationRunning());
  Present(RGB(0, 0, 255));
  EXPECT_EQ(platform::display::ScreenPixel(120, 160), RGB(0, 0, 255)) << "nothing drawn after the stop";
}

}  // namespace
