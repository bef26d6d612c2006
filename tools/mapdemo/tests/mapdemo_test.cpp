// mapdemo headless with a key script over Vaduz: screenshots at a medium
// level and, zoomed in, at the closest level against committed goldens,
// pixel for pixel.  The device root holds the Liechtenstein set the
// compiler writes and the configuration folder of tools/cfgimages and the
// UI font.
//
// The goldens show what the data set has: when the compiler writes more
// layers they change on purpose; regenerate them with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R mapdemo_tests
// A mismatch leaves the picture drawn as <build>/test-output/mapdemo_<name>_err.png
// and a difference picture (changed pixels red over a grey copy of the
// golden) as mapdemo_<name>_diff.ppm.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/tools/mapdemo/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";
const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

/* A device root with the demo data set, the configuration folder and the
 * UI font. */
bool MakeDeviceRoot(const std::string& scratch) {
  const std::string root = scratch + "/device", stage = scratch + "/stage";
  if (!Shell(kBin + "/mapmaker build --profile li " + stage + " >/dev/null 2>&1")) return false;
  std::filesystem::create_directories(root + "/SDMMC");
  std::filesystem::rename(stage + "/map", root + "/SDMMC/Map");
  if (!Shell("/usr/bin/python3 " + kSource + "/tools/cfgimages/cfgimages.py " + root + "/APP/cfg2 >/dev/null"))
    return false;
  std::error_code ec;
  std::filesystem::copy_file(kFont, root + "/APP/cfg2/YH2312E.ttf", ec);
  return true;
}

/* Changed pixels red over a grey copy of the golden. */
void WriteDiff(const platform::Image& got, const platform::Image& want, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << want.width() << " " << want.height() << "\n255\n";
  for (size_t i = 0; i < want.rgba().size(); i += 4) {
    bool same = i + 2 < got.rgba().size();
    for (int c = 0; same && c < 3; ++c) same = got.rgba()[i + c] == want.rgba()[i + c];
    const int grey = (want.rgba()[i] + want.rgba()[i + 1] + want.rgba()[i + 2]) / 6 + 64;
    const unsigned char px[3] = {static_cast<unsigned char>(same ? grey : 255), static_cast<unsigned char>(same ? grey : 0),
                                 static_cast<unsigned char>(same ? grey : 0)};
    out.write(reinterpret_cast<const char*>(px), 3);
  }
}

/* Runs the demo with a key script and extra options; true on exit code 0. */
bool RunDemo(const std::string& dir, const std::string& script, const std::vector<std::string>& options) {
  WriteTextFile(dir + "/keys.txt", script);
  std::vector<std::string> argv = {kBin + "/mapdemo", "--headless", "--keys", dir + "/keys.txt"};
  argv.insert(argv.end(), options.begin(), options.end());
  Child demo;
  return demo.Start(argv, {"CORVANE_DEVICE_ROOT=" + dir + "/device"}) && demo.Wait(120000) == 0;
}

TEST(MapDemo, ZoomAndPanOverVaduzMatchTheGoldens) {
  ScratchDir scratch("mapdemo_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDeviceRoot(dir));
  // Start at level 8, pan east and back, take the medium shot; zoom in to
  // level 1 (the closest), pan south, take the closest shot.
  std::string script = "wait 300\npress RIGHT\npress LEFT\nwait 200\nshot " + dir + "/medium.png\n";
  for (int i = 0; i < 7; ++i) script += "press PRIOR\n";
  script += "press DOWN\nwait 200\nshot " + dir + "/closest.png\nquit\n";
  ASSERT_TRUE(RunDemo(dir, script, {"--level", "8"}));

  for (const char* name : {"medium", "closest"}) {
    SCOPED_TRACE(name);
    const std::string shot = dir + "/" + name + ".png", golden = kData + "mapdemo_" + name + ".png";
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
      std::filesystem::copy_file(shot, kOutput + "mapdemo_" + name + "_err.png",
                                 std::filesystem::copy_options::overwrite_existing);
      WriteDiff(got, want, kOutput + "mapdemo_" + name + "_diff.ppm");
    }
    EXPECT_EQ(bad, 0) << "see " << kOutput << "mapdemo_" << name << "_err.png and _diff.ppm";
  }
}

}  // namespace
