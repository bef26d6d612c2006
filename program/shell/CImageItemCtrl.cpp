/*
 * CImageItemCtrl.cpp — see CImageItemCtrl.h.
 */
#include "CImageItemCtrl.h"

#include "GuiDraw.h"

// Draws one grid item; with the bitmap style unset or null, the background alone still counts as a
// finished paint.
int CImageItemCtrl::Paint(HDC hdc) {
  DrawBackGround(hdc);
  unsigned long bmp = 0;
  if (!GetStyle(STYLE_BUTTON_ICON, bmp) || !bmp) return 1;
  RECT r;
  GetRect(r);
  TransParantBackColor(reinterpret_cast<HBITMAP>(bmp), hdc, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       RGB(255, 0, 255), 17);
  return 1;
}
