// Bitmap placement, alpha, colour key and colour blend against per-pixel
// expectations; text drawing and measuring with the UI font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "fonts/FtFont.h"
#include "platform/testing/Dib.h"
#include "sde/CSdeFont.h"

namespace {

using guitest::AppScope;
using guitest::To565;

// A 24-bit bitmap whose every pixel has its own colour.
COLORREF SrcColor(int x, int y) { return RGB((x * 8) & 0xF8, (y * 4) & 0xFC, 0x40); }

HBITMAP MakeBitmap(int w, int h, int bpp, const std::function<uint32_t(int, int)>& bgra) {
  void* bits = nullptr;
  HBITMAP b = platform::testing::MakeDib(w, h, bpp, &bits);
  const int pitch = ((w * bpp + 31) / 32) * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = static_cast<uint8_t*>(bits) + y * pitch + x * (bpp / 8);
      const uint32_t v = bgra(x, y);
      p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF, p[2] = (v >> 16) & 0xFF;
      if (bpp == 32) p[3] = (v >> 24) & 0xFF;
    }
  return b;
}

uint32_t Bgr(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

class GuiDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scope_.created, 1);
    dc_ = scope_.frame->GetDC();
    px_ = scope_.frame->GetBufferByDC(dc_);
    W = scope_.frame->GetFrameWidth();
    H = scope_.frame->GetFrameHeight();
    Clear(0x0000);
  }
  void Clear(uint16_t v) { std::fill(px_, px_ + W * H, v); }
  uint16_t At(int x, int y) const { return px_[y * W + x]; }
  AppScope scope_;
  HDC dc_ = nullptr;
  uint16_t* px_ = nullptr;
  int W = 0, H = 0;
};

TEST_F(GuiDrawTest, PlacementCodesOnEveryAxisAndSize) {
  const int bw = 20, bh = 12;
  HBITMAP bmp = MakeBitmap(bw, bh, 24, [](int x, int y) { return Bgr(SrcColor(x, y)); });
  // Horizontal: 0x10 left, 0x20 centre, 0x40 right; vertical 1 top, 2 centre.
  const unsigned codes[] = {17, 34, 18, 66};
  const int sizes[][2] = {{60, 30}, {20, 12}, {10, 6}};
  const int X = 50, Y = 40;
  for (unsigned code : codes) {
    for (const auto& s : sizes) {
      Clear(0x0000);
      SafeAlphaBlend(bmp, dc_, X, Y, s[0], s[1], code);
      // Expected position of the bitmap's first column/row and the part of
      // it taken, per axis.
      auto axis = [](int p, int size, int b, int mode, int& dst, int& len, int& src) {
        if (b <= size) {
          len = b, src = 0;
          dst = mode == 1 ? p + (size - b) / 2 : mode == 2 ? p + size - b : p;
        } else {
          len = size, dst = p;
          src = mode == 1 ? (b - size) / 2 : mode == 2 ? b - size : 0;
        }
      };
      const int hm = (code & 0xF0) == 0x20 ? 1 : (code & 0xF0) == 0x40 ? 2 : 0;
      const int vm = (code & 0x0F) == 2 ? 1 : (code & 0x0F) == 4 ? 2 : 0;
      int dx, lx, sx, dy, ly, sy;
      axis(X, s[0], bw, hm, dx, lx, sx);
      axis(Y, s[1], bh, vm, dy, ly, sy);
      for (int y = Y - 2; y < Y + s[1] + 2; ++y)
        for (int x = X - 2; x < X + s[0] + 2; ++x) {
          const bool in = x >= dx && x < dx + lx && y >= dy && y < dy + ly;
          const uint16_t want = in ? To565(SrcColor(x - dx + sx, y - dy + sy)) : 0;
          ASSERT_EQ(At(x, y), want) << "code " << code << " area " << s[0] << "x" << s[1] << " at " << x << "," << y;
        }
    }
  }
  // Stretched both ways: the whole area is covered by the bitmap (the
  // platform's scaling picks the samples) and nothing beside it changes.
  for (const auto& s : sizes) {
    Clear(0x0000);
    SafeAlphaBlend(bmp, dc_, X, Y, s[0], s[1], 136);
    for (int y = Y - 1; y <= Y + s[1]; ++y)
      for (int x = X - 1; x <= X + s[0]; ++x) {
        const bool in = x >= X && x < X + s[0] && y >= Y && y < Y + s[1];
        ASSERT_EQ(At(x, y) != 0, in) << "stretched to " << s[0] << "x" << s[1] << " at " << x << "," << y;
      }
  }
  DeleteObject(bmp);
}

TEST_F(GuiDrawTest, ThirtyTwoBitBitmapsBlendByTheirOwnAlpha) {
  Clear(To565(RGB(0, 0, 255)));
  // Left half transparent, right half opaque red (premultiplied).
  HBITMAP bmp = MakeBitmap(10, 4, 32, [](int x, int) { return x < 5 ? 0x00000000u : 0xFFFF0000u; });
  SafeAlphaBlend(bmp, dc_, 0, 0, 10, 4, 17);
  EXPECT_EQ(At(2, 1), To565(RGB(0, 0, 255)));
  EXPECT_EQ(At(7, 1), To565(RGB(255, 0, 0)));
  DeleteObject(bmp);
}

TEST_F(GuiDrawTest, ColourKeyOnlyWhenNotStretched) {
  const COLORREF key = RGB(255, 0, 255);
  HBITMAP bmp = MakeBitmap(4, 4, 24, [&](int x, int) { return x < 2 ? Bgr(key) : Bgr(RGB(0, 255, 0)); });
  Clear(0x001F);
  TransParantBackColor(bmp, dc_, 0, 0, 4, 4, key, 17);
  EXPECT_EQ(At(0, 0), 0x001F) << "key pixels leave the background";
  EXPECT_EQ(At(3, 0), To565(RGB(0, 255, 0)));
  Clear(0x001F);
  TransParantBackColor(bmp, dc_, 0, 0, 4, 4, key, 136);
  EXPECT_EQ(At(0, 0), To565(key)) << "stretched: no transparency";
  DeleteObject(bmp);
}

TEST_F(GuiDrawTest, ColourBlendAtThreeOpacities) {
  const struct {
    int opacity;
    int red5;  // expected red channel (5 bits) of white over black
  } cases[] = {{0, 0}, {128, 16}, {255, 31}};
  for (const auto& c : cases) {
    Clear(0x0000);
    AlphaBlendColor(dc_, 10, 10, 20, 20, RGB(255, 255, 255), c.opacity);
    EXPECT_NEAR(At(15, 15) >> 11, c.red5, 1) << "opacity " << c.opacity;
    EXPECT_EQ(At(9, 9), 0);
    EXPECT_EQ(At(30, 30), 0);
  }
}

/* ---- Text ---------------------------------------------------------------------- */

class TextTest : public GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    root_ = guitest::FontRoot();
    if (!root_) GTEST_SKIP() << guitest::kSystemFont << " is not installed (fonts-wqy-microhei)";
    ASSERT_EQ(FT_SetFontPath(guitest::kFontPath), 1);
    FT_SetFontSize(16, 16);
    FT_SetTextColor(RGB(255, 255, 255));
  }
  // Columns and rows that hold ink inside r.
  bool InkIn(int l, int t, int r, int b) const {
    for (int y = std::max(0, t); y < std::min(H, b); ++y)
      for (int x = std::max(0, l); x < std::min(W, r); ++x)
        if (At(x, y)) return true;
    return false;
  }
  int FirstInkColumn() const {
    for (int x = 0; x < W; ++x)
      for (int y = 0; y < H; ++y)
        if (At(x, y)) return x;
    return -1;
  }
  std::unique_ptr<platform::testing::TempDeviceRoot> root_;
};

TEST_F(TextTest, LineFeedsAndWrapsCountLines) {
  const int h = FT_GetTextHeight();
  ASSERT_GT(h, 0);
  const RECT r = {10, 10, 200, 200};
  EXPECT_EQ(FT_DrawText(dc_, L"ab\ncd", -1, r, 0x03), 1) << "a line feed is not a wrap";
  EXPECT_TRUE(InkIn(10, 10, 60, 10 + h));
  EXPECT_TRUE(InkIn(10, 10 + h, 60, 10 + 2 * h));

  Clear(0);
  const RECT narrow = {10, 10, 60, 200};
  const wchar_t* text = L"wrapping a long line";
  const int lines = FT_DrawText(dc_, text, -1, narrow, 0x83);
  RECT whole;
  FT_GetTextRect(text, whole);
  EXPECT_GE(lines, (whole.right - whole.left + 49) / 50);
  EXPECT_FALSE(InkIn(61, 0, W, H)) << "wrapped text stays inside";

  Clear(0);
  EXPECT_EQ(FT_DrawText(dc_, text, -1, narrow, 0x03), 1);
  EXPECT_FALSE(InkIn(61, 0, W, H)) << "without wrapping, characters past the edge are not drawn";
}

// Wrapped text breaks after the last space that fits, or beside a CJK
// character; only a word wider than the line is broken inside.  Drawing
// wraps at the same places, and spaces left at a break are not counted as
// cut.  Widths are those of the line wanted, plus less than a character.
TEST_F(TextTest, WrappedLinesBreakBetweenWords) {
  auto width = [](const wchar_t* text) {
    RECT r;
    FT_GetTextRect(text, r);
    return static_cast<int>(r.right - r.left) + 3;
  };
  const struct {
    const char* name;
    const wchar_t* text;
    const wchar_t* fits;  // what the line's width is made from
    std::vector<std::wstring> lines;
  } cases[] = {
      {"after the last space", L"System version Corvane emulator", L"System version Corvane em",
       {L"System version Corvane ", L"emulator"}},
      {"a long word alone at the edge", L"3.0.2013.803.1.1.0", L"3.0.2013.8", {L"3.0.2013.8", L"03.1.1.0"}},
      {"a label, then a long word", L"Map version 3.0.2013.803.1.1.0", L"3.0.2013.803.1.1.0",
       {L"Map version ", L"3.0.2013.803.1.1.0"}},
      {"Chinese between characters", L"系统版本模拟器平台", L"系统版本模", {L"系统版本模", L"拟器平台"}},
      {"beside Chinese, not inside a word", L"系统版本Corvane", L"系统版本Cor", {L"系统版本", L"Corvane"}},
      {"a line feed ends a line", L"ab\ncd", L"abcdefgh", {L"ab\n", L"cd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = width(c.fits);
    std::vector<std::wstring> lines;
    for (const wchar_t* p = c.text; *p;) {
      const int k = FT_GetLineBreak(p, w);
      ASSERT_GT(k, 0);
      lines.emplace_back(p, static_cast<size_t>(k));
      p += k;
    }
    EXPECT_EQ(lines, c.lines);
    Clear(0);
    const RECT r = {10, 10, 10 + w, 200};
    const int feeds = static_cast<int>(std::count(c.text, c.text + std::wcslen(c.text), L'\n'));
    EXPECT_EQ(FT_DrawText(dc_, c.text, -1, r, 0x83), static_cast<int>(c.lines.size()) - feeds) << "1 + wraps";
    EXPECT_EQ(FT_LastTextCut(), 0);
    EXPECT_FALSE(InkIn(r.right + 1, 0, W, H)) << "nothing past the edge";
  }
  EXPECT_EQ(FT_GetLineBreak(L"", 50), 0);
  EXPECT_EQ(FT_GetLineBreak(L"x", 0), 1) << "a line always moves on";
}

// The text height is the one of this library's size, whatever size the
// map's labels left the shared renderer at.
TEST_F(TextTest, HeightFollowsTheSizeSetHereNotTheRenderers) {
  FT_SetFontSize(17, 17);
  const int h17 = FT_GetTextHeight();
  FT_SetFontSize(30, 30);
  const int h30 = FT_GetTextHeight();
  EXPECT_GT(h30, h17);
  FT_PrevFontSize();
  sde::CSdeFont::SetFontSize(30, 30);
  EXPECT_EQ(FT_GetTextHeight(), h17);
  sde::CSdeFont::SetFontSize(12, 12);
  EXPECT_EQ(FT_GetTextHeight(), h17);
}

TEST_F(TextTest, CentredStartComesFromTheWholeText) {
  const wchar_t* text = L"ABCDEFGH";
  RECT whole;
  FT_GetTextRect(text, whole);
  const RECT r = {0, 0, 240, 40};
  FT_DrawText(dc_, text, 3, r, 0x00);
  const int x0 = (240 - (whole.right - whole.left)) / 2;
  const int ink = FirstInkColumn();
  EXPECT_GE(ink, x0);
  EXPECT_LE(ink, x0 + 3);
}

TEST_F(TextTest, TextBeyondTheSurfaceIsClipped) {
  // Partly outside every edge, with no clamping: ASan reports any write
  // outside the surface.
  const RECT rects[] = {{-40, -10, 20, 10}, {220, 310, 300, 400}, {-100, 300, 400, 340}};
  for (const RECT& r : rects) FT_DrawText(dc_, L"Outside 外面", -1, r, 0x43);
  EXPECT_TRUE(InkIn(0, 0, W, H));
  // Other DCs get nothing.
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(FT_DrawText(other, L"x", -1, RECT{0, 0, 10, 10}, 0), 0);
  DeleteDC(other);
}

TEST_F(TextTest, VisibleCountIsTheLongestPrefixThatFits) {
  std::mt19937 rng(7);
  const std::wstring alphabet = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ 0123456789地图导航轨迹航点路线搜索设置";
  for (int n = 0; n < 500; ++n) {
    std::wstring s;
    const int len = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
    const int width = static_cast<int>(rng() % 300);
    int expected = 0;
    for (int k = 1; k <= len; ++k) {
      RECT r;
      FT_GetTextRect(s.substr(0, k).c_str(), r);
      if (r.right - r.left <= width) expected = k;
      else break;
    }
    ASSERT_EQ(FT_GetVisableCount(s.c_str(), width), expected) << "width " << width;
  }
  EXPECT_EQ(FT_GetVisableCount(L"", 100), 0);
}

TEST_F(TextTest, ShortenedRowsKeepWhatTellsThemApart) {
  // The width FT_DrawText takes: glyph by glyph.
  auto drawnWidth = [](const std::wstring& t) {
    int w = 0;
    for (wchar_t c : t) {
      RECT r;
      FT_GetTextRect(std::wstring(1, c).c_str(), r);
      w += r.right - r.left;
    }
    return w;
  };
  const std::wstring a = L"Li- Wahlkreis Oberland- Triesen", b = L"Li- Wahlkreis Oberland- Triesenberg";
  const int width = drawnWidth(L"Li- Wahlkreis Oberland- Tri");
  EXPECT_EQ(FT_ShortenMiddle(L"Vaduz", width), L"Vaduz") << "a text that fits stays whole";
  for (const std::wstring& t : {a, b}) {
    const std::wstring shown = FT_ShortenMiddle(t.c_str(), width);
    SCOPED_TRACE(std::string(shown.begin(), shown.end()));
    EXPECT_LE(drawnWidth(shown), width);
    const size_t dots = shown.find(L"...");
    ASSERT_NE(dots, std::wstring::npos);
    EXPECT_EQ(t.compare(0, dots, shown, 0, dots), 0) << "its start";
    const std::wstring end = shown.substr(dots + 3);
    EXPECT_EQ(t.compare(t.size() - end.size(), end.size(), end), 0) << "its end";
    EXPECT_GE(end.size(), 7u);
  }
  EXPECT_NE(FT_ShortenMiddle(a.c_str(), width), FT_ShortenMiddle(b.c_str(), width));

  // Texts that differ only in their middle: the shared start gives way.
  const std::vector<std::wstring> rows = {L"Oberland Wahlkreis Triesen Nord Landstrasse",
                                          L"Oberland Wahlkreis Triesen Süd Landstrasse", L"Vaduz",
                                          L"Oberland Wahlkreis Triesen Nord Landstrasse"};
  const int narrow = drawnWidth(L"Oberland Wahlkreis Trie");
  const std::vector<std::wstring> shown = FT_ShortenRows(rows, narrow);
  ASSERT_EQ(shown.size(), rows.size());
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_EQ(shown[0], shown[3]) << "the same text reads the same";
  EXPECT_EQ(shown[2], L"Vaduz");
  for (const std::wstring& t : shown) EXPECT_LE(drawnWidth(t), narrow);
}

// A whole text that is one line in its rectangle and wider than it shows
// that it was shortened: drawn as its start and end around "..." (pixel for
// pixel as that form drawn alone), never past the edge, never counted as
// cut.  Texts that fit, wrap, are a caller's part of a line, are drawn
// beyond the rectangle or meet a field too narrow for the dots and two of
// their characters are drawn as before.
TEST_F(TextTest, OneLineTooWideShowsDots) {
  const int h = FT_GetTextHeight();
  auto width = [](const wchar_t* t) {
    RECT r;
    FT_GetTextRect(t, r);
    return static_cast<int>(r.right - r.left);
  };
  const int name = width(L"Park-Hotel Son");
  const struct {
    const char* legend;
    const wchar_t* text;
    int count;
    int width, height;
    unsigned flags;
    bool shortened, cut;
  } cases[] = {
      {"a name in a data cell", L"Park-Hotel Sonnenhof", -1, name, h, 0x09, true, false},
      {"centred", L"Mauren Fallsgatter", -1, name, h, 0x0C, true, false},
      {"right-aligned", L"Mauren Fallsgatter", -1, name, h, 0x1C, true, false},
      {"a track name in a row", L"T260602090543", -1, width(L"T26060209054"), h, 0x09, true, false},
      {"a Chinese name", L"瓦杜兹市政厅北区停车场", -1, width(L"瓦杜兹市政厅"), h, 0x09, true, false},
      {"fits", L"Vaduz", -1, name, h, 0x09, false, false},
      {"wrapped", L"Park-Hotel Sonnenhof", -1, name, 4 * h, 0x89, false, false},
      {"a caller's part of a line", L"Park-Hotel Sonnenhof", 14, name / 2, h, 0x09, false, true},
      {"drawn beyond its rectangle", L"Park-Hotel Sonnenhof", -1, name, h, 0x49, false, true},
      {"no room for the dots and two characters", L"Sonnenhof", -1, width(L"So"), h, 0x09, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const RECT r = {10, 10, 10 + c.width, 10 + c.height};
    Clear(0);
    FT_DrawText(dc_, c.text, c.count, r, c.flags);
    const std::vector<uint16_t> drawn(px_, px_ + W * H);
    const std::wstring shown = FT_LastTextShortened();
    EXPECT_EQ(FT_LastTextCut() != 0, c.cut);
    EXPECT_EQ(!shown.empty(), c.shortened) << std::string(shown.begin(), shown.end());
    if (!c.shortened) continue;
    EXPECT_EQ(shown, FT_ShortenMiddle(c.text, c.width));
    EXPECT_NE(shown.find(L"..."), std::wstring::npos);
    EXPECT_GE(shown.size(), 5u) << "two of its characters at least";
    EXPECT_FALSE(InkIn(r.right + 1, 0, W, H)) << "nothing past the edge";
    Clear(0);
    FT_DrawText(dc_, shown.c_str(), -1, r, c.flags);
    EXPECT_TRUE(FT_LastTextShortened().empty()) << "the shortened form fits";
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), px_)) << "drawn as its shortened form";
  }
}

TEST_F(TextTest, RepeatedMeasurementsFollowSizeAndStyle) {
  // Measurements are remembered by size, style and text; each must still
  // answer for its own size.
  RECT small1, big, small2, bold;
  FT_SetFontSize(12, 12);
  FT_GetTextRect(L"Measure 测量", small1);
  FT_SetFontSize(24, 24);
  FT_GetTextRect(L"Measure 测量", big);
  FT_SetFontSize(12, 12);
  FT_GetTextRect(L"Measure 测量", small2);
  EXPECT_GT(big.right, small1.right);
  EXPECT_GT(big.bottom, small1.bottom);
  EXPECT_EQ(small2.right, small1.right);
  EXPECT_EQ(small2.bottom, small1.bottom);
  FT_SetFontStyle(1);
  FT_GetTextRect(L"Measure 测量", bold);
  FT_PrevFontStyle();
  sde::CSdeFont::SetEvent(1);
  sde::CSdeFont::SetFontSize(12, 12);
  sde::CSdeFont::SetFontStyle(1);
  sde::tagRECT_I direct;
  sde::CSdeFont::GetTextRect(L"Measure 测量", direct);
  sde::CSdeFont::PrevFontStyle();
  sde::CSdeFont::SetEvent(0);
  EXPECT_EQ(bold.right, direct.right) << "a style change is measured anew";
}

TEST_F(TextTest, TextHasItsColourOnThe565Surface) {
  // Solid strokes of a large "H" give fully covered pixels of exactly the
  // colour; blended edges stay within the two colours' channels.
  struct {
    const char* legend;
    COLORREF text;
    uint16_t back, full;
  } cases[] = {
      {"black on white", RGB(0, 0, 0), 0xFFFF, 0x0000},
      {"red on black", RGB(255, 0, 0), 0x0000, 0xF800},
      {"green on black", RGB(0, 255, 0), 0x0000, 0x07E0},
      {"blue on black", RGB(0, 0, 255), 0x0000, 0x001F},
  };
  FT_SetFontSize(48, 48);
  for (const auto& c : cases) {
    Clear(c.back);
    FT_SetTextColor(c.text);
    FT_DrawText(dc_, L"H", -1, RECT{0, 0, 120, 120}, 0);
    int full = 0;
    for (int i = 0; i < W * H; ++i) {
      const uint16_t p = px_[i];
      if (p == c.full) ++full;
      if (p == c.back || p == c.full) continue;
      // Edge pixels: a channel that both colours leave at zero stays zero,
      // and black on white stays grey.
      const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      if (c.back == 0) {
        EXPECT_TRUE((c.full & 0xF800 || r == 0) && (c.full & 0x07E0 || g == 0) && (c.full & 0x001F || b == 0))
            << c.legend << ": pixel " << std::hex << p;
      } else {
        EXPECT_LE(std::abs(r * 2 - g), 2) << c.legend << ": pixel " << std::hex << p;
        EXPECT_EQ(r, b) << c.legend << ": pixel " << std::hex << p;
      }
    }
    EXPECT_GT(full, 20) << c.legend;
  }
  // The font library's own 16-bit layout is back to its default after drawing.
  int r = 0, g = 0, b = 0, t = 0;
  FT_Font_Get_Color_Vector(nullptr, &r, &g, &b, &t);
  EXPECT_EQ(r * 1000 + g * 100 + b * 10 + t, 5551);
}

TEST_F(TextTest, StateSettersRememberOneLevel) {
  FT_SetFontSize(20, 22);
  FT_SetFontSize(30, 31);
  FT_PrevFontSize();
  int w, h;
  FT_GetFontSize(w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 22);
  EXPECT_EQ(FT_SetTextColor(0x123456), static_cast<COLORREF>(RGB(255, 255, 255))) << "returns the colour before";
  EXPECT_EQ(FT_SetTextCrochetColor(0x654321), 0x654321u);
  // The renderer's own size is put back after drawing.
  int rw, rh;
  sde::CSdeFont::GetFontSize(rw, rh);
  FT_DrawText(dc_, L"x", -1, RECT{0, 0, 50, 50}, 0);
  int rw2, rh2;
  sde::CSdeFont::GetFontSize(rw2, rh2);
  EXPECT_EQ(rw, rw2);
  EXPECT_EQ(rh, rh2);
}

}  // namespace
