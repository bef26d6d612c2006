// The program end to end, headless on the demo device and the manual
// clock: the key script program/demo/demo.keys boots to the main menu,
// drives the navigation page and the browse page and powers off.  Every
// screenshot matches its committed golden; the exit status, the trace log
// and what shutdown keeps are checked.  A popup menu's footer reads as the
// menu key's hint in both languages.
//
// The goldens change on purpose when a screen or the data set changes;
// regenerate them with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R Corvane_e2e_tests
// A mismatch leaves the shot as <build>/test-output/corvane_<name>_err.png
// and a difference picture beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoDevice.h"
#include "platform/testing/ProgramRun.h"
#include "DesktopRun.h"
#include "ScreenTexts.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";
const char* const kShots[] = {"01-menu",  "02-navi",   "03-navi-in",     "04-navi-out",
                              "05-menu",  "06-browse", "07-browse-pan",  "08-back"};

using platform::testing::ReadAll;

bool MakeDevice(const std::string& dir) { return programtest::MakeDevice(dir); }

// Runs the program on the device with a key script; its exit status.
int RunProgram(const std::string& dir, const std::string& script) {
  WriteTextFile(dir + "/keys.txt", script);
  Child program;
  // The map engine is not shut down (its threads end with the process), so
  // the sanitizer's leak check would report its heap.
  if (!program.Start({kBin + "/Corvane", "--device-root", dir + "/device", "--headless", "--manual-clock", "--keys",
                      dir + "/keys.txt"},
                     {"ASAN_OPTIONS=detect_leaks=0"}))
    return -1;
  return program.Wait(240000);
}

// The demo key script with its shots written into dir.
std::string DemoScript(const std::string& dir) {
  std::istringstream in(ReadAll(kSource + "/program/demo/demo.keys"));
  std::string out;
  for (std::string line; std::getline(in, line);) out += (line.rfind("shot ", 0) == 0 ? "shot " + dir + "/" + line.substr(5) : line) + "\n";
  return out;
}

std::string XPath(const std::string& file, const std::string& path) {
  return Capture("xmllint --xpath 'string(" + path + ")' " + file);
}

// The drive's positions, degrees (latitude, longitude) of every RMC.
std::vector<std::pair<double, double>> DrivePositions() {
  std::vector<std::pair<double, double>> out;
  std::istringstream in(ReadAll(kSource + "/program/demo/vaduz-drive.nmea"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("$GPRMC", 0) != 0) continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
    const double lat = std::stod(f[3].substr(0, 2)) + std::stod(f[3].substr(2)) / 60;
    const double lon = std::stod(f[5].substr(0, 3)) + std::stod(f[5].substr(3)) / 60;
    out.emplace_back(lat, lon);
  }
  return out;
}

// The navigation page's speed cell shows the trip statistics' last sample,
// taken on their own thread once a second: on the manual clock it may be
// the fix of that second or of the one before, so its value is not
// compared.
bool SpeedValue(int x, int y) { return x < 120 && y >= 292; }

TEST(CorvaneEndToEnd, DemoKeysOnTheDemoDevice) {
  ScratchDir scratch("corvane_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDevice(dir));
  const std::string root = dir + "/device";

  EXPECT_EQ(RunProgram(dir, DemoScript(dir)), 0);  // power-off
  for (const char* name : kShots) {
    const bool navigation = std::string(name).find("navi") != std::string::npos;
    ExpectMatchesGolden(dir + "/" + name + ".png", kData + "corvane_" + name + ".png", kOutput,
                        std::string("corvane_") + name, navigation ? std::function<bool(int, int)>(SpeedValue) : nullptr);
  }

  // The trace log: a fresh device picks the first name; the start-up's
  // lines in order, and the closing line last.
  const std::string log = ReadAll(root + "/APP/Corvanelog.txt1");
  size_t at = 0;
  for (const char* line : {"Log is started on", "GetMainFrame", "SetDesignSize", "GetWndMng",
                           "pWndMng->AddWindow(WND_ID_SET)", "pWndMng->AddWindow(WND_ID_TOOL)",
                           "pWndMng->AddWindow(WND_ID_MAP)", "pWndMng->AddWindow(WND_ID_NAVIMAP)",
                           "pWndMng->AddWindow(WND_ID_EPHEMERIS)", "pWndMng->AddWindow(WND_ID_MAIN)"}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
  ASSERT_GE(log.size(), 14u);
  EXPECT_EQ(log.substr(log.size() - 14), "Log finished\r\n");

  // Shutdown keeps data: the last position (a double setting) is one of the
  // drive's fixes (within a metre: the hub keeps its display position), the trip statistics are written, the GPS mode of a
  // receiver of kind 0 is rewritten to 2 and screenshots are off.
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  ASSERT_TRUE(Shell("xmllint --noout " + config));
  const double lat = std::atof(XPath(config, "/config/GPSSection/LastPosX").c_str());
  const double lon = std::atof(XPath(config, "/config/GPSSection/LastPosY").c_str());
  bool onDrive = false;
  for (const auto& p : DrivePositions())
    onDrive = onDrive || (std::fabs(p.first - lat) < 1e-5 && std::fabs(p.second - lon) < 1e-5);
  EXPECT_TRUE(onDrive) << lat << " " << lon;
  EXPECT_GT(std::fabs(lat - 47.1522617), 1e-4) << "the last position is still the device's start position";
  EXPECT_EQ(XPath(config, "/config/System/GPSMode"), "2");
  EXPECT_EQ(XPath(config, "/config/Display/ScreenShot"), "0");
  EXPECT_TRUE(std::filesystem::exists(root + "/ResidentFlash/UserData/State/State.ini"));

  // The next boot starts from that position: without a receiver it keeps
  // it and stores it again unchanged.
  std::filesystem::remove(root + "/Drivers/serial.txt");
  EXPECT_EQ(RunProgram(dir, "wait 2000\npress F7\n"), 0);
  EXPECT_DOUBLE_EQ(std::atof(XPath(config, "/config/GPSSection/LastPosX").c_str()), lat);
  EXPECT_DOUBLE_EQ(std::atof(XPath(config, "/config/GPSSection/LastPosY").c_str()), lon);
  EXPECT_TRUE(std::filesystem::exists(root + "/APP/Corvanelog.txt2"));
}

// The same keys in a real SDL2 window on a private X server, typed by
// xdotool and grabbed with ImageMagick, show the headless pictures.  Both
// runs stand on the manual clock after a first wait, so only the keys
// change the screen.  The backlight driver's top level is the start-up's
// level 3 here, so the window is not dimmed.
TEST(CorvaneEndToEnd, DesktopWindowShowsTheHeadlessPictures) {
  ScratchDir scratch("corvane_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDevice(dir));
  const std::string root = dir + "/device";
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(root, fresh, std::filesystem::copy_options::recursive);

  // Each map page is shot a second of the clock after its keys, once its
  // first frame and zoom have settled: a shot right after the key would
  // catch the map's draw thread wherever the machine's load left it.
  const std::vector<programtest::WindowStep> steps = {
      {"menu", ""},
      {"navi", "press DOWN\npress RIGHT\npress RETURN\nwait 1000\n"},
      {"navi-in", "press F1\nwait 1000\n"},
      {"menu-again", "press F3\n"},
      {"browse", "press F3\nwait 1000\n"},
      {"browse-pan", "press LEFT\npress UP\npress F2\nwait 1000\n"}};
  ASSERT_EQ(RunProgram(dir, programtest::StepsScript(steps, dir) + "press F7\n"), 0);
  programtest::ExpectWindowShowsSteps(steps, kBin, fresh, dir, kOutput, "e2e_desktop",
                                      [](const std::string& shot) -> std::function<bool(int, int)> {
                                        if (shot.find("/navi") != std::string::npos) return SpeedValue;
                                        return nullptr;
                                      });
}

// In the desktop window, run as a user runs it (no key script, the real
// clock), English chosen on the system settings screen and the restart
// question answered OK bring the program back in its window, in English.
// The keys are typed with xdotool, each step's once the window shows that
// step's headless picture (the status bar left out); after the restart
// the same process (a second boot: its second trace log) shows its window
// again with the English main menu and, one step on, the English settings
// menu, whose headless texts read so.
TEST(CorvaneEndToEnd, LanguageChosenInTheWindowComesBackInIt) {
  ScratchDir scratch("corvane_language_");
  const std::string dir = scratch;
  ASSERT_TRUE(MakeDevice(dir));
  const std::string root = dir + "/device";
  // Nothing on the screens moves without a receiver; full backlight, so
  // the window is not dimmed.
  std::filesystem::remove(root + "/Drivers/serial.txt");
  WriteTextFile(root + "/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string fresh = dir + "/fresh";
  std::filesystem::copy(root, fresh, std::filesystem::copy_options::recursive);

  // The steps in Chinese up to the question (the main menu's settings
  // entry, the system screen, its language list, English), the keys that
  // answer it, then the steps after the new boot.
  const std::vector<programtest::WindowStep> chinese = {
      {"menu", ""},
      {"settings", "press DOWN\npress DOWN\npress RIGHT\npress RIGHT\npress RETURN\nwait 500\n"},
      {"system", "press RETURN\nwait 500\n"},
      {"languages", "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress RETURN\nwait 300\n"},
      {"question", "press DOWN\npress RETURN\nwait 300\n"}};
  const char kAnswer[] = "press LEFT\npress RETURN\n";
  const std::vector<programtest::WindowStep> english = {
      {"en-menu", ""}, {"en-settings", chinese[1].script}};
  ASSERT_EQ(RunProgram(dir, programtest::StepsScript(chinese, dir) + kAnswer + "wait 2000\npress F7\n"), 1)
      << "restart";
  ASSERT_EQ(RunProgram(dir, programtest::StepsScript(english, dir) + "texts " + dir + "/en-settings.json\n" +
                                "press F7\n"),
            0);
  const std::vector<std::string> texts = programtest::ScreenTexts(dir + "/en-settings.json");
  for (const char* name : {"System", "Interface", "Coordinates"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end()) << name << " in the English settings";

  VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start: the desktop window is not checked";
  Child program;
  std::string why;
  const std::string id = screen.StartWithWindow(
      program, {kBin + "/Corvane", "--device-root", fresh, "--desktop", "--scale", "1"},
      {"ASAN_OPTIONS=detect_leaks=0", "SDL_RENDER_DRIVER=software"}, "Corvane", 60000, &why);
  ASSERT_FALSE(id.empty()) << why;
  auto statusBar = [](int, int y) { return y < 26; };
  const std::string grab = dir + "/grab.png";
  // Types a step's keys and waits for the window to show its picture; a
  // step of the first boot keeps a window that differs.
  auto follow = [&](const std::string& window, const programtest::WindowStep& step) {
    SCOPED_TRACE(step.name);
    std::istringstream lines(step.script);
    for (std::string word, key; lines >> word;) {
      if (word == "wait") {
        lines >> key;
        continue;
      }
      ASSERT_EQ(word, "press");
      lines >> key;
      screen.PressKeys(window, programtest::XKeyName(key));
    }
    platform::Image want;
    ASSERT_TRUE(ReadPng(dir + "/" + step.name + ".png", &want));
    if (!screen.ShowsWhileRunning(program, window, want, grab, statusBar, 120000, &why)) {
      std::filesystem::create_directories(kOutput);
      std::filesystem::copy_file(grab, kOutput + "e2e_language_window_" + step.name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
      FAIL() << "the window does not show " << step.name << ": " << why;
    }
  };
  for (const auto& step : chinese) {
    follow(id, step);
    if (HasFatalFailure()) return;
  }
  screen.PressKeys(id, "Left Return");
  // The same process, started again in place, shows the English main menu
  // in a window of its own (X may give it the old window's id).
  platform::Image englishMenu;
  ASSERT_TRUE(ReadPng(dir + "/en-menu.png", &englishMenu));
  std::string again;
  const bool back = WaitFor(
      [&] {
        int status = 0;
        if (program.Ended(&status)) return true;
        again = Capture(screen.Prefix() + "xdotool search --onlyvisible --pid " + std::to_string(program.pid) +
                        " 2>/dev/null");
        again = again.substr(0, again.find('\n'));
        return !again.empty() && screen.Shows(again, englishMenu, grab, statusBar);
      },
      120000);
  int status = 0;
  ASSERT_FALSE(program.Ended(&status)) << "the program ended with " << status << " instead of starting again";
  if (!back) {
    std::filesystem::create_directories(kOutput);
    std::filesystem::copy_file(grab, kOutput + "e2e_language_window_en-menu.png",
                               std::filesystem::copy_options::overwrite_existing);
    FAIL() << "the window does not show the English main menu after the restart (window '" << again
           << "'); the display's windows:\n"
           << Capture(screen.Prefix() + "timeout 10 xwininfo -root -tree 2>&1 | head -40") << "\nthreads:\n"
           << Capture("gdb -p " + std::to_string(program.pid) +
                      " -batch -ex 'thread apply all bt' 2>/dev/null | grep -E '^(Thread|#)' | head -200");
  }
  EXPECT_TRUE(std::filesystem::exists(fresh + "/APP/Corvanelog.txt2")) << "a second boot's trace log";
  follow(again, english[1]);
  if (HasFatalFailure()) return;
  screen.PressKeys(again, "F7");
  EXPECT_EQ(program.Wait(60000), 0) << "F7 powers off";
  EXPECT_EQ(Capture("xmllint --xpath 'string(/config/System/Language)' " + fresh +
                    "/ResidentFlash/UserData/Config/Config.xml"),
            "1");
}

// The popup menu of the navigation page (three rows), opened from the
// main page in each language: its footer is no row but the menu key's hint,
// a dark bar across the whole box (the rows are light, 6 pixels in from its
// sides) with the key's light sign in its left third and the white
// caption beside it; the texts dump gives the caption as the menu's own,
// never as a row.  The menu key pressed in the menu goes to the main page.
TEST(CorvaneEndToEnd, PopupMenuFooterIsTheMenuKeysHintInBothLanguages) {
  for (int language : {0, 1}) {
    const std::string caption = language ? "Go to Main" : "进入主菜单";
    SCOPED_TRACE(caption);
    ScratchDir scratch("corvane_menufoot_");
    const std::string dir = scratch;
    ASSERT_TRUE(MakeDevice(dir));
    programtest::UseLanguage(dir + "/device", language);
    ASSERT_EQ(RunProgram(dir, "wait 3000\ntexts " + dir + "/boot.json\npress DOWN\npress RIGHT\npress RETURN\n"
                                  "wait 4000\npress F4\nwait 1500\nshot " + dir + "/menu.png\ntexts " + dir +
                                  "/menu.json\npress F4\nwait 1500\ntexts " + dir + "/after.json\npress F7\n"),
              0);

    const nlohmann::json dump = nlohmann::json::parse(ReadAll(dir + "/menu.json"));
    ASSERT_TRUE(dump.contains("menu")) << dump.dump();
    const nlohmann::json& menu = dump["menu"];
    EXPECT_EQ(menu["texts"], nlohmann::json::array({caption}));
    const nlohmann::json* list = programtest::FirstList(menu);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ((*list)["children"].size(), 3u) << menu.dump();
    for (const auto& row : (*list)["children"]) EXPECT_NE(row["texts"][0], caption);

    // The box of three rows: (3 + 1) rows' pitch high, in the middle.
    const int left = 24, right = 216, bottom = (320 - 120) / 2 + 120, top = bottom - 22;
    const int third = left + 6 + (right - left - 12) / 3;
    platform::Image shot;
    ASSERT_TRUE(ReadPng(dir + "/menu.png", &shot));
    auto rgb = [&](int x, int y) { return &shot.rgba()[(static_cast<size_t>(y) * shot.width() + x) * 4]; };
    auto dark = [&](int x, int y) { return std::max({rgb(x, y)[0], rgb(x, y)[1], rgb(x, y)[2]}) < 110; };
    auto light = [&](int x, int y) { return std::min({rgb(x, y)[0], rgb(x, y)[1], rgb(x, y)[2]}) > 190; };
    auto lightIn = [&](int x0, int x1) {
      int n = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = x0; x < x1; ++x) n += light(x, y);
      return n;
    };
    for (int x : {left, left + 3, right - 4, right - 1}) EXPECT_TRUE(dark(x, bottom - 3)) << "the footer's bar at " << x;
    const int secondRowTop = (320 - 120) / 2 + 6 + 30;
    EXPECT_TRUE(light(32, secondRowTop + 2)) << "a row";
    EXPECT_GT(lightIn(left + 6, third), 100) << "the menu key's sign";
    EXPECT_GT(lightIn(third, right - 6), 60) << "the white caption";

    const nlohmann::json after = nlohmann::json::parse(ReadAll(dir + "/after.json"));
    const nlohmann::json boot = nlohmann::json::parse(ReadAll(dir + "/boot.json"));
    EXPECT_FALSE(after.contains("menu"));
    EXPECT_EQ(after["texts"], boot["texts"]) << "the main page";
  }
}

// The endings the process reports: power-off 0, restart 1, the USB cable
// seen by the monitor 2; the device-type query reached the driver.
TEST(CorvaneEndToEnd, ExitStatusTellsTheEnding) {
  ScratchDir scratch("corvane_");
  const std::string dir = scratch;
  const std::string root = dir + "/device";
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null"));
  std::filesystem::remove(root + "/Drivers/serial.txt");
  EXPECT_EQ(RunProgram(dir, "wait 500\npress F7\n"), 0);
  EXPECT_EQ(RunProgram(dir, "wait 500\nquit 1\n"), 1);
  EXPECT_EQ(RunProgram(dir, "wait 500\nevent USB_PLUGIN_EVENT\nwait 3000\n"), 2);
  EXPECT_EQ(ReadAll(root + "/Drivers/requests.log").find("0x1049C3C") != std::string::npos, true);
}

// The release program allocates through jemalloc; the sanitizer build
// keeps the sanitizer's allocator.
TEST(CorvaneEndToEnd, Allocator) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string want = "system";
#else
  const std::string want = "jemalloc";
#endif
  EXPECT_EQ(Capture(kBin + "/Corvane --allocator"), want);
}

}  // namespace
