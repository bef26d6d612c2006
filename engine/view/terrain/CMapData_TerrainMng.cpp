/*
 * CMapData_TerrainMng.cpp — see sde/CMapData_TerrainMng.h.
 */
#include "sde/CMapData_TerrainMng.h"

#include <cstring>

#include "view/terrain/TerrainFormat.h"
#include "sde/MFileSys.h"

namespace sde {

namespace {

/* The part of a path after its last separator. */
const char* FileNamePart(const char* path) {
  const char* name = path;
  // Both separators count, so "a/b\c.mimg" gives "c.mimg". A path without a separator is returned
  // whole, and one that ends in a separator gives an empty name. The result points into the
  // caller's string.
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  return name;
}

}  // namespace

CMapData_TerrainMng::CMapData_TerrainMng() : m_hasFolder(false) {}

CMapData_TerrainMng::~CMapData_TerrainMng() = default;

int CMapData_TerrainMng::GetTerrainPath(std::string& folder) const {
  std::lock_guard<std::mutex> hold(m_lock);
  // The output is overwritten even when no folder was set: it is then emptied and 0 returned.
  folder = m_hasFolder ? m_folder : std::string();
  return m_hasFolder ? 1 : 0;
}

int CMapData_TerrainMng::RefreshData(const char* folder) {
  if (!folder) return 0;
  std::lock_guard<std::mutex> hold(m_lock);
  // The list is rebuilt from nothing, so visibility and z values set earlier are lost and ids
  // start again at 1.
  m_records.clear();
  m_folder = folder;
  m_hasFolder = true;
  MFINDDATA state;
  const int found = MFindFirst(m_folder.c_str(), &state);
  if (found) {
    do {
      // AddTerrainData takes no lock of its own: m_lock is already held here, and a std::mutex
      // must not be locked twice by one thread.
      AddTerrainData(state.szName);
    } while (MFindNext(&state));
  }
  MFindClose(&state);
  return found || MFileExists(m_folder.c_str()) ? 1 : 0;
}

int CMapData_TerrainMng::SetTerrainFile(const char* path) {
  if (!path) return -1;
  std::lock_guard<std::mutex> hold(m_lock);
  return AddChecked(path, FileNamePart(path));
}

int CMapData_TerrainMng::AddTerrainData(const char* name) {
  if (!name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
  return AddChecked(m_folder + "/" + name, name) > 0 ? 1 : 0;
}

int CMapData_TerrainMng::AddChecked(const std::string& path, const char* name) {
  // The extension is tested first, so that a folder's other files are not opened just to look at
  // their header.
  if (!std::strstr(path.c_str(), kTerrainExtension)) return -1;
  unsigned char header[kTerrainHeaderSize];
  if (!ReadTerrainHeader(path.c_str(), header)) return -1;
  tagMapDataTerrain record;
  std::memset(&record, 0, sizeof record);
  // The record was zeroed and one byte is held back, so the name stays terminated. A longer name
  // is cut, and FindTerrainByName then matches only the cut form.
  std::strncpy(record.name, name, sizeof record.name - 1);
  record.visible = 1;
  record.zValue = -1;
  record.extent = TerrainHeaderExtent(header);
  // One above the largest id present: after 1, 2 and 5 comes 6. Once the record with the highest
  // id is deleted, its id is given out again.
  record.id = GetMaxId() + 1;
  m_records.push_back(record);
  return record.id;
}

// The caller must hold m_lock.
int CMapData_TerrainMng::GetMaxId() const {
  int top = 0;
  for (const tagMapDataTerrain& r : m_records)
    if (r.id > top) top = r.id;
  return top;
}

void CMapData_TerrainMng::SetTerrainFileVisible(int id, int visible) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (tagMapDataTerrain& r : m_records)
    if (r.id == id) {
      r.visible = visible;
      return;
    }
}

void CMapData_TerrainMng::SetTerrainFileZValue(int id, int zValue) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (tagMapDataTerrain& r : m_records)
    if (r.id == id) {
      r.zValue = zValue;
      return;
    }
}

void CMapData_TerrainMng::DeleteTerrainFile(int id) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (auto it = m_records.begin(); it != m_records.end(); ++it)
    if (it->id == id) {
      // Erasing invalidates the iterator, so the loop must end here.
      m_records.erase(it);
      return;
    }
}

int CMapData_TerrainMng::GetTerrainInfo(std::vector<tagMapDataTerrain>& records) const {
  std::lock_guard<std::mutex> hold(m_lock);
  records = m_records;
  return 1;
}

int CMapData_TerrainMng::GetTerrainCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return static_cast<int>(m_records.size());
}

// An index is a position in the list and shifts when an earlier record is deleted; an id does not.
int CMapData_TerrainMng::GetTerrainAt(int index, tagMapDataTerrain& out) const {
  std::lock_guard<std::mutex> hold(m_lock);
  if (index < 0 || index >= static_cast<int>(m_records.size())) return 0;
  out = m_records[index];
  return 1;
}

int CMapData_TerrainMng::SetTerrainVisibleAt(int index, int visible) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (index < 0 || index >= static_cast<int>(m_records.size())) return 0;
  m_records[index].visible = visible;
  return 1;
}

int CMapData_TerrainMng::FindTerrainByName(const char* name) const {
  if (!name) return -1;
  std::lock_guard<std::mutex> hold(m_lock);
  for (size_t i = 0; i < m_records.size(); ++i)
    if (std::strcmp(m_records[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace sde
