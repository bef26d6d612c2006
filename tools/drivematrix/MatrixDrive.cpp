/*
 * MatrixDrive.cpp — see MatrixDrive.h.
 */
#include "MatrixDrive.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "CGeoPt.h"
#include "Receiver.h"
#include "Vehicle.h"
#include "platform/Cp936.h"

namespace drivematrix {

namespace {

// The driver answers what the header showed this many seconds before.
constexpr int kReaction = 2;
// An ignoring driver drives on by himself for this far after leaving a route.
constexpr double kIgnoreMetres = 300.0;
// The car's own way is planned at least this far ahead.
constexpr double kOwnAhead = 400.0;
// The fix the route of a start after standing is set from.
constexpr int kRouteSetAt = 4;
// A car that stood this long at the end of the route it followed is done.
constexpr int kStoodAtEnd = 30;

// A piece of a polyline with its piece records, from `from` to `to` metres.
void Cut(const Polyline& line, const std::vector<Vehicle::Piece>& pieces, double from, double to,
         Polyline& out, std::vector<Vehicle::Piece>& outPieces) {
  out = Polyline();
  outPieces.clear();
  if (line.Empty()) return;
  to = std::min(to, line.Length());
  out.Append(line.At(from));
  for (size_t i = line.PieceAt(from) + 1; i < line.Size() && line.Along(i) < to; ++i) {
    const size_t before = out.Size();
    out.Append(line.Points()[i]);
    if (out.Size() > before) outPieces.push_back(pieces[i - 1]);
  }
  const size_t before = out.Size();
  out.Append(line.At(to));
  if (out.Size() > before) outPieces.push_back(pieces[std::min(line.PieceAt(to), pieces.size() - 1)]);
}

// The plan being built: a polyline and its pieces.
struct PlanBuilder {
  Polyline line;
  std::vector<Vehicle::Piece> pieces;
  void Add(const Polyline& more, const std::vector<Vehicle::Piece>& morePieces) {
    const std::vector<Pt>& pts = more.Points();
    for (size_t i = 0; i < pts.size(); ++i) {
      const size_t before = line.Size();
      line.Append(pts[i]);
      if (line.Size() > before && line.Size() > 1)
        pieces.push_back(i > 0 ? morePieces[std::min(i - 1, morePieces.size() - 1)] : morePieces.front());
    }
  }
};

const char* StatusName(int status) {
  static const char* const names[] = {"-",          "off route", "no road", "calculating",
                                      "off course", "failed",    "arrived", "other"};
  static_assert(sizeof names / sizeof names[0] == Screen::kOther + 1, "a name for every status");
  return status >= 0 && status <= Screen::kOther ? names[status] : "?";
}

// The state of one drive's loop.
class Loop {
 public:
  Loop(const RoadGraph& graph, const DriveSites& sites, DriveRecord& rec, NaviRun& navi)
      : graph_(graph), sites_(sites), rec_(rec), navi_(navi) {}

  // The pieces of an edge of the car's own way.
  void AddEdge(PlanBuilder& plan, int edge, double from) {
    Vehicle::Piece piece;
    piece.cls = std::min(graph_.GetRoad(RoadGraph::RoadOf(edge)).cls, 15);
    piece.edge = edge;
    const Polyline shape = graph_.Shape(edge, from, graph_.Length(edge));
    plan.Add(shape, std::vector<Vehicle::Piece>(std::max<size_t>(shape.Size(), 2) - 1, piece));
    ownEdge_ = edge;
  }
  // Extends a plan that ends on the car's own way.
  void ExtendOwnWay(Vehicle& car) {
    if (!ownTail_) return;
    for (int guard = 0; car.Ahead() < kOwnAhead && guard < 50; ++guard) {
      int n = graph_.StraightOn(ownEdge_);
      // The random driver's draw among the roads on that lead on 300 m
      // straight on: he keeps out of dead ends and roads with no way out,
      // as the sites' own ways do.  Up to 100 m past the place he left the
      // route he keeps to the way that site was checked to leave it by.
      const double leftAt = pending_ >= 0             ? car.Odometer() + pending_ - car.PlanAt()
                            : rec_.deviations.empty() ? 0.0
                                                      : rec_.deviations.back().odometer;
      if (rec_.driver == Driver::Random && car.Odometer() + car.Ahead() >= leftAt + 100.0) {
        std::vector<int> open;
        for (int e : graph_.Next(ownEdge_))
          if (sites_.ClearAhead(RoadGraph::Place{e, 0.0, 0.0}, 300.0)) open.push_back(e);
        if (!open.empty()) n = open[draws_() % open.size()];
      }
      // Round the ring, while he keeps to a roundabout.
      if (keepRing_ && Ring(ownEdge_))
        for (int next : graph_.Next(ownEdge_))
          if (Ring(next)) n = next;
      PlanBuilder more;
      more.line.Append(graph_.PointAt(ownEdge_, graph_.Length(ownEdge_)));
      AddEdge(more, n < 0 ? RoadGraph::Reverse(ownEdge_) : n, 0.0);
      car.Extend(more.line, more.pieces, false);
    }
  }
  // The plan from the car on `shape` from `along` to its end.
  void Follow(Vehicle& car, const RouteShape& shape, double along, int t) {
    Polyline line;
    std::vector<Vehicle::Piece> pieces;
    shape.Rest(along, line, pieces);
    if (line.Empty()) return;
    car.SetPlan(line, pieces, true);
    ownTail_ = false;
    Followed(car, shape.generation, t);
  }
  void Followed(Vehicle& car, int generation, int t) {
    following_ = true;
    followGen_ = generation;
    Deviation& dev = rec_.deviations.back();
    if (dev.followFrom < 0) {
      dev.followFrom = t;
      dev.ownMetres = car.Odometer() - dev.odometer;
    }
  }
  // Turns round to reach the route back along the way the car came: the
  // route's nearest point behind the car on that way.
  // `told`: the header told him to (else he turns back by himself).
  bool TurnRoundTo(Vehicle& car, const RouteShape& shape, int t, bool told = true) {
    const Polyline& trail = car.Trail();
    Polyline back;
    back.Append(car.Position());
    for (size_t i = trail.Size(); i-- > 0 && back.Length() < 500.0;) back.Append(trail.Points()[i]);
    if (back.Empty()) return false;
    double bestBack = 1e18, bestAlong = -1;
    for (size_t k = 0; k < shape.line.Size(); ++k) {
      const Polyline::Foot foot = back.Project(shape.line.Points()[k]);
      if (foot.off <= 5.0 && foot.along < bestBack) bestBack = foot.along, bestAlong = shape.line.Along(k);
    }
    if (bestAlong < 0) return false;
    // Brake to a stop on the way ahead, turn there, and come back.
    const double v = car.Speed();
    const double stop = std::min(
        car.Ahead(),
        std::max(2.0, (v * v - Vehicle::kSlowestTurn * Vehicle::kSlowestTurn) / (2.0 * Vehicle::kBrake)) +
            1.0);
    PlanBuilder plan;
    Polyline ahead;
    std::vector<Vehicle::Piece> aheadPieces;
    Cut(car.Plan(), car.Pieces(), car.PlanAt(), car.PlanAt() + stop, ahead, aheadPieces);
    Vehicle::Piece own;
    own.cls = car.Current().cls;
    plan.Add(ahead, aheadPieces.empty() ? std::vector<Vehicle::Piece>{own} : aheadPieces);
    Polyline reversed;
    for (size_t i = ahead.Size(); i-- > 0;) reversed.Append(ahead.Points()[i]);
    plan.Add(reversed, std::vector<Vehicle::Piece>(std::max<size_t>(reversed.Size(), 2) - 1, own));
    Polyline behind;
    std::vector<Vehicle::Piece> behindPieces;
    Cut(back, std::vector<Vehicle::Piece>(std::max<size_t>(back.Size(), 2) - 1, own), 0.0, bestBack, behind,
        behindPieces);
    plan.Add(behind, behindPieces.empty() ? std::vector<Vehicle::Piece>{own} : behindPieces);
    Polyline rest;
    std::vector<Vehicle::Piece> restPieces;
    shape.Rest(bestAlong, rest, restPieces);
    if (!restPieces.empty()) plan.Add(rest, restPieces);
    if (plan.line.Empty()) return false;
    car.SetPlan(plan.line, plan.pieces, true);
    ownTail_ = false;
    if (told) Followed(car, shape.generation, t);
    return true;
  }
  // The second wrong turn of its kind: at the first junction of the route
  // now followed (30 m to 1.5 km ahead) with another road to take.
  void SecondWrongTurn(Vehicle& car, const RouteShape& shape, double along) {
    if (rec_.site.kind != Kind::TwoWrongTurns || rec_.deviations.size() != 1 || secondPlanned_) return;
    for (size_t k = 0; k + 1 < shape.legs.size(); ++k) {
      const int a = shape.legs[k].edge, b = shape.legs[k + 1].edge;
      const double at = shape.legs[k].to;
      if (at < along + 30.0 || a < 0 || b < 0 || a == b) continue;
      if (at > along + 1500.0) break;
      if (graph_.ExitNode(a) != graph_.EntryNode(b)) continue;
      for (int alt : graph_.Next(a)) {
        const double turn = std::fabs(graph_.Turn(a, alt));
        const RoadGraph::Place from{alt, 0.0, 0.0};
        if (alt == b || graph_.GetRoad(RoadGraph::RoadOf(alt)).ring || turn < 30.0 || turn > 150.0) continue;
        if (!sites_.ClearAhead(from, 300.0) || !sites_.Leaves(from, shape)) continue;
        PlanBuilder plan;
        Polyline part;
        std::vector<Vehicle::Piece> partPieces;
        Cut(shape.line, shape.pieces, along, at, part, partPieces);
        plan.Add(part, partPieces);
        AddEdge(plan, alt, 0.0);
        car.SetPlan(plan.line, plan.pieces, false);
        ownTail_ = true;
        pending_ = part.Length();
        pendingPlace_ = from;
        secondPlanned_ = true;
        return;
      }
    }
  }

  int Run(Vehicle& car, Receiver& rx, const Pt& destPoint, int limit, FILE* trace);
  // Whether the driver, off the route since deviation `dev`, still drives
  // by himself whatever the header shows.
  bool OnHisOwn(const Vehicle& car, const Deviation& dev) const;
  void Trace(FILE* trace, const DriveSecond& second, const Vehicle& car);

  bool Ring(int edge) const { return graph_.GetRoad(RoadGraph::RoadOf(edge)).ring; }

  std::mt19937 draws_;  // the random driver's roads
  bool ownTail_ = false;
  int ownEdge_ = -1;
  bool keepRing_ = false;  // driving on by himself, he goes on round a roundabout
  double pending_ = -1;    // plan metres of the next place the car leaves its route
  RoadGraph::Place pendingPlace_;
  bool secondPlanned_ = false;
  bool following_ = false;
  int followGen_ = -1;
  int lastEdge_ = -1;     // the car's last known edge
  int gapFrom_ = -1;      // the second the receiver's gap starts
  bool backing_ = false;  // turned back by himself, not yet on the route he left

 private:
  const RoadGraph& graph_;
  const DriveSites& sites_;
  DriveRecord& rec_;
  NaviRun& navi_;
};

bool Loop::OnHisOwn(const Vehicle& car, const Deviation& dev) const {
  const double driven = car.Odometer() - dev.odometer;
  if (backing_) return true;
  if (OwnStretch(rec_.site.kind) && rec_.deviations.size() == 1 && driven < rec_.site.ownStretch) return true;
  return rec_.driver != Driver::Follow && dev.followFrom < 0 && driven < kIgnoreMetres;
}

int Loop::Run(Vehicle& car, Receiver& rx, const Pt& destPoint, int limit, FILE* trace) {
  const Site& site = rec_.site;
  bool started = site.kind != Kind::WrongWayStart;
  int stood = 0;
  for (int t = 0; t <= limit; ++t) {
    if (t > 0) car.Second();
    const int generationBefore = rec_.seconds.empty() ? -1 : rec_.seconds.back().screen.generation;
    // The receiver's gap starts this far before the place the car leaves.
    if (site.gapSeconds > 0 && gapFrom_ < 0 && pending_ >= 0 && car.PlanAt() >= pending_ - site.gapBefore)
      gapFrom_ = t;
    if (pending_ >= 0 && car.PlanAt() >= pending_ - 1e-6 &&
        (site.kind != Kind::WrongWayStart || car.Speed() > 0)) {
      Deviation dev;
      dev.second = t;
      dev.odometer = car.Odometer() - (car.PlanAt() - pending_);
      dev.place = pendingPlace_;
      dev.generation = generationBefore;
      rec_.deviations.push_back(dev);
      pending_ = -1;
      following_ = false;
      followGen_ = -1;
      if (site.stopAfter >= 0 && rec_.deviations.size() == 1)
        car.StopAt(dev.odometer + site.stopAfter, site.stopSeconds);
    }
    GPSInfo fix{};
    DriveSecond second;
    second.t = t;
    second.truth = car.Position();
    second.speed = car.Speed();
    second.course = car.Course();
    second.odometer = car.Odometer();
    second.route = car.Current().route;
    // The node passed where the car could have taken another road (not the
    // road itself back: a turn round in the middle of it).
    second.edge = car.Current().edge;
    if (second.edge >= 0 && lastEdge_ >= 0 && second.edge != lastEdge_ &&
        second.edge != RoadGraph::Reverse(lastEdge_) && graph_.Next(lastEdge_).size() > 1) {
      second.junction = true;
      second.junctionAt = graph_.NodePosition(graph_.ExitNode(lastEdge_));
    }
    const bool gap = gapFrom_ >= 0 && t < gapFrom_ + site.gapSeconds;
    const bool fixed = !gap && rx.Fix(t, car.Position(), car.Speed(), car.Course(), fix);
    if (fixed && !started && t >= kRouteSetAt) {
      CGeoPt at;
      at.SetGpsPos(fix.latitude, fix.longitude, true);
      const sde::ST_GEO_PTXY p = at.GetPoint();
      if (!navi_.Start(Pt{static_cast<double>(p.x), static_cast<double>(p.y)}, site.dest, rec_.error))
        return t;
      started = true;
    }
    if (started) {
      std::string error;
      second.screen = navi_.Feed(t, fixed ? &fix : nullptr, error);
      if (!error.empty() && rec_.error.empty()) rec_.error = error + " at " + std::to_string(t) + " s";
    }
    second.started = started;
    second.following = following_;
    second.deviations = static_cast<int>(rec_.deviations.size());
    rec_.seconds.push_back(second);
    if (trace) Trace(trace, second, car);
    if (second.edge >= 0) lastEdge_ = second.edge;
    if (second.screen.arrived) {
      rec_.arrived = true;
      rec_.arrival = t;
      rec_.arrivalOff = Metres(car.Position(), destPoint);
      return t;
    }
    // The driver, once off the route.
    if (pending_ < 0 && !rec_.deviations.empty() && t >= kReaction) {
      Deviation& dev = rec_.deviations.back();
      // One who turns back by himself does so once he drove his stretch, and
      // is back once he drives the route he left.
      if (site.kind == Kind::BackOnRoute && dev.turnedBack < 0 && rec_.deviations.size() == 1 &&
          car.Odometer() - dev.odometer >= site.ownStretch &&
          TurnRoundTo(car, navi_.Route(dev.generation), t, false)) {
        dev.turnedBack = t;
        backing_ = true;
      }
      if (backing_ && car.Current().route == dev.generation) backing_ = false;
      const bool ownWay = OnHisOwn(car, dev);
      const DriveSecond& seen = rec_.seconds[t - kReaction];
      const int g = seen.screen.generation;
      // Just past the place it left, the car is still beside the route it
      // left: that route is joined again only once the car came back to it.
      const bool justLeft = g == dev.generation && car.Odometer() - dev.odometer < 50.0;
      if (!ownWay && !justLeft && seen.started && g >= 0 && (!following_ || g != followGen_)) {
        const RouteShape& shape = navi_.Route(g);
        const double join = shape.Join(car.Position(), car.Course());
        if (join >= 0)
          Follow(car, shape, join, t);
        else if (seen.screen.UTurn() || shape.firstUTurn)
          TurnRoundTo(car, shape, t);
      }
      if (following_ && rec_.site.kind == Kind::TwoWrongTurns && rec_.deviations.size() == 1 &&
          !secondPlanned_) {
        const RouteShape& shape = navi_.Route(followGen_);
        const double join = shape.Join(car.Position(), car.Course());
        if (join >= 0) SecondWrongTurn(car, shape, join);
      }
    }
    ExtendOwnWay(car);
    stood = car.Stopped() ? stood + 1 : 0;
    if (stood > kStoodAtEnd) return t;
  }
  return limit;
}

void Loop::Trace(FILE* trace, const DriveSecond& second, const Vehicle& car) {
  const Screen& s = second.screen;
  // Whether the car is on the route on screen, and on which edge of the
  // road graph: what the header shows read against where the car is.
  const char* on = s.generation < 0                                             ? "  "
                   : navi_.Route(s.generation).On(car.Position(), car.Course()) ? "on"
                                                                                : "--";
  std::string eta = s.timeToGo >= 0 ? std::to_string(s.timeToGo) + " s" : "-";
  std::fprintf(
      trace, "%4d %5.1f km/h %6.0f m %s %-11s %s%-8s route %2d%s %s%s dev %d  e%-5d %.0f,%.0f  eta %s  %s\n",
      second.t, second.speed * 3.6, second.odometer, s.fix ? "  " : "nf", StatusName(s.status),
      s.turn ? "turn " : "      ", platform::WideToUtf8(s.distance).c_str(), s.generation,
      s.routes ? " new" : "    ", on, following_ ? " following" : "          ", second.deviations,
      second.edge, second.truth.x, second.truth.y, eta.c_str(), platform::WideToUtf8(s.words).c_str());
  for (const std::wstring& said : s.spoken)
    std::fprintf(trace, "     said: %s\n", platform::WideToUtf8(said).c_str());
  // At each junction passed, the ways the car could have taken there
  // and how much each turns.
  if (second.junction) {
    std::fprintf(trace, "     junction: e%d ->", lastEdge_);
    for (int n : graph_.Next(lastEdge_))
      std::fprintf(trace, " e%d %+.0f%s", n, graph_.Turn(lastEdge_, n), n == second.edge ? "*" : "");
    std::fprintf(trace, "\n");
  }
  // A new route: its length, the edges it sets out on and where its
  // first manoeuvres lie along it.
  if (s.generation >= 0 && s.generation + 1 == navi_.Generations() &&
      (rec_.seconds.size() < 2 || rec_.seconds[rec_.seconds.size() - 2].screen.generation != s.generation)) {
    const RouteShape& r = navi_.Route(s.generation);
    std::fprintf(trace, "     route %d from %.0f,%.0f: %.0f m%s, edges", s.generation, r.line.Points()[0].x,
                 r.line.Points()[0].y, r.Length(), r.firstUTurn ? ", a U-turn first" : "");
    for (size_t k = 0; k < r.legs.size() && k < 6; ++k) std::fprintf(trace, " e%d", r.legs[k].edge);
    std::fprintf(trace, ", manoeuvres at");
    for (size_t k = 0; k < r.manoeuvres.size() && k < 4; ++k) std::fprintf(trace, " %.0f", r.manoeuvres[k]);
    std::fprintf(trace, " m\n");
  }
}

}  // namespace

std::string DriveRecord::Name() const {
  return std::string(KindName(site.kind)) + "-" + std::to_string(site.index) + " " + DriverName(driver) +
         " " + language.name;
}

DriveRecord MatrixDrive::Run(const Site& site, Driver driver, const Language& language, FILE* trace) {
  DriveRecord rec;
  rec.site = site;
  rec.driver = driver;
  rec.language = language;
  Pace pace = pace_;
  pace.seed = site.seed;
  NaviRun navi(graph_, language, pace);
  Loop loop(graph_, sites_, rec, navi);
  loop.draws_.seed(site.seed * 2654435761u + static_cast<uint32_t>(driver));
  const RoadGraph::Road& destRoad = graph_.GetRoad(site.destRoad);
  const Pt destPoint = destRoad.shape.At(site.destFraction * destRoad.shape.Length());
  PlanBuilder plan;
  Pt start;
  double course = 0;
  if (site.kind != Kind::WrongWayStart) {
    if (!navi.Start(site.origin, site.dest, rec.error)) return rec;
    const RouteShape& first = navi.Route(0);
    if (std::fabs(first.Length() - site.routeLength) > 1.0) {
      rec.error = "the first route is not the site's (" + std::to_string(first.Length()) + " m against " +
                  std::to_string(site.routeLength) + " m)";
      return rec;
    }
    start = first.line.At(0.0);
    course = first.line.BearingAt(0.0);
    Polyline part;
    std::vector<Vehicle::Piece> pieces;
    Cut(first.line, first.pieces, 0.0, site.leaveAt, part, pieces);
    plan.Add(part, pieces);
    loop.following_ = true;
    loop.followGen_ = 0;
  } else {
    start = graph_.PointAt(site.away.edge, site.away.s);
    course = std::fmod(graph_.BearingAt(site.away.edge, site.away.s) + 180.0, 360.0);
  }
  loop.AddEdge(plan, site.away.edge, site.away.s);
  // Past the roundabout's exit the following driver goes on round the ring
  // until a route shows (a route from the ring can still be taken); the
  // others leave by the next road out.
  loop.keepRing_ = site.kind == Kind::MissedExit && driver == Driver::Follow;
  if (!loop.keepRing_)
    for (int e : site.then) loop.AddEdge(plan, e, 0.0);
  Vehicle car(start, course);
  car.SetPlan(plan.line, plan.pieces, false);
  car.Stand(site.stand);
  loop.ownTail_ = true;
  loop.pending_ = site.kind == Kind::WrongWayStart ? 0.0 : site.leaveAt;
  loop.pendingPlace_ = site.away;
  loop.ExtendOwnWay(car);
  Receiver rx(site.seed, site.sigma, site.correlation);
  const int limit = site.stand + 600 + static_cast<int>(3.0 * site.routeLength / 10.0);
  loop.Run(car, rx, destPoint, limit, trace);
  for (int g = 0; g < navi.Generations(); ++g) rec.routes.push_back(navi.Route(g));
  // From where the car left, on the way it took or turning round there.
  if (!rec.deviations.empty()) {
    const RoadGraph::Place& at = rec.deviations.front().place;
    const RoadGraph::Place back{RoadGraph::Reverse(at.edge), graph_.Length(at.edge) - at.s, 0.0};
    const double on = graph_.Shortest(at, site.destRoad, site.destFraction);
    const double round =
        graph_.Drivable(back.edge) ? graph_.Shortest(back, site.destRoad, site.destFraction) : -1.0;
    rec.shortest = on < 0 ? round : round < 0 ? on : std::min(on, round);
  }
  return rec;
}

}  // namespace drivematrix
