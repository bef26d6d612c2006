/*
 * DriveSites.h — where the drives of the matrix go and where they leave
 * their route: an origin and a destination in the middle of two roads 2 to
 * 8 km apart anywhere on the map, the route the navigator makes between
 * them, and on it a place that suits the drive's kind (a junction with
 * another road to turn into, one where the route turns and a road goes
 * straight on, a roundabout the route leaves, a two-way stretch to turn
 * round on, a junction with a dead end, the start's road for a start the
 * wrong way, a two-way stretch just past the route's hairpin bends), and
 * what the kind draws beyond the place (where the driver turns back, the
 * queue, the receiver's gap).  Seeded: the same seed finds the same site;
 * the kinds added later draw after the place, so the older kinds keep
 * their sites.
 *
 * The way the car takes from the place is checked on the road graph: it
 * leaves the route (100 m on it is 25 m or more away from the route) and
 * the car can drive on by itself for 300 m (no dead end, but on purpose).
 *
 * Threads: one thread; it runs the navigator for the routes (NaviRun).
 */
#ifndef TOOLS_DRIVEMATRIX_DRIVESITES_H
#define TOOLS_DRIVEMATRIX_DRIVESITES_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DriveKind.h"
#include "RoadGraph.h"
#include "RouteShape.h"

namespace drivematrix {

struct Site {
  Kind kind = Kind::WrongTurn;
  int index = 0;  // the drive's number within its kind
  uint32_t seed = 0;
  Pt origin, dest;                    // the route's start and destination (map units)
  int destRoad = -1;                  // the destination's road and the fraction of it
  double destFraction = 0;            // from its start node
  double routeLength = 0;             // the first route's length, metres
  double leaveAt = 0;                 // metres along the first route where the car leaves it
  RoadGraph::Place away;              // the edge (and place on it) the car drives on from there
  std::vector<int> then;              // the edges it takes after that one, then its own way (a
                                      // roundabout: round the ring and out by the next road)
  int stand = 0;                      // seconds standing at the start
  double sigma = 5, correlation = 0;  // the receiver's noise
  // Metres from the place that the driver drives by himself whatever the
  // header shows (the hairpins climbed back, the way on before he turns
  // back to the route).
  double ownStretch = 0;
  double stopAfter = -1;  // a queue: metres after the place the car stops, and for how long
  int stopSeconds = 0;
  double gapBefore = 0;  // no fix from this many metres before the place, for so many seconds
  int gapSeconds = 0;
  std::string where;  // a line saying where, for the table
};

class DriveSites {
 public:
  explicit DriveSites(const RoadGraph& graph);

  /* The site of drive `index` of `kind`; false with `error` when none was
   * found within the tries. */
  bool Find(Kind kind, int index, uint32_t seed, Site& site, std::string& error);

  /* Whether the car can drive on by itself for `metres` from `from` without
   * meeting a dead end. */
  bool ClearAhead(const RoadGraph::Place& from, double metres) const;
  /* The point `metres` along the car's own way from `from` (straight on at
   * every junction, round at a dead end). */
  Pt OwnWayPoint(const RoadGraph::Place& from, double metres) const;
  /* Whether the way from `from` leaves the route: 100 m on it lies 25 m or
   * more from the route. */
  bool Leaves(const RoadGraph::Place& from, const RouteShape& route) const;
  /* Whether a car turned round on the route onto `back` leaves it: its own
   * way does not run along the route in its direction anywhere in its first
   * 150 m (a route that comes back along the same road, or passes the next
   * junction the car reaches that way). */
  bool LeavesTurnedRound(const RoadGraph::Place& back, const RouteShape& route) const;
  /* The edges of a dead end entered by `edge`: the straight-on chain to a
   * node with no way on, 60 to 600 m long, every road of it two-way;
   * empty when `edge` does not lead into one. */
  std::vector<int> DeadEnd(int edge) const;
  /* Metres along `line` of its hairpin bends: where its way over the next
   * 60 m turns 140 degrees or more from its way over the 60 m before (a
   * bend is where it turns most). */
  static std::vector<double> Hairpins(const Polyline& line);

 private:
  bool Junctions(Kind kind, const RouteShape& route, std::mt19937& rnd, Site& site) const;
  bool RoundaboutExit(const RouteShape& route, std::mt19937& rnd, Site& site) const;
  bool TurnRound(const RouteShape& route, std::mt19937& rnd, Site& site) const;
  bool WrongWay(const RouteShape& route, Site& site) const;
  bool PastHairpins(const RouteShape& route, std::mt19937& rnd, Site& site) const;
  /* What the later kinds draw beyond their place. */
  void DrawBeyond(std::mt19937& rnd, Site& site) const;

  const RoadGraph& graph_;
  std::vector<Pt> middles_;  // the middles of roads over 50 m
  std::vector<int> middleRoads_;
  std::vector<Pt> hairpins_;  // the hairpin bends of the roads' shapes
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_DRIVESITES_H
