/*
 * Progress.cpp — see Progress.h.
 */
#include "Progress.h"

#include "GuiDraw.h"
#include "platform/Format.h"

// Paints a progress bar: background, optional overlay, a bar filled in proportion to the value's
// place in its range, and the percentage as text on top.
enum : unsigned long { STYLE_PROGRESS_OVERLAY = 14 };

CProgress::CProgress() { SetStorFocus(0); }

int CProgress::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT r;
  GetRect(r);
  unsigned long overlay = 0;
  if (GetStyle(STYLE_PROGRESS_OVERLAY, overlay) && overlay)
    TransParantBackColor(reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(overlay)), hdc, r.left, r.top,
                         r.right - r.left, r.bottom - r.top, RGB(255, 0, 255), 0x11);

  // The clamp is stored, not just used for drawing. The minimum is applied last, so it wins in an
  // inverted range.
  if (m_nValue > m_nMax) m_nValue = m_nMax;
  if (m_nValue < m_nMin) m_nValue = m_nMin;
  // An empty or inverted range has no fraction to show.
  // Differences in double: the int range may be as wide as int itself.
  const double f = m_nMax > m_nMin ? (static_cast<double>(m_nValue) - m_nMin) / (static_cast<double>(m_nMax) - m_nMin)
                                   : 0.0;

  RECT bar = {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
  // The cast rounds down: 50 in a range of 0 to 200 gives f = 0.25, so a bar 100 wide fills 25 and
  // the text reads 25%.
  const int fill = static_cast<int>((bar.right - bar.left) * f);
  if (fill > 0 && bar.bottom > bar.top) {
    RECT filled = {bar.left, bar.top, bar.left + fill, bar.bottom};
    HBRUSH brush = CreateSolidBrush(m_color);
    FillRect(hdc, &filled, brush);
    DeleteObject(brush);
  }

  wchar_t text[16];
  swprintf_s(text, 16, L"%d%%", static_cast<int>(f * 100));
  FT_SetFontStyle(32);
  FT_SetTextCrochetColor(0xFFFFFF);
  FT_SetFontSize(15, 15);
  FT_SetTextColor(100);
  FT_DrawText(hdc, text, -1, r, 12);
  // Each setting made above is undone, so later text keeps its own look.
  FT_PrevTextColor();
  FT_PrevFontSize();
  FT_PrevTextCrochetColor();
  FT_PrevFontStyle();
  return 1;
}
