/*
 * TerrainLayer_test.cpp — display layer 7: level choice per file, tiles
 * made and evicted as the view pans and files hide, relief resampled onto
 * flat and rotated views, contour passes and widths, label placement and
 * the label items, the loader over the terrain list (rescans, damaged
 * files) and whole frames through the frame pipeline.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/DeviceRootTest.h"
#include "sde/CDspLayerMng.h"
#include "sde/CMapData_TerrainMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "view/frame/CMapFrame.h"
#include "view/labels2/CMLabelTileGrid.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"
#include "view/terrain/CContourLabeler.h"
#include "view/terrain/CTerrainLayer.h"
#include "view/terrain/CTerrainTileCache.h"
#include "view/terrain/tests/TerrainBuilder.h"

namespace {

using namespace terrain_test;
using sde::CContourLabeler;
using sde::CContourTile;
using sde::CReliefTile;
using sde::CTerrainFile;
using sde::CTerrainTileCache;
using sde::ST_GEO_RECT;

// Tests the terrain display layer from the choice of levels up to whole frames. The fixtures build
// on each other: the first writes files and attaches them, the second adds a map view with a
// committed transform, and the third adds the layer, its loader and the terrain list. Tests that
// use a tile cache directly call Update, then Evict, then a draw method, the order in which tiles
// are made, dropped and used. Expected pixels, counts and labels are worked out from the synthetic
// files of TerrainBuilder.h. The view's state holds raw pointers to the grid and the target, so
// the fixtures clear these when a test ends.
const sde::ST_GEO_PTXY kCentre = {952100, 4714100};

/* A relief level whose images have `unitsPerPixel` map units per pixel. */
ReliefLevel Relief(double unitsPerPixel, int columns = 1, int rows = 1, int pixels = 4) {
  ReliefLevel r;
  r.columns = columns, r.rows = rows;
  r.imageWidth = r.imageHeight = pixels;
  // The tile size follows from the resolution, so 20 units per pixel and 16 pixels give tiles of
  // 320 units.
  r.tileWidth = r.tileHeight = unitsPerPixel * pixels;
  return r;
}

// The level has no lines yet; callers fill `tiles` where they need some.
ContourLevel Contours(int columns, int rows, double tile, int interval) {
  ContourLevel c;
  c.columns = columns, c.rows = rows;
  c.tileWidth = c.tileHeight = tile;
  c.interval = interval;
  return c;
}

// Base of the layer tests: files go to the test device, and attaching one gives it the tile cache
// that the tests reach through GetCache.
class TerrainLayerTest : public platform::testing::DeviceRootTest {
 protected:
  /* Writes "\dem\<name>" and attaches a file to it. */
  std::unique_ptr<CTerrainFile> Attach(const std::string& name, const std::string& bytes) {
    device_.Put("dem/" + name, bytes);
    std::unique_ptr<CTerrainFile> file(new CTerrainFile);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(file->Attach(("\\dem\\" + name).c_str()), 1) << name;
    return file;
  }
};

/* ---- Level choice ------------------------------------------------------- */

TEST_F(TerrainLayerTest, LevelChoicePerScale) {
  // Relief thresholds 2.0 and 8.0 map units per pixel; three contour levels.
  auto file = Attach(
      "a.mimg", BuildTerrain({0, 4000, 4000, 0},
                             {Contours(1, 1, 4000, 10), Contours(1, 1, 4000, 20), Contours(1, 1, 4000, 50)},
                             {Relief(2.0), Relief(8.0)}));
  // The threshold is the level's map units per pixel: tiles of 8 units with 4 pixels give 2.0,
  // tiles of 32 units give 8.0.
  EXPECT_DOUBLE_EQ(file->GetReliefThreshold(0), 2.0);
  EXPECT_DOUBLE_EQ(file->GetReliefThreshold(1), 8.0);
  // The scale is table[index]. Relief takes the first level whose threshold is above the scale,
  // and contours change level at 6.1, 40.1 and 240.1. The rule about two levels coarser shows for
  // the finest relief level: the row {6.0} still gets level 1, although its clamped coarser entry,
  // 6, is below 8.
  struct Case {
    std::vector<float> table;
    int index, contour, relief;
  } cases[] = {
      {{1, 2, 4, 8}, 0, 0, 0},         // 1 < 2 and two levels coarser (4) is not below 2
      {{0.5f, 0.9f, 1.5f}, 0, 0, -1},  // two levels coarser (1.5) still below 2: zoomed in too far
      {{1, 3}, 0, 0, 0},               // the coarser index is clamped to the table
      {{1, 2, 4, 8}, 1, 0, 1},         // 2 is not below 2: the next level
      {{1, 2, 4, 8}, 2, 0, 1},
      {{1, 2, 4, 8}, 3, 1, -1},  // 8: no relief level suits
      {{1, 2, 4, 8}, 9, 1, -1},  // the index is clamped to the table
      {{6.0f}, 0, 0, 1},
      {{6.1f}, 0, 1, 1},  // exactly 6.1 is contour level 1
      {{40.1f}, 0, 2, -1},
      {{240.0f}, 0, 2, -1},
      {{240.1f}, 0, -1, -1},  // 240.1 and above: no contours
  };
  for (const Case& c : cases) {
    file->SelectLevels(c.index, c.table.data(), static_cast<int>(c.table.size()));
    EXPECT_EQ(file->GetContourLevelIndex(), c.contour) << c.table[0] << " at " << c.index;
    EXPECT_EQ(file->GetReliefLevelIndex(), c.relief) << c.table[0] << " at " << c.index;
    // The index is reported as it was passed in, so 9 stays 9 even though the lookup was clamped
    // to the last entry.
    EXPECT_EQ(file->GetScaleIndex(), c.index);
  }
  file->SelectLevels(0, nullptr, 0);
  EXPECT_FALSE(file->HasLevel()) << "no scale table, no level";
}

// Thresholds belong to one file. With the same table the fine file (2 and 8) has no level for
// scale 10, while the coarse one (20 and 80) takes its finest.
TEST_F(TerrainLayerTest, EachFileChoosesFromItsOwnReliefLadder) {
  auto fine = Attach("fine.mimg", BuildTerrain({0, 4000, 4000, 0}, {}, {Relief(2.0), Relief(8.0)}));
  auto coarse = Attach("coarse.mimg", BuildTerrain({0, 4000, 4000, 0}, {}, {Relief(20.0), Relief(80.0)}));
  const float table[] = {10, 40, 160};
  // Both orders are tried so that thresholds carried over from the file that chose first would
  // show.
  for (int order = 0; order < 2; ++order) {
    CTerrainFile& first = order == 0 ? *fine : *coarse;
    CTerrainFile& second = order == 0 ? *coarse : *fine;
    first.SelectLevels(0, table, 3);
    second.SelectLevels(0, table, 3);
    EXPECT_EQ(fine->GetReliefLevelIndex(), -1) << "10 is coarser than the fine file's last level";
    EXPECT_EQ(coarse->GetReliefLevelIndex(), 0) << "10 < 20 and 160 is not below 20";
  }
}

/* ---- Tiles of the view ------------------------------------------------- */

TEST_F(TerrainLayerTest, TilesFollowPansLevelsAndHiding) {
  // A grid of 4 × 4 tiles of 1000 units covers the file. Contour tile (1, 2) and, below, relief
  // tile (2, 2) get no data, to show how each kind treats an empty index entry.
  ContourLevel contours = Contours(4, 4, 1000, 10);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!(c == 1 && r == 2))
        contours.tiles[{c, r}] = {Line{10, {{c * 1000, r * 1000}, {c * 1000 + 900, r * 1000 + 900}}}};
  // 64 pixels of 1000 / 64 = 15.625 units again make tiles of 1000 units, so both kinds share one
  // grid.
  ReliefLevel relief = Relief(1000.0 / 64, 4, 4, 64);
  relief.missing = {{2, 2}};
  auto file = Attach("t.mimg", BuildTerrain({0, 4000, 4000, 0}, {contours}, {relief}));
  CTerrainTileCache& cache = *file->GetCache();
  const float table[] = {2, 4, 16};  // contour level 0, relief level 0 (16 >= 15.6)

  // The steps run in this order on one cache, and each result depends on the rectangle and the
  // tiles left by the step before.
  struct Step {
    ST_GEO_RECT view;
    int updated;
    int contours, reliefs;
  } steps[] = {
      {{500, 1500, 1500, 500}, 1, 4, 4},    // columns and rows 0..1
      {{600, 1600, 1600, 600}, 1, 4, 4},    // still 0..1: nothing new
      {{600, 1600, 1600, 600}, 0, 4, 4},    // unchanged: nothing done
      {{1100, 2100, 2100, 1100}, 1, 3, 4},  // 1..2: contour tile (1, 2) has no data
      {{-500, 5000, -100, 4500}, 1, 0, 0},  // outside the file
  };
  CContourTile* kept = nullptr;
  for (const Step& s : steps) {
    EXPECT_EQ(cache.Update(0, s.view, table, 3), s.updated);
    // Update adds the missing tiles and leaves the old ones; without Evict the counts would
    // include tiles the view has left.
    cache.Evict(0);
    EXPECT_EQ(cache.ContourTiles().GetCount(), s.contours) << s.view.left;
    EXPECT_EQ(cache.ReliefTiles().GetCount(), s.reliefs) << s.view.left;
    if (s.view.left == 500) kept = cache.FindContourTile(1, 1, 0);
    if (s.view.left == 1100) {
      // Tile (1, 1) spans 1000 to 2000 both ways and meets both views. The same pointer shows that
      // it was kept and not destroyed and read again.
      EXPECT_EQ(cache.FindContourTile(1, 1, 0), kept) << "a tile still in view is kept";
      EXPECT_EQ(cache.FindContourTile(0, 0, 0), nullptr);
      // The two kinds differ here: an empty contour entry gives no tile, hence the count of 3,
      // while an empty relief entry gives a tile with offset 0, hence 4.
      ASSERT_NE(cache.FindReliefTile(2, 2, 0), nullptr) << "a relief tile without data stays listed";
      EXPECT_EQ(cache.FindReliefTile(2, 2, 0)->GetDataOffset(), 0u);
    }
  }

  // A level change drops the tiles of the old level.
  const ST_GEO_RECT view = {500, 1500, 1500, 500};
  cache.Update(0, view, table, 3);
  cache.Evict(0);
  // Scale 300 lies beyond the last contour limit and above the relief threshold of 15.625, so
  // neither kind has a level.
  const float coarse[] = {300};
  // The left edge moves by one unit because Update returns early for an equal rectangle and would
  // not choose levels again.
  cache.Update(0, ST_GEO_RECT{501, 1500, 1500, 500}, coarse, 1);
  cache.Evict(0);
  EXPECT_EQ(cache.ContourTiles().GetCount(), 0);
  EXPECT_EQ(cache.ReliefTiles().GetCount(), 0);

  // Hiding frees every tile and forgets the rectangle; showing reloads.
  cache.Update(0, view, table, 3);
  cache.Evict(0);
  cache.Evict(1);
  EXPECT_EQ(cache.ContourTiles().GetCount() + cache.ReliefTiles().GetCount(), 0);
  const ST_GEO_RECT zero = cache.GetViewRect();
  // The OR of the four sides is 0 just when each of them is 0.
  EXPECT_EQ(zero.left | zero.top | zero.right | zero.bottom, 0);
  // The rectangle was zeroed by hiding, so the same view now counts as a change and the tiles are
  // made again.
  EXPECT_EQ(cache.Update(0, view, table, 3), 1);
  EXPECT_EQ(cache.ContourTiles().GetCount(), 4);
}

/* ---- Contour passes and labels ------------------------------------------ */

TEST(ContourPasses, ElevationsGoToThePassOfTheirLargestPowerOfFive) {
  // With interval 10 and 3 passes the steps are 10, 50 and 250. 50 is a multiple of 50 but not of
  // 250 and goes to pass 1; 250 goes to pass 2. The last pass has no upper step, so it also takes
  // 1250 and 0. With one pass, pass 0 is the last and takes 50 and 250 too. An interval of 0 must
  // match nothing instead of dividing by it.
  struct Case {
    int elevation, interval, passes, pass;  // pass −1: never drawn
  } cases[] = {
      {10, 10, 3, 0},  {20, 10, 3, 0},  {40, 10, 3, 0},  {-20, 10, 3, 0}, {50, 10, 3, 1},   {100, 10, 3, 1},
      {200, 10, 3, 1}, {250, 10, 3, 2}, {500, 10, 3, 2}, {750, 10, 3, 2}, {1250, 10, 3, 2}, {0, 10, 3, 2},
      {15, 10, 3, -1}, {-5, 10, 3, -1}, {50, 10, 1, 0},  {250, 10, 1, 0}, {15, 10, 1, -1},  {20, 0, 3, -1},
  };
  for (const Case& c : cases) {
    int found = -1, hits = 0;
    // Counting the hits shows that no elevation is stroked twice at different widths.
    for (int k = 0; k < c.passes; ++k)
      if (CTerrainTileCache::InPass(c.elevation, c.interval, k, c.passes)) found = k, ++hits;
    EXPECT_EQ(found, c.pass) << c.elevation << " m, I " << c.interval << ", P " << c.passes;
    EXPECT_LE(hits, 1) << c.elevation;
  }
}

/* A contour data block of lines in map units. */
std::string Block(const std::vector<Line>& lines) {
  std::string s = BuildTerrain({0, 100, 100, 0}, {[&] {
                                 ContourLevel c = Contours(1, 1, 100, 10);
                                 c.tiles[{0, 0}] = lines;
                                 return c;
                               }()},
                               {});
  // With one level of one tile the data block starts at 104, and it runs to the end of the string
  // because no relief level follows it.
  return s.substr(48 + 40 + 16);  // header, level, index
}

TEST(ContourLabeler, PlacesLabelsApartAlongLongRuns) {
  const ST_GEO_RECT tile = {0, 12800, 12800, 0};  // 100 map units a cell
  // The first three lines are straight runs of 2000 units in steps of 100. The points of `wiggle`
  // stay within a box of 30 × 40 units, so no stretch of it reaches the 80 units a label needs.
  std::vector<std::pair<int, int>> east, west, north, wiggle;
  for (int x = 1000; x <= 3000; x += 100) east.push_back({x, 5000});
  for (int x = 3000; x >= 1000; x -= 100) west.push_back({x, 9000});
  for (int y = 1000; y <= 3000; y += 100) north.push_back({8000, y});
  for (int i = 0; i < 20; ++i) wiggle.push_back({6000 + (i % 2) * 30, 11000 + (i % 3) * 20});
  // The elevation tells the lines apart in the results. The line of 80 m repeats the points of the
  // 100 m line, so its labels have to find room beside those already placed.
  const std::string block = Block({{100, east}, {-20, west}, {40, north}, {60, wiggle}, {80, east}});
  const auto* data = reinterpret_cast<const unsigned char*>(block.data());

  CContourLabeler labeler;
  // Setup takes the view rectangle first and the tile's second; here the whole tile is in view.
  labeler.Setup(tile, tile);
  labeler.Update(data, 5, 0, 1.0);  // boxes ±150 on a line, ±50 in the tile, runs of 80
  std::vector<int> eastX;
  std::vector<int> secondEastX;
  int westCount = 0, northCount = 0, wiggleCount = 0;
  for (int i = 0; i < labeler.GetCount(); ++i) {
    const sde::ST_CONTOUR_LABEL& l = labeler.GetLabel(i);
    if (l.elevation == 100) {
      eastX.push_back(l.x);
      EXPECT_EQ(l.y, 5000);
      EXPECT_EQ(l.angle, 0);
    }
    if (l.elevation == -20) {
      ++westCount;
      EXPECT_EQ(l.angle, 0) << "180 is stored as 0";
    }
    if (l.elevation == 40) {
      ++northCount;
      EXPECT_TRUE(l.angle == 90 || l.angle == 270) << l.angle;
    }
    if (l.elevation == 60) ++wiggleCount;
    if (l.elevation == 80) secondEastX.push_back(l.x);
  }
  // Fatal, because eastX[0] is read next.
  ASSERT_GE(eastX.size(), 3u);
  // The segments are equally long, so the first one, from 1000 to 1100, is taken and its middle is
  // 1050.
  EXPECT_EQ(eastX[0], 1050) << "the middle of the run's longest segment";
  // Boxes reach 150 units to each side of an anchor, so two of them clear each other from 300
  // units on.
  for (size_t i = 1; i < eastX.size(); ++i)
    EXPECT_GE(eastX[i] - eastX[i - 1], 300) << "line boxes never overlap";
  EXPECT_GE(westCount, 3);
  EXPECT_GE(northCount, 3);
  EXPECT_EQ(wiggleCount, 0) << "a line that never runs 80 units gets no label";
  // In the tile's grid a box reaches 50 units to each side, which allows labels of different lines
  // to stand 100 units apart.
  for (int x : secondEastX)
    for (int other : eastX)
      EXPECT_GE(std::abs(x - other), 100) << "labels of two lines keep the tile grid's distance";

  // Unchanged data, scale and view: kept; any change: placed again.
  EXPECT_EQ(labeler.GetPlaceCount(), 1);
  // Calling Setup again with equal rectangles must not force the labels to be placed anew, because
  // a view that stands still repeats these calls in each frame.
  labeler.Setup(tile, tile);
  labeler.Update(data, 5, 0, 1.0);
  EXPECT_EQ(labeler.GetPlaceCount(), 1);
  labeler.Update(data, 5, 1, 2.0);
  EXPECT_EQ(labeler.GetPlaceCount(), 2);
  // The smaller view ends at 6000 both ways. It leaves out the line of −20 m, which runs at y =
  // 9000.
  labeler.Setup(ST_GEO_RECT{0, 6000, 6000, 0}, tile);
  labeler.Update(data, 5, 1, 2.0);
  EXPECT_EQ(labeler.GetPlaceCount(), 3);
  for (int i = 0; i < labeler.GetCount(); ++i)
    EXPECT_NE(labeler.GetLabel(i).elevation, -20) << "line outside the view";
}

// MarkTileGrid answers 1 and marks the cells when the box is free, and 0 when it is not; a box
// that misses the tile counts as not free, so no label is placed there.
TEST(ContourLabeler, GridBoxesOutsideTheTileCountAsTaken) {
  CContourLabeler labeler;
  const ST_GEO_RECT tile = {0, 12800, 12800, 0};
  labeler.Setup(tile, tile);
  EXPECT_EQ(labeler.MarkTileGrid(ST_GEO_RECT{-500, 500, -100, 100}), 0) << "misses the tile";
  EXPECT_EQ(labeler.MarkTileGrid(ST_GEO_RECT{1000, 1200, 1200, 1000}), 1);
  // With cells of 100 units the first box took cells 10 and 11 in both directions; this one needs
  // 11 and 12 and meets it in cell 11.
  EXPECT_EQ(labeler.MarkTileGrid(ST_GEO_RECT{1100, 1300, 1300, 1100}), 0) << "meets a taken cell";
  // From 1210 to 1250 the box stays inside cell 12 and covers no cell completely.
  EXPECT_EQ(labeler.MarkTileGrid(ST_GEO_RECT{1210, 1250, 1250, 1210}), 1)
      << "no whole cell: free, nothing marked";
  EXPECT_EQ(labeler.MarkLineGrid(ST_GEO_RECT{1000, 1200, 1200, 1000}), 1) << "the grids are separate";
}

TEST(ContourLabelItem, AnglesStayUprightAndTextsCarryTheUnit) {
  // The drawn angle is angle − mapAngle, brought into 0 to 359 and turned by 180 when the text
  // would stand on its head. 0 − 90 gives 270, which stays; 45 − 180 gives 225, which turns to 45.
  // 90 and 270 themselves are left alone.
  struct Case {
    int angle, mapAngle, drawn;
  } cases[] = {{0, 90, 270},  {0, 0, 0},     {45, 0, 45}, {45, 180, 45}, {300, 300, 0},
               {10, 300, 70}, {270, 0, 270}, {90, 0, 90}, {0, -90, 90}};
  for (const Case& c : cases)
    EXPECT_EQ(sde::CContourLabelItem::DrawAngle(c.angle, c.mapAngle), c.drawn)
        << c.angle << " on " << c.mapAngle;

  sde::RegisterTerrainLayerFactory();
  sde::CMLabelTileGrid grid;
  grid.Resize(240, 320);
  const sde::ST_GEO_FONT font = {0, 0xFFFFFF, 16, 0x20};
  // The three labels share one point, so they land in the same grid tile, which keeps them in the
  // order they were added; the index into `expected` relies on that.
  for (int elevation : {-20, 0, 1250}) ASSERT_EQ(grid.AddContourLabel(10, 10, font, elevation, 0), 1);
  const sde::CMLabelTile::ItemArray& items = grid.GetTile(10, 10)->m_items;
  ASSERT_EQ(items.size(), 3u);
  const wchar_t* expected[] = {L"-20m", L"0m", L"1250m"};
  for (unsigned i = 0; i < 3; ++i) {
    // The grid holds items by their base type; the cast checks that the terrain layer's own item
    // class was made.
    auto* item = dynamic_cast<sde::CContourLabelItem*>(items[i]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(item->GetText())), expected[i]);
  }
}

/* ---- Drawing into a view ----------------------------------------------- */

class TerrainViewTest : public TerrainLayerTest {
 protected:
  // Prepares a north-up view of 240 × 320 pixels with the map centre in its middle. The last step
  // draws a frame, since the draw rectangle and the transform used by the tests come from a drawn
  // frame.
  void SetUp() override {
    TerrainLayerTest::SetUp();
    viewtest::PrepareEngine();
    // The frame parts are shared by the whole program. They are emptied so that frames draw
    // without layers or labels, and the previous set is kept for TearDown to put back.
    before_ = sde::SetFrameParts({nullptr, nullptr, nullptr, nullptr});
    view_.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, 240, 320};
    view_->AdjustBuf(&plot);
    view_->SetViewDir(sde::EN_VIEW_NORTHUP);
    view_->SetZoomCenter({120, 160});
    view_->SetScale(kCentre, 3);
    Commit();
  }
  // The label grid of some tests is a local variable and is gone by now, so the pointer to it is
  // cleared before the view is destroyed. The frame parts go back after the view, so it does not
  // outlive the set it was used with.
  void TearDown() override {
    S()->m_pLabelTileGrid = nullptr;
    S()->m_pCurTarget = nullptr;
    view_.reset();
    sde::SetFrameParts(before_);
    TerrainLayerTest::TearDown();
  }
  sde::CMapViewState* S() const { return view_->GetState(); }
  sde::tagUIDRAW& Picture() const { return S()->m_framePicture; }
  /* Draws a frame (committing the transform) and leaves a white target. */
  void Commit() {
    view_->SetReDrawAll();
    view_->DrawMapThread(&Picture());
    // The frame itself is painted over in white. What remains of it is the committed transform,
    // and the tests then draw on a blank picture.
    sde::CMapViewDrawer::FillTarget(&Picture(), 0xFFFFFF);
    // The cache draws into the view's current target, so it is set by hand for draws made outside
    // a frame.
    S()->m_pCurTarget = &Picture();
  }
  // Three bytes per pixel; the position is not checked and must lie inside 240 × 320.
  const unsigned char* Pixel(int x, int y) const {
    return Picture().pixels + static_cast<size_t>(y) * Picture().pitch + 3 * x;
  }
  ST_GEO_RECT DrawRect() const { return S()->m_drawRect; }

  std::unique_ptr<sde::CMapView> view_;
  sde::ST_FRAME_PARTS before_;
};

/* Grey of the relief fixture at global image position (gx, gy), y down. */
double Ramp(double gx, double gy) { return 10 + 4 * gx + 2 * gy; }

// The image is a linear ramp, which a bilinear filter reproduces exactly, so the expected grey can
// be computed for any position between pixels. The turned view repeats the check with the tiles
// drawn as slanted quadrilaterals.
TEST_F(TerrainViewTest, ReliefIsResampledBilinearlyOnFlatAndRotatedViews) {
  // 2 × 2 tiles of 16 × 16 pixels, 320 map units a side, around the view.
  const int left = kCentre.x - 320, bottom = kCentre.y - 320;
  ReliefLevel relief = Relief(20.0, 2, 2, 16);
  relief.grey = [](int c, int r, int x, int y) {
    // Row 0 is the lower row of tiles while the ramp counts downward from the top, hence 1 − r.
    // The largest value is 10 + 4 × 31 + 2 × 31 = 196, which fits a byte.
    return static_cast<int>(Ramp(c * 16 + x, (1 - r) * 16 + y));
  };
  // The extent is 2 tiles × 16 pixels × 20 units = 640 units a side, with the view's centre in its
  // middle.
  auto file = Attach("r.mimg", BuildTerrain({left, bottom + 640, left + 640, bottom}, {}, {relief}));
  const float table[] = {1, 2, 40};  // relief level 0

  for (int angle : {0, 30}) {
    view_->SetMapAng(angle);
    // The new angle takes effect with a drawn frame; the draw rectangle read below depends on it.
    Commit();
    CTerrainTileCache& cache = *file->GetCache();
    cache.Update(0, DrawRect(), table, 3);
    cache.Evict(0);
    ASSERT_EQ(cache.DrawRelief(*view_), 1);
    int checked = 0, wrong = 0;
    for (int y = 0; y < 320; y += 3) {
      for (int x = 0; x < 240; x += 3) {
        double mx, my;
        // The centre of the screen pixel is taken back to map units, so the comparison follows the
        // view's own transform in the opposite direction to the drawing.
        S()->m_transform.ViewToMapDraw(x + 0.5, y + 0.5, &mx, &my);
        // Image position (pixel centres at .5), kept a pixel inside a tile.
        const double gx = (mx - left) / 20.0 - 0.5, gy = (bottom + 640 - my) / 20.0 - 0.5;
        // This is the position inside the tile's own image. For gx = 20 the tile number is
        // floor(20.5 / 16) = 1, which leaves 20 − 16 = 4.
        const double fx = gx - 16 * std::floor((gx + 0.5) / 16), fy = gy - 16 * std::floor((gy + 0.5) / 16);
        if (x < 3 || y < 3 || x > 236 || y > 316) continue;  // the draw rectangle's edge may cut the corners
        // Near a tile's edge the filter repeats the edge pixels and the quadrilateral is
        // anti-aliased, so the picture departs from the ramp there and those places are left out.
        if (gx < 0 || gy < 0 || gx > 31 || gy > 31 || fx < 0.6 || fx > 14.4 || fy < 0.6 || fy > 14.4)
          continue;
        ++checked;
        const unsigned char* p = Pixel(x, y);
        const double want = Ramp(gx, gy);
        // A difference of 2 grey levels is allowed for rounding. The three channels must agree,
        // because the source is grey.
        if (std::abs(p[0] - want) > 2 || p[0] != p[1] || p[1] != p[2]) {
          // Prints the first four mismatches and goes on counting, so a broken image does not
          // flood the log.
          if (++wrong < 5)
            ADD_FAILURE() << "angle " << angle << " at " << x << "," << y << ": " << int(p[0]) << " for "
                          << want;
        }
      }
    }
    // 107 × 80 = 8560 places are sampled. This lower bound makes sure that the exclusions above
    // have not emptied the test.
    EXPECT_GT(checked, 4000) << angle;
    EXPECT_EQ(wrong, 0) << angle;
  }
}

TEST_F(TerrainViewTest, ContourPassesWidenAndLabelsReachTheGrid) {
  const ST_GEO_RECT r = DrawRect();
  // This level holds the lines. The file gets two more levels without lines, because the number of
  // contour levels sets the number of passes and three are needed here.
  ContourLevel level = Contours(1, 1, 2000, 10);
  const int elevations[] = {10, 50, 250, 15, -20};
  std::vector<Line> lines;
  // The lines run across the view 60 units apart and go 50 units beyond it on both sides, so no
  // line end falls into the measured column.
  for (int i = 0; i < 5; ++i)
    lines.push_back(
        Line{elevations[i], {{r.left - 50, r.top - 40 - 60 * i}, {r.right + 50, r.top - 40 - 60 * i}}});
  level.tiles[{0, 0}] = lines;
  auto file = Attach("c.mimg", BuildTerrain({r.left - 100, r.bottom + 1900, r.left + 1900, r.bottom - 100},
                                            {level, Contours(1, 1, 2000, 20), Contours(1, 1, 2000, 50)}, {}));
  // Scale 1 lies below the first contour limit and selects level 0.
  const float table[] = {1};
  CTerrainTileCache& cache = *file->GetCache();
  cache.Update(0, r, table, 1);
  cache.Evict(0);
  ASSERT_EQ(cache.ContourTiles().GetCount(), 1);

  sde::RegisterTerrainLayerFactory();
  sde::CMLabelTileGrid grid;
  grid.Resize(240, 320);
  S()->m_pLabelTileGrid = &grid;
  sde::CDspLayerStyle style(1);
  sde::ST_GEO_PEN pen = {};
  pen.clrLine = 0x000000;
  // Half of 2 is the width of pass 0, and each later pass doubles it.
  pen.byWidth[0] = 2;  // w = 1: widths 1, 2, 4
  style.SetTool(pen);
  style.SetFont(sde::ST_GEO_FONT{0, 0xFFFFFF, 16, 0x20});
  ASSERT_EQ(cache.DrawContours(*view_, style), 1);

  // Darkness across each line in column 120.
  std::vector<int> dark;
  for (int i = 0; i < 5; ++i) {
    const sde::tagMPOINT at = view_->GetDrawer()->MapToViewDraw({kCentre.x, r.top - 40 - 60 * i});
    int sum = 0;
    // Adds up the darkness of 17 pixels across the line. A blank background contributes 0, so the
    // sum grows with the stroke's width, however anti-aliasing spreads its edges.
    for (int y = at.y - 8; y <= at.y + 8; ++y) sum += 255 - Pixel(120, y)[1];
    dark.push_back(sum);
  }
  EXPECT_GT(dark[0], 150) << "10 m, pass 0";
  EXPECT_GT(dark[4], 150) << "-20 m, pass 0";
  EXPECT_EQ(dark[3], 0) << "15 m is no multiple of the interval";
  // The nominal ratio is 2; asking for more than 1.5 leaves room for the softened edges.
  EXPECT_GT(dark[1], dark[0] * 3 / 2) << "50 m, pass 1, twice as wide";
  EXPECT_GT(dark[2], dark[1] * 3 / 2) << "250 m, pass 2, four times as wide";

  // GetTile takes a pixel position, so column c is reached at c × 128.
  auto gridItems = [&] {
    int n = 0;
    for (int c = 0; c < grid.GetColumns(); ++c)
      for (int row = 0; row < grid.GetRows(); ++row) n += grid.GetTile(c * 128, row * 128)->m_items.size();
    return n;
  };
  const int labels = gridItems();
  EXPECT_GE(labels, 2) << "lines 60 units apart: every other one is kept clear by the tile grid";

  // An anchor exactly on the draw rectangle's corner is handed over; one a
  // unit outside is not.
  CContourTile* tile = static_cast<CContourTile*>(cache.ContourTiles().GetHead());
  // The labels pushed here survive the next draw because neither the data nor the view has
  // changed, so the labeler keeps what it has instead of placing anew.
  tile->GetLabeler()->Push(10, 0, r.left, r.top);
  tile->GetLabeler()->Push(10, 0, r.left - 1, r.top);
  // With the grid emptied, the second draw hands over the earlier labels once more and adds the
  // one on the corner, which gives labels + 1.
  grid.ClearAll();
  cache.DrawContours(*view_, style);
  EXPECT_EQ(gridItems(), labels + 1);
}

/* ---- The layer over the terrain list, in whole frames ------------------- */

/* The frame's terrain items, as the program's drawer set forwards them. */
class TerrainFrameParts : public sde::IFrameLayerDrawers, public sde::IFrameLabelTileGrid {
 public:
  // Reports success without drawing, so that terrain is the one kind of layer content in the
  // picture.
  int DrawDataLayer(sde::CMapView&, sde::CMDataLayer*) override { return 1; }
  int DrawUserLayer(sde::CMapView&, sde::CGIS_MapLayer*) override { return 1; }
  int GetTerrainItemCount(sde::CDspLayer& terrain) override { return sde::GetTerrainItemCount(terrain); }
  void* GetTerrainItem(sde::CDspLayer& terrain, int index, int* z) override {
    return sde::GetTerrainItem(terrain, index, z);
  }
  // The counter shows whether a frame reached the terrain at all, apart from what the picture
  // looks like.
  int DrawTerrainItem(sde::CMapView& view, sde::CDspLayer& terrain, void* item) override {
    ++drawn;
    return sde::DrawTerrainItem(view, terrain, item);
  }
  void ClearAll(sde::CMapView&) override { grid.ClearAll(); }
  void DrawAll(sde::CMapView& view, int mapAngle) override {
    grid.DrawAll(view.GetState()->m_pCurTarget, mapAngle);
  }
  sde::CMLabelTileGrid grid;
  // Adds up over the frames of a test, so a check for one frame compares the values before and
  // after it.
  int drawn = 0;
};

// Puts the layer into a view the way a program would: the loader reads the terrain list, the
// registry holds the layer, and the drawer finds it through the registry. Tests change the list
// and call Frame; they do not touch the caches themselves.
class TerrainFrameTest : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    sde::RegisterTerrainLayerFactory();
    layer_ = sde::CreateDspLayer(sde::EN_DSPMAP_TERRAIN);
    ASSERT_NE(layer_, nullptr);
    loader_ = dynamic_cast<sde::CTerrainTileLoader*>(layer_->GetLoader());
    ASSERT_NE(loader_, nullptr);
    loader_->SetTerrainList(&list_);
    // The view's scale level 3 takes 4: contour level 0, relief level 0
    // (two levels coarser, 40, is not below 20).
    const float table[] = {1, 2, 4, 8, 40};
    loader_->SetScaleTable(table, 5);
    registry_.AddLayer(layer_);
    view_->GetDrawer()->SetLayerRegistry(&registry_);
    parts_.grid.Resize(240, 320);
    // The grid is a member of the fixture, so it is still alive when the base TearDown clears this
    // pointer.
    S()->m_pLabelTileGrid = &parts_.grid;
    sde::SetFrameParts({nullptr, &parts_, &parts_, nullptr});
  }
  void TearDown() override {
    // The registry is taken from the drawer before the base class destroys the view.
    view_->GetDrawer()->SetLayerRegistry(nullptr);
    TerrainViewTest::TearDown();
  }
  /* A relief-and-contour file over the view, grey `grey`. */
  std::string FileOverView(int grey) const {
    // The single relief tile measures 64 × 20 = 1280 units, the same as the contour tile and as
    // the extent, which runs from 300 units before the draw rectangle's left bottom corner to 980
    // beyond it.
    const ST_GEO_RECT r = DrawRect();
    ReliefLevel relief = Relief(20.0, 1, 1, 64);
    relief.grey = [grey](int, int, int, int) { return grey; };
    ContourLevel contours = Contours(1, 1, 1280, 10);
    contours.tiles[{0, 0}] = {
        Line{100, {{r.left - 50, (r.top + r.bottom) / 2}, {r.right + 50, (r.top + r.bottom) / 2}}}};
    return BuildTerrain({r.left - 300, r.bottom + 980, r.left + 980, r.bottom - 300}, {contours}, {relief});
  }
  void Frame() {
    view_->SetReDrawAll();
    view_->DrawMapThread(&Picture());
  }
  /* Above the contour line, below the compass. */
  int CentreGrey() const { return Pixel(120, 100)[1]; }

  // Members are destroyed in reverse order, so the list outlives the registry through which the
  // layer reading it is reached.
  sde::CMapData_TerrainMng list_;
  sde::CDspLayerMng registry_;
  sde::CDspLayer* layer_ = nullptr;
  sde::CTerrainTileLoader* loader_ = nullptr;
  TerrainFrameParts parts_;
};

TEST_F(TerrainFrameTest, FramesFollowTheListThroughRescansAndHiding) {
  device_.Put("dem/a.mimg", FileOverView(60));
  device_.Put("dem2/b.mimg", FileOverView(200));
  ASSERT_EQ(list_.RefreshData("\\dem"), 1);
  Frame();
  ASSERT_EQ(loader_->GetFileCount(), 1);
  EXPECT_EQ(parts_.drawn, 1);
  EXPECT_NEAR(CentreGrey(), 60, 1) << "relief drawn";
  EXPECT_GT(parts_.grid.GetTile(120, 160)->m_items.size() + parts_.grid.GetTile(0, 0)->m_items.size() +
                parts_.grid.GetTile(128, 0)->m_items.size() + parts_.grid.GetTile(0, 128)->m_items.size() +
                parts_.grid.GetTile(0, 256)->m_items.size() + parts_.grid.GetTile(128, 256)->m_items.size(),
            0u)
      << "the contour's labels";

  // Hidden: no relief, no tiles; shown again: drawn although the view did not move.
  list_.SetTerrainVisibleAt(0, 0);
  Frame();
  EXPECT_NE(CentreGrey(), 60);
  // A hidden file stays in the loader's list with its cache; the cache is merely empty.
  EXPECT_EQ(loader_->GetFile(0)->GetCache()->ReliefTiles().GetCount(), 0);
  list_.SetTerrainVisibleAt(0, 1);
  // This works because hiding zeroes the cache's stored rectangle, so the unchanged view counts as
  // new.
  Frame();
  EXPECT_NEAR(CentreGrey(), 60, 1);

  // A rescan of another folder reaches the drawing.
  ASSERT_EQ(list_.RefreshData("\\dem2"), 1);
  Frame();
  // The count stays 1 because a rescan replaces the files of the old folder and does not add to
  // them.
  ASSERT_EQ(loader_->GetFileCount(), 1);
  EXPECT_NEAR(CentreGrey(), 200, 1);

  // The 3-D view draws no terrain.
  view_->SetViewDir(sde::EN_VIEW_PERSPECTIVE);
  const int before = parts_.drawn;
  Frame();
  EXPECT_EQ(parts_.drawn, before);
}

// The list is rescanned and files are hidden on a second thread while the test's own thread draws.
// The test passes if the 40 frames finish and files remain; the pixels are not compared, since a
// frame may meet either folder.
TEST_F(TerrainFrameTest, RescansOnOneThreadWhileAnotherDraws) {
  device_.Put("dem/a.mimg", FileOverView(60));
  device_.Put("dem2/b.mimg", FileOverView(200));
  device_.Put("dem2/c.mimg", FileOverView(100));
  ASSERT_EQ(list_.RefreshData("\\dem"), 1);
  std::atomic<int> frames{0};
  std::atomic<bool> done{false};
  std::thread rescans([&] {
    // Even rounds load the folder with two files and odd rounds the one with a single file, so the
    // number of files changes with each rescan. File 0 is hidden in every third round.
    for (int i = 0; !done.load(); ++i) {
      list_.RefreshData(i % 2 ? "\\dem" : "\\dem2");
      list_.SetTerrainVisibleAt(0, i % 3 != 0);
      // Let a frame pass before the next rescan.
      const int seen = frames.load();
      while (!done.load() && frames.load() == seen) std::this_thread::yield();
    }
  });
  for (int i = 0; i < 40; ++i) {
    Frame();
    // Counted after the frame, which releases the other thread for its next rescan.
    frames.fetch_add(1);
  }
  // The flag must be set before the join: with no more frames to come, it is what ends both the
  // rescan loop and the wait inside it.
  done.store(true);
  rescans.join();
  // Either folder holds at least one file, so the result does not depend on which rescan came
  // last.
  EXPECT_GE(loader_->GetFileCount(), 1);
}

TEST_F(TerrainFrameTest, DamagedFilesAreLeftOutWithoutHarm) {
  const std::string good = FileOverView(60);
  std::vector<std::string> damaged;
  // The cuts fall one byte before the header's end, right after the header, inside the relief
  // level's record (88 to 127), in the middle of the file and one byte before its end.
  for (size_t n : {size_t(47), size_t(48), size_t(100), good.size() / 2, good.size() - 1})
    damaged.push_back(good.substr(0, n));
  const size_t contourLevel = 48, reliefLevel = 88;
  // Starts from the intact bytes each time, so every copy carries a single damage.
  auto with = [&](size_t at, auto put) {
    std::string s = good;
    put(s, at);
    damaged.push_back(s);
  };
  // The two extreme sizes are positive and finite, so a test for the sign does not stop them,
  // while dividing the extent by them gives column numbers far outside the range of an int or
  // close to 0.
  for (double size : {0.0, -1.0, std::nan(""), 1e-300, 1e300}) {
    with(contourLevel + 16, [&](std::string& s, size_t at) { PutF64(s, at, size); });
    with(reliefLevel + 24, [&](std::string& s, size_t at) { PutF64(s, at, size); });
  }
  with(28, [](std::string& s, size_t at) { Put16(s, at, 0xFFFF); });                     // contour levels
  with(contourLevel + 4, [](std::string& s, size_t at) { Put16(s, at, 0xFFFF); });       // columns
  with(reliefLevel + 8, [](std::string& s, size_t at) { Put16(s, at, 0xFFFF); });        // image width
  with(contourLevel + 36, [](std::string& s, size_t at) { Put32(s, at, 0xFFFFFFF0); });  // index offset
  // Changes one byte in three over the first 240 bytes, which makes 80 copies. The range covers
  // the header, both level records, the contour index and data up to 168, the relief index, and
  // the first pixels.
  for (size_t at = 0; at < 240; at += 3)
    with(at, [](std::string& s, size_t i) { s[i] = static_cast<char>(s[i] ^ 0x5A); });
  for (size_t i = 0; i < damaged.size(); ++i) device_.Put("bad/" + std::to_string(i) + ".mimg", damaged[i]);
  device_.Put("bad/zz-good.mimg", good);
  ASSERT_EQ(list_.RefreshData("\\bad"), 1);
  Frame();
  // A second frame with the map turned takes the tiles that survived through the slanted drawing
  // path as well.
  view_->SetMapAng(45);
  Frame();
  EXPECT_GT(parts_.drawn, 0);
  // The good file among them is still drawn.
  bool goodDrawn = false;
  for (int i = 0; i < loader_->GetFileCount(); ++i)
    if (loader_->GetFile(i)->GetCache() && loader_->GetFile(i)->GetCache()->ReliefTiles().GetCount() > 0)
      goodDrawn = true;
  EXPECT_TRUE(goodDrawn);
}

#if defined(VALDRIN_TEST_TERRAIN) && defined(VALDRIN_TEST_TERRAIN_MUTATED)
// Built just when both macros name test data, an intact file and a folder of damaged copies of it.
// The copies are drawn together with the intact file at two sets of scales and two angles.
TEST_F(TerrainFrameTest, CompilerDamagedCopiesAreDrawnWithoutHarm) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(VALDRIN_TEST_TERRAIN_MUTATED))
    GTEST_SKIP() << "no damaged copies of the test terrain file";
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(VALDRIN_TEST_TERRAIN_MUTATED)) {
    std::ifstream in(entry.path(), std::ios::binary);
    device_.Put("mut/" + entry.path().filename().string(),
                std::string(std::istreambuf_iterator<char>(in), {}));
    ++copies;
  }
  std::ifstream good(VALDRIN_TEST_TERRAIN, std::ios::binary);
  device_.Put("mut/zz.mimg", std::string(std::istreambuf_iterator<char>(good), {}));
  // Guards against a folder that is present but nearly empty, which would let the test pass
  // without testing much.
  ASSERT_GT(copies, 10);
  ASSERT_EQ(list_.RefreshData("\\mut"), 1);
  // Over the file (elev.tif, around 6.1° E 49.8° N): contours of the finest
  // level, then contours every 100 m with relief; flat and turned.
  view_->SetScale(sde::ST_GEO_PTXY{613750, 4981667}, 3);
  // Scale level 3 takes the third entry. 4 lies below 6.1 and selects contour level 0; 200 lies
  // between 40.1 and 240.1 and selects contour level 2.
  const std::vector<std::vector<float>> tables = {{1, 2, 4, 8, 40}, {100, 150, 200, 300, 400}};
  for (const std::vector<float>& table : tables) {
    loader_->SetScaleTable(table.data(), static_cast<int>(table.size()));
    for (int angle : {0, 30}) {
      view_->SetMapAng(angle);
      Frame();
    }
  }
  EXPECT_GT(loader_->GetFileCount(), copies / 2);
  const CTerrainFile* last = loader_->GetFile(loader_->GetFileCount() - 1);
  // Fatal, because the cache is used in the next check.
  ASSERT_NE(last->GetCache(), nullptr) << "the undamaged file";
  EXPECT_GT(last->GetCache()->ReliefTiles().GetCount(), 0);
  EXPECT_NE(CentreGrey(), 240) << "something of it was drawn";
}
#endif

}  // namespace
