// The waypoint screens in the running program, headless on the demo device
// and the manual clock, with the receiver replaying the demo drive's
// sentences held at one position (so every picture is the same on every
// run, whichever epoch a key meets): F5 marks a waypoint at the fix under
// the automatic name that follows the device's newest waypoint, the main
// menu's waypoint entry opens the list, its
// menu makes the waypoint an alarm point through the alarm radius screen,
// F7 powers off.  The stored row is read with the sqlite3 shell; a second
// boot shows the same list.  Every screenshot matches its committed golden
// and carries no placeholder of a missing text.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R UserScreens_e2e_tests
// A mismatch leaves the shot as <build>/test-output/wpt_<name>_err.png and a
// difference picture beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/ProgramRun.h"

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
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    out += "$" + body + tail + "\r\n";
  }
  return out;
}

// <dir>/device: the demo map set, the configuration images and the demo
// device of scripts/device-tree.sh, its receiver replaying StillNmea.
bool MakeDevice(const std::string& dir) {
  const std::string root = dir + "/device", stage = dir + "/stage";
  if (!Shell(kBin + "/mapmaker build --profile li " + stage + " >/dev/null 2>&1")) return false;
  std::filesystem::create_directories(root + "/SDMMC");
  std::filesystem::rename(stage + "/map", root + "/SDMMC/Map");
  if (!Shell("/usr/bin/python3 " + kSource + "/tools/cfgimages/cfgimages.py " + root +
             "/APP/cfg2 >/dev/null") ||
      !Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null"))
    return false;
  WriteTextFile(root + "/SDMMC/still.nmea", StillNmea());
  WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\still.nmea\n");
  return true;
}

int RunProgram(const std::string& dir, const std::string& script) {
  WriteTextFile(dir + "/keys.txt", script);
  Child program;
  if (!program.Start({kBin + "/Corvane", "--device-root", dir + "/device", "--headless", "--manual-clock",
                      "--keys", dir + "/keys.txt"},
                     {"ASAN_OPTIONS=detect_leaks=0"}))
    return -1;
  return program.Wait(240000);
}

void ExpectShot(const std::string& dir, const std::string& name) {
  ExpectMatchesGolden(dir + "/" + name + ".png", kData + "wpt_" + name + ".png", kOutput, "wpt_" + name);
}

TEST(UserScreensEndToEnd, MarkListAndAlarmRadiusThenRestart) {
  ScratchDir scratch("wpt_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDevice(dir));
  const std::string script =
      "wait 3000\n"
      "press F5\n"  // mark: Mareestrasse1 at the fix; OK in focus
      "wait 500\n"
      "shot " +
      dir +
      "/01-mark.png\n"
      "press RETURN\n"  // OK: stored, back to the main menu
      "wait 500\n"
      "press RIGHT\n"
      "press RETURN\n"  // the waypoint entry: the list
      "wait 500\n"
      "shot " +
      dir +
      "/03-list.png\n"
      "press F4\n"
      "wait 500\n"
      "shot " +
      dir +
      "/04-list-menu.png\n"
      "press DOWN\n"
      "press DOWN\n"
      "press RETURN\n"  // set as alarm point: the radius screen, 20 m
      "wait 500\n"
      "shot " +
      dir +
      "/05-alarm.png\n"
      "press RETURN\n"  // OK: stored, back to the list
      "wait 500\n"
      "shot " +
      dir +
      "/06-list-after.png\n"
      "press F7\n";
  EXPECT_EQ(RunProgram(dir, script), 0);
  for (const char* name : {"01-mark", "03-list", "04-list-menu", "05-alarm", "06-list-after"})
    ExpectShot(dir, name);

  const std::string db = dir + "/device/ResidentFlash/UserData/User.data";
  // The mark at the fix; the list's first row by name made an alarm point.
  EXPECT_EQ(Capture("sqlite3 " + db +
                    " \"SELECT name, round(latitude, 5), round(longitude, 5), icon, range FROM wpt "
                    "WHERE name IN ('Mareestrasse1', 'Adlerkreisel') ORDER BY name\""),
            "Adlerkreisel|47.14113|9.52099|323|20\nMareestrasse1|47.15218|9.51112|499|0");

  // A second boot lists the same row.
  EXPECT_EQ(RunProgram(dir, "wait 3000\npress RIGHT\npress RETURN\nwait 500\nshot " + dir +
                                "/07-list-restart.png\npress F7\n"),
            0);
  ExpectMatchesGolden(dir + "/07-list-restart.png", kData + "wpt_06-list-after.png", kOutput,
                      "wpt_07-list-restart");
  EXPECT_EQ(Capture("sqlite3 " + db + " 'SELECT COUNT(*) FROM wpt'"), "13");
}

}  // namespace
