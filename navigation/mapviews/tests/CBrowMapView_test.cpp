// The browse map view over a real engine view: what InitMapView leaves in
// the engine, zooming about the cursor and its return values, the cursor's
// map point, the day switch, the vehicle in fixed-angle mode, the road under
// the cursor, and the module hub's redraw and release.
#include "CBrowMapView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CMainGroup.h"
#include "mapviews/BrowInitSteps.h"
#include "mapviews/tests/MapViewTestSupport.h"
#include "sde/CGIS_FeatureRoute.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "view/state/CMapViewState.h"

namespace {

using mapviewtest::kHeight;
using mapviewtest::kVaduz;
using mapviewtest::kWidth;
using mapviewtest::MapViewsTest;

class BrowMapViewTest : public MapViewsTest {};

// Counts the provider's calls, so a test can tell one request per start from several; a test that
// reads it resets it first.
int g_routeAsked = 0;
sde::CGIS_FeatureRoute g_route(7);
sde::CGIS_FeatureRoute* CurrentRoute() {
  ++g_routeAsked;
  return &g_route;
}

TEST_F(BrowMapViewTest, InitMapViewSetsUpTheEngineView) {
  // The provider has to be in place before Brow(7), because the route is asked for during the
  // start. It is cleared right after, so the second Brow(7) below runs without one.
  SetCurrentRouteProvider(CurrentRoute);
  g_routeAsked = 0;
  CBrowMapView* view = Brow(7);
  SetCurrentRouteProvider(nullptr);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(g_routeAsked, 1);

  const sde::tagMPOINT zoom = engine->GetZoomCenter();
  EXPECT_EQ(zoom.x, kWidth / 2);
  EXPECT_EQ(zoom.y, kHeight / 2);
  EXPECT_EQ(engine->GetCurSLevel(), 7);
  EXPECT_EQ(engine->GetShowCursor(), 1);
  EXPECT_EQ(engine->GetViewDir(), sde::EN_VIEW_NORTHUP);
  EXPECT_EQ(engine->GetbDay(), 1);
  EXPECT_EQ(engine->GetShowScale(), 1);
  EXPECT_EQ(engine->GetCurPt().x, kVaduz.x);
  EXPECT_EQ(engine->GetCurPt().y, kVaduz.y);
  // The centre is the middle of the view.
  int vx = 0, vy = 0;
  // XyMapToView writes the pixel position into vx and vy; one pixel of tolerance absorbs the
  // rounding between map units and pixels.
  engine->XyMapToView(kVaduz.x, kVaduz.y, vx, vy);
  EXPECT_NEAR(vx, kWidth / 2, 1);
  EXPECT_NEAR(vy, kHeight / 2, 1);
  EXPECT_EQ(view->GetViewRect()->bottom, kHeight);
  // The current route's network route reached the engine view.
  ASSERT_NE(g_route.GetNetworkRoute(), nullptr);
  EXPECT_EQ(engine->GetState()->m_pRoute, g_route.GetNetworkRoute());

  // Without a provider no route is handed over.
  EXPECT_EQ(MapViewTestAccess::Engine(Brow(7))->GetState()->m_pRoute, nullptr);
  // Still 1 from the first start: the second start found no provider, so the counting callback did
  // not run again.
  EXPECT_EQ(g_routeAsked, 1);
}

TEST_F(BrowMapViewTest, InitMapViewFailsWithoutTargetAndReplacesAnEarlierEngineView) {
  CBrowMapView* view = CBrowMapView::Instance();
  sde::tagRECT_I rect = {0, 0, kWidth, kHeight};
  EXPECT_EQ(view->InitMapView(&rect, kVaduz, 7, {0, 0}, nullptr), 0);
  view->DrawMap();  // no target: nothing drawn, no crash

  // The first engine view is released through the controller (a leak
  // otherwise, which the sanitizer build reports).
  Brow(7);
  // A different level from the first start, so the check for 9 below can only pass on the second
  // engine view.
  Brow(9);
  sde::CMapView* second = MapViewTestAccess::Engine(view);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetCurSLevel(), 9);
}

// Zooming in lowers the level and zooming out raises it. The result 0 covers two outcomes, a
// refusal and a zoom that lands on an end level, so the table also records whether the scale was
// written. From 2, zooming in gives level 1, result 0 and a written scale; from 1 the result is
// also 0, but level and scale stay as they were.
TEST_F(BrowMapViewTest, ZoomAboutTheCursorWithItsReturnQuirks) {
  struct Case {
    const char* legend;
    bool zoomIn;
    int from;
    int result;
    int levelAfter;
    bool scaleWritten;
  } cases[] = {
      {"in at level 1 refuses", true, 1, 0, 1, false},
      {"in reaching level 1 zooms, answers 0", true, 2, 0, 1, true},
      {"in from level 5", true, 5, 1, 4, true},
      {"out at the last level refuses", false, 24, 0, 24, false},
      {"out reaching the last level zooms, answers 0", false, 23, 0, 24, true},
      {"out from level 5", false, 5, 1, 6, true},
  };
  CBrowMapView* view = Brow(7);
  // The rows starting at 23 and 24 describe the last level only while there are 24 levels, so a
  // different count stops the test here.
  ASSERT_EQ(view->GetScaleCount(), 24);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Puts the level and centre back for each row, so no row depends on where the previous zoom
    // ended.
    view->SetScale(kVaduz, c.from);
    // The cursor away from the middle: the map point under it stays put.
    view->ButtonDown({60, 90});
    view->ButtonUp({60, 90});
    // Both values are taken before the zoom; afterwards the same pixel is converted back to a map
    // point and compared with the old one.
    const sde::tagMPOINT cursor = engine->GetCursorPt();
    const sde::ST_GEO_PTXY under = engine->GetCursorMapPt();
    // A marker value for the output argument: if it is still -1 after the call, the zoom wrote no
    // scale.
    double scale = -1;
    // Deliberately not the cursor position. The check below still expects the point under the
    // cursor to stay put, so the zoom is not centred on this argument.
    const sde::tagMPOINT elsewhere = {230, 310};
    const int result = c.zoomIn ? view->ZoomIn(elsewhere, scale) : view->ZoomOut(elsewhere, scale);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(view->GetCurSLevel(), c.levelAfter);
    if (c.scaleWritten) {
      EXPECT_DOUBLE_EQ(scale, view->GetSpeScale(c.levelAfter));
      sde::ST_GEO_PTXY now;
      engine->XyViewToMap(cursor, now);
      // One pixel in map units at the new level, because the level has already changed here, plus
      // one unit for integer rounding.
      const double tolerance = engine->GetDisFromPixel(1) + 1;
      EXPECT_NEAR(now.x, under.x, tolerance);
      EXPECT_NEAR(now.y, under.y, tolerance);
    } else {
      EXPECT_EQ(scale, -1);
    }
  }
}

TEST_F(BrowMapViewTest, CursorMapPointIsTheInitialCentreUntilThePenGoesDown) {
  CBrowMapView* view = Brow(7);
  const sde::ST_GEO_PTXY elsewhere = {kVaduz.x + 5000, kVaduz.y - 3000};
  // Moves the map away from its initial centre, so that returning the initial centre can be told
  // apart from returning the current one.
  view->SetScale(elsewhere, 6);
  sde::ST_GEO_PTXY p = view->GetCursorMapPt();
  EXPECT_EQ(p.x, kVaduz.x);
  EXPECT_EQ(p.y, kVaduz.y);

  view->ButtonDown({50, 70});
  view->ButtonUp({50, 70});
  p = view->GetCursorMapPt();
  const sde::ST_GEO_PTXY engineCursor = MapViewTestAccess::Engine(view)->GetCursorMapPt();
  EXPECT_EQ(p.x, engineCursor.x);
  EXPECT_EQ(p.y, engineCursor.y);
  // Without this the two comparisons above would also pass if both cursors still stood at the
  // initial centre.
  EXPECT_NE(p.x, kVaduz.x);
}

TEST_F(BrowMapViewTest, DaySwitchCallsTheEngineOnlyOnAChange) {
  CBrowMapView* view = Brow(7);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  engine->SetbDay(0);  // behind the view's back: the view still holds 1
  view->SetbDay(1);
  EXPECT_EQ(engine->GetbDay(), 0) << "same value: no engine call";
  // From the held value 1, both 0 and then 1 are changes, so both reach the engine and it ends at
  // 1.
  view->SetbDay(0);
  view->SetbDay(1);
  EXPECT_EQ(engine->GetbDay(), 1);
}

// In fixed-angle mode the map takes the fixed angle and the vehicle the heading plus that angle,
// wrapped at 360: 350 + 30 = 380, which gives 20. In free mode the fixed angle of 30 is ignored,
// so heading 200 stays 200 and the map angle is 0.
TEST_F(BrowMapViewTest, DrawMapForNaviTurnsTheVehicleByTheFixedAngle) {
  struct Case {
    const char* legend;
    int fixMode, fixedAngle, heading, carAngle, mapAngle;
  } cases[] = {
      {"fixed angle 30, heading 350", 1, 30, 350, 20, 30},
      {"fixed angle 0, heading 90", 1, 0, 90, 90, 0},
      {"free: heading, map north", 0, 30, 200, 200, 0},
  };
  CBrowMapView* view = Brow(7);
  sde::CMapView* engine = MapViewTestAccess::Engine(view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    view->SetFixedAngle(c.fixedAngle);
    view->SetbFixMode(c.fixMode);
    // Refilled for each row, so a picture drawn by the previous row cannot satisfy the drawn check
    // below.
    browPicture.Fill(0x5A);
    const sde::ST_GEO_PTXY pos = {kVaduz.x + 100, kVaduz.y + 200};
    view->DrawMapForNavi(pos, c.heading);
    EXPECT_EQ(engine->GetCarAng(), c.carAngle);
    EXPECT_EQ(engine->GetMapAng(), c.mapAngle);
    EXPECT_EQ(engine->GetCurPt().x, pos.x);
    EXPECT_FALSE(browPicture.AllEqual(0x5A)) << "drawn";
  }
}

TEST_F(BrowMapViewTest, FocusRoadNameAndIdentifier) {
  // The low 17 bits hold the road number and the bits above them the sheet. 0x1ABCD fits below
  // 0x20000, so the first row's parts do not overlap and give 0x2469ABCD. The name limit counts
  // characters, not bytes: the last row has 34 bytes but 32 characters, and 31 of them remain.
  struct Case {
    const char* legend;
    uint32_t oid;
    std::string name;
    std::wstring expectName;
    uint32_t expectId;
  } cases[] = {
      {"short name; sheet and road number", (0x1234u << 17) | 0x1ABCDu, "Landstrasse", L"Landstrasse",
       (0x1234u << 17) | 0x1ABCDu},
      {"40 characters cut to 31", (1u << 17) | 5u, std::string(40, 'x'), std::wstring(31, L'x'), (1u << 17) | 5u},
      {"double-byte characters stay whole", 3u, std::string(30, 'a') + "\xD6\xD0\xB9\xFA", std::wstring(30, L'a') +
       L"\x4E2D", 3u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    sde::_tagOUID id;
    id.nValue = c.oid;
    sde::CRutObject road(id);
    road.SetRoadText(c.name.c_str());
    sde::ST_FOCUS_RUT focus;
    // Non-zero filling makes a missing terminator or an unwritten identifier show up, where zeroed
    // memory could hide it.
    std::memset(&focus, 0x7F, sizeof focus);
    ASSERT_EQ(CBrowMapView::FillFocusRut(&road, focus), 1);
    EXPECT_EQ(std::wstring(focus.szName), c.expectName);
    EXPECT_EQ(focus.nRutID, c.expectId);
  }
  sde::ST_FOCUS_RUT focus;
  EXPECT_EQ(CBrowMapView::FillFocusRut(nullptr, focus), 0);
  EXPECT_EQ(Brow(7)->GetFocusRut(focus), 0) << "no road under the cursor";
}

TEST_F(BrowMapViewTest, WithoutEngineViewOperationsDoNothing) {
  // Instance() alone does not run InitMapView, so the view has no engine view behind it.
  CBrowMapView* view = CBrowMapView::Instance();
  double scale = -1;
  EXPECT_EQ(view->ZoomIn({0, 0}, scale), 0);
  EXPECT_EQ(view->ZoomOut({0, 0}, scale), 0);
  EXPECT_EQ(scale, -1);
  EXPECT_EQ(view->GetShowCursor(), 0);
  EXPECT_EQ(view->MoveMap({5, 5}), nullptr);
  view->ButtonDown({5, 5});
  EXPECT_EQ(view->GetCursorMapPt().x, 0) << "the pen did not go down on a map";
  // These three calls return nothing to compare; the test only requires that they get through
  // without an engine view, the last two with a null layer as well.
  view->SetbDay(0);
  view->RegistUserMapLayer(nullptr);
  view->UnregistUserMapLayer(nullptr);
}

TEST_F(BrowMapViewTest, ModuleHubRedrawsAndReleasesTheViews) {
  Brow(7);
  Navi(7);
  // Both pictures get a known filling after the starts, so that only the hub's redraw can account
  // for a change.
  browPicture.Fill(0x11);
  naviPicture.Fill(0x11);
  CMainGroup::RedrawMapViews();
  EXPECT_FALSE(browPicture.AllEqual(0x11));
  EXPECT_FALSE(naviPicture.AllEqual(0x11));
  // The views are fetched again through Instance() below, since pointers obtained before the
  // release would dangle.
  CMainGroup::ReleaseMainGroup();
  // Both singletons went: the next Instance makes fresh, uninitialised ones.
  EXPECT_EQ(MapViewTestAccess::Engine(CBrowMapView::Instance()), nullptr);
  EXPECT_EQ(MapViewTestAccess::Engine(CNaviMapView::Instance()), nullptr);
}

// ---- The start-up sequence against a recording engine view

/* A stand-in for the engine view: every call becomes one line. */
struct RecordingView {
  // Points at the engine's own list, so calls on the engine and on its views land in one sequence
  // and their relative order can be checked.
  std::vector<std::string>* calls;
  // The pen and arrow are really stored, because the restyling reads them, changes some fields and
  // writes them back.
  sde::ST_GEO_ROUTE pen;
  sde::ST_ROUTE_ARROW arrow;
  void Add(const std::string& line) { calls->push_back(line); }
  static std::string Pt(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  void AdjustBuf(sde::tagRECT_I* r) {
    Add("AdjustBuf " + Pt(r->left, r->top) + " " + Pt(r->right, r->bottom));
  }
  void SetZoomCenter(sde::tagMPOINT p) { Add("SetZoomCenter " + Pt(p.x, p.y)); }
  void SetScale(sde::ST_GEO_PTXY p, unsigned long level) {
    Add("SetScale " + Pt(p.x, p.y) + " " + std::to_string(level));
  }
  void SetCompass(sde::tagMPOINT p, int shown) {
    Add("SetCompass " + Pt(p.x, p.y) + " " + std::to_string(shown));
  }
  void SetShowCursor(int on) { Add("SetShowCursor " + std::to_string(on)); }
  void SetViewDir(sde::enViewMode mode) { Add("SetViewDir " + std::to_string(static_cast<int>(mode))); }
  void SetbDay(int day) { Add("SetbDay " + std::to_string(day)); }
  void SetShowScale(int on) { Add("SetShowScale " + std::to_string(on)); }
  // Logged under the same name as the one-argument overload; the lines differ by their values, as
  // in "SetShowScale 1" and "SetShowScale 20,274".
  void SetShowScale(int x, int y) { Add("SetShowScale " + Pt(x, y)); }
  // Records only that a route was handed over, and does not touch the pointer, which lets the test
  // pass a dummy address.
  void SetNetworkRoute(sde::CGIS_NetworkRoute*) { Add("SetNetworkRoute"); }
  void SetCurPt(sde::ST_GEO_PTXY p) { Add("SetCurPt " + Pt(p.x, p.y)); }
  sde::ST_GEO_ROUTE GetRoutePen() {
    Add("GetRoutePen");
    return pen;
  }
  void SetRoutePen(sde::ST_GEO_ROUTE p) {
    Add("SetRoutePen");
    pen = p;
  }
  sde::ST_ROUTE_ARROW GetRouteArrow() {
    Add("GetRouteArrow");
    return arrow;
  }
  void SetRouteArrow(sde::ST_ROUTE_ARROW a) {
    Add("SetRouteArrow");
    arrow = a;
  }
};

/* The controller, route provider and settings store around it. */
struct RecordingEngine {
  using View = RecordingView;
  std::vector<std::string> calls;
  bool control = true, settings = true;
  sde::CGIS_NetworkRoute* route = nullptr;
  // Owns the views until the engine goes out of scope. Each is allocated separately, so the raw
  // pointers handed out stay valid when the vector grows.
  std::vector<std::unique_ptr<RecordingView>> made;
  bool HasControl() {
    calls.push_back("HasControl");
    return control;
  }
  View* Create() {
    calls.push_back("Create");
    made.emplace_back(new RecordingView{&calls, {}, {}});
    made.back()->pen.clrPathInner[2] = 0x123456;  // a field the style leaves alone
    return made.back().get();
  }
  // Only logs and frees nothing, since made owns the view. A null view leaves no line, so a first
  // start shows no "Delete".
  void Delete(View* view) {
    if (view) calls.push_back("Delete");
  }
  sde::CGIS_NetworkRoute* CurrentRoute() {
    calls.push_back("CurrentRoute");
    return route;
  }
  bool HasSettings() {
    calls.push_back("HasSettings");
    return settings;
  }
};

TEST(BrowMapViewInitSteps, TenStepsInOrderOnARecordingEngineView) {
  RecordingEngine engine;
  RecordingView* view = nullptr;
  sde::tagRECT_I kept = {0, 0, 0, 0};
  sde::tagUIDRAW* keptTarget = nullptr;
  // Both start at 1 so that the reset to 0 is visible afterwards.
  int fixMode = 1, cursorMoved = 1;
  sde::ST_GEO_PTXY initCentre = {0, 0};
  const mapviews::BrowViewFields fields = {kept, keptTarget, fixMode, cursorMoved, initCentre, 0};
  // The origin is not zero on purpose: the size is 240 by 320, so the expected zoom centre is
  // 120,160, half the size, and not 130,180, the middle in outer coordinates.
  sde::tagRECT_I rect = {10, 20, 250, 340};
  sde::tagUIDRAW target = {};
  int routeTag = 0;
  // Only the address of routeTag matters; nothing in the recording classes reads through it.
  engine.route = reinterpret_cast<sde::CGIS_NetworkRoute*>(&routeTag);

  ASSERT_EQ(mapviews::InitBrowEngineView(engine, view, fields, &rect, kVaduz, 7, {200, 40}, &target), 1);
  // clang-format off
  const std::vector<std::string> steps = {
      "HasControl", "Create",                                          // step 1
      "AdjustBuf 10,20 250,340",                                       // 3
      "SetZoomCenter 120,160",                                         // 4
      "SetScale 952100,4714100 7", "SetCompass 200,40 1",              // 5
      "SetShowCursor 1", "SetViewDir 0",                               // 6
      "SetbDay 0", "SetShowScale 1", "SetShowScale 20,274",            // 7
      "CurrentRoute", "SetNetworkRoute",                               // 8
      "SetCurPt 952100,4714100",                                       // 9
      "GetRoutePen", "SetRoutePen", "GetRouteArrow", "SetRouteArrow",  // 10
      "HasSettings"};
  // clang-format on
  EXPECT_EQ(engine.calls, steps);
  EXPECT_EQ(kept.right, 250);
  EXPECT_EQ(kept.top, 20);
  EXPECT_EQ(keptTarget, &target);
  EXPECT_EQ(fixMode, 0);
  EXPECT_EQ(cursorMoved, 0);
  EXPECT_EQ(initCentre.x, kVaduz.x);
  // The small style over the view's own pen and arrow.
  EXPECT_EQ(view->pen.clrInner, 0x00FF71FFu);
  EXPECT_EQ(view->pen.byWidth[1], 8);
  // The marker set in Create survived, so the style was laid over the view's own pen and not over
  // a fresh one.
  EXPECT_EQ(view->pen.clrPathInner[2], 0x123456u);
  EXPECT_EQ(view->arrow.byBackward[0], 26);

  // The short ways out, and a second start releasing the first view.
  struct Case {
    const char* legend;
    bool control, settings, withTarget;
    int result;
    // The expected beginning of the call list, not necessarily all of it: the row without settings
    // goes on through the remaining steps.
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"no controller", false, true, true, 0, {"HasControl"}},
      {"no draw target", true, true, false, 0, {"HasControl", "Delete", "Create"}},
      {"no settings store", true, false, true, 0, {"HasControl", "Delete", "Create"}},
  };
  // The rows share view and run in order. The second logs "Delete" because the way out without a
  // controller left the first view in place, and the third because the second had created a new
  // one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    engine.calls.clear();
    engine.control = c.control;
    engine.settings = c.settings;
    engine.route = nullptr;
    fixMode = 1;
    EXPECT_EQ(mapviews::InitBrowEngineView(engine, view, fields, &rect, kVaduz, 7, {200, 40},
                                           c.withTarget ? &target : nullptr),
              c.result);
    // The shorter length bounds the copy, so a run that stops too early fails the comparison
    // instead of reading past the end of the list.
    const std::vector<std::string> head(engine.calls.begin(),
                                        engine.calls.begin() + std::min(engine.calls.size(), c.calls.size()));
    EXPECT_EQ(head, c.calls);
    // Only the row without settings gets here: it runs to its last call and answers 0 there. With
    // a null route, SetNetworkRoute must not appear.
    if (c.withTarget && c.control) {
      EXPECT_EQ(engine.calls.back(), "HasSettings");
      EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "SetNetworkRoute"), 0)
          << "no route, none handed";
    } else {
      // With an equal beginning, an equal length proves that nothing was called after the early
      // return.
      EXPECT_EQ(engine.calls.size(), c.calls.size());
    }
    // The reset also holds for the row without a target, so it happens before that way out.
    if (c.control) {
      EXPECT_EQ(fixMode, 0);
    }
  }
}

}  // namespace
