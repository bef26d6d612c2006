/*
 * Display map 4's drawer: its draw order, the line rectangles and fixed
 * points of regions without data of ours, and what it paints and queues
 * into a view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sde/CDspLayerMng.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "view/extlayers/CDspExtLoader.h"
#include "view/frame/CMapFrame.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"
#include "view/tests/SyntheticBlocks.h"

namespace {

using sde::CDspExtDrawer;
using sde::ST_GEO_PTXY;

// The lists hold plain pointers, so the entries live in `owned` until the ordered ids have been
// read out. An entry that OrderDrawList leaves out is simply absent from the result.
std::vector<int> Order(std::initializer_list<int> ids) {
  std::vector<std::unique_ptr<sde::CDspStyleEntry>> owned;
  sde::CMPtrList list, ordered;
  for (int id : ids) {
    owned.emplace_back(new sde::CDspStyleEntry(new sde::CDspLayerStyle(id)));
    list.AddTail(owned.back().get());
  }
  CDspExtDrawer::OrderDrawList(list, ordered);
  std::vector<int> out;
  for (sde::MPOSITION pos = ordered.GetHeadPosition(); pos;)
    out.push_back(static_cast<sde::CDspStyleEntry*>(ordered.GetNext(pos))->GetStyle()->GetLayerId());
  return out;
}

// Among the lines, ids 0 to 3, the expected order is the reverse of the input, while the points
// keep theirs: {8, 4, 3, 1} becomes 1, 3 and then 8, 4. An entry id listed twice comes out once,
// as {9, 9, 2} shows.
TEST(DspExtDrawer, DrawOrderPutsAreasUnderLinesUnderPoints) {
  struct Case {
    std::initializer_list<int> in;
    std::vector<int> want;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 6, 3, 2, 1, 0, 4, 5, 7, 8}},
      {{0, 4, 9}, {9, 0, 4}},
      {{8, 4, 3, 1}, {1, 3, 8, 4}},
      {{9, 9, 2}, {9, 2}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Order(c.in), c.want);
}

// The cases sit on the corner values and one unit past them. x 11376665 still counts as the first
// rectangle and 11376664 does not; y 2261686 counts and 2261687 does not. Kind 0 means that no
// rectangle holds the point.
TEST(DspExtDrawer, LineRectanglesIncludeTheirBounds) {
  struct Case {
    ST_GEO_PTXY first;
    int kind;
  } cases[] = {
      {{11376665, 2261686}, 1}, {{11466730, 2209850}, 1}, {{11400000, 2230000}, 1},
      {{11376664, 2230000}, 0}, {{11400000, 2261687}, 0}, {{10607285, 262713}, 2},
      {{12252354, 1734995}, 2}, {{12565529, 2624124}, 2}, {{13286528, 4495085}, 2},
      {{13286529, 4500000}, 0}, {{952100, 4714100}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDspExtDrawer::SpecialLineKind(c.first), c.kind) << c.first.x << ", " << c.first.y;
}

const int kWidth = 240, kHeight = 320;
const unsigned kBlock = 3;
const uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

class DspExtDrawerTest : public ::testing::Test {
 protected:
  // SetFrameParts hands back the parts that were set before. They are kept in `before_` so that
  // TearDown can restore them for tests that run later in the same program.
  void SetUp() override {
    viewtest::PrepareEngine();
    before_ = sde::SetFrameParts({nullptr, nullptr, nullptr, nullptr});
  }
  // Labels and icons are released through the view's drawer, so this must happen while the view
  // still exists. A test that never called Centre has no view, hence the check.
  void TearDown() override {
    if (view_) {
      view_->GetDrawer()->FreePointLabels();
      view_->GetDrawer()->ShiftFrameIcons(1);
    }
    entries_.clear();
    view_.reset();
    sde::SetFrameParts(before_);
  }
  // Builds a new view with `at` in the middle of the picture. Pixel, Map and Draw all depend on
  // that view, so a test calls this first.
  void Centre(ST_GEO_PTXY at, int level, uint8_t fill) {
    view_.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, kWidth, kHeight};
    view_->AdjustBuf(&plot);
    view_->SetViewDir(sde::EN_VIEW_NORTHUP);
    view_->SetZoomCenter({kWidth / 2, kHeight / 2});
    view_->SetScale(at, level);
    view_->GetDrawer()->SetLayerRegistry(&registry_);
    view_->DrawMapThread(&State()->m_framePicture);
    sde::tagUIDRAW& p = State()->m_framePicture;
    // Filling comes after DrawMapThread, so whatever that call painted is covered and later
    // changes come from the drawer under test. One byte value in all three channels gives a grey.
    std::memset(p.pixels, fill, static_cast<size_t>(p.pitch) * p.height);
    // The tests call Draw directly, so the picture is made the current target by hand.
    State()->m_pCurTarget = &p;
  }
  sde::CMapViewState* State() { return view_->GetState(); }
  // Three bytes per pixel in B, G, R order, with rows `pitch` bytes apart. Coordinates are not
  // checked, so callers must stay inside 240 × 320.
  const uint8_t* Pixel(int x, int y) {
    const sde::tagUIDRAW& p = State()->m_framePicture;
    return p.pixels + y * p.pitch + 3 * x;
  }
  // Lets a test state its geometry in pixels and still hand map coordinates to the drawer. The
  // answer holds for the view set by the last Centre.
  ST_GEO_PTXY Map(int x, int y) { return view_->GetDrawer()->ViewToMapDraw({x, y}); }
  // The entry belongs to `entries_`; the returned pointer is valid until that vector is cleared.
  // Red pen and blue brush let a test tell strokes from fills.
  sde::CDspStyleEntry* Entry(int id, sde::CDspBlockData* data) {
    sde::CDspStyleEntry* e = viewtest::ShownEverywhere(id);
    e->GetStyle()->SetTool(sde::MakeGeoPen(kRed, kRed, 1, 0));
    e->GetStyle()->SetBrush({kBlue});
    e->SetBlockData(kBlock, data);
    entries_.emplace_back(e);
    return e;
  }
  int Draw(std::initializer_list<sde::CDspStyleEntry*> list, int flag) {
    sde::CMPtrList blocks, draw;
    // The block list carries block numbers stored as pointer values, not addresses. The number
    // must be the one Entry used, or the data is not found.
    blocks.AddTail(reinterpret_cast<void*>(static_cast<uintptr_t>(kBlock)));
    for (sde::CDspStyleEntry* e : list) draw.AddTail(e);
    return drawer_.Draw(view_.get(), blocks, draw, flag);
  }
  /* Pixels that moved from the grey `fill` towards `colour` in every
   * channel where the two differ (anti-aliased lines never hit a colour
   * exactly). */
  int Towards(uint32_t colour, int fill) {
    // Example for kRed over fill 0x80: blue and green must drop below 0x70 and red must rise above
    // 0x90.
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = Pixel(x, y);
        bool moved = true;
        for (int c = 0; c < 3; ++c) {
          const int want = (colour >> (8 * (2 - c))) & 0xFF;  // 0x00BBGGRR against B, G, R bytes
          // A channel this close to the fill cannot show a movement and is left out. If all three
          // were left out, each pixel would count, so the fill must differ clearly from the
          // colour.
          if (std::abs(want - fill) < 0x20) continue;
          moved = moved && (want > fill ? p[c] > fill + 0x10 : p[c] < fill - 0x10);
        }
        n += moved;
      }
    return n;
  }
  /* Pixels of one colour (a 0x00BBGGRR word) in the picture. */
  int Count(uint32_t colour) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = Pixel(x, y);
        n += p[2] == (colour & 0xFF) && p[1] == ((colour >> 8) & 0xFF) && p[0] == ((colour >> 16) & 0xFF);
      }
    return n;
  }

  std::unique_ptr<sde::CMapView> view_;
  // Centre gives the view's drawer this object's address. TearDown resets the view while the
  // registry is still alive.
  sde::CDspLayerMng registry_;
  CDspExtDrawer drawer_;
  std::vector<std::unique_ptr<sde::CDspStyleEntry>> entries_;
  sde::ST_FRAME_PARTS before_{};
};

TEST_F(DspExtDrawerTest, AreasLinesAndPointsReachTheFrame) {
  Centre({952100, 4714100}, 3, 0);
  sde::CDspStyleEntry* area =
      Entry(9, viewtest::MakeAreas({{{Map(20, 20), Map(120, 20), Map(120, 120), Map(20, 120), Map(20, 20)}, L""}}));
  sde::CDspStyleEntry* line = Entry(1, viewtest::MakeLines({{Map(10, 200), Map(230, 200)}}));
  sde::CDspBlockData* pois = viewtest::MakePois({{Map(60, 260), L"Vaduz", 0x10005}, {Map(180, 260), L"", 0x10006}});
  // The second point has only a second text.
  pois->GetPois()[1].pExtra = viewtest::PoolText(L"Schaan");
  // Length of the second text in characters: "Schaan" has six.
  pois->GetPois()[1].nDataSet = 6;
  sde::CDspStyleEntry* points = Entry(5, pois);

  // The entries are passed points first, so the drawer has to sort them itself.
  ASSERT_EQ(Draw({points, line, area}, 0), 1);
  const uint8_t* inside = Pixel(70, 70);
  EXPECT_EQ(inside[0], 0xFF) << "area filled blue (0xFF0000 is blue)";
  EXPECT_EQ(inside[2], 0x00);
  // An anti-aliased line may put its strongest red on a neighbouring row, so the best of three
  // rows is taken.
  EXPECT_GT(std::max({Pixel(120, 199)[2], Pixel(120, 200)[2], Pixel(120, 201)[2]}), 0x60) << "line stroked red";
  EXPECT_EQ(view_->GetDrawer()->GetFrameIconCount(), 2);
  EXPECT_EQ(State()->m_pointLabels.GetCount(), 1) << "no second text without the flag word";

  // Emptied before the second draw, so the count of two comes from that draw alone: "Vaduz" and
  // "Schaan".
  view_->GetDrawer()->FreePointLabels();
  view_->GetDrawer()->ShiftFrameIcons(1);
  ASSERT_EQ(Draw({points}, 1), 1);
  EXPECT_EQ(State()->m_pointLabels.GetCount(), 2) << "the second text with it";
}

TEST_F(DspExtDrawerTest, LinesInTheSpecialRectanglesKeepTheirOwnLook) {
  struct Case {
    const char* what;
    ST_GEO_PTXY centre;
    uint32_t want;  // the colour the line shows in
  } cases[] = {
      {"first rectangle: dash-dot black", {11420000, 2235000}, 0x000000},
      {"second rectangle: background", {11000000, 1000000}, sde::CGIS_LoadForViewConfig::kDefaultBkColor},
      {"elsewhere: the pen", {952100, 4714100}, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    entries_.clear();
    // Mid-grey lets black and bright colours both show. The line covers about 119 pixels, and the
    // limit of 20 leaves room for the gaps of a dash pattern.
    Centre(c.centre, 3, 0x80);
    // The line starts at the centre and leaves to the right edge.
    sde::CDspStyleEntry* line = Entry(3, viewtest::MakeLines({{c.centre, Map(239, kHeight / 2)}}));
    ASSERT_EQ(Draw({line}, 0), 1);
    EXPECT_GT(Towards(c.want, 0x80), 20);
    if (c.want != kRed) {
      EXPECT_EQ(Towards(kRed, 0x80), 0);
    }
  }
}

TEST_F(DspExtDrawerTest, FixedPointsOnlyAboveScale200) {
  const ST_GEO_PTXY fixed = CDspExtDrawer::kFixedPoints[0];
  for (double scale : {200.0, 200.5}) {
    SCOPED_TRACE(scale);
    Centre(fixed, 3, 0);
    // Set after Centre, because Centre sets the scale itself. The pair 200.0 and 200.5 shows that
    // the limit itself does not count.
    State()->m_dScale = scale;
    // A container with no records paints nothing of its own, so a changed pixel can come from the
    // fixed points alone.
    sde::CDspStyleEntry* empty = Entry(9, sde::CDspBlockData::Create(sde::EN_DSPDATA_AREA, 0));
    ASSERT_EQ(Draw({empty}, 0), 1);
    const sde::tagMPOINT v = view_->GetDrawer()->MapToViewDraw(fixed);
    const uint8_t* p = Pixel(v.x, v.y);
    // Reassembled with red in the low byte, to compare with the configuration's colour word.
    const uint32_t got = p[2] | (p[1] << 8) | (p[0] << 16);
    EXPECT_EQ(got, scale > 200.0 ? sde::CGIS_LoadForViewConfig::kDefaultBkColor : 0u);
    EXPECT_EQ(Count(0), kWidth * kHeight - (scale > 200.0 ? 1 : 0)) << "one pixel at most";
  }
}

// The area has data, but with no block number in the list nothing leads to it. Draw still answers
// 1, so an empty view is not a failure.
TEST_F(DspExtDrawerTest, NothingWithoutBlocks) {
  Centre({952100, 4714100}, 3, 0);
  sde::CDspStyleEntry* area = Entry(9, viewtest::MakeAreas({{{Map(20, 20), Map(120, 20), Map(20, 120), Map(20, 20)}, L""}}));
  sde::CMPtrList none, draw;
  draw.AddTail(area);
  EXPECT_EQ(drawer_.Draw(view_.get(), none, draw, 0), 1);
  EXPECT_EQ(Count(0), kWidth * kHeight);
}

}  // namespace
