/*
 * TrackStoreFixture.h — a fresh device root with the track manager started
 * on "\SDMMC" (track root "\SDMMC/Track"), helpers that write track files
 * and list every file of the device root, for the tests of saved tracks,
 * the manager and the GPX converter.
 */
#ifndef TRACKSTORE_TESTS_TRACKSTOREFIXTURE_H
#define TRACKSTORE_TESTS_TRACKSTOREFIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/DeviceRootTest.h"
#include "sde/CGpxConvert.h"
#include "sde/CSTrackManager.h"
#include "sde/EngineUtil.h"
#include "sde/TrackText.h"

namespace trackstore_test {

inline tagSTrackPoint Pt(double x, double y, uint32_t t, float h = 0, double speed = 0) {
  tagSTrackPoint p;
  std::memset(&p, 0, sizeof p);
  p.x = x, p.y = y, p.time = t, p.height = h, p.speed = speed;
  return p;
}

/* Points along a line north, whole 1e-5 degree, one a second. */
inline std::vector<tagSTrackPoint> Line(size_t n, double x0 = 9.5, double y0 = 47.1) {
  std::vector<tagSTrackPoint> v;
  for (size_t i = 0; i < n; ++i) {
    const int32_t ux = static_cast<int32_t>(x0 * 100000) + static_cast<int32_t>(i % 7) * 13;
    const int32_t uy = static_cast<int32_t>(y0 * 100000) + static_cast<int32_t>(i) * 11;
    v.push_back(Pt(ux * 0.00001, uy * 0.00001, 1300000000u + static_cast<uint32_t>(i), 400.0f + static_cast<float>(i % 50),
                   1.5 + static_cast<double>(i % 3)));
  }
  return v;
}

class TrackStoreTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    std::filesystem::create_directories(device_.Host("SDMMC/Track/Achieve"));
    sde::SetTrackErrorCode(0);
  }
  void TearDown() override {
    CSTrackManager::ReleaseInstance();
    sde::CGpxConvert::ReleaseInstance();
    CSTrackFile::ReleaseInstance();
    DeviceRootTest::TearDown();
  }
  CSTrackManager* Start(int gpx = 0) {
    CSTrackManager* m = CSTrackManager::GetInstance();
    EXPECT_TRUE(m->Init(L"\\SDMMC", 1, gpx));
    return m;
  }
  /* Writes a ".trk" at a device path below the root. */
  static bool WriteTrack(const std::wstring& path, const std::wstring& name, const std::vector<tagSTrackPoint>& pts,
                         uint32_t color = 0x00FF00, uint32_t visible = 0) {
    STrackPointList list;
    std::vector<tagSTrackPoint> copy = pts;
    for (tagSTrackPoint& p : copy) list.push_back(&p);
    tagSTrackInfo info;
    sde::WideToField(name, info.name, 64);
    info.color = color;
    info.visible = visible;
    return CSTrackFile::GetInstance()->SaveTrack(path.c_str(), &info, &list);
  }
  /* Reads a ".trk": its header and points. */
  static bool ReadTrack(const std::wstring& path, tagSTrackInfo& info, std::vector<tagSTrackPoint>& pts) {
    STrackPointList list;
    if (!CSTrackFile::GetInstance()->ReadTrackData(path.c_str(), &info, &list, false)) return false;
    pts.clear();
    for (tagSTrackPoint* p : list) {
      pts.push_back(*p);
      EngineHeapFree(p);
    }
    return true;
  }
  /* Every file below the device root (paths relative to it) with its size. */
  std::set<std::string> AllFiles() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(device_.base())) {
      if (e.is_regular_file()) {
        out.insert(std::filesystem::relative(e.path(), device_.base()).string() + " " +
                   std::to_string(e.file_size()));
      }
    }
    return out;
  }
  std::vector<std::string> FilesIn(const std::string& rel) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(device_.Host(rel), ec)) {
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::wstring Name(CSTrackBase* t) {
    wchar_t n[64] = {};
    t->GetName(n);
    return n;
  }
};

}  // namespace trackstore_test

#endif  // TRACKSTORE_TESTS_TRACKSTOREFIXTURE_H
