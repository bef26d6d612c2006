/*
 * CGlyphLoader_test.cpp — the library's load flags and the anti-twinkle filter.
 */
#include "CGlyphLoader.h"

#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "FtFontRec.h"

namespace {

using fonttest::FtFontTest;

// Loads glyphs from the UI font and runs the anti-twinkle filter on hand-drawn bitmaps. For the
// filter, strings in which '#' marks ink are packed into one-bit rows, leftmost pixel in the
// highest bit. The fixture tests are skipped when the font is absent, while the filter test needs
// neither font nor library.
GlyphImage MonoImage(const std::vector<const char *> &rows)
{
    GlyphImage g;
    g.mono = true;
    g.width = static_cast<int>(std::string(rows[0]).size());
    g.rows = static_cast<int>(rows.size());
    g.pitch = (g.width + 7) / 8;
    g.top = 10;
    g.data.assign(static_cast<size_t>(g.pitch) * g.rows, 0);
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c)
            if (rows[r][c] == '#')
                g.data[static_cast<size_t>(r) * g.pitch + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
    return g;
}

TEST_F(FtFontTest, MetricsOnlyLoadKeepsTheOutlineAndFillsTheAdvance)
{
    FT_Face face = font->face;
    const FT_UInt index = FT_Get_Char_Index(face, L'W');
    // A quarter turn in 16.16 fixed point, where 0x10000 is 1. Applied to an advance of (a, 0) it
    // would give (0, a), so a positive x with a zero y shows that the advance was left unrotated.
    const FT_Matrix rotate = {0, -0x10000, 0x10000, 0};
    ASSERT_EQ(FT_Font_Load_Glyph(face, index, FT_LOAD_RENDER | FT_FONT_LOAD_METRICS_ONLY, &rotate), 0);
    EXPECT_EQ(face->glyph->format, FT_GLYPH_FORMAT_OUTLINE) << "not rendered";
    EXPECT_GT(face->glyph->advance.x, 0) << "advance filled, not rotated";
    EXPECT_EQ(face->glyph->advance.y, 0);
}

TEST_F(FtFontTest, OwnFlagsDoNotReachFreeType)
{
    // The stroke flags have no effect on an outline font: the same pixels
    // come out with and without them.
    FT_Face face = font->face;
    const FT_UInt index = FT_Get_Char_Index(face, 0x5730);
    ASSERT_EQ(CGlyphLoader::Load(face, index, FT_LOAD_RENDER, nullptr), 0);
    GlyphImage plain;
    // The image has to be taken out before the second Load, because a face has one current glyph
    // slot and each load replaces its content.
    ASSERT_TRUE(CGlyphLoader::FromSlot(font->library, face->glyph, plain));
    ASSERT_EQ(CGlyphLoader::Load(face, index,
                                 FT_LOAD_RENDER | FT_FONT_LOAD_ANTI_TWINKLE | FT_FONT_LOAD_STROKE_FIT, nullptr),
              0);
    GlyphImage flagged;
    ASSERT_TRUE(CGlyphLoader::FromSlot(font->library, face->glyph, flagged));
    EXPECT_EQ(plain.data, flagged.data);
    EXPECT_EQ(plain.width, flagged.width);
    // Two empty images would also compare equal, so this makes sure that real pixels were
    // compared.
    EXPECT_FALSE(plain.Empty());
}

TEST_F(FtFontTest, MonochromeLoadGivesMonoImage)
{
    FT_Face face = font->face;
    ASSERT_EQ(CGlyphLoader::Load(face, FT_Get_Char_Index(face, L'A'), FT_LOAD_RENDER | FT_LOAD_MONOCHROME, nullptr),
              0);
    GlyphImage g;
    ASSERT_TRUE(CGlyphLoader::FromSlot(font->library, face->glyph, g));
    EXPECT_TRUE(g.mono);
    // Rows are packed to the fewest whole bytes: a glyph 9 pixels wide takes 2 bytes per row.
    EXPECT_EQ(g.pitch, (g.width + 7) / 8);
    CGlyphLoader::ToCoverage(g);
    EXPECT_FALSE(g.mono);
    for (uint8_t v : g.data)
        ASSERT_TRUE(v == 0 || v == 255);
}

TEST(CGlyphLoader, AntiTwinkleSoftensHorizontalEdges)
{
    // The ink in source row 1 lands in row 2 of the grown image, and the rows directly above and
    // below it receive 63, a quarter of 255 rounded down.
    GlyphImage g = MonoImage({"....", "####", "...."});
    CGlyphLoader::AntiTwinkle(g);
    ASSERT_FALSE(g.mono);
    EXPECT_EQ(g.rows, 5) << "one blank row grows above and below";
    EXPECT_EQ(g.top, 11);
    const int expected[5] = {0, 63, 255, 63, 0};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(g.Coverage(r, c), expected[r]) << "row " << r;

    // Values come from the pixels before filtering: a column ending at the
    // bitmap edge spreads to the grown row only.
    GlyphImage v = MonoImage({"#.", "#."});
    // The two source rows become rows 1 and 2. Each already has full ink and stays at 255, and the
    // filtered 63 in row 0 does not feed back into them.
    CGlyphLoader::AntiTwinkle(v);
    EXPECT_EQ(v.Coverage(0, 0), 63);
    EXPECT_EQ(v.Coverage(1, 0), 255);
    EXPECT_EQ(v.Coverage(2, 0), 255);
    EXPECT_EQ(v.Coverage(3, 0), 63);
    // The filter spreads along columns only, so the blank pixel beside the ink stays blank.
    EXPECT_EQ(v.Coverage(1, 1), 0);
}

} // namespace
