/*
 * CDistTimeSaveStragy.h — record mode 2: a point every distance step or
 * every time step, whichever comes first.
 *
 * As CDistSaveStragy, and the anchor is also recorded once the fix is the
 * time step or more after it.  Fixes more than 365 days off the clock are
 * refused; there is no ordering check.  Flush size 60 points.
 *
 * Called by the track manager on the GUI thread; no lock.
 */
#ifndef TRACKS_CDISTTIMESAVESTRAGY_H
#define TRACKS_CDISTTIMESAVESTRAGY_H

#include "ITrackSaveStragy.h"

class CDistTimeSaveStragy : public ITrackSaveStragy {
 public:
  // distance: metres; seconds: time step.
  CDistTimeSaveStragy(double distance, unsigned seconds);
  int AddGpsInfo(const GPSInfo* info) override;

  static constexpr size_t kFlushSize = 60;

 private:
  std::vector<TckPt> m_pending;
  double m_dDistance;
  unsigned m_uSeconds;
  double m_dAccumulated = 0;
};

#endif  // TRACKS_CDISTTIMESAVESTRAGY_H
