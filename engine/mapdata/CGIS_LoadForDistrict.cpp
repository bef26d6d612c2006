/*
 * CGIS_LoadForDistrict.cpp — see sde/CGIS_LoadForDistrict.h.
 */
#include "sde/CGIS_LoadForDistrict.h"

#include "mapdata/MapDataUtil.h"
#include "sde/CMFile.h"
#include "sde/CMapDataMng.h"
#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"

namespace sde {

namespace {

constexpr int kNodeArray = CGIS_LoadForBreadthIndex::kNodeArray;
constexpr int kNodeSize = CGIS_LoadForBreadthIndex::kNodeSize;

/* Base-map mode: the leaf of the base map's own tree that holds the point,
 * read node by node from the file; its record offset in `offset`.  At most
 * N steps, each inside the node array. */
bool FindLeaf(CMFile& file, uint32_t nodes, ST_GEO_PTXY point, uint32_t& offset) {
  if (nodes == 0) return false;
  unsigned char node[kNodeSize];
  if (file.ReadFile(kNodeArray, node, kNodeSize) != kNodeSize) return false;
  for (uint32_t step = 0; step <= nodes; ++step) {
    if (node[20]) {
      offset = Le32(node + 24);
      return node[21] != 0;  // an empty sheet has no directory
    }
    const uint32_t first = Le32(node + 24);
    const int children = node[21];
    if (!InFile(first, static_cast<uint64_t>(children) * kNodeSize, static_cast<uint64_t>(nodes) * kNodeSize))
      return false;
    bool found = false;
    for (int c = 0; c < children && !found; ++c) {
      if (file.ReadFile(kNodeArray + first + static_cast<unsigned long>(c) * kNodeSize, node, kNodeSize) !=
          kNodeSize)
        return false;
      found = IsPointInRect(point, LeRect(node + 4));
    }
    if (!found) return false;
  }
  return false;  // more steps than nodes: the tree has a cycle
}

}  // namespace

CGIS_LoadForDistrict::CGIS_LoadForDistrict(CMapDataMng* owner)
    : m_pOwner(owner),
      m_nGeneration(0),
      m_nBreadth(-1),
      m_nCount(0),
      m_pBlock(nullptr),
      m_nBlockSize(0),
      m_nReads(0) {}

CGIS_LoadForDistrict::~CGIS_LoadForDistrict() { Drop(); }

void CGIS_LoadForDistrict::Drop() {
  EngineHeapFree(m_pBlock);
  m_pBlock = nullptr;
  m_nBlockSize = 0;
  m_nCount = 0;
  m_nBreadth = -1;
}

unsigned long CGIS_LoadForDistrict::GetDistrictCode(const ST_BreadthInfo* leaf, ST_GEO_PTXY point) {
  if (!leaf) return 0;
  std::lock_guard<std::mutex> hold(m_lock);
  const unsigned generation = m_pOwner ? m_pOwner->GetDataGeneration() : 0;
  if (generation != m_nGeneration || leaf->nId != m_nBreadth || !m_pBlock) {
    Drop();
    if (!ReadData(leaf, point)) {
      Drop();
      return 0;
    }
    m_nBreadth = leaf->nId;
    m_nGeneration = generation;
  }
  for (int i = 0; i < m_nCount; ++i) {
    const unsigned char* rec = m_pBlock + static_cast<size_t>(i) * kRecordSize;
    if (!IsPointInRect(point, LeRect(rec))) continue;
    // Rings were checked to lie inside the block at 4-byte boundaries.
    const ST_GEO_PTXY* ring = reinterpret_cast<const ST_GEO_PTXY*>(m_pBlock + Le32(rec + 20));
    if (GeoPtInPolygon(point, ring, Le16(rec + 16))) return Le32(rec + 32);
  }
  return 0;
}

bool CGIS_LoadForDistrict::ReadData(const ST_BreadthInfo* leaf, ST_GEO_PTXY point) {
  if (!m_pOwner) return false;
  const bool national = m_pOwner->IsNationMapLoad() != 0;
  const char* path = national ? m_pOwner->GetMapPath(-1, 12)
                              : m_pOwner->IsBaseMapLoad() ? m_pOwner->GetMapPath(-2, 7) : nullptr;
  CMFile file;
  if (!path || !file.OpenSharedRead(path)) return false;
  const unsigned long size = file.GetFileLength();
  unsigned char second[CGIS_LoadForBreadthIndex::kSecondHead];
  if (file.ReadFile(CGIS_LoadForBreadthIndex::kFirstHead, second, sizeof(second)) != sizeof(second)) return false;
  const uint32_t nodes = Le32(second + 16);

  // A leaf without directory records is an empty sheet: its offset field
  // is 0 and would name another sheet's directory.
  uint32_t offset = leaf->nOffset;
  if (national ? leaf->nChild == 0 : !FindLeaf(file, nodes, point, offset)) return false;
  const uint64_t at = kNodeArray + static_cast<uint64_t>(nodes) * kNodeSize + offset;
  unsigned char record[kBlockRecordSize];
  if (!InFile(at, kBlockRecordSize, size) || file.ReadFile(at, record, kBlockRecordSize) != kBlockRecordSize)
    return false;
  const uint32_t items = Le32(record + 4);
  const uint32_t data = Le32(record + 8);
  const uint32_t inflated = Le32(record + 16);
  const uint32_t packed = Le32(record + 20);
  if (Le16(record) != 0 || packed == 0 || !InFile(data, packed, size) || inflated == 0 || inflated > kMaxBlock ||
      static_cast<uint64_t>(items) * kRecordSize > inflated)
    return false;

  ++m_nReads;
  unsigned char* source = static_cast<unsigned char*>(EngineHeapAlloc(packed));
  unsigned char* block = source ? static_cast<unsigned char*>(EngineHeapAlloc(inflated)) : nullptr;
  bool ok = block && file.ReadFile(data, source, packed) == packed;
  unsigned long length = inflated;
  ok = ok && Zlib_uncompress(block, length, source, packed) && length == inflated;
  EngineHeapFree(source);
  // Every ring inside the block, aligned for reading its points in place.
  for (uint32_t i = 0; ok && i < items; ++i) {
    const unsigned char* rec = block + static_cast<size_t>(i) * kRecordSize;
    const uint32_t ring = Le32(rec + 20);
    ok = ring % 4 == 0 && InFile(ring, 8ull * Le16(rec + 16), inflated);
  }
  if (!ok) {
    EngineHeapFree(block);
    return false;
  }
  m_pBlock = block;
  m_nBlockSize = inflated;
  m_nCount = static_cast<int>(items);
  return true;
}

}  // namespace sde
