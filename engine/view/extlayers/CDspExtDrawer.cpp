/*
 * CDspExtDrawer.cpp — display map 4's drawer (see CDspExtLoader.h): areas
 * filled per style entry in one anti-aliased path, lines thinned to
 * 1-pixel steps and stroked in one path, dashed boundaries, points queued
 * as icons and point labels of the frame, and two fixed points.
 *
 * A few lines are drawn by where their first point lies (map units,
 * corners inclusive): inside the first rectangle below dash-dot black,
 * inside one of the others solid in the map's background colour; the
 * rectangles and the fixed points concern regions without data of ours.
 */
#include "view/extlayers/CDspExtLoader.h"

#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>

#include <cstdlib>
#include <vector>

#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CMString.h"
#include "sde/CSDEControler.h"
#include "sde/GeoBase.h"
#include "sde/IGIS_MapContainer.h"
#include "sde/ViewClip.h"
#include "view/basemap/DspBlockData.h"
#include "view/state/CMapViewState.h"

namespace sde {

namespace {

// Blue comes first in memory, the same byte order that DrawFixedPoints writes by hand; Attach lets
// only 24-bit targets through to match.
typedef agg::pixfmt_bgr24 PixFmt;
typedef agg::renderer_base<PixFmt> RenBase;

// One pixel in 16.16 fixed point, the form in which areas are clipped to the picture; 98304 / kFix
// is 1.5 pixels.
const double kFix = 65536.0;

/* Corner pairs of the line rectangles: the first gives dash-dot black
 * lines, the others solid lines in the background colour. */
const ST_GEO_PTXY kLineRects[4][2] = {
    {{11376665, 2261686}, {11466730, 2209850}},
    {{10607285, 1734995}, {12252354, 262713}},
    {{11924780, 2624124}, {12565529, 1702598}},
    {{13192528, 4536685}, {13286528, 4495085}},
};

// Sorts the two corners on each axis first, so they may be given in either order; in the table y
// falls from the first to the second. Points on an edge count as inside.
bool InCorners(const ST_GEO_PTXY& p, const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) {
  const int32_t l = a.x < b.x ? a.x : b.x, r = a.x < b.x ? b.x : a.x;
  const int32_t lo = a.y < b.y ? a.y : b.y, hi = a.y < b.y ? b.y : a.y;
  return p.x >= l && p.x <= r && p.y >= lo && p.y <= hi;
}

// The block list stores numbers in its pointer slots. The pointer value itself is the id and must
// not be dereferenced.
unsigned BlockId(void* entry) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry)); }

// Red is in the lowest byte, so 0x0000FF becomes pure red. The top byte is ignored and the result
// is fully opaque.
agg::rgba8 Colour(uint32_t c) { return agg::rgba8(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255); }

// Fails for a missing, empty or non-24-bit target, and callers then return 1, as there is nothing
// to draw on. For a negative pitch agg expects the lowest address of the memory and finds the
// first row itself, hence PixelMemoryStart instead of pixels.
bool Attach(const CMapView& view, agg::rendering_buffer& buf) {
  const tagUIDRAW* t = view.GetState()->m_pCurTarget;
  if (!t || !t->pixels || t->bpp != 24 || t->width <= 0 || t->height <= 0) return false;
  buf.attach(PixelMemoryStart(*t), t->width, t->height, t->pitch);
  return true;
}

/* The style file's background colour (peeked: the draw thread never
 * creates the map data tool). */
unsigned long BackgroundColour() {
  // Any link of this chain may be absent, for instance before the map data tool exists; the
  // default colour is then used and drawing goes on.
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? dynamic_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  CGIS_LoadForViewConfig* cfg =
      container ? dynamic_cast<CGIS_LoadForViewConfig*>(container->GetLoader(EN_LOADER_VIEWCONFIG)) : nullptr;
  return cfg ? cfg->GetBkColor() : CGIS_LoadForViewConfig::kDefaultBkColor;
}

// The shape agg::conv_transform asks for: a transform method that changes a vertex in place. It
// keeps a reference, so the perspective must outlive it; AddPath passes the one in the view's
// state.
class PerspectiveTrans {
 public:
  explicit PerspectiveTrans(const CMapViewPerspective& p) : m_p(p) {}
  void transform(double* x, double* y) const { m_p.MapDouble(*x, *y, x, y); }

 private:
  const CMapViewPerspective& m_p;
};

/* Adds a path through the view's display transform (the perspective
 * mapping in the 3-D mode). */
template <class Source>
void AddPath(agg::rasterizer_scanline_aa<>& ras, Source& src, const CMapView& view) {
  const CMapViewPerspective& p = view.GetState()->m_perspective;
  if (view.GetViewDir() != EN_VIEW_PERSPECTIVE || p.IsIdentity()) {
    ras.add_path(src);
    return;
  }
  // conv_transform refers to both src and persp without copying them. That is enough here because
  // add_path reads the vertices to the end before these locals go away.
  PerspectiveTrans persp(p);
  agg::conv_transform<Source, PerspectiveTrans> shaped(src, persp);
  ras.add_path(shaped);
}

// Calls each with the entry's data for every listed block that has some and passes over the
// others. The callback's return value is not looked at, so a callback cannot end the walk early.
template <class Each>
void ForEachBlock(CMPtrList& blocks, CDspStyleEntry& entry, Each each) {
  for (MPOSITION pos = blocks.GetHeadPosition(); pos;) {
    CDspBlockData* data = entry.GetBlockData(BlockId(blocks.GetNext(pos)));
    if (data) each(*data);
  }
}

// Gives -1 for a null entry or one without a style. OrderDrawList matches no id of -1 and drops
// such entries, which is why Draw can use GetStyle() without a check.
int EntryId(void* entry) {
  CDspStyleEntry* e = static_cast<CDspStyleEntry*>(entry);
  return e && e->GetStyle() ? e->GetStyle()->GetLayerId() : -1;
}

}  // namespace

const ST_GEO_PTXY CDspExtDrawer::kFixedPoints[2] = {{12351452, 2576631}, {12457052, 2591631}};

// Only the first point decides, so a line keeps its kind over its full length even where it leaves
// the rectangle. A line starting at 11400000, 2220000 gives 1, one starting at 11000000, 1000000
// gives 2, others 0.
int CDspExtDrawer::SpecialLineKind(const ST_GEO_PTXY& first) {
  if (InCorners(first, kLineRects[0][0], kLineRects[0][1])) return 1;
  for (int k = 1; k < 4; ++k)
    if (InCorners(first, kLineRects[k][0], kLineRects[k][1])) return 2;
  return 0;
}

// Puts areas and lines ahead of points, because what comes first is drawn beneath. AddHead also
// reverses the front group: ids 0, 1, 4, 2, 9, 5 come out as 9, 2, 1, 0, 4, 5. Only the first
// entry of id 9 is kept, and it goes to the very bottom; unknown ids are dropped.
void CDspExtDrawer::OrderDrawList(CMPtrList& drawList, CMPtrList& ordered) {
  ordered.RemoveAll();
  void* firstNine = nullptr;
  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) {
    void* entry = drawList.GetNext(pos);
    const int id = EntryId(entry);
    if (id == 9) {
      if (!firstNine) firstNine = entry;
    } else if (id == 0 || id == 1 || id == 2 || id == 3 || id == 6) {
      ordered.AddHead(entry);
    } else if (id == 4 || id == 5 || id == 7 || id == 8) {
      ordered.AddTail(entry);
    }
  }
  if (firstNine) ordered.AddHead(firstNine);
}

// Draws the ordered entries from bottom to top, each by the method for its id, and the fixed
// points last, over the rest. Having no target, blocks or entries counts as success and also
// leaves the fixed points out.
int CDspExtDrawer::Draw(void* target, CMPtrList& blocks, CMPtrList& drawList, int flag) {
  if (!target || blocks.IsEmpty() || drawList.IsEmpty()) return 1;
  CMapView& view = *static_cast<CMapView*>(target);
  CMPtrList ordered(10);
  OrderDrawList(drawList, ordered);
  for (MPOSITION pos = ordered.GetHeadPosition(); pos;) {
    CDspStyleEntry& entry = *static_cast<CDspStyleEntry*>(ordered.GetNext(pos));
    const int id = entry.GetStyle()->GetLayerId();
    int ok = 1;
    if (id == 0 || id == 9)
      ok = DrawAreas(view, blocks, entry);
    else if (id == 1 || id == 3)
      ok = DrawLines(view, blocks, entry);
    else if (id == 2)
      ok = DrawDashedLines(view, blocks, entry);
    else if (id >= 4 && id <= 8)
      ok = DrawPoints(view, blocks, entry, flag);
    if (!ok) return 0;
  }
  return DrawFixedPoints(view);
}

// Clips twice, first in map units to the draw rectangle and then in fixed-point pixels to the
// picture, and collects the results of all blocks in one path that is filled once with the entry's
// brush.
int CDspExtDrawer::DrawAreas(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  agg::rendering_buffer buf;
  if (!Attach(view, buf)) return 1;
  const int W = buf.width(), H = buf.height();
  const ST_GEO_RECT geo = view.GetNewDrawRect();
  CMapViewDrawer* d = view.GetDrawer();
  agg::path_storage path;
  CMPointBVector geoClipped, pixClipped;
  std::vector<tagMPOINT> ring;
  bool any = false;
  ForEachBlock(blocks, entry, [&](CDspBlockData& data) {
    const ST_DSP_AREA* areas = data.GetAreas();
    for (uint32_t i = 0; areas && i < data.GetCount(); ++i) {
      const ST_DSP_AREA& a = areas[i];
      const int n = a.GetPointCount() - 1;  // the last point closes the ring
      if (n < 3 || !a.GetPoints() || !IntersectRectGeo(&a.GetRect(), &geo)) continue;
      int count = 0;
      // This first clip also keeps the projected points near the picture, which the 16-bit shift
      // below depends on.
      if (!ClipPolygonGeo(a.GetPoints(), n, geo.left, geo.top, geo.right, geo.bottom, geoClipped, &count) ||
          count < 3)
        continue;
      ring.clear();
      for (int k = 0; k < count; ++k) {
        const tagMPOINT v = d->MapToViewDraw({geoClipped[k].x, geoClipped[k].y});
        // Shifted to 16.16 so that cut points on the picture's border keep their fraction. A
        // 32-bit value has room only for pixels from -32768 to 32767 in this form.
        ring.push_back(tagMPOINT{v.x << 16, v.y << 16});
      }
      if (!ClipPolygonScr(ring.data(), count, 0, 0, W << 16, H << 16, pixClipped, &count) || count <= 2) continue;
      // Starting at the last vertex and then visiting 0 to count - 1 walks the whole ring back to
      // its start before it is closed.
      path.move_to(pixClipped[count - 1].x / kFix, pixClipped[count - 1].y / kFix);
      for (int k = 0; k < count; ++k) path.line_to(pixClipped[k].x / kFix, pixClipped[k].y / kFix);
      path.close_polygon();
      any = true;
    }
  });
  if (!any) return 1;
  PixFmt pf(buf);
  RenBase rb(pf);
  agg::rasterizer_scanline_aa<> ras;
  // Clips again because the perspective mapping in AddPath moves vertices after the clipping
  // above. It has to precede AddPath, since agg's clip_box resets the rasterizer and would discard
  // a path already added.
  ras.clip_box(0, 0, W, H);
  agg::scanline_u8 sl;
  AddPath(ras, path, view);
  agg::render_scanlines_aa_solid(ras, sl, rb, Colour(entry.GetStyle()->GetBrush().clrFill));
  return 1;
}

// Ordinary lines are clipped, thinned and gathered into one path that is stroked at the end. The
// special kinds are drawn at once inside the loop, so they lie beneath the ordinary lines of the
// same entry.
int CDspExtDrawer::DrawLines(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  agg::rendering_buffer buf;
  if (!Attach(view, buf)) return 1;
  const ST_GEO_RECT geo = view.GetNewDrawRect();
  CMapViewDrawer* d = view.GetDrawer();
  const unsigned long background = BackgroundColour();
  agg::path_storage path;
  CMPointBVector clipped;
  ForEachBlock(blocks, entry, [&](CDspBlockData& data) {
    const ST_DSP_LINE* lines = data.GetLines();
    for (uint32_t i = 0; lines && i < data.GetCount(); ++i) {
      const ST_DSP_LINE& line = lines[i];
      const int n = line.GetPointCount();
      if (n < 2 || !line.GetPoints() || !IntersectRectGeo(&line.GetRect(), &geo)) continue;
      // The two special cases hand the whole line to the drawer and use continue, which leaves the
      // switch and moves the loop to the next line, so these lines never enter the common path.
      switch (SpecialLineKind(line.GetPoints()[0])) {
        case 1:
          d->DrawDashedLine(1, 0x000000, 20, 10, 10, line.GetPoints(), n);
          continue;
        case 2:
          d->StrokeGeoPolyline(line.GetPoints(), n, background, 1.0f);
          continue;
        default:
          break;
      }
      int count = 0;
      // Clipping can cut one line into several pieces; they come back in one array with break
      // markers between them, which the loop below turns into separate move_to starts.
      if (!ClipLineArrayGeo(line.GetPoints(), n, geo.left, geo.top, geo.right, geo.bottom, clipped, &count))
        continue;
      // Parts split at breaks; a point is kept when it moves more than a
      // pixel from the last kept one, a part's last point always.
      bool start = true;
      tagMPOINT last{0, 0};
      for (int k = 0; k < count; ++k) {
        if (IsClipBreak(clipped[k].x, clipped[k].y)) {
          start = true;
          continue;
        }
        const tagMPOINT v = d->MapToViewDraw({clipped[k].x, clipped[k].y});
        // The end of the array is tested first, so clipped[k + 1] is not read past the last point.
        // Keeping a part's last point makes the line reach its true end even when that is a pixel
        // or less away.
        const bool partEnd = k + 1 == count || IsClipBreak(clipped[k + 1].x, clipped[k + 1].y);
        if (start) {
          path.move_to(v.x, v.y);
          last = v;
          start = false;
        } else if (partEnd || std::abs(v.x - last.x) > 1 || std::abs(v.y - last.y) > 1) {
          path.line_to(v.x, v.y);
          // The distance is measured from the last kept point, so small steps add up instead of
          // being lost. At x = 10, 11, 12 the point 11 is dropped and 12 is kept.
          last = v;
        }
      }
    }
  });
  if (path.total_vertices() == 0) return 1;
  PixFmt pf(buf);
  RenBase rb(pf);
  agg::rasterizer_scanline_aa<> ras;
  ras.clip_box(0, 0, buf.width(), buf.height());
  agg::scanline_u8 sl;
  // The stroke is built before AddPath applies the perspective, so the outline itself is mapped
  // and the line's width follows the 3-D view as well.
  agg::conv_stroke<agg::path_storage> stroke(path);
  stroke.width(1.0);
  AddPath(ras, stroke, view);
  agg::render_scanlines_aa_solid(ras, sl, rb, Colour(entry.GetStyle()->GetPen().clrBorder));
  return 1;
}

// Sends each line to the drawer separately and in map units, after a test of its bounding
// rectangle only; unlike DrawLines there is no clipping, thinning or shared path here.
int CDspExtDrawer::DrawDashedLines(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry) {
  const ST_GEO_RECT geo = view.GetNewDrawRect();
  CMapViewDrawer* d = view.GetDrawer();
  const unsigned long colour = entry.GetStyle()->GetPen().clrBorder;
  ForEachBlock(blocks, entry, [&](CDspBlockData& data) {
    const ST_DSP_LINE* lines = data.GetLines();
    for (uint32_t i = 0; lines && i < data.GetCount(); ++i) {
      const ST_DSP_LINE& line = lines[i];
      if (line.GetPointCount() < 2 || !line.GetPoints() || !IntersectRectGeo(&line.GetRect(), &geo)) continue;
      d->DrawDashedLine(1, colour, 10, 5, 5, line.GetPoints(), line.GetPointCount());
    }
  });
  return 1;
}

int CDspExtDrawer::DrawPoints(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry, int flag) {
  const int level = view.GetCurSLevel();
  // The style's range tests take an unsigned char, and without this check a level of 256 would
  // wrap to 0 and match the wrong range.
  if (level < 0 || level > 255) return 1;
  const unsigned char l = static_cast<unsigned char>(level);
  const CDspLayerStyle* style = entry.GetStyle();
  // Icons and labels have separate level ranges, so a point may show either one alone; the entry
  // is left out only when both fail.
  const bool icons = style->InGLevel(l), labels = style->InALevel(l);
  if (!icons && !labels) return 1;
  const ST_GEO_RECT draw = view.GetNewDrawRect();
  const ST_GEO_RECT previous = view.GetOldDrawRect();
  const CMapViewState* s = view.GetState();
  // A frame that follows a slide of the unturned map keeps the points the
  // previous frame already placed.
  const bool sliding = s->m_bMapSlide && s->m_nSlideIndex > 0 && view.GetMapAng() == 0;
  const bool perspective = view.GetViewDir() == EN_VIEW_PERSPECTIVE;
  CMapViewDrawer* d = view.GetDrawer();
  ForEachBlock(blocks, entry, [&](CDspBlockData& data) {
    const ST_DSP_POI* pois = data.GetPois();
    for (uint32_t i = 0; pois && i < data.GetCount(); ++i) {
      const ST_DSP_POI& poi = pois[i];
      const ST_GEO_PTXY at = poi.GetPos();
      if (!IsPointInRect(at, draw)) continue;
      // On a later frame of a slide only points in the newly exposed strip are queued. Index 0, a
      // turned map or no slide queues whatever lies in the draw rectangle.
      if (sliding && IsPointInRect(at, previous)) continue;
      // Icons and labels are queued by position and do not pass through AddPath, so the
      // perspective has to be applied here.
      const tagMPOINT v = perspective ? d->MapToViewPerspective(at) : d->MapToViewDraw(at);
      const int key = static_cast<int>(poi.GetIconKey());
      // When the drawer does not accept the icon, the label is dropped too, so no text appears
      // without its icon. If icons are out of range the drawer is not asked and the label is still
      // tried.
      if (icons && !d->AddFrameIcon(v.x, v.y, key)) continue;
      if (!labels) continue;
      const wchar_t* text = nullptr;
      // The point's own name wins; the extra text is a fallback used only when flag is set. A name
      // with a length but an empty first character still blocks the fallback, and the point then
      // gets no label.
      if (poi.nNameLen && poi.pName)
        text = poi.pName;
      else if (poi.nDataSet && poi.pExtra && flag)
        text = static_cast<const wchar_t*>(poi.pExtra);
      if (text && text[0]) d->AddPointLabel(v.x, v.y, CMString(text), style->GetFont(), key, 0);
    }
  });
  return 1;
}

// Writes one pixel per point straight into the target, in the background colour, and only at scale
// values above 200; exactly 200 draws none.
int CDspExtDrawer::DrawFixedPoints(CMapView& view) {
  if (!(view.GetCurScale() > 200.0)) return 1;
  const tagUIDRAW* t = view.GetState()->m_pCurTarget;
  if (!t || !t->pixels || t->bpp != 24) return 1;
  const ST_GEO_RECT draw = view.GetNewDrawRect();
  const unsigned long colour = BackgroundColour();
  CMapViewDrawer* d = view.GetDrawer();
  for (const ST_GEO_PTXY& p : kFixedPoints) {
    if (!IsPointInRect(p, draw)) continue;
    const tagMPOINT v = d->MapToViewDraw(p);
    // The map rectangle test is not enough, because projection can land a point just outside the
    // picture. The write below is unchecked, so the pixel must lie within width and height.
    if (v.x < 0 || v.y < 0 || v.x >= t->width || v.y >= t->height) continue;
    // Counts rows from pixels with the signed pitch, so the same formula serves targets stored
    // top-down and bottom-up.
    unsigned char* px = t->pixels + static_cast<long>(t->pitch) * v.y + 3 * v.x;
    // Colour words are 0x00BBGGRR; pixels blue, green, red.
    px[0] = (colour >> 16) & 0xFF;
    px[1] = (colour >> 8) & 0xFF;
    px[2] = colour & 0xFF;
  }
  return 1;
}

}  // namespace sde
