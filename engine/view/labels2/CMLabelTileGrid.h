/*
 * CMLabelTileGrid.h — buckets of contour-line labels by 128 × 128-pixel
 * tile of the view's buffer, drawn after the base layers of a full redraw.
 * The terrain drawing decides where its labels go and adds them; the grid
 * only keeps them by tile and draws those whose item says it may.
 *
 *   tiles are column-major: tile (i, j) covers x 128i .. 128i + 128 and
 *   y 128j .. 128j + 128; a point left of or above the grid falls into
 *   column or row 0, a point past the last into the last
 *
 * Items (ILabelItem) are owned by their tile and deleted by ClearAll,
 * Resize and the destructor.
 *
 * Threads: the thread that draws the view, under the view's mutex; DrawAll
 * draws under the process-wide font lock.
 */
#ifndef VIEW_LABELS2_CMLABELTILEGRID_H
#define VIEW_LABELS2_CMLABELTILEGRID_H

#include <agg_array.h>

#include <climits>
#include <vector>

#include "fonts/tagUIDRAW.h"
#include "sde/CMString.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"

namespace sde {

/* A label the tile grid keeps and draws. */
class ILabelItem {
 public:
  virtual ~ILabelItem() {}
  /* Nonzero when the item is to be drawn this frame. */
  virtual int CanDraw() = 0;
  /* Draws into target; mapAngle: the map rotation in whole degrees. */
  virtual void Draw(tagUIDRAW* target, int mapAngle) = 0;
};

/* Makes the item of a contour label: text, view pixel, angle in degrees,
 * font; null when it cannot be made. */
typedef ILabelItem* (*PFN_CONTOUR_LABEL_ITEM)(const CMString& text, int x, int y, int angle,
                                              const ST_GEO_FONT& font);

class CMLabelTile {
 public:
  typedef agg::pod_bvector<ILabelItem*, 6> ItemArray;  // blocks of 64

  CMLabelTile() { Empty(); }
  ~CMLabelTile() { DeleteItems(); }
  CMLabelTile(const CMLabelTile&) = delete;
  CMLabelTile& operator=(const CMLabelTile&) = delete;

  /* Deletes every item and empties both arrays and the bounding box. */
  void DeleteItems();
  void Add(ILabelItem* item, int x, int y, int halfSide);

  ItemArray m_items;
  /* Kept for the terrain drawing's own use; emptied with the items. */
  ItemArray m_second;
  tagRECT_I m_rect = {0, 0, 0, 0};
  /* Bounding box of the items (empty: minimum INT_MAX, maximum
   * INT_MIN + 1). */
  tagRECT_I m_box = {0, 0, 0, 0};

 private:
  void Empty() { m_box = {INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1}; }
};

class CMLabelTileGrid : public CMHeapObject {
 public:
  static constexpr int kTile = 128;

  CMLabelTileGrid() {}
  ~CMLabelTileGrid() { FreeTiles(); }
  CMLabelTileGrid(const CMLabelTileGrid&) = delete;
  CMLabelTileGrid& operator=(const CMLabelTileGrid&) = delete;

  /* Rebuilds the tiles for a buffer of width × height pixels (nothing for
   * an unchanged size); every item is deleted. */
  void Resize(int width, int height);
  void ClearAll();
  /* Every item whose CanDraw is nonzero, tile by tile, under the font
   * lock. */
  void DrawAll(tagUIDRAW* target, int mapAngle);
  /* Formats the elevation (16 bits, signed) as "<n>m" and adds the item the
   * registered factory makes at pixel (x, y); 0 when there is no tile or
   * no factory, or the factory made nothing. */
  int AddContourLabel(int x, int y, const ST_GEO_FONT& font, int elevation, int angle);
  /* Adds an item at pixel (x, y), its tile's box grown by halfSide around
   * the point; the grid takes the item (deleted at once when there is no
   * tile).  0 then, else 1. */
  int AddItem(int x, int y, ILabelItem* item, int halfSide);
  /* The tile holding pixel (x, y), clamped to the grid; null without
   * tiles. */
  CMLabelTile* GetTile(int x, int y);

  int GetColumns() const { return m_nCols; }
  int GetRows() const { return m_nRows; }
  /* The item factory of contour labels, set by the terrain drawing. */
  static void SetContourItemFactory(PFN_CONTOUR_LABEL_ITEM factory);

 private:
  void FreeTiles();

  int m_nCols = 0, m_nRows = 0;
  int m_nWidth = -1, m_nHeight = -1;
  std::vector<CMLabelTile*> m_tiles;  // column-major: column * rows + row
};

}  // namespace sde

#endif  // VIEW_LABELS2_CMLABELTILEGRID_H
