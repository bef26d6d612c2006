/*
 * CGIS_NetworkRoadCache.cpp — see sde/CGIS_NetworkRoadCache.h.
 */
#include "sde/CGIS_NetworkRoadCache.h"

#include <cstring>
#include <string>

#include "mapdata/MapDataUtil.h"
#include "platform/Cp936.h"
#include "routing/NetworkFile.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"

namespace sde {

namespace {

// Caches the road data of one map block and decodes roads on demand. A road number is mapped to
// its level, EnsureLevel reads that level's raw geometry section and sets up an empty object
// table, and Decode fills a table slot the first time its road is asked for. Asking for another
// block frees the objects of the current one, so returned road pointers are good only until then
// or until Release. The expansion table is cached separately, with its own current block. Arrays
// come from pool 1 and must go back to it.
void* Pool1(size_t bytes) {
  CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
  return pools ? pools->Alloc(1, bytes ? bytes : 1) : nullptr;
}

void Pool1Free(void* block) {
  if (block)
    if (CRouteMemoryPools* pools = CRouteMemoryPools::Instance()) pools->Free(1, block);
}

// Walks from the controller to the name loader and gives null as soon as a link is missing, so
// callers have to test the result.
CGIS_LoadForRutName* NameLoader() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  return container ? static_cast<CGIS_LoadForRutName*>(container->GetLoader(EN_LOADER_RUTNAME)) : nullptr;
}

// Also used on half-decoded objects: null arrays are skipped, so a new object's pointers must
// start as null. An array member added to the object has to be listed here too, or it leaks.
void FreeObject(ST_NET_RUTOBJ* o) {
  if (!o) return;
  for (void* p : {static_cast<void*>(o->pPoints), static_cast<void*>(o->pName), static_cast<void*>(o->pShortName),
                  static_cast<void*>(o->pSigns), static_cast<void*>(o->pPictures), static_cast<void*>(o->pFirstList),
                  static_cast<void*>(o->pSecondList), static_cast<void*>(o->pLanes)})
    Pool1Free(p);
  Pool1Free(o);
}

/* Bytes of one direction's lane data for its count byte v. */
uint64_t LaneBytes(unsigned v) {
  if (v <= 15) return 0;
  // The high four bits count lanes and the low four count entries of 2 + lanes bytes. For v = 0x32
  // that is 3 + 2 * (2 + 3) = 13 bytes.
  const uint64_t lanes = v >> 4;
  return lanes + (v & 15u) * (2 + lanes);
}

}  // namespace

/* ---- Road object ------------------------------------------------------- */

const ST_NET_SIGN* ST_NET_RUTOBJ::FindSign(uint16_t code) const {
  for (int i = 0; i < GetSignCount(); ++i)
    if (pSigns[i].nCode == code) return &pSigns[i];
  return nullptr;
}

const ST_NET_PICREC* ST_NET_RUTOBJ::FindRecord12(uint32_t key) const {
  for (int i = 0; i < GetPictureCount(); ++i)
    if (pPictures[i].nNextRoad == key) return &pPictures[i];
  return nullptr;
}

int ST_NET_RUTOBJ::InFirstList(uint16_t road) const {
  for (int i = 0; i < GetFirstListCount(); ++i)
    if (pFirstList[i] == road) return 1;
  return 0;
}

// Gives a position, not a yes or no as InFirstList does: 0 is a hit and -1 means absent.
int ST_NET_RUTOBJ::IndexInSecondList(uint16_t road) const {
  for (int i = 0; i < GetSecondListCount(); ++i)
    if (pSecondList[i] == road) return i;
  return -1;
}

// The long name is read on first use and then kept in the object, allocated through Pool1 so that
// FreeObject can return it. If the read fails, the short name is returned and the next call tries
// again.
const wchar_t* ST_NET_RUTOBJ::GetName() {
  if (!pName && nNameOffset >= 0)
    if (CGIS_LoadForRutName* names = NameLoader()) {
      wchar_t* name = nullptr;
      unsigned char length = 0;
      EnSysErrorCode error = EN_ERR_NONE;
      if (names->ReadName(nNameOffset, name, length, Pool1, error)) pName = name;
    }
  return pName ? pName : pShortName;
}

/* ---- Cache -------------------------------------------------------------- */

CGIS_NetworkRoadCache::CGIS_NetworkRoadCache(CGIS_NetworkLoadForRPData* loader)
    : m_pGeo(),
      m_nGeoSize(),
      m_pObjects(),
      m_nFirst(),
      m_pLoader(loader),
      m_nBlock(-1),
      m_pExpansion(nullptr),
      m_nExpansionSize(0),
      m_nExpansionBlock(0xFFFF),
      m_nExpansionEntries(0),
      m_items(),
      m_nLastPacked(0) {}

CGIS_NetworkRoadCache::~CGIS_NetworkRoadCache() { Release(); }

void CGIS_NetworkRoadCache::ReleaseBlock() {
  for (int l = 0; l < kLevels; ++l) {
    if (m_pObjects[l]) {
      // The table's length is known only from the loader's header for the old block, so m_nBlock
      // is reset last and the loader must still be usable when the cache is released.
      const ST_NET_LEVELHEAD* h = m_nBlock >= 0 ? m_pLoader->GetLevelHeader(m_nBlock, l) : nullptr;
      for (uint32_t i = 0; h && i < h->nRoads; ++i) FreeObject(m_pObjects[l][i]);
      Pool1Free(m_pObjects[l]);
      m_pObjects[l] = nullptr;
    }
    Pool1Free(m_pGeo[l]);
    m_pGeo[l] = nullptr;
    m_nGeoSize[l] = 0;
  }
  m_nBlock = -1;
}

void CGIS_NetworkRoadCache::Release() {
  ReleaseBlock();
  Pool1Free(m_pExpansion);
  m_pExpansion = nullptr;
  m_nExpansionSize = 0;
  // 0xFFFF marks that no expansion table is held, which makes the next GetExpansion load one.
  m_nExpansionBlock = 0xFFFF;
  m_nExpansionEntries = 0;
}

// Makes one level of a block available and returns 1, also for a level without roads, where m_pGeo
// stays null. Arguments out of range return 0 without touching error; read and memory failures set
// it.
int CGIS_NetworkRoadCache::EnsureLevel(int block, int level, EnSysErrorCode& error) {
  if (!m_pLoader || !m_pLoader->IsLoaded() || block < 0 || block >= m_pLoader->GetBlockCount() || level < 0 ||
      level >= kLevels)
    return 0;
  if (block != m_nBlock) {
    // Must come before m_nBlock changes, because it looks up the road counts of the block being
    // dropped.
    ReleaseBlock();
    m_nBlock = block;
    std::memcpy(m_nFirst, m_pLoader->GetFirstRoads(block), sizeof m_nFirst);
  }
  const ST_NET_LEVELHEAD* h = m_pLoader->GetLevelHeader(block, level);
  if (h->nRoads == 0 || m_pGeo[level]) return 1;
  CNetworkFile* file = m_pLoader->GetLevelFile(block, level);
  if (!file) {
    error = EN_ERR_NETREAD;
    return 0;
  }
  unsigned char* geo = static_cast<unsigned char*>(Pool1(h->nGeoSize));
  ST_NET_RUTOBJ** objects = static_cast<ST_NET_RUTOBJ**>(Pool1(sizeof(ST_NET_RUTOBJ*) * h->nRoads));
  if (!geo || !objects) {
    Pool1Free(geo);
    Pool1Free(objects);
    error = EN_ERR_MEMORY;
    return 0;
  }
  if (file->ReadFile(h->nGeoOffset, geo, h->nGeoSize) != h->nGeoSize) {
    Pool1Free(geo);
    Pool1Free(objects);
    error = EN_ERR_NETREAD;
    return 0;
  }
  // A null slot means not decoded yet. The members are set only after the read has succeeded, so a
  // non-null m_pGeo means that the object table exists as well, and a failed level is tried again
  // next time.
  std::memset(objects, 0, sizeof(ST_NET_RUTOBJ*) * h->nRoads);
  m_pGeo[level] = geo;
  m_nGeoSize[level] = h->nGeoSize;
  m_pObjects[level] = objects;
  return 1;
}

int CGIS_NetworkRoadCache::EnsureRoad(int block, int number, EnSysErrorCode& error) {
  const uint16_t* first = m_pLoader && m_pLoader->IsLoaded() ? m_pLoader->GetFirstRoads(block) : nullptr;
  if (!first || number < 0) return 0;
  // The first road number of each level decides which level holds the number; the cast only views
  // the pointer as the array LevelOfNumber takes.
  const int level =
      netfile::LevelOfNumber(*reinterpret_cast<const uint16_t(*)[kLevels]>(first), static_cast<uint32_t>(number));
  return EnsureLevel(block, level, error);
}

ST_NET_RUTOBJ* CGIS_NetworkRoadCache::GetRoadObject(uint32_t roadId, EnSysErrorCode& error) {
  // The low 17 bits are the block and the rest is the road number: 0x00140002 is road 10 of block
  // 2.
  return GetRoadObject(static_cast<int>(roadId & 0x1FFFFu), static_cast<int>(roadId >> 17), error);
}

ST_NET_RUTOBJ* CGIS_NetworkRoadCache::GetRoadObject(int block, int number, EnSysErrorCode& error) {
  const uint16_t* first = m_pLoader && m_pLoader->IsLoaded() ? m_pLoader->GetFirstRoads(block) : nullptr;
  if (!first || number < 0) return nullptr;
  const int level =
      netfile::LevelOfNumber(*reinterpret_cast<const uint16_t(*)[kLevels]>(first), static_cast<uint32_t>(number));
  // Slots count from the level's first road: if that is number 100, road 107 is at index 7.
  return GetRoadObjectAt(block, level, number - first[level], error);
}

ST_NET_RUTOBJ* CGIS_NetworkRoadCache::GetRoadObjectAt(int block, int level, int index, EnSysErrorCode& error) {
  if (!EnsureLevel(block, level, error)) return nullptr;
  const ST_NET_LEVELHEAD* h = m_pLoader->GetLevelHeader(block, level);
  if (index < 0 || index >= h->nRoads) return nullptr;
  // The slot owns the object, so repeated calls return the same pointer. A failed decode leaves it
  // null and is attempted again on the next call.
  if (!m_pObjects[level][index]) m_pObjects[level][index] = Decode(level, index, error);
  return m_pObjects[level][index];
}

// Builds an object from a fixed-size record plus a variable part elsewhere in the section. The
// variable part is read strictly in order through at: point deltas, 8-byte blocks, short name,
// signs, pictures, two lists, lane data. Skipping or resizing one shifts all that follow.
ST_NET_RUTOBJ* CGIS_NetworkRoadCache::Decode(int level, int index, EnSysErrorCode& error) {
  const unsigned char* sec = m_pGeo[level];
  const uint64_t size = m_nGeoSize[level];
  const unsigned char* r = sec + uint64_t{netfile::kGeometryRecordBytes} * index;
  const uint32_t number = Le16(r);
  const uint32_t n = Le16(r + 2) & 0x1FFFu;
  const uint32_t g = Le32(r + 4);
  // The counts are packed from the lowest bit up. With g = 0x9A there are 2 blocks, 3 short name
  // bytes and 1 sign.
  const uint32_t blocks8 = g & 7u, shortLen = (g >> 3) & 15u, signs = (g >> 7) & 255u, pictures = (g >> 15) & 15u,
                 list1 = (g >> 19) & 15u, list2 = (g >> 23) & 15u;
  auto damaged = [&]() -> ST_NET_RUTOBJ* {
    error = EN_ERR_NETREAD;
    return nullptr;
  };
  // The stored number must fit the slot. The second list has four bits here but only three in
  // nPacked, so more than 7 entries cannot be represented.
  if (number != m_nFirst[level] + static_cast<uint32_t>(index) || list2 > 7) return damaged();
  CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
  ST_NET_RUTOBJ* o = pools ? pools->AllocRoadObject() : nullptr;
  if (!o) {
    error = EN_ERR_MEMORY;
    return nullptr;
  }
  auto fail = [&](EnSysErrorCode code) -> ST_NET_RUTOBJ* {
    FreeObject(o);
    error = code;
    return nullptr;
  };
  o->nBlock = static_cast<uint16_t>(m_nBlock);
  o->nRoad = static_cast<uint16_t>(number);
  // The counts fill all 32 bits: 13 for points, 8 for signs, 4 for pictures, 4 for the first list
  // and 3 for the second.
  o->nPacked = n | (signs << 13) | (pictures << 21) | (list1 << 25) | (list2 << 29);
  uint64_t at = Le32(r + 16);
  // The first point is stored whole in the record, so n points need n - 1 deltas of 4 bytes: 5
  // points take 16.
  const uint64_t deltas = n > 1 ? 4ull * (n - 1) : 0;
  if (!InFile(at, deltas + 8ull * blocks8 + shortLen, size)) return fail(EN_ERR_NETREAD);
  if (n > 0) {
    o->pPoints = static_cast<ST_GEO_PTXY*>(Pool1(sizeof(ST_GEO_PTXY) * n));
    if (!o->pPoints) return fail(EN_ERR_MEMORY);
    o->pPoints[0] = ST_GEO_PTXY{LeI32(r + 8), LeI32(r + 12)};
    for (uint32_t k = 1; k < n; ++k) {
      const unsigned char* d = sec + at + 4ull * (k - 1);
      // Each delta builds on the point before it, and the cast keeps its sign: 0xFFFE moves by -2.
      o->pPoints[k].x = o->pPoints[k - 1].x + static_cast<int16_t>(Le16(d));
      o->pPoints[k].y = o->pPoints[k - 1].y + static_cast<int16_t>(Le16(d + 2));
    }
  }
  at += deltas;
  // Only the first four bytes of the first block are used; -1 tells GetName that there is no long
  // name to load.
  o->nNameOffset = blocks8 ? LeI32(sec + at) : -1;
  at += 8ull * blocks8;
  const std::wstring shortName =
      platform::Cp936ToWide(std::string(reinterpret_cast<const char*>(sec + at), shortLen));
  // Sized from the converted text, since two bytes can become one character. It is allocated even
  // for an empty name, which gives GetName a terminated string to fall back on.
  o->pShortName = static_cast<wchar_t*>(Pool1(sizeof(wchar_t) * (shortName.size() + 1)));
  if (!o->pShortName) return fail(EN_ERR_MEMORY);
  std::memcpy(o->pShortName, shortName.c_str(), sizeof(wchar_t) * (shortName.size() + 1));
  at += shortLen;
  if (signs) {
    o->pSigns = static_cast<ST_NET_SIGN*>(Pool1(sizeof(ST_NET_SIGN) * signs));
    if (!o->pSigns) return fail(EN_ERR_MEMORY);
    for (uint32_t i = 0; i < signs; ++i) {
      // Two checks per sign are needed because the text length t is known only once the 4-byte
      // head has been read.
      if (!InFile(at, 4, size)) return fail(EN_ERR_NETREAD);
      ST_NET_SIGN& s = o->pSigns[i];
      s.nCode = Le16(sec + at);
      s.nValue = sec[at + 2];
      const uint32_t t = sec[at + 3];
      at += 4;
      if (!InFile(at, 2ull * t, size)) return fail(EN_ERR_NETREAD);
      const uint32_t kept = t < 31 ? t : 31;  // the display text keeps 31 units
      for (uint32_t k = 0; k < kept; ++k) s.text[k] = static_cast<wchar_t>(Le16(sec + at + 2 * k));
      s.text[kept] = 0;
      s.nLength = static_cast<uint8_t>(kept);
      // Moves past the whole stored text, not just the part kept: with t = 40, 31 units are kept
      // but 80 bytes are skipped.
      at += 2ull * t;
    }
  }
  // One check covers the pictures and both lists: 2 pictures with lists of 3 and 1 need 24 + 8 =
  // 32 bytes.
  if (!InFile(at, 12ull * pictures + 2ull * (list1 + list2), size)) return fail(EN_ERR_NETREAD);
  if (pictures) {
    o->pPictures = static_cast<ST_NET_PICREC*>(Pool1(sizeof(ST_NET_PICREC) * pictures));
    if (!o->pPictures) return fail(EN_ERR_MEMORY);
    for (uint32_t i = 0; i < pictures; ++i, at += 12)
      o->pPictures[i] = ST_NET_PICREC{Le32(sec + at), LeI32(sec + at + 4), LeI32(sec + at + 8)};
  }
  for (int which = 0; which < 2; ++which) {
    const uint32_t count = which == 0 ? list1 : list2;
    if (!count) continue;
    uint16_t* list = static_cast<uint16_t*>(Pool1(sizeof(uint16_t) * count));
    if (!list) return fail(EN_ERR_MEMORY);
    for (uint32_t i = 0; i < count; ++i, at += 2) list[i] = Le16(sec + at);
    (which == 0 ? o->pFirstList : o->pSecondList) = list;
  }
  if (g & 0x80000000u) {
    if (!InFile(at, 2, size)) return fail(EN_ERR_NETREAD);
    // Two count bytes, one per direction, come before the lane data and are copied with it. The
    // largest total is 2 + 2 * 270 = 542, which fits nLaneBytes.
    const uint64_t bytes = 2 + LaneBytes(sec[at]) + LaneBytes(sec[at + 1]);
    if (!InFile(at, bytes, size)) return fail(EN_ERR_NETREAD);
    o->pLanes = static_cast<unsigned char*>(Pool1(static_cast<size_t>(bytes)));
    if (!o->pLanes) return fail(EN_ERR_MEMORY);
    std::memcpy(o->pLanes, sec + at, static_cast<size_t>(bytes));
    o->nLaneBytes = static_cast<uint16_t>(bytes);
  }
  return o;
}

// Finds the items stored for a pair of roads by binary search in the block's table. The result
// points to m_items, which the next successful lookup overwrites, so use or copy it first. Null
// with error untouched means there is nothing for the pair.
const ST_NET_EXPITEM* CGIS_NetworkRoadCache::GetExpansion(int block, uint16_t first, uint16_t second, int& count,
                                                          EnSysErrorCode& error) {
  count = 0;
  if (!m_pLoader || !m_pLoader->IsLoaded() || block < 0 || block >= m_pLoader->GetBlockCount()) return nullptr;
  if (m_nExpansionBlock != block) {
    Pool1Free(m_pExpansion);
    m_pExpansion = nullptr;
    m_nExpansionSize = 0;
    m_nExpansionEntries = 0;
    // Noted before loading, so a block without a table is remembered and later calls stop at the
    // null test below. The failure paths put 0xFFFF back so that loading is retried.
    m_nExpansionBlock = block;
    uint32_t size = 0, offset = 0;
    m_pLoader->GetExpansionEntry(block, size, offset);
    if (size == 0) return nullptr;
    unsigned char* table = static_cast<unsigned char*>(Pool1(size));
    if (!table) {
      m_nExpansionBlock = 0xFFFF;
      error = EN_ERR_MEMORY;
      return nullptr;
    }
    // A short read becomes -1 and shares the error path with a negative count. The table is a
    // 2-byte count followed by 8-byte entries.
    const int16_t entries = static_cast<int16_t>(table && m_pLoader->GetMainFile()->ReadFile(offset, table, size) == size
                                                     ? Le16(table)
                                                     : -1);
    if (entries < 0 || !InFile(2, 8ull * entries, size)) {
      Pool1Free(table);
      m_nExpansionBlock = 0xFFFF;
      error = EN_ERR_NETREAD;
      return nullptr;
    }
    m_pExpansion = table;
    m_nExpansionSize = size;
    m_nExpansionEntries = entries;
  }
  if (!m_pExpansion) return nullptr;
  // Entries must be sorted by first, then second, which this combined value reproduces: 2 and 5
  // give 0x00020005.
  const uint32_t key = (uint32_t{first} << 16) | second;
  int lo = 0, hi = m_nExpansionEntries;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const unsigned char* e = m_pExpansion + 2 + 8 * mid;
    const uint32_t k = (uint32_t{Le16(e)} << 16) | Le16(e + 2);
    if (k == key) {
      const uint32_t packed = Le32(e + 4);
      // The low byte is the item count and the rest an offset from the table's start: 0x00012003
      // means 3 items at byte 288. The limit keeps n within m_items.
      const uint32_t n = packed & 0xFFu, at = packed >> 8;
      if (n > static_cast<uint32_t>(kMaxExpansion) || !InFile(at, 4ull * n, m_nExpansionSize)) {
        error = EN_ERR_NETREAD;
        return nullptr;
      }
      for (uint32_t i = 0; i < n; ++i)
        m_items[i] = ST_NET_EXPITEM{Le16(m_pExpansion + at + 4 * i), Le16(m_pExpansion + at + 4 * i + 2)};
      m_nLastPacked = packed;
      count = static_cast<int>(n);
      return n ? m_items : nullptr;
    }
    if (k < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

}  // namespace sde
