/*
 * CGIS_LoadForRut.cpp — see sde/CGIS_LoadForRut.h.
 *
 * Geometry record (20 bytes): u16 road number, u16 point count (low 13
 * bits), u32 flags G, i32 x, i32 y of the first point, u32 data offset;
 * data: n−1 i16 delta pairs, (G & 7) 8-byte blocks (the first u32 the name
 * offset), ((G >> 3) & 15) bytes of short name, then items not read here.
 *
 * Road record (20 bytes): u16 number, u16 start node, u16 end node, u16 W6,
 * u32 W8, u32 W12, u32 variable-part offset.  Node record (16 bytes): u16
 * number, u16 flags F, i32 x, i32 y, u32 variable-part offset; variable
 * part: [F bit 11] u32 substitute, [F bit 10] u8 m + m u16, [F bit 0] u32
 * partner road, ((F >> 2) & 31) u16 road numbers.
 */
#include "sde/CGIS_LoadForRut.h"

#include <cstring>
#include <new>
#include <vector>

#include "mapdata/MapDataUtil.h"
#include "routing/NetworkFile.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CMapDataMng.h"
#include "sde/CRutObject.h"

namespace sde {

namespace {

using netfile::LevelHeader;

// Loads the roads of one map block, either their shapes or their network records, into arrays
// indexed by road or node number. ReadBlockLevels picks the files, reads the five level headers
// and works out the first numbers of each level; LoadFeaRut and LoadNetRut then read each level's
// section, check its records and fill the arrays. The open main file and the section buffer are
// shared between calls, so both loaders hold the mutex throughout. Results must be freed with the
// matching Free method and the same `memory` they were loaded with.
constexpr int kSlotNetwork = 13;
// Negative rows select the main files; rows from 0 up are the data sets, as in the loop of
// ReadBlockLevels.
constexpr int kRowPathTable = -1;
constexpr int kRowBase = -2;
constexpr int kLevels = netfile::kLevels;

void* Take(size_t bytes, IMemoryMng* memory) {
  // A request for nothing still gets a block, so a null result always means that memory ran out.
  // This matters for a block that has roads but no nodes.
  if (bytes == 0) bytes = 1;
  return memory ? memory->Alloc(bytes) : EngineHeapAlloc(bytes);
}

// `memory` must be the one given to Take, or null again for the engine heap.
void Give(void* block, IMemoryMng* memory) {
  if (!block) return;
  if (memory)
    memory->Free(block);
  else
    EngineHeapFree(block);
}

bool ReadAt(CNetworkFile& file, uint64_t offset, void* buffer, uint64_t length) {
  // An empty read succeeds without touching the file. Offsets or lengths beyond 32 bits are
  // refused, as the casts below could otherwise cut them short, and a partial read counts as a
  // failure.
  if (length == 0) return true;
  if (offset > 0xFFFFFFFFull || length > 0xFFFFFFFFull) return false;
  return file.ReadFile(static_cast<unsigned long>(offset), buffer, static_cast<unsigned long>(length)) == length;
}

/* A section read whole into the loader's buffer. */
struct Section {
  // Points into the loader's buffer and is valid only until the next ReadSection. At does no
  // checking, so offsets taken from the data go through Has first.
  const unsigned char* data = nullptr;
  uint32_t size = 0;
  bool Has(uint64_t at, uint64_t length) const { return InFile(at, length, size); }
  const unsigned char* At(uint64_t at) const { return data + at; }
};

IGIS_Tool* MakeRutLoader(CMapDataMng* owner) { return new CGIS_LoadForRut(owner); }

}  // namespace

/* ---- Records ------------------------------------------------------------ */

CRutObject* CGIS_FeaRut::ToRutObject() const {
  _tagOUID id;
  id.nValue = m_nId;
  CRutObject* road = new CRutObject(id);
  if (!road) return nullptr;
  // If the points or the text cannot be set, the half-built object is deleted and the caller gets
  // null.
  if (!road->SetPtList(m_pPts, m_nPtNum) || !road->SetRoadText(m_pShortName)) {
    CRutObject::DeleteRutObj(road);
    return nullptr;
  }
  road->SetNameOffset(m_nNameOffset);
  return road;
}

CNetRutForMatch* CNetRutForMatch::Clone() const {
  CNetRutForMatch* copy = new CNetRutForMatch;
  if (copy) *copy = *this;
  return copy;
}

// The list pointer must be null before the assignment, which frees whatever it finds there.
CNetVtxForMatch::CNetVtxForMatch(const CNetVtxForMatch& other) : m_pRuts(nullptr) { *this = other; }

CNetVtxForMatch& CNetVtxForMatch::operator=(const CNetVtxForMatch& other) {
  if (this == &other) return *this;
  // The new list is made before the old one is freed. If memory runs out, the copy ends up with no
  // list and a count of 0, which is how Clone notices the failure.
  uint32_t* list = nullptr;
  uint8_t count = 0;
  if (other.m_nRutNum && other.m_pRuts) {
    list = static_cast<uint32_t*>(EngineHeapAlloc(sizeof(uint32_t) * other.m_nRutNum));
    if (list) {
      std::memcpy(list, other.m_pRuts, sizeof(uint32_t) * other.m_nRutNum);
      count = other.m_nRutNum;
    }
  }
  EngineHeapFree(m_pRuts);
  m_nId = other.m_nId;
  m_x = other.m_x;
  m_y = other.m_y;
  m_nPartner = other.m_nPartner;
  m_nFlags = other.m_nFlags;
  m_nRutNum = count;
  m_pRuts = list;
  m_nSubstitute = other.m_nSubstitute;
  return *this;
}

CNetVtxForMatch* CNetVtxForMatch::Clone() const {
  CNetVtxForMatch* copy = new CNetVtxForMatch(*this);
  // A differing count means that the road list could not be copied, so the incomplete copy is
  // given up.
  if (copy && copy->m_nRutNum != m_nRutNum) {
    delete copy;
    return nullptr;
  }
  return copy;
}

/* ---- Loader ------------------------------------------------------------- */

struct CGIS_LoadForRut::BlockLevels {
  // Entries of `file` may point at `set` in this same object, so it must not be copied. A level
  // that no file supplies keeps a zeroed header and a null file.
  LevelHeader h[kLevels] = {};
  CNetworkFile* file[kLevels] = {};
  CNetworkFile set;
  uint16_t firstRoad[kLevels] = {};
  uint16_t firstNode[kLevels] = {};
  uint32_t roads = 0;
  uint32_t nodes = 0;
};

CGIS_LoadForRut::CGIS_LoadForRut(CMapDataMng* owner)
    : m_pOwner(owner), m_nGeneration(owner ? owner->GetDataGeneration() : 0), m_pBuffer(nullptr), m_nBuffer(0) {}

CGIS_LoadForRut::~CGIS_LoadForRut() { EngineHeapFree(m_pBuffer); }

// Returns the loader's own buffer, which only grows and is overwritten by the next call. Nothing
// read from it may be kept by pointer.
const unsigned char* CGIS_LoadForRut::ReadSection(CNetworkFile& file, uint32_t offset, uint32_t size,
                                                  EnSysErrorCode& error) {
  if (size > m_nBuffer) {
    unsigned char* grown = static_cast<unsigned char*>(EngineHeapAlloc(size));
    if (!grown) {
      error = EN_ERR_MEMORY;
      return nullptr;
    }
    // The old contents are not needed, so the buffer is replaced rather than copied.
    EngineHeapFree(m_pBuffer);
    m_pBuffer = grown;
    m_nBuffer = size;
  }
  if (ReadAt(file, offset, m_pBuffer, size)) return m_pBuffer;
  error = EN_ERR_NETREAD;
  return nullptr;
}

namespace {

/* The level headers named by a block entry: `count` u32 offsets at +20,
 * each a 20-byte header inside `file`, whose sections must lie inside it. */
bool ReadEntryLevels(CNetworkFile& file, uint32_t block, uint32_t entrySize, int count, int lowLevel, LevelHeader* out,
                     bool& found) {
  const uint64_t size = file.GetFileLength();
  unsigned char head[netfile::kNetHeadBytes];
  if (!ReadAt(file, netfile::kNetHeadAt, head, sizeof head)) return false;
  const uint32_t blocks = Le32(head + 24);
  const uint32_t table = Le32(head + 52);
  // A block outside the table is reported through `found`, with a true result, to keep it apart
  // from a read failure.
  found = block < blocks;
  if (!found) return true;
  // Computed in 64 bits, so a damaged table offset cannot wrap round and pass the check below.
  const uint64_t at = table + uint64_t{entrySize} * block;
  // Room for the largest case, five offsets after the first 20 bytes: 20 + 4 * 5 = 40.
  unsigned char entry[40];
  if (!InFile(at, entrySize, size) || !ReadAt(file, at, entry, entrySize)) return false;
  for (int i = 0; i < count; ++i) {
    const uint32_t offset = Le32(entry + 20 + 4 * i);
    unsigned char raw[netfile::kLevelHeaderBytes];
    if (!InFile(offset, sizeof raw, size) || !ReadAt(file, offset, raw, sizeof raw)) return false;
    // With `lowLevel` 3 and a count of 2, the headers land in levels 3 and 4.
    out[lowLevel + i] = netfile::ReadLevelHeader(raw);
    if (!netfile::LevelHeaderFits(out[lowLevel + i], size)) return false;
  }
  return true;
}

}  // namespace

int CGIS_LoadForRut::ReadBlockLevels(int block, BlockLevels& b, EnSysErrorCode& error) {
  if (!m_pOwner || block < 0 || static_cast<uint32_t>(block) > netfile::kMaxBlocks) return 0;
  // National data keeps all five levels in one file. Otherwise the base file gives levels 3 and 4,
  // and a data set gives 0 to 2.
  const int national = m_pOwner->IsNationMapLoad();
  const char* path = national ? m_pOwner->GetMapPath(kRowPathTable, kSlotNetwork)
                              : m_pOwner->IsBaseMapLoad() ? m_pOwner->GetMapPath(kRowBase, kSlotNetwork) : nullptr;
  // A replaced data set (or a failed read before) opens the file again.
  const unsigned generation = m_pOwner->GetDataGeneration();
  if (generation != m_nGeneration) {
    m_main.Close();
    m_nGeneration = generation;
  }
  // The main file stays open between calls and is opened only when it is not.
  if (!path || (!m_main.GetIsOpen() && !m_main.Open(path))) {
    error = EN_ERR_FILE;
    return 0;
  }
  bool found = false;
  if (national) {
    if (!ReadEntryLevels(m_main, block, netfile::kEntryNational, 5, 0, b.h, found) || !found) {
      error = EN_ERR_NETREAD;
      return 0;
    }
    for (int l = 0; l < kLevels; ++l) b.file[l] = &m_main;
  } else {
    if (!ReadEntryLevels(m_main, block, netfile::kEntryBase, 2, 3, b.h, found) || !found) {
      error = EN_ERR_NETREAD;
      return 0;
    }
    b.file[3] = b.file[4] = &m_main;
    // Levels 0..2 from the first data set that lists the block.
    const ST_BLOCK_MAPINFO* maps = m_pOwner->GetBlockMapInfo();
    for (int s = 0; s < m_pOwner->GetBlockMapCount(); ++s) {
      if (!maps[s].bFolderExists) continue;
      int position = -1;
      // The block's place in the set's list is its row in that set's file: in a list of 7, 12, 30,
      // block 12 is row 1.
      for (int i = 0; i < maps[s].nBreadthCount && position < 0; ++i)
        if (maps[s].pBreadths[i] == block) position = i;
      if (position < 0) continue;
      const char* setPath = m_pOwner->GetMapPath(s, kSlotNetwork);
      if (!setPath || !b.set.Open(setPath)) {
        error = EN_ERR_FILE;
        return 0;
      }
      if (!ReadEntryLevels(b.set, static_cast<uint32_t>(position), netfile::kEntrySet, 3, 0, b.h, found) ||
          !found) {
        error = EN_ERR_NETREAD;
        return 0;
      }
      b.file[0] = b.file[1] = b.file[2] = &b.set;
      break;
    }
  }
  // Road and node numbers run through all levels of a block. This gives each level's first number,
  // against which the loaders check the records.
  if (!netfile::FirstNumbers(b.h, b.firstRoad, b.firstNode)) {
    error = EN_ERR_NETREAD;
    return 0;
  }
  for (int l = 0; l < kLevels; ++l) {
    b.roads += b.h[l].nRoads;
    b.nodes += b.h[l].nNodes;
  }
  return 1;
}

// Frees the points and names with the same `memory` as the array itself. It also serves a load
// that failed halfway, where records not yet filled are still in their constructed state.
void CGIS_LoadForRut::FreeFeaRuts(CGIS_FeaRut* roads, int count, IMemoryMng* memory) {
  if (!roads) return;
  for (int i = 0; i < count; ++i) {
    Give(roads[i].m_pPts, memory);
    Give(roads[i].m_pShortName, memory);
  }
  Give(roads, memory);
}

void CGIS_LoadForRut::FreeNetRuts(CNetRutForMatch* roads, CNetVtxForMatch* nodes, int nodeCount, IMemoryMng* memory) {
  Give(roads, memory);
  if (!nodes) return;
  for (int i = 0; i < nodeCount; ++i) {
    Give(nodes[i].m_pRuts, memory);
    // The list may come from `memory`, while the node class frees its list on the engine heap.
    // Clearing the pointer before the destructor runs keeps the list from being freed twice.
    nodes[i].m_pRuts = nullptr;
    nodes[i].~CNetVtxForMatch();
  }
  Give(nodes, memory);
}

// The outputs are set only once every record has been read. A block without roads succeeds with a
// count of 0 and a null array.
int CGIS_LoadForRut::LoadFeaRut(int block, int& count, CGIS_FeaRut*& roads, IMemoryMng* memory,
                                EnSysErrorCode& error) {
  CAutoMutexBridge hold(&m_mutex);
  count = 0;
  roads = nullptr;
  BlockLevels b;
  if (!ReadBlockLevels(block, b, error)) return 0;
  if (b.roads == 0) return 1;
  CGIS_FeaRut* out = static_cast<CGIS_FeaRut*>(Take(sizeof(CGIS_FeaRut) * b.roads, memory));
  if (!out) {
    error = EN_ERR_MEMORY;
    return 0;
  }
  // All records are constructed before anything can fail, because `fail` releases every one of
  // them.
  for (uint32_t i = 0; i < b.roads; ++i) new (&out[i]) CGIS_FeaRut;
  auto fail = [&](EnSysErrorCode code) {
    FreeFeaRuts(out, static_cast<int>(b.roads), memory);
    error = code;
    return 0;
  };
  Section s;
  for (int l = 0; l < kLevels; ++l) {
    const LevelHeader& h = b.h[l];
    if (h.nRoads == 0) continue;
    EnSysErrorCode cause = EN_ERR_NETREAD;
    s.data = b.file[l] ? ReadSection(*b.file[l], h.nGeoOffset, h.nGeoSize, cause) : nullptr;
    s.size = h.nGeoSize;
    if (!s.data) return fail(cause);
    for (uint32_t i = 0; i < h.nRoads; ++i) {
      const unsigned char* r = s.At(uint64_t{netfile::kGeometryRecordBytes} * i);
      // The number is the index into the output. A level whose first road is 100 and which has 50
      // roads accepts 100 to 149, and an id already set shows a duplicate.
      const uint32_t number = Le16(r);
      // Each number of the level exactly once, or the record is damaged.
      if (number < b.firstRoad[l] || number >= uint32_t{b.firstRoad[l]} + h.nRoads || out[number].m_nId != 0xFFFFFFFFu)
        return fail(EN_ERR_NETREAD);
      const uint32_t n = Le16(r + 2) & 0x1FFFu;
      const uint32_t g = Le32(r + 4);
      const uint32_t data = Le32(r + 16);
      const uint32_t blocks8 = g & 7u, shortLen = (g >> 3) & 15u;
      // The first point is in the record itself, so only the others have deltas, 4 bytes each: 3
      // points need 8 bytes.
      const uint64_t deltas = n > 1 ? 4ull * (n - 1) : 0;
      // One check covers deltas, blocks and short name. For 5 points and g = 42, blocks8 is 2 and
      // shortLen 5, so 16 + 16 + 5 = 37 bytes must lie inside the section.
      if (!s.Has(data, deltas + 8ull * blocks8 + shortLen)) return fail(EN_ERR_NETREAD);
      ST_GEO_PTXY* pts = nullptr;
      if (n > 0) {
        pts = static_cast<ST_GEO_PTXY*>(Take(sizeof(ST_GEO_PTXY) * n, memory));
        if (!pts) return fail(EN_ERR_MEMORY);
        pts[0] = ST_GEO_PTXY{LeI32(r + 8), LeI32(r + 12)};
        const unsigned char* d = s.At(data);
        // Each delta is relative to the point before it, not to the first, so the points must be
        // built in order.
        for (uint32_t k = 1; k < n; ++k, d += 4) {
          pts[k].x = pts[k - 1].x + static_cast<int16_t>(Le16(d));
          pts[k].y = pts[k - 1].y + static_cast<int16_t>(Le16(d + 2));
        }
      }
      // Without 8-byte blocks there is no name offset, and -1 stands for that.
      const int32_t name = blocks8 ? LeI32(s.At(data + deltas)) : -1;
      char* shortName = static_cast<char*>(Take(shortLen + 1, memory));
      if (!shortName) {
        // The points do not belong to a record yet, so `fail` would not free them.
        Give(pts, memory);
        return fail(EN_ERR_MEMORY);
      }
      std::memcpy(shortName, s.At(data + deltas + 8ull * blocks8), shortLen);
      shortName[shortLen] = 0;
      // From here the record holds both allocations, and FreeFeaRuts releases them.
      out[number].Init(netfile::MakeId(block, number), static_cast<uint16_t>(n), pts, name, shortName);
    }
  }
  count = static_cast<int>(b.roads);
  roads = out;
  return 1;
}

// Works like LoadFeaRut on the network sections: arrays are handed over only when complete, and a
// block without roads gives 1 with empty outputs.
int CGIS_LoadForRut::LoadNetRut(int block, int& roadCount, CNetRutForMatch*& roads, int& nodeCount,
                                CNetVtxForMatch*& nodes, IMemoryMng* memory, EnSysErrorCode& error) {
  CAutoMutexBridge hold(&m_mutex);
  roadCount = nodeCount = 0;
  roads = nullptr;
  nodes = nullptr;
  BlockLevels b;
  if (!ReadBlockLevels(block, b, error)) return 0;
  if (b.roads == 0) return 1;
  CNetRutForMatch* outRoads = static_cast<CNetRutForMatch*>(Take(sizeof(CNetRutForMatch) * b.roads, memory));
  CNetVtxForMatch* outNodes = static_cast<CNetVtxForMatch*>(Take(sizeof(CNetVtxForMatch) * b.nodes, memory));
  if (outRoads)
    for (uint32_t i = 0; i < b.roads; ++i) new (&outRoads[i]) CNetRutForMatch;
  if (outNodes)
    for (uint32_t i = 0; i < b.nodes; ++i) new (&outNodes[i]) CNetVtxForMatch;
  auto fail = [&](EnSysErrorCode code) {
    // Either allocation may have failed. The node count is passed as 0 when there is no node
    // array.
    FreeNetRuts(outRoads, outNodes, outNodes ? static_cast<int>(b.nodes) : 0, memory);
    error = code;
    return 0;
  };
  if (!outRoads || !outNodes) return fail(EN_ERR_MEMORY);
  const bool national = m_pOwner->IsNationMapLoad() != 0;
  Section s;
  for (int l = 0; l < kLevels; ++l) {
    const LevelHeader& h = b.h[l];
    if (h.nRoads == 0 && h.nNodes == 0) continue;
    EnSysErrorCode cause = EN_ERR_NETREAD;
    s.data = b.file[l] ? ReadSection(*b.file[l], h.nNetOffset, h.nNetSize, cause) : nullptr;
    s.size = h.nNetSize;
    if (!s.data) return fail(cause);
    for (uint32_t i = 0; i < h.nRoads; ++i) {
      const unsigned char* r = s.At(uint64_t{netfile::kRoadRecordBytes} * i);
      const uint32_t number = Le16(r);
      const uint32_t start = Le16(r + 2), end = Le16(r + 4);
      // Ends are checked against the nodes of the whole block, not of this level, so a road may
      // end at a node stored with another level. A missing node is not noticed here.
      if (number < b.firstRoad[l] || number >= uint32_t{b.firstRoad[l]} + h.nRoads ||
          outRoads[number].GetID() != 0xFFFFFFFFu || start >= b.nodes || end >= b.nodes)
        return fail(EN_ERR_NETREAD);
      const uint32_t w6 = Le16(r + 6), w8 = Le32(r + 8), w12 = Le32(r + 12);
      outRoads[number].Init(netfile::MakeId(block, number), netfile::MakeId(block, start), netfile::MakeId(block, end),
                            w8 & 0x3FFFFu, (w12 >> 3) & 0xFFFFFFu, (w6 >> 12) & 3u, w6 & 0xFu);
    }
    // The section's node records begin straight after its road records.
    const uint64_t nodesAt = uint64_t{netfile::kRoadRecordBytes} * h.nRoads;
    for (uint32_t j = 0; j < h.nNodes; ++j) {
      const unsigned char* r = s.At(nodesAt + uint64_t{netfile::kNodeRecordBytes} * j);
      const uint32_t number = Le16(r);
      if (number < b.firstNode[l] || number >= uint32_t{b.firstNode[l]} + h.nNodes ||
          outNodes[number].m_nId != 0xFFFFFFFFu)
        return fail(EN_ERR_NETREAD);
      CNetVtxForMatch& v = outNodes[number];
      const uint32_t f = Le16(r + 2);
      // Bits 2 to 6 hold the number of roads: f = 14 gives 3 roads, and its bit 1 sets the light
      // flag.
      const uint32_t count = (f >> 2) & 31u;
      v.m_nId = netfile::MakeId(block, number);
      v.m_x = LeI32(r + 4);
      v.m_y = LeI32(r + 8);
      v.m_nFlags = (f & 2u) ? CNetVtxForMatch::FLAG_LIGHT : 0;
      if (count > static_cast<uint32_t>(kMaxNodeRoads)) return fail(EN_ERR_NETREAD);
      // The offset in the record is used only if the flags or the count call for a variable part.
      const bool needsPart = count > 0 || (f & ((1u << 11) | (1u << 10) | 1u));
      if (!needsPart) continue;
      // `at` moves through the optional pieces in their stored order, so a piece must be stepped
      // over even when its content is not wanted.
      uint64_t at = Le32(r + 12);
      if (national) {
        if (f & (1u << 10)) v.m_nFlags |= CNetVtxForMatch::FLAG_SECOND_LIST;
        if (f & (1u << 11)) v.m_nFlags |= CNetVtxForMatch::FLAG_SUBSTITUTE;
      }
      if (f & (1u << 11)) {
        if (!s.Has(at, 4)) return fail(EN_ERR_NETREAD);
        // The substitute is kept only for national data, but its 4 bytes are skipped in either
        // case.
        if (national) v.m_nSubstitute = Le32(s.At(at));
        at += 4;
      }
      if (f & (1u << 10)) {
        // The count byte must be checked before it is read to check the list. The list itself is
        // only skipped: a count of 3 moves `at` on by 7 bytes.
        if (!s.Has(at, 1) || !s.Has(at + 1, 2ull * *s.At(at))) return fail(EN_ERR_NETREAD);
        at += 1 + 2ull * *s.At(at);
      }
      if (f & 1u) {
        if (!s.Has(at, 4)) return fail(EN_ERR_NETREAD);
        v.m_nPartner = Le32(s.At(at));
        at += 4;
      }
      if (!s.Has(at, 2ull * count)) return fail(EN_ERR_NETREAD);
      if (count == 0) continue;
      uint32_t* list = static_cast<uint32_t*>(Take(sizeof(uint32_t) * count, memory));
      if (!list) return fail(EN_ERR_MEMORY);
      // Every entry is written below, or the whole load fails and is freed.
      v.m_pRuts = list;
      v.m_nRutNum = static_cast<uint8_t>(count);
      for (uint32_t k = 0; k < count; ++k) {
        // Numbers here are relative to the block and are checked against its total, then turned
        // into full ids.
        const uint32_t road = Le16(s.At(at + 2 * k));
        if (road >= b.roads) return fail(EN_ERR_NETREAD);
        list[k] = netfile::MakeId(block, road);
      }
    }
  }
  roadCount = static_cast<int>(b.roads);
  nodeCount = static_cast<int>(b.nodes);
  roads = outRoads;
  nodes = outNodes;
  return 1;
}

// Must run before the map container can make loaders of this kind. UnregisterRoadNetworkLoaders
// puts a null factory in its place.
void RegisterRoadNetworkLoaders() { CGIS_MapContainer::RegisterLoaderFactory(EN_LOADER_RUT, MakeRutLoader); }

void UnregisterRoadNetworkLoaders() { CGIS_MapContainer::RegisterLoaderFactory(EN_LOADER_RUT, nullptr); }

}  // namespace sde
