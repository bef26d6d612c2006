/*
 * GeoTypes.h — the coordinate records every part of the engine shares.
 *
 * Map positions are integer pairs in units of 1e-5 degree (1 degree =
 * 100000 units): x the longitude, y the latitude, east and north positive.
 * Screen positions are pixels with y growing downwards.  The records are
 * plain data; map data files and the exported interface carry them field by
 * field in this order, so their sizes are fixed.
 *
 * Threads: plain data, no locks.
 */
#ifndef SDE_GEOTYPES_H
#define SDE_GEOTYPES_H

#include <cstdint>

namespace sde {

/* A map position: x longitude, y latitude, both in 1e-5 degree. */
struct ST_GEO_PTXY {
  int32_t x;
  int32_t y;
};

/* A map rectangle, field order left (minimum x), top (maximum y), right
 * (maximum x), bottom (minimum y).  Valid when left <= right and
 * bottom <= top. */
struct ST_GEO_RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

/* The rectangle a bounding box is grown from: every real point replaces all
 * four values. */
constexpr ST_GEO_RECT kEmptyGeoRect = {36000000, -9000000, -36000000, 9000000};

/* Map coordinates multiplied by an integer scale. */
struct ST_IntPt {
  int32_t x;
  int32_t y;
};

struct ST_FloatPt {
  float x;
  float y;
};

/* A screen point in pixels. */
struct tagMPOINT {
  int32_t x;
  int32_t y;
};

/* A screen rectangle in pixels, y downwards (top <= bottom). */
struct tagRECT_I {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

static_assert(sizeof(ST_GEO_PTXY) == 8, "map point is two 32-bit integers");
static_assert(sizeof(ST_GEO_RECT) == 16, "map rectangle is four 32-bit integers");
static_assert(sizeof(ST_IntPt) == 8 && sizeof(ST_FloatPt) == 8, "scaled points are 8 bytes");
static_assert(sizeof(tagMPOINT) == 8 && sizeof(tagRECT_I) == 16, "screen records are 32-bit fields");

}  // namespace sde

#endif  // SDE_GEOTYPES_H
