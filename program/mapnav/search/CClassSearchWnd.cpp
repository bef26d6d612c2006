/*
 * CClassSearchWnd.cpp — see CClassSearchWnd.h.
 */
#include "search/CClassSearchWnd.h"

#include <algorithm>
#include <atomic>

#include "CMainGroup.h"
#include "DeleteQuestion.h"
#include "CMapBrowseWnd.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CQueryProxy.h"
#include "CReskeeper.h"
#include "CResultListCtrl.h"
#include "CUserPointData.h"
#include "CWndMng.h"
#include "ControlContainer.h"
#include "Messagebox.h"
#include "PopupMenu.h"
#include "UApplication.h"
#include "UserScreenKit.h"
#include "sde/IQueryResultObject.h"
#include "search/CPoiSearchWnd.h"
#include "search/CQuickSpellWnd.h"
#include "search/CSearchDetailWnd.h"
#include "search/CSearchMenuWnd.h"
#include "search/SearchAsk.h"
#include "search/SearchRows.h"

namespace {

// Shows the points of one category, or the stored history, in a list and opens the detail screen
// for a chosen row. The category fixes a class code, which RunSearch uses to pick the query; the
// search thread only posts a message, and OnSearchProgress then fills the list on the GUI thread.
// The first search starts once the window is shown, and a typed name, chosen initials or a changed
// reference point starts it again on the same proxy. The history category fills its list from the
// history manager instead and keeps m_records in step with the rows.
constexpr int kStrCategoryBase = 374, kStrSearch = 332, kStrInitials = 797, kStrHistoryTitle = 377;
constexpr int kBmpBack = 548, kBmpStrip = 581, kBmpBar = 580, kBmpThumb = 564, kBmpTrack = 574,
              kBmpButton = 585;
// The order matters: Create loads these into skin[] and then refers to them by position, so
// skin[2] is the bar and skin[5] the button.
const int kSkin[] = {kBmpBack, kBmpStrip, kBmpBar, kBmpThumb, kBmpTrack, kBmpButton};
constexpr int kQuickSpellWnd = 25;
constexpr uint32_t kPage = 50, kTownInitialsPage = 100;
constexpr int kHistoryRows = 50;
// The layer queries in RunSearch pass the length 3 separately, so it must change together with
// this array.
const uint8_t kExitLayers[] = {17, 18, 19};

// Set while a class search screen exists; read by the search thread.
std::atomic<CClassSearchWnd*> g_pClassSearchWnd{nullptr};

// Runs on the search thread, so it only checks that a screen exists and touches none of its
// members. A status other than 0 or 1 is dropped.
void SearchCallback(uint32_t, uint32_t status) {
  if (!g_pClassSearchWnd.load()) return;
  if (status != 0 && status != 1) return;
  if (IUMainFrame* frame = GetMainFrame()) frame->PostUMessage(CClassSearchWnd::kMsgSearch, 0, status);
}

// A search menu as parent overrides the fallback; a null parent or another window type fails the
// cast and leaves the fallback.
int MenuCategory(CUWnd* parent, int fallback) {
  auto* menu = dynamic_cast<CSearchMenuWnd*>(parent);
  return menu ? menu->GetChosen() : fallback;
}

}  // namespace

// Maps a menu category to the class its query needs, for instance 4 to 14. Towns and exits get
// codes that RunSearch sends to queries of their own, and 0 means there is no class to search.
uint8_t CClassSearchWnd::ClassCode(int category) {
  switch (category) {
    case 2:
      return kClassTowns;
    case 4:
      return 14;
    case 7:
      return 16;
    case 8:
      return kClassExits;
    case 9:
      return 20;
    case 10:
      return 13;
    case 11:
      return 21;
    case 12:
      return 22;
    case 13:
      return 19;
    case 14:
      return 15;
    case 15:
      return 18;
    case 16:
      return 12;
    case 17:
      return 17;
    case 18:
      return 25;
    default:
      return 0;
  }
}

// The class is computed from m_nCategory, so that member must be declared before m_nClass. The
// list is not made until Create, which is why other methods test it for null.
CClassSearchWnd::CClassSearchWnd(CUWnd* parent, int type, int category)
    : CBaseWnd(parent, type),
      m_nCategory(MenuCategory(parent, category)),
      m_nClass(ClassCode(m_nCategory)),
      m_pTitle(new CMultiText()),
      m_pSearch(new CButton()),
      m_pInitials(new CButton()),
      m_pName(new CNameInputBtn()) {
  g_pClassSearchWnd.store(this);
  m_pProxy = CMainGroup::GetMainGroup()->CreateQueryProxy();
}

CClassSearchWnd::~CClassSearchWnd() {
  // The query goes before the pointer: no callback of it runs afterwards.
  if (m_pProxy) {
    CQuickSpellWnd::ForgetProxy(m_pProxy);  // a quick-spell screen still open borrows it
    m_pProxy->ReleaseQuery();
    CMainGroup::GetMainGroup()->DestroyQueryProxy(m_pProxy);
    m_pProxy = nullptr;
  }
  CClassSearchWnd* self = this;
  // Clears the pointer only if it still names this screen, so a newer one that has registered
  // itself is left alone.
  g_pClassSearchWnd.compare_exchange_strong(self, nullptr);
  // The list is null if Create never ran; the loop skips it and deleting a null pointer does
  // nothing.
  CControl* controls[] = {m_pTitle, m_pList, m_pSearch, m_pInitials, m_pName};
  for (CControl* c : controls)
    if (c) DeleteControl(c->GetWidgetID());
  for (CControl* c : controls) delete c;
  // Bitmaps and title bar were only requested in Create.
  if (!m_bCreated) return;
  for (int id : kSkin) CReskeeper::Instance()->ReleaseBmp(id);
  ReleaseTitleBarBmp();
}

// Builds the list and the input controls together. They overlap on screen, so the input controls
// start hidden and ShowList and ShowInput swap the two views.
int CClassSearchWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP skin[sizeof kSkin / sizeof kSkin[0]];
  for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i) skin[i] = keeper->RequestBmp(kSkin[i]);
  m_bCreated = true;
  const bool history = m_nCategory == kCategoryHistory;

  m_pList = new CResultListCtrl();
  m_pList->Create(this, RECT{5, 32, 235, 312});
  m_pList->SetMode(history ? 1 : 0);
  m_pList->SetPageRows(history ? 11 : 10);
  m_pList->SetBitmap(CResultListCtrl::BMP_BACK, skin[0]);
  // The history list goes without the button strip.
  if (!history) m_pList->SetBitmap(CResultListCtrl::BMP_BUTTONS, skin[1]);
  m_pList->SetBitmap(CResultListCtrl::BMP_BAR, skin[2]);
  m_pList->SetBitmap(CResultListCtrl::BMP_BAR_FIRST, skin[2]);
  m_pList->SetBitmap(CResultListCtrl::BMP_BAR_LAST, skin[2]);
  m_pList->SetBitmap(CResultListCtrl::BMP_TRACK, skin[4]);
  m_pList->SetBitmap(CResultListCtrl::BMP_THUMB, skin[3]);
  m_pList->SetTabOrder(1, 0);
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  AddControl(m_pList);
  // History needs no query: the rows are read at once and the list is marked done, as no search
  // message will come to do it.
  if (history) {
    LoadHistory();
    m_pList->SetDone(1);
  }

  CreateTitleBar(this, m_pTitle, m_nCategory + kStrCategoryBase);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pName->Create(this, RECT{5, 32, 185, 62});
  m_pName->SetBackBMP(skin[1], skin[2]);
  m_pName->SetTabOrder(0, 0);
  AddControl(m_pName);
  userscreens::SetupButton(m_pSearch, this, RECT{189, 32, 234, 62}, kStrSearch, skin[5], skin[2]);
  m_pSearch->SetTabOrder(0, 1);
  AddControl(m_pSearch);
  userscreens::SetupButton(m_pInitials, this, RECT{5, 67, 85, 97}, kStrInitials, skin[5], skin[2]);
  m_pInitials->SetTabOrder(1, 0);
  AddControl(m_pInitials);
  for (CControl* c : {static_cast<CControl*>(m_pName), static_cast<CControl*>(m_pSearch),
                      static_cast<CControl*>(m_pInitials)}) {
    c->SetStateVisable(0);
    c->SetStorFocus(0);
  }
  EndUpdateControls();
  SetActiveControl(m_pList, 0);
  return 1;
}

// ---- The two views

void CClassSearchWnd::ShowList() {
  // Swaps visibility and focus only. It leaves m_bInputShown alone, so each caller clears the flag
  // itself.
  for (CControl* c : {static_cast<CControl*>(m_pName), static_cast<CControl*>(m_pSearch),
                      static_cast<CControl*>(m_pInitials)}) {
    c->SetStateVisable(0);
    c->SetStorFocus(0);
  }
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  SetActiveControl(m_pList, 0);
}

void CClassSearchWnd::ShowInput() {
  m_pList->SetStateVisable(0);
  m_pList->SetStorFocus(0);
  m_pName->SetStateVisable(1);
  m_pName->SetStorFocus(1);
  m_pSearch->SetStateVisable(1);
  m_pSearch->SetStorFocus(1);
  // For towns the initials button stays hidden, so the focus starts on the name field instead.
  const bool initials = m_nClass != kClassTowns;
  m_pInitials->SetStateVisable(initials ? 1 : 0);
  m_pInitials->SetStorFocus(initials ? 1 : 0);
  SetActiveControl(initials ? static_cast<CControl*>(m_pInitials) : static_cast<CControl*>(m_pName), 0);
  Invalidate(1);
  m_bInputShown = true;
}

bool CClassSearchWnd::MenuOpen() { return GetMenuWnd() != nullptr; }

// ---- Searching

void CClassSearchWnd::RunSearch(const std::wstring& text, int kind) {
  // A search started from the input view goes back to the list first, where its results will
  // appear.
  if (m_pList && !m_pList->GetStateVisable()) ShowList();
  m_bInputShown = false;
  ApplySearchReference();
  if (!m_pProxy) return;
  // One proxy serves every search of this screen, so the previous query is released before the
  // next starts.
  m_pProxy->ReleaseQuery();
  // Makes the next page replace the old rows instead of being added to them.
  m_bPageSeen = false;
  if (m_pList) m_pList->SetDone(0);
  const wchar_t* t = text.c_str();
  // Kind 1 matches the text as initials; other kinds match it as a name, and an empty name is what
  // the first search and a changed reference point pass.
  if (kind == 1) {
    if (m_nClass == 0) return;
    if (m_nClass == kClassExits)
      m_pProxy->QueryForQuickSpellFromLayers(SearchCallback, t, kExitLayers, 3, kPage);
    else if (m_nClass == kClassTowns)
      m_pProxy->QueryForQuickSpellFromTown(SearchCallback, t, kTownInitialsPage);
    else
      m_pProxy->QueryForQuickSpell3(SearchCallback, t, m_nClass, 0, kPage);
    return;
  }
  // Towns and exits have their own queries; the remaining classes share one that takes the class
  // code. With class 0 no query starts.
  if (m_nClass == kClassTowns)
    m_pProxy->QueryForTown(SearchCallback, t, 100, kPage);
  else if (m_nClass == kClassExits)
    m_pProxy->QueryForPOIFromLayers(SearchCallback, kExitLayers, t, 3, kPage);
  else if (m_nClass != 0)
    m_pProxy->QueryForPOIFromBigClass(SearchCallback, m_nClass, t, kPage);
}

// The new row is handed to the list and not freed here. An index without a result adds no row.
void CClassSearchWnd::AppendRow(int index) {
  sde::IQueryResultObject* result = m_pProxy->GetQueryResultFromIdx(index);
  if (!result) return;
  auto* row = new CResultRow();
  BuildResultRow(result, row);
  m_pList->AddRow(row);
}

void CClassSearchWnd::OnSearchProgress(LPARAM status) {
  if (!m_pList || !m_pProxy) return;
  // Status 0 empties the list and leaves at most the notice about a damaged search file. Focus is
  // taken away, as there is no result to choose.
  if (status == 0) {
    m_bPageSeen = true;
    m_pList->SetDone(1);
    m_pList->RemoveAll();
    AddDamagedSearchRow(m_pList);
    m_pList->SetStorFocus(0);
    if (!MenuOpen()) m_pList->Invalidate(1);
    return;
  }
  // The count covers the whole query so far, not just the new page.
  const int count = m_pProxy->GetQueryResultCnt();
  if (m_bPageSeen) {
    // Later pages only add what is missing: with 50 rows shown and a count of 100, results 50 to
    // 99 are appended.
    for (int i = m_pList->GetCount(); i < count; ++i) AppendRow(i);
  } else {
    m_bPageSeen = true;
    m_pList->SetDone(1);
    m_pList->RemoveAll();
    for (int i = 0; i < count; ++i) AppendRow(i);
    // An empty first page leaves the list without focus.
    m_pList->SetStorFocus(count > 0 ? 1 : 0);
  }
  // While a menu is open the rows are updated but no redraw is asked for.
  if (!MenuOpen()) Invalidate(1);
}

// Rebuilds rows and m_records together, so that a row number is also an index into m_records. The
// records are borrowed from the history manager, so this must run again whenever the manager
// replaces one.
void CClassSearchWnd::LoadHistory() {
  CUserHistoryManager* history = CMainGroup::GetMainGroup()->GetHistoryMng();
  if (!history || !m_pList) return;
  m_pList->RemoveAll();
  m_records.clear();
  std::vector<StUserWayPoint*> stored;
  history->GetList(stored);  // oldest first
  // Walks backwards to put the newest first and stops at 50: of 60 stored records, the 60th down
  // to the 11th are shown.
  for (auto it = stored.rbegin(); it != stored.rend() && static_cast<int>(m_records.size()) < kHistoryRows;
       ++it)
    m_records.push_back(*it);
  for (StUserWayPoint* record : m_records) {
    auto* row = new CResultRow();
    BuildHistoryRow(record, row);
    m_pList->AddRow(row);
  }
}

// ---- Messages

void CClassSearchWnd::OnShow(unsigned long how) {
  CBaseWnd::OnShow(how);
  // {0, 0} stands for no picked point, and the query point is then left as it is.
  if (g_searchRefPt.x != 0 || g_searchRefPt.y != 0) CQueryProxy::SetQueryNearPt(g_searchRefPt);
}

void CClassSearchWnd::OnFinishShowWnd() {
  // The first search waits until the window is shown and runs without a name. History was already
  // loaded in Create.
  if (m_nCategory != kCategoryHistory) RunSearch(std::wstring(), 0);
}

int CClassSearchWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (int r = CUBaseWin::MessageDispatch(message, wParam, lParam)) return r;
  // F3 leaves the input view without searching, so the list comes back with the rows it had.
  if (m_bInputShown && message == WM_KEYUP && wParam == VK_F3) {
    ShowList();
    Invalidate(1);
    m_bInputShown = false;
    return 1;
  }
  if (message == kMsgSearch) {
    OnSearchProgress(lParam);
    return 1;
  }
  return 0;
}

void CClassSearchWnd::OpenDetail() {
  const int row = m_pList->GetSelected();
  if (m_nCategory == kCategoryHistory) {
    // Rejects an empty history and a selection outside the records.
    if (m_records.empty() || row < 0 || row >= static_cast<int>(m_records.size())) return;
    StUserWayPoint* record = m_records[static_cast<size_t>(row)];
    auto* detail = dynamic_cast<CSearchDetailWnd*>(OpenWnd(CSearchDetailWnd::kType, false));
    if (detail) detail->SetRecord(m_nCategory, record);
    SwitchToWnd(CSearchDetailWnd::kType, true);
    // The record becomes the newest: the list stores a copy and frees the
    // old one, so the detail screen gets the copy's address.
    CUserHistoryManager* history = CMainGroup::GetMainGroup()->GetHistoryMng();
    if (!history) return;
    // SetToTop takes the address of the local pointer so that it can put the copy's address there.
    // Until LoadHistory has run, m_records still holds the freed record.
    history->SetToTop(&record);
    LoadHistory();
    if (detail) detail->SetRecord(m_nCategory, record);
    return;
  }
  // A row can exist without results, such as the damaged-file notice; choosing it opens nothing.
  if (!m_pProxy || m_pProxy->GetQueryResultCnt() <= 0) return;
  sde::IQueryResultObject* result = m_pProxy->GetQueryResultFromIdx(row);
  if (!result) return;
  auto* detail = dynamic_cast<CSearchDetailWnd*>(OpenWnd(CSearchDetailWnd::kType, false));
  if (detail) detail->SetResult(m_nCategory, result);
  SwitchToWnd(CSearchDetailWnd::kType, true);
}

int CClassSearchWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pSearch->GetWidgetID()) {
    const std::wstring text = m_pName->GetText();
    // An empty name is ignored and the input view stays open.
    if (!text.empty()) {
      RunSearch(text, 0);
      // RunSearch leaves the old rows in place, so they are cleared here. New rows cannot be lost
      // this way: the callback only posts a message, which this thread handles after returning
      // from here.
      m_pList->RemoveAll();
      m_pList->Invalidate(1);
      m_bInputShown = false;
    }
    return 1;
  }
  if (msg->code == NM_BUTTON_PRESSED && msg->sender == m_pInitials->GetWidgetID()) {
    auto* spell = dynamic_cast<CQuickSpellWnd*>(OpenWnd(kQuickSpellWnd, false));
    if (spell) {
      spell->SetCategoryCode(m_nClass);
      // The quick-spell screen only borrows the proxy, which is why the destructor makes it forget
      // the pointer before the proxy is destroyed.
      spell->SetProxy(m_pProxy);
    }
    SwitchToWnd(kQuickSpellWnd, true);
    return 1;
  }
  if (msg->code == NM_LIST_CHOSEN && m_pList && msg->sender == m_pList->GetWidgetID()) {
    OpenDetail();
    return 1;
  }
  if (msg->code == CMapBrowseWnd::kPickedPoint) {
    // The map sends the picked point as two plain numbers. It is kept outside this object, so
    // OnShow finds it again.
    g_searchRefPt = sde::ST_GEO_PTXY{static_cast<int>(msg->p1), static_cast<int>(msg->p2)};
    RunSearch(std::wstring(), 0);
    m_pList->RemoveAll();
    m_pList->Invalidate(1);
    return 1;
  }
  if (msg->code == NM_INITIALS_CHOSEN) {
    const auto* text = reinterpret_cast<const wchar_t*>(msg->p2);
    // Missing or empty initials start no search, but the quick-spell window is hidden all the
    // same.
    if (text && *text) {
      RunSearch(text, 1);
      m_pList->RemoveAll();
      Invalidate(1);
      m_bInputShown = false;
    }
    HideChildWnd(reinterpret_cast<CUWnd*>(msg->p1));
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

// ---- Menu

std::vector<MenuItem> CClassSearchWnd::MenuItems() {
  std::vector<MenuItem> items;
  if (m_nCategory == kCategoryHistory) {
    // Becomes 1 when the history list is missing or has no rows, and both delete entries carry it.
    const int none = m_pList && m_pList->GetCount() > 0 ? 0 : 1;
    for (int id : {kCmdDeleteOne, kCmdDeleteAll})
      items.push_back(MenuItem{nullptr, userscreens::PackText(id), id, none});
  } else {
    for (int id : {kCmdByName, kCmdPickRef, kCmdRefHere})
      items.push_back(MenuItem{nullptr, userscreens::PackText(id), id, 0});
  }
  return items;
}

int CClassSearchWnd::CreateMenu() {
  const std::vector<MenuItem> items = MenuItems();
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

// Asks first and changes nothing unless the answer is OK. Deleting all covers the whole stored
// history, even beyond the 50 rows shown.
void CClassSearchWnd::DeleteRecords(bool all) {
  CUserHistoryManager* history = CMainGroup::GetMainGroup()->GetHistoryMng();
  if (!history || !m_pList) return;
  // The question names the record, or counts every stored one (the list
  // shows only the newest).
  std::wstring question;
  if (all) {
    std::vector<StUserWayPoint*> stored;
    history->GetList(stored);
    // GetList returns the oldest first, so back() is the newest record; an empty history passes an
    // empty name.
    question = deletequestion::DeleteAllQuestion(deletequestion::kDeleteHistory, static_cast<int>(stored.size()),
                                                  stored.empty() ? L"" : stored.back()->name);
  } else {
    const int row = m_pList->GetSelected();
    if (row < 0 || row >= static_cast<int>(m_records.size())) return;
    question = deletequestion::DeleteOneQuestion(deletequestion::kDeleteHistory,
                                                 m_records[static_cast<size_t>(row)]->name);
  }
  if (searchscreens::Ask(userscreens::PackText(kStrHistoryTitle), question, MB_BUTTON_OK | MB_BUTTON_CANCEL) !=
      MB_BUTTON_OK)
    return;
  if (all) {
    // Rows and borrowed pointers are dropped before DeleteAll, so nothing here refers to a record
    // that is gone.
    m_pList->RemoveAll();
    m_records.clear();
    history->DeleteAll();
  } else {
    // The selection is read and checked again after the question, so the index fits the list as it
    // is now.
    const int row = m_pList->GetSelected();
    if (row < 0 || row >= static_cast<int>(m_records.size())) return;
    // The list forgets the record even when the file cannot be written.
    history->Delete(m_records[static_cast<size_t>(row)]);
    // Record and row go together to keep the numbering aligned: after row 2 is deleted, the former
    // record 3 is number 2 in both.
    m_records.erase(m_records.begin() + row);
    m_pList->RemoveCurrent();
  }
  Invalidate(1);
}

void CClassSearchWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdDeleteOne:
      DeleteRecords(false);
      return;
    case kCmdDeleteAll:
      DeleteRecords(true);
      return;
    // The map window is told to report to this screen; the point arrives later in OnNotify as
    // kPickedPoint and starts the search there.
    case kCmdPickRef: {
      auto* map = dynamic_cast<CMapBrowseWnd*>(OpenWnd(WND_ID_MAP, false));
      if (map) {
        map->CenterOnPosition(false);
        map->SetPickClient(this);
      }
      SwitchToWnd(WND_ID_MAP, true);
      return;
    }
    case kCmdRefHere:
      // Drops the picked point by setting it to {0, 0}, the value OnShow treats as none, and then
      // searches again without a name.
      g_searchRefPt = sde::ST_GEO_PTXY{0, 0};
      RunSearch(std::wstring(), 0);
      m_pList->RemoveAll();
      Invalidate(1);
      return;
    case kCmdByName:
      ShowInput();
      return;
    default:
      return;
  }
}

void RegisterClassSearchWnd() {
  // No category is passed, so the constructor's default applies unless the parent is the search
  // menu.
  RegisterWndCreator(CClassSearchWnd::kType,
                     [](CUWnd* p, int type) -> CBaseWnd* { return new CClassSearchWnd(p, type); });
}
