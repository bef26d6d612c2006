// Test support of the navigation screens' tests: a scripted receiver that
// the data hub reads, the GUI thread's pending messages dispatched, and the
// beeps counted in the simulated drivers' request log.
#ifndef PROGRAM_MAPNAV_MAP_TESTS_NAVITESTSUPPORT_H
#define PROGRAM_MAPNAV_MAP_TESTS_NAVITESTSUPPORT_H

#include <sstream>
#include <string>

#include "CGpsDataHub.h"
#include "GPSInfo.h"
#include "platform/Window.h"

namespace navitest {

// The record the hub reads on its next update.
inline GPSInfo& Record() {
  static GPSInfo fix;
  return fix;
}
inline int ReadRecord(GPSInfo& info) {
  info = Record();
  return 1;
}

// Installs the scripted receiver (null: the library's again).
inline void UseScriptedReceiver(bool on) { CGpsDataHub::SetReceiver(on ? &ReadRecord : nullptr, nullptr); }

// One record through the hub: mode 1 no fix, 3 a 3-D fix, 4 the receiver's
// simulation; at 12:00 UTC plus seconds on 2026-06-01, at speed (m/s) on
// course (degrees).
inline void Feed(int mode, double latitude, double longitude, int seconds = 0, float speed = 0, float course = 0) {
  GPSInfo& fix = Record();
  fix = GPSInfo{};
  fix.speed = speed;
  fix.course = course;
  fix.fixMode = mode;
  fix.fixQuality = mode >= 2 ? 1 : 0;
  fix.latitude = latitude;
  fix.longitude = longitude;
  fix.utc = GPSTm{seconds % 60, (seconds / 60) % 60, 12 + seconds / 3600, 1, 6, 2026, 0, 0, 0};
  CGpsDataHub::Instance()->Update();
}

// Dispatches every message waiting for the GUI thread.
inline void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

// Beep requests of the backlight driver in the drivers' request log.
inline int Beeps(const std::string& requestsLog) {
  std::istringstream log(requestsLog);
  int n = 0;
  for (std::string line; std::getline(log, line);) n += line.rfind("BKL1 0x220010", 0) == 0;
  return n;
}

}  // namespace navitest

#endif  // PROGRAM_MAPNAV_MAP_TESTS_NAVITESTSUPPORT_H
