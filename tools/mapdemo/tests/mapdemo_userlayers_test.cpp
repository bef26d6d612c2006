// mapdemo's user layers headless with a key script: the browse map over
// Vaduz with every user layer (waypoints, routes, tracks of make-userlayers),
// the same with the layers hidden, and the drive mode heading up with the
// live track the replay fed through the track manager, each against a
// committed golden pixel for pixel; the waypoints' whole names.  Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R mapdemo_userlayers_tests
// A mismatch leaves the picture drawn as <build>/test-output/mapdemo_user_<name>_err.png.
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
const std::string kData = kSource + "/tools/mapdemo/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

/* A device root with the demo data set, the configuration folder and the
 * user data of make-userlayers. */
bool MakeDeviceRoot(const std::string& scratch) {
  return mapdemotest::MakeDemoDeviceRoot(scratch, "li", false) &&
         Shell(kSource + "/tools/mapdemo/make-userlayers --device-root " + scratch + "/device >/dev/null");
}

TEST(MapDemoUserLayers, BrowseAndDriveFramesMatchTheGoldens) {
  if (!Shell("command -v ogr2ogr >/dev/null && command -v sqlite3 >/dev/null"))
    GTEST_SKIP() << "ogr2ogr or sqlite3 missing";
  ScratchDir scratch("mapdemo_user_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDeviceRoot(dir));
  // The waypoints carry their roads' whole names, the longer ones too.
  EXPECT_EQ(Capture("sqlite3 " + dir + "/device/ResidentFlash/UserData/User.data " +
                    "\"SELECT name FROM wpt WHERE name LIKE 'F%rst-Franz%'\""),
            "Fürst-Franz-Josef-Strasse");
  // All layers; waypoints, routes, tracks and live track hidden; all shown
  // again and the drive mode entered (40 fixes replayed), driven on by 10.
  const std::string script = "wait 300\nshot " + dir + "/all.png\npress 1\npress 2\npress 3\npress 4\nwait 100\nshot " +
                             dir + "/hidden.png\npress 1\npress 2\npress 3\npress 4\npress D\npress N\npress N\n" +
                             "wait 200\nshot " + dir + "/drive.png\nquit\n";
  WriteTextFile(dir + "/keys.txt", script);
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/mapdemo", "--headless", "--keys", dir + "/keys.txt", "--level", "8"},
                         {"CORVANE_DEVICE_ROOT=" + dir + "/device"}));
  ASSERT_EQ(demo.Wait(120000), 0);

  platform::Image all, hidden;
  ASSERT_TRUE(ReadPng(dir + "/all.png", &all));
  ASSERT_TRUE(ReadPng(dir + "/hidden.png", &hidden));
  EXPECT_GT(Mismatches(all, hidden, 0), 50) << "hiding the layers changes the frame";

  for (const char* name : {"all", "hidden", "drive"})
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "mapdemo_user_" + name + ".png", kOutput,
                        std::string("mapdemo_user_") + name);
}

}  // namespace
