/*
 * CPoiIdList.h — ascending lists of POI record offsets, by which the search
 * narrows its candidates before it decodes a record, and lists of record
 * ranges [start, end) that restrict them.
 *
 * A list owns its items and an optional array of one byte per item (a
 * per-item value such as a start position) that moves with its item.
 * Storage comes from the engine heap; an operation whose allocation fails
 * returns false (or null) and leaves the list as it was.
 *
 * Threads: no lock; one thread at a time uses a list.
 */
#ifndef SEARCH_LISTS_CPOIIDLIST_H
#define SEARCH_LISTS_CPOIIDLIST_H

#include <cstdint>

#include "sde/EngineHeap.h"

namespace sde {

/* Record offsets [nStart, nEnd). */
struct ST_RecRange {
  uint32_t nStart;
  uint32_t nEnd;
};

/* An owned array of record ranges and its count. */
class CRangeList : public CMHeapObject {
 public:
  CRangeList() = default;
  /* Takes ownership of ranges (engine heap). */
  CRangeList(ST_RecRange* ranges, uint32_t count) : m_pRanges(ranges), m_nCount(count) {}
  ~CRangeList();
  CRangeList(const CRangeList&) = delete;
  CRangeList& operator=(const CRangeList&) = delete;

  /* Adds n ranges: one array ordered by range start in which both inputs
   * appear (on equal starts the added range first); nothing is joined or
   * dropped.  False, list unchanged, when the array cannot be allocated. */
  bool Merge(const ST_RecRange* ranges, uint32_t n);
  ST_RecRange* GetRanges() const { return m_pRanges; }
  uint32_t GetCount() const { return m_nCount; }

 private:
  ST_RecRange* m_pRanges = nullptr;
  uint32_t m_nCount = 0;
};

class CPoiIdList : public CMHeapObject {
 public:
  CPoiIdList() = default;
  /* Takes ownership of items and bytes (engine heap; bytes may be null). */
  CPoiIdList(uint32_t* items, uint32_t count, uint8_t* bytes)
      : m_pItems(items), m_nCount(count), m_pBytes(bytes) {}
  virtual ~CPoiIdList();
  CPoiIdList(const CPoiIdList&) = delete;
  CPoiIdList& operator=(const CPoiIdList&) = delete;

  uint32_t GetCount() const { return m_nCount; }
  const uint32_t* GetItems() const { return m_pItems; }
  const uint8_t* GetBytes() const { return m_pBytes; }

  /* First index at or after `from` whose item is not below value; the count
   * when there is none. */
  uint32_t LowerBound(uint32_t value, uint32_t from) const;
  /* Keeps the items that also occur in the ascending array. */
  bool Intersect(const uint32_t* values, uint32_t n);
  /* Keeps (removes) the items inside one of the ascending, disjoint ranges.
   * The range array is overwritten with the index ranges it covered. */
  bool KeepRanges(ST_RecRange* ranges, uint32_t n);
  bool RemoveRanges(ST_RecRange* ranges, uint32_t n);
  /* Moves the items of range (and their bytes) into a new list; null when
   * none lies in it or the arrays cannot be allocated (list unchanged). */
  CPoiIdList* SplitOff(const ST_RecRange& range);
  /* Sorts values ascending in place and merges them in: a value present on
   * both sides is stored once, repeats within the array stay.  Only for
   * lists without bytes: false for a list with bytes. */
  bool Merge(uint32_t* values, uint32_t n);
  /* A copy of items and bytes, or null. */
  CPoiIdList* Duplicate() const;

 protected:
  /* Overwrites ranges with index ranges; returns how many were used. */
  uint32_t ToIndexRanges(ST_RecRange* ranges, uint32_t n) const;
  /* Moves item `from` to slot `to` (to <= from) with every per-item value. */
  virtual void MoveItem(uint32_t to, uint32_t from);
  /* Keeps the items of the index ranges (or all others) in order. */
  uint32_t Compact(const ST_RecRange* index, uint32_t used, bool keep);

  uint32_t* m_pItems = nullptr;
  uint32_t m_nCount = 0;
  uint8_t* m_pBytes = nullptr;
};

}  // namespace sde

#endif  // SEARCH_LISTS_CPOIIDLIST_H
