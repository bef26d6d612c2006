/*
 * RealStartupPorts.cpp — see RealStartupPorts.h.
 */
#include "RealStartupPorts.h"

#include <cstdio>

#include "AppPath.h"
#include "CAboutWnd.h"
#include "CAlarmPtMgr.h"
#include "CAppLog.h"
#include "CAppMainFrame.h"
#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "CGpsDataHub.h"
#include "CMainGroup.h"
#include "CNaviSession.h"
#include "CQueryProxy.h"
#include "CReskeeper.h"
#include "CRouteEditWnd.h"
#include "CRouteMgr.h"
#include "CSysMonitor.h"
#include "CTrackMan.h"
#include "CUsbMonitor.h"
#include "CUserDataProxy.h"
#include "CWndMng.h"
#include "CWptMgr.h"
#include "DeviceProfile.h"
#include "DeviceType.h"
#include "Fixwell.h"
#include "GuiDraw.h"
#include "MapVersion.h"
#include "NaviTexts.h"
#include "OutdoorServices.h"
#include "PopupMenu.h"
#include "ProgramScreens.h"
#include "SaveReports.h"
#include "ScreenGlobalInfo.h"
#include "SettingsRestore.h"
#include "Startup.h"
#include "UTimer.h"
#include "UserScreenKit.h"
#include "platform/DamagedFiles.h"
#include "platform/Display.h"
#include "platform/Imaging.h"
#include "platform/Kernel.h"
#include "platform/Window.h"
#include "sde/VL_MapDataApi.h"

namespace {

// The application object: static, so the framework never frees its storage.
CApp& App() {
  // Built on the first call rather than at program load, so it does not depend on the order in
  // which other files' static objects are made.
  static CApp app;
  return app;
}

// Indexed by the value of EnStartupService; null is an empty slot. The pointers are borrowed and
// not deleted here. The table is zeroed before any constructor runs, so it can already be filled
// while the program loads.
IStartupService* g_services[4] = {};

// Null for an empty slot and for a value outside 0-3; StartService and StopService then do
// nothing.
IStartupService* ServiceOf(EnStartupService slot) {
  const int i = static_cast<int>(slot);
  return i >= 0 && i < 4 ? g_services[i] : nullptr;
}

// Adapts a getter that fills its own type T to the int the start-up works with. The getter's
// result is passed on unchanged, and out is written only when that result is nonzero, so a
// caller's default survives a failed read.
template <class T>
int Read(int (CControlCenter::*getter)(T&), int& out) {
  T value{};
  const int ok = (CControlCenter::Instance()->*getter)(value);
  if (ok) out = static_cast<int>(value);
  return ok;
}

// Null while there is no main frame, so each caller tests the result and skips its step.
CWndMng* WndMng() {
  IUMainFrame* frame = GetMainFrame();
  return frame ? static_cast<CWndMng*>(frame->GetWndMng()) : nullptr;
}

}  // namespace

// A slot outside the table is ignored. Since only the pointer is kept, the service must outlive
// its last Start or Stop, or be removed with null first.
void SetStartupService(EnStartupService slot, IStartupService* service) {
  const int i = static_cast<int>(slot);
  if (i >= 0 && i < 4) g_services[i] = service;
}

namespace {

/* The barometer and compass services of the outdoor tools. */
class FunctionService : public IStartupService {
 public:
  // Both functions are called later without a test, so neither may be null.
  FunctionService(void (*start)(), void (*stop)()) : start_(start), stop_(stop) {}
  void Start() override { start_(); }
  void Stop() override { stop_(); }

 private:
  void (*start_)();
  void (*stop_)();
};

// These service objects are static, so the pointers put in the table stay valid until the program
// ends.
FunctionService g_baroService(&StartBaroService, &StopBaroService);
FunctionService g_compassService(&StartCompassService, &StopCompassService);

// The calendar reminder and the trip statistics (every model), installed
// when the program loads.
FunctionService g_calendarService(&StartCalendarReminder, &StopCalendarReminder);
FunctionService g_tripStatService(&StartTripStatService, &StopTripStatService);
// An object whose constructor does the installing at load time. It must stay below the two
// services it names: objects of one file are constructed in the order of their definition, so both
// are ready when their addresses are stored.
struct CalendarAndTripServices {
  CalendarAndTripServices() {
    SetStartupService(EnStartupService::Calendar, &g_calendarService);
    SetStartupService(EnStartupService::TripStat, &g_tripStatService);
  }
} g_calendarAndTripServices;

// The key script's "texts": what the active screen shows, as JSON; a popup
// menu open over it (of the screen or of its top child window) as the
// member "menu".
bool WriteScreenTexts(const std::string& hostPath, std::string* error) {
  // The main frame is asked for only once an application exists.
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  CUWnd* active = frame ? frame->GetActiveWnd() : nullptr;
  // Without a screen the function returns before the file is opened, so a file already at that
  // path is left as it was.
  if (!active) {
    *error = "no active screen";
    return false;
  }
  std::string json = DescribeAsJson(*active);
  CPopupMenuWnd* menu = active->GetMenuWnd();
  // The screen's own menu wins; the top child window is asked only when the screen has none.
  if (!menu && active->GetTopWnd()) menu = active->GetTopWnd()->GetMenuWnd();
  // The menu is spliced in only when the text ends in a closing brace and a newline. The size test
  // comes first because size() - 2 would wrap round on a shorter text.
  if (menu && json.size() >= 2 && json.compare(json.size() - 2, 2, "}\n") == 0) {
    std::string inner = DescribeAsJson(*menu);
    if (!inner.empty() && inner.back() == '\n') inner.pop_back();
    // Inserts before the closing brace: {"a":1} with the menu {"b":2} becomes
    // {"a":1,"menu":{"b":2}}, and the final newline stays last.
    json.insert(json.size() - 2, ",\"menu\":" + inner);
  }
  std::FILE* f = std::fopen(hostPath.c_str(), "wb");
  bool ok = f && std::fwrite(json.data(), 1, json.size(), f) == json.size();
  // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
  // write. The file is closed after a short write too.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) *error = "cannot write " + hostPath;
  return ok;
}

}  // namespace

// Connects the program's modules to this object and to functions of this file. The NMEA hook
// captures this, so the object must stay at its address while the hook is set, and the destructor
// has to clear it.
RealStartupPorts::RealStartupPorts() {
  RegisterProgramScreens();
  CAboutWnd::SetDeviceFileLocator(&::GetDeviceFilePath);
  platform::display::SetTextsWriter(&WriteScreenTexts);
  // The interface settings re-apply the NMEA forwarding through the
  // start-up's routine.
  SetNmeaOutputHook([this] { ConfigNmeaOutput(*this); });
  SetStartupService(EnStartupService::Barometer, &g_baroService);
  SetStartupService(EnStartupService::Compass, &g_compassService);
  // The line is passed as an argument of "%s", so a percent sign in it is not taken for a format.
  CUserDataProxy::SetTraceLog([](const char* line) { CAppLog::Instance()->WriteA("%s", line); });
}
// Takes back the trace log, the texts writer and the NMEA hook. The service slots and the file
// locator may stay, as they refer to static objects and a free function.
RealStartupPorts::~RealStartupPorts() {
  CUserDataProxy::SetTraceLog(nullptr);
  platform::display::SetTextsWriter(nullptr);
  SetNmeaOutputHook(nullptr);
  // Does nothing after DestroyServices, which leaves the pointer null.
  delete m_pUsb;
}

// The leading :: here and in the similar methods below picks the free function of the same name;
// without it the method would call itself without end.
void RealStartupPorts::PickLogFileName() { ::PickLogFileName(); }
int RealStartupPorts::WaitResidentFlash() { return ::WaitResidentFlash(); }
void RealStartupPorts::RestoreSaveReports() { savereports::Restore(); }
void RealStartupPorts::BeginClosingSaves() { savereports::BeginClosingSaves(); }
void RealStartupPorts::EndClosingSaves() { savereports::EndClosingSaves(); }
void RealStartupPorts::DetectDeviceType() { ::DetectDeviceType(); }
void RealStartupPorts::SetBacklightLevel(int level) {
  CDeviceControl::Instance()->SetBKLightLevel(static_cast<unsigned long>(level));
}

bool DrawStartupPicture(HDC dc, const RECT& rect) {
  wchar_t path[MAX_PATH] = {};
  if (!GetGlobalFileName(L"back.png", path, MAX_PATH)) return false;
  platform::Image picture;
  // Both limits go in with the load. Once the picture is loaded, a failed Draw only gives false
  // and adds nothing to the damaged-files list.
  if (picture.LoadFile(path, platform::ImageFileLimits{kMaxStartupPictureBytes, kMaxStartupPictureSide}))
    return picture.Draw(dc, rect) != FALSE;
  using platform::ImageFailure;
  using platform::damaged::Action;
  const ImageFailure why = picture.failure();
  if (why == ImageFailure::kMissing) return false;
  // Too large and damaged are told apart; whatever other reason remains counts as a failed read.
  const Action action = why == ImageFailure::kTooLarge  ? Action::NotShown
                        : why == ImageFailure::kDamaged ? Action::NotUsed
                                                        : Action::NotRead;
  platform::damaged::Add(path, action, L"", platform::damaged::Subject::StartupPicture);
  return false;
}

// Makes the main window and brings it to the screen with the start-up picture. On a failed Create
// it returns before the monitor, the session or the shell's windows are touched.
bool RealStartupPorts::CreateAppWindow(HINSTANCE instance, int showCommand) {
  CApp& app = App();
  if (!app.Create(instance, L"Corvane", L"CORVANE", nullptr)) return false;
  // The system monitor sees every message before the screens.
  CAppMainFrame::SetMonitor(CSysMonitor::Instance());
  // The navigation controller is the session the shell reads; a reached
  // route point refreshes the route edit screen when it is on top.
  CBaseWnd::SetNaviSession(CNaviSession::Instance());
  CNaviSession::SetRouteEditRefresh(&RoutePointPassed);
  // Hides the shell's task bar and input-panel button, found by window class; one that does not
  // exist is skipped.
  for (const wchar_t* cls : {L"HHTaskBar", L"MS_SIPBUTTON"}) {
    if (HWND w = FindWindow(cls, nullptr)) ShowWindow(w, SW_HIDE);
  }
  HWND hwnd = app.GetWnd();
  // The window takes the full screen before its client area is read, so the picture is scaled to
  // the final size.
  MoveWindow(hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
  RECT client{};
  GetClientRect(hwnd, &client);
  // The picture goes into the frame's DC before the window is shown. The result is ignored:
  // without a picture the start-up goes on.
  if (IUMainFrame* frame = GetMainFrame()) {
    DrawStartupPicture(frame->GetDC(), client);
    frame->Invalidate();
  }
  ShowWindow(hwnd, showCommand);
  // Has the window painted at once; otherwise the picture would wait for the message loop, which
  // RunLoop starts later.
  UpdateWindow(hwnd);
  return true;
}

int RealStartupPorts::InitConfig() { return CControlCenter::Instance()->InitConfig(); }

// Nonzero when the setting was read. Most cases go through Read because the getters fill types of
// their own; the language getter takes the int directly.
int RealStartupPorts::GetSetting(EnStartupSetting setting, int& value) {
  CControlCenter* cc = CControlCenter::Instance();
  switch (setting) {
    case EnStartupSetting::TimeZone: return Read(&CControlCenter::GetTimeZone, value);
    case EnStartupSetting::BatteryType: return Read(&CControlCenter::GetSystemBatteryType, value);
    case EnStartupSetting::Language: return cc->GetSystemLanguage(value);
    case EnStartupSetting::DiffGps: return Read(&CControlCenter::GetSystemDiffGPS, value);
    case EnStartupSetting::SoundPower: return Read(&CControlCenter::GetSoundPower, value);
    case EnStartupSetting::SoundKey: return Read(&CControlCenter::GetSoundKey, value);
    case EnStartupSetting::InterfaceMode: return Read(&CControlCenter::GetInterfaceMode, value);
    case EnStartupSetting::InterfaceBaud: return Read(&CControlCenter::GetInterfaceBaud, value);
    case EnStartupSetting::InterfaceGGA: return Read(&CControlCenter::GetInterfaceGGA, value);
    case EnStartupSetting::InterfaceGSA: return Read(&CControlCenter::GetInterfaceGSA, value);
    case EnStartupSetting::InterfaceGSV: return Read(&CControlCenter::GetInterfaceGSV, value);
    case EnStartupSetting::InterfaceRMC: return Read(&CControlCenter::GetInterfaceRMC, value);
    case EnStartupSetting::InterfaceVTG: return Read(&CControlCenter::GetInterfaceVTG, value);
    case EnStartupSetting::InterfaceGLL: return Read(&CControlCenter::GetInterfaceGLL, value);
    case EnStartupSetting::InterfaceZDA: return Read(&CControlCenter::GetInterfaceZDA, value);
    case EnStartupSetting::InterfaceTXT: return Read(&CControlCenter::GetInterfaceTXT, value);
  }
  // Reached only by a setting without a case; value is left untouched.
  return 0;
}

void RealStartupPorts::ReconcileTimeZone(int zone) { ::ReconcileTimeZone(zone); }
std::wstring RealStartupPorts::GetProPath() { return CControlCenter::Instance()->GetProPath(); }
void RealStartupPorts::SetFontPath(const std::wstring& path) { FT_SetFontPath(path.c_str()); }
void RealStartupPorts::ShowStartInfo() { CMainGroup::ShowAPStartInfo(); }

int RealStartupPorts::InitMainGroup() {
  CMainGroup* group = CMainGroup::GetMainGroup();
  // A missing group and a failed Init both give 0.
  return group && group->Init() ? 1 : 0;
}

bool RealStartupPorts::IsUsbEventSet() {
  // Opens the named event if it exists and otherwise makes it unsignalled, so the answer is then
  // false. An event made with these arguments resets itself after a successful wait.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, L"USB_PLUGIN_EVENT");
  if (!event) return false;
  // A timeout of 0 only looks at the state and does not hold up the start-up.
  const bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  CloseHandle(event);
  return set;
}

void RealStartupPorts::RunAutorun(bool waitUsb) { ::RunAutorun(waitUsb); }
void RealStartupPorts::SetBatteryType(int type) {
  CDeviceControl::Instance()->SetBatteryType(static_cast<enSystemBatteryType>(type));
}
std::wstring RealStartupPorts::GetLanguagePath() { return CControlCenter::Instance()->GetLanguagePath(); }
std::wstring RealStartupPorts::GetLanguageDll() {
  const wchar_t* dll = CControlCenter::Instance()->GetLanguageDll();
  // A std::wstring must not be built from a null pointer, so null becomes an empty string.
  return dll ? dll : L"";
}
void RealStartupPorts::SetResDll(const std::wstring& path) {
  // The language pack has to be set first, because the loop below requests its strings from the
  // same keeper.
  CReskeeper::Instance()->SetResDll(path.c_str(), 1, 1);
  // The navigation library's own texts (route point names, the category
  // lists' first rows) in the pack's language.
  static const struct {
    navitexts::EnNaviText which;
    int id;
  } kNaviTexts[] = {{navitexts::EnNaviText::AllClasses, 2600}, {navitexts::EnNaviText::AllOf, 2601},
                    {navitexts::EnNaviText::Start, 2602},      {navitexts::EnNaviText::Destination, 2603},
                    {navitexts::EnNaviText::Target, 2604},     {navitexts::EnNaviText::RouteName, 2605}};
  for (const auto& t : kNaviTexts) {
    wchar_t text[128] = {};
    // When no text comes back, the navigation library keeps the one it has.
    if (CReskeeper::Instance()->RequestString(t.id, text, 128) > 0) navitexts::SetNaviText(t.which, text);
  }
}
// Any id other than 1 selects the Chinese prompts, and the prompts are set even when there is no
// main frame.
void RealStartupPorts::SetLanguageId(int id) {
  if (IUMainFrame* frame = GetMainFrame()) frame->SetLanguageID(id);
  // The guidance's prompts in the interface's language (1 English).
  VL_CFG_SetLanguage(id == 1 ? EN_VL_LANG_ENGLISH : EN_VL_LANG_CHINESE);
}

void RealStartupPorts::GetGpsConfig(int& port, int& baud) { CControlCenter::Instance()->GetGPSConfig(port, baud); }
void RealStartupPorts::ConfigGpsCom(int port, int baud) { ::ConfigGpsCom(port, baud); }
// Takes the handle of the application's window, so CreateAppWindow has to come first.
void RealStartupPorts::AttachFixWindow(UINT message) { AttachWnd(App().GetWnd(), message); }
// StopAppTick names the same two identifiers; change them in both places or the tick is not
// stopped.
void RealStartupPorts::StartAppTick() { CTimer::StartTimer(0xFFFFFFFFu, kAppTickId2, kAppTickMs, -1); }

void RealStartupPorts::Log(const char* line) { CAppLog::Instance()->WriteA("%s", line); }
void RealStartupPorts::SetDesignSize(int width, int height) {
  if (IUMainFrame* frame = GetMainFrame()) frame->GetScreenGlobalInfo()->SetDesignSize(width, height);
}
void RealStartupPorts::ReadMapVersion() {
  std::wstring text;
  ::ReadMapVersion(text);
}
void RealStartupPorts::AddWindow(int type) {
  if (CWndMng* mng = WndMng()) mng->AddWindow(type);
}

void RealStartupPorts::CreateAlarmPtMgr() {
  // The hub is the alarm points' fix source: each distributed fix is tested.
  CGpsDataHub* hub = CGpsDataHub::Instance();
  // The manager is tied to the hub from here on, which is why ReleaseGpsHub releases it before the
  // hub.
  CAlarmPtMgr::Instance()->AttachFixSource(hub, hub);
}
void RealStartupPorts::LoadWptRoute() { CUserDataProxy::Instance()->LoadWptRoute(); }
void RealStartupPorts::ApplyPageOrder() {
  if (CWndMng* mng = WndMng()) mng->ApplyPageOrder();
}
void RealStartupPorts::ShowFirstPage() {
  // The first page is asked of the window manager at the moment of the call; no copy is kept here.
  if (CWndMng* mng = WndMng()) mng->ShowWnd(mng->GetFirstPage(), nullptr, true);
}
void RealStartupPorts::AttachTrackObserver() { CTrackMan::Instance()->Attach(CUserDataProxy::Instance()); }
void RealStartupPorts::LoadTracks() { CTrackMan::Instance()->LoadData(); }

void RealStartupPorts::GpsStart() { ::GPSStart(); }
// The kind comes from the driver's reply, so it is current only after DetectDeviceType.
int RealStartupPorts::GetGnssModuleKind() { return g_gnssModuleKind; }
void RealStartupPorts::SetGpsMode(int mode) {
  CControlCenter::Instance()->SetSystemGPSMode(static_cast<enSystemGPSMode>(mode));
}
void RealStartupPorts::SetSbas(int on) { ::SetSbas(on); }
void RealStartupPorts::Beep() { CDeviceControl::Instance()->Beep(1, 1); }
void RealStartupPorts::SetSoundKey(int on) { CDeviceControl::Instance()->SetSoundKey(static_cast<enOnOFF>(on)); }
void RealStartupPorts::SetExportGps(int mask) { ::SetExportGps(mask); }
void RealStartupPorts::ConfigOutputCom(int port, int baud) { ::ConfigOutputCom(port, baud); }
void RealStartupPorts::SetScreenshots(int on) {
  CControlCenter::Instance()->SetDisplayScreenshots(static_cast<enOnOFF>(on));
}
void RealStartupPorts::SetQueryTaskPriority(int priority) { CQueryProxy::SetQueryTaskPriority(priority); }

bool RealStartupPorts::IsReducedModel() { return ::IsReducedModel(); }

void RealStartupPorts::StartService(EnStartupService service) {
  // The USB monitor is not in the service table: this object owns it, makes it on the first start
  // and uses the same one again after a stop.
  if (service == EnStartupService::UsbMonitor) {
    if (!m_pUsb) m_pUsb = new CUsbMonitor();
    m_pUsb->Start();
    return;
  }
  if (IStartupService* s = ServiceOf(service)) s->Start();
}

int RealStartupPorts::RunLoop() {
  // The window asked for on the command line opens once the services run:
  // the barometer screens are made only beside the barometer service.
  OpenStartWindow();
  // Returns when the message loop ends, with the loop's result.
  return App().Run();
}
void RealStartupPorts::StopAppTick() { CTimer::StopTimer(0xFFFFFFFFu, kAppTickId2); }
void RealStartupPorts::StopGps() { ::StopGps(); }
void RealStartupPorts::ReleaseGpsHub() {
  // Its observers go first: the navigation controller (with its navigator)
  // and the alarm points.
  CBaseWnd::SetNaviSession(nullptr);
  // The session pointer and the callback are cleared before the session is released, so the shell
  // is not left with a pointer to it. The hub goes last, after those that observe it.
  CNaviSession::SetRouteEditRefresh(nullptr);
  CNaviSession::ReleaseInstance();
  CAlarmPtMgr::ReleaseInstance();
  ReleaseGpsDataHub();
}
void RealStartupPorts::ReleaseTrackMan() { CTrackMan::ReleaseInstance(); }
void RealStartupPorts::ReleaseWptMgr() { CWptMgr::ReleaseInstance(); }
void RealStartupPorts::ReleaseRouteMgr() { CRouteMgr::ReleaseInstance(); }
void RealStartupPorts::ReleaseUserDataProxy() { CUserDataProxy::ReleaseInstance(); }

void RealStartupPorts::StopService(EnStartupService service) {
  if (service == EnStartupService::UsbMonitor) {
    // Stops the monitor but keeps the object, so IsUsbPlugged can still ask it until
    // DestroyServices.
    if (m_pUsb) m_pUsb->Stop();
    return;
  }
  if (IStartupService* s = ServiceOf(service)) s->Stop();
}

void RealStartupPorts::ReleaseMainGroup() { CMainGroup::ReleaseMainGroup(); }
void RealStartupPorts::ReleaseApplication() {
  // The monitor is detached before the application is released, so it gets no messages from the
  // teardown.
  CAppMainFrame::SetMonitor(nullptr);
  ::ReleaseApplication();
}
// False before the monitor is first started and after DestroyServices.
bool RealStartupPorts::IsUsbPlugged() { return m_pUsb && m_pUsb->IsUsbPlugged(); }
void RealStartupPorts::PowerOff() { CDeviceControl::Instance()->SystemPowOff(); }
void RealStartupPorts::DestroyServices() {
  delete m_pUsb;
  // The null keeps the destructor from deleting the monitor twice and makes IsUsbPlugged answer
  // false; a later start would make a new monitor.
  m_pUsb = nullptr;
}
