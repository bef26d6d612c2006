// Progress bar, radio buttons and their group, check box, static text: what
// they paint into the drawing surface and how the group moves its highlight.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "ControlContainer.h"
#include "DecimalInput.h"
#include "GuiDraw.h"
#include "GuiTestApp.h"
#include "ListCtrl.h"
#include "Progress.h"
#include "Radio.h"
#include "Text.h"

namespace {

using guitest::AppScope;
using guitest::To565;

// Gives each test the main frame's own drawing surface: controls paint through dc_, and the
// results are read back as 16-bit 565 pixels through px_. Rows follow one another at a stride of
// W_ pixels.
class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scope_.created, 1);
    dc_ = scope_.frame->GetDC();
    px_ = scope_.frame->GetBufferByDC(dc_);
    W_ = scope_.frame->GetFrameWidth();
    ASSERT_GE(W_, 200);
    ASSERT_GE(scope_.frame->GetFrameHeight(), 120);
  }
  // There is no bounds check: an x at or past W_ reads from the next row, so callers must stay
  // inside the frame.
  uint16_t At(int x, int y) const { return px_[y * W_ + x]; }
  void Clear(uint16_t v) {
    for (int i = 0; i < W_ * scope_.frame->GetFrameHeight(); ++i) px_[i] = v;
  }
  // Copies row by row with right and bottom excluded, so two snapshots of the same rectangle can
  // be compared directly.
  std::vector<uint16_t> Region(const RECT& r) const {
    std::vector<uint16_t> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(At(x, y));
    return out;
  }
  AppScope scope_;
  HDC dc_ = nullptr;
  uint16_t* px_ = nullptr;
  int W_ = 0;
};

/* ---- CProgress --------------------------------------------------------------- */


class ProgressTest : public SurfaceTest {
 protected:
  // Measures the bar along row 3, from the left margin to the first pixel of another colour. A
  // 200-pixel box less 3 pixels on each side leaves columns 3 to 196, so a full bar counts 194.
  // Colours are COLORREFs, blue in the high byte, so 0xFF0000 is blue.
  int Filled() const {
    int n = 0;
    while (3 + n < 197 && At(3 + n, 3) == To565(0xFF0000)) ++n;
    return n;
  }
};

// The bar is 194 × (value − minimum) / (maximum − minimum), cut to whole pixels: 25 of 100 gives
// 48.5, hence 48. A value outside the range is stored as the nearer bound. An empty or inverted
// range stores the minimum and paints no bar. The int-wide range needs wider arithmetic, because
// its span does not fit an int.
TEST_F(ProgressTest, BarLengthAndStoredValueFollowTheClampedFraction) {
  const struct {
    const char* what;
    bool setValue;
    int minimum, maximum, value;
    int filled, stored;
  } cases[] = {
      {"new bar: half", false, 0, 100, 50, 97, 50},
      {"a quarter", true, 0, 100, 25, 48, 25},
      {"above the range", true, 0, 100, 150, 194, 100},
      {"below the range", true, 0, 100, -5, 0, 0},
      {"offset range", true, 100, 300, 200, 97, 200},
      {"empty range", true, 10, 10, 5, 0, 10},
      {"inverted range", true, 20, 10, 15, 0, 20},
      {"range as wide as int", true, INT_MIN, INT_MAX, INT_MAX, 194, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear(0);
    CProgress p;
    p.ReSetRect(RECT{0, 0, 200, 24});
    // The first row skips the setters to check the defaults of a new bar.
    if (c.setValue) {
      p.SetRange(c.minimum, c.maximum);
      p.SetValue(c.value);
    }
    EXPECT_EQ(p.Paint(dc_), 1);
    EXPECT_EQ(Filled(), c.filled);
    EXPECT_EQ(p.GetValue(), c.stored);
    EXPECT_EQ(At(2, 3), To565(0xFFFFFF)) << "3-pixel margin keeps the background";
    // The pixel just after the bar must be background, which pins the bar's end. A full bar ends
    // at the margin, so it has no unfilled part to look at.
    if (c.filled < 194) {
      EXPECT_EQ(At(3 + c.filled, 3), To565(0xFFFFFF));
    }
  }
  EXPECT_FALSE(CProgress().IsStorFocus());
}

// The text over the bar is the truncated percentage in the fixed red style,
// and the text state is given back afterwards.
TEST_F(ProgressTest, PercentTextMatchesAReferenceAndRestoresTheTextState) {
  auto root = guitest::FontRoot();
  if (!root) GTEST_SKIP() << guitest::kSystemFont << " is not installed (fonts-wqy-microhei)";
  ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
  // Size 17 and this colour differ from the 15 and 100 used for the percentage, so a state that
  // Paint failed to give back would show below.
  FT_SetFontSize(17, 17);
  FT_SetTextColor(RGB(1, 2, 3));
  const RECT box{0, 0, 200, 24};
  // For 2 of 3 the bar is 194 × 2 / 3 = 129.3, cut to 129, and the text is 66.7 cut to 66%. The
  // empty and the inverted range both read 0%.
  const struct {
    int minimum, maximum, value;
    const wchar_t* text;
    int filled;
  } cases[] = {{0, 100, 150, L"100%", 194}, {0, 3, 2, L"66%", 129}, {5, 5, 5, L"0%", 0}, {9, 1, 5, L"0%", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " value " << c.value);
    Clear(0);
    CProgress p;
    p.ReSetRect(box);
    p.SetRange(c.minimum, c.maximum);
    p.SetValue(c.value);
    p.Paint(dc_);
    const auto painted = Region(box);
    int ink = 0;
    // Ink is any pixel that is neither background nor bar. Without this count, the comparison
    // below could also pass if neither picture had any text.
    for (uint16_t v : painted) ink += v != To565(0xFFFFFF) && v != To565(0xFF0000);
    EXPECT_GT(ink, 20) << "the percentage is drawn";
    int w = 0, h = 0;
    FT_GetFontSize(w, h);
    EXPECT_EQ(w, 17);
    EXPECT_EQ(FT_GetTextColor(), RGB(1, 2, 3));

    // The same picture by hand.
    Clear(0);
    HBRUSH white = CreateSolidBrush(0xFFFFFF), blue = CreateSolidBrush(0xFF0000);
    FillRect(dc_, &box, white);
    // The box is 24 high, so a 3-pixel margin above and below leaves rows 3 to 20.
    const RECT bar{3, 3, 3 + c.filled, 21};
    if (c.filled) FillRect(dc_, &bar, blue);
    DeleteObject(white);
    DeleteObject(blue);
    // These four settings are taken back in reverse order after drawing. The next case again
    // expects size 17 and the old colour, so none of them may stay behind.
    FT_SetFontStyle(32);
    FT_SetTextCrochetColor(0xFFFFFF);
    FT_SetFontSize(15, 15);
    FT_SetTextColor(100);
    FT_DrawText(dc_, c.text, -1, box, 12);
    FT_PrevTextColor();
    FT_PrevFontSize();
    FT_PrevTextCrochetColor();
    FT_PrevFontStyle();
    EXPECT_TRUE(painted == Region(box));
  }
}

/* ---- CRadio / CRadioGroup ----------------------------------------------------- */

class RecordingStyler : public CEmptySkinStyler {
 public:
  // Uses the distance from STYLE_RADIO_OFF as the index into bitmaps, so the four keys must be
  // consecutive. Empty slots set no style, which leaves a styler without bitmaps harmless to a
  // radio.
  void ApplyRadioSkin(CWidget* w) override {
    ++applied;
    for (unsigned long key = STYLE_RADIO_OFF; key <= STYLE_RADIO_ON_ACTIVE; ++key)
      if (bitmaps[key - STYLE_RADIO_OFF]) w->SetStyle(key, reinterpret_cast<uintptr_t>(bitmaps[key - STYLE_RADIO_OFF]));
  }
  void ReleaseRadioSkin() override { ++released; }
  // In key order: plain, active, checked, checked and active. The test that fills them also
  // deletes them.
  HBITMAP bitmaps[4] = {};
  int applied = 0, released = 0;
};

// The styler is a member handed out by pointer, so a radio that releases its skin on destruction
// must go before the frame does.
class StyledFrame : public IUMainFrame {
 public:
  explicit StyledFrame(HWND hwnd) : IUMainFrame(hwnd) {}
  IUWndMng* GetWndMng() override { return nullptr; }
  IUSkinStyler* GetSkinStyler() override { return &styler; }
  RecordingStyler styler;
};

// Creates the StyledFrame that the radio test later gets back from GetMainFrame; the static_cast
// there rests on this override.
class StyledApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override { return new StyledFrame(GetWnd()); }
};

TEST(Radio, TakesItsBitmapsFromTheStylerAndPaintsTheOneOfItsState) {
  auto* app = new StyledApp();
  ASSERT_EQ(app->Create(nullptr, L"radio", guitest::UniqueClass().c_str(), nullptr), 1);
  auto* frame = static_cast<StyledFrame*>(GetMainFrame());
  RecordingStyler& styler = frame->styler;
  // Four 10x10 bitmaps of distinct colours, one per state.
  const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)};
  for (int i = 0; i < 4; ++i) {
    void* bits = nullptr;
    styler.bitmaps[i] = platform::testing::MakeDib(10, 10, 32, &bits);
    auto* p = static_cast<uint32_t*>(bits);
    const COLORREF c = colours[i];
    // A 32-bit pixel holds red above green above blue, the reverse of a COLORREF, so the channels
    // are taken apart and reassembled. The top byte makes the pixel opaque.
    for (int k = 0; k < 100; ++k) p[k] = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  HDC dc = frame->GetDC();
  uint16_t* px = frame->GetBufferByDC(dc);
  const int W = frame->GetFrameWidth();
  {
    // Lives in an inner scope so that its destruction, which releases the skin, comes before the
    // count of releases and before the bitmaps are deleted.
    CRadio radio;
    EXPECT_EQ(styler.applied, 1);
    radio.ReSetRect(RECT{0, 0, 60, 20});
    // Being active picks both the fill and the bitmap, while being checked changes the bitmap
    // alone.
    const struct {
      int active, checked;
      COLORREF bitmap, fill;
    } cases[] = {{0, 0, colours[0], 0xFFFFFF},
                 {1, 0, colours[1], 0x3DC8FF},
                 {0, 1, colours[2], 0xFFFFFF},
                 {1, 1, colours[3], 0x3DC8FF}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "active " << c.active << " checked " << c.checked);
      radio.SetStateActive(c.active);
      radio.SetChecked(c.checked);
      EXPECT_EQ(radio.Paint(dc), 1);
      // A 10-pixel bitmap centred in the 20-pixel field covers rows 5 to 14, so row 10 hits it and
      // row 2 is above it. Column 50 is well to its right.
      EXPECT_EQ(px[10 * W + 5], To565(c.bitmap)) << "bitmap at the left, vertically centred";
      EXPECT_EQ(px[2 * W + 5], To565(c.fill)) << "above the bitmap: the fill";
      EXPECT_EQ(px[10 * W + 50], To565(c.fill));
    }
    EXPECT_EQ(styler.released, 0);
  }
  EXPECT_EQ(styler.released, 1);
  for (HBITMAP b : styler.bitmaps) DeleteObject(b);
  // The window handle is fetched before the application is released, since it is needed for the
  // last step.
  HWND w = app->GetWnd();
  ReleaseApplication();
  delete frame;
  DestroyWindow(w);
}

// Stands in as the group's owner and keeps a copy of each notification, so a test can still read
// it after the sender's message is gone.
class Owner : public CControl {
 public:
  int Paint(HDC) override { return 1; }
  int OnNotify(TNotifyMessage* m) override {
    got.push_back(*m);
    return 1;
  }
  std::vector<TNotifyMessage> got;
};

// Three radios stacked in 20-pixel rows: 0 to 19, 20 to 39 and 40 to 59. The owner is declared
// before the group, so it is destroyed after it and the group's pointer to it stays valid.
struct Group {
  Group() {
    for (int i = 0; i < 3; ++i) {
      auto* r = new CRadio();
      r->ReSetRect(RECT{0, 20 * i, 100, 20 * i + 20});
      group.AddRadio(r);
    }
    group.SetOwner(&owner);
    group.SetStateVisable(1);
  }
  // Index of the highlighted radio, -1 for none; -2 when several are.
  int Highlighted() const {
    // An index replaces only −1. A second highlighted radio turns the result into −2, and a third
    // leaves it there.
    int found = -1;
    for (int i = 0; i < group.GetRadioNum(); ++i)
      if (group.GetRadioAt(i)->GetStateActive()) found = found == -1 ? i : -2;
    return found;
  }
  // Returns 1 when the group used the key and 0 when it did not, which at either end of the group
  // means that the focus may move on.
  int Key(WPARAM key) { return group.MessageDispatch(WM_KEYDOWN, key, 0); }
  Owner owner;
  CRadioGroup group;
};

// The group remembers the edge at which the highlight left. Up from radio 0 clears it and the next
// focus restores 0; down from radio 2 clears it and the next focus restores 2.
TEST_F(SurfaceTest, RadioGroupHighlightLeavesAndComesBackAtTheEdge) {
  Group g;
  g.group.OnFocus();
  EXPECT_EQ(g.Highlighted(), 0) << "first focus: radio 0";
  EXPECT_EQ(g.group.GetStateActive(), 1);
  EXPECT_EQ(g.Key(VK_UP), 0) << "up from radio 0 lets the focus go";
  EXPECT_EQ(g.Highlighted(), -1);
  g.group.OnLostFocus();
  g.group.OnFocus();
  EXPECT_EQ(g.Highlighted(), 0) << "back from above: radio 0";
  EXPECT_EQ(g.Key(VK_DOWN), 1);
  EXPECT_EQ(g.Key(VK_RIGHT), 1);
  EXPECT_EQ(g.Highlighted(), 2);
  EXPECT_EQ(g.Key(VK_DOWN), 0) << "down from the last radio lets the focus go";
  EXPECT_EQ(g.Highlighted(), -1);
  // No OnLostFocus comes before this, so the return to the last radio depends on the key that
  // left, not on that call.
  g.group.OnFocus();
  EXPECT_EQ(g.Highlighted(), 2) << "back from below: the last radio";
  EXPECT_EQ(g.Key(VK_LEFT), 1);
  EXPECT_EQ(g.Highlighted(), 1);
  EXPECT_EQ(g.Key(VK_RETURN), 0) << "Return acts on key-up only";
  g.group.OnLostFocus();
  EXPECT_EQ(g.Highlighted(), 1) << "losing the focus keeps the radio's highlight";

  // With no radios the group does not become active and passes the arrow keys on, yet it still
  // answers 1 to Return on key-up.
  CRadioGroup empty;
  empty.OnFocus();
  EXPECT_EQ(empty.GetStateActive(), 0);
  EXPECT_EQ(empty.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0), 0);
  EXPECT_EQ(empty.MessageDispatch(WM_KEYDOWN, VK_UP, 0), 0);
  EXPECT_EQ(empty.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
}

TEST_F(SurfaceTest, RadioGroupReturnChecksTheHighlightedRadio) {
  Group g;
  // Checking by call sends the owner nothing; the single notification counted below comes from
  // Return.
  EXPECT_EQ(g.group.SetCheckIndex(0), 1);
  g.group.OnFocus();
  EXPECT_EQ(g.group.SetActiveIndex(2), 1);
  EXPECT_EQ(g.group.MessageDispatch(WM_KEYUP, VK_RETURN, 0), 1);
  EXPECT_EQ(g.group.GetCheckIndex(), 2);
  EXPECT_EQ(g.group.GetRadioAt(0)->GetChecked(), 0);
  EXPECT_EQ(g.group.GetRadioAt(2)->GetChecked(), 1);
  ASSERT_EQ(g.owner.got.size(), 1u);
  EXPECT_EQ(g.owner.got[0].code, NM_VALUE_CHANGED);
  EXPECT_EQ(g.owner.got[0].p1, 0u);
  // p2 carries the index of the newly checked radio.
  EXPECT_EQ(g.owner.got[0].p2, 2u);
  EXPECT_EQ(g.group.Paint(dc_), 1);
  // Row 45 lies in radio 2 and row 5 in radio 0.
  EXPECT_EQ(At(50, 45), To565(0x3DC8FF)) << "radio 2 highlighted";
  EXPECT_EQ(At(50, 5), To565(0xFFFFFF));

  // Valid indexes are 0 to 2. The others are refused with 0 and must leave both the check and the
  // highlight as they were.
  for (int bad : {-1, 3, 5}) {
    EXPECT_EQ(g.group.SetCheckIndex(bad), 0) << bad;
    EXPECT_EQ(g.group.SetActiveIndex(bad), 0) << bad;
  }
  EXPECT_EQ(g.group.GetCheckIndex(), 2);
  EXPECT_EQ(g.group.GetActiveIndex(), 2);
  EXPECT_EQ(g.group.GetRadioAt(2)->GetChecked(), 1);
  EXPECT_EQ(g.owner.got.size(), 1u) << "no notification but from Return";
}

/* ---- CText ---------------------------------------------------------------------- */

// The check box's picture: its first square of the field's height holds the
// box, the rest is the plate.  The caption starts a gap after the box, and
// the plate (the focus mark) lies under the whole caption and no further.
TEST_F(SurfaceTest, CheckBoxCaptionKeepsAGapAndItsPlateCoversIt) {
  auto root = guitest::FontRoot();
  if (!root) GTEST_SKIP() << guitest::kSystemFont << " is not installed (fonts-wqy-microhei)";
  ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
  const COLORREF amber = 0x3DC8FF, blue = 0xFF0000;
  void* bits = nullptr;
  const int pw = 80, ph = 40;
  HBITMAP picture = platform::testing::MakeDib(pw, ph, 24, &bits);
  // DIB rows are padded to whole 4-byte units. Here 80 × 24 = 1920 bits come to exactly 240 bytes,
  // but the formula holds for other widths too.
  const int pitch = ((pw * 24 + 31) / 32) * 4;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      // The blue box takes columns 3 to 16 of the 40-pixel first square, and amber plate surrounds
      // it.
      const COLORREF c = x >= 3 && x < 17 ? blue : amber;
      uint8_t* p = static_cast<uint8_t*>(bits) + y * pitch + x * 3;
      // A 24-bit DIB stores blue, green, red, so the high byte of the COLORREF goes first.
      p[0] = (c >> 16) & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = c & 0xFF;
    }
  const RECT field{0, 0, 230, 17};
  for (const wchar_t* caption : {L"Approach and arrival alarm", L"接近和到达报警", L"Weak"}) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(std::wcslen(caption)) << " characters");
    Clear(0);
    CCheckBox box;
    box.ReSetRect(field);
    // The same picture serves all the states, so the result does not hinge on which one Paint
    // picks.
    for (unsigned long key = STYLE_CHECK_OFF; key <= STYLE_CHECK_ON_FOCUSED; ++key)
      box.SetStyle(key, reinterpret_cast<uintptr_t>(picture));
    box.SetTitle(caption);
    box.SetStateActive(1);
    EXPECT_EQ(box.Paint(dc_), 1);
    auto is = [&](int x, int y, COLORREF c) { return At(x, y) == To565(c); };
    int firstInk = -1, lastInk = -1;
    // Starts at column 17 because the box's square is as wide as the field is high. Columns are
    // scanned from left to right, so the first hit is the caption's left edge and the last hit its
    // right edge; blended glyph edges count as ink.
    for (int x = 17; x < field.right; ++x)
      for (int y = 0; y < 17; ++y)
        if (!is(x, y, amber) && !is(x, y, blue) && !is(x, y, 0xFFFFFF)) {
          if (firstInk < 0) firstInk = x;
          lastInk = x;
        }
    ASSERT_GT(firstInk, 0) << "the caption is drawn";
    // Allows one pixel of slack for where the first glyph's ink begins.
    EXPECT_GE(firstInk, 17 + CCheckBox::kCaptionGap - 1) << "a gap after the box";
    int bare = 17;  // the first column from the box on without plate
    // bare advances by plate, which is 1 while a column holds amber and 0 once none is found, so
    // the loop stops on the first bare column without stepping past it. A plate that fills the
    // field leaves bare at field.right.
    for (bool plate = true; plate && bare < field.right; bare += plate) {
      plate = false;
      for (int y = 0; y < 17; ++y) plate |= is(bare, y, amber);
    }
    EXPECT_GT(bare, lastInk) << "the plate lies under the whole caption";
    // Looks a little beyond the caption. A caption that reaches the field's end has no white left
    // behind it, so the clamped position is not checked.
    const int after = std::min<int>(lastInk + CCheckBox::kCaptionGap + 3, field.right - 1);
    if (after < field.right - 1) {
      EXPECT_TRUE(is(after, 8, 0xFFFFFF)) << "the plate ends with the caption";
    }
  }
  DeleteObject(picture);
}

// A button, a check box and a radio that cannot be used share one look:
// the picture washed pale and the caption grey (no dark ink left); enabled,
// the picture and the black caption as they are.
TEST_F(SurfaceTest, DisabledButtonCheckBoxAndRadioLookDisabled) {
  auto root = guitest::FontRoot();
  if (!root) GTEST_SKIP() << guitest::kSystemFont << " is not installed (fonts-wqy-microhei)";
  ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
  const COLORREF amber = 0x3DC8FF;
  void* bits = nullptr;
  HBITMAP picture = platform::testing::MakeDib(20, 20, 24, &bits);
  // A row of 20 × 3 = 60 bytes is already a multiple of four, so there is no padding and the
  // pixels can be walked as one run.
  for (int i = 0; i < 20 * 20; ++i) {
    uint8_t* p = static_cast<uint8_t*>(bits) + i * 3;
    p[0] = (amber >> 16) & 0xFF, p[1] = (amber >> 8) & 0xFF, p[2] = amber & 0xFF;
  }
  // Weighs red 3, green 6 and blue 1 on channels widened to eight bits. Black gives 0, white 744 +
  // 1512 + 248 = 2504 and the amber about 2000, the scale on which the limits below are set.
  auto luma = [](uint16_t v) { return ((v >> 11) << 3) * 3 + (((v >> 5) & 63) << 2) * 6 + ((v & 31) << 3); };
  const RECT field{0, 0, 120, 20};
  CButton button;
  button.SetBackBMP(picture, picture);
  button.SetTitle(L"OK 确定");
  CCheckBox check;
  for (unsigned long key = STYLE_CHECK_OFF; key <= STYLE_CHECK_ON_FOCUSED; ++key)
    check.SetStyle(key, reinterpret_cast<uintptr_t>(picture));
  check.SetTitle(L"OK 确定");
  CRadio radio;
  for (unsigned long key : {STYLE_RADIO_OFF, STYLE_RADIO_ON, STYLE_RADIO_OFF_ACTIVE, STYLE_RADIO_ON_ACTIVE})
    radio.SetStyle(key, reinterpret_cast<uintptr_t>(picture));
  radio.SetTitle(L"OK 确定");
  const struct {
    const char* kind;
    CWidget* control;
  } controls[] = {{"button", &button}, {"check box", &check}, {"radio", &radio}};
  for (const auto& c : controls) {
    // The same control is painted enabled and then disabled, so its look has to follow the state
    // it has at each paint.
    for (int enabled : {1, 0}) {
      SCOPED_TRACE(testing::Message() << c.kind << (enabled ? " enabled" : " disabled"));
      // A white ground keeps pixels that the control leaves untouched from counting as dark.
      Clear(0xFFFF);
      c.control->ReSetRect(field);
      c.control->SetStateEnable(enabled);
      EXPECT_EQ(c.control->Paint(dc_), 1);
      const uint16_t corner = At(2, 2);
      int darkest = INT_MAX;
      for (uint16_t v : Region(field)) darkest = std::min(darkest, luma(v));
      if (enabled) {
        EXPECT_EQ(corner, To565(amber)) << "the picture as it is";
        EXPECT_LT(darkest, 1000) << "a dark caption";
      } else {
        EXPECT_GT(luma(corner), luma(To565(amber)) + 100) << "the picture washed pale";
        EXPECT_GT(darkest, 1300) << "a grey caption, no dark ink";
      }
    }
  }
  DeleteObject(picture);
}

TEST_F(SurfaceTest, TextWrapsOnlyWithTheMultiLineStyle) {
  auto root = guitest::FontRoot();
  if (!root) GTEST_SKIP() << guitest::kSystemFont << " is not installed (fonts-wqy-microhei)";
  ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
  // Rows of the control that carry ink (anything but the white fill).
  auto inkRows = [&](const RECT& r) {
    // A row counts once however much ink it carries, so the result follows the height of the text
    // and not its length.
    int rows = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      bool ink = false;
      for (int x = r.left; x < r.right; ++x) ink |= At(x, y) != To565(0xFFFFFF);
      rows += ink;
    }
    return rows;
  };
  const RECT box{0, 0, 120, 100};
  int single = 0;
  for (int multi : {0, 1}) {
    Clear(0);
    CText t;
    t.ReSetRect(box);
    t.SetTitle(L"one two three four five six seven eight");
    if (multi) t.SetStyle(STYLE_TEXT_MULTILINE, 1);
    EXPECT_EQ(t.Paint(dc_), 1);
    const int rows = inkRows(box);
    if (!multi) {
      single = rows;
      EXPECT_GT(single, 0);
    } else {
      // One and a half times the rows of the single line is more than that line can give, without
      // fixing the number of lines.
      EXPECT_GT(rows, single + single / 2) << "several lines";
    }
  }
  CText t;
  // Starts non-empty, so reading a control without a title must clear the string and not just
  // leave it alone.
  std::wstring s = L"x";
  t.GetTitle(s);
  EXPECT_EQ(s, L"");
  t.SetTitle(L"ab");
  t.GetTitle(s);
  EXPECT_EQ(s, L"ab");
  // A null title empties the one set before.
  t.SetTitle(nullptr);
  t.GetTitle(s);
  EXPECT_EQ(s, L"");
  EXPECT_FALSE(t.IsStorFocus());
}

// Two fields of each focusable kind, the second focused: only the focused
// one shows the focus frame, on all four sides, whatever its picture covers
// (a symbol field's picture fills its plate).
TEST_F(SurfaceTest, OnlyTheFocusedFieldOfEachKindShowsTheFocusFrame) {
  const uint16_t blue = To565(RGB(4, 57, 113));  // the focus frame's colour
  HBITMAP plate = guitest::SolidBitmap(0xE8E4E0), picked = guitest::SolidBitmap(0xB85F0B);
  // Larger than the 34-pixel fields below, so it can cover a whole plate.
  HBITMAP symbol = guitest::SolidBitmap(0x2828C6, 40, 40);
  CDecimalInput number[2];
  CLinkButton link[2];
  CButton icon[2];
  for (CButton& b : icon) {
    b.SetBackBMP(plate, picked);
    b.SetStyle(STYLE_BUTTON_ICON, reinterpret_cast<uintptr_t>(symbol));
  }
  for (CLinkButton& l : link) l.SetBackBMP(plate, plate);
  for (CDecimalInput& n : number) n.SetBackBMP(plate, plate);
  const struct {
    const char* kind;
    CControl* fields[2];
  } kinds[] = {{"number field", {&number[0], &number[1]}},
               {"link field", {&link[0], &link[1]}},
               {"symbol field", {&icon[0], &icon[1]}}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    Clear(0xFFFF);
    for (int i = 0; i < 2; ++i) {
      // The fields span columns 10 to 43 and 70 to 103, and rows 10 to 43.
      const RECT r{10 + 60 * i, 10, 10 + 60 * i + 34, 44};
      k.fields[i]->ReSetRect(r);
      k.fields[i]->SetStateActive(i == 1);
      k.fields[i]->Paint(dc_);
    }
    for (int i = 0; i < 2; ++i) {
      const int left = 10 + 60 * i, right = left + 33, mid = 27;
      // The middle of each side, on the outermost pixels of the field: with right and bottom
      // excluded, the last column is left + 33 and the last row 43.
      const uint16_t sides[] = {At(left, mid), At(right, mid), At(left + 17, 10), At(left + 17, 43)};
      for (uint16_t side : sides)
        if (i == 1)
          EXPECT_EQ(side, blue) << "the focused field is framed";
        else
          EXPECT_NE(side, blue) << "the other one is not";
      // The focused symbol stands inside its frame on a light plate, so the
      // frame reads against a symbol of any colour.
      if (k.fields[0] == &icon[0] && i == 1) {
        // Two pixels in is light plate and five pixels in is already the symbol, so both the frame
        // and the gap inside it are narrow.
        EXPECT_EQ(At(left + 2, mid), To565(0xFFFFFF));
        EXPECT_EQ(At(left + 5, mid), To565(0x2828C6));
      }
    }
  }
  for (HBITMAP b : {plate, picked, symbol}) DeleteObject(b);
}

// Soft keys' pictures let the screen show through at their rounded
// corners: a key that loses the focus, drawn alone, looks there as a whole
// repaint of its window draws it, with nothing of its focused look left.
TEST_F(SurfaceTest, KeyThatLosesTheFocusIsDrawnWholeInItsPlainLook) {
  // Opaque 32-bit pictures but for a half-transparent corner (premultiplied).
  auto picture = [](uint32_t rgb) {
    void* bits = nullptr;
    HBITMAP b = platform::testing::MakeDib(8, 8, 32, &bits);
    auto* p = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 64; ++i) p[i] = 0xFF000000u | rgb;
    // Premultiplied colour must be scaled by its alpha, so each channel is halved: 0x2040C0
    // becomes 0x102060. The mask removes a low bit that the shift would carry into the channel
    // below.
    p[0] = 0x80000000u | ((rgb >> 1) & 0x7F7F7F);
    return b;
  };
  HBITMAP plain = picture(0x2040C0), focused = picture(0xF0A020);
  CUWnd window;
  window.ReSetRect(RECT{0, 0, W_, 60});
  CButton keys[2];
  for (int i = 0; i < 2; ++i) {
    keys[i].Create(&window, RECT{0, 0, 0, 0});
    keys[i].ReSetRect(RECT{10 + 60 * i, 20, 10 + 60 * i + 50, 46});
    keys[i].SetBackBMP(plain, focused);
    keys[i].SetStorFocus(1);
    // The tab positions differ in the second number alone, and Right takes the focus from key 0 to
    // key 1.
    keys[i].SetTabOrder(0, i);
    window.AddControl(&keys[i]);
  }
  window.OnFocus();
  ASSERT_EQ(window.GetActiveControl(), &keys[0]);
  window.Invalidate(0);
  const std::vector<uint16_t> focusedLook = Region(RECT{10, 20, 60, 46});
  ASSERT_EQ(window.MessageDispatch(WM_KEYDOWN, VK_RIGHT, 0), 1);
  ASSERT_EQ(window.GetActiveControl(), &keys[1]);
  // Must be taken before the next Invalidate, while the surface still shows the key as it was
  // drawn alone. Blending its half-transparent corner over the old focused pixels would make it
  // differ from the full repaint.
  const std::vector<uint16_t> alone = Region(RECT{10, 20, 60, 46});
  window.Invalidate(0);
  EXPECT_NE(alone, focusedLook);
  EXPECT_EQ(alone, Region(RECT{10, 20, 60, 46})) << "the key drawn alone differs from the whole window's paint";
  // The keys are local and die before the window, so they are taken out while both still exist.
  for (CButton& k : keys) window.DeleteControl(k.GetWidgetID());
  DeleteObject(plain);
  DeleteObject(focused);
}

// A text in a box whose background has a frame (a plate picture with an
// edge, stretched) starts inside the plate, a margin from the frame; the
// box reports its plate; a background without a frame reports none.
TEST_F(SurfaceTest, TextInAFramedBoxStartsInsideThePlate) {
  auto root = guitest::FontRoot();
  if (!root) GTEST_SKIP() << guitest::kSystemFont << " is not installed (fonts-wqy-microhei)";
  ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
  // 24 x 12 with a one-pixel grey edge: about ten pixels of frame across
  // at the box's width.
  void* bits = nullptr;
  HBITMAP framed = platform::testing::MakeDib(24, 12, 16, &bits);
  // 24 pixels of two bytes make 48 bytes a row, a multiple of four, so the rows are 24 entries
  // apart with no padding.
  auto* p = static_cast<uint16_t*>(bits);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 24; ++x) p[y * 24 + x] = x == 0 || y == 0 || x == 23 || y == 11 ? To565(0xA6998A) : To565(0xF8F4F0);
  HBITMAP flat = guitest::SolidBitmap(0xF8F4F0);
  for (int multi : {0, 1}) {
    SCOPED_TRACE(multi ? "wrapped" : "one line");
    Clear(0);
    CText t;
    t.ReSetRect(RECT{6, 100, 235, 177});
    t.SetBackBMP(framed, nullptr);
    t.SetStyle(STYLE_TEXT_FLAGS, 9);
    if (multi) t.SetStyle(STYLE_TEXT_MULTILINE, 1);
    t.SetTitle(L"Start: 2026-12-16 09:10:11\nEnd: 2026-12-16 10:11:12");
    t.Paint(dc_);
    RECT plate{};
    ASSERT_EQ(t.GetPlate(plate), 1);
    // The box is 229 pixels wide, so each of the picture's 24 columns stretches to about 9.5. The
    // plate therefore starts at least 9 pixels in from either side.
    EXPECT_GE(plate.left, 6 + 9);
    EXPECT_LE(plate.right, 235 - 9);
    EXPECT_GT(plate.top, 100);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(t.GetDrawnTexts().empty());
    for (const auto& d : t.GetDrawnTexts()) {
      EXPECT_GE(d.box.left, plate.left + CWidget::kPlateMargin) << "off the frame";
      EXPECT_GE(d.box.top, plate.top);
    }
    // The same control is painted again, so the plate found with the framed picture must be
    // forgotten.
    t.SetBackBMP(flat, nullptr);
    t.Paint(dc_);
    EXPECT_EQ(t.GetPlate(plate), 0) << "no frame, no plate";
  }
  DeleteObject(framed);
  DeleteObject(flat);
}

}  // namespace
