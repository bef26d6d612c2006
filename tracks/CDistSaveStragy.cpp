// Record mode 0: by distance.
#include "CDistSaveStragy.h"

#include <cmath>

#include "CTrack.h"

CDistSaveStragy::CDistSaveStragy(double distance) : m_dDistance(distance) {}

// Returns 0 when nothing is saved, 1 when a point is, 2 once m_ptList holds kFlushSize points.
int CDistSaveStragy::AddGpsInfo(const GPSInfo* info) {
  if (!info || info->fixMode == 1) return 0;
  const int64_t t = FixTime(*info);
  const int64_t c = ClockTime();
  if (std::fabs(static_cast<double>(t - c)) >= 10) return 0;
  if (m_tLastFix != 0 && static_cast<double>(t - m_tLastFix) < 0) return 0;
  const TckPt pt = PointOf(*info, t);
  if (m_pending.empty()) {
    m_pending.push_back(pt);
    m_tLastFix = t;
    return 0;
  }
  m_dAccumulated += StepDistance(m_pending.back(), pt);
  m_tLastFix = t;
  // The oldest pending point is saved, not the new one: at 10 m, fixes at 0, 6 and 12 m save the
  // first, and the third starts the next stretch.
  if (m_dAccumulated >= m_dDistance) {
    m_ptList.push_back(m_pending.front());
    m_pending.assign(1, pt);
    m_dAccumulated = 0;
    return m_ptList.size() >= kFlushSize ? 2 : 1;
  }
  m_pending.push_back(pt);
  return 0;
}
