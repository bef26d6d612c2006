/*
 * CCalcKeypad.h — the calculator's on-screen keypad: 22 buttons in four
 * columns and six rows, one of them focused.  The arrow keys (on key-down)
 * move the focus between buttons, Return (on key-up) reports the focused
 * button's press to the owner as notification 1045 with the button index
 * in p1.
 *
 *   0 C    1 mc   2 mr   3 m+
 *   4 ce   5 +/-  6 /    7 *
 *   8 7    9 8   10 9   11 -
 *  12 4   13 5   14 6   15 +
 *  16 1   17 2   18 3   19 =   ("=" two rows high)
 *  20 0 (two columns)   21 .
 *
 * The keypad takes its nine bitmaps when created and gives them back when
 * destroyed.  Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CCALCKEYPAD_H
#define PROGRAM_OUTDOOR_SCREENS_CCALCKEYPAD_H

#include <memory>
#include <vector>

#include "Widget.h"

class CButton;

class CCalcKeypad : public CControl {
 public:
  static constexpr int kButtons = 22;
  enum : int { kEquals = 19, kZero = 20, kPoint = 21 };

  CCalcKeypad();
  ~CCalcKeypad() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  int GetFocusIndex() const { return m_nFocus; }
  void SetFocusIndex(int index);
  CButton* GetButton(int index) const;

  /* The button an arrow key (VK_LEFT/UP/RIGHT/DOWN) leads to from index;
   * index itself when the key leads nowhere. */
  static int Move(int index, int key);
  /* The button rectangle of index inside a keypad at rect. */
  static RECT ButtonRect(const RECT& rect, int index);
  static const wchar_t* Caption(int index);

 private:
  std::vector<std::unique_ptr<CButton>> m_buttons;
  int m_nFocus = 0;
  bool m_bBitmaps = false;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CCALCKEYPAD_H
