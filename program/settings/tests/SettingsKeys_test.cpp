// The settings screens in the running program, headless on a demo device
// (no map set: the settings need none) and the manual clock, driven by
// keypad keys only: from the main menu's settings entry to the screen, the
// restore question answered Cancel and then OK, each list opened and a
// value chosen, check boxes toggled, F3 to leave (which stores), F7.  The
// shots match their committed goldens (the status bar's clock and fix row
// left out, but for the clock shots); the stored values are read back from
// Config.xml with xmllint; a second boot shows the changed values again
// (and, after the coordinate settings, a mark's edit screen shows its fix
// in the stored grid).  Each screen's first script is then followed in the
// desktop window under Xvfb, which must show the headless run's pictures.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneSettings_keys
// A mismatch leaves the shot as <build>/test-output/settings_<name>_err.png
// with a difference picture beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/MadeOnce.h"
#include "platform/testing/Nmea.h"
#include "platform/testing/ProgramRun.h"
#include "../../tests/DemoDevice.h"
#include "../../tests/DesktopRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/settings/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

// Boot to the main menu, then its settings entry (third row, right).
const char kToSettings[] =
    "wait 2000\npress DOWN\npress DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\n";
// The restore question from the screen's menu: Cancel (the focused button),
// then OK (left of it).
const char kRestore[] =
    "press F4\nwait 300\npress RETURN\nwait 300\nshot question\npress RETURN\nwait 300\n"
    "press F4\nwait 300\npress RETURN\nwait 300\npress LEFT\npress RETURN\nwait 300\nshot restored\n";

// The alarm screen's walk.  A distance field is edited in place: Return
// starts, Left/Right move the caret, Up/Down step the digit under it,
// Return confirms.  The caret starts on the first digit; Left from there
// wraps to the units.
const std::string kAlarmWalk =
    "press RETURN\npress DOWN\npress RETURN\npress LEFT\npress UP\npress RETURN\nwait 300\n"
    "press DOWN\npress RETURN\npress DOWN\npress RETURN\npress LEFT\npress LEFT\npress UP\npress RETURN\n"
    "wait 300\n"
    "press DOWN\npress RETURN\nwait 300\nshot gps\npress DOWN\npress RETURN\npress RIGHT\npress RETURN\n"
    "press RIGHT\npress RETURN\npress DOWN\npress RETURN\nwait 300\nshot drop\npress DOWN\npress DOWN\n"
    "press DOWN\npress RETURN\npress DOWN\npress RETURN\nwait 300\nshot changed\n";

struct ScreenScript {
  const char* name;
  const char* open;                                         // keys on the settings menu that open the screen
  const char* walk;                                         // keys on the screen after the restore
  std::vector<std::pair<std::string, std::string>> stored;  // Config.xml path, value after the walk
  const char* afterBoot = "";                               // keys after the new boot's shot
  const char* before = "";  // keys on the settings menu before the screen is opened
  const char* leave = "";   // keys on the settings menu once the screen is left
};

const ScreenScript kScreens[] = {
    {"screen",
     "press RIGHT\npress RETURN\n",
     // Backlight 30 s, screen off after 1 minute, screenshots on.
     "press RETURN\nwait 300\nshot drop\npress DOWN\npress DOWN\npress RETURN\npress DOWN\npress "
     "RETURN\npress DOWN\n"
     "press RETURN\npress DOWN\npress RETURN\npress UP\npress RETURN\nwait 300\nshot changed\n",
     {{"Display/BackLightTime", "2"}, {"Display/Screen", "1"}, {"Display/ScreenShot", "1"}}},
    {"interface",
     "press RIGHT\npress RIGHT\npress RETURN\n",
     // Baud 9600 (from 57600), every sentence checked, two a row; the mode
     // list last: off hides the rest.
     "press DOWN\npress RETURN\nwait 300\nshot drop\npress UP\npress UP\npress UP\npress RETURN\npress DOWN\n"
     "press RETURN\npress RIGHT\npress RETURN\npress DOWN\npress RETURN\npress LEFT\npress RETURN\n"
     "press DOWN\npress RETURN\npress RIGHT\npress RETURN\npress DOWN\npress RETURN\npress LEFT\npress RETURN\n"
     "wait 300\nshot changed\npress UP\npress UP\npress UP\npress UP\npress UP\npress RETURN\n"
     "press DOWN\npress RETURN\nwait 300\nshot off\n",
     {{"Interface/Mode", "1"},
      {"Interface/Baud", "1"},
      {"Interface/GGA", "1"},
      {"Interface/GSA", "1"},
      {"Interface/GSV", "1"},
      {"Interface/RMC", "1"},
      {"Interface/VTG", "1"},
      {"Interface/GLL", "1"},
      {"Interface/ZDA", "1"},
      {"Interface/TXT", "1"}}},
    {"alarm",
     "press DOWN\npress RETURN\n",
     // Approach alarm on at 21 m, off-course alarm on at 30 m (from the
     // factory 20 m: the units digit, then the tens digit stepped up), GPS
     // alarm on with its three boxes enabled and checked, windows close
     // after 30 s, alarm points on.
     kAlarmWalk.c_str(),
     {{"Alarm/Closeto", "1"},
      {"Alarm/ClosetoDis", "21.000000000"},
      {"Alarm/Yaw", "1"},
      {"Alarm/YawDis", "30.000000000"},
      {"Alarm/GPS", "1"},
      {"Alarm/GPSOK", "1"},
      {"Alarm/GPSPOOR", "1"},
      {"Alarm/GPSNO", "1"},
      {"Alarm/Close", "4"},
      {"Alarm/Alarmpt", "1"}}},
    {"time",
     "press DOWN\npress RIGHT\npress RETURN\n",
     // 12-hour clock, zone UTC+9.
     "press RETURN\npress UP\npress RETURN\npress DOWN\npress RETURN\nwait 300\nshot drop\npress DOWN\npress "
     "RETURN\n"
     "wait 300\nshot changed\n",
     {{"Time/Formate", "0"}, {"Time/Zone", "9"}},
     "",
     // The settings menu's status bar before (the demo device's zone
     // UTC+0 with its summer hour, 24 hours: 9:00:01, the drive's UTC being
     // 8:00:01 on a June day) and after (UTC+9, 12 hours: PM 5:00:04, UTC
     // having moved on by the script's waits only);
     // the manual clock and the drive give the same times in every run, so
     // these shots keep the status bar.
     "shot clock-before\n",
     "shot clock-after\n"},
    {"unit",
     "press DOWN\npress DOWN\npress RETURN\n",
     // Feet, imperial, hectares.
     "press RETURN\npress DOWN\npress RETURN\npress DOWN\npress RETURN\npress DOWN\npress DOWN\npress "
     "RETURN\n"
     "press DOWN\npress RETURN\nwait 300\nshot drop\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress "
     "RETURN\n"
     "wait 300\nshot changed\n",
     {{"Unit/Altitudes", "1"}, {"Unit/DisSpeeds", "2"}, {"Unit/Area", "4"}}},
    {"sound",
     "press DOWN\npress DOWN\npress RIGHT\npress RETURN\n",
     // Alarm and power sounds on.
     "press RETURN\nwait 300\nshot drop\npress UP\npress RETURN\npress DOWN\npress DOWN\npress RETURN\npress "
     "UP\n"
     "press RETURN\nwait 300\nshot changed\n",
     {{"Sound/Alarm", "1"}, {"Sound/Key", "0"}, {"Sound/Power", "1"}}},
    {"coordinate",
     "press DOWN\npress RIGHT\npress RIGHT\npress RETURN\n",
     // Degrees and minutes from the angle list (it opens upward), then
     // projected (transverse Mercator), Beijing 1954 with a datum shift
     // typed in the datum panel, and in the projection panel Bonne (origin
     // sub-panel), Albers (conic) and UTM (zone).
     "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 300\nshot angle\npress DOWN\n"
     "press RETURN\npress UP\npress UP\npress RETURN\nwait 300\nshot projected\npress DOWN\npress RETURN\n"
     "press DOWN\npress DOWN\nwait 300\nshot drop\npress RETURN\npress RIGHT\npress RETURN\nwait 300\n"
     "shot datum\npress RETURN\npress UP\npress RETURN\nwait 300\nshot typed\npress F3\nwait 300\n"
     "press DOWN\npress RETURN\nwait 300\nshot projection\npress RETURN\nwait 300\nshot projdrop\n"
     "press UP\npress UP\npress UP\npress UP\npress UP\npress UP\npress RETURN\nwait 300\nshot origin\n"
     "press RETURN\npress UP\npress RETURN\nwait 300\nshot conic\npress RETURN\npress DOWN\npress DOWN\n"
     "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 300\n"
     "shot utm\npress F3\nwait 300\nshot changed\n",
     {{"Cordinate/Base", "0"},
      {"Cordinate_Base0/Type", "1"},
      {"Cordinate_Base0/Unit", "1"},
      {"Cordinate_Base0/EllipsoidType", "2"},
      {"Cordinate_Base0/ProjectionType", "8"},
      {"Cordinate_Base0/LongAxle", "6378245.000000000"},
      {"Cordinate_Base0/Stand1", "40.000000000"}},
     // After the new boot F5 marks a waypoint: its edit screen shows the
     // fix in the UTM grid stored above beside latitude and longitude.
     "press F5\nwait 500\nshot mark\n"},
    {"system",
     "press RETURN\n",
     // The GPS-mode list seen open and left at "normal" (the start-up
     // stores 2 for this receiver at every boot); SBAS off, stay on without
     // external power, NiMH, the language list seen open, along roads
     // shortest (the list opens upwards).
     "press RETURN\nwait 300\nshot drop\npress RETURN\npress DOWN\npress RETURN\npress DOWN\npress RETURN\n"
     "press DOWN\npress RETURN\npress DOWN\npress RETURN\npress DOWN\npress RETURN\npress UP\npress RETURN\n"
     "press DOWN\npress RETURN\nwait 300\nshot language\npress RETURN\npress DOWN\npress RETURN\npress DOWN\n"
     "press DOWN\nwait 300\nshot navigation\npress RETURN\nwait 300\nshot changed\n",
     {{"System/GPSMode", "2"},
      {"System/DiffGPS", "0"},
      {"System/ExternPowerLose", "1"},
      {"System/BatteryType", "0"},
      {"System/Language", "0"},
      {"System/NaviType", "1"},
      {"System/RoadNaviChose", "1"}}},
    {"input",
     "press DOWN\npress DOWN\npress RIGHT\npress RIGHT\npress RETURN\n",
     // English, stroke input, digits, ABC and abc on (pinyin stays on,
     // greyed).
     "press RETURN\npress RIGHT\npress RETURN\npress DOWN\npress RETURN\npress LEFT\npress RETURN\npress LEFT\n"
     "press RETURN\nwait 300\nshot changed\n",
     {{"Input/PinYin", "1"},
      {"Input/English", "1"},
      {"Input/BiHua", "1"},
      {"Input/abc", "1"},
      {"Input/NUM", "1"},
      {"Input/ABC", "1"}}},
};

// The case's name in test listings (in place of the struct's bytes, which
// hold addresses and change with every build).
void PrintTo(const ScreenScript& s, std::ostream* os) { *os << s.name; }

// Shot lines name a shot; they become paths in dir.
std::string WithShots(const std::string& script, const std::string& dir, const std::string& screen) {
  std::istringstream in(script);
  std::string out;
  for (std::string line; std::getline(in, line);)
    out +=
        (line.rfind("shot ", 0) == 0 ? "shot " + dir + "/" + screen + "-" + line.substr(5) + ".png" : line) +
        "\n";
  return out;
}

std::vector<std::string> ShotNames(const std::string& script) {
  std::istringstream in(script);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("shot ", 0) == 0) names.push_back(line.substr(5));
  return names;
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

// The user database and the track files, which no settings screen writes.
std::string UserDataDigest(const std::string& dir) {
  return Capture("cd " + dir + "/device/ResidentFlash/UserData && sha256sum User.data $(find Track -type f | sort)");
}

class SettingsKeys : public ::testing::TestWithParam<ScreenScript> {};

TEST_P(SettingsKeys, WalkRestoreStoreAndShowAgainAfterABoot) {
  const ScreenScript& s = GetParam();
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("settings_keys_");
  const std::string dir = scratch;
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));

  // The device as the headless run found it, for the window's run.
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(dir + "/device", fresh, std::filesystem::copy_options::recursive);
  // The window dims its picture by the backlight's share of its maximum:
  // at the maximum it shows the headless colours.
  WriteTextFile(fresh + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\nPowerOff=1\n");

  const std::string userDataBefore = UserDataDigest(dir);
  const std::string script = std::string(kToSettings) + s.before + s.open + "wait 500\nshot loaded\n" +
                             kRestore + s.walk + "press F3\nwait 300\n" + s.leave + "press F7\n";
  EXPECT_EQ(RunProgram(dir, WithShots(script, dir, s.name)), 0) << "power-off";
  auto statusBar = [](int, int y) { return y < 26; };
  for (const std::string& shot : ShotNames(script)) {
    const std::string name = std::string(s.name) + "-" + shot;
    const bool clock = shot.rfind("clock", 0) == 0;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "settings_" + name + ".png", kOutput,
                        "settings_" + name, clock ? std::function<bool(int, int)>() : statusBar);
  }
  const std::string config = dir + "/device/ResidentFlash/UserData/Config/Config.xml";
  for (const auto& kv : s.stored)
    EXPECT_EQ(Capture("xmllint --xpath 'string(/config/" + kv.first + ")' " + config), kv.second) << kv.first;

  // A new boot shows what was stored.
  const std::string again =
      std::string(kToSettings) + s.open + "wait 500\nshot again\n" + s.afterBoot + "press F7\n";
  EXPECT_EQ(RunProgram(dir, WithShots(again, dir, s.name)), 0);
  for (const std::string& shot : ShotNames(std::string("shot again\n") + s.afterBoot)) {
    const std::string name = std::string(s.name) + "-" + shot;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "settings_" + name + ".png", kOutput,
                        "settings_" + name, statusBar);
  }
  // Every start-up switches screenshots off again.
  for (const auto& kv : s.stored)
    EXPECT_EQ(Capture("xmllint --xpath 'string(/config/" + kv.first + ")' " + config),
              kv.first == "Display/ScreenShot" ? "0" : kv.second)
        << kv.first;
  EXPECT_EQ(UserDataDigest(dir), userDataBefore) << "the user database or a track file changed";

  // The same script in the desktop window (SDL2 under Xvfb), key for key
  // at the clock's same moments, shows the headless run's pictures.
  programtest::ExpectWindowFollowsScript(WithShots(script, dir, s.name), kBin, fresh, dir, kOutput,
                                         std::string("settings_") + s.name);
}

INSTANTIATE_TEST_SUITE_P(Screens, SettingsKeys, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenScript>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// The whole-device reset from the settings menu while the program runs in
// English (language 1, the default being 0): the restart question answered
// OK ends the program with status 1, after the reset has written every
// group; the map and compass-switch settings keep theirs.
TEST(SettingsKeysReset, ResetInAnotherLanguageRestartsAfterTheSave) {
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("settings_reset_");
  const std::string dir = scratch;
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));
  const std::string config = dir + "/device/ResidentFlash/UserData/Config/Config.xml";
  WriteTextFile(
      config,
      "<config "
      "version=\"1.0\">\n\t<System>\n\t\t<Language>1</Language>\n\t\t<GPSMode>1</GPSMode>\n\t</System>\n"
      "\t<Display>\n\t\t<BackLightTime>3</BackLightTime>\n\t</Display>\n"
      "\t<Sound>\n\t\t<Alarm>1</Alarm>\n\t</Sound>\n"
      "\t<MapSet>\n\t\t<MapDirection>1</MapDirection>\n\t</MapSet>\n"
      "\t<CompassSwitch>\n\t\t<SwitchSpeed>30</SwitchSpeed>\n\t</CompassSwitch>\n"
      "\t<PageOrder>\n\t\t<Page1>0</Page1>\n\t\t<Page16>1</Page16>\n\t</PageOrder>\n</config>\n");
  // Cancel to the reset question leaves Config.xml byte for byte as a run
  // with the same waits and no question leaves it (the start-up's own
  // writes and the last position included).
  ASSERT_EQ(RunProgram(dir, std::string(kToSettings) + "wait 900\npress F7\n"), 0);
  const std::string kept = ReadAll(config);
  const std::string cancel = std::string(kToSettings) + "press F4\nwait 300\npress RETURN\nwait 300\ntexts " + dir +
                             "/question.json\npress RETURN\nwait 300\npress F7\n";
  ASSERT_EQ(RunProgram(dir, cancel), 0);
  EXPECT_NE(ReadAll(dir + "/question.json").find("\"kind\":\"messagebox\""), std::string::npos) << "no question";
  EXPECT_EQ(ReadAll(config), kept) << "Cancel changed Config.xml";
  EXPECT_EQ(Capture("xmllint --xpath 'string(/config/Display/BackLightTime)' " + config), "3");

  // Reset: the menu entry, OK to the question, OK to the restart; F7 would
  // end with status 0 if the restart did not come.
  const std::string script =
      std::string(kToSettings) +
      "press F4\nwait 300\npress RETURN\nwait 300\npress LEFT\npress RETURN\nwait 300\n"
      "shot " +
      dir + "/language.png\npress LEFT\npress RETURN\nwait 2000\npress F7\n";
  EXPECT_EQ(RunProgram(dir, script), 1) << "restart";
  const struct {
    const char* path;
    const char* value;
  } expected[] = {{"System/Language", "0"},
                  {"System/GPSMode", "2"},
                  {"Display/BackLightTime", "0"},
                  {"Sound/Alarm", "0"},
                  {"MapSet/MapDirection", "1"},
                  {"CompassSwitch/SwitchSpeed", "30"},
                  // The cycle: the main menu, then the GNSS status page.
                  {"PageOrder/Page1", "0"},
                  {"PageOrder/Page18", "1"},
                  {"PageOrder/Page16", "-1"},
                  {"PageOrder/Page27", "-1"},
                  {"Cordinate_Base0/LongAxle", "6378137.000000000"}};
  for (const auto& e : expected)
    EXPECT_EQ(Capture("xmllint --xpath 'string(/config/" + std::string(e.path) + ")' " + config), e.value)
        << e.path;
}

}  // namespace

namespace {

// The same keys in the desktop window (SDL2 under Xvfb, grabbed with
// ImageMagick) show the headless pictures: the settings menu, the sound
// screen with its list open and chosen, the restore question, the unit
// screen, the coordinate screen and its datum panel, the system screen
// with its GPS-mode list open, the page order and the About screen.  Both runs stand on
// the manual clock after a first wait, so only the keys change the screen.  Skipped where Xvfb cannot start.
TEST(SettingsKeysDesktop, WindowShowsTheHeadlessPictures) {
  ScratchDir scratch("settings_desktop_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null 2>&1"));
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(root, fresh, std::filesystem::copy_options::recursive);

  const struct {
    const char* name;
    const char* script;
  } steps[] = {{"menu", "press DOWN\npress DOWN\npress RIGHT\npress RIGHT\npress RETURN\n"},
               {"sound", "press DOWN\npress DOWN\npress RIGHT\npress RETURN\n"},
               {"sound-drop", "press RETURN\n"},
               {"sound-chosen", "press DOWN\npress RETURN\n"},
               {"question", "press F4\npress RETURN\n"},
               {"sound-again", "press RETURN\n"},
               {"unit", "press F3\npress LEFT\npress RETURN\n"},
               {"coordinate", "press F3\npress LEFT\npress RETURN\n"},
               {"coordinate-datum", "press DOWN\npress DOWN\npress DOWN\npress RIGHT\npress RETURN\n"},
               {"coordinate-back", "press F3\n"},
               {"system", "press UP\npress UP\npress LEFT\npress LEFT\npress RETURN\n"},
               {"system-drop", "press RETURN\n"},
               {"page-order", "press RETURN\npress F3\npress DOWN\npress DOWN\npress DOWN\npress RIGHT\npress RIGHT\n"
                "press RETURN\n"},
               {"about", "press F3\npress LEFT\npress LEFT\npress DOWN\npress RETURN\n"}};
  std::string script = "wait 3000\n";
  for (const auto& step : steps)
    script += std::string(step.script) + "wait 300\nshot " + dir + "/" + step.name + ".png\n";
  ASSERT_EQ(RunProgram(dir, script + "press F7\n"), 0);

  // The status bar's clock is left out.
  auto statusBar = [](int, int y) { return y < 26; };
  programtest::ExpectWindowFollowsScript(script, kBin, fresh, dir, kOutput, "settings_desktop", false, {},
                                         [&](const std::string&) { return statusBar; });
}

}  // namespace

namespace {

// A device whose Config.xml holds the given groups (each "<Group>…</Group>").
std::string DeviceWithConfig(const std::string& dir, const std::string& groups) {
  const std::string root = dir + "/device";
  if (!Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null 2>&1")) return "";
  std::filesystem::create_directories(root + "/ResidentFlash/UserData/Config");
  WriteTextFile(root + "/ResidentFlash/UserData/Config/Config.xml",
                "<config version=\"1.0\">\n" + groups + "</config>\n");
  return root;
}

using platform::testing::ReadAll;

// The requests of one driver code, in order, as their input bytes.
std::vector<std::string> Requests(const std::string& root, const std::string& prefix) {
  std::istringstream log(ReadAll(root + "/Drivers/requests.log"));
  std::vector<std::string> inputs;
  for (std::string line; std::getline(log, line);)
    if (line.rfind(prefix + " in=", 0) == 0) {
      const size_t from = prefix.size() + 4;
      inputs.push_back(line.substr(from, line.find(' ', from) - from));
    }
  return inputs;
}

// The backlight time reaches the monitor: on battery, with 15 s set, the
// screen stays bright 14 s after the last key and is dimmed (level 1)
// after 15 s; the next key brings the configured level back.  Never
// dimmed with the time off (where 15 s would have dimmed it).  Start-up sets levels 3 and then 7.
TEST(SettingsEffects, BacklightTimeDimsTheScreenOnTheManualClock) {
  const struct {
    int setting;
    const char* afterKey;
    std::vector<std::string> levels;
  } cases[] = {
      {1, "wait 14000\n", {"03000000", "07000000"}},
      {1, "wait 15600\npress DOWN\nwait 1000\n", {"03000000", "07000000", "01000000", "07000000"}},
      {0, "wait 20000\n", {"03000000", "07000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.setting) + ": " + c.afterKey);
    ScratchDir scratch("settings_backlight_");
    const std::string dir = scratch;
    const std::string root =
        DeviceWithConfig(dir, "\t<Display>\n\t\t<BackLightTime>" + std::to_string(c.setting) +
                                  "</BackLightTime>\n\t</Display>\n");
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(RunProgram(dir, std::string("wait 2000\npress DOWN\n") + c.afterKey + "quit\n"), 0);
    EXPECT_EQ(Requests(root, "BKL1 0x220004"), c.levels);
  }
}

// The key-click setting reaches the keyboard driver at the next boot: the
// first click request after start-up follows Sound/Key (the shutdown turns
// the click off again).
TEST(SettingsEffects, KeyClickReachesTheKeyboardDriverAtBoot) {
  const struct {
    int key;
    const char* request;
  } cases[] = {{1, "KBD1 0x220004"}, {0, "KBD1 0x220008"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ScratchDir scratch("settings_click_");
    const std::string dir = scratch;
    const std::string root =
        DeviceWithConfig(dir, "\t<Sound>\n\t\t<Key>" + std::to_string(c.key) + "</Key>\n\t</Sound>\n");
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(RunProgram(dir, "wait 2000\nquit\n"), 0);
    std::istringstream log(ReadAll(root + "/Drivers/requests.log"));
    std::string first;
    for (std::string line; std::getline(log, line) && first.empty();)
      if (line.rfind("KBD1 ", 0) == 0) first = line.substr(0, line.find(" in="));
    EXPECT_EQ(first, c.request);
  }
}

// The alarm-window time-out closes the box: with the GPS alarm's "fixed"
// box on and windows closing after 5 s, the box that the replayed drive's
// first fix raises (between 1 s and 2 s) is still up at 6 s and gone at
// 8 s, read from the screen's texts.
TEST(SettingsEffects, AlarmBoxClosesAfterTheChosenTimeOut) {
  ScratchDir scratch("settings_alarmbox_");
  const std::string dir = scratch;
  const std::string root = DeviceWithConfig(
      dir, "\t<Alarm>\n\t\t<GPS>1</GPS>\n\t\t<GPSOK>1</GPSOK>\n\t\t<Close>1</Close>\n\t</Alarm>\n");
  ASSERT_FALSE(root.empty());
  const int at[] = {2, 6, 8};
  std::string script;
  for (int i = 0, was = 0; i < 3; was = at[i++])
    script += "wait " + std::to_string((at[i] - was) * 1000) + "\ntexts " + dir + "/at" + std::to_string(at[i]) +
              ".json\n";
  ASSERT_EQ(RunProgram(dir, script + "press F7\n"), 0);
  auto boxShown = [&](int second) {
    return ReadAll(dir + "/at" + std::to_string(second) + ".json").find("\"kind\":\"messagebox\"") !=
           std::string::npos;
  };
  EXPECT_TRUE(boxShown(2)) << "no box for the fix";
  EXPECT_TRUE(boxShown(6)) << "closed before its time-out";
  EXPECT_FALSE(boxShown(8)) << "still up after its time-out";
}

}  // namespace

namespace {

// The demo drive with a GSV sentence after each GSA (the drive has none),
// checksums computed.
std::string DriveWithGsv(const std::string& root) {
  std::istringstream in(ReadAll(root + "/SDMMC/vaduz-drive.nmea"));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    out += line + "\n";
    if (line.compare(0, 6, "$GPGSA") != 0) continue;
    const std::string body = "GPGSV,1,1,03,02,45,120,40,05,30,220,38,09,60,310,42";
    out += platform::testing::NmeaSentence(body);
  }
  return out;
}

// The forwarding port COM1 mapped to a pseudo-terminal: mode 0 forwards
// exactly the checked sentence kinds of the replayed drive at the chosen
// rate (GSA, or GSV, at 57600; Baud 5, which the list does not offer, at
// 115200 from start-up, the line having stood at another rate before);
// with nothing checked, or with the mode off, the port is never even
// opened (watched with inotify).
TEST(SettingsEffects, ForwardingSendsTheCheckedSentencesAtTheChosenRate) {
  const struct {
    const char* name;
    int mode;
    const char* checked;  // the sentence keys set to 1
    const char* forwarded;  // the one kind expected, or "" for none
    bool opens;
    int baud;
    speed_t speed;
  } cases[] = {{"GSA at 57600", 0, "GSA", "GSA", true, 4, B57600},
               {"GSV at 57600", 0, "GSV", "GSV", true, 4, B57600},
               {"GSA at 115200", 0, "GSA", "GSA", true, 5, B115200},
               {"nothing checked", 0, "", "", false, 4, B57600},
               {"mode off", 1, "GSA", "", false, 4, B57600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch("settings_forward_");
    const std::string dir = scratch;
    std::string keys;
    for (const char* kind : {"GGA", "GSA", "GSV", "RMC"})
      keys += std::string("\t\t<") + kind + ">" + (std::string(c.checked) == kind ? "1" : "0") + "</" + kind + ">\n";
    const std::string root = DeviceWithConfig(
        dir, "\t<Interface>\n\t\t<Mode>" + std::to_string(c.mode) + "</Mode>\n\t\t<Baud>" +
                 std::to_string(c.baud) + "</Baud>\n" + keys +
                 "\t</Interface>\n");
    ASSERT_FALSE(root.empty());
    WriteTextFile(root + "/SDMMC/gsv-drive.nmea", DriveWithGsv(root));
    WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\gsv-drive.nmea\n");
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    const std::string slave = ptsname(master);
    // The slave stays open here so the line keeps the rate the program set.
    const int held = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    struct termios before {};
    ASSERT_EQ(tcgetattr(held, &before), 0);
    ASSERT_NE(cfgetospeed(&before), c.speed) << "the line already stands at the rate";
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, slave.c_str(), IN_OPEN), 0);
    std::string received;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done) {
        struct pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 20) <= 0) continue;
        char buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) received.append(buf, static_cast<size_t>(n));
      }
    });
    WriteTextFile(dir + "/keys.txt", "wait 8000\nquit\n");
    Child program;
    ASSERT_TRUE(program.Start({kBin + "/Corvane", "--device-root", root, "--headless", "--manual-clock",
                               "--keys", dir + "/keys.txt"},
                              {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_COM1=" + slave}));
    const int status = program.Wait(240000);
    struct termios line {};
    const bool haveLine = tcgetattr(held, &line) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done = true;
    reader.join();
    char events[4096];
    const bool opened = read(watch, events, sizeof events) > 0;
    close(watch);
    close(held);
    close(master);
    EXPECT_EQ(status, 0);
    std::istringstream in(received);
    int wanted = 0, other = 0;
    for (std::string sentence; std::getline(in, sentence);) {
      if (sentence.empty() || sentence == "\r") continue;
      if (*c.forwarded && sentence.size() > 6 && sentence[0] == '$' && sentence.compare(3, 3, c.forwarded) == 0)
        ++wanted;
      else
        ++other;
    }
    EXPECT_EQ(other, 0) << received;
    EXPECT_EQ(opened, c.opens);
    if (*c.forwarded) {
      EXPECT_GT(wanted, 0) << "no " << c.forwarded << " sentence of the drive forwarded";
      ASSERT_TRUE(haveLine);
      EXPECT_EQ(cfgetospeed(&line), c.speed);
    }
  }
}

}  // namespace

namespace {

// Shots of one run, each matched with its golden "settings_<prefix>-<shot>".
void MatchShots(const std::string& dir, const std::string& prefix, const std::string& script) {
  auto statusBar = [](int, int y) { return y < 26; };
  for (const std::string& shot : ShotNames(script)) {
    const std::string name = prefix + "-" + shot;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "settings_" + name + ".png", kOutput,
                        "settings_" + name, statusBar);
  }
}

std::string Stored(const std::string& dir, const std::string& path) {
  return Capture("xmllint --xpath 'string(/config/" + path + ")' " + dir +
                 "/device/ResidentFlash/UserData/Config/Config.xml");
}

// The page order on the demo device (the cycle: main menu, map browse,
// satellite status, the last by default):
// the add row leads to the pages out of the cycle, one is taken back at its
// place; the menu shows what it cannot do greyed, then clears all; F3 on
// the settings menu page goes to the next page of the new cycle at once,
// and after F7 and a new boot the cycle is the same.
TEST(SettingsKeysPages, PageOrderAppliesAtOnceAndAfterABoot) {
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("settings_pages_");
  const std::string dir = scratch;
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));
  const std::string userDataBefore = UserDataDigest(dir);
  const std::string open = std::string(kToSettings) +
                           "press DOWN\npress DOWN\npress DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\n";
  const std::string script =
      open +
      "shot cycle\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\nwait 300\nshot addrow\n"
      "press RETURN\nwait 300\nshot select\npress DOWN\npress RETURN\nwait 300\nshot added\n"
      "press F4\nwait 300\nshot menu\npress F3\nwait 300\n"
      // Leave to the settings menu; its F3 goes to the main menu, then
      // the map page, the satellite status page, then the tool page that
      // was just added.
      "press F3\nwait 300\npress F3\nwait 500\npress F3\nwait 500\npress F3\nwait 500\npress F3\nwait 500\n"
      "shot tool\npress F7\n";
  EXPECT_EQ(RunProgram(dir, WithShots(script, dir, "pages")), 0) << "power-off";
  MatchShots(dir, "pages", script);
  const struct {
    int type;
    const char* position;
  } stored[] = {{1, "0"}, {16, "1"}, {18, "2"}, {45, "3"}, {27, "-1"}, {28, "-1"}};
  for (const auto& e : stored) EXPECT_EQ(Stored(dir, "PageOrder/Page" + std::to_string(e.type)), e.position) << e.type;

  // The same cycle after a new boot: main menu, map, satellite status, tool.
  const std::string again =
      "wait 2000\npress F3\nwait 500\npress F3\nwait 500\npress F3\nwait 500\nshot boot-tool\npress F7\n";
  EXPECT_EQ(RunProgram(dir, WithShots(again, dir, "pages")), 0);
  MatchShots(dir, "pages", again);
  EXPECT_EQ(UserDataDigest(dir), userDataBefore);
}

}  // namespace

namespace {

// English chosen on the system screen is stored at once and the restart
// question comes; OK ends the program with status 1, and the next boot
// shows the settings menu in English.
TEST(SettingsKeysLanguage, EnglishRestartsIntoAnEnglishSettingsMenu) {
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("settings_language_");
  const std::string dir = scratch;
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));
  const std::string script = std::string(kToSettings) +
                             "shot chinese-menu\npress RETURN\nwait 500\npress DOWN\npress DOWN\npress DOWN\n"
                             "press DOWN\npress RETURN\npress DOWN\npress RETURN\nwait 300\nshot question\n"
                             "press LEFT\npress RETURN\nwait 2000\npress F7\n";
  EXPECT_EQ(RunProgram(dir, WithShots(script, dir, "language")), 1) << "restart";
  MatchShots(dir, "language", script);
  EXPECT_EQ(Stored(dir, "System/Language"), "1");
  const std::string again = std::string(kToSettings) + "shot english-menu\npress F7\n";
  EXPECT_EQ(RunProgram(dir, WithShots(again, dir, "language")), 0);
  MatchShots(dir, "language", again);
}

// The About screen on the demo device with its compiled map set: the
// device-tree's names, the serial number, program, map and system
// versions; in English the 0409 names; on a multi-system receiver "BD" in
// the device name and a long serial number that wraps and pushes the lines
// below it down.
TEST(SettingsKeysAbout, AboutShowsTheDevicesTexts) {
  ScratchDir scratch("settings_about_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null 2>&1"));
  ASSERT_TRUE(platform::testing::CopyCompiledMap("--profile li", root + "/SDMMC/Map"));
  const std::string userDataBefore = UserDataDigest(dir);
  const std::string open = std::string(kToSettings) + "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\n";
  const struct {
    const char* name;
    const char* config;  // Config.xml groups
    const char* module;
    const char* serial;
  } cases[] = {
      {"chinese", "", "0", "CV20261213"},
      {"english", "\t<System>\n\t\t<Language>1</Language>\n\t</System>\n", "0", "CV20261213"},
      {"beidou", "", "2", "CV2026121300000000000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTextFile(root + "/ResidentFlash/UserData/Config/Config.xml",
                  std::string("<config version=\"1.0\">\n") + c.config + "</config>\n");
    WriteTextFile(root + "/Drivers/BKL1.txt",
                  std::string("Level=7\nMaxLevel=10\nGnssModule=") + c.module + "\nDeviceType=1\n");
    WriteTextFile(root + "/APP/SN.txt", c.serial);
    const std::string script = open + "wait 500\nshot " + c.name + "\npress F7\n";
    EXPECT_EQ(RunProgram(dir, WithShots(script, dir, "about")), 0);
    MatchShots(dir, "about", script);
  }
  EXPECT_EQ(UserDataDigest(dir), userDataBefore);
}

}  // namespace

namespace {

// On a multi-system receiver (module kind 2 from the backlight driver) the
// GPS-mode list has six entries; "GPS+GLONASS" is stored as its index and,
// since the start-up keeps this receiver's mode, shown again after a boot.
TEST(SettingsKeysSystem, MultiSystemReceiverKeepsItsModeAcrossABoot) {
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("settings_multi_");
  const std::string dir = scratch;
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));
  WriteTextFile(dir + "/device/Drivers/BKL1.txt", "Level=7\nMaxLevel=10\nGnssModule=2\nDeviceType=1\n");
  const std::string script = std::string(kToSettings) +
                             "press RETURN\nwait 500\npress RETURN\nwait 300\nshot six\npress UP\npress RETURN\n"
                             "wait 300\npress F3\nwait 300\npress F7\n";
  EXPECT_EQ(RunProgram(dir, WithShots(script, dir, "multi")), 0);
  MatchShots(dir, "multi", script);
  EXPECT_EQ(Stored(dir, "System/GPSMode"), "1");
  const std::string again = std::string(kToSettings) + "press RETURN\nwait 500\nshot again\npress F7\n";
  EXPECT_EQ(RunProgram(dir, WithShots(again, dir, "multi")), 0);
  MatchShots(dir, "multi", again);
  EXPECT_EQ(Stored(dir, "System/GPSMode"), "1");
}

}  // namespace

namespace {

// The map settings screen from the browse map's menu (its last entry) on
// the demo device with its map set, the receiver parked at the drive's
// first fix so the map stays put.  Left without a change the map is drawn
// as before, pixel for pixel; a detail level chosen (the finest to the
// coarsest) is handed to the map engine, and the same place is drawn
// otherwise.  The level is stored, and a new boot draws the place at it.
// The comparisons leave out the status row and the data cells beneath
// the map, which repaint with each replayed epoch.
TEST(SettingsKeysMap, DetailChangeRedrawsTheBrowseMapAndNoChangeKeepsIt) {
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("settings_map_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  std::ifstream drive(kSource + "/program/demo/vaduz-drive.nmea");
  std::string epoch, line;
  for (int i = 0; i < 3 && std::getline(drive, line); ++i) epoch += line + "\n";
  WriteTextFile(dir + "/device/SDMMC/vaduz-drive.nmea", epoch);

  const std::string settings = "press F4\nwait 300\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\n"
                               "press DOWN\npress RETURN\nwait 500\n";
  const std::string script = "wait 3000\npress F3\nwait 2000\nshot before\n" + settings +
                             "shot settings\npress F3\nwait 2000\nshot kept\n" + settings +
                             "press DOWN\npress RETURN\npress DOWN\npress DOWN\npress RETURN\nwait 300\n"
                             "shot coarsest\npress F3\nwait 2000\nshot after\npress F7\n";
  ASSERT_EQ(RunProgram(dir, programtest::WithShots(script, dir, "map")), 0) << "power-off";
  auto outside = [](int, int y) { return y < 26 || y >= 222; };
  for (const std::string& shot : programtest::ShotNames(script))
    ExpectMatchesGolden(dir + "/map-" + shot + ".png", kData + "settings_map-" + shot + ".png", kOutput,
                        "settings_map-" + shot, outside);
  platform::Image before, kept, after;
  ASSERT_TRUE(ReadPng(dir + "/map-before.png", &before));
  ASSERT_TRUE(ReadPng(dir + "/map-kept.png", &kept));
  ASSERT_TRUE(ReadPng(dir + "/map-after.png", &after));
  EXPECT_EQ(Mismatches(before, kept, 0, outside), 0) << "left without a change";
  EXPECT_GT(Mismatches(before, after, 0, outside), 0) << "the coarsest detail draws the same map";
  EXPECT_EQ(Stored(dir, "MapSet/MapDetail"), "2");

  const std::string again = "wait 3000\npress F3\nwait 2000\nshot boot\npress F7\n";
  ASSERT_EQ(RunProgram(dir, programtest::WithShots(again, dir, "map")), 0);
  platform::Image boot;
  ASSERT_TRUE(ReadPng(dir + "/map-boot.png", &boot));
  EXPECT_EQ(Mismatches(after, boot, 0, outside), 0) << "the stored detail at boot";
}

}  // namespace

namespace {

// One fix, as the receiver's NMEA, at lat/lon in degrees (north, east).
std::string OneFix(double lat, double lon) {
  auto sentence = [](const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\n", sum);
    return "$" + body + tail;
  };
  char where[64];
  std::snprintf(where, sizeof where, "%02d%08.5f,N,%03d%08.5f,E", static_cast<int>(lat),
                (lat - static_cast<int>(lat)) * 60.0, static_cast<int>(lon),
                (lon - static_cast<int>(lon)) * 60.0);
  return sentence(std::string("GPRMC,080000.00,A,") + where + ",0.00,0.0,020626,,,A") +
         sentence(std::string("GPGGA,080000.00,") + where + ",1,09,0.9,400.0,M,48.0,M,,") +
         sentence("GPGSA,A,3,02,05,09,12,15,18,21,25,29,,,,1.8,0.9,1.5");
}

// The additional maps are the demo device's two terrain files, which lie
// at their elevation models' true places (Tennessee and Luxembourg), none
// over the Liechtenstein map: the receiver is parked at one fix inside the
// Luxembourg model, where only the terrain layer draws.  Unset at first
// (no stored count), both are checked in the map settings and drawn once
// the browse page is back; unchecked, the page is as bare as at first;
// checked again, it is the terrain page again, pixel for pixel.  The
// choice is stored, and a new boot draws the terrain at once.
TEST(SettingsKeysMap, AdditionalMapsToggledAreDrawnOrHiddenOnLeaving) {
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("settings_extra_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  ASSERT_TRUE(std::filesystem::exists(dir + "/device/ResidentFlash/additionmap/elev.mimg"));
  WriteTextFile(dir + "/device/SDMMC/vaduz-drive.nmea", OneFix(49.8, 6.1));

  // Map settings from the browse map's menu; then both check boxes toggled.
  const std::string toggle =
      "press F4\nwait 300\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\n"
      "press DOWN\npress RETURN\nwait 500\npress DOWN\npress DOWN\npress RETURN\n"
      "press DOWN\npress RETURN\nwait 300\n";
  // The browse page seven steps out, where the relief images are drawn
  // (closer in, only the contour lines are).
  std::string out = "wait 3000\npress F3\nwait 2000\n";
  for (int i = 0; i < 7; ++i) out += "press F2\nwait 500\n";
  const std::string script = out + "wait 2000\nshot bare\n" + toggle +
                             "shot checked\npress F3\nwait 2000\nshot shown\n" + toggle +
                             "shot unchecked\npress F3\nwait 2000\nshot hidden\n" + toggle +
                             "press F3\nwait 2000\nshot again\npress F7\n";
  ASSERT_EQ(RunProgram(dir, programtest::WithShots(script, dir, "extra")), 0) << "power-off";
  auto outside = [](int, int y) { return y < 26 || y >= 222; };
  for (const std::string& shot : programtest::ShotNames(script))
    ExpectMatchesGolden(dir + "/extra-" + shot + ".png", kData + "settings_extra-" + shot + ".png", kOutput,
                        "settings_extra-" + shot, outside);
  platform::Image bare, shown, hidden, again;
  ASSERT_TRUE(ReadPng(dir + "/extra-bare.png", &bare));
  ASSERT_TRUE(ReadPng(dir + "/extra-shown.png", &shown));
  ASSERT_TRUE(ReadPng(dir + "/extra-hidden.png", &hidden));
  ASSERT_TRUE(ReadPng(dir + "/extra-again.png", &again));
  // The relief's grey shading over the hills around the fix, against the
  // map's plain background.
  auto shaded = [](const platform::Image& image) {
    int grey = 0;
    for (int y = 30; y < 218; y += 4)
      for (int x = 4; x < 236; x += 4) {
        const uint8_t* c = &image.rgba()[(static_cast<size_t>(y) * image.width() + x) * 4];
        const int r = c[0], g = c[1], b = c[2];
        if (std::abs(r - g) < 10 && std::abs(g - b) < 10 && r > 60 && r < 225) ++grey;
      }
    return grey;
  };
  EXPECT_LT(shaded(bare), 50) << "relief before it is checked";
  EXPECT_GT(shaded(shown), 1500) << "the checked relief is not drawn";
  EXPECT_LT(shaded(hidden), 50) << "the unchecked relief is still drawn";
  EXPECT_GT(Mismatches(bare, shown, 0, outside), 0) << "the checked terrain is not drawn";
  EXPECT_EQ(Mismatches(bare, hidden, 0, outside), 0) << "the unchecked terrain is still drawn";
  EXPECT_EQ(Mismatches(shown, again, 0, outside), 0) << "checked again, the terrain is drawn otherwise";
  EXPECT_EQ(Stored(dir, "MapSet/ExtraMapCount"), "2");
  EXPECT_EQ(Stored(dir, "MapSet/ExtraMapSelect0"), "1");
  EXPECT_EQ(Stored(dir, "MapSet/ExtraMapSelect1"), "1");

  const std::string boot = out + "wait 2000\nshot boot\npress F7\n";
  ASSERT_EQ(RunProgram(dir, programtest::WithShots(boot, dir, "extra")), 0);
  platform::Image booted;
  ASSERT_TRUE(ReadPng(dir + "/extra-boot.png", &booted));
  EXPECT_EQ(Mismatches(shown, booted, 0, outside), 0) << "the stored choice at boot";
}

}  // namespace

namespace {

// The "current" entries of the combo boxes of a texts dump, in order.
std::vector<int> ComboChoices(const std::string& json) {
  std::vector<int> out;
  const std::string kind = "\"kind\":\"combo\"";
  for (size_t at = json.find(kind); at != std::string::npos; at = json.find(kind, at + 1)) {
    const size_t end = json.find(kind, at + 1);
    const size_t cur = json.find("\"current\":", at);
    if (cur == std::string::npos || (end != std::string::npos && cur > end)) {
      out.push_back(-99);
      continue;
    }
    out.push_back(std::atoi(json.c_str() + cur + 10));
  }
  return out;
}

// What the user set on a settings screen is kept when the power key is the
// next key (no F3 first): the power-off stores the shown screen as leaving
// it does, and the next boot shows it.  In Chinese and in English.
TEST(SettingsKeysPowerOff, PowerKeyOnAScreenKeepsWhatWasSet) {
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  const struct {
    const char* name;
    const char* open;
    const char* walk;
    std::vector<std::pair<std::string, std::string>> stored;
    std::vector<int> choices;  // the screen's lists after the new boot
  } screens[] = {
      // Feet, then imperial (the keys of the report).
      {"unit", "press DOWN\npress DOWN\npress RETURN\n",
       "press RETURN\npress DOWN\npress RETURN\npress DOWN\npress RETURN\npress DOWN\npress DOWN\npress RETURN\n",
       {{"Unit/Altitudes", "1"}, {"Unit/DisSpeeds", "2"}},
       {1, 2, 0}},
      // Alarm and power sounds on.
      {"sound", "press DOWN\npress DOWN\npress RIGHT\npress RETURN\n",
       "press RETURN\npress UP\npress RETURN\npress DOWN\npress DOWN\npress RETURN\npress UP\npress RETURN\n",
       {{"Sound/Alarm", "1"}, {"Sound/Power", "1"}},
       {0, 1, 0}},
      // The datum panel open over the coordinate screen, its shift Dx
      // typed (the field opens on its last digit; Right wraps to the sign
      // and goes on to the digit after it, stepped up: 100000): stored as
      // the panel's closing stores it.
      {"coordinate", "press DOWN\npress RIGHT\npress RIGHT\npress RETURN\n",
       "press DOWN\npress DOWN\npress DOWN\npress RIGHT\npress RETURN\nwait 300\npress RETURN\npress RIGHT\n"
       "press RIGHT\npress UP\npress RETURN\n",
       {{"Cordinate_Base0/Dx", "100000.000000000"}},
       {}},
  };
  const struct {
    const char* name;
    const char* config;
  } languages[] = {{"chinese", ""}, {"english", "\t<System>\n\t\t<Language>1</Language>\n\t</System>\n"}};
  for (const auto& language : languages) {
    for (const auto& s : screens) {
      SCOPED_TRACE(std::string(language.name) + " " + s.name);
      ScratchDir scratch("settings_poweroff_");
      const std::string dir = scratch;
      const std::string config = dir + "/device/ResidentFlash/UserData/Config/Config.xml";
      std::filesystem::create_directories(dir + "/device/ResidentFlash/UserData/Config");
      WriteTextFile(config, std::string("<config version=\"1.0\">\n") + language.config + "</config>\n");
      ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));
      const std::string script = std::string(kToSettings) + s.open + "wait 500\n" + s.walk + "wait 300\npress F7\n";
      EXPECT_EQ(RunProgram(dir, script), 0) << "power-off";
      for (const auto& kv : s.stored) EXPECT_EQ(Stored(dir, kv.first), kv.second) << kv.first;

      const std::string again =
          std::string(kToSettings) + s.open + "wait 500\ntexts " + dir + "/again.json\npress F7\n";
      EXPECT_EQ(RunProgram(dir, again), 0);
      if (!s.choices.empty()) EXPECT_EQ(ComboChoices(ReadAll(dir + "/again.json")), s.choices);
      for (const auto& kv : s.stored) EXPECT_EQ(Stored(dir, kv.first), kv.second) << kv.first;
    }
  }
}

// Sends WM_DELETE_WINDOW to the X window given in hex or decimal, as a
// window manager's close button does (xdotool here has no such command).
const char kCloseWindowPy[] = R"(import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
e = ClientMessage()
e.type = 33
e.window = int(sys.argv[1], 0)
e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.format = 32
e.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
sent = x.XSendEvent(d, e.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
sys.exit(0 if sent else 1)
)";

// Closing the desktop window (the device's power) takes the power key's
// way: the units changed on the shown screen, without F3, are stored and
// the program ends as at F7.  Skipped where Xvfb cannot start.
TEST(SettingsKeysPowerOff, ClosingTheWindowKeepsWhatWasSet) {
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("settings_close_");
  const std::string dir = scratch;
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));
  const std::string gate = dir + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  // Feet, then imperial, as in the power-key test; the gate holds the
  // program once they are chosen.
  WriteTextFile(dir + "/keys.txt", std::string(kToSettings) +
                                       "press DOWN\npress DOWN\npress RETURN\nwait 500\n"
                                       "press RETURN\npress DOWN\npress RETURN\npress DOWN\npress RETURN\n"
                                       "press DOWN\npress DOWN\npress RETURN\nwait 300\nshot " + gate + "\n");
  WriteTextFile(dir + "/close.py", kCloseWindowPy);

  VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start: the window's close is not checked";
  Child program;
  std::string why;
  const std::string id =
      programtest::StartWindow(screen, program, kBin, dir + "/device", dir + "/keys.txt", {}, &why);
  ASSERT_FALSE(id.empty()) << why;
  ASSERT_TRUE(programtest::PassGate(gate, 180000, [&program] {
    int status = 0;
    return !program.Ended(&status);
  })) << "the program did not reach the end of its keys";
  ASSERT_TRUE(Shell(screen.Prefix() + "python3 " + dir + "/close.py " + id));
  EXPECT_EQ(program.Wait(60000), 0) << "the close powers off";
  EXPECT_EQ(Stored(dir, "Unit/Altitudes"), "1");
  EXPECT_EQ(Stored(dir, "Unit/DisSpeeds"), "2");
}

// A settings file trimmed by a save whose report the user has not seen (a
// foreign section far too large once saved: its apostrophes are written
// "&apos;"), the run ended by the power key, is told at the next boot in
// the start-up box of damaged files, once: the box's OK takes the report
// from the note it was kept in.
TEST(SettingsKeysPowerOff, TrimAtPowerOffIsToldAtTheNextBoot) {
  ScratchDir scratch("settings_trimnote_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null 2>&1"));
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  std::string text = ReadAll(config);
  const size_t end = text.rfind("</config>");
  ASSERT_NE(end, std::string::npos);
  text.insert(end, "\t<Notes>\n\t\t<n>" + std::string(200000, '\'') + "</n>\n\t</Notes>\n");
  WriteTextFile(config, text);
  const std::string note = root + "/APP/SaveReports.txt";

  // The power key at once: whatever box came is closed by it, unread.
  EXPECT_EQ(RunProgram(dir, "wait 300\npress F7\n"), 0);
  EXPECT_EQ(ReadAll(config).find("<Notes>"), std::string::npos) << "the foreign section went";
  EXPECT_NE(ReadAll(config).find("<Cordinate_Base2>"), std::string::npos) << "not one of the program's own";
  EXPECT_NE(ReadAll(note).find("Config.xml"), std::string::npos) << "the trim is noted";

  // The next boot shows it; OK takes it from the note.
  EXPECT_EQ(RunProgram(dir, "wait 2000\ntexts " + dir + "/second.json\npress RETURN\nwait 500\npress F7\n"), 0);
  const std::string shown = ReadAll(dir + "/second.json");
  EXPECT_NE(shown.find("\"kind\":\"messagebox\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("Config.xml"), std::string::npos) << shown;
  EXPECT_FALSE(std::filesystem::exists(note));

  // And not again.
  EXPECT_EQ(RunProgram(dir, "wait 2000\ntexts " + dir + "/third.json\npress F7\n"), 0);
  EXPECT_EQ(ReadAll(dir + "/third.json").find("\"kind\":\"messagebox\""), std::string::npos);
}

// A save that cannot be written is told.  The units changed on their
// screen, Config.xml then losing its write bit (at a gate: the boot before
// saves nothing it must tell) and F3: the box says the save failed, names
// the file, and the file keeps what it held.  In Chinese and in English.
TEST(SettingsKeysPowerOff, FailedSaveOnLeavingIsToldAtOnce) {
  const struct {
    const char* name;
    const char* config;
    const char* title;
  } languages[] = {{"chinese", "", "保存失败!"},
                   {"english", "\t<System>\n\t\t<Language>1</Language>\n\t</System>\n", "Save failed!"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.name);
    ScratchDir scratch("settings_savefail_");
    const std::string dir = scratch;
    const std::string config = dir + "/device/ResidentFlash/UserData/Config/Config.xml";
    std::filesystem::create_directories(dir + "/device/ResidentFlash/UserData/Config");
    WriteTextFile(config, std::string("<config version=\"1.0\">\n") + language.config + "</config>\n");
    ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));
    // The program waits at the first gate while the file loses its write
    // bit, and at the second until that is done.
    const std::string gate = dir + "/gate", resume = dir + "/resume";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(resume.c_str(), 0600), 0);
    const std::string told = "savefail-" + std::string(language.name) + "-told";
    WriteTextFile(dir + "/keys.txt", std::string(kToSettings) +
                                         "press DOWN\npress DOWN\npress RETURN\nwait 500\n"
                                         "press RETURN\npress DOWN\npress RETURN\nwait 300\nshot " + gate +
                                         "\nshot " + resume + "\n"
                                         "press F3\nwait 1000\nshot " + dir + "/" + told + ".png\ntexts " + dir +
                                         "/told.json\npress RETURN\nwait 300\npress F7\n");
    Child program;
    ASSERT_TRUE(program.Start({kBin + "/Corvane", "--device-root", dir + "/device", "--headless", "--manual-clock",
                               "--keys", dir + "/keys.txt"},
                              {"ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_TRUE(programtest::PassGate(gate, 180000, [&program] {
      int status = 0;
      return !program.Ended(&status);
    })) << "the program did not reach the change";
    const std::string before = ReadAll(config);
    std::filesystem::permissions(config, std::filesystem::perms::all, std::filesystem::perm_options::remove);
    std::filesystem::permissions(config, std::filesystem::perms::owner_read, std::filesystem::perm_options::add);
    ASSERT_TRUE(programtest::PassGate(resume, 60000, [&program] {
      int status = 0;
      return !program.Ended(&status);
    }));
    EXPECT_EQ(program.Wait(240000), 0) << "power-off";
    const std::string shown = ReadAll(dir + "/told.json");
    EXPECT_NE(shown.find("\"kind\":\"messagebox\""), std::string::npos) << shown;
    EXPECT_NE(shown.find(language.title), std::string::npos) << shown;
    EXPECT_NE(shown.find("Config.xml"), std::string::npos) << shown;
    EXPECT_EQ(ReadAll(config), before) << "the file keeps what it held";
    MatchShots(dir, "savefail-" + std::string(language.name), "shot told\n");
  }
}

// A save at power-off that fails is told at the next boot: by its own
// report when the note can be written, else, the note's place taken by a
// folder, as a save at power-off that may have failed.  Once seen, it is
// not told again.
TEST(SettingsKeysPowerOff, FailedPowerOffSaveIsToldAtTheNextBoot) {
  const struct {
    const char* name;
    const char* config;
    bool noteBlocked;
    const char* told;  // a word of the box's text
  } cases[] = {{"noted", "", false, "Config.xml"},
               {"unnoted", "", true, "关机时的保存可能失败"},
               {"unnoted-english", "\t<System>\n\t\t<Language>1</Language>\n\t</System>\n", true,
                "A save at power-off may have failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch("settings_offfail_");
    const std::string dir = scratch;
    const std::string config = dir + "/device/ResidentFlash/UserData/Config/Config.xml";
    std::filesystem::create_directories(dir + "/device/ResidentFlash/UserData/Config");
    WriteTextFile(config, std::string("<config version=\"1.0\">\n") + c.config + "</config>\n");
    ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));
    const std::string note = dir + "/device/APP/SaveReports.txt";
    if (c.noteBlocked) std::filesystem::create_directories(note);
    std::filesystem::permissions(config, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);

    // Whatever box the boot's own failed saves brought is closed, unread,
    // by the power key.
    EXPECT_EQ(RunProgram(dir, "wait 300\npress F7\n"), 0);
    std::filesystem::permissions(config, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);

    const std::string next = "savefail-" + std::string(c.name) + "-next";
    EXPECT_EQ(RunProgram(dir, "wait 2000\nshot " + dir + "/" + next + ".png\ntexts " + dir +
                                  "/next.json\npress RETURN\nwait 500\npress F7\n"),
              0);
    const std::string shown = ReadAll(dir + "/next.json");
    EXPECT_NE(shown.find("\"kind\":\"messagebox\""), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
    MatchShots(dir, "savefail-" + std::string(c.name), "shot next\n");

    EXPECT_EQ(RunProgram(dir, "wait 2000\ntexts " + dir + "/third.json\npress F7\n"), 0);
    EXPECT_EQ(ReadAll(dir + "/third.json").find("\"kind\":\"messagebox\""), std::string::npos) << "seen once";
  }
}

}  // namespace

namespace {

// The index, among the decimal fields of the shown parameter group, of the
// field that has the focus in a texts dump of the projection panel; -1
// when the focus is on no field (the projection list).
int FocusedField(const std::string& path) {
  const std::string text = ReadAll(path);
  if (text.empty()) return -2;
  int found = -1;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    if (!node.contains("children")) return;
    int field = 0;
    for (const auto& c : node["children"]) {
      if (c["kind"] == "decimal") {
        if (c.value("focused", false)) found = field;
        ++field;
      }
      walk(c);
    }
  };
  walk(nlohmann::json::parse(text));
  return found;
}

// The projection panel walked with Down, in the program: transverse
// Mercator, then (after the panel was closed with a field focused and
// opened again) Lambert with one and with two standard parallels.  Each
// Down goes to the next field, so the walk meets every field of the panel
// shown once, in order, and stays on the last; Up goes back to the list.
TEST(SettingsKeysCoordinate, DownWalksEveryFieldOfTheLambertAndTransverseMercatorPanels) {
  ScratchDir scratch("settings_coordwalk_");
  const std::string dir = scratch;
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + dir + "/device " + kBin + " >/dev/null 2>&1"));
  // The coordinate screen, its projected radio (transverse Mercator), the
  // projection panel.
  std::string script = std::string(kToSettings) +
                       "press DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\n"
                       "press DOWN\npress DOWN\npress RETURN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 300\n";
  const struct {
    const char* name;
    const char* choose;  // keys on the list (open) to the projection
    int fields;
  } panels[] = {{"tm", "", 5}, {"lambert1", "press UP\npress UP\npress UP\npress UP\n", 5},
                {"lambert2", "press DOWN\n", 6}};
  for (const auto& p : panels) {
    script += std::string("press RETURN\nwait 300\n") + p.choose + "press RETURN\nwait 300\n";
    for (int i = 0; i <= p.fields; ++i)
      script += "press DOWN\nwait 100\ntexts " + dir + "/" + p.name + "-down" + std::to_string(i) + ".json\n";
    for (int i = 0; i < p.fields; ++i)
      script += "press UP\nwait 100\ntexts " + dir + "/" + p.name + "-up" + std::to_string(i) + ".json\n";
    if (std::string(p.name) == "tm")  // closed with a field focused, opened again
      script += "press DOWN\npress DOWN\npress F3\nwait 300\npress RETURN\nwait 300\n";
  }
  ASSERT_EQ(RunProgram(dir, script + "press F3\npress F3\nwait 300\npress F7\n"), 0);
  for (const auto& p : panels) {
    SCOPED_TRACE(p.name);
    std::vector<int> down, up, want;
    for (int i = 0; i <= p.fields; ++i) {
      down.push_back(FocusedField(dir + "/" + p.name + "-down" + std::to_string(i) + ".json"));
      want.push_back(std::min(i, p.fields - 1));
    }
    EXPECT_EQ(down, want) << "each field once, in order, then the last stays";
    for (int i = 0; i < p.fields; ++i) up.push_back(FocusedField(dir + "/" + p.name + "-up" + std::to_string(i) + ".json"));
    want.clear();
    for (int i = p.fields - 2; i >= -1; --i) want.push_back(i);
    EXPECT_EQ(up, want) << "back the same way to the list";
  }
  const std::string config = dir + "/device/ResidentFlash/UserData/Config/Config.xml";
  EXPECT_EQ(Capture("xmllint --xpath 'string(/config/Cordinate_Base0/ProjectionType)' " + config), "4");
}

}  // namespace
