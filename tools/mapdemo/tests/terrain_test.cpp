// mapdemo headless over the Jacksboro terrain file where it lies (Tennessee,
// outside the Liechtenstein set): with --terrain and the base map hidden
// (key B), relief, contours and their labels at two scales against
// committed golden screenshots, pixel for pixel.  Regenerate on purpose with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R mapdemo_tests
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"
#include "DemoDeviceRoot.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/tools/mapdemo/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";
const char* kDem = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz";
// The middle of the Jacksboro file's extent, in 1e-5 degree.
const char* kCentre = "-8424584,3658958";

TEST(MapDemoTerrain, JacksboroWithoutTheBaseMapMatchesTheGoldens) {
  std::string dem = kDem;
  if (!std::filesystem::exists(dem)) dem = kBin + "/../deps" + kDem;
  if (!std::filesystem::exists(dem)) GTEST_SKIP() << "no Jacksboro DEM (python-matplotlib-data)";
  ScratchDir scratch("mapdemo_terrain_");
  const std::string dir = scratch, root = dir + "/device";
  // The map set gives the style file and its scale table; the terrain file
  // lies in the terrain folder the program falls back to.
  ASSERT_TRUE(mapdemotest::MakeDemoDeviceRoot(dir));
  std::filesystem::create_directories(root + "/ResidentFlash/additionmap");
  ASSERT_TRUE(Shell(kBin + "/mapmaker build --profile terrain --dem " + dem + " " + root +
                    "/ResidentFlash/additionmap/jacksboro.mimg >/dev/null 2>&1"));

  WriteTextFile(dir + "/keys.txt", "wait 300\npress B\nwait 300\nshot " + dir + "/wide.png\npress PRIOR\npress PRIOR\n"
                                   "wait 300\nshot " + dir + "/near.png\nquit\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/mapdemo", "--headless", "--keys", dir + "/keys.txt", "--level", "12", "--center", kCentre,
                          "--terrain", "\\ResidentFlash\\additionmap"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(120000), 0);

  for (const char* name : {"wide", "near"})
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "mapdemo_terrain_" + name + ".png", kOutput,
                        std::string("mapdemo_terrain_") + name);
}

}  // namespace
