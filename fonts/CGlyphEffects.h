/*
 * CGlyphEffects.h — the per-glyph style effects of the font library: bold,
 * sharpen and the outline halo, applied to a loaded GlyphImage before it is
 * drawn (and before it is cached, so a cached glyph is drawn as is).
 *
 * Callers: FtFontText.cpp.  Coordinates and encodings as in CGlyphLoader.h.
 * Threads: none; callers serialise.
 */
#ifndef FONTS_CGLYPHEFFECTS_H
#define FONTS_CGLYPHEFFECTS_H

#include "CGlyphLoader.h"

class CGlyphEffects {
public:
    // Widens the glyph to the right by `pixels` with FreeType's bitmap
    // emboldening (horizontal only).  Mono stays mono.  False when FreeType
    // fails (out of pool memory); the image is then unchanged.
    static bool Embolden(FT_Library library, GlyphImage &image, int pixels);

    // Edge enhancement of a coverage image.  The result is one column wider
    // and one row taller; with c the original coverage, pixel (r, k) for
    // r, k >= 1 inside the original becomes min(255, |2c(r,k) − c(r,k−1) −
    // c(r−1,k)|); the added column repeats the pixel to its left and the
    // added row the pixel above; row 0 and column 0 keep the horizontally
    // emboldened coverage min(255, c(r,k) + c(r,k−1)).
    static void Sharpen(GlyphImage &image);

    // The halo drawn under an outlined glyph: the coverage dilated by one
    // pixel in every direction, 255 wherever the 3 × 3 neighbourhood sums to
    // at least 9, else 0; two pixels wider and taller, one pixel left of and
    // above the glyph.
    static GlyphImage Halo(const GlyphImage &image);
};

#endif // FONTS_CGLYPHEFFECTS_H
