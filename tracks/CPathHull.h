/*
 * CPathHull.h — one half of the path hull of CLineSimplifier: the points of a
 * sub-path grown outward from the middle of the segment being simplified,
 * with a history so that the hull can be rolled back to a shorter sub-path.
 *
 *        bottom                 centre                 top
 *   ... | p_k | … | p_1 |  b  |  a  |  b  | p_1 | … | p_k | ...
 *         ^ entries are read from bottom up to (not including) top
 *
 * Entries are point indices into the simplifier's input.  Pushes never drop
 * an entry, so the entries are every point of the sub-path (seen twice).
 *
 * Internal to the track library; one thread (the simplifier's caller).
 */
#ifndef TRACKS_CPATHHULL_H
#define TRACKS_CPATHHULL_H

#include <vector>

class CPathHull {
 public:
  // Sizes the array for a sub-path of at most pointCount points.
  void Reserve(int pointCount);
  // Empties the hull; a at the centre, b on both sides; b is recorded.
  void Init(int a, int b);
  // Adds p one below the bottom and one above the top; p is recorded.
  void Push(int p);
  // Undoes pushes until p is the newest recorded position or none is left.
  void RollBack(int p);
  void Clear();

  int Bottom() const { return m_bot; }
  int Top() const { return m_top; }
  int Entry(int k) const { return m_elt[k]; }

 private:
  std::vector<int> m_elt;
  std::vector<int> m_history;
  int m_bot = 0;
  int m_top = 0;
};

#endif  // TRACKS_CPATHHULL_H
