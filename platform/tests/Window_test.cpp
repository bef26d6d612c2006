// Windows, message queues, painting, timers on the platform clock, and the
// recorded shell.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "platform/Window.h"

namespace {

// What RecordingProc leaves behind for a test to check: each message in arrival order, sent as
// well as posted, and how many WM_PAINTs it handled. The fixture owns one instance per test and
// reaches the procedure through t_seen.
struct Seen {
  std::vector<MSG> msgs;
  int paints = 0;
  DWORD timerThread = 0;
};
// A window procedure has no argument for test state, so the record is found through this pointer.
// Being per thread, it is null on helper threads, and a message handled there would not be
// counted.
thread_local Seen* t_seen = nullptr;

// Records the message before acting on it, so a creation it refuses still shows up as a WM_CREATE.
LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (t_seen) t_seen->msgs.push_back(MSG{h, m, w, l, 0, {0, 0}});
  // A non-null creation parameter is the test's signal to refuse the window; Make passes null, so
  // its windows are accepted.
  if (m == WM_CREATE && reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams) return -1;
  if (m == WM_PAINT && t_seen) {
    ++t_seen->paints;
    // The BeginPaint and EndPaint pair validates the window. Without it the update region would
    // stay and WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    return 0;
  }
  // Gives the sender a result that depends on its argument: wParam 21 returns 42.
  if (m == WM_USER + 7) return static_cast<LRESULT>(w * 2 + GetCurrentThreadId() * 0);
  return DefWindowProc(h, m, w, l);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initializer registers the class once for all tests in the process, because
    // registering the same name again fails.
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = RecordingProc;
      // Room for four 32-bit values, so 12 is the last offset at which a whole one fits.
      wc.cbWndExtra = 16;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.lpszClassName = L"TestWindow";
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    t_seen = &seen_;
  }
  // Windows are destroyed before the queue is drained, since an invalid window would go on
  // supplying WM_PAINT to the loop. The drain keeps leftover messages, a quit request included,
  // out of the next test, and t_seen is cleared before seen_ goes away.
  void TearDown() override {
    // A test may have destroyed its window already, so each handle is checked first.
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    t_seen = nullptr;
    platform::clock::Reset();
  }
  HWND Make(DWORD style = WS_VISIBLE) {
    HWND h = CreateWindow(L"TestWindow", L"test", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          nullptr, nullptr, nullptr, nullptr);
    made_.push_back(h);
    return h;
  }
  // Counts what the procedure has handled; a message still waiting in the queue, or removed
  // without being dispatched, is not included.
  int Count(UINT msg) const {
    int n = 0;
    for (auto& m : seen_.msgs) n += m.message == msg;
    return n;
  }
  Seen seen_;
  std::vector<HWND> made_;
};

TEST_F(WindowTest, CreationSlotsAndMetrics) {
  WNDCLASS dup{};
  dup.lpfnWndProc = RecordingProc;
  dup.lpszClassName = L"testwindow";
  EXPECT_EQ(RegisterClass(&dup), 0) << "class names ignore case";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  HWND h = Make();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Count(WM_CREATE), 1);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(GetFocus(), h) << "a shown top-level window takes the focus";
  RECT rc;
  GetClientRect(h, &rc);
  EXPECT_EQ(rc.right, 240);
  EXPECT_EQ(rc.bottom, 320);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);

  int dummy;
  // The call returns the previous value, which is 0 in a new window.
  EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dummy)), 0);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&dummy));
  EXPECT_EQ(SetWindowLong(h, 12, 42), 0);
  EXPECT_EQ(GetWindowLong(h, 12), 42);
  // Four bytes from offset 13 would end at 17, past the 16 extra bytes of the class.
  EXPECT_EQ(GetWindowLong(h, 13), 0) << "beyond the extra bytes";
  EXPECT_TRUE(GetWindowLong(h, GWL_STYLE) & WS_VISIBLE);

  // The last argument arrives as lpCreateParams, which makes RecordingProc return -1.
  HWND refused = CreateWindow(L"TestWindow", L"no", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, &dummy);
  EXPECT_EQ(refused, nullptr) << "WM_CREATE returning -1";
  EXPECT_EQ(FindWindow(L"TestWindow", L"test"), h);

  EXPECT_TRUE(MoveWindow(h, 10, 20, 100, 50, TRUE));
  GetWindowRect(h, &rc);
  EXPECT_EQ(rc.left, 10);
  // Top 20 plus height 50 gives 70; the rectangle is in screen coordinates.
  EXPECT_EQ(rc.bottom, 70);
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0)) << "stale window";
}

TEST_F(WindowTest, PostsFromSeveralThreadsKeepOrderPerSender) {
  HWND h = Make();
  const int kThreads = 4, kEach = 300;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([=] {
      // wParam names the sender and lParam is its running number, so the reader can check each
      // sender's order while the four streams interleave freely.
      for (int i = 0; i < kEach; ++i) PostMessage(h, WM_USER + 1, t, i);
    });
  std::vector<int> next(kThreads, 0);
  int got = 0;
  MSG m;
  // The count ends the loop after 1200 messages, as no quit is posted. Other messages, such as the
  // new window's WM_PAINT, are skipped.
  while (got < kThreads * kEach && GetMessage(&m, nullptr, 0, 0)) {
    if (m.message != WM_USER + 1) continue;
    ASSERT_EQ(m.lParam, next[m.wParam]) << "sender " << m.wParam;
    ++next[m.wParam];
    ++got;
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(got, kThreads * kEach);
}

TEST_F(WindowTest, QuitEndsTheLoopWithItsCode) {
  HWND h = Make();
  PostMessage(h, WM_USER + 2, 0, 0);
  // Requested between two posts on purpose: the later WM_USER + 3 must still be retrieved before
  // the loop ends.
  PostQuitMessage(7);
  PostMessage(h, WM_USER + 3, 0, 0);
  MSG m;
  std::vector<UINT> order;
  while (GetMessage(&m, nullptr, 0, 0)) order.push_back(m.message);
  // GetMessage returns 0 for WM_QUIT but still fills in the message, so the exit code can be read
  // from wParam.
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  // Posted messages come before the quit request.
  ASSERT_GE(order.size(), 2u);
  EXPECT_NE(std::find(order.begin(), order.end(), WM_USER + 3), order.end());
  // A posted WM_QUIT ends a loop as well.
  PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 1, 0);
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 1u);
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsEmpty) {
  HWND h = Make();
  MSG m;
  PostMessage(h, WM_USER + 4, 0, 0);
  // PM_NOREMOVE leaves the message queued, so the next peek must return the same one.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 4)) << "posted first";
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 4));
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT)) << "the new window is invalid";
  DispatchMessage(&m);
  EXPECT_EQ(seen_.paints, 1);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "BeginPaint validated it";
  RECT part{1, 1, 5, 5};
  InvalidateRect(h, &part, FALSE);
  RECT upd;
  EXPECT_TRUE(GetUpdateRect(h, &upd, FALSE));
  EXPECT_EQ(upd.right, 5);
  // UpdateWindow calls the procedure directly instead of going through the queue, so the paint
  // count rises with no dispatch here.
  UpdateWindow(h);
  EXPECT_EQ(seen_.paints, 2);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, KeysTranslateToCharactersInOrder) {
  HWND h = Make();
  // Both key events are queued before either is read, so the WM_CHAR made by TranslateMessage has
  // to overtake the waiting WM_KEYUP.
  ASSERT_TRUE(platform::window::InjectKey('A', true));
  ASSERT_TRUE(platform::window::InjectKey('A', false));
  MSG m;
  std::vector<UINT> order;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Painting validates the window; otherwise WM_PAINT would be offered again and the loop would
    // not end.
    if (m.message == WM_PAINT) {
      DispatchMessage(&m);
      continue;
    }
    order.push_back(m.message);
    if (m.message == WM_CHAR) {
      EXPECT_EQ(m.wParam, static_cast<WPARAM>('a'));
    }
    if (m.message == WM_KEYUP) {
      // Bit 31 of lParam is the transition state, set when a key is released.
      EXPECT_TRUE(m.lParam & (1L << 31));
    }
    EXPECT_EQ(m.hwnd, h);
    TranslateMessage(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

TEST_F(WindowTest, SendMessageAcrossThreadsRunsOnTheOwner) {
  HWND h = Make();
  std::atomic<LRESULT> result{0};
  std::atomic<bool> done{false};
  // SendMessage blocks this thread until the owner handles the message, so the owner has to keep
  // pumping below. The flag is set before WM_NULL is posted, so the woken loop finds it true.
  std::thread other([&] {
    result = SendMessage(h, WM_USER + 7, 21, 0);
    done = true;
    PostMessage(h, WM_NULL, 0, 0);  // wake the loop below
  });
  MSG m;
  DWORD start = GetTickCount();
  while (!done && GetTickCount() - start < 10000) {
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
    } else {
      WaitMessage();
    }
  }
  other.join();
  EXPECT_EQ(result.load(), 42);
  // The record is reachable only through the owner's t_seen, so a call run on the sending thread
  // would leave this count at 0.
  EXPECT_EQ(Count(WM_USER + 7), 1) << "handled by the owner thread's procedure";
}

// Globals, because a timer callback receives no pointer to test state.
DWORD g_timerThread = 0;
int g_timerCalls = 0;
void CALLBACK TimerCallback(HWND, UINT, UINT_PTR, DWORD) {
  g_timerThread = GetCurrentThreadId();
  ++g_timerCalls;
}

TEST_F(WindowTest, TimersFollowThePlatformClock) {
  // Set before any timer starts, so that due times move only with AdvanceMs.
  platform::clock::SetManual(true);
  HWND h = Make();
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  ASSERT_EQ(SetTimer(h, 5, 500, nullptr), 5u);
  UINT_PTR cb = SetTimer(nullptr, 0, 300, TimerCallback);
  ASSERT_NE(cb, 0u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "not due yet";
  // 299 ms is one short of the callback timer's 300; the next step reaches it exactly.
  platform::clock::AdvanceMs(299);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  platform::clock::AdvanceMs(1);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, cb);
  g_timerCalls = 0;
  DispatchMessage(&m);
  EXPECT_EQ(g_timerCalls, 1);
  EXPECT_EQ(g_timerThread, GetCurrentThreadId()) << "callback on the owner thread";
  // The clock now stands at 500 ms: the window timer is due, while the callback timer waits until
  // 600.
  platform::clock::AdvanceMs(200);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, h);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // Late by three intervals: fires once, then again one interval later.
  platform::clock::AdvanceMs(1500);
  // From 500 to 2000 ms the window timer misses 1000, 1500 and 2000 but posts once. The callback
  // timer is due too, hence the filter on id 5.
  int fired = 0;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) fired += m.message == WM_TIMER && m.wParam == 5;
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(KillTimer(h, 5));
  EXPECT_FALSE(KillTimer(h, 5));
  // Thread timers can be killed from another thread.
  std::thread([&] { EXPECT_TRUE(KillTimer(nullptr, cb)); }).join();
  platform::clock::AdvanceMs(1000);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, BlockingLoopRunsTimerCallbacksOnItsThread) {
  // A real-time loop: the callback ends it; a watchdog stops a hang.
  UINT_PTR id = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    g_timerThread = GetCurrentThreadId();
    PostQuitMessage(3);
  });
  g_timerThread = 0;
  // Taken here because the watchdog would get its own id if it asked.
  DWORD me = GetCurrentThreadId();
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    // Waits up to about 5 seconds in 10 ms steps, so it notices a normal end quickly. Its quit
    // code 99 cannot be mistaken for the callback's 3.
    for (int i = 0; i < 500 && !finished; ++i) Sleep(10);
    if (!finished) PostThreadMessage(me, WM_QUIT, 99, 0);
  });
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  finished = true;
  watchdog.join();
  KillTimer(nullptr, id);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(g_timerThread, me);
}

TEST_F(WindowTest, ShellWindowsAndProgramsAreRecorded) {
  // The shell windows and launch log outlive a test, so both are reset first, and the windows
  // again at the end because the bar gets hidden.
  platform::shell::ResetShellWindows();
  platform::shell::ClearLaunchLog();
  HWND bar = FindWindow(L"HHTaskBar", nullptr);
  HWND sip = FindWindow(L"MS_SIPBUTTON", nullptr);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(sip, nullptr);
  EXPECT_TRUE(IsWindowVisible(bar));
  ShowWindow(bar, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(bar));
  EXPECT_TRUE(IsWindowVisible(sip));
  EXPECT_FALSE(DestroyWindow(bar));

  SHELLEXECUTEINFO sei{};
  sei.cbSize = sizeof sei;
  sei.lpVerb = L"open";
  sei.lpFile = L"\\Windows\\autorun.exe";
  sei.lpParameters = L"waitusb";
  EXPECT_TRUE(ShellExecuteEx(&sei));
  // A writable array, since CreateProcess takes a non-const command line.
  wchar_t cmd[] = L"\\windows\\autorun.exe";
  PROCESS_INFORMATION pi;
  EXPECT_TRUE(CreateProcess(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  wchar_t other[] = L"\\windows\\explorer.exe";
  EXPECT_FALSE(CreateProcess(nullptr, other, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  // Paths are logged in lower case, with parameters after a space. The refused explorer.exe leaves
  // no entry.
  EXPECT_EQ(platform::shell::LaunchLog(),
            (std::vector<std::wstring>{L"\\windows\\autorun.exe waitusb", L"\\windows\\autorun.exe"}));
  platform::shell::ResetShellWindows();
}

TEST_F(WindowTest, WindowDcIsClippedToTheWindow) {
  HWND h = CreateWindow(L"TestWindow", L"small", WS_VISIBLE, 100, 200, 20, 10, nullptr, nullptr, nullptr, nullptr);
  made_.push_back(h);
  HDC screen = GetDC(nullptr);
  RECT all{0, 0, 240, 320};
  // A black screen makes each white pixel proof of what the window's DC painted.
  FillRect(screen, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HDC dc = GetDC(h);
  // Reaches far past the window on every side, so only clipping can confine the fill to x 100 to
  // 119 and y 200 to 209 on the screen.
  RECT big{-50, -50, 500, 500};
  FillRect(dc, &big, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetPixel(screen, 100, 200), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(screen, 119, 209), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(screen, 120, 209), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(screen, 99, 200), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)) << "window coordinates";
  ReleaseDC(h, dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace
