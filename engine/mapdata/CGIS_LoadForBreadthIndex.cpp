/*
 * CGIS_LoadForBreadthIndex.cpp — see sde/CGIS_LoadForBreadthIndex.h.
 */
#include "sde/CGIS_LoadForBreadthIndex.h"

#include <cstring>
#include <vector>

#include "mapdata/MapDataUtil.h"
#include "sde/CMFile.h"
#include "sde/CMapDataMng.h"
#include "sde/GeoBase.h"

namespace sde {

namespace {

/* The DSP file of slot 12 in the current mode, or null. */
const char* BreadthIndexFile(const CMapDataMng* mng) {
  // Nation data takes precedence. With base maps, the first one whose folder exists supplies the
  // index for all of them.
  if (!mng) return nullptr;
  if (mng->IsNationMapLoad()) return mng->GetMapPath(-1, 12);
  if (!mng->IsBaseMapLoad()) return nullptr;
  const ST_BLOCK_MAPINFO* maps = mng->GetBlockMapInfo();
  for (int k = 0; k < mng->GetBlockMapCount(); ++k)
    if (maps[k].bFolderExists) return mng->GetMapPath(maps[k].id, 12);
  return nullptr;
}

}  // namespace

CGIS_LoadForBreadthIndex::CGIS_LoadForBreadthIndex(CMapDataMng* owner)
    : m_pOwner(owner), m_nGeneration(0), m_nNodes(0), m_nBreadths(0), m_pNodes(nullptr) {}

CGIS_LoadForBreadthIndex::~CGIS_LoadForBreadthIndex() { Drop(); }

// A null m_pNodes is what makes the next ReadHead load the file again.
void CGIS_LoadForBreadthIndex::Drop() {
  EngineHeapFree(m_pNodes);
  m_pNodes = nullptr;
  m_nNodes = 0;
  m_nBreadths = 0;
}

bool CGIS_LoadForBreadthIndex::CheckTree() const {
  if (m_nNodes == 0) return true;
  // Each node is reached at most once from the root: no cycle, no shared
  // child, so every walk below ends.
  std::vector<bool> seen(m_nNodes, false);
  std::vector<int> stack(1, 0);
  // The root counts as reached from the start, so a node that names it as a child is refused.
  seen[0] = true;
  while (!stack.empty()) {
    const ST_BreadthInfo& node = m_pNodes[stack.back()];
    stack.pop_back();
    if (node.bLeaf || node.nChild == 0) continue;
    // Offsets are in bytes from the start of the node array: 3 * kNodeSize with two children means
    // nodes 3 and 4, which needs at least five nodes in the array.
    if (node.nOffset % kNodeSize != 0) return false;
    const uint64_t first = node.nOffset / kNodeSize;
    if (first + node.nChild > static_cast<uint64_t>(m_nNodes)) return false;
    for (int c = 0; c < node.nChild; ++c) {
      const int index = static_cast<int>(first) + c;
      if (seen[index]) return false;
      seen[index] = true;
      stack.push_back(index);
    }
  }
  return true;
}

// Loads the index on first use and keeps it until the owner's data generation changes. Callers
// must hold m_lock.
bool CGIS_LoadForBreadthIndex::ReadHead(EnSysErrorCode& error) {
  if (m_pNodes && m_pOwner && m_nGeneration != m_pOwner->GetDataGeneration()) Drop();
  if (m_pNodes) return true;
  // Taken before the file is opened: if the data changes during the load, the older number is
  // stored and the next call reads again.
  const unsigned generation = m_pOwner ? m_pOwner->GetDataGeneration() : 0;
  const char* path = BreadthIndexFile(m_pOwner);
  CMFile file;
  if (!path || !file.OpenSharedRead(path)) {
    error = EN_ERR_FILE;
    return false;
  }
  const unsigned long size = file.GetFileLength();
  unsigned char head[kFirstHead + kSecondHead];
  // Too short for its two heads, it is no DSP file either.
  if (file.ReadFile(0, head, sizeof(head)) != sizeof(head) || std::memcmp(head, "DSP", 4) != 0) {
    error = EN_ERR_FILETAG;
    return false;
  }
  const unsigned char* second = head + kFirstHead;
  const uint32_t nodes = Le32(second + 16);
  const uint32_t bytes = Le32(second + 24);
  const uint32_t inner = Le32(second + 28);
  // The product is formed in 64 bits so that it cannot wrap. inner <= nodes keeps the subtraction
  // for m_nBreadths from wrapping, and the last bound lets node indexes and byte sizes fit an int.
  if (static_cast<uint64_t>(nodes) * kNodeSize != bytes || inner > nodes || !InFile(kNodeArray, bytes, size) ||
      nodes > 0x7FFFFFFFu / kNodeSize) {
    error = EN_ERR_FILETAG;
    return false;
  }
  unsigned char* raw = static_cast<unsigned char*>(EngineHeapAlloc(bytes ? bytes : 1));
  // Room for at least one node is requested so that an index with no nodes still has a non-null
  // array and counts as loaded.
  ST_BreadthInfo* array = static_cast<ST_BreadthInfo*>(EngineHeapAlloc(sizeof(ST_BreadthInfo) * (nodes ? nodes : 1)));
  if (!raw || !array) {
    EngineHeapFree(raw);
    EngineHeapFree(array);
    error = EN_ERR_MEMORY;
    return false;
  }
  if (bytes && file.ReadFile(kNodeArray, raw, bytes) != bytes) {
    EngineHeapFree(raw);
    EngineHeapFree(array);
    return false;
  }
  for (uint32_t i = 0; i < nodes; ++i) {
    const unsigned char* p = raw + static_cast<size_t>(i) * kNodeSize;
    ST_BreadthInfo& n = array[i];
    n.nId = LeI32(p);
    n.rect = LeRect(p + 4);
    n.bLeaf = p[20];
    n.nChild = p[21];
    n.nReserved = Le16(p + 22);
    n.nOffset = Le32(p + 24);
  }
  EngineHeapFree(raw);
  // CheckTree reads the members, so they are set before the check and dropped again if it fails.
  m_pNodes = array;
  m_nNodes = static_cast<int>(nodes);
  m_nBreadths = static_cast<int>(nodes - inner);
  if (!CheckTree()) {
    Drop();
    error = EN_ERR_FILETAG;
    return false;
  }
  m_nGeneration = generation;
  return true;
}

// Gives -1 when the index cannot be read, so 0 means a readable index without breadths. The result
// is the room that the GetBreadthId without a capacity expects in ids.
int CGIS_LoadForBreadthIndex::GetBreadthCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  EnSysErrorCode error = EN_ERR_NONE;
  return ReadHead(error) ? m_nBreadths : -1;
}

bool CGIS_LoadForBreadthIndex::GetBreadthId(ST_GEO_RECT rect, int* ids, int& count, EnSysErrorCode& error) {
  std::lock_guard<std::mutex> hold(m_lock);
  count = 0;
  error = EN_ERR_NONE;
  if (!ReadHead(error)) return false;
  // m_nBreadths comes from the file's head, not from counting leaves, so it also limits the
  // writing if the tree holds more.
  Collect(rect, ids, m_nBreadths, count);
  return true;
}

bool CGIS_LoadForBreadthIndex::GetBreadthId(ST_GEO_RECT rect, int* ids, int capacity, int& count,
                                            EnSysErrorCode& error) {
  std::lock_guard<std::mutex> hold(m_lock);
  count = 0;
  error = EN_ERR_NONE;
  if (!ReadHead(error)) return false;
  // Results beyond the capacity are left out and the call still returns true; a capacity of zero
  // or less yields none.
  Collect(rect, ids, capacity < m_nBreadths ? capacity : m_nBreadths, count);
  return true;
}

void CGIS_LoadForBreadthIndex::Collect(const ST_GEO_RECT& rect, int* ids, int capacity, int& count) const {
  if (m_nNodes == 0 || !ids) return;
  // Depth first, children in array order (pushed in reverse).
  std::vector<int> stack(1, 0);
  while (!stack.empty() && count < capacity) {
    const ST_BreadthInfo& node = m_pNodes[stack.back()];
    stack.pop_back();
    // A miss skips the whole subtree, so a leaf is found only if the rectangles of all nodes above
    // it meet the query too.
    if (!IntersectRectGeo(&node.rect, &rect)) continue;
    if (node.bLeaf) {
      ids[count++] = node.nId;
      continue;
    }
    const int first = static_cast<int>(node.nOffset / kNodeSize);
    // Children 3, 4, 5 are pushed as 5, 4, 3, so 3 is popped first.
    for (int c = node.nChild - 1; c >= 0; --c) stack.push_back(first + c);
  }
}

// Descends into the first child whose rectangle holds the point and does not go back to try a
// sibling. Null can also mean that no child holds the point; error is then left as passed in. The
// result points into the cached array, which a reload frees.
const ST_BreadthInfo* CGIS_LoadForBreadthIndex::GetBreadthInfo(ST_GEO_PTXY point, EnSysErrorCode& error) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!ReadHead(error) || m_nNodes <= 0) return nullptr;
  const ST_BreadthInfo* node = &m_pNodes[0];
  // The tree was checked: each step goes one level down, so this ends.
  while (!node->bLeaf) {
    const ST_BreadthInfo* next = nullptr;
    const int first = static_cast<int>(node->nOffset / kNodeSize);
    for (int c = 0; c < node->nChild; ++c)
      if (IsPointInRect(point, m_pNodes[first + c].rect)) {
        next = &m_pNodes[first + c];
        break;
      }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

// Gives -1 both for a point in no breadth and for an unreadable index.
int CGIS_LoadForBreadthIndex::GetBreadthId(ST_GEO_PTXY point, EnSysErrorCode& error) {
  const ST_BreadthInfo* leaf = GetBreadthInfo(point, error);
  return leaf ? leaf->nId : -1;
}

}  // namespace sde
