// The map browse screen in the running program, headless on the demo
// device and the manual clock, keypad keys only: readout, cursor pushing
// the map at the right edge, zoom, measuring, two and four data areas and
// editing a cell's kind; screenshots against goldens, the cells through
// the key script's texts; the strips' settings of both map pages (the
// navigation page's too) read back with xmllint after power-off and shown
// again after a new boot.  The script, waits included, runs in the
// desktop window too (SDL2 under Xvfb) and shows the pictures and texts of
// its headless run.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneMapBrowse_keys
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DemoDevice.h"
#include "DesktopRun.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/mapnav/map/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

using platform::testing::ReadAll;

// From the main menu to the navigation page ("地图").
const std::string kToNaviPage = "press DOWN\npress RIGHT\npress RETURN\nwait 3000\n";

// The titles of the data cells a texts dump shows, in its order.
std::vector<std::string> CellTitles(const std::string& json) {
  std::vector<std::string> titles;
  const std::string head = "{\"kind\":\"cell\",\"texts\":[\"";
  for (size_t at = json.find(head); at != std::string::npos; at = json.find(head, at + 1)) {
    const size_t from = at + head.size();
    titles.push_back(json.substr(from, json.find('"', from) - from));
  }
  return titles;
}

// The menu entry at a position (1 the first), chosen from the map.
std::string Menu(int position) {
  std::string keys = "press F4\nwait 300\n";
  for (int i = 1; i < position; ++i) keys += "press DOWN\n";
  return keys + "press RETURN\nwait 500\n";
}

// The browse states: readout, the cursor held at the right edge until the
// map moves, zoom, measuring, two areas, a cell's kind edited; then two
// areas and an edited kind on the navigation page (texts navi.json).
std::string BrowseScript(const std::string& dir) {
  std::string right;
  for (int i = 0; i < 16; ++i) right += "down RIGHT\n";
  return "wait 3000\npress F3\nwait 2000\n"
         "shot " + dir + "/start.png\ntexts " + dir + "/start.json\n" +
         right + "up RIGHT\nwait 500\nshot " + dir + "/edge.png\n" +
         "press F1\npress F1\nwait 500\nshot " + dir + "/zoom.png\n" +
         Menu(6) + "press LEFT\npress LEFT\npress LEFT\nwait 300\nshot " + dir + "/measure.png\n" +
         Menu(6) + Menu(3) + "shot " + dir + "/two.png\ntexts " + dir + "/two.json\n" +
         Menu(3) + Menu(4) + "press RETURN\npress DOWN\npress RETURN\npress F3\nwait 500\n" +
         "shot " + dir + "/edited.png\ntexts " + dir + "/edited.json\n" +
         // Two areas on the browse page again; on the navigation page two
         // areas and the first cell's kind one further.
         Menu(3) + "press F3\nwait 500\npress F3\nwait 500\n" + kToNaviPage + Menu(2) + Menu(3) +
         "press RETURN\npress DOWN\npress RETURN\npress F3\nwait 500\ntexts " + dir +
         "/navi.json\npress F7\n";
}

// The rows where the map band meets the cells take the band from the map's
// last frame, which may or may not hold the live track's newest segment
// yet: they are not compared.  Nor is the speed cell's value: the trip
// statistics' last sample, taken once a second on their own thread, may be
// the fix of that second or of the one before on the manual clock.
bool BandEdge(int x, int y) { return (y >= 220 && y < 230) || (x < 120 && y >= 290); }

TEST(MapBrowseKeys, BrowseStatesOnTheDemoDevice) {
  ScratchDir scratch("corvane_browse_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string script = BrowseScript(dir);
  WriteTextFile(dir + "/keys.txt", script);
  Child program;
  // The map engine is not shut down (its threads end with the process).
  ASSERT_TRUE(program.Start({kBin + "/Corvane", "--device-root", dir + "/device", "--headless", "--manual-clock",
                             "--keys", dir + "/keys.txt"},
                            {"ASAN_OPTIONS=detect_leaks=0"}));
  EXPECT_EQ(program.Wait(240000), 0);

  for (const char* name : {"start", "edge", "zoom", "measure", "two", "edited"})
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "browse_" + name + ".png", kOutput,
                        std::string("browse_") + name, BandEdge);

  // Four cells at the start, the upper two gone with two areas; the edit
  // changed the first cell's kind from speed.
  const std::string start = ReadAll(dir + "/start.json"), two = ReadAll(dir + "/two.json"),
                    edited = ReadAll(dir + "/edited.json");
  auto cells = [](const std::string& json) {
    int n = 0;
    for (size_t at = json.find("\"cell\""); at != std::string::npos; at = json.find("\"cell\"", at + 1)) ++n;
    return n;
  };
  EXPECT_NE(start.find("\"texts\":[\"地图\",\"光标位置\""), std::string::npos) << "title, then the readout: " << start;
  EXPECT_EQ(cells(start), 4);
  EXPECT_EQ(cells(two), 2);
  EXPECT_EQ(cells(edited), 4);
  EXPECT_NE(start.find("\"速度\""), std::string::npos);

  const std::string config = dir + "/device/ResidentFlash/UserData/Config/Config.xml";
  auto setting = [&config](const std::string& key) {
    return Capture("xmllint --xpath 'string(/config/MapSet/" + key + ")' " + config);
  };
  EXPECT_EQ(setting("MapHide2DataRect"), "1");
  const std::string kinds = setting("MapNaviDataType");
  EXPECT_FALSE(kinds.empty());
  EXPECT_NE(kinds, std::to_string(0x0C0B0A09)) << "the edited kind was saved";
  // The navigation page's first cell went from speed (9) to destination (10).
  const std::string navi = ReadAll(dir + "/navi.json");
  EXPECT_EQ(CellTitles(navi), (std::vector<std::string>{"目的地", "目的地"})) << navi;
  EXPECT_EQ(setting("NaviMapHide2DataRect"), "1");
  EXPECT_EQ(setting("NaviMapNaviDataType"), std::to_string(0x0C0B0A0A));

  // A new boot shows the saved kinds: the edited first cell's texts again.
  const size_t first = edited.find("{\"kind\":\"cell\"");
  ASSERT_NE(first, std::string::npos);
  const std::string firstCell = edited.substr(first, edited.find('}', first) - first);
  WriteTextFile(dir + "/again.txt", "wait 3000\npress F3\nwait 2000\ntexts " + dir + "/again.json\n" +
                                        "press F3\nwait 500\npress F3\nwait 500\n" + kToNaviPage + "texts " + dir +
                                        "/again-navi.json\npress F7\n");
  Child again;
  ASSERT_TRUE(again.Start({kBin + "/Corvane", "--device-root", dir + "/device", "--headless", "--manual-clock",
                           "--keys", dir + "/again.txt"},
                          {"ASAN_OPTIONS=detect_leaks=0"}));
  EXPECT_EQ(again.Wait(240000), 0);
  const std::string after = ReadAll(dir + "/again.json");
  const std::string title = firstCell.substr(0, firstCell.find("\",\""));
  EXPECT_NE(after.find(title), std::string::npos) << firstCell << "\n" << after;
  EXPECT_EQ(cells(after), 2) << "two areas";
  const std::string afterNavi = ReadAll(dir + "/again-navi.json");
  EXPECT_EQ(CellTitles(afterNavi), CellTitles(navi)) << afterNavi;
}

// Two waypoints 8 m apart whose 40-character names share their first 39
// characters, which is all the cursor's record keeps, on a receiver
// standing still on the second one (so the browse page opens with its
// cursor on it, 0.0 m away): Return lists both by their whole names, and
// the row chosen edits its own waypoint (the first in Chinese, the second
// in English).
TEST(MapBrowseKeys, ReturnListsBothWaypointsUnderTheCursor) {
  ScratchDir scratch("corvane_browse_twin_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string root = dir + "/device";
  // Woodland east of Triesenberg, 47.1 N 9.56 E: no other point near it.
  WriteTextFile(root + "/SDMMC/still.nmea",
                "$GPRMC,080000.00,A,4706.00000,N,00933.60000,E,0.00,0.0,020626,,,A*6C\n"
                "$GPGGA,080000.00,4706.00000,N,00933.60000,E,1,09,0.9,455.0,M,48.0,M,,*66\n"
                "$GPGSA,A,3,02,05,09,12,15,18,21,25,29,,,,1.8,0.9,1.5*39\n");
  WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\still.nmea\n");
  // "…A" sorts, and is found, first.
  ASSERT_TRUE(Shell("sqlite3 " + root +
                    "/ResidentFlash/UserData/User.data \"INSERT INTO wpt(name, icon, latitude, longitude, elevation, "
                    "note, time, distance, range, precision) VALUES "
                    "('Aussichtspunkt Gaflei am Fürstensteig, A', 0, 47.1000719, 9.56, 455, 'north', 1780000000, 0, 0, 0), "
                    "('Aussichtspunkt Gaflei am Fürstensteig, Z', 0, 47.1, 9.56, 455, 'here', 1780000100, 0, 0, 0)\""));
  const std::string a = "Aussichtspunkt Gaflei am Fürstensteig, A";
  const std::string z = "Aussichtspunkt Gaflei am Fürstensteig, Z";
  for (int language : {0, 1}) {
    SCOPED_TRACE(language ? "English" : "Chinese");
    programtest::UseLanguage(root, language);
    const std::string shot = dir + "/edit-" + std::to_string(language);
    ASSERT_EQ(programtest::RunHeadless(kBin, root, dir,
                                       "wait 3000\npress F3\nwait 2000\ntexts " + dir + "/map.json\n"
                                       "press RETURN\nwait 1000\ntexts " + dir + "/choice.json\n" +
                                       (language ? "press DOWN\n" : "") +
                                       "press RETURN\nwait 1000\nshot " + shot + ".png\ntexts " + shot + ".json\n"
                                       "press F7\n"),
              0);
    const std::string map = ReadAll(dir + "/map.json"), choice = ReadAll(dir + "/choice.json"),
                      edit = ReadAll(shot + ".json");
    EXPECT_NE(map.find("\"0.0 m\""), std::string::npos) << "the cursor on the waypoint: " << map;
    const size_t rowA = choice.find("\"" + a + "\""), rowZ = choice.find("\"" + z + "\"");
    EXPECT_NE(rowA, std::string::npos) << choice;
    EXPECT_NE(rowZ, std::string::npos) << choice;
    EXPECT_LT(rowA, rowZ) << choice;
    const std::string& picked = language ? z : a;
    const std::string& other = language ? a : z;
    EXPECT_NE(edit.find("\"" + picked + "\""), std::string::npos) << edit;
    EXPECT_NE(edit.find(language ? "\"here\"" : "\"north\""), std::string::npos) << edit;
    EXPECT_EQ(edit.find(other), std::string::npos) << edit;
  }
}

// The demo device's waypoints over Vaduz, and a "Home" marked among them,
// on the browse page and on the navigation map page at four scales (about
// 250 m, 630 m, 1 km and 1.7 km on the scale bar) in both languages, the
// receiver standing still west of them: each symbol drawn has its name
// beside it in the size of the map's POI names, clear of the readout's
// band, the navigation header and the cells; no two symbols overlap, and
// symbols too close for both at a scale leave the one drawn on top.
// Screenshots against goldens (the in-process map page test checks the
// names' boxes against the covered parts).
TEST(MapBrowseKeys, WaypointsKeepTheirNamesAtFourScales) {
  ScratchDir scratch("corvane_browse_wpts_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string root = dir + "/device";
  WriteTextFile(root + "/SDMMC/still.nmea",
                "$GPRMC,080000.00,A,4708.65200,N,00930.96000,E,0.00,0.0,020626,,,A*69\n"
                "$GPGGA,080000.00,4708.65200,N,00930.96000,E,1,09,0.9,455.0,M,48.0,M,,*63\n"
                "$GPGSA,A,3,02,05,09,12,15,18,21,25,29,,,,1.8,0.9,1.5*39\n");
  WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\still.nmea\n");
  ASSERT_TRUE(Shell("sqlite3 " + root +
                    "/ResidentFlash/UserData/User.data \"INSERT INTO wpt(name, icon, latitude, longitude, elevation, "
                    "note, time, distance, range, precision) VALUES ('Home', 323, 47.141, 9.5215, 455, '', "
                    "1780000000, 0, 0, 0)\""));
  const std::vector<std::string> scales = {"250m", "630m", "1000m", "1700m"};
  // From the page's first scale to the next: two steps out, then one each.
  const std::vector<std::string> steps = {"", "press F2\npress F2\n", "press F2\n", "press F2\n"};
  for (int language : {0, 1}) {
    SCOPED_TRACE(language ? "English" : "Chinese");
    programtest::UseLanguage(root, language);
    const std::string lang = language ? "en" : "zh";
    for (const std::string page : {"browse", "navimap"}) {
      SCOPED_TRACE(page);
      const std::string shot = dir + "/" + page + "-wpts-" + lang + "-";
      std::string script = page == "browse" ? "wait 3000\npress F3\nwait 2000\n" : "wait 3000\n" + kToNaviPage;
      for (size_t i = 0; i < scales.size(); ++i)
        script += steps[i] + (i ? "wait 500\n" : "") + "shot " + shot + scales[i] + ".png\n";
      ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, script + "press F7\n"), 0);
      for (const std::string& scale : scales)
        ExpectMatchesGolden(shot + scale + ".png", kData + page + "_wpts_" + lang + "_" + scale + ".png", kOutput,
                            page + "_wpts_" + lang + "_" + scale, BandEdge);
    }
  }
}

// The browse script, waits included, in the desktop window (SDL2 under
// Xvfb): each shot and texts dump equals its headless run's on a copy of
// the same device.  The held cursor key is played by the program's own
// script in both runs; every other key is typed in the window.
TEST(MapBrowseKeysDesktop, WindowFollowsTheKeyScript) {
  ScratchDir scratch("corvane_browse_desktop_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  // Full backlight: the desktop window dims with the level.
  WriteTextFile(dir + "/device/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string headless = dir + "/headless", window = dir + "/window";
  for (const std::string& copy : {headless, window}) {
    std::filesystem::create_directories(copy);
    std::filesystem::copy(dir + "/device", copy + "/device", std::filesystem::copy_options::recursive);
  }
  const std::string script = BrowseScript(headless);
  ASSERT_EQ(programtest::RunHeadless(kBin, headless + "/device", headless, script), 0);
  // Left out as in the headless goldens; on the first shot also the live
  // track's newest segment at the vehicle, which the window's map frame may
  // draw a fix later.
  const auto skipFor = [](const std::string& shot) -> std::function<bool(int, int)> {
    if (shot.size() >= 10 && shot.compare(shot.size() - 10, 10, "/start.png") == 0)
      return [](int x, int y) { return BandEdge(x, y) || (x >= 110 && x < 132 && y >= 94 && y < 116); };
    return BandEdge;
  };
  programtest::ExpectWindowFollowsScript(script, kBin, window + "/device", window, kOutput, "browse",
                                         /*scriptHolds=*/true, {}, skipFor);
}

}  // namespace
