/*
 * TideForecast.cpp — sunrise and sunset in seconds by an iterative search on
 * the almanac's solar coordinates.  See TideForecast.h.
 */
#include "TideForecast.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = 0.017453292519943302;
constexpr double kRadToDeg = 57.2957795130823;
constexpr double kRadToHours = 3.819718634;
constexpr double kJdUnixEpoch = 2440587.5;
constexpr double kTargetAltitude = -0.83;  // degrees, the sun's centre at rise and set
constexpr double kMinStep = 0.000173611;   // days: 15 seconds
constexpr int kMaxSteps = 12;
// How far the search for the next event may run before it gives up: more
// than the longest polar day or night of any latitude below 89.5 degrees.
constexpr double kMaxSearchDays = 370.0;

double IntegerPart(double x) { return std::trunc(x); }
double Fraction(double x) { return x - std::trunc(x); }

// Days from 1970-01-01 to a date of the Gregorian calendar.
long DaysFromCivil(long y, long m, long d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Direction angle of (x, y) in radians, 0 to 2π.
double DirectionAngle(double x, double y) {
  if (x == 0.0) {
    if (y > 0.0) return kPi / 2.0;
    if (y < 0.0) return 3.0 * kPi / 2.0;
    return 0.0;
  }
  double a = std::atan(y / x);
  if (x < 0.0) a += kPi;
  if (a < 0.0) a += 2.0 * kPi;
  return a;
}

// Local sidereal time in hours (0–24) at Julian date jd and longitude.
double SiderealHours(double jd, double longitude) {
  const double jd0 = Fraction(jd) < 0.5 ? IntegerPart(jd) - 0.5 : IntegerPart(jd) + 0.5;
  const double u = jd - jd0;
  const double t = (jd0 - 2451545.0) / 36525.0;
  const double s0 = 24110.54841 + 8640184.812866 * t + 0.093104 * t * t - 0.0000062 * t * t * t;
  double day = Fraction(s0 / 86400.0) + 1.0027379093 * u + longitude / 360.0;
  double hours = Fraction(day) * 24.0;
  if (hours < 0.0) hours += 24.0;
  return hours;
}

// The sun's altitude in degrees at Julian date jd.
double SunAltitude(double jd, double latitude, double longitude) {
  const double n = jd - 2451545.0;
  const double g = 357.528 + 0.9856003 * n;
  const double l = 280.46 + 0.9856474 * n;
  const double lambda = (l + 1.915 * std::sin(g * kDegToRad) + 0.02 * std::sin(2.0 * g * kDegToRad)) * kDegToRad;
  const double eps = (23.439 - 0.0000004 * n) * kDegToRad;
  const double ra = DirectionAngle(std::cos(lambda), std::cos(eps) * std::sin(lambda)) * kRadToHours;
  const double dec = std::asin(std::sin(eps) * std::sin(lambda));
  const double h = (SiderealHours(jd, longitude) - ra) * kPi / 12.0;
  const double phi = latitude * kDegToRad;
  return std::asin(std::cos(phi) * std::cos(h) * std::cos(dec) + std::sin(phi) * std::sin(dec)) * kRadToDeg;
}

struct Crossing {
  bool found;
  double jd;
  bool rising;
};

// Secant search from j0 for the moment the altitude equals the target.
Crossing SearchCrossing(double j0, double latitude, double longitude) {
  const Crossing none = {false, 0.0, false};
  double a0 = SunAltitude(j0, latitude, longitude);
  double j = j0 + 0.002;
  double a = SunAltitude(j, latitude, longitude);
  double rate = (a - a0) * 500.0;
  if (rate == 0.0 || !std::isfinite(rate)) return none;
  double dt = -(a - kTargetAltitude) / rate;
  int steps = 0;
  while (std::fabs(dt) >= kMinStep) {
    if (++steps > kMaxSteps) return none;
    j += dt;
    if (std::fabs(j - j0) > 0.5) return none;
    const double next = SunAltitude(j, latitude, longitude);
    rate = (next - a) / dt;
    if (rate == 0.0 || !std::isfinite(rate)) return none;
    dt = -(next - kTargetAltitude) / rate;
    a = next;
  }
  if (!std::isfinite(j)) return none;
  const bool rising = SunAltitude(j - 1.0 / 86400.0, latitude, longitude) < a;
  return {true, j, rising};
}

// The next rising or setting after instant t (seconds since 1970 UTC).
// False when none comes within kMaxSearchDays.
bool NextEvent(int64_t t, double latitude, double longitude, int64_t& eventTime, bool& rising) {
  const double start = static_cast<double>(t) / 86400.0 + kJdUnixEpoch + 1.0 / 1440.0;
  const bool expectRising = SunAltitude(start, latitude, longitude) < kTargetAltitude;
  double j = start;
  while (j - start < kMaxSearchDays) {
    const Crossing c = SearchCrossing(j, latitude, longitude);
    j += 1.0 / 6.0;
    if (c.found && c.jd > start && c.rising == expectRising) {
      eventTime = static_cast<int64_t>((c.jd - kJdUnixEpoch) * 86400.0);
      rising = c.rising;
      return true;
    }
  }
  return false;
}

int32_t TimeOfDay(int64_t t, int zone) {
  const int64_t s = (t + static_cast<int64_t>(zone) * 3600) % 86400;
  return static_cast<int32_t>(s < 0 ? s + 86400 : s);
}

}  // namespace

void tide_forecast(double latitude, double longitude, int year, int month, int day, int zone, int32_t* riseSet) {
  if (riseSet == nullptr) return;
  riseSet[0] = 0;
  riseSet[1] = 0;
  if (!std::isfinite(latitude) || !std::isfinite(longitude) || month < 1 || month > 12 || day < 1 || day > 31) {
    return;
  }
  const int64_t midnight = static_cast<int64_t>(DaysFromCivil(year, month, day)) * 86400 -
                           static_cast<int64_t>(zone) * 3600;
  int64_t t = 0;
  bool rising = false;
  if (!NextEvent(midnight, latitude, longitude, t, rising)) return;
  if (!rising && !NextEvent(t, latitude, longitude, t, rising)) return;
  const int64_t sunrise = t;
  if (!NextEvent(sunrise, latitude, longitude, t, rising)) return;
  riseSet[0] = TimeOfDay(sunrise, zone);
  riseSet[1] = TimeOfDay(t, zone);
}
