// Polygon rings for the display files' areas: orientation, and holes joined
// to their outer ring so that one ring draws a polygon with its holes.
#pragma once

#include <vector>

#include "Model.h"

namespace mapmaker {

// Twice the signed area of a closed ring (last point = first); positive
// when counter-clockwise (x east, y north).
double TwiceSignedArea(const std::vector<Point>& ring);

// Turns a closed ring counter-clockwise (`ccw`) or clockwise.
void OrientRing(std::vector<Point>& ring, bool ccw);

// One closed ring that fills `outer` less its `holes` under the non-zero
// (and the even-odd) rule: the outer ring counter-clockwise, each hole
// clockwise, joined by a cut from a hole's vertex to a vertex of the ring
// built so far that crosses no edge there, walked there and back.  The
// drawing of a ring's area treats the cut's two coincident edges as
// cancelling, so nothing shows along it.  Rings are closed (last point =
// first); a hole with fewer than three points is skipped.
std::vector<Point> JoinHoles(std::vector<Point> outer, std::vector<std::vector<Point>> holes);

}  // namespace mapmaker
