// mapdemo's straight-line navigation headless with a key script: along the
// five-point line of make-userlayers while its drivesim walk plays, at the
// start, when the first route point is reached and at arrival, and to the
// cursor's point, each against a committed golden pixel for pixel (the
// overlay's two lines, the position and the status lines).  Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R mapdemo_line_tests
// A mismatch leaves the picture drawn as <build>/test-output/mapdemo_line_<name>_err.png.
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

TEST(MapDemoLine, StartRoutePointArrivalAndCursorMatchTheGoldens) {
  if (!Shell("command -v ogr2ogr >/dev/null && command -v sqlite3 >/dev/null"))
    GTEST_SKIP() << "ogr2ogr or sqlite3 missing";
  ScratchDir scratch("mapdemo_line_");
  const std::string dir = scratch;
  ASSERT_TRUE(mapdemotest::MakeDemoDeviceRoot(dir, "li", true));
  ASSERT_TRUE(Shell(kSource + "/tools/mapdemo/make-userlayers --device-root " + dir + "/device >/dev/null"));
  // Each W walks up to the next event: the first half minute, the first
  // route point, then on to arrival (the walk's events in order: points 1
  // to 4 reached or nearer, then arrival at the fifth).
  std::string script = "wait 300\npress P\npress W\nwait 100\nshot " + dir + "/start.png\npress W\nwait 100\nshot " +
                       dir + "/point.png\n";
  for (int i = 0; i < 14; ++i) script += "press W\n";
  // Then stopped (P again), the cursor on at the middle of the map and a
  // straight line to it from the walk's start, walked on once.
  script += "wait 100\nshot " + dir + "/arrived.png\npress P\npress C\npress S\npress W\nwait 100\nshot " + dir +
            "/cursor.png\nquit\n";
  WriteTextFile(dir + "/keys.txt", script);
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/mapdemo", "--headless", "--keys", dir + "/keys.txt", "--level", "6"},
                         {"CORVANE_DEVICE_ROOT=" + dir + "/device"}));
  ASSERT_EQ(demo.Wait(120000), 0);

  for (const char* name : {"start", "point", "arrived", "cursor"})
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "mapdemo_line_" + name + ".png", kOutput,
                        std::string("mapdemo_line_") + name);
}

}  // namespace
