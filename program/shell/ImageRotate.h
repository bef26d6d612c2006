/*
 * ImageRotate.h — the image helpers of the screens: the header of a
 * top-down DIB, a filled and outlined polygon (the map's vehicle, the
 * compass's lubber mark), and for the screens that turn a 32-bit picture (the compass
 * rose, the GNSS status screen's sky) a copy of a bitmap as top-down 32-bit
 * pixels and a bilinear turn of such a block.
 *
 * Pixels are 32-bit B, G, R, A; every channel is interpolated alike.
 * Threads: the GUI thread (CreateDib32FromBitmap uses the screen's DC);
 * RotateImageBilinear from any.
 */
#ifndef PROGRAM_SHELL_IMAGEROTATE_H
#define PROGRAM_SHELL_IMAGEROTATE_H

#include <cstdint>

#include "platform/Gdi.h"

/* The header of a top-down, uncompressed DIB of the given size and depth
 * (the layout every screen's off-screen pixels use). */
BITMAPINFO TopDownDibInfo(int width, int height, int bitsPerPixel);

/* Fills the polygon with fill and outlines it with a solid pen of outline
 * and outlineWidth, leaving the DC's brush and pen as they were. */
void FillOutlinedPolygon(HDC hdc, const POINT* points, int count, COLORREF fill, COLORREF outline, int outlineWidth);

/* A top-down DIB section of the bitmap's size at bitsPerPixel, the bitmap
 * stretch-copied into it.  Returns its pixels and fills the size and the
 * section (which the caller deletes); null when the bitmap cannot be read
 * or the section cannot be made. */
void* CreateDib32FromBitmap(HBITMAP bitmap, int* width, int* height, int bitsPerPixel, HBITMAP* section);

/* Turns a w x h block by angle radians (clockwise on the screen, y down,
 * for a positive angle: a quarter turn takes the top edge to the right)
 * into a new block of the turned rectangle's extent,
 * sampled bilinearly in 16.16 fixed point; what lies outside the source
 * takes the first source pixel.  *out is allocated with new[] (the caller
 * deletes it with delete[]); false and *out null on bad sizes or when the
 * block cannot be allocated. */
bool RotateImageBilinear(const uint32_t* pixels, int w, int h, uint32_t** out, int* newWidth, int* newHeight,
                         double angle);

/* Draws the bitmap turned by angle radians (as RotateImageBilinear) at
 * (x, y): the middle of the turned block, as large as the bitmap, blended
 * with constant alpha 255 and the per-pixel alpha, as AlphaBlend would.
 * A 32-bit DIB section is read in place and a memory DC holding a 565 or
 * 32-bit DIB section is drawn on directly, a row at a time, so the compass
 * frame allocates nothing; other bitmaps and targets go through a copy and
 * AlphaBlend.  False (nothing drawn) when the bitmap cannot be read (also
 * when another DC holds it and it is no DIB section) or a block cannot be
 * made. */
bool BlendRotatedBitmap(HDC hdc, HBITMAP bitmap, int x, int y, double angle);

#endif  // PROGRAM_SHELL_IMAGEROTATE_H
