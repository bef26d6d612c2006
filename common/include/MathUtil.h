/*
 * MathUtil.h — tolerant comparisons of doubles, the rectangle helper and
 * whole-degree sine and cosine from a table.
 *
 * Callers: the navigation logic (comparisons), the screens (rectangles),
 * map and compass drawing (whole-degree trigonometry).
 * No state beyond a read-only table; any thread.
 */
#ifndef COMMON_MATHUTIL_H
#define COMMON_MATHUTIL_H

#include "platform/Types.h"

/* 1 when |a − b| <= 1e-50, else 0.  The tolerance lies far below the
 * rounding error of ordinary values: EQ(0.1 + 0.2, 0.3) is 0. */
int EQ(double a, double b);
/* 1 when EQ(a, b) or a > b. */
int BIGEQ(double a, double b);
/* 1 when EQ(a, b) or a < b. */
int SMEQ(double a, double b);

/* Shrinks rc in place: left += l, top += t, right −= r, bottom −= b
 * (pixels; the result may be empty or inverted).  Returns rc. */
RECT* DeflateRect(RECT* rc, int l, int t, int r, int b);
/* The same on a reference, for callers that hold the rectangle itself. */
RECT& DeflateRect(RECT& rc, int l, int t, int r, int b);

/* Sine and cosine of a whole number of degrees (any int; brought into
 * 0..359 first), from a single-precision table of the sines of 0..90°
 * rounded to six decimals (within 5e-7; the entries of 38° and 53° are
 * one in the last decimal off the rounded value, as the device has them).  map_sin(30) and map_cos(60) are
 * 0.5 exactly. */
double map_sin(int degrees);
double map_cos(int degrees);

#endif  // COMMON_MATHUTIL_H
