/*
 * Radio.cpp — see Radio.h.
 */
#include "Radio.h"

#include "GuiDraw.h"
#include "UApplication.h"

namespace {
// Draws radio buttons and runs them as a group. The group owns its radios and keeps two separate
// indexes: the active one follows the arrow keys, the checked one changes on Return or through
// SetCheckIndex. An arrow past either end leaves the active index just outside the range and
// returns 0, and OnFocus later brings it back to the nearer end.
IUSkinStyler* Styler() {
  IUMainFrame* frame = GetMainFrame();
  return frame ? frame->GetSkinStyler() : nullptr;
}
}  // namespace

CRadio::CRadio() {
  ShowsDisabledLook();
  if (IUSkinStyler* styler = Styler()) styler->ApplyRadioSkin(this);
  // Set after the skin, so these values win over any the skin gives the same keys.
  SetStyle(STYLE_TEXT_FLAGS, 9);
  SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0);
}

CRadio::~CRadio() {
  if (IUSkinStyler* styler = Styler()) styler->ReleaseRadioSkin();
}

void CRadio::SetTitle(const wchar_t* text) {
  // Null means no title and Paint skips the text; an empty string still counts as a title.
  m_hasTitle = text != nullptr;
  m_title = text ? text : L"";
}

int CRadio::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  const bool active = GetStateActive() != 0;
  // COLORREF keeps red in the low byte, so 0x3DC8FF is red 255, green 200, blue 61.
  HBRUSH brush = CreateSolidBrush(active ? 0x3DC8FF : 0xFFFFFF);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
  const unsigned long key = active ? (m_nChecked ? STYLE_RADIO_ON_ACTIVE : STYLE_RADIO_OFF_ACTIVE)
                                   : (m_nChecked ? STYLE_RADIO_ON : STYLE_RADIO_OFF);
  unsigned long v = 0;
  HBITMAP bmp = GetStyle(key, v) ? reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(v)) : nullptr;
  // Stays 0 without a bitmap, and the title then starts at the left edge.
  int bmpWidth = 0;
  if (bmp) {
    SafeAlphaBlend(bmp, hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0x12);
    BITMAP info = {};
    if (GetObject(bmp, sizeof(info), &info)) bmpWidth = info.bmWidth;
  }
  DrawDisabledWash(hdc, RECT{r.left, r.top, r.left + bmpWidth, r.bottom});
  if (m_hasTitle) DrawNormalText(hdc, m_title.c_str(), RECT{r.left + bmpWidth, r.top, r.right, r.bottom});
  return 1;
}

CRadioGroup::~CRadioGroup() { ReleaseRadios(); }

void CRadioGroup::ReleaseRadios() {
  for (CRadio* radio : m_radios) delete radio;
  m_radios.clear();
}

// The group deletes the radio later, so it must come from new, not be null and be added only once.
int CRadioGroup::AddRadio(CRadio* radio) {
  m_radios.push_back(radio);
  return 1;
}

int CRadioGroup::Paint(HDC hdc) {
  for (CRadio* radio : m_radios) radio->Paint(hdc);
  return 1;
}

// Checks a radio from code without notifying the parent, unlike OnKeySelect. A bad index changes
// nothing.
int CRadioGroup::SetCheckIndex(int index) {
  if (!Valid(index)) return 0;
  for (CRadio* radio : m_radios) {
    radio->SetStateActive(0);
    radio->SetChecked(0);
  }
  m_radios[index]->SetChecked(1);
  m_nCheckIndex = index;
  if (GetStateActive()) m_radios[index]->SetStateActive(1);
  return 1;
}

int CRadioGroup::SetActiveIndex(int index) {
  if (!Valid(index)) return 0;
  // The old radio loses the focus first; the other way round, choosing the same index again would
  // leave it unfocused.
  if (Valid(m_nActiveIndex)) m_radios[m_nActiveIndex]->OnLostFocus();
  m_nActiveIndex = index;
  m_radios[index]->OnFocus();
  Invalidate(1);
  return 1;
}

int CRadioGroup::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYDOWN) {
    if (wParam == VK_LEFT || wParam == VK_UP) return OnKeyUp();
    if (wParam == VK_RIGHT || wParam == VK_DOWN) return OnKeyDown();
    return 0;
  }
  if (message == WM_KEYUP && wParam == VK_RETURN) return OnKeySelect();
  return 0;
}

int CRadioGroup::OnKeyUp() {
  if (m_radios.empty()) return 0;
  const bool wasValid = Valid(m_nActiveIndex);
  if (wasValid) m_radios[m_nActiveIndex]->OnLostFocus();
  // With no valid index, Up starts at the last radio; from 0 it goes to -1 and the result is 0.
  m_nActiveIndex = wasValid ? m_nActiveIndex - 1 : GetRadioNum() - 1;
  int r = 0;
  if (m_nActiveIndex >= 0) {
    m_radios[m_nActiveIndex]->OnFocus();
    r = 1;
  }
  Invalidate(1);
  return r;
}

int CRadioGroup::OnKeyDown() {
  if (m_radios.empty()) return 0;
  const bool wasValid = Valid(m_nActiveIndex);
  if (wasValid) m_radios[m_nActiveIndex]->OnLostFocus();
  m_nActiveIndex = wasValid ? m_nActiveIndex + 1 : 0;
  int r = 0;
  if (m_nActiveIndex < GetRadioNum()) {
    m_radios[m_nActiveIndex]->OnFocus();
    r = 1;
  }
  Invalidate(1);
  return r;
}

int CRadioGroup::OnKeySelect() {
  if (!Valid(m_nActiveIndex)) return 1;
  // Unchecking comes first, so Return on the radio already checked leaves it checked; the parent
  // is notified even then.
  if (Valid(m_nCheckIndex)) m_radios[m_nCheckIndex]->SetChecked(0);
  m_radios[m_nActiveIndex]->SetChecked(1);
  m_nCheckIndex = m_nActiveIndex;
  Invalidate(1);
  NotifyParent(NM_VALUE_CHANGED, 0, static_cast<uintptr_t>(m_nCheckIndex));
  return 1;
}

void CRadioGroup::OnFocus() {
  if (m_radios.empty()) return;
  CControl::OnFocus();
  if (Valid(m_nActiveIndex)) return;
  // Of three radios, -1 comes back as 0 and 3 as 2.
  m_nActiveIndex = m_nActiveIndex < 0 ? 0 : GetRadioNum() - 1;
  m_radios[m_nActiveIndex]->OnFocus();
}
