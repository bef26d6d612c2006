/*
 * UserDataShared.h — state of the user-data proxy shared by its two source
 * files: the proxy mutex, the layer styles, the live-track state and the
 * conversion of track points into map points.
 *
 * Threads: the live-track state and the proxy's lists are touched only
 * under ProxyLock().
 */
#ifndef NAVIGATION_MAPVIEWS_USERDATASHARED_H
#define NAVIGATION_MAPVIEWS_USERDATASHARED_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"

namespace sde {
class CGIS_BaseFeaDLine;
}

namespace userdata_map {

/* The proxy mutex: taken before any layer lock, never after one. */
std::recursive_mutex& ProxyLock();

/* Font of the route and track layers. */
constexpr sde::ST_GEO_FONT kLayerFont = {0x804000, 0xFFFFFF, 18, 0x20};
/* Font of the waypoint layer's names: the route layer's colour in the
 * size of the base map's POI names, which the names stand among. */
constexpr sde::ST_GEO_FONT kWptFont = {0x804000, 0xFFFFFF, 14, 0x20};

/* A plain line (style 4) of one width at every level in one colour; the
 * byte after the widths is 27. */
inline sde::ST_GEO_PEN Pen(uint32_t colour, uint8_t width) {
  sde::ST_GEO_PEN pen = sde::MakeGeoPen(colour, colour, width, 4);
  pen.byScaleCount = 27;
  return pen;
}

/* The live track: segments oldest first, the segment identifier counter
 * and the time of the last live point (seconds since 1970 UTC). */
struct LiveState {
  std::vector<sde::CGIS_BaseFeaDLine*> segments;
  int segmentId = 0;
  int64_t lastTime = 0;
  double lastLatitude = 0, lastLongitude = 0;  // of the last live fix
};
LiveState& Live();
void ResetLiveState();

/* Map point of a position in degrees, in the offset datum as every live
 * position (unconverted when the offset library is missing). */
sde::ST_GEO_PTXY ToMapPoint(double longitude, double latitude);

}  // namespace userdata_map

#endif  // NAVIGATION_MAPVIEWS_USERDATASHARED_H
