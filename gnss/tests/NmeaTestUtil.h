// Helpers shared by the receiver library's tests and benchmark: sentence
// building with checksums, a generator of receiver epochs (GPS, BeiDou and
// GLONASS talkers, multi-sentence GSV cycles) and a text dump of a record for
// golden files.
#ifndef GNSS_TESTS_NMEATESTUTIL_H
#define GNSS_TESTS_NMEATESTUTIL_H

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GPSInfo.h"

namespace nmeatest {

// "$" + body + "*HH\r\n" with the XOR checksum of body.
inline std::string Nmea(const std::string& body) {
  unsigned sum = 0;
  for (unsigned char c : body) sum ^= c;
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// ddmm.mmmm / dddmm.mmmm and the hemisphere letter.
inline std::string LatField(double lat) {
  double a = std::fabs(lat);
  int d = static_cast<int>(a);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%07.4f,%c", d, (a - d) * 60.0, lat < 0 ? 'S' : 'N');
  return buf;
}
inline std::string LonField(double lon) {
  double a = std::fabs(lon);
  int d = static_cast<int>(a);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%03d%07.4f,%c", d, (a - d) * 60.0, lon < 0 ? 'W' : 'E');
  return buf;
}

// A GSV cycle of `count` satellites for talker ("GP", "GB", "GL"), PRNs from
// firstPrn; elevation, azimuth and SNR derived from the index and second.
inline std::string GsvCycle(const char* talker, int count, int firstPrn, int second) {
  std::string out;
  int messages = (count + 3) / 4;
  for (int m = 1; m <= messages; ++m) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%sGSV,%d,%d,%02d", talker, messages, m, count);
    std::string body = buf;
    for (int i = 4 * (m - 1); i < count && i < 4 * m; ++i) {
      int snr = 20 + (i * 7 + second) % 30;
      if (i % 5 == 4) {
        std::snprintf(buf, sizeof buf, ",%02d,%02d,%03d,", firstPrn + i, 5 + (i * 11) % 80, (i * 37) % 360);
      } else {
        std::snprintf(buf, sizeof buf, ",%02d,%02d,%03d,%02d", firstPrn + i, 5 + (i * 11) % 80, (i * 37) % 360, snr);
      }
      body += buf;
    }
    out += Nmea(body);
  }
  return out;
}

// One receiver second, ordered so that its last sentence (RMC) completes the
// epoch: GGA, three GNGSA (GPS, BeiDou, GLONASS), GSV cycles of 10 GPS,
// 6 BeiDou and 5 GLONASS satellites, a VTG, then RMC.
inline std::string Epoch(int second, double lat, double lon, double knots = 12.5, double course = 45.0) {
  char buf[200];
  int hh = 8 + second / 3600, mm = (second / 60) % 60, ss = second % 60;
  std::string out;
  std::snprintf(buf, sizeof buf, "GNGGA,%02d%02d%02d.00,%s,%s,1,12,0.9,%.1f,M,-3.2,M,,", hh, mm, ss,
                LatField(lat).c_str(), LonField(lon).c_str(), 50.0 + second % 7);
  out += Nmea(buf);
  out += Nmea("GNGSA,A,3,02,05,07,13,15,18,,,,,,,1.6,0.9,1.3,1");
  out += Nmea("GNGSA,A,3,201,204,08,11,,,,,,,,,1.6,0.9,1.3,4");
  out += Nmea("GNGSA,A,3,65,72,,,,,,,,,,,1.6,0.9,1.3,2");
  out += GsvCycle("GP", 10, 2, second);
  out += GsvCycle("GB", 6, 201 - 200, second);
  out += GsvCycle("GL", 5, 65, second);
  out += Nmea("GNVTG,045.0,T,,M,12.5,N,23.2,K,A");
  std::snprintf(buf, sizeof buf, "GNRMC,%02d%02d%02d.00,A,%s,%s,%05.1f,%05.1f,150324,004.2,W,A", hh, mm, ss,
                LatField(lat).c_str(), LonField(lon).c_str(), knots, course);
  out += Nmea(buf);
  return out;
}

// The first sentence of receiver second `second` (its GGA).  Sent after the
// second before it, it ends that second's epoch.
inline std::string SecondStart(int second) {
  const std::string e = Epoch(second, 0.0, 0.0);
  return e.substr(0, e.find('\n') + 1);
}

// A log of `seconds` epochs moving north-east from a start point.
inline std::string Log(int seconds, int firstSecond = 0) {
  std::string out;
  for (int s = firstSecond; s < firstSecond + seconds; ++s) out += Epoch(s, 39.9 + s * 1e-4, 116.3 + s * 1e-4);
  return out;
}

// The record as text, one field per line, satellites per group.
inline std::string Dump(const GPSInfo& g) {
  std::string out;
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "lat %.7f lon %.7f alt %.2f/%.2f geoid %.2f speed %.4f course %.2f var %.2f\n"
                "dop %.2f %.2f %.2f time %04d-%02d-%02d %02d:%02d:%02d mode %d quality %d hacc %.3f\n",
                g.latitude, g.longitude, g.altitude, g.altitude2, g.geoidSeparation, g.speed, g.course,
                g.magneticVariation, g.pdop, g.hdop, g.vdop, g.utc.tm_year, g.utc.tm_mon, g.utc.tm_mday,
                g.utc.tm_hour, g.utc.tm_min, g.utc.tm_sec, g.fixMode, g.fixQuality, g.horizontalAccuracy);
  out += buf;
  const char* names[3] = {"GPS", "BDS", "GLO"};
  const GPSSatGroup* groups[3] = {&g.gps, &g.beidou, &g.glonass};
  for (int k = 0; k < 3; ++k) {
    const GPSSatGroup& grp = *groups[k];
    std::snprintf(buf, sizeof buf, "%s used %u [", names[k], grp.usedCount);
    out += buf;
    for (int i = 0; i < 20; ++i) {
      std::snprintf(buf, sizeof buf, i ? " %u" : "%u", grp.usedPrn[i]);
      out += buf;
    }
    std::snprintf(buf, sizeof buf, "] view %u\n", grp.inViewCount);
    out += buf;
    for (int i = 0; i < 20; ++i) {
      const GPSSatInfo& s = grp.sats[i];
      if (!s.prn && !s.snr && s.elevation == 0 && s.azimuth == 0) continue;
      std::snprintf(buf, sizeof buf, "  %2d: prn %d el %.1f az %.1f snr %d\n", i, s.prn, s.elevation, s.azimuth,
                    s.snr);
      out += buf;
    }
  }
  return out;
}

}  // namespace nmeatest

#endif  // GNSS_TESTS_NMEATESTUTIL_H
