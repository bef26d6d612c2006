/*
 * CMPointArray.h — the editable point list of the editable line and polygon
 * features (CGIS_BaseFeaDLine, CGIS_BaseFeaDPolygon): a growable buffer of
 * map points with free room kept before the first point, so points can be
 * added at both ends without moving the others (a live track grows at its
 * tail, a route being edited at either end).
 *
 *   buffer: [ free room | p0 p1 ... pn-1 | free room ]
 *             ^0          ^m_nFirst        ^m_nFirst + m_nCount
 *
 * Growth makes a buffer of count + 2 × 512 points with the points in the
 * middle (512 free places on each side); a new list has no buffer.
 *
 * Invariants:
 *   1. m_pBuf is null exactly when m_nCapacity is 0.
 *   2. 0 <= m_nFirst and m_nFirst + m_nCount <= capacity in points.
 *
 * Units: points in 1e-5 degree.  Memory: the engine heap; an operation
 * that cannot grow returns 0 and leaves the list unchanged.
 * Threads: none of its own (the feature's layer lock guards it).
 */
#ifndef SDE_CMPOINTARRAY_H
#define SDE_CMPOINTARRAY_H

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMPointArray : public CMHeapObject {
 public:
  CMPointArray();
  virtual ~CMPointArray();
  CMPointArray(const CMPointArray&) = delete;
  CMPointArray& operator=(const CMPointArray&) = delete;

  /* The first point (null without a buffer) and the count. */
  ST_GEO_PTXY* GetData() const { return m_pBuf ? m_pBuf + m_nFirst : nullptr; }
  int GetCount() const { return m_nCount; }
  /* Capacity in points and the free places before the first point. */
  int GetCapacity() const { return m_nCapacity / static_cast<int>(sizeof(ST_GEO_PTXY)); }
  int GetRoomBefore() const { return m_nFirst; }

  /* Replaces the contents by a copy of n points at the buffer start; the
   * buffer is replaced by one of exactly n points when it holds fewer.  1,
   * or 0 with the list empty when that buffer cannot be had.  n <= 0 or
   * null pts empties the list. */
  int SetPointList(const ST_GEO_PTXY* pts, int n);
  /* 1, or 0 when growth fails. */
  int InsertHead(const ST_GEO_PTXY& pt);
  int InsertTail(const ST_GEO_PTXY& pt);
  /* Puts pt at position index (0 <= index <= count; else 0, unchanged). */
  int InsertPoint(const ST_GEO_PTXY& pt, int index);
  /* 1 when a point was removed, else 0. */
  int RemoveHead();
  int RemoveTail();
  int RemovePoint(int index);
  /* Count 0, first point back at the buffer start; the buffer is kept. */
  int RemoveAll();
  /* 1, or 0 when index is outside 0..count - 1. */
  int SetAt(int index, const ST_GEO_PTXY& pt);
  /* The point at index; (0, 0) outside 0..count - 1. */
  ST_GEO_PTXY GetAt(int index) const;

 private:
  int Grow();

  ST_GEO_PTXY* m_pBuf;
  int m_nCapacity;  // bytes
  int m_nFirst;     // index of the first point in the buffer
  int m_nCount;
  int m_nGrowBy;    // points of free room made on each side by a growth
};

}  // namespace sde

#endif  // SDE_CMPOINTARRAY_H
