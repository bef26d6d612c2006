/*
 * Grows a model's bounding box point by point and converts coordinates to whole map units.
 */
#include "Model.h"

#include <algorithm>
#include <cmath>

namespace mapmaker {

void Model::Extend(Point p) {
  if (!hasExtent) {
    extent = Rect{p.x, p.y, p.x, p.y};
    hasExtent = true;
    return;
  }
  extent.minX = std::min(extent.minX, p.x);
  extent.maxX = std::max(extent.maxX, p.x);
  extent.minY = std::min(extent.minY, p.y);
  extent.maxY = std::max(extent.maxY, p.y);
}

int32_t UnitsFromDegrees(double degrees) {
  double v = degrees * 100000.0;
  if (!std::isfinite(v) || std::fabs(v) > 2.0e9) throw BuildError("coordinate out of range");
  return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

int32_t UnitsFromE7(int32_t e7) {
  // Widened so that negating or adding 50 cannot overflow: -150 gives -(200 / 100) = -2, and 149
  // gives 199 / 100 = 1.
  int64_t v = e7;
  return static_cast<int32_t>(v < 0 ? -((-v + 50) / 100) : (v + 50) / 100);
}

}  // namespace mapmaker
