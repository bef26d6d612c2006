/*
 * DriveSites.cpp — see DriveSites.h.
 */
#include "DriveSites.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "NaviRun.h"

namespace drivematrix {

namespace {

// The span between origin and destination, metres.
constexpr double kSpanMin = 2000, kSpanMax = 8000;
// A drive leaves its route no sooner than this from its start and no later
// than this before its end, metres.
constexpr double kLeaveFrom = 400, kLeaveBefore = 800;
// Bounds the routes the navigator is asked for, the costly part of a search; pairs of ends dropped
// before that have their own, far larger bound in Find.
constexpr int kTries = 60;
// A drive past hairpin bends starts or ends this near one.
constexpr double kHairpinsNear = 2000.0;

std::string Where(const Pt& p) {
  char text[48];
  std::snprintf(text, sizeof text, "%.0f,%.0f", p.x, p.y);
  return text;
}

}  // namespace

// Gathers what Find draws from. middles_ and middleRoads_ are filled together and share their
// index; roundabout rings and roads of 50 m or less give no ends for a drive. Hairpins are
// gathered from the whole graph, without that filter.
DriveSites::DriveSites(const RoadGraph& graph) : graph_(graph) {
  for (size_t r = 0; r < graph.RoadCount(); ++r) {
    const RoadGraph::Road& road = graph.GetRoad(static_cast<int>(r));
    if (road.ring || road.shape.Length() <= 50.0) continue;
    middles_.push_back(road.shape.At(road.shape.Length() / 2));
    middleRoads_.push_back(static_cast<int>(r));
  }
  for (size_t r = 0; r < graph.RoadCount(); ++r) {
    const Polyline& shape = graph.GetRoad(static_cast<int>(r)).shape;
    for (double at : Hairpins(shape)) hairpins_.push_back(shape.At(at));
  }
}

// Follows StraightOn from the place until the metres are covered. With 120 m left on the edge and
// then edges of 90 and 110 m, 300 m are clear at 320. The road ending first means false, and the
// guard ends a walk over very many tiny edges.
bool DriveSites::ClearAhead(const RoadGraph::Place& from, double metres) const {
  int e = from.edge;
  double driven = graph_.Length(e) - from.s;
  for (int guard = 0; driven < metres && guard < 200; ++guard) {
    e = graph_.StraightOn(e);
    if (e < 0) return false;
    driven += graph_.Length(e);
  }
  return driven >= metres;
}

// The point a car reaches after so many metres when nobody directs it: straight on at junctions,
// and back along the same road where there is no way on. From 20 m along a 50 m dead end, 100 m
// use up 30 to its end and 50 back, leaving 20 beyond the edge's start.
Pt DriveSites::OwnWayPoint(const RoadGraph::Place& from, double metres) const {
  int e = from.edge;
  double s = from.s;
  for (int guard = 0; guard < 200; ++guard) {
    const double left = graph_.Length(e) - s;
    if (metres <= left) return graph_.PointAt(e, s + metres);
    metres -= left;
    const int n = graph_.StraightOn(e);
    e = n < 0 ? RoadGraph::Reverse(e) : n;
    s = 0;
  }
  return graph_.PointAt(e, s);
}

// Judged 100 m on, so a road that runs beside the route at first still counts if it has parted by
// 25 m there.
bool DriveSites::Leaves(const RoadGraph::Place& from, const RouteShape& route) const {
  return route.line.Project(OwnWayPoint(from, 100.0)).off >= 25.0;
}

// A car turned round stands on the route's own line, so distance alone cannot tell that it left.
// The course is compared too, taken towards a point 5 m further on, at each 10 m up to 150 m; one
// point that matches the route in place and direction turns the site down.
bool DriveSites::LeavesTurnedRound(const RoadGraph::Place& back, const RouteShape& route) const {
  for (double metres = 10.0; metres <= 150.0; metres += 10.0) {
    const Pt p = OwnWayPoint(back, metres);
    if (route.On(p, Bearing(p, OwnWayPoint(back, metres + 5.0)))) return false;
  }
  return true;
}

// The edges from this one to the end of the road, this one first, or empty if it is no usable dead
// end. Each must be drivable in reverse so the car can come back out; a walk that meets itself or
// passes 600 m is given up, and less than 60 m in all is too short. Edges of 80 and 150 m with no
// way on give a chain of two.
std::vector<int> DriveSites::DeadEnd(int edge) const {
  std::vector<int> chain{edge};
  double length = graph_.Length(edge);
  for (int e = edge; length <= 600.0;) {
    if (!graph_.Drivable(RoadGraph::Reverse(e))) return {};
    const int n = graph_.StraightOn(e);
    if (n < 0) return length >= 60.0 ? chain : std::vector<int>{};
    if (std::find(chain.begin(), chain.end(), n) != chain.end()) return {};
    chain.push_back(n);
    length += graph_.Length(n);
    e = n;
  }
  return {};
}

// Collects each way off the route at its junctions that suits the kind, then draws one. A leg's
// `to` is the distance along the route at which its junction lies, and becomes leaveAt. On false
// the site is untouched.
bool DriveSites::Junctions(Kind kind, const RouteShape& route, std::mt19937& rnd, Site& site) const {
  struct Candidate {
    double at;
    int away;
    std::vector<int> then;
  };
  std::vector<Candidate> found;
  const std::vector<RouteShape::Leg>& legs = route.legs;
  for (size_t k = 0; k + 1 < legs.size(); ++k) {
    const int a = legs[k].edge, b = legs[k + 1].edge;
    const double at = legs[k].to;
    if (a < 0 || b < 0 || a == b || at < kLeaveFrom || at > route.Length() - kLeaveBefore) continue;
    // Legs that do not meet at one node have no junction between them to leave at, and rings are
    // left to RoundaboutExit.
    if (graph_.ExitNode(a) != graph_.EntryNode(b) || graph_.GetRoad(RoadGraph::RoadOf(a)).ring) continue;
    const double routeTurn = graph_.Turn(a, b);
    for (int alt : graph_.Next(a)) {
      if (alt == b || graph_.GetRoad(RoadGraph::RoadOf(alt)).ring) continue;
      const double turn = std::fabs(graph_.Turn(a, alt));
      const RoadGraph::Place from{alt, 0.0, 0.0};
      std::vector<int> then;
      switch (kind) {
        case Kind::StraightOn:
          // Here the route has to turn by 45 degrees or more while the road goes on within 25, and
          // the other way must be the very edge StraightOn picks.
          if (std::fabs(routeTurn) < 45.0 || turn > 25.0 || graph_.StraightOn(a) != alt) continue;
          break;
        case Kind::BackOnRoute:
          // He turns round on the road he took: a two-way one, long enough.
          if (turn < 30.0 || turn > 150.0 || !graph_.Drivable(RoadGraph::Reverse(alt)) ||
              graph_.Length(alt) < 60.0)
            continue;
          break;
        case Kind::DeadEnd: {
          const std::vector<int> chain = DeadEnd(alt);
          if (chain.empty() || turn < 20.0) continue;
          // The first edge is already the site's `away`, so only the rest of the chain follows it.
          then.assign(chain.begin() + 1, chain.end());
          break;
        }
        default:
          if (turn < 30.0 || turn > 150.0) continue;
          break;
      }
      // A dead end is exempt: StraightOn runs out at its end, so any chain shorter than 300 m
      // would fail.
      if (kind != Kind::DeadEnd && !ClearAhead(from, 300.0)) continue;
      // Leaves looks 100 m on, which in a dead end may be on the way back: in one of 60 m that
      // point is only 20 m from the junction. So a dead end is judged 40 m in, or at the end of a
      // shorter edge, with 15 m enough.
      if (kind == Kind::DeadEnd
              ? route.line.Project(graph_.PointAt(alt, std::min(40.0, graph_.Length(alt)))).off < 15.0
              : !Leaves(from, route))
        continue;
      found.push_back(Candidate{at, alt, then});
    }
  }
  if (found.empty()) return false;
  const Candidate& c = found[rnd() % found.size()];
  site.leaveAt = c.at;
  site.away = RoadGraph::Place{c.away, 0.0, 0.0};
  site.then = c.then;
  site.where = "junction " + Where(graph_.PointAt(c.away, 0.0)) + ", " +
               std::to_string(static_cast<int>(c.at)) + " m along the route";
  return true;
}

// Finds where the route leaves a ring and continues round to the next way out. With ring edge a,
// route exit b, then ring edge r and exit x at its end, the way is r, x: r becomes `away` and x
// goes into `then`.
bool DriveSites::RoundaboutExit(const RouteShape& route, std::mt19937& rnd, Site& site) const {
  struct Candidate {
    double at;
    std::vector<int> way;
  };
  std::vector<Candidate> found;
  const std::vector<RouteShape::Leg>& legs = route.legs;
  auto ring = [&](int e) { return graph_.GetRoad(RoadGraph::RoadOf(e)).ring; };
  for (size_t k = 0; k + 1 < legs.size(); ++k) {
    const int a = legs[k].edge, b = legs[k + 1].edge;
    const double at = legs[k].to;
    if (a < 0 || b < 0 || !ring(a) || ring(b) || at < 300.0 || at > route.Length() - 500.0) continue;
    // On round the ring past the route's exit to the next road out.
    std::vector<int> way;
    int e = a;
    for (int guard = 0; guard < 12; ++guard) {
      int onRing = -1, out = -1;
      for (int n : graph_.Next(e)) {
        if (ring(n))
          onRing = n;
        else if (!(e == a && n == b) && out < 0)
          out = n;
      }
      // At the end of a itself other exits do not count, since the car must first go past the
      // route's exit. Beyond it the first way out ends the walk.
      if (e != a && out >= 0) {
        way.push_back(out);
        break;
      }
      // No way on round the ring, or a full circle: the way then ends on a ring edge or is empty,
      // and the test after the loop drops it.
      if (onRing < 0 || onRing == a) break;
      way.push_back(onRing);
      e = onRing;
    }
    if (way.size() < 2 || ring(way.back())) continue;
    if (!ClearAhead(RoadGraph::Place{way.back(), 0.0, 0.0}, 300.0)) continue;
    if (!Leaves(RoadGraph::Place{way.back(), 0.0, 0.0}, route)) continue;
    found.push_back(Candidate{at, way});
  }
  if (found.empty()) return false;
  const Candidate& c = found[rnd() % found.size()];
  site.leaveAt = c.at;
  site.away = RoadGraph::Place{c.way[0], 0.0, 0.0};
  site.then.assign(c.way.begin() + 1, c.way.end());
  site.where = "roundabout exit " + Where(graph_.PointAt(c.way[0], 0.0)) + ", " +
               std::to_string(static_cast<int>(c.at)) + " m along the route";
  return true;
}

// Tries the suitable legs in random order and takes the first that passes. A leg needs 80 m
// because the turning point keeps 30 m from both its ends; one of exactly 80 m leaves 20 m to draw
// from.
bool DriveSites::TurnRound(const RouteShape& route, std::mt19937& rnd, Site& site) const {
  std::vector<const RouteShape::Leg*> legs;
  for (const RouteShape::Leg& leg : route.legs) {
    if (leg.edge < 0 || leg.to - leg.from < 80.0 || leg.from < kLeaveFrom ||
        leg.to > route.Length() - kLeaveBefore)
      continue;
    const RoadGraph::Road& road = graph_.GetRoad(RoadGraph::RoadOf(leg.edge));
    if (road.ring || !graph_.Drivable(RoadGraph::Reverse(leg.edge))) continue;
    legs.push_back(&leg);
  }
  std::shuffle(legs.begin(), legs.end(), rnd);
  for (const RouteShape::Leg* leg : legs) {
    const double at =
        leg->from + 30.0 + std::uniform_real_distribution<double>(0.0, leg->to - leg->from - 60.0)(rnd);
    const RoadGraph::Place on = graph_.Locate(route.line.At(at), route.line.BearingAt(at), 3.0, 30.0);
    // The place is looked up again from point and course; if that gives another edge than the
    // leg's, the spot is ambiguous and the next leg is tried.
    if (on.edge != leg->edge) continue;
    // The same spot seen from the opposite edge: 150 m along a 200 m edge is 50 m along its
    // reverse.
    const RoadGraph::Place back{RoadGraph::Reverse(on.edge), graph_.Length(on.edge) - on.s, 0.0};
    if (!ClearAhead(back, 300.0) || !LeavesTurnedRound(back, route)) continue;
    site.leaveAt = at;
    site.away = back;
    site.where = "turn round at " + Where(route.line.At(at)) + ", " + std::to_string(static_cast<int>(at)) +
                 " m along the route";
    return true;
  }
  return false;
}

// The car sets off backwards from the route's start. Nothing is drawn at random here: a route
// either fits or Find tries another.
bool DriveSites::WrongWay(const RouteShape& route, Site& site) const {
  if (route.legs.empty() || route.legs[0].edge < 0) return false;
  const RoadGraph::Place on = graph_.Locate(route.line.At(0.0), route.line.BearingAt(0.0), 3.0, 30.0);
  if (on.edge != route.legs[0].edge || graph_.GetRoad(RoadGraph::RoadOf(on.edge)).ring) return false;
  if (!graph_.Drivable(RoadGraph::Reverse(on.edge))) return false;
  const double len = graph_.Length(on.edge);
  // The start keeps 30 m from both junctions, so the car stands clearly on this road whichever way
  // it sets off.
  if (on.s < 30.0 || len - on.s < 30.0) return false;
  const RoadGraph::Place back{RoadGraph::Reverse(on.edge), len - on.s, 0.0};
  // The plain distance test is enough here, unlike in TurnRound, because the route has no line
  // behind its start.
  if (!ClearAhead(back, 300.0) || !Leaves(back, route)) return false;
  site.leaveAt = 0.0;
  site.away = back;
  site.stand = 90;
  site.where = "start " + Where(route.line.At(0.0)) + ", set off against the route";
  return true;
}

// Compares the course over the 60 m before each shape point with that over the 60 m after it, and
// keeps turns of 140 degrees or more. Points nearer an end than that are skipped, so a line under
// 120 m has none. With 150 degrees at 500 m and 165 at 560 m, one bend remains, at 560. The result
// is in rising order, which PastHairpins relies on.
std::vector<double> DriveSites::Hairpins(const Polyline& line) {
  // Over 60 m either side: a hairpin of a main road sweeps round in some
  // 60 m, and no turn at a junction is that sharp.
  constexpr double kReach = 60.0;
  std::vector<double> bends;
  double sharpest = 0;
  for (size_t i = 1; i + 1 < line.Size(); ++i) {
    const double a = line.Along(i);
    if (a < kReach || line.Length() - a < kReach) continue;
    const double turn = std::fabs(
        TurnBetween(Bearing(line.At(a - kReach), line.At(a)), Bearing(line.At(a), line.At(a + kReach))));
    if (turn < 140.0) continue;
    // A bend drawn in several points is one bend, where it turns most.
    if (bends.empty() || a - bends.back() > 2 * kReach)
      bends.push_back(a), sharpest = turn;
    else if (turn > sharpest)
      bends.back() = a, sharpest = turn;
  }
  return bends;
}

// Looks for a stretch with at least two bends close together, turns the car round shortly after
// the last and sends it back through them on the route's own roads. Each later bend can give one
// candidate.
bool DriveSites::PastHairpins(const RouteShape& route, std::mt19937& rnd, Site& site) const {
  struct Candidate {
    double at, first;
    RoadGraph::Place back;
    std::vector<int> then;
    int bends;
  };
  std::vector<Candidate> found;
  const std::vector<RouteShape::Leg>& legs = route.legs;
  auto legAt = [&](double along) {
    for (size_t k = 0; k < legs.size(); ++k)
      if (along < legs[k].to) return k;
    return legs.size();
  };
  // The road's bends, not the route's turns at junctions.
  auto junction = [&](size_t k) {
    // A leg ending where more than one way leads on ends at a junction; where two edges merely
    // join, a bend counts as the road's own.
    return k < legs.size() && legs[k].edge >= 0 && graph_.Next(legs[k].edge).size() > 1;
  };
  std::vector<double> bends;
  for (double b : Hairpins(route.line)) {
    const size_t k = legAt(b);
    if (k < legs.size() && !(legs[k].to - b < 30.0 && junction(k)) &&
        !(b - legs[k].from < 30.0 && k > 0 && junction(k - 1)))
      bends.push_back(b);
  }
  for (size_t k = 1; k < bends.size(); ++k) {
    // The bends climbed back through: those within 1 km before this one.
    size_t j = k;
    while (j > 0 && bends[k] - bends[j - 1] <= 1000.0) --j;
    // Drawn before the tests, so a bend turned down still uses up its share of the random
    // sequence. Moving this line changes the sites that a seed gives.
    const double at = bends[k] + std::uniform_real_distribution<double>(40.0, 200.0)(rnd);
    // j still at k means no other bend within 1 km behind. Bends at 1200, 1700 and 2500 m give,
    // for the last, j at 1700 and a count of two.
    if (j == k || at < kLeaveFrom || at > route.Length() - kLeaveBefore) continue;
    // Going back must reach 30 m beyond the first bend, so the leg there is the last one to be
    // reversed.
    const size_t ka = legAt(at), kb = legAt(std::max(0.0, bends[j] - 30.0));
    if (ka >= legs.size() || legs[ka].edge < 0) continue;
    const RoadGraph::Place on = graph_.Locate(route.line.At(at), route.line.BearingAt(at), 3.0, 30.0);
    if (on.edge != legs[ka].edge || graph_.GetRoad(RoadGraph::RoadOf(on.edge)).ring) continue;
    // Back along the route's own roads, each two-way, past the bends.
    bool ok = true;
    std::vector<int> then;
    // Runs from the leg before the turning point down to kb: with ka 5 and kb 3 it adds the
    // reverse of 4, then of 3. Leg ka is not in the list because `back` already lies on its
    // reverse.
    for (size_t m = ka; ok && m-- > kb;) {
      const int e = legs[m].edge;
      ok = e >= 0 && graph_.Drivable(RoadGraph::Reverse(e)) &&
           graph_.ExitNode(e) == graph_.EntryNode(legs[m + 1].edge);
      if (ok) then.push_back(RoadGraph::Reverse(e));
    }
    if (!ok || !graph_.Drivable(RoadGraph::Reverse(on.edge))) continue;
    const RoadGraph::Place back{RoadGraph::Reverse(on.edge), graph_.Length(on.edge) - on.s, 0.0};
    found.push_back(Candidate{at, bends[j], back, then, static_cast<int>(k - j + 1)});
  }
  if (found.empty()) return false;
  const Candidate& c = found[rnd() % found.size()];
  site.leaveAt = c.at;
  site.away = c.back;
  site.then = c.then;
  // Back to the first bend and 100 m past it: turning at 2600 m with that bend at 1700 m makes
  // 1000 m.
  site.ownStretch = c.at - c.first + 100.0;
  site.where = "turn round at " + Where(route.line.At(c.at)) + ", " + std::to_string(static_cast<int>(c.at)) +
               " m along the route, " + std::to_string(c.bends) + " hairpin bends back over " +
               std::to_string(static_cast<int>(c.at - c.first)) + " m";
  return true;
}

// Draws the details only some kinds need, once the place is settled, and appends them to
// site.where; called once for a site.
void DriveSites::DrawBeyond(std::mt19937& rnd, Site& site) const {
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rnd); };
  switch (site.kind) {
    case Kind::BackOnRoute:
      // Junctions accepts only edges of 60 m or more for this kind, so the upper bound is at least
      // 40 and the range cannot turn over. An edge of 100 m gives 30 to 80 m.
      site.ownStretch = uniform(30.0, std::min(150.0, graph_.Length(site.away.edge) - 20.0));
      site.where += ", turning back after " + std::to_string(static_cast<int>(site.ownStretch)) + " m";
      break;
    case Kind::QueueStop:
      site.stopAfter = uniform(20.0, 80.0);
      site.stopSeconds = std::uniform_int_distribution<int>(15, 60)(rnd);
      site.where += ", a queue " + std::to_string(static_cast<int>(site.stopAfter)) + " m on, " +
                    std::to_string(site.stopSeconds) + " s";
      break;
    case Kind::FixGap:
      site.gapBefore = uniform(0.0, 40.0);
      site.gapSeconds = std::uniform_int_distribution<int>(5, 20)(rnd);
      site.where += ", no fix from " + std::to_string(static_cast<int>(site.gapBefore)) + " m before for " +
                    std::to_string(site.gapSeconds) + " s";
      break;
    default:
      break;
  }
}

// Draws pairs of ends until a route between them offers a place for the kind. All random choices
// come from one generator in a fixed order, so the seed decides the site; an added or moved draw
// changes everything drawn after it. On false the site is not fit to drive.
bool DriveSites::Find(Kind kind, int index, uint32_t seed, Site& site, std::string& error) {
  std::mt19937 rnd(seed);
  site = Site();
  site.kind = kind;
  site.index = index;
  site.seed = seed;
  // The noise settings are drawn before any route, so they depend on the seed alone and not on how
  // many tries the search takes.
  site.sigma = std::uniform_real_distribution<double>(3.0, 8.0)(rnd);
  static const double kCorrelations[] = {0.0, 10.0, 30.0};
  site.correlation = kCorrelations[rnd() % 3];
  // Drawing a pair costs nothing: only the routes made count as tries.
  for (int tries = 0, draws = 0; tries < kTries && draws < 100000; ++draws) {
    const size_t o = rnd() % middles_.size(), d = rnd() % middles_.size();
    const double span = Metres(middles_[o], middles_[d]);
    if (span < kSpanMin || span > kSpanMax) continue;
    // Few routes pass hairpin bends: one end of them lies near some.
    if (kind == Kind::Hairpins && std::none_of(hairpins_.begin(), hairpins_.end(), [&](const Pt& h) {
          return Metres(h, middles_[o]) < kHairpinsNear || Metres(h, middles_[d]) < kHairpinsNear;
        }))
      continue;
    ++tries;
    // A new navigator for each try. The language is fixed, as the site found is shared by the runs
    // in all languages.
    NaviRun navi(graph_, kChinese);
    std::string why;
    if (!navi.Start(middles_[o], middles_[d], why)) continue;
    const RouteShape& route = navi.Route(0);
    // Under 1200 m no point lies both 400 m from the start and 800 m from the end.
    if (route.Length() < kLeaveFrom + kLeaveBefore) continue;
    bool ok = false;
    switch (kind) {
      case Kind::MissedExit:
        ok = RoundaboutExit(route, rnd, site);
        break;
      case Kind::UTurn:
        ok = TurnRound(route, rnd, site);
        break;
      case Kind::WrongWayStart:
        ok = WrongWay(route, site);
        break;
      case Kind::Hairpins:
        ok = PastHairpins(route, rnd, site);
        break;
      default:
        ok = Junctions(kind, route, rnd, site);
        break;
    }
    if (!ok) continue;
    site.origin = middles_[o];
    site.dest = middles_[d];
    site.routeLength = route.Length();
    double fraction = 0;
    // The destination's road is looked up at the point where the route really ends, which need not
    // be the middle drawn above.
    site.destRoad = graph_.NearestRoad(route.line.Points().back(), fraction, 5.0);
    site.destFraction = fraction;
    if (site.destRoad < 0) continue;
    DrawBeyond(rnd, site);
    return true;
  }
  // Also reached when the draws run out first, so fewer routes than the number named may have been
  // made.
  error = std::string("no site for a drive of kind ") + KindName(kind) + " in " + std::to_string(kTries) +
          " routes";
  return false;
}

}  // namespace drivematrix
