/*
 * CGIS_NetworkLoadForRPData.cpp — see sde/CGIS_NetworkLoadForRPData.h.
 */
#include "sde/CGIS_NetworkLoadForRPData.h"

#include <cstring>
#include <vector>

#include "mapdata/MapDataUtil.h"
#include "routing/NetworkFile.h"
#include "sde/CMapDataMng.h"

namespace sde {

namespace {

using netfile::LevelHeader;

constexpr int kSlotNetwork = 13;
// These rows are negative so that they cannot collide with the set numbers from 0 up, which
// OpenSets passes to GetMapPath in the same argument.
constexpr int kRowPathTable = -1;
constexpr int kRowBase = -2;
// Marks a child that is no tree node. It is above any node index, so the range check in
// SearchBlocksInRect catches it without a test of its own.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Offset and length must fit 32 bits before the casts, or a large value would wrap and read the
// wrong place. A short read counts as failure. Length 0 succeeds without touching the file, so an
// empty buffer may be passed.
bool ReadAt(CNetworkFile& file, uint64_t offset, void* buffer, uint64_t length) {
  if (length == 0) return true;
  if (offset > 0xFFFFFFFFull || length > 0xFFFFFFFFull) return false;
  return file.ReadFile(static_cast<unsigned long>(offset), buffer, static_cast<unsigned long>(length)) == length;
}

// Edges are inclusive and top is the larger vertical value: a rectangle whose right is 10 meets
// one whose left is 10.
bool Meets(const ST_GEO_RECT& a, const ST_GEO_RECT& b) {
  return !(a.right < b.left || b.right < a.left || a.top < b.bottom || b.top < a.bottom);
}

// Returns zeroed memory that the caller frees with EngineHeapFree. A count of 0 still allocates
// one element, so null can only mean that memory ran out.
template <typename T>
T* HeapArray(size_t n) {
  T* p = static_cast<T*>(EngineHeapAlloc(sizeof(T) * (n ? n : 1)));
  if (p) std::memset(static_cast<void*>(p), 0, sizeof(T) * (n ? n : 1));
  return p;
}

}  // namespace

// The pointers must be null before Open runs, because Open starts with Release, which frees
// whatever they hold.
CGIS_NetworkLoadForRPData::CGIS_NetworkLoadForRPData(CMapDataMng* mng)
    : m_pMng(mng),
      m_pSetFiles(nullptr),
      m_pSetSizes(nullptr),
      m_nSets(0),
      m_bLocal(0),
      m_nNodes(0),
      m_nBlocks(0),
      m_nGroups(),
      m_pGroups(),
      m_bGroupPerBlock(),
      m_pLevels(),
      m_pFirstRoads(nullptr),
      m_pFirstNodes(nullptr),
      m_bHeadFlag(0),
      m_pTree(nullptr),
      m_pBlocks(nullptr),
      m_pExpansion(nullptr),
      m_bLoaded(1) {
  if (!Open()) m_bLoaded = 0;
}

CGIS_NetworkLoadForRPData::~CGIS_NetworkLoadForRPData() { Release(); }

// Returns the object to the unloaded state and may run repeatedly, since each freed pointer is
// reset. It serves the destructor, the start of Open and its failure path. Pointers handed out
// earlier by the getters for headers, first numbers and level files are dangling afterwards.
void CGIS_NetworkLoadForRPData::Release() {
  m_main.Close();
  delete[] m_pSetFiles;
  m_pSetFiles = nullptr;
  EngineHeapFree(m_pSetSizes);
  m_pSetSizes = nullptr;
  m_nSets = 0;
  for (int l = 0; l < kLevels; ++l) {
    EngineHeapFree(m_pGroups[l]);
    m_pGroups[l] = nullptr;
    m_nGroups[l] = 0;
    m_bGroupPerBlock[l] = 0;
    EngineHeapFree(m_pLevels[l]);
    m_pLevels[l] = nullptr;
  }
  EngineHeapFree(m_pFirstRoads);
  EngineHeapFree(m_pFirstNodes);
  EngineHeapFree(m_pTree);
  EngineHeapFree(m_pBlocks);
  EngineHeapFree(m_pExpansion);
  m_pFirstRoads = m_pFirstNodes = nullptr;
  m_pTree = nullptr;
  m_pBlocks = nullptr;
  m_pExpansion = nullptr;
  m_nNodes = m_nBlocks = 0;
  m_bLocal = 0;
  m_bHeadFlag = 0;
  m_bLoaded = 0;
}

int CGIS_NetworkLoadForRPData::Open() {
  Release();
  if (!m_pMng) return 0;
  const char* path = nullptr;
  if (m_pMng->IsNationMapLoad()) {
    path = m_pMng->GetMapPath(kRowPathTable, kSlotNetwork);
    m_bLocal = 0;
  } else if (m_pMng->IsBaseMapLoad()) {
    path = m_pMng->GetMapPath(kRowBase, kSlotNetwork);
    // Must be set before OpenMain, which derives the entry size, the number of levels and the
    // group layout from it.
    m_bLocal = 1;
  }
  // A file that is there but fails its checks is named to the user; the
  // routes then have no network.
  const char* damaged = nullptr;
  // The order matters: OpenSets needs the block table that OpenMain builds, and FinishNumbers
  // needs the level headers from both. damaged stays null when the failure is not the content of a
  // file, such as a path that does not open or a lack of memory.
  if (!path || !OpenMain(path, damaged) || (m_bLocal && !OpenSets(damaged)) || !FinishNumbers()) {
    Release();
    ReportDamagedMapFile(damaged);
    return 0;
  }
  m_bLoaded = 1;
  return 1;
}

// Reads the directory in two passes: first the header, whose counts are checked against the file
// size, then the tables those counts describe. While damaged holds the path, a return of 0 blames
// the file.
int CGIS_NetworkLoadForRPData::OpenMain(const char* path, const char*& damaged) {
  if (!m_main.Open(path)) return 0;
  damaged = path;
  const uint64_t size = m_main.GetFileLength();
  unsigned char head[netfile::kTreeAt];
  if (!MapFileHolds(path, sizeof head, size) || !ReadAt(m_main, 0, head, sizeof head)) return 0;
  m_bHeadFlag = head[86] != 0;
  const uint32_t nodes = Le32(head + netfile::kNetHeadAt + 20);
  const uint32_t blocks = Le32(head + netfile::kNetHeadAt + 24);
  const uint32_t table = Le32(head + netfile::kNetHeadAt + 52);
  const uint32_t groups = Le32(head + netfile::kGroupOffsetAt);
  const uint32_t entry = m_bLocal ? netfile::kEntryBase : netfile::kEntryNational;
  // A local main file holds two levels, so lowLevel is 5 - 2 = 3 and its headers fill levels 3 and
  // 4, while OpenSets supplies 0 to 2. A national file fills all five from level 0.
  const int levels = m_bLocal ? 2 : kLevels;
  const int lowLevel = kLevels - levels;  // the lowest level this file holds

  // Every table of the directory must lie inside the file before its
  // counts size an allocation.
  if (blocks > netfile::kMaxBlocks ||
      !MapFileHolds(path, netfile::kTreeAt + uint64_t{netfile::kTreeNodeBytes} * nodes, size))
    return 0;
  // Three arrays lie back to back from the table offset: block entries, level headers with all
  // blocks of one level before the next level, and expansion entries. The 64-bit sums keep large
  // counts from wrapping past the size check.
  const uint64_t tableBytes = uint64_t{entry} * blocks;
  const uint64_t levelBytes = uint64_t{netfile::kLevelHeaderBytes} * blocks * levels;
  const uint64_t expansionBytes = uint64_t{netfile::kExpansionEntryBytes} * blocks;
  if (!MapFileHolds(path, table + tableBytes + levelBytes + expansionBytes, size)) return 0;

  m_nNodes = static_cast<int>(nodes);
  m_nBlocks = static_cast<int>(blocks);
  // Whatever is allocated here stays in the members on failure, and Open frees it through Release.
  m_pTree = HeapArray<TreeNode>(nodes);
  m_pBlocks = HeapArray<Block>(blocks);
  m_pExpansion = HeapArray<uint32_t>(2u * blocks);
  // Each block owns five consecutive entries, one per level, so block b starts at kLevels * b.
  m_pFirstRoads = HeapArray<uint16_t>(5u * blocks);
  m_pFirstNodes = HeapArray<uint16_t>(5u * blocks);
  for (int l = 0; l < kLevels; ++l) m_pLevels[l] = HeapArray<ST_NET_LEVELHEAD>(blocks);
  damaged = nullptr;  // not the file's fault
  for (int l = 0; l < kLevels; ++l)
    if (!m_pLevels[l]) return 0;
  if (!m_pTree || !m_pBlocks || !m_pExpansion || !m_pFirstRoads || !m_pFirstNodes) return 0;
  damaged = path;

  std::vector<unsigned char> buf;
  buf.resize(static_cast<size_t>(uint64_t{netfile::kTreeNodeBytes} * nodes));
  if (!ReadAt(m_main, netfile::kTreeAt, buf.data(), buf.size())) return 0;
  for (uint32_t k = 0; k < nodes; ++k) {
    const unsigned char* p = buf.data() + netfile::kTreeNodeBytes * k;
    TreeNode& n = m_pTree[k];
    n.rect = LeRect(p);
    n.leafMask = p[16];
    for (int c = 0; c < 4; ++c) {
      const uint32_t e = Le32(p + 20 + 4 * c);
      // Bit c of the mask decides what child c means: a block index if set, a tree node index if
      // clear. With mask 5, children 0 and 2 are blocks. File offsets become indexes here, so a
      // leaf at table + 3 * entry is block 3.
      if (n.leafMask & (1u << c)) {
        // A leaf must name one aligned entry of the block table.
        if (e < table || (e - table) % entry != 0 || (e - table) / entry >= blocks) return 0;
        n.child[c] = (e - table) / entry;
      } else {
        // Unlike a leaf, a misaligned inner child does not reject the file; it becomes kNone. An
        // aligned offset may still lie past the last node, and the search checks for that.
        const bool aligned = e >= netfile::kTreeAt && (e - netfile::kTreeAt) % netfile::kTreeNodeBytes == 0;
        n.child[c] = aligned ? (e - netfile::kTreeAt) / netfile::kTreeNodeBytes : kNone;
      }
    }
  }

  buf.resize(static_cast<size_t>(tableBytes + levelBytes + expansionBytes));
  if (!ReadAt(m_main, table, buf.data(), buf.size())) return 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    const unsigned char* p = buf.data() + uint64_t{entry} * b;
    m_pBlocks[b].id = Le16(p);
    m_pBlocks[b].rect = LeRect(p + 4);
    // No set has claimed the block yet. OpenSets fills this in for local maps, and a block left at
    // -1 has no file for levels 0 to 2.
    m_pBlocks[b].set = -1;
  }
  for (int i = 0; i < levels; ++i)
    for (uint32_t b = 0; b < blocks; ++b) {
      // Headers are ordered by level, then block: with 100 blocks, i = 1 and b = 7 read header
      // 107.
      const LevelHeader h = netfile::ReadLevelHeader(buf.data() + tableBytes +
                                                     uint64_t{netfile::kLevelHeaderBytes} * (uint64_t{blocks} * i + b));
      if (!netfile::LevelHeaderFits(h, size)) return 0;
      m_pLevels[lowLevel + i][b] = h;
    }
  for (uint32_t b = 0; b < blocks; ++b) {
    const unsigned char* p = buf.data() + tableBytes + levelBytes + uint64_t{netfile::kExpansionEntryBytes} * b;
    const uint32_t bytes = Le32(p), at = Le32(p + 4);
    // An entry of zero bytes passes whatever its offset. Any other needs at least 2 bytes, all of
    // them inside the file.
    if (bytes != 0 && (bytes < 2 || !InFile(at, bytes, size))) return 0;
    m_pExpansion[2 * b] = bytes;
    m_pExpansion[2 * b + 1] = at;
  }
  // Has to follow the assignment of m_nBlocks, against which the group lists are checked.
  if (!ReadGroups(groups, size, damaged)) return 0;
  damaged = nullptr;
  return 1;
}

// Stores for each level the last block of every group; a group starts one past the previous
// group's last block. damaged arrives naming the file and is cleared only when an allocation
// fails.
int CGIS_NetworkLoadForRPData::ReadGroups(uint32_t offset, uint64_t size, const char*& damaged) {
  // National: five {u16 n, n u16} lists for levels 0..4 at the offset.
  // Local: one byte after it, four counts (levels 1..4), then the lists;
  // level 0 has one group per block.
  uint64_t at = offset;
  uint16_t counts[kLevels] = {};
  int firstLevel = 0;
  if (m_bLocal) {
    at += 1;
    unsigned char c[8];
    if (!InFile(at, sizeof c, size) || !ReadAt(m_main, at, c, sizeof c)) return 0;
    // Level 1 comes first, so the count for level 3 is in bytes 4 and 5.
    for (int l = 1; l < kLevels; ++l) counts[l] = Le16(c + 2 * (l - 1));
    at += sizeof c;
    // Level 0 therefore needs no list, and GetLevelGroup answers with the block itself.
    m_bGroupPerBlock[0] = 1;
    firstLevel = 1;
  }
  for (int l = firstLevel; l < kLevels; ++l) {
    if (!m_bLocal) {
      unsigned char c[2];
      if (!InFile(at, 2, size) || !ReadAt(m_main, at, c, 2)) return 0;
      counts[l] = Le16(c);
      at += 2;
    }
    const uint64_t bytes = 2ull * counts[l];
    if (!InFile(at, bytes, size)) return 0;
    std::vector<unsigned char> raw(static_cast<size_t>(bytes));
    if (!ReadAt(m_main, at, raw.data(), bytes)) return 0;
    at += bytes;
    m_pGroups[l] = HeapArray<uint16_t>(counts[l]);
    if (!m_pGroups[l]) {
      damaged = nullptr;
      return 0;
    }
    for (int k = 0; k < counts[l]; ++k) {
      // With 16 blocks, 4, 9, 15 is accepted, while 4, 4 or a last block of 16 is refused.
      const uint16_t last = Le16(raw.data() + 2 * k);
      // Ascending last blocks inside the table, or the search cannot use them.
      if (last >= m_nBlocks || (k > 0 && last <= m_pGroups[l][k - 1])) return 0;
      m_pGroups[l][k] = last;
    }
    m_nGroups[l] = counts[l];
  }
  return 1;
}

// Opens the network file of each set whose folder exists and takes the headers of levels 0 to 2
// from it. One set that fails its checks fails the whole load.
int CGIS_NetworkLoadForRPData::OpenSets(const char*& damaged) {
  const int sets = m_pMng->GetBlockMapCount();
  const ST_BLOCK_MAPINFO* maps = m_pMng->GetBlockMapInfo();
  if (sets <= 0) return 1;
  // Indexed by set number. Skipped sets keep an unopened entry, so a block's set number can be
  // used directly as the index.
  m_pSetFiles = new CNetworkFile[sets];
  m_pSetSizes = HeapArray<uint64_t>(sets);
  if (!m_pSetFiles || !m_pSetSizes) return 0;
  m_nSets = sets;
  for (int s = 0; s < sets; ++s) {
    if (!maps[s].bFolderExists) continue;
    const char* path = m_pMng->GetMapPath(s, kSlotNetwork);
    CNetworkFile& file = m_pSetFiles[s];
    // Cleared for each set, because a file that cannot be opened is not reported as damaged; only
    // one that opened and then fails a check is.
    damaged = nullptr;
    if (!path || !file.Open(path)) return 0;
    damaged = path;
    const uint64_t size = file.GetFileLength();
    m_pSetSizes[s] = size;
    unsigned char head[netfile::kGroupOffsetAt];
    if (!MapFileHolds(path, sizeof head, size) || !ReadAt(file, 0, head, sizeof head)) return 0;
    const uint32_t table = Le32(head + netfile::kNetHeadAt + 52);
    const uint64_t n = maps[s].nBreadthCount > 0 ? static_cast<uint64_t>(maps[s].nBreadthCount) : 0;
    // The n block entries are skipped, and three runs of n headers follow, one run per level.
    const uint64_t levelAt = table + uint64_t{netfile::kEntrySet} * n;
    const uint64_t bytes = 3ull * n * netfile::kLevelHeaderBytes;
    if (!MapFileHolds(path, levelAt + bytes, size)) return 0;
    std::vector<unsigned char> raw(static_cast<size_t>(bytes ? bytes : 1));
    if (!ReadAt(file, levelAt, raw.data(), bytes)) return 0;
    for (int l = 0; l < 3; ++l)
      for (uint64_t m = 0; m < n; ++m) {
        // The set file is ordered by position in pBreadths, which gives the block's index in the
        // main table. With n = 50, l = 2 and m = 3, header 103 belongs to block pBreadths[3].
        const int block = maps[s].pBreadths[m];
        if (block < 0 || block >= m_nBlocks) return 0;
        const LevelHeader h =
            netfile::ReadLevelHeader(raw.data() + netfile::kLevelHeaderBytes * (n * l + m));
        if (!netfile::LevelHeaderFits(h, size)) return 0;
        // The first set that lists a block gives its levels and its file.
        if (m_pBlocks[block].set >= 0 && m_pBlocks[block].set != s) continue;
        // A block listed twice in one set keeps its first header that has roads. The set is
        // claimed during level 0, so levels 1 and 2 of the same set still pass the test above.
        if (m_pLevels[l][block].nRoads == 0) m_pLevels[l][block] = h;
        m_pBlocks[block].set = s;
      }
  }
  damaged = nullptr;
  return 1;
}

// Turns the per-level counts of each block into the first road and node number of each level. It
// can only run once all headers are in place.
int CGIS_NetworkLoadForRPData::FinishNumbers() {
  for (int b = 0; b < m_nBlocks; ++b) {
    LevelHeader h[kLevels];
    for (int l = 0; l < kLevels; ++l) h[l] = m_pLevels[l][b];
    // Views the block's five entries in the flat array as a fixed-size array, so FirstNumbers
    // writes straight into the members.
    uint16_t (&roads)[kLevels] = *reinterpret_cast<uint16_t(*)[kLevels]>(m_pFirstRoads + kLevels * b);
    uint16_t (&nodes)[kLevels] = *reinterpret_cast<uint16_t(*)[kLevels]>(m_pFirstNodes + kLevels * b);
    if (!netfile::FirstNumbers(h, roads, nodes)) return 0;
  }
  return 1;
}

// Adds to the caller's count without resetting it, and goes on counting when ids is full. With
// room 2, count 0 and three hits, two ids are written and count ends at 3. Room 0 with null ids
// only counts.
int CGIS_NetworkLoadForRPData::SearchBlocksInRect(const ST_GEO_RECT& rect, int node, uint16_t* ids, int room,
                                                  int& count) const {
  if (!m_bLoaded || node < 0 || (room > 0 && !ids)) return 0;
  // A start node past the tree, as in an empty tree, is a valid search without hits. It must be
  // caught before node indexes the arrays below.
  if (node >= m_nNodes) return 1;
  // Depth first in child order, with an explicit stack: a damaged tree can
  // be as deep as it has nodes.
  std::vector<uint8_t> seen(static_cast<size_t>(m_nNodes), 0);
  struct Frame {
    uint32_t node;
    int next;
  };
  std::vector<Frame> stack;
  // Marking visited nodes makes the walk end even if child links form a loop, and keeps a node
  // reached twice from reporting its blocks twice.
  seen[node] = 1;
  if (Meets(m_pTree[node].rect, rect)) stack.push_back({static_cast<uint32_t>(node), 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= 4) {
      stack.pop_back();
      continue;
    }
    const TreeNode& n = m_pTree[f.node];
    // Advance before any push: push_back can move the stack's storage and leave f dangling, so f
    // must not be used after it.
    const int c = f.next++;
    const uint32_t child = n.child[c];
    if (n.leafMask & (1u << c)) {
      if (Meets(m_pBlocks[child].rect, rect)) {
        if (count >= 0 && count < room) ids[count] = m_pBlocks[child].id;
        ++count;
      }
      continue;
    }
    // This catches kNone as well as indexes past the tree. The children after it are skipped too,
    // so a leaf in slot 3 behind an invalid slot 2 is not reported.
    if (child >= static_cast<uint32_t>(m_nNodes)) {
      f.next = 4;  // ends the walk of this node
      continue;
    }
    if (seen[child]) continue;
    seen[child] = 1;
    if (Meets(m_pTree[child].rect, rect)) stack.push_back({child, 0});
  }
  return 1;
}

// Finds the run of blocks that share a group, by binary search for the first last block not below
// the given one. With the list 4, 9, 15, block 7 lands on 9 and gives first 5 and count 5. Block
// 20 is past the list and is returned alone with count 1.
int CGIS_NetworkLoadForRPData::GetLevelGroup(int block, int level, int& first, int& count) const {
  if (!m_bLoaded || block < 0 || block >= m_nBlocks || level < 0 || level >= kLevels) return 0;
  first = block;
  count = 1;
  if (m_bGroupPerBlock[level]) return 1;
  const uint16_t* list = m_pGroups[level];
  int lo = 0, hi = m_nGroups[level];
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (list[mid] < block)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < m_nGroups[level]) {
    first = lo == 0 ? 0 : list[lo - 1] + 1;
    count = list[lo] - first + 1;
  }
  return 1;
}

// Out of range gives 0xFFFF. Release sets m_nBlocks to 0, so this check also covers the time when
// m_pBlocks is null.
uint16_t CGIS_NetworkLoadForRPData::GetBlockId(int block) const {
  return block >= 0 && block < m_nBlocks ? m_pBlocks[block].id : 0xFFFF;
}

ST_GEO_RECT CGIS_NetworkLoadForRPData::GetBlockRect(int block) const {
  return block >= 0 && block < m_nBlocks ? m_pBlocks[block].rect : kEmptyGeoRect;
}

// The pointer goes into the loader's own array and is valid until Release. A block without data on
// the level still gets a header, with nRoads 0, so callers must test both.
const ST_NET_LEVELHEAD* CGIS_NetworkLoadForRPData::GetLevelHeader(int block, int level) const {
  if (block < 0 || block >= m_nBlocks || level < 0 || level >= kLevels || !m_pLevels[level]) return nullptr;
  return &m_pLevels[level][block];
}

// Points at five entries indexed by level, owned by the loader.
const uint16_t* CGIS_NetworkLoadForRPData::GetFirstRoads(int block) const {
  return block >= 0 && block < m_nBlocks ? m_pFirstRoads + kLevels * block : nullptr;
}

const uint16_t* CGIS_NetworkLoadForRPData::GetFirstNodes(int block) const {
  return block >= 0 && block < m_nBlocks ? m_pFirstNodes + kLevels * block : nullptr;
}

// Local levels 0 to 2 live in the file of the set that claimed the block, and null means no set
// did. All other levels come from the main file. The loader keeps ownership.
CNetworkFile* CGIS_NetworkLoadForRPData::GetLevelFile(int block, int level) {
  if (block < 0 || block >= m_nBlocks || level < 0 || level >= kLevels) return nullptr;
  if (m_bLocal && level <= 2) {
    const int s = m_pBlocks[block].set;
    return s >= 0 ? &m_pSetFiles[s] : nullptr;
  }
  return &m_main;
}

// Both outputs are 0 for an unknown block, which a caller cannot tell from a block whose entry is
// empty.
void CGIS_NetworkLoadForRPData::GetExpansionEntry(int block, uint32_t& size, uint32_t& offset) const {
  size = offset = 0;
  if (block < 0 || block >= m_nBlocks || !m_pExpansion) return;
  size = m_pExpansion[2 * block];
  offset = m_pExpansion[2 * block + 1];
}

}  // namespace sde
