/*
 * userdata_fuzz.cpp — "User.data", the user's waypoints and routes (an
 * SQLite database), on any bytes.
 *
 * Each input is the database file.  It is opened (a file SQLite calls
 * damaged is set aside and a new one made), every waypoint and route is
 * read with its points, and a waypoint and a route are added: what was
 * added must then be found.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CGisDataDB.h"
#include "CRoutePersistence.h"
#include "CWptPersistence.h"
#include "FuzzHarness.h"
#include "FuzzOptions.h"
#include "platform/testing/TempDeviceRoot.h"

using fuzzharness::Device;
using fuzzharness::Check;

// Databases of a few pages and more.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzopts::DefaultMaxLen(argc, argv, 256 << 10); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& device = Device("userdata-fuzz-");
  const std::filesystem::path folder = device.Host("ResidentFlash/UserData");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  device.Put("ResidentFlash/UserData/User.data", std::string(reinterpret_cast<const char*>(data), size));

  // Opened as the program does: at boot, then by the first screen that
  // uses it, which sets a damaged file aside and makes a new one.
  CGisDataDB::LoadDB();
  if (!CGisDataDB::GetDB()) CGisDataDB::Instance();
  if (CGisDataDB::GetDB()) {
    fuzzharness::Reached();
    CWptPersistence wpts;
    CRoutePersistence routes;
    std::vector<CWayPt*> points;
    wpts.GetWptList(points, static_cast<OrderType>(0), L"", -1, 0);
    for (CWayPt* w : points) delete w;
    (void)wpts.GetLastWptName();
    std::vector<CRoute*> list;
    routes.GetRouteList(list, -1, 0);
    for (CRoute* r : list) {
      routes.GetRoutePts(r);
      delete r;
    }
    CWayPt w;
    w.SetName(L"fuzz point");
    const int id = wpts.AddWpt(&w);
    if (id > 0) Check(wpts.WptExist(id) && wpts.GetWptIDByName(L"fuzz point") == id, "an added waypoint is missing");
    CRoute r;
    r.SetName(L"fuzz route");
    const int routeId = routes.AddRoute(r);
    if (routeId > 0) Check(routes.RouteExist(routeId) != 0, "an added route is missing");
  }
  CWptPersisCreator::ReleaseInstance();
  CRoutePersisCreator::ReleaseInstance();
  CGisDataDB::ReleaseInstance();
  return 0;
}
