/*
 * CMLabelMng.cpp — collecting, placing and drawing the labels of data and
 * user layers.
 */
#include "view/labels2/CMLabelMng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "fonts/FtFont.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMImage.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSdeFont.h"
#include "view/render/CGeoRenderContext.h"

namespace sde {
namespace {

constexpr int kCell = 16;
/* Pixels a symbol's name keeps from its icon, and symbols, names and the
 * plot's edge from each other. */
constexpr int kSymbolGap = 2;
/* Places tried at most while searching for an assignment of the symbols'
 * names that names them all (a frame holds a few dozen symbols at most). */
constexpr int kSymbolSearchTries = 4000;
/* Lines of places looked along at most, per frame, for the names the 16
 * places leave out (NameWithinReach): a name looks along 4 sides of up to
 * 11 rings, in up to 3 passes. */
constexpr int kReachLines = 2000;
/* Names left out by the 16 places that look farther, per frame: the top
 * ones; past them a crowded frame costs no more. */
constexpr int kReachNames = 6;
/* Names within a name's reach that may be asked to move for it. */
constexpr int kYieldTries = 3;
/* Free places along one line of a name's reach passed over, at most, for
 * reading as another symbol's name before the line is given up. */
constexpr int kReadTries = 24;

/* a and b share a pixel once b is grown by margin on every side. */
bool Meets(const tagRECT_I& a, const tagRECT_I& b, int margin) {
  return !(a.right < b.left - margin || b.right + margin < a.left || a.bottom < b.top - margin ||
           b.bottom + margin < a.top);
}

bool MeetsAny(const tagRECT_I& r, const std::vector<tagRECT_I>& boxes, int margin) {
  for (const tagRECT_I& b : boxes)
    if (Meets(r, b, margin)) return true;
  return false;
}

/* The pixels from a's edge to b's, across or down, whichever is more (2:
 * one clear pixel between them; 0 or less where they meet). */
int Gap(const tagRECT_I& a, const tagRECT_I& b) {
  return std::max(std::max(b.left - a.right, a.left - b.right), std::max(b.top - a.bottom, a.top - b.bottom));
}

/* The square of the distance from the middle of icon box icon to the
 * nearest pixel of box r. */
double Reach2(const tagRECT_I& icon, const tagRECT_I& r) {
  const double cx = (icon.left + icon.right) / 2.0, cy = (icon.top + icon.bottom) / 2.0;
  const double dx = std::max(std::max(r.left - cx, 0.0), cx - r.right);
  const double dy = std::max(std::max(r.top - cy, 0.0), cy - r.bottom);
  return dx * dx + dy * dy;
}

/* Whether a name at box r, h rows high, reads as the name of the symbol
 * whose icon is own: a quarter row nearer it than any other drawn icon by
 * the distance from the icon's middle, and where it lies farther out than
 * the 16 places (byGap) by the boxes' gap too.  The gap alone let a name
 * lie on another icon's row a few pixels off it, its own icon below at its
 * corner, and read as the other's; beside its own icon a name reads as
 * its own though another icon's corner comes near its end. */
bool ReadsAsOwn(const tagRECT_I& r, int h, const tagRECT_I& own, const tagRECT_I* othersBegin,
                const tagRECT_I* othersEnd, bool byGap) {
  if (othersBegin == othersEnd) return true;
  const int quarter = h / 4, gap = byGap ? Gap(r, own) + quarter : 0;
  // An icon farther off than the distance across plus down to its own
  // icon's middle and a quarter row is no nearer: no root taken for it.
  const int cx2 = own.left + own.right, cy2 = own.top + own.bottom;  // twice the middle
  const int dx2 = std::max(std::max(2 * r.left - cx2, 0), cx2 - 2 * r.right);
  const int dy2 = std::max(std::max(2 * r.top - cy2, 0), cy2 - 2 * r.bottom);
  const int far = (dx2 + dy2) / 2 + quarter + 1;
  double reach2 = -1;
  for (const tagRECT_I* o = othersBegin; o != othersEnd; ++o) {
    const int g = Gap(r, *o);
    if (byGap && g <= gap) return false;
    if (g > far) continue;
    if (reach2 < 0) {
      const double reach = std::sqrt(0.25 * (static_cast<double>(dx2) * dx2 + static_cast<double>(dy2) * dy2)) + quarter;
      reach2 = reach * reach;
    }
    if (Reach2(*o, r) <= reach2) return false;
  }
  return true;
}

bool ReadsAsOwn(const tagRECT_I& r, int h, const tagRECT_I& own, const std::vector<tagRECT_I>& others, bool byGap) {
  return ReadsAsOwn(r, h, own, others.data(), others.data() + others.size(), byGap);
}

/* Other icons farther than this from a name's places (their span) cannot
 * make it read as theirs: beyond the farthest its own icon may be by
 * either measure, a quarter row and a pixel. */
int ReadingRange(const tagRECT_I& icon, int h) {
  return (icon.right - icon.left + icon.bottom - icon.top) / 2 + 2 * (kSymbolGap + h / 2) + h / 4 + 2;
}

/* A text's key, by which a symbol's name is known from frame to frame
 * with its map point (FNV-1a over its characters). */
uint64_t TextKey(const CMString& text) {
  uint64_t key = 1469598103934665603ull;
  for (const wchar_t* c = static_cast<const wchar_t*>(text); c && *c; ++c)
    key = (key ^ static_cast<uint32_t>(*c)) * 1099511628211ull;
  return key;
}

bool InGeoRect(const ST_GEO_RECT& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.bottom && y <= r.top; }

std::vector<ST_MPOINT_LABEL*> PointVector(const CMPtrList& list) {
  std::vector<ST_MPOINT_LABEL*> v;
  v.reserve(list.GetCount());
  for (MPOSITION pos = list.GetHeadPosition(); pos;) v.push_back(static_cast<ST_MPOINT_LABEL*>(list.GetNext(pos)));
  return v;
}

std::vector<ST_MLINE_LABEL*> LineVector(const CMPtrList& list) {
  std::vector<ST_MLINE_LABEL*> v;
  v.reserve(list.GetCount());
  for (MPOSITION pos = list.GetHeadPosition(); pos;) v.push_back(static_cast<ST_MLINE_LABEL*>(list.GetNext(pos)));
  return v;
}

/* Merge of two key-ordered vectors: the smaller key first; on equal keys
 * one label, the overlay one when its priority is at least the base one's. */
template <class L>
std::vector<L*> MergeByKey(const std::vector<L*>& base, const std::vector<L*>& overlay) {
  std::vector<L*> out;
  out.reserve(base.size() + overlay.size());
  size_t i = 0, j = 0;
  while (i < base.size() || j < overlay.size()) {
    if (j == overlay.size() || (i < base.size() && base[i]->nKey < overlay[j]->nKey)) {
      out.push_back(base[i++]);
    } else if (i == base.size() || overlay[j]->nKey < base[i]->nKey) {
      out.push_back(overlay[j++]);
    } else {
      out.push_back(overlay[j]->nPriority >= base[i]->nPriority ? overlay[j] : base[i]);
      ++i;
      ++j;
    }
  }
  return out;
}

template <class L>
void SortByPriority(std::vector<L*>* v) {
  std::stable_sort(v->begin(), v->end(), [](const L* a, const L* b) { return a->nPriority > b->nPriority; });
}

/* Text size with a label's font, under the font lock. */
void MeasureText(const CMString& text, const ST_GEO_FONT& font, int* w, int* h) {
  CSdeFont::SetEvent(1);
  CSdeFont::SetFont(font);
  tagRECT_I r;
  CSdeFont::GetRect(text, &r);
  CSdeFont::ResetFont();
  CSdeFont::SetEvent(0);
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

/* Removes and frees, from a key-ordered line list, the first label whose
 * key is not below key when its key equals it. */
void RemoveLineAtKey(CMPtrList& lines, int key) {
  for (MPOSITION pos = lines.GetHeadPosition(); pos;) {
    MPOSITION at = pos;
    ST_MLINE_LABEL* l = static_cast<ST_MLINE_LABEL*>(lines.GetNext(pos));
    if (l->nKey < key) continue;
    if (l->nKey == key) {
      lines.RemoveAt(at);
      delete l;
    }
    return;
  }
}

/* The point dist map units along a line from (x, y) on its segment seg
 * (ahead where dist > 0, back where dist < 0), by the measure the label
 * spacing walks the line with (|dx| + |dy|); false past the line's ends. */
bool PointAlong(const ST_GEO_PTXY* pts, int count, int seg, double x, double y, double dist, double* ox,
                double* oy) {
  const bool ahead = dist >= 0;
  dist = std::fabs(dist);
  for (int i = seg; ahead ? i + 1 < count : i >= 0; i += ahead ? 1 : -1) {
    const ST_GEO_PTXY& to = pts[ahead ? i + 1 : i];
    const double m = std::fabs(to.x - x) + std::fabs(to.y - y);
    if (m >= dist) {
      const double t = m > 0 ? dist / m : 0;
      *ox = x + (to.x - x) * t;
      *oy = y + (to.y - y) * t;
      return true;
    }
    dist -= m;
    x = to.x;
    y = to.y;
  }
  return false;
}

/* ---- Places within a name's reach ---------------------------------------
 *
 * A name of w × h pixels (box {X, Y, X + w, Y + h}) is found by its
 * top-left corner.  Whatever the name may not meet becomes the corners at
 * which it would: a box b kept m pixels off forbids the corners
 * [b.left - m - w, b.right + m] × [b.top - m - h, b.bottom + m].  The
 * places within reach lie on rings round the icon, the ring at gap G from
 * kSymbolGap (where the 16 places lie) out to kSymbolGap + h / 2:
 *
 *          X = icon.left - G - w ............. X = icon.right + G
 *   Y = icon.top - G - h  +----------- above -----------+
 *                         |                             |
 *                        left        +--------+       right
 *                         |          |  icon  |         |
 *                         |          +--------+         |
 *   Y = icon.bottom + G   +----------- below -----------+
 *
 * Each side is a line of corners: the name slides along the icon's rows
 * beside it and a name's length left and right above and below it.  A
 * side's place is its free corner nearest the name centred on the icon's
 * row (beside) or column (above, below).  On the ring at gap G the other
 * symbols' icons are kept G + h / 4 off: a name lies a quarter row nearer
 * its own icon than any other.
 */

/* The free value of [lo, hi] nearest pref (the lower on a tie) that lies in
 * none of the cut intervals (sorted here when pref lies in one); false
 * when there is none. */
bool NearestFree(int lo, int hi, int pref, std::vector<std::pair<int, int>>* cuts, int* out) {
  if (lo > hi) return false;
  pref = std::min(std::max(pref, lo), hi);
  if (std::none_of(cuts->begin(), cuts->end(),
                   [&](const std::pair<int, int>& c) { return c.first <= pref && pref <= c.second; })) {
    *out = pref;
    return true;
  }
  // Merged, the cuts leave a free value between runs: the values round
  // the run that holds pref are free where inside [lo, hi].
  std::sort(cuts->begin(), cuts->end());
  int first = 0, last = 0;
  for (size_t k = 0; k < cuts->size();) {
    first = (*cuts)[k].first;
    last = (*cuts)[k].second;
    for (++k; k < cuts->size() && (*cuts)[k].first <= last + 1; ++k) last = std::max(last, (*cuts)[k].second);
    if (pref <= last) break;
  }
  const bool below = first - 1 >= lo, above = last + 1 <= hi;
  if (!below && !above) return false;
  *out = below && (!above || pref - (first - 1) <= (last + 1) - pref) ? first - 1 : last + 1;
  return true;
}

/* Space the reaches of one frame share while they look for places. */
struct ReachScratch {
  std::vector<tagRECT_I> names;
  std::vector<std::pair<int, int>> cuts[4];
};

/* One symbol's name and the obstacles within its reach that stay put while
 * names move: the plot's edge, the covered parts, the keep-out boxes, the
 * drawn icons and the base map's labels. */
class NameReach {
 public:
  NameReach(const tagRECT_I& icon, int x, int y, int w, int h, const tagRECT_I& plot, ReachScratch* scratch)
      : m_icon(icon), m_x(x), m_y(y), m_w(w), m_h(h), m_far(h / 2), m_scratch(scratch) {
    m_blocks.reserve(16);
    const int g = kSymbolGap + m_far;
    // The corners within reach and inside the plot's edge.
    m_corners = {std::max(icon.left - g - w, plot.left + kSymbolGap),
                 std::max(icon.top - g - h, plot.top + kSymbolGap),
                 std::min(icon.right + g, plot.right - kSymbolGap - w),
                 std::min(icon.bottom + g, plot.bottom - kSymbolGap - h)};
    m_span = {m_corners.left, m_corners.top, m_corners.right + w, m_corners.bottom + h};
    m_range = ReadingRange(icon, h);
  }
  /* Keeps the name margin pixels off box, up to the pass before pass. */
  void Add(const tagRECT_I& box, int margin, int pass) {
    const tagRECT_I at = Forbidden(box, margin);
    if (!Overlap(at, m_corners)) return;
    m_blocks.push_back({at, pass});
    m_lastPass = std::max(m_lastPass, pass < 3 ? pass : 0);
  }
  /* Another drawn symbol's icon: the name keeps a quarter row farther
   * from it than from its own icon, so it does not read as that symbol's
   * name (ReadsAsOwn). */
  void AddIcon(const tagRECT_I& box) {
    if (Overlap(Forbidden(box, kSymbolGap + m_far + m_far / 2), m_corners)) m_blocks.push_back({box, kIcon});
    if (Gap(m_span, box) <= m_range) m_others.push_back(box);
  }
  /* Whether a name at box (kept a pixel off) takes a place within reach. */
  bool Reaches(const tagRECT_I& box) const { return Overlap(Forbidden(box, 1), m_corners); }
  /* The name's box at the first place within reach, lowest pass first,
   * then the nearest ring, then right, left, above, below, clear of the
   * obstacles added and of the names of the symbols listed (with their
   * one-pixel gap) but skip's, and of *extra when given: 1 with *out set; 0 when
   * the names take every place free of the rest, -1 when none is (or the
   * lines to look along are spent first). */
  int Find(const std::vector<tagRECT_I>& names, const std::vector<size_t>& named, size_t skip,
           const tagRECT_I* extra, tagRECT_I* out, int* lines) const {
    std::vector<tagRECT_I>& near = m_scratch->names;
    near.clear();
    for (size_t j : named) {
      if (j == skip) continue;
      const tagRECT_I at = Forbidden(names[j], 1);
      if (Overlap(at, m_corners)) near.push_back(at);
    }
    if (extra) near.push_back(Forbidden(*extra, 1));
    // Sides no place of which can be free are passed over: most of a
    // crowded frame's names left out have none.
    if (--*lines < 0) return -1;
    bool* deadAlone = m_deadAlone;
    if (!m_deadKnown) {
      DeadSides(nullptr, m_deadAlone);
      m_deadKnown = true;
    }
    if (deadAlone[0] && deadAlone[1] && deadAlone[2] && deadAlone[3]) return -1;
    bool dead[4];
    DeadSides(&near, dead);
    std::vector<std::pair<int, int>>& cuts = m_scratch->cuts[0];
    bool placeable = false;
    for (int pass = 0; pass <= m_lastPass; ++pass) {
      for (int d = 0; d <= m_far; ++d) {
        const int g = kSymbolGap + d;
        for (int side = 0; side < 4; ++side) {
          if (deadAlone[side] || (dead[side] && placeable)) continue;
          if (--*lines < 0) return -1;
          // Beside: X fixed, Y slides; above and below: Y fixed, X slides.
          const bool beside = side < 2;
          const int fixed = side == 0   ? m_icon.right + g
                            : side == 1 ? m_icon.left - g - m_w
                            : side == 2 ? m_icon.top - g - m_h
                                        : m_icon.bottom + g;
          if (beside ? (fixed < m_corners.left || fixed > m_corners.right)
                     : (fixed < m_corners.top || fixed > m_corners.bottom))
            continue;
          const int lo = beside ? std::max(m_icon.top - g - m_h, m_corners.top)
                                : std::max(m_icon.left - g - m_w, m_corners.left);
          const int hi = beside ? std::min(m_icon.bottom + g, m_corners.bottom)
                                : std::min(m_icon.right + g, m_corners.right);
          const int pref = beside ? m_y - m_h / 2 : m_x - m_w / 2;
          auto cut = [&](const tagRECT_I& at) {
            if (beside ? (fixed >= at.left && fixed <= at.right) : (fixed >= at.top && fixed <= at.bottom))
              cuts.emplace_back(beside ? at.top : at.left, beside ? at.bottom : at.right);
          };
          cuts.clear();
          // On the ring at gap g the name is g from its own icon: the
          // other icons are kept a quarter row farther off.
          for (const Block& b : m_blocks)
            if (b.pass == kIcon)
              cut(Forbidden(b.at, g + m_far / 2));
            else if (b.pass > pass)
              cut(b.at);
          // The nearest free place that reads as this symbol's name: one
          // nearer another symbol's middle is passed over.
          auto boxAt = [&](int v) {
            const int left = beside ? fixed : v, top = beside ? v : fixed;
            return tagRECT_I{left, top, left + m_w, top + m_h};
          };
          int v = 0;
          auto readable = [&]() {
            for (int tries = kReadTries; tries > 0 && --*lines >= 0; --tries) {
              if (!NearestFree(lo, hi, pref, &cuts, &v)) return false;
              if (ReadsAsOwn(boxAt(v), m_h, m_icon, m_others, false)) return true;  // the cuts keep the gap
              cuts.emplace_back(v, v);
            }
            return false;
          };
          if (!readable()) continue;
          placeable = true;
          if (dead[side]) continue;
          for (const tagRECT_I& at : near) cut(at);
          if (!readable()) continue;
          *out = boxAt(v);
          return 1;
        }
      }
    }
    return placeable ? 0 : -1;
  }

 private:
  /* An obstacle: the corners it forbids and the first pass that goes over
   * it (3 never); an icon (kIcon) keeps its box, its corners depending on
   * the ring. */
  struct Block {
    tagRECT_I at;
    int pass;
  };
  static constexpr int kIcon = 4;

  /* For each side, whether obstacles that each span it across (beside:
   * every X of its rings; above and below: every Y) forbid all its
   * corners on every ring: the firm obstacles, the other icons as the
   * nearest ring keeps them off, and the names when given.  A quick test: a side
   * not dead may still have no free corner. */
  void DeadSides(const std::vector<tagRECT_I>* names, bool dead[4]) const {
    const int g0 = kSymbolGap, g1 = kSymbolGap + m_far;
    const int wide = m_icon.left - g1 - m_w, high = m_icon.top - g1 - m_h;
    tagRECT_I r[4] = {{m_icon.right + g0, high, m_icon.right + g1, m_icon.bottom + g1},
                      {wide, high, m_icon.left - g0 - m_w, m_icon.bottom + g1},
                      {wide, high, m_icon.right + g1, m_icon.top - g0 - m_h},
                      {wide, m_icon.bottom + g0, m_icon.right + g1, m_icon.bottom + g1}};
    bool empty[4];
    for (int side = 0; side < 4; ++side) {
      tagRECT_I& c = r[side];
      c = {std::max(c.left, m_corners.left), std::max(c.top, m_corners.top),
           std::min(c.right, m_corners.right), std::min(c.bottom, m_corners.bottom)};
      empty[side] = c.left > c.right || c.top > c.bottom;
      m_scratch->cuts[side].clear();
    }
    auto cut = [&](const tagRECT_I& at) {
      for (int side = 0; side < 4; ++side) {
        if (empty[side]) continue;
        const tagRECT_I& c = r[side];
        if (side < 2 ? (at.left <= c.left && at.right >= c.right && at.bottom >= c.top && at.top <= c.bottom)
                     : (at.top <= c.top && at.bottom >= c.bottom && at.right >= c.left && at.left <= c.right))
          m_scratch->cuts[side].emplace_back(side < 2 ? at.top : at.left, side < 2 ? at.bottom : at.right);
      }
    };
    for (const Block& b : m_blocks)
      if (b.pass == kIcon)
        cut(Forbidden(b.at, g0 + m_far / 2));
      else if (b.pass > m_lastPass)
        cut(b.at);
    if (names)
      for (const tagRECT_I& at : *names) cut(at);
    for (int side = 0; side < 4; ++side) {
      const tagRECT_I& c = r[side];
      const int lo = side < 2 ? c.top : c.left, hi = side < 2 ? c.bottom : c.right;
      int v = 0;
      dead[side] = empty[side] || !NearestFree(lo, hi, lo, &m_scratch->cuts[side], &v);
    }
  }
  tagRECT_I Forbidden(const tagRECT_I& b, int margin) const {
    return {b.left - margin - m_w, b.top - margin - m_h, b.right + margin, b.bottom + margin};
  }
  static bool Overlap(const tagRECT_I& a, const tagRECT_I& b) {
    return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
  }

  tagRECT_I m_icon;
  std::vector<tagRECT_I> m_others;  // the other drawn icons a name of its could read as theirs
  int m_x, m_y, m_w, m_h, m_far;
  ReachScratch* m_scratch;
  tagRECT_I m_corners;
  tagRECT_I m_span;  // every box of the name within reach
  int m_range;       // ReadingRange
  std::vector<Block> m_blocks;
  int m_lastPass = 0;  // the last pass that may find what the earlier ones do not
  mutable bool m_deadKnown = false;
  mutable bool m_deadAlone[4] = {};  // sides dead whatever the names (DeadSides)
};

}  // namespace

CMLabelMng::CMLabelMng() : m_font(kDefaultGeoFont) {}

CMLabelMng::~CMLabelMng() {
  FreePoints(m_basePoints);
  FreePoints(m_overlayPoints);
  FreeLines(m_baseLines);
  FreeLines(m_overlayLines);
}

void CMLabelMng::FreePoints(CMPtrList& list) {
  for (MPOSITION pos = list.GetHeadPosition(); pos;) delete static_cast<ST_MPOINT_LABEL*>(list.GetNext(pos));
  list.RemoveAll();
}

void CMLabelMng::FreeLines(CMPtrList& list) {
  for (MPOSITION pos = list.GetHeadPosition(); pos;) delete static_cast<ST_MLINE_LABEL*>(list.GetNext(pos));
  list.RemoveAll();
}

void CMLabelMng::Attach(CMapView* view) {
  m_pView = view;
  if (!view) return;
  m_pEngineIcons = CGeoRenderContext().m_pIcons;
  const tagRECT_I plot = view->GetViewPlot();
  const int w = std::max(plot.right / kCell, 0), h = std::max(plot.bottom / kCell, 0);
  if (w == m_nGridW && h == m_nGridH) return;
  m_nGridW = w;
  m_nGridH = h;
  m_grid.assign(static_cast<size_t>(w) * h, 0);
}

void CMLabelMng::ClearGrid() { std::fill(m_grid.begin(), m_grid.end(), 0); }

void CMLabelMng::ClearAll() {
  m_bOverlay = false;
  ClearGrid();
  FreePoints(m_basePoints);
  FreePoints(m_overlayPoints);
  FreeLines(m_baseLines);
  FreeLines(m_overlayLines);
  m_placedIcons.RemoveAll();
  m_placedTexts.RemoveAll();
}

void CMLabelMng::ClearOverlay() {
  m_bOverlay = true;
  ClearGrid();
  FreePoints(m_overlayPoints);
  FreeLines(m_overlayLines);
  m_placedIcons.RemoveAll();
  m_placedTexts.RemoveAll();
}

bool CMLabelMng::IsTaken(const tagRECT_I& r) const {
  if (r.left < 0 || r.top < 0 || (r.right >> 4) >= m_nGridW || (r.bottom >> 4) >= m_nGridH) return true;
  for (int row = r.top >> 4; row <= (r.bottom >> 4); ++row)
    for (int col = r.left >> 4; col <= (r.right >> 4); ++col)
      if (m_grid[static_cast<size_t>(row) * m_nGridW + col]) return true;
  return false;
}

void CMLabelMng::Mark(const tagRECT_I& r) {
  if (r.left < 0 || r.top < 0 || (r.right >> 4) >= m_nGridW || (r.bottom >> 4) >= m_nGridH) return;
  for (int row = r.top >> 4; row <= (r.bottom >> 4); ++row)
    for (int col = r.left >> 4; col <= (r.right >> 4); ++col) m_grid[static_cast<size_t>(row) * m_nGridW + col] = 1;
}

int CMLabelMng::PointKey(int x, int y) const {
  switch (m_nKeyMode) {
    case 1:
      return y * 16384 + (x >> 2);
    case 2:
      return y * 4096 + (x >> 4);
    default:
      return y * 32768 + (x >> 1);
  }
}

bool CMLabelMng::ToPixel(int mx, int my, tagMPOINT* out) const {
  if (!m_pView || !InGeoRect(m_pView->GetNewDrawRect(), mx, my)) return false;
  const CMapViewDrawer* d = m_pView->GetDrawer();
  *out = d->MapToViewDraw({mx, my});
  if (m_pView->GetViewDir() == EN_VIEW_PERSPECTIVE) *out = d->MapToView3D(*out);
  return true;
}

bool CMLabelMng::AddPointLabel(int x, int y, const CMString& text, int iconId, CMImage* icon, int priority) {
  tagMPOINT p;
  if (!ToPixel(x, y, &p)) return false;
  ST_MPOINT_LABEL* l = new ST_MPOINT_LABEL{p.x, p.y, text, iconId, icon, priority, 0, {0, 0, 0, 0}, m_font, 0};
  l->nKey = PointKey(p.x, p.y);
  l->bSymbol = m_bSymbols ? 1 : 0;
  l->mx = x;
  l->my = y;
  if (!m_bOverlay) {
    // Base labels keep their arrival order; Place sorts them by key.
    m_basePoints.AddTail(l);
    RemoveLineAtKey(m_baseLines, l->nKey);
    return true;
  }
  for (MPOSITION pos = m_overlayPoints.GetHeadPosition(); pos;) {
    MPOSITION at = pos;
    ST_MPOINT_LABEL* o = static_cast<ST_MPOINT_LABEL*>(m_overlayPoints.GetNext(pos));
    if (o->nKey < l->nKey) continue;
    if (o->nKey == l->nKey) {
      if (o->nPriority > l->nPriority) {
        delete l;
        return true;
      }
      m_overlayPoints.SetAt(at, l);
      delete o;
    } else {
      m_overlayPoints.InsertBefore(at, l);
    }
    RemoveLineAtKey(m_overlayLines, l->nKey);
    return true;
  }
  m_overlayPoints.AddTail(l);
  RemoveLineAtKey(m_overlayLines, l->nKey);
  return true;
}

void CMLabelMng::AddOneLineLabel(int px, int py, const CMString& text, int priority, const tagMPOINT* along,
                                 int alongCount) {
  const int key = py * 4096 + (px >> 4);
  // A point label of the same key wins.  The base point list is kept in
  // arrival order, so all of it is searched.
  const CMPtrList& points = m_bOverlay ? m_overlayPoints : m_basePoints;
  for (MPOSITION pos = points.GetHeadPosition(); pos;) {
    const ST_MPOINT_LABEL* p = static_cast<const ST_MPOINT_LABEL*>(points.GetNext(pos));
    if (p->nKey == key) return;
    if (m_bOverlay && p->nKey > key) break;
  }
  CMPtrList& lines = m_bOverlay ? m_overlayLines : m_baseLines;
  ST_MLINE_LABEL* l = new ST_MLINE_LABEL{text, 0, {{0, 0, 0, 0}}, px, py, m_font, priority, key};
  l->nAlong = std::min(std::max(alongCount, 0), ST_MLINE_LABEL::kMaxAlong);
  std::copy(along, along + l->nAlong, l->along);
  for (MPOSITION pos = lines.GetHeadPosition(); pos;) {
    MPOSITION at = pos;
    ST_MLINE_LABEL* o = static_cast<ST_MLINE_LABEL*>(lines.GetNext(pos));
    if (o->nKey < key) continue;
    if (o->nKey == key) {
      if (o->nPriority > priority) {
        delete l;
        return;
      }
      lines.SetAt(at, l);
      delete o;
    } else {
      lines.InsertBefore(at, l);
    }
    return;
  }
  lines.AddTail(l);
}

void CMLabelMng::AddLineLabel(const ST_GEO_PTXY* points, int count, const CMString& text, int priority) {
  if (!m_pView || !points || count < 2 || m_nLineMethod == 2 || text.GetLength() == 0) return;
  const tagRECT_I plot = m_pView->GetViewPlot();
  // Distances walked along the line in map units.
  const double d = m_pView->GetDisFromPixel(text.GetLength() * m_font.nSize);
  const double g = m_pView->GetDisFromPixel(std::min(plot.right, plot.bottom) / 2);
  const double step = std::max(m_pView->GetDisFromPixel(m_font.nSize), 1.0);
  const ST_GEO_RECT dr = m_pView->GetNewDrawRect();
  double r = d / 2;
  for (int i = 0; i + 1 < count; ++i) {
    double ax = points[i].x, ay = points[i].y;
    const double bx = points[i + 1].x, by = points[i + 1].y;
    double m = std::abs(bx - ax) + std::abs(by - ay);
    while (m > r) {
      const int lx = static_cast<int>(ax + (bx - ax) * r / m);
      const int ly = static_cast<int>(ay + (by - ay) * r / m);
      ax = lx;
      ay = ly;
      r = g + d;
      m = std::abs(bx - ax) + std::abs(by - ay);
      if (!InGeoRect(dr, lx, ly)) continue;
      tagMPOINT p;
      ToPixel(lx, ly, &p);
      if (m_nLineMethod == 0 && (p.x < plot.left || p.x >= plot.right || p.y < plot.top || p.y >= plot.bottom))
        continue;
      // The other places along the line, a character's length apart,
      // forward and back by turns, up to half the gap to the labels before
      // and after it.
      tagMPOINT along[ST_MLINE_LABEL::kMaxAlong];
      int n = 0;
      const int perSide = std::min(static_cast<int>(g / 2 / step), ST_MLINE_LABEL::kMaxAlong / 2);
      for (int k = 1; k <= perSide; ++k)
        for (const double dist : {k * step, -k * step}) {
          double px = 0, py = 0;
          tagMPOINT q;
          if (PointAlong(points, count, i, lx, ly, dist, &px, &py) &&
              ToPixel(static_cast<int>(px), static_cast<int>(py), &q))
            along[n++] = q;
        }
      AddOneLineLabel(p.x, p.y, text, priority, along, n);
    }
    r -= m;
  }
}

void CMLabelMng::AddMultiLineLabel(const ST_GEO_PTXY* points, const int* partSizes, int partCount,
                                   const CMString& text, int priority) {
  if (!points || !partSizes) return;
  int offset = 0;
  for (int i = 0; i < partCount; ++i) {
    if (partSizes[i] <= 0) continue;
    AddLineLabel(points + offset, partSizes[i], text, priority);
    offset += partSizes[i];
  }
}

CGIS_LoadForMapIcon* CMLabelMng::Icons() const { return m_pIcons ? m_pIcons : m_pEngineIcons; }

bool CMLabelMng::IconSize(const ST_MPOINT_LABEL& l, int* w, int* h) const {
  *w = *h = 0;
  if (l.pIcon) {
    *w = l.pIcon->GetImgWidth();
    *h = l.pIcon->GetImgHeight();
    return true;
  }
  CGIS_LoadForMapIcon* icons = Icons();
  return icons && icons->GetIconSize(*w, *h, l.nIconId);
}

void CMLabelMng::MarkClipped(const tagRECT_I& r) {
  const tagRECT_I c = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, m_nGridW * kCell - 1),
                       std::min(r.bottom, m_nGridH * kCell - 1)};
  if (c.left <= c.right && c.top <= c.bottom) Mark(c);
}

void CMLabelMng::PlaceSymbols(const std::vector<ST_MPOINT_LABEL*>& symbols) {
  // Icons first, the one drawn on top first: an icon that would overlap
  // one already kept waits for a closer scale.
  std::vector<tagRECT_I> icons(symbols.size());
  std::vector<tagRECT_I> kept;
  for (size_t i = symbols.size(); i-- > 0;) {
    ST_MPOINT_LABEL* l = symbols[i];
    int iw, ih;
    IconSize(*l, &iw, &ih);
    iw = std::max(iw, 1);
    ih = std::max(ih, 1);
    icons[i] = {l->x - iw / 2, l->y - ih / 2, l->x - iw / 2 + iw - 1, l->y - ih / 2 + ih - 1};
    l->rcIcon = icons[i];
    // Under the parts the screen covers, whole or in part: not drawn, as
    // what is drawn over it there would cut it.
    const bool covered = MeetsAny(icons[i], m_covered, 0);
    l->bShown = covered || MeetsAny(icons[i], kept, 0) ? 0 : 1;
    if (l->bShown) kept.push_back(icons[i]);
  }
  m_symbolBoxes = kept;

  // Then the names, in the same order, clear of every kept icon and of
  // the names placed before them.
  const tagRECT_I plot = m_pView ? m_pView->GetViewPlot() : tagRECT_I{0, 0, m_nGridW * kCell, m_nGridH * kCell};
  auto inside = [&](const tagRECT_I& r) {
    return r.left >= plot.left + kSymbolGap && r.top >= plot.top + kSymbolGap &&
           r.right <= plot.right - kSymbolGap && r.bottom <= plot.bottom - kSymbolGap;
  };
  // The lowest pass at which a name's box r is free of all but the other
  // names: inside the shown plot, off the covered parts, the keep-out
  // boxes and every drawn icon, reading as its own symbol's name (others:
  // the drawn icons near it but its own); pass 0 off the base map's labels
  // too, pass 1 off the firm ones, pass 2 over any; 3: never.
  std::vector<tagRECT_I>& others = m_nearOthers;
  std::vector<size_t>& drawnOf = m_drawnOf;  // the drawn symbols
  drawnOf.clear();
  for (size_t i = 0; i < symbols.size(); ++i)
    if (symbols[i]->bShown) drawnOf.push_back(i);
  auto passAt = [&](size_t i, const tagRECT_I& r, const std::vector<tagRECT_I>& firm,
                    const std::vector<tagRECT_I>& soft) {
    if (!inside(r) || MeetsAny(r, m_covered, kSymbolGap) || MeetsAny(r, m_keepOut, 0) || MeetsAny(r, kept, 1) ||
        !ReadsAsOwn(r, symbols[i]->nNameH, icons[i], others, Gap(r, icons[i]) > kSymbolGap))
      return 3;
    return MeetsAny(r, firm, 0) ? 2 : MeetsAny(r, soft, 0) ? 1 : 0;
  };
  // The drawn icons but i's within range of span.
  auto othersNear = [&](size_t i, const tagRECT_I& span) {
    others.clear();
    const int range = ReadingRange(icons[i], symbols[i]->nNameH);
    for (size_t j : drawnOf)
      if (j != i && Gap(span, icons[j]) <= range) others.push_back(icons[j]);
  };
  std::vector<std::array<tagRECT_I, 16>> places(symbols.size());
  // A place's pass, 4 more while whether it reads as its symbol's name is
  // not yet known: that is asked of the places the search tries (read).
  std::vector<std::array<int, 16>> lowest(symbols.size());
  std::vector<tagRECT_I>& readOthers = m_readOthers;  // each symbol's others, in turn
  readOthers.clear();
  std::vector<std::pair<size_t, size_t>>& othersOf = m_othersOf;
  othersOf.resize(symbols.size());
  std::vector<size_t> order;  // the named symbols, the top one first
  std::vector<tagRECT_I> nearIcons, nearFirm, nearSoft;
  for (size_t i = symbols.size(); i-- > 0;) {
    ST_MPOINT_LABEL* l = symbols[i];
    if (!l->bShown || l->strText.GetLength() == 0) continue;
    order.push_back(i);
    // The width the name inks: the text measure counts a halo's extra
    // pixel after every character, which the drawing does not advance by,
    // so a name left of its icon would stand off from it.  Drawn from the
    // left edge of its box (DrawTexts).
    int w, h;
    if (l->font.nStyle & FT_FONT_STYLE_OUTLINE) {
      ST_GEO_FONT plain = l->font;
      plain.nStyle &= ~FT_FONT_STYLE_OUTLINE;
      MeasureText(l->strText, plain, &w, &h);
      w += 2;  // the halo's pixel on either side
    } else {
      MeasureText(l->strText, l->font, &w, &h);
    }
    l->nNameW = w;
    l->nNameH = h;
    const tagRECT_I& b = icons[i];
    // One pixel between the name's box and its icon on every side.
    const int g = kSymbolGap, y = l->y, x = l->x;
    const int right = b.right + g, left = b.left - g - w, above = b.top - g - h, below = b.bottom + g;
    const tagMPOINT tops[16] = {
        {right, y - h / 2},     {left, y - h / 2},               // beside
        {x - w / 2, above},     {x - w / 2, below},              // above, below
        {right, y - h},         {right, y},                      // right, up and down
        {b.right + 1 - w, above}, {b.left, above},               // above, to either side
        {left, y - h},          {left, y},                       // left, up and down
        {b.right + 1 - w, below}, {b.left, below},               // below, to either side
        {right, y - h - h / 2}, {right, y + h / 2},              // right, a row up and down
        {left, y - h - h / 2},  {left, y + h / 2},               // left, a row up and down
    };
    // Only the icons and base labels near the places can meet them.
    tagRECT_I span = {tops[0].x, tops[0].y, tops[0].x + w, tops[0].y + h};
    for (const tagMPOINT& t : tops)
      span = {std::min(span.left, t.x), std::min(span.top, t.y), std::max(span.right, t.x + w),
              std::max(span.bottom, t.y + h)};
    auto nearby = [&](const std::vector<tagRECT_I>& all, int margin, std::vector<tagRECT_I>* out) {
      out->clear();
      for (const tagRECT_I& r : all)
        if (Meets(span, r, margin)) out->push_back(r);
    };
    nearby(kept, 1, &nearIcons);
    nearby(m_firmBoxes, 0, &nearFirm);
    nearby(m_baseBoxes, 0, &nearSoft);
    othersNear(i, span);
    othersOf[i] = {readOthers.size(), readOthers.size() + others.size()};
    readOthers.insert(readOthers.end(), others.begin(), others.end());
    for (int c = 0; c < 16; ++c) {
      const tagRECT_I r = {tops[c].x, tops[c].y, tops[c].x + w, tops[c].y + h};
      places[i][c] = r;
      lowest[i][c] = !inside(r) || MeetsAny(r, m_covered, kSymbolGap) || MeetsAny(r, m_keepOut, 0) ||
                             MeetsAny(r, nearIcons, 1)
                         ? 3
                     : MeetsAny(r, nearFirm, 0) ? 6
                     : MeetsAny(r, nearSoft, 0) ? 5
                                                : 4;
    }
  }
  // Whether place c of symbol i may take its name at pass: its pass is no
  // higher and it reads as its symbol's name (asked once).
  auto usable = [&](size_t i, int c, int pass) {
    int& p = lowest[i][c];
    if (p >= 4) {
      if (p - 4 > pass) return false;
      const tagRECT_I* o = readOthers.data();
      p = ReadsAsOwn(places[i][c], symbols[i]->nNameH, icons[i], o + othersOf[i].first, o + othersOf[i].second,
                     false)
              ? p - 4
              : 3;
    }
    return p <= pass;
  };
  std::vector<tagRECT_I> names(symbols.size());
  std::vector<char> named(symbols.size(), 0);
  // A name keeps the place it had beside its symbol in the last frame
  // while that place is free, the top symbol's first: free of all but the
  // base map's soft labels, which yield to it, and of the firm ones unless
  // it lay over one then too.  Where two such places meet, the top
  // symbol's name keeps its place and the other looks again below.
  std::vector<char>& stays = m_stays;
  stays.assign(symbols.size(), 0);
  std::vector<int>& passOf = m_passOf;  // each name's pass where known
  passOf.assign(symbols.size(), -1);
  std::vector<uint64_t>& keys = m_keys;  // each named symbol's text key
  keys.resize(symbols.size());
  std::vector<size_t>& stayed = m_stayed;
  stayed.clear();
  for (size_t i : order) {
    const ST_MPOINT_LABEL* l = symbols[i];
    keys[i] = TextKey(l->strText);
    const ST_NAME_PLACE* last = nullptr;
    for (const ST_NAME_PLACE& p : m_lastNames)
      if (p.mx == l->mx && p.my == l->my && p.w == l->nNameW && p.h == l->nNameH && p.text == keys[i]) last = &p;
    if (!last) continue;
    const tagRECT_I r = {l->x + last->dx, l->y + last->dy, l->x + last->dx + l->nNameW, l->y + last->dy + l->nNameH};
    othersNear(i, r);
    const int pass = passAt(i, r, m_firmBoxes, m_baseBoxes);
    if (pass == 3 || (pass == 2 && last->pass < 2)) continue;
    bool clear = true;
    for (size_t j : stayed) clear = clear && !Meets(r, names[j], 1);
    if (!clear) continue;
    names[i] = r;
    named[i] = 1;
    stays[i] = 1;
    passOf[i] = pass;
    stayed.push_back(i);
  }
  // The other names, each in the first of its places (lowest pass first)
  // that is free of the names before it and of those that stay, the top
  // symbol first; where that leaves a symbol unnamed though it has a
  // place, the search goes back over the choices before, in the same
  // order, for the first assignment that names more (all, when one
  // exists), within a bounded number of tries so a crowded frame costs
  // what the plain first choice costs.
  std::vector<size_t> search;  // the symbols that have a place at all
  for (size_t i : order) {
    if (stays[i]) continue;
    for (int c = 0; c < 16; ++c)
      for (size_t j : stayed)
        if (lowest[i][c] != 3 && Meets(places[i][c], names[j], 1)) lowest[i][c] = 3;
    for (int c = 0; c < 16; ++c)
      if (usable(i, c, 2)) {
        search.push_back(i);
        break;
      }
  }
  // The symbols before each in the search whose places may meet its own:
  // the only names a place of its can meet while the search runs.
  std::vector<std::vector<size_t>> before(symbols.size());
  {
    std::vector<tagRECT_I> span(symbols.size());
    for (size_t i : search) {
      span[i] = places[i][0];
      for (const tagRECT_I& r : places[i])
        span[i] = {std::min(span[i].left, r.left), std::min(span[i].top, r.top),
                   std::max(span[i].right, r.right), std::max(span[i].bottom, r.bottom)};
    }
    for (size_t k = 0; k < search.size(); ++k)
      for (size_t e = 0; e < k; ++e)
        if (Meets(span[search[k]], span[search[e]], 1)) before[search[k]].push_back(search[e]);
  }
  std::vector<int> choice(symbols.size(), -1), best(symbols.size(), -1);
  int bestCount = -1, tries = kSymbolSearchTries;
  // Done when all are named, or the tries are spent once the first
  // assignment (every name in its first free place) stands.
  auto done = [&] { return bestCount == static_cast<int>(search.size()) || (bestCount >= 0 && tries <= 0); };
  std::function<void(size_t, int)> assign = [&](size_t k, int count) {
    if (done()) return;
    if (count + static_cast<int>(search.size() - k) <= bestCount) return;
    if (k == search.size()) {
      bestCount = count;
      best = choice;
      return;
    }
    const size_t i = search[k];
    bool tried[16] = {};
    for (int pass = 0; pass < 3; ++pass) {
      for (int c = 0; c < 16; ++c) {
        if (tried[c] || !usable(i, c, pass)) continue;
        tried[c] = true;
        --tries;
        bool clear = true;
        for (size_t j : before[i]) clear = clear && (!named[j] || !Meets(places[i][c], names[j], 1));
        if (!clear) continue;
        names[i] = places[i][c];
        named[i] = 1;
        choice[i] = c;
        assign(k + 1, count + 1);
        named[i] = 0;
        choice[i] = -1;
        if (done()) return;
      }
    }
    assign(k + 1, count);
  };
  assign(0, 0);
  for (size_t i : search) {
    symbols[i]->bPlaceable = 1;
    if (best[i] < 0) continue;
    names[i] = places[i][best[i]];
    named[i] = 1;
    passOf[i] = lowest[i][best[i]];
  }
  // A search cut short may leave a name out that a place left free would
  // take: each such name takes its first free place.
  for (size_t i : search) {
    for (int pass = 0; pass < 3 && !named[i]; ++pass)
      for (int c = 0; c < 16 && !named[i]; ++c) {
        if (!usable(i, c, pass)) continue;
        bool clear = true;
        for (size_t j = 0; j < names.size() && clear; ++j) clear = !named[j] || !Meets(places[i][c], names[j], 1);
        if (!clear) continue;
        names[i] = places[i][c];
        named[i] = 1;
        passOf[i] = pass;
      }
  }
  NameWithinReach(symbols, kept, order, stays, &names, &named);
  // What the next frame keeps: each name's place beside its symbol.
  m_lastNames.clear();
  for (size_t i : order) {
    ST_MPOINT_LABEL* l = symbols[i];
    if (stays[i]) l->bPlaceable = 1;
    if (!named[i]) continue;
    l->rcText = names[i];
    l->bPlaced = 1;
    m_symbolBoxes.push_back(names[i]);
    if (passOf[i] < 0) {  // a name beyond the 16 places
      othersNear(i, names[i]);
      passOf[i] = passAt(i, names[i], m_firmBoxes, m_baseBoxes);
    }
    m_lastNames.push_back({l->mx, l->my, keys[i], names[i].left - l->x, names[i].top - l->y,
                           l->nNameW, l->nNameH, passOf[i]});
  }
  for (const tagRECT_I& r : m_symbolBoxes) MarkClipped(r);
}

void CMLabelMng::NameWithinReach(const std::vector<ST_MPOINT_LABEL*>& symbols,
                                 const std::vector<tagRECT_I>& kept, const std::vector<size_t>& order,
                                 const std::vector<char>& stays, std::vector<tagRECT_I>* names,
                                 std::vector<char>* named) const {
  const tagRECT_I plot =
      m_pView ? m_pView->GetViewPlot() : tagRECT_I{0, 0, m_nGridW * kCell, m_nGridH * kCell};
  // The symbols the 16 places left unnamed, the top one first; not those
  // whose icon's middle lies off the plot, which are hardly seen: their
  // names would stand alone at the plot's edge.
  std::vector<size_t> left;
  for (size_t i : order) {
    const ST_MPOINT_LABEL* l = symbols[i];
    if (!(*named)[i] && l->x >= plot.left && l->x < plot.right && l->y >= plot.top && l->y < plot.bottom)
      left.push_back(i);
  }
  if (left.empty()) return;
  ReachScratch scratch;
  std::vector<NameReach> reach;
  reach.reserve(left.size() + 4);
  std::vector<int> at(symbols.size(), -1);  // the symbol's entry in reach
  auto reachOf = [&](size_t i) -> const NameReach& {
    if (at[i] < 0) {
      const ST_MPOINT_LABEL* l = symbols[i];
      NameReach r(l->rcIcon, l->x, l->y, l->nNameW, l->nNameH, plot, &scratch);
      for (const tagRECT_I& c : m_covered) r.Add(c, kSymbolGap, 3);
      for (const tagRECT_I& k : m_keepOut) r.Add(k, 0, 3);
      for (const tagRECT_I& k : kept) {
        if (k.left == l->rcIcon.left && k.top == l->rcIcon.top)
          r.Add(k, 1, 3);  // drawn icons never overlap: this is its own
        else
          r.AddIcon(k);
      }
      for (const tagRECT_I& b : m_firmBoxes) r.Add(b, 0, 2);
      for (const tagRECT_I& b : m_baseBoxes) r.Add(b, 0, 1);
      at[i] = static_cast<int>(reach.size());
      reach.push_back(std::move(r));
    }
    return reach[static_cast<size_t>(at[i])];
  };
  int lines = kReachLines;
  std::vector<size_t> listed;  // the named symbols
  for (size_t i : order)
    if ((*named)[i]) listed.push_back(i);
  auto name = [&](size_t i, const tagRECT_I& r) {
    (*names)[i] = r;
    (*named)[i] = 1;
    listed.push_back(i);
  };
  // Each name left out takes the first free place within its reach, the
  // top ones first and at most kReachNames of them.
  std::vector<size_t> still;  // those with places the names take
  if (left.size() > static_cast<size_t>(kReachNames)) left.resize(kReachNames);
  for (size_t i : left) {
    tagRECT_I r;
    const int found = reachOf(i).Find(*names, listed, i, nullptr, &r, &lines);
    if (found >= 0) symbols[i]->bPlaceable = 1;
    if (found == 1)
      name(i, r);
    else if (found == 0)
      still.push_back(i);
  }
  // Where the names take them all, a name placed before moves to another
  // place of its own within its reach to make room, the last placed
  // first; the names placed earlier (the symbols drawn on top) keep theirs
  // where neither can move, and a name that kept its place from the last
  // frame keeps it.
  for (size_t i : still) {
    int tries = kYieldTries;
    for (size_t k = listed.size(); k-- > 0 && !(*named)[i] && tries > 0 && lines > 0;) {
      const size_t j = listed[k];
      if (stays[j] || !reachOf(i).Reaches((*names)[j])) continue;
      --tries;
      tagRECT_I mine, theirs;
      if (reachOf(i).Find(*names, listed, j, nullptr, &mine, &lines) != 1) continue;
      if (reachOf(j).Find(*names, listed, j, &mine, &theirs, &lines) != 1) continue;
      (*names)[j] = theirs;
      name(i, mine);
    }
  }
}

void CMLabelMng::Place() {
  // Points: base labels sorted by key (stable: arrival order within a key)
  // so the merge meets equal keys together.
  std::vector<ST_MPOINT_LABEL*> base = PointVector(m_basePoints);
  std::stable_sort(base.begin(), base.end(),
                   [](const ST_MPOINT_LABEL* a, const ST_MPOINT_LABEL* b) { return a->nKey < b->nKey; });
  std::vector<ST_MPOINT_LABEL*> points = MergeByKey(base, PointVector(m_overlayPoints));
  SortByPriority(&points);
  m_placedIcons.RemoveAll();
  m_placedTexts.RemoveAll();
  m_symbolBoxes.clear();
  ClearGrid();
  std::vector<ST_MPOINT_LABEL*> symbols, others;
  for (ST_MPOINT_LABEL* l : points) {
    l->bPlaced = 0;
    l->bShown = 1;
    l->bPlaceable = 0;
    (l->bSymbol ? symbols : others).push_back(l);
  }
  PlaceSymbols(symbols);
  // Symbols are drawn last, above the other icons.
  for (ST_MPOINT_LABEL* l : others) m_placedIcons.AddTail(l);
  for (ST_MPOINT_LABEL* l : symbols)
    if (l->bShown) m_placedIcons.AddTail(l);
  // No text on the frame's compass or scale bar, nor on the base map's
  // names and icons, to the pixel (the grid's cells would keep texts
  // further off than they need).
  // Off the parts the screen covers too, two pixels clear, as the
  // symbols' names.
  auto clear = [&](const tagRECT_I& r) {
    return !MeetsAny(r, m_keepOut, 0) && !MeetsAny(r, m_baseBoxes, 0) && !MeetsAny(r, m_firmBoxes, 0) &&
           !MeetsAny(r, m_covered, kSymbolGap);
  };
  for (ST_MPOINT_LABEL* l : others) {
    if (l->strText.GetLength() == 0) continue;
    int w, h, iw, ih;
    MeasureText(l->strText, l->font, &w, &h);
    IconSize(*l, &iw, &ih);
    const int x = l->x, y = l->y;
    const tagMPOINT tops[4] = {
        {x - w / 2, y - ih / 2 - h},  // above
        {x - w / 2, y + ih / 2},      // below
        {x - iw / 2, y - h / 2},      // beside
        {x - iw / 2 - w, y - h / 2},  // left
    };
    for (const tagMPOINT& t : tops) {
      const tagRECT_I r = {t.x, t.y, t.x + w, t.y + h};
      if (IsTaken(r) || !clear(r)) continue;
      Mark(r);
      l->rcText = r;
      l->bPlaced = 1;
      break;
    }
  }

  // Lines.
  std::vector<ST_MLINE_LABEL*> lines = MergeByKey(LineVector(m_baseLines), LineVector(m_overlayLines));
  SortByPriority(&lines);
  for (ST_MLINE_LABEL* l : lines) {
    l->nRectCount = 0;
    if (l->strText.GetLength() == 0) continue;
    int w, h;
    MeasureText(l->strText, l->font, &w, &h);
    // Centred on its point of the line, else on the nearest other point
    // along it that is free.
    for (int k = -1; k < l->nAlong; ++k) {
      const tagMPOINT p = k < 0 ? tagMPOINT{l->x, l->y} : l->along[k];
      const tagRECT_I r = {p.x - w / 2, p.y - h / 2, p.x - w / 2 + w, p.y - h / 2 + h};
      if (IsTaken(r) || !clear(r)) continue;
      Mark(r);
      l->rects[0] = r;
      l->nRectCount = 1;
      m_placedTexts.AddTail(l);
      break;
    }
  }
}

void CMLabelMng::DrawIcons(tagUIDRAW* target) {
  CGeoRenderContext context;
  context.m_pTarget = target;
  context.m_pIcons = Icons();
  for (MPOSITION pos = m_placedIcons.GetHeadPosition(); pos;) {
    const ST_MPOINT_LABEL* l = static_cast<const ST_MPOINT_LABEL*>(m_placedIcons.GetNext(pos));
    if (l->pIcon)
      context.DrawImageAt(l->x, l->y, l->pIcon);
    else
      context.DrawIconAt(l->x, l->y, l->nIconId);
  }
}

void CMLabelMng::DrawTexts(tagUIDRAW* target) {
  if (!target) return;
  CSdeFont::SetEvent(1);
  for (MPOSITION pos = m_placedIcons.GetHeadPosition(); pos;) {
    ST_MPOINT_LABEL* l = static_cast<ST_MPOINT_LABEL*>(m_placedIcons.GetNext(pos));
    if (!l->bPlaced) continue;
    CSdeFont::SetFont(l->font);
    // A symbol's name from the left edge of its box, whose width is the
    // name's ink (PlaceSymbols).
    CSdeFont::DrawTextW(target, l->strText, &l->rcText,
                        l->bSymbol ? static_cast<unsigned long>(CSdeFont::kAlignLeft) : 12ul);
    CSdeFont::ResetFont();
  }
  for (MPOSITION pos = m_placedTexts.GetHeadPosition(); pos;) {
    ST_MLINE_LABEL* l = static_cast<ST_MLINE_LABEL*>(m_placedTexts.GetNext(pos));
    CSdeFont::SetFont(l->font);
    for (int i = 0; i < l->nRectCount; ++i) CSdeFont::DrawTextW(target, l->strText, &l->rects[i], 12);
    CSdeFont::ResetFont();
  }
  CSdeFont::SetEvent(0);
}

}  // namespace sde
