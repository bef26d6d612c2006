/*
 * CNameInputBtn.h — the name field of the program's screens: shows its
 * text (or "<请输入名称>" when empty) and, on Return, the one full-screen
 * text entry all name fields share.  The entry is made by the first field
 * that shows it, sized to the whole frame, and lives as long as the
 * process; every field relays to it.
 *
 * When the entry closes the field tells its parent 1049 (the text changed,
 * the field holds the new text) or 1050 (unchanged).  Before it opens, the
 * entry's input methods follow the input settings and the UI language.
 * Text is wide Unicode; the maximum length in characters (256 at first).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CNAMEINPUTBTN_H
#define PROGRAM_SHELL_CNAMEINPUTBTN_H

#include <string>

#include "ListCtrl.h"

class CTextInput;

enum : uint32_t { NM_NAME_CHANGED = 1049, NM_NAME_UNCHANGED = 1050 };

class CNameInputBtn : public CLinkButton {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "name";
    out.texts = {m_text};
    // The open entry, which takes the keys.
    if (CControl* relay = GetRelay(); relay && relay->GetStateVisable()) {
      out.children = {relay};
      out.focus = relay;
    }
  }
  CNameInputBtn();
  ~CNameInputBtn() override;

  int Paint(HDC hdc) override;

  /* A copy; null clears.  No repaint. */
  void SetText(const wchar_t* text) { m_text = text ? text : L""; }
  void GetText(std::wstring& out) const { out = m_text; }
  const std::wstring& GetText() const { return m_text; }
  void SetMaxLength(int n) { m_nMaxLength = n; }
  int GetMaxLength() const { return m_nMaxLength; }

  /* The shared text entry, made on first call. */
  static CTextInput* SharedInput();

 protected:
  void OnRelayShow() override;
  void OnRelayHide() override;

 private:
  std::wstring m_text;
  int m_nMaxLength = 256;
};

/* Enables the entry's input methods from the input settings for that UI
 * language (1 English) and picks a method whose setting is on. */
void ApplyInputSettings(CTextInput& input, int language);

#endif  // PROGRAM_SHELL_CNAMEINPUTBTN_H
