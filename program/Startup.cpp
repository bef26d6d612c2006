/*
 * Startup.cpp — see Startup.h.
 */
#include "Startup.h"

#include "CAppLog.h"
#include "CControlCenter.h"
#include "CWndMng.h"
#include "TimeZoneTable.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"

namespace {

int Setting(IStartupPorts& ports, EnStartupSetting s, int& value) {
  value = 0;
  return ports.GetSetting(s, value);
}

// The first failures of the body end the program before its loop, with
// nothing stopped.
StartupResult Failed() { return StartupResult{0, EnEnding::StartupFailed}; }

void Shutdown(IStartupPorts& ports, bool reduced) {
  // Already begun where the loop was asked to end (the screens store then);
  // a loop ended otherwise begins here.
  ports.BeginClosingSaves();
  int value = 0;
  if (Setting(ports, EnStartupSetting::SoundPower, value) && value == 1) ports.Beep();
  ports.StopAppTick();
  ports.StopGps();
  ports.ReleaseGpsHub();
  ports.ReleaseTrackMan();
  ports.ReleaseWptMgr();
  ports.ReleaseRouteMgr();
  ports.ReleaseUserDataProxy();
  // The services read the singletons the module group frees: each stops
  // (a bounded wait) before the group goes.
  ports.StopService(EnStartupService::Calendar);
  if (!reduced) {
    ports.StopService(EnStartupService::Barometer);
    ports.StopService(EnStartupService::Compass);
  }
  ports.StopService(EnStartupService::TripStat);
  ports.StopService(EnStartupService::UsbMonitor);
  ports.ReleaseMainGroup();
  ports.ReleaseApplication();
  ports.EndClosingSaves();
  ports.SetSoundKey(0);
}

}  // namespace

StartupResult RunStartup(IStartupPorts& ports, HINSTANCE instance, int showCommand) {
  int value = 0;
  // 1-3: the device environment.
  ports.PickLogFileName();
  ports.WaitResidentFlash();  // start-up goes on after at most nine seconds
  ports.DetectDeviceType();
  ports.SetBacklightLevel(3);
  // 4-5: window and settings.
  if (!ports.CreateAppWindow(instance, showCommand)) return Failed();
  if (!ports.InitConfig()) return Failed();
  // What the last run's saves could not tell (a power-off ends the run
  // before any box) is told with this start-up's report.
  ports.RestoreSaveReports();
  // 6-7: time zone, font, start-up text.
  if (Setting(ports, EnStartupSetting::TimeZone, value)) ports.ReconcileTimeZone(value);
  ports.SetFontPath(ports.GetProPath() + L"\\cfg2\\YH2312E.ttf");
  ports.ShowStartInfo();
  // 8: the module group (engine, history, user database, track settings).
  if (!ports.InitMainGroup()) return Failed();
  // 9: the USB cable at power-on hands over to the USB program at once.
  if (ports.IsUsbEventSet()) {
    ports.RunAutorun(true);
    return StartupResult{0, EnEnding::UsbHandOver};
  }
  // 10-11: battery, resource library, UI language.
  if (Setting(ports, EnStartupSetting::BatteryType, value)) ports.SetBatteryType(value);
  ports.SetResDll(ports.GetLanguagePath() + L"\\" + ports.GetLanguageDll());
  if (Setting(ports, EnStartupSetting::Language, value)) ports.SetLanguageId(value);
  // 12-13: receiver port, fix notifications, application tick.
  int port = 0, baud = 0;
  ports.GetGpsConfig(port, baud);
  ports.ConfigGpsCom(port, baud);
  ports.AttachFixWindow(UM_GPS_EPOCH);
  ports.StartAppTick();
  ports.ShowStartInfo();
  // 14: main frame, design size and the pages.
  ports.Log("GetMainFrame\n");
  ports.SetDesignSize(240, 320);
  ports.Log("SetDesignSize\n");
  ports.Log("GetWndMng\n");
  ports.ReadMapVersion();
  static const struct {
    int type;
    const char* line;
  } kPages[] = {{WND_ID_SET, "pWndMng->AddWindow(WND_ID_SET)\n"},
                {WND_ID_TOOL, "pWndMng->AddWindow(WND_ID_TOOL)\n"},
                {WND_ID_MAP, "pWndMng->AddWindow(WND_ID_MAP)\n"},
                {WND_ID_NAVIMAP, "pWndMng->AddWindow(WND_ID_NAVIMAP)\n"},
                {WND_ID_EPHEMERIS, "pWndMng->AddWindow(WND_ID_EPHEMERIS)\n"},
                {WND_ID_MAIN, "pWndMng->AddWindow(WND_ID_MAIN)\n"}};
  for (const auto& page : kPages) {
    ports.AddWindow(page.type);
    ports.Log(page.line);
  }
  ports.ShowStartInfo();
  // 15-16: alarm points, user data, the first page, the track list.
  ports.CreateAlarmPtMgr();
  ports.LoadWptRoute();
  ports.ApplyPageOrder();
  ports.ShowFirstPage();
  ports.AttachTrackObserver();
  ports.LoadTracks();
  // 17: the receiver; the program reads the GPS mode with the multi-system
  // numbering, where 2 means GPS with the receiver on.
  ports.GpsStart();
  if (ports.GetGnssModuleKind() != 2) ports.SetGpsMode(2);
  ports.SetSbas(Setting(ports, EnStartupSetting::DiffGps, value) && value == 1 ? 1 : 0);
  // 18: power-on beep and key click.
  if (Setting(ports, EnStartupSetting::SoundPower, value) && value == 1) ports.Beep();
  if (Setting(ports, EnStartupSetting::SoundKey, value)) ports.SetSoundKey(value);
  // 19: NMEA pass-through, differential correction once more.
  ConfigNmeaOutput(ports);
  if (Setting(ports, EnStartupSetting::DiffGps, value)) ports.SetSbas(value == 1 ? 1 : 0);
  // 20: screenshots off after every start; the search tasks' priority.
  ports.SetScreenshots(0);
  ports.SetQueryTaskPriority(5);
  // 21: the services.
  const bool reduced = ports.IsReducedModel();
  ports.StartService(EnStartupService::Calendar);
  if (!reduced) {
    ports.StartService(EnStartupService::Barometer);
    ports.StartService(EnStartupService::Compass);
  }
  ports.StartService(EnStartupService::TripStat);
  ports.StartService(EnStartupService::UsbMonitor);
  // 22: the loop.
  const int code = ports.RunLoop();

  Shutdown(ports, reduced);
  EnEnding ending;
  if (ports.IsUsbPlugged()) {
    ports.SetBacklightLevel(9);
    ports.RunAutorun(true);
    ending = EnEnding::UsbHandOver;
  } else if (code == 1) {
    ports.RunAutorun(false);
    ending = EnEnding::Restart;
  } else {
    ports.PowerOff();
    ending = EnEnding::PowerOff;
  }
  ports.DestroyServices();
  return StartupResult{code, ending};
}

int InterfaceBaudRate(int setting) {
  static const int kRates[] = {4800, 9600, 19200, 38400, 57600, 115200};
  return setting >= 0 && setting < 6 ? kRates[setting] : 0;
}

int NmeaOutputMask(IStartupPorts& ports) {
  int mode = 0;
  if (!Setting(ports, EnStartupSetting::InterfaceMode, mode) || mode != 0) return 0;
  static const struct {
    EnStartupSetting setting;
    int bits;
  } kSentences[] = {{EnStartupSetting::InterfaceGGA, 0x1},    {EnStartupSetting::InterfaceGSA, 0xC},
                    {EnStartupSetting::InterfaceGSV, 0x380},  {EnStartupSetting::InterfaceRMC, 0x400},
                    {EnStartupSetting::InterfaceVTG, 0x800},  {EnStartupSetting::InterfaceGLL, 0x1000},
                    {EnStartupSetting::InterfaceZDA, 0x2000}, {EnStartupSetting::InterfaceTXT, 0x4000}};
  int mask = 0;
  for (const auto& s : kSentences) {
    int on = 0;
    if (Setting(ports, s.setting, on) && on == 1) mask |= s.bits;
  }
  return mask;
}

int ConfigNmeaOutput(IStartupPorts& ports) {
  const int mask = NmeaOutputMask(ports);
  ports.SetExportGps(0);
  int baud = 0;
  if (mask != 0 && Setting(ports, EnStartupSetting::InterfaceBaud, baud)) {
    // A setting outside the table leaves the port closed rather than open
    // it at a rate no receiver speaks.
    const int rate = InterfaceBaudRate(baud);
    if (rate) ports.ConfigOutputCom(1, rate);
  }
  ports.SetExportGps(mask);
  return 1;
}

// ---- Steps on the platform

int PickLogFileName() {
  PickLogFileNumber();
  return 1;
}

int PickLogFileNumber() {
  const wchar_t* base = CAppLog::kDefaultPath;
  CAppLog::SetFileName(base);
  int picked = 0;
  for (int n = 1; n <= 40 && !picked; ++n) {
    const std::wstring name = platform::FormatW(L"%s%d", base, n);
    if (GetFileAttributes(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
      CAppLog::SetFileName(name.c_str());
      picked = n;
    }
  }
  int first = 0, last = -1;
  if (picked == 20) {
    first = 21;
    last = 40;
  } else if (picked == 40 || picked == 0) {
    first = 1;
    last = 20;
  }
  for (int n = first; n <= last; ++n) DeleteFile(platform::FormatW(L"%s%d", base, n).c_str());
  return picked;
}

int WaitResidentFlash() {
  for (int i = 0; i < 9; ++i) {
    const DWORD a = GetFileAttributes(L"\\ResidentFlash");
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return 1;
    Sleep(1000);
  }
  return 0;
}

int ZoneOffsetHours(int index) { return index <= 13 ? index : -(index - 13); }

int ZoneIndexOfBias(long biasMinutes) {
  return biasMinutes <= 0 ? static_cast<int>(-biasMinutes / 60) : static_cast<int>(biasMinutes / 60 + 13);
}

namespace {
// The two records give the same clock: bias and summer rule (names aside).
bool SameClock(const TIME_ZONE_INFORMATION& a, const TIME_ZONE_INFORMATION& b) {
  const auto sameDate = [](const SYSTEMTIME& x, const SYSTEMTIME& y) {
    return x.wMonth == y.wMonth && x.wDayOfWeek == y.wDayOfWeek && x.wDay == y.wDay && x.wHour == y.wHour;
  };
  return a.Bias == b.Bias && a.StandardBias == b.StandardBias && a.DaylightBias == b.DaylightBias &&
         sameDate(a.StandardDate, b.StandardDate) && sameDate(a.DaylightDate, b.DaylightDate);
}
}  // namespace

void ReconcileTimeZone(int zone) {
  TIME_ZONE_INFORMATION want{};
  if (!GetTimeZoneRecord(zone, want)) return;
  TIME_ZONE_INFORMATION tz{};
  GetTimeZoneInformation(&tz);
  // The platform's UTC is the true one (the host's): it stays, and the
  // zone becomes the record the zone list names, summer rule included,
  // whatever zone the platform started in.  So local time is UTC plus the
  // stored zone's offset from the first second, and choosing that entry
  // later moves nothing.
  if (SameClock(tz, want)) return;
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  if (SetTimeZoneInformation(&want)) SetSystemTime(&utc);
}

void RunAutorun(bool waitUsb) {
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = L"\\windows\\autorun.exe";
  info.lpParameters = waitUsb ? L"waitusb" : L"";
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteEx(&info);  // not waited for; the platform's program decides
}
