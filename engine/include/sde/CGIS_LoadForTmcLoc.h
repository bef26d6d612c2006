/*
 * CGIS_LoadForTmcLoc.h — TMC location tables (loader kind 6): the points of
 * a TMC location ("data.t2") and the engine road of a TMC link ("data.t1"),
 * both grouped by breadth key.
 *
 *   0    24        head: magic "TMCDATAPT\0" (t2) / "TMCLINKTABL" (t1,
 *                  byte 11 ignored); @20 u32 breadth count B
 *   24   12 × B    {u32 breadth key, u32 records offset, u32 record count R}
 *                  sorted by key
 *   ...  8 × R     t2 {u32 location code, u32 point-list offset}
 *                  t1 {u32 link code, u32 road id}, sorted by code
 *   point list     u8 flag, u16 N, N × {i32 x, i32 y} (1e-5 degree)
 *
 * Tables open on first use; a breadth's records are read on its first use
 * and kept.  Counts and offsets are checked against the file size before
 * anything is allocated; a breadth or point list that does not fit, or a
 * short read, gives 0.  A table whose magic does not match stays open with
 * no breadths.  Everything is dropped when the data set is replaced.
 *
 * Threads: both lookups take the loader's lock.
 */
#ifndef SDE_CGIS_LOADFORTMCLOC_H
#define SDE_CGIS_LOADFORTMCLOC_H

#include <cstdint>
#include <mutex>

#include "sde/CMFile.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"
#include "sde/_tagOUID.h"

namespace sde {

class CMapDataMng;

struct stTmcPtBreadth {
  uint32_t nKey;
  uint32_t nOffset;
  uint32_t nCount;
};

class CGIS_LoadForTmcLoc : public IGIS_Tool {
 public:
  explicit CGIS_LoadForTmcLoc(CMapDataMng* owner);
  ~CGIS_LoadForTmcLoc() override;

  /* 1 with the location's flag, point count and a new engine-heap point
   * array (null for 0 points; the caller frees it with EngineHeapFree);
   * 0 when the table, the breadth or the code is absent or damaged. */
  int GetTmcLocPt(unsigned long breadthKey, unsigned long locationCode, ST_GEO_PTXY*& points, int& count,
                  unsigned char& flag);
  /* 1 with the road id of the link; 0 when absent. */
  int GetTmcRut(_tagOUID& road, unsigned long breadthKey, unsigned long linkCode);
  /* Breadth record sets read from the files so far (tests). */
  int GetRecordReads() const { return m_nRecordReads; }

 private:
  struct Table {
    CMFile file;
    bool bOpen = false;
    unsigned long nSize = 0;
    stTmcPtBreadth* pBreadths = nullptr;
    int nBreadths = 0;
    uint32_t** pRecords = nullptr;  // per breadth: 2 × R words, or null
  };
  bool OpenTable(Table& table, int slot, const char* magic, int magicLength);
  /* The records of breadth `index`, read on first use; null when they
   * cannot be. */
  const uint32_t* Records(Table& table, int index);
  void FreeTable(Table& table);
  void CheckGeneration();

  CMapDataMng* m_pOwner;
  Table m_loc;
  Table m_link;
  int m_nLastLink;
  std::mutex m_lock;
  unsigned m_nGeneration;
  int m_nRecordReads;
};

}  // namespace sde

#endif  // SDE_CGIS_LOADFORTMCLOC_H
