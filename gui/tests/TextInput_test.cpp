// The text entry driven through its mode panel's buttons on the manual
// clock: multi-tap letters, digits, pinyin, strokes, candidates, the symbol
// grid, mode cycling, and the edit line's caret and maximum.
#include "TextInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "GuiTestApp.h"
#include "ImeFacade.h"
#include "InputModeAdapter.h"
#include "UTimer.h"
#include "platform/Clock.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

static_assert(!std::is_copy_constructible<CTextInput>::value, "a copy would delete the parts twice");
static_assert(!std::is_copy_assignable<CTextInput>::value, "a copy would delete the parts twice");

// Button numbers of the mode panel.
enum { kPrevPage = 0, kNextPage = 1, kCaretLeft = 2, kCaretRight = 3, kDelete = 4, kStar = 14, kKey0 = 15, kHash = 16 };
int ButtonOfKey(char k) { return k == '0' ? kKey0 : 4 + (k - '0'); }

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(device_.Host("APP/Ime"));
    std::filesystem::copy_file(std::string(CORVANE_FTCORE_DATA) + "/chinese.ftd", device_.Host("APP/Ime/chinese.ftd"));
    ImeShutdown();
    platform::clock::SetManual(true);
    CTextInput::SetFuzzy(0);
    input_ = std::make_unique<CTextInput>();
    input_->Create(nullptr, RECT{0, 0, 240, 320});
  }
  void TearDown() override {
    input_.reset();
    ImeShutdown();
    platform::clock::SetManual(false);
  }

  void Press(int button) {
    platform::clock::AdvanceMs(100);
    input_->GetModePanel()->GetButton(button)->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  }
  // Keys '0'–'9'; 'D' delete; '.' a pause of a full second, ',' of 999 ms.
  void Keys(const std::string& script) {
    for (char c : script) {
      if (c == '.')
        platform::clock::AdvanceMs(1000);
      else if (c == ',')
        platform::clock::AdvanceMs(899);  // with Press's own 100 ms: 999
      else if (c == 'D')
        Press(kDelete);
      else
        Press(ButtonOfKey(c));
    }
  }
  // Letters as the panel types them: each letter's key tapped up to it,
  // then a pause of a second.
  static std::string Spell(const std::string& letters) {
    static const char* const kLetters[10] = {" ", "", "abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};
    std::string script;
    for (char c : letters)
      for (int key = 2; key <= 9; ++key)
        if (const char* at = std::strchr(kLetters[key], c)) {
          script.append(static_cast<size_t>(at - kLetters[key] + 1), char('0' + key));
          script += '.';
        }
    return script;
  }
  std::vector<std::wstring> Candidates() const {
    std::vector<std::wstring> out;
    for (int i = 0; i < List()->GetCount(); ++i) out.emplace_back(List()->GetText(i));
    return out;
  }
  std::wstring Composition() const { return input_->GetCandidateBar()->GetComposition(); }
  CCandidateList* List() const { return input_->GetCandidateBar()->GetList(); }
  bool ListHas(const wchar_t* text) const {
    for (int i = 0; i < List()->GetCount(); ++i)
      if (std::wstring(List()->GetText(i)) == text) return true;
    return false;
  }

  platform::testing::TempDeviceRoot device_;
  std::unique_ptr<CTextInput> input_;
};

TEST_F(TextInputTest, KeysGiveCharactersByModeAndTapCount) {
  struct Row {
    const char* legend;
    EnumInput mode;
    const char* keys;
    const wchar_t* text;
  } rows[] = {
      {"three quick taps", INPUT_LOWER, "222", L"c"},
      {"a pause of a second starts a new letter", INPUT_LOWER, "2.2", L"aa"},
      {"999 ms is still the same letter", INPUT_LOWER, "2,2", L"b"},
      {"the tap count wraps after four letters", INPUT_LOWER, "77777", L"p"},
      {"capitals", INPUT_UPPER, "99", L"X"},
      {"another key starts a new letter", INPUT_LOWER, "2233", L"be"},
      {"key 1 has no letter", INPUT_LOWER, "1", L""},
      {"key 0 is a space", INPUT_LOWER, "0", L" "},
      {"digits ignore the taps", INPUT_DIGITS, "22", L"22"},
      {"key 0 is a digit", INPUT_DIGITS, "0", L"0"},
      {"delete takes the character before the caret", INPUT_DIGITS, "123D", L"12"},
      {"delete on an empty line", INPUT_LOWER, "D", L""},
      {"a space in stroke mode without composition", INPUT_STROKE, "0", L" "},
  };
  for (const Row& r : rows) {
    input_->SetText(L"");
    input_->SetMethod(r.mode);
    platform::clock::AdvanceMs(5000);
    Keys(r.keys);
    EXPECT_EQ(input_->GetText(), r.text) << r.legend;
  }
}

TEST_F(TextInputTest, PinyinRepeatedTapsReplaceTheLastKey) {
  input_->SetMethod(INPUT_PINYIN);
  Keys("666");  // m, then n, then o
  EXPECT_EQ(Composition(), L"o");
  EXPECT_GT(List()->GetCount(), 0);
  // Delete on a one-character composition clears it and leaves the text alone.
  input_->SetText(L"ab");
  Keys("D");
  EXPECT_EQ(Composition(), L"");
  EXPECT_EQ(List()->GetCount(), 0);
  EXPECT_EQ(input_->GetText(), L"ab");
  // With nothing composed it deletes before the caret.
  Keys("D");
  EXPECT_EQ(input_->GetText(), L"a");
}

TEST_F(TextInputTest, SpaceDuringACompositionDoesNothing) {
  input_->SetMethod(INPUT_ENGLISH);
  Keys("2.2");  // a a
  ASSERT_EQ(Composition().size(), 2u);
  Keys(".0");
  EXPECT_EQ(Composition().size(), 2u);
  EXPECT_EQ(input_->GetText(), L"");
}

TEST_F(TextInputTest, ChoosingACandidateInsertsItAndEmptiesTheBar) {
  input_->SetMethod(INPUT_PINYIN);
  Keys("22.33.444");  // b e i
  EXPECT_EQ(Composition(), L"bei");
  ASSERT_GT(List()->GetCount(), 1);
  const std::wstring first = List()->GetText(0);
  input_->GetCandidateBar()->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(input_->GetText(), first);
  EXPECT_EQ(Composition(), L"");
  EXPECT_EQ(List()->GetCount(), 0);
  EXPECT_EQ(input_->GetCandidateBar()->IsStorFocus(), 0) << "an empty bar takes no focus";
}

TEST_F(TextInputTest, QuickStrokesAreAllKept) {
  input_->SetMethod(INPUT_STROKE);
  Keys("21135");  // 北: vertical, horizontal, horizontal, left-falling, turning
  EXPECT_EQ(Composition(), L"\u4E28\u4E00\u4E00\u4E3F\u4E5B");
  EXPECT_TRUE(ListHas(L"\u5317"));
  EXPECT_EQ(input_->GetCandidateBar()->IsStorFocus(), 1);
}

TEST_F(TextInputTest, TheBarTakesMoreCandidatesAsItPagesOn) {
  input_->SetMethod(INPUT_PINYIN);
  Keys("999");  // y
  EXPECT_EQ(List()->GetCount(), 60) << "sixty at first";
  // Stepping on reaches every candidate the engine has (at most 400), each once.
  CCandidateBar* bar = input_->GetCandidateBar();
  for (int i = 0; i < 450; ++i) bar->MessageDispatch(WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(List()->GetCount(), 400);
  EXPECT_EQ(List()->GetCurrent(), 399);
  const std::vector<std::wstring> all = Candidates();
  EXPECT_EQ(std::set<std::wstring>(all.begin(), all.end()).size(), all.size()) << "no candidate twice";
  // Typed afresh, the bar holds the first sixty again, in the same order.
  Keys("D999");
  ASSERT_EQ(List()->GetCount(), 60);
  EXPECT_EQ(std::vector<std::wstring>(all.begin(), all.begin() + 60), Candidates());
}

TEST_F(TextInputTest, ARefusedKeyChangesNeitherCompositionNorCandidates) {
  // 31 letters fill the composition; "h" (key 4 tapped twice) and "x" are refused.
  for (const char* letters : {"shishishishishishishishishishis", "zhongguorenmingongheguozhongyan"}) {
    SCOPED_TRACE(letters);
    input_->SetMethod(INPUT_PINYIN);
    Keys(Spell(letters));
    const std::wstring composition = Composition();
    const std::vector<std::wstring> candidates = Candidates();
    ASSERT_FALSE(composition.empty());
    // A candidate further on is the current one.
    CCandidateBar* bar = input_->GetCandidateBar();
    for (int i = 0; i < 3 && i + 1 < List()->GetCount(); ++i) bar->MessageDispatch(WM_KEYDOWN, VK_RIGHT, 0);
    const int current = List()->GetCurrent(), first = List()->GetPageFirst();
    Keys("44.99");  // h, then x
    EXPECT_EQ(Composition(), composition);
    EXPECT_EQ(Candidates(), candidates);
    EXPECT_EQ(List()->GetCurrent(), current);
    EXPECT_EQ(List()->GetPageFirst(), first);
    std::wstring facade;
    ImeGetComposition(&facade);
    EXPECT_EQ(facade, composition);
    // Delete still takes the last letter back.
    Keys("D");
    EXPECT_EQ(Composition().size() + 1, composition.size());
  }
  // The first of them shows its usual words.
  input_->SetMethod(INPUT_PINYIN);
  Keys(Spell("shishishishishishishishishishis") + "44.99");
  ASSERT_GE(List()->GetCount(), 5);
  EXPECT_EQ(std::wstring(List()->GetText(0)), L"\u5B9E\u65BD");  // 实施
}

// The maximum stops typing; it never takes away what the line holds, even
// a text handed in longer than the maximum (an imported name).
TEST_F(TextInputTest, TheMaximumRefusesMoreButNeverCutsTheLine) {
  const std::wstring longName = L"F\u00FCrst-Franz-Josef-Strasse Nord Parkplatz";  // 40 characters
  struct Row {
    const char* legend;
    int max;
    std::wstring start;
    int caretLeft;  // caret moves left before the keys
    EnumInput mode;
    const char* keys;
    std::wstring text;
    int caret;
  } const rows[] = {
      {"full: a letter in the middle is refused, the tail stays", 8, L"abcdefgh", 4, INPUT_LOWER, "9",
       L"abcdefgh", 4},
      {"one short: the letter goes in, its repeated tap replaces it", 8, L"abcdefg", 3, INPUT_LOWER, "99",
       L"abcdxefg", 5},
      {"longer than the maximum: a letter is refused", 10, longName, 0, INPUT_LOWER, "9", longName, 40},
      {"longer: the refused tap's repeat takes no letter of the name back", 10, longName, 0, INPUT_LOWER,
       "999", longName, 40},
      {"longer: capitals, digits and a space are refused alike", 10, longName, 0, INPUT_UPPER, "2.0",
       longName, 40},
      {"longer: a digit is refused", 10, longName, 0, INPUT_DIGITS, "5", longName, 40},
      {"longer: Delete still deletes, and the next letter is still refused", 10, longName, 0, INPUT_LOWER,
       "D.9", longName.substr(0, 39), 39},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    input_->SetMaxCount(r.max);
    input_->SetText(r.start.c_str());
    input_->SetMethod(r.mode);
    platform::clock::AdvanceMs(5000);
    for (int i = 0; i < r.caretLeft; ++i) Press(kCaretLeft);
    Keys(r.keys);
    EXPECT_EQ(input_->GetText(), r.text);
    EXPECT_EQ(input_->GetEditLine()->GetCaret(), r.caret);
  }
  // A word of the candidates goes in as far as there is room, at the caret.
  input_->SetMaxCount(3);
  input_->SetText(L"ab");
  EXPECT_TRUE(input_->GetEditLine()->Insert(L"\u8425\u5730"));  // 营地
  EXPECT_EQ(input_->GetText(), L"ab\u8425");
  EXPECT_FALSE(input_->GetEditLine()->Insert(L"x"));
  EXPECT_EQ(input_->GetText(), L"ab\u8425");
}

// A key the maximum keeps out, whole or in part, lights the counter's
// plate amber; the next change of the text or the end of its moment puts
// it out.  Keys that fit never light it.
TEST(TextInputFullSign, ARefusedKeyLightsTheCounterForAMoment) {
  guitest::AppScope app;
  ASSERT_TRUE(app.created);
  platform::testing::TempDeviceRoot device;
  platform::clock::SetManual(true);
  ImeShutdown();
  {
    CTextInput input;
    input.Create(nullptr, RECT{0, 0, 240, 320});
    input.SetMethod(INPUT_LOWER);
    input.SetMaxCount(4);
    HDC dc = app.frame->GetActiveDC();
    const uint16_t* px = app.frame->GetBufferByDC(dc);
    auto lit = [&] {
      input.Paint(dc);
      return px[6 * app.frame->GetFrameWidth() + 232] == guitest::To565(RGB(255, 200, 61));
    };
    auto pump = [] {
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.hwnd == nullptr && m.message == CTimer::kRearmRequest)
          CTimer::ServeRearmRequest();
        else
          DispatchMessage(&m);
      }
    };
    auto key2 = [&input] {  // "a" on the panel's key 2, a first tap
      platform::clock::AdvanceMs(1500);
      input.GetModePanel()->GetButton(6)->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    };
    const struct {
      const char* legend;
      std::wstring start;
      std::function<void()> act;
      std::wstring text;
      bool sign;
    } rows[] = {
        {"a letter into a full line is refused", L"abcd", key2, L"abcd", true},
        {"a word cut to the room left", L"abc", [&input] { input.GetEditLine()->Insert(L"\u8425\u5730"); },
         L"abc\u8425", true},
        {"a letter that fits", L"abc", key2, L"abca", false},
        {"a word that fits", L"ab", [&input] { input.GetEditLine()->Insert(L"\u8425\u5730"); },
         L"ab\u8425\u5730", false},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(r.legend);
      input.SetText(r.start.c_str());
      r.act();
      EXPECT_EQ(input.GetText(), r.text);
      EXPECT_EQ(input.IsFullSignShown() != 0, r.sign);
      EXPECT_EQ(lit(), r.sign);
    }
    // Lit, then put out by its moment's end, or by a deletion before it.
    input.SetText(L"abcd");
    key2();
    ASSERT_TRUE(lit());
    for (int t = 0; t < CTextInput::kFullSignMs - 20; t += 10) {
      platform::clock::AdvanceMs(10);
      pump();
    }
    EXPECT_TRUE(lit()) << "still within its moment";
    for (int t = 0; t < 40; t += 10) {
      platform::clock::AdvanceMs(10);
      pump();
    }
    EXPECT_FALSE(lit());
    key2();
    ASSERT_TRUE(lit());
    input.GetModePanel()->GetButton(kDelete)->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    EXPECT_EQ(input.GetText(), L"abc");
    EXPECT_FALSE(lit());
  }
  ImeShutdown();
  platform::clock::SetManual(false);
}

TEST_F(TextInputTest, ModeCycleSkipsDisabledModes) {
  for (int m = 0; m < 6; ++m) input_->SetEnable(EnumInput(m), m == INPUT_DIGITS || m == INPUT_LOWER);
  input_->SetMethod(INPUT_DIGITS);
  input_->MessageDispatch(WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(input_->GetMethod(), INPUT_LOWER);
  EXPECT_EQ(input_->MessageDispatch(WM_KEYUP, VK_F1, 0), 1);
  input_->MessageDispatch(WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(input_->GetMethod(), INPUT_DIGITS);
  input_->MessageDispatch(WM_KEYDOWN, VK_F2, 0);
  EXPECT_EQ(input_->GetMethod(), INPUT_LOWER);
  Press(kHash);
  EXPECT_EQ(input_->GetMethod(), INPUT_DIGITS);
}

TEST_F(TextInputTest, AModeChangeDropsTheComposition) {
  input_->SetMethod(INPUT_PINYIN);
  Keys("22");
  ASSERT_EQ(Composition(), L"b");
  input_->MessageDispatch(WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(input_->GetMethod(), INPUT_STROKE);
  EXPECT_EQ(Composition(), L"");
  EXPECT_EQ(List()->GetCount(), 0);
  std::wstring facade;
  ImeGetComposition(&facade);
  EXPECT_EQ(facade, L"");
}

// Leaving the entry (its OnHide) takes nothing of a composition, and the
// next entry starts without it, without the grid and with a first tap.
TEST_F(TextInputTest, LeavingTheEntryDropsWhatIsNotInTheLine) {
  input_->SetMethod(INPUT_PINYIN);
  input_->SetText(L"ab");
  Keys("22.33.444");  // b e i
  ASSERT_EQ(Composition(), L"bei");
  ASSERT_GT(List()->GetCount(), 0);
  input_->GetContainer()->SetActiveControl(input_->GetCandidateBar(), 0);
  input_->OnHide(0);
  EXPECT_EQ(input_->GetText(), L"ab");
  EXPECT_EQ(Composition(), L"");
  EXPECT_EQ(List()->GetCount(), 0);
  std::wstring facade;
  ImeGetComposition(&facade);
  EXPECT_EQ(facade, L"");
  EXPECT_EQ(input_->GetContainer()->GetActiveControl(), input_->GetModePanel()) << "the keys back on the panel";
  input_->OnShow(0);
  Keys("22");
  EXPECT_EQ(Composition(), L"b") << "composed from empty";

  // A tap just before leaving is not repeated by the first tap after it.
  input_->SetMethod(INPUT_LOWER);
  input_->SetText(L"");
  platform::clock::AdvanceMs(5000);
  Keys("22");
  ASSERT_EQ(input_->GetText(), L"b");
  input_->OnHide(0);
  input_->OnShow(0);
  Keys("2");
  EXPECT_EQ(input_->GetText(), L"ba");
  // Nor does the symbol grid stay open.
  Press(kStar);
  ASSERT_TRUE(input_->GetSymbolGrid()->GetStateVisable());
  input_->OnHide(0);
  EXPECT_FALSE(input_->GetSymbolGrid()->GetStateVisable());
  EXPECT_EQ(input_->GetContainer()->GetActiveControl(), input_->GetModePanel());
}

TEST_F(TextInputTest, SymbolGridInsertsOrLeavesWithF3) {
  input_->SetText(L"N47");
  Press(kStar);
  EXPECT_TRUE(input_->GetSymbolGrid()->GetStateVisable());
  EXPECT_EQ(input_->GetContainer()->GetActiveControl(), input_->GetSymbolGrid());
  EXPECT_EQ(input_->MessageDispatch(WM_KEYUP, VK_F3, 0), 1) << "F3 closes the grid, not the text entry";
  EXPECT_EQ(input_->GetText(), L"N47");
  EXPECT_FALSE(input_->GetSymbolGrid()->GetStateVisable());
  EXPECT_EQ(input_->GetContainer()->GetActiveControl(), input_->GetModePanel());
  // Without the grid F3 is left to the field that shows the text entry.
  EXPECT_EQ(input_->MessageDispatch(WM_KEYUP, VK_F3, 0), 0);

  Press(kStar);
  input_->MessageDispatch(WM_KEYDOWN, VK_RIGHT, 0);
  input_->MessageDispatch(WM_KEYUP, VK_RIGHT, 0);
  input_->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(input_->GetText(), L"N47,");
  EXPECT_FALSE(input_->GetSymbolGrid()->GetStateVisable());
}

TEST(TextInputDictionaries, AMissingOrDamagedDictionaryIsSaidInTheBar) {
  guitest::AppScope app;
  ASSERT_TRUE(app.created);
  platform::clock::SetManual(true);
  for (const bool damaged : {false, true}) {
    platform::testing::TempDeviceRoot device;
    if (damaged) {
      std::filesystem::create_directories(device.Host("APP/Ime"));
      std::filesystem::copy_file(std::string(CORVANE_FTCORE_DATA) + "/chinese.ftd", device.Host("APP/Ime/chinese.ftd"));
      std::filesystem::resize_file(device.Host("APP/Ime/chinese.ftd"), 4096);
    }
    for (const int language : {0, 1}) {
      SCOPED_TRACE(std::string(damaged ? "damaged" : "missing") + (language ? ", English" : ", Chinese"));
      app.frame->SetLanguageID(language);
      ImeShutdown();
      CTextInput input;
      input.Create(nullptr, RECT{0, 0, 240, 320});
      CCandidateBar* bar = input.GetCandidateBar();
      input.SetMethod(INPUT_PINYIN);
      EXPECT_EQ(bar->GetNotice(), language ? L"dictionary unavailable" : L"\u8bcd\u5e93\u4e0d\u53ef\u7528");
      input.SetMethod(INPUT_ENGLISH);
      EXPECT_EQ(bar->GetNotice(), L"") << "the English words are built in";
      // The letter modes keep working.
      input.SetMethod(INPUT_LOWER);
      EXPECT_EQ(bar->GetNotice(), L"");
      platform::clock::AdvanceMs(2000);
      input.GetModePanel()->GetButton(6)->MessageDispatch(WM_KEYUP, VK_RETURN, 0);  // key 2: "a"
      EXPECT_EQ(input.GetText(), L"a");
    }
  }
  app.frame->SetLanguageID(0);
  ImeShutdown();
  platform::clock::SetManual(false);
}

TEST(TextInputEditLine, CaretLineCountsDisplayLinesToTheCaret) {
  auto tenPerLine = [](const wchar_t* text, int) { return static_cast<int>(std::min<size_t>(10, wcslen(text))); };
  const std::wstring text(95, L'x');
  struct Row {
    int caret, line;
  } rows[] = {{0, 0}, {1, 1}, {10, 1}, {11, 2}, {60, 6}, {95, 10}, {200, 10}};
  for (const Row& r : rows)
    EXPECT_EQ(CInputEditLine::LinesToCaret(text, r.caret, tenPerLine, 0), r.line) << r.caret;
  // The paint starts at max(L - 3, 0): line 3 for a caret after the 60th.
  EXPECT_EQ(std::max(CInputEditLine::LinesToCaret(text, 60, tenPerLine, 0) - 3, 0), 3);
}

TEST(TextInputEnglish, LanguageOneNeverCyclesToChineseModes) {
  guitest::AppScope app;
  ASSERT_TRUE(app.created);
  app.frame->SetLanguageID(1);
  platform::testing::TempDeviceRoot device;
  ImeShutdown();
  {
    CTextInput input;
    input.Create(nullptr, RECT{0, 0, 240, 320});
    EXPECT_EQ(input.GetMethod(), INPUT_ENGLISH);
    for (int i = 0; i < 12; ++i) {
      input.MessageDispatch(WM_KEYDOWN, i % 3 ? VK_F1 : VK_F2, 0);
      EXPECT_NE(input.GetMethod(), INPUT_PINYIN);
      EXPECT_NE(input.GetMethod(), INPUT_STROKE);
    }
  }
  ImeShutdown();
}

TEST(TextInputCandidates, PagesFollowWhatFitsTheLine) {
  auto font = guitest::FontRoot();
  if (!font) GTEST_SKIP() << "no system CJK font";
  guitest::AppScope app;
  ASSERT_TRUE(app.created);
  FT_SetFontPath(guitest::kFontPath);
  CCandidateBar bar;
  bar.Create(nullptr, RECT{0, 87, 240, 129});
  bar.SetComposition(L"zhong");
  for (int i = 0; i < 30; ++i) bar.AddCandidate(L"\u4E2D\u6587");
  bar.AddCandidate(L"");  // ignored
  CCandidateList* list = bar.GetList();
  ASSERT_EQ(list->GetCount(), 30);
  bar.OnFocus();
  bar.Paint(app.frame->GetActiveDC());
  // Step right until the page turns: the first page held that many.
  int perPage = 0;
  while (list->GetPageFirst() == 0 && list->GetCurrent() < 29) {
    bar.MessageDispatch(WM_KEYDOWN, VK_RIGHT, 0);
    bar.Paint(app.frame->GetActiveDC());
    ++perPage;
  }
  ASSERT_GT(perPage, 1);
  ASSERT_LT(perPage, 30);
  EXPECT_EQ(list->GetPageFirst(), perPage);
  // Left from a page's first candidate goes back a page.
  bar.MessageDispatch(WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(list->GetPageFirst(), 0);
  EXPECT_EQ(list->GetCurrent(), perPage - 1);
  // Whole pages forward and back.
  bar.NextPage();
  EXPECT_EQ(list->GetPageFirst(), perPage);
  EXPECT_EQ(list->GetCurrent(), perPage);
  bar.Paint(app.frame->GetActiveDC());
  bar.NextPage();
  EXPECT_EQ(list->GetPageFirst(), 2 * perPage);
  bar.PrevPage();
  bar.PrevPage();
  EXPECT_EQ(list->GetPageFirst(), 0);
  EXPECT_EQ(list->GetCurrent(), 0);
  bar.PrevPage();
  EXPECT_EQ(list->GetPageFirst(), 0);
  // Setting a composition empties the candidates.
  bar.SetComposition(nullptr);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(bar.IsStorFocus(), 0);
}

}  // namespace
