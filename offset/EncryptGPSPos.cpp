/*
 * EncryptGPSPos.cpp — the export of the position-offset library: reads the
 * clock, turns the position into fixed point and runs the transform core.
 * See include/EncryptGPSPos.h.
 */
#include "EncryptGPSPos.h"

#include <cmath>
#include <cstdint>
#include <mutex>

#include "COffsetSession.h"
#include "OffsetTransform.h"
#include "platform/Clock.h"

namespace {

// 1980-01-06 00:00:00 UTC, the GPS time origin, in 100 ns units since 1601.
constexpr uint64_t kGpsOriginFileTime = 119604384000000000ull;
constexpr uint64_t kMsPerWeek = 604800000ull;

std::mutex g_lock;
COffsetSession g_session;
bool g_initialised = false;  // cleared on load and after every failure

// Degrees to unsigned fixed point, truncated; false when the value has no
// unsigned 32-bit form (negative, too large, NaN).
bool ToFixed(double degrees, uint32_t& fixed) {
  const double units = degrees * COffsetSession::kUnitsPerDegree;
  if (!(units >= 0.0 && units < 4294967296.0)) return false;
  fixed = static_cast<uint32_t>(units);
  return true;
}

void GpsTimeNow(uint32_t& week, uint32_t& msOfWeek) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const uint64_t now = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  const uint64_t ms = now > kGpsOriginFileTime ? (now - kGpsOriginFileTime) / 10000u : 0u;
  week = static_cast<uint32_t>(ms / kMsPerWeek);
  msOfWeek = static_cast<uint32_t>(ms % kMsPerWeek);
}

}  // namespace

extern "C" int EncryptGPSPos(double longitude, double latitude, double* outLongitude, double* outLatitude) {
  if (outLongitude == nullptr || outLatitude == nullptr) return 0;
  uint32_t week = 0;
  uint32_t msOfWeek = 0;
  GpsTimeNow(week, msOfWeek);

  std::lock_guard<std::mutex> guard(g_lock);
  uint32_t lon = 0;
  uint32_t lat = 0;
  // The coverage test on the degrees themselves, as the map engine makes it.
  if (!offsetdatum::InCoverage(longitude, latitude) || !ToFixed(longitude, lon) || !ToFixed(latitude, lat)) {
    g_initialised = false;
    return 0;
  }
  uint32_t outLon = 0;
  uint32_t outLat = 0;
  if (!g_initialised) {
    if (g_session.Transform(COffsetSession::enInitialise, lon, lat, 0, week, msOfWeek, outLon, outLat) !=
        COffsetSession::enOk) {
      return 0;
    }
    g_initialised = true;
  }
  if (g_session.Transform(COffsetSession::enConvert, lon, lat, 0, week, msOfWeek, outLon, outLat) !=
      COffsetSession::enOk) {
    g_initialised = false;
    return 0;
  }
  *outLongitude = outLon / COffsetSession::kUnitsPerDegree;
  *outLatitude = outLat / COffsetSession::kUnitsPerDegree;
  return 1;
}
