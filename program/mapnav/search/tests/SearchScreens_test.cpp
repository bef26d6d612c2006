// The quick-spell screen's key steps without a proxy (the edge rules of the
// count, the enabled keys, "回退", "查找" and the 258-letter limit; disabled
// keys under the grid's arrows and Enter), and the
// POI search screen destroyed at seeded random moments while its search
// delivers pages on the compiled Liechtenstein set (run under the
// sanitizers: no callback may reach a destroyed screen).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "CGpsDataHub.h"
#include "CMainGroup.h"
#include "CNameInputBtn.h"
#include "CPoiSearchWnd.h"
#include "CQueryProxy.h"
#include "CQuickSpellWnd.h"
#include "CResultListCtrl.h"
#include "ControlContainer.h"
#include "platform/Window.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CSDEControler.h"

namespace {

namespace fs = std::filesystem;

// The opener of a quick-spell screen: records the initials handed to it.
class Opener : public CUWnd {
 public:
  int OnNotify(TNotifyMessage* msg) override {
    if (msg && msg->code == NM_INITIALS_CHOSEN) chosen.push_back(reinterpret_cast<const wchar_t*>(msg->p2));
    return 1;
  }
  std::vector<std::wstring> chosen;
};

class QuickSpellTest : public platform::testing::DeviceRootTest {
 protected:
  QuickSpellTest() : platform::testing::DeviceRootTest("corvane-quick-spell-") {}
};

std::wstring Texts(CQuickSpellWnd& w) {
  TWidgetTexts d;
  w.Describe(d);
  return d.texts.back();
}

TEST_F(QuickSpellTest, KeyStepsWithoutAProxy) {
  Opener opener;
  CQuickSpellWnd spell(&opener, CQuickSpellWnd::kType);
  spell.SetOwner(&opener);
  ASSERT_EQ(spell.Create(&opener, RECT{0, 0, 240, 320}), 1);
  const std::wstring all = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  EXPECT_EQ(Texts(spell), all);
  struct Step {
    const char* legend;
    int key;
    const wchar_t* typed;
    const wchar_t* enabled;
  } const steps[] = {
      {"\"回退\" with nothing typed does nothing", CQuickSpellWnd::kKeyBack, L"", all.c_str()},
      {"one letter without a proxy: no count, no letter can follow", 0, L"A", L""},
      {"a second letter without a proxy: no letter can follow", 6, L"AE", L""},
      {"\"查找\" with a count of 0 does nothing", CQuickSpellWnd::kKeyFind, L"AE", L""},
      {"back to one letter: still no letter can follow", CQuickSpellWnd::kKeyBack, L"A", L""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.legend);
    spell.PressKey(s.key);
    EXPECT_EQ(spell.GetTyped(), s.typed);
    EXPECT_EQ(Texts(spell), s.enabled);
    EXPECT_LT(spell.GetCount(), 1);
  }
  EXPECT_TRUE(opener.chosen.empty());
  // One letter is a search of its own, even without a count.
  spell.PressKey(CQuickSpellWnd::kKeyFind);
  EXPECT_EQ(opener.chosen, std::vector<std::wstring>{L"A"});
  spell.PressKey(CQuickSpellWnd::kKeyBack);
  EXPECT_EQ(Texts(spell), all) << "nothing typed: every key again";
  // Letters beyond 258 are ignored (the index is not asked without a proxy).
  for (int i = 0; i < 300; ++i) spell.PressKey(4 + i % 24);
  EXPECT_EQ(spell.GetTyped().size(), 258u);
}

// Through the grid's own keys: a letter that cannot follow is skipped by
// the arrows and ignored when Enter reaches it, from the first letter on.
TEST_F(QuickSpellTest, DisabledKeysAreSkippedAndIgnored) {
  Opener opener;
  CQuickSpellWnd spell(&opener, CQuickSpellWnd::kType);
  spell.SetOwner(&opener);
  ASSERT_EQ(spell.Create(&opener, RECT{0, 0, 240, 320}), 1);
  auto key = [&spell](UINT message, WPARAM k) { spell.MessageProc(message, k, 0); };
  key(WM_KEYUP, VK_RETURN);  // "A", the first key
  ASSERT_EQ(spell.GetTyped(), L"A");
  ASSERT_EQ(Texts(spell), L"") << "without an index no letter can follow";
  key(WM_KEYUP, VK_RETURN);  // "A" again, now disabled
  EXPECT_EQ(spell.GetTyped(), L"A");
  key(WM_KEYDOWN, VK_RIGHT);  // over "B" to "回退"
  key(WM_KEYUP, VK_RETURN);
  EXPECT_EQ(spell.GetTyped(), L"");
  EXPECT_EQ(Texts(spell), L"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

class PoiSearchRaceTest : public platform::testing::DeviceRootTest {
 protected:
  PoiSearchRaceTest() : platform::testing::DeviceRootTest("corvane-poi-race-") {}
  void SetUp() override {
    DeviceRootTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(std::string(CORVANE_TEST_SEARCH_LI) + "/out/map", device_.Host("SDMMC/Map"),
             fs::copy_options::recursive);
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(sde::CSDEControler::GetSDEControl()->InitSDE("\\cfg", error), 1);
    sde::CSDEControler::GetSDEControl()->SetMapPath("\\SDMMC\\Map", 1);
  }
  void TearDown() override {
    EXPECT_EQ(CQueryProxy::GetCurInstance(), nullptr) << "a screen left its proxy behind";
    // The hub's point lives on the engine heap, which goes with the engine.
    ReleaseGpsDataHub();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    DeviceRootTest::TearDown();
  }
};

TEST_F(PoiSearchRaceTest, ScreenDestroyedWhilePagesArrive) {
  std::mt19937 rng(1065);
  g_searchRefPt = sde::ST_GEO_PTXY{952100, 4714100};
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    auto* screen = new CPoiSearchWnd(nullptr, CPoiSearchWnd::kType);
    ASSERT_EQ(g_pPoiSearchWnd.load(), screen);
    ASSERT_EQ(screen->Create(nullptr, RECT{0, 0, 240, 320}), 1);
    // Every POI (the empty name), by initials, or a name, left or
    // replaced at random moments; pages handled on this thread.
    const int kind = static_cast<int>(rng() % 3);
    screen->RunSearch(kind == 0 ? L"" : kind == 1 ? L"VA" : L"a", kind == 1 ? 1 : 0);
    for (int step = static_cast<int>(rng() % 4); step > 0; --step) {
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
      screen->OnSearchProgress(static_cast<int>(rng() % 2));
      if (rng() % 3 == 0) screen->RunSearch(L"", 0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    delete screen;
    EXPECT_EQ(g_pPoiSearchWnd.load(), nullptr);
  }
  g_searchRefPt = sde::ST_GEO_PTXY{0, 0};
}

// "查找" with an empty name starts nothing and keeps the list as it was; a
// name starts a search and becomes the last text.
TEST_F(PoiSearchRaceTest, EmptyNameStartsNothing) {
  CPoiSearchWnd screen(nullptr, CPoiSearchWnd::kType);
  ASSERT_EQ(screen.Create(nullptr, RECT{0, 0, 240, 320}), 1);
  TNotifyMessage press{NM_BUTTON_PRESSED, screen.GetSearchButton()->GetWidgetID(), 0, 0};
  screen.OnNotify(&press);
  EXPECT_EQ(screen.GetProxy()->GetTask(), nullptr) << "no search started";
  EXPECT_TRUE(screen.GetLastText().empty());
  EXPECT_EQ(screen.GetList()->GetDone(), 1) << "the list still shows no search running";
  screen.GetNameField()->SetText(L"Vaduz");
  screen.OnNotify(&press);
  EXPECT_NE(screen.GetProxy()->GetTask(), nullptr);
  EXPECT_EQ(screen.GetLastText(), L"Vaduz");
  EXPECT_EQ(screen.GetLastKind(), CPoiSearchWnd::kByName);
  EXPECT_EQ(screen.GetList()->GetDone(), 0) << "a search is running";
}

// A quick-spell screen that outlives the POI search screen lending it its
// proxy (the window manager closes the opener first when the program ends)
// lets go of the proxy instead of releasing its index through a freed one;
// one letter typed already holds an index with a count.
TEST_F(PoiSearchRaceTest, QuickSpellOutlivesTheOpenerOfItsProxy) {
  Opener opener;
  auto* spell = new CQuickSpellWnd(&opener, CQuickSpellWnd::kType);
  spell->SetOwner(&opener);
  ASSERT_EQ(spell->Create(&opener, RECT{0, 0, 240, 320}), 1);
  auto* screen = new CPoiSearchWnd(nullptr, CPoiSearchWnd::kType);
  ASSERT_EQ(screen->Create(nullptr, RECT{0, 0, 240, 320}), 1);
  spell->SetProxy(screen->GetProxy());
  spell->PressKey(4);  // "C"
  EXPECT_EQ(spell->GetTyped(), L"C");
  EXPECT_GT(spell->GetCount(), 0);
  delete screen;
  delete spell;
}

}  // namespace
