// mapdemo headless over the li-a4 variant of the Liechtenstein set: the
// whole country at a wide scale, where the overview layer (data.a4) draws
// the country, rivers, railways, boundaries and place names over the
// coarse display file, against a committed golden screenshot, pixel for
// pixel.  Regenerate on purpose with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R mapdemo_tests
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"
#include "DemoDeviceRoot.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kGolden = kSource + "/tools/mapdemo/tests/data/mapdemo_overview.png";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

TEST(MapDemoOverview, WholeCountryAtAWideScaleMatchesTheGolden) {
  ScratchDir scratch("mapdemo_a4_");
  const std::string dir = scratch, root = dir + "/device";
  ASSERT_TRUE(mapdemotest::MakeDemoDeviceRoot(dir, "li-a4"));

  const std::string shot = dir + "/overview.png";
  WriteTextFile(dir + "/keys.txt", "wait 400\nshot " + shot + "\nquit\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/mapdemo", "--headless", "--keys", dir + "/keys.txt", "--level", "13", "--center",
                          "955400,4715900"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(120000), 0);

  ExpectMatchesGolden(shot, kGolden, kOutput, "mapdemo_overview");
}

}  // namespace
