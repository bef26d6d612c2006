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
// - Both scripts in the desktop window (SDL2 under Xvfb), every key typed
//   there at the platform time the headless run saw it: the window shows
//   each shot and writes each texts file of the headless run.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneAddrSearch_keys
// A mismatch leaves the shot as <build>/test-output/addr_<name>_err.png
// with a difference picture beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../../tests/DemoDevice.h"
#include "../../../tests/DesktopRun.h"
#include "../../../tests/ScreenTexts.h"
#include "StillDevice.h"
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

// Searches run on their own thread: each waits 3 s of the manual clock
// (at least 0.9 s of real time) before the screen is read.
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

// The demo device with the still receiver and the compiled set.
std::string Device(const std::string& dir) { return searchtest::StillDevice(dir, kSet, kData, kSource, kBin); }

int RunProgram(const std::string& dir, const std::string& root, const std::string& script) {
  return programtest::RunHeadless(kBin, root, dir, script);
}

void ExpectShots(const std::string& dir, const std::string& script, const std::string& prefix) {
  for (const std::string& shot : ShotNames(script)) {
    const std::string name = prefix + "-" + shot;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "addr_" + name + ".png", kOutput, "addr_" + name);
  }
}

// The rows of the list a texts file shows, against the oracle's answer.
void ExpectRows(const std::string& dir, const std::string& texts, const std::string& query) {
  SCOPED_TRACE(texts + ": " + query);
  const std::vector<std::string> want = Oracle(query);
  EXPECT_FALSE(want.empty());
  EXPECT_EQ(Rows(dir + "/" + texts), want);
}

using platform::testing::ReadAll;

// A named level: the level's button, "查询指定…", the name typed on the
// keypad (its first letter in capitals), the entry closed, the list.
// fromStart: the entry's first opening in the run (its mode the default
// one), else it is still in small letters from the last name.
std::string Named(keypadtest::KeypadEntry& keypad, const std::string& name, bool fromStart) {
  // One KeypadEntry call a statement: it follows the panel's focus.
  std::string out = "press RETURN\nwait 300\npress DOWN\npress RETURN\nwait 300\n";
  out += fromStart ? "press F2\npress F2\n" : "press F2\n";
  out += keypad.Type(name.substr(0, 1));
  out += "press F1\n";
  out += keypad.Type(name.substr(1));
  return out + "press F3\nwait 3000\n";
}

// The address search's key script (shots by name, texts files into dir,
// no power-off): "<城市>" before an area asks for the area; the area list,
// shown again without a new search; the cities, all and by a typed name;
// the municipality's streets, all and by a typed name; its house numbers,
// all, the number 0 and a present number, the number entry cancelled with
// F3; another city resets the street and the number; a house number's
// detail and "导航".
std::string AddressScript(const std::string& dir) {
  keypadtest::KeypadEntry keypad;
  const std::string t = "texts " + dir + "/";
  std::string script = std::string(kToSearchMenu) + kToAddress + "shot start\n";
  script +=
      "press DOWN\npress RETURN\nwait 300\nshot need-area\n" + t + "need-area.json\npress RETURN\nwait 300\n";
  script += "press UP\npress RETURN\nwait 3000\nshot areas\n" + t +
            "areas.json\npress RETURN\nwait 500\nshot area\n";
  script += "press RETURN\nwait 500\n" + t + "areas-again.json\npress F3\nwait 300\n";
  script += "press DOWN\npress RETURN\nwait 300\npress RETURN\nwait 3000\n" + t +
            "cities.json\npress F3\nwait 300\n";
  script +=
      Named(keypad, "Schaan", true) + "shot city-named\n" + t + "cities-named.json\npress RETURN\nwait 500\n";
  // "查询全部街道": every street of the municipality, then closed.
  script += "press RETURN\nwait 300\npress RETURN\nwait 3000\n" + t + "streets.json\npress F3\nwait 300\n";
  script += Named(keypad, "Land", false) + t + "streets-named.json\npress RETURN\nwait 500\nshot street\n";
  script +=
      "press DOWN\npress RETURN\nwait 300\npress RETURN\nwait 3000\nshot numbers\n" + t + "numbers.json\n";
  script += "press F3\nwait 300\n";
  // Another city (Vaduz, the seventh of the list): street and number reset;
  // then Schaan and its street again.
  script += "press UP\npress UP\npress RETURN\nwait 300\npress RETURN\nwait 3000\n" + Keys("DOWN", 6) +
            "press RETURN\nwait 500\nshot reset\n" + t + "reset.json\n";
  script += Named(keypad, "Schaan", false) + "press RETURN\nwait 500\n";
  script += Named(keypad, "Land", false) + "press RETURN\nwait 500\npress DOWN\n";
  const std::string numberEntry = "press RETURN\nwait 300\npress DOWN\npress RETURN\nwait 300\n";
  script += numberEntry + "shot number-entry\npress RETURN\npress F3\nwait 500\nshot number-cancelled\n" + t +
            "number-cancelled.json\n";
  script +=
      numberEntry + "press RETURN\npress RETURN\nwait 3000\n" + t + "numbers-0.json\npress F3\nwait 300\n";
  script += numberEntry + "press RETURN\npress LEFT\n" + Keys("UP", 7) +
            "press RETURN\nwait 3000\nshot numbers-7\n" + t + "numbers-7.json\n";
  // "7" (the second row): its detail, then "导航" to it.
  script += "press DOWN\npress RETURN\nwait 1000\nshot detail\n" + t + "detail.json\n";
  script += "press RIGHT\npress RETURN\nwait 2000\n" + t + "navigate.json\n";
  return script;
}

// The crossing search's key script (as above): "<街道2>" before "<街道1>"
// asks for street 1; a street by a typed name, its crossings nearest
// first, the crossings shown again by "<街道2>" without a new search, and a
// crossing's detail.  city, street: the names typed.
std::string CrossingScript(const std::string& dir, const std::string& city = "Schaan",
                           const std::string& street = "Land") {
  keypadtest::KeypadEntry keypad;
  const std::string t = "texts " + dir + "/";
  std::string script = std::string(kToSearchMenu) + kToCrossing + "shot start\n";
  script += "press RETURN\nwait 3000\npress RETURN\nwait 500\npress DOWN\n";
  script += Named(keypad, city, true) + "press RETURN\nwait 500\n";
  script += "press DOWN\npress RETURN\nwait 300\nshot need-street1\n" + t +
            "need-street1.json\npress RETURN\nwait 300\n";
  script += "press UP\n" + Named(keypad, street, false) + "press RETURN\nwait 500\n";
  script +=
      "press DOWN\npress RETURN\nwait 3000\nshot crossings\n" + t + "crossings.json\npress F3\nwait 300\n";
  script += "press RETURN\nwait 500\n" + t + "crossings-again.json\n";
  script += "press RETURN\nwait 1000\nshot detail\n" + t + "detail.json\n";
  return script;
}

}  // namespace

// The address search: "<城市>" before an area asks for the area; the area
// list, shown again without a new search; the cities, all and by a typed
// name; the municipality's streets, all and by a typed name; its house numbers, all, the number 0
// and a present number, the number entry cancelled with F3; another city
// resets the street and the number; a house number's detail and "导航".
TEST(AddrSearchKeys, AddressSearchWalksItsLevels) {
  ScratchDir scratch("addr_keys_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  const std::string script = AddressScript(dir);
  EXPECT_EQ(RunProgram(dir, root, WithShots(script + "press F7\n", dir, "address")), 0);

  EXPECT_NE(ReadAll(dir + "/need-area.json").find("\"请选择地区\""), std::string::npos);
  ExpectRows(dir, "areas.json", "provinces");
  EXPECT_EQ(Rows(dir + "/areas-again.json"), Rows(dir + "/areas.json"));
  ExpectRows(dir, "cities.json", "cities 900000");
  ExpectRows(dir, "cities-named.json", "cities 900000 Schaan");
  {
    // Every street of Schaan: the search's first page, which is the start
    // of the oracle's list (the rest would come with later pages).
    SCOPED_TRACE("all streets");
    const std::vector<std::string> shown = Rows(dir + "/streets.json");
    std::vector<std::string> want = Oracle("roads 900103 " + kNear);
    ASSERT_FALSE(shown.empty());
    ASSERT_LE(shown.size(), want.size());
    want.resize(shown.size());
    EXPECT_EQ(shown, want);
  }
  ExpectRows(dir, "streets-named.json", "roads 900103 " + kNear + " Land");
  ExpectRows(dir, "numbers.json", "numbers 900103 Landstrasse");
  ExpectRows(dir, "numbers-0.json", "numbers 900103 Landstrasse 0");
  ExpectRows(dir, "numbers-7.json", "numbers 900103 Landstrasse 7");
  // Cancelled: the entry hidden, no list, the street kept.
  const std::string cancelled = ReadAll(dir + "/number-cancelled.json");
  EXPECT_EQ(cancelled.find("decimal"), std::string::npos);
  EXPECT_NE(cancelled.find("\"Landstrasse\""), std::string::npos);
  const std::string reset = ReadAll(dir + "/reset.json");
  EXPECT_NE(reset.find("- Vaduz\""), std::string::npos);
  EXPECT_NE(reset.find("\"<街道>\""), std::string::npos);
  EXPECT_NE(reset.find("\"<号码>\""), std::string::npos);
  EXPECT_NE(ReadAll(dir + "/detail.json").find("\"7\""), std::string::npos) << "the chosen house number";
  // The navigation page (its picture waits on the route calculation, so
  // only its texts are checked): navigating to "7".
  const std::string navigate = ReadAll(dir + "/navigate.json");
  EXPECT_NE(navigate.find("\"texts\":[\"导航\"]"), std::string::npos) << navigate;
  EXPECT_NE(navigate.find("\"目的地\",\"7\""), std::string::npos) << navigate;
  ExpectShots(dir, script, "address");
}

// The crossing search: "<街道2>" before "<街道1>" asks for street 1; a
// street by a typed name, its crossings nearest first, the crossings
// shown again by "<街道2>" without a new search, and a crossing's detail.
TEST(AddrSearchKeys, CrossingSearchListsTheCrossingsOfAStreet) {
  ScratchDir scratch("addr_cross_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  const std::string script = CrossingScript(dir);
  EXPECT_EQ(RunProgram(dir, root, WithShots(script + "press F7\n", dir, "crossing")), 0);

  EXPECT_NE(ReadAll(dir + "/need-street1.json").find("\"请选择街道1\""), std::string::npos);
  ExpectRows(dir, "crossings.json", "crossings 900103 Landstrasse " + kNear);
  EXPECT_EQ(Rows(dir + "/crossings-again.json"), Rows(dir + "/crossings.json"));
  const std::vector<std::string> crossings = Rows(dir + "/crossings.json");
  ASSERT_FALSE(crossings.empty());
  EXPECT_EQ(Rows(dir + "/detail.json"), std::vector<std::string>{crossings[0]})
      << "the first crossing's detail";
  ExpectShots(dir, script, "crossing");
}

// Street names longer than twenty characters reach the screen whole: the
// street chosen ("Fürst-Franz-Josef-Strasse", by the typed "Franz") on its
// level's button, and its crossings ("Josef Rheinberger Strasse" among
// them) in the list.
TEST(AddrSearchKeys, LongStreetNamesAreShownWhole) {
  ScratchDir scratch("addr_long_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  std::string script = CrossingScript(dir, "Vaduz", "Franz");
  // The screen again after the crossings' list is closed.
  const size_t back = script.find("press RETURN\nwait 500\ntexts ");
  ASSERT_NE(back, std::string::npos);
  script.insert(back, "texts " + dir + "/chosen.json\n");
  EXPECT_EQ(RunProgram(dir, root, WithShots(script + "press F7\n", dir, "long")), 0);
  const std::string chosen = ReadAll(dir + "/chosen.json");
  EXPECT_NE(chosen.find("\"texts\":[\"Fürst-Franz-Josef-Strasse\"]"), std::string::npos) << chosen;
  ExpectRows(dir, "crossings.json", "crossings 900106 Fürst-Franz-Josef-Strasse " + kNear);
  const std::vector<std::string> rows = Rows(dir + "/crossings.json");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Josef Rheinberger Strasse"), rows.end());
}

// A map folder whose search file failed its checks (data.s1 cut in half):
// the address screen names it in its list, as the POI screens do, instead
// of every level finding nothing without a word.
TEST(AddrSearchKeys, DamagedSearchFileIsNamed) {
  ScratchDir scratch("addr_damaged_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  std::string s1;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/SDMMC/Map")) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (name == "data.s1") s1 = entry.path().string();
  }
  ASSERT_FALSE(s1.empty());
  std::filesystem::resize_file(s1, std::filesystem::file_size(s1) / 2);
  // The start-up report names the file first; OK closes it.
  const std::string script = "wait 3000\ntexts " + dir + "/box.json\npress RETURN\nwait 500\n" +
                             std::string(kToSearchMenu).substr(std::string("wait 3000\n").size()) + kToAddress +
                             "shot start\ntexts " + dir + "/start.json\n";
  EXPECT_EQ(RunProgram(dir, root, WithShots(script + "press F7\n", dir, "damaged")), 0);
  const std::string box = ReadAll(dir + "/box.json");
  EXPECT_NE(box.find("data.s1"), std::string::npos) << box;
  const std::string shown = ReadAll(dir + "/start.json");
  EXPECT_NE(shown.find("搜索数据文件损坏：data.s1"), std::string::npos) << shown;
}

// The cities of the first area, many of which differ only towards their
// end ("Li- Wahlkreis Oberland- Triesen" and "...- Triesenberg"): no two
// rows on the page draw the same text or the same pixels.
TEST(AddrSearchKeys, CityRowsOnScreenReadApart) {
  ScratchDir scratch("addr_apart_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  const std::string script = std::string(kToSearchMenu) + kToAddress +
                             "press RETURN\nwait 3000\npress RETURN\nwait 500\n"
                             "press DOWN\npress RETURN\nwait 300\npress RETURN\nwait 3000\nshot cities\ntexts " +
                             dir + "/cities.json\n";
  EXPECT_EQ(RunProgram(dir, root, WithShots(script + "press F7\n", dir, "apart")), 0);
  const std::string json = ReadAll(dir + "/cities.json");
  ASSERT_FALSE(json.empty());
  // The result list's rows and where each drew its ink.
  const nlohmann::json texts = nlohmann::json::parse(json);
  std::vector<const nlohmann::json*> todo = {&texts};
  const nlohmann::json* list = nullptr;
  while (!todo.empty() && !list) {
    const nlohmann::json* node = todo.back();
    todo.pop_back();
    if ((*node)["kind"] == "result-list") list = node;
    if (node->contains("children"))
      for (const auto& c : (*node)["children"]) todo.push_back(&c);
  }
  ASSERT_NE(list, nullptr) << json;
  std::vector<std::string> rows;
  for (const auto& row : (*list)["rows"]) rows.push_back(row[0].get<std::string>());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Li- Wahlkreis Oberland- Triesen"), rows.end()) << json;
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Li- Wahlkreis Oberland- Triesenberg"), rows.end()) << json;
  ASSERT_TRUE(list->contains("drawn")) << json;
  const auto& drawn = (*list)["drawn"];
  ASSERT_GE(drawn.size(), 8u) << "a page of rows";
  platform::Image shot;
  ASSERT_TRUE(ReadPng(dir + "/apart-cities.png", &shot));
  // The pixels of a row's ink box, row by row.
  auto ink = [&](const nlohmann::json& d) {
    std::vector<uint8_t> out;
    for (int y = d[2].get<int>(); y < d[4].get<int>(); ++y)
      for (int x = d[1].get<int>(); x < d[3].get<int>(); ++x) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(shot.width()) + static_cast<size_t>(x)) * 4;
        out.insert(out.end(), shot.rgba().begin() + static_cast<long>(at), shot.rgba().begin() + static_cast<long>(at) + 3);
      }
    return out;
  };
  for (size_t i = 0; i < drawn.size(); ++i)
    for (size_t j = i + 1; j < drawn.size(); ++j) {
      const std::string a = drawn[i][0].get<std::string>(), b = drawn[j][0].get<std::string>();
      EXPECT_NE(a, b) << "two rows draw the same text";
      EXPECT_NE(ink(drawn[i]), ink(drawn[j])) << "\"" << a << "\" and \"" << b << "\" draw the same pixels";
    }
}

// The city and the street lists show where the keys act: after each Down
// and Up the row drawn selected (texts dump and screenshot) is the row
// Return then chooses, which the address screen shows in its field.
TEST(AddrSearchKeys, CityAndStreetListsShowTheRowTheKeysActOn) {
  ScratchDir scratch("addr_walk_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  const std::vector<std::string> moves = {"DOWN", "DOWN", "UP"};
  const std::vector<int> rows = {1, 2, 1};
  std::filesystem::create_directories(dir + "/cities");
  std::filesystem::create_directories(dir + "/streets");
  // The first area, then all its cities; after the city, all its streets.
  std::string script = std::string(kToSearchMenu) + kToAddress + "press RETURN\nwait 3000\npress RETURN\nwait 500\n";
  script += "press DOWN\npress RETURN\nwait 300\npress RETURN\nwait 3000\n" +
            programtest::WalkScript(dir + "/cities", moves) + "press RETURN\nwait 500\ntexts " + dir + "/city.json\n";
  script += "press RETURN\nwait 300\npress RETURN\nwait 3000\n" + programtest::WalkScript(dir + "/streets", moves) +
            "press RETURN\nwait 500\ntexts " + dir + "/street.json\npress F7\n";
  ASSERT_EQ(RunProgram(dir, root, script), 0);
  for (const char* level : {"cities", "streets"}) {
    SCOPED_TRACE(level);
    const programtest::ListState list = programtest::ExpectWalkShown(dir + "/" + level, rows);
    ASSERT_TRUE(list.found);
    ASSERT_LT(static_cast<size_t>(list.current), list.names.size());
    const std::string chosen = dir + (std::string(level) == "cities" ? "/city.json" : "/street.json");
    const std::string name = list.names[static_cast<size_t>(list.current)];
    EXPECT_NE(programtest::OwnTexts(chosen).find(name), std::string::npos) << name << " not in " << ReadAll(chosen);
  }
}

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
      "press UP\npress UP\npress UP\npress RETURN\n",                      // the areas
      "press RETURN\n",                                                    // choose, open, confirm
      "press DOWN\npress RETURN\npress RETURN\n",                          // all cities
      "press DOWN\npress RETURN\n",                                        // another row: resets below
      "press DOWN\npress DOWN\npress RETURN\npress RETURN\n",              // all streets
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

// Both key scripts, every step of them, in the desktop window (SDL2 under
// Xvfb): each first runs headless on a fresh copy of the device, then in
// the window on another copy, its keys typed there at the clock's same
// moments; each shot must show in the window and each texts file be the
// same.  Skipped where Xvfb cannot start.
TEST(AddrSearchKeysDesktop, WindowFollowsTheKeyScripts) {
  ScratchDir scratch("addr_desktop_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  // Full backlight: the desktop window dims with the level.
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const struct {
    const char* name;
    std::string (*script)(const std::string&);
  } searches[] = {{"address", AddressScript},
                  {"crossing", [](const std::string& d) { return CrossingScript(d); }}};
  for (const auto& search : searches) {
    SCOPED_TRACE(search.name);
    const std::string headless = dir + "/" + search.name + "-headless",
                      window = dir + "/" + search.name + "-window";
    for (const std::string& run : {headless, window}) {
      std::filesystem::create_directories(run);
      std::filesystem::copy(root, run + "/device", std::filesystem::copy_options::recursive);
    }
    const std::string script = WithShots(search.script(headless) + "press F7\n", headless, search.name);
    ASSERT_EQ(RunProgram(headless, headless + "/device", script), 0);
    programtest::ExpectWindowFollowsScript(script, kBin, window + "/device", window, kOutput,
                                           std::string("addr_") + search.name);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}
