/*
 * CBaseMapDrawer_test.cpp — the base-map block drawer over a synthetic
 * block: one table of drawing cases (casings by width, traffic, areas,
 * one-way arrows by level, view mode and layer id, short segments, the
 * stop flag) read back from the picture's colour channels; dashed lines
 * past one vertex batch; the quick road lines; the arrows' symmetry in
 * pixels at two latitudes.
 *
 * Colours are chosen one channel each over a black picture (casing red,
 * fill green, areas and arrows blue), so the sum of a channel across a
 * road, over 255, is the width that colour covers.
 */
#include "view/basemap/CBaseMapDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sde/CDspLayerMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "view/basemap/CDspBlockLoader.h"
#include "view/frame/CMapFrame.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"
#include "view/tests/SyntheticBlocks.h"

namespace {

using sde::CMapView;
using sde::ST_GEO_PTXY;
using sde::tagMPOINT;

const ST_GEO_PTXY kVaduz = {952100, 4714100};
const ST_GEO_PTXY kNorth60 = {1070000, 6000000};
const int kWidth = 240, kHeight = 320;
const unsigned kBlock = 7;
const uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

class BaseMapDrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::PrepareEngine();
    before_ = sde::SetFrameParts({nullptr, nullptr, nullptr, nullptr});
    Centre(kVaduz, 1, sde::EN_VIEW_NORTHUP);
  }
  void TearDown() override {
    entries_.clear();
    view_.reset();
    sde::SetFrameParts(before_);
  }

  /* A new view centred on the point at a scale level and view mode, with
   * the frame's draw rectangle set and a black target. */
  void Centre(ST_GEO_PTXY at, int level, sde::enViewMode mode) {
    view_.reset(new CMapView);
    sde::tagRECT_I plot = {0, 0, kWidth, kHeight};
    view_->AdjustBuf(&plot);
    view_->SetViewDir(mode);
    view_->SetZoomCenter({kWidth / 2, kHeight / 2});
    view_->SetScale(at, level);
    view_->GetDrawer()->SetLayerRegistry(&registry_);  // empty: the frame draws no layer
    view_->SetLineDirInfo(kBlue);
    view_->DrawMapThread(&State()->m_framePicture);
    Black();
  }
  sde::CMapViewState* State() { return view_->GetState(); }
  sde::tagUIDRAW& Picture() { return State()->m_framePicture; }
  void Black() {
    sde::tagUIDRAW& p = Picture();
    std::memset(p.pixels, 0, static_cast<size_t>(p.pitch) * p.height);
    State()->m_pCurTarget = &p;
  }
  ST_GEO_PTXY Map(int x, int y) { return view_->GetDrawer()->ViewToMapDraw({x, y}); }

  /* A style entry of a layer with both colours, an area fill and one width
   * at every level, holding the block data. */
  sde::CDspStyleEntry* Entry(int layerId, int width, sde::CDspBlockData* data) {
    sde::CDspStyleEntry* e = viewtest::ShownEverywhere(layerId);
    e->GetStyle()->SetTool(sde::MakeGeoPen(kRed, kGreen, static_cast<uint8_t>(width), 0));
    e->GetStyle()->SetBrush({kBlue});
    e->SetBlockData(kBlock, data);
    entries_.emplace_back(e);
    return e;
  }
  int Draw(std::initializer_list<sde::CDspStyleEntry*> list, bool second = false) {
    sde::CMPtrList blocks, draw;
    blocks.AddTail(reinterpret_cast<void*>(static_cast<uintptr_t>(kBlock)));
    for (sde::CDspStyleEntry* e : list) draw.AddTail(e);
    return second ? drawer_.DrawSecond(view_.get(), blocks, draw)
                  : drawer_.Draw(view_.get(), blocks, draw, 0);
  }

  /* Channel c (0 blue, 1 green, 2 red) summed over a column, / 255. */
  double ColumnSum(int x, int c, int y0 = 0, int y1 = kHeight) {
    double sum = 0;
    for (int y = y0; y < y1; ++y) sum += Picture().pixels[y * Picture().pitch + 3 * x + c];
    return sum / 255.0;
  }
  double RowSum(int y, int c, int x0 = 0, int x1 = kWidth) {
    double sum = 0;
    for (int x = x0; x < x1; ++x) sum += Picture().pixels[y * Picture().pitch + 3 * x + c];
    return sum / 255.0;
  }
  double Total(int c) {
    double sum = 0;
    for (int y = 0; y < kHeight; ++y) sum += RowSum(y, c);
    return sum;
  }

  /* A road across the picture at row y from x0 to x1 (view pixels). */
  sde::CDspBlockData* Road(int x0, int x1, int y, int dir = sde::EN_ROADDIR_NONE) {
    sde::CDspBlockData* data = viewtest::MakeRoads({{{Map(x0, y), Map(x1, y)}, L"", L"", L""}});
    data->GetRoads()[0].nDir = static_cast<uint8_t>(dir);
    return data;
  }

  std::unique_ptr<CMapView> view_;
  sde::CDspLayerMng registry_;
  sde::CBaseMapDrawer drawer_;
  std::vector<std::unique_ptr<sde::CDspStyleEntry>> entries_;
  sde::ST_FRAME_PARTS before_{};
};

TEST_F(BaseMapDrawerTest, RoadsCasingsAreasAndArrowsFollowTheirRules) {
  struct Case {
    const char* what;
    int layerId;
    int width;
    int level;
    sde::enViewMode mode;
    int traffic;
    int dir;
    int x0, x1;  // the road's ends (row 160), or the area's first corner
    bool area;   // a triangle of `areaPoints` stored points instead
    int areaPoints;
    double casing;  // expected red width across the road (±0.6), -1: not checked
    double fill;    // expected green width (±0.6), -1: not checked
    bool arrows;    // blue appears
  };
  const Case cases[] = {
      {"width 1: one fill line, no casing", 4, 1, 3, sde::EN_VIEW_NORTHUP, 0, 0, 20, 220, false, 0, 0, 1,
       false},
      {"width 2: casing 3 under fill 1", 4, 2, 3, sde::EN_VIEW_NORTHUP, 0, 0, 20, 220, false, 0, 2, 1, false},
      {"width 4: casing 5 under fill 3", 9, 4, 3, sde::EN_VIEW_NORTHUP, 0, 0, 20, 220, false, 0, 2, 3, false},
      {"traffic: the fill alone at full width", 4, 2, 3, sde::EN_VIEW_NORTHUP, 1, 0, 20, 220, false, 0, 0, 2,
       false},
      {"one-way, level 1, id 4: arrows", 4, 4, 1, sde::EN_VIEW_NORTHUP, 0, 2, 20, 220, false, 0, -1, -1,
       true},
      {"one-way backwards, level 2, id 7: arrows", 7, 4, 2, sde::EN_VIEW_NORTHUP, 0, 3, 20, 220, false, 0, -1,
       -1, true},
      {"one-way at level 3: none", 4, 4, 3, sde::EN_VIEW_NORTHUP, 0, 2, 20, 220, false, 0, -1, -1, false},
      {"one-way, id 10 (waterways): none", 10, 4, 1, sde::EN_VIEW_NORTHUP, 0, 2, 20, 220, false, 0, -1, -1, false},
      {"one-way, id 111 (a trail): none", 111, 4, 1, sde::EN_VIEW_NORTHUP, 0, 2, 20, 220, false, 0, -1, -1, false},
      {"one-way, id 10: none", 10, 4, 1, sde::EN_VIEW_NORTHUP, 0, 2, 20, 220, false, 0, -1, -1, false},
      {"one-way in perspective: none", 4, 4, 1, sde::EN_VIEW_PERSPECTIVE, 0, 2, 20, 220, false, 0, -1, -1,
       false},
      {"one-way, segment shorter than 9.5s: none", 4, 4, 1, sde::EN_VIEW_NORTHUP, 0, 2, 100, 112, false, 0,
       -1, -1, false},
      {"area of 3 stored points: nothing", 1, 1, 3, sde::EN_VIEW_NORTHUP, 0, 0, 60, 0, true, 3, -1, -1,
       false},
      {"area of 4 stored points: a triangle", 2, 1, 3, sde::EN_VIEW_NORTHUP, 0, 0, 60, 0, true, 4, -1, -1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Centre(kVaduz, c.level, c.mode);
    view_->SetbShowTmc(c.traffic);
    sde::CDspBlockData* data;
    if (c.area) {
      const viewtest::Points corners = {Map(c.x0, 60), Map(c.x0 + 100, 60), Map(c.x0, 200), Map(c.x0, 60)};
      data = viewtest::MakeAreas(
          {{c.areaPoints == 3 ? viewtest::Points{corners[0], corners[1], corners[0]} : corners, L""}});
    } else {
      data = Road(c.x0, c.x1, 160, c.dir);
    }
    EXPECT_EQ(Draw({Entry(c.layerId, c.width, data)}), 1);
    if (c.casing >= 0) {
      EXPECT_NEAR(ColumnSum(120, 2, 150, 170), c.casing, 0.6);
    }
    if (c.fill >= 0) {
      EXPECT_NEAR(ColumnSum(120, 1, 150, 170), c.fill, 0.6);
    }
    if (!c.area) {
      EXPECT_GT(Total(1) + Total(2), 10) << "the road is drawn";
    }
    if (c.arrows) {
      EXPECT_GT(Total(0), 5);
    } else {
      EXPECT_EQ(Total(0), 0);
    }
  }
}

TEST_F(BaseMapDrawerTest, StopFlagEndsDrawAfterTheLayerBeingDrawn) {
  // Painted minor road first: primary (5) before motorway (4).
  sde::CDspStyleEntry* first = Entry(5, 1, Road(20, 220, 100));
  sde::CDspStyleEntry* second = Entry(4, 1, Road(20, 220, 200));
  State()->m_bStop.store(1);
  EXPECT_EQ(Draw({first, second}), 1);
  EXPECT_GT(RowSum(100, 1, 0, kWidth) + RowSum(99, 1) + RowSum(101, 1), 10);
  EXPECT_EQ(ColumnSum(120, 1, 180, 220), 0) << "the second layer is not drawn";

  State()->m_bStop.store(0);
  Black();
  EXPECT_EQ(Draw({first, second}), 1);
  EXPECT_GT(ColumnSum(120, 1, 180, 220), 0.5);
}

TEST_F(BaseMapDrawerTest, FlatRoadsAreNamedWhereTheStyleShowsAnnotations) {
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    sde::CDspBlockData* data =
        viewtest::MakeRoads({{{Map(20, 100), Map(220, 100)}, L"Lettstrasse", L"", L""}});
    sde::CDspStyleEntry* e = Entry(5, 3, data);
    e->GetStyle()->SetFont({0x000000, 0xFFFFFF, 12, 0});
    if (!shown) {
      e->GetStyle()->SetAStartAll(20);
      e->GetStyle()->SetAEndAll(24);
    }
    EXPECT_EQ(Draw({e}), 1);
    const sde::CMPtrList& labels = view_->GetDrawer()->LineLabels();
    ASSERT_EQ(labels.GetCount(), shown ? 1 : 0);
    if (shown) {
      const auto* label = static_cast<const sde::ST_VIEW_LABEL*>(labels.GetHead());
      EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(label->text)), L"Lettstrasse");
      EXPECT_EQ(label->count, 11);
    }
    view_->GetDrawer()->FreeLineLabels();
  }
}

// From 10 m a pixel out a road is generalised to about a pixel: wiggles
// finer than that draw as a straight road instead of thickening it, while
// bends of several pixels keep their shape.
TEST_F(BaseMapDrawerTest, SmallScalesDrawWigglesFinerThanAPixelStraight) {
  int level = 1;
  for (; level < 24; ++level) {
    Centre(kVaduz, level, sde::EN_VIEW_NORTHUP);
    if (view_->GetGroundDisFromPixel(1) >= 15) break;
  }
  ASSERT_GE(view_->GetGroundDisFromPixel(1), 15);
  // Map points at sub-pixel view positions (north up: affine).
  const ST_GEO_PTXY o = Map(0, 0), ex = Map(100, 0), ey = Map(0, 100);
  auto at = [&](double x, double y) {
    return ST_GEO_PTXY{static_cast<int32_t>(std::lround(o.x + (ex.x - o.x) * x / 100 + (ey.x - o.x) * y / 100)),
                       static_cast<int32_t>(std::lround(o.y + (ex.y - o.y) * x / 100 + (ey.y - o.y) * y / 100))};
  };
  // A road along row 160 from x 20 to 220, a point every `step` pixels
  // off the row by +-`off` in turn; its ends on the row.
  auto ink = [&](double step, double off) {
    Black();
    viewtest::Points pts{at(20, 160)};
    int k = 0;
    for (double x = 20 + step; x < 220 - step / 2; x += step) pts.push_back(at(x, 160 + (k++ % 2 ? off : -off)));
    pts.push_back(at(220, 160));
    EXPECT_EQ(Draw({Entry(5, 1, viewtest::MakeRoads({{pts, L"", L"", L""}}))}), 1);
    return Total(1);
  };
  const double straight = ink(200, 0);
  ASSERT_GT(straight, 150);
  struct Case {
    const char* legend;
    double step, off, least, most;  // ink over a straight road's
  } cases[] = {
      {"wiggles of 0.7 pixels every 2: straight", 2, 0.7, 0.95, 1.05},
      {"bends of 6 pixels every 8: kept", 8, 6, 1.5, 2.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const double r = ink(c.step, c.off) / straight;
    EXPECT_GE(r, c.least);
    EXPECT_LE(r, c.most);
  }
}

TEST(BaseMapDrawerRegistration, DisplayMapsZeroToThreeDrawWithIt) {
  sde::RegisterBaseMapLoaders();
  for (int map = sde::EN_DSPMAP_A11; map <= sde::EN_DSPMAP_A4; ++map) {
    SCOPED_TRACE(map);
    std::unique_ptr<sde::CDspLayer> layer(sde::CreateDspLayer(map));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(dynamic_cast<sde::CBaseMapDrawer*>(layer->GetDrawer()) != nullptr, map <= sde::EN_DSPMAP_A6);
  }
}

TEST_F(BaseMapDrawerTest, EmptyListsDrawNothing) {
  sde::CMPtrList none, blocks;
  blocks.AddTail(reinterpret_cast<void*>(static_cast<uintptr_t>(kBlock)));
  EXPECT_EQ(drawer_.Draw(view_.get(), blocks, none, 0), 1);
  EXPECT_EQ(drawer_.DrawSecond(view_.get(), none, none), 1);
  EXPECT_EQ(Total(0) + Total(1) + Total(2), 0);
}

TEST_F(BaseMapDrawerTest, DashedLinesPastOneBatchAreAllDrawn) {
  // 40 lines of 50 vertices (2000 in the view): every one gets its dashes
  // (green, width 2) over its solid line (red, width 4), with gaps.
  Centre(kVaduz, 5, sde::EN_VIEW_NORTHUP);
  std::vector<viewtest::Points> lines;
  for (int i = 0; i < 40; ++i) {
    viewtest::Points line;
    for (int k = 0; k < 50; ++k) line.push_back(Map(10 + 4 * k, 10 + 7 * i));
    lines.push_back(line);
  }
  EXPECT_EQ(Draw({Entry(3, 3, viewtest::MakeLines(lines))}), 1);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    double red = 0, green = 0;
    for (int y = 10 + 7 * i - 3; y <= 10 + 7 * i + 3; ++y) {
      red += RowSum(y, 2);
      green += RowSum(y, 1);
    }
    EXPECT_GT(green, 50) << "dashes";
    EXPECT_GT(red, 2 * green) << "the solid line, also in the gaps";
  }
}

TEST_F(BaseMapDrawerTest, SecondPassDrawsAreasAndPlainRoadLines) {
  sde::CDspStyleEntry* road = Entry(6, 2, Road(20, 220, 100));
  sde::CDspStyleEntry* area =
      Entry(0, 1, viewtest::MakeAreas({{{Map(20, 200), Map(120, 200), Map(20, 300), Map(20, 200)}, L""}}));
  sde::CDspStyleEntry* line = Entry(3, 2, viewtest::MakeLines({{Map(20, 150), Map(220, 150)}}));
  EXPECT_EQ(Draw({road, area, line}, true), 1);
  // Width 2 + 1 in the second colour, solid, no casing.
  EXPECT_EQ(ColumnSum(120, 1, 90, 110), 3);
  EXPECT_EQ(ColumnSum(120, 2, 90, 110), 0);
  EXPECT_GT(ColumnSum(40, 0, 200, 300), 50) << "area";
  EXPECT_EQ(RowSum(150, 1) + RowSum(150, 2), 0) << "no lines in the second pass";
}

TEST_F(BaseMapDrawerTest, ArrowsAreSymmetricAboutTheirSegmentInPixels) {
  for (ST_GEO_PTXY at : {kVaduz, kNorth60}) {
    Centre(at, 1, sde::EN_VIEW_NORTHUP);
    for (int deg = 0; deg < 360; deg += 25) {
      SCOPED_TRACE(std::to_string(at.y) + " / " + std::to_string(deg));
      const double a = deg * 3.14159265358979323846 / 180;
      const int x1 = 120 + static_cast<int>(100 * std::cos(a)),
                y1 = 160 - static_cast<int>(100 * std::sin(a));
      sde::CDspBlockData* data = viewtest::MakeRoads({{{Map(120, 160), Map(x1, y1)}, L"", L"", L""}});
      sde::ST_DSP_ROAD& road = data->GetRoads()[0];
      road.nDir = sde::EN_ROADDIR_FORWARD;
      std::vector<sde::ST_ONEWAY_ARROW> arrows;
      const double wing = 2.0;
      ASSERT_GT(sde::BuildOneWayArrows(*view_->GetDrawer(), view_->GetNewDrawRect(), road, 1.0, wing, arrows),
                0);
      for (const sde::ST_ONEWAY_ARROW& arrow : arrows) {
        const double bx = arrow.pt[0].x / 65536.0, by = arrow.pt[0].y / 65536.0;
        const double tx = arrow.pt[2].x / 65536.0 - bx, ty = arrow.pt[2].y / 65536.0 - by;
        const double len = std::hypot(tx, ty);
        auto side = [&](const tagMPOINT& p) {  // signed distance from the axis
          return ((p.x / 65536.0 - bx) * ty - (p.y / 65536.0 - by) * tx) / len;
        };
        auto along = [&](const tagMPOINT& p) {
          return ((p.x / 65536.0 - bx) * tx + (p.y / 65536.0 - by) * ty) / len;
        };
        EXPECT_NEAR(side(arrow.pt[1]), -side(arrow.pt[3]), 1e-3);
        EXPECT_NEAR(std::fabs(side(arrow.pt[1])), wing, 1e-3);
        EXPECT_NEAR(along(arrow.pt[1]), along(arrow.pt[3]), 1e-3);
        EXPECT_EQ(arrow.pt[4].x, arrow.pt[0].x);
        EXPECT_EQ(arrow.pt[4].y, arrow.pt[0].y);
      }
      delete data;
    }
  }
}

}  // namespace
