/*
 * CTimeSaveStragy.h — record mode 1: a point every time step.
 *
 * A fix is recorded when it is the time step or more from the last recorded
 * one (the first fix always); every fix that passes the clock check (365
 * days) returns at least 1.  Flush size 60 / time step points (0 above 60 s:
 * every fix returns 2).
 *
 * A time step of 0 is refused: the strategy then records nothing and
 * AddGpsInfo returns 0 (IsValid() tells).
 *
 * Called by the track manager on the GUI thread; no lock.
 */
#ifndef TRACKS_CTIMESAVESTRAGY_H
#define TRACKS_CTIMESAVESTRAGY_H

#include "ITrackSaveStragy.h"

class CTimeSaveStragy : public ITrackSaveStragy {
 public:
  // seconds: time step, at least 1.
  explicit CTimeSaveStragy(unsigned seconds);
  int AddGpsInfo(const GPSInfo* info) override;

  bool IsValid() const { return m_uSeconds != 0; }
  unsigned FlushSize() const { return m_uFlushSize; }

 private:
  unsigned m_uSeconds;
  unsigned m_uFlushSize;
};

#endif  // TRACKS_CTIMESAVESTRAGY_H
