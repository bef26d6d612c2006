/*
 * Vehicle.h — the drive matrix's car: it drives along a plan (a polyline
 * starting where it is, each piece with its road class, graph edge and
 * the route it belongs to) that the driver may replace at any moment, as
 * tools/drivesim's drive mode drives its path: speeds by road class,
 * turns sharper than 8 degrees taken at (1 − angle / 120) of the slower
 * piece's speed and never below 2.5 m/s (a turn round included), curves
 * no faster than 3 m/s² sideways (drivesim drives only long straight
 * pieces so), braking
 * 2 m/s² to what lies ahead, accelerating 1.5 m/s², in steps of 0.1 s.
 * A plan that ends at the destination ends in a standstill there; a stop
 * set on the odometer (a queue) is braked for the same way, whatever plan
 * the car drives then.
 *
 * Units: metres, m/s, degrees.  Threads: one thread.
 */
#ifndef TOOLS_DRIVEMATRIX_VEHICLE_H
#define TOOLS_DRIVEMATRIX_VEHICLE_H

#include <vector>

#include "Geometry.h"

namespace drivematrix {

class Vehicle {
 public:
  // What a piece of the plan is: its road class, the graph edge it lies on
  // (−1: not known) and the route it follows (−1: the driver's own way).
  struct Piece {
    int cls = 6;
    int edge = -1;
    int route = -1;
  };
  // Metres a second by road class (0 the fastest), as drivesim drives.
  static constexpr double kClassSpeed[16] = {33, 27, 24, 21, 18, 15, 13, 11, 9, 7, 6, 5, 5, 5, 5, 5};
  static constexpr double kBrake = 2.0, kAccelerate = 1.5, kSlowestTurn = 2.5;
  // The sideways acceleration (m/s²) a curve is driven at, at most.
  static constexpr double kSideways = 3.0;

  explicit Vehicle(const Pt& at, double course = 0.0);

  /* Replaces the plan: `line` starts where the car is (its first point is
   * taken as the car's position), one piece record a piece; `stops`: the
   * plan's end is where the car stops for good. */
  void SetPlan(const Polyline& line, const std::vector<Piece>& pieces, bool stops);
  /* Extends the plan by `line` (its first point is the plan's end). */
  void Extend(const Polyline& line, const std::vector<Piece>& pieces, bool stops);
  /* Stands still for the next `seconds` seconds. */
  void Stand(int seconds) { stand_ = seconds; }
  /* Stops where the odometer reads `odometer` metres and stands there for
   * `seconds` seconds. */
  void StopAt(double odometer, int seconds) {
    stopAt_ = odometer;
    stopFor_ = seconds;
  }
  /* Drives one second. */
  void Second();

  Pt Position() const { return plan_.Empty() ? at_ : plan_.At(s_); }
  double Speed() const { return v_; }
  double Course() const { return course_; }
  double Odometer() const { return odometer_; }
  /* Metres of the plan still ahead. */
  double Ahead() const { return plan_.Empty() ? 0.0 : plan_.Length() - s_; }
  bool Stopped() const { return stops_ && Ahead() < 0.01 && v_ == 0.0; }
  bool Standing() const { return stand_ > 0; }
  const Piece& Current() const;
  /* The plan and the car's place on it. */
  const Polyline& Plan() const { return plan_; }
  const std::vector<Piece>& Pieces() const { return pieces_; }
  double PlanAt() const { return s_; }
  /* The way driven so far (the plan's points passed and where each plan
   * was replaced). */
  const Polyline& Trail() const { return trail_; }

 private:
  /* Appends the line after its first point (where the plan ends), its
   * pieces with it. */
  void AppendPlan(const Polyline& line, const std::vector<Piece>& pieces);
  double Target() const;
  double Limit(size_t vertex) const;

  Pt at_;
  Polyline plan_;
  std::vector<Piece> pieces_;
  bool stops_ = false;
  double s_ = 0, v_ = 0, course_ = 0, odometer_ = 0;
  int stand_ = 0;
  double stopAt_ = -1;
  int stopFor_ = 0;
  size_t passed_ = 0;  // plan vertices up to this one are on the trail
  Polyline trail_;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_VEHICLE_H
