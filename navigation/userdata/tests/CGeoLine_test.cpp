// Point lines and routes: the point list and the engine array kept in step
// (edge cases and random operation sequences against a plain model),
// ownership, copies, and route length and area against GeographicLib
// (rings round a pole, across the date line, with an edge of 180°).
#include "CGeoLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TempDeviceRoot.h"
#include "sde/EngineHeap.h"

namespace {

// Latitude and longitude both come from the id, so points with different ids differ in the engine
// array too, and InStep can see a wrong order as well as a wrong count. Id 3 lies at 0.003, 0.006.
// Nothing here frees the point: callers pass it straight to a line or wrap it in a unique_ptr.
CGeoPt* Pt(int id) {
  CGeoPt* p = new CGeoPt;
  p->SetId(id);
  p->SetGpsPos(id * 0.001, id * 0.002, false);
  return p;
}

CWayPt* Wpt(int id, double lat, double lon) {
  CWayPt* w = new CWayPt;
  w->SetId(id);
  w->SetGpsPos(lat, lon, false);
  return w;
}

// Ids in list order, and whether every engine point matches its list point.
std::vector<int> Ids(CGeoLine& line) {
  std::vector<int> ids;
  // Reads the point list alone, so a matching result says nothing about the engine array; the edit
  // tests therefore ask InStep as well.
  for (int i = 0; i < line.GetGeoPtCount(); ++i) ids.push_back(line.GetGeoPtID(i));
  return ids;
}

::testing::AssertionResult InStep(CGeoLine& line) {
  // Must come before the loop, which indexes the engine array by the list's count and would read
  // past the end of a shorter one.
  if (line.GetPointCount() != line.GetGeoPtCount())
    return ::testing::AssertionFailure()
           << line.GetPointCount() << " engine points, " << line.GetGeoPtCount() << " list points";
  for (int i = 0; i < line.GetGeoPtCount(); ++i) {
    const sde::ST_GEO_PTXY e = line.GetPointList()[i];
    const sde::ST_GEO_PTXY p = line.GetGeoPt(i)->GetPoint();
    if (e.x != p.x || e.y != p.y) return ::testing::AssertionFailure() << "index " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

TEST(CGeoLineTest, EditEdgeCases) {
  struct {
    const char* legend;
    std::vector<int> start;
    // A lambda without captures converts to this plain function pointer. The result goes out by
    // reference, so the rows for Reverse and ClearPts write a 0 of their own.
    void (*op)(CGeoLine&, int& result);
    int result;
    std::vector<int> after;
  } cases[] = {
      {"insert -1 appends", {1, 2}, [](CGeoLine& l, int& r) { r = l.Insert(Pt(3), -1); }, 1, {1, 2, 3}},
      {"insert at count appends", {1, 2}, [](CGeoLine& l, int& r) { r = l.Insert(Pt(3), 2); }, 1, {1, 2, 3}},
      {"insert -5 appends", {1, 2}, [](CGeoLine& l, int& r) { r = l.Insert(Pt(3), -5); }, 1, {1, 2, 3}},
      {"insert at 0 goes first", {1, 2}, [](CGeoLine& l, int& r) { r = l.Insert(Pt(3), 0); }, 1, {3, 1, 2}},
      {"remove at count: nothing", {1, 2}, [](CGeoLine& l, int& r) { r = l.Remove(2); }, -1, {1, 2}},
      {"remove -1: nothing", {1, 2}, [](CGeoLine& l, int& r) { r = l.Remove(-1); }, -1, {1, 2}},
      {"remove 0", {1, 2, 3}, [](CGeoLine& l, int& r) { r = l.Remove(0); }, -1, {2, 3}},
      {"swap 1,1 refused", {1, 2}, [](CGeoLine& l, int& r) { r = l.Swap(1, 1); }, -1, {1, 2}},
      {"swap 0,2 on two refused", {1, 2}, [](CGeoLine& l, int& r) { r = l.Swap(0, 2); }, -1, {1, 2}},
      {"swap 0,1", {1, 2}, [](CGeoLine& l, int& r) { r = l.Swap(0, 1); }, 0, {2, 1}},
      {"reverse three", {1, 2, 3}, [](CGeoLine& l, int& r) { l.Reverse(), r = 0; }, 0, {3, 2, 1}},
      {"reverse four", {1, 2, 3, 4}, [](CGeoLine& l, int& r) { l.Reverse(), r = 0; }, 0, {4, 3, 2, 1}},
      {"reverse one", {1}, [](CGeoLine& l, int& r) { l.Reverse(), r = 0; }, 0, {1}},
      {"clear", {1, 2}, [](CGeoLine& l, int& r) { l.ClearPts(), r = 0; }, 0, {}},
  };
  for (const auto& c : cases) {
    CGeoLine line;
    for (int id : c.start) line.Insert(Pt(id), -1);
    // No row expects 99, so an operation that never writes its result shows up as a mismatch.
    int result = 99;
    c.op(line, result);
    EXPECT_EQ(c.result, result) << c.legend;
    // For Remove this is the check that counts: its rows expect -1 both when a point goes and when
    // none does.
    EXPECT_EQ(c.after, Ids(line)) << c.legend;
    EXPECT_TRUE(InStep(line)) << c.legend;
  }
  CGeoLine empty;
  // Pt(1) lies away from 0,0, so zeros after ClearPts are not just the point's own position.
  empty.Insert(Pt(1), -1);
  empty.ClearPts();
  EXPECT_EQ(0, empty.GetRect()->left);  // the rectangle is reset with the points
  EXPECT_EQ(0, empty.GetRect()->top);
}

// Random insert/remove/swap/reverse sequences against a vector of ids: the
// list, the engine array and the model agree after every step.
TEST(CGeoLineTest, RandomEditsKeepListAndEngineArrayInStep) {
  // The fixed seed repeats the same edits on every run, so the round and step in a failure message
  // are enough to find the case again.
  std::mt19937 rng(4711);
  for (int round = 0; round < 40; ++round) {
    CGeoLine line;
    std::vector<int> model;
    int nextId = 1;
    for (int step = 0; step < 60; ++step) {
      const int n = static_cast<int>(model.size());
      // Reaches two places past either end of the valid indexes: with three points it draws -2 to
      // 4, of which 0 to 2 are valid. With an empty line every draw is out of range.
      std::uniform_int_distribution<int> pick(-2, n + 1);
      switch (rng() % 4) {
        case 0: {
          const int at = pick(rng);
          // Ids are not reused within a round, so equal id lists mean the very same points in the
          // same order.
          const int id = nextId++;
          ASSERT_EQ(1, line.Insert(Pt(id), at));
          // The model's rule for Insert: an index from 0 to n-1 puts the point before that one,
          // and anything else, n included, appends.
          if (at >= 0 && at < n)
            model.insert(model.begin() + at, id);
          else
            model.push_back(id);
          break;
        }
        case 1: {
          const int at = pick(rng);
          line.Remove(at);
          if (at >= 0 && at < n) model.erase(model.begin() + at);
          break;
        }
        case 2: {
          // Two declarators are evaluated left to right, so the order of the draws is fixed; as
          // arguments of one call they could be drawn in either order and the sequence would
          // depend on the compiler.
          const int i = pick(rng), j = pick(rng);
          const bool ok = i != j && i >= 0 && j >= 0 && i < n && j < n;
          ASSERT_EQ(ok ? 0 : -1, line.Swap(i, j));
          if (ok) std::swap(model[i], model[j]);
          break;
        }
        default:
          line.Reverse();
          std::reverse(model.begin(), model.end());
      }
      // Stops at the first difference, since each later step builds on this state and would only
      // repeat the failure.
      ASSERT_EQ(model, Ids(line)) << "round " << round << " step " << step;
      ASSERT_TRUE(InStep(line)) << "round " << round << " step " << step;
    }
  }
}

TEST(CGeoLineTest, SetPointListLeavesThePointList) {
  CGeoLine line;
  line.Insert(Pt(1), -1);
  const sde::ST_GEO_PTXY pts[] = {{5, 6}, {7, 8}};
  // Replaces the engine array only, leaving 2 engine points beside 1 list point. InStep does not
  // hold after this call.
  line.SetPointList(pts, 2);
  EXPECT_EQ(2, line.GetPointCount());
  EXPECT_EQ(1, line.GetGeoPtCount());
  sde::CGIS_BaseFeaDLine target;
  line.SetId(9);
  line.SetName(L"L");
  // The clone takes the engine array, not the point list: it gets 2 points, the second with x 7,
  // along with the id and name.
  line.CloneDline(&target);
  EXPECT_EQ(2, target.GetPointCount());
  EXPECT_EQ(7, target.GetPointList()[1].x);
  EXPECT_EQ(9, target.GetId());
  EXPECT_STREQ(L"L", target.GetName());
}

TEST(CGeoLineTest, AssignmentMakesPlainCopies) {
  CGeoLine src;
  src.Insert(Wpt(1, 47.0, 9.0), -1);
  src.Insert(Pt(2), -1);
  src.SetName(L"track");
  src.SetFieldInt(L"f", 1);
  CGeoLine dst;
  // The target starts with a point of its own, to show that assignment replaces the list: {5}
  // becomes {1, 2}, not {5, 1, 2}.
  dst.Insert(Pt(5), -1);
  dst = src;
  EXPECT_EQ((std::vector<int>{1, 2}), Ids(dst));
  EXPECT_EQ(0, dst.GetGeoPt(0)->GetType());  // a waypoint arrives as a plain point
  // Each line holds point objects of its own, so changing or destroying one line leaves the
  // other's points alone.
  EXPECT_NE(src.GetGeoPt(0), dst.GetGeoPt(0));
  EXPECT_STREQ(L"track", dst.GetName());
  // The name is carried over but the field is not: the source holds 1, the copy answers -1.
  EXPECT_EQ(-1, dst.FieldAsInt(L"f"));
  EXPECT_TRUE(InStep(dst));
}

// A point the engine heap refuses leaves the line as it was: appended
// points and copies are whole or none, never a part passing for the whole.
TEST(CGeoLineTest, AppendsAndCopiesAreWholeOrNone) {
  CGeoLine line;
  for (int id : {1, 2, 3}) line.Insert(Pt(id), -1);
  // The maker gives points 10 and 11, then null at index 2. The two already made must not stay in
  // the line.
  EXPECT_FALSE(line.AppendEach(4, [](size_t i) { return std::unique_ptr<CGeoPt>(i == 2 ? nullptr : Pt(10 + int(i))); }));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Ids(line));
  EXPECT_TRUE(InStep(line));
  EXPECT_TRUE(line.AppendEach(2, [](size_t i) { return std::unique_ptr<CGeoPt>(Pt(10 + int(i))); }));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 10, 11}), Ids(line));
  EXPECT_TRUE(InStep(line));

  CRoute route;
  route.SetName(L"Loop");
  for (int id : {1, 2, 3}) {
    route.Insert(Wpt(id, 47.0 + id * 0.01, 9.0), -1);
    route.GetWpt(static_cast<unsigned>(id - 1))->SetName((L"P" + std::to_wstring(id)).c_str());
  }
  bool reachedTheEnd = false;
  // Fails the first engine allocation, then the second and so on, so that each place where copying
  // can break off gets its turn. The round in which the copies finish first ends the loop.
  for (unsigned n = 1; !reachedTheEnd; ++n) {
    SCOPED_TRACE(n);
    // Both targets are built before the failure is armed, so their own construction does not use
    // up the count.
    CGeoLine lineCopy;
    CRoute routeCopy;
    EngineHeapFailAllocation(n);
    lineCopy = line;
    const bool whole = routeCopy.CopyFrom(route);
    // Disarms before the checks below, so that these run with the heap working normally.
    reachedTheEnd = EngineHeapFailAllocation(0) != 0;
    // Assignment returns nothing to tell success by, so the count must: 0, or all 5 of 1, 2, 3,
    // 10, 11.
    EXPECT_TRUE(lineCopy.GetGeoPtCount() == 0 || lineCopy.GetGeoPtCount() == 5) << lineCopy.GetGeoPtCount();
    EXPECT_EQ(routeCopy.GetWptCount(), whole ? 3 : 0);
    if (whole) {
      // Names are part of the whole: a nameless copy stored back renames.
      EXPECT_STREQ(L"Loop", routeCopy.GetName());
      for (unsigned i = 0; i < 3; ++i)
        EXPECT_STREQ(route.GetWpt(i)->GetName(), routeCopy.GetWpt(i)->GetName());
    }
    if (reachedTheEnd) EXPECT_TRUE(whole);
    EXPECT_TRUE(InStep(lineCopy));
    EXPECT_TRUE(InStep(routeCopy));
  }
}

TEST(CRouteTest, WaypointAccessCopiesAndUpdates) {
  CRoute route;
  EXPECT_EQ(-1, route.GetId());
  EXPECT_STREQ(L"Route", route.GetName());
  EXPECT_EQ(0, route.IsNaviOn());
  EXPECT_EQ(1, route.GetFeatureType());
  route.Insert(Wpt(4, 47.0, 9.0), -1);
  route.Insert(Wpt(5, 47.1, 9.1), -1);
  // The same waypoint id a second time, as in a route that returns to its start; the update below
  // must reach both entries.
  route.Insert(Wpt(4, 47.0, 9.0), -1);
  EXPECT_EQ(nullptr, route.GetWpt(3));
  EXPECT_EQ(-1, route.GetWptID(3));
  EXPECT_EQ(5, route.GetWptID(1));

  CWayPt moved;
  moved.SetId(4);
  moved.SetName(L"moved");
  moved.SetGpsPos(46.5, 8.5, false);
  // The result is 1 although two entries change, so it is no count of them.
  EXPECT_EQ(1, route.UpdateWptByID(&moved));
  EXPECT_STREQ(L"moved", route.GetWpt(0)->GetName());
  EXPECT_STREQ(L"moved", route.GetWpt(2)->GetName());
  // 8.5° of longitude is stored as 850000, in units of 1/100000 degree. Index 2 shows that the
  // engine array follows the update at the second entry as well.
  EXPECT_EQ(850000, route.GetPointList()[2].x);
  EXPECT_TRUE(InStep(route));

  route.SetNaviOn(1);
  route.SetName(L"R1");
  std::unique_ptr<CRoute> copy(new CRoute(route));
  EXPECT_EQ(3, copy->GetWptCount());
  // The route copy keeps its waypoints as type 1, whereas assigning a CGeoLine turns them into
  // plain points of type 0.
  EXPECT_EQ(1, copy->GetWpt(0)->GetType());
  EXPECT_EQ(1, copy->IsNaviOn());
  EXPECT_STREQ(L"R1", copy->GetName());
  EXPECT_NE(route.GetWpt(0), copy->GetWpt(0));
  EXPECT_TRUE(InStep(*copy));
}

TEST(CRouteTest, LengthAgreesWithGeodSolveOnTheSphere) {
  ASSERT_TRUE(platform::testing::HaveTool("GeodSolve"));
  std::mt19937_64 rng(1852);
  std::uniform_real_distribution<double> lat(-80.0, 80.0), lon(-180.0, 180.0);
  CRoute route;
  std::ostringstream in;
  in.setf(std::ios::fixed);
  // Enough decimals that rounding in the text stays far below the relative tolerance of 1e-9.
  in.precision(15);
  double prevLat = 0, prevLon = 0;
  for (int i = 0; i < 40; ++i) {
    const double a = lat(rng), o = lon(rng);
    route.Insert(Wpt(i, a, o), -1);
    // One line per leg, from the previous point to this one: 40 points give 39 legs.
    if (i > 0) in << prevLat << ' ' << prevLon << ' ' << a << ' ' << o << '\n';
    prevLat = a, prevLon = o;
  }
  platform::testing::TempDeviceRoot scratch("route-geod-");
  scratch.Put("pairs.txt", in.str());
  std::string out;
  // Flattening 0 makes the tool measure on a sphere, and on this radius one minute of arc is 1852
  // m. The expected length holds only for the same radius.
  ASSERT_EQ(0, platform::testing::RunCommand(
                   "GeodSolve -i -e 6366707.019493715 0 -p 12 < " + scratch.Host("pairs.txt"), &out));
  std::istringstream lines(out);
  // The two azimuths are read only to reach the distance in the third column.
  double expected = 0.0, azi1, azi2, s12;
  while (lines >> azi1 >> azi2 >> s12) expected += s12;
  EXPECT_NEAR(expected, route.CalRouteLength(), 1e-9 * expected);

  CRoute one;
  one.Insert(Wpt(1, 47.0, 9.0), -1);
  EXPECT_EQ(0.0, one.CalRouteLength());
}

TEST(CRouteTest, AreaOfTheSquareAndNearVaduzAgainstPlanimeter) {
  const double square[][2] = {{0, 0}, {0, 0.001}, {0.001, 0.001}, {0.001, 0}};
  CRoute forward, backward;
  for (int i = 0; i < 4; ++i) {
    forward.Insert(Wpt(i, square[i][0], square[i][1]), -1);
    backward.Insert(Wpt(i, square[3 - i][0], square[3 - i][1]), -1);
  }
  // 12392 is 111.32 m squared. On the sphere of the length test 0.001° is 111.12 m, which would
  // give about 12348 and miss the tolerance: area and length use different scales.
  EXPECT_NEAR(12392.0, forward.CalRouteArea(), 0.5);
  EXPECT_NEAR(forward.CalRouteArea(), backward.CalRouteArea(), 1e-3);  // only the first latitude differs
  CRoute two;
  two.Insert(Wpt(1, 0, 0), -1);
  two.Insert(Wpt(2, 1, 1), -1);
  EXPECT_EQ(0.0, two.CalRouteArea());

  ASSERT_TRUE(platform::testing::HaveTool("Planimeter"));
  const std::vector<std::vector<std::pair<double, double>>> polygons = {
      {{47.1410, 9.5209}, {47.1410, 9.5309}, {47.1480, 9.5309}, {47.1480, 9.5209}},  // about 750 m × 780 m
      {{47.1200, 9.5000}, {47.1250, 9.5150}, {47.1350, 9.5120}, {47.1310, 9.4980}, {47.1260, 9.4950}},
      {{47.1660, 9.5100}, {47.1700, 9.5130}, {47.1690, 9.5210}},  // a triangle
  };
  platform::testing::TempDeviceRoot scratch("route-area-");
  for (const auto& poly : polygons) {
    CRoute route;
    std::ostringstream in;
    in.precision(12);
    for (size_t i = 0; i < poly.size(); ++i) {
      route.Insert(Wpt(static_cast<int>(i), poly[i].first, poly[i].second), -1);
      in << poly[i].first << ' ' << poly[i].second << '\n';
    }
    scratch.Put("poly.txt", in.str());
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand("Planimeter < " + scratch.Host("poly.txt"), &out));
    std::istringstream fields(out);
    double count, perimeter, area;
    ASSERT_TRUE(static_cast<bool>(fields >> count >> perimeter >> area)) << out;
    // Planimeter's sign depends on the direction of the ring, while the route's area is positive
    // either way. It measures on the WGS84 ellipsoid by default and the route on a sphere, hence
    // the tolerance of 0.5 %.
    EXPECT_NEAR(std::fabs(area), route.CalRouteArea(), 0.005 * std::fabs(area));
  }
}


// The route's area on its sphere against Planimeter for the rings of the
// engine's ring table, from every vertex and both ways round: a ring round
// a pole is the cap, not about 0; a ring across the date line is measured
// the short way; a triangle with an edge of 180° measures the same from
// every start.  The small field stays within 1e-4 of what the flat formula
// gave.
TEST(CRouteTest, AreaOfPoleDateLineAnd180DegreeRingsAgainstPlanimeter) {
  if (!platform::testing::HaveTool("Planimeter") || !platform::testing::HaveTool("python3"))
    GTEST_SKIP() << "Planimeter or python3 missing";
  std::string out;
  // The argument is 111319.490793, the metres in one degree, which agrees with the 111.32 m for
  // 0.001° behind the square's area above.
  ASSERT_EQ(0, platform::testing::RunCommand("python3 " + std::string(CORVANE_SOURCE_DIR) +
                                                 "/engine/foundation/geometry/tests/data/ring_cases.py " +
                                                 std::to_string(30.9220807759 * 3600.0),
                                             &out))
      << out;
  std::istringstream lines(out);
  std::string line;
  int rings = 0;
  while (std::getline(lines, line)) {
    // Each line is legend|coordinates|area. For "a|1 2|3" the bars are at 1 and 5, and the middle
    // part is the 3 characters "1 2".
    const size_t bar = line.find('|'), bar2 = line.rfind('|');
    const std::string legend = line.substr(0, bar);
    std::istringstream coords(line.substr(bar + 1, bar2 - bar - 1));
    const double reference = std::fabs(std::stod(line.substr(bar2 + 1)));
    CRoute route;
    double lon, lat;
    // The script writes longitude first and Wpt takes latitude first, so the order is turned round
    // here.
    for (int id = 0; coords >> lon >> lat; ++id) route.Insert(Wpt(id, lat, lon), -1);
    EXPECT_NEAR(route.CalRouteArea(), reference, 1e-4 * reference) << legend;
    // The text must equal the script's legend letter for letter, as this check runs for that one
    // ring only.
    if (legend == "field of 750 m by 780 m near Vaduz, from vertex 0")
      EXPECT_NEAR(route.CalRouteArea(), 590031.03, 1e-4 * 590031.03) << "as the flat formula gave";
    ++rings;
  }
  // 28 starting vertices, each in two directions, make 56 rings. Without this count, a script that
  // printed nothing would pass.
  EXPECT_EQ(rings, 2 * (12 + 3 + 4 + 4 + 5));
}

}  // namespace
