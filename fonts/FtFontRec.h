/*
 * FtFontRec.h — the font object's record and the helpers that the object,
 * text and pool sources share.  Internal to the font library.
 *
 * Units: sizes in pixels unless named "char" (26.6 points); colours
 * 0xAARRGGBB; angle in 1/64 degree with cos/sin factors scaled by 64.
 *
 * Invariants while `face` is set:
 *   1. `face` belongs to `library` and its size is pixelWidth × pixelHeight.
 *   2. The derived metrics (lineHeight … strokeWidth) are those of that size.
 *   3. cosFactor/sinFactor belong to `angle`.
 * A record without a face is invalid and every setter except the ones that
 * need only a handle refuses it.
 *
 * Threads: none; the caller serialises all use.
 */
#ifndef FONTS_FTFONTREC_H
#define FONTS_FTFONTREC_H

#include <cstdint>

#include "fonts/FtFont.h"

class CFontPool;

struct FT_FontRec_ {
    int dpiX, dpiY;
    int pixelWidth, pixelHeight;
    int charWidth, charHeight;      // 26.6 points
    uint32_t textColor;             // 0xAARRGGBB
    uint32_t backColor;
    uint32_t crochetColor;          // outline style
    int style;                      // FT_FONT_STYLE_* bits
    int noHinting;
    int smooth;
    int antiTwinkle;
    int backMode;                   // 0: fill cells with backColor
    int gamma;                      // 32 … 320, 64 linear
    int angle;                      // 1/64 degree
    int cosFactor, sinFactor;       // (int)(cos θ × 64), (int)(sin θ × 64)
    int lineHeight;
    int ascender;
    int descender;                  // positive, see FtFontObject.cpp
    int lineGap;
    int maxAdvance;
    int boldWidth;                  // emboldening strength and extra advance
    int ideographWidth;             // advance of U+4E00
    int textHeight;
    int strokeWidth;                // underline / strike-out thickness
    FT_Face face;
    FT_Library library;
    unsigned char gammaTable[256];
};

// The process-wide pool behind FreeType's memory object.
CFontPool &FontPool();

// True for the font object with a face.
bool FtFontIsValid(const FT_FontRec *font);
// True for the font object's address (a face is not required).
bool FtFontIsHandle(const FT_FontRec *font);

// Sets the face to the record's pixel size and recomputes the size metrics
// and the ideograph width; with `gammaToo` also rebuilds the gamma table.
bool FtFontApplySize(FT_FontRec *font, bool gammaToo);

// Forgets a face whose library is being ended (the library closes it).
void FtFontForgetLibrary(FT_Library library);

// The 16-bit channel widths used by background fills (red, green, blue, top).
void FtFontColorVector(int &red, int &green, int &blue, int &top);

// Load flags for a metrics-only load with the font's hinting setting.
FT_Int32 FtFontMetricsFlags(const FT_FontRec *font);

#endif // FONTS_FTFONTREC_H
