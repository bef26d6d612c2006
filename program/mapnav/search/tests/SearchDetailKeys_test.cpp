// The recent searches and the detail screen in the running program,
// headless on the demo device (compiled Liechtenstein set, manual clock,
// the replayed drive) with three records in history.dat
// (tests/data/seed_history.py), keypad keys only: from the main menu to
// "最近查找", newest first; the oldest one's detail (name, address,
// phone), "地图" with its marker, back to the list with the record now on
// top; "删除当前选择项" cancelled and confirmed; "导航" to a record.  A
// second boot shows the same records and leaves history.dat byte for byte;
// a third deletes them all ("没有记录", the delete entries disabled).
// Shots against goldens, rows through the key script's texts, history.dat
// read with Python at its field offsets.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneSearchDetail_keys
// A mismatch leaves the shot as <build>/test-output/history_<name>_err.png
// with a difference picture beside it.
#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../tests/DemoDevice.h"
#include "../../../tests/DesktopRun.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;
using programtest::ShotNames;
using programtest::WithShots;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/mapnav/search/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

using platform::testing::ReadAll;

// The rows' first texts of the result list in a texts file, in order.
std::vector<std::string> RowNames(const std::string& json) {
  std::vector<std::string> out;
  const size_t list = json.find("\"kind\":\"result-list\"");
  if (list == std::string::npos) return out;
  size_t at = json.find("\"rows\":[", list);
  if (at == std::string::npos) return out;
  at += 8;
  while (at < json.size() && json[at] == '[') {
    const size_t end = json.find('"', at + 2);
    out.push_back(json.substr(at + 2, end - at - 2));
    at = json.find("]", end);
    at = at == std::string::npos ? json.size() : at + 1;
    if (at < json.size() && json[at] == ',') ++at;
  }
  return out;
}

// Boot to the main menu, its search entry (the seventh), then "最近查找"
// (the fourth category).
const char kToRecent[] =
    "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\npress DOWN\npress RETURN\nwait 500\n";

std::string WithTexts(std::string script, const std::string& dir) {
  for (size_t at = script.find("texts "); at != std::string::npos; at = script.find("texts ", at + 1))
    script.insert(at + 6, dir + "/");
  return script;
}

TEST(SearchDetailKeys, RecentSearchesAndTheirDetailOnTheDemoDevice) {
  ScratchDir scratch("search_detail_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string root = dir + "/device";
  const std::string history = root + "/ResidentFlash/UserData/UserPOI/history.dat";
  std::filesystem::create_directories(root + "/ResidentFlash/UserData/UserPOI");
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kData + "seed_history.py " + history));

  const std::string first =
      std::string(kToRecent) +
      "shot recent\ntexts recent.json\n"
      // The oldest one: its detail, the map, back.
      "press DOWN\npress DOWN\npress RETURN\nwait 500\nshot detail\ntexts detail.json\n"
      "press RETURN\nwait 1500\nshot map\npress F3\nwait 500\npress F3\nwait 500\n"
      "shot moved\ntexts moved.json\n"
      // Delete the current one: cancelled (F3), then confirmed (the box
      // opens on its last button, Cancel).  The menu opens on none of its
      // delete entries: Down picks the first.
      "press F4\nwait 300\nshot recent-menu\npress DOWN\npress RETURN\nwait 300\nshot ask\npress F3\n"
      "wait 300\ntexts cancelled.json\npress F4\nwait 300\npress DOWN\npress RETURN\nwait 300\n"
      "press LEFT\npress RETURN\nwait 300\ntexts deleted.json\n"
      // "导航" to the newest record left.
      "press RETURN\nwait 500\npress RIGHT\npress RETURN\nwait 2000\nshot navigating\n"
      "press F7\n";
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, WithShots(WithTexts(first, dir), dir, "history")), 0);

  EXPECT_EQ(RowNames(ReadAll(dir + "/recent.json")),
            (std::vector<std::string>{"丙镇", "乙餐馆", "甲加油站"}));
  const std::string detail = ReadAll(dir + "/detail.json");
  for (const char* shown : {"\"甲加油站\"", "Landstrasse 1", "075 111 22", "\"地图\"", "\"导航\""})
    EXPECT_NE(detail.find(shown), std::string::npos) << shown << " in " << detail;
  // The chosen one moved to the top; cancel keeps all, OK deletes the
  // current (top) one.
  EXPECT_EQ(RowNames(ReadAll(dir + "/moved.json")), (std::vector<std::string>{"甲加油站", "丙镇", "乙餐馆"}));
  EXPECT_EQ(RowNames(ReadAll(dir + "/cancelled.json")),
            (std::vector<std::string>{"甲加油站", "丙镇", "乙餐馆"}));
  EXPECT_EQ(RowNames(ReadAll(dir + "/deleted.json")), (std::vector<std::string>{"丙镇", "乙餐馆"}));

  // The file as Python reads it at the field offsets, oldest first.
  const std::string py =
      "import struct,sys\nd=open(sys.argv[1],'rb').read()\nn=struct.unpack_from('<H',d,10)[0]\n"
      "print(n,len(d))\nt=lambda b:b.split(b'\\0')[0].decode('cp936')\n"
      "for i in range(n):\n r=d[256+176*i:432+176*i]\n"
      " print(*struct.unpack_from('<ii',r,0),*struct.unpack_from('<iI',r,12),t(r[32:46]),t(r[46:111]),"
      "t(r[111:175]),sep='|')\n";
  WriteTextFile(dir + "/read.py", py);
  EXPECT_EQ(
      Capture("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + dir + "/read.py " + history),
      "2 608\n4714250|952300|14|40962|075 333 44|乙餐馆|Staedtle 5\n4714600|952700|-1|4294967295||丙镇|");

  // A new boot: the same records, history.dat untouched.
  const std::string bytes = ReadAll(history);
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir,
                                     WithTexts(std::string(kToRecent) + "texts again.json\npress F7\n", dir)),
            0);
  EXPECT_EQ(RowNames(ReadAll(dir + "/again.json")), (std::vector<std::string>{"丙镇", "乙餐馆"}));
  EXPECT_EQ(ReadAll(history), bytes) << "byte for byte";

  // A third: delete all, the empty list and its disabled entries.
  const std::string third =
      std::string(kToRecent) +
      "press F4\nwait 300\npress DOWN\npress DOWN\npress RETURN\nwait 300\npress LEFT\npress RETURN\nwait 300\n"
      "shot empty\ntexts empty.json\npress F4\nwait 300\nshot empty-menu\npress F3\n"
      "wait 300\npress F7\n";
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, WithShots(WithTexts(third, dir), dir, "history")), 0);
  EXPECT_TRUE(RowNames(ReadAll(dir + "/empty.json")).empty());
  EXPECT_FALSE(std::filesystem::exists(history));

  std::vector<std::string> shots = ShotNames(first);
  for (const std::string& s : ShotNames(third)) shots.push_back(s);
  // The browse page's speed cell shows the trip statistics' last sample,
  // taken on their own thread once a second: on the manual clock it may be
  // the fix of that second or of the one before, so its value is not
  // compared.
  auto speedValue = [](int x, int y) { return x < 120 && y >= 290; };
  // Navigating, the line's end at the vehicle may be a pixel on, as the
  // route's first fix and the shot meet.
  auto atTheVehicle = [&](int x, int y) { return speedValue(x, y) || (x >= 105 && x < 135 && y >= 195 && y < 222); };
  for (const std::string& shot : shots)
    ExpectMatchesGolden(dir + "/history-" + shot + ".png", kData + "history_" + shot + ".png", kOutput,
                        "history_" + shot,
                        shot == "navigating" ? std::function<bool(int, int)>(atTheVehicle)
                                             : std::function<bool(int, int)>(speedValue));
}

// The same keys in the desktop window (SDL2 under Xvfb) show the headless
// pictures: the recent searches, a record's detail and the menu of the
// list.  Both runs stand on the manual clock after the first wait, so only
// the keys change the screen.  Skipped where Xvfb cannot start.
TEST(SearchDetailKeysDesktop, WindowShowsTheHeadlessPictures) {
  ScratchDir scratch("search_detail_desktop_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string root = dir + "/device";
  std::filesystem::create_directories(root + "/ResidentFlash/UserData/UserPOI");
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kData + "seed_history.py " + root +
                    "/ResidentFlash/UserData/UserPOI/history.dat"));
  // Full backlight: the desktop window dims with the level.
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(root, fresh, std::filesystem::copy_options::recursive);

  const std::vector<programtest::WindowStep> steps = {
      {"recent", "press DOWN\npress DOWN\npress RETURN\npress DOWN\npress RETURN\nwait 500\n"},
      {"detail", "press DOWN\npress RETURN\nwait 500\n"},
      {"back", "press F3\nwait 500\n"},
      {"menu", "press F4\nwait 500\n"}};
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, programtest::StepsScript(steps, dir) + "press F7\n"), 0);
  programtest::ExpectWindowShowsSteps(steps, kBin, fresh, dir, kOutput, "search_detail_desktop");
}

}  // namespace
