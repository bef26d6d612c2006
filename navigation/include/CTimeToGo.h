/*
 * CTimeToGo.h — the time to go the arrival time is made of, kept from one
 * event of a navigation to the next: what the navigation page's arrival
 * cell shows, and what the drive matrix judges.
 *
 * At each event: the route's own time for the share of it still to drive;
 * without that (a straight line, a route being made, off the route), before
 * any route was timed, the navigator's own from its speed while the
 * vehicle moves; else the last one stays, so the arrival it gives moves on
 * with the clock while the vehicle stands.
 *
 * Threads: the navigator's (GUI) thread.
 */
#ifndef NAVIGATION_CTIMETOGO_H
#define NAVIGATION_CTIMETOGO_H

#include <cstdint>

#include "INavigation.h"

class CTimeToGo {
 public:
  /* Speed from which a navigator's own time to go is taken, m/s (2.5 km/h):
   * receivers read up to 2.3 km/h while standing. */
  static constexpr double kMovingSpeed = 0.7;

  /* The route's own time for what is left of it, seconds: its estimate for
   * the whole route in the share of its length still to drive; false
   * without a route (straight lines, a route being made, off the route). */
  static bool RouteSeconds(INavigation& navi, int& seconds);

  /* Takes the time to go of this moment. */
  void Update(INavigation& navi);
  /* A new navigation: none, and no route timed yet. */
  void Reset();
  const CValidVal<std::uint32_t>& Seconds() const { return m_seconds; }

 private:
  CValidVal<std::uint32_t> m_seconds;
  // Set once the navigator gave a route's own time: from then on its speed
  // never makes the time to go (off the route the last one holds).
  bool m_routeTimed = false;
};

#endif  // NAVIGATION_CTIMETOGO_H
