/*
 * The frame's point and line labels: the placement rules case by case, a
 * brute-force model of the placement over random labels, the drawing
 * against the text renderer's own drawing, the font lock, and the view
 * freeing its labels.  Texts are measured with the system's UI font
 * (fonts-wqy-microhei) copied into a test device root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mapdata/tests/PictureFixture.h"
#include "platform/DevicePath.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSdeFont.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"

namespace fs = std::filesystem;

namespace {

using sde::CMapViewDrawer;
using sde::CMString;
using sde::CSdeFont;
using sde::ST_GEO_FONT;
using sde::ST_VIEW_LABEL;
using sde::tagMPOINT;
using sde::tagRECT_I;

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* kFontPath = "\\cfg\\YH2312E.ttf";
constexpr int kW = 240, kH = 320;
constexpr int kIcon = 10 << 16 | 1;     // a registered 20 x 10 icon
constexpr int kNoIcon = 10 << 16 | 77;  // an id the loader has no picture for
constexpr int kIconW = 20, kIconH = 10;
const ST_GEO_FONT kFont = {0x000000, 0xFFFFFF, 16, 0};

const wchar_t kHongKong[] = L"\u9999\u6E2F";
const wchar_t kMacau[] = L"\u6FB3\u95E8";
const wchar_t kHeihe[] = L"\u9ED1\u6CB3\u5E02";
const wchar_t kHaikou[] = L"\u6D77\u53E3\u5E02";
const wchar_t kNanjing[] = L"\u5357\u4EAC\u5E02";
const wchar_t kHongKongRegion[] = L"\u9999\u6E2F\u7279\u522B\u884C\u653F\u533A";
const wchar_t kMacauRegion[] = L"\u6FB3\u95E8\u7279\u522B\u884C\u653F\u533A";

/* A rectangle as comparable and printable values. */
std::array<int, 4> R(const tagRECT_I& r) { return {r.left, r.top, r.right, r.bottom}; }

struct Size {
  int w, h;
};

/* The text's size in a font, as the text renderer measures it. */
Size Measure(const wchar_t* text, const ST_GEO_FONT& font) {
  tagRECT_I r = {0, 0, 0, 0};
  CSdeFont::SetEvent(1);
  CSdeFont::SetFont(font);
  CSdeFont::GetTextRect(text, r);
  CSdeFont::ResetFont();
  CSdeFont::SetEvent(0);
  return {r.right - r.left, r.bottom - r.top};
}

tagRECT_I Rect(int left, int top, Size s) { return {left, top, left + s.w, top + s.h}; }

std::vector<const ST_VIEW_LABEL*> Entries(const sde::CMPtrList& list) {
  std::vector<const ST_VIEW_LABEL*> out;
  for (sde::MPOSITION pos = list.GetHeadPosition(); pos;)
    out.push_back(static_cast<const ST_VIEW_LABEL*>(list.GetNext(pos)));
  return out;
}

/* A 24-bit picture filled with white. */
struct Picture {
  std::vector<uint8_t> mem = std::vector<uint8_t>(static_cast<size_t>(kW) * 3 * kH, 0xFF);
  sde::tagUIDRAW target = {kW, kH, 24, kW * 3, nullptr};
  Picture() { target.pixels = mem.data(); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  void Clear() { std::fill(mem.begin(), mem.end(), 0xFF); }
  bool Ink(int x, int y) const {
    const uint8_t* p = &mem[(static_cast<size_t>(y) * kW + x) * 3];
    return p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF;
  }
  int InkCount() const {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += Ink(x, y);
    return n;
  }
};

class LabelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kSystemFont)) return;
    device_ = std::make_unique<platform::testing::TempDeviceRoot>("labels_test.");
    fs::create_directories(device_->root() + "/cfg");
    fs::copy_file(kSystemFont, device_->root() + "/cfg/YH2312E.ttf");
  }
  static void TearDownTestSuite() { device_.reset(); }

  void SetUp() override {
    if (!device_) GTEST_SKIP() << "UI font " << kSystemFont << " is not installed (fonts-wqy-microhei)";
    platform::SetDeviceRoot(device_->root());
    CSdeFont::UnInit();
    ASSERT_EQ(CSdeFont::InitFontRender(kFontPath), 1);
    const std::string bmp = mapdata_test::Bmp(kIconW, kIconH, 24, [](int, int) { return 0x336699u; });
    ASSERT_GE(icons_.SetIconBmp(10, 1, reinterpret_cast<const unsigned char*>(bmp.data()),
                                static_cast<int>(bmp.size())),
              0);
    Reset();
  }
  void TearDown() override {
    d_.reset();
    if (device_) CSdeFont::UnInit();
  }

  /* A fresh drawer with empty lists, drawing into pic_. */
  void Reset() {
    d_.reset(new CMapViewDrawer(t_, p_));
    d_->SetIconLoader(&icons_);
    pic_.Clear();
    d_->SetTarget(&pic_.target);
  }
  /* A forced one-character line label whose square (half-side `half`)
   * covers everything around (x, y). */
  void Block(int x, int y, int half = 100) {
    const tagMPOINT at = {x, y};
    ASSERT_EQ(d_->AddLineLabel(&at, nullptr, 1, L"#", {0, 0, half, 0}, 1, 1), 1);
  }
  const ST_VIEW_LABEL* LastPoint() const {
    auto e = Entries(d_->PointLabels());
    return e.empty() ? nullptr : e.back();
  }

  static std::unique_ptr<platform::testing::TempDeviceRoot> device_;
  sde::CGIS_LoadForMapIcon icons_{nullptr};
  sde::CMapViewTransform t_;
  sde::CMapViewPerspective p_;
  std::unique_ptr<CMapViewDrawer> d_;
  Picture pic_;
};
std::unique_ptr<platform::testing::TempDeviceRoot> LabelsTest::device_;

// ---- Placement rules ----------------------------------------------------------

TEST_F(LabelsTest, PointLabelPlacesByTheRules) {
  const int x = 120, y = 160;
  struct Case {
    const char* name;
    const wchar_t* text;
    int icon;
    int fixed;
    bool blocked;  // the neighbourhood is covered by an earlier label
    int result;
    std::function<tagRECT_I(Size)> rect;  // expected rectangle when placed
  };
  const Case cases[] = {
      {"free: centred above the icon", L"Vaduz", kIcon, 0, false, 1,
       [&](Size s) { return Rect(x - s.w / 2, y - kIconH / 2 - s.h, s); }},
      {"covered: all seven places taken", L"Vaduz", kIcon, 0, true, 0, nullptr},
      {"covered but fixed: above the icon", L"Vaduz", kIcon, 1, true, 1,
       [&](Size s) { return Rect(x - s.w / 2, y - kIconH / 2 - s.h, s); }},
      {"empty text", L"", kIcon, 1, false, 0, nullptr},
      {"fixed name right of the icon, top at the point", kHongKong, kIcon, 0, true, 1,
       [&](Size s) { return Rect(x + kIconW / 2, y, s); }},
      {"fixed name below the icon", kMacau, kIcon, 0, true, 1,
       [&](Size s) { return Rect(x - s.w / 2, y + kIconH / 2, s); }},
      {"fixed name left of the icon", kHeihe, kIcon, 0, true, 1,
       [&](Size s) { return Rect(x - kIconW / 2 - s.w, y - kIconH / 2, s); }},
      {"fixed name below the icon (second)", kHaikou, kIcon, 0, true, 1,
       [&](Size s) { return Rect(x - s.w / 2, y + kIconH / 2, s); }},
      {"fixed name right of the icon, tops level", kNanjing, kIcon, 0, true, 1,
       [&](Size s) { return Rect(x + kIconW / 2, y - kIconH / 2, s); }},
      {"no icon size: centred on the point, never tested", L"Vaduz", kNoIcon, 0, true, 1,
       [&](Size s) { return Rect(x - s.w / 2, y - s.h / 2, s); }},
      {"no icon size, region name right of and above the point", kHongKongRegion, kNoIcon, 0, true, 1,
       [&](Size s) { return Rect(x, y - s.h, s); }},
      {"no icon size, region name below the point", kMacauRegion, kNoIcon, 0, true, 1,
       [&](Size s) { return Rect(x - s.w / 2, y, s); }},
      {"fixed name with no icon size: centred on the point", kNanjing, kNoIcon, 0, false, 1,
       [&](Size s) { return Rect(x - s.w / 2, y - s.h / 2, s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    if (c.blocked) Block(x, y);
    EXPECT_EQ(d_->AddPointLabel(x, y, c.text, kFont, c.icon, c.fixed), c.result);
    const auto points = Entries(d_->PointLabels());
    ASSERT_EQ(points.size(), static_cast<size_t>(c.result));
    if (!c.result) continue;
    EXPECT_EQ(points[0]->count, 1);
    EXPECT_TRUE(points[0]->text == c.text);
    EXPECT_EQ(R(points[0]->rects[0]), R(c.rect(Measure(c.text, kFont))));
  }
}

TEST_F(LabelsTest, FreePlaceSearchTakesTheFirstFreeOfSevenPlaces) {
  // The same name twice at one icon: the second cannot sit on the first,
  // nor half a step to the right and down; it goes one step (height plus
  // icon width) down.
  const Size s = Measure(L"Vaduz", kFont);
  ASSERT_EQ(d_->AddPointLabel(120, 160, L"Vaduz", kFont, kIcon, 0), 1);
  ASSERT_EQ(d_->AddPointLabel(120, 160, L"Vaduz", kFont, kIcon, 0), 1);
  const tagRECT_I first = Rect(120 - s.w / 2, 160 - kIconH / 2 - s.h, s);
  const int dy = (s.h + kIconW) / 2;
  EXPECT_EQ(R(LastPoint()->rects[0]), R(Rect(first.left, first.top + 2 * dy, s)));

  // Each place in turn: with a mark in the middle of every earlier place
  // the rectangle moves to place k.  (The marks sit just over two pixels
  // clear of every other place, so each covers its own place only.)
  const tagRECT_I start = {100, 100, 130, 110};  // 30 x 10, step 6: dx 18, dy 8
  const int offsets[7][2] = {{0, 0}, {18, 8}, {0, 16}, {-18, 8}, {18, 0}, {18, 16}, {-18, 16}};
  const ST_GEO_FONT dot = {0, 0, 0, 0};
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    Reset();
    for (int j = 0; j < k; ++j) {
      const tagMPOINT mark = {start.left + offsets[j][0] + 15, start.top + offsets[j][1] + 5};
      ASSERT_EQ(d_->AddLineLabel(&mark, nullptr, 1, L"#", dot, 1, 1), 1);
    }
    tagRECT_I r = start;
    ASSERT_EQ(d_->FindFreeLabelPlace(r, 6), 1);
    EXPECT_EQ(R(r), R({start.left + offsets[k][0], start.top + offsets[k][1], start.right + offsets[k][0],
                       start.bottom + offsets[k][1]}));
  }

  // Nothing free: 0 and the rectangle unchanged.
  Reset();
  Block(115, 105);
  tagRECT_I r = start;
  EXPECT_EQ(d_->FindFreeLabelPlace(r, 6), 0);
  EXPECT_EQ(R(r), R(start));
}

// The frame's keep-out (its compass and scale bar, its edge): a label
// moves to a free place clear of it or is refused, a line label whose
// character meets it is refused unless forced, an icon in it is refused;
// cleared, placement is as before.
TEST_F(LabelsTest, KeepOutMovesOrRefusesLabelsAndIcons) {
  const Size s = Measure(L"Vaduz", kFont);
  const tagRECT_I above = Rect(120 - s.w / 2, 160 - kIconH / 2 - s.h, s);  // the label's first place
  const int dx = (s.w + kIconW) / 2, dy = (s.h + kIconW) / 2;
  // Over the label's first and second places, clear of its third.
  const tagRECT_I box = {above.left, above.top, above.right, above.bottom + dy - 4};
  const int inBox = above.top + 8;

  d_->SetLabelKeepOut(&box, 1, 2);
  ASSERT_EQ(d_->AddPointLabel(120, 160, L"Vaduz", kFont, kIcon, 0), 1);
  EXPECT_EQ(R(LastPoint()->rects[0]), R(Rect(above.left, above.top + 2 * dy, s))) << "one step down, off the box";
  EXPECT_EQ(d_->AddPointLabel(120, inBox, L"Vaduz", kFont, kNoIcon, 0), 0) << "an untested place in the box";
  EXPECT_EQ(d_->AddPointLabel(120, inBox + s.h, L"Vaduz", kFont, kIcon, 1), 0) << "a fixed place in the box";

  // At the right edge the label goes left of its icon, inside the target.
  ASSERT_EQ(d_->AddPointLabel(kW - 4, 60, L"Vaduz", kFont, kIcon, 0), 1);
  EXPECT_EQ(R(LastPoint()->rects[0]), R(Rect(kW - 4 - s.w / 2 - dx, 60 - kIconH / 2 - s.h + dy, s)));
  EXPECT_LE(LastPoint()->rects[0].right, kW - 2);

  // A road name with one letter in the box; forced, it is placed.
  const tagMPOINT road[3] = {{60, inBox}, {80, inBox}, {box.left + 6, inBox}};
  const ST_GEO_FONT small = {0, 0, 8, 0};
  EXPECT_EQ(d_->AddLineLabel(road, nullptr, 3, L"abc", small, 1, 0), 0);
  EXPECT_EQ(d_->AddLineLabel(road, nullptr, 2, L"ab", small, 1, 0), 1) << "clear of the box";
  EXPECT_EQ(d_->AddLineLabel(road, nullptr, 3, L"abc", small, 1, 1), 1);

  EXPECT_EQ(d_->AddFrameIcon(120, inBox, kIcon), 0);
  EXPECT_EQ(d_->AddFrameIcon(kW - 5, 200, kIcon), 0) << "cut by the edge";
  EXPECT_EQ(d_->AddFrameIcon(60, 200, kIcon), 1);

  // Cleared: the first place again, and icons anywhere.
  Reset();
  d_->SetLabelKeepOut(&box, 1, 2);
  d_->SetLabelKeepOut(nullptr, 0, 0);
  ASSERT_EQ(d_->AddPointLabel(120, 160, L"Vaduz", kFont, kIcon, 0), 1);
  EXPECT_EQ(R(LastPoint()->rects[0]), R(above));
  EXPECT_EQ(d_->AddFrameIcon(120, inBox, kIcon), 1);
  EXPECT_EQ(d_->AddFrameIcon(kW - 5, 200, kIcon), 1);
}

// The parts the screen covers (a header over the view): a road letter's
// own box keeps two pixels off them, ranked or not; forced it goes there;
// cleared, nothing is covered.
TEST_F(LabelsTest, LineLabelsKeepTwoPixelsOffTheCoveredParts) {
  const tagRECT_I header = {0, 0, kW - 1, 49};
  const ST_GEO_FONT small = {0, 0, 8, 0};  // a letter inks 8 x 8 around its position
  struct Case {
    int gap;  // pixels between the header and the letter's box
    int placed;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    const tagMPOINT at[2] = {{60, 49 + c.gap + 1 + 4}, {80, 200}};
    for (int ranked : {0, 1}) {
      Reset();
      d_->SetLineLabelCovered(&header, 1);
      EXPECT_EQ(ranked ? d_->AddRankedLineLabel(at, nullptr, 2, L"ab", small, 1, sde::kLabelRankRoadName)
                       : d_->AddLineLabel(at, nullptr, 2, L"ab", small, 1, 0),
                c.placed);
    }
    EXPECT_EQ(d_->AddLineLabel(at, nullptr, 2, L"ab", small, 1, 1), 1) << "forced";
    Reset();
    d_->SetLineLabelCovered(&header, 1);
    d_->SetLineLabelCovered(nullptr, 0);
    EXPECT_EQ(d_->AddRankedLineLabel(at, nullptr, 2, L"ab", small, 1, sde::kLabelRankRoadName), 1)
        << "cleared";
  }
}

TEST_F(LabelsTest, PointLabelsKeepTwoPixelsLineLabelsOnlyTheirSquares) {
  // An earlier point label at {100, 100, 130, 110}; rectangles right of it
  // with a gap of g pixels.
  struct Case {
    int gap;
    int free;
  };
  const Case cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Reset();
    ASSERT_EQ(d_->AddPointLabel(115, 105, L"x", kFont, kNoIcon, 1), 1);
    const tagRECT_I placed = LastPoint()->rects[0];
    const tagRECT_I beside = {placed.right + c.gap, placed.top, placed.right + c.gap + 20, placed.bottom};
    EXPECT_EQ(d_->IsLabelFree(beside), c.free);
    const tagRECT_I below = {placed.left, placed.bottom + c.gap, placed.right, placed.bottom + c.gap + 5};
    EXPECT_EQ(d_->IsLabelFree(below), c.free);
  }
  // Line labels: squares 2 × 16 wide around their positions; one 32 pixels
  // to the right touches, 33 leaves one pixel between.
  const ST_GEO_FONT f = {0, 0, 16, 0};
  struct LineCase {
    int dx;
    int placed;
  };
  for (const LineCase& c : {LineCase{32, 0}, LineCase{33, 1}}) {
    SCOPED_TRACE(c.dx);
    Reset();
    const tagMPOINT a[2] = {{50, 50}, {82, 50}};
    ASSERT_EQ(d_->AddLineLabel(a, nullptr, 2, L"ab", f, 1, 0), 1);
    const tagMPOINT b[2] = {{82 + c.dx, 50}, {82 + c.dx + 32, 50}};
    EXPECT_EQ(d_->AddLineLabel(b, nullptr, 2, L"cd", f, 1, 0), c.placed);
  }
  // A point label nearby never stops a line label.
  Reset();
  ASSERT_EQ(d_->AddPointLabel(50, 50, L"Vaduz", kFont, kNoIcon, 1), 1);
  const tagMPOINT on = {50, 50};
  EXPECT_EQ(d_->AddLineLabel(&on, nullptr, 1, L"a", f, 1, 0), 1);
  EXPECT_EQ(d_->PointLabels().GetCount(), 1);
}

TEST_F(LabelsTest, LineLabelSquaresAnglesAndForce) {
  const ST_GEO_FONT f = {0x0000FF, 0xFFFFFF, 8, 0};
  const tagMPOINT pts[3] = {{40, 40}, {60, 45}, {80, 50}};
  const int angles[3] = {10, 20, 30};

  // Out of order: squares from the last position back, angles as given.
  ASSERT_EQ(d_->AddLineLabel(pts, angles, 3, L"abc", f, 0, 0), 1);
  auto lines = Entries(d_->LineLabels());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->count, 3);
  EXPECT_EQ(R(lines[0]->rects[0]), R({72, 42, 88, 58}));
  EXPECT_EQ(R(lines[0]->rects[2]), R({32, 32, 48, 48}));
  ASSERT_NE(lines[0]->angles, nullptr);
  EXPECT_NE(lines[0]->angles, angles) << "a copy";
  EXPECT_EQ(lines[0]->angles[0], 10);
  EXPECT_EQ(lines[0]->angles[2], 30);
  EXPECT_EQ(d_->HasLineLabel(L"abc"), 1);
  EXPECT_EQ(d_->HasLineLabel(L"ab"), 0);

  // A second label over the first is refused unless forced.
  const tagMPOINT over[2] = {{60, 50}, {200, 200}};
  EXPECT_EQ(d_->AddLineLabel(over, nullptr, 2, L"de", f, 1, 0), 0);
  EXPECT_EQ(d_->LineLabels().GetCount(), 1);
  const tagMPOINT none[1] = {{0, 0}};
  EXPECT_EQ(d_->AddLineLabel(nullptr, nullptr, 2, L"de", f, 1, 0), 0);
  EXPECT_EQ(d_->AddLineLabel(none, nullptr, 0, L"de", f, 1, 1), 0);

  // Forced: it removes the line label and the point label it meets and
  // keeps the ones it does not.
  ASSERT_EQ(d_->AddPointLabel(200, 190, L"P", kFont, kNoIcon, 1), 1);   // meets the square at (200, 200)
  ASSERT_EQ(d_->AddPointLabel(20, 300, L"Q", kFont, kNoIcon, 1), 1);    // far away
  const tagMPOINT far[2] = {{150, 300}, {170, 300}};
  ASSERT_EQ(d_->AddLineLabel(far, nullptr, 2, L"fg", f, 1, 0), 1);
  ASSERT_EQ(d_->AddLineLabel(over, nullptr, 2, L"de", f, 1, 1), 1);
  lines = Entries(d_->LineLabels());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0]->text == L"fg");
  EXPECT_TRUE(lines[1]->text == L"de");
  EXPECT_EQ(lines[1]->angles, nullptr);
  const auto points = Entries(d_->PointLabels());
  ASSERT_EQ(points.size(), 1u);
  EXPECT_TRUE(points[0]->text == L"Q");
  EXPECT_EQ(d_->HasLineLabel(L"abc"), 0);

  d_->FreeLineLabels();
  EXPECT_EQ(d_->LineLabels().GetCount(), 0);
  EXPECT_EQ(d_->PointLabels().GetCount(), 1);
  d_->FreePointLabels();
  EXPECT_EQ(d_->PointLabels().GetCount(), 0);
}

// ---- Ranked placement (the base map's names and icons) ---------------------------

TEST_F(LabelsTest, RankedPlacementGivesTheRoomToTheHigherRank) {
  const int x = 120, y = 160;
  const Size s = Measure(L"Vaduz", kFont);
  const tagRECT_I above = Rect(x - s.w / 2, y - kIconH / 2 - s.h, s);  // a name's first place
  const ST_GEO_FONT letter = {0, 0, 4, 0};                            // a road letter inks 4 x 4
  auto letterAt = [&](int lx, int ly) { return tagMPOINT{lx, ly}; };

  // A road letter on an icon is refused; an icon on a road letter takes
  // its room.
  ASSERT_EQ(d_->AddRankedPoi(x, y, kIcon, L"", kFont, sde::kLabelRankPoi, 0), sde::kPlacedIcon);
  tagMPOINT on = letterAt(x, y);
  EXPECT_EQ(d_->AddRankedLineLabel(&on, nullptr, 1, L"#", letter, 1, sde::kLabelRankRoadName), 0);
  Reset();
  ASSERT_EQ(d_->AddRankedLineLabel(&on, nullptr, 1, L"#", letter, 1, sde::kLabelRankRoadName), 1);
  EXPECT_EQ(d_->AddRankedPoi(x, y, kIcon, L"", kFont, sde::kLabelRankPoi, 0), sde::kPlacedIcon);
  EXPECT_EQ(d_->LineLabels().GetCount(), 0);

  // A name takes a free place before it displaces a lower rank: a road
  // letter in its first place sends it to the second (right of the icon).
  Reset();
  on = letterAt(x, (above.top + above.bottom) / 2);
  ASSERT_EQ(d_->AddRankedLineLabel(&on, nullptr, 1, L"#", letter, 1, sde::kLabelRankRoadName), 1);
  EXPECT_EQ(d_->AddRankedPoi(x, y, kIcon, L"Vaduz", kFont, sde::kLabelRankPoi, 0),
            sde::kPlacedIcon | sde::kPlacedName);
  EXPECT_EQ(R(LastPoint()->rects[0]), R(Rect(above.left + (s.w + kIconW) / 2, above.top + (s.h + kIconW) / 2, s)));
  EXPECT_EQ(d_->LineLabels().GetCount(), 1);

  // No room for the name (the keep-out above and below the icon): a place
  // leaves no symbol, another POI keeps its icon.
  const tagRECT_I keepOut[2] = {{40, 20, 200, y - kIconH / 2 - 3}, {40, y + kIconH / 2 + 3, 200, 300}};
  struct Case {
    const char* name;
    int together;
    int placed;
  } cases[] = {{"a place", 1, 0}, {"a POI", 0, sde::kPlacedIcon}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    d_->SetLabelKeepOut(keepOut, 2, 0);
    EXPECT_EQ(d_->AddRankedPoi(x, y, kIcon, L"Vaduz", kFont, sde::kLabelRankPlace, c.together), c.placed);
    EXPECT_EQ(d_->GetFrameIconCount(), c.placed ? 1 : 0);
    EXPECT_EQ(d_->PointLabels().GetCount(), 0);
  }

  // Displaced together: a place's icon over a POI's icon removes the POI's
  // name too; a place's name displaced by a higher place takes its symbol.
  Reset();
  ASSERT_EQ(d_->AddRankedPoi(x, y, kIcon, L"Hotel", kFont, sde::kLabelRankPoi, 0), sde::kPlacedIcon | sde::kPlacedName);
  ASSERT_EQ(d_->AddRankedPoi(x + 5, y, kIcon, L"Vaduz", kFont, sde::kLabelRankPlace, 1),
            sde::kPlacedIcon | sde::kPlacedName);
  EXPECT_EQ(d_->GetFrameIconCount(), 1);
  ASSERT_EQ(d_->PointLabels().GetCount(), 1);
  EXPECT_TRUE(LastPoint()->text == L"Vaduz");
  const tagRECT_I vaduz = LastPoint()->rects[0];
  // A lesser place's icon is refused on a greater place's name; a greater
  // place's icon on a lesser place's name removes that place.
  EXPECT_EQ(d_->AddRankedPoi(x + 5, vaduz.top + 2, kIcon, L"Steg", kFont, sde::kLabelRankPlace - 1, 1), 0);
  Reset();
  ASSERT_EQ(d_->AddRankedPoi(x, y, kIcon, L"Steg", kFont, sde::kLabelRankPlace - 1, 1),
            sde::kPlacedIcon | sde::kPlacedName);
  const tagRECT_I steg = LastPoint()->rects[0];
  ASSERT_EQ(d_->AddRankedPoi(x, steg.top + 2, kIcon, L"Vaduz", kFont, sde::kLabelRankPlace, 1),
            sde::kPlacedIcon | sde::kPlacedName);
  EXPECT_EQ(d_->GetFrameIconCount(), 1) << "Steg's symbol went with its name";
  ASSERT_EQ(d_->PointLabels().GetCount(), 1);
  EXPECT_TRUE(LastPoint()->text == L"Vaduz");
}

TEST_F(LabelsTest, PositionsAtTheEndsOfTheIntRangeStayInRange) {
  // Squares and rectangles are cut at the int range rather than wrapping
  // round (the sanitizer build stops on an overflow).
  const tagMPOINT ends[2] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}};
  ASSERT_EQ(d_->AddLineLabel(ends, nullptr, 2, L"ab", kFont, 1, 0), 1);
  const ST_VIEW_LABEL* e = Entries(d_->LineLabels()).back();
  EXPECT_EQ(R(e->rects[0]), R({INT32_MAX - 16, INT32_MIN, INT32_MAX, INT32_MIN + 16}));
  EXPECT_EQ(R(e->rects[1]), R({INT32_MIN, INT32_MAX - 16, INT32_MIN + 16, INT32_MAX}));
  EXPECT_EQ(d_->AddPointLabel(INT32_MAX, INT32_MIN, L"Vaduz", kFont, kIcon, 0), 1);
  EXPECT_EQ(d_->AddPointLabel(INT32_MIN, INT32_MAX, kNanjing, kFont, kIcon, 0), 1);
  tagRECT_I far = {INT32_MAX - 5, INT32_MAX - 5, INT32_MAX, INT32_MAX};
  EXPECT_EQ(d_->FindFreeLabelPlace(far, INT32_MAX), 1);
  EXPECT_EQ(d_->IsLabelFree({INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}), 1);
  d_->DrawLabels();
  EXPECT_EQ(pic_.InkCount(), 0);
}

// ---- Placement against a brute-force model ---------------------------------------

/* The placement written out plainly: every candidate against every
 * rectangle of every earlier label. */
class PlacementModel {
 public:
  struct Label {
    std::vector<tagRECT_I> rects;
    std::wstring text;
  };
  std::vector<Label> points, lines;

  static bool Meet(const tagRECT_I& a, const tagRECT_I& b, int margin) {
    return a.left <= b.right + margin && b.left - margin <= a.right && a.top <= b.bottom + margin &&
           b.top - margin <= a.bottom;
  }
  bool FreeForPoint(const tagRECT_I& r) const {
    for (const auto* list : {&points, &lines})
      for (const Label& l : *list)
        for (const tagRECT_I& q : l.rects)
          if (Meet(r, q, 2)) return false;
    return true;
  }
  int AddPoint(const tagRECT_I& start, int step, bool test, const std::wstring& text) {
    tagRECT_I r = start;
    if (test) {
      const int w = r.right - r.left, h = r.bottom - r.top;
      const int dx = (w + step) / 2, dy = (h + step) / 2;
      const int off[7][2] = {{0, 0},           {dx, dy},             {0, 2 * dy},      {-dx, dy},
                             {w + step - dx, 0}, {w + step - dx, h + step}, {-dx, h + step}};
      bool found = false;
      for (const auto& o : off) {
        const tagRECT_I c = {r.left + o[0], r.top + o[1], r.right + o[0], r.bottom + o[1]};
        if (FreeForPoint(c)) {
          r = c;
          found = true;
          break;
        }
      }
      if (!found) return 0;
    }
    points.push_back({{r}, text});
    return 1;
  }
  int AddLine(const std::vector<tagRECT_I>& squares, bool force, const std::wstring& text) {
    auto meets = [&](const Label& l) {
      for (const tagRECT_I& q : l.rects)
        for (const tagRECT_I& s : squares)
          if (Meet(q, s, 0)) return true;
      return false;
    };
    if (!force) {
      for (const Label& l : lines)
        if (meets(l)) return 0;
    } else {
      for (auto* list : {&points, &lines}) {
        std::vector<Label> kept;
        for (Label& l : *list)
          if (!meets(l)) kept.push_back(std::move(l));
        *list = std::move(kept);
      }
    }
    lines.push_back({squares, text});
    return 1;
  }
};

TEST_F(LabelsTest, PlacementAgreesWithABruteForceModelOverRandomLabels) {
  const wchar_t* names[] = {L"Vaduz", L"Schaan", L"Triesen", L"Balzers", L"Eschen", L"Mauren", L"Gamprin",
                            L"Ruggell", L"Planken", L"Schellenberg", L"\u5317\u4EAC\u5E02", kNanjing, kMacau};
  const int sizes[] = {12, 14, 16, 20};
  const int iconIds[] = {kIcon, kIcon, kIcon, kNoIcon};
  std::mt19937 rng(20261213);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  PlacementModel model;
  int placed = 0, refused = 0;
  for (int i = 0; i < 500; ++i) {
    SCOPED_TRACE(i);
    const ST_GEO_FONT font = {0, 0xFFFFFF, sizes[pick(4)], 0};
    if (pick(5) < 4) {
      const wchar_t* text = names[pick(13)];
      const int x = pick(kW), y = pick(kH), icon = iconIds[pick(4)], fixed = pick(10) == 0;
      const Size s = Measure(text, font);
      tagRECT_I start;
      bool test = false;
      if (icon == kNoIcon) {
        start = Rect(x - s.w / 2, y - s.h / 2, s);
      } else if (std::wstring(text) == kNanjing) {
        start = Rect(x + kIconW / 2, y - kIconH / 2, s);
      } else if (std::wstring(text) == kMacau) {
        start = Rect(x - s.w / 2, y + kIconH / 2, s);
      } else {
        start = Rect(x - s.w / 2, y - kIconH / 2 - s.h, s);
        test = !fixed;
      }
      const int expected = model.AddPoint(start, kIconW, test, text);
      ASSERT_EQ(d_->AddPointLabel(x, y, text, font, icon, fixed), expected);
      (expected ? placed : refused)++;
    } else {
      const int n = 1 + pick(6), inOrder = pick(2), force = pick(8) == 0;
      std::vector<tagMPOINT> pos;
      int x = pick(kW), y = pick(kH);
      const int stepX = pick(2 * font.nSize + 1) - font.nSize, stepY = pick(2 * font.nSize + 1) - font.nSize;
      for (int k = 0; k < n; ++k) pos.push_back({x + k * stepX, y + k * stepY});
      std::vector<tagRECT_I> squares;
      for (int k = 0; k < n; ++k) {
        const tagMPOINT& p = pos[inOrder ? k : n - 1 - k];
        squares.push_back({p.x - font.nSize, p.y - font.nSize, p.x + font.nSize, p.y + font.nSize});
      }
      const std::wstring text(L"road name", 0, n);
      const int expected = model.AddLine(squares, force, text);
      ASSERT_EQ(d_->AddLineLabel(pos.data(), nullptr, n, text.c_str(), font, inOrder, force), expected);
      (expected ? placed : refused)++;
    }
    // Both lists hold the model's labels, in its order.
    for (int which = 0; which < 2; ++which) {
      const auto got = Entries(which ? d_->LineLabels() : d_->PointLabels());
      const auto& want = which ? model.lines : model.points;
      ASSERT_EQ(got.size(), want.size()) << (which ? "line labels" : "point labels");
      for (size_t k = 0; k < got.size(); ++k) {
        ASSERT_TRUE(got[k]->text == want[k].text.c_str());
        ASSERT_EQ(got[k]->count, static_cast<int>(want[k].rects.size()));
        for (int q = 0; q < got[k]->count; ++q) ASSERT_EQ(R(got[k]->rects[q]), R(want[k].rects[q]));
      }
    }
  }
  // The seeded set exercises both outcomes.
  EXPECT_GT(placed, 50);
  EXPECT_GT(refused, 50);
}

// ---- Drawing ----------------------------------------------------------------------

TEST_F(LabelsTest, DrawsWhatTheTextRendererDrawsInEachRectangle) {
  const ST_GEO_FONT lineFont = {0x0000FF, 0xFFFFFF, 10, 0};
  const tagMPOINT road[3] = {{40, 250}, {62, 250}, {84, 250}};
  const int angles[3] = {0, 30, 60};
  const tagMPOINT single = {200, 40};
  ASSERT_EQ(d_->AddLineLabel(road, angles, 3, L"\u957F\u5B89\u8857", lineFont, 0, 0), 1);
  ASSERT_EQ(d_->AddLineLabel(&single, nullptr, 1, L"Z", lineFont, 1, 0), 1);
  ASSERT_EQ(d_->AddPointLabel(120, 160, L"Vaduz", kFont, kIcon, 0), 1);
  ASSERT_EQ(d_->AddPointLabel(60, 60, L"\u5317\u4EAC\u5E02", kFont, kNoIcon, 0), 1);
  ASSERT_EQ(d_->AddPointLabel(3, 310, L"Vaduz", kFont, kNoIcon, 0), 1);  // over two edges: partly drawn
  d_->DrawLabels();

  // The same calls made directly: reversed squares, per-character angles,
  // the point labels centred in their rectangles; nothing for the single
  // character.
  Picture ref;
  CSdeFont::SetEvent(1);
  CSdeFont::SetFont(lineFont);
  for (int i = 0; i < 3; ++i) {
    const tagMPOINT& p = road[2 - i];
    tagRECT_I sq = {p.x - 10, p.y - 10, p.x + 10, p.y + 10};
    CSdeFont::SetFontAngle(angles[i]);
    CSdeFont::DrawTextW(&ref.target, L"\u957F\u5B89\u8857"[i], &sq, 12);
    CSdeFont::PrevFontAngle();
  }
  CSdeFont::ResetFont();
  for (const ST_VIEW_LABEL* e : Entries(d_->PointLabels())) {
    CSdeFont::SetFont(kFont);
    tagRECT_I r = e->rects[0];
    CSdeFont::DrawTextW(&ref.target, e->text, &r, 12);
    CSdeFont::ResetFont();
  }
  CSdeFont::SetEvent(0);
  EXPECT_GT(ref.InkCount(), 100);
  EXPECT_EQ(pic_.mem, ref.mem);
  for (int y = 20; y < 60; ++y)
    for (int x = 180; x < 220; ++x) ASSERT_FALSE(pic_.Ink(x, y)) << "single character drawn at " << x << "," << y;

  // The drawing left the renderer's angle and colours as it found them.
  Picture after;
  CSdeFont::SetEvent(1);
  CSdeFont::SetFontSize(16, 16);
  tagRECT_I r = {0, 0, kW, kH};
  CSdeFont::DrawTextW(&after.target, L"W", &r, 12);
  Picture plain;
  CSdeFont::UnInit();
  ASSERT_EQ(CSdeFont::InitFontRender(kFontPath), 1);
  CSdeFont::SetFontSize(16, 16);
  CSdeFont::DrawTextW(&plain.target, L"W", &r, 12);
  CSdeFont::SetEvent(0);
  EXPECT_EQ(after.mem, plain.mem);

  // No target: nothing drawn, nothing broken.
  d_->SetTarget(nullptr);
  d_->DrawLabels();
}

TEST_F(LabelsTest, MeasuresAndDrawsOnlyUnderTheFontLock) {
  std::promise<void> held, release;
  std::thread owner([&] {
    CSdeFont::SetEvent(1);
    held.set_value();
    release.get_future().wait();
    CSdeFont::SetEvent(0);
  });
  held.get_future().wait();
  auto add = std::async(std::launch::async, [&] { return d_->AddPointLabel(120, 160, L"Vaduz", kFont, kIcon, 0); });
  EXPECT_EQ(add.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "measured while another thread held the font";
  release.set_value();
  owner.join();
  EXPECT_EQ(add.get(), 1);

  std::promise<void> held2, release2;
  std::thread owner2([&] {
    CSdeFont::SetEvent(1);
    held2.set_value();
    release2.get_future().wait();
    CSdeFont::SetEvent(0);
  });
  held2.get_future().wait();
  auto draw = std::async(std::launch::async, [&] { d_->DrawLabels(); });
  EXPECT_EQ(draw.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "drew while another thread held the font";
  release2.set_value();
  owner2.join();
  draw.get();
  EXPECT_GT(pic_.InkCount(), 0);
}

// A view's labels go with the view: entries with their texts, rectangles
// and angles (the leak checker of the sanitizer build sees any left).
TEST(LabelsOfAView, GoWithTheView) {
  viewtest::PrepareEngine();
  auto view = std::make_unique<sde::CMapView>();
  CMapViewDrawer* d = view->GetDrawer();
  ASSERT_NE(d, nullptr);
  const tagMPOINT pts[2] = {{10, 10}, {40, 10}};
  const int angles[2] = {5, 6};
  ASSERT_EQ(d->AddLineLabel(pts, angles, 2, L"a long road name held by the view", kFont, 1, 0), 1);
  ASSERT_EQ(d->AddPointLabel(100, 100, L"a long point name held by the view", kFont, kNoIcon, 1), 1);
  EXPECT_EQ(view->GetState()->m_lineLabels.GetCount(), 1);
  EXPECT_EQ(view->GetState()->m_pointLabels.GetCount(), 1);
  view.reset();

  // A view state alone owns the labels drawn into its lists.
  auto state = std::make_unique<sde::CMapViewState>();
  CMapViewDrawer drawer(state.get());
  ASSERT_EQ(drawer.AddLineLabel(pts, angles, 2, L"a long road name held by the state", kFont, 1, 0), 1);
  ASSERT_EQ(drawer.AddPointLabel(100, 100, L"a long point name held by the state", kFont, kNoIcon, 1), 1);
  state.reset();
}

}  // namespace
