/*
 * CGIS_LoadForDistrict.h — district blocks (loader kind 3): the
 * administrative district code of a position, from the zlib-compressed
 * layer-0 block of the position's breadth in a DSP file ("data.a11" in
 * national mode, the base map's "data.a6" in base-map mode).
 *
 * Block record (44 bytes at 232 + 28 × N + leaf offset): 0 u16 kind (0),
 * 4 u32 item count, 8 u32 file offset of the compressed bytes, 16 u32
 * inflated size, 20 u32 compressed size (0: no data).
 *
 * Inflated block: item count × 36-byte district records, then the rings:
 *
 *   0   16  bounding rectangle (left, top, right, bottom)
 *   16  2   ring points (unsigned)      18  2  unread
 *   20  4   byte offset of the ring in the inflated block
 *   24  8   unread                      32  4  district code (unsigned)
 *
 * A ring is its points, two signed 32-bit integers (x, y) each, 1e-5
 * degree.  The block is checked before use: its inflated size must equal
 * the record's, the records must fit, and every ring must lie inside it at
 * a 4-byte boundary; a block that fails is not used (code 0).
 *
 * A leaf whose record count (+21) is 0 is an empty sheet and has no
 * districts; its offset field is not used.
 *
 * One breadth's block is held at a time; a query in another breadth, or
 * after the data set was replaced, reads again.
 *
 * Threads: every call takes the loader's lock.
 */
#ifndef SDE_CGIS_LOADFORDISTRICT_H
#define SDE_CGIS_LOADFORDISTRICT_H

#include <cstdint>
#include <mutex>

#include "sde/CGIS_LoadForBreadthIndex.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CMapDataMng;

class CGIS_LoadForDistrict : public IGIS_Tool {
 public:
  static const int kRecordSize = 36;
  static const int kBlockRecordSize = 44;
  /* Largest inflated district block accepted. */
  static const uint32_t kMaxBlock = 64u << 20;

  explicit CGIS_LoadForDistrict(CMapDataMng* owner);
  ~CGIS_LoadForDistrict() override;

  /* The code of the first district, in block order, whose rectangle and
   * ring hold the point; 0 when none does, when leaf is null or when the
   * block cannot be read.  leaf is the node GetBreadthInfo gave for the
   * point. */
  unsigned long GetDistrictCode(const ST_BreadthInfo* leaf, ST_GEO_PTXY point);
  /* Number of times a block was read from the file (tests). */
  int GetReadCount() const { return m_nReads; }

 private:
  bool ReadData(const ST_BreadthInfo* leaf, ST_GEO_PTXY point);
  void Drop();

  CMapDataMng* m_pOwner;
  std::mutex m_lock;
  unsigned m_nGeneration;
  int m_nBreadth;
  int m_nCount;
  unsigned char* m_pBlock;
  uint32_t m_nBlockSize;
  int m_nReads;
};

}  // namespace sde

#endif  // SDE_CGIS_LOADFORDISTRICT_H
