/*
 * CRouteListWnd.cpp — see CRouteListWnd.h.
 */
#include "CRouteListWnd.h"

#include <algorithm>
#include <cstdint>

#include "CBusyAnimation.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CRouteEditWnd.h"
#include "CRouteMgr.h"
#include "CUnitFormat.h"
#include "CUserDataProxy.h"
#include "ControlContainer.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "UserScreenKit.h"
#include "platform/Format.h"

using namespace userscreens;

namespace {

// Shows the stored routes in a two-column list and starts whatever is done with them: adding,
// editing, measuring, mapping, navigating, copying and deleting. The list keeps just a row count
// and a selection; Invoke supplies each cell from CRouteMgr, so Refresh must run after the number
// of routes changes. Button and list notifications and menu commands lead to the same small
// methods, which look up the selected route afresh. Changes go to CRouteMgr first, and
// CUserDataProxy is told once the manager has accepted them. Editing happens on a copy in the
// route edit screen, and OnShow refreshes the list on return.
constexpr int kStrTitle = 338, kStrName = 333, kStrCount = 1030, kStrNew = 336, kStrClose = 2116;
constexpr int kStrRoutesFull = 253, kStrLength = 783, kStrArea = 784, kStrCountLost = 2559;
constexpr int kBmpListBack = 548, kBmpThumb = 564, kBmpHighlight = 580, kBmpHeader = 585, kBmpButton = 562,
              kBmpButtonActive = 563, kBmpNaviMark = 644;
// The order matters: Create picks bitmaps out of its skin array by position in this table, with 0
// the list background and 6 the navigation mark. The destructor walks the same table, so an id
// added here is both requested and released.
const int kSkin[] = {kBmpListBack, kBmpThumb, kBmpHighlight, kBmpHeader, kBmpButton, kBmpButtonActive, kBmpNaviMark};
constexpr int kPageRows = 8;
constexpr size_t kShownNameChars = 49;
// The area unit index of square metres for FormatArea.
constexpr int kSquareMetres = 0;

// The flag on the route is not enough by itself; a session must be started too. A null route
// counts as not navigated.
bool RouteNavigated(const CRoute* route) {
  return route && CBaseWnd::NaviSession().IsStarted() && route->IsNaviOn();
}

// The route edit screen opened from `from` on a copy of route, or, when
// the engine heap cannot hold the screen's copies whole, closed again
// with the box saying so: a part of the route edited there would be
// stored over the whole.
void OpenEditor(CBaseWnd* from, const CRoute& route) {
  auto* edit = dynamic_cast<CRouteEditWnd*>(from->OpenWnd(kWndRouteEdit, false));
  if (!edit) return;
  // Mode and route are set before SwitchToWnd, so the editor already has its content when it comes
  // up. If SetRoute fails, the name for the box is taken from the caller's route, because the
  // editor then holds an empty one.
  edit->SetOpenMode(CRouteEditWnd::kExisting);
  if (!edit->SetRoute(route)) {
    from->CloseWnd(edit->GetWidgetID());
    WarnRouteTooLarge(route.GetName());
    return;
  }
  from->SwitchToWnd(kWndRouteEdit, true);
}

}  // namespace

CRouteListWnd::CRouteListWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pList(new CVirtualList()),
      m_pNew(new CButton()),
      m_pClose(new CButton()) {}

// All controls are unregistered by id before the first is deleted, since the ids are read from the
// live objects. The bitmaps are given back only if Create ran, because that is where they were
// requested.
CRouteListWnd::~CRouteListWnd() {
  CControl* controls[] = {m_pTitle, m_pList, m_pNew, m_pClose};
  for (CControl* c : controls) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  if (!m_bCreated) return;
  for (int id : kSkin) CReskeeper::Instance()->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

int CRouteListWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_naviMark = skin[6];
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pList->SetPageRows(kPageRows);
  // The list is 228 wide (234 - 6), and the two columns added below fill exactly that, 132 + 96.
  // Widening one means narrowing the other.
  m_pList->Create(this, RECT{6, 33, 234, 290});
  m_pList->SetBackBMP(skin[0], nullptr);
  m_pList->SetStyle(STYLE_LIST_THUMB, reinterpret_cast<uintptr_t>(skin[1]));
  m_pList->SetStyle(STYLE_LIST_HIGHLIGHT, reinterpret_cast<uintptr_t>(skin[2]));
  m_pList->SetStyle(STYLE_LIST_ICON, 1);
  // The count column holds a count with points lost ("0, 100 lost").
  m_pList->AddColumn(skin[3], PackText(kStrName).c_str(), 132);
  m_pList->AddColumn(skin[3], PackText(kStrCount).c_str(), 96);
  // From here the list gets its cell contents through Invoke, which reads m_naviMark; that member
  // is therefore set earlier in this method.
  m_pList->SetCallback(this);
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  m_pList->SetTabOrder(0, 0);
  AddControl(m_pList);

  SetupButton(m_pNew, this, RECT{0, 294, 120, 320}, kStrNew, skin[4], skin[5]);
  m_pNew->SetTabOrder(1, 0);
  AddControl(m_pNew);
  SetupButton(m_pClose, this, RECT{120, 294, 240, 320}, kStrClose, skin[4], skin[5]);
  m_pClose->SetTabOrder(1, 1);
  AddControl(m_pClose);
  EndUpdateControls();
  SetActiveControl(m_pNew, 0);
  Refresh();
  if (m_pList->GetItemCount() > 0) m_pList->SetCurIndex(0, 0);
  return 1;
}

void CRouteListWnd::Repaint() {
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

void CRouteListWnd::Refresh() {
  const int count = CRouteMgr::Instance()->GetCount();
  // The list shows and hands on whole routes.
  for (int i = 0; i < count; ++i) StoredRouteAt(i);
  m_pList->SetItemCount(count);
  const int index = m_pList->GetCurIndex();
  // Keeps the selection on an existing row after routes have gone: index 4 with 3 routes becomes
  // min(4, 2) = 2, and an index of -1 becomes 0. With no routes the index is left as it is, and
  // Selected rejects it by its range check.
  if (count > 0) m_pList->SetCurIndex(std::max(0, std::min(index, count - 1)), 0);
  Repaint();
}

void CRouteListWnd::OnShow(unsigned long how) {
  CBaseWnd::OnShow(how);
  Refresh();
}

// The result's type depends on the cell: a bitmap handle for 0, wide text for 1 and 2, null for
// nothing to draw. Text is returned as a pointer into m_cellName or m_cellCount, so it stays good
// only until the next call for the same column; a local string would be gone on return. The row is
// tested for being negative before the cast, which would turn -1 into a huge index.
void* CRouteListWnd::Invoke(int row, int cell) {
  CRoute* route = row >= 0 ? CRouteMgr::Instance()->GetRoute(static_cast<unsigned>(row)) : nullptr;
  if (!route) return nullptr;
  switch (cell) {
    case 0:
      return RouteNavigated(route) ? m_naviMark : nullptr;
    case 1: {
      const wchar_t* name = route->GetName();
      m_cellName = name ? name : L"";
      if (m_cellName.size() > kShownNameChars) m_cellName.resize(kShownNameChars);
      return const_cast<wchar_t*>(m_cellName.c_str());
    }
    case 2: {
      // Points whose waypoint was lost with a damaged file are counted
      // beside the others, as the route editor tells them.
      const int lost = route->GetLostPts();
      m_cellCount = lost > 0 ? platform::FormatW(PackText(kStrCountLost).c_str(), route->GetWptCount(), lost)
                             : std::to_wstring(route->GetWptCount());
      return const_cast<wchar_t*>(m_cellCount.c_str());
    }
    default:
      return nullptr;
  }
}

// The returned route belongs to CRouteMgr and must not be deleted here. Null means no valid row is
// selected, so callers have to test for it.
CRoute* CRouteListWnd::Selected() {
  const int index = m_pList->GetCurIndex();
  if (index < 0 || index >= m_pList->GetItemCount()) return nullptr;
  return CRouteMgr::Instance()->GetRoute(static_cast<unsigned>(index));
}

// The rules below work on positions in order, not on command ids: 1 to 7 act on the selected row,
// 7 being delete one, and 8 is delete all. Moving an entry means adjusting these numbers as well.
void CRouteListWnd::MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]) {
  const int order[kMenuEntries] = {kCmdAdd,  kCmdEdit, kCmdMeasure,   kCmdMap,       kCmdNavigate,
                                   kCmdReverse, kCmdCopy, kCmdDeleteOne, kCmdDeleteAll, kCmdDesign};
  const bool empty = CRouteMgr::Instance()->GetCount() <= 0;
  const bool onList = GetActiveControl() == m_pList;
  for (int i = 0; i < kMenuEntries; ++i) {
    commands[i] = order[i];
    const bool rowEntry = i >= 1 && i <= 7;
    // Row entries need both a route and the focus on the list; delete all needs just a route. With
    // two routes and the focus on the New button, entries 1 to 7 are disabled while 0, 8 and 9
    // stay enabled. With no routes, 1 to 8 are disabled.
    disabled[i] = (empty && (rowEntry || i == 8)) || (!empty && !onList && rowEntry) ? 1 : 0;
  }
  INaviSession& session = NaviSession();
  // This comes after the loop because it adds to the flags set there. Deleting all is barred
  // whichever row is selected, editing and deleting one only when the selected route is the one
  // being navigated.
  if (session.IsStarted() && session.GetDestKind() == 2) {
    disabled[8] = 1;
    const CRoute* route = Selected();
    if (route && route->IsNaviOn()) disabled[1] = disabled[7] = 1;
  }
}

int CRouteListWnd::CreateMenu() {
  int commands[kMenuEntries], disabled[kMenuEntries];
  MenuState(commands, disabled);
  MenuItem items[kMenuEntries];
  // Each command number doubles as the string id of its menu text.
  for (int i = 0; i < kMenuEntries; ++i) items[i] = MenuItem{nullptr, PackText(commands[i]), commands[i], disabled[i]};
  SetMenuData(items, kMenuEntries);
  return 1;
}

void CRouteListWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdAdd:
      NewRoute();
      break;
    case kCmdEdit:
      Edit();
      break;
    case kCmdMeasure:
      Measure();
      break;
    case kCmdMap:
      // The point count is checked first because GetWpt(0) is dereferenced; a route without points
      // does nothing.
      if (CRoute* route = Selected())
        if (route->GetWptCount() > 0) ShowWaypointOnMap(this, *route->GetWpt(0));
      break;
    case kCmdNavigate:
    case kCmdReverse:
      if (CRoute* route = Selected()) NavigateAlongRoute(this, *route, command == kCmdReverse);
      break;
    case kCmdCopy:
      Copy();
      break;
    case kCmdDeleteOne:
      DeleteOne();
      break;
    case kCmdDeleteAll:
      DeleteAll();
      break;
    case kCmdDesign:
      SwitchToWnd(kWndRouteDesign, true);
      break;
    default:
      break;
  }
}

void CRouteListWnd::NewRoute() {
  if (CRouteMgr::Instance()->GetCount() >= kMaxRoutes) {
    Warn(kStrRoutesFull);
    return;
  }
  auto* edit = dynamic_cast<CRouteEditWnd*>(OpenWnd(kWndRouteEdit, false));
  if (!edit) return;
  edit->SetOpenMode(CRouteEditWnd::kNew);
  SwitchToWnd(kWndRouteEdit, true);
}

// Null has two causes: no selection, which is silent, and a route that could not be had whole, for
// which the box has already been shown. Callers therefore just return on null.
CRoute* CRouteListWnd::SelectedWithPoints() {
  CRoute* route = Selected();
  if (!route) return nullptr;
  CRoute* read = StoredRouteAt(m_pList->GetCurIndex());
  if (!read) WarnRouteTooLarge(route->GetName());
  return read;
}

void CRouteListWnd::Edit() {
  if (CRoute* route = SelectedWithPoints()) OpenEditor(this, *route);
}

// An empty result means that no route is selected, and Measure then shows no box. The busy
// animation spans just the two calculations and is stopped before the text is built.
std::wstring CRouteListWnd::MeasureText() {
  CRoute* route = Selected();
  if (!route) return std::wstring();
  double length = 0, area = 0;
  StartBusyAnimation(0, 0);
  length = route->CalRouteLength();
  area = route->CalRouteArea();
  StopBusyAnimation();
  CUnitFormat* units = CUnitFormat::Instance();
  std::wstring lengthText, areaText;
  units->FormatDistance(lengthText, length, true);
  units->FormatArea(areaText, area, kSquareMetres, true, 0);
  return platform::FormatW(L"%s%s\n%s%s", PackText(kStrLength).c_str(), lengthText.c_str(),
                           PackText(kStrArea).c_str(), areaText.c_str());
}

void CRouteListWnd::Measure() {
  const std::wstring text = MeasureText();
  if (text.empty()) return;
  CMessagebox::ShowMessagebox(PackText(kStrTitle), text, MB_BUTTON_OK, -1, 1, 1);
}

void CRouteListWnd::Copy() {
  CRoute* route = SelectedWithPoints();
  if (!route) return;
  CRouteMgr* routes = CRouteMgr::Instance();
  CRoute copy;
  const bool whole = copy.CopyFrom(*route);
  // The id and navigation flag are reset so that the copy counts as a new, unstored route and does
  // not carry the navigation mark of its source.
  copy.SetId(-1);
  copy.SetNaviOn(0);
  const std::wstring name = routes->GetRouteName(&copy);
  copy.SetName(name.c_str());
  // Both the points and the new name must have been held in full before AddRoute is reached, so a
  // shortened copy never gets into the store.
  if (!whole || !TextHeld(copy.GetName(), name.c_str())) {
    WarnRouteTooLarge(route->GetName());
    return;
  }
  if (routes->GetCount() >= kMaxRoutes) {
    Warn(kStrRoutesFull);
    return;
  }
  if (routes->AddRoute(copy, 0) < 0) {
    Warn(kStrSaveFailed);
    return;
  }
  CUserDataProxy::Instance()->AddRoute(&copy);
  OpenEditor(this, copy);
}

void CRouteListWnd::DeleteOne() {
  CRoute* route = Selected();
  if (!route) return;
  if (!AskDelete(DeleteOneQuestion(kDeleteRoute, route->GetName() ? route->GetName() : L""))) return;
  // The id is taken before RemoveRoute, because route points to the manager's own object and is
  // not to be used after the removal; the proxy still needs the id.
  const int id = route->GetId();
  if (CRouteMgr::Instance()->RemoveRoute(id, 0) != 0) {
    Warn(kStrSaveFailed);
    return;
  }
  CUserDataProxy::Instance()->DelRoute(id);
  // Selects the row above the deleted one, or stays on the first: 3 becomes 2, 0 stays 0. Refresh
  // then sets the new count and clamps the index to it.
  m_pList->SetCurIndex(std::max(m_pList->GetCurIndex() - 1, 0), 0);
  Refresh();
}

void CRouteListWnd::DeleteAll() {
  CRouteMgr* routes = CRouteMgr::Instance();
  const int count = routes->GetCount();
  CRoute* first = count > 0 ? routes->GetRoute(0) : nullptr;
  const wchar_t* firstName = first ? first->GetName() : nullptr;
  // With no routes the count test ends the method before any question is asked.
  if (count == 0 || !AskDelete(DeleteAllQuestion(kDeleteRoute, count, firstName ? firstName : L""))) return;
  if (CRouteMgr::Instance()->DeleteAll() != 0) {
    Warn(kStrSaveFailed);
    // The list is refreshed after a refusal too, so it shows what the manager holds at that point.
    Refresh();
    return;
  }
  CUserDataProxy::Instance()->DelAllRoutes();
  Refresh();
}

int CRouteListWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pNew->GetWidgetID()) {
    NewRoute();
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pClose->GetWidgetID()) {
    // The pointer is converted to CUWnd* before it becomes an integer, since a base's address can
    // differ from this in a class with several bases; a receiver has to cast back to that same
    // type.
    NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
    return 1;
  }
  if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_pList->GetWidgetID()) {
    Edit();
    return 1;
  }
  return CUWnd::OnNotify(msg);
}
