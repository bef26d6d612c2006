/*
 * CMapData_TerrainMng.h — the engine's list of terrain files (".mimg"), owned
 * by the map data manager and filled from the terrain folder.
 *
 * A file is listed when its name contains ".mimg" (case-sensitive, so
 * "a.mimg.bak" is listed and "A.MIMG" is not) and its first four bytes read
 * "COND"; nothing else of the file is read here.  Records keep the order
 * they were added in; a new record gets the largest id of the list plus
 * one (1 for an empty list), so ids of deleted records at the end come
 * back.
 *
 * Threads: every operation takes the manager's lock.  Readers get copies
 * (GetTerrainInfo, GetTerrainPath), so a rescan on one thread never frees
 * what another thread is reading.
 */
#ifndef SDE_CMAPDATA_TERRAINMNG_H
#define SDE_CMAPDATA_TERRAINMNG_H

#include <mutex>
#include <string>
#include <vector>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

/* One terrain file of the list. */
struct tagMapDataTerrain {
  char name[64];       // file name without folder, NUL-terminated, cut to 63 bytes
  int visible;         // 1 when added
  int zValue;          // drawing order among the view's layers; −1 when added
  ST_GEO_RECT extent;  // from the file's header
  int id;
};

class CMapData_TerrainMng : public CMHeapObject {
 public:
  CMapData_TerrainMng();
  ~CMapData_TerrainMng();
  CMapData_TerrainMng(const CMapData_TerrainMng&) = delete;
  CMapData_TerrainMng& operator=(const CMapData_TerrainMng&) = delete;

  /* The folder of the last successful rescan (code page 936); 0 and an
   * empty string when there is none. */
  int GetTerrainPath(std::string& folder) const;
  /* Rescans a folder: the list is replaced by the terrain files found in
   * it, in listing order.  1 when the folder could be listed; 0 for a null
   * folder (list and folder stay) or one that cannot be listed (the list is
   * then empty). */
  int RefreshData(const char* folder);
  /* Checks one file by its full path and appends it; its new id, or −1. */
  int SetTerrainFile(const char* path);

  /* Setters and removal act on the first record with the id; an unknown id
   * changes nothing. */
  void SetTerrainFileVisible(int id, int visible);
  void SetTerrainFileZValue(int id, int zValue);
  void DeleteTerrainFile(int id);

  /* A copy of the list; returns 1. */
  int GetTerrainInfo(std::vector<tagMapDataTerrain>& records) const;
  int GetTerrainCount() const;
  /* Record `index` (0-based) copied into `out`; 0 for an index out of range. */
  int GetTerrainAt(int index, tagMapDataTerrain& out) const;
  /* Sets the visible flag of record `index`; 0 for an index out of range. */
  int SetTerrainVisibleAt(int index, int visible);
  /* The index of the first record named exactly `name`, or −1. */
  int FindTerrainByName(const char* name) const;

 private:
  /* Checks the file at `path` and appends a record named `name`; the new
   * id or −1.  Called under the lock. */
  int AddChecked(const std::string& path, const char* name);
  /* AddChecked for a name inside the stored folder; 1 or 0. */
  int AddTerrainData(const char* name);
  int GetMaxId() const;

  mutable std::mutex m_lock;
  std::vector<tagMapDataTerrain> m_records;
  std::string m_folder;
  bool m_hasFolder;
};

}  // namespace sde

#endif  // SDE_CMAPDATA_TERRAINMNG_H
