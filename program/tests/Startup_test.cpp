// The start-up and shutdown body over a recording fake of its neighbours:
// the order of the steps and what each outcome (early failures, the USB
// cable, the three endings) calls and leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Startup.h"

namespace {

// Copies character by character, so it holds for ASCII only. That is enough here: the paths the
// fake hands out and those expected back, such as \APP\Language\Respack.rpk, are plain ASCII.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Each step that acts appends its name and arguments to calls, and the public fields, set before
// the run, decide what the queries answer. The plain getters (GetSetting, GetProPath,
// GetLanguagePath, GetLanguageDll, GetGpsConfig, GetGnssModuleKind, IsReducedModel) record
// nothing, so the expected lists hold no entry for them. Making one of them record would break
// every exact comparison of calls.
class RecordingPorts : public IStartupPorts {
 public:
  // Compared as whole strings and mostly as a whole list, so a change in a step's spelling,
  // argument or position fails a test.
  std::vector<std::string> calls;
  // A key that is absent means the setting cannot be read, which is not the same as a stored 0.
  // The sentence settings (InterfaceGGA and the like) are absent by default.
  std::map<EnStartupSetting, int> settings{{EnStartupSetting::TimeZone, 8},     {EnStartupSetting::BatteryType, 1},
                                           {EnStartupSetting::Language, 0},     {EnStartupSetting::DiffGps, 1},
                                           {EnStartupSetting::SoundPower, 1},   {EnStartupSetting::SoundKey, 0},
                                           {EnStartupSetting::InterfaceMode, 1}, {EnStartupSetting::InterfaceBaud, 4}};
  // These defaults carry a run through to the power-off ending. window = false stops it at
  // CreateAppWindow; usbEvent is the cable at power-on, usbPlugged the cable asked about after the
  // loop.
  bool window = true, usbEvent = false, usbPlugged = false, reduced = false;
  // A 0 in config or group ends the start-up at that step. loopCode is what RunLoop returns, and
  // it comes back as the body of the StartupResult.
  int config = 1, group = 1, moduleKind = 0, loopCode = 0;

  void Rec(const std::string& s) { calls.push_back(s); }
  // Formats one argument. Calls with two chain a second N with an empty name, so port 2 at 9600
  // reads "ConfigGpsCom(2)(9600)".
  static std::string N(const char* f, int v) { return std::string(f) + "(" + std::to_string(v) + ")"; }

  void PickLogFileName() override { Rec("PickLogFileName"); }
  // The full run is expected to go on to DetectDeviceType after this 0, so a failed wait does not
  // end the start-up.
  int WaitResidentFlash() override { Rec("WaitResidentFlash"); return 0; }
  void DetectDeviceType() override { Rec("DetectDeviceType"); }
  void SetBacklightLevel(int level) override { Rec(N("SetBacklightLevel", level)); }
  bool CreateAppWindow(HINSTANCE, int show) override { Rec(N("CreateAppWindow", show)); return window; }
  int InitConfig() override { Rec("InitConfig"); return config; }
  void RestoreSaveReports() override { Rec("RestoreSaveReports"); }
  void BeginClosingSaves() override { Rec("BeginClosingSaves"); }
  void EndClosingSaves() override { Rec("EndClosingSaves"); }
  // Follows the convention of 1 for read and 0 for not read, and leaves value untouched when the
  // key is missing, so the caller has to look at the result before using value.
  int GetSetting(EnStartupSetting s, int& value) override {
    auto it = settings.find(s);
    if (it == settings.end()) return 0;
    value = it->second;
    return 1;
  }
  void ReconcileTimeZone(int zone) override { Rec(N("ReconcileTimeZone", zone)); }
  // The root of the expected font path: "\APP" comes back in SetFontPath as \APP\cfg2\YH2312E.ttf.
  std::wstring GetProPath() override { return L"\\APP"; }
  void SetFontPath(const std::wstring& p) override { Rec("SetFontPath(" + Narrow(p) + ")"); }
  void ShowStartInfo() override { Rec("ShowStartInfo"); }
  int InitMainGroup() override { Rec("InitMainGroup"); return group; }
  bool IsUsbEventSet() override { Rec("IsUsbEventSet"); return usbEvent; }
  void RunAutorun(bool wait) override { Rec(wait ? "RunAutorun(waitusb)" : "RunAutorun()"); }
  void SetBatteryType(int t) override { Rec(N("SetBatteryType", t)); }
  // Start-up joins this folder and the file name from GetLanguageDll with a backslash; the joined
  // path is what SetResDll records.
  std::wstring GetLanguagePath() override { return L"\\APP\\Language"; }
  std::wstring GetLanguageDll() override { return L"Respack.rpk"; }
  void SetResDll(const std::wstring& p) override { Rec("SetResDll(" + Narrow(p) + ")"); }
  void SetLanguageId(int id) override { Rec(N("SetLanguageId", id)); }
  void GetGpsConfig(int& port, int& baud) override { port = 2, baud = 9600; }
  void ConfigGpsCom(int port, int baud) override { Rec(N("ConfigGpsCom", port) + N("", baud)); }
  void AttachFixWindow(UINT m) override { Rec(N("AttachFixWindow", static_cast<int>(m))); }
  void StartAppTick() override { Rec("StartAppTick"); }
  void Log(const char* line) override { Rec("Log:" + std::string(line)); }
  void SetDesignSize(int w, int h) override { Rec(N("SetDesignSize", w) + N("", h)); }
  void ReadMapVersion() override { Rec("ReadMapVersion"); }
  void AddWindow(int type) override { Rec(N("AddWindow", type)); }
  void CreateAlarmPtMgr() override { Rec("CreateAlarmPtMgr"); }
  void LoadWptRoute() override { Rec("LoadWptRoute"); }
  void ApplyPageOrder() override { Rec("ApplyPageOrder"); }
  void ShowFirstPage() override { Rec("ShowFirstPage"); }
  void AttachTrackObserver() override { Rec("AttachTrackObserver"); }
  void LoadTracks() override { Rec("LoadTracks"); }
  void GpsStart() override { Rec("GpsStart"); }
  int GetGnssModuleKind() override { return moduleKind; }
  void SetGpsMode(int m) override { Rec(N("SetGpsMode", m)); }
  void SetSbas(int on) override { Rec(N("SetSbas", on)); }
  void Beep() override { Rec("Beep"); }
  void SetSoundKey(int on) override { Rec(N("SetSoundKey", on)); }
  void SetExportGps(int mask) override { Rec(N("SetExportGps", mask)); }
  void ConfigOutputCom(int port, int baud) override { Rec(N("ConfigOutputCom", port) + N("", baud)); }
  void SetScreenshots(int on) override { Rec(N("SetScreenshots", on)); }
  void SetQueryTaskPriority(int priority) override { Rec(N("SetQueryTaskPriority", priority)); }
  bool IsReducedModel() override { return reduced; }
  // Indexed by the enumerator's value, so the names must stand in the enum's order, and a new
  // service needs its name added here. StartService and StopService put their verb before it,
  // giving "StartCompass" and "StopCompass".
  static const char* Name(EnStartupService s) {
    static const char* const kNames[] = {"Calendar", "Barometer", "Compass", "TripStat", "UsbMonitor"};
    return kNames[static_cast<int>(s)];
  }
  void StartService(EnStartupService s) override { Rec(std::string("Start") + Name(s)); }
  // Returns at once instead of pumping messages, so a single RunStartup call goes from start-up
  // through shutdown.
  int RunLoop() override { Rec("RunLoop"); return loopCode; }
  void StopAppTick() override { Rec("StopAppTick"); }
  void StopGps() override { Rec("StopGps"); }
  void ReleaseGpsHub() override { Rec("ReleaseGpsHub"); }
  void ReleaseTrackMan() override { Rec("ReleaseTrackMan"); }
  void ReleaseWptMgr() override { Rec("ReleaseWptMgr"); }
  void ReleaseRouteMgr() override { Rec("ReleaseRouteMgr"); }
  void ReleaseUserDataProxy() override { Rec("ReleaseUserDataProxy"); }
  void StopService(EnStartupService s) override { Rec(std::string("Stop") + Name(s)); }
  void ReleaseMainGroup() override { Rec("ReleaseMainGroup"); }
  void ReleaseApplication() override { Rec("ReleaseApplication"); }
  bool IsUsbPlugged() override { Rec("IsUsbPlugged"); return usbPlugged; }
  void PowerOff() override { Rec("PowerOff"); }
  void DestroyServices() override { Rec("DestroyServices"); }
};

// Start-up, loop and shutdown of a full model on the defaults: receiver
// kind 0, NMEA output off (interface mode 1), sound on, loop code 0.
const std::vector<std::string> kPowerOffRun = {
    "PickLogFileName", "WaitResidentFlash", "DetectDeviceType", "SetBacklightLevel(3)", "CreateAppWindow(5)",
    "InitConfig", "RestoreSaveReports", "ReconcileTimeZone(8)", "SetFontPath(\\APP\\cfg2\\YH2312E.ttf)", "ShowStartInfo", "InitMainGroup",
    "IsUsbEventSet", "SetBatteryType(1)", "SetResDll(\\APP\\Language\\Respack.rpk)", "SetLanguageId(0)",
    "ConfigGpsCom(2)(9600)", "AttachFixWindow(1035)", "StartAppTick", "ShowStartInfo", "Log:GetMainFrame\n",
    "SetDesignSize(240)(320)", "Log:SetDesignSize\n", "Log:GetWndMng\n", "ReadMapVersion",
    "AddWindow(28)", "Log:pWndMng->AddWindow(WND_ID_SET)\n", "AddWindow(45)", "Log:pWndMng->AddWindow(WND_ID_TOOL)\n",
    "AddWindow(16)", "Log:pWndMng->AddWindow(WND_ID_MAP)\n", "AddWindow(27)",
    "Log:pWndMng->AddWindow(WND_ID_NAVIMAP)\n", "AddWindow(18)", "Log:pWndMng->AddWindow(WND_ID_EPHEMERIS)\n",
    "AddWindow(1)", "Log:pWndMng->AddWindow(WND_ID_MAIN)\n", "ShowStartInfo", "CreateAlarmPtMgr", "LoadWptRoute",
    "ApplyPageOrder", "ShowFirstPage", "AttachTrackObserver", "LoadTracks", "GpsStart", "SetGpsMode(2)", "SetSbas(1)",
    "Beep", "SetSoundKey(0)", "SetExportGps(0)", "SetExportGps(0)", "SetSbas(1)", "SetScreenshots(0)",
    "SetQueryTaskPriority(5)",
    "StartCalendar", "StartBarometer", "StartCompass", "StartTripStat", "StartUsbMonitor", "RunLoop",
    // shutdown
    "BeginClosingSaves", "Beep", "StopAppTick", "StopGps", "ReleaseGpsHub", "ReleaseTrackMan", "ReleaseWptMgr", "ReleaseRouteMgr",
    "ReleaseUserDataProxy", "StopCalendar", "StopBarometer", "StopCompass", "StopTripStat", "StopUsbMonitor",
    "ReleaseMainGroup", "ReleaseApplication", "EndClosingSaves", "SetSoundKey(0)", "IsUsbPlugged", "PowerOff", "DestroyServices"};

// The first n calls of the full run; n must not exceed its length.
std::vector<std::string> Prefix(size_t n) { return {kPowerOffRun.begin(), kPowerOffRun.begin() + n}; }
// Finds the first occurrence, which matters for repeated entries such as ShowStartInfo. The call
// must be in the list, spelled with its arguments, since the callers add 1 to include the call
// itself: "CreateAppWindow(5)" is at index 4, so the prefix is 5 calls long.
size_t IndexOf(const std::string& call) {
  return static_cast<size_t>(std::find(kPowerOffRun.begin(), kPowerOffRun.end(), call) - kPowerOffRun.begin());
}
// Matches the whole string with its argument: a recorded "SetSbas(0)" does not count as
// "SetSbas(1)".
bool Has(const std::vector<std::string>& calls, const std::string& c) {
  return std::find(calls.begin(), calls.end(), c) != calls.end();
}

TEST(StartupTest, PowerOffRunCallsEveryStepInOrder) {
  RecordingPorts ports;
  // The show value 5 comes back in "CreateAppWindow(5)"; the fake ignores the instance handle, so
  // null will do.
  const StartupResult r = RunStartup(ports, nullptr, 5);
  EXPECT_EQ(ports.calls, kPowerOffRun);
  EXPECT_EQ(r.body, 0);
  EXPECT_EQ(r.ending, EnEnding::PowerOff);
}

// The three early failures and the cable at power-on return before the
// loop; nothing started is stopped.
TEST(StartupTest, EarlyReturnsStopNothing) {
  // The expected list is the first calls entries of the full run followed by extra, the steps that
  // only this outcome makes.
  struct Case {
    const char* name;
    std::function<void(RecordingPorts&)> set;
    size_t calls;  // the prefix of the full run that happens
    EnEnding ending;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {"window", [](RecordingPorts& p) { p.window = false; }, IndexOf("CreateAppWindow(5)") + 1,
       EnEnding::StartupFailed, {}},
      {"settings", [](RecordingPorts& p) { p.config = 0; }, IndexOf("InitConfig") + 1, EnEnding::StartupFailed, {}},
      {"module group", [](RecordingPorts& p) { p.group = 0; }, IndexOf("InitMainGroup") + 1, EnEnding::StartupFailed,
       {}},
      {"usb at power-on", [](RecordingPorts& p) { p.usbEvent = true; }, IndexOf("IsUsbEventSet") + 1,
       EnEnding::UsbHandOver, {"RunAutorun(waitusb)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPorts ports;
    c.set(ports);
    const StartupResult r = RunStartup(ports, nullptr, 5);
    std::vector<std::string> want = Prefix(c.calls);
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    // Comparing the full list also proves that nothing follows. For the cable at power-on that is
    // 12 calls up to IsUsbEventSet, then RunAutorun(waitusb), and no release or stop step.
    EXPECT_EQ(ports.calls, want);
    // The body is 0 for a failure as for a normal power-off, so only ending tells them apart.
    EXPECT_EQ(r.body, 0);
    EXPECT_EQ(r.ending, c.ending);
  }
}

// How the loop ended decides the ending; the cable seen by the monitor
// wins over a restart code.
TEST(StartupTest, EndingsAfterTheLoop) {
  // tail holds the last calls of the run, from the cable question on.
  struct Case {
    int code;
    bool usb;
    EnEnding ending;
    std::vector<std::string> tail;
  };
  // Among these codes only 1 restarts; 7 powers off just as 0 does. With the cable in, the
  // backlight is set to 9 before the hand-over, a step the hand-over at power-on does not have.
  // DestroyServices comes last in each ending.
  const Case cases[] = {
      {0, false, EnEnding::PowerOff, {"IsUsbPlugged", "PowerOff", "DestroyServices"}},
      {1, false, EnEnding::Restart, {"IsUsbPlugged", "RunAutorun()", "DestroyServices"}},
      {7, false, EnEnding::PowerOff, {"IsUsbPlugged", "PowerOff", "DestroyServices"}},
      {1, true, EnEnding::UsbHandOver, {"IsUsbPlugged", "SetBacklightLevel(9)", "RunAutorun(waitusb)", "DestroyServices"}},
      {0, true, EnEnding::UsbHandOver, {"IsUsbPlugged", "SetBacklightLevel(9)", "RunAutorun(waitusb)", "DestroyServices"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " usb " << c.usb);
    RecordingPorts ports;
    ports.loopCode = c.code;
    ports.usbPlugged = c.usb;
    const StartupResult r = RunStartup(ports, nullptr, 5);
    // The loop's code is passed through even when the cable decides the ending: code 1 with the
    // cable gives body 1 and UsbHandOver.
    EXPECT_EQ(r.body, c.code);
    EXPECT_EQ(r.ending, c.ending);
    // Must stop the test here, since the next step counts back from the end and would pass the
    // beginning of a shorter list.
    ASSERT_GE(ports.calls.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(ports.calls.end() - static_cast<long>(c.tail.size()), ports.calls.end()), c.tail);
  }
}

// Settings and the device profile change single steps.
TEST(StartupTest, SettingsAndProfileSteps) {
  // present and absent are looked up anywhere in the run, so these cases check whether a step
  // happens, not when or how often.
  struct Case {
    const char* name;
    std::function<void(RecordingPorts&)> set;
    std::vector<std::string> present, absent;
  };
  // An absent entry covers start-up and shutdown together: with the sound off both beeps of the
  // full run must be gone, and with differential GPS off both SetSbas(1) calls.
  const Case cases[] = {
      {"multi-system receiver keeps its GPS mode", [](RecordingPorts& p) { p.moduleKind = 2; }, {}, {"SetGpsMode(2)"}},
      {"reduced model has no barometer or compass", [](RecordingPorts& p) { p.reduced = true; },
       {"StartCalendar", "StartTripStat", "StopCalendar", "StopTripStat"},
       {"StartBarometer", "StartCompass", "StopBarometer", "StopCompass"}},
      {"sound off: no beeps",
       [](RecordingPorts& p) { p.settings[EnStartupSetting::SoundPower] = 0; }, {}, {"Beep"}},
      {"unread zone, language and key sound skip their steps",
       [](RecordingPorts& p) {
         // Erasing makes GetSetting return 0, where storing 0 would still be a successful read and
         // would run the step with 0. SetSoundKey(0) stays expected because the full run makes
         // that call twice, once in start-up and once after EndClosingSaves.
         p.settings.erase(EnStartupSetting::TimeZone);
         p.settings.erase(EnStartupSetting::Language);
         p.settings.erase(EnStartupSetting::SoundKey);
         p.settings.erase(EnStartupSetting::BatteryType);
       },
       {"SetSoundKey(0)"}, {"ReconcileTimeZone(8)", "SetLanguageId(0)", "SetBatteryType(1)"}},
      {"differential GPS off", [](RecordingPorts& p) { p.settings[EnStartupSetting::DiffGps] = 0; },
       {"SetSbas(0)"}, {"SetSbas(1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPorts ports;
    c.set(ports);
    RunStartup(ports, nullptr, 5);
    for (const auto& s : c.present) EXPECT_TRUE(Has(ports.calls, s)) << s;
    for (const auto& s : c.absent) EXPECT_FALSE(Has(ports.calls, s)) << s;
  }
}

// Shutdown stops the services in start order after the singletons: the
// calendar, barometer, compass, trip statistics, USB monitor; and all of
// them before the module group goes.
TEST(StartupTest, ShutdownOrder) {
  RecordingPorts ports;
  RunStartup(ports, nullptr, 5);
  // Gives the first position of a call, or end() if it was never made. As end() is not less than
  // any position, a missing call on the left of a comparison fails it.
  const auto pos = [&](const char* c) { return std::find(ports.calls.begin(), ports.calls.end(), c); };
  EXPECT_TRUE(pos("ReleaseUserDataProxy") < pos("StopCalendar"));
  EXPECT_TRUE(pos("StopCalendar") < pos("StopBarometer"));
  EXPECT_TRUE(pos("StopBarometer") < pos("StopCompass"));
  EXPECT_TRUE(pos("StopCompass") < pos("StopTripStat"));
  EXPECT_TRUE(pos("StopTripStat") < pos("StopUsbMonitor"));
  EXPECT_TRUE(pos("StopUsbMonitor") < pos("ReleaseMainGroup"));
}

// The NMEA pass-through: mode 0 builds the mask of the sentences on and
// opens the port at the table's rate; any other mode passes 0 twice.
TEST(StartupTest, NmeaOutputMasks) {
  // on lists the sentence settings stored as 1; baud is an index into the rate table, not a rate.
  struct Case {
    int mode;
    std::vector<EnStartupSetting> on;
    int baud;
    std::vector<std::string> calls;
  };
  using S = EnStartupSetting;
  // Indexes 0, 3 and 5 stand for 4800, 38400 and 115200. The sentences' bits are combined with OR:
  // GSA, GSV and VTG give 0xC | 0x380 | 0x800 = 0xB8C, recorded as 2956. With mode 0 but no
  // sentence on, the mask is 0 and the port is not opened.
  const Case cases[] = {
      {1, {S::InterfaceGGA, S::InterfaceRMC}, 1, {"SetExportGps(0)", "SetExportGps(0)"}},
      {0, {}, 1, {"SetExportGps(0)", "SetExportGps(0)"}},
      {0, {S::InterfaceGGA}, 0, {"SetExportGps(0)", "ConfigOutputCom(1)(4800)", "SetExportGps(1)"}},
      {0, {S::InterfaceGSA, S::InterfaceGSV, S::InterfaceVTG}, 5,
       {"SetExportGps(0)", "ConfigOutputCom(1)(115200)", "SetExportGps(" + std::to_string(0xC | 0x380 | 0x800) + ")"}},
      {0, {S::InterfaceRMC, S::InterfaceGLL, S::InterfaceZDA, S::InterfaceTXT}, 3,
       {"SetExportGps(0)", "ConfigOutputCom(1)(38400)",
        "SetExportGps(" + std::to_string(0x400 | 0x1000 | 0x2000 | 0x4000) + ")"}},
      // A baud setting off the table leaves the port closed.
      {0, {S::InterfaceGGA}, 9, {"SetExportGps(0)", "SetExportGps(1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " baud " << c.baud);
    // A new fake for each case, so sentences switched on by one row do not add bits to the next
    // row's mask.
    RecordingPorts ports;
    ports.settings[S::InterfaceMode] = c.mode;
    ports.settings[S::InterfaceBaud] = c.baud;
    for (S s : c.on) ports.settings[s] = 1;
    // The result is 1 in all of these cases, also where no port is opened, so it does not tell
    // whether output is running.
    EXPECT_EQ(ConfigNmeaOutput(ports), 1);
    // ConfigNmeaOutput is called directly, without RunStartup, so the list holds its steps alone.
    // The leading SetExportGps(0) shows that export is cleared before the port is configured and
    // the new mask set.
    EXPECT_EQ(ports.calls, c.calls);
  }
}

}  // namespace
