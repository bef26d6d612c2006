/*
 * CGIS_LoadForBreadthIndex.h — the breadth index (loader kind 2): finds the
 * breadths (map sheets) of the data set by rectangle or point from the
 * node tree of the DSP file "data.a11".
 *
 * DSP file (little-endian):
 *
 *   0     128 bytes  first head, "DSP\0" then the map-version words
 *   128   104 bytes  second head: @16 node count N, @24 node bytes = 28 × N,
 *                    @28 inner nodes (breadth count = N − inner)
 *   232   28 × N     nodes, node 0 the root, children consecutive
 *   ...   44 bytes   block records at 232 + 28 × N + (leaf offset)
 *
 *   node: 0 id, 4 rectangle (left, top, right, bottom), 20 leaf flag,
 *         21 children (inner) / has data (leaf), 22 unread,
 *         24 inner: byte offset of the first child in the node array;
 *            leaf: byte offset of its block record in the record area
 *
 *        root ─┬─ child 0 ─┬─ leaf (id 0)
 *              │           └─ leaf (id 1)
 *              └─ child 1 ── leaf (id 2)
 *
 * The file is that of the path table (national mode) or of the first block
 * map whose folder exists (base-map mode).  It is read once and checked
 * whole: the second head's sizes must agree, the node array must lie in
 * the file, and every inner node's children must lie in the array and be
 * reached once only (a tree, no cycle); otherwise error 3.  When the data
 * set is replaced (SetMapPath, refresh) the index is dropped and read from
 * the new one on the next call.
 *
 * Units: map positions in 1e-5 degree.  Errors: 2 no file, 3 not a DSP file
 * or damaged, 5 out of memory; a failed read leaves the index unread, so
 * the next call tries again.
 *
 * Threads: every call takes the loader's lock.  Returned nodes stay valid
 * until the data set is replaced or the loader is deleted.
 */
#ifndef SDE_CGIS_LOADFORBREADTHINDEX_H
#define SDE_CGIS_LOADFORBREADTHINDEX_H

#include <cstdint>
#include <mutex>

#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CMapDataMng;

/* A node of the breadth tree, decoded from its 28 bytes. */
struct ST_BreadthInfo {
  int32_t nId;
  ST_GEO_RECT rect;
  uint8_t bLeaf;
  uint8_t nChild;  // inner: children; leaf: non-zero when it has a data block
  uint16_t nReserved;
  uint32_t nOffset;
};
static_assert(sizeof(ST_BreadthInfo) == 28, "a breadth node is 28 bytes");

class CGIS_LoadForBreadthIndex : public IGIS_Tool {
 public:
  static const int kFirstHead = 128;
  static const int kSecondHead = 104;
  static const int kNodeArray = 232;
  static const int kNodeSize = 28;

  explicit CGIS_LoadForBreadthIndex(CMapDataMng* owner);
  ~CGIS_LoadForBreadthIndex() override;

  /* The breadth count, or −1 when the index cannot be read. */
  int GetBreadthCount();
  /* Ids of the breadths whose rectangles meet `rect`, depth first with
   * children in array order, into `ids`, which must hold GetBreadthCount
   * entries (never more are written).  count and error are set to 0
   * first; false only when the index cannot be read. */
  bool GetBreadthId(ST_GEO_RECT rect, int* ids, int& count, EnSysErrorCode& error);
  /* The same into `ids` of `capacity` entries: at most that many (and at
   * most GetBreadthCount) written. */
  bool GetBreadthId(ST_GEO_RECT rect, int* ids, int capacity, int& count, EnSysErrorCode& error);
  /* The leaf that holds the point (first child in array order on a shared
   * edge), or null. */
  const ST_BreadthInfo* GetBreadthInfo(ST_GEO_PTXY point, EnSysErrorCode& error);
  /* That leaf's id, or −1. */
  int GetBreadthId(ST_GEO_PTXY point, EnSysErrorCode& error);

 private:
  bool ReadHead(EnSysErrorCode& error);
  bool CheckTree() const;
  void Collect(const ST_GEO_RECT& rect, int* ids, int capacity, int& count) const;
  void Drop();

  CMapDataMng* m_pOwner;
  std::mutex m_lock;
  unsigned m_nGeneration;
  int m_nNodes;
  int m_nBreadths;
  ST_BreadthInfo* m_pNodes;
};

}  // namespace sde

#endif  // SDE_CGIS_LOADFORBREADTHINDEX_H
