/*
 * ExtLayerData.cpp — see ExtLayerData.h.
 */
#include "view/extlayers/ExtLayerData.h"

#include <cstring>

#include "sde/CBlockMemPool.h"

namespace sde {

// Creates, shortens and releases arrays of plain records whose layout is chosen by a type tag.
// Create takes the element size from here, where 0 marks an unknown tag, and zeroes the array so
// that unfilled records hold null pointers. FreeMembers releases the texts and point arrays from a
// given record on, and both Truncate and the destructor go through it. A new tag therefore needs a
// case in both switches.
size_t CDspExtBlockData::ExtElementSize(int type) {
  switch (type) {
    case EN_DSPDATA_EXT5:
      return sizeof(ST_RICH_POI);
    case EN_DSPDATA_EXT7:
      return sizeof(ST_SEA_POINT);
    case EN_DSPDATA_EXT8:
      return sizeof(ST_SEA_LABEL);
    case EN_DSPDATA_EXT9:
      return sizeof(ST_SEA_LINE);
    case EN_DSPDATA_EXT10:
      return sizeof(ST_SEA_AREA);
    case EN_DSPDATA_EXT11:
      return sizeof(ST_SEA_LINE2);
    default:
      return 0;
  }
}

CDspExtBlockData* CDspExtBlockData::Create(int type, uint32_t count) {
  const size_t size = ExtElementSize(type);
  if (size == 0) return nullptr;
  CDspExtBlockData* block = new CDspExtBlockData;
  if (!block) return nullptr;
  block->m_nType = type;
  if (count == 0) return block;
  void* data = DspArrayAlloc(size, count);
  if (!data) {
    delete block;
    return nullptr;
  }
  // Every record type is plain data: zero bytes are null pointers and zeros.
  std::memset(data, 0, size * count);
  block->Attach(type, data, count);
  return block;
}

// Frees only what the records point to, not the record array itself.
void CDspExtBlockData::FreeMembers(uint32_t from) {
  for (uint32_t i = from; m_pData && i < m_nCount; ++i) {
    switch (m_nType) {
      case EN_DSPDATA_EXT5:
        BlockMemFree(Records<ST_RICH_POI>()[i].pName);
        break;
      case EN_DSPDATA_EXT7:
        BlockMemFree(Records<ST_SEA_POINT>()[i].pName);
        break;
      case EN_DSPDATA_EXT8:
        BlockMemFree(Records<ST_SEA_LABEL>()[i].pName);
        break;
      case EN_DSPDATA_EXT9:
        BlockMemFree(Records<ST_SEA_LINE>()[i].pPoints);
        BlockMemFree(Records<ST_SEA_LINE>()[i].pText);
        break;
      case EN_DSPDATA_EXT10:
        BlockMemFree(Records<ST_SEA_AREA>()[i].pPoints);
        break;
      case EN_DSPDATA_EXT11:
        BlockMemFree(Records<ST_SEA_LINE2>()[i].pPoints);
        BlockMemFree(Records<ST_SEA_LINE2>()[i].pText);
        break;
      default:
        break;
    }
  }
}

void CDspExtBlockData::Truncate(uint32_t count) {
  if (count >= m_nCount) return;
  // FreeMembers runs up to m_nCount, so the count may drop only afterwards; the other order would
  // leak. Truncate(3) on 5 records frees the members of records 3 and 4 and leaves 0 to 2 to the
  // destructor.
  FreeMembers(count);
  m_nCount = count;
}

CDspExtBlockData::~CDspExtBlockData() { FreeMembers(0); }

}  // namespace sde
