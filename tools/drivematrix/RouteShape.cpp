/*
 * RouteShape.cpp — see RouteShape.h.
 */
#include "RouteShape.h"

#include <algorithm>
#include <cmath>

#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_Pathpoint.h"

namespace drivematrix {

namespace {

// A turn-list entry's direction code of a U-turn.
constexpr int kUTurnDirection = 5;

}  // namespace

RouteShape RouteShape::Of(sde::CGIS_NetworkPath* path, const RoadGraph& graph, int generation) {
  RouteShape shape;
  shape.generation = generation;
  // A null path leaves no points, so Join answers −1 and Rest hands back an empty plan.
  if (!path) return shape;
  sde::CGIS_Pathpoint** pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  // Path point index → metres along the route.
  std::vector<double> along(std::max(n, 0), 0.0);
  // Class 4 holds until the first node point; each node then sets the class of the pieces after
  // it.
  int cls = 4;
  std::vector<int> classOf;  // class of the piece leaving each point kept
  for (int i = 0; i < n; ++i) {
    if (pts[i]->GetPathpointType() == sde::EN_PATHPT_NODE)
      cls = std::min<int>(static_cast<sde::CGIS_PathpointNode*>(pts[i])->GetRType(), 15);
    const sde::ST_GEO_PTXY p = pts[i]->GetPathpointPosition();
    const size_t before = shape.line.Size();
    shape.line.Append(Pt{static_cast<double>(p.x), static_cast<double>(p.y)});
    // classOf has one entry per point the line kept; when Append adds none, the newer class
    // replaces the last one, as the next piece leaves from there.
    if (shape.line.Size() > before)
      classOf.push_back(cls);
    else if (!classOf.empty())
      classOf.back() = cls;
    along[i] = shape.line.Length();
  }
  const std::vector<Pt>& line = shape.line.Points();
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    Vehicle::Piece piece;
    piece.cls = classOf[i];
    piece.route = generation;
    const Pt mid{(line[i].x + line[i + 1].x) / 2, (line[i].y + line[i + 1].y) / 2};
    // The heading tells the two directions of a road apart; with no match the edge stays −1.
    piece.edge = graph.Locate(mid, Bearing(line[i], line[i + 1]), 3.0, 20.0).edge;
    shape.pieces.push_back(piece);
    const double from = shape.line.Along(i), to = shape.line.Along(i + 1);
    // Neighbouring pieces on one edge merge, unlocated ones too: edges 8, 8, −1, 8 give three
    // legs.
    if (!shape.legs.empty() && shape.legs.back().edge == piece.edge)
      shape.legs.back().to = to;
    else
      shape.legs.push_back(Leg{piece.edge, from, to});
  }
  sde::ST_TURN_INFO** turns = path->GetTurnInfoList();
  for (int k = 0; k < path->GetTurnInfoCount(); ++k) {
    const int at = turns[k]->nIndex;
    // An index outside the path puts the manoeuvre at the route's end, keeping one entry per turn.
    shape.manoeuvres.push_back(at >= 0 && at < n ? along[at] : shape.line.Length());
    if (k == 0) shape.firstUTurn = turns[k]->byDirection == kUTurnDirection;
  }
  return shape;
}

double RouteShape::Join(const Pt& p, double course, double after, double reach, double maxTurn) const {
  const std::vector<Pt>& pts = line.Points();
  // The first fit in route order wins, even if a later piece is nearer; where the route passes a
  // spot twice, `after` selects the later pass.
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    if (line.Along(i + 1) < after) continue;
    const Polyline::Foot foot = line.Project(p, line.Along(i), line.Along(i + 1));
    if (foot.off > reach || foot.along < after) continue;
    if (std::fabs(TurnBetween(Bearing(pts[i], pts[i + 1]), course)) > maxTurn) continue;
    return foot.along;
  }
  return -1.0;
}

void RouteShape::Rest(double from, Polyline& out, std::vector<Vehicle::Piece>& rest) const {
  out = Polyline();
  rest.clear();
  if (line.Empty()) return;
  out.Append(line.At(from));
  // Appending point i closes the piece from point i − 1 (or from the start).
  for (size_t i = line.PieceAt(from) + 1; i < line.Size(); ++i) {
    const size_t before = out.Size();
    out.Append(line.Points()[i]);
    // Skipping the record when no point was added keeps rest at one per piece. With vertices at 0,
    // 40 and 100 m, from = 50 gives one piece, 50 to 100, with pieces[1].
    if (out.Size() > before) rest.push_back(pieces[i - 1]);
  }
}

}  // namespace drivematrix
