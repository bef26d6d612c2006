// The waypoint screens in the running program, headless on the demo device
// and the manual clock, with the receiver replaying the demo drive's
// sentences held at one position (so every picture is the same on every
// run, whichever epoch a key meets): F5 marks a waypoint at the fix under
// the automatic name that follows the device's newest waypoint, renamed on
// the keypad of the text entry (营地 by pinyin, then a second mark Camp2 by
// letters and a digit); the main menu's waypoint entry opens the list, its
// menu makes the waypoint an alarm point through the alarm radius screen,
// a stored waypoint's note is edited, F7 powers off.  The stored rows are
// read with the sqlite3 shell; a second boot shows the same list and the
// edit.  Every screenshot matches its committed golden and carries no
// placeholder of a missing text; the desktop window, following the same
// keys, shows the same goldens.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R UserScreens_e2e_tests
// A mismatch leaves the shot as <build>/test-output/wpt_<name>_err.png and a
// difference picture beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "KeypadEntry.h"
#include "../../tests/DemoDevice.h"
#include "../../tests/ScreenTexts.h"
#include "platform/testing/Nmea.h"
#include "platform/testing/ProgramRun.h"
#include "../../tests/DesktopRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/userscreens/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

// The demo drive's sentences standing still at its first position: the
// positions of RMC and GGA set to it, the speed to 0, checksums renewed.
std::string StillNmea() {
  std::ifstream in(kSource + "/program/demo/vaduz-drive.nmea");
  std::string out, lat, lon;
  for (std::string line; std::getline(in, line);) {
    const size_t star = line.find('*');
    if (line.empty() || line[0] != '$' || star == std::string::npos) continue;
    std::vector<std::string> f;
    std::stringstream ss(line.substr(1, star - 1));
    for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
    if (line.size() < 6 || f.empty()) continue;
    if (f[0] == "GPRMC" && f.size() > 7) {
      if (lat.empty()) lat = f[3], lon = f[5];
      f[3] = lat;
      f[5] = lon;
      f[7] = "0.00";
    } else if (f[0] == "GPGGA" && f.size() > 4) {
      f[2] = lat;
      f[4] = lon;
    }
    std::string body;
    for (size_t i = 0; i < f.size(); ++i) body += (i ? "," : "") + f[i];
    if (line.back() == ',' || line[star - 1] == ',') body += ",";
    out += platform::testing::NmeaSentence(body);
  }
  return out;
}

// <dir>/device: the demo map set, the configuration images and the demo
// device of scripts/device-tree.sh, its receiver replaying StillNmea.
bool MakeDevice(const std::string& dir) {
  const std::string root = dir + "/device";
  if (!programtest::MakeDevice(dir)) return false;
  WriteTextFile(root + "/SDMMC/still.nmea", StillNmea());
  WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\still.nmea\n");
  return true;
}

// Distances in feet from the next boot on (Unit/DisSpeeds 2).
void UseFeet(const std::string& dir) {
  const std::string config = dir + "/device/ResidentFlash/UserData/Config/Config.xml";
  std::string xml = Capture("cat " + config);
  const size_t unit = xml.find("<DisSpeeds>");
  if (unit != std::string::npos)
    xml.replace(unit + 11, xml.find('<', unit + 11) - unit - 11, "2");
  else
    xml.insert(xml.rfind("</config>"), "\t<Unit>\n\t\t<DisSpeeds>2</DisSpeeds>\n\t</Unit>\n");
  WriteTextFile(config, xml + "\n");
}

int RunProgram(const std::string& dir, const std::string& script, const std::vector<std::string>& more = {}) {
  WriteTextFile(dir + "/keys.txt", script);
  Child program;
  std::vector<std::string> args = {kBin + "/Corvane", "--device-root", dir + "/device", "--headless",
                                   "--manual-clock", "--keys", dir + "/keys.txt"};
  args.insert(args.end(), more.begin(), more.end());
  if (!program.Start(args, {"ASAN_OPTIONS=detect_leaks=0"})) return -1;
  return program.Wait(240000);
}

// A key script: "shot NAME" lines become shots into dir, each with the
// screen's texts beside it (NAME.json), the rest stays.
std::string Script(const std::string& dir, const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (line.rfind("shot ", 0) != 0) {
      out += line + "\n";
      continue;
    }
    const std::string base = dir + "/" + line.substr(5);
    out += "wait 500\nshot " + base + ".png\ntexts " + base + ".json\n";
  }
  return out;
}

// The shot against its golden, and its texts: some, none of them the
// placeholder of a missing string ("[S<id>]").
void ExpectShot(const std::string& dir, const std::string& name) {
  ExpectMatchesGolden(dir + "/" + name + ".png", kData + "wpt_" + name + ".png", kOutput, "wpt_" + name);
  const std::vector<std::string> texts = programtest::ScreenTexts(dir + "/" + name + ".json");
  EXPECT_FALSE(texts.empty()) << name << ": no screen texts";
  for (const auto& text : texts) EXPECT_EQ(text.find("[S"), std::string::npos) << name << ": " << text;
}

// The mark screen's name field is Up four times and Right from OK; Return
// opens the text entry, F3 closes it.  The entry starts in pinyin; the
// device offers pinyin, digits, ABC and abc (F2 steps back through them).
const std::string kToNameField = "press UP\npress UP\npress UP\npress UP\npress RIGHT\n";

// The keys of the first marks, from F5 at the fix on the demo device's main
// page to the list after its first row was made an alarm point (the entry
// left on digits); shot(NAME) gives the line of the shot NAME.
std::string MarkKeys(keypadtest::KeypadEntry& keypad,
                     const std::function<std::string(const std::string&)>& shot) {
  const std::string toName = kToNameField + "press RETURN\nwait 300\n";
  const std::string toOk = "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress RIGHT\npress RIGHT\n";
  // One statement a step: the entry follows its own focus from call to call.
  std::string script = "press F5\nwait 500\n";  // mark: Mareestra1 at the fix; OK in focus
  script += shot("01-mark") + toName;
  script += keypad.Delete(10);
  script += keypad.Type("ying") + "wait 300\n" + shot("02-pinyin");
  script += keypad.Choose(2);  // 营
  script += keypad.Type("di");
  script += keypad.Choose(0);  // 地
  script += "press F3\nwait 300\n" + shot("02-named") + toOk + "press RETURN\nwait 500\n";  // stored
  // A second mark (营地1) named Camp2: C in ABC, amp in abc, 2 in digits.
  script += "press F5\nwait 500\n" + toName;
  script += keypad.Delete(3) + "press F2\npress F2\n";
  script += keypad.Type("C") + "press F1\n";
  script += keypad.Type("amp") + "press F2\npress F2\n";
  script += keypad.Type("2") + "press F3\nwait 300\n";
  // Its note, below the name: the mark's time (19 characters) replaced by 42.
  script += "press DOWN\npress RETURN\nwait 300\n";
  script += keypad.Delete(19);
  script += keypad.Type("42") + "press F3\nwait 300\n";
  script += "press DOWN\npress DOWN\npress DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\n";  // OK
  script += "press RIGHT\npress RETURN\nwait 500\n" + shot("03-list") +  // the waypoint entry: the list
            "press F4\nwait 500\n" + shot("04-list-menu") +
            "press DOWN\npress DOWN\npress RETURN\nwait 500\n" +  // set as alarm point: the radius screen, 20 m
            shot("05-alarm") + "press RETURN\nwait 500\n" +       // OK: stored, back to the list
            shot("06-list-after");
  return script;
}

// The widget of kind in a texts dump whose first text is text, or null.
const nlohmann::json* FindWidget(const nlohmann::json& node, const std::string& kind, const std::string& text) {
  if (node.value("kind", "") == kind && node.contains("texts") && !node["texts"].empty() &&
      node["texts"][0] == text)
    return &node;
  if (node.contains("children"))
    for (const auto& child : node["children"])
      if (const nlohmann::json* found = FindWidget(child, kind, text)) return found;
  return nullptr;
}

// In each language: the edit screen of the demo set's longest waypoint
// name opened from the map cursor (the name inside its field, nothing of
// it on the note's label below); its soft keys after the focus moved one
// key left; the mark screen's symbol field focused, its frame against the
// red flag; the route list's menu on its longest entry (one size for every
// row, the entry whole).
TEST(UserScreensEndToEnd, FieldsFocusAndMenuRowsFitInBothLanguages) {
  const std::string name = "Fürst-Franz-Josef-Strasse";
  for (const char* language : {"zh", "en"}) {
    SCOPED_TRACE(language);
    const std::string tag = std::string("fit-") + language + "-";
    ScratchDir scratch("wpt_fit_");
    const std::string dir = scratch;
    ASSERT_TRUE(MakeDevice(dir));
    programtest::UseLanguage(dir + "/device", std::string(language) == "en" ? 1 : 0);
    // Map, the cursor on, the cursor's waypoint edited; back to the map,
    // F5 marks at the fix, Up four times to the symbol.
    EXPECT_EQ(RunProgram(dir, Script(dir, {"wait 3000", "press DOWN", "press RIGHT", "press RETURN", "wait 1000",
                                           "press DOWN", "press RIGHT", "wait 500", "press RIGHT", "press RETURN",
                                           "wait 1000", "shot " + tag + "edit", "press LEFT", "shot " + tag + "keys",
                                           "press F3", "wait 500", "press F5", "wait 500", "press UP", "press UP",
                                           "press UP", "press UP", "shot " + tag + "symbol", "press F7"})),
              0);
    // The route list's menu, Up once: its last entry.
    EXPECT_EQ(RunProgram(dir, Script(dir, {"wait 4000", "press F4", "wait 600", "press UP", "shot " + tag + "menu",
                                           "press F3", "wait 300", "press F7"}),
                         {"--open-window", "8"}),
              0);
    for (const char* shot : {"edit", "keys", "symbol", "menu"}) ExpectShot(dir, tag + shot);

    const std::string edit = ReadAll(dir + "/" + tag + "edit.json");
    ASSERT_FALSE(edit.empty());
    const nlohmann::json editDump = nlohmann::json::parse(edit);
    const nlohmann::json* field = FindWidget(editDump, "name", name);
    ASSERT_NE(field, nullptr) << edit;
    EXPECT_FALSE(field->contains("cut")) << field->dump();
    ASSERT_TRUE(field->contains("drawn")) << field->dump();
    for (const auto& drawn : (*field)["drawn"]) {
      EXPECT_GE(drawn[2].get<int>(), 34) << "inside the field (34-68)";
      EXPECT_LE(drawn[4].get<int>(), 68) << "inside the field (34-68)";
    }

    // The symbol field (6-39, 34-68): the frame, a light plate, then the
    // red flag, on each side.
    platform::Image symbol;
    ASSERT_TRUE(ReadPng(dir + "/" + tag + "symbol.png", &symbol));
    auto at = [&](int x, int y) {
      const uint8_t* p = &symbol.rgba()[(static_cast<size_t>(y) * symbol.width() + x) * 4];
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto frame = [](std::array<int, 3> c) { return c[0] < 40 && c[1] < 90 && c[2] > 90 && c[2] < 140; };
    auto light = [](std::array<int, 3> c) { return c[0] > 230 && c[1] > 230 && c[2] > 230; };
    auto red = [](std::array<int, 3> c) { return c[0] > 150 && c[1] < 110 && c[2] < 110; };
    const struct {
      const char* side;
      int x, y, dx, dy;  // the field's edge pixel, then a step inwards
    } sides[] = {{"left", 6, 51, 1, 0}, {"right", 38, 51, -1, 0}, {"top", 22, 34, 0, 1}, {"bottom", 22, 67, 0, -1}};
    for (const auto& side : sides) {
      SCOPED_TRACE(side.side);
      for (int i = 0; i < 2; ++i) EXPECT_TRUE(frame(at(side.x + i * side.dx, side.y + i * side.dy))) << i;
      for (int i = 2; i < 4; ++i) EXPECT_TRUE(light(at(side.x + i * side.dx, side.y + i * side.dy))) << i;
      EXPECT_TRUE(red(at(side.x + 4 * side.dx, side.y + 4 * side.dy))) << "the flag's tile";
    }

    const std::string menu = ReadAll(dir + "/" + tag + "menu.json");
    ASSERT_FALSE(menu.empty());
    const nlohmann::json menuDump = nlohmann::json::parse(menu);
    const nlohmann::json* entry = FindWidget(menuDump, "menu-item",
                                             std::string(language) == "en" ? "Route from 2 points" : "首末航点设计航线");
    ASSERT_NE(entry, nullptr) << menu;
    EXPECT_FALSE(entry->contains("cut")) << "whole or shortened, never cut: " << entry->dump();
  }
}

// The demo device's first waypoint renamed to 40 characters, longer than
// the map cursor's record keeps and than the name field's limit of 10: the
// cursor on it, Return opens its editor with the whole name and its own
// coordinates; on the text entry (abc) a letter is refused and the name
// stays whole; Navigate then starts towards it under that name.  In each
// language; the stored row is unchanged.
TEST(UserScreensEndToEnd, LongNameAtTheMapCursorOpensWholeAndNavigates) {
  const std::string longName = "Fürst-Franz-Josef-Strasse Nord Parkplatz";
  for (const char* language : {"zh", "en"}) {
    SCOPED_TRACE(language);
    const std::string tag = std::string("long-") + language + "-";
    ScratchDir scratch("wpt_long_");
    const std::string dir = scratch;
    ASSERT_TRUE(MakeDevice(dir));
    programtest::UseLanguage(dir + "/device", std::string(language) == "en" ? 1 : 0);
    const std::string db = dir + "/device/ResidentFlash/UserData/User.data";
    ASSERT_TRUE(Shell("sqlite3 " + db + " \"UPDATE wpt SET name = '" + longName +
                      "' WHERE name = 'Fürst-Franz-Josef-Strasse'\""));
    const std::string row =
        "sqlite3 " + db + " \"SELECT id, name, latitude, longitude FROM wpt WHERE id = 1\"";
    const std::string stored = Capture(row);
    ASSERT_EQ(stored.rfind("1|" + longName + "|", 0), 0u) << stored;
    double latitude = 0, longitude = 0;
    ASSERT_EQ(std::sscanf(stored.c_str() + stored.rfind(longName) + longName.size(), "|%lf|%lf", &latitude,
                          &longitude),
              2);
    keypadtest::KeypadEntry keypad;
    // Map, the cursor down and right onto the waypoint, Return; the name
    // field, its entry, F2 to abc, x; back, then Navigate (Down four times).
    std::string keys = Script(
        dir, {"wait 3000", "press DOWN", "press RIGHT", "press RETURN", "wait 1000", "press DOWN",
              "press RIGHT", "wait 500", "press RIGHT", "press RETURN", "wait 1000", "shot " + tag + "edit"});
    keys += kToNameField + "press RETURN\nwait 300\npress F2\n";
    keys += keypad.Type("x");
    keys += Script(dir, {"shot " + tag + "entry", "press F3", "wait 300", "shot " + tag + "back",
                         "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press RETURN", "wait 2000",
                         "shot " + tag + "navi", "press F7"});
    EXPECT_EQ(RunProgram(dir, keys), 0);
    for (const char* shot : {"edit", "entry"}) ExpectShot(dir, tag + shot);

    auto dump = [&](const std::string& shot) {
      const std::string json = ReadAll(dir + "/" + tag + shot + ".json");
      return json.empty() ? nlohmann::json() : nlohmann::json::parse(json);
    };
    const nlohmann::json edit = dump("edit");
    EXPECT_NE(FindWidget(edit, "name", longName), nullptr) << edit.dump();
    char north[32], east[32];
    std::snprintf(north, sizeof north, "N %.6f°", latitude);
    std::snprintf(east, sizeof east, "E%010.6f°", longitude);
    const nlohmann::json* coordinates = FindWidget(edit, "decimal", north);
    ASSERT_NE(coordinates, nullptr) << north << " in " << edit.dump();
    EXPECT_EQ((*coordinates)["texts"][1], east);

    const nlohmann::json entry = dump("entry");
    EXPECT_NE(FindWidget(entry, "edit", longName), nullptr) << "the entry's line whole: " << entry.dump();
    EXPECT_NE(FindWidget(dump("back"), "name", longName), nullptr) << "the field keeps the whole name";
    const nlohmann::json navi = dump("navi");
    const nlohmann::json* heading =
        FindWidget(navi, "navicell", std::string(language) == "en" ? "Target" : "目标指示");
    ASSERT_NE(heading, nullptr) << "the navigation page: " << navi.dump();
    EXPECT_EQ((*heading)["texts"][1], longName);
    EXPECT_EQ(Capture(row), stored) << "stored as it was";
  }
}

TEST(UserScreensEndToEnd, MarkListAndAlarmRadiusThenRestart) {
  ScratchDir scratch("wpt_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDevice(dir));
  keypadtest::KeypadEntry keypad;
  std::string script = "wait 3000\n" + MarkKeys(keypad, [&](const std::string& name) {
                         return "shot " + dir + "/" + name + ".png\n";
                       });
  // The stored Adlerkreisel edited from its row: its note "OSM" replaced by
  // 7 (the entry is still on digits), OK.
  script += "press RETURN\nwait 500\n" + kToNameField + "press DOWN\npress RETURN\nwait 300\n";
  script += keypad.Delete(3);
  script += keypad.Type("7") + "press F3\nwait 300\n";
  script += "press DOWN\npress DOWN\npress DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\n";  // OK
  script += "press F7\n";
  // Each shot with the screen's texts beside it.
  for (size_t at = script.find(".png\n"); at != std::string::npos; at = script.find(".png\n", at + 1)) {
    const size_t start = script.rfind("shot ", at) + 5;
    script.insert(at + 5, "texts " + script.substr(start, at - start) + ".json\n");
  }
  EXPECT_EQ(RunProgram(dir, script), 0);
  for (const char* name : {"01-mark", "02-pinyin", "02-named", "03-list", "04-list-menu", "05-alarm", "06-list-after"})
    ExpectShot(dir, name);

  const std::string db = dir + "/device/ResidentFlash/UserData/User.data";
  // The marks at the fix under their typed names; the list's first row by
  // name made an alarm point.
  EXPECT_EQ(Capture("sqlite3 " + db +
                    " \"SELECT name, round(latitude, 5), round(longitude, 5), icon, range FROM wpt "
                    "WHERE name IN ('营地', 'Camp2', 'Adlerkreisel') ORDER BY name\""),
            "Adlerkreisel|47.14113|9.52099|323|20\nCamp2|47.15218|9.51112|499|0\n营地|47.15218|9.51112|499|0");
  EXPECT_EQ(Capture("sqlite3 " + db + " \"SELECT note FROM wpt WHERE name = 'Camp2'\""), "42");
  const std::string edited = "sqlite3 " + db +
                             " \"SELECT name, round(latitude, 5), round(longitude, 5), icon, note, range FROM wpt "
                             "WHERE name = 'Adlerkreisel'\"";
  EXPECT_EQ(Capture(edited), "Adlerkreisel|47.14113|9.52099|323|7|20");

  // A second boot lists the same rows and opens the edited waypoint with
  // its new note.
  EXPECT_EQ(RunProgram(dir, Script(dir, {"wait 3000", "press RIGHT", "press RETURN", "wait 500",
                                         "shot 07-list-restart", "press RETURN", "shot 08-edit-restart",
                                         "press F7"})),
            0);
  ExpectMatchesGolden(dir + "/07-list-restart.png", kData + "wpt_06-list-after.png", kOutput,
                      "wpt_07-list-restart");
  ExpectShot(dir, "08-edit-restart");
  const std::vector<std::string> texts = programtest::ScreenTexts(dir + "/08-edit-restart.json");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "7"), texts.end()) << "the note read back";
  EXPECT_EQ(Capture(edited), "Adlerkreisel|47.14113|9.52099|323|7|20");
  EXPECT_EQ(Capture("sqlite3 " + db + " 'SELECT COUNT(*) FROM wpt'"), "14");
}

// Shots of a line list (see Script) against their goldens "wpt_<name>".
void ExpectShots(const std::string& dir, const std::vector<std::string>& lines) {
  for (const auto& line : lines)
    if (line.rfind("shot ", 0) == 0) ExpectShot(dir, line.substr(5));
}

// Down pressed n times: the popup menus' rows.
std::string Down(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "\n" : "") + std::string("press DOWN");
  return out;
}

// Right pressed n times: a decimal field's caret.
std::string Right(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "\n" : "") + std::string("press RIGHT");
  return out;
}

// The list in each order, filtered by a typed search, one waypoint deleted
// after its question; a second boot without the receiver lists by name
// again and shows a waypoint's information without a fix.  The demo
// waypoints get distinct times, newest first by id, so the time order is
// plainly not the name or distance order.
TEST(UserScreensEndToEnd, ListOrdersSearchAndDeleteThenRestart) {
  ScratchDir scratch("wpt_list_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDevice(dir));
  const std::string db = dir + "/device/ResidentFlash/UserData/User.data";
  ASSERT_TRUE(Shell("sqlite3 " + db + " 'UPDATE wpt SET time = 1780000000 - id * 3600'"));
  // The menu: add, edit, alarm, map, navigate, by distance, by name, by
  // time, delete one, delete all.
  keypadtest::KeypadEntry keypad;
  std::string search = "press UP\npress RETURN\nwait 300\npress F2\npress F2\n";  // the search field, ABC
  search += keypad.Type("A") + "press F1\n";
  search += keypad.Type("u") + "press F3\nwait 300\npress DOWN";
  const std::vector<std::string> lines = {
      "wait 3000", "press RIGHT", "press RETURN", "shot 11-by-name",
      "press F4", Down(5), "press RETURN", "shot 12-by-distance",
      "press F4", Down(7), "press RETURN", "shot 13-by-time",
      search, "shot 14-search",
      "press F4", Down(8), "press RETURN", "wait 500", "shot 15-delete-ask",
      "press LEFT", "press RETURN", "shot 16-deleted", "press F7"};
  const std::string before = Capture("sqlite3 " + db + " 'SELECT name FROM wpt ORDER BY id'");
  EXPECT_EQ(RunProgram(dir, Script(dir, lines)), 0);
  ExpectShots(dir, lines);
  // The search left Austrasse and Aukreisel in time order; Down from the
  // field selected the second, Aukreisel, which alone is gone.
  std::string gone = before;
  gone.erase(gone.find("Aukreisel\n"), 10);
  EXPECT_EQ(Capture("sqlite3 " + db + " 'SELECT name FROM wpt ORDER BY id'"), gone);

  // No receiver and distances in feet: the list by name again, distances
  // "N/A"; the first waypoint's information.
  std::filesystem::remove(dir + "/device/Drivers/serial.txt");
  UseFeet(dir);
  const std::vector<std::string> again = {"wait 3000", "press RIGHT", "press RETURN", "shot 17-restart-by-name",
                                          // The waypoint's menu opens past Delete, on Alarm: three
                                          // down is Info.
                                          "press RETURN", "wait 500", "press F4", Down(3), "press RETURN",
                                          "shot 18-info-no-fix",
                                          // F5 without a fix: OK asks about zero coordinates (Cancel in
                                          // focus), its OK stores.
                                          "press F5", "wait 500", "press RETURN", "wait 500", "press LEFT",
                                          "press RETURN", "wait 500",
                                          // Back to the list, Adlerkreisel made an alarm point: 20 m shown
                                          // in feet, 66 ft made 40 on the radius field's digits (Return
                                          // edits, Right moves the caret, Down lowers the digit), OK.
                                          "press F3", "wait 300", "press F3", "wait 300", "press F4", Down(2),
                                          "press RETURN", "shot 19-alarm-feet", "press UP", "press RETURN",
                                          Right(9), Down(2), "press RIGHT", Down(6), "press RETURN",
                                          "shot 20-alarm-feet-typed", "press DOWN", "press RETURN", "wait 500",
                                          "press F7"};
  EXPECT_EQ(RunProgram(dir, Script(dir, again)), 0);
  ExpectShots(dir, again);
  EXPECT_EQ(Capture("sqlite3 " + db + " 'SELECT COUNT(*), icon FROM wpt WHERE latitude = 0 AND longitude = 0'"),
            "1|499");
  // 40 ft = 12.192 m stored as whole metres up.
  EXPECT_EQ(Capture("sqlite3 " + db + " 'SELECT name, range FROM wpt WHERE range > 0'"), "Adlerkreisel|13");
}

// The keys from F5 on the demo device's main page at the fix: averaging,
// the information, a design 1000 m at 090° from the mark with an icon from
// the picker, stored as the design screen closes with F3; F7.  A decimal
// field: Return starts and ends editing, the caret starts on the first
// digit, Right moves it, Up steps the digit.
std::vector<std::string> DesignLines() {
  return {
      "press F5", "wait 500", "press LEFT", "press LEFT", "press RETURN", "shot 21-average",
      "wait 5000", "shot 22-average-later", "press RETURN", "shot 23-averaged",
      "press F4", Down(4), "press RETURN", "shot 24-info", "press F3", "wait 300",
      "press F4", Down(3), "press RETURN", "shot 25-design",
      "press UP", "press RETURN", "press RIGHT", "press UP", "press UP", "press UP", "press UP", "press UP",
      "press UP", "press UP", "press UP", "press UP", "press RETURN", "wait 300",            // 090°
      "press RIGHT", "press RETURN", "press RIGHT", "press RIGHT", "press RIGHT", "press UP",  // 1000 m
      "press RETURN", "shot 26-designed",
      // The icon: Up to the name row, Left to the icon, Return opens the
      // shell's picker; Down three times and Return picks and closes it.
      "press UP", "press UP", "press UP", "press LEFT", "press RETURN", "wait 500",
      "press DOWN", "press DOWN", "press DOWN", "press RETURN", "wait 500",
      "press F3", "wait 500", "press F3", "wait 500", "press F7"};
}

// From the mark screen (F5): averaging over the held fixes, the
// information, and a design 1000 m at 090° from the mark with an icon from
// the picker, stored when the design screen closes; the stored row is what
// the screen showed.
TEST(UserScreensEndToEnd, AverageInformationAndDesignFromTheMark) {
  ScratchDir scratch("wpt_design_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDevice(dir));
  std::vector<std::string> lines = {"wait 3000"};
  for (const auto& line : DesignLines()) lines.push_back(line);
  EXPECT_EQ(RunProgram(dir, Script(dir, lines)), 0);
  ExpectShots(dir, lines);
  const std::string db = dir + "/device/ResidentFlash/UserData/User.data";
  // The shown 47.152235° 9.524309° with the picked icon; the mark itself
  // was left unsaved.
  EXPECT_EQ(Capture("sqlite3 " + db +
                    " \"SELECT name, printf('%.6f', latitude), printf('%.6f', longitude), icon FROM wpt "
                    "WHERE name = 'wpt13' OR name LIKE 'Mareestrasse_%'\""),
            "wpt13|47.152235|9.524309|506");
}

// The alarm-point list opened after boot (--open-window 53) over two alarm
// points of the demo device: the edit screen stores with OK, one alarm
// and then all are taken off; the waypoints stay.  Then, with distances in
// feet, a name and a radius typed on the edit screen, kept over a new boot.
TEST(UserScreensEndToEnd, AlarmListEditAndRemovals) {
  ScratchDir scratch("alarm_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDevice(dir));
  const std::string db = dir + "/device/ResidentFlash/UserData/User.data";
  ASSERT_TRUE(Shell("sqlite3 " + db + " \"UPDATE wpt SET range = 15 WHERE name = 'Adlerkreisel'; "
                    "UPDATE wpt SET range = 200 WHERE name = 'Mareestrasse'\""));
  const std::string count = Capture("sqlite3 " + db + " 'SELECT COUNT(*) FROM wpt'");
  const std::vector<std::string> shots = {"01-list", "02-edit", "03-menu", "04-one-off", "05-all-off"};
  const std::string script = Script(dir, {"wait 3000", "shot 01-list", "press RETURN", "shot 02-edit",
                                          "press RETURN", "wait 500", "press F4", "shot 03-menu", "press DOWN",
                                          "press DOWN", "press DOWN", "press RETURN", "shot 04-one-off",
                                          "press F4", "press DOWN", "press DOWN", "press DOWN", "press DOWN",
                                          "press RETURN", "shot 05-all-off", "press F7"});
  EXPECT_EQ(RunProgram(dir, script, {"--open-window", "53"}), 0);
  for (const auto& name : shots)
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "alarm_" + name + ".png", kOutput, "alarm_" + name);
  EXPECT_EQ(Capture("sqlite3 " + db + " 'SELECT COUNT(*), SUM(range) FROM wpt'"), count + "|0");

  // Distances in feet (Unit/DisSpeeds 2) and Adlerkreisel an alarm point of
  // 15 m again: renamed 营地, its radius, shown as 49ft, typed as 25 ft on the field's
  // digits (Return edits, Right moves the caret, Down lowers the digit)
  // stores 7.62 m as whole metres up, 8; a new boot lists it the same.
  UseFeet(dir);
  ASSERT_TRUE(Shell("sqlite3 " + db + " \"UPDATE wpt SET range = 15 WHERE name = 'Adlerkreisel'\""));
  // The name first: Up four times and Right from OK, typed 营地 by pinyin.
  keypadtest::KeypadEntry keypad;
  std::string feet = "wait 3000\npress RETURN\nwait 300\npress UP\npress UP\npress UP\npress UP\npress RIGHT\n";
  feet += "press RETURN\nwait 300\n" + keypad.Delete(12);
  feet += keypad.Type("ying");
  feet += keypad.Choose(2);  // 营
  feet += keypad.Type("di");
  feet += keypad.Choose(0);  // 地
  feet += "press F3\nwait 300\npress DOWN\npress DOWN\npress DOWN\npress RIGHT\npress RETURN\n";  // radius, editing
  for (int i = 0; i < 9; ++i) feet += "press RIGHT\n";                                   // tens: 4
  feet += "press DOWN\npress DOWN\npress RIGHT\npress DOWN\npress DOWN\npress DOWN\npress DOWN\n";  // 25
  feet += "press RETURN\npress DOWN\npress RIGHT\npress RETURN\n";  // OK
  feet += "wait 500\nshot " + dir + "/06-list-feet.png\npress F7\n";
  EXPECT_EQ(RunProgram(dir, feet, {"--open-window", "53"}), 0);
  ExpectMatchesGolden(dir + "/06-list-feet.png", kData + "alarm_06-list-feet.png", kOutput, "alarm_06-list-feet");
  const std::string alarms = "sqlite3 " + db + " 'SELECT name, range FROM wpt WHERE range > 0'";
  EXPECT_EQ(Capture(alarms), "营地|8");
  EXPECT_EQ(RunProgram(dir, "wait 3000\nshot " + dir + "/07-restart.png\npress F7\n", {"--open-window", "53"}), 0);
  ExpectMatchesGolden(dir + "/07-restart.png", kData + "alarm_06-list-feet.png", kOutput, "alarm_07-restart");
  EXPECT_EQ(Capture(alarms), "营地|8");
}

// The route screens from the main menu's route entry: a new route from two
// picks, moved, reversed and a point deleted, its data fields changed and
// the route renamed on the keypad; back in the list a copy,
// length and area and a deletion with its question; a designed route.
// The file holds the routes the screens showed, and a second boot lists
// them the same and opens the renamed one with its data fields.
TEST(UserScreensEndToEnd, RouteListEditAndDesignThenRestart) {
  ScratchDir scratch("route_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDevice(dir));
  // The new route renamed Loop on the text entry: its old name deleted, L in
  // ABC (F2 twice from pinyin), oop in abc.
  keypadtest::KeypadEntry keypad;
  std::string rename = "press UP\npress UP\npress RETURN\nwait 300\n";  // from the second point to the name
  rename += keypad.Delete(22) + "press F2\npress F2\n";
  rename += keypad.Type("L") + "press F1\n";
  rename += keypad.Type("oop") + "press F3\nwait 300\npress DOWN";
  // The popup menu's Down passes over disabled entries; Up from the top
  // goes round to the last.
  const std::vector<std::string> lines = {
      "wait 3000", "press RIGHT", "press RIGHT", "press RETURN", "shot 01-list",
      "press RETURN", "shot 02-new",                                          // new route
      "press RETURN", "shot 03-pick", "press RETURN", "shot 04-one",          // first pick: row 0
      "press RETURN", "wait 500", "press DOWN", "press DOWN", "press RETURN",  // row 2
      "press RETURN", "wait 500", "press DOWN", "press RETURN", "shot 05-three",  // row 1
      "press UP", "press F4", "shot 06-menu",                                 // on the last point
      "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press RETURN", "shot 07-moved",  // move up
      "press F4", "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press DOWN",
      "press RETURN", "shot 08-reversed",                                     // reverse
      "press F4", "press DOWN", "press RETURN", "wait 500", "shot 09-ask", "press LEFT", "press RETURN",
      "shot 10-deleted",                                                      // delete current, OK
      // Edit the data fields: the left one from the point's distance to
      // the leg's direction; F3 saves them.
      "press F4", "press UP", "press RETURN", "press RETURN", "press DOWN", "press RETURN", "press F3",
      rename, "shot 10-renamed",
      "press F3", "shot 11-list", "press UP", "press DOWN", "press DOWN",    // the new route's row
      "press F4", "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press DOWN",
      "press RETURN", "wait 500", "press F3", "shot 12-copied",              // copy, back
      // Length and area (its box not shot: the busy animation may leave a
      // frame beneath it).
      "press F4", "press DOWN", "press DOWN", "press RETURN", "wait 500", "press RETURN",
      "press DOWN", "press F4", "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press DOWN",
      "press DOWN", "press DOWN", "press RETURN", "wait 500", "press LEFT", "press RETURN",
      "shot 14-copy-deleted",                                                 // the copy deleted
      "press F4", "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press DOWN",
      "press DOWN", "press DOWN", "press DOWN", "press RETURN", "shot 15-design",
      "press RETURN", "wait 500", "press RETURN", "wait 500",                 // first end: row 0
      "press DOWN", "press RETURN", "wait 500", "press DOWN", "press DOWN", "press DOWN",
      "press RETURN", "shot 16-ends",                                         // last end: row 3
      "press DOWN", "press DOWN", "press DOWN", "shot 17-calculate", "press RETURN", "wait 500",
      "press RETURN", "wait 500",
      // Again with a given number of waypoints (60).
      "press UP", "press F4", "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press DOWN", "press DOWN",
      "press DOWN", "press DOWN", "press DOWN", "press RETURN", "wait 500",
      "press RETURN", "wait 500", "press RETURN", "wait 500",
      "press DOWN", "press RETURN", "wait 500", "press DOWN", "press DOWN", "press DOWN", "press RETURN", "wait 500",
      "press DOWN", "press DOWN", "press RETURN", "press DOWN", "press RETURN", "shot 18-given",
      "press DOWN", "press DOWN", "shot 19-calculate-given", "press RETURN", "wait 500", "press RETURN", "wait 500",
      "press F7"};
  EXPECT_EQ(RunProgram(dir, Script(dir, lines)), 0);
  for (const auto& line : lines) {
    if (line.rfind("shot ", 0) != 0) continue;
    const std::string name = line.substr(5);
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "route_" + name + ".png", kOutput, "route_" + name);
  }
  const std::string db = dir + "/device/ResidentFlash/UserData/User.data";
  const std::string routes =
      "sqlite3 " + db +
      " \"SELECT r.name, (SELECT GROUP_CONCAT(n, ',') FROM (SELECT w.name AS n FROM routePts p JOIN wpt w "
      "ON w.id = p.wpt_id WHERE p.route_id = r.id ORDER BY p.ord)) FROM route r ORDER BY r.id\"";
  const std::string stored = Capture(routes);
  // The demo device's two routes, the edited one and the designed one with
  // its 46 generated points; their proposed names cut to the name field's
  // ten characters, the counter kept.
  EXPECT_EQ(Capture("sqlite3 " + db + " 'SELECT name FROM route ORDER BY id'"),
            "Route 1\nRoute 2\nLoop\nAdlerkreis\nAdlerk (2)");
  EXPECT_EQ(Capture("sqlite3 " + db +
                    " \"SELECT COUNT(*) FROM routePts p JOIN route r ON r.id = p.route_id "
                    "WHERE r.name = 'Adlerk (2)'\""),
            "62");
  EXPECT_NE(stored.find("Loop|Aukreisel,Adlerkreisel\n"), std::string::npos) << stored;
  EXPECT_EQ(Capture("sqlite3 " + db +
                    " \"SELECT COUNT(*) FROM routePts p JOIN route r ON r.id = p.route_id "
                    "WHERE r.name = 'Adlerkreis'\""),
            "48");
  // The data fields: the leg's direction (21) left and right, kept as
  // left + 256 * right.
  const std::string config = dir + "/device/ResidentFlash/UserData/Config/Config.xml";
  const std::string fields = "xmllint --xpath 'string(/config/RouteInfo/InfoDataType)' " + config;
  EXPECT_EQ(Capture(fields), "5397");
  EXPECT_EQ(RunProgram(dir, Script(dir, {"wait 3000", "press RIGHT", "press RIGHT", "press RETURN",
                                         "shot 20-list-restart", "press UP", "press DOWN", "press DOWN", "press RETURN",
                                         "shot 21-edit-restart", "press F7"})),
            0);
  for (const std::string name : {"20-list-restart", "21-edit-restart"})
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "route_" + name + ".png", kOutput, "route_" + name);
  EXPECT_EQ(Capture(routes), stored);
  EXPECT_EQ(Capture(fields), "5397");
}

// A key script for the desktop window whose shots are compared with the
// committed goldens "<prefix><NAME>.png": "shot NAME" becomes such a shot,
// after the wait the headless run took before it (Script) when settle, at
// once otherwise; other lines stay.  Lines of several keys are split.
std::string GoldenScript(const std::string& prefix, const std::vector<std::string>& lines, bool settle) {
  std::string out;
  for (const auto& line : lines) {
    if (line.rfind("shot ", 0) == 0)
      out += std::string(settle ? "wait 500\n" : "") + "shot " + kData + prefix + line.substr(5) + ".png\n";
    else
      out += line + "\n";
  }
  return out;
}

// A fresh demo device for the window, its backlight full as the headless
// pictures show it.
bool MakeWindowDevice(const std::string& dir) {
  if (!MakeDevice(dir)) return false;
  WriteTextFile(dir + "/device/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  return true;
}

// The desktop window (SDL2 under Xvfb, keys typed with xdotool at the
// manual clock's moments of the headless runs, grabbed with ImageMagick)
// shows the committed headless pictures: the alarm-point list's keys
// (--open-window 53), then, with every alarm taken off and the clock still
// at the first wait's end, the marks named on the keypad, the list and the
// alarm radius screen of the first key script.  Skipped where Xvfb cannot
// start.
TEST(UserScreensDesktop, AlarmListAndMarksInTheWindowShowTheHeadlessPictures) {
  ScratchDir scratch("alarm_desktop_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeWindowDevice(dir));
  ASSERT_TRUE(Shell("sqlite3 " + dir + "/device/ResidentFlash/UserData/User.data \"UPDATE wpt SET range = 15 "
                    "WHERE name = 'Adlerkreisel'; UPDATE wpt SET range = 200 WHERE name = 'Mareestrasse'\""));
  std::string script = GoldenScript("alarm_",
                                    {"wait 3000", "shot 01-list", "press RETURN", "shot 02-edit", "press RETURN",
                                     "press F4", "shot 03-menu", Down(3), "press RETURN", "shot 04-one-off",
                                     "press F4", Down(4), "press RETURN", "shot 05-all-off", "press F3"},
                                    false);
  keypadtest::KeypadEntry keypad;
  script += MarkKeys(keypad, [](const std::string& name) {
    return "shot " + kData + "wpt_" + name + ".png\n";
  });
  script += "press F7\n";
  programtest::ExpectWindowFollowsScript(script, kBin, dir + "/device", dir, kOutput, "alarm_marks", false,
                                         {"--open-window", "53"});
}

// The waypoint list's orders in the desktop window as above, then, the
// clock still at the first wait's end, averaging, information and design
// from a mark as the headless design script shows them.  Skipped where
// Xvfb cannot start.
TEST(UserScreensDesktop, WaypointListAndDesignInTheWindowShowTheHeadlessPictures) {
  ScratchDir scratch("wpt_desktop_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeWindowDevice(dir));
  ASSERT_TRUE(Shell("sqlite3 " + dir + "/device/ResidentFlash/UserData/User.data "
                    "'UPDATE wpt SET time = 1780000000 - id * 3600'"));
  std::string script = GoldenScript("wpt_",
                                    {"wait 3000", "press RIGHT", "press RETURN", "shot 11-by-name", "press F4",
                                     Down(5), "press RETURN", "shot 12-by-distance", "press F4", Down(7),
                                     "press RETURN", "shot 13-by-time"},
                                    false);
  script += GoldenScript("wpt_", DesignLines(), true);
  programtest::ExpectWindowFollowsScript(script, kBin, dir + "/device", dir, kOutput, "wpt_design", false);
}

}  // namespace
