// Factory restore: every group restore and the whole-device reset against
// the factory values written by hand below, read back from Config.xml with
// xmllint, starting from a file where every key holds another value; the
// keys of other groups, the map and compass-switch groups under the reset,
// and every other file of the device stay as they were; the reset's
// questions and receiver calls in their order through recording ports; a
// Config.xml the store could not read is left untouched.
#include "SettingsRestore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "CBaseWnd.h"
#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "CWndMng.h"
#include "Fixwell.h"
#include "platform/Clock.h"
#include "platform/Serial.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

using platform::testing::RunCommand;

// The path is relative to the device root. OtherFiles() compares it as text with each relative
// path it walks, so it has to be spelled exactly as std::filesystem prints it, with forward
// slashes.
const char kConfig[] = "ResidentFlash/UserData/Config/Config.xml";

// One element of Config.xml: its path below <config>, the factory value,
// the value the starting file holds, and the group restore that owns it
// ("" for keys no restore touches).
struct Key {
  // Written as Section/Name with a single slash. OtherConfig() cuts the path there, and OnDisk()
  // appends it to /config/ as an XPath step, so both parts must be valid element names.
  std::string path;
  // A decimal point in this text also picks the way of comparing: SameValue() takes 20.0 as a
  // number but 5 as exact text.
  std::string factory;
  std::string other;
  // Has to match a name passed to ExpectOnDisk(). An empty group is in none of those lists, so
  // such a key is always expected at its starting value.
  std::string group;
};

// Builds the table that both writes the starting file and judges the result. For the page keys the
// value is a position in the cycle and -1 means left out: the factory order is page 1 at 0 and
// page 18 at 1, while the starting file has all five pages in, from 0 to 4.
std::vector<Key> Keys() {
  std::vector<Key> keys = {
      {"System/GPSMode", "2", "1", "system"},
      {"System/DiffGPS", "1", "0", "system"},
      {"System/ExternPowerLose", "0", "1", "system"},
      {"System/BatteryType", "1", "0", "system"},
      {"System/Language", "0", "1", "system"},
      {"System/NaviType", "0", "1", "system"},
      {"System/RoadNaviChose", "-1", "-1", ""},
      {"Display/BackLightTime", "0", "3", "display"},
      {"Display/Screen", "0", "2", "display"},
      {"Display/ScreenShot", "0", "1", "display"},
      {"Display/BackLightLevel", "5", "5", ""},
      {"Interface/Mode", "0", "1", "interface"},
      {"Interface/Baud", "4", "2", "interface"},
      {"Alarm/Leave", "0", "1", "alarm"},
      {"Alarm/LeaveDis", "20.0", "55.5", "alarm"},
      {"Alarm/Closeto", "0", "1", "alarm"},
      {"Alarm/ClosetoDis", "20.0", "99.0", "alarm"},
      {"Alarm/Yaw", "0", "1", "alarm"},
      {"Alarm/YawDis", "20.0", "77.0", "alarm"},
      {"Alarm/GPS", "0", "1", "alarm"},
      {"Alarm/GPSOK", "0", "1", "alarm"},
      {"Alarm/GPSPOOR", "0", "1", "alarm"},
      {"Alarm/GPSNO", "0", "1", "alarm"},
      {"Alarm/Close", "1", "4", "alarm"},
      {"Alarm/Alarmpt", "0", "1", "alarm"},
      {"MapSet/MapDirection", "0", "1", "map"},
      {"MapSet/MapDetail", "0", "2", "map"},
      {"CompassSwitch/SwitchSpeed", "10", "30", "compass"},
      {"CompassSwitch/SwitchTime", "5", "9", "compass"},
      {"Time/Formate", "1", "0", "time"},
      {"Time/Zone", "8", "16", "time"},
      {"Cordinate/Base", "0", "2", "coordinate"},
      {"Unit/Altitudes", "0", "1", "unit"},
      {"Unit/DisSpeeds", "0", "2", "unit"},
      {"Unit/Area", "0", "3", "unit"},
      {"Sound/Alarm", "0", "1", "sound"},
      {"Sound/Key", "0", "1", "sound"},
      {"Sound/Power", "0", "1", "sound"},
      {"Input/Fuzzy", "0", "1", "input"},
      {"Input/PinYin", "1", "0", "input"},
      {"Input/English", "0", "1", "input"},
      {"Input/BiHua", "0", "1", "input"},
      {"Input/abc", "0", "1", "input"},
      {"Input/ABC", "0", "1", "input"},
      {"Input/NUM", "0", "1", "input"},
      {"Input/Language", "0", "1", "input"},
      {"Barometer/autocalib", "0", "1", "barometer"},
      {"Barometer/autogatherdata", "0", "1", "barometer"},
      {"Barometer/calibvalue", "0", "123", "barometer"},
      {"Barometer/timescale", "2", "2", ""},
      // The page cycle of the fake window manager's pages 16, 18, 27, 1, 28.
      {"PageOrder/Page16", "-1", "0", "pageorder"},
      {"PageOrder/Page18", "1", "3", "pageorder"},
      {"PageOrder/Page27", "-1", "1", "pageorder"},
      {"PageOrder/Page1", "0", "2", "pageorder"},
      {"PageOrder/Page28", "-1", "4", "pageorder"},
  };
  // These keys come long after the other Interface rows, yet land in the same element of the file,
  // because OtherConfig() gathers by section and not by row order.
  for (const char* s : {"GGA", "GSA", "GSV", "RMC", "VTG", "GLL", "ZDA", "TXT"})
    keys.push_back({std::string("Interface/") + s, "0", "1", "interface"});
  // One parameter of a coordinate base. The bases share the same names and factory values, so the
  // list is written once and multiplied below.
  struct Cord {
    const char* key;
    const char* factory;
    const char* other;
  };
  // The first five parameters are whole numbers and are compared as text. The others carry a
  // decimal point even when zero, so a store that writes 0.000000 for 0.0 still matches.
  const Cord cord[] = {{"Type", "0", "1"},
                       {"EllipsoidType", "0", "3"},
                       {"Unit", "0", "1"},
                       {"ProjectionType", "5", "7"},
                       {"North", "0", "1"},
                       {"NorthAngle", "0.0", "3.5"},
                       {"LongAxle", "6378137.0", "6378245.0"},
                       {"FlatRate", "298.2572236", "298.3"},
                       {"Dx", "0.0", "1.5"},
                       {"Dy", "0.0", "-2.5"},
                       {"Dz", "0.0", "3.5"},
                       {"Rx", "0.0", "0.25"},
                       {"Ry", "0.0", "0.5"},
                       {"Rz", "0.0", "0.75"},
                       {"K", "0.0", "1.1"},
                       {"Stand1", "0.0", "25.0"},
                       {"Stand2", "0.0", "47.0"},
                       {"CentralMeridian", "0.0", "117.0"},
                       {"LaitudeOrgin", "0.0", "10.0"},
                       {"East", "0.0", "500000.0"},
                       {"FalseNorth", "0.0", "-100.0"},
                       {"ScaleFactor", "0.0", "0.9996"}};
  // Gives 4 times 22 keys, for example Cordinate_Base2/Dx. All of them belong to the coordinate
  // group, so that restore is expected to reset the four bases together and not just the selected
  // one, which is 2 in the starting file.
  for (int base = 0; base < 4; ++base)
    for (const Cord& c : cord)
      keys.push_back(
          {"Cordinate_Base" + std::to_string(base) + "/" + c.key, c.factory, c.other, "coordinate"});
  return keys;
}

// The starting file: every key at its other value.
std::string OtherConfig(const std::vector<Key>& keys) {
  // The map collects the element lines of each section, and the vector beside it remembers the
  // order in which sections first appear, which a sorted map would lose.
  std::map<std::string, std::string> sections;
  std::vector<std::string> order;
  for (const Key& k : keys) {
    const std::string section = k.path.substr(0, k.path.find('/'));
    const std::string name = k.path.substr(k.path.find('/') + 1);
    // Has to come before the append below: operator[] creates the section, and after that count()
    // would no longer tell a new one.
    if (!sections.count(section)) order.push_back(section);
    sections[section] += "\t\t<" + name + ">" + k.other + "</" + name + ">\n";
  }
  std::string xml = "<config version=\"1.0\">\n";
  for (const std::string& s : order) xml += "\t<" + s + ">\n" + sections[s] + "\t</" + s + ">\n";
  return xml + "</config>\n";
}

// UTF-16LE with a byte-order mark and CR LF lines.
std::string Utf16(const std::string& ascii) {
  // The mark is the byte pair FF FE. Each character then becomes its own byte followed by a zero
  // byte, which is correct for ASCII input only.
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    // The length is given because a plain literal would end at the zero byte and leave half a
    // character. A line feed thus becomes 0D 00 0A 00.
    if (c == '\n') out += std::string("\r\0", 2);
    out += c;
    out += '\0';
  }
  return out;
}

// Compares a stored text with the expected one, by number where the expected text has a decimal
// point. Expected 20.0 accepts 20 or 20.000000, while expected 0 does not accept 0.0.
bool SameValue(const std::string& expected, const std::string& actual) {
  if (expected.find('.') == std::string::npos) return expected == actual;
  char* end = nullptr;
  const double a = std::strtod(actual.c_str(), &end);
  // When strtod finds no number it leaves end at the start of the text. Without that check a
  // missing element, read as an empty text, would count as 0 and pass for a factory value of 0.0.
  return end != actual.c_str() && std::abs(a - std::strtod(expected.c_str(), nullptr)) <= 1e-9;
}

// Stands in for the navigation session. Its restart is written into the same list as the port
// calls, so a test can check where the recalculation falls among them.
class FakeNavi : public INaviSession {
 public:
  bool IsStarted() override { return started; }
  int GetDestKind() override { return destKind; }
  int GetNaviType() override { return naviType; }
  void Restart() override { events->push_back("recalculate"); }
  bool started = false;
  int destKind = 0;
  int naviType = 0;
  // Owned by the ports. It has to be set before Restart() is called, and SetUp() does so.
  std::vector<std::string>* events = nullptr;
};

// Records every call in order; answers the questions from a queue.
class RecordingPorts : public IRestorePorts {
 public:
  // The text id is recorded before the answer is looked up, so a question nobody prepared an
  // answer for still shows in the events. Prepared answers are used up from the front, one for
  // each question.
  int Ask(int, int textId) override {
    events.push_back("ask " + std::to_string(textId));
    // With the queue empty the question counts as cancelled, so a test that sets no answers
    // triggers neither the restart nor the recalculation.
    if (answers.empty()) return MB_CANCEL_ANSWER;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  int RunningLanguage() override { return language; }
  void PostRestart() override { events.push_back("post 1086/1"); }
  INaviSession& Navigation() override { return navi; }
  void StartReceiver() override { events.push_back("GPSStart"); }
  void SetSbas(int on) override { events.push_back("SetSbas " + std::to_string(on)); }
  void SetLocationSystemMask(int mask) override { events.push_back("mask " + std::to_string(mask)); }
  int ModuleKind() override { return moduleKind; }
  void ApplyNmeaOutput() override { events.push_back("nmea"); }
  // Hands out a real window manager, so the page order restore works on the page list that SetUp()
  // filled and the reset test can read it back.
  CWndMng* WndMng() override { return &mng; }

  static constexpr int MB_CANCEL_ANSWER = 8;
  std::vector<std::string> events;
  std::vector<int> answers;
  int language = 0;
  int moduleKind = 0;
  FakeNavi navi;
  CWndMng mng;
};

class RestoreTest : public platform::testing::DeviceRootTest {
 protected:
  // Prepares the device files first and installs the ports last. Two languages are present and the
  // running one is 0, the same as the factory language, so a system restore asks nothing unless a
  // test changes that.
  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
    CControlCenter::ReleaseInstance();
    device_.Put("Drivers/BAT1.txt", "BatteryType=1\n");
    device_.Put("Drivers/KBD1.txt", "KeyClick=0\n");
    device_.Put("APP/Sys.ini", Utf16("[DefaultLanguage]\nLangID=0\n"));
    Languages(2);
    // User data no restore may touch.
    device_.Put("ResidentFlash/UserData/User.data", std::string("SQLite format 3\0 user points", 28));
    device_.Put("ResidentFlash/UserData/history.dat", std::string("\x01\x00\x02\x00history", 11));
    device_.Put("ResidentFlash/UserData/Track/Vaduz walk.trk", "track points");
    device_.Put("ResidentFlash/UserData/Track/live.log", "live track log");
    keys_ = Keys();
    device_.Put(kConfig, OtherConfig(keys_));
    // Joins both recorders into one list; otherwise the order of the recalculation against the
    // receiver calls could not be seen.
    ports_.navi.events = &ports_.events;
    // The same five pages as the PageOrder rows of Keys(). If one list changes, the other has to
    // follow.
    for (int type : {16, 18, 27, 1, 28}) ports_.mng.GetPages().push_back({type, nullptr, 1});
    SetRestorePorts(&ports_);
  }
  void TearDown() override {
    // The ports are a member of this fixture, so the pointer has to be withdrawn before the
    // fixture is destroyed.
    SetRestorePorts(nullptr);
    CControlCenter::ReleaseInstance();
    CDeviceControl::ReleaseInstance();
    platform::clock::Reset();
    DeviceRootTest::TearDown();
  }
  // Writes a language list of n entries, such as Language_0=l0.dll. A later call replaces the
  // file, which lets one test switch between one and two languages.
  void Languages(int n) {
    std::string ini = "[Language]\nLanguageID=0\n";
    for (int i = 0; i < n; ++i) ini += "Language_" + std::to_string(i) + "=l" + std::to_string(i) + ".dll\n";
    device_.Put("APP/Language/language.ini", Utf16(ini));
  }
  // Every file of the device but Config.xml, with its bytes.
  std::map<std::string, std::string> OtherFiles() {
    // Keyed by relative path, so comparing two snapshots catches a file that was added or removed
    // as well as one whose bytes changed.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(device_.root())) {
      if (!e.is_regular_file()) continue;
      const std::string rel = std::filesystem::relative(e.path(), device_.root()).string();
      // The simulated drivers' request log is the drivers' own.
      if (rel != kConfig && rel != "Drivers/requests.log") files[rel] = device_.Read(rel);
    }
    return files;
  }
  // The elements' texts on disk, read by xmllint in one run ("" for a
  // missing element; no factory value is empty).
  std::vector<std::string> OnDisk(const std::vector<std::string>& paths) {
    // Builds one expression for all paths. The empty first argument lets each path be added the
    // same way, with a leading comma: for Sound/Key it ends as concat('',
    // string(/config/Sound/Key), '|').
    std::string xpath = "concat(''";
    for (const std::string& p : paths) xpath += ", string(/config/" + p + "), '|'";
    xpath += ")";
    std::string out;
    // The expression stands in double quotes for the shell, which is why the XPath strings inside
    // use single ones.
    RunCommand("xmllint --xpath \"" + xpath + "\" '" + device_.Host(kConfig) + "'", &out);
    std::vector<std::string> values;
    size_t at = 0;
    // Takes the text before each bar, so an output of 5|4| gives 5 and 4, and the line end after
    // the last bar is dropped. A value that held a bar itself would shift all the following ones.
    for (size_t bar; (bar = out.find('|', at)) != std::string::npos; at = bar + 1)
      values.push_back(out.substr(at, bar - at));
    // If xmllint fails there are fewer values than paths. The gaps are filled with its output,
    // which keeps the index valid for the callers and puts the reason into the failure message.
    values.resize(paths.size(), "<xmllint failed: " + out + ">");
    return values;
  }
  std::string OnDisk(const std::string& path) { return OnDisk(std::vector<std::string>{path})[0]; }
  // Every key at its factory value when its group is restored, else at
  // its starting value.
  void ExpectOnDisk(const std::vector<std::string>& restored) {
    // Checks the whole table on each call, not just the restored groups, and this is how a restore
    // that writes into a foreign group is found.
    std::vector<std::string> paths;
    for (const Key& k : keys_) paths.push_back(k.path);
    const std::vector<std::string> got = OnDisk(paths);
    for (size_t i = 0; i < keys_.size(); ++i) {
      const Key& k = keys_[i];
      bool reset = false;
      for (const std::string& g : restored) reset = reset || g == k.group;
      const std::string& want = reset ? k.factory : k.other;
      // An EXPECT, so one run lists each key that is wrong instead of stopping at the first.
      EXPECT_TRUE(SameValue(want, got[i])) << k.path << ": want " << want << ", on disk " << got[i];
    }
  }

  std::vector<Key> keys_;
  RecordingPorts ports_;
};

TEST_F(RestoreTest, EachGroupRestoreWritesItsFactoryValuesAndNothingElse) {
  ASSERT_TRUE(platform::testing::HaveTool("xmllint"));
  // The restores are called through plain function pointers. The system restore takes an argument,
  // so a lambda without captures wraps it to fit the column.
  const struct {
    const char* group;
    int (*restore)();
  } groups[] = {
      {"display", &RestoreDisplayDefaults},
      {"interface", &RestoreInterfaceDefaults},
      {"alarm", &RestoreAlarmDefaults},
      {"time", &RestoreTimeDefaults},
      {"map", &RestoreMapDefaults},
      {"compass", &RestoreCompassSwitchDefaults},
      {"coordinate", &RestoreCoordinateDefaults},
      {"unit", &RestoreUnitDefaults},
      {"sound", &RestoreSoundDefaults},
      {"input", &RestoreInputDefaults},
      {"barometer", &RestoreBarometerDefaults},
      {"pageorder", &RestorePageOrderDefaults},
      {"system", [] { return RestoreSystemDefaults(1); }},
  };
  // One snapshot serves all the groups, because Config.xml, the file rewritten between them, is
  // not part of it.
  const std::map<std::string, std::string> before = OtherFiles();
  for (const auto& g : groups) {
    SCOPED_TRACE(g.group);
    // The store is released and the file written anew for each group. Otherwise the values reset
    // by the group before would still be at factory and fail the check for untouched keys.
    CControlCenter::ReleaseInstance();
    device_.Put(kConfig, OtherConfig(keys_));
    ports_.events.clear();
    // The page order restore reports success as 1, the others as 0, so a caller can't treat the
    // results alike.
    EXPECT_EQ(g.restore(), std::string(g.group) == "pageorder" ? 1 : 0) << "the save's result: 0 written";
    ExpectOnDisk({g.group});
    EXPECT_EQ(OtherFiles(), before) << "user data and other files untouched";
  }
}

TEST_F(RestoreTest, ResetRestoresAllButMapAndCompassSwitch) {
  ASSERT_TRUE(platform::testing::HaveTool("xmllint"));
  const std::map<std::string, std::string> before = OtherFiles();
  EXPECT_EQ(RestoreAllDefaults(), 0);
  // Map and compass are missing from this list on purpose, so their keys are expected at the
  // starting values, for example MapDirection 1 and SwitchSpeed 30.
  ExpectOnDisk({"system", "display", "interface", "alarm", "time", "coordinate", "unit", "sound", "input",
                "barometer", "pageorder"});
  EXPECT_EQ(OtherFiles(), before);
  // The page list itself: the main menu moved before the status page.
  std::vector<int> cycle;
  for (const CWndMng::Entry& e : ports_.mng.GetPages())
    if (e.inCycle) cycle.push_back(e.type);
  // All five pages were entered in the order 16, 18, 27, 1, 28. Only the two with a factory
  // position stay in the cycle, and page 1 has to stand before page 18.
  EXPECT_EQ(cycle, (std::vector<int>{1, 18}));
  // Coordinate base 0 is the active one afterwards.
  enCordinateBase base{};
  // Asks the store in memory, whereas the checks above read the disk. The starting file had base
  // 2.
  CControlCenter::Instance()->GetCordinateBase(base);
  EXPECT_EQ(static_cast<int>(base), 0);
}

TEST_F(RestoreTest, SystemDefaultsQuestionsAndReceiverInOrder) {
  // Each row gives the device and navigation state, the prepared answers and the exact list of
  // calls. Question 1450 is about the language and 1451 about the recalculation. The rows show
  // that 1451 needs a started session of type 1 with a destination of kind 1 or 2; kind 3 or type
  // 2 asks nothing.
  const struct Case {
    const char* legend;
    int languages, running, moduleKind;
    bool started;
    int destKind, naviType;
    // In the order the questions come: 1 is OK and 8 is Cancel.
    std::vector<int> answers;
    std::vector<std::string> events;
    // The starting file holds 1, so both 2 and 0 prove that the mode was written.
    const char* gpsMode;
    // The starting file holds 1. A 0 therefore means the default language was stored, and a 1 that
    // the key was left alone, as in the rows with one language.
    const char* language;  // System/Language on disk
  } cases[] = {
      {"two languages, another one running, OK: restart posted",
       2,
       1,
       0,
       false,
       0,
       0,
       {1},
       {"ask 1450", "post 1086/1", "GPSStart", "SetSbas 1"},
       "2",
       "0"},
      {"Cancel: no restart, the default language still stored",
       2,
       1,
       0,
       false,
       0,
       0,
       {8},
       {"ask 1450", "GPSStart", "SetSbas 1"},
       "2",
       "0"},
      {"the default language running: no question",
       2,
       0,
       0,
       false,
       0,
       0,
       {},
       {"GPSStart", "SetSbas 1"},
       "2",
       "0"},
      {"one language: no question and no language written",
       1,
       1,
       0,
       false,
       0,
       0,
       {},
       {"GPSStart", "SetSbas 1"},
       "2",
       "1"},
      {"road navigation to a route: recalculation asked, OK",
       1,
       0,
       0,
       true,
       2,
       1,
       {1},
       {"ask 1451", "recalculate", "GPSStart", "SetSbas 1"},
       "2",
       "1"},
      {"recalculation declined", 1, 0, 0, true, 1, 1, {8}, {"ask 1451", "GPSStart", "SetSbas 1"}, "2", "1"},
      {"navigation along a track: no question", 1, 0, 0, true, 3, 1, {}, {"GPSStart", "SetSbas 1"}, "2", "1"},
      {"straight-line navigator: no question", 1, 0, 0, true, 1, 2, {}, {"GPSStart", "SetSbas 1"}, "2", "1"},
      {"both questions, language first",
       2,
       1,
       0,
       true,
       1,
       1,
       {1, 1},
       {"ask 1450", "post 1086/1", "ask 1451", "recalculate", "GPSStart", "SetSbas 1"},
       "2",
       "0"},
      {"module kind 2: GPS mode 0 and the constellation mask 3",
       1,
       0,
       2,
       false,
       0,
       0,
       {},
       {"GPSStart", "SetSbas 1", "mask 3"},
       "0",
       "1"},
  };
  ASSERT_TRUE(platform::testing::HaveTool("xmllint"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CControlCenter::ReleaseInstance();
    device_.Put(kConfig, OtherConfig(keys_));
    Languages(c.languages);
    ports_.events.clear();
    ports_.answers = c.answers;
    ports_.language = c.running;
    ports_.moduleKind = c.moduleKind;
    ports_.navi.started = c.started;
    ports_.navi.destKind = c.destKind;
    ports_.navi.naviType = c.naviType;
    EXPECT_EQ(RestoreSystemDefaults(1), 0);
    // Compares the complete lists, so an extra call fails as much as a missing or misplaced one.
    // With both questions answered by OK, the post comes directly after 1450 and the recalculation
    // directly after 1451, and the receiver starts only then.
    EXPECT_EQ(ports_.events, c.events);
    EXPECT_EQ(OnDisk("System/GPSMode"), c.gpsMode);
    EXPECT_EQ(OnDisk("System/Language"), c.language);
    EXPECT_EQ(OnDisk("System/RoadNaviChose"), "-1") << "never touched";
  }
}

TEST_F(RestoreTest, ResetRunsTheSystemGroupFirstAndReappliesTheForwardingOnce) {
  EXPECT_EQ(RestoreAllDefaults(), 0);
  EXPECT_EQ(std::count(ports_.events.begin(), ports_.events.end(), "nmea"), 1)
      << "the interface restore re-applies the forwarding";
  // In the reset the system group comes first: its question and the
  // receiver restart before the forwarding of the interface group.
  ports_.events.clear();
  // The first reset already stored language 0, yet the question is expected again: it depends on
  // the language the program runs in, not on the stored one.
  ports_.language = 1;
  ports_.answers = {1};
  EXPECT_EQ(RestoreAllDefaults(), 0);
  EXPECT_EQ(ports_.events,
            (std::vector<std::string>{"ask 1450", "post 1086/1", "GPSStart", "SetSbas 1", "nmea"}));
}

TEST_F(RestoreTest, DamagedConfigKeptAsideStaysUntouched) {
  // Cut off in the middle of an element, so no closing tag follows and the text is not well-formed
  // XML.
  const std::string broken = "<config version=\"1.0\">\n\t<Display>\n\t\t<BackLightTime>3";
  device_.Put(kConfig, broken);
  // Three restores run in a row on purpose. Only the first meets the damaged file; the later ones
  // must neither make a second copy nor overwrite the one kept.
  EXPECT_EQ(RestoreAllDefaults(), 0) << "the reset runs on a fresh file";
  EXPECT_EQ(RestoreDisplayDefaults(), 0);
  EXPECT_EQ(RestoreSystemDefaults(1), 0);
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(device_.Host("ResidentFlash/UserData/Config"))) {
    const std::string name = e.path().filename().string();
    // Anything else in the directory counts as a kept copy. Its name is not fixed here, only its
    // content and that there is exactly one.
    if (name == "Config.xml") continue;
    EXPECT_EQ(device_.Read("ResidentFlash/UserData/Config/" + name), broken) << name;
    ++kept;
  }
  EXPECT_EQ(kept, 1) << "the damaged file kept aside once, byte for byte";
  // The program goes on with the defaults.
  EXPECT_EQ(OnDisk("Display/BackLightTime"), "0");
}

TEST_F(RestoreTest, ScreensRestoreTheirOwnGroup) {
  const struct {
    int type;
    int (*restore)();
  } table[] = {
      {28, &RestoreAllDefaults},       {30, &RestoreDisplayDefaults}, {31, &RestoreInterfaceDefaults},
      {32, &RestoreAlarmDefaults},     {33, &RestoreTimeDefaults},    {34, &RestoreCoordinateDefaults},
      {35, &RestoreUnitDefaults},      {36, &RestoreSoundDefaults},   {37, &RestoreInputDefaults},
      {39, &RestoreBarometerDefaults}, {43, &RestoreMapDefaults},     {44, &RestoreCompassSwitchDefaults}};
  // Compares the function addresses, so a screen wired to another group's restore fails even if
  // both would return 0.
  for (const auto& row : table) EXPECT_EQ(RestoreOfWndType(row.type), row.restore) << row.type;
  // Type 29 is checked apart, since the table can only hold restores of the plain form. It is
  // enough here that there is one and that it reports 0 when run.
  ASSERT_NE(RestoreOfWndType(29), nullptr);
  for (int type : {1, 27, 38, 40, 41, 42, 45}) EXPECT_EQ(RestoreOfWndType(type), nullptr) << type;
  // The system screen's restore saves.
  EXPECT_EQ(RestoreOfWndType(29)(), 0);
}

// The system restore starts the receiver that already runs: the second
// GPSStart through the receiver library succeeds without a second reader
// thread and without opening the port again (the port is a pseudo-terminal
// watched with inotify).
TEST_F(RestoreTest, ReceiverStartedAgainKeepsOneReaderAndOnePort) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave side can be opened only after it has been granted and unlocked, so both calls come
  // before the port is mapped to it.
  grantpt(master);
  unlockpt(master);
  const std::string slave = ptsname(master);
  platform::serial::MapPort(3, slave);
  // Non-blocking, so reading an empty queue returns at once and ends the loop in opens() instead
  // of hanging the test.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // The watch is set before the port is configured, so that first opening is counted too.
  ASSERT_GE(inotify_add_watch(watch, slave.c_str(), IN_OPEN), 0);
  // Counts the openings and empties the queue in doing so: each call reports only what happened
  // since the call before.
  auto opens = [watch] {
    int n = 0;
    // The records are read in place through a cast, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
      for (ssize_t at = 0; at < got; ++n)
        at +=
            static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(events + at)->len);
    return n;
  };
  auto threads = [] {
    // Linux keeps one directory in /proc/self/task for each thread of the process, so the number
    // of entries is the number of threads.
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };

  ASSERT_EQ(ConfigGpsCom(3, 38400), 1);
  EXPECT_EQ(opens(), 1);
  const auto before = threads();
  ASSERT_EQ(GPSStart(), 1);
  const auto running = threads();
  EXPECT_EQ(running, before + 1) << "one reader thread";
  EXPECT_EQ(GPSStart(), 1) << "already running";
  EXPECT_EQ(threads(), running) << "no second reader";
  // The queue was last emptied after the configuration, so this zero covers both starts.
  EXPECT_EQ(opens(), 0) << "the open port kept";

  CloseGps();
  platform::serial::MapPort(3, "");
  ConfigGpsCom(3, 38400);  // nothing mapped: the port closes
  close(watch);
  close(master);
}

TEST_F(RestoreTest, ConfirmationAsksOnceAndPassesTheAnswer) {
  // Two different answers, to show that the value comes back unchanged. The event list holds
  // nothing but the two questions, so confirming alone restores nothing.
  ports_.answers = {1, 8};
  EXPECT_EQ(ConfirmRestoreDefaults(), 1);
  EXPECT_EQ(ConfirmRestoreDefaults(), 8);
  EXPECT_EQ(ports_.events, (std::vector<std::string>{"ask 764", "ask 764"}));
}

}  // namespace
