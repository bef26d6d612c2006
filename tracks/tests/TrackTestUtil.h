// Small helpers shared by the track library's tests.
#ifndef TRACKS_TESTS_TRACKTESTUTIL_H
#define TRACKS_TESTS_TRACKTESTUTIL_H

#include <cmath>
#include <random>
#include <vector>

#include "TckPt.h"

inline TckPt Pt(double lat, double lon, int64_t time = 0, double speed = 1.0, float course = 0.0f,
                double alt = 0.0) {
  TckPt p{};
  p.latitude = lat;
  p.longitude = lon;
  p.altitude = alt;
  p.time = time;
  p.speed = speed;
  p.course = course;
  return p;
}

// A random walk of n points near (lat0, lon0), steps up to stepDeg degrees,
// one second apart from t0.
inline std::vector<TckPt> RandomWalk(std::mt19937& rng, size_t n, double lat0, double lon0, double stepDeg,
                                     int64_t t0 = 1700000000) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<TckPt> pts;
  double lat = lat0, lon = lon0;
  for (size_t i = 0; i < n; ++i) {
    pts.push_back(Pt(lat, lon, t0 + static_cast<int64_t>(i), 1.0 + u(rng) * 0.5, static_cast<float>(180 + 180 * u(rng)),
                     100 + u(rng)));
    lat += u(rng) * stepDeg;
    lon += u(rng) * stepDeg;
  }
  return pts;
}

inline bool SamePoint(const TckPt& a, const TckPt& b) {
  return a.latitude == b.latitude && a.longitude == b.longitude && a.altitude == b.altitude && a.time == b.time &&
         a.speed == b.speed && a.course == b.course;
}

#endif  // TRACKS_TESTS_TRACKTESTUTIL_H
