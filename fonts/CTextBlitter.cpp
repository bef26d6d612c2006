/*
 * CTextBlitter.cpp — glyph and rectangle writers per pixel depth.
 */
#include "CTextBlitter.h"

#include <algorithm>

namespace {

// Draws glyph images and solid rectangles into a pixel buffer, with one writer per colour depth.
// Blit clips the image once and then writes or blends pixel by pixel. FillCell and FillBar pack
// the colour for 16 bits and hand over to FillRect, which clips row by row and passes each run to
// SolidRun, which does no checks of its own. Nothing is kept between calls; the target's pixels
// are the only thing changed.
inline uint8_t *Row(const sde::tagUIDRAW &t, int y) { return t.pixels + static_cast<ptrdiff_t>(y) * t.pitch; }

// For a from 0 to 255 the result lies between dst and src. Falling channels work too: dst 200, src
// 100, a 128 gives 200 + (-12800 >> 8) = 150. The division by 256 means a = 255 would not quite
// reach src, so Blit writes full coverage directly.
inline uint8_t Mix(int dst, int src, int a) { return static_cast<uint8_t>(dst + ((a * (src - dst)) >> 8)); }

// Writing single bytes fixes the order as little-endian on any host and needs no alignment of p.
inline void PutWord(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t GetWord(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Packs with channel widths {red, green, blue, top}; blue in the low bits.
uint16_t PackWidths(uint32_t color, const int widths[4], bool topOnes)
{
    const int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    const int rw = widths[0], gw = widths[1], bw = widths[2], tw = widths[3];
    // Each channel keeps its highest bits, so the three colour widths must not exceed 8.
    uint32_t v = static_cast<uint32_t>(b >> (8 - bw));
    v |= static_cast<uint32_t>(g >> (8 - gw)) << bw;
    v |= static_cast<uint32_t>(r >> (8 - rw)) << (bw + gw);
    // The top field ignores the colour's alpha. With widths 5, 5, 5, 1 opaque red packs to 0x7C00,
    // or 0xFC00 with the top bit set; a top width of 0 adds nothing.
    if (topOnes)
        v |= ((1u << tw) - 1) << (bw + gw + rw);
    return static_cast<uint16_t>(v);
}

// Writes a solid pixel run [x0, x1) on row y in a prepared form.
void SolidRun(const sde::tagUIDRAW &t, int y, int x0, int x1, uint32_t color, uint16_t word)
{
    // The run must already lie inside the target, since neither y nor the x range is checked here.
    uint8_t *row = Row(t, y);
    switch (t.bpp) {
    case 1:
        // Bits can only be set on this depth; the colour plays no part.
        for (int x = x0; x < x1; ++x)
            row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        break;
    case 8:
        std::fill(row + x0, row + x1, static_cast<uint8_t>(color));
        break;
    case 16:
        for (int x = x0; x < x1; ++x)
            PutWord(row + 2 * x, word);
        break;
    case 24:
        for (int x = x0; x < x1; ++x) {
            uint8_t *p = row + 3 * x;
            p[0] = static_cast<uint8_t>(color);
            p[1] = static_cast<uint8_t>(color >> 8);
            p[2] = static_cast<uint8_t>(color >> 16);
        }
        break;
    case 32:
        for (int x = x0; x < x1; ++x) {
            uint8_t *p = row + 4 * x;
            p[0] = static_cast<uint8_t>(color);
            p[1] = static_cast<uint8_t>(color >> 8);
            p[2] = static_cast<uint8_t>(color >> 16);
            p[3] = static_cast<uint8_t>(color >> 24);
        }
        break;
    default:
        break;
    }
}

void FillRect(const sde::tagUIDRAW &t, int x, int y, int w, int h, uint32_t color, uint16_t word, bool slant)
{
    if (w <= 0 || h <= 0)
        return;
    for (int i = 0; i < h; ++i) {
        const int yy = y + i;
        // Rows outside the target are skipped one at a time, because i must keep counting from the
        // rectangle's real top for the slant to stay right.
        if (yy < 0 || yy >= t.height)
            continue;
        // With h = 16 the first row moves 4 pixels right, row 12 moves 1 and the last three rows
        // none.
        const int shift = slant ? (h - i) >> 2 : 0;
        // Clipping comes after the shift, as each slanted row meets the target's edges at a
        // different place.
        const int x0 = std::max(0, x + shift);
        const int x1 = std::min(t.width, x + shift + w);
        if (x0 < x1)
            SolidRun(t, yy, x0, x1, color, word);
    }
}

} // namespace

bool CTextBlitter::SupportedDepth(int bpp) { return bpp == 1 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

uint16_t CTextBlitter::Pack1555(uint32_t color)
{
    // Alpha is reduced to its highest bit: 0x80 and above sets the top bit, 0x7F and below clears
    // it.
    return static_cast<uint16_t>(((color >> 31) << 15) | (((color >> 19) & 0x1F) << 10) |
                                 (((color >> 11) & 0x1F) << 5) | ((color >> 3) & 0x1F));
}

uint16_t CTextBlitter::Pack565(uint32_t color)
{
    // Green keeps six bits, red and blue five: 0xFF8000 becomes 0xFC00.
    return static_cast<uint16_t>((((color >> 19) & 0x1F) << 11) | (((color >> 10) & 0x3F) << 5) |
                                 ((color >> 3) & 0x1F));
}

bool CTextBlitter::Is565(const int widths[4])
{
    // Null widths count as not 5-6-5, which makes 1-5-5-5 the default layout in Blit.
    return widths != nullptr && widths[0] == 5 && widths[1] == 6 && widths[2] == 5 && widths[3] == 0;
}

void CTextBlitter::Blit(const sde::tagUIDRAW &t, int x, int y, const GlyphImage &image, uint32_t color,
                        const uint8_t *gamma, const int widths[4])
{
    if (image.Empty() || t.pixels == nullptr || !SupportedDepth(t.bpp))
        return;
    // Clip the image rectangle to the target once.
    const int c0 = std::max(0, -x), c1 = std::min(image.width, t.width - x);
    // The ranges are in image rows and columns: with y = -3, drawing starts at image row 3 on
    // target row 0.
    const int r0 = std::max(0, -y), r1 = std::min(image.rows, t.height - y);
    if (c0 >= c1 || r0 >= r1)
        return;

    const uint8_t sb = static_cast<uint8_t>(color), sg = static_cast<uint8_t>(color >> 8),
                  sr = static_cast<uint8_t>(color >> 16), sa = static_cast<uint8_t>(color >> 24);
    const bool is565 = Is565(widths);
    const uint16_t word = is565 ? Pack565(color) : Pack1555(color);
    // A channel of `bits` bits widened to 8, blended towards src8 and narrowed back.
    auto blend = [](int a, int dst, int bits, int src8) {
        // Copying the high bits into the low ones makes full scale exact: 31 becomes 248 + 7 = 255
        // and 63 becomes 252 + 3 = 255. Blending 31 towards 0 with a = 128 gives 127 in 8 bits,
        // narrowed to 15.
        const int dst8 = bits == 5 ? dst * 8 + dst / 4 : dst * 4 + dst / 16;
        return ((a * (src8 - dst8) + 256 * dst8) >> 8) >> (8 - bits);
    };

    // The screen's case, 565 with grey levels, in a loop of its own: the
    // generic loop below re-reads the depth from the target for every
    // pixel, since its stores may alias it.
    if (t.bpp == 16 && is565 && !image.mono) {
        const int ox = x;
        for (int r = r0; r < r1; ++r) {
            // The row pointer already includes x, so pixels are addressed by the image column c.
            // As c starts at -x or later, writes stay inside the row.
            uint8_t *const row = Row(t, y + r) + 2 * ox;
            const uint8_t *const src = image.data.data() + static_cast<size_t>(r) * image.pitch;
            for (int c = c0; c < c1; ++c) {
                // Gamma is applied before the tests for 0 and 255, so a table entry can make a
                // pixel vanish or become solid.
                const int a = gamma ? gamma[src[c]] : src[c];
                if (a == 0)
                    continue;
                uint8_t *p = row + 2 * c;
                if (a == 255) {
                    PutWord(p, word);
                } else {
                    const uint16_t d = GetWord(p);
                    const int nr = blend(a, (d >> 11) & 0x1F, 5, sr);
                    const int ng = blend(a, (d >> 5) & 0x3F, 6, sg);
                    const int nb = blend(a, d & 0x1F, 5, sb);
                    PutWord(p, static_cast<uint16_t>((nr << 11) | (ng << 5) | nb));
                }
            }
        }
        return;
    }

    for (int r = r0; r < r1; ++r) {
        uint8_t *row = Row(t, y + r);
        const uint8_t *src = image.data.data() + static_cast<size_t>(r) * image.pitch;
        for (int c = c0; c < c1; ++c) {
            int a;
            if (image.mono) {
                // Mono pixels bypass the gamma table and are either skipped or written solid.
                a = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
            } else {
                a = gamma ? gamma[src[c]] : src[c];
            }
            if (a == 0)
                continue;
            const int px = x + c;
            switch (t.bpp) {
            case 1:
                // The threshold applies to the coverage after gamma.
                if (a >= 128)
                    row[px >> 3] |= static_cast<uint8_t>(0x80 >> (px & 7));
                break;
            case 8:
                if (a >= 128)
                    row[px] = sb;
                break;
            case 16: {
                uint8_t *p = row + 2 * px;
                if (a == 255) {
                    PutWord(p, word);
                } else if (is565) {
                    const uint16_t d = GetWord(p);
                    const int nr = blend(a, (d >> 11) & 0x1F, 5, sr);
                    const int ng = blend(a, (d >> 5) & 0x3F, 6, sg);
                    const int nb = blend(a, d & 0x1F, 5, sb);
                    PutWord(p, static_cast<uint16_t>((nr << 11) | (ng << 5) | nb));
                } else {
                    const uint16_t d = GetWord(p);
                    const int nr = blend(a, (d >> 10) & 0x1F, 5, sr);
                    const int ng = blend(a, (d >> 5) & 0x1F, 5, sg);
                    const int nb = blend(a, d & 0x1F, 5, sb);
                    // A blended pixel keeps the target's top bit, whereas full coverage writes the
                    // colour's own alpha bit through the packed word.
                    PutWord(p, static_cast<uint16_t>((d & 0x8000) | (nr << 10) | (ng << 5) | nb));
                }
                break;
            }
            case 24: {
                uint8_t *p = row + 3 * px;
                if (a == 255) {
                    p[0] = sb, p[1] = sg, p[2] = sr;
                } else {
                    p[0] = Mix(p[0], sb, a), p[1] = Mix(p[1], sg, a), p[2] = Mix(p[2], sr, a);
                }
                break;
            }
            case 32: {
                uint8_t *p = row + 4 * px;
                if (a == 255) {
                    p[0] = sb, p[1] = sg, p[2] = sr, p[3] = sa;
                } else {
                    p[0] = Mix(p[0], sb, a), p[1] = Mix(p[1], sg, a), p[2] = Mix(p[2], sr, a);
                    p[3] = Mix(p[3], sa, a);
                }
                break;
            }
            default:
                break;
            }
        }
    }
}

void CTextBlitter::FillCell(const sde::tagUIDRAW &t, int x, int y, int w, int h, uint32_t color, bool slant,
                            const int widths[4])
{
    // One-bit targets are left out because a fill can only set bits there, and glyph pixels drawn
    // on top would not show.
    if (t.pixels == nullptr || t.bpp == 1 || !SupportedDepth(t.bpp))
        return;
    // The widths are read on every accepted depth, not just 16 bits, so they must not be null
    // here, unlike in Blit.
    FillRect(t, x, y, w, h, color, PackWidths(color, widths, true), slant);
}

void CTextBlitter::FillBar(const sde::tagUIDRAW &t, int x, int y, int w, int h, uint32_t color,
                           const int widths[4])
{
    if (t.pixels == nullptr || !SupportedDepth(t.bpp))
        return;
    // One-bit targets do get bars, drawn as set bits.
    FillRect(t, x, y, w, h, color, PackWidths(color, widths, false), false);
}
