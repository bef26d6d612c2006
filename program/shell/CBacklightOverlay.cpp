/*
 * CBacklightOverlay.cpp — see CBacklightOverlay.h.
 */
#include "CBacklightOverlay.h"

#include "CAppMainFrame.h"
#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "CReskeeper.h"
#include "GuiDraw.h"
#include "UApplication.h"
#include "UWnd.h"
#include "platform/Window.h"

namespace {

// Runs a modal backlight display on top of the active screen. ShowBacklightOverlay attaches the
// control to the top window and pumps messages itself, giving each one to Filter first; a positive
// result ends the loop. Level keys go from Filter to ChangeLevel, which passes the new level on
// and asks for a repaint. Paint then draws the bars over a background saved on the first paint.
// g_shown blocks a second overlay, since messages dispatched by this loop could ask for one.
constexpr int kBackId = 645, kFirstBarId = 641, kBarId = 642;
bool g_shown = false;

IUMainFrame* Frame() { return GetApplication() ? GetMainFrame() : nullptr; }

}  // namespace

CBacklightOverlay::CBacklightOverlay(int level)
    : m_nLevel(level),
      m_back(CReskeeper::Instance()->RequestBmp(kBackId)),
      m_first(CReskeeper::Instance()->RequestBmp(kFirstBarId)),
      m_bar(CReskeeper::Instance()->RequestBmp(kBarId)) {
  SetStorFocus(0);
}

CBacklightOverlay::~CBacklightOverlay() {
  // A bitmap still selected into a DC cannot be deleted, so the old object goes back in before
  // both are freed.
  if (m_hCopyDC) {
    SelectObject(m_hCopyDC, m_hCopyOld);
    DeleteDC(m_hCopyDC);
    DeleteObject(m_hCopy);
  }
  CReskeeper* keeper = CReskeeper::Instance();
  // A reference is given back only for a bitmap that was obtained.
  if (m_back) keeper->ReleaseBmp(kBackId);
  if (m_first) keeper->ReleaseBmp(kFirstBarId);
  if (m_bar) keeper->ReleaseBmp(kBarId);
}

int CBacklightOverlay::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The background is blended once and copied before any bar is drawn. Blending it on every paint
  // would add up, and restoring the copy is what removes a bar when the level drops.
  if (!m_hCopyDC) {
    if (m_back) SafeAlphaBlend(m_back, hdc, r.left, r.top, w, h, 17);
    // The blended background is kept: the bars are redrawn over it.
    m_hCopyDC = CreateCompatibleDC(hdc);
    m_hCopy = CreateCompatibleBitmap(hdc, w, h);
    m_hCopyOld = SelectObject(m_hCopyDC, m_hCopy);
    BitBlt(m_hCopyDC, 0, 0, w, h, hdc, r.left, r.top, SRCCOPY);
  } else {
    BitBlt(hdc, r.left, r.top, w, h, m_hCopyDC, 0, 0, SRCCOPY);
  }
  for (int i = 1; i <= m_nLevel; ++i) {
    HBITMAP bar = i == 1 ? m_first : m_bar;
    // Bars stack upwards without gaps: bar 1 starts 183 below the top edge (198 - 15), bar 10 at
    // 48 (198 - 150).
    if (bar) SafeAlphaBlend(bar, hdc, r.left + 17, r.top + 198 - 15 * i, 28, 15, 136);
  }
  return 1;
}

void CBacklightOverlay::ChangeLevel(int delta) {
  // No range check here: Filter steps up only from 9 or less and down only from 3 or more.
  m_nLevel += delta;
  CDeviceControl::Instance()->SetBKLightLevel(static_cast<unsigned long>(m_nLevel));
  CControlCenter::Instance()->SetBacklightLevel(m_nLevel);
  Invalidate(1);
}

int CBacklightOverlay::Filter(const MSG& msg) {
  IUMainFrame* frame = Frame();
  switch (msg.message) {
    case WM_KEYDOWN:
      m_nTicks = 0;
      if ((msg.wParam == VK_UP || msg.wParam == VK_F1) && m_nLevel <= 9) ChangeLevel(1);
      if ((msg.wParam == VK_DOWN || msg.wParam == VK_F2) && m_nLevel >= 3) ChangeLevel(-1);
      if (msg.wParam == VK_F7) {
        if (frame) frame->PostUMessage(msg.message, msg.wParam, msg.lParam);
        return 1;
      }
      return 0;
    case WM_KEYUP:
      if (msg.wParam == VK_F6) {
        if (frame) frame->MainFrameProc(msg.message, msg.wParam, msg.lParam);
        return 0;
      }
      // Releasing a level key, such as the F1 press that opened the overlay, must not close it.
      return msg.wParam == VK_UP || msg.wParam == VK_DOWN || msg.wParam == VK_F1 || msg.wParam == VK_F2 ? 0 : 1;
    case UM_EXIT_PROGRAM:
      if (frame) frame->PostUMessage(msg.message, msg.wParam, msg.lParam);
      return 1;
    default: {
      if (frame) {
        RECT r;
        GetRect(r);
        frame->LockScreen(&r);
        frame->MainFrameProc(msg.message, msg.wParam, msg.lParam);
        frame->UnLockScreen();
      }
      // The short circuit counts timer messages alone; a key-down resets the count.
      return msg.message == UM_TIMER && ++m_nTicks >= kIdleTicks ? 1 : 0;
    }
  }
}

int ShowBacklightOverlay(int level) {
  IUMainFrame* frame = Frame();
  CUWnd* active = frame ? frame->GetActiveWnd() : nullptr;
  if (g_shown || !active) return 0;
  g_shown = true;
  auto* overlay = new CBacklightOverlay(level);
  CUWnd* top = active->GetTopWnd();
  overlay->SetOwner(top);
  overlay->ReSetRect(CBacklightOverlay::kArea);
  overlay->SetStateVisable(1);
  top->AddControl(overlay);
  top->Invalidate(1);

  MSG msg = {};
  for (;;) {
    const BOOL got = MyGetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // The quit reaches the outer loops too.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // The message that ends the loop is not dispatched here.
    if (overlay->Filter(msg) > 0) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }

  top->DeleteControl(overlay->GetWidgetID());
  top->Invalidate(1);
  g_shown = false;
  delete overlay;
  return 1;
}
