// The track screens in the running program, headless on the demo device
// with the manual clock and the receiver replaying the demo drive, so the
// live track grows: the main menu's track entry opens the manager;
// recording is switched off and the recording settings are changed and
// left with F3; Save runs the slices screen, whose menu saves the current
// slice; the saved track's row opens its settings, where it is recoloured,
// renamed on the text entry's keypad (letters and pinyin) and hidden, its
// Map button shows the live track alone in the recording colour, and OK
// writes it; Clear empties the live track; F7 powers off.
// Config.xml and the saved track's file are read back, and a second boot
// lists the track as it was left, exports it to the storage card and shows
// it on the map in its own colour.  Screenshots match their committed
// goldens (values that follow the drive's timing — gauge, times, counts,
// the time name — are left out of the comparison) and carry no
// placeholder of a missing text.  Both key scripts then run again in the
// real SDL2 window under Xvfb, on a copy of the device as it was before the
// first boot, and show the headless pictures.
//
// Regenerate the goldens with
//   CORVANE_UPDATE_GOLDEN=1 ctest -R TrackScreens_e2e_tests
// A mismatch leaves the shot as <build>/test-output/trk_<name>_err.png and a
// difference picture beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/DemoDevice.h"
#include "../../tests/DesktopRun.h"
#include "../../tests/ScreenTexts.h"
#include "KeypadEntry.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;
const std::string kData = kSource + "/program/userscreens/tests/data/";
const std::string kOutput = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";

int RunProgram(const std::string& dir, const std::string& script) {
  WriteTextFile(dir + "/keys.txt", script);
  Child program;
  if (!program.Start({kBin + "/Corvane", "--device-root", dir + "/device", "--headless", "--manual-clock",
                      "--keys", dir + "/keys.txt"},
                     {"ASAN_OPTIONS=detect_leaks=0"}))
    return -1;
  return program.Wait(240000);
}

// Rectangles (screen pixels) whose content follows the drive's timing.
struct Box {
  int left, top, right, bottom;
};

bool InBoxes(const std::vector<Box>& boxes, int x, int y) {
  for (const Box& b : boxes)
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
  return false;
}

// Whether every row top..bottom of the shot holds a pixel of colour rgb
// between columns left and right (the line of a track running down there).
bool LineThrough(const std::string& shot, int left, int right, int top, int bottom, const uint8_t (&rgb)[3]) {
  platform::Image image;
  if (!ReadPng(shot, &image)) return false;
  for (int y = top; y <= bottom; ++y) {
    bool found = false;
    for (int x = left; x <= right && !found; ++x) {
      const uint8_t* p = &image.rgba()[(static_cast<size_t>(y) * image.width() + x) * 4];
      found = p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2];
    }
    if (!found) return false;
  }
  return true;
}

std::string Step(const std::string& keys, const std::string& dir, const std::string& shot) {
  std::string s;
  for (size_t at = 0; at < keys.size();) {
    const size_t end = keys.find(' ', at);
    s += "press " + keys.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  s += "wait 600\n";
  if (!shot.empty()) s += "shot " + dir + "/" + shot + ".png\n";
  return s;
}

}  // namespace

// Parts of the screens that follow the drive's timing.
const std::vector<Box> kGauge = {{6, 68, 235, 90}};
const std::vector<Box> kSlices = {{6, 53, 235, 229}, {6, 232, 235, 309}};
// The map's strips, whose values follow the drive, and the newest part of
// the track near the map's centre: a fix more or less is recorded before
// recording stops, as the replay's second and the key meet (a fix at the
// drive's speed reaches from 113 to 185 at this scale).
const std::vector<Box> kMapStrips = {{0, 0, 240, 22}, {0, 222, 240, 320}, {100, 105, 150, 192}};

// The pixels of a shot (a name, or a path ending in name.png) that follow
// the drive's timing.
std::function<bool(int, int)> FollowsTheDrive(const std::string& shot) {
  static const std::map<std::string, std::vector<Box>> kTiming = {{"01-manager", kGauge},
                                                                  {"02-menu", kGauge},
                                                                  {"05-slices", kSlices},
                                                                  {"06-slices-menu", kSlices},
                                                                  {"07-manager-saved", kGauge},
                                                                  {"08-track", {{6, 46, 234, 210}}},
                                                                  {"09-track-colour", {{6, 46, 234, 210}}},
                                                                  {"09a-map-live", kMapStrips},
                                                                  {"10-manager-hidden", kGauge},
                                                                  {"11-clear-question", kGauge},
                                                                  {"15-map-shown", kMapStrips}};
  const std::string stem = std::filesystem::path(shot).stem().string();
  // The recording switch's and the row menu's shots show the gauge.
  if (stem.rfind("trk_keys-", 0) == 0 || stem.rfind("keys-", 0) == 0)
    return [](int x, int y) { return InBoxes(kGauge, x, y); };
  const auto it = kTiming.find(stem);
  if (it == kTiming.end()) return nullptr;
  const std::vector<Box>& boxes = it->second;
  return [&boxes](int x, int y) { return InBoxes(boxes, x, y); };
}

void ExpectShot(const std::string& dir, const std::string& name) {
  ExpectMatchesGolden(dir + "/" + name + ".png", kData + "trk_" + name + ".png", kOutput, "trk_" + name,
                      FollowsTheDrive(name));
}

namespace {

// The first boot's keys, shots into dir: recording, its settings, a slice
// saved, the track's settings, the map, Clear; F7.
std::string FirstScript(const std::string& dir) {
  // The saved track renamed Ridge营地 on the text entry's keypad: its time
  // name deleted, R in ABC (F2 twice from pinyin), idge in abc, 营地 by
  // pinyin (F1 from abc); back on the colour list.
  keypadtest::KeypadEntry keypad;
  std::string rename = "press UP\npress RETURN\nwait 300\n";
  rename += keypad.Delete(13) + "press F2\npress F2\n";
  rename += keypad.Type("R") + "press F1\n";
  rename += keypad.Type("idge") + "press F1\n";
  rename += keypad.Type("ying");
  rename += keypad.Choose(2);  // 营
  rename += keypad.Type("di");
  rename += keypad.Choose(0);  // 地
  rename += "press F3\nwait 300\npress DOWN\n";
  return "wait 4000\n" +
         Step("DOWN RETURN", dir, "01-manager") +  // the main menu's track entry; recording on
         Step("F4", dir, "02-menu") +              // settings disabled while recording
         Step("F3 RIGHT RETURN", dir, "") +        // recording off
         Step("F4 RETURN", dir, "03-settings") +   // the recording settings
         Step("DOWN RETURN DOWN DOWN DOWN DOWN RETURN", dir, "04-settings-red") +
         Step("F3", dir, "") +                                   // leaving saves
         Step("DOWN DOWN DOWN DOWN RETURN", dir, "05-slices") +  // Save: the slices screen
         Step("F4", dir, "06-slices-menu") + Step("RETURN", dir, "07-manager-saved") +  // save current
         Step("UP RETURN", dir, "08-track") +  // Up from Save: the last row, the new track's settings
         Step("UP UP RETURN DOWN DOWN RETURN", dir, "09-track-colour") + rename +
         // Hidden, then Map: the map at the track's start shows the live track
         // alone; F3 comes back to the Map button, OK.
         Step("DOWN RETURN DOWN RIGHT RETURN F1 F1 F1 F1 F1", dir, "09a-map-live") + Step("F3", dir, "") +
         Step("RIGHT RETURN", dir, "10-manager-hidden") +
         Step("DOWN DOWN DOWN DOWN RETURN", dir, "11-clear-question") +
         Step("LEFT RETURN", dir, "12-manager-cleared") + "press F7\n";
}

// The second boot's keys: the list, an export, the track shown on the map;
// F7.
std::string SecondScript(const std::string& dir) {
  return "wait 4000\n" + Step("DOWN RETURN", dir, "13-restart") +
         Step("DOWN F4 DOWN DOWN RETURN", dir, "14-exported") + Step("RETURN", dir, "") +
         // The row opened, shown, and Map: the saved track alone.
         Step("RETURN UP RETURN DOWN RIGHT RETURN F1 F1 F1 F1 F1", dir, "15-map-shown") + "press F7\n";
}

}  // namespace

TEST(TrackScreensEndToEnd, RecordSaveSliceRecolourClearAndRestart) {
  ScratchDir scratch("trk_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  // The backlight at full level: the window dims with the level, the
  // headless frame does not.  The window's device is a copy of this one.
  WriteTextFile(dir + "/device/Drivers/BKL1.txt", "Level=3\nMaxLevel=3\nGnssModule=0\nDeviceType=1\n");
  const std::string window = dir + "/window";
  std::filesystem::create_directories(window);
  std::filesystem::copy(dir + "/device", window + "/device", std::filesystem::copy_options::recursive);
  const std::string script = FirstScript(dir);
  EXPECT_EQ(RunProgram(dir, script), 0);
  ExpectShot(dir, "01-manager");
  ExpectShot(dir, "02-menu");
  ExpectShot(dir, "03-settings");
  ExpectShot(dir, "04-settings-red");
  ExpectShot(dir, "05-slices");
  ExpectShot(dir, "06-slices-menu");
  ExpectShot(dir, "07-manager-saved");
  ExpectShot(dir, "08-track");
  ExpectShot(dir, "09-track-colour");
  ExpectShot(dir, "09a-map-live");
  // The live track runs south from the map's centre, in the recording
  // settings' red; the line to the vehicle lies farther east.
  const uint8_t red[3] = {255, 0, 0}, brown[3] = {165, 40, 41};
  EXPECT_TRUE(LineThrough(dir + "/09a-map-live.png", 114, 134, 175, 205, red));
  ExpectShot(dir, "10-manager-hidden");
  ExpectShot(dir, "11-clear-question");
  ExpectShot(dir, "12-manager-cleared");

  const std::string device = dir + "/device";
  const std::string config = device + "/ResidentFlash/UserData/Config/Config.xml";
  auto key = [&](const std::string& k) {
    return Capture("xmllint --xpath 'string(//TrackSet/" + k + ")' " + config);
  };
  EXPECT_EQ(key("TrackSet_RecordOn"), "0");
  EXPECT_EQ(key("TrackSet_Color"), "255") << "red";
  // The saved slice: a time name, recoloured, hidden.
  const std::string saved = Capture("ls " + device + "/ResidentFlash/UserData/Track | grep '^T'");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.find('\n'), std::string::npos) << saved;
  const std::string file = device + "/ResidentFlash/UserData/Track/" + saved;
  const std::string head = "xmllint --xpath \"string(//*[local-name()='extensions']/*[local-name()='";
  EXPECT_EQ(Capture(head + "color'])\" " + file), "2763429") << "brown, two entries past red";
  EXPECT_EQ(Capture(head + "visible'])\" " + file), "0");
  EXPECT_EQ(Capture("xmllint --xpath \"string(//*[local-name()='trk']/*[local-name()='name'])\" " + file),
            "Ridge营地");
  EXPECT_EQ(Capture("stat -c %s " + device + "/APP/Log.dat"), "108") << "the live track cleared";

  // A second boot lists the track as it was left, recording off; its row
  // exported to the storage card, then shown on the map.
  const std::string before = ReadAll(file);
  EXPECT_EQ(RunProgram(dir, SecondScript(dir)), 0);
  ExpectShot(dir, "13-restart");
  ExpectShot(dir, "14-exported");
  ExpectShot(dir, "15-map-shown");
  // The saved track in its brown; the live track is gone.
  // The page shows the track's start under the centred cursor, where the
  // live track ran on the first boot.
  EXPECT_TRUE(LineThrough(dir + "/15-map-shown.png", 112, 134, 150, 184, brown));
  for (int y : {150, 167, 184}) EXPECT_FALSE(LineThrough(dir + "/15-map-shown.png", 112, 134, y, y, red)) << y;
  // Only the show flag was written.
  std::string shown = before;
  const size_t flag = shown.find("<visible>0</visible>");
  ASSERT_NE(flag, std::string::npos);
  shown.replace(flag, 20, "<visible>1</visible>");
  EXPECT_EQ(ReadAll(file), shown);
  EXPECT_EQ(Capture("stat -c %s " + device + "/APP/Log.dat"), "108") << "nothing recorded while off";
  const std::string exported = device + "/SDMMC/ExtTrack/" + saved;
  EXPECT_TRUE(Shell("xmllint --noout --nonet --schema " CORVANE_DATA_DIR "/schema/gpx10-track-head.xsd " + exported +
                    " 2>/dev/null"));
  const std::string count = "xmllint --xpath \"count(//*[local-name()='trkpt'])\" ";
  EXPECT_EQ(Capture(count + exported), Capture(count + file));
  EXPECT_EQ(Capture("xmllint --xpath \"string(//*[local-name()='trk']/*[local-name()='name'])\" " + exported),
            "Ridge营地");
  // Every exported point is a fix of the replayed drive, at its time.
  const std::string follows =
      Capture("/usr/bin/python3 " + kSource + "/program/userscreens/tests/gpx_follows_nmea.py " + exported +
              " " + device + "/SDMMC/vaduz-drive.nmea");
  EXPECT_EQ(follows.rfind("ok ", 0), 0u) << follows;
  EXPECT_NE(follows, "ok 0");

  // Both boots' keys, waits included, in the desktop window (SDL2 under
  // Xvfb, keys typed with xdotool at the clock's moments of the headless
  // run) on the copy: every shot equals the headless one.  Skipped where
  // Xvfb cannot start.
  if (HasFailure()) return;
  programtest::ExpectWindowFollowsScript(script, kBin, window + "/device", window, kOutput, "trk", false, {},
                                         FollowsTheDrive);
  if (HasFailure() || IsSkipped()) return;
  programtest::ExpectWindowFollowsScript(SecondScript(dir), kBin, window + "/device", window, kOutput, "trk",
                                         false, {}, FollowsTheDrive);
}

namespace {

// In both languages, on the demo device's three tracks: the recording
// switch Off by Right and Return, back On by Left, Up (which stays on On)
// and Return, each option drawn selected where the keys act; the first row's menu opens on its
// first enabled entry, drawn selected (Navigate while recording, its
// settings being disabled).
struct SwitchRun {
  const char* name;
  int language;  // 0 Chinese, 1 English
  const char* navigate;
};

void PrintTo(const SwitchRun& run, std::ostream* os) { *os << run.name; }

class TrackSwitchKeys : public testing::TestWithParam<SwitchRun> {};

// The recording switch's checked option in a texts dump, -1 without one.
int Checked(const std::string& path) {
  std::function<int(const nlohmann::json&)> walk = [&](const nlohmann::json& node) -> int {
    if (node.value("kind", "") == "radio-group") return node.value("current", -1);
    if (node.contains("children"))
      for (const auto& c : node["children"])
        if (const int found = walk(c); found >= 0) return found;
    return -1;
  };
  const std::string text = ReadAll(path);
  return text.empty() ? -1 : walk(nlohmann::json::parse(text));
}

TEST_P(TrackSwitchKeys, SwitchAndRowMenuActWhereTheyAreDrawnSelected) {
  const SwitchRun& run = GetParam();
  ScratchDir scratch(std::string("trk_keys_") + run.name + "_");
  const std::string dir = scratch;
  ASSERT_TRUE(programtest::MakeDevice(dir));
  programtest::UseLanguage(dir + "/device", run.language);
  const std::string shot = std::string("keys-") + run.name + "-";
  auto texts = [&](const std::string& name) { return "texts " + dir + "/" + name + ".json\n"; };
  const std::string script =
      "wait 4000\n" + Step("DOWN RETURN", dir, shot + "on") + texts("on") +
      Step("RIGHT RETURN", dir, shot + "off") + texts("off") + Step("LEFT", dir, shot + "on-selected") +
      Step("UP", dir, "") + Step("RETURN", dir, shot + "on-again") + texts("on-again") +
      Step("DOWN DOWN F4", dir, shot + "row-menu") + texts("row-menu") + Step("F3", dir, "") + "press F7\n";
  EXPECT_EQ(RunProgram(dir, script), 0);
  for (const char* name : {"on", "off", "on-selected", "on-again", "row-menu"}) ExpectShot(dir, shot + name);
  EXPECT_EQ(Checked(dir + "/on.json"), 0);
  EXPECT_EQ(Checked(dir + "/off.json"), 1);
  EXPECT_EQ(Checked(dir + "/on-again.json"), 0) << "Return on On switched the recording back on";
  EXPECT_EQ(Capture("xmllint --xpath 'string(//TrackSet/TrackSet_RecordOn)' " + dir +
                    "/device/ResidentFlash/UserData/Config/Config.xml"),
            "1");
  // The menu's list: the entry current, the one drawn selected, its text.
  const nlohmann::json dump = nlohmann::json::parse(ReadAll(dir + "/row-menu.json"));
  const nlohmann::json* menu = dump.contains("menu") ? programtest::FirstList(dump["menu"]) : nullptr;
  ASSERT_NE(menu, nullptr) << dump.dump();
  EXPECT_EQ(menu->value("current", -1), 1) << "the first enabled entry";
  EXPECT_EQ(menu->value("shown", -1), 1) << "drawn selected";
  ASSERT_TRUE(menu->contains("children") && (*menu)["children"].size() > 1) << menu->dump();
  EXPECT_EQ((*menu)["children"][1]["texts"][0].get<std::string>(), run.navigate);
}

INSTANTIATE_TEST_SUITE_P(Languages, TrackSwitchKeys,
                         testing::Values(SwitchRun{"zh", 0, "导航"}, SwitchRun{"en", 1, "Navigate"}),
                         [](const testing::TestParamInfo<SwitchRun>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
