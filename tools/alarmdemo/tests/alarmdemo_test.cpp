// End-to-end run of alarmdemo, headless with a key script: the walk enters
// the first alarm point, the question's box is compared with a golden
// screenshot and answered Yes, and the buzzer's request log shows the
// beeps.
//
// Regenerate the golden with CORVANE_UPDATE_GOLDEN=1; a mismatch leaves the
// picture as <build>/test-output/alarmdemo_box_err.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/tools/alarmdemo/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";
const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

using platform::testing::ReadAll;

TEST(AlarmDemo, HeadlessWalkAsksAtTheFirstPoint) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  ScratchDir scratch("alarmdemo_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  std::filesystem::create_directories(root + "/APP/cfg2");
  std::filesystem::create_directories(root + "/APP/Language");
  std::filesystem::copy_file(kFont, root + "/APP/cfg2/YH2312E.ttf");
  std::filesystem::copy_file(kBin + "/Respack.rpk", root + "/APP/Language/Respack.rpk");
  // The first point is entered on the walk's second fix, about a second
  // after the start; the box waits for its answer.
  WriteTextFile(dir + "/keys.txt", "wait 2500\nshot " + dir + "/box.png\npress LEFT\npress RETURN\nwait 500\nquit\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/alarmdemo", "--headless", "--device-root", root, "--keys", dir + "/keys.txt"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(60000), 0);

  const std::string log = ReadAll(root + "/Drivers/requests.log");
  EXPECT_NE(log.find("BKL1 0x220010 in=c8000000"), std::string::npos) << "no beep on entry:\n" << log;

  ExpectMatchesGolden(dir + "/box.png", kData + "alarmdemo_box.png", kOutput, "alarmdemo_box");
}

}  // namespace
