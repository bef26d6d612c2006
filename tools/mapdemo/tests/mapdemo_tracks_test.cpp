// mapdemo's track keys headless with a key script: the track store's saved
// tracks shown, the recording track's live line grown over seven minutes of
// the walk log (make-userlayers: a walk of tools/drivesim), and following it
// back gone off the track on the walk's detour, each against a committed
// golden pixel for pixel.  Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R mapdemo_tracks_tests
// A mismatch leaves the picture drawn as <build>/test-output/mapdemo_track_<name>_err.png.
#include <gtest/gtest.h>

#include <filesystem>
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

TEST(MapDemoTracks, SavedRecordingAndFollowFramesMatchTheGoldens) {
  if (!Shell("command -v ogr2ogr >/dev/null && command -v sqlite3 >/dev/null"))
    GTEST_SKIP() << "ogr2ogr or sqlite3 missing";
  ScratchDir scratch("mapdemo_tracks_");
  const std::string dir = scratch;
  ASSERT_TRUE(mapdemotest::MakeDemoDeviceRoot(dir, "li", true));
  ASSERT_TRUE(Shell(kSource + "/tools/mapdemo/make-userlayers --device-root " + dir + "/device >/dev/null"));
  // The base frame; the saved tracks shown; seven minutes of the walk
  // recorded (the map follows the walker); following the recorded track
  // back, three minutes on: off the track on the detour.
  std::string script = "wait 300\nshot " + dir + "/base.png\npress T\nwait 100\nshot " + dir + "/saved.png\n";
  for (int i = 0; i < 7; ++i) script += "press K\n";
  script += "wait 100\nshot " + dir + "/grown.png\npress F\npress K\npress K\npress K\nwait 100\nshot " + dir +
            "/off.png\nquit\n";
  WriteTextFile(dir + "/keys.txt", script);
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/mapdemo", "--headless", "--no-user", "--keys", dir + "/keys.txt", "--level", "6"},
                         {"CORVANE_DEVICE_ROOT=" + dir + "/device"}));
  ASSERT_EQ(demo.Wait(120000), 0);

  platform::Image base, saved;
  ASSERT_TRUE(ReadPng(dir + "/base.png", &base));
  ASSERT_TRUE(ReadPng(dir + "/saved.png", &saved));
  EXPECT_GT(Mismatches(base, saved, 0), 100) << "the saved tracks change the frame";
  // The store imported the two GPX tracks of make-userlayers.
  EXPECT_TRUE(std::filesystem::exists(dir + "/device/SDMMC/Track/Achieve/mapdemo-saved-1.trk"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/device/SDMMC/Track/Achieve/mapdemo-saved-2.trk"));

  for (const char* name : {"saved", "grown", "off"})
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "mapdemo_track_" + name + ".png", kOutput,
                        std::string("mapdemo_track_") + name);
}

}  // namespace
