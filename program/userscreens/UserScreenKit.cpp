/*
 * UserScreenKit.cpp — see UserScreenKit.h.
 */
#include "UserScreenKit.h"

#include <cmath>
#include <memory>

#include "CControlCenter.h"
#include "CReskeeper.h"
#include "TextUtil.h"
#include "ControlContainer.h"
#include "Text.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "CGeoLine.h"
#include "CRouteMgr.h"
#include "CWndMng.h"
#include "Messagebox.h"
#include "platform/Format.h"

namespace userscreens {

// The text passes through a fixed buffer of 260 wide characters. A request that returns zero or
// less gives an empty string, so callers can use c_str() without a null check.
std::wstring PackText(int id) {
  wchar_t buffer[260] = {};
  return CReskeeper::Instance()->RequestString(id, buffer, 260) > 0 ? std::wstring(buffer) : std::wstring();
}

void Warn(int textId) {
  CMessagebox::ShowMessagebox(PackText(kStrWarning), PackText(textId), MB_BUTTON_OK, -1, 1, 1);
}

// A null name is replaced by an empty string, so the format never receives a null pointer.
void WarnRouteTooLarge(const wchar_t* name) {
  CMessagebox::ShowMessagebox(PackText(kStrWarning),
                              platform::FormatW(PackText(kStrRouteTooLarge).c_str(), name ? name : L""),
                              MB_BUTTON_OK, -1, 1, 1);
}

bool AskOkCancel(const std::wstring& title, const std::wstring& text) {
  return CMessagebox::ShowMessagebox(title, text, MB_BUTTON_OK | MB_BUTTON_CANCEL, -1, 1, 1) == MB_BUTTON_OK;
}

bool AskDelete(const std::wstring& question) { return AskOkCancel(PackText(kStrWarning), question); }

void SetupLabel(CText* label, CUWnd* owner, const RECT& rect, int stringId) {
  label->Create(owner, rect);
  label->SetTitle(PackText(stringId).c_str());
  label->SetStyle(STYLE_NO_BACKGROUND, 1);
  label->SetStateVisable(1);
}

void SetupFieldLabel(CText* label, CUWnd* owner, const RECT& rect, int stringId) {
  SetupLabel(label, owner, rect, stringId);
  label->SetStyle(STYLE_TEXT_FLAGS, 12 | 0x01);  // left, centred vertically
}

void SetupButton(CButton* button, CUWnd* owner, const RECT& rect, int textId, HBITMAP normal,
                 HBITMAP active) {
  button->Create(owner, rect);
  button->SetBackBMP(normal, active);
  button->SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);
  // A text id of zero or below leaves the button untitled.
  if (textId > 0) button->SetTitle(PackText(textId).c_str());
  button->SetStateVisable(1);
  button->SetStorFocus(1);
}

// held points to the id of the one bitmap reference the caller keeps, 0 for none, so it must be
// initialised before the first call. With 5 held and 7 asked for, 5 is released, 7 requested and
// held becomes 7; if that request fails, held stays 0 and nothing is released twice later.
void ShowHeldIcon(CButton* button, int* held, int resIcon) {
  CReskeeper* keeper = CReskeeper::Instance();
  if (*held) keeper->ReleaseBmp(*held);
  *held = 0;
  HBITMAP bmp = resIcon > 0 ? keeper->RequestBmp(resIcon) : nullptr;
  if (bmp) *held = resIcon;
  // A null bitmap is passed on as 0, which replaces the handle of the icon just released.
  if (button) button->SetStyle(STYLE_BUTTON_ICON, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bmp)));
}

bool OpenWptEditWnd(CBaseWnd* from, int mode, const CWayPt* wpt) {
  if (!from || (mode == 1 && !wpt)) return false;
  // Copied before the window opens, so what the editor receives does not depend on wpt outliving
  // OpenWnd.
  const CWayPt copy = wpt ? CWayPt(*wpt) : CWayPt();
  // The window is opened without switching to it, given its waypoint, and only then shown. The
  // cast also yields null when no window was opened.
  auto* receiver = dynamic_cast<IWptReceiver*>(from->OpenWnd(kWndWptEdit, false));
  if (!receiver) return false;
  receiver->SetWaypoint(copy, mode);
  from->SwitchToWnd(kWndWptEdit, true);
  return true;
}

namespace {

// With a navigation running: whether the user ends it for a new one.
bool MayStartNavigation(INaviSession& session) {
  if (!session.IsStarted()) return true;
  const std::wstring text = platform::FormatW(PackText(kStrNaviRunning).c_str(), session.GetDestName().c_str());
  return CMessagebox::ShowMessagebox(PackText(kStrNavigate), text, MB_BUTTON_YES | MB_BUTTON_NO, -1, 1, 1) ==
         MB_BUTTON_YES;
}

}  // namespace

// Refusing the question returns before any setter runs, so the running navigation keeps its
// destination.
bool NavigateToWaypoint(CBaseWnd* from, const CWayPt& wpt) {
  INaviSession& session = CBaseWnd::NaviSession();
  if (!MayStartNavigation(session)) return false;
  double latitude = 0, longitude = 0;
  wpt.GetGpsPos(latitude, longitude);
  const wchar_t* name = wpt.GetName();
  session.SetDestId(wpt.GetId());
  session.SetDestKind(1);
  if (!session.NaviToPoint(latitude, longitude, name ? name : L"") || !session.Start()) return false;
  if (from) from->OpenCompassOrNaviMap(true);
  return true;
}

bool NavigateAlongRoute(CBaseWnd* from, const CRoute& route, bool reverse) {
  if (route.GetWptCount() < 1) return false;
  // A copy the engine heap cannot hold whole is not navigated along.
  std::unique_ptr<CRoute> copy = sde::HeapMake<CRoute>();
  // Copied before the user is asked, so a route that does not fit leaves a running navigation
  // alone and raises no needless question.
  if (!copy || !copy->CopyFrom(route)) {
    WarnRouteTooLarge(route.GetName());
    return false;
  }
  INaviSession& session = CBaseWnd::NaviSession();
  if (!MayStartNavigation(session)) return false;
  if (reverse) {
    copy->Reverse();
    // The reversed copy no longer matches the stored route, so the session gets -1 instead of that
    // route's id.
    copy->SetId(-1);
  }
  session.SetDestId(copy->GetId());
  if (!reverse) session.SetDestKind(2);
  bool ok = false;
  if (copy->GetWptCount() >= 2) {
    // The session takes ownership of the copy here, so its id had to be read earlier and copy must
    // not be used below.
    ok = session.NaviToRoute(std::move(copy), -1);
  } else {
    const CWayPt* point = copy->GetWpt(0);
    double latitude = 0, longitude = 0;
    point->GetGpsPos(latitude, longitude);
    const wchar_t* name = point->GetName();
    ok = session.NaviToPoint(latitude, longitude, name ? name : L"");
  }
  if (reverse) session.SetDestKind(2);
  if (!ok || !session.Start()) return false;
  if (from) from->OpenCompassOrNaviMap(true);
  return true;
}

namespace {
// Both steps are null until SetMapPageSteps is called; ShowPointOnMap skips a null step.
MapPageStepFn g_centreOnPosition = nullptr;
MapPageStepFn g_cursorToCentre = nullptr;
}  // namespace

void SetMapPageSteps(MapPageStepFn centreOnPosition, MapPageStepFn cursorToCentre) {
  g_centreOnPosition = centreOnPosition;
  g_cursorToCentre = cursorToCentre;
}

// The order matters: the position step runs first so that CenterMap can override it with the
// point, and the cursor step follows so that it works from the final centre. Without a map window
// both steps are skipped, but the centring and the switch still happen.
void ShowPointOnMap(CBaseWnd* from, CGeoPt& point) {
  if (!from) return;
  CBaseWnd* map = from->OpenWnd(WND_ID_MAP, false);
  if (map && g_centreOnPosition) g_centreOnPosition(map, false);
  CUserDataProxy::Instance()->CenterMap(&point);
  if (map && g_cursorToCentre) g_cursorToCentre(map, true);
  from->SwitchToWnd(WND_ID_MAP, true);
}

void ShowWaypointOnMap(CBaseWnd* from, CWayPt& wpt) { ShowPointOnMap(from, wpt); }

namespace {
// Points are loaded only for a route that has none yet. A null route or a failed load gives null.
CRoute* WithPoints(CRoute* route) {
  if (route && route->GetWptCount() == 0 && !CRouteMgr::Instance()->GetRoutePts(route)) return nullptr;
  return route;
}
}  // namespace

CRoute* StoredRouteWithPoints(int id) { return WithPoints(CRouteMgr::Instance()->GetMemoryRouteByID(id)); }

CRoute* StoredRouteAt(int index) {
  // Negative indexes are refused before the cast, which would turn -1 into a huge unsigned index.
  return index < 0 ? nullptr : WithPoints(CRouteMgr::Instance()->GetRoute(static_cast<unsigned>(index)));
}

// Strips plain spaces only; tabs and inner spaces stay. For two spaces, "a b" and one space, first
// is 2 and the last match 4, so 3 characters are kept. Text of spaces alone gives an empty string.
std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// Unit 1 gives nautical miles (1852 m becomes about 1) and unit 2 feet (100 m becomes about
// 328.08). Other units, or a failed query, leave metres.
double InDistanceUnit(double metres) {
  constexpr double kFeetPerMetre = 3.280839895013123, kNmPerMetre = 0.0005399568034557236;
  enUnitDisSpeed unit{};
  if (!CControlCenter::Instance()->GetUnitDisSpeed(unit)) return metres;
  if (static_cast<int>(unit) == 1) return metres * kNmPerMetre;
  if (static_cast<int>(unit) == 2) return metres * kFeetPerMetre;
  return metres;
}

int WholeMetresUp(double metres) {
  constexpr double kWholeMetreSlack = 1e-6;
  // The slack keeps rounding noise from adding a metre: 5.0000001 gives 5, while 5.2 still gives
  // 6.
  return static_cast<int>(std::ceil(metres - kWholeMetreSlack));
}

// Returns the string id of the first problem found, or 0 for a usable name. An empty or malformed
// name is reported ahead of a taken one.
int NameProblem(const std::wstring& name, bool taken) {
  constexpr int kStrEmptyName = 184, kStrBadName = 185, kStrNameExists = 186;
  if (name.empty()) return kStrEmptyName;
  if (!CheckName(name)) return kStrBadName;
  return taken ? kStrNameExists : 0;
}

}  // namespace userscreens
