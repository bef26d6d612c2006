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

#include "ControlContainer.h"
#include "Widget.h"

class CUBaseWin : public CWidget {
 public:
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
