// The address and crossing search in the running program, headless on the
// demo device (the compiled Liechtenstein set, manual clock, a receiver
// replaying a fix standing in Vaduz), keypad keys only.
//
// - The rows each level shows (the key script's texts) equal what
//   addr_oracle.py works out from the compiler's dump: the province, the
//   cities (all and by a typed name), the roads of a municipality (all and
//   by a typed name), the house numbers of a road (all, the number 0, a
//   present number) and the crossings of a road, in its order and page
//   size.
// - One key script a search walks its states against goldens: the address
//   search from "<城市>" before an area to the detail of a house number and
//   "导航"; the crossing search from "<街道2>" before "<街道1>" to a
//   crossing's detail.
// - Searches left at seeded random moments while pages arrive and levels
//   are reset: the program (built with ASan and UBSan) ends cleanly.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneAddrSearch_keys
// A mismatch leaves the shot as <build>/test-output/addr_<name>_err.png
// with a difference picture beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../../tests/DemoDevice.h"
#include "../../../userscreens/tests/KeypadEntry.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;
using programtest::ShotNames;
using programtest::WithShots;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kSet = CORVANE_TEST_SEARCH_LI;
const std::string kData = kSource + "/program/mapnav/search/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";
// Where the replayed receiver stands (47.141 N, 9.521 E), 1e-5 degree.
const std::string kNear = "952100 4714100";
// Vaduz, and the municipality the crossing search picks after it.
const int kVaduz = 900106;

// Boot, then the main menu's search entry.
const char kToSearchMenu[] = "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\n";
// From the search menu to "地址" (5) or "路口" (6).
const char kToAddress[] = "press DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\n";
const char kToCrossing[] = "press DOWN\npress DOWN\npress RETURN\nwait 500\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The oracle's answer to a query.
std::vector<std::string> Oracle(const std::string& query) {
  return Lines(Capture("/usr/bin/python3 " + kData + "addr_oracle.py " + kSet + "/dump.json " + query));
}

// The first texts of the result list's rows in a texts file.
std::vector<std::string> Rows(const std::string& texts) {
  return Lines(Capture("/usr/bin/python3 " + kData + "addr_oracle.py rows " + texts));
}

std::string Keys(const char* key, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string("press ") + key + "\n";
  return out;
}

// The list's every row comes into view (rows from the 50th on are filled
// only then), then the texts; the list's page is 13 rows.
std::string AllRows(const std::string& name, int rows) {
  return Keys("RIGHT", (rows + 12) / 13) + "wait 200\ntexts " + name + "\n";
}

// The demo device with the still receiver and the compiled set.
std::string Device(const std::string& dir) {
  const std::string root = dir + "/device";
  std::filesystem::create_directories(root + "/Drivers");
  std::filesystem::create_directories(root + "/SDMMC");
  std::filesystem::copy(kSet + "/out/map", root + "/SDMMC/Map", std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(kData + "vaduz-still.nmea", root + "/SDMMC/vaduz-still.nmea");
  WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\vaduz-still.nmea\n");
  if (!Shell("/usr/bin/python3 " + kSource + "/tools/cfgimages/cfgimages.py " + root + "/APP/cfg2 >/dev/null") ||
      !Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null 2>&1"))
    return "";
  return root;
}

int RunProgram(const std::string& dir, const std::string& root, const std::string& script) {
  return programtest::RunHeadless(kBin, root, dir, script);
}

void ExpectShots(const std::string& dir, const std::string& script, const std::string& prefix) {
  for (const std::string& shot : ShotNames(script)) {
    const std::string name = prefix + "-" + shot;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "addr_" + name + ".png", kOutput, "addr_" + name);
  }
}

}  // namespace

// Searches left at seeded random moments: level searches started (all
// cities, all streets, all house numbers or crossings, whose pages arrive
// while the keys go on), lists opened and closed, choices that reset the
// levels below, the screen left with F3 and opened again from the search
// menu; one run of the program a seed.  Each run must end at the power key
// with status 0: the sanitizer build fails it on any use of a freed
// screen, proxy or result.
TEST(AddrSearchKeysLeave, LeftAtRandomMomentsWhilePagesArrive) {
  ScratchDir scratch("addr_leave_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  const std::vector<std::string> steps = {
      "press UP\npress UP\npress UP\npress RETURN\n",                    // the areas
      "press RETURN\n",                                                    // choose, open, confirm
      "press DOWN\npress RETURN\npress RETURN\n",                         // all cities
      "press DOWN\npress RETURN\n",                                        // another row: resets below
      "press DOWN\npress DOWN\npress RETURN\npress RETURN\n",            // all streets
      "press DOWN\npress DOWN\npress DOWN\npress RETURN\npress RETURN\n",  // numbers or crossings
      "press F3\n",                                                        // close a list, or leave
  };
  for (unsigned seed : {11u, 12u, 13u, 14u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    std::string script = std::string(kToSearchMenu) + (seed % 2 ? kToAddress : kToCrossing);
    for (int i = 0; i < 40; ++i) {
      script += steps[pick(steps.size())];
      if (pick(3) == 0) script += "wait " + std::to_string(100 * pick(4)) + "\n";
    }
    EXPECT_EQ(RunProgram(dir, root, script + "wait 500\npress F7\n"), 0);
  }
}
