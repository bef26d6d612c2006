/*
 * Combox.cpp — see Combox.h.
 */
#include "Combox.h"

#include <algorithm>

#include "GuiDraw.h"
#include "platform/Window.h"

namespace {
unsigned long StyleValue(const CWidget* w, unsigned long key, unsigned long fallback) {
  unsigned long v = 0;
  return w->GetStyle(key, v) ? v : fallback;
}
}  // namespace

CCombox::CCombox() : m_pList(new CBaseList()) { m_pList->SetStateVisable(0); }

CCombox::~CCombox() { delete m_pList; }

int CCombox::Create(CWidget* owner, const RECT& rect) {
  CControl::Create(owner, rect);
  m_pList->SetStyle(STYLE_LIST_HEADER, 0);
  m_pList->SetStyle(STYLE_LIST_ICON, 0);
  unsigned long v = 0;
  if (GetStyle(STYLE_COMBO_HIGHLIGHT, v)) m_pList->SetStyle(STYLE_LIST_HIGHLIGHT, v);
  if (GetStyle(STYLE_FONT_SIZE, v)) m_pList->SetStyle(STYLE_FONT_SIZE, v);
  m_pList->SetStyle(STYLE_FRAME, 1);
  m_pList->Create(this, rect);
  SetState(WS_STATE_COMBO_PLACE, 1);
  return 1;
}

void CCombox::AddString(const wchar_t* text) {
  if (!text) return;
  m_pList->AddItem(nullptr, text);
  SetState(WS_STATE_COMBO_PLACE, 1);
}

void CCombox::RemoveAll(int update) {
  m_pList->RemoveAll(update);
  SetState(WS_STATE_COMBO_PLACE, 1);
}

void CCombox::SetSelected(int index) {
  m_nSelected = index;
  m_pList->SetCurIndex(index, 0);
}

int CCombox::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT r;
  GetRect(r);
  unsigned long v = 0;
  HBITMAP arrow = nullptr;
  if (GetStyle(GetStateActive() ? STYLE_COMBO_ARROW_FOCUSED : STYLE_COMBO_ARROW, v))
    arrow = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(v));
  int A = 0;
  if (arrow) {
    SafeAlphaBlend(arrow, hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 66);
    // The arrow is the picture's last square of the field's height (a wider
    // picture is the plate under the text); the text ends before it.
    BITMAP info = {};
    if (GetObject(arrow, sizeof(info), &info)) A = std::min<int>(info.bmWidth, r.bottom - r.top);
  }
  const int row = m_bOpen ? m_pList->GetCurIndex() : m_nSelected;
  if (row >= 0 && row < m_pList->GetItemCount()) {
    const auto* text = static_cast<const wchar_t*>(m_pList->GetItemText(row, 1));
    const int focused = GetStateActive();
    // While open the list has the focus: the shown text is in the normal colour.
    if (m_bOpen) SetStateActive(0);
    DrawNormalText(hdc, text, RECT{r.left, r.top, r.right - A, r.bottom});
    SetStateActive(focused);
  }
  if (GetState(WS_STATE_COMBO_PLACE)) PlaceList();
  if (m_bOpen) m_pList->Paint(hdc);
  return 1;
}

void CCombox::PlaceList() {
  RECT r;
  GetRect(r);
  const int rows = std::min(static_cast<int>(StyleValue(this, STYLE_COMBO_ROWS, 7)), m_pList->GetItemCount());
  m_pList->SetPageRows(rows);
  const int h = rows * static_cast<int>(StyleValue(this, STYLE_COMBO_ROW_HEIGHT, 28));
  if (StyleValue(this, STYLE_COMBO_DIRECTION, 4) == 4)
    m_pList->ReSetRect(RECT{r.left + 1, r.bottom + 1, r.right - 1, r.bottom + 1 + h});
  else
    m_pList->ReSetRect(RECT{r.left + 1, r.top - h - 1, r.right - 1, r.top - 1});
  SetState(WS_STATE_COMBO_PLACE, 0);
}

int CCombox::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Escape closes an open list as the back key does.
  if (wParam == VK_ESCAPE && m_bOpen) {
    if (message == WM_KEYUP) OnKeyBack();
    return 1;
  }
  if (message == WM_KEYUP) {
    if (m_bOpen) {
      const int r = m_pList->MessageDispatch(message, wParam, lParam);
      if (wParam != VK_F3) return 1;
      if (r) return r;
    }
    if (wParam == VK_RETURN) return OnKeyReturn();
    if (wParam == VK_F3) return OnKeyBack();
    return 0;
  }
  if (message == WM_KEYDOWN && m_bOpen) {
    m_pList->MessageDispatch(message, wParam, lParam);
    return 1;
  }
  return 0;
}

int CCombox::OnKeyReturn() {
  m_nOpenSelected = m_nSelected;
  m_bOpen = 1;
  // Keys may arrive before the first paint: the list needs its page now.
  if (GetState(WS_STATE_COMBO_PLACE)) PlaceList();
  m_pList->SetStateActive(1);
  m_pList->OnFocus();
  m_pList->SetCurIndex(m_nSelected, 0);
  m_pList->SetStateVisable(1);
  Invalidate(1);
  return 1;
}

void CCombox::CloseList() {
  m_bOpen = 0;
  m_pList->SetStateActive(0);
  m_pList->OnLostFocus();
  m_pList->SetStateVisable(0);
}

int CCombox::OnKeyBack() {
  if (!m_bOpen) return 0;
  CloseList();
  RepaintUnderList();
  NotifyParent(NM_DROPLIST_BACK, 0, 0);
  return 1;
}

void CCombox::RepaintUnderList() {
  // The list reaches past its owner (a group of fields is only as tall as
  // its fields): the window that holds it all repaints, so no row of the
  // list stays drawn.
  CWidget* owner = GetOwner();
  while (owner && owner->GetWidgetType() != WIDGET_WINDOW && owner->GetOwner()) owner = owner->GetOwner();
  if (owner) owner->Invalidate(1);
}

int CCombox::OnNotify(TNotifyMessage* msg) {
  if (!msg || msg->sender != m_pList->GetWidgetID()) return 1;
  if (msg->code == NM_ITEM_CHOSEN) {
    CloseList();
    m_nSelected = m_pList->GetCurIndex();
    // The screen loses the list before the owner hears of the choice: what
    // the owner opens next (a message box over a copy of the screen) must
    // not find the list still drawn.
    RepaintUnderList();
    NotifyParent(NM_VALUE_CHANGED, static_cast<uintptr_t>(m_nOpenSelected), static_cast<uintptr_t>(m_nSelected));
  } else if (msg->code == NM_ITEM_CHANGED) {
    Invalidate(1);
  }
  return 1;
}

void CCombox::Describe(TWidgetTexts& out) {
  out.kind = "combo";
  out.current = m_nSelected;
  if (m_pList && m_nSelected >= 0 && m_nSelected < m_pList->GetItemCount())
    if (auto* text = static_cast<const wchar_t*>(m_pList->GetItemText(m_nSelected, 1))) out.texts = {text};
  // The dropped-down list with its rows and the row under the cursor.
  if (m_bOpen && m_pList) {
    out.children = {m_pList};
    out.focus = m_pList;
  }
}
