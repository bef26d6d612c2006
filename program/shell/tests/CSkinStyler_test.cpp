/*
 * CSkinStyler_test.cpp — the program's skin over the Chinese pack: framework
 * controls and the shell's own controls made and destroyed in random order
 * leave every bitmap's reference count as it was.
 */
#include "CSkinStyler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "CAppMainFrame.h"
#include "CBaseWnd.h"
#include "CDataFieldCtrl.h"
#include "CIconItemCtrl.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CNaviInfoPanel.h"
#include "CReskeeper.h"
#include "CStatusBarCtrl.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "Radio.h"
#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "TextInput.h"
#include "platform/Window.h"

namespace {

// Reads the resource manager's reference counts (a member pointer taken
// through a derived class is the standard way to reach a protected field).
struct RefPeek : CReskeeper {
  // Returned by value, so a result is a snapshot that later loading and releasing does not change.
  static std::vector<int> Counts() {
    const auto refs = &RefPeek::m_refs;
    return CReskeeper::Instance()->*refs;
  }
};

class SkinStylerTest : public shelltest::ShellTest {
 protected:
  // The pack is copied in and bound before the application is created, and the test goes on only
  // if the main frame then has a skin.
  void SetUp() override {
    ShellTest::SetUp();
    std::filesystem::create_directories(device_.Host("APP/Language"));
    std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", device_.Host("APP/Language/Respack.rpk"));
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
    // Each fixture set-up in the process gets a new name, SkinStylerTest1, then SkinStylerTest2,
    // and so on.
    static std::atomic<int> n{0};
    app_ = new CApp();
    ASSERT_EQ(app_->Create(nullptr, L"skin", (L"SkinStylerTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    frame_ = GetMainFrame();
    ASSERT_NE(frame_->GetSkinStyler(), nullptr);
  }
  void TearDown() override {
    CMessagebox::ReleaseMessagebox();
    shelltest::EndApplication(app_, frame_);
    // Done after the application has ended. It points the manager at a file this fixture does not
    // create, so the next test does not go on with this pack.
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
    ShellTest::TearDown();
  }
  CApp* app_ = nullptr;
  IUMainFrame* frame_ = nullptr;
};

TEST_F(SkinStylerTest, ControlsGiveEveryBitmapBack) {
  // The one text entry of the name fields lives as long as the process.
  CNameInputBtn::SharedInput();
  // Taken once the shared entry exists; otherwise the references it keeps would count as not given
  // back at the end.
  const std::vector<int> before = RefPeek::Counts();
  // A shared_ptr<void> made from a typed one keeps the typed deleter, so controls of unrelated
  // classes can lie in one vector and still be destroyed by their own destructors.
  const std::vector<std::function<std::shared_ptr<void>()>> makers = {
      [] { return std::shared_ptr<void>(std::make_shared<CTextInput>()); },
      [] { return std::shared_ptr<void>(std::make_shared<CRadio>()); },
      [] { return std::shared_ptr<void>(std::make_shared<CPopupMenuList>()); },
      [] { return std::shared_ptr<void>(std::make_shared<CStatusBarCtrl>()); },
      [] {
        auto f = std::make_shared<CDataFieldCtrl>();
        f->Create(nullptr, RECT{0, 100, 120, 160});
        return std::shared_ptr<void>(f);
      },
      [] {
        // The panel is created and refreshed, not just constructed, so that bitmaps taken in those
        // steps are counted too.
        auto p = std::make_shared<CNaviInfoPanel>();
        p->Create(nullptr, RECT{0, 26, 240, 90});
        p->Refresh();
        return std::shared_ptr<void>(p);
      },
      [] { return std::shared_ptr<void>(std::make_shared<CNameInputBtn>()); },
      [] { return std::shared_ptr<void>(std::make_shared<CMultiText>()); },
      [] { return std::shared_ptr<void>(std::make_shared<CIconItemCtrl>()); },
  };
  std::mt19937 rng(58);
  std::vector<std::shared_ptr<void>> alive;
  bool heldSome = false;
  for (int step = 0; step < 400; ++step) {
    // About two steps in three make a control and one destroys one, so some 130 are alive after
    // 400 steps. An empty vector forces a new one, which also keeps the erase below from a modulo
    // by zero.
    if (alive.empty() || rng() % 3 != 0) {
      alive.push_back(makers[rng() % makers.size()]());
    } else {
      alive.erase(alive.begin() + static_cast<long>(rng() % alive.size()));
    }
    // Remembers whether the counts ever differed; without it the test would also pass if no
    // control took a bitmap.
    heldSome = heldSome || RefPeek::Counts() != before;
  }
  EXPECT_TRUE(heldSome) << "the controls took bitmaps at all";
  std::shuffle(alive.begin(), alive.end(), rng);
  while (!alive.empty()) alive.pop_back();
  const std::vector<int> after = RefPeek::Counts();
  ASSERT_EQ(after.size() >= before.size(), true);
  // The table may have grown since the first snapshot. An id beyond its old size had no references
  // then and must be back at 0.
  for (size_t id = 0; id < after.size(); ++id)
    EXPECT_EQ(after[id], id < before.size() ? before[id] : 0) << "bitmap " << id;
}

TEST_F(SkinStylerTest, TitleBar) {
  CUWnd parent;
  CMultiText bar;
  const std::vector<int> before = RefPeek::Counts();
  // Takes one reference on bitmap 119 and sets string 1167 as the bar's single line. A count table
  // shorter than 120 entries before the call stands for no references.
  CBaseWnd::CreateTitleBar(&parent, &bar, 1167);
  EXPECT_EQ(RefPeek::Counts()[119], (before.size() > 119 ? before[119] : 0) + 1);
  ASSERT_EQ(bar.GetLineCount(), 1);
  wchar_t want[33] = {};
  ASSERT_GT(CReskeeper::Instance()->RequestString(1167, want, 33), 0);
  EXPECT_EQ(bar.GetTexts()[0], want);
  RECT r;
  bar.GetRect(r);
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 240 && r.bottom == 26);
  unsigned long back = 0;
  EXPECT_TRUE(bar.GetStyle(STYLE_BACK_BMP, back) && back != 0);
  CBaseWnd::SetTitleBarText(&bar, 1412);
  ASSERT_GT(CReskeeper::Instance()->RequestString(1412, want, 33), 0);
  EXPECT_EQ(bar.GetTexts()[0], want);
  EXPECT_EQ(RefPeek::Counts()[119], (before.size() > 119 ? before[119] : 0) + 1) << "no second reference";
  // The reference is given back by this static call while the bar is still alive, so the bar's
  // destructor is not what releases it.
  CBaseWnd::ReleaseTitleBarBmp();
  EXPECT_EQ(RefPeek::Counts()[119], before.size() > 119 ? before[119] : 0);
}

}  // namespace
