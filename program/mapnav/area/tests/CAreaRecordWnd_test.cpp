// The saved area records screen in the program's window manager, over the
// real engine on the compiled Liechtenstein set (skipped without it): a
// record viewed from the list opens on the collection screen, and coming
// back with F3 finds the row that was current before, clamped to the list
// when records went meanwhile; the keys of a record viewed or saved, on
// the track method and the points method.
#include "CAreaRecordWnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AreaScreenKit.h"
#include "AreaTestSupport.h"
#include "BaseList.h"
#include "CAppMainFrame.h"
#include "CAreaCollectWnd.h"
#include "CAreaMenuWnd.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CWndMng.h"
#include "Messagebox.h"
#include "Text.h"
#include "UApplication.h"
#include "platform/Window.h"
#include "tests/AppTestSupport.h"

namespace {

const int kScreens[] = {CAreaMenuWnd::kWndType, CAreaCollectWnd::kWndType, CAreaRecordWnd::kWndType};

class AreaRecordWndTest : public areatest::AreaEngineTest {
 protected:
  void SetUp() override {
    AreaEngineTest::SetUp();
    if (HasFatalFailure()) return;
    // The record's start marker is drawn from the map's own icon folder, as
    // on the device; a missing picture would be named in a box.
    const std::filesystem::path root = device_.root();
    std::filesystem::create_directories(root / "APP/icon/icon");
    std::filesystem::copy_file(root / "APP/cfg2/areastart/1.png", root / "APP/icon/icon/1.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", std::ios::binary);
    device_.Put("APP/Language/Respack.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
    gui::SetPauseHook([](DWORD) {});
    RegisterAreaScreens();
    static std::atomic<int> n{0};
    app_ = new CApp();
    ASSERT_EQ(app_->Create(nullptr, L"area", (L"AreaRecordWndTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    mng_ = static_cast<CWndMng*>(GetMainFrame()->GetWndMng());
  }
  void TearDown() override {
    if (app_) {
      while (!mng_->GetStack().empty()) mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
      IUMainFrame* frame = GetMainFrame();
      shelltest::EndApplication(app_, frame);
      for (int t : kScreens) RegisterWndCreator(t, nullptr);
      gui::SetPauseHook(nullptr);
      ReleaseGpsDataHub();
      CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
    }
    AreaEngineTest::TearDown();
  }

  // Records named r1 ... rn, each a small walk of its own.
  static void Store(int n) {
    for (int i = 1; i <= n; ++i) {
      CAreaPolygon polygon;
      areatest::Fill(polygon, areatest::Walk(12, 9.52 + 0.001 * i, 47.14, 0.0005, 0.0004, static_cast<unsigned>(i)));
      ASSERT_EQ(CAreaDB::Instance()->Save((L"r" + std::to_wstring(i)).c_str(), &polygon), 1);
    }
  }
  static std::vector<std::wstring> Rows(CBaseList* list) {
    std::vector<std::wstring> rows;
    for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(static_cast<const wchar_t*>(list->GetItemText(i, 1)));
    return rows;
  }
  // Runs step while the application ticks, as its frame's timer does in the
  // program: the progress box of a record's load closes on a tick.
  void WithTicks(const std::function<void()>& step) {
    std::atomic<bool> running{true};
    const HWND wnd = app_->GetWnd();
    std::thread ticker([&] {
      while (running) {
        PostMessage(wnd, UM_TIMER, 0, UM_APP_TICK_ID);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    step();
    running = false;
    ticker.join();
    // What the loop left (ticks after the box closed, the paint request)
    // goes to the window, which paints the frame.
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  static int Active() {
    auto* w = dynamic_cast<CBaseWnd*>(GetMainFrame()->GetWndMng()->GetActiveWnd());
    return w ? w->GetWndType() : 0;
  }

  // A key through the frame, as the message loop hands it over.
  static void Key(WPARAM key) {
    GetMainFrame()->MainFrameProc(WM_KEYDOWN, key, 0);
    GetMainFrame()->MainFrameProc(WM_KEYUP, key, 0);
  }
  // Runs step; a message box it opens is read into *title and *text and
  // answered with Return.
  void AnswerBox(std::wstring* title, std::wstring* text, const std::function<void()>& step) {
    static std::wstring* s_title;
    static std::wstring* s_text;
    static bool s_done;
    s_title = title;
    s_text = text;
    s_done = false;
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg != WM_APP + 7) return DefWindowProc(hwnd, msg, w, l);
      if (s_done) return 0;  // the step ended without a box
      if (!CMessagebox::IsVisible()) {
        PostMessage(hwnd, msg, 0, 0);  // not open yet
        return 0;
      }
      *s_title = CMessagebox::GetMessagebox()->GetTitle();
      *s_text = CMessagebox::GetMessagebox()->GetText();
      PostMessage(GetApplication()->GetWnd(), WM_KEYUP, VK_RETURN, 0);
      return 0;
    };
    wc.lpszClassName = L"AreaBoxProbe";
    RegisterClass(&wc);
    const HWND probe = CreateWindow(L"AreaBoxProbe", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    PostMessage(probe, WM_APP + 7, 0, 0);
    WithTicks([&] {
      step();
      s_done = true;
    });
    DestroyWindow(probe);
    MSG m;
    while (PeekMessage(&m, probe, 0, 0, PM_REMOVE)) {
    }
  }

  CApp* app_ = nullptr;
  CWndMng* mng_ = nullptr;
};

TEST_F(AreaRecordWndTest, ComingBackFromAViewedRecordFindsTheRowItLeft) {
  Store(4);
  auto* records = dynamic_cast<CAreaRecordWnd*>(mng_->ShowWnd(CAreaRecordWnd::kWndType, nullptr, false));
  ASSERT_NE(records, nullptr);
  CBaseList* list = records->GetList();
  ASSERT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(list->GetCurIndex(), 0) << "a fresh screen starts on the newest";

  const struct {
    const char* legend;
    int row;
    bool byMenu;     // "查看详细", else Enter on the row
    int deleteAway;  // records deleted while the record is viewed
    int back;        // the current row after F3
  } cases[] = {
      {"the third row by the menu", 2, true, 0, 2},
      {"the last row by Enter", 3, false, 0, 3},
      {"the first row", 0, true, 0, 0},
      {"the last row, two records gone meanwhile: the new last", 3, true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    list->SetCurIndex(c.row, 0);
    const std::wstring name = Rows(list)[static_cast<size_t>(c.row)];
    WithTicks([&] {
      if (c.byMenu) {
        records->OnMenuCommand(CAreaRecordWnd::kCmdView);
      } else {
        list->MessageDispatch(WM_KEYDOWN, VK_RETURN, 0);
        list->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
      }
    });
    ASSERT_EQ(Active(), CAreaCollectWnd::kWndType);
    auto* collect = dynamic_cast<CAreaCollectWnd*>(GetMainFrame()->GetWndMng()->GetActiveWnd());
    ASSERT_NE(collect, nullptr);
    EXPECT_EQ(collect->GetOverlay()->GetState(), AREA_STATE_STOPPED);
    EXPECT_EQ(std::wstring(collect->GetOverlay()->GetRecordName()), name) << "the record of the chosen row";
    EXPECT_GT(collect->GetOverlay()->GetPtCount(), 0);
    for (int i = 0; i < c.deleteAway; ++i) {
      std::vector<std::wstring> names;
      ASSERT_EQ(CAreaDB::Instance()->List(names), 1);
      ASSERT_EQ(CAreaDB::Instance()->Delete(names.front().c_str()), 1);
    }

    // The back key through the frame, as the message loop hands it over.
    GetMainFrame()->MainFrameProc(WM_KEYDOWN, VK_F3, 0);
    GetMainFrame()->MainFrameProc(WM_KEYUP, VK_F3, 0);
    ASSERT_EQ(Active(), CAreaRecordWnd::kWndType);
    std::vector<std::wstring> stored;
    ASSERT_EQ(CAreaDB::Instance()->List(stored), 1);
    EXPECT_EQ(Rows(list), stored) << "the list read again";
    EXPECT_EQ(list->GetCurIndex(), c.back);
  }
}

// A record viewed from the list, or just saved, has its keys on the two
// buttons: the focus on continue, Left and Right between the buttons, Save
// saving it again and saying so by its name, continue measuring it further.
TEST_F(AreaRecordWndTest, AStoppedRecordsKeysAreItsButtons) {
  Store(1);
  auto* records = dynamic_cast<CAreaRecordWnd*>(mng_->ShowWnd(CAreaRecordWnd::kWndType, nullptr, false));
  ASSERT_NE(records, nullptr);
  WithTicks([&] { records->OnMenuCommand(CAreaRecordWnd::kCmdView); });
  auto* collect = dynamic_cast<CAreaCollectWnd*>(GetMainFrame()->GetWndMng()->GetActiveWnd());
  ASSERT_NE(collect, nullptr);
  ASSERT_EQ(collect->GetOverlay()->GetState(), AREA_STATE_STOPPED);
  CControl* const record = collect->GetRecordButton();
  CControl* const save = collect->GetSaveButton();
  // Which control the keys act on, and that it alone is drawn selected.
  auto focused = [&]() -> CControl* {
    CControl* active = collect->GetActiveControl();
    EXPECT_TRUE(active && active->GetStateActive());
    for (CControl* c : {record, save, static_cast<CControl*>(collect->GetOverlay())}) {
      if (c != active) {
        EXPECT_FALSE(c->GetStateActive());
      }
    }
    return active;
  };
  EXPECT_EQ(focused(), record) << "viewed: continue";
  const struct {
    WPARAM key;
    CControl* then;
  } moves[] = {{VK_RIGHT, save}, {VK_RIGHT, save}, {VK_LEFT, record}, {VK_LEFT, record},
               {VK_DOWN, save},  {VK_UP, record},  {VK_RIGHT, save}};  // Up and Down: the other button
  for (const auto& m : moves) {
    Key(m.key);
    EXPECT_EQ(focused(), m.then);
  }

  std::wstring title, text;
  AnswerBox(&title, &text, [&] { Key(VK_RETURN); });
  EXPECT_EQ(title, areascreens::PackText(688));
  EXPECT_NE(text.find(L"r1"), std::wstring::npos) << "the box names the record";
  EXPECT_NE(text.find(L"已保存"), std::wstring::npos);
  std::vector<std::wstring> stored;
  ASSERT_EQ(CAreaDB::Instance()->List(stored), 1);
  EXPECT_EQ(stored, std::vector<std::wstring>{L"r1"}) << "saved again under its name";
  EXPECT_EQ(collect->GetOverlay()->GetState(), AREA_STATE_STOPPED);
  EXPECT_EQ(focused(), record) << "saved: continue";

  WithTicks([&] { Key(VK_RETURN); });
  EXPECT_EQ(collect->GetOverlay()->GetState(), AREA_STATE_COLLECTING) << "continue continues the record";
  EXPECT_EQ(focused(), save);
}

// On the points method too: a record saved from its Save key leaves the
// focus on the key that measures it further (adding a point), not on Save.
TEST_F(AreaRecordWndTest, APointsRecordSavedLeavesTheFocusOnItsRecordKey) {
  Store(1);
  auto* records = dynamic_cast<CAreaRecordWnd*>(mng_->ShowWnd(CAreaRecordWnd::kWndType, nullptr, false));
  ASSERT_NE(records, nullptr);
  WithTicks([&] { records->OnMenuCommand(CAreaRecordWnd::kCmdView); });
  auto* collect = dynamic_cast<CAreaCollectWnd*>(GetMainFrame()->GetWndMng()->GetActiveWnd());
  ASSERT_NE(collect, nullptr);
  collect->OnMenuCommand(CAreaCollectWnd::kCmdFeature);
  ASSERT_EQ(collect->GetOverlay()->GetMethod(), AREA_METHOD_FEATURE);
  Key(VK_RIGHT);
  ASSERT_EQ(collect->GetActiveControl(), collect->GetSaveButton());
  std::wstring title, text;
  AnswerBox(&title, &text, [&] { Key(VK_RETURN); });
  EXPECT_NE(text.find(L"已保存"), std::wstring::npos);
  EXPECT_EQ(collect->GetOverlay()->GetState(), AREA_STATE_STOPPED);
  EXPECT_EQ(collect->GetActiveControl(), collect->GetRecordButton());
  EXPECT_TRUE(collect->GetRecordButton()->GetStateActive());
  EXPECT_FALSE(collect->GetSaveButton()->GetStateActive());
}

}  // namespace
