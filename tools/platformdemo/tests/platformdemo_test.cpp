// End-to-end runs of platformdemo: headless with a key script against a
// golden screenshot, and on a virtual X server through the desktop backend.
//
// Regenerate the golden with CORVANE_UPDATE_GOLDEN=1; a mismatch leaves the
// picture the program drew as <build>/test-output/<name>_err.png (never in
// the source tree).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/tools/platformdemo/tests/data/";
// Pictures of failed comparisons, in the build tree.
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

// Used as a printf format by Script(), so its one %s takes the screenshot path and a literal
// percent sign would have to be doubled. The 1200 wait outlasts the one-second fill, so the bar is
// at rest when the shot is taken. Keys appear in three spellings: bare name, VK_ name and hex
// code.
const char kScript[] =
    "# the progress bar fills in 1 s; then move the marker and switch colours\n"
    "wait 1200\n"
    "press RIGHT\n"
    "press RIGHT\n"
    "press VK_UP\n"
    "press 0x0D\n"
    "shot %s\n"
    "quit\n";

// The buffer holds 511 characters and snprintf cuts off the rest. The fixed text takes under 150,
// and a path too long for the remainder would lose the closing quit line first.
std::string Script(const std::string& shot) {
  char buf[512];
  std::snprintf(buf, sizeof buf, kScript, shot.c_str());
  return buf;
}

TEST(PlatformDemo, HeadlessKeyScriptMatchesGolden) {
  ScratchDir scratch("platformdemo_");
  const std::string dir = scratch;
  std::string shot = dir + "/keys.png", script = dir + "/keys.txt";
  WriteTextFile(script, Script(shot));
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/platformdemo", "--headless", "--keys", script}, {}));
  // The child has to finish before its screenshot is read, hence ASSERT rather than EXPECT.
  ASSERT_EQ(demo.Wait(60000), 0);

  platform::Image got, want;
  ASSERT_TRUE(ReadPng(shot, &got)) << got.error();
  EXPECT_EQ(got.width(), 240);
  EXPECT_EQ(got.height(), 320);
  std::string golden = kData + "platformdemo_keys.png";
  // Only the variable's presence counts, so even CORVANE_UPDATE_GOLDEN=0 rewrites the golden. The
  // copy comes before the golden is read, so an update run compares the new picture with itself.
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
    std::ifstream src(shot, std::ios::binary);
    std::ofstream(golden, std::ios::binary) << src.rdbuf();
  }
  ASSERT_TRUE(ReadPng(golden, &want)) << "missing golden " << golden << " (CORVANE_UPDATE_GOLDEN=1 writes it)";
  int bad = Mismatches(got, want, 0);
  if (bad != 0) {
    std::filesystem::create_directories(kOutput);
    std::ifstream src(shot, std::ios::binary);
    std::ofstream(kOutput + "platformdemo_keys_err.png", std::ios::binary) << src.rdbuf();
  }
  EXPECT_EQ(bad, 0) << "see " << kOutput << "platformdemo_keys_err.png";
}

TEST(PlatformDemo, BadKeyScriptIsRefused) {
  ScratchDir scratch("platformdemo_");
  const std::string dir = scratch;
  WriteTextFile(dir + "/bad.txt", "press NOSUCHKEY\n");
  Child demo;
  ASSERT_TRUE(demo.Start({kBin + "/platformdemo", "--headless", "--keys", dir + "/bad.txt"}, {}));
  EXPECT_EQ(demo.Wait(30000), 1);
}

TEST(PlatformDemo, DesktopWindowShowsPatternAndTakesKeys) {
  ScratchDir scratch("platformdemo_");
  const std::string dir = scratch;
  // Reference pictures from the headless backend: before and after one key.
  std::string before = dir + "/before.png", after = dir + "/after.png";
  // Both pictures come from one run, so they differ by a single RIGHT press.
  WriteTextFile(dir + "/ref.txt", "wait 1200\nshot " + before + "\npress RIGHT\nshot " + after + "\nquit\n");
  {
    Child ref;
    ASSERT_TRUE(ref.Start({kBin + "/platformdemo", "--headless", "--keys", dir + "/ref.txt"}, {}));
    ASSERT_EQ(ref.Wait(60000), 0);
  }
  platform::Image wantBefore, wantAfter;
  ASSERT_TRUE(ReadPng(before, &wantBefore));
  ASSERT_TRUE(ReadPng(after, &wantAfter));

  // The headless reference run above is still checked on machines where the display cannot start.
  VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start";

  Child demo;
  std::string why;
  // Leak detection is off so that a leak report cannot change the exit code checked at the end.
  const std::string id = screen.StartWithWindow(demo, {kBin + "/platformdemo", "--desktop", "--scale", "1"},
                                                {"ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"},
                                                "platformdemo", 60000, &why);
  ASSERT_FALSE(id.empty()) << why;
  std::string grab = dir + "/grab.png";
  auto shows = [&](const platform::Image& want) { return screen.Shows(id, want, grab); };
  // Polling allows for start-up and the filling bar. The key goes out only after this wait, or it
  // could arrive before the first pattern was seen. EXPECT lets the test carry on after a
  // mismatch, so Escape is still sent.
  EXPECT_TRUE(WaitFor([&] { return shows(wantBefore); }, 60000)) << "test pattern not shown";
  screen.PressKeys(id, "Right");
  EXPECT_TRUE(WaitFor([&] { return shows(wantAfter); }, 60000)) << "key not taken";
  screen.SendEscape(id);
  EXPECT_EQ(demo.Wait(60000), 0) << "Escape ends the program";
}

}  // namespace
