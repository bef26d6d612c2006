/*
 * CStatData.h — running trip statistics of the device (distance travelled,
 * moving and stopped time, average speeds, last position), kept across
 * power cycles in "State.ini" of the state folder.
 *
 * Callers: the module group initialises it first at start-up and releases
 * it at shutdown; the system monitor feeds it every fix (NewPos).
 *
 * Units: metres, seconds, metres per second; positions in 1/100000 degree
 * (sde::ST_GEO_PTXY); times are UTC seconds since 1970-01-01.  State.ini is
 * UTF-16LE with a byte-order mark; times are written as their low 32 bits,
 * doubles as single-precision floats.
 *
 * Rules of a sample (NewPos):
 *   1. a zero position or an impossible date is ignored;
 *   2. a sample 10 s or more after the last one, or before it (the clock
 *      went back), starts a new segment and counts nothing;
 *   3. otherwise a step of at least the minimum step (5 m) counts as moving
 *      (journey and run time), a shorter one as stopped time; a step that
 *      would lift journey / run time above a stored maximum speed (above 0)
 *      keeps its time but not its distance;
 *   4. every 120th accepted sample saves the file.
 *
 * Threads: GUI thread only; no lock.
 */
#ifndef NAVIGATION_CSTATDATA_H
#define NAVIGATION_CSTATDATA_H

#include <cstdint>
#include <string>

#include "CIniFile.h"
#include "platform/Types.h"
#include "sde/GeoTypes.h"

class CStatData {
 public:
  static constexpr int kSaveEvery = 120;

  static CStatData* Instance();
  /* Saves and frees the singleton. */
  static void ReleaseInstance();

  /* Opens "<folder>\State.ini" and loads it (creating it empty when
   * missing; statistics restart from zero when even that fails).  1. */
  int Init(const wchar_t* folder);
  /* Saves the file. */
  int UnInit();
  void NewPos(sde::ST_GEO_PTXY position, SYSTEMTIME time);
  void ResetStatData();
  /* Writes every field in the file's order and flushes; 1 on success. */
  int SaveData();
  int LoadData();
  /* Run time + stop time, seconds (low 32 bits). */
  int GetTotalTime();

  double GetJourney() const { return m_journey; }
  int GetRunTime() const { return static_cast<int>(m_runTime); }
  double GetAveSpeed() const { return m_aveSpeed; }
  double GetTotalAveSpeed() const { return m_totalAveSpeed; }
  int GetStopTime() const { return static_cast<int>(m_stopTime); }
  double GetMaxSpeed() const { return m_maxSpeed; }
  void GetLastPos(sde::ST_GEO_PTXY& position) const { position = m_lastPos; }
  /* Raises the maximum speed to value when value is above it and at most
   * 60 m/s. */
  void SetMaxSpeed(double value);
  int32_t GetRealTimeLongitude() const { return m_realLongitude; }
  int32_t GetRealTimeLatitue() const { return m_realLatitude; }
  int GetRealTimeAngle() const { return m_realAngle; }
  void SetRealTimeLongitude(int32_t v) { m_realLongitude = v; }
  void SetRealTimeLatitue(int32_t v) { m_realLatitude = v; }
  void SetRealTimeAngle(int v) { m_realAngle = v; }
  int GetMinStep() const { return m_minStep; }

 private:
  CStatData();
  ~CStatData();

  double m_journey;
  int64_t m_runTime;
  int64_t m_startTime;
  double m_aveSpeed;
  double m_totalAveSpeed;
  int64_t m_lastTime;
  int64_t m_totalTime;
  std::wstring m_path;
  int64_t m_stopTime;
  double m_maxSpeed;
  int m_minStep;
  int64_t m_clockRef;
  CIniFile* m_ini;
  int32_t m_realLongitude;
  int32_t m_realLatitude;
  int m_realAngle;
  sde::ST_GEO_PTXY m_lastPos;
  int m_samples;  // accepted samples since the last save

  static CStatData* s_instance;
};

#endif  // NAVIGATION_CSTATDATA_H
