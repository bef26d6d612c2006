/*
 * ITrackSaveStragy.h — a recording strategy: decides which GNSS fixes become
 * points of the live track and buffers them until the track manager moves a
 * batch into the recording log.
 *
 * Callers: the track manager, on the GUI thread, once per fix; it owns one
 * strategy while recording is started (record mode 0: CDistSaveStragy, 1:
 * CTimeSaveStragy, 2: CDistTimeSaveStragy).
 *
 * AddGpsInfo results: 0 nothing recorded; 1 a point was recorded (time mode:
 * the fix passed the clock check); 2 as 1 and the buffer holds at least the
 * flush size — the caller takes it with GetPtList, writes it to the log and
 * calls ClearPtList.
 *
 * Times are UTC seconds since 1970 (the upper 32 bits zero), compared with the
 * platform's UTC clock; distances metres; speeds m/s.
 *
 * No lock: one thread.
 */
#ifndef TRACKS_ITRACKSAVESTRAGY_H
#define TRACKS_ITRACKSAVESTRAGY_H

#include <cstdint>
#include <vector>

#include "GPSInfo.h"
#include "TckPt.h"

class ITrackSaveStragy {
 public:
  ITrackSaveStragy() = default;
  virtual ~ITrackSaveStragy();

  // Offers one fix (null: 0).
  virtual int AddGpsInfo(const GPSInfo* info) = 0;
  // Empties the record buffer only.
  virtual void ClearPtList();
  // Replaces out's contents with a copy of the record buffer.
  virtual void GetPtList(std::vector<TckPt>& out);

  // Fix time of a fix: UTC seconds since 1970 of its date and time, 0 when
  // the fields form no valid date.
  static int64_t FixTime(const GPSInfo& info);
  // The platform's UTC clock in the same form.
  static int64_t ClockTime();
  // The point recorded for a fix at fix time t.
  static TckPt PointOf(const GPSInfo& info, int64_t t);
  // Metres travelled from `from` to `to`: the great-circle distance when the
  // fixes are 5 s or more apart, else the mean of their speeds times the time.
  static double StepDistance(const TckPt& from, const TckPt& to);

 protected:
  int64_t m_tLastFix = 0;
  std::vector<TckPt> m_ptList;
};

#endif  // TRACKS_ITRACKSAVESTRAGY_H
