/*
 * CAlarmAddWnd.cpp — see CAlarmAddWnd.h.
 */
#include "CAlarmAddWnd.h"

#include <cmath>
#include <cstdint>

#include "CAlarmPtMgr.h"
#include "CControlCenter.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CUnitDecimalInput.h"
#include "CUserDataProxy.h"
#include "CWptMgr.h"
#include "ControlContainer.h"
#include "Text.h"

using namespace userscreens;

namespace {

// Shows a waypoint's icon and name with an editable alarm radius, and writes the result to the
// waypoint store. SetWaypoint() keeps a private copy and a mode, Fill() moves the copy into the
// controls, and Store() reads the radius back, clamps it and writes the copy out. After a
// successful write the user data proxy is told and the alarm manager reloads. A successful Store()
// and the Cancel button both end in Close(), which asks the parent to close the window.
constexpr int kStrTitle = 131, kStrRange = 152, kStrOk = 1256, kStrCancel = 133;
constexpr int kBmpIconBack = 606, kBmpNameBack = 581, kBmpNameActive = 580, kBmpButton = 562,
              kBmpButtonActive = 563;
// Create() loads these in this order and picks them by index, from 0 for the icon back to 4 for
// the active button, so reordering them changes which control gets which bitmap.
const int kSkin[] = {kBmpIconBack, kBmpNameBack, kBmpNameActive, kBmpButton, kBmpButtonActive};

}  // namespace

CAlarmAddWnd::CAlarmAddWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pIcon(new CButton()),
      m_pName(new CText()),
      m_pLabel(new CText()),
      m_pRadius(new CUnitDecimalInput()),
      m_pOk(new CButton()),
      m_pCancel(new CButton()) {}

CAlarmAddWnd::~CAlarmAddWnd() {
  CControl* controls[] = {m_pTitle, m_pIcon, m_pName, m_pLabel, m_pRadius, m_pOk, m_pCancel};
  // The controls are taken off the window by widget id while they all still exist; the second loop
  // then frees them.
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  HoldIcon(0);
  // The skin and title bar bitmaps are requested in Create(), so a window that was never created
  // has none to release.
  if (!m_bCreated) return;
  for (int id : kSkin) CReskeeper::Instance()->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

void CAlarmAddWnd::HoldIcon(int id) {
  // 0 gives the bitmap back and leaves the button alone (the destructor's).
  ShowHeldIcon(id > 0 ? m_pIcon : nullptr, &m_nIconBmp, id);
}

int CAlarmAddWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pIcon->Create(this, RECT{6, 34, 39, 68});
  m_pIcon->SetBackBMP(skin[0], nullptr);
  m_pIcon->SetStorFocus(0);
  m_pIcon->SetStateVisable(1);
  AddControl(m_pIcon);

  m_pName->Create(this, RECT{40, 34, 235, 68});
  m_pName->SetBackBMP(skin[1], skin[2]);
  m_pName->SetStateVisable(1);
  AddControl(m_pName);

  m_pLabel->Create(this, RECT{6, 68, 234, 94});
  m_pLabel->SetTitle(PackText(kStrRange).c_str());
  m_pLabel->SetStyle(STYLE_FONT_SIZE, 15);
  m_pLabel->SetStyle(STYLE_NO_BACKGROUND, 1);
  m_pLabel->SetStateVisable(1);
  AddControl(m_pLabel);

  m_pRadius->Create(this, RECT{6, 94, 234, 120});
  m_pRadius->SetStateVisable(1);
  m_pRadius->SetStorFocus(1);
  m_pRadius->SetTabOrder(0, 0);
  AddControl(m_pRadius);

  SetupButton(m_pOk, this, RECT{0, 294, 120, 320}, kStrOk, skin[3], skin[4]);
  m_pOk->SetTabOrder(1, 0);
  AddControl(m_pOk);
  SetupButton(m_pCancel, this, RECT{120, 294, 240, 320}, kStrCancel, skin[3], skin[4]);
  m_pCancel->SetTabOrder(1, 1);
  AddControl(m_pCancel);
  EndUpdateControls();
  SetActiveControl(m_pOk, 0);
  // Runs even before SetWaypoint() was called; the fields then show the default-built waypoint
  // until SetWaypoint() fills them again.
  Fill();
  return 1;
}

void CAlarmAddWnd::SetWaypoint(const CWayPt& wpt, int mode) {
  m_wpt = wpt;
  // Anything but 2 counts as an update, so 0 or 7 becomes 1.
  m_nMode = mode == 2 ? 2 : 1;
  if (m_bCreated) Fill();
}

void CAlarmAddWnd::Fill() {
  // The range is given in the displayed unit, while the value set below and read in Store() is in
  // metres.
  m_pRadius->SetRange(InDistanceUnit(kMinRadius), InDistanceUnit(kMaxRadius), -1);
  const wchar_t* name = m_wpt.GetName();
  m_pName->SetTitle(name ? name : L"");
  HoldIcon(m_wpt.GetResIcon());
  const int radius = m_wpt.GetPoiAlarmRadius();
  m_pRadius->SetValue(radius != 0 ? radius : kDefaultRadius, UNIT_DISTANCE);
}

bool CAlarmAddWnd::Store() {
  double metres = kDefaultRadius;
  m_pRadius->GetValue(metres);
  // Clamping comes before rounding: 0.4 becomes 1, 20.2 ends as 21, and as the upper bound is
  // whole, rounding up cannot pass 50000.
  metres = std::min(std::max(metres, kMinRadius), kMaxRadius);
  const int radius = WholeMetresUp(metres);
  m_wpt.SetPoiAlarmRadius(radius);

  CAlarmPtMgr* alarms = CAlarmPtMgr::Instance();
  CWptMgr* wpts = CWptMgr::Instance();
  if (alarms->GetCount() >= kMaxAlarmPoints && radius != 0) {
    Warn(kStrAlarmFull);
    return false;
  }
  if (m_nMode == 1) {
    if (wpts->UpdateWptToLib(&m_wpt, 0) != 0) {
      Warn(kStrSaveFailed);
      return false;
    }
    alarms->Reload();
    CUserDataProxy::Instance()->UpdateWpt(&m_wpt);
  } else {
    // The whole store counts, not the rows a search leaves in the list.
    if (wpts->GetTotalCnt() >= kMaxWaypoints) {
      Warn(kStrStoreFull);
      return false;
    }
    // A negative result means failure here, while UpdateWptToLib() above signals it with any
    // non-zero value.
    if (wpts->AddWpt(&m_wpt, 0) < 0) {
      Warn(kStrSaveFailed);
      return false;
    }
    CUserDataProxy::Instance()->AddWpt(&m_wpt);
    if (radius != 0) alarms->Reload();
  }
  Close();
  return true;
}

void CAlarmAddWnd::Close() {
  // The pointer is converted to the CUWnd base before it becomes an integer, so the receiver can
  // cast it straight back to CUWnd*.
  NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
}

int CAlarmAddWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_BUTTON_PRESSED) {
    if (msg->sender == m_pOk->GetWidgetID()) {
      Store();
      return 1;
    }
    if (msg->sender == m_pCancel->GetWidgetID()) {
      Close();
      return 1;
    }
  }
  return CUWnd::OnNotify(msg);
}
