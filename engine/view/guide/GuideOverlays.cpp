/*
 * GuideOverlays.cpp — see GuideOverlays.h.
 */
#include "view/guide/GuideOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "fonts/FtFont.h"
#include "platform/Format.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMString.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CScaleBar.h"
#include "sde/CSdeFont.h"
#include "sde/CursorSelInfo.h"
#include "sde/GeoBase.h"
#include "sde/GeoLine.h"
#include "sde/Geodesic.h"
#include "view/state/CMapViewState.h"

namespace sde {
namespace {

constexpr unsigned long kLeftTop = CSdeFont::kAlignLeft | CSdeFont::kAlignTop;
constexpr unsigned long kRightTop = CSdeFont::kAlignRight | CSdeFont::kAlignTop;
constexpr unsigned long kCentred = 12;  // neither left nor right, top nor bottom
constexpr int kCursorIcon = 0x40000;
constexpr int kLabelChars = 20;

void Measure(const CMString& text, int* w, int* h) {
  tagRECT_I r = {0, 0, 0, 0};
  CSdeFont::GetRect(text, &r);
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

// A label box wholly on a target of width × height pixels.
bool Inside(const tagRECT_I& box, int width, int height) {
  return box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height;
}

bool NoPoint(const ST_GEO_PTXY& p) { return p.x == CMapViewState::kNoPoint || p.y == CMapViewState::kNoPoint; }

}  // namespace

/* ---- Grid ------------------------------------------------------------------ */

double FirstGridLine(double from, double step) { return step * std::floor((from + step) / step); }

int DrawGrid(CMapView& view, ST_GRID_DRAWN* drawn) {
  CMapViewState* s = view.GetState();
  if (s->m_viewMode != EN_VIEW_NORTHUP || !s->m_bShowGrid || !s->m_pCurTarget) return 0;
  CMapViewDrawer* d = view.GetDrawer();
  const ST_GEO_RECT r = s->m_drawRect;
  // A halo of the opposite lightness keeps a label readable where a grid
  // line or the ground runs under it, as the scale bar's does.
  const uint32_t colour = static_cast<uint32_t>(s->m_gridLabelColour);
  const unsigned lightness = (colour & 0xFF) * 3 + ((colour >> 8) & 0xFF) * 6 + ((colour >> 16) & 0xFF);
  const uint32_t halo = lightness <= 192 * 10 ? 0xFFFFFF : 0x000000;
  const ST_GEO_FONT font = {colour, halo, s->m_nGridLabelSize, FT_FONT_STYLE_OUTLINE};
  CSdeFont::SetEvent(1);
  CSdeFont::SetFont(font);
  wchar_t text[kLabelChars + 1];
  const int width = s->m_pCurTarget->width, height = s->m_pCurTarget->height;
  std::vector<tagRECT_I> placed;  // the labels drawn, and the scale bar they keep out of
  if (s->m_bShowScale) placed.push_back(CScaleBar().Extent(s->m_scalePos));

  // Every line first, then the labels over them, so that no line crosses
  // a label drawn before it.
  const double sy = d->GridStep(r.bottom, r.top, s->m_nGridDown);
  std::vector<int> parallels, rows;  // map units; their rows on the target
  for (double y = FirstGridLine(r.bottom, sy); sy > 0 && y < r.top; y += sy) {
    const int yi = static_cast<int>(y);
    const ST_GEO_PTXY line[2] = {{r.left, yi}, {r.right, yi}};
    d->DrawDashedLineFine(1, s->m_gridLineColour, 5, 5, 5, line, 2);
    if (drawn) drawn->parallels.push_back(yi);
    parallels.push_back(yi);
    rows.push_back(d->MapToViewDraw({r.left, yi}).y);
  }
  const double sx = d->GridStep(r.left, r.right, s->m_nGridAcross);
  std::vector<int> meridians, columns;
  for (double x = FirstGridLine(r.left, sx); sx > 0 && x < r.right; x += sx) {
    const int xi = static_cast<int>(x);
    const ST_GEO_PTXY line[2] = {{xi, r.top}, {xi, r.bottom}};
    d->DrawDashedLineFine(1, s->m_gridLineColour, 5, 5, 5, line, 2);
    if (drawn) drawn->meridians.push_back(xi);
    meridians.push_back(xi);
    columns.push_back(d->MapToViewDraw({xi, r.top}).x);
  }

  // A label goes to the first of its places where it lies whole on the
  // target, no grid line runs through it and it meets nothing drawn before
  // it; without one it is left out.
  const auto crossed = [&](const tagRECT_I& box) {
    for (int y : rows)
      if (y >= box.top && y < box.bottom) return true;
    for (int x : columns)
      if (x >= box.left && x < box.right) return true;
    return false;
  };
  const auto place = [&](const std::vector<tagRECT_I>& boxes, unsigned long align) {
    for (const tagRECT_I& box : boxes) {
      bool free = Inside(box, width, height) && !crossed(box);
      for (const tagRECT_I& other : placed) free = free && !IntersectRectScr(&box, &other);
      if (!free) continue;
      tagRECT_I at = box;
      CSdeFont::DrawTextW(s->m_pCurTarget, text, &at, align);
      if (drawn) drawn->labels.push_back(box);
      placed.push_back(box);
      return;
    }
  };

  for (size_t i = 0; i < parallels.size(); ++i) {
    d->FormatDegreeLabel(parallels[i], text, kLabelChars + 1);
    int tw = 0, th = 0;
    Measure(CMString(text), &tw, &th);
    const int y = rows[i];
    // Below its line, else above it (at the bottom edge, by the scale bar);
    // by the left edge, else past the meridian that would run through it.
    std::vector<int> starts = {std::max(d->MapToViewDraw({r.left, parallels[i]}).x, 0) + 3};
    for (int x : columns)
      if (x + 3 > starts.front()) starts.push_back(x + 3);
    std::vector<tagRECT_I> boxes;
    for (int x : starts) {
      boxes.push_back({x, y + 1, x + tw, y + 1 + th});
      boxes.push_back({x, y - 1 - th, x + tw, y - 1});
    }
    place(boxes, kLeftTop);
  }
  // East to west, so that a label moved right of the westernmost line
  // gives way to its neighbour's.
  for (size_t i = meridians.size(); i-- > 0;) {
    d->FormatDegreeLabel(meridians[i], text, kLabelChars + 1);
    int tw = 0, th = 0;
    Measure(CMString(text), &tw, &th);
    const int x = columns[i];
    // Left of its line, else right of it (at the left edge); at the top,
    // else below the parallel that would run through it.
    std::vector<int> tops = {std::max(d->MapToViewDraw({meridians[i], r.top}).y, 0) + 1};
    for (int y : rows)
      if (y + 2 > tops.front()) tops.push_back(y + 2);
    std::sort(tops.begin(), tops.end());
    std::vector<tagRECT_I> boxes;
    for (int y : tops) {
      boxes.push_back({x - 4 - tw, y, x - 4, y + th});
      boxes.push_back({x + 4, y, x + 4 + tw, y + th});
    }
    place(boxes, kRightTop);
  }
  CSdeFont::ResetFont();
  CSdeFont::SetEvent(0);
  return 1;
}

/* ---- Guide line -------------------------------------------------------------- */

void CGuideLine::Draw() {
  if (m_view.GetState()->m_viewMode == EN_VIEW_PERSPECTIVE) return;
  DrawLine();
  DrawDistance();
}

void CGuideLine::DrawLine() {
  CMapViewState* s = m_view.GetState();
  if (!s->m_bGuideLine || NoPoint(s->m_curPtDraw)) return;
  const ST_GEO_PTXY line[2] = {s->m_curPtDraw, m_view.GetCenterMapPt()};
  const ST_GEO_SPEN& pen = s->m_guidePen;
  CMapViewDrawer* d = m_view.GetDrawer();
  if ((pen.nStyle & 0xFF) == 1) {
    d->DrawDashedLineFine(static_cast<int>(pen.fWidth), pen.clrLine, 14, 14, 9, line, 2);
  } else {
    const int pairs[4] = {line[0].x, line[0].y, line[1].x, line[1].y};
    d->StrokeMapPolylineOnTarget(pairs, 2, pen.clrLine, pen.fWidth);
  }
}

std::wstring CGuideLine::DistanceText(double metres) {
  if (!(metres >= 1)) return std::wstring();
  if (metres < 1000) return platform::FormatW(L"%d m", static_cast<int>(metres));
  return platform::FormatW(L"%.1f km", metres * 0.001);
}

tagRECT_I CGuideLine::LabelRect(int o, int r, int bx, int by, int tw, int th) {
  const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
  const int vTop = r > by ? r - th : r;  // beside the box: above a crossing below the centre
  if (near(o, bx - kBox)) return {o - tw, vTop, o, vTop + th};
  if (near(o, bx + kBox)) {
    const int left = o + tw / 2 - tw / 2;
    return {left, vTop, left + tw, vTop + th};
  }
  const int hLeft = o > bx ? o - tw : o;
  if (near(r, by - kBox)) return {hLeft, r - th, hLeft + tw, r};
  if (near(r, by + kBox)) return {hLeft, r, hLeft + tw, r + th};
  return {o - tw / 2, r - th / 2, o - tw / 2 + tw, r - th / 2 + th};
}

std::wstring CGuideLine::DistanceLabel() const {
  const ST_GEO_PTXY from = m_view.GetState()->m_curPtDraw;
  if (NoPoint(from)) return std::wstring();
  // Shown to the user: the distance on the ellipsoid.
  return DistanceText(VLComputeDis(from, m_view.GetCenterMapPt()));
}

int CGuideLine::DrawDistance() {
  CMapViewState* s = m_view.GetState();
  if (!s->m_bShowDisCenter || !s->m_pCurTarget || NoPoint(s->m_curPtDraw)) return 0;
  const std::wstring text = DistanceLabel();
  if (text.empty()) return 0;
  const ST_GEO_PTXY from = s->m_curPtDraw, centre = m_view.GetCenterMapPt();
  CMapViewDrawer* d = m_view.GetDrawer();
  const tagMPOINT a = d->MapToViewDraw(from), b = d->MapToViewDraw(centre);
  const ST_GEO_PTXY segment[2] = {{a.x, a.y}, {b.x, b.y}};
  ST_GEO_PTXY cross[4];
  if (GetRectCrossPoints(segment, b.x - kBox, b.y - kBox, b.x + kBox, b.y + kBox, cross) < 1) return 0;
  CSdeFont::SetEvent(1);
  CSdeFont::SetFont(s->m_disCenterFont);
  const CMString label(text.c_str());
  int tw = 0, th = 0;
  Measure(label, &tw, &th);
  tagRECT_I box = LabelRect(cross[0].x, cross[0].y, b.x, b.y, tw, th);
  CSdeFont::DrawTextW(s->m_pCurTarget, label, &box, kCentred);
  CSdeFont::ResetFont();
  CSdeFont::SetEvent(0);
  return 1;
}

/* ---- Cursor tip ---------------------------------------------------------------- */

tagRECT_I PlaceCursorTip(const tagRECT_I& v, int cx, int cy, int tw, int th, int iw, int ih) {
  tagRECT_I r = {cx + iw, cy, cx + iw + tw, cy + th};
  const auto inside = [&v](const tagRECT_I& t) {
    return t.left >= v.left && t.top >= v.top && t.right <= v.right && t.bottom <= v.bottom;
  };
  // Vertical moves go by the icon's height, horizontal ones by its width.
  for (int round = 0; round < 8 && !inside(r); ++round) {
    int dx = 0, dy = 0;
    if (round == 0) dy = ih / 2 - th / 2;
    if (round == 1) dy = -(th / 2) - ih / 2;
    if (round == 2 || round == 3) dx = -(tw / 2) - iw / 2;
    if (round == 4 || round == 5) dy = th / 2 + ih / 2;
    if (round == 6 || round == 7) dx = tw / 2 + iw / 2;
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  return r;
}

namespace {

/* The name of the first object under the cursor (empty without one) and
 * the box its tip takes, measured with the cursor's font under the font
 * lock the caller holds.  The box keeps off the icon of the point it names,
 * which the tip draws: where it would cover it, it moves up or down past
 * it, the shorter way that stays inside the view and off the cursor. */
bool TipLayout(CMapView& view, wchar_t name[40], tagRECT_I* box) {
  CMapViewState* s = view.GetState();
  int count = 0;
  tagSTCURSORSELINFO* found = view.GetCurSelInfo(count);
  name[0] = 0;
  if (!found || count < 1) return false;
  const tagSTCURSORSELINFO& first = found[0];
  CursorSelNameToWide(first, name);
  if (!name[0]) return false;
  CMapViewDrawer* d = view.GetDrawer();
  int tw = 0, th = 0, iw = 0, ih = 0;
  Measure(CMString(name), &tw, &th);
  CGIS_LoadForMapIcon* icons = d->GetIconLoader();
  if (!icons || !icons->GetIconSize(iw, ih, kCursorIcon)) iw = ih = 0;
  const tagMPOINT c = d->MapToViewDraw(s->m_cursorMapPt);
  const tagRECT_I plot = view.GetViewPlot();
  *box = PlaceCursorTip(plot, c.x, c.y, tw, th, iw, ih);
  box->right += 4;
  box->bottom += 2;
  int pw = 0, ph = 0;
  if ((first.nKind == EN_CURSEL_BASE_POINT || first.nKind == EN_CURSEL_USER_POINT) && icons &&
      icons->GetIconSize(pw, ph, first.nIcon) && pw > 0 && ph > 0) {
    const tagMPOINT at = d->MapToViewPerspective(first.pos);
    const tagRECT_I icon = {at.x - pw / 2, at.y - ph / 2, at.x - pw / 2 + pw - 1, at.y - ph / 2 + ph - 1};
    auto meets = [](const tagRECT_I& a, const tagRECT_I& b) {
      return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
    };
    if (meets(*box, icon)) {
      // Past the cursor too, where it stands beside the icon.
      tagRECT_I clear = icon, cursor;
      if (d->CursorBox(&cursor))
        clear = {std::min(icon.left, cursor.left), std::min(icon.top, cursor.top), std::max(icon.right, cursor.right),
                 std::max(icon.bottom, cursor.bottom)};
      const int up = box->bottom - (clear.top - 2), down = clear.bottom + 2 - box->top;
      const int moves[2] = {up <= down ? -up : down, up <= down ? down : -up};
      for (const int dy : moves) {
        if (box->top + dy < plot.top || box->bottom + dy > plot.bottom) continue;
        box->top += dy;
        box->bottom += dy;
        break;
      }
    }
  }
  return true;
}

}  // namespace

bool CursorTipBox(CMapView& view, tagRECT_I* box) {
  CMapViewState* s = view.GetState();
  if (s->m_viewMode == EN_VIEW_PERSPECTIVE) return false;
  wchar_t name[40];
  CSdeFont::SetEvent(1);
  CSdeFont::SetFont(s->m_cursorFont);
  const bool shown = TipLayout(view, name, box);
  CSdeFont::ResetFont();
  CSdeFont::SetEvent(0);
  return shown;
}

int DrawCursorTip(CMapView& view) {
  CMapViewState* s = view.GetState();
  if (s->m_viewMode == EN_VIEW_PERSPECTIVE || !s->m_pCurTarget) return 0;
  int count = 0;
  tagSTCURSORSELINFO* found = view.GetCurSelInfo(count);
  if (!found || count < 1) return 0;
  const tagSTCURSORSELINFO& first = found[0];
  CMapViewDrawer* d = view.GetDrawer();
  if (first.nKind == EN_CURSEL_BASE_POINT || first.nKind == EN_CURSEL_USER_POINT) {
    const tagMPOINT at = d->MapToViewPerspective(first.pos);
    d->DrawIcon(at.x, at.y, first.nIcon);
  }
  if (s->m_bStop.load()) return 0;

  CSdeFont::SetEvent(1);
  CSdeFont::SetFont(s->m_cursorFont);
  wchar_t name[40];
  tagRECT_I box;
  const bool shown = TipLayout(view, name, &box);
  if (shown) {
    const tagMPOINT corners[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    d->FillViewPolygon(corners, 4, 0xFFFFFF, 255);
    tagRECT_I at = {box.left + 2, box.top + 2, box.right, box.bottom};
    CSdeFont::DrawTextW(s->m_pCurTarget, CMString(name), &at, kLeftTop);
  }
  CSdeFont::ResetFont();
  CSdeFont::SetEvent(0);
  return shown ? 1 : 0;
}

}  // namespace sde
