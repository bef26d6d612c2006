/*
 * CTrackRecSetWnd.cpp — see CTrackRecSetWnd.h.
 */
#include "CTrackRecSetWnd.h"

#include <cstdint>
#include <string>

#include "CControlCenter.h"
#include "CTrack.h"
#include "CTrackMangSet.h"
#include "CUnitDecimalInput.h"
#include "CUserDataProxy.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "PopupMenu.h"
#include "Text.h"
#include "UserScreenKit.h"

using namespace userscreens;

namespace {

constexpr int kStrOverwrite = 158, kStrMode = 167, kStrByDistance = 282, kStrByTime = 1289, kStrAuto = 1296,
              kStrInterval = 182, kStrThin = 1574, kStrRestore = 763;
constexpr int kBmpField = 581, kBmpFieldActive = 580;
// The smallest distance depends on the height unit: 3 in metres, 10 in feet (about 3.05 m). The
// upper limit of 9999 is the same number in both units, and fits the field's width of 5.
constexpr double kMinMetres = 3, kMinFeet = 10, kMaxDistance = 9999, kMinSeconds = 1, kMaxSeconds = 600;

}  // namespace

CTrackRecSetWnd::CTrackRecSetWnd(CUWnd* parent, int type) : CTrackScreen(parent, type) {}

CTrackRecSetWnd::~CTrackRecSetWnd() = default;

// Builds the controls and then calls Load, which writes to nearly all of them and so has to come
// last.
int CTrackRecSetWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  AddTitleBar(kStrTrackSettings);
  m_pOverwrite = AddCheck(RECT{6, 31, 234, 57}, kStrOverwrite);
  m_pOverwrite->SetTabOrder(0, 0);
  AddLabel(RECT{6, 57, 234, 77}, kStrColour);
  m_pSwatch = Keep(new CText());
  m_pSwatch->Create(this, RECT{6, 77, 115, 103});
  m_pSwatch->SetStateVisable(1);
  m_pColour = AddColorCombo(RECT{119, 77, 234, 103}, false);
  m_pColour->SetTabOrder(1, 0);
  AddLabel(RECT{6, 103, 234, 123}, kStrMode);
  m_pMode = AddCombo(RECT{6, 123, 234, 149});
  // The position of an entry is its mode number: distance 0, time 1, automatic 2, as in the
  // header's enum. Load and Save pass the combo's index as the mode without translating it.
  for (int id : {kStrByDistance, kStrByTime, kStrAuto}) m_pMode->AddString(PackText(id).c_str());
  m_pMode->SetSelected(0);
  m_pMode->SetTabOrder(2, 0);
  m_pIntervalLabel = AddLabel(RECT{6, 149, 234, 169}, kStrInterval);
  m_pInterval = new CUnitDecimalInput();
  m_pInterval->SetStyle(STYLE_BACK_BMP, reinterpret_cast<uintptr_t>(Bmp(kBmpField)));
  m_pInterval->SetStyle(STYLE_BACK_BMP_ACTIVE, reinterpret_cast<uintptr_t>(Bmp(kBmpFieldActive)));
  m_pInterval->Create(this, RECT{6, 169, 234, 195});
  m_pInterval->SetStateVisable(1);
  m_pInterval->SetStateEnable(1);
  m_pInterval->SetStorFocus(1);
  m_pInterval->SetTabOrder(3, 0);
  Keep(m_pInterval);
  m_pThin = AddCheck(RECT{6, 200, 234, 226}, kStrThin);
  m_pThin->SetTabOrder(4, 0);
  EndUpdateControls();
  SetActiveControl(m_pOverwrite, 0);
  Load();
  return 1;
}

// Takes the switches, colour and mode from the configuration. A mode outside 0 to 2 leaves the
// combo as it was. The two interval variables are needed for the call but not used; LayoutInterval
// gets the intervals from the track library, and it must run after the mode is selected.
void CTrackRecSetWnd::Load() {
  CControlCenter* cc = CControlCenter::Instance();
  int distance = 0, time = 0;
  const int mode = static_cast<int>(cc->GetRecordMode(distance, time));
  if (mode >= kModeDistance && mode <= kModeAuto) m_pMode->SetSelected(mode);
  LayoutInterval();
  // A missing switch key reads 2, which counts as on.
  m_pOverwrite->SetChecked(cc->GetTrackOverWriteMode() != 0);
  m_pThin->SetChecked(cc->GetTrackCompressMode() != 0);
  const unsigned long colour = cc->GetTrackDefaultColor();
  PaintSwatch(m_pSwatch, colour);
  SelectColor(m_pColour, colour);
  Repaint();
}

// Works from the mode shown in the combo, not the stored one, so the field changes as soon as the
// user picks another mode. Automatic has no interval: label and field are hidden and the method
// ends there.
void CTrackRecSetWnd::LayoutInterval() {
  int mode = 0, distance = 0, time = 0;
  CTrackMangSet::Instance()->GetTrackRecordMode(mode, distance, time);
  const int shown = m_pMode->GetSelected();
  const bool visible = shown == kModeDistance || shown == kModeTime;
  m_pInterval->SetStateVisable(visible);
  m_pIntervalLabel->SetStateVisable(visible);
  if (!visible) return;
  m_pInterval->SetWidthPrecision(5, 0);
  if (shown == kModeDistance) {
    enUnitHeight unit{};
    CControlCenter::Instance()->GetUnitHeight(unit);
    // The range is set before the value and changes with the mode, so a distance limit does not
    // stay in force when the field holds seconds.
    m_pInterval->SetRange(static_cast<int>(unit) == 1 ? kMinFeet : kMinMetres, kMaxDistance);
    m_pInterval->SetValue(distance, UNIT_LENGTH);
  } else {
    m_pInterval->SetRange(kMinSeconds, kMaxSeconds);
    m_pInterval->SetValue(time, UNIT_TIME);
  }
}

// Starts from the stored values so that the interval of the mode not shown survives. Example:
// stored distance 50 and time 10; the user picks time and enters 30, and mode 1, distance 50, time
// 30 are written. If the field gives no value the stored interval stays; decimals are cut off.
void CTrackRecSetWnd::Save() {
  CTrackMangSet* set = CTrackMangSet::Instance();
  int mode = 0, distance = 0, time = 0;
  set->GetTrackRecordMode(mode, distance, time);
  mode = m_pMode->GetSelected();
  double value = 0;
  if ((mode == kModeDistance || mode == kModeTime) && m_pInterval->GetValue(value)) {
    if (mode == kModeDistance)
      distance = static_cast<int>(value);
    else
      time = static_cast<int>(value);
  }
  set->SetTrackRecordMode(mode, distance, time);
  set->SetTrackOverWriteMode(m_pOverwrite->GetChecked() ? 1 : 0);
  set->SetTrackCompressMode(m_pThin->GetChecked() ? 1 : 0);
  const int entry = m_pColour->GetSelected();
  // With no valid entry selected the library keeps its colour.
  if (entry >= 0 && entry < kTrackColorCount) set->SetTrackDefaultColor(trackColor[entry]);
  // Comes after the colour is set, so the proxy is told about the live track's colour once the new
  // one is in the library.
  CUserDataProxy::Instance()->OnTempTrackClrChange();
  CopyToConfig();
}

// Reads the values back from the library instead of the controls, so Save and the restore command
// can share it. Switches are reduced to 0 or 1 on the way.
void CTrackRecSetWnd::CopyToConfig() {
  CTrackMangSet* set = CTrackMangSet::Instance();
  CControlCenter* cc = CControlCenter::Instance();
  int mode = 0, distance = 0, time = 0;
  set->GetTrackRecordMode(mode, distance, time);
  const EnumRecTrack stored = static_cast<EnumRecTrack>(mode);
  // The configuration takes one interval, the one that belongs to the mode. With distance 50 and
  // time 30, mode 1 passes 30; automatic passes 0.
  cc->SetRecordMode(stored, mode == kModeDistance ? distance : mode == kModeTime ? time : 0);
  cc->SetTrackOverWriteMode(set->GetTrackOverWriteMode() ? 1 : 0);
  cc->SetTrackCompressMode(set->GetTrackCompressMode() ? 1 : 0);
  cc->SetTrackDefaultColor(set->GetTrackDefaultColor());
  cc->SaveConfig();
}

// The mode combo is null until Create has run, so hiding the screen before then saves nothing.
void CTrackRecSetWnd::OnHide(unsigned long how) {
  CBaseWnd::OnHide(how);
  if (m_pMode) Save();
}

// Choices made here change what is displayed and store nothing; that waits for OnHide. For the
// colour, the second parameter is the chosen entry, checked against the table before it is used as
// an index.
int CTrackRecSetWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_VALUE_CHANGED && msg->sender == m_pMode->GetWidgetID()) {
    LayoutInterval();
    Repaint();
    return 1;
  }
  if (msg->code == NM_VALUE_CHANGED && msg->sender == m_pColour->GetWidgetID()) {
    const int entry = static_cast<int>(msg->p2);
    if (entry >= 0 && entry < kTrackColorCount) PaintSwatch(m_pSwatch, trackColor[entry]);
    Repaint();
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

int CTrackRecSetWnd::CreateMenu() {
  const MenuItem item{nullptr, PackText(kStrRestore), kCmdRestore, 0};
  SetMenuData(&item, 1);
  return 1;
}

void CTrackRecSetWnd::OnMenuCommand(unsigned int command) {
  if (static_cast<int>(command) != kCmdRestore) return;
  CTrackMangSet* set = CTrackMangSet::Instance();
  // The defaults are the recording settings only: the folders and the
  // recording and simulation states stay as start-up set them, so tracks
  // keep going to the folders the device uses.
  const std::wstring track = set->GetTrackPath(), ext = set->GetExtTrackPath(), user = set->GetUserDataPath();
  const int recording = set->GetTrackRecordState(), simulation = set->GetSimulationState();
  set->Init();
  set->SetTrackPath(track);
  set->SetExtTrackPath(ext);
  set->SetUserDataPath(user);
  set->SetTrackRecordState(recording);
  set->SetSimulationState(simulation);
  // The library now holds the defaults and must be copied to the configuration first, because Load
  // reads most of its values from there.
  CopyToConfig();
  Load();
}
