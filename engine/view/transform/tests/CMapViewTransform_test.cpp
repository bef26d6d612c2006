/*
 * The view transform over random centres, angles and the default scale
 * values; its perspective mirror against AGG's doubles; its ground distance
 * against GeodSolve (tests/data/ground_reference.txt, made by
 * tools/viewground-reference/make_ground.py).
 */
#include "sde/CMapViewTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

using sde::CMapViewTransform;
using sde::CMapViewPerspective;

// The first fifteen values, up to 240, lie below the 240.1 switch to fixed unit factors and the
// last nine lie above it, so a test that cycles through the table covers both ways of sizing a
// unit.
const double kScales[24] = {0.4, 0.6, 1,   1.6, 2.4, 4,    6,    10,   16,   24,    40,    60,
                            100, 160, 240, 400, 600, 1000, 1600, 2400, 4000, 6000, 10000, 16000};

// Leaves the view uncommitted: a test that reads through the Draw conversions must call Commit
// itself, while MapToView, ViewToMap and Current already see these values.
void MakeView(CMapViewTransform* t, int w, int h, int zx, int zy, double scale, sde::ST_GEO_PTXY centre, int angle) {
  t->SetViewRect(0, 0, w, h);
  t->SetZoomCenter(zx, zy);
  t->SetAngle(angle);
  t->SetScaleAndCenter(scale, centre);
}

// The fixed seed makes a failing index repeatable with the same build. Because 4 divides 24, the
// Vaduz centres meet only every fourth scale (0.4, 2.4, 16, 100, 600 and 4000); the worldwide
// centres cover the others.
TEST(CMapViewTransform, RoundTripsOverCentresAnglesAndScales) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> vaduzX(947000, 963000), vaduzY(4705000, 4724000);
  std::uniform_int_distribution<int> anyX(-17000000, 17000000), anyY(-6000000, 6000000);
  std::uniform_int_distribution<int> angle(0, 359), px(0, 239), py(0, 319);
  for (int i = 0; i < 2000; ++i) {
    const sde::ST_GEO_PTXY c = i % 4 == 0 ? sde::ST_GEO_PTXY{vaduzX(rng), vaduzY(rng)}
                                          : sde::ST_GEO_PTXY{anyX(rng), anyY(rng)};
    const double s = kScales[i % 24];
    const int a = angle(rng);
    CMapViewTransform t;
    MakeView(&t, 240, 320, px(rng), py(rng), s, c, a);
    // The checks below go out through one set and back through the other (ViewToMap, then
    // MapToViewDraw), which agree only while nothing changes the view after this Commit.
    t.Commit();
    // The placed point sits on the zoom centre.
    double vx, vy;
    t.MapToView(c.x, c.y, &vx, &vy);
    ASSERT_NEAR(t.GetZoomCenter().x, vx, 1e-6) << i;
    ASSERT_NEAR(t.GetZoomCenter().y, vy, 1e-6) << i;

    const int x = px(rng), y = py(rng);
    double mx, my;
    t.ViewToMap(x, y, &mx, &my);
    t.MapToViewDraw(mx, my, &vx, &vy);
    ASSERT_LE(std::hypot(vx - x, vy - y), 1.0) << "view->map->view " << i << " angle " << a;

    const sde::ST_GEO_PTXY m = t.ViewToMapInt(x, y);
    const sde::tagMPOINT v = t.MapToViewDrawInt(m.x, m.y);
    double bx, by;
    t.ViewToMapDraw(v.x, v.y, &bx, &by);
    // Truncation moves the view position by less than a pixel on each axis,
    // in the turned view: up to the diagonal of the larger unit size.
    const double pixelSize = std::sqrt(2.0) * std::fmax(t.Current().ux, t.Current().uy);
    // At scale 10 near Vaduz the larger unit size is 11.12, so the bound is 1.414 * 11.12 + 1,
    // about 16.7 map units; the extra 1 is slack of one map unit.
    ASSERT_LE(std::hypot(bx - m.x, by - m.y), pixelSize + 1) << "map->view->map " << i << " angle " << a;
  }
}

TEST(CMapViewTransform, AngleNinetyPutsEastBelowTheZoomCentre) {
  CMapViewTransform t;
  const sde::ST_GEO_PTXY vaduz{952100, 4714100};
  MakeView(&t, 240, 320, 120, 160, 10, vaduz, 90);
  double vx, vy;
  t.MapToView(vaduz.x + 500, vaduz.y, &vx, &vy);
  // The table cosine of 90 degrees is a float near 0.
  EXPECT_NEAR(120, vx, 1e-3);
  // With ux at 11.12 the 500 units become about 44.96 pixels, so the point lands near y 204.96,
  // straight below the centre.
  EXPECT_NEAR(160 + 500 / t.Current().ux, vy, 1e-3);
  // Rotated, the draw rectangle is the bounding box of the turned view.
  const sde::ST_GEO_RECT r = t.GetCurDrawRect();
  // At a quarter turn the view's height of 320 pixels spans east to west, so the rectangle is
  // about 320 * 11.12 = 3558 units wide.
  EXPECT_NEAR(r.right - r.left, 320 * t.Current().ux, 2);
  t.SetAngle(450);
  // Angles past a full turn are reduced: 450 - 360 = 90.
  EXPECT_EQ(90, t.GetAngle());
}

// The limit itself still uses the computed sizes. The step is visible in uy: 240.1 * 0.756 is
// about 181.5, while 240.2 * 0.9207 is about 221.2.
TEST(CMapViewTransform, UnitSizesSwitchToFixedFactorsAbove240_1) {
  const sde::ST_GEO_PTXY vaduz{952100, 4714100};
  struct Case {
    double scale;
    bool fixed;
  } cases[] = {{240.1, false}, {240.2, true}, {16000, true}, {0.4, false}};
  for (const Case& c : cases) {
    CMapViewTransform t;
    MakeView(&t, 240, 320, 120, 160, c.scale, vaduz, 0);
    if (c.fixed) {
      EXPECT_DOUBLE_EQ(1.1155890056775228 * c.scale, t.Current().ux) << c.scale;
      EXPECT_DOUBLE_EQ(0.9207221881168935 * c.scale, t.Current().uy) << c.scale;
    } else {
      // Whole metres per 1000 units on the engine's sphere: 1112 north,
      // 756 east at Vaduz.
      EXPECT_DOUBLE_EQ(1112 * 0.001 * c.scale, t.Current().ux) << c.scale;
      EXPECT_DOUBLE_EQ(756 * 0.001 * c.scale, t.Current().uy) << c.scale;
    }
    // Distance per pixel is the scale itself on both sides of the switch, whatever the unit sizes
    // are.
    EXPECT_DOUBLE_EQ(3 * c.scale, t.PixelsToDistance(3));
  }
}

TEST(CMapViewTransform, PanRecomputesUnitsOnlyPastAThousandUnits) {
  CMapViewTransform t;
  MakeView(&t, 240, 320, 120, 160, 1, {952100, 4714100}, 0);
  sde::ST_GEO_PTXY ref{};
  // Placing the view does not set a reference centre; only the pan below does.
  EXPECT_FALSE(t.GetReferenceCenter(&ref));
  t.PanPixels(-10, 0);  // the first pan sets the reference
  ASSERT_TRUE(t.GetReferenceCenter(&ref));
  const sde::ST_GEO_PTXY first = ref;

  // One pixel is ux units; pans in whole pixels either side of 1000 units.
  const double ux = t.Current().ux;
  // With ux at 1.112, 1000 / ux is 899.3, giving 899 pixels or 999.7 units; beyond becomes 901
  // pixels or 1001.9 units. The 0.01 keeps rounding noise from pushing either count over the
  // limit.
  const int within = static_cast<int>(std::floor(1000 / ux - 0.01));
  const int beyond = static_cast<int>(std::ceil(1001 / ux + 0.01));
  double vx0, vy0;
  t.MapToView(first.x, first.y, &vx0, &vy0);
  t.PanPixels(-within, 0);
  ASSERT_TRUE(t.GetReferenceCenter(&ref));
  EXPECT_EQ(first.x, ref.x) << "a pan within 1000 units keeps the reference";
  double vx1, vy1;
  t.MapToView(first.x, first.y, &vx1, &vy1);
  EXPECT_NEAR(vx0 - within, vx1, 1e-6) << "content moves with the pan";
  // Undoes the pan so that the next one starts from the first reference again; without this the
  // two distances would add up and the expected position below would be wrong.
  t.PanPixels(within, 0);
  t.PanPixels(-beyond, 0);
  ASSERT_TRUE(t.GetReferenceCenter(&ref));
  EXPECT_NEAR(first.x + beyond * ux, ref.x, 2) << "a pan past 1000 units moves the reference";
}

// Each data row holds a start longitude, a shared latitude, an end longitude and the expected
// metres. A malformed row stops the test instead of being skipped.
TEST(CMapViewTransform, GroundDistanceAgreesWithGeodSolve) {
  std::ifstream file(CORVANE_SOURCE_DIR "/engine/view/transform/tests/data/ground_reference.txt");
  ASSERT_TRUE(file.good());
  std::string line;
  int rows = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int lon1 = 0, lat = 0, lon2 = 0;
    double metres = 0;
    s >> lon1 >> lat >> lon2 >> metres;
    ASSERT_FALSE(s.fail()) << line;
    const double scale = kScales[rows % 24];
    CMapViewTransform t;
    MakeView(&t, 240, 320, 120, 160, scale, {lon1, lat}, 0);
    // The pixel (possibly fractional) whose map point is the second point.
    double vx, vy;
    t.MapToView(lon2, lat, &vx, &vy);
    // Both points share a latitude and the view is not turned, so the second must stay on the zoom
    // centre's row; only then is the x difference the whole pixel distance.
    ASSERT_NEAR(160, vy, 1e-6);
    const double n = vx - 120;
    // The tolerance is relative, half a percent: 5 metres on a 1000-metre row.
    EXPECT_NEAR(metres, t.GroundDistance(n), metres * 0.005) << line << " scale " << scale;
    ++rows;
  }
  // Catches a shortened or empty data file, which would otherwise pass with few or no comparisons.
  EXPECT_EQ(60, rows);
}

TEST(CMapViewPerspective, IntegerMirrorFollowsTheDoubles) {
  // Covers a centred, a left, a right and an edge zoom centre, since the widening is measured from
  // this x.
  for (int zx : {120, 60, 200, 0}) {
    CMapViewPerspective p;
    p.Build(2, zx, 240, 320);
    double worst = 0;
    for (int y = 0; y <= 320; y += 4)
      for (int x = 0; x <= 240; x += 4) {
        int32_t fx, fy;
        // Map16 takes and returns 16.16 values, so its results are divided by 65536 before being
        // compared with the pixel doubles.
        p.Map16(x * 65536, y * 65536, &fx, &fy);
        double dx, dy;
        p.MapDouble(x, y, &dx, &dy);
        worst = std::fmax(worst, std::hypot(fx / 65536.0 - dx, fy / 65536.0 - dy));
      }
    EXPECT_LT(worst, 1.0) << "zoom centre x " << zx;
  }

  CMapViewPerspective p;
  p.Build(2, 120, 240, 320);
  // The top edge stays put and the bottom edge widens to 3.4 times the view: 240 goes to 528 and 0
  // to -288, still centred on 120.
  const struct {
    double x, y, ex, ey;
  } corners[] = {{0, 0, 0, 0}, {240, 0, 240, 0}, {120, 0, 120, 0}, {240, 320, 2.2 * 240, 320}, {0, 320, -1.2 * 240, 320}};
  for (const auto& c : corners) {
    double x, y;
    p.MapDouble(c.x, c.y, &x, &y);
    EXPECT_NEAR(c.ex, x, 0.01) << c.x << "," << c.y;
    EXPECT_NEAR(c.ey, y, 0.01) << c.x << "," << c.y;
  }

  // Mode 0 must leave points where they are; the tolerance of 2 is in 1/65536 pixel.
  CMapViewPerspective flat;
  flat.Build(0, 120, 240, 320);
  int32_t fx, fy;
  flat.Map16(37 << 16, 211 << 16, &fx, &fy);
  EXPECT_NEAR(37 << 16, fx, 2);
  EXPECT_NEAR(211 << 16, fy, 2);
}

}  // namespace
