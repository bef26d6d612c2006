/*
 * RoadCost.h — the cost model of the route search: how cheap a metre of a
 * road is (RoadWeight), what a whole road costs (RoadCost), what a search
 * side pays to move over a node onto the next road (EnterCost), and what
 * joining the two search sides at a node costs (JoinCost).
 *
 * Costs are 28-bit values (the cost field of a search node).  Every sum
 * saturates at kCostMax instead of wrapping, so a path loaded with
 * penalties never comes out cheaper than an unpenalised one; meeting
 * totals are summed in 32 bits by the search for the same reason.
 * kCostPenalty is the unit of everything the user or the data wants
 * avoided: such a road stays usable, it is only very dear.
 *
 * Vehicle types 0–7 are costed through the road's permission mask (bit
 * 7 − type); a type outside that range is never permitted.  Traffic block
 * values above 2 cost as 2, negative ones as 0.
 *
 * Threads: pure functions over the caller's records; the per-leg state
 * ST_SEARCH_COST belongs to the search that owns it.
 */
#ifndef SDE_ROADCOST_H
#define SDE_ROADCOST_H

#include <cstdint>

#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/GeoTypes.h"

namespace sde {

class CGIS_NetworkPathInfo;

const uint32_t kCostMax = (1u << 28) - 1;
const uint32_t kCostPenalty = 6000000;
/* A side that strays this far (1e-5 degree) beyond the nearest it came to
 * its target along the dominant axis pays a penalty. */
const uint32_t kGoingAwayLimit = 400000;

/* What a U-turn in the middle of a road (at a node where the road goes on)
 * costs on top of its turn when the route is made for a vehicle on its
 * road (the settings hold the current road): 30 s, in the tenths of a
 * second a road's cost counts. */
const uint32_t kMidRoadUTurn = 300;
/* What such a route pays to set out against the direction of travel on a
 * two-way road (CGIS_NetworkPathInfo::SetBackStartCost): the U-turn where
 * the vehicle is, priced as one in the middle of a road (its turn and
 * kMidRoadUTurn), so it is never dearer than driving on to the next node
 * to turn round there. */
const uint32_t kUTurnNow = 300 + kMidRoadUTurn;
/* What every U-turn of such a route (a dead end's too) costs more for each
 * route the driver left without following it (a U-turn driven past, a turn
 * not taken): 10 min.  A driver who would not turn round is led on ahead
 * where a way ahead exists, and turned round only where none does (a dead
 * end he drove into). */
const uint32_t kIgnoredUTurn = 6000;

/* The surcharge of every U-turn after `ignored` routes left unfollowed
 * (negative counts as 0), at most kCostMax. */
uint32_t IgnoredUTurnCost(int ignored);

/* For such a driver the route keeps to the way he drives, turning off it as
 * late as it can.  The search plans that way from where he sets out (the
 * road that turns least at each node, as he drives it, measured on the
 * roads' shapes); a step that leaves it (a turn off it, a U-turn) costs up
 * to kOwnWayTurn (10 min) more: all of it within kOwnWayFull metres along
 * it, less in proportion beyond, none from kOwnWayReach metres on.  A route
 * that left it pays nothing more for its later turns.  Both search sides
 * judge a step alike, by the roads it joins in driving order. */
const double kOwnWayFull = 200.0;
const double kOwnWayReach = 500.0;
const uint32_t kOwnWayTurn = 6000;

/* What a route made for a vehicle on its road pays to turn off it at the
 * node just ahead, nearer than the vehicle can stop for the turn
 * (CGIS_NetworkPathInfo::SetStartReach): 2 min.  The route goes straight on
 * there, turning at the next node, unless that way is much longer. */
const uint32_t kLateTurn = 1200;

/* Whether a road is part of a roundabout's ring (or another chain of
 * linked roads). */
bool OnRing(const ST_NET_RUT& road);

/* a + b, at most kCostMax. */
inline uint32_t CostAdd(uint32_t a, uint32_t b) {
  const uint64_t s = static_cast<uint64_t>(a) + b;
  return s > kCostMax ? kCostMax : static_cast<uint32_t>(s);
}

/* Per leg: for each side (index 0 backward, 1 forward) the smallest
 * dominant-axis distance to the target seen so far. */
struct ST_SEARCH_COST {
  uint32_t nNearest[2];
};

/* The base weight of a road class (0–11) and the turn penalty of a turn
 * type (0–4) and turn-table column; the path summary's time value uses
 * them too. */
uint16_t BaseWeight(unsigned roadClass);
uint32_t TurnPenalty(unsigned turnType, unsigned column);

/* Weight of a road under preference `pref` (larger is cheaper). */
uint16_t RoadWeight(const ST_NET_RUT& road, int pref);
/* Cost of the whole road: length × 100 / weight (at least 1), the weight
 * adjusted for preferences 2 and 3; times the traffic multiplier of
 * `blockValue` when `trafficSwitch` is on. */
uint32_t RoadCost(const ST_NET_RUT& road, int pref, int trafficSwitch, int blockValue);
/* The same with the preference, switch and block value from `settings`. */
uint32_t RoadCost(const ST_NET_RUT& road, CGIS_NetworkPathInfo& settings);

/* One move of a search side over `node` from road `prev` (null at a seed)
 * by connection entry `entry` onto road `next`; `target` is the way point
 * the side heads for. */
struct ST_COST_STEP {
  const ST_NET_VTX* node;
  const ST_NET_RUT* prev;
  uint16_t entry;
  const ST_NET_RUT* next;
  int side;  // 1 forward, 0 backward
  ST_GEO_PTXY target;
  // Where the step leaves the driver's own way (a route for one who left
  // routes unfollowed): metres along it from where he sets out; negative
  // when it does not.
  double ownWayLeft = -1.0;
};

/* The accumulated cost of `next`: base (the cost of the search node of
 * `prev`) + turn part + road part, saturated.  Updates the side's nearest
 * distance in `context`. */
uint32_t EnterCost(uint32_t base, const ST_COST_STEP& step, CGIS_NetworkPathInfo& settings,
                   ST_SEARCH_COST& context);
/* As EnterCost, for a road the other side already holds (its cost is in
 * the other side's node): the road part starts from 1, a U-turn onto a
 * road without type bit 2 costs 200 more instead of 300. */
uint32_t JoinCost(uint32_t base, const ST_COST_STEP& step, CGIS_NetworkPathInfo& settings,
                  ST_SEARCH_COST& context);

}  // namespace sde

#endif  // SDE_ROADCOST_H
