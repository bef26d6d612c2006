/*
 * CGeoRenderContext.cpp — AGG strokes, fills, arrowheads and icons of the
 * geometry renderer over a 24-bit blue-green-red target.
 */
#include "view/render/CGeoRenderContext.h"

#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>

#include <cmath>
#include <cstddef>
#include <new>

#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapViewTransform.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/IGIS_MapContainer.h"

namespace sde {
namespace {

typedef agg::pixfmt_bgr24 PixFmt;
// The base renderer clips each span to the attached buffer, so a stroke or arrowhead may run past
// the picture's edge without its caller trimming it.
typedef agg::renderer_base<PixFmt> RenBase;

// The lowest byte of c is red, so 0x204080 gives red 0x80, green 0x40 and blue 0x20. The alpha is
// clamped to 0..255, because callers hand their opacity through as a plain int: 300 becomes 255
// and -5 becomes 0.
agg::rgba8 Colour(unsigned long c, int alpha) {
  return agg::rgba8(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
}

/* Width in pixels as the 16.16 value it stands for. */
double Width16(double w) { return static_cast<int32_t>(w * 65536.0) / 65536.0; }

// PixFmt writes three bytes per pixel, so a target of another depth must be turned away here. The
// public drawing methods test this before they do anything else, and Render relies on it.
bool Target24(const tagUIDRAW* t) { return t && t->pixels && t->bpp == 24 && t->width > 0 && t->height > 0; }

// AGG takes the lowest address of the pixel memory together with a signed stride. For a negative
// pitch it finds row 0 at the far end of that memory itself.
void AttachBuffer(const tagUIDRAW* t, agg::rendering_buffer* buf) {
  buf->attach(PixelMemoryStart(*t), t->width, t->height, t->pitch);
}

// Adapter with the transform() call that agg::conv_transform makes for each vertex. It keeps a
// reference, so the perspective object must outlive the path drawn through it.
class DisplayTrans {
 public:
  explicit DisplayTrans(const CMapViewPerspective& p) : m_p(p) {}
  void transform(double* x, double* y) const { m_p.MapDouble(*x, *y, x, y); }

 private:
  const CMapViewPerspective& m_p;
};

// Both coordinates must match, so a point that shares just one of them with a marker still counts
// as a point.
bool IsBreak(const tagMPOINT& p) { return p.x == kGeoPartBreak && p.y == kGeoPartBreak; }
bool IsMark(const tagMPOINT& p) { return p.x == kGeoArrowMark && p.y == kGeoArrowMark; }

/* The parts as move-to / line-to runs; marks are not points. */
void BuildPath(const std::vector<tagMPOINT>& pts, agg::path_storage* path, bool closeParts) {
  // True while the next real point has to open a new part. For break, A, B, C, break, D, E the
  // path gets move A, line B, line C, move D, line E. A leading or doubled break finds it already
  // set and closes nothing.
  bool move = true;
  for (const tagMPOINT& p : pts) {
    if (IsMark(p)) continue;
    if (IsBreak(p)) {
      if (!move && closeParts) path->close_polygon();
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
  // The last part has no break after it, so it is closed here.
  if (!move && closeParts) path->close_polygon();
}

// Rasterizes one vertex source in a solid colour. Fills come with the view's transform, while
// outlines from StrokeSource come with none because their points were transformed before stroking.
// The caller must have checked the target with Target24.
template <class Source>
void Render(const tagUIDRAW* t, Source& src, const CMapViewPerspective* trans, bool throughTransform,
            unsigned long colour, int alpha) {
  agg::rendering_buffer buf;
  AttachBuffer(t, &buf);
  PixFmt pf(buf);
  RenBase rb(pf);
  // One rasterizer and scanline per thread, reset for each path: they keep
  // their cell blocks, so a long line does not allocate and free megabytes
  // (and make the C library hand the heap top back and fault it in again)
  // on every stroke of every frame.
  thread_local agg::rasterizer_scanline_aa<> ras;
  thread_local agg::scanline_u8 sl;
  ras.reset();
  if (throughTransform && trans && !trans->IsIdentity()) {
    DisplayTrans dt(*trans);
    agg::conv_transform<Source, DisplayTrans> shaped(src, dt);
    ras.add_path(shaped);
  } else {
    ras.add_path(src);
  }
  agg::render_scanlines_aa_solid(ras, sl, rb, Colour(colour, alpha));
}

/* Strokes a path, optionally through the display transform first. */
template <class Source>
void StrokeSource(const tagUIDRAW* t, Source& src, const CMapViewPerspective* trans, bool throughTransform,
                  double width, unsigned long colour, int alpha, agg::line_cap_e cap) {
  // The transform is applied to the centre line and the stroke is built around the result, so a
  // width of 3 stays 3 pixels along the whole line instead of shrinking with the perspective.
  if (throughTransform && trans && !trans->IsIdentity()) {
    DisplayTrans dt(*trans);
    agg::conv_transform<Source, DisplayTrans> shaped(src, dt);
    agg::conv_stroke<agg::conv_transform<Source, DisplayTrans>> stroke(shaped);
    stroke.width(Width16(width));
    stroke.line_cap(cap);
    stroke.line_join(agg::round_join);
    // The stroke already lies in transformed pixels. Passing the transform on would apply it
    // twice.
    Render(t, stroke, nullptr, false, colour, alpha);
    return;
  }
  agg::conv_stroke<Source> stroke(src);
  stroke.width(Width16(width));
  stroke.line_cap(cap);
  stroke.line_join(agg::round_join);
  Render(t, stroke, nullptr, false, colour, alpha);
}

}  // namespace

// The loader is looked up once, and a null at any step leaves m_pIcons null. The icon methods then
// return 0, while strokes and fills work as usual.
CGeoRenderContext::CGeoRenderContext() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* box = data ? data->GetMapContainer() : nullptr;
  m_pIcons = box ? static_cast<CGIS_LoadForMapIcon*>(box->GetLoader(EN_LOADER_MAPICON)) : nullptr;
}

bool CGeoRenderContext::Push(int x, int y) {
  try {
    // Room is added 500 points at a time, and Clear keeps the capacity, so later lines of similar
    // size need no allocation.
    if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() + 500);
    m_points.push_back(tagMPOINT{x, y});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void CGeoRenderContext::Stroke(double width, unsigned long colour, int alpha, const double* dashes, int dashCount,
                               bool throughTransform) const {
  if (!Target24(m_pTarget) || m_points.empty() || width <= 0) return;
  agg::path_storage path;
  BuildPath(m_points, &path, false);
  if (dashCount > 0) {
    // Dashes are measured on the flat line, then the pieces transformed.
    agg::conv_dash<agg::path_storage> dash(path);
    // Lengths are taken in on/off pairs; {5, 5, 15, 5} gives a short dash, a gap, a long dash and
    // a gap.
    for (int i = 0; i + 1 < dashCount; i += 2) dash.add_dash(dashes[i], dashes[i + 1]);
    // Butt caps keep the dash lengths exact. Round caps would add half the width at both ends of a
    // dash, so gaps as long as the width would close up.
    StrokeSource(m_pTarget, dash, m_pTransform, throughTransform, width, colour, alpha, agg::butt_cap);
  } else {
    StrokeSource(m_pTarget, path, m_pTransform, throughTransform, width, colour, alpha, agg::round_cap);
  }
}

// With prev to the left of p = (200, 90) and w = 5 the angle is 0, so the tip is (215, 90) and the
// base corners are (200, 97) and (200, 82): 97.5 and 82.5 lose their fractions.
void CGeoRenderContext::ArrowTriangle(tagMPOINT prev, tagMPOINT p, int w, tagMPOINT out[3]) {
  // CalcAngleV2 counts clockwise in y-up terms: on the screen the
  // direction is (cos a, -sin a).
  const int deg = CalcAngleV2(p.x, p.y, prev.x, prev.y);
  const double a = deg * 3.14159265358979323846 / 180.0;
  const double dx = std::cos(a), dy = -std::sin(a);
  const double nx = -dy, ny = dx;
  out[0] = {static_cast<int32_t>(p.x + 3.0 * w * dx), static_cast<int32_t>(p.y + 3.0 * w * dy)};
  out[1] = {static_cast<int32_t>(p.x + 1.5 * w * nx), static_cast<int32_t>(p.y + 1.5 * w * ny)};
  out[2] = {static_cast<int32_t>(p.x - 1.5 * w * nx), static_cast<int32_t>(p.y - 1.5 * w * ny)};
}

void CGeoRenderContext::DrawArrowheads(int w, unsigned long fill, int alpha, double outlineWidth,
                                       unsigned long outline, bool throughTransform) const {
  if (!Target24(m_pTarget)) return;
  // A mark needs two points before it to give the head a direction, hence the start at 2.
  for (size_t i = 2; i < m_points.size(); ++i) {
    if (!IsMark(m_points[i])) continue;
    const tagMPOINT p = m_points[i - 1], prev = m_points[i - 2];
    // A break or another mark in either place means that there is no segment to take the direction
    // from.
    if (IsBreak(p) || IsBreak(prev) || IsMark(prev)) continue;
    tagMPOINT tri[3];
    ArrowTriangle(prev, p, w, tri);
    agg::path_storage path;
    path.move_to(tri[0].x, tri[0].y);
    path.line_to(tri[1].x, tri[1].y);
    path.line_to(tri[2].x, tri[2].y);
    path.close_polygon();
    // The triangle is built in flat view pixels and then transformed like the line, so the head
    // takes on the perspective while its outline keeps its width.
    Render(m_pTarget, path, m_pTransform, throughTransform, fill, alpha);
    if (outlineWidth > 0) {
      StrokeSource(m_pTarget, path, m_pTransform, throughTransform, outlineWidth, outline, alpha, agg::round_cap);
    }
  }
}

// Breaks separate closed subpaths of a single path, so overlapping parts are filled once, not
// blended twice.
void CGeoRenderContext::Fill(unsigned long colour, int alpha) const {
  if (!Target24(m_pTarget) || m_points.empty()) return;
  agg::path_storage path;
  BuildPath(m_points, &path, true);
  Render(m_pTarget, path, m_pTransform, true, colour, alpha);
}

// xy holds count pairs, x before y. The accumulated points are neither read nor changed.
void CGeoRenderContext::StrokeRing(const double* xy, int count, double width, unsigned long colour,
                                   int alpha) const {
  if (!Target24(m_pTarget) || count < 2 || width <= 0) return;
  agg::path_storage path;
  path.move_to(xy[0], xy[1]);
  for (int i = 1; i < count; ++i) path.line_to(xy[2 * i], xy[2 * i + 1]);
  path.close_polygon();
  StrokeSource(m_pTarget, path, m_pTransform, true, width, colour, alpha, agg::round_cap);
}

int CGeoRenderContext::DrawImageAt(int x, int y, CMImage* image) const {
  if (!Target24(m_pTarget) || !m_pIcons || !image) return 0;
  return m_pIcons->DrawIconAll(m_pTarget, x, y, image, -1);
}

int CGeoRenderContext::DrawIconAt(int x, int y, int iconId) const {
  if (!Target24(m_pTarget) || !m_pIcons) return 0;
  return m_pIcons->DrawMapIcon(m_pTarget, x, y, iconId);
}

}  // namespace sde
