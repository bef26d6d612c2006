// The leg strategies: their geometry against outside references (GeodSolve
// on the sphere of CalDistance, the spherical cross-track formula in
// Python), and their codes and values over sequences of synthetic fixes
// with the platform clock in manual mode.
#include "navi/CNaviLeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CGeoLine.h"
#include "PositionOffset.h"
#include "navi/tests/NaviTestSupport.h"

namespace {

using navitest::LatOf;
using navitest::LonOf;
using navitest::MapPt;
using navitest::NaviTest;
using navitest::Offset;

const double kPi = 3.14159265358979;
// The sphere of CalDistance: one arc minute is 1852 m.
const double kRadius = 1852.0 * 60.0 * 180.0 / 3.141592653589793;

// Degrees as CalDistance sees a map unit: through single precision.
double Deg(int32_t units) { return static_cast<double>(static_cast<float>(units) / 100000.0f); }

std::string Fixed(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15f", v);
  return buf;
}

// Feeds one fix to a strategy through a fresh data block, as the navigator
// does; returns the code.
int Feed(CNaviLeg& leg, __CNaviData& data, double lon, double lat, double speed, double course) {
  data = __CNaviData();
  data.TurnMark = -1;
  data.Long = lon;
  data.Lat = lat;
  data.Speed = speed;
  data.Azimuth = course;
  return leg.Update(data);
}
int Feed(CNaviLeg& leg, __CNaviData& data, Offset o, double speed, double course) {
  return Feed(leg, data, LonOf(o), LatOf(o), speed, course);
}

// A user line of map points (engine heap objects, freed by the line).
std::unique_ptr<CGeoLine> MakeLine(const std::vector<Offset>& offsets, const wchar_t* prefix = L"P") {
  std::unique_ptr<CGeoLine> line(new CGeoLine());
  int i = 0;
  for (const Offset& o : offsets) {
    auto* pt = new CGeoPt();
    pt->SetGpsPos(LatOf(o), LonOf(o), false);
    pt->SetPoint(MapPt(o));
    pt->SetName((std::wstring(prefix) + std::to_wstring(i++)).c_str());
    line->Insert(pt, -1);
  }
  line->SetName(L"walk");
  return line;
}

double Dist(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b) {
  double d = 0, az = 0;
  navileg::DistAz(a, b, &d, &az);
  return d;
}
double Az(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b) {
  double d = 0, az = 0;
  navileg::DistAz(a, b, &d, &az);
  return az;
}

TEST(NaviLegGeometryTest, AnglesSidesAndDegenerateTriangles) {
  const struct {
    double in, out;
  } angles[] = {{0, 0}, {190, -170}, {-190, 170}, {180, -180}, {-180, -180}, {179.5, 179.5}, {-359.5, 0.5}};
  for (const auto& a : angles) EXPECT_DOUBLE_EQ(navileg::NormaliseAngle(a.in), a.out) << a.in;

  const sde::ST_GEO_PTXY o{100, 100}, north{100, 200}, east{200, 100};
  const struct {
    const char* legend;
    sde::ST_GEO_PTXY a, b, p;
    int side;
  } sides[] = {{"east of a northward leg is right", o, north, {150, 150}, 1},
               {"west of a northward leg is left", o, north, {50, 150}, -1},
               {"on the leg's line beyond its end", o, north, {100, 900}, 0},
               {"south of an eastward leg is right", o, east, {150, 50}, 1},
               {"far coordinates do not overflow",
                {-18000000, -9000000},
                {18000000, 9000000},
                {18000000, -9000000},
                1}};
  for (const auto& s : sides) EXPECT_EQ(navileg::SideOfLeg(s.a, s.b, s.p), s.side) << s.legend;

  EXPECT_EQ(navileg::TriangleHeight(10, 4, 6), 0.0) << "on the leg";
  EXPECT_EQ(navileg::TriangleHeight(10, 14, 4), 0.0) << "beyond the target, on the line";
  EXPECT_EQ(navileg::TriangleHeight(0, 5, 5), 0.0) << "leg of no length";
  EXPECT_NEAR(navileg::TriangleHeight(8, 5, 5), 3.0, 1e-12);
}

// dist and az of the strategies against GeodSolve on the same sphere, for
// map-point pairs from 1 m to 500 km.
TEST_F(NaviTest, DistancesAndAzimuthsAgreeWithGeodSolve) {
  ASSERT_TRUE(platform::testing::HaveTool("GeodSolve"));
  std::mt19937_64 rng(20261213);
  std::uniform_real_distribution<double> lat(-70.0, 70.0), lon(-179.0, 179.0), logDist(0.0, std::log10(5e5)),
      dir(0.0, 2 * kPi);
  std::vector<std::pair<sde::ST_GEO_PTXY, sde::ST_GEO_PTXY>> pairs;
  for (int i = 0; i < 400; ++i) {
    const double la = lat(rng), lo = lon(rng), d = std::pow(10.0, logDist(rng)), t = dir(rng);
    const double dLat = d * std::cos(t) / 111120.0;
    const double dLon = d * std::sin(t) / (111120.0 * std::cos(la * kPi / 180.0));
    pairs.push_back({{static_cast<int32_t>(lo * 1e5), static_cast<int32_t>(la * 1e5)},
                     {static_cast<int32_t>((lo + dLon) * 1e5), static_cast<int32_t>((la + dLat) * 1e5)}});
  }
  std::string in;
  for (const auto& p : pairs)
    in += Fixed(Deg(p.first.y)) + " " + Fixed(Deg(p.first.x)) + " " + Fixed(Deg(p.second.y)) + " " +
          Fixed(Deg(p.second.x)) + "\n";
  device_.Put("pairs.txt", in);
  char radius[64];
  std::snprintf(radius, sizeof radius, "%.6f", kRadius);
  std::string out;
  ASSERT_EQ(0,
            platform::testing::RunCommand(
                std::string("GeodSolve -i -p 9 -e ") + radius + " 0 < " + device_.Host("pairs.txt"), &out));
  std::istringstream lines(out);
  int compared = 0;
  for (const auto& p : pairs) {
    double azi1 = 0, azi2 = 0, s12 = 0;
    ASSERT_TRUE(static_cast<bool>(lines >> azi1 >> azi2 >> s12));
    double d = 0, az = 0;
    navileg::DistAz(p.first, p.second, &d, &az);
    EXPECT_NEAR(d, s12, 1e-3) << p.first.x << "," << p.first.y << " → " << p.second.x << "," << p.second.y;
    if (s12 > 1.0) {
      double diff = std::fmod(az - azi1 + 720.0, 360.0);
      if (diff > 180.0) diff -= 360.0;
      EXPECT_NEAR(diff, 0.0, 1e-6) << "azimuth over " << s12 << " m";
      ++compared;
    }
  }
  EXPECT_GT(compared, 350);
}

// The point strategy's signed XTK against the spherical cross-track
// distance (Python, same sphere, same single-precision degrees): within
// 0.5 % beyond 10 m from the leg, within a centimetre of it on the leg's
// great circle; the sign says right (+) or left (−).
TEST_F(NaviTest, CrossTrackAgreesWithTheSphericalFormula) {
  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  std::mt19937_64 rng(424242);
  std::uniform_real_distribution<double> lat(20.0, 70.0), lon(1.0, 60.0), logLeg(2.0, std::log10(5e4)),
      dir(0.0, 2 * kPi), along(-0.5, 1.5), logOff(1.0, std::log10(5000.0)), unit(0.0, 1.0);
  struct Case {
    sde::ST_GEO_PTXY a, t, p;
    bool onCircle;
  };
  std::vector<Case> cases;
  auto point = [](double la, double lo) {
    return sde::ST_GEO_PTXY{static_cast<int32_t>(lo * 1e5), static_cast<int32_t>(la * 1e5)};
  };
  for (int i = 0; i < 300; ++i) {
    const double la = lat(rng), lo = lon(rng), len = std::pow(10.0, logLeg(rng)), t = dir(rng);
    const double k = 1.0 / 111120.0, c = std::cos(la * kPi / 180.0);
    const double tla = la + len * std::cos(t) * k, tlo = lo + len * std::sin(t) * k / c;
    const double f = along(rng);
    const bool onCircle = unit(rng) < 0.2;
    const double off = onCircle ? 0.0 : std::pow(10.0, logOff(rng)) * (unit(rng) < 0.5 ? -1 : 1);
    const double pla = la + (f * len * std::cos(t) - off * std::sin(t)) * k;
    const double plo = lo + (f * len * std::sin(t) + off * std::cos(t)) * k / c;
    cases.push_back({point(la, lo), point(tla, tlo), point(pla, plo), onCircle});
  }
  // Points on the great circle: the Python side moves them there exactly
  // (up to the map unit) by the intermediate-point formula.
  const char* script =
      "import math,struct,sys\n"
      "R=float(sys.argv[1])\n"
      "def r(v): return struct.unpack('f',struct.pack('f',v))[0]\n"
      "def f(u): return r(r(u)/100000.0)\n"
      "for line in sys.stdin:\n"
      " ax,ay,tx,ty,px,py,on=[int(v) for v in line.split()]\n"
      " p1,l1,p2,l2=[math.radians(f(v)) for v in (ay,ax,ty,tx)]\n"
      " if on:\n"
      "  d=math.acos(min(1,math.sin(p1)*math.sin(p2)+math.cos(p1)*math.cos(p2)*math.cos(l2-l1)))\n"
      "  fr=(py-ay)/(ty-ay) if abs(ty-ay)>abs(tx-ax) else (px-ax)/(tx-ax)\n"
      "  A=math.sin((1-fr)*d)/math.sin(d);B=math.sin(fr*d)/math.sin(d)\n"
      "  x=A*math.cos(p1)*math.cos(l1)+B*math.cos(p2)*math.cos(l2)\n"
      "  y=A*math.cos(p1)*math.sin(l1)+B*math.cos(p2)*math.sin(l2)\n"
      "  z=A*math.sin(p1)+B*math.sin(p2)\n"
      "  px=int(math.degrees(math.atan2(y,x))*1e5);py=int(math.degrees(math.atan2(z,math.hypot(x,y)))*1e5)\n"
      " p3,l3=math.radians(f(py)),math.radians(f(px))\n"
      " def brg(a,b,c,d): return "
      "math.atan2(math.sin(d-b)*math.cos(c),math.cos(a)*math.sin(c)-math.sin(a)*math.cos(c)*math.cos(d-b))\n"
      " d13=math.acos(min(1,math.sin(p1)*math.sin(p3)+math.cos(p1)*math.cos(p3)*math.cos(l3-l1)))\n"
      " x=math.asin(math.sin(d13)*math.sin(brg(p1,l1,p3,l3)-brg(p1,l1,p2,l2)))*R\n"
      " print(px,py,repr(x))\n";
  device_.Put("xtk.py", script);
  std::string in;
  for (const Case& c : cases)
    in += std::to_string(c.a.x) + " " + std::to_string(c.a.y) + " " + std::to_string(c.t.x) + " " +
          std::to_string(c.t.y) + " " + std::to_string(c.p.x) + " " + std::to_string(c.p.y) + " " +
          (c.onCircle ? "1" : "0") + "\n";
  device_.Put("legs.txt", in);
  char radius[64];
  std::snprintf(radius, sizeof radius, "%.9f", kRadius);
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 " + device_.Host("xtk.py") + " " + radius +
                                                 " < " + device_.Host("legs.txt"),
                                             &out))
      << out;
  std::istringstream lines(out);
  CArriveChecker arrive(0.0);
  CDepartChecker depart(1e9);
  int far = 0, onCircle = 0;
  for (const Case& c : cases) {
    int px = 0, py = 0;
    double ref = 0;
    ASSERT_TRUE(static_cast<bool>(lines >> px >> py >> ref));
    CPointLeg leg(&arrive, &depart);
    leg.Init(c.a, c.t, nullptr);
    __CNaviData data;
    // The fix is half a map unit inside, so its truncation gives the point.
    Feed(leg, data, (px + 0.5) / 1e5, (py + 0.5) / 1e5, 0.0, 0.0);
    ASSERT_EQ(leg.GetPosition().x, px);
    ASSERT_TRUE(data.XTK.IsValid());
    const double xtk = data.XTK.GetValue();
    if (c.onCircle) {
      EXPECT_NEAR(std::fabs(xtk), std::fabs(ref), 0.01) << "on the great circle";
      ++onCircle;
    } else if (std::fabs(ref) > 10.0) {
      EXPECT_NEAR(std::fabs(xtk), std::fabs(ref), 0.005 * std::fabs(ref));
      // The side comes from the map plane; far from the leg it agrees with
      // the sphere.
      if (std::fabs(ref) > 200.0 && Dist(c.a, c.t) < 1e4) {
        EXPECT_EQ(xtk > 0, ref > 0) << ref;
      }
      ++far;
    }
  }
  EXPECT_GT(far, 150);
  EXPECT_GT(onCircle, 30);
}

// The arrive and depart distances are inclusive.  A position at exactly the
// arrive distance from the target (the checker's own measure of the pair,
// so equal by construction) has arrived, as has the target itself with an
// arrive distance of 0; a cross-track distance of exactly the depart
// distance, on either side, is off course.  The next value inside is not.
// Targets in the other hemispheres.
TEST(NaviCheckersTest, ArriveAndDepartDistancesAreInclusive) {
  const sde::ST_GEO_PTXY targets[] = {{1840000, -3390000}, {-7400000, 4070000}, {-5840000, -3460000}};
  for (const sde::ST_GEO_PTXY& t : targets) {
    SCOPED_TRACE(std::to_string(t.x) + "," + std::to_string(t.y));
    const sde::ST_GEO_PTXY p{t.x + 37, t.y - 211};
    const double d = Dist(p, t);
    ASSERT_GT(d, 200.0);
    CArriveChecker onTarget(0.0);
    EXPECT_TRUE(onTarget.Test(t, t));
    EXPECT_FALSE(onTarget.Test(p, t));
    CArriveChecker arrive(d);
    EXPECT_TRUE(arrive.Test(p, t));
    arrive.SetDistance(std::nextafter(d, 0.0));
    EXPECT_FALSE(arrive.Test(p, t));
  }
  CDepartChecker depart(20.0);
  __CNaviData data;
  EXPECT_FALSE(depart.Test(data)) << "no cross-track distance";
  for (double side : {1.0, -1.0}) {
    data.XTK.Set(side * 20.0);
    EXPECT_TRUE(depart.Test(data)) << side;
    data.XTK.Set(side * std::nextafter(20.0, 0.0));
    EXPECT_FALSE(depart.Test(data)) << side;
  }
}

// One fix of a table: where, how fast, which way, after how many seconds,
// and what it must give.
struct Step {
  const char* legend;
  Offset at;
  double speed, course;
  int advance;  // seconds before this fix
  int code;
  int eteValid;  // −1: not checked
  double xtk;    // NaN: not checked
};

const double kNone = std::nan("");

void RunSteps(CNaviLeg& leg, const std::vector<Step>& steps, void (*extra)(const Step&, const __CNaviData&)) {
  __CNaviData data;
  for (const Step& s : steps) {
    platform::clock::AdvanceMs(static_cast<uint64_t>(s.advance) * 1000);
    const int code = Feed(leg, data, s.at, s.speed, s.course);
    EXPECT_EQ(code, s.code) << s.legend;
    EXPECT_EQ(leg.GetLegState(), s.code) << s.legend;
    if (s.eteValid >= 0) {
      EXPECT_EQ(data.ETE.IsValid(), s.eteValid) << s.legend;
    }
    if (!std::isnan(s.xtk)) {
      EXPECT_NEAR(data.XTK.GetValue(), s.xtk, 1.5) << s.legend;
    }
    if (extra) extra(s, data);
  }
}

// A point destination 1 km north of the start, arrive and depart 20 m.
TEST_F(NaviTest, PointStrategyOverAWalk) {
  CArriveChecker arrive(20.0);
  CDepartChecker depart(20.0);
  CPointLeg leg(&arrive, &depart);
  leg.Init(MapPt({0, 0}), MapPt({0, 1000}), L"hut");
  EXPECT_STREQ(leg.GetCurDesName(), L"hut");
  EXPECT_EQ(leg.GetCurIndex(), -1);
  const std::vector<Step> steps = {
      {"on the leg, heading for the target", {0, 100}, 1.5, 0.0, 0, 1, 1, 0.0},
      {"standing still: no time", {0, 200}, 0.0, 0.0, 5, 1, 0, 0.0},
      {"walking away: no time", {0, 300}, 1.5, 180.0, 5, 1, 0, 0.0},
      {"10 m right of the leg", {10, 500}, 1.5, 0.0, 5, 1, 1, 10.0},
      {"30 m left of the leg: off course", {-30, 600}, 1.5, 0.0, 5, 6, 1, -30.0},
      {"inside the arrive distance", {0, 990}, 1.5, 0.0, 5, 3, 1, 0.0},
      {"still inside: arrival is told once", {0, 995}, 1.5, 0.0, 5, 1, 1, 0.0},
  };
  RunSteps(leg, steps, [](const Step& s, const __CNaviData& d) {
    EXPECT_TRUE(d.Dis.IsValid() && d.NonceDis.IsValid() && d.BRG.IsValid() && d.Turn.IsValid()) << s.legend;
    EXPECT_EQ(d.Dis.GetValue(), d.NonceDis.GetValue()) << s.legend;
    EXPECT_FALSE(d.Course.IsValid() || d.CTS.IsValid() || d.StartDis.IsValid()) << s.legend;
    const double vmg = s.speed * std::cos(d.Turn.GetValue() / 180.0 * kPi);
    EXPECT_NEAR(d.VMG.GetValue(), vmg, 1e-9) << s.legend;
    if (d.ETE.IsValid()) {
      EXPECT_EQ(d.ETE.GetValue(), static_cast<uint32_t>(d.NonceDis.GetValue() / d.VMG.GetValue()))
          << s.legend;
    }
    if (s.course == 180.0) {
      EXPECT_LT(d.VMG.GetValue(), 0.0) << s.legend;
    }
  });
}

TEST_F(NaviTest, ArrivalOnTheFirstFix) {
  CArriveChecker arrive(20.0);
  CDepartChecker depart(20.0);
  CPointLeg point(&arrive, &depart);
  point.Init(MapPt({0, 0}), MapPt({0, 10}), nullptr);
  EXPECT_STREQ(point.GetCurDesName(), L"") << "a null name is empty";
  __CNaviData data;
  EXPECT_EQ(Feed(point, data, {0, 0}, 0.0, 0.0), 3);
  EXPECT_EQ(Feed(point, data, {0, 1}, 0.0, 0.0), 1);

  std::unique_ptr<CGeoLine> line = MakeLine({{0, 5}, {0, 500}});
  CLineLeg leg(&arrive, &depart);
  leg.Init(MapPt({0, 0}), line.get(), 1);
  EXPECT_EQ(Feed(leg, data, {0, 500}, 0.0, 0.0), 3) << "at the last point at once";
  EXPECT_EQ(Feed(leg, data, {0, 499}, 0.0, 0.0), 1);
}

// Off course without interruption for ten minutes, a fix every 30 s: 6 at
// 0, 300 and 600 s, 1 (point) or 4 (line, next point nearer) between.  A
// clock set back an hour in the middle changes nothing.
TEST_F(NaviTest, OffCourseRepeatsEveryFiveMinutesWhateverTheClock) {
  std::unique_ptr<CGeoLine> line = MakeLine({{0, 0}, {0, 2000}, {60, 200}});
  for (int setBack : {0, 1}) {
    for (int kind : {0, 1}) {
      SCOPED_TRACE(std::string(kind ? "line" : "point") + (setBack ? ", clock set back" : ""));
      CArriveChecker arrive(20.0);
      CDepartChecker depart(20.0);
      CPassChecker pass;
      CPointLeg point(&arrive, &depart);
      point.Init(MapPt({0, 0}), MapPt({0, 2000}), nullptr);
      CLineLeg along(&arrive, &depart);
      along.SetPassChecker(&pass);
      along.Init(MapPt({0, 0}), line.get(), 1);
      CNaviLeg& leg = kind ? static_cast<CNaviLeg&>(along) : point;
      std::vector<int> codes;
      __CNaviData data;
      for (int t = 0; t <= 600; t += 30) {
        if (setBack && t == 150) ShiftWallClock(-3600);
        codes.push_back(Feed(leg, data, {50, 100.0 + t}, 1.0, 0.0));
        AdvanceSeconds(30);
      }
      const int between = kind ? 4 : 1;
      for (size_t i = 0; i < codes.size(); ++i) {
        const int t = static_cast<int>(i) * 30;
        EXPECT_EQ(codes[i], t % 300 == 0 ? 6 : between) << "at " << t << " s";
      }
    }
  }
}

// A line followed from its first point: the first leg starts at the given
// start point (its course is the start → point 0 bearing), StartDis is the
// distance to the target; every point is reached in order, the last once.
TEST_F(NaviTest, LineStrategyReachesEveryPointInOrder) {
  const std::vector<Offset> pts = {{0, 300}, {0, 600}, {200, 800}, {200, 1100}};
  std::unique_ptr<CGeoLine> line = MakeLine(pts);
  CArriveChecker arrive(20.0);
  CDepartChecker depart(50.0);
  CPassChecker pass;
  CLineLeg leg(&arrive, &depart);
  leg.SetPassChecker(&pass);
  const sde::ST_GEO_PTXY start = MapPt({-150, 0});
  leg.Init(start, line.get(), 0);
  EXPECT_STREQ(leg.GetName(), L"walk");
  EXPECT_STREQ(leg.GetCurDesName(), L"P0");

  __CNaviData data;
  ASSERT_EQ(Feed(leg, data, {-100, 100}, 1.2, 30.0), 1);
  const sde::ST_GEO_PTXY pos = leg.GetPosition();
  EXPECT_NEAR(data.Course.GetValue(), Az(start, MapPt(pts[0])), 1e-4) << "first leg from the start point";
  EXPECT_GT(data.Course.GetValue(), 20.0f);
  EXPECT_NEAR(data.CTS.GetValue(), navileg::NormaliseAngle(data.BRG.GetValue() - data.Course.GetValue()),
              1e-4);
  EXPECT_EQ(data.StartDis.GetValue(), data.NonceDis.GetValue());
  const double rest = Dist(MapPt(pts[0]), MapPt(pts[1])) + Dist(MapPt(pts[1]), MapPt(pts[2])) +
                      Dist(MapPt(pts[2]), MapPt(pts[3]));
  EXPECT_NEAR(data.Dis.GetValue(), Dist(pos, MapPt(pts[0])) + rest, 1e-6);
  ASSERT_TRUE(data.ETE.IsValid() && data.NonceETE.IsValid());
  EXPECT_EQ(data.ETE.GetValue(), static_cast<uint32_t>(data.Dis.GetValue() / data.VMG.GetValue()));

  const std::vector<std::pair<Offset, int>> walk = {{{0, 295}, 2},    {{0, 400}, 1},    {{0, 598}, 2},
                                                    {{100, 700}, 1},  {{199, 801}, 2},  {{200, 1000}, 1},
                                                    {{200, 1090}, 3}, {{200, 1095}, 1}, {{200, 1100}, 1}};
  std::vector<int> indexes;
  for (const auto& w : walk) {
    EXPECT_EQ(Feed(leg, data, w.first, 1.2, 0.0), w.second) << w.first.east << "," << w.first.north;
    indexes.push_back(leg.GetCurIndex());
  }
  EXPECT_EQ(indexes, (std::vector<int>{1, 1, 2, 2, 3, 3, 3, 3, 3}));
  EXPECT_STREQ(leg.GetCurDesName(), L"P3");
}

// Started at index k > 0 the first leg runs from point k − 1: course, XTK
// and StartDis are those of that leg, not of the given start point.
TEST_F(NaviTest, LineStartedInsideBeginsAtThePointBefore) {
  const std::vector<Offset> pts = {{0, 0}, {0, 500}, {500, 500}, {500, 1000}};
  std::unique_ptr<CGeoLine> line = MakeLine(pts);
  CArriveChecker arrive(20.0);
  CDepartChecker depart(1000.0);
  CLineLeg leg(&arrive, &depart);
  leg.Init(MapPt({-3000, -3000}), line.get(), 2);
  __CNaviData data;
  Feed(leg, data, {250, 540}, 1.0, 90.0);
  EXPECT_NEAR(data.Course.GetValue(), Az(MapPt(pts[1]), MapPt(pts[2])), 1e-4);
  EXPECT_NEAR(data.XTK.GetValue(), 40.0, 1.5);
  EXPECT_NEAR(data.StartDis.GetValue(), Dist(MapPt(pts[1]), leg.GetPosition()), 1e-9);
  EXPECT_NEAR(data.Dis.GetValue(), data.NonceDis.GetValue() + Dist(MapPt(pts[2]), MapPt(pts[3])), 1e-6);

  // Indexes outside the line start at point 0, from the given start point.
  for (int index : {4, -3}) {
    CLineLeg other(&arrive, &depart);
    other.Init(MapPt({-300, 0}), line.get(), index);
    EXPECT_EQ(other.GetCurIndex(), 0) << index;
    Feed(other, data, {-300, 0}, 1.0, 90.0);
    EXPECT_NEAR(data.Course.GetValue(), 90.0, 0.01) << index;
  }
}

// The line is copied when the strategy starts: its owner may free it.
TEST_F(NaviTest, LineStrategyOutlivesItsLine) {
  std::unique_ptr<CGeoLine> line = MakeLine({{0, 100}, {0, 200}});
  CArriveChecker arrive(20.0);
  CDepartChecker depart(20.0);
  CLineLeg leg(&arrive, &depart);
  leg.Init(MapPt({0, 0}), line.get(), 0);
  line.reset();
  __CNaviData data;
  EXPECT_EQ(Feed(leg, data, {0, 100}, 1.0, 0.0), 2);
  EXPECT_STREQ(leg.GetCurDesName(), L"P1");
  EXPECT_STREQ(leg.GetName(), L"walk");
}

// The next-point test compares the converted position with the line's map
// points: where the offset datum applies, the raw fix lies hundreds of
// metres from them.
TEST_F(NaviTest, NextPointTestUsesTheConvertedPosition) {
  const double lat = 39.9, lon = 116.4;
  int cx = 0, cy = 0;
  if (!Gps2mapCord(lon, lat, &cx, &cy, 1)) GTEST_SKIP() << "no offset library beside the tests";
  const sde::ST_GEO_PTXY raw{static_cast<int32_t>(lon * 1e5), static_cast<int32_t>(lat * 1e5)};
  const sde::ST_GEO_PTXY converted{cx, cy};
  ASSERT_GT(Dist(raw, converted), 150.0);
  // 60 m north of the converted position the target, 60 m north of the raw
  // fix the point after it; the leg comes from 200 m south.
  const int32_t north60 = static_cast<int32_t>(60.0 / 1.1112);
  const sde::ST_GEO_PTXY pts[] = {{cx, cy - 3 * north60}, {cx, cy + north60}, {raw.x, raw.y + north60}};
  std::unique_ptr<CGeoLine> line(new CGeoLine());
  for (const sde::ST_GEO_PTXY& p : pts) {
    auto* pt = new CGeoPt();
    pt->SetPoint(p);
    line->Insert(pt, -1);
  }
  CArriveChecker arrive(20.0);
  CDepartChecker depart(20.0);
  CPassChecker pass;
  CLineLeg leg(&arrive, &depart);
  leg.SetPassChecker(&pass);
  leg.Init(pts[0], line.get(), 1);
  __CNaviData data;
  EXPECT_EQ(Feed(leg, data, lon, lat, 1.0, 0.0), 1);
  EXPECT_TRUE(pass.Test(raw, pts, 3, 1)) << "the raw fix would have said the next point is nearer";
}

}  // namespace
