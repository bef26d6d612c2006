// icondemo headless with a key script: one screenshot per page against its
// golden; and its desktop window on a virtual X server showing what the
// headless run shows.  The device root holds the Liechtenstein set the
// compiler writes and the configuration folder's images of tools/cfgimages.
//
// Regenerate the goldens with CORVANE_UPDATE_GOLDEN=1; a mismatch leaves the
// picture the program drew as <build>/test-output/<name>_err.png.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Imaging.h"
#include "platform/testing/MadeOnce.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/tools/icondemo/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

/* A device root with the demo data set and the configuration folder. */
bool MakeDeviceRoot(const std::string& scratch) {
  const std::string root = scratch + "/device";
  return platform::testing::CopyCompiledMap("--profile li", root + "/SDMMC/Map") &&
         platform::testing::CopyMadeFolder(platform::testing::ConfigurationImages(), root + "/APP/cfg2");
}

TEST(IconDemo, EveryPageMatchesItsGolden) {
  ScratchDir scratch("icondemo_");
  const std::string root = std::string(scratch) + "/device";
  ASSERT_TRUE(MakeDeviceRoot(scratch));

  const std::string dir = scratch;
  const char* pages[] = {"icons", "vehicles", "junction"};
  std::string script = "wait 300\n";
  for (int i = 0; i < 3; ++i) script += std::string(i ? "press RETURN\nwait 200\n" : "") + "shot " + dir + "/" + pages[i] + ".png\n";
  script += "quit\n";
  WriteTextFile(dir + "/keys.txt", script);
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/icondemo", "--headless", "--keys", dir + "/keys.txt"},
                         {"CORVANE_DEVICE_ROOT=" + root}));
  ASSERT_EQ(demo.Wait(60000), 0);

  for (const char* page : pages)
    ExpectMatchesGolden(dir + "/" + page + ".png", kData + "icondemo_" + page + ".png", kOutput,
                        std::string("icondemo_") + page);
}

TEST(IconDemo, DesktopWindowShowsThePagesAndTakesKeys) {
  ScratchDir scratch("icondemo_");
  const std::string dir = scratch, root = dir + "/device";
  ASSERT_TRUE(MakeDeviceRoot(scratch));
  // Reference pictures from the headless backend: the first page and the next.
  const std::string first = dir + "/first.png", second = dir + "/second.png";
  WriteTextFile(dir + "/ref.txt", "wait 300\nshot " + first + "\npress RETURN\nwait 200\nshot " + second + "\nquit\n");
  {
    Child ref;
    ASSERT_TRUE(ref.Start({kBin + "/icondemo", "--headless", "--keys", dir + "/ref.txt"}, {"CORVANE_DEVICE_ROOT=" + root}));
    ASSERT_EQ(ref.Wait(60000), 0);
  }
  platform::Image wantFirst, wantSecond;
  ASSERT_TRUE(ReadPng(first, &wantFirst));
  ASSERT_TRUE(ReadPng(second, &wantSecond));

  VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start";

  Child demo;
  std::string why;
  const std::string id = screen.StartWithWindow(
      demo, {kBin + "/icondemo", "--desktop", "--scale", "1"},
      {"CORVANE_DEVICE_ROOT=" + root, "ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"},
      "icondemo", 60000, &why);
  ASSERT_FALSE(id.empty()) << why;
  const std::string grab = dir + "/grab.png";
  auto shows = [&](const platform::Image& want) { return screen.Shows(id, want, grab); };
  EXPECT_TRUE(WaitFor([&] { return shows(wantFirst); }, 60000)) << "the icon page is not shown";
  screen.PressKeys(id, "Return");
  EXPECT_TRUE(WaitFor([&] { return shows(wantSecond); }, 60000)) << "Enter does not turn the page";
  screen.SendEscape(id);
  EXPECT_EQ(demo.Wait(60000), 0) << "Escape ends the program";
}

}  // namespace
