/*
 * CTerrainTileCache.cpp — see view/terrain/CTerrainTileCache.h.
 */
// AGG's perspective header defines some members out of line, and the view
// transform's source already holds them in this library; here they take
// other names (this file never calls them), so the library links once.
#include <agg_trans_affine.h>
// Keeps the contour and relief tiles of one terrain file for the current draw rectangle and paints
// them with AGG into a 24-bit frame. Update picks the levels and loads missing tiles, and Evict
// then drops those of other levels or outside the rectangle; both work from m_rect, so they run in
// that order. Drawing walks the two lists: relief images are warped onto the projected corners of
// their visible part, while contour lines are clipped, thinned and stroked in passes of growing
// width. Contour labels go to the view's label grid.
#define multiply_inv terrain_multiply_inv
// The affine header is included before these defines so that its include guard keeps its own
// members of the same names out of the renaming.
#define premultiply_inv terrain_premultiply_inv
#define translation terrain_translation
#define scaling terrain_scaling
#define scaling_abs terrain_scaling_abs
#include <agg_span_interpolator_persp.h>
#include <agg_trans_perspective.h>
#undef multiply_inv
#undef premultiply_inv
#undef translation
#undef scaling
#undef scaling_abs

#include <agg_conv_stroke.h>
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

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sde/CDspLayer.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/GeoBase.h"
#include "sde/ViewClip.h"
#include "view/labels2/CMLabelTileGrid.h"
#include "view/state/CMapViewState.h"
#include "view/terrain/CContourLabeler.h"
#include "view/terrain/CTerrainTileCache.h"
#include "view/terrain/TerrainFormat.h"

namespace sde {

namespace {

typedef agg::pixfmt_bgr24 PixFmt;
typedef agg::renderer_base<PixFmt> RenBase;
// Reads past the image edge return the nearest edge pixel, so bilinear sampling at a tile border
// mixes in nothing from outside the image.
typedef agg::image_accessor_clone<PixFmt> EdgeClamped;
typedef agg::span_interpolator_persp_lerp<> Interpolator;
typedef agg::span_image_filter_rgb_2x2<EdgeClamped, Interpolator> BilinearSpans;

/* Tiles one level may put into the view at once; a level asking for more
 * (a damaged file's tiny tiles) is left out rather than hang the frame. */
constexpr int64_t kMaxTilesPerLevel = 4096;

/* Strict overlap: each one's left lies left of the other's right and each
 * one's bottom below the other's top. */
bool Overlap(const ST_GEO_RECT& a, const ST_GEO_RECT& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

/* Meeting with edges included (draw rectangle tests). */
bool Meet(const ST_GEO_RECT& a, const ST_GEO_RECT& b) {
  return a.left <= b.right && a.right >= b.left && a.bottom <= b.top && a.top >= b.bottom;
}

bool Stopped(CMapView& view) { return view.GetState()->m_bStop.load() != 0; }

/* A 24-bit target with pixels, or null. */
tagUIDRAW* Target(CMapView& view) {
  tagUIDRAW* t = view.GetState()->m_pCurTarget;
  return t && t->pixels && t->bpp == 24 && t->width > 0 && t->height > 0 ? t : nullptr;
}

/* A 16.16 value in the rasteriser's 24.8 units, rounded, as a double. */
double Sub8(int32_t v) { return static_cast<double>((static_cast<int64_t>(v) + 128) >> 8) / 256.0; }

/* trunc((v − origin) / step), clamped to 0 .. last. */
int TileIndex(double v, double origin, double step, int last) {
  const double t = (v - origin) * (1.0 / step);
  // Written as a negation so that a NaN also gives 0. Past both tests t lies between 0 and last,
  // so the cast cannot overflow: v = 25, origin = 0 and step = 10 give t = 2.5 and tile 2.
  if (!(t > 0)) return 0;
  if (t >= last) return last;
  return static_cast<int>(t);
}

// Red sits in the lowest byte, so 0x0000FF is pure red; the top byte is ignored and the colour is
// opaque.
agg::rgba8 Colour(uint32_t c) { return agg::rgba8(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

/* Read-only after its first use (AGG's span generators take it by
 * non-const reference). */
agg::image_filter_lut& BilinearFilter() {
  static agg::image_filter_lut filter(agg::image_filter_bilinear(), true);
  return filter;
}

}  // namespace

CTerrainTileCache::CTerrainTileCache(CTerrainFile& file)
    : m_file(file), m_rect{0, 0, 0, 0}, m_contours(10), m_reliefs(10) {}

CTerrainTileCache::~CTerrainTileCache() {
  while (!m_contours.IsEmpty()) delete static_cast<CContourTile*>(m_contours.RemoveHead());
  while (!m_reliefs.IsEmpty()) delete static_cast<CReliefTile*>(m_reliefs.RemoveHead());
}

// Sorts elevations into passes by factors of 5. With interval 10 and 3 passes the steps are 10, 50
// and 250: 30 falls in pass 0, 150 in pass 1 and 500 in pass 2. The last pass has no upper limit,
// so it also takes 1250 and 0. An elevation that is no multiple of the interval falls in no pass.
bool CTerrainTileCache::InPass(int elevation, int interval, int pass, int passes) {
  if (interval <= 0 || pass < 0 || pass >= passes) return false;
  int64_t step = interval;
  for (int k = 0; k < pass; ++k) step *= 5;
  if (elevation % step != 0) return false;
  return pass == passes - 1 || elevation % (step * 5) != 0;
}

int CTerrainTileCache::Update(int scaleIndex, const ST_GEO_RECT& rect, const float* scales, int scaleCount) {
  if (std::memcmp(&rect, &m_rect, sizeof rect) == 0) return 0;
  m_file.SelectLevels(scaleIndex, scales, scaleCount);
  m_rect = rect;
  if (m_file.HasLevel()) LoadTiles();
  return 1;
}

void CTerrainTileCache::LoadTiles() {
  const ST_GEO_RECT extent = m_file.GetExtent();
  const double left = std::max(m_rect.left, extent.left), right = std::min(m_rect.right, extent.right);
  const double bottom = std::max(m_rect.bottom, extent.bottom), top = std::min(m_rect.top, extent.top);
  if (left >= right || bottom >= top) return;
  for (int kind = 0; kind < 2; ++kind) {
    const int level = kind == 0 ? m_file.GetContourLevelIndex() : m_file.GetReliefLevelIndex();
    if (level < 0) continue;
    int columns, rows;
    double dx, dy;
    if (kind == 0) {
      const ST_CONTOUR_LEVEL* l = m_file.GetContourLevel(level);
      columns = l->columns, rows = l->rows, dx = l->tileWidth, dy = l->tileHeight;
    } else {
      const ST_RELIEF_LEVEL* l = m_file.GetReliefLevel(level);
      columns = l->columns, rows = l->rows, dx = l->tileWidth, dy = l->tileHeight;
    }
    // Columns count from the extent's left and rows from its bottom. The clamp matters at the far
    // edge: with 5 columns of width 10 from 0, right = 50 gives t = 5 and is held to column 4.
    const int c0 = TileIndex(left, extent.left, dx, columns - 1),
              c1 = TileIndex(right, extent.left, dx, columns - 1);
    const int r0 = TileIndex(bottom, extent.bottom, dy, rows - 1),
              r1 = TileIndex(top, extent.bottom, dy, rows - 1);
    // The product is taken in 64 bits so that huge grids cannot wrap past the limit. 64 by 64
    // tiles still pass, 65 by 64 (4160) do not. Only this kind is skipped; the other is handled on
    // its own.
    if (static_cast<int64_t>(c1 - c0 + 1) * (r1 - r0 + 1) > kMaxTilesPerLevel) continue;
    for (int c = c0; c <= c1; ++c) {
      for (int r = r0; r <= r1; ++r) {
        if (kind == 0) {
          if (FindContourTile(c, r, level)) continue;
          // The list owns the tile once AddTail succeeds; on failure it is deleted here, or it
          // would leak.
          if (CContourTile* tile = m_file.NewContourTile(c, r))
            if (!m_contours.AddTail(tile)) delete tile;
        } else {
          if (FindReliefTile(c, r, level)) continue;
          if (CReliefTile* tile = m_file.NewReliefTile(c, r))
            if (!m_reliefs.AddTail(tile)) delete tile;
        }
      }
    }
  }
}

void CTerrainTileCache::Evict(int hidden) {
  for (MPOSITION pos = m_contours.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the node is removed, so the walk continues from a node still in
    // the list.
    const MPOSITION at = pos;
    CContourTile* tile = static_cast<CContourTile*>(m_contours.GetNext(pos));
    if (!hidden && tile->GetLevel() == m_file.GetContourLevelIndex() && Overlap(tile->GetRect(), m_rect))
      continue;
    m_contours.RemoveAt(at);
    delete tile;
  }
  for (MPOSITION pos = m_reliefs.GetHeadPosition(); pos;) {
    const MPOSITION at = pos;
    CReliefTile* tile = static_cast<CReliefTile*>(m_reliefs.GetNext(pos));
    if (!hidden && tile->GetLevel() == m_file.GetReliefLevelIndex() && Overlap(tile->GetRect(), m_rect))
      continue;
    m_reliefs.RemoveAt(at);
    delete tile;
  }
  // With the zero rectangle stored, the next Update for a real view no longer matches and loads
  // the tiles again.
  if (hidden) m_rect = ST_GEO_RECT{0, 0, 0, 0};
}

CContourTile* CTerrainTileCache::FindContourTile(int column, int row, int level) const {
  for (MPOSITION pos = m_contours.GetHeadPosition(); pos;) {
    CContourTile* tile = static_cast<CContourTile*>(m_contours.GetNext(pos));
    // The level is part of the key because each level has its own grid, so the same column and row
    // can occur in several.
    if (tile->GetColumn() == column && tile->GetRow() == row && tile->GetLevel() == level) return tile;
  }
  return nullptr;
}

CReliefTile* CTerrainTileCache::FindReliefTile(int column, int row, int level) const {
  for (MPOSITION pos = m_reliefs.GetHeadPosition(); pos;) {
    CReliefTile* tile = static_cast<CReliefTile*>(m_reliefs.GetNext(pos));
    if (tile->GetColumn() == column && tile->GetRow() == row && tile->GetLevel() == level) return tile;
  }
  return nullptr;
}

/* ---- Relief ------------------------------------------------------------- */

int CTerrainTileCache::DrawRelief(CMapView& view) {
  if (m_reliefs.IsEmpty()) return 1;
  tagUIDRAW* target = Target(view);
  if (!target) return 1;
  CMapViewState* s = view.GetState();
  CMapViewDrawer* d = view.GetDrawer();
  const ST_GEO_RECT drawRect = s->m_drawRect;
  const tagRECT_I& plot = s->m_viewPlot;
  // Plot edges are turned into 16.16 to compare with the projected corners. They need 64 bits:
  // 40000 << 16 no longer fits a 32-bit int.
  const int64_t plotL = static_cast<int64_t>(plot.left) << 16, plotR = static_cast<int64_t>(plot.right) << 16;
  const int64_t plotT = static_cast<int64_t>(plot.top) << 16, plotB = static_cast<int64_t>(plot.bottom) << 16;

  agg::rendering_buffer frame(target->pixels, target->width, target->height, target->pitch);
  PixFmt framePixels(frame);
  RenBase base(framePixels);
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 line;
  agg::span_allocator<agg::rgba8> spans;

  for (MPOSITION pos = m_reliefs.GetHeadPosition(); pos && !Stopped(view);) {
    CReliefTile* tile = static_cast<CReliefTile*>(m_reliefs.GetNext(pos));
    if (tile->GetDataOffset() == 0) continue;
    ST_GEO_RECT visible;
    if (!IntersectGeoRects(&visible, tile->GetRect(), drawRect)) continue;
    if (!tile->Load(m_file)) continue;

    // The visible part's corners on the frame: top-left, top-right,
    // bottom-right, bottom-left (turned with the map when it is rotated).
    tagMPOINT corner[4];
    d->ProjectRect16(visible, corner);
    int64_t minX = corner[0].x, maxX = minX, minY = corner[0].y, maxY = minY;
    for (int i = 1; i < 4; ++i) {
      minX = std::min<int64_t>(minX, corner[i].x), maxX = std::max<int64_t>(maxX, corner[i].x);
      minY = std::min<int64_t>(minY, corner[i].y), maxY = std::max<int64_t>(maxY, corner[i].y);
    }
    // The box around the four corners stands in for the turned shape. It can let through a tile
    // that misses the plot, but it does not drop one that reaches inside.
    if (!(minX < plotR && plotL < maxX && minY < plotB && plotT < maxY)) continue;

    int32_t src[4];
    tile->SourceRect(visible, src);
    double quad[8];
    for (int i = 0; i < 4; ++i) {
      quad[2 * i] = corner[i].x / 65536.0;
      quad[2 * i + 1] = corner[i].y / 65536.0;
    }
    // Maps frame positions back to image positions, the direction a span generator needs. The
    // corner order has to match the source rectangle: corner[0] goes to (src[0], src[1]) and
    // corner[2] to (src[2], src[3]).
    Interpolator interpolator(quad, src[0] / 65536.0, src[1] / 65536.0, src[2] / 65536.0, src[3] / 65536.0);
    if (src[0] == src[2] || src[1] == src[3] || !interpolator.is_valid()) continue;

    const tagUIDRAW& image = tile->GetImage();
    agg::rendering_buffer imageRows(image.pixels, image.width, image.height, image.pitch);
    PixFmt imagePixels(imageRows);
    EdgeClamped source(imagePixels);
    BilinearSpans filter(source, interpolator, BilinearFilter());

    ras.reset();
    ras.clip_box(0, 0, target->width, target->height);
    // Corners are rounded to 1/256 pixel: 65664 becomes (65664 + 128) >> 8 = 257, that is 257/256.
    // Equal corners of neighbouring tiles round alike, so their shared edges coincide.
    ras.move_to_d(Sub8(corner[0].x), Sub8(corner[0].y));
    for (int i = 1; i < 4; ++i) ras.line_to_d(Sub8(corner[i].x), Sub8(corner[i].y));
    ras.close_polygon();
    agg::render_scanlines_aa(ras, line, base, spans, filter);
  }
  return 1;
}

/* ---- Contours ----------------------------------------------------------- */

int CTerrainTileCache::DrawContours(CMapView& view, const CDspLayerStyle& style) {
  if (m_contours.IsEmpty()) return 1;
  const ST_CONTOUR_LEVEL* level = m_file.GetContourLevel(m_file.GetContourLevelIndex());
  const int interval = level ? level->interval : 0;
  const int passes = std::min(m_file.GetHeaderContourLevels(), kMaxContourPasses);
  if (interval <= 0 || passes <= 0) return 1;
  tagUIDRAW* target = Target(view);
  if (!target) return 1;
  CMapViewState* s = view.GetState();
  CMapViewDrawer* d = view.GetDrawer();
  const ST_GEO_RECT drawRect = s->m_drawRect;
  const ST_GEO_PEN& pen = style.GetPen();
  const double baseWidth = pen.byWidth[0] / 2.0;
  CMLabelTileGrid* grid = s->m_pLabelTileGrid;

  agg::rendering_buffer frame(target->pixels, target->width, target->height, target->pitch);
  PixFmt framePixels(frame);
  RenBase base(framePixels);
  agg::renderer_scanline_aa_solid<RenBase> solid(base);
  solid.color(Colour(pen.clrLine));
  agg::rasterizer_scanline_aa<> ras;
  ras.clip_box(0, 0, target->width, target->height);
  agg::scanline_u8 line;
  agg::path_storage path;
  std::vector<ST_GEO_PTXY> points;
  CMPointBVector clipped;
  const int32_t near16 = 5 << 16;

  // Passes form the outer loop so that the wider lines of later passes lie over the thin ones of
  // all tiles, not just those of their own tile.
  for (int pass = 0; pass < passes && !Stopped(view); ++pass) {
    // The width doubles from pass to pass: byWidth[0] = 3 gives 1.5, 3 and 6 pixels.
    const double width = static_cast<int32_t>(baseWidth * (1 << pass) * 65536.0) / 65536.0;
    for (MPOSITION pos = m_contours.GetHeadPosition(); pos && !Stopped(view);) {
      CContourTile* tile = static_cast<CContourTile*>(m_contours.GetNext(pos));
      if (!Meet(tile->GetRect(), drawRect) || !tile->Prepare(m_file, *this)) continue;
      const int lines = tile->GetLineCount();
      for (int i = 0; i < lines; ++i) {
        ST_CONTOUR_LINE contour;
        if (!tile->GetLine(i, contour) || contour.pointCount < 2) continue;
        if (!InPass(contour.elevation, interval, pass, passes)) continue;
        points.resize(contour.pointCount);
        for (int k = 0; k < contour.pointCount; ++k) points[k] = CContourTile::Point(contour, k);
        ST_GEO_RECT bounds;
        CalcRect(points.data(), contour.pointCount, bounds);
        if (!Meet(bounds, drawRect)) continue;
        int count = 0;
        if (!ClipLineArrayGeo(points.data(), contour.pointCount, drawRect.left, drawRect.top, drawRect.right,
                              drawRect.bottom, clipped, &count))
          continue;
        path.remove_all();
        // Each piece: a move to its first point, then lines to points more
        // than 5 pixels from the last one added; its last point always.
        for (int k = 0; k < count;) {
          // Break marks separate the clipped pieces: with 7 entries and a mark at index 3, the
          // pieces are 0 to 2 and 4 to 6. A piece of a single point is dropped.
          int end = k;
          while (end < count && !IsClipBreak(clipped[end].x, clipped[end].y)) ++end;
          if (end - k >= 2) {
            tagMPOINT last = d->MapToView16(ST_GEO_PTXY{clipped[k].x, clipped[k].y});
            path.move_to(Sub8(last.x), Sub8(last.y));
            for (int q = k + 1; q < end; ++q) {
              const tagMPOINT p = d->MapToView16(ST_GEO_PTXY{clipped[q].x, clipped[q].y});
              // Distance is taken per axis from the last point added, not from the previous one,
              // so small steps add up: x = 0, 3, 6, 8 keeps 0, 6 and 8, the 8 only because it ends
              // the piece. Exactly 5 pixels still counts as near.
              const bool near = std::llabs(static_cast<int64_t>(p.x) - last.x) <= near16 &&
                                std::llabs(static_cast<int64_t>(p.y) - last.y) <= near16;
              if (near && q != end - 1) continue;
              path.line_to(Sub8(p.x), Sub8(p.y));
              last = p;
            }
          }
          k = end + 1;
        }
        if (path.total_vertices() < 2) continue;
        agg::conv_stroke<agg::path_storage> stroke(path);
        stroke.width(width);
        ras.reset();
        ras.add_path(stroke);
        agg::render_scanlines(ras, line, solid);
      }
      // Labels are handed over in pass 0 only; otherwise the grid would receive the same label
      // again in later passes.
      if (pass != 0 || !grid) continue;
      CContourLabeler* labels = tile->GetLabeler();
      for (int i = 0; labels && i < labels->GetCount(); ++i) {
        const ST_CONTOUR_LABEL& label = labels->GetLabel(i);
        if (label.x < drawRect.left || label.x > drawRect.right || label.y < drawRect.bottom ||
            label.y > drawRect.top)
          continue;
        const tagMPOINT p = d->MapToView16(ST_GEO_PTXY{label.x, label.y});
        // Adding 0x8000 rounds 16.16 to whole pixels: 2.5 is 163840, plus 32768 makes 196608,
        // which shifts down to 3.
        grid->AddContourLabel(static_cast<int>((static_cast<int64_t>(p.x) + 0x8000) >> 16),
                              static_cast<int>((static_cast<int64_t>(p.y) + 0x8000) >> 16), style.GetFont(),
                              label.elevation, label.angle);
      }
    }
  }
  return 1;
}

}  // namespace sde
