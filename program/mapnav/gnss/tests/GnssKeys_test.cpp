// The GNSS status page in the running program, headless on the demo
// device (manual clock) with the receiver replaying
// tests/data/gnss-sky.nmea (20 s of a fix, 10 s without), driven by keypad
// keys only: from the main menu through the page cycle to the page, its
// status-line pages, course up, the no-fix and receiver-off banners, the
// receiver switched off, on and restarted; a second boot after "关闭GPS"
// shows the receiver still off.  The shots match their committed goldens;
// the GPS mode stored is read back from Config.xml with xmllint; the icons
// of the first epoch stand where a Python reading of its sentences puts
// them; replays south and west of the equator and the prime meridian show
// their hemispheres and degrees.  Every script, waits included, runs in the
// desktop window too (SDL2 under Xvfb) and shows the pictures of its
// headless run.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneGnss_keys
// A mismatch leaves the shot as <build>/test-output/gnss_<name>_err.png
// with a difference picture beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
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
const std::string kData = kSource + "/program/mapnav/gnss/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

// Boot to the main menu, then F3 twice: the browse map, then this page.
const char kToPage[] = "wait 3000\npress F3\nwait 500\npress F3\nwait 1000\n";

using Stored = std::vector<std::pair<std::string, std::string>>;  // Config.xml path, value

struct KeyScript {
  const char* name;
  const char* bkl1;        // the backlight driver's file ("": the device tree's)
  std::string keys;        // on the page
  Stored stored;           // after the run
  std::string secondBoot;  // keys of a second run on the same device ("": none)
  Stored storedSecond;     // after the second run
};

const KeyScript kScripts[] = {
    // Fix, the second status page, course up, no fix (the replay's 20th
    // second), the menu, receiver off, on again (GPS alone on this model)
    // and restarted.
    {"status",
     "",
     "shot fix\npress RIGHT\nwait 300\nshot page1\npress F4\nwait 300\npress DOWN\npress RETURN\nwait 300\n"
     "shot course-up\nwait 18000\nshot no-fix\npress F4\nwait 300\nshot menu\npress RETURN\nwait 1000\n"
     "shot off\npress F4\nwait 300\npress RETURN\nwait 2000\nshot on\npress F4\nwait 300\npress DOWN\n"
     "press DOWN\npress DOWN\npress RETURN\nwait 2000\nshot restarted\n",
     {{"System/GPSMode", "2"}},
     "",
     {}},
    // On a multi-system receiver "关闭GPS" survives a restart; "打开GPS"
    // then reads the system mask, which this replay never answers: the
    // receiver counts as on with GPS.
    {"off-kept",
     "Level=7\nMaxLevel=10\nGnssModule=2\nDeviceType=1\n",
     "press F4\nwait 300\npress RETURN\nwait 1000\nshot closed\n",
     {{"System/GPSMode", "5"}},
     "shot after-boot\npress F4\nwait 300\nshot after-boot-menu\npress RETURN\nwait 2000\nshot on-again\n",
     {{"System/GPSMode", "2"}}},
};

// The demo device with a replay on the receiver's port: the sky replay
// unless another log is given.
std::string Device(const std::string& dir, const char* bkl1 = "", const std::string& log = kData + "gnss-sky.nmea") {
  const std::string root = dir + "/device";
  const std::string name = std::filesystem::path(log).filename().string();
  std::filesystem::create_directories(root + "/Drivers");
  std::filesystem::create_directories(root + "/SDMMC");
  std::filesystem::copy_file(log, root + "/SDMMC/" + name);
  WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\" + name + "\n");
  if (!Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null 2>&1")) return "";
  if (*bkl1) WriteTextFile(root + "/Drivers/BKL1.txt", bkl1);
  return root;
}

int RunProgram(const std::string& dir, const std::string& root, const std::string& script) {
  return programtest::RunHeadless(kBin, root, dir, script);
}

void PrintTo(const KeyScript& s, std::ostream* os) { *os << s.name; }

// A script's name as a test name ('-' is not allowed there).
std::string ScriptName(const ::testing::TestParamInfo<KeyScript>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += *p == '-' ? '_' : *p;
  return name;
}

class GnssKeys : public ::testing::TestWithParam<KeyScript> {};

TEST_P(GnssKeys, PageMatchesItsGoldensAndStoresTheReceiverMode) {
  const KeyScript& s = GetParam();
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("gnss_keys_");
  const std::string dir = scratch;
  const std::string root = Device(dir, s.bkl1);
  ASSERT_FALSE(root.empty());
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  auto check = [&config](const Stored& stored) {
    for (const auto& kv : stored)
      EXPECT_EQ(Capture("xmllint --xpath 'string(/config/" + kv.first + ")' " + config), kv.second)
          << kv.first;
  };
  const std::string script = std::string(kToPage) + s.keys + "press F7\n";
  EXPECT_EQ(RunProgram(dir, root, WithShots(script, dir, s.name)), 0) << "power-off";
  check(s.stored);
  std::vector<std::string> shots = ShotNames(script);
  if (!s.secondBoot.empty()) {
    const std::string again = std::string(kToPage) + s.secondBoot + "press F7\n";
    EXPECT_EQ(RunProgram(dir, root, WithShots(again, dir, s.name)), 0) << "second power-off";
    check(s.storedSecond);
    for (const std::string& shot : ShotNames(again)) shots.push_back(shot);
  }
  for (const std::string& shot : shots) {
    const std::string name = std::string(s.name) + "-" + shot;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "gnss_" + name + ".png", kOutput, "gnss_" + name);
  }
}

INSTANTIATE_TEST_SUITE_P(Page, GnssKeys, ::testing::ValuesIn(kScripts),
                         ScriptName);

// The first epoch read by the receiver library from the replay: every used
// GPS satellite's mark (24 x 24, a blue disc on the sky's colour, its number
// white on it) is centred where a Python reading of the sentences puts it
// on the north-up plot: its middle and three points 8 pixels out are the
// disc's blue or its number's white inside the dial (radius 59 about
// 140,156), none of it shows outside the dial (a satellite near the
// horizon), and each number shows.  A mark drawn later may cover an
// earlier one; the numbers lie over all marks.
TEST(GnssKeysSky, IconsStandWhereTheSentencesPutThem) {
  ScratchDir scratch("gnss_sky_");
  const std::string dir = scratch;
  const std::string root = Device(dir);
  ASSERT_FALSE(root.empty());
  ASSERT_EQ(RunProgram(dir, root, std::string(kToPage) + "shot " + dir + "/sky.png\npress F7\n"), 0);
  WriteTextFile(dir + "/ask.txt", "epoch " + kData + "gnss-sky.nmea 1 80 96 200 216 0\n");
  std::istringstream places(Capture("/usr/bin/python3 " + kData + "gnss_oracle.py < " + dir + "/ask.txt"));
  std::vector<std::pair<int, int>> icons;
  for (int x, y; places >> x >> y;) icons.emplace_back(x, y);
  ASSERT_EQ(icons.size(), 9u) << "nine GPS satellites used";
  platform::Image shot;
  ASSERT_TRUE(ReadPng(dir + "/sky.png", &shot));
  auto blue = [&shot](int x, int y) {
    const auto* p = &shot.rgba()[(static_cast<size_t>(y) * shot.width() + x) * 4];
    return p[0] <= 60 && p[1] >= 70 && p[1] <= 130 && p[2] >= 160;
  };
  // The disc's blue, the white of the number on it or the two blended.
  auto disc = [&shot](int x, int y) {
    const auto* p = &shot.rgba()[(static_cast<size_t>(y) * shot.width() + x) * 4];
    return p[1] >= 70 && p[2] >= 160;
  };
  auto white = [&shot](int x, int y) {
    const auto* p = &shot.rgba()[(static_cast<size_t>(y) * shot.width() + x) * 4];
    return p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
  };
  for (size_t i = 0; i < icons.size(); ++i) {
    const int x = icons[i].first, y = icons[i].second;
    auto covered = [&](int px, int py) {
      for (size_t k = i + 1; k < icons.size(); ++k)
        if (px >= icons[k].first - 12 && px < icons[k].first + 12 && py >= icons[k].second - 12 &&
            py < icons[k].second + 12)
          return true;
      return false;
    };
    auto inDial = [](int px, int py) {
      const double dx = px + 0.5 - 140, dy = py + 0.5 - 156;
      return dx * dx + dy * dy <= 59.0 * 59.0;
    };
    for (const auto& point : {std::make_pair(x, y), std::make_pair(x - 8, y), std::make_pair(x + 8, y),
                              std::make_pair(x, y - 8)})
      if (!covered(point.first, point.second)) {
        if (inDial(point.first, point.second))
          EXPECT_TRUE(disc(point.first, point.second))
              << "icon " << i << " at " << x << "," << y << ", point " << point.first << "," << point.second;
        else
          EXPECT_FALSE(blue(point.first, point.second))
              << "icon " << i << " at " << x << "," << y << ", point " << point.first << "," << point.second;
      }
    // Its number, white over the discs inside their light rims (moved in
    // where the dial's edge would cut it).
    int ink = 0;
    for (int py = y - 8; py <= y + 8; ++py)
      for (int px = x - 8; px <= x + 8; ++px)
        ink += (px - x) * (px - x) + (py - y) * (py - y) <= 64 && white(px, py) ? 1 : 0;
    EXPECT_GT(ink, 10) << "the number of icon " << i << " at " << x << "," << y;
  }
}

// The page's position from the receiver logs south and west of the equator
// and the prime meridian (the shell tests' data): the hemisphere letters
// and the degrees shown are those of one of the log's seconds, its minutes
// over 60.
TEST(GnssKeysHemispheres, PositionShowsTheLogsHemispheresAndDegrees) {
  const struct {
    const char* log;
    const char* ns;
    const char* ew;
    double latMinutes, lonMinutes, latStep, lonStep;  // magnitudes, per second
  } logs[] = {
      {"cape_walk.nmea", "S", "E", 33 * 60 + 54.12340, 18 * 60 + 24.56780, -0.00540, 0.00650},
      {"newyork_walk.nmea", "N", "W", 40 * 60 + 42.34560, 74 * 60 + 0.98760, -0.00540, 0.00650},
  };
  for (const auto& l : logs) {
    SCOPED_TRACE(l.log);
    ScratchDir scratch("gnss_hemispheres_");
    const std::string dir = scratch;
    const std::string root = Device(dir, "", kSource + "/program/shell/tests/data/" + l.log);
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(RunProgram(dir, root, std::string(kToPage) + "texts " + dir + "/page.json\npress F7\n"), 0);
    // {"kind":"decimal","texts":["S 33.901787°","E018.409788°"]}
    const std::string json = ReadAll(dir + "/page.json");
    const std::string key = "\"kind\":\"decimal\",\"texts\":[\"";
    const size_t at = json.find(key);
    ASSERT_NE(at, std::string::npos) << json;
    const std::string lat = json.substr(at + key.size(), json.find('"', at + key.size()) - at - key.size());
    const size_t next = json.find('"', at + key.size() + lat.size() + 1) + 1;
    const std::string lon = json.substr(next, json.find('"', next) - next);
    EXPECT_EQ(lat.substr(0, 1), l.ns) << json;
    EXPECT_EQ(lon.substr(0, 1), l.ew) << json;
    const double shownLat = std::strtod(lat.c_str() + 1, nullptr), shownLon = std::strtod(lon.c_str() + 1, nullptr);
    int second = -1;
    for (int k = 0; k < 6; ++k) {
      if (std::fabs(shownLat - (l.latMinutes + k * l.latStep) / 60) < 6e-7 &&
          std::fabs(shownLon - (l.lonMinutes + k * l.lonStep) / 60) < 6e-7)
        second = k;
    }
    EXPECT_GE(second, 0) << "a position of the log: " << lat << " " << lon;
  }
}

// Each key script, waits included, in the desktop window (SDL2 under Xvfb,
// keys typed with xdotool at the clock's moments of the headless run,
// grabbed with ImageMagick) shows the pictures of a headless run of the
// same script on the same device.  Both runs are at full backlight (the
// window dims with the level).  Skipped where Xvfb cannot start.
class GnssKeysDesktop : public ::testing::TestWithParam<KeyScript> {};

TEST_P(GnssKeysDesktop, WindowFollowsTheKeyScript) {
  const KeyScript& s = GetParam();
  ScratchDir scratch("gnss_desktop_");
  const std::string dir = scratch;
  const std::string root = Device(dir, *s.bkl1 ? "Level=3\nMaxLevel=3\nGnssModule=2\nDeviceType=1\n"
                                               : "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  ASSERT_FALSE(root.empty());
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(root, fresh, std::filesystem::copy_options::recursive);
  std::vector<std::string> boots = {WithShots(std::string(kToPage) + s.keys + "press F7\n", dir, s.name)};
  if (!s.secondBoot.empty())
    boots.push_back(WithShots(std::string(kToPage) + s.secondBoot + "press F7\n", dir, s.name));
  for (const std::string& script : boots) ASSERT_EQ(RunProgram(dir, root, script), 0);
  for (const std::string& script : boots) {
    programtest::ExpectWindowFollowsScript(script, kBin, fresh, dir, kOutput, std::string("gnss_") + s.name);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Page, GnssKeysDesktop, ::testing::ValuesIn(kScripts),
                         ScriptName);

}  // namespace
