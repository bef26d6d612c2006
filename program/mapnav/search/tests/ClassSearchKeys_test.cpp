// The class search in the running program, headless on the demo device
// (the compiled Liechtenstein set, manual clock, a receiver replaying a fix
// standing in Vaduz), keypad keys only: from the search menu "加油站",
// "出口" (layers 17-19) and "城市" each list at once what
// tests/data/poi_oracle.py works out from the compiler's dump for the
// fix, names in order and the distance and direction texts formatted from
// the oracle's positions.  A petrol station's and a town's detail write
// history.dat (read with Python at the field offsets).  The towns' name
// view ("按名称查询") offers no initials button, the petrol stations' does;
// a town typed on the keypad lists that town alone.  Shots against
// goldens; the same keys in the desktop window under Xvfb show the
// headless pictures.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneClassSearch_keys
// A mismatch leaves <build>/test-output/class_<name>_err.png and a
// difference picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../../../tests/DemoDevice.h"
#include "../../../tests/DesktopRun.h"
#include "StillDevice.h"
#include "../../../userscreens/tests/KeypadEntry.h"
#include "CResultListCtrl.h"
#include "SearchRows.h"
#include "platform/Cp936.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;
using nlohmann::json;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kSet = CORVANE_TEST_SEARCH_LI;
const std::string kData = kSource + "/program/mapnav/search/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";
// Where the replayed receiver stands (47.141 N, 9.521 E), 1e-5 degree:
// the reference point of every list here.
const sde::ST_GEO_PTXY kNear{952100, 4714100};

using platform::testing::ReadAll;

json ReadJson(const std::string& path) {
  json j = json::parse(ReadAll(path), nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << path;
  return j;
}

const json* FirstOfKind(const json& node, const std::string& kind) {
  if (node.is_discarded()) return nullptr;
  if (node["kind"] == kind) return &node;
  if (node.contains("children"))
    for (const json& child : node["children"])
      if (const json* found = FirstOfKind(child, kind)) return found;
  return nullptr;
}

// The oracle's rows ([name, x, y, class]) for one query around the fix.
json Oracle(const std::string& dir, const std::string& kind, const json& key) {
  WriteTextFile(dir + "/queries.json",
                json::array({{{"kind", kind}, {"key", key}, {"near", {kNear.x, kNear.y}}}}).dump());
  const json answer = json::parse(
      Capture("/usr/bin/python3 " + kData + "poi_oracle.py " + kSet + "/dump.json " + dir + "/queries.json"),
      nullptr, false);
  EXPECT_FALSE(answer.is_discarded());
  return answer.is_discarded() ? json::array() : answer["rows"];
}

// The list of a texts file equals the oracle's rows: names in order, the
// distance and direction texts formatted from the oracle's positions.
void ExpectListMatches(const json& shown, const json& want) {
  const json* list = FirstOfKind(shown, "result-list");
  ASSERT_NE(list, nullptr);
  const json rows = list->contains("rows") ? (*list)["rows"] : json::array();
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const json& w = want[i];
    CResultRow row;
    FillRowPlace(row, kNear, sde::ST_GEO_PTXY{w[1].get<int>(), w[2].get<int>()}, L"", false);
    // A town's row shows the place, what it lies in on its second line.
    std::wstring place, within;
    SplitPlaceName(platform::Utf8ToWide(w[0].get<std::string>()), place, within);
    const std::string shownName = rows[i][0].get<std::string>();
    EXPECT_TRUE(shownName == w[0].get<std::string>() || shownName == platform::WideToUtf8(place))
        << "row " << i << ": " << shownName << " for " << w[0].get<std::string>();
    EXPECT_EQ(rows[i][2].get<std::string>(), platform::WideToUtf8(row.text[2])) << "row " << i;
    EXPECT_EQ(rows[i][3].get<std::string>(), platform::WideToUtf8(row.text[3])) << "row " << i;
  }
}

// The demo device with the still receiver and the compiled set.
std::string Device(const std::string& dir) { return searchtest::StillDevice(dir, kSet, kData, kSource, kBin); }

std::string Keys(const char* key, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string("press ") + key + "\n";
  return out;
}

TEST(ClassSearchKeys, ClassesListTheOracleAtOnceAndTheirDetailWritesTheHistory) {
  ScratchDir scratch("class_keys_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  // The rows this process formats read the device's unit settings.
  setenv("CORVANE_DEVICE_ROOT", root.c_str(), 1);

  const json fuel = Oracle(dir, "class", "16");
  const json exits = Oracle(dir, "layers", json::array({17, 18, 19}));
  const json towns = Oracle(dir, "towns", "");
  ASSERT_GT(fuel.size(), 3u);
  ASSERT_GT(towns.size(), 3u);
  // The nearest petrol station with a name: its row's detail.
  int named = -1;
  // A POI with a name of its own (one without shows its class name, "加油站").
  for (size_t i = 0; i < fuel.size() && named < 0; ++i)
    if (!fuel[i][0].get<std::string>().empty() && fuel[i][0].get<std::string>() != "加油站") named = static_cast<int>(i);
  ASSERT_GE(named, 0);
  // A town typed by name: the last part of the nearest town's name.
  const std::string nearest = towns[0][0].get<std::string>();
  const std::string townName = nearest.substr(nearest.rfind(' ') + 1);
  json typedTowns = json::array();
  for (const json& t : towns)
    if (t[0].get<std::string>().find(townName) != std::string::npos) typedTowns.push_back(t);

  keypadtest::KeypadEntry keypad;
  const std::string t = "texts " + dir + "/";
  // Boot, the main menu's search entry; the grid is 3 wide: "加油站" is
  // category 7, "出口" 8, "城市" 2.
  std::string script = "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\n";
  script += "press DOWN\npress DOWN\npress RIGHT\npress RETURN\nwait 3000\nshot fuel\n" + t + "fuel.json\n";
  script += "press F4\nwait 300\npress RETURN\nwait 300\nshot fuel-by-name\n" + t +
            "fuel-by-name.json\npress F3\nwait 300\n";
  script += Keys("DOWN", named) + "press RETURN\nwait 500\nshot fuel-detail\n" + t + "fuel-detail.json\n";
  script += "press F3\nwait 500\npress F3\nwait 500\n";
  script += "press RIGHT\npress RETURN\nwait 3000\nshot exits\n" + t + "exits.json\npress F3\nwait 500\n";
  script += "press UP\npress UP\npress RETURN\nwait 3000\nshot towns\n" + t + "towns.json\n";
  script += "press RETURN\nwait 500\n" + t + "town-detail.json\npress F3\nwait 500\n";
  script += "press F4\nwait 300\npress RETURN\nwait 300\nshot towns-by-name\n" + t + "towns-by-name.json\n";
  script += "press RETURN\nwait 300\npress F2\npress F2\n";
  script += keypad.Type(townName.substr(0, 1));
  script += "press F1\n";
  script += keypad.Type(townName.substr(1));
  script +=
      "press F3\nwait 300\npress RIGHT\npress RETURN\nwait 3000\nshot town-typed\n" + t + "town-typed.json\n";
  EXPECT_EQ(
      programtest::RunHeadless(kBin, root, dir, programtest::WithShots(script + "press F7\n", dir, "class")),
      0);

  {
    SCOPED_TRACE("加油站");
    ExpectListMatches(ReadJson(dir + "/fuel.json"), fuel);
  }
  {
    SCOPED_TRACE("出口: none in this set, 没有记录 at once");
    ExpectListMatches(ReadJson(dir + "/exits.json"), exits);
  }
  {
    SCOPED_TRACE("城市");
    ExpectListMatches(ReadJson(dir + "/towns.json"), towns);
  }
  {
    SCOPED_TRACE("a town typed by name: " + townName);
    ExpectListMatches(ReadJson(dir + "/town-typed.json"), typedTowns);
  }
  // The name views: the petrol stations' offers the initials, the towns'
  // does not.
  const std::string fuelByName = ReadAll(dir + "/fuel-by-name.json");
  const std::string townsByName = ReadAll(dir + "/towns-by-name.json");
  EXPECT_NE(fuelByName.find("\"简拼查找\""), std::string::npos) << fuelByName;
  EXPECT_EQ(townsByName.find("\"简拼查找\""), std::string::npos) << townsByName;
  EXPECT_NE(townsByName.find("\"查找\""), std::string::npos) << townsByName;

  const std::string detail = ReadAll(dir + "/fuel-detail.json");
  for (const std::string& shown : {"\"" + fuel[named][0].get<std::string>() + "\"", std::string("\"地图\"")})
    EXPECT_NE(detail.find(shown), std::string::npos) << shown << " in " << detail;
  // A town's detail names the place (what it lies in apart).
  EXPECT_NE(ReadAll(dir + "/town-detail.json").find("\"" + townName + "\""), std::string::npos);

  // history.dat, oldest first: the petrol station (its layer in the id
  // field), then the town (a place: id -1).
  const std::string py =
      "import struct,sys\nd=open(sys.argv[1],'rb').read()\nn=struct.unpack_from('<H',d,10)[0]\n"
      "print(n,len(d))\nt=lambda b:b.split(b'\\0')[0].decode('cp936')\n"
      "for i in range(n):\n r=d[256+176*i:432+176*i]\n"
      " print(*struct.unpack_from('<ii',r,0),struct.unpack_from('<i',r,12)[0],t(r[46:111]),sep='|')\n";
  WriteTextFile(dir + "/read.py", py);
  std::ostringstream want;
  want << "2 608\n"
       << fuel[named][2].get<int>() << "|" << fuel[named][1].get<int>() << "|"
       << 0x10000 + fuel[named][3].get<int>() << "|" << fuel[named][0].get<std::string>() << "\n"
       << towns[0][2].get<int>() << "|" << towns[0][1].get<int>() << "|-1|" << nearest;
  EXPECT_EQ(Capture("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + dir + "/read.py " + root +
                    "/ResidentFlash/UserData/UserPOI/history.dat"),
            want.str());

  for (const std::string& shot : programtest::ShotNames(script))
    ExpectMatchesGolden(dir + "/class-" + shot + ".png", kData + "class_" + shot + ".png", kOutput,
                        "class_" + shot);
  unsetenv("CORVANE_DEVICE_ROOT");
}

// The same keys in the desktop window (SDL2 under Xvfb) show the headless
// pictures: the search menu, the petrol stations, a row's detail and the
// list again.  The list is complete once shown, so nothing moves once the
// clock stands after the first wait.  Skipped where Xvfb cannot start.
TEST(ClassSearchKeysDesktop, WindowShowsTheHeadlessPictures) {
  ScratchDir scratch("class_desktop_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  // Full backlight: the desktop window dims with the level.
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(root, fresh, std::filesystem::copy_options::recursive);
  const std::vector<programtest::WindowStep> steps = {
      {"menu", "press DOWN\npress DOWN\npress RETURN\nwait 500\n"},
      {"fuel", "press DOWN\npress DOWN\npress RIGHT\npress RETURN\nwait 3000\n"},
      {"detail", "press DOWN\npress DOWN\npress RETURN\nwait 500\n"},
      {"back", "press F3\nwait 500\n"}};
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, programtest::StepsScript(steps, dir) + "press F7\n"), 0);
  programtest::ExpectWindowShowsSteps(steps, kBin, fresh, dir, kOutput, "class_desktop");
}

}  // namespace
