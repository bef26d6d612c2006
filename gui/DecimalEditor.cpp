/*
 * DecimalEditor.cpp — the forms of the decimal field (see DecimalInput.h):
 * plain decimals, degrees with minutes and seconds (with hemisphere
 * letters for coordinate pairs), clock times and year-month dates.
 */
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "DecimalInput.h"

namespace {

// Keeps each value as fixed-layout text, with a sign, hemisphere letter or filler in place 0, and
// edits that text in place under a caret. The base class moves the caret and steps single digits;
// the derived forms lay out the text from a double, parse it back and keep the digits within their
// form after a step. The value lives in the text, with m_bPositive beside it for the sign, so
// SetValue, StepDigit and GetValue must agree on the position of each mark. Create chooses the
// form, whose constructor writes the first text.
constexpr int kMaxText = CDecimalEditor::kTextSize - 1;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// d stepped by delta inside lo..hi, wrapping.
int Wrap(int d, int delta, int lo, int hi) {
  // A step past one end lands on the other: within 0..5, 5 up gives 0 and 0 down gives 5. An
  // overshoot is not carried further, which suits the steps of +1 and -1 used here.
  d += delta;
  if (d > hi) return lo;
  if (d < lo) return hi;
  return d;
}

double Pow10(int n) {
  double p = 1.0;
  for (int i = 0; i < n; ++i) p *= 10.0;
  return p;
}

}  // namespace

/* ---- the common part ------------------------------------------------------------------ */

CDecimalEditor::CDecimalEditor(int method, int values, int width, int point, int precision, int first)
    : m_nCaret(first),
      m_nFirst(first),
      m_nValueCount(values),
      m_nWidth(width),
      m_nPoint(point),
      m_nPrecision(precision),
      m_nMethod(method),
      m_bRangeCheck(method <= DM_LATLON_DMS ? 1 : 0) {
  // The first real text has to come from the derived constructors, because a virtual SetValue
  // called here would not reach the derived class.
  for (auto& t : m_text) t[0] = L'\0';
}

// Answers -1 for a sign, a blank, a mark or a position outside the buffer, and callers take a
// negative result as nothing to step.
int CDecimalEditor::Digit(int index, int position) const {
  if (position < 0 || position >= kMaxText) return -1;
  const wchar_t c = m_text[index][position];
  return IsDigit(c) ? c - L'0' : -1;
}

// Only a place that already holds a digit is overwritten, so marks and text length survive a wrong
// position. The digit is not checked and must be 0..9.
void CDecimalEditor::SetDigit(int index, int position, int digit) {
  if (position >= 0 && position < kMaxText && IsDigit(m_text[index][position]))
    m_text[index][position] = static_cast<wchar_t>(L'0' + digit);
}

// On refusal the previous text stays as it was. The copy of n + 1 characters takes the terminator
// along.
int CDecimalEditor::StoreText(int index, const wchar_t* text) {
  const size_t n = std::wcslen(text);
  if (n > static_cast<size_t>(kMaxText)) return 0;  // cut, it would read as another number
  std::wmemcpy(m_text[index], text, n + 1);
  return 1;
}

// Goes left until a place that can be edited is found. From the first place it wraps to the last
// one, and in a pair also changes to the other value. The guard ends the loop even if each place
// were skipped.
void CDecimalEditor::MoveLeft() {
  for (int guard = 0; guard < 2 * kTextSize; ++guard) {
    if (m_nCaret > m_nFirst) {
      --m_nCaret;
    } else {
      if (m_nValueCount == 2) m_nCurrent ^= 1;
      m_nCaret = m_nWidth - 1;
    }
    if (!Skipped(m_nCaret)) return;
  }
}

void CDecimalEditor::MoveRight() {
  for (int guard = 0; guard < 2 * kTextSize; ++guard) {
    if (m_nCaret < m_nWidth - 1) {
      ++m_nCaret;
    } else {
      // The value changes before Skipped is asked, because in coordinate pairs the answer depends
      // on m_nCurrent: place 1 is a blank in the latitude but a digit in the longitude.
      if (m_nValueCount == 2) m_nCurrent ^= 1;
      m_nCaret = m_nFirst;
    }
    if (!Skipped(m_nCaret)) return;
  }
}

// An invalid index selects value 0, and the position is pulled into m_nFirst..m_nWidth - 1. If it
// falls on a mark, the caret moves on to the right.
void CDecimalEditor::SetCaret(int index, int position) {
  m_nCurrent = ValidIndex(index) ? index : 0;
  m_nCaret = position < m_nFirst ? m_nFirst : position >= m_nWidth ? m_nWidth - 1 : position;
  if (Skipped(m_nCaret)) MoveRight();
}

void CDecimalEditor::StepUp() { StepDigit(+1); }
void CDecimalEditor::StepDown() { StepDigit(-1); }

// Place 0 holds the sign or letter, so a step there toggles it in either direction. Elsewhere the
// digit turns without a carry into its neighbour, and Normalize then repairs a result the form
// does not allow.
void CDecimalEditor::StepDigit(int delta) {
  if (m_nCaret == 0) {
    ToggleSign(m_nCurrent);
  } else {
    const int d = Digit(m_nCurrent, m_nCaret);
    if (d < 0) return;
    // Adding 10 keeps the remainder from going negative: 0 stepped down gives 9 % 10 = 9, and 9
    // stepped up gives 20 % 10 = 0.
    SetDigit(m_nCurrent, m_nCaret, (d + delta + 10) % 10);
  }
  Normalize(delta > 0 ? 1 : 0);
}

// Swaps the character for its opposite and updates m_bPositive to match, since the two are stored
// separately. Any other character in place 0 leaves both untouched.
void CDecimalEditor::ToggleSign(int index) {
  if (!ValidIndex(index)) return;
  wchar_t& c = m_text[index][0];
  switch (c) {
    case L'+': c = L'-'; break;
    case L'-': c = L'+'; break;
    case L'N': c = L'S'; break;
    case L'S': c = L'N'; break;
    case L'E': c = L'W'; break;
    case L'W': c = L'E'; break;
    default: return;
  }
  m_bPositive[index] = (c == L'+' || c == L'N' || c == L'E') ? 1 : 0;
}

// One negative minimum among the values is enough, because both values of a pair share m_nFirst.
// Forms without a range check never allow a sign.
int CDecimalEditor::AllowsNegative() const {
  if (!m_bRangeCheck) return 0;
  for (int i = 0; i < m_nValueCount; ++i)
    if (m_dMin[i] < 0) return 1;
  return 0;
}

// A negative index sets the range of each value. The stored texts are not clamped here; a new
// range first takes effect when a value is set, read or stepped.
int CDecimalEditor::SetRange(double minimum, double maximum, int index) {
  if (index >= m_nValueCount) return 0;
  for (int i = 0; i < m_nValueCount; ++i) {
    if (index >= 0 && i != index) continue;
    m_dMin[i] = minimum;
    m_dMax[i] = maximum;
  }
  if (m_bRangeCheck) {
    // The sign is editable only while negative values are allowed.
    m_nFirst = AllowsNegative() ? 0 : 1;
    // With the sign locked, place 0 is no longer a valid caret place, so the caret is put on the
    // first digit. A range such as 0..100 gives m_nFirst = 1.
    if (m_nCaret < m_nFirst || !AllowsNegative()) SetCaret(m_nCurrent, m_nFirst);
  }
  return 1;
}

int CDecimalEditor::GetRange(double& minimum, double& maximum, int index) const {
  if (index < 0 || index >= m_nValueCount) return 0;
  minimum = m_dMin[index];
  maximum = m_dMax[index];
  return 1;
}

// A negative argument keeps the present setting. The existing text is not laid out again until the
// next SetValue.
void CDecimalEditor::SetWidthPrecision(int width, int precision) {
  if (width >= 0) m_nWidth = width;
  if (precision >= 0) m_nPrecision = precision;
  // Width 12 with precision 2 puts the point at 12 - 2 - 1 = 9. Without decimals there is no
  // point, and m_nPoint equals the width, one past the last caret place.
  m_nPoint = m_nWidth - m_nPrecision - (m_nPrecision > 0 ? 1 : 0);
}

/* ---- plain decimals (methods 0 and 1) ------------------------------------------------- */

namespace {

class CNumberEditor : public CDecimalEditor {
 public:
  // Width 12, point 9 and precision 2 describe +00000000.00: the sign in place 0, eight whole
  // digits, the point and two decimals.
  explicit CNumberEditor(int method) : CDecimalEditor(method, method == DM_DECIMAL_PAIR ? 2 : 1, 12, 9, 2, 0) {
    for (int i = 0; i < m_nValueCount; ++i) SetValue(i, 0.0);
  }

  int SetValue(int index, double value) override {
    if (!ValidIndex(index) || !std::isfinite(value)) return 0;
    // Only the single decimal is clamped, so a value outside its range is stored as the nearest
    // bound and still counts as a success.
    if (m_nMethod == DM_DECIMAL) value = value < m_dMin[index] ? m_dMin[index] : value > m_dMax[index] ? m_dMax[index] : value;
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%0+*.*f", m_nWidth, m_nPrecision, value);
    if (!StoreText(index, buf)) return 0;
    m_bPositive[index] = buf[0] == L'-' ? 0 : 1;
    if (m_nMethod == DM_DECIMAL) {
      // The printed width is a minimum, so a large number makes the text longer. Taking over the
      // new length keeps the last digits within reach of the caret, and later values are padded to
      // this wider form.
      m_nWidth = static_cast<int>(std::wcslen(buf));
      // The caret skips the point where the text has it.
      const wchar_t* dot = std::wcschr(buf, L'.');
      m_nPoint = dot ? static_cast<int>(dot - buf) : m_nWidth;
      if (m_nCaret >= m_nWidth) m_nCaret = m_nWidth - 1;
    }
    return 1;
  }

  int GetValue(int index, double& value) override {
    if (!ValidIndex(index)) return 0;
    double v = 0;
    if (std::swscanf(m_text[index], L"%lf", &v) != 1) return 0;
    // An out-of-range text is refused with value untouched; Normalize relies on this failure to
    // see that clamping is needed.
    if (m_nMethod == DM_DECIMAL && (v < m_dMin[index] || v > m_dMax[index])) return 0;
    value = v;
    return 1;
  }

  void Normalize(int) override {
    if (m_nMethod != DM_DECIMAL) return;  // pairs are never clamped
    double v = 0;
    // Nothing is done when the text reads as a valid value or does not read at all. With a range
    // of 0..100, stepping 99.00 up at the hundreds gives 199.00, which SetValue turns into 100.00.
    if (GetValue(m_nCurrent, v) || std::swscanf(m_text[m_nCurrent], L"%lf", &v) != 1) return;
    SetValue(m_nCurrent, v);  // clamps
  }
};

/* ---- degrees, minutes, seconds (methods 2 to 7) --------------------------------------- */

class CDegreeEditor : public CDecimalEditor {
 public:
  enum Kind { kDeg, kDegMin, kDegMinSec };

  // The widths leave out the closing unit mark, so the caret cannot reach it: +012°30.000' has 12
  // characters but width 11, with the point in place 7. Kind and hemispheres must be set before
  // SetValue runs, as both shape the text.
  CDegreeEditor(int method, Kind kind, bool hemispheres)
      : CDecimalEditor(method, hemispheres ? 2 : 1, kind == kDegMinSec ? 13 : 11,
                       kind == kDeg ? 4 : kind == kDegMin ? 7 : 10, kind == kDeg ? 6 : kind == kDegMin ? 3 : 2, 0),
        m_kind(kind),
        m_bHemispheres(hemispheres) {
    if (hemispheres) {
      m_dMin[0] = -90.0;
      m_dMax[0] = 90.0;
      m_dMin[1] = -180.0;
      m_dMax[1] = 180.0;
    }
    for (int i = 0; i < m_nValueCount; ++i) SetValue(i, 0.0);
  }

  int SetValue(int index, double value) override {
    if (!ValidIndex(index) || !std::isfinite(value)) return 0;
    // A coordinate beyond its pole or the antimeridian has no text here.
    if (m_bHemispheres && std::fabs(value) > Limit(index)) return 0;
    // The sign is taken before the split because whole degrees cannot carry it below one: -0.3
    // becomes 0 degrees 18 minutes and still shows a minus.
    const bool negative = std::signbit(value);
    const double a = std::fabs(value);
    if (a >= 1000.0) return 0;  // three degree digits
    wchar_t buf[64];
    const wchar_t sign = negative ? L'-' : L'+';
    if (m_kind == kDeg) {
      std::swprintf(buf, 64, L"%lc%0*.*f\u00B0", sign, m_nWidth - 1, m_nPrecision, a);
    } else if (m_kind == kDegMin) {
      int d = 0;
      double m = 0;
      Double2DM(a, &d, &m);
      // Rounded as shown, so 59.9996' never reads 60.000'.
      const double scale = Pow10(m_nPrecision);
      m = std::round(m * scale) / scale;
      if (m >= 60.0) {
        m = 0.0;
        ++d;
      }
      std::swprintf(buf, 64, L"%lc%03d\u00B0%0*.*f'", sign, d, 6, m_nPrecision, m);
    } else {
      int d = 0, m = 0;
      double s = 0;
      Double2DMS(a, &d, &m, &s);
      const double scale = Pow10(m_nPrecision);
      s = std::round(s * scale) / scale;
      // The carries run from seconds to minutes to degrees, in that order, because one can cause
      // the next: 12°59'59.996" rounds to 60.00 seconds, then to 60 minutes, and is shown as
      // 013°00'00.00".
      if (s >= 60.0) {
        s = 0.0;
        ++m;
      }
      if (m >= 60) {
        m = 0;
        ++d;
      }
      std::swprintf(buf, 64, L"%lc%03d\u00B0%02d'%0*.*f\"", sign, d, m, 5, m_nPrecision, s);
    }
    // The layout is fixed: three degree digits, nothing longer.
    if (std::wcslen(buf) != static_cast<size_t>(m_kind == kDegMinSec ? 14 : 12)) return 0;
    if (m_bHemispheres) {
      // The letter takes over the sign's place, so positions stay the same in signed and lettered
      // forms. The latitude's hundreds digit becomes a blank, which Parse reads back as 0.
      buf[0] = index == 0 ? (negative ? L'S' : L'N') : (negative ? L'W' : L'E');
      if (index == 0) {
        if (buf[1] != L'0') return 0;
        buf[1] = L' ';
      }
    }
    if (!StoreText(index, buf)) return 0;
    m_bPositive[index] = negative ? 0 : 1;
    return 1;
  }

  int GetValue(int index, double& value) override {
    if (!ValidIndex(index)) return 0;
    Parts p;
    if (!Parse(index, p)) return 0;
    double v = 0;
    if (m_kind == kDeg) {
      v = p.sign * p.deg;
      if (v < m_dMin[index] || v > m_dMax[index]) return 0;
    } else {
      // Stepping digits in the signed forms can leave 60 to 99 here, so the parts are checked
      // again. The negated comparison also refuses a NaN.
      if (!(p.min >= 0.0 && p.min < 60.0)) return 0;
      if (m_kind == kDegMinSec && (p.min != std::floor(p.min) || p.min > 59 || !(p.sec >= 0.0 && p.sec < 60.0)))
        return 0;
      // At exactly the limit nothing may follow the degrees: 90°00.000' is read, 90°00.001' is
      // refused.
      if (p.deg == Limit(index) && (p.min != 0.0 || p.sec != 0.0)) return 0;
      // The sign multiplies the whole sum, so minus 0 degrees 30 minutes gives -0.5.
      v = p.sign * (p.deg + p.min * (1.0 / 60.0) + p.sec * (1.0 / 3600.0));
    }
    value = v;
    return 1;
  }

  // Lettered pairs are corrected digit by digit at the caret, the signed forms by rebuilding their
  // whole text.
  void Normalize(int up) override {
    if (m_bHemispheres) {
      DigitRules(up);
      return;
    }
    if (m_kind == kDeg) {
      double v = 0;
      if (GetValue(m_nCurrent, v)) return;
      Parts p;
      if (!Parse(m_nCurrent, p)) return;
      v = p.sign * p.deg;
      // The text parsed but GetValue refused it, so the value lies outside the range, and whatever
      // is not below the minimum must be above the maximum.
      SetValue(m_nCurrent, v < m_dMin[m_nCurrent] ? m_dMin[m_nCurrent] : m_dMax[m_nCurrent]);
      return;
    }
    Parts p;
    if (!Parse(m_nCurrent, p)) return;
    const wchar_t sign = m_text[m_nCurrent][0];
    const int d = static_cast<int>(p.deg);
    wchar_t buf[64];
    if (m_kind == kDegMin) {
      double m = p.min;
      // Too many minutes stop at the highest value shown: 50.000 with its tens stepped up reads
      // 60.000 and becomes 59.999.
      if (!(m >= 0.0 && m < 60.0)) m = 59.999;
      if (d == 90) m = 0.0;
      std::swprintf(buf, 64, L"%lc%03d\u00B0%0*.*f'", sign, d, 6, m_nPrecision, m);
    } else {
      int m = static_cast<int>(p.min);
      double s = p.sec;
      if (m < 0 || m >= 60) m = 59;
      if (!(s >= 0.0 && s < 60.0)) s = 59.9;
      if (d == 90) {
        m = 0;
        s = 0.0;
      }
      std::swprintf(buf, 64, L"%lc%03d\u00B0%02d'%0*.*f\"", sign, d, m, 5, m_nPrecision, s);
    }
    // The parts go straight back into the text without a trip through a double, so digits that
    // were not corrected keep their values.
    StoreText(m_nCurrent, buf);
  }

 protected:
  // These are the places of the decimal point, the degree mark, the minute mark and the latitude's
  // blank hundreds digit.
  bool Skipped(int position) const override {
    if (position == m_nPoint) return true;
    if (m_kind != kDeg && position == 4) return true;
    if (m_kind == kDegMinSec && position == 7) return true;
    return m_bHemispheres && m_nCurrent == 0 && position == 1;
  }

 private:
  struct Parts {
    double sign = 1.0;
    double deg = 0, min = 0, sec = 0;  // magnitudes
  };

  double Limit(int index) const { return index == 0 ? 90.0 : 180.0; }

  // The text read with its sign or letter; the latitude's blank is a 0.
  bool Parse(int index, Parts& p) const {
    // Works on a copy, since the blank is replaced for scanning while the shown text keeps it.
    // Text without a sign or letter, such as an empty one, is refused.
    wchar_t buf[kTextSize];
    std::wmemcpy(buf, m_text[index], kTextSize);
    const wchar_t s = buf[0];
    if (s == L'-' || s == L'S' || s == L'W')
      p.sign = -1.0;
    else if (s == L'+' || s == L'N' || s == L'E')
      p.sign = 1.0;
    else
      return false;
    if (buf[1] == L' ') buf[1] = L'0';
    const wchar_t* body = buf + 1;
    if (m_kind == kDeg) return std::swscanf(body, L"%lf", &p.deg) == 1;
    int d = 0;
    if (m_kind == kDegMin) {
      // The format %d reads decimal even with leading zeros, so 012 is 12. Both fields must be
      // found, or the text does not count as read.
      if (std::swscanf(body, L"%d\u00B0%lf", &d, &p.min) != 2) return false;
    } else {
      int m = 0;
      if (std::swscanf(body, L"%d\u00B0%d'%lf", &d, &m, &p.sec) != 3) return false;
      p.min = m;
    }
    p.deg = d;
    return true;
  }

  // Digits right of a position are all zero.
  bool RestZero(int position) const {
    const wchar_t* t = m_text[m_nCurrent];
    for (int i = position + 1; t[i]; ++i)
      if (IsDigit(t[i]) && t[i] != L'0') return false;
    return true;
  }

  int Degrees() const {
    int d = 0;
    // The latitude's blank gives -1 from Digit and is counted as 0.
    for (int i = 1; i <= 3; ++i) d = d * 10 + (Digit(m_nCurrent, i) < 0 ? 0 : Digit(m_nCurrent, i));
    return d;
  }

  // The coordinate rules for the digit just changed.
  void DigitRules(int up) {
    // StepDigit has already written the new digit, and this corrects it where it stands. After a
    // letter was toggled there is no digit at the caret and nothing to do, as the limits are the
    // same on both sides.
    const int i = m_nCurrent, pos = m_nCaret;
    const bool lat = i == 0;
    const int limit = lat ? 90 : 180;
    int d = Digit(i, pos);
    if (d < 0) return;
    if (pos == 1 && !lat) {  // hundreds of the longitude
      if (d > 1) d = up ? 0 : 1;
      const int tens = Digit(i, 2);
      // A hundreds digit of 1 is taken back if the rest would exceed 180: 095 stepped up would
      // read 195, so it returns to 0.
      if (tens > 8 || (tens == 8 && !RestZero(2))) d = 0;
      SetDigit(i, pos, d);
    } else if (pos == 2) {  // tens
      // The highest tens digit depends on what follows it. Latitude 80 with zeros behind may step
      // to 90, but 85 may not become 95 and turns to 05 instead.
      int max = 9;
      if (lat)
        max = RestZero(2) ? 9 : 8;
      else if (Digit(i, 1) == 1)
        max = RestZero(2) ? 8 : 7;
      if (d > max) d = up ? 0 : max;
      SetDigit(i, pos, d);
    } else if (pos == 3) {  // units
      // Behind 90 or 18x only a zero fits in the units, so a step there has no effect.
      if ((lat && Digit(i, 2) == 9) || (!lat && Digit(i, 1) == 1 && Digit(i, 2) == 8)) SetDigit(i, pos, 0);
    } else if ((m_kind != kDeg && pos == 5) || (m_kind == kDegMinSec && pos == 8)) {  // minute or second tens
      // Tens of minutes or seconds run 0..5: 5 up arrives as 6 and becomes 0, 0 down arrives as 9
      // and becomes 5.
      if (Degrees() == limit)
        d = 0;
      else if (d > 5)
        d = up ? 0 : 5;
      SetDigit(i, pos, d);
    } else if (Degrees() == limit) {
      SetDigit(i, pos, 0);
    }
  }

  Kind m_kind;
  bool m_bHemispheres;
};

/* ---- clock times (methods 8 and 9) ---------------------------------------------------- */

class CTimeEditor : public CDecimalEditor {
 public:
  // The text is laid out like 012:30, with a filler zero in place 0, hours in 1 and 2, the colon
  // in 3 and minutes in 4 and 5. The caret starts at 1 and so never meets the filler.
  explicit CTimeEditor(int method) : CDecimalEditor(method, 1, 6, 3, 2, 1) { SetValue(0, 0.0); }

  int SetValue(int index, double value) override {
    if (index != 0 || !std::isfinite(value)) return 0;
    const long n = std::lround(value);
    // The value is in minutes, below 720 on the 12-hour clock and below 1440 on the other. The
    // first hour of the 12-hour clock is written as 12, so 30 shows as 12:30.
    if (n < 0 || n >= (m_nMethod == DM_TIME_12 ? 720 : 1440)) return 0;
    int h = static_cast<int>(n / 60);
    if (m_nMethod == DM_TIME_12 && h == 0) h = 12;
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%03d:%02d", h, static_cast<int>(n % 60));
    return StoreText(0, buf);
  }

  int GetValue(int index, double& value) override {
    if (index != 0) return 0;
    int v = (Digit(0, 1) * 10 + Digit(0, 2)) * 60 + Digit(0, 4) * 10 + Digit(0, 5);
    // Undoes the 12 written for hour 0: 12:30 gives 750, less 720 is 30.
    if (m_nMethod == DM_TIME_12 && v >= 720) v -= 720;
    value = v;
    return 1;
  }

  void ToggleSign(int) override {}

 protected:
  // Replaces the common step and does not call Normalize; each case keeps the time valid itself,
  // without carrying into other places.
  void StepDigit(int delta) override {
    const int d = Digit(0, m_nCaret);
    if (d < 0) return;
    const int tens = Digit(0, 1), units = Digit(0, 2);
    const bool twelve = m_nMethod == DM_TIME_12;
    switch (m_nCaret) {
      case 1:
        if (twelve) {
          const int t = 1 - tens;
          SetDigit(0, 1, t);
          // A change of the tens may make the units invalid, so they are pulled in: 09 becomes 12,
          // and 10 becomes 01 because there is no hour 00.
          if (t == 1 && units > 2) SetDigit(0, 2, 2);
          if (t == 0 && units == 0) SetDigit(0, 2, 1);
        } else {
          const int t = Wrap(tens, delta, 0, 2);
          SetDigit(0, 1, t);
          // Hours end at 23, so 19 stepped up at the tens becomes 23.
          if (t == 2 && units > 3) SetDigit(0, 2, 3);
        }
        break;
      case 2:
        if (twelve)
          SetDigit(0, 2, tens == 1 ? Wrap(d, delta, 0, 2) : Wrap(d, delta, 1, 9));
        else
          SetDigit(0, 2, tens == 2 ? Wrap(d, delta, 0, 3) : Wrap(d, delta, 0, 9));
        break;
      case 4: SetDigit(0, 4, Wrap(d, delta, 0, 5)); break;
      case 5: SetDigit(0, 5, Wrap(d, delta, 0, 9)); break;
      default: break;
    }
  }
};

/* ---- year and month (method 10) ------------------------------------------------------- */

class CYearMonthEditor : public CDecimalEditor {
 public:
  CYearMonthEditor() : CDecimalEditor(DM_YEAR_MONTH, 1, 8, 5, 2, 1) { SetValue(0, 200001.0); }

  // The value is year times 100 plus month: 200001 is January 2000 and is stored as 02000.01,
  // again with a filler zero in place 0.
  int SetValue(int index, double value) override {
    if (index != 0 || !std::isfinite(value)) return 0;
    const long n = std::lround(value);
    const long year = n / 100, month = n % 100;
    if (year < 1901 || year > 2050 || month < 1 || month > 12) return 0;
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%05ld.%02ld", year, month);
    return StoreText(0, buf);
  }

  int GetValue(int index, double& value) override {
    if (index != 0) return 0;
    value = Year() * 100 + Digit(0, 6) * 10 + Digit(0, 7);
    return 1;
  }

  void ToggleSign(int) override {}

 protected:
  // Changes that would leave 1901..2050 or the months 1..12 are corrected in the neighbouring
  // digits, so the text stays a valid date after each step.
  void StepDigit(int delta) override {
    const int d = Digit(0, m_nCaret);
    if (d < 0) return;
    const int year = Year();
    switch (m_nCaret) {
      case 1:  // 19xx <-> 20xx
        if (year >= 2000)
          ToNineteen();
        else
          ToTwenty();
        break;
      case 2:
        // The hundreds can only be 9 or 0, so this place changes the century too, but only upward
        // from 9 and downward from 0.
        if (delta > 0 && d == 9)
          ToTwenty();
        else if (delta < 0 && d == 0)
          ToNineteen();
        break;
      case 3:
        if (year >= 2000) {
          const int t = Wrap(d, delta, 0, 5);
          SetDigit(0, 3, t);
          // In the fifties only 2050 is allowed, so the units fall to 0.
          if (t == 5) SetDigit(0, 4, 0);
        } else {
          SetDigit(0, 3, Wrap(d, delta, 0, 9));
          FixNineteenHundred();
        }
        break;
      case 4:
        if (year == 2050) break;
        // From 1901 to 1909 the units run 1..9, which keeps the year from becoming 1900.
        SetDigit(0, 4, year / 10 == 190 ? Wrap(d, delta, 1, 9) : Wrap(d, delta, 0, 9));
        break;
      case 6: {
        const int t = 1 - d, u = Digit(0, 7);
        SetDigit(0, 6, t);
        // The month's tens toggle between 0 and 1, and the units follow: 09 becomes 12, 10 becomes
        // 01.
        if (t == 1 && u > 2) SetDigit(0, 7, 2);
        if (t == 0 && u == 0) SetDigit(0, 7, 1);
        break;
      }
      case 7: SetDigit(0, 7, Digit(0, 6) == 0 ? Wrap(d, delta, 1, 9) : Wrap(d, delta, 0, 2)); break;
      default: break;
    }
  }

 private:
  int Year() const { return Digit(0, 1) * 1000 + Digit(0, 2) * 100 + Digit(0, 3) * 10 + Digit(0, 4); }
  void ToTwenty() {
    SetDigit(0, 1, 2);
    SetDigit(0, 2, 0);
    // Keeps the last two digits where the range allows it: 1934 becomes 2034, but 1987 becomes
    // 2050.
    if (Digit(0, 3) > 4) {
      SetDigit(0, 3, 5);
      SetDigit(0, 4, 0);
    }
  }
  void ToNineteen() {
    SetDigit(0, 1, 1);
    SetDigit(0, 2, 9);
    FixNineteenHundred();
  }
  // 1900 is outside the years; it becomes 1901.
  void FixNineteenHundred() {
    if (Year() == 1900) SetDigit(0, 4, 1);
  }
};

}  // namespace

// The caller owns the new editor and must delete it. An unknown method gives a null pointer, which
// callers have to check.
CDecimalEditor* CDecimalEditor::Create(int method) {
  switch (method) {
    case DM_DECIMAL:
    case DM_DECIMAL_PAIR: return new CNumberEditor(method);
    case DM_DEGREES: return new CDegreeEditor(method, CDegreeEditor::kDeg, false);
    case DM_DEG_MIN: return new CDegreeEditor(method, CDegreeEditor::kDegMin, false);
    case DM_DEG_MIN_SEC: return new CDegreeEditor(method, CDegreeEditor::kDegMinSec, false);
    case DM_LATLON_DEG: return new CDegreeEditor(method, CDegreeEditor::kDeg, true);
    case DM_LATLON_DEG_MIN: return new CDegreeEditor(method, CDegreeEditor::kDegMin, true);
    case DM_LATLON_DMS: return new CDegreeEditor(method, CDegreeEditor::kDegMinSec, true);
    case DM_TIME_12:
    case DM_TIME_24: return new CTimeEditor(method);
    case DM_YEAR_MONTH: return new CYearMonthEditor();
    default: return nullptr;
  }
}
