/*
 * CAreaPolygon_test.cpp — the measured area: the edge cases of collection in
 * one table, area against an independent transcription and against
 * GeographicLib's Planimeter, length against GeodSolve on the same sphere,
 * the thinning of the outline, the point limit and the value callback; the
 * same ring collected on the area screen, as a route and as a track gives
 * one area.
 */
#include "CAreaPolygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <thread>

#include "AreaTestSupport.h"
#include "CGeoLine.h"
#include "Fixwell.h"
#include "GisCalc.h"
#include "sde/CSTrack.h"
#include "sde/EngineHeap.h"
#include "sde/RingArea.h"

namespace {

using areatest::AreaTest;
using areatest::Pt;

const std::string kReference =
    std::string(CORVANE_SOURCE_DIR) + "/program/mapnav/area/tests/data/area_reference.py";

double Distance(double lon1, double lat1, double lon2, double lat2) {
  double d = 0, az = 0;
  CalDistance(lat1, lon1, lat2, lon2, 0, &d, &az);
  return d;
}

double ThreeMetres(int*) { return 3.0; }

TEST_F(AreaTest, CollectionEdgeCases) {
  const double F = CAreaPolygon::kSquareMetresPerSquareDegree;
  struct Offer {
    double lon, lat;
    int manual;
  };
  struct Case {
    const char* legend;
    int method;
    std::vector<Offer> offers;
    int points, outline;
    double length, area, areaTolerance;
    ST_AREA_EXTENT extent;
    int lastEdge;  // points of the rubber band after the last offer
  } cases[] = {
      {"one point: nothing to measure, the extent is the point",
       0,
       {{9.5, 47.1, 0}},
       1,
       1,
       0,
       0,
       0,
       {950000, 4710000, 950000, 4710000},
       0},
      {"two points: length of the segment, no area",
       0,
       {{9.5, 47.1, 0}, {9.5078125, 47.1, 0}},
       2,
       2,
       Distance(9.5, 47.1, 9.5078125, 47.1),
       0,
       1e-6,
       {950000, 4710000, 950781, 4710000},
       0},
      {"0.001° square on the equator",
       0,
       {{0, 0, 0}, {0.001, 0, 0}, {0.001, 0.001, 0}, {0, 0.001, 0}},
       4,
       4,
       -1,
       1e-6 * F,
       0.01,
       {0, 0, 100, 100},
       0},
      {"the same square at 60° holds half of it (to the float step of 60.001)",
       0,
       {{0, 60, 0}, {0.001, 60, 0}, {0.001, 60.001, 0}, {0, 60.001, 0}},
       4,
       4,
       -1,
       0.5e-6 * F,
       31,
       {0, 6000000, 100, 6000100},
       0},
      {"feature points: unmarked fixes only move the edges and widen the extent",
       1,
       {{0, 0, 1}, {0.001, 0, 1}, {0.001, 0.001, 1}, {0.002, 0.003, 0}, {-0.001, -0.002, 0}},
       3,
       3,
       Distance(0, 0, 0.001, 0) + Distance(0.001, 0, 0.001, 0.001),
       0.5e-6 * F,
       0.01,
       {-100, -200, 200, 300},
       2},
      {"feature points: an unmarked fix after two points keeps the first edge's length",
       1,
       {{0, 0, 1}, {0.001, 0, 1}, {0.002, 0.003, 0}, {0.001, 0.001, 1}},
       3,
       3,
       Distance(0, 0, 0.001, 0) + Distance(0.001, 0, 0.001, 0.001),
       0.5e-6 * F,
       0.01,
       {0, 0, 200, 300},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CAreaPolygon polygon;
    std::unique_ptr<CAreaCollectMethod> method(CAreaCollectMethod::Create(c.method));
    for (const Offer& o : c.offers) method->Offer(Pt(o.lon, o.lat), polygon, o.manual);
    EXPECT_EQ(polygon.GetPtCount(), c.points);
    EXPECT_EQ(polygon.GetGeoPtCount(), c.outline);
    if (c.length >= 0) {
      EXPECT_NEAR(polygon.GetLength(), c.length, 1e-6);
    }
    EXPECT_NEAR(polygon.GetArea(), c.area, c.areaTolerance + 1e-9);
    const ST_AREA_EXTENT& e = polygon.GetExtent();
    EXPECT_EQ(e.minX, c.extent.minX);
    EXPECT_EQ(e.minY, c.extent.minY);
    EXPECT_EQ(e.maxX, c.extent.maxX);
    EXPECT_EQ(e.maxY, c.extent.maxY);
    EXPECT_EQ(polygon.GetLastEdge().GetGeoPtCount(), c.lastEdge);
    // The closing edge runs from the first vertex to the last offer; the
    // marker sits on the first point with the start icon.
    ASSERT_EQ(polygon.GetClosingEdge().GetGeoPtCount(), 2);
    EXPECT_EQ(polygon.GetClosingEdge().GetGeoPt(0)->GetPoint().x, polygon.GetGeoPt(0)->GetPoint().x);
    EXPECT_EQ(polygon.GetClosingEdge().GetGeoPt(1)->GetPoint().x, Pt(c.offers.back().lon, 0).GetPoint().x);
    EXPECT_EQ(polygon.GetStartMarker().GetPoint().x, Pt(c.offers[0].lon, 0).GetPoint().x);
    EXPECT_EQ(polygon.GetStartMarker().GetIcon(), 8519681);
  }
  EXPECT_EQ(CAreaCollectMethod::Create(2), nullptr);
  EXPECT_EQ(CAreaCollectMethod::Create(-1), nullptr);
}

// Each edge is the shorter way between its ends: a ring wider than 180° of
// longitude that never crosses the date line is measured as drawn (not as
// its complement), one across the date line as the narrow band it is.
TEST_F(AreaTest, WideRingsAndRingsAcrossTheDateLineAreMeasuredAsDrawn) {
  const double F = CAreaPolygon::kSquareMetresPerSquareDegree;
  // A rectangle's outline, west to east along its north side and back along
  // its south side, a vertex every `step` degrees of longitude.
  auto band = [](double west, double width, double south, double north, double step) {
    std::vector<std::pair<double, double>> ring;
    for (double x = 0; x <= width; x += step) ring.push_back({west + x, north});
    for (double x = width; x >= 0; x -= step) ring.push_back({west + x, south});
    for (auto& p : ring) {
      if (p.first > 180) p.first -= 360;
    }
    return ring;
  };
  const struct {
    const char* legend;
    std::vector<std::pair<double, double>> ring;  // longitude, latitude
    double width, south, north;                   // degrees
  } cases[] = {
      {"100° W to 100° E, 20° high", band(-100, 200, -10, 10, 20), 200, -10, 10},
      {"170° W to 170° E, 2° high", band(-170, 340, 40, 42, 10), 340, 40, 42},
      {"170° E across the date line to 170° W", band(170, 20, -10, 10, 5), 20, -10, 10},
      {"100° E across the date line to 100° W", band(100, 160, -10, 10, 20), 160, -10, 10},
      {"a field of 1° on the date line", band(179.5, 1, 60, 61, 0.25), 1, 60, 61},
      {"a field of 1° beside it", band(178, 1, 60, 61, 0.25), 1, 60, 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The band between two parallels on the sphere of the map's degrees.
    const double expected = c.width * (std::sin(c.north * M_PI / 180) - std::sin(c.south * M_PI / 180)) * F * 180 / M_PI;
    for (const bool reversed : {false, true}) {
      CAreaPolygon polygon;
      std::vector<std::pair<double, double>> ring = c.ring;
      if (reversed) std::reverse(ring.begin(), ring.end());
      for (const auto& p : ring) polygon.AddPoint(Pt(p.first, p.second), 1);
      EXPECT_NEAR(polygon.GetArea(), expected, expected * 1e-6) << (reversed ? "drawn the other way" : "");
    }
  }
}

using Ring = std::vector<std::pair<double, double>>;  // longitude, latitude

double AreaOf(const Ring& ring) {
  CAreaPolygon polygon;
  for (const auto& p : ring) polygon.AddPoint(Pt(p.first, p.second), 1);
  return polygon.GetArea();
}

// The ring with a vertex every `step` degrees along each edge, the edge
// straight in longitude and sine of latitude and its longitude step the
// one the polygon takes (given, since an edge of 180° has two).
Ring Dense(const Ring& ring, const std::vector<double>& steps, double step) {
  Ring out;
  for (size_t i = 0; i < ring.size(); ++i) {
    const auto& a = ring[i];
    const auto& b = ring[(i + 1) % ring.size()];
    const double sa = std::sin(a.second * M_PI / 180), sb = std::sin(b.second * M_PI / 180);
    const int n = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(steps[i]), std::fabs(b.second - a.second)) / step)));
    for (int k = 0; k < n; ++k) {
      const double t = static_cast<double>(k) / n;
      double lon = a.first + t * steps[i];
      if (lon >= 180) lon -= 360;
      if (lon < -180) lon += 360;
      out.push_back({lon, std::asin(sa + t * (sb - sa)) * 180 / M_PI});
    }
  }
  return out;
}

// Rings round a pole and triangles with an edge of 180° of longitude, on
// the sphere of the map's degrees: each measures the same from every vertex
// and either way round, as the transcription of the formula gives, and as
// GeographicLib's Planimeter gives for the same outline (drawn dense, its
// edges rhumb lines on that sphere).  A ring round a pole is the cap on the
// pole's side of it; an edge of exactly 180° does not cross the 180°
// meridian, as the map draws it.
TEST_F(AreaTest, RingsRoundAPoleAndEdgesOf180DegreesAgainstGeographicLib) {
  Ring north80, south60, wavy;
  for (int lon = 0; lon < 360; lon += 30) north80.push_back({lon < 180 ? lon : lon - 360, 80});
  for (int lon = 170; lon < 530; lon += 45) south60.push_back({lon < 180 ? lon : lon - 360, -60});
  for (int lon = -180; lon < 180; lon += 20) wavy.push_back({lon, lon % 40 ? 70.0 : 75.0});
  const struct {
    const char* legend;
    Ring ring;
    std::vector<double> steps;  // east, degrees, edge by edge (for the dense outline)
    double about;               // m², to catch a reference gone astray
  } cases[] = {
      {"round the north pole along 80° N", north80, std::vector<double>(12, 30), 3.883e12},
      {"round the south pole along 60° S from 170° E", south60, std::vector<double>(8, 45), 3.424e13},
      {"round the north pole between 70° and 75° N", wavy, std::vector<double>(18, 20), 1.206e13},
      {"triangle on the 180° edge from 90° W to 90° E along 10° N", {{-90, 10}, {90, 10}, {0, 50}}, {180, -90, -90}, 3.785e13},
      {"triangle whose 180° edge starts on the 180° meridian: east to 0°, so the ring circles a pole",
       {{180, -20}, {0, -20}, {100, 30}}, {180, 100, 80}, 2.22e14},
      {"triangle with a 180° edge and one across the date line: it circles a pole",
       {{-100, 5}, {80, 5}, {170, 40}}, {180, 90, 90}, 1.978e14},
  };
  const bool planimeter = platform::testing::HaveTool("Planimeter");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Ring dense = Dense(c.ring, c.steps, 0.25);
    std::ostringstream lonlat, latlon;
    lonlat << std::setprecision(17);
    latlon << std::fixed << std::setprecision(12);
    for (const auto& p : c.ring) lonlat << p.first << ' ' << p.second << '\n';
    for (const auto& p : dense) latlon << p.second << ' ' << p.first << '\n';
    const std::string dir = device_.base();
    std::ofstream(dir + "/lonlat.txt") << lonlat.str();
    std::ofstream(dir + "/latlon.txt") << latlon.str();
    std::string out;
    ASSERT_EQ(platform::testing::RunCommand("python3 " + kReference + " < " + dir + "/lonlat.txt", &out), 0) << out;
    const double reference = std::stod(out);
    EXPECT_NEAR(reference, c.about, 0.01 * c.about);
    for (size_t start = 0; start < c.ring.size(); ++start) {
      for (const bool reversed : {false, true}) {
        Ring ring(c.ring.begin() + start, c.ring.end());
        ring.insert(ring.end(), c.ring.begin(), c.ring.begin() + start);
        if (reversed) std::reverse(ring.begin(), ring.end());
        EXPECT_NEAR(AreaOf(ring), reference, 1e-9 * reference) << "from vertex " << start << (reversed ? " reversed" : "");
      }
    }
    if (!planimeter) continue;
    const std::string radius = " -e " + std::to_string(6378137.0) + " 0";
    ASSERT_EQ(platform::testing::RunCommand("Planimeter -R" + radius + " < " + dir + "/latlon.txt", &out), 0) << out;
    double count = 0, perimeter = 0, area = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf", &count, &perimeter, &area), 3) << out;
    EXPECT_NEAR(reference, std::fabs(area), 1e-4 * std::fabs(area));
  }
}

TEST_F(AreaTest, TheOfferPastTheLimitIsRefusedAndLeavesThePolygon) {
  CAreaPolygon polygon;
  std::unique_ptr<CAreaCollectMethod> method(CAreaCollectMethod::Create(AREA_METHOD_TRACK));
  for (int i = 0; i < CAreaPolygon::kMaxPoints; ++i)
    ASSERT_EQ(method->Offer(Pt(9.5 + (i % 300) * 1e-5, 47.1 + (i / 300) * 1e-5), polygon, 0), 1);
  const double length = polygon.GetLength(), area = polygon.GetArea();
  EXPECT_EQ(method->Offer(Pt(9.6, 47.2), polygon, 1), 2);
  EXPECT_EQ(polygon.GetPtCount(), 50000);
  EXPECT_EQ(polygon.GetLength(), length);
  EXPECT_EQ(polygon.GetArea(), area);
}

TEST_F(AreaTest, OutlineKeepsOnlyPointsMoreThanOnePixelApart) {
  // Without a target the callback refuses to answer.
  CValueCallbackOf<int> orphan(nullptr, [](int*) { return 3.0; });
  EXPECT_THROW(orphan.Invoke(), CallbackException);
  CAreaPolygon polygon;
  int map = 0;
  polygon.SetPixelDistance(new CValueCallbackOf<int>(&map, &ThreeMetres));
  // Steps of 1e-5° are 1.08 m by the planar estimate: every third joins.
  for (int i = 0; i <= 9; ++i) polygon.AddPoint(Pt(9.5 + i * 1e-5, 47.1), 1);
  EXPECT_EQ(polygon.GetPtCount(), 10);
  EXPECT_EQ(polygon.GetGeoPtCount(), 4);  // 0, 3, 6, 9
  // Without a callback the threshold is one metre.
  CAreaPolygon plain;
  for (int i = 0; i <= 9; ++i) plain.AddPoint(Pt(9.5 + i * 1e-5, 47.1), 1);
  EXPECT_EQ(plain.GetGeoPtCount(), 10);
}

TEST_F(AreaTest, ClearStartsAgainInTheUnitOfTheSetting) {
  CAreaPolygon polygon;
  areatest::Fill(polygon, areatest::Walk(10, 9.5, 47.1, 0.001, 0.001));
  polygon.SetAreaUnit(static_cast<enUnitArea>(4));
  enUnitArea setting = static_cast<enUnitArea>(2);
  CControlCenter::Instance()->SetUnitArea(setting);
  polygon.Clear();
  EXPECT_EQ(polygon.GetAreaUnit(), 2);
  EXPECT_EQ(polygon.GetPtCount(), 0);
  EXPECT_EQ(polygon.GetGeoPtCount(), 0);
  EXPECT_EQ(polygon.GetLength(), 0);
  EXPECT_EQ(polygon.GetArea(), 0);
  double lon = 7, lat = 7, alt = 7;
  EXPECT_EQ(polygon.GetPointAt(0, lon, lat, alt), 0);
  EXPECT_EQ(lon, 7);
}

// Fields of up to 2 km across at three latitudes: the area matches the
// transcription of its formula exactly and the ellipsoidal area of
// GeographicLib's Planimeter within 0.5 %; the length matches GeodSolve on
// the sphere of 1852 m per arc-minute to a millimetre.
TEST_F(AreaTest, AreaAndLengthAgainstIndependentReferences) {
  if (!platform::testing::HaveTool("Planimeter") || !platform::testing::HaveTool("GeodSolve"))
    GTEST_SKIP() << "GeographicLib tools missing";
  const double radius = 1852.0 * 60.0 * 180.0 / 3.14159265358979323846;
  // The plane formula counts the equatorial metres per degree on both axes:
  // a degree of latitude on the ellipsoid is 0.67 % shorter at the equator,
  // so there the formula stays within 0.7 %, elsewhere within 0.5 %.
  struct Field {
    double lat, a, b;  // half-axes in degrees of longitude and latitude
    int n;
    double planimeterTolerance;
  } fields[] = {{0, 0.009, 0.009, 40, 0.007},
                {47, 0.013, 0.009, 60, 0.005},
                {60, 0.018, 0.009, 80, 0.005},
                {47, 0.0005, 0.0003, 12, 0.005}};
  for (const Field& f : fields) {
    SCOPED_TRACE(f.lat);
    const auto pts = areatest::Walk(f.n, 9.5, f.lat, f.a, f.b, 7);
    CAreaPolygon polygon;
    areatest::Fill(polygon, pts);
    std::ostringstream lonlat, latlon, pairs;
    // Fixed notation: GeographicLib reads an "e" as east.
    for (std::ostringstream* o : {&latlon, &pairs}) *o << std::fixed << std::setprecision(12);
    lonlat << std::setprecision(17);
    for (size_t i = 0; i < pts.size(); ++i) {
      lonlat << double{pts[i].lon} << ' ' << double{pts[i].lat} << '\n';
      latlon << double{pts[i].lat} << ' ' << double{pts[i].lon} << '\n';
      if (i)
        pairs << pts[i - 1].lat << ' ' << pts[i - 1].lon << ' ' << pts[i].lat << ' ' << pts[i].lon << '\n';
    }
    const std::string dir = device_.base();
    std::ofstream(dir + "/lonlat.txt") << lonlat.str();
    std::ofstream(dir + "/latlon.txt") << latlon.str();
    std::ofstream(dir + "/pairs.txt") << pairs.str();
    std::string out;
    ASSERT_EQ(platform::testing::RunCommand("python3 " + kReference + " < " + dir + "/lonlat.txt", &out), 0)
        << out;
    EXPECT_NEAR(polygon.GetArea(), std::stod(out), 1e-9 * polygon.GetArea());
    ASSERT_EQ(platform::testing::RunCommand("Planimeter < " + dir + "/latlon.txt", &out), 0) << out;
    double count = 0, perimeter = 0, area = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf", &count, &perimeter, &area), 3) << out;
    EXPECT_NEAR(polygon.GetArea(), std::fabs(area), f.planimeterTolerance * std::fabs(area));
    ASSERT_EQ(platform::testing::RunCommand(
                  "GeodSolve -i -p 6 -e " + std::to_string(radius) + " 0 < " + dir + "/pairs.txt", &out),
              0)
        << out;
    std::istringstream lines(out);
    double azi1, azi2, s12, total = 0;
    while (lines >> azi1 >> azi2 >> s12) total += s12;
    EXPECT_NEAR(polygon.GetLength(), total, 1e-3);
  }
}

// One GGA and one RMC sentence of a walking fix, second s of the walk.
std::string WalkEpoch(int s, double lat, double lon) {
  auto sentence = [](const std::string& body) {
    unsigned sum = 0;
    for (unsigned char c : body) sum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
  };
  auto field = [](double v, int degreeDigits, char pos, char neg) {
    const double a = std::fabs(v);
    const int d = static_cast<int>(a);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%0*d%09.6f,%c", degreeDigits, d, (a - d) * 60.0, v < 0 ? neg : pos);
    return std::string(buf);
  };
  char time[32], body[200];
  std::snprintf(time, sizeof time, "10%02d%02d.00", s / 60, s % 60);
  const std::string la = field(lat, 2, 'N', 'S'), lo = field(lon, 3, 'E', 'W');
  std::snprintf(body, sizeof body, "GPGGA,%s,%s,%s,1,09,0.8,455.0,M,48.0,M,,", time, la.c_str(), lo.c_str());
  std::string out = sentence(body);
  std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,%s,2.7,90.0,131226,,,A", time, la.c_str(), lo.c_str());
  return out + sentence(body);
}

// A walk around a block in Vaduz, replayed by the receiver library from an
// NMEA file: the fixes it reports, collected by the track method, give the
// area GeographicLib's Planimeter gives for the same fixes.
TEST_F(AreaTest, WalkAroundABlockThroughTheReceiverLibrary) {
  if (!platform::testing::HaveTool("Planimeter")) GTEST_SKIP() << "GeographicLib tools missing";
  const double corners[5][2] = {
      {47.1390, 9.5200}, {47.1390, 9.5221}, {47.1401, 9.5223}, {47.1402, 9.5199}, {47.1390, 9.5200}};
  std::string nmea;
  int second = 0;
  for (int side = 0; side < 4; ++side) {
    for (int k = 0; k < 15; ++k, ++second) {
      const double t = k / 15.0;
      nmea += WalkEpoch(second, corners[side][0] + t * (corners[side + 1][0] - corners[side][0]),
                        corners[side][1] + t * (corners[side + 1][1] - corners[side][1]));
    }
  }
  device_.Put("SDMMC/walk.nmea", nmea);
  SetMultipleOfSimulation(4);
  ASSERT_EQ(SimulationInitAndStartFromFile(L"\\SDMMC\\walk.nmea"), 1);
  // The replay runs in a loop: each second of the walk is kept once.
  std::map<int, GPSInfo> fixes;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fixes.size() < 60 && std::chrono::steady_clock::now() < until) {
    GPSInfo info;
    if (ReadGPS(info) && info.utc.tm_hour == 10 && info.latitude > 47)
      fixes[info.utc.tm_min * 60 + info.utc.tm_sec] = info;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  CloseGps();
  ASSERT_EQ(fixes.size(), 60u);
  CAreaPolygon polygon;
  std::unique_ptr<CAreaCollectMethod> method(CAreaCollectMethod::Create(AREA_METHOD_TRACK));
  std::ostringstream latlon;
  latlon << std::fixed << std::setprecision(9);
  for (const auto& f : fixes) {
    ASSERT_EQ(method->Offer(Pt(f.second.longitude, f.second.latitude, f.second.altitude), polygon, 0), 1);
    latlon << f.second.latitude << ' ' << f.second.longitude << '\n';
  }
  std::ofstream(device_.base() + "/walk.txt") << latlon.str();
  std::string out;
  ASSERT_EQ(platform::testing::RunCommand("Planimeter < " + device_.base() + "/walk.txt", &out), 0) << out;
  double count = 0, perimeter = 0, area = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf", &count, &perimeter, &area), 3) << out;
  EXPECT_NEAR(polygon.GetArea(), std::fabs(area), 0.005 * std::fabs(area));
  EXPECT_GT(polygon.GetArea(), 15000);  // about 110 m by 165 m
}

// The same ring, collected a point at a time, measures the same on every
// screen that measures rings: the area screen, a route's area and a
// track's statistics, each within 1e-6 of the ring's area on the rings'
// sphere (between two meridians and two parallels: R² Δλ (sin φ2 − sin φ1)).
// A plot of 1 m² is where points rounded to floats (0.4 m steps at 47° N)
// would show, a field of 750 m × 780 m where another sphere would.
TEST_F(AreaTest, OneRingMeasuresTheSameOnEveryScreenWhileCollected) {
  const double M = sde::kRingMetresPerDegree, rad = M_PI / 180;
  const double lat0 = 47.1410, lon0 = 9.5209;
  const struct {
    const char* legend;
    double west, south, width, height;  // degrees
    int perEdge;                        // points collected along each edge
  } plots[] = {
      {"1 m × 1 m plot", lon0, lat0, 1 / (M * std::cos(lat0 * rad)), 1 / M, 1},
      {"1 m × 1 m plot walked with 25 points a side", lon0, lat0, 1 / (M * std::cos(lat0 * rad)), 1 / M, 25},
      {"750 m × 780 m field", 9.5209, 47.1410, 0.01, 0.007, 1},
      {"750 m × 780 m field walked with 200 points a side", 9.5209, 47.1410, 0.01, 0.007, 200},
  };
  for (const auto& p : plots) {
    SCOPED_TRACE(p.legend);
    const double north = p.south + p.height, east = p.west + p.width;
    const double expected = M / rad * M / rad * p.width * rad * (std::sin(north * rad) - std::sin(p.south * rad));
    // Counter-clockwise: along the south side east, up the east side, back
    // along the north side, down the west side.
    std::vector<std::pair<double, double>> ring;  // longitude, latitude
    const double corners[5][2] = {
        {p.west, p.south}, {east, p.south}, {east, north}, {p.west, north}, {p.west, p.south}};
    for (int side = 0; side < 4; ++side) {
      for (int k = 0; k < p.perEdge; ++k) {
        const double t = static_cast<double>(k) / p.perEdge;
        ring.push_back({corners[side][0] + t * (corners[side + 1][0] - corners[side][0]),
                        corners[side][1] + t * (corners[side + 1][1] - corners[side][1])});
      }
    }

    CAreaPolygon polygon;
    std::unique_ptr<CAreaCollectMethod> method(CAreaCollectMethod::Create(AREA_METHOD_TRACK));
    CRoute route;
    CSTrack track;
    for (size_t i = 0; i < ring.size(); ++i) {
      method->Offer(Pt(ring[i].first, ring[i].second), polygon, 0);
      auto* w = new CWayPt;
      w->SetId(static_cast<int>(i) + 1);
      w->SetGpsPos(ring[i].second, ring[i].first, false);
      route.Insert(w, -1);
      auto* t = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
      std::memset(t, 0, sizeof *t);
      t->x = ring[i].first;
      t->y = ring[i].second;
      track.GetTrackPointOriginal()->push_back(t);
    }
    const double trackArea = track.GetTrackInfo()->area;
    track.UnloadTrackData();

    EXPECT_NEAR(polygon.GetArea(), expected, 1e-6 * expected) << "area screen";
    EXPECT_NEAR(route.CalRouteArea(), expected, 1e-6 * expected) << "route";
    EXPECT_NEAR(trackArea, expected, 1e-6 * expected) << "track statistics (counter-clockwise positive)";
  }
}

}  // namespace
