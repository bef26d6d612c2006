// mapdemo's search panel headless with a key script on the Liechtenstein
// set: Q opens it, the initials S, V and X are typed and X taken back (the
// count of names and the letters that can follow shown), Enter searches
// around Vaduz and lists the first page with distances, the first result
// centred with its marker, Down centres the next; each frame against a
// committed golden pixel for pixel.  Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R mapdemo_search_tests
// A mismatch leaves the picture drawn as <build>/test-output/mapdemo_search_<name>_err.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DemoDeviceRoot.h"
#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/tools/mapdemo/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

TEST(MapDemoSearch, TypedInitialsAndTheFirstPageMatchTheGoldens) {
  ScratchDir scratch("mapdemo_search_");
  const std::string dir = scratch;
  ASSERT_TRUE(mapdemotest::MakeDemoDeviceRoot(dir));
  WriteTextFile(dir + "/keys.txt", "wait 300\npress Q\npress S\npress V\npress X\nwait 50\nshot " + dir +
                                       "/none.png\npress BACK\nwait 50\nshot " + dir +
                                       "/typed.png\npress RETURN\nwait 300\nshot " + dir +
                                       "/listed.png\npress DOWN\nwait 300\nshot " + dir +
                                       "/next.png\npress ESCAPE\nwait 300\nshot " + dir +
                                       "/closed.png\nquit\n");
  const std::string out = Capture("CORVANE_DEVICE_ROOT=" + dir + "/device " + kBin +
                                  "/mapdemo --headless --keys " + dir + "/keys.txt 2>&1");
  EXPECT_NE(out.find("search: SV, 6 results"), std::string::npos) << out;

  platform::Image none, typed, closed, next;
  ASSERT_TRUE(ReadPng(dir + "/none.png", &none));
  ASSERT_TRUE(ReadPng(dir + "/typed.png", &typed));
  EXPECT_GT(Mismatches(none, typed, 0), 20) << "a letter that no name follows with, then taken back";
  // Escape closes the panel, not the demo: the frame is the map alone.
  ASSERT_TRUE(ReadPng(dir + "/closed.png", &closed));
  ASSERT_TRUE(ReadPng(dir + "/next.png", &next));
  EXPECT_GT(Mismatches(closed, next, 0), 100);
  for (const char* name : {"typed", "listed", "next"})
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "mapdemo_search_" + name + ".png", kOutput,
                        std::string("mapdemo_search_") + name);
}

}  // namespace
