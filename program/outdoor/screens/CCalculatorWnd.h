/*
 * CCalculatorWnd.h — the calculator (window type 51): four operations and
 * one memory, worked through the on-screen keypad.  Operators apply in the
 * order entered, without precedence: each operator first applies the
 * pending one to the running value and the number shown.  A repeated "="
 * repeats the last operation with the same right operand.  Numbers are
 * doubles shown with up to six decimals, trailing zeros dropped; a zero
 * result (also the negation of "0") shows "0".  A divisor nearer 0 than
 * 1e-7 and a result of 1e11 or more in size show a message and clear the
 * calculation; the message stays until a key changes the display.
 *
 * Nothing is stored.  Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CCALCULATORWND_H
#define PROGRAM_OUTDOOR_SCREENS_CCALCULATORWND_H

#include <memory>
#include <string>

#include "CBaseWnd.h"

class CCalcKeypad;
class CMultiText;

class CCalculatorWnd : public CBaseWnd {
 public:
  /* Entry states. */
  enum : int { kInitial = 0, kEntering = 1, kAfterOperator = 2, kAfterEquals = 3, kAfterMemory = 5 };

  CCalculatorWnd(CUWnd* parent, int type);
  ~CCalculatorWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;

  /* The action of keypad button index (CCalcKeypad's numbering). */
  void Press(int index);

  /* The text on the display (a number or a message). */
  const std::wstring& GetShown() const { return m_shown; }
  /* The number being entered or the last result. */
  const std::wstring& GetDisplay() const { return m_display; }
  const std::wstring& GetMemory() const { return m_memory; }
  int GetState() const { return m_nState; }
  CCalcKeypad* GetKeypad() const { return m_pKeypad.get(); }

  /* Trailing zeros after a point dropped, then a trailing point. */
  static std::wstring Trim(const std::wstring& text);
  /* The leading decimal number of text, 0 without one. */
  static double NumberOf(const std::wstring& text);
  /* "%f" of value, trimmed; "0" for a value that shows as zero. */
  static std::wstring Format(double value);

 private:
  void Reset();
  void PrepareEntry();
  void Digit(wchar_t digit);
  void Point();
  void ApplyOperator(wchar_t op);
  void Evaluate();
  /* a op b into result: 0 on success, else the message's string id. */
  static int Compute(double a, wchar_t op, double b, double& result);
  void Fail(int messageId);
  void SetDisplay(const std::wstring& text);
  void ShowNumber(double value);

  std::unique_ptr<CMultiText> m_pTitleBar;
  std::unique_ptr<CMultiText> m_pScreen;
  std::unique_ptr<CCalcKeypad> m_pKeypad;
  std::wstring m_display = L"0";
  std::wstring m_shown = L"0";
  std::wstring m_memory = L"0";
  double m_dAccumulator = 0;
  double m_dLastOperand = 0;
  wchar_t m_op = L'\n';
  bool m_bHasAccumulator = false;
  int m_nState = kInitial;
  bool m_bCreated = false;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CCALCULATORWND_H
