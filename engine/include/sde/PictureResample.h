/*
 * PictureResample.h — scaling a 24-bit picture into a rectangle of a pixel
 * buffer with bilinear filtering: the junction and expanded pictures of the
 * map data's picture loader are shown this way.
 *
 * Source picture: 24 bits (blue, green, red), rows of |pitch| bytes taken
 * from the lowest address of its pixel memory (PixelMemoryStart) upward,
 * the first of them being the picture's bottom row — the row order the
 * picture loader composes (a bitmap's stored order).  Target: 24 bits, any
 * row order tagUIDRAW allows.  Rectangles are target pixels, right and
 * bottom excluded.
 *
 * Placement of a W × H picture into a w × h rectangle (sx = w / W,
 * sy = h / H as floats, integer halves):
 *   stretch        the whole rectangle;
 *   fit            sx < sy: full width, height trunc(H × sx), top-aligned;
 *                  else width trunc(W × sy), full height, centred across;
 *   fit and centre as fit, but the shorter side is centred either way.
 *
 * Nothing is drawn (and nothing reported) for an unknown mode, a rectangle
 * or picture without area, or a target or source that is not 24 bits.
 *
 * Threads: no shared state; callers serialise access to the target.
 */
#ifndef SDE_PICTURERESAMPLE_H
#define SDE_PICTURERESAMPLE_H

#include "fonts/tagUIDRAW.h"
#include "sde/GeoTypes.h"

namespace sde {

/* Fitting modes of DrawCrossImage. */
enum EN_CROSS_VIEWMODE {
  EN_CROSS_STRETCH = 0,
  EN_CROSS_FIT_CENTRE = 1,
  EN_CROSS_FIT = 2
};

/* The fitted picture into the rectangle (mode fit). */
void DrawExpandImage(tagUIDRAW* target, int left, int top, int right, int bottom, const tagUIDRAW* source);
/* The picture into the rectangle in one of the fitting modes. */
void DrawCrossImage(tagUIDRAW* target, int left, int top, int right, int bottom, const tagUIDRAW* source,
                    int mode);

/* Where a W × H picture lands in the rectangle under `mode`: true with the
 * picture area (left, top, right, bottom), false for an unknown mode or a
 * picture without area. */
bool GetPictureArea(int width, int height, int left, int top, int right, int bottom, int mode, tagRECT_I& area);

}  // namespace sde

#endif  // SDE_PICTURERESAMPLE_H
