/*
 * CSysSetWnd.cpp — see CSysSetWnd.h.
 */
#include "CSysSetWnd.h"

#include "Combox.h"
#include "DeviceProfile.h"
#include "Fixwell.h"
#include "INaviSession.h"
#include "Messagebox.h"
#include "SettingsRestore.h"
#include "Text.h"

// Edits the receiver, power, language and navigation settings on the common form. Where list
// entries differ from the stored numbers, GpsModeEntry, GpsModeValue and NaviEntry translate
// between them. The other lists wait for SaveValues, but a language or navigation choice acts at
// once through OnNotify. The module kind read in BuildControls is kept in m_nKind, so loading,
// applying and saving all use the layout the GPS list was built with.
const wchar_t CSysSetWnd::kSimulationFile[] = L"\\ResidentFlash\\Corvane\\NmeaInfo.txt";

namespace {

constexpr int kTitle = 190;
constexpr int kMultiSystem = 2;
constexpr int kLanguageQuestion = 1450, kRecalcQuestion = 1451;
constexpr int kTrackDestination = 3, kStraightLineNavigator = 2;
// The shared GPS-mode numbering the rest of the program reads.
constexpr int kModeGps = 2, kModeSimulation = 4, kModeOff = 5;
// Route preference of the "shortest" road entry.
constexpr int kShortest = 1, kFastest = -1;
constexpr int kLabelHeight = 21, kListHeight = 26, kRight = 235;

bool StraightLineOnly() { return (g_modelClassA && !g_modelClassD) || g_modelClassB; }

}  // namespace

CSysSetWnd::CSysSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, kTitle) {
  CControlCenter* cc = CControlCenter::Instance();
  // With no control centre the count is 0, and BuildControls then makes no language list.
  m_nLanguages = cc ? cc->GetLanguageNumber() : 0;
}

// On a multi-system module the entry is the stored number. Otherwise 0 to 3 give entry 0, 4 gives
// 1 and 5 gives 2; anything else gives -1, which SelectEntry ignores.
int CSysSetWnd::GpsModeEntry(int moduleKind, int stored) {
  if (moduleKind == kMultiSystem) return stored;
  if (stored == kModeSimulation) return 1;
  if (stored == kModeOff) return 2;
  return stored >= 0 && stored <= 3 ? 0 : -1;
}

// Not an exact inverse of GpsModeEntry: on a single-system module a stored 0, 1 or 3 shows as
// entry 0 and is written back as 2.
int CSysSetWnd::GpsModeValue(int moduleKind, int entry) {
  if (moduleKind == kMultiSystem) return entry;
  static const int kValues[] = {kModeGps, kModeSimulation, kModeOff};
  return entry >= 0 && entry < 3 ? kValues[entry] : kModeGps;
}

// Only type 1 is split by the road choice: -1 gives entry 1, while 0 and 1 give entry 2. If the
// choice cannot be read, the type itself is the entry.
int CSysSetWnd::NaviEntry(int naviType, bool readable, int roadChoice) {
  if (naviType != 1 || !readable) return naviType;
  if (roadChoice == kFastest) return 1;
  return roadChoice == 0 || roadChoice == kShortest ? 2 : -1;
}

void CSysSetWnd::BuildControls() {
  m_nKind = g_gnssModuleKind;
  int y = 26, row = 0;
  // Both helpers move y on by what they placed: the first label takes 26 to 47, its list 47 to 73,
  // and the next label starts at 73.
  auto label = [&](int id) {
    CText* t = AddLabel(id, RECT{16, y, kRight, y + kLabelHeight});
    y += kLabelHeight;
    return t;
  };
  auto list = [&](std::initializer_list<int> ids) {
    CCombox* c = AddList(RECT{6, y, kRight, y + kListHeight}, ids, row++);
    y += kListHeight;
    return c;
  };
  label(134);
  m_pGpsMode = m_nKind == kMultiSystem ? list({1588, 1592, 1576, 1577, 136, 137}) : list({135, 136, 137});
  label(138);
  m_pSbas = AddOnOffList(RECT{6, y, kRight, y + kListHeight}, row++);
  // AddOnOffList bypasses the list helper, so y is advanced by hand.
  y += kListHeight;
  label(139);
  m_pPower = list({140, 141});
  label(142);
  m_pBattery = list({144, 143});
  if (m_nLanguages > 1) {
    label(145);
    m_pLanguage = list({146, 147});
  }
  m_pNaviLabel = label(148);
  m_pNavi = StraightLineOnly() ? list({149}) : list({149, 151, 150});
  // The last list opens upwards: there is no room below it.
  m_pNavi->SetStyle(STYLE_COMBO_DIRECTION, 1);
}

void CSysSetWnd::LoadValues() {
  if (!m_pGpsMode) return;
  int v = 0;
  if (Read(&CControlCenter::GetSystemGPSMode, v)) SelectEntry(m_pGpsMode, GpsModeEntry(m_nKind, v));
  LoadOnOff(m_pSbas, &CControlCenter::GetSystemDiffGPS);
  LoadList(m_pPower, &CControlCenter::GetSystemExternPowerLose);
  LoadList(m_pBattery, &CControlCenter::GetSystemBatteryType);
  if (m_pLanguage) LoadList(m_pLanguage, &CControlCenter::GetSystemLanguage);
  // A single entry means that only straight-line navigation is offered. Type 0 is written at once,
  // because a stored road type could not be shown or changed here.
  if (m_pNavi->GetDropList()->GetItemCount() == 1) {
    SelectEntry(m_pNavi, 0);
    Write(&CControlCenter::SetSystemNaviType, 0);
    return;
  }
  int naviType = 0, road = 0;
  if (!Read(&CControlCenter::GetSystemNaviType, naviType)) return;
  const bool readable = Read(&CControlCenter::GetSystemRoadNaviChoise, road) != 0;
  SelectEntry(m_pNavi, NaviEntry(naviType, readable, road));
}

void CSysSetWnd::ApplyGpsMode(int entry) {
  auto simulate = [] {
    CControlCenter* cc = CControlCenter::Instance();
    if (cc && cc->IsSimGPSUseFile()) {
      SetMultipleOfSimulation(1);
      SimulationInitAndStartFromFile(kSimulationFile);
    } else {
      StartSimulation(0);
    }
  };
  if (m_nKind == kMultiSystem) {
    // The masks are sums of one bit per system, 1 for GPS, 2 for BeiDou and 4 for GLONASS, so
    // entry 1 gives 1 + 4 = 5.
    static const int kMasks[] = {3, 5, 1, 2};  // GPS+BeiDou, GPS+GLONASS, GPS, BeiDou
    if (entry >= 0 && entry <= 3) {
      GPSStart();
      SetLocationSystemMask(kMasks[entry]);
    } else if (entry == 4) {
      simulate();
    } else if (entry == 5) {
      CloseGps();
    }
    return;
  }
  if (entry == 0) {
    GPSStart();
  } else if (entry == 1) {
    simulate();
  } else if (entry == 2) {
    CloseGps();
  }
}

void CSysSetWnd::SaveValues() {
  if (!m_pGpsMode) return;
  const int entry = Selected(m_pGpsMode);
  // Runs on each save, so leaving the screen applies the receiver mode again even if nothing was
  // changed.
  ApplyGpsMode(entry);
  Write(&CControlCenter::SetSystemGPSMode, GpsModeValue(m_nKind, entry));
  const int sbas = OnOffValue(Selected(m_pSbas));
  Write(&CControlCenter::SetSystemDiffGPS, sbas);
  Write(&CControlCenter::SetSystemExternPowerLose, Selected(m_pPower));
  Write(&CControlCenter::SetSystemBatteryType, Selected(m_pBattery));
  if (m_pLanguage) Write(&CControlCenter::SetSystemLanguage, Selected(m_pLanguage));
  // The navigation choice is not written above, because OnNaviChosen has already set it.
  SaveConfig();
  SetSbas(sbas);
}

void CSysSetWnd::OnLanguageChosen(int entry) {
  // Stays -1 if the setting cannot be read, so no entry counts as already stored.
  int stored = -1;
  Read(&CControlCenter::GetSystemLanguage, stored);
  IRestorePorts& ports = RestorePorts();
  const int running = ports.RunningLanguage();
  if (entry == stored && entry == running) return;
  SaveValues();
  // Going back to the running language is saved but needs no restart. With 0 running and 1 stored,
  // choosing 0 ends here without a question.
  if (entry == running) return;
  if (ports.Ask(0, kLanguageQuestion) == MB_BUTTON_OK) ports.PostRestart();
}

void CSysSetWnd::OnNaviChosen(int entry) {
  Write(&CControlCenter::SetSystemNaviType, entry > 0 ? 1 : 0);
  // Entry 0 leaves the road choice as it was.
  if (entry > 0) Write(&CControlCenter::SetSystemRoadNaviChoise, entry == 1 ? kFastest : kShortest);
  IRestorePorts& ports = RestorePorts();
  INaviSession& navi = ports.Navigation();
  // The question comes only when a restart could matter: navigation is running, its destination is
  // not a track, and it is not a straight-line choice for a navigator already in that mode.
  if (navi.IsStarted() && navi.GetDestKind() != kTrackDestination &&
      (entry != 0 || navi.GetNaviType() != kStraightLineNavigator) && ports.Ask(0, kRecalcQuestion) == MB_BUTTON_OK)
    navi.Restart();
}

int CSysSetWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_VALUE_CHANGED) {
    if (m_pLanguage && msg->sender == m_pLanguage->GetWidgetID()) {
      OnLanguageChosen(static_cast<int>(msg->p2));
      return 1;
    }
    // A choice equal to the previous entry is skipped, so picking the same navigation again writes
    // nothing and asks nothing.
    if (m_pNavi && msg->sender == m_pNavi->GetWidgetID() && msg->p1 != msg->p2)
      OnNaviChosen(static_cast<int>(msg->p2));
  }
  return CUWnd::OnNotify(msg);
}
