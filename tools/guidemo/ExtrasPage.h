// The gallery's second page of controls, shown as a modal window over the
// gallery (key 4): a progress bar, a radio group, a multi-line text and the
// decimal field, with the popup menus (F4: three rows with a disabled one;
// M: nine rows) and the message boxes (1: OK with a 5 s time-out; 6:
// Yes/No; 9: OK/Cancel over the dimmed screen; F: all four buttons).  N
// shows the decimal field in all eleven forms as a second modal window,
// P advances the progress bar, F3 leaves.
#ifndef TOOLS_GUIDEMO_EXTRASPAGE_H
#define TOOLS_GUIDEMO_EXTRASPAGE_H

#include <string>

#include "DecimalInput.h"
#include "Progress.h"
#include "Radio.h"
#include "Text.h"
#include "UWnd.h"

// The decimal field in each of its eleven forms, one under the other.
class DecimalPage : public CUWnd {
 public:
  DecimalPage();
  int Paint(HDC dc) override;

 private:
  CDecimalInput fields_[11];
  RECT rows_[11];
  bool created_ = false;
  friend class ExtrasPage;
  void Place();
};

class ExtrasPage : public CUWnd {
 public:
  ExtrasPage();
  ~ExtrasPage() override;

  int Paint(HDC dc) override;
  int OnNotify(TNotifyMessage* m) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* Runs the page modally; the application tick runs meanwhile (the
   * message box's time-out counts it).  A non-zero startKey is pressed
   * once the page shows (the main menu's entries for its menus and boxes). */
  int Run(WPARAM startKey = 0);

 private:
  void Status(const std::wstring& text);
  void Ask(int mask);

  CProgress progress_;
  CRadioGroup radios_;
  CText text_;
  CDecimalInput decimal_;
  DecimalPage forms_;
  std::wstring status_;
  bool nineRows_ = false;
  bool created_ = false;
};

#endif  // TOOLS_GUIDEMO_EXTRASPAGE_H
