// The navigation map view over a real engine view: the rotation centre,
// redrawing only on a visible change, the heading-up angles, the zoom
// limits of the perspective mode, the hit test of the vehicle, and the
// route style sets of the three modes byte for byte.
#include "CNaviMapView.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CBrowMapView.h"
#include "mapviews/tests/MapViewTestSupport.h"
#include "navi/CLineNaviOverlay.h"
#include "sde/CSDEControler.h"
#include "view/state/CMapViewState.h"

namespace {

using mapviewtest::kHeight;
using mapviewtest::kVaduz;
using mapviewtest::kWidth;
using mapviewtest::MapViewsTest;

// The tests create a navigation view at level 7 and compare what it returns with the state of the
// engine view behind it, fetched through MapViewTestAccess. Most of them run a table of rows over
// that single view, so a row starts from whatever the previous row left unless the loop sets it
// again. The redraw test relies on this carry-over, while the angle and zoom tests set the mode
// and starting values for each row. The style test compares whole engine records, and the last
// test follows an overlay into the navigation and browse views and then past their release.
class NaviMapViewTest : public MapViewsTest {};

TEST_F(NaviMapViewTest, VehicleSitsAtTheRotationCentre) {
  CNaviMapView* view = Navi(7);
  EXPECT_EQ(view->GetRotateCenter().x, 120);
  EXPECT_EQ(view->GetRotateCenter().y, 240);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  EXPECT_EQ(engine->GetZoomCenter().x, 120);
  EXPECT_EQ(engine->GetZoomCenter().y, 240);
  EXPECT_EQ(engine->GetShowCursor(), 0);
  EXPECT_EQ(engine->GetShowTip(), 0);
  int vx = 0, vy = 0;
  // Rotation and zoom centre are only settings; this projection proves that the map position
  // itself lands on that pixel, give or take one for rounding.
  ASSERT_EQ(view->XyMapToView(kVaduz.x, kVaduz.y, vx, vy), 1);
  EXPECT_NEAR(vx, 120, 1);
  EXPECT_NEAR(vy, 240, 1);
}

TEST_F(NaviMapViewTest, DrawsOnlyWhenSomethingVisibleChanged) {
  CNaviMapView* view = Navi(7);
  view->SetViewDir(sde::EN_VIEW_HEADUP);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  // The offsets are derived from the engine's own scale so that they fall on either side of one
  // pixel. With a pixel of 5.4 map units, sub is 4 and whole is 6. The assertion above 2.0 keeps
  // sub at 1 or more, because with a sub of 0 the third step would merely repeat the second.
  const double pixel = engine->GetDisFromPixel(1);
  ASSERT_GT(pixel, 2.0);
  const int sub = static_cast<int>(pixel) - 1;  // below one pixel's map distance
  const int whole = static_cast<int>(pixel) + 1;

  struct Step {
    const char* legend;
    int dx, dy, heading;
    int result;
  } steps[] = {
      {"first fix turns and moves", 100, 100, 45, 1},
      {"the same fix again", 100, 100, 45, 0},
      {"less than a pixel in both axes", 100 + sub, 100 - sub, 45, 0},
      {"a pixel across", 100 + sub + whole, 100, 45, 1},
      {"a new heading only", 100 + sub + whole, 100, 46, 1},
  };
  // Each step is judged against the last position that was drawn. The third step is refused and
  // must leave the centre at offset 100, so the fourth, at 100 + sub + whole, is more than a pixel
  // away from it.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.legend);
    // A known byte pattern shows whether anything was drawn: the picture is still all 0x33 only if
    // the call left it alone.
    naviPicture.Fill(0x33);
    const sde::ST_GEO_PTXY before = engine->GetCurPt();
    const sde::ST_GEO_PTXY pos = {kVaduz.x + s.dx, kVaduz.y + s.dy};
    EXPECT_EQ(view->DrawMapForNavi(pos, s.heading), s.result);
    EXPECT_EQ(naviPicture.AllEqual(0x33), s.result == 0) << "drawn exactly when changed";
    if (s.result == 0) {
      EXPECT_EQ(engine->GetCurPt().x, before.x);
      EXPECT_EQ(engine->GetCurPt().y, before.y);
    }
    // In heading-up mode the map turns against the heading and the vehicle stays upright: heading
    // 45 gives map angle 315 and 46 gives 314. The modulo makes heading 0 expect 0 instead of 360.
    EXPECT_EQ(engine->GetMapAng(), (360 - s.heading) % 360);
    EXPECT_EQ(engine->GetCarAng(), 0);
  }
}

TEST_F(NaviMapViewTest, AnglesByModeAndHeading) {
  struct Case {
    const char* legend;
    sde::enViewMode mode;
    int mapAngleBefore, heading;
    int result, carAngle, mapAngle;
  } cases[] = {
      {"north up turns the vehicle", sde::EN_VIEW_NORTHUP, 0, 90, 1, 90, 0},
      {"heading up, heading 0 replaces map angle 45", sde::EN_VIEW_HEADUP, 45, 0, 1, 0, 0},
      {"heading up, heading 0 with map north: no change", sde::EN_VIEW_HEADUP, 0, 0, 0, 0, 0},
      {"perspective, heading 270", sde::EN_VIEW_PERSPECTIVE, 0, 270, 1, 0, 90},
  };
  CNaviMapView* view = Navi(7);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    view->SetViewDir(c.mode);
    // Both angles are put back for each row, since the row before leaves its own behind and the
    // result depends on whether an angle changes.
    engine->SetCarAng(0);
    engine->SetMapAng(c.mapAngleBefore);
    // Passing the current centre rules out movement, so a result of 1 can only come from the
    // angles. For heading 270 in perspective the map angle goes from 0 to 90.
    const sde::ST_GEO_PTXY pos = engine->GetCurPt();
    EXPECT_EQ(view->DrawMapForNavi(pos, c.heading), c.result);
    EXPECT_EQ(engine->GetCarAng(), c.carAngle);
    EXPECT_EQ(engine->GetMapAng(), c.mapAngle);
  }
}

TEST_F(NaviMapViewTest, ZoomLimitsByMode) {
  struct Case {
    const char* legend;
    sde::enViewMode mode;
    bool zoomIn;
    int from, result, levelAfter;
  } cases[] = {
      {"perspective: out at 8 refuses", sde::EN_VIEW_PERSPECTIVE, false, 8, 0, 8},
      {"perspective: out from 7 reaches 8", sde::EN_VIEW_PERSPECTIVE, false, 7, 0, 8},
      {"perspective: out above 8 zooms one more level", sde::EN_VIEW_PERSPECTIVE, false, 10, 1, 11},
      {"flat: out from 8", sde::EN_VIEW_HEADUP, false, 8, 1, 9},
      {"flat: out at the last level refuses", sde::EN_VIEW_NORTHUP, false, 24, 0, 24},
      {"in at 1 refuses", sde::EN_VIEW_HEADUP, true, 1, 0, 1},
      {"in reaching 1", sde::EN_VIEW_HEADUP, true, 2, 0, 1},
      {"in from 6", sde::EN_VIEW_PERSPECTIVE, true, 6, 1, 5},
  };
  CNaviMapView* view = Navi(7);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    view->SetViewDir(c.mode);
    view->SetScale(kVaduz, c.from);
    // A result of 0 does not mean that the level stayed the same. Perspective zooming out from 7
    // does reach 8 and still returns 0, as does zooming in from 2 to 1, so the level is checked
    // separately.
    EXPECT_EQ(c.zoomIn ? view->ZoomIn() : view->ZoomOut(), c.result);
    EXPECT_EQ(view->GetCurSLevel(), c.levelAfter);
    // Neither the mode change nor the zoom may move the zoom centre away from the vehicle's row.
    EXPECT_EQ(engine->GetZoomCenter().y, 240);
  }
}

TEST_F(NaviMapViewTest, ButtonDownOnCarBySquareSize) {
  CNaviMapView* view = Navi(7);
  view->SetViewDir(sde::EN_VIEW_NORTHUP);
  int vx = 0, vy = 0;
  // The offsets below are added to the projected vehicle pixel, so the hit test does not depend on
  // the rounding of the projection.
  ASSERT_EQ(view->XyMapToView(kVaduz.x, kVaduz.y, vx, vy), 1);
  struct Case {
    const char* legend;
    int dx, dy, wide, hit;
  } cases[] = {
      {"40 px right, narrow", 40, 0, 0, 0},
      {"40 px right, wide", 40, 0, 1, 1},
      {"20 px up, narrow", 0, -20, 0, 1},
      {"60 px left, wide", -60, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The rows bracket both sizes: the narrow square takes a press 20 px away but not 40, and the
    // wide one takes 40 but not 60.
    EXPECT_EQ(view->ButtonDownOnCar({vx + c.dx, vy + c.dy}, c.wide), c.hit);
  }
}

/* The engine view's own route records with the fields of one set written
 * over them. */
void ExpectStyleSet(sde::CMapView* engine, bool large) {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  // A new engine view supplies the default for each field that a style set does not write. The
  // final comparison covers whole records, so a set that touched an extra field would fail too.
  sde::CMapView* fresh = control->CreateMapView();
  ASSERT_NE(fresh, nullptr);
  sde::ST_GEO_ROUTE pen = fresh->GetRoutePen();
  sde::ST_ROUTE_ARROW arrow = fresh->GetRouteArrow();
  // The pen and arrow are local copies, so the temporary view can be deleted before they are
  // edited.
  control->DeleteMapView(fresh);
  pen.clrInner = 0x00FF71FF;
  pen.clrOuter = 0x00C400C4;
  // Widths are written from level 1 to 26; entry 0 keeps the engine's default and is compared as
  // such.
  for (int level = 1; level <= 26; ++level) pen.byWidth[level] = large ? 10 : 8;
  const uint8_t smallBack[15] = {26, 25, 24, 23, 22, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
  const uint8_t largeBack[15] = {60, 60, 50, 50, 40, 30, 20, 10, 10, 10, 10, 10, 10, 10, 10};
  arrow.byMaxLevel = 9;
  arrow.bySpare = 9;
  for (int i = 0; i < 15; ++i) {
    arrow.byForward[i] = 20;
    // Only the backward lengths vary with the index. The large set falls from 60 at index 0 to 10
    // from index 7 on, and the small one from 26 to 20 from index 5 on.
    arrow.byBackward[i] = large ? largeBack[i] : smallBack[i];
    arrow.byHeadLength[i] = large ? 12 : 8;
    arrow.byHeadWidth[i] = large ? 14 : 10;
    arrow.byBodyWidth[i] = large ? 12 : 8;
  }
  const sde::ST_GEO_ROUTE gotPen = engine->GetRoutePen();
  const sde::ST_ROUTE_ARROW gotArrow = engine->GetRouteArrow();
  EXPECT_EQ(std::memcmp(&gotPen, &pen, sizeof pen), 0);
  EXPECT_EQ(std::memcmp(&gotArrow, &arrow, sizeof arrow), 0);
}

TEST_F(NaviMapViewTest, RouteStyleSetsOfTheModes) {
  CNaviMapView* view = Navi(7);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  {
    SCOPED_TRACE("after creation: large");
    ExpectStyleSet(engine, true);
  }
  const struct {
    sde::enViewMode mode;
    bool large;
  } steps[] = {{sde::EN_VIEW_NORTHUP, false}, {sde::EN_VIEW_PERSPECTIVE, true}, {sde::EN_VIEW_HEADUP, false}};
  // Starting from the large set, the modes ask for small, large and small again, so each step has
  // to replace what the previous one installed.
  for (const auto& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.mode));
    view->SetViewDir(s.mode);
    ExpectStyleSet(engine, s.large);
  }
  SCOPED_TRACE("browse view: the small set");
  ExpectStyleSet(MapViewTestAccess::Engine(Brow(7)), false);
}

}  // namespace

namespace {

/* The straight-line overlay reaches both views once they exist: its
 * destination lands in both engine views, and nothing after release. */
TEST_F(NaviMapViewTest, TheStraightLineOverlayReachesBothViews) {
  CNaviMapView* navi = Navi(7);
  CBrowMapView* brow = Brow(7);
  {
    // The inner block ends this overlay's life while both views still exist, before they are
    // released below.
    CLineNaviOverlay overlay;
    overlay.SetPoint(kVaduz, {kVaduz.x + 500, kVaduz.y + 700});
    for (sde::CMapView* engine : {MapViewTestAccess::Engine(navi), MapViewTestAccess::Engine(brow)}) {
      ASSERT_EQ(engine->GetState()->m_lineRouteDst.size(), 1u);
      EXPECT_EQ(engine->GetState()->m_lineRouteDst[0].x, kVaduz.x + 500);
    }
  }
  CBrowMapView::ReleaseInstance();
  CNaviMapView::ReleaseInstance();
  CLineNaviOverlay after;  // no view to reach: nothing is made of either
  after.SetPoint(kVaduz, kVaduz);
  EXPECT_FALSE(MapViewTestAccess::NaviExists());
  EXPECT_FALSE(MapViewTestAccess::BrowExists());
}

}  // namespace
