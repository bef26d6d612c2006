/*
 * RoadGraph.h — the road network of the open map set, as the drive matrix
 * drives it: every road with its end nodes, direction, class, roundabout
 * flag, stored length and geometry, and for each way a road may be driven
 * (an edge) the edges that may follow it at its far node (the set's
 * connections, and across a sheet edge the partner road).
 *
 * Read once through the engine's road loader and network container, before
 * any route calculation runs (they share the route memory pools); read-only
 * afterwards.  The drive matrix uses it to choose where a drive leaves its
 * route (junctions and their other roads, roundabouts, dead ends), to
 * drive on its own way (straight on at each junction), to find the road a
 * vehicle is on, and for the shortest distance from a deviation to the
 * destination.
 *
 * Edges: road r driven from its start node to its end node is edge 2r,
 * the other way edge 2r + 1.  Distances along an edge are metres of its
 * geometry from the node it is entered at; shortest distances add the
 * stored road lengths (the fraction of a road driven, of its stored length).
 *
 * Threads: one thread.
 */
#ifndef TOOLS_DRIVEMATRIX_ROADGRAPH_H
#define TOOLS_DRIVEMATRIX_ROADGRAPH_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Geometry.h"

namespace drivematrix {

class RoadGraph {
 public:
  struct Road {
    uint32_t id = 0;
    uint32_t start = 0, end = 0;  // node ids
    int direction = 0;            // 0, 1 both ways; 2 start to end only; 3 end to start only
    int cls = 6;                  // road class, 0 the highest
    bool ring = false;            // part of a roundabout
    double length = 0;            // stored metres
    Polyline shape;               // start node to end node
  };
  // Where a vehicle is: an edge and the metres along it from its entry
  // node, and how far the point located was from it.
  struct Place {
    int edge = -1;
    double s = 0, off = 1e18;
  };

  static int EdgeOf(int road, bool backward) { return 2 * road + (backward ? 1 : 0); }
  static int RoadOf(int edge) { return edge / 2; }
  static bool Backward(int edge) { return edge & 1; }
  static int Reverse(int edge) { return edge ^ 1; }

  /* Reads every road of the map set the engine has open (CSDEControler,
   * map path set); false with `error` when the network cannot be read. */
  bool Load(std::string& error);
  /* A graph of the given roads (tests): connections are every drivable
   * edge at the node, but the way back; no borders. */
  void Build(std::vector<Road> roads);

  size_t RoadCount() const { return roads_.size(); }
  const Road& GetRoad(int road) const { return roads_[road]; }
  /* Index of the road of that id, −1 when there is none. */
  int IndexOf(uint32_t id) const;
  bool Drivable(int edge) const;
  /* The edges that may follow `edge` at its exit node (not itself back:
   * the compiled sets connect no road back onto itself). */
  const std::vector<int>& Next(int edge) const { return next_[edge]; }
  uint32_t EntryNode(int edge) const;
  uint32_t ExitNode(int edge) const;
  Pt NodePosition(uint32_t node) const;
  /* Metres of the edge's geometry. */
  double Length(int edge) const { return roads_[RoadOf(edge)].shape.Length(); }
  Pt PointAt(int edge, double s) const;
  double BearingAt(int edge, double s) const;
  /* The edge's geometry from `from` to `to` metres along it. */
  Polyline Shape(int edge, double from, double to) const;
  /* Signed degrees from the way `from` ends to the way `to` begins, each
   * taken over its 20 m at the node: positive turns right. */
  double Turn(int from, int to) const;
  /* The continuation of `edge` that turns least, −1 at a dead end. */
  int StraightOn(int edge) const;
  /* The edge within `reach` metres of p whose way there is within
   * `maxTurn` degrees of `heading` (nearest first); edge −1 when none. */
  Place Locate(const Pt& p, double heading, double reach = 5.0, double maxTurn = 35.0) const;
  /* The road nearest to p (either way) and the fraction of it up to p's
   * foot; −1 when none lies within `reach`. */
  int NearestRoad(const Pt& p, double& fraction, double reach = 30.0) const;
  /* The shortest metres from `from`, driving on along its edge, to the
   * point `fraction` of road `destRoad` (from its start node), reached
   * either way the road may be driven; −1 when unreachable. */
  double Shortest(const Place& from, int destRoad, double fraction) const;

 private:
  void Index();
  /* Calls visit(road, piece, foot of p) for every road piece in the grid
   * cells within `reach` metres of p. */
  template <typename Visit>
  void ForEachFootNear(const Pt& p, double reach, Visit visit) const;

  std::vector<Road> roads_;
  std::unordered_map<uint32_t, int> byId_;
  std::unordered_map<uint32_t, Pt> nodes_;
  std::vector<std::vector<int>> next_;
  // Road pieces by grid cell (kCell map units square): road << 16 | piece.
  static constexpr double kCell = 100.0;
  std::unordered_map<uint64_t, std::vector<uint64_t>> grid_;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_ROADGRAPH_H
