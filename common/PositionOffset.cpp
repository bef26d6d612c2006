/*
 * PositionOffset.cpp — binding of the position-offset library.  See
 * PositionOffset.h.
 */
#include "PositionOffset.h"

#include <atomic>
#include <cmath>

#include "platform/Module.h"

namespace {

typedef int (*PFN_EncryptGPSPos)(double, double, double*, double*);

// Set once a load succeeded; the library is never unloaded.
std::atomic<HMODULE> g_module{nullptr};

HMODULE OffsetLibrary() {
  HMODULE module = g_module.load(std::memory_order_acquire);
  if (module != nullptr) return module;
  module = LoadLibrary(L"Encrypt.dll");
  if (module == nullptr) return nullptr;
  HMODULE expected = nullptr;
  if (!g_module.compare_exchange_strong(expected, module, std::memory_order_acq_rel)) {
    // Another thread loaded it first: drop our extra reference.
    FreeLibrary(module);
    module = expected;
  }
  return module;
}

// Degrees to map units, truncated toward zero; false when out of int range.
bool ToMapUnits(double degrees, int& units) {
  const double scaled = degrees * 100000.0;
  if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) return false;
  units = static_cast<int>(scaled);
  return true;
}

}  // namespace

namespace {

enum class OffsetResult { NoLibrary, Failed, Converted };

// The outputs always end up holding either the converted position or the input.
OffsetResult ConvertThroughLibrary(double longitude, double latitude, double* outLongitude, double* outLatitude) {
  HMODULE module = OffsetLibrary();
  *outLongitude = longitude;
  *outLatitude = latitude;
  if (module == nullptr) return OffsetResult::NoLibrary;
  // Through void*: FARPROC has no parameters, the export has four.
  auto convert = reinterpret_cast<PFN_EncryptGPSPos>(reinterpret_cast<void*>(GetProcAddress(module, "EncryptGPSPos")));
  if (convert == nullptr) return OffsetResult::NoLibrary;
  if (convert(longitude, latitude, outLongitude, outLatitude) != 1) {
    // The library leaves the outputs alone on failure; make sure of it.
    *outLongitude = longitude;
    *outLatitude = latitude;
    return OffsetResult::Failed;
  }
  return OffsetResult::Converted;
}

}  // namespace

int EncryptGpsPos(double longitude, double latitude, double* outLongitude, double* outLatitude) {
  if (outLongitude == nullptr || outLatitude == nullptr) return 0;
  return ConvertThroughLibrary(longitude, latitude, outLongitude, outLatitude) == OffsetResult::Converted ? 1 : 0;
}

int Gps2mapCord(double longitude, double latitude, int* x, int* y, int convert) {
  if (x == nullptr || y == nullptr) return 0;
  if (convert) {
    double lon = 0.0;
    double lat = 0.0;
    // Without the library the caller keeps its previous map position.  A
    // position the library declines (outside the offset region, an
    // implausible jump) is placed unconverted: outside the region the offset
    // datum is the receiver's datum, and freezing the vehicle there would be
    // wrong.
    if (ConvertThroughLibrary(longitude, latitude, &lon, &lat) == OffsetResult::NoLibrary) return 0;
    longitude = lon;
    latitude = lat;
  }
  int mapX = 0;
  int mapY = 0;
  if (!ToMapUnits(longitude, mapX) || !ToMapUnits(latitude, mapY)) return 0;
  *x = mapX;
  *y = mapY;
  return 1;
}
