/*
 * DriveMeasures.h — what a drive of the matrix shows and says to the
 * driver, and the rules it must hold.
 *
 * Each deviation is measured over its window: from the second the car
 * left the route to the next deviation (or the drive's end).
 * - sign: seconds to the first sign that the route was left (the header
 *   says off the route, no road near, calculating, or a new route is
 *   started or shown);
 * - route: seconds to the first second whose header shows a manoeuvre
 *   picture and distance of a route made since leaving (or of the route
 *   left, with the car back on it);
 * - routes: route calculations started;
 * - bare: seconds the car moves (1 m/s or more) with a fix and no
 *   manoeuvre picture and distance shown: the longest run and the total;
 * - U-turn: seconds the header asks to turn round (the U-turn's picture
 *   and distance; it has no "turn around" without a distance);
 * - old: seconds after the first sign that the route left shows its
 *   manoeuvre again while the car is not on it (on its way, in its
 *   direction, within two seconds of then).
 * And over the whole drive, while the navigator runs:
 * - prompts: the prompts spoken, those naming another manoeuvre than the
 *   header's picture at that second, and those whose distance is not the
 *   header's (Prompts.h);
 * - away: the longest run of moving seconds in which the header's
 *   manoeuvre (its route, picture and words) is shown further off than it
 *   was at its nearest (by over 15 m) and not nearer than the second
 *   before, with no sign that the route was left: the car draws away;
 * - U-turn junctions: the nodes where the car could have taken another
 *   road, passed while the header asked to turn round at or before them
 *   after it could have stopped for it (the odometer from the U-turn's
 *   first second there beyond its stopping distance), but by a driver
 *   braking to turn round as told, with no new route started within 4 s;
 * - first: for each route made while driving, its first manoeuvre shown
 *   against the car's stopping distance then (3 s at its speed and
 *   braking at 2 m/s²), but a U-turn where the car is (at 0 m); the least
 *   margin;
 * - arrival jump: the most the arrival time (now plus the time to go)
 *   moved from one second with a fix to the next.
 * And for the drive: the arrival, and the metres driven from the first
 * deviation to the arrival against the shortest way there.
 *
 * The rules (a drive that breaks one fails, with a line saying which):
 * it arrives within 133 m of the destination; per deviation the route left
 * is said (a sign comes), no run of more than 2 bare seconds and at most 3
 * in all; a following driver gets one new route per deviation, one on his
 * own way (ignoring, random, or made to by his kind) at most one more per
 * 300 m he drove by himself; the route left is not shown again; every
 * prompt names the manoeuvre shown, at its distance; no manoeuvre is
 * shown more than 5 moving seconds while the car draws away from it; a
 * U-turn junction passed is answered; no first manoeuvre lies within the
 * stopping distance; the arrival time moves by 2 minutes at most in a
 * second.  And the drive is what its kind says (it left its route as
 * often as its kind does, and was off it 10 s later, or when its driver
 * turned back to it by himself, if sooner).
 */
#ifndef TOOLS_DRIVEMATRIX_DRIVEMEASURES_H
#define TOOLS_DRIVEMATRIX_DRIVEMEASURES_H

#include <string>
#include <vector>

#include "MatrixDrive.h"

namespace drivematrix {

enum class Rule {
  Arrival,          // arrives, near the destination
  Sign,             // the route left is said
  BareRun,          // no more than 2 bare seconds in a row
  BareTotal,        // no more than 3 per deviation
  RoutesFollow,     // one new route per deviation for a following driver
  RoutesOwn,        // one more per 300 m for a driver on his own way
  OldRoute,         // the route left is not shown again
  PromptManoeuvre,  // no prompt names another manoeuvre than the one shown
  PromptBand,       // every prompt's distance is the one shown
  DrawAway,         // no manoeuvre shown over 5 s while the car draws away from it
  UTurnJunction,    // a U-turn passed at a junction is answered by a new route
  FirstTooClose,    // no first manoeuvre within the stopping distance
  ArrivalJump,      // the arrival time moves by 2 minutes at most in a second
};
constexpr int kRules = 13;
/* The name a rule's failures are listed under ("bare-run"). */
const char* RuleName(Rule rule);

/* Metres a car at `speed` m/s needs to stop: 3 s to act, braking at
 * 2 m/s² (the navigator's own figures for a driver asked to turn). */
double StoppingDistance(double speed);

struct DeviationMeasures {
  int sign = -1, route = -1;  // seconds, −1 never
  int routes = 0;
  int bareRun = 0, bareTotal = 0;
  int uTurn = 0;
  int old = 0;
  double ownMetres = 0;
  bool left = true;  // the car was off the route left 10 s later
};

struct Fault {
  Rule rule;
  double value;  // the measure that broke it (larger is worse)
  std::string text;
};

struct DriveMeasures {
  std::vector<DeviationMeasures> deviations;
  bool arrived = false;
  double arrivalOff = 0;
  double driven = -1, shortest = -1;  // metres from the first deviation
  int prompts = 0, promptsElse = 0, promptsBand = 0;
  int awayRun = 0;
  int uTurnJunctions = 0;
  double firstMargin = 1e18;  // metres; 1e18: no route made while driving
  int arrivalJump = 0;        // seconds
  std::vector<Fault> faults;  // rules broken
  std::string notRun;         // the drive could not be made as its kind says

  static DriveMeasures Of(const DriveRecord& record);
  bool Passed() const { return faults.empty() && notRun.empty(); }
  bool Broke(Rule rule) const;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_DRIVEMEASURES_H
