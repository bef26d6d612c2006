/*
 * RoadCost.cpp — see sde/RoadCost.h.
 */
#include "sde/RoadCost.h"

#include <algorithm>
#include <cmath>

#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CRoutePathBuilder.h"

namespace sde {

bool OnRing(const ST_NET_RUT& road) { return ((road.GetW12() >> 3) & RUT_TYPE_LINKED) != 0; }

namespace {

const uint16_t kShortestWeight[12] = {170, 168, 165, 164, 163, 163, 162, 161, 161, 160, 159, 159};
const uint16_t kBaseWeight[12] = {250, 208, 90, 90, 90, 90, 90, 83, 28, 28, 28, 14};
const uint16_t kBonusFactor[12] = {56, 42, 83, 83, 83, 83, 83, 83, 56, 28, 28, 14};
// Turn penalty by turn type (bits 5–7 of a connection entry) and column
// (bit 8); types 5–7 do not occur and cost as type 4.
const uint32_t kTurnPenalty[5][2] = {{0, 0}, {150, 0}, {200, 50}, {250, 200}, {300, 300}};

unsigned Class(const ST_NET_RUT& r) { return r.GetClass() > 11 ? 11 : r.GetClass(); }
unsigned Rank(const ST_NET_RUT& r) { return (r.GetW6() >> 4) & 7u; }
unsigned GradeP(const ST_NET_RUT& r) { return (r.GetW6() >> 7) & 7u; }
unsigned GradeQ(const ST_NET_RUT& r) { return (r.GetW6() >> 10) & 3u; }
unsigned Kind(const ST_NET_RUT& r) { return r.GetW12() & 3u; }
bool TypeBit(const ST_NET_RUT& r, int n) { return (r.GetW12() >> (3 + n)) & 1u; }
bool OneWay(const ST_NET_RUT& r) { return r.GetDirection() >= 2; }

/* The running bonus is single precision; each step adds in double and
 * stores back. */
void AddBonus(float& h, double add) { h = static_cast<float>(static_cast<double>(h) + add); }

uint16_t SpecialWeight(const ST_NET_RUT& r) {
  static const uint16_t kByP[8] = {222, 222, 216, 210, 173, 111, 111, 111};
  uint16_t w = kByP[GradeP(r)];
  if (GradeQ(r) == 3)
    w += 14;
  else if (GradeQ(r) == 2)
    w += 3;
  if (Rank(r) == 1)
    w += 6;
  else if (Rank(r) == 2)
    w += 3;
  return w;
}

uint16_t HighClassWeight(const ST_NET_RUT& r) {
  static const uint16_t kClass0[8] = {292, 292, 250, 228, 206, 206, 206, 206};
  static const uint16_t kClass1[8] = {244, 244, 244, 216, 194, 194, 194, 194};
  uint16_t w = Class(r) == 0 ? kClass0[GradeP(r)] : kClass1[GradeP(r)];
  if (GradeQ(r) == 3)
    w += 14;
  else if (GradeQ(r) == 2)
    w += 3;
  if (Rank(r) == 1)
    w += 3;
  else if (Rank(r) == 2)
    w += 1;
  return w;
}

uint16_t BonusWeight(const ST_NET_RUT& r) {
  const bool oneWay = OneWay(r);
  float h = oneWay ? 0.05f : 0.0f;
  if (TypeBit(r, 2)) AddBonus(h, 0.05);
  switch (Rank(r)) {
    case 1:
      AddBonus(h, 0.3);
      break;
    case 2:
      AddBonus(h, 0.2);
      break;
    case 3:
      AddBonus(h, 0.15);
      break;
    case 4:
      AddBonus(h, 0.1);
      break;
    default:
      break;
  }
  static const double kQTwoWay[4] = {0, 0.05, 0.15, 0.25};
  static const double kQOneWay[4] = {0, 0.1, 0.2, 0.3};
  if (GradeQ(r) != 0) AddBonus(h, oneWay ? kQOneWay[GradeQ(r)] : kQTwoWay[GradeQ(r)]);
  if (GradeP(r) <= 3)
    AddBonus(h, 0.3);
  else if (GradeP(r) == 4)
    AddBonus(h, 0.2);
  else if (GradeP(r) == 5)
    AddBonus(h, 0.05);
  const unsigned c = Class(r);
  const float bonus = static_cast<float>(kBonusFactor[c]) * h;
  uint16_t w = static_cast<uint16_t>(kBaseWeight[c] + static_cast<unsigned>(bonus));
  if (!((r.GetW12() >> 30) & 1u)) w += 14;
  return w;
}

uint32_t TrafficMultiplier(int pref, int blockValue) {
  const int v = blockValue < 0 ? 0 : blockValue > 2 ? 2 : blockValue;
  static const uint32_t kShortest[3] = {1, 2, 3};
  static const uint32_t kOther[3] = {1, 3, 5};
  return pref == EN_RUTPREF_SHORTEST ? kShortest[v] : kOther[v];
}

bool Permitted(const ST_NET_RUT& r, int vehicle) {
  if (vehicle < 0 || vehicle > 7) return false;
  const unsigned mask = (r.GetW8() >> 18) & 0xFFu;
  return (mask >> (7 - vehicle)) & 1u;
}

_tagOUID Ouid(uint32_t value) {
  _tagOUID id;
  id.nValue = value;
  return id;
}

/* Turn part of a step; sets `entersClass10`. */
uint32_t TurnPart(const ST_COST_STEP& s, int pref, uint32_t uTurnSurcharge, bool& entersClass10) {
  entersClass10 = false;
  if (!s.prev) return 0;
  const unsigned e = s.entry;
  const unsigned extra = e >> 14;
  uint32_t h = 0;
  if (pref == EN_RUTPREF_SHORTEST) {
    h = 5 * extra;
  } else {
    unsigned t = (e >> 5) & 7u;
    if (t > 4) t = 4;
    h = kTurnPenalty[t][(e >> 8) & 1u];
    if (t == 4 && !TypeBit(*s.next, 2)) h += uTurnSurcharge;
    if (s.node && ((s.node->GetFlags() >> 1) & 1u)) h += 40;
    h += 10 * extra;
  }
  const ST_NET_RUT& x = s.side == CGIS_NetworkMainDataContainer::SIDE_FORWARD ? *s.prev : *s.next;
  const ST_NET_RUT& y = s.side == CGIS_NetworkMainDataContainer::SIDE_FORWARD ? *s.next : *s.prev;
  const unsigned cx = Class(x), cy = Class(y);
  if (pref == EN_RUTPREF_SHORTEST) {
    if (cx > 1 && cy == 1) h += 5;
    if (!TypeBit(x, 10) && TypeBit(y, 10)) h += 5;
  } else {
    if (Kind(x) != 1 && Kind(y) == 1 && cy == 0) h += 600;
    if (cx > 1 && cy == 1) h += 150;
    if (cx != 0 && cy == 0) h += 600;
    if (cx < 2 && cy < 2 && !TypeBit(x, 3) && TypeBit(y, 3)) h += 100;
    if (!TypeBit(x, 10) && TypeBit(y, 10)) h += 50;
  }
  if (cx < 8 && cy > 7) h += 6000;
  if (pref != EN_RUTPREF_SHORTEST && cx != 10 && cy == 10) {
    h += 6000;
    entersClass10 = true;
  }
  return h;
}

/* Penalties of the road part shared by entering and joining. */
uint32_t RoadPenalties(uint32_t g, const ST_COST_STEP& s, CGIS_NetworkPathInfo& settings, bool entersClass10,
                       ST_SEARCH_COST& context) {
  const ST_NET_RUT& b = *s.next;
  if (settings.IsEviteInfo(EN_EVITE_TOLL) && ((s.entry >> 9) & 1u)) g = CostAdd(g, kCostPenalty);
  if (settings.IsEviteInfo(EN_EVITE_HIGHWAY) && entersClass10) g = CostAdd(g, kCostPenalty);
  if (settings.IsEviteInfo(EN_EVITE_UNPAVED) && !((b.GetW12() >> 27) & 1u)) g = CostAdd(g, kCostPenalty);
  if (!Permitted(b, settings.GetVehicleType())) {
    g = CostAdd(g, kCostPenalty);
  } else if (s.prev && s.node &&
             CGIS_NetworkMainDataContainer::IsTimeRestricted(*s.prev, b.GetId(), s.node->GetPosition(),
                                                             s.side, &settings)) {
    g = CostAdd(g, kCostPenalty);
  }
  if (settings.IsAvoidRut(Ouid(b.GetId()))) g = CostAdd(g, kCostPenalty);
  if (s.node) {
    const ST_GEO_PTXY p = s.node->GetPosition();
    const int64_t dx = std::llabs(static_cast<int64_t>(p.x) - s.target.x);
    const int64_t dy = std::llabs(static_cast<int64_t>(p.y) - s.target.y);
    const int64_t d64 = dx > dy ? dx : dy;
    const uint32_t d = d64 > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(d64);
    uint32_t& nearest = context.nNearest[s.side ? 1 : 0];
    if (d < nearest)
      nearest = d;
    else if (d - nearest > kGoingAwayLimit)
      g = CostAdd(g, kCostPenalty);
  }
  return g;
}

bool InAvoidSet(const ST_NET_RUT& b, const CGIS_NetworkPathInfo& settings) {
  const _tagOUID id = Ouid(b.GetId());
  return settings.IsDetourAvoidRut(id) || settings.IsRouteAvoidRut(id);
}

/* Whether the step turns back onto its own road. */
bool TurnsBack(const ST_COST_STEP& s) { return s.prev && ((s.entry >> 5) & 7u) == 4; }

/* Whether it does so at a node where the road goes on (a junction or a
 * node between two roads), not at a dead end. */
bool TurnsBackMidRoad(const ST_COST_STEP& s) { return TurnsBack(s) && s.node && s.node->GetRoadCount() > 1; }

/* The own-way surcharge's share where a step leaves the driver's own way
 * that many metres along it: all of it up to kOwnWayFull, then less in
 * proportion, none from kOwnWayReach on. */
double OwnWayShare(double along) {
  if (along < 0.0 || along >= kOwnWayReach) return 0.0;
  return std::min(1.0, (kOwnWayReach - along) / (kOwnWayReach - kOwnWayFull));
}

uint32_t StepCost(uint32_t base, const ST_COST_STEP& s, CGIS_NetworkPathInfo& settings,
                  ST_SEARCH_COST& context, bool join) {
  const int pref = settings.GetRoutePreference();
  bool entersClass10 = false;
  uint32_t h = TurnPart(s, pref, join ? 200 : 300, entersClass10);
  // A route for a vehicle on its road (a new route while driving) turns it
  // back in the middle of a road only where the way on costs much more:
  // a driver who just turned wrong tends to drive past such a U-turn, and
  // a route that asks for it is soon followed by another.  One who already
  // left routes unfollowed is turned round anywhere only where no way on is
  // much longer, and led on the way he drives before the route turns off
  // it.
  if (settings.GetCFRut() && TurnsBackMidRoad(s)) h += kMidRoadUTurn;
  if (settings.GetCFRut() && TurnsBack(s)) h = CostAdd(h, settings.GetUTurnSurcharge());
  if (settings.GetCFRut() && s.prev && settings.GetTurnSurcharge() && s.ownWayLeft >= 0.0)
    h = CostAdd(h,
                static_cast<uint32_t>(std::lround(settings.GetTurnSurcharge() * OwnWayShare(s.ownWayLeft))));
  // At the node just ahead, nearer than the vehicle can stop for a turn
  // (the search marked it), the route asks no turn: off a roundabout's ring
  // it goes on round to the next exit; off another road it goes straight
  // on unless the way on from there is much longer (kLateTurn).  Both
  // search sides judge the step alike: from the road the vehicle is on onto
  // the next.
  if (settings.GetUnmakeableRoad() && s.node && s.prev && s.node->GetRoadCount() > 2) {
    const ST_GEO_PTXY p = s.node->GetPosition(), q = settings.GetUnmakeableNode();
    const ST_NET_RUT& from = s.side ? *s.prev : *s.next;
    const ST_NET_RUT& onto = s.side ? *s.next : *s.prev;
    if (p.x == q.x && p.y == q.y && from.GetId() == settings.GetUnmakeableRoad()) {
      if (OnRing(from)) {
        if (!OnRing(onto)) h = CostAdd(h, kCostPenalty);
      } else if (((s.entry >> 5) & 7u) != 0 && !TurnsBack(s)) {
        h = CostAdd(h, kLateTurn);
      }
    }
  }
  uint32_t g = join ? 1 : RoadCost(*s.next, settings);
  if (InAvoidSet(*s.next, settings)) g = g > (kCostMax >> 6) ? kCostMax : g << 6;
  g = RoadPenalties(g, s, settings, entersClass10, context);
  return CostAdd(CostAdd(base, h), g);
}

}  // namespace

uint32_t IgnoredUTurnCost(int ignored) {
  const uint64_t cost = static_cast<uint64_t>(ignored > 0 ? ignored : 0) * kIgnoredUTurn;
  return cost > kCostMax ? kCostMax : static_cast<uint32_t>(cost);
}

uint16_t BaseWeight(unsigned roadClass) { return kBaseWeight[roadClass > 11 ? 11 : roadClass]; }

uint32_t TurnPenalty(unsigned turnType, unsigned column) {
  return kTurnPenalty[turnType > 4 ? 4 : turnType][column & 1u];
}

uint16_t RoadWeight(const ST_NET_RUT& road, int pref) {
  if (pref == EN_RUTPREF_SHORTEST) return kShortestWeight[Class(road)];
  if (TypeBit(road, 11) || TypeBit(road, 5) || TypeBit(road, 3)) return SpecialWeight(road);
  if (Class(road) < 2) return HighClassWeight(road);
  return BonusWeight(road);
}

uint32_t RoadCost(const ST_NET_RUT& road, int pref, int trafficSwitch, int blockValue) {
  uint16_t w = RoadWeight(road, pref);
  if (pref == EN_RUTPREF_HIGHWAY && Class(road) < 2)
    w = static_cast<uint16_t>(w * 5 / 4);
  else if (pref == EN_RUTPREF_ECONOMIC && Class(road) == 0)
    w = static_cast<uint16_t>(w / 4);
  if (w == 0) w = 1;
  uint32_t cost = road.GetLength() * 100u / w;
  if (cost < 1) cost = 1;
  if (trafficSwitch) {
    const uint64_t c = static_cast<uint64_t>(cost) * TrafficMultiplier(pref, blockValue);
    cost = c > kCostMax ? kCostMax : static_cast<uint32_t>(c);
  }
  return cost;
}

uint32_t RoadCost(const ST_NET_RUT& road, CGIS_NetworkPathInfo& settings) {
  const int traffic = settings.IsEviteInfo(EN_EVITE_TRAFFIC);
  const int block = traffic ? settings.GetBlockValue(Ouid(road.GetId())) : 0;
  return RoadCost(road, settings.GetRoutePreference(), traffic, block);
}

uint32_t EnterCost(uint32_t base, const ST_COST_STEP& step, CGIS_NetworkPathInfo& settings,
                   ST_SEARCH_COST& context) {
  return StepCost(base, step, settings, context, false);
}

uint32_t JoinCost(uint32_t base, const ST_COST_STEP& step, CGIS_NetworkPathInfo& settings,
                  ST_SEARCH_COST& context) {
  return StepCost(base, step, settings, context, true);
}

}  // namespace sde
