/*
 * CGIS_NetworkLoadForRPData.h — the directory of the road network file
 * "data.a12" (path slot 13) for the route calculation: the block quadtree,
 * the block table, the level headers of every block and level, the first
 * road and node numbers of each level, the expansion directory and the
 * level group lists.  Made by the routing tool; the network container
 * (CGIS_NetworkMainDataContainer) reads its sections through it, and the
 * block lookup of routing and map matching walks its quadtree.
 *
 * Layouts (the map data manager decides):
 * - national: one file (path table row −1) holds levels 0..4 of every
 *   block (40-byte block entries);
 * - local: the base file (row −2) holds levels 3 and 4 (28-byte entries);
 *   each data set (block map rows 0..count−1 whose folder exists) has a
 *   data.a12 with levels 0..2 of its blocks (32-byte entries, in the order
 *   of the set's block list).  A block listed by two sets takes the first.
 *
 * The quadtree, drawn for four blocks under one root:
 *
 *     node 0 (rect of all)   leaf mask 0b1111
 *       ├─ child 0 → block entry (table + 0·E)
 *       ├─ child 1 → block entry (table + 1·E)
 *       ├─ child 2 → block entry (table + 2·E)
 *       └─ child 3 → block entry (table + 3·E)
 *   An inner child holds a node offset 192 + 36·k instead.
 *
 * Every count and offset read from a file is checked against that file
 * before use; a file that fails a check is not opened (IsLoaded 0), which
 * the route calculation reports as missing network data.
 *
 * Units: map units (1e-5 degree).  Threads: used by the route calculation
 * on its worker thread; SearchBlocksInRect only reads and may run anywhere
 * while the directory stays open.
 */
#ifndef SDE_CGIS_NETWORKLOADFORRPDATA_H
#define SDE_CGIS_NETWORKLOADFORRPDATA_H

#include <cstdint>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMapDataMng;

/* A road network file open for reading by several readers at once: the
 * route directory holds it for its lifetime while map matching and the
 * search read blocks through the road loader, so every opener shares
 * reading (the engine's CMFile opens exclusively).  Same calls as CMFile. */
class CNetworkFile : public CMHeapObject {
 public:
  CNetworkFile();
  ~CNetworkFile();
  CNetworkFile(const CNetworkFile&) = delete;
  CNetworkFile& operator=(const CNetworkFile&) = delete;

  /* A device path (code page 936); non-zero on success. */
  int Open(const char* path);
  /* Bytes read at `offset` (short at the end of the file). */
  unsigned long ReadFile(unsigned long offset, void* buffer, unsigned long length);
  unsigned long GetFileLength();
  int GetIsOpen() const;
  void Close();

 private:
  void* m_hFile;
};

/* One level of one block: its counts and where its sections lie. */
struct ST_NET_LEVELHEAD {
  uint16_t nRoads;
  uint16_t nNodes;
  uint32_t nNetOffset;
  uint32_t nNetSize;
  uint32_t nGeoOffset;
  uint32_t nGeoSize;
};

class CGIS_NetworkLoadForRPData : public CMHeapObject {
 public:
  static const int kLevels = 5;

  /* Opens the data of `mng` at once; IsLoaded tells whether it worked. */
  explicit CGIS_NetworkLoadForRPData(CMapDataMng* mng);
  ~CGIS_NetworkLoadForRPData();
  CGIS_NetworkLoadForRPData(const CGIS_NetworkLoadForRPData&) = delete;
  CGIS_NetworkLoadForRPData& operator=(const CGIS_NetworkLoadForRPData&) = delete;

  /* Releases what is open, then opens and reads the directory; 1 on
   * success. */
  int Open();
  /* Closes every file and frees every array. */
  void Release();
  int IsLoaded() const { return m_bLoaded; }
  /* 1 for the local layout, 0 for the national one. */
  int IsLocal() const { return m_bLocal; }
  /* Whether byte 86 of the main file's header is non-zero (kept, unused). */
  int GetHeadFlag() const { return m_bHeadFlag; }

  /* Appends the ids of the blocks whose rectangle meets `rect` (edges
   * included), walking from quadtree node `node` (0 the root): at most
   * `room` ids are stored, but `count` (in-out: add to it) counts every
   * block found.  Each node is walked once, so a damaged tree that points
   * back at an ancestor ends.  A child node index beyond the node count ends
   * the walk of its parent.  1 on success; 0 when nothing is open or the
   * arguments are bad. */
  int SearchBlocksInRect(const ST_GEO_RECT& rect, int node, uint16_t* ids, int room, int& count) const;

  /* The group of consecutive blocks that `block` belongs to at `level`:
   * its first block index and block count (the block alone when the lists
   * do not cover it).  0 for a bad block or level. */
  int GetLevelGroup(int block, int level, int& first, int& count) const;

  int GetBlockCount() const { return m_nBlocks; }
  int GetTreeNodeCount() const { return m_nNodes; }
  /* Block id, rectangle: of block index 0..count−1. */
  uint16_t GetBlockId(int block) const;
  ST_GEO_RECT GetBlockRect(int block) const;
  /* The level header of a block (null out of range). */
  const ST_NET_LEVELHEAD* GetLevelHeader(int block, int level) const;
  /* First road / node numbers of the block's five levels (null out of
   * range). */
  const uint16_t* GetFirstRoads(int block) const;
  const uint16_t* GetFirstNodes(int block) const;
  /* The file holding the block's level sections: the data-set file for
   * levels 0..2 of the local layout, else the main file; null when none. */
  CNetworkFile* GetLevelFile(int block, int level);
  /* The expansion table of a block: size 0 when it has none. */
  void GetExpansionEntry(int block, uint32_t& size, uint32_t& offset) const;
  CNetworkFile* GetMainFile() { return &m_main; }

 private:
  struct TreeNode {
    ST_GEO_RECT rect;
    uint8_t leafMask;
    uint32_t child[4];  // block index for a leaf child, else node index (0xFFFFFFFF: none)
  };
  struct Block {
    uint16_t id;
    ST_GEO_RECT rect;
    int set;  // index of the data-set file holding levels 0..2, −1 none
  };

  // Each sets `damaged` to the path of a file that fails its checks (its
  // size against its head, its records), null for other failures.
  int OpenMain(const char* path, const char*& damaged);
  int ReadGroups(uint32_t offset, uint64_t size, const char*& damaged);
  int OpenSets(const char*& damaged);
  int FinishNumbers();

  CMapDataMng* m_pMng;
  CNetworkFile m_main;
  CNetworkFile* m_pSetFiles;
  uint64_t* m_pSetSizes;
  int m_nSets;
  int m_bLocal;
  int m_nNodes;
  int m_nBlocks;
  uint16_t m_nGroups[kLevels];
  uint16_t* m_pGroups[kLevels];
  int m_bGroupPerBlock[kLevels];
  ST_NET_LEVELHEAD* m_pLevels[kLevels];
  uint16_t* m_pFirstRoads;  // 5 per block
  uint16_t* m_pFirstNodes;  // 5 per block
  int m_bHeadFlag;
  TreeNode* m_pTree;
  Block* m_pBlocks;
  uint32_t* m_pExpansion;  // size, offset per block
  int m_bLoaded;
};

}  // namespace sde

#endif  // SDE_CGIS_NETWORKLOADFORRPDATA_H
