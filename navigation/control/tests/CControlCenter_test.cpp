// The settings table: the generated accessors checked against the
// independent copy in data/settings.csv (defaults on a missing and an empty
// file, round trips, the element on disk read back with xmllint, write-through
// against in-memory setters, a SIGKILL before SaveConfig), and the accessors
// with rules of their own.
#include "CControlCenter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "control/CConfigStore.h"
#include "control/tests/ControlTestSupport.h"
#include "platform/Clock.h"
#include "platform/testing/Durability.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

using controltest::ControlTest;
using platform::testing::RunCommand;

// Relative to the temporary device root. The code under test sees the same file as
// \ResidentFlash\UserData\Config\Config.xml.
const char kConfig[] = "ResidentFlash/UserData/Config/Config.xml";
const double kPreset = 12345.0;  // a getter without default must leave this

template <class T>
T FromDouble(double v) {
  // Integers, bools and enumerations go through int64_t, which drops a fraction first and keeps
  // 64-bit values whole: 4886718345.0 arrives as 4886718345.
  if constexpr (std::is_floating_point<T>::value)
    return static_cast<T>(v);
  else
    return static_cast<T>(static_cast<int64_t>(v));
}

// One setting as the test reaches it: its getter and setter over doubles.
struct Accessor {
  // The double goes in holding a preset and comes back with whatever the getter left in it, so a
  // getter that does not touch its argument can be recognised.
  std::function<int(CControlCenter&, double&)> get;
  std::function<int(CControlCenter&, double)> set;
};

// Expands SettingsTable.def a second time, with macros that make test accessors, and adds the
// settings whose accessors are written by hand. The keys have the form "section/key", the same as
// Row::Id(), which is how the CSV rows find their accessors.
std::map<std::string, Accessor> Registry() {
  std::map<std::string, Accessor> r;
// A placeholder section name for settings kept per coordinate base. Row::XPath() turns it into the
// section of base 0.
#define CFG_CORD "Cordinate_BaseN"
// The setter part, shared by both getter shapes below. The lambda captures nothing, because the
// setter's name is pasted in by the macro.
#define CFG_ROW(section, key, type, getter, setter) \
  r[std::string(section) + "/" + key].set = [](CControlCenter& c, double v) { return c.setter(FromDouble<type>(v)); };
// For getters that fill a reference and return a code. The incoming preset is converted to the
// setting's own type first, so an untouched value survives the trip there and back.
#define CFG(section, key, storage, type, def, getter, setter)                  \
  CFG_ROW(section, key, type, getter, setter)                                  \
  r[std::string(section) + "/" + key].get = [](CControlCenter& c, double& v) { \
    type t = FromDouble<type>(v);                                              \
    const int rc = c.getter(t);                                                \
    v = static_cast<double>(t);                                                \
    return rc;                                                                 \
  };
#define CFG_GET CFG
// For getters that return the value itself. They have no code to pass on, so 1 is reported, and a
// row of this kind can therefore not have "none" as its default.
#define CFG_RET(section, key, storage, type, def, getter, setter)              \
  CFG_ROW(section, key, type, getter, setter)                                  \
  r[std::string(section) + "/" + key].get = [](CControlCenter& c, double& v) { \
    v = static_cast<double>(c.getter());                                       \
    return 1;                                                                  \
  };
#include "SettingsTable.def"
#undef CFG_CORD
#undef CFG_ROW

  // The accessors written by hand, shaped alike.
  r["System/Language"] = {[](CControlCenter& c, double& v) {
                            int t = static_cast<int>(v);
                            int rc = c.GetSystemLanguage(t);
                            v = t;
                            return rc;
                          },
                          [](CControlCenter& c, double v) { return c.SetSystemLanguage(static_cast<int>(v)); }};
  // Indexed settings are tested through one index: 3 here and page type 16 below. XPath() must
  // name the same ones, ExtraMapSelect3 and Page16.
  r["MapSet/ExtraMapSelect%d"] = {[](CControlCenter& c, double& v) {
                                    int t = static_cast<int>(v);
                                    int rc = c.GetExtraMapSelect(3, t);
                                    v = t;
                                    return rc;
                                  },
                                  [](CControlCenter& c, double v) { return c.SetExtramapSelect(3, static_cast<int>(v)); }};
  r["PageOrder/Page%d"] = {[](CControlCenter& c, double& v) {
                         int t = static_cast<int>(v);
                         int rc = c.GetPageOrder(16, t);
                         v = t;
                         return rc;
                       },
                       [](CControlCenter& c, double v) { return c.SetPageOrder(16, static_cast<int>(v)); }};
  r["Time/Zone"] = {[](CControlCenter& c, double& v) {
                      enTimeZone t = static_cast<enTimeZone>(static_cast<int>(v));
                      int rc = c.GetTimeZone(t);
                      v = t;
                      return rc;
                    },
                    [](CControlCenter& c, double v) { return c.SetTimeZone(static_cast<enTimeZone>(static_cast<int>(v))); }};
  r["Cordinate/Base"] = {[](CControlCenter& c, double& v) {
                           enCordinateBase t = static_cast<enCordinateBase>(static_cast<int>(v));
                           int rc = c.GetCordinateBase(t);
                           v = t;
                           return rc;
                         },
                         [](CControlCenter& c, double v) {
                           return c.SetCordinateBase(static_cast<enCordinateBase>(static_cast<int>(v)));
                         }};
  r["Cordinate_BaseN/FalseNorth"] = {[](CControlCenter& c, double& v) { return c.GetCordinateProjectionNorth(v); },
                                     [](CControlCenter& c, double v) { return c.SetCordinateProjectionNorth(v); }};
  // One call handles both coordinates, so this row watches X and the next one Y, with the other
  // coordinate set to a fixed 1.5 and ignored when read.
  r["GPSSection/LastPosX"] = {[](CControlCenter& c, double& v) {
                                double y = v;
                                return c.GetLastPos(v, y);
                              },
                              [](CControlCenter& c, double v) { return c.SetLastPos(v, 1.5); }};
  r["GPSSection/LastPosY"] = {[](CControlCenter& c, double& v) {
                                double x = v;
                                return c.GetLastPos(x, v);
                              },
                              [](CControlCenter& c, double v) { return c.SetLastPos(1.5, v); }};
  // GetRecordMode returns the mode and fills two intervals. This factory makes three getters from
  // it: 0 picks the mode, 1 the distance interval, 2 the time interval.
  auto recordMode = [](int which) {
    return [which](CControlCenter& c, double& v) {
      int d = 0, t = 0;
      const int mode = c.GetRecordMode(d, t);
      v = which == 0 ? mode : which == 1 ? d : t;
      return 1;
    };
  };
  r["TrackSet/TrackSet_RecMode"] = {recordMode(0), [](CControlCenter& c, double v) {
                                      return c.SetRecordMode(static_cast<EnumRecTrack>(static_cast<int>(v)), 99);
                                    }};
  // Mode 0 stores its interval as the distance, mode 1 as the time, so each of these two rows has
  // to set the mode that reaches its own element.
  r["TrackSet/TrackSet_RecDisBrk"] = {recordMode(1), [](CControlCenter& c, double v) {
                                        return c.SetRecordMode(static_cast<EnumRecTrack>(0), static_cast<int>(v));
                                      }};
  r["TrackSet/TrackSet_RecTmeBrk"] = {recordMode(2), [](CControlCenter& c, double v) {
                                        return c.SetRecordMode(static_cast<EnumRecTrack>(1), static_cast<int>(v));
                                      }};
  return r;
}

// One line of the CSV. The default stays text because it can be a number or one of the words
// "none", "list" and "platform".
struct Row {
  std::string section, key, type, def, setter;
  std::string Id() const { return section + "/" + key; }
  // The element as written: base 0's section, index 3, page type 16.
  std::string XPath() const {
    // A store without a configuration file starts at base 0, so that is where the placeholder
    // section ends up on disk.
    std::string s = section == "Cordinate_BaseN" ? "Cordinate_Base0" : section;
    std::string k = key == "ExtraMapSelect%d" ? "ExtraMapSelect3" : key == "Page%d" ? "Page16" : key;
    return "/config/" + s + "/" + k;
  }
};

// Skips blank lines and lines starting with '#', takes the first other line as the header, and
// drops lines that do not split into five fields. An empty last field yields no piece, so
// "a,b,c,d," counts as four and is dropped; the row count checked in the test would then be short.
std::vector<Row> LoadCsv() {
  std::vector<Row> rows;
  std::ifstream in(CORVANE_SOURCE_DIR "/navigation/control/tests/data/settings.csv");
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
    if (f.size() == 5) rows.push_back({f[0], f[1], f[2], f[3], f[4]});
  }
  return rows;
}

// Value a round trip writes: distinct from every default, inside every
// enumeration, beyond 32 bits for the 64-bit setting.
double TestValue(const Row& row) {
  // 12.375 is exact in binary, so it can be compared with == after being written and read as text.
  if (row.type == "double") return 12.375;
  // Cut to 32 bits this would come back as 591751049, so a narrowing anywhere on the way fails the
  // comparison.
  if (row.type == "int64") return 4886718345.0;  // 0x123456789
  if (row.type == "bool") return 1;
  return 3;
}

// The text expected in the file: doubles with nine decimals, 12.375 as "12.375000000", and the
// other types as plain integers.
std::string Written(const Row& row, double v) {
  char text[64];
  if (row.type == "double")
    std::snprintf(text, sizeof text, "%.9f", v);
  else
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
  return text;
}

class SettingsTest : public ControlTest {
 protected:
  // Gives the store a configuration folder without a Config.xml, and gives the battery and key
  // click settings driver files to write to.
  void SetUp() override {
    ControlTest::SetUp();
    device_.Put("ResidentFlash/UserData/Config/.keep", "");
    device_.Put("Drivers/BAT1.txt", "BatteryType=1\n");
    device_.Put("Drivers/KBD1.txt", "KeyClick=0\n");
    // Four languages, so that a stored language 3 is taken as it is.
    PutIni("APP/Language/language.ini",
           L"[Language]\nLanguageID=0\nLanguage_0=a.dll\nLanguage_1=b.dll\nLanguage_2=c.dll\nLanguage_3=d.dll\n");
  }
  // Drops the store before deleting its file, so the next Instance() starts with nothing in memory
  // or on disk. A file that is already missing is no error.
  void Fresh() {
    CControlCenter::ReleaseInstance();
    std::remove(device_.Host(kConfig).c_str());
  }
  // Text of the element on disk, through xmllint; "<missing>" when absent.
  std::string OnDisk(const std::string& xpath) {
    std::string out;
    // XPath string() gives an empty text for a missing element and still succeeds, so a second
    // query with count() is needed to tell a missing element from an empty one.
    const int rc = RunCommand("xmllint --xpath 'string(" + xpath + ")' '" + device_.Host(kConfig) + "'", &out);
    if (rc != 0) return "<xmllint failed: " + out + ">";
    std::string exists;
    RunCommand("xmllint --xpath 'count(" + xpath + ")' '" + device_.Host(kConfig) + "'", &exists);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // A count has no leading zeros, so a first character of '0' means that nothing was found.
    return exists.rfind("0", 0) == 0 ? "<missing>" : out;
  }
};

// Takes each row through its default, a round trip in memory, the file before and after saving,
// and a new store. The expectations come from the CSV, so a wrong entry in the table cannot
// confirm itself.
TEST_F(SettingsTest, EveryAccessorMatchesTheIndependentTable) {
  const std::vector<Row> rows = LoadCsv();
  std::map<std::string, Accessor> registry = Registry();
  ASSERT_EQ(117u, rows.size());
  // Equal sizes, together with the lookup of each row below, expose a setting listed on one side
  // only, as long as the CSV repeats no row.
  ASSERT_EQ(rows.size(), registry.size()) << "the table and the accessors list different settings";
  // Checked up front, since without the tool the file checks of all rows would fail with a
  // misleading text.
  ASSERT_TRUE(platform::testing::HaveTool("xmllint"));

  for (const Row& row : rows) {
    SCOPED_TRACE(row.Id());
    auto it = registry.find(row.Id());
    ASSERT_NE(registry.end(), it);
    const Accessor& a = it->second;
    // Defaults: no file at all, then an empty file.
    for (const char* state : {"missing", "empty"}) {
      Fresh();
      if (std::string(state) == "empty") device_.Put(kConfig, "");
      double v = kPreset;
      const int rc = a.get(*CControlCenter::Instance(), v);
      // A setting without a default must report 0 and leave the preset 12345 alone, so that
      // callers keep their own starting value.
      if (row.def == "none") {
        EXPECT_EQ(0, rc) << state;
        EXPECT_EQ(kPreset, v) << state;
      } else {
        EXPECT_EQ(1, rc) << state;
        // "list" and "platform" are words std::stod cannot parse. In this fixture both are
        // expected to come out as 0.
        const double expect = row.def == "list" || row.def == "platform" ? 0.0 : std::stod(row.def);
        EXPECT_EQ(expect, v) << state;
      }
    }
    // Round trip, then the file on disk before and after SaveConfig.
    Fresh();
    CControlCenter& c = *CControlCenter::Instance();
    const double value = TestValue(row);
    EXPECT_EQ(1, a.set(c, value));
    double back = kPreset;
    a.get(c, back);
    EXPECT_EQ(value, back);
    const std::string text = Written(row, value);
    // Loading has already created the file, so a setting held in memory shows as a missing element
    // and not as an xmllint failure.
    if (row.setter == "write-through")
      EXPECT_EQ(text, OnDisk(row.XPath())) << "written through at once";
    else
      EXPECT_EQ("<missing>", OnDisk(row.XPath())) << "held in memory until saved";
    // SaveConfig answers 0 for success, the opposite of the accessors, where 1 is success.
    EXPECT_EQ(0, c.SaveConfig());
    EXPECT_EQ(text, OnDisk(row.XPath()));
    // A new store reads the value back from the file.
    CControlCenter::ReleaseInstance();
    // Set back to the preset so that the value read earlier cannot pass for one read from the
    // file.
    back = kPreset;
    a.get(*CControlCenter::Instance(), back);
    EXPECT_EQ(value, back);
  }
}

// A child process sets one write-through value and one held in memory and is then killed without
// saving. The parent checks what reached the file.
TEST_F(SettingsTest, KilledBeforeSaveKeepsIntsAndLosesDoubles) {
  Fresh();
  // The pipe lets the parent wait until both setters have returned; a kill before that would make
  // the result depend on timing.
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CControlCenter* c = CControlCenter::Instance();
    const enOnOFF on = enON;
    const double distance = 35.0;
    const bool ok = c->SetAlarmYaw(on) == 1 && c->SetAlarmYawDis(distance) == 1;
    const char byte = ok ? '1' : '0';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    // The child must stay here until it is killed. If it returned, it would run the rest of the
    // test program a second time.
    for (;;) pause();
  }
  // With the parent's write end closed, a child that dies early makes the read below return 0
  // instead of blocking for good.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  close(ready[0]);
  // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to save.
  kill(pid, SIGKILL);
  int status = 0;
  // Waiting for the child makes sure it is gone before the parent opens the file.
  waitpid(pid, &status, 0);
  ASSERT_EQ('1', byte);

  CControlCenter::ReleaseInstance();
  CControlCenter* c = CControlCenter::Instance();
  // Both variables start at values other than the expected ones, so a getter that does nothing
  // cannot pass.
  enOnOFF yaw = enOFF;
  double distance = 0;
  c->GetAlarmYaw(yaw);
  c->GetAlarmYawDis(distance);
  EXPECT_EQ(enON, yaw);
  // 20 is the default: the 35 existed only in the killed process.
  EXPECT_EQ(20.0, distance);
}

TEST_F(SettingsTest, CoordinateSectionsAreKeptPerBase) {
  Fresh();
  CControlCenter* c = CControlCenter::Instance();
  enCordinateType type = static_cast<enCordinateType>(0);
  ASSERT_EQ(1, c->SetCordinateType(static_cast<enCordinateType>(1)));  // base 0
  // Changing the base also changes the section that the other coordinate accessors use, so the
  // type set to 1 above is no longer visible.
  ASSERT_EQ(1, c->SetCordinateBase(static_cast<enCordinateBase>(2)));
  c->GetCordinateType(type);
  EXPECT_EQ(0, type) << "base 2 has its own section";
  ASSERT_EQ(1, c->SetCordinateType(static_cast<enCordinateType>(1)));
  ASSERT_EQ(1, c->SetCordinateProjectionEast(500000.0));
  EXPECT_EQ(0, c->SaveConfig());
  EXPECT_EQ("1", OnDisk("/config/Cordinate_Base2/Type"));
  EXPECT_EQ("500000.000000000", OnDisk("/config/Cordinate_Base2/East"));
  EXPECT_EQ("<missing>", OnDisk("/config/Cordinate_Base0/East"));
  ASSERT_EQ(1, c->SetCordinateBase(static_cast<enCordinateBase>(0)));
  // Base 0 is put back to type 0 while base 2 keeps 1. After the restart a type of 1 can then only
  // come from base 2's section.
  ASSERT_EQ(1, c->SetCordinateType(static_cast<enCordinateType>(0)));
  ASSERT_EQ(1, c->SetCordinateBase(static_cast<enCordinateBase>(2)));

  // A new store starts in the stored base's section.
  CControlCenter::ReleaseInstance();
  c = CControlCenter::Instance();
  c->GetCordinateType(type);
  EXPECT_EQ(1, type);
  enCordinateBase base = static_cast<enCordinateBase>(0);
  c->GetCordinateBase(base);
  EXPECT_EQ(2, base);
}

// A named reference is read from its own section, with the defaults of
// missing keys; nothing is selected or written.
TEST_F(SettingsTest, NamedReferenceReadSelectsAndWritesNothing) {
  Fresh();
  // Each section holds different values and lacks some keys, and there is no section for base 3,
  // so a value taken from the wrong section or a skipped default is visible.
  const std::string file =
      "<config><Cordinate><Base>1</Base></Cordinate>"
      "<Cordinate_Base0><Type>1</Type><East>100.5</East><FalseNorth>7.25</FalseNorth></Cordinate_Base0>"
      "<Cordinate_Base1><Type>0</Type><East>200.5</East><LongAxle>6378245</LongAxle></Cordinate_Base1>"
      "<Cordinate_Base2><Type>1</Type><North>-300</North><ProjectionType>8</ProjectionType></Cordinate_Base2>"
      "</config>";
  device_.Put(kConfig, file);
  CControlCenter* c = CControlCenter::Instance();
  enCordinateBase base = static_cast<enCordinateBase>(0);
  c->GetCordinateBase(base);
  ASSERT_EQ(1, base);
  struct Want {
    int type, projection;
    double east, falseNorth, axis;
  } const want[4] = {{1, 0, 100.5, 7.25, 6378137.0},
                     {0, 0, 200.5, 0.0, 6378245.0},
                     {1, 8, 0.0, -300.0, 6378137.0},  // an old file's false northing in "North"
                     {0, 0, 0.0, 0.0, 6378137.0}};   // no section: the defaults
  // The order is mixed so that a reader that secretly kept the last section selected would
  // disagree with the check of the current section after the first step.
  for (int i : {3, 0, 2, 1}) {
    SCOPED_TRACE(i);
    // -1 is expected nowhere in the table, so an output that was left unset is noticed.
    enCordinateType type = static_cast<enCordinateType>(-1);
    enCordinateProjectionType projection = static_cast<enCordinateProjectionType>(-1);
    double east = -1, falseNorth = -1, axis = -1;
    EXPECT_EQ(1, c->GetCordinateTypeOf(i, type));
    EXPECT_EQ(1, c->GetCordinateProjectionTypeOf(i, projection));
    EXPECT_EQ(1, c->GetCordinateProjectionEastOf(i, east));
    EXPECT_EQ(1, c->GetCordinateProjectionNorthOf(i, falseNorth));
    EXPECT_EQ(1, c->GetCordinateEllipsoidLongAxleOf(i, axis));
    EXPECT_EQ(want[i].type, type);
    EXPECT_EQ(want[i].projection, projection);
    EXPECT_EQ(want[i].east, east);
    EXPECT_EQ(want[i].falseNorth, falseNorth);
    EXPECT_EQ(want[i].axis, axis);
    // The current section is still reference 1's.
    double current = 0;
    c->GetCordinateProjectionEast(current);
    EXPECT_EQ(200.5, current);
  }
  // Compared byte for byte: even a save with the same values but another layout would count as a
  // write.
  EXPECT_EQ(file, device_.Read(kConfig));
}

// Without a FalseNorth element, North has two readings. A 2 is a reference and gives a false
// northing of 0, while 3, -10 or 500000 is the false northing itself. When FalseNorth is present,
// it is used.
TEST_F(SettingsTest, FalseNorthingHasItsOwnElementAndOldFilesAreRead) {
  struct Case {
    const char* legend;
    const char* elements;  // inside <Cordinate_Base0>
    int northBase;
    double falseNorth;
  } cases[] = {
      {"both elements", "<North>1</North><FalseNorth>1000.5</FalseNorth>", 1, 1000.5},
      {"old file: a false northing in North", "<North>500000.000000000</North>", 500000, 500000.0},
      {"old file: a reference in North", "<North>2</North>", 2, 0.0},
      {"old file: a whole number above 2 is a false northing", "<North>3</North>", 3, 3.0},
      {"negative value is a false northing", "<North>-10</North>", -10, -10.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    Fresh();
    device_.Put(kConfig, std::string("<config><Cordinate_Base0>") + k.elements + "</Cordinate_Base0></config>");
    CControlCenter* c = CControlCenter::Instance();
    enCordinateNorthBase north = static_cast<enCordinateNorthBase>(-1);
    double falseNorth = -1;
    c->GetCordinateNorthBase(north);
    EXPECT_EQ(1, c->GetCordinateProjectionNorth(falseNorth));
    // The reference getter hands out the number in North as it stands, even 500000, so its callers
    // can receive values outside the enumeration.
    EXPECT_EQ(k.northBase, north);
    EXPECT_EQ(k.falseNorth, falseNorth);
  }
  // Writing one no longer overwrites the other.
  Fresh();
  CControlCenter* c = CControlCenter::Instance();
  // The two setters now write separate elements, so both values must survive, whichever was set
  // last.
  c->SetCordinateNorthBase(static_cast<enCordinateNorthBase>(1));
  c->SetCordinateProjectionNorth(2500.25);
  enCordinateNorthBase north = static_cast<enCordinateNorthBase>(0);
  double falseNorth = 0;
  c->GetCordinateNorthBase(north);
  c->GetCordinateProjectionNorth(falseNorth);
  EXPECT_EQ(1, north);
  EXPECT_EQ(2500.25, falseNorth);
}

TEST_F(SettingsTest, RecordModeStoresOnlyItsInterval) {
  Fresh();
  CControlCenter* c = CControlCenter::Instance();
  // Mode 2 has no interval of its own: the 30 is dropped and neither element is written.
  EXPECT_EQ(1, c->SetRecordMode(static_cast<EnumRecTrack>(2), 30));
  EXPECT_EQ("2", OnDisk("/config/TrackSet/TrackSet_RecMode"));
  EXPECT_EQ("<missing>", OnDisk("/config/TrackSet/TrackSet_RecDisBrk"));
  EXPECT_EQ("<missing>", OnDisk("/config/TrackSet/TrackSet_RecTmeBrk"));
  int d = 0, t = 0;
  EXPECT_EQ(2, c->GetRecordMode(d, t));
  // With nothing stored, the defaults are 5 for the distance and 1 for the time.
  EXPECT_EQ(5, d);
  EXPECT_EQ(1, t);
  // Mode 1 takes the same 30 as its time interval and leaves the distance at its default.
  EXPECT_EQ(1, c->SetRecordMode(static_cast<EnumRecTrack>(1), 30));
  EXPECT_EQ(1, c->GetRecordMode(d, t));
  EXPECT_EQ(30, t);
  EXPECT_EQ(5, d);
}

TEST_F(SettingsTest, RouteFigureModeAndPassThroughs) {
  Fresh();
  CControlCenter* c = CControlCenter::Instance();
  struct {
    int stored;
    int preference;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 0}};
  EXPECT_EQ(0, c->GetRouteFigureMode()) << "missing key";
  for (const auto& k : cases) {
    // Here the values come through the setter, including -1 and 2, which are stored as given and
    // turned into preference 0 when read.
    c->SetSystemRoadNaviChoise(static_cast<enSystemRoadNaviChose>(k.stored));
    EXPECT_EQ(k.preference, c->GetRouteFigureMode()) << k.stored;
  }
  // Battery type and key click reach their drivers; the battery setter
  // answers with the gauge's result.
  EXPECT_EQ(1, c->SetSystemBatteryType(static_cast<enSystemBatteryType>(0)));
  EXPECT_EQ(1, c->SetSoundKey(enON));
  EXPECT_EQ("BatteryType=0\n", device_.Read("Drivers/BAT1.txt"));
  EXPECT_EQ("KeyClick=1\n", device_.Read("Drivers/KBD1.txt"));
  // With its driver file gone the gauge call fails and the setter returns 0, although the setting
  // itself has been stored, as the getter below shows.
  std::remove(device_.Host("Drivers/BAT1.txt").c_str());
  EXPECT_EQ(0, c->SetSystemBatteryType(static_cast<enSystemBatteryType>(1)));
  enSystemBatteryType battery = static_cast<enSystemBatteryType>(0);
  c->GetSystemBatteryType(battery);
  EXPECT_EQ(1, battery) << "stored even when the gauge is missing";
  EXPECT_EQ(1, c->SetBacklightLevel(4));
  EXPECT_EQ("4", OnDisk("/config/Display/BackLightLevel"));
}

TEST_F(SettingsTest, UnreadableFileIsNeverReplaced) {
  Fresh();
  // A folder where the file should be: it exists but cannot be read.
  device_.Put(std::string(kConfig) + "/inside", "keep");
  CControlCenter* c = CControlCenter::Instance();
  // The default 7 is still served when the file cannot be read.
  int level = 0;
  EXPECT_EQ(1, c->GetBacklightLevel(level));
  EXPECT_EQ(7, level);
  EXPECT_EQ(0, c->SetBacklightLevel(3));
  // A setter that normally just fills memory is refused as well, because accepting it would
  // promise a save that cannot happen.
  EXPECT_EQ(0, c->SetAlarmYawDis(40.0));
  EXPECT_EQ(-1, c->SaveConfig());
  CControlCenter::ReleaseInstance();
  EXPECT_EQ("keep", device_.Read(std::string(kConfig) + "/inside"));

  // Once the file can be had, the next setter loads (creating it) and saves.
  c = CControlCenter::Instance();
  // The same store goes on without a release: it has to try loading again instead of remembering
  // the first failure.
  std::filesystem::remove_all(device_.Host(kConfig));
  EXPECT_EQ(1, c->SetBacklightLevel(3));
  EXPECT_EQ(0, c->SaveConfig());
  EXPECT_EQ("3", OnDisk("/config/Display/BackLightLevel"));
}

// A save that must shrink the file keeps every setting of the table, the
// rows whose accessors are written by hand too, read this run or not:
// each of those, padded to 1000 bytes, is larger than any of the thousands
// of foreign sections that bring the file over the limit, so only being one
// of the store's own keys keeps it.
TEST_F(SettingsTest, ShrinkingSaveKeepsTheHandWrittenRows) {
  Fresh();
  // Together with the "0" in front, the value is 1000 bytes long.
  const std::string pad(999, ' ');
  // FalseNorth is placed under base 1 although base 0 is the current one, so the keys of sections
  // that are not selected are covered too.
  const std::vector<std::pair<std::string, std::string>> hand = {
      {"System", "Language"}, {"MapSet", "ExtraMapSelect3"},   {"Time", "Zone"},         {"Cordinate", "Base"},
      {"Cordinate_Base1", "FalseNorth"}, {"PageOrder", "Page16"}, {"GPSSection", "LastPosX"}};
  std::string file = "<config version=\"1.0\">\n";
  for (const auto& [section, key] : hand)
    file += "\t<" + section + ">\n\t\t<" + key + ">0" + pad + "</" + key + ">\n\t</" + section + ">\n";
  const std::string end = "</config>\n";
  // Each apostrophe is saved as "&apos;": the file grows by some 100 kB.
  int foreign = 0;
  for (;; ++foreign) {
    const std::string section = "\t<Plugin" + std::to_string(foreign) + ">\n\t\t<on>" + std::string(4, '\'') +
                                "</on>\n\t</Plugin" + std::to_string(foreign) + ">\n";
    // Stopping before the limit keeps the file loadable. It is the saved form that becomes too
    // large, since each apostrophe grows from one byte to six, 20 more bytes per section.
    if (file.size() + section.size() + end.size() > CConfigMan::kMaxFileBytes) break;
    file += section;
  }
  device_.Put(kConfig, file + end);
  CControlCenter* c = CControlCenter::Instance();
  // Any change would do; it gives the save something new to write.
  ASSERT_EQ(1, c->SetAlarmYawDis(40.0));
  ASSERT_EQ(0, c->SaveConfig());
  const std::string saved = device_.Read(kConfig);
  size_t kept = 0;
  // Closing tags begin with "</Plugin", so this counts each section once.
  for (size_t at = saved.find("<Plugin"); at != std::string::npos; at = saved.find("<Plugin", at + 1)) ++kept;
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, static_cast<size_t>(foreign)) << "the save had to leave foreign sections out";
  for (const auto& [section, key] : hand)
    EXPECT_NE(saved.find("<" + key + ">0" + pad + "</" + key + ">"), std::string::npos) << section << "/" << key;
}

// A write-through setter against a failing disk: a save reported as failed
// leaves the previous file whole, one reported as done has the new value
// on disk.
TEST_F(SettingsTest, WriteThroughSurvivesFailedWritesAndSyncs) {
  Fresh();
  CControlCenter* c = CControlCenter::Instance();
  // The old value that must remain on disk whenever a save fails.
  ASSERT_EQ(1, c->SetAlarmClose(static_cast<enAlarmClose>(2)));
  for (const bool syncs : {false, true}) {
    // A save may need fewer than six writes or syncs, in which case the later faults are not
    // reached and the save has to succeed.
    for (int n = 1; n <= 6; ++n) {
      SCOPED_TRACE((syncs ? "sync " : "write ") + std::to_string(n));
      platform::faults::Reset();
      if (syncs)
        platform::faults::FailNthSync(n);
      else
        platform::faults::FailNthWrite(n);
      const int rc = c->SetAlarmClose(static_cast<enAlarmClose>(5));
      // The result tells the disk: a failure leaves the old value whole.
      EXPECT_EQ(rc ? "5" : "2", OnDisk("/config/Alarm/Close"));
      if (n == 1) {
        EXPECT_EQ(0, rc) << "the first write or sync of the file fails the save";
      }
      // Tells whether the planned fault was reached at all: with n = 6 and four writes made, it
      // was not.
      const bool faultHit = syncs ? platform::faults::SyncCount() >= n : platform::faults::WriteCount() >= n;
      // Durable replacement is demanded only of a save that ran undisturbed.
      if (rc && !faultHit) {
        EXPECT_TRUE(platform::testing::ReplacedDurably(L"\\ResidentFlash\\UserData\\Config\\Config.xml"));
      }
      // Disarmed before the old value is restored; a fault still waiting would otherwise strike
      // this write and spoil the next round.
      platform::faults::Reset();
      ASSERT_EQ(1, c->SetAlarmClose(static_cast<enAlarmClose>(2)));
    }
  }
}

// The text breaks off inside a closing tag. The store must not take the 4 from it but use the
// default 2, and must keep the damaged bytes under another name.
TEST_F(SettingsTest, DamagedFileIsKeptAside) {
  Fresh();
  device_.Put(kConfig, "<config><System><GPSMode>4</Sys");
  CControlCenter* c = CControlCenter::Instance();
  enSystemGPSMode mode = static_cast<enSystemGPSMode>(0);
  c->GetSystemGPSMode(mode);
  EXPECT_EQ(2, mode);
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(device_.Host("ResidentFlash/UserData/Config"))) {
    const std::string name = e.path().filename().string();
    // Counts files whose names start with "Config" other than the live one; the fixture's .keep
    // does not match.
    if (name != "Config.xml" && name.rfind("Config", 0) == 0) {
      ++kept;
      std::ifstream in(e.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ("<config><System><GPSMode>4</Sys", text);
    }
  }
  EXPECT_EQ(1, kept);
}

// Time zone: the index derived from the platform's zone, and a zone change
// that moves the local clock while UTC stays.
TEST_F(SettingsTest, TimeZoneDerivationAndChange) {
  // The bias is in minutes and is added to local time to get UTC, so zones east of Greenwich are
  // negative. Up to 0 the index is -bias / 60, so -480 gives 8; above 0 it is 13 + bias / 60, so
  // 60 gives 14 and 720 gives 25.
  Fresh();
  CControlCenter* c = CControlCenter::Instance();
  struct {
    LONG bias;
    int index;
  } cases[] = {{0, 0}, {-480, 8}, {-780, 13}, {60, 14}, {180, 16}, {300, 18}, {720, 25}};
  for (const auto& k : cases) {
    TIME_ZONE_INFORMATION tz = {};
    tz.Bias = k.bias;
    ASSERT_TRUE(SetTimeZoneInformation(&tz));
    enTimeZone zone = static_cast<enTimeZone>(-1);
    EXPECT_EQ(1, c->GetTimeZone(zone));
    EXPECT_EQ(k.index, zone) << k.bias;
  }
  EXPECT_EQ("<missing>", OnDisk("/config/Time/Zone")) << "a derived zone is not stored";

  // A clock set by hand stands still, so the hours below can be compared exactly.
  platform::clock::SetManual(true);
  SYSTEMTIME noon = {};
  noon.wYear = 2026;
  noon.wMonth = 1;
  noon.wDay = 15;
  noon.wHour = 12;
  platform::clock::SetUtc(noon);
  // Starts from zone 0, where local time equals UTC, so the change to zone 8 must move the local
  // hour from 12 to 20 and leave UTC at 12 on the 15th.
  ASSERT_EQ(1, c->SetTimeZone(static_cast<enTimeZone>(0)));
  ASSERT_EQ(1, c->SetTimeZone(static_cast<enTimeZone>(8)));
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  EXPECT_EQ(20, local.wHour);
  EXPECT_EQ(12, utc.wHour);
  EXPECT_EQ(15, utc.wDay);
  enTimeZone zone = static_cast<enTimeZone>(0);
  c->GetTimeZone(zone);
  EXPECT_EQ(8, zone);
  // The valid indices run from 0 to 25; these are the nearest values outside on either side.
  EXPECT_EQ(0, c->SetTimeZone(static_cast<enTimeZone>(26)));
  EXPECT_EQ(0, c->SetTimeZone(static_cast<enTimeZone>(-1)));
}

}  // namespace
