// The straight-line navigator: destinations, the per-fix notifications,
// start, pause and stop, the alarm settings, and the nearest-leg choice
// against Shapely.
#include "CLineNavi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CGeoLine.h"
#include "CTime64.h"
#include "navi/tests/NaviTestSupport.h"

namespace {

using navitest::FixAt;
using navitest::LatOf;
using navitest::LonOf;
using navitest::MapPt;
using navitest::NaviTest;
using navitest::Offset;
using navitest::Recorder;

// Names the points W0, W1 and so on, by which the tests recognise the target in GetCurDesName. The
// line takes over the points made with new, and -1 appends, which keeps the order of the offsets.
std::unique_ptr<CGeoLine> MakeLine(const std::vector<Offset>& offsets) {
  std::unique_ptr<CGeoLine> line(new CGeoLine());
  int i = 0;
  for (const Offset& o : offsets) {
    auto* pt = new CGeoPt();
    pt->SetPoint(MapPt(o));
    pt->SetName((L"W" + std::to_wstring(i++)).c_str());
    line->Insert(pt, -1);
  }
  return line;
}

// Takes raw map units and leaves the points unnamed. Bare braces would fit both overloads, so
// callers spell out the vector type.
std::unique_ptr<CGeoLine> MakeLine(const std::vector<sde::ST_GEO_PTXY>& points) {
  std::unique_ptr<CGeoLine> line(new CGeoLine());
  for (const sde::ST_GEO_PTXY& p : points) {
    auto* pt = new CGeoPt();
    pt->SetPoint(p);
    line->Insert(pt, -1);
  }
  return line;
}

TEST_F(NaviTest, FixesWithoutDestinationOrPositionAreSilent) {
  CLineNavi navi;
  Recorder controller;
  navi.Attach(&controller);
  navi.HandleData(FixAt({0, 0}, 1.0, 0.0));
  navi.SetNaviDest(MapPt({0, 0}), MapPt({0, 500}), L"hut");
  // A destination is set now, so the silence here is due to the fourth argument, 1, which makes
  // this a fix without a position.
  navi.HandleData(FixAt({0, 10}, 1.0, 0.0, 1));
  // Damaged records: positions off the globe are no positions.
  for (double bad : {std::nan(""), 1e300, -200.0}) {
    // Each bad value spoils one coordinate while the other stays good, so a missing check on
    // either would show. NaN fails every ordered comparison, 1e300 fits no integer map unit, and
    // -200 is an ordinary number outside both ranges.
    GPSInfo fix = FixAt({0, 10}, 1.0, 0.0);
    fix.latitude = bad;
    navi.HandleData(fix);
    fix = FixAt({0, 10}, 1.0, 0.0);
    fix.longitude = bad;
    navi.HandleData(fix);
  }
  EXPECT_TRUE(controller.codes.empty());
  EXPECT_FALSE(navi.GetDis().IsValid());
  EXPECT_EQ(navi.GetTurnMark(), -1);
  EXPECT_EQ(navi.GetNaviState(), NAVI_STATE_IDLE);

  navi.Stop();
  navi.HandleData(FixAt({0, 20}, 1.0, 0.0));
  EXPECT_EQ(controller.codes, std::vector<int>{NAVI_STATE_STOPPED})
      << "stop is told; the fix after it is not";
  navi.Detach(&controller);
}

// Which destination each call leaves, and what GetNaviTo then answers.
TEST_F(NaviTest, DestinationsAndTheirTargets) {
  std::unique_ptr<CGeoLine> one = MakeLine(std::vector<Offset>{{0, 100}});
  std::unique_ptr<CGeoLine> two = MakeLine(std::vector<Offset>{{0, 100}, {0, 200}});
  // The legs run north, east and south. From start at (900, 100) they are 900, 900 and 100 m away,
  // so index -1 picks the third leg and its end, point 3.
  std::unique_ptr<CGeoLine> four = MakeLine(std::vector<Offset>{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}});
  const sde::ST_GEO_PTXY start = MapPt({900, 100});  // nearest to the last leg

  CLineNavi navi;
  EXPECT_EQ(navi.GetNaviTo(), -2);
  double x = -1, y = -1;
  // With no destination the call returns 0 and leaves x as it was, which the -1 put in beforehand
  // shows.
  EXPECT_EQ(navi.GetNaviTo(&x, &y), 0);
  EXPECT_EQ(x, -1.0);

  const struct {
    const char* legend;
    CGeoLine* line;  // null: the point destination
    int index;
    int naviTo;
    EnNaviDestType type;
    const wchar_t* name;
    Offset target;
  } rows[] = {
      {"a point", nullptr, 0, -1, NAVI_DEST_POINT, L"hut", {0, 500}},
      {"a line of one point changes nothing", one.get(), 0, -1, NAVI_DEST_POINT, L"hut", {0, 500}},
      {"index -1 on two points", two.get(), -1, 1, NAVI_DEST_LINE, L"W1", {0, 200}},
      {"index -1: end of the nearest leg", four.get(), -1, 3, NAVI_DEST_LINE, L"W3", {1000, 0}},
      {"index = count starts at 0", four.get(), 4, 0, NAVI_DEST_LINE, L"W0", {0, 0}},
      {"index 2", four.get(), 2, 2, NAVI_DEST_LINE, L"W2", {1000, 1000}},
  };
  // One navigator runs through all the rows, so their order matters: the second row expects the
  // hut of the first, because a line of one point is refused and the earlier destination stays.
  for (const auto& r : rows) {
    if (r.line)
      navi.SetNaviDest(start, r.line, r.index);
    else
      navi.SetNaviDest(start, MapPt({0, 500}), L"hut");
    EXPECT_EQ(navi.GetNaviTo(), r.naviTo) << r.legend;
    EXPECT_EQ(navi.GetDestType(), r.type) << r.legend;
    EXPECT_STREQ(navi.GetCurDesName(), r.name) << r.legend;
    ASSERT_EQ(navi.GetNaviTo(&x, &y), 1) << r.legend;
    EXPECT_EQ(x, MapPt(r.target).x) << r.legend;
    EXPECT_EQ(y, MapPt(r.target).y) << r.legend;
    EXPECT_NE(navi.isStart(), 0) << r.legend << ": a destination set counts as started";
  }
  navi.SetNaviDest(start, MapPt({0, 500}), nullptr);
  EXPECT_EQ(navi.GetCurDesName(), std::wstring(L"")) << "a point without a name";
}

// Start, fixes, pause and stop over a three-point line, as the controller
// sees them: one code per fix, 0 on start, 5 on stop.
TEST_F(NaviTest, OneCodePerFixBetweenStartAndStop) {
  std::unique_ptr<CGeoLine> line = MakeLine(std::vector<Offset>{{0, 200}, {0, 400}, {0, 600}});
  CLineNavi navi;
  Recorder controller;
  navi.SetNaviDest(MapPt({0, 0}), line.get(), 0);
  navi.Attach(&controller);
  navi.Start();
  time_t t = 0;
  EXPECT_EQ(navi.GetStartTime(), GetTime_t(&t));
  // The points lie at 200, 400 and 600 m. The fixes at 195 and 398 reach the first two and give 2;
  // 598 reaches the last and gives 3. The fix at 600 stands right on that point but gives 1, as
  // arrival is told once.
  const std::vector<Offset> walk = {{0, 100}, {0, 195}, {0, 300}, {0, 398}, {0, 598}, {0, 600}};
  for (const Offset& o : walk) {
    navi.HandleData(FixAt(o, 1.3, 0.0));
    EXPECT_EQ(navi.GetNaviState(), controller.codes.back());
    EXPECT_DOUBLE_EQ(navi.GetLat(), LatOf(o));
    EXPECT_DOUBLE_EQ(navi.GetLong(), LonOf(o));
    AdvanceSeconds(60);
  }
  EXPECT_EQ(controller.codes, (std::vector<int>{0, 1, 2, 1, 2, 3, 1}));
  EXPECT_EQ(navi.GetNaviTo(), 2);

  // The fix time is the fix's UTC in seconds.
  const GPSInfo fix = FixAt({0, 600}, 0.0, 0.0);
  const tm utc = GPSTmToTm(fix.utc);
  navi.HandleData(fix);
  EXPECT_EQ(navi.GetNaviData().Time, tm2timet(&utc, &t));

  // A pause lasts only until the next fix, which replaces the paused state; to stay silent through
  // later fixes the navigator has to be stopped.
  navi.Pause();
  EXPECT_EQ(navi.isStart(), 0);
  navi.HandleData(FixAt({0, 600}, 0.0, 0.0));
  EXPECT_NE(navi.isStart(), 0) << "the next fix computes a new state";
  // Stop drops the destination along with the state: the target becomes -2, the name null (not the
  // empty string of an unnamed point) and the distance invalid.
  navi.Stop();
  EXPECT_EQ(controller.codes.back(), NAVI_STATE_STOPPED);
  EXPECT_EQ(navi.isStart(), 0);
  EXPECT_EQ(navi.GetNaviTo(), -2);
  EXPECT_EQ(navi.GetCurDesName(), nullptr);
  EXPECT_FALSE(navi.GetDis().IsValid());
  navi.Detach(&controller);
}

// The route still to drive along a line: the way to the target and the
// legs after it, from the last fix; none for a point, before a fix or after
// the stop.
TEST_F(NaviTest, RouteToGoSumsTheLegsAhead) {
  std::unique_ptr<CGeoLine> line = MakeLine(std::vector<Offset>{{0, 200}, {0, 400}, {300, 400}});
  CLineNavi navi;
  double metres = -1;
  navi.SetNaviDest(MapPt({0, 0}), line.get(), 0);
  navi.Start();
  EXPECT_FALSE(navi.GetRouteToGo(metres)) << "no fix handled yet";
  // Each value is the straight way to the target plus the legs after it, which are 200 and 300 m
  // long. At 195 m that is 5 + 200 + 300 = 505; from (100, 300) it is the diagonal to (0, 400),
  // 141.4, plus 300.
  const struct {
    Offset at;
    double toGo;
  } walk[] = {{{0, 100}, 600}, {{0, 195}, 505}, {{0, 300}, 400}, {{100, 300}, 441.4}, {{0, 398}, 302}};
  for (const auto& w : walk) {
    navi.HandleData(FixAt(w.at, 1.3, 0.0));
    ASSERT_TRUE(navi.GetRouteToGo(metres)) << w.at.east << "," << w.at.north;
    EXPECT_NEAR(metres, w.toGo, 2.0) << w.at.east << "," << w.at.north;
    EXPECT_DOUBLE_EQ(metres, navi.GetDis().GetValue());
  }
  navi.Stop();
  EXPECT_FALSE(navi.GetRouteToGo(metres));

  navi.SetNaviDest(MapPt({0, 0}), MapPt({0, 500}), L"hut");
  navi.Start();
  navi.HandleData(FixAt({0, 100}, 1.3, 0.0));
  EXPECT_TRUE(navi.GetDis().IsValid());
  EXPECT_FALSE(navi.GetRouteToGo(metres)) << "a point destination has no route";
}

// The arrive and depart distances come from the alarm settings when the
// navigator is made, and from nowhere else afterwards.
TEST_F(NaviTest, AlarmDistancesAreReadOnce) {
  device_.Put("ResidentFlash/UserData/Config/.keep", "");
  ASSERT_EQ(CControlCenter::Instance()->SetAlarmClosetoDis(50.0), 1);
  ASSERT_EQ(CControlCenter::Instance()->SetAlarmYawDis(100.0), 1);
  CLineNavi navi;
  // Changed after the navigator was made. Were it read again, the fix 40 m short of the target
  // would not count as arrived, and the last code would be 1 instead of 3.
  ASSERT_EQ(CControlCenter::Instance()->SetAlarmClosetoDis(5.0), 1);
  EXPECT_EQ(navi.GetArriveDistance(), 50.0);
  EXPECT_EQ(navi.GetDepartDistance(), 100.0);
  Recorder controller;
  navi.Attach(&controller);
  navi.SetNaviDest(MapPt({0, 0}), MapPt({0, 1000}), nullptr);
  navi.HandleData(FixAt({80, 500}, 1.0, 0.0));   // 80 m aside: within 100
  navi.HandleData(FixAt({120, 500}, 1.0, 0.0));  // 120 m aside
  navi.HandleData(FixAt({0, 960}, 1.0, 0.0));    // 40 m short of the target
  // There is no leading 0, since Start is not called and SetNaviDest tells the observer nothing; a
  // destination alone is enough for fixes to be told.
  EXPECT_EQ(controller.codes, (std::vector<int>{1, 6, 3}));
  navi.SetArriveDistance(10.0);
  navi.SetDepartDistance(30.0);
  EXPECT_EQ(navi.GetArriveDistance(), 10.0);
  EXPECT_EQ(navi.GetDepartDistance(), 30.0);
  navi.Detach(&controller);
}

// The nearest leg by the planar distance: a small table of ties and
// corners, then random lines against Shapely's segment distances.
TEST_F(NaviTest, NearestLegAgreesWithShapely) {
  // The result is the index of the leg's end point, so it starts at 1. On a tie the earlier leg
  // wins: from (150, -50) both legs are nearest at the corner (100, 0), 70.7 away, which gives 1.
  // A leg of no length counts by the distance to its point: from (3, 4) that is 5, while the
  // diagonal is 0.71 away, which gives 2.
  const struct {
    const char* legend;
    std::vector<sde::ST_GEO_PTXY> pts;
    double x, y;
    int index;
  } rows[] = {
      {"two points: always 1", {{0, 0}, {100, 0}}, 500, 500, 1},
      {"beside the second leg", {{0, 0}, {100, 0}, {100, 100}}, 120, 60, 2},
      {"outside the corner: tie to the earlier leg", {{0, 0}, {100, 0}, {100, 100}}, 150, -50, 1},
      {"equally far from two legs", {{0, 0}, {100, 0}, {100, 10}, {0, 10}}, 50, 5, 1},
      {"on a vertex", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 100, 100, 2},
      {"a leg of no length ties with the next", {{0, 0}, {0, 0}, {100, 100}}, -3, -4, 1},
      {"a leg of no length, nearer the next", {{0, 0}, {0, 0}, {100, 100}}, 3, 4, 2},
  };
  for (const auto& r : rows) {
    std::unique_ptr<CGeoLine> line = MakeLine(r.pts);
    EXPECT_EQ(CLineNavi::CalulateNearPart(r.x, r.y, line.get(), 1), r.index) << r.legend;
  }

  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  std::mt19937_64 rng(5150);
  std::uniform_int_distribution<int> count(3, 9), coord(900000, 1000000);
  struct Case {
    std::vector<sde::ST_GEO_PTXY> pts;
    int qx, qy;
  };
  std::vector<Case> cases;
  // One text line per case: the query point, then the x y pairs of the line. The answers come back
  // in the same order, and that order alone ties a row to its case below.
  std::string in;
  for (int i = 0; i < 300; ++i) {
    Case c;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) c.pts.push_back({coord(rng), coord(rng)});
    c.qx = coord(rng);
    c.qy = coord(rng);
    in += std::to_string(c.qx) + " " + std::to_string(c.qy);
    for (const auto& p : c.pts) in += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    in += "\n";
    cases.push_back(c);
  }
  device_.Put("lines.txt", in);
  // Prints one distance per leg, from point i-1 to point i. The slices from 2 and 3 in steps of 2
  // separate x from y, and repr keeps enough digits to read the same double back.
  device_.Put("near.py",
              "import sys\n"
              "from shapely.geometry import LineString, Point\n"
              "for line in sys.stdin:\n"
              "  v=[int(t) for t in line.split()]\n"
              "  q=Point(v[0],v[1]); p=list(zip(v[2::2],v[3::2]))\n"
              "  print(' '.join(repr(LineString([p[i-1],p[i]]).distance(q)) for i in range(1,len(p))))\n");
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 " + device_.Host("near.py") + " < " +
                                                 device_.Host("lines.txt") + " 2>&1",
                                             &out))
      << out.substr(0, 400);
  std::istringstream lines(out);
  int compared = 0;
  for (const Case& c : cases) {
    std::string row;
    ASSERT_TRUE(static_cast<bool>(std::getline(lines, row)));
    std::istringstream values(row);
    std::vector<double> d;
    for (double v; values >> v;) d.push_back(v);
    ASSERT_EQ(d.size() + 1, c.pts.size());
    // The strict comparison keeps the first of equal distances, the same tie rule as in the table
    // above.
    size_t best = 0;
    for (size_t i = 1; i < d.size(); ++i)
      if (d[i] < d[best]) best = i;
    // Single precision cannot part two legs closer than this (exact ties,
    // a shared vertex, stay in).
    bool close = false;
    // With the best leg at 10000 the margin is 0.001 * 10000 + 0.5 = 10.5, so a second leg at
    // 10008 drops the case, while one at exactly 10000 does not.
    for (size_t i = 0; i < d.size(); ++i)
      if (d[i] != d[best] && d[i] - d[best] < 1e-3 * d[best] + 0.5) close = true;
    if (close) continue;
    std::unique_ptr<CGeoLine> line = MakeLine(c.pts);
    // best counts legs from 0 while the navigator names a leg by its end point, hence the + 1.
    EXPECT_EQ(CLineNavi::CalulateNearPart(c.qx, c.qy, line.get(), 1), static_cast<int>(best) + 1) << row;
    ++compared;
  }
  // Keeps the skipping above from emptying the test: at least 251 of the 300 cases must really be
  // compared.
  EXPECT_GT(compared, 250);
}

}  // namespace
