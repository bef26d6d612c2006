/*
 * CTextBlitter_test.cpp — glyph and rectangle writers per depth.
 */
#include "CTextBlitter.h"

#include <gtest/gtest.h>

#include "FontTestSupport.h"

namespace {

using fonttest::Canvas;

// Draws coverage rows, cell backgrounds and bars onto small canvases of 1 to 32 bits and reads the
// pixels back, largely against values worked out by hand. The canvas owns the buffer, and the
// blitter writes through the target that points into it. Where a canvas starts as zeros, a
// non-zero pixel means it was drawn; blending tests start from a known background instead. At 16
// bits the result also depends on the channel widths passed in, which text and fills use
// differently.
const int k5551[4] = {5, 5, 5, 1};
// The last entry is the width of the top field: 4 bits here, 1 bit in the array above.
const int k4444[4] = {4, 4, 4, 4};

// One row of coverage values.
GlyphImage Row(std::vector<uint8_t> values)
{
    GlyphImage g;
    g.width = static_cast<int>(values.size());
    g.rows = 1;
    g.pitch = g.width;
    g.data = std::move(values);
    return g;
}

TEST(CTextBlitter, CoveragePerDepth)
{
    // Pixels: full, half, none over a background of 0x40 in every byte.
    const uint32_t color = 0x80C08000u; // alpha 0x80, red 0xC0, green 0x80, blue 0x00
    struct {
        const char *legend;
        int bpp;
        uint32_t full, half, none;
    } rows[] = {
        {"1 bit: at least half coverage sets the bit", 1, 1, 1, 0},
        {"8 bits: the low byte, never blended", 8, 0x00, 0x00, 0x40},
        // Background word 0x4040: top 0, red 16, green 2, blue 0; the blend
        // expands each to 8 bits (132, 16, 0) and moves half way to the colour.
        {"16 bits: 1-5-5-5, top bit from alpha; blend keeps the target's top bit", 16, 0xE200,
         static_cast<uint32_t>((20 << 10) | (9 << 5) | 0), 0x4040},
        {"24 bits: B G R", 24, 0xC08000, 0x806020, 0x404040},
    };
    for (const auto &r : rows) {
        // At 1 bit a fill of 0x40 would already set pixel 1, the one expected to be switched on by
        // half coverage, so that canvas starts empty.
        Canvas c(3, 1, r.bpp, r.bpp == 1 ? 0 : 0x40);
        // The half-covered pixel at 16 bits: red (132 + 192) / 2 = 162, which is 20 in five bits,
        // and green (16 + 128) / 2 = 72, which is 9.
        CTextBlitter::Blit(c.target, 0, 0, Row({255, 128, 0}), color, nullptr);
        EXPECT_EQ(c.Get(0, 0), r.full) << r.legend;
        EXPECT_EQ(c.Get(1, 0), r.half) << r.legend;
        EXPECT_EQ(c.Get(2, 0), r.none) << r.legend;
    }
    Canvas c32(2, 1, 32, 0x40);
    CTextBlitter::Blit(c32.target, 0, 0, Row({255, 128}), color, nullptr);
    // Canvas::Get leaves out the fourth byte, so alpha is read from the raw bytes, which lie in
    // the order blue, green, red, alpha.
    EXPECT_EQ(c32.Pixel(0, 0)[3], 0x80) << "alpha written";
    EXPECT_EQ(c32.Pixel(1, 0)[3], 0x60) << "alpha blended";
    EXPECT_EQ(c32.Pixel(1, 0)[2], 0x80);
}

TEST(CTextBlitter, SixteenBitColourWords)
{
    EXPECT_EQ(CTextBlitter::Pack1555(0x00FFFFFFu), 0x7FFF);
    EXPECT_EQ(CTextBlitter::Pack1555(0xFFFFFFFFu), 0xFFFF);
    // The top bit comes from alpha and red fills the five bits below it: 0x8000 | (31 << 10) =
    // 0xFC00.
    EXPECT_EQ(CTextBlitter::Pack1555(0xFFFF0000u), 0xFC00);
}

TEST(CTextBlitter, SixteenBitTextFollowsA565Layout)
{
    // Full and half coverage over a 5-6-5 background of red 16, green 32, blue 8.
    const int k565[4] = {5, 6, 5, 0};
    const uint32_t back = (16 << 11) | (32 << 5) | 8;
    struct {
        const char *legend;
        uint32_t color;
        uint32_t full, half;
    } rows[] = {
        // 8-bit background channels: red 132, green 130, blue 66.
        {"black, alpha set: no top bit", 0xFF000000u, 0x0000, (8 << 11) | (16 << 5) | 4},
        {"pure red", 0xFFFF0000u, 0xF800, (24 << 11) | (16 << 5) | 4},
        {"pure green", 0xFF00FF00u, 0x07E0, (8 << 11) | (48 << 5) | 4},
        {"pure blue", 0xFF0000FFu, 0x001F, (8 << 11) | (16 << 5) | 20},
        {"white without alpha", 0x00FFFFFFu, 0xFFFF, (24 << 11) | (48 << 5) | 20},
    };
    for (const auto &r : rows) {
        Canvas c(3, 1, 16, 0);
        for (int x = 0; x < 3; ++x) {
            // Stored low byte first, the order in which Canvas::Get puts a 16-bit word together.
            c.Pixel(x, 0)[0] = static_cast<uint8_t>(back);
            c.Pixel(x, 0)[1] = static_cast<uint8_t>(back >> 8);
        }
        // Half-covered white, for example: red (132 + 255) / 2 is about 193, or 24 in five bits;
        // green (130 + 255) / 2 is about 192, or 48 in six bits; blue (66 + 255) / 2 is about 160,
        // or 20 in five.
        CTextBlitter::Blit(c.target, 0, 0, Row({255, 128, 0}), r.color, nullptr, k565);
        EXPECT_EQ(c.Get(0, 0), r.full) << r.legend;
        EXPECT_EQ(c.Get(1, 0), r.half) << r.legend;
        EXPECT_EQ(c.Get(2, 0), back) << r.legend;
    }
    // Any other layout keeps 1-5-5-5 text.
    for (const int *widths : {k5551, k4444, static_cast<const int *>(nullptr)}) {
        Canvas c(1, 1, 16, 0);
        // Opaque black tells the layouts apart: 1-5-5-5 text keeps the alpha bit and gives 0x8000,
        // while 5-6-5 text gives 0. Passing no widths counts as 1-5-5-5.
        CTextBlitter::Blit(c.target, 0, 0, Row({255}), 0xFF000000u, nullptr, widths);
        EXPECT_EQ(c.Get(0, 0), 0x8000u);
    }
}

TEST(CTextBlitter, CoverageBelowHalfIsNotDrawnOnIndexedTargets)
{
    for (int bpp : {1, 8}) {
        Canvas c(4, 1, bpp);
        CTextBlitter::Blit(c.target, 0, 0, Row({127, 128, 200, 1}), 0xFF0000FFu, nullptr);
        // A drawn pixel is a plain 1 on a 1-bit target and the colour's low byte on an 8-bit one.
        // Coverage 128 and 200 give the same result, as nothing is blended.
        const uint32_t on = bpp == 1 ? 1 : 0xFF;
        EXPECT_EQ(c.Get(0, 0), 0u) << bpp;
        EXPECT_EQ(c.Get(1, 0), on) << bpp;
        EXPECT_EQ(c.Get(2, 0), on) << bpp;
        EXPECT_EQ(c.Get(3, 0), 0u) << bpp;
    }
}

TEST(CTextBlitter, OneBitTargetKeepsExistingPixelsUnderTheGlyphBox)
{
    // A byte-aligned glyph is OR-ed in, never copied over what is there.
    Canvas c(16, 1, 1);
    c.buffer[0] = 0x0F;
    GlyphImage g;
    g.mono = true;
    g.width = 8;
    g.rows = 1;
    g.pitch = 1;
    g.data = {0xC0};
    CTextBlitter::Blit(c.target, 0, 0, g, 0xFF000000u, nullptr);
    EXPECT_EQ(c.buffer[0], 0xCF);
    // Here the glyph box covers pixels 5 to 12 and crosses a byte boundary. Its ink falls on
    // pixels 5 and 6, bits 0x06, which are already set, so the byte stays 0xCF and the glyph's
    // blank pixels erase nothing.
    CTextBlitter::Blit(c.target, 5, 0, g, 0xFF000000u, nullptr);
    EXPECT_EQ(c.buffer[0], 0xCF | 0x06);
}

TEST(CTextBlitter, GammaAppliesToCoverageOnly)
{
    uint8_t table[256];
    // Only entry 100 differs from the identity, and it maps to full coverage. Without the table,
    // white at coverage 100 over black would come out grey.
    for (int i = 0; i < 256; ++i)
        table[i] = i == 100 ? 255 : static_cast<uint8_t>(i);
    Canvas c(1, 1, 24);
    CTextBlitter::Blit(c.target, 0, 0, Row({100}), 0xFFFFFFFFu, table);
    EXPECT_EQ(c.Get(0, 0), 0xFFFFFFu);
}

TEST(CTextBlitter, ClipsAtEveryEdge)
{
    GlyphImage g = Row(std::vector<uint8_t>(6, 255));
    g.rows = 2;
    g.data.resize(12, 255);
    for (int bpp : {1, 8, 16, 24, 32}) {
        // The 6x2 glyph is wider than the canvas. At x = -3 only columns 0 to 2 are covered, and
        // at (-10, 0) and (4, 4) nothing is.
        for (auto [x, y] : {std::pair{-3, 0}, std::pair{2, 0}, std::pair{0, -1}, std::pair{0, 3}, std::pair{-10, 0},
                            std::pair{4, 4}}) {
            Canvas c(4, 4, bpp);
            CTextBlitter::Blit(c.target, x, y, g, 0xFFFFFFFFu, nullptr);
            for (int yy = 0; yy < 4; ++yy)
                for (int xx = 0; xx < 4; ++xx) {
                    const bool inside = xx >= x && xx < x + 6 && yy >= y && yy < y + 2;
                    EXPECT_EQ(c.Get(xx, yy) != 0, inside) << bpp << " at " << x << "," << y;
                }
        }
    }
}

TEST(CTextBlitter, CellBackgroundPacksWithTheChannelLayout)
{
    const uint32_t color = 0x00FF8040u;
    Canvas a(2, 1, 16), b(2, 1, 16);
    CTextBlitter::FillCell(a.target, 0, 0, 2, 1, color, false, k5551);
    CTextBlitter::FillCell(b.target, 0, 0, 2, 1, color, false, k4444);
    // The colour has no alpha, yet a cell fills the whole top field with ones. The channels keep
    // their upper bits: 0xFF, 0x80 and 0x40 become 31, 16 and 8 here, and 15, 8 and 4 in four
    // bits.
    EXPECT_EQ(a.Get(1, 0), static_cast<uint32_t>(0x8000 | (31 << 10) | (16 << 5) | 8));
    EXPECT_EQ(b.Get(1, 0), static_cast<uint32_t>(0xF000 | (15 << 8) | (8 << 4) | 4));
    Canvas bar(2, 1, 16);
    CTextBlitter::FillBar(bar.target, 0, 0, 2, 1, color, k5551);
    EXPECT_EQ(bar.Get(0, 0), static_cast<uint32_t>((31 << 10) | (16 << 5) | 8)) << "bars leave the top field zero";

    Canvas one(8, 2, 1);
    CTextBlitter::FillCell(one.target, 0, 0, 8, 2, color, false, k5551);
    EXPECT_EQ(one.buffer[0], 0) << "no cell backgrounds on 1 bit";
    CTextBlitter::FillBar(one.target, 2, 1, 3, 1, color, k5551);
    // The bar covers columns 2 to 4 of the second row: 0x20 | 0x10 | 0x08 = 0x38.
    EXPECT_EQ(one.buffer[one.target.pitch], 0x38);
}

TEST(CTextBlitter, ItalicCellIsSlanted)
{
    Canvas c(12, 8, 8);
    CTextBlitter::FillCell(c.target, 0, 0, 4, 8, 0x7F, true, k5551);
    for (int i = 0; i < 8; ++i) {
        // The cell leans right towards the top without changing width: row 0 starts at column 2,
        // rows 1 to 4 at column 1, and rows 5 to 7 at column 0.
        const int start = (8 - i) >> 2;
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(c.Get(x, i), (x >= start && x < start + 4) ? 0x7Fu : 0u) << "row " << i << " col " << x;
    }
}

} // namespace
