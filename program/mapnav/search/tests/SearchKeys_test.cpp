// The search screens in the running program, headless on the demo device
// (compiled Liechtenstein set, manual clock, the replayed drive), keypad
// keys only: the main menu's "数据查找" opens the search menu (19
// entries); "所有兴趣点" opens the POI search; a name typed on the shared
// text entry's keypad is searched; "简拼查找" walks the quick-spell grid
// with arrows and Enter, the count and the enabled letters checked after
// every key; "查找" lists by initials; "改变参考点" picks a point on the
// browse map and the search runs again around it; "设当前位置为参考点"
// goes back to the position.  Every list equals, name for name and text
// for text, what tests/data/poi_oracle.py works out from `mapmaker dump`
// for the reference point the screen reports.  On the Chinese fixture set
// a name is typed by pinyin (candidates chosen) and a class word by its
// initials, with the same checks.  A set without "DATA.a11" offers three
// entries.  Shots match their goldens.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneSearch_keys
// A mismatch leaves <build>/test-output/search_<name>_err.png and a
// difference picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../../tests/DemoDevice.h"
#include "../../../tests/DesktopRun.h"
#include "../../../userscreens/tests/KeypadEntry.h"
#include "CResultListCtrl.h"
#include "SearchRows.h"
#include "StillDevice.h"
#include "platform/Cp936.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;
using nlohmann::json;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/mapnav/search/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

using platform::testing::ReadAll;

json ReadJson(const std::string& path) {
  json j = json::parse(ReadAll(path), nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << path;
  return j;
}

// Every widget of a texts tree, depth first.
void Walk(const json& node, std::vector<const json*>& out) {
  out.push_back(&node);
  if (node.contains("children"))
    for (const json& child : node["children"]) Walk(child, out);
}
std::vector<const json*> Widgets(const json& root) {
  std::vector<const json*> out;
  if (!root.is_discarded()) Walk(root, out);
  return out;
}
const json* FirstOfKind(const json& root, const std::string& kind) {
  for (const json* w : Widgets(root))
    if ((*w)["kind"] == kind) return w;
  return nullptr;
}
int CountOfKind(const json& root, const std::string& kind) {
  int n = 0;
  for (const json* w : Widgets(root)) n += (*w)["kind"] == kind ? 1 : 0;
  return n;
}

// The POI records of the set (class below 253): names and initials.
struct Poi {
  std::string name, initials;
};
std::vector<Poi> Pois(const json& dump) {
  const json& files = dump["files"];
  std::map<uint32_t, std::string> names, initials;
  for (auto& e : files["map/data.p2"]["entries"]) names[e[0].get<uint32_t>()] = e[1].get<std::string>();
  for (auto& e : files["map/data.p2"]["initials"]) initials[e[0].get<uint32_t>()] = e[1].get<std::string>();
  std::vector<Poi> out;
  for (auto& s : files["map/data.p4"]["sections"])
    for (auto& l : s["layers"])
      for (auto& p : l["pois"])
        if (p["class"].get<int>() < 253)
          out.push_back({names[p["name"].get<uint32_t>()], initials[p["initials"].get<uint32_t>()]});
  return out;
}

// Runs the oracle over a list of queries; one answer a query.
std::vector<json> Oracle(const std::string& dir, const std::string& dump, const json& queries) {
  WriteTextFile(dir + "/queries.json", queries.dump());
  std::istringstream lines(
      Capture("/usr/bin/python3 " + kData + "poi_oracle.py " + dump + " " + dir + "/queries.json"));
  std::vector<json> out;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(json::parse(line));
  EXPECT_EQ(out.size(), queries.size());
  return out;
}

// The reference point a POI search screen reports ("near X,Y").
bool NearOf(const json& screen, sde::ST_GEO_PTXY& near) {
  for (const json& t : screen["texts"]) {
    const std::string s = t.get<std::string>();
    if (s.rfind("near ", 0) == 0 && std::sscanf(s.c_str() + 5, "%d,%d", &near.x, &near.y) == 2) return true;
  }
  return false;
}

// The list of a texts file equals the oracle's rows for its reference
// point: names in order, and the distance and direction texts formatted
// from the oracle's positions.
void ExpectListMatchesOracle(const std::string& dir, const std::string& dump, const std::string& textsFile,
                             const std::string& kind, const std::string& key) {
  SCOPED_TRACE(textsFile);
  const json shown = ReadJson(dir + "/" + textsFile);
  sde::ST_GEO_PTXY near{0, 0};
  ASSERT_TRUE(NearOf(shown, near)) << "the screen reports its reference point";
  const json* list = FirstOfKind(shown, "result-list");
  ASSERT_NE(list, nullptr);
  const json want =
      Oracle(dir, dump, json::array({{{"kind", kind}, {"key", key}, {"near", {near.x, near.y}}}}))[0];
  const json rows = list->contains("rows") ? (*list)["rows"] : json::array();
  ASSERT_EQ(rows.size(), want["rows"].size()) << "key " << key;
  ASSERT_GT(rows.size(), 0u) << "key " << key << " finds something";
  for (size_t i = 0; i < rows.size(); ++i) {
    const json& w = want["rows"][i];
    CResultRow row;
    FillRowPlace(row, near, sde::ST_GEO_PTXY{w[1].get<int>(), w[2].get<int>()}, L"", false);
    EXPECT_EQ(rows[i][0].get<std::string>(), w[0].get<std::string>()) << "row " << i;
    EXPECT_EQ(rows[i][2].get<std::string>(), platform::WideToUtf8(row.text[2])) << "row " << i;
    EXPECT_EQ(rows[i][3].get<std::string>(), platform::WideToUtf8(row.text[3])) << "row " << i;
  }
}

// The quick-spell grid: index of a letter's key, and the keys the user
// walks with Right (wrapping, skipping disabled keys).
int KeyOf(char letter) { return letter == 'A' ? 0 : letter == 'B' ? 1 : letter - 63; }
char LetterOfKey(int key) {
  return key == 0 ? 'A' : key == 1 ? 'B' : key >= 4 ? static_cast<char>(key + 63) : 0;
}
struct Grid {
  int current = 0;
  std::string next;  // the letters that may follow; "*" all
  bool Enabled(int key) const {
    const char l = LetterOfKey(key);
    return !l || next == "*" || next.find(l) != std::string::npos;
  }
  std::string To(int key) {
    std::string out;
    EXPECT_TRUE(Enabled(key)) << "key " << key << " is enabled";
    for (int guard = 0; current != key && guard < 28; ++guard) {
      int i = current;
      do i = (i + 1) % 28;
      while (!Enabled(i));
      current = i;
      out += "press RIGHT\n";
    }
    return out + "press RETURN\nwait 300\n";
  }
};

// One state of the quick-spell screen: the letters typed, the count shown
// and the letter keys enabled.
struct SpellStep {
  std::string typed, next;  // next "*": every key enabled
  int count;                // -1: dashes
};
void ExpectSpellStep(const std::string& textsFile, const SpellStep& step) {
  SCOPED_TRACE("quick-spell at " + step.typed);
  const json shown = ReadJson(textsFile);
  const std::string all = shown.dump();
  const std::string count = step.count < 1 ? "结果数量：---" : "结果数量：" + std::to_string(step.count);
  EXPECT_NE(all.find("\"" + count + "\""), std::string::npos) << all;
  EXPECT_NE(all.find("\"" + step.typed + "\""), std::string::npos) << all;
  ASSERT_TRUE(shown.contains("texts") && !shown["texts"].empty()) << all;
  const std::string enabled = shown["texts"].back().get<std::string>();
  EXPECT_EQ(enabled, step.next == "*" ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ" : step.next);
}

std::string MakeSetAndDump(const std::string& dir) {
  if (!programtest::MakeDevice(dir)) return "";
  return platform::testing::CompiledMapDump("--profile li");
}

TEST(SearchKeys, MenuPoiSearchQuickSpellAndReferencePoint) {
  ScratchDir scratch("search_keys_");
  const std::string dir = scratch;
  // The rows this process formats read the device's unit settings.
  setenv("CORVANE_DEVICE_ROOT", (dir + "/device").c_str(), 1);
  const std::string dump = MakeSetAndDump(dir);
  ASSERT_FALSE(dump.empty());
  const std::vector<Poi> pois = Pois(ReadJson(dump));
  ASSERT_GT(pois.size(), 400u);

  // A name key: the first four letters of the first name (in byte order)
  // that starts with an upper-case letter and then has three lower-case
  // ones, held by several names.
  std::map<std::string, int> starts;
  for (const Poi& p : pois)
    if (p.name.size() >= 4 && std::isupper(static_cast<unsigned char>(p.name[0])) &&
        std::all_of(p.name.begin() + 1, p.name.begin() + 4, [](char c) { return c >= 'a' && c <= 'z'; }))
      ++starts[p.name.substr(0, 4)];
  std::string nameKey;
  for (const auto& [key, n] : starts)
    if (n >= 3 && nameKey.empty()) nameKey = key;
  ASSERT_FALSE(nameKey.empty());
  // Initials: the commonest pair that starts longer initials, and a third
  // letter that may follow it.
  std::map<std::string, int> pairs;
  for (const Poi& p : pois)
    if (p.initials.size() >= 4) ++pairs[p.initials.substr(0, 2)];
  ASSERT_FALSE(pairs.empty());
  const std::string two = std::max_element(pairs.begin(), pairs.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                          })->first;
  const std::vector<json> index = Oracle(
      dir, dump,
      json::array({{{"kind", "index"}, {"key", two}}, {{"kind", "index"}, {"key", two.substr(0, 1)}}}));
  ASSERT_FALSE(index[0]["next"].get<std::string>().empty());
  const std::string three = two + index[0]["next"].get<std::string>()[0];
  const json indexThree = Oracle(dir, dump, json::array({{{"kind", "index"}, {"key", three}}}))[0];

  // The name through the shared entry: ABC for capitals (F2 twice from
  // pinyin), abc (F1) for the rest.
  keypadtest::KeypadEntry keypad;
  std::string typing = "press F2\npress F2\n";
  typing += keypad.Type(nameKey.substr(0, 1)) + "press F1\n";
  typing += keypad.Type(nameKey.substr(1));

  // The quick-spell walk: after each key the texts; the enabled letters
  // follow the index from the first letter on, back to one letter too.
  std::vector<SpellStep> steps = {
      {two.substr(0, 1), index[1]["next"], index[1]["count"]},
      {two, index[0]["next"], index[0]["count"]},
      {three, indexThree["next"], indexThree["count"]},
      {two, index[0]["next"], index[0]["count"]},
      {two.substr(0, 1), index[1]["next"], index[1]["count"]},
  };
  Grid grid;
  grid.next = "*";
  std::string spell;
  const std::vector<int> keys = {KeyOf(two[0]), KeyOf(two[1]), KeyOf(three[2]), 2, 2};
  for (size_t i = 0; i < keys.size(); ++i) {
    spell += grid.To(keys[i]);
    grid.next = steps[i].next;
    spell += "texts " + dir + "/spell" + std::to_string(i) + ".json\n";
  }
  spell += "shot spell-one\n";
  spell += grid.To(KeyOf(two[1]));
  grid.next = index[0]["next"];
  spell += "shot spell-two\n";
  spell += grid.To(3) + "wait 3000\n";

  std::string script = "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\n";
  script += "shot menu\ntexts " + dir + "/menu.json\n";
  script += "press RIGHT\npress RETURN\nwait 500\nshot poi\n";
  script += "press UP\npress RETURN\nwait 300\n" + typing + "press F3\nwait 300\n";
  script += "press RIGHT\npress RETURN\nwait 3000\nshot by-name\ntexts " + dir + "/by-name.json\n";
  script += "press UP\npress RETURN\nwait 500\n" + spell;
  script += "shot by-initials\ntexts " + dir + "/by-initials.json\n";
  // Another reference point: the cursor moved on the browse map.
  script += "press F4\nwait 300\npress RETURN\nwait 1000\n";
  for (int i = 0; i < 10; ++i) script += "down RIGHT\n";
  script += "up RIGHT\n";
  for (int i = 0; i < 8; ++i) script += "down UP\n";
  script += "up UP\nwait 300\n";
  script += "press RETURN\nwait 3000\nshot picked\ntexts " + dir + "/picked.json\n";
  script += "press F4\nwait 300\npress DOWN\npress RETURN\nwait 3000\ntexts " + dir + "/reset.json\n";
  script += "press F7\n";
  EXPECT_EQ(programtest::RunHeadless(kBin, dir + "/device", dir, programtest::WithShots(script, dir, "poi")),
            0);

  // The menu: the full grid of 19 categories.
  const json menu = ReadJson(dir + "/menu.json");
  EXPECT_EQ(CountOfKind(menu, "icon-item"), 19);
  EXPECT_NE(menu.dump().find("银行&AT"), std::string::npos);

  ExpectListMatchesOracle(dir, dump, "by-name.json", "name", nameKey);

  for (size_t i = 0; i < keys.size(); ++i)
    ExpectSpellStep(dir + "/spell" + std::to_string(i) + ".json", steps[i]);
  ExpectListMatchesOracle(dir, dump, "by-initials.json", "initials", two);

  sde::ST_GEO_PTXY before{0, 0}, picked{0, 0}, reset{0, 0};
  ASSERT_TRUE(NearOf(ReadJson(dir + "/by-initials.json"), before));
  ASSERT_TRUE(NearOf(ReadJson(dir + "/picked.json"), picked));
  ASSERT_TRUE(NearOf(ReadJson(dir + "/reset.json"), reset));
  EXPECT_TRUE(picked.x != before.x || picked.y != before.y) << "the picked point is the reference";
  EXPECT_NE(reset.x, picked.x) << "back to the position";
  ExpectListMatchesOracle(dir, dump, "picked.json", "initials", two);
  ExpectListMatchesOracle(dir, dump, "reset.json", "initials", two);

  for (const std::string& shot : programtest::ShotNames(script))
    ExpectMatchesGolden(dir + "/poi-" + shot + ".png", kData + "search_poi-" + shot + ".png", kOutput,
                        "search_poi-" + shot);
  // The programs of later tests must not inherit this device root.
  unsetenv("CORVANE_DEVICE_ROOT");
}

// The Chinese fixture set (the compiler's zh-fixture) on a device whose
// receiver stands in its 东城区, typed as a user would: the name 东城第一
// by pinyin on the shared entry (东 and 城 picked among the characters of
// "dong" and "cheng", 第一 the word of "diyi"), then the class word 加油站 by
// its initials JYZ on the quick-spell grid, the count and the enabled
// letters checked after every key.  Both lists equal the oracle's.
TEST(SearchKeys, ChineseNameByPinyinAndClassByInitials) {
  ScratchDir scratch("search_zh_");
  const std::string dir = scratch;
  // The compiler wants the folder of a synthetic set to say so.
  const std::string set = platform::testing::CompiledMapSet("--profile zh-fixture", "zh-fixture-synthetic");
  const std::string dump = platform::testing::CompiledMapDump("--profile zh-fixture");
  ASSERT_FALSE(set.empty() || dump.empty());
  const std::string root =
      searchtest::StillDeviceOn(dir, set + "/map", kData + "dongcheng-still.nmea", kSource, kBin);
  ASSERT_FALSE(root.empty());
  setenv("CORVANE_DEVICE_ROOT", root.c_str(), 1);

  const std::string name = "东城第一", initials = "JYZ";
  const std::vector<json> index = Oracle(dir, dump,
                                         json::array({{{"kind", "index"}, {"key", initials.substr(0, 2)}},
                                                      {{"kind", "index"}, {"key", initials}},
                                                      {{"kind", "index"}, {"key", initials.substr(0, 1)}}}));
  const std::vector<SpellStep> steps = {{initials.substr(0, 1), index[2]["next"], index[2]["count"]},
                                        {initials.substr(0, 2), index[0]["next"], index[0]["count"]},
                                        {initials, index[1]["next"], index[1]["count"]}};
  ASSERT_GT(steps[2].count, 5) << "every petrol station of the set";

  // The entry starts in pinyin: letters by multi-tap, then a candidate.
  keypadtest::KeypadEntry keypad;
  std::string typing = keypad.Type("dong");
  typing += keypad.Choose(0);  // 东
  typing += keypad.Type("cheng") + "wait 300\nshot pinyin\n";
  typing += keypad.Choose(2);  // 城, after 成 and 称
  typing += keypad.Type("diyi");
  typing += keypad.Choose(0);  // 第一
  Grid grid;
  grid.next = "*";
  std::string spell;
  for (size_t i = 0; i < steps.size(); ++i) {
    spell += grid.To(KeyOf(initials[i]));
    grid.next = steps[i].next;
    spell += "texts " + dir + "/spell" + std::to_string(i) + ".json\n";
  }
  spell += "shot spell\n" + grid.To(3) + "wait 3000\n";

  std::string script = "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\n";
  script += "press RIGHT\npress RETURN\nwait 500\n";
  script += "press UP\npress RETURN\nwait 300\n" + typing + "press F3\nwait 300\n";
  script += "press RIGHT\npress RETURN\nwait 3000\nshot by-name\ntexts " + dir + "/by-name.json\n";
  script += "press UP\npress RETURN\nwait 500\n" + spell;
  script += "shot by-initials\ntexts " + dir + "/by-initials.json\npress F7\n";
  EXPECT_EQ(programtest::RunHeadless(kBin, root, dir, programtest::WithShots(script, dir, "zh")), 0);

  const json byName = ReadJson(dir + "/by-name.json");
  const json* field = FirstOfKind(byName, "name");
  ASSERT_NE(field, nullptr) << byName.dump();
  EXPECT_EQ((*field)["texts"], json::array({name})) << "the candidates chosen";
  ExpectListMatchesOracle(dir, dump, "by-name.json", "name", name);
  for (size_t i = 0; i < steps.size(); ++i)
    ExpectSpellStep(dir + "/spell" + std::to_string(i) + ".json", steps[i]);
  ExpectListMatchesOracle(dir, dump, "by-initials.json", "initials", initials);

  for (const std::string& shot : programtest::ShotNames(script))
    ExpectMatchesGolden(dir + "/zh-" + shot + ".png", kData + "search_zh-" + shot + ".png", kOutput,
                        "search_zh-" + shot);
  unsetenv("CORVANE_DEVICE_ROOT");
}

// A map folder without "DATA.a11": the reduced grid of waypoints, city and
// recent searches; the second entry is the city search (category 2).
TEST(SearchKeys, ReducedMenuWithoutTheNewestFormat) {
  ScratchDir scratch("search_reduced_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/device/SDMMC/Map")) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (name == "data.a11") std::filesystem::remove(entry.path());
  }
  const std::string script = "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\nshot menu\ntexts " +
                             dir + "/menu.json\npress RIGHT\npress RETURN\nwait 500\ntexts " + dir +
                             "/second.json\npress F7\n";
  EXPECT_EQ(
      programtest::RunHeadless(kBin, dir + "/device", dir, programtest::WithShots(script, dir, "reduced")),
      0);
  const json menu = ReadJson(dir + "/menu.json");
  EXPECT_EQ(CountOfKind(menu, "icon-item"), 3);
  const std::string all = menu.dump();
  for (const char* caption : {"航点", "城市", "最近查找"})
    EXPECT_NE(all.find(caption), std::string::npos) << caption;
  // The class search of "城市", or, while this program has none, the menu
  // stays and the trace log names the category.
  const json second = ReadJson(dir + "/second.json");
  const bool opened =
      CountOfKind(second, "icon-item") == 0 && second.dump().find("城市") != std::string::npos;
  // The trace log's name rotates: any file of the device root.
  const bool traced = Shell("grep -rqs 'no screen of type 21 for category 2' " + dir + "/device");
  EXPECT_TRUE(opened || traced) << second.dump();
  ExpectMatchesGolden(dir + "/reduced-menu.png", kData + "search_reduced-menu.png", kOutput,
                      "search_reduced-menu");
}

// A map folder without its search tables: the initials index answers
// nothing (every letter key disabled from the first letter on) and its
// count line names the search file that failed, as a name search's list
// does, which ends at once.
TEST(SearchKeys, MapWithoutSearchTables) {
  ScratchDir scratch("search_no_tables_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/device/SDMMC/Map")) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    for (const char* table : {"data.s1", "data.a1", "data.c1", "data.p1", "data.p3", "data.p5", "data.p6",
                              "data.r3", "data.s2", "data.x1", "action2class.txt"})
      if (name == table) removed += std::filesystem::remove(entry.path()) ? 1 : 0;
  }
  ASSERT_GT(removed, 5);
  keypadtest::KeypadEntry keypad;
  std::string script =
      "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\npress RIGHT\npress RETURN\nwait 500\n";
  // A on the grid, then Enter again on its key, now disabled.
  script += "press RETURN\nwait 300\npress RETURN\nwait 300\n";
  script += "texts " + dir + "/spell.json\nshot spell\npress F3\nwait 500\n";
  script +=
      "press UP\npress RETURN\nwait 300\npress F2\npress F2\n" + keypad.Type("A") + "press F3\nwait 300\n";
  script += "press RIGHT\npress RETURN\nwait 1000\nshot none\ntexts " + dir + "/none.json\npress F7\n";
  EXPECT_EQ(
      programtest::RunHeadless(kBin, dir + "/device", dir, programtest::WithShots(script, dir, "tables")), 0);
  const json spell = ReadJson(dir + "/spell.json");
  EXPECT_NE(spell.dump().find("\"搜索数据文件损坏：data.s1\""), std::string::npos) << spell.dump();
  EXPECT_EQ(spell["texts"].back().get<std::string>(), "") << "no letter can follow";
  EXPECT_NE(spell.dump().find("\"A\""), std::string::npos) << "one letter typed: " << spell.dump();
  const json none = ReadJson(dir + "/none.json");
  const json* list = FirstOfKind(none, "result-list");
  ASSERT_NE(list, nullptr);
  // Not a silent empty list: one row names the search file that failed.
  ASSERT_TRUE(list->contains("rows"));
  ASSERT_EQ((*list)["rows"].size(), 1u);
  EXPECT_NE((*list)["rows"][0][0].get<std::string>().find("data.s1"), std::string::npos) << list->dump();
  for (const char* shot : {"spell", "none"})
    ExpectMatchesGolden(dir + "/tables-" + shot + ".png", kData + "search_tables-" + shot + ".png", kOutput,
                        std::string("search_tables-") + shot);
}

// The key Up (step -1) or Down (+1) leads to on the quick-spell grid with
// those letters enabled: the next enabled key in the same column, round the
// column's ends; the key itself when no other key of the column is enabled.
int ColumnNeighbour(int key, int step, const std::string& enabled) {
  Grid grid;
  grid.next = enabled;
  for (int k = 1; k < 7; ++k) {
    const int to = (key / 4 + 7 + step * k) % 7 * 4 + key % 4;
    if (grid.Enabled(to)) return to;
  }
  return key;
}

// "R" typed on the grid of the demo set, in each language: with the letters
// that cannot follow greyed, four Ups from "R" and two Downs stay in its
// column and pass over the greyed keys, and Return then acts on the key
// reached, "R" kept (the keys never wander into "回退", whose Return erased
// the letter).
class InitialsColumn : public ::testing::TestWithParam<int> {};

TEST_P(InitialsColumn, UpAndDownStayInTheColumnPastGreyedKeys) {
  const int language = GetParam();
  ScratchDir scratch("search_column_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  programtest::UseLanguage(dir + "/device", language);
  const int r = KeyOf('R');
  std::string script =
      "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\npress RIGHT\npress RETURN\nwait 500\n"
      "press RETURN\nwait 500\n";
  for (int i = 0; i < r; ++i) script += "press RIGHT\n";
  script += "press RETURN\nwait 500\ntexts " + dir + "/typed.json\n";
  const std::vector<int> steps = {-1, -1, -1, -1, 1, 1};
  for (size_t i = 0; i < steps.size(); ++i)
    script += std::string(steps[i] < 0 ? "press UP" : "press DOWN") + "\nwait 200\ntexts " + dir + "/step" +
              std::to_string(i) + ".json\n";
  script += "press RETURN\nwait 500\ntexts " + dir + "/after.json\npress F7\n";
  EXPECT_EQ(programtest::RunHeadless(kBin, dir + "/device", dir, script), 0);

  const json typed = ReadJson(dir + "/typed.json");
  ASSERT_NE(typed.dump().find("\"R\""), std::string::npos) << typed.dump();
  const std::string enabled = typed["texts"].back().get<std::string>();
  ASSERT_NE(enabled.size(), 26u) << "some letters are greyed after R";
  int key = r;
  bool passedGreyed = false;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const int want = ColumnNeighbour(key, steps[i], enabled);
    passedGreyed = passedGreyed || ((want / 4 - key / 4) * steps[i] + 7) % 7 > 1;
    const json shown = ReadJson(dir + "/step" + std::to_string(i) + ".json");
    const json* grid = FirstOfKind(shown, "list");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ((*grid)["current"].get<int>(), want);
    key = want;
  }
  EXPECT_TRUE(passedGreyed) << "the walk passed over a greyed key";
  // Return on "查找" lists the names of initials R; on a letter types it.
  const json after = ReadJson(dir + "/after.json");
  if (key == 3)
    EXPECT_NE(FirstOfKind(after, "result-list"), nullptr) << after.dump();
  else
    EXPECT_NE(after.dump().find(std::string("\"R") + LetterOfKey(key) + "\""), std::string::npos) << after.dump();
}

INSTANTIATE_TEST_SUITE_P(Languages, InitialsColumn, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "English" : "Chinese"; });

// The same keys in the desktop window (SDL2 under Xvfb) show the headless
// pictures: the search menu, the POI search, the quick-spell grid and one
// letter on it, then back.  No search runs, so nothing moves once the
// clock stands after the first wait.  Skipped where Xvfb cannot start.
TEST(SearchKeysDesktop, WindowShowsTheHeadlessPictures) {
  ScratchDir scratch("search_desktop_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string root = dir + "/device";
  // Full backlight: the desktop window dims with the level.
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(root, fresh, std::filesystem::copy_options::recursive);
  const std::vector<programtest::WindowStep> steps = {{"menu", "press DOWN\npress DOWN\npress RETURN\n"},
               {"poi", "press RIGHT\npress RETURN\n"},
               {"spell", "press RETURN\n"},
               {"letter", "press RETURN\n"},
               {"back", "press F3\n"}};
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, programtest::StepsScript(steps, dir) + "press F7\n"), 0);
  programtest::ExpectWindowShowsSteps(steps, kBin, fresh, dir, kOutput, "search_desktop");
}

}  // namespace
