/*
 * CPoiSearchWnd.cpp — see CPoiSearchWnd.h.
 */
#include "CPoiSearchWnd.h"

#include "CGpsDataHub.h"
#include "CMainGroup.h"
#include "CMapBrowseWnd.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CQueryProxy.h"
#include "CQuickSpellWnd.h"
#include "CReskeeper.h"
#include "CResultListCtrl.h"
#include "CSearchMenuWnd.h"
#include "ControlContainer.h"
#include "PopupMenu.h"
#include "SearchDetail.h"
#include "SearchRows.h"
#include "UApplication.h"

// Both coordinates at zero mean that no reference point was picked, so the pair doubles as the
// "use the current position" mark.
sde::ST_GEO_PTXY g_searchRefPt = {0, 0};
// Atomic because the GUI thread writes it while the search thread reads it in SearchCallback.
std::atomic<CPoiSearchWnd*> g_pPoiSearchWnd{nullptr};

namespace {

// Two ids occur twice: 581 is both strip and field, 580 both highlight and active field. Create
// requests and the destructor releases by name, so each of the two is requested twice and released
// twice; keep both lists the same length.
constexpr int kBmpListBack = 548, kBmpThumb = 564, kBmpStrip = 581, kBmpHighlight = 580, kBmpTrack = 574,
              kBmpButton = 585, kBmpField = 581, kBmpFieldActive = 580;
// The title string is the category plus 374, so category 1 shows string 375.
constexpr int kStrFind = 332, kStrInitials = 797, kFirstCategoryString = 374;
constexpr int kPageRows = 8;
constexpr int kAllLayers = 0;

// The buffer starts zeroed, so an id that fills nothing in gives an empty string rather than stray
// characters.
std::wstring PackText(int id) {
  wchar_t buffer[64] = {};
  CReskeeper::Instance()->RequestString(id, buffer, 64);
  return buffer;
}

// One nonzero coordinate is enough: (5, 0) counts as set, only (0, 0) does not.
bool IsReferenceSet() { return g_searchRefPt.x != 0 || g_searchRefPt.y != 0; }

}  // namespace

void ApplySearchReference() {
  sde::ST_GEO_PTXY point = g_searchRefPt;
  // The hub is asked only when no point was picked. If it has no position, the point is put back
  // to (0, 0), whatever the failed call left in it.
  if (!IsReferenceSet() && !CGpsDataHub::Instance()->GetPosition(point)) point = sde::ST_GEO_PTXY{0, 0};
  CQueryProxy::SetQueryNearPt(point);
}

CPoiSearchWnd::CPoiSearchWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_nCategory(1),
      m_pTitle(new CMultiText()),
      m_pList(new CResultListCtrl()),
      m_pSearchBtn(new CButton()),
      m_pName(new CNameInputBtn()),
      m_pInitialsBtn(new CButton()) {
  // Any parent other than the search menu leaves the category at 1.
  if (auto* menu = dynamic_cast<CSearchMenuWnd*>(parent)) m_nCategory = menu->GetChosen();
  g_pPoiSearchWnd.store(this);
  // Without a main group the proxy stays null. The screen still works then, but RunSearch and
  // OnSearchProgress return early and a chosen row opens nothing.
  if (CMainGroup* group = CMainGroup::GetMainGroup()) m_pProxy = group->CreateQueryProxy();
}

CPoiSearchWnd::~CPoiSearchWnd() {
  // The query goes first: releasing waits for the task's thread, so no
  // callback can still see this screen once the pointer is cleared.
  if (m_pProxy) {
    // This has to come before DestroyQueryProxy, while the pointer is still valid.
    CQuickSpellWnd::ForgetProxy(m_pProxy);  // a quick-spell screen still open borrows it
    m_pProxy->ReleaseQuery();
    if (CMainGroup* group = CMainGroup::GetMainGroup()) group->DestroyQueryProxy(m_pProxy);
    m_pProxy = nullptr;
  }
  CPoiSearchWnd* self = this;
  // Clears the pointer only if it still names this screen, so a second screen that registered
  // itself in the meantime keeps its entry.
  g_pPoiSearchWnd.compare_exchange_strong(self, nullptr);
  // The controls are taken out of the container by widget id before they are deleted, since the id
  // is read from the living control.
  for (CControl* c : {static_cast<CControl*>(m_pList), static_cast<CControl*>(m_pInitialsBtn),
                      static_cast<CControl*>(m_pName), static_cast<CControl*>(m_pSearchBtn),
                      static_cast<CControl*>(m_pTitle)})
    DeleteControl(c->GetWidgetID());
  delete m_pList;
  delete m_pInitialsBtn;
  delete m_pName;
  delete m_pSearchBtn;
  delete m_pTitle;
  // The bitmaps are requested in Create, so a screen that was constructed but never created has
  // none to release.
  if (!m_bCreated) return;
  ReleaseTitleBarBmp();
  CReskeeper* keeper = CReskeeper::Instance();
  for (int id :
       {kBmpListBack, kBmpThumb, kBmpStrip, kBmpHighlight, kBmpTrack, kBmpButton, kBmpField, kBmpFieldActive})
    keeper->ReleaseBmp(id);
}

int CPoiSearchWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP listBack = keeper->RequestBmp(kBmpListBack), thumb = keeper->RequestBmp(kBmpThumb),
          strip = keeper->RequestBmp(kBmpStrip), highlight = keeper->RequestBmp(kBmpHighlight),
          track = keeper->RequestBmp(kBmpTrack), button = keeper->RequestBmp(kBmpButton),
          field = keeper->RequestBmp(kBmpField), fieldActive = keeper->RequestBmp(kBmpFieldActive);
  // Set once the bitmaps are requested; from here on the destructor has to release them.
  m_bCreated = 1;

  CreateTitleBar(this, m_pTitle, m_nCategory + kFirstCategoryString);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);

  m_pName->Create(this, RECT{5, 37, 185, 67});
  m_pName->SetBackBMP(field, fieldActive);
  m_pName->SetStateVisable(1);
  m_pName->SetStorFocus(1);
  m_pName->SetTabOrder(0, 0);
  AddControl(m_pName);

  m_pSearchBtn->Create(this, RECT{189, 37, 234, 67});
  m_pSearchBtn->SetTitle(PackText(kStrFind).c_str());
  m_pSearchBtn->SetBackBMP(button, fieldActive);
  m_pSearchBtn->SetStateVisable(1);
  m_pSearchBtn->SetStorFocus(1);
  m_pSearchBtn->SetTabOrder(0, 1);
  AddControl(m_pSearchBtn);

  m_pInitialsBtn->Create(this, RECT{5, 72, 85, 102});
  m_pInitialsBtn->SetTitle(PackText(kStrInitials).c_str());
  m_pInitialsBtn->SetBackBMP(button, fieldActive);
  m_pInitialsBtn->SetStateVisable(1);
  m_pInitialsBtn->SetStorFocus(1);
  m_pInitialsBtn->SetTabOrder(1, 0);
  AddControl(m_pInitialsBtn);

  m_pList->Create(this, RECT{5, 107, 235, 312});
  m_pList->SetMode(0);
  m_pList->SetPageRows(kPageRows);
  m_pList->SetDone(1);
  m_pList->SetBitmap(CResultListCtrl::BMP_BACK, listBack);
  m_pList->SetBitmap(CResultListCtrl::BMP_TRACK, track);
  m_pList->SetBitmap(CResultListCtrl::BMP_THUMB, thumb);
  m_pList->SetBitmap(CResultListCtrl::BMP_BUTTONS, strip);
  m_pList->SetBitmap(CResultListCtrl::BMP_BAR, highlight);
  m_pList->SetBitmap(CResultListCtrl::BMP_BAR_FIRST, highlight);
  m_pList->SetBitmap(CResultListCtrl::BMP_BAR_LAST, highlight);
  m_pList->SetStateVisable(1);
  // The empty list cannot take the focus. OnSearchProgress enables it when rows arrive, and until
  // then the initials button is the active control.
  m_pList->SetStorFocus(0);
  m_pList->SetTabOrder(2, 0);
  AddControl(m_pList);
  EndUpdateControls();
  SetActiveControl(m_pInitialsBtn, 0);
  return 1;
}

void CPoiSearchWnd::OnShow(unsigned long flags) {
  CBaseWnd::OnShow(flags);
  // With no point picked the manager keeps the point it has; ApplySearchReference settles it when
  // a search starts.
  if (IsReferenceSet()) CQueryProxy::SetQueryNearPt(g_searchRefPt);
}

void CPoiSearchWnd::Repaint() {
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

void CPoiSearchWnd::SearchCallback(uint32_t, uint32_t status) {
  // The pointer is only tested for null and never followed, because the screen belongs to the GUI
  // thread. Status values above 1 are dropped.
  if (!g_pPoiSearchWnd.load()) return;
  if (status > 1) return;
  if (IUMainFrame* frame = GetMainFrame()) frame->PostUMessage(UM_SEARCH_PROGRESS, 0, status);
}

void CPoiSearchWnd::RunSearch(const std::wstring& text, int kind) {
  ApplySearchReference();
  // Kept for Describe, and read back after ApplySearchReference so that it is the point this
  // search really uses.
  m_lastNear = CQueryProxy::GetQueryNearPt();
  if (!m_pProxy) return;
  // The former query is released before the page state is reset and the new one starts, so the
  // proxy runs one query at a time and counting begins again at 0.
  m_pProxy->ReleaseQuery();
  m_bPageSeen = false;
  m_nRead = 0;
  m_pList->SetDone(0);
  if (m_pList->GetCount() > 0) {
    m_pList->RemoveAll();
    Repaint();  // the list's skin is blended: the screen redraws under it
  }
  if (kind == kByInitials)
    m_pProxy->QueryForQuickSpell3(&SearchCallback, text.c_str(), kAllLayers, 0, kPageSize);
  else
    m_pProxy->QueryForAllPOI(&SearchCallback, text.c_str(), kPageSize);
}

void CPoiSearchWnd::AppendRow(int index) {
  // The index is the proxy's, not the list's; a null result adds no row.
  sde::IQueryResultObject* result = m_pProxy->GetQueryResultFromIdx(index);
  if (!result) return;
  auto* row = new CResultRow();
  BuildResultRow(result, row);
  m_pList->AddRow(row);
}

void CPoiSearchWnd::OnSearchProgress(int status) {
  if (!m_pProxy) return;
  if (status == 0) {
    // Marks the first page as seen, so a page arriving after this would append below the row added
    // here.
    m_bPageSeen = true;
    m_pList->SetDone(1);
    m_pList->RemoveAll();
    AddDamagedSearchRow(m_pList);
    m_pList->SetStorFocus(0);
    // The list has just lost its right to the focus, so the focus moves to the initials button if
    // the list held it.
    if (GetActiveControl() == m_pList) SetActiveControl(m_pInitialsBtn, 1);
    Repaint();  // the list's skin is blended: the screen redraws under it
    return;
  }
  const int count = m_pProxy->GetQueryResultCnt();
  // The result count is cumulative. If the first page brings 50 and the next message finds 70,
  // m_nRead is 50 and only indexes 50 to 69 are added.
  if (m_bPageSeen) {
    // Later pages only append; rows skipped for a null result are not
    // counted, so the proxy's index goes on from the last one read.
    for (int i = m_nRead; i < count; ++i) AppendRow(i);
  } else {
    m_bPageSeen = true;
    m_pList->SetDone(1);
    m_pList->RemoveAll();
    for (int i = 0; i < count; ++i) AppendRow(i);
    if (count == 0) {
      m_pList->SetStorFocus(0);
    } else {
      m_pList->SetStorFocus(1);
      // The first page selects its top row and moves the focus to the list; later pages leave
      // selection and focus alone, so the user is not interrupted while scrolling.
      m_pList->SetCurrent(0);
      SetActiveControl(m_pList, 1);
      m_pList->SetStateActive(1);
    }
  }
  m_nRead = count;
  Repaint();
}

int CPoiSearchWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_SEARCH_PROGRESS) {
    // Any nonzero lParam counts as a page.
    OnSearchProgress(lParam == 0 ? 0 : 1);
    return 1;
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

int CPoiSearchWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  switch (msg->code) {
    case NM_BUTTON_PRESSED:
      if (msg->sender == m_pSearchBtn->GetWidgetID()) {
        const std::wstring text = m_pName->GetText();
        // An empty name starts no search and keeps the last text, but the press still counts as
        // handled.
        if (!text.empty()) {
          RunSearch(text, kByName);
          Repaint();  // the list's skin is blended: the screen redraws under it
          // Text and kind are stored together, so that a changed reference point can repeat the
          // same search.
          m_lastText = text;
          m_nLastKind = kByName;
        }
        return 1;
      }
      if (msg->sender == m_pInitialsBtn->GetWidgetID()) {
        // The proxy and category code are handed over before the switch, so the quick-spell screen
        // has them when it appears. It borrows the proxy; this screen stays the owner.
        if (auto* spell = dynamic_cast<CQuickSpellWnd*>(OpenWnd(kQuickSpellType, false))) {
          spell->SetProxy(m_pProxy);
          spell->SetCategoryCode(0);
        }
        SwitchToWnd(kQuickSpellType, true);
        return 1;
      }
      break;
    case NM_LIST_CHOSEN:
      if (msg->sender == m_pList->GetWidgetID()) {
        if (m_pProxy && m_pProxy->GetQueryResultCnt() > 0)
          OpenSearchDetail(this, m_nCategory, m_pProxy->GetQueryResultFromIdx(m_pList->GetSelected()));
        return 1;
      }
      break;
    case CMapBrowseWnd::kPickedPoint:
      // The coordinates travel in unsigned message fields. Narrowing to 32 bits and then to signed
      // restores negative values: 0xFFFFFFFF becomes -1.
      g_searchRefPt = sde::ST_GEO_PTXY{static_cast<int32_t>(static_cast<uint32_t>(msg->p1)),
                                       static_cast<int32_t>(static_cast<uint32_t>(msg->p2))};
      if (!m_lastText.empty()) RunSearch(m_lastText, m_nLastKind);
      m_pList->RemoveAll();
      Repaint();  // the list's skin is blended: the screen redraws under it
      return 1;
    case NM_INITIALS_CHOSEN: {
      const wchar_t* initials = reinterpret_cast<const wchar_t*>(msg->p2);
      if (initials && initials[0]) {
        // Copied before the quick-spell screen is hidden below, so the search and m_lastText do
        // not depend on the sender's buffer.
        const std::wstring text = initials;
        RunSearch(text, kByInitials);
        m_pList->RemoveAll();
        m_lastText = text;
        m_nLastKind = kByInitials;
      }
      HideChildWnd(reinterpret_cast<CUWnd*>(msg->p1));
      Repaint();
      return 1;
    }
    default:
      break;
  }
  return CUWnd::OnNotify(msg);
}

int CPoiSearchWnd::CreateMenu() {
  // Each command id is also the id of its title string, hence the same constant twice.
  const MenuItem items[] = {{nullptr, PackText(kCmdChangeRef), kCmdChangeRef, 0},
                            {nullptr, PackText(kCmdResetRef), kCmdResetRef, 0}};
  SetMenuData(items, 2);
  return 1;
}

void CPoiSearchWnd::OnMenuCommand(unsigned int command) {
  if (command == kCmdChangeRef) {
    auto* map = dynamic_cast<CMapBrowseWnd*>(OpenWnd(kMapType, false));
    if (!map) return;
    map->CenterOnPosition(false);
    // The map reports the picked point to this screen as kPickedPoint, which OnNotify handles; the
    // client is set before the map is shown.
    map->SetPickClient(this);
    SwitchToWnd(kMapType, true);
    return;
  }
  if (command == kCmdResetRef) {
    // Back to the "not set" mark, so the repeated search takes the current position from the hub.
    g_searchRefPt = sde::ST_GEO_PTXY{0, 0};
    if (!m_lastText.empty()) RunSearch(m_lastText, m_nLastKind);
    m_pList->RemoveAll();
    Repaint();
  }
}
