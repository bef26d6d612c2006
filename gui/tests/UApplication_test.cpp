// Application, main frame and message loop: the coalescing fetch, the run
// loop, message routing, the screen lock and the transitions, each compared
// with what the screen must show.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "GuiTestApp.h"

namespace {

using guitest::AppScope;
using guitest::FakeWndMng;

// Receives the message numbers that each RecordingFrame handles, in order. It is shared by the
// whole test binary and nothing resets it between tests, so clear it before counting.
std::vector<UINT> g_handled;

class RecordingFrame : public IUMainFrame {
 public:
  explicit RecordingFrame(HWND hwnd) : IUMainFrame(hwnd) {}
  IUWndMng* GetWndMng() override { return &mng; }
  IUSkinStyler* GetSkinStyler() override { return nullptr; }
  // Logs the message before passing it on, so an entry means the message reached the frame,
  // whatever the base class then does with it.
  int MainFrameProc(UINT m, WPARAM w, LPARAM l) override {
    g_handled.push_back(m);
    return IUMainFrame::MainFrameProc(m, w, l);
  }
  FakeWndMng mng;
};

class RecordingApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override { return new RecordingFrame(GetWnd()); }
};

using guitest::DrainQueue;

size_t CountOf(const std::vector<MSG>& q, UINT message) {
  size_t n = 0;
  for (const auto& m : q) n += m.message == message;
  return n;
}

class MessageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scope_.created, 1);
    hwnd_ = scope_.app->GetWnd();
    // A window with an invalid region makes the queue produce WM_PAINT. Validating it and then
    // draining means the tests count just the messages they post themselves.
    ValidateRect(hwnd_, nullptr);
    DrainQueue();
  }
  AppScope scope_;
  HWND hwnd_ = nullptr;
};

TEST_F(MessageLoopTest, KeyBurstKeepsOneMoreOfItsKindAndTwoOfOthers) {
  // lParam serves as a serial number from 0 to 10, so the test can tell which key-down was fetched
  // and which survived.
  for (int i = 0; i < 11; ++i) PostMessage(hwnd_, WM_KEYDOWN, VK_DOWN, i);
  for (int i = 0; i < 3; ++i) PostMessage(hwnd_, UM_TIMER, 0xFFFFFFFF, UM_APP_TICK_ID);
  MSG m;
  ASSERT_GT(MyGetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(m.lParam, 0);
  const auto rest = DrainQueue();
  // Of 11 key-downs, number 0 is fetched, number 1 stays and nine are dropped. Of the three timer
  // messages two stay, because a kind other than the fetched one may keep two.
  EXPECT_EQ(CountOf(rest, WM_KEYDOWN), 1u);
  EXPECT_EQ(CountOf(rest, UM_TIMER), 2u);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest[0].lParam, 1) << "the first queued key-down is the one kept";
}

TEST_F(MessageLoopTest, ProgramMessagesSurviveABurstInOrderWithTheirWindow) {
  // Posted ahead of the loop so that the fetched message is a GPS fix. That makes GPS fixes the
  // kind limited to one more, and key-downs the kind limited to two.
  PostMessage(hwnd_, UM_GPS_FIX, 0, 0);
  const UINT program[] = {1058, 1085, 1065, UM_EXIT_REQUEST, 1058, 1058};
  int next = 0;
  for (int i = 0; i < 12; ++i) {
    PostMessage(hwnd_, i % 2 ? UINT(WM_KEYDOWN) : UINT(UM_GPS_FIX), 0, 0);
    // The comma keeps the increment under the if. The six even values of i post all six program
    // messages, mixed with seven GPS fixes (one from before the loop) and six key-downs.
    if (i % 2 == 0 && next < 6) PostMessage(hwnd_, program[next], next, 0), ++next;
  }
  MSG m;
  ASSERT_GT(MyGetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, static_cast<UINT>(UM_GPS_FIX));
  const auto rest = DrainQueue();
  std::vector<UINT> programSeen;
  for (const auto& q : rest) {
    if (q.message == UM_GPS_FIX || q.message == WM_KEYDOWN) continue;
    programSeen.push_back(q.message);
    EXPECT_EQ(q.hwnd, hwnd_) << "message " << q.message << " lost its window";
  }
  // Comparing the full list checks order and duplicates together: 1058 was posted three times and
  // must come back three times, not merged like the input messages.
  EXPECT_EQ(programSeen, std::vector<UINT>(std::begin(program), std::end(program)));
  EXPECT_EQ(CountOf(rest, UM_GPS_FIX), 1u);
  EXPECT_EQ(CountOf(rest, WM_KEYDOWN), 2u);
}

TEST_F(MessageLoopTest, OtherFetchesLeaveTheQueueAlone) {
  PostMessage(hwnd_, 1058, 0, 0);
  for (int i = 0; i < 5; ++i) PostMessage(hwnd_, WM_KEYDOWN, 0, 0);
  MSG m;
  // Fetching 1058 must not trigger any thinning, so all five key-downs behind it are still queued.
  // The same burst would shrink if a key-down were fetched first.
  ASSERT_GT(MyGetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, 1058u);
  EXPECT_EQ(CountOf(DrainQueue(), WM_KEYDOWN), 5u);
}

TEST(MessageLoop, RunHandlesTheKeyBeforeAQueuedQuitAndReturnsTheExitCode) {
  auto* app = new RecordingApp();
  ASSERT_EQ(app->Create(nullptr, L"run", guitest::UniqueClass().c_str(), nullptr), 1);
  ValidateRect(app->GetWnd(), nullptr);
  // Creating the window may already have sent messages through the frame, so the log is emptied
  // just before the burst.
  g_handled.clear();
  PostMessage(app->GetWnd(), WM_KEYDOWN, VK_RETURN, 0);
  for (int i = 0; i < 4; ++i) PostMessage(app->GetWnd(), WM_KEYDOWN, VK_RETURN, 0);
  app->Exit(7);
  EXPECT_EQ(app->Run(), 7);
  size_t keys = 0;
  for (UINT m : g_handled) keys += m == WM_KEYDOWN;
  // Five key-downs were posted. Run's first fetch takes one and leaves one of its kind, so two
  // reach the frame before the loop ends with code 7.
  EXPECT_EQ(keys, 2u) << "the fetched key-down and one more";
  // The handle is read while the application is still there to ask, because the window is
  // destroyed after the release.
  HWND w = app->GetWnd();
  ReleaseApplication();
  EXPECT_EQ(GetApplication(), nullptr);
  DestroyWindow(w);
  DrainQueue();
}

TEST(MessageLoop, ReleaseNeverDeletesAStaticApplication) {
  static RecordingApp staticApp;  // must outlive ReleaseApplication
  // Constructing the object is enough to register it as the current application; Create is not
  // called here. Deleting an object with static storage would be undefined behaviour, so the
  // release may only clear the registration.
  EXPECT_EQ(GetApplication(), &staticApp);
  ReleaseApplication();
  EXPECT_EQ(GetApplication(), nullptr);
}

class ConsumingWnd : public CUWnd {
 public:
  // The return value stands for "handled": nonzero tells the frame to stop, zero lets it go on to
  // its own back-key action.
  int MessageDispatch(UINT, WPARAM, LPARAM) override { return consume; }
  int consume = 0;
};

TEST_F(MessageLoopTest, BackKeyUpNotConsumedClosesTheActiveWindow) {
  ConsumingWnd wnd;
  FakeWndMng& mng = scope_.frame->mng;
  scope_.frame->MainFrameProc(WM_KEYUP, VK_F3, 0);
  EXPECT_TRUE(mng.closed.empty()) << "no active window: nothing happens";
  mng.active = &wnd;
  wnd.consume = 1;
  scope_.frame->MainFrameProc(WM_KEYUP, VK_F3, 0);
  EXPECT_TRUE(mng.closed.empty()) << "the window consumed it";
  // Cleared before the key-down check, so that call differs from the closing one below only in the
  // message. Otherwise the key-down could pass merely because the window consumed it.
  wnd.consume = 0;
  scope_.frame->MainFrameProc(WM_KEYDOWN, VK_F3, 0);
  EXPECT_TRUE(mng.closed.empty()) << "key-down does not close";
  scope_.frame->MainFrameProc(WM_KEYUP, VK_F3, 0);
  EXPECT_EQ(mng.closed, std::vector<unsigned int>{wnd.GetWidgetID()});
}

/* ---- Surfaces, screen lock ---------------------------------------------------- */

void Fill(uint16_t* px, int n, const std::function<uint16_t(int)>& f) {
  for (int i = 0; i < n; ++i) px[i] = f(i);
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scope_.created, 1);
    frame_ = scope_.frame;
    W = frame_->GetFrameWidth();
    H = frame_->GetFrameHeight();
    N = W * H;
  }
  // Puts pattern p on the screen (through the scratch surface).
  void ScreenShows(const std::function<uint16_t(int)>& p) {
    // The screen DC has no pixel buffer to write to, so the pattern goes into the active surface
    // and is copied over. This overwrites that surface, which is why the tests call it before
    // filling the others.
    Fill(frame_->GetBufferByDC(frame_->GetActiveDC()), N, p);
    BitBlt(frame_->GetScreenDC(), 0, 0, W, H, frame_->GetActiveDC(), 0, 0, SRCCOPY);
  }
  std::vector<uint16_t> Screen() { return guitest::ScreenPixels(frame_->GetScreenDC()); }
  AppScope scope_;
  IUMainFrame* frame_ = nullptr;
  int W = 0, H = 0, N = 0;
};

// The three patterns mark where a pixel came from: index 0 gives 1, 0x8005 and 0x4000. Since 7 is
// odd, PatternA repeats only after 65536 pixels, so a copy shifted by a column or a row shows up
// as a mismatch.
uint16_t PatternA(int i) { return static_cast<uint16_t>(i * 7 + 1); }
uint16_t PatternB(int i) { return static_cast<uint16_t>(0x8000 | (i * 13 + 5)); }
uint16_t PatternC(int i) { return static_cast<uint16_t>(i * 3 + 0x4000); }

TEST_F(FrameTest, SurfacesAreTopDown565OfScreenSize) {
  EXPECT_EQ(W, 240);
  EXPECT_EQ(H, 320);
  const BITMAPINFO& bi = frame_->GetBM();
  EXPECT_EQ(bi.bmiHeader.biSize, 40u);
  // A negative height means the first row in memory is the top one, which lets the tests address a
  // pixel as y * W + x.
  EXPECT_EQ(bi.bmiHeader.biHeight, -320);
  EXPECT_EQ(bi.bmiHeader.biBitCount, 16);
  EXPECT_EQ(bi.bmiHeader.biCompression, static_cast<DWORD>(BI_BITFIELDS));
  // With BI_BITFIELDS the colour masks take the place of the colour table: five bits red, six
  // green, five blue.
  const DWORD* masks = reinterpret_cast<const DWORD*>(&bi.bmiColors[0]);
  EXPECT_EQ(masks[0], 0xF800u);
  EXPECT_EQ(masks[1], 0x07E0u);
  EXPECT_EQ(masks[2], 0x001Fu);
  // Red written into the drawing surface reads back red on the screen.
  Fill(frame_->GetBufferByDC(frame_->GetDC()), N, [](int) { return uint16_t(0xF800); });
  // Filling the surface changes memory only; Invalidate brings it to the screen. The fill is
  // uniform, so one sampled pixel is enough.
  frame_->Invalidate();
  EXPECT_EQ(guitest::To565(platform::display::ScreenPixel(3, 3)), 0xF800);
  EXPECT_EQ(frame_->GetBufferByDC(frame_->GetScreenDC()), nullptr);
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(frame_->GetBufferByDC(other), nullptr);
  DeleteDC(other);
  EXPECT_EQ(CScreenGlobalInfo::Instance()->GetCurrentWidth(), 240);
}

TEST_F(FrameTest, ScreenLockKeepsTheScreenOrTheLockedRectangle) {
  ScreenShows(PatternA);
  Fill(frame_->GetBufferByDC(frame_->GetDC()), N, PatternB);
  const auto a = Screen();

  frame_->LockScreen(nullptr);
  frame_->Invalidate();
  EXPECT_EQ(Screen(), a) << "locked without a rectangle: the screen is not touched";
  frame_->UnLockScreen();
  // The drawing surface still holds PatternB from before the lock, so this call must now show all
  // of it.
  frame_->Invalidate();
  std::vector<uint16_t> b(N);
  Fill(b.data(), N, PatternB);
  EXPECT_EQ(Screen(), b);

  ScreenShows(PatternA);
  Fill(frame_->GetBufferByDC(frame_->GetDC()), N, PatternB);
  // Right and bottom are exclusive: columns 20 to 99 and rows 30 to 89 keep the old picture, and
  // everything around them is updated.
  const RECT locked = {20, 30, 100, 90};
  frame_->LockScreen(&locked);
  frame_->Invalidate();
  const auto shown = Screen();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool in = x >= locked.left && x < locked.right && y >= locked.top && y < locked.bottom;
      // ASSERT stops at the first wrong pixel instead of reporting up to 76800 of them.
      ASSERT_EQ(shown[y * W + x], in ? PatternA(y * W + x) : PatternB(y * W + x)) << x << "," << y;
    }
  frame_->ClearLock();
  EXPECT_EQ(frame_->GetLockCount(), 0);
}

/* ---- Transitions -------------------------------------------------------------- */

// The transition table again, on plain pixel arrays: each step's screen is
// compared with what the frame shows at the same pause.
struct RefSurf {
  int W, H;
  std::vector<uint16_t> px;
  RefSurf(int w, int h, const std::function<uint16_t(int)>& f) : W(w), H(h), px(w * h) { Fill(px.data(), w * h, f); }
};

// A block copy clipped to both surfaces, like BitBlt.
void Blt(RefSurf& d, int x, int y, int w, int h, const RefSurf& s, int sx, int sy) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int dx = x + i, dy = y + j, ssx = sx + i, ssy = sy + j;
      // Pixels outside either surface are skipped one by one, without moving the rest. Effects 7,
      // 8, 9 and 11 rely on this, since their rectangles run past the edge.
      if (dx < 0 || dy < 0 || dx >= d.W || dy >= d.H || ssx < 0 || ssy < 0 || ssx >= s.W || ssy >= s.H) continue;
      d.px[dy * d.W + dx] = s.px[ssy * s.W + ssx];
    }
}

struct RefRun {
  std::vector<std::vector<uint16_t>> steps;
  std::vector<uint16_t> final, saved;
  unsigned pause = 0;
};

RefRun Reference(int effect, int W, int H) {
  // The scratch surface starts as zeros here but not in the frame. That is harmless because each
  // effect that uses it first overwrites it fully.
  RefSurf screen(W, H, PatternA), source(W, H, PatternB), saved(W, H, PatternC), scratch(W, H, [](int) { return 0; });
  RefRun run;
  // Does what Recorder::Pause does on the real screen, so step n here matches step n there.
  // Drawing after the last pause appears only in the final picture.
  auto pause = [&](unsigned ms) {
    run.steps.push_back(screen.px);
    run.pause += ms;
  };
  // Copies between equal coordinates, so the new picture is uncovered in place rather than moved.
  auto same = [](RefSurf& d, const RefSurf& s, int x, int y, int w, int h) { Blt(d, x, y, w, h, s, x, y); };
  auto whole = [&](RefSurf& d, const RefSurf& s) { Blt(d, 0, 0, W, H, s, 0, 0); };
  // For 240 by 320 pixels, c is 16 rows and g is 12 columns; twenty strips of either cover the
  // screen exactly.
  const int c = H / 20, g = W / 20;
  if (effect == 0 || effect == 13) {
    for (int n = 0; n < 20; ++n) {
      // Effect 0 starts with the bottom strip, rows 304 to 319, and works upwards; effect 13
      // starts at the top.
      const int k = effect == 0 ? 19 - n : n;
      same(screen, source, 0, k * c, W, c);
      pause(8);
    }
  } else if (effect == 14 || effect == 15) {
    for (int n = 0; n < 20; ++n) {
      const int k = effect == 14 ? 19 - n : n;
      same(screen, source, k * g, 0, g, H);
      pause(8);
    }
  } else if (effect == 1) {
    whole(scratch, screen);
    for (int p = 0; p < 8; ++p) {
      // Ten bands of 32 rows each gain four rows per pass: pass 1 fills rows 4 to 7, 36 to 39 and
      // so on. Eight passes complete every band.
      for (int j = 0; j < 10; ++j) same(scratch, source, 0, j * (H / 10) + p * (H / 80), W, H / 80);
      whole(screen, scratch);
      pause(15);
    }
  } else if (effect == 2) {
    whole(scratch, screen);
    for (int p = 0; p < 10; ++p) {
      for (int j = 0; j < 8; ++j) same(scratch, source, j * (W / 8) + p * (W / 80), 0, W / 80, H);
      whole(screen, scratch);
      pause(15);
    }
  } else if (effect == 3) {
    int x = 0, y = 0, w = W, h = H;
    for (int s = 0; s < 15; ++s) {
      same(scratch, source, x, y, w, h);
      // The old picture survives only in a centred rectangle that shrinks by a quarter: 240 by 320
      // becomes 180 by 240 at (30, 40). Each step therefore adds one ring of the new picture.
      const int w2 = w * 3 / 4, h2 = h * 3 / 4, x2 = (W - w2) / 2, y2 = (H - h2) / 2;
      same(scratch, screen, x2, y2, w2, h2);
      same(screen, scratch, (W - w) / 2, (H - h) / 2, w, h);
      pause(5);
      x = x2, y = y2, w = w2, h = h2;
    }
    // Integer division leaves a 2 by 3 remnant of the old picture after 15 steps, and this copy
    // removes it.
    whole(screen, source);
  } else if (effect == 4) {
    int w = W / 8, h = H / 8;
    for (int s = 0; s < 15; ++s) {
      w = std::min(W, w * 8 / 7);
      h = std::min(H, h * 8 / 7);
      same(screen, source, (W - w) / 2, (H - h) / 2, w, h);
      pause(5);
    }
    // Growing from 30 by 40 by 8/7 with truncation reaches only 205 by 275 after 15 steps, so the
    // border still has to be filled.
    whole(screen, source);
  } else if (effect == 5) {
    whole(scratch, screen);
    for (int o = 0; o < 30; o += 3) {
      int t = o;
      for (int y = 0; y < 320; y += 32) {
        // Strips three columns wide stand 30 apart, and each tile row starts 15 further right,
        // wrapping at 240. All offsets are multiples of 3, so no strip is cut by the right edge.
        // Ten values of o fill every gap.
        for (int i = 0; i < 8; ++i) same(scratch, source, (t + 30 * i) % 240, y, 3, 32);
        t += 15;
      }
      whole(screen, scratch);
      pause(15);
    }
  } else if (effect == 6) {
    whole(scratch, screen);
    for (int o = 0; o < 32; o += 4) {
      int t = o;
      for (int x = 0; x < 240; x += 30) {
        for (int i = 0; i < 10; ++i) same(scratch, source, x, (t + 32 * i) % 320, 30, 4);
        t += 16;
      }
      whole(screen, scratch);
      pause(15);
    }
  } else if (effect == 7 || effect == 8) {
    for (int k = 19; k >= 0; --k) {
      // The offset falls from 228 to 0 in steps of 12 columns, or from 304 in steps of 16 rows.
      // The new picture slides in over the old one, its left or top edge first.
      Blt(screen, effect == 7 ? (W / 2) * k / 10 : 0, effect == 8 ? (H / 2) * k / 10 : 0, W, H, source, 0, 0);
      pause(8);
    }
  } else if (effect == 9 || effect == 11) {
    whole(scratch, screen);
    for (int k = 0; k < 10; ++k) {
      if (effect == 9) {
        same(scratch, source, 0, k * c, W, (k + 1) * c);
        // The last argument is a height, not an end row, so this strip reaches the bottom and is
        // clipped there. At k = 1 the two copies cover rows 16 to 47 and 288 to 319.
        same(scratch, source, 0, (19 - k) * c, W, (20 - k) * c);
      } else {
        same(scratch, source, k * g, 0, (k + 1) * g, H);
        same(scratch, source, (19 - k) * g, 0, (20 - k) * g, H);
      }
      whole(screen, scratch);
      pause(15);
    }
  } else if (effect == 10) {
    // Opens from the middle: rows 144 to 175 at k = 0, and the whole height at k = 9. The comma
    // keeps the pause inside the loop.
    for (int k = 0; k < 10; ++k) same(screen, source, 0, (9 - k) * c, W, (k + 1) * (H / 10)), pause(15);
  } else if (effect == 12) {
    for (int k = 0; k < 10; ++k) same(screen, source, (9 - k) * g, 0, (k + 1) * (W / 10), H), pause(15);
  } else if (effect >= 16 && effect <= 19) {
    // These effects move the old picture as well, so they need an untouched copy of it. This is
    // why the memory surface ends up holding PatternA for them and keeps PatternC for the rest.
    whole(saved, screen);
    for (int k = 0; k < 20; ++k) {
      switch (effect) {
        case 16:
          // At k = 0 the old picture moves 12 columns left and loses its first 12, while the first
          // 12 of the new one appear at column 228. Effect 17 does the same upwards.
          Blt(scratch, 0, 0, (19 - k) * g, H, saved, (k + 1) * g, 0);
          Blt(scratch, (19 - k) * g, 0, (k + 1) * g, H, source, 0, 0);
          break;
        case 17:
          Blt(scratch, 0, 0, W, (19 - k) * c, saved, 0, (k + 1) * c);
          Blt(scratch, 0, (19 - k) * c, W, (k + 1) * c, source, 0, 0);
          break;
        case 18:
          Blt(scratch, (k + 1) * g, 0, (19 - k) * g, H, saved, 0, 0);
          // Pushing right brings in the new picture's last columns first: at k = 0 they are taken
          // from column 228. Effect 19 does the same downwards.
          Blt(scratch, 0, 0, (k + 1) * g, H, source, (19 - k) * g, 0);
          break;
        default:
          Blt(scratch, 0, (k + 1) * c, W, (19 - k) * c, saved, 0, 0);
          Blt(scratch, 0, 0, W, (k + 1) * c, source, 0, (19 - k) * c);
          break;
      }
      whole(screen, scratch);
      pause(8);
    }
  }
  run.final = screen.px;
  run.saved = saved.px;
  return run;
}

// The hook is passed only the pause length, so the frame to read and the results are static. Set
// the frame before an effect runs.
struct Recorder {
  static IUMainFrame* frame;
  static std::vector<std::vector<uint16_t>> steps;
  static unsigned total;
  static void Pause(DWORD ms) {
    steps.push_back(guitest::ScreenPixels(frame->GetScreenDC()));
    total += ms;
  }
};
IUMainFrame* Recorder::frame = nullptr;
std::vector<std::vector<uint16_t>> Recorder::steps;
unsigned Recorder::total = 0;

TEST_F(FrameTest, EveryTransitionStepShowsWhatTheTableSays) {
  // Pause totals written out by hand, as steps times length: 20 x 8, 10 x 15, 8 x 15 or 15 x 5.
  // Both the frame and the reference are checked against them, so a shared mistake in timing would
  // not go unnoticed.
  const std::map<int, unsigned> totals = {{0, 160}, {1, 120}, {2, 150}, {3, 75}, {4, 75}, {5, 150}, {6, 120},
                                          {7, 160}, {8, 160}, {9, 150}, {10, 150}, {11, 150}, {12, 150}, {13, 160},
                                          {14, 160}, {15, 160}, {16, 160}, {17, 160}, {18, 160}, {19, 160}};
  Recorder::frame = frame_;
  gui::SetPauseHook(&Recorder::Pause);
  for (int effect = 0; effect < 20; ++effect) {
    // Each effect leaves the new picture on the screen and may change the memory surface, so all
    // three are reloaded to match the reference's starting state.
    ScreenShows(PatternA);
    Fill(frame_->GetBufferByDC(frame_->GetDC()), N, PatternB);
    Fill(frame_->GetBufferByDC(frame_->GetMemDC()), N, PatternC);
    Recorder::steps.clear();
    Recorder::total = 0;
    frame_->UpdateScreen(1, effect);
    const RefRun ref = Reference(effect, W, H);
    EXPECT_EQ(Recorder::total, totals.at(effect)) << "effect " << effect;
    EXPECT_EQ(ref.pause, totals.at(effect)) << "effect " << effect;
    // Must be fatal, because the loop below indexes both lists by the reference's count.
    ASSERT_EQ(Recorder::steps.size(), ref.steps.size()) << "effect " << effect;
    for (size_t s = 0; s < ref.steps.size(); ++s)
      ASSERT_TRUE(Recorder::steps[s] == ref.steps[s]) << "effect " << effect << " step " << s;
    EXPECT_TRUE(Screen() == ref.final) << "effect " << effect;
    const uint16_t* saved = frame_->GetBufferByDC(frame_->GetMemDC());
    EXPECT_TRUE(std::vector<uint16_t>(saved, saved + N) == ref.saved) << "effect " << effect;
  }
  // An unknown effect leaves the screen as it is.
  ScreenShows(PatternA);
  const auto before = Screen();
  Recorder::steps.clear();
  frame_->UpdateScreen(1, 25);
  EXPECT_EQ(Screen(), before);
  // An empty list shows that the unknown effect never paused, beyond leaving the same picture
  // behind.
  EXPECT_TRUE(Recorder::steps.empty());
  // The hook outlives this test, while the frame it reads belongs to the fixture, so it is removed
  // before the fixture goes away.
  gui::SetPauseHook(nullptr);
}

}  // namespace
