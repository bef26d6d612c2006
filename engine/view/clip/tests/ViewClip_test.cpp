/*
 * Clippers and fixed-point helpers of the map view: checked against a
 * straightforward per-edge clipper written here, against Shapely's
 * intersection areas (tests/data/clip_areas.txt, made by
 * tools/clip-reference/make_areas.py) and against the C library's atan2.
 */
#include "sde/ViewClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sde/CMTempBuf.h"
#include "sde/EngineHeap.h"
#include "view/clip/tests/RefClipper.h"

namespace {

using sde::CMPointBVector;

using namespace refclip;

/* ---- Calling the eight clippers on one input. ---- */

Pts FromList(const CMPointBVector& v, int n) {
  Pts r;
  for (int i = 0; i < n; ++i) r.push_back({v[i].x, v[i].y});
  return r;
}

// Clears the list first, so a list that was used before can be refilled.
void ToList(const Pts& in, CMPointBVector* v) {
  v->remove_all();
  for (const P& p : in) v->add(sde::ClipPoint(p.x, p.y));
}

// The order matters: EdgeCases recognises polygon clippers by a value of at least kPolygonArray.
enum Clipper { kLineList, kLineArray, kPolygonArray, kPolygonList };

/* Runs the clipper of that container on the map or view rectangle; returns
 * its result flag and the points it wrote. */
int RunClipper(Clipper c, bool map, const Pts& in, const RefRect& r, Pts* out) {
  std::vector<sde::ST_GEO_PTXY> geo;
  std::vector<sde::tagMPOINT> scr;
  for (const P& p : in) {
    geo.push_back({p.x, p.y});
    scr.push_back({p.x, p.y});
  }
  CMPointBVector list, result;
  ToList(in, &list);
  const int n = static_cast<int>(in.size());
  // The count starts at -1, a value no list size matches, so a clipper that returns without
  // setting it fails the size check below, on failure as well as on success.
  int count = -1, ok = 0;
  switch (c) {
    case kLineList:
      ok = map ? sde::ClipLineGeo(list, n, r.left, r.top, r.right, r.bottom, result, &count)
               : sde::ClipLineScr(list, n, r.left, r.top, r.right, r.bottom, result, &count);
      break;
    case kLineArray:
      ok = map ? sde::ClipLineArrayGeo(geo.data(), n, r.left, r.top, r.right, r.bottom, result, &count)
               : sde::ClipLineArrayScr(scr.data(), n, r.left, r.top, r.right, r.bottom, result, &count);
      break;
    case kPolygonArray:
      ok = map ? sde::ClipPolygonGeo(geo.data(), n, r.left, r.top, r.right, r.bottom, result, &count)
               : sde::ClipPolygonScr(scr.data(), n, r.left, r.top, r.right, r.bottom, result, &count);
      break;
    case kPolygonList:
      ok = map ? sde::ClipPolygonListGeo(list, n, r.left, r.top, r.right, r.bottom, result, &count)
               : sde::ClipPolygonListScr(list, n, r.left, r.top, r.right, r.bottom, result, &count);
      break;
  }
  // The result list is new for each call, so after a failed clipping both sides must be 0.
  EXPECT_EQ(static_cast<unsigned>(count), result.size());
  *out = FromList(result, static_cast<int>(result.size()));
  return ok;
}

/* A seeded random case: a rectangle and points around it, some on its
 * edge lines and, for polylines, some breaks. */
struct RandomCase {
  RefRect rect;
  Pts pts;
};

// The rectangle is at least 50 units wide and high, and points reach up to 120 units beyond it,
// which mixes inside, outside and crossing segments. Polygons get at least three points, so they
// aren't rejected for their input count.
RandomCase MakeCase(std::mt19937& rng, bool map, bool polygon) {
  std::uniform_int_distribution<int> lo(-50, 50), hi(100, 200), n(polygon ? 3 : 1, 14), pct(0, 99);
  RandomCase c;
  const int l = lo(rng), r = hi(rng), a = lo(rng), b = hi(rng);
  // The larger y is the top of a map rectangle and the bottom of a view rectangle.
  c.rect = map ? RefRect{l, b, r, a, true} : RefRect{l, a, r, b, false};
  std::uniform_int_distribution<int> xs(l - 120, r + 120), ys(a - 120, b + 120);
  const int count = n(rng);
  for (int i = 0; i < count; ++i) {
    // One draw picks the kind of point: 0 to 9 a break (polylines only), 10 to 19 on the left or
    // right edge line, 20 to 29 on the top or bottom one, the rest anywhere. Points on the lines
    // test that the border counts as inside.
    const int k = pct(rng);
    if (!polygon && k < 10) {
      c.pts.push_back(kBreak);
      continue;
    }
    // Braces evaluate their items from left to right, so x is drawn before y and a seed gives the
    // same case on each run.
    P p{xs(rng), ys(rng)};
    if (k >= 10 && k < 20) p.x = (k & 1) ? l : r;
    if (k >= 20 && k < 30) p.y = (k & 1) ? a : b;
    c.pts.push_back(p);
  }
  return c;
}

TEST(ViewClip, ClippersMatchTheReferenceClipperPointForPoint) {
  std::mt19937 rng(4711);
  int succeeded = 0, failed = 0;
  for (int i = 0; i < 4000; ++i) {
    // The two lowest bits of i choose the rectangle kind and the shape, so each of the four
    // combinations gets 1000 cases.
    const bool map = i & 1, polygon = (i >> 1) & 1;
    const RandomCase c = MakeCase(rng, map, polygon);
    Pts expected;
    const bool refOk = RefClip(c.pts, c.rect, polygon, &expected);
    (refOk ? succeeded : failed)++;
    for (Clipper k : polygon ? std::vector<Clipper>{kPolygonArray, kPolygonList}
                             : std::vector<Clipper>{kLineList, kLineArray}) {
      Pts got;
      const int ok = RunClipper(k, map, c.pts, c.rect, &got);
      ASSERT_EQ(refOk, ok != 0) << "case " << i << " clipper " << k;
      if (refOk) {
        // Exact equality is possible because RefCross uses the same single-precision formula and
        // the same rounding of halves as AxisCrossing. Changing the order of operations in one of
        // them can break this test by a unit.
        ASSERT_EQ(expected, got) << "case " << i << " clipper " << k;
      }
    }
  }
  // The random set reaches both outcomes.
  EXPECT_GT(succeeded, 1000);
  // Guards against a generator change that leaves one outcome hardly tested.
  EXPECT_GT(failed, 100);
}

// Shoelace formula. The absolute value makes the direction of the ring irrelevant, and a repeated
// point adds zero, so the extra copies of the last point that the polygon passes write don't
// disturb the area. An empty ring gives 0.
double Area(const Pts& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const P& u = p[i];
    const P& v = p[(i + 1) % p.size()];
    a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
  }
  return std::fabs(a) / 2;
}

/* Rounding a crossing point by up to half a unit along its edge moves the
 * area by up to half a unit times the distance of its neighbours; a crossing
 * of a crossing can be off a little more, hence the factor. */
double RoundingAllowance(const Pts& out, const Pts& in) {
  double allowance = 1.0;
  for (size_t i = 0; i < out.size(); ++i) {
    // A point equal to an input vertex was not rounded and needs no allowance. Any other point is
    // a crossing or a corner: with neighbours 100 units apart it adds 0.5 * 100 + 1 = 51.
    bool vertex = false;
    for (const P& q : in) vertex = vertex || q == out[i];
    if (vertex) continue;
    const P& a = out[(i + out.size() - 1) % out.size()];
    const P& b = out[(i + 1) % out.size()];
    allowance += 0.5 * std::hypot(a.x - b.x, a.y - b.y) + 1.0;
  }
  return allowance;
}

// Each data row holds a kind, the rectangle as left, top, right, bottom, the point count, the
// points and the expected area.
TEST(ViewClip, ClippedPolygonAreasMatchShapely) {
  std::ifstream file(CORVANE_SOURCE_DIR "/engine/view/clip/tests/data/clip_areas.txt");
  ASSERT_TRUE(file.good());
  std::string line;
  int rows = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string kind;
    RefRect view{0, 0, 0, 0, false};
    int n = 0;
    s >> kind >> view.left >> view.top >> view.right >> view.bottom >> n;
    Pts pts(n);
    for (P& p : pts) s >> p.x >> p.y;
    double expected = 0;
    s >> expected;
    // Tests for failed reads, not for the end of input: reading the area as the last item of the
    // line may reach the end and still be valid.
    ASSERT_FALSE(s.fail()) << line;
    ++rows;
    // The same polygon in the view rectangle and, mirrored, in a map one.
    Pts got;
    // A failed clipping means that nothing is left of the polygon, so it is compared as an area of
    // 0.
    if (!RunClipper(kPolygonArray, false, pts, view, &got)) got.clear();
    EXPECT_NEAR(Area(got), expected, RoundingAllowance(got, pts)) << kind << ": " << line;
    Pts mirrored;
    for (const P& p : pts) mirrored.push_back({p.x, -p.y});
    // Negating y turns the view's smaller top into the map's larger one: 0 to 100 downwards
    // becomes 0 to -100. The mirrored polygon has the same area, so one expected value serves
    // both.
    const RefRect map{view.left, -view.top, view.right, -view.bottom, true};
    if (!RunClipper(kPolygonList, true, mirrored, map, &got)) got.clear();
    EXPECT_NEAR(Area(got), expected, RoundingAllowance(got, mirrored)) << kind << " (map): " << line;
  }
  // Without this a truncated or empty data file would pass, as the loop would check little or
  // nothing.
  EXPECT_EQ(120, rows);
}

TEST(ViewClip, EdgeCases) {
  const RefRect view{0, 0, 100, 100, false};
  const RefRect map{0, 100, 100, 0, true};
  const P B = kBreak;
  struct Case {
    const char* legend;
    Clipper clipper;
    bool map;
    Pts in;
    int ok;
    Pts out;
  };
  // The expected points are literals, so these cases also check RefClip's rules. In the first, the
  // way back from (150,50) to (50,60) meets x = 100 half way, at y = 55. The polygon with n + 4
  // points starts with four copies of its last point, one from each pass.
  const Case cases[] = {
      {"leaves and re-enters: two parts at the crossings", kLineArray, false,
       {{50, 50}, {150, 50}, {50, 60}}, 1, {{50, 50}, {100, 50}, B, {100, 55}, {50, 60}}},
      {"consecutive breaks add nothing", kLineList, false,
       {{10, 10}, {20, 20}, B, B, {30, 30}}, 1, {{10, 10}, {20, 20}, B, {30, 30}}},
      {"break after an outside point adds nothing", kLineList, false,
       {{10, 10}, {200, 10}, B, {30, 30}}, 1, {{10, 10}, {100, 10}, B, {30, 30}}},
      {"segment along the edge line is inside", kLineArray, false,
       {{0, 10}, {0, 90}}, 1, {{0, 10}, {0, 90}}},
      {"map rectangle: y above top is outside", kLineArray, true,
       {{50, 50}, {50, 150}}, 1, {{50, 50}, {50, 100}, B}},
      {"only the last edge removes it: success, none", kLineArray, false,
       {{10, 150}, {20, 160}}, 1, {}},
      {"a pass before the last leaves nothing: failure", kLineArray, false,
       {{-10, 50}, {-20, 60}}, 0, {}},
      {"one point inside", kLineList, false, {{5, 5}}, 1, {{5, 5}}},
      {"polygon inside comes back with n + 4 points", kPolygonArray, false,
       {{10, 10}, {20, 10}, {20, 20}}, 1,
       {{20, 20}, {20, 20}, {20, 20}, {20, 20}, {10, 10}, {20, 10}, {20, 20}}},
      {"polygon around the rectangle: its four corners", kPolygonArray, false,
       {{-10, -10}, {110, -10}, {110, 110}, {-10, 110}}, 1,
       {{0, 100}, {0, 0}, {100, 0}, {100, 100}}},
      {"polygon of two points fails", kPolygonArray, false, {{1, 1}, {2, 2}}, 0, {}},
      {"polygon outside: a pass leaves nothing", kPolygonList, true,
       {{-30, 10}, {-20, 10}, {-20, 20}}, 0, {}},
      {"view polygon list, empty: success, none", kPolygonList, false, {}, 1, {}},
      {"map polygon list, empty: failure", kPolygonList, true, {}, 0, {}},
      {"polyline, empty: failure", kLineList, false, {}, 0, {}},
  };
  for (const Case& c : cases) {
    Pts got;
    const int ok = RunClipper(c.clipper, c.map, c.in, c.map ? map : view, &got);
    EXPECT_EQ(c.ok, ok != 0) << c.legend;
    if (c.ok) {
      EXPECT_EQ(c.out, got) << c.legend;
    }
    Pts ref;
    // RefClip fails on empty input, while the view polygon list clipper accepts it, so the empty
    // polygon lists are left out of this comparison.
    if (c.clipper != kPolygonList || !c.in.empty()) {
      EXPECT_EQ(c.ok != 0, RefClip(c.in, c.map ? map : view, c.clipper >= kPolygonArray, &ref)) << c.legend;
    }
  }
}

TEST(ViewClip, FailureLeavesTheOutputAndSuccessMayReuseTheInputList) {
  CMPointBVector list, out;
  // The point (7,7) and the count 99 are markers: after the failed call the count must be 0 and
  // the list must still hold its point.
  out.add(sde::ClipPoint(7, 7));
  int count = 99;
  const sde::tagMPOINT two[] = {{1, 1}, {2, 2}};
  EXPECT_EQ(0, sde::ClipPolygonScr(two, 2, 0, 0, 10, 10, out, &count));
  EXPECT_EQ(0, count);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(7, out[0].x);

  // The input list as the output; a count beyond the list fails.
  ToList({{-5, 5}, {5, 5}, {15, 5}}, &list);
  // The count 4 exceeds the three points of the list. The call must leave the list alone, because
  // the next one clips the same points.
  EXPECT_EQ(0, sde::ClipLineScr(list, 4, 0, 0, 10, 10, list, &count));
  ASSERT_EQ(1, sde::ClipLineScr(list, 3, 0, 0, 10, 10, list, &count));
  // The left edge turns (-5,5) into (0,5), the right edge turns (15,5) into (10,5) and adds the
  // break for leaving.
  EXPECT_EQ((Pts{{0, 5}, {5, 5}, {10, 5}, kBreak}), FromList(list, count));
  sde::ReleaseClipBuffers();
  // Clips the previous result again after its scratch lists were freed. All its points lie inside
  // or on the border and the break follows an inside point, so the same four entries come back.
  ASSERT_EQ(1, sde::ClipLineScr(list, count, 0, 0, 10, 10, list, &count));
  EXPECT_EQ(4, count);
}

TEST(ViewClip, ConcurrentClippingsGiveTheSingleThreadResults) {
  std::mt19937 rng(99);
  std::vector<RandomCase> cases;
  for (int i = 0; i < 800; ++i) cases.push_back(MakeCase(rng, i & 1, (i >> 1) & 1));
  // Records one entry per case. A failure is stored as the single point (-1,-1) to tell it from a
  // success with no points.
  auto runAll = [&cases](std::vector<Pts>* results) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const bool polygon = (i >> 1) & 1;
      Pts got;
      if (!RunClipper(polygon ? kPolygonList : kLineList, i & 1, cases[i].pts, cases[i].rect, &got))
        got = {{-1, -1}};
      results->push_back(got);
    }
  };
  std::vector<Pts> single;
  runAll(&single);
  std::vector<Pts> perThread[4];
  std::vector<std::thread> threads;
  // Each thread fills its own result vector and just reads the shared cases, so a difference from
  // the single run would point to state shared between clippers.
  for (auto& r : perThread) threads.emplace_back([&runAll, &r] { runAll(&r); });
  // The results may be read only after the threads have ended.
  for (auto& t : threads) t.join();
  for (const auto& r : perThread) EXPECT_EQ(single, r);
}

TEST(ViewClip, SmallGeometry) {
  int b = 0;
  struct Cross {
    // The current point comes first and the start of the segment second, as in AxisCrossing's
    // parameters.
    int a1, b1, a0, b0, e, expect;
  } crossings[] = {
      {10, 20, 0, 0, 5, 10},      // half way
      {10, 7, 0, 7, 5, 7},        // level segment
      {3, 1, 0, 0, 1, 0},         // 1/3 rounds down
      {3, 2, 0, 0, 1, 1},         // 2/3 rounds up
      {2, 1, 0, 0, 1, 1},         // a half goes away from zero
      {2, -1, 0, 0, 1, -1},       // also below zero
      {5, 9, 5, 1, 5, 1},         // vertical segment: its start
      {1 << 30, 1 << 30, -(1 << 30), -(1 << 30), 0, 0},  // differences beyond 32 bits
  };
  for (const Cross& c : crossings) {
    sde::AxisCrossing(c.a1, c.b1, c.a0, c.b0, c.e, &b);
    EXPECT_EQ(c.expect, b) << c.a1 << "," << c.b1 << " from " << c.a0 << "," << c.b0 << " at " << c.e;
  }

  EXPECT_EQ(3, sde::RoundToInt(2.5f));
  EXPECT_EQ(-3, sde::RoundToInt(-2.5f));
  EXPECT_EQ(-2, sde::RoundToInt(-2.49f));
  EXPECT_EQ(INT32_MAX, sde::RoundToInt(1e20f));

  // The rectangle edge shares just the line x = 100 with r1.
  const sde::ST_GEO_RECT r1{0, 100, 100, 0}, r2{50, 150, 150, 50}, edge{100, 100, 200, 0};
  sde::ST_GEO_RECT out{1, 2, 3, 4};
  ASSERT_EQ(1, sde::IntersectGeoRects(&out, r1, r2));
  EXPECT_EQ(50, out.left);
  EXPECT_EQ(100, out.top);
  EXPECT_EQ(100, out.right);
  EXPECT_EQ(50, out.bottom);
  // Refilled with markers, so that the check of out.left shows that a failed intersection writes
  // nothing.
  out = {1, 2, 3, 4};
  EXPECT_EQ(0, sde::IntersectGeoRects(&out, r1, edge));
  EXPECT_EQ(1, out.left);
  EXPECT_TRUE(sde::GeoRectsOverlap(r1, r2));
  EXPECT_FALSE(sde::GeoRectsOverlap(r1, edge));  // touching is no overlap

  const sde::tagRECT_I pix{10, 10, 20, 20};
  EXPECT_TRUE(sde::FixBoxOverlap({19 << 16, 19 << 16, 30 << 16, 30 << 16}, pix));
  EXPECT_FALSE(sde::FixBoxOverlap({20 << 16, 0, 30 << 16, 30 << 16}, pix));
  // One unit of 1/65536 pixel left of the exclusive border at 20 is enough to overlap.
  EXPECT_TRUE(sde::FixBoxOverlap({(20 << 16) - 1, 0, 30 << 16, 30 << 16}, pix));

  EXPECT_TRUE(sde::IsPtInRectMargin(8, 8, pix, 2));
  EXPECT_FALSE(sde::IsPtInRectMargin(7, 8, pix, 2));
  // With margin 2 the range is 8 to 21 on both axes: 21 is the last value inside, and 22 is
  // outside.
  EXPECT_TRUE(sde::IsPtInRectMargin(21, 21, pix, 2));
  EXPECT_FALSE(sde::IsPtInRectMargin(22, 15, pix, 2));

  sde::tagMPOINT m{};
  // The fraction 1/4 is exactly 16384 in 16.16, so no cut-off error appears in 25 and -50.
  sde::FixLerp(0, 0, 100, -200, 1, 4, &m);
  EXPECT_EQ(25, m.x);
  EXPECT_EQ(-50, m.y);
  sde::FixLerp(3, 4, 100, 100, 5, 0, &m);  // no fraction: the first point
  EXPECT_EQ(3, m.x);
  EXPECT_EQ(4, m.y);
}

// A 16.16 angle has 65536 units per radian.
double FixToRad(int32_t v) { return v / 65536.0; }

TEST(ViewClip, FixAtan2AndFixAngleFollowAtan2) {
  // Two units of the last place in 16.16.
  const double kTol = 2.0 / 65536;
  // The sizes run from the smallest difference that FixAngle doesn't snap to nearly the 32-bit
  // limit, so that FixAtan2's scaling is tested with both short and long shifts.
  const int sizes[] = {2, 3, 7, 40, 1000, 65535, 3000000, 2000000000};
  for (int dy : sizes)
    for (int dx : sizes) EXPECT_NEAR(std::atan2(dy, dx), FixToRad(sde::FixAtan2(dy, dx)), kTol) << dy << "/" << dx;
  EXPECT_EQ(0, sde::FixAtan2(0, 5));
  EXPECT_EQ(sde::kFixHalfPi, sde::FixAtan2(5, 0));

  // Every direction in steps of 7 degrees, at two lengths.
  for (int deg = 0; deg < 360; deg += 7) {
    for (double len : {50.0, 5000.0}) {
      const double a = deg * M_PI / 180;
      const int dx = static_cast<int>(std::lround(len * std::cos(a)));
      const int dy = static_cast<int>(std::lround(len * std::sin(a)));
      // Such directions snap to an axis and would miss the tolerance: at 91 degrees and length 50,
      // dx rounds to -1. The snaps table covers them.
      if (std::abs(dx) < 2 || std::abs(dy) < 2) continue;
      // From the first to the second point, y downwards: angle of (x1-x2, y1-y2).
      double want = std::atan2(dy, dx);
      // The expected angle comes from the rounded dx and dy, not from deg, so rounding the end
      // point doesn't count as an error. atan2 gives negative angles for the lower half, while
      // FixAngle counts up to two pi.
      if (want < 0) want += 2 * M_PI;
      EXPECT_NEAR(want, FixToRad(sde::FixAngle(1000 + dx, 1000 + dy, 1000, 1000)), kTol) << deg << " deg";
    }
  }
  // A difference of 1 is treated as 0, so these must give the exact axis constants; equal points
  // give 0.
  struct Snap {
    int x1, y1, x2, y2;
    int32_t expect;
  } snaps[] = {
      {0, 0, 50, 1, sde::kFixPi},        {50, 1, 0, 0, 0},
      {0, 0, 1, 50, sde::kFixThreeHalfPi}, {1, 50, 0, 0, sde::kFixHalfPi},
      {5, 5, 5, 5, 0},
  };
  for (const Snap& s : snaps) EXPECT_EQ(s.expect, sde::FixAngle(s.x1, s.y1, s.x2, s.y2));
}

TEST(CMTempBuf, ReusesGrowsAndRemembersAFailedSize) {
  sde::CMTempBuf buf;
  void* first = buf.GetBuf(100);
  ASSERT_NE(nullptr, first);
  // A smaller request gets the same buffer back, as GetBuf doesn't shrink.
  EXPECT_EQ(first, buf.GetBuf(50));
  void* bigger = buf.GetBuf(1000);
  ASSERT_NE(nullptr, bigger);
  EXPECT_EQ(1000, buf.m_nSize);
  buf.Release();
  EXPECT_EQ(nullptr, buf.m_pBuf);

  // A pool too small for the request: null, and null for smaller ones.
  ASSERT_EQ(1, EngineHeapInit(64 * 1024, 0, ENGINE_HEAP_POOL));
  // The megabyte can't come from a 64 KiB pool, yet GetBuf records its size together with the null
  // pointer.
  EXPECT_EQ(nullptr, buf.GetBuf(1 << 20));
  // 100 is below the recorded size, so GetBuf returns the stored null without asking the heap.
  EXPECT_EQ(nullptr, buf.GetBuf(100));
  // Release sets the size back to 0, which makes the next request go to the heap again.
  buf.Release();
  EXPECT_NE(nullptr, buf.GetBuf(100));
  // The buffer goes back to the pool before the heap is reset, so buf's destruction at the end of
  // the test has no block from that pool left to deal with.
  buf.Release();
  EngineHeapReset();
}

}  // namespace
