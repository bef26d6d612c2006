/*
 * ControlContainer.cpp — see ControlContainer.h.
 */
#include "ControlContainer.h"

#include <algorithm>

#include "GuiDraw.h"
#include "platform/Window.h"
#include "UApplication.h"
#include "platform/Kernel.h"

/* ---- CControlContainer ---------------------------------------------------------- */

int CControlContainer::AddControl(CControl* control, int index) {
  if (!control || std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end()) return -1;
  if (index < 0 || index > GetControlNum()) index = GetControlNum();
  m_controls.insert(m_controls.begin() + index, control);
  // The focus stays on the control that has it, wherever it now sits.
  if (Valid(m_nActive) && index <= m_nActive) ++m_nActive;
  return 1;
}

void CControlContainer::DeleteControl(unsigned int widgetId) {
  for (int i = 0; i < GetControlNum(); ++i) {
    if (m_controls[static_cast<size_t>(i)]->GetWidgetID() != widgetId) continue;
    if (i == m_nActive) {
      Lose(i);
      m_nActive = -1;
    } else if (Valid(m_nActive) && i < m_nActive) {
      --m_nActive;
    }
    m_controls.erase(m_controls.begin() + i);
    return;
  }
}

void CControlContainer::RemoveAll() {
  if (Valid(m_nActive)) Lose(m_nActive);
  m_nActive = -1;
  m_controls.clear();
}

CControl* CControlContainer::GetControlAt(int index) const {
  return Valid(index) ? m_controls[static_cast<size_t>(index)] : nullptr;
}

CControl* CControlContainer::GetActiveControl() const { return GetControlAt(m_nActive); }

void CControlContainer::SetActiveControl(CControl* control, int update) {
  if (!control) {
    ActivateIndex(-1, FOCUS_OUT_ALL, update);
    return;
  }
  auto it = std::find(m_controls.begin(), m_controls.end(), control);
  if (it == m_controls.end()) return;
  // 0x22 matches no focus-out bit: a plain activation.
  ActivateIndex(static_cast<int>(it - m_controls.begin()), 0x22, update);
}

void CControlContainer::SetbFocusOut(int allow, unsigned int directions) {
  m_focusOut = allow ? (directions & FOCUS_OUT_ALL) : 0;
}

bool CControlContainer::TabOrderLess(const CControl* a, const CControl* b) {
  if (a->GetVTabOrder() != b->GetVTabOrder()) return a->GetVTabOrder() < b->GetVTabOrder();
  return a->GetHTabOrder() < b->GetHTabOrder();
}

void CControlContainer::EndUpdateControls() {
  CControl* active = GetActiveControl();
  // Stable: controls with equal tab orders keep the order they were added in.
  std::stable_sort(m_controls.begin(), m_controls.end(), TabOrderLess);
  if (active) m_nActive = static_cast<int>(std::find(m_controls.begin(), m_controls.end(), active) - m_controls.begin());
}

int CControlContainer::CanFocus(CControl* control) {
  return control && control->IsStorFocus() && control->GetStateVisable() && control->GetStateEnable() ? 1 : 0;
}

int CControlContainer::Paint(HDC hdc) {
  for (CControl* c : m_controls) {
    if (!c->GetStateVisable()) continue;
    c->KeepBackdrop(hdc);
    if (c->Paint(hdc) == 0) return 0;
  }
  return 1;
}

/* ---- focus targets ----------------------------------------------------------- */

int CControlContainer::FindLeft() const {
  const int n = GetControlNum();
  if (n < 2) return -1;
  const bool valid = Valid(m_nActive);
  for (int i = valid ? m_nActive - 1 : n - 1; i >= 0; --i) {
    if (!Focusable(i)) continue;
    if (!valid) return i;
    return V(i) == V(m_nActive) ? i : -1;
  }
  return -1;
}

int CControlContainer::FindRight() const {
  const int n = GetControlNum();
  if (n < 2) return -1;
  const bool valid = Valid(m_nActive);
  for (int i = valid ? m_nActive + 1 : 0; i < n; ++i) {
    if (!Focusable(i)) continue;
    if (!valid) return i;
    return V(i) == V(m_nActive) ? i : -1;
  }
  return -1;
}

// The nearest row above with a focusable control; in it the rightmost
// control not right of the active one, else the row's leftmost focusable
// control.  Without such a row: the next focusable control to the left.
int CControlContainer::FindUp() const {
  const int n = GetControlNum();
  if (n < 2) return -1;
  const bool valid = Valid(m_nActive);
  int f = valid ? m_nActive - 1 : n - 1;
  while (f >= 0 && !Focusable(f)) --f;
  if (f < 0) return -1;
  if (!valid) return f;
  const int v = V(m_nActive), h = H(m_nActive);
  int r = f;
  while (r >= 0 && !(Focusable(r) && V(r) != v)) --r;
  if (r < 0) return f;
  // The scan stays inside row r, so a row whose first control cannot take
  // the focus is not skipped.
  int leftmost = r;
  for (int x = r; x >= 0 && V(x) == V(r); --x) {
    if (!Focusable(x)) continue;
    if (H(x) <= h) return x;
    leftmost = x;
  }
  return leftmost;
}

// The nearest row below with a focusable control; in it the leftmost
// control not left of the active one, else the row's rightmost focusable
// control.  Without such a row: the next focusable control to the right.
int CControlContainer::FindDown() const {
  const int n = GetControlNum();
  if (n == 0) return -1;
  const bool valid = Valid(m_nActive);
  int f = valid ? m_nActive + 1 : 0;
  while (f < n && !Focusable(f)) ++f;
  if (f >= n) return -1;
  if (!valid) return f;
  const int v = V(m_nActive), h = H(m_nActive);
  int r = f;
  while (r < n && !(Focusable(r) && V(r) != v)) ++r;
  if (r >= n) return f;
  int rightmost = r;
  for (int x = r; x < n && V(x) == V(r); ++x) {
    if (!Focusable(x)) continue;
    if (H(x) >= h) return x;
    rightmost = x;
  }
  return rightmost;
}

/* ---- activation and keys ------------------------------------------------------- */

void CControlContainer::Lose(int i) {
  CControl* c = m_controls[static_cast<size_t>(i)];
  c->SetStateActive(0);
  c->OnLostFocus();
  c->Invalidate(0);
}

void CControlContainer::Gain(int i) {
  CControl* c = m_controls[static_cast<size_t>(i)];
  c->SetStateActive(1);
  c->OnFocus();
  c->Invalidate(0);
}

int CControlContainer::ActivateIndex(int index, unsigned int direction, int update) {
  int result = 1;
  if (direction & m_focusOut) {
    if (Valid(m_nActive)) Lose(m_nActive);
    m_nActive = Valid(index) ? index : -1;
    if (Valid(index))
      Gain(index);
    else
      result = 0;  // the focus left the container
  } else if (Valid(index)) {
    if (Valid(m_nActive)) Lose(m_nActive);
    m_nActive = index;
    Gain(index);
  }
  if (update) {
    IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
    if (frame) frame->Invalidate();
  }
  return result;
}

int CControlContainer::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  CControl* active = GetActiveControl();
  if (active && active->GetStateVisable()) {
    const int r = active->MessageDispatch(message, wParam, lParam);
    if (r) return r;
  }
  if (message == WM_KEYDOWN) {
    int target;
    unsigned int direction;
    switch (wParam) {
      case VK_LEFT: target = FindLeft(), direction = FOCUS_OUT_LEFT; break;
      case VK_UP: target = FindUp(), direction = FOCUS_OUT_UP; break;
      case VK_RIGHT: target = FindRight(), direction = FOCUS_OUT_RIGHT; break;
      case VK_DOWN: target = FindDown(), direction = FOCUS_OUT_DOWN; break;
      default: return 0;
    }
    return ActivateIndex(target, direction, 1);
  }
  if (message == WM_KEYUP &&
      (wParam == VK_RETURN || wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN))
    return 1;
  return 0;
}

void CControlContainer::OnFocus() {
  const int n = GetControlNum();
  if (n == 0) return;
  if (m_nActive >= n) {
    m_nActive = -1;
    m_nActive = FindUp();
  } else if (m_nActive < 0) {
    m_nActive = FindDown();
  }
  ActivateIndex(m_nActive, 0x22, 0);
}

/* ---- CContainerControl ----------------------------------------------------------- */

CContainerControl::CContainerControl() : m_pContainer(new CControlContainer()) {}

CContainerControl::~CContainerControl() { delete m_pContainer; }

int CContainerControl::Paint(HDC hdc) {
  if (!GetStateVisable()) return 1;
  DrawBackGround(hdc);
  return m_pContainer->Paint(hdc);
}

int CContainerControl::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_pContainer->MessageDispatch(message, wParam, lParam);
}

void CContainerControl::OnShow(unsigned long) {
  if (GetState(WS_STATE_CREATED)) return;
  m_pContainer->EndUpdateControls();
  SetState(WS_STATE_CREATED, 1);
}

void CContainerControl::OnFocus() {
  SetState(WS_STATE_ACTIVE, 1);
  m_pContainer->OnFocus();
}

/* ---- CButton / CCheckBox --------------------------------------------------------- */

namespace {
HBITMAP StyleBitmap(CWidget* w, unsigned long key) {
  unsigned long v = 0;
  return w->GetStyle(key, v) ? reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(v)) : nullptr;
}
int BitmapWidth(HBITMAP b) {
  BITMAP info = {};
  return (b && GetObject(b, sizeof(info), &info)) ? info.bmWidth : 0;
}
// A focused symbol field: its plate, and the symbol's distance from the
// field's edge (the 2-pixel focus frame and as much plate inside it).
constexpr COLORREF kFocusPlate = RGB(255, 255, 255);
constexpr int kSymbolInset = 4;
}  // namespace

void CButton::SetTitle(const wchar_t* text) {
  m_hasTitle = text != nullptr;
  m_title = text ? text : L"";
}

int CButton::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT r;
  GetRect(r);
  if (HBITMAP icon = StyleBitmap(this, STYLE_BUTTON_ICON)) {
    RECT symbol = r;
    if (GetStateActive()) {
      // A symbol field shows the focus as the other fields do: the frame
      // on a light plate, the symbol inside it, so the frame reads against
      // a symbol of any colour.
      HBRUSH light = CreateSolidBrush(kFocusPlate);
      FillRect(hdc, &r, light);
      DeleteObject(light);
      DrawFocusFrame(hdc);
      symbol = RECT{r.left + kSymbolInset, r.top + kSymbolInset, r.right - kSymbolInset, r.bottom - kSymbolInset};
    }
    TransParantBackColor(icon, hdc, symbol.left, symbol.top, symbol.right - symbol.left, symbol.bottom - symbol.top,
                         RGB(255, 0, 255), 17);
  }
  DrawDisabledWash(hdc, r);
  if (m_hasTitle) DrawNormalText(hdc, m_title.c_str(), RECT{r.left + 3, r.top, r.right - 3, r.bottom});
  return 1;
}

int CButton::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYUP && wParam == VK_RETURN) {
    NotifyParent(NM_BUTTON_PRESSED, GetTickCount(), GetWidgetID());
    return 1;
  }
  return 0;
}

CCheckBox::CCheckBox() {
  ShowsDisabledLook();
  SetStyle(STYLE_TEXT_FLAGS, 9);
  SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0);
  SetStyle(STYLE_TEXT_COLOR, 0x505050);
}

void CCheckBox::SetTitle(const wchar_t* text) {
  m_hasTitle = text != nullptr;
  m_title = text ? text : L"";
}

int CCheckBox::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT r;
  GetRect(r);
  const bool focused = GetStateActive() != 0;
  const unsigned long key =
      focused ? (m_nChecked ? STYLE_CHECK_ON_FOCUSED : STYLE_CHECK_OFF_FOCUSED) : (m_nChecked ? STYLE_CHECK_ON : STYLE_CHECK_OFF);
  HBITMAP box = StyleBitmap(this, key);
  // The box is the picture's first square of the field's height; the rest
  // of the picture is its plate (amber when focused), laid under the box
  // and the whole caption.  The caption keeps a small gap from the box.
  const int height = r.bottom - r.top;
  const int pictureWidth = BitmapWidth(box);
  const int boxWidth = std::min<int>(pictureWidth, height);
  const RECT caption{r.left + boxWidth + kCaptionGap, r.top, r.right, r.bottom};
  int plateRight = r.left + boxWidth;
  if (m_hasTitle && !m_title.empty()) {
    unsigned long wanted = 17;
    GetStyle(STYLE_FONT_SIZE, wanted);
    const int size = FittingFontSize(m_title.c_str(), caption.right - caption.left, static_cast<int>(wanted));
    int w = 0, h = 0;
    FT_GetFontSize(w, h);
    FT_SetFontSize(size, size);
    RECT measured;
    FT_GetTextRect(m_title.c_str(), measured);
    FT_SetFontSize(w, h);
    plateRight = std::min<int>(r.right, caption.left + (measured.right - measured.left) + kCaptionGap);
  }
  if (box) {
    SafeAlphaBlend(box, hdc, r.left, r.top, boxWidth, height, 0x12);
    // The plate is the picture's part right of the box, repeated.
    const int piece = pictureWidth - boxWidth;
    for (int x = r.left + boxWidth; piece > 0 && x < plateRight; x += piece)
      SafeAlphaBlend(box, hdc, x, r.top, std::min(piece, plateRight - x), height, 0x42);
  }
  DrawDisabledWash(hdc, RECT{r.left, r.top, plateRight, r.bottom});
  if (m_hasTitle) DrawNormalText(hdc, m_title.c_str(), caption);
  return 1;
}

int CCheckBox::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYUP && wParam == VK_RETURN) {
    m_nChecked = !m_nChecked;
    NotifyParent(NM_VALUE_CHANGED, 0, static_cast<uintptr_t>(m_nChecked));
    Invalidate(1);
    return 1;
  }
  return 0;
}

void CContainerControl::Describe(TWidgetTexts& out) {
  out.kind = "group";
  for (int i = 0; m_pContainer && i < m_pContainer->GetControlNum(); ++i)
    out.children.push_back(m_pContainer->GetControlAt(i));
  if (m_pContainer) out.focus = m_pContainer->GetActiveControl();
}
