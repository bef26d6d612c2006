// mapdemo's road navigation headless with a key script: the vehicle at
// Vaduz is navigated to the cursor put two pans away (H), driven on (J),
// into the first roundabout a second at a time (N), turned off its route
// (X) until the navigator re-routes, and driven on to the arrival.  The
// frames after the calculation, before the roundabout, inside it, after
// the re-route and at arrival are held against committed goldens pixel
// for pixel (the status lines with the guidance: state, icon code, road
// names, distances, tip text; the turn arrow at the manoeuvre); the state codes must come in order
// (calculation, guidance, a re-route with a second guidance, one arrival and nothing after it); and the
// speech stand-in's WAV files must be one per prompt spoken, the prompts those of the committed list.
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R mapdemo_road_tests
// (which rewrites the prompt list too).  A mismatch leaves the
// picture drawn as <build>/test-output/mapdemo_road_<name>_err.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DemoDeviceRoot.h"
#include "platform/testing/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/tools/mapdemo/tests/data/";
const std::string kOutput = fs::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

/* The values of the demo's "road: KIND VALUE" lines of one kind, in order. */
std::vector<std::string> Lines(const std::string& out, const std::string& kind) {
  std::vector<std::string> values;
  std::istringstream in(out);
  const std::string prefix = "road: " + kind + " ";
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) values.push_back(line.substr(prefix.size()));
  return values;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

/* The demo's output with the key script, the prompts written to <dir>/wav;
 * "rc=N" last. */
std::string RunDemo(const std::string& dir, const std::string& script) {
  fs::create_directories(dir + "/wav");
  WriteTextFile(dir + "/keys.txt", script);
  return Capture("CORVANE_SPEECH_DIR=" + dir + "/wav CORVANE_DEVICE_ROOT=" + dir + "/device " + kBin +
                 "/mapdemo --headless --keys " + dir + "/keys.txt 2>&1; echo rc=$?");
}

TEST(MapDemoRoad, CalculationRerouteAndArrivalMatchTheGoldensAndPrompts) {
  ScratchDir scratch("mapdemo_road_");
  const std::string dir = scratch;
  ASSERT_TRUE(mapdemotest::MakeDemoDeviceRoot(dir, "li", true));
  const std::string wavs = dir + "/wav";
  // The destination at the cursor, put two pans south and one west of
  // Vaduz; after the calculation, half a minute on (163 m before the
  // roundabout), 15 s on inside it, the excursion half a minute later (the
  // next J drives it until the re-route is installed), then on to arrival.
  std::string script = "wait 300\npress DOWN\npress DOWN\npress LEFT\npress C\npress H\nwait 100\nshot " +
                       dir + "/calculated.png\npress J\nwait 100\nshot " + dir + "/driving.png\n";
  for (int i = 0; i < 15; ++i) script += "press N\n";
  script += "wait 100\nshot " + dir + "/roundabout.png\npress J\npress X\npress J\nwait 100\nshot " + dir +
            "/rerouted.png\n";
  for (int i = 0; i < 8; ++i) script += "press J\n";
  script += "wait 100\nshot " + dir + "/arrived.png\nquit\n";
  const std::string out = RunDemo(dir, script);
  ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
  EXPECT_EQ((std::vector<std::string>{"951432,4713192"}), Lines(out, "destination")) << out;

  // Codes: calculating, guided, on the way, calculating again (the re-route),
  // guided again, and one arrival as the last code.
  const std::vector<std::string> codes = Lines(out, "code");
  ASSERT_GE(codes.size(), 5u) << out;
  EXPECT_EQ("9", codes.front()) << out;
  EXPECT_EQ("0", codes[1]) << out;
  const auto reroute = std::find(codes.begin() + 2, codes.end(), "9");
  ASSERT_NE(reroute, codes.end()) << "the excursion re-routes\n" << out;
  ASSERT_NE(reroute + 1, codes.end());
  EXPECT_EQ("0", *(reroute + 1)) << "the new route is guided\n" << out;
  EXPECT_EQ(1, std::count(codes.begin(), codes.end(), "3")) << out;
  EXPECT_EQ("3", codes.back()) << "nothing after the arrival\n" << out;
  EXPECT_FALSE(Lines(out, "progress").empty()) << "the calculation's progress shows\n" << out;

  // One WAV file per prompt spoken, numbered in order, each with samples.
  const std::vector<std::string> spoken = Lines(out, "speak");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(wavs)) {
    files.push_back(e.path().filename().string());
    EXPECT_GT(fs::file_size(e.path()), 44u) << e.path();
  }
  std::sort(files.begin(), files.end());
  ASSERT_EQ(spoken.size(), files.size()) << out;
  for (size_t i = 0; i < files.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "prompt-%04zu.wav", i + 1);
    EXPECT_EQ(name, files[i]);
  }
  const std::string expected = kData + "mapdemo_road_prompts.txt";
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
    std::string text;
    for (const std::string& p : spoken) text += p + "\n";
    WriteTextFile(expected, text);
  }
  EXPECT_EQ(ReadLines(expected), spoken) << out;

  for (const char* name : {"calculated", "driving", "roundabout", "rerouted", "arrived"})
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "mapdemo_road_" + name + ".png", kOutput,
                        std::string("mapdemo_road_") + name);
}

// A destination on a road cut off from the network: the calculation fails
// (10), the demo drives nothing and says nothing, and H ends the mode.
TEST(MapDemoRoad, UnreachableDestinationFailsQuietly) {
  ScratchDir scratch("mapdemo_road_cut_");
  const std::string dir = scratch;
  ASSERT_TRUE(mapdemotest::MakeDemoDeviceRoot(dir, "li", false));
  const std::string out = RunDemo(
      dir, "wait 300\npress UP\npress UP\npress RIGHT\npress H\npress J\npress X\npress J\npress H\nquit\n");
  ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
  EXPECT_EQ((std::vector<std::string>{"9", "10"}), Lines(out, "code")) << out;
  EXPECT_TRUE(Lines(out, "speak").empty()) << out;
  EXPECT_TRUE(fs::is_empty(dir + "/wav"));
}

}  // namespace
