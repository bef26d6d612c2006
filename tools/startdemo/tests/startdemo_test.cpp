// End-to-end run of startdemo, headless with a key script: the splash, then
// a screenshot after each of the six start-up texts, compared with goldens;
// each text changes only the strip at the bottom, and a seventh Enter
// changes no pixel.  Chinese and English texts.
//
// Regenerate the goldens with CORVANE_UPDATE_GOLDEN=1; a mismatch leaves
// the picture as <build>/test-output/startdemo_<name>_err.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/tools/startdemo/tests/data/";
// Sits beside the binary directory: a binary directory of build/bin gives build/test-output/.
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";
const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const int kStripTop = 290;

// A failed ASSERT here returns from Compare only, so RunSteps goes on to the next picture and one
// run can report several bad goldens.
void Compare(const platform::Image& got, const std::string& shot, const std::string& name) {
  const std::string golden = kData + "startdemo_" + name + ".png";
  // Any value counts as set, even 0. The golden is overwritten before it is read back, so in this
  // mode the picture is compared with itself.
  if (std::getenv("CORVANE_UPDATE_GOLDEN"))
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
  platform::Image want;
  ASSERT_TRUE(ReadPng(golden, &want)) << "missing golden " << golden << " (CORVANE_UPDATE_GOLDEN=1 writes it)";
  const int bad = Mismatches(got, want, 0);
  if (bad != 0) {
    std::filesystem::create_directories(kOutput);
    std::filesystem::copy_file(shot, kOutput + "startdemo_" + name + "_err.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_EQ(bad, 0) << name << ": see " << kOutput;
}

// Pixels that differ between two pictures above the strip.
int ChangesAboveStrip(const platform::Image& a, const platform::Image& b) {
  // The predicate picks the pixels to leave out: row 289 is still compared, row 290 and below are
  // not.
  return Mismatches(a, b, 0, [](int, int y) { return y >= kStripTop; });
}

// The language argument only names the goldens, as in startdemo_zh1.png; what the program draws is
// chosen by the options in extra, so the two must agree.
void RunSteps(const std::string& language, const std::vector<std::string>& extra) {
  ScratchDir scratch("startdemo_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  std::filesystem::create_directories(root + "/APP/cfg2");
  // The copy takes the name under which startdemo opens its UI font, whatever font the host
  // supplies.
  std::filesystem::copy_file(kFont, root + "/APP/cfg2/YH2312E.ttf");
  // The language list (UTF-16LE): 0 Chinese, 1 English.
  std::filesystem::create_directories(root + "/APP/Language");
  const std::string list =
      "[Language]\r\nLanguageID=0\r\nLanguage_0=Respack.rpk|YH2312E.ttf\r\nLanguage_1=RespackEn.rpk|YH2312E.ttf\r\n";
  std::string utf16 = "\xFF\xFE";
  // A zero high byte after each character is valid UTF-16LE only while the list stays ASCII: 'L'
  // becomes 4C 00.
  for (char c : list) utf16 += std::string{c, '\0'};
  WriteTextFile(root + "/APP/Language/language.ini", utf16);
  std::string script = "wait 300\nshot " + dir + "/step0.png\n";
  // One Enter more than there are texts; stepN.png is the screen after N presses, and step0.png
  // the bare splash.
  for (int i = 1; i <= 7; ++i) script += "press RETURN\nwait 100\nshot " + dir + "/step" + std::to_string(i) + ".png\n";
  WriteTextFile(dir + "/keys.txt", script + "quit\n");
  std::vector<std::string> args = {kBin + "/startdemo", "--headless", "--device-root", root, "--keys",
                                   dir + "/keys.txt"};
  args.insert(args.end(), extra.begin(), extra.end());
  Child demo;
  ASSERT_TRUE(demo.Start(args, {"CORVANE_DEVICE_ROOT=" + root}));
  // startdemo exits with 3 when the key script had errors, so a zero status also vouches for the
  // script.
  ASSERT_EQ(demo.Wait(60000), 0);

  std::vector<platform::Image> shots(8);
  for (int i = 0; i <= 7; ++i)
    ASSERT_TRUE(ReadPng(dir + "/step" + std::to_string(i) + ".png", &shots[i])) << shots[i].error();
  for (int i = 1; i <= 6; ++i) {
    Compare(shots[i], dir + "/step" + std::to_string(i) + ".png", language + std::to_string(i));
    EXPECT_EQ(ChangesAboveStrip(shots[0], shots[i]), 0) << "text " << i << " drew outside its strip";
    // The first text has no earlier text to differ from; its golden covers it.
    if (i > 1) {
      EXPECT_GT(Mismatches(shots[i - 1], shots[i], 0), 0) << "text " << i << " looks like the one before";
    }
  }
  EXPECT_EQ(Mismatches(shots[6], shots[7], 0), 0) << "the seventh call changed the screen";
}

TEST(StartDemo, SixTextsOverTheSplashThenNothing) {
  // Without this check copy_file in RunSteps would throw on the missing font.
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  RunSteps("zh", {});
}

TEST(StartDemo, EnglishTexts) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "UI font not installed (fonts-wqy-microhei)";
  RunSteps("en", {"--english"});
}

}  // namespace
