/*
 * CGlyphEffects_test.cpp — bold, sharpen and halo on small images.
 */
#include "CGlyphEffects.h"

#include <gtest/gtest.h>

#include "FontTestSupport.h"

namespace {

// Runs the bold, sharpen and halo effects on images a few pixels wide, so that expected coverage
// can be worked out by hand. The images start with left 2 and top 5, which lets a test see whether
// an effect moves the origin. Halo returns a new image, while Sharpen and Embolden change the one
// passed in.
GlyphImage Gray(const std::vector<std::vector<int>> &rows)
{
    GlyphImage g;
    g.width = static_cast<int>(rows[0].size());
    g.rows = static_cast<int>(rows.size());
    g.pitch = g.width;
    g.left = 2;
    g.top = 5;
    for (const auto &r : rows)
        for (int v : r)
            g.data.push_back(static_cast<uint8_t>(v));
    return g;
}

TEST(CGlyphEffects, HaloDilatesByOnePixelAroundTheGlyph)
{
    const GlyphImage halo = CGlyphEffects::Halo(Gray({{255}}));
    EXPECT_EQ(halo.width, 3);
    EXPECT_EQ(halo.rows, 3);
    EXPECT_EQ(halo.left, 1);
    EXPECT_EQ(halo.top, 6);
    for (uint8_t v : halo.data)
        EXPECT_EQ(v, 255);

    // The neighbourhood must sum to at least 9 to count.
    struct {
        int coverage;
        int expected;
    } rows[] = {{8, 0}, {9, 255}, {0, 0}};
    for (const auto &r : rows) {
        // The 3x1 source gives a 5x3 halo, with source pixel (0, 0) at row 1, column 1. Its
        // neighbours therefore span columns 0 to 2, and column 4 is out of its reach.
        const GlyphImage h = CGlyphEffects::Halo(Gray({{r.coverage, 0, 0}}));
        EXPECT_EQ(h.Coverage(0, 0), r.expected) << r.coverage;
        EXPECT_EQ(h.Coverage(1, 2), r.expected) << r.coverage;
        EXPECT_EQ(h.Coverage(1, 4), 0) << "two pixels away stays clear";
    }
}

TEST(CGlyphEffects, SharpenKeepsFlatAreasDarkAndEdgesBright)
{
    GlyphImage g = Gray({{0, 0, 0, 0}, {0, 200, 200, 200}, {0, 200, 200, 200}, {0, 200, 200, 200}});
    CGlyphEffects::Sharpen(g);
    EXPECT_EQ(g.width, 5);
    EXPECT_EQ(g.rows, 5);
    EXPECT_EQ(g.Coverage(1, 1), 255) << "corner: |400 - 0 - 0| clamps";
    EXPECT_EQ(g.Coverage(1, 2), 200) << "top edge: |400 - 200 - 0|";
    EXPECT_EQ(g.Coverage(2, 2), 0) << "flat interior";
    // The added column and row hold the source value 200, not the sharpened value beside them,
    // which is 0 in a flat area.
    EXPECT_EQ(g.Coverage(2, 4), 200) << "added column repeats the pixel to its left";
    EXPECT_EQ(g.Coverage(4, 2), 200) << "added row repeats the pixel above";
    EXPECT_EQ(g.left, 2);
    EXPECT_EQ(g.top, 5);
}

TEST(CGlyphEffects, EmboldenWidensToTheRight)
{
    FT_Library lib = fonttest::Library();
    ASSERT_NE(lib, nullptr);
    GlyphImage gray = Gray({{0, 255, 0, 0}, {0, 255, 0, 0}});
    // A strength of 2 adds two columns: the ink in column 1 spreads to columns 2 and 3, while
    // column 0 stays blank because nothing grows leftwards.
    ASSERT_TRUE(CGlyphEffects::Embolden(lib, gray, 2));
    EXPECT_EQ(gray.width, 6);
    EXPECT_EQ(gray.rows, 2);
    EXPECT_EQ(gray.Coverage(0, 1), 255);
    EXPECT_EQ(gray.Coverage(0, 2), 255);
    EXPECT_EQ(gray.Coverage(0, 3), 255);
    EXPECT_EQ(gray.Coverage(0, 4), 0);
    EXPECT_EQ(gray.Coverage(0, 0), 0);

    GlyphImage mono;
    mono.mono = true;
    mono.width = 8;
    mono.rows = 1;
    mono.pitch = 1;
    // Growing to 9 pixels no longer fits a one-byte row, so the row storage has to be widened as
    // well.
    mono.data = {0x01}; // last pixel of the byte
    ASSERT_TRUE(CGlyphEffects::Embolden(lib, mono, 1));
    EXPECT_TRUE(mono.mono);
    EXPECT_EQ(mono.width, 9);
    EXPECT_EQ(mono.Coverage(0, 7), 255);
    EXPECT_EQ(mono.Coverage(0, 8), 255) << "carried into the next byte";
}

} // namespace
