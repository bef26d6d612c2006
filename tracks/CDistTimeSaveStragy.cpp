// Record mode 2: by distance or time.
#include "CDistTimeSaveStragy.h"

#include <cmath>

#include "CTrack.h"

namespace {
constexpr double kClockWindow = 31536000;  // 365 days, s
}

CDistTimeSaveStragy::CDistTimeSaveStragy(double distance, unsigned seconds)
    : m_dDistance(distance), m_uSeconds(seconds) {}

// Returns 0, 1 or 2 as in mode 0, but accepts fixes up to and including kClockWindow away from the
// clock.
int CDistTimeSaveStragy::AddGpsInfo(const GPSInfo* info) {
  if (!info || info->fixMode == 1) return 0;
  const int64_t t = FixTime(*info);
  const int64_t c = ClockTime();
  if (std::fabs(static_cast<double>(t - c)) > kClockWindow) return 0;
  m_tLastFix = t;
  const TckPt pt = PointOf(*info, t);
  if (m_pending.empty()) {
    m_pending.push_back(pt);
    return 0;
  }
  m_dAccumulated += StepDistance(m_pending.back(), pt);
  // Whichever limit is reached first saves the oldest pending point. Time runs from that point:
  // with 30 s, fixes at 0, 20 and 30 s save the first at the third.
  if (m_dAccumulated >= m_dDistance || static_cast<double>(t - m_pending.front().time) >= m_uSeconds) {
    m_ptList.push_back(m_pending.front());
    m_pending.assign(1, pt);
    m_dAccumulated = 0;
    return m_ptList.size() >= kFlushSize ? 2 : 1;
  }
  m_pending.push_back(pt);
  return 0;
}
