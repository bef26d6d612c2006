// Test support of the navigation tests: a device root with the settings
// facade, the platform clock in manual mode, synthetic fixes around a place
// and an observer that records the codes it is told.
#ifndef NAVIGATION_NAVI_TESTS_NAVITESTSUPPORT_H
#define NAVIGATION_NAVI_TESTS_NAVITESTSUPPORT_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "GPSInfo.h"
#include "INavigation.h"
#include "control/tests/ControlTestSupport.h"
#include "platform/Clock.h"
#include "sde/GeoTypes.h"

namespace navitest {

// Metres per degree of latitude on the sphere of CalDistance.
constexpr double kMetresPerDegree = 1852.0 * 60.0;

// Vaduz: outside the offset datum's coverage, so fixes and map points
// share one datum.
constexpr double kLat0 = 47.14;
constexpr double kLon0 = 9.52;

// A position east and north of the place, in metres.
struct Offset {
  double east;
  double north;
};

inline double LatOf(Offset o) { return kLat0 + o.north / kMetresPerDegree; }
inline double LonOf(Offset o) {
  return kLon0 + o.east / (kMetresPerDegree * std::cos(LatOf(o) * 3.14159265358979 / 180.0));
}

// The map point of an offset (truncated as the conversion of a fix is).
inline sde::ST_GEO_PTXY MapPt(Offset o) {
  return {static_cast<int32_t>(LonOf(o) * 100000.0), static_cast<int32_t>(LatOf(o) * 100000.0)};
}

// A fix at the offset, moving at speed (m/s) on course (degrees), mode 3,
// stamped with the platform clock's UTC.
inline GPSInfo FixAt(Offset o, double speed, double course, int fixMode = 3) {
  GPSInfo fix;
  GPSClear(fix);
  fix.latitude = LatOf(o);
  fix.longitude = LonOf(o);
  fix.speed = static_cast<float>(speed);
  fix.course = static_cast<float>(course);
  fix.fixMode = fixMode;
  SYSTEMTIME now;
  GetSystemTime(&now);
  fix.utc.tm_sec = now.wSecond;
  fix.utc.tm_min = now.wMinute;
  fix.utc.tm_hour = now.wHour;
  fix.utc.tm_mday = now.wDay;
  fix.utc.tm_mon = now.wMonth;
  fix.utc.tm_year = now.wYear;
  return fix;
}

// Records every code it is told.
class Recorder : public IObserver {
 public:
  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override {
    (void)subject;
    (void)data;
    codes.push_back(static_cast<int>(code));
  }
  std::vector<int> codes;
};

// Settings in a fresh device root; the clock in manual mode at a fixed UTC.
class NaviTest : public controltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    platform::clock::SetManual(true);
    SYSTEMTIME start = {};
    start.wYear = 2026;
    start.wMonth = 6;
    start.wDay = 1;
    start.wHour = 8;
    platform::clock::SetUtc(start);
  }
  void AdvanceSeconds(int seconds) { platform::clock::AdvanceMs(static_cast<uint64_t>(seconds) * 1000); }
  // Sets the wall clock back (or forward) without moving the tick count.
  void ShiftWallClock(int seconds) {
    const uint64_t now = platform::clock::NowUtc100ns();
    FILETIME ft;
    const uint64_t then = now + static_cast<int64_t>(seconds) * 10000000;
    ft.dwLowDateTime = static_cast<DWORD>(then & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(then >> 32);
    platform::clock::SetUtc(ft);
  }
};

}  // namespace navitest

#endif  // NAVIGATION_NAVI_TESTS_NAVITESTSUPPORT_H
