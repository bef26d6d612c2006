/*
 * CAlarmSetWnd.cpp — see CAlarmSetWnd.h.
 */
#include "CAlarmSetWnd.h"

#include <cstdint>

#include "CReskeeper.h"
#include "CUnitDecimalInput.h"
#include "Combox.h"
#include "ControlContainer.h"

namespace {

constexpr int kFieldBack = 581, kFieldBackActive = 580;
// Limits in metres; OnShow converts them to the unit on display.
constexpr double kMinMetres = 1.0, kMaxMetres = 99999.0;
constexpr double kNauticalMilesPerMetre = 0.000539957;
constexpr double kFeetPerMetre = 3.2808399;

unsigned long StyleBitmap(HBITMAP b) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)); }

}  // namespace

CAlarmSetWnd::CAlarmSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, 193) {}

// Gives back what BuildControls requested: two bitmaps for each of the two distance fields, hence
// two rounds. A null m_pClosetoDis means the controls were never built and nothing was requested.
// A third field would need a third round here.
CAlarmSetWnd::~CAlarmSetWnd() {
  if (!m_pClosetoDis) return;
  CReskeeper* keeper = CReskeeper::Instance();
  for (int i = 0; i < 2; ++i) {
    keeper->ReleaseBmp(kFieldBack);
    keeper->ReleaseBmp(kFieldBackActive);
  }
}

void CAlarmSetWnd::BuildControls() {
  CReskeeper* keeper = CReskeeper::Instance();
  // Builds one distance field, used for both distances so that they look and behave alike. Each
  // call requests both bitmaps again, which the destructor has to match. The width of 6 holds the
  // largest limit in feet, about 328081.
  auto field = [&](const RECT& rect, int tabRow) {
    auto* f = Keep(new CUnitDecimalInput());
    f->SetStyle(STYLE_BACK_BMP, StyleBitmap(keeper->RequestBmp(kFieldBack)));
    f->SetStyle(STYLE_BACK_BMP_ACTIVE, StyleBitmap(keeper->RequestBmp(kFieldBackActive)));
    f->Create(this, rect);
    f->SetWidthPrecision(6, 0);
    f->SetTabOrder(tabRow, 0);
    f->SetStateVisable(1);
    f->SetStateEnable(1);
    f->SetStorFocus(1);
    AddControl(f);
    return f;
  };
  m_pCloseto = AddCheck(RECT{6, 31, 234, 48}, 267, nullptr, 0, 0);
  AddLabel(266, RECT{6, 50, 72, 78});
  m_pClosetoDis = field(RECT{72, 50, 234, 78}, 1);
  m_pYaw = AddCheck(RECT{6, 88, 234, 105}, 268, nullptr, 2, 0);
  AddLabel(266, RECT{6, 107, 72, 135});
  m_pYawDis = field(RECT{72, 107, 234, 135}, 3);
  m_pGps = AddCheck(RECT{6, 145, 234, 162}, 280, nullptr, 4, 0);
  // The three state boxes share tab row 5 in columns 0 to 2; the other controls have a row each,
  // from 0 to 7 down the screen.
  m_pGpsState[0] = AddCheck(RECT{6, 167, 76, 184}, 270, nullptr, 5, 0);
  m_pGpsState[1] = AddCheck(RECT{76, 167, 146, 184}, 271, nullptr, 5, 1);
  m_pGpsState[2] = AddCheck(RECT{146, 167, 216, 184}, 272, nullptr, 5, 2);
  AddLabel(273, RECT{6, 193, 216, 210});
  m_pClose = AddList(RECT{6, 212, 234, 240}, {274, 1545, 1546, 275, 276, 277, 278}, 6);
  m_pClose->SetStyle(STYLE_COMBO_DIRECTION, 1);
  m_pAlarmPt = AddCheck(RECT{6, 249, 216, 266}, 279, nullptr, 7, 0);
  for (CCheckBox* box : {m_pCloseto, m_pYaw, m_pGps, m_pAlarmPt})
    box->SetStyle(STYLE_TEXT_COLOR, kLabelColor);
}

// Changes only whether the boxes can be used. Their check marks stay, so SaveValues still stores
// them while they are disabled. The pointers are tested because they may not be built yet.
void CAlarmSetWnd::EnableGpsStates(int on) {
  for (CCheckBox* box : m_pGpsState)
    if (box) box->SetStateEnable(on);
}

// A value change is answered with 1 whichever control sent it, but only the GPS box has an effect,
// switching its state boxes at once. Nothing is stored here; that waits for SaveValues. Other
// messages go to CUWnd.
int CAlarmSetWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_VALUE_CHANGED) {
    if (m_pGps && msg->sender == m_pGps->GetWidgetID()) {
      EnableGpsStates(Checked(m_pGps));
      Invalidate(1);
    }
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

// Reads the distance unit again on each show, so a unit changed in the meantime is followed, and
// sets the ranges before the base class handles the show. Unit 2 gives about 3.28 to 328080.7,
// unit 1 about 0.00054 to 54.0. If the unit can't be read, the limits stay 1 to 99999.
void CAlarmSetWnd::OnShow(unsigned long flags) {
  if (m_pClosetoDis) {
    double low = kMinMetres, high = kMaxMetres;
    int unit = 0;
    if (Read(&CControlCenter::GetUnitDisSpeed, unit)) {
      const double factor = unit == 1 ? kNauticalMilesPerMetre : unit == 2 ? kFeetPerMetre : 1.0;
      low *= factor;
      high *= factor;
    }
    m_pYawDis->SetRange(low, high);
    m_pClosetoDis->SetRange(low, high);
  }
  CSettingsFormWnd::OnShow(flags);
}

// Copies the stored settings into the controls, and does nothing before they are built. A distance
// whose getter fails leaves its field as it was.
void CAlarmSetWnd::LoadValues() {
  if (!m_pClosetoDis) return;
  CControlCenter* cc = CControlCenter::Instance();
  double metres = 0;
  LoadCheck(m_pCloseto, &CControlCenter::GetAlarmCloseto);
  if (cc && cc->GetAlarmClosetoDis(metres)) m_pClosetoDis->SetValue(metres, UNIT_DISTANCE);
  LoadCheck(m_pYaw, &CControlCenter::GetAlarmYaw);
  if (cc && cc->GetAlarmYawDis(metres)) m_pYawDis->SetValue(metres, UNIT_DISTANCE);
  int gps = 0;
  if (Read(&CControlCenter::GetAlarmGPS, gps)) {
    SetChecked(m_pGps, gps ? 1 : 0);
    // Sets the state boxes from the stored value; later clicks on the GPS box reach them through
    // OnNotify.
    EnableGpsStates(gps == 1);
  }
  LoadCheck(m_pGpsState[0], &CControlCenter::GetAlarmGPSOK);
  LoadCheck(m_pGpsState[1], &CControlCenter::GetAlarmGPSPoor);
  LoadCheck(m_pGpsState[2], &CControlCenter::GetAlarmGPSNO);
  LoadList(m_pClose, &CControlCenter::GetAlarmClose);
  LoadCheck(m_pAlarmPt, &CControlCenter::GetAlarmPt);
}

// The counterpart of LoadValues: hands the controls' values to the control center. It returns
// early, without SaveConfig, when the controls or the control center are missing.
void CAlarmSetWnd::SaveValues() {
  CControlCenter* cc = CControlCenter::Instance();
  if (!m_pClosetoDis || !cc) return;
  double metres = 0;
  Write(&CControlCenter::SetAlarmCloseto, Checked(m_pCloseto));
  // A field that yields no value skips its setter, so the stored distance is kept and the leftover
  // in metres is not written.
  if (m_pClosetoDis->GetValue(metres)) cc->SetAlarmClosetoDis(metres);
  Write(&CControlCenter::SetAlarmYaw, Checked(m_pYaw));
  if (m_pYawDis->GetValue(metres)) cc->SetAlarmYawDis(metres);
  Write(&CControlCenter::SetAlarmGPS, Checked(m_pGps));
  Write(&CControlCenter::SetAlarmGPSOK, Checked(m_pGpsState[0]));
  Write(&CControlCenter::SetAlarmGPSPoor, Checked(m_pGpsState[1]));
  Write(&CControlCenter::SetAlarmGPSNO, Checked(m_pGpsState[2]));
  Write(&CControlCenter::SetAlarmClose, Selected(m_pClose));
  Write(&CControlCenter::SetAlarmPt, Checked(m_pAlarmPt));
  // Comes last so that the setters above have all run before the configuration is saved.
  SaveConfig();
}
