/*
 * TextInput.h — the text-entry window, as far as the window base needs it:
 * whether the one shared text entry is on screen (a window's menu key
 * then opens the menu at once).  Its sub-controls, layout and keys join
 * it with the input method.  GUI thread only.
 */
#ifndef GUI_TEXTINPUT_H
#define GUI_TEXTINPUT_H

#include "ControlContainer.h"

class CTextInput : public CContainerControl {
 public:
  /* Registers the new window as the shared text entry. */
  CTextInput();
  ~CTextInput() override;

  /* 1 when a text entry exists and its visible bit is set. */
  static int IsTextInputVisible();

  static CTextInput* m_pTextInput;
};

#endif  // GUI_TEXTINPUT_H
