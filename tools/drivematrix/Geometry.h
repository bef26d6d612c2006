/*
 * Geometry.h — the drive matrix's plane geometry: points in map units
 * (longitude and latitude times 100,000, kept as doubles so a vehicle can
 * stand between two units), distances and bearings on the navigation's
 * sphere (one arc minute is 1852 m, as tools/drivesim takes it), and a
 * polyline measured along its length.
 *
 * Units: metres, degrees clockwise from north in [0, 360).
 */
#ifndef TOOLS_DRIVEMATRIX_GEOMETRY_H
#define TOOLS_DRIVEMATRIX_GEOMETRY_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace drivematrix {

struct Pt {
  double x = 0, y = 0;
};

// Metres of one map unit northwards.
constexpr double kMetresPerUnit = 1852.0 * 60.0 / 1e5;

inline double Metres(const Pt& a, const Pt& b) {
  const double kx = kMetresPerUnit * std::cos((a.y + b.y) * 0.5e-5 * M_PI / 180.0);
  return std::hypot((b.x - a.x) * kx, (b.y - a.y) * kMetresPerUnit);
}

inline double Bearing(const Pt& a, const Pt& b) {
  const double kx = std::cos((a.y + b.y) * 0.5e-5 * M_PI / 180.0);
  const double d = std::atan2((b.x - a.x) * kx, b.y - a.y) * 180.0 / M_PI;
  return d < 0 ? d + 360.0 : d;
}

// Signed degrees (−180, 180] from bearing `from` to bearing `to`: positive
// turns right.
inline double TurnBetween(double from, double to) {
  double d = std::fmod(to - from + 540.0, 360.0) - 180.0;
  return d <= -180.0 ? d + 360.0 : d;
}

// The point `metres` from `a` on the bearing `degrees`.
inline Pt Move(const Pt& a, double degrees, double metres) {
  const double kx = kMetresPerUnit * std::cos(a.y * 1e-5 * M_PI / 180.0);
  const double r = degrees * M_PI / 180.0;
  return Pt{a.x + metres * std::sin(r) / kx, a.y + metres * std::cos(r) / kMetresPerUnit};
}

// A polyline with the distance along it at every point; repeated points
// are left out as they are appended.
class Polyline {
 public:
  void Append(const Pt& p) {
    if (!pts_.empty() && Metres(pts_.back(), p) < 1e-3) return;
    along_.push_back(pts_.empty() ? 0.0 : along_.back() + Metres(pts_.back(), p));
    pts_.push_back(p);
  }
  const std::vector<Pt>& Points() const { return pts_; }
  // Metres from the first point to point i.
  double Along(size_t i) const { return along_[i]; }
  double Length() const { return along_.empty() ? 0.0 : along_.back(); }
  size_t Size() const { return pts_.size(); }
  bool Empty() const { return pts_.size() < 2; }
  // The piece holding distance s (the last piece beyond the end).
  size_t PieceAt(double s) const {
    size_t lo = 0, hi = pts_.size() - 1;
    while (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      (along_[mid] <= s ? lo : hi) = mid;
    }
    return lo;
  }
  Pt At(double s) const {
    if (pts_.size() == 1) return pts_[0];
    const size_t i = PieceAt(s);
    const double len = along_[i + 1] - along_[i];
    const double f = len > 0 ? std::min(1.0, std::max(0.0, (s - along_[i]) / len)) : 0.0;
    return Pt{pts_[i].x + f * (pts_[i + 1].x - pts_[i].x), pts_[i].y + f * (pts_[i + 1].y - pts_[i].y)};
  }
  double BearingAt(double s) const {
    const size_t i = PieceAt(s);
    return Bearing(pts_[i], pts_[i + 1]);
  }
  // The foot of p on the line nearest to it: its distance along the line,
  // the metres from p and the piece.
  struct Foot {
    double along = 0, off = 1e18;
    size_t piece = 0;
  };
  Foot Project(const Pt& p, double from = 0.0, double to = 1e18) const {
    Foot best;
    for (size_t i = 0; i + 1 < pts_.size(); ++i) {
      if (along_[i + 1] < from || along_[i] > to) continue;
      const double len = along_[i + 1] - along_[i];
      if (len <= 0) continue;
      // In the local plane of the piece's start.
      const double kx = kMetresPerUnit * std::cos(pts_[i].y * 1e-5 * M_PI / 180.0);
      const double ax = (pts_[i + 1].x - pts_[i].x) * kx, ay = (pts_[i + 1].y - pts_[i].y) * kMetresPerUnit;
      const double px = (p.x - pts_[i].x) * kx, py = (p.y - pts_[i].y) * kMetresPerUnit;
      const double t = std::min(1.0, std::max(0.0, (px * ax + py * ay) / (len * len)));
      const double off = std::hypot(px - t * ax, py - t * ay);
      if (off < best.off) best = Foot{along_[i] + t * len, off, i};
    }
    return best;
  }

 private:
  std::vector<Pt> pts_;
  std::vector<double> along_;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_GEOMETRY_H
