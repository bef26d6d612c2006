/*
 * CGIS_NetworkMainDataContainer.cpp — see
 * sde/CGIS_NetworkMainDataContainer.h.
 */
#include "sde/CGIS_NetworkMainDataContainer.h"

#include <cstring>
#include <initializer_list>

#include "mapdata/MapDataUtil.h"
#include "routing/NetworkFile.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSearchNodeTable.h"

namespace sde {

namespace {

// Fills the road and node id fields of a node that have no value.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Null covers both missing pools and a failed allocation. A request for 0 bytes becomes 1, so that
// null is not mistaken for an empty block.
void* PoolAlloc(int pool, size_t bytes) {
  CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
  return pools ? pools->Alloc(pool, bytes ? bytes : 1) : nullptr;
}

// The pool number must be the one used for the allocation. Without a pool instance the call does
// nothing.
void PoolFree(int pool, void* block) {
  if (CRouteMemoryPools* pools = CRouteMemoryPools::Instance()) pools->Free(pool, block);
}

/* Reads restriction entries at `at` of a section into `out`; false when
 * an entry or its periods leave the section or exceed the view. */
bool ReadLimits(const unsigned char* sec, uint32_t size, uint64_t& at, int count, ST_NET_LIMIT* out) {
  // On success, at ends just past the last entry, which lets GetRoad read the backward list
  // directly after the forward one. On failure, out may be partly filled.
  for (int i = 0; i < count; ++i) {
    if (!InFile(at, 4, size)) return false;
    ST_NET_LIMIT& e = out[i];
    e.nPartner = Le16(sec + at);
    e.nUnused = sec[at + 2];
    e.nPeriods = sec[at + 3];
    at += 4;
    // The count is checked before the loop writes into the fixed-size start and end arrays.
    if (e.nPeriods > ST_NET_LIMIT::kMaxPeriods || !InFile(at, 16ull * e.nPeriods, size)) return false;
    for (int k = 0; k < e.nPeriods; ++k) {
      // All starts come before all ends, 8 bytes each. With two periods, the starts are at +0 and
      // +8, the ends at +16 and +24, and the entry takes 32 bytes after its head.
      e.start[k] = ST_NET_PERIOD{Le32(sec + at + 8 * k), Le32(sec + at + 8 * k + 4)};
      e.end[k] = ST_NET_PERIOD{Le32(sec + at + 8 * (e.nPeriods + k)), Le32(sec + at + 8 * (e.nPeriods + k) + 4)};
    }
    at += 16ull * e.nPeriods;
  }
  return true;
}

}  // namespace

// The memset covers the whole object, so the type must stay plain data without virtual methods or
// owning members.
void ST_NET_VTX::Clear() {
  std::memset(this, 0, sizeof *this);
  for (uint32_t& r : roads) r = kNone;
  for (uint32_t& r : second) r = kNone;
  nPartner = nSubstitute = kNone;
}

ST_GEO_PTXY ST_NET_VTX::GetPosition() const { return ST_GEO_PTXY{LeI32(record + 4), LeI32(record + 8)}; }

// The loader is borrowed and must outlive this object. If it is missing or not loaded, m_nBlocks
// is 0 and every block index fails the range checks.
CGIS_NetworkMainDataContainer::CGIS_NetworkMainDataContainer(CGIS_NetworkLoadForRPData* loader)
    : m_nMinLevel(0),
      m_bGroupLoading(1),
      m_pSections(nullptr),
      m_pTables(nullptr),
      m_pLoader(loader),
      m_nBlocks(loader && loader->IsLoaded() ? loader->GetBlockCount() : 0) {}

// ReleaseAll walks both arrays, so they can be freed only after it.
CGIS_NetworkMainDataContainer::~CGIS_NetworkMainDataContainer() {
  ReleaseAll();
  EngineHeapFree(m_pSections);
  EngineHeapFree(m_pTables);
}

// Creates the arrays on first use, both or neither, so other methods need test only one pointer.
// Null slots mean that nothing is loaded for that block.
int CGIS_NetworkMainDataContainer::EnsureBlockArrays() {
  if (m_pSections) return 1;
  const size_t n = m_nBlocks ? m_nBlocks : 1;
  m_pSections = static_cast<LoadedSection**>(EngineHeapAlloc(sizeof(LoadedSection*) * n));
  m_pTables = static_cast<CSearchNodeTable**>(EngineHeapAlloc(sizeof(CSearchNodeTable*) * n));
  if (!m_pSections || !m_pTables) {
    EngineHeapFree(m_pSections);
    EngineHeapFree(m_pTables);
    m_pSections = nullptr;
    m_pTables = nullptr;
    return 0;
  }
  std::memset(m_pSections, 0, sizeof(LoadedSection*) * n);
  std::memset(m_pTables, 0, sizeof(CSearchNodeTable*) * n);
  return 1;
}

int CGIS_NetworkMainDataContainer::IsLevelLoaded(int block, int level) const {
  uint32_t size;
  return Section(block, level, size) != nullptr;
}

// Returns null for a level that is not loaded, and leaves size untouched when the block has no
// section array. The data belongs to the container and lasts until its level is released.
const unsigned char* CGIS_NetworkMainDataContainer::Section(int block, int level, uint32_t& size) const {
  if (!m_pSections || block < 0 || block >= m_nBlocks || level < 0 || level >= kLevels || !m_pSections[block])
    return nullptr;
  size = m_pSections[block][level].size;
  return m_pSections[block][level].data;
}

// Loads the level for the block and, where grouping applies, for its whole group with one read,
// then gives each block its own copy. A return of 1 does not prove that data exists: a run without
// roads also succeeds, so callers look up the section again. Invalid arguments return 0 without
// setting error.
int CGIS_NetworkMainDataContainer::LoadLevelRun(int block, int level, EnSysErrorCode& error) {
  if (!m_pLoader || !m_pLoader->IsLoaded() || block < 0 || block >= m_nBlocks || level < 0 || level >= kLevels)
    return 0;
  if (!EnsureBlockArrays()) {
    error = EN_ERR_MEMORY;
    return 0;
  }
  int first = block, count = 1;
  // In a local map only level 4 is read by group. Levels 0 to 2 can lie in a different set file
  // for each block, and a single read covers one file.
  if (m_bGroupLoading && (!m_pLoader->IsLocal() || level == 4)) m_pLoader->GetLevelGroup(block, level, first, count);
  // The blocks with roads in the run must lie one after the other in the
  // file, so that one read brings them all.
  uint64_t total = 0, begin = 0;
  int start = -1;
  for (int b = first; b < first + count; ++b) {
    const ST_NET_LEVELHEAD* h = m_pLoader->GetLevelHeader(b, level);
    // Blocks without roads add no bytes to the run. The copy loop below must skip the same blocks,
    // or its position would drift from the data.
    if (!h || h->nRoads == 0) continue;
    // If the first block begins at 1000 with 200 bytes, the next one with roads must begin at
    // 1200; anything else fails the load.
    if (start < 0) {
      start = b;
      begin = h->nNetOffset;
    } else if (h->nNetOffset != begin + total) {
      error = EN_ERR_NETREAD;
      return 0;
    }
    total += h->nNetSize;
  }
  if (start < 0 || total == 0) return 1;
  // Counts loads below the minimum level, which GetRoad and the internal node lookups can still
  // cause.
  if (level < m_nMinLevel) ++m_nLoadsBelow;
  CNetworkFile* file = m_pLoader->GetLevelFile(start, level);
  if (!file || total > 0xFFFFFFFFull) {
    error = EN_ERR_NETREAD;
    return 0;
  }
  unsigned char* run = static_cast<unsigned char*>(PoolAlloc(1, static_cast<size_t>(total)));
  if (!run) {
    error = EN_ERR_MEMORY;
    return 0;
  }
  if (file->ReadFile(static_cast<unsigned long>(begin), run, static_cast<unsigned long>(total)) != total) {
    PoolFree(1, run);
    error = EN_ERR_NETREAD;
    return 0;
  }
  uint64_t at = 0;
  int ok = 1;
  for (int b = start; b < first + count && ok; ++b) {
    const ST_NET_LEVELHEAD* h = m_pLoader->GetLevelHeader(b, level);
    if (!h || h->nRoads == 0) continue;
    // One array of kLevels sections per block, made on its first load and kept until ReleaseAll.
    if (!m_pSections[b]) {
      m_pSections[b] = static_cast<LoadedSection*>(PoolAlloc(1, sizeof(LoadedSection) * kLevels));
      if (m_pSections[b])
        std::memset(m_pSections[b], 0, sizeof(LoadedSection) * kLevels);
      else
        ok = 0;
    }
    // A section that is already loaded keeps its copy, so pointers into it stay valid. Separate
    // copies let ReleaseLevel free each one without regard to the run it came from.
    if (ok && !m_pSections[b][level].data) {
      unsigned char* own = static_cast<unsigned char*>(PoolAlloc(1, h->nNetSize));
      if (own) {
        std::memcpy(own, run + at, h->nNetSize);
        m_pSections[b][level] = LoadedSection{own, h->nNetSize};
      } else {
        ok = 0;
      }
    }
    // Advances even when the block was already loaded, since its bytes are in the run either way.
    at += h->nNetSize;
  }
  PoolFree(1, run);
  // Blocks copied before the failure stay loaded and usable.
  if (!ok) error = EN_ERR_MEMORY;
  return ok;
}

// Returns -1 for an unknown block or a negative number. It does not check that the number exists;
// GetRoad does that against the level's road count.
int CGIS_NetworkMainDataContainer::GetLevelOfRoad(int block, int number) const {
  const uint16_t* first = m_pLoader && m_pLoader->IsLoaded() ? m_pLoader->GetFirstRoads(block) : nullptr;
  if (!first || number < 0) return -1;
  return netfile::LevelOfNumber(*reinterpret_cast<const uint16_t(*)[kLevels]>(first), static_cast<uint32_t>(number));
}

// Loads the level if needed and decodes the road with its restrictions. A return of 0 with error
// unchanged means there is no such road; bad data or a failed load sets error.
int CGIS_NetworkMainDataContainer::GetRoad(int block, int number, ST_NET_RUT& road, EnSysErrorCode& error) {
  const int level = GetLevelOfRoad(block, number);
  if (level < 0 || block >= m_nBlocks) return 0;
  const uint16_t first = m_pLoader->GetFirstRoads(block)[level];
  const ST_NET_LEVELHEAD* h = m_pLoader->GetLevelHeader(block, level);
  // Numbers run on across the levels of a block while records are per level: number 125 on a level
  // that starts at 120 is record 5.
  const uint32_t index = static_cast<uint32_t>(number) - first;
  if (index >= h->nRoads) return 0;
  if (!IsLevelLoaded(block, level) && !LoadLevelRun(block, level, error)) return 0;
  uint32_t size = 0;
  const unsigned char* sec = Section(block, level, size);
  if (!sec) return 0;
  const uint64_t at = uint64_t{netfile::kRoadRecordBytes} * index;
  // Each record repeats its own number, so a mismatch shows that the section does not hold what
  // the headers promise.
  if (Le16(sec + at) != number) {
    error = EN_ERR_NETREAD;
    return 0;
  }
  road.nBlock = static_cast<uint16_t>(block);
  road.nIndex = static_cast<uint16_t>(index);
  std::memcpy(road.record, sec + at, sizeof road.record);
  // Cleared first, so a road without a variable part, or one that fails below, carries no
  // restrictions from an earlier use of the struct.
  road.nForward = road.nBackward = 0;
  const uint32_t var = road.GetVarOffset();
  if (var == 0) return 1;
  if (!InFile(var, 4, size)) {
    error = EN_ERR_NETREAD;
    return 0;
  }
  // The head packs four 6-bit connection counts and two 4-bit restriction counts. 0x210C0042 gives
  // connection counts 2, 1, 0 and 3, then 1 forward and 2 backward restrictions. The six
  // connections take 12 bytes, so restrictions start at var + 16.
  const uint32_t head = Le32(sec + var);
  const uint64_t lists = (head & 63u) + ((head >> 6) & 63u) + ((head >> 12) & 63u) + ((head >> 18) & 63u);
  const int forward = (head >> 24) & 15, backward = (head >> 28) & 15;
  uint64_t p = var + 4ull + 2 * lists;
  // The counts are tested before ReadLimits writes into the fixed arrays. Both calls share p, so
  // forward must be read before backward.
  if (forward > ST_NET_RUT::kMaxLimits || backward > ST_NET_RUT::kMaxLimits || !InFile(var + 4ull, 2 * lists, size) ||
      !ReadLimits(sec, size, p, forward, road.forward) || !ReadLimits(sec, size, p, backward, road.backward)) {
    error = EN_ERR_NETREAD;
    return 0;
  }
  road.nForward = static_cast<uint8_t>(forward);
  road.nBackward = static_cast<uint8_t>(backward);
  return 1;
}

// Hides nodes below the minimum level, as if they did not exist. GetConnections and
// GetBorderDirection pass false instead, because they need the node whatever its level.
int CGIS_NetworkMainDataContainer::GetNode(int block, int number, ST_NET_VTX& node, EnSysErrorCode& error) {
  return DecodeNode(block, number, node, true, error);
}

int CGIS_NetworkMainDataContainer::DecodeNode(int block, int number, ST_NET_VTX& node, bool honourMinLevel,
                                              EnSysErrorCode& error) {
  const uint16_t* firstNodes = m_pLoader && m_pLoader->IsLoaded() ? m_pLoader->GetFirstNodes(block) : nullptr;
  if (!firstNodes || number < 0) return 0;
  const int level =
      netfile::LevelOfNumber(*reinterpret_cast<const uint16_t(*)[kLevels]>(firstNodes), static_cast<uint32_t>(number));
  const ST_NET_LEVELHEAD* h = m_pLoader->GetLevelHeader(block, level);
  const uint32_t index = static_cast<uint32_t>(number) - firstNodes[level];
  if (index >= h->nNodes) return 0;
  // Refused before loading, so a hidden node causes no file read.
  if (honourMinLevel && level < m_nMinLevel) return 0;
  if (!IsLevelLoaded(block, level) && !LoadLevelRun(block, level, error)) return 0;
  uint32_t size = 0;
  const unsigned char* sec = Section(block, level, size);
  if (!sec) return 0;
  // In a section the node records follow all road records of the level.
  const uint64_t at = uint64_t{netfile::kRoadRecordBytes} * h->nRoads + uint64_t{netfile::kNodeRecordBytes} * index;
  if (Le16(sec + at) != number) {
    error = EN_ERR_NETREAD;
    return 0;
  }
  node.Clear();
  node.nBlock = static_cast<uint16_t>(block);
  node.nIndex = static_cast<uint16_t>(index);
  std::memcpy(node.record, sec + at, sizeof node.record);
  const uint16_t f = node.GetFlags();
  const int roads = node.GetRoadCount();
  // Without roads and without any of the three optional parts there is nothing to read at the
  // variable offset, so it is not even checked.
  if (roads == 0 && !(f & ((1u << 11) | (1u << 10) | 1u))) return 1;
  // Level 0 has the last numbers of the block, so its first number plus its count is the block's
  // road total: 300 + 50 allows roads 0 to 349.
  const uint32_t blockRoads = m_pLoader->GetFirstRoads(block)[0] + m_pLoader->GetLevelHeader(block, 0)->nRoads;
  auto damaged = [&]() {
    error = EN_ERR_NETREAD;
    return 0;
  };
  // The optional parts come in fixed order: substitute, second list, partner, then the roads, and
  // p must step over each one present. With bits 11 and 0 set and offset 400, the substitute is at
  // 400, the partner at 404 and the roads at 408.
  uint64_t p = Le32(sec + at + 12);
  if (f & (1u << 11)) {
    if (!InFile(p, 4, size)) return damaged();
    node.nSubstitute = Le32(sec + p);
    p += 4;
  }
  if (f & (1u << 10)) {
    if (!InFile(p, 1, size)) return damaged();
    // A one-byte count precedes the 16-bit entries, so three entries take 7 bytes in all.
    const int m = sec[p];
    if (m > ST_NET_VTX::kMaxSecond || !InFile(p + 1, 2ull * m, size)) return damaged();
    for (int k = 0; k < m; ++k) {
      const uint32_t r = Le16(sec + p + 1 + 2 * k);
      if (r >= blockRoads) return damaged();
      node.second[k] = netfile::MakeId(block, r);
    }
    node.nSecond = static_cast<uint8_t>(m);
    p += 1 + 2ull * m;
  }
  if (f & 1u) {
    if (!InFile(p, 4, size)) return damaged();
    node.nPartner = Le32(sec + p);
    p += 4;
  }
  // The count is checked against the fixed array as well as the section. On failure the node is
  // already partly filled and must not be used.
  if (roads > ST_NET_VTX::kMaxRoads || !InFile(p, 2ull * roads, size)) return damaged();
  for (int k = 0; k < roads; ++k) {
    const uint32_t r = Le16(sec + p + 2 * k);
    if (r >= blockRoads) return damaged();
    node.roads[k] = netfile::MakeId(block, r);
  }
  return 1;
}

// Reads one of the road's four connection lists, chosen by exit end and side. It does not load the
// road's own section, so the road should come from GetRoad with its level still held. A return of
// 0 with error unchanged means there are no connections.
int CGIS_NetworkMainDataContainer::GetConnections(const ST_NET_RUT& road, unsigned exitBit, int side, int& count,
                                                  uint16_t (&entries)[kMaxConnections], EnSysErrorCode& error) {
  count = 0;
  const uint32_t var = road.GetVarOffset();
  if (var == 0) return 0;
  const int level = GetLevelOfRoad(road.nBlock, road.GetNumber());
  uint32_t size = 0;
  const unsigned char* sec = level >= 0 ? Section(road.nBlock, level, size) : nullptr;
  if (!sec || !InFile(var, 4, size)) {
    if (sec) error = EN_ERR_NETREAD;
    return 0;
  }
  const uint32_t head = Le32(sec + var);
  // The lists are stored in the order c1, c0, c3, c2, not in the order of their counts. With c0 =
  // 2, c1 = 1, c2 = 4 and c3 = 3, the last branch skips 6 entries and reads 4 from var + 16. Each
  // count is 6 bits, so n is at most 63.
  const uint32_t c0 = head & 63u, c1 = (head >> 6) & 63u, c2 = (head >> 12) & 63u, c3 = (head >> 18) & 63u;
  uint32_t skip = 0, n = 0;
  if (exitBit && side == SIDE_FORWARD) {
    n = c1;
  } else if (exitBit) {
    skip = c1, n = c0;
  } else if (side == SIDE_FORWARD) {
    skip = c1 + c0, n = c3;
  } else {
    skip = c1 + c0 + c3, n = c2;
  }
  if (n == 0) return 0;
  const uint64_t at = var + 4ull + 2ull * skip;
  if (!InFile(at, 2ull * n, size)) {
    error = EN_ERR_NETREAD;
    return 0;
  }
  // An index past the exit node's list would pick a road that is not there.
  ST_NET_VTX exitNode;
  // This may load another level, but sections already held are not moved, so sec stays valid.
  if (!DecodeNode(road.nBlock, exitBit ? road.GetStartNode() : road.GetEndNode(), exitNode, false, error)) {
    error = EN_ERR_NETREAD;
    return 0;
  }
  // The low four bits of an entry index the node's second list if it has one, otherwise its roads.
  // Entry 0x35 has index 5 and needs at least six listed.
  const int listed = (exitNode.GetFlags() & (1u << 10)) ? exitNode.nSecond : exitNode.GetRoadCount();
  for (uint32_t k = 0; k < n; ++k) {
    const uint16_t e = Le16(sec + at + 2 * k);
    if (static_cast<int>(e & 15u) >= listed) {
      error = EN_ERR_NETREAD;
      count = 0;
      return 0;
    }
    entries[k] = e;
  }
  count = static_cast<int>(n);
  return 1;
}

// Returns the search state for a road and travel direction, creating it on first use. Null with
// EN_ERR_MEMORY means no room; null for a bad index leaves error alone.
ST_SEARCH_NODE* CGIS_NetworkMainDataContainer::GetSearchNode(int block, int road, int side, unsigned exitBit,
                                                             EnSysErrorCode& error) {
  if (block < 0 || block >= m_nBlocks || road < 0 || road > 0xFFFF) return nullptr;
  if (!EnsureBlockArrays()) {
    error = EN_ERR_MEMORY;
    return nullptr;
  }
  CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
  if (!m_pTables[block]) m_pTables[block] = pools ? pools->AllocSearchNodeTable() : nullptr;
  ST_SEARCH_NODE* node = nullptr;
  if (m_pTables[block]) {
    // Side and exit bit combine by exclusive or, so each road has two states. For road 7, a
    // nonzero side with exit bit 0 gives key 15, and with exit bit 1 gives key 14.
    const uint32_t t = (static_cast<unsigned>(side != 0) != (exitBit & 1u)) ? 1u : 0u;
    node = m_pTables[block]->Get(static_cast<uint32_t>(road) * 2u + t);
  }
  if (!node) error = EN_ERR_MEMORY;
  return node;
}

// Looks up without creating anything. The key must be formed exactly as in GetSearchNode, or
// existing states would not be found.
ST_SEARCH_NODE* CGIS_NetworkMainDataContainer::FindSearchNode(int block, int road, int side, unsigned exitBit) const {
  if (!m_pTables || block < 0 || block >= m_nBlocks || road < 0 || road > 0xFFFF || !m_pTables[block]) return nullptr;
  const uint32_t t = (static_cast<unsigned>(side != 0) != (exitBit & 1u)) ? 1u : 0u;
  return m_pTables[block]->Find(static_cast<uint32_t>(road) * 2u + t);
}

// Directions 0 and 1 can be entered from both ends. For direction 2 the forward side enters at the
// start node and the other side at the end node; direction 3 swaps them. A node from another block
// matches neither end and is refused.
int CGIS_NetworkMainDataContainer::IsEnterAllowed(const ST_NET_VTX& node, const ST_NET_RUT& road, int side) {
  const unsigned direction = road.GetDirection();
  if (direction <= 1) return 1;
  const bool sameBlock = node.nBlock == road.nBlock;
  const bool atStart = sameBlock && node.GetNumber() == road.GetStartNode();
  const bool atEnd = sameBlock && node.GetNumber() == road.GetEndNode();
  if (side == SIDE_FORWARD) return (atStart && direction == 2) || (atEnd && direction == 3);
  return (atStart && direction == 3) || (atEnd && direction == 2);
}

// Gives 0 if the partner road's start node is the border end and 1 if its end node is. When both
// are border nodes, the start is chosen only if its partner is this node's first road.
int CGIS_NetworkMainDataContainer::GetBorderDirection(const ST_NET_VTX& node, const ST_NET_RUT& partner,
                                                      int& direction, EnSysErrorCode& error) {
  ST_NET_VTX start, end;
  if (!DecodeNode(partner.nBlock, partner.GetStartNode(), start, false, error) ||
      !DecodeNode(partner.nBlock, partner.GetEndNode(), end, false, error))
    return 0;
  const bool startBorder = (start.GetFlags() & 1u) != 0, endBorder = (end.GetFlags() & 1u) != 0;
  if (startBorder && endBorder)
    direction = start.nPartner == node.roads[0] ? 0 : 1;
  else
    direction = startBorder ? 0 : 1;
  return 1;
}

// Compares packed fields from the low bits upwards, and the first difference decides. In the first
// three fields a zero on either side matches anything; in the last two, zero is an ordinary value.
// If one value has 0 in the 12-bit field, the 4-bit field decides: 5 against 6 gives -1.
int CGIS_NetworkMainDataContainer::ComparePeriod(uint32_t a, uint32_t b) {
  struct Field {
    int shift;
    uint32_t mask;
    bool bothNonZero;
  };
  static const Field kFields[] = {{0, 0xFFF, true}, {12, 0xF, true}, {16, 0x1F, true}, {21, 0x1F, false},
                                  {26, 0x3F, false}};
  for (const Field& f : kFields) {
    const uint32_t x = (a >> f.shift) & f.mask, y = (b >> f.shift) & f.mask;
    if (f.bothNonZero && (x == 0 || y == 0)) continue;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The first entry for the partner's number decides alone. An entry without periods restricts at
// all times, while one with periods has no effect if settings is null.
int CGIS_NetworkMainDataContainer::IsTimeRestricted(const ST_NET_RUT& road, uint32_t partner, ST_GEO_PTXY position,
                                                    int side, const CGIS_NetworkPathInfo* settings) {
  const ST_NET_LIMIT* limits = side == SIDE_FORWARD ? road.forward : road.backward;
  const int n = side == SIDE_FORWARD ? road.nForward : road.nBackward;
  // The road number sits above bit 17 of the id: 7 << 17 gives 7. The block is not compared.
  const uint16_t number = static_cast<uint16_t>(partner >> 17);
  const ST_NET_LIMIT* hit = nullptr;
  for (int i = 0; i < n && !hit; ++i)
    if (limits[i].nPartner == number) hit = &limits[i];
  if (!hit) return 0;
  if (hit->nPeriods == 0) return 1;
  if (!settings) return 0;
  _tagVperiod now1{}, now2{};
  settings->GetCurTimeForLimit(now1, now2, position);
  for (int k = 0; k < hit->nPeriods; ++k) {
    // A nonzero low byte in either qualifier ends the check as unrestricted, and later periods are
    // not looked at.
    if ((hit->start[k].nQualifier | hit->end[k].nQualifier) & 0xFFu) return 0;
    // Either of the two times is enough. Both bounds are exclusive, so a time equal to the start
    // or the end does not restrict.
    for (uint32_t now : {now1.nTime, now2.nTime})
      if (ComparePeriod(now, hit->start[k].nTime) > 0 && ComparePeriod(now, hit->end[k].nTime) < 0) return 1;
  }
  return 0;
}

// Frees the data but keeps each block's section array, so the level is read again on the next
// access. Pointers from Section for this level become invalid.
void CGIS_NetworkMainDataContainer::ReleaseLevel(int level) {
  if (!m_pSections || level < 0 || level >= kLevels) return;
  for (int b = 0; b < m_nBlocks; ++b)
    if (m_pSections[b] && m_pSections[b][level].data) {
      PoolFree(1, m_pSections[b][level].data);
      m_pSections[b][level] = LoadedSection{nullptr, 0};
    }
}

// Empties both arrays but leaves them allocated, so the container can load again afterwards.
void CGIS_NetworkMainDataContainer::ReleaseAll() {
  if (!m_pSections) return;
  // The data has to go first, because the section arrays freed below hold the only pointers to it.
  for (int l = 0; l < kLevels; ++l) ReleaseLevel(l);
  for (int b = 0; b < m_nBlocks; ++b) {
    PoolFree(1, m_pSections[b]);
    m_pSections[b] = nullptr;
    // The tables' buckets, entries and nodes go with the pools' reset.
    PoolFree(1, m_pTables[b]);
    m_pTables[b] = nullptr;
  }
}

}  // namespace sde
