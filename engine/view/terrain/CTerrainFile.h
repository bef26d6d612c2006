/*
 * CTerrainFile.h — one opened terrain file (".mimg", layout in
 * TerrainFormat.h): its header and level tables, the tile grid of the
 * current levels, tile indexes and tile data; and the two kinds of tile
 * it makes.
 *
 * Everything taken from the file is checked before use: level tables,
 * tile indexes and data blocks must lie inside the file; a level whose
 * tile width or height is not a positive finite number, whose grid is
 * empty or whose index does not fit is unusable and never chosen; a
 * contour block's line headers and points must lie inside the block.  A
 * tile that fails these checks is left out; the rest of the file is still
 * drawn.
 *
 * Levels are chosen from each file's own relief thresholds, so files of
 * different resolutions each get the level that suits them.
 *
 * Threads: one thread at a time (the thread drawing the views).
 */
#ifndef VIEW_TERRAIN_CTERRAINFILE_H
#define VIEW_TERRAIN_CTERRAINFILE_H

#include <cstdint>
#include <cstdio>

#include "fonts/tagUIDRAW.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

struct ST_CONTOUR_LEVEL {
  int columns;
  int rows;
  double tileWidth;   // map units
  double tileHeight;  // map units
  int interval;       // metres, the finest interval drawn at this level
  uint32_t indexOffset;
  int usable;         // 0 when the checks refused the level
};

struct ST_RELIEF_LEVEL {
  int columns;
  int rows;
  int imageWidth;   // pixels
  int imageHeight;  // pixels
  double tileWidth;
  double tileHeight;
  uint32_t indexOffset;
  int usable;
};

/* A contour tile index entry. */
struct ST_CONTOUR_INDEX {
  uint32_t dataOffset;  // 0 = no tile
  uint32_t dataSize;
  int lineCount;
};

/* One contour line of a loaded tile; its points are read with Point. */
struct ST_CONTOUR_LINE {
  int elevation;  // metres
  int pointCount;
  const unsigned char* points;
};

class CTerrainFile;
class CTerrainTileCache;
class CContourLabeler;

/* Relief levels a file may have thresholds for. */
constexpr int kMaxReliefThresholds = 10;
/* Contour level i suits scale values below kContourScaleLimits[i]. */
constexpr double kContourScaleLimits[3] = {6.1, 40.1, 240.1};

/* A contour tile: its index entry and, once read, its data block. */
class CContourTile : public CMHeapObject {
 public:
  CContourTile(int level, int column, int row, const ST_GEO_RECT& rect, const ST_CONTOUR_INDEX& entry);
  ~CContourTile();
  CContourTile(const CContourTile&) = delete;
  CContourTile& operator=(const CContourTile&) = delete;

  int GetLevel() const { return m_level; }
  int GetColumn() const { return m_column; }
  int GetRow() const { return m_row; }
  const ST_GEO_RECT& GetRect() const { return m_rect; }
  const ST_CONTOUR_INDEX& GetEntry() const { return m_entry; }
  int IsLoaded() const { return m_loaded; }
  /* 1 when the block was read and found damaged; it is not read again. */
  int IsDamaged() const { return m_damaged; }
  const unsigned char* GetData() const { return m_data; }

  /* Reads the block on first use and brings the labels up to date for the
   * cache's view and the file's scale; 1 when the data is there. */
  int Prepare(CTerrainFile& file, CTerrainTileCache& cache);
  /* The tile's labels; null when their memory could not be had. */
  CContourLabeler* GetLabeler() const { return m_labeler; }

  /* Lines of the loaded block (0 before loading). */
  int GetLineCount() const { return m_loaded ? m_entry.lineCount : 0; }
  /* Line i of the loaded block; false for an index out of range. */
  bool GetLine(int i, ST_CONTOUR_LINE& line) const;
  static ST_GEO_PTXY Point(const ST_CONTOUR_LINE& line, int k);

 private:
  friend class CTerrainFile;
  int m_level;
  int m_column;
  int m_row;
  ST_GEO_RECT m_rect;
  ST_CONTOUR_INDEX m_entry;
  unsigned char* m_data;  // engine heap
  uint32_t m_capacity;
  int m_loaded;
  int m_damaged;
  CContourLabeler* m_labeler;
};

/* A relief tile: a 24-bit image, top row first in memory. */
class CReliefTile : public CMHeapObject {
 public:
  CReliefTile(int level, int column, int row, const ST_GEO_RECT& rect, uint32_t dataOffset, int width,
              int height);
  ~CReliefTile();
  CReliefTile(const CReliefTile&) = delete;
  CReliefTile& operator=(const CReliefTile&) = delete;

  /* Reads the pixels on first use; 1 when they are in memory.  A tile
   * whose memory cannot be had or whose block cannot be read is disabled
   * (data offset 0) and never tried again. */
  int Load(CTerrainFile& file);

  int GetLevel() const { return m_level; }
  int GetColumn() const { return m_column; }
  int GetRow() const { return m_row; }
  const ST_GEO_RECT& GetRect() const { return m_rect; }
  uint32_t GetDataOffset() const { return m_dataOffset; }
  int IsLoaded() const { return m_loaded; }
  const tagUIDRAW& GetImage() const { return m_image; }
  /* The part `visible` of the tile's rectangle as a rectangle of its image,
   * 16.16 fixed point: x0, y0, x1, y1 (y from the image's top). */
  void SourceRect(const ST_GEO_RECT& visible, int32_t out[4]) const;

 private:
  friend class CTerrainFile;
  void FreePixels();
  int m_loaded;
  uint32_t m_dataOffset;
  int m_level;
  int m_column;
  int m_row;
  int m_width;
  int m_height;
  tagUIDRAW m_image;
  ST_GEO_RECT m_rect;
};

class CTerrainFile : public CMHeapObject {
 public:
  CTerrainFile();
  virtual ~CTerrainFile();
  CTerrainFile(const CTerrainFile&) = delete;
  CTerrainFile& operator=(const CTerrainFile&) = delete;

  /* Opens the file and reads header and level tables; 1, or 0 with
   * `error` set to EN_ERR_NONAME, EN_ERR_FILE, EN_ERR_MEMORY or
   * EN_ERR_FILETAG (EN_ERR_NONE for a short, damaged or misplaced table).
   * An open file is closed first. */
  int Open(const char* path, EnSysErrorCode& error);
  void Close();
  int IsOpen() const { return m_stream != nullptr; }
  /* Opens the file and gives it its tile cache; 1 when both succeeded.  A
   * file that fails keeps neither and takes no part in loading or
   * drawing. */
  int Attach(const char* path);
  CTerrainTileCache* GetCache() const { return m_cache; }

  int GetVisible() const { return m_visible; }
  void SetVisible(int visible) { m_visible = visible; }
  int GetZValue() const { return m_zValue; }
  void SetZValue(int zValue) { m_zValue = zValue; }

  /* The extent from the header (all zero while closed). */
  ST_GEO_RECT GetExtent() const;
  /* The level counts of the header, as written. */
  int GetHeaderContourLevels() const;
  int GetHeaderReliefLevels() const;
  /* Levels read from the tables (0 when a table is absent). */
  int GetContourLevelCount() const { return m_nContourLevels; }
  int GetReliefLevelCount() const { return m_nReliefLevels; }
  /* Level records; null for an index out of range. */
  const ST_CONTOUR_LEVEL* GetContourLevel(int level) const;
  const ST_RELIEF_LEVEL* GetReliefLevel(int level) const;

  /* Chooses the levels for scale table[scaleIndex] (the index clamped to
   * the table) and remembers the index and the value: contour level i for
   * a value below kContourScaleLimits[i]; relief level j for a value below
   * this file's threshold j (tile width / image width, its own map units
   * per pixel), level 0 only while the value two scale levels coarser is
   * not below threshold 0.  No table: no level. */
  void SelectLevels(int scaleIndex, const float* table, int count);
  int GetScaleIndex() const { return m_scaleIndex; }
  double GetScaleValue() const { return m_scaleValue; }
  /* Threshold of relief level j (0 for none). */
  double GetReliefThreshold(int level) const;

  /* Chooses the current levels; an unusable or absent level counts as −1. */
  void SetCurrentLevels(int contourLevel, int reliefLevel);
  int GetContourLevelIndex() const { return m_curContour; }
  int GetReliefLevelIndex() const { return m_curRelief; }
  int HasLevel() const { return m_curContour >= 0 || m_curRelief >= 0; }

  /* Map rectangles of tiles of the current levels (all zero without one). */
  ST_GEO_RECT ContourTileRect(int column, int row) const;
  ST_GEO_RECT ReliefTileRect(int column, int row) const;

  /* Index entries of the current levels: the data offset, 0 for no tile,
   * a tile outside the grid or an entry whose block lies outside the file. */
  uint32_t ReadContourIndex(int column, int row, ST_CONTOUR_INDEX& entry);
  uint32_t ReadReliefIndex(int column, int row);

  /* Reads a contour tile's data block and checks its lines; 1 when it is
   * loaded.  0 when the file is closed, memory cannot be had or the read
   * fails; a damaged block marks the tile so that it is not read again. */
  int ReadContourData(CContourTile& tile);
  /* Reads a relief tile's pixel block into its image (allocated by the
   * caller) and turns it top row first; 1, or 0 after a failed seek or a
   * short read. */
  int ReadReliefPixels(CReliefTile& tile, uint32_t dataOffset);

  /* New tiles of the current levels, or null (no level, no memory; for a
   * contour tile also no data). */
  CContourTile* NewContourTile(int column, int row);
  CReliefTile* NewReliefTile(int column, int row);

 private:
  void FreeTables();
  /* Reads `count` level records at `offset` into a new engine-heap block;
   * null when they do not lie inside the file or cannot be read. */
  unsigned char* ReadLevelTable(uint32_t offset, int count, EnSysErrorCode& error);
  bool ReadAt(uint64_t offset, void* buffer, size_t length);

  FILE* m_stream;
  uint64_t m_fileSize;
  CTerrainTileCache* m_cache;
  int m_scaleIndex;
  double m_scaleValue;
  double m_thresholds[kMaxReliefThresholds];
  int m_visible;
  int m_zValue;
  unsigned char* m_header;  // engine heap, 48 bytes
  ST_CONTOUR_LEVEL* m_contourLevels;
  int m_nContourLevels;
  int m_curContour;
  ST_RELIEF_LEVEL* m_reliefLevels;
  int m_nReliefLevels;
  int m_curRelief;
};

}  // namespace sde

#endif  // VIEW_TERRAIN_CTERRAINFILE_H
