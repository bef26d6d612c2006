// Widgets: identities, the style table, the visible and enabled chains,
// notifications, and the text and background drawing of the base class.
#include <gtest/gtest.h>

#include "BaseList.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "GuiTestApp.h"
#include "ScreenGlobalInfo.h"
#include "Text.h"
#include "Widget.h"

namespace {

using guitest::AppScope;
using guitest::To565;

class TestControl : public CControl {
 public:
  int Paint(HDC hdc) override {
    ++paints;
    DrawBackGround(hdc);
    return 1;
  }
  int OnNotify(TNotifyMessage* m) override {
    got.push_back(*m);
    return 1;
  }
  using CWidget::DrawBackGround;
  using CWidget::DrawFieldText;
  using CWidget::DrawFittedText;
  using CWidget::DrawMultiText;
  using CWidget::DrawNormalText;
  using CWidget::DrawTextSuspen;
  int paints = 0;
  std::vector<TNotifyMessage> got;
};

class TestWindow : public CUWnd {
 public:
  using CUWnd::CUWnd;
};

TEST(Widget, IdsStylesAndBackBitmaps) {
  TestControl a, b;
  EXPECT_EQ(b.GetWidgetID(), a.GetWidgetID() + 1);
  EXPECT_EQ(a.GetState(0xFF), 1);
  EXPECT_EQ(a.GetStateActive(), 0);
  EXPECT_EQ(a.IsStorFocus(), 1);

  unsigned long v = 99;
  EXPECT_EQ(a.GetStyle(5, v), 0);
  EXPECT_EQ(v, 99u) << "nothing written for an absent key";
  EXPECT_EQ(a.GetStyle(5), 0u);
  EXPECT_EQ(a.GetStyle(5, v), 1) << "the one-argument form added the key";
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(a.SetStyle(18, 0xFF), 0u);
  EXPECT_EQ(a.SetStyle(18, 0xAB), 0xFFu);

  HBITMAP bmp = reinterpret_cast<HBITMAP>(uintptr_t(0x1234));
  a.SetBackBMP(bmp, nullptr);
  EXPECT_EQ(a.GetStyle(0), 0x1234u);
  EXPECT_EQ(a.GetStyle(1), 0x1234u);
}

TEST(Widget, VisibleAndEnabledFollowOwnersUpToTheWindow) {
  guitest::AppScope scope;  // Invalidate paints into its frame
  TestWindow outer;  // owner of the window below
  TestWindow wnd(&outer);
  TestControl c;
  c.SetOwner(&wnd);
  const struct {
    const char* legend;
    int outerOn, wndOn, ctlOn;
    int ctl, win;
  } cases[] = {
      {"all on", 1, 1, 1, 1, 1},
      {"window hidden hides its control", 1, 0, 1, 0, 0},
      {"own bit off", 1, 1, 0, 0, 1},
      {"a window answers for itself", 0, 1, 1, 1, 1},
  };
  for (const auto& k : cases) {
    outer.SetStateVisable(k.outerOn);
    wnd.SetStateVisable(k.wndOn);
    c.SetStateVisable(k.ctlOn);
    EXPECT_EQ(c.GetStateVisable(), k.ctl) << k.legend;
    EXPECT_EQ(wnd.GetStateVisable(), k.win) << k.legend;
    outer.SetStateEnable(k.outerOn);
    wnd.SetStateEnable(k.wndOn);
    c.SetStateEnable(k.ctlOn);
    EXPECT_EQ(c.GetStateEnable(), k.ctl) << k.legend;
    EXPECT_EQ(wnd.GetStateEnable(), k.win) << k.legend;
  }
  EXPECT_EQ(c.Invalidate(0), 1);
  wnd.SetStateVisable(0);
  EXPECT_EQ(c.Invalidate(1), 0) << "an invisible control does not paint";
}

TEST(Widget, NotificationsReachTheOwner) {
  TestControl owner, c;
  EXPECT_EQ(c.NotifyParent(0x40D, 1, 2), 0) << "no owner: dropped";
  c.SetOwner(&owner);
  c.SetFocus();
  ASSERT_EQ(owner.got.size(), 1u);
  EXPECT_EQ(owner.got[0].code, 0x404u);
  EXPECT_EQ(owner.got[0].sender, c.GetWidgetID());
  EXPECT_EQ(owner.got[0].p1, reinterpret_cast<uintptr_t>(&c));
}

class WidgetDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scope_.created, 1);
    dc_ = scope_.frame->GetDC();
    px_ = scope_.frame->GetBufferByDC(dc_);
    N = scope_.frame->GetFrameWidth() * scope_.frame->GetFrameHeight();
    std::fill(px_, px_ + N, 0);
  }
  std::vector<uint16_t> Pixels() const { return std::vector<uint16_t>(px_, px_ + N); }
  void Clear() { std::fill(px_, px_ + N, 0); }
  AppScope scope_;
  HDC dc_ = nullptr;
  uint16_t* px_ = nullptr;
  int N = 0;
};

TEST_F(WidgetDrawTest, BackgroundFillFrameAndNothing) {
  TestControl c;
  c.Create(nullptr, RECT{10, 10, 50, 40});
  c.SetStyle(3, RGB(255, 0, 0));
  c.DrawBackGround(dc_);
  EXPECT_EQ(px_[20 * 240 + 20], To565(RGB(255, 0, 0)));
  EXPECT_EQ(px_[5 * 240 + 5], 0);
  Clear();
  c.SetStyle(6, 1);
  c.DrawBackGround(dc_);
  EXPECT_EQ(px_[20 * 240 + 20], 0) << "key 6: no background";
}

class WidgetTextTest : public WidgetDrawTest {
 protected:
  void SetUp() override {
    WidgetDrawTest::SetUp();
    root_ = guitest::FontRoot();
    if (!root_) GTEST_SKIP() << "UI font not installed";
    ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
  }
  std::unique_ptr<platform::testing::TempDeviceRoot> root_;
};

TEST_F(WidgetTextTest, TextColourIsRestoredAfterWidgetText) {
  TestControl c;
  c.SetStyle(18, 0x0000FF);
  FT_SetTextColor(0x00FF00);
  c.DrawNormalText(dc_, L"text", RECT{0, 0, 100, 30});
  EXPECT_EQ(FT_GetTextColor(), 0x00FF00u);
  EXPECT_NE(Pixels(), std::vector<uint16_t>(N, 0));
}

TEST_F(WidgetTextTest, MultiTextClampsTheFirstLineAndMarksOverflow) {
  TestControl c;
  c.SetStyle(17, 16);
  c.SetStyle(18, 0xFFFFFF);
  const wchar_t* text = L"one two three four five six seven eight nine ten eleven";
  const RECT r = {0, 0, 80, 60};
  c.DrawMultiText(dc_, text, r, 0);
  const auto fromStart = Pixels();
  Clear();
  c.DrawMultiText(dc_, text, r, 7);
  EXPECT_EQ(Pixels(), fromStart) << "a first line past the text starts at the first";
  Clear();
  // A rectangle two lines high on a longer text: the last line ends in "...".
  FT_SetFontSize(16, 16);
  RECT one;
  FT_GetTextRect(text, one);
  const int h = one.bottom - one.top;
  c.DrawMultiText(dc_, text, RECT{0, 0, 80, 2 * h}, 0);
  RECT dots;
  FT_GetTextRect(L"...", dots);
  EXPECT_EQ(px_[(2 * h + 2) * 240 + 10], 0) << "nothing below the last line";
  bool inkInDots = false;
  for (int y = h; y < 2 * h; ++y)
    for (int x = 77 - (dots.right - dots.left); x < 77; ++x) inkInDots |= px_[y * 240 + x] != 0;
  EXPECT_TRUE(inkInDots);
}

TEST_F(WidgetTextTest, SuspendedTextDrawsItsStartAndEndAroundDots) {
  TestControl c;
  c.SetStyle(17, 16);
  c.SetStyle(18, 0xFFFFFF);
  c.SetStyle(20, 0x09);
  const std::wstring text = L"A rather long caption";
  const RECT r = {0, 0, 90, 24};
  c.DrawTextSuspen(dc_, text.c_str(), r);
  const auto drawn = Pixels();

  // The same by hand: the middle-shortened form at the field's width less
  // the gap before the next column, which keeps both ends of the text.
  FT_SetFontSize(16, 16);
  const std::wstring shown = FT_ShortenMiddle(text.c_str(), 90 - 4);
  ASSERT_EQ(shown.substr(0, 2), L"A ");
  ASSERT_EQ(shown.substr(shown.size() - 2), L"on");
  ASSERT_NE(shown.find(L"..."), std::wstring::npos);
  Clear();
  const COLORREF was = FT_SetTextColor(0xFFFFFF);
  FT_DrawText(dc_, shown.c_str(), -1, r, 0x09);
  FT_SetTextColor(was);
  EXPECT_EQ(Pixels(), drawn);
  EXPECT_FALSE(FT_LastTextCut());

  // Narrower than "...": the dots alone.
  Clear();
  c.DrawTextSuspen(dc_, text.c_str(), RECT{0, 0, 5, 24});
  const auto tiny = Pixels();
  Clear();
  FT_SetTextColor(0xFFFFFF);
  FT_DrawText(dc_, L"...", -1, RECT{0, 0, 5, 24}, 0x09);
  FT_SetTextColor(was);
  EXPECT_EQ(Pixels(), tiny);
}

// A text with a line break (a track named in a file from elsewhere) drawn
// where one row is meant — a list cell, a one-line field, a data value —
// stays on its row: each break reads as one space.
TEST_F(WidgetTextTest, ALineBreakInARowReadsAsASpace) {
  enum How { kCell, kField, kValue };
  const RECT row = {0, 100, 200, 124};
  for (How how : {kCell, kField, kValue}) {
    for (const wchar_t* text : {L"Walk\nHome", L"Walk\r\nHome", L"Walk\rHome"}) {
      SCOPED_TRACE(testing::Message() << how << " " << std::wstring(text).size());
      Clear();
      TestControl c;
      c.SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);
      if (how == kCell) c.DrawTextSuspen(dc_, text, row);
      if (how == kField) c.DrawFieldText(dc_, text, row);
      if (how == kValue) {
        const COLORREF was = FT_SetTextColor(0xFFFFFF);  // the caller's colour
        c.DrawFittedText(dc_, text, row, 12, 17);
        FT_SetTextColor(was);
      }
      int outside = 0;
      for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) outside += (y < row.top || y >= row.bottom) && px_[y * 240 + x] != 0;
      EXPECT_EQ(outside, 0);
      ASSERT_FALSE(c.GetDrawnTexts().empty());
      EXPECT_EQ(c.GetDrawnTexts().back().text, L"Walk Home");
    }
  }
}

// The "texts" dump names the texts that the widget's last drawing of them
// left partly outside their field: a glyph past the right edge of a field
// too narrow even for "..." and two characters (a line a little too wide is
// drawn smaller instead, a longer one shortened), a wrapped text with lines
// below the field.  A shortened text ("...") is drawn to fit, and its
// drawing is the shortened form of the text shown; a text drawn again in a
// wide enough field, or no longer shown, is not named.
TEST_F(WidgetTextTest, DescribeNamesTheTextsCutByTheirField) {
  class Label : public TestControl {
   public:
    void Describe(TWidgetTexts& out) override { out.texts = shown; }
    std::vector<std::wstring> shown;
  };
  enum How { kLine, kWrapped, kShortened };
  const struct {
    const wchar_t* text;
    How how;
    RECT field;
    bool cut;
    bool dots;  // drawn as its start and end around "..."
  } cases[] = {
      {L"备注", kLine, {0, 0, 20, 24}, true, false},
      {L"备注", kLine, {0, 0, 60, 24}, false, false},
      {L"Record track", kLine, {0, 0, 14, 24}, true, false},
      {L"Record track", kLine, {0, 0, 60, 24}, false, true},
      {L"记录航迹的名称很长", kLine, {0, 0, 60, 24}, false, true},
      {L"Record track", kLine, {0, 0, 140, 24}, false, false},
      {L"Record track", kLine, {0, 0, 80, 24}, false, false},  // drawn smaller, whole
      {L"one two three four five six seven", kWrapped, {0, 0, 80, 24}, true, false},
      {L"one two three four five six seven", kWrapped, {0, 0, 240, 100}, false, false},
      {L"A rather long caption", kShortened, {0, 0, 90, 24}, false, true},
  };
  for (const auto& k : cases) {
    Label c;
    c.shown = {k.text};
    c.SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);  // ink on the black surface: its place is noted
    if (k.how == kLine) c.DrawNormalText(dc_, k.text, k.field);
    if (k.how == kWrapped) c.DrawMultiText(dc_, k.text, k.field, 0);
    if (k.how == kShortened) c.DrawTextSuspen(dc_, k.text, k.field);
    const std::string json = DescribeAsJson(c);
    EXPECT_EQ(json.find("\"cut\"") != std::string::npos, k.cut) << json;
    if (k.cut) continue;
    ASSERT_FALSE(c.GetDrawnTexts().empty()) << json;
    const CWidget::DrawnText& d = c.GetDrawnTexts().back();
    EXPECT_EQ(d.whole, k.text) << json;
    EXPECT_EQ(d.text.find(L"...") != std::wstring::npos, k.dots) << json;
  }

  Clear();
  Label c;
  c.shown = {L"记录航迹", L"OK"};
  c.DrawNormalText(dc_, L"记录航迹", RECT{0, 0, 20, 24});
  c.DrawNormalText(dc_, L"OK", RECT{0, 0, 40, 24});
  EXPECT_EQ(DescribeAsJson(c),
            "{\"kind\":\"widget\",\"texts\":[\"\xE8\xAE\xB0\xE5\xBD\x95\xE8\x88\xAA\xE8\xBF\xB9\",\"OK\"],"
            "\"cut\":[\"\xE8\xAE\xB0\xE5\xBD\x95\xE8\x88\xAA\xE8\xBF\xB9\"]}\n");
  c.DrawNormalText(dc_, L"记录航迹", RECT{0, 0, 120, 24});
  EXPECT_EQ(DescribeAsJson(c).find("cut"), std::string::npos) << "drawn again where it fits";
  c.DrawNormalText(dc_, L"记录航迹", RECT{0, 0, 20, 24});
  c.shown = {L"OK"};
  EXPECT_EQ(DescribeAsJson(c).find("cut"), std::string::npos) << "no longer shown";
}

// The "texts" dump of a window: visible controls only, in control order,
// each by its own describe operation (a list with its column header);
// text escaped and in UTF-8.
TEST(Widget, DescribeDumpsTheVisibleControls) {
  CScreenGlobalInfo::Instance()->SetDesignSize(240, 320);
  CScreenGlobalInfo::Instance()->SetCurrentSize(240, 320);
  TestWindow wnd;
  CText title, hidden;
  CButton ok;
  CBaseList list;
  TestControl plain;
  title.SetTitle(L"地图 \"1\"\\\n");
  hidden.SetTitle(L"hidden");
  ok.SetTitle(L"OK");
  list.Create(&wnd, RECT{0, 40, 240, 200});
  list.AddColumn(nullptr, L"Name", 120);
  list.AddColumn(nullptr, nullptr, 120);
  list.AddItem(nullptr, L"r0");
  list.AddItem(nullptr, L"r1");
  list.SetItemText(1, 2, L"5 km");
  list.SetCurIndex(1, 0);
  for (CControl* c : std::initializer_list<CControl*>{&title, &hidden, &ok, &list, &plain}) wnd.AddControl(c);
  hidden.SetStateVisable(0);
  EXPECT_EQ(DescribeAsJson(wnd),
            "{\"kind\":\"window\",\"texts\":[],\"children\":["
            "{\"kind\":\"text\",\"texts\":[\"\xE5\x9C\xB0\xE5\x9B\xBE \\\"1\\\"\\\\\\u000a\"]},"
            "{\"kind\":\"button\",\"texts\":[\"OK\"]},"
            "{\"kind\":\"table\",\"texts\":[],\"rows\":[[\"r0\",\"\"],[\"r1\",\"5 km\"]],\"current\":1,"
            "\"children\":[{\"kind\":\"header\",\"texts\":[\"Name\"]}]},"
            "{\"kind\":\"widget\",\"texts\":[]}]}\n");
  for (CControl* c : std::initializer_list<CControl*>{&title, &hidden, &ok, &list, &plain})
    wnd.DeleteControl(c->GetWidgetID());
}

// The dump marks the control that takes the keys; an open drop-down list
// shows its rows and the row under the cursor.
TEST(Widget, DescribeMarksTheFocusAndAnOpenList) {
  CScreenGlobalInfo::Instance()->SetDesignSize(240, 320);
  CScreenGlobalInfo::Instance()->SetCurrentSize(240, 320);
  TestWindow wnd;
  CButton ok;
  CCombox combo;
  ok.SetTitle(L"OK");
  combo.Create(&wnd, RECT{0, 40, 240, 70});
  combo.AddString(L"中文");
  combo.AddString(L"English");
  combo.SetSelected(0);
  wnd.AddControl(&ok);
  wnd.AddControl(&combo);
  wnd.SetActiveControl(&combo, 0);
  const std::string closed = DescribeAsJson(wnd);
  EXPECT_NE(closed.find("{\"kind\":\"combo\",\"texts\":[\"\xE4\xB8\xAD\xE6\x96\x87\"],\"current\":0,\"focused\":true}"),
            std::string::npos)
      << closed;
  EXPECT_EQ(closed.find("English"), std::string::npos) << "a closed list shows its choice only";
  EXPECT_EQ(closed.find("focused"), closed.rfind("focused")) << "one focus";

  combo.MessageDispatch(WM_KEYUP, VK_RETURN, 0);  // drops the list down
  combo.MessageDispatch(WM_KEYDOWN, VK_DOWN, 0);
  const std::string open = DescribeAsJson(wnd);
  EXPECT_NE(open.find("{\"kind\":\"table\",\"texts\":[],\"rows\":[[\"\xE4\xB8\xAD\xE6\x96\x87\"],[\"English\"]],\"current\":1,\"focused\":true"),
            std::string::npos)
      << open;
  wnd.DeleteControl(ok.GetWidgetID());
  wnd.DeleteControl(combo.GetWidgetID());
}

}  // namespace
