// Straight-line navigation in the running program, headless on the demo
// device (compiled Liechtenstein set, manual clock), keypad keys only: the
// receiver replays the demo drive through Vaduz; a waypoint ahead on the
// drive is chosen from the waypoint list and navigated to with the list's
// "导航".  The navigation page's cells (distance to go, bearing) at several
// epochs equal a Python walk of the same receiver log
// (data/line_navi_reference.py); arrival raises the box "到达目标" and a
// beep in the backlight driver's request log.  Then the same along roads,
// on a drive with a receiver outage (damaged sentences among its seconds)
// and an excursion off the route: the route followed, the outage shown and
// left behind, the re-route, the new route's turns followed to the
// arrival; the panel's turn symbols and distances against a walk of the
// route's path (data/road_navi_reference.py), the prompts spoken as WAV
// files.  The demo's saved Route 2 navigated from the route list: the
// header's title, nothing left under it, the route still to drive.
// Screens against goldens.  And bad input:
// damaged settings and a receiver log with damaged sentences and an outage
// while a navigation waits for its first fix; the receiver's random walk,
// which never starts a navigation.  Both navigations' scripts,
// waits included, run in the desktop window too (SDL2 under Xvfb) and show
// the pictures and texts of their headless runs.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneLineNavi_keys
// A mismatch leaves the shot as <build>/test-output/linenavi_<name>_err.png
// with a difference picture beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DemoDevice.h"
#include "DesktopRun.h"
#include "ScreenTexts.h"
#include "parlance/Speech.h"
#include "platform/Cp936.h"
#include "platform/testing/Nmea.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;
using json = nlohmann::json;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/mapnav/map/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

// The destination: the drive's true position 100 s after its start, on the
// Landstrasse about 1 km south-east of where it begins.
const double kDestLat = 47.143856569, kDestLon = 9.517255462;

using platform::testing::ReadAll;

std::vector<std::string> Texts(const std::string& path) { return programtest::ScreenTexts(path); }

std::string After(const std::vector<std::string>& texts, const std::string& caption) {
  return programtest::TextAfter(texts, caption);
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

int Beeps(const std::string& root) {
  std::istringstream log(ReadAll(root + "/Drivers/requests.log"));
  int n = 0;
  for (std::string line; std::getline(log, line);) n += line.rfind("BKL1 0x220010", 0) == 0;
  return n;
}

struct Epoch {
  std::string utc;
  double distance;
  double bearing;
};

// The reference walk of the receiver log, one entry per fix.
std::vector<Epoch> Reference(const std::string& nmea) {
  char args[96];
  std::snprintf(args, sizeof args, " %.9f %.9f", kDestLat, kDestLon);
  std::istringstream lines(Capture("/usr/bin/python3 " + kData + "line_navi_reference.py " + nmea + args));
  std::vector<Epoch> out;
  for (Epoch e; lines >> e.utc >> e.distance >> e.bearing;) out.push_back(e);
  return out;
}

// A distance text in metres ("812.4 m", "1.034 km") with the size of its
// last digit; false for anything else.
bool ParseDistance(const std::string& text, double& metres, double& step) {
  double value = 0;
  char unit[8] = {};
  if (std::sscanf(text.c_str(), "%lf %7s", &value, unit) != 2) return false;
  const size_t dot = text.find('.'), space = text.find(' ');
  const int decimals = dot == std::string::npos || dot > space ? 0 : static_cast<int>(space - dot - 1);
  step = std::pow(10.0, -decimals);
  if (std::string(unit) == "m") {
    metres = value;
  } else if (std::string(unit) == "km") {
    metres = value * 1000, step *= 1000;
  } else {
    return false;
  }
  return true;
}

// The epoch whose reference distance shows as the text (to its digits), the
// latest of them at or after from; -1 when none does.
int MatchingEpoch(const std::vector<Epoch>& walk, const std::string& text, int from) {
  double metres = 0, step = 0;
  if (!ParseDistance(text, metres, step)) return -1;
  for (int i = static_cast<int>(walk.size()) - 1; i >= from; --i)
    if (std::fabs(walk[i].distance - metres) <= step / 2 + 1e-6) return i;
  return -1;
}

// A fresh demo device: the waypoint "0 Ziel" at the destination (first in
// the list by name), the arrival alarm on with a box that stays until a key,
// the navigation type (0 straight line, 1 along roads) and the kinds of the
// navigation page's four cells.
std::string Device(const std::string& dir, int naviType, const int (&kinds)[4]) {
  if (!programtest::MakeDevice(dir)) return "";
  const std::string root = dir + "/device";
  char insert[320];
  std::snprintf(insert, sizeof insert,
                "INSERT INTO wpt(name, icon, latitude, longitude, elevation, note, time, distance, range, "
                "precision) VALUES('0 Ziel', 0, %.9f, %.9f, 455, '', 1780000000, 0, 0, 0)",
                kDestLat, kDestLon);
  if (!Shell("sqlite3 " + root + "/ResidentFlash/UserData/User.data \"" + insert + "\"")) return "";
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  const int packed = kinds[0] | kinds[1] << 8 | kinds[2] << 16 | kinds[3] << 24;
  if (!Shell(
          "sed -i "
          "'s|</config>|<Alarm><Closeto>1</Closeto><Close>0</Close></Alarm>\\n<MapSet><NaviMapNaviDataType>" +
          std::to_string(packed) + "</NaviMapNaviDataType></MapSet>\\n<System><NaviType>" +
          std::to_string(naviType) + "</NaviType></System>\\n</config>|' " + config))
    return "";
  return root;
}

// Boot; the main menu's waypoint list; its menu's fifth entry, "导航".
std::string NavigateToFirstWaypoint(const std::string& dir) {
  return "wait 3000\npress RIGHT\npress RETURN\nwait 500\ntexts " + dir + "/list.json\n" +
         "press F4\nwait 300\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\n";
}

// Straight-line navigation: the navigation page at several epochs (texts
// t0 ... t4), the arrival and the page after its box.
const int kLineSamples = 4;
std::string LineScript(const std::string& dir) {
  std::string script = NavigateToFirstWaypoint(dir) + "wait 2000\nshot started\ntexts " + dir + "/t0.json\n";
  for (int i = 1; i <= kLineSamples; ++i)
    script += "wait 20000\ntexts " + dir + "/t" + std::to_string(i) + ".json\n";
  return script + "shot underway\nwait 25000\nshot arrived\ntexts " + dir + "/arrived.json\n" +
         "press RETURN\nwait 500\nshot after\npress F7\n";
}

// Road navigation as the desktop window follows it: the route's page at a
// few epochs (texts r0 ... r3) and the arrival.  The headless test below
// samples the panel every two seconds instead.
const int kRoadSamples = 3;
std::string RoadScript(const std::string& dir) {
  std::string script = NavigateToFirstWaypoint(dir) + "wait 3500\nshot started\ntexts " + dir + "/r0.json\n";
  for (int i = 1; i <= kRoadSamples; ++i)
    script += "wait 25000\ntexts " + dir + "/r" + std::to_string(i) + ".json\n";
  return script + "shot underway\nwait 30000\nshot arrived\ntexts " + dir + "/arrived.json\npress F7\n";
}

// Just started, the route line's end at the vehicle may be a pixel on, as
// the first fix and the shot meet: that spot is left out.
bool AtTheVehicle(int x, int y) { return x >= 105 && x < 135 && y >= 180 && y < 222; }

// The speed cell (the upper left data cell of the navigation menu tests'
// page): the trip statistics sample the speed on their own timer, not in
// step with the replay's epochs, so its last digit may differ.
bool InTheSpeedCell(int x, int y) { return x < 120 && y >= 222 && y < 272; }

void ExpectGoldens(const std::string& dir, const std::string& prefix, const std::string& script) {
  const bool speedShown = prefix.rfind("navimenu-", 0) == 0;
  for (const std::string& name : programtest::ShotNames(script))
    ExpectMatchesGolden(dir + "/" + prefix + "-" + name + ".png",
                        kData + "linenavi_" + prefix + "_" + name + ".png", kOutput,
                        "linenavi_" + prefix + "_" + name,
                        name == "started"  ? std::function<bool(int, int)>(AtTheVehicle)
                        : speedShown       ? std::function<bool(int, int)>(InTheSpeedCell)
                                           : nullptr);
}

// The vehicle marker's pixels in a screenshot (its orange fill, after the
// screen's 16 bits): their count, centroid and bounding box.
struct Marker {
  int count = 0;
  double x = 0, y = 0;
  int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
};
Marker FindMarker(const std::string& png) {
  platform::Image img;
  Marker m;
  if (!platform::testing::ReadPng(png, &img)) return m;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const uint8_t* p = &img.rgba()[(static_cast<size_t>(y) * img.width() + x) * 4];
      if (p[0] < 230 || p[1] < 80 || p[1] > 115 || p[2] > 30) continue;
      ++m.count;
      m.x += x, m.y += y;
      m.top = std::min(m.top, y), m.bottom = std::max(m.bottom, y);
      m.left = std::min(m.left, x), m.right = std::max(m.right, x);
    }
  if (m.count) m.x /= m.count, m.y /= m.count;
  return m;
}

// The navigation page on the demo drive, opened from the main menu as a
// new user does, in each view mode (the map direction setting: north up,
// course up, perspective) with four data cells and then two: the vehicle
// marker is drawn whole inside the map between the panel at the top and
// the cells.  The view keeps the current fix at its rotation centre (the
// middle across, three quarters down the map image, whose band above the
// cells is shown): in the flat modes the marker sits there, within a few
// pixels; in perspective on the middle line.
TEST(LineNaviKeys, VehicleMarkerIsDrawnInsideTheMapInEveryViewMode) {
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE("map direction " + std::to_string(mode));
    ScratchDir scratch("corvane_vehicle_");
    const std::string dir = scratch;
    const std::string root = dir + "/device";
    ASSERT_TRUE(programtest::MakeDevice(dir));
    ASSERT_TRUE(Shell("sed -i 's|</config>|<MapSet><MapDirection>" + std::to_string(mode) +
                      "</MapDirection></MapSet>\\n</config>|' " + root +
                      "/ResidentFlash/UserData/Config/Config.xml"));
    const std::string script =
        "wait 3000\npress DOWN\npress RIGHT\npress RETURN\nwait 4000\nshot four\n"
        "press F4\nwait 300\npress DOWN\npress RETURN\nwait 2000\nshot two\npress F7\n";
    ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, programtest::WithShots(script, dir, "vehicle")), 0);
    for (const auto& shot : {std::make_pair(std::string("four"), 100), std::make_pair(std::string("two"), 50)}) {
      SCOPED_TRACE(shot.first + " cells");
      const Marker m = FindMarker(dir + "/vehicle-" + shot.first + ".png");
      const int panelBottom = 50, cellsTop = 320 - shot.second;
      ASSERT_GT(m.count, 40) << "no marker";
      EXPECT_LE(m.right - m.left, 24);
      EXPECT_LE(m.bottom - m.top, 24) << "one marker";
      EXPECT_GE(m.top, panelBottom);
      EXPECT_LT(m.bottom, cellsTop);
      EXPECT_NEAR(m.x, 120, 4);
      if (mode != 2) {
        EXPECT_NEAR(m.y, 240 - shot.second / 2, 4);
      }
    }
  }
}

TEST(LineNaviKeys, WaypointNavigationPanelFollowsTheDriveToArrival) {
  ScratchDir scratch("corvane_linenavi_");
  const std::string dir = scratch;
  // Distance to the target, its bearing, speed, cross-track distance.
  const std::string root = Device(dir, 0, {14, 17, 9, 15});
  ASSERT_FALSE(root.empty());

  const int kSamples = kLineSamples;
  const std::string script = LineScript(dir);
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, programtest::WithShots(script, dir, "line")), 0);
  ExpectGoldens(dir, "line", script);

  const std::vector<std::string> list = Texts(dir + "/list.json");
  ASSERT_TRUE(Has(list, "0 Ziel")) << ReadAll(dir + "/list.json");

  // Each sample's distance is a fix of the log, later than the previous
  // sample's; the bearing shown with it is that fix's.
  const std::vector<Epoch> walk = Reference(root + "/SDMMC/vaduz-drive.nmea");
  ASSERT_GT(walk.size(), 100u);
  int last = -1;
  for (int i = 0; i <= kSamples; ++i) {
    const std::string path = dir + "/t" + std::to_string(i) + ".json";
    const std::vector<std::string> texts = Texts(path);
    const std::string distance = After(texts, "当前目标距离");
    const int epoch = MatchingEpoch(walk, distance, last + 1);
    ASSERT_GE(epoch, 0) << "sample " << i << ": " << distance << "\n" << ReadAll(path);
    EXPECT_GT(epoch, last) << "sample " << i;
    last = epoch;
    const std::string bearing = After(texts, "目标方位角");
    // Shown truncated; the navigator keeps it in single precision.
    const double want = walk[epoch].bearing;
    if (std::fabs(want - std::round(want)) > 1e-3) {
      EXPECT_EQ(bearing, std::to_string(static_cast<int>(want)) + "°")
          << "sample " << i << " at " << walk[epoch].utc;
    }
  }

  // Arrival: the box, not before it, and a beep for it besides the
  // power-on and power-off beeps.
  EXPECT_FALSE(Has(Texts(dir + "/t" + std::to_string(kSamples) + ".json"), "到达目标"));
  EXPECT_TRUE(Has(Texts(dir + "/arrived.json"), "到达目标")) << ReadAll(dir + "/arrived.json");
  EXPECT_EQ(Beeps(root), 3);
}

// A sentence with its checksum, "$body*HH\r\n".
std::string Sentence(const std::string& body) { return platform::testing::NmeaSentence(body); }

// One second of the receiver without a fix (time "hhmmss.00"): a void RMC
// and GGA, and a damaged sentence that would give a fix if it were taken:
// by turns a position with a wrong checksum, one cut short, one far too
// long, bytes that are no sentence at all.  A replay starts an epoch at
// each sentence of the log's first type: with ggaFirst the GGA leads and
// the damaged sentences are RMC, else the other way round.
std::string NoFixSecond(const std::string& utc, int s, bool ggaFirst) {
  const std::string rmc = Sentence("GPRMC," + utc + ",V,,,,,,,020626,,,N");
  const std::string gga = Sentence("GPGGA," + utc + ",,,,,0,00,99.9,,M,,M,,");
  std::string log = ggaFirst ? gga + rmc : rmc + gga;
  const std::string fix = ggaFirst ? "$GPRMC," + utc + ",A,4709.13076,N,00930.66741,E,"
                                   : "$GPGGA," + utc + ",4709.13076,N,00930.66741,E,";
  switch (s % 4) {
    case 0:
      log += fix + (ggaFirst ? "23.26,173.0,020626,,,A*00\r\n" : "1,09,0.9,455.0,M,48.0,M,,*00\r\n");
      break;
    case 1:
      log += fix.substr(0, fix.size() - 11) + "\r\n";
      break;
    case 2:
      log += fix + "1," + std::string(400, '9') + "\r\n";
      break;
    default:
      log += std::string("\x01\xfe\xff$$**\x7f,A,4709.1,N\r\n");
      break;
  }
  return log;
}

// The receiver log of a drive along the points of kData/reroute-drive.path
// (tools/drivesim, little noise): from the demo drive's start down the
// Landstrasse, with a 20 s outage from its fourth point on, the fixes'
// seconds filled with seconds without a fix among damaged sentences; then
// off the Landstrasse into the Schimmelgasse, round by the Kartennaweg
// and back on the Landstrasse 250 m further on, to the destination and
// past it.  "" when the simulator failed.
std::string ReroutingDrive(const std::string& dir) {
  if (!Shell("/usr/bin/python3 " + kSource + "/tools/drivesim/drivesim.py drive --path " + kData +
             "reroute-drive.path --seed 61 --sigma 2 --outliers 0 --tunnel 3:20 --nmea " + dir +
             "/drive.nmea --truth " + dir + "/drive.truth"))
    return "";
  std::istringstream in(ReadAll(dir + "/drive.nmea"));
  std::string log;
  int last = -1, filled = 0;
  for (std::string line; std::getline(in, line);) {
    int h = 0, m = 0, sec = 0;
    if (std::sscanf(line.c_str(), "$GPGGA,%2d%2d%2d", &h, &m, &sec) == 3) {
      const int now = h * 3600 + m * 60 + sec;
      for (int t = last + 1; last >= 0 && t < now; ++t) {
        char utc[32];
        std::snprintf(utc, sizeof utc, "%02d%02d%02d.00", t / 3600, t / 60 % 60, t % 60);
        log += NoFixSecond(utc, filled++, true);
      }
      last = now;
    }
    log += line + "\n";
  }
  return filled == 20 ? log : "";
}

// What a navigation-panel cell shows: its texts and the turn type ("current").
struct PanelCell {
  std::vector<std::string> texts;
  int current = -1;
};

std::vector<PanelCell> PanelCells(const std::string& path) {
  std::vector<PanelCell> cells;
  std::function<void(const json&)> walk = [&](const json& node) {
    if (node.value("kind", "") == "navicell")
      cells.push_back({node["texts"].get<std::vector<std::string>>(), node.value("current", -1)});
    if (node.contains("children"))
      for (const json& child : node["children"]) walk(child);
  };
  const std::string text = ReadAll(path);
  if (!text.empty()) walk(json::parse(text));
  return cells;
}

// Rows under the navigation page's header (its bottom at y 50) where a
// dark bar of at least 40 pixels runs, three rows or more together: what a
// box left below the header looks like (a road's casing crosses a row or
// two at most).
int DarkBoxRowsUnderHeader(const std::string& png) {
  platform::Image img;
  if (!platform::testing::ReadPng(png, &img)) return -1;
  int run = 0, most = 0;
  for (int y = 50; y < 80; ++y) {
    int longest = 0;
    for (int x = 0, dark = 0; x < img.width(); ++x) {
      const uint8_t* p = &img.rgba()[(static_cast<size_t>(y) * img.width() + x) * 4];
      dark = std::max({p[0], p[1], p[2]}) < 40 ? dark + 1 : 0;
      longest = std::max(longest, dark);
    }
    run = longest >= 40 ? run + 1 : 0;
    most = std::max(most, run);
  }
  return most >= 3 ? most : 0;
}

// Light pixels (white text) in the header, the page's top 50 rows.
int HeaderInk(const std::string& png) {
  platform::Image img;
  if (!platform::testing::ReadPng(png, &img)) return -1;
  int n = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < img.width(); ++x) {
      const uint8_t* p = &img.rgba()[(static_cast<size_t>(y) * img.width() + x) * 4];
      n += std::min({p[0], p[1], p[2]}) > 200;
    }
  return n;
}

// The demo's saved Route 2 navigated from the route list (Routes, Route 2,
// "导航"), straight line by straight line, as a new user does: the header
// shows its title "目标指示" with the route point ahead (there is no turn
// and no prompt), no box is left under it, and the route still to drive
// (the legs ahead summed from the position) is shown and shrinks as the
// drive goes on.  After "停止导航" the header shows the page's title again,
// still with nothing under it.
TEST(LineNaviKeys, SavedRouteHeaderAndRouteToGo) {
  ScratchDir scratch("corvane_savedroute_");
  const std::string dir = scratch;
  // Route to go, arrival time, speed, destination.
  const std::string root = Device(dir, 0, {19, 12, 9, 10});
  ASSERT_FALSE(root.empty());
  const int kSamples = 3;
  std::string script =
      "wait 3000\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\npress UP\npress DOWN\npress RETURN\n"
      "wait 500\npress DOWN\npress RETURN\nwait 3000\nshot started\ntexts " + dir + "/s0.json\n";
  for (int i = 1; i <= kSamples; ++i) script += "wait 6000\ntexts " + dir + "/s" + std::to_string(i) + ".json\n";
  script += "shot underway\npress F4\nwait 300\npress UP\npress RETURN\nwait 1000\nshot stopped\ntexts " + dir +
            "/stopped.json\npress F7\n";
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, programtest::WithShots(script, dir, "route")), 0);

  double last = 1e12;
  for (int i = 0; i <= kSamples; ++i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    const std::string path = dir + "/s" + std::to_string(i) + ".json";
    const std::vector<std::string> texts = Texts(path);
    ASSERT_EQ(After(texts, "目的地"), "Route 2") << ReadAll(path);
    const std::vector<PanelCell> header = PanelCells(path);
    ASSERT_EQ(header.size(), 1u) << ReadAll(path);
    ASSERT_EQ(header[0].texts.size(), 2u);
    EXPECT_EQ(header[0].texts[0], "目标指示");
    EXPECT_FALSE(header[0].texts[1].empty()) << "the route point ahead";
    const std::string toGo = After(texts, "剩余路程");
    double metres = 0, step = 0;
    ASSERT_TRUE(ParseDistance(toGo, metres, step)) << toGo;
    EXPECT_LT(metres, last) << toGo;
    last = metres;
    EXPECT_NE(After(texts, "到达时间"), "N/A");
  }
  for (const std::string shot : {"started", "underway", "stopped"}) {
    SCOPED_TRACE(shot);
    const std::string png = dir + "/route-" + shot + ".png";
    EXPECT_EQ(DarkBoxRowsUnderHeader(png), 0);
    EXPECT_GT(HeaderInk(png), 100) << "the header's white text";
  }
  const std::vector<PanelCell> stopped = PanelCells(dir + "/stopped.json");
  ASSERT_EQ(stopped.size(), 1u) << ReadAll(dir + "/stopped.json");
  EXPECT_EQ(stopped[0].texts, (std::vector<std::string>{"目标指示", ""}));
  EXPECT_EQ(After(Texts(dir + "/stopped.json"), "剩余路程"), "N/A");
}

// The navigation page's menu during a road navigation and a saved route's,
// in Chinese and in English: it opens on an entry that does not end the
// navigation ("地图设置"), with "停止导航" one key up; F4 Return opens the
// map settings and, back on the page, the navigation still runs.  Stopped
// from the menu, the header shows its title without the destination and
// the cells nothing of the navigation.
TEST(LineNaviKeys, NavigationMenuKeepsTheNavigationAndAStopLeavesTheTitle) {
  const std::string routeKeys =
      "wait 3000\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\npress UP\npress DOWN\npress RETURN\n"
      "wait 500\npress DOWN\npress RETURN\n";
  const struct Run {
    const char* name;
    int naviType, language;
    bool savedRoute;
    const char *stop, *settings, *title, *destination;
  } runs[] = {{"road", 1, 0, false, "停止导航", "地图设置", "目标指示", "目的地"},
              {"route", 0, 0, true, "停止导航", "地图设置", "目标指示", "目的地"},
              {"road-en", 1, 1, false, "Stop navigation", "Map settings", "Target", "Destination"}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    ScratchDir scratch(std::string("corvane_navimenu_") + run.name + "_");
    const std::string dir = scratch;
    // Destination, route to go, speed, the current target.
    const std::string root = Device(dir, run.naviType, {10, 19, 9, 13});
    ASSERT_FALSE(root.empty());
    programtest::UseLanguage(root, run.language);
    const std::string start = run.savedRoute ? routeKeys : NavigateToFirstWaypoint(dir);
    const std::string script = start + "wait 5000\ntexts " + dir + "/going.json\nshot going\npress F4\nwait 300\ntexts " + dir +
                               "/menu.json\nshot menu\npress RETURN\nwait 1000\ntexts " + dir +
                               "/chosen.json\npress F3\nwait 1000\ntexts " + dir +
                               "/back.json\npress F4\nwait 300\npress UP\npress RETURN\nwait 1000\ntexts " + dir +
                               "/stopped.json\nshot stopped\npress F7\n";
    const std::string shots = std::string("navimenu-") + run.name;
    ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, programtest::WithShots(script, dir, shots)), 0);
    ExpectGoldens(dir, shots, script);

    // The open menu: its list's entries (items with their titles) and the
    // one current.
    const json menu = json::parse(ReadAll(dir + "/menu.json"));
    ASSERT_TRUE(menu.contains("menu")) << menu.dump();
    struct {
      std::vector<std::string> names;
      int current = -1;
    } list;
    std::function<void(const json&)> walk = [&](const json& node) {
      if (node.value("kind", "") == "list") {
        list.current = node.value("current", -1);
        for (const json& item : node["children"])
          list.names.push_back(item["texts"].empty() ? "" : item["texts"][0].get<std::string>());
        return;
      }
      if (node.contains("children"))
        for (const json& child : node["children"]) walk(child);
    };
    walk(menu["menu"]);
    ASSERT_FALSE(list.names.empty()) << menu.dump();
    const auto stop = std::find(list.names.begin(), list.names.end(), run.stop);
    ASSERT_NE(stop, list.names.end()) << "navigating: the menu can stop it\n" << menu.dump();
    ASSERT_GE(list.current, 0);
    EXPECT_NE(list.names[list.current], run.stop) << "the menu opens on an entry that keeps the navigation";
    EXPECT_EQ(list.current - 1, stop - list.names.begin()) << "stopping one key up";
    EXPECT_EQ(list.names[list.current], run.settings);
    EXPECT_TRUE(Has(Texts(dir + "/chosen.json"), run.settings)) << ReadAll(dir + "/chosen.json");
    for (const char* page : {"going", "back"}) {
      const std::string path = dir + "/" + page + ".json";
      EXPECT_NE(After(Texts(path), run.destination), "N/A") << page << ": still navigating\n" << ReadAll(path);
      // The header's texts (a route's summary among them) whole.
      EXPECT_EQ(ReadAll(path).find("\"cut\""), std::string::npos) << page << ": " << ReadAll(path);
    }
    const std::vector<PanelCell> stopped = PanelCells(dir + "/stopped.json");
    ASSERT_EQ(stopped.size(), 1u) << ReadAll(dir + "/stopped.json");
    EXPECT_EQ(stopped[0].texts, (std::vector<std::string>{run.title, ""}));
    EXPECT_EQ(After(Texts(dir + "/stopped.json"), run.destination), "N/A");
  }
}

struct RoadEpoch {
  std::string utc;
  double remaining;    // straight line from the matched position, metres
  double toManoeuvre;  // along the path to the destination, metres
  double toTurn;       // along the path to its next turn (or the destination), metres
  double turnAngle;    // that turn's angle, degrees to the right; 0 for none
};

// The reference of every fix of the log on a route whose path is the
// points' file.
std::vector<RoadEpoch> RoadReference(const std::string& points, const std::string& nmea) {
  char args[96];
  std::snprintf(args, sizeof args, " %.9f %.9f", kDestLat, kDestLon);
  std::istringstream lines(
      Capture("/usr/bin/python3 " + kData + "road_navi_reference.py " + points + " " + nmea + args));
  std::vector<RoadEpoch> out;
  for (RoadEpoch e; lines >> e.utc >> e.remaining >> e.toManoeuvre >> e.toTurn >> e.turnAngle;)
    out.push_back(e);
  return out;
}

// The run of the demo device with the speech stand-in writing its prompts
// as WAV files into wavs.
int RunHeadlessSpeaking(const std::string& root, const std::string& dir, const std::string& script,
                        const std::string& wavs) {
  WriteTextFile(dir + "/keys.txt", script);
  Child program;
  if (!program.Start({kBin + "/Corvane", "--device-root", root, "--headless", "--manual-clock", "--keys",
                      dir + "/keys.txt"},
                     {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_SPEECH_DIR=" + wavs}))
    return -1;
  return program.Wait(240000);
}

// The WAV file the speech stand-in writes for a text.
std::string WavOf(const std::wstring& text, const std::string& path) {
  parlance::Pcm pcm;
  if (!parlance::Synthesize(text, pcm) || !parlance::WriteWav(path, pcm)) return "";
  return ReadAll(path);
}

// The trace log of a run (its rotated files together).
std::string TraceLog(const std::string& root) {
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/APP"))
    if (entry.path().filename().string().rfind("Corvanelog.txt", 0) == 0) log += ReadAll(entry.path().string());
  return log;
}

// A turn cell's distance ("87m", "1km", "285ft", "1.2mi") in metres; -1
// for anything else.
double TurnMetres(const std::string& text) {
  double value = 0;
  char unit[4] = {};
  if (std::sscanf(text.c_str(), "%lf%3s", &value, unit) != 2) return -1;
  const std::string u = unit;
  if (u == "m") return value;
  if (u == "km") return value * 1000;
  if (u == "ft") return value * 0.3048;
  if (u == "mi") return value * 1609.344;
  return -1;
}

// Every sample (turn cell, tip) whose turn cell shows a left or right turn
// (types 3-8) at most 300 m ahead: the tip says what to do there, in its
// last line (a route's summary may stand above it): words, no status;
// with side, the side of the picture.  Returns the samples checked.
int ExpectTurnWords(const std::function<std::pair<PanelCell, std::string>(int)>& sample, int count, bool side) {
  int checked = 0;
  for (int i = 0; i < count; ++i) {
    const auto [turn, tip] = sample(i);
    if (turn.current < 3 || turn.current > 8 || turn.texts.size() != 2) continue;
    const double metres = TurnMetres(turn.texts[1]);
    if (metres < 0 || metres > 300) continue;
    SCOPED_TRACE(testing::Message() << "sample " << i << ": turn " << turn.current << " in " << turn.texts[1]);
    const std::string words = tip.substr(tip.find('\n') == std::string::npos ? 0 : tip.find('\n') + 1);
    EXPECT_FALSE(words.empty()) << "no words beside the picture";
    for (const char* status : {"GPS", "偏离", "正在计算", "附近无匹配道路", "路线 ", "Route "})
      EXPECT_EQ(words.find(status), std::string::npos) << words;
    if (side) {
      EXPECT_NE(words.find(turn.current >= 6 ? "右" : "左"), std::string::npos) << words;
    }
    ++checked;
  }
  return checked;
}

// Road navigation (navigation type 1) to the same waypoint on the compiled
// set, on a drive with a receiver outage and an excursion (ReroutingDrive),
// the panel read every second.  Before the excursion the route runs down
// the Landstrasse with no turn, so its turn list is the arrival alone:
// every sample shows its symbol (turn type 12, bitmap 638, the chequered
// flag of the destination).  The remaining distance ("直线最终距离", the
// straight line from the matched position) equals, to its digits, that of
// a fix of the log in a Python walk of the route's path
// (data/road_navi_reference.py), and the fixes found go forward with the
// samples; the distance to the manoeuvre (whole metres) is the walk along
// the path from the same fix.  The matcher's foot on a
// road piece can differ from the reference's by up to a metre, so a few
// samples match within 1.5 m instead.
//
// The outage: the tip says "GPS未定位" for its 20 s and the panel keeps
// what it showed; once fixes are back the guidance goes on.  The
// excursion: the route left ("偏离预订航线"), the navigator re-routes from
// the matched position: until the new route's first turn the panel says
// the route was left or shows "正在计算" while the route is calculated,
// and the new route shows its first turn as soon as it is there.  The
// seconds around the excursion are read every 100 ms as well, which
// sometimes catches the calculation's tip; it cannot be required: the tip
// lasts as long as the route worker runs in real time, and the manual clock
// moves on once the queue has been idle for 30 ms of real time, whatever
// the worker does (the trace log has it).  The new route runs round by
// the Kartennaweg, so its turns are a right turn into it, its right bend, a
// left turn onto the Landstrasse and the arrival, in that order, and the
// remaining distance follows the driven path.  Before the first route the
// panel shows no turn and no distance.  The prompts shown as the tip are
// spoken: their WAV files are among the speech stand-in's, in order.
TEST(LineNaviKeys, RoadNavigationToAWaypointFollowsTheRouteToArrival) {
  ScratchDir scratch("corvane_roadnavi_");
  const std::string dir = scratch;
  // Target name, turn angle, distance to the next target, remaining distance.
  const std::string root = Device(dir, 1, {13, 16, 14, 7});
  ASSERT_FALSE(root.empty());
  const std::string wavs = dir + "/wav";
  std::filesystem::create_directories(wavs);
  const std::string drive = ReroutingDrive(dir);
  ASSERT_FALSE(drive.empty());
  WriteTextFile(root + "/SDMMC/vaduz-drive.nmea", drive);

  std::string script = NavigateToFirstWaypoint(dir) + "wait 50\ntexts " + dir + "/calc.json\nwait 1700\n" +
                       "texts " + dir + "/begin.json\nwait 1750\nshot started\nwait 1000\n";
  // Around the excursion the panel is also read every 100 ms in between
  // (r<i>.<k>), for the calculation's tip, which lasts only as long as the
  // route worker: the samples themselves keep their times.
  const int kSamples = 96, kFineFrom = 41, kFineTo = 49, kFine = 9;
  for (int i = 0; i < kSamples; ++i) {
    const bool fine = i >= kFineFrom && i < kFineTo;
    for (int k = 0; fine && k < kFine; ++k)
      script += "wait 100\ntexts " + dir + "/r" + std::to_string(i) + "." + std::to_string(k) + ".json\n";
    script += (fine ? "wait 100\ntexts " : "wait 1000\ntexts ") + dir + "/r" + std::to_string(i) + ".json\n";
    if (i == 70) script += "shot underway\n";
  }
  script += "wait 9000\nshot arrived\ntexts " + dir + "/arrived.json\npress RETURN\nwait 1000\n" +
            "shot afterarrival\ntexts " + dir + "/afterarrival.json\npress F7\n";
  ASSERT_EQ(RunHeadlessSpeaking(root, dir, programtest::WithShots(script, dir, "road"), wavs), 0);
  ExpectGoldens(dir, "road", script);

  // Before the route: no turn symbol, no distances.  The navigator reports
  // the start of the calculation before the controller listens to it, so
  // the tip has no "正在计算" progress to show: the header keeps its title
  // with the destination rather than going blank.
  const std::vector<PanelCell> calc = PanelCells(dir + "/calc.json");
  ASSERT_EQ(calc.size(), 1u) << ReadAll(dir + "/calc.json");
  EXPECT_EQ(calc[0].texts, (std::vector<std::string>{"目标指示", "0 Ziel"})) << ReadAll(dir + "/calc.json");
  EXPECT_EQ(After(Texts(dir + "/calc.json"), "直线最终距离"), "N/A");
  EXPECT_FALSE(Has(Texts(dir + "/calc.json"), "正在计算")) << ReadAll(dir + "/calc.json");

  // The first route's path is the Landstrasse, the second one's the driven
  // path from the Schimmelgasse on.
  const std::vector<RoadEpoch> first =
      RoadReference(kSource + "/program/demo/vaduz-drive.points", root + "/SDMMC/vaduz-drive.nmea");
  const std::vector<RoadEpoch> second =
      RoadReference(kData + "reroute-drive.path", root + "/SDMMC/vaduz-drive.nmea");
  ASSERT_GT(first.size(), 100u);
  ASSERT_EQ(first.size(), second.size());
  const std::string kNoFix = "GPS未定位", kOffRoute = "偏离预订航线", kNoRoad = "附近无匹配道路";

  // A sample's header: the turn (its type as "current", none without a
  // turn) and the tip, or the title while the navigator gives neither.
  struct Sample {
    std::vector<std::string> texts;
    PanelCell turn;
    std::string tip;
  };
  std::vector<Sample> samples;
  for (int i = 0; i < kSamples; ++i) {
    const std::string path = dir + "/r" + std::to_string(i) + ".json";
    Sample s{Texts(path), {}, ""};
    const std::vector<PanelCell> cells = PanelCells(path);
    ASSERT_FALSE(cells.empty()) << "sample " << i << ": " << ReadAll(path);
    for (const PanelCell& c : cells) {
      if (c.current >= 0) s.turn = c;
      else if (c.texts.size() == 1) s.tip = c.texts[0];
    }
    samples.push_back(s);
  }
  auto remaining = [&](int i) { return After(samples[i].texts, "直线最终距离"); };

  // The phases, from the tips: the outage, the route left, the re-route.
  int outage = -1, outageEnd = -1, left = -1, rerouted = -1;
  for (int i = 0; i < kSamples; ++i) {
    if (samples[i].tip == kNoFix && outage < 0) outage = i;
    if (samples[i].tip == kNoFix) outageEnd = i + 1;
    if (outageEnd > 0 && samples[i].tip == kOffRoute && left < 0) left = i;
    if (left >= 0 && rerouted < 0 && i > left && samples[i].turn.current >= 0) rerouted = i;
  }
  auto dump = [&](int from, int to) {
    std::string out;
    for (int i = std::max(from, 0); i < std::min(to, kSamples); ++i)
      out += std::to_string(i) + ": " + samples[i].tip + " / " + remaining(i) + " / " +
             std::to_string(samples[i].turn.current) + "\n";
    return out;
  };
  ASSERT_GT(outage, 0) << "the outage shows";
  EXPECT_NEAR(outageEnd - outage, 20, 1) << "a tip without a fix for the outage's 20 s";
  for (int i = outage; i < outageEnd; ++i) {
    // Nothing new without fixes: the panel keeps the last fix's values.
    EXPECT_EQ(samples[i].tip, kNoFix) << "sample " << i;
    EXPECT_EQ(remaining(i), remaining(outage - 1)) << "sample " << i;
    EXPECT_EQ(samples[i].turn.texts, samples[outage - 1].turn.texts) << "sample " << i;
  }
  ASSERT_GT(left, outageEnd) << "the excursion leaves the route";
  ASSERT_GT(rerouted, left) << "a turn shows again once the route was left\n" << dump(left, kSamples);
  // Between the route left and the new route's first turn: the route left
  // or the calculation, nothing of the route left.
  bool calculating = false;
  for (int i = left + 1; i < rerouted; ++i) {
    calculating |= samples[i].tip.rfind("正在计算", 0) == 0;
    EXPECT_TRUE(samples[i].tip == kOffRoute || samples[i].tip.rfind("正在计算", 0) == 0) << dump(left, rerouted + 1);
  }
  for (int i = std::max(left, kFineFrom); i <= rerouted && i < kFineTo; ++i)
    for (int k = 0; k < kFine; ++k) {
      const std::vector<PanelCell> between =
          PanelCells(dir + "/r" + std::to_string(i) + "." + std::to_string(k) + ".json");
      for (const PanelCell& c : between)
        calculating |= c.current < 0 && c.texts.size() == 1 && c.texts[0].rfind("正在计算", 0) == 0;
    }
  EXPECT_TRUE(left >= kFineFrom && rerouted <= kFineTo) << "the excursion inside the finely read seconds\n"
                                                        << dump(left, rerouted + 1);
  // The trace log keeps every state the navigator reported with the status
  // text the pages showed for it: after the route was left, the new
  // calculation showed its progress, and guidance came back after it.
  {
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/APP"))
      if (entry.path().filename().string().rfind("Corvanelog.txt", 0) == 0) log += ReadAll(entry.path().string());
    std::vector<std::string> states;
    for (size_t at = log.find("navigation state "); at != std::string::npos;
         at = log.find("navigation state ", at + 1))
      states.push_back(log.substr(at + 17, log.find('\r', at) - at - 17));
    const std::string offRoute = "7: " + platform::WideToCp936(L"偏离预订航线");
    const std::string progress = "9: " + platform::WideToCp936(L"正在计算");
    const auto leftAt = std::find(states.begin(), states.end(), offRoute);
    ASSERT_NE(leftAt, states.end()) << "the route left is logged";
    const auto calcAt = std::find_if(leftAt, states.end(), [&](const std::string& s) {
      return s.compare(0, progress.size(), progress) == 0;
    });
    EXPECT_NE(calcAt, states.end()) << "\"正在计算\" shown after the route was left";
    std::string codes;
    for (const std::string& state : states) codes += state.substr(0, state.find(':')) + " ";
    std::printf("navigation states logged: %s\n", codes.c_str());
  }
  EXPECT_LE(rerouted - left, 6) << dump(left, rerouted + 1);
  std::printf("re-route: left at sample %d, new route at %d, \"正在计算\" %s\n", left, rerouted,
              calculating ? "shown" : "not sampled");

  // Every sample with a turn symbol: its remaining distance is a fix's on
  // the route of its time, and with the arrival as the next manoeuvre, the
  // distance to it the walk to the destination.
  int last = -1, exact = 0, checked = 0, resumed = -1, turnsChecked = 0;
  std::vector<int> turns;  // the new route's turn types in the order shown
  std::vector<std::string> tips;
  // The tips that are prompts, not the controller's status texts.
  auto prompt = [&](const std::string& tip) {
    return !tip.empty() && tip != kNoFix && tip != kOffRoute && tip != kNoRoad && tip != "到达目标" &&
           tip.rfind("正在计算", 0) != 0 && tip.rfind("路线 ", 0) != 0;
  };
  // A prompt's words stay shown over several samples: each once.
  auto keep = [&](const std::string& tip) {
    if (prompt(tip) && (tips.empty() || tips.back() != tip)) tips.push_back(tip);
  };
  for (const PanelCell& c : PanelCells(dir + "/begin.json"))
    if (c.current < 0 && c.texts.size() == 1) keep(c.texts[0]);
  for (int i = 0; i < kSamples; ++i) {
    const Sample& s = samples[i];
    const std::string& tip = s.tip;
    keep(tip);
    const PanelCell& turn = s.turn;
    if (i >= rerouted && turn.current >= 0 && (turns.empty() || turns.back() != turn.current))
      turns.push_back(turn.current);
    // Where the vehicle slows and turns off the matcher holds its foot on
    // the route: the last seconds before the route is left are not checked.
    if ((i >= outage && i < outageEnd) || (i >= left - 3 && i < left) || turn.current < 0) continue;
    if (i >= outageEnd && resumed < 0) resumed = i;
    EXPECT_EQ(After(s.texts, "当前目标点"), "0 Ziel") << "sample " << i;
    EXPECT_EQ(After(s.texts, "当前目标距离"), remaining(i)) << "one destination: the next target is the last";
    // The first route's turn list is the arrival alone.
    if (i < rerouted) {
      EXPECT_EQ(turn.current, 12) << "sample " << i;
    }
    const std::vector<RoadEpoch>& walk = i < rerouted ? first : second;
    double metres = 0, step = 0;
    ASSERT_TRUE(ParseDistance(remaining(i), metres, step)) << "sample " << i << ": " << remaining(i);
    // Within 40 fixes after the last one found (past the destination the
    // distances grow again): of those that agree to the digits, else within
    // 1.5 m, the one nearest to the fix after the last; else the nearest in
    // distance.  Through a turn the straight line to the destination can
    // stay level over several fixes, so the nearest in distance may lie
    // fixes ahead or behind.
    const int from = std::max(last, 0), to = std::min(from + 40, static_cast<int>(walk.size()));
    auto gap = [&](int e) { return std::fabs(walk[e].remaining - metres); };
    auto pick = [&](double within) {
      int found = -1;
      for (int e = from; e < to; ++e)
        if (gap(e) <= within && (found < 0 || std::abs(e - (last + 1)) < std::abs(found - (last + 1)))) found = e;
      return found;
    };
    int epoch = pick(step / 2 + 1e-6);
    if (epoch < 0) epoch = pick(1.5);
    for (int e = from; e < to; ++e)
      if (epoch < 0 || (gap(epoch) > 1.5 && gap(e) < gap(epoch))) epoch = e;
    ASSERT_LE(gap(epoch), 1.5) << "sample " << i << ": " << remaining(i);
    const bool toTheDigits = std::fabs(walk[epoch].remaining - metres) <= step / 2 + 1e-6;
    exact += toTheDigits;
    ++checked;
    last = epoch;
    ASSERT_EQ(turn.texts.size(), 2u) << "sample " << i;
    int shown = -1;
    char unit[4] = {};
    // "1km" far from the destination: the walk is checked in metres only.
    if (std::sscanf(turn.texts[1].c_str(), "%d%3s", &shown, unit) != 2 || std::string(unit) != "m") continue;
    if (turn.current != 12) {
      // A turn of the new route, as the program's turn list has it: the
      // path of the reference turns that way there, by less than 75
      // degrees for a slight turn (3, 6) and by more for a turn (4, 7).
      // At the node itself the two can differ on which side of it the
      // vehicle is: not checked under 10 m on either side.  The compiled
      // roads meet a few metres from where the extract's points turn, so
      // the walks agree within 7 m.
      if (shown < 10 || walk[epoch].toTurn < 10) continue;
      SCOPED_TRACE(testing::Message()
                   << "sample " << i << ": turn " << turn.current << " in " << shown << " m");
      const double angle = walk[epoch].turnAngle;
      EXPECT_TRUE(turn.current >= 3 && turn.current <= 8) << "a left or right turn";
      EXPECT_EQ(turn.current >= 6, angle > 0) << angle << " degrees";
      EXPECT_EQ(turn.current == 3 || turn.current == 6, std::fabs(angle) < 75) << angle << " degrees";
      ++turnsChecked;
      // The sample falls between two fixes: the panel may show either.
      double off = 1e9;
      for (int e = std::max(epoch - 1, 0); e <= std::min(epoch + 1, static_cast<int>(walk.size()) - 1); ++e)
        if (walk[e].toTurn >= 10) off = std::min(off, std::fabs(shown + 0.5 - walk[e].toTurn));
      EXPECT_LE(off, 7.0) << walk[epoch].toTurn << " m near " << walk[epoch].utc;
      continue;
    }
    EXPECT_EQ(turn.texts[0], "638") << "sample " << i;
    // Whole metres, cut; the guidance's own walk differs by up to 1.1 m.
    // The panel reads the navigator when the dump is made, the cells keep
    // the value of their last update: on a busy machine a fix can come in
    // between, so the fix before or after may be the panel's.
    double off = 1e9;
    for (int e = std::max(epoch - 1, 0); e <= std::min(epoch + 1, static_cast<int>(walk.size()) - 1); ++e)
      off = std::min(off, std::fabs(shown + 0.5 - walk[e].toManoeuvre));
    EXPECT_LE(off, toTheDigits ? 2.0 : 3.5)
        << "sample " << i << ": " << shown << " m near " << walk[epoch].utc;
  }
  // On the turns the matcher's foot and the reference's part by up to 1.5 m.
  EXPECT_GE(exact, checked * 4 / 5) << "samples whose remaining distance is a fix's to its digits";
  EXPECT_GT(checked, 60);
  // Guidance goes on within a few fixes of the outage's end.
  EXPECT_LE(resumed - outageEnd, 8) << "guidance resumed at sample " << resumed << ", the outage ended at "
                                    << outageEnd;
  // Right into the Kartennaweg, its right bend, left onto the Landstrasse,
  // the arrival.
  EXPECT_EQ(turns, (std::vector<int>{7, 6, 4, 12}));
  // Within 300 m of each turn every sample's header says it in words.
  EXPECT_GE(ExpectTurnWords(
                [&](int i) { return std::make_pair(samples[i].turn, samples[i].tip); }, kSamples, true),
            10);
  EXPECT_GE(turnsChecked, 15) << "samples of the new route's turns held against the reference";

  // The arrival box: not before the destination is near, and no guidance
  // after it.
  int arrived = kSamples;
  for (int i = 0; i < kSamples && arrived == kSamples; ++i)
    if (Has(samples[i].texts, "到达目标")) arrived = i;
  double nearest = 1e9;
  for (int i = 0; i < arrived; ++i) {
    double metres = 0, step = 0;
    if (samples[i].turn.current >= 0 && ParseDistance(remaining(i), metres, step))
      nearest = std::min(nearest, metres);
  }
  if (arrived < kSamples) {
    EXPECT_LT(nearest, 100) << "arrival at sample " << arrived;
  }
  for (int i = arrived; i < kSamples; ++i) EXPECT_LT(samples[i].turn.current, 0) << "sample " << i;
  EXPECT_TRUE(Has(Texts(dir + "/arrived.json"), "到达目标")) << ReadAll(dir + "/arrived.json");
  // Nothing of the route stays on the map after the arrival: its magenta,
  // wide along the road while driving, is gone (the red lines of the
  // device's saved routes and tracks are user data, drawn without any
  // navigation too).
  auto routeInk = [](const std::string& png) {
    platform::Image img;
    if (!ReadPng(png, &img)) return -1;
    int n = 0;
    for (int y = 50; y < 220; ++y)
      for (int x = 0; x < img.width(); ++x) {
        const uint8_t* p = &img.rgba()[(static_cast<size_t>(y) * img.width() + x) * 4];
        n += p[0] > 200 && p[2] > 200 && p[1] < 140;
      }
    return n;
  };
  EXPECT_GT(routeInk(dir + "/road-underway.png"), 200);
  EXPECT_EQ(routeInk(dir + "/road-afterarrival.png"), 0);
  // The box closed: the header's title alone, the destination reached is
  // no target any more.
  const std::vector<PanelCell> after = PanelCells(dir + "/afterarrival.json");
  ASSERT_EQ(after.size(), 1u) << ReadAll(dir + "/afterarrival.json");
  EXPECT_EQ(after[0].texts, (std::vector<std::string>{"目标指示", ""}));
  // Power-on, the near prompts (some of the prompts shown), the arrival,
  // power-off.
  EXPECT_GE(Beeps(root), 4);
  // The prompts the navigator made, as the trace log has them.
  std::vector<std::string> prompts;
  {
    const std::string log = TraceLog(root);
    const std::string mark = "navigation prompt: ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
      prompts.push_back(
          platform::WideToUtf8(platform::Cp936ToWide(log.substr(at + mark.size(), log.find('\r', at) - at - mark.size()))));
  }
  EXPECT_LE(Beeps(root), 3 + static_cast<int>(prompts.size()));

  // The spoken prompts: a file each, numbered in order; the prompts the
  // navigator made are among them in their order (the header shows the
  // manoeuvres' words meanwhile, which the near prompts speak when the
  // vehicle comes near; tips).  The synthesiser keeps a little
  // state from one prompt to the next (up to about half a per cent of
  // length, depending on the prompt before), so a file carries a prompt when
  // its length is within 1 % of the prompt's made afresh; the prompts of
  // this drive differ in length by more than 5 %.
  std::vector<size_t> spoken;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/prompt-%04d.wav", n);
    if (!std::filesystem::exists(wavs + name)) break;
    const std::string wav = ReadAll(wavs + name);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0) << name;
    spoken.push_back(wav.size());
  }
  ASSERT_GE(tips.size(), 4u) << "the start prompt, the turns' and the prompt near the destination";
  ASSERT_GE(prompts.size(), tips.size()) << "a prompt for each manoeuvre named";
  EXPECT_GE(spoken.size(), prompts.size());
  // A manoeuvre's prompt shown when its route came and made again from
  // where the car is by the next fix is spoken in that second form only.
  const std::regex distance("^[0-9.]+(米|公里)后");
  size_t at = 0;
  for (size_t k = 0; k < prompts.size(); ++k) {
    const std::string& tip = prompts[k];
    const double want = static_cast<double>(WavOf(platform::Utf8ToWide(tip), dir + "/want.wav").size());
    ASSERT_GT(want, 44) << tip;
    const size_t from = at;
    while (at < spoken.size() && std::fabs(static_cast<double>(spoken[at]) - want) > 0.01 * want) ++at;
    if (at == spoken.size() && k + 1 < prompts.size() &&
        std::regex_replace(tip, distance, "") == std::regex_replace(prompts[k + 1], distance, "")) {
      at = from;
      continue;
    }
    EXPECT_LT(at, spoken.size()) << "not spoken, or out of order: " << tip << " (" << want << " bytes)";
    ++at;
  }
}

// Twenty epochs without a fix, among damaged sentences, then the drive.
std::string OutageThenDrive(const std::string& drive) {
  std::string log;
  for (int s = 0; s < 20; ++s) {
    char utc[16];
    std::snprintf(utc, sizeof utc, "0759%02d.00", 40 + s);
    log += NoFixSecond(utc, s, false);
  }
  return log + drive;
}

std::vector<std::string> CellTitles(const std::string& path) {
  std::vector<std::string> titles;
  std::function<void(const json&)> walk = [&](const json& node) {
    if (node.value("kind", "") == "cell" && node.contains("texts") && !node["texts"].empty())
      titles.push_back(node["texts"][0].get<std::string>());
    if (node.contains("children"))
      for (const json& child : node["children"]) walk(child);
  };
  const std::string text = ReadAll(path);
  if (!text.empty()) walk(json::parse(text));
  return titles;
}

// Pixels of two shots that differ in the map between the readout (or
// panel) and the cells.
int MapBandDifference(const std::string& a, const std::string& b) {
  platform::Image x, y;
  if (!ReadPng(a, &x) || !ReadPng(b, &y)) return -1;
  return Mismatches(x, y, 0, [](int, int row) { return row < 70 || row >= 210; });
}

// From the page of a started straight-line navigation: the system settings
// (main menu, "设置", "系统设置") set the receiver to "模拟" and the
// navigation to "沿路导航-最优时间", declining the recalculation asked for;
// leaving them starts the walk.  Then the waypoint list (recorded as
// walklist), its "导航" and the question whether to replace the running
// navigation (replace) answered OK: the compass page (walk, and walklater
// 4 s on), then the navigation page from the main menu (walknavi).
std::string RandomWalkSteps(const std::string& dir) {
  const std::string down4 = "press DOWN\npress DOWN\npress DOWN\npress DOWN\n";
  // The main menu, "设置", "系统设置": "模拟", then along roads.
  std::string keys = "press F3\nwait 500\npress F3\nwait 500\n";
  keys += "press DOWN\npress DOWN\npress RIGHT\npress RETURN\nwait 500\npress RETURN\nwait 500\n";
  keys += "press RETURN\npress DOWN\npress RETURN\n";
  keys += down4 + "press DOWN\npress RETURN\npress DOWN\npress RETURN\nwait 300\n";
  // The recalculation declined; leaving the screens starts the walk.
  keys += "texts " + dir + "/recalc.json\npress RETURN\nwait 300\npress F3\nwait 500\npress F3\nwait 1500\n";
  // The waypoint list, its "导航", the running navigation replaced.
  keys += "press UP\npress UP\npress LEFT\npress RETURN\nwait 500\ntexts " + dir + "/walklist.json\n";
  keys += "press F4\nwait 300\n" + down4 + "press RETURN\nwait 300\ntexts " + dir + "/replace.json\n";
  keys += "press LEFT\npress RETURN\nwait 1000\ntexts " + dir + "/walk.json\n";
  keys += "wait 4000\ntexts " + dir + "/walklater.json\n";
  // "地图" from the main menu.
  keys += "press F3\nwait 500\npress F3\nwait 500\npress DOWN\npress RETURN\nwait 1500\n";
  return keys + "texts " + dir + "/walknavi.json\n";
}

// Damaged settings: cell kinds 0xFFFFFFFF on both pages, Alarm/Close 9,
// MapDetail 7, MapDirection 5.  The program boots; both pages show the
// default cells and zoom in to level 1 (detail 7 taken as the finest) and
// no further.  The receiver log starts with a 20 s outage among damaged
// sentences, during which a straight-line navigation to the waypoint is
// started: it waits ("目的地" has no value) and starts once a valid fix
// has come.  Then the system settings switch the receiver to its random
// walk (Sys.ini asks for no recorded file) and the navigation to "along
// roads"; the waypoint chosen again waits for good: the walk's fixes are
// no usable fix, so no route is calculated: the navigation page's panel
// shows "模拟GPS不可导航" in place of the turn and the tip.

// Where the white of the header's turn picture lies beside its way in, in
// a shot: the turn cell's picture strip (the cell's left 60 pixels, the
// top 34 rows, above the distance), the mean x of its white above its
// three lowest rows less that of those rows, where every arrow comes in
// from the bottom: positive to the right.  NAN without a picture.
double TurnPictureSide(const std::string& png) {
  platform::Image img;
  if (!platform::testing::ReadPng(png, &img)) return NAN;
  const int kW = 60, kH = 34;
  std::vector<std::pair<int, int>> white;
  int bottom = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &img.rgba()[(static_cast<size_t>(y) * img.width() + x) * 4];
      if (p[0] < 210 || p[1] < 210 || p[2] < 210) continue;
      white.push_back({x, y});
      bottom = y;
    }
  double base = 0, upper = 0;
  int nBase = 0, nUpper = 0;
  for (const auto& [x, y] : white) {
    if (y > bottom - 3) {
      base += x, ++nBase;
    } else {
      upper += x, ++nUpper;
    }
  }
  if (nBase == 0 || nUpper < 20) return NAN;
  return upper / nUpper - base / nBase;
}

// The share of black pixels in a shot's rectangle.
double BlackShare(const std::string& png, int left, int top, int right, int bottom) {
  platform::Image img;
  if (!platform::testing::ReadPng(png, &img)) return 1;
  int black = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const uint8_t* p = &img.rgba()[(static_cast<size_t>(y) * img.width() + x) * 4];
      black += p[0] < 16 && p[1] < 16 && p[2] < 16;
    }
  return static_cast<double>(black) / ((right - left) * (bottom - top));
}

// Road navigation on the demo drive to a destination whose first route
// turns right first (Restaurant Forum, north-west of the drive: after the
// turn round it asks for, "请右转驶入 Immagass") and to one whose route
// turns left first (east of it, "请左转驶入 Schimmelgasse"); the first again
// in English with imperial units, where every prompt is English with its
// distances in feet and miles.  On the way to the Forum the car drives on
// past the turn round: the route made then leads on ahead ("请右转驶入
// Lochgass、然后请右转驶入 Schaanerstrasse", "Turn right onto Lochgass, then
// turn right onto Schaanerstrasse"), read until just before that turn.  The
// header read and shot every second: wherever its prompt names a turn, the
// turn cell's type turns to the side of the prompt's first instruction, and
// the picture the shot shows (the type shown a second before too, so the
// screen has painted it) points to that side.  The turn cell lies inside
// the header: the map shows right below it.  Its distance is never cut.
// Every picture comes with its words, from the first second of each route.
TEST(LineNaviKeys, HeaderTurnPictureAgreesWithThePrompt) {
  const struct Run {
    const char* name;
    double lat, lon;
    int language, unit;  // unit: 0 metric, 2 imperial
    bool right;          // the first route's first turn; the car drives on past it
    int samples;         // seconds read
  } runs[] = {{"right", 47.15710, 9.50707, 0, 0, true, 66},
              {"left", 47.1480, 9.5200, 0, 0, false, 40},
              {"right-imperial", 47.15710, 9.50707, 1, 2, true, 66}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    ScratchDir scratch(std::string("corvane_turnpicture_") + run.name + "_");
    const std::string dir = scratch;
    const std::string root = Device(dir, 1, {13, 16, 14, 7});
    ASSERT_FALSE(root.empty());
    char update[160];
    std::snprintf(update, sizeof update, "UPDATE wpt SET latitude = %.5f, longitude = %.5f WHERE name = '0 Ziel'",
                  run.lat, run.lon);
    ASSERT_TRUE(Shell("sqlite3 " + root + "/ResidentFlash/UserData/User.data \"" + update + "\""));
    programtest::UseLanguage(root, run.language);
    ASSERT_TRUE(Shell("sed -i 's|</config>|<Unit><DisSpeeds>" + std::to_string(run.unit) +
                      "</DisSpeeds></Unit>\\n</config>|' " + root + "/ResidentFlash/UserData/Config/Config.xml"));
    const int kSamples = run.samples;
    std::string script = NavigateToFirstWaypoint(dir) + "wait 500\n";
    for (int i = 0; i < kSamples; ++i)
      script += "wait 1000\ntexts " + dir + "/h" + std::to_string(i) + ".json\nshot " + dir + "/h" +
                std::to_string(i) + ".png\n";
    ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, script + "press F7\n"), 0);

    std::vector<std::pair<PanelCell, std::string>> header;
    int prompts = 0, pictures = 0, previousType = -1;
    bool firstSeen = false;
    std::set<std::string> tips;
    for (int i = 0; i < kSamples; ++i) {
      const std::string path = dir + "/h" + std::to_string(i) + ".json";
      const std::string text = ReadAll(path);
      ASSERT_FALSE(text.empty()) << path;
      // The turn cell: the navigation cell whose "current" is its type.
      json turnCell;
      std::string tip;
      std::function<void(const json&)> walk = [&](const json& node) {
        if (node.value("kind", "") == "navicell") {
          if (node.contains("current")) turnCell = node;
          else if (!node["texts"].empty()) tip = node["texts"][0].get<std::string>();
        }
        if (node.contains("children"))
          for (const json& child : node["children"]) walk(child);
      };
      walk(json::parse(text));
      const int type = turnCell.is_null() ? -1 : turnCell.value("current", -1);
      header.push_back({PanelCell{turnCell.is_null() ? std::vector<std::string>{}
                                                     : turnCell["texts"].get<std::vector<std::string>>(),
                                  type},
                        tip});
      if (!turnCell.is_null()) {
        EXPECT_FALSE(turnCell.contains("cut")) << "sample " << i << ": " << turnCell.dump();
        const std::string distance = turnCell["texts"].back().get<std::string>();
        const std::regex unit(run.unit == 2 ? "[0-9]+ft|[0-9.]+mi" : "[0-9]+m|[0-9]+(\\.[0-9])?km");
        EXPECT_TRUE(std::regex_match(distance, unit)) << "sample " << i << ": " << distance;
      }
      if (!tip.empty()) tips.insert(tip);
      // The prompt's first instruction (a second one follows "然后" or
      // ", then").
      const std::string first = tip.substr(0, std::min(tip.find("然后"), tip.find(", then")));
      const bool left = first.find("左") != std::string::npos || first.find("left") != std::string::npos;
      const bool right = first.find("右") != std::string::npos || first.find("right") != std::string::npos;
      const bool turning = first.find("转") != std::string::npos || first.find("urn") != std::string::npos;
      if (type >= 3 && type <= 8 && (left || right) && turning) {
        SCOPED_TRACE(testing::Message() << "sample " << i << ": type " << type << ", " << tip);
        ++prompts;
        EXPECT_EQ(type >= 6, right) << "the turn cell's type turns the prompt's way";
        if (!firstSeen) {
          EXPECT_EQ(right, run.right) << "the route's first turn";
        }
        firstSeen = true;
        if (type == previousType) {
          const std::string png = dir + "/h" + std::to_string(i) + ".png";
          const double side = TurnPictureSide(png);
          ASSERT_FALSE(std::isnan(side)) << "a turn picture in the header";
          if (right) {
            EXPECT_GT(side, 3) << "the picture points right";
          }
          if (left) {
            EXPECT_LT(side, -3) << "the picture points left";
          }
          // Right below the header the map, no dark box.
          EXPECT_LT(BlackShare(png, 0, 50, 60, 60), 0.3);
          ++pictures;
        }
      }
      previousType = type;
    }
    // The prompts spoken between the samples, as the trace log has them
    // (the header keeps the next turn's words meanwhile).
    {
      const std::string log = TraceLog(root);
      const std::string mark = "navigation prompt: ";
      for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        tips.insert(platform::WideToUtf8(
            platform::Cp936ToWide(log.substr(at + mark.size(), log.find('\r', at) - at - mark.size()))));
    }
    EXPECT_GE(prompts, 2);
    EXPECT_GE(pictures, 1);
    // Every second within 300 m of a turn, its words beside the picture.
    EXPECT_GE(ExpectTurnWords([&](int i) { return header[i]; }, kSamples, run.language == 0), 5);
    // Every picture with its words, from the first second of each route
    // (on the way to the Forum the second after the turn round): the tip's
    // last line is no status and no route summary.
    int routes = 0;
    for (int i = 0; i < kSamples; ++i) {
      const auto& [turn, tip] = header[i];
      if (turn.current < 0) continue;
      routes += i == 0 || header[i - 1].first.current < 0;
      const std::string words = tip.substr(tip.find('\n') == std::string::npos ? 0 : tip.find('\n') + 1);
      bool status = words.empty();
      for (const char* s : {"GPS", "偏离", "正在计算", "附近无匹配道路", "路线 ", "Route ", "Off the", "Calculating",
                            "No matching road", "No GPS"})
        status = status || words.rfind(s, 0) == 0;
      EXPECT_FALSE(status) << "sample " << i << ": turn " << turn.current << " with " << tip;
    }
    EXPECT_GE(routes, run.right ? 2 : 1) << "the first seconds of each route seen";

    // The prompts in the interface's language and units: in English every
    // text is free of Chinese and its distances are feet or miles; in
    // Chinese the prompts are as they always were, in metres.
    std::string all;
    for (const std::string& tip : tips) all += tip + "\n";
    SCOPED_TRACE(all);
    // A distance: a number, a blank or none, then a unit's word.
    const std::set<std::string> kUnits = {"metres", "metre", "kilometres", "kilometre", "feet", "foot",
                                          "miles",  "mile",  "nautical",   "m",         "km",   "ft",
                                          "mi",     "nm",    "米",         "公里",      "英尺", "英里", "海里"};
    const std::set<std::string> kWanted =
        run.language == 1 ? std::set<std::string>{"feet", "foot", "miles", "mile"} : std::set<std::string>{"米", "公里"};
    int distances = 0;
    for (const std::string& tip : tips) {
      if (tip.rfind("Route ", 0) == 0 || tip.rfind("路线 ", 0) == 0) continue;  // the route's summary
      for (wchar_t c : platform::Utf8ToWide(tip)) {
        if (run.language == 1) {
          EXPECT_LT(c, 0x2E80) << tip;
        }
      }
      for (size_t i = 0; i < tip.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(tip[i])) || (i > 0 && std::isdigit(static_cast<unsigned char>(tip[i - 1]))))
          continue;
        size_t at = i;
        while (at < tip.size() && (std::isdigit(static_cast<unsigned char>(tip[at])) || tip[at] == '.')) ++at;
        if (at < tip.size() && tip[at] == ' ') ++at;
        size_t end = at;
        while (end < tip.size() && (std::isalpha(static_cast<unsigned char>(tip[end])) ||
                                    (static_cast<unsigned char>(tip[end]) >= 0x80 && end - at < 6)))
          ++end;
        std::string word = tip.substr(at, end - at);
        for (const char* zh : {"公里", "英尺", "英里", "海里", "米"})
          if (word.rfind(zh, 0) == 0) word = zh;
        if (!kUnits.count(word)) continue;
        EXPECT_TRUE(kWanted.count(word)) << word << " in " << tip;
        ++distances;
      }
    }
    EXPECT_GE(distances, 1) << "a prompt with its distance";
    // The demo drive heads away from the first route (it began behind the
    // vehicle) and drives on past its turn round: the route made then leads
    // on ahead past the Drechslergass, nearer than the car could stop for
    // it, its first turn the Lochgass, the next one close after it.
    const char* named = run.language == 1 ? "Turn right onto Lochgass, then turn right onto Schaanerstrasse"
                                          : "请右转驶入 Lochgass、然后请右转驶入 Schaanerstrasse";
    if (run.right) {
      EXPECT_EQ(tips.count(named), 1u) << "the first turn's near prompt, the next one close after it";
    }
  }
}

// Road navigation to the waypoint on the plain demo drive, with the cells
// "剩余路程" (the route still to drive), "直线最终距离" (the straight line),
// the target and its distance.  Once the route is calculated the tip shows
// its summary for a while (a prompt goes before it), "路线 <length>，约
// <minutes> 分钟", whose length is that of
// the route's path from where the calculation started (logged) to the
// destination, walked along the road's points by the reference
// (data/road_navi_reference.py), within 1 %.  Along the drive the route
// still to drive decreases and equals the reference's walk from the fix
// the straight-line cell shows, within 2 %; the straight line is shorter.
TEST(LineNaviKeys, RoadRouteSummaryAndTheRouteStillToDrive) {
  ScratchDir scratch("corvane_roadsummary_");
  const std::string dir = scratch;
  const std::string root = Device(dir, 1, {19, 7, 13, 14});
  ASSERT_FALSE(root.empty());
  const int kSamples = 12;
  std::string script = NavigateToFirstWaypoint(dir) + "wait 1700\ntexts " + dir + "/s.json\n";
  for (int i = 0; i < kSamples; ++i) script += "wait 4000\ntexts " + dir + "/s" + std::to_string(i) + ".json\n";
  script += "press F7\n";
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, script), 0);

  // The summary and where its route started.
  const std::string log = TraceLog(root);
  const size_t at = log.find("road route from ");
  ASSERT_NE(at, std::string::npos) << log;
  long x = 0, y = 0;
  double logged = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "road route from %ld,%ld: %lf m", &x, &y, &logged), 3);
  const double lat = y / 1e5, lon = x / 1e5;
  char fix[200];
  std::snprintf(fix, sizeof fix, "GPRMC,080000.00,A,%02d%08.5f,N,%03d%08.5f,E,0.00,0.0,020626,,,A",
                static_cast<int>(lat), (lat - static_cast<int>(lat)) * 60, static_cast<int>(lon),
                (lon - static_cast<int>(lon)) * 60);
  WriteTextFile(dir + "/start.nmea", Sentence(fix));
  const std::vector<RoadEpoch> from = RoadReference(kSource + "/program/demo/vaduz-drive.points", dir + "/start.nmea");
  ASSERT_EQ(from.size(), 1u);
  const double length = from[0].toManoeuvre;
  EXPECT_NEAR(logged, length, length * 0.01);
  std::string summary;
  for (int i = -1; i < kSamples && summary.empty(); ++i)
    for (const std::string& t : Texts(dir + "/s" + (i < 0 ? "" : std::to_string(i)) + ".json"))
      if (t.rfind("路线 ", 0) == 0) summary = t;
  ASSERT_FALSE(summary.empty()) << "no route summary shown: " << ReadAll(dir + "/s.json") << ReadAll(dir + "/s0.json");
  double shown = 0, step = 0;
  const size_t comma = summary.find("，");
  ASSERT_NE(comma, std::string::npos) << summary;
  ASSERT_TRUE(ParseDistance(summary.substr(std::strlen("路线 "), comma - std::strlen("路线 ")), shown, step))
      << summary;
  EXPECT_NEAR(shown, length, length * 0.01) << summary;
  EXPECT_NE(summary.find("分钟"), std::string::npos) << summary;

  // The route still to drive against the reference walk of the fix shown.
  const std::vector<RoadEpoch> walk =
      RoadReference(kSource + "/program/demo/vaduz-drive.points", root + "/SDMMC/vaduz-drive.nmea");
  ASSERT_GT(walk.size(), 100u);
  double previous = 1e9;
  int compared = 0;
  for (int i = 0; i < kSamples; ++i) {
    const std::string path = dir + "/s" + std::to_string(i) + ".json";
    const std::vector<std::string> texts = Texts(path);
    double toGo = 0, straight = 0, s1 = 0, s2 = 0;
    if (!ParseDistance(After(texts, "剩余路程"), toGo, s1) || !ParseDistance(After(texts, "直线最终距离"), straight, s2))
      continue;
    EXPECT_LT(toGo, previous) << "sample " << i;
    EXPECT_LE(straight, toGo + s1) << "sample " << i;
    previous = toGo;
    // The fix the straight line belongs to (to its digits).
    int epoch = -1;
    for (size_t k = 0; k < walk.size(); ++k)
      if (std::fabs(walk[k].remaining - straight) <= s2 / 2 + 1.5) epoch = static_cast<int>(k);
    if (epoch < 0) continue;
    EXPECT_NEAR(toGo, walk[epoch].toManoeuvre, walk[epoch].toManoeuvre * 0.02 + s1) << "sample " << i;
    ++compared;
  }
  EXPECT_GE(compared, kSamples / 2);
}

TEST(LineNaviKeys, DamagedSettingsAndReceiverOutageDuringAPendingStart) {
  ScratchDir scratch("corvane_badinput_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string root = dir + "/device";
  ASSERT_TRUE(Shell("sqlite3 " + root +
                    "/ResidentFlash/UserData/User.data \"INSERT INTO wpt(name, icon, latitude, longitude, elevation, "
                    "note, time, distance, range, precision) VALUES('0 Ziel', 0, " +
                    std::to_string(kDestLat) + ", " + std::to_string(kDestLon) + ", 455, '', 1780000000, 0, 0, 0)\""));
  ASSERT_TRUE(Shell("sed -i 's|</config>|<Alarm><Closeto>1</Closeto><Close>9</Close></Alarm>\\n"
                    "<MapSet><MapNaviDataType>4294967295</MapNaviDataType>"
                    "<NaviMapNaviDataType>4294967295</NaviMapNaviDataType>"
                    "<MapDetail>7</MapDetail><MapDirection>5</MapDirection></MapSet>\\n"
                    "<System><NaviType>0</NaviType></System>\\n</config>|' " +
                    root + "/ResidentFlash/UserData/Config/Config.xml"));
  const std::string drive = ReadAll(kSource + "/program/demo/vaduz-drive.nmea");
  WriteTextFile(root + "/SDMMC/vaduz-drive.nmea", OutageThenDrive(drive));

  std::string zoom;
  for (int i = 0; i < 5; ++i) zoom += "press F1\n";
  auto zoomShots = [&](const std::string& page) {
    return zoom + "wait 300\nshot " + page + "5\npress F1\nwait 300\nshot " + page + "6\npress F1\nwait 300\nshot " +
           page + "7\n";
  };
  // The browse page (F3 from the main menu), the navigation page ("地图",
  // opened from the main menu and left with F3), then from the main menu,
  // whose choice stays on "地图", the waypoint list just above it and its
  // "导航": the compass page shows while the start waits.
  const std::string script = "wait 3000\npress F3\nwait 1000\ntexts " + dir + "/browse.json\n" + zoomShots("browse") +
                             "press F3\nwait 500\npress F3\nwait 500\npress DOWN\npress RIGHT\npress RETURN\n"
                             "wait 3000\ntexts " + dir + "/navi.json\n" + zoomShots("navi") +
                             "press F3\nwait 500\npress UP\npress RETURN\nwait 500\ntexts " + dir + "/list.json\n" +
                             "press F4\nwait 300\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\n" +
                             "wait 1000\ntexts " + dir + "/pending.json\nwait 20000\ntexts " + dir +
                             "/started.json\n" + RandomWalkSteps(dir) + "press F7\n";
  ASSERT_EQ(programtest::RunHeadless(kBin, root, dir, programtest::WithShots(script, dir, "bad")), 0);

  auto title = [&dir](const std::string& name) {
    const std::vector<std::string> texts = Texts(dir + "/" + name + ".json");
    return texts.empty() ? std::string() : texts.front();
  };
  EXPECT_EQ(title("browse"), "地图");
  EXPECT_EQ(title("navi"), "导航");
  EXPECT_TRUE(Has(Texts(dir + "/list.json"), "0 Ziel"));
  const std::vector<std::string> defaults{"速度", "目的地", "航向", "到达时间"};
  for (const char* page : {"browse", "navi", "pending", "started"}) {
    std::vector<std::string> titles = CellTitles(dir + "/" + page + ".json");
    std::sort(titles.begin(), titles.end());
    std::vector<std::string> want = defaults;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(titles, want) << page << ": " << ReadAll(dir + "/" + page + ".json");
  }
  for (const char* page : {"browse", "navi"}) {
    SCOPED_TRACE(page);
    const std::string shot = dir + "/bad-" + page;
    EXPECT_GT(MapBandDifference(shot + "5.png", shot + "6.png"), 1000) << "level 2 to 1";
    EXPECT_EQ(MapBandDifference(shot + "6.png", shot + "7.png"), 0) << "nothing finer than level 1";
  }

  EXPECT_EQ(After(Texts(dir + "/pending.json"), "目的地"), "N/A") << ReadAll(dir + "/pending.json");
  const std::vector<std::string> started = Texts(dir + "/started.json");
  EXPECT_EQ(After(started, "目的地"), "0 Ziel") << ReadAll(dir + "/started.json");

  // The random walk: the running navigation's recalculation declined, the
  // list's distances from the walk's start far away, the navigation
  // replaced and pending, and still pending seconds later on both pages.
  EXPECT_TRUE(Has(Texts(dir + "/recalc.json"), "正在导航是否重新计算?")) << ReadAll(dir + "/recalc.json");
  int kilometres = 0;
  EXPECT_EQ(std::sscanf(After(Texts(dir + "/walklist.json"), "0 Ziel").c_str(), "%d km", &kilometres), 1)
      << ReadAll(dir + "/walklist.json");
  EXPECT_GT(kilometres, 5000) << "the walk's fixes, not the replay's";
  EXPECT_TRUE(Has(Texts(dir + "/replace.json"), "是否终止当前导航开始新的导航")) << ReadAll(dir + "/replace.json");
  EXPECT_EQ(title("walk"), "罗盘") << "the compass page while the start waits";
  EXPECT_EQ(title("walknavi"), "导航");
  for (const char* page : {"walk", "walklater", "walknavi"}) {
    const std::string path = dir + "/" + page + ".json";
    EXPECT_EQ(After(Texts(path), "目的地"), "N/A") << page << ": " << ReadAll(path);
    EXPECT_EQ(After(Texts(path), "到达时间"), "N/A") << page << ": " << ReadAll(path);
  }
  // Not navigating: the panel's one cell tells why, no turn and no tip of a
  // calculation.
  const std::vector<PanelCell> panel = PanelCells(dir + "/walknavi.json");
  ASSERT_EQ(panel.size(), 1u) << ReadAll(dir + "/walknavi.json");
  EXPECT_EQ(panel[0].texts, (std::vector<std::string>{"目标指示", "模拟GPS不可导航"}));
  EXPECT_LT(panel[0].current, 0);
  EXPECT_FALSE(Has(Texts(dir + "/walknavi.json"), "正在计算"));
}

// Both navigations' key scripts, waits included, in the desktop window
// (SDL2 under Xvfb): each shot and texts dump equals its headless run's on
// a copy of the same device.
struct WindowRun {
  const char* name;
  int naviType;
  int kinds[4];
  std::string (*script)(const std::string&);
};

void PrintTo(const WindowRun& run, std::ostream* os) { *os << run.name; }

class LineNaviKeysDesktop : public ::testing::TestWithParam<WindowRun> {};

TEST_P(LineNaviKeysDesktop, WindowFollowsTheKeyScript) {
  const WindowRun& run = GetParam();
  ScratchDir scratch(std::string("corvane_navi_desktop_") + run.name + "_");
  const std::string dir = scratch;
  const std::string root = Device(dir, run.naviType, run.kinds);
  ASSERT_FALSE(root.empty());
  // Full backlight: the desktop window dims with the level.
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string headless = dir + "/headless", window = dir + "/window";
  for (const std::string& copy : {headless, window}) {
    std::filesystem::create_directories(copy);
    std::filesystem::copy(root, copy + "/device", std::filesystem::copy_options::recursive);
  }
  const std::string script = programtest::WithShots(run.script(headless), headless, run.name);
  ASSERT_EQ(programtest::RunHeadless(kBin, headless + "/device", headless, script), 0);
  const auto skipFor = [](const std::string& shot) -> std::function<bool(int, int)> {
    if (shot.size() >= 12 && shot.compare(shot.size() - 12, 12, "-started.png") == 0) return AtTheVehicle;
    return nullptr;
  };
  programtest::ExpectWindowFollowsScript(script, kBin, window + "/device", window, kOutput,
                                         std::string("linenavi_") + run.name, false, {}, skipFor);
}

const WindowRun kWindowRuns[] = {
    {"line", 0, {14, 17, 9, 15}, LineScript},
    {"road", 1, {13, 16, 14, 7}, RoadScript},
};

INSTANTIATE_TEST_SUITE_P(Navigation, LineNaviKeysDesktop, ::testing::ValuesIn(kWindowRuns),
                         [](const ::testing::TestParamInfo<WindowRun>& info) { return std::string(info.param.name); });

}  // namespace
