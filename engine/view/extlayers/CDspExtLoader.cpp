/*
 * CDspExtLoader.cpp — see CDspExtLoader.h.  The drawer is in
 * CDspExtDrawer.cpp.
 */
#include "view/extlayers/CDspExtLoader.h"

#include <cstring>

#include "sde/CBlockMemPool.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "sde/GeoBase.h"
#include "view/basemap/DspBlockData.h"
#include "view/extlayers/ExtLayerBytes.h"

namespace sde {

namespace {

// Fills style entries with the areas, lines and points of a quadtree file for the blocks that
// touch a view. Load opens the file on first use, reads the node table into a temporary buffer and
// hands it to Walk, which calls LoadLeaf for visible leaves; LoadLeaf reads the leaf's group table
// and has LoadType decode the groups of one entry's type. The open file, its length and the table
// size are the state these steps share, set by Open and reset by Close. Failures come back as 0
// with the error code set on the way.
const uint32_t kHead1 = 128;
const uint32_t kHead2 = 72;
const uint32_t kAreaSize = 24;
const uint32_t kPointSize = 20;

const EnSysErrorCode kErrRead = static_cast<EnSysErrorCode>(4);

// The three ranges cover 0 to 9 without overlap, so LoadType can test for area, then line, and
// take the rest as points once it has refused other types.
bool IsAreaType(int t) { return t == 0 || t == 9; }
bool IsLineType(int t) { return t >= 1 && t <= 3; }
bool IsPointType(int t) { return t >= 4 && t <= 8; }

/* A pool copy of `count` points at `p` (int32 x, y pairs). */
ST_GEO_PTXY* CopyPoints(const unsigned char* p, uint32_t count) {
  // Null means both "no points" and "out of memory"; DecodeShapes tells them apart by the count.
  if (count == 0) return nullptr;
  ST_GEO_PTXY* out = static_cast<ST_GEO_PTXY*>(BlockMemAlloc(sizeof(ST_GEO_PTXY) * count));
  if (!out) return nullptr;
  for (uint32_t i = 0; i < count; ++i) out[i] = ST_GEO_PTXY{extbytes::I32(p + 8 * i), extbytes::I32(p + 8 * i + 4)};
  return out;
}

/* A pool copy of `units` UTF-16LE units, NUL-terminated; the characters in
 * `length`. */
wchar_t* CopyText(const unsigned char* p, uint32_t units, uint8_t& length) {
  length = 0;
  // One unit more than the text leaves room for the terminator. The callers pass a length taken
  // from one byte, so units is at most 255.
  wchar_t* out = static_cast<wchar_t*>(BlockMemAlloc((units + 1u) * sizeof(wchar_t)));
  if (!out) return nullptr;
  length = static_cast<uint8_t>(DecodeNameUtf16(p, static_cast<int>(units), out));
  return out;
}

// The values double as engine error codes: LoadType casts a failed result straight to
// EnSysErrorCode, so they must stay equal to the read and memory codes.
enum { kDecodeOk = 0, kDecodeDamaged = 4, kDecodeMemory = 5 };

/* Areas and lines share one layout. */
template <class Record>
int DecodeShapes(const unsigned char* data, uint32_t size, Record* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // The fixed 24 bytes need no range check here because LoadType has already compared count
    // times the record size with the size of the data.
    const unsigned char* r = data + static_cast<size_t>(i) * kAreaSize;
    const uint32_t n = extbytes::U16(r + 16);
    const uint32_t at = extbytes::U32(r + 20);
    // The offset counts from the start of the group's data, not of the file. For n = 4 at offset
    // 96 the array takes bytes 96 to 127, so size must be at least 128.
    if (!extbytes::Inside(at, static_cast<uint64_t>(n) * 8, size)) return kDecodeDamaged;
    Record& rec = out[i];
    rec.rect = extbytes::Rect(r);
    rec.nPoints = static_cast<uint16_t>(n);
    rec.pPoints = CopyPoints(data + at, n);
    if (n && !rec.pPoints) return kDecodeMemory;
  }
  return kDecodeOk;
}

int DecodePoints(const unsigned char* data, uint32_t size, unsigned key, ST_DSP_POI* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* r = data + static_cast<size_t>(i) * kPointSize;
    const uint32_t len1 = r[8], len2 = r[9];
    const uint32_t at1 = extbytes::U32(r + 12), at2 = extbytes::U32(r + 16);
    // An offset is checked only when its text has a length; for an empty text the offset is
    // ignored. Lengths are in two-byte units, so 5 units at offset 100 need bytes 100 to 109.
    if ((len1 && !extbytes::Inside(at1, len1 * 2ull, size)) || (len2 && !extbytes::Inside(at2, len2 * 2ull, size)))
      return kDecodeDamaged;
    ST_DSP_POI& poi = out[i];
    poi.x = extbytes::I32(r);
    poi.y = extbytes::I32(r + 4);
    // Key 0x0803, for example, is type 4 with sub-code 3 and gives icon key 0x10003.
    poi.nIconKey = (key & 0x1FF) | 0x10000;
    if (len1) {
      poi.pName = CopyText(data + at1, len1, poi.nNameLen);
      if (!poi.pName) return kDecodeMemory;
    }
    if (len2) {
      uint8_t chars = 0;
      wchar_t* second = CopyText(data + at2, len2, chars);
      if (!second) return kDecodeMemory;
      poi.pExtra = second;
      poi.nDataSet = chars;
    } else {
      poi.nDataSet = 0;
    }
  }
  return kDecodeOk;
}

CMapDataMng* DataMng() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
}

}  // namespace

CDspExtLoader::CDspExtLoader() : m_pFile(nullptr), m_nLength(0), m_nTableSize(0) {}

CDspExtLoader::~CDspExtLoader() { Close(); }

void CDspExtLoader::Close() {
  // Deleting a null pointer does nothing, so Close may run on a loader that was never opened, and
  // again from the destructor.
  delete m_pFile;
  m_pFile = nullptr;
  m_nLength = 0;
  m_nTableSize = 0;
}

// Calls after a successful one return at once. The members are assigned only after every check has
// passed, so a failed Open leaves the loader closed and the next Load tries again.
int CDspExtLoader::Open(EnSysErrorCode& error) {
  if (m_pFile) return 1;
  CMapDataMng* mng = DataMng();
  const char* path = mng ? mng->GetMapPath(kSlot) : nullptr;
  CMFile* file = path ? new CMFile : nullptr;
  if (!file || !file->Open(path)) {
    delete file;
    error = EN_ERR_FILE;
    return 0;
  }
  unsigned char head[kHead1 + kHead2];
  const unsigned long length = file->GetFileLength();
  if (file->ReadFile(0, head, sizeof head) != sizeof head) {
    delete file;
    error = kErrRead;
    return 0;
  }
  const uint32_t size = extbytes::U32(head + kHead1 + 24);
  // The table holds whole nodes, at least the root, inside the file.
  if (size < kNodeSize || size % kNodeSize != 0 || !extbytes::Inside(kNodeTableAt, size, length)) {
    delete file;
    error = kErrRead;
    return 0;
  }
  m_pFile = file;
  m_nLength = length;
  m_nTableSize = size;
  return 1;
}

int CDspExtLoader::Load(const CDspLoadRequest& request, CMPtrList& blocks, CMPtrList& drawList,
                        EnSysErrorCode& error) {
  if (!Open(error)) return 0;
  unsigned char* table = static_cast<unsigned char*>(EngineHeapAlloc(m_nTableSize));
  if (!table) {
    error = EN_ERR_MEMORY;
    return 0;
  }
  if (m_pFile->ReadFile(kNodeTableAt, table, m_nTableSize) != m_nTableSize) {
    EngineHeapFree(table);
    error = kErrRead;
    return 0;
  }
  // The caller's list is emptied only once the table has been read; an earlier failure leaves it
  // as it was.
  blocks.RemoveAll();
  const int ok = Walk(table, request.rect, blocks, drawList, error);
  EngineHeapFree(table);
  return ok;
}

int CDspExtLoader::Walk(const unsigned char* table, const ST_GEO_RECT& view, CMPtrList& blocks,
                        CMPtrList& drawList, EnSysErrorCode& error) {
  const uint32_t nodes = m_nTableSize / kNodeSize;
  // An explicit stack and a visit mark per node: a child range that points
  // back into the tree is damage, never a loop.
  uint32_t* stack = static_cast<uint32_t*>(EngineHeapAlloc(sizeof(uint32_t) * nodes));
  unsigned char* seen = static_cast<unsigned char*>(EngineHeapAlloc(nodes));
  if (!stack || !seen) {
    EngineHeapFree(stack);
    EngineHeapFree(seen);
    error = EN_ERR_MEMORY;
    return 0;
  }
  std::memset(seen, 0, nodes);
  uint32_t top = 0;
  stack[top++] = 0;
  // The root counts as met from the start, so a child range that includes node 0 is refused.
  seen[0] = 1;
  int ok = 1;
  while (ok && top > 0) {
    const unsigned char* p = table + static_cast<size_t>(stack[--top]) * kNodeSize;
    Node node{extbytes::U32(p), extbytes::Rect(p + 4), p[20], p[21], extbytes::U32(p + 24)};
    // A node outside the view is dropped together with everything below it, so a parent's
    // rectangle has to enclose its children for them to be found.
    if (!IntersectRectGeo(&node.rect, &view)) continue;
    if (node.leaf) {
      // The leaf's data is stored before its id is listed, so an id in blocks stands for a leaf
      // whose load succeeded.
      ok = LoadLeaf(node, drawList, error);
      if (ok && !blocks.AddTail(reinterpret_cast<void*>(static_cast<uintptr_t>(node.id)))) {
        error = EN_ERR_MEMORY;
        ok = 0;
      }
      continue;
    }
    if (node.count == 0) continue;
    const uint32_t first = node.offset / kNodeSize;
    // Comparing the count with nodes - first cannot overflow, and the test before it keeps the
    // difference positive. With 10 nodes and offset 56, first is 2 and at most 8 children fit.
    if (node.offset % kNodeSize != 0 || first >= nodes || node.count > nodes - first) {
      error = kErrRead;
      ok = 0;
      break;
    }
    // Children in order: pushed last to first.
    for (uint32_t c = first + node.count; c > first; --c) {
      if (seen[c - 1] || top >= nodes) {
        error = kErrRead;
        ok = 0;
        break;
      }
      // Marking on push rather than on pop keeps a node from being on the stack twice, which is
      // why one slot per node is enough.
      seen[c - 1] = 1;
      stack[top++] = c - 1;
    }
  }
  EngineHeapFree(stack);
  EngineHeapFree(seen);
  return ok;
}

int CDspExtLoader::LoadLeaf(const Node& node, CMPtrList& drawList, EnSysErrorCode& error) {
  // A leaf without groups is a success, and Walk still lists its id.
  if (node.count == 0) return 1;
  // The sum is made in 64 bits so that a large offset cannot wrap round and pass the range check.
  // A table of 56 bytes and an offset of 32 give file byte 288.
  const uint64_t at = static_cast<uint64_t>(kNodeTableAt) + m_nTableSize + node.offset;
  const uint32_t bytes = node.count * kGroupSize;
  if (!extbytes::Inside(at, bytes, m_nLength)) {
    error = kErrRead;
    return 0;
  }
  // The group count is a single byte, so 255 entries, 4080 bytes, is the most a leaf can ask for.
  unsigned char groups[255 * kGroupSize];
  if (m_pFile->ReadFile(static_cast<unsigned long>(at), groups, bytes) != bytes) {
    error = kErrRead;
    return 0;
  }
  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(drawList.GetNext(pos));
    // Entries that already hold this block are passed over, so a repeated load of the same view
    // decodes only what is new.
    if (!entry || !entry->GetStyle() || entry->GetBlockData(node.id)) continue;
    if (!LoadType(groups, node.count, node.id, *entry, error)) return 0;
  }
  return 1;
}

int CDspExtLoader::LoadType(const unsigned char* groups, uint32_t groupCount, uint32_t blockId,
                            CDspStyleEntry& entry, EnSysErrorCode& error) {
  const int type = entry.GetStyle()->GetLayerId();
  // A leaf may hold several groups of one type (points of several icons):
  // their records go into one container, group after group.
  uint64_t total = 0;
  // Two passes over the groups: this one adds up the records so that the container can be created
  // at its final size, the second decodes into it.
  int matching = 0;
  for (uint32_t g = 0; g < groupCount; ++g) {
    const unsigned char* group = groups + g * kGroupSize;
    if (static_cast<int>(extbytes::U16(group) >> 9) != type) continue;
    total += extbytes::U32(group + 4);
    ++matching;
  }
  // This comes before the type check, so an entry of an unknown type fails the load only when the
  // leaf really has groups of that type.
  if (matching == 0) return 1;
  if (!(IsAreaType(type) || IsLineType(type) || IsPointType(type))) {
    error = kErrRead;
    return 0;
  }
  const uint32_t recordSize = IsPointType(type) ? kPointSize : kAreaSize;
  // Every record needs its bytes in the file.
  if (total * recordSize > m_nLength) {
    error = kErrRead;
    return 0;
  }
  const int tag = IsAreaType(type) ? EN_DSPDATA_AREA : IsLineType(type) ? EN_DSPDATA_LINE : EN_DSPDATA_POI;
  CDspBlockData* block = CDspBlockData::Create(tag, static_cast<uint32_t>(total));
  if (!block) {
    error = EN_ERR_MEMORY;
    return 0;
  }
  // Index of the next free record. With groups of 3 and 2 records the second one decodes into
  // places 3 and 4.
  uint32_t done = 0;
  int result = kDecodeOk;
  for (uint32_t g = 0; result == kDecodeOk && g < groupCount; ++g) {
    const unsigned char* group = groups + g * kGroupSize;
    if (static_cast<int>(extbytes::U16(group) >> 9) != type) continue;
    const unsigned key = extbytes::U16(group);
    const uint32_t count = extbytes::U32(group + 4);
    const uint32_t offset = extbytes::U32(group + 8);
    const uint32_t size = extbytes::U32(group + 12);
    // The decoders depend on this check for their fixed record parts: 5 points, for example, need
    // a size of at least 100.
    if (!extbytes::Inside(offset, size, m_nLength) || static_cast<uint64_t>(count) * recordSize > size) {
      result = kDecodeDamaged;
      break;
    }
    // An empty group still gets one byte, so a null result can only mean that memory ran out.
    unsigned char* data = static_cast<unsigned char*>(EngineHeapAlloc(size ? size : 1));
    if (!data) {
      result = kDecodeMemory;
      break;
    }
    if (m_pFile->ReadFile(offset, data, size) != size)
      result = kDecodeDamaged;
    else if (tag == EN_DSPDATA_AREA)
      result = DecodeShapes(data, size, block->GetAreas() + done, count);
    else if (tag == EN_DSPDATA_LINE)
      result = DecodeShapes(data, size, block->GetLines() + done, count);
    else
      result = DecodePoints(data, size, key, block->GetPois() + done, count);
    EngineHeapFree(data);
    done += count;
  }
  if (result != kDecodeOk) {
    // One bad group discards the whole container, so the entry receives either all groups of its
    // type in this leaf or none.
    delete block;
    error = static_cast<EnSysErrorCode>(result);
    return 0;
  }
  entry.SetBlockData(blockId, block);
  return 1;
}

}  // namespace sde
