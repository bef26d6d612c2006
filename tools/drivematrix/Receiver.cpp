/*
 * Receiver.cpp — see Receiver.h.
 */
#include "Receiver.h"

#include <cmath>
#include <cstdio>

#include "CNmeaParser.h"

namespace drivematrix {

namespace {

std::string Sentence(const std::string& body) {
  unsigned sum = 0;
  // The checksum is the exclusive or of the characters between "$" and "*", both left out, printed
  // as two capital hex digits.
  for (unsigned char c : body) sum ^= c;
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// "ddmm.mmmmm" (width w of the degrees) and the hemisphere letter.
std::string Angle(double degrees, int width, char plus, char minus, char& hemisphere) {
  hemisphere = degrees >= 0 ? plus : minus;
  degrees = std::fabs(degrees);
  int d = static_cast<int>(degrees);
  double m = (degrees - d) * 60.0;
  // 59.999996 printed with five decimals is 60.00000: carry it.
  if (m >= 59.999995) m = 0.0, ++d;
  char text[32];
  // The minutes' width of 8 is two digits, the point and five decimals, zero-filled: 7.5 degrees
  // at width 3 gives "00730.00000".
  std::snprintf(text, sizeof text, "%0*d%08.5f", width, d, m);
  return text;
}

}  // namespace

Receiver::Receiver(uint32_t seed, double sigma, double correlation)
    : rnd_(seed),
      standing_(seed + 7919),
      sigma_(sigma),
      correlation_(correlation),
      parser_(new CNmeaParser()) {
  // The parser holds `this` as its user pointer, so the object must stay at one address. The
  // callback copies the epoch into published_, from where Fix hands it out.
  parser_->SetEpochCallback(
      [](GPSInfo* info, void* user) {
        auto* self = static_cast<Receiver*>(user);
        self->published_ = *info;
        self->have_ = true;
      },
      this);
}

// Defined here, where CNmeaParser is a complete type; the header only declares it, and unique_ptr
// could not delete it there.
Receiver::~Receiver() = default;

bool Receiver::Fix(int second, const Pt& at, double speed, double course, GPSInfo& out) {
  // The first fix (prev_ −1) has no past error, so a is 0 and the full sigma is drawn. With
  // correlation 10 and a step of 1 s, a is 0.905 and keep 0.426; their squares add up to 1, which
  // holds the spread at sigma however long the drive.
  const double a = correlation_ > 0 && prev_ >= 0 ? std::exp(-(second - prev_) / correlation_) : 0.0;
  const double keep = std::sqrt(1.0 - a * a);
  ex_ = a * ex_ + keep * gauss_(rnd_) * sigma_;
  ey_ = a * ey_ + keep * gauss_(rnd_) * sigma_;
  prev_ = second;
  const double kx = kMetresPerUnit * std::cos(at.y * 1e-5 * M_PI / 180.0);
  const double lon = (at.x + ex_ / kx) * 1e-5, lat = (at.y + ey_ / kMetresPerUnit) * 1e-5;
  double measured = 0, heading = course;
  if (speed > 0) {
    measured = std::max(0.0, speed + 0.2 * gauss_(rnd_));
    // The floor of 0.2 under the speed caps the course noise at 45 degrees; at 10 m/s it is 1.1.
    // Adding 720 keeps the argument of fmod positive.
    heading = std::fmod(course + gauss_(rnd_) * std::atan2(0.2, std::max(speed, 0.2)) * 180.0 / M_PI + 720.0,
                        360.0);
  } else {
    const double ve = 0.2 * gauss_(standing_), vn = 0.2 * gauss_(standing_);
    measured = std::hypot(ve, vn);
    heading = std::fmod(std::atan2(ve, vn) * 180.0 / M_PI + 360.0, 360.0);
  }
  // The log's clock: 08:00 UTC on 2 June 2026 at second 0.
  const int t = 8 * 3600 + second;
  const int day = 2 + t / 86400;
  char time[16], date[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d.00", (t / 3600) % 24, (t / 60) % 60, t % 60);
  std::snprintf(date, sizeof date, "%02d0626", day);
  char ns = 'N', ew = 'E';
  const std::string la = Angle(lat, 2, 'N', 'S', ns), lo = Angle(lon, 3, 'E', 'W', ew);
  const double hdop = std::max(0.5, std::round(sigma_ / 4.0 * 10.0) / 10.0);
  char body[200];
  sentences_.clear();
  std::snprintf(body, sizeof body, "GPGGA,%s,%s,%c,%s,%c,1,09,%.1f,455.0,M,48.0,M,,", time, la.c_str(), ns,
                lo.c_str(), ew, hdop);
  sentences_ += Sentence(body);
  std::snprintf(body, sizeof body, "GPGSA,A,3,02,05,07,09,13,15,18,21,26,,,,%.1f,%.1f,%.1f", hdop * 1.6, hdop,
                hdop * 1.3);
  sentences_ += Sentence(body);
  std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,%c,%s,%c,%.2f,%.1f,%s,,,A", time, la.c_str(), ns,
                lo.c_str(), ew, measured / 0.514444444444444, heading, date);
  sentences_ += Sentence(body);
  // Cleared first, so that true means the parser published during this call and not a second ago.
  // On false `out` is left as it was.
  have_ = false;
  parser_->Input(reinterpret_cast<const BYTE*>(sentences_.data()), static_cast<DWORD>(sentences_.size()));
  parser_->Flush();
  if (!have_) return false;
  out = published_;
  return true;
}

}  // namespace drivematrix
