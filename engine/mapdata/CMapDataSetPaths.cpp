/*
 * CMapDataSetPaths.cpp — see sde/CMapDataSetPaths.h.
 */
#include "sde/CMapDataSetPaths.h"

#include "foundation/io/EnginePath.h"
#include "mapdata/MapDataUtil.h"
#include "sde/MFileSys.h"

namespace sde {

// Keeps the file paths of several map data sets as a table of slots, with one base row inside the
// object and further rows in a heap block. ScanFolder and GetPath both find a row through Row, and
// SetRowCount must create the further rows before they can be filled. The strings are engine-heap
// copies owned by this object.
CMapDataSetPaths::CMapDataSetPaths() : m_pBase(), m_pRows(nullptr), m_nRows(0) {}

CMapDataSetPaths::~CMapDataSetPaths() {
  ReleaseBase();
  ReleaseRows();
}

char** CMapDataSetPaths::Row(int row) const {
  if (row == kBaseRow) return const_cast<char**>(m_pBase);
  if (row >= 0 && row < m_nRows && m_pRows) return m_pRows + static_cast<size_t>(row) * kMapDataSlots;
  return nullptr;
}

// A slot whose file is missing keeps its earlier path, so scanning a second folder into the same
// row overlays the first.
void CMapDataSetPaths::ScanFolder(int row, const char* folder) {
  char** entries = Row(row);
  if (!entries || !folder) return;
  for (int slot = 0; slot < kMapDataSlots; ++slot) {
    char path[kMaxEnginePath];
    if (!JoinEnginePath(path, folder, "/", GetMapDataFileName(slot)) || !MFileExists(path)) continue;
    char* copy = CopyEngineString(path);
    if (!copy) continue;
    EngineHeapFree(entries[slot]);
    entries[slot] = copy;
  }
}

const char* CMapDataSetPaths::GetPath(int row, int slot) const {
  char** entries = Row(row);
  return entries && slot >= 0 && slot < kMapDataSlots ? entries[slot] : nullptr;
}

void CMapDataSetPaths::SetRowCount(int n) {
  ReleaseRows();
  if (n <= 0) return;
  const size_t bytes = static_cast<size_t>(n) * kMapDataSlots * sizeof(char*);
  m_pRows = static_cast<char**>(EngineHeapAlloc(bytes));
  if (!m_pRows) return;
  for (size_t i = 0; i < static_cast<size_t>(n) * kMapDataSlots; ++i) m_pRows[i] = nullptr;
  // Set last, so a failed allocation leaves zero rows.
  m_nRows = n;
}

void CMapDataSetPaths::ReleaseBase() {
  for (char*& p : m_pBase) {
    EngineHeapFree(p);
    p = nullptr;
  }
}

void CMapDataSetPaths::ReleaseRows() {
  if (m_pRows)
    for (size_t i = 0; i < static_cast<size_t>(m_nRows) * kMapDataSlots; ++i) EngineHeapFree(m_pRows[i]);
  EngineHeapFree(m_pRows);
  m_pRows = nullptr;
  m_nRows = 0;
}

}  // namespace sde
