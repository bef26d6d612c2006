/*
 * CAreaMenuWnd.cpp — see CAreaMenuWnd.h; the area screens' registration.
 */
#include "CAreaMenuWnd.h"

#include "AreaScreenKit.h"
#include "CAreaCollectWnd.h"
#include "CAreaDB.h"
#include "CAreaRecordWnd.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CWndMng.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "Text.h"
#include "UApplication.h"

namespace areascreens {

// Every failure (no resource keeper, or a request that returns 0 or less) gives an empty string,
// so callers can pass the result's c_str() on without a check. A text has to fit the 260-character
// buffer together with its terminator.
std::wstring PackText(int id) {
  wchar_t buffer[260] = {};
  CReskeeper* keeper = CReskeeper::Instance();
  return keeper && keeper->RequestString(id, buffer, 260) > 0 ? std::wstring(buffer) : std::wstring();
}

}  // namespace areascreens

using areascreens::PackText;

namespace {

constexpr int kTitle = 600, kStrMeasure = 601, kStrRecords = 602;
constexpr int kBmpMeasure = 270, kBmpMeasureActive = 271, kBmpRecords = 247, kBmpRecordsActive = 248;
// The nine unit names have consecutive text numbers, 811 to 819, in the order of the unit's
// values: row i of the selector is text kFirstUnit + i and stands for unit i. Row 3, for example,
// shows text 814. A unit added in the middle would shift the meaning of every later row.
constexpr int kDlgTitle = 195, kDlgLabel = 810, kFirstUnit = 811, kUnits = 9;
constexpr unsigned long kLabelColour = 0x505050;

// Null while there is no main frame; both users test for it and then leave the selector unskinned.
IUSkinStyler* Styler() {
  IUMainFrame* frame = GetMainFrame();
  return frame ? frame->GetSkinStyler() : nullptr;
}

}  // namespace

/* ---- CAreaMenuWnd ---- */

CAreaMenuWnd::CAreaMenuWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type), m_pMeasure(new CButton()), m_pRecords(new CButton()) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
}

// Each control is taken off the window by its widget number before it is freed, because the number
// has to be read from the living object. The buttons exist from the constructor on, but the title
// bar only after Create, hence its null test. m_bCreated keeps a window that was never created
// from giving back bitmaps it never requested.
CAreaMenuWnd::~CAreaMenuWnd() {
  if (m_pTitleBar) DeleteControl(m_pTitleBar->GetWidgetID());
  DeleteControl(m_pMeasure->GetWidgetID());
  DeleteControl(m_pRecords->GetWidgetID());
  delete m_pMeasure;
  delete m_pRecords;
  if (!m_bCreated) return;
  // The bitmaps Create requested go back with the screen.
  ReleaseTitleBarBmp();
  if (CReskeeper* keeper = CReskeeper::Instance())
    for (int id : {kBmpMeasure, kBmpMeasureActive, kBmpRecords, kBmpRecordsActive}) keeper->ReleaseBmp(id);
}

int CAreaMenuWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  m_pTitleBar = std::make_unique<CMultiText>();
  CreateTitleBar(this, m_pTitleBar.get(), kTitle);
  m_pTitleBar->SetStateVisable(1);
  m_bCreated = 1;
  // One row per button, so that both get the same treatment in the same order. Each is 228 by 50
  // pixels with a gap of 22 between them (97 to 119), and row is also the tab order. The four
  // bitmaps requested through this table must match the list in the destructor, or a request stays
  // unreleased.
  struct {
    CButton* button;
    RECT rect;
    int text, normal, active, row;
  } const buttons[] = {{m_pMeasure, {6, 47, 234, 97}, kStrMeasure, kBmpMeasure, kBmpMeasureActive, 0},
                       {m_pRecords, {6, 119, 234, 169}, kStrRecords, kBmpRecords, kBmpRecordsActive, 1}};
  for (const auto& b : buttons) {
    b.button->Create(this, b.rect);
    b.button->SetBackBMP(keeper ? keeper->RequestBmp(b.normal) : nullptr,
                         keeper ? keeper->RequestBmp(b.active) : nullptr);
    b.button->SetTitle(PackText(b.text).c_str());
    b.button->SetTabOrder(b.row, 0);
    b.button->SetStateVisable(1);
    b.button->SetStorFocus(1);
  }
  AddControl(m_pTitleBar.get());
  AddControl(m_pMeasure);
  AddControl(m_pRecords);
  EndUpdateControls();
  SetActiveControl(m_pMeasure, 0);
  return 1;
}

// With only two buttons on the screen, a press that is not from the measure button counts as the
// records button. A third button would need its own test here.
int CAreaMenuWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_BUTTON_PRESSED) {
    SwitchToWnd(msg->sender == m_pMeasure->GetWidgetID() ? CAreaCollectWnd::kWndType : CAreaRecordWnd::kWndType,
                true);
    return 1;
  }
  return CUWnd::OnNotify(msg);
}

// The returned pointer is dropped: the call is made only so that the store exists while the menu
// is up. OnHide undoes the two steps in reverse order.
void CAreaMenuWnd::OnShow(unsigned long flags) {
  CBaseWnd::OnShow(flags);
  CAreaDB::Instance();
}

void CAreaMenuWnd::OnHide(unsigned long flags) {
  CAreaDB::ReleaseInstance();
  CBaseWnd::OnHide(flags);
}

/* ---- CAreaUnitDlg ---- */

CAreaUnitDlg::CAreaUnitDlg() = default;

// Unlike the menu's buttons, all three controls are made in Create, so each may still be null
// here.
CAreaUnitDlg::~CAreaUnitDlg() {
  if (m_pTitleBar) DeleteControl(m_pTitleBar->GetWidgetID());
  if (m_pLabel) DeleteControl(m_pLabel->GetWidgetID());
  if (m_pSelector) DeleteControl(m_pSelector->GetWidgetID());
  delete m_pLabel;
  delete m_pSelector;
  if (!m_bCreated) return;
  CBaseWnd::ReleaseTitleBarBmp();
  // The skin is given back only if Create applied it, which keeps the two styler calls paired even
  // when there was no styler at that time.
  if (m_bSkinned)
    if (IUSkinStyler* styler = Styler()) styler->ReleaseComboxSkin();
}

int CAreaUnitDlg::Create(CWidget* owner, const RECT& rect) {
  CUWnd::Create(owner, rect);
  m_pTitleBar = std::make_unique<CMultiText>();
  CBaseWnd::CreateTitleBar(this, m_pTitleBar.get(), kDlgTitle);
  m_pTitleBar->SetStateVisable(1);
  m_bCreated = 1;

  m_pLabel = new CText();
  m_pLabel->Create(this, RECT{16, 35, 234, 53});
  m_pLabel->SetTitle(PackText(kDlgLabel).c_str());
  m_pLabel->SetStyle(STYLE_TEXT_FLAGS, 9);
  m_pLabel->SetStyle(STYLE_TEXT_COLOR, kLabelColour);
  m_pLabel->SetStyle(STYLE_NO_BACKGROUND, 1);
  m_pLabel->SetStateVisable(1);

  m_pSelector = new CCombox();
  // The skin goes on before the selector's window is created, and m_bSkinned records it for the
  // destructor.
  if (IUSkinStyler* styler = Styler()) {
    styler->ApplyComboxSkin(m_pSelector);
    m_bSkinned = 1;
  }
  m_pSelector->Create(this, RECT{6, 56, 234, 83});
  m_pSelector->SetStyle(52, 8);
  m_pSelector->SetStyle(STYLE_FONT_SIZE, 16);
  for (int i = 0; i < kUnits; ++i) m_pSelector->AddString(PackText(kFirstUnit + i).c_str());
  const int unit = static_cast<int>(m_unit);
  // A unit outside 0 to 8 selects the first row instead of an index the list does not have; the
  // strings have to be added before this.
  m_pSelector->SetSelected(unit >= 0 && unit < kUnits ? unit : 0);
  m_pSelector->SetStateVisable(1);
  m_pSelector->SetStateEnable(1);
  m_pSelector->SetStorFocus(1);

  AddControl(m_pTitleBar.get());
  AddControl(m_pLabel);
  AddControl(m_pSelector);
  EndUpdateControls();
  SetActiveControl(m_pSelector, 0);
  return 1;
}

// The result handed to EndDialog is the row number, which equals the unit's value because of the
// order the rows were added in. The null test on the selector covers a notification that comes
// before Create has made it.
int CAreaUnitDlg::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_VALUE_CHANGED && m_pSelector && msg->sender == m_pSelector->GetWidgetID())
    EndDialog(static_cast<int>(msg->p2));
  return 1;
}

/* ---- Registration ---- */

void RegisterAreaScreens() {
  // Each creator returns a new window that the caller owns. The numbers registered here are the
  // ones the screens pass to SwitchToWnd.
  RegisterWndCreator(CAreaMenuWnd::kWndType,
                     [](CUWnd* parent, int type) -> CBaseWnd* { return new CAreaMenuWnd(parent, type); });
  RegisterWndCreator(CAreaCollectWnd::kWndType,
                     [](CUWnd* parent, int type) -> CBaseWnd* { return new CAreaCollectWnd(parent, type); });
  RegisterWndCreator(CAreaRecordWnd::kWndType,
                     [](CUWnd* parent, int type) -> CBaseWnd* { return new CAreaRecordWnd(parent, type); });
}
