/*
 * Receiver.h — a real receiver's fixes of the drive matrix's vehicle, one
 * a second: the noise model of tools/drivesim's drive mode, written out
 * as that receiver's NMEA (GGA, GSA, RMC, positions to 1e-5 arc minute,
 * speed to 0.01 knot, course to 0.1 degree, HDOP sigma / 4) and read back
 * through the receiver library's parser, so the navigator sees what it
 * sees on the device.
 *
 * Noise: the position is the truth moved by an error of `sigma` metres
 * east and north, drawn alone each second or wandering as a first-order
 * Gauss-Markov process of correlation time T seconds (e(t) = a e(t−1) +
 * sqrt(1 − a²) N(0, sigma), a = exp(−1/T)); a moving vehicle's speed
 * carries 0.2 m/s and its course atan(0.2 / speed) of noise; a standing
 * one reads the noise of its velocity, 0.2 m/s east and north, as a real
 * receiver does (a speed of a few tenths of a metre a second, 0.2 to
 * 2.3 km/h, and a course anywhere).  The same seed gives the same fixes.
 *
 * Threads: one thread.
 */
#ifndef TOOLS_DRIVEMATRIX_RECEIVER_H
#define TOOLS_DRIVEMATRIX_RECEIVER_H

#include <memory>
#include <random>
#include <string>

#include "GPSInfo.h"
#include "Geometry.h"

class CNmeaParser;

namespace drivematrix {

class Receiver {
 public:
  /* sigma: metres; correlation: seconds (0: each fix's error alone). */
  Receiver(uint32_t seed, double sigma, double correlation);
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  /* The fix of log second `second` for the true position `at`, speed
   * (m/s) and course (degrees); false when the parser published none. */
  bool Fix(int second, const Pt& at, double speed, double course, GPSInfo& out);
  /* The NMEA of the last fix. */
  const std::string& LastSentences() const { return sentences_; }

 private:
  std::mt19937 rnd_;
  std::mt19937 standing_;
  std::normal_distribution<double> gauss_{0.0, 1.0};
  double sigma_, correlation_;
  double ex_ = 0, ey_ = 0;
  int prev_ = -1;
  std::unique_ptr<CNmeaParser> parser_;
  GPSInfo published_{};
  bool have_ = false;
  std::string sentences_;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_RECEIVER_H
