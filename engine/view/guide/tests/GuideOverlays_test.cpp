/*
 * The grid, the guide line with its distance label and the cursor tip in a
 * 240 x 320 view: grid lines at every multiple of the step on both sides of
 * 0 degrees, labels apart, no grid outside north-up; label texts and their
 * rectangle at each edge of the centre box, distances against GeodSolve;
 * the tip's eight rounds with square and non-square cursor icons.
 */
#include "view/guide/GuideOverlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DevicePath.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CScaleBar.h"
#include "sde/GeoBase.h"
#include "view/cursor/CDspUserMapLayer.h"
#include "view/route/tests/OverlayView.h"

namespace {

using overlaytest::OverlayView;
using sde::tagRECT_I;

bool SameRect(const tagRECT_I& a, const tagRECT_I& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const tagRECT_I& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}

TEST(GuideGrid, LinesAtEveryMultipleAroundZeroAndLabelsApart) {
  OverlayView v({0, 0}, 6);
  const bool font = v.LoadFont();
  v.view->SetGridFont(0x000000, 12, 0x0000FF);
  struct Case {
    const char* legend;
    sde::enViewMode mode;
    int across, down;
    bool drawn;
  } cases[] = {
      {"north up", sde::EN_VIEW_NORTHUP, 6, 3, true},
      {"zero divisions count as one", sde::EN_VIEW_NORTHUP, 0, 0, true},
      {"heading up: none", sde::EN_VIEW_HEADUP, 6, 3, false},
      {"perspective: none", sde::EN_VIEW_PERSPECTIVE, 6, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    v.view->SetShowGrid(1, c.across, c.down);
    v.S()->m_viewMode = c.mode;
    v.Begin();
    sde::ST_GRID_DRAWN drawn;
    EXPECT_EQ(c.drawn ? 1 : 0, sde::DrawGrid(*v.view, &drawn));
    v.End();
    if (!c.drawn) {
      EXPECT_EQ(0, v.CountNot(0xFFFFFF));
      continue;
    }
    const sde::ST_GEO_RECT r = v.S()->m_drawRect;
    ASSERT_LT(r.left, 0);
    ASSERT_LT(r.bottom, 0);
    // Every multiple of the step strictly inside the rectangle, in order.
    const double sy = v.D()->GridStep(r.bottom, r.top, c.down);
    const double sx = v.D()->GridStep(r.left, r.right, c.across);
    std::vector<int> wantY, wantX;
    for (long k = static_cast<long>(std::ceil(r.bottom / sy)); k * sy < r.top; ++k)
      if (k * sy > r.bottom) wantY.push_back(static_cast<int>(k * sy));
    for (long k = static_cast<long>(std::ceil(r.left / sx)); k * sx < r.right; ++k)
      if (k * sx > r.left) wantX.push_back(static_cast<int>(k * sx));
    EXPECT_EQ(wantY, drawn.parallels);
    EXPECT_EQ(wantX, drawn.meridians);
    if (c.down > 1) {
      EXPECT_LT(drawn.parallels.front(), 0) << "south of the equator";
    }
    if (c.across > 1) {
      EXPECT_LT(drawn.meridians.front(), 0) << "west of 0 degrees";
    }
    // The line west of 0 is drawn: its dashes show in its column.
    const int west = v.Pix({drawn.meridians.front(), 0}).x;
    int inked = 0;
    for (int y = 40; y < overlaytest::kH; ++y) inked += v.Nearest(west, y, {0xFFFFFF, 0x0000FF}) == 1;
    EXPECT_GT(inked, 40);
    if (!font) continue;
    ASSERT_FALSE(drawn.labels.empty());
    for (size_t i = 1; i < drawn.labels.size(); ++i)
      EXPECT_FALSE(sde::IntersectRectScr(&drawn.labels[i], &drawn.labels[i - 1]))
          << Show(drawn.labels[i]) << " meets " << Show(drawn.labels[i - 1]);
  }
}

// The grid moved across one step in twelve shifts, with the scale bar at
// the bottom left: every label lies whole on the picture, off the bar and
// off every grid line;
// a meridian's label by the left edge goes right of its line, a parallel's
// by the bottom edge above it, rather than being cut.
TEST(GuideGrid, LabelsWholeAtEveryEdge) {
  OverlayView v({952100, 4714100}, 3);
  if (!v.LoadFont()) GTEST_SKIP() << "no UI font";
  v.view->SetGridFont(0x000000, 12, 0x0000FF);
  v.view->SetGridLabelMode(sde::EN_GRID_DM);
  v.view->SetShowGrid(1, 3, 3);
  v.view->SetShowScale(1);
  v.view->SetShowScale(5, overlaytest::kH - 10);
  const tagRECT_I bar = sde::CScaleBar().Extent({5, overlaytest::kH - 10});
  int right = 0, above = 0, crossed = 0;
  for (int shift = 0; shift < 12; ++shift) {
    v.Begin();
    const sde::ST_GEO_RECT r0 = v.S()->m_drawRect;
    const double step = v.D()->GridStep(r0.left, r0.right, 3);
    const int d = static_cast<int>(step * shift / 12);
    v.view->MoveToCenter({952100 + d, 4714100 + d});
    v.view->DrawMapThread(&v.target);
    v.Begin();
    sde::ST_GRID_DRAWN drawn;
    ASSERT_EQ(1, sde::DrawGrid(*v.view, &drawn));
    v.End();
    for (const tagRECT_I& box : drawn.labels) {
      EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= overlaytest::kW &&
                  box.bottom <= overlaytest::kH)
          << "shift " << shift << ": " << Show(box);
      EXPECT_FALSE(sde::IntersectRectScr(&box, &bar))
          << "shift " << shift << ": " << Show(box) << " on the scale bar";
      for (int x : drawn.meridians)
        right += box.top < 20 && box.left > v.Pix({x, 0}).x && box.left < v.Pix({x, 0}).x + 8;
      for (int y : drawn.parallels) above += box.bottom < v.Pix({0, y}).y && box.bottom > v.Pix({0, y}).y - 4;
      // No grid line runs through a label.
      for (int y = std::max(box.top, 0); y < std::min(box.bottom, overlaytest::kH); ++y)
        for (int x = std::max(box.left, 0); x < std::min(box.right, overlaytest::kW); ++x)
          crossed += v.Nearest(x, y, {0xFFFFFF, 0x0000FF, 0x000000}) == 1;
    }
  }
  EXPECT_EQ(crossed, 0) << "grid line pixels inside labels";
  EXPECT_GT(right, 0) << "no meridian by the left edge was labelled right of its line";
  EXPECT_GT(above, 0) << "no parallel by the bottom edge was labelled above its line";
}

TEST(GuideGrid, FirstLineIsTheFirstMultipleAbove) {
  const struct {
    double from, step, want;
  } cases[] = {{4714000, 1000, 4715000}, {4714500, 1000, 4715000}, {-2500, 1000, -2000}, {-2000, 1000, -1000},
               {-500, 1000, 0},          {0, 250, 250}};
  for (const auto& c : cases) EXPECT_EQ(c.want, sde::FirstGridLine(c.from, c.step)) << c.from << " by " << c.step;
}

TEST(GuideLine, DistanceTexts) {
  const struct {
    double metres;
    const wchar_t* want;
  } cases[] = {{0.4, L""}, {0.999, L""}, {1.0, L"1 m"}, {999.9, L"999 m"}, {1000.0, L"1.0 km"}, {12345.0, L"12.3 km"}};
  for (const auto& c : cases) EXPECT_EQ(std::wstring(c.want), sde::CGuideLine::DistanceText(c.metres)) << c.metres;
}

TEST(GuideLine, LabelRectangleAtEachEdge) {
  const int bx = 100, by = 100, tw = 30, th = 12;
  const struct {
    const char* legend;
    int o, r;
    tagRECT_I want;
  } cases[] = {
      {"left edge, crossing below the centre", 80, 110, {50, 98, 80, 110}},
      {"left edge, crossing above", 81, 90, {51, 90, 81, 102}},
      {"right edge", 120, 95, {120, 95, 150, 107}},
      {"top edge, right of the centre", 110, 80, {80, 68, 110, 80}},
      {"top edge, left of the centre", 90, 81, {90, 69, 120, 81}},
      {"bottom edge", 105, 120, {75, 120, 105, 132}},
      {"on no edge: centred", 100, 100, {85, 94, 115, 106}},
  };
  for (const auto& c : cases) {
    const tagRECT_I got = sde::CGuideLine::LabelRect(c.o, c.r, bx, by, tw, th);
    EXPECT_TRUE(SameRect(c.want, got)) << c.legend << ": " << Show(got);
  }
}

/* GeodSolve's distance in metres, or a negative value without it. */
double GeodSolve(double lat1, double lon1, double lat2, double lon2) {
  char cmd[256];
  std::snprintf(cmd, sizeof cmd, "echo '%.8f %.8f %.8f %.8f' | GeodSolve -i -p 6 2>/dev/null", lat1, lon1, lat2, lon2);
  FILE* p = popen(cmd, "r");
  if (!p) return -1;
  double a1 = 0, a2 = 0, s12 = -1;
  const int n = std::fscanf(p, "%lf %lf %lf", &a1, &a2, &s12);
  pclose(p);
  return n == 3 ? s12 : -1;
}

TEST(GuideLine, LabelsAndLineFromTheCurrentPoint) {
  OverlayView v;
  v.view->SetGuideLineCtrl(1, nullptr);
  v.view->SetShowDisCenter(1, nullptr);
  const bool geod = std::system("command -v GeodSolve >/dev/null 2>&1") == 0;
  const sde::ST_GEO_PTXY centre = v.view->GetCenterMapPt();
  // Current points east, north, diagonal and near: metres and kilometres.
  const struct {
    int dx, dy;
    bool label;
  } cases[] = {{100, 0, true}, {0, -150, true}, {-90, 120, true}, {15, -18, false}, {0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    v.S()->m_curPtDraw = v.Map(overlaytest::kW / 2 + c.dx, overlaytest::kH / 2 + c.dy);
    sde::CGuideLine line(*v.view);
    const std::wstring text = line.DistanceLabel();
    v.Begin();
    EXPECT_EQ(c.label ? 1 : 0, line.DrawDistance()) << "inside the 40 x 40 box no label";
    v.End();
    if (c.dx == 0 && c.dy == 0) {
      EXPECT_TRUE(text.empty());
    }
    if (!geod || text.empty()) continue;
    const sde::ST_GEO_PTXY a = v.S()->m_curPtDraw;
    const double metres = GeodSolve(a.y * 1e-5, a.x * 1e-5, centre.y * 1e-5, centre.x * 1e-5);
    ASSERT_GT(metres, 0);
    double shown = 0;
    if (text.find(L"km") != std::wstring::npos) {
      shown = std::wcstod(text.c_str(), nullptr) * 1000;
      EXPECT_NEAR(metres, shown, 50.0 + 1e-3) << "one decimal of a kilometre";
    } else {
      shown = std::wcstod(text.c_str(), nullptr);
      EXPECT_GE(metres + 1e-3, shown);
      EXPECT_LT(metres, shown + 1.0) << "whole metres, truncated";
    }
  }

  // The line itself: solid with a pen of style 0, dashed with style 1.
  v.S()->m_curPtDraw = v.Map(20, 160);
  v.view->SetShowDisCenter(0, nullptr);
  for (unsigned style : {0u, 1u}) {
    sde::ST_GEO_SPEN pen = {0xFF0000, 3.0f, style};
    v.view->SetGuideLineCtrl(1, &pen);
    v.Begin();
    sde::CGuideLine(*v.view).Draw();
    v.End();
    int on = 0;
    for (int x = 25; x < 115; ++x) on += v.Nearest(x, 160, {0xFFFFFF, 0xFF0000}) == 1;
    if (style == 0) {
      EXPECT_EQ(90, on) << "solid";
    } else {
      EXPECT_GT(on, 40) << "dashed";
      EXPECT_LT(on, 75) << "dashed";
    }
  }
  // Not in perspective mode.
  v.S()->m_viewMode = sde::EN_VIEW_PERSPECTIVE;
  v.Begin();
  sde::CGuideLine(*v.view).Draw();
  v.End();
  EXPECT_EQ(0, v.CountNot(0xFFFFFF));
}

TEST(CursorTip, PlacementRounds) {
  const tagRECT_I view = {0, 0, 240, 320};
  const int tw = 60, th = 16;
  const struct {
    const char* legend;
    int cx, cy, tw, iw, ih;
    tagRECT_I want;
  } cases[] = {
      {"fits at once", 100, 100, tw, 20, 20, {120, 100, 180, 116}},
      {"bottom: up after round 1", 100, 310, tw, 20, 20, {120, 294, 180, 310}},
      {"bottom, tall icon: up by the icon's height", 100, 310, tw, 10, 30, {110, 294, 170, 310}},
      {"right: left after round 2", 200, 100, tw, 20, 20, {180, 84, 240, 100}},
      {"right, tall icon: left by the icon's width", 200, 100, tw, 10, 30, {175, 84, 235, 100}},
      {"top right: down after round 4", 200, 0, tw, 20, 20, {140, 2, 200, 18}},
      {"fits nowhere: where round 7 left it", 100, 100, 300, 20, 20, {120, 120, 420, 136}},
      {"fits nowhere, wide icon", 100, 100, 300, 30, 10, {130, 110, 430, 126}},
  };
  for (const auto& c : cases) {
    const tagRECT_I got = sde::PlaceCursorTip(view, c.cx, c.cy, c.tw, th, c.iw, c.ih);
    EXPECT_TRUE(SameRect(c.want, got)) << c.legend << ": " << Show(got);
    EXPECT_EQ(c.tw, got.right - got.left) << c.legend << ": the box keeps its size";
    EXPECT_EQ(th, got.bottom - got.top) << c.legend;
  }
}

/* "Gaflei", a user point with a 9 x 9 symbol at view pixel (200, 100), in
 * a registered layer, the cursor on it with the search and the tip on
 * (and the cursor shown when asked), drawn once; unregistered at the
 * end. */
struct GafleiUnderTheCursor {
  GafleiUnderTheCursor(OverlayView& v, bool showCursor) {
    layer.SetVisible(1);
    layer.GetLayerInfo()->SetMinGScale(0);
    layer.GetLayerInfo()->SetMaxGScale(100);
    point.SetPoint(v.Map(200, 100));
    point.SetName(L"Gaflei");
    point.SetIcon(0x30002);
    layer.AddObject(&point);
    v.view->RegistUserMapLayer(&layer);
    v.view->EnableFindCursor(1);
    v.view->SetShowTip(1);
    if (showCursor) v.view->SetShowCursor(1);
    v.S()->m_cursorMapPt = point.GetPoint();
    v.view->SetReDrawAll();
    v.view->DrawMapThread(&v.target);
  }
  ~GafleiUnderTheCursor() {
    sde::CDspUserMapLayer::Unregister(nullptr);
    layer.ClearMapData();
  }
  sde::CGIS_MapLayer layer;
  sde::CGIS_BaseFeaPoint point;
};

/* The tip drawn on grey, and the box its white takes (right < 0: none). */
tagRECT_I DrawnTipBox(OverlayView& v) {
  v.Begin(0x808080);
  EXPECT_EQ(1, sde::DrawCursorTip(*v.view));
  v.End();
  tagRECT_I box = {9999, 9999, -1, -1};
  for (int y = 0; y < overlaytest::kH; ++y)
    for (int x = 0; x < overlaytest::kW; ++x)
      if (v.At(x, y) == 0xFFFFFF)
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
  return box;
}

TEST(CursorTip, NamedUserPointUnderTheCursor) {
  OverlayView v;
  if (!v.LoadFont()) GTEST_SKIP() << "UI font not installed";
  GafleiUnderTheCursor gaflei(v, false);
  int count = 0;
  ASSERT_NE(v.view->GetCurSelInfo(count), nullptr);
  ASSERT_GE(count, 1);

  // A white box holding the name, right of the cursor and inside the view.
  const tagRECT_I box = DrawnTipBox(v);
  ASSERT_GE(box.right, 0) << "no box";
  EXPECT_NEAR(200, box.left, 1) << "the cursor icon has no size here";
  // Right of the cursor at its row it would cover the point's 9 x 9
  // icon, which the tip draws: it moves down past the icon.
  EXPECT_NEAR(100 + 4 + 2, box.top, 1);
  for (int y = 96; y <= 104; ++y)
    for (int x = 196; x <= 204; ++x) EXPECT_NE(v.At(x, y), 0xFFFFFFul) << x << "," << y;
  EXPECT_LT(box.right, overlaytest::kW);
  EXPECT_GT(box.right - box.left, 20);
  int dark = 0;
  for (int y = box.top; y <= box.bottom; ++y)
    for (int x = box.left; x <= box.right; ++x) dark += v.At(x, y) < 0x404040;
  EXPECT_GT(dark, 10) << "the name";
  // The stop flag leaves the box out.
  v.Begin();
  v.S()->m_bStop.store(1);
  EXPECT_EQ(0, sde::DrawCursorTip(*v.view));
  v.S()->m_bStop.store(0);
  v.End();
}

// A 15 x 15 cursor shown on a named point near the view's right edge:
// the box, right of the cursor, does not fit; the rounds move it up and
// left over the point's icon and the cursor, and it moves on up past both.
TEST(CursorTip, KeepsOffThePointItNamesAndTheCursor) {
  OverlayView v;
  if (!v.LoadFont()) GTEST_SKIP() << "UI font not installed";
  std::filesystem::create_directories(platform::GetDeviceRoot() + "/APP/cfg2/cursor");
  std::ofstream(platform::GetDeviceRoot() + "/APP/cfg2/cursor/1.bmp", std::ios::binary)
      << mapdata_test::Bmp(15, 15, 24, [](int, int) { return 0x000000u; });
  GafleiUnderTheCursor gaflei(v, true);
  const tagRECT_I box = DrawnTipBox(v);
  ASSERT_GE(box.right, 0) << "no box";
  EXPECT_LT(box.left, 193) << "left of the cursor's right edge: moved by the rounds";
  EXPECT_LE(box.bottom, 93 - 2) << "two pixels over the cursor's top row";
}

}  // namespace
