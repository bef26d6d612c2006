/*
 * CCalculatorWnd.cpp — see CCalculatorWnd.h.
 */
#include "CCalculatorWnd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "CCalcKeypad.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "OutdoorScreenKit.h"

namespace {

// Runs a four-function calculator as a state machine driven by keypad notifications. OnNotify
// hands the button index to Press, which edits the entry text or applies an operator; results come
// back through Format and SetDisplay. The entry is kept as text in m_display and converted by
// NumberOf when arithmetic needs it, while m_nState decides whether the next digit extends that
// text or starts a new number. Operators are applied strictly left to right, without precedence.
constexpr int kTitle = 1132;
constexpr int kScreenBack = 586;
constexpr int kDivideByZero = 358, kOutOfRange = 359;
constexpr size_t kMaxEntry = 10;  // a display longer than this takes no more characters
constexpr double kTinyDivisor = 1e-7, kLimit = 1e11;
constexpr wchar_t kNoOperator = L'\n';

}  // namespace

CCalculatorWnd::CCalculatorWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
}

CCalculatorWnd::~CCalculatorWnd() {
  // The controls are taken out by ID while the objects still exist; the owning pointers are
  // destroyed after this body.
  if (m_pKeypad) DeleteControl(m_pKeypad->GetWidgetID());
  if (m_pScreen) DeleteControl(m_pScreen->GetWidgetID());
  if (m_pTitleBar) DeleteControl(m_pTitleBar->GetWidgetID());
  if (!m_bCreated) return;
  ReleaseTitleBarBmp();
  CReskeeper::Instance()->ReleaseBmp(kScreenBack);
}

int CCalculatorWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  m_pTitleBar = std::make_unique<CMultiText>();
  CreateTitleBar(this, m_pTitleBar.get(), kTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar.get());

  CReskeeper* keeper = CReskeeper::Instance();
  m_pScreen = std::make_unique<CMultiText>();
  m_pScreen->Create(this, RECT{5, 30, 235, 90});
  m_pScreen->SetBackBMP(keeper->RequestBmp(kScreenBack), nullptr);
  const wchar_t* text = m_shown.c_str();
  // Inside the display's 10-pixel frame, a few pixels off it.
  const RECT line{18, 30, 221, 90};
  const unsigned format = 24;
  const int size = 30;
  m_pScreen->SetTexts(&text, 1);
  m_pScreen->SetRects(&line, 1);
  m_pScreen->SetFormats(&format, 1);
  m_pScreen->SetFontSizes(&size, 1);
  m_pScreen->SetStateVisable(1);
  AddControl(m_pScreen.get());

  m_pKeypad = std::make_unique<CCalcKeypad>();
  m_pKeypad->Create(this, RECT{5, 95, 235, 315});
  m_pKeypad->SetStateVisable(1);
  m_pKeypad->SetStateEnable(1);
  m_pKeypad->SetStorFocus(1);
  AddControl(m_pKeypad.get());
  m_bCreated = true;
  EndUpdateControls();
  SetActiveControl(m_pKeypad.get(), 0);
  return 1;
}

int CCalculatorWnd::OnNotify(TNotifyMessage* msg) {
  if (msg && msg->code == NM_ITEM_CHOSEN && m_pKeypad && msg->sender == m_pKeypad->GetWidgetID()) {
    Press(static_cast<int>(msg->p1));
    return 1;
  }
  return CBaseWnd::OnNotify(msg);
}

// Zeros are cut only behind a decimal point: "12.500" becomes "12.5" and "3.000" becomes "3", but
// "100" stays whole.
std::wstring CCalculatorWnd::Trim(const std::wstring& text) {
  if (text.find(L'.') == std::wstring::npos) return text;
  std::wstring out = text;
  while (!out.empty() && out.back() == L'0') out.pop_back();
  if (out.size() > 1 && out.back() == L'.') out.pop_back();
  return out;
}

// Parsing stops at the first character that does not fit, and text without digits gives 0.
// Exponents never reach strtod.
double CCalculatorWnd::NumberOf(const std::wstring& text) {
  // Only a plain decimal number counts: sign, digits, point, digits.
  size_t i = 0;
  std::string narrow;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) narrow += static_cast<char>(text[i++]);
  bool digits = false;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') narrow += static_cast<char>(text[i++]), digits = true;
  if (i < text.size() && text[i] == L'.') {
    narrow += '.';
    ++i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') narrow += static_cast<char>(text[i++]), digits = true;
  }
  return digits ? std::strtod(narrow.c_str(), nullptr) : 0.0;
}

std::wstring CCalculatorWnd::Format(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  std::wstring text = Trim(std::wstring(buffer, buffer + std::char_traits<char>::length(buffer)));
  // A negative value too small for six decimals, or a negated zero, is 0.
  return text == L"-0" ? L"0" : text;
}

// m_display is what the arithmetic reads and m_shown what the screen shows; they differ only after
// Fail. Before the screen control exists the text is just stored, and Create picks it up from
// m_shown.
void CCalculatorWnd::SetDisplay(const std::wstring& text) {
  m_display = text;
  m_shown = text;
  if (!m_pScreen) return;
  const wchar_t* line = m_shown.c_str();
  m_pScreen->SetTexts(&line, 1);
  m_pScreen->Invalidate(1);
}

void CCalculatorWnd::ShowNumber(double value) { SetDisplay(Format(value)); }

void CCalculatorWnd::Reset() {
  m_op = kNoOperator;
  m_dAccumulator = m_dLastOperand = 0;
  m_bHasAccumulator = false;
  m_nState = kInitial;
}

// Reset leaves the state at kInitial, so the next digit replaces the message. m_display goes back
// to "0" afterwards, so an operator pressed right after an error works on 0 and not on the message
// text.
void CCalculatorWnd::Fail(int messageId) {
  const std::wstring message = outdoorscreens::PackText(messageId);
  Reset();
  SetDisplay(message);
  m_display = L"0";
}

// After equals a new entry drops the whole calculation; after an operator or memory key it clears
// just the display and keeps the accumulator and pending operator. While entering, nothing changes
// and characters are appended.
void CCalculatorWnd::PrepareEntry() {
  if (m_nState == kInitial || m_nState == kAfterEquals) {
    Reset();
    SetDisplay(L"0");
  } else if (m_nState == kAfterOperator || m_nState == kAfterMemory) {
    SetDisplay(L"0");
  }
}

void CCalculatorWnd::Digit(wchar_t digit) {
  PrepareEntry();
  // The length is tested before appending, so an entry can reach 11 characters, sign and point
  // included.
  if (m_display.size() > kMaxEntry) return;
  SetDisplay(m_display == L"0" ? std::wstring(1, digit) : m_display + digit);
  m_nState = kEntering;
}

void CCalculatorWnd::Point() {
  PrepareEntry();
  if (m_display.size() > kMaxEntry) return;
  if (m_display.find(L'.') == std::wstring::npos) SetDisplay(m_display + L'.');
  m_nState = kEntering;
}

int CCalculatorWnd::Compute(double a, wchar_t op, double b, double& result) {
  switch (op) {
    case L'+':
      result = a + b;
      break;
    case L'-':
      result = a - b;
      break;
    case L'*':
      result = a * b;
      break;
    case L'/':
      // Small non-zero divisors are refused too: an entry of 0.000000001 is below 1e-7 and reports
      // kDivideByZero.
      if (b > -kTinyDivisor && b < kTinyDivisor) return kDivideByZero;
      result = a / b;
      break;
    default:
      result = a;
      break;
  }
  // The largest 11-digit entry, 99999999999, still fits; adding 1 gives 1e11 and kOutOfRange.
  if (result >= kLimit || result <= -kLimit) return kOutOfRange;
  return 0;
}

// A pending operation is finished first: 2 + 3 * 4 computes 5 at the "*", then 20 at equals.
// Straight after another operator nothing is computed and the new operator replaces the old one;
// after equals the displayed result becomes the left operand.
void CCalculatorWnd::ApplyOperator(wchar_t op) {
  if (m_bHasAccumulator && m_nState != kAfterOperator && m_nState != kAfterEquals) {
    m_display = Trim(m_display);
    double result = 0;
    if (const int error = Compute(m_dAccumulator, m_op, NumberOf(m_display), result)) {
      Fail(error);
      // Returning here keeps the cleared state that Fail has set; the lines below would make the
      // failed operator pending again.
      return;
    }
    m_dAccumulator = result;
    ShowNumber(result);
  } else {
    SetDisplay(Trim(m_display));
    m_dAccumulator = NumberOf(m_display);
    m_bHasAccumulator = true;
  }
  m_nState = kAfterOperator;
  m_op = op;
}

void CCalculatorWnd::Evaluate() {
  if (!m_bHasAccumulator) {
    m_nState = kAfterEquals;
    return;
  }
  // The right operand is read on the first equals only, so repeated presses reuse it: 2 + 3 gives
  // 5, then 8, then 11. With 5 + and equals at once, the displayed 5 serves as the operand and
  // gives 10.
  if (m_nState != kAfterEquals) {
    m_display = Trim(m_display);
    m_dLastOperand = NumberOf(m_display);
  }
  double result = 0;
  if (const int error = Compute(m_dAccumulator, m_op, m_dLastOperand, result)) {
    Fail(error);
    return;
  }
  m_dAccumulator = result;
  m_nState = kAfterEquals;
  ShowNumber(result);
}

void CCalculatorWnd::Press(int index) {
  switch (index) {
    case 8: case 9: case 10: case 12: case 13: case 14: case 16: case 17: case 18: case CCalcKeypad::kZero:
      // The first caption character is the input itself, here and for the operators, so changing a
      // caption changes what the button does.
      Digit(CCalcKeypad::Caption(index)[0]);
      break;
    case CCalcKeypad::kPoint:
      Point();
      break;
    case 6: case 7: case 11: case 15:
      ApplyOperator(CCalcKeypad::Caption(index)[0]);
      break;
    case CCalcKeypad::kEquals:
      Evaluate();
      break;
    case 0:
      Reset();
      SetDisplay(L"0");
      break;
    case 4:
      // The accumulator, operator and state stay, so 8 + 5, ce, 3 and equals gives 11.
      SetDisplay(L"0");
      break;
    case 5:
      if (m_nState == kAfterOperator)
        SetDisplay(L"0");
      else
        ShowNumber(-NumberOf(m_display));
      break;
    case 1:
      m_memory = L"0";
      // This state makes the next digit start a new number instead of extending the one shown.
      m_nState = kAfterMemory;
      break;
    case 2:
      SetDisplay(Trim(m_memory));
      m_nState = kAfterMemory;
      break;
    case 3:
      // The memory is kept as text, so each sum is rounded to six decimals; the display is left as
      // it is.
      m_memory = Format(NumberOf(m_memory) + NumberOf(Trim(m_display)));
      m_nState = kAfterMemory;
      break;
    default:
      break;
  }
}
