/*
 * DriveMeasures.cpp — see DriveMeasures.h.
 */
#include "DriveMeasures.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace drivematrix {

namespace {

// How far the arrival may be from the destination: the guidance tells it
// within 100 m left along the route, plus a second at the top speed.
constexpr double kArrivalReach = 100.0 + 33.0;
constexpr int kBareRun = 2, kBarePerDeviation = 3;
constexpr double kIgnorePer = 300.0;
// Moving: the car's own speed.
constexpr double kMoving = 1.0;

std::string Count(int n, const char* unit) { return std::to_string(n) + " " + unit; }

}  // namespace

DriveMeasures DriveMeasures::Of(const DriveRecord& rec) {
  DriveMeasures m;
  const std::vector<DriveSecond>& sec = rec.seconds;
  if (!rec.error.empty()) m.notRun = rec.error;
  const int wanted = Deviations(rec.site.kind);
  if (m.notRun.empty() && static_cast<int>(rec.deviations.size()) < wanted)
    m.notRun =
        "left its route " + std::to_string(rec.deviations.size()) + " times of " + std::to_string(wanted);
  // The second each route first showed.
  std::map<int, int> madeAt;
  for (const DriveSecond& s : sec)
    if (s.screen.generation >= 0 && !madeAt.count(s.screen.generation)) madeAt[s.screen.generation] = s.t;
  // On a route: this second, or within two seconds of it (a car turning
  // onto the route is on it a fix or two after the navigator matched it).
  auto onRoute = [&](int generation, size_t t) {
    if (generation < 0 || generation >= static_cast<int>(rec.routes.size())) return false;
    const RouteShape& r = rec.routes[generation];
    for (size_t u = t >= 2 ? t - 2 : 0; u <= t + 2 && u < sec.size(); ++u)
      if (r.On(sec[u].truth, sec[u].course)) return true;
    return false;
  };
  const size_t end = sec.size();
  for (size_t k = 0; k < rec.deviations.size(); ++k) {
    const Deviation& dev = rec.deviations[k];
    const size_t from = static_cast<size_t>(dev.second);
    const size_t to = k + 1 < rec.deviations.size() ? static_cast<size_t>(rec.deviations[k + 1].second) : end;
    DeviationMeasures d;
    d.ownMetres =
        dev.followFrom >= 0 ? dev.ownMetres : (to > from ? sec[to - 1].odometer - dev.odometer : 0.0);
    int run = 0;
    for (size_t t = from; t < to; ++t) {
      const Screen& s = sec[t].screen;
      const int g = s.generation;
      const bool newer =
          g >= 0 && g != dev.generation && madeAt.count(g) && madeAt[g] >= static_cast<int>(from);
      if (d.sign < 0 && (s.OffSign() || s.routes > 0 || newer)) d.sign = static_cast<int>(t - from);
      const bool back = d.sign >= 0 && t > from + d.sign && g == dev.generation && onRoute(g, t);
      if (d.route < 0 && s.turn && (newer || back)) d.route = static_cast<int>(t - from);
      d.routes += s.routes;
      if (sec[t].started && sec[t].speed >= kMoving && !s.turn && !s.arrived) {
        d.bareTotal += 1;
        d.bareRun = std::max(d.bareRun, ++run);
      } else {
        run = 0;
      }
      if (s.UTurn()) ++d.uTurn;
      if (d.sign >= 0 && t > from + d.sign && s.turn && g == dev.generation && !onRoute(g, t)) ++d.old;
    }
    // Ten seconds on, a car that left its route is off it, unless the
    // driver already followed the navigator back.
    const size_t later = from + 10;
    if (later < to && (dev.followFrom < 0 || dev.followFrom > static_cast<int>(later)) &&
        dev.generation >= 0 && dev.generation < static_cast<int>(rec.routes.size()))
      d.left = !rec.routes[dev.generation].On(sec[later].truth, sec[later].course);
    if (!d.left && m.notRun.empty())
      m.notRun = "deviation " + std::to_string(k + 1) + " did not leave the route";
    m.deviations.push_back(d);
  }
  m.arrived = rec.arrived;
  m.arrivalOff = rec.arrivalOff;
  m.shortest = rec.shortest;
  if (!rec.deviations.empty() && rec.arrived)
    m.driven = sec[rec.arrival].odometer - rec.deviations.front().odometer;
  if (!m.notRun.empty()) return m;
  // The rules.
  if (!rec.arrived)
    m.faults.push_back("no arrival");
  else if (rec.arrivalOff > kArrivalReach)
    m.faults.push_back("arrival " + std::to_string(static_cast<int>(rec.arrivalOff)) +
                       " m from the destination");
  for (size_t k = 0; k < m.deviations.size(); ++k) {
    const DeviationMeasures& d = m.deviations[k];
    const std::string at = m.deviations.size() > 1 ? " (deviation " + std::to_string(k + 1) + ")" : "";
    if (d.sign < 0) m.faults.push_back("the route left is never said" + at);
    if (d.bareRun > kBareRun)
      m.faults.push_back(Count(d.bareRun, "s") + " in a row moving without a manoeuvre and distance" + at);
    if (d.bareTotal > kBarePerDeviation)
      m.faults.push_back(Count(d.bareTotal, "s") + " moving without a manoeuvre and distance" + at);
    if (rec.driver == Driver::Follow && d.routes != 1)
      m.faults.push_back(Count(d.routes, "routes") + " made (one wanted)" + at);
    const int allowed = 1 + static_cast<int>(std::floor(d.ownMetres / kIgnorePer));
    if (rec.driver == Driver::Ignore && d.routes > allowed)
      m.faults.push_back(Count(d.routes, "routes") + " made over " +
                         std::to_string(static_cast<int>(d.ownMetres)) + " m driven on (at most " +
                         std::to_string(allowed) + ")" + at);
    if (d.old > 0) m.faults.push_back("the route left shown again " + Count(d.old, "s") + at);
  }
  return m;
}

}  // namespace drivematrix
