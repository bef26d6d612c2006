/*
 * CGpsDataHub.h — the program's one reader of the receiver library.  On
 * every fix notification (the system monitor calls Update) it copies the
 * receiver's record, checks the fix state, keeps a short speed history,
 * takes the course from the compass while the device is slow, puts in the
 * barometric altitude, keeps the program's clock in step with GPS time and
 * tells its observers (1035 a fix, 1036 none; data pointer null).  Screens,
 * controls and navigation read the fix through its accessors.
 *
 * Units: degrees, metres, m/s as in GPSInfo; map points 1e-5 degrees; the
 * compass switch speed km/h, the switch time a number of updates.
 *
 * Clock: set from the fix's UTC only when that is a valid calendar time
 * between 2012 and 2099; a damaged or spoofed date leaves the clock and the
 * clock flags as they were.
 *
 * Threads: the GUI thread only; observers run inside Update.
 */
#ifndef PROGRAM_SHELL_CGPSDATAHUB_H
#define PROGRAM_SHELL_CGPSDATAHUB_H

#include <ctime>
#include <deque>

#include "CFixHistory.h"
#include "GPSInfo.h"
#include "IAlarmFixSource.h"
#include "ISubject.h"
#include "sde/GeoTypes.h"

class CGeoPt;

class CGpsDataHub : public ISubject, public IAlarmFixSource {
 public:
  static constexpr unsigned long kNotifyFix = GPSHUB_NOTIFY_FIX;
  static constexpr unsigned long kNotifyNoFix = GPSHUB_NOTIFY_NO_FIX;
  /* Updates between two periodic clock settings. */
  static constexpr int kClockPeriod = 1800;

  /* The hub, made on first use. */
  static CGpsDataHub* Instance();

  /* Reads the receiver's newest record and notifies the observers. */
  void Update();
  /* False while the GPS-mode setting is 5 (receiver off). */
  bool IsGpsOn();
  /* The last update had a fix (mode 2-5). */
  bool IsFixValid() const { return m_bFixHeld; }
  /* The last fixed record (or the start position); its valid flag is
   * (GPS on and a fix held) at this call. */
  const ST_DisplayFix& GetDisplayFix();
  /* The record as last read, without the satellite groups of disabled
   * systems; with the receiver off an empty record of mode 1. */
  const GPSInfo& GetFix() override;
  /* The display position as a map point (filled even without a fix);
   * returns (GPS on and a fix held). */
  bool GetPosition(sde::ST_GEO_PTXY& out);
  /* Whether the course comes from the compass: it changes source only
   * when every speed of the history lies on the other side of the switch
   * speed. */
  bool UseCompassHeading();
  /* Whether the last update took its course from the compass (the rule
   * of UseCompassHeading as it stood then). */
  bool CourseFromCompass() const { return m_bCompassCourse != 0; }
  /* The receiver's own course of the last update (degrees, its course over
   * ground), also while the fixes show the compass's. */
  float ReceiverCourse() const { return m_receiverCourse; }
  /* Re-reads the compass switch speed and time from the settings. */
  void LoadCompassSwitch();
  /* The switch rule in use: km/h, and a number of updates. */
  int GetCompassSwitchSpeed() const { return m_nSwitchSpeed; }
  int GetCompassSwitchTime() const { return m_nSwitchTime; }

  /* ---- Services the hub reads, installed by their owners.  Without one
   * the hub behaves as on a device without that sensor. */
  /* Compass heading in degrees; false when no compass answers. */
  using HeadingFn = bool (*)(float& degrees);
  /* Calibrated barometric altitude in metres; false when there is none. */
  using AltitudeFn = bool (*)(float& metres);
  static void SetCompassProvider(HeadingFn fn);
  static void SetBaroProvider(AltitudeFn fn);

  /* The receiver, the receiver library unless replaced (tests and the
   * demos replay records through it); null restores the library. */
  using ReadFixFn = int (*)(GPSInfo& info);
  using SystemMaskFn = int (*)();
  static void SetReceiver(ReadFixFn read, SystemMaskFn mask);
  /* The receiver's constellations: bit 0 GPS, 1 BeiDou, 2 GLONASS. */
  static int SystemMask();

 private:
  friend void ReleaseGpsDataHub();
  CGpsDataHub();
  ~CGpsDataHub() override;
  CGpsDataHub(const CGpsDataHub&) = delete;
  CGpsDataHub& operator=(const CGpsDataHub&) = delete;

  float CompassCourse();
  void UpdateClock(const GPSInfo& fix);
  static bool IsValidFixTime(const GPSTm& utc);
  /* Sets the program's clock from a valid fix time; false (nothing set)
   * for a time outside 2012-2099 or not on the calendar. */
  static bool SetClockFrom(const GPSTm& utc);

  int m_bDateSeen = 0;
  int m_bSatelliteDate = 0;
  int m_bFixHeld = 0;
  int m_bClockSettled = 0;
  /* The acquisition time was taken from a valid record. */
  int m_bAcquired = 0;
  GPSTm m_acquisition{};
  GPSInfo m_raw;
  ST_DisplayFix m_display;
  CGeoPt* m_pPosition = nullptr;
  int m_bPositionCurrent = 0;
  int m_bCompassCourse = 1;
  float m_receiverCourse = 0;
  std::deque<float> m_speeds;
  int m_nSwitchSpeed = 10;
  int m_nSwitchTime = 5;
  int m_nUpdates = 0;
};

/* Stores the display position as the last position and frees the hub. */
void ReleaseGpsDataHub();

#endif  // PROGRAM_SHELL_CGPSDATAHUB_H
