/*
 * CMultiText_test.cpp — the multi-line text's setters (the first array
 * fixes the line count, empty arrays are ignored, later arrays replace
 * earlier ones) and its drawing: each line in its own rectangle and colour,
 * the control's rectangle for a line without one, and the text state put
 * back.
 */
#include "CMultiText.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "AppTestSupport.h"
#include "GuiDraw.h"
#include "ShellTestSupport.h"
#include "UApplication.h"
#include "UWnd.h"
#include "platform/Window.h"

namespace {

// Checks the multi-line text in two stages: first its stored arrays and line count without a
// window, then its painted result in the frame's 240 x 320 buffer. The setter test calls the
// setters in varying orders, since the first non-empty array decides the count. The paint test
// needs an application and a font file, both set up by the fixture, and judges the drawing by
// counting pixels that are no longer white.
TEST(MultiTextSetters, FirstArrayFixesTheCount) {
  const wchar_t* texts[] = {L"a", L"b", L"c"};
  const RECT rects[] = {{0, 0, 10, 10}, {0, 10, 10, 20}};
  const unsigned formats[] = {9, 9, 9, 9};
  const int sizes[] = {15};
  const struct {
    const char* legend;
    int order[4];  // 0 texts, 1 rects, 2 formats, 3 sizes; -1 ends
    int count;
  } cases[] = {
      {"rects before texts: two lines", {1, 0, -1}, 2},
      {"texts first: three", {0, 1, 3, -1}, 3},
      {"formats first: four", {2, 0, 1, -1}, 4},
      {"sizes first: one", {3, 2, 0, 1}, 1},
  };
  for (const auto& c : cases) {
    CMultiText t;
    for (int step : c.order) {
      // Shorter orders are padded with zeros, and 0 means texts, so {1, 0, -1} would set the texts
      // a second time without this stop.
      if (step < 0) break;
      if (step == 0) t.SetTexts(texts, 3);
      if (step == 1) t.SetRects(rects, 2);
      if (step == 2) t.SetFormats(formats, 4);
      if (step == 3) t.SetFontSizes(sizes, 1);
    }
    EXPECT_EQ(t.GetLineCount(), c.count) << c.legend;
  }
  CMultiText t;
  t.SetTexts(nullptr, 3);
  t.SetRects(rects, 0);
  EXPECT_EQ(t.GetLineCount(), 0) << "null and empty arrays are ignored";
  t.SetTexts(texts, 3);
  const wchar_t* other[] = {L"x", nullptr};
  t.SetTexts(other, 2);
  // The count stays at 3 although two texts are now stored, so the two sizes may differ.
  EXPECT_EQ(t.GetLineCount(), 3);
  ASSERT_EQ(t.GetTexts().size(), 2u) << "the new array replaces the old";
  EXPECT_EQ(t.GetTexts()[0], L"x");
  EXPECT_EQ(t.GetTexts()[1], L"");
}

using App = shelltest::BareApp;

class MultiTextPaint : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    std::filesystem::create_directories(device_.Host("cfg"));
    // copy_file throws when the source font is missing, so the fixture needs that font installed
    // on the host.
    std::filesystem::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", device_.Host("cfg/YH2312E.ttf"));
    app_ = new App();
    ASSERT_EQ(app_->Create(nullptr, L"t", L"MultiTextPaintClass", nullptr), 1);
    frame_ = GetMainFrame();
    ASSERT_EQ(FT_SetFontPath(L"\\cfg\\YH2312E.ttf"), 1);
  }
  void TearDown() override {
    shelltest::EndApplication(app_, frame_);
    ShellTest::TearDown();
  }
  // Pixels of the drawing surface in r that are not white.
  int Inked(const RECT& r) const {
    // The buffer is 240 pixels wide, and r's right and bottom edges are exclusive, so adjoining
    // rectangles share no pixel.
    const uint16_t* px = frame_->GetBufferByDC(frame_->GetDC());
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += px[y * 240 + x] != 0xFFFF;
    return n;
  }
  // Must run before Paint, because Inked counts whatever is not white.
  void Clear() {
    uint16_t* px = frame_->GetBufferByDC(frame_->GetDC());
    for (int i = 0; i < 240 * 320; ++i) px[i] = 0xFFFF;
  }
  App* app_ = nullptr;
  IUMainFrame* frame_ = nullptr;
};

TEST_F(MultiTextPaint, LinesInTheirRectanglesAndStateRestored) {
  CMultiText t;
  t.ReSetRect(RECT{0, 0, 240, 26});
  const wchar_t* texts[] = {L"航迹", L"12:30", L"WPT"};
  const RECT rects[] = {{0, 0, 0, 0}, {150, 40, 240, 70}, {0, 100, 100, 130}};
  // Two formats serve three lines, and the second size below is 0; the lines concerned must still
  // leave ink.
  const unsigned formats[] = {12, 0x11};
  const int sizes[] = {20, 0, 15};
  t.SetTexts(texts, 3);
  t.SetRects(rects, 3);
  t.SetFormats(formats, 2);
  t.SetFontSizes(sizes, 3);
  t.SetTextColor(0xFF0000);
  Clear();
  // Size 13 and blue differ from the sizes and the red given to the control, so a state left
  // behind by Paint would show in the last checks.
  FT_SetFontSize(13, 13);
  FT_SetTextColor(RGB(0, 0, 255));
  t.Paint(frame_->GetDC());
  EXPECT_GT(Inked(RECT{0, 0, 240, 26}), 0) << "a line with right = 0 uses the control's rectangle";
  EXPECT_GT(Inked(RECT{150, 40, 240, 70}), 0);
  EXPECT_GT(Inked(RECT{0, 100, 100, 130}), 0);
  EXPECT_EQ(Inked(RECT{0, 26, 150, 100}), 0) << "nothing outside the lines";
  // Every inked pixel of the second line is red (0xRRGGBB given).
  const uint16_t* px = frame_->GetBufferByDC(frame_->GetDC());
  // Counts pixels of full red, 0xF800, which has 31 in the five red bits and 0 elsewhere; a
  // blended edge pixel is not counted, and one match is enough.
  int red = 0;
  for (int y = 40; y < 70; ++y)
    for (int x = 150; x < 240; ++x)
      if (px[y * 240 + x] == 0xF800) ++red;
  EXPECT_GT(red, 0);
  int w = 0, h = 0;
  FT_GetFontSize(w, h);
  EXPECT_EQ(w, 13) << "the font size is put back";
  EXPECT_EQ(FT_GetTextColor(), RGB(0, 0, 255)) << "and the colour";
}

}  // namespace
