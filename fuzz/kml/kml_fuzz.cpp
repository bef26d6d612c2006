/*
 * kml_fuzz.cpp — area files ("*.kml" on the memory card) as any program or
 * person can write them: any bytes.
 *
 * Each input is stored as a card file and read into a polygon.  A file that
 * reads is written back as a record and read again: the same number of
 * points must come back at the same positions, all on the globe.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CAreaKml.h"
#include "CAreaPolygon.h"
#include "CControlCenter.h"
#include "FuzzHarness.h"
#include "FuzzOptions.h"
#include "platform/testing/TempDeviceRoot.h"

using fuzzharness::Device;
using fuzzharness::Check;

// Deep nesting and 50 000-point rings need inputs of a few hundred kB.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzopts::DefaultMaxLen(argc, argv, 1 << 20); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& device = Device("kml-fuzz-");
  device.Put("ResidentFlash/UserData/Config/.keep", "");
  device.Put("SDMMC/in.kml", std::string(reinterpret_cast<const char*>(data), size));

  CAreaKml kml;
  kml.SetFolder(L"SDMMC");
  CAreaPolygon polygon;
  if (kml.ReadKml(L"\\SDMMC\\in.kml", &polygon) != 1) return 0;
  fuzzharness::Reached();
  const int count = polygon.GetPtCount();
  Check(count > 1 && count <= CAreaPolygon::kMaxPoints, "a read gave an impossible point count");
  for (int i = 0; i < count; ++i) {
    double lon = 0, lat = 0, alt = 0;
    polygon.GetPointAt(i, lon, lat, alt);
    Check(std::fabs(lon) <= 180.0 && std::fabs(lat) <= 90.0, "a point off the globe was read");
  }
  if (count < 3 || kml.WriteKml(L"back", &polygon) != 1) return 0;
  CAreaPolygon back;
  Check(kml.ReadKml(L"\\SDMMC\\back.kml", &back) == 1, "a written file does not read back");
  Check(back.GetPtCount() == count, "a written file reads back with another point count");
  for (int i = 0; i < count; ++i) {
    double lon = 0, lat = 0, alt = 0, lon2 = 0, lat2 = 0, alt2 = 0;
    polygon.GetPointAt(i, lon, lat, alt);
    back.GetPointAt(i, lon2, lat2, alt2);
    Check(std::fabs(lon - lon2) < 1e-4 && std::fabs(lat - lat2) < 1e-4, "a written point reads back elsewhere");
  }
  CControlCenter::ReleaseInstance();
  return 0;
}
