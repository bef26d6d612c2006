/*
 * PartArrays.h — copying a multi-part point list onto the engine heap
 * (internal to the engine).
 *
 * Polyline features and data features keep their points as one array of
 * map points (1e-5 degree units) plus one array of part sizes; both arrays
 * come from the engine heap.  Setters copy the caller's arrays with this
 * helper, which checks the sizes before anything is allocated.
 */
#ifndef ENGINE_FOUNDATION_PARTARRAYS_H
#define ENGINE_FOUNDATION_PARTARRAYS_H

#include <climits>
#include <cstring>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

// Copies partCount parts of partSizes[i] points from pts into new engine-heap
// arrays.  Null inputs, a negative size, a total below minPoints or one too
// large for an int byte count, or a failed allocation give two null arrays.
// pointCount receives the total (0 on failure).  Nothing is freed here, so
// the inputs may be the caller's own arrays.
inline void CopyPartArrays(const ST_GEO_PTXY* pts, const int* partSizes, int partCount, long long minPoints,
                           ST_GEO_PTXY*& points, int*& parts, long long& pointCount) {
  points = nullptr;
  parts = nullptr;
  pointCount = 0;
  if (!pts || !partSizes || partCount <= 0) return;
  long long sum = 0;
  for (int i = 0; i < partCount && sum >= 0; ++i) sum = partSizes[i] < 0 ? -1 : sum + partSizes[i];
  if (sum < minPoints || sum < 0 || sum > INT_MAX / static_cast<long long>(sizeof(ST_GEO_PTXY))) return;
  points = static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(sizeof(ST_GEO_PTXY) * static_cast<size_t>(sum)));
  parts = static_cast<int*>(EngineHeapAlloc(sizeof(int) * static_cast<size_t>(partCount)));
  if (!points || !parts) {
    EngineHeapFree(points);
    EngineHeapFree(parts);
    points = nullptr;
    parts = nullptr;
    return;
  }
  std::memcpy(points, pts, sizeof(ST_GEO_PTXY) * static_cast<size_t>(sum));
  std::memcpy(parts, partSizes, sizeof(int) * static_cast<size_t>(partCount));
  pointCount = sum;
}

}  // namespace sde

#endif  // ENGINE_FOUNDATION_PARTARRAYS_H
