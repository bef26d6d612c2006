/*
 * DspBlockData.cpp — construction and destruction of the display-block
 * records, their pool arrays and their lazily read names.
 */
#include "view/basemap/DspBlockData.h"

#include <new>

#include "sde/CBlockMemPool.h"
#include "sde/CGIS_LoadForPOIName.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "sde/IGIS_MapContainer.h"

namespace sde {

namespace {

/* The count word sits in a 16-byte header so that the elements keep the
 * pool's alignment. */
const size_t kArrayHeader = 16;

// The tool is looked up again on each call, so no pointer to it is kept here; null when the
// controller is missing.
CMapDataMng* MapData() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
}

// Each link of the chain may be missing, which gives null. The result has the common tool type, so
// the caller must cast it to the loader class that belongs to the kind it asked for.
IGIS_Tool* NameLoader(int kind) {
  CMapDataMng* data = MapData();
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  return container ? container->GetLoader(kind) : nullptr;
}

// Placement new into memory that is already allocated: the array needs room for count elements of
// T, and its elements must later go through DestroyAll with the same T before the memory is freed.
template <class T>
void ConstructAll(void* data, uint32_t count) {
  T* items = static_cast<T*>(data);
  for (uint32_t i = 0; i < count; ++i) new (&items[i]) T();
}

template <class T>
void DestroyAll(void* data, uint32_t count) {
  T* items = static_cast<T*>(data);
  for (uint32_t i = 0; i < count; ++i) items[i].~T();
}

/* Reads all k names of one kind of a road; stops at the first failure. */
bool ReadRoadNames(const uint32_t* offsets, int count, bool longNames, wchar_t**& names, uint8_t*& lens) {
  // A non-null name array marks the read as done. It is set even when the loader was missing or a
  // name failed, so such a road is not read again.
  if (names) return true;
  if (count <= 0 || !offsets) return false;
  wchar_t** outNames = static_cast<wchar_t**>(BlockMemAlloc(sizeof(wchar_t*) * count));
  uint8_t* outLens = static_cast<uint8_t*>(BlockMemAlloc(static_cast<size_t>(count)));
  if (!outNames || !outLens) {
    BlockMemFree(outNames);
    BlockMemFree(outLens);
    return false;
  }
  // Cleared in full before any read, because the loop below may stop early and FreeRoadNames tells
  // unread entries by their null pointer.
  for (int i = 0; i < count; ++i) {
    outNames[i] = nullptr;
    outLens[i] = 0;
  }
  CGIS_LoadForRutName* loader = static_cast<CGIS_LoadForRutName*>(NameLoader(EN_LOADER_RUTNAME));
  for (int i = 0; loader && i < count; ++i) {
    EnSysErrorCode error = EN_ERR_NONE;
    wchar_t* name = nullptr;
    unsigned char len = 0;
    // The two kinds differ in ownership: long names are allocated through BlockMemAlloc, short
    // ones get no allocator and come from the engine heap. FreeRoadNames has to make the same
    // distinction.
    const bool ok = longNames
                        ? loader->ReadName(static_cast<int>(offsets[i]), name, len, &BlockMemAlloc, error)
                        : loader->ReadShortName(static_cast<int>(offsets[i]), name, len, nullptr, error);
    if (!ok) break;
    outNames[i] = name;
    outLens[i] = len;
  }
  names = outNames;
  lens = outLens;
  return true;
}

// The count must be the one the names were read with, so a road's nNameCount may not change
// between reading and destruction.
void FreeRoadNames(wchar_t** names, uint8_t* lens, int count, bool longNames) {
  if (names) {
    for (int i = 0; i < count; ++i) {
      if (!names[i]) continue;
      if (longNames)
        BlockMemFree(names[i]);
      else
        EngineHeapFree(names[i]);
    }
  }
  BlockMemFree(names);
  BlockMemFree(lens);
}

}  // namespace

void* DspArrayAlloc(size_t size, uint32_t count) {
  if (count == 0) return nullptr;
  // Tests by division, so that neither the product nor the added header can overflow size_t.
  if (size != 0 && count > (SIZE_MAX - kArrayHeader) / size) return nullptr;
  // For 3 elements of 20 bytes this takes 76 bytes: the count goes into bytes 12 to 15 and the
  // elements start at byte 16.
  unsigned char* block = static_cast<unsigned char*>(BlockMemAlloc(kArrayHeader + size * count));
  if (!block) return nullptr;
  *reinterpret_cast<uint32_t*>(block + kArrayHeader - sizeof(uint32_t)) = count;
  return block + kArrayHeader;
}

// Reads the four bytes before the pointer, so it must be the exact address DspArrayAlloc returned,
// not one further into the array.
uint32_t DspArrayCount(const void* array) {
  if (!array) return 0;
  return *reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(array) - sizeof(uint32_t));
}

// The pool knows the block by its start, 16 bytes before the elements. No destructors run here;
// the owner runs them first.
void DspArrayFree(void* array) {
  if (array) BlockMemFree(static_cast<unsigned char*>(array) - kArrayHeader);
}

// ---------------------------------------------------------------------------
// Records

ST_DSP_AREA::ST_DSP_AREA()
    : rect{0, 0, 0, 0},
      nPoints(0),
      nName1Len(0),
      nName2Len(0),
      pName1(nullptr),
      pName2(nullptr),
      pPoints(nullptr) {}

ST_DSP_AREA::~ST_DSP_AREA() {
  BlockMemFree(pPoints);
  BlockMemFree(pName1);
  BlockMemFree(pName2);
}

ST_DSP_LINE::ST_DSP_LINE() : rect{0, 0, 0, 0}, nPoints(0), pPoints(nullptr) {}

ST_DSP_LINE::~ST_DSP_LINE() { BlockMemFree(pPoints); }

// With all pointers null, a record that was constructed but never filled can be destroyed like a
// filled one.
ST_DSP_ROAD::ST_DSP_ROAD()
    : rect{0, 0, 0, 0},
      nPoints(0),
      nNameCount(0),
      nDir(0),
      nLabelLen(0),
      pPoints(nullptr),
      pLongLens(nullptr),
      pLongNames(nullptr),
      pShortLens(nullptr),
      pShortNames(nullptr),
      pLabel(nullptr),
      pLongOffsets(nullptr),
      pShortOffsets(nullptr),
      nRoadId(-1) {}

ST_DSP_ROAD::~ST_DSP_ROAD() {
  BlockMemFree(pPoints);
  BlockMemFree(pLabel);
  BlockMemFree(pLongOffsets);
  BlockMemFree(pShortOffsets);
  FreeRoadNames(pLongNames, pLongLens, nNameCount, true);
  FreeRoadNames(pShortNames, pShortLens, nNameCount, false);
}

// Names and lengths are filled together by one read, so it does not matter which of the two
// getters is called first.
wchar_t** ST_DSP_ROAD::GetLongNames() {
  ReadRoadNames(pLongOffsets, nNameCount, true, pLongNames, pLongLens);
  return pLongNames;
}

uint8_t* ST_DSP_ROAD::GetLongNameLens() {
  ReadRoadNames(pLongOffsets, nNameCount, true, pLongNames, pLongLens);
  return pLongLens;
}

wchar_t** ST_DSP_ROAD::GetShortNames() {
  ReadRoadNames(pShortOffsets, nNameCount, false, pShortNames, pShortLens);
  return pShortNames;
}

uint8_t* ST_DSP_ROAD::GetShortNameLens() {
  ReadRoadNames(pShortOffsets, nNameCount, false, pShortNames, pShortLens);
  return pShortLens;
}

ST_DSP_POI::ST_DSP_POI()
    : x(0),
      y(0),
      nNameOffset(0),
      nIconKey(kDspNoIcon),
      nNameLen(0),
      nDataSet(kDspPoiNoDataSet),
      nDataLevel(0),
      pName(nullptr),
      pExtra(nullptr),
      nPoiId(-1),
      nHeight(-1) {}

ST_DSP_POI::~ST_DSP_POI() {
  BlockMemFree(pName);
  BlockMemFree(pExtra);
}

// Only a successful read is cached in pName; after a failure or an empty name the next call tries
// the loader again.
const wchar_t* ST_DSP_POI::GetName() {
  if (pName) return pName;
  CGIS_LoadForPOIName* loader = static_cast<CGIS_LoadForPOIName*>(NameLoader(EN_LOADER_POINAME));
  CMapDataMng* data = MapData();
  if (!loader || !data) return nullptr;
  // 254 and 255 name the data set of the path table (national map) or the
  // base row; a block map's POI carries the low byte of its id.
  int row = nDataSet;
  // Both special ids give the same row, chosen by whether the national map is loaded now: 254
  // becomes -1 with it and -2 without, while 37 stays 37.
  if (nDataSet >= 254) row = data->IsNationMapLoad() ? -1 : -2;
  EnSysErrorCode error = EN_ERR_NONE;
  wchar_t* name = nullptr;
  unsigned char len = 0;
  if (!loader->LoadPOIName(row, static_cast<int>(nNameOffset), name, len, nullptr, error) || len == 0)
    return nullptr;
  pName = name;
  nNameLen = len;
  return pName;
}

// The name is read first because nNameLen is set only by a successful read; until then it keeps
// its earlier value, 0 from the constructor.
int ST_DSP_POI::GetNameLen() {
  GetName();
  return nNameLen;
}

// ---------------------------------------------------------------------------
// CDspBlockData

size_t CDspBlockData::ElementSize(int type) {
  switch (type) {
    case EN_DSPDATA_RAW:
      return 1;
    case EN_DSPDATA_AREA:
      return sizeof(ST_DSP_AREA);
    case EN_DSPDATA_POI:
      return sizeof(ST_DSP_POI);
    case EN_DSPDATA_LINE:
      return sizeof(ST_DSP_LINE);
    case EN_DSPDATA_ROAD:
      return sizeof(ST_DSP_ROAD);
    default:
      return 0;
  }
}

CDspBlockData* CDspBlockData::Create(int type, uint32_t count) {
  const size_t size = ElementSize(type);
  // Tags 5 and 7 to 11 have no size here and are refused too; such arrays come in through Attach.
  if (size == 0) return nullptr;
  CDspBlockData* block = new CDspBlockData;
  if (!block) return nullptr;
  // The type is still recorded, but with no array the typed getters return null and the destructor
  // has nothing to free.
  if (count == 0) {
    block->m_nType = type;
    return block;
  }
  void* data = DspArrayAlloc(size, count);
  if (!data) {
    // The object has no array yet, so its destructor returns at once.
    delete block;
    return nullptr;
  }
  switch (type) {
    case EN_DSPDATA_AREA:
      ConstructAll<ST_DSP_AREA>(data, count);
      break;
    case EN_DSPDATA_POI:
      ConstructAll<ST_DSP_POI>(data, count);
      break;
    case EN_DSPDATA_LINE:
      ConstructAll<ST_DSP_LINE>(data, count);
      break;
    case EN_DSPDATA_ROAD:
      ConstructAll<ST_DSP_ROAD>(data, count);
      break;
    // Raw bytes are left uninitialised.
    default:
      break;
  }
  // Attached only once all elements are constructed, since from here on the destructor would
  // destroy them.
  block->Attach(type, data, count);
  return block;
}

// Overwrites the old pointer without freeing it, hence the need for an empty object. A null array
// forces the count to 0, whatever was passed.
void CDspBlockData::Attach(int type, void* data, uint32_t count) {
  m_nType = type;
  m_pData = data;
  m_nCount = data ? count : 0;
}

// The type tag alone selects the element destructor, so it must match what the array really holds.
// The array must also come from DspArrayAlloc, because DspArrayFree steps back over its header.
CDspBlockData::~CDspBlockData() {
  if (!m_pData) return;
  switch (m_nType) {
    case EN_DSPDATA_AREA:
      DestroyAll<ST_DSP_AREA>(m_pData, m_nCount);
      break;
    case EN_DSPDATA_POI:
      DestroyAll<ST_DSP_POI>(m_pData, m_nCount);
      break;
    case EN_DSPDATA_LINE:
      DestroyAll<ST_DSP_LINE>(m_pData, m_nCount);
      break;
    case EN_DSPDATA_ROAD:
      DestroyAll<ST_DSP_ROAD>(m_pData, m_nCount);
      break;
    default:
      break;  // raw bytes; display maps 4..6 free their members before
  }
  DspArrayFree(m_pData);
  m_pData = nullptr;
  m_nCount = 0;
}

}  // namespace sde
