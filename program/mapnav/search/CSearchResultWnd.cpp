/*
 * CSearchResultWnd.cpp — see CSearchResultWnd.h.
 */
#include "CSearchResultWnd.h"

#include "CMultiText.h"
#include "CQueryProxy.h"
#include "CReskeeper.h"
#include "CResultListCtrl.h"
#include "SearchDetail.h"
#include "SearchRows.h"

namespace {

// Lists the results held by a query proxy and passes on the one the user picks. Create copies the
// proxy's result pointers into m_results and adds one list row for each, so a row number also
// finds its result through GetRowResult. Short lists are filled at once, longer ones row by row
// through the row builder. OnNotify then either opens the detail screen or reports the pick to the
// parent, depending on m_nLevel.
constexpr int kBmpBack = 548, kBmpHighlight = 580, kBmpThumb = 564, kBmpTrack = 574;
constexpr int kPageRows = 11;
// The category names are strings category + 374.
constexpr int kFirstCategoryString = 374;
constexpr int kHouseNumberLevel = 3;

}  // namespace

CSearchResultWnd::CSearchResultWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type), m_pTitle(new CMultiText()), m_pList(new CResultListCtrl()) {}

// The pointers in m_results are not deleted here; they were only borrowed from the proxy.
CSearchResultWnd::~CSearchResultWnd() {
  DeleteControl(m_pList->GetWidgetID());
  DeleteControl(m_pTitle->GetWidgetID());
  delete m_pList;
  delete m_pTitle;
  if (!m_bCreated) return;
  ReleaseTitleBarBmp();
  CReskeeper* keeper = CReskeeper::Instance();
  for (int id : {kBmpBack, kBmpHighlight, kBmpThumb, kBmpTrack}) keeper->ReleaseBmp(id);
}

// Gives null for a row outside the list, such as -1 when nothing is selected.
sde::IQueryResultObject* CSearchResultWnd::GetRowResult(int row) const {
  return row >= 0 && row < static_cast<int>(m_results.size()) ? m_results[static_cast<size_t>(row)] : nullptr;
}

int CSearchResultWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP back = keeper->RequestBmp(kBmpBack), bar = keeper->RequestBmp(kBmpHighlight),
          thumb = keeper->RequestBmp(kBmpThumb), track = keeper->RequestBmp(kBmpTrack);
  m_bCreated = 1;

  m_pList->Create(this, RECT{5, 32, 235, 312});
  m_pList->SetMode(1);
  m_pList->SetPageRows(kPageRows);
  m_pList->SetDone(1);
  m_pList->SetBitmap(CResultListCtrl::BMP_BACK, back);
  m_pList->SetBitmap(CResultListCtrl::BMP_TRACK, track);
  m_pList->SetBitmap(CResultListCtrl::BMP_THUMB, thumb);
  m_pList->SetBitmap(CResultListCtrl::BMP_BAR, bar);
  m_pList->SetBitmap(CResultListCtrl::BMP_BAR_FIRST, bar);
  m_pList->SetBitmap(CResultListCtrl::BMP_BAR_LAST, bar);
  // Called with a row index, so it depends on m_results having the same order as the rows.
  m_pList->SetRowBuilder([this](int index, CResultRow& row) { BuildResultRow(GetRowResult(index), &row); });

  // The proxy must be set before Create, as the rows are added only here; without one the list
  // stays empty.
  if (m_pProxy) {
    const int count = m_pProxy->GetQueryResultCnt();
    const bool fillNow = count < kLazyFrom;
    for (int i = 0; i < count; ++i) {
      sde::IQueryResultObject* result = m_pProxy->GetQueryResultFromIdx(i);
      // A missing result gets neither a row nor an entry in m_results. Skipping it in only one of
      // them would shift all later rows against their results.
      if (!result) continue;
      auto* row = new CResultRow();
      // From kLazyFrom results on, rows go in blank and the row builder set above supplies their
      // text.
      if (fillNow) BuildResultRow(result, row);
      m_pList->AddRow(row);
      m_results.push_back(result);
    }
  }
  m_pList->SetStateVisable(1);
  m_pList->SetStorFocus(1);
  AddControl(m_pList);

  // Category 5, for example, is titled with string 379.
  CreateTitleBar(this, m_pTitle, m_nCategory + kFirstCategoryString);
  m_pTitle->SetStateVisable(1);
  AddControl(m_pTitle);
  EndUpdateControls();
  SetActiveControl(m_pList, 0);
  return 1;
}

int CSearchResultWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code != NM_LIST_CHOSEN) return CUWnd::OnNotify(msg);
  if (!m_pProxy) return 1;
  const int current = m_pList->GetSelected();
  // At level 3 the pick is final and its details open directly. At other levels the parent
  // receives this screen and the result, and decides what follows.
  if (m_nLevel == kHouseNumberLevel) {
    if (m_pProxy->GetQueryResultCnt() > 0) OpenSearchDetail(this, m_nCategory, GetRowResult(current));
    return 1;
  }
  // The cast to CUWnd* comes before the integer conversion, so the receiver can turn the number
  // back into a CUWnd* and get a valid pointer.
  NotifyParent(NM_SEARCH_CHOSEN, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)),
               reinterpret_cast<uintptr_t>(GetRowResult(current)));
  return 1;
}
