// Shared part of the recording strategies.
#include "ITrackSaveStragy.h"

#include <cmath>
#include <ctime>

#include "CTime64.h"
#include "CTrack.h"
#include "platform/Clock.h"

// Holds the point list and the conversions the recording strategies share: a fix's UTC fields or
// the system clock become seconds since 1970, a fix becomes a point, and two points give a step
// distance. Both time functions return 0 when the conversion fails.
ITrackSaveStragy::~ITrackSaveStragy() = default;

void ITrackSaveStragy::ClearPtList() { m_ptList.clear(); }

void ITrackSaveStragy::GetPtList(std::vector<TckPt>& out) {
  out.clear();
  out = m_ptList;
}

int64_t ITrackSaveStragy::FixTime(const GPSInfo& info) {
  const struct tm t = GPSTmToTm(info.utc);
  time_t stored = 0;
  if (tm2timet(&t, &stored) < 0) return 0;
  return static_cast<int64_t>(stored);
}

int64_t ITrackSaveStragy::ClockTime() {
  SYSTEMTIME st;
  GetSystemTime(&st);
  time_t stored = 0;
  if (SystemTimeToTimet(st, &stored) < 0) return 0;
  return static_cast<int64_t>(stored);
}

TckPt ITrackSaveStragy::PointOf(const GPSInfo& info, int64_t t) {
  TckPt pt;
  pt.latitude = info.latitude;
  pt.longitude = info.longitude;
  pt.altitude = static_cast<double>(info.altitude);
  pt.time = t;
  pt.speed = static_cast<double>(info.speed);
  pt.course = info.course;
  return pt;
}

double ITrackSaveStragy::StepDistance(const TckPt& from, const TckPt& to) {
  const double dt = static_cast<double>(to.time - from.time);
  if (dt >= 5) {
    double distance = 0;
    double bearing = 0;
    GreatCircleDistance(to.latitude, to.longitude, from.latitude, from.longitude, 0, distance, bearing);
    return distance;
  }
  // Under 5 s the step is mean speed times elapsed time: 10 and 14 m/s over 2 s give 24 m. fabs
  // keeps it non-negative when to is earlier than from.
  return std::fabs((from.speed + to.speed) * dt * 0.5);
}
