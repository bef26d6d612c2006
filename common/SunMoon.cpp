/*
 * SunMoon.cpp — rise and set of the sun and the moon by the classic
 * low-precision method (analytical series, hourly altitude samples,
 * quadratic interpolation).  See SunMoon.h.
 *
 * The constants are those of the method as published, including its
 * rounded 2π and degree factor, so results match its reference values.
 */
#include "SunMoon.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307;
constexpr double kRad = 0.0174532925;      // degrees to radians
constexpr double kArcSec = 206264.8062;    // arc seconds per radian
constexpr double kCosEps = 0.91748;        // obliquity of the ecliptic
constexpr double kSinEps = 0.39778;

enum EnBody { enSun = 0, enMoon = 1 };

// Rounding down rather than toward zero keeps the result in 0–1 for negative input too:
// Frac(-0.25) is 0.75, so dates before 2000 still give angles between 0 and 2π.
double Frac(double x) { return x - std::floor(x); }

// Equatorial direction (x, y, z of a unit vector) to declination (degrees)
// and right ascension (hours, 0–24).
void ToEquatorial(double x, double y, double z, double& dec, double& ra) {
  // z is the sine of the declination, so rho is its cosine.
  const double rho = std::sqrt(1.0 - z * z);
  dec = (360.0 / kTwoPi) * std::atan(z / rho);
  // Half-angle form: y / (x + rho) is the tangent of half the right ascension, hence 48 rather
  // than 24 hours per turn. It needs no quadrant test: x = 0, y = -1, z = 0 gives -6, which the
  // next line makes 18.
  ra = (48.0 / kTwoPi) * std::atan(y / (x + rho));
  if (ra < 0.0) ra += 24.0;
}

// t: Julian centuries since 2000-01-01 12:00.
void MiniSun(double t, double& dec, double& ra) {
  const double m = kTwoPi * Frac(0.993133 + 99.997361 * t);
  const double dl = 6893.0 * std::sin(m) + 72.0 * std::sin(2.0 * m);
  // The sum is in whole turns: dl is in arc seconds, and 1296000 of them make a full circle.
  const double l = kTwoPi * Frac(0.7859453 + m / kTwoPi + (6191.2 * t + dl) / 1296000.0);
  const double sl = std::sin(l);
  // The sun's ecliptic latitude is taken as zero, so only the tilt of the ecliptic is applied.
  ToEquatorial(std::cos(l), kCosEps * sl, kSinEps * sl, dec, ra);
}

void MiniMoon(double t, double& dec, double& ra) {
  // l0 stays in turns, unlike the four angles below, because lambda adds dl to it as a fraction of
  // a turn.
  const double l0 = Frac(0.606433 + 1336.855225 * t);
  const double l = kTwoPi * Frac(0.374897 + 1325.552410 * t);
  const double ls = kTwoPi * Frac(0.993133 + 99.997361 * t);
  const double d = kTwoPi * Frac(0.827361 + 1236.853086 * t);
  const double f = kTwoPi * Frac(0.259086 + 1342.227825 * t);
  const double dl = 22640.0 * std::sin(l) - 4586.0 * std::sin(l - 2.0 * d) + 2370.0 * std::sin(2.0 * d) +
                    769.0 * std::sin(2.0 * l) - 668.0 * std::sin(ls) - 412.0 * std::sin(2.0 * f) -
                    212.0 * std::sin(2.0 * l - 2.0 * d) - 206.0 * std::sin(l + ls - 2.0 * d) +
                    192.0 * std::sin(l + 2.0 * d) - 165.0 * std::sin(ls - 2.0 * d) - 125.0 * std::sin(d) -
                    110.0 * std::sin(l + ls) + 148.0 * std::sin(l - ls) - 55.0 * std::sin(2.0 * f - 2.0 * d);
  const double s = f + (dl + 412.0 * std::sin(2.0 * f) + 541.0 * std::sin(ls)) / kArcSec;
  const double h = f - 2.0 * d;
  const double n = -526.0 * std::sin(h) + 44.0 * std::sin(l + h) - 31.0 * std::sin(h - l) -
                   23.0 * std::sin(ls + h) + 11.0 * std::sin(h - ls) - 25.0 * std::sin(f - 2.0 * l) +
                   21.0 * std::sin(f - l);
  const double lambda = kTwoPi * Frac(l0 + dl / 1296000.0);
  const double beta = (18520.0 * std::sin(s) + n) / kArcSec;
  const double cb = std::cos(beta);
  const double x = cb * std::cos(lambda);
  const double v = cb * std::sin(lambda);
  const double w = std::sin(beta);
  // Turns the ecliptic vector about the x axis by the obliquity, which leaves x unchanged.
  ToEquatorial(x, kCosEps * v - kSinEps * w, kSinEps * v + kCosEps * w, dec, ra);
}

// Local mean sidereal time in hours (not reduced after adding the longitude).
double Lmst(double mjdate, double longitude) {
  // 51544.5 is the modified Julian date of 2000-01-01 12:00, the zero point of both d and t.
  const double d = mjdate - 51544.5;
  const double t = d / 36525.0;
  double g = 280.46061837 + 360.98564736629 * d + 0.000387933 * t * t - t * t * t / 38710000.0;
  g -= 360.0 * std::floor(g / 360.0);
  return (g + longitude) / 15.0;
}

double SinAltitude(EnBody body, double mjd0, double hour, double longitude, double cosLat, double sinLat) {
  const double mjdate = mjd0 + hour / 24.0;
  const double t = (mjdate - 51544.5) / 36525.0;
  double dec = 0.0;
  double ra = 0.0;
  if (body == enMoon) {
    MiniMoon(t, dec, ra);
  } else {
    MiniSun(t, dec, ra);
  }
  // Hour angle in degrees, 15 per hour. It may lie outside one turn, which the cosine below does
  // not mind.
  const double tau = 15.0 * (Lmst(mjdate, longitude) - ra);
  return sinLat * std::sin(kRad * dec) + cosLat * std::cos(kRad * dec) * std::cos(kRad * tau);
}

// Parabola through (-1, yMinus), (0, y0), (+1, yPlus): its extreme (xe, ye)
// and its roots within [-1, 1].
int Quad(double yMinus, double y0, double yPlus, double& xe, double& ye, double& z1, double& z2) {
  int roots = 0;
  const double a = 0.5 * (yPlus + yMinus) - y0;
  const double b = 0.5 * (yPlus - yMinus);
  xe = -b / (2.0 * a);
  ye = (a * xe + b) * xe + y0;
  const double dis = b * b - 4.0 * a * y0;
  // z1 and z2 are written only when there are two distinct real roots; otherwise the caller's
  // values stay.
  if (dis > 0.0) {
    const double dx = 0.5 * std::sqrt(dis) / std::fabs(a);
    z1 = xe - dx;
    z2 = xe + dx;
    if (std::fabs(z1) <= 1.0) ++roots;
    if (std::fabs(z2) <= 1.0) ++roots;
    // Moves a lone right-hand root into z1, where the caller looks when the count is 1. For 3, 1,
    // -3 the roots are about -3.303 and 0.303, so z1 becomes 0.303.
    if (z1 < -1.0) z1 = z2;
  }
  return roots;
}

__Time ToMinutes(double hours) {
  // Rounds to the nearest minute: 6.51 hours is 390.6 minutes, becomes 391 and is split into 6:31.
  const long n = static_cast<long>(std::floor(60.0 * hours + 0.5));
  __Time t;
  t.hour = static_cast<unsigned char>(n / 60);
  t.minute = static_cast<unsigned char>(n % 60);
  t.second = 0;
  return t;
}

int FindRiseSet(EnBody body, double date, double zone, double longitude, double latitude, __Time* rise,
                __Time* set) {
  if (rise == nullptr || set == nullptr) return 0;
  // Altitude of the horizon crossing: sun's centre -50', moon's centre +8'.
  const double sinH0 = body == enMoon ? std::sin(kRad * 8.0 / 60.0) : std::sin(kRad * -0.833);
  const double sinLat = std::sin(kRad * latitude);
  const double cosLat = std::cos(kRad * latitude);
  const double mjd0 = date - zone / 24.0;  // local midnight in universal time

  bool riseFound = false;
  bool setFound = false;
  double riseHour = 0.0;
  double setHour = 0.0;
  // hour is the middle of a two-hour window; the middles 1, 3, … 23 cover the day from 0 to 24.
  double hour = 1.0;
  double yMinus = SinAltitude(body, mjd0, hour - 1.0, longitude, cosLat, sinLat) - sinH0;
  while (hour < 25.0 && !(riseFound && setFound)) {
    const double y0 = SinAltitude(body, mjd0, hour, longitude, cosLat, sinLat) - sinH0;
    const double yPlus = SinAltitude(body, mjd0, hour + 1.0, longitude, cosLat, sinLat) - sinH0;
    double xe = 0.0, ye = 0.0, z1 = 0.0, z2 = 0.0;
    const int roots = Quad(yMinus, y0, yPlus, xe, ye, z1, z2);
    if (roots == 1) {
      // Below the horizon at the window's left edge means that the single crossing goes upward.
      if (yMinus < 0.0) {
        riseHour = hour + z1;
        riseFound = true;
      } else {
        setHour = hour + z1;
        setFound = true;
      }
    } else if (roots == 2) {
      // A lowest point below the horizon means the body sets at the first root and rises at the
      // second; a highest point above it means the reverse.
      if (ye < 0.0) {
        riseHour = hour + z2;
        setHour = hour + z1;
      } else {
        riseHour = hour + z1;
        setHour = hour + z2;
      }
      riseFound = setFound = true;
    }
    // The right edge of this window is the left edge of the next, which saves one evaluation of
    // the series.
    yMinus = yPlus;
    hour += 2.0;
  }
  *rise = ToMinutes(riseFound ? riseHour : 0.0);
  *set = ToMinutes(setFound ? setHour : 0.0);
  // A missing event is written as 0:00, so only these bits tell it from a real event at midnight.
  return (riseFound ? enRiseFound : 0) | (setFound ? enSetFound : 0);
}

}  // namespace

double mjd(unsigned short day, unsigned short month, unsigned short year, double hour) {
  long y = year;
  long m = month;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (m <= 2) {
    m += 12;
    --y;
  }
  double b;
  // Dates up to 4 October 1582 follow the Julian leap rule, later ones the Gregorian.
  if (10000.0 * y + 100.0 * m + day <= 15821004.1) {
    b = -2.0 + std::floor((y + 4716) / 4.0) - 1179.0;
  } else {
    b = std::floor(y / 400.0) - std::floor(y / 100.0) + std::floor(y / 4.0);
  }
  // For 2000-01-01 12:00, y is 1999, m is 13 and b is 484: 729635 - 679004 + 484 + 428 + 1 + 0.5 =
  // 51544.5.
  return 365.0 * y - 679004.0 + b + std::floor(30.6001 * (m + 1)) + day + hour / 24.0;
}

// Drops the found bits, so a caller sees a missing event as 0:00; the _ex form returns them.
void find_sunrise_set(double date, double zone, double longitude, double latitude, __Time* rise, __Time* set) {
  FindRiseSet(enSun, date, zone, longitude, latitude, rise, set);
}

void find_moonrise_set(double date, double zone, double longitude, double latitude, __Time* rise, __Time* set) {
  FindRiseSet(enMoon, date, zone, longitude, latitude, rise, set);
}

int find_sunrise_set_ex(double date, double zone, double longitude, double latitude, __Time* rise, __Time* set) {
  return FindRiseSet(enSun, date, zone, longitude, latitude, rise, set);
}

int find_moonrise_set_ex(double date, double zone, double longitude, double latitude, __Time* rise, __Time* set) {
  return FindRiseSet(enMoon, date, zone, longitude, latitude, rise, set);
}
