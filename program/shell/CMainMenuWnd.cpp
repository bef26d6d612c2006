/*
 * CMainMenuWnd.cpp — see CMainMenuWnd.h.
 */
#include "CMainMenuWnd.h"

#include <cwchar>

#include "CAppMainFrame.h"
#include "CIconItemCtrl.h"
#include "CReskeeper.h"
#include "CStatusBarCtrl.h"
#include "ListCtrl.h"
#include "UApplication.h"

namespace {

// Fills a grid with the menu's icons and turns a choice in it into a change of screen. Create
// takes icon, caption and target for entry i from parallel tables, so their order must agree. A
// choice reaches OnNotify, which hands the list's current index to OpenEntry.
constexpr int kActiveBmp = 573;
constexpr int kIcons[CMainMenuWnd::kEntries] = {102, 110, 112, 104, 106, 108, 118, 114, 116};
const wchar_t* const kCaptions[CMainMenuWnd::kEntries] = {L"标定航点", L"航点管理", L"航线管理", L"航迹管理", L"地图",
                                                          L"工具",     L"数据查找", L"面积测量", L"设置"};
constexpr int kFirstCaption = 102;
constexpr uint32_t kRepaintBar = 1026;
constexpr int kWaypointList = 6, kManagementMode = 1;

std::wstring PackString(int id, const wchar_t* fallback) {
  wchar_t buffer[64] = {};
  return CReskeeper::Instance()->RequestString(id, buffer, 64) > 0 ? std::wstring(buffer) : std::wstring(fallback);
}

}  // namespace

// Slot 0 is a placeholder: OpenEntry handles index 0 before it reads this table.
const int CMainMenuWnd::kTargets[kEntries] = {0, 6, 8, 12, 27, 45, 20, 17, 28};

CMainMenuWnd::CMainMenuWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type), m_pList(new CListCtrl()), m_pStatus(new CStatusBarCtrl()) {
  // wcsncpy writes no terminator when the source fills the whole count, hence the explicit zero in
  // the last cell below.
  wcsncpy(GetTitle(), PackString(1167, L"主菜单").c_str(), kTitleChars - 1);
  GetTitle()[kTitleChars - 1] = 0;
}

CMainMenuWnd::~CMainMenuWnd() {
  // Both controls leave the container before they are deleted, since their widget IDs are read
  // from the live objects.
  DeleteControl(m_pStatus->GetWidgetID());
  DeleteControl(m_pList->GetWidgetID());
  delete m_pList;
  delete m_pStatus;
  // Bitmaps are requested only in Create, so a window that never got through it has none to give
  // back.
  if (!m_bCreated) return;
  CReskeeper* keeper = CReskeeper::Instance();
  keeper->ReleaseBmp(kActiveBmp);
  for (int id : kIcons) keeper->ReleaseBmp(id);
}

int CMainMenuWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  if (!m_pList->Create(this, RECT{1, 26, 240, 320})) return 0;
  m_pList->SetLayout(3, 3);
  CReskeeper* keeper = CReskeeper::Instance();
  // Requested once and shared by all the items, which is why the destructor releases it once,
  // outside its loop.
  HBITMAP active = keeper->RequestBmp(kActiveBmp);
  for (int i = 0; i < kEntries; ++i) {
    auto* item = new CIconItemCtrl();
    // 92 high: the grid's spare rows keep the bottom captions off the
    // screen's edge.
    item->Create(m_pList, RECT{0, 0, 78, 92});
    item->SetBitmaps(keeper->RequestBmp(kIcons[i]), active, nullptr);
    // String and bitmap numbers overlap but go to different calls: entry 2 has caption string 104
    // and bitmap 112.
    item->SetText(PackString(kFirstCaption + i, kCaptions[i]).c_str());
    // The items stand almost edge to edge; their captions keep apart.
    item->SetCaptionMargin(3);
    item->SetStateEnable(1);
    item->SetStateVisable(1);
    m_pList->AddItem(item);
  }
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  AddControl(m_pList);
  m_pStatus->Create(this, RECT{0, 0, 240, 26});
  m_pStatus->SetStateVisable(1);
  AddControl(m_pStatus);
  SetActiveControl(m_pList, 0);
  m_bCreated = 1;
  return 1;
}

void CMainMenuWnd::OpenEntry(int index) {
  if (index < 0 || index >= kEntries) return;
  if (index == 0) {
    CAppMainFrame::MarkWaypoint();
    return;
  }
  // Only entry 1 (target 6) comes here. The list gets its mode before the switch below; if OpenWnd
  // returns null, the switch is still made.
  if (kTargets[index] == kWaypointList) {
    if (CBaseWnd* list = OpenWnd(kWaypointList, false)) list->SetWndMode(kManagementMode);
  }
  SwitchToWnd(kTargets[index], true);
}

int CMainMenuWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_ITEM_CHOSEN) {
    OpenEntry(m_pList->GetCurIndex());
    return 1;
  }
  const bool tick = msg->code == NM_TIMER && (msg->p1 == UM_APP_TICK_ID || msg->p2 == UM_APP_TICK_ID);
  // A repaint request counts only when this window is its sender; others go on to the base class.
  if (tick || (msg->code == kRepaintBar && msg->sender == GetWidgetID())) {
    m_pStatus->Invalidate(1);
    return 1;
  }
  return CUWnd::OnNotify(msg);
}
