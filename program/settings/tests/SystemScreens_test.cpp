// The system and map settings, the page order and the About screen under
// the window manager: what each shows for the stored values and stores
// (read back with xmllint) on leaving, what reaches the receiver library,
// the engine's additional maps and the page cycle; the map-version reader
// over map folders made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppPath.h"
#include "CAboutWnd.h"
#include "CAdditionMap.h"
#include "CGpsDataHub.h"
#include "CMapSetWnd.h"
#include "CPageOrderWnd.h"
#include "CSysSetWnd.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "DeviceProfile.h"
#include "Fixwell.h"
#include "GuiDraw.h"
#include "MapVersion.h"
#include "SettingsScreensFixture.h"
#include "Text.h"
#include "platform/Registry.h"
#include "platform/Window.h"
#include "platform/testing/MadeOnce.h"
#include "platform/testing/Nmea.h"
#include "platform/testing/ProgramRun.h"

namespace {

using platform::testing::RunCommand;
using settingstest::SettingsScreensTest;

// UTF-16LE with its byte-order mark, as the device's ini files are.
std::string Utf16(const std::wstring& text) {
  std::string out = "\xFF\xFE";
  // A newline turns into CR LF, and each unit goes out low byte first, so L"\n" becomes the bytes
  // 0D 00 0A 00. Just the low 16 bits of a character are written, so the text must stay within the
  // 16-bit range.
  for (wchar_t c : text) {
    const std::wstring crlf = c == L'\n' ? L"\r\n" : std::wstring(1, c);
    for (wchar_t u : crlf) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>((u >> 8) & 0xFF);
    }
  }
  return out;
}

// A navigation that runs or not, with a destination kind and navigator.
struct Navigation : INaviSession {
  bool IsStarted() override { return started; }
  int GetDestKind() override { return kind; }
  int GetNaviType() override { return navigator; }
  void Restart() override { ++restarts; }
  bool started = false;
  int kind = 2, navigator = 1, restarts = 0;
};

// Restore ports that also count the restart message and carry a session.
struct SystemPorts : settingstest::Ports {
  int RunningLanguage() override { return running; }
  void PostRestart() override { ++restarts; }
  // Hands out the ports' own session, so a test sets the running navigation through
  // system_.session before it opens the screen and reads the restart count there afterwards.
  INaviSession& Navigation() override { return session; }
  // The running language is 0 unless a test changes it, so choosing language 1 is a change that
  // needs a restart and choosing 0 is not.
  int running = 0, restarts = 0;
  ::Navigation session;
};

// Adds to the shared settings fixture what these screens also need: ports with a session, a
// language file and a way to choose entries. The globals a test may set are put back in TearDown,
// because they belong to the process and would otherwise carry over into the next test.
class SystemScreensTest : public SettingsScreensTest {
 protected:
  void SetUp() override {
    SettingsScreensTest::SetUp();
    // Comes after the base set-up so that these ports are the last ones set. The pointer refers to
    // a fixture member and is good only as long as the fixture lives.
    SetRestorePorts(&system_);
  }
  void TearDown() override {
    g_gnssModuleKind = 0;
    g_modelClassB = g_modelClassD = false;
    g_bMapDataA11 = false;
    CAdditionMap::SetTerrainFunctions(nullptr);
    CAboutWnd::SetDeviceFileLocator(nullptr);
    SettingsScreensTest::TearDown();
  }
  // Writes language.ini with the given number of entries, numbered from 0: a count of 2 gives
  // Language_0=Res0.dll and Language_1=Res1.dll. Call it before the screen is shown, since the
  // language row depends on the number found.
  void Languages(int count) {
    std::wstring ini = L"[Language]\nLanguageID=0\n";
    for (int i = 0; i < count; ++i) ini += L"Language_" + std::to_wstring(i) + L"=Res" + std::to_wstring(i) + L".dll\n";
    device_.Put("APP/Language/language.ini", Utf16(ini));
  }
  // Chooses an entry as the drop list does: the selection, then the
  // screen's notification.
  static void Choose(CBaseWnd* w, CCombox* list, int entry) {
    // Built before SetSelected, because the third field takes the selection as it was and the
    // fourth the new entry. With the two steps swapped, both fields would carry the new entry.
    TNotifyMessage m{NM_VALUE_CHANGED, list->GetWidgetID(), static_cast<uintptr_t>(list->GetSelected()),
                     static_cast<uintptr_t>(entry)};
    list->SetSelected(entry);
    w->OnNotify(&m);
  }
  SystemPorts system_;
};

/* ---- System settings ------------------------------------------------------ */

TEST_F(SystemScreensTest, GpsModeEntriesStoreTheSharedNumberingAndReachTheReceiver) {
  struct Case {
    int kind, entry;
    const char* stored;
    int mask;  // the library's constellation mask afterwards, -1: not checked
    bool on;   // the hub's receiver state
  };
  // With kind 2 the entry number is itself the stored mode. With kind 0 there are three entries,
  // stored as 2, 4 and 5. In both lists the entry stored as 5 leaves the hub's receiver off, while
  // the simulation, 4, counts as on.
  const Case cases[] = {
      {0, 0, "2", -1, true},  {0, 1, "4", -1, true}, {0, 2, "5", -1, false}, {2, 0, "0", 3, true},
      {2, 1, "1", 5, true},   {2, 2, "2", 1, true},  {2, 3, "3", 2, true},   {2, 4, "4", -1, true},
      {2, 5, "5", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " entry " << c.entry);
    g_gnssModuleKind = c.kind;
    // The starting mode differs from the chosen one except for kind 0 entry 2 and kind 2 entry 4.
    // There the choice equals what is already stored, and the hub still has to end in the expected
    // state.
    Config({{"System/GPSMode", c.kind == 2 ? "4" : "5"}});
    auto* w = Show<CSysSetWnd>(29);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetGpsModeList()->GetDropList()->GetItemCount(), c.kind == 2 ? 6 : 3);
    // Sets the list without a notification, so the mode can reach the file and the receiver only
    // through the screen reading its list when it is left.
    w->GetGpsModeList()->SetSelected(c.entry);
    Leave(w);
    EXPECT_EQ(OnDisk("System/GPSMode"), c.stored);
    if (c.mask >= 0) {
      EXPECT_EQ(GetLocationSystemMask(), c.mask);
    }
    EXPECT_EQ(CGpsDataHub::Instance()->IsGpsOn(), c.on);
    // Closes the receiver before the next pass, so the hub state checked there comes from that
    // case's own choice and not from this one.
    CloseGps();
  }
}

TEST_F(SystemScreensTest, StoredGpsModesShowTheirEntry) {
  // Other receivers: 0-3 are "normal" (the start-up writes 2), 4 and 5 the
  // simulation and off; the multi-system list shows its index.
  const int threeEntry[] = {0, 0, 0, 0, 1, 2};
  for (int stored = 0; stored <= 5; ++stored) {
    EXPECT_EQ(CSysSetWnd::GpsModeEntry(0, stored), threeEntry[stored]) << stored;
    EXPECT_EQ(CSysSetWnd::GpsModeEntry(2, stored), stored) << stored;
    // GpsModeValue is the way back from entry to stored mode; for the multi-system list both
    // directions leave the number as it is.
    EXPECT_EQ(CSysSetWnd::GpsModeValue(2, stored), stored);
  }
}

TEST_F(SystemScreensTest, SbasPowerAndBatteryAreStored) {
  Config({{"System/DiffGPS", "0"}, {"System/ExternPowerLose", "1"}, {"System/BatteryType", "0"}});
  auto* w = Show<CSysSetWnd>(29);
  ASSERT_NE(w, nullptr);
  // The SBAS list runs against its stored value: entry 0 is on and stored as 1, entry 1 is off and
  // stored as 0. The power and battery lists store their index unchanged.
  EXPECT_EQ(w->GetSbasList()->GetSelected(), 1) << "off";
  EXPECT_EQ(w->GetPowerList()->GetSelected(), 1);
  EXPECT_EQ(w->GetBatteryList()->GetSelected(), 0);
  w->GetSbasList()->SetSelected(0);
  w->GetPowerList()->SetSelected(0);
  w->GetBatteryList()->SetSelected(1);
  Leave(w);
  EXPECT_EQ(OnDisk("System/DiffGPS"), "1");
  EXPECT_EQ(OnDisk("System/ExternPowerLose"), "0");
  EXPECT_EQ(OnDisk("System/BatteryType"), "1");
  // The gauge is told the type: the last battery request carries 1.
  const std::string log = device_.Read("Drivers/requests.log");
  // The log can hold earlier battery requests, for example from opening the screen, so the search
  // runs from the end.
  const size_t last = log.rfind("BAT1 ");
  ASSERT_NE(last, std::string::npos) << log;
  // Skips the four characters of " in=" and takes eight hex digits, which are four bytes. 01000000
  // is the number 1 with its low byte first.
  EXPECT_EQ(log.substr(log.find(" in=", last) + 4, 8), "01000000");
}

// An NMEA sentence with its checksum.
std::string Nmea(const std::string& body) { return platform::testing::NmeaSentence(body); }

// The simulation entry replays the recorded file when Sys.ini asks for it,
// else it walks from the library's own start point.
TEST_F(SystemScreensTest, SimulationReplaysTheRecordedFileWhenSysIniAsks) {
  std::string drive;
  for (int s = 0; s < 5; ++s) {
    // Five seconds of driving, 12:00:10 to 12:00:14, with a GGA and an RMC sentence for each
    // second. The position stays the same throughout, so it doesn't matter which sentence the
    // receiver library has reached when it is asked.
    const std::string t = "1200" + std::to_string(10 + s) + ".00";
    drive += Nmea("GPGGA," + t + ",3351.4080,S,15112.9180,E,1,08,0.9,20.0,M,0.0,M,,");
    drive += Nmea("GPRMC," + t + ",A,3351.4080,S,15112.9180,E,0.0,0.0,131226,,,A");
  }
  device_.Put("ResidentFlash/Corvane/NmeaInfo.txt", drive);
  for (bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "recorded file" : "random walk");
    device_.Put("APP/Sys.ini", Utf16(fromFile ? L"[Debug]\nSimulGPSFile=1\n" : L"[Debug]\nSimulGPSFile=0\n"));
    // Released after Sys.ini has been rewritten, so that the second pass doesn't work with an
    // instance that dates from the first one's file.
    CControlCenter::ReleaseInstance();
    Config({});
    auto* w = Show<CSysSetWnd>(29);
    ASSERT_NE(w, nullptr);
    w->GetGpsModeList()->SetSelected(1);
    Leave(w);
    EXPECT_EQ(OnDisk("System/GPSMode"), "4");
    GPSInfo info{};
    // The sentences give degrees and minutes: 3351.4080 S is 33 + 51.4080 / 60 = 33.8568 degrees,
    // negative for south, and 15112.9180 E is 151 + 12.9180 / 60 = 151.2153. The tolerance of
    // 0.001 degree is about 111 m in latitude. For the random walk the wait is expected to run
    // out, hence its shorter limit.
    const bool sydney = platform::testing::WaitFor(
        [&] {
          ReadGPS(info);
          return std::fabs(info.latitude + 33.8568) < 1e-3 && std::fabs(info.longitude - 151.2153) < 1e-3;
        },
        fromFile ? 10000 : 2000);
    EXPECT_EQ(sydney, fromFile) << info.latitude << " " << info.longitude;
    CloseGps();
  }
}

TEST_F(SystemScreensTest, NavigationEntriesStoreTypeAndRoadChoice) {
  const struct {
    int entry;
    const char* naviType;
    const char* road;  // "": untouched
    int preference;
  } cases[] = {{0, "0", "", 0}, {1, "1", "-1", 0}, {2, "1", "1", 1}};
  // RoadNaviChose starts at 7, a value that none of the three entries writes. Entry 0 has to leave
  // that 7 alone, entry 1 stores -1 and entry 2 stores 1; an empty road text in the table stands
  // for the untouched case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Config({{"System/NaviType", "0"}, {"System/RoadNaviChose", "7"}});
    auto* w = Show<CSysSetWnd>(29);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetNaviList()->GetDropList()->GetItemCount(), 3);
    Choose(w, w->GetNaviList(), c.entry);
    Leave(w);
    EXPECT_EQ(OnDisk("System/NaviType"), c.naviType);
    EXPECT_EQ(OnDisk("System/RoadNaviChose"), *c.road ? c.road : "7");
    EXPECT_EQ(CControlCenter::Instance()->GetRouteFigureMode(), c.preference);
    // Opens the screen a second time from what was just stored, which checks that the pair of
    // NaviType and RoadNaviChose leads back to the same entry.
    w = Show<CSysSetWnd>(29);
    EXPECT_EQ(w->GetNaviList()->GetSelected(), c.entry) << "shown again";
    Leave(w);
  }
  // Files of the old screen stored 0 for "shortest".
  EXPECT_EQ(CSysSetWnd::NaviEntry(1, true, 0), 2);
  EXPECT_EQ(CSysSetWnd::NaviEntry(1, true, 1), 2);
  // Of the road choices tried here, -1 alone gives entry 1. With type 0 the road choice has no
  // say: 1 still gives entry 0.
  EXPECT_EQ(CSysSetWnd::NaviEntry(1, true, -1), 1);
  EXPECT_EQ(CSysSetWnd::NaviEntry(0, true, 1), 0);
}

TEST_F(SystemScreensTest, StraightLineDevicesOfferOneEntryAndStoreIt) {
  g_modelClassB = true;
  // The stored type 1 has no entry in the one-item list. Nothing is chosen here, so the 0 found
  // afterwards comes from leaving the screen alone.
  Config({{"System/NaviType", "1"}, {"System/RoadNaviChose", "-1"}});
  auto* w = Show<CSysSetWnd>(29);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetNaviList()->GetDropList()->GetItemCount(), 1);
  Leave(w);
  EXPECT_EQ(OnDisk("System/NaviType"), "0");
}

TEST_F(SystemScreensTest, LanguageRowOnlyWithSeveralLanguages) {
  for (int languages : {1, 2}) {
    SCOPED_TRACE(languages);
    Languages(languages);
    Config({});
    auto* w = Show<CSysSetWnd>(29);
    ASSERT_NE(w, nullptr);
    RECT r{};
    w->GetNaviLabel()->GetRect(r);
    // With a single language the list isn't made and its getter returns null, so code using it has
    // to check first. With two, the row is there and the navigation label below it moves down by
    // 47, from 214 to 261.
    EXPECT_EQ(w->GetLanguageList() != nullptr, languages > 1);
    EXPECT_EQ(r.top, languages > 1 ? 261 : 214);
    Leave(w);
  }
}

TEST_F(SystemScreensTest, ChoosingAnotherLanguageStoresAtOnceAndOffersTheRestart) {
  Languages(2);
  Config({{"System/Language", "0"}, {"System/BatteryType", "1"}});
  auto* w = Show<CSysSetWnd>(29);
  ASSERT_NE(w, nullptr);
  // Changed without a notification and before any leaving: if it is on disk after the language
  // choice, that choice has stored the whole screen and not just its own row.
  w->GetBatteryList()->SetSelected(0);
  Choose(w, w->GetLanguageList(), 1);
  EXPECT_EQ(OnDisk("System/Language"), "1") << "stored at once";
  EXPECT_EQ(OnDisk("System/BatteryType"), "0") << "the whole screen";
  EXPECT_EQ(system_.asked, 1);
  EXPECT_EQ(system_.restarts, 1) << "OK posts the restart";

  Choose(w, w->GetLanguageList(), 0);
  EXPECT_EQ(OnDisk("System/Language"), "0") << "back to the running language";
  EXPECT_EQ(system_.asked, 1) << "without asking";

  // From here on the question is answered with Cancel. The count of questions goes up to 2 while
  // the restarts stay at 1, but the language has been chosen all the same.
  system_.answer = 8;
  Choose(w, w->GetLanguageList(), 1);
  EXPECT_EQ(system_.asked, 2);
  EXPECT_EQ(system_.restarts, 1) << "Cancel restarts nothing";
  Leave(w);
}

TEST_F(SystemScreensTest, RecalculationIsOfferedOnlyWhileARoadNavigationRuns) {
  // The question needs a started navigation and a choice that affects it. Kind 3, the track, isn't
  // asked about. With kind 1 and navigator 2, keeping entry 0 changes nothing and so asks nothing,
  // while going to entry 1 does.
  const struct {
    const char* legend;
    bool started;
    int kind, navigator, entry;
    bool asked;
  } cases[] = {
      {"no navigation", false, 2, 1, 2, false},   {"route navigation", true, 2, 1, 2, true},
      {"track navigation", true, 3, 1, 2, false}, {"straight line kept straight", true, 1, 2, 0, false},
      {"straight line to road", true, 1, 2, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Config({});
    system_.session.started = c.started;
    system_.session.kind = c.kind;
    system_.session.navigator = c.navigator;
    // The ports live for the whole test, so both counters start from 0 in each case; otherwise a
    // later case would see the questions of the ones before.
    system_.asked = system_.session.restarts = 0;
    auto* w = Show<CSysSetWnd>(29);
    ASSERT_NE(w, nullptr);
    // Puts the list on another entry first, so that Choose below reports a real change: entry 1
    // before choosing 0, and entry 0 before choosing 1 or 2.
    w->GetNaviList()->SetSelected(c.entry == 0 ? 1 : 0);
    Choose(w, w->GetNaviList(), c.entry);
    EXPECT_EQ(system_.asked, c.asked ? 1 : 0);
    EXPECT_EQ(system_.session.restarts, c.asked ? 1 : 0);
    Leave(w);
  }
}

/* ---- Map settings --------------------------------------------------------- */

// A recording terrain list of n maps named "Terrain<i>".
struct Terrain {
  static int count;
  static std::vector<std::pair<int, int>> shows;
  static void Install(int n) {
    count = n;
    shows.clear();
    // The table takes plain function pointers, so the lambdas capture nothing and work on the
    // static members. It is built once and must outlive Install, since its address is passed on; a
    // later Install still takes effect because count is read at each call.
    static const ST_ADDITION_MAP_FUNCS funcs = {
        [] { return count; },
        [](int index, char* buffer, int size) {
          const std::string name = "Terrain" + std::to_string(index);
          // The name needs room for its terminating zero: "Terrain1" has 8 characters and asks for
          // a size of at least 9. With less, the buffer is left alone and 0 reports the failure.
          if (static_cast<int>(name.size()) >= size) return 0;
          std::snprintf(buffer, static_cast<size_t>(size), "%s", name.c_str());
          return 1;
        },
        [](int index, int show) {
          // Keeps the calls in the order they arrive, as pairs of map index and show flag, so a
          // test can check both the order and the value.
          shows.emplace_back(index, show);
          return 1;
        },
        nullptr};
    CAdditionMap::SetTerrainFunctions(&funcs);
  }
};
int Terrain::count = 0;
std::vector<std::pair<int, int>> Terrain::shows;

TEST_F(SystemScreensTest, MapDirectionAndDetailAreStoredAndOnlyAChangedDetailIsPushed) {
  Terrain::Install(0);
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "detail changed" : "detail kept");
    Config({{"MapSet/MapDirection", "1"}, {"MapSet/MapDetail", "0"}});
    auto* w = Show<CMapSetWnd>(43);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetDirectionList()->GetSelected(), 1);
    EXPECT_TRUE(w->GetBoxes().empty());
    w->GetDirectionList()->SetSelected(0);
    if (change) w->GetDetailList()->SetSelected(2);
    // Starts capturing just before the screen is left, so that output from opening it can't be
    // taken for a failed push.
    testing::internal::CaptureStderr();
    Leave(w);
    // Without a running engine the push fails and says so.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("error") != std::string::npos, change);
    EXPECT_EQ(OnDisk("MapSet/MapDirection"), "0");
    EXPECT_EQ(OnDisk("MapSet/MapDetail"), change ? "2" : "0");
    EXPECT_EQ(OnDisk("MapSet/ExtraMapCount"), "0");
  }
}

TEST_F(SystemScreensTest, TenAdditionalMapsScrollInSevenBoxes) {
  Terrain::Install(10);
  Config({});
  auto* w = Show<CMapSetWnd>(43);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->GetBoxes().size(), 7u);
  // Sends a key as a press followed by its release, because a control or screen may act on either
  // of the two messages.
  auto key = [&](WPARAM k) {
    w->MessageProc(WM_KEYDOWN, k, 0);
    w->MessageProc(WM_KEYUP, k, 0);
  };
  // From the detail list into the list, checking map 0, then down to the
  // seventh box and one further: the names move by one.
  w->SetActiveControl(w->GetDetailList(), 0);
  key(VK_DOWN);
  EXPECT_EQ(w->GetCurrent(), 0);
  EXPECT_EQ(w->GetActiveControl(), w->GetBoxes()[0]);
  key(VK_RETURN);
  // Current goes from 0 to 7. Seven boxes starting at map 0 reach map 6, so the last step scrolls
  // by one: first becomes 1 and box 6 shows map 7.
  for (int i = 0; i < 7; ++i) key(VK_DOWN);
  EXPECT_EQ(w->GetCurrent(), 7);
  EXPECT_EQ(w->GetFirst(), 1);
  EXPECT_EQ(w->GetActiveControl(), w->GetBoxes()[6]) << "the focus stays on the last box";
  EXPECT_STREQ(w->GetBoxes()[0]->GetTitle(), L"Terrain1");
  EXPECT_STREQ(w->GetBoxes()[6]->GetTitle(), L"Terrain7");
  key(VK_RETURN);  // map 7
  // Six steps bring current from 7 to 1, which is still the top box. The seventh needs map 0 and
  // scrolls first back to 0. The boxes are reused for other maps meanwhile, so the checks must be
  // kept by map and not by box.
  for (int i = 0; i < 7; ++i) key(VK_UP);
  EXPECT_EQ(w->GetFirst(), 0);
  EXPECT_EQ(w->GetCurrent(), 0);
  EXPECT_EQ(w->GetBoxes()[0]->GetChecked(), 1) << "map 0 kept its check across the scrolling";
  key(VK_UP);
  // -1 means that no map is current, which goes with the focus being outside the list, here on the
  // detail list above it.
  EXPECT_EQ(w->GetCurrent(), -1);
  EXPECT_EQ(w->GetActiveControl(), w->GetDetailList());

  int top0 = 0, bottom0 = 0, top1 = 0, bottom1 = 0, top3 = 0, bottom3 = 0;
  CMapSetWnd::ThumbSpan(10, 0, top0, bottom0);
  CMapSetWnd::ThumbSpan(10, 1, top1, bottom1);
  // Ten maps in seven boxes allow first values from 0 to 3, so 3 is the last position and has to
  // bring the 64-high thumb to the end of the track.
  CMapSetWnd::ThumbSpan(10, 3, top3, bottom3);
  EXPECT_EQ(top1 - top0, 21);
  EXPECT_EQ(bottom0 - top0, 64);
  EXPECT_EQ(bottom3, 302) << "the thumb ends at the track's end";

  Terrain::shows.clear();
  Leave(w);
  EXPECT_EQ(OnDisk("MapSet/ExtraMapCount"), "10");
  EXPECT_EQ(OnDisk("MapSet/ExtraMapSelect0"), "1");
  EXPECT_EQ(OnDisk("MapSet/ExtraMapSelect7"), "1");
  EXPECT_EQ(OnDisk("MapSet/ExtraMapSelect3"), "0");
  // The engine is told about all ten maps and not just the two checked ones: map 1, left
  // unchecked, arrives with 0.
  ASSERT_EQ(Terrain::shows.size(), 10u) << "applied to the engine on leaving";
  EXPECT_EQ(Terrain::shows[0], std::make_pair(0, 1));
  EXPECT_EQ(Terrain::shows[7], std::make_pair(7, 1));
  EXPECT_EQ(Terrain::shows[1], std::make_pair(1, 0));
}

TEST_F(SystemScreensTest, StoredSelectionsCountOnlyWithTheSameNumberOfMaps) {
  for (int stored : {3, 4}) {
    SCOPED_TRACE(stored);
    Terrain::Install(3);
    Config({{"MapSet/ExtraMapCount", std::to_string(stored)},
            {"MapSet/ExtraMapSelect0", "1"},
            {"MapSet/ExtraMapSelect2", "1"}});
    auto* w = Show<CMapSetWnd>(43);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetBoxes().size(), 3u);
    // Three maps are installed in both passes. With a stored count of 3 the checks of maps 0 and 2
    // are taken over; with 4 they are dropped, and leaving then writes the count 3 and a 0 for map
    // 2.
    const int kept = stored == 3 ? 1 : 0;
    EXPECT_EQ(w->GetBoxes()[0]->GetChecked(), kept);
    EXPECT_EQ(w->GetBoxes()[1]->GetChecked(), 0);
    EXPECT_EQ(w->GetBoxes()[2]->GetChecked(), kept);
    EXPECT_TRUE(Terrain::shows.empty()) << "nothing reaches the engine before leaving";
    Leave(w);
    EXPECT_EQ(OnDisk("MapSet/ExtraMapCount"), "3");
    EXPECT_EQ(OnDisk("MapSet/ExtraMapSelect2"), kept ? "1" : "0");
  }
}

TEST_F(SystemScreensTest, MapRestoreBringsBackNorthUpAndMaximumDetail) {
  Terrain::Install(0);
  Config({{"MapSet/MapDirection", "1"}, {"MapSet/MapDetail", "2"}});
  auto* w = Show<CMapSetWnd>(43);
  ASSERT_NE(w, nullptr);
  w->OnMenuCommand(kRestoreCommand);
  EXPECT_EQ(w->GetDirectionList()->GetSelected(), 0);
  EXPECT_EQ(w->GetDetailList()->GetSelected(), 0);
  // Read before the screen is left, so it is the restore command itself that stores, besides
  // setting the two lists.
  EXPECT_EQ(OnDisk("MapSet/MapDirection"), "0");
  EXPECT_EQ(OnDisk("MapSet/MapDetail"), "0");
  Leave(w);
}

/* ---- Page order ----------------------------------------------------------- */

class PageOrderTest : public SystemScreensTest {
 protected:
  void SetUp() override {
    SystemScreensTest::SetUp();
    Config({});
    // The main page gets a plain window in place of the real one, as these tests need it only as
    // an entry in the page list.
    RegisterWndCreator(WND_ID_MAIN, [](CUWnd* p, int type) -> CBaseWnd* { return new settingstest::Plain(p, type); });
    // The order counts: the flags given to SetCycle and the expected strings below take the page
    // list to be 28 45 16 27 18 1.
    for (int type : {WND_ID_SET, WND_ID_TOOL, WND_ID_MAP, WND_ID_NAVIMAP, WND_ID_EPHEMERIS, WND_ID_MAIN})
      mng_->AddWindow(type);
  }
  // Types of the pages in page-list order, marked '-' when out of the cycle.
  std::string Cycle() {
    std::string out;
    for (const CWndMng::Entry& e : mng_->GetPages()) out += (e.inCycle ? "" : "-") + std::to_string(e.type) + " ";
    return out;
  }
  std::string Stored() {
    std::string out;
    // Asks in a fixed order of types, whatever the page list looks like. "0 2 1 3 4 5 " therefore
    // means that page 45 has place 2 and page 16 place 1; -1 marks a page out of the cycle.
    for (int type : {28, 45, 16, 27, 18, 1}) out += OnDisk("PageOrder/Page" + std::to_string(type)) + " ";
    return out;
  }
  void SetCycle(const std::vector<int>& flags) {
    auto& pages = mng_->GetPages();
    // Flags go by position in the page list, not by type, so the list must be in its starting
    // order, and there must be at least as many flags as pages.
    for (size_t i = 0; i < pages.size(); ++i) pages[i].inCycle = flags[i];
  }
  CPageOrderWnd* Open() {
    auto* w = Show<CPageOrderWnd>(40);
    return w;
  }
};

TEST_F(PageOrderTest, MenuCommandsEditTheCycleAndStoreIt) {
  // Rows count just the pages in the cycle. In the second case 45 is out, so row 1 is page 16;
  // moving it up swaps it with 28 while 45 keeps its place between them, giving 16 -45 28. Where a
  // page is out, the row after the pages is the add row: the last page moved down keeps its place
  // and the selection goes to row 5. After the factory command the rows are 1, 18 and the add row,
  // so row 3 is gone and the selection ends on 2.
  const struct {
    const char* legend;
    std::vector<int> before;  // in-cycle flags of 28 45 16 27 18 1
    int row;
    int command;
    std::string cycle, stored;
    int rowAfter;
  } cases[] = {
      {"move up", {1, 1, 1, 1, 1, 1}, 2, 168, "28 16 45 27 18 1 ", "0 2 1 3 4 5 ", 1},
      {"move up over a page out of the cycle", {1, 0, 1, 1, 1, 1}, 1, 168, "16 -45 28 27 18 1 ",
       "1 -1 0 2 3 4 ", 0},
      {"move down", {1, 1, 1, 1, 1, 1}, 0, 169, "45 28 16 27 18 1 ", "1 0 2 3 4 5 ", 1},
      {"move the last page down", {0, 1, 1, 1, 1, 1}, 4, 169, "-28 45 16 27 18 1 ", "-1 0 1 2 3 4 ", 5},
      {"delete", {1, 1, 1, 1, 1, 1}, 1, 170, "28 -45 16 27 18 1 ", "0 -1 1 2 3 4 ", 1},
      {"add all", {0, 0, 1, 0, 1, 1}, 0, 171, "28 45 16 27 18 1 ", "0 1 2 3 4 5 ", 0},
      {"clear all", {1, 1, 1, 1, 1, 1}, 0, 172, "-28 -45 -16 -27 18 1 ", "-1 -1 -1 -1 0 1 ", 0},
      {"factory", {1, 1, 1, 1, 1, 1}, 3, 173, "-28 -45 -16 -27 1 18 ", "-1 -1 -1 -1 1 0 ", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    SetCycle(c.before);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    w->GetList()->SetCurIndex(c.row, 0);
    w->OnMenuCommand(static_cast<unsigned>(c.command));
    EXPECT_EQ(Cycle(), c.cycle);
    // The screen is still open here, so the order must have been stored by the command and not by
    // closing.
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(w->GetList()->GetCurIndex(), c.rowAfter);
    mng_->CloseWnd(w->GetWidgetID());
    // Restore the page list's order for the next case.
    auto& pages = mng_->GetPages();
    const int order[] = {28, 45, 16, 27, 18, 1};
    // For each place, looks from there onwards for the type that belongs in it and swaps it in;
    // places already settled aren't touched again. After the factory case the list ends in 1 18,
    // and place 4 fetches 18 from place 5.
    for (size_t i = 0; i < 6; ++i)
      for (size_t j = i; j < pages.size(); ++j)
        if (pages[j].type == order[i]) std::swap(pages[i], pages[j]);
  }
}

TEST_F(PageOrderTest, MenuGreysWhatCannotBeDone) {
  // A 1 means greyed. The first row can't go up and the last page can't go down. The main menu and
  // page 18 can't be deleted, add all is grey once every page is in, and the add row allows none
  // of the three commands that act on a page.
  const struct {
    const char* legend;
    std::vector<int> before;
    int row;
    std::vector<int> disabled;  // up, down, delete, add all, clear, factory
  } cases[] = {
      {"all in, first row", {1, 1, 1, 1, 1, 1}, 0, {1, 0, 0, 1, 0, 0}},
      {"all in, main menu last", {1, 1, 1, 1, 1, 1}, 5, {0, 1, 1, 1, 0, 0}},
      {"only the fixed pages", {0, 0, 0, 0, 1, 1}, 0, {1, 0, 1, 0, 0, 0}},
      {"the add row", {0, 1, 1, 1, 1, 1}, 5, {1, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    SetCycle(c.before);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    w->GetList()->SetCurIndex(c.row, 0);
    EXPECT_EQ(w->MenuDisabled(), c.disabled);
    mng_->CloseWnd(w->GetWidgetID());
  }
}

TEST_F(PageOrderTest, AddedPageKeepsItsPlaceAndTheNextPageFollows) {
  SetCycle({1, 0, 0, 1, 1, 1});
  auto* w = Open();
  ASSERT_NE(w, nullptr);
  CPageOrderList* list = w->GetList();
  ASSERT_EQ(list->GetItemCount(), 5) << "four pages and the add row";
  list->SetCurIndex(4, 0);
  // Carries no row, and the same message serves all the choices below, so the screen has to take
  // the row from the list itself.
  TNotifyMessage chosen{NM_ITEM_CHOSEN, list->GetWidgetID(), 0, 0};
  w->OnNotify(&chosen);
  EXPECT_EQ(list->GetMode(), CPageOrderList::kSelection);
  EXPECT_EQ(w->CreateMenu(), 0) << "no menu in the selection view";
  ASSERT_EQ(list->GetItemCount(), 2);
  // The selection view lists the pages out of the cycle in page-list order, here 45 and then 16,
  // which makes row 1 page 16.
  list->SetCurIndex(1, 0);  // the map browse page
  w->OnNotify(&chosen);
  EXPECT_EQ(list->GetMode(), CPageOrderList::kCycle);
  EXPECT_EQ(Cycle(), "28 -45 16 27 18 1 ") << "in the page list's place, not at the end";
  // Row 4 was the add row when the view was left. With 16 added, the cycle shows 28 16 27 18 1, so
  // the same row number is now page 1 and the add row has moved to 5.
  EXPECT_EQ(list->GetCurIndex(), 4) << "the cycle view's own row comes back";

  // The selection view again, left with F3.
  list->SetCurIndex(5, 0);
  w->OnNotify(&chosen);
  EXPECT_EQ(list->GetMode(), CPageOrderList::kSelection);
  w->MessageProc(WM_KEYUP, VK_F3, 0);
  EXPECT_EQ(list->GetMode(), CPageOrderList::kCycle);
  EXPECT_EQ(ActiveType(), 40) << "F3 in the selection view stays on the screen";

  // All in: Return on the last row does nothing.
  w->OnMenuCommand(CPageOrderWnd::kAddAll);
  // With all six pages in the cycle there is no add row, so the last row is an ordinary page and
  // choosing it must not open the selection view.
  list->SetCurIndex(list->GetItemCount() - 1, 0);
  w->OnNotify(&chosen);
  EXPECT_EQ(list->GetMode(), CPageOrderList::kCycle);
  EXPECT_EQ(list->GetItemCount(), 6);
  mng_->CloseWnd(w->GetWidgetID());
  EXPECT_EQ(Stored(), "0 1 2 3 4 5 ") << "stored when the screen goes";

  // The next page key follows the list at once.
  SetCycle({0, 0, 1, 0, 1, 1});
  mng_->GoToPage(WND_ID_MAIN, false);
  EXPECT_EQ(mng_->GetPages()[static_cast<size_t>(mng_->NextPageIndex())].type, WND_ID_MAP);
}

/* ---- Map version and About ------------------------------------------------ */

// The UI font the About screen's lines are measured with.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A map header: words 8 and 12, halves 16 and 18.
std::string Header(uint32_t w8, uint32_t w12, uint16_t h16, uint16_t h18) {
  std::string h(128, '\0');
  // Writes the words low byte first: 0x00010002 at offset 8 becomes 02 00 01 00. The version text
  // shows the high half before the low half, so this word reads as "1.2". All other bytes of the
  // header stay zero.
  for (int i = 0; i < 4; ++i) {
    h[static_cast<size_t>(8 + i)] = static_cast<char>(w8 >> (8 * i));
    h[static_cast<size_t>(12 + i)] = static_cast<char>(w12 >> (8 * i));
  }
  h[16] = static_cast<char>(h16), h[17] = static_cast<char>(h16 >> 8);
  h[18] = static_cast<char>(h18), h[19] = static_cast<char>(h18 >> 8);
  return h;
}

TEST_F(SystemScreensTest, MapVersionFromTheFirstCandidateWithItsLargeDataMark) {
  namespace fs = std::filesystem;
  const struct {
    const char* legend;
    std::vector<std::string> files;  // below the device root
    const char* large;               // the companion made sparse, or ""
    long long size;
    const char* text;
    bool a11;
  } cases[] = {
      {"no map file", {}, "", 0, "", false},
      {"lower-case data.a11 in the map folder", {"APP/Map/data.a11"}, "", 0, "1.2.3.4.5.6.0", true},
      {"companion above the limit", {"APP/Map/DATA.a11"}, "APP/Map/DATA.a12", 50000001, "1.2.3.4.5.6.1", true},
      {"companion at the limit", {"APP/Map/DATA.a11"}, "APP/Map/DATA.a12", 50000000, "1.2.3.4.5.6.0", true},
      {"only DATA.a6", {"APP/Map/DATA.a6"}, "APP/Map/DATA.a2", 50000001, "1.2.3.4.5.6.1", false},
      {"a10 before a6", {"APP/Map/DATA.a6", "APP/Map/DATA.a10"}, "", 0, "1.2.3.4.5.6.0", false},
      {"fallback folder", {"ResidentFlash/Corvane/map/DATA.a11"}, "", 0, "1.2.3.4.5.6.0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::error_code ec;
    // Both folders are emptied for each case, because a map file left from an earlier one could be
    // found first and answer in place of the case's own.
    fs::remove_all(device_.Host("APP/Map"), ec);
    fs::remove_all(device_.Host("ResidentFlash/Corvane"), ec);
    // 0x00010002 and 0x00030004 with 5 and 6 give "1.2.3.4.5.6"; the seventh number is the mark, 1
    // when the companion file is larger than 50000000 bytes.
    for (const std::string& f : c.files) device_.Put(f, Header(0x00010002, 0x00030004, 5, 6));
    if (*c.large) {
      device_.Put(c.large, "");
      // Growing an empty file gives it the wanted size without writing the data, so 50 million
      // bytes cost next to nothing.
      fs::resize_file(device_.Host(c.large), static_cast<uintmax_t>(c.size));
    }
    // Starts as the opposite of what is expected, so the reader has to set the flag in both
    // directions. In the same way the text starts as "old", which must be gone when no map is
    // found.
    g_bMapDataA11 = !c.a11;
    std::wstring text = L"old";
    EXPECT_EQ(ReadMapVersion(text), c.files.empty() ? 0 : 1);
    EXPECT_EQ(text, std::wstring(c.text, c.text + std::strlen(c.text)));
    EXPECT_EQ(g_bMapDataA11, c.a11);
  }
}

// The compiled demo set: the version equals a plain read of the header
// words and the companion file's size.
TEST_F(SystemScreensTest, MapVersionOfTheCompiledDemoSet) {
  ASSERT_TRUE(platform::testing::CopyCompiledMap("--profile li", device_.Host("APP/Map")));
  std::string expected;
  // Unpacks two 32-bit words and two 16-bit halves from offset 8, which ends at byte 20 and
  // explains the length read. The print adds no newline, so the output can be compared as it
  // stands.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import os,struct\n"
                         "m='" + device_.Host("APP/Map") + "'\n"
                         "w8,w12,h16,h18=struct.unpack_from('<IIHH',open(m+'/data.a11','rb').read(20),8)\n"
                         "a12=m+'/data.a12'\n"
                         "mark=int(os.path.exists(a12) and os.path.getsize(a12)>50000000)\n"
                         "print('%d.%d.%d.%d.%d.%d.%d'%(w8>>16,w8&65535,w12>>16,w12&65535,h16,h18,mark),end='')\"",
                         &expected),
            0);
  std::wstring text;
  g_bMapDataA11 = false;
  EXPECT_EQ(ReadMapVersion(text), 1);
  EXPECT_EQ(text, std::wstring(expected.begin(), expected.end()));
  EXPECT_TRUE(g_bMapDataA11) << "the compiler writes data.a11";
}

TEST_F(SystemScreensTest, AboutGathersItsTextsFromEverySource) {
  static std::string s_ini;
  s_ini = device_.Host("APP/AboutInfo.ini");
  // Gives the screen the device path of the ini file. When the buffer can't hold the path with its
  // terminating zero, nothing is written.
  CAboutWnd::SetDeviceFileLocator([](const wchar_t*, wchar_t* out, size_t capacity) {
    const std::wstring path = L"\\APP\\AboutInfo.ini";
    if (path.size() < capacity) std::wcscpy(out, path.c_str());
  });
  device_.Put("APP/Map/DATA.a11", Header(0x00070008, 0x0009000A, 11, 12));
  device_.Put("APP/SN.txt", "CV12345678");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Ident", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
  const std::wstring desc = L"Platform 7.1";
  // The size is in bytes and includes the terminating zero, as a REG_SZ value requires.
  RegSetValueEx(key, L"Desc", 0, REG_SZ, reinterpret_cast<const BYTE*>(desc.c_str()),
                static_cast<DWORD>((desc.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  const struct {
    const char* legend;
    bool ini;
    int language, kind;
    const wchar_t* name;
    const wchar_t* maker;
  } cases[] = {
      {"section 0804", true, 0, 0, L"Trailmate", L"Corvane Works"},
      {"section 0409", true, 1, 0, L"Trail Mate", L"Corvane Works Ltd"},
      {"multi-system receiver", true, 0, 2, L"TraiBDlmate", L"Corvane Works"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    device_.Put("APP/AboutInfo.ini",
                Utf16(L"[0804]\nMachine=Trailmate\nCompany=Corvane Works\n[0409]\nMachine=Trail Mate\n"
                      L"Company=Corvane Works Ltd\n"));
    // Two languages are listed so that the language number 1 of the second case exists; 0 reads
    // section 0804 and 1 reads section 0409.
    Languages(2);
    Config({{"System/Language", std::to_string(c.language)}});
    g_gnssModuleKind = c.kind;
    auto* w = Show<CAboutWnd>(41);
    ASSERT_NE(w, nullptr);
    // On the multi-system receiver BD goes in after the fourth character: "Trailmate" becomes
    // "Trai" + "BD" + "lmate".
    EXPECT_EQ(w->DeviceName(), c.name);
    EXPECT_EQ(w->Maker(), c.maker);
    // The header halves are shown in decimal, so 0x000A reads as 10. The leading blank separates
    // the label from the value.
    EXPECT_NE(w->MapLine().find(L" 7.8.9.10.11.12.0"), std::wstring::npos);
    EXPECT_NE(w->SerialLine().find(L" CV12345678"), std::wstring::npos);
    EXPECT_NE(w->SystemLine().find(L" Platform 7.1"), std::wstring::npos);
    EXPECT_TRUE(g_bMapDataA11);
    mng_->CloseWnd(w->GetWidgetID());
  }

  // Without the ini file the version record's names stay.
  std::remove(s_ini.c_str());
  std::wstring version, maker, legal, name;
  GetExeVersion(version, maker, legal, name);
  // The last case left kind 2 behind, which would put the mark into the name and spoil the
  // comparison with the version record.
  g_gnssModuleKind = 0;
  auto* w = Show<CAboutWnd>(41);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->DeviceName(), name);
  EXPECT_EQ(w->Maker(), maker);
  EXPECT_NE(w->ProgramLine().find(L" " + version), std::wstring::npos);
}

TEST_F(SystemScreensTest, AboutLinesAndShortNamesOnAMultiSystemReceiver) {
  EXPECT_EQ(CAboutWnd::WithBeidouMark(L"ABC"), L"ABC") << "fewer than four stays";
  EXPECT_EQ(CAboutWnd::WithBeidouMark(L"ABCD"), L"ABCDBD");
  EXPECT_EQ(CAboutWnd::WithBeidouMark(L"ABCDEF"), L"ABCDBDEF");

  // Nothing to read but a serial-number file of broken code page 936 (a
  // lone lead byte at its end): the screen opens with only the labels.
  device_.Put("APP/SN.txt", "AB\x81");
  // Set beforehand to show that opening the screen with no map to read clears the flag.
  g_bMapDataA11 = true;
  auto* w = Show<CAboutWnd>(41);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->MapLine().back(), L' ') << "label, blank, no version";
  EXPECT_NE(w->SerialLine().find(L" AB"), std::wstring::npos);
  EXPECT_FALSE(g_bMapDataA11);
  mng_->CloseWnd(w->GetWidgetID());
}

TEST_F(SystemScreensTest, LongSerialNumberWrapsAndPushesTheNextLines) {
  // An over-long file without an end is read only up to its limit.
  if (!std::filesystem::exists(kSystemFont)) GTEST_SKIP() << "no system font at " << kSystemFont;
  // Putting a file there makes the cfg folder, which copy_file needs because it doesn't create
  // folders.
  device_.Put("cfg/.keep", "");
  std::filesystem::copy_file(kSystemFont, device_.Host("cfg/YH2312E.ttf"));
  ASSERT_EQ(FT_SetFontPath(L"\\cfg\\YH2312E.ttf"), 1);
  const std::string shortSn = "SN1", longSn(600, '7');
  int tops[2][7] = {};
  int i = 0;
  for (const std::string& sn : {shortSn, longSn}) {
    device_.Put("APP/SN.txt", sn);
    auto* w = Show<CAboutWnd>(41);
    ASSERT_NE(w, nullptr);
    w->Invalidate(0);
    for (int l = 0; l < 7; ++l) tops[i][l] = w->LineTops()[l];
    if (i == 1) {
      // Of the 600 digits 259 are taken; the line is the label, one blank and those digits.
      EXPECT_EQ(w->SerialLine().size(), SettingsString(786).size() + 1 + 259) << "read up to its limit";
    }
    mng_->CloseWnd(w->GetWidgetID());
    ++i;
  }
  EXPECT_EQ(tops[0][3], tops[1][3]) << "the serial line starts at the same place";
  EXPECT_GT(tops[1][4], tops[0][4]) << "the program version moves down";
  FT_SetFontSize(17, 17);
  // The height belongs to the font size set just before, so the size has to come first. A number
  // wrapped onto k more lines pushes what follows down by k times this height, which leaves no
  // remainder.
  const int extra = tops[1][4] - tops[0][4], height = FT_GetTextHeight();
  ASSERT_GT(height, 0);
  EXPECT_EQ(extra % height, 0) << "by whole text heights";
  EXPECT_EQ(tops[1][5] - tops[0][5], extra) << "and every line after it";
}

}  // namespace
