/*
 * TideForecast.h — sunrise and sunset of a date at a place in seconds after
 * local midnight, by the almanac's low-precision solar coordinates and an
 * iterative search for the moment the sun's centre stands at -0.83 degrees.
 * (Exported under its historical name; it computes no tides.)  Independent
 * of SunMoon.h; no library of the system calls it.
 *
 * Units: latitude and longitude in degrees (north, east positive); the zone
 * offset in whole hours east of UTC; results in seconds after local
 * midnight, 0–86399.  Accuracy about 15 seconds of the method, a minute
 * against a full ephemeris.
 *
 * A day without a rising or setting (polar day or night) gets the time of
 * day of the next event of that kind in the following days.  When none comes
 * within a year (the poles, invalid input) both results are 0.
 *
 * Threads: pure function, reentrant.
 */
#ifndef COMMON_TIDEFORECAST_H
#define COMMON_TIDEFORECAST_H

#include <cstdint>

// riseSet[0] receives the sunrise, riseSet[1] the sunset; nothing happens
// when riseSet is null.  Dates from 1970 on.
void tide_forecast(double latitude, double longitude, int year, int month, int day, int zone, int32_t* riseSet);

#endif  // COMMON_TIDEFORECAST_H
