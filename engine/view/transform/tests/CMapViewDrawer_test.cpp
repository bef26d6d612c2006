/*
 * The drawer's conversions over a committed view transform and the
 * perspective mapping of view mode 2.
 */
#include "sde/CMapViewDrawer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void MakeView(sde::CMapViewTransform* t, int w, int h, int zx, int zy, double scale, sde::ST_GEO_PTXY centre,
              int angle) {
  t->SetViewRect(0, 0, w, h);
  t->SetZoomCenter(zx, zy);
  t->SetAngle(angle);
  t->SetScaleAndCenter(scale, centre);
}

}  // namespace

namespace {

TEST(CMapViewDrawer, ConversionsThroughTheDrawSetAndThePerspective) {
  const sde::ST_GEO_PTXY vaduz{952100, 4714100};
  sde::CMapViewTransform t;
  MakeView(&t, 240, 320, 120, 160, 10, vaduz, 0);
  t.Commit();
  sde::CMapViewPerspective p;
  p.Build(2, 120, 240, 320);
  const sde::CMapViewDrawer d(t, p);
  const double ux = t.Current().ux, uy = t.Current().uy;

  // A change after Commit moves the current set only.
  t.PanPixels(30, 0);
  double vx, vy;
  t.MapToView(vaduz.x, vaduz.y, &vx, &vy);
  EXPECT_NEAR(150, vx, 1e-6);
  EXPECT_EQ(120, d.MapToViewDraw(vaduz).x);
  EXPECT_NEAR(150, d.MapToView(vaduz).x, 1);
  const sde::tagMPOINT fix = d.MapToView16(vaduz);
  EXPECT_EQ(120 << 16, fix.x);
  EXPECT_EQ(160 << 16, fix.y);
  const sde::ST_GEO_PTXY back = d.ViewToMapDraw({120, 160});
  EXPECT_NEAR(vaduz.x, back.x, 1);
  EXPECT_NEAR(vaduz.y, back.y, 1);

  // Whole view through the perspective: within a pixel of AGG's doubles.
  for (int y = 0; y < 320; y += 8)
    for (int x = 0; x < 240; x += 8) {
      const sde::ST_GEO_PTXY m = d.ViewToMapDraw({x, y});
      const sde::tagMPOINT flat = d.MapToViewDraw(m);
      double ex, ey;
      p.MapDouble(flat.x, flat.y, &ex, &ey);
      const sde::tagMPOINT got = d.MapToViewPerspective(m);
      ASSERT_LE(std::hypot(got.x - ex, got.y - ey), 1.0) << x << "," << y;
      const sde::tagMPOINT got3d = d.MapToView3D(flat);
      ASSERT_LE(std::hypot(got3d.x - ex, got3d.y - ey), 1.5) << x << "," << y;
    }

  // On screen: flat position within 5 pixels of the plot, then the
  // perspective position within 2 pixels of it.
  struct Case {
    const char* legend;
    double dx, dy;  // flat pixels from the zoom centre
    int result;
  } cases[] = {
      {"centre", 0, 0, 1},
      {"flat beyond the 5-pixel margin", 126, 0, 0},
      {"bottom right corner: widened off the plot", 119, 159, 2},
      {"top edge stays on the plot", 0, -160, 1},
  };
  for (const Case& c : cases) {
    const sde::ST_GEO_PTXY m{static_cast<int>(std::lround(vaduz.x + c.dx * ux)),
                             static_cast<int>(std::lround(vaduz.y - c.dy * uy))};
    sde::tagMPOINT out{-1, -1};
    EXPECT_EQ(c.result, d.MapToViewOnScreen(m, &out)) << c.legend;
  }

  // Corners in 16.16, halves away from zero.
  const sde::ST_GEO_RECT r{vaduz.x, vaduz.y, vaduz.x + 1000, vaduz.y - 1000};
  sde::tagMPOINT q[4], two[2];
  double dbl[4];
  d.ProjectRect16(r, q);
  d.ProjectCorners16(r, two);
  d.ProjectCorners(r, dbl);
  EXPECT_EQ(120 << 16, q[0].x);
  EXPECT_EQ(q[0].x, q[3].x);
  EXPECT_EQ(q[1].y, q[0].y);
  EXPECT_EQ(std::lround(dbl[2] * 65536), q[2].x);
  EXPECT_EQ(q[2].x, two[1].x);
  EXPECT_EQ(q[2].y, two[1].y);
  EXPECT_DOUBLE_EQ(50.0, d.GetDisFromPixel(5));
}

}  // namespace
