/*
 * CGIS_MapManager.cpp — the owned user maps of the process.
 */
#include "sde/CGIS_MapManager.h"

namespace sde {

// Owns the user maps in a pointer list and finds them by the id kept in each map's own info
// record. CreateMap does not check whether an id is in use; lookup and deletion take the first
// match, so a newer duplicate stays hidden until the older map is deleted. GetFirstMap sets the
// cursor that GetNextMap advances.
CGIS_MapManager::CGIS_MapManager() : m_list(10), m_posCursor(nullptr) {}

CGIS_MapManager::~CGIS_MapManager() { DeleteAllMap(); }

CGIS_GeoMap* CGIS_MapManager::CreateMap(int id) {
  CGIS_GeoMap* map = new CGIS_GeoMap;
  if (!map) return nullptr;
  map->GetMapInfo()->SetMapId(id);
  if (!m_list.AddTail(map)) {
    delete map;
    return nullptr;
  }
  return map;
}

CGIS_GeoMap* CGIS_MapManager::GetMap(int id) const {
  for (MPOSITION pos = m_list.GetHeadPosition(); pos;) {
    CGIS_GeoMap* map = static_cast<CGIS_GeoMap*>(m_list.GetNext(pos));
    if (map->GetMapInfo()->GetMapId() == id) return map;
  }
  return nullptr;
}

void CGIS_MapManager::DeleteMap(int id) {
  for (MPOSITION pos = m_list.GetHeadPosition(); pos;) {
    MPOSITION at = pos;
    CGIS_GeoMap* map = static_cast<CGIS_GeoMap*>(m_list.GetNext(pos));
    if (map->GetMapInfo()->GetMapId() == id) {
      // With maps 1, 2, 3 and map 1 just returned, the cursor stands on 2; deleting 2 moves it to
      // 3.
      if (m_posCursor == at) m_posCursor = pos;  // keep an iteration valid
      m_list.RemoveAt(at);
      delete map;
      return;
    }
  }
}

void CGIS_MapManager::DeleteAllMap() {
  while (!m_list.IsEmpty()) delete static_cast<CGIS_GeoMap*>(m_list.RemoveHead());
  m_posCursor = nullptr;
}

CGIS_GeoMap* CGIS_MapManager::GetFirstMap() {
  m_posCursor = m_list.GetHeadPosition();
  return m_posCursor ? static_cast<CGIS_GeoMap*>(m_list.GetNext(m_posCursor)) : nullptr;
}

CGIS_GeoMap* CGIS_MapManager::GetNextMap() {
  return m_posCursor ? static_cast<CGIS_GeoMap*>(m_list.GetNext(m_posCursor)) : nullptr;
}

}  // namespace sde
