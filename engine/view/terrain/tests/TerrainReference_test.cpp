/*
 * TerrainReference_test.cpp — drawn terrain frames of elev.tif (the terrain
 * file the map compiler writes from r-cran-terra's elevation raster)
 * against GDAL's own pictures of the same extent and size: the relief
 * against `gdaldem hillshade` warped bilinearly onto the frame, the
 * contours against `gdal_contour` lines burnt in by `gdal_rasterize`.
 * The same frames with their elevation labels, flat and turned, are also
 * kept as golden pictures.
 * Skipped when the GDAL tools or the compiled file are missing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/ProgramRun.h"
#include "sde/CDspLayer.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSdeFont.h"
#include "view/frame/CMapFrame.h"
#include "view/labels2/CMLabelTileGrid.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"
#include "view/terrain/CTerrainLayer.h"
#include "view/terrain/CTerrainTileCache.h"
#include "view/tests/ViewGolden.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::Shell;

#if defined(VALDRIN_TEST_TERRAIN) && defined(VALDRIN_TEST_TERRAIN_DEM)
const char* kTerrain = VALDRIN_TEST_TERRAIN;
const char* kDem = VALDRIN_TEST_TERRAIN_DEM;
#else
const char* kTerrain = "";
const char* kDem = "";
#endif

/* A one-band picture read from a binary PGM ("P5", 8 bits). */
struct Grey {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  // Rows lie back to back without padding, so pixel (5, 2) of a 240-wide picture is byte 2 * 240 +
  // 5 = 485. There is no bounds check; the comparison loops keep a one-pixel margin so that their
  // neighbour reads stay inside.
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Succeeds only for a "P5" header with a maximum of 255 and a full set of pixel bytes; a short
// file fails the gcount check. A comment line in the header would stop the number extraction and
// also return false.
bool ReadPgm(const std::string& path, Grey& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> out.width >> out.height >> max;
  // Exactly one whitespace byte ends the header. Skipping whitespace in general would also swallow
  // first pixels that happen to hold values such as 10 or 32.
  in.get();
  if (magic != "P5" || max != 255 || out.width <= 0 || out.height <= 0) return false;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  in.read(reinterpret_cast<char*>(out.pixels.data()), static_cast<std::streamsize>(out.pixels.size()));
  return static_cast<size_t>(in.gcount()) == out.pixels.size();
}

// Prepares one north-up frame over the middle of the terrain extent, blanked to white, with the
// tiles for it already requested. Each test then draws its own parts into that frame and compares
// the picture.
class TerrainReferenceTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    // GTEST_SKIP returns from SetUp at once and the test body is not run, but TearDown still is.
    // From here up to the creation of view_ the members may therefore be empty.
    for (const char* tool : {"gdaldem", "gdalwarp", "gdal_contour", "gdal_rasterize", "gdal_translate"})
      if (!Shell(std::string("command -v ") + tool + " >/dev/null 2>&1"))
        GTEST_SKIP() << tool << " is not installed (gdal-bin)";
    if (!fs::exists(kTerrain) || !fs::exists(kDem)) GTEST_SKIP() << "no compiled terrain file of elev.tif";
    // Attach is given a device path, so the compiled file has to be copied into the scratch device
    // root first.
    fs::copy_file(kTerrain, device_.root() + "/elev.mimg");
    file_.reset(new sde::CTerrainFile);
    ASSERT_EQ(file_->Attach("\\elev.mimg"), 1);

    viewtest::PrepareEngine();
    // The call hands back the parts that were set before. They are kept so that TearDown can
    // restore them for other tests in the same process.
    before_ = sde::SetFrameParts({nullptr, nullptr, nullptr, nullptr});
    view_.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, 240, 320};
    view_->AdjustBuf(&plot);
    view_->SetViewDir(sde::EN_VIEW_NORTHUP);
    view_->SetZoomCenter({120, 160});
    const sde::ST_GEO_RECT e = file_->GetExtent();
    // Scale level 14 (160 units a pixel): relief level 0, contours every 100 m.
    view_->SetScale(sde::ST_GEO_PTXY{(e.left + e.right) / 2, (e.top + e.bottom) / 2}, kLevel);
    view_->SetReDrawAll();
    // The map is drawn once to bring the view state up to date, then painted over with white. What
    // a test later finds darker than 255 comes from its own draw calls, and m_drawRect and
    // m_transform belong to this view.
    view_->DrawMapThread(&Picture());
    sde::CMapViewDrawer::FillTarget(&Picture(), 0xFFFFFF);
    S()->m_pCurTarget = &Picture();
    const int count = view_->GetScaleCount();
    // Scales are asked for from 1 upwards but stored from index 0, so level 14 sits at
    // scales_[13]. That is why the Update calls pass kLevel - 1.
    for (int i = 1; i <= count; ++i) scales_.push_back(static_cast<float>(view_->GetSpeScale(i)));
    file_->GetCache()->Update(kLevel - 1, S()->m_drawRect, scales_.data(), count);
    file_->GetCache()->Evict(0);

    // The frame's extent in degrees: pixel edges 0 and 240 across, 0 and 320 down.
    double x0, y0, x1, y1;
    S()->m_transform.ViewToMapDraw(0, 0, &x0, &y0);
    S()->m_transform.ViewToMapDraw(240, 320, &x1, &y1);
    char te[160];
    // GDAL wants west, south, east, north. Row 0 is the northern edge, so y1 (row 320) is the
    // southern value and comes before y0. Map units are 1/100000 degree: 605000 becomes 6.05. The
    // -ts size makes GDAL's pixels coincide with the frame's, so both pictures can be compared at
    // the same x and y.
    std::snprintf(te, sizeof te, "-te %.9f %.9f %.9f %.9f -ts 240 320", x0 / 1e5, y1 / 1e5, x1 / 1e5,
                  y0 / 1e5);
    extent_ = te;
  }
  // view_ is still null when SetUp skipped early, and then there is no engine state to undo.
  // Otherwise the state's borrowed pointers are cleared before the view goes, which also covers a
  // test that left through a failed ASSERT.
  void TearDown() override {
    if (view_) {
      S()->m_pCurTarget = nullptr;
      S()->m_pLabelTileGrid = nullptr;
      view_.reset();
      sde::SetFrameParts(before_);
    }
    DeviceRootTest::TearDown();
  }
  sde::CMapViewState* S() const { return view_->GetState(); }
  sde::tagUIDRAW& Picture() const { return S()->m_framePicture; }
  // The frame has three bytes a pixel in B, G, R order, so the green byte is at 3 * x + 1 of a row
  // that is pitch bytes long. One channel is enough to compare with GDAL's grey values.
  int Green(int x, int y) const {
    return Picture().pixels[static_cast<size_t>(y) * Picture().pitch + 3 * x + 1];
  }

  static constexpr int kLevel = 14;
  platform::testing::ScratchDir work_{"terrain_reference_"};
  std::unique_ptr<sde::CTerrainFile> file_;
  std::unique_ptr<sde::CMapView> view_;
  sde::ST_FRAME_PARTS before_{};
  std::vector<float> scales_;
  std::string extent_;
};

TEST_F(TerrainReferenceTest, ReliefMatchesTheHillshadeWarpedOntoTheFrame) {
  ASSERT_EQ(file_->GetReliefLevelIndex(), 0);
  ASSERT_EQ(file_->GetCache()->DrawRelief(*view_), 1);
  const std::string w = work_;
  // The -s value is the number of metres in a degree, needed because the heights are in metres and
  // the raster's axes in degrees. -compute_edges also shades the outermost raster cells. The steps
  // are chained with &&, so a failure of any tool fails the assertion.
  ASSERT_TRUE(Shell("gdaldem hillshade -q -s 111120 -compute_edges " + std::string(kDem) + " " + w +
                    "/hs.tif && " + "gdalwarp -q -r bilinear " + extent_ + " " + w + "/hs.tif " + w +
                    "/frame.tif && " + "gdal_translate -q -of PNM " + w + "/frame.tif " + w + "/frame.pgm"));
  Grey ref;
  ASSERT_TRUE(ReadPgm(w + "/frame.pgm", ref));
  ASSERT_EQ(ref.width, 240);
  ASSERT_EQ(ref.height, 320);
  int compared = 0, close = 0;
  for (int y = 1; y < 319; ++y) {
    for (int x = 1; x < 239; ++x) {
      // Inside the DEM only (0 is the hillshade's no-data, also around it).
      bool inside = true;
      // One zero among the nine pixels drops the centre, because near the raster's border the
      // bilinear warp has no full set of source cells. The outer loops run from 1 to 318 and 1 to
      // 238, which keeps these reads inside the picture.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) inside = inside && ref.At(x + dx, y + dy) != 0;
      if (!inside) continue;
      ++compared;
      if (std::abs(Green(x, y) - ref.At(x, y)) <= 3) ++close;
    }
  }
  // The loops visit 238 * 318 = 75684 pixels. At least 38401 must lie inside the raster, or the
  // percentage below would say little about the frame.
  ASSERT_GT(compared, 240 * 320 / 2);
  EXPECT_GE(close, compared * 95 / 100) << close << " of " << compared << " pixels within ±3";
}

// The check runs one way: each pixel of GDAL's lines needs a drawn contour pixel close by. Contour
// pixels drawn where GDAL has no line are not counted.
TEST_F(TerrainReferenceTest, ContoursCoverGdalContourLines) {
  // The interval of the level chosen for this scale is passed on to gdal_contour, so both sides
  // draw the same set of heights.
  const sde::ST_CONTOUR_LEVEL* level = file_->GetContourLevel(file_->GetContourLevelIndex());
  ASSERT_NE(level, nullptr);
  sde::CDspLayerStyle style(1);
  sde::ST_GEO_PEN pen = {};
  pen.clrLine = 0x000000;
  pen.byWidth[0] = 1;
  style.SetTool(pen);
  ASSERT_EQ(file_->GetCache()->DrawContours(*view_, style), 1);
  const std::string w = work_;
  // extent_ carries both the bounds and the size, and gdal_rasterize takes the same two options as
  // gdalwarp. Lines become 255 on a background of 0.
  ASSERT_TRUE(Shell(
      "gdal_contour -q -i " + std::to_string(level->interval) + " -a elev " + std::string(kDem) + " " + w +
      "/lines.shp && gdal_rasterize -q -burn 255 -ot Byte -init 0 " + extent_ + " " + w + "/lines.shp " + w +
      "/lines.tif && gdal_translate -q -of PNM " + w + "/lines.tif " + w + "/lines.pgm"));
  Grey ref;
  ASSERT_TRUE(ReadPgm(w + "/lines.pgm", ref));
  int lines = 0, met = 0;
  for (int y = 1; y < 319; ++y) {
    for (int x = 1; x < 239; ++x) {
      if (ref.At(x, y) == 0) continue;
      ++lines;
      bool near = false;
      // Searches the 3 x 3 block and stops at the first hit, which allows for a line placed one
      // pixel off. On the white frame a green value of 244 counts as contour and 245 does not, so
      // faintly covered pixels still count.
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = Green(x + dx, y + dy) < 245;
      if (near) ++met;
    }
  }
  // Without this floor an empty line picture would pass, since 0 >= 0 holds below.
  ASSERT_GT(lines, 200);
  EXPECT_GE(met, lines * 90 / 100) << met << " of " << lines << " line pixels have a contour pixel within 1";
}

TEST_F(TerrainReferenceTest, GoldenFramesWithLabels) {
  constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  if (!fs::exists(kSystemFont))
    GTEST_SKIP() << "UI font " << kSystemFont << " is not installed (fonts-wqy-microhei)";
  fs::create_directories(device_.root() + "/cfg");
  fs::copy_file(kSystemFont, device_.root() + "/cfg/YH2312E.ttf");
  // A renderer that is already loaded ignores a new path, so it is unloaded before the copied font
  // is opened.
  sde::CSdeFont::UnInit();
  ASSERT_EQ(sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf"), 1);
  sde::RegisterTerrainLayerFactory();
  sde::CMLabelTileGrid grid;
  grid.Resize(240, 320);
  S()->m_pLabelTileGrid = &grid;
  sde::CDspLayer* layer = sde::CreateDspLayer(sde::EN_DSPMAP_TERRAIN);  // the layer's own contour style
  ASSERT_NE(layer, nullptr);
  // The reference points into the layer, so the layer must live until the last DrawContours and is
  // deleted after the loop.
  const sde::CDspLayerStyle& style = *layer->FindStyleEntry(1)->GetStyle();
  // The whole frame is set up again for each angle, because turning the map changes the area to
  // draw and with it the tiles that Update has to fetch.
  for (int angle : {0, 30}) {
    view_->SetMapAng(angle);
    view_->SetReDrawAll();
    view_->DrawMapThread(&Picture());
    sde::CMapViewDrawer::FillTarget(&Picture(), 0xFFFFFF);
    S()->m_pCurTarget = &Picture();
    // Drops the labels of the previous angle, which would otherwise still be in the grid for the
    // turned frame.
    grid.ClearAll();
    sde::CTerrainTileCache& cache = *file_->GetCache();
    cache.Update(kLevel - 1, S()->m_drawRect, scales_.data(), static_cast<int>(scales_.size()));
    cache.Evict(0);
    cache.DrawRelief(*view_);
    cache.DrawContours(*view_, style);
    // Labels come last so that they lie over the relief and the contour lines.
    grid.DrawAll(&Picture(), S()->m_nMapAngleDraw);
    viewtest::Bgr24 got;
    got.width = Picture().width;
    got.height = Picture().height;
    // Copies 3 * 240 = 720 bytes of each row and leaves out the padding up to pitch, so the golden
    // picture does not depend on the row alignment.
    for (int y = 0; y < got.height; ++y)
      got.pixels.insert(got.pixels.end(), Picture().pixels + static_cast<size_t>(y) * Picture().pitch,
                        Picture().pixels + static_cast<size_t>(y) * Picture().pitch + 3 * got.width);
    EXPECT_TRUE(viewtest::MatchesGolden(got, CORVANE_SOURCE_DIR "/engine/view/terrain/tests/data",
                                        angle ? "elev_turned" : "elev_flat"));
  }
  // The grid is a local object, so the view state must let go of it before this function ends.
  S()->m_pLabelTileGrid = nullptr;
  delete layer;
  sde::CSdeFont::UnInit();
}

}  // namespace
