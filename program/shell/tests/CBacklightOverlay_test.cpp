/*
 * CBacklightOverlay_test.cpp — the backlight-level overlay's loop over a
 * queue prepared by the test: level steps within 2-10 applied and stored,
 * the keys and messages that end it (another key-up, F7 and 1086 passed on,
 * 16 idle ticks), a second overlay refused while one is up, other messages
 * reaching the frame with the area locked, and the bars drawn.
 */
#include "CBacklightOverlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "CAppMainFrame.h"
#include "CDeviceControl.h"
#include "CWndMng.h"
#include "ShellTestSupport.h"
#include "TestPack.h"
#include "platform/Window.h"
#include "platform/testing/Dib.h"

namespace {

constexpr UINT kProbe = 0x8000 + 901;
// Hands the overlay's loop the next message of the script: the loop's
// fetch thins out bursts of queued keys and ticks, so they come one by one.
constexpr UINT kFeed = 0x8000 + 902;

class Screen : public CBaseWnd {
 public:
  Screen(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
  int CreateMenu() override { return 0; }
};

struct Probe : IFrameMonitor {
  int OnMessage(UINT m, WPARAM, LPARAM) override {
    if (m == kFeed) {
      HWND w = GetApplication()->GetWnd();
      if (next < script.size()) {
        PostMessage(w, script[next].message, script[next].wParam, script[next].lParam);
        ++next;
      }
      PostMessage(w, kFeed, 0, 0);
      return 1;
    }
    if (m != kProbe) return 0;
    nested = ShowBacklightOverlay(5);
    lockCount = GetMainFrame()->GetLockCount();
    return 1;
  }
  int nested = -1, lockCount = -1;
  std::vector<MSG> script;
  size_t next = 0;
};

class OverlayTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    device_.Put("Drivers/BKL1.txt", "Level=7\n");
    shelltest::BindTestPack(device_, {645, 641, 642});
    static std::atomic<int> n{0};
    app_ = new CApp();
    ASSERT_EQ(app_->Create(nullptr, L"overlay", (L"OverlayTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    frame_ = static_cast<CAppMainFrame*>(GetMainFrame());
    RegisterWndCreator(1, [](CUWnd* parent, int type) -> CBaseWnd* { return new Screen(parent, type); });
    auto* mng = static_cast<CWndMng*>(frame_->GetWndMng());
    mng->AddWindow(1);
    ASSERT_NE(mng->ShowWnd(1, nullptr, false), nullptr);
    CAppMainFrame::SetMonitor(&probe_);
  }
  void TearDown() override {
    CAppMainFrame::SetMonitor(nullptr);
    HWND w = app_->GetWnd();
    RegisterWndCreator(1, nullptr);
    ReleaseApplication();
    delete frame_;
    if (w) DestroyWindow(w);
    Left();
    CDeviceControl::ReleaseInstance();
    shelltest::UnbindTestPack();
    ShellTest::TearDown();
  }
  void Post(UINT m, WPARAM w = 0, LPARAM l = 0) {
    MSG msg{};
    msg.message = m;
    msg.wParam = w;
    msg.lParam = l;
    probe_.script.push_back(msg);
  }
  // Runs the overlay over the script posted so far.
  int Show(int level) {
    PostMessage(app_->GetWnd(), kFeed, 0, 0);
    const int r = ShowBacklightOverlay(level);
    return r;
  }
  // What is still queued after the overlay's loop ended (paints dropped).
  std::vector<MSG> Left() {
    // What the script had not handed out yet stands behind the end.
    std::vector<MSG> out(probe_.script.begin() + static_cast<long>(probe_.next), probe_.script.end());
    probe_.script.clear();
    probe_.next = 0;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_PAINT)
        ValidateRect(m.hwnd, nullptr);
      else if (m.message != kFeed)
        out.push_back(m);
    }
    return out;
  }
  int Level() {
    const std::string s = device_.Read("Drivers/BKL1.txt");
    return std::stoi(s.substr(s.find("Level=") + 6));
  }
  int Stored() {
    int level = 0;
    Settings().GetBacklightLevel(level);
    return level;
  }

  CApp* app_ = nullptr;
  CAppMainFrame* frame_ = nullptr;
  Probe probe_;
};

TEST_F(OverlayTest, StepsWithinTheRangeAndEndsOnAnotherKey) {
  for (int i = 0; i < 5; ++i) Post(WM_KEYDOWN, VK_UP);
  Post(WM_KEYUP, VK_UP);
  Post(kProbe);
  Post(WM_KEYUP, VK_RETURN);
  Post(WM_KEYDOWN, VK_F5);  // after the end: left in the queue
  ASSERT_EQ(Show(8), 1);
  EXPECT_EQ(Level(), 10) << "up to 10 and no further";
  EXPECT_EQ(Stored(), 10);
  EXPECT_EQ(probe_.nested, 0) << "one overlay at a time";
  EXPECT_EQ(probe_.lockCount, 1) << "other messages run with the area locked";
  EXPECT_EQ(frame_->GetLockCount(), 0);
  const std::vector<MSG> left = Left();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].wParam, static_cast<WPARAM>(VK_F5));

  for (int i = 0; i < 12; ++i) Post(WM_KEYDOWN, i % 2 ? VK_F2 : VK_DOWN);
  Post(WM_KEYUP, VK_F4);
  ASSERT_EQ(Show(Stored()), 1);
  EXPECT_EQ(Level(), 2) << "down to 2 and no further";
  EXPECT_EQ(Stored(), 2);
}

TEST_F(OverlayTest, EndsOnF7ExitAndIdleTicks) {
  const struct {
    const char* legend;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int ticksBefore;
  } ends[] = {
      {"F7 goes on to the frame", WM_KEYDOWN, VK_F7, 0, 0},
      {"1086 goes on to the frame", UM_EXIT_PROGRAM, 0, 1, 3},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.legend);
    for (int i = 0; i < e.ticksBefore; ++i) Post(UM_TIMER, 0, UM_APP_TICK_ID);
    Post(e.message, e.wParam, e.lParam);
    ASSERT_EQ(Show(7), 1);
    const std::vector<MSG> left = Left();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].message, e.message);
    EXPECT_EQ(left[0].wParam, e.wParam);
    EXPECT_EQ(left[0].lParam, e.lParam);
  }
  // 15 ticks, a key, then 16 more: the key starts the count again.
  for (int i = 0; i < 15; ++i) Post(UM_TIMER, 0, UM_APP_TICK_ID);
  Post(WM_KEYDOWN, VK_F1);
  for (int i = 0; i < 17; ++i) Post(UM_TIMER, 0, UM_APP_TICK_ID);
  ASSERT_EQ(Show(7), 1);
  EXPECT_EQ(Level(), 8);
  EXPECT_EQ(Left().size(), 1u) << "the 16th idle tick ended it";
}

TEST_F(OverlayTest, BarsFromTheBottom) {
  void* bits = nullptr;
  HBITMAP bmp = platform::testing::MakeDib(240, 320, 16, &bits);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  CBacklightOverlay overlay(3);
  overlay.ReSetRect(CBacklightOverlay::kArea);
  overlay.Paint(dc);
  overlay.Paint(dc);  // the second paint restores the kept background
  auto at = [&](int x, int y) { return static_cast<const uint16_t*>(bits)[y * 240 + x]; };
  auto colour = [](size_t k) {
    const COLORREF c = shelltest::PackColour(k);
    const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  };
  const int x = 85 + 17 + 14;
  EXPECT_EQ(at(x, 45 + 198 - 15 + 7), colour(1)) << "bar 1: the lowest-bar bitmap";
  EXPECT_EQ(at(x, 45 + 198 - 30 + 7), colour(2)) << "bar 2";
  EXPECT_EQ(at(x, 45 + 198 - 45 + 7), colour(2)) << "bar 3";
  EXPECT_NE(at(x, 45 + 198 - 60 + 7), colour(2)) << "no bar 4";
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

}  // namespace
