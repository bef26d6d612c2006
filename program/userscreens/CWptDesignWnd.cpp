/*
 * CWptDesignWnd.cpp — see CWptDesignWnd.h.
 */
#include "CWptDesignWnd.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "CAlarmPtMgr.h"
#include "CControlCenter.h"
#include "CGpsDataHub.h"
#include "CIconPickWnd.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CReskeeper.h"
#include "CUnitDecimalInput.h"
#include "CUserDataProxy.h"
#include "CWptMgr.h"
#include "ControlContainer.h"
#include "CoordTransform.h"
#include "GisCalc.h"
#include "Text.h"
#include "TextUtil.h"
#include "geoshift/Geoshift.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Window.h"

using namespace userscreens;

namespace {

// Designs a new waypoint at a bearing and distance from a reference waypoint. SetWaypoint keeps
// the reference's plane position and a copy to work on, and Fill shows that copy with a fresh
// name, note and icon. Each finished bearing or distance edit runs Place, which writes the new
// position to the coordinate field. Save checks the name, gathers the fields and adds the waypoint
// to the library; m_nMode then turns from kNew to kStored, so later saves update it. Map, Navigate
// and leaving the screen all go through Save, while Delete closes without it.
constexpr int kStrTitle = 1515, kStrNote = 1253, kStrAltitude = 1254, kStrPrecision = 1255, kStrCentre = 1511;
constexpr int kStrDelete = 1189, kStrMap = 1187, kStrEmptyName = 184, kStrBadName = 185, kStrNameExists = 186,
              kStrZeroCoords = 1513, kStrFrom = 2107;
constexpr int kBmpIconBack = 606, kBmpIconActive = 605, kBmpButton = 562, kBmpButtonActive = 563;
// The order matters: Create uses entries 0 and 1 for the icon button and 2 and 3 for the three
// bottom buttons. The destructor releases the same list.
const int kSkin[] = {kBmpIconBack, kBmpIconActive, kBmpButton, kBmpButtonActive};
constexpr int kDesignIcon = 499;
constexpr double kMaxDistance = 9999999.9;
constexpr double kMetresPerFoot = 0.3048;


std::wstring LocalTimeNote() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return platform::FormatW(L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                           t.wSecond);
}



}  // namespace

// The controls exist from construction on, so the destructor can use them even when Create never
// ran.
CWptDesignWnd::CWptDesignWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pIcon(new CButton()),
      m_pName(new CNameInputBtn()),
      m_pNoteLabel(new CText()),
      m_pNote(new CNameInputBtn()),
      m_pCoord(new CUnitDecimalInput()),
      m_pAltLabel(new CText()),
      m_pAltitude(new CUnitDecimalInput()),
      m_pPrecLabel(new CText()),
      m_pPrecision(new CUnitDecimalInput()),
      m_pFrom(new CText()),
      m_pBearing(new CUnitDecimalInput()),
      m_pDistance(new CUnitDecimalInput()),
      m_pDelete(new CButton()),
      m_pMap(new CButton()),
      m_pNavigate(new CButton()) {}

CWptDesignWnd::~CWptDesignWnd() {
  CControl* controls[] = {m_pTitle,    m_pIcon,     m_pName,      m_pNoteLabel, m_pNote, m_pCoord,
                          m_pAltLabel, m_pAltitude, m_pPrecLabel, m_pPrecision, m_pFrom, m_pBearing,
                          m_pDistance, m_pDelete,   m_pMap,       m_pNavigate};
  // The controls are taken out of the container in a loop of their own before any is deleted, so
  // it never holds a pointer to a deleted one.
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  CReskeeper* keeper = CReskeeper::Instance();
  // The icon's bitmap changes with the chosen icon, so it is tracked apart from the skin; 0 means
  // none is held.
  if (m_nIconBmp) keeper->ReleaseBmp(m_nIconBmp);
  // The skin is requested only in Create, so a window that never got that far has none to give
  // back.
  if (!m_bCreated) return;
  for (int id : kSkin) keeper->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

int CWptDesignWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);
  m_pIcon->Create(this, RECT{6, 31, 39, 63});
  m_pIcon->SetBackBMP(skin[0], skin[1]);
  m_pIcon->SetStateVisable(1);
  m_pIcon->SetStorFocus(1);
  m_pIcon->SetTabOrder(0, 0);
  AddControl(m_pIcon);
  m_pName->Create(this, RECT{40, 31, 235, 63});
  m_pName->SetMaxLength(10);
  m_pName->SetStateVisable(1);
  m_pName->SetStorFocus(1);
  m_pName->SetTabOrder(0, 1);
  AddControl(m_pName);
  SetupFieldLabel(m_pNoteLabel, this, RECT{6, 64, 235, 85}, kStrNote);
  AddControl(m_pNoteLabel);
  m_pNote->Create(this, RECT{6, 85, 235, 133});
  m_pNote->SetStateVisable(1);
  m_pNote->SetStorFocus(1);
  m_pNote->SetTabOrder(1, 0);
  AddControl(m_pNote);
  m_pCoord->Create(this, RECT{6, 135, 235, 192});
  m_pCoord->SetMethod(7);
  // The coordinate and precision fields get no tab place, unlike the fields for entry: the
  // position comes from Fill and Place, the precision from the reference.
  m_pCoord->SetStorFocus(0);
  m_pCoord->SetStateVisable(1);
  AddControl(m_pCoord);
  SetupFieldLabel(m_pAltLabel, this, RECT{6, 192, 120, 213}, kStrAltitude);
  AddControl(m_pAltLabel);
  m_pAltitude->Create(this, RECT{6, 213, 120, 243});
  m_pAltitude->SetWidthPrecision(11, 2, -1);
  m_pAltitude->SetStateVisable(1);
  m_pAltitude->SetStorFocus(1);
  m_pAltitude->SetTabOrder(2, 0);
  AddControl(m_pAltitude);
  SetupFieldLabel(m_pPrecLabel, this, RECT{120, 192, 235, 213}, kStrPrecision);
  AddControl(m_pPrecLabel);
  m_pPrecision->Create(this, RECT{120, 213, 235, 243});
  m_pPrecision->SetWidthPrecision(10, 0, -1);
  m_pPrecision->SetStorFocus(0);
  m_pPrecision->SetStateVisable(1);
  AddControl(m_pPrecision);
  SetupLabel(m_pFrom, this, RECT{6, 243, 234, 264}, kStrCentre);
  AddControl(m_pFrom);
  m_pBearing->Create(this, RECT{6, 264, 120, 294});
  m_pBearing->SetWidthPrecision(4, 0, -1);
  m_pBearing->SetRange(0, 360, -1);
  m_pBearing->SetValue(0, UNIT_ANGLE);
  m_pBearing->SetStateVisable(1);
  m_pBearing->SetStorFocus(1);
  m_pBearing->SetTabOrder(3, 0);
  AddControl(m_pBearing);
  m_pDistance->Create(this, RECT{120, 264, 234, 294});
  m_pDistance->SetWidthPrecision(10, 1, -1);
  m_pDistance->SetRange(0, kMaxDistance, -1);
  m_pDistance->SetValue(0, UNIT_LENGTH);
  m_pDistance->SetStateVisable(1);
  m_pDistance->SetStorFocus(1);
  m_pDistance->SetTabOrder(3, 1);
  AddControl(m_pDistance);
  SetupButton(m_pDelete, this, RECT{0, 296, 80, 320}, kStrDelete, skin[2], skin[3]);
  m_pDelete->SetTabOrder(4, 0);
  AddControl(m_pDelete);
  SetupButton(m_pMap, this, RECT{80, 296, 160, 320}, kStrMap, skin[2], skin[3]);
  m_pMap->SetTabOrder(4, 1);
  AddControl(m_pMap);
  SetupButton(m_pNavigate, this, RECT{160, 296, 240, 320}, kStrNavigate, skin[2], skin[3]);
  m_pNavigate->SetTabOrder(4, 2);
  AddControl(m_pNavigate);
  EndUpdateControls();
  SetActiveControl(m_pDelete, 0);
  // SetWaypoint may come before or after Create. Whichever runs second does the filling, as Fill
  // needs both the reference and the built controls.
  if (m_bHasReference) Fill();
  return 1;
}

void CWptDesignWnd::SetWaypoint(const CWayPt& wpt, int) {
  m_wpt = wpt;
  // A new waypoint: it must not pass as the reference in the name checks
  // nor overwrite it.
  m_wpt.SetId(-1);
  const wchar_t* name = wpt.GetName();
  m_refName = name ? name : L"";
  double latitude = 0, longitude = 0;
  wpt.GetGpsPos(latitude, longitude);
  m_refEasting = longitude;
  m_refNorthing = latitude;
  // The pair goes in as longitude and latitude and is turned in place into easting and northing,
  // the form Place works from.
  std::unique_ptr<CGeoshift> toPlane(CreateTmFromWgs84Transform());
  TransformXY(m_refEasting, m_refNorthing, toPlane.get());
  m_bHasReference = true;
  // Set back for each reference, so that a window used again adds a waypoint and does not update
  // the last one stored.
  m_nMode = kNew;
  if (m_bCreated) Fill();
}

void CWptDesignWnd::ShowIcon(int resIcon) { ShowHeldIcon(m_pIcon, &m_nIconBmp, resIcon); }

// Starts the new waypoint at the reference's own position, altitude and precision. Coordinate
// pairs for m_pCoord hold longitude first, then latitude.
void CWptDesignWnd::Fill() {
  double latitude = 0, longitude = 0;
  m_wpt.GetGpsPos(latitude, longitude);
  double pair[2] = {longitude, latitude};
  m_pCoord->SetCoordInputs(pair, 2, UNIT_COORD);
  m_pPrecision->SetValue(m_wpt.GetPrecision(), UNIT_LENGTH);
  m_pAltitude->SetValue(m_wpt.GetAltitude(), UNIT_LENGTH);
  // Replaces the icon copied from the reference; the picker can change it later.
  m_wpt.SetResIcon(kDesignIcon);
  ShowIcon(kDesignIcon);
  m_nameAtOpen = AutoName();
  m_pName->SetText(m_nameAtOpen.c_str());
  m_pNote->SetText(LocalTimeNote().c_str());
  // "From <reference>": the pack's format, the built-in one for a pack
  // without it.
  std::wstring from = PackText(kStrFrom);
  if (from.empty()) from = L"从%s";
  m_pFrom->SetTitle(platform::FormatW(from.c_str(), m_refName.c_str()).c_str());
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

std::wstring CWptDesignWnd::GetFromText() const {
  std::wstring text;
  m_pFrom->GetTitle(text);
  return text;
}

// Starts one above the count: with 5 waypoints it tries wpt6, then wpt7 if that is taken. The
// reference's name is passed over even when the library does not hold it.
std::wstring CWptDesignWnd::AutoName() const {
  CWptMgr* wpts = CWptMgr::Instance();
  for (int number = wpts->GetTotalCnt() + 1;; ++number) {
    const std::wstring candidate = platform::FormatW(L"wpt%d", number);
    if (!wpts->WptExist(candidate.c_str()) && candidate != m_refName) return candidate;
  }
}

void CWptDesignWnd::Place() {
  // The shown values: the end-of-edit notice comes before the fields count
  // themselves as edited, so their loaded values would still answer.
  double bearing = 0, distance = 0;
  m_pBearing->GetVal(bearing);
  m_pDistance->GetVal(distance);
  enUnitHeight unit{};
  // With height unit 1 the shown number is in feet and is scaled to metres: 100 becomes 30.48.
  // With other units it is used as it stands.
  if (CControlCenter::Instance()->GetUnitHeight(unit) && static_cast<int>(unit) == 1)
    distance *= kMetresPerFoot;
  double easting = 0, northing = 0;
  // Each call measures from the stored reference, not from the last result, so repeated edits do
  // not add up.
  PlanarOffsetPoint(m_refEasting, m_refNorthing, distance, bearing, easting, northing);
  std::unique_ptr<CGeoshift> toWgs(CreateWgs84FromTmTransform());
  TransformXY(easting, northing, toWgs.get());
  // After the transform easting holds the longitude and northing the latitude; this call takes
  // latitude first.
  m_wpt.SetLatiLongi(northing, easting);
  double pair[2] = {easting, northing};
  // The field must be updated as well as m_wpt, because Save and CollectFields read the position
  // back from it.
  m_pCoord->SetCoordInputs(pair, 2, UNIT_COORD);
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

// The name is trimmed for the checks, so one made of blanks counts as empty. On a failure the
// field goes back to m_nameAtOpen: the automatic name at first, later the last name that passed.
bool CWptDesignWnd::ValidateName() {
  const std::wstring name = Trimmed(m_pName->GetText());
  int problem = 0;
  if (name.empty())
    problem = kStrEmptyName;
  else if (!CheckName(name))
    problem = kStrBadName;
  else if (CWptMgr::Instance()->IsNameExist(name, &m_wpt))
    problem = kStrNameExists;
  if (!problem) return true;
  Warn(problem);
  m_pName->SetText(m_nameAtOpen.c_str());
  m_pName->Invalidate(1);
  return false;
}

void CWptDesignWnd::CollectFields() {
  m_wpt.SetName(m_pName->GetText().c_str());
  m_nameAtOpen = m_pName->GetText();
  m_wpt.SetNote(m_pNote->GetText().c_str());
  double pair[2] = {0, 0};
  m_pCoord->GetValues(pair, 2);
  m_wpt.SetGpsPos(pair[1], pair[0], true);
  double metres = 0;
  // Unlike Place, this takes GetValue's metres. When it returns false the waypoint keeps the
  // altitude it had, and the same goes for the precision.
  if (m_pAltitude->GetValue(metres)) m_wpt.SetAltitude(metres);
  if (m_pPrecision->GetValue(metres)) m_wpt.SetPrecision(metres);
  const GPSInfo& fix = CGpsDataHub::Instance()->GetFix();
  // With fixMode 1 the waypoint keeps its former distance. The azimuth is needed only to make the
  // call.
  if (fix.fixMode != 1) {
    double distance = 0, azimuth = 0;
    CalDistance(fix.latitude, fix.longitude, pair[1], pair[0], 0, &distance, &azimuth);
    m_wpt.SetDistance(distance);
  }
}

// True means the waypoint is in the library. The user data is changed only after the library has
// accepted the waypoint, so a failed write does not leave the two apart.
bool CWptDesignWnd::Save() {
  if (!ValidateName()) return false;
  if (m_nMode == kNew) {
    double pair[2] = {0, 0};
    m_pCoord->GetValues(pair, 2);
    // Asks only when both values are exactly 0; longitude 12.5 on the equator passes without a
    // question. A cancel comes before CollectFields, so m_wpt is unchanged.
    if (pair[0] == 0 && pair[1] == 0 && !AskOkCancel(PackText(kStrTitle), PackText(kStrZeroCoords)))
      return false;
  }
  CollectFields();
  CWptMgr* wpts = CWptMgr::Instance();
  CAlarmPtMgr* alarms = CAlarmPtMgr::Instance();
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  if (m_nMode == kStored) {
    // The two library calls report differently: 0 is success here, while AddWpt below fails with a
    // negative result.
    if (wpts->UpdateWptToLib(&m_wpt, 0) != 0) {
      Warn(kStrSaveFailed);
      return false;
    }
    alarms->Reload();
    proxy->UpdateWpt(&m_wpt);
    return true;
  }
  if (wpts->GetTotalCnt() >= kMaxWaypoints) {
    Warn(kStrStoreFull);
    return false;
  }
  // The alarm radius of an alarm-point reference is kept only within the
  // store's limit of alarm points.
  if (m_wpt.GetPoiAlarmRadius() != 0 && alarms->GetCount() >= kMaxAlarmPoints) m_wpt.SetPoiAlarmRadius(0);
  if (wpts->AddWpt(&m_wpt, 0) < 0) {
    Warn(kStrSaveFailed);
    return false;
  }
  proxy->AddWpt(&m_wpt);
  if (m_wpt.GetPoiAlarmRadius() != 0) alarms->Reload();
  // Without this, pressing Map and then F3 would try to add the waypoint a second time. The ID is
  // looked up by name, which ValidateName has just found to be unused, and later updates and
  // Delete depend on it.
  m_nMode = kStored;
  m_wpt.SetId(wpts->GetWptIDByName(m_wpt.GetName()));
  return true;
}

// A waypoint still in kNew is not in the library, so there is only the screen to close. A failed
// removal keeps the screen open.
void CWptDesignWnd::Delete() {
  if (m_nMode == kStored) {
    const int id = m_wpt.GetId();
    if (CWptMgr::Instance()->RemoveWptByID(id, 0) != 0) {
      Warn(kStrSaveFailed);
      return;
    }
    CAlarmPtMgr::Instance()->Reload();
    CUserDataProxy::Instance()->DelWpt(id);
  }
  Close();
}

void CWptDesignWnd::Close() {
  // The cast to CUWnd* comes first so that the number sent is the address of that base, whatever
  // the class layout.
  NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
}

int CWptDesignWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool leaving = (message == WM_KEYUP && wParam == VK_F3) || message == kBackToMain;
  if (!leaving) return CBaseWnd::MessageDispatch(message, wParam, lParam);
  // The active control sees the message first, and a nonzero answer means it used it, so the key
  // does not also leave the screen.
  if (CControl* active = GetActiveControl())
    if (active->MessageDispatch(message, wParam, lParam)) return 1;
  // Leaving stores the designed waypoint; a refused store keeps the screen.
  return Save() ? 0 : 1;
}

int CWptDesignWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED) {
    if (msg->sender == m_pIcon->GetWidgetID()) {
      if (auto* picker = dynamic_cast<CIconPickWnd*>(OpenWnd(kWndIconPick, false))) {
        // Shown first (which builds it), then the current icon selected.
        SwitchToWnd(kWndIconPick, true);
        picker->SelectIcon(m_wpt.GetResIcon());
      }
      return 1;
    }
    if (msg->sender == m_pDelete->GetWidgetID()) {
      Delete();
      return 1;
    }
    if (msg->sender == m_pMap->GetWidgetID()) {
      // The map opens only after a successful save, so m_wpt then holds the stored fields and ID.
      // Navigate follows the same rule.
      if (Save()) ShowWaypointOnMap(this, m_wpt);
      return 1;
    }
    if (msg->sender == m_pNavigate->GetWidgetID()) {
      if (Save()) NavigateToWaypoint(this, m_wpt);
      return 1;
    }
  }
  // Limited to these two fields: a finished altitude edit does not move the waypoint.
  if (msg->code == NM_NUMBER_DONE &&
      (msg->sender == m_pBearing->GetWidgetID() || msg->sender == m_pDistance->GetWidgetID())) {
    Place();
    return 1;
  }
  if (msg->code == NM_CLOSE_CHILD && !msg->p2) {
    // The icon picker asks to be closed by its widget id alone.
    CloseWnd(msg->sender);
    return 1;
  }
  if (msg->code == NM_VALUE_CHANGED && (msg->p2 || msg->p1)) {
    // The icon number is read through a pointer, in p2 or, when that is 0, in p1. It goes straight
    // into m_wpt, since CollectFields does not gather the icon.
    const int icon = *reinterpret_cast<const int*>(msg->p2 ? msg->p2 : msg->p1);
    m_wpt.SetResIcon(icon);
    ShowIcon(icon);
    return 1;
  }
  return CUWnd::OnNotify(msg);
}
