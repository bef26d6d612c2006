/*
 * CMGeoRender.cpp — accumulating map geometry as clipped view pixels and
 * drawing it by line style, fill, circle or raster image.
 */
#include "sde/CMGeoRender.h"

#include <agg_image_accessors.h>
#include <agg_image_filters.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgb.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/GeoBase.h"
#include "sde/ViewClip.h"
#include "view/render/CGeoRenderContext.h"
#include "view/state/CMapViewState.h"

namespace sde {
namespace {

constexpr int kPenLevels = 50;

/* The pen's width at a scale level; levels past the table take its last
 * entry, levels below 1 the first. */
int PenWidth(const ST_GEO_PEN& pen, int level) {
  // Level 1 is entry 0, so level 0 also reads entry 0 and level 60 reads entry 49.
  const int i = std::min(std::max(level, 1), kPenLevels) - 1;
  return pen.byWidth[i];
}

/* Signed area × 2 of a ring of view points (sign gives the winding). */
double RingArea2(const tagMPOINT* pts, size_t n) {
  // The square (0,0), (10,0), (10,10), (0,10) sums to +200, twice its area of 100. With y growing
  // downwards a positive sum means clockwise on the screen.
  double a = 0;
  for (size_t i = 0; i < n; ++i) {
    const tagMPOINT& p = pts[i];
    // The modulo joins the last point to the first, so the ring need not repeat its first point.
    const tagMPOINT& q = pts[(i + 1) % n];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return a;
}

}  // namespace

// The renderer owns its context. A caller attaches the target, the view and a pen or brush, adds
// geometry with the Add methods, and then calls DrawLine or DrawPolygon, which draw what has
// accumulated and empty it.
CMGeoRender::CMGeoRender() : m_pView(nullptr), m_pContext(new CGeoRenderContext), m_pPen(nullptr), m_pBrush(nullptr) {}

CMGeoRender::~CMGeoRender() { delete m_pContext; }

void CMGeoRender::Attach(tagUIDRAW* target) { m_pContext->m_pTarget = target; }

// The transform is a pointer into the view's state, so it follows later changes there and the view
// must outlive its use. The scale level is copied, so a view whose level has changed must be
// attached again before pen widths follow it.
void CMGeoRender::AttachView(CMapView* view) {
  m_pView = view;
  m_pContext->m_pTransform = view ? &view->GetState()->m_perspective : nullptr;
  m_pContext->m_nScaleLevel = view ? view->GetCurSLevel() : 1;
}

int CMGeoRender::DrawMIcon(ST_GEO_PTXY point, CMImage* image) {
  if (!m_pView || !image) return 0;
  // The icon's position is projected completely here, because DrawImageAt applies no display
  // transform. Line and polygon points are stored flat instead and transformed when they are
  // drawn.
  const tagMPOINT v = m_pView->GetDrawer()->MapToViewPerspective(point);
  return m_pContext->DrawImageAt(v.x, v.y, image);
}

int CMGeoRender::DrawMIcon(ST_GEO_PTXY point, int iconId) {
  if (!m_pView) return 0;
  const tagMPOINT v = m_pView->GetDrawer()->MapToViewPerspective(point);
  return m_pContext->DrawIconAt(v.x, v.y, iconId);
}

namespace {

/* A line that lies within the thinning distance of its first point keeps
 * only its ends, which for a walk that came back (a live track going out
 * and returning) are the same pixel: nothing would be drawn.  The point
 * farthest from the first goes between them, so the line keeps its extent. */
void KeepFarthest(const ST_GEO_PTXY* points, int count, ST_GEO_PTXY* thin, int& n) {
  // Distances are the sum of the x and y differences, which is enough for a comparison and needs
  // no square root. Of equally far points the first one wins.
  double best = 0;
  int at = -1;
  for (int i = 1; i + 1 < count; ++i) {
    const double d = std::fabs(static_cast<double>(points[i].x) - points[0].x) +
                     std::fabs(static_cast<double>(points[i].y) - points[0].y);
    if (d > best) {
      best = d;
      at = i;
    }
  }
  const double ends = std::fabs(static_cast<double>(thin[1].x) - thin[0].x) +
                      std::fabs(static_cast<double>(thin[1].y) - thin[0].y);
  // A middle point helps only if it lies farther out than the line's own end. For x = 0, 3, 4 the
  // best is 3 against 4 and the line stays as it is; for 0, 8, 0 it is 8 against 0 and the 8 goes
  // in.
  if (at < 0 || best <= ends) return;
  thin[2] = thin[1];
  thin[1] = points[at];
  n = 3;
}

}  // namespace

// Thins the line, clips it in map units, projects it, clips it again in pixels and appends the
// result. A return of 1 also covers lines of which nothing remains; 0 means that memory ran out,
// and points pushed before that stay until the next Clear.
int CMGeoRender::AddLinePart(const ST_GEO_PTXY* points, int count, bool closeRing) {
  if (!m_pView || !points || count < 2) return 1;
  try {
    // The extra element is for the closing point. A ring of 3 points that thinning cut to 2 may
    // get one back from KeepFarthest and then the closing one, which is 4 in all.
    std::vector<ST_GEO_PTXY> thin(static_cast<size_t>(count) + 1);
    int n = 0;
    VLPosFilter(points, count, thin.data(), n, m_pView->GetDisFromPixel(5));
    if (n == 2 && count > 2) KeepFarthest(points, count, thin.data(), n);
    // A ring whose data already repeats its first point gets no second copy.
    if (closeRing && (points[count - 1].x != points[0].x || points[count - 1].y != points[0].y)) {
      thin[n++] = points[0];
    }
    const ST_GEO_RECT dr = m_pView->GetNewDrawRect();
    CMPointBVector geo;
    int geoCount = 0;
    // Clipping in map units comes first, so the parts of a long line far outside the draw
    // rectangle never reach the pixel conversion.
    if (!ClipLineArrayGeo(thin.data(), n, dr.left, dr.top, dr.right, dr.bottom, geo, &geoCount) || geoCount < 1)
      return 1;
    const CMapViewDrawer* drawer = m_pView->GetDrawer();
    CMPointBVector view;
    for (int i = 0; i < geoCount; ++i) {
      const ClipPoint& g = geo[i];
      // Clipping can cut a line into several pieces with break pairs between them. A break is
      // copied as it is, because projecting it would turn it into an ordinary point.
      if (IsClipBreak(g.x, g.y)) {
        view.add(g);
      } else {
        const tagMPOINT v = drawer->MapToViewDraw({g.x, g.y});
        view.add(ClipPoint(v.x, v.y));
      }
    }
    const tagRECT_I plot = m_pView->GetViewPlot();
    CMPointBVector scr;
    int scrCount = 0;
    if (!ClipLineScr(view, geoCount, plot.left, plot.top, plot.right, plot.bottom, scr, &scrCount) || scrCount < 2)
      return 1;
    // Each line starts with a break. Without it the stroke would run on from the end of the line
    // added before.
    if (!m_pContext->Push(kGeoPartBreak, kGeoPartBreak)) return 0;
    for (int i = 0; i < scrCount; ++i) {
      if (!m_pContext->Push(scr[i].x, scr[i].y)) return 0;
    }
    const int style = m_pPen ? m_pPen->byStyle : 255;
    // The style is read while points are added, so a pen with arrowheads must be attached before
    // AddLine; changing to one afterwards adds no marks.
    if (style == 5 || style == 6) {
      // The end of the caller's line is on screen only when it survived
      // both clips unchanged.
      const tagMPOINT end = drawer->MapToViewDraw(points[count - 1]);
      const ClipPoint& last = scr[scrCount - 1];
      // A line that leaves the plot ends at the plot's border, which differs from the projected
      // end, and so gets no arrowhead.
      if (last.x == end.x && last.y == end.y && !m_pContext->Push(kGeoArrowMark, kGeoArrowMark)) return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CMGeoRender::AddLine(const ST_GEO_PTXY* points, int count) {
  if (!m_pPen || m_pPen->byStyle == 255) return 1;
  return AddLinePart(points, count, false);
}

int CMGeoRender::AddMLine(const ST_GEO_PTXY* points, const int* counts, int parts) {
  if (!points || !counts) return 1;
  // Parts lie one after another in points. Counts of {3, 0, 2} start their parts at offsets 0 and
  // 3, and the empty one is passed over.
  int offset = 0;
  for (int i = 0; i < parts; ++i) {
    if (counts[i] <= 0) continue;
    AddLine(points + offset, counts[i]);
    offset += counts[i];
  }
  return 1;
}

int CMGeoRender::AddPolygonLine(const ST_GEO_PTXY* points, int count) {
  if (!m_pPen || m_pPen->byStyle == 255) return 1;
  return AddLinePart(points, count, true);
}

int CMGeoRender::AddMPolygonLine(const ST_GEO_PTXY* points, const int* counts, int rings) {
  if (!points || !counts) return 1;
  int offset = 0;
  for (int i = 0; i < rings; ++i) {
    if (counts[i] <= 0) continue;
    AddPolygonLine(points + offset, counts[i]);
    offset += counts[i];
  }
  return 1;
}

namespace {

/* One ring thinned, clipped to the draw rectangle, projected and clipped
 * to the view plot; empty when too little of it remains. */
bool ProjectRing(const CMapView& view, const ST_GEO_PTXY* points, int count, std::vector<tagMPOINT>* out) {
  // An empty vector is the sign that nothing is left to draw; callers test that and not the return
  // value.
  out->clear();
  std::vector<ST_GEO_PTXY> thin(static_cast<size_t>(count));
  int n = 0;
  VLPosFilter(points, count, thin.data(), n, view.GetDisFromPixel(5));
  // Fewer than three points enclose no area.
  if (n < 3) return true;
  const ST_GEO_RECT dr = view.GetNewDrawRect();
  CMPointBVector geo;
  int geoCount = 0;
  if (!ClipPolygonGeo(thin.data(), n, dr.left, dr.top, dr.right, dr.bottom, geo, &geoCount) || geoCount <= 2)
    return true;
  std::vector<tagMPOINT> pix(static_cast<size_t>(geoCount));
  for (int i = 0; i < geoCount; ++i) pix[i] = view.GetDrawer()->MapToViewDraw({geo[i].x, geo[i].y});
  const tagRECT_I plot = view.GetViewPlot();
  CMPointBVector scr;
  int scrCount = 0;
  if (!ClipPolygonScr(pix.data(), geoCount, plot.left, plot.top, plot.right, plot.bottom, scr, &scrCount) ||
      scrCount <= 1)
    return true;
  out->resize(static_cast<size_t>(scrCount));
  for (int i = 0; i < scrCount; ++i) (*out)[i] = {scr[i].x, scr[i].y};
  return true;
}

}  // namespace

// No closing point is added, because Fill closes each part itself.
int CMGeoRender::AddPolygon(const ST_GEO_PTXY* points, int count) {
  if (!m_pView || !points || count <= 2) return 1;
  try {
    std::vector<tagMPOINT> ring;
    ProjectRing(*m_pView, points, count, &ring);
    if (ring.empty()) return 1;
    if (!m_pContext->Push(kGeoPartBreak, kGeoPartBreak)) return 0;
    for (const tagMPOINT& p : ring) {
      if (!m_pContext->Push(p.x, p.y)) return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Joins all rings into one part. For rings A, B and C it pushes A, B, C and then the last points
// of C, B and A, after which Fill closes the outline to A's start. Where a ring's first and last
// points coincide, the ways in and back run over the same edge and enclose nothing.
int CMGeoRender::AddMPolygon(const ST_GEO_PTXY* points, const int* counts, int rings) {
  if (!points || !counts || rings <= 0) return 1;
  if (rings == 1) return AddPolygon(points, counts[0]);
  if (!m_pView) return 1;
  try {
    std::vector<tagMPOINT> ring, ends;
    bool first = true;
    double firstArea = 0;
    int offset = 0;
    // The offset moves in the loop header so that rings skipped with continue still count. It must
    // be advanced before i, since it needs the count of the ring just handled.
    for (int i = 0; i < rings; offset += std::max(counts[i], 0), ++i) {
      if (counts[i] <= 2) continue;
      ProjectRing(*m_pView, points + offset, counts[i], &ring);
      if (ring.size() < 2) continue;
      // Rings are bridged into one outline filled by the non-zero rule, so
      // holes must wind against the outer ring and further outer rings with
      // it.  A ring whose first point lies inside the first ring is a hole,
      // whichever way the data's rings run and however many holes follow.
      const double area = RingArea2(ring.data(), ring.size());
      if (first) firstArea = area;
      const bool hole = i > 0 && (counts[0] >= 4 ? GeoPtInPolygon(points[offset], points, counts[0]) != 0 : (i % 2) == 1);
      const bool same = (area >= 0) == (firstArea >= 0);
      // A hole that winds like the first ring is reversed, and so is an outer ring that winds
      // against it. An outer ring of +1 and a reversed hole of -1 then add up to 0 inside the
      // hole, which the non-zero rule leaves unfilled.
      if (hole == same) std::reverse(ring.begin(), ring.end());
      if (first && !m_pContext->Push(kGeoPartBreak, kGeoPartBreak)) return 0;
      first = false;
      for (const tagMPOINT& p : ring) {
        if (!m_pContext->Push(p.x, p.y)) return 0;
      }
      // Taken after the possible reversal, so it is the point at which the outline really leaves
      // this ring.
      ends.push_back(ring.back());
    }
    // Back along the bridges to where the outline started.
    for (size_t k = ends.size(); k-- > 0;) {
      if (!m_pContext->Push(ends[k].x, ends[k].y)) return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CMGeoRender::DrawLine(int opacity) {
  CGeoRenderContext& c = *m_pContext;
  if (c.m_points.empty()) return 1;
  // Points are dropped even when nothing can be drawn. Otherwise they would turn up in the next
  // line.
  if (!m_pPen) {
    c.Clear();
    return 0;
  }
  const ST_GEO_PEN& pen = *m_pPen;
  const int w = PenWidth(pen, c.m_nScaleLevel);
  // The border's visible width on either side, since (w + f) and (w - f) differ by 2f. Width 5
  // gives f = 1, a 6 pixel stroke under a 4 pixel one; width 12 gives f = 3, 15 under 9.
  const int f = w / 6 + 1;
  const bool t3d = m_pView && m_pView->GetViewDir() == EN_VIEW_PERSPECTIVE;
  const unsigned long c0 = pen.clrBorder, c1 = pen.clrLine;
  int result = 1;
  int style = pen.byStyle;
  // Below 3 there is little room for an inner line, so the outlined arrow becomes the plain one.
  if (style == 6 && w < 3) style = 5;
  switch (style) {
    case 0:
      // False only for widths below 2. At w = 1 and f = 1 the inner stroke would have width 0 and
      // just the border would show.
      if (w >= 2 * f) {
        c.Stroke(w + f, c0, opacity, nullptr, 0, t3d);
        c.Stroke(w - f, c1, opacity, nullptr, 0, t3d);
      } else {
        c.Stroke(w, c1, opacity, nullptr, 0, t3d);
      }
      break;
    case 1: {
      const double d[2] = {2.0 * w, 2.0 * w};
      c.Stroke(w, c1, opacity, d, 2, t3d);
      break;
    }
    case 2: {
      const double d[2] = {2.0 * w, 2.0 * w};
      // The border colour is laid down solid first and shows through the gaps of the dashes drawn
      // over it.
      c.Stroke(w, c0, opacity, nullptr, 0, t3d);
      c.Stroke(w, c1, opacity, d, 2, t3d);
      break;
    }
    case 3: {
      // At w = 5 this is 5 on, 5 off, 15 on, 5 off, a pattern that repeats every 30 pixels.
      const double d[4] = {1.0 * w, 1.0 * w, 3.0 * w, 1.0 * w};
      c.Stroke(w, c1, opacity, d, 4, t3d);
      break;
    }
    case 4:
      c.Stroke(w, c1, opacity, nullptr, 0, t3d);
      break;
    case 5:
      c.Stroke(w, c1, opacity, nullptr, 0, t3d);
      c.DrawArrowheads(w, c1, opacity, 0, 0, t3d);
      break;
    case 6:
      // The order matters: the inner line comes last and covers the arrowhead's outline where the
      // two meet, so line and head read as one shape.
      c.Stroke(w + f, c0, opacity, nullptr, 0, t3d);
      c.DrawArrowheads(w, c1, opacity, f, c0, t3d);
      c.Stroke(w - f, c1, opacity, nullptr, 0, t3d);
      break;
    case 7: {
      const double d[2] = {8.0 * w, 2.0 * w};
      c.Stroke(w, c1, opacity, d, 2, t3d);
      break;
    }
    case 255:
      break;
    // An unknown style reports failure but still goes through the Clear below.
    default:
      result = 0;
      break;
  }
  c.Clear();
  return result;
}

// Without a brush the points are discarded and the result is still 1, unlike DrawLine, which
// returns 0 when it has points but no pen.
int CMGeoRender::DrawPolygon(int opacity) {
  CGeoRenderContext& c = *m_pContext;
  if (m_pBrush) c.Fill(m_pBrush->clrFill, opacity);
  c.Clear();
  return 1;
}

int CMGeoRender::DrawEllipse(ST_GEO_PTXY centre, double radius, ST_GEO_PEN* pen, int opacity) {
  // Written as a negated comparison so that a NaN radius is rejected too.
  if (!m_pView || !pen || !(radius > 0)) return 1;
  const tagMPOINT v = m_pView->GetDrawer()->MapToViewDraw(centre);
  // Thirty sides of 12 degrees each. At a radius of 40 pixels the middle of a side lies about 0.2
  // pixels inside the true circle.
  const int kSegments = 30;
  double xy[2 * kSegments];
  for (int i = 0; i < kSegments; ++i) {
    const double a = 2.0 * 3.14159265358979323846 * i / kSegments;
    xy[2 * i] = v.x + radius * std::cos(a);
    xy[2 * i + 1] = v.y + radius * std::sin(a);
  }
  // The width is the pen's first entry whatever the scale level, and the radius is in flat view
  // pixels. StrokeRing applies the display transform.
  m_pContext->StrokeRing(xy, kSegments, pen->byWidth[0], pen->clrLine, opacity);
  return 1;
}

void CMGeoRender::XyMapToPixel(int width, int height, const ST_GEO_RECT& visible, const ST_GEO_RECT& full,
                               tagRECT_SCA& out) {
  // Map y grows upwards and image rows grow downwards, hence top minus bottom here and distances
  // from the top below. If full is 1000 to 3000 wide and the image 200 pixels, a visible left of
  // 2000 gives (2000 - 1000) * 200 / 2000 = 100 pixels, stored as 100 * 65536.
  const double fw = static_cast<double>(full.right) - full.left;
  const double fh = static_cast<double>(full.top) - full.bottom;
  auto fix = [](double v) { return static_cast<int32_t>(std::round(v * 65536.0)); };
  out.x0 = fw > 0 ? fix((static_cast<double>(visible.left) - full.left) * width / fw) : 0;
  out.y0 = fh > 0 ? fix((static_cast<double>(full.top) - visible.top) * height / fh) : 0;
  out.x1 = fw > 0 ? fix((static_cast<double>(visible.right) - full.left) * width / fw) : 0;
  out.y1 = fh > 0 ? fix((static_cast<double>(full.top) - visible.bottom) * height / fh) : 0;
}

int CMGeoRender::DrawGrid(const unsigned char* pixels, int width, int height, const ST_GEO_RECT& extent) {
  if (!m_pView || !pixels || width <= 0 || height <= 0) return 1;
  // Rows of width × 3 bytes must be addressable with an int stride.
  if (width > INT32_MAX / 3 || height > INT32_MAX / (width * 3)) return 1;
  CMapViewState* s = m_pView->GetState();
  // The affine mapping further down needs a parallelogram, which a perspective projection does not
  // preserve, so such a view draws no image.
  if (s->m_bStop.load() || m_pView->GetViewDir() == EN_VIEW_PERSPECTIVE) return 1;
  const ST_GEO_RECT dr = m_pView->GetNewDrawRect();
  ST_GEO_RECT visible;
  if (!IntersectGeoRects(&visible, extent, dr)) return 1;
  tagMPOINT quad[4];  // top-left, top-right, bottom-right, bottom-left, 16.16
  m_pView->GetDrawer()->ProjectRect16(visible, quad);
  // Bounding box of the corners, still in 16.16, since a turned map can put any corner outermost.
  tagRECT_I box = {quad[0].x, quad[0].y, quad[0].x, quad[0].y};
  for (const tagMPOINT& q : quad) {
    box.left = std::min(box.left, q.x);
    box.top = std::min(box.top, q.y);
    box.right = std::max(box.right, q.x);
    box.bottom = std::max(box.bottom, q.y);
  }
  if (!FixBoxOverlap(box, m_pView->GetViewPlot())) return 0;
  const tagUIDRAW* t = m_pContext->m_pTarget;
  // The same conditions as for strokes and fills, repeated because this method writes to the
  // target without going through the context's drawing methods.
  if (!t || !t->pixels || t->bpp != 24 || t->width <= 0 || t->height <= 0) return 1;

  tagRECT_SCA src;
  XyMapToPixel(width, height, visible, extent, src);
  // The destination quadrilateral is a parallelogram (a rectangle, turned
  // with the map), so its mapping onto the source rectangle is affine.
  double parl[6];
  // Three corners settle a parallelogram: top-left, top-right and bottom-right, matched in that
  // order to the corners of the source rectangle.
  for (int i = 0; i < 3; ++i) {
    parl[2 * i] = quad[i].x / 65536.0;
    parl[2 * i + 1] = quad[i].y / 65536.0;
  }
  agg::trans_affine toSource;
  // The matrix runs from target to source, because the span generator asks for each target pixel
  // which image position it shows.
  toSource.parl_to_rect(parl, src.x0 / 65536.0, src.y0 / 65536.0, src.x1 / 65536.0, src.y1 / 65536.0);

  // The const is cast away because the AGG buffer type wants a mutable pointer; the image is only
  // read. Rows must follow each other without padding.
  agg::rendering_buffer srcBuf(const_cast<unsigned char*>(pixels), width, height, width * 3);
  agg::pixfmt_bgr24 srcFmt(srcBuf);
  // Positions outside the image repeat its nearest edge pixel, so the bilinear filter does not mix
  // a foreign colour into the border.
  typedef agg::image_accessor_clone<agg::pixfmt_bgr24> Accessor;
  Accessor acc(srcFmt);
  typedef agg::span_interpolator_linear<> Interp;
  Interp interp(toSource);
  agg::image_filter_lut filter;
  filter.calculate(agg::image_filter_bilinear(), false);
  agg::span_image_filter_rgb_2x2<Accessor, Interp> spanGen(acc, interp, filter);
  agg::span_allocator<agg::rgba8> alloc;

  agg::rendering_buffer dstBuf;
  dstBuf.attach(PixelMemoryStart(*t), t->width, t->height, t->pitch);
  agg::pixfmt_bgr24 dstFmt(dstBuf);
  agg::renderer_base<agg::pixfmt_bgr24> rb(dstFmt);
  agg::path_storage path;
  // The projected outline is the shape being filled and the image supplies its colours, which also
  // gives a turned image smooth edges.
  path.move_to(quad[0].x / 65536.0, quad[0].y / 65536.0);
  for (int i = 1; i < 4; ++i) path.line_to(quad[i].x / 65536.0, quad[i].y / 65536.0);
  path.close_polygon();
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 sl;
  ras.add_path(path);
  agg::render_scanlines_aa(ras, sl, rb, alloc, spanGen);
  return 1;
}

}  // namespace sde
