/*
 * gpximport_fuzz.cpp — the map engine's GPX import on any bytes: the tracks
 * of a GPX file made into saved-track files, and its way points read.
 *
 * Each input is a GPX file on the card.  Tracks it imports must hold only
 * positions on the globe; they are exported into one GPX file, which must
 * import again into as many tracks.  Way points it gives are exported and
 * must read back as many, at the same positions.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "FuzzOptions.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGpxConvert.h"
#include "sde/CSTrackFile.h"
#include "sde/CSTrackManager.h"
#include "sde/EngineUtil.h"
#include "sde/TrackText.h"

namespace {

using fuzzharness::Device;
using fuzzharness::Check;

// The points of a saved-track file, each on the globe; -1 when it does not read.
long Points(const char* utf8Path) {
  tagSTrackInfo info;
  STrackPointList list;
  if (!CSTrackFile::GetInstance()->ReadTrackData(sde::Utf8ToWide(utf8Path).c_str(), &info, &list, false)) return -1;
  long n = 0;
  for (tagSTrackPoint* p : list) {
    Check(std::fabs(p->x) <= 180.0 && std::fabs(p->y) <= 90.0, "an imported point lies off the globe");
    EngineHeapFree(p);
    ++n;
  }
  return n;
}

// The written track files of the last import as UTF-8 paths.
std::vector<std::string> Written() {
  char** paths = nullptr;
  uint32_t count = 0;
  std::vector<std::string> out;
  if (sde::CGpxConvert::GetInstance()->GpxToTrackGetFileList(paths, count)) {
    for (uint32_t i = 0; i < count; ++i) out.emplace_back(paths[i]);
  }
  return out;
}

}  // namespace

// GPX files with deep extensions and many points need long inputs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzopts::DefaultMaxLen(argc, argv, 1 << 20); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& device = Device("gpximport-fuzz-");
  static const bool started = [&] {
    std::filesystem::create_directories(device.Host("SDMMC/Track/Achieve"));
    return CSTrackManager::GetInstance()->Init(L"\\SDMMC", 1, 0);
  }();
  Check(started, "the track manager did not start");
  std::error_code ec;
  for (const char* folder : {"SDMMC/out", "SDMMC/again"}) {
    std::filesystem::remove_all(device.Host(folder), ec);
    std::filesystem::create_directories(device.Host(folder));
  }
  device.Put("SDMMC/in/fuzz.gpx", std::string(reinterpret_cast<const char*>(data), size));
  sde::CGpxConvert* gpx = sde::CGpxConvert::GetInstance();

  if (gpx->GpxToTrack(L"\\SDMMC/in/fuzz.gpx", L"\\SDMMC/out", false)) {
    fuzzharness::Reached();
    const std::vector<std::string> written = Written();
    Check(!written.empty(), "an import that succeeded lists no file");
    std::vector<const char*> paths;
    for (const std::string& w : written) {
      Check(Points(w.c_str()) >= 0, "an imported track file does not read");
      paths.push_back(w.c_str());
    }
    if (gpx->TrackToGpx(paths.data(), static_cast<uint32_t>(paths.size()), "\\SDMMC\\again\\back.gpx")) {
      Check(gpx->GpxToTrack(L"\\SDMMC\\again\\back.gpx", L"\\SDMMC/again", false), "an export does not import");
      Check(Written().size() == written.size(), "an export imports into another number of tracks");
    }
  }

  sde::WayPoint* points = nullptr;
  uint32_t count = 0;
  if (gpx->GpxToWayPoint("\\SDMMC\\in\\fuzz.gpx", points, count, false) == sde::WPT_OK && count > 0) {
    std::vector<sde::WayPoint> first(points, points + count);
    const sde::WayPoint* out = points;
    if (gpx->WayPointToGpx(out, count, "\\SDMMC\\again\\wpt.gpx") == sde::WPT_OK) {
      sde::WayPoint* back = nullptr;
      uint32_t backCount = 0;
      Check(gpx->GpxToWayPoint("\\SDMMC\\again\\wpt.gpx", back, backCount, false) == sde::WPT_OK && backCount == count,
            "exported way points do not read back as many");
      // 180 east is written as 180 west (GPX 1.1): the same meridian.
      for (uint32_t i = 0; i < count; ++i)
        Check((back[i].lon - first[i].lon) % 36000000 == 0 && back[i].lat == first[i].lat,
              "a way point reads back elsewhere");
    }
  }
  gpx->ReleaseForGpxToWayPoint();
  return 0;
}
