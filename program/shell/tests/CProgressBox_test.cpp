/*
 * CProgressBox_test.cpp — the progress box on a scripted message queue: a
 * worker's source reaching 1.0 closes the box at the next application
 * tick, the back key does nothing, and Show without a source shows
 * nothing.
 */
#include "CProgressBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CWndMng.h"
#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "platform/Window.h"

namespace {

class PlainScreen : public CBaseWnd {
 public:
  PlainScreen(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
};

// Routes messages to the active screen, as the program's frame does; on a
// chosen tick it lets the worker's source reach its end first.
class BoxFrame : public IUMainFrame {
 public:
  explicit BoxFrame(HWND hwnd) : IUMainFrame(hwnd) {}
  IUWndMng* GetWndMng() override { return &mng; }
  IUSkinStyler* GetSkinStyler() override { return nullptr; }
  int MainFrameProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == UM_TIMER && ++ticks == finishAtTick && source) source->Set(1.0);
    return IUMainFrame::MainFrameProc(m, w, l);
  }
  CWndMng mng;
  int ticks = 0;
  int finishAtTick = 0;
  CProgressValue* source = nullptr;
};

class BoxApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override { return new BoxFrame(GetWnd()); }
};

class ProgressBoxTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    static std::atomic<int> n{0};
    app_ = new BoxApp();
    ASSERT_EQ(app_->Create(nullptr, L"box", (L"ProgressBoxTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    frame_ = static_cast<BoxFrame*>(GetMainFrame());
    RegisterWndCreator(1, [](CUWnd* parent, int type) -> CBaseWnd* { return new PlainScreen(parent, type); });
    frame_->mng.AddWindow(1);
    ASSERT_NE(frame_->mng.ShowWnd(1, nullptr, false), nullptr);
  }
  void TearDown() override {
    RegisterWndCreator(1, nullptr);
    shelltest::EndApplication(app_, frame_);
    ShellTest::TearDown();
  }
  void Post(UINT m, WPARAM w = 0, LPARAM l = 0) { PostMessage(app_->GetWnd(), m, w, l); }
  void Tick() { Post(UM_TIMER, 0, UM_APP_TICK_ID); }

  BoxApp* app_ = nullptr;
  BoxFrame* frame_ = nullptr;
};

TEST_F(ProgressBoxTest, WorkerReachingTheEndClosesTheBoxAtTheNextTick) {
  CProgressValue progress;
  std::thread worker([&] {
    for (int i = 1; i <= 100; ++i) progress.Set(i / 100.0);
  });
  worker.join();
  // F3 first: swallowed; then ticks, of which the first closes the box.
  Post(WM_KEYDOWN, VK_F3);
  Post(WM_KEYUP, VK_F3);
  Tick();
  const UINT kAfter = WM_USER + 77;
  Post(kAfter);
  EXPECT_EQ(CProgressBox::Show(&progress, L"Loading"), 0);
  EXPECT_FALSE(CProgressBox::Instance()->IsModalRunning());
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, kAfter) << "the box ended at the first tick";
  CProgressBox::Show(nullptr, nullptr);
}

TEST_F(ProgressBoxTest, UnfinishedSourceKeepsTheBoxAndTheBackKeyDoesNothing) {
  CProgressValue progress;
  progress.Set(0.4);
  frame_->source = &progress;
  frame_->finishAtTick = 3;
  const UINT kAfter = WM_USER + 78;
  Tick();
  Post(WM_KEYDOWN, VK_F3);
  Post(WM_KEYUP, VK_F3);
  Tick();
  Tick();  // the source is done by now
  Post(kAfter);
  EXPECT_EQ(CProgressBox::Show(&progress, L"Saving"), 0);
  EXPECT_EQ(frame_->ticks, 3);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, kAfter);
  CProgressBox::Show(nullptr, nullptr);
}

TEST_F(ProgressBoxTest, ShowWithoutSourceShowsNothing) {
  const UINT kMarker = WM_USER + 79;
  Post(kMarker);
  EXPECT_EQ(CProgressBox::Show(nullptr, nullptr), 0);
  EXPECT_FALSE(CProgressBox::Instance()->IsModalRunning());
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, kMarker) << "no message loop ran";
}

TEST_F(ProgressBoxTest, LongTextIsCut) {
  CProgressValue done;
  done.Set(1.0);
  const std::wstring text(400, L'x');
  Tick();
  // Cut to the box's buffer (ASan sees any overrun) and shown to the end.
  EXPECT_EQ(CProgressBox::Show(&done, text.c_str()), 0);
  EXPECT_FALSE(CProgressBox::Instance()->IsModalRunning());
  CProgressBox::Show(nullptr, nullptr);
}

}  // namespace
