/*
 * Data layers and user map layers drawn into a view at Vaduz: scale gates
 * and annotations of points, lines of one point, areas, raster tiles; user
 * layers of one kind each, a layer held by another thread, the fill of
 * collected polygons, and the alarm circle's radius against GeodSolve.
 */
#include "view/datalayers/LayerDrawing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMDataLayer.h"
#include "sde/CMFea.h"
#include "sde/CMString.h"
#include "view/labels2/CMLabelMng.h"
#include "view/render/tests/GeoTestView.h"

namespace {

using geotest::kH;
using geotest::kW;
using geotest::Picture;
using geotest::TestView;
using sde::ST_GEO_PTXY;
using sde::ST_MPOINT_LABEL;

// Casts the untyped list entries back to labels so a test can index them. The vector holds the
// list's own pointers, not copies, so read it before the next ClearAll.
std::vector<const ST_MPOINT_LABEL*> Points(const sde::CMPtrList& list) {
  std::vector<const ST_MPOINT_LABEL*> v;
  for (sde::MPOSITION p = list.GetHeadPosition(); p;) v.push_back(static_cast<const ST_MPOINT_LABEL*>(list.GetNext(p)));
  return v;
}

// Counts pixels that differ from white, the colour of an untouched Picture. Callers only ask
// whether the count is above zero, so anything drawn in pure white would pass for nothing drawn.
int Inked(const Picture& pic) {
  int n = 0;
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) n += pic.At(x, y) != 0xFFFFFF;
  return n;
}

/* A loader that reports a fixed list of loaded blocks. */
class BlockLoader : public sde::CMDataLoader {
 public:
  explicit BlockLoader(std::vector<int> blocks) : m_blocks(std::move(blocks)) {}
  // Lends out the member vector's own storage. The caller gets a pointer that stays good only as
  // long as the loader lives, and must not free it.
  void GetLoadBlock(int*& blocks, int& count) override {
    blocks = m_blocks.data();
    count = static_cast<int>(m_blocks.size());
  }

 private:
  std::vector<int> m_blocks;
};

class LayerDrawingTest : public ::testing::Test {
 protected:
  // Connects the view to this fixture: whatever is drawn through v ends up as pixels in pic or as
  // queued entries in labels. The final ClearAll gives each test empty queues to count from.
  void SetUp() override {
    sde::CMapView::Init();
    v.s->m_pLabelMng = &labels;
    v.s->m_pCurTarget = &pic.target;
    labels.Attach(v.get());
    labels.ClearAll();
  }
  // Members are destroyed in reverse order, labels and pic before v, so the view's state must let
  // go of both pointers while they still point at live objects.
  void TearDown() override {
    v.s->m_pLabelMng = nullptr;
    v.s->m_pCurTarget = nullptr;
  }
  /* The whole view as the layer range. */
  sde::ST_GEO_RECT All() const { return {-18000000, 9000000, 18000000, -9000000}; }

  // Builds a point feature from picture coordinates, so tests can think in pixels while the
  // feature stores map units. A null annotation or a missing attribute record is left unset. The
  // raw pointer is meant to go straight to a layer's AddObject; the fixture keeps no copy to
  // delete.
  sde::CMFeaPoint* PointAt(int x, int y, const wchar_t* annotation, bool withRecord) {
    sde::CMFeaPoint* f = static_cast<sde::CMFeaPoint*>(sde::CMDataLayer::CreateFea(sde::MFEA_POINT));
    f->SetPosition(v.Map(x, y));
    if (annotation) f->SetAnnotation(annotation);
    if (withRecord) f->SetData(sde::CMDataLayer::CreateFields());
    return f;
  }

  // Keep v first: it is then destroyed last and outlives the picture and label manager that its
  // state points to.
  TestView v;
  Picture pic;
  sde::CMLabelMng labels;
};

// The size of texts is the number of points that must be queued, so three empty strings (icons
// without text) and an empty list (no points) are different results. The last row sets the lower
// geometry bound to 10 and expects nothing, because a value equal to a bound counts as outside.
TEST_F(LayerDrawingTest, DataPointsByScaleRange) {
  struct Case {
    const char* legend;
    float aMin, aMax, gMin, gMax;
    std::vector<std::wstring> texts;  // in arrival order; none when empty
  } cases[] = {
      {"both ranges hold: annotations, the record-less feature empty", 0, 100, 0, 100, {L"Vaduz", L"", L"Schaan"}},
      {"annotations out of scale: icons only", 20, 100, 0, 100, {L"", L"", L""}},
      {"geometry out of scale: nothing", 0, 100, 20, 100, {}},
      {"ranges are strict at both ends", 0, 100, 10, 100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    labels.ClearAll();
    std::unique_ptr<sde::CMDataPtLayer> layer(new sde::CMDataPtLayer);
    layer->SetVisible(1);
    layer->SetLayerRange(All());
    layer->SetLayerAScale(c.aMin, c.aMax);
    layer->SetLayerGScale(c.gMin, c.gMax);
    layer->SetIconId(0x30001);
    layer->AddObject(PointAt(40, 40, L"Vaduz", true), 0);
    // This feature does have an annotation, Triesen, yet its expected text is empty even with both
    // ranges open: without an attribute record the point is queued with its icon only.
    layer->AddObject(PointAt(120, 160, L"Triesen", false), 0);  // no attribute record
    layer->AddObject(PointAt(200, 280, L"Schaan", true), 0);
    // The result is 1 in the rows that queue nothing too; being out of scale is not a failure.
    EXPECT_EQ(1, sde::DrawDataLayer(v.get(), layer.get()));
    const std::vector<const ST_MPOINT_LABEL*> got = Points(labels.GetBasePoints());
    // Must be an ASSERT, since the loop below indexes c.texts with positions taken from got.
    ASSERT_EQ(c.texts.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(c.texts[i], std::wstring(static_cast<const wchar_t*>(got[i]->strText)));
      EXPECT_EQ(0x30001, got[i]->nIconId);
      EXPECT_EQ(10, got[i]->nPriority);
    }
  }
}

// Checks pixels and queued line labels separately, because opacity and visibility act on them
// differently: opacity 0 removes the ink but leaves the label, while a hidden layer loses both.
TEST_F(LayerDrawingTest, DataLinesAreasAndHiddenLayers) {
  auto makeLine = [&](std::vector<ST_GEO_PTXY> pts) {
    sde::CMFeaLine* f = static_cast<sde::CMFeaLine*>(sde::CMDataLayer::CreateFea(sde::MFEA_LINE));
    f->SetPosition(pts.data(), static_cast<int>(pts.size()));
    f->SetAnnotation(L"Rhein");
    f->SetData(sde::CMDataLayer::CreateFields());
    return f;
  };
  struct Case {
    const char* legend;
    int points, opacity, visible;
    bool inked, labelled;
  } cases[] = {
      {"a line of one point draws nothing", 1, 255, 1, false, false},
      {"a line of two points is drawn and labelled", 2, 255, 1, true, true},
      {"opacity 0: labels only", 2, 0, 1, false, true},
      {"hidden layer: nothing", 2, 255, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    labels.ClearAll();
    // Assigning a new value keeps pic at the same address, so the target pointer set in SetUp
    // stays valid while the ink of the previous case is gone.
    pic = Picture();
    std::unique_ptr<sde::CMDataLineLayer> layer(new sde::CMDataLineLayer);
    layer->SetVisible(c.visible);
    layer->SetLayerRange(All());
    layer->SetLayerAScale(0, 100);
    layer->SetLayerGScale(0, 100);
    sde::ST_GEO_PEN pen = sde::MakeGeoPen(0, 0xFF0000, 3, 4);
    layer->SetPen(&pen);
    layer->SetOpacity(c.opacity);
    std::vector<ST_GEO_PTXY> pts = {v.Map(20, 200), v.Map(220, 200)};
    // Cuts the two prepared points down to the case's number; with 1 only the left end at 20, 200
    // remains, and a single point has no segment to stroke or to label.
    pts.resize(c.points);
    layer->AddObject(makeLine(pts), 0);
    sde::DrawDataLayer(v.get(), layer.get());
    EXPECT_EQ(c.inked, Inked(pic) > 0);
    EXPECT_EQ(c.labelled, labels.GetBaseLines().GetCount() > 0);
  }

  // Areas: a polygon of block 7 (reported by the loader) filled and
  // outlined; opacity 0 draws nothing.
  for (int opacity : {255, 0}) {
    SCOPED_TRACE(opacity);
    pic = Picture();
    std::unique_ptr<sde::CMDataAreaLayer> layer(new sde::CMDataAreaLayer);
    layer->SetVisible(1);
    layer->SetLayerRange(All());
    layer->SetLayerGScale(0, 100);
    // The number reported here has to match the block passed to AddObject below, 7 in both places;
    // the loader's list tells the layer which blocks are loaded.
    layer->SetDataLoader(new BlockLoader({7}));
    sde::ST_GEO_BRUSH brush = {0x00FF00};
    layer->SetBrush(&brush);
    sde::ST_GEO_PEN pen = sde::MakeGeoPen(0, 0x0000FF, 2, 4);
    layer->SetPen(&pen);
    layer->SetOpacity(opacity);
    sde::CMFeaPolygon* f = static_cast<sde::CMFeaPolygon*>(sde::CMDataLayer::CreateFea(sde::MFEA_POLYGON));
    // A closed ring: the fifth point repeats the first. The inside is probed at its middle, 100,
    // 100, well away from the 2-wide outline.
    const std::vector<ST_GEO_PTXY> ring = {v.Map(50, 50), v.Map(150, 50), v.Map(150, 150), v.Map(50, 150),
                                           v.Map(50, 50)};
    f->SetPosition(ring.data(), static_cast<int>(ring.size()));
    layer->AddObject(f, 7);
    sde::DrawDataLayer(v.get(), layer.get());
    if (opacity) {
      EXPECT_EQ(0x00FF00ul, pic.At(100, 100));
      // The outline is centred on the projected edge (truncated pixels).
      EXPECT_EQ(0x0000FFul, pic.At(v.Pix(ring[0]).x, 100)) << "outline in the pen's line colour";
    } else {
      EXPECT_TRUE(pic.Blank());
    }
  }
}

// An 8 by 8 tile of three bytes a pixel needs 192 bytes. Filling them with one value makes the
// expected colour 0x404040 whatever the channel order or the scaling.
TEST_F(LayerDrawingTest, DataGridTiles) {
  const int w = 8, h = 8;
  std::vector<unsigned char> pixels(w * h * 3, 0x40);
  // Only the declared length varies. The buffer itself keeps its full 192 bytes and is declared
  // outside the lambda, so it outlives the layers that are given a pointer to it.
  auto makeLayer = [&](bool loader, unsigned long length) {
    std::unique_ptr<sde::CMDataGridLayer> layer(new sde::CMDataGridLayer);
    layer->SetVisible(1);
    layer->SetLayerRange(All());
    layer->SetLayerGScale(0, 100);
    if (loader) layer->SetDataLoader(new BlockLoader({0}));
    sde::CMFeaGrid* g = static_cast<sde::CMFeaGrid*>(sde::CMDataLayer::CreateFea(sde::MFEA_GRID));
    g->SetBlockData(pixels.data(), length);
    g->SetBlockSize(w, h);
    // The tile is stretched from 8 to about 40 pixels a side; the probe at 120, 120 is in its
    // middle, clear of rounding at the edges.
    const ST_GEO_PTXY tl = v.Map(100, 100), br = v.Map(140, 140);
    g->SetBlockRange({tl.x, tl.y, br.x, br.y});
    layer->AddObject(g, 0);
    return layer;
  };
  // Result and ink are listed separately because they disagree in the last row: with 191 bytes the
  // tile is skipped, but the layer as a whole still reports success. Without a loader the call
  // itself returns 0.
  struct Case {
    const char* legend;
    bool loader;
    unsigned long length;
    int result;
    bool inked;
  } cases[] = {
      {"drawn", true, w * h * 3, 1, true},
      {"no loader: fails", false, w * h * 3, 0, false},
      {"bytes short of the size: skipped", true, w * h * 3 - 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    pic = Picture();
    auto layer = makeLayer(c.loader, c.length);
    EXPECT_EQ(c.result, sde::DrawDataLayer(v.get(), layer.get()));
    EXPECT_EQ(c.inked, Inked(pic) > 0);
    if (c.inked) {
      EXPECT_EQ(0x404040ul, pic.At(120, 120));
    }
  }
}

/* User features, owned by the test (layers do not own them). */
struct UserFeatures {
  std::vector<std::unique_ptr<sde::CGIS_BaseFea>> all;
  // Takes ownership before the layer sees the pointer, then returns it with its own type so that a
  // test can go on setting it up. The layer keeps a bare pointer, so this object must not go away
  // while the layer may still draw.
  template <class T>
  T* Add(sde::CGIS_MapLayer* layer, T* f) {
    all.emplace_back(f);
    layer->AddObject(f);
    return f;
  }
};

// Returns a closed ring of five points given by two opposite corners in picture pixels. The caller
// owns the result, normally by passing it to UserFeatures::Add.
sde::CGIS_BaseFeaPoly* Square(const TestView& v, int x0, int y0, int x1, int y1) {
  sde::CGIS_BaseFeaPoly* p = new sde::CGIS_BaseFeaPoly;
  const std::vector<ST_GEO_PTXY> ring = {v.Map(x0, y0), v.Map(x1, y0), v.Map(x1, y1), v.Map(x0, y1), v.Map(x0, y0)};
  p->SetPointList(ring.data(), static_cast<int>(ring.size()));
  return p;
}

// An alarm radius of 0 stands for a point without a circle. The name may be null, which the circle
// tests use to get a point without text.
sde::CGIS_BaseFeaPoint* UserPoint(const TestView& v, int x, int y, const wchar_t* name, int alarm = 0) {
  sde::CGIS_BaseFeaPoint* p = new sde::CGIS_BaseFeaPoint;
  p->SetPoint(v.Map(x, y));
  p->SetName(name);
  p->SetIcon(0x30002);
  p->SetPoiAlarmRadius(alarm);
  return p;
}

// Gives a layer a green fill and a 2-wide blue outline at full opacity. Tests compare pixels with
// these exact colour words, so a change here must be carried into their expectations.
void StyleLayer(sde::CGIS_MapLayer* layer) {
  layer->SetVisible(1);
  layer->SetOpacity(255);
  layer->GetLayerInfo()->SetBrush({0x00FF00});
  layer->GetLayerInfo()->SetPen(sde::MakeGeoPen(0, 0x0000FF, 2, 4));
}

// The first feature added decides the kind for the whole layer, and features of another kind are
// left out. The same pair in either order therefore gives opposite results: point then polygon
// queues one label and leaves 80, 80 unfilled, polygon then point fills it and queues none.
TEST_F(LayerDrawingTest, UserLayersOfOneKindEach) {
  struct Case {
    const char* legend;
    std::vector<char> kinds;  // 'p' point, 'a' polygon, 'l' line
    bool filled;              // the polygon's inside is green
    int pointLabels, lineLabels;
  } cases[] = {
      {"a point then a polygon: the point only", {'p', 'a'}, false, 1, 0},
      {"a polygon then a point: the polygon is filled, the point left out", {'a', 'p'}, true, 0, 0},
      {"polygons only", {'a', 'a'}, true, 0, 0},
      {"a line then a point: the line only", {'l', 'p'}, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    labels.ClearAll();
    pic = Picture();
    sde::CGIS_MapLayer layer;
    StyleLayer(&layer);
    UserFeatures fs;
    for (char k : c.kinds) {
      if (k == 'p') fs.Add(&layer, UserPoint(v, 200, 250, L"Gaflei"));
      if (k == 'a') fs.Add(&layer, Square(v, 40, 40, 120, 120));
      if (k == 'l') {
        // The line joins the layer while still empty. That works because the layer holds a pointer
        // and drawing comes later, when points and name are in place.
        sde::CGIS_BaseFeaLine* l = fs.Add(&layer, new sde::CGIS_BaseFeaLine);
        const std::vector<ST_GEO_PTXY> pts = {v.Map(10, 200), v.Map(230, 200)};
        l->SetPointList(pts.data(), 2);
        l->SetName(L"Rhein");
      }
    }
    // Leaving out features of another kind does not count as an error, so 1 is expected in each
    // row.
    EXPECT_EQ(1, sde::DrawUserLayer(v.get(), &layer));
    EXPECT_EQ(c.filled, pic.At(80, 80) == 0x00FF00ul);
    EXPECT_EQ(c.pointLabels, labels.GetBasePoints().GetCount());
    EXPECT_EQ(c.lineLabels, labels.GetBaseLines().GetCount());
    // The features are declared after the layer and so are destroyed before it. Clearing first
    // keeps the layer from being left with pointers to deleted objects.
    layer.ClearMapData();
  }
}

TEST_F(LayerDrawingTest, UserLineRangesAreScaleLevelsAsForPoints) {
  // Level 10 at a scale value of 40 map units a pixel: a range in levels
  // must not be judged by the scale value.
  v.Set(10, 40.0);
  // The bounds are picked so that confusing the two values flips the result. Level 10 lies in 0 to
  // 12 while 40 does not; 40 lies in 11 to 50 while level 10 does not.
  struct Case {
    const char* legend;
    float gMin, gMax, aMin, aMax;
    bool drawn, labelled;
  } cases[] = {
      {"level inside both ranges, scale value above them", 0, 12, 0, 12, true, true},
      {"level below both ranges, scale value inside them", 11, 50, 11, 50, false, false},
      {"annotations only", 11, 50, 0, 12, false, true},
  };
  for (const Case& c : cases) {
    for (bool polyline : {false, true}) {
      SCOPED_TRACE(std::string(c.legend) + (polyline ? ", polyline" : ", line"));
      labels.ClearAll();
      pic = Picture();
      // Lines and the point need a layer each, since a user layer draws the features of one kind
      // only.
      sde::CGIS_MapLayer lines, points;
      for (sde::CGIS_MapLayer* layer : {&lines, &points}) {
        StyleLayer(layer);
        sde::CGIS_MapLayerInfo* info = layer->GetLayerInfo();
        info->SetMinGScale(c.gMin);
        info->SetMaxGScale(c.gMax);
        info->SetMinAScale(c.aMin);
        info->SetMaxAScale(c.aMax);
      }
      UserFeatures fs;
      // A walking-speed track: a vertex every 2 map units.
      std::vector<ST_GEO_PTXY> pts;
      const ST_GEO_PTXY a = v.Map(30, 200);
      // 2000 vertices 2 units apart span 3998 units, close to 100 pixels at 40 units a pixel. That
      // puts about 20 vertices in each pixel, and the 0 to 4 unit wobble in y stays far below one
      // pixel, so the line has to survive heavy thinning.
      for (int i = 0; i < 2000; ++i) pts.push_back({a.x + 2 * i, a.y + (i % 5)});
      const int count = static_cast<int>(pts.size());
      if (polyline) {
        // A polyline takes a number of parts and an array of their lengths; here one part holds
        // all the vertices, so both variants describe the same track.
        fs.Add(&lines, new sde::CGIS_BaseFeaPolyLine)->SetPointList(pts.data(), 1, &count);
      } else {
        fs.Add(&lines, new sde::CGIS_BaseFeaLine)->SetPointList(pts.data(), count);
      }
      // Names whichever line variant was just added, through the base class. It has to stay ahead
      // of the next Add, after which back() would be the point.
      fs.all.back()->SetName(L"Walk");
      fs.Add(&points, UserPoint(v, 120, 100, L"Gaflei"));
      sde::DrawUserLayer(v.get(), &lines);
      sde::DrawUserLayer(v.get(), &points);
      EXPECT_EQ(c.drawn, Inked(pic) > 0);
      EXPECT_EQ(c.labelled ? 1 : 0, labels.GetBaseLines().GetCount());
      // A point is queued only when the geometry range holds, so the annotations-only row expects
      // a line label but no point.
      EXPECT_EQ(c.drawn ? 1 : 0, labels.GetBasePoints().GetCount()) << "points judge the same level";
      lines.ClearMapData();
      points.ClearMapData();
    }
  }
}

TEST_F(LayerDrawingTest, DenseUserLineWithinTheThinningDistanceKeepsItsExtent) {
  // 100 map units a pixel: the thinning distance is 500 units.  A walk of
  // 2-unit steps 400 units east and back (its ends one pixel), and one that
  // ends half way back.
  v.Set(13, 100.0);
  const ST_GEO_PTXY a = v.Map(120, 160);
  for (int back : {200, 100}) {
    SCOPED_TRACE(back);
    pic = Picture();
    sde::CGIS_MapLayer layer;
    StyleLayer(&layer);
    UserFeatures fs;
    std::vector<ST_GEO_PTXY> pts;
    for (int i = 0; i <= 200; ++i) pts.push_back({a.x + 2 * i, a.y});
    // Walks back from the far end at a.x + 400. With 200 steps the last vertex is the first one
    // again, with 100 it is a.x + 200. In both cases the farthest vertex is in the middle of the
    // list, so keeping just the two ends would lose the extent.
    for (int i = 1; i <= back; ++i) pts.push_back({a.x + 400 - 2 * i, a.y});
    fs.Add(&layer, new sde::CGIS_BaseFeaDLine)->SetPointList(pts.data(), static_cast<int>(pts.size()));
    ASSERT_EQ(1, sde::DrawUserLayer(v.get(), &layer));
    const int x0 = v.Pix(a).x, x1 = v.Pix({a.x + 400, a.y}).x, y = v.Pix(a).y;
    // 400 units at 100 a pixel are 4 pixels, or 3 if truncation goes the wrong way. Without this
    // check a collapsed span would let the loop below pass after looking at a single pixel.
    ASSERT_GE(x1 - x0, 3);
    for (int x = x0; x <= x1; ++x) EXPECT_NE(0xFFFFFFul, pic.At(x, y)) << "pixel " << x;
    layer.ClearMapData();
  }
}

// Polygons without settings of their own are collected and filled together with the layer's brush,
// while one with a view set is drawn on its own with fill and outline. The probes are the middle
// and the left edge of each square.
TEST_F(LayerDrawingTest, FeatureViewSettingsWinOverTheLayer) {
  sde::CGIS_MapLayer layer;
  StyleLayer(&layer);
  UserFeatures fs;
  fs.Add(&layer, Square(v, 20, 20, 60, 60));
  sde::CGIS_BaseFeaPoly* own = fs.Add(&layer, Square(v, 100, 100, 160, 160));
  // The fill colour differs from the layer's green, so the probe at 130, 130 shows which brush was
  // used.
  sde::tagFEAVIEWSET set = {sde::kDefaultGeoFont, {0xFF0000}, sde::MakeGeoPen(0, 0x0000FF, 2, 4)};
  own->SetViewSet(&set);
  EXPECT_EQ(1, sde::DrawUserLayer(v.get(), &layer));
  EXPECT_EQ(0x00FF00ul, pic.At(40, 40));
  EXPECT_EQ(0xFF0000ul, pic.At(130, 130));
  EXPECT_EQ(0x0000FFul, pic.At(v.Pix(v.Map(100, 100)).x, 130)) << "outlined with its own pen";
  EXPECT_EQ(0x00FF00ul, pic.At(v.Pix(v.Map(20, 20)).x, 40)) << "collected polygons get no outline";
  layer.ClearMapData();
}

// Checks that drawing skips a layer locked by another thread instead of waiting for it. A draw
// that waited would hang here, because the lock is released only after the draws have returned.
TEST_F(LayerDrawingTest, BusyLayerIsLeftOutAndOthersStillDrawn) {
  sde::CGIS_MapLayer busy, free;
  StyleLayer(&busy);
  StyleLayer(&free);
  UserFeatures fs;
  fs.Add(&busy, Square(v, 20, 20, 60, 60));
  fs.Add(&free, Square(v, 100, 100, 160, 160));

  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  // Locks from a second thread so that the draws on this one meet a lock they do not own. The flag
  // held reports that the lock is taken, and release later lets it go. Until the join use EXPECT,
  // not ASSERT: an early return would destroy a running std::thread, which ends the program.
  std::thread holder([&] {
    busy.Lock();
    {
      std::unique_lock<std::mutex> lock(m);
      held = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    }
    busy.Unlock();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    // The predicate covers the case where the holder has already set held and notified before this
    // wait begins.
    cv.wait(lock, [&] { return held; });
  }
  EXPECT_EQ(0, sde::DrawUserLayer(v.get(), &busy));

  sde::CUserMapDrawer drawer;
  sde::CMPtrList blocks, layers;
  layers.AddTail(&busy);
  layers.AddTail(&free);
  // The result is 1 as long as some layer could be drawn; the busy first layer neither ends the
  // loop nor turns the result into a failure.
  EXPECT_EQ(1, drawer.Draw(v.get(), blocks, layers, 0));
  EXPECT_EQ(0xFFFFFFul, pic.At(40, 40)) << "the busy layer is left out";
  EXPECT_EQ(0x00FF00ul, pic.At(130, 130)) << "the layer after it is drawn";

  // Only busy layers: nothing could be drawn.
  sde::CMPtrList onlyBusy;
  onlyBusy.AddTail(&busy);
  EXPECT_EQ(0, drawer.Draw(v.get(), blocks, onlyBusy, 0));
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
    cv.notify_all();
  }
  // The join must come before the layer is changed and before m, cv and the flags, which the
  // thread uses by reference, go out of scope.
  holder.join();
  // Hidden layers are skipped; a list of none is a success.
  busy.SetVisible(0);
  EXPECT_EQ(1, drawer.Draw(v.get(), blocks, onlyBusy, 0));
  EXPECT_EQ(1, sde::DrawUserLayer(v.get(), &busy));
  busy.ClearMapData();
  free.ClearMapData();
}

/* GeodSolve's distance in metres between two points (degrees), or a
 * negative value when it cannot be run. */
double GeodSolveDistance(double lat1, double lon1, double lat2, double lon2) {
  char cmd[256];
  std::snprintf(cmd, sizeof cmd, "echo '%.8f %.8f %.8f %.8f' | GeodSolve -i -p 6 2>/dev/null", lat1, lon1, lat2,
                lon2);
  FILE* p = popen(cmd, "r");
  if (!p) return -1;
  double azi1 = 0, azi2 = 0, s12 = -1;
  const int n = std::fscanf(p, "%lf %lf %lf", &azi1, &azi2, &s12);
  pclose(p);
  return n == 3 ? s12 : -1;
}

// Draws a circle of known radius, measures where its ring crosses the centre row, and turns that
// pixel distance back into metres with an independent geodesic tool.
TEST_F(LayerDrawingTest, AlarmCircleShowsTheAlarmDistance) {
  if (std::system("command -v GeodSolve >/dev/null 2>&1") != 0) GTEST_SKIP() << "GeodSolve is not installed";
  const int radius = 400;  // metres
  sde::CGIS_MapLayer layer;
  StyleLayer(&layer);
  // A black pen on a white picture makes darkness equal to coverage, which the measurement below
  // relies on.
  layer.GetLayerInfo()->SetPen(sde::MakeGeoPen(0, 0x000000, 1, 4));
  UserFeatures fs;
  sde::CGIS_BaseFeaPoint* p = fs.Add(&layer, UserPoint(v, 120, 160, nullptr, radius));
  ASSERT_EQ(1, sde::DrawUserLayer(v.get(), &layer));
  const sde::tagMPOINT c = v.Pix(p->GetPoint());
  // The ring's crossing of the centre row, right of the centre, as the
  // coverage-weighted mean of the pixel centres.
  double sum = 0, weight = 0;
  // Starts 6 pixels out, as circles are drawn only above a radius of 5 pixels; what lies nearer
  // the centre cannot be the ring.
  for (int x = c.x + 6; x < kW; ++x) {
    const double cover = (255 - (pic.At(x, c.y) & 0xFF)) / 255.0;
    // Weighting by coverage finds the crossing to a fraction of a pixel. With 0.25 at x = 200 and
    // 0.75 at x = 201 the mean is 0.25 * 200.5 + 0.75 * 201.5 = 201.25.
    sum += cover * (x + 0.5);
    weight += cover;
  }
  // Stops when the row holds no ring, which would otherwise mean dividing by a weight of zero. A
  // 1-wide line crossing the row gives a total near 1.
  ASSERT_GT(weight, 0.5);
  const double pixels = sum / weight - c.x;
  const double ux = v.s->m_transform.Draw().ux;
  const ST_GEO_PTXY m = p->GetPoint();
  // Map coordinates are degrees times 100000, with x as longitude, hence the factor 1e-5. ux
  // converts the measured pixels to map units along the row.
  const double metres = GeodSolveDistance(m.y * 1e-5, m.x * 1e-5, m.y * 1e-5, (m.x + pixels * ux) * 1e-5);
  ASSERT_GT(metres, 0);
  // The tolerance is the ground length of one pixel, since the centre itself was truncated to a
  // whole pixel.
  EXPECT_NEAR(radius, metres, v->GetGroundDisFromPixel(1));
  layer.ClearMapData();
}

// The circle is drawn above 5 pixels and below the plot's height (or
// width); each limit is met by the whole-metre radii next to it.
TEST_F(LayerDrawingTest, AlarmCircleSizeLimits) {
  const double mpp = v->GetGroundDisFromPixel(1);
  // Radii are whole metres, so each limit is approached from the nearest whole metre. If a pixel
  // were 2.7 metres, 5 pixels would be 13.5: 13 is not drawn and 14 is.
  const double atFive = std::floor(5 * mpp), pastHeight = std::ceil(kH * mpp);
  // These two checks make sure that rounding in the products has not moved a radius to the wrong
  // side of its limit, which would make the table's expectations meaningless.
  ASSERT_LE(atFive / mpp, 5.0);
  ASSERT_GE(pastHeight / mpp, static_cast<double>(kH));
  struct Case {
    const char* legend;
    double metres;
    bool drawn;
  } cases[] = {
      {"5 pixels or just under: not drawn", atFive, false},
      {"the next metre, past 5 pixels: drawn", atFive + 1, true},
      {"wider than the plot, lower than its height: drawn", std::floor(250 * mpp), true},
      {"the last metre below the plot's height: drawn", pastHeight - 1, true},
      {"reaching both the plot's width and height: not drawn", pastHeight, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    pic = Picture();
    labels.ClearAll();
    sde::CGIS_MapLayer layer;
    StyleLayer(&layer);
    UserFeatures fs;
    // The point sits near a corner, so the picture extends much farther from it than from the
    // middle, and a ring almost as large as the plot still leaves ink. The radii are already whole
    // numbers, so the cast drops nothing.
    fs.Add(&layer, UserPoint(v, 20, 20, nullptr, static_cast<int>(c.metres)));
    sde::DrawUserLayer(v.get(), &layer);
    EXPECT_EQ(c.drawn, Inked(pic) > 0);
    EXPECT_EQ(1, labels.GetBasePoints().GetCount()) << "the icon is queued either way";
    layer.ClearMapData();
  }
}

}  // namespace
