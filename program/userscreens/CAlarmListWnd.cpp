/*
 * CAlarmListWnd.cpp — see CAlarmListWnd.h.
 */
#include "CAlarmListWnd.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "CAlarmEditWnd.h"
#include "CAlarmPtMgr.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "CUserDataProxy.h"
#include "PopupMenu.h"
#include "UserScreenKit.h"

using namespace userscreens;

namespace {

// Lists the alarm points in a virtual list and offers edit, map, navigate and removal for them.
// The window keeps no rows of its own: the list asks Invoke() for each cell, which reads the alarm
// manager at that moment, so the item count must be brought in line whenever the manager's count
// changes. Commands act on the current row and hand copies of its point to other screens. Removals
// go through the manager first and are then reported to the user data proxy.
constexpr int kStrTitle = 131, kStrName = 333, kStrRange = 132;
constexpr int kBmpListBack = 548, kBmpHighlight = 580, kBmpThumb = 564, kBmpHeader = 585;
const int kSkin[] = {kBmpListBack, kBmpHighlight, kBmpThumb, kBmpHeader};
// Two columns of 114 make 228, the full width of the list between x 6 and 234.
constexpr int kPageRows = 8, kColumnWidth = 114;

}  // namespace

CAlarmListWnd::CAlarmListWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type), m_pTitle(new CMultiText()), m_pList(new CVirtualList()) {
  // Reads the points afresh, so the counts and rows taken from the manager later start from
  // current data.
  CAlarmPtMgr::Instance()->Reload();
}

CAlarmListWnd::~CAlarmListWnd() {
  DeleteControl(m_pList->GetWidgetID());
  DeleteControl(m_pTitle->GetWidgetID());
  delete m_pList;
  delete m_pTitle;
  CReskeeper* keeper = CReskeeper::Instance();
  // Invoke() requests an icon once and keeps it in this map, so one release per entry balances it.
  // Entries whose bitmap came back null have nothing to release.
  for (const auto& icon : m_icons)
    if (icon.second) keeper->ReleaseBmp(icon.first);
  if (!m_bCreated) return;
  for (int id : kSkin) keeper->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

int CAlarmListWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_bCreated = true;

  CreateTitleBar(this, m_pTitle, kStrTitle);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pList->SetPageRows(kPageRows);
  m_pList->Create(this, RECT{6, 36, 234, 317});
  m_pList->SetBackBMP(skin[0], nullptr);
  m_pList->SetStyle(STYLE_LIST_HIGHLIGHT, reinterpret_cast<uintptr_t>(skin[1]));
  m_pList->SetStyle(STYLE_LIST_THUMB, reinterpret_cast<uintptr_t>(skin[2]));
  m_pList->SetStyle(STYLE_LIST_ICON, 1);
  m_pList->AddColumn(skin[3], PackText(kStrName).c_str(), kColumnWidth);
  m_pList->AddColumn(skin[3], PackText(kStrRange).c_str(), kColumnWidth);
  // From here the list gets its cell contents through Invoke().
  m_pList->SetCallback(this);
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  AddControl(m_pList);
  EndUpdateControls();
  SetActiveControl(m_pList, 0);
  UpdateItemCount();
  if (m_pList->GetItemCount() > 0) m_pList->SetCurIndex(0, 0);
  return 1;
}

void CAlarmListWnd::UpdateItemCount() {
  const int count = CAlarmPtMgr::Instance()->GetCount();
  m_pList->SetItemCount(count);
  const int index = m_pList->GetCurIndex();
  // Moves the selection only when it lies outside the rows: with 5 points, index 7 becomes 4 and
  // -1 becomes 0. An empty list is left without a new selection.
  if (count > 0 && (index < 0 || index >= count)) m_pList->SetCurIndex(std::max(0, std::min(index, count - 1)), 0);
}

void CAlarmListWnd::OnShow(unsigned long how) {
  CBaseWnd::OnShow(how);
  // The number of points may have changed while another screen was in front, so the count is taken
  // again on showing.
  UpdateItemCount();
}

void CAlarmListWnd::Repaint() {
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

// Returns a bitmap handle for cell 0 and a wide string for cells 1 and 2, all as void*, so the
// caller must know the type from the cell number. Null stands for a row without a point or an
// unknown cell. The strings live in members to outlast the call, one per column, so fetching the
// radius does not overwrite the name; the next call for the same column does.
void* CAlarmListWnd::Invoke(int row, int cell) {
  CAlarmPt* point = CAlarmPtMgr::Instance()->GetAt(row);
  if (!point) return nullptr;
  switch (cell) {
    case 0: {
      const int icon = point->GetResIcon();
      auto found = m_icons.find(icon);
      if (found == m_icons.end()) found = m_icons.emplace(icon, CReskeeper::Instance()->RequestBmp(icon)).first;
      return found->second;
    }
    case 1: {
      const wchar_t* name = point->GetName();
      m_cellName = name ? name : L"";
      return const_cast<wchar_t*>(m_cellName.c_str());
    }
    case 2: {
      const double metres = point->GetPoiAlarmRadius();
      // As the alarm's own screen shows it.
      CUnitFormat::Instance()->FormatFieldDistance(m_cellRadius, metres);
      return const_cast<wchar_t*>(m_cellRadius.c_str());
    }
    default:
      return nullptr;
  }
}

int CAlarmListWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_pList->GetWidgetID()) {
    Edit();
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

void CAlarmListWnd::MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]) {
  const int order[kMenuEntries] = {kCmdEdit, kCmdMap, kCmdNavigate, kCmdRemoveOne, kCmdRemoveAll};
  // The entries are enabled or disabled together, as they all need at least one point.
  const bool empty = CAlarmPtMgr::Instance()->GetCount() <= 0;
  for (int i = 0; i < kMenuEntries; ++i) {
    commands[i] = order[i];
    disabled[i] = empty ? 1 : 0;
  }
}

int CAlarmListWnd::CreateMenu() {
  int commands[kMenuEntries], disabled[kMenuEntries];
  MenuState(commands, disabled);
  MenuItem items[kMenuEntries];
  // The command ids double as string ids, so one number gives both the entry's text and the value
  // OnMenuCommand() receives.
  for (int i = 0; i < kMenuEntries; ++i) items[i] = MenuItem{nullptr, PackText(commands[i]), commands[i], disabled[i]};
  SetMenuData(items, kMenuEntries);
  return 1;
}

void CAlarmListWnd::OnMenuCommand(unsigned int command) {
  CAlarmPt* point = CAlarmPtMgr::Instance()->GetAt(m_pList->GetCurIndex());
  switch (static_cast<int>(command)) {
    case kCmdEdit:
      Edit();
      break;
    case kCmdMap:
      if (point) {
        CWayPt copy(*point);
        ShowWaypointOnMap(this, copy);
      }
      break;
    case kCmdNavigate:
      if (point) NavigateToWaypoint(this, CWayPt(*point));
      break;
    case kCmdRemoveOne:
      RemoveOne();
      break;
    case kCmdRemoveAll:
      RemoveAll();
      break;
    default:
      break;
  }
}

void CAlarmListWnd::Edit() {
  CAlarmPt* point = CAlarmPtMgr::Instance()->GetAt(m_pList->GetCurIndex());
  if (!point) return;
  // The copy is taken before another window opens, so it does not depend on the manager keeping
  // its point. The edit screen is filled first and brought to the front afterwards.
  const CWayPt copy(*point);
  auto* receiver = dynamic_cast<IWptReceiver*>(OpenWnd(kWndAlarmEdit, false));
  if (!receiver) return;
  receiver->SetWaypoint(copy, 1);
  SwitchToWnd(kWndAlarmEdit, true);
}

void CAlarmListWnd::RemoveOne() {
  CAlarmPtMgr* alarms = CAlarmPtMgr::Instance();
  CAlarmPt* point = alarms->GetAt(m_pList->GetCurIndex());
  if (!point) return;
  // The manager's point goes with the reload the removal makes.
  CWayPt copy(*point);
  if (alarms->Remove(copy.GetId()) != 0) {
    Warn(kStrSaveFailed);
    return;
  }
  // The proxy is sent an update with radius 0, not a deletion: the waypoint stops being an alarm
  // point. This waits until the removal has succeeded, so a failure leaves the proxy unchanged.
  copy.SetPoiAlarmRadius(0);
  CUserDataProxy::Instance()->UpdateWpt(&copy);
  const int row = m_pList->GetCurIndex();
  m_pList->SetItemCount(alarms->GetCount());
  // Selects the row above the removed one: removing row 4 selects 3, and removing row 0 stays at
  // 0.
  if (alarms->GetCount() > 0) m_pList->SetCurIndex(std::max(row - 1, 0), 0);
  Repaint();
}

void CAlarmListWnd::RemoveAll() {
  CAlarmPtMgr* alarms = CAlarmPtMgr::Instance();
  // The points are copied while the manager still has them, because the proxy needs their data
  // after RemoveAll() has run.
  std::vector<CWayPt> points;
  for (int i = 0; i < alarms->GetCount(); ++i)
    if (CAlarmPt* point = alarms->GetAt(i)) points.emplace_back(*point);
  if (alarms->RemoveAll() != 0) {
    Warn(kStrSaveFailed);
    return;
  }
  CUserDataProxy* proxy = CUserDataProxy::Instance();
  for (CWayPt& point : points) {
    point.SetPoiAlarmRadius(0);
    proxy->UpdateWpt(&point);
  }
  // The count is read back from the manager, not assumed to be 0.
  m_pList->SetItemCount(alarms->GetCount());
  Repaint();
}
