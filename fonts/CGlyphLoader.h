/*
 * CGlyphLoader.h — glyph loading for the font library: FreeType's
 * FT_Load_Glyph plus the library's own load flags, the copy of a rendered
 * glyph into a GlyphImage, and the anti-twinkle filter.
 *
 * Callers: the font object (ideograph width), measuring and drawing
 * (FtFontText.cpp), and FT_Font_Load_Glyph for other users.
 *
 * The library's flags (FT_FONT_LOAD_*, bits 24-26) are removed before FreeType
 * sees the flags, because FreeType gives those bits meanings of its own.
 * METRICS_ONLY stops after the metrics: no transform and no rendering, so the
 * slot keeps the unrendered outline.  STROKE_FIT and ANTI_TWINKLE steer the
 * grid fitting of stroke-composed fonts; outline fonts are not affected.
 *
 * GlyphImage coordinates: `left` is the pixel column of the first column
 * relative to the pen position, `top` the row of the first row above the
 * baseline (both as FreeType's bitmap_left/bitmap_top).  Mono images hold
 * one bit a pixel, most significant bit first; coverage images one byte a
 * pixel, 0 (none) … 255 (full).
 *
 * Threads: none; callers serialise.
 */
#ifndef FONTS_CGLYPHLOADER_H
#define FONTS_CGLYPHLOADER_H

#include <cstdint>
#include <vector>

#include "fonts/FtFont.h"

struct GlyphImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int pitch = 0;     // bytes a row (no padding beyond the last whole byte)
    bool mono = false; // true: 1 bit a pixel; false: 8-bit coverage
    std::vector<uint8_t> data;

    bool Empty() const { return width <= 0 || rows <= 0; }
    // Pixel (row, col) as coverage 0 or 255 for mono, the byte otherwise.
    uint8_t Coverage(int row, int col) const
    {
        const uint8_t *line = data.data() + static_cast<size_t>(row) * pitch;
        return mono ? ((line[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0) : line[col];
    }
};

class CGlyphLoader {
public:
    static constexpr FT_Int32 kOwnFlags =
        FT_FONT_LOAD_ANTI_TWINKLE | FT_FONT_LOAD_METRICS_ONLY | FT_FONT_LOAD_STROKE_FIT;

    // Loads glyph `index` of `face` with FreeType flags plus FT_FONT_LOAD_*;
    // `transform` (16.16, null for none) is applied unless METRICS_ONLY.
    static FT_Error Load(FT_Face face, FT_UInt index, FT_Int32 flags, const FT_Matrix *transform);

    // Copies the slot's bitmap (mono stays mono; every grey depth becomes
    // 8-bit coverage).  False when the slot holds no bitmap or memory fails.
    static bool FromSlot(FT_Library library, FT_GlyphSlot slot, GlyphImage &out);

    // Mono → 8-bit coverage: set bits become 255, others 0.
    static void ToCoverage(GlyphImage &image);

    // Vertical smoothing of a monochrome glyph: the image becomes coverage,
    // one blank row grows above and below (top + 1), and every pixel below
    // full coverage becomes (4·above + 8·self + 4·below) / 16 of the values
    // before filtering.
    static void AntiTwinkle(GlyphImage &image);
};

#endif // FONTS_CGLYPHLOADER_H
