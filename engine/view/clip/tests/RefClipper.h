/*
 * RefClipper.h — a straightforward clipper written from the clipping rules,
 * one function per rectangle edge over std::vector: the reference that the
 * view tests and the clipping benchmark hold the engine's clippers to.
 */
#ifndef VIEW_CLIP_TESTS_REFCLIPPER_H
#define VIEW_CLIP_TESTS_REFCLIPPER_H

#include <ostream>
#include <vector>

namespace refclip {

struct P {
  int x, y;
  bool operator==(const P& o) const { return x == o.x && y == o.y; }
};
typedef std::vector<P> Pts;

inline const P kBreak = {0x7FFFFFFF, 0x7FFFFFFF};

inline std::ostream& operator<<(std::ostream& os, const P& p) { return os << "(" << p.x << "," << p.y << ")"; }

/* ---- The reference: one function per edge, straight from the rules. ---- */

inline int RefRound(float v) { return v < 0 ? static_cast<int>(v - 0.5f) : static_cast<int>(v + 0.5f); }

/* Crossing with the line a = e of the segment from previous (a0, b0) to
 * current (a1, b1). */
inline int RefCross(int a1, int b1, int a0, int b0, int e) {
  if (b1 == b0) return b1;
  return b0 + RefRound(static_cast<float>(e - a0) * static_cast<float>(b1 - b0) / static_cast<float>(a1 - a0));
}

enum RefEdge { kLeft, kTop, kRight, kBottom };

struct RefRect {
  int left, top, right, bottom;
  bool map;  // y upwards
};

inline bool RefOutside(const P& p, RefEdge e, const RefRect& r) {
  switch (e) {
    case kLeft: return p.x < r.left;
    case kRight: return p.x > r.right;
    case kTop: return r.map ? p.y > r.top : p.y < r.top;
    case kBottom: return r.map ? p.y < r.bottom : p.y > r.bottom;
  }
  return false;
}

inline P RefCrossing(const P& cur, const P& prev, RefEdge e, const RefRect& r) {
  if (e == kLeft || e == kRight) {
    const int x = e == kLeft ? r.left : r.right;
    return {x, RefCross(cur.x, cur.y, prev.x, prev.y, x)};
  }
  const int y = e == kTop ? r.top : r.bottom;
  return {RefCross(cur.y, cur.x, prev.y, prev.x, y), y};
}

inline Pts RefLineEdge(const Pts& in, RefEdge e, const RefRect& r) {
  Pts out;
  bool have = false, prevIn = false;
  P prev{};
  for (const P& p : in) {
    if (p == kBreak) {
      if (have && prevIn) out.push_back(kBreak);
      have = false;
      continue;
    }
    const bool inside = !RefOutside(p, e, r);
    if (!inside && have && prevIn) {
      out.push_back(RefCrossing(p, prev, e, r));
      out.push_back(kBreak);
    }
    if (inside) {
      if (have && !prevIn) out.push_back(RefCrossing(p, prev, e, r));
      out.push_back(p);
    }
    prev = p;
    prevIn = inside;
    have = true;
  }
  return out;
}

inline Pts RefPolygonEdge(const Pts& in, RefEdge e, const RefRect& r) {
  Pts out;
  P s = in.back();
  if (!RefOutside(s, e, r)) out.push_back(s);
  for (const P& p : in) {
    const bool pin = !RefOutside(p, e, r), sin = !RefOutside(s, e, r);
    if (pin && sin) out.push_back(p);
    if (pin && !sin) {
      out.push_back(RefCrossing(p, s, e, r));
      out.push_back(p);
    }
    if (!pin && sin) out.push_back(RefCrossing(p, s, e, r));
    s = p;
  }
  return out;
}

/* ok false when a pass lacks input. */
inline bool RefClip(const Pts& in, const RefRect& r, bool polygon, Pts* out) {
  Pts cur = in;
  for (RefEdge e : {kLeft, kTop, kRight, kBottom}) {
    if (polygon ? cur.size() < 3 : cur.empty()) return false;
    cur = polygon ? RefPolygonEdge(cur, e, r) : RefLineEdge(cur, e, r);
  }
  *out = cur;
  return true;
}

}  // namespace refclip

#endif  // VIEW_CLIP_TESTS_REFCLIPPER_H
