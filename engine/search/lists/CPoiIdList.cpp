/*
 * CPoiIdList.cpp — see CPoiIdList.h.
 */
#include "search/lists/CPoiIdList.h"

#include <algorithm>
#include <cstring>

namespace sde {

namespace {

// Implements sorted offset lists that are narrowed, split and merged, and range arrays kept
// ordered by start. Every search rests on the items being ascending. The range operations share
// one path: ToIndexRanges turns offsets into item indexes, Compact moves the surviving items to
// the front through the virtual MoveItem, and the caller then stores the new count. Operations
// that need new storage allocate it before they free the old arrays, so a refused allocation costs
// no items.
template <typename T>
T* HeapArray(size_t n) {
  return static_cast<T*>(EngineHeapAlloc(n * sizeof(T)));
}

}  // namespace

CRangeList::~CRangeList() { EngineHeapFree(m_pRanges); }

bool CRangeList::Merge(const ST_RecRange* ranges, uint32_t n) {
  if (n == 0) return true;
  if (!ranges) return false;
  const size_t total = static_cast<size_t>(m_nCount) + n;
  ST_RecRange* merged = HeapArray<ST_RecRange>(total);
  if (!merged) return false;
  // Added ranges first, then a stable sort by start: on equal starts the
  // added range stays in front.
  std::memcpy(merged, ranges, n * sizeof(ST_RecRange));
  if (m_nCount) std::memcpy(merged + n, m_pRanges, m_nCount * sizeof(ST_RecRange));
  std::stable_sort(merged, merged + total,
                   [](const ST_RecRange& a, const ST_RecRange& b) { return a.nStart < b.nStart; });
  EngineHeapFree(m_pRanges);
  m_pRanges = merged;
  m_nCount = static_cast<uint32_t>(total);
  return true;
}

CPoiIdList::~CPoiIdList() {
  EngineHeapFree(m_pItems);
  EngineHeapFree(m_pBytes);
}

// Binary search in which the item at lo is below value and hi is either the count or an item not
// below it; the test of the first item sets this up. For 11 in {5, 10, 19, 20}, hi drops from 4 to
// 2, lo rises to 1, and 2 is returned.
uint32_t CPoiIdList::LowerBound(uint32_t value, uint32_t from) const {
  if (from >= m_nCount) return m_nCount;
  if (m_pItems[from] >= value) return from;
  uint32_t lo = from, hi = m_nCount;
  while (hi - 1 > lo) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (m_pItems[mid] < value)
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

// The two walks over both sequences advance without branches on the
// values (the comparisons become additions), which keeps them fast on
// lists whose items interleave at random.
bool CPoiIdList::Intersect(const uint32_t* values, uint32_t n) {
  if (n && !values) return false;
  // First pass counts, so that a failed allocation leaves the list intact.
  uint32_t kept = 0;
  for (uint32_t i = 0, j = 0; i < m_nCount && j < n;) {
    const uint32_t x = m_pItems[i], y = values[j];
    // A match advances both sides, otherwise only the side with the smaller value moves. Repeats
    // therefore pair off one by one: {9, 9} against {9} keeps one item, against {9, 9} both.
    kept += x == y;
    i += x <= y;
    j += y <= x;
  }
  // Nothing would be dropped, so the arrays stay in place; an empty list also ends here.
  if (kept == m_nCount) return true;
  uint32_t* items = nullptr;
  uint8_t* bytes = nullptr;
  if (kept) {
    items = HeapArray<uint32_t>(kept);
    if (m_pBytes) bytes = HeapArray<uint8_t>(kept);
    if (!items || (m_pBytes && !bytes)) {
      EngineHeapFree(items);
      EngineHeapFree(bytes);
      return false;
    }
    // Every slot is written on each step and kept on a match; the walk ends
    // with the last match, so both indexes stay inside their sequences.
    uint32_t i = 0, j = 0, k = 0;
    if (bytes) {
      while (k < kept) {
        const uint32_t x = m_pItems[i], y = values[j];
        items[k] = x;
        bytes[k] = m_pBytes[i];
        k += x == y;
        i += x <= y;
        j += y <= x;
      }
    } else {
      while (k < kept) {
        const uint32_t x = m_pItems[i], y = values[j];
        items[k] = x;
        k += x == y;
        i += x <= y;
        j += y <= x;
      }
    }
  }
  // With no match left both new pointers are null, so the list gives up its storage and becomes
  // empty.
  EngineHeapFree(m_pItems);
  EngineHeapFree(m_pBytes);
  m_pItems = items;
  m_pBytes = bytes;
  m_nCount = kept;
  return true;
}

// Each search starts where the previous range ended, so the index ranges never overlap or run
// backwards. In {5, 10, 19, 20} the range [10, 20) becomes indexes [1, 3). Once the list is used
// up the loop stops, and entries from the returned count on still hold offsets, not indexes.
uint32_t CPoiIdList::ToIndexRanges(ST_RecRange* ranges, uint32_t n) const {
  uint32_t prevEnd = 0, used = 0;
  for (; used < n; ++used) {
    if (prevEnd >= m_nCount) break;
    const uint32_t start = LowerBound(ranges[used].nStart, prevEnd);
    const uint32_t end = LowerBound(ranges[used].nEnd, start);
    ranges[used].nStart = start;
    ranges[used].nEnd = end;
    prevEnd = end;
  }
  return used;
}

void CPoiIdList::MoveItem(uint32_t to, uint32_t from) {
  m_pItems[to] = m_pItems[from];
  if (m_pBytes) m_pBytes[to] = m_pBytes[from];
}

// Works in place from front to back: the output slot never passes the item being read, so no item
// is overwritten before it has been moved. The list's count is left alone because the removing
// walk still needs the old one for the tail; callers store the result.
uint32_t CPoiIdList::Compact(const ST_RecRange* index, uint32_t used, bool keep) {
  uint32_t out = 0;
  if (keep) {
    for (uint32_t r = 0; r < used; ++r)
      for (uint32_t i = index[r].nStart; i < index[r].nEnd; ++i) MoveItem(out++, i);
    return out;
  }
  uint32_t next = 0;  // first index not yet looked at
  for (uint32_t r = 0; r < used; ++r) {
    for (uint32_t i = next; i < index[r].nStart; ++i) MoveItem(out++, i);
    next = std::max(next, index[r].nEnd);
  }
  for (uint32_t i = next; i < m_nCount; ++i) MoveItem(out++, i);
  return out;
}

bool CPoiIdList::KeepRanges(ST_RecRange* ranges, uint32_t n) {
  if (n && !ranges) return false;
  const uint32_t used = ToIndexRanges(ranges, n);
  const uint32_t kept = Compact(ranges, used, true);
  // An equal count means every item stayed in its own slot, so there is no storage to give back.
  if (kept == m_nCount) return true;
  m_nCount = kept;
  if (kept == 0) {
    EngineHeapFree(m_pItems);
    EngineHeapFree(m_pBytes);
    m_pItems = nullptr;
    m_pBytes = nullptr;
    return true;
  }
  // Give back the unused storage; the old arrays stay when that fails.
  uint32_t* items = HeapArray<uint32_t>(kept);
  uint8_t* bytes = m_pBytes ? HeapArray<uint8_t>(kept) : nullptr;
  if (!items || (m_pBytes && !bytes)) {
    EngineHeapFree(items);
    EngineHeapFree(bytes);
    return true;
  }
  std::memcpy(items, m_pItems, kept * sizeof(uint32_t));
  if (bytes) std::memcpy(bytes, m_pBytes, kept);
  EngineHeapFree(m_pItems);
  EngineHeapFree(m_pBytes);
  m_pItems = items;
  m_pBytes = bytes;
  return true;
}

bool CPoiIdList::RemoveRanges(ST_RecRange* ranges, uint32_t n) {
  if (n && !ranges) return false;
  const uint32_t used = ToIndexRanges(ranges, n);
  m_nCount = Compact(ranges, used, false);
  return true;
}

CPoiIdList* CPoiIdList::SplitOff(const ST_RecRange& range) {
  // The count is tested first because the two comparisons read the first and last item. The range
  // end is exclusive, so an end equal to the first item takes nothing.
  if (m_nCount == 0 || range.nEnd <= m_pItems[0] || range.nStart > m_pItems[m_nCount - 1]) return nullptr;
  const uint32_t first = LowerBound(range.nStart, 0);
  const uint32_t last = LowerBound(range.nEnd, first);
  if (last <= first) return nullptr;
  const uint32_t moved = last - first, rest = m_nCount - moved;
  uint32_t* outItems = HeapArray<uint32_t>(moved);
  uint8_t* outBytes = m_pBytes ? HeapArray<uint8_t>(moved) : nullptr;
  uint32_t* restItems = rest ? HeapArray<uint32_t>(rest) : nullptr;
  uint8_t* restBytes = (rest && m_pBytes) ? HeapArray<uint8_t>(rest) : nullptr;
  CPoiIdList* out = nullptr;
  const bool ok = outItems && (!m_pBytes || outBytes) && (!rest || restItems) &&
                  (!rest || !m_pBytes || restBytes);
  // The new list takes the pointers before the arrays are filled. Up to this point the source is
  // untouched, and if the list object cannot be made all four arrays are freed here.
  if (ok) out = new CPoiIdList(outItems, moved, outBytes);
  if (!out) {
    EngineHeapFree(outItems);
    EngineHeapFree(outBytes);
    EngineHeapFree(restItems);
    EngineHeapFree(restBytes);
    return nullptr;
  }
  std::memcpy(outItems, m_pItems + first, moved * sizeof(uint32_t));
  if (outBytes) std::memcpy(outBytes, m_pBytes + first, moved);
  if (rest) {
    std::memcpy(restItems, m_pItems, first * sizeof(uint32_t));
    // Closes the gap: with first 1, last 3 and four items, item 0 stays at slot 0 and item 3 goes
    // to slot 1.
    std::memcpy(restItems + first, m_pItems + last, (m_nCount - last) * sizeof(uint32_t));
    if (restBytes) {
      std::memcpy(restBytes, m_pBytes, first);
      std::memcpy(restBytes + first, m_pBytes + last, m_nCount - last);
    }
  }
  EngineHeapFree(m_pItems);
  EngineHeapFree(m_pBytes);
  m_pItems = restItems;
  m_pBytes = restBytes;
  m_nCount = rest;
  return out;
}

bool CPoiIdList::Merge(uint32_t* values, uint32_t n) {
  if (n == 0) return true;
  if (!values || m_pBytes) return false;
  std::sort(values, values + n);
  const size_t cap = static_cast<size_t>(m_nCount) + n;
  uint32_t* merged = HeapArray<uint32_t>(cap);
  if (!merged) return false;
  // The union keeps the larger number of repeats of either side, so {5, 9} with {3, 9, 9} gives
  // {3, 5, 9, 9}. The array was sized for no overlap, hence the count comes from the returned end.
  // The values stay the caller's to free.
  const uint32_t* end = std::set_union(m_pItems, m_pItems + m_nCount, values, values + n, merged);
  EngineHeapFree(m_pItems);
  m_pItems = merged;
  m_nCount = static_cast<uint32_t>(end - merged);
  return true;
}

CPoiIdList* CPoiIdList::Duplicate() const {
  uint32_t* items = m_nCount ? HeapArray<uint32_t>(m_nCount) : nullptr;
  uint8_t* bytes = (m_nCount && m_pBytes) ? HeapArray<uint8_t>(m_nCount) : nullptr;
  CPoiIdList* copy = nullptr;
  // An empty list needs no arrays, so null pointers are a failure only when there are items to
  // copy.
  if ((!m_nCount || items) && (!m_nCount || !m_pBytes || bytes)) copy = new CPoiIdList(items, m_nCount, bytes);
  if (!copy) {
    EngineHeapFree(items);
    EngineHeapFree(bytes);
    return nullptr;
  }
  if (m_nCount) std::memcpy(items, m_pItems, m_nCount * sizeof(uint32_t));
  if (bytes) std::memcpy(bytes, m_pBytes, m_nCount);
  return copy;
}

}  // namespace sde
