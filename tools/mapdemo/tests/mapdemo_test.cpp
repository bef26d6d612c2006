// mapdemo headless with a key script over Vaduz: screenshots at a medium
// level and, zoomed in, at the closest level against committed goldens,
// pixel for pixel; and, at both levels, its frame of the road layers alone
// against GDAL rasterising the same OSM ways into the frame's rectangle.  The device root holds the
// Liechtenstein set the compiler writes and the configuration folder of tools/cfgimages and the UI font.
//
// The goldens show what the data set has: when the compiler writes more
// layers they change on purpose; regenerate them with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R mapdemo_tests
// A mismatch leaves the picture drawn as <build>/test-output/mapdemo_<name>_err.png
// and a difference picture (changed pixels red over a grey copy of the
// golden) as mapdemo_<name>_diff.ppm.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"
#include "DemoDeviceRoot.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/tools/mapdemo/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

/* The OSM extract the data set is built from (the one tools/mapmaker/make-demo
 * reads); empty when there is none. */
std::string Extract() {
  const std::string path = std::string(CORVANE_DATA_DIR) + "/osm/liechtenstein-2013-08-03.osm.pbf";
  return std::filesystem::exists(path) ? path : std::string();
}

bool MakeDeviceRoot(const std::string& scratch) { return mapdemotest::MakeDemoDeviceRoot(scratch); }

/* The shot <dir>/<name>.png against the golden mapdemo_<name>.png. */
void ExpectGolden(const std::string& dir, const std::string& name) {
  ExpectMatchesGolden(dir + "/" + name + ".png", kData + "mapdemo_" + name + ".png", kOutput, "mapdemo_" + name);
}

/* Runs the demo with a key script and extra options; true on exit code 0. */
bool RunDemo(const std::string& dir, const std::string& script, const std::vector<std::string>& options) {
  WriteTextFile(dir + "/keys.txt", script);
  std::vector<std::string> argv = {kBin + "/mapdemo", "--headless", "--keys", dir + "/keys.txt"};
  argv.insert(argv.end(), options.begin(), options.end());
  Child demo;
  return demo.Start(argv, {"CORVANE_DEVICE_ROOT=" + dir + "/device"}) && demo.Wait(120000) == 0;
}

TEST(MapDemo, ZoomAndPanOverVaduzMatchTheGoldens) {
  ScratchDir scratch("mapdemo_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDeviceRoot(dir));
  // Start at level 8, pan east and back, take the medium shot; zoom in to
  // level 1 (the closest), pan south, take the closest shot.
  std::string script = "wait 300\npress RIGHT\npress LEFT\nwait 200\nshot " + dir + "/medium.png\n";
  for (int i = 0; i < 7; ++i) script += "press PRIOR\n";
  script += "press DOWN\nwait 200\nshot " + dir + "/closest.png\nquit\n";
  ASSERT_TRUE(RunDemo(dir, script, {"--level", "8"}));

  for (const char* name : {"medium", "closest"}) ExpectGolden(dir, name);
}

/* Over Vaduz at level 7 with the cursor on: a followed track route, then
 * the straight guide line to Schaan and Triesen, each with the grid in
 * degrees, minutes and seconds and the cursor tip. */
TEST(MapDemo, GuidanceOverlaysOverVaduzMatchTheGoldens) {
  ScratchDir scratch("mapdemo_guidance_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDeviceRoot(dir));
  ASSERT_TRUE(RunDemo(dir,
                      "wait 300\npress G\npress C\nwait 300\nshot " + dir + "/track_route.png\npress G\nwait 300\nshot " +
                          dir + "/guide_line.png\nquit\n",
                      {"--level", "7"}));
  for (const char* name : {"track_route", "guide_line"}) ExpectGolden(dir, name);
}

TEST(MapDemo, DesktopWindowShowsTheMapAndTakesKeys) {
  ScratchDir scratch("mapdemo_desktop_");
  const std::string dir = scratch, root = dir + "/device";
  ASSERT_TRUE(MakeDeviceRoot(dir));
  // Reference pictures from the headless backend: the start and one pan.
  const std::string first = dir + "/first.png", second = dir + "/second.png";
  ASSERT_TRUE(
      RunDemo(dir, "wait 300\nshot " + first + "\npress RIGHT\nwait 200\nshot " + second + "\nquit\n", {}));
  platform::Image wantFirst, wantSecond;
  ASSERT_TRUE(ReadPng(first, &wantFirst));
  ASSERT_TRUE(ReadPng(second, &wantSecond));

  VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start";
  Child demo;
  std::string why;
  const std::string id = screen.StartWithWindow(
      demo, {kBin + "/mapdemo", "--desktop", "--scale", "1"},
      {"CORVANE_DEVICE_ROOT=" + root, "ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"}, "mapdemo",
      60000, &why);
  ASSERT_FALSE(id.empty()) << why;
  const std::string grab = dir + "/grab.png";
  auto shows = [&](const platform::Image& want) { return screen.Shows(id, want, grab); };
  EXPECT_TRUE(WaitFor([&] { return shows(wantFirst); }, 60000)) << "the map is not shown";
  screen.PressKeys(id, "Right");
  EXPECT_TRUE(WaitFor([&] { return shows(wantSecond); }, 60000)) << "Right does not pan";
  screen.SendEscape(id);
  EXPECT_EQ(demo.Wait(60000), 0) << "Escape ends the program";
}

/* What the demo's --info file says of its last frame. */
struct FrameInfo {
  int left = 0, top = 0, right = 0, bottom = 0;  // 1e-5 degree
  std::map<int, int> widths;                     // shown road layer id -> width
};

bool ReadInfo(const std::string& path, FrameInfo* info) {
  std::ifstream in(path);
  std::string line;
  bool rect = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "rect")
      rect = static_cast<bool>(words >> info->left >> info->top >> info->right >> info->bottom);
    int map = 0, id = 0, width = 0;
    if (key == "layer" && words >> map >> id >> width && id >= 4 && id <= 10)
      info->widths[id] = std::max(info->widths[id], width);
  }
  return rect && !info->widths.empty();
}

/* The OSM highway values drawn on the display ids (rules/roads.tsv). */
std::vector<std::string> HighwaysOf(const std::map<int, int>& ids) {
  std::ifstream in(kSource + "/tools/mapmaker/rules/roads.tsv");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    std::string highway, cls, display;
    if (std::getline(cols, highway, '\t') && std::getline(cols, cls, '\t') &&
        std::getline(cols, display, '\t') && display != "-" && ids.count(std::atoi(display.c_str())))
      out.push_back(highway);
  }
  return out;
}

/* Whether mask has a set pixel within r (Chebyshev) of (x, y). */
bool Near(const std::vector<unsigned char>& mask, int w, int h, int x, int y, int r) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int u = x + dx, v = y + dy;
      if (u >= 0 && v >= 0 && u < w && v < h && mask[static_cast<size_t>(v) * w + u]) return true;
    }
  return false;
}

TEST(MapDemo, RoadLayersAgreeWithGdalRasterisingTheSameWays) {
  const std::string extract = Extract();
  if (extract.empty()) GTEST_SKIP() << "no OSM extract in " CORVANE_DATA_DIR "/osm";
  if (!Shell("command -v ogr2ogr >/dev/null && command -v gdal_rasterize >/dev/null"))
    GTEST_SKIP() << "GDAL's tools are not installed (gdal-bin)";
  ScratchDir scratch("mapdemo_gdal_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDeviceRoot(dir));
  const int w = 240, h = 320;
  for (int level : {8, 1}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string ours = dir + "/ours.png", info = dir + "/info.txt";
    ASSERT_TRUE(RunDemo(dir, "wait 200\nshot " + ours + "\nquit\n",
                        {"--level", std::to_string(level), "--layers", "4,5,6,7,8,9,10", "--info", info}));
    FrameInfo frame;
    ASSERT_TRUE(ReadInfo(info, &frame));

    // GDAL: the ways of the highway classes the frame shows, burnt into a
    // 240 x 320 raster over the frame's rectangle in degrees.
    std::string where, sep;
    for (const std::string& hw : HighwaysOf(frame.widths)) where += sep + "'" + hw + "'", sep = ",";
    char te[160];
    std::snprintf(te, sizeof te, "%.5f %.5f %.5f %.5f", frame.left / 1e5, frame.bottom / 1e5,
                  frame.right / 1e5, frame.top / 1e5);
    const std::string gpkg = dir + "/roads.gpkg", raster = dir + "/roads.bil";
    std::filesystem::remove(gpkg);
    ASSERT_TRUE(Shell("ogr2ogr -q -f GPKG " + gpkg + " " + extract + " lines -where \"highway IN (" + where +
                      ")\" -spat " + te + " 2>/dev/null"));
    ASSERT_TRUE(Shell("gdal_rasterize -q -burn 255 -ot Byte -of EHdr -ts 240 320 -te " + std::string(te) +
                      " -l lines " + gpkg + " " + raster));
    std::ifstream bil(raster, std::ios::binary);
    std::vector<unsigned char> gdal((std::istreambuf_iterator<char>(bil)), std::istreambuf_iterator<char>());
    ASSERT_EQ(gdal.size(), static_cast<size_t>(w * h));

    // Ours: every pixel not of the background (the most common colour).
    platform::Image img;
    ASSERT_TRUE(ReadPng(ours, &img));
    ASSERT_EQ(img.width(), w);
    std::map<uint32_t, int> counts;
    auto colour = [&](size_t p) {
      return static_cast<uint32_t>(img.rgba()[4 * p] | img.rgba()[4 * p + 1] << 8 |
                                   img.rgba()[4 * p + 2] << 16);
    };
    for (size_t p = 0; p < gdal.size(); ++p) ++counts[colour(p)];
    const uint32_t background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                  return a.second < b.second;
                                })->first;
    std::vector<unsigned char> mine(gdal.size());
    for (size_t p = 0; p < gdal.size(); ++p) mine[p] = colour(p) != background;

    int widest = 0;
    for (const auto& entry : frame.widths) widest = std::max(widest, entry.second + 1);  // with its casing
    int gdalRoad = 0, gdalCovered = 0, ourRoad = 0, ourNear = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t p = static_cast<size_t>(y) * w + x;
        if (gdal[p]) {
          ++gdalRoad;
          gdalCovered += Near(mine, w, h, x, y, 1);
        }
        if (mine[p]) {
          ++ourRoad;
          ourNear += Near(gdal, w, h, x, y, widest / 2 + 1);
        }
      }
    ASSERT_GT(gdalRoad, 100);
    ASSERT_GT(ourRoad, 100);
    const double found = static_cast<double>(gdalCovered) / gdalRoad,
                 placed = static_cast<double>(ourNear) / ourRoad;
    std::printf("level %d: %.1f %% of GDAL's %d road pixels meet ours, %.1f %% of our %d lie near GDAL's\n",
                level, 100 * found, gdalRoad, 100 * placed, ourRoad);
    EXPECT_GE(found, 0.90);
    EXPECT_GE(placed, 0.85);
  }
}

}  // namespace

namespace {

/* The colour of pixel (x, y) of a PNG as 0xBBGGRR; 0xFFFFFFFF when it
 * cannot be read. */
uint32_t PixelOf(const std::string& png, int x, int y) {
  platform::Image img;
  if (!ReadPng(png, &img) || x >= img.width() || y >= img.height()) return 0xFFFFFFFFu;
  const size_t p = static_cast<size_t>(y) * img.width() + x;
  return static_cast<uint32_t>(img.rgba()[4 * p] | img.rgba()[4 * p + 1] << 8 | img.rgba()[4 * p + 2] << 16);
}

}  // namespace

/* Relation 77, a forest south-east of Balzers whose four inner ways the
 * extract lacks, is drawn from its outer way 385 (tagged as a forest too)
 * at 3.4, 13.5 and 50 m a pixel (levels 6, 9 and 12): the forest layer
 * alone covers the middle of the frame over it, where a layer the set does
 * not have leaves the background. */
TEST(MapDemo, ForestOfAnIncompleteMultipolygonIsDrawnAtEveryLevel) {
  ScratchDir scratch("mapdemo_forest_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDeviceRoot(dir));
  const std::string center = "953200,4705968";
  for (int level : {6, 9, 12}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string forest = dir + "/forest.png", none = dir + "/none.png";
    ASSERT_TRUE(RunDemo(dir, "wait 200\nshot " + forest + "\nquit\n",
                        {"--no-user", "--center", center, "--level", std::to_string(level), "--layers", "102"}));
    ASSERT_TRUE(RunDemo(dir, "wait 200\nshot " + none + "\nquit\n",
                        {"--no-user", "--center", center, "--level", std::to_string(level), "--layers", "250"}));
    const uint32_t background = PixelOf(none, 120, 160);
    ASSERT_NE(background, 0xFFFFFFFFu);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        EXPECT_NE(PixelOf(forest, 120 + dx, 160 + dy), background) << "pixel " << 120 + dx << "," << 160 + dy;
  }
}
