/*
 * CLineSimplifier.h — Douglas–Peucker simplification of one block of a track
 * (at most a few hundred points), keeping every point whose distance from the
 * chord of its segment exceeds the tolerance.
 *
 * Callers: CTrack::SimplifyPtLst, once per block of 60 points.
 *
 * Units: plain planar coordinates as given (the track code passes longitude
 * as x and latitude as y, in degrees, unscaled); the tolerance in the same
 * units.
 *
 * The recursion runs from an explicit task stack (marker, split, build,
 * output); two path hulls grown from the middle of a segment hold its points
 * so that a split at a point of the outer half can reuse them.  The farthest
 * point is found by scanning the hull entries: the hulls keep every point of
 * their sub-path (not only the convex ones), and a binary search over such a
 * chain can miss the farthest point.  Ties go to the lowest index, so the
 * keys are exactly those of a plain recursive Douglas–Peucker run.
 *
 * One object per block, one thread.
 */
#ifndef TRACKS_CLINESIMPLIFIER_H
#define TRACKS_CLINESIMPLIFIER_H

#include <vector>

#include "CPathHull.h"

class CLineSimplifier {
 public:
  CLineSimplifier() = default;
  virtual ~CLineSimplifier();

  // Takes the first min(|x|, |y|) pairs.
  void SetPoints(const std::vector<double>& x, const std::vector<double>& y);
  // t > 0: tolerance t, returns true; otherwise tolerance 5.0, returns false.
  bool SetTolerance(double t);
  // Nothing for fewer than 2 points; otherwise computes the keys.
  void Simplify();
  // The key positions in increasing order; always 0 and the last index.
  void GetKeyIndices(std::vector<int>& out) const { out = m_keys; }

 protected:
  virtual void ComputeKeys();

 private:
  enum Kind { kMarker = 0, kSplit = 1, kBuild = 2, kOutput = 3 };
  struct Task {
    int i, j;
    Kind kind;
  };
  struct Line {
    double a, b, c, n;
  };

  Line LineOf(int i, int j) const;
  double Value(const Line& l, int p) const;
  // Farthest entry of h from l: index (-1 when none is off the line) and |F|.
  void Extreme(const CPathHull& h, const Line& l, int& idx, double& dist) const;
  void Build(int i, int j);
  void Split(int i, int j);
  void Output(int p);

  std::vector<double> m_x, m_y;
  std::vector<int> m_keys;
  double m_tolerance = 5.0;
  int m_mid = -1;
  CPathHull m_left, m_right;
  std::vector<Task> m_stack;
};

#endif  // TRACKS_CLINESIMPLIFIER_H
