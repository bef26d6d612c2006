/*
 * Primitives.cpp — the drawer's line and area primitives: map points are
 * mapped and thinned, clipped to the view, and rasterised with AGG into
 * the current 24-bit target.
 */
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_outline_aa.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_outline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "sde/CMapViewDrawer.h"
#include "view/state/CMapViewState.h"

namespace sde {
namespace {

// Turns polylines, polygons, routes and dashed lines into anti-aliased pixels. The rasterising
// methods attach the AGG buffer to the target of the moment, clip, build a path, render it in one
// solid colour and return 1, or 0 when there was nothing to draw. Point lists may carry several
// parts, split by break points that must not be mapped like coordinates. The Stroke methods end in
// StrokeClipped, the routes in DrawRoute and the dashed lines in DrawDashed. Perspective comes
// last, on the finished outline; route outlines and fine dashes are drawn without it.
typedef agg::pixfmt_bgr24 PixFmt;
typedef agg::renderer_base<PixFmt> RenBase;

// The low byte is red: 0x3060C0 gives red 0xC0, green 0x60 and blue 0x30. Alpha is clamped because
// rgba8 keeps 8 bits, so 300 would otherwise wrap to 44.
agg::rgba8 Colour(unsigned long c, int alpha = 255) {
  return agg::rgba8(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
}

tagRECT_I Plot(const CMapViewTransform& t) {
  return {t.ViewX(), t.ViewY(), t.ViewX() + t.ViewWidth(), t.ViewY() + t.ViewHeight()};
}

/* The view's perspective mapping as an AGG transformer.  (AGG's own
 * perspective header defines functions out of line, so only one file of
 * the library may include it: the transform's.) */
class PerspectiveTrans {
 public:
  explicit PerspectiveTrans(const CMapViewPerspective& p) : m_p(p) {}
  void transform(double* x, double* y) const { m_p.MapDouble(*x, *y, x, y); }

 private:
  const CMapViewPerspective& m_p;
};

/* Adds a vertex source to the rasteriser through the perspective mapping;
 * an identity mapping is skipped (same vertices, less work). */
template <class Source>
void AddThroughPerspective(agg::rasterizer_scanline_aa<>& ras, Source& src, const CMapViewPerspective& p) {
  if (p.IsIdentity()) {
    ras.add_path(src);
    return;
  }
  PerspectiveTrans persp(p);
  // The vertices mapped here are those of the finished stroke or fill, not of the centre line, so
  // a line's width changes with the perspective too.
  agg::conv_transform<Source, PerspectiveTrans> shaped(src, persp);
  ras.add_path(shaped);
}

/* Width in pixels as the 16.16 value it stands for. */
double Width16(double w) { return static_cast<int32_t>(w * 65536.0) / 65536.0; }

/* Move-to / line-to pairs of view points, a break starting a new move-to. */
void AddParts(const CMPointBVector& pts, int count, agg::path_storage* path) {
  bool move = true;
  for (int i = 0; i < count; ++i) {
    const ClipPoint& p = pts[i];
    // Breaks at the start or in a row add nothing. A part of one point becomes a lone move-to, for
    // which AGG's stroke makes no outline.
    if (IsClipBreak(p.x, p.y)) {
      move = true;
      continue;
    }
    if (move) {
      path->move_to(p.x, p.y);
      move = false;
    } else {
      path->line_to(p.x, p.y);
    }
  }
}

/* True when some part has two points: only then is there a line. */
bool HasSegment(const CMPointBVector& pts, int count) {
  // Point, break, point is no segment, and a count of 0 or 1 gives false.
  for (int i = 0; i + 1 < count; ++i) {
    if (!IsClipBreak(pts[i].x, pts[i].y) && !IsClipBreak(pts[i + 1].x, pts[i + 1].y)) return true;
  }
  return false;
}

void SetRound(agg::conv_stroke<agg::path_storage>* s) {
  s->line_cap(agg::round_cap);
  s->line_join(agg::miter_join_round);
  s->inner_join(agg::inner_round);
}

}  // namespace

agg::rendering_buffer* CMapViewDrawer::AttachTarget() {
  // A drawer with a state uses the state's target even when that is null; it does not fall back to
  // its own.
  tagUIDRAW* t = m_pState ? m_pState->m_pCurTarget : m_pOwnTarget;
  agg::rendering_buffer* buf = m_pState ? &m_pState->m_renderBuf : &m_ownBuf;
  if (!t || !t->pixels || t->bpp != 24 || t->width <= 0 || t->height <= 0) {
    // Detaching drops the pointer to an earlier target, whose memory may be gone by now.
    buf->attach(nullptr, 0, 0, 0);
    return nullptr;
  }
  // AGG's attach wants the lowest address of the pixel block and finds the first row itself when
  // the pitch is negative, whereas a bottom-up target's pixels pointer names its top row, last in
  // memory.
  buf->attach(PixelMemoryStart(*t), t->width, t->height, t->pitch);
  return buf;
}

// Maps the points to view pixels and drops those within 2 pixels of the last kept one in both x
// and y. With keepBreaks off, breaks are skipped and the points around them become one part. A
// part's dropped end is put back: with lastAlways in any case, otherwise only if it is on another
// pixel than the last kept point. On one row, x = 20, 120, 121, 200, 202 keeps 20, 120, 200 and,
// as the end, 202.
void CMapViewDrawer::ThinMapPoints(const ST_GEO_PTXY* in, int count, bool keepBreaks, bool lastAlways,
                                   CMPointBVector& out) const {
  out.remove_all();
  bool have = false;     // a point of this part was added
  bool pending = false;  // the part's last mapped point was not added
  ClipPoint last(0, 0), mapped(0, 0);
  auto closePart = [&]() {
    if (pending && (lastAlways || mapped.x != last.x || mapped.y != last.y)) out.add(mapped);
  };
  for (int i = 0; i < count; ++i) {
    if (IsClipBreak(in[i].x, in[i].y)) {
      if (!keepBreaks) continue;
      // The dropped end belongs to the part before the break, so it has to go in first.
      closePart();
      out.add(ClipPoint(kClipBreak, kClipBreak));
      have = pending = false;
      continue;
    }
    const tagMPOINT v = MapToViewDraw(in[i]);
    mapped = ClipPoint(v.x, v.y);
    // The distance runs from the last kept point, not the previous one, so slow movement adds up:
    // steps of 1 pixel from 0 keep 0 and then 3.
    if (!have || std::abs(v.x - last.x) > 2 || std::abs(v.y - last.y) > 2) {
      out.add(mapped);
      last = mapped;
      have = true;
      pending = false;
    } else {
      pending = true;
    }
  }
  closePart();
}

// Takes view pixels with breaks. Returns 0 without a usable target, or when clipping leaves no
// part with two points.
int CMapViewDrawer::StrokeClipped(const CMPointBVector& view, int count, unsigned long colour, double width) {
  agg::rendering_buffer* buf = AttachTarget();
  if (!buf || count < 1) return 0;
  const tagRECT_I plot = Plot(m_t);
  CMPointBVector clipped;
  int n = 0;
  if (!ClipLineScr(view, count, plot.left, plot.top, plot.right, plot.bottom, clipped, &n) ||
      !HasSegment(clipped, n))
    return 0;
  agg::path_storage path;
  AddParts(clipped, n, &path);
  agg::conv_stroke<agg::path_storage> stroke(path);
  SetRound(&stroke);
  stroke.width(Width16(width));
  PixFmt pf(*buf);
  RenBase rb(pf);
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 sl;
  AddThroughPerspective(ras, stroke, m_p);
  agg::render_scanlines_aa_solid(ras, sl, rb, Colour(colour));
  return 1;
}

int CMapViewDrawer::StrokeMapPolyline(const int* pairs, int count, unsigned long colour, float width) {
  if (!pairs || count < 1) return 0;
  CMPointBVector view;
  // The pairs are read in place as x, y points, so count is the number of points, not of ints.
  // Breaks are dropped here: the whole list is one line.
  ThinMapPoints(reinterpret_cast<const ST_GEO_PTXY*>(pairs), count, false, true, view);
  return StrokeClipped(view, static_cast<int>(view.size()), colour, width);
}

int CMapViewDrawer::StrokeMapPolylineOnTarget(const int* pairs, int count, unsigned long colour,
                                              float width) {
  // Every primitive attaches to the current target; the two names stay
  // for their callers.
  return StrokeMapPolyline(pairs, count, colour, width);
}

int CMapViewDrawer::StrokeGeoPolyline(const ST_GEO_PTXY* points, int count, unsigned long colour,
                                      float width) {
  if (!points || count < 1) return 0;
  CMPointBVector view;
  ThinMapPoints(points, count, true, true, view);
  return StrokeClipped(view, static_cast<int>(view.size()), colour, width);
}

int CMapViewDrawer::StrokeViewPolyline(const tagMPOINT* points, int count, unsigned long colour,
                                       float width) {
  if (!points || count < 1) return 0;
  CMPointBVector view;
  // These points are already view pixels and are not thinned; breaks pass through unchanged.
  for (int i = 0; i < count; ++i) view.add(ClipPoint(points[i].x, points[i].y));
  return StrokeClipped(view, count, colour, width);
}

int CMapViewDrawer::FillViewPolygon(const tagMPOINT* points, int count, unsigned long colour, int alpha) {
  agg::rendering_buffer* buf = AttachTarget();
  if (!buf || !points || count < 3) return 0;
  const tagRECT_I plot = Plot(m_t);
  CMPointBVector clipped;
  int n = 0;
  // Clipping can leave fewer than three corners, as for a polygon wholly outside the view.
  if (!ClipPolygonScr(points, count, plot.left, plot.top, plot.right, plot.bottom, clipped, &n) || n < 3)
    return 0;
  agg::path_storage path;
  path.move_to(clipped[0].x, clipped[0].y);
  for (int i = 1; i < n; ++i) path.line_to(clipped[i].x, clipped[i].y);
  path.close_polygon();
  PixFmt pf(*buf);
  RenBase rb(pf);
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 sl;
  AddThroughPerspective(ras, path, m_p);
  agg::render_scanlines_aa_solid(ras, sl, rb, Colour(colour, alpha));
  return 1;
}

void CMapViewDrawer::DrawIconsAlongLine(const tagMPOINT* points, int count) const {
  if (!m_arrowSink) return;
  WalkArrowsAlongLine(points, count, m_arrowSink);
}

// Both route styles share thinning and clipping and differ in the rendering. Thinning runs with
// lastAlways off, so an end on the same pixel as the last kept point is not repeated. Arrows go to
// the sink after the line is drawn.
int CMapViewDrawer::DrawRoute(const CMPointBVector& points, int count, unsigned long colour, float width,
                              int icons, bool outline) {
  if (count < 1) return 0;
  if (count > static_cast<int>(points.size())) count = static_cast<int>(points.size());
  // The block vector is not contiguous: thin a flat copy.
  std::vector<ST_GEO_PTXY> flat(count);
  for (int i = 0; i < count; ++i) flat[i] = {points[i].x, points[i].y};
  CMPointBVector view;
  ThinMapPoints(flat.data(), count, true, false, view);
  agg::rendering_buffer* buf = AttachTarget();
  if (!buf) return 0;
  const tagRECT_I plot = Plot(m_t);
  CMPointBVector clipped;
  int n = 0;
  if (!ClipLineScr(view, static_cast<int>(view.size()), plot.left, plot.top, plot.right, plot.bottom, clipped,
                   &n) ||
      !HasSegment(clipped, n))
    return 0;
  PixFmt pf(*buf);
  RenBase rb(pf);
  if (outline) {
    typedef agg::renderer_outline_aa<RenBase> OutlineRen;
    agg::line_profile_aa profile;
    // Gamma and smoother width must be set before the width: AGG builds its coverage table when
    // the width is set, from the values it has then.
    profile.gamma(agg::gamma_none());
    profile.smoother_width(1.0);
    profile.width(Width16(width));
    OutlineRen ren(rb, profile);
    ren.color(Colour(colour));
    agg::rasterizer_outline_aa<OutlineRen> ras(ren);
    ras.round_cap(true);
    ras.line_join(agg::outline_round_join);
    bool open = false;
    for (int i = 0; i < n; ++i) {
      const ClipPoint& p = clipped[i];
      if (IsClipBreak(p.x, p.y)) {
        // Draws the collected points as an open line and empties the list, so the next part starts
        // afresh.
        if (open) ras.render(false);
        open = false;
        continue;
      }
      if (!open) {
        // The outline rasteriser works in 1/256 pixel: pixel 10 becomes 2560.
        ras.move_to(p.x * 256, p.y * 256);
        open = true;
      } else {
        ras.line_to(p.x * 256, p.y * 256);
      }
    }
    if (open) ras.render(false);
  } else {
    agg::path_storage path;
    AddParts(clipped, n, &path);
    agg::conv_stroke<agg::path_storage> stroke(path);
    SetRound(&stroke);
    stroke.width(Width16(width));
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    AddThroughPerspective(ras, stroke, m_p);
    agg::render_scanlines_aa_solid(ras, sl, rb, Colour(colour));
  }
  if (icons && m_arrowSink) {
    std::vector<tagMPOINT> pts(n);
    for (int i = 0; i < n; ++i) {
      pts[i] = {clipped[i].x, clipped[i].y};
      // The stroked line went through the perspective, so its arrow points have to as well; the
      // outline was drawn flat and its points stay. Breaks are left alone, since a mapped break
      // would no longer be recognised.
      if (!outline && !IsClipBreak(pts[i].x, pts[i].y)) {
        double x = pts[i].x, y = pts[i].y;
        m_p.MapDouble(x, y, &x, &y);
        pts[i] = {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
      }
    }
    DrawIconsAlongLine(pts.data(), n);
  }
  return 1;
}

int CMapViewDrawer::DrawOutlineLine(const CMPointBVector& points, int count, unsigned long colour,
                                    float width, int icons) {
  return DrawRoute(points, count, colour, width, icons, true);
}

int CMapViewDrawer::DrawStrokedLine(const CMPointBVector& points, int count, unsigned long colour,
                                    float width, int icons) {
  return DrawRoute(points, count, colour, width, icons, false);
}

// The pattern is dash1, gap, dash2, gap: 10, 4 and a gap of 6 repeat every 26 pixels. The fine way
// keeps fractions of a pixel and skips perspective; the other uses whole pixels, clips again in
// the view and applies it.
int CMapViewDrawer::DrawDashed(int width, unsigned long colour, int dash1, int dash2, int gap,
                               const ST_GEO_PTXY* points, int count, bool fine) {
  agg::rendering_buffer* buf = AttachTarget();
  if (!buf || !points || count < 2 || width < 1) return 0;
  // A pattern of no length (or a negative piece) would never end.
  if (dash1 < 0 || dash2 < 0 || gap < 0 || dash1 + dash2 + 2 * gap <= 0) return 0;
  const ST_GEO_RECT r = m_t.GetDrawRect();
  CMPointBVector clipped;
  int n = 0;
  // Clipping comes before the dashes, so the pattern starts at a part's first clipped point and
  // not at the line's true start.
  if (!ClipLineArrayGeo(points, count, r.left, r.top, r.right, r.bottom, clipped, &n) ||
      !HasSegment(clipped, n))
    return 0;
  agg::path_storage path;
  if (fine) {
    bool move = true;
    for (int i = 0; i < n; ++i) {
      if (IsClipBreak(clipped[i].x, clipped[i].y)) {
        move = true;
        continue;
      }
      double x, y;
      m_t.MapToViewDraw(clipped[i].x, clipped[i].y, &x, &y);
      // Cut to 1/65536 pixel like Width16, so coordinates must lie within 32768 of zero.
      x = static_cast<int32_t>(x * 65536.0) / 65536.0;
      y = static_cast<int32_t>(y * 65536.0) / 65536.0;
      if (move) {
        path.move_to(x, y);
      } else {
        path.line_to(x, y);
      }
      move = false;
    }
  } else {
    CMPointBVector view;
    for (int i = 0; i < n; ++i) {
      if (IsClipBreak(clipped[i].x, clipped[i].y)) {
        view.add(clipped[i]);
      } else {
        const tagMPOINT v = MapToViewDraw({clipped[i].x, clipped[i].y});
        view.add(ClipPoint(v.x, v.y));
      }
    }
    const tagRECT_I plot = Plot(m_t);
    CMPointBVector onView;
    int m = 0;
    if (!ClipLineScr(view, n, plot.left, plot.top, plot.right, plot.bottom, onView, &m) ||
        !HasSegment(onView, m))
      return 0;
    AddParts(onView, m, &path);
  }
  typedef agg::conv_dash<agg::path_storage> Dash;
  Dash dash(path);
  dash.add_dash(dash1, gap);
  dash.add_dash(dash2, gap);
  agg::conv_stroke<Dash> stroke(dash);
  // SetRound is not used: AGG's default butt caps leave a dash at its length, while round caps at
  // width 2 would stretch 10 pixels to 12 and eat into the gap.
  stroke.width(width);
  PixFmt pf(*buf);
  RenBase rb(pf);
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 sl;
  if (fine) {
    ras.add_path(stroke);
  } else {
    AddThroughPerspective(ras, stroke, m_p);
  }
  agg::render_scanlines_aa_solid(ras, sl, rb, Colour(colour));
  return 1;
}

int CMapViewDrawer::DrawDashedLine(int width, unsigned long colour, int dash1, int dash2, int gap,
                                   const ST_GEO_PTXY* points, int count) {
  return DrawDashed(width, colour, dash1, dash2, gap, points, count, false);
}

int CMapViewDrawer::DrawDashedLineFine(int width, unsigned long colour, int dash1, int dash2, int gap,
                                       const ST_GEO_PTXY* points, int count) {
  return DrawDashed(width, colour, dash1, dash2, gap, points, count, true);
}

}  // namespace sde
