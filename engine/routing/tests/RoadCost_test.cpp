/*
 * RoadCost_test.cpp — the route search's cost model against an
 * independent Python reference (data/roadcost_reference.py): the weight
 * and cost of every class × rank × grade P × grade Q × direction × type
 * bits 2/3/5/11 × bit 30 under each preference, and the entering and
 * joining costs over turns, class changes, avoid switches, vehicles,
 * avoid lists, the going-away rule and saturation near 2^28.  A few cases
 * the reference cannot express (time restrictions, the U-turns of a route
 * for the vehicle on its road) are checked here.
 */
#include "sde/RoadCost.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/testing/ProgramRun.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CRutObject.h"
#include "sde/RouteTypes.h"

namespace sde {
namespace {

void PutLe(unsigned char* at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

ST_NET_RUT Road(uint32_t w6, uint32_t w8, uint32_t w12, uint16_t block = 3, uint16_t number = 5) {
  ST_NET_RUT r{};
  r.nBlock = block;
  PutLe(r.record, number, 2);
  PutLe(r.record + 6, w6, 2);
  PutLe(r.record + 8, w8, 4);
  PutLe(r.record + 12, w12, 4);
  return r;
}

ST_NET_VTX Node(int x, int y, bool light) {
  ST_NET_VTX n;
  n.Clear();
  PutLe(n.record + 2, light ? 2u : 0u, 2);
  PutLe(n.record + 4, static_cast<uint32_t>(x), 4);
  PutLe(n.record + 8, static_cast<uint32_t>(y), 4);
  return n;
}

_tagOUID Ouid(uint32_t v) {
  _tagOUID id;
  id.nValue = v;
  return id;
}

TEST(RoadCost, AgreesWithTheIndependentReference) {
  const std::string out = ::testing::TempDir() + std::to_string(::getpid()) + "-roadcost_reference.txt";
  const std::string script =
      std::string(CORVANE_SOURCE_DIR) + "/engine/routing/tests/data/roadcost_reference.py";
  ASSERT_TRUE(platform::testing::Shell("python3 " + script + " >" + out));
  FILE* in = std::fopen(out.c_str(), "r");
  ASSERT_NE(in, nullptr);
  char line[512];
  long roads = 0, steps = 0, bad = 0;
  while (std::fgets(line, sizeof line, in) && bad < 20) {
    if (line[0] == 'W') {
      unsigned w6, w8, w12, ws[4], cs[4];
      int traffic, block;
      ASSERT_EQ(std::sscanf(line, "W %u %u %u %d %d %u %u %u %u %u %u %u %u", &w6, &w8, &w12, &traffic,
                            &block, &ws[0], &ws[1], &ws[2], &ws[3], &cs[0], &cs[1], &cs[2], &cs[3]),
                13)
          << line;
      const ST_NET_RUT r = Road(w6, w8, w12);
      for (int p = 0; p < 4; ++p) {
        const unsigned w = RoadWeight(r, p), c = RoadCost(r, p, traffic, block);
        if (w != ws[p] || c != cs[p]) {
          ADD_FAILURE() << "pref " << p << " weight " << w << " cost " << c << " for " << line;
          ++bad;
        }
      }
      ++roads;
    } else if (line[0] == 'S') {
      long v[25];
      std::istringstream fields(line + 1);
      for (long& x : v) fields >> x;
      ASSERT_TRUE(fields) << line;
      const int pref = v[0], side = v[1], join = v[2];
      const uint16_t entry = static_cast<uint16_t>(v[3]);
      const bool light = v[4], hasPrev = v[5];
      const ST_NET_RUT a = Road(v[6], v[7], v[8], 3, 4);
      const ST_NET_RUT b = Road(v[9], v[10], v[11], 3, 5);
      CGIS_NetworkPathInfo info;
      info.SetRoutePreference(static_cast<tagENROUTEPREFERENCE>(pref));
      info.SetVehicleType(static_cast<tagENVEHICLETYPE>(v[12]));
      for (int s = 0; s < 4; ++s) info.SetEviteInfo(s, (v[13] >> s) & 1);
      const uint32_t other = Road(0, 0, 0, 3, 6).GetId();
      // The lists always hold another road, so a match must be b's own.
      info.AddAvoidRutInfo(Ouid(other));
      info.AddDetourAvoidRut(Ouid(other));
      info.AddRouteAvoidRut(Ouid(other));
      if (v[14]) info.AddAvoidRutInfo(Ouid(b.GetId()));
      if (v[15]) info.AddDetourAvoidRut(Ouid(b.GetId()));
      if (v[16]) info.AddRouteAvoidRut(Ouid(b.GetId()));
      const ST_NET_VTX n = Node(v[17], v[18], light);
      ST_SEARCH_COST context{};
      context.nNearest[side] = static_cast<uint32_t>(v[21]);
      context.nNearest[1 - side] = 77;
      const ST_COST_STEP st = {
          &n, hasPrev ? &a : nullptr, entry, &b, side, ST_GEO_PTXY{int(v[19]), int(v[20])}};
      const uint32_t base = static_cast<uint32_t>(v[22]);
      const uint32_t got = join ? JoinCost(base, st, info, context) : EnterCost(base, st, info, context);
      if (got != static_cast<uint32_t>(v[23]) || context.nNearest[side] != static_cast<uint32_t>(v[24]) ||
          context.nNearest[1 - side] != 77) {
        ADD_FAILURE() << "got " << got << " nearest " << context.nNearest[side] << " for" << line;
        ++bad;
      }
      ++steps;
    }
  }
  std::fclose(in);
  std::remove(out.c_str());
  EXPECT_EQ(bad, 0);
  EXPECT_GT(roads, 100000);
  EXPECT_GT(steps, 10000);
}

TEST(RoadCost, PenaltiesSaturateInsteadOfWrapping) {
  uint32_t cost = 0;
  for (int i = 0; i < 60; ++i) cost = CostAdd(cost, kCostPenalty);
  EXPECT_EQ(cost, kCostMax);
  EXPECT_EQ(CostAdd(kCostMax, kCostMax), kCostMax);
  EXPECT_EQ(CostAdd(kCostMax - 5, 4), kCostMax - 1);

  // A long road in an avoid set (× 64) on top of many penalties still ranks
  // after a plain road.
  CGIS_NetworkPathInfo info;
  const ST_NET_RUT a = Road(5, 100 | 0xFFu << 18, 1u << 27);
  const ST_NET_RUT b = Road(11, 262143 | 0xFFu << 18, 1u << 27, 3, 9);
  info.AddDetourAvoidRut(Ouid(b.GetId()));
  info.AddAvoidRutInfo(Ouid(b.GetId()));
  const ST_NET_VTX n = Node(0, 0, false);
  ST_SEARCH_COST context = {{1000, 1000}};
  const ST_COST_STEP st = {&n, &a, 0, &b, 1, ST_GEO_PTXY{0, 0}};
  const uint32_t dear = EnterCost(kCostMax - 2 * kCostPenalty, st, info, context);
  EXPECT_EQ(dear, kCostMax);
  EXPECT_LT(EnterCost(0, ST_COST_STEP{&n, &a, 0, &a, 1, ST_GEO_PTXY{0, 0}}, info, context), dear);
}

TEST(RoadCost, TimeRestrictedTurnCostsOnePenaltyOnlyForAPermittedVehicle) {
  // Road a forbids the turn onto b at every time (an entry without periods).
  ST_NET_RUT a = Road(5, 500 | 0xFFu << 18, 1u << 27 | 1u << 30, 3, 4);
  a.nForward = 1;
  a.forward[0].nPartner = 5;
  a.forward[0].nPeriods = 0;
  const ST_NET_VTX n = Node(0, 0, false);
  struct {
    const char* legend;
    unsigned vmask;
    int side;
    uint32_t penalties;
  } cases[] = {
      {"permitted, restricted forward", 0xFF, 1, 1},
      {"permitted, backward entries empty", 0xFF, 0, 0},
      {"not permitted: the restriction adds nothing", 0x7F, 1, 1},
      {"not permitted backward", 0x7F, 0, 1},
  };
  for (const auto& c : cases) {
    const ST_NET_RUT b = Road(5, 700 | c.vmask << 18, 1u << 27 | 1u << 30, 3, 5);
    CGIS_NetworkPathInfo info;
    ST_SEARCH_COST context = {{1000, 1000}};
    const uint32_t plain = RoadCost(b, info);
    EXPECT_EQ(EnterCost(0, ST_COST_STEP{&n, &a, 0, &b, c.side, ST_GEO_PTXY{0, 0}}, info, context),
              plain + c.penalties * kCostPenalty)
        << c.legend;
  }
}

/* A route for the vehicle on its road (the settings hold the current road)
 * pays kMidRoadUTurn more to turn round at a node where the road goes on,
 * none at a dead end, and, after U-turns the driver drove past, the
 * surcharge on every U-turn, a dead end's too; other turns pay neither. */
TEST(RoadCost, TheUTurnsOfARouteForTheVehicleOnItsRoad) {
  const ST_NET_RUT a = Road(5, 500 | 0xFFu << 18, 1u << 27 | 1u << 30, 3, 4);
  const uint16_t uTurn = 4u << 5, right = 1u << 5;
  struct {
    const char* legend;
    bool onItsRoad;
    int roadsAtNode;
    uint16_t entry;
    int ignored;
    uint32_t more;
  } cases[] = {
      {"no current road", false, 3, uTurn, 1, 0},
      {"mid-road", true, 3, uTurn, 0, kMidRoadUTurn},
      {"at a dead end", true, 1, uTurn, 0, 0},
      {"mid-road after a U-turn driven past", true, 3, uTurn, 1, kMidRoadUTurn + kIgnoredUTurn},
      {"at a dead end after two", true, 1, uTurn, 2, 2 * kIgnoredUTurn},
      {"a right turn after one", true, 3, right, 1, 0},
  };
  for (const auto& c : cases) {
    ST_NET_VTX n = Node(0, 0, false);
    PutLe(n.record + 2, static_cast<uint32_t>(c.roadsAtNode) << 2, 2);
    const ST_COST_STEP step = {&n, &a, c.entry, &a, 1, ST_GEO_PTXY{0, 0}};
    CGIS_NetworkPathInfo plain, info;
    CRutObject current(Ouid(a.GetId()));
    if (c.onItsRoad) info.SetCFRInfo(&current, 1);
    info.SetUTurnSurcharge(IgnoredUTurnCost(c.ignored));
    ST_SEARCH_COST context = {{1000, 1000}}, plainContext = {{1000, 1000}};
    EXPECT_EQ(EnterCost(0, step, info, context), EnterCost(0, step, plain, plainContext) + c.more) << c.legend;
    info.SetCFRInfo(nullptr, 0);
  }
  EXPECT_EQ(IgnoredUTurnCost(-1), 0u);
  EXPECT_EQ(IgnoredUTurnCost(1 << 20), kCostMax) << "saturates";
}

/* For a driver who left routes unfollowed, a step that leaves the way he
 * drives (the search planned it and marks the step) costs more, the more
 * the nearer where he sets out: all of the surcharge within kOwnWayFull
 * metres along it, none from kOwnWayReach on; whatever the turn's class,
 * on either search side.  A step that does not leave it pays nothing, a
 * sharp turn included. */
TEST(RoadCost, LeavingTheWayADriverOnHisOwnWayDrives) {
  const ST_NET_RUT a = Road(5, 500 | 0xFFu << 18, 1u << 27 | 1u << 30, 3, 4);
  const ST_NET_RUT b = Road(5, 500 | 0xFFu << 18, 1u << 27 | 1u << 30, 3, 6);
  const double halfway = (kOwnWayFull + kOwnWayReach) / 2.0;
  struct {
    const char* legend;
    unsigned type;
    int side;
    double left;  // metres along his way where the step leaves it; -1 not
    uint32_t more;
  } cases[] = {
      {"a right turn off it at the start", 2, 1, 0.0, kOwnWayTurn},
      {"a slight turn off it at the start", 1, 1, 0.0, kOwnWayTurn},
      {"straight on off it (he bears off)", 0, 1, 0.0, kOwnWayTurn},
      {"a U-turn at the start", 4, 1, 0.0, kOwnWayTurn},
      {"a turn off it at kOwnWayFull", 2, 1, kOwnWayFull, kOwnWayTurn},
      {"halfway on to kOwnWayReach pays half", 2, 1, halfway, kOwnWayTurn / 2},
      {"at kOwnWayReach", 2, 1, kOwnWayReach, 0},
      {"a sharp turn along it", 3, 1, -1.0, 0},
      {"the backward side's turn off it at the start", 2, 0, 0.0, kOwnWayTurn},
  };
  for (const auto& c : cases) {
    ST_NET_VTX n = Node(0, 0, false);
    PutLe(n.record + 2, 3u << 2, 2);
    ST_COST_STEP step = {
        &n, &a, static_cast<uint16_t>(c.type << 5), c.type == 4 ? &a : &b, c.side, ST_GEO_PTXY{0, 0}};
    step.ownWayLeft = c.left;
    CGIS_NetworkPathInfo plain, info;
    CRutObject current(Ouid(a.GetId()));
    plain.SetCFRInfo(&current, 1);
    info.SetCFRInfo(&current, 1);
    info.SetTurnSurcharge(kOwnWayTurn);
    ST_SEARCH_COST context = {{1000, 1000}}, plainContext = {{1000, 1000}};
    const double more = static_cast<double>(EnterCost(0, step, info, context)) -
                        static_cast<double>(EnterCost(0, step, plain, plainContext));
    EXPECT_NEAR(more, c.more, 2.0) << c.legend;
    plain.SetCFRInfo(nullptr, 0);
    info.SetCFRInfo(nullptr, 0);
  }
}

/* What a step at node `n` (turn class `type`, search side `side`, from
 * road `from` onto `onto` in driving order) costs more for a vehicle on
 * `current` with `reach` metres to stop in, the node ahead on it marked at
 * the origin, than with nothing marked.  The forward side steps from the
 * road driven; the backward one onto it. */
uint32_t MoreAtTheMarkedNode(const ST_NET_RUT& current, const ST_NET_VTX& n, unsigned type, int side,
                             const ST_NET_RUT& from, const ST_NET_RUT& onto, double reach) {
  const ST_COST_STEP step = {&n, side ? &from : &onto, static_cast<uint16_t>(type << 5), side ? &onto : &from,
                             side, ST_GEO_PTXY{0, 0}};
  CGIS_NetworkPathInfo plain, info;
  CRutObject road(Ouid(current.GetId()));
  plain.SetCFRInfo(&road, 1);
  info.SetCFRInfo(&road, 1);
  info.SetStartReach(reach);
  if (reach > 0.0) info.SetUnmakeableNode(current.GetId(), Node(0, 0, false).GetPosition());
  ST_SEARCH_COST context = {{1000, 1000}}, plainContext = {{1000, 1000}};
  const uint32_t more = EnterCost(0, step, info, context) - EnterCost(0, step, plain, plainContext);
  plain.SetCFRInfo(nullptr, 0);
  info.SetCFRInfo(nullptr, 0);
  return more;
}

/* The exit just ahead on a roundabout's ring that the vehicle reaches
 * before its driver can act on a new route (the search marks it): leaving
 * the ring there costs kCostPenalty more, whatever the turn's class and on
 * either search side; going on round, another node, a node where no other
 * road meets, or a step onto the ring road does not. */
TEST(RoadCost, LeavingTheRingAtTheExitTheVehicleReachesBeforeItsDriverActs) {
  const uint32_t ring = 1u << 3;  // the road-type bit of a linked road
  const ST_NET_RUT a = Road(5, 500 | 0xFFu << 18, 1u << 27 | 1u << 30 | ring, 3, 4);
  const ST_NET_RUT r = Road(5, 500 | 0xFFu << 18, 1u << 27 | 1u << 30 | ring, 3, 7);
  const ST_NET_RUT b = Road(5, 500 | 0xFFu << 18, 1u << 27 | 1u << 30, 3, 6);
  struct {
    const char* legend;
    unsigned type;
    int side;
    int x;                  // the node, units east of the marked one
    int roads;              // roads meeting there
    const ST_NET_RUT* from;  // the step's road driven from ...
    const ST_NET_RUT* onto;  // ... and onto
    uint32_t more;
  } cases[] = {
      {"a right turn off the ring there", 2, 1, 0, 3, &a, &b, kCostPenalty},
      {"straight off the ring there", 0, 1, 0, 3, &a, &b, kCostPenalty},
      {"the backward side's exit there", 2, 0, 0, 3, &a, &b, kCostPenalty},
      {"on round the ring there", 2, 1, 0, 3, &a, &r, 0},
      {"an exit at another node", 2, 1, 50, 3, &a, &b, 0},
      {"a bend where no other road meets", 2, 1, 0, 2, &a, &b, 0},
      {"onto the current ring road", 2, 1, 0, 3, &b, &a, 0},
  };
  for (const auto& c : cases) {
    ST_NET_VTX n = Node(c.x, 0, false);
    PutLe(n.record + 2, static_cast<uint32_t>(c.roads) << 2, 2);
    EXPECT_EQ(c.more, MoreAtTheMarkedNode(a, n, c.type, c.side, *c.from, *c.onto, 30.0)) << c.legend;
    EXPECT_EQ(0u, MoreAtTheMarkedNode(a, n, c.type, c.side, *c.from, *c.onto, 0.0)) << c.legend << ", unmarked";
  }
}

/* The node just ahead on a road off any ring, nearer than the vehicle can
 * stop for a turn there (the search marks it): turning off the road there
 * costs kLateTurn more, on either search side; straight on, turning back,
 * another node or a step onto the current road does not. */
TEST(RoadCost, TurningAtTheNodeTheVehicleCannotStopFor) {
  const ST_NET_RUT a = Road(5, 500 | 0xFFu << 18, 1u << 27 | 1u << 30, 3, 4);
  const ST_NET_RUT b = Road(5, 500 | 0xFFu << 18, 1u << 27 | 1u << 30, 3, 6);
  struct {
    const char* legend;
    unsigned type;
    int side;
    int x;  // the node, units east of the marked one
    const ST_NET_RUT* from;
    const ST_NET_RUT* onto;
    uint32_t more;
  } cases[] = {
      {"a right turn there", 2, 1, 0, &a, &b, kLateTurn},
      {"a slight turn there", 1, 1, 0, &a, &b, kLateTurn},
      {"the backward side's turn there", 3, 0, 0, &a, &b, kLateTurn},
      {"straight on there", 0, 1, 0, &a, &b, 0},
      {"back onto the road there", 4, 1, 0, &a, &a, 0},
      {"a turn at another node", 2, 1, 50, &a, &b, 0},
      {"onto the current road", 2, 1, 0, &b, &a, 0},
  };
  for (const auto& c : cases) {
    ST_NET_VTX n = Node(c.x, 0, false);
    PutLe(n.record + 2, 3u << 2, 2);
    EXPECT_EQ(c.more, MoreAtTheMarkedNode(a, n, c.type, c.side, *c.from, *c.onto, 60.0)) << c.legend;
  }
}

}  // namespace
}  // namespace sde
