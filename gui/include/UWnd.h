/*
 * UWnd.h — the window classes as far as the main frame needs them.
 *
 * CUBaseWin is the base of everything that fills the screen as a window
 * (widget type 1); CUWnd is the base of the program's screens.  Here they
 * carry what the main frame's message routing uses — MessageProc, which
 * offers a message to the window — and the window mechanics of the
 * framework (controls, child windows, modal loop, menus) grow on them.
 */
#ifndef GUI_UWND_H
#define GUI_UWND_H

#include "Widget.h"

class CUBaseWin : public CWidget {
 public:
  explicit CUBaseWin(CUBaseWin* parent = nullptr);
  ~CUBaseWin() override = default;

  int Paint(HDC hdc) override;
  int OnNotify(TNotifyMessage*) override { return 0; }
  int MessageDispatch(UINT, WPARAM, LPARAM) override { return 0; }
  EnWidgetType GetWidgetType() override { return WIDGET_WINDOW; }
  virtual void OnFocus() {}
};

class CUWnd : public CUBaseWin {
 public:
  explicit CUWnd(CUWnd* parent = nullptr) : CUBaseWin(parent) {}
  ~CUWnd() override = default;

  int Invalidate(int updateScreen) override;
  int Create(CWidget*, const RECT&) override { return 1; }

  /* Offers a message to the window: its MessageDispatch; non-zero when the
   * window consumed it. */
  int MessageProc(UINT message, WPARAM wParam, LPARAM lParam);
};

#endif  // GUI_UWND_H
