/*
 * FtFontText_test.cpp — measuring and drawing text: widths, ink placement
 * and colour on every depth, styles, angle, clipping, the glyph cache and
 * golden images of Chinese and Latin text.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "CFontPool.h"
#include "CGlyphCache.h"
#include "FontTestSupport.h"
#include "FtFontRec.h"

namespace {

using fonttest::Box;
using fonttest::Canvas;
using fonttest::CountPixels;
using fonttest::FtFontTest;
using fonttest::InkBox;

// Twelve characters that mix ideographs, spaces, Latin letters and digits, so both width rules are
// used in one label.
const wchar_t kMixed[] = L"\x4E2D\x6587\x5730\x56FE Map 123"; // 中文地图 Map 123

// Asks FreeType directly for the advance, as an expected value that does not come from the
// measuring code under test. The result is rounded up to whole pixels: 577 / 64 gives 640 >> 6 =
// 10.
int GlyphAdvance(FT_Font font, wchar_t ch)
{
    // A transform set on the face stays for later loads and also turns the advance, so it is
    // cleared first.
    FT_Set_Transform(font->face, nullptr, nullptr);
    // EXPECT is used because a function that returns a value cannot use ASSERT.
    EXPECT_EQ(FT_Load_Char(font->face, ch, FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH), 0);
    return static_cast<int>((font->face->glyph->advance.x + 63) >> 6);
}

TEST_F(FtFontTest, WidthRules)
{
    FT_Font_Set_Pixel_Size(font, 16, 16);
    // Characters in the two ideograph ranges all measure as wide as U+4E00. The rows below take
    // the ends of those ranges and the first code after each, which falls back to its own glyph.
    const int ideo = font->ideographWidth;
    EXPECT_EQ(ideo, GlyphAdvance(font, 0x4E00));
    struct {
        const char *legend;
        wchar_t ch;
        int width;
    } rows[] = {
        {"first of the ideograph block", 0x4E00, ideo},
        {"last of the ideograph block", 0x9FA5, ideo},
        {"extension A start", 0x3400, ideo},
        {"past the ideograph block: its own glyph", 0x9FA6, GlyphAdvance(font, 0x9FA6)},
        {"past extension A", 0x4DB6, GlyphAdvance(font, 0x4DB6)},
        {"Latin", L'W', GlyphAdvance(font, L'W')},
    };
    for (const auto &r : rows) {
        const wchar_t text[2] = {r.ch, 0};
        EXPECT_EQ(FT_Font_Get_Text_Width(font, text, -1), r.width) << r.legend;
    }

    // A length of -1 means up to the terminator. Other negative lengths measure as 0, as -2 shows
    // below.
    const int plain = FT_Font_Get_Text_Width(font, L"abc", -1);
    EXPECT_EQ(FT_Font_Get_Text_Width(font, L"abcdef", 3), plain) << "length limits";
    EXPECT_EQ(FT_Font_Get_Text_Width(font, L"abc", 0), 0);
    EXPECT_EQ(FT_Font_Get_Text_Width(font, L"abc", -2), 0);
    EXPECT_EQ(FT_Font_Get_Text_Width(font, nullptr, -1), 0);
    EXPECT_EQ(FT_Font_Get_Text_Width(nullptr, L"abc", -1), 0);
    EXPECT_EQ(FT_Font_Get_Text_Width(font, L"", -1), 0);
    for (int style : {FT_FONT_STYLE_BOLD, FT_FONT_STYLE_OUTLINE}) {
        FT_Font_Set_Font_Style(font, style);
        // Bold and outline both add boldWidth once per character. At 16 pixels that is max(1, 16 /
        // 24) = 1, so three characters grow by 3.
        EXPECT_EQ(FT_Font_Get_Text_Width(font, L"abc", -1), plain + 3 * font->boldWidth) << style;
    }
    FT_Font_Set_Font_Style(font, FT_FONT_STYLE_ITALIC);
    // The slant adds a quarter of the line height once for the whole text, not per character: a
    // line height of 20 adds 5.
    EXPECT_EQ(FT_Font_Get_Text_Rect_Width(font, L"abc", -1), plain + (font->lineHeight >> 2));
    FT_Font_Set_Font_Style(font, FT_FONT_STYLE_ITALIC | FT_FONT_STYLE_SMALL);
    // Small text is drawn at 14/32 size, so its slant is 14/32 of a quarter, or 14/128, of the
    // full line height: 20 * 14 >> 7 = 2.
    EXPECT_EQ(FT_Font_Get_Text_Rect_Width(font, L"abc", -1),
              FT_Font_Get_Text_Width(font, L"abc", -1) + ((font->lineHeight * 14) >> 7));
    int w = 0, h = 0;
    FT_Font_Get_Pixel_Size(font, &w, &h);
    EXPECT_EQ(h, 16) << "the small style restores the size";
    FT_Font_Set_Font_Style(font, FT_FONT_STYLE_SMALL);
    EXPECT_LT(FT_Font_Get_Text_Width(font, L"abc", -1), plain);
}

TEST_F(FtFontTest, MeasuredWidthMatchesDrawnAdvanceWithoutHinting)
{
    FT_Font_Set_Pixel_Size(font, 15, 15);
    FT_Font_Set_No_Hinting(font, 1);
    // Mode 0 fills each character's cell with the back colour. This makes the advances visible,
    // even those of spaces, which have no ink.
    FT_Font_Set_Back_Mode(font, 0);
    FT_Font_Set_Back_Color(font, 0xFF0000FFu);
    Canvas c(300, 30, 24);
    const wchar_t text[] = L"Kilometre road 17.5";
    ASSERT_EQ(FT_Font_Text_Out(font, &c.target, 0, 0, text, -1), static_cast<int>(std::wcslen(text)));
    // The filled cells span exactly the drawn advances.
    const Box cells = InkBox(c, 0);
    // The default text colour is black like the canvas, so it is the blue fill around the glyphs
    // that sets the edges of this box.
    EXPECT_EQ(cells.Width(), FT_Font_Get_Text_Width(font, text, -1));
}

// Ink lies inside the measured box and carries the text colour, on every
// depth the library draws.
TEST_F(FtFontTest, InkInsideMeasuredBoxOnEveryDepth)
{
    // The channels differ so that a swapped pair would show. In 16 bits each keeps its top five:
    // 0x20 >> 3 = 4, 0xC0 >> 3 = 24 and 0x40 >> 3 = 8, with the top bit set from the alpha. The
    // 8-bit value equals the low byte of the colour.
    const uint32_t color = 0xFF20C040u;
    struct {
        int bpp;
        uint32_t ink; // full-coverage pixel as Canvas::Get reads it
    } rows[] = {{1, 1}, {8, 0x40}, {16, 0x8000 | (4 << 10) | (24 << 5) | 8}, {24, 0x20C040}, {32, 0x20C040}};
    for (int px : {12, 16, 24}) {
        FT_Font_Set_Pixel_Size(font, px, px);
        FT_Font_Set_Text_Color(font, color);
        const int width = FT_Font_Get_Text_Width(font, kMixed, -1);
        const int height = FT_Font_Get_Text_Height(font);
        for (const auto &r : rows) {
            // The canvas is 20 pixels larger each way and the text starts at 10, so ink that
            // leaves the measured box lands in the margin and is seen instead of being clipped.
            Canvas c(width + 20, height + 20, r.bpp);
            const int x = 10, y = 10;
            ASSERT_EQ(FT_Font_Text_Out(font, &c.target, x, y, kMixed, -1), static_cast<int>(std::wcslen(kMixed)));
            const Box ink = InkBox(c, 0);
            ASSERT_FALSE(ink.Empty()) << r.bpp;
            EXPECT_GE(ink.left, x) << r.bpp << " bpp " << px << " px";
            EXPECT_LT(ink.right, x + width) << r.bpp << " bpp " << px << " px";
            EXPECT_GE(ink.top, y) << r.bpp << " bpp " << px << " px";
            EXPECT_LT(ink.bottom, y + height) << r.bpp << " bpp " << px << " px";
            // Thin strokes at 12 px are rarely fully covered.
            EXPECT_GT(CountPixels(c, r.ink), px >= 16 ? 2 * px : 0)
                << r.bpp << " bpp " << px << " px: full-coverage pixels carry the colour";
            if (r.bpp >= 24) {
                // Partial coverage lies between the background (0) and the colour.
                for (int yy = ink.top; yy <= ink.bottom; ++yy)
                    for (int xx = ink.left; xx <= ink.right; ++xx) {
                        const uint32_t v = c.Get(xx, yy);
                        ASSERT_LE(v >> 16, 0x20u);
                        ASSERT_LE((v >> 8) & 0xFF, 0xC0u);
                        ASSERT_LE(v & 0xFF, 0x40u);
                    }
            }
        }
    }
}

TEST_F(FtFontTest, NothingDrawnForBadArguments)
{
    Canvas c(40, 20, 24);
    // Each row spoils one thing in a call that would otherwise draw. The null text has length 1,
    // for instance, so that the length is not the reason for the refusal. An x of 40 is the first
    // column past a width of 40.
    struct {
        const char *legend;
        int width, bpp, x;
        bool pixels;
        const wchar_t *text;
        int length;
    } rows[] = {
        {"x at the right edge", 40, 24, 40, true, L"A", -1},
        {"x beyond the right edge", 40, 24, 99, true, L"A", -1},
        {"15-bit target", 40, 15, 0, true, L"A", -1},
        {"4-bit target", 40, 4, 0, true, L"A", -1},
        {"no pixels", 40, 24, 0, false, L"A", -1},
        {"empty text", 40, 24, 0, true, L"", -1},
        {"zero length", 40, 24, 0, true, L"A", 0},
        {"null text", 40, 24, 0, true, nullptr, 1},
    };
    for (const auto &r : rows) {
        // A copy keeps one row's changes out of the next. It still points at the canvas pixels, so
        // anything drawn by mistake is found by the check after the loop.
        sde::tagUIDRAW t = c.target;
        t.width = r.width;
        t.bpp = r.bpp;
        if (!r.pixels)
            t.pixels = nullptr;
        EXPECT_EQ(FT_Font_Text_Out(font, &t, r.x, 0, r.text, r.length), 0) << r.legend;
    }
    EXPECT_EQ(FT_Font_Text_Out(nullptr, &c.target, 0, 0, L"A", -1), 0);
    EXPECT_EQ(FT_Font_Text_Out(font, nullptr, 0, 0, L"A", -1), 0);
    EXPECT_TRUE(InkBox(c, 0).Empty());
}

TEST_F(FtFontTest, DrawingStopsAtTheRightEdgeAndClips)
{
    FT_Font_Set_Pixel_Size(font, 16, 16);
    FT_Font_Set_Text_Color(font, 0xFFFFFFFFu);
    // The canvas is lower than a line of text and the start is negative in both directions, so
    // glyphs are cut at the left, top and bottom as well as at the right.
    Canvas c(40, 12, 24);
    const int done = FT_Font_Text_Out(font, &c.target, -5, -4, L"WWWWWWWWWWWWWWWWWWWW", -1);
    // The return value counts the characters handled. The pen has 45 pixels to go from -5 to the
    // edge at 40, which takes several letters but far fewer than the 20 given.
    EXPECT_GT(done, 2);
    EXPECT_LT(done, 20) << "stops once x passes the right edge";
    EXPECT_FALSE(InkBox(c, 0).Empty());
}

TEST_F(FtFontTest, BackModeFillsCellsOrLeavesThemAlone)
{
    FT_Font_Set_Pixel_Size(font, 16, 16);
    FT_Font_Set_Text_Color(font, 0xFF000000u);
    // Narrow letters and spaces leave wide gaps between the glyphs, which is where a fill that
    // covers only the ink would show holes.
    const wchar_t text[] = L"i j \x5730";
    const int width = FT_Font_Get_Text_Width(font, text, -1);
    const int x = 3, y = 2;

    Canvas transparent(width + 10, 30, 24, 0x77);
    FT_Font_Text_Out(font, &transparent.target, x, y, text, -1);
    const Box ink = InkBox(transparent, 0x777777);
    for (int yy = 0; yy < 30; ++yy)
        for (int xx = 0; xx < width + 10; ++xx)
            if (xx < ink.left || xx > ink.right || yy < ink.top || yy > ink.bottom) {
                ASSERT_EQ(transparent.Get(xx, yy), 0x777777u) << "only glyph pixels change";
            }

    FT_Font_Set_Back_Mode(font, 0);
    // Text is black and the fill is blue, so a pixel in a cell has no red whatever the coverage.
    // It can never equal the grey of the canvas, and the test below can tell painted from
    // unpainted.
    FT_Font_Set_Back_Color(font, 0xFF0000FFu);
    Canvas filled(width + 10, 30, 24, 0x77);
    FT_Font_Text_Out(font, &filled.target, x, y, text, -1);
    for (int yy = 0; yy < 30; ++yy)
        for (int xx = 0; xx < width + 10; ++xx) {
            // The filled area is as high as the line, not just the text height, and as wide as the
            // measured width. Both sides of its border are checked, so a fill one pixel too large
            // or too small fails.
            const bool inCell = xx >= x && xx < x + width && yy >= y && yy < y + font->lineHeight;
            const uint32_t v = filled.Get(xx, yy);
            if (!inCell) {
                ASSERT_EQ(v, 0x777777u) << xx << "," << yy;
            } else {
                ASSERT_NE(v, 0x777777u) << "cell pixel " << xx << "," << yy << " including the gaps";
            }
        }
    EXPECT_GT(CountPixels(filled, 0x0000FF), width * 8);
}

TEST_F(FtFontTest, SmoothOffDrawsOnlyTheTextColour)
{
    FT_Font_Set_Pixel_Size(font, 14, 14);
    FT_Font_Set_Smooth(font, 0);
    FT_Font_Set_Text_Color(font, 0xFFFF8000u);
    Canvas c(200, 20, 24);
    FT_Font_Text_Out(font, &c.target, 0, 0, kMixed, -1);
    const int ink = CountPixels(c, 0xFF8000);
    EXPECT_GT(ink, 50);
    // Without smoothing a pixel is either full colour or untouched, so the two counts must add up
    // to the whole canvas of 4000 pixels.
    EXPECT_EQ(ink + CountPixels(c, 0), 200 * 20);

    // Anti-twinkle softens the monochrome glyphs vertically: new partial
    // pixels appear, the fully inked ones stay.
    FT_Font_Set_AntiTwinkle(font, 1);
    Canvas soft(200, 20, 24);
    FT_Font_Text_Out(font, &soft.target, 0, 0, kMixed, -1);
    EXPECT_EQ(CountPixels(soft, 0xFF8000), ink);
    // What is left after taking away the black and the fully inked pixels are the partial ones,
    // and monochrome drawing alone has none of them.
    EXPECT_GT(200 * 20 - CountPixels(soft, 0) - ink, 10);
}

TEST_F(FtFontTest, SixteenBitTopBitFollowsAlpha)
{
    FT_Font_Set_Pixel_Size(font, 16, 16);
    // Smoothing is off so that only one word besides 0 can appear. Blended edges would break the
    // sum below.
    FT_Font_Set_Smooth(font, 0);
    // White fills the three five-bit fields, which gives 0x7FFF. An alpha of 0 leaves bit 15
    // clear, and 0xFF sets it to give 0xFFFF.
    for (auto [color, word] : {std::pair{0x00FFFFFFu, 0x7FFFu}, std::pair{0xFFFFFFFFu, 0xFFFFu}}) {
        FT_Font_Set_Text_Color(font, color);
        Canvas c(100, 20, 16);
        FT_Font_Text_Out(font, &c.target, 0, 0, L"Hi \x5730", -1);
        const int ink = CountPixels(c, word);
        EXPECT_GT(ink, 20);
        EXPECT_EQ(ink + CountPixels(c, 0), 100 * 20) << std::hex << color;
    }
}

TEST_F(FtFontTest, OutlineSurroundsTheInk)
{
    FT_Font_Set_Pixel_Size(font, 20, 20);
    FT_Font_Set_Text_Color(font, 0xFF000000u);
    FT_Font_Set_Crochet_Color(font, 0xFFFFFF00u);
    const wchar_t text[] = L"\x4E1C\x8DEF A1";
    // This plain drawing is the reference for the outlined one. Black text, yellow halo and grey
    // canvas can be told apart pixel by pixel.
    Canvas plain(160, 40, 24, 0x80);
    FT_Font_Text_Out(font, &plain.target, 4, 4, text, -1);
    const Box ink = InkBox(plain, 0x808080);

    FT_Font_Set_Font_Style(font, FT_FONT_STYLE_OUTLINE);
    Canvas outlined(160, 40, 24, 0x80);
    FT_Font_Text_Out(font, &outlined.target, 4, 4, text, -1);
    const Box halo = InkBox(outlined, 0x808080);
    // Outline widens the measured text by boldWidth per character, yet the drawn glyphs keep their
    // plain positions. If they were spread, the last of the five characters would have its halo
    // outside these limits.
    EXPECT_GE(halo.left, ink.left - 1);
    EXPECT_LE(halo.right, ink.right + 1);
    EXPECT_GE(halo.top, ink.top - 1);
    EXPECT_LE(halo.bottom, ink.bottom + 1);
    ASSERT_GT(CountPixels(outlined, 0xFFFF00), 100) << "halo in the crochet colour";
    // Every halo pixel is within one pixel of the glyph's ink.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) {
            if (outlined.Get(x, y) != 0xFFFF00)
                continue;
            // Looks at the 3 x 3 block around the pixel in the plain drawing. The range tests come
            // before Get, so pixels on the border do not read outside the canvas.
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = x + dx >= 0 && x + dx < 160 && y + dy >= 0 && y + dy < 40 &&
                           plain.Get(x + dx, y + dy) != 0x808080;
            ASSERT_TRUE(near) << x << "," << y;
        }
    // The glyphs themselves are drawn over the halo.
    EXPECT_GT(CountPixels(outlined, 0x000000), CountPixels(plain, 0x000000) / 2);
}

TEST_F(FtFontTest, BoldItalicUnderlineAndStrikeOut)
{
    FT_Font_Set_Pixel_Size(font, 24, 24);
    FT_Font_Set_Text_Color(font, 0xFF000000u);
    // Each call replaces the whole style, and the last style stays set on the font afterwards. The
    // measuring after the underlined drawing relies on that.
    auto draw = [&](int style, Canvas &c) {
        FT_Font_Set_Font_Style(font, style);
        return FT_Font_Text_Out(font, &c.target, 2, 2, L"lll", -1);
    };
    Canvas regular(100, 40, 24, 0xFF), bold(100, 40, 24, 0xFF), italic(100, 40, 24, 0xFF);
    draw(0, regular);
    draw(FT_FONT_STYLE_BOLD, bold);
    draw(FT_FONT_STYLE_ITALIC, italic);
    const Box r = InkBox(regular, 0xFFFFFF), b = InkBox(bold, 0xFFFFFF), i = InkBox(italic, 0xFFFFFF);
    // The third letter starts after two widened advances, so the right edge moves by at least 2 *
    // boldWidth, which is 2 at this size.
    EXPECT_GE(b.right - r.right, 2 * font->boldWidth) << "each glyph widened and advanced by the bold width";
    EXPECT_GT(CountPixels(bold, 0), CountPixels(regular, 0));
    EXPECT_GT(i.Width(), r.Width()) << "sheared";
    // The slant is a horizontal shift that depends on height, so the row on the baseline stays
    // where it was.
    EXPECT_EQ(i.bottom, r.bottom);

    Canvas under(100, 40, 24, 0xFF);
    draw(FT_FONT_STYLE_UNDERLINE | FT_FONT_STYLE_STRIKEOUT, under);
    const int width = FT_Font_Get_Text_Width(font, L"lll", -1);
    // The leading 2 is the y the text was drawn at. The underline lies textHeight rows below it,
    // and the strike-out 13/32 of the line height above the underline: 12 rows for a line height
    // of 30.
    const int underRow = 2 + font->textHeight;
    const int strikeRow = 2 + font->textHeight - ((font->lineHeight * 13) >> 5);
    for (int x = 2; x < 2 + width; ++x) {
        EXPECT_EQ(under.Get(x, underRow), 0u) << x;
        EXPECT_EQ(under.Get(x, strikeRow), 0u) << x;
    }
    EXPECT_EQ(under.Get(2 + width, underRow), 0xFFFFFFu) << "bar ends with the last advance";
}

TEST_F(FtFontTest, RotationMovesTheInk)
{
    FT_Font_Set_Pixel_Size(font, 16, 16);
    FT_Font_Set_Text_Color(font, 0xFFFFFFFFu);
    const wchar_t text[] = L"\x957F\x5B89\x8857 Road";
    // The start at (90, 150) on a canvas of 200 leaves room to the right for the flat text and
    // above for the turned one.
    Canvas flat(200, 200, 24), up(200, 200, 24);
    const int n = static_cast<int>(std::wcslen(text));
    EXPECT_EQ(FT_Font_Text_Out(font, &flat.target, 90, 150, text, -1), n);
    ASSERT_EQ(FT_Font_Set_Text_Angle(font, 90 * 64), 1);
    EXPECT_EQ(FT_Font_Text_Out(font, &up.target, 90, 150, text, -1), n);
    const Box f = InkBox(flat, 0), u = InkBox(up, 0);
    EXPECT_GT(f.Width(), 3 * f.Height());
    EXPECT_GT(u.Height(), 3 * u.Width()) << "a quarter turn stands the line up";
    // Rows count downwards, so rising text has a smaller top. Half the flat width is a loose limit
    // that allows for the glyphs' own shape.
    EXPECT_LT(u.top, 150 - f.Width() / 2) << "counter-clockwise: the text rises";

    // 45°: the pen moves right and up at once.
    FT_Font_Set_Text_Angle(font, 45 * 64);
    Canvas diag(200, 200, 24);
    FT_Font_Text_Out(font, &diag.target, 40, 150, text, -1);
    const Box d = InkBox(diag, 0);
    EXPECT_GT(d.Width(), 40);
    EXPECT_GT(d.Height(), 40);
}

TEST_F(FtFontTest, SmallStyleIsLoweredUnlessKeptAtTheTop)
{
    FT_Font_Set_Pixel_Size(font, 32, 32);
    FT_Font_Set_Text_Color(font, 0xFFFFFFFFu);
    // Small text is 14/32 of the full size and is lowered by the other 18/32 of the full line
    // height: 22 rows for a line height of 40. The value is taken from the full size, before any
    // small style is used.
    const int lowered = (font->lineHeight * 18) >> 5;
    Canvas low(200, 80, 24), top(200, 80, 24);
    FT_Font_Set_Font_Style(font, FT_FONT_STYLE_SMALL);
    FT_Font_Text_Out(font, &low.target, 0, 0, L"\x5730Ag", -1);
    FT_Font_Set_Font_Style(font, FT_FONT_STYLE_SMALL | FT_FONT_STYLE_SMALL_TOP);
    FT_Font_Text_Out(font, &top.target, 0, 0, L"\x5730Ag", -1);
    const Box l = InkBox(low, 0), t = InkBox(top, 0);
    // Both drawings have the same text and size, so the difference between their tops is the
    // lowering alone.
    EXPECT_EQ(l.top - t.top, lowered);
    EXPECT_LT(t.Height(), 20) << "drawn at 14/32 of 32 pixels";
    int w = 0, h = 0;
    FT_Font_Get_Pixel_Size(font, &w, &h);
    // Drawing the small style changes the size for a while. The caller's 32 pixels must be back
    // afterwards.
    EXPECT_EQ(w, 32);
}

// "H" stands on the baseline: its last inked row lies just above the
// offset the library reports, with and without the small style's lowering.
TEST_F(FtFontTest, BaselineOffsetIsWhereGlyphsStand)
{
    FT_Font_Set_Pixel_Size(font, 32, 32);
    FT_Font_Set_Text_Color(font, 0xFFFFFFFFu);
    FT_Font_Set_No_Hinting(font, 1);
    // The list needs a single element type, so the lone style constant is cast to int to match the
    // 0 and the combined value.
    for (int style : {0, int(FT_FONT_STYLE_SMALL), FT_FONT_STYLE_SMALL | FT_FONT_STYLE_SMALL_TOP}) {
        SCOPED_TRACE(style);
        FT_Font_Set_Font_Style(font, style);
        Canvas c(60, 80, 24);
        ASSERT_EQ(FT_Font_Text_Out(font, &c.target, 0, 0, L"H", 1), 1);
        const Box ink = InkBox(c, 0);
        ASSERT_FALSE(ink.Empty());
        // The bottom of the box is the last inked row itself, so one more is the baseline: ink
        // ending on row 25 means an offset of 26.
        EXPECT_EQ(ink.bottom + 1, FT_Font_Get_Baseline_Offset(font));
    }
    EXPECT_EQ(FT_Font_Get_Baseline_Offset(nullptr), 0);
}

// With the pool exhausted no glyph can be rendered: each character still
// counts and advances by the maximum advance (seen in the filled cells).
TEST_F(FtFontTest, GlyphsThatFailToLoadAdvanceByTheMaximum)
{
    // The size and colours are set while the pool still has room. Only the drawing itself is meant
    // to meet the shortage.
    FT_Font_Set_Pixel_Size(font, 16, 16);
    FT_Font_Set_Back_Mode(font, 0);
    FT_Font_Set_Back_Color(font, 0xFFFFFFFFu);
    // Glyphs kept from earlier drawing would be served without being loaded, and the shortage
    // would go unnoticed.
    CGlyphCache::Instance().Clear();
    std::vector<void *> hog;
    // Blocks are taken from 65536 bytes down to 16, each size until it is refused, so the smaller
    // ones fill the gaps that the larger ones could not.
    for (size_t size = 1 << 16; size >= 16; size /= 2)
        while (void *p = FontPool().Alloc(size))
            hog.push_back(p);
    Canvas c(200, 20, 24);
    const int done = FT_Font_Text_Out(font, &c.target, 0, 0, L"XYZ", -1);
    // The blocks go back before anything else is drawn, as the second half of the test and later
    // tests need the same pool.
    for (void *p : hog)
        FontPool().Free(p);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(InkBox(c, 0).Width(), 3 * font->maxAdvance);
    // Every pixel of the three cells is plain back colour. A glyph drawn in the default black
    // would lower this count.
    EXPECT_EQ(CountPixels(c, 0xFFFFFF), 3 * font->maxAdvance * font->lineHeight);

    // The shortage was passing: once memory is back the glyphs draw, rather
    // than a remembered failure leaving the label blank.
    FT_Font_Set_Text_Color(font, 0xFFFF0000u);
    Canvas again(200, 20, 24);
    EXPECT_EQ(FT_Font_Text_Out(font, &again.target, 0, 0, L"XYZ", -1), 3);
    // The back mode still fills the cells with white, so pure red can only come from glyphs.
    EXPECT_GT(CountPixels(again, 0xFF0000), 0);
}

// The cache must not change a single pixel, and a label drawn again is
// served from it.
TEST_F(FtFontTest, CachedGlyphsDrawTheSamePixels)
{
    CGlyphCache &cache = CGlyphCache::Instance();
    const int styles[] = {0, FT_FONT_STYLE_BOLD | FT_FONT_STYLE_OUTLINE, FT_FONT_STYLE_ITALIC | FT_FONT_STYLE_SHARPEN};
    for (int style : styles) {
        FT_Font_Set_Font_Style(font, style);
        FT_Font_Set_Crochet_Color(font, 0xFFFFFFFFu);
        // The reference is drawn with the cache off, so it shows what rendering gives without any
        // stored glyph.
        cache.SetEnabled(false);
        Canvas fresh(220, 30, 24, 0x30);
        FT_Font_Text_Out(font, &fresh.target, 2, 2, kMixed, -1);
        cache.SetEnabled(true);
        Canvas first(220, 30, 24, 0x30), again(220, 30, 24, 0x30);
        FT_Font_Text_Out(font, &first.target, 2, 2, kMixed, -1);
        // The count is read after the first drawing, which may have to fill the cache. The second
        // drawing must not add to it.
        const size_t misses = cache.Misses();
        FT_Font_Text_Out(font, &again.target, 2, 2, kMixed, -1);
        EXPECT_EQ(cache.Misses(), misses) << "second draw served from the cache";
        // The first comparison covers the drawing that may store glyphs, and the next one covers
        // the drawing that only reads them back. Whole buffers are compared, so a single differing
        // byte fails.
        EXPECT_EQ(fresh.buffer, first.buffer) << style;
        EXPECT_EQ(fresh.buffer, again.buffer) << style;
    }
}

TEST_F(FtFontTest, GoldenImages)
{
    // The rows spread size, style, angle and smoothing over a few labels. Angles are in 1/64
    // degree, so 30 * 64 is 30 degrees.
    struct {
        const char *name;
        int px, style, angle, smooth;
        uint32_t text, crochet;
        const wchar_t *label;
    } rows[] = {
        {"text_mixed_16", 16, 0, 0, 1, 0xFF000000u, 0, kMixed},
        {"label_outline_bold_20", 20, FT_FONT_STYLE_OUTLINE | FT_FONT_STYLE_BOLD, 0, 1, 0xFF0000A0u, 0xFFFFFFFFu,
         L"\x5929\x5B89\x95E8 Gate"},
        {"label_rotated_30_14", 14, 0, 30 * 64, 1, 0xFF803000u, 0, L"\x9ED1\x9F99\x6C5F Rd."},
        {"text_mono_italic_underline_12", 12, FT_FONT_STYLE_ITALIC | FT_FONT_STYLE_UNDERLINE, 0, 0, 0xFF006000u, 0,
         L"\x6D77\x62D4 1280m"},
    };
    for (const auto &r : rows) {
        // The font is reset for each row, so a setting left by the row before cannot reach the
        // next image.
        FT_Font_Reset(font);
        FT_Font_Set_Pixel_Size(font, r.px, r.px);
        FT_Font_Set_Font_Style(font, r.style);
        FT_Font_Set_Text_Angle(font, r.angle);
        FT_Font_Set_Smooth(font, r.smooth);
        FT_Font_Set_Text_Color(font, r.text);
        FT_Font_Set_Crochet_Color(font, r.crochet);
        Canvas c(160, 56, 24, 0xE0);
        // Turned text rises from its start, so it begins at row 38 of 56 instead of row 8, where
        // its end would be cut off at the top.
        FT_Font_Text_Out(font, &c.target, 8, r.angle ? 38 : 8, r.label, -1);
        // A mismatch does not end the loop, so one run reports every image that differs.
        EXPECT_TRUE(fonttest::MatchesGolden(c, r.name));
    }
}

} // namespace
