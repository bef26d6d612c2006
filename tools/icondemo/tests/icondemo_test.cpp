// icondemo headless with a key script: one screenshot per page against its
// golden.  The device root holds the Liechtenstein set the compiler writes
// and the configuration folder's images of tools/cfgimages.
//
// Regenerate the goldens with CORVANE_UPDATE_GOLDEN=1; a mismatch leaves the
// picture the program drew as <build>/test-output/<name>_err.png.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/tools/icondemo/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

TEST(IconDemo, EveryPageMatchesItsGolden) {
  ScratchDir scratch("icondemo_");
  const std::string root = std::string(scratch) + "/device";
  const std::string stage = std::string(scratch) + "/stage";
  ASSERT_TRUE(Shell(kBin + "/mapmaker build --profile li " + stage + " 2>/dev/null"));
  std::filesystem::create_directories(root + "/SDMMC");
  std::filesystem::rename(stage + "/map", root + "/SDMMC/Map");
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kSource + "/tools/cfgimages/cfgimages.py " + root + "/APP/cfg2 >/dev/null"));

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

  for (const char* page : pages) {
    SCOPED_TRACE(page);
    const std::string shot = dir + "/" + page + ".png", golden = kData + "icondemo_" + page + ".png";
    platform::Image got, want;
    ASSERT_TRUE(ReadPng(shot, &got)) << got.error();
    EXPECT_EQ(got.width(), 240);
    EXPECT_EQ(got.height(), 320);
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
      std::ifstream src(shot, std::ios::binary);
      std::ofstream(golden, std::ios::binary) << src.rdbuf();
    }
    ASSERT_TRUE(ReadPng(golden, &want)) << "missing golden " << golden << " (CORVANE_UPDATE_GOLDEN=1 writes it)";
    const int bad = Mismatches(got, want, 0);
    if (bad != 0) {
      std::filesystem::create_directories(kOutput);
      std::filesystem::copy_file(shot, kOutput + "icondemo_" + page + "_err.png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_EQ(bad, 0) << "see " << kOutput << "icondemo_" << page << "_err.png";
  }
}

}  // namespace
