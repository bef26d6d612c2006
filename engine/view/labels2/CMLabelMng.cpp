/*
 * CMLabelMng.cpp — collecting, placing and drawing the labels of data and
 * user layers.
 */
#include "view/labels2/CMLabelMng.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cstdlib>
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

void CMLabelMng::AddOneLineLabel(int px, int py, const CMString& text, int priority) {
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
      AddOneLineLabel(p.x, p.y, text, priority);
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
    // More than half under the screen's own parts: neither seen nor named.
    const bool covered = std::any_of(m_covered.begin(), m_covered.end(), [&](const tagRECT_I& c) {
      return l->x >= c.left && l->x <= c.right && l->y >= c.top && l->y <= c.bottom;
    });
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
  std::vector<std::array<tagRECT_I, 16>> places(symbols.size());
  // The lowest pass at which a place is free of all but the other names:
  // inside the shown plot, off the covered parts, the keep-out boxes and
  // every drawn icon; pass 0 off the base map's labels too, pass 1 off the
  // firm ones, pass 2 over any; 3: never.
  std::vector<std::array<int, 16>> lowest(symbols.size());
  std::vector<size_t> order;  // the named symbols, the top one first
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
    for (int c = 0; c < 16; ++c) {
      const tagRECT_I r = {tops[c].x, tops[c].y, tops[c].x + w, tops[c].y + h};
      places[i][c] = r;
      int& pass = lowest[i][c];
      if (!inside(r) || MeetsAny(r, m_covered, kSymbolGap) || MeetsAny(r, m_keepOut, 0) || MeetsAny(r, kept, 1))
        pass = 3;
      else
        pass = MeetsAny(r, m_firmBoxes, 0) ? 2 : MeetsAny(r, m_baseBoxes, 0) ? 1 : 0;
    }
  }
  // The names, each in the first of its places (lowest pass first) that
  // is free of the names before it, the top symbol first; where that
  // leaves a symbol unnamed though it has a place, the search goes back
  // over the choices before, in the same order, for the first assignment
  // that names more (all, when one exists), within a bounded number of
  // tries so a crowded frame costs what the plain first choice costs.
  std::vector<size_t> search;  // the symbols that have a place at all
  for (size_t i : order)
    if (*std::min_element(lowest[i].begin(), lowest[i].end()) < 3) search.push_back(i);
  std::vector<tagRECT_I> names(symbols.size());
  std::vector<char> named(symbols.size(), 0);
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
        if (tried[c] || lowest[i][c] > pass) continue;
        tried[c] = true;
        --tries;
        bool clear = true;
        for (size_t j = 0; j < names.size() && clear; ++j) clear = !named[j] || !Meets(places[i][c], names[j], 1);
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
  }
  // A search cut short may leave a name out that a place left free would
  // take: each such name takes its first free place.
  for (size_t i : search) {
    for (int pass = 0; pass < 3 && !named[i]; ++pass)
      for (int c = 0; c < 16 && !named[i]; ++c) {
        if (lowest[i][c] > pass) continue;
        bool clear = true;
        for (size_t j = 0; j < names.size() && clear; ++j) clear = !named[j] || !Meets(places[i][c], names[j], 1);
        if (!clear) continue;
        names[i] = places[i][c];
        named[i] = 1;
      }
  }
  for (size_t i : order) {
    if (!named[i]) continue;
    symbols[i]->rcText = names[i];
    symbols[i]->bPlaced = 1;
    m_symbolBoxes.push_back(names[i]);
  }
  for (const tagRECT_I& r : m_symbolBoxes) MarkClipped(r);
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
  auto clear = [&](const tagRECT_I& r) {
    return !MeetsAny(r, m_keepOut, 0) && !MeetsAny(r, m_baseBoxes, 0) && !MeetsAny(r, m_firmBoxes, 0);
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
    const tagRECT_I r = {l->x - w / 2, l->y - h / 2, l->x - w / 2 + w, l->y - h / 2 + h};
    if (IsTaken(r) || !clear(r)) continue;
    Mark(r);
    l->rects[0] = r;
    l->nRectCount = 1;
    m_placedTexts.AddTail(l);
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
    CSdeFont::DrawTextW(target, l->strText, &l->rcText, l->bSymbol ? CSdeFont::kAlignLeft : 12);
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
