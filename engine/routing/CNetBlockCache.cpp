/*
 * CNetBlockCache.cpp — the map matcher's block cache.
 */
#include "sde/CNetBlockCache.h"

#include <algorithm>
#include <cmath>

#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace sde {

// Frees with the counts stored in the block, so these have to match the arrays before a block is
// deleted, even one given up halfway through loading.
CNetBlock::~CNetBlock() {
  CGIS_LoadForRut::FreeFeaRuts(m_pFeaRuts, m_nRutNum, nullptr);
  CGIS_LoadForRut::FreeNetRuts(m_pNetRuts, m_pVtxs, m_nVtxNum, nullptr);
}

// Lays a uniform grid over the bounding boxes of the block's roads for RoadsIn to search. Needs
// m_pFeaRuts and m_nRutNum in place, so LoadBlock calls it after both loads.
void CNetBlock::BuildIndex() {
  // The inverted box (x0 > x1) marks a road without points; the grid passes below skip it.
  m_boxes.assign(m_nRutNum, NetBox{0, 0, -1, -1});
  bool any = false;
  for (unsigned i = 0; i < m_nRutNum; ++i) {
    const int n = m_pFeaRuts[i].GetPtNum();
    const ST_GEO_PTXY* pts = m_pFeaRuts[i].GetPtList();
    if (n < 1 || !pts) continue;
    NetBox b = {pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int k = 1; k < n; ++k) {
      b.x0 = std::min(b.x0, pts[k].x), b.x1 = std::max(b.x1, pts[k].x);
      b.y0 = std::min(b.y0, pts[k].y), b.y1 = std::max(b.y1, pts[k].y);
    }
    m_boxes[i] = b;
    if (!any) {
      m_extent = b, any = true;
    } else {
      m_extent.x0 = std::min(m_extent.x0, b.x0), m_extent.x1 = std::max(m_extent.x1, b.x1);
      m_extent.y0 = std::min(m_extent.y0, b.y0), m_extent.y1 = std::max(m_extent.y1, b.y1);
    }
  }
  m_cellStart.clear();
  m_cellRoads.clear();
  m_cols = m_rows = 0;
  if (!any) return;
  // About two roads a cell, at most 64 cells a side.
  const int side = std::max(1, std::min(64, static_cast<int>(std::ceil(std::sqrt(m_nRutNum / 2.0)))));
  // 200 roads give sqrt(100) = 10 cells a side; from 8192 roads on the limit of 64 holds.
  m_cols = m_rows = side;
  // The + 1 keeps the size above zero for a flat extent and the far edge inside the last cell: 0
  // to 100 in 10 cells gives width 11, and 100 / 11 = 9.
  m_cellW = (int64_t{m_extent.x1} - m_extent.x0) / side + 1;
  m_cellH = (int64_t{m_extent.y1} - m_extent.y0) / side + 1;
  // Counted, then filled: one array of road numbers, cell after cell.
  m_cellStart.assign(static_cast<size_t>(m_cols) * m_rows + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint32_t> at;
    if (pass == 1) {
      // Counts were kept one slot late, so the running sum yields each cell's start: counts 2, 0,
      // 3 become starts 0, 2, 2, 5.
      for (size_t c = 1; c < m_cellStart.size(); ++c) m_cellStart[c] += m_cellStart[c - 1];
      m_cellRoads.resize(m_cellStart.back());
      // The write positions are a copy, as filling advances them while m_cellStart must keep the
      // starts.
      at.assign(m_cellStart.begin(), m_cellStart.end() - 1);
    }
    for (unsigned i = 0; i < m_nRutNum; ++i) {
      const NetBox& b = m_boxes[i];
      if (b.x0 > b.x1) continue;
      // A road is entered in every cell its box touches, even where its line does not pass.
      for (int y = CellY(b.y0); y <= CellY(b.y1); ++y)
        for (int x = CellX(b.x0); x <= CellX(b.x1); ++x) {
          const size_t c = static_cast<size_t>(y) * m_cols + x;
          if (pass == 0)
            ++m_cellStart[c + 1];
          else
            m_cellRoads[at[c]++] = static_cast<uint16_t>(i);
        }
    }
  }
}

// Clamped, so a query reaching beyond the extent lands in a border cell. Needs a built grid, as
// the cell width divides.
int CNetBlock::CellX(int64_t x) const {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>((x - m_extent.x0) / m_cellW, 0), m_cols - 1));
}

int CNetBlock::CellY(int64_t y) const {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>((y - m_extent.y0) / m_cellH, 0), m_rows - 1));
}

// Appends the numbers of roads whose boxes meet or touch q, ascending; what out already held
// stays. Only boxes are compared, so a road found may still pass q by.
void CNetBlock::RoadsIn(const NetBox& q, std::vector<uint16_t>& out) const {
  if (m_cols == 0 || q.x1 < m_extent.x0 || q.x0 > m_extent.x1 || q.y1 < m_extent.y0 || q.y0 > m_extent.y1) return;
  const size_t first = out.size();
  const int cx0 = CellX(q.x0), cx1 = CellX(q.x1), cy0 = CellY(q.y0), cy1 = CellY(q.y1);
  for (int y = cy0; y <= cy1; ++y)
    for (int x = cx0; x <= cx1; ++x) {
      const size_t c = static_cast<size_t>(y) * m_cols + x;
      for (uint32_t k = m_cellStart[c]; k < m_cellStart[c + 1]; ++k) {
        const uint16_t i = m_cellRoads[k];
        const NetBox& b = m_boxes[i];
        if (b.x1 < q.x0 || b.x0 > q.x1 || b.y1 < q.y0 || b.y0 > q.y1) continue;
        // A road over several cells of the query is taken in the first of
        // them only.
        if (x != std::max(cx0, CellX(b.x0)) || y != std::max(cy0, CellY(b.y0))) continue;
        out.push_back(i);
      }
    }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

CNetBlockCache::CNetBlockCache(CMapDataMng* mng) : m_pMng(mng) {}

CNetBlockCache::~CNetBlockCache() { Clear(); }

void CNetBlockCache::Evict(uint32_t blockId, CNetBlock* block) {
  // Whoever points into the block lets go before its records are freed.
  if (m_pEvict) m_pEvict(blockId, m_pEvictUser);
  m_map.RemoveKey(blockId);
  delete block;
}

void CNetBlockCache::Clear() {
  while (!m_map.IsEmpty()) {
    // Fetched anew each round, because Evict removes the entry just visited.
    MPOSITION pos = m_map.GetStartPosition();
    uint32_t id = 0;
    CNetBlock* block = nullptr;
    m_map.GetNextAssoc(pos, id, block);
    Evict(id, block);
  }
}

// Evicts at most one unwanted block a call, so the cache may hold more than the ids asked for:
// with A, B, C cached and C, D wanted, either A or B goes and D is loaded. On a failed load it
// returns false, and blocks loaded before that stay.
bool CNetBlockCache::Require(int count, const uint32_t* ids) {
  if (count > 0 && !ids) return false;
  MPOSITION pos = m_map.GetStartPosition();
  while (pos) {
    uint32_t id = 0;
    CNetBlock* block = nullptr;
    m_map.GetNextAssoc(pos, id, block);
    bool wanted = false;
    for (int i = 0; i < count && !wanted; ++i) wanted = ids[i] == id;
    if (!wanted) {
      Evict(id, block);
      break;
    }
  }
  for (int i = 0; i < count; ++i)
    if (!IsCached(ids[i]) && !LoadBlock(ids[i])) return false;
  return true;
}

bool CNetBlockCache::LoadBlock(uint32_t blockId) {
  CMapDataMng* mng = m_pMng;
  if (!mng) {
    CSDEControler* control = CSDEControler::GetSDEControl();
    mng = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  }
  IGIS_MapContainer* container = mng ? mng->GetMapContainer() : nullptr;
  CGIS_LoadForRut* loader = container ? static_cast<CGIS_LoadForRut*>(container->GetLoader(EN_LOADER_RUT)) : nullptr;
  // Block ids have 17 bits, as in road ids, which carry the road number above them (number << 17).
  if (!loader || blockId > 0x1FFFFu) return false;
  CNetBlock* block = new CNetBlock;
  if (!block) return false;
  block->m_nBlockID = blockId;
  EnSysErrorCode error = EN_ERR_NONE;
  int roads = 0, netRoads = 0, nodes = 0;
  if (!loader->LoadFeaRut(static_cast<int>(blockId), roads, block->m_pFeaRuts, nullptr, error)) {
    delete block;
    return false;
  }
  block->m_nRutNum = static_cast<uint16_t>(roads);
  // Node counts above 0xFFFF are refused because the block keeps the count in 16 bits: 0x10000
  // would turn into 0.
  if (!loader->LoadNetRut(static_cast<int>(blockId), netRoads, block->m_pNetRuts, nodes, block->m_pVtxs, nullptr,
                          error) ||
      netRoads != roads || nodes > 0xFFFF) {
    // Both loads read the same block table; differing counts mean a damaged file.
    block->m_nVtxNum = static_cast<uint16_t>(nodes);
    delete block;
    return false;
  }
  block->m_nVtxNum = static_cast<uint16_t>(nodes);
  block->BuildIndex();
  // The map owns the block only once it is inserted; if the id is already there, the new block is
  // freed and the cached one stays.
  if (!m_map.insert(blockId, block).bInserted) {
    delete block;
    return false;
  }
  ++m_nLoads;
  return true;
}

// Looks up only and never loads. The cache keeps ownership: the pointer is good until the block is
// evicted, which Require may do.
CNetBlock* CNetBlockCache::GetBlock(uint32_t blockId) const {
  CNetBlock* block = nullptr;
  return m_map.Lookup(blockId, block) ? block : nullptr;
}

CGIS_FeaRut* CNetBlockCache::GetRoad(uint32_t blockId, unsigned number) const {
  CNetBlock* b = GetBlock(blockId);
  return b && number < b->m_nRutNum ? &b->m_pFeaRuts[number] : nullptr;
}

CNetRutForMatch* CNetBlockCache::GetNetRoad(uint32_t blockId, unsigned number) const {
  CNetBlock* b = GetBlock(blockId);
  return b && number < b->m_nRutNum ? &b->m_pNetRuts[number] : nullptr;
}

CNetVtxForMatch* CNetBlockCache::GetNode(uint32_t blockId, unsigned number) const {
  CNetBlock* b = GetBlock(blockId);
  return b && number < b->m_nVtxNum ? &b->m_pVtxs[number] : nullptr;
}

// A road that is not cached or whose number is out of range also gives 0.
unsigned CNetBlockCache::GetRoadDirection(uint32_t blockId, unsigned number) const {
  const CNetRutForMatch* r = GetNetRoad(blockId, number);
  return r ? r->GetRutDirection() : 0;
}

}  // namespace sde
