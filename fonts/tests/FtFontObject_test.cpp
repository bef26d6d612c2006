/*
 * FtFontObject_test.cpp — the font object: defaults, setters and their
 * ranges, derived metrics, and the life of the single object.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "CFontPool.h"
#include "FontTestSupport.h"
#include "FtFontRec.h"

namespace {

using fonttest::FtFontTest;

TEST_F(FtFontTest, CreateRestoresEveryDefault)
{
    // Three settings are moved off their defaults first, so the checks below can tell a real
    // restore from values that were never touched.
    FT_Font_Set_Font_Style(font, FT_FONT_STYLE_BOLD);
    FT_Font_Set_Text_Angle(font, 900);
    FT_Font_Set_Pixel_Size(font, 10, 10);
    FT_Font again = nullptr;
    const auto &data = fonttest::UiFontData();
    ASSERT_EQ(FT_Font_Create_From_Memory(&again, fonttest::Library(), data.data(), static_cast<long>(data.size())), 1);
    EXPECT_EQ(again, font) << "one font object";

    // The flags start at -1 so that a getter which reports success without writing is not mistaken
    // for one that returned 0.
    int w = 0, h = 0, on = -1, angle = -1;
    EXPECT_EQ(FT_Font_Get_DpiX(font), 72);
    EXPECT_EQ(FT_Font_Get_DpiY(font), 72);
    ASSERT_EQ(FT_Font_Get_Pixel_Size(font, &w, &h), 1);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 24);
    // Character sizes are in 1/64 point. At 72 dpi a point is a pixel, so 24 pixels read back as
    // 24 * 64 = 1536.
    ASSERT_EQ(FT_Font_Get_Char_Size(font, &w, &h), 1);
    EXPECT_EQ(w, 1536);
    EXPECT_EQ(h, 1536);
    EXPECT_EQ(FT_Font_Get_Text_Color(font), 0xFF000000u);
    EXPECT_EQ(FT_Font_Get_Back_Color(font), 0xFFFFFFFFu);
    EXPECT_EQ(FT_Font_Get_Crochet_Color(font), 0xFFFFFFFFu);
    EXPECT_EQ(FT_Font_Get_Font_Style(font), 0);
    EXPECT_EQ(FT_Font_Get_Smooth(font), 1);
    EXPECT_EQ(FT_Font_Get_AntiTwinkle(font), 0);
    EXPECT_EQ(FT_Font_Get_Back_Mode(font), 1);
    EXPECT_EQ(FT_Font_Get_Gamma_Value(font), 128);
    ASSERT_EQ(FT_Font_Get_Text_Angle(font, &angle), 1);
    EXPECT_EQ(angle, 0);
    ASSERT_EQ(FT_Font_Get_No_Hinting(font, &on), 1);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(FT_Font_Get_Pixel_Size(font, nullptr, nullptr), 1) << "out-pointers may be null";
}

TEST_F(FtFontTest, DerivedMetricsFollowTheSize)
{
    // The sizes lie on both sides of the steps of px / 24: it is 0 up to 16, which the minimum
    // lifts to 1, then 1 for 24 and 31, and 2 for 48.
    for (int px : {8, 12, 15, 16, 24, 31, 48}) {
        ASSERT_EQ(FT_Font_Set_Pixel_Size(font, px, px), 1);
        const FT_Size_Metrics &m = font->face->size->metrics;
        // FreeType metrics are in 1/64 pixel, and adding 63 before the shift rounds up: an
        // ascender of 900 gives 963 >> 6 = 15.
        const int asc = static_cast<int>((m.ascender + 63) >> 6);
        // The descender is negative below the baseline and the shift rounds it down: -200 gives
        // -4, so desc is 3. The + 1 in the text height below puts the missing row back.
        const int desc = static_cast<int>(-(m.descender >> 6) - 1);
        const int line = static_cast<int>((m.height + 63) >> 6);
        EXPECT_EQ(FT_Font_Get_Text_Height(font), asc + desc + 1) << px;
        EXPECT_EQ(FT_Font_Get_Text_LineGap(font), line - asc - desc - 1) << px;
        EXPECT_EQ(font->boldWidth, std::max(1, px / 24)) << px;
        EXPECT_EQ(font->strokeWidth, std::max(1, px / 24)) << px;
        EXPECT_GT(font->ideographWidth, 0);
        EXPECT_LE(font->ideographWidth, font->maxAdvance);
    }
}

TEST_F(FtFontTest, SizeSettersAndTheirRanges)
{
    int w = 0, h = 0;
    // A zero width takes the height, so 0 x 16 reads back as 16 x 16, and as 16 * 64 = 1024 in
    // character units.
    ASSERT_EQ(FT_Font_Set_Pixel_Size(font, 0, 16), 1);
    FT_Font_Get_Pixel_Size(font, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    FT_Font_Get_Char_Size(font, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);

    struct {
        const char *legend;
        int width, height;
    } refused[] = {{"both zero", 0, 0}, {"negative width", -1, 12}, {"negative height", 12, -3}};
    // Both setters get the same pairs. The 16 x 16 size set above stays in force, which the read
    // after the loop confirms for the width.
    for (const auto &r : refused) {
        EXPECT_EQ(FT_Font_Set_Pixel_Size(font, r.width, r.height), 0) << r.legend;
        EXPECT_EQ(FT_Font_Set_Char_Size(font, r.width, r.height), 0) << r.legend;
    }
    FT_Font_Get_Pixel_Size(font, &w, &h);
    EXPECT_EQ(w, 16) << "a refused size changes nothing";

    ASSERT_EQ(FT_Font_Set_Char_Size(font, 0, 20 * 64), 1);
    FT_Font_Get_Pixel_Size(font, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
    // A change of dpi rescales the current size at once, with no new size call: 20 * 144 / 72 =
    // 40. Only the width moves, because the vertical dpi is still 72.
    ASSERT_EQ(FT_Font_Set_DpiX(font, 144), 1);
    FT_Font_Get_Pixel_Size(font, &w, &h);
    EXPECT_EQ(w, 40) << "144 dpi doubles the pixel width of a 20 pt size";
    EXPECT_EQ(h, 20);
    EXPECT_EQ(FT_Font_Set_DpiY(font, 0), 0);
    EXPECT_EQ(FT_Font_Get_DpiY(font), 72);
}

TEST_F(FtFontTest, GammaTableIsRebuiltOnSizeChange)
{
    // Default gamma 128: coverage raised to the power 1/2.
    EXPECT_EQ(font->gammaTable[0], 0);
    // The result is cut, not rounded: 255 * sqrt(64 / 255) is about 127.7, so the entry is 127.
    // Both gammas used in this test fit an exponent of 64 / gamma.
    EXPECT_EQ(font->gammaTable[64], static_cast<unsigned>(255.0 * std::pow(64 / 255.0, 0.5)));
    EXPECT_EQ(font->gammaTable[255], 255);
    EXPECT_EQ(FT_Font_Set_Gamma_Value(font, 321), 0);
    EXPECT_EQ(FT_Font_Set_Gamma_Value(font, 31), 0);
    ASSERT_EQ(FT_Font_Set_Gamma_Value(font, 64), 1);
    // The entry still holds the 127 computed for gamma 128. A caller who sets gamma must set a
    // size afterwards to see any effect.
    EXPECT_NE(font->gammaTable[64], 64) << "the table waits for the next size change";
    ASSERT_EQ(FT_Font_Set_Char_Size(font, 16 * 64, 16 * 64), 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(font->gammaTable[i], i) << "gamma 64 is linear";
}

TEST_F(FtFontTest, TextAngleFactors)
{
    // Angles are in 1/64 degree and the factors are scaled by 64. So 5760 is 90 degrees, and 2880
    // is 45 degrees with 64 * 0.707 = 45.25 cut to 45. Negative angles are accepted and flip the
    // sine.
    struct {
        int angle, cosF, sinF;
    } rows[] = {{5760, 0, 64}, {0, 64, 0}, {2880, 45, 45}, {11520, -64, 0}, {-5760, 0, -64}};
    for (const auto &r : rows) {
        ASSERT_EQ(FT_Font_Set_Text_Angle(font, r.angle), 1);
        EXPECT_EQ(font->cosFactor, r.cosF) << r.angle;
        EXPECT_EQ(font->sinFactor, r.sinF) << r.angle;
    }
}

TEST_F(FtFontTest, ColorVectorAcceptsOnly4444And5551And565)
{
    // The rows depend on their order: a refused row expects the values left by the last accepted
    // one. "Width below 4" therefore still reads 4-4-4-4. The last row puts the default back for
    // whatever draws next.
    struct {
        const char *legend;
        int r, g, b, t;
        bool ok;
        int er, eg, eb, et;
    } rows[] = {
        {"5-6-5 does not sum to 16 with a top", 5, 6, 5, 4, false, 5, 5, 5, 1},
        {"all five forces the top to 1", 5, 5, 5, 7, true, 5, 5, 5, 1},
        {"4-4-4-4", 4, 4, 4, 4, true, 4, 4, 4, 4},
        {"width below 4", 3, 5, 4, 4, false, 4, 4, 4, 4},
        {"top outside 4..7", 4, 4, 4, 3, false, 4, 4, 4, 4},
        {"5-6-5 without a top", 5, 6, 5, 0, true, 5, 6, 5, 0},
        {"6-5-5 without a top", 6, 5, 5, 0, false, 5, 6, 5, 0},
        {"back to the default", 5, 5, 5, 1, true, 5, 5, 5, 1},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(FT_Font_Set_Color_Vector(font, row.r, row.g, row.b, row.t), row.ok ? 1 : 0) << row.legend;
        int r = 0, g = 0, b = 0, t = 0;
        // The getter answers for a null font, so reading the setting needs no handle. Setting it
        // does, as the last check shows.
        EXPECT_EQ(FT_Font_Get_Color_Vector(nullptr, &r, &g, &b, &t), 1);
        EXPECT_EQ(r, row.er) << row.legend;
        EXPECT_EQ(g, row.eg) << row.legend;
        EXPECT_EQ(b, row.eb) << row.legend;
        EXPECT_EQ(t, row.et) << row.legend;
    }
    EXPECT_EQ(FT_Font_Set_Color_Vector(nullptr, 4, 4, 4, 4), 0);
}

TEST_F(FtFontTest, InvalidHandlesAreRefused)
{
    EXPECT_EQ(FT_Font_Set_Text_Color(nullptr, 1), 0);
    EXPECT_EQ(FT_Font_Get_Text_Color(nullptr), 0u);
    EXPECT_EQ(FT_Font_Get_Pixel_Size(nullptr, nullptr, nullptr), 0);
    // This record has the right type and a non-null address, so a plain null check would let it
    // through.
    FT_FontRec stranger{};
    EXPECT_EQ(FT_Font_Set_Smooth(&stranger, 0), 0) << "only the font object is a font";

    // Delete returns null, but the local handle still points at the font object. The calls that
    // follow show which functions need an open face and which need only the handle.
    EXPECT_EQ(FT_Font_Delete(font), nullptr);
    EXPECT_EQ(FT_Font_Set_Text_Color(font, 0xFF00FF00u), 0) << "no face after delete";
    EXPECT_EQ(FT_Font_Reset(font), 0);
    EXPECT_EQ(FT_Font_Get_Text_Height(font), 0);
    EXPECT_EQ(FT_Font_Set_No_Hinting(font, 1), 1) << "a handle is enough";
}

TEST_F(FtFontTest, FailedCreateLeavesTheFontAsItWas)
{
    // A successful create resets the colour, so finding this one afterwards proves that the failed
    // creates stopped before the reset.
    FT_Font_Set_Text_Color(font, 0xFF123456u);
    static const unsigned char junk[64] = {1, 2, 3};
    FT_Font other = nullptr;
    EXPECT_EQ(FT_Font_Create_From_Memory(&other, fonttest::Library(), junk, sizeof junk), 0);
    EXPECT_EQ(FT_Font_Create_From_Memory(&other, fonttest::Library(), junk, 0), 0);
    EXPECT_EQ(FT_Font_Create_From_File(&other, fonttest::Library(), "/nonexistent/font.ttf"), 0);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(FT_Font_Get_Text_Color(font), 0xFF123456u);
    // Measuring loads glyphs, so a width above zero shows that the earlier face is still open and
    // usable.
    EXPECT_GT(FT_Font_Get_Text_Width(font, L"abc", -1), 0);
}

// Creating the font again used to overwrite the face handle without closing
// the face, leaking it into the fixed pool until creation failed.
TEST_F(FtFontTest, RecreateClosesTheEarlierFace)
{
    const auto &data = fonttest::UiFontData();
    FT_Font f = nullptr;
    ASSERT_EQ(FT_Font_Create_From_Memory(&f, fonttest::Library(), data.data(), static_cast<long>(data.size())), 1);
    // The level is taken with one face open, so the cost of that face is on both sides of the
    // comparison below.
    const size_t freeAfterOne = FontPool().FreeBytes();
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(FT_Font_Create_From_Memory(&f, fonttest::Library(), data.data(), static_cast<long>(data.size())), 1)
            << "create " << i;
    EXPECT_EQ(FontPool().FreeBytes(), freeAfterOne);
    // The face opened from memory is now replaced by one opened from a file, and the width check
    // loads a glyph through it.
    ASSERT_EQ(FT_Font_Create_From_File(&f, fonttest::Library(), FONTS_UI_FONT), 1);
    EXPECT_GT(FT_Font_Get_Text_Width(font, L"\x4E2D", 1), 0);
}

TEST_F(FtFontTest, EndingTheLibraryInvalidatesTheFont)
{
    // The test starts a library of its own, so ending it leaves the fixture's library alone. The
    // font object is still the single one, so this create replaces the fixture's face.
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Font_Init_FreeType(&lib), 0);
    const auto &data = fonttest::UiFontData();
    FT_Font f = nullptr;
    ASSERT_EQ(FT_Font_Create_From_Memory(&f, lib, data.data(), static_cast<long>(data.size())), 1);
    ASSERT_EQ(FT_Font_Done_FreeType(lib), 0);
    // FreeType closes the faces of a library when the library ends. The handle must be refused
    // here, because its face no longer exists.
    EXPECT_EQ(FT_Font_Set_Pixel_Size(f, 12, 12), 0);
    EXPECT_EQ(FT_Font_Delete(f), nullptr) << "deleting does not close the face a second time";
}

} // namespace
