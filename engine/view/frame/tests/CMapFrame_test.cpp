/*
 * CMapFrame_test.cpp — the frame pipeline's order of steps, driven with
 * recording parts: display layers of a registry of the test's own (base
 * map, terrain, user maps), data layers, user map layers, the label
 * manager, the tile texts and every overlay record what they are asked to
 * do, in one log per frame.
 */
#include "view/frame/CMapFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sde/CDspLayerMng.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMDataLayer.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "view/cursor/CDspUserMapLayer.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"

namespace {

using sde::CMapView;
using sde::ST_GEO_PTXY;
using Log = std::vector<std::string>;

const ST_GEO_PTXY kVaduz = {952100, 4714100};
const int kWidth = 240, kHeight = 320;

/* One log shared by every recording part (the draw thread writes too). */
class Recorder {
 public:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_log.push_back(what);
  }
  Log Take() {
    std::lock_guard<std::mutex> hold(m_lock);
    Log out;
    out.swap(m_log);
    return out;
  }

 private:
  std::mutex m_lock;
  Log m_log;
};

class RecLoader : public sde::IDspLoader {
 public:
  RecLoader(Recorder& r, std::string name) : m_r(r), m_name(std::move(name)) {}
  int Load(const sde::CDspLoadRequest&, sde::CMPtrList&, sde::CMPtrList&, sde::EnSysErrorCode& error) override {
    m_r.Add("load " + m_name);
    if (outOfMemory) {
      error = sde::EN_ERR_MEMORY;
      return 0;
    }
    return 1;
  }
  bool outOfMemory = false;

 private:
  Recorder& m_r;
  std::string m_name;
};

class RecDrawer : public sde::IDspDrawer {
 public:
  RecDrawer(Recorder& r, std::string name) : m_r(r), m_name(std::move(name)) {}
  int Draw(void* view, sde::CMPtrList&, sde::CMPtrList&, int) override {
    m_r.Add("draw " + m_name);
    if (during) during(static_cast<CMapView*>(view));
    return 1;
  }
  std::function<void(CMapView*)> during;

 private:
  Recorder& m_r;
  std::string m_name;
};

/* A display layer that notes when its data is released. */
class RecLayer : public sde::CDspLayer {
 public:
  RecLayer(Recorder& r, int id, RecLoader* loader, RecDrawer* drawer) : CDspLayer(id, loader, drawer), m_r(r) {}
  void ReleaseData() override {
    m_r.Add("release " + std::to_string(m_nId));
    CDspLayer::ReleaseData();
  }

 private:
  Recorder& m_r;
};

/* Every part of the frame, recording. */
class RecParts : public sde::IFrameLabelMng,
                 public sde::IFrameLabelTileGrid,
                 public sde::IFrameLayerDrawers,
                 public sde::CFrameOverlays {
 public:
  explicit RecParts(Recorder& r) : m_r(r) {}
  std::map<const void*, std::string> names;
  std::vector<int> terrainZ;

  // Label manager and tile texts.
  void Attach(CMapView&) override { m_r.Add("labels.Attach"); }
  void ClearAll(CMapView&) override { m_r.Add("ClearAll"); }
  void ClearOverlay(CMapView&) override { m_r.Add("labels.ClearOverlay"); }
  void Place(CMapView&) override { m_r.Add("labels.Place"); }
  void DrawIcons(CMapView&) override { m_r.Add("labels.DrawIcons"); }
  void DrawTexts(CMapView&) override { m_r.Add("labels.DrawTexts"); }
  void DrawAll(CMapView&, int) override { m_r.Add("tiles.DrawAll"); }
  // Layer drawers.
  int DrawDataLayer(CMapView&, sde::CMDataLayer* layer) override { return Note("draw " + names[layer]); }
  int DrawUserLayer(CMapView&, sde::CGIS_MapLayer* layer) override { return Note("draw " + names[layer]); }
  int GetTerrainItemCount(sde::CDspLayer&) override { return static_cast<int>(terrainZ.size()); }
  void* GetTerrainItem(sde::CDspLayer&, int index, int* z) override {
    *z = terrainZ[index];
    return &terrainZ[index];
  }
  int DrawTerrainItem(CMapView&, sde::CDspLayer&, void* item) override {
    return Note("draw terrain" + std::to_string(static_cast<int*>(item) - terrainZ.data()));
  }
  // Overlays.
  void DrawRoute(CMapView&) override { m_r.Add("route"); }
  void DrawRouteGuideMarkers(CMapView&) override { m_r.Add("guide markers"); }
  void DrawLabelLists(CMapView&) override { m_r.Add("label lists"); }
  void SelectAtCursor(CMapView& v, const ST_GEO_PTXY& at) override {
    m_r.Add("select");
    CFrameOverlays::SelectAtCursor(v, at);
  }
  void DrawFocusRoad(CMapView&) override { m_r.Add("focus road"); }
  void DrawExitNumbers(CMapView&) override { m_r.Add("exits"); }
  void DrawCursorTip(CMapView&) override { m_r.Add("tip"); }
  void DrawGrid(CMapView&) override { m_r.Add("grid"); }
  void DrawNavToDestLine(CMapView&) override { m_r.Add("nav line"); }
  void DrawVehicle(CMapView&, int, int) override { m_r.Add("vehicle"); }
  void DrawRealPosition(CMapView&, int, int) override { m_r.Add("real position"); }
  void DrawScaleBar(CMapView& v) override {
    m_r.Add("scale bar");
    CFrameOverlays::DrawScaleBar(v);
  }
  void DrawCompass(CMapView& v) override {
    m_r.Add("compass");
    CFrameOverlays::DrawCompass(v);
  }
  void DrawCursorIcon(CMapView&) override { m_r.Add("cursor"); }
  void DrawCentreGuideLine(CMapView&) override { m_r.Add("centre line"); }
  void DrawCentreIcon(CMapView&) override { m_r.Add("centre"); }
  int CoveredParts(CMapView& v, sde::tagRECT_I* boxes, int max) override {
    m_r.Add("covered parts");
    return CFrameOverlays::CoveredParts(v, boxes, max);
  }

 private:
  int Note(const std::string& what) {
    m_r.Add(what);
    return 1;
  }
  Recorder& m_r;
};

// The steps of every frame after the map, in order, as a flat top view
// with scale bar and compass shows them: what lies under the cursor is
// found before the labels are placed, which keep off the parts the
// cursor and its tip cover.
const Log kLabelsAndOverlays = {"select", "covered parts", "labels.ClearOverlay", "labels.Place",
                                "labels.DrawIcons", "guide markers", "label lists", "labels.DrawTexts", "exits",
                                "grid", "nav line", "vehicle", "scale bar", "compass", "cursor", "centre line",
                                "centre"};

class MapFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::PrepareEngine();
    sde::CMapView::SetVisible(1);
    sde::CMapView::SetZValue(0);
    baseLoader = new RecLoader(rec, "base");
    baseDrawer = new RecDrawer(rec, "base");
    terrainLoader = new RecLoader(rec, "terrain");
    registry.AddLayer(new RecLayer(rec, sde::EN_DSPMAP_A11, baseLoader, baseDrawer));
    registry.AddLayer(new RecLayer(rec, sde::EN_DSPMAP_TERRAIN, terrainLoader, nullptr));
    registry.AddLayer(new sde::CDspUserMapLayer(nullptr));
    // Every style of the base map shows at every level, so it loads.
    sde::CDspLayer* base = registry.GetLayer(sde::EN_DSPMAP_A11);
    base->AddStyleEntry(new sde::CDspStyleEntry(new sde::CDspLayerStyle(20)));
    static_cast<sde::CDspStyleEntry*>(base->GetStyleEntries().GetHead())->GetStyle()->SetGEndAll(255);
    sde::CDspLayer* terrain = registry.GetLayer(sde::EN_DSPMAP_TERRAIN);
    terrain->AddStyleEntry(new sde::CDspStyleEntry(new sde::CDspLayerStyle(0)));
    static_cast<sde::CDspStyleEntry*>(terrain->GetStyleEntries().GetHead())->GetStyle()->SetGEndAll(255);

    before = sde::SetFrameParts({&parts, &parts, &parts, &parts});
    sde::SetFrameDataLayers(&dataLayers);
    view.reset(new CMapView);
    sde::tagRECT_I plot = {0, 0, kWidth, kHeight};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({kWidth / 2, kHeight / 2});
    view->SetScale(kVaduz, 5);
    view->SetCurPt(kVaduz);
    view->SetShowScale(1);
    view->GetDrawer()->SetLayerRegistry(&registry);
    target = S()->m_framePicture;
  }
  void TearDown() override {
    view.reset();
    sde::CDspUserMapLayer::Unregister(nullptr);
    sde::SetFrameDataLayers(nullptr);
    sde::SetFrameParts(before);
    sde::CMapView::SetVisible(1);
    sde::CMapView::SetZValue(0);
  }
  sde::CMapViewState* S() { return view->GetState(); }

  sde::CMDataLayer* AddDataLayer(const std::string& name, int z) {
    sde::CMDataLayer* layer = dataLayers.CreateLayer("d", sde::MLAYER_POINT);
    layer->SetVisible(1);
    layer->SetZValue(z);
    parts.names[layer] = name;
    return layer;
  }
  sde::CGIS_MapLayer* AddUserLayer(const std::string& name, int z) {
    userLayers.emplace_back(new sde::CGIS_MapLayer);
    sde::CGIS_MapLayer* layer = userLayers.back().get();
    layer->SetZValue(z);
    layer->GetLayerInfo()->SetMinGScale(0);
    layer->GetLayerInfo()->SetMaxGScale(100);
    parts.names[layer] = name;
    view->RegistUserMapLayer(layer);
    return layer;
  }
  Log Frame() {
    view->DrawMapThread(&target);
    return rec.Take();
  }
  static Log Only(const Log& log, const std::string& prefix) {
    Log out;
    for (const std::string& s : log)
      if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
    return out;
  }
  static bool Has(const Log& log, const std::string& what) {
    return std::find(log.begin(), log.end(), what) != log.end();
  }

  Recorder rec;
  RecParts parts{rec};
  sde::ST_FRAME_PARTS before{};
  sde::CDspLayerMng registry;
  sde::CMDataLayerMng dataLayers;
  std::vector<std::unique_ptr<sde::CGIS_MapLayer>> userLayers;
  RecLoader* baseLoader = nullptr;
  RecDrawer* baseDrawer = nullptr;
  RecLoader* terrainLoader = nullptr;
  std::unique_ptr<CMapView> view;
  sde::tagUIDRAW target{};
};

TEST_F(MapFrameTest, FullRedrawThenReuse) {
  AddDataLayer("data", 5);
  AddUserLayer("user", -5);
  parts.terrainZ = {-10};
  baseDrawer->during = [](CMapView* v) {
    // Something of the map, so the copy shows it.
    sde::CMapViewDrawer::FillTarget(v->GetState()->m_pCurTarget, 0x123456);
  };
  Log first = Frame();
  Log want = {"labels.Attach", "ClearAll", "load base", "load terrain", "ClearAll", "draw terrain0", "draw user",
              "draw base", "draw data", "tiles.DrawAll", "route"};
  // ClearAll twice: the label manager's, then the tile grid's.
  want.insert(want.end(), kLabelsAndOverlays.begin(), kLabelsAndOverlays.end());
  EXPECT_EQ(first, want);
  // A pixel away from the scale bar and compass.
  const size_t at = static_cast<size_t>(200) * target.pitch + 3 * 200;
  EXPECT_EQ(S()->m_basePicture.pixels[at], 0x12) << "the map went into the cached picture";

  sde::CMapViewDrawer::FillTarget(&target, 0);
  Log second = Frame();
  want = {"labels.Attach"};
  want.insert(want.end(), kLabelsAndOverlays.begin(), kLabelsAndOverlays.end());
  EXPECT_EQ(second, want) << "no load, no layer, labels placed again";
  EXPECT_EQ(target.pixels[at], 0x12) << "the cached map";
}

TEST_F(MapFrameTest, LayerListScenarios) {
  // The list is sorted by z, highest first, and drawn from its last entry,
  // so the lowest z is drawn first; among equal z the base map is drawn
  // first, then the terrain items, the data layers and the user layers on
  // top (each kind in its list order).
  struct Case {
    const char* legend;
    int visible;      // the static switch of all views
    int viewVisible;  // this view's own switch
    int baseZ;
    std::vector<int> terrainZ;
    int dataZ, userZ;
    Log loads;  // loads and releases of the display layers
    Log draws;  // in drawing order
  } cases[] = {
      {"by z", 1, 1, 0, {-1}, 5, -5, {"load base", "load terrain"},
       {"draw user", "draw terrain0", "draw base", "draw data"}},
      {"equal z: base map, terrain, data layers, user layers on top", 1, 1, 3, {3, 3}, 3, 3,
       {"load base", "load terrain"}, {"draw base", "draw terrain1", "draw terrain0", "draw data", "draw user"}},
      {"a user layer at z 0 over a base map at z 0", 1, 1, 0, {}, 9, 0, {"load base", "load terrain"},
       {"draw base", "draw user", "draw data"}},
      {"hidden base map: terrain only, base left out whatever its z", 0, 1, 100, {7}, 1, 2,
       {"release 0", "release 7", "load terrain"}, {"draw data", "draw user", "draw terrain0"}},
      {"this view's base map off, the static switch on: as hidden", 1, 0, 100, {7}, 1, 2,
       {"release 0", "release 7", "load terrain"}, {"draw data", "draw user", "draw terrain0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    sde::CMapView::SetVisible(c.visible);
    view->SetBaseMapVisible(c.viewVisible);
    sde::CMapView::SetZValue(c.baseZ);
    parts.terrainZ = c.terrainZ;
    dataLayers.DestroyAllLayers();
    view->UnregistUserMapLayer(nullptr);
    AddDataLayer("data", c.dataZ);
    AddUserLayer("user", c.userZ);
    view->SetReDrawAll();
    const Log log = Frame();
    Log loads;
    for (const std::string& s : log)
      if (s.rfind("load ", 0) == 0 || s.rfind("release ", 0) == 0) loads.push_back(s);
    EXPECT_EQ(loads, c.loads);
    EXPECT_EQ(Only(log, "draw "), c.draws);
  }
  view->SetBaseMapVisible(1);
  sde::CMapView::SetVisible(1);
}

TEST_F(MapFrameTest, PerspectiveLeavesOutFlatOnlySteps) {
  parts.terrainZ = {1};
  view->SetShowTip(1);
  view->SetShowFocusRoute(1);
  view->SetShowCenter(1);
  view->SetViewDir(sde::EN_VIEW_PERSPECTIVE);
  const Log log = Frame();
  for (const char* gone : {"draw terrain0", "tiles.DrawAll", "select", "focus road", "tip", "cursor", "centre line",
                           "centre"})
    EXPECT_FALSE(Has(log, gone)) << gone;
  for (const char* kept : {"load terrain", "draw base", "vehicle", "scale bar", "compass", "labels.DrawTexts"})
    EXPECT_TRUE(Has(log, kept)) << kept;

  view->SetViewDir(sde::EN_VIEW_NORTHUP);
  const Log flat = Frame();
  for (const char* back : {"draw terrain0", "tiles.DrawAll", "select", "focus road", "tip", "cursor", "centre"})
    EXPECT_TRUE(Has(flat, back)) << back;
}

TEST_F(MapFrameTest, FailedLoadReleasesDataAndTheRestStillDraws) {
  AddDataLayer("data", 1);
  AddUserLayer("user", 2);
  baseLoader->outOfMemory = true;  // the retry after the pool reset fails too
  const Log log = Frame();
  EXPECT_EQ(Only(log, "load base"), Log({"load base", "load base"}));
  // Released for the retry, and once more after it failed.
  EXPECT_EQ(Only(log, "release 0"), Log({"release 0", "release 0"}));
  for (const char* kept : {"draw data", "draw user", "labels.Place", "labels.DrawTexts", "label lists", "route",
                           "scale bar", "cursor"})
    EXPECT_TRUE(Has(log, kept)) << kept;
}

TEST_F(MapFrameTest, SetterDuringADrawThreadFrameStopsGuardedSteps) {
  struct Notes {
    std::atomic<int> frames{0};
    static void Notify(sde::tagUIDRAW*, void* self, int) { ++static_cast<Notes*>(self)->frames; }
  } notes;
  std::atomic<bool> inside{false};
  baseDrawer->during = [&](CMapView* v) {
    inside = true;
    // Stay in the frame until the GUI thread's setter has told it to stop.
    while (!v->GetState()->m_bStop.load()) std::this_thread::yield();
  };
  view->RegisterNotify(&Notes::Notify, &notes);
  rec.Take();
  const int framesBefore = notes.frames.load();
  view->DrawMap(0);
  ASSERT_TRUE(viewtest::Eventually([&] { return inside.load(); }));
  view->SetbDay(0);  // returns once the running frame is done
  ASSERT_TRUE(viewtest::Eventually([&] { return notes.frames.load() > framesBefore; }));
  baseDrawer->during = nullptr;
  const Log stopped = rec.Take();
  for (const char* skipped : {"route", "guide markers", "label lists", "exits", "grid", "nav line"})
    EXPECT_FALSE(Has(stopped, skipped)) << skipped;
  for (const char* kept : {"labels.DrawTexts", "select", "vehicle", "scale bar", "cursor"})
    EXPECT_TRUE(Has(stopped, kept)) << kept;
  EXPECT_EQ(S()->m_bRedrawAll.load(), 1);

  const Log next = Frame();
  EXPECT_TRUE(Has(next, "load base")) << "the next frame redraws everything";
  EXPECT_TRUE(Has(next, "route"));
}

TEST_F(MapFrameTest, TargetOfAnotherLayoutIsRefused) {
  // The cached picture is copied in both directions byte for byte, so a
  // target that differs in any of these would be written past its end.
  struct Case {
    const char* legend;
    int dw, dh, bpp, dpitch;
  } cases[] = {
      {"width", -1, 0, 24, 0},
      {"height", 0, -1, 24, 0},
      {"bits per pixel", 0, 0, 32, 0},
      {"pitch", 0, 0, 24, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    sde::tagUIDRAW other = target;
    other.width += c.dw;
    other.height += c.dh;
    other.bpp = c.bpp;
    other.pitch += c.dpitch;
    view->SetReDrawAll();
    S()->m_bStop.store(1);
    view->DrawMapThread(&other);
    view->DrawBaseFeature(&other);
    EXPECT_TRUE(rec.Take().empty()) << "nothing drawn";
    EXPECT_EQ(S()->m_bRedrawAll.load(), 1) << "the flags as they were";
    EXPECT_EQ(S()->m_bStop.load(), 1);
    EXPECT_EQ(S()->m_pCurTarget, nullptr);
  }
}

TEST_F(MapFrameTest, QuickFrameDrawsOverlaysOnly) {
  const Log log = (view->DrawBaseFeature(&target), rec.Take());
  EXPECT_EQ(log, Log({"route", "centre line", "compass", "scale bar", "cursor", "centre", "nav line", "vehicle"}));
}

}  // namespace
