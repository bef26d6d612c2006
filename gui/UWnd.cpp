/*
 * UWnd.cpp — see UWnd.h.
 */
#include "UWnd.h"

#include "UApplication.h"

CUBaseWin::CUBaseWin(CUBaseWin* parent) : m_pContainer(new CControlContainer()) { SetOwner(parent); }

CUBaseWin::~CUBaseWin() { delete m_pContainer; }

int CUBaseWin::Paint(HDC hdc) {
  DrawBackGround(hdc);
  return m_pContainer->Paint(hdc);
}

int CUBaseWin::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_pContainer->MessageDispatch(message, wParam, lParam);
}

void CUBaseWin::OnFocus() { m_pContainer->OnFocus(); }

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
