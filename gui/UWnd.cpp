/*
 * UWnd.cpp — see UWnd.h.
 */
#include "UWnd.h"

#include <algorithm>

#include "PopupMenu.h"
#include "TextInput.h"
#include "UApplication.h"

CUBaseWin::CUBaseWin(CUBaseWin* parent) : m_pContainer(new CControlContainer()) { SetOwner(parent); }

CUBaseWin::~CUBaseWin() { delete m_pContainer; }

int CUBaseWin::Paint(HDC hdc) {
  DrawBackGround(hdc);
  return m_pContainer->Paint(hdc);
}

int CUBaseWin::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  m_controlsOffered = true;
  return m_pContainer->MessageDispatch(message, wParam, lParam);
}

void CUBaseWin::OnFocus() { m_pContainer->OnFocus(); }

CUWnd::~CUWnd() {
  m_childWnds.clear();
  m_pMenuWnd = nullptr;
}

int CUWnd::Invalidate(int updateScreen) {
  if (!GetStateVisable()) return 0;
  IUMainFrame* frame = GetMainFrame();
  if (!frame) return 0;
  CUWnd* top = m_childWnds.empty() ? this : m_childWnds.back();
  NextPaintPass();
  const int r = top->Paint(frame->GetDC());
  if (updateScreen) frame->Invalidate();
  return r;
}

int CUWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_RELEASE_MENU) {
    ReleaseMenuResource();
    return 1;
  }
  if (msg->code != NM_CLOSE_CHILD) return 0;
  return HideChildWnd(reinterpret_cast<CUWnd*>(msg->p2));
}

void CUWnd::SetMenuData(const MenuItem* items, int count) {
  if (m_pMenuWnd) m_pMenuWnd->SetMenuData(items, count);
}

int CUWnd::ShowMenu() {
  // One menu at a time: a nested call would delete the running one.
  if (m_pMenuWnd) return 0;
  m_pMenuWnd = new CPopupMenuWnd(this);
  bool ran = false;
  int result = 0;
  if (CTextInput::IsTextInputVisible() || CreateMenu()) {
    result = m_pMenuWnd->DoModal();
    ReleaseMenuResource();
    ran = true;
  }
  // The screen under the menu comes back first, so nothing of the menu
  // stays where this window's paint does not reach.
  if (IUMainFrame* frame = GetMainFrame()) m_pMenuWnd->RestoreCovered(frame->GetDC());
  DynamicInvalid(1, 3);
  delete m_pMenuWnd;
  m_pMenuWnd = nullptr;
  if (ran) OnMenuCommand(static_cast<unsigned int>(result));
  return 1;
}

void CUWnd::CreateWnd() {
  IUMainFrame* frame = GetMainFrame();
  const RECT r{0, 0, frame ? frame->GetFrameWidth() : 0, frame ? frame->GetFrameHeight() : 0};
  ReSetRect(r);
  Create(GetOwner(), r);
}

void CUWnd::PreShow() {
  IUMainFrame* frame = GetMainFrame();
  if (frame) frame->LockScreen(nullptr);
  if (!GetState(WS_STATE_CREATED)) {
    BeginUpdateControls();
    CreateWnd();
    EndUpdateControls();
    SetState(WS_STATE_CREATED, 1);
  }
  OnShow(0);
  OnFocus();
  if (frame) frame->UnLockScreen();
  SetStateVisable(1);
}

CUWnd* CUWnd::GetTopWnd() { return m_childWnds.empty() ? this : m_childWnds.back(); }

int CUWnd::GetWndIndex(CUWnd* wnd) const {
  auto it = std::find(m_childWnds.begin(), m_childWnds.end(), wnd);
  return it == m_childWnds.end() ? -1 : static_cast<int>(it - m_childWnds.begin());
}

int CUWnd::HideChildWnd(CUWnd* wnd) {
  if (!wnd) return 0;
  const int index = GetWndIndex(wnd);
  if (index >= 0) {
    m_childWnds.erase(m_childWnds.begin() + index);
    Invalidate(1);
  } else if (IUMainFrame* frame = GetMainFrame()) {
    if (IUWndMng* mng = frame->GetWndMng()) mng->CloseWnd(wnd->GetWidgetID());
  }
  return 1;
}

void CUWnd::CloseWnd() {
  for (CUWnd* child : m_childWnds) child->CloseWnd();
  m_childWnds.clear();
}

void CUWnd::DynamicInvalid(int animate, int effect) {
  IUMainFrame* frame = GetMainFrame();
  if (!frame) return;
  Paint(frame->GetDC());
  frame->UpdateScreen(animate, effect);
}

int CUWnd::MessageProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The flag is per message; a nested modal loop inside the dispatch must
  // not disturb the caller's.
  const bool outerOffered = m_controlsOffered;
  m_controlsOffered = false;
  int r = m_childWnds.empty() ? MessageDispatch(message, wParam, lParam)
                              : m_childWnds.back()->MessageProc(message, wParam, lParam);
  // The controls see each message once, also when MessageDispatch is not
  // overridden (it is then the controls' own handling).
  const bool offered = m_childWnds.empty() && m_controlsOffered;
  m_controlsOffered = outerOffered;
  if (r) return r;
  if (!offered) {
    r = CUBaseWin::MessageDispatch(message, wParam, lParam);
    m_controlsOffered = outerOffered;
    if (r) return r;
  }

  if (message == WM_KEYUP) {
    if (wParam == VK_F4) {
      // The open menu is this window's own, or one a window on this
      // window's stack opened: menus stack on the active window.
      CUWnd* top = GetTopWnd();
      CPopupMenuWnd* menu = m_pMenuWnd ? m_pMenuWnd : top != this ? dynamic_cast<CPopupMenuWnd*>(top) : nullptr;
      if (!menu) return ShowMenu();
      // The menu did not take its key: close it and go to the main page.
      static_cast<CUWnd*>(menu)->EndDialog(-1);
      IUApplication* app = GetApplication();
      PostMessage(app ? app->GetWnd() : nullptr, UM_MAIN_PAGE, 0, 0);
      return 1;
    }
    if (wParam == VK_F3) {
      if (m_nModalLoop) {
        EndDialog(-1);
        return 1;
      }
      return NotifyParent(NM_CLOSE_CHILD, 0, reinterpret_cast<uintptr_t>(this)) ? 1 : 0;
    }
    return 0;
  }
  if (message == UM_TIMER) {
    TNotifyMessage msg{NM_TIMER, GetWidgetID(), static_cast<uintptr_t>(wParam), static_cast<uintptr_t>(lParam)};
    const int handled = OnNotify(&msg);
    return static_cast<uintptr_t>(lParam) == UM_APP_TICK_ID ? 1 : handled;
  }
  return 0;
}

int CUWnd::DoModal() {
  m_nModalLoop = 1;
  IUMainFrame* frame = GetMainFrame();
  IUWndMng* mng = frame ? frame->GetWndMng() : nullptr;
  CUWnd* active = mng ? mng->GetActiveWnd() : nullptr;
  if (active && active != this) {
    SetOwner(active);
    active->m_childWnds.push_back(this);
    active->SetState(WS_STATE_ACTIVE, 0);
  }
  PreShow();
  Invalidate(1);

  IUApplication* app = GetApplication();
  HWND appWnd = app ? app->GetWnd() : nullptr;
  bool handedOn = false;
  MSG msg = {};
  while (m_nModalLoop == 1) {
    const BOOL got = MyGetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // The outer loops must see the quit too, or the program never ends.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      handedOn = true;
      break;
    }
    if (msg.message == UM_EXIT_REQUEST || (msg.message == WM_KEYDOWN && msg.wParam == VK_F7)) {
      PostMessage(appWnd, msg.message, msg.wParam, msg.lParam);
      handedOn = true;
      break;
    }
    if (frame) frame->MainFrameProc(msg.message, msg.wParam, msg.lParam);
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (handedOn) EndDialog(-1);  // never a stale result from an earlier run

  NotifyParent(NM_CLOSE_CHILD, 1, reinterpret_cast<uintptr_t>(this));
  return m_nModalResult;
}

void CUBaseWin::Describe(TWidgetTexts& out) {
  out.kind = "window";
  for (int i = 0; i < GetControlNum(); ++i) out.children.push_back(GetControlAt(i));
  out.focus = GetActiveControl();
}

void CUWnd::Describe(TWidgetTexts& out) {
  CUBaseWin::Describe(out);
  // The windows shown over it (a popup menu, a modal screen): the topmost
  // takes the keys.
  for (CUWnd* child : m_childWnds) {
    out.children.push_back(child);
    out.focus = child;
  }
}
