/*
 * DriveMeasures.h — what a drive of the matrix shows of the navigator
 * once the car left its route, and the rules it must hold.
 *
 * Each deviation is measured over its window: from the second the car
 * left the route to the next deviation (or the drive's end).
 * - sign: seconds to the first sign that the route was left (the header
 *   says off the route, turn around, no road near, calculating, or a new
 *   route is made);
 * - route: seconds to the first second whose header shows a manoeuvre
 *   picture and distance of a route made since leaving (or of the route
 *   left, with the car back on it);
 * - routes: route calculations started;
 * - bare: seconds the car moves (1 m/s or more) with no manoeuvre picture
 *   and distance shown: the longest run and the total;
 * - U-turn: seconds the header asks to turn round (the U-turn's picture
 *   and distance; it has no "turn around" without a distance);
 * - old: seconds after the first sign that the route left shows its
 *   manoeuvre again while the car is not on it (on its way, in its
 *   direction, within two seconds of then).
 * And for the drive: the arrival, and the metres driven from the first
 * deviation to the arrival against the shortest way there.
 *
 * The rules (a drive that breaks one fails, with a line saying which):
 * it arrives within 133 m of the destination; per deviation the route left
 * is said (a sign comes), no run of more than 2 bare seconds and at most 3
 * in all; a following driver gets one new route per deviation, an
 * ignoring one at most one more per 300 m he drove on by himself; the
 * route left is not shown again; and the drive is what its kind says
 * (it left its route as often as its kind does, and was off it 10 s later).
 */
#ifndef TOOLS_DRIVEMATRIX_DRIVEMEASURES_H
#define TOOLS_DRIVEMATRIX_DRIVEMEASURES_H

#include <string>
#include <vector>

#include "MatrixDrive.h"

namespace drivematrix {

struct DeviationMeasures {
  int sign = -1, route = -1;  // seconds, −1 never
  int routes = 0;
  int bareRun = 0, bareTotal = 0;
  int uTurn = 0;
  int old = 0;
  double ownMetres = 0;
  bool left = true;  // the car was off the route left 10 s later
};

struct DriveMeasures {
  std::vector<DeviationMeasures> deviations;
  bool arrived = false;
  double arrivalOff = 0;
  double driven = -1, shortest = -1;  // metres from the first deviation
  std::vector<std::string> faults;    // rules broken
  std::string notRun;                 // the drive could not be made as its kind says

  static DriveMeasures Of(const DriveRecord& record);
  bool Passed() const { return faults.empty() && notRun.empty(); }
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_DRIVEMEASURES_H
