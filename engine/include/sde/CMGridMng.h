/*
 * CMGridMng.h — raster tiles of grid files shown as a data layer.  The grid
 * data manager (a CMDataLoader) reads a grid file's header and level table,
 * picks the level for the map's scale, reads the tiles of a map rectangle,
 * decodes PVRTC and ETC1 textures, converts every tile to 24-bit pixels and
 * puts one grid feature (CMFeaGrid, kind 14) per tile into block 0 of its
 * layer, keeping converted tiles in a cache.  CMGridMng makes such layers
 * from a file or from every file of a folder; a member of the map-data
 * tool (CMapDataMng::GetGridDataMng).  Part of the engine's exported
 * interface; the program does not call it.
 *
 * Grid file: a 48-byte header (+12 flags, bit 1 required; +13 level count
 * n; +14 highest level; +15 lowest level; +17 compressed; +18 raw pixel
 * format 0 4444, 1 5551, 2 565, 3 24-bit; +24, +26 tile width and height),
 * n level entries of 24 bytes at 48 (level byte, highest column, highest
 * row, lowest column, lowest row, tile-table offset), and per level a tile
 * table of {u32 offset, u32 size} by row from the lowest row.  At level L a
 * tile spans 180 / 2^L degrees; columns count from −180°, rows from −90°.
 *
 * Units: map rectangles in 1e-5 degree; pixels 3 bytes in the drawing
 * buffer's order (B, G, R); transparent 0xD0, 0xF0, 0xF0.
 * Threads: no lock; loads on the drawing path.
 */
#ifndef SDE_CMGRIDMNG_H
#define SDE_CMGRIDMNG_H

#include <cstdint>
#include <vector>

#include "sde/CMDataLayer.h"
#include "sde/CMDataLoader.h"
#include "sde/CMFile.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

class CGIS_LoadForViewConfig;
class CMapDataMng;

struct TextureLevelIndex {
  uint8_t level;
  uint32_t maxColumn;
  uint32_t maxRow;
  uint32_t minColumn;
  uint32_t minRow;
  uint32_t tableOffset;
};

class CMGridDataMng : public CMDataLoader {
 public:
  /* Cached tiles kept before replacement starts. */
  static const int kCacheTiles = 20;

  /* scales: where the style file's scale table comes from (null: scale 0,
   * so the finest level is always taken). */
  explicit CMGridDataMng(CGIS_LoadForViewConfig* scales = nullptr);
  ~CMGridDataMng() override;

  /* Opens the file and reads its header and level table; 1, or 0 (no file
   * kept) for a missing path, a file that cannot be opened, a header
   * without flag bit 1, no levels, zero tile sides, or level entries or
   * tile tables outside the file.  A second call closes the first file. */
  int SetFilePath(const char* path);
  void SetGridLayer(CMDataLayer* layer) { m_pLayer = layer; }
  int GetFeaType() const { return MFEA_GRID; }

  /* Loads the tiles of rect at the level chosen for scale level `level`;
   * 1, or 0 without a file or layer or when memory runs out. */
  int Load(ST_GEO_RECT rect, int level) override;
  /* Deletes the layer's grid features and every cached tile; 1. */
  int UnLoad() override;

  /* The grid level for a scale value s (map units per pixel): the finest
   * level whose 36000000 / 2^L / tile width is at least s, else the
   * lowest. */
  int CalcLevel(float scale) const;
  /* The scale value the style file's table gives for a scale level: entry
   * `level` (0-based), the last entry past the end. */
  float ScaleFor(int level) const;

  const uint8_t* GetHeader() const { return m_header; }
  int GetCacheCount() const { return static_cast<int>(m_cache.size()); }
  CMFeaGrid* GetCached(int i) const { return m_cache[i]; }

 private:
  struct Tile {
    int level;
    uint32_t column, row;
  };
  void Close();
  /* The converted 24-bit pixels of a tile, or null when it is absent. */
  unsigned char* ReadTile(const TextureLevelIndex& entry, uint32_t column, uint32_t row, bool& noMemory);
  bool AddCopy(const CMFeaGrid* tile);

  CMFile* m_pFile;
  uint8_t m_header[48];
  TextureLevelIndex* m_pLevels;
  int m_nLevels;
  std::vector<CMFeaGrid*> m_cache;
  CMDataLayer* m_pLayer;
  CGIS_LoadForViewConfig* m_pScales;
  unsigned long m_nFileLength;
};

class CMGridMng : public CMHeapObject {
 public:
  /* owner: the map-data tool whose data-layer manager receives the layers
   * and whose style file gives the scales (null: the controller's). */
  explicit CMGridMng(CMapDataMng* owner = nullptr) : m_pOwner(owner) {}
  /* A new layer "grid_file" over the grid file, or null. */
  CMDataLayer* importFile(char* path);
  /* importFile for every entry of the folder; 1. */
  int importFolder(char* folder);

 private:
  CMapDataMng* Owner() const;
  CMapDataMng* m_pOwner;
};

}  // namespace sde

#endif  // SDE_CMGRIDMNG_H
