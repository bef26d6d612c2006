/*
 * COffsetSession.cpp — stateful transform core of the position-offset
 * library.  See COffsetSession.h.
 */
#include "COffsetSession.h"

#include <cmath>

#include "OffsetTransform.h"

namespace {

// Linear congruential generator on a double state, modulus 2^31.
constexpr double kRandomMultiplier = 314159269.0;
constexpr double kRandomIncrement = 453806245.0;
constexpr double kRandomModulus = 2147483648.0;
constexpr double kRandomSeedAtTimeZero = 1.0;

// Weights of the terms that would make a conversion depend on when or how
// often it runs, or on the height; all zero so results are repeatable and
// equal the map engine's shift.
constexpr double kTimeWeight = 0.0;
constexpr double kRandomWeight = 0.0;
constexpr double kHeightFactor = 0.0;

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// The coverage box in fixed point: a position on a bound truncates to the
// bound's own truncated value, so the bounds stay inside.
bool InRegion(uint32_t longitude, uint32_t latitude) {
  const auto units = [](double degrees) {
    return static_cast<uint32_t>(degrees * COffsetSession::kUnitsPerDegree);
  };
  static const uint32_t kMinLon = units(offsetdatum::kMinLongitude);
  static const uint32_t kMaxLon = units(offsetdatum::kMaxLongitude);
  static const uint32_t kMinLat = units(offsetdatum::kMinLatitude);
  static const uint32_t kMaxLat = units(offsetdatum::kMaxLatitude);
  return longitude >= kMinLon && longitude <= kMaxLon && latitude >= kMinLat && latitude <= kMaxLat;
}

}  // namespace

COffsetSession::COffsetSession()
    : m_initialised(false),
      m_refSeconds(0.0),
      m_prevLongitude(0),
      m_prevLatitude(0),
      m_refLongitude(0),
      m_refLatitude(0),
      m_steps(kStepsInitial),
      m_random(kRandomSeedAtTimeZero) {}

double COffsetSession::NextRandom() {
  m_random = std::fmod(kRandomMultiplier * m_random + kRandomIncrement, kRandomModulus);
  return m_random / kRandomModulus;
}

void COffsetSession::Renew(double seconds, uint32_t longitude, uint32_t latitude) {
  m_refSeconds = seconds;
  m_prevLongitude = m_refLongitude;
  m_prevLatitude = m_refLatitude;
  m_refLongitude = longitude;
  m_refLatitude = latitude;
}

COffsetSession::EnResult COffsetSession::Transform(EnMode mode, uint32_t longitude, uint32_t latitude,
                                                   int heightMetres, uint32_t week, uint32_t msOfWeek,
                                                   uint32_t& outLongitude, uint32_t& outLatitude) {
  if (heightMetres > kMaxHeightMetres) {
    m_initialised = false;
    return enHeightTooHigh;
  }
  const double lonDeg = longitude / kUnitsPerDegree;
  const double latDeg = latitude / kUnitsPerDegree;
  if (!InRegion(longitude, latitude)) {
    m_initialised = false;
    return enOutsideRegion;
  }
  const double seconds = static_cast<double>(week) * kSecondsPerWeek + msOfWeek / 1000.0;

  if (mode == enInitialise) {
    m_refSeconds = seconds;
    m_prevLongitude = m_refLongitude = longitude;
    m_prevLatitude = m_refLatitude = latitude;
    const double timeSeed = std::fmod(static_cast<double>(week) * kSecondsPerWeek * 1000.0 + msOfWeek, kRandomModulus);
    m_random = timeSeed == 0.0 ? kRandomSeedAtTimeZero : timeSeed;
    m_steps = kStepsInitial;
    m_initialised = true;
    outLongitude = longitude;
    outLatitude = latitude;
    return enOk;
  }
  if (!m_initialised) return enNotInitialised;

  // Time bookkeeping against the reference.
  const double elapsed = seconds - m_refSeconds;
  if (elapsed <= 0.0) {
    // Clock did not advance (or went back): speed cannot be judged.
    Renew(seconds, longitude, latitude);
    ++m_steps;
  } else if (elapsed > kSpeedIntervalSeconds && m_steps == kStepsInitial) {
    const double dLon = static_cast<double>(longitude) - m_refLongitude;
    const double dLat = static_cast<double>(latitude) - m_refLatitude;
    if (std::sqrt(dLon * dLon + dLat * dLat) / elapsed > kMaxUnitsPerSecond) {
      m_initialised = false;
      return enImplausibleSpeed;
    }
    Renew(seconds, longitude, latitude);
    m_steps = kStepsInitial;
  }

  double east = 0.0;
  double north = 0.0;
  offsetdatum::OffsetMetres(lonDeg - 105.0, latDeg - 35.0, east, north);
  const double timeTerm = kTimeWeight * offsetdatum::Sine(msOfWeek * kDegToRad);
  east += heightMetres * kHeightFactor + timeTerm + kRandomWeight * NextRandom();
  north += heightMetres * kHeightFactor + timeTerm + kRandomWeight * NextRandom();

  double dLonDeg = 0.0;
  double dLatDeg = 0.0;
  offsetdatum::MetresToDegrees(latDeg, east, north, dLonDeg, dLatDeg);
  outLongitude = static_cast<uint32_t>(static_cast<int64_t>(longitude) + std::llround(dLonDeg * kUnitsPerDegree));
  outLatitude = static_cast<uint32_t>(static_cast<int64_t>(latitude) + std::llround(dLatDeg * kUnitsPerDegree));
  return enOk;
}
