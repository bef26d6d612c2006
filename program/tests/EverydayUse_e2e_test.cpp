// The program as a user meets it, headless on the demo device and the
// manual clock: damaged files named in a message after boot (their copies
// kept byte for byte), typing on the desktop keyboard in the text entry,
// the power key over every kind of modal loop, and the lists: the row
// shown selected after each key is the row the next action takes, a menu
// never opens on a delete entry, a message box stands on a plate, and a
// closed menu leaves the screen as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DemoDevice.h"
#include "ScreenTexts.h"
#include "platform/testing/HostileXml.h"
#include "platform/testing/PngBytes.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;

// Runs the program on dir/device with the options and the script; its
// exit status, -1 when it did not end within the time (a key that should
// end it did not).
int RunWith(const std::string& dir, const std::vector<std::string>& args, const std::string& script,
            int timeoutMs = 240000) {
  WriteTextFile(dir + "/keys.txt", script);
  std::vector<std::string> argv = {kBin + "/Corvane", "--device-root", dir + "/device", "--headless",
                                   "--manual-clock", "--keys", dir + "/keys.txt"};
  argv.insert(argv.end(), args.begin(), args.end());
  Child program;
  if (!program.Start(argv, {"ASAN_OPTIONS=detect_leaks=0"})) return -1;
  return program.Wait(timeoutMs);
}

int RunProgram(const std::string& dir, const std::string& script, int timeoutMs = 240000) {
  return RunWith(dir, {}, script, timeoutMs);
}

// Every text of a "texts" dump joined, to look for pieces in.
std::string AllTexts(const std::string& path) {
  std::string out;
  for (const auto& t : programtest::ScreenTexts(path)) out += t + "\n";
  return out;
}

// A message box's text stands on a plate framed in the selection's blue:
// the frame at the plate's corner, the plate's light fill inside it.
void ExpectPlate(const std::string& shot) {
  SCOPED_TRACE(shot);
  platform::Image image;
  ASSERT_TRUE(ReadPng(shot, &image));
  auto near = [&](int x, int y, int r, int g, int b) {
    const uint8_t* p = &image.rgba()[(static_cast<size_t>(y) * image.width() + x) * 4];
    return std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12;
  };
  EXPECT_TRUE(near(7, 33, 4, 57, 113)) << "the plate's frame";
  EXPECT_TRUE(near(232, 268, 4, 57, 113)) << "the plate's frame";
  EXPECT_TRUE(near(10, 36, 250, 250, 246)) << "the plate";
}

void Scramble(const std::string& path, size_t size) {
  std::mt19937 random(98);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Files in folder whose names start with stem and differ from it.
std::vector<std::string> KeptCopies(const std::string& folder, const std::string& stem) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(stem, 0) == 0 && name != stem + ".xml" && name != stem) out.push_back(e.path().string());
  }
  return out;
}

std::string Repeat(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

// A settings file of levels nested elements inside one key.
std::string NestedSettings(int levels) {
  std::string s = "<config version=\"1.0\"><Map>";
  for (int i = 0; i < levels; ++i) s += "<a>";
  for (int i = 0; i < levels; ++i) s += "</a>";
  return s + "</Map></config>\n";
}

// A damaged file of each kind: the boot goes on, one message names the
// file and what was done, the trace log says the same, and a kept copy
// holds exactly the damaged bytes.
struct DamagedCase {
  const char* name;
  std::string file;        // below the device root
  size_t keepBytes;        // Config.xml is cut, the others scrambled
  std::string keptStem;    // the kept copy's name starts so, in the file's folder; empty: none
  std::string said;        // a piece of the message
  std::string bytes = {};  // when set, the file's new content (made when missing)
  bool onMapPage = false;  // the navigation map names the file too
  size_t cutBytes = 0;     // when set, bytes taken off the end (kHalf: half the file)
  size_t growTo = 0;       // when set, the file grown with zeros to this size
  size_t patchAt = 0;      // with patch: where its bytes are written over the file's
  std::string patch = {};
};

constexpr size_t kHalf = SIZE_MAX;

// A saved track as the program writes it.
const std::string kTrackGpx =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<gpx version=\"1.0\"><trk><name>Walk</name><trkseg>"
    "<trkpt lat=\"47.14\" lon=\"9.52\"><time>2026-06-02T08:00:00Z</time></trkpt></trkseg></trk></gpx>\r\n";

// Each case boots a device of its own: one test each, so a slow machine
// gives each boot its own time.
std::vector<DamagedCase> DamagedCases() {
  return {
      {"user data", "ResidentFlash/UserData/User.data", 0, "User.data.damaged-", "User.data.damaged-"},
      {"settings", "ResidentFlash/UserData/Config/Config.xml", 100, "Config", "已恢复默认设置"},
      // Nesting the parser would recurse into until the stack runs out, and
      // nesting that the saved file would multiply by its indentation.
      {"settings nested 100 000 deep", "ResidentFlash/UserData/Config/Config.xml", 0, "Config", "已恢复默认设置",
       NestedSettings(100000)},
      {"settings nested 20 000 deep", "ResidentFlash/UserData/Config/Config.xml", 0, "Config", "已恢复默认设置",
       NestedSettings(20000)},
      // Levels hidden from a count that does not read as the parser does.
      {"settings 300 000 deep behind a quote in a tag name", "ResidentFlash/UserData/Config/Config.xml", 0, "Config",
       "已恢复默认设置", QuoteInNameNesting("config", "a", 300000)},
      {"settings 120 000 deep behind a DOCTYPE subset", "ResidentFlash/UserData/Config/Config.xml", 0, "Config",
       "已恢复默认设置", DoctypeSubsetNesting("config", "a", 120000)},
      {"map set", "SDMMC/Map/data.a11", 0, "", "data.a11"},
      // Cut short: the heads read, most blocks lie past the end.
      {"map set cut short", "SDMMC/Map/data.a11", 200000, "", "data.a11", "", true},
      // Cut short: files the map reads later are checked against their
      // heads (or parsed) when the set opens.
      {"junction pictures cut short", "SDMMC/Map/data.j2", 50000, "", "data.j2"},
      {"road network cut short", "SDMMC/Map/data.a12", 150000, "", "data.a12"},
      {"style file cut short", "SDMMC/Map/mapcfg.dat", 16000, "", "mapcfg.dat"},
      // Far beyond any ini file: not read, kept aside, named.
      {"system settings of 2 MiB", "APP/Sys.ini", 0, "Sys.ini.damaged-", "Sys.ini",
       "\xFF\xFE" + std::string(2u << 20, 'a')},
      // Without its texts the box speaks the built-in English.
      {"resource pack", "APP/Language/Respack.rpk", 0, "", "The file is not used."},
      // A saved track cut short: moved aside (no longer a "*.gpx"), so the
      // list is not left with a silent gap.
      {"track file cut short", "ResidentFlash/UserData/Track/Walk.gpx", 0, "Walk.gpx.damaged-", "不再使用",
       kTrackGpx.substr(0, kTrackGpx.size() / 2)},
      // The recording log: kept as it was, an empty one made.
      {"recording log", "APP/Log.dat", 0, "Log.dat.error-", "已新建空文件", std::string(333, '\x5A')},
      // Search tables measured against their heads when the set opens.
      {"search classes cut in half", "SDMMC/Map/data.p6", 0, "", "该文件未被使用", "", false, kHalf},
      {"search classes without their last byte", "SDMMC/Map/data.p6", 0, "", "该文件未被使用", "", false, 1},
      {"search words without their last byte", "SDMMC/Map/data.r3", 0, "", "该文件未被使用", "", false, 1},
      // Far beyond its head: refused unread.
      {"area centres of 100 MB", "SDMMC/Map/data.a1", 0, "", "该文件未被使用", "", false, 0, 100u << 20},
      {"divisions of 100 MB", "SDMMC/Map/data.s1", 0, "", "该文件未被使用", "", false, 0, 100u << 20},
      // Read record by record, yet not the set's: checked against the
      // divisions and the set's sheets, and the head's list offsets.
      {"area centres scrambled", "SDMMC/Map/data.a1", 0, "", "该文件未被使用"},
      {"divisions with their province list at 0", "SDMMC/Map/data.s1", 0, "", "该文件未被使用", "", false, 0, 0, 6,
       std::string(4, '\0')},
  };
}

// Named by the case in test lists, not by its bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFile, IsNamedAfterBoot) {
  const DamagedCase& c = GetParam();
  {
    ScratchDir scratch("damaged_");
    const std::string dir = scratch;
    ASSERT_TRUE(programtest::MakeDevice(dir));
    const std::string path = dir + "/device/" + c.file;
    if (c.bytes.empty()) ASSERT_TRUE(std::filesystem::exists(path));
    if (!c.bytes.empty()) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    } else if (!c.patch.empty()) {
      std::fstream(path, std::ios::binary | std::ios::in | std::ios::out).seekp(c.patchAt) << c.patch;
    } else if (c.cutBytes) {
      const auto size = std::filesystem::file_size(path);
      std::filesystem::resize_file(path, c.cutBytes == kHalf ? size / 2 : size - c.cutBytes);
    } else if (c.growTo) {
      std::filesystem::resize_file(path, c.growTo);
    } else if (c.keepBytes) {
      std::filesystem::resize_file(path, c.keepBytes);
    } else {
      Scramble(path, static_cast<size_t>(std::filesystem::file_size(path)));
    }
    const std::string damaged = c.growTo ? std::string() : ReadAll(path);

    std::string script = "wait 3000\ntexts " + dir + "/box.json\nshot " + dir + "/box.png\n" +
                         "press RETURN\nwait 500\ntexts " + dir + "/after.json\n";
    if (c.onMapPage)
      script += "press DOWN\npress RIGHT\npress RETURN\nwait 1000\ntexts " + dir + "/map.json\nshot " + dir + "/map.png\n";
    script += "press F7\n";
    ASSERT_EQ(RunProgram(dir, script), 0);
    const std::string box = AllTexts(dir + "/box.json");
    EXPECT_NE(box.find(std::filesystem::path(c.file).filename().string()), std::string::npos) << box;
    EXPECT_NE(box.find(c.said), std::string::npos) << box;
    EXPECT_EQ(AllTexts(dir + "/after.json").find(c.said), std::string::npos) << "shown once";
    if (c.onMapPage) {
      const std::string map = AllTexts(dir + "/map.json");
      EXPECT_NE(map.find(c.said), std::string::npos) << map;
    }
    ExpectPlate(dir + "/box.png");
    if (!c.keptStem.empty()) {
      const auto kept = KeptCopies(std::filesystem::path(path).parent_path().string(), c.keptStem);
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(ReadAll(kept[0]), damaged) << "the kept copy is the damaged file";
      EXPECT_NE(box.find(std::filesystem::path(kept[0]).filename().string()), std::string::npos) << box;
      if (c.keptStem == "Config") {
        // Kept under its time stamp; the settings file is back to what the
        // settings need.
        EXPECT_TRUE(std::regex_match(std::filesystem::path(kept[0]).filename().string(),
                                     std::regex(R"(Config\d{4}(-\d{1,2}){3}([-:]\d{1,2}){2}\.xml)")))
            << kept[0];
        EXPECT_LT(std::filesystem::file_size(path), 16u * 1024) << "Config.xml after the boot";
      }
    }
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/device/APP"))
      if (e.path().filename().string().rfind("Corvanelog", 0) == 0) log += ReadAll(e.path().string());
    EXPECT_NE(log.find("damaged files"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(EverydayUse, DamagedFile, ::testing::ValuesIn(DamagedCases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

using platform::testing::BlankPng;

// The demo's waypoints all wear the first traffic symbol; its picture made
// 4096 x 4096 (the per-picture limit, in 6 KB), far larger than a symbol.
// The boot goes on without it, and one box under the symbols' own title
// names the file and what was left out, in each language (golden
// screenshots of the box).  The next boot, the file unchanged, tells
// nothing: the refusal is remembered.
TEST(EverydayUse, ASymbolLargerThanASymbolIsToldUnderItsOwnTitle) {
  for (int language : {0, 1}) {
    const std::string name = language ? "en" : "zh";
    SCOPED_TRACE(name);
    ScratchDir scratch("symbolbox_");
    const std::string dir = scratch;
    ASSERT_TRUE(programtest::MakeDevice(dir));
    programtest::UseLanguage(dir + "/device", language);
    WriteTextFile(dir + "/device/APP/icon/Traffic/1.png", BlankPng(4096, 4096));
    // The map's first drawing loads the symbols behind the first page; the
    // box follows it (time enough on a loaded machine).
    const std::string script = "wait 6000\ntexts " + dir + "/box.json\nshot " + dir +
                               "/box.png\npress RETURN\nwait 500\ntexts " + dir + "/after.json\npress F7\n";
    for (int boot = 0; boot < 2; ++boot) {
      SCOPED_TRACE(boot);
      ASSERT_EQ(RunProgram(dir, script), 0);
      const std::string box = AllTexts(dir + "/box.json");
      if (boot == 1) {
        EXPECT_EQ(box.find("1.png"), std::string::npos) << "told once: " << box;
        continue;
      }
      EXPECT_NE(box.find("\\APP\\icon\\Traffic\\1.png"), std::string::npos) << box;
      EXPECT_NE(box.find(language ? "Map symbols" : "地图符号"), std::string::npos) << box;
      EXPECT_NE(box.find(language ? "drawn without it" : "显示时不带符号"), std::string::npos) << box;
      EXPECT_EQ(box.find(language ? "Track not shown" : "航迹无法显示"), std::string::npos) << box;
      EXPECT_EQ(AllTexts(dir + "/after.json").find("1.png"), std::string::npos) << "shown once";
      ExpectPlate(dir + "/box.png");
      ExpectMatchesGolden(dir + "/box.png", kSource + "/program/tests/data/everyday_symbolbox-" + name + ".png",
                          std::filesystem::path(kBin).parent_path().string() + "/test-output",
                          "everyday_symbolbox-" + name);
    }
  }
}

// Texts a dump says were cut by their fields, depth first.
void CollectCut(const nlohmann::json& node, std::vector<std::string>& out) {
  if (node.contains("cut"))
    for (const auto& t : node["cut"]) out.push_back(t.get<std::string>());
  if (node.contains("children"))
    for (const auto& c : node["children"]) CollectCut(c, out);
}

// The device paths a report box lists: after a folder's line ("\APP\icon\
// Symbol\"), the names on the lines below it ("1.png, 2.png").
std::vector<std::string> ListedPaths(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& text : texts) {
    std::istringstream lines(text);
    std::string folder;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\\') {
        folder = line;
      } else if (!folder.empty() && !line.empty()) {
        for (size_t at = 0; at <= line.size();) {
          const size_t comma = std::min(line.find(", ", at), line.size());
          out.push_back(folder + line.substr(at, comma - at));
          at = comma + 2;
        }
      } else {
        folder.clear();
      }
    }
  }
  return out;
}

// Eighty waypoints in the view at boot, each wearing a symbol of its own
// (every icon of the traffic, symbol and place groups and fourteen of the
// outdoor group) whose picture is far larger than a symbol (4096 x 4096 in
// 6 KB).  Every picture is named once, in boxes under the symbols' title
// that list them under one sentence, by folder, and count themselves, OK
// going from one to the next; no line of a box is cut, in each language
// (golden screenshots of the first two boxes).  The trace log names each picture on a line of
// its own.  The next boot tells nothing: each refusal is remembered.
TEST(EverydayUse, EightyRefusedSymbolsAreEachNamed) {
  struct Group {
    const char* folder;
    std::vector<int> resources;  // the icons' resource ids, in the group's order
  };
  auto range = [](int first, int last) {
    std::vector<int> ids;
    for (int id = first; id <= last; ++id) ids.push_back(id);
    return ids;
  };
  std::vector<int> traffic = {323, 324, 325}, poi = range(369, 373);
  for (int id : range(330, 344)) traffic.push_back(id);
  for (int id : range(414, 432)) poi.push_back(id);
  const std::vector<Group> groups = {
      {"Traffic", traffic}, {"Symbol", range(345, 368)}, {"POI", poi}, {"OutDoor", range(433, 446)}};
  for (int language : {0, 1}) {
    const std::string name = language ? "en" : "zh";
    SCOPED_TRACE(name);
    ScratchDir scratch("symbols80_");
    const std::string dir = scratch;
    ASSERT_TRUE(programtest::MakeDevice(dir));
    programtest::UseLanguage(dir + "/device", language);
    std::string sql = "BEGIN;";
    std::vector<std::string> paths;
    int n = 0;
    for (const Group& g : groups)
      for (size_t i = 0; i < g.resources.size(); ++i, ++n) {
        const std::string file = std::string("APP/icon/") + g.folder + "/" + std::to_string(i + 1) + ".png";
        WriteTextFile(dir + "/device/" + file, BlankPng(4096, 4096));
        paths.push_back("\\" + std::regex_replace(file, std::regex("/"), "\\"));
        sql += "INSERT INTO wpt(name, icon, latitude, longitude, elevation, note, time) VALUES('S" +
               std::to_string(n) + "', " + std::to_string(g.resources[i]) + ", " +
               std::to_string(47.1500 + 0.0006 * (n / 10)) + ", " +
               std::to_string(9.5045 + 0.0013 * (n % 10)) + ", 0, '', 0);";
      }
    ASSERT_EQ(paths.size(), 80u);
    ASSERT_TRUE(Shell("sqlite3 " + dir + "/device/ResidentFlash/UserData/User.data \"" + sql + "COMMIT;\""));
    // The map behind the first page loads the symbols (time enough on a
    // loaded machine).
    std::string script = "wait 15000\n";
    constexpr int kBoxes = 16;
    for (int b = 0; b < kBoxes; ++b) {
      const std::string stem = dir + "/box" + std::to_string(b);
      script += "texts " + stem + ".json\nshot " + stem + ".png\npress RETURN\nwait 500\n";
    }
    script += "press F7\n";
    for (int boot = 0; boot < 2; ++boot) {
      SCOPED_TRACE(boot);
      ASSERT_EQ(RunProgram(dir, script), 0);
      std::string all;
      std::vector<std::string> titles, texts;
      for (int b = 0; b < kBoxes; ++b) {
        const std::string json = ReadAll(dir + "/box" + std::to_string(b) + ".json");
        if (json.find("\"kind\":\"messagebox\"") == std::string::npos) break;
        const std::vector<std::string> shown =
            programtest::ScreenTexts(dir + "/box" + std::to_string(b) + ".json");
        texts.insert(texts.end(), shown.begin(), shown.end());
        all += AllTexts(dir + "/box" + std::to_string(b) + ".json");
        std::vector<std::string> cut;
        CollectCut(nlohmann::json::parse(json), cut);
        EXPECT_TRUE(cut.empty()) << "box " << b << " cuts: " << (cut.empty() ? "" : cut[0]);
        for (const std::string& t : shown)
          if (t.rfind(language ? "Map symbols" : "地图符号", 0) == 0) titles.push_back(t);
      }
      if (boot == 1) {
        EXPECT_TRUE(titles.empty()) << "told once: " << all;
        continue;
      }
      ASSERT_GT(titles.size(), 1u) << all;
      for (size_t b = 0; b < titles.size(); ++b)
        EXPECT_EQ(titles[b], std::string(language ? "Map symbols" : "地图符号") + " (" +
                                 std::to_string(b + 1) + "/" + std::to_string(titles.size()) + ")");
      EXPECT_NE(all.find(language ? "larger than a map symbol can be" : "超出地图符号的尺寸"),
                std::string::npos);
      std::vector<std::string> listed = ListedPaths(texts), expected = paths;
      std::sort(listed.begin(), listed.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(listed, expected) << all;
      for (int b = 0; b < 2; ++b) {
        const std::string shot = dir + "/box" + std::to_string(b) + ".png";
        ExpectPlate(shot);
        ExpectMatchesGolden(
            shot,
            kSource + "/program/tests/data/everyday_symbols80-" + name + "-" + std::to_string(b + 1) + ".png",
            std::filesystem::path(kBin).parent_path().string() + "/test-output",
            "everyday_symbols80-" + name + "-" + std::to_string(b + 1));
      }
      // The trace log: a line for each picture.
      std::string log;
      for (const auto& e : std::filesystem::directory_iterator(dir + "/device/APP"))
        if (e.path().filename().string().rfind("Corvanelog", 0) == 0) log += ReadAll(e.path().string());
      int lines = 0;
      for (const std::string& p : paths) {
        const std::regex line(
            "damaged files \\d+/80: " + std::regex_replace(p, std::regex(R"(\\)"), R"(\\)") + " ");
        lines += std::regex_search(log, line) ? 1 : 0;
      }
      EXPECT_EQ(lines, 80) << log.substr(0, 2000);
    }
  }
}

// A settings file just under its size limit whose entries from another
// program grow when saved (an apostrophe is written "&apos;"): the save
// leaves those out rather than write what the next boot would refuse, a
// message says so in the interface's language, and the next boot reads
// the file as saved, with nothing set aside and nothing to tell.
TEST(EverydayUse, SettingsSavedNearTheLimitReadBack) {
  const size_t limit = 1u << 20;
  const struct {
    int language;
    const char* said;
  } cases[] = {{0, "已删去最少用到的条目"}, {1, "its least needed entries were left out"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ScratchDir scratch("trimmed_");
    const std::string dir = scratch;
    ASSERT_TRUE(programtest::MakeDevice(dir));
    programtest::UseLanguage(dir + "/device", c.language);
    const std::string folder = dir + "/device/ResidentFlash/UserData/Config";
    const std::string config = folder + "/Config.xml";
    std::string xml = ReadAll(config);
    std::string notes = "\t<Notes>\n\t\t<n>" + std::string(60000, '\'');
    const std::string close = "</n>\n\t</Notes>\n";
    notes += std::string(limit - 64 - xml.size() - notes.size() - close.size(), '.') + close;
    xml.insert(xml.rfind("</config>"), notes);
    ASSERT_GT(xml.size(), limit - 100);
    ASSERT_LE(xml.size(), limit);
    WriteTextFile(config, xml);

    ASSERT_EQ(RunProgram(dir, "wait 3000\ntexts " + dir + "/box.json\nshot " + dir +
                                  "/box.png\npress RETURN\nwait 500\ntexts " + dir + "/after.json\npress F7\n"),
              0);
    const std::string box = AllTexts(dir + "/box.json");
    EXPECT_NE(box.find("Config.xml"), std::string::npos) << box;
    EXPECT_NE(box.find(c.said), std::string::npos) << box;
    EXPECT_EQ(AllTexts(dir + "/after.json").find(c.said), std::string::npos) << "shown once";
    ExpectPlate(dir + "/box.png");
    EXPECT_LE(std::filesystem::file_size(config), limit);
    EXPECT_EQ(ReadAll(config).find("<Notes>"), std::string::npos);

    ASSERT_EQ(RunProgram(dir, "wait 3000\ntexts " + dir + "/again.json\npress F7\n"), 0);
    const std::string again = AllTexts(dir + "/again.json");
    EXPECT_EQ(again.find("Config.xml"), std::string::npos) << again;
    EXPECT_TRUE(KeptCopies(folder, "Config").empty()) << "nothing set aside";
  }
}

// Where dir's device keeps the saved track "Segments".
std::string SegmentsPath(const std::string& dir) { return dir + "/device/ResidentFlash/UserData/Track/Segments.gpx"; }

// A well-formed saved track "Segments" of count one-point segments, shown
// on the map or not, written on dir's device; its bytes.
std::string WriteSegmentsTrack(const std::string& dir, int count, bool visible) {
  std::string gpx =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<gpx version=\"1.0\"><trk><name>Segments</name>"
      "<extensions xmlns=\"urn:x-trailkeep:gpx-track-head:1\"><color>255</color><visible>" +
      std::string(visible ? "1" : "0") + "</visible><vacuated>1</vacuated></extensions>\r\n";
  for (int i = 0; i < count; ++i) {
    char seg[128];
    std::snprintf(seg, sizeof seg, "<trkseg><trkpt lat=\"47.%06d\" lon=\"9.%06d\"></trkpt></trkseg>\r\n",
                  100000 + i % 50000, 500000 + i / 50 % 50000);
    gpx += seg;
  }
  gpx += "</trk></gpx>\r\n";
  const std::string path = SegmentsPath(dir);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteTextFile(path, gpx);
  return gpx;
}

// A well-formed saved track of 130 000 one-point segments (7.4 MB): one map
// line a segment is more than the engine's fixed heap holds, and the boot
// that wrote through the line it could not have stopped before the first
// screen, every boot.  Both boots reach it, the box names the file, and the
// file stays on the card byte for byte.
TEST(EverydayUse, TrackOfManySegmentsNeverStopsTheBoot) {
  ScratchDir scratch("segments_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string gpx = WriteSegmentsTrack(dir, 130000, true);
  const std::string path = SegmentsPath(dir);

  for (int boot = 0; boot < 2; ++boot) {
    SCOPED_TRACE(boot);
    ASSERT_EQ(RunProgram(dir, "wait 3000\ntexts " + dir + "/box.json\nshot " + dir +
                                  "/box.png\npress RETURN\nwait 500\ntexts " + dir + "/after.json\npress F7\n"),
              0);
    const std::string box = AllTexts(dir + "/box.json");
    EXPECT_NE(box.find("Segments.gpx"), std::string::npos) << box;
    EXPECT_NE(box.find("无法在地图上显示"), std::string::npos) << box;
    EXPECT_NE(box.find("航迹无法显示"), std::string::npos) << "titled for what happened: " << box;
    EXPECT_EQ(box.find("文件已损坏"), std::string::npos) << "not damaged: " << box;
    ExpectPlate(dir + "/box.png");
    const std::string after = AllTexts(dir + "/after.json");
    EXPECT_EQ(after.find("Segments.gpx"), std::string::npos) << "shown once";
    EXPECT_FALSE(after.empty()) << "the first screen";
    EXPECT_TRUE(ReadAll(path) == gpx) << "the file is left as it was";
  }
}

// A well-formed saved track of 300 000 one-point segments (18 MB), hidden
// from the map: its navigation line, a point a segment, is more than the
// engine's fixed heap holds, and Navigate on its page wrote through the
// point the heap refused.  The track's row opened from the track list and
// Navigate pressed: the program lives and navigates along the track (a
// thinned copy) or says that it is too large; the file stays byte for
// byte.
TEST(EverydayUse, NavigatingAlongAHugeTrackNeverStopsTheProgram) {
  ScratchDir scratch("navigate_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string gpx = WriteSegmentsTrack(dir, 300000, false);
  const std::string path = SegmentsPath(dir);
  // The newest track heads the list.
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  // The main menu's track list; its first row (Segments) opened; Navigate,
  // the page's focused button.
  ASSERT_EQ(RunProgram(dir, "wait 3000\npress DOWN\npress RETURN\nwait 500\npress DOWN\npress DOWN\n"
                            "wait 300\ntexts " + dir + "/list.json\npress RETURN\nwait 500\ntexts " + dir +
                            "/page.json\npress RETURN\nwait 1000\ntexts " + dir + "/after.json\npress F7\n"),
            0);
  EXPECT_NE(AllTexts(dir + "/list.json").find("Segments"), std::string::npos);
  EXPECT_NE(AllTexts(dir + "/page.json").find("300000"), std::string::npos) << "the track's page";
  const std::string after = AllTexts(dir + "/after.json");
  const bool navigates = after.find("目的地\nSegments") != std::string::npos;
  const bool tooLarge = after.find("航迹 Segments 过大，无法沿其导航") != std::string::npos;
  EXPECT_TRUE(navigates || tooLarge) << after;
  EXPECT_TRUE(ReadAll(path) == gpx) << "the file is left as it was";
}

// Keys from the mark screen (F5 at the fix) into its name field's entry.
const std::string kToNameEntry =
    "wait 3000\npress F5\nwait 500\npress UP\npress UP\npress UP\npress UP\npress RIGHT\npress RETURN\nwait 300\n";

// The desktop keyboard types into the entry beside the keypad panel:
// Backspace clears the proposed name, letters go in with Shift for a
// capital, and in pinyin mode letters compose and Space takes the current
// candidate.
TEST(EverydayUse, DesktopKeyboardTypesInTheTextEntry) {
  ScratchDir scratch("typing_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  std::string script = kToNameEntry + Repeat("press BACK\n", 12);
  script += "press F2\n";  // pinyin to the lower-case letters
  script += "down SHIFT\npress V\nup SHIFT\npress A\npress D\npress U\npress Z\nwait 300\n";
  script += "texts " + dir + "/letters.json\nshot " + dir + "/letters.png\n";
  script += "press F1\n" + Repeat("press BACK\n", 5);  // back to pinyin, the line emptied
  script += "press D\npress I\nwait 300\ntexts " + dir + "/composing.json\n";
  script += "press SPACE\nwait 300\ntexts " + dir + "/chosen.json\npress F3\nwait 300\n";
  script += "texts " + dir + "/field.json\npress F7\n";
  ASSERT_EQ(RunProgram(dir, script), 0);

  const auto letters = programtest::ScreenTexts(dir + "/letters.json");
  EXPECT_NE(std::find(letters.begin(), letters.end(), "Vaduz"), letters.end()) << AllTexts(dir + "/letters.json");

  // The composition "di" with its candidates; Space puts the first in.
  const auto composing = programtest::ScreenTexts(dir + "/composing.json");
  const auto at = std::find(composing.begin(), composing.end(), "di");
  ASSERT_NE(at, composing.end()) << AllTexts(dir + "/composing.json");
  ASSERT_NE(at + 1, composing.end());
  const std::string first = *(at + 1);
  const auto chosen = programtest::ScreenTexts(dir + "/chosen.json");
  EXPECT_NE(std::find(chosen.begin(), chosen.end(), first), chosen.end()) << AllTexts(dir + "/chosen.json");
  EXPECT_EQ(std::find(chosen.begin(), chosen.end(), "di"), chosen.end()) << "the composition is taken";
  const auto field = programtest::ScreenTexts(dir + "/field.json");
  EXPECT_NE(std::find(field.begin(), field.end(), first), field.end()) << AllTexts(dir + "/field.json");
}

// F7 ends the program through the normal shutdown from every kind of modal
// loop: an open drop-down list, a message box, a popup menu, the text
// entry, the backlight level overlay.  The texts dump taken just before
// shows the loop's window (its entries, the one selected, the focus).
TEST(EverydayUse, PowerKeyEndsEveryModalLoop) {
  ScratchDir scratch("power_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string toNaviMap = "wait 3000\npress DOWN\npress RIGHT\npress RETURN\nwait 1000\n";
  struct {
    const char* loop;
    std::vector<std::string> args;
    std::string keys;
    std::string shown;  // a piece of the texts dump while the loop runs
  } cases[] = {
      {"drop-down", {"--open-window", "29"}, "wait 3000\npress RETURN\nwait 300\n",
       "\"children\":[{\"kind\":\"table\""},
      {"message-box", {"--open-window", "28"}, "wait 3000\npress F4\nwait 300\npress RETURN\nwait 300\n",
       "\"kind\":\"messagebox\""},
      {"popup-menu", {}, toNaviMap + "press F4\nwait 300\npress DOWN\n",
       "{\"kind\":\"window\",\"texts\":[\"进入主菜单\"],\"focused\":true,\"children\":[{\"kind\":\"list\",\"texts\":[],"
       "\"current\":1,\"focused\":true,\"children\":[{\"kind\":\"menu-item\""},
      {"text-entry", {}, kToNameEntry, "\"kind\":\"candidate-bar\""},
      {"backlight", {}, "wait 3000\npress F1\nwait 300\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop);
    const std::string texts = dir + "/" + c.loop + ".json";
    // Nothing follows F7 in the script: a program that ignored it would
    // run on until the wait ends.
    EXPECT_EQ(RunWith(dir, c.args, c.keys + "texts " + texts + "\npress F7\n", 180000), 0);
    EXPECT_NE(ReadAll(texts).find(c.shown), std::string::npos) << ReadAll(texts);
  }
  // Each run's trace log was closed by the shutdown.
  for (const auto& e : std::filesystem::directory_iterator(dir + "/device/APP"))
    if (e.path().filename().string().rfind("Corvanelog", 0) == 0) {
      const std::string text = ReadAll(e.path().string());
      EXPECT_NE(text.find("Log finished"), std::string::npos) << e.path();
    }
}

// The first text of every widget of that kind in a texts dump, in order.
std::vector<std::string> TextsOfKind(const std::string& path, const std::string& kind) {
  std::vector<std::string> out;
  const std::string text = ReadAll(path);
  if (text.empty()) return out;
  const nlohmann::json dump = nlohmann::json::parse(text);
  std::vector<const nlohmann::json*> todo = {&dump};
  while (!todo.empty()) {
    const nlohmann::json* node = todo.back();
    todo.pop_back();
    if (node->value("kind", "") == kind && node->contains("texts") && !(*node)["texts"].empty())
      out.push_back((*node)["texts"][0].get<std::string>());
    if (node->contains("children"))
      for (auto c = (*node)["children"].rbegin(); c != (*node)["children"].rend(); ++c) todo.push_back(&*c);
  }
  return out;
}

// Leaving the text entry in the middle of a composition (F3, Escape, a
// window change) takes nothing of it: the field keeps the text the edit
// line showed, and the next entry composes from empty ("forum", never
// "forumforum").
TEST(EverydayUse, LeavingTheTextEntryEndsItsComposition) {
  // From boot: All POIs under Search, its name field's entry.
  const std::string toPoiName =
      "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\npress RIGHT\npress RETURN\nwait 500\n"
      "press UP\npress RETURN\nwait 300\n";
  const std::string forum = "press F\npress O\npress R\npress U\npress M\nwait 300\n";
  struct Case {
    const char* name;
    int language;       // 0 Chinese (pinyin), 1 English (English words)
    std::string open;   // keys from boot into an entry
    std::string leave;  // keys that leave it mid-composition
    std::string again;  // keys into the shared entry again
    bool sameField;     // the field left is on screen after leaving
  } cases[] = {
      {"English words, F3", 1, toPoiName, "press F3\nwait 300\n", "press LEFT\npress RETURN\nwait 300\n", true},
      {"pinyin, F3", 0, toPoiName, "press F3\nwait 300\n", "press LEFT\npress RETURN\nwait 300\n", true},
      // The mark screen's name field holds a proposed name.
      {"pinyin, Escape", 0, kToNameEntry, "press ESCAPE\nwait 300\n", "press RETURN\nwait 300\n", true},
      // F5 opens the mark screen over the entry; its name field's entry is
      // the same shared one.
      {"English words, a window change", 1, toPoiName, "press F5\nwait 800\n",
       "press UP\npress UP\npress UP\npress UP\npress RIGHT\npress RETURN\nwait 300\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch("compose_");
    const std::string dir = scratch;
    ASSERT_TRUE(programtest::MakeDevice(dir));
    programtest::UseLanguage(dir + "/device", c.language);
    const std::string script = c.open + forum + "texts " + dir + "/typed.json\n" + c.leave + "texts " + dir +
                               "/left.json\n" + c.again + forum + "texts " + dir + "/again.json\npress F7\n";
    ASSERT_EQ(RunWith(dir, {}, script), 0);
    // The shared entry shows under every field that relays to it: the first
    // one is enough.
    const auto composing = TextsOfKind(dir + "/typed.json", "candidate-bar");
    const auto line = TextsOfKind(dir + "/typed.json", "edit");
    ASSERT_FALSE(composing.empty()) << ReadAll(dir + "/typed.json");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(composing[0], "forum");
    EXPECT_TRUE(TextsOfKind(dir + "/left.json", "candidate-bar").empty()) << "the entry closed";
    if (c.sameField) {
      const auto fields = TextsOfKind(dir + "/left.json", "name");
      EXPECT_NE(std::find(fields.begin(), fields.end(), line[0]), fields.end())
          << "the field does not keep \"" << line[0] << "\": " << ReadAll(dir + "/left.json");
    }
    const auto again = TextsOfKind(dir + "/again.json", "candidate-bar");
    ASSERT_FALSE(again.empty()) << ReadAll(dir + "/again.json");
    EXPECT_EQ(again[0], "forum") << "the composition left behind came back";
    if (c.sameField) {
      EXPECT_EQ(TextsOfKind(dir + "/again.json", "edit").at(0), line[0]) << "the next entry starts with the field's text";
    }
  }
}

// A control that closes gives back what it covered, also to a message
// box that opens at once over a copy of the screen.  The region is the
// part of the screen that changed while the control was open; after it
// closed those pixels are as before it opened, or, under the box's dimmed
// copy, the same pixels dimmed.
TEST(EverydayUse, ClosedControlsLeaveNothingBehind) {
  struct Case {
    const char* control;
    std::vector<std::string> args;
    std::string open;    // keys to the screen
    std::string popUp;   // keys that open the control
    std::string close;   // keys that close it
    bool underBox;       // a message box stands over the screen after it closed
  } cases[] = {
      // System settings, Language: choosing English asks to restart.
      {"language drop-down", {"--open-window", "28"}, "wait 3000\npress RETURN\nwait 500\n" + Repeat("press DOWN\n", 4),
       "press RETURN\nwait 300\n", "press DOWN\npress RETURN\nwait 500\n", true},
      // A waypoint's altitude: the editing text is wider than the field.
      {"altitude editor", {"--open-window", "6"}, "wait 4000\npress RETURN\nwait 1000\npress UP\nwait 300\n",
       "press RETURN\nwait 300\n", "press F3\nwait 500\n", false},
      // The calendar's year and month editor, opened by its menu's second
      // entry and editing; the back key leaves it.  The calendar opens from
      // the tools once the fixes have set the clock's month.
      {"calendar editor", {},
       "wait 3000\npress DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\npress DOWN\npress RIGHT\n"
       "press RETURN\nwait 1000\n",
       "press F4\nwait 600\npress DOWN\nwait 300\npress RETURN\nwait 500\npress RETURN\nwait 300\n",
       "press F3\nwait 500\n", false},
      // A waypoint's soft keys: the focus one key left and back; each key
      // that lost it is drawn alone.
      {"soft-key focus", {"--open-window", "6"}, "wait 4000\npress RETURN\nwait 1000\n", "press LEFT\nwait 300\n",
       "press RIGHT\nwait 300\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ScratchDir scratch("remnant_");
    const std::string dir = scratch;
    ASSERT_TRUE(programtest::MakeDevice(dir));
    const std::string script = c.open + "shot " + dir + "/before.png\n" + c.popUp + "shot " + dir + "/open.png\n" +
                               c.close + "shot " + dir + "/closed.png\ntexts " + dir + "/closed.json\npress F7\n";
    ASSERT_EQ(RunWith(dir, c.args, script), 0);
    platform::Image before, open, closed;
    ASSERT_TRUE(ReadPng(dir + "/before.png", &before));
    ASSERT_TRUE(ReadPng(dir + "/open.png", &open));
    ASSERT_TRUE(ReadPng(dir + "/closed.png", &closed));
    ASSERT_EQ(before.rgba().size(), open.rgba().size());
    ASSERT_EQ(before.rgba().size(), closed.rgba().size());
    if (c.underBox) {
      ASSERT_NE(ReadAll(dir + "/closed.json").find("\"kind\":\"messagebox\""), std::string::npos);
    }
    // What the box draws itself: its title band, the plate and the buttons'
    // band; the copy of the screen shows around them.
    auto boxOwn = [](int x, int y) { return y < 26 || (x >= 6 && x < 234 && y < 270) || y >= 284; };
    int covered = 0, differing = 0;
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x) {
        const size_t at = (static_cast<size_t>(y) * before.width() + x) * 4;
        const uint8_t* b = &before.rgba()[at];
        const uint8_t* o = &open.rgba()[at];
        const uint8_t* a = &closed.rgba()[at];
        if (b[0] == o[0] && b[1] == o[1] && b[2] == o[2]) continue;
        if (c.underBox && boxOwn(x, y)) continue;
        ++covered;
        for (int k = 0; k < 3; ++k) {
          // The box dims its copy to 55/255 (in the screen's 5- and 6-bit
          // channels, hence the slack).
          const int want = c.underBox ? b[k] * 55 / 255 : b[k];
          if (std::abs(a[k] - want) > (c.underBox ? 10 : 0)) {
            ++differing;
            break;
          }
        }
      }
    EXPECT_GT(covered, 50) << "the control covered part of the screen the test can see";
    EXPECT_EQ(differing, 0) << "of " << covered << " pixels the control covered";
  }
}

// ---- lists show where the keys act -------------------------------------------

// From boot: the track list with recording switched off and the focus on
// its rows.
const std::string kToTrackRows =
    "wait 4000\npress DOWN\npress RETURN\nwait 1500\npress RIGHT\npress RETURN\nwait 300\npress DOWN\nwait 300\n";

// The menu key; in an open menu, one entry up (the menu loops: from the first entry to
// the last).
const std::string kMenu = "press F4\nwait 300\n", kMenuUp = "press UP\nwait 300\n";

// From boot: the search menu's "所有兴趣点" by the initial A on the
// quick-spell grid (its "查找" three keys right of A), the results listed.
const std::string kToPoiResults =
    "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\npress RIGHT\npress RETURN\nwait 500\n"
    "press RETURN\nwait 300\npress RETURN\nwait 300\npress RIGHT\npress RIGHT\npress RIGHT\npress RETURN\n"
    "wait 3000\n";
// From boot: the address search's area chosen, then all its cities listed.
const std::string kToAddressCities =
    "wait 3000\npress DOWN\npress DOWN\npress RETURN\nwait 500\npress DOWN\npress RIGHT\npress RIGHT\n"
    "press RETURN\nwait 500\npress UP\npress RETURN\nwait 3000\npress RETURN\nwait 600\npress DOWN\n"
    "press RETURN\nwait 300\npress RETURN\nwait 3000\n";

// The row of the list a texts dump shows at index, every cell.
nlohmann::json ListRow(const std::string& path, int index) {
  const std::string text = ReadAll(path);
  if (text.empty()) return nullptr;
  const nlohmann::json dump = nlohmann::json::parse(text);
  const nlohmann::json* list = programtest::FirstList(dump);
  if (!list || !list->contains("rows") || index < 0 || static_cast<size_t>(index) >= (*list)["rows"].size())
    return nullptr;
  return (*list)["rows"][static_cast<size_t>(index)];
}

// Every list screen: Down and Up move the selection; after each key the
// texts dump's selected row is the one the paint drew selected, and the
// screenshot shows the highlight moved to it (the row's left edge now looks
// like the highlighted row's did and unlike itself before).  The action
// then taken names, shows or moves that row.
TEST(EverydayUse, ListsShowTheRowTheKeysActOn) {
  enum Check {
    kAsks,      // a question on a plate names the row
    kNames,     // the screen the action opens names the row
    kShowsRow,  // the screen the action opens lists the row, every cell of it
    kMovesUp,   // the row moved up one place
  };
  struct Case {
    const char* screen;
    std::vector<std::string> args;
    std::string open;                // keys from boot to the rows
    std::vector<std::string> moves;  // keys, each one row
    std::vector<int> rows;           // the selected row after each move
    std::string action;              // keys of the action on the selected row
    Check check;
    std::string setup = "";          // SQL run on the user data before boot
  } cases[] = {
      // Delete current (the menu's second entry from the end) asks about it;
      // the menu opens with the menu key.
      {"tracks", {}, kToTrackRows, {"DOWN", "DOWN", "UP"}, {1, 2, 1}, kMenu + kMenuUp + kMenuUp + "press RETURN\n", kAsks},
      {"waypoints", {"--open-window", "6"}, "wait 4000\n", {"DOWN", "DOWN", "UP"}, {1, 2, 1},
       kMenu + kMenuUp + kMenuUp + "press RETURN\n", kAsks},
      // The list opens with the focus on New below the rows; delete current
      // is third from the end of the menu.
      {"routes", {"--open-window", "8"}, "wait 4000\npress UP\nwait 300\n", {"DOWN", "UP", "DOWN"}, {1, 0, 1},
       kMenu + kMenuUp + kMenuUp + kMenuUp + "press RETURN\n", kAsks},
      // The menu opens on "Move up".
      {"page order", {"--open-window", "40"}, "wait 4000\n", {"DOWN", "DOWN", "UP"}, {1, 2, 1},
       kMenu + "press RETURN\n", kMovesUp},
      // Four waypoints made alarm points; Return opens the selected one's
      // edit screen.
      {"alarm points", {"--open-window", "53"}, "wait 4000\n", {"DOWN", "DOWN", "UP"}, {1, 2, 1}, "press RETURN\n",
       kNames, "UPDATE wpt SET range = 50 WHERE name IN ('Bergstrasse', 'Adlerkreisel', 'Städtle', 'Mareestrasse')"},
      // Rows come in pairs of one name (a place's two points): the detail
      // shows the row with its distance.
      {"POI search results", {}, kToPoiResults, {"DOWN", "DOWN", "UP"}, {1, 2, 1}, "press RETURN\nwait 1000\n",
       kShowsRow},
      // Return takes the city onto the address screen's button.
      {"address search cities", {}, kToAddressCities, {"DOWN", "DOWN", "UP"}, {1, 2, 1}, "press RETURN\n", kNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    ScratchDir scratch("lists_");
    const std::string dir = scratch;
    ASSERT_TRUE(programtest::MakeDevice(dir));
    if (!c.setup.empty()) {
      ASSERT_TRUE(Shell("sqlite3 " + dir + "/device/ResidentFlash/UserData/User.data \"" + c.setup + "\""));
    }
    const std::string script = c.open + programtest::WalkScript(dir, c.moves) + c.action + "wait 600\ntexts " + dir +
                               "/action.json\nshot " + dir + "/action.png\npress F3\nwait 300\npress F7\n";
    ASSERT_EQ(RunWith(dir, c.args, script), 0);
    const programtest::ListState last = programtest::ExpectWalkShown(dir, c.rows);
    ASSERT_GE(last.current, 0);
    ASSERT_LT(static_cast<size_t>(last.current), last.names.size());
    const std::string name = last.names[static_cast<size_t>(last.current)];
    const std::string action = dir + "/action.json";
    switch (c.check) {
      case kMovesUp: {
        const programtest::ListState after = programtest::ReadList(action);
        ASSERT_GE(last.current, 1);
        ASSERT_LT(static_cast<size_t>(last.current), after.names.size());
        EXPECT_EQ(after.names[static_cast<size_t>(last.current - 1)], name) << "the selected row moved up";
        break;
      }
      case kShowsRow: {
        const nlohmann::json row = ListRow(dir + "/walk-" + std::to_string(c.rows.size()) + ".json", last.current);
        ASSERT_FALSE(row.is_null());
        EXPECT_EQ(ListRow(action, 0), row) << ReadAll(action);
        break;
      }
      case kAsks:
      case kNames:
        EXPECT_NE(programtest::OwnTexts(action).find(name), std::string::npos)
            << name << " is not named by\n" << programtest::OwnTexts(action);
        if (c.check == kAsks) ExpectPlate(dir + "/action.png");
        break;
    }
  }
}

// The track list of the first report: recording off, the current slice
// saved, then Up from Save, Up twice and Down; Export takes the row shown
// selected, in both languages.
TEST(EverydayUse, TrackListExportsTheRowShownSelected) {
  for (int language : {0, 1}) {
    SCOPED_TRACE(language ? "English" : "Chinese");
    ScratchDir scratch("export_");
    const std::string dir = scratch;
    ASSERT_TRUE(programtest::MakeDevice(dir));
    programtest::UseLanguage(dir + "/device", language);
    const std::string script =
        "wait 4000\npress DOWN\npress RETURN\nwait 1500\npress RIGHT\npress RETURN\nwait 300\n"
        "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 600\npress F4\nwait 300\npress RETURN\n"
        "wait 600\n" + programtest::WalkScript(dir, {"UP", "UP", "UP", "DOWN"}) +
        "press F4\nwait 300\npress DOWN\nwait 300\npress DOWN\nwait 300\npress RETURN\nwait 600\n"
        "texts " + dir + "/exported.json\nshot " + dir + "/exported.png\npress RETURN\nwait 300\npress F7\n";
    ASSERT_EQ(RunWith(dir, {}, script), 0);
    // Up from Save to the last of the four rows, up twice, down once.
    const programtest::ListState selected = programtest::ExpectWalkShown(dir, {3, 2, 1, 2});
    ASSERT_TRUE(selected.found);
    ASSERT_LT(static_cast<size_t>(selected.current), selected.names.size());
    const std::string name = selected.names[static_cast<size_t>(selected.current)];
    // The one file written, under the row's name, holds the row's track.
    const std::string folder = dir + "/device/SDMMC/ExtTrack";
    std::vector<std::string> files;
    if (std::filesystem::exists(folder))
      for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(ReadAll(files[0]).find("<name>" + name + "</name>"), std::string::npos) << files[0] << " is not " << name;
    EXPECT_NE(programtest::OwnTexts(dir + "/exported.json").find(std::filesystem::path(files[0]).filename().string()),
              std::string::npos);
    ExpectPlate(dir + "/exported.png");
  }
}


// A menu opened where only a delete entry is enabled (the track list with
// recording on) selects nothing, so Return deletes nothing; Escape closes
// it as F3 does, and a closed menu or drop-down list leaves the screen as
// it was before it opened.
TEST(EverydayUse, PopupsOpenOnNoDeleteAndLeaveTheScreenAsItWas) {
  struct Case {
    const char* popup;
    std::vector<std::string> args;
    std::string open;   // keys to the screen
    std::string popUp;  // keys that open the popup
    std::string close;  // keys that close it
    bool onlyDelete;    // the track menu: only a delete entry is enabled
  } cases[] = {
      {"track menu", {}, "wait 4000\npress DOWN\npress RETURN\nwait 1500\n", "press F4\nwait 600\n", "press ESCAPE\n", true},
      {"drop-down", {"--open-window", "29"}, "wait 4000\n", "press RETURN\nwait 300\n", "press ESCAPE\n", false},
      {"page order menu", {"--open-window", "40"}, "wait 4000\n", "press F4\nwait 600\n", "press F3\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.popup);
    ScratchDir scratch("popup_");
    const std::string dir = scratch;
    ASSERT_TRUE(programtest::MakeDevice(dir));
    // Return is tried only where nothing can be chosen: a chosen row or
    // entry would change the screen.
    const std::string tryReturn = c.onlyDelete ? "press RETURN\nwait 300\ntexts " + dir + "/return.json\n" : "";
    const std::string run = c.open + "shot " + dir + "/before.png\n" + c.popUp + "texts " + dir + "/open.json\n" +
                            tryReturn + c.close + "wait 600\ntexts " + dir + "/closed.json\nshot " + dir +
                            "/closed.png\npress F7\n";
    ASSERT_EQ(RunWith(dir, c.args, run), 0);
    const std::string open = ReadAll(dir + "/open.json");
    ASSERT_FALSE(open.empty());
    if (c.onlyDelete) {
      // The menu's list: no entry current, none drawn selected.
      const nlohmann::json dump = nlohmann::json::parse(open);
      const nlohmann::json* menu = dump.contains("menu") ? programtest::FirstList(dump["menu"]) : nullptr;
      ASSERT_NE(menu, nullptr) << open;
      EXPECT_NE(menu->dump().find("menu-item"), std::string::npos) << open;
      EXPECT_FALSE(menu->contains("current")) << "an entry is selected: " << menu->dump();
      EXPECT_FALSE(menu->contains("shown")) << "an entry is drawn selected: " << menu->dump();
      const std::string afterReturn = ReadAll(dir + "/return.json");
      EXPECT_EQ(afterReturn.find("messagebox"), std::string::npos) << "Return asked to delete: " << afterReturn;
      EXPECT_NE(afterReturn.find("menu-item"), std::string::npos) << "the menu stays open";
    }
    EXPECT_EQ(ReadAll(dir + "/closed.json").find("menu-item"), std::string::npos) << "Escape or F3 closed it";
    // The screen as before, but for the recording gauge while recording runs.
    platform::Image before, closed;
    ASSERT_TRUE(ReadPng(dir + "/before.png", &before));
    ASSERT_TRUE(ReadPng(dir + "/closed.png", &closed));
    ASSERT_EQ(before.rgba().size(), closed.rgba().size());
    int differing = 0;
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x) {
        if (c.onlyDelete && x >= 6 && x < 235 && y >= 68 && y < 90) continue;
        const size_t at = (static_cast<size_t>(y) * before.width() + x) * 4;
        if (before.rgba()[at] != closed.rgba()[at] || before.rgba()[at + 1] != closed.rgba()[at + 1] ||
            before.rgba()[at + 2] != closed.rgba()[at + 2])
          ++differing;
      }
    EXPECT_EQ(differing, 0) << "pixels the popup left changed";
  }
}

}  // namespace
