/*
 * The route overlays in a 240 x 320 view at Vaduz, with route objects
 * built here from pixel lists (no routing run): path colours and draw
 * order by pixel probes, thin routes, connectors and markers, the blink on
 * the manual clock, the turn arrow's shape and pixels, exit numbers, the
 * track route, the straight guide line and the navigation-to-destination
 * line.
 */
#include "view/route/RouteOverlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Kernel.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRouteMemoryPools.h"
#include "view/route/tests/OverlayView.h"

namespace {

using overlaytest::kMarkerColour;
using overlaytest::OverlayView;
using sde::tagMPOINT;

typedef std::vector<std::pair<int, int>> Pixels;

/* A path of view pixels; kinds per point: 's' shape, 'n' node (exit
 * order from `orders`, road-type mask from `rutTypes`), 'v' via mark. */
void FillPath(const OverlayView& v, sde::CGIS_NetworkPath* path, const Pixels& pixels, std::string kinds = "",
              const std::vector<int>& orders = {}) {
  if (kinds.empty()) kinds.assign(pixels.size(), 's');
  sde::CPathMemoryManage* pool = path->GetPathMemoryManage();
  auto** points = static_cast<sde::CGIS_Pathpoint**>(pool->Alloc(pixels.size() * sizeof(sde::CGIS_Pathpoint*)));
  for (size_t i = 0; i < pixels.size(); ++i) {
    sde::CGIS_Pathpoint* p = nullptr;
    if (kinds[i] == 'n') {
      sde::CGIS_PathpointNode* node = pool->AllocPathpointNode();
      node->SetRMOrder(static_cast<uint16_t>(i < orders.size() ? orders[i] : 0));
      p = node;
    } else if (kinds[i] == 'v') {
      p = pool->AllocPathpointMark();
    } else {
      p = pool->AllocPathpoint();
    }
    p->SetPathpointPosition(v.Map(pixels[i].first, pixels[i].second));
    points[i] = p;
  }
  path->SetPathPoint(points, static_cast<int>(pixels.size()));
  path->SetPathEffective(1);
}

void SetTurn(sde::CGIS_NetworkPath* path, int first, int last, int kind) {
  sde::CPathMemoryManage* pool = path->GetPathMemoryManage();
  auto** turns = static_cast<sde::ST_TURN_INFO**>(pool->Alloc(sizeof(sde::ST_TURN_INFO*)));
  turns[0] = pool->AllocTurnInfo();
  turns[0]->nIndex = first;
  turns[0]->nEndIndex = last;
  turns[0]->byKind = static_cast<uint8_t>(kind);
  path->SetTurnInfo(turns, 1);
}

/* The start way point is copied by the route. */
void SetStart(const OverlayView& v, sde::CGIS_NetworkRoute* route, int x, int y) {
  sde::CGIS_WayPoint wp;
  wp.SetWPPosition(v.Map(x, y));
  route->SetStartWp(&wp);
}

sde::CGIS_WayPoint* WayPoint(const OverlayView& v, int x, int y, int px, int py) {
  auto* wp = new sde::CGIS_WayPoint;
  wp->SetWPPosition(v.Map(x, y));
  wp->SetWPProjPosition(v.Map(px, py));
  return wp;
}

/* Pixels from x0 to x1 (step 10) on row y, or the same down a column. */
Pixels Row(int y, int x0, int x1) {
  Pixels p;
  for (int x = x0; x0 < x1 ? x <= x1 : x >= x1; x += x0 < x1 ? 10 : -10) p.push_back({x, y});
  return p;
}
Pixels Column(int x, int y0, int y1) {
  Pixels p;
  for (int y = y0; y0 < y1 ? y <= y1 : y >= y1; y += y0 < y1 ? 10 : -10) p.push_back({x, y});
  return p;
}

/* True when a pixel within r of (x, y) has the colour. */
bool Around(const OverlayView& v, int x, int y, unsigned long colour, int r = 5) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (v.At(x + dx, y + dy) == colour) return true;
  return false;
}

class RouteOverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::SetManual(true);
    sde::ST_GEO_ROUTE pen = v.view->GetRoutePen();
    pen.clrInner = 0xFF0000;
    pen.clrOuter = 0x00A000;
    const uint32_t a[4] = {0x0000FF, 0x00FFFF, 0xFF00FF, 0x808000};
    const uint32_t b[4] = {0x000080, 0x008080, 0x800080, 0x404000};
    std::copy(a, a + 4, pen.clrPathInner);
    std::copy(b, b + 4, pen.clrPathOuter);
    pen.byWidth[5] = 20;
    v.view->SetRoutePen(pen);
    v.D()->SetArrowSink([this](int, int, int) { ++arrows; });
  }
  void TearDown() override {
    v.view->SetNetworkRoute(nullptr);
    platform::clock::Reset();
  }
  void SetWidth(int w) {
    sde::ST_GEO_ROUTE pen = v.view->GetRoutePen();
    pen.byWidth[5] = static_cast<uint8_t>(w);
    v.view->SetRoutePen(pen);
  }
  /* The route layer into a fresh target, the blink clock at rest. */
  void DrawLayer(unsigned long background = 0xFFFFFF) {
    v.S()->m_nBlinkStart = GetTickCount();
    arrows = 0;
    v.Begin(background);
    sde::DrawRouteLayer(*v.view);
    v.End();
  }
  const sde::ST_GEO_ROUTE Pen() const { return v.view->GetRoutePen(); }

  OverlayView v;
  sde::CGIS_NetworkRoute route;
  int arrows = 0;
};

TEST(RouteTables, LevelsAboveTheTablesTakeTheLastEntry) {
  sde::ST_GEO_ROUTE pen = {};
  for (int i = 0; i < 51; ++i) pen.byWidth[i] = static_cast<uint8_t>(i + 1);
  const struct {
    int level, width, arrowIndex;
  } cases[] = {{1, 2, 0}, {9, 10, 8}, {50, 51, 49}, {51, 51, 49}, {255, 51, 49}, {0, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.width, sde::RouteWidthAt(pen, c.level)) << "level " << c.level;
    EXPECT_EQ(c.arrowIndex, sde::ArrowIndexAt(c.level)) << "level " << c.level;
  }
}

TEST_F(RouteOverlaysTest, PathColoursAndDrawOrder) {
  // Slot 0 along row 100, slot 2 down column 120 across it, slots 1 and 3
  // along rows 200 and 260.
  sde::CGIS_NetworkPath* slots = route.GetNetworkALLPath();
  ASSERT_NE(slots, nullptr);
  const Pixels shapes[4] = {Row(100, 10, 230), Row(200, 10, 100), Column(120, 40, 300), Row(260, 10, 100)};
  const tagMPOINT probe[4] = {{60, 100}, {60, 200}, {120, 60}, {60, 260}};  // centres
  const tagMPOINT edge[4] = {{60, 109}, {60, 209}, {129, 60}, {60, 269}};   // outer band
  const sde::ST_GEO_ROUTE pen = Pen();
  struct Case {
    const char* legend;
    int paths;      // slots 0..paths-1 effective (1 or 4)
    int blink;
    int active;     // SetActiveRoute, or -1
    int swapped;    // slot drawn with its colours exchanged, or -1
    int onTop;      // slot seen at the crossing of slots 0 and 2, or -1
  } cases[] = {
      {"one path, blink on", 1, 1, -1, -1, -1},
      {"one path, blink off: the same colours", 1, 0, -1, -1, -1},
      {"four paths, blink on", 4, 1, -1, -1, 0},
      {"four paths, blink off: the last slot swaps", 4, 0, -1, 0, 0},
      {"active path 2 is drawn last", 4, 0, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    for (int n = 0; n < 4; ++n) {
      slots[n].ReleasePathData();
      if (n < c.paths) FillPath(v, &slots[n], shapes[n]);
    }
    v.view->SetNetworkRoute(&route);
    if (c.active >= 0) v.view->SetActiveRoute(c.active);
    v.S()->m_bRouteBlink = c.blink;
    DrawLayer();
    for (int n = 0; n < c.paths; ++n) {
      SCOPED_TRACE("slot " + std::to_string(n));
      unsigned long inner = c.paths == 1 ? pen.clrInner : pen.clrPathInner[n];
      unsigned long outer = c.paths == 1 ? pen.clrOuter : pen.clrPathOuter[n];
      if (n == c.swapped) std::swap(inner, outer);
      EXPECT_EQ(0, v.Nearest(probe[n].x, probe[n].y, {inner, outer, 0xFFFFFF}));
      EXPECT_EQ(1, v.Nearest(edge[n].x, edge[n].y, {inner, outer, 0xFFFFFF}));
    }
    if (c.onTop >= 0) {
      const unsigned long top = c.onTop == c.swapped ? pen.clrPathOuter[c.onTop] : pen.clrPathInner[c.onTop];
      const unsigned long under = pen.clrPathInner[2 - c.onTop];
      EXPECT_EQ(0, v.Nearest(120, 100, {top, under, pen.clrPathOuter[2 - c.onTop]}));
    }
    EXPECT_GT(arrows, 0) << "direction arrows along the inner lines";
  }
}

TEST_F(RouteOverlaysTest, WidthConnectorsAndMarkers) {
  sde::CGIS_NetworkPath* slots = route.GetNetworkALLPath();
  FillPath(v, &slots[0], Row(100, 20, 220));
  SetStart(v, &route, 20, 60);
  ASSERT_EQ(1, route.AddWayPoint(WayPoint(v, 30, 60, 30, 60)));     // its position is its projection
  ASSERT_EQ(1, route.AddWayPoint(WayPoint(v, 120, 160, 120, 230)));  // via, 70 pixels off its road
  ASSERT_EQ(1, route.AddWayPoint(WayPoint(v, 210, 140, 210, 100)));  // destination
  v.view->SetNetworkRoute(&route);
  const sde::ST_GEO_ROUTE pen = Pen();
  struct Case {
    int width;
    bool inner;
    bool probe;  // a line of whole pixels: its middle shows one colour
  } cases[] = {{6, true, true}, {4, true, true}, {3, true, false}, {2, false, true}, {1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    SetWidth(c.width);
    DrawLayer();
    const unsigned long centre = c.inner ? pen.clrInner : pen.clrOuter;
    if (c.probe) {
      EXPECT_EQ(centre, v.At(70, 100)) << "the line's middle";
      EXPECT_EQ(centre, v.At(120, 166)) << "the connector's first dash";
    }
    EXPECT_EQ(c.inner, arrows > 0) << "direction arrows only with an inner line";
    // Markers: start, via (way point 1 of 0..2), destination.
    EXPECT_TRUE(Around(v, 20, 60, kMarkerColour[2]));
    EXPECT_TRUE(Around(v, 120, 150, kMarkerColour[1]));
    EXPECT_TRUE(Around(v, 210, 140, kMarkerColour[0]));
    EXPECT_FALSE(Around(v, 30, 60, kMarkerColour[1])) << "the first way point has no marker of its own";
  }
  SetWidth(20);
}

TEST_F(RouteOverlaysTest, MarkersDrawnWhileTheLineLiesOutside) {
  sde::CGIS_NetworkPath* slots = route.GetNetworkALLPath();
  FillPath(v, &slots[0], Row(-100, -300, -60));  // above and left of the view
  SetStart(v, &route, 40, 40);
  ASSERT_EQ(1, route.AddWayPoint(WayPoint(v, 40, 40, 40, 40)));
  ASSERT_EQ(1, route.AddWayPoint(WayPoint(v, 200, 280, 200, 280)));
  v.view->SetNetworkRoute(&route);
  DrawLayer();
  EXPECT_TRUE(Around(v, 40, 40, kMarkerColour[2]));
  EXPECT_TRUE(Around(v, 200, 280, kMarkerColour[0]));
  ASSERT_NE(v.view->GetRouteRect(), nullptr) << "known once drawn";

  // A route wholly outside draws nothing.
  sde::CGIS_NetworkRoute far;
  FillPath(v, &far.GetNetworkALLPath()[0], Row(-100, -300, -60));
  SetStart(v, &far, -300, -100);
  ASSERT_EQ(1, far.AddWayPoint(WayPoint(v, -60, -100, -60, -100)));
  v.view->SetNetworkRoute(&far);
  DrawLayer();
  EXPECT_EQ(0, v.CountNot(0xFFFFFF));
}

TEST_F(RouteOverlaysTest, BlinkOnTheManualClockInRouteFramesOnly) {
  FillPath(v, &route.GetNetworkALLPath()[0], Row(100, 20, 220));
  FillPath(v, &route.GetNetworkALLPath()[1], Row(200, 20, 220));
  v.view->SetNetworkRoute(&route);
  sde::CMapViewState* s = v.S();
  EXPECT_EQ(1, s->m_bRouteBlink);
  auto layer = [&] {
    v.Begin();
    sde::DrawRouteLayer(*v.view);
    v.End();
  };
  platform::clock::AdvanceMs(799);
  layer();
  EXPECT_EQ(1, s->m_bRouteBlink) << "799 ms";
  platform::clock::AdvanceMs(1);
  layer();
  EXPECT_EQ(0, s->m_bRouteBlink) << "800 ms";
  v.view->DrawMapThread(&v.target);  // the redraw the route's setting asked for
  EXPECT_EQ(0, s->m_bRouteBlink) << "no time passed";
  platform::clock::AdvanceMs(800);
  v.view->DrawMapThread(&v.target);  // reuses the cached picture: no route drawn
  EXPECT_EQ(0, s->m_bRouteBlink);
  v.view->DrawBaseFeature(&v.target);  // the quick frame draws it
  EXPECT_EQ(1, s->m_bRouteBlink);
  platform::clock::AdvanceMs(900);
  v.view->SetReDrawAll();
  v.view->DrawMapThread(&v.target);  // a full redraw draws it
  EXPECT_EQ(0, s->m_bRouteBlink);
}

/* East along row 200 to a node at x = 120, then north up column 120. */
void TurnPath(const OverlayView& v, sde::CGIS_NetworkPath* path, int startX, int endY) {
  Pixels p = Row(200, startX, 120);
  std::string kinds(p.size(), 's');
  kinds.back() = 'n';
  for (const auto& q : Column(120, 190, endY)) p.push_back(q);
  kinds.resize(p.size(), 's');
  FillPath(v, path, p, kinds);
  const int node = static_cast<int>(std::find(kinds.begin(), kinds.end(), 'n') - kinds.begin());
  SetTurn(path, node, node, 1);
}

TEST_F(RouteOverlaysTest, TurnArrowShapeAndPixels) {
  sde::CGIS_NetworkPath* path = &route.GetNetworkALLPath()[0];
  TurnPath(v, path, 20, 80);
  v.view->SetNetworkRoute(&route);
  v.view->SetbNav(1);
  v.view->SetTurnListIndex(0);
  sde::ST_TURN_ARROW_SHAPE shape;
  ASSERT_TRUE(sde::BuildTurnArrow(*v.view, &shape));
  // Defaults at level 5: back B = 20, forward F = 25, head H = 8 long and
  // V = 10 wide, body W = 8.  Walked lengths are pixel distances of the
  // scale value: on screen, B × kx pixels across and F × ky down.
  const double scale = v.S()->m_transform.GetScale();
  const double kx = scale / v.S()->m_transform.Draw().ux, ky = scale / v.S()->m_transform.Draw().uy;
  const tagMPOINT tail = v.Pix(shape.body.front()), base = v.Pix(shape.body.back());
  EXPECT_NEAR(120 - 20 * kx, tail.x, 1) << "the tail lies B before the turn";
  EXPECT_EQ(200, tail.y);
  // The head walk ends F after the node; the base is the path point at the
  // end of the segment that makes W straight pixels back from there.
  const double headEnd = 200 - 25 * ky;
  const int last = 10 * static_cast<int>(std::ceil(headEnd / 10));  // the path point before the head end
  double baseY = last - headEnd >= 8 * ky ? headEnd : 0;
  for (int y = last; baseY == 0 && y < 200; y += 10)
    if (y + 10 - headEnd >= 8 * ky) baseY = y;
  EXPECT_EQ(120, base.x);
  EXPECT_NEAR(baseY, base.y, 1);
  EXPECT_NEAR(shape.baseX, base.x, 1);
  EXPECT_NEAR(shape.baseY, base.y, 1);
  // Heading north on a north-up map: the tip H ahead of the base, the
  // corners H behind it and V to either side.
  EXPECT_NEAR(120, shape.tip.x, 1);
  EXPECT_NEAR(base.y - 8, shape.tip.y, 1);
  EXPECT_NEAR(110, shape.left.x, 1);
  EXPECT_NEAR(base.y + 8, shape.left.y, 1);
  EXPECT_NEAR(130, shape.right.x, 1);
  EXPECT_NEAR(base.y + 8, shape.right.y, 1);
  EXPECT_EQ(8, shape.bodyWidth);

  const unsigned long grey = 0x808080;
  v.Begin(grey);
  EXPECT_EQ(1, sde::DrawTurnArrow(*v.view));
  v.End();
  enum { kGrey, kWhite, kBlack };
  auto at = [&](int x, int y) { return v.Nearest(x, y, {grey, 0xFFFFFF, 0x000000}); };
  // A thin black edge covers a pixel at least partly: the darkest around.
  auto edge = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (v.At(x + dx, y + dy) < 0x202020) return true;
    return false;
  };
  EXPECT_EQ(kWhite, at(120, base.y + 4)) << "inside the head";
  EXPECT_EQ(kGrey, at(120, shape.tip.y - 5)) << "beyond the tip";
  EXPECT_TRUE(edge(120, shape.tip.y)) << "the tip's edge";
  EXPECT_TRUE(edge(115, base.y)) << "the head's side";
  EXPECT_TRUE(edge(113, base.y + 8)) << "the head's base edge, beside the body";
  EXPECT_EQ(kWhite, at(110, 200)) << "the body's middle";
  EXPECT_EQ(kBlack, at(110, 203)) << "the body's edge";
  EXPECT_EQ(kGrey, at(tail.x - 6, 200)) << "before the tail";
}

TEST_F(RouteOverlaysTest, TurnArrowLeftOut) {
  // Path lengths in units of the scale value's pixel distance: the walks
  // need more than 10 of them on each side of the turn.
  const double scale = v.S()->m_transform.GetScale();
  const double kx = scale / v.S()->m_transform.Draw().ux, ky = scale / v.S()->m_transform.Draw().uy;
  struct Case {
    const char* legend;
    double before, after;
    int kind, index, nav, level;
    bool drawn;
  } cases[] = {
      {"drawn", 20, 30, 1, 0, 1, 5, true},
      {"an index past the list takes entry 0", 20, 30, 1, 3, 1, 5, true},
      {"9 before the turn", 9, 30, 1, 0, 1, 5, false},
      {"12 before the turn", 12, 30, 1, 0, 1, 5, true},
      {"9 after the node", 20, 9, 1, 0, 1, 5, false},
      {"12 after the node", 20, 12, 1, 0, 1, 5, true},
      {"arrival", 20, 30, 5, 0, 1, 5, false},
      {"no turn index", 20, 30, 1, -1, 1, 5, false},
      {"not navigating", 20, 30, 1, 0, 0, 5, false},
      {"above the arrow's highest level", 20, 30, 1, 0, 1, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    sde::CGIS_NetworkPath* path = &route.GetNetworkALLPath()[0];
    path->ReleasePathData();
    const int x0 = static_cast<int>(std::lround(120 - c.before * kx));
    const int y1 = static_cast<int>(std::lround(200 - c.after * ky));
    FillPath(v, path, {{x0, 200}, {120, 200}, {120, y1}}, "sns");
    SetTurn(path, 1, 1, c.kind);
    v.view->SetNetworkRoute(&route);
    v.view->SetbNav(c.nav);
    v.view->SetTurnListIndex(c.index);
    v.S()->m_nScaleLevel = c.level;
    sde::ST_TURN_ARROW_SHAPE shape;
    EXPECT_EQ(c.drawn, sde::BuildTurnArrow(*v.view, &shape));
    v.S()->m_nScaleLevel = 5;
  }
}

TEST_F(RouteOverlaysTest, ExitNumbersOverTheirMarkers) {
  // Row 150 with nodes at x = 70 (exit 2) and x = 100 (exit 3).
  const Pixels p = Row(150, 20, 220);
  std::string kinds(p.size(), 's');
  kinds[5] = 'n';
  kinds[8] = 'n';
  std::vector<int> orders(p.size(), 0);
  orders[5] = 2;
  orders[8] = 3;
  struct Case {
    const char* legend;
    int index, maxLevel, nav;
    char lastKind;
    bool drawn;
  } cases[] = {
      {"drawn", 0, 5, 1, 'n', true},
      {"no turn index", -1, 5, 1, 'n', false},
      {"above the exit-number level", 0, 4, 1, 'n', false},
      {"not navigating", 0, 5, 0, 'n', false},
      {"the turn ends at a way point", 0, 5, 1, 'v', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    sde::CGIS_NetworkPath* path = &route.GetNetworkALLPath()[0];
    path->ReleasePathData();
    kinds[8] = c.lastKind;
    FillPath(v, path, p, kinds, orders);
    SetTurn(path, 5, 8, 4);
    v.view->SetNetworkRoute(&route);
    v.view->SetbNav(c.nav);
    v.view->SetTurnListIndex(c.index);
    v.view->SetRAExitMaxScaleL(c.maxLevel);
    v.Begin();
    sde::DrawExitNumbers(*v.view);
    v.End();
    EXPECT_EQ(c.drawn, Around(v, 70 - 4, 152, kMarkerColour[3], 3)) << "marker 3 at the turn's first node";
    EXPECT_EQ(c.drawn, Around(v, 100 - 4, 152, kMarkerColour[4], 3)) << "marker 4 at its last point";
  }
  v.view->SetRAExitMaxScaleL(5);
  // The numbers, in the exit font's black, over the markers.
  if (!v.LoadFont()) return;
  sde::CGIS_NetworkPath* path = &route.GetNetworkALLPath()[0];
  path->ReleasePathData();
  kinds[8] = 'n';
  FillPath(v, path, p, kinds, orders);
  SetTurn(path, 5, 8, 4);
  v.view->SetNetworkRoute(&route);
  v.view->SetbNav(1);
  v.view->SetTurnListIndex(0);
  v.Begin();
  sde::DrawExitNumbers(*v.view);
  v.End();
  for (int x : {70, 100}) {
    int black = 0;
    for (int y = 130; y <= 150; ++y)
      for (int dx = -8; dx <= 8; ++dx) black += v.At(x + dx, y) == 0x000000;
    EXPECT_GT(black, 3) << "the number over x = " << x;
  }
}

TEST_F(RouteOverlaysTest, TrackRouteAndStraightGuideLine) {
  const sde::ST_GEO_ROUTE pen = Pen();
  std::vector<sde::ST_GEO_PTXY> track;
  for (const auto& q : Row(240, 20, 220)) track.push_back(v.Map(q.first, q.second));
  v.view->SetTrackRouteInfo(track.data(), static_cast<int>(track.size()));
  DrawLayer();
  EXPECT_EQ(pen.clrInner, v.At(70, 240));
  EXPECT_EQ(1, v.Nearest(70, 249, {pen.clrInner, pen.clrOuter}));
  EXPECT_TRUE(Around(v, 220, 240, kMarkerColour[0]));
  EXPECT_GT(arrows, 0);

  // The straight guide line wins over the track: from the current point
  // through its points, with markers.
  sde::ST_GEO_PTXY dest[2] = {v.Map(200, 60), v.Map(200, 280)};
  v.S()->m_curPtDraw = v.Map(40, 60);
  v.view->SetLineGDest(dest, 2);
  v.view->SetbLineG(1);
  DrawLayer();
  EXPECT_EQ(0xFFFFFFul, v.At(70, 240)) << "no track";
  EXPECT_EQ(0, v.Nearest(120, 60, {pen.clrInner, pen.clrOuter, 0xFFFFFF}));
  EXPECT_EQ(1, v.Nearest(120, 69, {pen.clrInner, pen.clrOuter, 0xFFFFFF}));
  EXPECT_TRUE(Around(v, 200, 60, kMarkerColour[1]));
  EXPECT_TRUE(Around(v, 200, 280, kMarkerColour[0]));

  // Points wholly outside: no line and no marker.
  sde::ST_GEO_PTXY away[2] = {v.Map(-300, -300), v.Map(-200, -400)};
  v.S()->m_curPtDraw = v.Map(-100, -100);
  v.view->SetLineGDest(away, 2);
  DrawLayer();
  EXPECT_EQ(0, v.CountNot(0xFFFFFF));
  v.view->SetbLineG(0);
  v.view->SetTrackRouteInfo(nullptr, 0);
}

TEST_F(RouteOverlaysTest, GuideMarkersAndNavigationToDestination) {
  sde::ST_GEO_PTXY points[3] = {v.Map(40, 40), v.Map(120, 40), v.Map(200, 40)};
  v.view->SetLineRouteDst(points, 3);
  v.Begin();
  sde::DrawRouteGuideMarkers(*v.view);
  v.End();
  EXPECT_TRUE(Around(v, 40, 40, kMarkerColour[1]));
  EXPECT_TRUE(Around(v, 120, 40, kMarkerColour[1]));
  EXPECT_TRUE(Around(v, 200, 40, kMarkerColour[0]));
  v.view->SetLineRouteDst(nullptr, 0);
  v.Begin();
  sde::DrawRouteGuideMarkers(*v.view);
  v.End();
  EXPECT_EQ(0, v.CountNot(0xFFFFFF));

  FillPath(v, &route.GetNetworkALLPath()[0], Row(100, 20, 220));
  ASSERT_EQ(1, route.AddWayPoint(WayPoint(v, 20, 100, 20, 100)));
  ASSERT_EQ(1, route.AddWayPoint(WayPoint(v, 200, 280, 200, 280)));
  v.view->SetNetworkRoute(&route);
  v.S()->m_curPtDraw = v.Map(40, 280);
  v.view->SetNavToDestLineColor(0x0000FF);
  v.view->SetNavToDestLineWidth(4);
  for (int on : {0, 1}) {
    v.view->SetNavToDestLineShow(on);
    v.Begin();
    sde::DrawNavToDestLine(*v.view);
    v.End();
    EXPECT_EQ(on == 1, v.At(120, 280) == 0x0000FFul);
  }
}

}  // namespace
