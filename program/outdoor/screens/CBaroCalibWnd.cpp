/*
 * CBaroCalibWnd.cpp — see CBaroCalibWnd.h.
 */
#include "CBaroCalibWnd.h"

#include <cstdint>

#include "CBaroService.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "DecimalInput.h"
#include "Messagebox.h"
#include "OutdoorScreenKit.h"
#include "Text.h"

namespace {

constexpr int kTitle = 200;
constexpr int kFieldBack = 581, kFieldBackActive = 580;
constexpr int kOn = 721, kOff = 722;
constexpr int kAskKnown = 724, kAskGps = 725, kNotEnough = 726, kDone = 727, kNoFix = 732;
constexpr double kMetresPerFoot = 0.3048;
constexpr int kThreeD = 3;

unsigned long StyleBitmap(HBITMAP b) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)); }

}  // namespace

using outdoorscreens::ShowBox;

// The unit is read once here. The entry's range, the unit text and the conversion in
// OnAltitudeEntered all follow m_bFeet, so they agree for as long as the screen lives.
CBaroCalibWnd::CBaroCalibWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, kTitle) {
  int unit = 0;
  m_bFeet = Read(&CControlCenter::GetUnitHeight, unit) && unit == 1;
}

// BuildControls requests both field bitmaps twice, for the button and for the entry, hence two
// releases of each. Without a button it did not get that far, as when Create returned 0, and there
// is nothing to give back.
CBaroCalibWnd::~CBaroCalibWnd() {
  if (!m_pButton) return;
  CReskeeper* keeper = CReskeeper::Instance();
  for (int i = 0; i < 2; ++i) {
    keeper->ReleaseBmp(kFieldBack);
    keeper->ReleaseBmp(kFieldBackActive);
  }
}

int CBaroCalibWnd::Create(CWidget* owner, const RECT& rect) {
  if (!CBaroService::Instance()) return 0;
  return CSettingsFormWnd::Create(owner, rect);
}

void CBaroCalibWnd::BuildControls() {
  CReskeeper* keeper = CReskeeper::Instance();
  AddLabel(762, RECT{6, 32, 234, 60});
  // "On" comes first in both lists, so index 0 means on; OnNotify relies on this order.
  m_pAutoGather = AddList(RECT{6, 62, 234, 90}, {kOn, kOff}, 0);
  AddLabel(720, RECT{6, 97, 234, 125});
  m_pAutoCalib = AddList(RECT{6, 127, 234, 155}, {kOn, kOff}, 1);

  m_pButton = Keep(new CButton());
  m_pButton->Create(this, RECT{6, 177, 234, 207});
  m_pButton->SetBackBMP(keeper->RequestBmp(kFieldBack), keeper->RequestBmp(kFieldBackActive));
  m_pButton->SetTitle(PackText(723).c_str());
  m_pButton->SetTabOrder(2, 0);
  m_pButton->SetStateVisable(1);
  m_pButton->SetStateEnable(1);
  m_pButton->SetStorFocus(1);
  AddControl(m_pButton);

  m_pEntry = Keep(new CDecimalInput());
  m_pEntry->SetStyle(STYLE_BACK_BMP, StyleBitmap(keeper->RequestBmp(kFieldBack)));
  m_pEntry->SetStyle(STYLE_BACK_BMP_ACTIVE, StyleBitmap(keeper->RequestBmp(kFieldBackActive)));
  m_pEntry->Create(this, RECT{60, 220, 160, 250});
  m_pEntry->SetMethod(DM_DECIMAL);
  m_pEntry->SetWidthPrecision(8, 1);
  // The range is in the unit shown: -30000 to 70000 ft is -9144 to 21336 m, close to the metre
  // range below.
  if (m_bFeet)
    m_pEntry->SetRange(-30000, 70000);
  else
    m_pEntry->SetRange(-10000, 20000);
  m_pEntry->SetVal(0);
  m_pEntry->SetTabOrder(3, 0);
  m_pEntry->SetStateEnable(1);
  AddControl(m_pEntry);

  m_pUnit = Keep(new CText());
  m_pUnit->SetStyle(STYLE_TEXT_FLAGS, 9);
  m_pUnit->Create(this, RECT{160, 220, 200, 250});
  m_pUnit->SetTitle(m_bFeet ? L"ft" : L"m");
  AddControl(m_pUnit);
  ShowEntry(0);
}

// The focus flag goes with the visibility, so the hidden entry does not keep it.
void CBaroCalibWnd::ShowEntry(int show) {
  m_pEntry->SetStateVisable(show);
  m_pEntry->SetStorFocus(show);
  m_pUnit->SetStateVisable(show);
}

void CBaroCalibWnd::LoadValues() {
  LoadList(m_pAutoGather, &CControlCenter::GetBarosetAutoGatherData);
  LoadList(m_pAutoCalib, &CControlCenter::GetBarosetAutoCalib);
}

// The button and the end of the entry are consumed here. A changed list is stored at once and then
// still passed to the base class.
int CBaroCalibWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED && m_pButton && msg->sender == m_pButton->GetWidgetID()) {
    OnCalibrateButton();
    return 1;
  }
  if (msg->code == NM_NUMBER_DONE && m_pEntry && msg->sender == m_pEntry->GetWidgetID()) {
    OnAltitudeEntered(static_cast<int>(msg->p2));
    return 1;
  }
  if (msg->code == NM_VALUE_CHANGED && CBaroService::Instance()) {
    if (m_pAutoCalib && msg->sender == m_pAutoCalib->GetWidgetID()) {
      const int index = Selected(m_pAutoCalib);
      Write(&CControlCenter::SetBarosetAutoCalib, index);
      // The running service is told of this switch as well; the gathering switch below is just
      // stored.
      CBaroService::Instance()->SetAutoCalibration(index == 0);
      SaveConfig();
    } else if (m_pAutoGather && msg->sender == m_pAutoGather->GetWidgetID()) {
      Write(&CControlCenter::SetBarosetAutoGatherData, Selected(m_pAutoGather));
      SaveConfig();
    }
  }
  return CSettingsFormWnd::OnNotify(msg);
}

// Asks up to two questions. A known altitude opens the entry and returns, and OnAltitudeEntered
// finishes the calibration later. Otherwise the GNSS altitude is offered, and refusing that too
// ends with a message and no calibration.
void CBaroCalibWnd::OnCalibrateButton() {
  if (ShowBox(kTitle, kAskKnown, MB_BUTTON_YES | MB_BUTTON_NO) == MB_BUTTON_YES) {
    m_pEntry->SetVal(0);
    ShowEntry(1);
    SetActiveControl(m_pEntry, 0);
    Invalidate(1);
    return;
  }
  if (ShowBox(kTitle, kAskGps, MB_BUTTON_YES | MB_BUTTON_NO) != MB_BUTTON_YES) {
    ShowBox(kTitle, kNotEnough, MB_BUTTON_OK);
    return;
  }
  // Fetched after the boxes have closed, so the mode and altitude are those at the time of the
  // answer.
  const GPSInfo& fix = CGpsDataHub::Instance()->GetFix();
  CBaroService* service = CBaroService::Instance();
  if (fix.fixMode == kThreeD && service) {
    service->SetManualCalibration(fix.altitude2);
    ShowBox(kTitle, kDone, MB_BUTTON_OK);
  } else {
    ShowBox(kTitle, kNoFix, MB_BUTTON_OK);
  }
}

// Hides the entry and gives the focus back to the button whether the input was confirmed or
// cancelled; only VK_RETURN calibrates.
void CBaroCalibWnd::OnAltitudeEntered(int key) {
  double value = 0;
  m_pEntry->GetVal(value);
  ShowEntry(0);
  SetActiveControl(m_pButton, 0);
  CBaroService* service = CBaroService::Instance();
  if (key == VK_RETURN && service) {
    // The service takes metres: 100 ft typed becomes 30.48.
    if (m_bFeet) value *= kMetresPerFoot;
    service->SetManualCalibration(static_cast<float>(value));
  }
  Invalidate(1);
}
