/*
 * MatrixDrive.h — one drive of the matrix, closed loop: second by second
 * the car drives, its receiver's fix goes to the navigator, the header is
 * read, and the driver decides the way on from what the header showed.
 *
 * Up to the site's place the car drives the first route (for a start the
 * wrong way it stands first, the route set from the fix 4 s into the
 * stand, as a driver sets it).  There it leaves the route as its kind
 * says and from then on the driver is in the loop:
 * - following: from what the header showed 2 s before (a reaction), he
 *   drives the route on screen where he can join it where he is (on its
 *   way, in its direction), or turns round to reach it back along the way
 *   he came when the header tells him to turn round (a route whose first
 *   manoeuvre turns round, or the U-turn shown); meanwhile he drives on by
 *   himself;
 * - ignoring: he drives on by himself for 300 m after leaving, then
 *   follows;
 * - random: as ignoring, but on his own way he takes a road drawn at
 *   random at each junction.
 * Driving on by himself is straight on at every junction (the road that
 * turns least; the random driver's draw), and round at a dead end; past a
 * roundabout exit missed, a following driver keeps round the ring until a
 * route shows, the others leave by the next road out.  A second wrong turn
 * (its kind's) is made at the first junction with another road to take on
 * the route he follows after the first.  Kinds of their own: past the
 * route's hairpin bends every driver turns round and climbs back through
 * them whatever he is told; turning off, one who turns back by himself
 * does so after the site's metres and drives back onto the route he left,
 * answering the header again once he is on it; a queue stops the car on
 * the odometer for its seconds; the receiver's gap leaves the navigator
 * without fixes for its seconds.
 *
 * Route calculations take the seconds the pace draws for each (NaviRun),
 * the same for every driver and language of a site.
 *
 * The drive ends at the arrival the navigator tells, or when the car has
 * stood at the end of the route it followed for 30 s, or at the time
 * limit (three times the first route at 10 m/s, 10 minutes and the stand).
 *
 * Threads: one thread (the navigator's GUI thread).
 */
#ifndef TOOLS_DRIVEMATRIX_MATRIXDRIVE_H
#define TOOLS_DRIVEMATRIX_MATRIXDRIVE_H

#include <cstdio>
#include <string>
#include <vector>

#include "DriveKind.h"
#include "DriveSites.h"
#include "NaviRun.h"
#include "RoadGraph.h"
#include "RouteShape.h"

namespace drivematrix {

// One second of a drive: the car's truth after it, and the header.
struct DriveSecond {
  int t = 0;
  Pt truth;
  double speed = 0, course = 0, odometer = 0;
  int edge = -1;          // the road graph's edge the car is on (−1 not known)
  bool junction = false;  // it passed a node in the second where it could have taken another road
  Pt junctionAt;
  bool started = false;  // the navigator runs
  Screen screen;
  bool following = false;  // the driver follows a route on screen
  int route = -1;          // the route the car drives on now (−1: its own way)
  int deviations = 0;      // deviations made by then
};

// One time the car left the route it drove.
struct Deviation {
  int second = -1;         // the second it left
  double odometer = 0;     // metres driven up to the place it left
  RoadGraph::Place place;  // where it drove on from
  int generation = -1;     // the route on screen then
  int followFrom = -1;     // the second the driver followed a route again
  double ownMetres = 0;    // metres he drove on by himself before that
  int turnedBack = -1;     // the second he turned back to the route by himself
};

struct DriveRecord {
  Site site;
  Driver driver = Driver::Follow;
  Language language = kChinese;
  std::vector<DriveSecond> seconds;  // indexed by second
  std::vector<Deviation> deviations;
  std::vector<RouteShape> routes;  // by generation
  bool arrived = false;
  int arrival = -1;       // the second arrival was told
  double arrivalOff = 0;  // metres from the destination then
  double shortest = -1;   // shortest metres from the first deviation to the destination
  std::string error;      // the drive could not be run as its site says

  std::string Name() const;
};

class MatrixDrive {
 public:
  /* `pace`: how long route calculations take (its seed is the site's). */
  MatrixDrive(const RoadGraph& graph, const DriveSites& sites, const Pace& pace)
      : graph_(graph), sites_(sites), pace_(pace) {}

  /* Runs the drive; `trace`, when given, gets a line for every second. */
  DriveRecord Run(const Site& site, Driver driver, const Language& language, FILE* trace = nullptr);

 private:
  const RoadGraph& graph_;
  const DriveSites& sites_;
  Pace pace_;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_MATRIXDRIVE_H
