// Record mode 1: by time.
#include "CTimeSaveStragy.h"

#include <cmath>

namespace {
constexpr double kClockWindow = 31536000;  // 365 days, s
constexpr unsigned kFlushSeconds = 60;
}  // namespace

// Integer division: 7 s gives a batch of 8 points, and an interval above 60 s gives 0, which makes
// AddGpsInfo return 2 for each fix it accepts.
CTimeSaveStragy::CTimeSaveStragy(unsigned seconds)
    : m_uSeconds(seconds), m_uFlushSize(seconds ? kFlushSeconds / seconds : 0) {}

int CTimeSaveStragy::AddGpsInfo(const GPSInfo* info) {
  if (!info || info->fixMode == 1 || m_uSeconds == 0) return 0;
  const int64_t t = FixTime(*info);
  const int64_t c = ClockTime();
  if (std::fabs(static_cast<double>(t - c)) > kClockWindow) return 0;
  // The absolute difference also stores a fix whose time stepped back by the interval, instead of
  // waiting for the old time to return.
  if (std::fabs(static_cast<double>(t - m_tLastFix)) >= m_uSeconds) {
    m_ptList.push_back(PointOf(*info, t));
    m_tLastFix = t;
  }
  return m_ptList.size() >= m_uFlushSize ? 2 : 1;
}
