/*
 * CDistSaveStragy.h — record mode 0: a point every distance step.
 *
 * The fixes accepted since the last recorded point are pending; the first of
 * them (the anchor) is recorded once the distance travelled since it reaches
 * the step, and the fix that closed the interval becomes the new anchor.
 * Distance per fix: the great-circle distance when the fixes are 5 s or more
 * apart, else mean speed × elapsed time.  Fixes more than 10 s off the clock
 * or older than the last accepted one are refused.  Flush size 30 points.
 *
 * Called by the track manager on the GUI thread; no lock.
 */
#ifndef TRACKS_CDISTSAVESTRAGY_H
#define TRACKS_CDISTSAVESTRAGY_H

#include "ITrackSaveStragy.h"

class CDistSaveStragy : public ITrackSaveStragy {
 public:
  // distance: metres between recorded points.
  explicit CDistSaveStragy(double distance);
  int AddGpsInfo(const GPSInfo* info) override;

  static constexpr size_t kFlushSize = 30;

 private:
  std::vector<TckPt> m_pending;
  double m_dDistance;
  double m_dAccumulated = 0;
};

#endif  // TRACKS_CDISTSAVESTRAGY_H
