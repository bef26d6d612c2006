// The tool menu, the sensor and the tool screens in the running program, headless on
// the demo device (manual clock, the simulated sensors of the device tree),
// driven by keypad keys only: from the main menu's tools entry into the
// tool menu, into each screen, through its keys and menu, and back with F3.
// The shots match their committed goldens (the status bar's clock row left
// out); what a screen stores is read back from Config.xml with xmllint.
// The same keys in the desktop window (SDL2 under Xvfb) show the headless
// pictures.  A replayed drive moves the trip odometer by its length; a trip
// file that cannot be written is told at the next boot.  While
// a navigation to a waypoint runs, the compass's pointer (probed in the
// shot) points at the target's bearing shown beside it.  Driving on two
// courses a quarter apart turns the rose a quarter.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R CorvaneOutdoorScreens_keys
// A mismatch leaves the shot as <build>/test-output/outdoor_<name>_err.png
// with a difference picture beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TimeZoneTable.h"
#include "platform/Clock.h"
#include "platform/testing/Nmea.h"
#include "platform/testing/ProgramRun.h"
#include "../../../tests/DemoDevice.h"
#include "../../../tests/DesktopRun.h"
#include "../../../tests/ScreenTexts.h"
#include "../../../userscreens/tests/KeypadEntry.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/outdoor/screens/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

// Boot to the main menu, then its tools entry (second row, right).
const char kToTools[] = "wait 2000\npress DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\n";
// From the tool menu: the compass (first icon), the barometer (fourth),
// opened after 20 s of history, the dual coordinates (third).
const char kToCompass[] = "press RETURN\nwait 1000\n";
const char kToDualCoord[] = "press RIGHT\npress RIGHT\npress RETURN\nwait 1000\n";
const char kToBarometer[] = "wait 20000\npress DOWN\npress RETURN\nwait 1000\n";
// The trip computer (second icon), sun and moon (sixth), calculator
// (seventh).
const char kToTripComputer[] = "press RIGHT\npress RETURN\nwait 1000\n";
const char kToSunMoon[] = "press DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 1000\n";
const char kToCalculator[] = "press DOWN\npress DOWN\npress RETURN\nwait 1000\n";

struct Box {
  int left, top, right, bottom;
};

struct KeyScript {
  const char* name;
  const char* bkl1;  // the backlight driver's file ("": the device tree's)
  const char* cps1;  // the compass driver's file ("": the device tree's)
  std::string keys;  // after the tool menu is open
  std::vector<std::pair<std::string, std::string>> stored;  // Config.xml path, value after the run
  // Left out of the comparison besides the status bar: what the program's
  // own threads sample on real time (the trip statistics' speed, the
  // barometer's latest second and newest columns).
  std::vector<Box> live{};
  // Checks of the run's shots and texts beyond the goldens (their files are
  // <prefix>-NAME.png and <prefix>-NAME.json).
  void (*check)(const std::string& prefix) = nullptr;
  int language = 0;  // the interface's language (1 English)
};

const std::vector<Box> kSpeedField = {{4, 4, 118, 56}};

// From the compass back in the tool menu: the main menu's waypoint list,
// its menu's "导航" on the first waypoint (straight line to it, the
// navigation page opens), F3 to the main menu, its tools entry and the
// compass.  There the two fields become the course and the target's
// bearing (edit mode: Return opens a field's kinds at its own, Down steps),
// stored by F3; then the menu's first entry stops the navigation (the
// menu opens on the entry after it, so stopping is one key up).
const char kNavigatingCompass[] =
    "press F3\nwait 300\npress UP\npress LEFT\npress RETURN\nwait 500\npress F4\nwait 300\npress DOWN\n"
    "press DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 1000\npress F3\nwait 300\n"
    "press DOWN\npress RIGHT\npress RETURN\nwait 500\npress RETURN\nwait 1000\nshot navigating\n"
    "press F4\nwait 300\nshot navigating-menu\npress DOWN\npress RETURN\nwait 300\n"
    "press RETURN\nwait 300\npress DOWN\npress RETURN\nwait 300\npress RIGHT\npress RETURN\nwait 300\n"
    "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\n"
    "wait 300\npress F3\nwait 300\ntexts pointer\nshot pointer\npress F4\nwait 300\npress UP\npress RETURN\nwait 300\n"
    "shot stopped\npress F3\nwait 300\n";

// The pointer's tip: the black pixel of the rose's ring (40 to 110 pixels
// from its centre; the rose's own marks stay inside 40) farthest from the
// centre.  False when the ring holds no black pixel.
bool PointerTip(const std::string& shot, double& degrees, double& radius) {
  platform::Image img;
  if (!ReadPng(shot, &img)) return false;
  const int cx = 5 + 229 / 2, cy = 100 + 229 / 2;
  radius = 0;
  for (int y = 100; y < img.height(); ++y)
    for (int x = 5; x < 5 + 229; ++x) {
      const uint8_t* p = &img.rgba()[(static_cast<size_t>(y) * img.width() + x) * 4];
      if (p[0] > 40 || p[1] > 40 || p[2] > 40) continue;
      const double d = std::hypot(x - cx, y - cy);
      if (d < 40 || d > 110 || d <= radius) continue;
      radius = d;
      degrees = std::atan2(cy - y, x - cx) * 180 / M_PI;
    }
  return radius > 0;
}

// Whole degrees of a text such as "146°".
int ShownDegrees(const std::string& text) { return text.empty() ? -1000 : std::atoi(text.c_str()); }

// While navigating the pointer's tip lies at 0.7 of the rose's radius, at
// course − bearing + 90 degrees counter-clockwise from the x axis (straight
// up for a target ahead); the course and the bearing are the two fields'
// values.  After the stop the pointer is gone.
void CheckPointer(const std::string& prefix) {
  const std::vector<std::string> texts = programtest::ScreenTexts(prefix + "-pointer.json");
  const int course = ShownDegrees(programtest::TextAfter(texts, "航向"));
  const int bearing = ShownDegrees(programtest::TextAfter(texts, "目标方位角"));
  ASSERT_GE(course, 0) << "course";
  ASSERT_GE(bearing, 0) << "target bearing";
  double tip = 0, radius = 0;
  ASSERT_TRUE(PointerTip(prefix + "-pointer.png", tip, radius)) << "no pointer";
  EXPECT_NEAR(radius, static_cast<int>(114 * 0.7), 2);
  const double want = course - bearing + 90;
  EXPECT_NEAR(std::remainder(tip - want, 360.0), 0, 3) << "course " << course << ", bearing " << bearing;
  EXPECT_FALSE(PointerTip(prefix + "-stopped.png", tip, radius)) << "a pointer without a navigation";
}
// The trip computer's values below the titles of its eight fields.
const std::vector<Box> kTripValues = {{6, 50, 234, 87},   {6, 107, 234, 144}, {6, 164, 234, 201},
                                      {6, 221, 234, 258}, {6, 278, 234, 315}};
// The newest columns run from the reading's box to the time axis: on a
// loaded machine the sample of the last second may land in either column.
const std::vector<Box> kBaroLive = {{140, 60, 230, 80}, {40, 90, 236, 132}, {180, 26, 240, 320}};
// After a calibration the reading changes with the service's next sample.
const std::vector<Box> kBaroCalibrated = {{140, 60, 230, 80}, {40, 90, 236, 132}, {180, 26, 240, 320},
                                          {120, 30, 235, 60}};

// The calendar (fifth icon) over today's month, May 2012 typed into the
// year-month field, the day the leap month 4 begins, its schedule, an entry
// titled Hike on the text entry's keypad (ABC then abc) with the 5-minute
// reminder, saved (the calendar shows its mark and its line), opened again,
// moved to 10:00, saved and deleted.
std::string CalendarKeys() {
  keypadtest::KeypadEntry keypad;
  std::string title = "press F2\npress F2\n" + keypad.Type("H") + "press F1\n";
  title += keypad.Type("ike");
  std::string keys = "press DOWN\npress RIGHT\npress RETURN\nwait 500\nshot month\n";
  keys += "press F4\nwait 300\npress DOWN\npress RETURN\nwait 300\nshot input\n";
  keys += "press RETURN\npress RIGHT\npress RIGHT\npress DOWN\npress RIGHT\npress DOWN\npress DOWN\npress DOWN\n"
          "press DOWN\npress RIGHT\npress RIGHT\npress DOWN\npress RETURN\nwait 300\nshot may2012\n";
  for (int i = 0; i < 19; ++i) keys += "press RIGHT\n";
  keys += "wait 300\nshot leap\npress RETURN\nwait 500\nshot schedule\npress RETURN\nwait 500\nshot new\n";
  keys += "press DOWN\npress DOWN\npress RETURN\nwait 300\n" + title + "wait 300\nshot typing\npress F3\nwait 300\n";
  keys += "press DOWN\npress RETURN\nwait 300\npress DOWN\npress RETURN\nwait 300\nshot reminder\n";
  keys += "press DOWN\nwait 300\nshot remark\npress DOWN\npress RETURN\nwait 500\nshot saved\n";
  keys += "press F3\nwait 300\nshot marked\npress LEFT\nwait 300\nshot mark\npress RIGHT\npress RETURN\nwait 500\n";
  keys += "press RETURN\nwait 500\nshot reopened\npress DOWN\npress RETURN\npress UP\npress RETURN\nwait 300\n"
          "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 500\nshot edited\n";
  keys += "press F4\nwait 300\nshot menu\npress RETURN\nwait 300\nshot ask\npress LEFT\npress RETURN\nwait 300\nshot deleted\n";
  keys += "press F3\nwait 300\nshot marks\npress F3\nwait 300\nshot back\n";
  return keys;
}

// An entry typed for today at 09:02 (the replayed fixes set the clock to
// 08:00 UTC, 09:00 in the device's zone UTC+0 with its summer hour): no
// box a minute later; its reminder box once the clock has passed 09:02
// (the reminder looks every 3 s).
std::string ReminderKeys() {
  keypadtest::KeypadEntry keypad;
  std::string keys = "press DOWN\npress RIGHT\npress RETURN\nwait 500\npress RETURN\nwait 500\npress RETURN\n"
                     "wait 500\npress DOWN\npress RETURN\npress RIGHT\n";
  for (int i = 0; i < 9; ++i) keys += "press UP\n";
  keys += "press RIGHT\npress RIGHT\npress UP\npress UP\npress RETURN\npress DOWN\npress RETURN\nwait 300\n";
  keys += "press F2\npress F2\n" + keypad.Type("A") + "press F3\nwait 300\n";
  keys += "press DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 500\nshot entry\nwait 60000\nshot before\nwait 80000\nshot box\n";
  keys += "press RETURN\nwait 300\nshot closed\n";
  return keys;
}

// The calendar's menu and its year and month editor in English: opened on
// its plate, May 2012 typed (the grid whole after Return), then opened,
// edited and left by the back key.
std::string CalendarEditorKeys() {
  std::string keys = "press DOWN\npress RIGHT\npress RETURN\nwait 500\nshot month\n";
  keys += "press F4\nwait 300\nshot menu\npress DOWN\npress RETURN\nwait 300\nshot input\n";
  keys += "press RETURN\npress RIGHT\npress RIGHT\npress DOWN\npress RIGHT\npress DOWN\npress DOWN\npress DOWN\n"
          "press DOWN\npress RIGHT\npress RIGHT\npress DOWN\npress RETURN\nwait 300\nshot may2012\n";
  keys += "press F4\nwait 300\npress DOWN\npress RETURN\nwait 300\npress RETURN\npress UP\nwait 300\nshot editing\n";
  keys += "press F3\nwait 500\nshot closed\n";
  return keys;
}

const KeyScript kScripts[] = {
    {"toolmenu", "", "", "shot menu\npress DOWN\npress RIGHT\nwait 300\nshot moved\n", {}},
    {"toolmenu-reduced", "Level=7\nMaxLevel=10\nGnssModule=0\nDeviceType=6\n", "",
     "shot menu\npress DOWN\npress RETURN\nwait 500\nshot fourth\npress F3\nwait 300\nshot back\n", {}},
    // Four fields, two, edit mode with a kind chosen and stored by F3.
    {"compass", "", "Heading=90\ncalib=calib.txt\n",
     std::string(kToCompass) +
         "shot four\npress F4\nwait 300\nshot menu\npress RETURN\nwait 300\nshot two\npress F4\nwait 300\n"
         "press DOWN\npress RETURN\nwait 300\nshot edit\npress RETURN\nwait 300\nshot kinds\npress DOWN\n"
         "press RETURN\nwait 300\npress F3\nwait 300\nshot saved\npress F3\nwait 300\nshot back\n" +
         kNavigatingCompass,
     // Kinds 11, 17, 11, 12.
     {{"Compass/Hide2DataRect", "1"}, {"Compass/NavidataType", "202051851"}},
     kSpeedField,
     CheckPointer},
    // A calibration run from the compass screen's menu to its success box.
    {"compass-calibration", "", "",
     std::string(kToCompass) +
         "press F4\nwait 300\npress DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 500\nshot ready\n"
         "press RETURN\nwait 300\nshot started\nwait 20000\nshot result\npress RETURN\nwait 300\nshot done\n"
         "press F3\nwait 300\nshot back\n",
     {{"Compass/Calibration_x", "12"},
      {"Compass/Calibration_y", "-8"},
      {"Compass/Calibration_z", "30"},
      {"Compass/GsensorCali_Z", "0"}},
     kSpeedField},
    // The switch speed changed, the restore question declined, left with F3.
    {"compass-settings", "", "",
     std::string(kToCompass) +
         "press F4\nwait 300\npress DOWN\npress DOWN\npress RETURN\nwait 500\nshot loaded\npress RETURN\n"
         "press UP\npress RETURN\nwait 300\nshot changed\npress F4\nwait 300\npress RETURN\nwait 300\n"
         "shot question\npress F3\nwait 300\npress F3\nwait 300\nshot back\n",
     {{"CompassSwitch/SwitchSpeed", "110"}, {"CompassSwitch/SwitchTime", "5"}},
     kSpeedField},
    // Pressure, the cursor, the scale mode, height, the clear question.
    {"barometer", "", "",
     std::string(kToBarometer) +
         "shot pressure\npress LEFT\npress LEFT\npress LEFT\nwait 300\nshot cursor\npress UP\npress UP\n"
         "press F1\nwait 300\nshot scale\npress RETURN\npress F4\nwait 300\npress DOWN\npress DOWN\n"
         "press RETURN\nwait 300\nshot height\npress F4\nwait 300\npress DOWN\npress DOWN\npress DOWN\n"
         "press DOWN\npress RETURN\nwait 300\nshot clear\npress RETURN\nwait 300\npress F3\nwait 300\n"
         "shot back\n",
     {{"Barometer/barometermode", "680"}, {"Barometer/heightscale", "1"}, {"Barometer/timescale", "1"}},
     kBaroLive},
    // The replayed drive in the five rows, three epochs apart, and back;
    // the active reference stays the first.
    {"dualcoord", "", "",
     std::string(kToDualCoord) + "shot first\nwait 1000\nshot second\nwait 1000\nshot third\npress F3\nwait 300\n"
                                 "shot back\n",
     {{"Cordinate/Base", ""}, {"Cordinate_Base3/Unit", "1"}}},
    // The calibration dialogue both ways: GNSS altitude, then a typed one.
    {"barometer-calibration", "", "",
     std::string(kToBarometer) +
         "press F4\nwait 300\npress DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 500\nshot screen\n"
         "press DOWN\npress DOWN\npress RETURN\nwait 300\nshot known\npress RETURN\nwait 300\nshot gps\n"
         "press LEFT\npress RETURN\nwait 300\nshot gps-done\npress RETURN\nwait 300\npress RETURN\nwait 300\n"
         "press LEFT\npress RETURN\nwait 300\nshot entry\npress RETURN\npress UP\npress RETURN\nwait 300\n"
         "shot entered\npress F3\nwait 300\nshot back\n",
     {},
     kBaroCalibrated},
    // Sun and moon: today at the current position, then another position
    // taken from a waypoint picked in the list, the menu's "today".
    {"sun-moon", "", "",
     std::string(kToSunMoon) +
         "shot today\npress DOWN\npress RETURN\nwait 300\npress DOWN\npress RETURN\nwait 300\nshot other\n"
         "press DOWN\npress RETURN\nwait 1000\nshot list\npress RETURN\nwait 1000\nshot picked\n"
         "press F4\nwait 300\nshot menu\npress RETURN\nwait 300\nshot today-again\npress F3\nwait 300\n"
         "shot back\n",
     {{"Sunmoon/postype", "1"}, {"Sunmoon/xpos", "9.520988000"}}},
    // Calculator: 7 / 0 = shows its message, 3 replaces it, +/- negates.
    {"calculator", "", "",
     std::string(kToCalculator) +
         "shot start\npress DOWN\npress DOWN\npress RETURN\npress UP\npress RIGHT\npress RIGHT\npress RETURN\n"
         "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress LEFT\npress RETURN\npress RIGHT\npress RIGHT\n"
         "press RETURN\nwait 300\nshot error\npress LEFT\npress RETURN\npress UP\npress UP\npress UP\n"
         "press LEFT\npress RETURN\nwait 300\nshot negated\npress F3\nwait 300\nshot back\n",
     {}},
    // Trip computer after a minute of the demo drive: the first field's
    // kind changed in edit mode and stored by F3, then the reset answered
    // with OK (the box opens on Cancel).
    {"trip-computer", "", "",
     std::string(kToTripComputer) +
         "wait 60000\nshot drive\npress F4\nwait 300\npress RETURN\nwait 300\nshot edit\npress RETURN\n"
         "wait 300\nshot kinds\npress DOWN\npress RETURN\nwait 300\npress F3\nwait 300\nshot kind\npress F4\n"
         "wait 300\npress DOWN\npress RETURN\nwait 300\nshot question\npress LEFT\npress RETURN\nwait 1000\n"
         "shot reset\npress F3\nwait 300\nshot back\n",
     {{"TravelCalculator/NaviDataType", "506097522914230529"}},
     kTripValues},
    {"calendar", "", "", CalendarKeys(), {}},
    {"calendar-reminder", "", "", ReminderKeys(), {}},
    {"calendar-english", "", "", CalendarEditorKeys(), {}, {}, nullptr, 1},
};

std::string WithShots(const std::string& script, const std::string& dir, const std::string& name) {
  std::istringstream in(script);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("shot ", 0) == 0) line = "shot " + dir + "/" + name + "-" + line.substr(5) + ".png";
    // A bare texts name is the run's own; a path (a test's own file) stays.
    if (line.rfind("texts ", 0) == 0 && line.find('/') == std::string::npos)
      line = "texts " + dir + "/" + name + "-" + line.substr(6) + ".json";
    out += line + "\n";
  }
  return out;
}

std::vector<std::string> ShotNames(const std::string& script) {
  std::istringstream in(script);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("shot ", 0) == 0) names.push_back(line.substr(5));
  return names;
}

std::string Device(const std::string& dir, const KeyScript& s) {
  const std::string root = dir + "/device";
  if (!Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null 2>&1")) return "";
  if (*s.bkl1) WriteTextFile(root + "/Drivers/BKL1.txt", s.bkl1);
  if (*s.cps1) WriteTextFile(root + "/Drivers/CPS1.txt", s.cps1);
  if (s.language) programtest::UseLanguage(root, s.language);
  return root;
}

int RunProgram(const std::string& dir, const std::string& root, const std::string& script) {
  WriteTextFile(dir + "/keys.txt", script);
  Child program;
  if (!program.Start({kBin + "/Corvane", "--device-root", root, "--headless", "--manual-clock", "--keys",
                      dir + "/keys.txt"},
                     {"ASAN_OPTIONS=detect_leaks=0"}))
    return -1;
  return program.Wait(240000);
}

void PrintTo(const KeyScript& s, std::ostream* os) { *os << s.name; }

class OutdoorKeys : public ::testing::TestWithParam<KeyScript> {};

TEST_P(OutdoorKeys, ScreensMatchTheirGoldensAndStoreWhatTheyShow) {
  const KeyScript& s = GetParam();
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ScratchDir scratch("outdoor_keys_");
  const std::string dir = scratch;
  const std::string root = Device(dir, s);
  ASSERT_FALSE(root.empty());
  const std::string script = std::string(kToTools) + s.keys + "press F7\n";
  EXPECT_EQ(RunProgram(dir, root, WithShots(script, dir, s.name)), 0) << "power-off";
  auto skip = [&s](int x, int y) {
    if (y < 26) return true;
    for (const Box& b : s.live)
      if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
    return false;
  };
  for (const std::string& shot : ShotNames(script)) {
    const std::string name = std::string(s.name) + "-" + shot;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "outdoor_" + name + ".png", kOutput, "outdoor_" + name,
                        skip);
  }
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  for (const auto& kv : s.stored)
    EXPECT_EQ(Capture("xmllint --xpath 'string(/config/" + kv.first + ")' " + config), kv.second) << kv.first;
  if (s.check) s.check(dir + "/" + s.name);
}

INSTANTIATE_TEST_SUITE_P(Screens, OutdoorKeys, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<KeyScript>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) name += *p == '-' ? '_' : *p;
                           return name;
                         });

// Minutes after midnight of each "HH:MM" in the text, in order.
std::vector<int> ShownMinutes(const std::string& text) {
  std::vector<int> minutes;
  // A field's own text, not the boxes the dump says it was drawn in.
  const std::regex time("\"texts\":\\[\"([0-9]{2}):([0-9]{2})\"\\]");
  for (auto m = std::sregex_iterator(text.begin(), text.end(), time); m != std::sregex_iterator(); ++m)
    minutes.push_back(std::stoi((*m)[1]) * 60 + std::stoi((*m)[2]));
  return minutes;
}

// Sun and moon on a chosen day: the reference taken from a picked
// waypoint, the date button opens the calendar, F1 goes a month on and
// three Right a day each, Return takes the day.  The screen shows that
// date and the times of that day at the waypoint, which agree with an
// outside ephemeris (PyEphem with the horizon of the almanac's reference
// table) for the stored place and zone: the sun within 3 minutes, the moon
// within 6 (the shown minute is cut), 00:00 where the day has no event.
TEST(SunMoonChosenDate, TimesOfTheChosenDayAgreeWithAnOutsideEphemeris) {
  ASSERT_TRUE(Shell("command -v xmllint >/dev/null"));
  ASSERT_TRUE(Shell("/usr/bin/python3 -c 'import ephem' 2>/dev/null")) << "python3-ephem";
  ScratchDir scratch("sunmoon_date_");
  const std::string dir = scratch;
  const std::string root = Device(dir, KeyScript{"sun-moon-date", "", "", "", {}});
  ASSERT_FALSE(root.empty());
  const std::string keys = std::string(kToTools) + kToSunMoon +
                           "press DOWN\npress RETURN\nwait 300\npress DOWN\npress RETURN\nwait 300\n"
                           "press DOWN\npress RETURN\nwait 1000\npress RETURN\nwait 1000\n"
                           "press UP\npress UP\npress RETURN\nwait 500\nshot calendar\n"
                           "press F1\npress RIGHT\npress RIGHT\npress RIGHT\nwait 300\nshot day\n"
                           "press RETURN\nwait 500\nshot chosen\ntexts " + dir + "/chosen.json\npress F7\n";
  ASSERT_EQ(RunProgram(dir, root, WithShots(keys, dir, "sun-moon-date")), 0) << "power-off";
  for (const std::string& shot : ShotNames(keys)) {
    const std::string name = "sun-moon-date-" + shot;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "outdoor_" + name + ".png", kOutput, "outdoor_" + name,
                        [](int, int y) { return y < 26; });
  }
  std::ifstream in(dir + "/chosen.json");
  const std::string texts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The replayed drive's day is 2026-06-02.
  ASSERT_NE(texts.find("\"2026-07-05\""), std::string::npos) << texts;
  const std::vector<int> shown = ShownMinutes(texts);
  ASSERT_EQ(shown.size(), 4u) << texts;

  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  const std::string lon = Capture("xmllint --xpath 'string(/config/Sunmoon/xpos)' " + config);
  const std::string lat = Capture("xmllint --xpath 'string(/config/Sunmoon/ypos)' " + config);
  ASSERT_FALSE(lon.empty() || lat.empty());
  // The clock of the stored zone (none stored: the platform's UTC+0) on
  // that day, summer hour included, as the zone list names it.
  const std::string index = Capture("xmllint --xpath 'string(/config/Time/Zone)' " + config);
  TIME_ZONE_INFORMATION record{};
  ASSERT_TRUE(GetTimeZoneRecord(index.empty() ? 0 : std::stoi(index), record)) << index;
  const SYSTEMTIME noon{2026, 7, 0, 5, 12, 0, 0, 0};
  SYSTEMTIME local{};
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&record, &noon, &local));
  const int zone = (local.wDay - noon.wDay) * 24 + local.wHour - noon.wHour;
  std::istringstream ref(Capture("/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" + kSource +
                                 "/tools/sunmoon-reference'); from make_reference import events; "
                                 "print(*events(" + lat + ", " + lon + ", " + std::to_string(zone) +
                                 ", 2026, 7, 5))\""));
  double want[4];
  for (double& w : want) ref >> w;
  ASSERT_FALSE(ref.fail()) << "no reference times";
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const double band = i < 2 ? 3.0 : 6.0;
    if (want[i] < 0) {
      EXPECT_EQ(shown[static_cast<size_t>(i)], 0);
    } else if (want[i] > band && want[i] < 1440 - band) {
      EXPECT_NEAR(shown[static_cast<size_t>(i)], want[i], band);
    }
  }
}

// The demo drive's positions (degrees), one per epoch.
std::vector<std::pair<double, double>> DrivePoints() {
  std::ifstream in(kSource + "/program/demo/vaduz-drive.nmea");
  std::vector<std::pair<double, double>> points;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("$GPRMC,", 0) != 0) continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string part; std::getline(fields, part, ',');) f.push_back(part);
    const double lat = std::stod(f[3].substr(0, 2)) + std::stod(f[3].substr(2)) / 60;
    const double lon = std::stod(f[5].substr(0, 3)) + std::stod(f[5].substr(3)) / 60;
    points.emplace_back(f[4] == "S" ? -lat : lat, f[6] == "W" ? -lon : lon);
  }
  return points;
}

// Two minutes of the demo drive with the trip computer open move its
// odometer by the length of the drive's steps sampled meanwhile, measured
// on the ellipsoid by GeographicLib's GeodSolve, within 1 %.
TEST(TripComputerEndToEnd, OdometerFollowsTheReplayedDrive) {
  ASSERT_TRUE(Shell("command -v GeodSolve >/dev/null"));
  ScratchDir scratch("trip_drive_");
  const std::string dir = scratch;
  const std::string root = Device(dir, KeyScript{"trip", "", "", "", {}});
  ASSERT_FALSE(root.empty());
  std::filesystem::remove(root + "/APP/Corvane.tra");
  const std::string script = std::string(kToTools) + kToTripComputer + "wait 120000\nshot " + dir + "/trip.png\npress F7\n";
  ASSERT_EQ(RunProgram(dir, root, script), 0);
  std::ifstream trip(root + "/APP/Corvane.tra", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(trip)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 24u) << "the trip file is saved at power-off";
  double odometer = 0;
  int32_t moving = 0;
  std::memcpy(&odometer, bytes.data(), 8);
  std::memcpy(&moving, bytes.data() + 16, 4);
  // A sample a second, each moving one but the first adding the step from
  // the one before.
  const auto points = DrivePoints();
  ASSERT_GT(moving, 60);
  ASSERT_LT(static_cast<size_t>(moving), points.size()) << "still on the first lap";
  std::string steps;
  for (int i = 1; i < moving; ++i)
    steps += std::to_string(points[static_cast<size_t>(i - 1)].first) + " " +
             std::to_string(points[static_cast<size_t>(i - 1)].second) + " " +
             std::to_string(points[static_cast<size_t>(i)].first) + " " +
             std::to_string(points[static_cast<size_t>(i)].second) + "\n";
  WriteTextFile(dir + "/steps.txt", steps);
  std::istringstream lines(Capture("GeodSolve -i < " + dir + "/steps.txt"));
  double length = 0;
  int rows = 0;
  for (std::string line; std::getline(lines, line);) {
    double azi1, azi2, s12;
    std::istringstream(line) >> azi1 >> azi2 >> s12;
    length += s12;
    ++rows;
  }
  ASSERT_EQ(rows, moving - 1);
  EXPECT_NEAR(odometer, length, length * 0.01) << moving << " moving seconds";
}

// A trip file that cannot be written (its write bit taken) loses the
// power-off's figures; the next boot says so in the save-failure box,
// naming the file.
TEST(TripComputerEndToEnd, AnUnwritableTripFileIsToldAtTheNextBoot) {
  ScratchDir scratch("trip_unwritable_");
  const std::string dir = scratch;
  const std::string root = Device(dir, KeyScript{"trip", "", "", "", {}});
  ASSERT_FALSE(root.empty());
  const std::string trip = root + "/APP/Corvane.tra";
  const std::string zeros(24, '\0');
  WriteTextFile(trip, zeros);
  using std::filesystem::perms;
  std::filesystem::permissions(trip, perms::owner_write | perms::group_write | perms::others_write,
                               std::filesystem::perm_options::remove);
  ASSERT_EQ(RunProgram(dir, root, "wait 300\npress F7\n"), 0);
  EXPECT_EQ(ReadAll(trip), zeros);
  std::filesystem::permissions(trip, perms::owner_write, std::filesystem::perm_options::add);
  ASSERT_EQ(RunProgram(dir, root, "wait 2000\ntexts " + dir + "/told.json\npress RETURN\nwait 300\npress F7\n"), 0);
  const std::string shown = ReadAll(dir + "/told.json");
  EXPECT_NE(shown.find("\"kind\":\"messagebox\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("保存失败!"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\\\\APP\\\\Corvane.tra"), std::string::npos) << shown;
}

// A receiver driving at 40 km/h through Vaduz, on course 30° for the
// first half minute and 120° for the second, looping.
std::string TurningDrive() {
  std::string log;
  double lat = 47.14, lon = 9.52;
  for (int s = 0; s < 60; ++s) {
    const double course = s < 30 ? 30 : 120, step = 40 / 3.6;
    lat += step * std::cos(course * M_PI / 180) / 111320;
    lon += step * std::sin(course * M_PI / 180) / (111320 * std::cos(lat * M_PI / 180));
    char time[16], pos[64], body[160];
    std::snprintf(time, sizeof time, "08%02d%02d.00", s / 60, s % 60);
    std::snprintf(pos, sizeof pos, "%02d%08.5f,N,%03d%08.5f,E", static_cast<int>(lat),
                  (lat - static_cast<int>(lat)) * 60, static_cast<int>(lon), (lon - static_cast<int>(lon)) * 60);
    std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,%.2f,%.1f,020626,,,A", time, pos, 40 / 1.852, course);
    log += NmeaSentence(body);
    std::snprintf(body, sizeof body, "GPGGA,%s,%s,1,09,0.9,455.0,M,48.0,M,,", time, pos);
    log += NmeaSentence(body) + NmeaSentence("GPGSA,A,3,02,05,09,12,15,18,21,25,29,,,,1.8,0.9,1.5");
  }
  return log;
}

// How far picture b differs from picture a turned by quarter quarter turns
// counter-clockwise about the rose's middle: the share of the pixels of the
// ring 30 to 85 pixels from it (the rose's figures and marks, inside the
// lubber mark and the screen) that differ by more than 64 in a channel.
// The best of the middles a pixel apart is taken (the turn samples between
// pixels).
double RingMismatch(const platform::Image& a, const platform::Image& b, int quarter) {
  double best = 1;
  for (int ox = -1; ox <= 1; ++ox)
    for (int oy = -1; oy <= 1; ++oy) {
      const int cx = 5 + 229 / 2 + ox, cy = 100 + 229 / 2 + oy;
      int ring = 0, differ = 0;
      for (int dy = -85; dy <= 85; ++dy)
        for (int dx = -85; dx <= 85; ++dx) {
          const int r2 = dx * dx + dy * dy;
          if (r2 < 30 * 30 || r2 > 85 * 85) continue;
          // The pixel of a that a turn by `quarter` quarters brings here.
          int sx = dx, sy = dy;
          for (int q = 0; q < quarter; ++q) {
            const int t = sx;
            sx = -sy;
            sy = t;
          }
          const uint8_t* pa = &a.rgba()[(static_cast<size_t>(cy + sy) * a.width() + (cx + sx)) * 4];
          const uint8_t* pb = &b.rgba()[(static_cast<size_t>(cy + dy) * b.width() + (cx + dx)) * 4];
          ++ring;
          for (int c = 0; c < 3; ++c)
            if (std::abs(pa[c] - pb[c]) > 64) {
              ++differ;
              break;
            }
        }
      best = std::min(best, static_cast<double>(differ) / ring);
    }
  return best;
}

// The compass screen while driving shows the course on its rose: the shot
// on course 120° is the shot on course 30° turned a quarter counter-
// clockwise (east comes under the lubber mark where north was), within
// the turn's resampling, and matches neither the unturned picture nor the
// other quarter turn.  The course field reads each course.
TEST(CompassRose, TurnsWithTheCourse) {
  ScratchDir scratch("compass_rose_");
  const std::string dir = scratch;
  const std::string root = Device(dir, KeyScript{"compass-rose", "", "", "", {}});
  ASSERT_FALSE(root.empty());
  WriteTextFile(root + "/SDMMC/turning.nmea", TurningDrive());
  WriteTextFile(root + "/Drivers/serial.txt", "COM6=nmea-replay:\\SDMMC\\turning.nmea\n");
  const std::string script = std::string(kToTools) + kToCompass + "wait 10000\ntexts " + dir +
                             "/course30.json\nshot " + dir + "/course30.png\nwait 30000\ntexts " + dir +
                             "/course120.json\nshot " + dir + "/course120.png\npress F7\n";
  ASSERT_EQ(RunProgram(dir, root, script), 0) << "power-off";
  EXPECT_EQ(programtest::TextAfter(programtest::ScreenTexts(dir + "/course30.json"), "航向"), "30°");
  EXPECT_EQ(programtest::TextAfter(programtest::ScreenTexts(dir + "/course120.json"), "航向"), "120°");
  platform::Image at30, at120;
  ASSERT_TRUE(ReadPng(dir + "/course30.png", &at30));
  ASSERT_TRUE(ReadPng(dir + "/course120.png", &at120));
  const double turned = RingMismatch(at30, at120, 1);
  // Unturned or turned the wrong way, the pictures differ in about 6 % of
  // the ring; turned right, in none.
  EXPECT_LT(turned, 0.005);
  for (int quarter : {0, 3}) {
    SCOPED_TRACE(quarter);
    EXPECT_GT(RingMismatch(at30, at120, quarter), 0.03);
  }
}

}  // namespace

namespace {

// The same keys in the desktop window (SDL2 under Xvfb, grabbed with
// ImageMagick) show the headless pictures: the tool menu, the compass
// turned by its heading, its menu, two fields, the compass settings, the
// calculator with its message for a zero divisor, the calendar and a day's
// schedule, the dual coordinates.  Both runs stand on the manual clock
// after a first wait, so only the keys change the screen.  Skipped where
// Xvfb cannot start.
TEST(OutdoorKeysDesktop, WindowShowsTheHeadlessPictures) {
  ScratchDir scratch("outdoor_desktop_");
  const std::string dir = scratch;
  // Full backlight: the desktop window dims with the level.
  const KeyScript device = {"desktop", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n",
                            "Heading=90\ncalib=calib.txt\n", "", {}, {}};
  const std::string root = Device(dir, device);
  ASSERT_FALSE(root.empty());
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(root, fresh, std::filesystem::copy_options::recursive);

  const struct {
    const char* name;
    const char* script;
    int top;   // rows above are left out
    int right;  // columns from here are left out
  } steps[] = {{"tools", "press DOWN\npress RIGHT\npress RIGHT\npress RETURN\n", 106, 240},
               {"compass", "press RETURN\n", 106, 240},
               {"menu", "press F4\n", 106, 240},
               {"two", "press RETURN\n", 106, 240},
               {"settings", "press F4\npress DOWN\npress DOWN\npress RETURN\n", 106, 240},
               {"back", "press F3\n", 106, 240},
               {"dualcoord", "press F3\npress RIGHT\npress RIGHT\npress RETURN\n", 26, 65},
               {"dualcoord-back", "press F3\n", 26, 240},
               {"calculator", "press DOWN\npress DOWN\npress LEFT\npress LEFT\npress RETURN\n", 26, 240},
               {"calculator-error", "press DOWN\npress DOWN\npress RETURN\npress UP\npress RIGHT\npress RIGHT\npress RETURN\npress DOWN\n"
                "press DOWN\npress DOWN\npress DOWN\npress LEFT\npress RETURN\npress RIGHT\npress RIGHT\npress RETURN\n",
                26, 240},
               {"calendar", "press F3\npress UP\npress RIGHT\npress RETURN\n", 26, 240},
               {"calendar-next", "press F1\npress RIGHT\n", 26, 240},
               {"schedule", "press RETURN\n", 26, 240}};
  std::string script = "wait 3000\n";
  for (const auto& step : steps)
    script += std::string(step.script) + "wait 300\nshot " + dir + "/" + step.name + ".png\n";
  ASSERT_EQ(RunProgram(dir, root, script + "press F7\n"), 0);

  // The data fields and the dual coordinates' values show the receiver's
  // values, which the window's run reads at other moments; elsewhere the
  // status bar's clock.
  auto skipFor = [&](const std::string& shot) -> std::function<bool(int, int)> {
    for (const auto& step : steps)
      if (shot == dir + "/" + step.name + ".png")
        return [top = step.top, right = step.right](int x, int y) { return y < top || x >= right; };
    return nullptr;
  };
  programtest::ExpectWindowFollowsScript(script, kBin, fresh, dir, kOutput, "outdoor_desktop", false, {}, skipFor);
}

}  // namespace
