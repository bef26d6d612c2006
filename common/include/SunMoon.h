/*
 * SunMoon.h — times of sunrise, sunset, moonrise and moonset of a date at a
 * place, in local time to the minute, for the sun and moon screen.
 *
 * Method: the low-precision analytical series of the sun and the moon
 * (accuracy about 1 arc minute for the sun, a few for the moon), the sine of
 * the altitude sampled every hour of the local day and a parabola through
 * each three samples to find the horizon crossings.  Horizon: the sun's
 * centre at -50 arc minutes (upper limb with refraction), the moon's centre
 * at +8 arc minutes (parallax, refraction and semi-diameter).  Agreement
 * with a full ephemeris: about a minute for the sun and a few minutes for
 * the moon, worse only where the body grazes the horizon.
 *
 * Units: dates as modified Julian dates (days since 1858-11-17 00:00);
 * longitude degrees east positive, latitude degrees north positive; zone
 * offset in hours east of UTC; results are hours and minutes after local
 * midnight (24:00 for an event in the last half minute of the day).
 *
 * Threads: pure functions, reentrant.
 */
#ifndef COMMON_SUNMOON_H
#define COMMON_SUNMOON_H

// A time of day: hour, minute, second, one unsigned byte each.
struct __Time {
  unsigned char hour;
  unsigned char minute;
  unsigned char second;

  __Time() : hour(0), minute(0), second(0) {}
  // From a count of seconds s >= 0 (hour = s / 3600, not reduced to a day).
  explicit __Time(long s)
      : hour(static_cast<unsigned char>(s / 3600)),
        minute(static_cast<unsigned char>(s / 60 - 60 * (s / 3600))),
        second(static_cast<unsigned char>(s % 60)) {}
};

// Modified Julian date of a calendar date and hour (0–24): Gregorian from
// 1582-10-15, Julian up to 1582-10-04.
double mjd(unsigned short day, unsigned short month, unsigned short year, double hour);

// Which events of the day were found, as returned by the _ex forms.
enum EnRiseSetFound {
  enRiseFound = 1,
  enSetFound = 2,
};

// Sunrise and sunset of the local day that begins at date (mjd at 0 h) in
// the zone.  An event that does not happen that day is written as 00:00;
// nothing happens when either pointer is null.
void find_sunrise_set(double date, double zone, double longitude, double latitude, __Time* rise, __Time* set);
// Moonrise and moonset, the same way.
void find_moonrise_set(double date, double zone, double longitude, double latitude, __Time* rise, __Time* set);

// The same, returning enRiseFound | enSetFound for the events that happen
// that day, so that "no event" and "event at 00:00" can be told apart
// (0 when a pointer is null).
int find_sunrise_set_ex(double date, double zone, double longitude, double latitude, __Time* rise, __Time* set);
int find_moonrise_set_ex(double date, double zone, double longitude, double latitude, __Time* rise, __Time* set);

#endif  // COMMON_SUNMOON_H
