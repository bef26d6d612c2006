/*
 * UserScreenKit.h — what the waypoint screens share: pack strings by id,
 * the warning and question boxes, the waypoint hand-over between screens,
 * and the two ways out to the map (navigate, show on map).
 *
 * Navigation goes through the navigation session the shell reads
 * (CBaseWnd::NaviSession); showing on the map opens the map page (type 16)
 * and centres the user map on the point.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_USERSCREENKIT_H
#define PROGRAM_USERSCREENS_USERSCREENKIT_H

#include <string>

#include "CBaseWnd.h"
#include "DeleteQuestion.h"

class CButton;
class CText;
class CUWnd;
class CRoute;
class CWayPt;
class CGeoPt;

namespace userscreens {

/* Window types of the waypoint screens. */
enum : int {
  kWndWptEdit = 2,
  kWndAverage = 3,
  kWndAlarmAdd = 5,
  kWndWptList = 6,
  kWndIconPick = 7,
  kWndDesign = 11,
  kWndWptInfo = 19
};

/* Store limits the screens enforce. */
constexpr int kMaxWaypoints = 3000;
constexpr int kMaxAlarmPoints = 20;

/* String ids used by more than one screen. */
enum : int {
  kStrWarning = 157,
  kStrDeleteAsk = 156,
  kStrRouteUsesIt = 2526,
  kStrRoutesUseThem = 2527,
  kStrNavigate = 1188,
  kStrNaviRunning = 768,
  kStrStoreFull = 252,
  kStrAlarmFull = 258,
  kStrSaveFailed = 9001,
  kStrRouteTooLarge = 2442
};

/* The pack's text of id (at most 259 characters); empty when missing. */
std::wstring PackText(int id);
/* A warning box: title 157, the text of id, OK alone. */
void Warn(int textId);
/* The warning box of a route the engine heap cannot hold whole (a copy
 * to edit, copy or navigate along came out short): 2442 with the route's
 * name (null reads as empty). */
void WarnRouteTooLarge(const wchar_t* name);
/* An OK-and-Cancel question; true for OK. */
bool AskOkCancel(const std::wstring& title, const std::wstring& text);

/* The delete questions name what goes (the shell's, for every list). */
using deletequestion::DeleteKind;
using deletequestion::kDeleteTrack;
using deletequestion::kDeleteWaypoint;
using deletequestion::kDeleteRoute;
using deletequestion::kDeleteRoutePoint;
using deletequestion::kDeleteSlice;
using deletequestion::DeleteOneQuestion;
using deletequestion::DeleteAllQuestion;
/* The warning box with that question; true for OK. */
bool AskDelete(const std::wstring& question);
/* A text label of the pack's text stringId, without background, shown. */
void SetupLabel(CText* label, CUWnd* owner, const RECT& rect, int stringId);
/* The same, left-aligned: the caption above a field, given the field's
 * width so that a longer word of either language fits. */
void SetupFieldLabel(CText* label, CUWnd* owner, const RECT& rect, int stringId);
/* A button with the two backgrounds and white text (the pack's text
 * textId; none for textId <= 0), shown and taking the focus. */
void SetupButton(CButton* button, CUWnd* owner, const RECT& rect, int textId, HBITMAP normal, HBITMAP active);
/* Shows the pack's bitmap resIcon on an icon button (none for resIcon <= 0)
 * and gives back the one *held before; *held becomes the id now requested,
 * 0 when the pack has no such bitmap.  A null button (a screen being
 * destroyed) only gives the bitmap back. */
void ShowHeldIcon(CButton* button, int* held, int resIcon);

/* A screen that takes a waypoint from its opener: mode 1 a stored one, 2 a
 * new one. */
class IWptReceiver {
 public:
  virtual ~IWptReceiver() = default;
  virtual void SetWaypoint(const CWayPt& wpt, int mode) = 0;
};

/* Opens the waypoint edit screen (type 2) over from: mode 1 with a copy of
 * wpt, mode 2 to mark a new waypoint (wpt unused).  False when no edit
 * screen is registered. */
bool OpenWptEditWnd(CBaseWnd* from, int mode, const CWayPt* wpt);

/* Navigation to the waypoint: when one runs, asks (1188, 768 with its
 * destination) and stops unless Yes; then destination id and kind 1, the
 * point, start, and from leaves for the navigation map or the compass.
 * False when declined or the session starts nothing. */
bool NavigateToWaypoint(CBaseWnd* from, const CWayPt& wpt);
/* Opens the map page from from, centred on the point with the cursor on
 * it: the page is opened, centred on the current position without a
 * redraw, the user map centred on the point, the cursor put in the middle
 * with a redraw, and the page switched to. */
void ShowPointOnMap(CBaseWnd* from, CGeoPt& point);
void ShowWaypointOnMap(CBaseWnd* from, CWayPt& wpt);
/* The map page's two steps around the centring (centre on the current
 * position; cursor to the middle, with a redraw or not), installed by the
 * map screens, which this library cannot link. */
using MapPageStepFn = void (*)(CBaseWnd* mapPage, bool redraw);
void SetMapPageSteps(MapPageStepFn centreOnPosition, MapPageStepFn cursorToCentre);

/* Window types of the alarm-point and route screens. */
enum : int { kWndAlarmEdit = 4, kWndRouteList = 8, kWndRouteEdit = 9, kWndRouteDesign = 10, kWndAlarmList = 53 };
constexpr int kMaxRoutes = 60;
constexpr int kMaxRoutePoints = 100;

/* Navigation along a copy of route (reversed, with id −1 so that no
 * stored route counts as navigated, when reverse): asks as
 * NavigateToWaypoint does; destination id and kind 2; the session takes
 * the copy for two points or more, one point is navigated to as a point;
 * start, and from leaves for the navigation map or the compass.  False
 * without points, when declined or when the session starts nothing. */
bool NavigateAlongRoute(CBaseWnd* from, const CRoute& route, bool reverse);

/* The cached route of id with its points read: the route manager caches
 * routes without their points after a reload, and a route stored back
 * from such a copy would lose them all.  Null when no route has the id
 * or the engine heap cannot hold its points. */
CRoute* StoredRouteWithPoints(int id);
/* The same for the cached route at index. */
CRoute* StoredRouteAt(int index);

/* text without spaces (U+0020) at either end. */
std::wstring Trimmed(const std::wstring& text);
/* metres in the distance unit of the settings (metres, nautical miles,
 * feet). */
double InDistanceUnit(double metres);
/* The smallest whole number of metres not below metres; conversions from
 * another unit leave a little noise above a whole metre, which counts as
 * that metre. */
int WholeMetresUp(double metres);
/* The string id a user-point name (already trimmed) is refused with: 184
 * empty, 185 a character \ / : * ? " < > |, 186 taken (as taken says); 0
 * when it is fine. */
int NameProblem(const std::wstring& name, bool taken);

}  // namespace userscreens

/* Registers the waypoint screens with the window factory. */
void RegisterUserScreens();

/* The window type the program opens over its first page once it has
 * booted (--open-window); 0 for none. */
void SetStartWindow(int type);
/* Opens that window over the active page; nothing without one. */
void OpenStartWindow();

#endif  // PROGRAM_USERSCREENS_USERSCREENKIT_H
