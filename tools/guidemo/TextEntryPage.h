// The gallery's text-entry page: a name field whose link button relays to
// the shared text entry (CTextInput).  Return on the field shows the text
// entry with the field's text; typing happens as on the device (the arrows
// move over the on-screen keypad, Return presses a key, again within a
// second for the next letter, F1/F2 or # change the mode, * opens the
// symbol grid); F3 takes the text back into the field, F3 again leaves.
#ifndef TOOLS_GUIDEMO_TEXTENTRYPAGE_H
#define TOOLS_GUIDEMO_TEXTENTRYPAGE_H

#include <string>

#include "ListCtrl.h"
#include "TextInput.h"
#include "UWnd.h"

class TextEntryPage : public CUWnd {
 public:
  TextEntryPage();
  ~TextEntryPage() override;

  int Paint(HDC dc) override;
  /* Lets the focus enter the field. */
  void Enter();
  /* The name field's text. */
  const std::wstring& Name() const { return name_; }

 private:
  // The field: shows its text; its relay is the text entry.
  class NameField : public CLinkButton {
   public:
    explicit NameField(TextEntryPage* page) : page_(page) {}
    int Paint(HDC dc) override;

   protected:
    void OnRelayShow() override;
    void OnRelayHide() override;

   private:
    TextEntryPage* page_;
  };

  std::wstring name_;
  NameField field_;
  CTextInput* input_;  // owned by the field
  bool entered_ = false;
};

#endif  // TOOLS_GUIDEMO_TEXTENTRYPAGE_H
