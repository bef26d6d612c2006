/*
 * CRutBlockCache.cpp — see search/queries/CRutBlockCache.h.
 */
#include "search/queries/CRutBlockCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "sde/GeoBase.h"

namespace sde {

namespace {

/* Cells [first, last] of one axis that the interval [lo, hi] meets. */
void CellSpan(int64_t lo, int64_t hi, int64_t origin, int64_t width, int side, int& first, int& last) {
  // With origin 100 and width 10, the interval 125 to 149 gives cells 2 to 4. Parts outside the
  // grid are cut to the border cells, so indices from an interval that meets the grid stay within
  // 0 and side - 1.
  first = static_cast<int>(std::max<int64_t>(0, (lo - origin) / width));
  last = static_cast<int>(std::min<int64_t>(side - 1, (hi - origin) / width));
}

/* Builds the block's grid over the boxes of the roads with points. */
void BuildGrid(CRutCachedBlock& b) {
  bool any = false;
  for (size_t i = 0; i < b.roads.size(); ++i) {
    // Roads without points have no box, so they get no cell and RoadsMeeting never reports them.
    if (!b.roads[i].GetPtList()) continue;
    const ST_GEO_RECT& r = b.boxes[i];
    // The first box seeds the extent; starting from a fixed rectangle would wrongly stretch it.
    if (!any) b.extent = r;
    b.extent.left = std::min(b.extent.left, r.left), b.extent.right = std::max(b.extent.right, r.right);
    b.extent.bottom = std::min(b.extent.bottom, r.bottom), b.extent.top = std::max(b.extent.top, r.top);
    any = true;
  }
  if (!any) return;
  // About four roads a cell, at most 64 cells a side.
  b.gridSide = std::max(1, std::min(64, static_cast<int>(std::sqrt(b.roads.size() / 4.0))));
  const int side = b.gridSide;
  // The + 1 keeps the width above zero, as it is a divisor, and puts the far edge in the last
  // cell: an extent of 0 to 100 with 10 cells has width 11, and 100 / 11 = 9.
  b.cellWidth = (int64_t{b.extent.right} - b.extent.left) / side + 1;
  b.cellHeight = (int64_t{b.extent.top} - b.extent.bottom) / side + 1;
  // One entry more than there are cells, so that cell c always owns the range from cellStart[c] up
  // to cellStart[c + 1].
  b.cellStart.assign(static_cast<size_t>(side) * side + 1, 0);
  // Counted, then filled: each cell's roads in ascending record order.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint32_t> fill;
    if (pass == 1) {
      // Counts were stored one place ahead, so running sums turn them into starts: counts 2, 0, 3
      // are held as 0, 2, 0, 3 and become 0, 2, 2, 5.
      for (size_t c = 1; c < b.cellStart.size(); ++c) b.cellStart[c] += b.cellStart[c - 1];
      b.cellRoads.resize(b.cellStart.back());
      // A separate copy of the starts serves as write positions, leaving cellStart intact for
      // lookups.
      fill.assign(b.cellStart.begin(), b.cellStart.end() - 1);
    }
    for (size_t i = 0; i < b.roads.size(); ++i) {
      if (!b.roads[i].GetPtList()) continue;
      const ST_GEO_RECT& r = b.boxes[i];
      int x0, x1, y0, y1;
      CellSpan(r.left, r.right, b.extent.left, b.cellWidth, side, x0, x1);
      CellSpan(r.bottom, r.top, b.extent.bottom, b.cellHeight, side, y0, y1);
      for (int cy = y0; cy <= y1; ++cy)
        for (int cx = x0; cx <= x1; ++cx) {
          const size_t c = static_cast<size_t>(cy) * side + cx;
          if (pass == 0)
            ++b.cellStart[c + 1];
          else
            b.cellRoads[fill[c]++] = static_cast<uint32_t>(i);
        }
    }
  }
}

}  // namespace

void CRutCachedBlock::RoadsMeeting(const ST_GEO_RECT& rect, std::vector<uint32_t>& out) const {
  if (gridSide == 0 || rect.right < extent.left || extent.right < rect.left || rect.top < extent.bottom ||
      extent.top < rect.bottom)
    return;
  int x0, x1, y0, y1;
  CellSpan(rect.left, rect.right, extent.left, cellWidth, gridSide, x0, x1);
  CellSpan(rect.bottom, rect.top, extent.bottom, cellHeight, gridSide, y0, y1);
  // Results are appended; what the caller already had in `out` is neither sorted nor checked for
  // duplicates.
  const size_t from = out.size();
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx) {
      const size_t c = static_cast<size_t>(cy) * gridSide + cx;
      for (uint32_t k = cellStart[c]; k < cellStart[c + 1]; ++k) {
        const ST_GEO_RECT& r = boxes[cellRoads[k]];
        // Cells are coarser than boxes, so each candidate is tested again. Boxes that merely share
        // an edge count as meeting.
        if (r.right < rect.left || rect.top < r.bottom || rect.right < r.left || r.top < rect.bottom) continue;
        out.push_back(cellRoads[k]);
      }
    }
  // A road spanning several cells is met in each of them.
  std::sort(out.begin() + from, out.end());
  out.erase(std::unique(out.begin() + from, out.end()), out.end());
}

std::shared_ptr<const CRutCachedBlock> CRutCachedBlock::Make(const CGIS_FeaRut* roads, int roadCount,
                                                             const CNetRutForMatch* netRoads,
                                                             const CNetVtxForMatch* nodes, int nodeCount) {
  try {
    std::shared_ptr<CRutCachedBlock> b = std::make_shared<CRutCachedBlock>();
    const size_t count = roadCount > 0 ? static_cast<size_t>(roadCount) : 0;
    size_t points = 0, names = 0;
    for (size_t i = 0; i < count; ++i) {
      if (roads[i].GetPtList()) points += roads[i].GetPtNum();
      // The + 1 is the terminating zero, which a road without a name needs too.
      names += (roads[i].GetShortName() ? std::strlen(roads[i].GetShortName()) : 0) + 1;
    }
    // Sized once, so the records' pointers into the arrays stay valid.
    b->points.reserve(points);
    b->names.reserve(names);
    b->roads.resize(count);
    b->boxes.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const CGIS_FeaRut& r = roads[i];
      ST_GEO_PTXY* pts = nullptr;
      const uint16_t n = r.GetPtList() ? r.GetPtNum() : 0;
      if (n > 0) {
        // The address is taken before the points are inserted there, which works only because the
        // reserve above rules out a reallocation. The counting loop and this one must therefore
        // agree on which points and names they include.
        pts = b->points.data() + b->points.size();
        b->points.insert(b->points.end(), r.GetPtList(), r.GetPtList() + n);
        CalcRect(pts, n, b->boxes[i]);
      }
      char* name = b->names.data() + b->names.size();
      const char* from = r.GetShortName() ? r.GetShortName() : "";
      b->names.insert(b->names.end(), from, from + std::strlen(from) + 1);
      // The road refers to this block's own arrays, so a member-wise copy of the block would still
      // point into the original.
      b->roads[i].Init(r.GetRutID(), n, pts, r.GetNameOffset(), name);
    }
    BuildGrid(*b);
    size_t bytes = sizeof(CRutCachedBlock) + count * (sizeof(CGIS_FeaRut) + sizeof(ST_GEO_RECT)) +
                   points * sizeof(ST_GEO_PTXY) + names +
                   (b->cellStart.size() + b->cellRoads.size()) * sizeof(uint32_t);
    if (netRoads) {
      b->hasNet = true;
      b->netRoads.assign(netRoads, netRoads + count);
      b->nodes.reserve(nodeCount > 0 ? static_cast<size_t>(nodeCount) : 0);
      for (int i = 0; i < nodeCount; ++i) {
        b->nodes.push_back(nodes[i]);
        // A copy whose road list could not be allocated lists none.
        if (b->nodes.back().GetVRutNum() != nodes[i].GetVRutNum()) return nullptr;
        bytes += sizeof(CNetVtxForMatch) + sizeof(uint32_t) * nodes[i].GetVRutNum();
      }
      bytes += count * sizeof(CNetRutForMatch);
    }
    // An estimate from element counts, not allocator figures; the cache adds and subtracts this
    // value, so it must not change once the block is stored.
    b->bytes = bytes;
    return b;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Expects the caller to hold m_mutex, which is not recursive. A different stamp empties the cache,
// even when it comes from a mere lookup.
void CRutBlockCache::Adopt(const Stamp& stamp) {
  if (stamp == m_stamp) return;
  m_blocks.clear();
  m_use.clear();
  m_nBytes = 0;
  m_stamp = stamp;
}

CRutBlockCache::Block CRutBlockCache::Find(const Stamp& stamp, uint32_t id, bool net) {
  std::lock_guard<std::mutex> hold(m_mutex);
  Adopt(stamp);
  auto it = m_blocks.find(id);
  // A block stored without net data is a miss for a caller that needs them; it stays cached until
  // Put replaces it.
  if (it == m_blocks.end() || (net && !it->second.block->hasNet)) return nullptr;
  // Moves the list node to the front without allocating, and the iterator kept in the entry stays
  // valid.
  m_use.splice(m_use.begin(), m_use, it->second.use);
  // The shared pointer keeps the block alive for the caller even if it is evicted a moment later.
  return it->second.block;
}

void CRutBlockCache::Drop(std::unordered_map<uint32_t, Entry>::iterator it) {
  m_nBytes -= it->second.block->bytes;
  // Must precede the erase from the map, which destroys the entry holding this iterator.
  m_use.erase(it->second.use);
  m_blocks.erase(it);
}

void CRutBlockCache::Put(const Stamp& stamp, uint32_t id, const Block& block) {
  if (!block) return;
  std::lock_guard<std::mutex> hold(m_mutex);
  Adopt(stamp);
  auto it = m_blocks.find(id);
  // Takes the old block's bytes off the total first, so a replaced id is not counted twice.
  if (it != m_blocks.end()) Drop(it);
  // A block that cannot be kept is only not cached; the caller still holds it.
  try {
    // The list node comes first because the entry stores its iterator; if the map insert then
    // fails, the node is removed again and both containers keep the same ids.
    m_use.push_front(id);
  } catch (const std::bad_alloc&) {
    return;
  }
  try {
    m_blocks.emplace(id, Entry{block, m_use.begin()});
  } catch (const std::bad_alloc&) {
    m_use.pop_front();
    return;
  }
  m_nBytes += block->bytes;
  Trim(id);
}

// The block just stored is spared even when it alone exceeds the capacity: with a capacity of 100,
// storing 120 bytes next to an old 60 drops the 60 and keeps the 120.
void CRutBlockCache::Trim(uint32_t keep) {
  while (m_nBytes > m_nCapacity && !m_use.empty() && m_use.back() != keep) Drop(m_blocks.find(m_use.back()));
}

void CRutBlockCache::Clear() {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_blocks.clear();
  m_use.clear();
  m_nBytes = 0;
}

void CRutBlockCache::SetCapacity(size_t bytes) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // Nothing is spared here, unlike in Trim, so a small enough capacity empties the cache
  // completely.
  m_nCapacity = bytes;
  while (m_nBytes > m_nCapacity && !m_use.empty()) Drop(m_blocks.find(m_use.back()));
}

size_t CRutBlockCache::GetBytes() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  // Covers cached blocks only; evicted ones that callers still hold are not included.
  return m_nBytes;
}

size_t CRutBlockCache::GetBlockCount() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_blocks.size();
}

}  // namespace sde
