/*
 * CIconGridWnd.cpp — see CIconGridWnd.h.
 */
#include "CIconGridWnd.h"

#include <cstdint>
#include <cwchar>
#include <utility>

#include "CIconItemCtrl.h"
#include "CReskeeper.h"
#include "CStatusBarCtrl.h"
#include "ListCtrl.h"
#include "UApplication.h"

namespace {

// Builds a menu screen from a table of rows and sends a chosen icon to the window its row names.
// Create adds one grid item for each row in table order, so the grid's current index is also the
// row index that OpenRow looks up. OnNotify connects the two: a chosen item goes to OpenRow, while
// the application tick and the bar's own repaint code only invalidate the status bar. The bitmaps
// are counted resources, so the destructor must mirror the requests made in Create.
constexpr int kActiveBmp = 573;
constexpr int kScrollThumbBmp = 564;
constexpr int kScrollTrackBmp = 574;
constexpr uint32_t kRepaintBar = 0x402;
constexpr int kCaptionChars = 33;

unsigned long StyleBitmap(HBITMAP b) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)); }

}  // namespace

CIconGridWnd::CIconGridWnd(CUWnd* parent, int type, std::vector<IconGridRow> rows, int titleId)
    : CBaseWnd(parent, type), m_rows(std::move(rows)) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(titleId, GetTitle(), kTitleChars);
}

CIconGridWnd::~CIconGridWnd() {
  // The widget ids come from the live objects, so both controls are taken out of the window before
  // they are deleted.
  if (m_pStatus) DeleteControl(m_pStatus->GetWidgetID());
  if (m_pGrid) DeleteControl(m_pGrid->GetWidgetID());
  delete m_pGrid;
  delete m_pStatus;
  // Set only at the end of Create, so a Create that stopped early, before its first bitmap
  // request, releases nothing here.
  if (!m_bCreated) return;
  CReskeeper* keeper = CReskeeper::Instance();
  for (const IconGridRow& row : m_rows) keeper->ReleaseBmp(row.bitmap);
  keeper->ReleaseBmp(kActiveBmp);
  // Read again here, so it must still hold the value Create saw or the releases would not match
  // the requests.
  if (m_bScroll) {
    keeper->ReleaseBmp(kScrollThumbBmp);
    keeper->ReleaseBmp(kScrollTrackBmp);
  }
}

int CIconGridWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  int width = 240, height = 320;
  if (IUMainFrame* frame = GetMainFrame()) {
    width = frame->GetFrameWidth();
    height = frame->GetFrameHeight();
  }
  m_pGrid = new CListCtrl();
  m_pStatus = new CStatusBarCtrl();
  if (!m_pGrid->Create(this, RECT{0, 26, width, height})) return 0;
  m_pGrid->SetLayout(3, 3);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP active = keeper->RequestBmp(kActiveBmp);
  for (const IconGridRow& row : m_rows) {
    auto* item = new CIconItemCtrl();
    item->Create(m_pGrid, RECT{0, 0, 76, 95});
    item->SetBitmaps(keeper->RequestBmp(row.bitmap), active, nullptr);
    wchar_t caption[kCaptionChars] = {};
    keeper->RequestString(row.text, caption, kCaptionChars);
    item->SetText(caption);
    item->SetStyle(STYLE_TEXT_FLAGS, 76);
    item->SetStateEnable(1);
    item->SetStateVisable(1);
    m_pGrid->AddItem(item);
  }
  m_pGrid->SetStateVisable(1);
  m_pGrid->SetStorFocus(1);
  AddControl(m_pGrid);
  m_pStatus->Create(this, RECT{0, 0, width, 26});
  m_pStatus->SetStateVisable(1);
  AddControl(m_pStatus);
  m_pGrid->SetLoopState(0);
  if (m_bScroll) {
    m_pGrid->ShowScroll(1);
    m_pGrid->SetStyle(STYLE_GRID_THUMB, StyleBitmap(keeper->RequestBmp(kScrollThumbBmp)));
    m_pGrid->SetStyle(STYLE_GRID_TRACK, StyleBitmap(keeper->RequestBmp(kScrollTrackBmp)));
  }
  SetActiveControl(m_pGrid, 0);
  m_bCreated = 1;
  return 1;
}

// Returns 1 for a valid index whatever SwitchToWnd does; with nine rows, 0 to 8 pass and -1 or 9
// give 0.
int CIconGridWnd::OpenRow(int index) {
  if (index < 0 || index >= static_cast<int>(m_rows.size())) return 0;
  SwitchToWnd(m_rows[static_cast<size_t>(index)].wndType, true);
  return 1;
}

int CIconGridWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == kRepaintBar && msg->sender == GetWidgetID()) {
    if (m_pStatus) m_pStatus->Invalidate(1);
    return 1;
  }
  if (msg->code == NM_ITEM_CHOSEN && m_pGrid) {
    if (OpenRow(m_pGrid->GetCurIndex())) return 1;
    return CUWnd::OnNotify(msg);
  }
  if (msg->code == NM_TIMER && msg->p2 == UM_APP_TICK_ID && m_pStatus) m_pStatus->Invalidate(1);
  return CUWnd::OnNotify(msg);
}
