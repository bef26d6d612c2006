/*
 * RouteShape.h — a route the navigator installed, as the drive matrix
 * keeps it after the engine has let it go: its path as a polyline (each
 * piece with its road class and the graph edge under it), the stretches
 * it drives on each edge, and its manoeuvres (where they lie along it, and
 * whether the first one is a U-turn).
 *
 * Units: metres along the route from its start.  Threads: made on the
 * navigator's thread while the route is installed (the engine's path is
 * read there), read-only afterwards.
 */
#ifndef TOOLS_DRIVEMATRIX_ROUTESHAPE_H
#define TOOLS_DRIVEMATRIX_ROUTESHAPE_H

#include <vector>

#include "Geometry.h"
#include "RoadGraph.h"
#include "Vehicle.h"

namespace sde {
class CGIS_NetworkPath;
}

namespace drivematrix {

class RouteShape {
 public:
  // A stretch of the route on one edge: from `from` to `to` metres along
  // the route.
  struct Leg {
    int edge = -1;
    double from = 0, to = 0;
  };

  /* The shape of `path`; `generation` names the route in a drive. */
  static RouteShape Of(sde::CGIS_NetworkPath* path, const RoadGraph& graph, int generation);

  int generation = -1;
  Polyline line;
  std::vector<Vehicle::Piece> pieces;  // one a piece of line
  std::vector<Leg> legs;
  std::vector<double> manoeuvres;  // metres along the route of each turn-list entry
  bool firstUTurn = false;         // the first manoeuvre turns round

  double Length() const { return line.Length(); }
  /* Where a car at p moving on `course` joins the route ahead of `after`
   * metres: the first place along it within `reach` metres of p whose way
   * is within `maxTurn` degrees of the course; −1 when there is none. */
  double Join(const Pt& p, double course, double after = 0.0, double reach = 6.0,
              double maxTurn = 40.0) const;
  /* Whether a car at p moving on `course` is on the route. */
  bool On(const Pt& p, double course, double reach = 8.0) const { return Join(p, course, 0.0, reach) >= 0; }
  /* The route from `from` metres on, as a plan (pieces tagged with the
   * route's generation). */
  void Rest(double from, Polyline& line, std::vector<Vehicle::Piece>& pieces) const;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_ROUTESHAPE_H
