/*
 * BlockFeatures_test.cpp — the base map's POIs, road names and lines drawn
 * per block, over synthetic blocks and the UI font: where road-name
 * characters go along a road (upright and turned, a table of segment
 * angles), the rules for names, icons, short and turning roads and route
 * numbers, the bends a name reads across, and the lines' pixels.
 */
#include "view/features/BlockFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/tests/PictureFixture.h"
#include "platform/DevicePath.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSdeFont.h"
#include "view/features/tests/RoadNameLetters.h"
#include "view/frame/CMapFrame.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"
#include "view/tests/SyntheticBlocks.h"

namespace {

namespace fs = std::filesystem;
using sde::CMapView;
using sde::ST_GEO_PTXY;
using sde::ST_VIEW_LABEL;
using sde::tagMPOINT;

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const ST_GEO_PTXY kVaduz = {952100, 4714100};
const int kWidth = 240, kHeight = 320;
const int kIcon = (10 << 16) | 1;
constexpr double kPi = 3.14159265358979323846;

std::vector<const ST_VIEW_LABEL*> Entries(const sde::CMPtrList& list) {
  std::vector<const ST_VIEW_LABEL*> out;
  for (sde::MPOSITION pos = list.GetHeadPosition(); pos;)
    out.push_back(static_cast<const ST_VIEW_LABEL*>(list.GetNext(pos)));
  return out;
}

struct Centre {
  double x, y;
};

/* Character centres of a line label in reading order. */
std::vector<Centre> Centres(const ST_VIEW_LABEL& label) {
  std::vector<Centre> out;
  for (int i = 0; i < label.count; ++i)
    out.push_back({(label.rects[i].left + label.rects[i].right) / 2.0, (label.rects[i].top + label.rects[i].bottom) / 2.0});
  return out;
}

/* Within one pixel: some point of the segment a-b lies less than a pixel
 * away in x and in y (positions are whole pixels). */
bool WithinAPixel(Centre p, tagMPOINT a, tagMPOINT b) {
  // max(|dx|, |dy|) to the point at t is convex in t: ternary search.
  auto gap = [&](double t) {
    return std::max(std::fabs(a.x + (b.x - a.x) * t - p.x), std::fabs(a.y + (b.y - a.y) * t - p.y));
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 200; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (gap(m1) < gap(m2))
      hi = m2;
    else
      lo = m1;
  }
  return gap((lo + hi) / 2) <= 1.0 + 1e-9;
}

class BlockFeaturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kSystemFont)) return;
    device_ = std::make_unique<platform::testing::TempDeviceRoot>("blockfeatures_test.");
    fs::create_directories(device_->root() + "/cfg");
    fs::copy_file(kSystemFont, device_->root() + "/cfg/YH2312E.ttf");
  }
  static void TearDownTestSuite() { device_.reset(); }

  void SetUp() override {
    if (!device_) GTEST_SKIP() << "UI font " << kSystemFont << " is not installed (fonts-wqy-microhei)";
    platform::SetDeviceRoot(device_->root());
    sde::CSdeFont::UnInit();
    ASSERT_EQ(sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf"), 1);
    const std::string bmp = mapdata_test::Bmp(16, 16, 24, [](int, int) { return 0x336699u; });
    ASSERT_GE(icons.SetIconBmp(10, 1, reinterpret_cast<const unsigned char*>(bmp.data()), static_cast<int>(bmp.size())),
              0);
    viewtest::PrepareEngine();
    before = sde::SetFrameParts({nullptr, nullptr, nullptr, nullptr});
    view.reset(new CMapView);
    sde::tagRECT_I plot = {0, 0, kWidth, kHeight};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({kWidth / 2, kHeight / 2});
    view->SetScale(kVaduz, 5);
    view->GetDrawer()->SetIconLoader(&icons);
    view->GetDrawer()->SetLayerRegistry(&registry);  // empty: the frame draws no layer
    view->DrawMapThread(&view->GetState()->m_framePicture);  // the frame's draw rectangle
    view->GetDrawer()->FreeLineLabels();
    view->GetDrawer()->FreePointLabels();
    view->GetDrawer()->ShiftFrameIcons(1);
  }
  void TearDown() override {
    view.reset();
    sde::SetFrameParts(before);
    if (device_) sde::CSdeFont::UnInit();
  }

  sde::CMapViewDrawer* D() { return view->GetDrawer(); }
  ST_GEO_PTXY Map(int x, int y) { return D()->ViewToMapDraw({x, y}); }
  viewtest::Points MapLine(std::initializer_list<tagMPOINT> view) {
    viewtest::Points out;
    for (const tagMPOINT& v : view) out.push_back(Map(v.x, v.y));
    return out;
  }
  std::vector<const ST_VIEW_LABEL*> LineLabels() { return Entries(D()->LineLabels()); }
  std::vector<const ST_VIEW_LABEL*> PointLabels() { return Entries(D()->PointLabels()); }
  void Clear() {
    D()->FreeLineLabels();
    D()->FreePointLabels();
    D()->ShiftFrameIcons(1);
  }

  static std::unique_ptr<platform::testing::TempDeviceRoot> device_;
  sde::CGIS_LoadForMapIcon icons{nullptr};
  sde::CDspLayerMng registry;
  sde::ST_FRAME_PARTS before{};
  std::unique_ptr<CMapView> view;
};
std::unique_ptr<platform::testing::TempDeviceRoot> BlockFeaturesTest::device_;

TEST_F(BlockFeaturesTest, RoadNameCharactersFollowTheRoad) {
  // A straight 300-pixel road from the middle of the view in each
  // direction: "ABCDE" along it, centred, at the spacing of its letters.
  const double angles[] = {0, 30, 40, 60, 90, 120, 150, 180, 210, 250, 300, 340};
  const wchar_t* text = L"ABCDE";
  for (int size : {12, 16}) {
    for (bool rotated : {false, true}) {
      for (double angle : angles) {
        SCOPED_TRACE(testing::Message() << "size " << size << (rotated ? " rotated " : " upright ") << angle);
        const double r = angle * kPi / 180;
        const tagMPOINT a = {120, 160};
        // 300 pixels: at least 3 N in |dx| + |dy| at every angle.
        const tagMPOINT b = {static_cast<int>(std::lround(120 + 300 * std::cos(r))),
                             static_cast<int>(std::lround(160 + 300 * std::sin(r)))};
        const tagMPOINT pts[2] = {a, b};
        Clear();
        const sde::ST_GEO_FONT font = {0, 0xFFFFFF, size, 0};
        if (rotated)
          sde::PlaceRoadNameRotated(*view, pts, 0, 2, 5, font, text);
        else
          sde::PlaceRoadNameUpright(*view, pts, 0, 2, 5, font, text);
        auto labels = LineLabels();
        ASSERT_EQ(labels.size(), 1u);
        ASSERT_EQ(labels[0]->count, 5);
        std::vector<Centre> c = Centres(*labels[0]);
        // The reading direction: right, or steeply down when not right.
        const int dx = b.x - a.x, dy = b.y - a.y;
        const bool forward = (dx > 0 && (dy > 0 || std::abs(dy) < 1.7 * dx)) || (dx <= 0 && dy > 1.7 * std::abs(dx));
        if (!forward) std::reverse(c.begin(), c.end());  // back into placement order
        const double actual = std::fmod(std::atan2(dy, dx) * 180 / kPi + 360.0, 360.0);
        for (int i = 0; i < 5; ++i)
          EXPECT_TRUE(WithinAPixel(c[i], a, b)) << "character " << i << " at " << c[i].x << "," << c[i].y;
        // Letters at the text's own spacing: neighbours about a character
        // apart (upright letters on a steep road a line height over the
        // slope), never the font size and more of the old spread.
        const double slope = std::fabs(std::sin(r));
        const double most = rotated || slope < 0.5 ? size + 2.0 : (size + 3.0) / slope;
        for (int i = 1; i < 5; ++i) {
          const double gap = std::hypot(c[i].x - c[i - 1].x, c[i].y - c[i - 1].y);
          EXPECT_GE(gap, size * 0.3) << "characters " << i - 1 << " and " << i;
          EXPECT_LE(gap, most) << "characters " << i - 1 << " and " << i;
        }
        // The name in the middle of the road.
        const double midX = (c[0].x + c[4].x) / 2.0, midY = (c[0].y + c[4].y) / 2.0;
        EXPECT_NEAR(midX, (a.x + b.x) / 2.0, 4.0);
        EXPECT_NEAR(midY, (a.y + b.y) / 2.0, 4.0);
        if (rotated) {
          ASSERT_NE(labels[0]->angles, nullptr);
          // Turned with the reading direction (view y downwards).
          const double reading = forward ? actual : std::fmod(actual + 180, 360);
          for (int i = 0; i < 5; ++i) {
            const double diff = std::fabs(std::remainder(labels[0]->angles[i] - reading, 360.0));
            EXPECT_LE(diff, 1.0) << "character " << i << " angle " << labels[0]->angles[i];
          }
        } else {
          EXPECT_EQ(labels[0]->angles, nullptr);
        }
      }
    }
  }
}

TEST_F(BlockFeaturesTest, NameAndIconRules) {
  // POIs: which of icon and name a POI gets at level 5.
  struct PoiCase {
    const char* legend;
    uint32_t icon;
    bool iconLevel;  // the geometry range of its data level holds level 5
    int wantIcons, wantLabels;
  } pois[] = {
      {"icon and name", kIcon, true, 1, 1},
      {"name shown, icon not: the label at its own position", kIcon, false, 0, 1},
      {"icon 255: no icon, the name still", sde::kDspNoIcon, true, 0, 1},
  };
  for (const PoiCase& c : pois) {
    SCOPED_TRACE(c.legend);
    Clear();
    std::unique_ptr<sde::CDspStyleEntry> entry(viewtest::ShownEverywhere(20));
    entry->GetStyle()->SetFont({0, 0xFFFFFF, 12, 0});
    if (!c.iconLevel) entry->GetStyle()->SetGLevelAt(2, 200, 210);
    entry->SetBlockData(1, viewtest::MakePois({{Map(120, 160), L"Vaduz", c.icon, 2, 1}}));
    sde::CMPtrList blocks(10);
    blocks.AddTail(reinterpret_cast<void*>(uintptr_t{1}));
    EXPECT_EQ(sde::DrawBlockPOIs(*view, blocks, *entry), 1);
    EXPECT_EQ(D()->GetFrameIconCount(), c.wantIcons);
    auto labels = PointLabels();
    ASSERT_EQ(static_cast<int>(labels.size()), c.wantLabels);
    const sde::tagRECT_I& r = labels[0]->rects[0];
    EXPECT_TRUE(r.left <= 120 + 1 && r.right >= 120 - 1) << "beside its own point";
  }

  // Roads: a road in two blocks is named once; a road shorter than its
  // name not at all; a name is centred on its road.
  struct RoadCase {
    const char* legend;
    std::initializer_list<tagMPOINT> road;
    int blocks;
    int wantLabels;
    double middle;  // x of the road's middle
  } roads[] = {
      {"shorter than the name", {{60, 100}, {90, 100}}, 1, 0, 0},
      {"a short road: centred", {{60, 100}, {160, 100}}, 1, 1, 110},
      {"the same name in two blocks, placed once, centred", {{20, 100}, {220, 100}}, 2, 1, 120},
  };
  for (const RoadCase& c : roads) {
    SCOPED_TRACE(c.legend);
    Clear();
    std::unique_ptr<sde::CDspStyleEntry> entry(viewtest::ShownEverywhere(5));
    entry->GetStyle()->SetFont({0, 0xFFFFFF, 12, 0});
    sde::CMPtrList blocks(10);
    for (int b = 1; b <= c.blocks; ++b) {
      entry->SetBlockData(b, viewtest::MakeRoads({{MapLine(c.road), L"ABCDE", L"", L""}}));
      blocks.AddTail(reinterpret_cast<void*>(static_cast<uintptr_t>(b)));
    }
    sde::DrawBlockRoadNames(*view, blocks, *entry, 0);
    auto labels = LineLabels();
    ASSERT_EQ(static_cast<int>(labels.size()), c.wantLabels);
    if (c.wantLabels) {
      const std::vector<Centre> centres = Centres(*labels[0]);
      EXPECT_NEAR((centres.front().x + centres.back().x) / 2, c.middle, 3.0);
    }
  }

  // A road that turns from running right to running left inside its name
  // starts the name again after the turn, on the part that runs left:
  // "ABC" at 12 does not fit before the turn once centred on 170 pixels.
  Clear();
  const tagMPOINT turn[3] = {{60, 100}, {120, 100}, {10, 102}};
  sde::PlaceRoadNameUpright(*view, turn, 0, 3, 5, {0, 0, 12, 0}, L"ABC");
  auto labels = LineLabels();
  ASSERT_EQ(labels.size(), 1u);
  for (const Centre& c : Centres(*labels[0])) {
    EXPECT_TRUE(WithinAPixel(c, turn[1], turn[2]));
    EXPECT_LT(c.x, 120) << "after the turn";
  }
}

TEST_F(BlockFeaturesTest, ARoadNameMovesAlongItsRoadOffAnIcon) {
  // A road 200 pixels long with an icon at its middle: the name goes a
  // quarter of the spare length in from the start, clear of the icon; with
  // icons at the middle and at both quarters it is left out.
  const tagMPOINT road[2] = {{20, 100}, {220, 100}};
  const sde::ST_GEO_FONT font = {0, 0, 12, 0};
  struct Case {
    const char* legend;
    std::initializer_list<int> icons;  // x of icons on the road
    int wantLabels;
  } cases[] = {{"free: centred", {}, 1}, {"an icon at the middle", {120}, 1}, {"icons along the road", {58, 120, 182}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Clear();
    for (int x : c.icons) ASSERT_EQ(D()->AddRankedPoi(x, 100, kIcon, L"", font, sde::kLabelRankPoi, 0), sde::kPlacedIcon);
    sde::PlaceRoadNameUpright(*view, road, 0, 2, 5, font, L"ABCDE");
    const auto labels = LineLabels();
    ASSERT_EQ(static_cast<int>(labels.size()), c.wantLabels);
    if (labels.empty()) continue;
    const std::vector<Centre> centres = Centres(*labels[0]);
    for (int x : c.icons)
      for (const Centre& ch : centres) EXPECT_GT(std::fabs(ch.x - x), 8 + 6) << "a letter on the icon at " << x;
    if (c.icons.size() == 0) EXPECT_NEAR((centres.front().x + centres.back().x) / 2, 120, 3.0);
  }
}

// A road of two straight arms joined by a circular bend, the name centred
// across the bend: it reaches from one arm to the other while the bend is
// gentle (its letters moved apart on the inside of the bend, where their
// corners would meet), and not where the bend turns more than the limit
// from one letter to the next or back against the reading direction.
// Wherever it goes no two letters overlap and none turns more than the
// limit from its neighbour; turned letters take the angle of the road
// under them in the name's reading direction, whichever way the road's
// points run.
TEST_F(BlockFeaturesTest, ARoadNameGoesOnlyWhereTheRoadBendsGently) {
  const wchar_t* text = L"Bergstrasse";
  const sde::ST_GEO_FONT font = {0, 0xFFFFFF, 12, 0};
  struct Case {
    double turn;    // degrees, clockwise on the screen
    double radius;  // of the bend, pixels
    bool across;    // the name stays across the bend
  } cases[] = {{0, 20, true},  {80, 40, true},  {-60, 20, true}, {70, 20, true},
               {80, 8, false}, {-80, 8, false}, {150, 20, false}};
  for (const Case& c : cases) {
    // Arm A 100 pixels to the right, the bend, arm B 100 pixels on.
    std::vector<tagMPOINT> road;
    const double sign = c.turn < 0 ? -1 : 1, turn = std::fabs(c.turn) * kPi / 180;
    const double cx = 120, cy = 160 + sign * c.radius;  // the bend's centre
    road.push_back({20, 160});
    for (double a = 0; a < turn; a += 5 * kPi / 180)
      road.push_back({static_cast<int>(std::lround(cx + c.radius * std::sin(a))),
                      static_cast<int>(std::lround(cy - sign * c.radius * std::cos(a)))});
    const double ex = cx + c.radius * std::sin(turn), ey = cy - sign * c.radius * std::cos(turn);
    const tagMPOINT armB[2] = {{static_cast<int>(std::lround(ex)), static_cast<int>(std::lround(ey))},
                               {static_cast<int>(std::lround(ex + 100 * std::cos(turn))),
                                static_cast<int>(std::lround(ey + sign * 100 * std::sin(turn)))}};
    road.insert(road.end(), armB, armB + 2);
    const tagMPOINT armA[2] = {{20, 160}, {120, 160}};
    for (bool rotated : {false, true}) {
      for (bool reversed : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "turn " << c.turn << " radius " << c.radius << (rotated ? " rotated" : " upright")
                     << (reversed ? " drawn backwards" : ""));
        std::vector<tagMPOINT> points = road;
        if (reversed) std::reverse(points.begin(), points.end());
        Clear();
        const int count = static_cast<int>(points.size());
        if (rotated)
          sde::PlaceRoadNameRotated(*view, points.data(), 0, count, 5, font, text);
        else
          sde::PlaceRoadNameUpright(*view, points.data(), 0, count, 5, font, text);
        const auto labels = LineLabels();
        ASSERT_EQ(labels.size(), 1u) << "the arms hold the name";
        const std::vector<roadnames::LetterBox> letters = roadnames::Letters(*labels[0]);
        for (size_t i = 0; i < letters.size(); ++i)
          for (size_t j = i + 1; j < letters.size(); ++j)
            EXPECT_FALSE(roadnames::Overlap(letters[i], letters[j])) << "letters " << i << " and " << j;
        EXPECT_LE(roadnames::LargestTurn(letters), sde::kRoadNameMaxTurn + 1);
        int onA = 0, onB = 0;
        for (size_t i = 0; i < letters.size(); ++i) {
          const roadnames::LetterBox& l = letters[i];
          const bool a = WithinAPixel({l.x, l.y}, armA[0], armA[1]),
                     b = WithinAPixel({l.x, l.y}, armB[0], armB[1]);
          onA += a, onB += b;
          // Turned letters clear of the bend: along their arm, reading on
          // to the next letter.
          const tagMPOINT& from = a ? armA[1] : armB[0];
          if (!rotated || (!a && !b) ||
              std::hypot(l.x - from.x, l.y - from.y) < std::max(l.width, 12.0) / 2 + 1)
            continue;
          const double arm = a ? 0 : c.turn;
          EXPECT_LE(std::fabs(std::remainder(l.angle - arm, 180.0)), 1.0)
              << "letter " << i << " at " << l.x << "," << l.y;
          const roadnames::LetterBox& next = letters[i + 1 < letters.size() ? i + 1 : i - 1];
          const double on =
              std::atan2(next.y - l.y, next.x - l.x) * 180 / kPi + (i + 1 < letters.size() ? 0 : 180);
          EXPECT_LT(std::fabs(std::remainder(l.angle - on, 360.0)), 90)
              << "letter " << i << " reads backwards";
        }
        EXPECT_EQ(onA > 0 && onB > 0, c.across)
            << onA << " letters on the first arm, " << onB << " on the second";
      }
    }
  }
}

// A road across the view whose left half lies under a part the screen
// covers: the name goes on the part that shows, wherever the middle and
// the quarters of the road lie.
TEST_F(BlockFeaturesTest, ARoadNameGoesOnThePartOfItsRoadThatShows) {
  const sde::ST_GEO_FONT font = {0, 0xFFFFFF, 12, 0};
  const tagMPOINT road[2] = {{0, 100}, {239, 100}};
  for (int edge : {0, 120}) {
    SCOPED_TRACE(edge ? "the left half covered" : "nothing covered");
    Clear();
    const sde::tagRECT_I covered = {0, 0, edge, kHeight - 1};
    D()->SetLineLabelCovered(&covered, edge ? 1 : 0);
    sde::PlaceRoadNameUpright(*view, road, 0, 2, 5, font, L"Bergstrasse");
    D()->SetLineLabelCovered(nullptr, 0);
    const auto labels = LineLabels();
    ASSERT_EQ(labels.size(), 1u);
    for (const roadnames::LetterBox& l : roadnames::Letters(*labels[0]))
      EXPECT_GT(l.x - 6, edge + 2) << "a letter at " << l.x;
  }
}

TEST_F(BlockFeaturesTest, RoadTexts) {
  const std::wstring longName(150, L'N'), longRoute(80, L'7');
  struct Case {
    const char* legend;
    std::wstring name, rotated, route;
    int layerId, rotatedForm;
    std::wstring want;
  } cases[] = {
      {"route number alone", L"", L"", L"B5", 5, 0, L"B5"},
      {"name and route above layer 8", L"Landstrasse", L"", L"B5", 9, 0, L"Landstrasse(B5)"},
      {"name only at layer 8 and below", L"Landstrasse", L"", L"B5", 8, 0, L"Landstrasse"},
      {"the second form when turned", L"Landstrasse", L"L-str", L"", 5, 1, L"L-str"},
      {"neither", L"", L"", L"", 9, 0, L""},
      {"cut to 199 characters", longName, L"", longRoute, 10, 0,
       (longName + L"(" + longRoute).substr(0, 199)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::unique_ptr<sde::CDspBlockData> data(viewtest::MakeRoads({{MapLine({{0, 0}, {10, 0}}), c.name, c.rotated, c.route}}));
    wchar_t text[sde::kRoadTextMax + 1];
    const int len = sde::MakeRoadText(data->GetRoads()[0], c.rotatedForm, c.layerId, text);
    EXPECT_EQ(std::wstring(text), c.want);
    EXPECT_EQ(len, static_cast<int>(c.want.size()));
  }
}

TEST_F(BlockFeaturesTest, LinesInThePensWidthAndColour) {
  sde::tagUIDRAW& target = view->GetState()->m_framePicture;
  sde::CMapViewDrawer::FillTarget(&target, 0xFFFFFF);
  std::unique_ptr<sde::CDspStyleEntry> entry(viewtest::ShownEverywhere(3));
  sde::ST_GEO_PEN& pen = entry->GetStyle()->GetPen();
  pen.clrLine = 0x0000FF;
  pen.byWidth[4] = 4;  // level 5: 5 pixels wide
  // Many points a pixel apart, thinned by the drawing, and a second line
  // leaving the view.
  viewtest::Points dense;
  for (int x = 20; x <= 220; ++x) dense.push_back(Map(x, 150));
  entry->SetBlockData(1, viewtest::MakeLines({dense, MapLine({{120, 250}, {400, 250}})}));
  sde::CMPtrList blocks(10);
  blocks.AddTail(reinterpret_cast<void*>(uintptr_t{1}));
  view->GetState()->m_pCurTarget = &target;
  EXPECT_EQ(sde::DrawBlockLines(*view, blocks, *entry), 1);
  view->GetState()->m_pCurTarget = nullptr;
  auto pixel = [&](int x, int y) {
    const uint8_t* p = target.pixels + static_cast<size_t>(y) * target.pitch + 3 * x;
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  };
  for (int x : {30, 120, 210}) {
    EXPECT_EQ(pixel(x, 150), 0x0000FFu) << x;
    EXPECT_EQ(pixel(x, 152), 0x0000FFu) << "within the width, " << x;
    EXPECT_EQ(pixel(x, 156), 0xFFFFFFu) << "beyond it, " << x;
  }
  EXPECT_EQ(pixel(239, 250), 0x0000FFu) << "clipped at the view's edge";
  EXPECT_EQ(pixel(120, 200), 0xFFFFFFu);
}

}  // namespace
