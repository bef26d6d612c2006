/*
 * GeoLine_test.cpp — segments, nearest points, intersections and the
 * integer polygon test, against brute-force and exact integer references
 * over random cases in all four quadrants of the globe.
 */
#include "sde/GeoLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"

namespace {

using sde::ST_GEO_PTXY;

const ST_GEO_PTXY kCentres[] = {
    {11640000, 3990000}, {-7400000, -3460000}, {-12200000, 4700000}, {15100000, -3380000}, {0, 0}};

TEST(GeoLine, PointOnLine) {
  struct {
    const char* legend;
    ST_GEO_PTXY p, a, b;
    int want;
  } cases[] = {
      {"own end of a long diagonal", {500000, 700000}, {-1000, -3}, {500000, 700000}, 1},
      {"3 past the end", {13, 0}, {0, 0}, {10, 0}, 1},
      {"4 past the end", {14, 0}, {0, 0}, {10, 0}, 0},
      {"mid point", {5, 5}, {0, 0}, {10, 10}, 1},
      {"cross product just at 1e7", {50100, 50000}, {0, 0}, {100000, 100000}, 1},
      {"cross product above 1e7", {50101, 50000}, {0, 0}, {100000, 100000}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sde::PointOnLine(c.p, c.a, c.b), c.want) << c.legend;
}

TEST(GeoLine, PerpendicularFootAndItsCode) {
  struct {
    const char* legend;
    ST_GEO_PTXY p, a, b, foot;
    unsigned char code;
  } cases[] = {
      {"vertical, within", {7, 5}, {0, 0}, {0, 10}, {0, 5}, 0},
      {"vertical, beyond a", {7, -5}, {0, 0}, {0, 10}, {0, -5}, 2},
      {"vertical downwards, beyond b", {7, -5}, {0, 10}, {0, 0}, {0, -5}, 1},
      {"horizontal, beyond b", {15, 3}, {0, 0}, {10, 0}, {15, 0}, 1},
      {"diagonal, within", {0, 10}, {0, 0}, {10, 10}, {5, 5}, 0},
      {"diagonal, beyond a", {-10, 0}, {0, 0}, {10, 10}, {-5, -5}, 2},
      {"diagonal, at an end", {10, 10}, {0, 0}, {10, 10}, {10, 10}, 0},
  };
  for (const auto& c : cases) {
    ST_GEO_PTXY foot{};
    EXPECT_EQ(sde::DisPointToLine(c.p, c.a, c.b, foot), c.code) << c.legend;
    EXPECT_EQ(foot.x, c.foot.x) << c.legend;
    EXPECT_EQ(foot.y, c.foot.y) << c.legend;
    const ST_GEO_PTXY f2 = sde::DisPointToLine(c.p, c.a, c.b);
    EXPECT_EQ(f2.x, c.foot.x) << c.legend;
    EXPECT_EQ(f2.y, c.foot.y) << c.legend;
  }
}

/* The exact nearest point of a segment, in doubles. */
void ExactNearest(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b, double& x, double& y) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  double t = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  x = a.x + t * dx;
  y = a.y + t * dy;
}

TEST(GeoLine, NearestPointsAgreeWithBruteForce) {
  std::mt19937 rng(11);
  for (const ST_GEO_PTXY& c : kCentres) {
    std::uniform_int_distribution<int> offs(-30000, 30000);
    for (int k = 0; k < 300; ++k) {
      const ST_GEO_PTXY a{c.x + offs(rng), c.y + offs(rng)}, b{c.x + offs(rng), c.y + offs(rng)};
      const ST_GEO_PTXY p{c.x + offs(rng), c.y + offs(rng)};
      double ex, ey;
      ExactNearest(p, a, b, ex, ey);
      const ST_GEO_PTXY n = sde::NearnessPointOnLine(p, a, b);
      ASSERT_LE(std::hypot(n.x - ex, n.y - ey), 2.0) << "segment " << k;

      // The bisection's point lies on the segment (its truncated midpoints
      // drift by up to 2 units per coordinate) and so is never nearer than
      // the exact nearest point by more than that drift.
      ST_GEO_PTXY q;
      const double d = sde::GeoDisPointToLine(p, a, b, q);
      ASSERT_EQ(sde::PointOnLine(q, a, b), 1) << "segment " << k;
      ASSERT_GE(d, std::hypot(p.x - ex, p.y - ey) - 2.9) << "segment " << k;

      // A polyline of random segments: the perpendicular-foot search finds the
      // metres to the exact nearest point up to the truncation of map units.
      std::vector<ST_GEO_PTXY> line{a, b};
      for (int j = 0; j < 4; ++j) line.push_back(ST_GEO_PTXY{c.x + offs(rng), c.y + offs(rng)});
      double best = 1e300;
      for (size_t j = 0; j + 1 < line.size(); ++j) {
        ExactNearest(p, line[j], line[j + 1], ex, ey);
        best = std::min(best, sde::CalcDist(p.x, p.y, ex, ey));
      }
      double got = 0;
      ST_GEO_PTXY at{};
      int seg = -1;
      sde::GetNearPoint(line.data(), int(line.size()), p, got, at, seg);
      ASSERT_GE(seg, 0);
      ASSERT_NEAR(got, best, 4.0) << "polyline " << k;
      ASSERT_NEAR(sde::CalcDist(p.x, p.y, at.x, at.y), got, 1e-6);
    }
  }
}

TEST(GeoLine, PolylineDistances) {
  const ST_GEO_PTXY line[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  ST_GEO_PTXY q{-1, -1};
  int seg = -1;
  // (50, 50) is 50 units from three segments: the first of them wins.
  EXPECT_NEAR(sde::GeoDisPointToPolyLine(line, 4, {50, 50}, q, seg), 50.0, 1.0);
  EXPECT_EQ(seg, 0);
  EXPECT_NEAR(sde::GeoDisPointToPolyLine(line, 4, {120, 60}), 20.0, 1.0);
  seg = -7;
  EXPECT_EQ(sde::GeoDisPointToPolyLine(line, 1, {1, 1}, q, seg), 999999999.0);
  EXPECT_EQ(seg, -7) << "nothing taken, nothing written";

  double d = 0;
  // Tolerance in units for the search square, compared with metres.
  EXPECT_EQ(sde::GeoDisPointToPolyLine(line, 4, {110, 50}, d, q, seg, 20), 1);
  EXPECT_EQ(seg, 1);
  EXPECT_NEAR(d, sde::CalcDist(110, 50, q.x, q.y), 1e-9);
  EXPECT_EQ(sde::GeoDisPointToPolyLine(line, 4, {150, 50}, d, q, seg, 20), 0) << "outside the square";
  EXPECT_EQ(d, 999999999.0);

  // GetNearPoint on one segment: the foot on it, else the nearer end.
  const ST_GEO_PTXY one[] = {{0, 0}, {100, 0}};
  sde::GetNearPoint(one, 2, {40, 30}, d, q, seg);
  EXPECT_EQ(q.x, 40);
  EXPECT_EQ(q.y, 0);
  EXPECT_EQ(seg, 0);
  sde::GetNearPoint(one, 2, {150, 30}, d, q, seg);
  EXPECT_EQ(q.x, 100);
  EXPECT_EQ(sde::GetNearPoint(one, 2, {40, 30}, d, q, seg, 20), 0) << "the foot is 30 units away";
  EXPECT_EQ(sde::GetNearPoint(one, 2, {40, 10}, d, q, seg, 20), 1);
  EXPECT_EQ(q.x, 40);
}

TEST(GeoLine, PointsAlongALine) {
  const ST_GEO_PTXY two[] = {{0, 0}, {101, -51}};
  ST_GEO_PTXY out[4] = {};
  ASSERT_EQ(sde::GetPointsOnLine(two, 2, 1, out), 1);
  EXPECT_EQ(out[0].x, 50);
  EXPECT_EQ(out[0].y, -25) << "midpoint, truncated toward zero";

  const ST_GEO_PTXY bent[] = {{0, 0}, {40, 0}, {40, 40}};
  ASSERT_EQ(sde::GetPointsOnLine(bent, 3, 3, out), 1);
  const int want[3][2] = {{20, 0}, {40, 0}, {40, 20}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].x, want[i][0]) << i;
    EXPECT_EQ(out[i].y, want[i][1]) << i;
  }

  // A line of zero length used to step forever; every point is its start.
  const ST_GEO_PTXY still[] = {{-7400000, -3460000}, {-7400000, -3460000}};
  ASSERT_EQ(sde::GetPointsOnLine(still, 2, 2, out), 1);
  EXPECT_EQ(out[1].x, -7400000);

  double x, y;
  sde::GetPointOnArc(1.0, 2.0, 3.0, 6.0, 0.25, x, y);
  EXPECT_DOUBLE_EQ(x, 1.5);
  EXPECT_DOUBLE_EQ(y, 3.0);
  sde::tagMPOINT m;
  sde::GetPointOnArc(sde::tagMPOINT{0, 0}, sde::tagMPOINT{-7, 7}, 0.5, m);
  EXPECT_EQ(m.x, -3);
  EXPECT_EQ(m.y, 3);
}

TEST(GeoLine, SideAndDirectionClass) {
  EXPECT_EQ(sde::PointSide(0, 0, 10, 0, 5, 5), -1);
  EXPECT_EQ(sde::PointSide(0, 0, 10, 0, 5, -5), 1);
  EXPECT_EQ(sde::PointSide(0, 0, 10, 0, 20, 0), 0);
  // On the line y = x through the whole int range, one unit off it: the two
  // products differ by about 4e9 out of 1.8e19, beyond a double's precision.
  EXPECT_EQ(sde::PointSide(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX - 1, INT_MAX), -1);
  EXPECT_EQ(sde::PointSide(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX - 1), 1);

  struct {
    int dx, dy, want;
  } dirs[] = {{10, 10, 1},  {10, -16, 1}, {10, -17, 0}, {-10, 18, 1},
              {-10, 17, 0}, {0, 5, 1},    {-5, -5, 0},  {0, -5, 0}};
  for (const auto& d : dirs)
    EXPECT_EQ(sde::IsForwardDir(100, 100, 100 + d.dx, 100 + d.dy), d.want) << d.dx << "," << d.dy;
}

TEST(GeoLine, LineIntersections) {
  struct {
    const char* legend;
    double s[8];
    int mode, want;
    double x, y;
  } cases[] = {
      {"crossing diagonals", {0, 0, 10, 10, 0, 10, 10, 0}, 1, 1, 5, 5},
      {"parallel slopes", {0, 0, 10, 10, 0, 1, 10, 11}, 1, 0, 0, 0},
      {"two verticals", {0, 0, 0, 10, 0, 2, 0, 5}, 1, 0, 0, 0},
      {"vertical ends on the other segment", {5, 0, 5, 10, 0, 10, 10, 10}, 1, 0, 5, 10},
      {"diagonal ends on the other segment", {0, 0, 5, 10, 0, 10, 10, 10}, 1, 1, 5, 10},
      {"beyond segment 1, mode 1", {0, 0, 1, 1, 0, 10, 10, 0}, 1, 0, 5, 5},
      {"beyond segment 1, mode 2", {0, 0, 1, 1, 0, 10, 10, 0}, 2, 1, 5, 5},
      {"unknown mode", {0, 0, 10, 10, 0, 10, 10, 0}, 3, 0, 5, 5},
  };
  for (const auto& c : cases) {
    double x = -1, y = -1;
    EXPECT_EQ(sde::GetIntersectedPoint(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.s[6], c.s[7], x, y,
                                       c.mode),
              c.want)
        << c.legend;
    if (c.want || c.x || c.y) {
      EXPECT_DOUBLE_EQ(x, c.x) << c.legend;
      EXPECT_DOUBLE_EQ(y, c.y) << c.legend;
    }
  }

  // The tolerant variant: a nearly vertical segment counts as vertical and
  // its range is widened by 2.
  double x, y;
  EXPECT_EQ(sde::GetInterPoint(0, 0, 100, 100, 50.5, 0, 50, 48, x, y, 1), 1);
  EXPECT_DOUBLE_EQ(x, 50);
  EXPECT_DOUBLE_EQ(y, 50) << "2 beyond the vertical segment's end is accepted";
  EXPECT_EQ(sde::GetInterPoint(0, 0, 100, 100, 50.5, 0, 50, 47, x, y, 1), 0);
  EXPECT_EQ(sde::GetInterPoint(0, 0, 10, 0.5, 0, 3, 10, 3.5, x, y, 1), 0) << "both horizontal";
  sde::tagMPOINT m{9, 9};
  EXPECT_EQ(sde::GetInterPoint({0, 0}, {9, 3}, {0, 3}, {9, 0}, m, 2), 1);
  EXPECT_EQ(m.x, 5) << "4.5 rounds away from zero";
  EXPECT_EQ(m.y, 2);
}

/* Segment intersection by orientations with collinear overlap, the textbook
 * formulation in 128-bit integers. */
int Orient(ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY c) {
  const __int128 v = (__int128)(b.x - a.x) * (c.y - a.y) - (__int128)(b.y - a.y) * (c.x - a.x);
  return (v > 0) - (v < 0);
}
bool OnSeg(ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}
bool SegmentsMeet(ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY c, ST_GEO_PTXY d) {
  const int o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
  if (o1 != o2 && o3 != o4 && o1 * o2 <= 0 && o3 * o4 <= 0) return true;
  return (o1 == 0 && OnSeg(a, b, c)) || (o2 == 0 && OnSeg(a, b, d)) || (o3 == 0 && OnSeg(c, d, a)) ||
         (o4 == 0 && OnSeg(c, d, b));
}

TEST(GeoLine, SegmentMeetingMatchesExactReference) {
  std::mt19937 rng(5);
  int met = 0;
  for (const ST_GEO_PTXY& c : kCentres) {
    // A small grid makes touching, collinear and overlapping cases common.
    std::uniform_int_distribution<int> g(-4, 4);
    for (int k = 0; k < 4000; ++k) {
      const int s = (k % 2) ? 1 : 9000;
      auto pt = [&] { return ST_GEO_PTXY{c.x + g(rng) * s, c.y + g(rng) * s}; };
      const ST_GEO_PTXY a = pt(), b = pt(), p = pt(), q = pt();
      const bool want = SegmentsMeet(a, b, p, q);
      ASSERT_EQ(sde::LineToLine(a, b, p, q), want ? 1 : 0)
          << a.x << "," << a.y << " " << b.x << "," << b.y << " / " << p.x << "," << p.y << " " << q.x << ","
          << q.y;
      met += want;
    }
  }
  EXPECT_GT(met, 1000);
}

TEST(GeoLine, RectangleCrossings) {
  ST_GEO_PTXY out[4];
  const ST_GEO_PTXY through[] = {{-5, 5}, {15, 5}};
  ASSERT_EQ(sde::GetRectCrossPoints(through, 0, 0, 10, 10, out), 2);
  EXPECT_EQ(out[0].x, 0) << "left edge first";
  EXPECT_EQ(out[1].x, 10);
  EXPECT_EQ(out[1].y, 5);
  const ST_GEO_PTXY beside[] = {{-5, -5}, {-1, 20}};
  EXPECT_EQ(sde::GetRectCrossPoints(beside, 0, 0, 10, 10, out), 0);
  const ST_GEO_PTXY in[] = {{2, 2}, {2, 20}};
  ASSERT_EQ(sde::GetRectCrossPoints(in, 0, 0, 10, 10, out), 1);
  EXPECT_EQ(out[0].y, 10);
  const ST_GEO_PTXY corner[] = {{-5, -5}, {5, 5}};
  EXPECT_EQ(sde::GetRectCrossPoints(corner, 0, 0, 10, 10, out), 0) << "corners are not crossings";
}

/* Exact even-odd answer of a closed ring, or -1 when p is where the integer
 * test's on-edge tolerance decides: on or near an edge. */
int ExactRing(ST_GEO_PTXY p, const std::vector<ST_GEO_PTXY>& ring) {
  bool inside = false;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const ST_GEO_PTXY a = ring[i], b = ring[i + 1];
    const double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    const double cross =
        (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x);
    const ST_GEO_PTXY lo{std::min(a.x, b.x) - 4, std::min(a.y, b.y) - 4};
    const ST_GEO_PTXY hi{std::max(a.x, b.x) + 4, std::max(a.y, b.y) + 4};
    if (std::fabs(cross) <= 1e7 + 10 * len && OnSeg(lo, hi, p)) return -1;
    if ((a.y > p.y) != (b.y > p.y)) {
      const __int128 lhs = (__int128)(p.x - a.x) * (b.y - a.y), rhs = (__int128)(p.y - a.y) * (b.x - a.x);
      if ((b.y > a.y) ? lhs < rhs : lhs > rhs) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

TEST(GeoLine, IntegerPolygonTestMatchesExactReferenceAnywhereOnTheGlobe) {
  std::mt19937 rng(3);
  int checked = 0, inside = 0;
  for (const ST_GEO_PTXY& c : kCentres) {
    std::uniform_int_distribution<int> count(3, 10), offs(-60000, 60000);
    for (int poly = 0; poly < 80; ++poly) {
      std::vector<ST_GEO_PTXY> ring(count(rng));
      for (auto& q : ring) q = ST_GEO_PTXY{c.x + offs(rng), c.y + offs(rng)};
      ring.push_back(ring[0]);
      for (int k = 0; k < 50; ++k) {
        const ST_GEO_PTXY p{c.x + offs(rng), c.y + offs(rng)};
        const int want = ExactRing(p, ring);
        if (want < 0) continue;
        ASSERT_EQ(sde::PointInPoly(p, ring.data(), int(ring.size())), want)
            << "centre " << c.x << "," << c.y << " polygon " << poly << " point " << k;
        ++checked;
        inside += want;
      }
    }
  }
  EXPECT_GT(checked, 15000);
  EXPECT_GT(inside, checked / 10);
}

TEST(GeoLine, IntegerPolygonTestIsExactForVerticesNearTheRay) {
  // A notch whose floor (500,505)-(300,503) lies 3 to 5 units above the
  // point: its edges do not reach the point's level, so the point is inside.
  // Counting every edge with an end within 10 units as a crossing said 0.
  const ST_GEO_PTXY notch[] = {{0, 0}, {1000, 0}, {1000, 1000}, {500, 505}, {300, 503}, {0, 1000}, {0, 0}};
  EXPECT_EQ(sde::PointInPoly({600, 500}, notch, 7), 1);
  EXPECT_EQ(sde::PointInPoly({600, 506}, notch, 7), 1);
  EXPECT_EQ(sde::PointInPoly({400, 520}, notch, 7), 0) << "inside the notch";

  // Random rings whose vertices crowd the point's level, all over the globe.
  std::mt19937 rng(11);
  int checked = 0, inside = 0;
  for (const ST_GEO_PTXY& c : kCentres) {
    std::uniform_int_distribution<int> count(3, 9), offs(-60000, 60000), band(-12, 12), pick(0, 2);
    for (int poly = 0; poly < 200; ++poly) {
      const ST_GEO_PTXY p{c.x + offs(rng), c.y + offs(rng)};
      std::vector<ST_GEO_PTXY> ring(count(rng));
      for (auto& q : ring) q = ST_GEO_PTXY{c.x + offs(rng), pick(rng) ? p.y + band(rng) : c.y + offs(rng)};
      ring.push_back(ring[0]);
      const int want = ExactRing(p, ring);
      if (want < 0) continue;
      ASSERT_EQ(sde::PointInPoly(p, ring.data(), int(ring.size())), want)
          << "centre " << c.x << "," << c.y << " polygon " << poly;
      ++checked;
      inside += want;
    }
  }
  EXPECT_GT(checked, 500);
  EXPECT_GT(inside, checked / 10);
}

TEST(GeoLine, SegmentBoxesHoldBeyondTheGlobe) {
  // Collinear segments that do not meet, beyond +-90 deg and +-360 deg: a box
  // grown from the empty rectangle reached back to 90 deg (or 360 deg) and
  // made them meet.
  const struct {
    const char* legend;
    ST_GEO_PTXY a, b, c, d;
  } cases[] = {
      {"north of 90", {0, 10000000}, {0, 10000100}, {0, 10000200}, {0, 10000300}},
      {"south of -90", {0, -10000000}, {0, -10000100}, {0, -10000200}, {0, -10000300}},
      {"east of 360", {40000000, 0}, {40000100, 0}, {40000200, 0}, {40000300, 0}},
      {"west of -360", {-40000000, 0}, {-40000100, 0}, {-40000200, 0}, {-40000300, 0}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(sde::LineToLine(k.a, k.b, k.c, k.d), 0) << k.legend;
    EXPECT_EQ(sde::LineToLine(k.a, k.c, k.b, k.d), 1) << k.legend << ", overlapping";
  }
  sde::ST_GEO_RECT r;
  const ST_GEO_PTXY far[] = {{40000000, 10000000}};
  sde::CalcRect(far, 1, r);
  EXPECT_EQ(r.left, 40000000);
  EXPECT_EQ(r.right, 40000000);
  EXPECT_EQ(r.top, 10000000);
  EXPECT_EQ(r.bottom, 10000000);
}

TEST(GeoLine, IntegerPolygonTestWestAndSouthOfZero) {
  // A square around Buenos Aires: the test ray used to end at x = -180
  // units, east of the polygon, and answered every point wrongly.
  const ST_GEO_PTXY ring[] = {{-7500000, -3500000},
                              {-7300000, -3500000},
                              {-7300000, -3400000},
                              {-7500000, -3400000},
                              {-7500000, -3500000}};
  EXPECT_EQ(sde::PointInPoly({-7400000, -3460000}, ring, 5), 1);
  EXPECT_EQ(sde::PointInPoly({-7200000, -3460000}, ring, 5), 0);
  EXPECT_EQ(sde::PointInPoly({-7600000, -3460000}, ring, 5), 0) << "left of the polygon";
  EXPECT_EQ(sde::PointInPoly({-7300000, -3450000}, ring, 5), 1) << "on an edge";
  // A ray through a vertex counts it once.
  const ST_GEO_PTXY diamond[] = {{0, -100}, {100, 0}, {0, 100}, {-100, 0}, {0, -100}};
  EXPECT_EQ(sde::PointInPoly({50, 0}, diamond, 5), 1);
  EXPECT_EQ(sde::PointInPoly({150, 0}, diamond, 5), 0);
  EXPECT_EQ(sde::PointInPoly({0, 0}, nullptr, 5), 0);
}

}  // namespace
