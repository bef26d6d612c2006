// The detail screen and the recent searches in the running program,
// headless on the demo device (compiled Liechtenstein set, manual clock,
// the replayed drive), keypad keys only: from the main menu to the search
// menu, "加油站" and its first result's detail, "地图" with the marker, a
// second result from "餐饮", the recent searches newest first, a record
// moved to the top, "删除当前选择项" cancelled and confirmed, "导航" to a
// record.  A second boot shows the same records and leaves history.dat
// byte for byte; a third deletes them all ("没有记录", the delete entries
// disabled).  Shots against goldens, rows through the key script's texts,
// history.dat read with Python at its field offsets.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneSearchDetail_keys
// A mismatch leaves the shot as <build>/test-output/search_<name>_err.png
// with a difference picture beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../tests/DemoDevice.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;
using programtest::ShotNames;
using programtest::WithShots;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/mapnav/search/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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

// Boot to the main menu, then its search entry (the seventh).
const char kToSearch[] = "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\n";

TEST(SearchDetailKeys, DetailAndRecentSearchesOnTheDemoDevice) {
  ScratchDir scratch("search_detail_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir, kBin, kSource));
  const std::string root = dir + "/device";
  const std::string history = root + "/ResidentFlash/UserData/POI/history.dat";

  const std::string first = std::string(kToSearch) +
                            // "加油站" (row 3, column 2), its first result.
                            "press DOWN\npress DOWN\npress RIGHT\npress RETURN\nwait 1500\nshot petrol\n"
                            "texts petrol.json\npress RETURN\nwait 500\nshot detail\ntexts detail.json\n"
                            // "地图", back to the detail, the list, the menu.
                            "press RETURN\nwait 1500\nshot map\npress F3\nwait 500\ntexts detail-again.json\n"
                            "press F3\nwait 300\npress F3\nwait 300\n"
                            // "餐饮" (row 2, column 2), its second result.
                            "press UP\npress RETURN\nwait 1500\npress DOWN\npress RETURN\nwait 500\n"
                            "texts food.json\npress F3\nwait 300\npress F3\nwait 300\n"
                            // "最近查找" (row 2, column 1).
                            "press LEFT\npress RETURN\nwait 500\nshot recent\ntexts recent.json\n"
                            "press DOWN\npress RETURN\nwait 500\npress F3\nwait 500\nshot moved\ntexts moved.json\n"
                            // Delete the current one: cancelled, then confirmed.
                            "press F4\nwait 300\nshot recent-menu\npress RETURN\nwait 300\nshot ask\npress F3\n"
                            "wait 300\ntexts cancelled.json\npress F4\nwait 300\npress RETURN\nwait 300\n"
                            "press RETURN\nwait 300\ntexts deleted.json\n"
                            // "导航" to the record left.
                            "press RETURN\nwait 500\npress RIGHT\npress RETURN\nwait 2000\nshot navigating\n"
                            "press F7\n";
  auto withTexts = [&dir](std::string script) {
    for (size_t at = script.find("texts "); at != std::string::npos; at = script.find("texts ", at + 1))
      script.insert(at + 6, dir + "/");
    return script;
  };
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, WithShots(withTexts(first), dir, "search")), 0);

  const auto petrol = RowNames(ReadAll(dir + "/petrol.json"));
  ASSERT_FALSE(petrol.empty()) << ReadAll(dir + "/petrol.json");
  const std::string detail = ReadAll(dir + "/detail.json");
  EXPECT_NE(detail.find("\"" + petrol[0] + "\""), std::string::npos) << detail;
  EXPECT_NE(detail.find("\"地图\""), std::string::npos);
  EXPECT_NE(detail.find("\"导航\""), std::string::npos);
  const auto food = RowNames(ReadAll(dir + "/food.json"));
  ASSERT_GE(food.size(), 2u);

  // Newest first; the older one chosen moves to the top; cancel keeps both,
  // OK deletes the current (top) one.
  EXPECT_EQ(RowNames(ReadAll(dir + "/recent.json")), (std::vector<std::string>{food[1], petrol[0]}));
  EXPECT_EQ(RowNames(ReadAll(dir + "/moved.json")), (std::vector<std::string>{petrol[0], food[1]}));
  EXPECT_EQ(RowNames(ReadAll(dir + "/cancelled.json")), (std::vector<std::string>{petrol[0], food[1]}));
  EXPECT_EQ(RowNames(ReadAll(dir + "/deleted.json")), (std::vector<std::string>{food[1]}));

  // The record as Python reads it at its offsets.
  const std::string py = "import struct,sys\nd=open(sys.argv[1],'rb').read()\n"
                         "print(struct.unpack_from('<H',d,10)[0],len(d))\nr=d[256:432]\n"
                         "la,lo,ic=struct.unpack_from('<iii',r,0)[0],struct.unpack_from('<i',r,4)[0],"
                         "struct.unpack_from('<i',r,12)[0]\n"
                         "print(4600000<la<4800000,900000<lo<1000000,ic>=0,struct.unpack_from('<I',r,16)[0]!=0)\n"
                         "print(r[46:111].split(b'\\0')[0].decode('cp936'))\n";
  WriteTextFile(dir + "/read.py", py);
  EXPECT_EQ(Capture("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + dir + "/read.py " + history),
            "1 432\nTrue True True True\n" + food[1]);

  // A new boot: the same records, history.dat untouched.
  const std::string bytes = ReadAll(history);
  const std::string second = std::string(kToSearch) + "press DOWN\npress RETURN\nwait 500\ntexts again.json\npress F7\n";
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, withTexts(second)), 0);
  EXPECT_EQ(RowNames(ReadAll(dir + "/again.json")), (std::vector<std::string>{food[1]}));
  EXPECT_EQ(ReadAll(history), bytes) << "byte for byte";

  // A third: delete all, the empty list and its disabled entries.
  const std::string third = std::string(kToSearch) +
                            "press DOWN\npress RETURN\nwait 500\npress F4\nwait 300\npress DOWN\npress RETURN\n"
                            "wait 300\npress RETURN\nwait 300\nshot empty\ntexts empty.json\npress F4\nwait 300\n"
                            "shot empty-menu\npress F3\nwait 300\npress F7\n";
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, WithShots(withTexts(third), dir, "search")), 0);
  EXPECT_TRUE(RowNames(ReadAll(dir + "/empty.json")).empty());
  EXPECT_FALSE(std::filesystem::exists(history));

  std::vector<std::string> shots = ShotNames(first);
  for (const std::string& s : ShotNames(third)) shots.push_back(s);
  for (const std::string& shot : shots)
    ExpectMatchesGolden(dir + "/search-" + shot + ".png", kData + "search_" + shot + ".png", kOutput,
                        "search_" + shot);
}

}  // namespace
