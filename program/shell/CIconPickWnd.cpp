/*
 * CIconPickWnd.cpp — see CIconPickWnd.h.
 */
#include "CIconPickWnd.h"

#include <cstdint>

#include "CIconManage.h"
#include "CImageItemCtrl.h"
#include "CReskeeper.h"
#include "ListCtrl.h"
#include "PopupMenu.h"
#include "Text.h"

namespace {

// Fills a grid with the icons of one group and reports the one the user chooses. Create,
// SelectIcon and the menu command all go through Fill, which rebuilds the list and exchanges the
// held bitmaps. A list index is also the icon's index within m_nGroup, and OnNotify turns that
// pair back into a resource icon id.
constexpr int kItemNormal = 328, kItemActive = 329, kTitleBack = 119;
const wchar_t* const kTitles[CIconPickWnd::kGroups] = {L"交通", L"符号", L"兴趣点", L"户外",
                                                       L"航海", L"助航", L"标识", L"城市点"};

std::wstring GroupTitle(int group) {
  wchar_t buffer[64] = {};
  // The built-in title is used when the resource pack yields no text.
  return CReskeeper::Instance()->RequestString(CIconPickWnd::kGroupTitles[group], buffer, 64) > 0
             ? std::wstring(buffer)
             : std::wstring(kTitles[group]);
}

}  // namespace

// In the same group order as kTitles. The ids must differ from one another, since OnMenuCommand
// finds the group by them.
const int CIconPickWnd::kGroupTitles[kGroups] = {330, 1299, 1258, 1298, 1297, 1263, 1259, 1257};

CIconPickWnd::CIconPickWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type), m_pList(new CListCtrl()), m_pTitle(new CText()) {}

CIconPickWnd::~CIconPickWnd() {
  DeleteControl(m_pTitle->GetWidgetID());
  DeleteControl(m_pList->GetWidgetID());
  delete m_pList;  // its items first: they draw with the bitmaps below
  delete m_pTitle;
  DropIcons();
  CReskeeper* keeper = CReskeeper::Instance();
  if (m_normal) keeper->ReleaseBmp(kItemNormal);
  if (m_active) keeper->ReleaseBmp(kItemActive);
  if (m_titleBack) keeper->ReleaseBmp(kTitleBack);
}

void CIconPickWnd::DropIcons() {
  // m_held has one entry per granted request, so requests and releases balance even if an id
  // occurs twice.
  for (int id : m_held) CReskeeper::Instance()->ReleaseBmp(id);
  m_held.clear();
}

int CIconPickWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  RECT r;
  GetRect(r);
  CReskeeper* keeper = CReskeeper::Instance();
  m_normal = keeper->RequestBmp(kItemNormal);
  m_active = keeper->RequestBmp(kItemActive);
  m_titleBack = keeper->RequestBmp(kTitleBack);
  m_pTitle->Create(this, RECT{r.left, r.top, r.right, r.top + 26});
  m_pTitle->SetStyle(STYLE_TEXT_FLAGS, 9);
  m_pTitle->SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);
  if (m_titleBack) m_pTitle->SetBackBMP(m_titleBack, nullptr);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);
  // The grid ends at the screen's bottom.
  m_pList->Create(this, RECT{1, 26, 240, 320});
  m_pList->SetLayout(7, 7);
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  AddControl(m_pList);
  SetActiveControl(m_pList, 0);
  // Comes last because Fill needs both controls and the item bitmaps.
  Fill(m_nGroup, 0);
  return 1;
}

void CIconPickWnd::Fill(int group, int selected) {
  m_nGroup = group;
  m_pList->RemoveAll();
  // Only after RemoveAll, since the list's items draw with these bitmaps.
  DropIcons();
  m_pTitle->SetTitle(GroupTitle(group).c_str());
  CIconManage* icons = CIconManage::Instance();
  CReskeeper* keeper = CReskeeper::Instance();
  for (int i = 0, n = icons->GetIconCnt(group); i < n; ++i) {
    auto* item = new CImageItemCtrl();
    item->Create(m_pList, RECT{0, 0, 34, 34});
    item->SetBackBMP(m_normal, m_active);
    const int id = icons->GetResIconIDByIndex(group, i);
    // An icon without a bitmap still gets its item; leaving it out would shift the later indices
    // and OnNotify would report the wrong id.
    if (HBITMAP bmp = keeper->RequestBmp(id)) {
      m_held.push_back(id);
      item->SetStyle(STYLE_BUTTON_ICON, reinterpret_cast<uintptr_t>(bmp));
    }
    item->SetStateEnable(1);
    item->SetStateVisable(1);
    m_pList->AddItem(item);
  }
  m_pList->SetCurIndex(selected);
  Invalidate(1);
}

// Call it after Create, which refills the grid with the first icon selected.
void CIconPickWnd::SelectIcon(int resourceIconId) {
  int group = 0, index = 0;
  if (!CIconManage::Instance()->GetIndexByResouseID(resourceIconId, group, index)) group = index = 0;
  Fill(group, index);
}

int CIconPickWnd::CreateMenu() {
  MenuItem items[kGroups];
  for (int g = 0; g < kGroups; ++g) items[g] = MenuItem{nullptr, GroupTitle(g), kGroupTitles[g], 0};
  SetMenuData(items, kGroups);
  return 1;
}

void CIconPickWnd::OnMenuCommand(unsigned int command) {
  // A command that matches no group reloads the current one, with its first icon selected.
  int group = m_nGroup;
  for (int g = 0; g < kGroups; ++g)
    if (static_cast<unsigned int>(kGroupTitles[g]) == command) group = g;
  Fill(group, 0);
}

int CIconPickWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_ITEM_CHOSEN) {
    m_nChosen = CIconManage::Instance()->GetResIconIDByIndex(m_nGroup, m_pList->GetCurIndex());
    // The pointer leads to a member, so the id outlives this call's locals; the choice is reported
    // before the request to close.
    NotifyParent(NM_ICON_CHOSEN, reinterpret_cast<uintptr_t>(&m_nChosen), 0);
    NotifyParent(NM_CLOSE_SCREEN, 0, 0);
    return 1;
  }
  return CUWnd::OnNotify(msg);
}
