/*
 * CDspBlockLoader.cpp — see CDspBlockLoader.h.
 */
#include "view/basemap/CDspBlockLoader.h"

#include <zlib.h>

#include <cstring>

#include "sde/CBlockMemPool.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"
#include "view/basemap/CBaseMapDrawer.h"
#include "view/basemap/DspBlockData.h"
#include "platform/DamagedFiles.h"

namespace sde {

namespace {

// Reads map blocks from display files and hands them, decoded, to the style entries of a draw
// list. Open reads the heads and the node tree; Load walks the tree by rectangle and calls
// LoadBlock for each leaf met, which reads the block's directory and passes areas, lines and roads
// to LoadLayer and points of interest to LoadPois and DecodePois. With several data sets the first
// file's tree serves all, and a block table tells which file holds each block. The walk stack and
// the scratch buffers are shared members, so calls on one loader must not overlap. The queries at
// the end work on the opened tree and do not open it themselves.
const unsigned long kFirstHead = 128;
const unsigned long kHeads = 232;
// A node record is a 4-byte word, a 16-byte rectangle, two single bytes, two bytes that are not
// read, and a last 4-byte word.
const uint32_t kNodeSize = 28;
// Of a directory record the code reads the layer id (u16 at 0), the record count (at 4), the data
// position (at 8), the inflated size (at 16) and the packed size (at 20).
const uint32_t kDirSize = 44;
// A directory record with this id describes no layer data: its position leads to a 5-byte locator,
// which in turn points into the POI file.
const int kPoiLocator = 93;
const int kSlotPoi = 26;
/* Largest block table (U − L entries) accepted from a head. */
const uint32_t kMaxBlocks = 1u << 22;
/* Longest multibyte area name 2 and road label kept, in bytes. */
const int kMaxName2Bytes = 99;
// This limit and the one above must stay at 127 or less, because CopyMultibyte puts the cut text
// and its terminator in a buffer of 128 bytes.
const int kMaxLabelBytes = 51;
/* Highest record value read as a summit's height (metres). */
const uint32_t kMaxHeight = 9000;

uint32_t Le16(const unsigned char* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
// Each byte is widened before the shift: a byte of 0x80 or more moved up 24 places would not fit a
// signed int. Reading byte by byte also works at odd addresses.
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t LeI32(const unsigned char* p) { return static_cast<int32_t>(Le32(p)); }

ST_GEO_RECT ReadRect(const unsigned char* p) {
  return ST_GEO_RECT{LeI32(p), LeI32(p + 4), LeI32(p + 8), LeI32(p + 12)};
}

/* [offset, offset + length) lies in a buffer or file of `size` bytes. */
bool Inside(uint64_t offset, uint64_t length, uint64_t size) {
  // Written with a subtraction so that a huge offset plus length cannot wrap round. With size 100,
  // offset 90 takes length 10 but not 11, and offset 101 fails even for length 0.
  return offset <= size && length <= size - offset;
}

bool IsPoiLayer(int id) { return IsDspPoiLayer(id); }

bool ReadAt(CMFile& file, unsigned long offset, void* buffer, unsigned long length) {
  // A short read counts as a failure, so callers do not go on to decode a half-filled buffer.
  return file.ReadFile(offset, buffer, length) == length;
}

/* Bytes of a code page 936 text of `n` bytes kept when at most `limit` may
 * stay: a cut never splits a two-byte character. */
int CutMultibyte(const unsigned char* text, int n, int limit) {
  int kept = 0;
  while (kept < n) {
    // A lead byte that is the last byte of the text counts as one byte, so kept cannot pass n.
    // With limit 3 and two double-byte characters, the second would reach 4, so 2 bytes stay.
    const int step = (text[kept] >= 0x81 && text[kept] <= 0xFE && kept + 1 < n) ? 2 : 1;
    if (kept + step > limit) break;
    kept += step;
  }
  return kept;
}

/* A pool copy of `units` UTF-16LE units as wchar_t text; `length` the
 * characters.  False when the pool refuses it. */
bool CopyUtf16(const unsigned char* text, int units, wchar_t*& out, uint8_t& length) {
  out = nullptr;
  length = 0;
  // Empty text is a success with a null pointer and length 0; false is left to mean that the pool
  // gave no memory.
  if (units <= 0) return true;
  out = static_cast<wchar_t*>(BlockMemAlloc((units + 1u) * sizeof(wchar_t)));
  if (!out) return false;
  length = static_cast<uint8_t>(DecodeNameUtf16(text, units, out));
  return true;
}

/* A pool copy of multibyte text, cut to `limit` bytes at a character
 * boundary and converted to wide text. */
bool CopyMultibyte(const unsigned char* text, int bytes, int limit, wchar_t*& out, uint8_t& length) {
  out = nullptr;
  length = 0;
  const int kept = CutMultibyte(text, bytes, limit);
  if (kept <= 0) return true;
  char narrow[128];
  std::memcpy(narrow, text, static_cast<size_t>(kept));
  narrow[kept] = '\0';
  // No character here gives more wide units than it has bytes, so kept units and a terminator are
  // enough room.
  out = static_cast<wchar_t*>(BlockMemAlloc((kept + 1u) * sizeof(wchar_t)));
  if (!out) return false;
  const int written = CharToUnicode(narrow, out, kept + 1);
  // The count from the conversion is taken to include the terminator, hence one less for the
  // length; a failed conversion gives length 0.
  length = static_cast<uint8_t>(written > 0 ? written - 1 : 0);
  return true;
}

/* Reads fields of a POI record in sequence; any read past the end sets
 * `bad` and gives 0. */
struct Cursor {
  const unsigned char* p;
  uint32_t size;
  uint32_t at;
  bool bad;
  // Once set, bad stays set and the position stops moving, so a decoder can read a whole record
  // without testing each field and look at the flag once at the end.
  bool Skip(uint64_t n) {
    if (bad || !Inside(at, n, size)) return !(bad = true);
    at += static_cast<uint32_t>(n);
    return true;
  }
  // Skip has already moved the position, so the value lies behind it: a U16 at position 4 moves to
  // 6 and reads bytes 4 and 5.
  uint32_t U8() { return Skip(1) ? p[at - 1] : 0; }
  uint32_t U16() { return Skip(2) ? Le16(p + at - 2) : 0; }
  uint32_t U32() { return Skip(4) ? Le32(p + at - 4) : 0; }
};

}  // namespace

// Nothing is opened here; the first Load does that, and Open then decides between single-file and
// multi-set mode.
CDspBlockLoader::CDspBlockLoader(int slot)
    : m_nSlot(slot),
      m_bMultiSet(false),
      m_pFiles(nullptr),
      m_nFiles(0),
      m_pNodes(nullptr),
      m_nNodes(0),
      m_pBlocks(nullptr),
      m_nUpper(0),
      m_nLower(0),
      m_nBlockCount(0),
      m_pGrid(nullptr),
      m_nGridCount(0),
      m_bGridLoaded(false),
      m_bGridDamaged(false),
      m_nVersion(0),
      m_nHeadWord12(0),
      m_nHeadWord16(0),
      m_nSkipped(0),
      m_pWalk(nullptr) {}

CDspBlockLoader::~CDspBlockLoader() { Close(); }

CMapDataMng* CDspBlockLoader::DataMng() const {
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
}

// Also cleans up after an opening that stopped halfway: AddSetFile counts a file before checking
// it, so the loop reaches that one too. The skip counter is left as it was.
void CDspBlockLoader::Close() {
  for (int i = 0; i < m_nFiles; ++i) {
    delete m_pFiles[i].pDsp;
    delete m_pFiles[i].pPoi;
  }
  if (m_pFiles) EngineHeapFree(m_pFiles);
  if (m_pNodes) EngineHeapFree(m_pNodes);
  if (m_pWalk) EngineHeapFree(m_pWalk);
  if (m_pBlocks) EngineHeapFree(m_pBlocks);
  if (m_pGrid) EngineHeapFree(m_pGrid);
  m_pFiles = nullptr;
  m_nFiles = 0;
  m_pNodes = nullptr;
  m_pWalk = nullptr;
  m_nNodes = 0;
  m_pBlocks = nullptr;
  m_nUpper = m_nLower = m_nBlockCount = 0;
  m_pGrid = nullptr;
  m_nGridCount = 0;
  m_bGridLoaded = false;
  m_bGridDamaged = false;
  m_nVersion = m_nHeadWord12 = m_nHeadWord16 = 0;
  m_packed.Release();
  m_inflated.Release();
  m_poiDir.Release();
}

// ---------------------------------------------------------------------------
// Opening

int CDspBlockLoader::Open(EnSysErrorCode& error) {
  if (m_pNodes) return 1;
  // A failed opening left files behind: start again from nothing.
  if (m_pFiles) Close();
  CMapDataMng* mng = DataMng();
  if (!mng) {
    error = EN_ERR_FILE;
    return 0;
  }
  // In multi-set mode there is one file per data set and blocks are found through the block table.
  // Slot 7 takes the single-file path whatever the data manager reports.
  m_bMultiSet = !mng->IsNationMapLoad() && m_nSlot != 7;
  if (m_bMultiSet) {
    if (!mng->IsBaseMapLoad()) return 0;
    const int count = mng->GetBlockMapCount();
    const ST_BLOCK_MAPINFO* info = mng->GetBlockMapInfo();
    if (count <= 0 || !info) return 1;  // no data set: nothing to draw
    // Room for every data set, although sets without a folder are passed over; m_nFiles counts the
    // entries in use, so an index here need not equal k.
    m_pFiles = static_cast<SetFile*>(EngineHeapAlloc(sizeof(SetFile) * count));
    if (!m_pFiles) {
      error = EN_ERR_MEMORY;
      return 0;
    }
    for (int k = 0; k < count; ++k) {
      if (!info[k].bFolderExists) continue;
      const char* path = mng->GetMapPath(k, m_nSlot);
      CMFile* file = path ? new CMFile : nullptr;
      if (!file || !file->OpenSharedRead(path)) {
        delete file;
        error = EN_ERR_FILE;
        return 0;
      }
      // AddSetFile owns the file even when it fails, so it must not be deleted here; Close frees
      // it.
      if (!AddSetFile(file, info[k].id, error)) return ReportDamaged(path, error);
      if (m_pFiles[m_nFiles - 1].bCutShort) ReportDamaged(path, EN_ERR_FILETAG);
    }
    return 1;
  }
  const char* path = mng->GetMapPath(m_nSlot);
  CMFile* file = path ? new CMFile : nullptr;
  if (!file || !file->OpenSharedRead(path)) {
    delete file;
    error = EN_ERR_FILE;
    return 0;
  }
  m_pFiles = static_cast<SetFile*>(EngineHeapAlloc(sizeof(SetFile)));
  if (!m_pFiles) {
    // The file has not reached AddSetFile yet and has no other owner, so this path deletes it
    // itself.
    delete file;
    error = EN_ERR_MEMORY;
    return 0;
  }
  if (!AddSetFile(file, -1, error)) return ReportDamaged(path, error);
  if (m_pFiles[0].bCutShort) ReportDamaged(path, EN_ERR_FILETAG);
  return 1;
}

/* A display file whose heads or node tree cannot be read draws nothing,
 * one cut short draws part of its blocks: the user is told once.  0. */
int CDspBlockLoader::ReportDamaged(const char* path, EnSysErrorCode error) {
  // Other errors, such as lack of memory, say nothing about the file, so it is not named damaged
  // for them. The fixed result 0 lets Open return this call directly.
  if (error == EN_ERR_FILETAG || error == static_cast<EnSysErrorCode>(4))
    platform::damaged::AddA(path, platform::damaged::Action::MapNotShown);
  return 0;
}

/* Takes the file (owned from here on) as the next set file; the first one
 * gives the heads, the node array and, in multi-set mode, the block table. */
int CDspBlockLoader::AddSetFile(CMFile* dsp, int setId, EnSysErrorCode& error) {
  // The entry is counted first, so that Close frees the file if a check below fails. The array is
  // raw heap memory, which is why every field is set before the first check.
  SetFile& set = m_pFiles[m_nFiles++];
  set.pDsp = dsp;
  set.pPoi = nullptr;
  set.nDspLength = dsp->GetFileLength();
  set.nPoiLength = 0;
  set.nNodes = 0;
  set.nSetId = setId;
  set.bPoiTried = 0;
  set.bCutShort = 0;
  const bool first = m_nFiles == 1;

  unsigned char head[kHeads];
  if (!ReadAt(*dsp, 0, head, kFirstHead)) {
    error = static_cast<EnSysErrorCode>(4);
    return 0;
  }
  // The comparison takes in the terminator, so the fourth byte must be zero. It ends at the first
  // difference and so reads at most four bytes.
  if (std::strcmp(reinterpret_cast<const char*>(head), "DSP") != 0) {
    error = EN_ERR_FILETAG;
    return 0;
  }
  if (!ReadAt(*dsp, kFirstHead, head + kFirstHead, kHeads - kFirstHead)) {
    error = static_cast<EnSysErrorCode>(4);
    return 0;
  }
  const uint32_t upper = Le32(head + kFirstHead + 16);
  // The head gives the size of the node array in bytes: 280 bytes make 10 nodes.
  const uint32_t nodes = Le32(head + kFirstHead + 24) / kNodeSize;
  const uint32_t lower = Le32(head + kFirstHead + 28);
  // Each file of the set is read with its own node count.
  if (nodes == 0 || !Inside(kHeads, static_cast<uint64_t>(nodes) * kNodeSize, set.nDspLength)) {
    error = static_cast<EnSysErrorCode>(4);
    return 0;
  }
  set.nNodes = nodes;
  if (first) {
    // The order of the two tests matters, since the difference is unsigned and would wrap if lower
    // were the greater. The first file's numbers size the block table for all files of the set.
    if (upper < lower || upper - lower > kMaxBlocks) {
      error = static_cast<EnSysErrorCode>(4);
      return 0;
    }
    m_nVersion = Le32(head + 8);
    m_nHeadWord12 = Le32(head + 12);
    m_nHeadWord16 = Le32(head + 16);
    m_nUpper = upper;
    m_nLower = lower;
    m_nBlockCount = upper - lower;
  }

  Node* array = nullptr;
  if (!ReadNodes(set, array, error)) return 0;
  // A file cut short (a copy that did not finish) draws its first blocks
  // and leaves the rest blank: it is named damaged (Open) and the blocks
  // past its end are skipped as damaged blocks are.
  set.bCutShort = !ExtentFits(set, array, nodes);
  if (first) {
    // One slot per node is enough, because CheckTree refuses a tree that reaches a node twice. It
    // must exist before CheckTree runs, which uses it as its own stack; Load and QueryRect use it
    // later.
    m_pWalk = static_cast<uint32_t*>(EngineHeapAlloc(sizeof(uint32_t) * nodes));
    if (!m_pWalk) {
      EngineHeapFree(array);
      error = EN_ERR_MEMORY;
      return 0;
    }
    if (!CheckTree(array, nodes)) {
      EngineHeapFree(array);
      error = static_cast<EnSysErrorCode>(4);
      return 0;
    }
  }
  if (m_bMultiSet) {
    if (first) {
      // At least one entry is asked for, so that a null result means lack of memory even when the
      // block count is 0.
      m_pBlocks =
          static_cast<BlockEntry*>(EngineHeapAlloc(sizeof(BlockEntry) * (m_nBlockCount ? m_nBlockCount : 1)));
      if (!m_pBlocks) {
        EngineHeapFree(array);
        error = EN_ERR_MEMORY;
        return 0;
      }
      // File -1 means that no file holds the block; LoadBlock skips such a block.
      for (uint32_t i = 0; i < m_nBlockCount; ++i) m_pBlocks[i] = BlockEntry{0, -1};
    }
    for (uint32_t i = 0; i < nodes; ++i) {
      const Node& n = array[i];
      // Ids beyond the table are never used as indexes: such a leaf stays
      // without a file and is skipped when the view meets it.
      if (!n.leaf || n.count == 0 || n.id >= m_nBlockCount || m_pBlocks[n.id].nFile >= 0) continue;
      // The first file that lists the block with records keeps it. The node's place in its own
      // file is noted, for instance 232 + 28 * 3 = 316 for node 3, because the same block can have
      // another index in the first file's tree.
      m_pBlocks[n.id] = BlockEntry{static_cast<uint32_t>(kHeads + kNodeSize * i), m_nFiles - 1};
    }
  }
  if (first) {
    m_pNodes = array;
    m_nNodes = nodes;
  } else {
    // The nodes of later files were needed just to fill the block table; the tree that is walked
    // is the first file's.
    EngineHeapFree(array);
  }
  return 1;
}

// The caller has checked that the count is not 0 and that the array lies inside the file. On
// success the caller owns the array; on failure it gets null and an error code.
int CDspBlockLoader::ReadNodes(SetFile& set, Node*& nodes, EnSysErrorCode& error) {
  const uint32_t count = set.nNodes;
  const size_t bytes = static_cast<size_t>(count) * kNodeSize;
  unsigned char* raw = static_cast<unsigned char*>(EngineHeapAlloc(bytes));
  nodes = static_cast<Node*>(EngineHeapAlloc(sizeof(Node) * count));
  if (!raw || !nodes) {
    if (raw) EngineHeapFree(raw);
    if (nodes) EngineHeapFree(nodes);
    nodes = nullptr;
    error = EN_ERR_MEMORY;
    return 0;
  }
  if (!ReadAt(*set.pDsp, kHeads, raw, static_cast<unsigned long>(bytes))) {
    EngineHeapFree(raw);
    EngineHeapFree(nodes);
    nodes = nullptr;
    error = static_cast<EnSysErrorCode>(4);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* p = raw + kNodeSize * i;
    // Decoded field by field, so the layout of Node in memory need not match the 28 bytes in the
    // file.
    nodes[i] = Node{Le32(p), ReadRect(p + 4), p[20], p[21], Le32(p + 24)};
  }
  EngineHeapFree(raw);
  return 1;
}

/* The tree from node 0: every child range inside the array, no node
 * reached twice (so no cycle, and a walk visits at most `count` nodes). */
bool CDspBlockLoader::CheckTree(const Node* nodes, uint32_t count) {
  unsigned char* seen = static_cast<unsigned char*>(EngineHeapAlloc(count));
  if (!seen) return false;
  std::memset(seen, 0, count);
  uint32_t top = 0;
  m_pWalk[top++] = 0;
  // The root is marked too, so a child range that leads back to node 0 is refused.
  seen[0] = 1;
  bool ok = true;
  while (ok && top > 0) {
    const Node& n = nodes[m_pWalk[--top]];
    if (n.leaf) continue;
    // In an inner node the offset counts bytes from the start of the node array, so it must be a
    // multiple of 28: 84 means that the children start at node 3. In a leaf it places the block's
    // directory instead.
    if (n.offset % kNodeSize != 0) {
      ok = false;
      break;
    }
    const uint32_t first = n.offset / kNodeSize;
    if (first > count || n.count > count - first) {
      ok = false;
      break;
    }
    for (uint32_t c = first; c < first + n.count; ++c) {
      if (seen[c]) {
        ok = false;
        break;
      }
      // Marked when pushed, not when popped. That way each node enters the stack at most once, and
      // the stack cannot outgrow its one slot per node.
      seen[c] = 1;
      m_pWalk[top++] = c;
    }
  }
  EngineHeapFree(seen);
  return ok;
}

bool CDspBlockLoader::DirectoryFits(const Node& node, const SetFile& set) const {
  // Directories follow the node array of their own file, so that file's node count is used. With
  // 10 nodes and offset 88 the directory starts at 232 + 280 + 88 = 600, and 3 records end at 732.
  // The sum is done in 64 bits so that it cannot wrap.
  const uint64_t at = kHeads + static_cast<uint64_t>(kNodeSize) * set.nNodes + node.offset;
  return Inside(at, static_cast<uint64_t>(node.count) * kDirSize, set.nDspLength);
}

// Tests one place instead of every block: the last directory record of the leaf with the greatest
// directory offset, whose data is taken to lie furthest back in the file. A tree without filled
// leaves passes.
bool CDspBlockLoader::ExtentFits(const SetFile& set, const Node* nodes, uint32_t count) const {
  const Node* last = nullptr;
  for (uint32_t i = 0; i < count; ++i)
    if (nodes[i].leaf && nodes[i].count && (!last || nodes[i].offset > last->offset)) last = &nodes[i];
  if (!last) return true;
  if (!DirectoryFits(*last, set)) return false;
  unsigned char record[kDirSize];
  const uint64_t at = kHeads + static_cast<uint64_t>(kNodeSize) * set.nNodes + last->offset +
                      static_cast<uint64_t>(last->count - 1) * kDirSize;
  if (!ReadAt(*set.pDsp, static_cast<unsigned long>(at), record, kDirSize)) return false;
  const bool locator = Le16(record) == kPoiLocator;
  // A locator record points to 5 plain bytes; other records give their packed size.
  const uint32_t bytes = locator ? 5 : Le32(record + 20);
  if (!locator && Le32(record + 16) == 0) return true;  // no data to place
  return Inside(Le32(record + 8), bytes, set.nDspLength);
}

// ---------------------------------------------------------------------------
// Loading

int CDspBlockLoader::Load(const CDspLoadRequest& request, CMPtrList& blocks, CMPtrList& drawList,
                          EnSysErrorCode& error) {
  // When opening fails the caller's block list is left as it was, since it is emptied only further
  // down.
  if (!Open(error)) return 0;
  if (!m_pNodes) return 1;
  blocks.RemoveAll();
  uint32_t top = 0;
  m_pWalk[top++] = 0;
  // Children are pushed last first, so they are visited in file order.
  while (top > 0) {
    const uint32_t index = m_pWalk[--top];
    const Node& n = m_pNodes[index];
    // A node outside the request drops its whole subtree, so a child's rectangle must lie within
    // its parent's for the child to be found.
    if (!IntersectRectGeo(&n.rect, &request.rect)) continue;
    if (!n.leaf) {
      // The child range needs no bounds test here, because CheckTree proved it when the file was
      // opened.
      const uint32_t first = n.offset / kNodeSize;
      for (uint32_t c = first + n.count; c > first; --c) m_pWalk[top++] = c - 1;
      continue;
    }
    const int result = LoadBlock(index, drawList, error);
    // A failure such as lack of memory ends the load. A skipped block is counted and left out of
    // the list, and the walk goes on; entries it did not fill are tried again at the next load.
    if (result == kBlockFail) return 0;
    if (result == kBlockSkip) {
      ++m_nSkipped;
      continue;
    }
    // The list stores the id itself in the pointer, so entries must not be dereferenced or freed.
    if (!blocks.AddTail(reinterpret_cast<void*>(static_cast<uintptr_t>(n.id)))) {
      error = EN_ERR_MEMORY;
      return 0;
    }
  }
  return 1;
}

int CDspBlockLoader::LoadBlock(uint32_t nodeIndex, CMPtrList& drawList, EnSysErrorCode& error) {
  Node node = m_pNodes[nodeIndex];
  const uint32_t id = node.id;
  if (id >= m_nBlockCount) return kBlockSkip;
  bool known = true;
  // Entries can differ in what they hold, so the block counts as known when no entry lacks it.
  // With an empty draw list it counts as known at once and nothing is read.
  for (MPOSITION pos = drawList.GetHeadPosition(); pos && known;)
    known = static_cast<CDspStyleEntry*>(drawList.GetNext(pos))->IsBlockKnown(id);
  if (known) return kBlockOk;

  const SetFile* set = &m_pFiles[0];
  if (m_bMultiSet) {
    const BlockEntry& entry = m_pBlocks[id];
    if (entry.nFile < 0) return kBlockSkip;
    set = &m_pFiles[entry.nFile];
    unsigned char raw[kNodeSize];
    // The tree in memory comes from the first file, while the directory offset needed here is that
    // of the file holding the block. Its node is read again and must be a leaf with the same id.
    if (!ReadAt(*set->pDsp, entry.nNodeOffset, raw, kNodeSize)) return kBlockSkip;
    node = Node{Le32(raw), ReadRect(raw + 4), raw[20], raw[21], Le32(raw + 24)};
    if (!node.leaf || node.id != id) return kBlockSkip;
  }
  if (node.count == 0) return kBlockOk;
  if (!DirectoryFits(node, *set)) return kBlockSkip;

  const unsigned long dirBytes = static_cast<unsigned long>(node.count) * kDirSize;
  // Freed once, after both loops; from the successful read on, nothing may return before that
  // point.
  unsigned char* dir = static_cast<unsigned char*>(BlockMemAlloc(dirBytes));
  if (!dir) {
    error = EN_ERR_MEMORY;
    return kBlockFail;
  }
  const unsigned long dirAt = kHeads + kNodeSize * set->nNodes + node.offset;
  if (!ReadAt(*set->pDsp, dirAt, dir, dirBytes)) {
    BlockMemFree(dir);
    return kBlockSkip;
  }

  int result = kBlockOk;
  bool poisNeeded = false;
  for (MPOSITION pos = drawList.GetHeadPosition(); pos && result == kBlockOk;) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(drawList.GetNext(pos));
    if (entry->IsBlockKnown(id)) continue;
    const int layer = entry->GetStyle()->GetLayerId();
    // POI entries are put off, so that the locator and the POI directory are read once for the
    // block and not once per entry.
    if (IsPoiLayer(layer)) {
      poisNeeded = true;
      continue;
    }
    const unsigned char* record = nullptr;
    for (uint32_t k = 0; k < node.count && !record; ++k)
      if (static_cast<int>(Le16(dir + kDirSize * k)) == layer) record = dir + kDirSize * k;
    if (!record)
      entry->MarkBlock(id);
    else
      result = LoadLayer(*set, record, id, entry, error);
  }
  // Runs from the last directory record to the first. k stays one above the index, so the unsigned
  // counter can end at 0 without wrapping.
  for (uint32_t k = node.count; poisNeeded && result == kBlockOk && k > 0; --k) {
    const unsigned char* record = dir + kDirSize * (k - 1);
    if (Le16(record) != kPoiLocator) continue;
    unsigned char locator[5];
    if (!ReadAt(*set->pDsp, Le32(record + 8), locator, sizeof locator)) {
      result = kBlockSkip;
      break;
    }
    // The first locator byte is not used. An offset of 0 or all ones means the block has no points
    // of interest, and the POI entries are marked without opening the POI file.
    const uint32_t offset = Le32(locator + 1);
    if (offset == 0 || offset == 0xFFFFFFFFu)
      MarkPois(drawList, id);
    else
      result = LoadPois(id, offset, drawList, error);
  }
  BlockMemFree(dir);
  return result;
}

int CDspBlockLoader::LoadLayer(const SetFile& set, const unsigned char* record, uint32_t blockId,
                               CDspStyleEntry* entry, EnSysErrorCode& error) {
  const int layer = static_cast<int>(Le16(record));
  const uint32_t count = Le32(record + 4);
  const uint32_t dataAt = Le32(record + 8);
  const uint32_t inflated = Le32(record + 16);
  const uint32_t packed = Le32(record + 20);
  if (inflated == 0) return kBlockOk;  // no data: tried again at the next load

  int type;
  uint32_t recordSize;
  // The inflated data begins with an array of fixed-size records; points and names lie elsewhere
  // in it, at offsets counted from its start.
  if (IsDspAreaLayer(layer)) {
    type = EN_DSPDATA_AREA;
    recordSize = 32;
  } else if (IsDspLineLayer(layer)) {
    type = EN_DSPDATA_LINE;
    recordSize = 24;
  } else if (IsDspRoadLayer(layer)) {
    type = EN_DSPDATA_ROAD;
    recordSize = 36;
  } else {
    return kBlockFail;
  }
  // The count is tested by division, so a huge count cannot overflow a product: 1000 inflated
  // bytes hold at most 31 area records of 32 bytes. The sizes are checked before any buffer is
  // asked for.
  if (inflated > kMaxInflated || packed == 0 || !Inside(dataAt, packed, set.nDspLength) ||
      count > inflated / recordSize)
    return kBlockSkip;

  // Both buffers are scratch that the next layer overwrites, so whatever the records keep is
  // copied into pool memory below.
  unsigned char* src = static_cast<unsigned char*>(m_packed.GetBuf(packed));
  unsigned char* dst = static_cast<unsigned char*>(m_inflated.GetBuf(inflated));
  if (!src || !dst) {
    error = EN_ERR_MEMORY;
    return kBlockFail;
  }
  if (!ReadAt(*set.pDsp, dataAt, src, packed)) return kBlockSkip;
  uLongf got = inflated;
  // A stream that does not inflate to exactly the recorded size is damaged.
  if (uncompress(dst, &got, src, packed) != Z_OK || got != inflated) return kBlockSkip;

  CDspBlockData* data = CDspBlockData::Create(type, count);
  if (!data) {
    error = EN_ERR_MEMORY;
    return kBlockFail;
  }
  // The loop sets a flag instead of returning, so that the half-filled data is deleted in one
  // place after it. If both flags are set, lack of memory wins and ends the load.
  bool damaged = false;
  bool memory = false;
  for (uint32_t i = 0; i < count && !damaged && !memory; ++i) {
    const unsigned char* p = dst + static_cast<size_t>(recordSize) * i;
    if (type == EN_DSPDATA_AREA) {
      ST_DSP_AREA& a = data->GetAreas()[i];
      a.rect = ReadRect(p);
      a.nPoints = static_cast<uint16_t>(Le16(p + 16));
      const uint32_t len1 = p[18], len2 = p[19];
      const uint32_t pts = Le32(p + 20), name1 = Le32(p + 24), name2 = Le32(p + 28);
      // Layer 0 keeps its second name as UTF-16, the other area layers as multibyte text. A length
      // of 10 thus means 20 bytes in layer 0 and 10 elsewhere.
      const uint32_t name2Bytes = layer == 0 ? 2 * len2 : len2;
      // All three ranges are checked before the first copy, since the offsets come straight from
      // the file. A point takes 8 bytes.
      if (!Inside(pts, 8ull * a.nPoints, inflated) || !Inside(name1, 2ull * len1, inflated) ||
          !Inside(name2, name2Bytes, inflated)) {
        damaged = true;
        break;
      }
      if (a.nPoints) {
        a.pPoints = static_cast<ST_GEO_PTXY*>(BlockMemAlloc(8u * a.nPoints));
        if (!a.pPoints) {
          memory = true;
          break;
        }
        for (uint32_t k = 0; k < a.nPoints; ++k)
          a.pPoints[k] = ST_GEO_PTXY{LeI32(dst + pts + 8 * k), LeI32(dst + pts + 8 * k + 4)};
      }
      if (!CopyUtf16(dst + name1, static_cast<int>(len1), a.pName1, a.nName1Len)) memory = true;
      const bool ok2 = layer == 0 ? CopyUtf16(dst + name2, static_cast<int>(len2), a.pName2, a.nName2Len)
                                  : CopyMultibyte(dst + name2, static_cast<int>(len2), kMaxName2Bytes,
                                                  a.pName2, a.nName2Len);
      if (!ok2) memory = true;
    } else if (type == EN_DSPDATA_LINE) {
      ST_DSP_LINE& l = data->GetLines()[i];
      l.rect = ReadRect(p);
      l.nPoints = static_cast<uint16_t>(Le16(p + 16));
      const uint32_t pts = Le32(p + 20);
      if (!Inside(pts, 8ull * l.nPoints, inflated)) {
        damaged = true;
        break;
      }
      if (l.nPoints) {
        l.pPoints = static_cast<ST_GEO_PTXY*>(BlockMemAlloc(8u * l.nPoints));
        if (!l.pPoints) {
          memory = true;
          break;
        }
        for (uint32_t k = 0; k < l.nPoints; ++k)
          l.pPoints[k] = ST_GEO_PTXY{LeI32(dst + pts + 8 * k), LeI32(dst + pts + 8 * k + 4)};
      }
    } else {
      ST_DSP_ROAD& r = data->GetRoads()[i];
      r.nRoadId = LeI32(p);
      r.rect = ReadRect(p + 4);
      const uint32_t n = Le16(p + 20);
      // One byte carries two fields: 0x83 gives 3 names in the low six bits and direction 2 in the
      // top two.
      const uint32_t names = p[22] & 0x3F;
      const uint32_t labelBytes = p[23];
      const uint32_t geometry = Le32(p + 24);
      // The first point stands in the record, so the geometry holds n - 1 steps of 4 bytes, then
      // two offsets per name, then the label: 5 points, 3 names and 10 label bytes take 16 + 24 +
      // 10 = 50. Zero points must be refused first, as n - 1 would wrap.
      if (n == 0 || !Inside(geometry, 4ull * (n - 1) + 8ull * names + labelBytes, inflated)) {
        damaged = true;
        break;
      }
      r.nPoints = static_cast<uint16_t>(n);
      r.nNameCount = static_cast<uint8_t>(names);
      r.nDir = static_cast<uint8_t>(p[22] >> 6);
      r.pPoints = static_cast<ST_GEO_PTXY*>(BlockMemAlloc(8u * n));
      if (!r.pPoints) {
        memory = true;
        break;
      }
      DecodeDeltaPoints(LeI32(p + 28), LeI32(p + 32), dst + geometry, static_cast<int>(n), r.pPoints);
      const unsigned char* offsets = dst + geometry + 4 * (n - 1);
      if (names) {
        r.pLongOffsets = static_cast<uint32_t*>(BlockMemAlloc(4u * names));
        r.pShortOffsets = static_cast<uint32_t*>(BlockMemAlloc(4u * names));
        if (!r.pLongOffsets || !r.pShortOffsets) {
          memory = true;
          break;
        }
        // The long-name offsets stand together, followed by the short ones: with 3 names, long
        // ones fill bytes 0 to 11, short ones 12 to 23, and the label starts at 24.
        for (uint32_t k = 0; k < names; ++k) {
          r.pLongOffsets[k] = Le32(offsets + 4 * k);
          r.pShortOffsets[k] = Le32(offsets + 4 * (names + k));
        }
      }
      if (!CopyMultibyte(offsets + 8 * names, static_cast<int>(labelBytes), kMaxLabelBytes, r.pLabel,
                         r.nLabelLen))
        memory = true;
    }
  }
  if (damaged || memory) {
    delete data;
    if (memory) {
      error = EN_ERR_MEMORY;
      return kBlockFail;
    }
    return kBlockSkip;
  }
  // The entry takes the data over here; nothing below may delete it.
  entry->SetBlockData(blockId, data);
  return kBlockOk;
}

// Used when a block has no points of interest at all, so that its POI entries need not be looked
// up again.
void CDspBlockLoader::MarkPois(CMPtrList& drawList, uint32_t blockId) {
  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(drawList.GetNext(pos));
    if (IsPoiLayer(entry->GetStyle()->GetLayerId())) entry->MarkBlock(blockId);
  }
}

// ---------------------------------------------------------------------------
// Points of interest

int CDspBlockLoader::LoadGridTable(EnSysErrorCode& error) {
  if (m_bGridLoaded) return 1;
  CMapDataMng* mng = DataMng();
  if (!mng) {
    error = EN_ERR_FILE;
    return 0;
  }
  for (int f = 0; f < m_nFiles; ++f) {
    SetFile& set = m_pFiles[f];
    const char* path = m_bMultiSet ? mng->GetMapPath(set.nSetId, kSlotPoi) : mng->GetMapPath(kSlotPoi);
    CMFile* file = path ? new CMFile : nullptr;
    if (!file || !file->OpenSharedRead(path)) {
      delete file;
      error = EN_ERR_FILE;
      return 0;
    }
    set.pPoi = file;
    set.nPoiLength = file->GetFileLength();
  }
  const uint32_t tableSize = m_bMultiSet ? m_nBlockCount : 0;
  for (int f = 0; f < m_nFiles; ++f) {
    SetFile& set = m_pFiles[f];
    unsigned char head[4];
    // A table that cannot be read is no error for the load as a whole. The damaged flag is kept
    // beside the loaded flag, so the table is not read again and LoadPois skips each block that
    // needs it.
    if (!ReadAt(*set.pPoi, 0, head, 4)) {
      m_bGridDamaged = true;
      break;
    }
    const uint32_t count = Le32(head);
    // The base records start at byte 18 and take 16 bytes each.
    if (!Inside(18, 16ull * count, set.nPoiLength)) {
      m_bGridDamaged = true;
      break;
    }
    if (!m_pGrid) {
      // With several sets the table is indexed by block id and shared by all files, so it is sized
      // from the block table. With a single file it is indexed by the record's position there.
      const uint32_t entries = m_bMultiSet ? tableSize : count;
      m_pGrid = static_cast<GridEntry*>(EngineHeapAlloc(sizeof(GridEntry) * (entries ? entries : 1)));
      if (!m_pGrid) {
        error = EN_ERR_MEMORY;
        return 0;
      }
      for (uint32_t i = 0; i < entries; ++i) m_pGrid[i] = GridEntry{0, 0, 0};
      m_nGridCount = entries;
    }
    unsigned char* raw = static_cast<unsigned char*>(m_packed.GetBuf(16ull * count));
    if (count && !raw) {
      error = EN_ERR_MEMORY;
      return 0;
    }
    if (!ReadAt(*set.pPoi, 18, raw, 16 * count)) {
      m_bGridDamaged = true;
      break;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const unsigned char* p = raw + 16 * i;
      // A record whose first word is 7 fills slot 7 in multi-set mode; in single-file mode the
      // third record fills slot 2. A filled slot keeps its first value.
      const uint32_t slot = m_bMultiSet ? Le32(p) : i;
      // Ids beyond the table are never used as indexes.
      if (slot >= m_nGridCount || m_pGrid[slot].bFilled) continue;
      m_pGrid[slot] = GridEntry{LeI32(p + 8), LeI32(p + 12), 1};
    }
    if (!m_bMultiSet) break;
  }
  m_bGridLoaded = true;
  return 1;
}

int CDspBlockLoader::LoadPois(uint32_t blockId, uint32_t offset, CMPtrList& drawList, EnSysErrorCode& error) {
  if (!LoadGridTable(error)) return kBlockFail;
  if (m_bGridDamaged) return kBlockSkip;
  const SetFile* set = &m_pFiles[0];
  if (m_bMultiSet) {
    CMapDataMng* mng = DataMng();
    // The owning set is asked of the data manager, not taken from the block table, and then
    // matched to an open file by set id.
    const ST_BLOCK_MAPINFO* owner = mng ? mng->GetBlockByBreadthId(static_cast<int>(blockId)) : nullptr;
    if (!owner || !owner->bFolderExists) return kBlockSkip;
    set = nullptr;
    for (int f = 0; f < m_nFiles && !set; ++f)
      if (m_pFiles[f].nSetId == owner->id) set = &m_pFiles[f];
    if (!set) return kBlockSkip;
  }
  unsigned char countBytes[2];
  if (!ReadAt(*set->pPoi, offset, countBytes, 2)) return kBlockSkip;
  const uint32_t entries = Le16(countBytes);
  if (entries == 0) {
    MarkPois(drawList, blockId);
    return kBlockOk;
  }
  // The directory is a 2-byte count followed by entries of 6 bytes: the layer id, then the
  // position of that layer's list.
  if (!Inside(offset + 2ull, 6ull * entries, set->nPoiLength)) return kBlockSkip;
  // The directory has a buffer of its own, because it is still searched while m_inflated is
  // refilled for each layer.
  unsigned char* table = static_cast<unsigned char*>(m_poiDir.GetBuf(6u * entries));
  if (!table) {
    error = EN_ERR_MEMORY;
    return kBlockFail;
  }
  if (!ReadAt(*set->pPoi, offset + 2, table, 6 * entries)) return kBlockSkip;

  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(drawList.GetNext(pos));
    const int layer = entry->GetStyle()->GetLayerId();
    if (!IsPoiLayer(layer) || entry->IsBlockKnown(blockId)) continue;
    const unsigned char* found = nullptr;
    // The first directory entry for the layer is used. A layer without one is marked for this
    // block and leaves the other entries to be filled.
    for (uint32_t k = 0; k < entries && !found; ++k)
      if (static_cast<int>(Le16(table + 6 * k)) == layer) found = table + 6 * k;
    if (!found) {
      entry->MarkBlock(blockId);
      continue;
    }
    const uint32_t listAt = Le32(found + 2);
    unsigned char listHead[8];
    if (!ReadAt(*set->pPoi, listAt, listHead, 8)) return kBlockSkip;
    const uint32_t count = Le32(listHead);
    const uint32_t size = Le32(listHead + 4);
    if (size > kMaxInflated || !Inside(listAt + 8ull, size, set->nPoiLength)) return kBlockSkip;
    // Never asks for 0 bytes, so that a null result can only mean lack of memory.
    unsigned char* data = static_cast<unsigned char*>(m_inflated.GetBuf(size ? size : 4));
    if (!data) {
      error = EN_ERR_MEMORY;
      return kBlockFail;
    }
    if (!ReadAt(*set->pPoi, listAt + 8, data, size)) return kBlockSkip;
    const int result = DecodePois(blockId, *set, data, size, count, entry, error);
    // Entries filled in earlier rounds keep their data, and the next load passes over them.
    if (result != kBlockOk) return result;
  }
  return kBlockOk;
}

/*
 * One POI record, in reading order (variant B; A differs where marked):
 *
 *   flags     u16 (A: u8); bit 15: data level = bits 12..14
 *   4 bytes   skipped
 *   u16       grid index (multi-set mode: the block's own grid record)
 *   u32       flags & 0x100: record value, a summit's height in metres
 *             when 0..9000 (A: always, skipped)
 *   id        flags & 0x08: u32; else u16 n, id = block & 0x1FFFF | n << 17
 *   u16       kind code
 *   u32       name offset
 *   4 bytes   skipped; flags & 0x04: u8 j, 2j bytes skipped
 *   position  flags & 0x01: i32 x, i32 y; else u16 dx, u16 dy on the base
 *   flags & 0x40: 4 bytes skipped; flags & 0x02: u16 j, 4j bytes skipped
 *   B only:   flags & 0x200: position again, absolute (0x400) or relative;
 *             flags & 0x800: position (0, 0)
 */
int CDspBlockLoader::DecodePois(uint32_t blockId, const SetFile& set, const unsigned char* bytes,
                                uint32_t size, uint32_t count, CDspStyleEntry* entry, EnSysErrorCode& error) {
  // The version comes from the first file and holds for every file of the set.
  const bool variantA = m_nVersion == kVersionPoiA;
  // The shortest record has 23 (A) or 24 (B) bytes.
  if (count > size / 23) return kBlockSkip;
  CDspBlockData* data = CDspBlockData::Create(EN_DSPDATA_POI, count);
  if (!data) {
    error = EN_ERR_MEMORY;
    return kBlockFail;
  }
  Cursor c{bytes, size, 0, false};
  // Tells the sources of a record apart: 254 for variant A, 255 for a single file, otherwise the
  // low byte of the set id.
  const uint8_t dataSet = variantA ? 254 : (m_bMultiSet ? static_cast<uint8_t>(set.nSetId & 0xFF) : 255);
  for (uint32_t i = 0; i < count && !c.bad; ++i) {
    ST_DSP_POI& poi = data->GetPois()[i];
    const uint32_t flags = variantA ? c.U8() : c.U16();
    // Flags of 0xB000 have bit 15 set and give level 3.
    if (!variantA && (flags & 0x8000)) poi.nDataLevel = static_cast<uint8_t>((flags >> 12) & 7);
    c.Skip(4);
    // Read in both modes, although multi-set mode does not use the value, since the fields after
    // it depend on the position.
    const uint32_t gridIndex = c.U16();
    if (variantA) {
      c.Skip(4);
    } else if (flags & 0x100) {
      // The record value: our compiler puts a summit's height there.
      const uint32_t value = c.U32();
      if (value <= kMaxHeight) poi.nHeight = static_cast<int32_t>(value);
    }
    if (flags & 0x08) {
      poi.nPoiId = static_cast<int32_t>(c.U32());
    } else {
      const uint32_t n = c.U16();
      // Block 5 with n = 2 gives 2 * 131072 + 5 = 262149. An n of 0xFFFF means no id, and the
      // field keeps the value it was created with.
      if (n != 0xFFFF) poi.nPoiId = static_cast<int32_t>((blockId & 0x1FFFF) | n << 17);
    }
    const uint32_t kind = c.U16();
    poi.nNameOffset = c.U32();
    c.Skip(4);
    if (flags & 0x04) c.Skip(2ull * c.U8());

    // The base point of the record's grid record, when one exists.
    const GridEntry* base = nullptr;
    const uint32_t slot = m_bMultiSet ? blockId : gridIndex;
    if (slot < m_nGridCount && m_pGrid[slot].bFilled) base = &m_pGrid[slot];
    // A missing base is not yet an error here, because a later field of the same record may
    // replace the position with an absolute one.
    bool needsBase = false;
    auto relative = [&](uint32_t dx, uint32_t dy) {
      if (!base) {
        needsBase = true;
        return;
      }
      // Added as unsigned numbers, where overflow is defined, and then turned back, so a negative
      // base works too: base -100 with dx 250 gives 150.
      poi.x = static_cast<int32_t>(static_cast<uint32_t>(base->x) + dx);
      poi.y = static_cast<int32_t>(static_cast<uint32_t>(base->y) + dy);
    };
    if (flags & 0x01) {
      poi.x = static_cast<int32_t>(c.U32());
      poi.y = static_cast<int32_t>(c.U32());
    } else {
      // Read into variables first: as arguments of one call the two reads could run in either
      // order, and x and y would change places.
      const uint32_t dx = c.U16();
      const uint32_t dy = c.U16();
      relative(dx, dy);
    }
    if (flags & 0x40) c.Skip(4);
    if (flags & 0x02) c.Skip(4ull * c.U16());
    if (!variantA) {
      // After the shift 0x02, 0x04 and 0x08 stand for the flags 0x200, 0x400 and 0x800.
      const uint32_t t = flags >> 8;
      if (t & 0x02) {
        if (t & 0x04) {
          poi.x = static_cast<int32_t>(c.U32());
          poi.y = static_cast<int32_t>(c.U32());
          needsBase = false;
        } else {
          const uint32_t dx = c.U16();
          const uint32_t dy = c.U16();
          // Cleared before the call, which sets it again when there is no base; the second
          // position replaces the first entirely.
          needsBase = false;
          relative(dx, dy);
        }
      }
      if (t & 0x08) {
        poi.x = 0;
        poi.y = 0;
        needsBase = false;
      }
    }
    // A position relative to a grid record that does not exist.
    if (needsBase) c.bad = true;
    // The key has a group, 1 or 2, in its high half and a number in its low half. In variant A bit
    // 15 selects the group, so 0x8005 gives group 2, number 5; in variant B 10005 gives the same
    // key. Kinds from 20000 up get the all-ones key.
    if (variantA)
      poi.nIconKey = (kind & 0x7FFF) | ((kind >> 15) + 1) << 16;
    else
      poi.nIconKey = kind < 20000 ? (kind % 10000) | (kind / 10000 + 1) << 16 : 0xFFFFFFFFu;
    poi.nDataSet = dataSet;
  }
  // One bad record drops the whole list, because records vary in length and the start of the next
  // one is then unknown.
  if (c.bad) {
    delete data;
    return kBlockSkip;
  }
  entry->SetBlockData(blockId, data);
  return kBlockOk;
}

// ---------------------------------------------------------------------------
// Queries over the tree

int CDspBlockLoader::FindLeaf(const ST_GEO_PTXY& point) const {
  if (!m_pNodes || !IsPointInRect(point, m_pNodes[0].rect)) return -1;
  uint32_t index = 0;
  // The tree holds no node twice, so the descent ends within m_nNodes steps.
  for (uint32_t steps = 0; steps <= m_nNodes; ++steps) {
    const Node& n = m_pNodes[index];
    if (n.leaf) return static_cast<int>(index);
    const uint32_t first = n.offset / kNodeSize;
    bool found = false;
    // The first child in file order that contains the point is taken, with no way back: if nothing
    // below it contains the point, the answer is -1 even if a sibling's rectangle also covers it.
    for (uint32_t c = first; c < first + n.count && !found; ++c) {
      if (IsPointInRect(point, m_pNodes[c].rect)) {
        index = c;
        found = true;
      }
    }
    if (!found) return -1;
  }
  return -1;
}

// Gives -1 both for a point outside the map and before a successful Open, as FindLeaf does.
int CDspBlockLoader::GetBlockIdAt(const ST_GEO_PTXY& point) {
  const int leaf = FindLeaf(point);
  return leaf < 0 ? -1 : static_cast<int>(m_pNodes[leaf].id);
}

int CDspBlockLoader::GetBlockRectAt(const ST_GEO_PTXY& point, ST_GEO_RECT& rect) {
  const int leaf = FindLeaf(point);
  if (leaf < 0) {
    rect = ST_GEO_RECT{0, 0, 0, 0};
    return 0;
  }
  rect = m_pNodes[leaf].rect;
  return 1;
}

ST_GEO_RECT CDspBlockLoader::GetBlockRect(const ST_GEO_PTXY& point) {
  // Needs no starting value, since GetBlockRectAt fills it with zeros when no leaf is found.
  // Callers who must tell that case apart should call GetBlockRectAt.
  ST_GEO_RECT rect;
  GetBlockRectAt(point, rect);
  return rect;
}

void CDspBlockLoader::QueryRect(const ST_GEO_RECT& rect, vector<ST_GEO_RECT>& out) {
  // Appends to out without clearing it. The walk uses the same stack as Load, so it must not run
  // during one; when out cannot grow, the rectangles found so far remain.
  if (!m_pNodes) return;
  uint32_t top = 0;
  m_pWalk[top++] = 0;
  while (top > 0) {
    const Node& n = m_pNodes[m_pWalk[--top]];
    if (!IntersectRectGeo(&n.rect, &rect)) continue;
    if (n.leaf) {
      if (!out.push_back(n.rect)) return;
      continue;
    }
    const uint32_t first = n.offset / kNodeSize;
    for (uint32_t c = first + n.count; c > first; --c) m_pWalk[top++] = c - 1;
  }
}

// ---------------------------------------------------------------------------
// Registration

namespace {

template <int Slot>
IDspLoader* CreateLoader() {
  // The slot is a template argument because the factory table holds plain functions without a
  // parameter for it.
  return new CDspBlockLoader(Slot);
}

// Indexed by display map, so the order matters: maps 0 to 3 read slots 12, 11, 9 and 7. Map 3
// therefore uses one file in either mode.
const ST_DSPMAP_FACTORY kFactories[4] = {
    {&CreateLoader<12>, &CreateBaseMapDrawer, nullptr},
    {&CreateLoader<11>, &CreateBaseMapDrawer, nullptr},
    {&CreateLoader<9>, &CreateBaseMapDrawer, nullptr},
    {&CreateLoader<7>, &CreateBaseMapDrawer, nullptr},
};

}  // namespace

void RegisterBaseMapLoaders() {
  // Pointers into the table are registered, not copies made here, so the table has to be static.
  for (int map = 0; map < 4; ++map) RegisterDspMapFactory(map, &kFactories[map]);
}

void UnregisterBaseMapLoaders() {
  // Removes a factory only while it is still the one from this table; one registered over it by
  // other code stays.
  for (int map = 0; map < 4; ++map)
    if (GetDspMapFactory(map) == &kFactories[map]) RegisterDspMapFactory(map, nullptr);
}

}  // namespace sde
