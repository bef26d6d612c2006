/*
 * CTextBlitter.h — writes glyph images and filled rectangles into a
 * tagUIDRAW target of 1, 8, 16, 24 or 32 bits per pixel, clipped to it.
 *
 * Callers: FtFontText.cpp.
 *
 * Colours are 0xAARRGGBB.  Per depth:
 *   1  bit  set bits OR-ed in, most significant bit first (a coverage image
 *           sets the pixels of at least half coverage);
 *   8  bits the colour's low byte (a coverage image: pixels of at least half
 *           coverage — 8-bit targets are indexed, so they are never blended);
 *   16 bits little-endian words 1-5-5-5 (alpha bit 31 on top, then red, green,
 *           blue); partial coverage blends each 5-bit channel and keeps the
 *           target's top bit.  When the channel widths are 5-6-5 (top 0) the
 *           words are 5-6-5 instead, blended per 5- or 6-bit channel;
 *   24 bits bytes blue, green, red;
 *   32 bits bytes blue, green, red, alpha, alpha blended like the others.
 * Partial coverage a (1 … 254) moves each channel from dst towards the colour
 * by a/256 of the difference; 255 writes the colour.
 *
 * Threads: none; pure functions of their arguments.
 */
#ifndef FONTS_CTEXTBLITTER_H
#define FONTS_CTEXTBLITTER_H

#include <cstdint>

#include "CGlyphLoader.h"
#include "fonts/tagUIDRAW.h"

class CTextBlitter {
public:
    // True for the depths the blitters support.
    static bool SupportedDepth(int bpp);

    // Draws `image` with its first pixel at (x, y) of the target.  `gamma`
    // (256 entries, or null) maps coverage before blending.  `widths` (the
    // process-wide channel widths, or null) choose the 16-bit word layout.
    static void Blit(const sde::tagUIDRAW &target, int x, int y, const GlyphImage &image, uint32_t color,
                     const uint8_t *gamma, const int widths[4] = nullptr);

    // A character cell's background: w × h at (x, y).  With `slant`, row i of
    // the h rows starts (h − i) >> 2 pixels further right (italic cells).
    // On 16 bits the colour is packed with the process-wide channel widths
    // (red, green, blue, top; the top field all ones).  Not drawn on 1 bit.
    static void FillCell(const sde::tagUIDRAW &target, int x, int y, int w, int h, uint32_t color, bool slant,
                         const int widths[4]);

    // An underline or strike-out bar: w × h at (x, y).  On 16 bits only red,
    // green and blue are packed with the channel widths (top field zero).
    static void FillBar(const sde::tagUIDRAW &target, int x, int y, int w, int h, uint32_t color,
                        const int widths[4]);

    // The 1-5-5-5 word of a colour (alpha bit 31 on top).
    static uint16_t Pack1555(uint32_t color);
    // The 5-6-5 word of a colour (alpha dropped).
    static uint16_t Pack565(uint32_t color);
    // True when the channel widths are red 5, green 6, blue 5, top 0.
    static bool Is565(const int widths[4]);
};

#endif // FONTS_CTEXTBLITTER_H
