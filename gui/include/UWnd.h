/*
 * UWnd.h — the window classes.
 *
 * CUBaseWin is the base of everything that fills the screen as a window
 * (widget type 1): it owns a control container and routes keys to its
 * controls.  CUWnd is the base of the program's screens: creation over the
 * whole frame, showing under the screen lock, a stack of child windows
 * drawn on top of it, modal operation with its own message loop and the
 * back key.  GUI thread only; a modal loop nests inside the caller's
 * message handling.
 */
#ifndef GUI_UWND_H
#define GUI_UWND_H

#include <vector>

#include "ControlContainer.h"
#include "Widget.h"

class CPopupMenuWnd;
struct MenuItem;

class CUBaseWin : public CWidget {
 public:
  /* Its controls. */
  void Describe(TWidgetTexts& out) override;
  explicit CUBaseWin(CUBaseWin* parent = nullptr);
  ~CUBaseWin() override;
  CUBaseWin(const CUBaseWin&) = delete;
  CUBaseWin& operator=(const CUBaseWin&) = delete;

  /* Background, then the controls. */
  int Paint(HDC hdc) override;
  int OnNotify(TNotifyMessage*) override { return 0; }
  /* The controls' key handling and focus moves. */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  EnWidgetType GetWidgetType() override { return WIDGET_WINDOW; }
  /* The focus enters the controls. */
  virtual void OnFocus();

  void BeginUpdateControls() {}
  /* Sorts the controls by tab order. */
  void EndUpdateControls() { m_pContainer->EndUpdateControls(); }

  /* The window never owns its controls. */
  int AddControl(CControl* control, int index = -1) { return m_pContainer->AddControl(control, index); }
  void DeleteControl(unsigned int widgetId) { m_pContainer->DeleteControl(widgetId); }
  CControl* GetControlAt(int index) const { return m_pContainer->GetControlAt(index); }
  int GetControlNum() const { return m_pContainer->GetControlNum(); }
  CControl* GetActiveControl() const { return m_pContainer->GetActiveControl(); }
  void SetActiveControl(CControl* control, int update) { m_pContainer->SetActiveControl(control, update); }
  /* The controls only, without the background. */
  void PaintControl(HDC hdc) { m_pContainer->Paint(hdc); }

 protected:
  CControlContainer* m_pContainer;

 private:
  friend class CUWnd;
  // Set when the controls were offered a message, so that CUWnd's routing
  // does not offer the same message to them a second time.
  bool m_controlsOffered = false;
};

class CUWnd : public CUBaseWin {
 public:
  explicit CUWnd(CUWnd* parent = nullptr) : CUBaseWin(parent) {}
  /* Empties the child stack; the child windows are not deleted. */
  ~CUWnd() override;

  /* Paints the topmost child window, or this window when it has none; 0
   * when this window is not visible. */
  int Invalidate(int updateScreen) override;
  /* 0x403 releases the menu's resources; 0x405 hides the child window in
   * p2. */
  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget*, const RECT&) override { return 1; }

  /* Shows the window on top of the active window and runs its own message
   * loop until EndDialog or the back key; returns the result.  A loop
   * ended by the quit message, the exit request or VK_F7 hands that message
   * on to the outer loop and returns -1. */
  virtual int DoModal();
  virtual void OnFinishShowWnd() {}
  /* Runs the popup menu (filled by CreateMenu) modally, repaints this
   * window with transition 3 and hands the result to OnMenuCommand: the
   * chosen command id, 0 for a disabled row or none, -1 when the back key,
   * the menu key or VK_F5 closed it.  Returns 1. */
  virtual int ShowMenu();
  virtual void OnMenuCommand(unsigned int) {}
  /* Fills the menu with SetMenuData; 0 opens no menu. */
  virtual int CreateMenu() { return 1; }
  virtual void ReleaseMenuResource() {}

  /* Rectangle := the whole frame (unscaled), then Create. */
  void CreateWnd();
  /* Creates the window once, then OnShow and the focus enters the
   * controls, all under the screen lock; sets the visible bit.  The
   * screen is not updated. */
  void PreShow();
  /* The last window of the child stack, or this window. */
  CUWnd* GetTopWnd();
  /* Its controls, then the child windows over it. */
  void Describe(TWidgetTexts& out) override;
  /* Closes every child window in turn and empties the stack; nothing is
   * hidden, deleted or repainted. */
  void CloseWnd();
  /* Paints this window (never a child) and shows it, through transition
   * `effect` when animate. */
  void DynamicInvalid(int animate, int effect);
  /* Offers a message to the window, called by the main frame for the
   * active window: the top child window first, then the controls, then the
   * back key and the timer.  Non-zero when consumed. */
  int MessageProc(UINT message, WPARAM wParam, LPARAM lParam);

  int IsModalRunning() const { return m_nModalLoop; }
  /* The popup menu while ShowMenu runs, else null. */
  CPopupMenuWnd* GetMenuWnd() const { return m_pMenuWnd; }

 protected:
  /* Ends the modal loop with the result. */
  void EndDialog(int result) {
    m_nModalResult = result;
    m_nModalLoop = 0;
  }
  int GetWndIndex(CUWnd* wnd) const;
  /* Removes the window from the child stack and repaints; a window not on
   * the stack is closed through the window manager.  0 for null. */
  int HideChildWnd(CUWnd* wnd);
  /* Hands the rows to the open popup menu; nothing without one. */
  void SetMenuData(const MenuItem* items, int count);

 private:
  std::vector<CUWnd*> m_childWnds;  // not owned; last = topmost
  CPopupMenuWnd* m_pMenuWnd = nullptr;  // only while ShowMenu runs
  int m_nModalLoop = 0;
  int m_nModalResult = 0;
};

#endif  // GUI_UWND_H
