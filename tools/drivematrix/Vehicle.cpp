/*
 * Vehicle.cpp — see Vehicle.h.
 */
#include "Vehicle.h"

#include <algorithm>
#include <cmath>

namespace drivematrix {

namespace {

// Second() takes ten of these steps, so a change here needs its loop count changed too.
constexpr double kStep = 0.1;
// Braking from the top speed takes 272 m: nothing farther ahead matters.
constexpr double kLookAhead = 300.0;

}  // namespace

constexpr double Vehicle::kClassSpeed[16];

Vehicle::Vehicle(const Pt& at, double course) : at_(at), course_(course) { trail_.Append(at); }

const Vehicle::Piece& Vehicle::Current() const {
  static const Piece none;
  if (plan_.Empty()) return none;
  return pieces_[std::min(plan_.PieceAt(s_), pieces_.size() - 1)];
}

void Vehicle::AppendPlan(const Polyline& line, const std::vector<Piece>& pieces) {
  const std::vector<Pt>& pts = line.Points();
  for (size_t i = 1; i < pts.size(); ++i) {
    const size_t before = plan_.Size();
    plan_.Append(pts[i]);
    // A record goes in only when the plan grew, so pieces_ stays one per piece; a short list
    // repeats its last record.
    if (plan_.Size() > before)
      pieces_.push_back(pieces.empty() ? Piece() : pieces[std::min(i - 1, pieces.size() - 1)]);
  }
}

void Vehicle::SetPlan(const Polyline& line, const std::vector<Piece>& pieces, bool stops) {
  // Position() reads the old plan, so this must come before plan_ and s_ are reset. Speed,
  // odometer and a pending stop carry over.
  at_ = Position();
  trail_.Append(at_);
  plan_ = Polyline();
  pieces_.clear();
  plan_.Append(at_);
  AppendPlan(line, pieces);
  stops_ = stops;
  s_ = 0;
  passed_ = 0;
}

void Vehicle::Extend(const Polyline& line, const std::vector<Piece>& pieces, bool stops) {
  if (plan_.Empty()) {
    SetPlan(line, pieces, stops);
    return;
  }
  AppendPlan(line, pieces);
  stops_ = stops;
}

double Vehicle::Limit(size_t vertex) const {
  const std::vector<Pt>& pts = plan_.Points();
  if (vertex + 1 >= pts.size()) return stops_ ? 0.0 : kClassSpeed[pieces_.back().cls & 15];
  if (vertex == 0) return kClassSpeed[pieces_[0].cls & 15];
  double v = std::min(kClassSpeed[pieces_[vertex - 1].cls & 15], kClassSpeed[pieces_[vertex].cls & 15]);
  const double angle =
      std::fabs(TurnBetween(Bearing(pts[vertex - 1], pts[vertex]), Bearing(pts[vertex], pts[vertex + 1])));
  // A right angle from class 4 (18 m/s) into class 6 (13 m/s) gives 13 × (1 − 90/120) = 3.25 m/s.
  // Beyond 120 degrees the factor is negative and kSlowestTurn takes over.
  if (angle > 8.0) v = std::max(kSlowestTurn, v * (1.0 - angle / 120.0));
  // A curve drawn in many small angles (a roundabout's ring) is driven no
  // faster than its radius allows a car: the radius from the angle over
  // the longer of the two pieces at the vertex.
  if (angle > 1.0) {
    const double piece = std::max(plan_.Along(vertex) - plan_.Along(vertex - 1),
                                  plan_.Along(vertex + 1) - plan_.Along(vertex));
    const double radius = piece / (angle * M_PI / 180.0);
    // Pieces of 10 m meeting at 15 degrees make a radius of 38 m, so at most about 10.7 m/s.
    v = std::min(v, std::max(kSlowestTurn, std::sqrt(kSideways * radius)));
  }
  return v;
}

double Vehicle::Target() const {
  const size_t piece = plan_.PieceAt(s_);
  double target = kClassSpeed[pieces_[std::min(piece, pieces_.size() - 1)].cls & 15];
  // Each vertex ahead allows the speed from which kBrake still reaches its limit: 3.25 m/s at 30 m
  // ahead allows √(10.6 + 120) ≈ 11.4 m/s now.
  for (size_t j = piece + 1; j < plan_.Size() && plan_.Along(j) - s_ <= kLookAhead; ++j)
    target = std::min(target,
                      std::sqrt(std::pow(Limit(j), 2) + 2.0 * kBrake * std::max(0.0, plan_.Along(j) - s_)));
  if (stopAt_ >= 0) target = std::min(target, std::sqrt(2.0 * kBrake * std::max(0.0, stopAt_ - odometer_)));
  return target;
}

void Vehicle::Second() {
  if (stand_ > 0) {
    --stand_;
    v_ = 0;
    return;
  }
  for (int step = 0; step < 10; ++step) {
    if (plan_.Empty() || Ahead() <= 0.0) {
      // At the end of a plan that does not stop, the car waits but keeps its speed for the next
      // plan or extension.
      if (stops_ || plan_.Empty()) v_ = 0;
      break;
    }
    // Only speeding up is capped here; the braking rate comes from the curve in Target().
    v_ = std::max(std::min(Target(), v_ + kAccelerate * kStep),
                  0.3);  // creep on rather than stall short of a stop
    double move = v_ * kStep;
    bool queue = false;
    if (move >= Ahead()) {
      move = Ahead();
      if (stops_) v_ = 0;
    }
    // Tested after the cut to the plan's end, so the nearer of the two ends the move; a stop
    // already passed gives a move of 0.
    if (stopAt_ >= 0 && odometer_ + move >= stopAt_) {
      move = std::max(0.0, stopAt_ - odometer_);
      queue = true;
    }
    s_ += move;
    odometer_ += move;
    // The 1e-6 m keeps the lookup inside the last piece at the plan's end, so that point piece + 1
    // exists.
    const size_t piece = plan_.PieceAt(std::min(s_, plan_.Length() - 1e-6));
    course_ = Bearing(plan_.Points()[piece], plan_.Points()[piece + 1]);
    while (passed_ + 1 < plan_.Size() && plan_.Along(passed_ + 1) <= s_)
      trail_.Append(plan_.Points()[++passed_]);
    if (queue) {
      v_ = 0;
      // For stopFor_ = 5 this leaves 4 further seconds; clearing stopAt_ lets the car drive off
      // afterwards.
      stand_ = std::max(0, stopFor_ - 1);  // this second is one of them
      stopAt_ = -1;
      break;
    }
  }
}

}  // namespace drivematrix
