// The key script (parsing and running through a message loop), screenshots
// and the display's command-line options.

#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Gdi.h"
#include "platform/Imaging.h"
#include "platform/Kernel.h"
#include "platform/Window.h"

namespace {

struct ScriptCase {
  const char* legend;
  const char* text;
  bool ok;
};

// Test names show the legend, so they stay the same from build to build.
inline void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.legend; }

// Rejected scripts matter as much as accepted ones. The limits tested are F25, one past the last
// function key Windows defines, and 0x100, one past the largest one-byte key code.
const ScriptCase kScripts[] = {
    {"every command and key spelling",
     "# comment\n\ndown VK_RETURN\nup 0x0D\npress F4\npress left\npress A\npress 7\npress 13\nwait 0\n"
     "shot x.png\nquit 2\n",
     true},
    {"unknown command", "jump 3\n", false},
    {"unknown key", "press F25\n", false},
    {"wait without a number", "wait soon\n", false},
    {"shot without a file", "shot\n", false},
    {"event with its name", "event USB_PLUGIN_EVENT\n", true},
    {"event without a name", "event\n", false},
    {"texts with its file", "texts now.json\n", true},
    {"texts without a file", "texts\n", false},
    {"typed alone", "typed\n", true},
    {"typed with a word", "typed F1\n", false},
    {"extra words", "press F1 F2\n", false},
    {"key code out of range", "down 0x100\n", false},
};

class KeyScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeyScriptTest, Parses) {
  std::string err;
  EXPECT_EQ(platform::display::LoadKeyScript(GetParam().text, &err), GetParam().ok) << GetParam().legend << err;
  // A parse error has to say which line of the script is at fault.
  if (!GetParam().ok) {
    EXPECT_NE(err.find("line"), std::string::npos);
  }
  // Loads an empty script so that the one under test does not stay behind for a later test.
  platform::display::LoadKeyScript("", nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyScriptTest, ::testing::ValuesIn(kScripts));

// Points at the running test's local vector and is null otherwise. The window procedure checks it,
// because messages may arrive outside the recording span.
std::vector<UINT>* g_keys = nullptr;

LRESULT CALLBACK KeyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if ((m == WM_KEYDOWN || m == WM_KEYUP) && g_keys) {
    // Releases are marked with 0x1000, above any virtual key code, so one list keeps both kinds in
    // order: RETURN gives 0x0D when pressed and 0x100D when released.
    g_keys->push_back(m == WM_KEYDOWN ? static_cast<UINT>(w) : 0x1000 | static_cast<UINT>(w));
    if (m == WM_KEYUP && w == VK_RETURN) {
      // Paint something the script's screenshot must see.
      HDC dc = GetDC(h);
      RECT r{0, 0, 10, 10};
      FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      ReleaseDC(h, dc);
    }
  }
  return DefWindowProc(h, m, w, l);
}

std::vector<std::string>* g_texts = nullptr;

// Stands in for the program's texts writer. One fixed name fails with a message, which lets the
// script below exercise both outcomes.
bool RecordTexts(const std::string& path, std::string* error) {
  if (path == "refused.json") {
    *error = "cannot write " + path;
    return false;
  }
  if (g_texts) g_texts->push_back(path);
  return true;
}

TEST(Display, ScriptDrivesTheMessageLoop) {
  // Registering the same class name twice fails, so the result is kept in a static and reused when
  // the test repeats.
  static const bool registered = [] {  // once per process: the test may be repeated
    WNDCLASS wc{};
    wc.lpfnWndProc = KeyProc;
    wc.lpszClassName = L"ScriptWindow";
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND h = CreateWindow(L"ScriptWindow", L"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  HDC screen = GetDC(nullptr);
  RECT all{0, 0, 240, 320};
  // Blackens the whole 240 by 320 screen first, so that white in the screenshot can only come from
  // the key handler. The window class has no background brush and so does not erase this.
  FillRect(screen, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(nullptr, screen);

  // The process id keeps test runs going on at the same time from sharing one file.
  std::string shot = std::filesystem::temp_directory_path() / ("display_test_" + std::to_string(getpid()) + ".png");
  std::string err;
  ASSERT_TRUE(platform::display::LoadKeyScript(
      "press RETURN\nwait 30\ndown LEFT\nevent DISPLAY_TEST_EVENT\nup LEFT\nshot " + shot +
          "\ntexts after-left.json\ntexts refused.json\nquit 5\n",
      &err))
      << err;
  // Created before the script starts, so the name exists when its line is reached. It is a
  // manual-reset event and stays signalled until the check after the loop.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, L"DISPLAY_TEST_EVENT");
  ASSERT_NE(event, nullptr);
  std::vector<UINT> keys;
  std::vector<std::string> texts;
  g_keys = &keys;
  g_texts = &texts;
  platform::display::SetTextsWriter(&RecordTexts);
  platform::display::RunScriptOnThisThread();
  // Taken here because inside the watchdog the same call would return the watchdog's own id.
  DWORD me = GetCurrentThreadId();
  std::atomic<bool> finished{false};
  // If the script stalls, a quit with code 99 arrives after 1000 sleeps of 10 ms, about ten
  // seconds. The test then fails on the exit code instead of hanging.
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !finished; ++i) Sleep(10);
    if (!finished) PostThreadMessage(me, WM_QUIT, 99, 0);
  });
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  // Lets the watchdog leave its loop early, and the join keeps it from posting a quit into a later
  // test's queue.
  finished = true;
  watchdog.join();
  // The vectors are locals and the window still receives messages when it is destroyed, so the
  // pointers are cleared first.
  g_keys = nullptr;
  g_texts = nullptr;
  platform::display::SetTextsWriter(nullptr);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_TRUE(platform::display::ScriptFinished());
  EXPECT_EQ(platform::display::ScriptErrors(), "key script line 8: cannot write refused.json\n");
  EXPECT_EQ(texts, std::vector<std::string>{"after-left.json"});
  EXPECT_EQ(keys, (std::vector<UINT>{VK_RETURN, 0x1000 | VK_RETURN, VK_LEFT, 0x1000 | VK_LEFT}));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the script set the event";
  CloseHandle(event);

  // The screenshot shows what the window drew before it was taken.
  std::ifstream in(shot, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  platform::Image img;
  ASSERT_TRUE(img.LoadMemory(bytes.data(), bytes.size())) << img.error();
  EXPECT_EQ(img.width(), 240);
  EXPECT_EQ(img.height(), 320);
  EXPECT_EQ(img.rgba()[0], 255);
  // Pixels are stored row by row with four bytes each, so (20, 20) starts at (20 * 240 + 20) * 4 =
  // 19280. It lies outside the 10 by 10 white square and must still be black.
  EXPECT_EQ(img.rgba()[(20 * 240 + 20) * 4], 0);
  EXPECT_EQ(platform::display::ScreenPixel(0, 0), RGB(255, 255, 255));
  std::filesystem::remove(shot);
  DestroyWindow(h);
  platform::display::LoadKeyScript("", nullptr);
}

// Work that holds the manual clock stops the script's waits: the clock
// stands until the hold is released, then the wait runs to its end.
TEST(Display, HeldManualClockStopsTheScriptsWait) {
  platform::clock::Reset();
  // Under the manual clock a wait is measured exactly, which allows the equality check on the end
  // time.
  platform::clock::SetManual(true);
  const uint64_t start = platform::clock::TickMs64();
  platform::clock::Hold();
  std::string err;
  ASSERT_TRUE(platform::display::LoadKeyScript("wait 500\nquit 3\n", &err)) << err;
  platform::display::RunScriptOnThisThread();
  std::atomic<uint64_t> whileHeld{0};
  // The release has to come from another thread, as this one is busy in the message loop waiting
  // for the script's quit. The time is read before the release, while the clock must still stand.
  std::thread worker([&] {
    Sleep(300);
    whileHeld = platform::clock::TickMs64();
    platform::clock::Release();
  });
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  worker.join();
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(whileHeld.load(), start) << "the clock moved while held";
  // The held period adds nothing: the clock has moved by the script's 500 ms and no more.
  EXPECT_EQ(platform::clock::TickMs64(), start + 500);
  platform::display::LoadKeyScript("", nullptr);
  // Ends manual mode so that later tests do not inherit it.
  platform::clock::Reset();
}

// Closing the desktop window goes to the program's close handler (its own
// power-off); only without one, or when it refuses, does the close end the
// message loop itself.
TEST(Display, WindowCloseGoesToTheHandlerElseQuits) {
  // These are static because the handler is a plain function pointer, and a lambda that captures
  // locals could not be converted to one.
  static int calls;
  static bool takes;
  const struct {
    const char* legend;
    bool installed, takes, quits;
  } cases[] = {{"no handler", false, false, true},
               {"handler takes it", true, true, false},
               {"handler refuses", true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    calls = 0;
    takes = c.takes;
    // The plus sign turns the lambda into a function pointer, giving both branches of the
    // conditional a common type.
    platform::display::SetCloseHandler(c.installed ? +[] {
      ++calls;
      return takes;
    }
                                                   : nullptr);
    platform::display::RequestClose();
    MSG m = {};
    // An empty queue counts as no quit, which is the expected outcome when the handler takes the
    // close.
    const bool quit = PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) && m.message == WM_QUIT;
    EXPECT_EQ(quit, c.quits);
    EXPECT_EQ(calls, c.installed ? 1 : 0);
    // Empties the queue so that a leftover message cannot be counted in the next case.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  platform::display::SetCloseHandler(nullptr);
}

TEST(Display, CommandLineOptionsAreTakenOut) {
  char a0[] = "prog", a1[] = "--headless", a2[] = "--keys", a3[] = "k.txt", a4[] = "keep", a5[] = "--scale",
       a6[] = "3", a7[] = "--shot", a8[] = "s.png";
  char* argv[] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, nullptr};
  int argc = 9;
  platform::display::Options o;
  std::string err;
  ASSERT_TRUE(platform::display::ParseCommandLine(argc, argv, &o, &err)) << err;
  // Seven of the nine arguments belong to the display: three options with a value each, plus
  // "--headless". The program name and "keep" remain, moved together.
  EXPECT_EQ(argc, 2);
  EXPECT_STREQ(argv[1], "keep");
  EXPECT_TRUE(o.backendGiven);
  EXPECT_EQ(o.backend, platform::display::Backend::Headless);
  EXPECT_EQ(o.keysFile, "k.txt");
  EXPECT_EQ(o.shotFile, "s.png");
  EXPECT_EQ(o.scale, 3);

  char b1[] = "--scale", b2[] = "0";
  char* bad[] = {a0, b1, b2, nullptr};
  // The parser changes the count it is given, so it is set again before each call. A scale of 0 is
  // refused, and so is "--keys" as the last argument with no file name after it.
  argc = 3;
  EXPECT_FALSE(platform::display::ParseCommandLine(argc, bad, &o, &err));
  char* missing[] = {a0, a2, nullptr};
  argc = 2;
  EXPECT_FALSE(platform::display::ParseCommandLine(argc, missing, &o, &err));
}

TEST(Display, ScreenshotToAnUnwritablePathFails) {
  std::string err;
  // The folder does not exist, so the write must fail and leave a reason in the error text.
  EXPECT_FALSE(platform::display::SaveScreenshot("/nonexistent-dir/x.png", &err));
  EXPECT_FALSE(err.empty());
}

}  // namespace
