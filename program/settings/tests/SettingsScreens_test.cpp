// The settings menu and the settings screens under the window manager: the
// menu's icons (full and reduced model) and where they lead, no wrapping;
// each screen as a table over Config.xml fixtures — what it shows for
// every stored value, what it stores (read back with xmllint) after a
// change and the hide; the on-off encoding, the input screen's English
// interface and hidden Fuzzy box, the alarm screen's GPS boxes and
// distance units, the interface screen's forwarding controls and the
// 115200 rate only Config.xml can hold; the restore from a screen's menu.
#include "SettingsScreens.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CAlarmSetWnd.h"
#include "CAppMainFrame.h"
#include "CInputSetWnd.h"
#include "CInterfaceSetWnd.h"
#include "CNameInputBtn.h"
#include "CScreenSetWnd.h"
#include "CSettingMenuWnd.h"
#include "CSoundSetWnd.h"
#include "CSysMonitor.h"
#include "CTimeSetWnd.h"
#include "CUnitDecimalInput.h"
#include "CUnitSetWnd.h"
#include "CReskeeper.h"
#include "CWndMng.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "DeviceProfile.h"
#include "ListCtrl.h"
#include "Messagebox.h"
#include "SettingsRestore.h"
#include "SettingsScreensFixture.h"
#include "ShellTestSupport.h"
#include "TextInput.h"
#include "UApplication.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/Kernel.h"
#include "platform/Window.h"

namespace {

using settingstest::SettingsScreensTest;
using platform::testing::RunCommand;

// The settings menu page of one model: its icons in order and the screen
// each opens; the grid does not loop and shows its scroll bar's rows.
void CheckMenu(CWndMng* mng, const std::function<int()>& activeType, const std::vector<int>& types) {
  mng->AddWindow(WND_ID_SET);
  // The menu is fetched again by page id, and the grid taken from it is used through the whole
  // loop below, while other screens open over it.
  auto* menu = dynamic_cast<CSettingMenuWnd*>(mng->GoToPage(WND_ID_SET, false));
  ASSERT_NE(menu, nullptr);
  CListCtrl* grid = menu->GetGrid();
  ASSERT_EQ(grid->GetItemCount(), static_cast<int>(types.size()));
  EXPECT_EQ(grid->GetLoopState(), 0);
  // Selecting the last icon makes the grid scroll, and the top row then tells that the icons need
  // more rows than fit at once.
  grid->SetCurIndex(static_cast<int>(types.size()) - 1);
  EXPECT_GT(grid->GetTopRow(), 0) << "the last icon lies below the first screen of rows";
  for (size_t i = 0; i < types.size(); ++i) {
    // The icon before has opened its screen, so the menu has to come back to the front before the
    // next one is tried.
    mng->GoToPage(WND_ID_SET, false);
    grid->SetCurIndex(static_cast<int>(i));
    // Releasing the Enter key on the grid goes the way a user's choice goes, from the list through
    // its notification to the menu.
    grid->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    EXPECT_EQ(activeType(), types[i]) << "icon " << i;
  }
}

TEST_F(SettingsScreensTest, MenuOfTheFullModelOpensThirteenScreens) {
  // The active type is passed as a function because CheckMenu() stands outside the fixture and
  // can't reach its protected members.
  CheckMenu(mng_, [this] { return ActiveType(); }, {29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41});
}

TEST_F(SettingsScreensTest, MenuOfTheReducedModelLeavesOutTheCalibrations) {
  // Set before CheckMenu() adds the menu, so the icons are chosen for this model. Types 38 and 39
  // drop out and eleven remain; TearDown() clears the flag again.
  g_modelClassA = true;
  CheckMenu(mng_, [this] { return ActiveType(); }, {29, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41});
}

// The menu's status bar is painted again on the application's tick and on
// no other timer: the bar's rows are covered with a marker colour first.
TEST_F(SettingsScreensTest, MenuRepaintsItsStatusBarOnTheTick) {
  mng_->AddWindow(WND_ID_SET);
  auto* menu = dynamic_cast<CSettingMenuWnd*>(mng_->GoToPage(WND_ID_SET, false));
  ASSERT_NE(menu, nullptr);
  HDC dc = frame_->GetDC();
  const RECT bar{0, 0, 240, 26};
  HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  // Counts the pixels of the bar that still have the marker colour: all 240 times 26, or 6240,
  // while nobody has painted over them.
  auto marked = [&](COLORREF marker) {
    int n = 0;
    for (int y = 0; y < 26; ++y)
      for (int x = 0; x < 240; ++x) n += GetPixel(dc, x, y) == marker ? 1 : 0;
    return n;
  };
  FillRect(dc, &bar, brush);
  // Read back from the surface instead of using the RGB value, since a surface with fewer colour
  // bits may hold a slightly different colour.
  const COLORREF marker = GetPixel(dc, 0, 0);
  // The foreign timer goes first. After the tick the marker would be gone and this check could
  // prove nothing.
  TNotifyMessage other{NM_TIMER, menu->GetWidgetID(), 0, UM_APP_TICK_ID + 1};
  menu->OnNotify(&other);
  EXPECT_EQ(marked(marker), 240 * 26) << "another timer leaves the bar alone";
  TNotifyMessage tick{NM_TIMER, menu->GetWidgetID(), 0, UM_APP_TICK_ID};
  menu->OnNotify(&tick);
  // Less than half is asked for, because the newly painted bar may by chance contain the marker
  // colour, but not over a large part.
  EXPECT_LT(marked(marker), 240 * 26 / 2) << "the tick paints the bar again";
  DeleteObject(brush);
}

// One list setting: the list, the stored value of each entry.
struct ListCase {
  const char* legend;
  // Has to be the type of the screen that the list function casts to; the cast is static and does
  // not check it.
  int type;
  const char* path;
  std::function<CCombox*(CBaseWnd*)> list;
  // The position is the entry and the number is what Config.xml holds for it. {1, 0} therefore
  // means that the first entry, on, is stored as 1. The size is also the expected length of the
  // list.
  std::vector<int> stored;  // stored value of entry 0, 1, ...
};

TEST_F(SettingsScreensTest, ListsShowEveryStoredValueAndStoreTheChoice) {
  // Entry 0 is on and stored as 1, entry 1 is off and stored as 0, the reverse of the entry
  // number.
  auto on = [](int e) { return e == 0 ? 1 : 0; };
  // For lists that store the entry number itself: range(3) gives 0, 1, 2.
  auto range = [](int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
  };
  const std::vector<ListCase> cases = {
      {"backlight time", 30, "Display/BackLightTime",
       [](CBaseWnd* w) { return static_cast<CScreenSetWnd*>(w)->GetBacklightList(); }, range(5)},
      {"screen off", 30, "Display/Screen",
       [](CBaseWnd* w) { return static_cast<CScreenSetWnd*>(w)->GetScreenOffList(); }, range(4)},
      {"screenshots on-off",
       30,
       "Display/ScreenShot",
       [](CBaseWnd* w) { return static_cast<CScreenSetWnd*>(w)->GetScreenshotList(); },
       {on(0), on(1)}},
      {"alarm sound",
       36,
       "Sound/Alarm",
       [](CBaseWnd* w) { return static_cast<CSoundSetWnd*>(w)->GetAlarmList(); },
       {1, 0}},
      {"key click",
       36,
       "Sound/Key",
       [](CBaseWnd* w) { return static_cast<CSoundSetWnd*>(w)->GetKeyList(); },
       {1, 0}},
      {"power sound",
       36,
       "Sound/Power",
       [](CBaseWnd* w) { return static_cast<CSoundSetWnd*>(w)->GetPowerList(); },
       {1, 0}},
      {"height unit", 35, "Unit/Altitudes",
       [](CBaseWnd* w) { return static_cast<CUnitSetWnd*>(w)->GetHeightList(); }, range(2)},
      {"distance unit", 35, "Unit/DisSpeeds",
       [](CBaseWnd* w) { return static_cast<CUnitSetWnd*>(w)->GetDisSpeedList(); }, range(3)},
      {"area unit", 35, "Unit/Area", [](CBaseWnd* w) { return static_cast<CUnitSetWnd*>(w)->GetAreaList(); },
       range(9)},
      {"time format", 33, "Time/Formate",
       [](CBaseWnd* w) { return static_cast<CTimeSetWnd*>(w)->GetFormatList(); }, range(2)},
      {"time zone", 33, "Time/Zone", [](CBaseWnd* w) { return static_cast<CTimeSetWnd*>(w)->GetZoneList(); },
       range(26)},
      {"alarm window time-out", 32, "Alarm/Close",
       [](CBaseWnd* w) { return static_cast<CAlarmSetWnd*>(w)->GetCloseList(); }, range(7)},
      {"forwarding mode", 31, "Interface/Mode",
       [](CBaseWnd* w) { return static_cast<CInterfaceSetWnd*>(w)->GetModeList(); }, range(2)},
      {"baud rate", 31, "Interface/Baud",
       [](CBaseWnd* w) { return static_cast<CInterfaceSetWnd*>(w)->GetBaudList(); }, range(5)},
  };
  ASSERT_TRUE(platform::testing::HaveTool("xmllint"));
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.legend);
    const int n = static_cast<int>(c.stored.size());
    for (int entry = 0; entry < n; ++entry) {
      // The file holds only the key under test, so whatever the screen shows for it can't come
      // from a neighbouring setting.
      Config({{c.path, std::to_string(c.stored[static_cast<size_t>(entry)])}});
      auto* w = Show<CBaseWnd>(c.type);
      ASSERT_NE(w, nullptr);
      CCombox* list = c.list(w);
      EXPECT_EQ(list->GetDropList()->GetItemCount(), n);
      EXPECT_EQ(list->GetSelected(), entry) << "shown for stored " << c.stored[static_cast<size_t>(entry)];
      // Moves to the following entry and from the last back to the first. Each value is thus
      // stored once, and always after a real change. For the screenshots, entry 0 is shown for a
      // stored 1, entry 1 is chosen and 0 has to be on disk.
      const int next = (entry + 1) % n;
      list->SetSelected(next);
      // Choosing an entry does not store it; the screen writes when it is hidden, so the disk is
      // read after this.
      Leave(w);
      EXPECT_EQ(OnDisk(c.path), std::to_string(c.stored[static_cast<size_t>(next)]))
          << "stored after the hide";
    }
  }
}

TEST_F(SettingsScreensTest, MissingKeysShowTheBuiltInDefaults) {
  // Writes a file with the root element only. The four screens below read different sections, so
  // what one stores on leaving does not disturb the next.
  Config({});
  auto* screen = Show<CScreenSetWnd>(30);
  // What a missing key shows is not always what a restore writes. The factory restore stores 0 for
  // ScreenShot and for Sound/Alarm, which these lists show as off, whereas both are on when the
  // key is missing.
  EXPECT_EQ(screen->GetScreenshotList()->GetSelected(), 0) << "ScreenShot missing: on";
  Leave(screen);
  auto* sound = Show<CSoundSetWnd>(36);
  EXPECT_EQ(sound->GetAlarmList()->GetSelected(), 0) << "Sound/Alarm missing: on";
  EXPECT_EQ(sound->GetKeyList()->GetSelected(), 1) << "Sound/Key missing: off";
  Leave(sound);
  auto* time = Show<CTimeSetWnd>(33);
  EXPECT_EQ(time->GetFormatList()->GetSelected(), 1) << "24-hour";
  Leave(time);
  auto* alarm = Show<CAlarmSetWnd>(32);
  EXPECT_EQ(alarm->GetCloseList()->GetSelected(), 1) << "5 s";
  Leave(alarm);
}

TEST_F(SettingsScreensTest, InputScreenKeepsFuzzyAndTheEnglishInterfaceLeavesChineseModes) {
  // The mix of ones and zeros differs from a fresh screen, so a box that kept its state from
  // creation instead of loading the stored value is noticed.
  const std::vector<std::pair<std::string, std::string>> stored = {
      {"Input/Fuzzy", "1"}, {"Input/PinYin", "0"}, {"Input/English", "0"}, {"Input/BiHua", "1"},
      {"Input/abc", "1"},   {"Input/ABC", "0"},    {"Input/NUM", "1"}};
  for (int language : {0, 1}) {
    SCOPED_TRACE(language ? "English interface" : "Chinese interface");
    // Set before the screen is opened, because the language decides which boxes it has: 0 is
    // Chinese and 1 is English.
    frame_->SetLanguageID(language);
    Config(stored);
    auto* w = Show<CInputSetWnd>(37);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->IsEnglishInterface(), language);
    if (language) {
      // Under the English interface these two boxes don't exist at all, so code that uses them has
      // to check for null first.
      EXPECT_EQ(w->GetPinYinBox(), nullptr);
      EXPECT_EQ(w->GetBiHuaBox(), nullptr);
      EXPECT_EQ(w->GetEnglishBox()->GetChecked(), 1) << "English always on";
      EXPECT_EQ(w->GetEnglishBox()->GetStateEnable(), 0);
    } else {
      EXPECT_EQ(w->GetPinYinBox()->GetChecked(), 0) << "the stored PinYin, not the creation's check";
      EXPECT_EQ(w->GetBiHuaBox()->GetChecked(), 1);
      EXPECT_EQ(w->GetEnglishBox()->GetChecked(), 0);
      // Changed only where the box exists. This is why BiHua is expected as 0 after the Chinese
      // round and still as 1 after the English one.
      w->GetBiHuaBox()->SetChecked(0);
    }
    EXPECT_EQ(w->GetLowerBox()->GetChecked(), 1);
    EXPECT_EQ(w->GetUpperBox()->GetChecked(), 0);
    w->GetUpperBox()->SetChecked(1);
    w->GetDigitBox()->SetChecked(0);
    Leave(w);
    EXPECT_EQ(OnDisk("Input/Fuzzy"), "1") << "kept";
    EXPECT_EQ(OnDisk("Input/PinYin"), "0");
    // In the English round the box shows a check that the user did not set. Storing it would
    // change the English mode of the Chinese interface.
    EXPECT_EQ(OnDisk("Input/English"), "0") << "not stored from the greyed box";
    EXPECT_EQ(OnDisk("Input/BiHua"), language ? "1" : "0");
    EXPECT_EQ(OnDisk("Input/ABC"), "1");
    EXPECT_EQ(OnDisk("Input/NUM"), "0");
  }
  frame_->SetLanguageID(0);
}

TEST_F(SettingsScreensTest, AlarmScreenGpsBoxesAndDistancesInTheUsersUnit) {
  Config({{"Alarm/GPS", "1"},
          {"Alarm/GPSOK", "1"},
          {"Alarm/GPSPOOR", "0"},
          {"Alarm/GPSNO", "1"},
          {"Alarm/Leave", "1"},
          {"Alarm/LeaveDis", "33.0"}});
  auto* w = Show<CAlarmSetWnd>(32);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->GetGpsStateBox(i)->GetStateEnable(), 1);
  // Unchecking the GPS alarm greys the three but keeps their marks.
  w->GetGpsBox()->SetFocus();
  // The box is switched off by a key and not by SetChecked(), so that the screen gets the
  // notification that greys the three boxes.
  w->SetActiveControl(w->GetGpsBox(), 0);
  w->GetGpsBox()->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(w->GetGpsBox()->GetChecked(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->GetGpsStateBox(i)->GetStateEnable(), 0) << i;
  Leave(w);
  EXPECT_EQ(OnDisk("Alarm/GPS"), "0");
  // A greyed box still stores its mark, so the choice is there again when the GPS alarm is
  // switched on.
  EXPECT_EQ(OnDisk("Alarm/GPSOK"), "1") << "stored as shown";
  EXPECT_EQ(OnDisk("Alarm/GPSNO"), "1");
  EXPECT_EQ(OnDisk("Alarm/Leave"), "1") << "not on this screen";
  // Compared as a number, since the store may write the same value with more digits.
  EXPECT_DOUBLE_EQ(std::stod(OnDisk("Alarm/LeaveDis")), 33.0);

  // The limits are 1 and 99999 metres, converted to the unit shown. In nautical miles that is
  // 0.000539957 to about 53.995, and in feet 3.2808399 to about 328080.7.
  const struct {
    const char* legend;
    int unit;
    double low, high;
  } units[] = {{"metres", 0, 1.0, 99999.0},
               {"nautical miles", 1, 0.000539957, 99999.0 * 0.000539957},
               {"feet", 2, 3.2808399, 99999.0 * 3.2808399}};
  for (const auto& u : units) {
    SCOPED_TRACE(u.legend);
    Config({{"Unit/DisSpeeds", std::to_string(u.unit)},
            {"Alarm/ClosetoDis", "150.0"},
            {"Alarm/YawDis", "42.5"}});
    auto* a = Show<CAlarmSetWnd>(32);
    double low = 0, high = 0;
    a->GetClosetoField()->GetRange(low, high);
    EXPECT_NEAR(low, u.low, 1e-9);
    EXPECT_NEAR(high, u.high, 1e-6);
    a->GetYawField()->GetRange(low, high);
    EXPECT_NEAR(high, u.high, 1e-6);
    Leave(a);
    // 150 metres are shown as about 0.081 nautical miles. Converting a rounded display back would
    // miss 150 by far more than this tolerance, so a field that was not edited must keep its
    // stored metres.
    EXPECT_NEAR(std::stod(OnDisk("Alarm/ClosetoDis")), 150.0, 1e-9) << "untouched fields keep their metres";
    EXPECT_NEAR(std::stod(OnDisk("Alarm/YawDis")), 42.5, 1e-9);
  }
}

TEST_F(SettingsScreensTest, InterfaceScreenHidesForwardingWhenOffAndKeeps115200) {
  // The list has entries 0 to 4, so rate 5 can't be shown as an entry. Mode 0 is forwarding
  // switched on.
  Config({{"Interface/Mode", "0"}, {"Interface/Baud", "5"}, {"Interface/GSV", "1"}});
  auto* w = Show<CInterfaceSetWnd>(31);
  ASSERT_NE(w, nullptr);
  // The boxes follow the order GGA, GSA, GSV, so index 2 is the one stored as 1.
  EXPECT_EQ(w->GetSentenceBox(2)->GetChecked(), 1);
  EXPECT_EQ(w->GetSentenceBox(0)->GetChecked(), 0);
  for (int i = 0; i < CInterfaceSetWnd::kSentences; ++i)
    EXPECT_EQ(w->GetSentenceBox(i)->GetStateVisable(), 1);
  Leave(w);
  EXPECT_EQ(OnDisk("Interface/Baud"), "5") << "the rate the list does not offer stays";
  // The count rises by one for each leaving, even though nothing was changed on the screen this
  // time.
  EXPECT_EQ(ports_.nmea, 1) << "the forwarding re-applied on leaving";

  w = Show<CInterfaceSetWnd>(31);
  // Mode off: the list and boxes below go at once.
  w->GetModeList()->SetSelected(1);
  // The selection is set by code here, so the message a user's choice would send is built by hand.
  // A result of 1 says that the screen has handled it.
  TNotifyMessage changed{NM_VALUE_CHANGED, w->GetModeList()->GetWidgetID(), 0, 1};
  EXPECT_EQ(w->OnNotify(&changed), 1);
  EXPECT_EQ(w->GetBaudList()->GetStateVisable(), 0);
  for (int i = 0; i < CInterfaceSetWnd::kSentences; ++i)
    EXPECT_EQ(w->GetSentenceBox(i)->GetStateVisable(), 0);
  // The list is hidden now but still stores its selection. Only a real choice like this one
  // replaces the 5.
  w->GetBaudList()->SetSelected(2);
  Leave(w);
  EXPECT_EQ(OnDisk("Interface/Mode"), "1");
  EXPECT_EQ(OnDisk("Interface/Baud"), "2") << "another rate chosen replaces it";
  EXPECT_EQ(ports_.nmea, 2);
}

TEST_F(SettingsScreensTest, MenuRestoreAsksAndReloadsOnlyOnOk) {
  // Cancel comes first, then OK, each on a newly written file, so the second round does not depend
  // on the first.
  for (int answer : {8, 1}) {
    SCOPED_TRACE(answer);
    // All three are on, which the lists show as entry 0. The restored 0 appears as entry 1, so a
    // list that was not reloaded is recognised.
    Config({{"Sound/Alarm", "1"}, {"Sound/Key", "1"}, {"Sound/Power", "1"}});
    auto* w = Show<CSoundSetWnd>(36);
    ASSERT_NE(w, nullptr);
    ports_.answer = answer;
    ports_.asked = 0;
    w->OnMenuCommand(762);
    EXPECT_EQ(ports_.asked, 0) << "other commands do nothing";
    w->OnMenuCommand(kRestoreCommand);
    EXPECT_EQ(ports_.asked, 1);
    const int shown = answer == 1 ? 1 : 0;  // "off" after a restore
    EXPECT_EQ(w->GetAlarmList()->GetSelected(), shown);
    EXPECT_EQ(w->GetKeyList()->GetSelected(), shown);
    EXPECT_EQ(w->GetPowerList()->GetSelected(), shown);
    // Read before the screen is left: the restore itself has to write the file, not the store on
    // hiding.
    EXPECT_EQ(OnDisk("Sound/Power"), answer == 1 ? "0" : "1");
    Leave(w);
  }
}

}  // namespace

namespace {

// What the screens store reaches its readers: the shared text entry's modes
// and the program clock's zone.
TEST_F(SettingsScreensTest, UncheckedAbcLeavesTheSharedTextEntry) {
  Config({{"Input/abc", "1"}, {"Input/ABC", "1"}, {"Input/NUM", "1"}});
  auto* w = Show<CInputSetWnd>(37);
  ASSERT_NE(w, nullptr);
  CTextInput input;
  // The first call shows that the mode is on with the stored 1. Without it the zero below could
  // come from an entry that never had the mode.
  ApplyInputSettings(input, 0);
  EXPECT_EQ(input.GetModePanel()->GetEnable(INPUT_LOWER), 1);
  w->GetLowerBox()->SetChecked(0);
  Leave(w);
  // The entry is an object of its own and takes the settings when they are applied, so the call is
  // repeated after the change.
  ApplyInputSettings(input, 0);
  EXPECT_EQ(input.GetModePanel()->GetEnable(INPUT_LOWER), 0);
  EXPECT_EQ(input.GetModePanel()->GetEnable(INPUT_UPPER), 1);
}

TEST_F(SettingsScreensTest, ZoneChangeMovesTheLocalTimeAndKeepsUtc) {
  const struct {
    int entry;
    // For these rows the entries up to 13 equal the hours, and the later ones count westward from
    // 14 as minus 1. Entry 16 is minus 3 and entry 25 is minus 12.
    int hours;  // local minus UTC
  } zones[] = {{8, 8}, {16, -3}, {0, 0}, {25, -12}, {13, 13}};
  for (const auto& z : zones) {
    SCOPED_TRACE(z.entry);
    Config({});
    auto* w = Show<CTimeSetWnd>(33);
    ASSERT_NE(w, nullptr);
    SYSTEMTIME utcBefore{};
    // Taken before the zone is chosen, as setting a zone must move the local time only and leave
    // the UTC clock as it was.
    GetSystemTime(&utcBefore);
    w->GetZoneList()->SetSelected(z.entry);
    Leave(w);
    EXPECT_EQ(OnDisk("Time/Zone"), std::to_string(z.entry));
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    EXPECT_EQ(utc.wHour, utcBefore.wHour) << "UTC stays";
    // Both sides are brought into 0 to 23, so a change of day does not matter. For minus 3 at 10
    // hours UTC, the local 7 gives (7 - 10 + 24) % 24 = 21, the same as -3 + 24.
    EXPECT_EQ((local.wHour - utc.wHour + 24) % 24, (z.hours + 24) % 24) << "local time moved to the zone";
  }
}

// Each zone entry names what it applies (the summer offset where the zone
// has a summer rule), choosing it gives that clock in summer and in winter,
// and choosing the same entry again moves nothing.
TEST_F(SettingsScreensTest, ZoneEntriesNameTheClockTheyGive) {
  const struct {
    int entry;
    int winter, summer;  // local minus UTC, hours
  } zones[] = {{2, 2, 3}, {0, 0, 1}, {8, 8, 8}, {16, -3, -2}, {14, -1, -1}};
  // The program's own texts (the fixture has no pack of strings).
  std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/RespackEn.rpk", std::ios::binary);
  device_.Put("APP/Language/RespackEn.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
  ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\RespackEn.rpk", true, true));
  EXPECT_EQ(platform::WideToUtf8(CTimeSetWnd::ZoneText(1)), "UTC+1, summer UTC+2");
  EXPECT_EQ(platform::WideToUtf8(CTimeSetWnd::ZoneText(8)), "UTC+8");
  // The zone names lie in a row around text 313, which is UTC itself: plus 8 is text 321 and minus
  // 3 is text 310.
  auto zoneText = [](int hours) {
    wchar_t text[64] = L"";
    CReskeeper::Instance()->RequestString(313 + hours, text, 64);
    return std::wstring(text);
  };
  // The date is set by hand from here on, so the summer and the winter rule can both be tested
  // whatever the real date is.
  platform::clock::SetManual(true);
  for (const auto& z : zones) {
    SCOPED_TRACE(z.entry);
    const std::wstring text = CTimeSetWnd::ZoneText(z.entry);
    EXPECT_EQ(text.find(zoneText(z.winter)), 0u) << "names its zone first";
    // The search starts at position 1 so that it can't find the name at the front. Where summer
    // and winter are equal, that name must not appear a second time.
    EXPECT_EQ(text.find(zoneText(z.summer), 1) != std::wstring::npos, z.summer != z.winter)
        << "names the summer offset exactly where one applies: " << platform::WideToUtf8(text);
    // The 15th of July and the 15th of January at 6 hours UTC. Both lie well inside their season,
    // away from the days on which clocks change.
    for (const SYSTEMTIME& day : {SYSTEMTIME{2026, 7, 0, 15, 6, 0, 0, 0}, SYSTEMTIME{2026, 1, 0, 15, 6, 0, 0, 0}}) {
      const int hours = day.wMonth == 7 ? z.summer : z.winter;
      platform::clock::SetUtc(day);
      // In the second round the clock already runs in the chosen zone. An offset added to the one
      // in force, instead of replacing it, would show only here.
      for (int round = 0; round < 2; ++round) {
        Config({});
        auto* w = Show<CTimeSetWnd>(33);
        ASSERT_NE(w, nullptr);
        w->GetZoneList()->SetSelected(z.entry);
        TWidgetTexts shown;
        // Reads the text as the list presents it, so the wording of ZoneText() is also checked
        // where the user sees it.
        w->GetZoneList()->Describe(shown);
        ASSERT_FALSE(shown.texts.empty());
        EXPECT_EQ(shown.texts[0], text) << "the list shows what it applies";
        Leave(w);
        SYSTEMTIME utc{}, local{};
        GetSystemTime(&utc);
        GetLocalTime(&local);
        EXPECT_EQ((local.wHour - utc.wHour + 24) % 24, (hours + 24) % 24) << "month " << day.wMonth << ", choice " << round + 1;
      }
    }
  }
  // Ends the manual clock, so later tests do not run on the dates set here.
  platform::clock::Reset();
  // Names a pack that this test has not put on the device, so the program's texts loaded above do
  // not stay in the shared keeper for the tests that follow.
  CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
}

// The alarm window time-out chosen on the alarm screen is the time-out the
// system monitor gives its alarm boxes (the box's own countdown is the
// message box's).
TEST_F(SettingsScreensTest, AlarmWindowTimeOutReachesTheMonitorsBoxes) {
  // Static, so the replacement box can write to it without a capture.
  static int s_seconds;
  CSysMonitor::SetMessageBox([](const std::wstring&, const std::wstring&, int, int seconds) {
    s_seconds = seconds;
    return 1;
  });
  // The seconds for each entry of the list. A missing key shows entry 1, that is 5 seconds.
  const int expected[7] = {0, 5, 10, 15, 30, 60, 120};
  for (int entry = 0; entry < 7; ++entry) {
    SCOPED_TRACE(entry);
    // The stored value always differs from the entry chosen below, so an expected time can't come
    // from the file as it was written here.
    Config({{"Alarm/Close", entry == 0 ? "1" : "0"}});
    auto* w = Show<CAlarmSetWnd>(32);
    ASSERT_NE(w, nullptr);
    w->GetCloseList()->SetSelected(entry);
    Leave(w);
    // A value no entry stands for. If no box were shown at all, entry 0 with its expected 0 would
    // still fail.
    s_seconds = -1;
    CSysMonitor::ShowBox(1412, L"GPS", 1415, L"fix", MB_BUTTON_OK);
    EXPECT_EQ(s_seconds, expected[entry]);
  }
  // The replacement is removed at the end, because it is set on the class and would otherwise
  // catch the boxes of later tests.
  CSysMonitor::SetMessageBox(nullptr);
}

}  // namespace
