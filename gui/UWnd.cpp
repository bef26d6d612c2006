/*
 * UWnd.cpp — see UWnd.h.
 */
#include "UWnd.h"

#include "UApplication.h"

CUBaseWin::CUBaseWin(CUBaseWin* parent) { SetOwner(parent); }

int CUBaseWin::Paint(HDC hdc) {
  DrawBackGround(hdc);
  return 1;
}

int CUWnd::Invalidate(int updateScreen) {
  if (!GetStateVisable()) return 0;
  IUMainFrame* frame = GetMainFrame();
  if (!frame) return 0;
  const int r = Paint(frame->GetDC());
  if (updateScreen) frame->Invalidate();
  return r;
}

int CUWnd::MessageProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return MessageDispatch(message, wParam, lParam);
}
