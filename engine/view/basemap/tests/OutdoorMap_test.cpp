/*
 * OutdoorMap_test.cpp — full frames of the Liechtenstein set the compiler
 * writes, drawn with its own style file, as a walker reads them: the
 * clearing of Planken (a hole of a forest multipolygon whose outer way is
 * tagged as forest too) shows no forest; a mountain path above Malbun is
 * drawn at 13.5 and 50 m/px; Vaduz at 3.4 m/px shows buildings; the place
 * names of Vaduz and Schaan are on the frames at 13.5 and 50 m/px; names
 * and icons keep off the compass, the scale bar and the edge; a summit's
 * name carries its height, and of two summits too close for both the
 * higher is drawn with its name; over the gallery's frames no name, icon
 * or road letter is drawn over another and every place symbol has its
 * name beside it; the hamlet of Malbun is named from 1 to 24 m/px; the
 * demo device's waypoints over Vaduz are named beside their symbols, which
 * never overlap, and no base-map name is drawn over them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CGIS_MapLayerInfo.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSDEControler.h"
#include "sde/CSdeFont.h"
#include "sde/VL_MapDataApi.h"
#include "view/frame/FrameParts.h"
#include "view/labels2/CMLabelMng.h"
#include "view/state/CMapViewState.h"

namespace {

namespace fs = std::filesystem;
using sde::ST_GEO_PTXY;

constexpr int kW = 240, kH = 320;
const ST_GEO_PTXY kVaduz = {952100, 4714100};
// A point of the path "Fürstin-Gina-Weg" above Malbun.
const ST_GEO_PTXY kGinaWeg = {961057, 4708243};
// The summit Augstenberg (ele 2359) beside that path.
const ST_GEO_PTXY kPeak = {961011, 4708239};
const wchar_t kPeakLabel[] = L"Augstenberg 2359";
constexpr const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

/* RGB of the style's fills (style.json gives them as 0x00BBGGRR). */
constexpr unsigned long kForest = 0xA8D4A0, kBuilding = 0xC4BCB4;

class OutdoorMap : public platform::testing::DeviceRootTest {
 public:
  OutdoorMap() : platform::testing::DeviceRootTest("corvane-outdoor-map-") {}

  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    const std::string set = compiledset::Set("--profile li --input " + compiledset::Extract());
    ASSERT_FALSE(set.empty());
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(set + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    fs::create_directories(device_.Host("cfg"));
    if (fs::exists(kFont)) fs::copy_file(kFont, device_.Host("cfg/YH2312E.ttf"));
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    auto* data = static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA));
    ASSERT_NE(data, nullptr);
    for (int map = 0; map <= 3; ++map) data->GetMapSetting()->SetDspMap(map);
    ASSERT_EQ(sde::VL_Dsp_SetMapViewCfg("NorDayColor", "NorNorLevel", error), 1);
    if (fs::exists(kFont)) sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf");
    view_.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, kW, kH};
    view_->AdjustBuf(&plot);
    view_->SetViewDir(sde::EN_VIEW_NORTHUP);
    view_->SetShowCursor(0);
    view_->SetZoomCenter({kW / 2, kH / 2});
  }
  void TearDown() override {
    view_.reset();
    sde::CSdeFont::UnInit();
    if (control_) control_->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  /* One full frame centred on `centre` at a scale level. */
  void Frame(ST_GEO_PTXY centre, int level) {
    view_->SetScale(centre, static_cast<unsigned long>(level));
    view_->SetReDrawAll();
    view_->DrawMapThread(Target());
  }
  sde::tagUIDRAW* Target() { return &view_->GetState()->m_framePicture; }
  unsigned long At(int x, int y) {
    const sde::tagUIDRAW& t = *Target();
    const unsigned char* p = t.pixels + static_cast<long>(y) * t.pitch + 3 * x;
    return static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[1]) << 8 | p[0];
  }
  int Count(const std::function<bool(int, int, unsigned long)>& keep) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += keep(x, y, At(x, y)) ? 1 : 0;
    return n;
  }
  bool HasPointLabel(const wchar_t* text) {
    const sde::CMPtrList& labels = view_->GetDrawer()->PointLabels();
    for (sde::MPOSITION pos = labels.GetHeadPosition(); pos;)
      if (static_cast<const sde::ST_VIEW_LABEL*>(labels.GetNext(pos))->text == text) return true;
    return false;
  }
  void Save(const std::string& name) {
    std::ofstream f(device_.base() + "/" + name + ".ppm", std::ios::binary);
    f << "P6\n" << kW << " " << kH << "\n255\n";
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const unsigned long c = At(x, y);
        const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        f.write(rgb, 3);
      }
  }

  /* A box of the frame, as pixels [left, right) x [top, bottom). */
  struct Box {
    int left, top, right, bottom;
    std::string what;
    int owner;  // boxes of one owner (a line label's characters) may meet
    bool hidden = false;  // a base label not drawn: a user point stands there
  };
  /* What the frame's labels and icons cover: each icon's picture, each
   * point label's text rectangle, each line label character's own box
   * (the middle half of its square). */
  std::vector<Box> Covered() {
    std::vector<Box> boxes;
    sde::CMapViewDrawer* d = view_->GetDrawer();
    int owner = 0;
    const sde::CMPtrList& icons = view_->GetState()->m_frameIcons;
    for (sde::MPOSITION pos = icons.GetHeadPosition(); pos;) {
      const auto* icon = static_cast<const sde::ST_FRAME_ICON*>(icons.GetNext(pos));
      int w = 0, h = 0;
      if (!d->GetIconLoader() || !d->GetIconLoader()->GetIconSize(w, h, icon->nIconId)) continue;
      boxes.push_back({icon->x - w / 2, icon->y - h / 2, icon->x - w / 2 + w, icon->y - h / 2 + h,
                       "icon " + std::to_string(icon->nIconId & 0xFFFF), ++owner});
    }
    for (sde::MPOSITION pos = d->PointLabels().GetHeadPosition(); pos;) {
      const auto* e = static_cast<const sde::ST_VIEW_LABEL*>(d->PointLabels().GetNext(pos));
      const sde::tagRECT_I& r = e->rects[0];
      boxes.push_back({r.left, r.top, r.right, r.bottom, "name " + Narrow(e->text), ++owner, e->hidden != 0});
    }
    for (sde::MPOSITION pos = d->LineLabels().GetHeadPosition(); pos;) {
      const auto* e = static_cast<const sde::ST_VIEW_LABEL*>(d->LineLabels().GetNext(pos));
      const int s = e->font.nSize;
      ++owner;
      for (int i = 0; i < e->count; ++i) {
        const sde::tagRECT_I& q = e->rects[i];
        boxes.push_back({q.left + s / 2, q.top + s / 2, q.left + s / 2 + s, q.top + s / 2 + s,
                         "road name " + Narrow(e->text), owner, e->hidden != 0});
      }
    }
    return boxes;
  }
  static std::string Narrow(const sde::CMString& text) {
    std::string out;
    for (const wchar_t* p = text; p && *p; ++p) out += *p < 128 ? static_cast<char>(*p) : '?';
    return out;
  }

  sde::CSDEControler* control_ = nullptr;
  std::unique_ptr<sde::CMapView> view_;
};

/* The gallery's frames: Vaduz, Planken and Malbun at 1.6 m/px to 24 m/px. */
struct GalleryFrame {
  const char* place;
  ST_GEO_PTXY centre;
  int level;
};
std::vector<GalleryFrame> Gallery() {
  std::vector<GalleryFrame> frames;
  const std::pair<const char*, ST_GEO_PTXY> places[] = {
      {"vaduz", {952150, 4714100}}, {"planken", {954600, 4718600}}, {"malbun", {960900, 4710200}}};
  for (const auto& p : places)
    for (int level : {3, 5, 7, 9, 11}) frames.push_back({p.first, p.second, level});
  return frames;
}
/* The icon of the place layer (towns, villages, hamlets, localities). */
constexpr int kPlaceIcon = 11;

std::vector<ST_GEO_PTXY> ReadRing(const std::string& path) {
  std::vector<ST_GEO_PTXY> ring;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ST_GEO_PTXY p{};
    if (fields >> p.x >> p.y) ring.push_back(p);
  }
  return ring;
}

/* Distance from (x, y) to the segment ab. */
double ToSegment(double x, double y, const sde::tagMPOINT& a, const sde::tagMPOINT& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(x - a.x - t * dx, y - a.y - t * dy);
}

TEST_F(OutdoorMap, TheClearingOfPlankenShowsNoForest) {
  const std::vector<ST_GEO_PTXY> ring =
      ReadRing(std::string(CORVANE_SOURCE_DIR) + "/engine/view/basemap/tests/data/planken-clearing.txt");
  ASSERT_GT(ring.size(), 100u);
  long long sx = 0, sy = 0;
  for (const ST_GEO_PTXY& p : ring) sx += p.x, sy += p.y;
  const ST_GEO_PTXY centre = {static_cast<int32_t>(sx / static_cast<long long>(ring.size())),
                              static_cast<int32_t>(sy / static_cast<long long>(ring.size()))};
  for (int level : {6, 7}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Frame(centre, level);
    std::vector<sde::tagMPOINT> px;
    for (const ST_GEO_PTXY& p : ring) px.push_back(view_->GetDrawer()->MapToViewDraw(p));
    // Pixels whose centre lies inside the ring, two pixels or more from it.
    auto inside = [&](int x, int y) {
      const double cx = x + 0.5, cy = y + 0.5;
      bool in = false;
      double nearest = 1e9;
      for (size_t i = 0, j = px.size() - 1; i < px.size(); j = i++) {
        const sde::tagMPOINT& a = px[i];
        const sde::tagMPOINT& b = px[j];
        if ((a.y > cy) != (b.y > cy) && cx < a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y))
          in = !in;
        nearest = std::min(nearest, ToSegment(cx, cy, a, b));
      }
      return in && nearest >= 2;
    };
    const int clearing = Count([&](int x, int y, unsigned long) { return inside(x, y); });
    const int forestInside = Count([&](int x, int y, unsigned long c) { return c == kForest && inside(x, y); });
    const int forestOutside = Count([&](int x, int y, unsigned long c) { return c == kForest && !inside(x, y); });
    if (forestInside) Save("planken-" + std::to_string(level));
    EXPECT_GT(clearing, 5000);
    EXPECT_EQ(forestInside, 0);
    EXPECT_GT(forestOutside, 1000) << "the forest round the clearing is drawn";
  }
}

TEST_F(OutdoorMap, AMountainPathIsDrawnAt13And50MetresAPixel) {
  for (int level : {9, 12}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Frame(kGinaWeg, level);
    // Red-brown trail pixels (dashes, blended at their edges) near the
    // frame's centre, which lies on the path.
    const int trail = Count([](int x, int y, unsigned long c) {
      const int r = static_cast<int>(c >> 16), g = static_cast<int>(c >> 8 & 0xFF), b = static_cast<int>(c & 0xFF);
      return std::abs(x - kW / 2) <= 25 && std::abs(y - kH / 2) <= 25 && r - g > 70 && r - b > 70;
    });
    if (trail < 8) Save("path-" + std::to_string(level));
    EXPECT_GE(trail, 8);
  }
}

TEST_F(OutdoorMap, VaduzShowsBuildingsCloseUpAndPlaceNamesFurtherOut) {
  Frame(kVaduz, 6);
  const int buildings = Count([](int, int, unsigned long c) { return c == kBuilding; });
  EXPECT_GT(buildings, 50) << "buildings at 3.4 m/px";
  Frame(kVaduz, 9);
  EXPECT_TRUE(HasPointLabel(L"Vaduz")) << "at 13.5 m/px";
  EXPECT_EQ(Count([](int, int, unsigned long c) { return c == kBuilding; }), 0) << "no buildings at 13.5 m/px";
  Frame(kVaduz, 12);
  EXPECT_TRUE(HasPointLabel(L"Vaduz")) << "at 50 m/px";
  EXPECT_TRUE(HasPointLabel(L"Schaan")) << "at 50 m/px";
}

TEST_F(OutdoorMap, NamesAndIconsKeepOffTheCompassTheScaleBarAndTheEdge) {
  view_->SetCompass({4, 4}, 1);
  view_->SetShowScale(1);
  view_->SetShowScale(8, kH - 24);
  const ST_GEO_PTXY malbun = {960900, 4710200};
  struct Frame_ {
    ST_GEO_PTXY centre;
    int level;
  } frames[] = {{kVaduz, 5}, {kVaduz, 7}, {kVaduz, 9}, {malbun, 9}, {kVaduz, 12}};
  int labels = 0, icons = 0;
  for (const Frame_& f : frames) {
    SCOPED_TRACE("level " + std::to_string(f.level) + " at " + std::to_string(f.centre.x));
    Frame(f.centre, f.level);
    sde::tagRECT_I boxes[2];
    ASSERT_EQ(sde::FrameOverlayBoxes(*view_, boxes), 2);
    // Clear of the boxes and two pixels inside the edge, grown by `grow`.
    auto clear = [&](const sde::tagRECT_I& r, int grow) {
      if (r.left - grow < 2 || r.top - grow < 2 || r.right + grow > kW - 2 || r.bottom + grow > kH - 2) return false;
      for (const sde::tagRECT_I& b : boxes)
        if (!(r.right + grow < b.left || b.right < r.left - grow || r.bottom + grow < b.top || b.bottom < r.top - grow))
          return false;
      return true;
    };
    for (sde::MPOSITION pos = view_->GetDrawer()->PointLabels().GetHeadPosition(); pos;) {
      const auto* e = static_cast<const sde::ST_VIEW_LABEL*>(view_->GetDrawer()->PointLabels().GetNext(pos));
      const sde::tagRECT_I& r = e->rects[0];
      EXPECT_TRUE(clear(r, 0)) << "point label at " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
      ++labels;
    }
    for (sde::MPOSITION pos = view_->GetDrawer()->LineLabels().GetHeadPosition(); pos;) {
      const auto* e = static_cast<const sde::ST_VIEW_LABEL*>(view_->GetDrawer()->LineLabels().GetNext(pos));
      const int s = e->font.nSize;
      for (int i = 0; i < e->count; ++i) {
        const sde::tagRECT_I& q = e->rects[i];
        EXPECT_TRUE(clear({q.left + s / 2, q.top + s / 2, q.left + s / 2 + s, q.top + s / 2 + s}, 0))
            << "character " << i << " of a line label";
      }
      ++labels;
    }
    const sde::CMPtrList& list = view_->GetState()->m_frameIcons;
    for (sde::MPOSITION pos = list.GetHeadPosition(); pos;) {
      const auto* icon = static_cast<const sde::ST_FRAME_ICON*>(list.GetNext(pos));
      EXPECT_TRUE(clear({icon->x, icon->y, icon->x, icon->y}, 4)) << "icon at " << icon->x << "," << icon->y;
      ++icons;
    }
  }
  EXPECT_GT(labels, 8);
  EXPECT_GT(icons, 20);
}

/* The demo device's waypoints (the first points of twelve named roads of
 * Vaduz, tools/mapdemo/make-userlayers; Aukreisel and Austrasse start at
 * one node) and a "Home" at the device's default position. */
struct UserPoint {
  const wchar_t* name;
  double lat, lon;
};
const UserPoint kDemoWaypoints[] = {
    {L"F\u00FCrst-Franz-Josef-Strasse", 47.1522617, 9.5110497},
    {L"Bergstrasse", 47.1391649, 9.5248602},
    {L"Kasparigass", 47.1434521, 9.5205518},
    {L"Adlerkreisel", 47.1411331, 9.520988},
    {L"Altenbach", 47.1427234, 9.5226377},
    {L"St\u00E4dtle", 47.1410792, 9.5210803},
    {L"\u00C4ulestrasse", 47.1409174, 9.5208977},
    {L"Heiligkreuz", 47.1367449, 9.5222291},
    {L"Aukreisel", 47.1325416, 9.5221956},
    {L"Zollstrasse", 47.1326127, 9.5220333},
    {L"Austrasse", 47.1325416, 9.5221956},
    {L"Mareestrasse", 47.1475825, 9.5242174},
    {L"Home", 47.141, 9.5215},
};

/* A 24-bit BMP file of a w x h symbol: a dark blue square. */
std::vector<unsigned char> SymbolBmp(int w, int h) {
  const int row = (w * 3 + 3) & ~3, size = 54 + row * h;
  std::vector<unsigned char> b(static_cast<size_t>(size), 0);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(size));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, static_cast<uint32_t>(row * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b[static_cast<size_t>(54 + y * row + 3 * x)] = 0x90;  // blue
  return b;
}

bool BoxesMeet(const sde::tagRECT_I& a, const sde::tagRECT_I& b) {
  return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
}

// The demo's waypoints as one user layer over Vaduz, at 1.3, 5 and 13.5
// m/px where street names show, and at 50 m/px where they do not: every
// user point in view has its symbol drawn, or lies under one drawn above
// it; no two drawn symbols overlap; where street names show every drawn
// symbol has its name, in ink of the layer's colour; no base-map name or
// road letter left on the frame meets a symbol or its name.
TEST_F(OutdoorMap, UserPointsKeepTheirNamesWhereStreetNamesShow) {
  if (!fs::exists(kFont)) GTEST_SKIP() << "UI font " << kFont << " is not installed (fonts-wqy-microhei)";
  sde::CGIS_LoadForMapIcon* icons = view_->GetDrawer()->GetIconLoader();
  ASSERT_NE(icons, nullptr);
  const std::vector<unsigned char> bmp = SymbolBmp(16, 16);
  const int symbol = icons->SetIconBmp(10, 1, bmp.data(), static_cast<int>(bmp.size()));
  ASSERT_GT(symbol, 0);
  const sde::ST_GEO_FONT font = {0x804000, 0xFFFFFF, 14, 0x20};
  sde::CGIS_MapLayer layer;
  layer.SetVisible(1);
  layer.SetOpacity(255);
  for (auto set : {&sde::CGIS_MapLayerInfo::SetMinAScale, &sde::CGIS_MapLayerInfo::SetMinGScale})
    (layer.GetLayerInfo()->*set)(-1);
  for (auto set : {&sde::CGIS_MapLayerInfo::SetMaxAScale, &sde::CGIS_MapLayerInfo::SetMaxGScale})
    (layer.GetLayerInfo()->*set)(100);
  layer.GetLayerInfo()->SetFont(font);
  std::vector<std::unique_ptr<sde::CGIS_BaseFeaPoint>> points;
  for (const UserPoint& p : kDemoWaypoints) {
    points.emplace_back(new sde::CGIS_BaseFeaPoint);
    points.back()->SetPoint({static_cast<int32_t>(std::lround(p.lon * 1e5)), static_cast<int32_t>(std::lround(p.lat * 1e5))});
    points.back()->SetName(p.name);
    points.back()->SetIcon(symbol);
    ASSERT_TRUE(layer.AddObject(points.back().get()));
  }
  view_->RegistUserMapLayer(&layer);
  struct Unregister {
    sde::CMapView* view;
    sde::CGIS_MapLayer* layer;
    ~Unregister() {
      view->UnregistUserMapLayer(layer);
      layer->ClearMapData();
    }
  } unregister{view_.get(), &layer};
  const ST_GEO_PTXY centre = {952150, 4714100};
  for (int level : {4, 7, 9, 12}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Frame(centre, level);
    const bool streets = level <= 9;
    ASSERT_EQ(streets, sde::StreetNamesShow(*view_));
    const sde::CMLabelMng* labels = view_->GetState()->m_pLabelMng;
    ASSERT_NE(labels, nullptr);
    std::vector<const sde::ST_MPOINT_LABEL*> user;
    for (sde::MPOSITION pos = labels->GetBasePoints().GetHeadPosition(); pos;) {
      const auto* l = static_cast<const sde::ST_MPOINT_LABEL*>(labels->GetBasePoints().GetNext(pos));
      if (l->bSymbol) user.push_back(l);
    }
    int inView = 0;
    for (const auto& p : points) {
      const sde::tagMPOINT at = view_->GetDrawer()->MapToViewDraw(p->GetPoint());
      inView += at.x >= 0 && at.x < kW && at.y >= 0 && at.y < kH ? 1 : 0;
    }
    EXPECT_EQ(static_cast<int>(user.size()), inView) << "a label for every user point in view";
    auto box = [](const sde::ST_MPOINT_LABEL* l) { return sde::tagRECT_I{l->x - 8, l->y - 8, l->x + 7, l->y + 7}; };
    int shown = 0, named = 0;
    for (const sde::ST_MPOINT_LABEL* l : user) {
      if (!l->bShown) {
        bool under = false;
        for (const sde::ST_MPOINT_LABEL* o : user) under = under || (o->bShown && o->nKey >= l->nKey && BoxesMeet(box(l), box(o)));
        EXPECT_TRUE(under) << Narrow(l->strText) << " is left out but lies under no symbol";
        continue;
      }
      ++shown;
      for (const sde::ST_MPOINT_LABEL* o : user)
        if (o != l && o->bShown) EXPECT_FALSE(BoxesMeet(box(l), box(o))) << Narrow(l->strText) << ", " << Narrow(o->strText);
      if (!l->bPlaced) {
        EXPECT_FALSE(streets) << Narrow(l->strText) << " has no name";
        continue;
      }
      ++named;
      int ink = 0;
      for (int y = std::max(l->rcText.top, 0); y < std::min(l->rcText.bottom, kH); ++y)
        for (int x = std::max(l->rcText.left, 0); x < std::min(l->rcText.right, kW); ++x) {
          const unsigned long c = At(x, y);
          ink += std::abs(static_cast<int>(c >> 16)) <= 0x20 && std::abs(static_cast<int>(c >> 8 & 0xFF) - 0x40) <= 0x20 &&
                         std::abs(static_cast<int>(c & 0xFF) - 0x80) <= 0x20
                     ? 1
                     : 0;
        }
      EXPECT_GT(ink, 10) << Narrow(l->strText) << "'s name is drawn";
    }
    std::printf("level %d: %d user points in view, %d symbols drawn, %d named\n", level, inView, shown, named);
    EXPECT_GT(shown, 1);
    if (streets) EXPECT_EQ(named, shown);
    // What the frame still draws of the base map's names keeps off them.
    const std::vector<sde::tagRECT_I>& taken = labels->GetSymbolBoxes();
    for (const Box& b : Covered()) {
      if (b.what.rfind("icon", 0) == 0 || b.hidden) continue;
      for (const sde::tagRECT_I& t : taken)
        EXPECT_FALSE(BoxesMeet({b.left, b.top, b.right - 1, b.bottom - 1}, t)) << b.what << " over a user point";
    }
  }
}

TEST_F(OutdoorMap, ASummitShowsItsHeightAfterItsName) {
  Frame(kPeak, 9);
  EXPECT_TRUE(HasPointLabel(kPeakLabel));
}

// Over Vaduz at 50 m/px Kuhgrat and Gafleispitz lie a dozen pixels apart
// near the right edge, Schaan's symbol and name to their left: the higher
// summit keeps its triangle, and its name finds room below it, reaching
// left from under the triangle.
TEST_F(OutdoorMap, OfTwoSummitsTooCloseForBothTheHigherIsNamed) {
  Frame(kVaduz, 11);
  std::string all;
  for (const Box& b : Covered()) all += b.what + " at " + std::to_string(b.left) + "," + std::to_string(b.top) + "; ";
  EXPECT_TRUE(HasPointLabel(L"Kuhgrat 2123")) << all;
}

}  // namespace

TEST_F(OutdoorMap, NoNameIconOrRoadLetterIsDrawnOverAnother) {
  int frames = 0, covered = 0;
  for (const GalleryFrame& f : Gallery()) {
    SCOPED_TRACE(std::string(f.place) + "-" + std::to_string(f.level));
    Frame(f.centre, f.level);
    const std::vector<Box> boxes = Covered();
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const Box& a = boxes[i];
        const Box& b = boxes[j];
        if (a.owner == b.owner) continue;
        const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        EXPECT_FALSE(overlap) << a.what << " at " << a.left << "," << a.top << " and " << b.what << " at " << b.left
                              << "," << b.top;
      }
    ++frames;
    covered += static_cast<int>(boxes.size());
  }
  EXPECT_EQ(frames, 15);
  EXPECT_GT(covered, 150) << "the frames hold names and icons";
}

TEST_F(OutdoorMap, EveryPlaceSymbolHasItsNameBesideIt) {
  int dots = 0;
  for (const GalleryFrame& f : Gallery()) {
    SCOPED_TRACE(std::string(f.place) + "-" + std::to_string(f.level));
    Frame(f.centre, f.level);
    const std::vector<Box> boxes = Covered();
    for (const Box& dot : boxes) {
      if (dot.what != "icon " + std::to_string(kPlaceIcon)) continue;
      ++dots;
      // A name touches its symbol on one side or at a corner.
      bool named = false;
      for (const Box& b : boxes)
        named = named || (b.what.rfind("name ", 0) == 0 && b.left <= dot.right + 1 && dot.left <= b.right + 1 &&
                          b.top <= dot.bottom + 1 && dot.top <= b.bottom + 1);
      EXPECT_TRUE(named) << "a place symbol without its name at " << dot.left << "," << dot.top;
    }
  }
  EXPECT_GT(dots, 10);
}

TEST_F(OutdoorMap, MalbunIsNamedFromTheVillageToTheValley) {
  const ST_GEO_PTXY malbun = {960900, 4710200};
  for (int level : {3, 5, 7, 9, 11}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Frame(malbun, level);
    EXPECT_TRUE(HasPointLabel(L"Malbun"));
  }
}
