/*
 * GeoBase_test.cpp — coordinate conversions, rectangles, point tests and
 * point lists; the polygon test against an exact integer reference on
 * polygons in all four quadrants of the globe.
 */
#include "sde/GeoBase.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using sde::ST_GEO_PTXY;
using sde::ST_GEO_RECT;
using sde::tagRECT_I;

// Pins down the integer geometry helpers with small hand-worked cases: rounding, rectangle
// relations, outcodes, lengths, delta decoding and point thinning. The polygon test gets more:
// random polygons around six places on the globe are compared with ReferenceInPolygon, and fixed
// cases then cover edges, vertices and rejected input. Coordinates are integers with x to the east
// and y to the north, except in the screen rectangles, where y grows downwards. The tests share no
// state and can run in any order.
TEST(GeoBase, PointConversions) {
  EXPECT_EQ(sde::FloatPt2IntPt({2.5f, -2.5f}, 1).x, 3);
  EXPECT_EQ(sde::FloatPt2IntPt({2.5f, -2.5f}, 1).y, -2) << "+0.5 then truncation toward zero";
  // -1.7 times 4 is -6.8; adding 0.5 gives -6.3, which truncates to -6, where rounding to nearest
  // would give -7.
  EXPECT_EQ(sde::FloatPt2IntPt({-1.7f, 0.25f}, 4).x, -6);
  EXPECT_EQ(sde::FloatPt2IntPt({-1.7f, 0.25f}, 4).y, 1);
  EXPECT_EQ(sde::FloatPt2IntPt({3e9f, -3e9f}, 1).x, INT32_MAX) << "saturates instead of undefined behaviour";

  const sde::ST_FloatPt f = sde::IntPt2FloatPt({-7, 3}, 2);
  EXPECT_FLOAT_EQ(f.x, -3.5f);
  EXPECT_FLOAT_EQ(f.y, 1.5f);

  const ST_GEO_PTXY g = sde::IntPt2GeoPtXy({-7, 7}, 2);
  // Integer division truncates toward zero: -7 / 2 is -3, not -4.
  EXPECT_EQ(g.x, -3);
  EXPECT_EQ(g.y, 3);
  const sde::ST_IntPt i = sde::GeoPtXy2IntPt({-12345, 678}, 16);
  EXPECT_EQ(i.x, -197520);
  EXPECT_EQ(i.y, 10848);

  // Differences of map coordinates across the whole globe need 64 bits.
  EXPECT_EQ(sde::IntPtDis_2({-18000000, -9000000}, {18000000, 9000000}),
            int64_t(36000000) * 36000000 + int64_t(18000000) * 18000000);
}

// The codes seen from a: 0 apart, 1 overlapping or touching, 2 b strictly inside a, 3 b strictly
// around a. One shared edge is enough to turn 2 into 1.
TEST(GeoBase, RectangleIntersectionCodes) {
  // The order is left, top, right, bottom, with top the larger y on the map.
  const ST_GEO_RECT big{0, 100, 100, 0};
  struct {
    const char* legend;
    ST_GEO_RECT a, b;
    int code;
  } cases[] = {
      {"itself", big, big, 1},
      {"shares only an edge", big, {100, 50, 200, 10}, 1},
      {"shares only a corner", big, {100, 0, 120, -20}, 1},
      {"strictly smaller inside", big, {10, 90, 90, 10}, 2},
      {"strictly larger around", {10, 90, 90, 10}, big, 3},
      {"inside but touching an edge", big, {0, 90, 90, 10}, 1},
      {"overlapping", big, {50, 150, 150, 50}, 1},
      {"left of", big, {-50, 50, -1, 10}, 0},
      {"above", big, {10, 300, 90, 101}, 0},
      {"west and south of zero",
       {-7500000, -3300000, -7300000, -3500000},
       {-7400000, -3350000, -7350000, -3400000},
       2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sde::GeoRectIntersect(&c.a, &c.b), c.code) << c.legend;
    // The yes-or-no functions must agree with the codes, so a shared edge or corner counts as
    // intersecting.
    EXPECT_EQ(sde::IntersectRectGeo(&c.a, &c.b), c.code != 0 ? 1 : 0) << c.legend;
    // The same rectangles on the screen: y runs downwards, so top and bottom
    // trade places.
    const tagRECT_I sa{c.a.left, c.a.bottom, c.a.right, c.a.top};
    const tagRECT_I sb{c.b.left, c.b.bottom, c.b.right, c.b.top};
    EXPECT_EQ(sde::GeoRectIntersect(&sa, &sb), c.code) << c.legend << " (screen)";
    EXPECT_EQ(sde::IntersectRectScr(&sa, &sb), c.code != 0 ? 1 : 0) << c.legend << " (screen)";
  }
}

TEST(GeoBase, BoundingRectangles) {
  ST_GEO_RECT r;
  // A single point gives a rectangle of no width or height, which must still intersect itself.
  const ST_GEO_PTXY one{-12, 34};
  sde::CalcRect(&one, 1, r);
  EXPECT_EQ(r.left, -12);
  EXPECT_EQ(r.right, -12);
  EXPECT_EQ(r.top, 34);
  EXPECT_EQ(r.bottom, 34);
  EXPECT_EQ(sde::IntersectRectGeo(&r, &r), 1);

  // Three of the points supply the four limits, so no one point can pass for the whole rectangle.
  const ST_GEO_PTXY pts[] = {{5, -3}, {-7400000, 2}, {9, -3300000}, {0, 0}};
  sde::CalcRect(pts, 4, r);
  EXPECT_EQ(r.left, -7400000);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 9);
  EXPECT_EQ(r.bottom, -3300000);

  ST_GEO_RECT flipped{10, -5, -10, 5};
  // Only left and right trade places here: top -5 and bottom 5 stay, so the normalized form has
  // the smaller y in top, unlike what CalcRect gives.
  sde::NormalizeRect(flipped);
  EXPECT_EQ(flipped.left, -10);
  EXPECT_EQ(flipped.top, -5);
  EXPECT_EQ(flipped.right, 10);
  EXPECT_EQ(flipped.bottom, 5);
}

TEST(GeoBase, PointInRectangleAndRegionCodes) {
  const ST_GEO_RECT r{-10, 20, 10, -20};
  struct {
    int x, y;
    bool in;
  } cases[] = {{0, 0, true},   {-10, 20, true}, {10, -20, true},
               {11, 0, false}, {0, -21, false}, {-11, 21, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(sde::IsPointInRect(ST_GEO_PTXY{c.x, c.y}, r), c.in) << c.x << "," << c.y;
    EXPECT_EQ(sde::IsPointInRect(c.x, c.y, r), c.in);
    // The x corners are given as 10 then -10, so the function has to sort them itself.
    EXPECT_EQ(sde::IsPointInRect(c.x, c.y, 10, -20, -10, 20), c.in) << "corners in either order";
    EXPECT_EQ(sde::IsPointInRect(double(c.x), double(c.y), r), c.in);
    // This overload takes both x limits first and then both y limits, unlike the corner order used
    // above.
    EXPECT_EQ(sde::IsPtInScreen(c.x, c.y, -10, 10, -20, 20), c.in);
    EXPECT_EQ(sde::IsPtInScreen(sde::tagMPOINT{c.x, c.y}, tagRECT_I{-10, -20, 10, 20}), c.in);
  }
  // Each side has its own bit: 1 below the smaller y, 2 above the larger y, 4 left, 8 right. A
  // corner region adds two, so (-11, -21) gives 1 + 4 = 5 and (11, 21) gives 2 + 8 = 10.
  struct {
    int x, y, code;
  } codes[] = {{0, 0, 0}, {-11, 0, 4}, {11, 0, 8}, {0, -21, 1}, {0, 21, 2}, {-11, -21, 5}, {11, 21, 10}};
  for (const auto& c : codes)
    EXPECT_EQ(sde::GetOutCode(c.x, c.y, -10, -20, 10, 20), c.code) << c.x << "," << c.y;
}

TEST(GeoBase, LengthsAndDeltaRuns) {
  EXPECT_DOUBLE_EQ(sde::GetLength(0, 0, 3, 4), 5.0);
  const ST_GEO_PTXY line[] = {{0, 0}, {3, 4}, {3, -6}};
  // The legs are 5 and 10: (0,0) to (3,4), then straight down from y 4 to -6.
  EXPECT_DOUBLE_EQ(sde::GetTotalLength(line, 3), 15.0);
  EXPECT_DOUBLE_EQ(sde::GetTotalLength(line, 1), 0.0);
  EXPECT_EQ(sde::IsSamePoint(line[1], ST_GEO_PTXY{3, 4}), 1);
  EXPECT_EQ(sde::IsSamePoint(line[1], ST_GEO_PTXY{4, 3}), 0);

  // Little-endian 16-bit pairs (+300, -2), (-32768, +32767) at an odd address.
  const unsigned char bytes[] = {0xEE, 0x2C, 0x01, 0xFE, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
  ST_GEO_PTXY out[3] = {};
  // The count 3 includes the start point, so two pairs, eight bytes, are read. Starting at bytes +
  // 1 skips the filler byte and makes the address odd if the array starts at an even one.
  ASSERT_EQ(sde::DecodeDeltaPoints(-7400000, 100, bytes + 1, 3, out), 1);
  EXPECT_EQ(out[0].x, -7400000);
  EXPECT_EQ(out[1].x, -7399700);
  EXPECT_EQ(out[1].y, 98);
  // Deltas add up from point to point, not from the start: the second is applied to -7399700.
  EXPECT_EQ(out[2].x, -7399700 - 32768);
  EXPECT_EQ(out[2].y, 98 + 32767);

  ST_GEO_PTXY single[2] = {{1, 1}, {7, 7}};
  // With one point there are no deltas to read, so a null buffer is accepted.
  ASSERT_EQ(sde::DecodeDeltaPoints(5, 6, nullptr, 1, single), 1);
  EXPECT_EQ(single[0].x, 5);
  EXPECT_EQ(single[1].x, 7) << "n = 1 writes only the start point";
  // A count of 65536 is refused with 0.
  EXPECT_EQ(sde::DecodeDeltaPoints(0, 0, bytes, 65536, out), 0);
}

TEST(GeoBase, ThinningKeepsEndsAndSpacing) {
  auto run = [](std::vector<ST_GEO_PTXY> in, double d) {
    // The output gets as much room as the input, since thinning may drop nothing.
    std::vector<ST_GEO_PTXY> out(in.size());
    // The -1 shows up a count that was never written: resize would then throw.
    int count = -1;
    sde::VLPosFilter(in.data(), static_cast<int>(in.size()), out.data(), count, d);
    out.resize(count);
    return out;
  };
  auto same = [](const std::vector<ST_GEO_PTXY>& a, const std::vector<ST_GEO_PTXY>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
  };
  EXPECT_TRUE(same(run({{0, 0}, {1, 0}}, 1000), {{0, 0}, {1, 0}})) << "two points whatever d";
  EXPECT_TRUE(same(run({{0, 0}, {1, 1}, {2, 0}, {1, 2}}, 100), {{0, 0}, {1, 2}}))
      << "all close: first and last";
  // (0,0) kept; (5,0) is 5 away: kept; (6,0) is 1 from it: dropped; the last
  // point (7,1) is 3 from (5,0), nearer than 4: it replaces (5,0).
  EXPECT_TRUE(same(run({{0, 0}, {5, 0}, {6, 0}, {7, 1}}, 4), {{0, 0}, {7, 1}}));
  // Here the last point is about 7.1 from (5,0), beyond 4, so (5,0) stays; (6,0), only 1 away from
  // it, is dropped.
  EXPECT_TRUE(same(run({{0, 0}, {5, 0}, {6, 0}, {12, 1}}, 4), {{0, 0}, {5, 0}, {12, 1}}));
  EXPECT_TRUE(same(run({{0, 0}, {-4, 0}, {-4, -4}}, 4), {{0, 0}, {-4, 0}, {-4, -4}}))
      << "d itself is far enough";
}

/* Exact even-odd reference: 1 on the boundary, else the parity of the
 * crossings of the ray to +x under a half-open rule, in 128-bit integers. */
int ReferenceInPolygon(ST_GEO_PTXY p, const std::vector<ST_GEO_PTXY>& v) {
  bool inside = false;
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) {
    // The modulo joins the last vertex to the first, so v is passed open, without a repeated end
    // point.
    const ST_GEO_PTXY a = v[i], b = v[(i + 1) % n];
    // Zero means p lies on the infinite line through a and b; the bounds check that follows limits
    // this to the edge itself.
    const __int128 cross = (__int128)(b.x - a.x) * (p.y - a.y) - (__int128)(b.y - a.y) * (p.x - a.x);
    if (cross == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
        p.y <= std::max(a.y, b.y))
      return 1;
    // An end exactly on p's row counts as not above it. A vertex shared by a rising and a falling
    // edge is thus counted consistently, and a horizontal edge is never crossed.
    if ((a.y > p.y) != (b.y > p.y)) {
      // Crossing right of p when p.x < a.x + (p.y - a.y)(b.x - a.x)/(b.y - a.y).
      const __int128 lhs = (__int128)(p.x - a.x) * (b.y - a.y);
      const __int128 rhs = (__int128)(p.y - a.y) * (b.x - a.x);
      // The comparison was multiplied through by b.y - a.y, so it turns round when that is
      // negative.
      if ((b.y > a.y) ? lhs < rhs : lhs > rhs) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

TEST(GeoBase, PolygonTestMatchesExactReferenceAnywhereOnTheGlobe) {
  // The fixed seed makes a failing case repeat on the next run.
  std::mt19937 rng(7);
  const ST_GEO_PTXY centres[] = {
      {11640000, 3990000}, {-7400000, -3460000}, {-12200000, 4700000}, {15100000, -3380000}, {0, 0},
      {17990000, -8900000}};
  int checked = 0, inside = 0;
  for (const ST_GEO_PTXY& c : centres) {
    for (int poly = 0; poly < 60; ++poly) {
      // Vertices are drawn independently, so edges may cross one another; inside then means an odd
      // number of crossings.
      std::uniform_int_distribution<int> count(4, 12), offs(-50000, 50000);
      std::vector<ST_GEO_PTXY> v(count(rng));
      for (auto& q : v) q = ST_GEO_PTXY{c.x + offs(rng), c.y + offs(rng)};
      // Grid points hit vertices and edges exactly now and then.
      if (poly % 3 == 0)
        for (auto& q : v) q = ST_GEO_PTXY{c.x + offs(rng) / 10000 * 10000, c.y + offs(rng) / 10000 * 10000};
      std::vector<ST_GEO_PTXY> closed = v;
      closed.push_back(v[0]);
      for (int k = 0; k < 60; ++k) {
        ST_GEO_PTXY p{c.x + offs(rng), c.y + offs(rng)};
        // On every third polygon half the points snap to the same 10000 grid as the vertices:
        // 37512 / 10000 * 10000 is 30000. Without this, exact hits on edges would hardly occur.
        if (poly % 3 == 0 && k % 2 == 0)
          p = ST_GEO_PTXY{c.x + offs(rng) / 10000 * 10000, c.y + offs(rng) / 10000 * 10000};
        const int want = ReferenceInPolygon(p, v);
        std::string dump;
        // Coordinates are printed relative to the centre, which keeps the failure message short.
        for (const auto& q : v) dump += std::to_string(q.x - c.x) + "," + std::to_string(q.y - c.y) + " ";
        ASSERT_EQ(sde::GeoPtInPolygon(p, v.data(), int(v.size())), want)
            << "open polygon " << dump << " point " << p.x - c.x << "," << p.y - c.y;
        // Repeating the first vertex adds an edge of zero length, which must not change the
        // answer.
        ASSERT_EQ(sde::GeoPtInPolygon(p, closed.data(), int(closed.size())), want)
            << "closed polygon " << poly;
        ++checked;
        // want is 0 or 1, so the sum counts the points inside or on the boundary.
        inside += want;
      }
    }
  }
  EXPECT_GT(inside, checked / 10) << "the cases must exercise both answers";
}

TEST(GeoBase, PolygonTestEdgeCases) {
  const std::vector<ST_GEO_PTXY> square{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
  std::vector<ST_GEO_PTXY> closed = square;
  closed.push_back(square[0]);
  struct {
    const char* legend;
    ST_GEO_PTXY p;
    int want;
  } cases[] = {{"centre", {0, 0}, 1},
               {"on the bottom edge", {0, -100}, 1},
               {"on a vertex", {100, 100}, 1},
               {"on the left edge", {-100, 5}, 1},
               {"outside left on a vertex's row", {-200, 100}, 0},
               {"outside right", {101, 0}, 0}};
  // Each case runs on the open and the closed square. For the point at (-200, 100) a ray to the
  // east runs along the whole top edge, and the answer must still be outside.
  for (const auto& c : cases) {
    EXPECT_EQ(sde::GeoPtInPolygon(c.p, square.data(), 4), c.want) << c.legend;
    EXPECT_EQ(sde::GeoPtInPolygon(c.p, closed.data(), 5), c.want) << c.legend << " (closed)";
  }
  // The lowest vertex of a diamond: both its edges lie above it.
  const ST_GEO_PTXY diamond[] = {{0, -100}, {100, 0}, {0, 100}, {-100, 0}};
  EXPECT_EQ(sde::GeoPtInPolygon({0, -100}, diamond, 4), 1);
  // The leftmost vertex has one edge above its row and one below, the other way two edges can meet
  // at a point on the boundary.
  EXPECT_EQ(sde::GeoPtInPolygon({-100, 0}, diamond, 4), 1);
  // The point does lie inside the triangle of the first three corners, so the 0 comes from the
  // vertex count alone.
  EXPECT_EQ(sde::GeoPtInPolygon({0, -50}, square.data(), 3), 0) << "three vertices are no polygon";
  // A null vertex pointer gives 0 even with a count of 5.
  EXPECT_EQ(sde::GeoPtInPolygon({0, 0}, nullptr, 5), 0);
}

}  // namespace
