/*
 * CAppMainFrame_test.cpp — the main frame with a recording monitor and a
 * test screen: who sees a message first, the global keys, the backlight
 * steps and the screen switch, the message boxes (1058 with raw pointers
 * and the copied request of another thread), the exit message, and the
 * screenshots (numbering, the BMP read back by ImageMagick and Pillow and
 * against the screen's pixels, a failure at every write).
 */
#include "CAppMainFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CAppLog.h"
#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "CWndMng.h"
#include "GuiDraw.h"
#include "Messagebox.h"
#include "SaveReports.h"
#include "ShellTestSupport.h"
#include "platform/Cp936.h"
#include "platform/DamagedFiles.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Kernel.h"
#include "platform/Window.h"

namespace {

constexpr UINT kProbe = 0x8000 + 900;  // asks the monitor to look at the box

struct Seen {
  UINT message;
  WPARAM wParam;
};

class RecordingMonitor : public IFrameMonitor {
 public:
  int OnMessage(UINT m, WPARAM w, LPARAM) override {
    if (m == kProbe) {
      boxVisible = CMessagebox::IsVisible();
      if (CMessagebox* box = CMessagebox::m_pMessagebox) {
        boxTitle = box->GetTitle();
        boxText = box->GetText();
      }
      if (boxVisible) boxes.emplace_back(boxTitle, boxText);
      return 1;
    }
    if (m == WM_KEYDOWN || m == WM_KEYUP) seen.push_back({m, w});
    return m == eatMessage && w == eatKey ? 1 : 0;
  }
  std::vector<Seen> seen;
  UINT eatMessage = 0;
  WPARAM eatKey = 0;
  int boxVisible = 0;
  std::wstring boxTitle, boxText;
  std::vector<std::pair<std::wstring, std::wstring>> boxes;  // (title, text) of each box probed
};

class KeyScreen : public CBaseWnd {
 public:
  KeyScreen(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
  int CreateMenu() override { return 0; }
  int MessageDispatch(UINT m, WPARAM w, LPARAM) override {
    if (m == WM_KEYDOWN || m == WM_KEYUP) seen.push_back({m, w});
    return m == WM_KEYDOWN && w == eatKey ? 1 : 0;
  }
  static std::vector<Seen> seen;
  static WPARAM eatKey;
};
std::vector<Seen> KeyScreen::seen;
WPARAM KeyScreen::eatKey = 0;

int g_overlayLevel = -1;

class MainFrameTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    device_.Put("Drivers/BKL1.txt", "Level=7\n");
    KeyScreen::seen.clear();
    KeyScreen::eatKey = 0;
    g_overlayLevel = -1;
    static std::atomic<int> n{0};
    app_ = new CApp();
    ASSERT_EQ(app_->Create(nullptr, L"frame", (L"MainFrameTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    frame_ = static_cast<CAppMainFrame*>(GetMainFrame());
    RegisterWndCreator(1, [](CUWnd* parent, int type) -> CBaseWnd* { return new KeyScreen(parent, type); });
    mng_ = static_cast<CWndMng*>(frame_->GetWndMng());
    mng_->AddWindow(1);
    ASSERT_NE(mng_->ShowWnd(1, nullptr, false), nullptr);
    CAppMainFrame::SetMonitor(&monitor_);
    CAppMainFrame::SetBacklightOverlay([](int level) { g_overlayLevel = level; });
  }
  void TearDown() override {
    CAppMainFrame::SetMonitor(nullptr);
    CAppMainFrame::SetBacklightOverlay(nullptr);
    HWND w = app_->GetWnd();
    RegisterWndCreator(1, nullptr);
    CMessagebox::ReleaseMessagebox();
    ReleaseApplication();
    delete frame_;
    if (w) DestroyWindow(w);
    Drain();
    CDeviceControl::ReleaseInstance();
    ShellTest::TearDown();
  }
  static void Drain() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void Post(UINT m, WPARAM w = 0, LPARAM l = 0) { PostMessage(app_->GetWnd(), m, w, l); }
  // Runs the queue through the frame as the application's loop does; the
  // messages the frame posted for itself are collected, not run, when
  // `collect` is set.  Returns the quit code, or -1 without a quit.
  int Pump(std::vector<UINT>* collect = nullptr) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) return static_cast<int>(m.wParam);
      if (collect && (m.message == UM_MARK_WAYPOINT || m.message == UM_EXIT_PROGRAM)) {
        collect->push_back(m.message);
        continue;
      }
      frame_->MainFrameProc(m.message, m.wParam, m.lParam);
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    return -1;
  }
  std::string Backlight() { return device_.Read("Drivers/BKL1.txt"); }

  CApp* app_ = nullptr;
  CAppMainFrame* frame_ = nullptr;
  CWndMng* mng_ = nullptr;
  // The boxes are measured with the interface font (fonts-wqy-microhei).
  static constexpr const char* kInterfaceFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  void UseInterfaceFont() {
    std::filesystem::create_directories(device_.Host("cfg"));
    std::filesystem::copy_file(kInterfaceFont, device_.Host("cfg/YH2312E.ttf"));
    ASSERT_EQ(FT_SetFontPath(L"\\cfg\\YH2312E.ttf"), 1);
  }

  // Map symbols 1 to count (paths of the format) refused as too large,
  // told at the next tick; the boxes (at most `boxes`) confirmed each.
  void ShowRefusedSymbols(int count, const wchar_t* format, int boxes) {
    platform::damaged::Clear();
    monitor_.boxes.clear();
    for (int n = 1; n <= count; ++n)
      platform::damaged::Add(platform::FormatW(format, n), platform::damaged::Action::NotShown, L"",
                             platform::damaged::Subject::MapSymbol);
    Post(UM_TIMER, 0, UM_APP_TICK_ID);
    for (int box = 0; box < boxes; ++box) {
      Post(kProbe);
      Post(WM_KEYUP, VK_RETURN);
    }
    Pump();
  }

  RecordingMonitor monitor_;
};

TEST_F(MainFrameTest, GlobalKeysAfterMonitorAndScreens) {
  struct Case {
    const char* legend;
    int level;         // stored backlight level before
    UINT message;
    WPARAM key;
    bool monitorEats, screenEats;
    bool screenSees;
    UINT posted;       // the frame's message for itself, or 0
    int levelAfter;    // stored level, and the overlay's (-1: not opened)
  } cases[] = {
      {"F5 posts 1085", 7, WM_KEYDOWN, VK_F5, false, false, true, UM_MARK_WAYPOINT, -1},
      // The power key before any screen: one that takes every key (an open
      // list) must not keep the device on.
      {"F7 posts 1086", 7, WM_KEYDOWN, VK_F7, false, true, false, UM_EXIT_PROGRAM, -1},
      {"a screen that takes F5 marks nothing", 7, WM_KEYDOWN, VK_F5, false, true, true, 0, -1},
      {"the monitor's message goes no further", 7, WM_KEYUP, VK_F1, true, false, false, 0, -1},
      {"F1 one up", 7, WM_KEYUP, VK_F1, false, false, true, 0, 8},
      {"F1 at 10 stays", 10, WM_KEYUP, VK_F1, false, false, true, 0, 10},
      {"F2 one down", 7, WM_KEYUP, VK_F2, false, false, true, 0, 6},
      {"F2 at 2 stays", 2, WM_KEYUP, VK_F2, false, false, true, 0, 2},
      {"F1 from 1 (out of range) one up", 1, WM_KEYUP, VK_F1, false, false, true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Settings().SetBacklightLevel(c.level);
    monitor_.seen.clear();
    monitor_.eatMessage = c.monitorEats ? c.message : 0;
    monitor_.eatKey = c.key;
    KeyScreen::seen.clear();
    KeyScreen::eatKey = c.screenEats ? c.key : 0;
    g_overlayLevel = -1;
    Post(c.message, c.key);
    std::vector<UINT> posted;
    Pump(&posted);
    ASSERT_EQ(monitor_.seen.size(), 1u);
    EXPECT_EQ(KeyScreen::seen.size(), c.screenSees ? 1u : 0u);
    EXPECT_EQ(posted, c.posted ? std::vector<UINT>{c.posted} : std::vector<UINT>{});
    int level = 0;
    Settings().GetBacklightLevel(level);
    EXPECT_EQ(level, c.levelAfter >= 0 ? c.levelAfter : c.level);
    EXPECT_EQ(g_overlayLevel, c.levelAfter);
    if (c.levelAfter >= 0) { EXPECT_EQ(Backlight(), "Level=" + std::to_string(c.levelAfter) + "\n"); }
  }
}

TEST_F(MainFrameTest, F6WithScreenshotsOffSwitchesTheScreen) {
  Settings().SetDisplayScreenshots(static_cast<enOnOFF>(0));
  Settings().SetBacklightLevel(5);
  Post(WM_KEYUP, VK_F6);
  Pump();
  EXPECT_EQ(frame_->IsScreenOn(), 0);
  EXPECT_EQ(Backlight(), "Level=0\n");
  Post(WM_KEYUP, VK_F6);
  Pump();
  EXPECT_EQ(frame_->IsScreenOn(), 1);
  EXPECT_EQ(Backlight(), "Level=5\n");
  int level = 0;
  Settings().GetBacklightLevel(level);
  EXPECT_EQ(level, 5);
}

TEST_F(MainFrameTest, MessageBoxes) {
  // Raw pointers from the GUI thread; a null text shows an empty text.
  static const wchar_t kTitle[] = L"标题";
  Post(UM_SHOW_MESSAGEBOX, reinterpret_cast<WPARAM>(kTitle), 0);
  Post(kProbe);
  Post(WM_KEYUP, VK_RETURN);
  Pump();
  EXPECT_EQ(monitor_.boxVisible, 1);
  EXPECT_EQ(monitor_.boxTitle, L"标题");
  EXPECT_EQ(monitor_.boxText, L"");
  EXPECT_EQ(CMessagebox::IsVisible(), 0);

  // Another thread's texts are gone before the box shows: the request
  // holds copies.
  std::thread sender([] {
    std::wstring title = L"提醒", text = L"日程 10:00";
    EXPECT_TRUE(PostMessageBoxRequest(title.c_str(), text.c_str()));
    title.assign(title.size(), L'x');
    text.assign(text.size(), L'x');
  });
  sender.join();
  Post(kProbe);
  Post(WM_KEYUP, VK_RETURN);
  Pump();
  EXPECT_EQ(monitor_.boxTitle, L"提醒");
  EXPECT_EQ(monitor_.boxText, L"日程 10:00");
}

TEST_F(MainFrameTest, ExitMessage) {
  struct Case {
    LPARAM code;
    const char* backlight;  // the power-off screen sets level 7
  } cases[] = {{0, "Level=7\n"}, {1, "Level=3\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    device_.Put("Drivers/BKL1.txt", "Level=3\n");
    Post(UM_EXIT_PROGRAM, 0, c.code);
    EXPECT_EQ(Pump(), static_cast<int>(c.code));
    EXPECT_EQ(Backlight(), c.backlight);
    savereports::EndClosingSaves();  // the shutdown's part
  }
}

// The device paths a report box lists: after a folder's line ("\\SDMMC\\"),
// the names on the lines below it ("f1.ini, f2.ini").
std::vector<std::wstring> ListedPaths(const std::wstring& text) {
  std::vector<std::wstring> out;
  std::wistringstream lines(text);
  std::wstring folder;
  for (std::wstring line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == L'\\') {
      folder = line;
    } else if (!folder.empty() && !line.empty()) {
      for (size_t at = 0; at <= line.size();) {
        const size_t comma = std::min(line.find(L", ", at), line.size());
        out.push_back(folder + line.substr(at, comma - at));
        at = comma + 2;
      }
    } else {
      folder.clear();
    }
  }
  return out;
}

// Reports of saves kept from the last run are each named however many
// there are: a note of a thousand lines gives boxes under the title of a
// failed save that list the files under one sentence, as many boxes as
// the list needs, counted in their titles; each box seen takes its files
// from the note.  Three reports fit one box.  The back key on a box ends
// them, and the files not yet shown stay in the note for the next
// start-up.
TEST_F(MainFrameTest, EveryReportOfTheNoteIsNamed) {
  const struct {
    int reports;
    int oks;  // RETURNs before the back key; -1: RETURN on every box
  } cases[] = {{1000, -1}, {3, -1}, {1000, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.reports) + " reports, " + std::to_string(c.oks) + " boxes confirmed");
    std::string note;
    for (int n = 0; n < c.reports; ++n)
      note += std::to_string(static_cast<int>(platform::damaged::Action::NotWritten)) + " \\SDMMC\\f" +
              std::to_string(n) + ".ini\n";
    device_.Put("APP/SaveReports.txt", note);
    platform::damaged::Clear();
    monitor_.boxes.clear();
    ASSERT_EQ(savereports::Restore(), static_cast<size_t>(c.reports));
    Post(UM_TIMER, 0, UM_APP_TICK_ID);
    for (int box = 0; box < 200; ++box) {
      Post(kProbe);
      Post(WM_KEYUP, c.oks >= 0 && box == c.oks ? VK_F3 : VK_RETURN);
    }
    Pump();
    const size_t boxes = monitor_.boxes.size();
    ASSERT_GE(boxes, 1u);
    // "Save failed!", or "Save failed! (k/N)" on every box alike when the
    // list needs several.
    int pages = 1;
    if (monitor_.boxes[0].first != L"Save failed!") {
      ASSERT_EQ(std::swscanf(monitor_.boxes[0].first.c_str(), L"Save failed! (1/%d)", &pages), 1);
    }
    if (c.oks < 0) {
      EXPECT_EQ(static_cast<size_t>(pages), boxes);
    }
    std::vector<int> shownIn(static_cast<size_t>(c.reports), -1);
    for (size_t b = 0; b < boxes; ++b) {
      const std::wstring& title = monitor_.boxes[b].first;
      EXPECT_EQ(title, pages == 1
                           ? std::wstring(L"Save failed!")
                           : platform::FormatW(L"Save failed! (%d/%d)", static_cast<int>(b + 1), pages));
      const std::wstring& text = monitor_.boxes[b].second;
      EXPECT_EQ(text.find(L"These files could not be written") == 0, b == 0) << "the sentence heads the list";
      for (const std::wstring& path : ListedPaths(text)) {
        int n = -1;
        ASSERT_EQ(std::swscanf(path.c_str(), L"\\SDMMC\\f%d.ini", &n), 1) << platform::WideToUtf8(path);
        ASSERT_TRUE(n >= 0 && n < c.reports && path == L"\\SDMMC\\f" + std::to_wstring(n) + L".ini");
        EXPECT_EQ(shownIn[static_cast<size_t>(n)], -1) << "named twice: f" << n;
        shownIn[static_cast<size_t>(n)] = static_cast<int>(b);
      }
    }
    // Every file named, in order; the boxes confirmed took theirs from the note.
    const std::string left = device_.Exists("APP/SaveReports.txt") ? device_.Read("APP/SaveReports.txt") : "";
    for (int n = 0; n < c.reports; ++n) {
      const int b = shownIn[static_cast<size_t>(n)];
      const bool confirmed = b >= 0 && (c.oks < 0 || b < c.oks);
      if (c.oks < 0) {
        EXPECT_GE(b, 0) << "f" << n << " never named";
      }
      EXPECT_EQ(left.find(" \\SDMMC\\f" + std::to_string(n) + ".ini\n") == std::string::npos, confirmed)
          << "f" << n;
    }
    if (c.oks < 0) {
      EXPECT_FALSE(device_.Exists("APP/SaveReports.txt")) << "every report was seen";
    }
    platform::damaged::Clear();
  }
}

// Eighty map symbols refused at one start-up: each is named, listed under
// one sentence in boxes titled for the symbols and counted, and the log
// names each on a line of its own.
TEST_F(MainFrameTest, EightyRefusedSymbolsAreEachNamed) {
  if (!std::filesystem::exists(kInterfaceFont)) GTEST_SKIP() << kInterfaceFont << " is not installed";
  UseInterfaceFont();
  device_.Put("APP/.keep", "");
  ShowRefusedSymbols(80, L"\\APP\\icon\\Symbol\\%d.png", 40);
  const size_t boxes = monitor_.boxes.size();
  ASSERT_GT(boxes, 1u);
  std::vector<std::wstring> listed;
  for (size_t b = 0; b < boxes; ++b) {
    EXPECT_EQ(monitor_.boxes[b].first,
              platform::FormatW(L"Map symbols (%d/%d)", static_cast<int>(b + 1), static_cast<int>(boxes)));
    EXPECT_EQ(monitor_.boxes[b].second.find(L"These pictures are larger than a map symbol can be") == 0,
              b == 0);
    const std::vector<std::wstring> paths = ListedPaths(monitor_.boxes[b].second);
    listed.insert(listed.end(), paths.begin(), paths.end());
  }
  // Each once, in order.
  ASSERT_EQ(listed.size(), 80u);
  for (int n = 1; n <= 80; ++n)
    EXPECT_EQ(listed[static_cast<size_t>(n - 1)], platform::FormatW(L"\\APP\\icon\\Symbol\\%d.png", n));
  // The log: one line for each report, each naming its file.
  std::string rel = platform::WideToUtf8(CAppLog::Instance()->GetPath()).substr(1);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  std::istringstream log(device_.Read(rel));
  int lines = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find("damaged files ") != std::string::npos) {
      ++lines;
      EXPECT_NE(
          line.find("\\APP\\icon\\Symbol\\" + std::to_string(lines) + ".png is larger than a map symbol"),
          std::string::npos)
          << line;
    }
  EXPECT_EQ(lines, 80);
  platform::damaged::Clear();
}

// The rows a box's text takes, wrapped as the box draws it, and the rows
// the box holds.
int BoxRows(const std::wstring& text) {
  const RECT area = CMessagebox::TextRect();
  FT_SetFontSize(CMessagebox::kTextSize, CMessagebox::kTextSize);
  int rows = 0;
  std::wistringstream lines(text);
  for (std::wstring line; std::getline(lines, line);) {
    int wraps = 0;
    for (size_t at = 0; at < line.size(); ++wraps) {
      const int n = FT_GetLineBreak(line.c_str() + at, area.right - area.left);
      at += n > 0 ? static_cast<size_t>(n) : line.size() - at;
    }
    rows += std::max(wraps, 1);
  }
  FT_PrevFontSize();
  return rows;
}
int BoxCapacity() {
  const RECT area = CMessagebox::TextRect();
  FT_SetFontSize(CMessagebox::kTextSize, CMessagebox::kTextSize);
  const int height = FT_GetTextHeight();
  FT_PrevFontSize();
  return (area.bottom - area.top) / height;
}

// A list of files fills its box to the last row before it goes on in a
// second: the longest list that takes one box fills it exactly, and one
// name more leaves that box as it was and puts the name in the next.
TEST_F(MainFrameTest, AListFillsItsBoxToTheLastRow) {
  UseInterfaceFont();
  const int capacity = BoxCapacity();
  ASSERT_GT(capacity, 3);
  std::vector<std::pair<std::wstring, std::wstring>> oneBox;  // the longest list's box so far
  for (int n = 1; n < 200; ++n) {
    SCOPED_TRACE(std::to_string(n) + " names");
    ShowRefusedSymbols(n, L"\\APP\\icon\\Symbol\\%03d.png", 3);
    if (monitor_.boxes.size() == 1) {
      ASSERT_LE(BoxRows(monitor_.boxes[0].second), capacity);
      oneBox = monitor_.boxes;
      continue;
    }
    ASSERT_EQ(monitor_.boxes.size(), 2u);
    ASSERT_EQ(oneBox.size(), 1u);
    EXPECT_EQ(BoxRows(oneBox[0].second), capacity) << "the last row left empty";
    EXPECT_EQ(monitor_.boxes[0].second, oneBox[0].second);
    EXPECT_NE(monitor_.boxes[1].second.find(platform::FormatW(L"%03d.png", n)), std::wstring::npos);
    break;
  }
  EXPECT_EQ(monitor_.boxes.size(), 2u) << "no list took a second box";
  platform::damaged::Clear();
}

// Each report's box is titled for what happened: a map symbol picture
// under the symbols' own title, saying what was left out; a file that is
// only too large or cannot be read is never told as damaged.
TEST_F(MainFrameTest, EachReportIsTitledForWhatHappened) {
  using platform::damaged::Action;
  using platform::damaged::Subject;
  const struct {
    const char* legend;
    Action action;
    Subject subject;
    const wchar_t* title;
    const wchar_t* says;
  } cases[] = {
      {"symbol too large", Action::NotShown, Subject::MapSymbol, L"Map symbols",
       L"is larger than a map symbol can be; the points with this symbol are drawn without it."},
      {"symbol unreadable", Action::NotRead, Subject::MapSymbol, L"Map symbols",
       L"cannot be read; the points with this symbol are drawn without it."},
      {"symbol damaged", Action::NotUsed, Subject::MapSymbol, L"Map symbols",
       L"is damaged; the points with this symbol are drawn without it."},
      {"settings that are a folder", Action::NotReadDefaults, Subject::File, L"Files not read",
       L"cannot be read; defaults are in use"},
      {"a file that cannot be read", Action::NotRead, Subject::File, L"Files not read", L"cannot be read"},
      {"track too large to draw", Action::NotShown, Subject::File, L"Track not shown",
       L"too large to be shown"},
      {"track too large to read", Action::TooLargeAside, Subject::File, L"Track not shown",
       L"too large to be read as a track; it was moved to f.gpx.too-large-1 and is not used."},
      {"a file trimmed to be saved", Action::Trimmed, Subject::File, L"File too large",
       L"grew too large to be saved whole"},
      {"a file too large to be saved", Action::NotSaved, Subject::File, L"Save failed!",
       L"too large to be saved even without its least needed entries"},
      {"start-up picture too large", Action::NotShown, Subject::StartupPicture, L"Start-up picture",
       L"is larger than a start-up picture can be; the start-up screen is shown without it."},
      {"start-up picture unreadable", Action::NotRead, Subject::StartupPicture, L"Start-up picture",
       L"cannot be read; the start-up screen is shown without it."},
      {"start-up picture damaged", Action::NotUsed, Subject::StartupPicture, L"Start-up picture",
       L"is damaged; the start-up screen is shown without it."},
      {"a damaged file", Action::KeptAside, Subject::File, L"Damaged files", L"is damaged."},
      {"a database whose readable rows were copied", Action::KeptRowsCopied, Subject::File, L"Damaged files",
       L"is damaged. The copy was kept as f.gpx.too-large-1; the entries that could still be read were "
       L"copied into "
       L"a new file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    platform::damaged::Clear();
    monitor_.boxes.clear();
    platform::damaged::Add(L"\\SDMMC\\f.gpx", c.action, L"\\SDMMC\\f.gpx.too-large-1", c.subject);
    Post(UM_TIMER, 0, UM_APP_TICK_ID);
    Post(kProbe);
    Post(WM_KEYUP, VK_RETURN);
    Pump();
    ASSERT_EQ(monitor_.boxes.size(), 1u);
    EXPECT_EQ(monitor_.boxes[0].first, c.title);
    const std::wstring& text = monitor_.boxes[0].second;
    EXPECT_EQ(text.find(L"\\SDMMC\\f.gpx"), 0u) << platform::WideToUtf8(text);
    EXPECT_NE(text.find(c.says), std::wstring::npos) << platform::WideToUtf8(text);
    const bool damaged =
        c.action == Action::NotUsed || c.action == Action::KeptAside || c.action == Action::KeptRowsCopied;
    EXPECT_EQ(text.find(L"damaged") != std::wstring::npos, damaged) << platform::WideToUtf8(text);
  }
  platform::damaged::Clear();
}

// A database set aside tells how many rows of each kind were copied and,
// where some could not be read, of how many; kinds without rows are left
// out.
TEST_F(MainFrameTest, RecoveredDatabaseTellsWhatWasCopiedAndWhatWasNotRead) {
  using platform::damaged::Action;
  using platform::damaged::RowKind;
  platform::damaged::Report r;
  r.path = L"\\ResidentFlash\\UserData\\User.data";
  r.keptAs = L"\\ResidentFlash\\UserData\\User.data.damaged-20240102-030405";
  r.action = Action::KeptRowsCopied;
  r.rows = {{RowKind::Waypoints, 1435, 76}, {RowKind::Routes, 12, 0}, {RowKind::RoutePoints, 480, 14},
            {RowKind::Memos, 0, 0},         {RowKind::Areas, 3, 0},   {RowKind::AreaSections, 0, 2}};
  EXPECT_EQ(
      L"\\ResidentFlash\\UserData\\User.data is damaged and was kept as User.data.damaged-20240102-030405. "
      L"Copied into a new file: 1435 of 1511 waypoints, 12 routes, 480 of 494 route points, 3 areas, 0 of 2 "
      L"area parts.",
      DamagedFilesText({r}));
  r.action = Action::KeptNewEmpty;
  r.rows = {{RowKind::Waypoints, 0, 9}, {RowKind::Routes, 0, 0}};
  EXPECT_EQ(
      L"\\ResidentFlash\\UserData\\User.data is damaged. The copy was kept as "
      L"User.data.damaged-20240102-030405; an empty file was made. Could not be read: 9 waypoints.",
      DamagedFilesText({r}));
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST_F(MainFrameTest, ScreenshotNumbering) {
  wchar_t name[MAX_PATH];
  ASSERT_EQ(NextScreenshotName(name), 1);
  const std::wstring folder = CControlCenter::Instance()->GetScreenShotPath();
  EXPECT_EQ(std::wstring(name), folder + L"\\Screenshot001.bmp");
  EXPECT_NE(GetFileAttributes(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the folder is made";
  for (int n = 1; n <= 999; ++n) {
    char file[32];
    std::snprintf(file, sizeof file, "\\Screenshot%03d.bmp", n);
    HANDLE h = CreateFile((folder + Wide(file)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    if (n == 1) {
      ASSERT_EQ(NextScreenshotName(name), 1);
      EXPECT_EQ(std::wstring(name), folder + L"\\Screenshot002.bmp");
    }
  }
  ASSERT_EQ(NextScreenshotName(name), 1);
  EXPECT_EQ(std::wstring(name), folder + L"\\Screenshot1000.bmp");
  EXPECT_EQ(NextScreenshotName(nullptr), 0);
}

// The screen filled with random 565 pixels; the same values widened to
// 8 bits per channel by repeating their top bits.
std::vector<uint8_t> FillScreen(CAppMainFrame* frame) {
  uint16_t* px = frame->GetBufferByDC(frame->GetDC());
  std::mt19937 rng(53);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 240 * 320; ++i) {
    const uint16_t v = static_cast<uint16_t>(rng());
    px[i] = v;
    const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    rgb.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
    rgb.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
    rgb.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
  }
  frame->UpdateScreen(0, 0);
  return rgb;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

TEST_F(MainFrameTest, ScreenshotFileMatchesTheScreen) {
  const std::vector<uint8_t> rgb = FillScreen(frame_);
  wchar_t name[MAX_PATH];
  ASSERT_EQ(NextScreenshotName(name), 1);
  ASSERT_TRUE(WriteScreenBmp(240, 320, name));
  const std::wstring folder = CControlCenter::Instance()->GetScreenShotPath();
  std::string rel(folder.begin() + static_cast<long>(folder.find_first_not_of(L'\\')), folder.end());
  for (char& ch : rel) ch = ch == '\\' ? '/' : ch;
  const std::string host = device_.Host(rel + "/Screenshot001.bmp");
  const std::string bytes = device_.Read(rel + "/Screenshot001.bmp");
  ASSERT_EQ(bytes.size(), 240u * 320u * 3u + 54u) << host;
  // Rows bottom-up, blue-green-red.
  size_t bad = 0;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 240; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint8_t got = static_cast<uint8_t>(bytes[54 + ((319 - y) * 240 + x) * 3 + (2 - c)]);
        bad += got != rgb[(y * 240 + x) * 3 + c];
      }
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(Output("identify -format '%w %h %z %m' '" + host + "' 2>&1"), "240 320 8 BMP3");
  const std::string pil = Output(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.size[0], im.size[1], im.mode, list(im.getpixel((x, y)) for x, y in ((0, 0), (239, 319))))\" '" +
      host + "' 2>&1");
  char want[128];
  std::snprintf(want, sizeof want, "240 320 RGB [(%d, %d, %d), (%d, %d, %d)]\n", rgb[0], rgb[1], rgb[2],
                rgb[rgb.size() - 3], rgb[rgb.size() - 2], rgb[rgb.size() - 1]);
  EXPECT_EQ(pil, want);
}

TEST_F(MainFrameTest, FailedWriteLeavesNoFile) {
  FillScreen(frame_);
  wchar_t name[MAX_PATH];
  ASSERT_EQ(NextScreenshotName(name), 1);
  // 230,454 bytes in pieces of 4096: 57 writes.
  for (int n = 1; n <= 57; ++n) {
    SCOPED_TRACE(n);
    platform::faults::FailNthWrite(n);
    EXPECT_FALSE(WriteScreenBmp(240, 320, name));
    EXPECT_EQ(GetFileAttributes(name), INVALID_FILE_ATTRIBUTES);
  }
  platform::faults::FailNthWrite(0);
  EXPECT_TRUE(WriteScreenBmp(240, 320, name));

  // F6 reports the failure with string 730.
  Settings().SetDisplayScreenshots(static_cast<enOnOFF>(1));
  platform::faults::FailNthWrite(3);
  Post(WM_KEYUP, VK_F6);
  Post(kProbe);
  Post(WM_KEYUP, VK_RETURN);
  Pump();
  EXPECT_EQ(monitor_.boxTitle, L"截图");
  EXPECT_NE(monitor_.boxText.find(L"保存失败"), std::wstring::npos);
  EXPECT_NE(monitor_.boxText.find(L"Screenshot002.bmp"), std::wstring::npos);
}

}  // namespace
