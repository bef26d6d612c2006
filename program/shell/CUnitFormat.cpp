/*
 * CUnitFormat.cpp — see CUnitFormat.h.
 */
#include "CUnitFormat.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "CControlCenter.h"
#include "CReskeeper.h"
#include "DecimalInput.h"
#include "platform/Clock.h"
#include "platform/Format.h"

namespace {

// Formatters here share one path: a small reader fetches the unit setting, a switch or table picks
// the factor and format, and the text goes into the caller's string. Distances and speeds follow
// one setting, heights and accuracies another, and areas index a table. The unit-name and
// unit-value methods leave their arguments alone when the setting is unknown, and the formatters
// built on them depend on that to notice the case or to fall back to metres.
constexpr double kFeetToMiles = 0.0001893939393939394;
// 3600 seconds in an hour over 1000 metres in a kilometre.
constexpr double kMpsToKmh = 3.6;
constexpr double kKmhToKnots = 0.5399568034557235;
constexpr double kKmhToMph = 0.6215040397762586;

struct AreaUnit {
  const wchar_t* name;
  double squareMetres;
};
// Index of the area setting: name and m² per unit.
constexpr AreaUnit kAreaUnits[] = {
    {L"m²", 1.0},      {L"km²", 1000000.0},   {L"mu", 666.66667},      {L"ac", 4046.8648},   {L"ha", 10000.0},
    {L"ft²", 0.0929},  {L"yd²", 0.83612736},  {L"mi²", 2589998.11},    {L"nm²", 3429904.0},
};
constexpr int kAreaUnitCount = sizeof kAreaUnits / sizeof kAreaUnits[0];

// An index outside the table counts as 0 (m²), so -1 or 9 can index the table without running past
// it.
int AreaIndex(int index) { return index >= 0 && index < kAreaUnitCount ? index : 0; }

int DistanceUnit() {
  enUnitDisSpeed v{};
  CControlCenter::Instance()->GetUnitDisSpeed(v);
  return v;
}
int HeightUnit() {
  enUnitHeight v{};
  CControlCenter::Instance()->GetUnitHeight(v);
  return v;
}
int AreaUnitSetting() {
  enUnitArea v{};
  CControlCenter::Instance()->GetUnitArea(v);
  return v;
}
bool TwelveHourClock() {
  // Starts at 1, not 0: should the getter leave v unwritten, the clock is 24-hour.
  enTimeFormate v = static_cast<enTimeFormate>(1);
  CControlCenter::Instance()->GetTimeFormate(v);
  return v == 0;
}

/* Digits after the point for a value shown in a larger unit. */
const wchar_t* ScaledFormat(double v, const wchar_t* f3, const wchar_t* f2, const wchar_t* f1, const wchar_t* f0) {
  // The unrounded value picks the format, keeping about five digits: 12.345, 123.45, 1234.5,
  // 12345. A value just under a limit may round up to it, so 99.9996 shows as 100.000.
  if (v < 100.0) return f3;
  if (v < 1000.0) return f2;
  if (v < 10000.0) return f1;
  return f0;
}

}  // namespace

CUnitFormat* CUnitFormat::Instance() {
  // Initialising a function-local static is thread-safe, so first calls from two threads still
  // make one object.
  static CUnitFormat* instance = new CUnitFormat();
  return instance;
}

void CUnitFormat::FormatClock(wchar_t* buffer, int size) {
  if (!buffer || size <= 0) return;
  SYSTEMTIME t{};
  GetLocalTime(&t);
  const int h = t.wHour;
  if (!TwelveHourClock()) {
    _snwprintf(buffer, size, L"%d:%02d:%02d", h, t.wMinute, t.wSecond);
    return;
  }
  const wchar_t* half = h < 12 ? L"AM" : L"PM";
  // Hours 0 and 12 both leave remainder 0 and show as 12; 13 shows as 1. Five past midnight reads
  // "AM 12:05:00".
  const int shown = h % 12 == 0 ? 12 : h % 12;
  _snwprintf(buffer, size, L"%s %d:%02d:%02d", half, shown, t.wMinute, t.wSecond);
}

void CUnitFormat::FormatTimeOfDay(int hour, int minute, std::wstring& out, int second) {
  if (!TwelveHourClock()) {
    out = second == -1 ? platform::FormatW(L"%02d:%02d ", hour, minute)
                       : platform::FormatW(L"%02d:%02d:%02d ", hour, minute, second);
    return;
  }
  // Must be settled before the hour is reduced below: 15:07 is marked PM first, then becomes 03,
  // giving "03:07PM ". An hour of 24 or more counts as AM and is printed unchanged.
  const wchar_t* half = hour >= 12 && hour <= 23 ? L"PM" : L"AM";
  if (hour >= 13 && hour <= 23) hour -= 12;
  if (hour == 0) hour = 12;
  out = second == -1 ? platform::FormatW(L"%02d:%02d%s ", hour, minute, half)
                     : platform::FormatW(L"%02d:%02d:%02d%s ", hour, minute, second, half);
}

void CUnitFormat::FormatDuration(int seconds, std::wstring& out) {
  if (seconds < 3600) {
    out = platform::FormatW(L"%02dm:%02ds", seconds / 60, seconds % 60);
    return;
  }
  const int h = seconds / 3600;
  // Whole minutes left after the hours; the seconds are dropped. 3725 s gives h = 1 and m = 62 -
  // 60 = 2, so "01h:02m".
  const int m = seconds / 60 - 60 * h;
  if (h > 999)
    out = platform::FormatW(L"%dh", h);
  else if (h < 100)
    out = platform::FormatW(L"%02dh:%02dm", h, m);
  else
    out = platform::FormatW(L"%dh:%02dm", h, m);
}

int CUnitFormat::FormatDirection(double angle, wchar_t* out) {
  if (!out) return 0;
  // Written as a negated range so that NaN, which fails every comparison, also leaves here. The
  // result is still 1; only a null out gives 0.
  if (!(angle >= 0.0 && angle <= 360.0)) return 1;
  // Upper bounds of the sectors, each included in its sector; the name is
  // the pack's text, the built-in one only for a pack without it.
  static const struct {
    double upTo;
    int stringId;
    const wchar_t* name;
  } kSectors[] = {{22.5, 360, L"东"},    {67.5, 2100, L"东北"},  {112.5, 2101, L"北"},
                  {157.5, 2102, L"西北"}, {202.5, 2103, L"西"},   {247.5, 2104, L"西南"},
                  {292.5, 2105, L"南"},   {337.5, 2106, L"东南"}, {360.0, 360, L"东"}};
  // The first bound not below the angle wins, so the table must stay in ascending order. 22.5 is
  // still east, 22.6 is north-east, and 350 passes 337.5 and reaches the last entry, which is east
  // again.
  for (const auto& s : kSectors) {
    if (angle <= s.upTo) {
      // Zero-filled, so the fallback copy of at most kDirectionChars - 1 characters stays
      // terminated.
      wchar_t text[kDirectionChars] = {};
      if (CReskeeper::Instance()->RequestString(s.stringId, text, kDirectionChars) <= 0)
        wcsncpy(text, s.name, kDirectionChars - 1);
      wcscpy(out, text);
      break;
    }
  }
  return 1;
}

std::wstring& CUnitFormat::FormatDistance(std::wstring& out, const double& metres, bool autoScale) {
  switch (DistanceUnit()) {
    case 0:
      // The limit is tested before rounding: 999.96 m still prints as "1000.0 m", while 1000 m
      // becomes "1.000 km".
      if (autoScale && metres >= 1000.0) {
        const double km = metres * 0.001;
        out = platform::FormatW(ScaledFormat(km, L"%.3f km", L"%.2f km", L"%.1f km", L"%.0f km"), km);
      } else {
        out = platform::FormatW(L"%.1f m", metres);
      }
      break;
    case 1: {
      const double nm = MetresToNauticalMiles(metres);
      // Nautical miles have no smaller unit to fall back to, so 100 m reads "0.054 nm"; autoScale
      // only reduces the decimals of large values.
      out = platform::FormatW(autoScale ? ScaledFormat(nm, L"%.3f nm", L"%.2f nm", L"%.1f nm", L"%.0f nm")
                                        : L"%.3f nm",
                              nm);
      break;
    }
    case 2: {
      const double ft = MetresToFeet(metres);
      // The switch to miles comes at 1000 ft, well below one mile: 500 m is 1640.4 ft and reads
      // "0.311 mi".
      if (autoScale && ft >= 1000.0) {
        const double mi = ft * kFeetToMiles;
        out = platform::FormatW(ScaledFormat(mi, L"%.3f mi", L"%.2f mi", L"%.1f mi", L"%.0f mi"), mi);
      } else {
        out = platform::FormatW(L"%.1f ft", ft);
      }
      break;
    }
    default:
      out.clear();
  }
  return out;
}

std::wstring& CUnitFormat::FormatFieldDistance(std::wstring& out, double metres) {
  const int u = DistanceUnit();
  const double value = u == 1 ? MetresToNauticalMiles(metres) : u == 2 ? MetresToFeet(metres) : metres;
  // Preset because DistanceUnitName leaves its argument alone for an unknown setting. The value
  // then stays in metres too, so number and unit still agree.
  std::wstring unit = L"m";
  DistanceUnitName(unit);
  // The precision comes from the same rule the entry field uses: 20 m in feet is 65.6 and reads
  // "66 ft", while 1852 m in nautical miles reads "1.000 nm".
  out = platform::FormatW(L"%.*f %s", DistanceFieldDecimals(u), value, unit.c_str());
  return out;
}

void CUnitFormat::DistanceUnitName(std::wstring& out) {
  static const wchar_t* const kNames[] = {L"m", L"nm", L"ft"};
  const int u = DistanceUnit();
  // An unknown setting keeps the caller's text, so a caller can preset a default.
  if (u >= 0 && u < 3) out = kNames[u];
}

void CUnitFormat::SpeedUnitName(std::wstring& out) {
  static const wchar_t* const kNames[] = {L"km/h", L"kn", L"mi/h"};
  const int u = DistanceUnit();
  if (u >= 0 && u < 3) out = kNames[u];
}

void CUnitFormat::AreaUnitName(std::wstring& out, bool fromSetting, int index) {
  // index is ignored when fromSetting is true; either source passes through AreaIndex, so a name
  // is found for any value.
  out = kAreaUnits[AreaIndex(fromSetting ? AreaUnitSetting() : index)].name;
}

void CUnitFormat::FormatSpeed(double mps, std::wstring& out) {
  // All three units start from km/h: 10 m/s is 36.0 km/h, and 36 × 0.53996 gives 19.4 kn.
  const double kmh = mps * kMpsToKmh;
  switch (DistanceUnit()) {
    case 0:
      out = platform::FormatW(L"%.1fkm/h", kmh);
      break;
    case 1:
      out = platform::FormatW(L"%.1fkn", kmh * kKmhToKnots);
      break;
    case 2:
      out = platform::FormatW(L"%.1fmi/h", kmh * kKmhToMph);
      break;
    default:
      out.clear();
  }
}

void CUnitFormat::SpeedUnitValue(double& value, std::wstring& name) {
  const double kmh = value * kMpsToKmh;
  switch (DistanceUnit()) {
    case 0:
      value = kmh;
      break;
    case 1:
      value = kmh * kKmhToKnots;
      break;
    case 2:
      value = kmh * kKmhToMph;
      break;
    default:
      // Leaves before the name is set, so value stays in m/s and name keeps what the caller put
      // there.
      return;
  }
  SpeedUnitName(name);
}

void CUnitFormat::FormatHeight(std::wstring& out, const double& metres) {
  switch (HeightUnit()) {
    case 0:
      out = platform::FormatW(L"%.1fm", metres);
      break;
    case 1:
      out = platform::FormatW(L"%.1fft", MetresToFeet(metres));
      break;
    default:
      out.clear();
  }
}

void CUnitFormat::FormatAccuracy(std::wstring& out, double metres) {
  // The negated test also catches NaN; infinity needs the second one.
  if (!(metres > 0) || !std::isfinite(metres)) {
    out = L"--";
    return;
  }
  double value = metres;
  std::wstring name;
  HeightUnitValue(value, name);
  // The name starts empty and HeightUnitValue fills it only for a known setting, so an empty one
  // here means the unit is unknown.
  if (name.empty()) {
    out.clear();
    return;
  }
  // An estimate of a few metres: tenths would claim a precision it has not,
  // and a small one reads 1, never 0 (which would read as exact).
  value = std::max(1.0, std::round(value));
  // The limit keeps absurdly long numbers out of the text and also catches a huge value that
  // became infinite when converted to feet.
  out = value < 1e9 ? platform::FormatW(L"%.0f%s", value, name.c_str()) : std::wstring(L"--");
}

void CUnitFormat::HeightUnitValue(double& value, std::wstring& name) {
  switch (HeightUnit()) {
    case 0:
      name = L"m";
      break;
    case 1:
      value = MetresToFeet(value);
      name = L"ft";
      break;
    default:
      break;
  }
}

void CUnitFormat::FormatAltitude(double metres, std::wstring& out) {
  std::wstring name;
  // metres is a by-value parameter, so the conversion stays local. With an unknown setting the
  // text is the bare number in metres, whereas FormatHeight gives an empty text.
  HeightUnitValue(metres, name);
  out = platform::FormatW(L"%.1f%s", metres, name.c_str());
}

double CUnitFormat::ConvertArea(double value, int fromIndex, bool toSetting, int toIndex) {
  const int from = AreaIndex(fromIndex);
  const int to = AreaIndex(toSetting ? AreaUnitSetting() : toIndex);
  // Equal units return the value exactly, without the rounding of a multiplication and a division.
  if (from == to) return value;
  // Conversion goes through m², whose own factor of 1 is skipped: 2 ha becomes 20000 m², then 0.02
  // km².
  if (from != 0) value *= kAreaUnits[from].squareMetres;
  if (to != 0) value /= kAreaUnits[to].squareMetres;
  return value;
}

void CUnitFormat::FormatArea(std::wstring& out, double value, int fromIndex, bool toSetting, int toIndex) {
  const int to = AreaIndex(toSetting ? AreaUnitSetting() : toIndex);
  // Passes the index already resolved instead of the setting flag, so the number and the name
  // printed below belong to the same unit.
  const double v = ConvertArea(value, fromIndex, false, to);
  // Larger units get more decimals so that small areas don't vanish: 2 ha shows as "0.0200 km²",
  // where two decimals would leave only 0.02.
  const wchar_t* fmt = L"%.2f %s";
  if (to == 1 || to == 7 || to == 8)
    fmt = L"%.4f %s";
  else if (to == 2 || to == 3 || to == 4)
    fmt = L"%.3f %s";
  out = platform::FormatW(fmt, v, kAreaUnits[to].name);
}

void CUnitFormat::FormatCoord(double value, std::wstring& out) {
  CControlCenter* cc = CControlCenter::Instance();
  enCordinateType type{};
  cc->GetCordinateType(type);
  if (type == 1) {
    out = platform::FormatW(L"%.2f", value);
    return;
  }
  enUnitAngle unit{};
  cc->GetCordinateUnit(unit);
  // The parts come from the magnitude and the sign goes once in front, so
  // that values between -1° and 0 keep their sign.
  const wchar_t* sign = value < 0 ? L"-" : L"";
  const double magnitude = std::fabs(value);
  switch (static_cast<int>(unit)) {
    case 0:
      // Takes the signed value, since a single number carries its own minus; adding sign as well
      // would double it.
      out = platform::FormatW(L"%.6f°", value);
      break;
    case 1: {
      int d = 0;
      double m = 0;
      Double2DM(magnitude, &d, &m);
      out = platform::FormatW(L"%s%d°%06.3f'", sign, d, m);
      break;
    }
    case 2: {
      int d = 0, m = 0;
      double s = 0;
      Double2DMS(magnitude, &d, &m, &s);
      out = platform::FormatW(L"%s%d°%02d'%05.2f\"", sign, d, m, s);
      break;
    }
    default:
      out.clear();
  }
}

void CUnitFormat::GetDistanceRange(double& min, double& max) {
  switch (DistanceUnit()) {
    case 0:
      // The three minimums are the same length, 10 m, in each unit: 0.0054 nm and 32.8 ft.
      min = 10.0;
      break;
    case 1:
      min = 0.0054;
      break;
    case 2:
      min = 32.8;
      break;
    default:
      return;
  }
  // The same number in each unit, so the longest real distance depends on the setting.
  max = 99999.0;
}
