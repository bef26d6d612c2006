/*
 * ControlContainer.h — key focus among controls, and the basic controls.
 *
 * There is no pointer: the arrow keys move the focus.  A CControlContainer
 * holds controls in tab order (rows by vertical order, columns by
 * horizontal order), knows which one has the focus, hands it the keys and
 * moves the focus with the arrows.  A container can let the focus leave it
 * in chosen directions, so containers nest (CContainerControl).  Containers
 * never own their controls.  GUI thread only.
 */
#ifndef GUI_CONTROLCONTAINER_H
#define GUI_CONTROLCONTAINER_H

#include <string>
#include <vector>

#include "Widget.h"

/* Focus-out direction bits. */
enum : unsigned int {
  FOCUS_OUT_UP = 0x01,
  FOCUS_OUT_DOWN = 0x04,
  FOCUS_OUT_LEFT = 0x10,
  FOCUS_OUT_RIGHT = 0x40,
  FOCUS_OUT_ALL = 0x55
};

class CControlContainer {
 public:
  CControlContainer() = default;
  virtual ~CControlContainer() = default;
  CControlContainer(const CControlContainer&) = delete;
  CControlContainer& operator=(const CControlContainer&) = delete;

  /* Inserts at index (appends for -1 or past the end); 1, or -1 when the
   * control is already present.  The focus index follows the focused
   * control. */
  int AddControl(CControl* control, int index);
  /* Removes the first control with that widget id.  Removing the focused
   * control leaves no focus; the next focus entry picks a new one. */
  void DeleteControl(unsigned int widgetId);
  void RemoveAll();

  CControl* GetControlAt(int index) const;
  int GetControlNum() const { return static_cast<int>(m_controls.size()); }
  CControl* GetActiveControl() const;
  int GetActiveIndex() const { return m_nActive; }
  void SetActiveControl(CControl* control, int update);
  /* Mask := directions & 0x55 when allow, else 0. */
  void SetbFocusOut(int allow, unsigned int directions);
  unsigned int GetFocusOut() const { return m_focusOut; }
  /* Sorts by tab order (stable), keeping the focused control focused. */
  void EndUpdateControls();

  int Paint(HDC hdc);
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam);
  /* Focus entry: keeps a valid focus, else takes the first focusable
   * control (the last one when the index was past the end). */
  void OnFocus();

  static bool TabOrderLess(const CControl* a, const CControl* b);
  static int CanFocus(CControl* control);

  int FindLeft() const;
  int FindRight() const;
  int FindUp() const;
  int FindDown() const;

 protected:
  int ActivateIndex(int index, unsigned int direction, int update);

 private:
  bool Valid(int i) const { return i >= 0 && i < GetControlNum(); }
  bool Focusable(int i) const { return CanFocus(m_controls[static_cast<size_t>(i)]) != 0; }
  int V(int i) const { return m_controls[static_cast<size_t>(i)]->GetVTabOrder(); }
  int H(int i) const { return m_controls[static_cast<size_t>(i)]->GetHTabOrder(); }
  void Lose(int i);
  void Gain(int i);

  std::vector<CControl*> m_controls;
  int m_nActive = -1;
  unsigned int m_focusOut = 0;
};

/* A control made of controls, with its own focus among them. */
class CContainerControl : public CControl {
 public:
  void Describe(TWidgetTexts& out) override;
  CContainerControl();
  ~CContainerControl() override;

  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShow(unsigned long) override;
  void OnFocus() override;

  int AddControl(CControl* control) { return m_pContainer->AddControl(control, -1); }
  void RemoveAll() { m_pContainer->RemoveAll(); }
  void SetActiveControl(CControl* control, int update) { m_pContainer->SetActiveControl(control, update); }
  void SetbFocusOut(int allow, unsigned int directions) { m_pContainer->SetbFocusOut(allow, directions); }
  CControlContainer* GetContainer() const { return m_pContainer; }

 private:
  CControlContainer* m_pContainer;
};

class CButton : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "button";
    if (m_hasTitle) out.texts = {m_title};
  }
  CButton() { ShowsDisabledLook(); }
  ~CButton() override = default;

  /* Background, picture (STYLE_BUTTON_ICON: a symbol field, framed while
   * focused like the other fields), title. */
  int Paint(HDC hdc) override;
  /* Key-up of Return: notification 0x40D (tick count, widget id). */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  /* A copy of text; null clears the title. */
  void SetTitle(const wchar_t* text);
  const wchar_t* GetTitle() const { return m_hasTitle ? m_title.c_str() : nullptr; }

 private:
  std::wstring m_title;
  bool m_hasTitle = false;
};

/* Bitmap style keys of the check box. */
enum : unsigned long {
  STYLE_CHECK_OFF = 41,
  STYLE_CHECK_OFF_FOCUSED = 42,
  STYLE_CHECK_ON = 43,
  STYLE_CHECK_ON_FOCUSED = 44
};

class CCheckBox : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "check";
    if (m_hasTitle) out.texts = {m_title};
    out.current = m_nChecked;
  }
  CCheckBox();
  ~CCheckBox() override = default;

  int Paint(HDC hdc) override;
  /* Key-up of Return toggles and notifies 0x418 (0, new state). */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetTitle(const wchar_t* text);
  const wchar_t* GetTitle() const { return m_hasTitle ? m_title.c_str() : nullptr; }
  void SetChecked(int checked) { m_nChecked = checked; }
  int GetChecked() const { return m_nChecked; }
  /* Pixels between the box and its caption. */
  static constexpr int kCaptionGap = 4;

 private:
  std::wstring m_title;
  bool m_hasTitle = false;
  int m_nChecked = 0;
};

#endif  // GUI_CONTROLCONTAINER_H
