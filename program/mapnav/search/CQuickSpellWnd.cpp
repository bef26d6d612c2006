/*
 * CQuickSpellWnd.cpp — see CQuickSpellWnd.h.
 */
#include "CQuickSpellWnd.h"

#include <cwchar>
#include <set>

#include "CIconItemCtrl.h"
#include "CPoiSearchWnd.h"
#include "CQueryProxy.h"
#include "CReskeeper.h"
#include "ListCtrl.h"
#include "SearchRows.h"
#include "Text.h"
#include "platform/Format.h"
#include "platform/Window.h"

namespace {

constexpr int kBmpKey = 585, kBmpKeyActive = 580, kBmpKeyDisabled = 586, kBmpText = 581;
constexpr int kStrBack = 796, kStrFind = 332, kStrCount = 798;
const uint8_t kExitLayerList[] = {17, 18, 19};

// The quick-spell screens alive (the GUI thread's alone).
std::set<CQuickSpellWnd*>& Live() {
  static std::set<CQuickSpellWnd*> live;
  return live;
}

std::wstring PackText(int id) {
  wchar_t buffer[64] = {};
  CReskeeper::Instance()->RequestString(id, buffer, 64);
  return buffer;
}

}  // namespace

CQuickSpellWnd::CQuickSpellWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type),
      m_pTextDisplay(new CText()),
      m_pCountDisplay(new CText()),
      m_pGrid(new CListCtrl()) {
  Live().insert(this);
}

CQuickSpellWnd::~CQuickSpellWnd() {
  Live().erase(this);
  if (m_pProxy && m_bIndexHeld) m_pProxy->ReleaseForQuickSpellIdx();
  DeleteControl(m_pGrid->GetWidgetID());
  DeleteControl(m_pCountDisplay->GetWidgetID());
  DeleteControl(m_pTextDisplay->GetWidgetID());
  delete m_pGrid;
  delete m_pCountDisplay;
  delete m_pTextDisplay;
  if (!m_bCreated) return;
  CReskeeper* keeper = CReskeeper::Instance();
  for (int id : {kBmpKey, kBmpKeyActive, kBmpKeyDisabled, kBmpText}) keeper->ReleaseBmp(id);
}

void CQuickSpellWnd::ForgetProxy(CQueryProxy* proxy) {
  if (!proxy) return;
  for (CQuickSpellWnd* w : Live()) {
    if (w->m_pProxy != proxy) continue;
    if (w->m_bIndexHeld) proxy->ReleaseForQuickSpellIdx();
    w->m_bIndexHeld = false;
    w->m_pProxy = nullptr;
  }
}

wchar_t CQuickSpellWnd::LetterOf(int index) {
  if (index == 0) return L'A';
  if (index == 1) return L'B';
  if (index >= 4 && index < kKeys) return static_cast<wchar_t>(index + 63);
  return 0;
}

std::wstring CQuickSpellWnd::EnabledLetters() const {
  std::wstring out;
  for (wchar_t c = L'A'; c <= L'Z'; ++c) {
    const int index = c == L'A' ? 0 : c == L'B' ? 1 : static_cast<int>(c) - 63;
    if (m_pGrid->GetItemAt(index) && m_pGrid->GetItemEnable(index)) out += c;
  }
  return out;
}

int CQuickSpellWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  CReskeeper* keeper = CReskeeper::Instance();
  HBITMAP key = keeper->RequestBmp(kBmpKey), active = keeper->RequestBmp(kBmpKeyActive),
          disabled = keeper->RequestBmp(kBmpKeyDisabled), text = keeper->RequestBmp(kBmpText);
  m_bCreated = 1;

  m_pTextDisplay->Create(this, RECT{4, 5, 236, 41});
  m_pTextDisplay->SetBackBMP(text, nullptr);
  m_pTextDisplay->SetStateVisable(1);
  AddControl(m_pTextDisplay);

  m_pCountDisplay->Create(this, RECT{4, 41, 236, 71});
  m_pCountDisplay->SetStyle(STYLE_NO_BACKGROUND, 1);
  m_pCountDisplay->SetStateVisable(1);
  AddControl(m_pCountDisplay);

  m_pGrid->Create(this, RECT{0, 72, 240, 320});
  m_pGrid->SetLayout(7, 4);
  for (int i = 0; i < kKeys; ++i) {
    auto* item = new CIconItemCtrl();
    item->Create(m_pGrid, RECT{0, 0, 56, 33});
    item->SetBitmaps(key, active, disabled);
    item->SetFullImage(1);
    const wchar_t letter[2] = {LetterOf(i), 0};
    item->SetText(i == kKeyBack   ? PackText(kStrBack).c_str()
                  : i == kKeyFind ? PackText(kStrFind).c_str()
                                  : letter);
    item->SetStateEnable(1);
    item->SetStateVisable(1);
    m_pGrid->AddItem(item);
  }
  m_pGrid->SetLoopState(1);
  m_pGrid->SetStateVisable(1);
  m_pGrid->SetStorFocus(1);
  AddControl(m_pGrid);
  EndUpdateControls();
  SetActiveControl(m_pGrid, 0);
  Refresh();
  return 1;
}

int CQuickSpellWnd::IndexStep(wchar_t letter, uint32_t mode) {
  if (!m_pProxy) return 0;
  m_bIndexHeld = true;
  switch (m_nCode) {
    case kTowns:
      return m_pProxy->QueryForQuickSpellIdxFromTown(m_typed.c_str(), letter, mode, m_next);
    case kExitLayers:
      return m_pProxy->QueryForQuickSpellIdxFromLayers(m_typed.c_str(), letter, mode, m_next, kExitLayerList,
                                                       3);
    default:
      return m_pProxy->QueryForQuickSpellIdx(m_typed.c_str(), letter, mode, m_next, m_nCode);
  }
}

void CQuickSpellWnd::PressKey(int index) {
  const size_t n = m_typed.size();
  std::fill(std::begin(m_next), std::end(m_next), L'\0');
  if (index == kKeyBack) {
    if (n == 0) return;
    m_typed.pop_back();
    // Back to one letter: that letter is counted afresh (its node cannot
    // be had by taking a letter off a longer one).
    m_nCount = n > 2 ? IndexStep(0, 0) : n == 2 ? IndexStep(m_typed[0], 1) : 0;
  } else if (index == kKeyFind) {
    // One letter is a search of its own (the names of that one initial
    // first, then those that start with it), run even when its count could
    // not be had.
    if (n == 1 || (n >= 2 && m_nCount >= 1)) {
      if (m_pProxy) m_pProxy->ReleaseForQuickSpellIdx();
      m_bIndexHeld = false;
      const std::wstring typed = m_typed;  // the opener may close this screen
      NotifyParent(NM_INITIALS_CHOSEN, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)),
                   reinterpret_cast<uintptr_t>(typed.c_str()));
    }
    return;
  } else {
    const wchar_t letter = LetterOf(index);
    if (!letter || static_cast<int>(n) >= kMaxLetters) return;
    m_typed += letter;
    m_nCount = IndexStep(letter, 1);
  }
  Refresh();
}

void CQuickSpellWnd::Refresh() {
  if (!m_bCreated) return;
  // From the first letter on, only the letters the index says may follow
  // stay enabled; "回退" and "查找" always are.
  const bool narrowed = !m_typed.empty();
  for (int i = 0; i < kKeys; ++i) {
    const wchar_t letter = LetterOf(i);
    m_pGrid->EnableItem(i, !letter || !narrowed || std::wcschr(m_next, letter) != nullptr ? 1 : 0);
  }
  const std::wstring label = PackText(kStrCount);
  // A count the initials index cannot give for a damaged search file
  // names the file, as the result lists do, instead of "---".
  const std::wstring damaged = m_nCount < 1 ? DamagedSearchText() : std::wstring();
  m_pCountDisplay->SetTitle(!damaged.empty() ? damaged.c_str()
                            : m_nCount < 1   ? platform::FormatW(L"%s---", label.c_str()).c_str()
                                             : platform::FormatW(L"%s%d", label.c_str(), m_nCount).c_str());
  m_pTextDisplay->SetTitle(m_typed.c_str());
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

int CQuickSpellWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  const int from = m_pGrid->GetCurIndex();
  if (message != WM_KEYDOWN || (wParam != VK_UP && wParam != VK_DOWN) || !m_bCreated || from < 0 ||
      from >= kKeys || GetActiveControl() != m_pGrid)
    return CBaseWnd::MessageDispatch(message, wParam, lParam);
  // The key above or below in the same column, past the greyed ones (a
  // letter typed after Up from "R" must not land on "回退" in the next
  // column and be erased by Return).
  constexpr int kColumns = 4, kRows = kKeys / kColumns;
  const int step = wParam == VK_UP ? kRows - 1 : 1;
  for (int k = 1; k < kRows; ++k) {
    const int to = (from / kColumns + step * k) % kRows * kColumns + from % kColumns;
    if (!m_pGrid->GetItemEnable(to)) continue;
    m_pGrid->SetCurIndex(to);
    m_pGrid->Invalidate(1);
    break;
  }
  return 1;
}

int CQuickSpellWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED) return 1;
  if (msg->code == NM_ITEM_CHOSEN) {
    PressKey(m_pGrid->GetCurIndex());
    return 1;
  }
  return CUWnd::OnNotify(msg);
}
