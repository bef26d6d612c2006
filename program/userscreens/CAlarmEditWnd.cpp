/*
 * CAlarmEditWnd.cpp — see CAlarmEditWnd.h.
 */
#include "CAlarmEditWnd.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "CAlarmPtMgr.h"
#include "CGpsDataHub.h"
#include "CIconManage.h"
#include "CIconPickWnd.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CReskeeper.h"
#include "CRouteMgr.h"
#include "CUnitDecimalInput.h"
#include "CUserDataProxy.h"
#include "CWptMgr.h"
#include "ControlContainer.h"
#include "GisCalc.h"
#include "Text.h"

using namespace userscreens;

namespace {

// Edits a private copy of an alarm point and writes it back when OK is pressed. SetWaypoint() and
// Create() may come in either order; whichever is second calls Fill() to load the controls. OK,
// map and navigate share one path: ValidateName() first, then CollectFields() to bring the
// controls' contents into m_wpt. Just Store() goes on to the database, the alarm manager, the user
// data proxy and the routes that contain the point. The icon takes a separate way, from the
// picker's notification straight into m_wpt.
constexpr int kStrTitle = 130, kStrNote = 1253, kStrAltitude = 1254, kStrRange = 152, kStrMap = 1187,
              kStrOk = 1256;
constexpr int kBmpIconBack = 606, kBmpIconActive = 605, kBmpButton = 562, kBmpButtonActive = 563;
// The order fixes the indexes used in Create(): 0 and 1 dress the icon button, 2 and 3 the three
// buttons at the bottom.
const int kSkin[] = {kBmpIconBack, kBmpIconActive, kBmpButton, kBmpButtonActive};
constexpr int kMaxNameChars = 10, kFieldFont = 20, kLabelFont = 15;

}  // namespace

CAlarmEditWnd::CAlarmEditWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pIcon(new CButton()),
      m_pName(new CNameInputBtn()),
      m_pNoteLabel(new CText()),
      m_pNote(new CNameInputBtn()),
      m_pCoord(new CUnitDecimalInput()),
      m_pAltLabel(new CText()),
      m_pAltitude(new CUnitDecimalInput()),
      m_pRadiusLabel(new CText()),
      m_pRadius(new CUnitDecimalInput()),
      m_pNavigate(new CButton()),
      m_pMap(new CButton()),
      m_pOk(new CButton()) {
  // These starting values stay in the copy until SetWaypoint() replaces it; Create() does not show
  // them, because it fills the fields only once a waypoint was handed over.
  m_wpt.SetResIcon(CIconManage::Instance()->GetResIconIDByIndex(0, 0));
  m_wpt.SetName(L"ABCDE");
}

CAlarmEditWnd::~CAlarmEditWnd() {
  CControl* controls[] = {m_pTitle,    m_pIcon,        m_pName,   m_pNoteLabel, m_pNote,
                          m_pCoord,    m_pAltLabel,    m_pAltitude, m_pRadiusLabel, m_pRadius,
                          m_pNavigate, m_pMap,         m_pOk};
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  // The icon button is already freed here, so null is passed and just the held bitmap is given
  // back.
  ShowHeldIcon(nullptr, &m_nIconBmp, 0);
  if (!m_bCreated) return;
  for (int id : kSkin) CReskeeper::Instance()->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

int CAlarmEditWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pIcon->Create(this, RECT{6, 34, 39, 68});
  m_pIcon->SetBackBMP(skin[0], skin[1]);
  m_pIcon->SetStateVisable(1);
  m_pIcon->SetStorFocus(1);
  m_pIcon->SetTabOrder(0, 0);
  AddControl(m_pIcon);

  m_pName->Create(this, RECT{40, 34, 235, 68});
  m_pName->SetMaxLength(kMaxNameChars);
  m_pName->SetStyle(STYLE_FONT_SIZE, kFieldFont);
  m_pName->SetStateVisable(1);
  m_pName->SetStorFocus(1);
  m_pName->SetTabOrder(0, 1);
  AddControl(m_pName);

  SetupFieldLabel(m_pNoteLabel, this, RECT{6, 69, 235, 92}, kStrNote);
  m_pNoteLabel->SetStyle(STYLE_FONT_SIZE, kLabelFont);
  AddControl(m_pNoteLabel);
  m_pNote->Create(this, RECT{6, 92, 235, 142});
  m_pNote->SetStyle(STYLE_FONT_SIZE, kFieldFont);
  m_pNote->SetStateVisable(1);
  m_pNote->SetStorFocus(1);
  m_pNote->SetTabOrder(1, 0);
  AddControl(m_pNote);

  m_pCoord->Create(this, RECT{6, 148, 235, 218});
  m_pCoord->SetMethod(7);
  m_pCoord->SetStateVisable(1);
  m_pCoord->SetStorFocus(1);
  m_pCoord->SetTabOrder(2, 0);
  AddControl(m_pCoord);

  SetupFieldLabel(m_pAltLabel, this, RECT{6, 220, 120, 242}, kStrAltitude);
  m_pAltLabel->SetStyle(STYLE_FONT_SIZE, kLabelFont);
  AddControl(m_pAltLabel);
  m_pAltitude->Create(this, RECT{6, 242, 120, 282});
  m_pAltitude->SetStateVisable(1);
  m_pAltitude->SetStorFocus(1);
  m_pAltitude->SetTabOrder(3, 0);
  AddControl(m_pAltitude);

  SetupFieldLabel(m_pRadiusLabel, this, RECT{120, 220, 235, 242}, kStrRange);
  m_pRadiusLabel->SetStyle(STYLE_FONT_SIZE, kLabelFont);
  AddControl(m_pRadiusLabel);
  m_pRadius->Create(this, RECT{120, 242, 235, 282});
  m_pRadius->SetStateVisable(1);
  m_pRadius->SetStorFocus(1);
  m_pRadius->SetTabOrder(3, 1);
  AddControl(m_pRadius);

  SetupButton(m_pNavigate, this, RECT{0, 294, 80, 320}, kStrNavigate, skin[2], skin[3]);
  m_pNavigate->SetTabOrder(4, 0);
  AddControl(m_pNavigate);
  SetupButton(m_pMap, this, RECT{80, 294, 160, 320}, kStrMap, skin[2], skin[3]);
  m_pMap->SetTabOrder(4, 1);
  AddControl(m_pMap);
  SetupButton(m_pOk, this, RECT{160, 294, 240, 320}, kStrOk, skin[2], skin[3]);
  m_pOk->SetTabOrder(4, 2);
  AddControl(m_pOk);
  EndUpdateControls();
  SetActiveControl(m_pOk, 0);
  // Covers a SetWaypoint() that came before the controls were created; it could then do no more
  // than keep the copy and set m_bFilled.
  if (m_bFilled) Fill();
  return 1;
}

void CAlarmEditWnd::SetWaypoint(const CWayPt& wpt, int) {
  m_wpt = wpt;
  m_bFilled = true;
  if (m_bCreated) Fill();
}

void CAlarmEditWnd::Fill() {
  ShowHeldIcon(m_pIcon, &m_nIconBmp, m_wpt.GetResIcon());
  const wchar_t* name = m_wpt.GetName();
  m_pName->SetText(name ? name : L"");
  m_pNote->SetText(m_wpt.GetNote());
  m_pRadius->SetRange(InDistanceUnit(kMinRadius), InDistanceUnit(kMaxRadius), -1);
  // A point without a radius shows 1 m here, not the 20 m of the add screen, which keeps the value
  // inside the range set above.
  m_pRadius->SetValue(std::max(m_wpt.GetPoiAlarmRadius(), 1), UNIT_DISTANCE);
  double latitude = 0, longitude = 0;
  m_wpt.GetGpsPos(latitude, longitude);
  // The coordinate field takes longitude first, the reverse of GetGpsPos(); CollectFields() has to
  // read the pair back in the same order.
  double pair[2] = {longitude, latitude};
  m_pCoord->SetCoordInputs(pair, 2, UNIT_COORD);
  m_pAltitude->SetWidthPrecision(11, 2, -1);
  m_pAltitude->SetValue(m_wpt.GetAltitude(), UNIT_LENGTH);
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

bool CAlarmEditWnd::ValidateName() {
  const std::wstring name = Trimmed(m_pName->GetText());
  // An empty name skips the database lookup. NameProblem() gives 0 for a usable name, otherwise
  // the id of the text that Warn() shows.
  const int problem = NameProblem(name, !name.empty() && CWptMgr::Instance()->IsNameExist(name, &m_wpt));
  if (!problem) return true;
  Warn(problem);
  return false;
}

// Overwrites m_wpt with what the controls hold, without touching the store. Callers run
// ValidateName() first, since the name is taken over here unchecked. The copy keeps these values
// after map or navigate, and a later OK collects them afresh.
void CAlarmEditWnd::CollectFields() {
  m_wpt.SetName(Trimmed(m_pName->GetText()).c_str());
  m_wpt.SetNote(m_pNote->GetText().c_str());
  double pair[2] = {0, 0};
  m_pCoord->GetValues(pair, 2);
  m_wpt.SetGpsPos(pair[1], pair[0], true);
  double metres = 0;
  // If the field yields no value, the point keeps the altitude it had.
  if (m_pAltitude->GetValue(metres)) m_wpt.SetAltitude(metres);
  double radius = kMinRadius;
  m_pRadius->GetValue(radius);
  // With 0.3 entered the clamp gives 1; 150.2 passes it and is rounded up to 151.
  m_wpt.SetPoiAlarmRadius(WholeMetresUp(std::min(std::max(radius, kMinRadius), kMaxRadius)));
  const GPSInfo& fix = CGpsDataHub::Instance()->GetFix();
  // In fix mode 1 the stored distance is left as it was. Otherwise it is worked out from the
  // current position to the edited coordinates, and the azimuth is dropped.
  if (fix.fixMode != 1) {
    double distance = 0, azimuth = 0;
    CalDistance(fix.latitude, fix.longitude, pair[1], pair[0], 0, &distance, &azimuth);
    m_wpt.SetDistance(distance);
  }
}

// Returns false before anything is written if the name is refused, and before the alarm list,
// proxy or routes are touched if the database write fails. Unlike the add screen's Store(), it
// leaves closing to the caller.
bool CAlarmEditWnd::Store() {
  if (!ValidateName()) return false;
  CollectFields();
  CRouteMgr* routes = CRouteMgr::Instance();
  std::vector<int> routeIds;
  routes->GetRouteIDsByWptID(routeIds, m_wpt.GetId());
  if (CWptMgr::Instance()->UpdateWptToLib(&m_wpt, 0) != 0) {
    Warn(kStrSaveFailed);
    return false;
  }
  CAlarmPtMgr::Instance()->Reload();
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  proxy->UpdateWpt(&m_wpt);
  // Routes carry the point too, so each one found by the waypoint's id gets the new data and is
  // passed to the proxy. Ids for which no route comes back are skipped.
  for (int id : routeIds) {
    CRoute* route = StoredRouteWithPoints(id);
    if (!route) continue;
    route->UpdateWptByID(&m_wpt);
    proxy->UpdateRoute(route);
  }
  return true;
}

void CAlarmEditWnd::Close() {
  NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
}

int CAlarmEditWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pIcon->GetWidgetID()) {
    // The picker must exist before it can be told which icon is current. If the window opened is
    // not a CIconPickWnd, the press is still reported as handled.
    if (auto* picker = dynamic_cast<CIconPickWnd*>(OpenWnd(kWndIconPick, false))) {
      SwitchToWnd(kWndIconPick, true);
      picker->SelectIcon(m_wpt.GetResIcon());
    }
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pNavigate->GetWidgetID()) {
    if (!ValidateName()) return 1;
    CollectFields();
    NavigateToWaypoint(this, m_wpt);
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pMap->GetWidgetID()) {
    if (!ValidateName()) return 1;
    CollectFields();
    ShowWaypointOnMap(this, m_wpt);
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pOk->GetWidgetID()) {
    if (Store()) Close();
    return 1;
  }
  // Close messages that carry a window pointer in p2, as Close() here sends, do not match and go
  // on to the base class.
  if (msg->code == NM_CLOSE_CHILD && !msg->p2) {
    // The icon picker asks to be closed by its widget id alone.
    CloseWnd(msg->sender);
    return 1;
  }
  // The pointer may arrive in either parameter, p2 being preferred; with both zero the message
  // goes to the base class.
  if (msg->code == NM_VALUE_CHANGED && (msg->p2 || msg->p1)) {
    // The icon picker hands back a pointer to the chosen icon.
    const int icon = *reinterpret_cast<const int*>(msg->p2 ? msg->p2 : msg->p1);
    // CollectFields() does not read the icon, so the choice has to go into the copy now; it
    // reaches the database with the next Store().
    m_wpt.SetResIcon(icon);
    ShowHeldIcon(m_pIcon, &m_nIconBmp, icon);
    return 1;
  }
  return CUWnd::OnNotify(msg);
}
