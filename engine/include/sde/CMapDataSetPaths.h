/*
 * CMapDataSetPaths.h — the data-file paths a base-map data set finds by
 * scanning folders: the base row (M/basemap) and one row per block map
 * (M/<folder> of each entry of data.f1), 54 slots each.
 *
 * Rows: −2 the base row, 0..count−1 the block maps (a block map's row is
 * its id, its position in data.f1).  An entry is a code page 936 path on
 * the engine heap or null.
 *
 * Threads: rebuilt on the GUI thread while no reader runs (the refresh
 * first releases every reader's files); read from any thread afterwards.
 */
#ifndef SDE_CMAPDATASETPATHS_H
#define SDE_CMAPDATASETPATHS_H

#include "sde/CMapPathTable.h"
#include "sde/EngineHeap.h"

namespace sde {

class CMapDataSetPaths : public CMHeapObject {
 public:
  static const int kBaseRow = -2;

  CMapDataSetPaths();
  virtual ~CMapDataSetPaths();
  CMapDataSetPaths(const CMapDataSetPaths&) = delete;
  CMapDataSetPaths& operator=(const CMapDataSetPaths&) = delete;

  /* For each slot whose file or folder exists below `folder`, the row's
   * entry becomes that path; other entries are left alone.  A row that is
   * neither the base row nor an allocated row is ignored. */
  void ScanFolder(int row, const char* folder);
  /* The entry, or null for an empty one or an unknown row or slot. */
  const char* GetPath(int row, int slot) const;
  /* Replaces the block-map rows by n empty ones (none when memory runs
   * out or n <= 0). */
  void SetRowCount(int n);
  int GetRowCount() const { return m_nRows; }
  /* Empties the base row. */
  void ReleaseBase();
  /* Frees every block-map row. */
  void ReleaseRows();

 private:
  char** Row(int row) const;

  char* m_pBase[kMapDataSlots];
  char** m_pRows;  // m_nRows × kMapDataSlots entries
  int m_nRows;
};

}  // namespace sde

#endif  // SDE_CMAPDATASETPATHS_H
