// Design-to-screen scaling: the rules at each combination of sizes.
#include <gtest/gtest.h>

#include "ScreenGlobalInfo.h"

namespace {

// A row maps the rectangle in to out, and the single coordinates x and y to sx and sy. The mask is
// 1 when current and design sizes agree, even when both are zero.
struct Case {
  const char* legend;
  int curW, curH, desW, desH;
  RECT in, out;
  int mask;
  int x, y, sx, sy;
};

// Landscape, traced: x scales by 320/240 and y by 240/320, so left 11 gives 14.67, cut to 14, and
// top 10 gives 7.5, cut to 7.
TEST(ScreenGlobalInfo, ScalesRectanglesAndCoordinates) {
  const Case cases[] = {
      {"nothing set", 0, 0, 0, 0, {10, 20, 110, 70}, {10, 20, 110, 70}, 1, 15, 15, 15, 15},
      {"design only: mask 0, scales 1", 0, 0, 240, 320, {10, 20, 110, 70}, {10, 20, 110, 70}, 0, 15, 15, 15, 15},
      {"equal sizes", 240, 320, 240, 320, {10, 20, 110, 70}, {10, 20, 110, 70}, 1, 15, 15, 15, 15},
      {"doubled", 480, 640, 240, 320, {10, 20, 110, 70}, {20, 40, 220, 140}, 0, 15, 15, 30, 30},
      {"landscape", 320, 240, 240, 320, {10, 10, 11, 11}, {13, 7, 14, 8}, 0, 10, 10, 13, 7},
      {"negative edges truncate toward zero", 320, 240, 240, 320, {-10, -10, 0, 0}, {-13, -7, 0, 0}, 0, -10, -10,
       -13, -7},
  };
  for (const auto& c : cases) {
    // Instance hands out a shared object, so each row drops the one that holds the previous sizes.
    CScreenGlobalInfo::Release();
    CScreenGlobalInfo* s = CScreenGlobalInfo::Instance();
    // Either order of the setters gives the same scales.
    s->SetDesignSize(c.desW, c.desH);
    s->SetCurrentSize(c.curW, c.curH);
    EXPECT_EQ(s->GetScreenMask(), c.mask) << c.legend;
    RECT out{};
    s->ClientToScreen(c.in, out);
    EXPECT_EQ(out.left, c.out.left) << c.legend;
    EXPECT_EQ(out.top, c.out.top) << c.legend;
    EXPECT_EQ(out.right, c.out.right) << c.legend;
    EXPECT_EQ(out.bottom, c.out.bottom) << c.legend;
    EXPECT_EQ(s->ClientToScreenX(c.x), c.sx) << c.legend;
    EXPECT_EQ(s->ClientToScreenY(c.y), c.sy) << c.legend;
  }
  CScreenGlobalInfo::Release();
  CScreenGlobalInfo* s = CScreenGlobalInfo::Instance();
  // Current size before design size, the reverse of the loop above.
  s->SetCurrentSize(320, 240);
  s->SetDesignSize(240, 320);
  // 4/3 has no exact binary form, while 0.75 has.
  EXPECT_NEAR(s->GetScaleX(), 4.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(s->GetScaleY(), 0.75);
  CScreenGlobalInfo::Release();
}

}  // namespace
