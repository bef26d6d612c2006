/*
 * FtFont.h — the font library: one font object over FreeType 2 that measures
 * and draws text into caller pixel buffers.
 *
 * Callers: the engine's text renderer (sde::CSdeFont), which draws every map
 * label and every GUI text through it.  Order of use:
 *   ft_sinit(block, size);             // once per process: the memory pool
 *   FT_Font_Init_FreeType(&library);   // FreeType running on that pool
 *   FT_Font_Create_From_Memory(&font, library, data, size);
 *   FT_Font_Set_Pixel_Size(font, 0, 15); ... FT_Font_Text_Out(font, &target, x, y, text, -1);
 *   FT_Font_Delete(font); FT_Font_Done_FreeType(library);
 *
 * Units and encodings:
 *   - colours are 0xAARRGGBB (alpha in the top byte; only the 16-bit and
 *     32-bit targets use it);
 *   - angles are in 1/64 degree, counter-clockwise;
 *   - character sizes are 26.6 points, pixel sizes whole pixels;
 *   - text is wchar_t holding Unicode code points (one unit per character),
 *     lengths count characters, -1 means "up to the terminating zero".
 *
 * Results: 1 for success and 0 for failure unless a function says otherwise;
 * getters return 0 for a null handle.
 *
 * Threads and locks: none taken.  The single font object, the 16-bit channel
 * layout and the memory pool are process-wide; callers serialise every call
 * (the engine holds its font mutex around each use).
 */
#ifndef FONTS_FTFONT_H
#define FONTS_FTFONT_H

#include <cstddef>
#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/tagUIDRAW.h"

#if defined(FTFONT_BUILDING)
#define FTFONT_API extern "C" __attribute__((visibility("default")))
#else
#define FTFONT_API extern "C"
#endif

// The font object.  There is exactly one; every create hands out its address.
typedef struct FT_FontRec_ FT_FontRec;
typedef FT_FontRec *FT_Font;

// Style bits of FT_Font_Set_Font_Style (any combination).
enum {
    FT_FONT_STYLE_BOLD = 0x01,       // emboldened by the bold width; advances grow by it
    FT_FONT_STYLE_ITALIC = 0x02,     // sheared by 0.25 (x += y / 4), cell background slanted alike
    FT_FONT_STYLE_UNDERLINE = 0x04,
    FT_FONT_STYLE_STRIKEOUT = 0x08,
    FT_FONT_STYLE_SHARPEN = 0x10,    // edge enhancement of anti-aliased glyphs
    FT_FONT_STYLE_OUTLINE = 0x20,    // a one-pixel halo in the crochet colour under each glyph
    FT_FONT_STYLE_SMALL = 0x40,      // drawn at 14/32 of the pixel size, lowered onto the baseline
    FT_FONT_STYLE_SMALL_TOP = 0x10000 // with SMALL: keep the top line instead of lowering
};

// Glyph-load flags of the font library itself, passed together with
// FreeType's FT_LOAD_* flags to the library's glyph loader.  They are removed
// before FreeType sees the flags.
enum {
    FT_FONT_LOAD_ANTI_TWINKLE = 0x1000000, // stroke fonts: anti-twinkle snapping (none for outline fonts)
    FT_FONT_LOAD_METRICS_ONLY = 0x2000000, // stop after metrics and advances: no transform, no bitmap
    FT_FONT_LOAD_STROKE_FIT = 0x4000000    // stroke fonts: stroke spacing (none for outline fonts)
};

// ---- Memory pool -------------------------------------------------------

// Installs the pool that all of the library's FreeType memory comes from.
// block: at least `size` writable bytes that live for the rest of the
// process (a static array); size: bytes, at least 80.  Returns 0 when a pool
// is already installed, the block is null or the size is below 80.
FTFONT_API int ft_sinit(void *block, unsigned int size);

// Starts a FreeType library whose memory object allocates from the pool
// (FreeType's FT_Init_FreeType would use the system heap).  Returns FreeType's
// error code: 0 on success, FT_Err_Out_Of_Memory without a pool or room.
FTFONT_API FT_Error FT_Font_Init_FreeType(FT_Library *library);

// Ends a library: closes its faces (a font object on it becomes invalid) and
// returns its memory object to the pool (a library that FreeType's own
// FT_Init_FreeType started is ended with FT_Done_FreeType).
FTFONT_API FT_Error FT_Font_Done_FreeType(FT_Library library);

// ---- Font object ---------------------------------------------------------

// Create the font from face 0 of a file, a memory block (which must outlive
// the font) or FreeType open arguments.  On success any earlier face of the
// font object is closed, every setting returns to its default and *font is
// set; on failure nothing changes.
FTFONT_API int FT_Font_Create_From_File(FT_Font *font, FT_Library library, const char *path);
FTFONT_API int FT_Font_Create_From_Memory(FT_Font *font, FT_Library library, const unsigned char *buffer,
                                          long size);
FTFONT_API int FT_Font_Create_From_Args(FT_Font *font, FT_Library library, const FT_Open_Args *args);

// Restores every default: 72 × 72 dpi, 24 × 24 pixels (1536 × 1536 in 26.6),
// text 0xFF000000, back and crochet 0xFFFFFFFF, style 0, hinting on, smooth 1,
// anti-twinkle 0, back mode 1 (transparent), gamma 128, angle 0.
FTFONT_API int FT_Font_Reset(FT_Font font);

// Closes the face and clears the record.  Always returns a null handle.
FTFONT_API FT_Font FT_Font_Delete(FT_Font font);

// dpi > 0.  The pixel size follows: pixels = dpi × char size / 72 / 64.
FTFONT_API int FT_Font_Set_DpiX(FT_Font font, int dpi);
FTFONT_API int FT_Font_Set_DpiY(FT_Font font, int dpi);
// 26.6 points, both >= 0; a zero takes the other, both zero fail.
FTFONT_API int FT_Font_Set_Char_Size(FT_Font font, int width, int height);
// Pixels, both >= 0; a zero takes the other, both zero fail.
FTFONT_API int FT_Font_Set_Pixel_Size(FT_Font font, int width, int height);

FTFONT_API int FT_Font_Set_Text_Color(FT_Font font, uint32_t argb);
FTFONT_API int FT_Font_Set_Crochet_Color(FT_Font font, uint32_t argb);
FTFONT_API int FT_Font_Set_Back_Color(FT_Font font, uint32_t argb);
FTFONT_API int FT_Font_Set_Font_Style(FT_Font font, int style);
FTFONT_API int FT_Font_Set_Smooth(FT_Font font, int smooth);
// 0: each character cell is filled with the back colour first; nonzero: transparent.
FTFONT_API int FT_Font_Set_Back_Mode(FT_Font font, int mode);
FTFONT_API int FT_Font_Set_AntiTwinkle(FT_Font font, int on);
FTFONT_API int FT_Font_Set_No_Hinting(FT_Font font, int on);
// 32 … 320; 64 is linear.  The coverage table follows at the next reset,
// dpi change or character-size change.
FTFONT_API int FT_Font_Set_Gamma_Value(FT_Font font, int gamma);
// 1/64 degree, counter-clockwise.
FTFONT_API int FT_Font_Set_Text_Angle(FT_Font font, int angle);
// Process-wide 16-bit channel widths used for background fills: 4-4-4-4,
// 5-5-5-1 (red, green, blue all 5 force the top field to 1) or 5-6-5-0.  Text
// pixels on 16 bits are 1-5-5-5 words, or 5-6-5 words under 5-6-5-0.
// font: any non-null value.
FTFONT_API int FT_Font_Set_Color_Vector(FT_Font font, int red, int green, int blue, int top);

FTFONT_API int FT_Font_Get_DpiX(FT_Font font);
FTFONT_API int FT_Font_Get_DpiY(FT_Font font);
FTFONT_API uint32_t FT_Font_Get_Text_Color(FT_Font font);
FTFONT_API uint32_t FT_Font_Get_Crochet_Color(FT_Font font);
FTFONT_API uint32_t FT_Font_Get_Back_Color(FT_Font font);
FTFONT_API int FT_Font_Get_Font_Style(FT_Font font);
FTFONT_API int FT_Font_Get_Smooth(FT_Font font);
FTFONT_API int FT_Font_Get_Back_Mode(FT_Font font);
FTFONT_API int FT_Font_Get_AntiTwinkle(FT_Font font);
FTFONT_API int FT_Font_Get_Gamma_Value(FT_Font font);
// ascender + descender + 1 of the current size, in pixels.
FTFONT_API int FT_Font_Get_Text_Height(FT_Font font);
// line height − ascender − descender − 1, in pixels.
FTFONT_API int FT_Font_Get_Text_LineGap(FT_Font font);
// Out-pointers may be null.
FTFONT_API int FT_Font_Get_Char_Size(FT_Font font, int *width, int *height);
FTFONT_API int FT_Font_Get_Pixel_Size(FT_Font font, int *width, int *height);
FTFONT_API int FT_Font_Get_No_Hinting(FT_Font font, int *on);
FTFONT_API int FT_Font_Get_Text_Angle(FT_Font font, int *angle);
FTFONT_API int FT_Font_Get_Color_Vector(FT_Font font, int *red, int *green, int *blue, int *top);

// ---- Measuring and drawing ---------------------------------------------

// Advance width in pixels of `length` characters (-1: up to the zero).
// CJK ideographs (U+4E00…U+9FA5, U+3400…U+4DB5) count the ideograph width.
FTFONT_API int FT_Font_Get_Text_Width(FT_Font font, const wchar_t *text, int length);
// The width plus the overhang of the italic style.
FTFONT_API int FT_Font_Get_Text_Rect_Width(FT_Font font, const wchar_t *text, int length);
// Draws text with its first cell's top-left corner at (x, y) (the baseline
// lies at y + the ascender).  Clips to the target and stops at its right
// edge.  Returns the number of characters processed, 0 when nothing can be
// drawn (bad arguments, unsupported depth, x at or beyond the right edge).
FTFONT_API int FT_Font_Text_Out(FT_Font font, sde::tagUIDRAW *target, int x, int y, const wchar_t *text,
                                int length);

// Rows from the y given to FT_Font_Text_Out down to the baseline its glyphs
// sit on with the current size and style (the small style included).  The
// offset is applied straight down whatever the angle, so a caller turning
// text about a point rotates it itself; 0 for a font without a face.
FTFONT_API int FT_Font_Get_Baseline_Offset(FT_Font font);

// The library's glyph loader: FT_Load_Glyph plus the FT_FONT_LOAD_* flags.
// transform: applied to the outline (null: none); ignored with METRICS_ONLY.
FTFONT_API FT_Error FT_Font_Load_Glyph(FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags,
                                       const FT_Matrix *transform);

#endif // FONTS_FTFONT_H
