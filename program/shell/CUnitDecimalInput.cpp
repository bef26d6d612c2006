/*
 * CUnitDecimalInput.cpp — see CUnitDecimalInput.h.
 */
#include "CUnitDecimalInput.h"

#include <cwchar>
#include <string>

#include "CControlCenter.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "CoordTransform.h"
#include "Messagebox.h"

namespace {

// Converts a quantity from internal units to the user's units when it is loaded and back when it
// is read. The loaded value is kept beside the shown one, so an unedited field returns it without
// rounding, and a pair that cannot be read back falls to it as well. Unit settings are read again
// at each conversion rather than remembered from loading. Pairs take a separate path through the
// user's grid, with the vertical coordinate in field 0 and the horizontal in field 1, the reverse
// of the array order.
constexpr double kFeetPerMetre = 3.280839895013123;
constexpr double kNmPerMetre = 0.0005399568034557236;
constexpr double kKnotsPerKmh = 0.5399568034557235;
constexpr double kMphPerKmh = 0.6215040397762586;
constexpr double kSqFeetPerSqMetre = 10.764262648008613;
constexpr int kUnitStyle = 29;

std::wstring PackString(int id, const wchar_t* fallback) {
  wchar_t buffer[256] = {};
  return CReskeeper::Instance()->RequestString(id, buffer, 256) > 0 ? std::wstring(buffer)
                                                                    : std::wstring(fallback);
}

// The unit setting, or -1 when it cannot be read.
int HeightUnit() {
  // The result -1 equals no unit tested by the callers, so their conversions are skipped.
  enUnitHeight u{};
  return CControlCenter::Instance()->GetUnitHeight(u) ? static_cast<int>(u) : -1;
}
int DistanceUnit() {
  enUnitDisSpeed u{};
  return CControlCenter::Instance()->GetUnitDisSpeed(u) ? static_cast<int>(u) : -1;
}

}  // namespace

CUnitDecimalInput::CUnitDecimalInput() { SetStyle(kUnitStyle, 1); }

int CUnitDecimalInput::SetValue(double value, int kind) {
  // Stored before any conversion, since value is rescaled in place below.
  m_stored[0] = value;
  m_nKind = kind;
  std::wstring unit;
  switch (kind) {
    case UNIT_LENGTH: {
      const int u = HeightUnit();
      if (u == 1) value *= kFeetPerMetre;
      unit = u == 1 ? PackString(1503, L"ft") : PackString(1502, L"m");
      break;
    }
    case UNIT_TIME: unit = PackString(183, L"S"); break;
    case UNIT_DISTANCE: {
      const int u = DistanceUnit();
      if (u == 1) value *= kNmPerMetre;
      if (u == 2) value *= kFeetPerMetre;
      // The number of decimals depends on the distance unit, so it is set before the value is
      // handed to the field.
      SetWidthPrecision(12, CUnitFormat::DistanceFieldDecimals(u), -1);
      if (u >= 0 && u <= 2)
        CUnitFormat::Instance()->DistanceUnitName(unit);
      else
        unit = L"m";
      break;
    }
    case UNIT_SPEED: {
      const int u = DistanceUnit();
      if (u == 1) value *= kKnotsPerKmh;
      if (u == 2) value *= kMphPerKmh;
      if (u >= 0 && u <= 2)
        CUnitFormat::Instance()->SpeedUnitName(unit);
      else
        unit = L"km/h";
      break;
    }
    case UNIT_ANGLE: unit = L"°"; break;
    case UNIT_AREA: {
      const int u = HeightUnit();
      if (u == 1) value *= kSqFeetPerSqMetre;
      unit = u == 1 ? PackString(1501, L"ft2") : PackString(1500, L"m2");
      break;
    }
    default: break;
  }
  if (!unit.empty()) SetUnitText(unit.c_str());
  return SetVal(value);
}

int CUnitDecimalInput::GetValue(double& value) {
  // Converting back would lose digits: 100 m shown as 328.08 ft would return as 99.9988 m.
  if (!IsEdited()) {
    value = m_stored[0];
    return 1;
  }
  double v = 0;
  if (!GetVal(v)) {
    // Out of range: the shown number, clamped to the range when there is one.
    const wchar_t* text = GetEditor() ? GetEditor()->GetText(0) : nullptr;
    // Text that does not parse leaves v at 0, which the range then clamps like any other number.
    if (text) std::swscanf(text, L"%lf", &v);
    double minimum = 0, maximum = 0;
    if (!GetRange(minimum, maximum, 0)) {
      value = v;
      return 0;
    }
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
  }
  // These factors are the inverses of the loading constants and must change together with them.
  // For example, 100 km/h loads as about 62.15 mph, and 62.15 * 1.609 gives 99.999.
  switch (m_nKind) {
    case UNIT_LENGTH:
      if (HeightUnit() == 1) v *= 0.3048;
      break;
    case UNIT_DISTANCE: {
      const int u = DistanceUnit();
      if (u == 1) v *= 1852;
      if (u == 2) v *= 0.3048;
      break;
    }
    case UNIT_SPEED: {
      const int u = DistanceUnit();
      if (u == 1) v *= 1.852;
      if (u == 2) v *= 1.609;
      break;
    }
    case UNIT_AREA:
      if (HeightUnit() == 1) v *= 0.0929;
      break;
    default: break;
  }
  value = v;
  return 1;
}

int CUnitDecimalInput::GetValues(double* values, int count) {
  if (!values || count <= 0) return 0;
  if (count == 1) {
    GetValue(values[0]);
    return 0;
  }
  if (!IsEdited()) {
    values[0] = m_stored[0];
    values[1] = m_stored[1];
    return 0;
  }
  if (m_nKind != UNIT_COORD) return 0;
  double x = 0, y = 0, z = 0;
  // Grid numbers that do not convert are no position: never taken as
  // degrees.  The loaded position stands.
  if (!GetVal(0, y) || !GetVal(1, x) || !UserGridToWgs(x, y, z)) {
    values[0] = m_stored[0];
    values[1] = m_stored[1];
    return -1;
  }
  values[0] = x;
  values[1] = y;
  return 1;
}

int CUnitDecimalInput::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Taken before the base class handles the key, because afterwards the edit may have ended;
  // comparing both states shows that this very message ended it.
  const int wasEditing = IsEditing();
  const int handled = CDecimalInput::MessageDispatch(message, wParam, lParam);
  if (m_nKind != UNIT_COORD || !wasEditing || IsEditing() || message != WM_KEYUP || wParam != VK_RETURN)
    return handled;
  // Grid numbers entered that are no position (outside the grid's domain)
  // are told at once and the loaded position shown again, rather than
  // stored as something else.
  double pair[2] = {0, 0};
  // Only a touched pair that fails to read or convert gives a negative result; an untouched or
  // good pair leaves here.
  if (GetValues(pair, 2) >= 0) return handled;
  CMessagebox::ShowMessagebox(PackString(196, L"Coordinates"),
                              PackString(2567,
                                         L"These numbers are no position in the coordinate system; the "
                                         L"position is left as it was."),
                              MB_BUTTON_OK, -1, 1, 1);
  // A copy is passed because SetCoordInputs converts its array in place; handing over m_stored
  // itself would replace the kept WGS 84 position with grid numbers.
  double stored[2] = {m_stored[0], m_stored[1]};
  SetCoordInputs(stored, 2, UNIT_COORD);
  Invalidate(1);
  return handled;
}

int CUnitDecimalInput::SetCoordInputs(double* values, int count, int kind) {
  if (!values || count <= 0) return 0;
  m_nKind = kind;
  if (count == 1) return SetValue(values[0], kind);
  // Kept in WGS 84 before the conversion below overwrites the caller's array.
  m_stored[0] = values[0];
  m_stored[1] = values[1];
  if (kind != UNIT_COORD) return 0;
  CControlCenter* settings = CControlCenter::Instance();
  enCordinateBase base{};
  settings->GetCordinateBase(base);  // selects the coordinate section
  enCordinateType type{};
  settings->GetCordinateType(type);
  enUnitAngle angle{};
  settings->GetCordinateUnit(angle);
  // Type 1 is entered as a plain decimal pair; for other types the angle unit selects the method,
  // counting from 5. The method is chosen before the numbers are set.
  SetMethod(static_cast<int>(type) == 1 ? DM_DECIMAL_PAIR : 5 + static_cast<int>(angle));
  double z = 0;
  // A position the grid cannot express (its settings invalid, or the
  // point outside its domain) shows no number, never the WGS 84 degrees;
  // nor does a number the form cannot hold (what was shown before would
  // stay).
  if (!WgsToUserGrid(values[0], values[1], z)) {
    SetNoValue(-1);
    if (!UserGridUsable()) TellUserGridSettingsInvalid();
    return 0;
  }
  // After conversion values[1] is the latitude or northing. Each field is checked by itself, so
  // one number that does not fit blanks only its own field.
  if (!SetVal(0, values[1])) SetNoValue(0);
  if (!SetVal(1, values[0])) SetNoValue(1);
  return 1;
}
