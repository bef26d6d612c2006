/*
 * TextInput.cpp — see TextInput.h.
 */
#include "TextInput.h"

CTextInput* CTextInput::m_pTextInput = nullptr;

CTextInput::CTextInput() { m_pTextInput = this; }

CTextInput::~CTextInput() {
  if (m_pTextInput == this) m_pTextInput = nullptr;
}

int CTextInput::IsTextInputVisible() {
  return m_pTextInput && m_pTextInput->GetState(WS_STATE_VISIBLE) ? 1 : 0;
}
