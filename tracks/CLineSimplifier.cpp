// Douglas–Peucker over an explicit task stack with path hulls.
#include "CLineSimplifier.h"

#include <algorithm>
#include <cmath>

namespace {
// Below this index distance a segment is scanned point by point.
constexpr int kSmallSpan = 8;
}  // namespace

CLineSimplifier::~CLineSimplifier() = default;

// If the arrays differ in length, the extra tail is dropped: 5 x values and 3 y values give 3
// points. Existing keys stay until the next Simplify.
void CLineSimplifier::SetPoints(const std::vector<double>& x, const std::vector<double>& y) {
  const size_t n = std::min(x.size(), y.size());
  m_x.assign(x.begin(), x.begin() + n);
  m_y.assign(y.begin(), y.begin() + n);
}

// Zero, negative or NaN input fails the test, so the tolerance becomes 5.0 instead of keeping its
// earlier value.
bool CLineSimplifier::SetTolerance(double t) {
  if (t > 0) {
    m_tolerance = t;
    return true;
  }
  m_tolerance = 5.0;
  return false;
}

void CLineSimplifier::Simplify() {
  m_keys.clear();
  if (m_x.size() < 2) return;
  ComputeKeys();
}

// Gives a*x + b*y + c = 0 through points i and j, left unnormalized, so Value returns distance
// times n. For (0,0) to (4,0), point (2,3) gives 12 with n = 4, a distance of 3.
CLineSimplifier::Line CLineSimplifier::LineOf(int i, int j) const {
  Line l;
  l.a = m_y[i] - m_y[j];
  l.b = m_x[j] - m_x[i];
  l.c = m_x[i] * m_y[j] - m_x[j] * m_y[i];
  l.n = std::sqrt(l.b * l.b + l.a * l.a);
  return l;
}

double CLineSimplifier::Value(const Line& l, int p) const { return (m_y[p] * l.b + m_x[p] * l.a) + l.c; }

// Leaves idx at -1 when every scanned point lies exactly on the line, so callers must check it
// first.
void CLineSimplifier::Extreme(const CPathHull& h, const Line& l, int& idx, double& dist) const {
  idx = -1;
  dist = 0;
  for (int k = h.Bottom(); k < h.Top(); ++k) {
    const int p = h.Entry(k);
    const double d = std::fabs(Value(l, p));
    if (d > dist || (d == dist && idx >= 0 && p < idx)) {
      dist = d;
      idx = p;
    }
  }
}

// Short spans leave the old hulls in place, which is fine because Split scans them directly. For
// 0..9 the middle is 4, and it belongs to both hulls.
void CLineSimplifier::Build(int i, int j) {
  if (j - i < kSmallSpan) return;
  m_mid = i + (j - i) / 2;
  m_left.Init(m_mid, m_mid - 1);
  for (int k = m_mid - 2; k >= i; --k) m_left.Push(k);
  m_right.Init(m_mid, m_mid + 1);
  for (int k = m_mid + 2; k <= j; ++k) m_right.Push(k);
}

void CLineSimplifier::Output(int p) {
  m_keys.push_back(p);
  m_stack.pop_back();  // the output task
  if (!m_stack.empty()) m_stack.pop_back();  // its marker
}

void CLineSimplifier::Split(int i, int j) {
  m_stack.pop_back();
  const Line l = LineOf(i, j);
  // Scaling the tolerance by n avoids a division per point.
  const double limit = m_tolerance * l.n;
  if (j - i < kSmallSpan) {
    int best = -1;
    double bestDist = 0;
    for (int k = i + 1; k < j; ++k) {
      const double d = std::fabs(Value(l, k));
      if (d > bestDist) {
        bestDist = d;
        best = k;
      }
    }
    if (best >= 0 && bestDist > limit) {
      // Pushed in reverse: the left part runs first, its output removes the marker, then the right
      // part runs. Keys therefore come out in ascending order.
      m_stack.push_back({best, j, kSplit});
      m_stack.push_back({i, best, kMarker});
      m_stack.push_back({i, best, kSplit});
      return;
    }
  } else {
    int le, re;
    double ld, rd;
    Extreme(m_left, l, le, ld);
    Extreme(m_right, l, re, rd);
    // On a tie the left point has the lower index.
    if (le >= 0 && (ld > rd || (ld == rd && (re < 0 || le < re)))) {
      if (ld > limit) {
        m_left.RollBack(le);
        m_stack.push_back({le, j, kSplit});
        m_stack.push_back({le, j, kBuild});
        m_stack.push_back({i, le, kMarker});
        m_stack.push_back({i, le, kSplit});
        m_stack.push_back({i, le, kBuild});
        return;
      }
    } else if (re >= 0 && rd > limit) {
      // Otherwise the left hull still fits i..re, so trimming the right one saves a rebuild. At
      // the middle no right half remains, so i..re is built afresh.
      const bool atMid = re == m_mid;
      if (!atMid) m_right.RollBack(re);
      m_stack.push_back({re, j, kSplit});
      m_stack.push_back({re, j, kBuild});
      m_stack.push_back({i, re, kMarker});
      m_stack.push_back({i, re, kSplit});
      if (atMid) m_stack.push_back({i, re, kBuild});
      return;
    }
  }
  // Only j is emitted, since i is already a key.
  m_stack.push_back({j, j, kOutput});
}

void CLineSimplifier::ComputeKeys() {
  const int m = static_cast<int>(m_x.size());
  m_left.Reserve(m);
  m_right.Reserve(m);
  m_stack.clear();
  Build(0, m - 1);
  m_stack.push_back({0, 0, kMarker});
  m_stack.push_back({0, 0, kOutput});
  Output(0);
  m_stack.push_back({0, 0, kMarker});
  m_stack.push_back({0, m - 1, kSplit});
  while (!m_stack.empty()) {
    // Copied because the handlers pop this entry.
    const Task t = m_stack.back();
    switch (t.kind) {
      case kSplit:
        Split(t.i, t.j);
        break;
      case kBuild:
        m_stack.pop_back();
        Build(t.i, t.j);
        break;
      case kOutput:
        Output(t.j);
        break;
      case kMarker:
        m_stack.pop_back();  // not reached: markers leave with their output
        break;
    }
  }
  m_left.Clear();
  m_right.Clear();
}
