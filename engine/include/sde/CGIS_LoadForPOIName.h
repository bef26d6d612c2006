/*
 * CGIS_LoadForPOIName.h — POI names (loader kind 1) from "data.p2", one
 * file per data-set row.
 *
 * Entry at an offset a POI record gives: u8 L (UTF-16 units; 0 no name),
 * then L UTF-16LE units, not terminated.  Names come back as wchar_t text
 * (surrogate pairs joined), NUL-terminated, in a block of the display-block
 * pool (BlockMemFree releases it).
 *
 * Rows: −2 the base map, −1 the path table, 0.. the block maps (file r + 2
 * of the loader's array, which has block-map count + 2 entries).  Files
 * open on first need and stay open until ReleaseFileInfo (the refresh) or
 * until the data set is replaced.
 *
 * Errors: 2 no path, file not openable, or a row outside the array; 5 out
 * of memory.  A seek or short read gives false without a code.
 *
 * Threads: every call takes the loader's lock, so search threads, the
 * frame and the refresh's ReleaseFileInfo may meet.
 */
#ifndef SDE_CGIS_LOADFORPOINAME_H
#define SDE_CGIS_LOADFORPOINAME_H

#include <mutex>

#include "sde/IGIS_Tool.h"
#include "sde/IMemoryMng.h"

namespace sde {

class CMapDataMng;
class CMFile;

class CGIS_LoadForPOIName : public IGIS_Tool {
 public:
  explicit CGIS_LoadForPOIName(CMapDataMng* owner);
  ~CGIS_LoadForPOIName() override;

  /* Reads the name at byte `offset` of the row's data.p2.  L > 0: name is
   * a new pool block of L + 1 units, length the characters in it.  L = 0:
   * true, length 0, name untouched.  `memory` is not used (the block pool
   * serves every name). */
  bool LoadPOIName(int row, int offset, wchar_t*& name, unsigned char& length, IMemoryMng* memory,
                   EnSysErrorCode& error);
  /* Closes every file and frees the array; the next read starts again. */
  void ReleaseFileInfo();

 private:
  void ReleaseLocked();

  CMapDataMng* m_pOwner;
  std::mutex m_lock;
  unsigned m_nGeneration;
  CMFile** m_pFiles;
  int m_nFiles;
};

}  // namespace sde

#endif  // SDE_CGIS_LOADFORPOINAME_H
