// StatusBand.h — what the map demo's navigation keys paint over the frame:
// a white band for the status lines at the top (two lines; the road
// navigation's four), and a red cross at the walker's position below it.
#ifndef TOOLS_MAPDEMO_STATUSBAND_H
#define TOOLS_MAPDEMO_STATUSBAND_H

#include <cstddef>
#include <cstdint>

#include "fonts/tagUIDRAW.h"

namespace mapdemo {

const int kStatusHeight = 30;
/* The road navigation's band: four lines of 14 pixels. */
const int kGuideStatusHeight = 58;

/* The band of the status lines, white, height pixels from the top. */
inline void FillStatusBand(sde::tagUIDRAW* screen, int height = kStatusHeight) {
  for (int y = 0; y < height && y < screen->height; ++y) {
    uint16_t* row = reinterpret_cast<uint16_t*>(screen->pixels + static_cast<ptrdiff_t>(y) * screen->pitch);
    for (int x = 0; x < screen->width; ++x) row[x] = 0xFFFF;
  }
}

/* A cross of two 9 × 3-pixel bars in red at the position, never over the band. */
inline void MarkPosition(sde::tagUIDRAW* screen, int cx, int cy) {
  for (int d = -4; d <= 4; ++d)
    for (int w = -1; w <= 1; ++w) {
      const int pts[2][2] = {{cx + d, cy + w}, {cx + w, cy + d}};
      for (const auto& p : pts) {
        if (p[0] < 0 || p[1] < kStatusHeight || p[0] >= screen->width || p[1] >= screen->height) continue;
        reinterpret_cast<uint16_t*>(screen->pixels + static_cast<ptrdiff_t>(p[1]) * screen->pitch)[p[0]] = 0xF800;
      }
    }
}

}  // namespace mapdemo

#endif  // TOOLS_MAPDEMO_STATUSBAND_H
