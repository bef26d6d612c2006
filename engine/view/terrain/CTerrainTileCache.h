/*
 * CTerrainTileCache.h — the tiles of one terrain file that cover the view,
 * kept between frames, and their drawing: relief images resampled onto the
 * frame and contour lines with their elevation labels.
 *
 * Tiles are made when the view rectangle changes (only those of the chosen
 * levels whose columns and rows meet the visible part of the file), read
 * when first drawn, and destroyed when their level is no longer chosen,
 * when they leave the view rectangle or when the file is hidden.  An
 * unchanged view rectangle costs nothing.
 *
 * Relief: each tile's visible part is projected to the frame (rotated with
 * the map) and filled through a quadrilateral-to-rectangle perspective
 * transform with a bilinear 2 × 2 filter whose image repeats its edge
 * pixels, anti-aliased at the quadrilateral's edges.
 * Contours: P passes (P = the file's contour levels); pass k strokes the
 * lines whose elevation is a multiple of I × 5^k but not of I × 5^(k+1)
 * (the last pass takes every multiple of I × 5^k) at width w × 2^k, I the
 * current level's interval and w half the pen's first-level width.  Pass 0
 * hands the tiles' labels to the view's label tile grid.
 *
 * Threads: the thread drawing the views.
 */
#ifndef VIEW_TERRAIN_CTERRAINTILECACHE_H
#define VIEW_TERRAIN_CTERRAINTILECACHE_H

#include "sde/CMPtrList.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"
#include "view/terrain/CTerrainFile.h"

namespace sde {

class CMapView;
class CDspLayerStyle;

/* Contour passes drawn at most, whatever a header says (widths double
 * with each pass). */
constexpr int kMaxContourPasses = 8;

class CTerrainTileCache : public CMHeapObject {
 public:
  explicit CTerrainTileCache(CTerrainFile& file);
  ~CTerrainTileCache();
  CTerrainTileCache(const CTerrainTileCache&) = delete;
  CTerrainTileCache& operator=(const CTerrainTileCache&) = delete;

  /* 0 when the rectangle equals the stored one (nothing done); else the
   * levels are chosen for the scale index, the rectangle stored and the
   * missing tiles made: 1. */
  int Update(int scaleIndex, const ST_GEO_RECT& rect, const float* scales, int scaleCount);
  /* Keeps a tile only when not hidden, of its kind's current level and
   * overlapping the stored rectangle; hidden also zeroes the rectangle. */
  void Evict(int hidden);

  CContourTile* FindContourTile(int column, int row, int level) const;
  CReliefTile* FindReliefTile(int column, int row, int level) const;

  /* Relief tiles of the view's draw rectangle into the view's current
   * target; 1 (also with nothing to draw). */
  int DrawRelief(CMapView& view);
  /* Contour lines with the contour style's pen, their labels into the
   * view's label tile grid; 1. */
  int DrawContours(CMapView& view, const CDspLayerStyle& style);

  const ST_GEO_RECT& GetViewRect() const { return m_rect; }
  CTerrainFile& GetFile() const { return m_file; }
  const CMPtrList& ContourTiles() const { return m_contours; }
  const CMPtrList& ReliefTiles() const { return m_reliefs; }

  /* Which elevations pass k draws: e mod Ik = 0, and e mod Ik+1 ≠ 0
   * unless k is the last pass (Ik = interval × 5^k). */
  static bool InPass(int elevation, int interval, int pass, int passes);

 private:
  void LoadTiles();

  CTerrainFile& m_file;
  ST_GEO_RECT m_rect;
  CMPtrList m_contours;  // CContourTile*
  CMPtrList m_reliefs;   // CReliefTile*
};

}  // namespace sde

#endif  // VIEW_TERRAIN_CTERRAINTILECACHE_H
