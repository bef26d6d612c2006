/*
 * CWptEditWnd.cpp — see CWptEditWnd.h.
 */
#include "CWptEditWnd.h"

#include <cstdint>
#include <vector>

#include "CAlarmPtMgr.h"
#include "CAverageWnd.h"
#include "CGpsDataHub.h"
#include "CIconManage.h"
#include "CIconPickWnd.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CPopupListCtrl.h"
#include "CReskeeper.h"
#include "CRouteMgr.h"
#include "CUnitDecimalInput.h"
#include "CUserDataProxy.h"
#include "CWptMgr.h"
#include "ControlContainer.h"
#include "GisCalc.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "Text.h"
#include "TextUtil.h"
#include "platform/Clock.h"
#include "platform/Format.h"

using namespace userscreens;

namespace {

// Fills one form either from the current GPS position or from a stored waypoint, and writes it
// back to the waypoint store. A hand-over sets a pending mode, which Apply turns into filled
// fields once the controls exist. The fields hold the user's input until CollectFields copies it
// into m_wpt; Save validates before that copy and stores after it. A successful store or deletion
// is then passed on to the alarm points, the affected routes and the user data proxy. Screens
// opened from here receive m_wpt, so the fields are collected before it is handed over.
constexpr int kStrMarkTitle = 102, kStrEditTitle = 1512, kStrNote = 1253, kStrAltitude = 1254,
              kStrPrecision = 1255;
constexpr int kStrAverage = 125, kStrMap = 1187, kStrOk = 1256, kStrDefaultPrefix = 1575;
constexpr int kStrEmptyName = 184, kStrBadName = 185, kStrNameExists = 186, kStrZeroCoords = 1513;
constexpr int kStrNewRoute = 1519, kStrAddedToRoute = 204, kStrAddToRouteFailed = 205;
constexpr int kBmpIconBack = 606, kBmpIconActive = 605, kBmpButton = 562, kBmpButtonActive = 563;
// Create picks these bitmaps by position: 0 and 1 for the icon button, 2 and 3 for the three
// bottom buttons. The destructor releases the same table, so a new entry is requested and released
// together, but reordering changes which control gets which picture.
const int kSkin[] = {kBmpIconBack, kBmpIconActive, kBmpButton, kBmpButtonActive};
// The trailing number of an automatic name: at most this many digits, so
// that number + 1 stays inside a 64-bit integer.
constexpr size_t kMaxNumberDigits = 18;


// Seconds since 1970 of the system clock (UTC).
int UtcSeconds() {
  // FILETIME counts 100-nanosecond ticks from 1601 in two 32-bit halves. Subtracting the ticks
  // between 1601 and 1970 and dividing by ten million leaves Unix seconds: 116444736050000000
  // ticks give 5.
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<int>((ticks - 116444736000000000ULL) / 10000000ULL);
}

// The default note of a mark, in local time, whereas the waypoint's own time field is set from
// UtcSeconds. Zero padding keeps the parts at a fixed width.
std::wstring LocalTimeNote() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return platform::FormatW(L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                           t.wSecond);
}



}  // namespace

// Splits newest into a prefix and its trailing digits, then counts upwards until the store has no
// such name. "wpt9" leads to "wpt10", "Camp" to "Camp1", and "A007" to "A8", because the number is
// printed without leading zeros.
std::wstring CWptEditWnd::AutoName(const std::wstring& newest) {
  CWptMgr* wpts = CWptMgr::Instance();
  std::wstring prefix;
  long long number = 1;
  // With no name to continue from, the count of stored waypoints is just a starting guess; the
  // loop below steps over numbers that are already taken.
  if (newest.empty()) {
    prefix = PackText(kStrDefaultPrefix);
    number = wpts->GetTotalCnt() + 1;
  } else {
    size_t digits = 0;
    // Scans backwards from the last character and stops at the first non-digit. Digits beyond the
    // limit stay in the prefix.
    while (digits < newest.size() && digits < kMaxNumberDigits) {
      const wchar_t c = newest[newest.size() - 1 - digits];
      if (c < L'0' || c > L'9') break;
      ++digits;
    }
    prefix = newest.substr(0, newest.size() - digits);
    // std::stoll throws on an empty string, so a name without trailing digits has to take the
    // other branch and start at 1.
    number = digits ? std::stoll(newest.substr(newest.size() - digits)) + 1 : 1;
  }
  for (;;) {
    // The name field holds kMaxNameChars: a long prefix gives up its last
    // characters so the number stays whole ("Mareestrasse" → "Mareestra1");
    // a number too long for the field starts again at 1.
    if (platform::FormatW(L"%lld", number).size() > kMaxNameChars) number = 1;
    const std::wstring digitsText = platform::FormatW(L"%lld", number);
    // The subtraction cannot wrap, because the check above has limited the number to kMaxNameChars
    // characters. After "Waypoint99" the number 100 needs three places, so the head shrinks to
    // seven characters and the result is "Waypoin100".
    const std::wstring head = prefix.substr(0, kMaxNameChars - digitsText.size());
    const std::wstring candidate = platform::FormatW(L"%s%lld", head.c_str(), number);
    if (!wpts->WptExist(candidate.c_str())) return candidate;
    ++number;
  }
}

// The controls exist from here on, but they are not usable until Create has run; m_bCreated tells
// the two states apart.
CWptEditWnd::CWptEditWnd(CUWnd* parent, int type)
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
      m_pFirst(new CButton()),
      m_pMap(new CButton()),
      m_pOk(new CButton()),
      m_pChooser(new CPopupListCtrl()) {
  m_wpt.SetResIcon(CIconManage::Instance()->GetResIconIDByIndex(0, 0));
  // A placeholder: a hand-over in edit mode replaces the whole waypoint, and a mark gets its real
  // name from the field in CollectFields.
  m_wpt.SetName(L"ABCDE");
  m_newestName = CWptMgr::Instance()->GetLastWptName();
}

// Controls are unregistered by widget id, which is read from the control itself, so this has to
// come before the deletes. The icon bitmap is tracked by its own id, with 0 meaning none held. The
// skin and title bar bitmaps go back only if Create requested them.
CWptEditWnd::~CWptEditWnd() {
  CControl* controls[] = {m_pTitle, m_pIcon,     m_pName,     m_pNoteLabel, m_pNote,
                          m_pCoord, m_pAltLabel, m_pAltitude, m_pPrecLabel, m_pPrecision,
                          m_pFirst, m_pMap,      m_pOk,       m_pChooser};
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  CReskeeper* keeper = CReskeeper::Instance();
  if (m_nIconBmp) keeper->ReleaseBmp(m_nIconBmp);
  if (!m_bCreated) return;
  for (int id : kSkin) keeper->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

int CWptEditWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  // Set once the skin has been requested: from here the destructor must release it, and
  // SetWaypoint may fill the fields directly.
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, kStrMarkTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pIcon->Create(this, RECT{6, 34, 39, 68});
  m_pIcon->SetBackBMP(skin[0], skin[1]);
  m_pIcon->SetStateVisable(1);
  m_pIcon->SetStorFocus(1);
  // The first number follows the rows of the layout and the second the place within a row: icon
  // and name share row 0, the three bottom buttons share row 4.
  m_pIcon->SetTabOrder(0, 0);
  AddControl(m_pIcon);

  m_pName->Create(this, RECT{40, 34, 235, 68});
  m_pName->SetMaxLength(static_cast<int>(kMaxNameChars));
  m_pName->SetStyle(STYLE_FONT_SIZE, 18);
  m_pName->SetStateVisable(1);
  m_pName->SetStorFocus(1);
  m_pName->SetTabOrder(0, 1);
  AddControl(m_pName);

  SetupFieldLabel(m_pNoteLabel, this, RECT{6, 69, 235, 92}, kStrNote);
  AddControl(m_pNoteLabel);
  m_pNote->Create(this, RECT{6, 92, 235, 142});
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
  AddControl(m_pAltLabel);
  m_pAltitude->Create(this, RECT{6, 242, 120, 282});
  m_pAltitude->SetStateVisable(1);
  m_pAltitude->SetStorFocus(1);
  m_pAltitude->SetTabOrder(3, 0);
  AddControl(m_pAltitude);

  SetupFieldLabel(m_pPrecLabel, this, RECT{120, 220, 235, 242}, kStrPrecision);
  AddControl(m_pPrecLabel);
  m_pPrecision->Create(this, RECT{120, 242, 235, 282});
  m_pPrecision->SetStateVisable(1);
  // Unlike the fields above, precision gets focus flag 0 and no tab position. CollectFields still
  // reads it back, so the value shown is the value saved.
  m_pPrecision->SetStorFocus(0);
  AddControl(m_pPrecision);

  // Gets no title here because its meaning depends on the mode; Apply sets it to average or
  // navigate.
  SetupButton(m_pFirst, this, RECT{0, 294, 80, 320}, 0, skin[2], skin[3]);
  m_pFirst->SetTabOrder(4, 0);
  AddControl(m_pFirst);
  SetupButton(m_pMap, this, RECT{80, 294, 160, 320}, 0, skin[2], skin[3]);
  m_pMap->SetTitle(PackText(kStrMap).c_str());
  m_pMap->SetTabOrder(4, 1);
  AddControl(m_pMap);
  SetupButton(m_pOk, this, RECT{160, 294, 240, 320}, 0, skin[2], skin[3]);
  m_pOk->SetTitle(PackText(kStrOk).c_str());
  m_pOk->SetTabOrder(4, 2);
  AddControl(m_pOk);

  // Covers the whole 240 by 320 screen and stays hidden until AddToRoute fills and shows it.
  m_pChooser->Create(this, RECT{0, 0, 240, 320});
  m_pChooser->SetStateVisable(0);
  m_pChooser->SetStorFocus(0);
  AddControl(m_pChooser);
  EndUpdateControls();
  SetActiveControl(m_pOk, 0);
  // Without an earlier hand-over the pending mode is still 0 and Apply would return at once,
  // leaving empty fields. Falling back to m_nMode, which starts as kMark, makes a plainly opened
  // screen prepare a mark.
  if (!m_nPendingMode) m_nPendingMode = m_nMode;
  Apply();
  return 1;
}

// May be called before or after Create. Before it, the mode and the copied waypoint wait for
// Create to apply them; after it, the fields are refilled immediately. Any mode other than kEdit
// counts as a mark, and then wpt is ignored.
void CWptEditWnd::SetWaypoint(const CWayPt& wpt, int mode) {
  m_nMode = mode == kEdit ? kEdit : kMark;
  if (m_nMode == kEdit) m_wpt = wpt;
  m_nPendingMode = m_nMode;
  if (m_bCreated) Apply();
}

// Clears the pending mode as it uses it, so one hand-over fills the fields once and a further call
// cannot overwrite what the user has typed since.
void CWptEditWnd::Apply() {
  if (!m_nPendingMode) return;
  m_nPendingMode = 0;
  if (m_nMode == kEdit) {
    FillFromWaypoint();
    SetTitleText(kStrEditTitle);
    m_pFirst->SetTitle(PackText(kStrNavigate).c_str());
    // PrepareMark may have disabled this button for lack of a fix; navigating to a stored waypoint
    // does not depend on one.
    m_pFirst->SetStateEnable(1);
  } else {
    PrepareMark();
  }
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

// Keeps a copy of the title because Save uses it as the caption of its zero-coordinates question.
void CWptEditWnd::SetTitleText(int stringId) {
  SetTitleBarText(m_pTitle, stringId);
  m_titleText = PackText(stringId);
}

// The helper gets the address of m_nIconBmp, so the id kept there is the one the destructor
// releases.
void CWptEditWnd::ShowIcon(int resIcon) { ShowHeldIcon(m_pIcon, &m_nIconBmp, resIcon); }

// Puts the current fix into the fields, or zeros when there is none. In m_wpt itself only the icon
// and the time are set; name, note and position follow in CollectFields.
void CWptEditWnd::PrepareMark() {
  SetTitleText(kStrMarkTitle);
  m_pFirst->SetTitle(PackText(kStrAverage).c_str());
  m_wpt.SetResIcon(kMarkIcon);
  ShowIcon(kMarkIcon);
  // The proposal is also kept as the name to fall back on, so ValidateName can restore it after a
  // refused entry.
  m_nameAtOpen = AutoName(m_newestName);
  m_pName->SetText(m_nameAtOpen.c_str());
  const ST_DisplayFix& fix = CGpsDataHub::Instance()->GetDisplayFix();
  // The coordinate field works with longitude first and latitude second, the reverse of GetGpsPos
  // and SetGpsPos. The index swaps in FillFromWaypoint and CollectFields follow from this.
  double pair[2] = {0, 0};
  if (fix.valid) {
    pair[0] = fix.info.longitude;
    pair[1] = fix.info.latitude;
  }
  m_pCoord->SetCoordInputs(pair, 2, UNIT_COORD);
  m_pAltitude->SetWidthPrecision(11, 2, -1);
  m_pAltitude->SetValue(fix.valid ? fix.info.altitude : 0.0, UNIT_LENGTH);
  m_pPrecision->SetWidthPrecision(10, 0, -1);
  m_pPrecision->SetValue(fix.valid ? fix.info.horizontalAccuracy : 0.0, UNIT_LENGTH);
  // In this mode the button starts averaging, which is offered when the fix was valid at the
  // moment of filling.
  m_pFirst->SetStateEnable(fix.valid ? 1 : 0);
  m_pNote->SetText(LocalTimeNote().c_str());
  m_wpt.SetTime(UtcSeconds());
}

// The counterpart of CollectFields, used for an edit hand-over and on return from averaging. It
// overwrites the contents of the fields, so input not yet collected is lost.
void CWptEditWnd::FillFromWaypoint() {
  ShowIcon(m_wpt.GetResIcon());
  const wchar_t* name = m_wpt.GetName();
  // A std::wstring must not be built from a null pointer, hence the fallback to an empty name.
  m_nameAtOpen = name ? name : L"";
  m_pName->SetText(m_nameAtOpen.c_str());
  m_pNote->SetText(m_wpt.GetNote());
  double latitude = 0, longitude = 0;
  m_wpt.GetGpsPos(latitude, longitude);
  double pair[2] = {longitude, latitude};
  m_pCoord->SetCoordInputs(pair, 2, UNIT_COORD);
  m_pPrecision->SetWidthPrecision(10, 0, -1);
  m_pPrecision->SetValue(m_wpt.GetPrecision(), UNIT_LENGTH);
  m_pAltitude->SetWidthPrecision(11, 2, -1);
  m_pAltitude->SetValue(m_wpt.GetAltitude(), UNIT_LENGTH);
}

void CWptEditWnd::OnShow(unsigned long how) {
  CBaseWnd::OnShow(how);
  // An ordinary return to this screen leaves the typed input alone. The fields are reloaded just
  // once after averaging, which works on m_wpt directly.
  if (!m_bReloadOnShow) return;
  m_bReloadOnShow = false;
  FillFromWaypoint();
}

// Reports the first problem found, in the order empty, forbidden characters, duplicate. m_wpt is
// passed to the duplicate check so that an edited waypoint can keep its own name.
bool CWptEditWnd::ValidateName() {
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

// Copies the fields into m_wpt without validating or storing anything. Save and OpenAlarm check
// the name first; Average and OpenWithWaypoint pass on whatever is typed.
void CWptEditWnd::CollectFields() {
  m_wpt.SetName(Trimmed(m_pName->GetText()).c_str());
  m_wpt.SetNote(m_pNote->GetText().c_str());
  double pair[2] = {0, 0};
  m_pCoord->GetValues(pair, 2);
  m_wpt.SetGpsPos(pair[1], pair[0], true);
  double metres = 0;
  // A field that yields no value leaves the waypoint's previous altitude or precision in place.
  if (m_pAltitude->GetValue(metres)) m_wpt.SetAltitude(metres);
  if (m_pPrecision->GetValue(metres)) m_wpt.SetPrecision(metres);
  const GPSInfo& fix = CGpsDataHub::Instance()->GetFix();
  // fixMode 1 is treated as no fix. The stored distance then stays as it was instead of being
  // measured from a meaningless position.
  if (fix.fixMode != 1) {
    double distance = 0, azimuth = 0;
    CalDistance(fix.latitude, fix.longitude, pair[1], pair[0], 0, &distance, &azimuth);
    m_wpt.SetDistance(distance);
  }
}

// Refusals of the name or of zero coordinates come before CollectFields, so they leave m_wpt
// unchanged. Afterwards edit mode updates the stored waypoint and mark mode adds a new one.
bool CWptEditWnd::Save() {
  if (!ValidateName()) return false;
  if (m_nMode == kMark) {
    double pair[2] = {0, 0};
    m_pCoord->GetValues(pair, 2);
    // Exactly 0/0 is what PrepareMark enters without a fix, so the user has to confirm it. Edit
    // mode does not ask.
    if (pair[0] == 0 && pair[1] == 0 && !AskOkCancel(m_titleText, PackText(kStrZeroCoords))) return false;
  }
  CollectFields();
  CWptMgr* wpts = CWptMgr::Instance();
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  if (m_nMode == kEdit) {
    std::vector<int> routeIds;
    CRouteMgr* routes = CRouteMgr::Instance();
    routes->GetRouteIDsByWptID(routeIds, m_wpt.GetId());
    // Here anything but 0 is a failure, while AddWpt further down signals failure with a negative
    // value. The two tests are not interchangeable.
    if (wpts->UpdateWptToLib(&m_wpt, 0) != 0) {
      Warn(kStrSaveFailed);
      return false;
    }
    CAlarmPtMgr::Instance()->Reload();
    proxy->UpdateWpt(&m_wpt);
    // Routes hold their own copies of their points, so the changed waypoint is written into each
    // route that uses its id. A route that cannot be loaded with its points is skipped.
    for (int id : routeIds) {
      CRoute* route = StoredRouteWithPoints(id);
      if (!route) continue;
      route->UpdateWptByID(&m_wpt);
      proxy->UpdateRoute(route);
    }
    return true;
  }
  // The limit concerns adding; the edit branch has returned by now, so updates still work when the
  // store is full.
  if (wpts->GetTotalCnt() >= kMaxWaypoints) {
    Warn(kStrStoreFull);
    return false;
  }
  if (wpts->AddWpt(&m_wpt, 0) < 0) {
    Warn(kStrSaveFailed);
    return false;
  }
  // The next mark prepared on this screen continues from the name just stored, not from the one
  // read at construction.
  m_newestName = m_wpt.GetName();
  proxy->AddWpt(&m_wpt);
  m_nMode = kEdit;
  // The id is looked up by name, which works because ValidateName has ruled out duplicates. Later
  // updates, deletion and route searches all depend on this id.
  m_wpt.SetId(wpts->GetWptIDByName(m_wpt.GetName()));
  return true;
}

// Takes the waypoint out of its routes before removing it from the store, so that no stored route
// is left pointing at a missing id. It stops at the first refusal, and routes updated before that
// stay changed.
void CWptEditWnd::Delete() {
  const int id = m_wpt.GetId();
  CRouteMgr* routes = CRouteMgr::Instance();
  std::vector<int> routeIds;
  routes->GetRouteIDsByWptID(routeIds, id);
  const wchar_t* name = m_wpt.GetName();
  // The extra sentence about routes is added when at least one route uses the waypoint; 0 leaves
  // it out.
  if (!AskDelete(DeleteOneQuestion(kDeleteWaypoint, name ? name : L"", routeIds.empty() ? 0 : kStrRouteUsesIt)))
    return;
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  for (int routeId : routeIds) {
    CRoute* route = StoredRouteWithPoints(routeId);
    if (!route) continue;
    route->RemoveWptsByID(id);
    if (routes->UpdateRoute(*route, 0) != 0) {
      // The store keeps the route as it was; so does the list.
      routes->Update();
      Warn(kStrSaveFailed);
      return;
    }
    proxy->UpdateRoute(route);
  }
  if (CWptMgr::Instance()->RemoveWptByID(id, 0) != 0) {
    Warn(kStrSaveFailed);
    return;
  }
  CAlarmPtMgr::Instance()->Reload();
  proxy->DelWpt(id);
  Close();
}

// Hands over the typed state without saving it. The receiver gets the waypoint before the switch,
// so it must be able to hold it until its controls exist, as SetWaypoint does here. A window that
// is no IWptReceiver ends the attempt.
void CWptEditWnd::OpenWithWaypoint(int type) {
  CollectFields();
  auto* receiver = dynamic_cast<IWptReceiver*>(OpenWnd(type, false));
  if (!receiver) return;
  receiver->SetWaypoint(m_wpt, m_nMode);
  SwitchToWnd(type, true);
}

void CWptEditWnd::Average() {
  auto* average = dynamic_cast<CAverageWnd*>(OpenWnd(kWndAverage, false));
  if (!average) return;
  CollectFields();
  // Passes the address of m_wpt, not a copy, so results can be written straight into it. The
  // fields had to be collected first, because the reload on return would otherwise replace typed
  // input with old values.
  average->SetWaypoint(&m_wpt);
  SwitchToWnd(kWndAverage, true);
  // Set after the switch, so that an OnShow of this screen during the switch would not use the
  // flag up early.
  m_bReloadOnShow = true;
}

void CWptEditWnd::OpenAlarm() {
  if (!ValidateName()) return;
  CollectFields();
  auto* receiver = dynamic_cast<IWptReceiver*>(OpenWnd(kWndAlarmAdd, false));
  if (!receiver) return;
  receiver->SetWaypoint(m_wpt, m_nMode);
  SwitchToWnd(kWndAlarmAdd, true);
  // Makes the next notification that reaches OnNotify close this screen as well. Setting it after
  // the switch keeps a notification sent during the switch from triggering it.
  m_bCloseAfterNotify = true;
}

// Saves first, so that the route receives a waypoint with a valid id. The rows follow the route
// manager's order, with the new-route entry behind them; RouteChosen relies on exactly this
// numbering.
void CWptEditWnd::AddToRoute() {
  if (!Save()) return;
  CRouteMgr* routes = CRouteMgr::Instance();
  std::vector<PopupRow> rows;
  for (int i = 0; i < routes->GetCount(); ++i) {
    CRoute* route = routes->GetRoute(static_cast<unsigned>(i));
    PopupRow row;
    const wchar_t* name = route ? route->GetName() : nullptr;
    row.text = name ? name : L"";
    // Full or unavailable routes are listed as disabled rather than left out, because skipping one
    // would shift the row numbers after it away from the route indexes.
    row.disabled = !route || route->GetWptCount() >= kMaxRoutePoints;
    rows.push_back(row);
  }
  PopupRow last;
  last.text = PackText(kStrNewRoute);
  last.disabled = routes->GetCount() >= kMaxRoutes;
  rows.push_back(last);
  m_pChooser->SetItems(static_cast<int>(rows.size()), rows.data(), 0);
  m_pChooser->Show(true);
}

// With three routes, rows 0 to 2 pick an existing one and row 3 creates a new one. Any other row
// adds nothing and ends in the failure message.
void CWptEditWnd::RouteChosen(int row) {
  CRouteMgr* routes = CRouteMgr::Instance();
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  bool done = false;
  std::wstring routeName;
  if (row >= 0 && row < routes->GetCount()) {
    const wchar_t* listed = routes->GetRoute(static_cast<unsigned>(row))->GetName();
    // The listed name is taken first, so the message can still name the route if loading it with
    // its points fails.
    routeName = listed ? listed : L"";
    // A route whose points the engine heap cannot hold stays as stored.
    if (CRoute* route = StoredRouteAt(row)) {
      done = route->Insert(new CWayPt(m_wpt), -1) != 0 && routes->UpdateRoute(*route, 0) >= 0;
      if (done) proxy->UpdateRoute(route);
      const wchar_t* name = route->GetName();
      routeName = name ? name : L"";
    }
  } else if (row == routes->GetCount()) {
    CRoute route;
    const bool held = route.Insert(new CWayPt(m_wpt), -1) != 0;
    std::wstring name;
    // The name is assigned even if the insertion failed, because the message below shows it either
    // way.
    routes->SetAutoName(&route, name);
    done = held && routes->AddRoute(route, 0) >= 0;
    if (done) proxy->AddRoute(&route);
    const wchar_t* stored = route.GetName();
    routeName = stored ? stored : L"";
  }
  const wchar_t* wptName = m_wpt.GetName();
  const std::wstring text =
      platform::FormatW(PackText(done ? kStrAddedToRoute : kStrAddToRouteFailed).c_str(),
                        wptName ? wptName : L"", routeName.c_str());
  CMessagebox::ShowMessagebox(std::wstring(), text, MB_BUTTON_OK, -1, 1, 1);
  // Closes after success and failure alike; the waypoint itself was already stored by AddToRoute.
  Close();
}

void CWptEditWnd::Close() {
  NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
}

int CWptEditWnd::CreateMenu() {
  // In edit mode the first button already navigates, so the menu offers delete in that place. A
  // mark has nothing stored to delete and gets navigate instead.
  const int first = m_nMode == kMark ? kCmdNavigate : kCmdDelete;
  const int commands[] = {first, kCmdAlarm, kCmdAddToRoute, kCmdDesign, kCmdInfo};
  MenuItem items[5];
  for (int i = 0; i < 5; ++i) items[i] = MenuItem{nullptr, PackText(commands[i]), commands[i], 0};
  SetMenuData(items, 5);
  return 1;
}

void CWptEditWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdNavigate:
      if (Save()) NavigateToWaypoint(this, m_wpt);
      break;
    case kCmdDelete:
      Delete();
      break;
    case kCmdAlarm:
      OpenAlarm();
      break;
    case kCmdAddToRoute:
      AddToRoute();
      break;
    case kCmdDesign:
      OpenWithWaypoint(kWndDesign);
      break;
    case kCmdInfo:
      OpenWithWaypoint(kWndWptInfo);
      break;
    default:
      break;
  }
}

int CWptEditWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  // Read and cleared before the message is handled, so the request applies to this one
  // notification and a flag set during handling survives for the next.
  const bool closeAfter = m_bCloseAfterNotify;
  m_bCloseAfterNotify = false;
  int handled = 1;
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pIcon->GetWidgetID()) {
    if (auto* picker = dynamic_cast<CIconPickWnd*>(OpenWnd(kWndIconPick, false))) {
      // Shown first (which builds it), then the current icon selected.
      SwitchToWnd(kWndIconPick, true);
      picker->SelectIcon(m_wpt.GetResIcon());
    }
  } else if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pFirst->GetWidgetID()) {
    if (m_nMode == kMark)
      Average();
    else if (Save())
      NavigateToWaypoint(this, m_wpt);
  } else if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pMap->GetWidgetID()) {
    if (Save()) ShowWaypointOnMap(this, m_wpt);
  } else if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pOk->GetWidgetID()) {
    if (Save()) Close();
  } else if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_pChooser->GetWidgetID()) {
    RouteChosen(static_cast<int>(msg->p1));
  } else if (msg->code == NM_CLOSE_CHILD && !msg->p2) {
    // The icon picker asks to be closed by its widget id alone.
    CloseWnd(msg->sender);
  } else if (msg->code == NM_VALUE_CHANGED && (msg->p2 || msg->p1)) {
    // The icon picker hands back a pointer to the chosen icon.
    const int icon = *reinterpret_cast<const int*>(msg->p2 ? msg->p2 : msg->p1);
    m_wpt.SetResIcon(icon);
    ShowIcon(icon);
  } else {
    handled = CUWnd::OnNotify(msg);
  }
  if (closeAfter) Close();
  return handled;
}
