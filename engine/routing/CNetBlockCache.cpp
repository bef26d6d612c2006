/*
 * CNetBlockCache.cpp — the map matcher's block cache.
 */
#include "sde/CNetBlockCache.h"

#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace sde {

CNetBlock::~CNetBlock() {
  CGIS_LoadForRut::FreeFeaRuts(m_pFeaRuts, m_nRutNum, nullptr);
  CGIS_LoadForRut::FreeNetRuts(m_pNetRuts, m_pVtxs, m_nVtxNum, nullptr);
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
    MPOSITION pos = m_map.GetStartPosition();
    uint32_t id = 0;
    CNetBlock* block = nullptr;
    m_map.GetNextAssoc(pos, id, block);
    Evict(id, block);
  }
}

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
  if (!loader->LoadNetRut(static_cast<int>(blockId), netRoads, block->m_pNetRuts, nodes, block->m_pVtxs, nullptr,
                          error) ||
      netRoads != roads || nodes > 0xFFFF) {
    // Both loads read the same block table; differing counts mean a damaged file.
    block->m_nVtxNum = static_cast<uint16_t>(nodes);
    delete block;
    return false;
  }
  block->m_nVtxNum = static_cast<uint16_t>(nodes);
  if (!m_map.insert(blockId, block).bInserted) {
    delete block;
    return false;
  }
  ++m_nLoads;
  return true;
}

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

unsigned CNetBlockCache::GetRoadDirection(uint32_t blockId, unsigned number) const {
  const CNetRutForMatch* r = GetNetRoad(blockId, number);
  return r ? r->GetRutDirection() : 0;
}

}  // namespace sde
