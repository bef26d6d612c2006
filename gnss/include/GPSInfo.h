/*
 * GPSInfo.h — the fix record of one receiver epoch.
 *
 * `GPSInfo` is the one record in which the whole system passes a position
 * around.  The receiver library (Fixwell) fills a working copy sentence by
 * sentence on its reader thread and publishes a copy after every complete
 * epoch; `ReadGPS` copies the published record into the caller's buffer under
 * the library's lock.  Every other library (tracks, navigation, the program)
 * copies it whole by value and never keeps a pointer into another library's
 * copy.
 *
 * The record is a plain, pointer-free value type of exactly 2104 bytes with
 * the same layout in every deliverable (64-bit host, natural alignment).
 *
 * Units and conventions:
 *   - latitude / longitude: degrees, north and east positive;
 *   - altitudes, geoid separation, horizontal accuracy: metres;
 *   - speed: metres per second (knots × 0.513888888888889);
 *   - course and magnetic variation: degrees (variation west negative);
 *   - utc: the fix's own UTC time, month 1–12, full year, whole seconds; weekday,
 *     day of year, daylight flag 0; no date (0) until known; all 0 without time;
 *   - fix mode: 1 no fix, 2 two-dimensional, 3 three-dimensional, 4 random-walk
 *     simulation;
 *   - fix quality: the GGA quality indicator (0 invalid, 1 autonomous, 2 differential …).
 *
 * Invariants:
 *   1. The three satellite groups are always GPS, BeiDou, GLONASS, in that order.
 *   2. A group holds at most 20 satellites in view; slots at or above the
 *      in-view count are zero after a complete GSV cycle.
 *   3. usedPrn entries 0–11 are the only ones ever filled.
 */
#ifndef GNSS_GPSINFO_H
#define GNSS_GPSINFO_H

#include <cstddef>
#include <cstring>
#include <ctime>
#include <type_traits>

// The device C library's nine-int calendar record (the host's `struct tm`
// carries two more members, one a pointer, so it cannot stand in a record that
// crosses library boundaries).  In this system tm_mon runs 1–12 and tm_year is
// the full year.
struct GPSTm {
  int tm_sec;
  int tm_min;
  int tm_hour;
  int tm_mday;
  int tm_mon;
  int tm_year;
  int tm_wday;
  int tm_yday;
  int tm_isdst;
};

// One satellite in view, as a GSV sentence describes it.
struct GPSSatInfo {
  int prn;           // satellite number as the sentence gives it
  double elevation;  // degrees
  double azimuth;    // degrees
  int snr;           // carrier-to-noise ratio, dB-Hz; 0 when not tracked
};

// One constellation: satellites used in the solution (GSA) and in view (GSV).
struct GPSSatGroup {
  unsigned char usedCount;    // satellites used, counted by the GSA decoder
  unsigned char inViewCount;  // GSV field 3
  unsigned char usedPrn[20];  // PRNs of GSA fields 3–14 (0 where not two digits)
  GPSSatInfo sats[20];        // slot k = satellite k of the GSV cycle
};

constexpr int GPS_MAX_SATS = 20;

struct GPSInfo {
  double latitude;           // degrees, south negative
  double longitude;          // degrees, west negative
  float altitude;            // metres above mean sea level
  float altitude2;           // second copy of altitude (callers may replace the first)
  float geoidSeparation;     // metres
  float speed;               // metres per second
  float course;              // degrees
  double magneticVariation;  // degrees, west negative
  float pdop;
  float hdop;
  float vdop;
  GPSTm utc;                 // UTC date and time of the fix
  int fixMode;               // 1 none, 2 2-D, 3 3-D, 4 simulated
  int fixQuality;            // GGA quality indicator
  float horizontalAccuracy;  // metres
  GPSSatGroup gps;
  GPSSatGroup beidou;
  GPSSatGroup glonass;
};

static_assert(sizeof(GPSTm) == 36, "GPSTm must be nine ints");
static_assert(sizeof(GPSSatInfo) == 32, "GPSSatInfo layout");
static_assert(sizeof(GPSSatGroup) == 664, "GPSSatGroup layout");
static_assert(sizeof(GPSInfo) == 2104, "GPSInfo must be 2104 bytes");
static_assert(offsetof(GPSInfo, magneticVariation) == 40, "GPSInfo layout");
static_assert(offsetof(GPSInfo, utc) == 60, "GPSInfo layout");
static_assert(offsetof(GPSInfo, horizontalAccuracy) == 104, "GPSInfo layout");
static_assert(offsetof(GPSInfo, gps) == 112, "GPSInfo layout");
static_assert(std::is_trivially_copyable<GPSInfo>::value, "GPSInfo is copied as bytes");

// Zeroes the used and in-view counts, used PRNs and satellite slots of all
// three groups.
inline void GPSClearSatGroups(GPSInfo& info) {
  std::memset(&info.gps, 0, sizeof info.gps);
  std::memset(&info.beidou, 0, sizeof info.beidou);
  std::memset(&info.glonass, 0, sizeof info.glonass);
}

// The host C library's calendar record of a fix time (month 1–12, full
// year, as the system's time helpers take it).
inline struct tm GPSTmToTm(const GPSTm& t) {
  struct tm out;
  std::memset(&out, 0, sizeof out);
  out.tm_sec = t.tm_sec;
  out.tm_min = t.tm_min;
  out.tm_hour = t.tm_hour;
  out.tm_mday = t.tm_mday;
  out.tm_mon = t.tm_mon;
  out.tm_year = t.tm_year;
  out.tm_wday = t.tm_wday;
  out.tm_yday = t.tm_yday;
  out.tm_isdst = t.tm_isdst;
  return out;
}

// Zeroes the whole record (the state of a record at creation).
inline void GPSClear(GPSInfo& info) { std::memset(&info, 0, sizeof info); }

#endif  // GNSS_GPSINFO_H
