/*
 * COffsetSession.h — the stateful transform core of the position-offset
 * library: checks a fixed-point receiver position against the covered
 * region, a height limit and (between reference times) a plausible speed,
 * then shifts it into the offset map datum with OffsetTransform.
 *
 * Called only by the library's export EncryptGPSPos, which first runs the
 * core in initialisation mode and, once that succeeded, in conversion mode.
 *
 * Units: positions are unsigned 32-bit fixed point, degrees times
 * kUnitsPerDegree (1/3686400 degree, about 3 cm), truncated; height in whole
 * metres; time as GPS week and milliseconds into the week.
 *
 * The time term (sine of the time of week) and the pseudo-random term of the
 * shift carry weight zero, and so does the height term, so a position always
 * converts to the same result and agrees with the map engine's shift of the
 * same position to within one fixed-point unit.  The generator still advances
 * two draws per conversion, as the state model requires.
 *
 * Invariants:
 *  1. m_initialised is false until an initialisation call succeeded.
 *  2. m_steps is kStepsInitial right after initialisation; any other value
 *     suspends the speed test until the next initialisation.
 *  3. The reference time never exceeds the latest time seen since
 *     initialisation.
 *
 * Threads: no lock; the caller serialises calls on one session.
 */
#ifndef OFFSET_COFFSETSESSION_H
#define OFFSET_COFFSETSESSION_H

#include <cstdint>

class COffsetSession {
 public:
  enum EnMode { enInitialise = 0, enConvert = 1 };

  enum EnResult {
    enOk = 0,
    enHeightTooHigh = -1,
    enOutsideRegion = -2,
    enImplausibleSpeed = -3,
    enNotInitialised = -4,
  };

  static constexpr double kUnitsPerDegree = 3686400.0;
  static constexpr int kMaxHeightMetres = 5000;
  // Seconds between two speed tests.
  static constexpr double kSpeedIntervalSeconds = 60.0;
  // About 2 km/s in latitude: far above any vehicle, below a position jump.
  static constexpr double kMaxUnitsPerSecond = 66000.0;
  static constexpr uint32_t kSecondsPerWeek = 604800;

  COffsetSession();

  // Runs the core.  Initialisation returns the input unchanged and seeds the
  // state; conversion returns the shifted position.  On any failure the
  // outputs are not written and the session needs a new initialisation.
  EnResult Transform(EnMode mode, uint32_t longitude, uint32_t latitude, int heightMetres, uint32_t week,
                     uint32_t msOfWeek, uint32_t& outLongitude, uint32_t& outLatitude);

  bool IsInitialised() const { return m_initialised; }
  // Generator state, for tests of its advance.
  double GeneratorState() const { return m_random; }

 private:
  static constexpr int kStepsInitial = 0;

  double NextRandom();
  void Renew(double seconds, uint32_t longitude, uint32_t latitude);

  bool m_initialised;
  double m_refSeconds;  // reference time, seconds since the GPS origin
  uint32_t m_prevLongitude;
  uint32_t m_prevLatitude;
  uint32_t m_refLongitude;
  uint32_t m_refLatitude;
  int m_steps;
  double m_random;
};

#endif  // OFFSET_COFFSETSESSION_H
