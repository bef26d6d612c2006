/*
 * The label manager: key rules, candidate order and grid edges as tables,
 * line-label spacing, the base list's merge by key, and 500 seeded labels
 * checked against a placement model written here; the contour tile grid's
 * clamping and item lifetime.
 */
#include "view/labels2/CMLabelMng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/DevicePath.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMImage.h"
#include "sde/CSdeFont.h"
#include "view/labels2/CMLabelTileGrid.h"
#include "view/render/tests/GeoTestView.h"

namespace {

namespace fs = std::filesystem;
using geotest::kH;
using geotest::kW;
using geotest::Picture;
using geotest::TestView;
using sde::CMLabelMng;
using sde::CMString;
using sde::CSdeFont;
using sde::ST_GEO_PTXY;
using sde::ST_MLINE_LABEL;
using sde::ST_MPOINT_LABEL;
using sde::tagMPOINT;
using sde::tagRECT_I;

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

/* A 24-bit BMP of w × h pixels in memory, decoded into an engine image. */
std::unique_ptr<sde::CMImage> MakeIcon(int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  const int size = 54 + row * h;
  std::vector<unsigned char> b(size, 0x80);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(6, 0);
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[27] = 0;
  b[28] = 24;
  b[29] = 0;
  put32(30, 0);
  put32(34, row * h);
  put32(38, 2835);
  put32(42, 2835);
  put32(46, 0);
  put32(50, 0);
  std::unique_ptr<sde::CMImage> img(new sde::CMImage);
  if (!img->LoadFromMemory(b.data(), size)) return nullptr;
  return img;
}

std::vector<const ST_MPOINT_LABEL*> Points(const sde::CMPtrList& list) {
  std::vector<const ST_MPOINT_LABEL*> v;
  for (sde::MPOSITION p = list.GetHeadPosition(); p;) v.push_back(static_cast<const ST_MPOINT_LABEL*>(list.GetNext(p)));
  return v;
}

std::vector<const ST_MLINE_LABEL*> Lines(const sde::CMPtrList& list) {
  std::vector<const ST_MLINE_LABEL*> v;
  for (sde::MPOSITION p = list.GetHeadPosition(); p;) v.push_back(static_cast<const ST_MLINE_LABEL*>(list.GetNext(p)));
  return v;
}

class LabelMngTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kSystemFont)) return;
    device_ = std::make_unique<platform::testing::TempDeviceRoot>("labelmng_test.");
    fs::create_directories(device_->Host("cfg"));
    fs::copy_file(kSystemFont, device_->Host("cfg/YH2312E.ttf"));
  }
  static void TearDownTestSuite() { device_.reset(); }

  void SetUp() override {
    if (!device_) GTEST_SKIP() << "UI font " << kSystemFont << " is not installed (fonts-wqy-microhei)";
    sde::CMapView::Init();
    platform::SetDeviceRoot(device_->root());
    CSdeFont::UnInit();
    ASSERT_EQ(CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf"), 1);
    v.reset(new TestView);
    mng.reset(new CMLabelMng);
    mng->Attach(v->get());
    mng->ClearAll();
    mng->SetFont({0x000000, 0xFFFFFF, 14, 0});
  }
  /* A new manager, which knows no earlier frame's names. */
  void Fresh() {
    mng.reset(new CMLabelMng);
    mng->Attach(v->get());
    mng->ClearAll();
    mng->SetFont({0x000000, 0xFFFFFF, 14, 0});
  }
  void TearDown() override {
    mng.reset();
    v.reset();
    if (device_) CSdeFont::UnInit();
  }

  /* A map point that projects exactly onto view pixel (x, y). */
  ST_GEO_PTXY MapExact(int x, int y) const {
    const ST_GEO_PTXY m = v->Map(x, y);
    for (int dy = 0; dy <= 30; ++dy)
      for (int dx = 0; dx <= 30; ++dx) {
        const ST_GEO_PTXY c = {m.x + dx, m.y - dy};
        const tagMPOINT p = v->Pix(c);
        if (p.x == x && p.y == y) return c;
      }
    ADD_FAILURE() << "no map point for pixel " << x << "," << y;
    return m;
  }
  /* Adds a point label at a view pixel.  Icon id -1 has no icon, so no
   * icon size. */
  bool AddAt(int x, int y, const wchar_t* text, int priority, sde::CMImage* icon = nullptr, int iconId = -1) {
    const ST_GEO_PTXY m = MapExact(x, y);
    return mng->AddPointLabel(m.x, m.y, CMString(text), iconId, icon, priority);
  }
  static void Measure(const CMString& text, const sde::ST_GEO_FONT& font, int* w, int* h) {
    CSdeFont::SetEvent(1);
    CSdeFont::SetFont(font);
    tagRECT_I r;
    CSdeFont::GetRect(text, &r);
    CSdeFont::ResetFont();
    CSdeFont::SetEvent(0);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
  }

  static std::unique_ptr<platform::testing::TempDeviceRoot> device_;
  std::unique_ptr<TestView> v;
  std::unique_ptr<CMLabelMng> mng;
};
std::unique_ptr<platform::testing::TempDeviceRoot> LabelMngTest::device_;

TEST_F(LabelMngTest, CandidatesInOrderAboveBelowBesideLeft) {
  // On a plot 48 pixels high the grid's edges take candidates away one
  // after the other around a tall icon.
  sde::tagRECT_I plot = {0, 0, kW, 48};
  (*v)->AdjustBuf(&plot);
  v->Set(10, 10.0);
  mng->Attach(v->get());
  std::unique_ptr<sde::CMImage> icon = MakeIcon(20, 30);
  ASSERT_TRUE(icon);
  int w, h;
  Measure(CMString(L"Vaduz"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  ASSERT_GT(w, 20);
  ASSERT_LE(h, 22);
  const int iw = 20, ih = 30;
  struct Case {
    const char* legend;
    int x, y;
    int dl, dt;  // rectangle's left and top from the point; 99: not placed
  } cases[] = {
      {"above", 120, 40, -w / 2, -ih / 2 - h},
      {"below, when above reaches past the top", 120, 8, -w / 2, ih / 2},
      {"beside, when above and below leave the grid", 60, 24, -iw / 2, -h / 2},
      {"left, when beside also passes the right edge", kW - 5, 24, -iw / 2 - w, -h / 2},
      {"none, at the left edge", 2, 24, 99, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    mng->ClearAll();
    ASSERT_TRUE(AddAt(c.x, c.y, L"Vaduz", 10, icon.get()));
    mng->Place();
    const std::vector<const ST_MPOINT_LABEL*> placed = Points(mng->GetPlacedIcons());
    ASSERT_EQ(1u, placed.size());
    const ST_MPOINT_LABEL& l = *placed[0];
    if (c.dl == 99) {
      EXPECT_FALSE(l.bPlaced);
      continue;
    }
    ASSERT_TRUE(l.bPlaced);
    EXPECT_EQ(c.x + c.dl, l.rcText.left);
    EXPECT_EQ(c.y + c.dt, l.rcText.top);
    EXPECT_EQ(c.x + c.dl + w, l.rcText.right);
    EXPECT_EQ(c.y + c.dt + h, l.rcText.bottom);
  }
}

// The frame's compass and scale bar: a text that would meet one of their
// boxes takes the next candidate, to the pixel (not the grid's cell).
TEST_F(LabelMngTest, KeepOutBoxesTakeCandidatesAway) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(20, 30);
  ASSERT_TRUE(icon);
  int w, h;
  Measure(CMString(L"Vaduz"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  const int x = 120, y = 160, ih = 30;
  const tagRECT_I above = {x - w / 2, y - ih / 2 - h, x - w / 2 + w, y - ih / 2};
  struct Case {
    const char* legend;
    tagRECT_I box;
    int dt;  // the text's top from the point
  } cases[] = {
      {"a box one pixel right of the text above, in its cells", {above.right + 1, above.top, above.right + 9, above.bottom},
       -ih / 2 - h},
      {"a box touching it: below", {above.right, above.top, above.right + 9, above.bottom}, ih / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    mng->ClearAll();
    mng->SetKeepOut(&c.box, 1);
    ASSERT_TRUE(AddAt(x, y, L"Vaduz", 10, icon.get()));
    mng->Place();
    const std::vector<const ST_MPOINT_LABEL*> placed = Points(mng->GetPlacedIcons());
    ASSERT_EQ(1u, placed.size());
    ASSERT_TRUE(placed[0]->bPlaced);
    EXPECT_EQ(y + c.dt, placed[0]->rcText.top);
  }
  mng->SetKeepOut(nullptr, 0);
}

TEST_F(LabelMngTest, GridEdges) {
  // 240 x 320: 15 x 20 whole cells.
  ASSERT_EQ(15, mng->GetGridWidth());
  ASSERT_EQ(20, mng->GetGridHeight());
  struct Case {
    const char* legend;
    tagRECT_I r;
    bool taken;
  } cases[] = {
      {"inside", {10, 10, 50, 30}, false},
      {"left edge below 0", {-1, 10, 50, 30}, true},
      {"top edge below 0", {10, -1, 50, 30}, true},
      {"right edge in the last cell", {200, 10, 239, 30}, false},
      {"right edge past the last cell", {200, 10, 240, 30}, true},
      {"bottom edge past the last cell", {10, 300, 50, 320}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.taken, mng->IsTaken(c.r));
  }
  // A plot 250 wide has 15 whole cells; its partial 16th is never free.
  sde::tagRECT_I plot = {0, 0, 250, 320};
  (*v)->AdjustBuf(&plot);
  v->Set(10, 10.0);
  mng->Attach(v->get());
  EXPECT_EQ(15, mng->GetGridWidth());
  EXPECT_TRUE(mng->IsTaken({200, 10, 245, 30}));
  // Marking blocks exactly the covered cells.
  mng->ClearAll();
  mng->Mark({20, 20, 40, 40});
  EXPECT_TRUE(mng->IsTaken({47, 47, 60, 60}));
  EXPECT_FALSE(mng->IsTaken({48, 48, 60, 60}));
  EXPECT_FALSE(mng->IsTaken({0, 0, 15, 15}));
}

TEST_F(LabelMngTest, OneLabelPerKey) {
  struct Add {
    int x, prio;
    const wchar_t* text;
  };
  struct Case {
    const char* legend;
    int keyMode;
    bool overlay;
    std::vector<Add> adds;
    std::vector<const wchar_t*> kept;  // in key order
  } cases[] = {
      {"overlay: the higher priority stays", 0, true, {{100, 5, L"a"}, {100, 10, L"b"}}, {L"b"}},
      {"overlay: the higher priority stays when first", 0, true, {{100, 10, L"a"}, {100, 5, L"b"}}, {L"a"}},
      {"overlay: on a tie the later one", 0, true, {{100, 10, L"a"}, {100, 10, L"b"}}, {L"b"}},
      {"key mode 0: one pixel apart shares x >> 1", 0, true, {{100, 10, L"a"}, {101, 10, L"b"}}, {L"b"}},
      {"key mode 0: 101 and 102 differ", 0, true, {{101, 10, L"a"}, {102, 10, L"b"}}, {L"a", L"b"}},
      {"key mode 1: 100 and 103 share", 1, true, {{100, 10, L"a"}, {103, 10, L"b"}}, {L"b"}},
      {"key mode 2: 96 and 111 share", 2, true, {{96, 10, L"a"}, {111, 10, L"b"}}, {L"b"}},
      {"key mode 2: 111 and 112 differ", 2, true, {{111, 10, L"a"}, {112, 10, L"b"}}, {L"a", L"b"}},
      {"overlay list stays in key order", 0, true, {{200, 10, L"c"}, {20, 10, L"a"}, {120, 10, L"b"}},
       {L"a", L"b", L"c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    mng->ClearAll();
    mng->SetKeyMode(c.keyMode);
    if (c.overlay) mng->ClearOverlay();
    for (const Add& a : c.adds) ASSERT_TRUE(AddAt(a.x, 150, a.text, a.prio));
    const std::vector<const ST_MPOINT_LABEL*> got = Points(c.overlay ? mng->GetOverlayPoints() : mng->GetBasePoints());
    ASSERT_EQ(c.kept.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_STREQ(c.kept[i], static_cast<const wchar_t*>(got[i]->strText));
  }
}

TEST_F(LabelMngTest, PointOutsideTheDrawRectangleIsRefused) {
  const sde::ST_GEO_RECT r = (*v)->GetNewDrawRect();
  EXPECT_FALSE(mng->AddPointLabel(r.left - 1, r.top, CMString(L"x"), 0, nullptr, 10));
  EXPECT_FALSE(mng->AddPointLabel(r.left, r.top + 1, CMString(L"x"), 0, nullptr, 10));
  EXPECT_TRUE(mng->AddPointLabel(r.left, r.top, CMString(L"x"), 0, nullptr, 10));
}

/* The map points of a straight horizontal line between two view pixels. */
std::vector<ST_GEO_PTXY> HLine(const TestView& v, int x0, int x1, int y) { return {v.Map(x0, y), v.Map(x1, y)}; }

TEST_F(LabelMngTest, PointAndLineLabelsOfOneKey) {
  mng->SetKeyMode(2);  // point keys on the line keys' grid
  for (bool overlay : {false, true}) {
    SCOPED_TRACE(overlay ? "overlay" : "base");
    // Where does the line's only label go?
    const std::vector<ST_GEO_PTXY> line = HLine(*v, 60, 120, 150);
    mng->ClearAll();
    if (overlay) mng->ClearOverlay();
    mng->AddLineLabel(line.data(), 2, CMString(L"Rhein"), 5);
    const CMLabelMng& m = *mng;
    std::vector<const ST_MLINE_LABEL*> lines = Lines(overlay ? m.GetOverlayLines() : m.GetBaseLines());
    ASSERT_EQ(1u, lines.size());
    const int lx = lines[0]->x, ly = lines[0]->y;
    const ST_GEO_PTXY at = MapExact(lx, ly);
    ASSERT_EQ(lx, v->Pix(at).x);
    ASSERT_EQ(ly, v->Pix(at).y);

    // A point label of that key removes the line label...
    ASSERT_TRUE(mng->AddPointLabel(at.x, at.y, CMString(L"P"), 0, nullptr, 10));
    EXPECT_TRUE(Lines(overlay ? m.GetOverlayLines() : m.GetBaseLines()).empty());
    // ...and keeps the next one out.
    mng->AddLineLabel(line.data(), 2, CMString(L"Rhein"), 5);
    EXPECT_TRUE(Lines(overlay ? m.GetOverlayLines() : m.GetBaseLines()).empty());
  }
}

TEST_F(LabelMngTest, LineLabelSpacing) {
  // D: text length × font size in pixels as map units; G: half the smaller
  // plot side (120 px) as map units.
  const double d = (*v)->GetDisFromPixel(5 * 14), g = (*v)->GetDisFromPixel(120);
  struct Case {
    const char* legend;
    int x0, x1;
  } cases[] = {
      {"shorter than half a label: none", 100, 100 + 25},
      {"long: every D + G after D / 2", -400, 700},
      {"long, right to left", 700, -400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    mng->ClearAll();
    const std::vector<ST_GEO_PTXY> line = HLine(*v, c.x0, c.x1, 200);
    mng->AddLineLabel(line.data(), 2, CMString(L"Rhein"), 5);
    // Label points at D / 2, D / 2 + (D + G), ... from the start (in map
    // units along the line), those on screen.
    std::vector<int> want;
    const double len = std::fabs(static_cast<double>(line[1].x) - line[0].x);
    const double dir = line[1].x > line[0].x ? 1 : -1;
    for (double s = d / 2; s < len; s += d + g) {
      const tagMPOINT p = v->Pix({static_cast<int32_t>(line[0].x + dir * s), line[0].y});
      if (p.x >= 0 && p.x < kW) want.push_back(p.x);
    }
    std::vector<int> got;
    for (const ST_MLINE_LABEL* l : Lines(mng->GetBaseLines())) got.push_back(l->x);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(want[i], got[i], 1);
    if (std::abs(c.x1 - c.x0) > 1000) {
      EXPECT_FALSE(got.empty());
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
}

TEST_F(LabelMngTest, BaseLabelsMeetOverlayLabelsOfTheirKey) {
  // Base labels arrive out of key order; the overlay label shares the key
  // of the second one and outranks it: one label remains at that key.
  ASSERT_TRUE(AddAt(200, 250, L"late key", 10));
  ASSERT_TRUE(AddAt(60, 40, L"base", 10));
  mng->ClearOverlay();
  ASSERT_TRUE(AddAt(60, 40, L"overlay", 20));
  mng->Place();
  const std::vector<const ST_MPOINT_LABEL*> placed = Points(mng->GetPlacedIcons());
  ASSERT_EQ(2u, placed.size());
  EXPECT_STREQ(L"overlay", static_cast<const wchar_t*>(placed[0]->strText));
  EXPECT_STREQ(L"late key", static_cast<const wchar_t*>(placed[1]->strText));
}

/* Cells covered by a rectangle (the grid's rule). */
std::vector<int> Cells(const tagRECT_I& r) {
  std::vector<int> out;
  for (int row = r.top >> 4; row <= (r.bottom >> 4); ++row)
    for (int col = r.left >> 4; col <= (r.right >> 4); ++col) out.push_back(row * 1000 + col);
  return out;
}

TEST_F(LabelMngTest, SeededLabelsAgainstAPlacementModel) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 12);
  std::mt19937 rng(2909);
  const wchar_t* words[] = {L"Vaduz", L"Schaan", L"Triesen", L"Balzers", L"Rhein", L"Gaflei", L"X", L""};
  // 400 point labels and 100 lines, split between base and overlay.
  for (int i = 0; i < 500; ++i) {
    if (i == 250) mng->ClearOverlay();
    const wchar_t* word = words[rng() % 8];
    const int prio = static_cast<int>(rng() % 4) * 5;
    if (i % 5 == 4) {
      const int y = static_cast<int>(rng() % kH), x0 = static_cast<int>(rng() % kW) - 100;
      const std::vector<ST_GEO_PTXY> line = HLine(*v, x0, x0 + 300, y);
      mng->AddLineLabel(line.data(), 2, CMString(word), prio);
    } else {
      AddAt(static_cast<int>(rng() % kW), static_cast<int>(rng() % kH), word, prio,
            rng() % 2 ? icon.get() : nullptr, -1);
    }
  }
  mng->Place();

  // The model: the same order, its own grid.
  std::vector<uint8_t> grid(15 * 20, 0);
  auto taken = [&](const tagRECT_I& r) {
    if (r.left < 0 || r.top < 0 || (r.right >> 4) >= 15 || (r.bottom >> 4) >= 20) return true;
    for (int c : Cells(r))
      if (grid[(c / 1000) * 15 + c % 1000]) return true;
    return false;
  };
  auto mark = [&](const tagRECT_I& r) {
    for (int c : Cells(r)) grid[(c / 1000) * 15 + c % 1000] = 1;
  };
  int placedPoints = 0, refused = 0;
  for (const ST_MPOINT_LABEL* l : Points(mng->GetPlacedIcons())) {
    if (l->strText.GetLength() == 0) {
      EXPECT_FALSE(l->bPlaced);
      continue;
    }
    int w, h;
    Measure(l->strText, l->font, &w, &h);
    const int iw = l->pIcon ? 16 : 0, ih = l->pIcon ? 12 : 0;
    const tagMPOINT tops[4] = {{l->x - w / 2, l->y - ih / 2 - h},
                               {l->x - w / 2, l->y + ih / 2},
                               {l->x - iw / 2, l->y - h / 2},
                               {l->x - iw / 2 - w, l->y - h / 2}};
    bool any = false;
    for (const tagMPOINT& t : tops) {
      const tagRECT_I r = {t.x, t.y, t.x + w, t.y + h};
      if (taken(r)) continue;
      any = true;
      ASSERT_TRUE(l->bPlaced);
      EXPECT_EQ(r.left, l->rcText.left);
      EXPECT_EQ(r.top, l->rcText.top);
      mark(r);
      break;
    }
    if (any) {
      ++placedPoints;
    } else {
      EXPECT_FALSE(l->bPlaced) << "a label without text had a free candidate";
      ++refused;
    }
  }
  // No two placed texts share a cell.
  std::set<int> used;
  int shared = 0, texts = 0;
  std::vector<tagRECT_I> rects;
  for (const ST_MPOINT_LABEL* l : Points(mng->GetPlacedIcons()))
    if (l->bPlaced) rects.push_back(l->rcText);
  for (const ST_MLINE_LABEL* l : Lines(mng->GetPlacedTexts())) {
    ASSERT_EQ(1, l->nRectCount);
    rects.push_back(l->rects[0]);
  }
  for (const tagRECT_I& r : rects) {
    ++texts;
    for (int c : Cells(r)) shared += used.insert(c).second ? 0 : 1;
  }
  EXPECT_EQ(0, shared);
  EXPECT_GT(placedPoints, 20);
  EXPECT_GT(refused, 20);
  EXPECT_GE(static_cast<int>(Lines(mng->GetPlacedTexts()).size()), 1);

  // Texts are drawn inside their rectangles only.
  Picture pic;
  mng->DrawTexts(&pic.target);
  int outside = 0, ink = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (pic.At(x, y) == 0xFFFFFF) continue;
      ++ink;
      bool in = false;
      for (const tagRECT_I& r : rects)
        in = in || (x >= r.left - 2 && x <= r.right + 2 && y >= r.top - 2 && y <= r.bottom + 2);
      outside += in ? 0 : 1;
    }
  EXPECT_GT(ink, 100);
  EXPECT_EQ(0, outside);
  EXPECT_TRUE(pic.GuardsIntact());
}

TEST_F(LabelMngTest, EveryIconIsDrawnAlsoWithoutRoomForItsText) {
  sde::CGIS_LoadForMapIcon icons(nullptr);
  mng->SetIconLoader(&icons);
  std::unique_ptr<sde::CMImage> icon = MakeIcon(10, 10);
  ASSERT_TRUE(icon);
  ASSERT_TRUE(AddAt(120, 160, L"Vaduz", 10, icon.get()));
  ASSERT_TRUE(AddAt(3, 3, L"Corner", 10, icon.get()));  // no candidate is free
  mng->Place();
  const std::vector<const ST_MPOINT_LABEL*> placed = Points(mng->GetPlacedIcons());
  ASSERT_EQ(2u, placed.size());
  Picture pic;
  mng->DrawIcons(&pic.target);
  for (const ST_MPOINT_LABEL* l : placed) {
    SCOPED_TRACE(static_cast<const wchar_t*>(l->strText));
    EXPECT_EQ(0x808080ul, pic.At(l->x, l->y));
  }
  EXPECT_EQ(1, placed[0]->bPlaced + placed[1]->bPlaced);
  EXPECT_TRUE(pic.GuardsIntact());
}

/* ---- Symbols: the user's points -------------------------------------- */

bool RectsMeet(const tagRECT_I& a, const tagRECT_I& b, int margin) {
  return !(a.right < b.left - margin || b.right + margin < a.left || a.bottom < b.top - margin ||
           b.bottom + margin < a.top);
}

/* The pixels from a's edge to b's, across or down, whichever is more (2:
 * one clear pixel between them). */
int Gap(const tagRECT_I& a, const tagRECT_I& b) {
  return std::max(std::max(b.left - a.right, a.left - b.right), std::max(b.top - a.bottom, a.top - b.bottom));
}

/* The distance from the middle of icon box b to the nearest pixel of r. */
double Reach(const tagRECT_I& b, const tagRECT_I& r) {
  const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
  const double dx = std::max(std::max(r.left - cx, 0.0), cx - r.right);
  const double dy = std::max(std::max(r.top - cy, 0.0), cy - r.bottom);
  return std::sqrt(dx * dx + dy * dy);
}

/* Whether a name at r lies a quarter row nearer its own icon than the
 * other, by the distance from the icon's middle, and beyond the 16 places
 * (farther than two pixels out) by the boxes' gap too. */
bool Nearer(const tagRECT_I& r, const tagRECT_I& own, const tagRECT_I& other) {
  const int quarter = (r.bottom - r.top) / 4;
  return (Gap(r, own) == 2 || Gap(r, other) > Gap(r, own) + quarter) && Reach(other, r) > Reach(own, r) + quarter;
}

/* The box a centred icon of w × h takes at (x, y), edges inclusive. */
tagRECT_I IconBox(int x, int y, int w, int h) { return {x - w / 2, y - h / 2, x - w / 2 + w - 1, y - h / 2 + h - 1}; }

// Where a symbol's name goes, one symbol (16 × 16 icon) at a time: right
// of the icon first, then the next free place; base-map boxes are avoided,
// and gone over where no place is left, the firm ones last; the parts the
// screen covers are never gone over.
TEST_F(LabelMngTest, SymbolNameTakesTheFirstFreePlaceBesideItsIcon) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 16);
  ASSERT_TRUE(icon);
  int w, h;
  Measure(CMString(L"Home"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  const int x = 120, y = 160;
  const tagRECT_I box = IconBox(x, y, 16, 16);
  const tagRECT_I right = {box.right + 2, y - h / 2, box.right + 2 + w, y - h / 2 + h};
  const tagRECT_I left = {box.left - 2 - w, y - h / 2, box.left - 2, y - h / 2 + h};
  const tagRECT_I rightBar = {right.left, 0, right.right, 319};
  const tagRECT_I leftBar = {left.left, 0, left.right, 319};
  const tagRECT_I everywhere = {0, 0, 239, 319};
  struct Case {
    const char* legend;
    std::vector<tagRECT_I> keepOut, soft, firm, covered;
    bool placed;
    tagRECT_I want;
  } cases[] = {
      {"alone: right of the icon", {}, {}, {}, {}, true, right},
      {"the compass on the right: left", {rightBar}, {}, {}, {}, true, left},
      {"a base name on the right: left", {}, {rightBar}, {}, {}, true, left},
      {"a firm base name on the right: left", {}, {}, {rightBar}, {}, true, left},
      {"firm names on the right, soft ones on the left: left, over the soft", {}, {leftBar}, {rightBar}, {},
       true, left},
      {"base names all round: right, over them", {}, {everywhere}, {}, {}, true, right},
      {"firm base names all round: right, over them", {}, {}, {everywhere}, {}, true, right},
      {"a band kept out across the icon's row: above", {{0, y - 4, 239, y + 4}}, {}, {}, {}, true,
       {x - w / 2, box.top - 2 - h, x - w / 2 + w, box.top - 2}},
      {"a header down to the row over the icon: below, two pixels clear of it", {}, {}, {}, {{0, 0, 239, box.top - 1}},
       true, {x - w / 2, box.bottom + 2, x - w / 2 + w, box.bottom + 2 + h}},
      {"cells up to the row under the icon: above", {}, {}, {}, {{0, box.bottom + 1, 239, 319}}, true,
       {x - w / 2, box.top - 2 - h, x - w / 2 + w, box.top - 2}},
      {"a covered part two pixels under the right place: left, two pixels clear of it", {}, {}, {},
       {{right.left, right.bottom + 2, 239, 319}}, true, left},
      {"a covered part three pixels under the right place: right", {}, {}, {},
       {{right.left, right.bottom + 3, 239, 319}}, true, right},
      {"a header and cells leaving only the icon's rows: no name", {}, {}, {},
       {{0, 0, 239, box.top - 1}, {0, box.bottom + 1, 239, 319}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Fresh();
    mng->SetCovered(c.covered.data(), static_cast<int>(c.covered.size()));
    mng->SetKeepOut(c.keepOut.data(), static_cast<int>(c.keepOut.size()));
    mng->SetBaseBoxes(c.soft.data(), static_cast<int>(c.soft.size()), c.firm.data(), static_cast<int>(c.firm.size()));
    mng->SetSymbolLabels(true);
    ASSERT_TRUE(AddAt(x, y, L"Home", 10, icon.get()));
    mng->SetSymbolLabels(false);
    mng->Place();
    const std::vector<const ST_MPOINT_LABEL*> placed = Points(mng->GetPlacedIcons());
    ASSERT_EQ(1u, placed.size());
    ASSERT_EQ(c.placed, placed[0]->bPlaced != 0);
    // The symbol stands, named or not; its boxes are what base names give
    // way to.
    const std::vector<tagRECT_I>& boxes = mng->GetSymbolBoxes();
    ASSERT_EQ(c.placed ? 2u : 1u, boxes.size());
    EXPECT_EQ(box.left, boxes[0].left);
    EXPECT_EQ(box.bottom, boxes[0].bottom);
    if (!c.placed) continue;
    const tagRECT_I& r = placed[0]->rcText;
    EXPECT_EQ(c.want.left, r.left);
    EXPECT_EQ(c.want.top, r.top);
    EXPECT_EQ(c.want.right, r.right);
    EXPECT_EQ(c.want.bottom, r.bottom);
    EXPECT_FALSE(RectsMeet(r, box, 1)) << "the name keeps a pixel off its icon";
  }
  mng->SetCovered(nullptr, 0);
  mng->SetKeepOut(nullptr, 0);
  mng->SetBaseBoxes(nullptr, 0, nullptr, 0);
}

// Every one of the 16 places around a symbol, as the header draws them:
// with all but that place kept out, the name lands exactly there.  The
// places have one size, so no other place fits inside it: a place missing
// from the list (or a copy of another in its stead) leaves the name out.
TEST_F(LabelMngTest, EachOfTheSixteenPlacesIsTakenWhenItAloneIsFree) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 16);
  ASSERT_TRUE(icon);
  int w, h;
  Measure(CMString(L"Home"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  const int x = 120, y = 160;
  const tagRECT_I b = IconBox(x, y, 16, 16);
  const int right = b.right + 2, left = b.left - 2 - w, above = b.top - 2 - h, below = b.bottom + 2;
  const tagMPOINT places[16] = {
      {right, y - h / 2},     {left, y - h / 2},      {x - w / 2, above},     {x - w / 2, below},
      {right, y - h},         {right, y},             {b.right + 1 - w, above}, {b.left, above},
      {left, y - h},          {left, y},              {b.right + 1 - w, below}, {b.left, below},
      {right, y - h - h / 2}, {right, y + h / 2},     {left, y - h - h / 2},  {left, y + h / 2},
  };
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE("place " + std::to_string(k + 1));
    const tagRECT_I r = {places[k].x, places[k].y, places[k].x + w, places[k].y + h};
    const tagRECT_I around[4] = {{0, 0, kW, r.top - 1},
                                 {0, r.bottom + 1, kW, kH},
                                 {0, r.top, r.left - 1, r.bottom},
                                 {r.right + 1, r.top, kW, r.bottom}};
    Fresh();
    mng->SetKeepOut(around, 4);
    mng->SetSymbolLabels(true);
    ASSERT_TRUE(AddAt(x, y, L"Home", 10, icon.get()));
    mng->SetSymbolLabels(false);
    mng->Place();
    const std::vector<const ST_MPOINT_LABEL*> placed = Points(mng->GetPlacedIcons());
    ASSERT_EQ(1u, placed.size());
    ASSERT_TRUE(placed[0]->bPlaced);
    EXPECT_EQ(r.left, placed[0]->rcText.left);
    EXPECT_EQ(r.top, placed[0]->rcText.top);
  }
  mng->SetKeepOut(nullptr, 0);
}

/* Keep-out boxes over the whole plot but the given rectangles: rows of
 * the plot cut round them. */
std::vector<tagRECT_I> AllBut(const std::vector<tagRECT_I>& open) {
  std::vector<tagRECT_I> boxes;
  for (int y = 0; y < kH; ++y) {
    std::vector<std::pair<int, int>> gaps;
    for (const tagRECT_I& o : open)
      if (y >= o.top && y <= o.bottom) gaps.emplace_back(o.left, o.right);
    std::sort(gaps.begin(), gaps.end());
    int x = 0;
    for (const auto& g : gaps) {
      if (g.first > x) boxes.push_back({x, y, g.first - 1, y});
      x = std::max(x, g.second + 1);
    }
    if (x < kW) boxes.push_back({x, y, kW - 1, y});
  }
  return boxes;
}

// A name placed first gives way to one that has no other place: below,
// symbol A (on top, named first) finds its first free place above its
// icon, which meets the only place of B's name, left of B; A's name then
// moves to its next place, under its icon, and both are named.  A's place
// above lies a quarter row farther from B's icon than from its own.
TEST_F(LabelMngTest, ANamePlacedFirstMovesForAnotherWithNoOtherPlace) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 16);
  ASSERT_TRUE(icon);
  int w, h;
  Measure(CMString(L"Home"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  const int bx = 150, by = 150;
  const tagRECT_I bBox = IconBox(bx, by, 16, 16);
  // B's place left of its icon, centred on its row; A's place above its
  // icon eight pixels farther left and half a row lower.
  const tagRECT_I only = {bBox.left - 2 - w, by - h / 2, bBox.left - 2, by - h / 2 + h};
  const tagRECT_I above = {only.left - 8, only.top + h / 2, only.right - 8, only.bottom + h / 2};
  const int ax = above.left + w / 2, ay = above.bottom + 2 + 8;
  const tagRECT_I aBox = IconBox(ax, ay, 16, 16);
  const tagRECT_I under = {ax - w / 2, aBox.bottom + 2, ax - w / 2 + w, aBox.bottom + 2 + h};
  const std::vector<tagRECT_I> keepOut = AllBut({only, above, under});
  mng->SetKeepOut(keepOut.data(), static_cast<int>(keepOut.size()));
  mng->SetSymbolLabels(true);
  ASSERT_TRUE(AddAt(bx, by, L"Home", 10, icon.get()));
  ASSERT_TRUE(AddAt(ax, ay, L"Home", 10, icon.get()));
  mng->SetSymbolLabels(false);
  mng->Place();
  mng->SetKeepOut(nullptr, 0);
  const std::vector<const ST_MPOINT_LABEL*> placed = Points(mng->GetPlacedIcons());
  ASSERT_EQ(2u, placed.size());
  for (const ST_MPOINT_LABEL* l : placed) {
    SCOPED_TRACE(l->y == by ? "B" : "A");
    ASSERT_TRUE(l->bPlaced);
    const tagRECT_I& want = l->y == by ? only : under;
    EXPECT_EQ(want.left, l->rcText.left);
    EXPECT_EQ(want.top, l->rcText.top);
  }
}

// Where none of the 16 places is free, the name takes the nearest free
// place within its reach: along the rows beside its icon and a name's
// length left and right above and below it, up to half a row farther out
// than the 16 places; only a place a quarter row nearer its own icon than
// any other symbol's.
TEST_F(LabelMngTest, ANameGoesWhereTheSixteenPlacesDoNotReach) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 16);
  ASSERT_TRUE(icon);
  int w, h;
  Measure(CMString(L"Home"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  const int x = 120, y = 160;
  const tagRECT_I b = IconBox(x, y, 16, 16);
  auto at = [&](int left, int top) { return tagRECT_I{left, top, left + w, top + h}; };
  // Above the icon, four pixels left of its left edge: between the
  // centred place and the one flush with the icon's left edge.
  const tagRECT_I slid = at(b.left - 4, b.top - 2 - h);
  ASSERT_NE(slid.left, x - w / 2);
  // Right of the icon, six pixels off it (four past the 16 places).
  const tagRECT_I out = at(b.right + 6, y - h / 2);
  const int far = 2 + h / 2;  // the farthest gap within reach
  struct Case {
    const char* legend;
    std::vector<tagRECT_I> open;  // all else kept out
    std::vector<tagMPOINT> others;  // other symbols (16 x 16 icons, no name)
    bool placed;
    tagRECT_I want;
  } cases[] = {
      {"slid along the row above", {slid}, {}, true, slid},
      {"farther out, the nearest ring that is free",
       {{out.left, out.top, kW - 1, out.bottom}}, {}, true, out},
      {"at the edge of the reach", {at(b.right + far, y - h / 2)}, {}, true, at(b.right + far, y - h / 2)},
      {"beyond the reach: no name", {at(b.right + far + 1, y - h / 2)}, {}, false, {}},
      {"another symbol less than a quarter row farther than its own: no name",
       {out},
       {{out.right + 6 + h / 4 + 8, out.top + 8}},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Fresh();
    const std::vector<tagRECT_I> keepOut = AllBut(c.open);
    mng->SetKeepOut(keepOut.data(), static_cast<int>(keepOut.size()));
    mng->SetSymbolLabels(true);
    ASSERT_TRUE(AddAt(x, y, L"Home", 10, icon.get()));
    for (const tagMPOINT& o : c.others) ASSERT_TRUE(AddAt(o.x, o.y, L"", 10, icon.get()));
    mng->SetSymbolLabels(false);
    mng->Place();
    const ST_MPOINT_LABEL* home = nullptr;
    for (const ST_MPOINT_LABEL* l : Points(mng->GetPlacedIcons()))
      if (l->x == x && l->y == y) home = l;
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(c.placed, home->bPlaced != 0);
    if (!c.placed) continue;
    EXPECT_EQ(c.want.left, home->rcText.left);
    EXPECT_EQ(c.want.top, home->rcText.top);
  }
  mng->SetKeepOut(nullptr, 0);

  // An icon just off the plot's left edge, its 16 places off it too: the
  // plot beside it is free, but a name there would stand alone.  (A turned
  // map draws the points of a rectangle larger than the plot.)
  sde::ST_GEO_RECT& drawn = v->s->m_drawRect;
  drawn = {drawn.left - 1000, drawn.top + 1000, drawn.right + 1000, drawn.bottom - 1000};
  Fresh();
  mng->SetSymbolLabels(true);
  ASSERT_TRUE(AddAt(-9, y, L"Home", 10, icon.get()));
  mng->SetSymbolLabels(false);
  mng->Place();
  const std::vector<const ST_MPOINT_LABEL*> off = Points(mng->GetPlacedIcons());
  ASSERT_EQ(1u, off.size());
  EXPECT_FALSE(off[0]->bPlaced) << "a name for an icon off the plot";
}

// A name makes room for another's only place by moving to a place of its
// own that the 16 do not reach: below, A (on top, named first) takes its
// one free place of the 16, above its icon, which meets B's only place,
// beside B; A's name then moves left of its icon, three pixels lower
// than the 16 places put it, and both are named.
TEST_F(LabelMngTest, ANameMovesBeyondItsSixteenPlacesForAnotherWithNoOtherPlace) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 16);
  ASSERT_TRUE(icon);
  int w, h;
  Measure(CMString(L"Home"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  const int bx = 100, by = 150;
  const tagRECT_I bBox = IconBox(bx, by, 16, 16);
  const tagRECT_I only = {bBox.right + 2, by - h / 2, bBox.right + 2 + w, by - h / 2 + h};
  // A's icon more than a quarter row under B's place, so that place is a
  // quarter row nearer B's icon than A's.
  const int ax = only.left + w / 2, ay = only.bottom + 3 + h / 4 + 8;
  const tagRECT_I aBox = IconBox(ax, ay, 16, 16);
  const tagRECT_I above = {ax - w / 2, aBox.top - 2 - h, ax - w / 2 + w, aBox.top - 2};
  const tagRECT_I left = {aBox.left - 2 - w, ay - h / 2 + 3, aBox.left - 2, ay - h / 2 + 3 + h};
  const std::vector<tagRECT_I> keepOut = AllBut({only, above, left});
  mng->SetKeepOut(keepOut.data(), static_cast<int>(keepOut.size()));
  mng->SetSymbolLabels(true);
  ASSERT_TRUE(AddAt(bx, by, L"Home", 10, icon.get()));
  ASSERT_TRUE(AddAt(ax, ay, L"Home", 10, icon.get()));
  mng->SetSymbolLabels(false);
  mng->Place();
  mng->SetKeepOut(nullptr, 0);
  const std::vector<const ST_MPOINT_LABEL*> placed = Points(mng->GetPlacedIcons());
  ASSERT_EQ(2u, placed.size());
  for (const ST_MPOINT_LABEL* l : placed) {
    SCOPED_TRACE(l->y == by ? "B" : "A");
    ASSERT_TRUE(l->bPlaced);
    const tagRECT_I& want = l->y == by ? only : left;
    EXPECT_EQ(want.left, l->rcText.left);
    EXPECT_EQ(want.top, l->rcText.top);
  }
}

// A line's label under a part the screen covers takes the nearest other
// place along its line, two pixels clear of the part, centred on the line;
// where the part covers its whole stretch (half the spacing to the next
// label either way), none.
TEST_F(LabelMngTest, ALineLabelUnderACoveredPartTakesAnotherPlaceAlongItsLine) {
  // A slanted line, a pixel down for every two across.
  const std::vector<ST_GEO_PTXY> line = {v->Map(40, 110), v->Map(200, 190)};
  mng->AddLineLabel(line.data(), 2, CMString(L"Route 2"), 5);
  const std::vector<const ST_MLINE_LABEL*> added = Lines(mng->GetBaseLines());
  ASSERT_EQ(1u, added.size());
  const int x = added[0]->x, y = added[0]->y;
  int w, h;
  Measure(CMString(L"Route 2"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  const tagRECT_I own = {x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
  struct Case {
    const char* legend;
    tagRECT_I covered;
    int placed;  // 0 none, 1 at its point, 2 elsewhere along the line
  } cases[] = {
      {"nothing covered: at its point", {0, 0, -1, -1}, 1},
      {"its place covered: beside it along the line", {own.left + 4, own.top + 4, own.right - 4, own.bottom - 4}, 2},
      {"a header down to its middle: lower along the line", {0, 0, kW - 1, y}, 2},
      {"its whole stretch covered: none", {x - 70, 0, x + 70, kH - 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    mng->ClearOverlay();
    mng->SetCovered(&c.covered, c.covered.right < 0 ? 0 : 1);
    mng->Place();
    const std::vector<const ST_MLINE_LABEL*> placed = Lines(mng->GetPlacedTexts());
    ASSERT_EQ(c.placed ? 1u : 0u, placed.size());
    if (!c.placed) continue;
    const tagRECT_I& r = placed[0]->rects[0];
    EXPECT_EQ(c.placed == 1, r.left == own.left && r.top == own.top);
    EXPECT_FALSE(RectsMeet(r, c.covered, 2)) << "two pixels clear of the covered part";
    const int cx = r.left + w / 2, cy = r.top + h / 2;
    EXPECT_NEAR(110 + (cx - 40) / 2.0, cy, 1.5) << "centred on the line";
  }
  mng->SetCovered(nullptr, 0);
}

// A name never reads as another symbol's: below, L's one free place lies
// above L's icon, its right end over L's left edge, on the row of U's icon
// eight pixels left of it.  The boxes' gap puts it a quarter row nearer
// L's icon, but L's middle is hardly nearer than U's, and the name reads
// as U's: no name.  With U fourteen pixels off, the place is L's.
TEST_F(LabelMngTest, ANameOnAnotherSymbolsRowReadsAsItsAndIsNotPlacedThere) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 16);
  ASSERT_TRUE(icon);
  int w, h;
  Measure(CMString(L"Home"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  const int lx = 120, ly = 200;
  const tagRECT_I lBox = IconBox(lx, ly, 16, 16);
  const tagRECT_I place = {lBox.left + 2 - w, lBox.top - 2 - h, lBox.left + 2, lBox.top - 2};
  const std::vector<tagRECT_I> keepOut = AllBut({place});
  for (int off : {8, 14}) {
    SCOPED_TRACE("U " + std::to_string(off) + " pixels off");
    Fresh();
    mng->SetKeepOut(keepOut.data(), static_cast<int>(keepOut.size()));
    mng->SetSymbolLabels(true);
    ASSERT_TRUE(AddAt(lx, ly, L"Home", 10, icon.get()));
    ASSERT_TRUE(AddAt(place.right + off + 8, place.top + 9, L"", 10, icon.get()));  // U, unnamed
    mng->SetSymbolLabels(false);
    mng->Place();
    const ST_MPOINT_LABEL* l = nullptr;
    for (const ST_MPOINT_LABEL* p : Points(mng->GetPlacedIcons()))
      if (p->y == ly) l = p;
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(off > 8, l->bPlaced != 0);
    if (l->bPlaced) EXPECT_EQ(place.left, l->rcText.left);
  }
  mng->SetKeepOut(nullptr, 0);
}

// A name keeps its place beside its symbol from one frame to the next
// while the map turns a little, though a place before it in the order
// frees; it moves once its place is taken.  Where two names compete, the
// one placed in the last frame keeps its place: B, on top and named first,
// would take Home's place; it takes its next one.
TEST_F(LabelMngTest, ANameKeepsItsPlaceFromFrameToFrame) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 16);
  ASSERT_TRUE(icon);
  int w, h;
  Measure(CMString(L"Home"), {0x000000, 0xFFFFFF, 14, 0}, &w, &h);
  const ST_GEO_PTXY home = MapExact(100, 150);
  // A frame: the map turned by angle degrees, keep-out boxes, and B at its
  // map point when it is there; Home's symbol and name.
  auto frame = [&](int angle, const std::vector<tagRECT_I>& keepOut, const ST_GEO_PTXY* b) {
    v->Set(10, 10.0, sde::EN_VIEW_NORTHUP, angle);
    mng->ClearAll();
    mng->SetKeepOut(keepOut.data(), static_cast<int>(keepOut.size()));
    mng->SetSymbolLabels(true);
    EXPECT_TRUE(mng->AddPointLabel(home.x, home.y, CMString(L"Home"), -1, icon.get(), 10));
    if (b) EXPECT_TRUE(mng->AddPointLabel(b->x, b->y, CMString(L"B"), -1, icon.get(), 10));
    mng->SetSymbolLabels(false);
    mng->Place();
    mng->SetKeepOut(nullptr, 0);
    const ST_MPOINT_LABEL* found = nullptr;
    for (const ST_MPOINT_LABEL* l : Points(mng->GetPlacedIcons()))
      if (l->mx == home.x && l->my == home.y) found = l;
    return found;
  };
  auto rightOf = [&](const ST_MPOINT_LABEL* l) { return tagRECT_I{l->x + 9, l->y - h / 2, l->x + 9 + w, l->y - h / 2 + h}; };
  auto leftOf = [&](const ST_MPOINT_LABEL* l) { return tagRECT_I{l->x - 10 - w, l->y - h / 2, l->x - 10, l->y - h / 2 + h}; };
  auto bar = [](const tagRECT_I& r) { return tagRECT_I{r.left, 0, r.right, kH - 1}; };

  const ST_MPOINT_LABEL* l = frame(0, {{110, 0, kW - 1, kH - 1}}, nullptr);
  ASSERT_TRUE(l && l->bPlaced);
  EXPECT_EQ(leftOf(l).left, l->rcText.left) << "the right kept out: left";
  for (int angle : {2, 4}) {
    SCOPED_TRACE(angle);
    l = frame(angle, {}, nullptr);
    ASSERT_TRUE(l && l->bPlaced);
    EXPECT_NE(150, l->y) << "the map turned";
    EXPECT_EQ(leftOf(l).left, l->rcText.left) << "kept on the left";
    EXPECT_EQ(leftOf(l).top, l->rcText.top);
  }
  const tagRECT_I left = leftOf(l);
  l = frame(4, {bar(left)}, nullptr);
  ASSERT_TRUE(l && l->bPlaced);
  EXPECT_EQ(rightOf(l).left, l->rcText.left) << "its place kept out: right";

  // B under Home's name: B's place above its icon, a quarter row and more
  // from Home's icon, meets Home's name; its place below is free, as is
  // Home's left.
  const tagRECT_I r = rightOf(l);
  const int bx = r.left + 12 + w / 2, by = r.top + h / 2 + h + 2 + 8;
  const tagRECT_I bBox = IconBox(bx, by, 16, 16);
  const tagRECT_I bAbove = {bx - w / 2, bBox.top - 2 - h, bx - w / 2 + w, bBox.top - 2};
  const tagRECT_I bBelow = {bx - w / 2, bBox.bottom + 2, bx - w / 2 + w, bBox.bottom + 2 + h};
  const ST_GEO_PTXY b = MapExact(bx, by);
  l = frame(4, AllBut({r, leftOf(l), bAbove, bBelow}), &b);
  ASSERT_TRUE(l && l->bPlaced);
  EXPECT_EQ(r.left, l->rcText.left) << "Home keeps its place";
  EXPECT_EQ(r.top, l->rcText.top);
  for (const ST_MPOINT_LABEL* p : Points(mng->GetPlacedIcons()))
    if (p != l) {
      ASSERT_TRUE(p->bPlaced);
      EXPECT_EQ(bBelow.top, p->rcText.top) << "B below its icon";
    }
  v->Set(10, 10.0);
}

// A symbol the screen's own parts would cut, by a row or more, is not
// drawn, so it leaves no symbol it would lie on unseen: here the one whose
// last row lies under the cells is on top (a later key) of one just clear
// of them, which stays and is named above the cells.
TEST_F(LabelMngTest, ASymbolCutByTheCoveredPartsIsNotDrawnNorHidesAnother) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 16);
  ASSERT_TRUE(icon);
  const tagRECT_I cells = {0, 300, 239, 319};
  mng->SetCovered(&cells, 1);
  mng->SetSymbolLabels(true);
  ASSERT_TRUE(AddAt(120, 291, L"Seen", 10, icon.get()));  // rows 283 to 298
  ASSERT_TRUE(AddAt(120, 293, L"Cut", 10, icon.get()));   // rows 285 to 300
  mng->SetSymbolLabels(false);
  mng->Place();
  const std::vector<const ST_MPOINT_LABEL*> placed = Points(mng->GetPlacedIcons());
  mng->SetCovered(nullptr, 0);
  ASSERT_EQ(1u, placed.size());
  EXPECT_STREQ(L"Seen", static_cast<const wchar_t*>(placed[0]->strText));
  ASSERT_TRUE(placed[0]->bPlaced);
  EXPECT_LE(placed[0]->rcText.bottom, cells.top - 3) << "two pixels clear of the cells";
  EXPECT_EQ(2u, mng->GetSymbolBoxes().size()) << "the seen symbol and its name";
}

// Many symbols at random over the plot, names of several lengths: the
// icons drawn never overlap, each left out meets one drawn after it (on
// top), and every placed name keeps off every drawn icon, every other name
// and the plot's edge, within its reach (half a row farther out than
// beside its icon at most; where farther than the 16 places, a quarter
// row nearer its own icon than any other).  The other labels' texts keep
// off them too, and symbols are drawn above the other icons.
TEST_F(LabelMngTest, SymbolsAreThinnedAndTheirNamesHideNothing) {
  std::unique_ptr<sde::CMImage> icon = MakeIcon(16, 16), other = MakeIcon(10, 10);
  ASSERT_TRUE(icon && other);
  std::mt19937 rng(142);
  const wchar_t* words[] = {L"Home", L"Rathausplatz", L"Aeulestrasse", L"X", L"Im Malarsch", L""};
  mng->SetSymbolLabels(true);
  for (int i = 0; i < 60; ++i)
    AddAt(static_cast<int>(rng() % kW), static_cast<int>(rng() % kH), words[rng() % 6], 10, icon.get());
  mng->SetSymbolLabels(false);
  for (int i = 0; i < 40; ++i)
    AddAt(static_cast<int>(rng() % kW), static_cast<int>(rng() % kH), words[rng() % 6], 10, other.get());
  mng->Place();

  std::vector<const ST_MPOINT_LABEL*> all = Points(mng->GetBasePoints());
  std::vector<const ST_MPOINT_LABEL*> shown, hidden, others;
  for (const ST_MPOINT_LABEL* l : all) (l->bSymbol ? (l->bShown ? shown : hidden) : others).push_back(l);
  ASSERT_GT(shown.size(), 20u);
  ASSERT_GT(hidden.size(), 5u);
  // Drawing order: the placed-icon list, the symbols last.
  const std::vector<const ST_MPOINT_LABEL*> drawn = Points(mng->GetPlacedIcons());
  ASSERT_EQ(shown.size() + others.size(), drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(i >= others.size(), drawn[i]->bSymbol != 0) << i;
  auto box = [](const ST_MPOINT_LABEL* l) { return IconBox(l->x, l->y, 16, 16); };
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) EXPECT_FALSE(RectsMeet(box(shown[i]), box(shown[j]), 0));
  // Of equal priority, symbols are drawn in key order: a later key is on top.
  for (const ST_MPOINT_LABEL* l : hidden) {
    bool under = false;
    for (const ST_MPOINT_LABEL* s : shown) under = under || (s->nKey >= l->nKey && RectsMeet(box(l), box(s), 0));
    EXPECT_TRUE(under) << "a symbol left out at " << l->x << "," << l->y << " lies under none drawn above it";
  }
  std::vector<tagRECT_I> names;
  int named = 0;
  for (const ST_MPOINT_LABEL* l : shown) {
    if (!l->bPlaced) continue;
    ++named;
    const tagRECT_I& r = l->rcText;
    EXPECT_TRUE(r.left >= 2 && r.top >= 2 && r.right <= kW - 2 && r.bottom <= kH - 2);
    const int gap = Gap(r, box(l));
    EXPECT_TRUE(gap >= 2 && gap <= 2 + (r.bottom - r.top) / 2) << "within its reach: " << gap;
    for (const ST_MPOINT_LABEL* s : shown)
      EXPECT_TRUE(s == l || Nearer(r, box(l), box(s)))
          << "a name less than a quarter row nearer its own symbol than another";
    for (const ST_MPOINT_LABEL* s : shown) EXPECT_FALSE(RectsMeet(r, box(s), 0)) << "over a symbol";
    for (const tagRECT_I& n : names) EXPECT_FALSE(RectsMeet(r, n, 0)) << "over another name";
    names.push_back(r);
  }
  EXPECT_GT(named, 5);
  for (const ST_MPOINT_LABEL* l : others) {
    if (!l->bPlaced) continue;
    for (const ST_MPOINT_LABEL* s : shown) {
      EXPECT_FALSE(RectsMeet(l->rcText, box(s), 0)) << "another label's text over a symbol";
      if (s->bPlaced) {
        EXPECT_FALSE(RectsMeet(l->rcText, s->rcText, 0)) << "over a symbol's name";
      }
    }
  }
}

/* An item that records its drawing and its deletion. */
struct CountingItem : sde::ILabelItem {
  static int live, drawn;
  int canDraw;
  explicit CountingItem(int c) : canDraw(c) { ++live; }
  ~CountingItem() override { --live; }
  int CanDraw() override { return canDraw; }
  void Draw(sde::tagUIDRAW*, int) override { ++drawn; }
};
int CountingItem::live = 0, CountingItem::drawn = 0;

std::wstring g_lastContourText;
sde::ILabelItem* MakeCounting(const CMString& text, int, int, int, const sde::ST_GEO_FONT&) {
  g_lastContourText = static_cast<const wchar_t*>(text);
  return new CountingItem(1);
}

TEST(LabelTileGrid, TilesClampAndOwnTheirItems) {
  sde::CMLabelTileGrid grid;
  grid.Resize(240, 320);
  ASSERT_EQ(2, grid.GetColumns());
  ASSERT_EQ(3, grid.GetRows());
  struct Case {
    const char* legend;
    int x, y;
    tagRECT_I rect;
  } cases[] = {
      {"x = -5 goes to column 0", -5, 10, {0, 0, 128, 128}},
      {"x beyond the view goes to the last column", 1000, 10, {128, 0, 256, 128}},
      {"y beyond the view goes to the last row", 130, 5000, {128, 256, 256, 384}},
      {"inside", 200, 140, {128, 128, 256, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const sde::CMLabelTile* t = grid.GetTile(c.x, c.y);
    ASSERT_TRUE(t);
    EXPECT_EQ(c.rect.left, t->m_rect.left);
    EXPECT_EQ(c.rect.top, t->m_rect.top);
    EXPECT_EQ(c.rect.right, t->m_rect.right);
    EXPECT_EQ(c.rect.bottom, t->m_rect.bottom);
  }

  // Without a factory no contour label is added.
  sde::CMLabelTileGrid::SetContourItemFactory(nullptr);
  EXPECT_EQ(0, grid.AddContourLabel(10, 10, {0, 0, 12, 0}, 500, 0));
  sde::CMLabelTileGrid::SetContourItemFactory(&MakeCounting);
  ASSERT_EQ(1, grid.AddContourLabel(-5, 10, {0, 0, 12, 0}, 0xFFF4, 30));  // -12 in 16 bits
  EXPECT_EQ(L"-12m", g_lastContourText);
  const sde::CMLabelTile* first = grid.GetTile(0, 0);
  EXPECT_EQ(1u, first->m_items.size());
  EXPECT_EQ(-5 - 24, first->m_box.left);
  EXPECT_EQ(10 + 24, first->m_box.bottom);
  grid.AddItem(300, 300, new CountingItem(0), 4);
  grid.AddItem(30, 300, new CountingItem(1), 4);
  EXPECT_EQ(3, CountingItem::live);
  CountingItem::drawn = 0;
  grid.DrawAll(nullptr, 0);
  EXPECT_EQ(2, CountingItem::drawn) << "only items whose check passes";
  grid.ClearAll();
  EXPECT_EQ(0, CountingItem::live);
  EXPECT_EQ(INT_MAX, first->m_box.left);
  grid.AddItem(30, 30, new CountingItem(1), 4);
  grid.Resize(240, 320);  // same size: items stay
  EXPECT_EQ(1, CountingItem::live);
  grid.Resize(480, 320);
  EXPECT_EQ(0, CountingItem::live);
  EXPECT_EQ(4, grid.GetColumns());
  sde::CMLabelTileGrid::SetContourItemFactory(nullptr);
}

}  // namespace
