/*
 * CBaseMapDrawer.cpp — see CBaseMapDrawer.h.
 */
#include "view/basemap/CBaseMapDrawer.h"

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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CRgb24Canvas.h"
#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"
#include "sde/ViewClip.h"
#include "view/basemap/DspBlockData.h"
#include "view/features/BlockFeatures.h"
#include "view/state/CMapViewState.h"

namespace sde {

namespace {

// Paints the base map's areas, dashed lines, roads and one-way arrows into the view's 24-bit
// target through AGG, and hands names and POIs to placement methods. Draw sorts the style entries
// by paint rank and picks a method per layer kind; DrawSecond is a reduced pass over areas and
// roads. Each layer method walks the blocks, culls records by rectangle, thins and clips their
// points in member scratch vectors, and gathers one shape for the layer before painting it;
// DrawQuickRoads instead draws segment by segment. Because the scratch members are overwritten
// from record to record, one drawer object must not run two paints at once.
typedef agg::pixfmt_bgr24 PixFmt;
typedef agg::renderer_base<PixFmt> RenBase;
typedef agg::renderer_outline_aa<RenBase> OutlineRen;
typedef agg::rasterizer_outline_aa<OutlineRen> OutlineRas;

// Scale of the 16.16 fixed-point pixels that MapToView16 yields: 98304 / kFix is pixel 1.5.
const double kFix = 65536.0;
/* Ground metres a pixel from which road and trail lines are generalised. */
const double kGeneraliseFrom = 10.0;

// The block list carries ids in its pointer slots, so an entry is converted to a number and must
// not be dereferenced here.
unsigned BlockId(void* entry) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry)); }

// The lowest byte is red, then green, then blue. The top byte is ignored and alpha is fixed at
// 255, so 0x0000FF comes out as opaque red.
agg::rgba8 Colour(uint32_t c) { return agg::rgba8(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255); }

/* The style width at the view's scale level; 0 outside the table. */
int StyleWidth(const CMapView& view, const CDspLayerStyle& style) {
  // Levels count from 1 while the width table counts from 0, so level 1 reads byWidth[0]. Callers
  // differ on a result of 0: the road passes and the arrows draw nothing, while dashed lines and
  // quick roads still draw a line one pixel wide.
  const int level = view.GetCurSLevel();
  const ST_GEO_PEN& pen = style.GetPen();
  return level >= 1 && level <= static_cast<int>(sizeof pen.byWidth) ? pen.byWidth[level - 1] : 0;
}

// Draw polls this atomic flag between layers, so a stop request takes effect once the layer in
// progress is finished.
bool Stopped(const CMapView& view) { return view.GetState()->m_bStop.load() != 0; }

/* The rendering buffer over the view's current target; false when there
 * is no 24-bit target with pixels. */
bool Attach(const CMapView& view, agg::rendering_buffer& buf) {
  // PixFmt writes three bytes a pixel, hence the demand for 24 bits. The buffer only borrows the
  // target's memory, which must stay in place while a layer is painted.
  const tagUIDRAW* t = view.GetState()->m_pCurTarget;
  if (!t || !t->pixels || t->bpp != 24 || t->width <= 0 || t->height <= 0) return false;
  buf.attach(PixelMemoryStart(*t), t->width, t->height, t->pitch);
  return true;
}

/* The view's perspective mapping as an AGG transformer. */
class PerspectiveTrans {
 public:
  explicit PerspectiveTrans(const CMapViewPerspective& p) : m_p(p) {}
  // AGG passes the same variables for input and output, so the old values go in by copy and the
  // results come back through the pointers.
  void transform(double* x, double* y) const { m_p.MapDouble(*x, *y, x, y); }

 private:
  const CMapViewPerspective& m_p;
};

// Feeds a shape given in flat view pixels to the rasterizer, bending it only when the view is in
// perspective with a real mapping. A stroke is widened before this point, so its width is
// foreshortened together with its line. Shapes whose points are already mapped to perspective must
// go to the rasterizer directly, or they would be mapped twice.
template <class Source>
void AddPath(agg::rasterizer_scanline_aa<>& ras, Source& src, const CMapView& view) {
  const CMapViewPerspective& p = view.GetState()->m_perspective;
  if (view.GetViewDir() != EN_VIEW_PERSPECTIVE || p.IsIdentity()) {
    ras.add_path(src);
    return;
  }
  PerspectiveTrans persp(p);
  agg::conv_transform<Source, PerspectiveTrans> shaped(src, persp);
  ras.add_path(shaped);
}

// One operand is widened before each subtraction, because the difference of two 32-bit coordinates
// can overflow 32 bits.
long long Manhattan(const tagMPOINT& a, const tagMPOINT& b) {
  return std::llabs(static_cast<long long>(b.x) - a.x) + std::llabs(static_cast<long long>(b.y) - a.y);
}

/* The first point, then every point at least `step` (|dx| + |dy|, map
 * units) from the last kept one, and always the last point. */
void ThinMap(const ST_GEO_PTXY* pts, int n, double step, std::vector<ST_GEO_PTXY>& out) {
  // Reads pts[0] unconditionally, so n must be at least 1; the callers skip roads with fewer than
  // two points. With step 10 and x values 0, 4, 9, 12, 13 on a level line, the points 0, 12 and 13
  // remain.
  out.assign(1, pts[0]);
  for (int k = 1; k < n; ++k) {
    // The distance runs from the last kept point, not from the previous one, so many tiny moves
    // add up until one is kept.
    const double moved = std::fabs(static_cast<double>(pts[k].x) - out.back().x) +
                         std::fabs(static_cast<double>(pts[k].y) - out.back().y);
    if (moved >= step || k == n - 1) out.push_back(pts[k]);
  }
}

/* Douglas-Peucker over map points in place: a point stays when it lies
 * more than `tolerance` map units from the chord of its stretch; the ends
 * always.  Used at small scales with a tolerance of about a pixel, so
 * wiggles finer than a pixel do not thicken a line into a blob. */
void SimplifyMap(std::vector<ST_GEO_PTXY>& pts, double tolerance, std::vector<size_t>& stack,
                 std::vector<char>& keep) {
  // Works with an explicit stack of index pairs instead of recursion, so a long line cannot
  // exhaust the call stack. A tolerance of 0 switches the simplification off.
  const size_t n = pts.size();
  if (n <= 2 || tolerance <= 0) return;
  keep.assign(n, 0);
  keep[0] = keep[n - 1] = 1;
  stack.clear();
  stack.push_back(0);
  stack.push_back(n - 1);
  const double tol2 = tolerance * tolerance;
  while (!stack.empty()) {
    // Pairs are pushed first, then last, so they come off in the opposite order.
    const size_t last = stack.back();
    stack.pop_back();
    const size_t first = stack.back();
    stack.pop_back();
    const double ax = pts[first].x, ay = pts[first].y;
    const double dx = pts[last].x - ax, dy = pts[last].y - ay, len2 = dx * dx + dy * dy;
    // Starting at the squared tolerance means that only a point beyond it can win. Index 0 can
    // stand for "none", since the search begins at first + 1.
    double worst = tol2;
    size_t at = 0;
    for (size_t i = first + 1; i < last; ++i) {
      const double px = pts[i].x - ax, py = pts[i].y - ay;
      const double cross = px * dy - py * dx;
      // Squared distance to the line through both ends; when the ends coincide, as in a closed
      // loop, it is the distance to that point. For the chord (0,0)-(10,0) and the point (5,3),
      // cross is -30 and d2 is 900 / 100 = 9, so a tolerance of 2 (squared 4) keeps the point.
      const double d2 = len2 > 0 ? cross * cross / len2 : px * px + py * py;
      if (d2 > worst) {
        worst = d2;
        at = i;
      }
    }
    if (at) {
      keep[at] = 1;
      // The farthest point splits the stretch, and both halves are examined in turn. Their order
      // does not matter, as results go into the keep flags.
      stack.push_back(first);
      stack.push_back(at);
      stack.push_back(at);
      stack.push_back(last);
    }
  }
  size_t out = 0;
  // Compacts in place: out never runs ahead of i, so no point is overwritten before it has been
  // read.
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) pts[out++] = pts[i];
  pts.resize(out);
}

/* View positions kept when they move more than `gap` pixels in x or y from
 * the last kept one; the last always. */
template <class ToView>
void ThinView(const ST_GEO_PTXY* pts, int n, int gap, ToView toView, std::vector<tagMPOINT>& out) {
  // A point is dropped only if it is within the gap on both axes and is not the last. With gap 1,
  // x values 10, 11, 12 on one row leave 10 and 12.
  out.clear();
  for (int k = 0; k < n; ++k) {
    const tagMPOINT v = toView(pts[k]);
    if (!out.empty() && k + 1 < n && std::abs(v.x - out.back().x) <= gap &&
        std::abs(v.y - out.back().y) <= gap)
      continue;
    out.push_back(v);
  }
}

/* Where a layer is painted, bottom first: land use, then bare ground and
 * woods, open land, water, buildings, waterways, the bands of routes and
 * the trails over them, railways, and the roads from the least to the most important,
 * so that a major road runs over the minor ones it crosses; the POIs last. */
int DrawRank(int id) {
  if (id >= 106 && id <= 109) return 0;  // residential, commercial, industrial, farmyard
  if (id == 104 || id == 105) return 1;  // bare rock and scree, glacier
  if (id == 102 || id == 103) return 2;  // forest, scrub
  if (id == 0 || id == 1) return 3;      // open land cover (in data.a6 the country)
  if (id == 2) return 4;                 // water
  if (id == 110) return 5;               // buildings
  if (id == 10) return 6;                // waterways
  if (id > 116 && id <= kDspLastExtraRoad) return 7;  // route bands, under their trails
  if (id > kDspLastExtraArea && id <= 116) return 8;  // trails
  if (id == 3) return 9;                               // railways
  // Turns the id order round: id 9 gets rank 10 and is painted first, id 4 gets rank 15 and lands
  // on top.
  if (id >= 4 && id <= 9) return 10 + (9 - id);        // service (9) .. motorway (4)
  return 20;                                           // POIs
}

/* The draw list's entries in paint order (a stable sort: equal ranks keep
 * the list's order). */
std::vector<CDspStyleEntry*> InDrawOrder(CMPtrList& drawList) {
  // Entries without a style are dropped here, which is why the drawing methods use GetStyle()
  // without testing it.
  std::vector<CDspStyleEntry*> out;
  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(drawList.GetNext(pos));
    if (entry && entry->GetStyle()) out.push_back(entry);
  }
  std::stable_sort(out.begin(), out.end(), [](CDspStyleEntry* a, CDspStyleEntry* b) {
    return DrawRank(a->GetStyle()->GetLayerId()) < DrawRank(b->GetStyle()->GetLayerId());
  });
  return out;
}

/* Dash pattern of a road pen's line style (0 solid): 1 dashes, 2 dots,
 * 3 short dashes (steps); lengths grow with the width w in pixels. */
bool DashOf(int style, int w, double& on, double& off) {
  // Returns false for a solid line and then leaves on and off untouched. For w = 4, style 1 gives
  // dashes of 15 pixels with gaps of 10.
  switch (style) {
    case 1: on = 3.0 * w + 3; off = 2.0 * w + 2; return true;
    case 2: on = w + 0.5; off = w + 2.5; return true;
    case 3: on = 1.5; off = 1.5; return true;
    default: return false;
  }
}

// Calls `each` with the entry's data for every listed block, in list order; blocks for which this
// entry has no data are passed over.
template <class Records>
void ForEachRecord(CMPtrList& blocks, CDspStyleEntry& entry, Records each) {
  for (MPOSITION pos = blocks.GetHeadPosition(); pos;) {
    CDspBlockData* data = entry.GetBlockData(BlockId(blocks.GetNext(pos)));
    if (data) each(*data);
  }
}

// Clips a line of view points to the plot and appends what is left to the
// path, a new sub-path after every break.
void AppendClipped(const std::vector<tagMPOINT>& pts, const tagRECT_I& plot, CMPointBVector& clipped,
                   agg::path_storage& path) {
  // Breaks are markers in the clipped array, not positions, so they must never reach the path as
  // vertices.
  int count = 0;
  if (!ClipLineArrayScr(pts.data(), static_cast<int>(pts.size()), plot.left, plot.top, plot.right, plot.bottom,
                        clipped, &count))
    return;
  bool move = true;
  for (int k = 0; k < count; ++k) {
    if (IsClipBreak(clipped[k].x, clipped[k].y)) {
      move = true;
      continue;
    }
    if (move)
      path.move_to(clipped[k].x, clipped[k].y);
    else
      path.line_to(clipped[k].x, clipped[k].y);
    move = false;
  }
}

}  // namespace

/* ---- One-way arrows ------------------------------------------------------ */

int BuildOneWayArrows(const CMapViewDrawer& d, const ST_GEO_RECT& rect, const ST_DSP_ROAD& road, double s,
                      double wing, std::vector<ST_ONEWAY_ARROW>& out) {
  // Appends to `out` and returns only the number added, so one vector can collect the arrows of
  // many roads. The lengths s and L are measured along the ground, `wing` in pixels.
  const int dir = road.GetDir();
  const int n = road.GetPointCount();
  const ST_GEO_PTXY* pts = road.GetPoints();
  // s must be positive because it also sets the stride of the arrow loop: with s = 0 that loop
  // would never advance. Written as !(s > 0), the test turns away NaN too.
  if ((dir != EN_ROADDIR_FORWARD && dir != EN_ROADDIR_BACKWARD) || n < 2 || !pts || !(s > 0)) return 0;
  const size_t before = out.size();
  for (int i = 0; i + 1 < n; ++i) {
    // For a backward road the points are walked from the end, so S to E always follows the
    // traffic. With n = 4, i = 0 takes pts[3] to pts[2] and i = 2 takes pts[1] to pts[0].
    const ST_GEO_PTXY& S = dir == EN_ROADDIR_FORWARD ? pts[i] : pts[n - 1 - i];
    const ST_GEO_PTXY& E = dir == EN_ROADDIR_FORWARD ? pts[i + 1] : pts[n - 2 - i];
    const double L = CalcDist(S.x, S.y, E.x, E.y);
    if (!(L > 0)) continue;
    // The view transform is affine in the flat modes: points along the
    // segment are interpolated between its ends in 16.16 pixels.
    const double dx = static_cast<double>(E.x) - S.x, dy = static_cast<double>(E.y) - S.y;
    const tagMPOINT s16 = d.MapToView16(S), e16 = d.MapToView16(E);
    const double px = static_cast<double>(e16.x) - s16.x, py = static_cast<double>(e16.y) - s16.y;
    const double len = std::sqrt(px * px + py * py);
    // A segment with length on the ground can still shrink to a single position on screen;
    // dividing by len would then fail.
    if (!(len > 0)) continue;
    // The wings stand square to the segment as drawn, `wing` pixels out.
    const double ox = -py / len * wing * kFix, oy = px / len * wing * kFix;
    // t is a distance along the segment in the unit of L, so t / L is the fraction travelled
    // between the two projected ends; the offsets are already in 16.16 pixels.
    auto pixel = [&](double t, double offX, double offY) {
      return tagMPOINT{static_cast<int32_t>(std::lround(s16.x + px * t / L + offX)),
                       static_cast<int32_t>(std::lround(s16.y + py * t / L + offY))};
    };
    // Spacing starts afresh on each segment. With s = 2 the arrows sit at 12, 62, 112 and so on,
    // and p + 7 must stay below L, so a segment of length 19 or less gets none.
    for (double p = 6 * s; p + 3.5 * s < L; p += 25 * s) {
      const ST_GEO_PTXY q = {static_cast<int32_t>(S.x + dx * p / L), static_cast<int32_t>(S.y + dy * p / L)};
      // Only the arrow's base position is tested, so the tip or a wing may still reach past the
      // rectangle.
      if (!IsPointInRect(q, rect)) continue;
      ST_ONEWAY_ARROW a;
      // The outline runs from the notch at 0.5 s to one wing at 0, the tip at 2.5 s, the other
      // wing and back to the notch, so the fifth point repeats the first.
      a.pt[0] = pixel(p + 0.5 * s, 0, 0);
      a.pt[1] = pixel(p, ox, oy);
      a.pt[2] = pixel(p + 2.5 * s, 0, 0);
      a.pt[3] = pixel(p, -ox, -oy);
      a.pt[4] = a.pt[0];
      out.push_back(a);
    }
  }
  return static_cast<int>(out.size() - before);
}

/* ---- Entry points ---------------------------------------------------------- */

int CBaseMapDrawer::Draw(void* target, CMPtrList& blocks, CMPtrList& drawList, int pyMap) {
  // The result is 1 on every path, whether there was nothing to paint, the paint was stopped or it
  // ran to the end; it says nothing about what was drawn.
  if (!target || blocks.IsEmpty() || drawList.IsEmpty()) return 1;
  CMapView& view = *static_cast<CMapView*>(target);
  const bool perspective = view.GetViewDir() == EN_VIEW_PERSPECTIVE;
  // The POI layers come last in the order and are placed together, by rank.
  std::vector<CDspStyleEntry*> pois;
  for (CDspStyleEntry* entry : InDrawOrder(drawList)) {
    const int id = entry->GetStyle()->GetLayerId();
    if (IsDspAreaLayer(id)) {
      DrawAreas(view, blocks, *entry);
    } else if (IsDspLineLayer(id)) {
      DrawDashedLines(view, blocks, *entry);
    } else if (IsDspRoadLayer(id)) {
      if (perspective)
        DrawRoadsPerspective(view, blocks, *entry);
      else
        DrawRoadsFlat(view, blocks, *entry);
      // One-way arrows on the roads (4..9: motorway down to service), not
      // on waterways or trails.
      if (view.GetCurSLevel() <= 2 && id >= 4 && id <= 9 && !perspective) DrawOneWayArrows(view, blocks, *entry);
      // Checked again before the names, as painting the roads may have taken a while. Flat views
      // need no separate call, because DrawRoadsFlat places its own names.
      if (Stopped(view)) break;
      if (perspective) DrawBlockRoadNames(view, blocks, *entry, pyMap);
    } else if (IsDspPoiLayer(id)) {
      pois.push_back(entry);
    }
    if (Stopped(view)) break;
  }
  // A stopped paint also skips the POIs, although the layers painted before the stop stay in the
  // target.
  if (!pois.empty() && !Stopped(view)) DrawBlockPOIGroup(view, blocks, pois.data(), static_cast<int>(pois.size()));
  return 1;
}

// Dashed lines and POIs are left out here, and roads go through DrawQuickRoads in every view
// direction, without arrows or names. The stop flag is not polled, so this pass runs to its end.
int CBaseMapDrawer::DrawSecond(void* target, CMPtrList& blocks, CMPtrList& drawList) {
  if (!target || blocks.IsEmpty() || drawList.IsEmpty()) return 1;
  CMapView& view = *static_cast<CMapView*>(target);
  for (CDspStyleEntry* entry : InDrawOrder(drawList)) {
    const int id = entry->GetStyle()->GetLayerId();
    if (IsDspAreaLayer(id))
      DrawAreas(view, blocks, *entry);
    else if (IsDspRoadLayer(id))
      DrawQuickRoads(view, blocks, *entry);
  }
  return 1;
}

/* ---- Areas ------------------------------------------------------------------ */

void CBaseMapDrawer::DrawAreas(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  // All polygons of the layer are collected in one path, which is filled once and, for pen style
  // 0, stroked as well.
  agg::rendering_buffer buf;
  if (!Attach(view, buf)) return;
  const int W = buf.width(), H = buf.height();
  const ST_GEO_RECT geo = view.GetNewDrawRect();
  CMapViewDrawer* d = view.GetDrawer();
  agg::rasterizer_scanline_aa<> ras;
  ras.clip_box(0, 0, W, H);
  agg::path_storage path;
  CMPointBVector geoClipped, pixClipped;
  bool any = false;
  ForEachRecord(blocks, entry, [&](CDspBlockData& data) {
    const ST_DSP_AREA* areas = data.GetAreas();
    for (uint32_t i = 0; areas && i < data.GetCount(); ++i) {
      const ST_DSP_AREA& a = areas[i];
      const int n = a.GetPointCount() - 1;  // the last point repeats the first
      if (n < 3 || !a.GetPoints() || !IntersectRectGeo(&a.GetRect(), &geo)) continue;
      int count = 0;
      // Clipping in map units comes before the conversion: a 32-bit 16.16 value reaches only about
      // 32768 pixels either way, which far-off corners of a large area could exceed.
      if (!ClipPolygonGeo(a.GetPoints(), n, geo.left, geo.top, geo.right, geo.bottom, geoClipped, &count) ||
          count < 3)
        continue;
      // m_view is refilled for each area and holds 16.16 pixels here, whereas other methods put
      // whole or 24.8 pixels in it.
      m_view.clear();
      for (int k = 0; k < count; ++k) m_view.push_back(d->MapToView16({geoClipped[k].x, geoClipped[k].y}));
      // The second clip trims to the exact target rectangle, with its bounds shifted into the same
      // 16.16 scale as the points.
      if (!ClipPolygonScr(m_view.data(), count, 0, 0, W << 16, H << 16, pixClipped, &count) || count <= 2)
        continue;
      // Starting at the last vertex lets the loop draw every edge, the closing one included: a
      // triangle moves to 2, then lines to 0, 1 and 2.
      path.move_to(pixClipped[count - 1].x / kFix, pixClipped[count - 1].y / kFix);
      for (int k = 0; k < count; ++k) path.line_to(pixClipped[k].x / kFix, pixClipped[k].y / kFix);
      path.close_polygon();
      any = true;
    }
  });
  if (!any) return;
  PixFmt pf(buf);
  RenBase rb(pf);
  agg::scanline_u8 sl;
  AddPath(ras, path, view);
  agg::render_scanlines_aa_solid(ras, sl, rb, Colour(entry.GetStyle()->GetBrush().clrFill));
  // Pen style 0 edges the areas (buildings) in the border colour.
  const int edge = StyleWidth(view, *entry.GetStyle());
  if (entry.GetStyle()->GetPen().byStyle != 0 || edge <= 0) return;
  agg::conv_stroke<agg::path_storage> stroke(path);
  // An edge width of 2 from the style becomes a stroke of 1.5 pixels.
  stroke.width(edge * 0.75);
  stroke.line_join(agg::miter_join);
  // Fill and edge share one rasterizer. reset() empties the collected shape but keeps the clip
  // box.
  ras.reset();
  AddPath(ras, stroke, view);
  agg::render_scanlines_aa_solid(ras, sl, rb, Colour(entry.GetStyle()->GetPen().clrBorder));
}

/* ---- Dashed lines ------------------------------------------------------------- */

void CBaseMapDrawer::DrawDashedLines(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  // Draws a continuous line in the border colour first and then dashes in the line colour on top,
  // so the gaps show the border colour rather than the ground.
  agg::rendering_buffer buf;
  if (!Attach(view, buf)) return;
  const CDspLayerStyle& style = *entry.GetStyle();
  const int w = StyleWidth(view, style);
  const ST_GEO_RECT geo = view.GetNewDrawRect();
  const tagRECT_I plot = view.GetViewPlot();
  CMapViewDrawer* d = view.GetDrawer();
  agg::path_storage solid;
  CMPointBVector clipped;
  ForEachRecord(blocks, entry, [&](CDspBlockData& data) {
    const ST_DSP_LINE* lines = data.GetLines();
    for (uint32_t i = 0; lines && i < data.GetCount(); ++i) {
      const ST_DSP_LINE& line = lines[i];
      if (line.GetPointCount() < 2 || !line.GetPoints() || !IntersectRectGeo(&line.GetRect(), &geo)) continue;
      ThinView(
          line.GetPoints(), line.GetPointCount(), 1,
          [d](const ST_GEO_PTXY& m) { return d->MapToViewDraw(m); }, m_view);
      AppendClipped(m_view, plot, clipped, solid);
    }
  });
  if (solid.total_vertices() == 0) return;

  PixFmt pf(buf);
  RenBase rb(pf);
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 sl;
  {
    agg::conv_stroke<agg::path_storage> stroke(solid);
    // One pixel wider than the style, while the dashes are one narrower, which leaves a pixel of
    // border on either side. For w = 4 the casing is 5 wide and the dashes are 3.
    stroke.width(w + 1);
    stroke.line_cap(agg::round_cap);
    stroke.line_join(agg::miter_join_round);
    stroke.inner_join(agg::inner_round);
    AddPath(ras, stroke, view);
    agg::render_scanlines_aa_solid(ras, sl, rb, Colour(style.GetPen().clrBorder));
  }
  // At widths 0 and 1 no room is left for dashes, so the plain casing is the whole line.
  if (w - 1 <= 0) return;

  // The dash goes over the solid line in batches of the vertex array: a
  // full array is rendered, and the next batch continues the piece from
  // its last vertex.
  CDspVertexArray batch;
  auto render = [&]() {
    if (batch.Count() < 2) return;
    // A new dash generator is built for each batch, so the pattern begins again at every batch
    // start.
    agg::conv_dash<CDspVertexArray> dash(batch);
    // For w = 4 this means 16 on and 16 off; the square caps then add half the stroke width, 1.5
    // pixels, at both ends of a dash, so about 19 are painted and 13 stay open.
    dash.add_dash(4.0 * w, 4.0 * w);
    agg::conv_stroke<agg::conv_dash<CDspVertexArray>> stroke(dash);
    stroke.width(w - 1);
    stroke.line_cap(agg::square_cap);
    stroke.line_join(agg::miter_join_round);
    stroke.inner_join(agg::inner_jag);
    ras.reset();
    AddPath(ras, stroke, view);
    agg::render_scanlines_aa_solid(ras, sl, rb, Colour(style.GetPen().clrLine));
    batch.Clear();
  };
  double lastX = 0, lastY = 0;
  solid.rewind(0);
  double x, y;
  for (unsigned cmd; !agg::is_stop(cmd = solid.vertex(&x, &y));) {
    if (batch.IsFull()) {
      render();
      // A move_to opens a new piece by itself; only a line_to needs the last vertex put in front
      // of it.
      if (agg::is_line_to(cmd)) batch.Add(lastX, lastY, agg::path_cmd_move_to);
    }
    batch.Add(x, y, cmd);
    lastX = x;
    lastY = y;
  }
  // Paints the final batch, which usually is not full and so was not rendered in the loop.
  render();
}

/* ---- Roads ------------------------------------------------------------------- */

void CBaseMapDrawer::DrawRoadsFlat(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  // Gathers the pieces of the whole layer before painting, so that all casings lie below all fills
  // and roads of one layer join without border lines across their crossings.
  agg::rendering_buffer buf;
  if (!Attach(view, buf)) return;
  const CDspLayerStyle& style = *entry.GetStyle();
  int w = StyleWidth(view, style);
  const bool traffic = view.GetbShowTmc() != 0;
  const ST_GEO_RECT geo = view.GetNewDrawRect();
  const double step = view.GetDisFromPixel(2);
  // From 10 m a pixel out, lines are generalised to about a pixel.
  const double generalise = view.GetGroundDisFromPixel(1) >= kGeneraliseFrom ? view.GetDisFromPixel(1) * 0.8 : 0;
  const int W = buf.width(), H = buf.height();
  CMapViewDrawer* d = view.GetDrawer();

  // Every road's pieces in 24.8 pixels, gathered once for both passes;
  // names wait for the fill pass.
  m_pieces.clear();
  // Holds offsets into m_pieces, not pointers, because the vector may reallocate while later roads
  // are added.
  struct Named {
    ST_DSP_ROAD* road;
    size_t first, end;  // its pieces in m_pieces
  };
  std::vector<Named> named;
  CMPointBVector geoClipped, pixClipped;
  ForEachRecord(blocks, entry, [&](CDspBlockData& data) {
    ST_DSP_ROAD* roads = data.GetRoads();
    for (uint32_t i = 0; roads && i < data.GetCount(); ++i) {
      ST_DSP_ROAD& road = roads[i];
      if (road.GetPointCount() < 2 || !road.GetPoints() || !IntersectRectGeo(&road.GetRect(), &geo)) continue;
      // The cheap linear thinning runs first and leaves fewer points for the costlier
      // simplification. At close scales generalise is 0 and the second call changes nothing.
      ThinMap(road.GetPoints(), road.GetPointCount(), step, m_kept);
      SimplifyMap(m_kept, generalise, m_stack, m_keep);
      int count = 0;
      if (!ClipLineArrayGeo(m_kept.data(), static_cast<int>(m_kept.size()), geo.left, geo.top, geo.right,
                            geo.bottom, geoClipped, &count) ||
          count <= 1)
        continue;
      m_view.clear();
      for (int k = 0; k < count; ++k) {
        const ClipPoint& c = geoClipped[k];
        if (IsClipBreak(c.x, c.y)) {
          // A break is copied as a marker and never mapped, so that the second clip still
          // recognises it.
          m_view.push_back({kClipBreak, kClipBreak});
        } else {
          const tagMPOINT v = d->MapToView16({c.x, c.y});
          // Drops 8 of the 16 fraction bits, giving the 24.8 units the AGG outline rasterizer
          // expects: 98304 (1.5 pixels) becomes 384, which is 1.5 * 256.
          m_view.push_back({v.x >> 8, v.y >> 8});
        }
      }
      // The margin of 5 pixels puts cut ends outside the target, where they are not seen; the
      // renderers below use the same margin.
      if (!ClipLineArrayScr(m_view.data(), count, -5 * 256, -5 * 256, (W + 5) * 256, (H + 5) * 256,
                            pixClipped, &count) ||
          count < 2)
        continue;
      const size_t first = m_pieces.size();
      for (int k = 0; k < count; ++k) {
        m_pieces.push_back(pixClipped[k].x);
        m_pieces.push_back(pixClipped[k].y);
      }
      // Every run must end in a break: the solid pass renders a polyline only on reaching one, and
      // the name search closes a piece there.
      m_pieces.push_back(kClipBreak);
      m_pieces.push_back(kClipBreak);
      if (road.GetNameCount() > 0) named.push_back({&road, first, m_pieces.size()});
    }
  });
  if (m_pieces.empty() || w <= 0) return;

  PixFmt pf(buf);
  RenBase rb(pf);
  auto pass = [&](int width, uint32_t colour) {
    if (width <= 0) return;
    agg::line_profile_aa profile;
    profile.smoother_width(1.0);
    profile.gamma(agg::gamma_none());
    profile.width(width);
    OutlineRen ren(rb, profile);
    ren.clip_box(-5, -5, W + 5, H + 5);
    ren.color(Colour(colour));
    OutlineRas ras(ren);
    // One polyline per piece, finished at its break.
    int points = 0;
    for (size_t k = 0; k < m_pieces.size(); k += 2) {
      const int x = m_pieces[k], y = m_pieces[k + 1];
      if (IsClipBreak(x, y)) {
        // A piece of a single point has no direction and is not rendered; the next move_to
        // replaces it.
        if (points >= 2) ras.render(false);
        points = 0;
        continue;
      }
      if (points++ == 0)
        ras.move_to(x, y);
      else
        ras.line_to(x, y);
    }
  };
  double on = 0, off = 0;
  // Dash lengths are taken from the style's width, so this must come before w is reduced for the
  // fill.
  const bool dashed = DashOf(style.GetPen().byStyle, w, on, off);
  // The casing is w + 1 wide and the fill w - 1: for w = 4, that is 5 and 3. With traffic shown
  // there is no casing and the fill keeps the full width.
  if (w >= 2 && !traffic) {
    pass(w + 1, style.GetPen().clrBorder);
    --w;
  }
  if (dashed) {
    // Trails: the fill as dashes over the casing, so the ground shows
    // between them.
    agg::path_storage path;
    bool move = true;
    for (size_t k = 0; k < m_pieces.size(); k += 2) {
      const int x = m_pieces[k], y = m_pieces[k + 1];
      if (IsClipBreak(x, y)) {
        move = true;
        continue;
      }
      if (move)
        path.move_to(x / 256.0, y / 256.0);
      else
        path.line_to(x / 256.0, y / 256.0);
      move = false;
    }
    agg::conv_dash<agg::path_storage> dash(path);
    dash.add_dash(on, off);
    agg::conv_stroke<agg::conv_dash<agg::path_storage>> stroke(dash);
    stroke.width(w < 1 ? 1 : w);
    stroke.line_cap(agg::butt_cap);
    agg::rasterizer_scanline_aa<> ras;
    ras.clip_box(-5, -5, W + 5, H + 5);
    agg::scanline_u8 sl;
    ras.add_path(stroke);
    agg::render_scanlines_aa_solid(ras, sl, rb, Colour(style.GetPen().clrLine));
  } else {
    pass(w, style.GetPen().clrLine);
  }

  // Names along the longest piece (|dx| + |dy| in pixels, the earliest on
  // a tie), where the style shows annotations at this level (as in the
  // perspective view's name pass).
  const int level = view.GetCurSLevel();
  // The range test precedes the cast, as a level outside 0..255 would wrap to a different one.
  // Clearing the list switches off the names alone; the lines are already painted.
  if (level < 0 || level > 255 || !style.InALevel(static_cast<unsigned char>(level))) named.clear();
  for (const Named& r : named) {
    wchar_t** names = r.road->GetLongNames();
    uint8_t* lens = r.road->GetLongNameLens();
    if (!names || !lens || !names[0] || lens[0] == 0) continue;
    std::vector<tagMPOINT> best, part;
    long long bestLen = -1, partLen = 0;
    // Coordinates are stored as pairs, hence the step of 2. The range includes the closing break,
    // so the last piece is compared as well.
    for (size_t k = r.first; k < r.end; k += 2) {
      const int x = m_pieces[k], y = m_pieces[k + 1];
      if (!IsClipBreak(x, y)) {
        const tagMPOINT v = {x >> 8, y >> 8};
        if (!part.empty()) partLen += Manhattan(part.back(), v);
        part.push_back(v);
        continue;
      }
      if (!part.empty() && partLen > bestLen) {
        // After the swap, part holds the former best piece, so it has to be cleared before the
        // next one is gathered.
        best.swap(part);
        bestLen = partLen;
      }
      part.clear();
      partLen = 0;
    }
    if (best.size() < 2) continue;
    wchar_t text[kRoadTextMax + 1];
    int n = 0;
    // Copies the first name only, ending at its stated length, at a null character or at
    // kRoadTextMax, whichever comes first; the extra array element takes the terminator.
    for (; n < lens[0] && n < kRoadTextMax && names[0][n]; ++n) text[n] = names[0][n];
    text[n] = 0;
    PlaceRoadNameUpright(view, best.data(), 0, static_cast<int>(best.size()), style.GetLayerId(),
                         style.GetFont(), text);
  }
}

// Maps the points to perspective before stroking, so a road keeps one width in pixels from near to
// far and the stroke bypasses AddPath. Arrows and names are left to Draw, which skips the former
// and calls DrawBlockRoadNames for the latter.
void CBaseMapDrawer::DrawRoadsPerspective(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  agg::rendering_buffer buf;
  if (!Attach(view, buf)) return;
  const CDspLayerStyle& style = *entry.GetStyle();
  int w = StyleWidth(view, style);
  const bool traffic = view.GetbShowTmc() != 0;
  const ST_GEO_RECT geo = view.GetNewDrawRect();
  const tagRECT_I plot = view.GetViewPlot();
  CMapViewDrawer* d = view.GetDrawer();
  agg::path_storage path;
  CMPointBVector clipped;
  ForEachRecord(blocks, entry, [&](CDspBlockData& data) {
    const ST_DSP_ROAD* roads = data.GetRoads();
    for (uint32_t i = 0; roads && i < data.GetCount(); ++i) {
      const ST_DSP_ROAD& road = roads[i];
      if (road.GetPointCount() < 2 || !road.GetPoints() || !IntersectRectGeo(&road.GetRect(), &geo)) continue;
      ThinView(
          road.GetPoints(), road.GetPointCount(), 4,
          [d](const ST_GEO_PTXY& m) { return d->MapToViewPerspective(m); }, m_view);
      AppendClipped(m_view, plot, clipped, path);
    }
  });
  if (path.total_vertices() == 0 || w <= 0) return;
  PixFmt pf(buf);
  RenBase rb(pf);
  agg::rasterizer_scanline_aa<> ras;
  ras.clip_box(0, 0, (plot.right - plot.left) + 5, (plot.bottom - plot.top) + 5);
  agg::scanline_u8 sl;
  auto pass = [&](int width, uint32_t colour) {
    if (width <= 0) return;
    agg::conv_stroke<agg::path_storage> stroke(path);
    stroke.width(width);
    stroke.line_cap(agg::round_cap);
    stroke.line_join(agg::miter_join_round);
    stroke.inner_join(agg::inner_jag);
    stroke.inner_miter_limit(1.01);
    ras.reset();
    ras.add_path(stroke);
    agg::render_scanlines_aa_solid(ras, sl, rb, Colour(colour));
  };
  // Both passes stroke the same path, so as in the flat view the casing of the whole layer is
  // finished before its fill begins.
  if (w >= 2 && !traffic) {
    pass(w + 1, style.GetPen().clrBorder);
    --w;
  }
  pass(w, style.GetPen().clrLine);
}

// Sizes the arrows by the road: s is the ground length of half its width and the wings stand w / 2
// pixels out. For w = 6 an arrow is 6 pixels across and about 7.5 from wings to tip.
void CBaseMapDrawer::DrawOneWayArrows(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  agg::rendering_buffer buf;
  if (!Attach(view, buf)) return;
  const int w = StyleWidth(view, *entry.GetStyle());
  if (w <= 0) return;
  CMapViewState* state = view.GetState();
  const double s = state->m_transform.GroundDistance(w) / 2;
  const ST_GEO_RECT geo = view.GetNewDrawRect();
  m_arrows.clear();
  ForEachRecord(blocks, entry, [&](CDspBlockData& data) {
    const ST_DSP_ROAD* roads = data.GetRoads();
    for (uint32_t i = 0; roads && i < data.GetCount(); ++i) {
      if (!IntersectRectGeo(&roads[i].GetRect(), &geo)) continue;
      // Roads without a direction or without enough points add nothing; that test is made inside
      // the call.
      BuildOneWayArrows(*view.GetDrawer(), geo, roads[i], s, w / 2.0, m_arrows);
    }
  });
  if (m_arrows.empty()) return;
  agg::path_storage path;
  for (const ST_ONEWAY_ARROW& a : m_arrows) {
    path.move_to(a.pt[0].x / kFix, a.pt[0].y / kFix);
    for (int k = 1; k < 5; ++k) path.line_to(a.pt[k].x / kFix, a.pt[k].y / kFix);
    path.close_polygon();
  }
  PixFmt pf(buf);
  RenBase rb(pf);
  agg::rasterizer_scanline_aa<> ras;
  ras.clip_box(0, 0, buf.width(), buf.height());
  agg::scanline_u8 sl;
  ras.add_path(path);
  agg::render_scanlines_aa_solid(ras, sl, rb, Colour(static_cast<uint32_t>(state->m_dirLineColour)));
}

/* ---- Quick road lines ------------------------------------------------------- */

void CBaseMapDrawer::DrawQuickRoads(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  // Draws each segment straight onto the canvas in the line colour, with no casing, dashes or
  // names, and without gathering the layer first.
  tagUIDRAW* target = view.GetState()->m_pCurTarget;
  if (!target || !target->pixels || target->bpp != 24) return;
  CRgb24Canvas canvas;
  canvas.Init(target->pixels, target->width, target->height, target->pitch);
  const CDspLayerStyle& style = *entry.GetStyle();
  // The added pixel keeps a road visible as a line of width 1 even where the style width is 0.
  const int width = StyleWidth(view, style) + 1;
  const uint32_t colour = style.GetPen().clrLine;
  const double step = view.GetDisFromPixel(2);
  const ST_GEO_RECT geo = view.GetNewDrawRect();
  const tagRECT_I plot = view.GetViewPlot();
  CMapViewDrawer* d = view.GetDrawer();
  CMPointBVector clipped, onScreen;
  ForEachRecord(blocks, entry, [&](CDspBlockData& data) {
    const ST_DSP_ROAD* roads = data.GetRoads();
    for (uint32_t i = 0; roads && i < data.GetCount(); ++i) {
      const ST_DSP_ROAD& road = roads[i];
      if (road.GetPointCount() < 2 || !road.GetPoints() || !IntersectRectGeo(&road.GetRect(), &geo)) continue;
      ThinMap(road.GetPoints(), road.GetPointCount(), step, m_kept);
      int count = 0;
      if (!ClipLineArrayGeo(m_kept.data(), static_cast<int>(m_kept.size()), geo.left, geo.top, geo.right,
                            geo.bottom, clipped, &count) ||
          count < 2)
        continue;
      m_view.clear();
      for (int k = 0; k < count; ++k) {
        const ClipPoint& c = clipped[k];
        // Breaks pass through unmapped, since converting one would turn it into an ordinary
        // position and join separate pieces.
        m_view.push_back(IsClipBreak(c.x, c.y) ? tagMPOINT{c.x, c.y} : d->MapToViewDraw({c.x, c.y}));
      }
      if (!ClipLineArrayScr(m_view.data(), count, plot.left, plot.top, plot.right, plot.bottom, onScreen,
                            &count))
        continue;
      for (int k = 1; k < count; ++k) {
        const ClipPoint& a = onScreen[k - 1];
        const ClipPoint& b = onScreen[k];
        // A break at either end means the pair is not a segment: for A, B, break, C, D only A-B
        // and C-D are drawn.
        if (IsClipBreak(a.x, a.y) || IsClipBreak(b.x, b.y)) continue;
        canvas.DrawThickLine(a.x, a.y, b.x, b.y, colour, width);
      }
    }
  });
}

// The loader argument is not used. The object comes from new, so whoever receives it has to delete
// it.
IDspDrawer* CreateBaseMapDrawer(IDspLoader*) { return new CBaseMapDrawer; }

}  // namespace sde
