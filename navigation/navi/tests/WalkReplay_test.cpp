// Simulated walks (tools/drivesim walk mode: noise, stops, a detour off the
// leg and back, a corner cut past a route point) replayed through the
// receiver library's NMEA parser into the straight-line navigator.  The
// codes must equal those of a second transcription of the navigator
// (linenavi_reference.py) fix by fix, and agree with the ground truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CGeoLine.h"
#include "CLineNavi.h"
#include "CNmeaParser.h"
#include "navi/CNaviLeg.h"
#include "navi/tests/NaviTestSupport.h"

namespace {

using navitest::LatOf;
using navitest::LonOf;
using navitest::MapPt;
using navitest::NaviTest;
using navitest::Offset;
using navitest::Recorder;

struct Scenario {
  const char* legend;
  bool line;
  std::vector<Offset> points;  // the walk's start, then the route points
  double sigma;
  int seed;
  double arrive, depart;
  std::vector<std::string> events;  // drivesim options
};

// The line turns back after its first point, so the point after the target
// is nearer for a while (4) before the target is reached.
const Scenario kScenarios[] = {
    {"point, sigma 3: a stop, a detour and back",
     false,
     {{0, 0}, {150, 500}},
     3.0,
     11,
     20.0,
     20.0,
     {"--stop", "1:30", "--detour", "1:60"}},
    {"point, sigma 8: a stop, a detour and back",
     false,
     {{0, 0}, {150, 500}},
     8.0,
     12,
     30.0,
     40.0,
     {"--stop", "1:30", "--detour", "1:100"}},
    {"six-point line, sigma 3: a hairpin, a detour and back, a corner cut, a stop",
     true,
     {{0, 0}, {0, 300}, {60, 150}, {200, 600}, {0, 750}, {-200, 900}, {-200, 1100}},
     3.0,
     21,
     25.0,
     20.0,
     {"--detour", "3:60", "--shortcut", "4", "--stop", "5:40"}},
    {"six-point line, sigma 8: a hairpin, a detour and back, a corner cut, a stop",
     true,
     {{0, 0}, {0, 300}, {60, 150}, {200, 600}, {0, 750}, {-200, 900}, {-200, 1100}},
     8.0,
     22,
     30.0,
     40.0,
     {"--detour", "3:100", "--shortcut", "4", "--stop", "5:40"}},
};

std::vector<GPSInfo> ParseNmea(const std::string& bytes) {
  std::vector<GPSInfo> fixes;
  CNmeaParser parser;
  parser.SetEpochCallback(
      [](GPSInfo* info, void* user) { static_cast<std::vector<GPSInfo>*>(user)->push_back(*info); }, &fixes);
  parser.Input(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  return fixes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

double Dist(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b) {
  double d = 0, az = 0;
  navileg::DistAz(a, b, &d, &az);
  return d;
}

// Distance of p from the great circle through a and b (metres).
double CrossTrack(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b, const sde::ST_GEO_PTXY& p) {
  return navileg::TriangleHeight(Dist(a, b), Dist(p, a), Dist(p, b));
}

TEST_F(NaviTest, ReplayedWalksAgreeWithTheReferenceAndTheTruth) {
  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  const std::string tools = std::string(CORVANE_SOURCE_DIR) + "/tools/drivesim/drivesim.py";
  const std::string model = std::string(CORVANE_SOURCE_DIR) + "/navigation/navi/tests/linenavi_reference.py";
  for (const Scenario& sc : kScenarios) {
    SCOPED_TRACE(sc.legend);
    std::string points;
    for (const Offset& o : sc.points) {
      char row[64];
      std::snprintf(row, sizeof row, "%.9f %.9f\n", LatOf(o), LonOf(o));
      points += row;
    }
    device_.Put("walk.txt", points);
    std::string command = "/usr/bin/python3 " + tools + " walk --points " + device_.Host("walk.txt") +
                          " --seed " + std::to_string(sc.seed) + " --sigma " + std::to_string(sc.sigma) +
                          " --nmea " + device_.Host("walk.nmea") + " --truth " + device_.Host("walk.truth");
    for (const std::string& e : sc.events) command += " " + e;
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand(command + " 2>&1", &out)) << out;

    std::vector<GPSInfo> fixes = ParseNmea(Read(device_.Host("walk.nmea")));
    // The log ends with one more epoch at the last position, which only
    // closed the walk for receivers that publish a second when the next
    // one starts; the parser publishes it as soon as it is complete.
    if (!fixes.empty()) fixes.pop_back();
    std::vector<sde::ST_GEO_PTXY> truth;
    {
      std::istringstream rows(Read(device_.Host("walk.truth")));
      std::string row;
      std::getline(rows, row);  // comment
      for (int second; rows >> second;) {
        double lat = 0, lon = 0;
        rows >> lat >> lon;
        truth.push_back({static_cast<int32_t>(lon * 1e5), static_cast<int32_t>(lat * 1e5)});
      }
    }
    ASSERT_EQ(fixes.size(), truth.size());
    ASSERT_GT(fixes.size(), 300u);

    // The navigator, as the controller drives it: destination, start, then
    // one fix a second.
    std::vector<sde::ST_GEO_PTXY> route;
    for (size_t i = 1; i < sc.points.size(); ++i) route.push_back(MapPt(sc.points[i]));
    std::unique_ptr<CGeoLine> line(new CGeoLine());
    for (const sde::ST_GEO_PTXY& p : route) {
      auto* pt = new CGeoPt();
      pt->SetPoint(p);
      line->Insert(pt, -1);
    }
    const sde::ST_GEO_PTXY start = MapPt(sc.points[0]);
    CLineNavi navi;
    navi.SetArriveDistance(sc.arrive);
    navi.SetDepartDistance(sc.depart);
    if (sc.line)
      navi.SetNaviDest(start, line.get(), 0);
    else
      navi.SetNaviDest(start, route.back(), L"end");
    Recorder controller;
    navi.Attach(&controller);
    navi.Start();
    controller.codes.clear();
    std::vector<int> targets;  // the target index each fix was measured against
    std::string input = std::string("mode ") + (sc.line ? "line" : "point") + "\narrive " +
                        std::to_string(sc.arrive) + "\ndepart " + std::to_string(sc.depart) + "\nstart " +
                        std::to_string(start.x) + " " + std::to_string(start.y) + "\nindex 0\npoints";
    for (const sde::ST_GEO_PTXY& p : sc.line ? route : std::vector<sde::ST_GEO_PTXY>{route.back()})
      input += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    input += "\n";
    for (size_t i = 0; i < fixes.size(); ++i) {
      AdvanceSeconds(1);
      targets.push_back(sc.line ? navi.GetNaviTo() : 0);
      navi.HandleData(fixes[i]);
      char row[160];
      std::snprintf(row, sizeof row, "fix %zu %.17g %.17g %.9g %.9g\n", i, fixes[i].latitude,
                    fixes[i].longitude, fixes[i].speed, fixes[i].course);
      input += row;
    }
    navi.Detach(&controller);
    ASSERT_EQ(controller.codes.size(), fixes.size());

    device_.Put("fixes.txt", input);
    ASSERT_EQ(0, platform::testing::RunCommand(
                     "/usr/bin/python3 " + model + " < " + device_.Host("fixes.txt") + " 2>&1", &out))
        << out;
    std::vector<int> expected;
    std::istringstream codes(out);
    for (int c; codes >> c;) expected.push_back(c);
    EXPECT_EQ(controller.codes, expected);

    // Against the truth.  Noise may bring an event early by up to three
    // sigma; the navigator may be late by at most two fixes.
    const double slack = 3 * sc.sigma;
    const size_t n = fixes.size();
    auto firstTrue = [&](auto inside) {
      for (size_t i = 0; i < n; ++i)
        if (inside(i)) return i;
      return n;
    };
    // Arrival: once, near the last point.
    int arrivals = 0;
    for (size_t i = 0; i < n; ++i) {
      if (controller.codes[i] != 3) continue;
      ++arrivals;
      EXPECT_LE(Dist(truth[i], route.back()), sc.arrive + slack) << "arrival at fix " << i;
      const size_t inside = firstTrue([&](size_t k) { return Dist(truth[k], route.back()) <= sc.arrive; });
      EXPECT_LE(i, inside + 2) << "arrival at fix " << i;
    }
    EXPECT_EQ(arrivals, 1);
    // Route points: each reached once, in order.
    if (sc.line) {
      int reached = 0;
      for (size_t i = 0; i < n; ++i) {
        if (controller.codes[i] != 2) continue;
        EXPECT_EQ(targets[i], reached) << "fix " << i;
        EXPECT_LE(Dist(truth[i], route[reached]), sc.arrive + slack)
            << "point " << reached << " at fix " << i;
        ++reached;
      }
      EXPECT_EQ(reached, static_cast<int>(route.size()) - 1);
    }
    // Off course: the first event comes within two fixes of the true
    // cross-track passing the depart distance, and never on the leg.
    auto legStart = [&](size_t i) {
      return sc.line && targets[i] > 0 ? route[static_cast<size_t>(targets[i] - 1)] : start;
    };
    auto legTarget = [&](size_t i) {
      return sc.line ? route[static_cast<size_t>(targets[i])] : route.back();
    };
    const size_t crossing =
        firstTrue([&](size_t k) { return CrossTrack(legStart(k), legTarget(k), truth[k]) >= sc.depart; });
    ASSERT_LT(crossing, n) << "the detour leaves the leg";
    size_t firstOff = n;
    for (size_t i = 0; i < n; ++i) {
      if (controller.codes[i] != 6) continue;
      if (firstOff == n) firstOff = i;
      EXPECT_GE(CrossTrack(legStart(i), legTarget(i), truth[i]), sc.depart - slack)
          << "off course at fix " << i;
    }
    EXPECT_LE(firstOff, crossing + 2);
    // The walk exercises what it is meant to.
    EXPECT_NE(firstOff, n) << "the detour raises an off-course event";
    if (sc.line) {
      EXPECT_NE(std::count(controller.codes.begin(), controller.codes.end(), 4), 0) << "the hairpin";
    }
    // Next point nearer: only where the truth says so (within the noise).
    for (size_t i = 0; i < n; ++i) {
      if (controller.codes[i] != 4) continue;
      ASSERT_TRUE(sc.line);
      const size_t k = static_cast<size_t>(targets[i]);
      ASSERT_LT(k + 1, route.size());
      EXPECT_LT(Dist(truth[i], route[k + 1]), Dist(truth[i], route[k]) + 2 * slack) << "fix " << i;
    }
  }
}

}  // namespace
