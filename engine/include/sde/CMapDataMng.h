/*
 * CMapDataMng.h — the map data manager (engine tool 5): finds the files of
 * the map data set, owns the loader container and the other managers of
 * map data, and hands them out.
 *
 * Two ways of finding the data files:
 *  - national map mode: the data-file path table (tool 8, CMapPathTable)
 *    built from the map folder and its dg.ini;
 *  - base-map mode: folder scans of M/basemap (the base row) and of the
 *    folder of every block map listed in M/basemap/data.f1.
 * CSDEControler::SetMapPath reads dg.ini into tool 8, runs
 * SearchMapDataInfo with the mode asked for and sets the offset-datum flag
 * when slot 5 ("data.a4") exists.  RefreshMapData rebuilds in the mode
 * SetMapPath chose (re-reading dg.ini in national mode) for the map-data
 * refresh.
 *
 * data.f1 (little-endian; the list is refused as a whole when any check
 * fails, and base-map mode then keeps the base row only):
 *
 *   0        u16 N data sets (at most kMaxBlockMaps), u16 L levels (3..8)
 *   4        L × {u16 unread, u16 breadth slots of the level}
 *   4 + 4L   N × 40-byte entries {u16 id = position, u16 unread,
 *            u32 level-record offset, char[32] folder name}
 *   (entry)  L × {u16 unread, i16 count C (negative: empty), u32 list offset}
 *   (list)   C × u32 breadth indices
 *
 * Level records lie in file order level L−1 .. 0 (row r = level 2 − r for
 * the three levels used); row 2 lists a set's level-0 breadths.  A folder
 * name must be a plain name inside the map folder (no separator, no "..").
 *
 * The terrain manager keeps the list of terrain files of the terrain
 * folder (SearchTerrainFile rescans it).
 *
 * Threads: SearchMapDataInfo and RefreshMapData run on the GUI thread
 * while no reader runs (the refresh first releases the loaders' files);
 * the path queries are plain reads from any thread afterwards.  Every
 * rebuild advances GetDataGeneration, by which loaders notice that what
 * they hold belongs to a replaced data set.
 */
#ifndef SDE_CMAPDATAMNG_H
#define SDE_CMAPDATAMNG_H

#include <atomic>

#include "sde/CMapDataSetPaths.h"
#include "sde/IGIS_MapContainer.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CSDEControler;
class CGIS_MapManager;
class CMDataLayerMng;
class CMShpDataMng;
class CMGridMng;
class CGIS_MapSetting;
class IGIS_BaseMap;
class CGIS_UserMap;
class CMapData_TerrainMng;

/* One block map (regional data set) of data.f1, in file order. */
struct ST_BLOCK_MAPINFO {
  int id;             // its position in data.f1
  char szFolder[32];  // NUL-terminated, relative to the map folder
  int nBreadthCount;  // entries of pBreadths
  int* pBreadths;     // level-0 breadth indices (engine heap)
  int bFolderExists;  // 1 when M/<folder> exists
};

/* One row of the breadth-level table: for each breadth slot of the level
 * the block map that owns it, or null. */
struct ST_BREADTH_LEVEL {
  int nSlots;
  ST_BLOCK_MAPINFO** pOwners;
};

class CMapDataMng : public IGIS_Tool {
 public:
  /* Most data sets a data.f1 may list (the refresh's list has room for
   * that many). */
  static const int kMaxBlockMaps = 98;
  static const int kMaxLevels = 8;

  explicit CMapDataMng(CSDEControler* controller);
  ~CMapDataMng() override;

  /* Rebuilds the tables: national != 0 selects national map mode (paths
   * from tool 8), else base-map mode from the controller's map folder. */
  void SearchMapDataInfo(int national);
  /* The map-data refresh: rebuilds in the mode the last SearchMapDataInfo
   * chose (base-map mode before any), re-reading M/dg.ini into tool 8 in
   * national mode. */
  void RefreshMapData();

  /* The path of a slot in the current mode, or null. */
  const char* GetMapPath(int slot) const;
  /* Row −1: the path table (national mode only); −2: the base row
   * (base-map mode only); 0..count−1: that block map's row when its folder
   * exists; else null. */
  const char* GetMapPath(int row, int slot) const;

  /* The owner of a level-0 breadth slot, or null. */
  ST_BLOCK_MAPINFO* GetBlockByBreadthId(int breadth) const;
  /* The owner of a breadth slot of level 0..2, or null. */
  ST_BLOCK_MAPINFO* GetBlockByBreadthId(int breadth, unsigned short level) const;

  /* Has the terrain manager rescan the folder. */
  void SearchTerrainFile(const char* folder);

  IGIS_MapContainer* GetMapContainer() const { return m_pContainer; }
  /* The facade of the display maps and their styles. */
  CGIS_MapSetting* GetMapSetting() const { return m_pSetting; }
  /* The maker of route features. */
  CGIS_UserMap* GetUserMap() const { return m_pUserMap; }
  CGIS_MapManager* GetMapManager() const { return m_pMapManager; }
  CMapDataSetPaths* GetDataSetPaths() const { return m_pPaths; }
  /* The list of terrain files. */
  CMapData_TerrainMng* GetTerrainMng() const { return m_pTerrain; }
  CMDataLayerMng* GetDataLayerMng() const { return m_pDataLayers; }
  /* Shapefiles as data layers. */
  CMShpDataMng* GetShpDataMng() const { return m_pShpData; }
  /* Grid files as data layers. */
  CMGridMng* GetGridDataMng() const { return m_pGridData; }

  ST_BLOCK_MAPINFO* GetBlockMapInfo() const { return m_pBlockMaps; }
  int GetBlockMapCount() const { return m_nBlockMaps; }
  int GetBreadthLevelCount() const { return m_nLevelRows; }
  int IsNationMapLoad() const { return m_bNational; }
  int IsBaseMapLoad() const { return m_bBaseMap; }
  /* Advanced by every rebuild of the tables. */
  unsigned GetDataGeneration() const { return m_nGeneration.load(std::memory_order_acquire); }

 private:
  void FreeTables();
  /* Checks the whole of data.f1 (in memory) and, when it is sound, makes
   * the block maps and the breadth-level table (owners not yet set);
   * false, with nothing made, when it is not. */
  bool ReadBlockMapList(const unsigned char* file, unsigned long size);
  /* Gives block map `map` the breadth slots of its level records that no
   * earlier block map with an existing folder holds. */
  void AssignOwners(const unsigned char* file, int map);

  CSDEControler* m_pControl;
  IGIS_MapContainer* m_pContainer;
  CGIS_MapManager* m_pMapManager;
  CMapDataSetPaths* m_pPaths;
  int m_bNational;
  int m_bBaseMap;
  int m_bChosenNational;
  ST_BLOCK_MAPINFO* m_pBlockMaps;
  int m_nBlockMaps;
  ST_BREADTH_LEVEL* m_pLevels;
  int m_nLevelRows;
  CMDataLayerMng* m_pDataLayers;
  CGIS_MapSetting* m_pSetting;
  CMShpDataMng* m_pShpData;
  CMGridMng* m_pGridData;
  std::atomic<unsigned> m_nGeneration;
  CGIS_UserMap* m_pUserMap;
  CMapData_TerrainMng* m_pTerrain;
};

/* Registers the map-data tools (5 and 8), the display-layer tools (tool
 * 6 and the style-file loader), the controller's map-data
 * binding and the engine module that releases the block and route pools
 * at shutdown.  Done when the engine library loads; tests that removed the
 * registrations call it again (calling it twice is harmless). */
void RegisterMapDataTools();
/* Removes those registrations again (tests that need an engine without map
 * data). */
void UnregisterMapDataTools();

}  // namespace sde

#endif  // SDE_CMAPDATAMNG_H
