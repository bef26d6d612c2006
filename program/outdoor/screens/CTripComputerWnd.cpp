/*
 * CTripComputerWnd.cpp — see CTripComputerWnd.h.
 */
#include "CTripComputerWnd.h"

#include "CControlCenter.h"
#include "CDataFieldCtrl.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CTripStat.h"
#include "Messagebox.h"
#include "OutdoorScreenKit.h"
#include "PopupMenu.h"
#include "UApplication.h"

namespace {

// Shows eight data fields whose kinds the user can change. The kinds are kept as one 64-bit
// setting, a byte per field, which Create unpacks and SaveKinds packs again. Edit mode starts from
// the menu and ends, with a save, from the menu or on releasing F3; meanwhile keys go to the
// active field and ticks leave the values alone.
constexpr int kTitle = 1129, kResetQuestion = 789;
constexpr int kFieldBack = 604;
constexpr int kKindCount = 19;  // the data kinds 0-18 are offered here
const RECT kFieldRects[CTripComputerWnd::kFields] = {
    {6, 33, 120, 87},    {119, 33, 233, 87},  {6, 90, 120, 144},  {119, 90, 233, 144},
    {6, 147, 120, 201}, {119, 147, 233, 201}, {6, 204, 234, 258}, {6, 261, 234, 315}};
// Follows the layout of kFieldRects: three rows of two fields, then two full-width fields with a
// row each.
const int kTabRow[CTripComputerWnd::kFields] = {0, 0, 1, 1, 2, 2, 3, 4};
const int kTabColumn[CTripComputerWnd::kFields] = {0, 1, 0, 1, 0, 1, 0, 0};

}  // namespace

CTripComputerWnd::CTripComputerWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
}

// Each control is tested because Create may not have run; the bitmaps are released only if it
// finished.
CTripComputerWnd::~CTripComputerWnd() {
  for (auto& field : m_fields)
    if (field) DeleteControl(field->GetWidgetID());
  if (m_pTitleBar) DeleteControl(m_pTitleBar->GetWidgetID());
  if (!m_bCreated) return;
  ReleaseTitleBarBmp();
  CReskeeper::Instance()->ReleaseBmp(kFieldBack);
}

// Field i owns byte i, counted from the lowest: 0x0302 gives kind 2 for field 0 and 3 for field 1.
// A setting of 0 as a whole, or a byte of 19 or more, gives the field its own index as kind.
int CTripComputerWnd::KindOf(int64_t packed, int i) {
  const int kind = static_cast<int>((static_cast<uint64_t>(packed) >> (8 * i)) & 255);
  return packed == 0 || kind >= kKindCount ? i : kind;
}

// Kinds 0 to 7 in order give 0x0706050403020100. The sum is unsigned so the last field's byte can
// reach the top bit without signed overflow.
int64_t CTripComputerWnd::Pack(const int kinds[kFields]) {
  uint64_t packed = 0;
  for (int i = 0; i < kFields; ++i) packed += static_cast<uint64_t>(kinds[i] & 255) << (8 * i);
  return static_cast<int64_t>(packed);
}

int CTripComputerWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  m_pTitleBar = std::make_unique<CMultiText>();
  CreateTitleBar(this, m_pTitleBar.get(), kTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar.get());
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP back = keeper->RequestBmp(kFieldBack);
  // Stays 0 without a control center, which KindOf turns into the default kinds.
  int64_t packed = 0;
  if (CControlCenter* cc = CControlCenter::Instance()) cc->GetTravelCalNaviDataType(packed);
  int kinds[kKindCount];
  for (int k = 0; k < kKindCount; ++k) kinds[k] = k;
  for (int i = 0; i < kFields; ++i) {
    m_fields[i] = std::make_unique<CDataFieldCtrl>();
    CDataFieldCtrl* field = m_fields[i].get();
    field->Create(this, kFieldRects[i]);
    field->SetTabOrder(kTabRow[i], kTabColumn[i]);
    field->SetBackBMP(back, nullptr);
    field->SetKind(KindOf(packed, i), false);
    field->SetKindList(kinds, kKindCount);
    field->SetStateVisable(1);
    field->SetStateEnable(1);
    AddControl(field);
  }
  EndUpdateControls();
  m_bCreated = 1;
  return 1;
}

void CTripComputerWnd::SetEditFlags(int on) {
  for (auto& field : m_fields)
    if (field) field->SetStorFocus(on);
}

int CTripComputerWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_bEdit) {
    if (CControl* active = GetActiveControl(); active && active->GetStateVisable()) {
      // The base class gets the message first, so F3 leaves edit mode only if nothing there has
      // used it.
      if (const int r = CBaseWnd::MessageDispatch(message, wParam, lParam)) return r;
    }
    if (message == WM_KEYUP && wParam == VK_F3) {
      SaveKinds();
      m_bEdit = 0;
      SetEditFlags(0);
      Invalidate(1);
      return 1;
    }
    return 0;
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

int CTripComputerWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_TIMER && (msg->p1 == UM_APP_TICK_ID || msg->p2 == UM_APP_TICK_ID)) {
    OnTick();
    return 1;
  }
  return CBaseWnd::OnNotify(msg);
}

void CTripComputerWnd::OnTick() {
  // Values stand still while kinds are being chosen.
  if (m_bEdit) return;
  for (auto& field : m_fields)
    if (field) field->UpdateValue();
  Invalidate(1);
}

std::vector<int> CTripComputerWnd::MenuCommands() const { return {m_bEdit ? kCmdSave : kCmdEdit, kCmdReset}; }

int CTripComputerWnd::CreateMenu() {
  std::vector<MenuItem> items;
  for (int id : MenuCommands()) items.push_back(MenuItem{nullptr, outdoorscreens::PackText(id), id, 0});
  SetMenuData(items.data(), static_cast<int>(items.size()));
  return 1;
}

void CTripComputerWnd::OnMenuCommand(unsigned int command) {
  switch (static_cast<int>(command)) {
    case kCmdEdit:
      m_bEdit = 1;
      if (m_fields[0]) {
        SetActiveControl(m_fields[0].get(), 0);
        m_fields[0]->OnFocus();
      }
      break;
    case kCmdSave:
      SaveKinds();
      m_bEdit = 0;
      break;
    case kCmdReset:
      // Resetting needs an OK and leaves edit mode as it was.
      if (outdoorscreens::ShowBox(kTitle, kResetQuestion, MB_BUTTON_OK | MB_BUTTON_CANCEL) == MB_BUTTON_OK)
        CTripStat::Reset();
      break;
    default:
      break;
  }
  // Runs after every command so the fields' focus flags match m_bEdit.
  SetEditFlags(m_bEdit);
  Invalidate(1);
}

void CTripComputerWnd::SaveKinds() {
  CControlCenter* cc = CControlCenter::Instance();
  // Create makes the eight fields together, so testing the first covers them all.
  if (!cc || !m_fields[0]) return;
  int kinds[kFields];
  for (int i = 0; i < kFields; ++i) kinds[i] = m_fields[i]->GetKind();
  cc->SetTravelCalNaviDataType(Pack(kinds));
  cc->SaveConfig();
}
