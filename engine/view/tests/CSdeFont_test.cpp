/*
 * CSdeFont_test.cpp — the engine's text renderer drawn into 24- and 16-bit
 * buffers with the system's UI font (WenQuanYi Micro Hei, installed by the
 * fonts-wqy-microhei package, copied into a test device root under the
 * engine's font name).
 */
#include "sde/CSdeFont.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fonts/FtFont.h"
#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSDEControler.h"
#include "sde/GeoStyle.h"

namespace fs = std::filesystem;
using sde::CSdeFont;
using sde::tagMPOINT;
using sde::tagRECT_I;
using sde::tagUIDRAW;

namespace {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* kFontPath = "\\cfg\\YH2312E.ttf";  // device path inside the test root

const wchar_t kLatin[] = L"Map Trail 42";
const wchar_t kChinese[] = L"\x5317\x4EAC\x5E02\x957F\x5B89\x8857";  // 北京市长安街
const wchar_t kMixed[] = L"G4 \x4EAC\x6E2F\x6FB3";                  // G4 京港澳

// Starts inside out, so that the first ink pixel sets all four edges through min and max. Width
// and Height mean nothing on an empty box, so the tests that expect ink check Empty first.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive ink pixels
  bool Empty() const { return right < 0; }
  // Both edges are ink pixels, hence the + 1: left 5 and right 9 make a width of 5.
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

/* A pixel buffer of 16 or 24 bits, rows padded to 4 bytes, filled with one
 * background byte. */
struct Canvas {
  // target points into this vector's memory. Moving a canvas keeps that memory and so the pointer
  // stays right, but a copy's target would still point at the original's pixels.
  std::vector<unsigned char> pixels;
  tagUIDRAW target{};
  unsigned char fill;

  Canvas(int width, int height, int bpp, unsigned char background = 0xFF) : fill(background) {
    // Rounds the row up to a multiple of four bytes: 50 pixels of 24 bits take 150 bytes and get a
    // pitch of 152.
    const int pitch = (width * bpp / 8 + 3) & ~3;
    pixels.assign(static_cast<size_t>(pitch) * height, background);
    target = tagUIDRAW{width, height, bpp, pitch, pixels.data()};
  }
  const unsigned char* At(int x, int y) const {
    return pixels.data() + y * target.pitch + x * (target.bpp / 8);
  }
  /* 24 bits: 0xRRGGBB; 16 bits: the word. */
  uint32_t Pixel(int x, int y) const {
    // The bytes lie in B, G, R order, so the third one becomes the top byte of 0xRRGGBB. A 16-bit
    // pixel is read low byte first.
    const unsigned char* p = At(x, y);
    if (target.bpp == 16) return p[0] | (p[1] << 8);
    return (p[2] << 16) | (p[1] << 8) | p[0];
  }
  // Ink is whatever differs from the background byte in at least one channel, so text drawn in the
  // background's own colour would not be found.
  bool IsInk(int x, int y) const {
    const unsigned char* p = At(x, y);
    for (int k = 0; k < target.bpp / 8; ++k)
      if (p[k] != fill) return true;
    return false;
  }
  Box Ink() const {
    Box b;
    for (int y = 0; y < target.height; ++y)
      for (int x = 0; x < target.width; ++x)
        if (IsInk(x, y)) {
          b.left = std::min(b.left, x);
          b.right = std::max(b.right, x);
          b.top = std::min(b.top, y);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
  // Counts exact matches only; edge pixels blended with the background do not count. The colour
  // tests therefore ask for a minimum number of pixels, not for a total.
  int Count(uint32_t value) const {
    int n = 0;
    for (int y = 0; y < target.height; ++y)
      for (int x = 0; x < target.width; ++x) n += Pixel(x, y) == value;
    return n;
  }
  /* First rows of the separate runs of inked rows, top to bottom. */
  std::vector<int> InkRowRuns() const {
    // A run begins at an inked row that follows a blank one: ink in rows 12 to 20 and 30 to 38
    // gives {12, 30}.
    std::vector<int> starts;
    bool previous = false;
    for (int y = 0; y < target.height; ++y) {
      bool any = false;
      for (int x = 0; x < target.width && !any; ++x) any = IsInk(x, y);
      if (any && !previous) starts.push_back(y);
      previous = any;
    }
    return starts;
  }
};

/* A test device root with the UI font under the engine's name, shared by
 * the tests of one process. */
class CSdeFontTest : public ::testing::Test {
 protected:
  // Without the system font device_ stays null, and SetUp and TearDown both use that as the sign
  // to do nothing. The font is copied once for the whole suite, so tests that add files to the
  // root work in a shared folder.
  static void SetUpTestSuite() {
    if (!fs::exists(kSystemFont)) return;
    device_ = std::make_unique<platform::testing::TempDeviceRoot>("sdefont_test.");
    fs::create_directories(Host("cfg"));
    fs::copy_file(kSystemFont, Host("cfg/YH2312E.ttf"));
  }
  static void TearDownTestSuite() { device_.reset(); }

  void SetUp() override {
    if (!device_) GTEST_SKIP() << "UI font " << kSystemFont << " is not installed (fonts-wqy-microhei)";
    platform::SetDeviceRoot(device_->root());
    // Unloading first makes each test start from a freshly loaded font with its default settings,
    // because InitFontRender does nothing new on a loaded renderer.
    CSdeFont::UnInit();
    ASSERT_EQ(CSdeFont::InitFontRender(kFontPath), 1);
    // Each test body runs with one level of the font mutex held by its own thread, and TearDown
    // gives that level back. A test that releases it for worker threads has to take it again
    // before it ends.
    CSdeFont::SetEvent(1);
  }
  void TearDown() override {
    if (!device_) return;
    CSdeFont::SetEvent(0);
    CSdeFont::UnInit();
  }

  static std::string Host(const std::string& relative) { return device_->Host(relative); }

  static std::unique_ptr<platform::testing::TempDeviceRoot> device_;
};
std::unique_ptr<platform::testing::TempDeviceRoot> CSdeFontTest::device_;

/* Draws text with its box's top-left corner at (x, y). */
void DrawAt(Canvas& c, const wchar_t* text, int x, int y) {
  // The rectangle is larger than any canvas used here, so its right and bottom edges do not
  // influence the placement.
  tagRECT_I r{x, y, x + 1000, y + 1000};
  CSdeFont::DrawTextW(&c.target, text, &r, CSdeFont::kAlignLeft | CSdeFont::kAlignTop);
}

// ---- Measuring and ink -------------------------------------------------------

TEST_F(CSdeFontTest, LoadedFontStartsAt15PixelsAndMeasuresText) {
  int w = 0, h = 0;
  CSdeFont::GetFontSize(w, h);
  EXPECT_EQ(w, 15);
  EXPECT_EQ(h, 15);
  EXPECT_GT(CSdeFont::GetTextHeight(), 10);
  // Ideographs all take the ideograph width; n limits the characters.
  const int one = CSdeFont::GetTextWidth(kChinese, 1);
  EXPECT_GT(one, 0);
  // kChinese has six characters and -1 stands for the whole text, so the width must be six times
  // that of one ideograph.
  EXPECT_EQ(CSdeFont::GetTextWidth(kChinese, -1), 6 * one);
  EXPECT_EQ(CSdeFont::GetTextWidth(sde::CMString(kChinese)), 6 * one);
  EXPECT_EQ(CSdeFont::GetTextWidth(nullptr, -1), 0);

  // Filled with 9 to show that GetTextRect really writes the zeros of left and top.
  tagRECT_I r{9, 9, 9, 9};
  CSdeFont::GetTextRect(kLatin, r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, CSdeFont::GetTextWidth(kLatin, -1));
  // The text height is the distance from line to line and includes the gap; the box of a single
  // line leaves the gap out.
  EXPECT_EQ(r.bottom, CSdeFont::GetTextHeight() - CSdeFont::GetTextLineGap());
  tagRECT_I cr{};
  CSdeFont::GetCharRect(L'W', cr);
  EXPECT_EQ(cr.right, CSdeFont::GetTextWidth(L"W", 1));
  EXPECT_EQ(cr.bottom, r.bottom);
}

// Layout code trusts the measured size, so the drawn ink is checked against it for both depths,
// four sizes and three scripts.
TEST_F(CSdeFontTest, InkStaysInsideTheMeasuredBox) {
  for (int bpp : {24, 16}) {
    for (int size : {12, 16, 20, 24}) {
      for (const wchar_t* text : {kLatin, kChinese, kMixed}) {
        SCOPED_TRACE(testing::Message() << bpp << " bits, " << size << " px, text " << (text - kLatin));
        CSdeFont::SetFontSize(size, size);
        Canvas c(320, 80, bpp);
        const int x0 = 20, y0 = 20;
        DrawAt(c, text, x0, y0);
        const Box ink = c.Ink();
        ASSERT_FALSE(ink.Empty());
        const int w = CSdeFont::GetTextWidth(text, -1);
        // One pixel of slack is allowed on each side: the last column of the box is x0 + w - 1,
        // and ink may reach x0 + w. Vertically there is no slack.
        EXPECT_GE(ink.left, x0 - 1);
        EXPECT_LE(ink.right, x0 + w);
        EXPECT_GE(ink.top, y0);
        EXPECT_LT(ink.bottom, y0 + CSdeFont::GetTextHeight());
        // The ink fills most of the advance: measuring and drawing agree.
        EXPECT_GT(ink.Width(), w * 3 / 4);
      }
    }
  }
}

TEST_F(CSdeFontTest, MultiLineRectStacksLinesOneTextHeightApart) {
  CSdeFont::SetFontSize(16, 16);
  tagRECT_I r{};
  // The width is that of the widest line, and the gap counts once, between the lines. With a line
  // box of 17 and a gap of 2, two lines would be 36 high.
  CSdeFont::GetRect(sde::CMString(L"AB\nA"), &r);
  tagRECT_I line{};
  CSdeFont::GetTextRect(L"AB", line);
  EXPECT_EQ(r.right, line.right);
  EXPECT_EQ(r.bottom, 2 * line.bottom + CSdeFont::GetTextLineGap());

  Canvas c(120, 120, 24);
  tagRECT_I area{10, 10, 110, 110};
  // Top alignment alone leaves the text centred across the area, which does not matter here
  // because only the rows of ink are examined. Both lines hold the same letter, so the first rows
  // of their ink differ by exactly the line distance.
  CSdeFont::DrawTextW(&c.target, L"A\nA", &area, CSdeFont::kAlignTop);
  const std::vector<int> runs = c.InkRowRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1] - runs[0], CSdeFont::GetTextHeight());
}

// ---- Colours -------------------------------------------------------------------

TEST_F(CSdeFontTest, TextColourIsEngineBgrOnBothDepths) {
  // Engine colours carry red in the low byte. In the mixed case 0x99, 0x66 and 0x33 shift down to
  // 19, 12 and 6, so the 16-bit word is 0x8000 + 0x4C00 + 0x180 + 6 = 0xCD86.
  struct Case {
    const char* legend;
    unsigned long bgr;
    uint32_t rgb24;  // 0xRRGGBB as read from the B, G, R bytes
    uint32_t word16; // 1-5-5-5 with the opaque alpha bit on top
  } cases[] = {
      {"pure red", 0x000000FF, 0xFF0000, 0xFC00},
      {"pure green", 0x0000FF00, 0x00FF00, 0x83E0},
      {"pure blue", 0x00FF0000, 0x0000FF, 0x801F},
      {"mixed", 0x00336699, 0x996633, 0x8000 | (0x99 >> 3) << 10 | (0x66 >> 3) << 5 | (0x33 >> 3)},
      {"white", 0x00FFFFFF, 0xFFFFFF, 0xFFFF},
  };
  CSdeFont::SetFontSize(24, 24);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    CSdeFont::SetTextColor(k.bgr);
    // A black canvas lets the white case show as ink too. The thick stems of H at 24 pixels give
    // enough fully covered pixels for the exact colour match.
    Canvas c24(200, 40, 24, 0x00);
    DrawAt(c24, L"HHH", 5, 5);
    EXPECT_GT(c24.Count(k.rgb24), 20);
    Canvas c16(200, 40, 16, 0x00);
    DrawAt(c16, L"HHH", 5, 5);
    EXPECT_GT(c16.Count(k.word16), 20);
  }
}

TEST_F(CSdeFontTest, PrevTextColorRestoresTheColourBeforeTheLastSet) {
  CSdeFont::SetFontSize(24, 24);
  CSdeFont::SetTextColor(0x000000FF);  // red
  CSdeFont::SetTextColor(0x00FF0000);  // blue
  CSdeFont::PrevTextColor();           // red again, not the black of before both
  Canvas c(200, 40, 24);
  DrawAt(c, L"HHH", 5, 5);
  EXPECT_GT(c.Count(0xFF0000), 20);
  EXPECT_EQ(c.Count(0x0000FF), 0);
  EXPECT_EQ(c.Count(0x000000), 0);
}

TEST_F(CSdeFontTest, OutlineUsesCrochetColourAndResetFontRestoresPlainText) {
  CSdeFont::SetFontSize(20, 20);
  // This picture is the reference for the end of the test, so it must be drawn before any colour
  // or style is changed.
  Canvas plain(200, 40, 24);
  DrawAt(plain, kMixed, 5, 5);

  CSdeFont::SetTextCrochetColor(0x0000FF00);  // green halo
  CSdeFont::SetTextColor(0x000000FF);         // red glyphs
  CSdeFont::SetFontStyle(FT_FONT_STYLE_OUTLINE);
  Canvas outlined(200, 40, 24);
  DrawAt(outlined, kMixed, 5, 5);
  EXPECT_GT(outlined.Count(0x00FF00), 20);
  EXPECT_GT(outlined.Count(0xFF0000), 20);

  // The size is not set again, yet the last picture must equal the first one byte for byte.
  // ResetFont thus has to undo the colours and the outline while leaving the size at 20.
  CSdeFont::ResetFont();
  Canvas again(200, 40, 24);
  DrawAt(again, kMixed, 5, 5);
  EXPECT_EQ(again.pixels, plain.pixels);
}

TEST_F(CSdeFontTest, SetFontAppliesTheWholeRecord) {
  sde::ST_GEO_FONT font{};
  font.clrText = 0x000000FF;
  font.clrOutline = 0x00FF0000;
  // The record has a single size, which has to arrive as both width and height.
  font.nSize = 22;
  font.nStyle = FT_FONT_STYLE_OUTLINE;
  CSdeFont::SetFont(font);
  int w = 0, h = 0;
  CSdeFont::GetFontSize(w, h);
  EXPECT_EQ(w, 22);
  EXPECT_EQ(h, 22);
  Canvas c(200, 40, 24);
  DrawAt(c, L"HHH", 5, 5);
  EXPECT_GT(c.Count(0xFF0000), 20);  // text red
  EXPECT_GT(c.Count(0x0000FF), 20);  // outline blue
}

TEST_F(CSdeFontTest, PrevFontStyleClearsEveryStyle) {
  CSdeFont::SetFontSize(16, 16);
  // The width and the picture are taken before any style is set, to prove later that no trace of
  // bold or underline remains.
  const int plainWidth = CSdeFont::GetTextWidth(kLatin, -1);
  Canvas plain(240, 40, 24);
  DrawAt(plain, kLatin, 5, 5);

  CSdeFont::SetFontStyle(FT_FONT_STYLE_UNDERLINE);
  CSdeFont::SetFontStyle(FT_FONT_STYLE_BOLD);
  EXPECT_GT(CSdeFont::GetTextWidth(kLatin, -1), plainWidth);
  // This differs from PrevTextColor, which goes back one step: here both earlier styles are gone
  // after a single call.
  CSdeFont::PrevFontStyle();  // style 0, not the underline set before
  EXPECT_EQ(CSdeFont::GetTextWidth(kLatin, -1), plainWidth);
  Canvas after(240, 40, 24);
  DrawAt(after, kLatin, 5, 5);
  EXPECT_EQ(after.pixels, plain.pixels);
}

// ---- Placement -------------------------------------------------------------------

TEST_F(CSdeFontTest, RectangleFlagsPlaceTextExactly) {
  CSdeFont::SetFontSize(18, 18);
  const tagRECT_I r{20, 30, 220, 130};
  tagRECT_I t{};
  CSdeFont::GetRect(sde::CMString(kMixed), &t);
  const int w = t.right, h = t.bottom;
  struct Case {
    const char* legend;
    unsigned long flags;
    int dx, dy;  // shift of the ink against left|top
  } cases[] = {
      {"right, bottom", 0x30, r.right - w - r.left, r.bottom - h - r.top},
      {"centred both ways", 0x00, (r.left + r.right - w) / 2 - r.left, (r.top + r.bottom - h) / 2 - r.top},
      {"right wins over left", 0x11, r.right - w - r.left, (r.top + r.bottom - h) / 2 - r.top},
      {"bottom wins over top", 0x22, (r.left + r.right - w) / 2 - r.left, r.bottom - h - r.top},
      {"left, centred vertically", 0x01, 0, (r.top + r.bottom - h) / 2 - r.top},
  };
  Canvas base(240, 160, 24);
  tagRECT_I rr = r;
  CSdeFont::DrawTextW(&base.target, kMixed, &rr, 0x03);
  const Box b = base.Ink();
  ASSERT_FALSE(b.Empty());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    Canvas c(240, 160, 24);
    // DrawTextW takes a pointer to a writable rectangle, so each case gets a fresh copy of r.
    rr = r;
    CSdeFont::DrawTextW(&c.target, kMixed, &rr, k.flags);
    const Box ink = c.Ink();
    EXPECT_EQ(ink.left - b.left, k.dx);
    EXPECT_EQ(ink.top - b.top, k.dy);
    // An unchanged width shows that the text was moved and not cut off at an edge.
    EXPECT_EQ(ink.Width(), b.Width());
  }
}

// The overload for one character computes its own position. Its height is the text height without
// the line gap, which is why g is added back in the vertical shifts.
TEST_F(CSdeFontTest, SingleCharacterPlacementAndRightEdge) {
  CSdeFont::SetFontSize(20, 20);
  const int w = CSdeFont::GetTextWidth(L"W", 1);
  const int h = CSdeFont::GetTextHeight();
  const int g = CSdeFont::GetTextLineGap();
  const tagRECT_I r{40, 20, 140, 100};

  Canvas base(200, 140, 24);
  tagRECT_I rr = r;
  CSdeFont::DrawTextW(&base.target, L'W', &rr, 0x03);
  const Box b = base.Ink();
  ASSERT_FALSE(b.Empty());
  struct Case {
    const char* legend;
    unsigned long flags;
    int dx, dy;
  } cases[] = {
      {"right, bottom", 0x30, r.right - w - r.left, r.bottom + g - h - r.top},
      {"centred", 0x00, (r.left + r.right - w) / 2 - r.left, (r.top + r.bottom + g - h) / 2 - r.top},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    Canvas c(200, 140, 24);
    rr = r;
    CSdeFont::DrawTextW(&c.target, L'W', &rr, k.flags);
    const Box ink = c.Ink();
    EXPECT_EQ(ink.left - b.left, k.dx);
    EXPECT_EQ(ink.top - b.top, k.dy);
  }

  // A rectangle whose centre lies left of where the character would start:
  // nothing unless 0x40; a line feed never draws.
  tagRECT_I inverted{120, 20, 40, 100};
  Canvas skipped(200, 140, 24);
  CSdeFont::DrawTextW(&skipped.target, L'W', &inverted, 0x00);
  EXPECT_TRUE(skipped.Ink().Empty());
  // Drawn onto the same canvas, which the check above has just shown to be empty, so any ink now
  // comes from the call with 0x40.
  CSdeFont::DrawTextW(&skipped.target, L'W', &inverted, 0x40);
  EXPECT_FALSE(skipped.Ink().Empty());
  Canvas feed(200, 140, 24);
  rr = r;
  // 0x43 is left and top plus 0x40. With a normal rectangle and the skip turned off, only the
  // character itself can be the reason that nothing appears.
  CSdeFont::DrawTextW(&feed.target, L'\n', &rr, 0x43);
  EXPECT_TRUE(feed.Ink().Empty());
}

TEST_F(CSdeFontTest, EmptyAndNullTextsDrawNothing) {
  Canvas c(100, 40, 24);
  tagRECT_I r{0, 0, 100, 40};
  // The cast picks the overload for a wide string pointer. The null, empty and default-constructed
  // texts must all return without touching the canvas, in the point form as well.
  CSdeFont::DrawTextW(&c.target, static_cast<const wchar_t*>(nullptr), &r, 0);
  CSdeFont::DrawTextW(&c.target, L"", &r, 0);
  CSdeFont::DrawTextW(&c.target, sde::CMString(), &r, 0);
  CSdeFont::DrawTextW(&c.target, static_cast<const wchar_t*>(nullptr), tagMPOINT{50, 20});
  EXPECT_TRUE(c.Ink().Empty());
}

TEST_F(CSdeFontTest, PointFormCentresTextAndAngleTurnsIt) {
  CSdeFont::SetFontSize(16, 16);
  const wchar_t* text = L"HHHHHHHHHH";
  const tagMPOINT p{120, 120};

  // Angle 0: exactly the box of GetTextRect centred on the point.
  tagRECT_I box{};
  CSdeFont::GetTextRect(text, box);
  Canvas centred(240, 240, 24), boxed(240, 240, 24);
  CSdeFont::DrawTextW(&centred.target, text, p);
  // The halves are integer divisions: a box 101 wide starts 50 pixels left of the point. Comparing
  // the whole buffers makes a shift of even one pixel fail.
  DrawAt(boxed, text, p.x - box.right / 2, p.y - box.bottom / 2);
  EXPECT_EQ(centred.pixels, boxed.pixels);

  // Turned text turns about the point: the centre of its ink is the centre
  // of the unturned ink turned by the angle (counter-clockwise, y down).
  const Box flat = centred.Ink();
  ASSERT_FALSE(flat.Empty());
  // The ink's centre is not quite the turning point, so its offset is turned too. With an offset
  // of (0, 3), an angle of 90 degrees puts the centre 3 pixels to the right of p and level with
  // it.
  const double dx = (flat.left + flat.right) / 2.0 - p.x, dy = (flat.top + flat.bottom) / 2.0 - p.y;
  struct Case {
    int degrees;
    bool upright;      // the ink runs vertically
    double tolerance;  // pixels; off the right angles the library rounds each
                       // turned advance up, which drifts the ten-glyph line
  } cases[] = {{90, true, 2}, {180, false, 2}, {270, true, 2}, {-90, true, 2}, {45, false, 5}, {-135, false, 5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.degrees);
    CSdeFont::SetFontAngle(k.degrees);
    Canvas c(240, 240, 24);
    CSdeFont::DrawTextW(&c.target, text, p);
    const Box ink = c.Ink();
    ASSERT_FALSE(ink.Empty());
    const double a = k.degrees * 3.14159265358979323846 / 180.0;
    EXPECT_NEAR((ink.left + ink.right) / 2.0, p.x + dx * std::cos(a) + dy * std::sin(a), k.tolerance);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, p.y - dx * std::sin(a) + dy * std::cos(a), k.tolerance);
    // The remainder is 0 for -90 and 270 as well, while -135 leaves -45 and goes to the diagonal
    // check.
    if (k.degrees % 90 == 0) {
      if (k.upright)
        EXPECT_GT(ink.Height(), 3 * ink.Width());
      else
        EXPECT_GT(ink.Width(), 3 * ink.Height());
    } else {
      // A long box turned by 45 degrees is as wide as it is high, namely (width + height) / √2 on
      // both sides; the height of one line is left as tolerance for the letters at the ends.
      EXPECT_NEAR(ink.Width(), ink.Height(), box.bottom);  // a diagonal
    }
  }
  // The last two angles set were 45 and -135, yet the picture must equal the unturned one. The
  // call therefore goes back to 0 and not to the angle before.
  CSdeFont::PrevFontAngle();
  Canvas restored(240, 240, 24);
  CSdeFont::DrawTextW(&restored.target, text, p);
  EXPECT_EQ(restored.pixels, centred.pixels);
}

// ---- Loading -------------------------------------------------------------------

TEST_F(CSdeFontTest, LoadedRendererIgnoresLaterPaths) {
  const int w = CSdeFont::GetTextWidth(kLatin, -1);
  // A missing file still reports success, because the loaded font stays in use and the path is not
  // opened. A null path is refused even then.
  EXPECT_EQ(CSdeFont::InitFontRender("\\cfg\\missing.ttf"), 1);
  EXPECT_EQ(CSdeFont::GetTextWidth(kLatin, -1), w);
  EXPECT_EQ(CSdeFont::InitFontRender(nullptr), 0);
}

TEST_F(CSdeFontTest, FailedLoadsLeaveNoFontAndCanBeRetried) {
  {
    // The unnamed stream creates the empty file and closes it at once. The braces close the junk
    // file as well, so that its bytes are on disk before the font loader reads it.
    std::ofstream(Host("cfg/empty.ttf"), std::ios::binary);
    std::ofstream junk(Host("cfg/junk.ttf"), std::ios::binary);
    junk << std::string(4096, 'x');
  }
  // Makes a path of 5 + 300 + 4 = 309 bytes, beyond the 259 named in the case below.
  const std::string tooLong = "\\cfg\\" + std::string(300, 'a') + ".ttf";
  struct Case {
    const char* legend;
    std::string path;
  } cases[] = {
      {"missing file", "\\cfg\\later.ttf"},
      {"empty file", "\\cfg\\empty.ttf"},
      {"not a font", "\\cfg\\junk.ttf"},
      {"path longer than 259 bytes", tooLong},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    CSdeFont::UnInit();
    EXPECT_EQ(CSdeFont::InitFontRender(k.path.c_str()), 0);
    // After a failed load measuring must give 0 and drawing must leave the canvas alone, so
    // callers can go on without a font.
    EXPECT_EQ(CSdeFont::GetTextWidth(kLatin, -1), 0);
    EXPECT_EQ(CSdeFont::GetTextHeight(), 0);
    Canvas c(100, 40, 24);
    DrawAt(c, kLatin, 0, 0);
    EXPECT_TRUE(c.Ink().Empty());
  }

  // The file appears: the next attempt loads it.
  CSdeFont::UnInit();
  // The path has to fail first, so that the success after the copy shows a failure is not
  // remembered for good.
  ASSERT_EQ(CSdeFont::InitFontRender("\\cfg\\later.ttf"), 0);
  fs::copy_file(Host("cfg/YH2312E.ttf"), Host("cfg/later.ttf"));
  EXPECT_EQ(CSdeFont::InitFontRender("\\cfg\\later.ttf"), 1);
  EXPECT_GT(CSdeFont::GetTextWidth(kLatin, -1), 0);
  int w = 0, h = 0;
  CSdeFont::GetFontSize(w, h);
  EXPECT_EQ(h, 15);
  // The device root is shared by the suite, and the missing-file case above needs this name to be
  // absent if the tests are repeated.
  fs::remove(Host("cfg/later.ttf"));
}

TEST_F(CSdeFontTest, TextOperationsRetryAFailedLoadOnceASecond) {
  // The clock is switched to manual before the failing load, so that the moment of failure is
  // recorded on the clock the test advances.
  platform::clock::SetManual(true);
  CSdeFont::UnInit();
  ASSERT_EQ(CSdeFont::InitFontRender("\\cfg\\lazy.ttf"), 0);
  fs::copy_file(Host("cfg/YH2312E.ttf"), Host("cfg/lazy.ttf"));
  EXPECT_EQ(CSdeFont::GetTextWidth(kLatin, -1), 0);  // too soon after the failure
  platform::clock::AdvanceMs(999);
  // 999 ms after the failure is still too early, and the next step makes it exactly 1000. The
  // calls in between must not restart the waiting time, or the last one would fail too.
  EXPECT_EQ(CSdeFont::GetTextWidth(kLatin, -1), 0);
  platform::clock::AdvanceMs(1);
  EXPECT_GT(CSdeFont::GetTextWidth(kLatin, -1), 0);  // the same path, loaded now
  platform::clock::SetManual(false);
  fs::remove(Host("cfg/lazy.ttf"));
}

TEST_F(CSdeFontTest, UnloadedRendererStaysSilentUntilLoadedAgain) {
  CSdeFont::UnInit();
  // This is the difference from a failed load: after UnInit there is no remembered path for a text
  // operation to try again.
  EXPECT_EQ(CSdeFont::GetTextWidth(kLatin, -1), 0);  // no lazy load after UnInit
  CSdeFont::SetTextColor(0x000000FF);                // harmless without a font
  CSdeFont::ResetFont();
  EXPECT_EQ(CSdeFont::InitFontRender(kFontPath), 1);
  EXPECT_GT(CSdeFont::GetTextWidth(kLatin, -1), 0);
}

TEST_F(CSdeFontTest, EngineStartLoadsTheDefaultFontLazilyAndShutdownUnloadsIt) {
  // Removes the font that SetUp loaded; otherwise the width measured below would prove nothing
  // about the engine's own start.
  CSdeFont::UnInit();
  sde::EnSysErrorCode err = sde::EnSysErrorCode();
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->InitSDE("\\cfg", err), 1);
  // No InitFontRender: the first text operation loads \cfg/YH2312E.ttf.
  EXPECT_GT(CSdeFont::GetTextWidth(kLatin, -1), 0);
  int w = 0, h = 0;
  CSdeFont::GetFontSize(w, h);
  EXPECT_EQ(w, 15);
  EXPECT_EQ(sde::CSDEControler::GetSDEControl()->UninitSDE(), 1);
  EXPECT_EQ(CSdeFont::GetTextWidth(kLatin, -1), 0);  // unloaded with the engine
}

// ---- The font mutex --------------------------------------------------------------

TEST_F(CSdeFontTest, FontMutexMakesASecondThreadWait) {
  std::mutex m;
  std::condition_variable cv;
  bool trying = false, acquired = false;
  std::thread other([&] {
    {
      std::lock_guard<std::mutex> lock(m);
      trying = true;
    }
    cv.notify_all();
    CSdeFont::SetEvent(1);
    {
      // m is taken here after the font mutex. The main thread holds m except while waiting on cv,
      // so the flag can be set as soon as one of its waits is under way.
      std::lock_guard<std::mutex> lock(m);
      acquired = true;
    }
    cv.notify_all();
    CSdeFont::SetEvent(0);
  });
  std::unique_lock<std::mutex> lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return trying; }));
  // This thread holds the mutex (SetUp took it, and it nests): the other waits.
  CSdeFont::SetEvent(1);
  // These waits are expected to run out. A slow machine can at most hide a mistake here, not cause
  // a false failure, because acquired cannot become true while the mutex is held.
  EXPECT_FALSE(cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return acquired; }));
  CSdeFont::SetEvent(0);
  EXPECT_FALSE(cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return acquired; }));
  CSdeFont::SetEvent(0);  // SetUp's level: now free
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return acquired; }));
  // Unlocked before the join, because the other thread may still need m to finish if the wait
  // above ran out.
  lock.unlock();
  other.join();
  CSdeFont::SetEvent(1);  // for TearDown
}

TEST_F(CSdeFontTest, ThreadsDrawingUnderTheMutexDoNotDisturbEachOther) {
  // The two jobs differ in text, size, colour and angle, so a setting that leaks from one thread
  // into the other changes the picture.
  struct Job {
    const wchar_t* text;
    int size;
    unsigned long colour;
    int angle;
  } jobs[2] = {{kLatin, 12, 0x000000FF, 0}, {kChinese, 24, 0x00FF0000, 30}};
  // The font settings are shared by all threads. Setting them, drawing and putting angle and
  // colour back must therefore happen under one hold of the mutex. The size is not put back, as
  // each job sets its own.
  auto draw = [](const Job& job, Canvas& c) {
    CSdeFont::SetEvent(1);
    CSdeFont::SetFontSize(job.size, job.size);
    CSdeFont::SetTextColor(job.colour);
    CSdeFont::SetFontAngle(job.angle);
    CSdeFont::DrawTextW(&c.target, job.text, tagMPOINT{120, 60});
    CSdeFont::PrevFontAngle();
    CSdeFont::PrevTextColor();
    CSdeFont::SetEvent(0);
  };
  std::vector<Canvas> reference;
  for (const Job& job : jobs) {
    // The references are drawn on this thread alone, before any worker exists, with the mutex
    // nested inside SetUp's level. Growth of the vector moves the canvases, which keeps their
    // target pointers valid.
    reference.emplace_back(240, 120, 24);
    draw(job, reference.back());
  }
  // Without this the workers would block in SetEvent(1) and the joins below would not return.
  CSdeFont::SetEvent(0);  // let the workers in

  std::atomic<int> mismatches{0};
  auto worker = [&](int which) {
    for (int i = 0; i < 40; ++i) {
      Canvas c(240, 120, 24);
      draw(jobs[which], c);
      // Workers just count, and the main thread does the check after the joins. The references are
      // only read here, so they need no lock; the counter is atomic because both threads may raise
      // it.
      if (c.pixels != reference[which].pixels) ++mismatches;
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
  CSdeFont::SetEvent(1);  // for TearDown
}

}  // namespace
