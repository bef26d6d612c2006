// The road network's road ids in the other files.  The network numbers its
// roads first; then every display road piece, TMC link and junction-index
// entry that lies on a routable way takes the id of the network road it
// lies on, so that a road picked on the map, a traffic message and a
// junction picture name the same road the route search uses.  Waterways
// and ways closed to motor vehicles are not in the network: their display
// pieces keep the id 0xFFFFFFFF.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "Model.h"
#include "Plan.h"
#include "RoadGraph.h"
#include "Rules.h"

namespace mapmaker {

constexpr uint32_t kNoRoad = 0xFFFFFFFFu;

// Rewrites the plan's display road ids, TMC links and data.p4 road indexes
// with the graph's road ids and keeps the graph's origins for the junction index.  A display
// piece takes the first network road along its way (in its block) whose
// every point lies within the file's simplification tolerance plus
// kOnRoadUnits of the piece: the road the piece begins with, as a TMC link
// takes the road its run of the way starts with.  Links whose way is not in the network are dropped (and
// counted in the build log); the codes stay dense.
void ShareRoadIds(DataSetPlan& plan, const RoadGraph& graph, const Rules& rules, BuildLog& log);

constexpr int kOnRoadUnits = 2;

// The road index of a data.p4 record: the network road of its sheet
// nearest to it within kPoiRoadMetres, one of the record's own name first
// (a street, house number or crossing record names its road).
constexpr double kPoiRoadMetres = 50;

// (way, point index of the way, true: the road leaving that point along the
// way / false: the road arriving there) → network road id, for the roads
// that start or end at a node of their way (not at a sheet edge).
using RoadsAtWayNodes = std::map<std::tuple<int64_t, size_t, bool>, uint32_t>;
RoadsAtWayNodes IndexRoadsAtWayNodes(const std::vector<NetRoadOrigin>& origins);

// Distance in map units from a point to a polyline.
double DistanceToLine(Point p, const std::vector<Point>& line);

}  // namespace mapmaker
