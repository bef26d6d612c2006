/*
 * CSearchMenuWnd.cpp — see CSearchMenuWnd.h.
 */
#include "CSearchMenuWnd.h"

#include "CAppLog.h"
#include "CIconItemCtrl.h"
#include "CReskeeper.h"
#include "CStatusBarCtrl.h"
#include "ListCtrl.h"
#include "MapVersion.h"
#include "UApplication.h"

namespace {

// Presents the search categories as an icon grid below a status bar and opens the screen that
// belongs to the chosen one. The constructor fixes the number of entries, which selects the table
// that Create, OnNotify and the destructor all use. A choice is turned into a category number,
// kept in m_nChosen for the next screen, and mapped to a window type by TargetOf. Timer ticks and
// repaint messages only redraw the status bar.
constexpr int kActiveBmp = 573, kScrollThumbBmp = 564, kScrollTrackBmp = 574;
constexpr int kFirstCategoryString = 374;
constexpr int kCaptionChars = 33;
constexpr uint32_t kRepaintBar = 1026;
constexpr int kWaypointList = 6, kPoiSearch = 23, kAddressSearch = 22, kClassSearch = 21;

unsigned long StyleBitmap(HBITMAP b) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)); }

}  // namespace

// Each pair is bitmap id, then string id. OnNotify takes the grid index itself as the category
// here, so entries must stay in order with text equal to 374 plus the index: entry 4 has 378.
const CSearchMenuWnd::Category CSearchMenuWnd::kFull[kFullEntries] = {
    {374, 374}, {378, 375}, {376, 376}, {380, 377}, {410, 378}, {382, 379}, {384, 380},
    {386, 381}, {388, 382}, {390, 383}, {392, 384}, {394, 385}, {396, 386}, {398, 387},
    {400, 388}, {402, 389}, {404, 390}, {406, 391}, {408, 392}};
// Here index and category differ, so the category comes from the string id: index 1 has text 376,
// which gives category 2.
const CSearchMenuWnd::Category CSearchMenuWnd::kReduced[kReducedEntries] = {
    {374, 374}, {376, 376}, {380, 377}};

// The map format is read once. Later code goes by m_nEntries, so the bitmaps released are those of
// the table they were requested from.
CSearchMenuWnd::CSearchMenuWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pGrid(new CListCtrl()),
      m_pStatus(new CStatusBarCtrl()),
      m_nEntries(g_bMapDataA11 ? kFullEntries : kReducedEntries) {}

CSearchMenuWnd::~CSearchMenuWnd() {
  DeleteControl(m_pStatus->GetWidgetID());
  DeleteControl(m_pGrid->GetWidgetID());
  delete m_pGrid;
  delete m_pStatus;
  if (!m_bCreated) return;
  CReskeeper* keeper = CReskeeper::Instance();
  // One release for each request made in Create; the active bitmap is shared by all items but was
  // requested once.
  for (int i = 0; i < m_nEntries; ++i) keeper->ReleaseBmp(Table()[i].bitmap);
  for (int id : {kScrollTrackBmp, kScrollThumbBmp, kActiveBmp}) keeper->ReleaseBmp(id);
}

int CSearchMenuWnd::TargetOf(int category) {
  switch (category) {
    case 0:
      return kWaypointList;
    case 1:
      return kPoiSearch;
    case 5:
    case 6:
      return kAddressSearch;
    default:
      return kClassSearch;
  }
}

int CSearchMenuWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  int width = 240, height = 320;
  if (IUMainFrame* frame = GetMainFrame()) {
    width = frame->GetFrameWidth();
    height = frame->GetFrameHeight();
  }
  // A failure here returns before any bitmap is requested and with m_bCreated still 0, so the
  // destructor releases none.
  if (!m_pGrid->Create(this, RECT{0, 26, width, height})) return 0;
  m_pGrid->SetLayout(3, 3);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP active = keeper->RequestBmp(kActiveBmp);
  for (int i = 0; i < m_nEntries; ++i) {
    auto* item = new CIconItemCtrl();
    item->Create(m_pGrid, RECT{0, 0, 76, 95});
    item->SetBitmaps(keeper->RequestBmp(Table()[i].bitmap), active, nullptr);
    wchar_t caption[kCaptionChars] = {};
    keeper->RequestString(Table()[i].text, caption, kCaptionChars);
    item->SetText(caption);
    item->SetStyle(STYLE_TEXT_FLAGS, 76);
    item->SetStateEnable(1);
    item->SetStateVisable(1);
    m_pGrid->AddItem(item);
  }
  // A page holds 3 by 3 items. The 19 entries need seven rows and so a scroll bar, while the
  // reduced three fit in one row.
  if (m_nEntries == kFullEntries) m_pGrid->ShowScroll(1);
  m_pGrid->SetStyle(STYLE_GRID_THUMB, StyleBitmap(keeper->RequestBmp(kScrollThumbBmp)));
  m_pGrid->SetStyle(STYLE_GRID_TRACK, StyleBitmap(keeper->RequestBmp(kScrollTrackBmp)));
  m_pGrid->SetLoopState(0);
  m_pGrid->SetStateVisable(1);
  m_pGrid->SetStorFocus(1);
  AddControl(m_pGrid);
  m_pStatus->Create(this, RECT{0, 0, width, 26});
  m_pStatus->SetStateVisable(1);
  AddControl(m_pStatus);
  SetActiveControl(m_pGrid, 0);
  m_bCreated = 1;
  return 1;
}

int CSearchMenuWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_ITEM_CHOSEN) {
    const int index = m_pGrid->GetCurIndex();
    if (index < 0 || index >= m_nEntries) return 1;
    // The choice is stored before the switch, because the next screen reads it from its parent
    // while being made.
    m_nChosen = m_nEntries == kFullEntries ? index : Table()[index].text - kFirstCategoryString;
    const int target = TargetOf(m_nChosen);
    if (!SwitchToWnd(target, true)) {
      // A search screen not built into this program: stay here.
      CAppLog::Instance()->WriteA("search menu: no screen of type %d for category %d", target, m_nChosen);
      SetStateVisable(1);
      Invalidate(1);
    }
    return 1;
  }
  // The tick id is accepted in either parameter. The repaint code counts only when this window
  // itself sent it.
  const bool tick = msg->code == NM_TIMER && (msg->p1 == UM_APP_TICK_ID || msg->p2 == UM_APP_TICK_ID);
  if (tick || (msg->code == kRepaintBar && msg->sender == GetWidgetID())) {
    m_pStatus->Invalidate(1);
    return 1;
  }
  return CUWnd::OnNotify(msg);
}
