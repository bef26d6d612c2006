/*
 * CTimeToGo.cpp — see CTimeToGo.h.
 */
#include "CTimeToGo.h"

#include <algorithm>
#include <cmath>

// Scales the route's calculated time by the share of its length still ahead. Update prefers this
// and takes the navigator's ETE only while no route has given a time since the last Reset.
bool CTimeToGo::RouteSeconds(INavigation& navi, int& seconds) {
  double length = 0, toGo = 0;
  int whole = 0;
  if (!navi.GetRouteSummary(length, whole) || length <= 0 || whole < 0 || !navi.GetRouteToGo(toGo)) return false;
  // For 600 seconds over 10000 with 2500 to go this gives 150; the clamp keeps the result between
  // 0 and the whole time.
  seconds = static_cast<int>(std::lround(whole * std::min(std::max(toGo, 0.0), length) / length));
  return true;
}

void CTimeToGo::Update(INavigation& navi) {
  int seconds = 0;
  if (RouteSeconds(navi, seconds)) {
    m_routeTimed = true;
    m_seconds.Set(static_cast<std::uint32_t>(seconds));
    return;
  }
  const CValidVal<std::uint32_t>& ete = navi.GetETE();
  if (!m_routeTimed && navi.isStart() && ete.IsValid() && navi.GetSpeed() >= kMovingSpeed)
    m_seconds.Set(ete.GetValue());
}

void CTimeToGo::Reset() {
  m_seconds.Invalidate();
  m_routeTimed = false;
}
