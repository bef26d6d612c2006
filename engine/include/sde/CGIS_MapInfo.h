/*
 * CGIS_MapInfo.h — the description of one user map: id, name, extent,
 * layer number and breadth count.  Embedded in CGIS_GeoMap.
 *
 * Units: the extent in 1e-5 degree (default: the whole plane); the name is
 * UTF-16 in wchar_t.  Threads: no lock of its own.
 */
#ifndef SDE_CGIS_MAPINFO_H
#define SDE_CGIS_MAPINFO_H

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

class CGIS_MapInfo : public CMHeapObject {
 public:
  CGIS_MapInfo();
  virtual ~CGIS_MapInfo();
  CGIS_MapInfo(const CGIS_MapInfo&) = delete;
  CGIS_MapInfo& operator=(const CGIS_MapInfo&) = delete;

  int GetBreadthCount() const { return m_nBreadthCount; }
  void SetBreadthCount(int n) { m_nBreadthCount = n; }
  int GetLayerNum() const { return m_nLayerNum; }
  void SetLayerNum(int n) { m_nLayerNum = n; }
  int GetMapId() const { return m_nMapId; }
  void SetMapId(int id) { m_nMapId = id; }
  /* Owned copy; null clears. */
  wchar_t* GetMapName() const { return m_pMapName; }
  void SetMapName(const wchar_t* name);
  ST_GEO_RECT GetMapRect() const { return m_rtMap; }
  void SetMapRect(ST_GEO_RECT rect) { m_rtMap = rect; }

 private:
  int m_nBreadthCount;
  int m_nLayerNum;
  int m_nMapId;
  wchar_t* m_pMapName;
  ST_GEO_RECT m_rtMap;
};

}  // namespace sde

#endif  // SDE_CGIS_MAPINFO_H
