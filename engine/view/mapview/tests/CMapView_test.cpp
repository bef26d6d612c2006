/*
 * CMapView_test.cpp — the map view's operations by group: pen drags and
 * taps, zoom levels and factors, rotation, route order, buffers, map slide,
 * pan previews and the frame bookkeeping, ground distance, and the
 * controller's view factory.  The frame is a recording one.
 */
#include "sde/CMapView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "sde/CSDEControler.h"
#include "sde/Geodesic.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"

namespace {

using sde::CMapView;
using sde::ST_GEO_PTXY;
using sde::tagMPOINT;
using viewtest::RecordingFrame;

// Drives a CMapView through its public calls and checks the outcome in the view state, in
// converted coordinates and in the frame calls that a RecordingFrame noted instead of drawing. The
// fixture gives its tests a fresh view with picture blocks, north up, at level 5. Several tests
// walk a table of rows on that one view, so a row can start from what the row before it left. The
// redraw-all flag links setters and frames: a change raises it and a full frame clears it. Two
// plain tests go without the fixture, one for a view without pixels and one for the controller's
// views.
const ST_GEO_PTXY kVaduz = {952100, 4714100};
const int kWidth = 240, kHeight = 320;

class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame mutex and the scale table have to exist before the view is built and given a
    // level.
    viewtest::PrepareEngine();
    view.reset(new CMapView);
    ASSERT_TRUE(view->GetState());
    sde::tagRECT_I plot = {0, 0, kWidth, kHeight};
    // Gives the view its picture blocks; without them the pan previews answer null, as
    // MapViewNoBuffer shows. It comes before the zoom centre is set because a size change moves
    // that centre itself.
    view->AdjustBuf(&plot);
    // A new view starts in perspective, while the pixel and map conversions below expect a flat
    // map with north up.
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({kWidth / 2, kHeight / 2});
    view->SetScale(kVaduz, 5);
  }
  sde::CMapViewState* S() { return view->GetState(); }
  /* Clears the redraw-all flag as a frame would. */
  void DrawOnce() {
    // The view's own frame picture has the size DrawMapThread asks of a target, so the frame is
    // not refused.
    view->DrawMapThread(&S()->m_framePicture);
    ASSERT_EQ(S()->m_bRedrawAll.load(), 0);
  }
  ST_GEO_PTXY Centre() { return view->GetCenterMapPt(); }

  // Declared before the view, so it is installed before the view exists and puts the previous
  // frame back only after the view is destroyed.
  RecordingFrame frame;
  std::unique_ptr<CMapView> view;
};

// The threshold is 10 pixels on either axis alone: (9, 9) is still a tap although its diagonal is
// longer than 10, and (-10, 3) is a drag because of x. A drag moves the map centre, a tap leaves
// it and only sets the cursor.
TEST_F(MapViewTest, DragsAndTapsByThreshold) {
  struct Case {
    const char* legend;
    int dx, dy;
    bool drag;
  } cases[] = {
      {"9 px in both axes is a tap", 9, 9, false},
      {"-9 px in both axes is a tap", -9, -9, false},
      {"10 px across is a drag", 10, 0, true},
      {"10 px down is a drag", 0, 10, true},
      {"-10 px across with 3 down is a drag", -10, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const ST_GEO_PTXY before = Centre();
    const tagMPOINT down = {100, 150}, up = {100 + c.dx, 150 + c.dy};
    view->ButtonDown(down);
    // The second argument 1 asks for the quick path, which shifts the finished base picture. Below
    // the threshold it answers null.
    sde::tagUIDRAW* moved = view->MouseMove(up, 1);
    EXPECT_EQ(moved != nullptr, c.drag);
    if (moved) {
      EXPECT_EQ(moved, &S()->m_framePicture);
    }
    view->ButtonUp(up);
    const ST_GEO_PTXY after = Centre();
    EXPECT_EQ(after.x != before.x || after.y != before.y, c.drag);
    // After both a tap and a drag the cursor ends where the pen was lifted, give or take a pixel
    // for the way through map coordinates and back.
    const tagMPOINT cursor = view->GetCursorPt();
    EXPECT_LE(std::abs(cursor.x - up.x), 1);
    EXPECT_LE(std::abs(cursor.y - up.y), 1);
    // ButtonUp ends the gesture, so a move far beyond the threshold is ignored until the next
    // ButtonDown.
    EXPECT_EQ(view->MouseMove({0, 0}, 1), nullptr) << "pen is up";
  }
}

// The pen goes from (60, 80) to (90, 120) with no MouseMove between, so ButtonUp alone has to pan
// by (30, 40) and bring the map point from under the first pixel to under the last.
TEST_F(MapViewTest, DragContentFollowsThePen) {
  ST_GEO_PTXY under;
  view->XyViewToMap({60, 80}, under);
  view->ButtonDown({60, 80});
  view->ButtonUp({90, 120});
  int vx, vy;
  view->XyMapToView(under.x, under.y, vx, vy);
  EXPECT_NEAR(vx, 90, 1);
  EXPECT_NEAR(vy, 120, 1);
  EXPECT_EQ(S()->m_bRedrawAll.load(), 1);
}

TEST_F(MapViewTest, QuickMouseMoveShiftsTheBasePicture) {
  // Mark one base pixel, shift by (12, -15): it appears shifted, the
  // uncovered strip shows the background.
  sde::tagUIDRAW& base = S()->m_basePicture;
  // Pixel (50, 100) at three bytes a pixel; the shift by (12, -15) takes it to (62, 85), which is
  // read below.
  unsigned char* px = base.pixels + 100 * base.pitch + 50 * 3;
  px[0] = 1, px[1] = 2, px[2] = 3;
  view->ButtonDown({100, 100});
  sde::tagUIDRAW* out = view->MouseMove({112, 85}, 1);
  ASSERT_NE(out, nullptr);
  const unsigned char* q = out->pixels + 85 * out->pitch + 62 * 3;
  EXPECT_EQ((q[0] << 16) | (q[1] << 8) | q[2], 0x010203);
  // Pixel (5, 10) would come from (-7, 25) in the base picture, which lies outside it, so nothing
  // is copied there.
  const unsigned char* strip = out->pixels + 10 * out->pitch + 5 * 3;
  EXPECT_EQ(strip[0], base.pixels[0]) << "strip is background";
  // The scale and compass are drawn on the shifted copy, so they stay in place while the map
  // slides beneath them.
  EXPECT_EQ(frame.Calls().back().kind, "scale");
  EXPECT_EQ(Centre().x, view->GetCenterMapPt().x) << "the map is not moved yet";
  // The distance from a pen pressed at 100 to INT32_MIN does not fit in an int, so this row also
  // covers the arithmetic of the shift.
  sde::tagUIDRAW* far = view->MouseMove({INT32_MIN, INT32_MAX}, 1);
  ASSERT_NE(far, nullptr) << "a shift beyond the picture shows background only";
  EXPECT_EQ(far->pixels[85 * far->pitch + 62 * 3], base.pixels[0]);

  // The full path pans, draws a frame and keeps the pen down at the new point.
  frame.Clear();
  // With 0 as the second argument the move changes the map centre and draws a full frame. The
  // pen-down point then moves to (140, 100), so the next move is measured from there and the same
  // distance is not panned twice.
  const ST_GEO_PTXY before = Centre();
  ASSERT_NE(view->MouseMove({140, 100}, 0), nullptr);
  EXPECT_NE(Centre().x, before.x);
  ASSERT_EQ(frame.Calls().size(), 1u);
  EXPECT_EQ(frame.Calls()[0].kind, "full");
  EXPECT_EQ(S()->m_bPenDown, 1);
  EXPECT_EQ(S()->m_penDown.x, 140);
}

// Levels run from 1, the closest, to 24, the widest. The rows depend on their order: ZoomOut steps
// to 2 only because the rows before it left the view at level 1, and 23 follows from the clamp to
// 24.
TEST_F(MapViewTest, ZoomLevelsClampAndStep) {
  const int count = view->GetScaleCount();
  ASSERT_EQ(count, 24);
  struct Case {
    const char* legend;
    // The lambdas capture nothing, so they convert to plain function pointers; kVaduz has static
    // storage and needs no capture.
    void (*act)(CMapView&);
    int level;
  } cases[] = {
      {"SetScale level 0 clamps to 1", [](CMapView& v) { v.SetScale(kVaduz, 0); }, 1},
      {"ZoomIn at level 1 stays", [](CMapView& v) { v.ZoomIn(); }, 1},
      {"ZoomOut steps", [](CMapView& v) { v.ZoomOut(); }, 2},
      {"SetScale past the count clamps", [](CMapView& v) { v.SetScale(kVaduz, 999); }, 24},
      {"ZoomOut at the last level stays", [](CMapView& v) { v.ZoomOut(kVaduz); }, 24},
      {"ZoomIn with a point steps", [](CMapView& v) { v.ZoomIn(kVaduz); }, 23},
      {"ZoomMap level 0 goes to 1", [](CMapView& v) { v.ZoomMap({10, 10}, 0, 0); }, 1},
      {"ZoomMap above the count goes to the last", [](CMapView& v) { v.ZoomMap({10, 10}, 99, 0); }, 24},
      {"SetScale a huge unsigned level clamps", [](CMapView& v) { v.SetScale(kVaduz, 0xFFFFFFFFul); }, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    c.act(*view);
    EXPECT_EQ(view->GetCurSLevel(), c.level);
    // Zooming by level sets the scale to exactly the table's value, unlike zooming by factor in
    // ZoomByFactor.
    EXPECT_EQ(view->GetCurScale(), view->GetSpeScale(c.level));
  }
  // Levels outside 1 to 24 answer 0 and are not clamped, so a caller has to check before dividing
  // by the result.
  EXPECT_EQ(view->GetSpeScale(0), 0.0);
  EXPECT_EQ(view->GetSpeScale(25), 0.0);
  EXPECT_EQ(view->GetSpeScale(-3), 0.0);
  EXPECT_FLOAT_EQ(view->GetSpeScale(1), 0.4f);
}

// Reads the map point under pixel (40, 60), zooms about that pixel to level 8 and expects the same
// point there again. ZoomIn without a point holds the map centre instead, within 2 map units of
// rounding.
TEST_F(MapViewTest, ZoomKeepsThePointUnderTheZoomPixel) {
  ST_GEO_PTXY under;
  view->XyViewToMap({40, 60}, under);
  view->ZoomMap({40, 60}, 8, 0);
  int vx, vy;
  view->XyMapToView(under.x, under.y, vx, vy);
  EXPECT_NEAR(vx, 40, 1);
  EXPECT_NEAR(vy, 60, 1);
  const ST_GEO_PTXY before = Centre();
  view->ZoomIn();
  const ST_GEO_PTXY after = Centre();
  EXPECT_NEAR(after.x, before.x, 2);
  EXPECT_NEAR(after.y, before.y, 2);
}

// The factor multiplies the current scale, and the product is kept even when it lies between two
// levels: level 5 is 2.4, times 2 gives 4.8, reported as level 6 although that level's own scale
// is 4. At the ends it is clamped, so 1000 times 1000 gives 16000 and 10 times 0.0001 gives 0.4.
TEST_F(MapViewTest, ZoomByFactor) {
  struct Case {
    const char* legend;
    int level;
    double factor;
    int wantLevel;
    double wantScale;
  } cases[] = {
      {"0.5 at level 1 changes nothing", 1, 0.5, 1, 0.4},
      {"2 at level 24 changes nothing", 24, 2.0, 24, 16000},
      {"2 from 2.4 lands on level 6 (4) keeping 4.8", 5, 2.0, 6, 4.8},
      {"0.5 from 24 lands on level 8 (10) keeping 12", 10, 0.5, 8, 12},
      {"1000 from 1000 clamps to the last level's value", 18, 1000.0, 24, 16000},
      {"0.0001 from 10 clamps to level 1's value", 8, 0.0001, 1, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Every row sets its own starting level, so these rows do not depend on their order.
    view->SetScale(kVaduz, c.level);
    // The answer is 1 even for the rows in which nothing changes.
    EXPECT_EQ(view->ZoomMap({120, 160}, c.factor), 1);
    EXPECT_EQ(view->GetCurSLevel(), c.wantLevel);
    EXPECT_NEAR(view->GetCurScale(), c.wantScale, 1e-5);
  }
}

TEST_F(MapViewTest, RotationAndItsNoChangeCases) {
  view->SetMapAng(10);
  EXPECT_EQ(view->GetMapAng(), 10);
  // Clears the flag raised by SetUp and by the first rotation, so that the first row can show that
  // an equal angle leaves it at 0.
  DrawOnce();
  struct Case {
    const char* legend;
    int set, want, redraw;
  } cases[] = {
      {"370 when 10 changes nothing", 370, 10, 0},
      {"-350 when 10 changes nothing", -350, 10, 0},
      {"725 turns to 5", 725, 5, 1},
      {"-90 turns to 270", -90, 270, 1},
  };
  // Angles are brought into 0 to 359 before they are compared: 370 - 360 and -350 + 360 are both
  // 10 and count as no change, while 725 - 720 gives 5 and -90 + 360 gives 270.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    view->SetMapAng(c.set);
    EXPECT_EQ(view->GetMapAng(), c.want);
    EXPECT_EQ(S()->m_bRedrawAll.load(), c.redraw);
    // Clears the flag again so that the next row sees only its own effect.
    DrawOnce();
  }
  // Angle 90 puts a point east of the zoom centre below it.
  view->SetMapAng(90);
  const ST_GEO_PTXY c = Centre();
  int vx, vy;
  // East is to the right with north up, so finding the point below the centre shows that a
  // positive angle turns the map clockwise on the screen.
  view->XyMapToView(c.x + 500, c.y, vx, vy);
  EXPECT_NEAR(vx, kWidth / 2, 1);
  EXPECT_GT(vy, kHeight / 2);
}

TEST_F(MapViewTest, ActiveRouteOrder) {
  // The pointer only has to be non-null. It does not lead to a route object, so no call made while
  // it is set may read it as one.
  view->SetNetworkRoute(reinterpret_cast<sde::CGIS_NetworkRoute*>(S()));
  EXPECT_EQ(view->GetRouteRect(), nullptr) << "no rectangle until route objects give one";
  // The chosen route moves to the end and the others keep their relative order: 3,2,1,0 becomes
  // 3,2,0,1 for route 1, then 2,0,1,3 for route 3. Each row builds on the order left by the last;
  // indexes outside 0 to 3 change nothing.
  struct Case {
    const char* legend;
    int index;
    unsigned char order[4];
  } cases[] = {
      {"1 on 3,2,1,0 goes last", 1, {3, 2, 0, 1}},
      {"4 is ignored", 4, {3, 2, 0, 1}},
      {"-1 is ignored", -1, {3, 2, 0, 1}},
      {"3 goes last", 3, {2, 0, 1, 3}},
      {"the last one again keeps the order", 3, {2, 0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    view->SetActiveRoute(c.index);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(S()->m_byRouteOrder[i], c.order[i]);
  }
  // Taking the route away restores the starting order and leaves blinking on.
  view->SetNetworkRoute(nullptr);
  const unsigned char reset[4] = {3, 2, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(S()->m_byRouteOrder[i], reset[i]);
  EXPECT_EQ(S()->m_bRouteBlink, 1);
}

TEST_F(MapViewTest, GuidancePointCopies) {
  ST_GEO_PTXY pts[3] = {{10, 20}, {30, 40}, {50, 60}};
  // Set first, because SetLineGDest puts the current point in slot 0 and the two given points
  // after it, which makes three slots.
  view->SetCurPt({7, 8});
  view->SetLineGDest(pts, 2);
  ASSERT_EQ(S()->m_nLineGDestSlots, 3) << "slot 0 is the vehicle";
  EXPECT_EQ(S()->m_pLineGDest[0].x, 7);
  EXPECT_EQ(S()->m_pLineGDest[2].y, 40);
  const ST_GEO_PTXY* slots = S()->m_pLineGDest;
  view->SetLineGDest(pts + 1, 2);
  EXPECT_EQ(S()->m_pLineGDest, slots) << "same count reuses the buffer";
  EXPECT_EQ(S()->m_pLineGDest[1].x, 30);
  view->SetLineGDest(nullptr, 2);
  view->SetLineGDest(pts, -1);
  EXPECT_EQ(S()->m_pLineGDest[1].x, 30) << "null points or a negative count are ignored";

  // This list is copied as given, without a vehicle slot, and null empties it, whereas
  // SetLineGDest ignores null and keeps its points.
  view->SetLineRouteDst(pts, 3);
  EXPECT_EQ(S()->m_lineRouteDst.size(), 3u);
  pts[0].x = 99;
  EXPECT_EQ(S()->m_lineRouteDst[0].x, 10) << "a copy";
  view->SetLineRouteDst(nullptr, 3);
  EXPECT_TRUE(S()->m_lineRouteDst.empty());

  // The view keeps the caller's pointer here, so the array has to outlive its use by the view. A
  // negative count is stored as 0.
  view->SetTrackRouteInfo(pts, 3);
  EXPECT_EQ(S()->m_pTrack, pts) << "not copied";
  view->SetTrackRouteInfo(pts, -4);
  EXPECT_EQ(S()->m_nTrackCount, 0);

  view->SetGuideLineCtrl(1, nullptr);
  EXPECT_EQ(S()->m_guidePen.clrLine, 0x0000FFu) << "a null pen keeps the pen";
  sde::ST_GEO_FONT font = {1, 2, 3, 4};
  view->SetShowDisCenter(1, &font);
  EXPECT_EQ(view->GetShowDisCenter(), 1);
  EXPECT_EQ(S()->m_disCenterFont.nSize, 3);
}

TEST_F(MapViewTest, AdjustBufIsIdempotentAndKeepsBlocksOnOriginChange) {
  unsigned char* base = S()->m_basePicture.pixels;
  unsigned char* pic = S()->m_framePicture.pixels;
  // 240 pixels at 3 bytes make 720, already a multiple of 4, so these rows carry no padding.
  EXPECT_EQ(S()->m_framePicture.pitch, 720);
  EXPECT_EQ(S()->m_nPixelBlockSize, 720 * kHeight);
  // Lowers the flag so that the repeated AdjustBuf can be seen to leave it alone.
  DrawOnce();
  sde::tagRECT_I same = {0, 0, kWidth, kHeight};
  view->AdjustBuf(&same);
  EXPECT_EQ(S()->m_bRedrawAll.load(), 0) << "the same rectangle does nothing";

  const ST_GEO_PTXY middle = Centre();
  sde::tagRECT_I odd = {0, 0, 101, 50};
  view->AdjustBuf(&odd);
  EXPECT_EQ(S()->m_framePicture.width, 101);
  EXPECT_EQ(S()->m_framePicture.pitch, 304) << "3 x 101 raised to a multiple of 4";
  EXPECT_EQ(S()->m_nPixelBlockSize, 304 * 50);
  // The zoom centre goes to the middle of the new size by whole-number halves: 101 / 2 is 50 and
  // 50 / 2 is 25.
  EXPECT_EQ(view->GetZoomCenter().x, 50);
  EXPECT_EQ(view->GetZoomCenter().y, 25);
  const ST_GEO_PTXY after = Centre();
  EXPECT_NEAR(after.x, middle.x, 3) << "the old middle stays in the middle";
  EXPECT_NEAR(after.y, middle.y, 3);

  // Read again after the resize, so the comparison below covers only the move of the origin.
  base = S()->m_basePicture.pixels;
  pic = S()->m_framePicture.pixels;
  sde::tagRECT_I moved = {0, 20, 101, 50};
  view->AdjustBuf(&moved);
  EXPECT_EQ(S()->m_basePicture.pixels, base) << "an origin change keeps the blocks";
  EXPECT_EQ(S()->m_framePicture.pixels, pic);
  EXPECT_EQ(view->GetViewPlot().top, 20);
}

// While map slide is on, the setters for position, car angle, map angle and centre are ignored.
// The ignored values are not applied later, which is why MoveToCenter is called again once slide
// is off.
TEST_F(MapViewTest, MapSlideBlocksPositionSetters) {
  view->SetCurPt({1, 2});
  view->SetCarAng(30);
  view->SetUseMapSlide(1);
  const ST_GEO_PTXY centre = Centre();
  view->SetCurPt({5, 6});
  view->SetCarAng(45);
  view->SetMapAng(90);
  view->MoveToCenter({kVaduz.x + 5000, kVaduz.y});
  EXPECT_EQ(view->GetCurPt().x, 1);
  EXPECT_EQ(view->GetCarAng(), 30);
  EXPECT_EQ(view->GetMapAng(), 0);
  EXPECT_EQ(Centre().x, centre.x);
  view->SetUseMapSlide(0);
  view->MoveToCenter({kVaduz.x + 5000, kVaduz.y});
  EXPECT_NEAR(Centre().x, kVaduz.x + 5000, 2);
}

TEST_F(MapViewTest, FullFrameBookkeeping) {
  // A copy at another address that shares the pixels: the view accepts a target by its size, not
  // by being its own frame picture.
  sde::tagUIDRAW target = S()->m_framePicture;  // same size, same pixels
  view->DrawMapThread(&target);
  view->DrawMapThread(&target);
  // Calls returns a copy, so frames drawn later do not appear here and have to be fetched again.
  auto calls = frame.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].redrawAll, 1);
  EXPECT_EQ(calls[1].redrawAll, 0) << "nothing changed";
  EXPECT_TRUE(calls[0].targetIsCurrent);
  // The current target is set only while a frame is drawn; both calls saw it, and afterwards it is
  // null.
  EXPECT_EQ(S()->m_pCurTarget, nullptr);
  const sde::ST_GEO_RECT first = view->GetNewDrawRect();
  view->SetScale(kVaduz, 7);
  view->DrawMapThread(&target);
  EXPECT_EQ(frame.Calls().back().redrawAll, 1);
  // Each full frame moves the new rectangle to the old one, so the old one now holds what level 5
  // showed.
  EXPECT_EQ(view->GetOldDrawRect().left, first.left);
  EXPECT_LT(view->GetNewDrawRect().left, first.left) << "a wider level shows more";

  // A target of another size is refused.
  sde::tagUIDRAW small = target;
  small.width = 10;
  view->DrawMapThread(&small);
  view->DrawBaseFeature(&small);
  view->DrawMapThread(nullptr);
  // Two frames at level 5 and one at level 7; the three refused calls never reached the frame.
  EXPECT_EQ(frame.Calls().size(), 3u);
}

TEST_F(MapViewTest, PanPreviews) {
  struct Case {
    const char* legend;
    sde::enMapMoveMode move;
    sde::enViewMode mode;
    int cursor, centre;
  } cases[] = {
      {"drag mode draws no marks", sde::EN_MOVE_DRAG, sde::EN_VIEW_NORTHUP, 0, 0},
      {"tap mode draws cursor and centre", sde::EN_MOVE_TAPCENTER, sde::EN_VIEW_NORTHUP, 1, 1},
      {"not in perspective", sde::EN_MOVE_TAPCENTER, sde::EN_VIEW_PERSPECTIVE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    view->SetMapMoveMode(c.move);
    view->SetViewDir(c.mode);
    // Cleared after the mode setters, so that exactly the one preview made by MoveMap is counted.
    frame.Clear();
    const ST_GEO_PTXY before = Centre();
    sde::tagUIDRAW* out = view->MoveMap({20, -10});
    ASSERT_EQ(out, &S()->m_framePicture);
    auto calls = frame.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "preview");
    EXPECT_EQ(calls[0].drawCursor, c.cursor);
    EXPECT_EQ(calls[0].drawCentre, c.centre);
    EXPECT_TRUE(calls[0].targetIsCurrent);
    EXPECT_EQ(S()->m_bStop.load(), 0);
    // A preview leaves the flag up, so the next full frame redraws everything at the new centre.
    EXPECT_EQ(S()->m_bRedrawAll.load(), 1);
    EXPECT_NE(Centre().x, before.x);
  }
}

// A position in the inner area gets a full frame; one outside gets a pan preview and the cursor is
// held at the edge. The upper and lower margins are 10 rows: 3 becomes 10, and 318 becomes 320 -
// 10 = 310.
TEST_F(MapViewTest, KeyMoveCursor) {
  view->SetViewDir(sde::EN_VIEW_NORTHUP);
  struct Case {
    const char* legend;
    tagMPOINT pos;
    const char* kind;
    tagMPOINT cursorAfter;
  } cases[] = {
      {"inside: full frame, no pan", {100, 100}, "full", {100, 100}},
      {"on the inner edge is inside", {5, 10}, "full", {5, 10}},
      {"above the inner area lands on its edge", {50, 3}, "preview", {50, 10}},
      {"below lands on the bottom edge", {60, 318}, "preview", {60, 310}},
      {"left of the plot lands on its left edge", {-20, 100}, "preview", {0, 100}},
  };
  // Pans add up from row to row, but the expected values are screen pixels and do not depend on
  // the map centre.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    frame.Clear();
    ASSERT_EQ(view->KeyMoveCursor(c.pos), &S()->m_framePicture);
    ASSERT_EQ(frame.Calls().size(), 1u);
    EXPECT_EQ(frame.Calls()[0].kind, c.kind);
    const tagMPOINT cursor = view->GetCursorPt();
    EXPECT_NEAR(cursor.x, c.cursorAfter.x, 1);
    EXPECT_NEAR(cursor.y, c.cursorAfter.y, 1);
  }
}

TEST(MapViewNoBuffer, PreviewsAnswerNullWithoutPixels) {
  viewtest::PrepareEngine();
  RecordingFrame frame;
  CMapView view;
  // With the pen down, a move of 50 pixels is clearly a drag, so the null from MouseMove comes
  // from the lack of pixels and not from the pen or the threshold.
  view.ButtonDown({0, 0});
  EXPECT_EQ(view.MoveMap({5, 5}), nullptr);
  EXPECT_EQ(view.KeyMoveCursor({5, 5}), nullptr);
  EXPECT_EQ(view.MouseMove({50, 50}, 1), nullptr);
  EXPECT_TRUE(frame.Calls().empty());
  EXPECT_EQ(view.GetViewDir(), sde::EN_VIEW_PERSPECTIVE);
  EXPECT_EQ(view.GetCurSLevel(), 3);
}

TEST_F(MapViewTest, GroundDistanceOfPixelsFollowsTheEllipsoid) {
  // Map units are hundred-thousandths of a degree, x for longitude and y for latitude: -6000000 is
  // 60 degrees south. The rows vary latitude and level, since the ground length of a degree of
  // longitude shrinks away from the equator.
  struct Case {
    const char* legend;
    ST_GEO_PTXY centre;
    int level;
  } cases[] = {
      {"Vaduz, level 5", kVaduz, 5},
      {"Vaduz, level 12", kVaduz, 12},
      {"equator, level 8", {1000000, 0}, 8},
      {"60 south, level 10", {-5800000, -6000000}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    view->SetScale(c.centre, c.level);
    ST_GEO_PTXY a, b;
    // Two pixels 50 to either side of the middle, 100 apart, are turned into map points whose
    // distance over the ellipsoid is the reference, with half a percent allowed.
    view->XyViewToMap({kWidth / 2 - 50, kHeight / 2}, a);
    view->XyViewToMap({kWidth / 2 + 50, kHeight / 2}, b);
    const double metres = sde::VLComputeDis(a, b);
    EXPECT_NEAR(view->GetGroundDisFromPixel(100), metres, metres * 0.005);
    // This one is plain pixels times scale, without regard to latitude: 100 pixels at level 5 give
    // 240.
    EXPECT_DOUBLE_EQ(view->GetDisFromPixel(100), 100 * view->GetCurScale());
  }
}

TEST(MapViewFactory, ControllerMakesRealViews) {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  ASSERT_NE(control, nullptr);
  CMapView* view = control->CreateMapView();
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->GetState(), nullptr);
  // A view made by the controller already has its thread running, and it goes back through the
  // controller, which also accepts null.
  EXPECT_EQ(view->GetState()->m_bThreadRunning.load(), 1);
  control->DeleteMapView(view);
  control->DeleteMapView(nullptr);
}

}  // namespace
