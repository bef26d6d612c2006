/*
 * CPageOrderWnd.cpp — see CPageOrderWnd.h.
 */
#include "CPageOrderWnd.h"

#include <algorithm>
#include <utility>

#include "CMultiText.h"
#include "CReskeeper.h"
#include "PopupMenu.h"
#include "SettingsRestore.h"
#include "Text.h"
#include "platform/Window.h"

namespace {

// Presents the window manager's page list through one list control that shows either the pages in
// the cycle or those outside it, and edits the entries in place. A row number counts only pages of
// the current view, so NthEntry turns it into an index in the full list before an entry is
// touched. A chosen row arrives in OnNotify and a menu command in OnMenuCommand; both change flags
// or order first and then refill the list, because the rows are built anew from the entries.
constexpr int kTitle = 201, kCycleTitle = 175, kSelectTitle = 176, kAddRow = 174;
constexpr int kBmpBack = 548, kBmpThumb = 564, kBmpHighlight = 580;
constexpr unsigned long kTitleFlags = 9;
constexpr int kRowHeight = 23;

// Pages of these types cannot stay out of the cycle: Fill sets their flag again before it builds
// rows, and clearing the cycle skips them.
bool IsFixed(int type) { return type == WND_ID_MAIN || type == WND_ID_EPHEMERIS; }

// An empty page list counts as complete, so no add row is expected for it.
bool AllInCycle(const std::vector<CWndMng::Entry>& pages) {
  return std::all_of(pages.begin(), pages.end(), [](const CWndMng::Entry& e) { return e.inCycle == 1; });
}

// Index into the page list of the n-th entry whose in-cycle flag is flag.
int NthEntry(const std::vector<CWndMng::Entry>& pages, int n, int flag) {
  for (size_t i = 0; i < pages.size(); ++i) {
    // The counter drops only on entries with the wanted flag, since && stops early on the others.
    // With flags 1, 0, 1, 1, n = 2 and flag 1, it falls to 1 at index 0, to 0 at index 2, and
    // index 3 is returned. A negative n ends in -1.
    if (pages[i].inCycle == flag && n-- == 0) return static_cast<int>(i);
  }
  return -1;
}


}  // namespace

/* ---- CPageOrderList ---------------------------------------------------------- */

CPageOrderList::CPageOrderList() : m_addRow(SettingsString(kAddRow).substr(0, 32)) {
  CReskeeper* keeper = CReskeeper::Instance();
  if (!keeper) return;
  const std::pair<unsigned long, int> bitmaps[] = {
      {STYLE_BACK_BMP_ACTIVE, kBmpBack}, {STYLE_LIST_THUMB, kBmpThumb}, {STYLE_LIST_HIGHLIGHT, kBmpHighlight}};
  for (const auto& b : bitmaps) {
    SetStyle(b.first, reinterpret_cast<uintptr_t>(keeper->RequestBmp(b.second)));
    // Remembers each requested bitmap so that the destructor releases the same ones.
    m_bitmaps.push_back(b.second);
  }
  SetStyle(STYLE_LIST_ICON, 0);
  SetStyle(STYLE_LIST_ICON_SIZE, 30);
  SetStyle(STYLE_LIST_HEADER, 0);
}

CPageOrderList::~CPageOrderList() {
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (int id : m_bitmaps) keeper->ReleaseBmp(id);
}

// The current row is stored under the old mode, so this must happen before m_nMode changes and
// RemoveAll empties the list. The row kept for the new view is limited to the rows it now has: a
// kept row 6 with 5 rows left becomes row 4.
void CPageOrderList::Fill(std::vector<CWndMng::Entry>& pages, int mode) {
  (m_nMode == kCycle ? m_nCycleRow : m_nSelectionRow) = std::max(0, GetCurIndex());
  m_nMode = mode;
  RemoveAll(0);
  const int wanted = mode == kCycle ? 1 : 0;
  for (CWndMng::Entry& e : pages) {
    if (IsFixed(e.type)) e.inCycle = 1;
    if (e.inCycle == wanted && e.wnd && e.wnd->GetTitle()) AddItem(nullptr, e.wnd->GetTitle());
  }
  // The counts are equal only when each page got a row. With 8 pages and 6 of them shown, the add
  // row follows as row 6.
  if (mode == kCycle && GetItemCount() != static_cast<int>(pages.size())) AddItem(nullptr, m_addRow.c_str());
  const int rows = GetItemCount();
  if (rows > 0) SetCurIndex(std::min(mode == kCycle ? m_nCycleRow : m_nSelectionRow, rows - 1), 0);
}

/* ---- CPageOrderWnd ----------------------------------------------------------- */

CPageOrderWnd::CPageOrderWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
}

CPageOrderWnd::~CPageOrderWnd() {
  // The order is stored first, while the window is still whole.
  if (CWndMng* mng = Manager()) mng->SavePageOrder();
  // The widget identifiers are read from the controls, so all three are taken out of the window
  // before any is deleted.
  if (m_pList) DeleteControl(m_pList->GetWidgetID());
  if (m_pSubTitle) DeleteControl(m_pSubTitle->GetWidgetID());
  if (m_pTitleBar) DeleteControl(m_pTitleBar->GetWidgetID());
  delete m_pList;
  delete m_pSubTitle;
  delete m_pTitleBar;
  if (m_bCreated) ReleaseTitleBarBmp();
}

std::vector<CWndMng::Entry>* CPageOrderWnd::Pages() {
  CWndMng* mng = Manager();
  return mng ? &mng->GetPages() : nullptr;
}

int CPageOrderWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  m_bCreated = true;
  m_pTitleBar = new CMultiText();
  CreateTitleBar(this, m_pTitleBar, kCycleTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar);

  m_pSubTitle = new CText();
  m_pSubTitle->SetStyle(STYLE_TEXT_FLAGS, kTitleFlags);
  m_pSubTitle->Create(this, RECT{5, 26, 235, 52});
  m_pSubTitle->SetTitle(SettingsString(kCycleTitle).c_str());
  m_pSubTitle->SetStateVisable(1);
  AddControl(m_pSubTitle);

  m_pList = new CPageOrderList();
  const RECT area{6, 49, rect.right - 8, rect.bottom - 10};
  // The area runs from 49 to bottom - 10, which leaves bottom - 59 for rows. A bottom of 320 gives
  // 261 / 23 = 11 full rows.
  m_pList->SetPageRows((rect.bottom - 59) / kRowHeight);
  m_pList->Create(this, area);
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  AddControl(m_pList);
  EndUpdateControls();
  SetActiveControl(m_pList, 0);
  if (auto* pages = Pages()) m_pList->Fill(*pages, CPageOrderList::kCycle);
  return 1;
}

// Changes rows and subtitle together, so that the heading always names the view on screen.
void CPageOrderWnd::ShowView(int mode) {
  if (auto* pages = Pages()) m_pList->Fill(*pages, mode);
  m_pSubTitle->SetTitle(SettingsString(mode == CPageOrderList::kCycle ? kCycleTitle : kSelectTitle).c_str());
  Invalidate(1);
}

bool CPageOrderWnd::OnAddRow() {
  auto* pages = Pages();
  // The AllInCycle test matters because a full cycle has no add row; without it the last page
  // would be taken for one.
  return m_pList && pages && m_pList->GetMode() == CPageOrderList::kCycle && !AllInCycle(*pages) &&
         m_pList->GetCurIndex() == m_pList->GetItemCount() - 1;
}

int CPageOrderWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg || msg->code != NM_ITEM_CHOSEN) return CUWnd::OnNotify(msg);
  auto* pages = Pages();
  if (!m_pList || !pages) return 1;
  if (m_pList->GetMode() == CPageOrderList::kSelection) {
    // Only pages out of the cycle are counted here. With flags 1, 0, 1, 0, row 1 means index 3.
    const int at = NthEntry(*pages, m_pList->GetCurIndex(), 0);
    if (at >= 0) (*pages)[static_cast<size_t>(at)].inCycle = 1;
    ShowView(CPageOrderList::kCycle);
  } else if (OnAddRow()) {
    ShowView(CPageOrderList::kSelection);
  }
  return 1;
}

int CPageOrderWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // F3 is taken only in the selection view; in the cycle view it goes on to the base window.
  if (m_pList && m_pList->GetMode() == CPageOrderList::kSelection && message == WM_KEYUP && wParam == VK_F3) {
    ShowView(CPageOrderList::kCycle);
    return 1;
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

std::vector<int> CPageOrderWnd::MenuDisabled() {
  // The flags follow the command order from kMoveUp. The last two, clear all and factory, stay 0
  // whenever the list and the pages exist.
  std::vector<int> off(6, 0);
  auto* pages = Pages();
  if (!m_pList || !pages) return std::vector<int>(6, 1);
  const int row = m_pList->GetCurIndex(), last = m_pList->GetItemCount() - 1;
  const bool addRow = OnAddRow();
  const int at = NthEntry(*pages, row, 1);
  const bool fixed = at >= 0 && IsFixed((*pages)[static_cast<size_t>(at)].type);
  const bool othersInCycle = std::any_of(pages->begin(), pages->end(),
                                         [](const CWndMng::Entry& e) { return e.inCycle == 1 && !IsFixed(e.type); });
  off[0] = row == 0 || addRow;
  off[1] = row == last || addRow;
  // Removing is off for a fixed page, for the add row, and when only fixed pages are left in the
  // cycle.
  off[2] = fixed || !othersInCycle || addRow;
  off[3] = AllInCycle(*pages);
  return off;
}

int CPageOrderWnd::CreateMenu() {
  if (!m_pList || m_pList->GetMode() != CPageOrderList::kCycle) return 0;
  const std::vector<int> off = MenuDisabled();
  std::vector<MenuItem> items;
  // One number serves as string identifier and command: kMoveUp + i runs from 168 to 173, so the
  // enum values must stay consecutive and in menu order.
  for (int i = 0; i < 6; ++i) items.push_back(MenuItem{nullptr, SettingsString(kMoveUp + i), kMoveUp + i, off[static_cast<size_t>(i)]});
  SetMenuData(items.data(), static_cast<int>(items.size()));
  Invalidate(1);
  return 1;
}

void CPageOrderWnd::OnMenuCommand(unsigned int command) {
  auto* pages = Pages();
  if (!m_pList || !pages || m_pList->GetMode() != CPageOrderList::kCycle) return;
  std::vector<CWndMng::Entry>& list = *pages;
  const int row = m_pList->GetCurIndex();
  const int at = NthEntry(list, row, 1);
  int select = -1;
  switch (static_cast<int>(command)) {
    case kMoveUp: {
      // The neighbour is the previous page in the cycle, not the previous entry. With A in, B out
      // and C in, moving C up swaps indexes 2 and 0 and leaves B between them. On row 0 there is
      // no neighbour, and the command ends without a refill or a save.
      const int before = row >= 1 ? NthEntry(list, row - 1, 1) : -1;
      if (at < 0 || before < 0) return;
      std::swap(list[static_cast<size_t>(at)], list[static_cast<size_t>(before)]);
      select = row - 1;
      break;
    }
    case kMoveDown: {
      const int after = NthEntry(list, row + 1, 1);
      if (at >= 0 && after >= 0) std::swap(list[static_cast<size_t>(at)], list[static_cast<size_t>(after)]);
      select = row + 1;
      break;
    }
    case kDelete:
      // If this hits a fixed page, the Fill below puts it back before the order is stored.
      if (at >= 0) list[static_cast<size_t>(at)].inCycle = 0;
      break;
    case kAddAll:
      for (CWndMng::Entry& e : list) e.inCycle = 1;
      break;
    case kClearAll:
      for (CWndMng::Entry& e : list)
        if (!IsFixed(e.type)) e.inCycle = 0;
      break;
    case kFactory:
      ResetPageCycle(list);
      break;
    default:
      return;
  }
  m_pList->Fill(list, CPageOrderList::kCycle);
  // Fill restores the old row number, so the highlight has to be moved after it to follow the
  // page. Commands that leave select at -1 keep the row chosen by Fill.
  if (select >= 0 && select < m_pList->GetItemCount()) m_pList->SetCurIndex(select, 0);
  m_pList->Invalidate(1);
  if (CWndMng* mng = Manager()) mng->SavePageOrder();
}
