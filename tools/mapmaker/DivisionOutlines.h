// The country's outline and the administrative boundaries, derived from the
// municipality rings of the model for the coarsest display file (data.a6).
//
// Neighbouring municipalities share their border nodes (one OSM way serves
// both rings), so their rings meet in equal points:
//
//      +-----+-----+        outers counter-clockwise, holes clockwise;
//      |  A -|-> B |        an edge met once in each direction is a border
//      +-----+-----+        between two divisions and cancels, what is left
//                           is the country's outline.
//
// An enclave is the hole of one ring and the outer of another, so it cancels
// too.  Boundaries are every distinct edge once, chained into lines that end
// where three or more borders meet (a ring without such a point stays one
// closed line).  Units: map units of 1e-5 degree; iteration is sorted, so the
// result does not depend on the order of the divisions.
#pragma once

#include <vector>

#include "Model.h"

namespace mapmaker {

// The outer rings of the union of every division's rings, each closed
// (last point = first), counter-clockwise, in ascending order of their
// lowest point.  Holes of the union (none when every hole is filled by an
// enclave) are counted in `holesLeft` and not returned.
std::vector<std::vector<Point>> CountryRings(const std::vector<Division>& divisions, int& holesLeft);

// Every border of the divisions once: lines of two or more points, in
// ascending order of their first point.
std::vector<std::vector<Point>> BoundaryLines(const std::vector<Division>& divisions);

}  // namespace mapmaker
