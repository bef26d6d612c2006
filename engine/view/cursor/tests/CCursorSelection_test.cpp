/*
 * CCursorSelection_test.cpp — what the cursor search finds: real user map
 * layers and a synthetic base-map block against a brute-force oracle over
 * seeded cursor positions, the list's limits, busy layers, the on-demand
 * search of user points and the registry of user layers.
 */
#include "view/cursor/CCursorSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sde/CDspLayerMng.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "view/cursor/CDspUserMapLayer.h"
#include "view/frame/CMapFrame.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"
#include "view/tests/SyntheticBlocks.h"

namespace {

using sde::CMapView;
using sde::ST_GEO_PTXY;
using viewtest::Points;

// Centre of the test view in map units. P measures its pixel offsets from here, so every scene is
// laid out around this point.
const ST_GEO_PTXY kVaduz = {952100, 4714100};
const int kWidth = 240, kHeight = 320;
// SetUp hands this number to the block loader and the tests store their features under it. The two
// must agree, or the synthetic block data is not found.
const unsigned kBlock = 7;

using Found = std::vector<std::pair<int, std::wstring>>;

std::wstring Name(const sde::tagSTCURSORSELINFO& info) {
  // Forty places hold the 39 units a stored name can keep and the terminator. A surrogate pair
  // read back needs no more room than its two units.
  wchar_t name[40];
  sde::CursorSelNameToWide(info, name);
  return name;
}

/* Distance from p to the segment a-b, exactly. */
double SegmentDistance(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b) {
  // Projects p on the line through a and b and clamps t to 0..1, so beyond an end the distance is
  // that to the end point. With a = (0,0), b = (10,0), p = (13,4), t falls from 1.3 to 1 and the
  // result is 5. Equal ends give t = 0 instead of a division by zero.
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

bool InsidePolygon(ST_GEO_PTXY p, const Points& v) {
  // Even-odd rule: each edge that crosses the height of p to its right toggles the answer.
  // Starting j at the last vertex closes the ring without a repeated first point. The one-sided
  // height comparison counts a shared vertex once and skips level edges, so the division never
  // meets a zero height.
  bool in = false;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    if ((v[i].y > p.y) != (v[j].y > p.y) &&
        p.x < static_cast<double>(v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      in = !in;
  }
  return in;
}

// Gives each test a north-up view with one synthetic base-map layer and no user layers. A test
// adds user layers and features, or block data through Entry, then calls Select and compares kinds
// and names in list order. The fixture owns the user layers and features, while the list they are
// registered in is shared by the whole engine, so TearDown has to empty it.
class CursorSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::PrepareEngine();
    // The parts that were installed come back from the call and are kept, so that TearDown can put
    // them back for the tests that follow.
    before = sde::SetFrameParts({nullptr, nullptr, nullptr, nullptr});
    view.reset(new CMapView);
    sde::tagRECT_I plot = {0, 0, kWidth, kHeight};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({kWidth / 2, kHeight / 2});
    view->SetScale(kVaduz, 5);
    view->EnableFindCursor(0);
    // Both distances depend on the scale, so they are read after SetScale. t is the search
    // tolerance the oracle uses: the map distance of a tenth of the DPI in pixels, cut to a whole
    // unit.
    px = view->GetDisFromPixel(1);
    t = std::trunc(view->GetDisFromPixel(CMapView::GetDpi() / 10));
    // The block reaches 200 pixels each way from the centre, beyond the features (up to 100) and
    // the random cursor positions (up to 110).
    base = new sde::CDspLayer(sde::EN_DSPMAP_A11, new viewtest::OneBlockLoader(kBlock, Rect(-200, -200, 200, 200)),
                              nullptr);
    // The tests fill these entries through Entry: 1 takes areas, 5 roads and 20 POIs.
    for (int id : {1, 5, 20}) base->AddStyleEntry(viewtest::ShownEverywhere(id));
    registry.AddLayer(base);
    view->GetDrawer()->SetLayerRegistry(&registry);
    view->DrawMapThread(&view->GetState()->m_framePicture);  // the frame's draw rectangle
  }
  void TearDown() override {
    // The registered list is static and holds plain pointers. Left filled, it would hand the next
    // test layers that this fixture has already deleted.
    sde::CDspUserMapLayer::Unregister(nullptr);
    // The view goes first because its drawer was given the address of registry. Left to member
    // destruction it would go after registry, being declared before it.
    view.reset();
    sde::SetFrameParts(before);
  }

  /* A map point dx pixels right and dy pixels down of the centre. */
  ST_GEO_PTXY P(double dx, double dy) const {
    // Map y grows northwards while dy counts down the screen, hence the minus. The cast drops
    // fractions, so a point can lie up to one map unit off its exact place.
    return {static_cast<int>(kVaduz.x + dx * px), static_cast<int>(kVaduz.y - dy * px)};
  }
  sde::ST_GEO_RECT Rect(double l, double t0, double r, double b) const {
    const ST_GEO_PTXY a = P(l, t0), c = P(r, b);
    return {a.x, a.y, c.x, c.y};
  }
  Points Poly(std::initializer_list<std::pair<double, double>> pixels) const {
    Points out;
    for (auto& p : pixels) out.push_back(P(p.first, p.second));
    return out;
  }
  // The geometry range 0 to 100 holds the view's level 5. Layers are registered in the order of
  // these calls, which is also the order in which the tests expect their objects to be listed.
  sde::CGIS_MapLayer* NewLayer() {
    layers.emplace_back(new sde::CGIS_MapLayer);
    sde::CGIS_MapLayer* layer = layers.back().get();
    layer->GetLayerInfo()->SetMinGScale(0);
    layer->GetLayerInfo()->SetMaxGScale(100);
    view->RegistUserMapLayer(layer);
    return layer;
  }
  template <class T>
  T* Keep(T* fea) {
    // The layer receives a plain pointer; the object itself lives in features until the fixture is
    // destroyed.
    features.emplace_back(fea);
    return fea;
  }
  sde::CGIS_BaseFeaPoint* AddPoint(sde::CGIS_MapLayer* layer, ST_GEO_PTXY at, const wchar_t* name) {
    auto* p = Keep(new sde::CGIS_BaseFeaPoint);
    // A null name makes an unnamed point, which the search must pass over.
    p->SetPoint(at);
    p->SetName(name);
    p->SetIcon(-1);
    layer->AddObject(p);
    return p;
  }
  Found Select(ST_GEO_PTXY at) {
    // Runs the search at a map position and reads the result back through the view. Kinds and
    // names are copied out, so a result can still be compared after a later search.
    sde::CCursorSelection* sel = sde::GetCursorSelection(*view);
    sel->Select(*view, at.x, at.y);
    int n = 0;
    sde::tagSTCURSORSELINFO* list = view->GetCurSelInfo(n);
    Found out;
    for (int i = 0; i < n; ++i) out.push_back({list[i].nKind, Name(list[i])});
    return out;
  }
  sde::CDspStyleEntry* Entry(int layerId) { return base->FindStyleEntry(layerId); }

  std::unique_ptr<CMapView> view;
  sde::ST_FRAME_PARTS before{};
  sde::CDspLayerMng registry;
  sde::CDspLayer* base = nullptr;
  std::vector<std::unique_ptr<sde::CGIS_MapLayer>> layers;
  std::vector<std::unique_ptr<sde::CGIS_BaseFea>> features;
  double px = 0, t = 0;
};

// The same geometry is kept twice, as engine objects and as plain vectors, and the oracle works on
// the vectors alone. The comparison covers the order too: user points, lines, polylines and areas,
// then POIs, roads and areas of the block.
TEST_F(CursorSelectionTest, AgreesWithBruteForceOracle) {
  // User points (some unnamed), lines, a two-part line, areas; a block of
  // POIs, roads and areas.  Every segment is longer than the 5-pixel
  // thinning, so the oracle tests the drawn points themselves.
  struct Pt {
    // Offsets in pixels from the centre, turned into map points by P.
    double x, y;
    const wchar_t* name;
  };
  const std::vector<Pt> userPts = {{0, 0, L"u-a"}, {15, 5, L"u-b"}, {-30, 40, nullptr}, {-32, 42, L"u-c"},
                                   {60, -60, L"u-d"}, {61, -58, nullptr}, {-80, -10, L"u-e"}, {90, 90, L"u-f"}};
  sde::CGIS_MapLayer* points = NewLayer();
  for (const Pt& p : userPts) AddPoint(points, P(p.x, p.y), p.name);

  struct Line {
    Points pts;
    std::wstring name;
  };
  // The last line has a single point and therefore no segment, so neither side may report it.
  const std::vector<Line> userLines = {{Poly({{-100, -50}, {-40, -50}, {-40, 30}, {50, 30}}), L"l-a"},
                                       {Poly({{-90, 80}, {80, 70}}), L"l-b"},
                                       {Poly({{10, -90}}), L"l-single"}};
  sde::CGIS_MapLayer* lines = NewLayer();
  for (const Line& l : userLines) {
    auto* f = Keep(new sde::CGIS_BaseFeaLine);
    f->SetPointList(l.pts.data(), static_cast<int>(l.pts.size()));
    f->SetName(l.name.c_str());
    lines->AddObject(f);
  }
  const std::vector<Points> parts = {Poly({{-60, -90}, {-60, 0}}), Poly({{20, -20}, {70, 10}, {95, -40}})};
  sde::CGIS_MapLayer* polylines = NewLayer();
  {
    auto* f = Keep(new sde::CGIS_BaseFeaPolyLine);
    Points all = parts[0];
    all.insert(all.end(), parts[1].begin(), parts[1].end());
    // The engine gets five points in one array, and the sizes 2 and 3 tell where the first part
    // ends. Without them the gap between the parts would count as a segment.
    const int sizes[2] = {static_cast<int>(parts[0].size()), static_cast<int>(parts[1].size())};
    f->SetPointList(all.data(), 2, sizes);
    f->SetName(L"m-a");
    polylines->AddObject(f);
  }
  const std::vector<Line> userAreas = {{Poly({{-20, -20}, {30, -25}, {35, 20}, {-25, 15}}), L"a-a"},
                                       {Poly({{40, 40}, {100, 40}, {100, 100}, {40, 100}}), L"a-b"}};
  sde::CGIS_MapLayer* areas = NewLayer();
  for (const Line& a : userAreas) {
    auto* f = Keep(new sde::CGIS_BaseFeaPoly);
    f->SetPointList(a.pts.data(), static_cast<int>(a.pts.size()));
    f->SetName(a.name.c_str());
    areas->AddObject(f);
  }

  const std::vector<viewtest::PoiDesc> pois = {{P(5, -5), L"b-p1", 255, 0, 11}, {P(-50, 20), L"b-p2", 255, 0, 12},
                                               {P(70, 65), L"b-p3", 255, 0, 13}, {P(-5, 60), L"", 255, 0, 14}};
  // The roads cover the three ways to a listed name: the name itself, the route B5 where the name
  // is empty, and a fixed default where both are.
  const std::vector<viewtest::RoadDesc> roads = {{Poly({{-100, 10}, {100, 5}}), L"r-1", L"", L""},
                                                 {Poly({{30, -100}, {25, 100}}), L"", L"", L"B5"},
                                                 {Poly({{-70, -70}, {-20, -95}}), L"", L"", L""}};
  const std::vector<viewtest::AreaDesc> bareas = {{Poly({{-70, -40}, {-10, -40}, {-10, 10}, {-70, 10}}), L"ba-1"},
                                                  {Poly({{10, 50}, {60, 50}, {60, 95}, {10, 95}}), L"ba-2"}};
  Entry(20)->SetBlockData(kBlock, viewtest::MakePois(pois));
  Entry(5)->SetBlockData(kBlock, viewtest::MakeRoads(roads));
  Entry(1)->SetBlockData(kBlock, viewtest::MakeAreas(bareas));

  const sde::ST_GEO_RECT draw = view->GetNewDrawRect();
  // Builds the expected list in the engine's order. It sets unsure when a position is too close to
  // call but never clears it, so the caller starts each position with false.
  auto oracle = [&](ST_GEO_PTXY at, bool* unsure) {
    Found want;
    // The first object of a name wins, whatever its kind. Comparing names is enough here because
    // no two user points of this scene share one.
    auto add = [&](int kind, const std::wstring& name) {
      for (auto& w : want)
        if (w.second == name) return;
      if (want.size() < 100) want.push_back({kind, name});
    };
    // With t = 100, a distance of 60 is a sure hit (60 * 1.4143 is below 98), 80 is left
    // undecided, and 110 is a sure miss.
    auto nearLine = [&](const Points& pts) {
      if (pts.size() < 2) return false;
      double d = 1e18;
      for (size_t i = 1; i < pts.size(); ++i) d = std::min(d, SegmentDistance(at, pts[i - 1], pts[i]));
      // The engine's nearest point on a segment is found by bisection on
      // |dx| + |dy|, so its distance lies between d and d * sqrt(2): a
      // position in that band may go either way.
      if (d * 1.4143 >= t - 2 && d < t + 2) *unsure = true;
      return d < t;
    };
    // The tolerance is a square, not a circle: a point 0.9 t away on both axes counts, although it
    // is about 1.27 t distant.
    auto nearPoint = [&](ST_GEO_PTXY p) {
      return sde::IsPointInRect(p, draw) && std::fabs(double(at.x) - p.x) < t && std::fabs(double(at.y) - p.y) < t;
    };
    for (const Pt& p : userPts)
      if (p.name && nearPoint(P(p.x, p.y))) add(5, p.name);
    for (const Line& l : userLines)
      if (nearLine(l.pts)) add(6, l.name);
    // The parts are tested one by one; when both are near, add keeps the shared name once.
    for (const Points& part : parts)
      if (nearLine(part)) add(7, L"m-a");
    // A point on an edge counts as inside for the engine; the oracle's
    // crossing test leaves that open.
    auto inside = [&](const Points& ring) {
      for (size_t i = 0; i < ring.size(); ++i)
        if (SegmentDistance(at, ring[i], ring[(i + 1) % ring.size()]) < 1) *unsure = true;
      return InsidePolygon(at, ring);
    };
    for (const Line& a : userAreas)
      if (inside(a.pts)) add(8, a.name);
    for (const auto& p : pois)
      if (!p.name.empty() && nearPoint(p.at)) add(1, p.name);
    for (const auto& r : roads)
      if (nearLine(r.points)) add(3, !r.name.empty() ? r.name : (!r.route.empty() ? r.route : L"\u9053\u8def"));
    for (const auto& a : bareas)
      if (inside(a.points)) add(0, a.name);
    return want;
  };

  // The fixed seed repeats the positions with one standard library, but another may turn the same
  // numbers into other positions. The counts at the end are therefore lower bounds, not exact
  // values.
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> across(-110, 110);
  int compared = 0, hits = 0;
  for (int i = 0; i < 300; ++i) {
    const ST_GEO_PTXY at = P(across(random), across(random));
    bool unsure = false;
    const Found want = oracle(at, &unsure);
    // An undecided position proves nothing either way. The check on compared makes sure that more
    // than 200 of the 300 remain.
    if (unsure) continue;
    ++compared;
    hits += want.empty() ? 0 : 1;
    ASSERT_EQ(Select(at), want) << "cursor " << at.x << "," << at.y;
  }
  EXPECT_GT(compared, 200);
  EXPECT_GT(hits, 60) << "the positions meet the objects often enough to mean something";
}

TEST_F(CursorSelectionTest, ListLimitsAndNames) {
  const ST_GEO_PTXY at = P(0, 0);
  sde::CGIS_MapLayer* points = NewLayer();
  // These are 101 points on one spot, p1000 to p1100. Their names differ, so none is dropped as a
  // duplicate and the limit alone removes p1100.
  for (int i = 0; i <= 100; ++i) AddPoint(points, at, (L"p" + std::to_wstring(1000 + i)).c_str());
  Entry(20)->SetBlockData(kBlock, viewtest::MakePois({{at, L"p1000", 255, 0, 5}}));
  const Found found = Select(at);
  ASSERT_EQ(found.size(), 100u) << "the 101st object is not listed";
  EXPECT_EQ(found[0], std::make_pair(5, std::wstring(L"p1000"))) << "the user point, not the POI of its name";
  EXPECT_EQ(found.back().second, L"p1099");

  // A long name is cut to 39 units; a character outside the first plane
  // takes two and is never split.
  std::wstring longName(38, L'x');
  // 38 units and a pair make 40, one more than fits, so the name ends after the 38. With 37 units
  // before it, the pair takes places 37 and 38 and the terminator place 39.
  longName += L'\U0001F600';
  sde::tagSTCURSORSELINFO info;
  sde::SetCursorSelName(info, longName.c_str());
  EXPECT_EQ(info.szName[37], u'x');
  EXPECT_EQ(info.szName[38], 0) << "the pair would not fit";
  sde::SetCursorSelName(info, (std::wstring(37, L'y') + L'\U0001F600').c_str());
  EXPECT_EQ(info.szName[37], 0xD83D);
  EXPECT_EQ(info.szName[38], 0xDE00);
  EXPECT_EQ(info.szName[39], 0);
  // Read back, the pair is one character again; a lone half is U+FFFD.
  EXPECT_EQ(Name(info), std::wstring(37, L'y') + L'\U0001F600');
  // Puts a lone low half in place of the first y and ends the name before the pair, which leaves
  // that half and 36 y.
  info.szName[0] = 0xDE00;
  info.szName[37] = 0;
  EXPECT_EQ(Name(info), L"\uFFFD" + std::wstring(36, L'y'));
}

// Two user points whose names read alike in the 39 units kept are each
// listed with their own place; the same point put on the map twice, and a
// road drawn as two records, once.
TEST_F(CursorSelectionTest, UserPointsOfOneNameAtTwoPlacesAreListedEach) {
  // The stem fills all 39 units, so the A or Z after it is cut off and the stored names are equal.
  // Only the position can then tell the points apart.
  const std::wstring stem(39, L'w');
  sde::CGIS_MapLayer* points = NewLayer();
  AddPoint(points, P(0, 0), (stem + L"A").c_str());
  AddPoint(points, P(2, 0), (stem + L"Z").c_str());
  AddPoint(points, P(2, 0), (stem + L"Z").c_str());
  Entry(5)->SetBlockData(kBlock, viewtest::MakeRoads({{Poly({{-50, 1}, {0, 1}}), L"r", L"", L""},
                                                      {Poly({{0, 1}, {50, 1}}), L"r", L"", L""}}));
  EXPECT_EQ(Select(P(1, 0)), Found({{5, stem}, {5, stem}, {3, L"r"}}));
  int n = 0;
  const sde::tagSTCURSORSELINFO* list = view->GetCurSelInfo(n);
  ASSERT_GE(n, 2);
  EXPECT_EQ(list[0].pos.x, P(0, 0).x);
  EXPECT_EQ(list[1].pos.x, P(2, 0).x);
}

TEST_F(CursorSelectionTest, BusyLayerIsLeftOutWithoutWaiting) {
  const ST_GEO_PTXY at = P(0, 0);
  sde::CGIS_MapLayer* busy = NewLayer();
  AddPoint(busy, at, L"busy");
  sde::CGIS_MapLayer* free = NewLayer();
  AddPoint(free, at, L"free");

  // lock guards the two flags of the handshake; the lock under test is the layer's own. The search
  // starts after held is set and runs without holding this mutex.
  std::mutex lock;
  std::condition_variable changed;
  bool held = false, release = false, releasedBySignal = false;
  std::thread writer([&] {
    ASSERT_TRUE(busy->Lock());
    std::unique_lock<std::mutex> hold(lock);
    held = true;
    changed.notify_all();
    // A search that waited for the layer would keep this from being
    // signalled; the limit only ends such a failing run.
    releasedBySignal = changed.wait_for(hold, std::chrono::seconds(20), [&] { return release; });
    busy->Unlock();
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return held; });
  }
  const Found found = Select(at);
  {
    std::lock_guard<std::mutex> hold(lock);
    release = true;
    changed.notify_all();
  }
  // After the join, releasedBySignal can be read without the mutex.
  writer.join();
  EXPECT_TRUE(releasedBySignal) << "the search returned while the writer still held its layer";
  EXPECT_EQ(found, Found({{5, L"free"}}));
  EXPECT_EQ(Select(at), Found({{5, L"busy"}, {5, L"free"}})) << "taken again once free";
}

// A point is expected in the list when it is nearer than those walked before it. far at 6 pixels
// and nearer at 4 qualify, the unnamed point then lowers the bar without being listed, and the
// last one at 3 pixels no longer passes.
TEST_F(CursorSelectionTest, UserPointsOnDemandNearestLast) {
  sde::CGIS_MapLayer* points = NewLayer();
  AddPoint(points, P(6, 0), L"far");
  AddPoint(points, P(0, 4), L"nearer");
  AddPoint(points, P(30, 0), L"outside");
  AddPoint(points, P(1, 1), nullptr);  // nearest, unnamed: lowers the bar
  AddPoint(points, P(-3, 0), L"after the unnamed");
  view->GetState()->m_cursorMapPt = P(0, 0);
  int n = 0;
  sde::tagSTCURSORSELINFO* list = view->GetCurSorUserData(n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(Name(list[0]), L"far");
  EXPECT_EQ(Name(list[1]), L"nearer");
  EXPECT_EQ(list[1].nKind, sde::EN_CURSEL_USER_POINT);

  // n still holds 2 from the search before, so this also shows that an empty result resets the
  // count.
  view->GetState()->m_cursorMapPt = P(-100, -100);
  EXPECT_EQ(view->GetCurSorUserData(n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(CursorSelectionTest, RegistryOfUserLayers) {
  sde::CGIS_MapLayer* a = NewLayer();
  // NewLayer has registered a already, so this call must add nothing, and neither must the null
  // after it.
  view->RegistUserMapLayer(a);
  view->RegistUserMapLayer(nullptr);
  EXPECT_EQ(sde::CDspUserMapLayer::Snapshot(), std::vector<sde::CGIS_MapLayer*>({a}));
  sde::CGIS_MapLayer* b = NewLayer();
  b->SetVisible(0);
  sde::CDspUserMapLayer layer(nullptr);
  sde::CDspLoadRequest request = {view->GetNewDrawRect(), 5, 0};
  sde::EnSysErrorCode error = sde::EN_ERR_NONE;
  // The result says that layers are registered, not how many are drawn, so it is 1 although b is
  // hidden.
  EXPECT_EQ(layer.Load(request, error), 1);
  ASSERT_EQ(layer.GetDrawList()->GetCount(), 1) << "the hidden layer is not drawn";
  EXPECT_EQ(layer.GetDrawList()->GetHead(), a);
  view->UnregistUserMapLayer(nullptr);
  EXPECT_TRUE(sde::CDspUserMapLayer::Snapshot().empty());
  EXPECT_EQ(layer.Load(request, error), 0);
}

}  // namespace
