/*
 * Messagebox.cpp — see Messagebox.h.
 */
#include "Messagebox.h"

#include <cwchar>

#include "FrameSurface.h"
#include "GuiDraw.h"
#include "ScreenGlobalInfo.h"
#include "UApplication.h"
#include "UWnd.h"

// Runs a message box as a control on a top-level window, with one shared instance at a time.
// ShowMessagebox fills the box, attaches it and pumps messages itself, handing them to
// ProcessMessage until that names a button; Paint draws from the same fields. HideMessagebox
// detaches and deletes the box, and code reached from inside the loop may call it too. So after a
// message has been forwarded, m_pMessagebox must be compared before any member is touched.
CMessagebox* CMessagebox::m_pMessagebox = nullptr;
// Goes to 1 before a window is even looked for and back to 0 in HideMessagebox; Paint draws
// nothing while it is 0.
int CMessagebox::m_bVisible = 0;
int CMessagebox::m_bPopuping = 0;

namespace {

constexpr int kTitleHeight = 26;
constexpr int kButtonBand = 44;  // the buttons' strip at the bottom
constexpr int kPlateInset = 6;
constexpr COLORREF kPlateFill = RGB(250, 250, 246);
constexpr COLORREF kPlateFrame = RGB(4, 57, 113);  // the list selection's blue
constexpr int kDesignWidth = 240;
constexpr int kDesignHeight = 320;

IUMainFrame* Frame() { return GetApplication() ? GetMainFrame() : nullptr; }

// Styles hold plain integers, so a bitmap travels as the value of its handle. An unset style gives
// null, and the callers then skip that drawing.
HBITMAP StyleBitmap(const CWidget& w, unsigned long key) {
  unsigned long v = 0;
  return w.GetStyle(key, v) ? reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(v)) : nullptr;
}

void PostToApplication(UINT message, WPARAM wParam, LPARAM lParam) {
  // With no application the window is null, and PostMessage then uses the calling thread's own
  // queue.
  IUApplication* app = GetApplication();
  PostMessage(app ? app->GetWnd() : nullptr, message, wParam, lParam);
}

}  // namespace

// In design pixels this is left 14, top 40, right 226, bottom 266. Paint works the same margins
// out from the box's real rectangle, so a change here must be made there too.
RECT CMessagebox::TextRect() {
  return RECT{kPlateInset + 8, kTitleHeight + kPlateInset + 8, kDesignWidth - kPlateInset - 8,
              kDesignHeight - kButtonBand - kPlateInset - 4};
}

CMessagebox::CMessagebox() {
  for (auto& caption : m_captions) caption[0] = L'\0';
}

CMessagebox::~CMessagebox() {
  // Never leave a window holding a box that is gone.
  if (m_pWnd) m_pWnd->DeleteControl(GetWidgetID());
  ReleaseBackdrop();
  if (IUMainFrame* frame = Frame()) {
    if (IUSkinStyler* s = frame->GetSkinStyler()) s->ReleaseMessageboxSkin();
  }
}

// Slot 0 serves OK and also any id not listed, so the result is a valid slot whatever comes in.
int CMessagebox::CaptionIndex(int id) {
  switch (id) {
    case MB_BUTTON_YES: return 1;
    case MB_BUTTON_NO: return 2;
    case MB_BUTTON_CANCEL: return 3;
    default: return 0;
  }
}

void CMessagebox::SetCaption(int id, const wchar_t* caption) {
  wchar_t* buffer = m_captions[CaptionIndex(id)];
  // wcsncpy writes no terminator when the source fills the limit, hence the explicit one: a
  // 35-character caption keeps its first 29. Null becomes an empty caption.
  std::wcsncpy(buffer, caption ? caption : L"", 29);
  buffer[29] = L'\0';
}

void CMessagebox::ReleaseBackdrop() {
  // A bitmap must not be deleted while selected into a DC, so the old one goes back first. The
  // handles end up null, which makes a second call do nothing: HideMessagebox and the destructor
  // may both come here.
  if (m_hBackDC && m_hBackOld) SelectObject(m_hBackDC, m_hBackOld);
  if (m_hBackBmp) DeleteObject(m_hBackBmp);
  if (m_hBackDC) DeleteDC(m_hBackDC);
  m_hBackDC = nullptr;
  m_hBackBmp = nullptr;
  m_hBackOld = nullptr;
}

CMessagebox* CMessagebox::GetMessagebox() {
  if (!m_pMessagebox) {
    m_pMessagebox = new CMessagebox();
    if (IUMainFrame* frame = Frame()) {
      if (IUSkinStyler* s = frame->GetSkinStyler()) s->ApplyMessageboxSkin(m_pMessagebox);
    }
  }
  return m_pMessagebox;
}

void CMessagebox::ReleaseMessagebox() {
  CMessagebox* box = m_pMessagebox;
  // Cleared before the delete, so code run from the destructor cannot reach the dying box through
  // it.
  m_pMessagebox = nullptr;
  delete box;
}

int CMessagebox::HideMessagebox() {
  CMessagebox* box = GetMessagebox();
  int r = 0;
  if (CUWnd* wnd = box->m_pWnd) {
    if (box->m_bDim && box->m_hBackDC) box->ReleaseBackdrop();
    wnd->DeleteControl(box->GetWidgetID());
    // The destructor detaches the box again if m_pWnd is set, so it is cleared here. The local wnd
    // still serves the repaint.
    box->m_pWnd = nullptr;
    if (box->m_bRepaintOnClose) wnd->Invalidate(1);
    r = 1;
  }
  m_bVisible = 0;
  m_bPopuping = 0;
  ReleaseMessagebox();
  return r;
}

// Blocks until the box closes and returns the chosen button's id. MB_BUTTON_CANCEL also stands for
// a timeout, a quit, a failed read or a box hidden from elsewhere; 0 means that no window was
// found or a box was already up.
int CMessagebox::ShowMessagebox(const std::wstring& title, const std::wstring& text, int buttons, int seconds,
                                int dim, int repaintOnClose) {
  // Reached when something run from the loop below asks for another box. The open one takes the
  // new texts and a fresh countdown but keeps its buttons, and the outer call still delivers the
  // answer.
  if (m_bVisible && m_pMessagebox) {
    m_pMessagebox->m_title = title;
    m_pMessagebox->m_text = text;
    m_pMessagebox->m_nCountdown = seconds * 2;
    return 0;
  }
  CMessagebox* box = GetMessagebox();
  m_bVisible = 1;
  m_bPopuping = 1;

  IUMainFrame* frame = Frame();
  CUWnd* wnd = frame ? frame->GetActiveWnd() : nullptr;
  while (wnd && wnd->GetTopWnd() != wnd) wnd = wnd->GetTopWnd();
  int result = 0;
  if (wnd) {
    box->m_bRepaintOnClose = repaintOnClose;
    box->m_text = text;
    box->m_title = title;
    box->m_pWnd = wnd;
    box->m_buttons.clear();
    // This list fixes the order on screen, left to right, whatever the order in which the caller
    // combined the bits.
    for (int id : {MB_BUTTON_OK, MB_BUTTON_YES, MB_BUTTON_NO, MB_BUTTON_CANCEL})
      if (buttons & id) box->m_buttons.push_back(Button{id, 0, 285, 0, 315});
    const int n = static_cast<int>(box->m_buttons.size());
    if (n > 0) {
      // More buttons mean narrower ones, with equal gaps between and outside them. Two give w = 90
      // and gap = (240 - 180) / 3 = 20, so they span 20 to 110 and 130 to 220.
      const int w = 130 - 20 * n;
      const int gap = (kDesignWidth - w * n) / (n + 1);
      for (int i = 0; i < n; ++i) {
        box->m_buttons[static_cast<size_t>(i)].left = gap + i * (w + gap);
        box->m_buttons[static_cast<size_t>(i)].right = gap + i * (w + gap) + w;
      }
      // The rightmost button starts with the focus, so a Yes and No question opens on No.
      box->m_nFocused = n - 1;
    }
    box->m_bDim = dim;
    // Counted in timer ticks: 5 seconds become 10. With 0 the test in ProcessMessage fails and the
    // box has no timeout.
    box->m_nCountdown = seconds * 2;
    box->Create(wnd, RECT{0, 0, kDesignWidth, kDesignHeight});
    wnd->AddControl(box, 0);
    wnd->Invalidate(1);

    MSG msg = {};
    for (;;) {
      const BOOL got = MyGetMessage(&msg, nullptr, 0, 0);
      if (got <= 0) {
        // A power-off must not confirm what the box asks: Cancel, and the
        // outer loops see the quit too.
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
        result = MB_BUTTON_CANCEL;
        break;
      }
      const int r = box->ProcessMessage(msg);
      if (m_pMessagebox != box) {
        // Hidden by the application underneath: the box is gone.
        return MB_BUTTON_CANCEL;
      }
      if (r > 0) {
        result = r;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  HideMessagebox();
  return result;
}

int CMessagebox::ProcessMessage(const MSG& msg) {
  // -1 keeps the loop in ShowMessagebox going; a button id ends it.
  int r = -1;
  const int n = static_cast<int>(m_buttons.size());
  if (msg.message == WM_KEYDOWN) {
    if (msg.wParam == VK_LEFT && m_nFocused > 0) {
      --m_nFocused;
      Invalidate(1);
    } else if (msg.wParam == VK_RIGHT && m_nFocused < n - 1) {
      ++m_nFocused;
      Invalidate(1);
    }
  } else if (msg.message == WM_KEYUP) {
    if (msg.wParam == VK_RETURN)
      r = m_nFocused >= 0 && m_nFocused < n ? m_buttons[static_cast<size_t>(m_nFocused)].id : MB_BUTTON_OK;
    else if (msg.wParam == VK_F3)
      r = MB_BUTTON_CANCEL;
  } else if (msg.message == UM_TIMER && static_cast<uintptr_t>(msg.lParam) == UM_APP_TICK_ID && m_nCountdown > 0) {
    --m_nCountdown;
    if (m_nCountdown == 0) r = MB_BUTTON_CANCEL;
  }

  // Posted again, not handled here: Cancel ends the box's loop, and the message waits for the loop
  // outside.
  if (msg.message == UM_EXIT_REQUEST || (msg.message == WM_KEYDOWN && msg.wParam == VK_F7)) {
    PostToApplication(msg.message, msg.wParam, msg.lParam);
    r = MB_BUTTON_CANCEL;
  } else if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP && msg.message != WM_CHAR) {
    // Keys, and the characters the loop's translation makes of them, are
    // the box's alone: a field underneath never sees them.
    if (IUMainFrame* frame = Frame()) {
      frame->LockScreen(nullptr);
      frame->MainFrameProc(msg.message, msg.wParam, msg.lParam);
      frame->UnLockScreen();
    }
    // Only the static pointer is read here, because the write to m_bRepaintOnClose below would hit
    // freed memory.
    if (m_pMessagebox != this) return MB_BUTTON_CANCEL;  // deleted underneath
  }
  if (r == MB_BUTTON_CANCEL) m_bRepaintOnClose = 1;
  return r;
}

int CMessagebox::Paint(HDC hdc) {
  // While the window paints what the box dims, the box is not there.
  if (!m_bVisible || m_bComposing) return 1;
  IUMainFrame* frame = Frame();
  RECT rc;
  GetRect(rc);
  const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  if (m_bDim) {
    // Composing and darkening happen once, and later paints copy the result. The stored picture is
    // relative to the box, so its source row is kTitleHeight without T.
    if (m_hBackDC) {
      BitBlt(hdc, L, T + kTitleHeight, R - L, B - T - kTitleHeight, m_hBackDC, 0, kTitleHeight, SRCCOPY);
    } else if (frame) {
      // The window as it is now, painted afresh: the screen may still show
      // a control that closed just before the box opened.
      if (m_pWnd) {
        m_bComposing = true;
        m_pWnd->Paint(hdc);
        m_bComposing = false;
      } else {
        BitBlt(hdc, 0, 0, R, B, frame->GetScreenDC(), 0, 0, SRCCOPY);
      }
      gui::DarkenRect(hdc, L, T + kTitleHeight, R - L, B - T - kTitleHeight, 200);
      gui::FrameSurface saved(R - L, B - T);
      if (saved.ok()) {
        BitBlt(saved.dc(), 0, 0, R - L, B - T, hdc, L, T, SRCCOPY);
        // Hands the DC and its bitmaps to the box, where ReleaseBackdrop frees them. If the
        // surface failed, m_hBackDC stays null and the next paint composes again.
        saved.Release(m_hBackDC, m_hBackBmp, m_hBackOld);
      }
    }
  } else {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(hdc, &rc, white);
    DeleteObject(white);
  }
  if (HBITMAP bar = StyleBitmap(*this, STYLE_MSGBOX_TITLE)) SafeAlphaBlend(bar, hdc, L, T, R - L, kTitleHeight, 136);

  // The text stands on a plate of its own, framed in the selection's blue,
  // so nothing of the screen below shows through it.
  const RECT plate = {L + kPlateInset, T + kTitleHeight + kPlateInset, R - kPlateInset,
                      B - kButtonBand - kPlateInset};
  if (m_bDim) {
    HBRUSH frameBrush = CreateSolidBrush(kPlateFrame);
    FillRect(hdc, &plate, frameBrush);
    DeleteObject(frameBrush);
    const RECT inner = {plate.left + 2, plate.top + 2, plate.right - 2, plate.bottom - 2};
    HBRUSH fill = CreateSolidBrush(kPlateFill);
    FillRect(hdc, &inner, fill);
    DeleteObject(fill);
  }

  FT_SetFontSize(kTextSize, kTextSize);
  FT_SetTextColor(RGB(255, 255, 255));
  FT_DrawText(hdc, m_title.c_str(), -1, RECT{L + 4, T, R - 10, T + kTitleHeight}, 9);
  NoteDrawnText(m_title);
  FT_SetTextColor(RGB(0, 0, 0));
  // TextRect, placed on this box.
  FT_DrawText(hdc, m_text.c_str(), -1, RECT{plate.left + 8, plate.top + 8, plate.right - 8, plate.bottom - 4}, 131);
  NoteDrawnText(m_text);

  CScreenGlobalInfo* info = CScreenGlobalInfo::Instance();
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    const Button& b = m_buttons[i];
    const bool focused = static_cast<int>(i) == m_nFocused;
    RECT br = {b.left, b.top, b.right, b.bottom};
    // Buttons are stored in design pixels, while the title and plate come from the box's real
    // rectangle, so only the buttons need converting.
    if (!info->GetScreenMask()) {
      const RECT design = br;
      info->ClientToScreen(design, br);
    }
    if (HBITMAP bmp = StyleBitmap(*this, focused ? STYLE_BACK_BMP_ACTIVE : STYLE_BACK_BMP))
      SafeAlphaBlend(bmp, hdc, br.left, br.top, br.right - br.left, br.bottom - br.top, 136);
    FT_SetTextColor(focused ? RGB(255, 255, 255) : RGB(0, 0, 0));
    FT_DrawText(hdc, m_captions[CaptionIndex(b.id)], -1, br, 12);
    NoteDrawnText(m_captions[CaptionIndex(b.id)]);
  }
  FT_SetTextColor(RGB(0, 0, 0));
  return 0;
}
