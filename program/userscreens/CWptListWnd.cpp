/*
 * CWptListWnd.cpp — see CWptListWnd.h.
 */
#include "CWptListWnd.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "CAlarmPtMgr.h"
#include "CGpsDataHub.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CReskeeper.h"
#include "CRouteMgr.h"
#include "CUnitFormat.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "CWptMgr.h"
#include "Fixwell.h"
#include "GisCalc.h"
#include "PopupMenu.h"
#include "Text.h"
#include "UserScreenKit.h"

using namespace userscreens;

namespace {

// Shows the stored waypoints in a searchable, sortable list and either edits the chosen one or
// returns its row to the parent. The rows are the waypoint manager's own list: SetCondition
// applies the search, SortCache reorders it in place, and the list control fetches its cells by
// row number through Invoke. Whatever changes that list therefore has to refresh the item count
// and the selection too. Distances are stored in the waypoints, and m_bStale notes that they need
// recomputing once a fix is back.
constexpr int kStrTitle = 331, kStrFind = 332, kStrName = 333, kStrDistance = 334;
constexpr int kBmpSearch = 581, kBmpSearchActive = 580, kBmpListBack = 548, kBmpHighlight = 580,
              kBmpThumb = 564, kBmpHeader = 585;
constexpr int kPageRows = 8;
constexpr size_t kShownNameChars = 49;
// Shown for a distance while no fix is held.
const wchar_t* const kNoDistance = L"N/A";

// The manager is given just two orders, so sorting by time is requested as by name and SortCache
// establishes the time order.
OrderType ManagerOrder(int order) {
  return order == CWptListWnd::kSortDistance ? ORDER_BY_DISTANCE : ORDER_BY_NAME;
}

// The skin bitmaps, each requested once per screen.
const int kSkin[] = {kBmpSearch, kBmpSearchActive, kBmpListBack, kBmpHighlight, kBmpThumb, kBmpHeader};

}  // namespace

// Shared by all instances, so a newly opened list starts in the order chosen last.
int CWptListWnd::s_nSortOrder = CWptListWnd::kSortName;

namespace {

// Orders two texts by their UTF-16 code units (wchar_t holds whole code
// points here; a point beyond the basic plane compares as its surrogates).
int CompareUtf16(const std::wstring& a, const std::wstring& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t ca = static_cast<uint32_t>(a[i]), cb = static_cast<uint32_t>(b[i]);
    if (ca == cb) continue;
    // A code point beyond 0xFFFF is compared by its high surrogate: 0x1F600 becomes 0xD83D and so
    // sorts before 0xFF21, although its code point is larger.
    const uint32_t ua = ca < 0x10000 ? ca : 0xD800 + ((ca - 0x10000) >> 10);
    const uint32_t ub = cb < 0x10000 ? cb : 0xD800 + ((cb - 0x10000) >> 10);
    if (ua != ub) return ua < ub ? -1 : 1;
    return ca < cb ? -1 : 1;  // same high surrogate: the low ones decide
  }
  // If one text is the beginning of the other, the shorter comes first: "wpt" before "wpt1".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// Compares the text part, then the number as a number, so with equal text 9 comes before 10, which
// a comparison by characters would reverse. The full name settles remaining ties and gives
// differing names a fixed order.
bool CWptListWnd::NameLess(const CWayPt* a, const CWayPt* b) {
  const int text = CompareUtf16(a->getNameStr(), b->getNameStr());
  if (text != 0) return text < 0;
  if (a->getNameNumber() != b->getNameNumber()) return a->getNameNumber() < b->getNameNumber();
  const wchar_t* na = a->GetName();
  const wchar_t* nb = b->GetName();
  return CompareUtf16(na ? na : L"", nb ? nb : L"") < 0;
}

// Sorts the manager's list itself, ascending: nearest or oldest first. Row numbers change with it,
// so a selection has to be found again afterwards. std::sort is not stable, so rows with equal
// distance or time may change places.
void CWptListWnd::SortCache(int order) {
  std::vector<CWayPt*>& rows = CWptMgr::Instance()->GetWptList();
  switch (order) {
    case kSortDistance:
      std::sort(rows.begin(), rows.end(),
                [](const CWayPt* a, const CWayPt* b) { return a->GetDistance() < b->GetDistance(); });
      break;
    case kSortTime:
      std::sort(rows.begin(), rows.end(),
                [](const CWayPt* a, const CWayPt* b) { return a->GetTime() < b->GetTime(); });
      break;
    default:
      std::sort(rows.begin(), rows.end(), &CWptListWnd::NameLess);
      break;
  }
}

CWptListWnd::CWptListWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTitle(new CMultiText()),
      m_pFindLabel(new CText()),
      m_pSearch(new CNameInputBtn()),
      m_pList(new CVirtualList()) {
  CWptMgr::Instance()->SetCondition(m_search, ManagerOrder(s_nSortOrder));
  // The distances have to be in place before the sort, which reads them when the order is by
  // distance.
  RecomputeDistances();
  SortCache(s_nSortOrder);
}

CWptListWnd::~CWptListWnd() {
  DeleteControl(m_pList->GetWidgetID());
  DeleteControl(m_pSearch->GetWidgetID());
  DeleteControl(m_pFindLabel->GetWidgetID());
  DeleteControl(m_pTitle->GetWidgetID());
  delete m_pList;
  delete m_pSearch;
  delete m_pFindLabel;
  delete m_pTitle;
  CReskeeper* keeper = CReskeeper::Instance();
  // Icons are requested as rows are drawn and not in Create, so they are released independently of
  // m_bCreated.
  for (const auto& icon : m_icons)
    if (icon.second) keeper->ReleaseBmp(icon.first);  // a failed request counted nothing
  if (!m_bCreated) return;
  for (int id : kSkin) keeper->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

int CWptListWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pFindLabel->Create(this, RECT{6, 33, 40, 59});
  m_pFindLabel->SetTitle(PackText(kStrFind).c_str());
  m_pFindLabel->SetStyle(STYLE_NO_BACKGROUND, 1);
  m_pFindLabel->SetStateVisable(1);
  AddControl(m_pFindLabel);

  m_pSearch->Create(this, RECT{45, 33, 234, 59});
  m_pSearch->SetMaxLength(10);
  m_pSearch->SetBackBMP(skin[0], skin[1]);
  m_pSearch->SetStateVisable(1);
  m_pSearch->SetStorFocus(1);
  m_pSearch->SetTabOrder(0, 0);
  AddControl(m_pSearch);

  m_pList->SetPageRows(kPageRows);
  m_pList->Create(this, RECT{6, 60, 234, 317});
  m_pList->SetBackBMP(skin[2], nullptr);
  // The highlight and thumb bitmaps are passed as integers through the general style setter.
  m_pList->SetStyle(STYLE_LIST_HIGHLIGHT, reinterpret_cast<uintptr_t>(skin[3]));
  m_pList->SetStyle(STYLE_LIST_THUMB, reinterpret_cast<uintptr_t>(skin[4]));
  m_pList->SetStyle(STYLE_LIST_ICON, 1);
  m_pList->AddColumn(skin[5], PackText(kStrName).c_str(), 138);
  m_pList->AddColumn(skin[5], PackText(kStrDistance).c_str(), 90);
  // The control holds no row contents of its own here; it asks this screen for them through
  // Invoke.
  m_pList->SetCallback(this);
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  m_pList->SetTabOrder(1, 0);
  AddControl(m_pList);
  EndUpdateControls();
  SetActiveControl(m_pList, 0);
  // The count has to be known before a row is selected, and an empty list gets no selection.
  UpdateItemCount();
  if (m_pList->GetItemCount() > 0) m_pList->SetCurIndex(0, 0);
  return 1;
}

void CWptListWnd::UpdateItemCount() { m_pList->SetItemCount(CWptMgr::Instance()->GetCount()); }

// Asks for the receiver to be on as well as for a fix. RecomputeDistances tests the fix mode
// alone.
bool CWptListWnd::FixUsable() {
  CGpsDataHub* hub = CGpsDataHub::Instance();
  return hub->IsGpsOn() && hub->GetFix().fixMode != 1;
}

void CWptListWnd::RecomputeDistances() {
  CGpsDataHub* hub = CGpsDataHub::Instance();
  const GPSInfo& fix = hub->GetFix();
  // Without a fix the waypoints keep their previous distances.
  if (fix.fixMode == 1) return;
  for (CWayPt* w : CWptMgr::Instance()->GetWptList()) {
    double latitude = 0, longitude = 0;
    w->GetGpsPos(latitude, longitude);
    // CalcDisRaw takes longitude before latitude, unlike CalDistance on the other waypoint
    // screens; the arguments must not be copied from one call to the other.
    w->SetDistance(CalcDisRaw(fix.longitude, fix.latitude, longitude, latitude));
  }
}

// Returns a bitmap handle for cell 0 and text for cells 1 and 2. The texts live in one member per
// column, so a returned pointer is good until the same column is asked for again. An unknown row
// or cell gives null.
void* CWptListWnd::Invoke(int row, int cell) {
  CWayPt* w = CWptMgr::Instance()->GetWpt(row);
  if (!w) return nullptr;
  switch (cell) {
    case 0: {
      const int icon = w->GetResIcon();
      auto found = m_icons.find(icon);
      // A failed request is remembered as null too, so a missing icon is not requested again at
      // each repaint.
      if (found == m_icons.end())
        found = m_icons.emplace(icon, CReskeeper::Instance()->RequestBmp(icon)).first;
      return found->second;
    }
    case 1: {
      const wchar_t* name = w->GetName();
      m_cellName = name ? name : L"";
      if (m_cellName.size() > kShownNameChars) m_cellName.resize(kShownNameChars);
      return const_cast<wchar_t*>(m_cellName.c_str());
    }
    case 2: {
      if (!FixUsable()) {
        m_bStale = true;
        m_cellDistance = kNoDistance;
      } else {
        // The first distance drawn after a fix returns recomputes the whole list, and clearing the
        // flag beforehand keeps the remaining cells from repeating that work.
        if (m_bStale) {
          m_bStale = false;
          RecomputeDistances();
        }
        const double metres = w->GetDistance();
        CUnitFormat::Instance()->FormatDistance(m_cellDistance, metres, true);
      }
      return const_cast<wchar_t*>(m_cellDistance.c_str());
    }
    default:
      return nullptr;
  }
}

// The index is checked against the control's item count. The pointer refers to an entry of the
// manager's list and must not be used after that waypoint has been removed.
CWayPt* CWptListWnd::Selected() {
  const int index = m_pList->GetCurIndex();
  if (index < 0 || index >= m_pList->GetItemCount()) return nullptr;
  return CWptMgr::Instance()->GetWpt(index);
}

void CWptListWnd::OnShow(unsigned long how) {
  CBaseWnd::OnShow(how);
  // Another screen may have added or removed waypoints meanwhile, so the count is refreshed before
  // the selected row is looked up.
  UpdateItemCount();
  CWayPt* selected = Selected();
  SortCache(s_nSortOrder);
  const std::vector<CWayPt*>& rows = CWptMgr::Instance()->GetWptList();
  if (rows.empty()) return;
  if (m_pList->GetCurIndex() < 0) {
    m_pList->SetCurIndex(0, 0);
    return;
  }
  // The selection follows the waypoint, not the row number: if a renamed one moves from row 2 to
  // row 5, row 5 becomes current.
  const auto at = std::find(rows.begin(), rows.end(), selected);
  if (selected && at != rows.end()) m_pList->SetCurIndex(static_cast<int>(at - rows.begin()), 0);
}

int CWptListWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Ordinary fixes do not reorder or redraw the list. It is refreshed here when the distances were
  // last shown as N/A and a usable fix has arrived.
  if (message == WM_GPS_FIX_NOTIFY && m_bStale && FixUsable()) {
    m_bStale = false;
    RecomputeDistances();
    Repaint();
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

void CWptListWnd::Repaint() {
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

int CWptListWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_pList->GetWidgetID()) {
    if (m_nMode == kPick) {
      if (m_pList->GetItemCount() <= 0) return 1;
      // Kept in a member because the parent receives its address. The value is sent before the
      // close request, and it is a row in the manager's current order, not a waypoint id.
      m_nPicked = m_pList->GetCurIndex();
      NotifyParent(NM_VALUE_CHANGED, 0, reinterpret_cast<uintptr_t>(&m_nPicked));
      NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)));
      return 1;
    }
    EditSelected();
    return 1;
  }
  if (msg->code == NM_NAME_CHANGED && msg->sender == m_pSearch->GetWidgetID()) {
    const std::wstring& text = m_pSearch->GetText();
    // Applying the condition and recomputing distances is limited to a text that really changed.
    // The selection still returns to the first row either way.
    if (text != m_search) {
      m_search = text;
      CWptMgr::Instance()->SetCondition(m_search, ManagerOrder(s_nSortOrder));
      RecomputeDistances();
    }
    UpdateItemCount();
    m_pList->SetCurIndex(0, 0);
    Repaint();
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

void CWptListWnd::MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]) {
  const bool empty = CWptMgr::Instance()->GetCount() <= 0;
  // Commands that act on the selected row are disabled while the search field is active, or when
  // there are no rows.
  const bool rowCommandsOff = empty || GetActiveControl() == m_pSearch;
  const int order[kMenuEntries] = {kCmdAdd,       kCmdEdit,         kCmdAlarm,    kCmdMap,
                                   kCmdNavigate,  kCmdSortDistance, kCmdSortName, kCmdSortTime,
                                   kCmdDeleteOne, kCmdDeleteAll};
  // Parallel to the order table above: position i in both belongs to the same entry, so a command
  // has to be inserted in both. Sorting by distance also needs a usable fix, and adding is
  // available at any time.
  const int off[kMenuEntries] = {
      0,     rowCommandsOff, rowCommandsOff, rowCommandsOff, rowCommandsOff, empty || !FixUsable(),
      empty, empty,          rowCommandsOff, empty};
  for (int i = 0; i < kMenuEntries; ++i) {
    commands[i] = order[i];
    disabled[i] = off[i];
  }
}

int CWptListWnd::CreateMenu() {
  int commands[kMenuEntries], disabled[kMenuEntries];
  MenuState(commands, disabled);
  MenuItem items[kMenuEntries];
  for (int i = 0; i < kMenuEntries; ++i)
    items[i] = MenuItem{nullptr, PackText(commands[i]), commands[i], disabled[i]};
  SetMenuData(items, kMenuEntries);
  return 1;
}

void CWptListWnd::Sort(int order) {
  s_nSortOrder = order;
  if (order == kSortDistance) {
    // With the receiver off the choice is remembered but the rows stay as they are. Otherwise the
    // distances are renewed first, since the sort compares them.
    if (CGpsDataHub::Instance()->IsGpsOn()) {
      RecomputeDistances();
      SortCache(order);
    }
  } else {
    SortCache(order);
    RecomputeDistances();
  }
  UpdateItemCount();
  if (m_pList->GetItemCount() > 0) m_pList->SetCurIndex(0, 0);
  Repaint();
}

void CWptListWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdAdd:
      // Mode 2 marks a new waypoint, so none is passed; EditSelected uses mode 1 with the selected
      // one.
      OpenWptEditWnd(this, 2, nullptr);
      break;
    case kCmdEdit:
      EditSelected();
      break;
    case kCmdAlarm:
      OpenAlarmRadius();
      break;
    case kCmdMap:
      if (CWayPt* w = Selected()) ShowWaypointOnMap(this, *w);
      break;
    case kCmdNavigate:
      if (CWayPt* w = Selected()) NavigateToWaypoint(this, *w);
      break;
    case kCmdSortDistance:
      Sort(kSortDistance);
      break;
    case kCmdSortName:
      Sort(kSortName);
      break;
    case kCmdSortTime:
      Sort(kSortTime);
      break;
    case kCmdDeleteOne:
      DeleteOne();
      break;
    case kCmdDeleteAll:
      m_pSearch->SetText(L"");
      m_pSearch->Invalidate(1);
      DeleteAll();
      break;
    default:
      break;
  }
}

void CWptListWnd::EditSelected() {
  if (CWayPt* w = Selected()) OpenWptEditWnd(this, 1, w);
}

void CWptListWnd::OpenAlarmRadius() {
  CWayPt* w = Selected();
  if (!w) return;
  // Copied before another screen is opened, so the hand-over does not depend on an entry of the
  // manager's list staying in place.
  const CWayPt copy(*w);
  CBaseWnd* screen = OpenWnd(kWndAlarmAdd, false);
  auto* receiver = dynamic_cast<IWptReceiver*>(screen);
  if (!receiver) return;
  receiver->SetWaypoint(copy, 1);
  SwitchToWnd(kWndAlarmAdd, true);
}

void CWptListWnd::DeleteOne() {
  CWayPt* w = Selected();
  if (!w) return;
  // The id is taken now because w must not be used once the waypoint has been removed. As on the
  // edit screen, the routes are cleared of it before the waypoint goes.
  const int id = w->GetId();
  CRouteMgr* routes = CRouteMgr::Instance();
  std::vector<int> routeIds;
  routes->GetRouteIDsByWptID(routeIds, id);
  const wchar_t* name = w->GetName();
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
  const int row = m_pList->GetCurIndex();
  if (CWptMgr::Instance()->RemoveWptByID(id, 0) != 0) {
    Warn(kStrSaveFailed);
    return;
  }
  CAlarmPtMgr::Instance()->Reload();
  proxy->DelWpt(id);
  UpdateItemCount();
  const int count = m_pList->GetItemCount();
  // Selects the row before the deleted one, kept within the list: deleting row 4 of five selects
  // row 3, and deleting row 0 selects row 0 again.
  if (count > 0) m_pList->SetCurIndex(std::min(std::max(row - 1, 0), count - 1), 0);
  Repaint();
}

void CWptListWnd::DeleteAll() {
  CRouteMgr* routes = CRouteMgr::Instance();
  CWptMgr* wpts = CWptMgr::Instance();
  // Counts the whole store and not the rows shown, because the deletion covers every waypoint.
  const int count = wpts->GetTotalCnt();
  const CWayPt* first = count > 0 ? wpts->GetWpt(0) : nullptr;
  const wchar_t* firstName = first ? first->GetName() : nullptr;
  if (count == 0 || !AskDelete(DeleteAllQuestion(kDeleteWaypoint, count, firstName ? firstName : L"",
                                                 routes->IsWptInRoute() ? kStrRoutesUseThem : 0)))
    return;
  if (wpts->DeleteAll() != 0) {
    Warn(kStrSaveFailed);
    // The list is refreshed after a failure too, so the screen matches what the manager now holds.
    UpdateItemCount();
    Repaint();
    return;
  }
  // The store dropped the routes' points with the waypoints.
  for (int i = 0, n = routes->GetCount(); i < n; ++i)
    if (CRoute* route = routes->GetRoute(static_cast<unsigned>(i))) route->ClearPts();
  CAlarmPtMgr::Instance()->Reload();
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  proxy->DelAllWpts();
  // The proxy drops the routes entirely, while the route manager keeps them as entries without
  // points.
  proxy->DelAllRoutes();
  UpdateItemCount();
  Repaint();
}
