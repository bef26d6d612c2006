/*
 * CWayPt.h — waypoints and alarm points: user points with altitude, a
 * distance value, a note, a time and a precision, and a name split into a
 * text part and a number for ordering waypoint lists.
 *
 * Callers: the waypoint, route and alarm stores and managers, the GNSS data
 * hub, the alarm-point manager and the waypoint screens.
 *
 * Units: altitude and distance in metres (the distance from the current
 * position as last computed by the waypoint screens, the sort key of the
 * distance order); time in seconds since 1970-01-01 00:00 UTC, 0 for not
 * set; an alarm point's radius in metres is the engine point's alarm
 * radius.  A note may hold a local date and time ("YYYY-MM-DD hh:mm:ss"),
 * which GetTime reads when no time is stored.
 *
 * Threads: GUI thread; nothing is locked.
 */
#ifndef NAVIGATION_CWAYPT_H
#define NAVIGATION_CWAYPT_H

#include <string>

#include "CGeoPt.h"

class CWayPt : public CGeoPt {
 public:
  /* Named "wpt" with an empty text part and the number −1, map icon 0,
   * resource icon 323, label font colour 0x804000 outlined white, size 18,
   * style 32; every other value 0 or empty. */
  CWayPt();
  ~CWayPt() override;
  /* A new plain point part followed by assignment: a source without a
   * font gives a copy without one. */
  CWayPt(const CWayPt& other);
  /* Copies id, resource icon (GetResIcon), name (split again), description,
   * font when the source has one, map point, map icon, alarm radius, note,
   * time (GetTime, so a time kept in the note arrives as a number),
   * precision, degrees, altitude and distance; not the height, the POI
   * output type or the fields. */
  CWayPt& operator=(const CWayPt& other);

  /* A waypoint asked as a CWayPt answers 1; asked as a CGeoPt, 0. */
  virtual int GetType() const { return PT_WAYPOINT; }

  /* Sets the point name and derives the text part and the number; name must
   * not be null (null is taken as empty). */
  void SetName(const wchar_t* name);
  std::wstring getNameStr() const { return m_nameText; }
  /* The value of the name's trailing digits (at most the first 8 of them)
   * plus 1, or −1 when the name ends in no digit. */
  int getNameNumber() const { return m_nameNumber; }

  double GetAltitude() const { return m_altitude; }
  void SetAltitude(double metres) { m_altitude = metres; }
  double GetDistance() const { return m_distance; }
  void SetDistance(double metres) { m_distance = metres; }
  double GetPrecision() const { return m_precision; }
  void SetPrecision(double value) { m_precision = value; }
  const wchar_t* GetNote() const { return m_note.c_str(); }
  void SetNote(const wchar_t* note) { m_note = note ? note : L""; }
  void SetTime(int seconds) { m_time = seconds; }
  /* The stored time; when it is 0 and the note is not empty, the note read
   * as a local date and time and turned into UTC seconds (not stored).  A
   * note that is no valid date gives 0. */
  int GetTime() const;

 protected:
  double m_altitude;
  double m_distance;
  std::wstring m_note;
  int m_time;
  double m_precision;
  std::wstring m_nameText;
  int m_nameNumber;
};

/* An alarm point: a waypoint whose record has a non-zero alarm range. */
class CAlarmPt : public CWayPt {
 public:
  CAlarmPt();
  ~CAlarmPt() override;
  CAlarmPt(const CAlarmPt& other);
  CAlarmPt& operator=(const CAlarmPt& other);

  double GetExtra() const { return m_extra; }
  void SetExtra(double value) { m_extra = value; }

 private:
  double m_extra;
};

#endif  // NAVIGATION_CWAYPT_H
