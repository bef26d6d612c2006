/*
 * SettingsRestore.cpp — see SettingsRestore.h.
 */
#include "SettingsRestore.h"

#include <string>
#include <utility>
#include <vector>

#include "CBaseWnd.h"
#include "CControlCenter.h"
#include "CReskeeper.h"
#include "CWndMng.h"
#include "DeviceProfile.h"
#include "Fixwell.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "UApplication.h"

namespace {

// Puts groups of settings back to fixed values. Each group function writes its constants through
// the CControlCenter setters and saves, and RestoreOfWndType picks the function for a window type.
// Question boxes, receiver calls, navigation and the window manager are reached through
// RestorePorts(), which yields the installed object or else g_programPorts. RestoreAllDefaults
// runs the system group first, because that one asks questions, then the other groups, and saves
// once more at the end.
constexpr int kConfirmText = 764;
constexpr int kLanguageQuestion = 1450;
constexpr int kRecalcQuestion = 1451;
constexpr int kAskButtons = MB_BUTTON_OK | MB_BUTTON_CANCEL;
constexpr int kTrackDestination = 3;
// A value of the session's GetNaviType, which numbers differently from the stored NaviType
// setting, where 0 is the straight line.
constexpr int kStraightLineNavigator = 2;

// Without a CReskeeper instance, or when RequestString reports 0 or less, the result is an empty
// string. The buffer holds 127 characters and the terminator.
std::wstring PackString(int id) {
  wchar_t buffer[128] = {};
  CReskeeper* keeper = CReskeeper::Instance();
  return keeper && keeper->RequestString(id, buffer, 128) > 0 ? std::wstring(buffer) : std::wstring();
}

// The static inside the function is built on first use, whatever the order of static
// initialisation. Returning a reference lets SetNmeaOutputHook assign the same object that
// ApplyNmeaOutput calls.
std::function<void()>& NmeaHook() {
  static std::function<void()> hook;
  return hook;
}

class ProgramPorts : public IRestorePorts {
 public:
  int Ask(int titleId, int textId) override {
    return CMessagebox::ShowMessagebox(titleId ? PackString(titleId) : std::wstring(), PackString(textId),
                                       kAskButtons, -1, 1, 1);
  }
  int RunningLanguage() override {
    IUMainFrame* frame = GetMainFrame();
    return frame ? frame->GetLanguageID() : 0;
  }
  void PostRestart() override {
    // Without a main frame the restart request is dropped silently.
    if (IUMainFrame* frame = GetMainFrame()) frame->PostUMessage(kRestartMessage, 0, 1);
  }
  INaviSession& Navigation() override { return CBaseWnd::NaviSession(); }
  void StartReceiver() override { ::GPSStart(); }
  void SetSbas(int on) override { ::SetSbas(on); }
  void SetLocationSystemMask(int mask) override { ::SetLocationSystemMask(mask); }
  int ModuleKind() override { return g_gnssModuleKind; }
  void ApplyNmeaOutput() override {
    // Calling an empty std::function throws, so the hook is tested first; with none installed the
    // interface restore still completes.
    if (NmeaHook()) NmeaHook()();
  }
  CWndMng* WndMng() override {
    IUMainFrame* frame = GetMainFrame();
    // Null both without a frame and when the frame's manager is not a CWndMng, so callers must
    // test the result.
    return frame ? dynamic_cast<CWndMng*>(frame->GetWndMng()) : nullptr;
  }
};

ProgramPorts g_programPorts;
// Borrowed, not owned: nothing here deletes it, so whoever installs ports must keep them alive
// until SetRestorePorts replaces them or is given null.
IRestorePorts* g_ports = nullptr;

// The menu rows go to a screen through its own protected SetMenuData.
struct MenuAccess : CUWnd {
  // Naming the protected member through the derived MenuAccess is what makes the access legal. The
  // pointer still has the type of a CUWnd member, so it applies to a screen that is not a
  // MenuAccess.
  static void Set(CUWnd* screen, const MenuItem* items, int count) {
    (screen->*(&MenuAccess::SetMenuData))(items, count);
  }
};

// Writes one value through a generated setter whatever its enum type.
template <class T, class V>
void Put(CControlCenter* cc, int (CControlCenter::*setter)(const T&), V value) {
  // T is deduced from the setter and V from the value, so a plain 0 or 20.0 becomes the setter's
  // own type here. The named local gives the const reference something to bind to.
  const T v = static_cast<T>(value);
  (cc->*setter)(v);
}

}  // namespace

std::wstring SettingsString(int id) { return PackString(id); }

void SetRestorePorts(IRestorePorts* ports) { g_ports = ports; }
IRestorePorts& RestorePorts() { return g_ports ? *g_ports : g_programPorts; }
void SetNmeaOutputHook(std::function<void()> hook) { NmeaHook() = std::move(hook); }

int CreateRestoreDefaultsMenu(CUWnd* screen) {
  const MenuItem item{nullptr, PackString(kRestoreCommand), kRestoreCommand, 0};
  MenuAccess::Set(screen, &item, 1);
  screen->Invalidate(1);
  return 1;
}

// The result is the button itself. Cancel is 8, which is nonzero too, so a caller must compare
// with 1.
int ConfirmRestoreDefaults() { return RestorePorts().Ask(kRestoreCommand, kConfirmText); }

int RestoreDisplayDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetDisplayBacklightTime, 0);
  Put(cc, &CControlCenter::SetDisplayScreenOff, 0);
  Put(cc, &CControlCenter::SetDisplayScreenshots, 0);
  return cc->SaveConfig();
}

int RestoreInterfaceDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetInterfaceMode, 0);
  Put(cc, &CControlCenter::SetInterfaceBaud, 4);
  // A braced list in a range-for needs one common type, so the setters listed here must share a
  // signature; one with another value type needs its own Put line.
  for (auto setter :
       {&CControlCenter::SetInterfaceGGA, &CControlCenter::SetInterfaceGSA, &CControlCenter::SetInterfaceGSV,
        &CControlCenter::SetInterfaceRMC, &CControlCenter::SetInterfaceVTG, &CControlCenter::SetInterfaceGLL,
        &CControlCenter::SetInterfaceZDA, &CControlCenter::SetInterfaceTXT})
    Put(cc, setter, 0);
  // The result is kept so that the forwarding is re-applied even when the save fails, and the
  // caller still learns of the failure. The order matters, since the forwarding reads the
  // interface settings written above.
  const int saved = cc->SaveConfig();
  RestorePorts().ApplyNmeaOutput();
  return saved;
}

int RestoreAlarmDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetAlarmLeave, 0);
  Put(cc, &CControlCenter::SetAlarmLeaveDis, 20.0);
  Put(cc, &CControlCenter::SetAlarmCloseto, 0);
  Put(cc, &CControlCenter::SetAlarmClosetoDis, 20.0);
  Put(cc, &CControlCenter::SetAlarmYaw, 0);
  Put(cc, &CControlCenter::SetAlarmYawDis, 20.0);
  Put(cc, &CControlCenter::SetAlarmGPS, 0);
  Put(cc, &CControlCenter::SetAlarmGPSOK, 0);
  Put(cc, &CControlCenter::SetAlarmGPSPoor, 0);
  Put(cc, &CControlCenter::SetAlarmGPSNO, 0);
  // Apart from the three distances, this is the one alarm value that is not 0.
  Put(cc, &CControlCenter::SetAlarmClose, 1);
  Put(cc, &CControlCenter::SetAlarmPt, 0);
  return cc->SaveConfig();
}

int RestoreTimeDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetTimeFormate, 1);
  // Entries 0 to 13 equal the hours east of UTC, so 8 stands for UTC+8.
  Put(cc, &CControlCenter::SetTimeZone, 8);
  return cc->SaveConfig();
}

int RestoreMapDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetMapDirection, 0);
  Put(cc, &CControlCenter::SetMapDetail, 0);
  return cc->SaveConfig();
}

int RestoreCompassSwitchDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetCompassSwitchSpeed, 10);
  Put(cc, &CControlCenter::SetCompassSwitchTime, 5);
  return cc->SaveConfig();
}

int RestoreCoordinateDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  // The setters below take no base argument and write to the active one, so SetCordinateBase must
  // come first in every round. Counting down leaves base 0 active without a further call.
  for (int base = 3; base >= 0; --base) {
    Put(cc, &CControlCenter::SetCordinateBase, base);
    Put(cc, &CControlCenter::SetCordinateType, 0);
    Put(cc, &CControlCenter::SetCordinateEllipsoidType, 0);
    Put(cc, &CControlCenter::SetCordinateUnit, 0);
    Put(cc, &CControlCenter::SetCordinateProjectionType, 5);
    Put(cc, &CControlCenter::SetCordinateNorthBase, 0);
    Put(cc, &CControlCenter::SetCordinateNorthAngle, 0.0);
    // The WGS 84 semi-major axis in metres and inverse flattening, written out so that they agree
    // with ellipsoid type 0.
    Put(cc, &CControlCenter::SetCordinateEllipsoidLongAxle, 6378137.0);
    Put(cc, &CControlCenter::SetCordinateEllipsoidFlatRate, 298.2572236);
    for (auto setter :
         {&CControlCenter::SetCordinateEllipsoidDx, &CControlCenter::SetCordinateEllipsoidRx,
          &CControlCenter::SetCordinateEllipsoidDy, &CControlCenter::SetCordinateEllipsoidRy,
          &CControlCenter::SetCordinateEllipsoidDz, &CControlCenter::SetCordinateEllipsoidRz,
          &CControlCenter::SetCordinateEllipsoidK, &CControlCenter::SetCordinateProjectionStand1,
          &CControlCenter::SetCordinateProjectionStand2,
          &CControlCenter::SetCordinateProjectionCentralMeridian,
          &CControlCenter::SetCordinateProjectionLaitudeOrgin, &CControlCenter::SetCordinateProjectionEast,
          &CControlCenter::SetCordinateProjectionNorth, &CControlCenter::SetCordinateProjectionScaleFactor})
      Put(cc, setter, 0.0);
  }
  return cc->SaveConfig();
}

int RestoreUnitDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetUnitHeight, 0);
  Put(cc, &CControlCenter::SetUnitDisSpeed, 0);
  Put(cc, &CControlCenter::SetUnitArea, 0);
  return cc->SaveConfig();
}

int RestoreSoundDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetSoundAlarm, 0);
  Put(cc, &CControlCenter::SetSoundKey, 0);
  Put(cc, &CControlCenter::SetSoundPower, 0);
  return cc->SaveConfig();
}

int RestoreInputDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetInputFuzzy, 0);
  Put(cc, &CControlCenter::SetInputPinYin, 1);
  Put(cc, &CControlCenter::SetInputEnglish, 0);
  Put(cc, &CControlCenter::SetInputBiHua, 0);
  Put(cc, &CControlCenter::SetInputabc, 0);
  Put(cc, &CControlCenter::SetInputABC, 0);
  Put(cc, &CControlCenter::SetInputNUM, 0);
  Put(cc, &CControlCenter::SetInputLanguage, 0);
  return cc->SaveConfig();
}

int RestoreBarometerDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  Put(cc, &CControlCenter::SetBarosetAutoCalib, 0);
  Put(cc, &CControlCenter::SetBarosetAutoGatherData, 0);
  Put(cc, &CControlCenter::SetBarosetCalibValue, 0);
  return cc->SaveConfig();
}

// The start values 0 and 1 stand in for a page that is not in the list. For example, status, X,
// menu gives menu 2 and status 0, so those two swap to menu, X, status and X leaves the cycle.
// Without a menu page its index stays 0 and no swap can happen.
void ResetPageCycle(std::vector<CWndMng::Entry>& pages) {
  size_t menu = 0, status = 1;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].type == WND_ID_MAIN) {
      menu = i;
    } else if (pages[i].type == WND_ID_EPHEMERIS) {
      status = i;
    } else {
      // Clears the flag and keeps the entry, so the page stays in the list. The two pages kept in
      // the cycle do not have their own flag touched.
      pages[i].inCycle = 0;
    }
  }
  if (menu > status && menu < pages.size()) std::swap(pages[menu], pages[status]);
}

int RestorePageOrderDefaults() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  CWndMng* mng = RestorePorts().WndMng();
  // Without a window manager there is no page list to reset, and the result is 1 all the same.
  if (!mng) return 1;
  ResetPageCycle(mng->GetPages());
  mng->SavePageOrder();
  return 1;
}

int RestoreSystemDefaults(int save) {
  CControlCenter* cc = CControlCenter::Instance();
  if (!cc) return 0;
  IRestorePorts& ports = RestorePorts();
  const int languages = cc->GetLanguageNumber();
  const int defaultLanguage = cc->GetDefautLangID();
  // The question decides about the restart alone. Whatever the answer, the default language is
  // stored further down when more than one language is listed.
  if (languages > 1 && ports.RunningLanguage() != defaultLanguage &&
      ports.Ask(0, kLanguageQuestion) == MB_BUTTON_OK)
    ports.PostRestart();
  INaviSession& navi = ports.Navigation();
  // The tests run left to right, so the box appears just for a running navigation that neither
  // follows a track nor uses the straight-line navigator.
  if (navi.IsStarted() && navi.GetDestKind() != kTrackDestination &&
      navi.GetNaviType() != kStraightLineNavigator && ports.Ask(0, kRecalcQuestion) == MB_BUTTON_OK)
    navi.Restart();
  Put(cc, &CControlCenter::SetSystemGPSMode, 2);
  Put(cc, &CControlCenter::SetSystemDiffGPS, 1);
  Put(cc, &CControlCenter::SetSystemExternPowerLose, 0);
  Put(cc, &CControlCenter::SetSystemBatteryType, 1);
  if (languages > 1) cc->SetSystemLanguage(defaultLanguage);
  Put(cc, &CControlCenter::SetSystemNaviType, 0);
  ports.StartReceiver();
  ports.SetSbas(1);
  // A multi-system receiver stores the list entry instead of the shared numbering. The 2 written
  // above means normal elsewhere but would select GPS alone here, so it is replaced by 0, GPS +
  // BeiDou.
  if (ports.ModuleKind() == 2) {
    Put(cc, &CControlCenter::SetSystemGPSMode, 0);
    ports.SetLocationSystemMask(3);
  }
  // The 0 returned without a save means that none was attempted, not that one succeeded.
  return save ? cc->SaveConfig() : 0;
}

int RestoreAllDefaults() {
  RestoreSystemDefaults(0);
  RestoreDisplayDefaults();
  RestoreInterfaceDefaults();
  RestoreAlarmDefaults();
  RestoreTimeDefaults();
  RestoreCoordinateDefaults();
  RestoreUnitDefaults();
  RestoreSoundDefaults();
  RestoreInputDefaults();
  RestoreBarometerDefaults();
  RestorePageOrderDefaults();
  CControlCenter* cc = CControlCenter::Instance();
  return cc ? cc->SaveConfig() : 0;
}

// Types without a case, such as 40 and 41, give null, so a caller must test the pointer before the
// call.
RestoreFn RestoreOfWndType(int type) {
  switch (type) {
    case 28:
      return &RestoreAllDefaults;
    case 29:
      // RestoreFn takes no argument, so a lambda without captures, which converts to a plain
      // function pointer, supplies the save flag.
      return [] { return RestoreSystemDefaults(1); };
    case 30:
      return &RestoreDisplayDefaults;
    case 31:
      return &RestoreInterfaceDefaults;
    case 32:
      return &RestoreAlarmDefaults;
    case 33:
      return &RestoreTimeDefaults;
    case 34:
      return &RestoreCoordinateDefaults;
    case 35:
      return &RestoreUnitDefaults;
    case 36:
      return &RestoreSoundDefaults;
    case 37:
      return &RestoreInputDefaults;
    case 39:
      return &RestoreBarometerDefaults;
    case 43:
      return &RestoreMapDefaults;
    case 44:
      return &RestoreCompassSwitchDefaults;
    default:
      return nullptr;
  }
}
