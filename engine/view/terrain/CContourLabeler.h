/*
 * CContourLabeler.h — where the elevation labels of one contour tile go,
 * and the label item the label tile grid draws for each.
 *
 * Positions are chosen in map units, per tile, from the tile's lines: a
 * line gets a label in the middle of the longest segment of every run of
 * about 80 pixels (|dx| + |dy| from the run's start), when a box of about
 * ±150 pixels around it is free of the same line's labels and a box of
 * about ±50 pixels is free of every label of the tile.  Occupancy is kept
 * in two 128 × 128 cell grids over the tile.  Angles are whole degrees in
 * 0–90 or 270–359 (upright text).  Labels are recomputed only when the
 * data, the line count, the scale or the view rectangle change.
 *
 * Threads: the thread drawing the views.
 */
#ifndef VIEW_TERRAIN_CCONTOURLABELER_H
#define VIEW_TERRAIN_CCONTOURLABELER_H

#include <cstdint>

#include "sde/CMString.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"
#include "view/labels2/CMLabelTileGrid.h"

namespace sde {

struct ST_CONTOUR_LABEL {
  int16_t elevation;  // metres
  int16_t angle;      // whole degrees
  int32_t x;          // anchor, map units
  int32_t y;
};

class CContourLabeler : public CMHeapObject {
 public:
  static constexpr int kGridCells = 128;
  /* The label array grows by this many entries. */
  static constexpr int kGrowBy = 10240;

  CContourLabeler();
  ~CContourLabeler();
  CContourLabeler(const CContourLabeler&) = delete;
  CContourLabeler& operator=(const CContourLabeler&) = delete;

  /* Takes the tile's rectangle and the cache's view rectangle, noting
   * whether the view rectangle changed since the last set-up. */
  void Setup(const ST_GEO_RECT& viewRect, const ST_GEO_RECT& tileRect);
  /* Keeps the labels when data, count and scale index are those of the
   * last computation and the view did not change; else places them anew.
   * scaleValue: map units per pixel at that scale index.  Returns 1. */
  int Update(const unsigned char* data, int lineCount, int scaleIndex, double scaleValue);
  /* Places the labels of a checked contour data block.  Returns 1. */
  int Place(const unsigned char* data, int lineCount, double scaleValue);
  /* Appends a label; dropped when the array cannot grow. */
  void Push(int elevation, int angle, int x, int y);
  /* Tests a box (map units) against a grid and marks it: 1 when it was
   * free (its cells are now taken), 0 when any cell was taken or the box
   * misses the tile. */
  int MarkLineGrid(const ST_GEO_RECT& box) { return Mark(m_lineGrid, box); }
  int MarkTileGrid(const ST_GEO_RECT& box) { return Mark(m_tileGrid, box); }

  int GetCount() const { return m_count; }
  const ST_CONTOUR_LABEL& GetLabel(int i) const { return m_labels[i]; }
  /* How many times the labels were placed (recomputations). */
  int GetPlaceCount() const { return m_placeCount; }

 private:
  int Mark(unsigned char*& grid, const ST_GEO_RECT& box);
  void FreeGrids();

  ST_CONTOUR_LABEL* m_labels;
  int m_count;
  int m_capacity;
  const unsigned char* m_data;
  int m_lineCount;
  int m_scaleIndex;
  int m_placeCount;
  unsigned char* m_lineGrid;  // kGridCells² bytes, row-major from the tile's bottom
  unsigned char* m_tileGrid;
  ST_GEO_RECT m_tileRect;
  ST_GEO_RECT m_viewRect;
  int m_viewChanged;
  int m_scaleX;  // 16.16 cells per map unit
  int m_scaleY;
};

/* One elevation label of the label tile grid: the text centred on its
 * anchor, turned by its angle less the map's, kept upright. */
class CContourLabelItem : public ILabelItem, public CMHeapObject {
 public:
  CContourLabelItem(const CMString& text, int x, int y, const ST_GEO_FONT& font, int angle);
  int CanDraw() override { return 1; }
  void Draw(tagUIDRAW* target, int mapAngle) override;
  /* The angle the text is drawn at for a map angle. */
  static int DrawAngle(int angle, int mapAngle);

  const CMString& GetText() const { return m_text; }
  int GetX() const { return m_x; }
  int GetY() const { return m_y; }
  int GetAngle() const { return m_angle; }

 private:
  CMString m_text;
  int m_x;
  int m_y;
  ST_GEO_FONT m_font;
  int m_angle;
};

/* The factory the label tile grid makes contour label items with. */
ILabelItem* NewContourLabelItem(const CMString& text, int x, int y, int angle, const ST_GEO_FONT& font);

}  // namespace sde

#endif  // VIEW_TERRAIN_CCONTOURLABELER_H
