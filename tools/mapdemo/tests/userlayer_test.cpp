// mapdemo headless over Vaduz with --user-layer: named points with alarm
// circles, a line and a polygon with a hole drawn through the frame's
// user-layer registry, against a committed golden screenshot, pixel for
// pixel; and a malformed file refused with a message.  Regenerate on
// purpose with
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

TEST(MapDemoUserLayer, OverlayOverVaduzMatchesTheGolden) {
  ScratchDir scratch("mapdemo_user_");
  const std::string dir = scratch, root = dir + "/device";
  ASSERT_TRUE(mapdemotest::MakeDemoDeviceRoot(dir));

  const std::string shot = dir + "/user.png";
  WriteTextFile(dir + "/keys.txt", "wait 400\nshot " + shot + "\nquit\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/mapdemo", "--headless", "--keys", dir + "/keys.txt", "--level", "6", "--user-layer",
                          kData + "vaduz-user-layer.txt"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(120000), 0);

  ExpectMatchesGolden(shot, kData + "mapdemo_user_layer.png", kOutput, "mapdemo_user_layer");

  // A bad line ends the demo with the usage status before anything starts.
  WriteTextFile(dir + "/bad.txt", "point Rathaus 952150\n");
  Child refused;
  ASSERT_TRUE(refused.Start({kBin + "/mapdemo", "--headless", "--user-layer", dir + "/bad.txt"},
                        {"CORVANE_DEVICE_ROOT=" + root}));
  EXPECT_EQ(refused.Wait(60000), 2);
}

}  // namespace
