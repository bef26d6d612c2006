/*
 * DecimalInput.h — the keypad entry field for numbers and coordinates, and
 * the conversions between decimal degrees and sexagesimal parts.
 *
 * CDecimalInput shows a value in a fixed-layout text: Return starts
 * editing, Left/Right move a caret over the digits, Up/Down change the
 * digit under it, Return confirms and F3 cancels (notification 0x43C with
 * 13 or 0x72).  The form is one of eleven editors (DecimalMethod); every
 * step keeps the text a valid value of its form: digits wrap, minutes stay
 * below 60, latitudes within 90 and longitudes within 180 degrees, hours
 * and months within their ranges.  GUI thread only.
 *
 * The conversion functions are exported with C linkage; any thread.
 */
#ifndef GUI_DECIMALINPUT_H
#define GUI_DECIMALINPUT_H

#include "Widget.h"

extern "C" {
/* d = degrees truncated toward zero, m = |degrees - d| * 60.  Degrees that
 * are not finite or do not fit an int give d = 0, m = 0. */
__attribute__((visibility("default"))) void Double2DM(double degrees, int* d, double* m);
/* d as Double2DM; t = |degrees - d| * 60, m = t truncated, s = (t - m) * 60. */
__attribute__((visibility("default"))) void Double2DMS(double degrees, int* d, int* m, double* s);
/* out = d + k * m / 60, k = -1 for d < 1, else +1.  0 (out untouched) unless
 * 0 <= m < 60. */
__attribute__((visibility("default"))) int DM2Double(int d, double m, double* out);
/* out = d + k * m / 60 + k * s / 3600 with k as DM2Double.  0 (out
 * untouched) unless 0 <= m <= 59 and 0 <= s < 60. */
__attribute__((visibility("default"))) int DMS2Double(int d, int m, double s, double* out);
}

enum DecimalMethod {
  DM_DECIMAL = 0,          // +00000123.45
  DM_DECIMAL_PAIR = 1,     // two of method 0
  DM_DEGREES = 2,          // +039.904110°
  DM_DEG_MIN = 3,          // +039°54.247'
  DM_DEG_MIN_SEC = 4,      // +039°54'14.80"
  DM_LATLON_DEG = 5,       // N 39.904110° / E116.404000°
  DM_LATLON_DEG_MIN = 6,   // N 39°54.247' / E116°24.247'
  DM_LATLON_DMS = 7,       // N 39°54'14.80" / E116°24'14.40"
  DM_TIME_12 = 8,          // 012:05 (minutes since midnight, 0..719)
  DM_TIME_24 = 9,          // 013:45 (0..1439)
  DM_YEAR_MONTH = 10       // 02012.05 (year * 100 + month, 1901..2050)
};

/* One form of the field: the texts of its one or two values, the caret
 * and the digit rules.  Made by Create; the field owns it. */
class CDecimalEditor {
 public:
  enum { kTextSize = 15 };  // 14 characters and the terminator

  virtual ~CDecimalEditor() = default;
  virtual void MoveLeft();
  virtual void MoveRight();
  virtual void StepUp();
  virtual void StepDown();
  /* 1 when stored; 0 for a bad index or a value whose text would not fit
   * the form (the text is then unchanged). */
  virtual int SetValue(int index, double value) = 0;
  /* 1 and the value when the text is a valid value of the form. */
  virtual int GetValue(int index, double& value) = 0;
  virtual void ToggleSign(int index);
  /* After a digit step (up = 1 after a step up). */
  virtual void Normalize(int up) { (void)up; }

  /* The editor of a method, or null outside 0..10. */
  static CDecimalEditor* Create(int method);

  const wchar_t* GetText(int index) const { return m_text[index == 1 ? 1 : 0]; }
  int GetCaret() const { return m_nCaret; }
  int GetCurrent() const { return m_nCurrent; }
  int GetValueCount() const { return m_nValueCount; }
  int GetMethod() const { return m_nMethod; }
  int GetWidth() const { return m_nWidth; }
  int GetFirst() const { return m_nFirst; }
  int GetPrecision() const { return m_nPrecision; }
  int IsPositive(int index) const { return m_bPositive[index == 1 ? 1 : 0]; }
  /* Both ranges are the field's; see CDecimalInput::SetRange. */
  int SetRange(double minimum, double maximum, int index);
  int GetRange(double& minimum, double& maximum, int index) const;
  void SetWidthPrecision(int width, int precision);
  /* Negative values allowed: range check on and some minimum below 0. */
  int AllowsNegative() const;
  /* Puts the caret on a value and position (kept inside the form). */
  void SetCaret(int index, int position);

 protected:
  CDecimalEditor(int method, int values, int width, int point, int precision, int first);
  /* Positions the caret passes over besides the point. */
  virtual bool Skipped(int position) const { return position == m_nPoint; }
  /* The digit under the caret stepped by +1 or -1, then the form's rules. */
  virtual void StepDigit(int delta);
  int Digit(int index, int position) const;
  void SetDigit(int index, int position, int digit);
  bool ValidIndex(int index) const { return index >= 0 && index < m_nValueCount; }
  /* Stores a formatted text; 0 (unchanged) when it does not fit. */
  int StoreText(int index, const wchar_t* text);

  wchar_t m_text[2][kTextSize];
  int m_bPositive[2] = {1, 1};
  double m_dMin[2] = {-999999999.0, -999999999.0};
  double m_dMax[2] = {999999999.0, 999999999.0};
  int m_nCaret;
  int m_nCurrent = 0;
  int m_nFirst;
  int m_nValueCount;
  int m_nWidth;
  int m_nPoint;
  int m_nPrecision;
  int m_nMethod;
  int m_bRangeCheck;
};

/* Style keys of the field besides the widget's own (defaults in brackets):
 * 15, 16 inner margins (3); 17 number font size (17); 18, 19 number colour
 * (black); 20 number format (12); 21 caret highlight (0x3DC8FF); 23 show
 * leading zeros (0); 24 always show the sign cell (0); 25 sign font size
 * (the number's); 26, 27 sign colour (black); 28 sign cell format (12);
 * 29 show the unit (0); 30 unit font size (the number's); 31 unit colour
 * (black); 32 unit cell format (12). */
enum : unsigned long {
  STYLE_DEC_MARGIN_X = 15,
  STYLE_DEC_MARGIN_Y = 16,
  STYLE_DEC_CARET_COLOR = 21,
  STYLE_DEC_LEADING_ZEROS = 23,
  STYLE_DEC_SHOW_SIGN = 24,
  STYLE_DEC_SIGN_SIZE = 25,
  STYLE_DEC_SIGN_COLOR = 26,
  STYLE_DEC_SIGN_COLOR_ACTIVE = 27,
  STYLE_DEC_SIGN_FORMAT = 28,
  STYLE_DEC_SHOW_UNIT = 29,
  STYLE_DEC_UNIT_SIZE = 30,
  STYLE_DEC_UNIT_COLOR = 31,
  STYLE_DEC_UNIT_FORMAT = 32
};

class CDecimalInput : public CControl {
 public:
  /* The editor's value texts. */
  void Describe(TWidgetTexts& out) override;
  CDecimalInput();
  ~CDecimalInput() override;
  CDecimalInput(const CDecimalInput&) = delete;
  CDecimalInput& operator=(const CDecimalInput&) = delete;

  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  /* Replaces the form (the old text is lost); 0 and no form outside 0..10. */
  int SetMethod(int method);
  int SetVal(double value) { return SetVal(0, value); }
  /* Shows the value and ends a "no value" of that index. */
  int SetVal(int index, double value);
  int GetVal(double& value) { return GetVal(0, value); }
  /* 0 for an index showing "no value". */
  int GetVal(int index, double& value);
  /* Shows "---" for the value of index (a negative index: every value),
   * e.g. a position the field's coordinate system cannot express; the
   * value's SetVal or a new form ends it.  While no value is shown at
   * all, Return starts no editing. */
  int SetNoValue(int index = -1);
  int HasValue(int index) const { return !m_bNoValue[index == 1 ? 1 : 0]; }
  int SetWidthPrecision(int width, int precision, int unused = 0);
  /* A negative index sets every value's range. */
  int SetRange(double minimum, double maximum, int index = -1);
  int GetRange(double& minimum, double& maximum, int index = 0);
  int SetUnitText(const wchar_t* text);

  int IsEditing() const { return m_bEditing; }
  int IsEdited() const { return m_bEdited; }
  CDecimalEditor* GetEditor() const { return m_pEditor; }

 protected:
  void PaindCord(HDC hdc, const RECT& rect);
  int OnKeyLeft();
  int OnKetRight();
  int OnKeyUp();
  int OnKeyDown();
  int OnKeyReturn();
  int OnKeyBack();

 private:
  int EditKey(void (CDecimalEditor::*step)());
  /* After editing ends: the editing text (all digits, sign cell, caret)
   * may reach past the field, so the window holding it repaints. */
  void RepaintAfterEditing();

  CDecimalEditor* m_pEditor = nullptr;
  int m_bEditing = 0;
  wchar_t* m_pUnit = nullptr;
  int m_bEdited = 0;
  int m_bNoValue[2] = {0, 0};
};

#endif  // GUI_DECIMALINPUT_H
