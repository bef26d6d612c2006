/*
 * DecimalInput.cpp — see DecimalInput.h.
 */
#include "DecimalInput.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>
#include <string>

#include "GuiDraw.h"
#include "platform/Window.h"

namespace {
// The doubles nearest to 1/60 and 1/3600.
constexpr double kPerMinute = 1.0 / 60.0;
constexpr double kPerSecond = 1.0 / 3600.0;
// What a value the field cannot show reads as.
constexpr const wchar_t* kNoValue = L"---";

// Whole degrees toward zero and the fraction's magnitude; 0, 0 for what
// an int cannot hold (the cast would be undefined).
void SplitDegrees(double degrees, int& d, double& fraction) {
  const double whole = std::trunc(degrees);
  // The test comes before the cast, and isfinite catches a NaN, for which both comparisons would
  // be false.
  if (!std::isfinite(degrees) || whole < std::numeric_limits<int>::min() ||
      whole > std::numeric_limits<int>::max()) {
    d = 0;
    fraction = 0.0;
    return;
  }
  d = static_cast<int>(whole);
  // The fraction is always a magnitude, so -12.5 gives -12 and 0.5. Between -1 and 0 the sign
  // appears in neither result, and a caller that needs it must take it beforehand, as the degree
  // editor does.
  fraction = std::fabs(degrees - whole);
}
}  // namespace

// Either output may be null and is then skipped. Minutes are not rounded, so rounding and its
// carry are left to the caller.
extern "C" void Double2DM(double degrees, int* d, double* m) {
  int whole = 0;
  double fraction = 0.0;
  SplitDegrees(degrees, whole, fraction);
  if (d) *d = whole;
  if (m) *m = fraction * 60.0;
}

extern "C" void Double2DMS(double degrees, int* d, int* m, double* s) {
  int whole = 0;
  double fraction = 0.0;
  SplitDegrees(degrees, whole, fraction);
  // With 12.5125 degrees t is 30.75, which gives 30 minutes and 0.75 * 60 = 45 seconds.
  const double t = fraction * 60.0;
  const int minutes = static_cast<int>(t);  // 0..59 (t < 60)
  if (d) *d = whole;
  if (m) *m = minutes;
  if (s) *s = (t - minutes) * 60.0;
}

extern "C" int DM2Double(int d, double m, double* out) {
  if (!(m >= 0.0 && m < 60.0)) return 0;  // NaN is refused too
  const double k = d < 1 ? -1.0 : 1.0;
  // Minutes are passed as a magnitude and take their direction from the degrees: 12 and 30 give
  // 12.5, -12 and 30 give -12.5.
  if (out) *out = d + k * m * kPerMinute;
  return 1;
}

extern "C" int DMS2Double(int d, int m, double s, double* out) {
  // The cast turns a negative m into a very large number, so one comparison refuses both ends. The
  // seconds are tested in a form that fails for NaN.
  if (static_cast<unsigned>(m) > 59u || !(s >= 0.0 && s < 60.0)) return 0;
  const double k = d < 1 ? -1.0 : 1.0;
  if (out) *out = d + k * m * kPerMinute + k * s * kPerSecond;
  return 1;
}

/* ---- the field ------------------------------------------------------------------------ */

namespace {

unsigned long Style(const CWidget& w, unsigned long key, unsigned long fallback) {
  unsigned long v = 0;
  return w.GetStyle(key, v) ? v : fallback;
}

// The number as shown when not editing: leading zeros and blanks dropped,
// keeping one digit before a following non-digit.
std::wstring Trimmed(const wchar_t* number) {
  std::wstring s(number);
  size_t i = 0;
  while (i < s.size() && (s[i] == L'0' || s[i] == L' ')) {
    const bool nextDigit = i + 1 < s.size() && s[i + 1] >= L'0' && s[i + 1] <= L'9';
    // The last zero before a point or mark stays: 00000012.50 becomes 12.50, while 00000000.50
    // becomes 0.50. Blanks have no such exception.
    if (s[i] == L'0' && !nextDigit) break;
    ++i;
  }
  return s.substr(i);
}

SIZE Measure(const wchar_t* text, int size) {
  // FT_SetFontSize and FT_PrevFontSize are called as a pair, here and around each drawing step in
  // PaindCord; a return added between them would break the pairing.
  FT_SetFontSize(size, size);
  RECT r;
  FT_GetTextRect(text, r);
  FT_PrevFontSize();
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void Fill(HDC hdc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(hdc, &r, b);
  // A GDI brush must be deleted by its creator, or each repaint would leak one.
  DeleteObject(b);
}

}  // namespace

CDecimalInput::CDecimalInput() : m_pEditor(CDecimalEditor::Create(DM_DECIMAL)) {}

// The field owns both the editor and its copy of the unit text.
CDecimalInput::~CDecimalInput() {
  delete m_pEditor;
  delete[] m_pUnit;
}

// The new editor starts with its own default layout, range and value, so settings made on the old
// one must be made again. An unknown method leaves the field without an editor and returns 0.
int CDecimalInput::SetMethod(int method) {
  delete m_pEditor;
  m_pEditor = CDecimalEditor::Create(method);
  m_bEditing = 0;
  m_bNoValue[0] = m_bNoValue[1] = 0;
  return m_pEditor ? 1 : 0;
}

// The no-value mark is cleared even if the editor then refuses the value, in which case the
// editor's earlier text shows again.
int CDecimalInput::SetVal(int index, double value) {
  if (!m_pEditor) return 0;
  m_bEdited = 0;
  if (index == 0 || index == 1) m_bNoValue[index] = 0;
  return m_pEditor->SetValue(index, value);
}

// A value marked as absent is reported as a failure, although the editor still holds digits for
// it.
int CDecimalInput::GetVal(int index, double& value) {
  if (!m_pEditor || ((index == 0 || index == 1) && m_bNoValue[index])) return 0;
  return m_pEditor->GetValue(index, value);
}

// A negative index marks both values. Editing ends without a notice to the parent, and the
// editor's text is kept beneath the mark.
int CDecimalInput::SetNoValue(int index) {
  if (index > 1) return 0;
  m_bEdited = 0;
  m_bEditing = 0;
  if (index < 0)
    m_bNoValue[0] = m_bNoValue[1] = 1;
  else
    m_bNoValue[index] = 1;
  return 1;
}

int CDecimalInput::SetWidthPrecision(int width, int precision, int) {
  if (m_pEditor) m_pEditor->SetWidthPrecision(width, precision);
  return 1;
}

int CDecimalInput::SetRange(double minimum, double maximum, int index) {
  return m_pEditor ? m_pEditor->SetRange(minimum, maximum, index) : 0;
}

int CDecimalInput::GetRange(double& minimum, double& maximum, int index) {
  return m_pEditor ? m_pEditor->GetRange(minimum, maximum, index) : 0;
}

// Stores a copy, so the caller keeps its own string. A null pointer removes the unit.
int CDecimalInput::SetUnitText(const wchar_t* text) {
  delete[] m_pUnit;
  m_pUnit = nullptr;
  if (text) {
    const size_t n = std::wcslen(text);
    m_pUnit = new wchar_t[n + 1];
    std::wmemcpy(m_pUnit, text, n + 1);
  }
  return 1;
}

// Arrows act on key down, so holding one repeats the step, while Return and F3 act on key up and
// fire once per press. The editor is checked here because the key handlers use it without a test
// of their own. A result of 0 means the key was not used.
int CDecimalInput::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (!m_pEditor) return 0;
  if (message == WM_KEYUP) {
    if (wParam == VK_RETURN) return OnKeyReturn();
    if (wParam == VK_F3) return OnKeyBack();
    return 0;
  }
  if (message != WM_KEYDOWN) return 0;
  switch (wParam) {
    case VK_LEFT: return OnKeyLeft();
    case VK_RIGHT: return OnKetRight();
    case VK_UP: return OnKeyUp();
    case VK_DOWN: return OnKeyDown();
    default: return 0;
  }
}

int CDecimalInput::EditKey(void (CDecimalEditor::*step)()) {
  if (!m_bEditing) return 0;  // the focus moves instead
  (m_pEditor->*step)();
  Invalidate(1);
  return 1;
}

int CDecimalInput::OnKeyLeft() { return EditKey(&CDecimalEditor::MoveLeft); }
int CDecimalInput::OnKetRight() { return EditKey(&CDecimalEditor::MoveRight); }
int CDecimalInput::OnKeyUp() { return EditKey(&CDecimalEditor::StepUp); }
int CDecimalInput::OnKeyDown() { return EditKey(&CDecimalEditor::StepDown); }

int CDecimalInput::OnKeyReturn() {
  // Nothing to edit: the digits of "---" are no value of the form.
  const int count = m_pEditor->GetValueCount();
  // The key still counts as used, so the result is 1. A pair with one real value can be edited.
  if (!m_bEditing && m_bNoValue[0] && (count < 2 || m_bNoValue[1])) return 1;
  // Return both opens and closes editing. Only closing tells the parent, with VK_RETURN as the key
  // that ended it.
  m_bEditing = !m_bEditing;
  if (m_bEditing) {
    Invalidate(1);
  } else {
    RepaintAfterEditing();
    NotifyParent(NM_NUMBER_DONE, 0, VK_RETURN);
  }
  m_bEdited = 1;
  return 1;
}

// Leaves editing without restoring anything: digits stepped so far stay in the editor. The parent
// can tell this ending from Return by the VK_F3 it receives.
int CDecimalInput::OnKeyBack() {
  if (!m_bEditing) return 0;
  m_bEditing = 0;
  RepaintAfterEditing();
  NotifyParent(NM_NUMBER_DONE, 0, VK_F3);
  return 1;
}

// Climbs the owners to the enclosing window and repaints that. Without such a window, or while the
// field is not visible, only the field itself is invalidated.
void CDecimalInput::RepaintAfterEditing() {
  CWidget* window = GetOwner();
  while (window && window->GetWidgetType() != WIDGET_WINDOW) window = window->GetOwner();
  if (window && GetStateVisable())
    window->Invalidate(1);
  else
    Invalidate(1);
}

int CDecimalInput::Paint(HDC hdc) {
  DrawBackGround(hdc);
  if (m_pEditor) {
    RECT r;
    GetRect(r);
    const int mx = static_cast<int>(Style(*this, STYLE_DEC_MARGIN_X, 3));
    const int my = static_cast<int>(Style(*this, STYLE_DEC_MARGIN_Y, 3));
    PaindCord(hdc, RECT{r.left + mx, r.top + my, r.right - mx, r.bottom - my});
  }
  // Focused and not yet editing: the field Return opens is framed.
  if (GetStateActive() && !m_bEditing) DrawFocusFrame(hdc);
  return 1;
}

// Works in two passes: the first measures the texts to find common cell sizes, the second draws
// one row per value, so the columns of a pair line up.
void CDecimalInput::PaindCord(HDC hdc, const RECT& R) {
  CDecimalEditor* e = m_pEditor;
  const int count = e->GetValueCount();
  const int rowHeight = (R.bottom - R.top) / count;
  const int numSize = static_cast<int>(Style(*this, STYLE_FONT_SIZE, 17));
  const int signSize = static_cast<int>(Style(*this, STYLE_DEC_SIGN_SIZE, static_cast<unsigned long>(numSize)));
  const int unitSize = static_cast<int>(Style(*this, STYLE_DEC_UNIT_SIZE, static_cast<unsigned long>(numSize)));
  const bool leadingZeros = Style(*this, STYLE_DEC_LEADING_ZEROS, 0) != 0;
  const bool active = GetStateActive() != 0;

  bool anyNegative = false;
  // A negative number brings up the sign column for both rows. Values marked as absent do not
  // count.
  for (int i = 0; i < count; ++i) anyNegative |= !e->IsPositive(i) && !m_bNoValue[i];
  const bool showSign =
      e->AllowsNegative() && (m_bEditing || Style(*this, STYLE_DEC_SHOW_SIGN, 0) || anyNegative);

  std::wstring sign[2], number[2];
  SIZE signCell = {0, 0}, numCell = {0, 0}, unitCell = {0, 0};
  for (int i = 0; i < count; ++i) {
    // Place 0 of the editor's text goes to the sign column, the rest to the number. While editing
    // the number is not trimmed, because the caret position counts characters of the full text.
    const wchar_t* t = e->GetText(i);
    sign[i] = m_bNoValue[i] ? std::wstring(L" ") : std::wstring(1, t[0]);
    if (m_bNoValue[i])
      number[i] = kNoValue;
    else
      number[i] = (m_bEditing || leadingZeros) ? std::wstring(t + 1) : Trimmed(t + 1);
    if (showSign) {
      const SIZE s = Measure(sign[i].c_str(), signSize);
      signCell = SIZE{std::max(signCell.cx, s.cx), std::max(signCell.cy, s.cy)};
    }
    const SIZE n = Measure(number[i].c_str(), numSize);
    numCell = SIZE{std::max(numCell.cx, n.cx), std::max(numCell.cy, n.cy)};
  }
  const bool showUnit = Style(*this, STYLE_DEC_SHOW_UNIT, 0) && m_pUnit;
  if (showUnit) unitCell = Measure(m_pUnit, unitSize);

  // Horizontal: sign, number and unit as one block; pinned cells first.
  const unsigned long numFormat = Style(*this, STYLE_TEXT_FLAGS, 12);
  const unsigned long signFormat = Style(*this, STYLE_DEC_SIGN_FORMAT, 12);
  const unsigned long unitFormat = Style(*this, STYLE_DEC_UNIT_FORMAT, 12);
  const bool signPinned = showSign && (signFormat & 0x01);
  const bool unitPinned = showUnit && (unitFormat & 0x10);
  int left = R.left, right = R.right;
  int signX = R.left, unitX = R.right - unitCell.cx;
  // A pinned sign or unit stays at its edge and narrows the space for the others. The default
  // format 12 has neither 0x01 nor 0x10 set, so both normally move with the number.
  if (signPinned) left += signCell.cx;
  if (unitPinned) right -= unitCell.cx;
  const int blockWidth = (signPinned ? 0 : signCell.cx) + numCell.cx + (unitPinned ? 0 : unitCell.cx);
  // Bit 0x01 puts the block at the left, 0x04 centres it, anything else puts it at the right. A
  // block of 80 in a space of 200 starts at (200 - 80) / 2 = 60. A hidden sign or unit has width 0
  // and takes no room.
  int x = (numFormat & 0x01) ? left : (numFormat & 0x04) ? left + ((right - left) - blockWidth) / 2 : right - blockWidth;
  if (!signPinned) {
    signX = x;
    x += signCell.cx;
  }
  const int numX = x;
  x += numCell.cx;
  if (!unitPinned) unitX = x;

  // Bit 0x02 aligns with the top and 0x04 with the middle. Otherwise the cell sits at the bottom
  // of the row, except the sign, whose lower edge lies 32 below the row's top whatever the row
  // height.
  auto vertical = [](unsigned long format, int top, int height, int cell, bool isSign) {
    if (format & 0x02) return top;
    if (format & 0x04) return top + (height - cell) / 2;
    return isSign ? top + 32 - cell : top + height - cell;
  };

  const COLORREF highlight = static_cast<COLORREF>(Style(*this, STYLE_DEC_CARET_COLOR, 0x3DC8FF));
  // Kept so that the text colour can be put back after the last row.
  const COLORREF was = FT_GetTextColor();
  for (int i = 0; i < count; ++i) {
    const int rowTop = R.top + i * rowHeight;
    const bool caretHere = m_bEditing && e->GetCurrent() == i;
    if (showSign) {
      const int y = vertical(signFormat, rowTop, rowHeight, signCell.cy, true);
      const RECT cell = {signX, y, signX + signCell.cx, y + signCell.cy};
      // The highlight is filled before the text is drawn, or it would cover the character.
      if (caretHere && e->GetCaret() == 0) Fill(hdc, cell, highlight);
      FT_SetFontSize(signSize, signSize);
      FT_SetTextColor(static_cast<COLORREF>(Style(*this, active ? STYLE_DEC_SIGN_COLOR_ACTIVE : STYLE_DEC_SIGN_COLOR, 0)));
      FT_DrawText(hdc, sign[i].c_str(), -1, cell, 76);
      FT_PrevFontSize();
    }
    const int y = vertical(numFormat, rowTop, rowHeight, numCell.cy, false);
    const RECT cell = {numX, y, numX + numCell.cx, y + numCell.cy};
    FT_SetFontSize(numSize, numSize);
    if (caretHere && e->GetCaret() > 0) {
      const int p = e->GetCaret();
      // The sign is not part of number, so caret place p is character p - 1. The widths of the
      // text before it and up to it give the two edges of the highlight. On a row showing ---
      // substr cuts both at three characters, so a caret further right has no width.
      const std::wstring before = number[i].substr(0, static_cast<size_t>(p - 1));
      const std::wstring upTo = number[i].substr(0, static_cast<size_t>(p));
      RECT a, b;
      FT_GetTextRect(before.c_str(), a);
      FT_GetTextRect(upTo.c_str(), b);
      const int from = before.empty() ? 0 : a.right - a.left;
      Fill(hdc, RECT{numX + from, cell.top, numX + (b.right - b.left), cell.bottom}, highlight);
    }
    FT_SetTextColor(static_cast<COLORREF>(Style(*this, active ? STYLE_TEXT_COLOR_ACTIVE : STYLE_TEXT_COLOR, 0)));
    FT_DrawText(hdc, number[i].c_str(), -1, cell, static_cast<unsigned int>(numFormat));
    FT_PrevFontSize();
    // The unit is drawn on the first row only, also for a pair.
    if (showUnit && i == 0) {
      const int uy = vertical(unitFormat, rowTop, rowHeight, unitCell.cy, false);
      FT_SetFontSize(unitSize, unitSize);
      FT_SetTextColor(static_cast<COLORREF>(Style(*this, STYLE_DEC_UNIT_COLOR, 0)));
      FT_DrawText(hdc, m_pUnit, -1, RECT{unitX, uy, unitX + unitCell.cx, uy + unitCell.cy}, 12);
      FT_PrevFontSize();
    }
  }
  FT_SetTextColor(was);
}

// Reports the editor's full text with its sign and leading zeros, not the trimmed form that is
// painted. Without an editor only the kind is filled in.
void CDecimalInput::Describe(TWidgetTexts& out) {
  out.kind = "decimal";
  if (!m_pEditor) return;
  for (int i = 0; i < std::max(m_pEditor->GetValueCount(), 1) && i < 2; ++i)
    if (const wchar_t* text = m_bNoValue[i] ? kNoValue : m_pEditor->GetText(i)) out.texts.push_back(text);
}
