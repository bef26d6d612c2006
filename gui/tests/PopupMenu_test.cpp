// Popup menus: geometry, backdrop, slide-in, rows and the keys that end a
// menu, run on a scripted queue through the owner's ShowMenu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "PopupMenu.h"

namespace {

using guitest::AppScope;
using guitest::To565;

// Opens popup menus through their owner window and checks geometry, painting, keys and the command
// handed back. Showing a menu blocks until it closes, so a test queues its keys beforehand and
// looks at the open menu from the frame's message hook. A pause hook photographs the screen at
// each pause, which turns the slide-in into a list of frames that can be checked afterwards. Each
// skin part has its own flat colour, so one pixel tells which part was painted there. Coordinates
// are written for a 240 by 320 frame, which the fixture asserts.
constexpr COLORREF kWindow = RGB(200, 100, 48);
constexpr COLORREF kBox = RGB(0, 128, 0);
constexpr COLORREF kUp = RGB(255, 0, 255);
constexpr COLORREF kDown = RGB(0, 255, 255);
constexpr COLORREF kRow = RGB(240, 240, 240);
constexpr COLORREF kFocused = RGB(0, 0, 255);
constexpr COLORREF kDisabled = RGB(128, 0, 0);
constexpr COLORREF kFooter = RGB(255, 255, 0);

// Keeps each style key beside its bitmap, so applying the skin is one loop over the list. The
// bitmaps belong to the styler and are deleted with it; the menu gets only their handles.
class MenuStyler : public CEmptySkinStyler {
 public:
  MenuStyler() {
    const std::pair<unsigned long, COLORREF> keys[] = {{STYLE_MENU_BOX, kBox},       {STYLE_MENU_UP_ARROW, kUp},
                                                       {STYLE_MENU_DOWN_ARROW, kDown}, {STYLE_MENU_ROW, kRow},
                                                       {STYLE_MENU_ROW_FOCUSED, kFocused}, {STYLE_MENU_ROW_DISABLED, kDisabled},
                                                       {STYLE_MENU_FOOTER, kFooter}};
    for (const auto& k : keys) bitmaps.push_back({k.first, guitest::SolidBitmap(k.second)});
  }
  ~MenuStyler() override {
    for (const auto& b : bitmaps) DeleteObject(b.second);
  }
  void ApplyPopupMenuSkin(CWidget* w) override {
    ++applied;
    for (const auto& b : bitmaps) w->SetStyle(b.first, reinterpret_cast<uintptr_t>(b.second));
  }
  void ReleasePopupMenuSkin() override { ++released; }
  std::vector<std::pair<unsigned long, HBITMAP>> bitmaps;
  int applied = 0, released = 0;
};

class MenuWnd : public CUWnd {
 public:
  MenuWnd() { SetStyle(STYLE_FILL_COLOR, kWindow); }
  // The owner's answer decides whether a menu opens. With createResult 0 no entries are handed
  // over and the refusal is returned; otherwise the menu is given the vector's storage and length,
  // so a test fills items before opening.
  int CreateMenu() override {
    ++creates;
    if (createResult) SetMenuData(items.data(), static_cast<int>(items.size()));
    return createResult;
  }
  // The cast makes a menu closed without a choice readable: the largest unsigned value is recorded
  // as -1.
  void OnMenuCommand(unsigned int c) override { commands.push_back(static_cast<int>(c)); }
  void ReleaseMenuResource() override { ++releases; }
  std::vector<MenuItem> items;
  std::vector<int> commands;
  int createResult = 1, creates = 0, releases = 0;
};

// Stands in for a control of the owner window. It draws nothing and answers 0 to each message,
// recording only key presses, so a test can see which keys got past the menu.
class KeyCounter : public CControl {
 public:
  int Paint(HDC) override { return 1; }
  int MessageDispatch(UINT m, WPARAM w, LPARAM) override {
    if (m == WM_KEYDOWN) keyDowns.push_back(static_cast<int>(w));
    return 0;
  }
  std::vector<int> keyDowns;
};

// Row i, counted from 0, shows the number i + 1 and carries command 100 + i, so choosing the
// second row gives 101. The default of -1 matches no row and leaves them all enabled.
std::vector<MenuItem> Rows(int n, int disabledRow = -1) {
  std::vector<MenuItem> v;
  for (int i = 0; i < n; ++i) v.push_back(MenuItem{nullptr, L"Row " + std::to_wstring(i + 1), 100 + i, i == disabledRow});
  return v;
}

// Record is static so that its plain address can serve as the pause hook, and its data is static
// for the same reason. Each call adds one entry to both lists, so shots[k] is the screen during
// the pause ms[k].
struct Pauses {
  static IUMainFrame* frame;
  static std::vector<std::vector<uint16_t>> shots;
  static std::vector<DWORD> ms;
  static void Record(DWORD m) {
    ms.push_back(m);
    shots.push_back(guitest::ScreenPixels(frame->GetScreenDC()));
  }
};
IUMainFrame* Pauses::frame = nullptr;
std::vector<std::vector<uint16_t>> Pauses::shots;
std::vector<DWORD> Pauses::ms;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scope_.created, 1);
    frame_ = scope_.frame;
    frame_->styler = &styler_;
    W_ = frame_->GetFrameWidth();
    H_ = frame_->GetFrameHeight();
    ASSERT_EQ(W_, 240);
    ASSERT_EQ(H_, 320);
    guitest::DrainQueue();
    Pauses::frame = frame_;
    // The lists are static and outlive a test; without clearing, frames of an earlier menu would
    // be counted in this one.
    Pauses::shots.clear();
    Pauses::ms.clear();
    gui::SetPauseHook(&Pauses::Record);
    wnd_.PreShow();
    frame_->mng.active = &wnd_;
    wnd_.Invalidate(1);
  }
  void TearDown() override {
    // Removed before the application goes down, so no later pause calls Record with a frame that
    // is gone.
    gui::SetPauseHook(nullptr);
    guitest::DrainQueue();
  }
  void Post(UINT m, WPARAM w = 0, LPARAM l = 0) { PostMessage(scope_.app->GetWnd(), m, w, l); }
  std::vector<uint16_t> Screen() { return guitest::ScreenPixels(frame_->GetScreenDC()); }
  // Runs `inside` once the menu is up (on a message of the test's own).
  void WhileOpen(std::function<void()> inside) {
    // Replaces any earlier hook of the frame. The message is queued, so this has to come before
    // the key that closes the menu.
    frame_->onMessage = [inside](UINT m, WPARAM, LPARAM) {
      if (m == WM_USER + 9) inside();
    };
    Post(WM_USER + 9);
  }
  // 10 ms slide-in pauses seen so far.
  size_t SlideFrames() const { return static_cast<size_t>(std::count(Pauses::ms.begin(), Pauses::ms.end(), 10u)); }

  AppScope scope_;
  guitest::TestFrame* frame_ = nullptr;
  MenuStyler styler_;
  MenuWnd wnd_;
  int W_ = 0, H_ = 0;
};

TEST_F(MenuTest, GeometryOfThreeAndNineRows) {
  // Both boxes are centred on the 320-pixel height. Three rows need 6 above, 86 for the rows (two
  // steps of 30 and one height of 26), 6 below and a footer of 22, together 120. Nine rows show
  // only six: 18 for the upper arrow, 176 of rows, 22 for the lower arrow and 22 of footer make
  // 238.
  const struct {
    int n;
    RECT box;
    int firstRowTop;
    bool arrows;
  } cases[] = {{3, {24, 100, 216, 220}, 106, false}, {9, {24, 41, 216, 279}, 59, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    wnd_.items = Rows(c.n);
    wnd_.commands.clear();
    WhileOpen([&] {
      CPopupMenuList* list = wnd_.GetMenuWnd()->GetList();
      const RECT box = list->GetBoxRect();
      EXPECT_EQ(box.left, c.box.left);
      EXPECT_EQ(box.top, c.box.top);
      EXPECT_EQ(box.right, c.box.right);
      EXPECT_EQ(box.bottom, c.box.bottom);
      const auto& rows = list->GetRowRects();
      ASSERT_EQ(rows.size(), size_t(std::min(c.n, 6)));
      for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].top, c.firstRowTop + 30 * int(k));
        EXPECT_EQ(rows[k].bottom - rows[k].top, 26);
        EXPECT_EQ(rows[k].left, 30);
        EXPECT_EQ(rows[k].right, 210);
      }
      const auto s = Screen();
      auto at = [&](int x, int y) { return s[size_t(y * W_ + x)]; };
      EXPECT_EQ(at(rows[0].left + 2, rows[0].top + 2), To565(kFocused));
      EXPECT_EQ(at(rows[1].left + 2, rows[1].top + 2), To565(kRow));
      EXPECT_EQ(at(box.left + 2, box.top + 2), To565(kBox));
      // Without arrows the same heights fall on rows 1 and 3, so the pixel is taken at 26, in the
      // strip between the box's edge at 24 and the rows at 30, where the box colour must show.
      const int x = c.arrows ? 120 : 26;  // the arrows' centre, beside the rows
      EXPECT_EQ(at(x, box.top + 9), To565(c.arrows ? kUp : kBox));
      EXPECT_EQ(at(x, box.bottom - 31), To565(c.arrows ? kDown : kBox));
      // The footer is no row: a bar across the whole box (the rows keep
      // 6 pixels off its sides) with the menu key's sign in its left third.
      const RECT foot = list->FooterRect();
      EXPECT_TRUE(foot.left == box.left && foot.right == box.right && foot.top == box.bottom - 22 &&
                  foot.bottom == box.bottom);
      for (int fx : {box.left, 120, box.right - 1}) EXPECT_EQ(at(fx, box.bottom - 11), To565(kFooter)) << fx;
      // The box is 192 wide; less 6 at each side that is 180, so the left third ends at 24 + 6 +
      // 60 = 90. The key sign ends 6 pixels before it, at 84.
      const int third = box.left + 6 + (box.right - box.left - 12) / 3;
      EXPECT_EQ(at(third - 6 - kMenuKeyWidth + 2, box.bottom - 11 - kMenuKeyHeight / 2 + 1), To565(kMenuKeyFace));
      EXPECT_EQ(at(third - 6 - kMenuKeyWidth / 2, box.bottom - 11), To565(kMenuKeyBars)) << "the middle bar";
    });
    // Queued first, because the next call opens the menu through the owner's own key handling and
    // returns only when the menu has closed.
    Post(WM_KEYUP, VK_F3);
    EXPECT_EQ(wnd_.MessageProc(WM_KEYUP, VK_F4, 0), 1);
    EXPECT_EQ(wnd_.commands, std::vector<int>{-1});
    EXPECT_EQ(wnd_.GetMenuWnd(), nullptr);
    EXPECT_EQ(wnd_.GetTopWnd(), &wnd_);
  }
  // One skin applied and one released for each of the two menus.
  EXPECT_EQ(styler_.applied, 2);
  EXPECT_EQ(styler_.released, 2);
}

TEST_F(MenuTest, NineRowsWrapAndScroll) {
  wnd_.items = Rows(9);
  std::vector<int> seen;
  // Two messages probe different things: the first the current row, the second the first visible
  // row. Queued after a key, each sees the state that key left.
  frame_->onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m == WM_USER + 9) seen.push_back(wnd_.GetMenuWnd()->GetList()->GetCurIndex());
    if (m == WM_USER + 10) seen.push_back(wnd_.GetMenuWnd()->GetList()->GetTopRow());
  };
  Post(WM_KEYDOWN, VK_UP);  // row 1 -> row 9
  Post(WM_USER + 9);
  Post(WM_USER + 10);
  Post(WM_KEYDOWN, VK_DOWN);  // row 9 -> row 1
  Post(WM_USER + 9);
  Post(WM_USER + 10);
  Post(WM_KEYUP, VK_RETURN);
  wnd_.ShowMenu();
  // Up from the first row wraps to index 8 and scrolls so that row 3 is at the top, as six of nine
  // rows fit. Down wraps back to index 0 and top row 0.
  EXPECT_EQ(seen, (std::vector<int>{8, 3, 0, 0}));
  EXPECT_EQ(wnd_.commands, std::vector<int>{100});
  EXPECT_EQ(wnd_.releases, 1);
}

TEST_F(MenuTest, BackdropIsTheScreenDarkenedAndTheRowsSlideInOnce) {
  wnd_.items = Rows(3);
  const auto before = Screen();
  ASSERT_EQ(before[0], To565(kWindow));
  size_t framesAtSecondPaint = 0;
  std::vector<uint16_t> afterMove;
  frame_->onMessage = [&](UINT m, WPARAM, LPARAM) {
    if (m == WM_USER + 9) {
      // Taken after the Down key has made the menu paint again; any further slide frames would
      // raise the count above 13.
      framesAtSecondPaint = SlideFrames();
      afterMove = Screen();
    }
  };
  Post(WM_KEYDOWN, VK_DOWN);
  Post(WM_USER + 9);
  Post(WM_KEYUP, VK_F3);
  wnd_.ShowMenu();

  // 13 frames; row i starts 120 * (i + 1) to the right and moves 30 a step.
  ASSERT_EQ(SlideFrames(), 13u);
  const int rowTop = 106;
  // The third row decides the length: it starts 360 to the right and needs twelve steps of 30,
  // which with the starting frame makes 13. The first row has arrived by step 4. The slide frames
  // must be the first pauses recorded, as they are looked up by step number.
  for (int s = 0; s < 13; ++s) {
    const auto& shot = Pauses::shots[size_t(s)];
    for (int i = 0; i < 3; ++i) {
      const int x = 30 + std::max(0, 120 * (i + 1) - 30 * s);
      const int y = rowTop + 30 * i + 2;
      // A row may still be wholly off the screen: the second starts at 270 and first shows at step
      // 2, the third starts at 390 and first shows at step 6, both at 210.
      if (x >= W_) continue;
      const uint16_t row = To565(i == 0 ? kFocused : kRow);
      EXPECT_EQ(shot[size_t(y * W_ + x)], row) << "step " << s << " row " << i;
      if (x > 30) {
        // The pixel just left of a moving row must not have its colour, which pins the row's edge
        // exactly and shows that the previous step left no trail.
        EXPECT_NE(shot[size_t(y * W_ + x - 1)], row) << "step " << s << " row " << i;
      }
    }
  }
  EXPECT_EQ(framesAtSecondPaint, 13u) << "a repaint of the same menu is not animated";
  ASSERT_FALSE(afterMove.empty());
  EXPECT_EQ(afterMove[size_t((rowTop + 32) * W_ + 32)], To565(kFocused)) << "the cursor moved to row 2";
  EXPECT_EQ(afterMove[size_t((rowTop + 2) * W_ + 32)], To565(kRow));

  // Outside the box: the screen blended with black at 160 of 255.
  const uint16_t dark = afterMove[5 * W_ + 5];
  // Splits the 16-bit pixel into 5 bits of red, 6 of green and 5 of blue. Black at 160 leaves 95
  // parts of 255 in each channel; the blend may round differently, hence the tolerance of one
  // step.
  const int r = dark >> 11, g = (dark >> 5) & 63, b = dark & 31;
  const uint16_t w = To565(kWindow);
  const int er = (w >> 11) * 95 / 255, eg = ((w >> 5) & 63) * 95 / 255, eb = (w & 31) * 95 / 255;
  EXPECT_LE(std::abs(r - er), 1);
  EXPECT_LE(std::abs(g - eg), 1);
  EXPECT_LE(std::abs(b - eb), 1);
  EXPECT_EQ(Screen()[5 * W_ + 5], To565(kWindow)) << "the owner repainted without the menu";
}

TEST_F(MenuTest, DisabledRowIsGreyAndChoosesNothing) {
  wnd_.items = Rows(3, 1);
  // Disables the remaining rows too, so the menu has no row to stand on and the Return below meets
  // no enabled entry.
  for (auto& it : wnd_.items) it.disabled = 1;
  WhileOpen([&] {
    const auto s = Screen();
    EXPECT_EQ(s[size_t((136 + 2) * W_ + 32)], To565(kDisabled));
  });
  Post(WM_KEYUP, VK_RETURN);  // on a disabled row: nothing
  Post(WM_KEYUP, VK_F3);
  wnd_.ShowMenu();
  // A single -1 proves both points: Return neither sent a command nor closed the menu, and the
  // back key then did.
  EXPECT_EQ(wnd_.commands, std::vector<int>{-1});
}

TEST_F(MenuTest, KeysThatEndTheMenu) {
  struct Case {
    const char* what;
    std::vector<std::pair<UINT, WPARAM>> keys;
    int command;
    bool mainPage;
    bool ownerGetsF5;
  };
  const Case cases[] = {
      {"return on row 2", {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_RETURN}}, 101, false, false},
      {"back", {{WM_KEYUP, VK_F3}}, -1, false, false},
      {"menu key", {{WM_KEYUP, VK_F4}}, -1, true, false},
      {"VK_F5", {{WM_KEYDOWN, VK_F5}}, -1, false, true},
      {"Escape, as the back key", {{WM_KEYDOWN, VK_ESCAPE}, {WM_KEYUP, VK_ESCAPE}}, -1, false, false},
  };
  // The owner's controls see what the menu lets through.
  KeyCounter counter;
  // Added as the active control, so a key passed on to the owner arrives here and can be counted.
  wnd_.AddControl(&counter);
  wnd_.SetActiveControl(&counter, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wnd_.items = Rows(3);
    wnd_.commands.clear();
    counter.keyDowns.clear();
    for (const auto& k : c.keys) Post(k.first, k.second);
    EXPECT_EQ(wnd_.ShowMenu(), 1);
    EXPECT_EQ(wnd_.commands, std::vector<int>{c.command});
    // The request for the main page is posted rather than handled in the menu, so it is still
    // queued once the menu has closed. Draining also keeps it out of the next case.
    const auto q = guitest::DrainQueue();
    const bool posted = std::any_of(q.begin(), q.end(), [](const MSG& m) { return m.message == UM_MAIN_PAGE; });
    EXPECT_EQ(posted, c.mainPage);
    EXPECT_EQ(std::count(counter.keyDowns.begin(), counter.keyDowns.end(), VK_F5), c.ownerGetsF5 ? 1 : 0)
        << "VK_F5 goes on to the owner";
  }
}

// The menu opens on its first enabled entry that deletes nothing; with
// none, on no entry: Return then does nothing and Down picks the first
// enabled entry.
TEST_F(MenuTest, OpensOnTheFirstEnabledEntryThatDeletesNothing) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> rows;  // disabled, destructive
    int current;
    int command;  // Return, then (when nothing was current) Down and Return
  };
  // In the first case entry 0 deletes something, so the menu opens on index 1 and Return gives
  // 101. In the last one the only enabled entry deletes something: nothing is current, the first
  // Return is ignored, Down moves to index 2 and the second Return gives 102.
  const Case cases[] = {
      {"a delete entry first", {{0, 1}, {0, 0}, {0, 0}}, 1, 101},
      {"disabled entries first", {{1, 0}, {1, 0}, {0, 0}}, 2, 102},
      {"only a delete entry enabled", {{1, 0}, {1, 0}, {0, 1}}, -1, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wnd_.items = Rows(static_cast<int>(c.rows.size()));
    for (size_t i = 0; i < c.rows.size(); ++i) {
      wnd_.items[i].disabled = c.rows[i].first;
      wnd_.items[i].destructive = c.rows[i].second;
    }
    wnd_.commands.clear();
    // -2 is not an index the cases expect, so a lambda that never ran cannot pass for "no entry",
    // which is -1.
    int current = -2;
    WhileOpen([&] { current = wnd_.GetMenuWnd()->GetList()->GetCurIndex(); });
    Post(WM_KEYUP, VK_RETURN);
    if (c.current < 0) {
      Post(WM_KEYDOWN, VK_DOWN);
      Post(WM_KEYUP, VK_RETURN);
    }
    wnd_.ShowMenu();
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(wnd_.commands, std::vector<int>{c.command});
  }
}

// A closed menu leaves the screen as it was, also over a window whose
// paint leaves parts of the screen alone.
TEST_F(MenuTest, ClosedMenuLeavesNoPartOfItself) {
  // Set without repainting, so the screen still shows the fill from SetUp. The window's own paint
  // no longer covers the whole area, so the pixels under the menu have to be put back some other
  // way.
  wnd_.SetStyle(STYLE_NO_BACKGROUND, 1);
  const auto before = Screen();
  wnd_.items = Rows(3);
  Post(WM_KEYUP, VK_F3);
  wnd_.ShowMenu();
  EXPECT_EQ(Screen(), before);
}

// A modal window's menu stacks on the active window; the menu key inside
// it closes it and never opens the active window's own menu.
TEST_F(MenuTest, MenuKeyInTheMenuOfAModalWindow) {
  // Three key releases drive two nested loops: the first opens the modal window's menu, the second
  // closes it, and the third ends the modal window itself, whose result is -1.
  MenuWnd modal;
  modal.items = Rows(3);
  Post(WM_KEYUP, VK_F4);  // opens the modal window's menu
  Post(WM_KEYUP, VK_F4);  // closes it
  Post(WM_KEYUP, VK_F3);  // ends the modal window
  EXPECT_EQ(modal.DoModal(), -1);
  EXPECT_EQ(modal.commands, std::vector<int>{-1});
  EXPECT_EQ(wnd_.creates, 0) << "no menu of the active window";
  EXPECT_TRUE(wnd_.commands.empty());
  EXPECT_EQ(wnd_.GetTopWnd(), &wnd_);
}

TEST_F(MenuTest, NoMenuWhenCreateMenuRefusesButTheWindowIsRepainted) {
  wnd_.createResult = 0;
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  RECT all = {0, 0, W_, H_};
  // Both surfaces are blackened so that the window colour found at the end can only come from a
  // new paint, not from what SetUp left there.
  FillRect(frame_->GetDC(), &all, black);
  FillRect(frame_->GetScreenDC(), &all, black);
  DeleteObject(black);
  EXPECT_EQ(wnd_.ShowMenu(), 1);
  EXPECT_EQ(wnd_.creates, 1);
  EXPECT_TRUE(wnd_.commands.empty());
  // Nothing was created, so there is nothing to release; the call still answers 1.
  EXPECT_EQ(wnd_.releases, 0);
  EXPECT_FALSE(Pauses::ms.empty()) << "shown through a transition";
  EXPECT_EQ(Screen()[0], To565(kWindow));
}

TEST_F(MenuTest, FooterCaptionFollowsTheLanguage) {
  auto root = guitest::FontRoot();
  if (!root) GTEST_SKIP() << guitest::kSystemFont << " is not installed";
  ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
  // Comes to 90, 198, 210, 220: the footer of the three-row box, from the end of its left third to
  // 6 pixels before the right side.
  const RECT text = {24 + 6 + 180 / 3, 220 - 22, 216 - 6, 220};  // beside the key sign
  for (int lang : {0, 1, 2}) {
    SCOPED_TRACE(lang);
    frame_->SetLanguageID(lang);
    wnd_.items = Rows(3);
    std::vector<uint16_t> got;
    std::string dump;
    WhileOpen([&] {
      dump = DescribeAsJson(*wnd_.GetMenuWnd());
      // Copied from the frame's memory DC while the menu is up, as later drawing may overwrite it.
      // Rows are W_ pixels apart, hence the index y * W_ + x.
      const uint16_t* saved = frame_->GetBufferByDC(frame_->GetMemDC());
      for (int y = text.top; y < text.bottom; ++y)
        for (int x = text.left; x < text.right; ++x) got.push_back(saved[y * W_ + x]);
    });
    Post(WM_KEYUP, VK_F3);
    wnd_.ShowMenu();
    // The same caption drawn by hand over the footer colour, white.
    HDC dc = frame_->GetActiveDC();
    // The reference uses the same rectangle, font size and format on the same background, so equal
    // text gives equal pixels, smoothed edges included, and the two copies can be compared
    // exactly.
    HBRUSH brush = CreateSolidBrush(kFooter);
    FillRect(dc, &text, brush);
    DeleteObject(brush);
    FT_SetTextColor(kFooterText);
    FT_SetFontSize(17, 17);
    FT_DrawText(dc, lang == 1 ? L"Go to Main" : L"进入主菜单", -1, text, 9);
    const uint16_t* ref = frame_->GetBufferByDC(dc);
    std::vector<uint16_t> want;
    for (int y = text.top; y < text.bottom; ++y)
      for (int x = text.left; x < text.right; ++x) want.push_back(ref[y * W_ + x]);
    EXPECT_TRUE(got == want);
    // The texts dump names the caption as the menu window's, never a row.
    const std::string caption = lang == 1 ? "Go to Main" : "进入主菜单";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(dump.rfind("{\"kind\":\"window\",\"texts\":[\"" + caption + "\"]", 0), 0u) << dump;
    EXPECT_EQ(dump.find("\"menu-item\",\"texts\":[\"" + caption), std::string::npos) << dump;
    // Guards the comparison above: if no glyphs were drawn at all, two plain footer areas would be
    // equal too.
    EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](uint16_t p) { return p != To565(kFooter); }));
  }
}

}  // namespace
