/*
 * PopupMenu.cpp — see PopupMenu.h.
 */
#include "PopupMenu.h"

#include <algorithm>

#include "FrameSurface.h"
#include "GuiDraw.h"
#include "UApplication.h"
#include "platform/Kernel.h"

namespace {

// Shows a popup menu whose rows slide in over a darkened copy of the screen. The window owns the
// list and ends the dialog with the chosen row's command id, 0 for an unusable row, or -1 when a
// key dismisses it. The list's first paint builds the backdrop in the frame's memory DC and runs
// the slide; later paints copy that DC and draw the rows on top, so its content must last as long
// as the menu. The list also holds a snapshot of the uncovered screen for RestoreCovered.
constexpr int kMaxVisible = 6;
constexpr int kRowHeight = 26;
constexpr int kRowPitch = 30;
// One frame at the start positions, then 12 moves.
constexpr int kSlideSteps = 13;
constexpr int kSlideStart = 120;  // row i starts 120 * (i + 1) pixels right

HBITMAP StyleBitmap(const CWidget& w, unsigned long key) {
  unsigned long v = 0;
  return w.GetStyle(key, v) ? reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(v)) : nullptr;
}

IUSkinStyler* Styler() {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  return frame ? frame->GetSkinStyler() : nullptr;
}

void Fill(HDC hdc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

// The menu key's sign: a light key cap with rounded corners holding the
// three bars every menu key shows.
void PaintMenuKey(HDC hdc, const RECT& cap) {
  // Two overlapping fills, one short of the sides and one short of top and bottom, leave the four
  // corner pixels untouched, which rounds the cap. The face then covers all but a one-pixel edge.
  Fill(hdc, RECT{cap.left + 1, cap.top, cap.right - 1, cap.bottom}, kMenuKeyEdge);
  Fill(hdc, RECT{cap.left, cap.top + 1, cap.right, cap.bottom - 1}, kMenuKeyEdge);
  Fill(hdc, RECT{cap.left + 1, cap.top + 1, cap.right - 1, cap.bottom - 1}, kMenuKeyFace);
  const int width = cap.right - cap.left, height = cap.bottom - cap.top;
  const int barLeft = cap.left + width / 4, barRight = cap.right - width / 4;
  // The bars are 2 pixels high, so a pitch of at least 3 keeps them apart. first centres the
  // block: a cap 14 high gives pitch 3 and bars starting 3, 6 and 9 pixels down, with 3 left above
  // and below.
  const int pitch = std::max(3, (height - 4) / 3), first = cap.top + (height - 2 * pitch - 2) / 2;
  for (int i = 0; i < 3; ++i) Fill(hdc, RECT{barLeft, first + i * pitch, barRight, first + i * pitch + 2}, kMenuKeyBars);
}

}  // namespace

/* ---- rows --------------------------------------------------------------------------- */

CPopupMenuItem::CPopupMenuItem(HBITMAP icon, const std::wstring& title, int commandId, int disabled)
    : m_hIcon(icon), m_title(title), m_nCommandId(commandId), m_bDisabled(disabled ? 1 : 0) {
  if (m_bDisabled) SetState(WS_STATE_ENABLED, 0);
}

int CPopupMenuItem::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  const int height = r.bottom - r.top;
  unsigned long key = m_bDisabled ? STYLE_MENU_ROW_DISABLED : STYLE_MENU_ROW;
  // The focus bitmap wins over the disabled one, but a disabled row's text stays grey in both
  // states.
  if (GetStateActive()) key = STYLE_MENU_ROW_FOCUSED;
  if (HBITMAP back = StyleBitmap(*this, key)) SafeAlphaBlend(back, hdc, r.left, r.top, r.right - r.left, height, 136);
  RECT text = r;
  if (m_hIcon) {
    IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
    // A sixth of the frame's width, so 40 pixels on a frame 240 wide. The text starts where the
    // icon ends.
    const int iconWidth = frame ? frame->GetFrameWidth() / 6 : 0;
    SafeAlphaBlend(m_hIcon, hdc, r.left, r.top, iconWidth, height, 136);
    text.left += iconWidth;
  }
  SetStyle(STYLE_TEXT_COLOR, m_bDisabled ? kDisabledGrey : 0);
  SetStyle(STYLE_TEXT_COLOR_ACTIVE, m_bDisabled ? kDisabledGrey : 0xFFFFFF);
  // Every row of a menu reads in one size: an entry too long for its row
  // keeps its start and end around "...", as list rows do.
  DrawTextSuspen(hdc, m_title.c_str(), text);
  return 1;
}

/* ---- the list ----------------------------------------------------------------------- */

CPopupMenuList::CPopupMenuList() {
  SetLayout(kMaxVisible, 1);
  SetLoopState(1);
  // The skin has to be on the list before SetMenuData runs, since that copies the row bitmaps from
  // here.
  if (IUSkinStyler* s = Styler()) s->ApplyPopupMenuSkin(this);
}

CPopupMenuList::~CPopupMenuList() {
  if (IUSkinStyler* s = Styler()) s->ReleasePopupMenuSkin();
}

// Replaces all rows; a null array or a negative count leaves the list empty.
void CPopupMenuList::SetMenuData(const MenuItem* items, int count) {
  RemoveAll();
  if (!items || count < 0) count = 0;
  for (int i = 0; i < count; ++i) {
    const MenuItem& m = items[i];
    auto* row = new CPopupMenuItem(m.icon, m.title, m.commandId, m.disabled);
    for (unsigned long key : {STYLE_MENU_ROW, STYLE_MENU_ROW_DISABLED, STYLE_MENU_ROW_FOCUSED}) {
      unsigned long v = 0;
      // CPopupMenuItem::Paint asks the row, not the list, for its bitmap, so each row needs its
      // own copy of the style.
      if (GetStyle(key, v)) row->SetStyle(key, v);
    }
    row->SetDestructive(m.destructive);
    row->Create(this, RECT{0, 0, 0, 0});
    AddItem(row);
  }
  // A refill with more rows gets its full page back.
  SetLayout(std::min(count, kMaxVisible), 1);
  // Return right after the menu key must never delete: the menu opens on
  // the first enabled row that deletes nothing, or on none.
  int start = -1;
  for (int i = 0; i < count && start < 0; ++i)
    if (!items[i].disabled && !items[i].destructive) start = i;
  SetCurIndex(start);
}

void CPopupMenuList::Layout() {
  const int n = GetItemCount();
  RECT g;
  GetRect(g);
  // Up to six rows take one pitch each plus one for the footer and margins: three rows give 120.
  // From seven on the height is fixed: 18 for the up arrow, 6 * 30 for the rows, 18 for the down
  // arrow and 22 for the footer make 238.
  const int h = n < 7 ? (n + 1) * kRowPitch : 238;
  m_box.left = g.left + 24;
  m_box.right = g.right - 24;
  m_box.top = g.top + ((g.bottom - g.top) - h) / 2;
  m_box.bottom = m_box.top + h;
  m_nVisible = std::min(n, kMaxVisible);
  const int firstTop = m_box.top + (n < 7 ? 6 : 18);
  m_rowRects.clear();
  // The second test ends the page early when fewer rows follow the top row than would fit.
  for (int k = 0; k < m_nVisible && GetTopRow() + k < n; ++k) {
    const int top = firstTop + k * kRowPitch;
    m_rowRects.push_back(RECT{m_box.left + 6, top, m_box.right - 6, top + kRowHeight});
  }
}

// Draws everything but the rows into the memory DC. It reads the screen as it stands, so it has to
// run before the slide puts the menu there.
void CPopupMenuList::PaintBackdrop() {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  if (!frame) return;
  HDC saved = frame->GetMemDC();
  const int W = frame->GetFrameWidth(), H = frame->GetFrameHeight();
  // What the menu covers, put back when it closes.
  m_covered = std::make_unique<gui::FrameSurface>(W, H);
  if (m_covered->ok())
    BitBlt(m_covered->dc(), 0, 0, W, H, frame->GetScreenDC(), 0, 0, SRCCOPY);
  else
    m_covered.reset();
  BitBlt(saved, 0, 0, W, H, frame->GetScreenDC(), 0, 0, SRCCOPY);
  gui::DarkenRect(saved, 0, 0, W, H, 160);

  const int bw = m_box.right - m_box.left, bh = m_box.bottom - m_box.top;
  if (HBITMAP box = StyleBitmap(*this, STYLE_MENU_BOX)) SafeAlphaBlend(box, saved, m_box.left, m_box.top, bw, bh, 136);
  // The footer is no row: a bar across the box's foot that tells what the
  // menu key does now, its sign in the left third, the caption beside it.
  const RECT foot = FooterRect();
  if (HBITMAP footer = StyleBitmap(*this, STYLE_MENU_FOOTER))
    SafeAlphaBlend(footer, saved, foot.left, foot.top, foot.right - foot.left, foot.bottom - foot.top, 136);
  // In a list 240 wide the box runs from 24 to 216, so the caption starts at 24 + 6 + 180 / 3 = 90
  // and the key cap ends at 84.
  const int captionLeft = m_box.left + 6 + (bw - 12) / 3;
  const int capTop = foot.top + (foot.bottom - foot.top - kMenuKeyHeight) / 2;
  PaintMenuKey(saved, RECT{captionLeft - 6 - kMenuKeyWidth, capTop, captionLeft - 6, capTop + kMenuKeyHeight});

  const COLORREF wasColor = FT_SetTextColor(kFooterText);
  FT_SetFontSize(17, 17);
  const RECT text = {captionLeft, foot.top, m_box.right - 6, foot.bottom};
  FT_DrawText(saved, FooterCaption().c_str(), -1, text, 9);
  FT_PrevFontSize();
  FT_SetTextColor(wasColor);

  // With six rows or fewer nothing scrolls and Layout leaves no room for arrows. The down arrow
  // ends 40 - 18 = 22 pixels above the box's foot, where the footer begins.
  if (GetItemCount() >= 7) {
    if (HBITMAP up = StyleBitmap(*this, STYLE_MENU_UP_ARROW)) SafeAlphaBlend(up, saved, m_box.left, m_box.top, bw, 18, 34);
    if (HBITMAP down = StyleBitmap(*this, STYLE_MENU_DOWN_ARROW))
      SafeAlphaBlend(down, saved, m_box.left, m_box.bottom - 40, bw, 18, 34);
  }
}

RECT CPopupMenuList::FooterRect() const { return RECT{m_box.left, m_box.bottom - 22, m_box.right, m_box.bottom}; }

std::wstring CPopupMenuList::FooterCaption() {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  // Any language id but 1, or no frame at all, gives the Chinese caption.
  return frame && frame->GetLanguageID() == 1 ? L"Go to Main" : L"进入主菜单";
}

// Null before the first paint or when the snapshot could not be made. The DC still belongs to the
// list.
HDC CPopupMenuList::GetCoveredDC() const { return m_covered ? m_covered->dc() : nullptr; }

void CPopupMenuList::PaintRows(HDC hdc) {
  ForgetShown();
  for (size_t k = 0; k < m_rowRects.size(); ++k) {
    const int index = GetTopRow() + static_cast<int>(k);
    IItem* row = GetItemAt(index);
    if (!row) break;
    // Rectangles belong to places on the page, not to rows, so each row is given its place again
    // after a scroll.
    row->ReSetRect(m_rowRects[k]);
    PaintItem(hdc, row, index);
  }
}

int CPopupMenuList::Paint(HDC hdc) {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  if (!frame) return 1;
  const int W = frame->GetFrameWidth(), H = frame->GetFrameHeight();
  Layout();
  if (!m_bFirstPaint) {
    BitBlt(hdc, 0, 0, W, H, frame->GetMemDC(), 0, 0, SRCCOPY);
    PaintRows(hdc);
    return 1;
  }

  PaintBackdrop();
  // hdc now holds the rows in their final places, and the slide uses it as the source for their
  // pixels.
  PaintRows(hdc);
  gui::FrameSurface scratch(W, H);
  if (scratch.ok()) {
    HANDLE self = GetCurrentThread();
    SetThreadPriority(self, THREAD_PRIORITY_HIGHEST);
    // The last of n rows starts 120 * n pixels out and moves 10 * n per frame, so it arrives after
    // 12 moves. With six rows that is 720 by 60, while the first row, 120 out, is home after two.
    const int step = (static_cast<int>(m_rowRects.size()) * kSlideStart) / 12;
    std::vector<int> x;
    for (size_t i = 0; i < m_rowRects.size(); ++i) x.push_back(m_rowRects[i].left + kSlideStart * static_cast<int>(i + 1));
    for (int s = 0; s < kSlideSteps; ++s) {
      BitBlt(scratch.dc(), 0, 0, W, H, frame->GetMemDC(), 0, 0, SRCCOPY);
      for (size_t i = 0; i < m_rowRects.size(); ++i) {
        const RECT& r = m_rowRects[i];
        BitBlt(scratch.dc(), x[i], r.top, r.right - r.left, r.bottom - r.top, hdc, r.left, r.top, SRCCOPY);
      }
      BitBlt(frame->GetScreenDC(), 0, 0, W, H, scratch.dc(), 0, 0, SRCCOPY);
      gui::Pause(10);
      // The max stops a row at its place while later rows are still moving.
      for (size_t i = 0; i < m_rowRects.size(); ++i) x[i] = std::max<int>(m_rowRects[i].left, x[i] - step);
    }
    SetThreadPriority(self, THREAD_PRIORITY_NORMAL);
    // The last frame, with the rows at rest on the backdrop, becomes the content of hdc as well.
    BitBlt(hdc, 0, 0, W, H, scratch.dc(), 0, 0, SRCCOPY);
  }
  m_bFirstPaint = 0;
  return 1;
}

/* ---- the menu window ---------------------------------------------------------------- */

CPopupMenuWnd::CPopupMenuWnd(CUWnd* parent) : CUWnd(parent), m_pList(new CPopupMenuList()) {
  SetStyle(STYLE_NO_BACKGROUND, 1);
}

CPopupMenuWnd::~CPopupMenuWnd() {
  // Hidden first: the list losing the focus as it is removed must not
  // paint the menu into the drawing surface again, where the next partial
  // repaint of the screen below would show it.
  m_pList->SetStateVisable(0);
  DeleteControl(m_pList->GetWidgetID());
  delete m_pList;
}

int CPopupMenuWnd::Create(CWidget*, const RECT& rect) {
  if (!m_pList->Create(this, rect)) return 0;
  m_pList->ReSetRect(rect);  // already in screen pixels
  AddControl(m_pList);
  return 1;
}

void CPopupMenuWnd::Describe(TWidgetTexts& out) {
  CUWnd::Describe(out);
  // The footer is painted and is no row, so its caption is added by hand.
  out.texts.push_back(CPopupMenuList::FooterCaption());
}

int CPopupMenuWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg || msg->code != NM_ITEM_CHOSEN) return 0;
  auto* row = static_cast<CPopupMenuItem*>(m_pList->GetCurItem());
  EndDialog(row && !row->IsDisabled() ? row->GetCommandId() : 0);
  return 1;
}

int CPopupMenuWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  // F5 closes on the press. Escape is claimed on press and release but closes only on the release,
  // which is thus not left over for the screen below.
  if (message == WM_KEYDOWN && wParam == VK_F5) EndDialog(-1);
  if (wParam == VK_ESCAPE && (message == WM_KEYDOWN || message == WM_KEYUP)) {
    if (message == WM_KEYUP) EndDialog(-1);
    return 1;
  }
  return 0;
}

// Does nothing without a snapshot. It reads the list's DC, so call it before the window is
// destroyed.
void CPopupMenuWnd::RestoreCovered(HDC hdc) {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  HDC covered = m_pList->GetCoveredDC();
  if (!frame || !covered || !hdc) return;
  BitBlt(hdc, 0, 0, frame->GetFrameWidth(), frame->GetFrameHeight(), covered, 0, 0, SRCCOPY);
}
