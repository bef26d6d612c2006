// Road navigation off the route in the running program, headless on the demo
// device (compiled Liechtenstein set, manual clock), keypad keys only: the
// receiver replays a drive along the route to the Ratskeller in Vaduz
// (routecli's path, tools/drivesim) that goes straight on down the
// Landstrasse where the route turns left into the Hintergass, 230 m, and
// comes back.  The header is read every second: while the vehicle is off
// the route it shows no turn and no prompt of the route beyond the
// junction, says within 5 s that the route was left, a new route comes
// within 10 s, and the drive arrives.  The same route driven whole keeps
// the next turn and its distance in the header every second to the
// arrival; driven after a stand and with a stop on the way, its arrival
// time stays within the route's estimate plus the time stood.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "DemoDevice.h"
#include "ScreenTexts.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;
using json = nlohmann::json;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;

// The Ratskeller, and the junction where the route turns into the
// Hintergass (map units).
const int kDestX = 952250, kDestY = 4714078, kTurnX = 951865, kTurnY = 4714301;

// The header's cells: the turn (its type, -1 without one), its distance
// ("440m", empty without a turn) and the tip.
struct Header {
  int turn = -1;
  std::string distance;
  std::string tip;
  bool any = false;
};

Header ReadHeader(const std::string& path) {
  Header h;
  std::function<void(const json&)> walk = [&](const json& node) {
    if (node.value("kind", "") == "navicell") {
      h.any = true;
      const auto texts = node["texts"].get<std::vector<std::string>>();
      if (node.value("current", -1) >= 0) {
        h.turn = node.value("current", -1);
        if (!texts.empty()) h.distance = texts.back();
      } else if (texts.size() == 1) {
        h.tip = texts[0];
      }
    }
    if (node.contains("children"))
      for (const json& child : node["children"]) walk(child);
  };
  const std::string text = ReadAll(path);
  if (!text.empty()) walk(json::parse(text));
  return h;
}

// Boots the device in DIR/device, starts the navigation to the way point
// from the waypoint list's menu ("导航") and reads the header every second,
// `samples` times.
void DriveHeaders(const std::string& dir, int samples, std::vector<Header>& h) {
  std::string script = "wait 3000\npress RIGHT\npress RETURN\nwait 500\npress F4\nwait 300\npress DOWN\npress DOWN\n"
                       "press DOWN\npress DOWN\npress RETURN\n";
  for (int i = 0; i < samples; ++i) script += "wait 1000\ntexts " + dir + "/h" + std::to_string(i) + ".json\n";
  script += "press F7\n";
  ASSERT_EQ(programtest::RunHeadless(kBin, dir + "/device", dir, script), 0);
  for (int i = 0; i < samples; ++i) h.push_back(ReadHeader(dir + "/h" + std::to_string(i) + ".json"));
}

// The demo device in DIR/device with a way point `name` at the destination
// (the Ratskeller unless given) and road navigation set, and the route from
// `from` (Schaan unless given) to it as routecli gives it.
void RoutedDevice(const std::string& dir, json& r, const char* name = "0 Ratskeller", int destX = kDestX,
                  int destY = kDestY, const std::string& from = "950950,4716600") {
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string root = dir + "/device";
  char insert[320];
  std::snprintf(insert, sizeof insert,
                "INSERT INTO wpt(name, icon, latitude, longitude, elevation, note, time, distance, range, "
                "precision) VALUES('%s', 0, %.5f, %.5f, 455, '', 1780000000, 0, 0, 0)",
                name, destY / 1e5, destX / 1e5);
  ASSERT_TRUE(Shell("sqlite3 " + root + "/ResidentFlash/UserData/User.data \"" + insert + "\""));
  ASSERT_TRUE(Shell("sed -i 's|</config>|<System><NaviType>1</NaviType></System>\\n</config>|' " + root +
                    "/ResidentFlash/UserData/Config/Config.xml"));
  const std::string route = Capture(kBin + "/routecli --device-root " + root + " --json --points " + from + " " +
                                    std::to_string(destX) + "," + std::to_string(destY));
  r = json::parse(route.substr(0, route.find('\n')));
  ASSERT_EQ(1, r.value("ok", 0)) << route;
}

// The whole route r (its repeated points dropped) as the path drivesim
// drives, in DIR/drive.path.
void WriteRoutePath(const std::string& dir, const json& r) {
  std::string rows;
  int count = 0;
  std::pair<int, int> previous{0, 0};
  for (const json& p : r["points"]) {
    const std::pair<int, int> at{p[1].get<int>(), p[2].get<int>()};
    if (count > 0 && at == previous) continue;
    rows += std::to_string(at.first) + " " + std::to_string(at.second) + " - " + std::to_string(count++) + "\n";
    previous = at;
  }
  WriteTextFile(dir + "/drive.path", rows);
}

// The seconds drivesim drove: the rows of DIR/drive.truth below its header.
int DrivenSeconds(const std::string& dir) {
  std::istringstream truth(ReadAll(dir + "/drive.truth"));
  int seconds = -1;  // the header line
  for (std::string line; std::getline(truth, line);) ++seconds;
  return seconds;
}

TEST(OffRouteKeys, StraightOnWhereTheRouteTurnsSaysSoAndRoutesAgain) {
  ScratchDir scratch("corvane_offroute_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  // The route from Schaan, its last 1.2 km before the junction on driven.
  json r;
  ASSERT_NO_FATAL_FAILURE(RoutedDevice(dir, r));
  std::vector<std::pair<int, int>> pts;
  int turnRow = -1;
  for (const json& p : r["points"]) {
    const int x = p[1].get<int>(), y = p[2].get<int>();
    if (!pts.empty() && pts.back() == std::make_pair(x, y)) continue;
    if (p[0].get<int>() == 2 && std::abs(x - kTurnX) < 5 && std::abs(y - kTurnY) < 5) turnRow = pts.size();
    pts.push_back({x, y});
  }
  ASSERT_GT(turnRow, 0) << "the route turns at the Hintergass";
  double before = 0;
  int first = turnRow;
  while (first > 0 && before < 1200) {
    before += std::hypot((pts[first].first - pts[first - 1].first) * 0.68,
                         (pts[first].second - pts[first - 1].second) * 1.11);
    --first;
  }
  std::string rows;
  for (size_t k = first; k < pts.size(); ++k)
    rows += std::to_string(pts[k].first) + " " + std::to_string(pts[k].second) + " - " + std::to_string(k) + "\n";
  WriteTextFile(dir + "/drive.path", rows);
  // Straight on is 108 degrees right of the way the route leaves the
  // junction (north-east into the Hintergass; the Landstrasse runs on
  // south-east).
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kSource + "/tools/drivesim/drivesim.py drive --map-units --path " + dir +
                    "/drive.path --seed 124 --sigma 2 --outliers 0 --excursion " + std::to_string(turnRow - first) +
                    ":230:108 --nmea " + root + "/SDMMC/vaduz-drive.nmea --truth " + dir + "/drive.truth"));
  // The fixes' truth: the seconds off the route.
  std::istringstream truth(ReadAll(dir + "/drive.truth"));
  std::string line;
  std::getline(truth, line);
  std::vector<int> index;
  int second, road, idx, outlier;
  double lat, lon, speed, course;
  std::string roadText;
  while (truth >> second >> lat >> lon >> roadText >> idx >> speed >> course >> outlier) index.push_back(idx);
  (void)road;
  ASSERT_GT(index.size(), 100u);

  const int samples = static_cast<int>(index.size()) + 15;
  std::vector<Header> h;
  ASSERT_NO_FATAL_FAILURE(DriveHeaders(dir, samples, h));

  // The replay runs from the boot: 3.8 s of boot and keys, so sample i
  // (after i + 1 more seconds) shows the receiver's second i + 4.
  const int kLead = 4;
  int leave = -1, back = -1;
  for (int i = 0; i < static_cast<int>(index.size()); ++i) {
    if (index[i] == -1 && leave < 0) leave = i - kLead;
    if (leave >= 0 && index[i] != -1 && back < 0) back = i - kLead;
  }
  ASSERT_GT(leave, 0);
  ASSERT_GT(back, leave);
  const std::string kOffRoute = "偏离预订航线", kTurnRound = "偏离路线，请掉头";
  auto dump = [&](int from, int to) {
    std::string out;
    for (int i = std::max(from, 0); i < std::min(to, samples); ++i)
      out += std::to_string(i) + ": turn " + std::to_string(h[i].turn) + " / " + h[i].tip + "\n";
    return out;
  };
  SCOPED_TRACE(dump(leave - 3, back + 5));
  // A sample may lag its fix by one: the window is widened by one.
  int said = -1, routed = -1;
  for (int i = leave; i <= back + 1 && i < samples; ++i) {
    if (said < 0 && (h[i].tip == kOffRoute || h[i].tip == kTurnRound)) said = i;
    if (said >= 0 && routed < 0 && (h[i].tip.rfind("路线 ", 0) == 0 || h[i].tip.rfind("正在计算", 0) == 0)) routed = i;
  }
  ASSERT_GE(said, 0) << "the route left is said";
  EXPECT_LE(said - leave, 5 + 1);
  ASSERT_GE(routed, 0) << "a new route";
  EXPECT_LE(routed - leave, 10 + 1);
  // From the route left on until the new route: no turn and no prompt
  // (only what the navigation says of its state).
  for (int i = said; i < routed; ++i) {
    EXPECT_EQ(-1, h[i].turn) << "sample " << i;
    EXPECT_TRUE(h[i].tip == kOffRoute || h[i].tip == kTurnRound || h[i].tip.rfind("正在计算", 0) == 0 || h[i].tip.empty())
        << "sample " << i << ": " << h[i].tip;
  }
  bool arrived = false;
  for (int i = back; i < samples; ++i) arrived |= h[i].turn == 12;
  EXPECT_TRUE(arrived) << "guided to the destination after the new route";
  std::printf("left the route at second %d: said %d s later, a new route %d s later, back at the junction %d s later\n",
              leave + kLead, said - leave, routed - leave, back - leave);
}


}  // namespace

// The whole route from Schaan to the Ratskeller driven as routecli gives
// it, the header read every second: from the first sample with the next
// turn to the arrival every sample shows a turn and its distance, which
// only counts down.  About 440 m after the start the route passes a node
// of its path on a straight road, where the header once fell back to its
// title for a second or two.
TEST(OffRouteKeys, AlongTheWholeRouteTheHeaderKeepsTheTurnToTheArrival) {
  ScratchDir scratch("corvane_routeheader_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  json r;
  ASSERT_NO_FATAL_FAILURE(RoutedDevice(dir, r));
  WriteRoutePath(dir, r);
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kSource + "/tools/drivesim/drivesim.py drive --map-units --path " + dir +
                    "/drive.path --seed 7 --sigma 2 --outliers 0 --nmea " + root +
                    "/SDMMC/vaduz-drive.nmea --truth " + dir + "/drive.truth"));
  const int seconds = DrivenSeconds(dir);
  ASSERT_GT(seconds, 100);

  const int samples = seconds + 10;
  std::vector<Header> h;
  ASSERT_NO_FATAL_FAILURE(DriveHeaders(dir, samples, h));
  int first = -1, arrival = -1;
  for (int i = 0; i < samples; ++i) {
    if (first < 0 && h[i].turn >= 0) first = i;
    if (h[i].turn == 12) arrival = i;
  }
  ASSERT_GE(first, 0) << "a turn shown";
  ASSERT_GT(arrival, first) << "the arrival ahead shown";
  EXPECT_LE(first, 5) << "the turn from the route's first seconds";
  std::string gaps;
  for (int i = first; i <= arrival; ++i)
    if (h[i].turn < 0 || h[i].distance.empty()) gaps += std::to_string(i) + ": turn " + std::to_string(h[i].turn) + " / " + h[i].tip + "\n";
  EXPECT_EQ("", gaps) << "samples without the turn's distance";
  // The distance to a turn only counts down: shown in whole metres or cut to
  // tenths of a kilometre, it never reads more than 30 m above what the
  // second before allowed (a turn passed, 60 m or less before, may be
  // followed by one of the same picture).
  auto range = [](const std::string& text, double& low, double& high) {
    double v = 0;
    char unit[4] = {};
    if (std::sscanf(text.c_str(), "%lf%3s", &v, unit) != 2) return false;
    const bool km = std::string(unit) == "km";
    low = km ? v * 1000 : v;
    high = low + (km ? (text.find('.') != std::string::npos ? 100 : 1000) : 1);
    return true;
  };
  std::string grew;
  for (int i = first + 1; i <= arrival; ++i) {
    double low = 0, high = 0, before = 0, beforeHigh = 0;
    if (h[i].turn != h[i - 1].turn || !range(h[i].distance, low, high) ||
        !range(h[i - 1].distance, before, beforeHigh) || before <= 60)
      continue;
    if (low > beforeHigh + 30) grew += std::to_string(i) + ": " + h[i - 1].distance + ", then " + h[i].distance + "\n";
  }
  EXPECT_EQ("", grew) << "the turn's distance grew";
}

// A departure as a driver makes it: the car stands at its start in Schaan
// while the route to the Ratskeller is set (the receiver reading what one
// does at a standstill: its position wandering by 5 m, a speed of a few
// tenths of a metre a second on a course anywhere), 20 s in all, then
// drives the whole route.  The header is read every second: it never says
// the route was left, the trace log has one route, and from the first
// second the car moves to the arrival every sample shows a turn and its
// distance.
TEST(OffRouteKeys, ADepartureAfterStandingStaysOnTheRoute) {
  ScratchDir scratch("corvane_departure_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  json r;
  ASSERT_NO_FATAL_FAILURE(RoutedDevice(dir, r));
  WriteRoutePath(dir, r);
  const int kStand = 20;
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kSource + "/tools/drivesim/drivesim.py drive --map-units --path " + dir +
                    "/drive.path --seed 11 --sigma 5 --outliers 0 --standing-velocity --stop 0:" +
                    std::to_string(kStand) + " --nmea " + root + "/SDMMC/vaduz-drive.nmea --truth " + dir +
                    "/drive.truth"));
  const int seconds = DrivenSeconds(dir);
  ASSERT_GT(seconds, 100);

  const int samples = seconds + 10;
  std::vector<Header> h;
  ASSERT_NO_FATAL_FAILURE(DriveHeaders(dir, samples, h));
  // Sample i shows the receiver's second i + 4 (see above): the car moves
  // from sample kStand - 4 on.
  const int moving = kStand - 4;
  int arrival = -1;
  for (int i = 0; i < samples; ++i)
    if (h[i].turn == 12) arrival = i;
  ASSERT_GT(arrival, moving) << "the arrival ahead shown";
  std::string faults;
  for (int i = 0; i < samples; ++i) {
    if (h[i].tip == "偏离预订航线" || h[i].tip == "偏离路线，请掉头")
      faults += std::to_string(i) + ": " + h[i].tip + "\n";
    else if (i >= moving && i <= arrival && (h[i].turn < 0 || h[i].distance.empty()))
      faults += std::to_string(i) + ": no turn / " + h[i].tip + "\n";
  }
  EXPECT_EQ("", faults);
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/APP"))
    if (entry.path().filename().string().rfind("Corvanelog.txt", 0) == 0) log += ReadAll(entry.path().string());
  size_t routes = 0;
  for (size_t at = log.find("road route from "); at != std::string::npos; at = log.find("road route from ", at + 1))
    ++routes;
  EXPECT_EQ(1u, routes) << "one route";
  if (!faults.empty()) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
      if (line.find("navigation") != std::string::npos || line.find("road route") != std::string::npos)
        std::printf("%s\n", line.c_str());
  }
}

namespace {

// A missed roundabout exit driven on by the next exit: from Eschen's east
// road to its north road the route leaves the roundabout by its first exit;
// the car drives on round the ring, out by the next exit and on 265 m
// along that road.  The header is read every second: it never says only
// "turn around" (the way on is a route's manoeuvre, its picture with its
// distance), and within 5 s of leaving the ring it shows a manoeuvre and
// its distance.
TEST(OffRouteKeys, AMissedRoundaboutExitDrivenOnIsAnsweredByARouteAhead) {
  ScratchDir scratch("corvane_missedexit_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  json r;
  ASSERT_NO_FATAL_FAILURE(RoutedDevice(dir, r, "0 Eschen", 952260, 4721075, "952480,4720868"));
  // The route up to the exit it takes, then the ring on to the next exit
  // and the road beyond.
  const std::pair<int, int> missedExit{952202, 4720962};
  std::string rows;
  int count = 0, exitRow = -1;
  std::pair<int, int> previous{0, 0};
  for (const json& p : r["points"]) {
    const std::pair<int, int> at{p[1].get<int>(), p[2].get<int>()};
    if (count > 0 && at == previous) continue;
    rows += std::to_string(at.first) + " " + std::to_string(at.second) + " - " + std::to_string(count++) + "\n";
    previous = at;
    if (std::abs(at.first - missedExit.first) <= 3 && std::abs(at.second - missedExit.second) <= 3) {
      exitRow = count - 1;
      break;
    }
  }
  ASSERT_GE(exitRow, 0) << "the route leaves the roundabout by its first exit";
  for (const char* beyond : {"952183 4720953", "952100 4720950", "951898 4720945", "951770 4720940"})
    rows += std::string(beyond) + " - -1\n";
  WriteTextFile(dir + "/drive.path", rows);
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kSource + "/tools/drivesim/drivesim.py drive --map-units --path " + dir +
                    "/drive.path --seed 160 --sigma 3 --outliers 0 --nmea " + root +
                    "/SDMMC/vaduz-drive.nmea --truth " + dir + "/drive.truth"));
  std::istringstream truth(ReadAll(dir + "/drive.truth"));
  std::string line;
  std::getline(truth, line);
  std::vector<std::pair<int, int>> at;
  int second, idx, outlier;
  double lat, lon, speed, course;
  std::string roadText;
  int leave = -1, out = -1;
  while (truth >> second >> lat >> lon >> roadText >> idx >> speed >> course >> outlier) {
    at.push_back({static_cast<int>(std::lround(lon * 1e5)), static_cast<int>(std::lround(lat * 1e5))});
    if (idx == -1 && leave < 0) leave = static_cast<int>(at.size()) - 1;
    // Out of the ring: west of the next exit.
    if (leave >= 0 && out < 0 && at.back().first < 952170) out = static_cast<int>(at.size()) - 1;
  }
  ASSERT_GT(leave, 0);
  ASSERT_GT(out, leave);
  const int samples = static_cast<int>(at.size()) + 5;
  std::vector<Header> h;
  ASSERT_NO_FATAL_FAILURE(DriveHeaders(dir, samples, h));
  // Sample i shows the receiver's second i + 4 (see above).
  const int kLead = 4;
  auto dump = [&](int from, int to) {
    std::string text;
    for (int i = std::max(from, 0); i < std::min(to, samples); ++i)
      text += std::to_string(i) + ": turn " + std::to_string(h[i].turn) + " " + h[i].distance + " / " + h[i].tip +
              "\n";
    return text;
  };
  SCOPED_TRACE(dump(leave - kLead - 3, samples));
  std::string bare;
  for (int i = 0; i < samples; ++i)
    if (h[i].tip == "偏离路线，请掉头") bare += std::to_string(i) + " ";
  EXPECT_EQ("", bare) << "turn around without a distance";
  int ahead = -1;
  for (int i = out - kLead; i <= out - kLead + 5 + 1 && i < samples && ahead < 0; ++i)
    if (i >= 0 && h[i].turn >= 0 && !h[i].distance.empty()) ahead = i;
  EXPECT_GE(ahead, 0) << "a manoeuvre and its distance within 5 s of leaving the ring";
  std::printf("left the ring at second %d: a manoeuvre and its distance %d s later: %s %s\n", out,
              ahead - (out - kLead), ahead >= 0 ? h[ahead].distance.c_str() : "-",
              ahead >= 0 ? h[ahead].tip.c_str() : "-");
}

// Minutes of the day in a time cell ("09:08 ", "09:08AM "); -1 for none.
int DayMinutes(const std::string& text) {
  int hour = 0, minute = 0;
  char half[3] = {};
  const int n = std::sscanf(text.c_str(), "%d:%d%2s", &hour, &minute, half);
  if (n < 2 || hour < 0 || hour > 23 || minute < 0 || minute > 59) return -1;
  if (n == 3 && std::string(half) == "PM" && hour != 12) hour += 12;
  if (n == 3 && std::string(half) == "AM" && hour == 12) hour = 0;
  return hour * 60 + minute;
}

// The minutes of a route's summary line ("路线 5.3 公里，约 8 分钟",
// "Route 3.3 mi, 8 min"): its last number; -1 when the header shows none.
int SummaryMinutes(const std::string& tip) {
  if (tip.rfind("路线 ", 0) != 0 && tip.rfind("Route ", 0) != 0) return -1;
  const std::string line = tip.substr(0, tip.find('\n'));
  const size_t end = line.find_last_of("0123456789");
  if (end == std::string::npos) return -1;
  size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
  return std::stoi(line.substr(begin, end - begin + 1));
}

// The arrival time through a stand of 60 s before the start and a stop of
// 60 s half way, the receiver reading what one does at a standstill (a
// speed of 0.2 to 2.3 km/h on a course anywhere), in the language given
// (0 Chinese with metric units, 1 English with imperial ones).  The cells
// under the map show the arrival time and the time of day; the page is
// read every second.  From the route's first second to 30 s after the stop
// the arrival time is always shown, never later than the route's own
// estimate from its start plus the time stood, and while the header shows
// the route's summary its minutes are the cell's.
void ArrivalThroughStands(int language) {
  ScratchDir scratch("corvane_arrivaltime_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  json r;
  ASSERT_NO_FATAL_FAILURE(RoutedDevice(dir, r));
  programtest::UseLanguage(root, language);
  // Cells: arrival time (12), time of day (18), speed (9), route to go (19).
  const int packed = 12 | 18 << 8 | 9 << 16 | 19 << 24;
  ASSERT_TRUE(Shell("sed -i 's|</config>|<Unit><DisSpeeds>" + std::to_string(language ? 2 : 0) +
                    "</DisSpeeds></Unit>\\n<MapSet><NaviMapNaviDataType>" + std::to_string(packed) +
                    "</NaviMapNaviDataType></MapSet>\\n</config>|' " + root +
                    "/ResidentFlash/UserData/Config/Config.xml"));
  WriteRoutePath(dir, r);
  // The stop: the path's point half way along it.
  std::vector<std::pair<double, double>> pts;
  for (std::istringstream rows(ReadAll(dir + "/drive.path")); rows;) {
    double x = 0, y = 0;
    std::string rest;
    if (rows >> x >> y && std::getline(rows, rest)) pts.push_back({x, y});
  }
  ASSERT_GT(pts.size(), 4u);
  std::vector<double> along{0};
  for (size_t k = 1; k < pts.size(); ++k)
    along.push_back(along.back() + std::hypot((pts[k].first - pts[k - 1].first) * 0.68,
                                              (pts[k].second - pts[k - 1].second) * 1.11));
  size_t half = 1;
  while (half + 2 < pts.size() && along[half] < along.back() / 2) ++half;
  const int kStand = 60;
  ASSERT_TRUE(Shell("/usr/bin/python3 " + kSource + "/tools/drivesim/drivesim.py drive --map-units --path " + dir +
                    "/drive.path --seed 23 --sigma 4 --outliers 0 --standing-velocity --stop 0:" +
                    std::to_string(kStand) + " --stop " + std::to_string(half) + ":" + std::to_string(kStand) +
                    " --nmea " + root + "/SDMMC/vaduz-drive.nmea --truth " + dir + "/drive.truth"));
  // The page is read until 30 s after the stop on the way (the drive's
  // second half adds nothing but time): the stop ends at the last second
  // of speed 0 that follows a moving one.
  std::istringstream truth(ReadAll(dir + "/drive.truth"));
  std::string line;
  std::getline(truth, line);
  int moved = -1, stopEnd = -1;
  while (std::getline(truth, line)) {
    int second = 0;
    double lat = 0, lon = 0, speed = 0;
    std::string road, index;
    std::istringstream(line) >> second >> lat >> lon >> road >> index >> speed;
    if (speed > 0 && moved < 0) moved = second;
    if (speed == 0 && moved >= 0) stopEnd = second;
    if (stopEnd >= 0 && speed > 0) break;
  }
  ASSERT_GT(stopEnd, moved + kStand) << "the stop on the way";

  // Sample i shows the receiver's second i + 4 (see above).
  const int samples = stopEnd - 4 + 30;
  std::vector<Header> h;
  ASSERT_NO_FATAL_FAILURE(DriveHeaders(dir, samples, h));
  const std::string arrivalTitle = language ? "Arrival time" : "到达时间";
  const std::string nowTitle = language ? "Current time" : "当前时间";
  std::vector<int> arrival, now;
  for (int i = 0; i < samples; ++i) {
    const std::vector<std::string> texts = programtest::ScreenTexts(dir + "/h" + std::to_string(i) + ".json");
    arrival.push_back(DayMinutes(programtest::TextAfter(texts, arrivalTitle)));
    now.push_back(DayMinutes(programtest::TextAfter(texts, nowTitle)));
  }
  // The route's start: the first sample with its summary; its estimate.
  int start = -1;
  for (int i = 0; i < samples && start < 0; ++i)
    if (SummaryMinutes(h[i].tip) >= 0) start = i;
  ASSERT_GE(start, 0) << "the route's summary shown";
  const int end = samples - 1;
  const int estimate = SummaryMinutes(h[start].tip);
  ASSERT_GE(now[start], 0);
  // Shown to the minute, the clock cut, not rounded: one minute of slack.
  const int latest = now[start] + estimate + 2 * kStand / 60 + 1;
  std::string faults;
  int agreed = 0;
  for (int i = start; i <= end && std::count(faults.begin(), faults.end(), '\n') < 20; ++i) {
    const std::string at = std::to_string(i) + " (" + h[i].tip.substr(0, h[i].tip.find('\n')) + "): ";
    if (arrival[i] < 0 || now[i] < 0) {
      faults += at + "no arrival time\n";
      continue;
    }
    const int ahead = (arrival[i] - now[i] + 1440) % 1440;
    if (now[start] + (now[i] - now[start] + 1440) % 1440 + ahead > latest)
      faults += at + "arrival " + std::to_string(ahead) + " min ahead, later than the route's estimate\n";
    const int summary = SummaryMinutes(h[i].tip);
    if (summary >= 0) {
      ++agreed;
      if (std::abs(ahead - summary) > 1)
        faults += at + "the cell's " + std::to_string(ahead) + " min against the header's\n";
    }
  }
  EXPECT_EQ("", faults);
  EXPECT_GT(agreed, 5) << "the summary read beside the cell";
  std::printf("route of %d min from sample %d, read to sample %d; the latest arrival allowed %02d:%02d\n", estimate,
              start, end, latest / 60 % 24, latest % 60);
}

}  // namespace

TEST(OffRouteKeys, ArrivalTimeThroughStandsInChinese) { ArrivalThroughStands(0); }
TEST(OffRouteKeys, ArrivalTimeThroughStandsInEnglish) { ArrivalThroughStands(1); }
