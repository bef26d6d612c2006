/*
 * DriveKind.h — the axes of the drive matrix: how a drive leaves its
 * route, how its driver answers the navigator, and the language and units
 * the navigator runs in.
 */
#ifndef TOOLS_DRIVEMATRIX_DRIVEKIND_H
#define TOOLS_DRIVEMATRIX_DRIVEKIND_H

#include <string>

namespace drivematrix {

enum class Kind {
  WrongTurn,      // turns off into another road at a junction of the route
  StraightOn,     // goes straight on where the route turns
  MissedExit,     // drives on round a roundabout past the route's exit, out by the next
  UTurn,          // turns round in the middle of the road, on the route
  DeadEnd,        // turns off into a road that ends
  TwoWrongTurns,  // turns off, then turns off again from the route it follows next
  WrongWayStart,  // stands 90 s at the start, then sets off against the route
  Hairpins,       // turns round past the route's hairpin bends and climbs back through them
  BackOnRoute,    // turns off, then turns round by himself and drives back onto the route
  QueueStop,      // turns off, then stands in a queue on the way he took
  FixGap,         // turns off while the receiver gives no fix for 5 to 20 s
};
constexpr int kKinds = 11;

inline const char* KindName(Kind k) {
  static const char* const names[] = {"wrong-turn",    "straight-on",     "missed-exit",     "u-turn",
                                      "dead-end",      "two-wrong-turns", "wrong-way-start", "hairpins",
                                      "back-on-route", "queue-stop",      "fix-gap"};
  static_assert(sizeof names / sizeof names[0] == kKinds, "a name for every kind");
  return names[static_cast<int>(k)];
}
inline bool KindByName(const std::string& name, Kind& out) {
  for (int k = 0; k < kKinds; ++k)
    if (name == KindName(static_cast<Kind>(k))) return out = static_cast<Kind>(k), true;
  return false;
}
/* Deviations a drive of the kind makes. */
inline int Deviations(Kind k) { return k == Kind::TwoWrongTurns ? 2 : 1; }
/* The kind has its driver drive a stretch of his own whatever the header
 * shows (the hairpins climbed, the way back to the route). */
inline bool OwnStretch(Kind k) { return k == Kind::Hairpins || k == Kind::BackOnRoute; }

enum class Driver {
  Follow,  // follows the route on screen, 2 s after it shows
  Ignore,  // drives on by himself for 300 m after leaving a route, then follows
  Random,  // as Ignore, but on his own he takes a road drawn at random at each junction
};
constexpr int kDrivers = 3;
inline const char* DriverName(Driver d) {
  return d == Driver::Follow ? "follow" : d == Driver::Ignore ? "ignore" : "random";
}
inline bool DriverByName(const std::string& name, Driver& out) {
  for (int d = 0; d < kDrivers; ++d)
    if (name == DriverName(static_cast<Driver>(d))) return out = static_cast<Driver>(d), true;
  return false;
}

// The language of the prompts and the unit of distances (the settings'
// code: 0 metres, 2 miles and feet).
struct Language {
  const char* name;
  int language;  // EN_VL_Language
  int unit;      // enUnitDisSpeed
};
constexpr Language kChinese{"zh", 0, 0}, kEnglish{"en", 1, 2};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_DRIVEKIND_H
