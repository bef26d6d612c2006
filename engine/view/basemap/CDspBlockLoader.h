/*
 * CDspBlockLoader.h — the loader of one base-map display layer (display
 * maps 0..3: data.a11, data.a10, data.a8, data.a6, path-table slots 12, 11,
 * 9, 7) with the points of interest of its blocks from data.p4 (slot 26).
 * The display configuration makes one per display map (RegisterBaseMap-
 * Loaders); the frame asks it, through its CDspLayer, to load the blocks
 * of the view into the layer's style entries.
 *
 * Display file (little-endian, offsets from the start of the file):
 *
 *   0     first head (128): "DSP\0"; @8 format version (0x00020003: POI
 *         records of variant A, else variant B); @12, @16 kept
 *   128   second head (104): @16 U, @24 node bytes (count = bytes / 28),
 *         @28 L; the block table has U − L entries indexed by block id
 *   232   nodes (28 bytes): +0 block id, +4 rectangle, +20 leaf flag,
 *         +21 children (inner) / directory records (leaf), +24 first child
 *         offset in the node array (inner) / directory offset from the end
 *         of the node array (leaf)
 *   after directories of 44 bytes {+0 u16 layer, +4 u32 records, +8 u32
 *         data offset, +16 u32 inflated size, +20 u32 compressed size}
 *         and the zlib layer data
 *
 *            root (inner)
 *           /     |      \            a leaf covers one block; every
 *        inner  leaf 4  inner         node's rectangle holds its children
 *        /  \           /  \
 *      leaf leaf      leaf leaf
 *
 * Modes: single-file (the data set of the path table, always for data.a6)
 * or multi-set (base-map mode: every data set of basemap/data.f1 with its
 * own files, the first that has a block giving it).
 *
 * Nothing read from a file is trusted: child ranges must lie in the node
 * array and the tree may hold no node twice (error 4 at opening);
 * directories, data ranges, inflated sizes (at most 64 MiB, matched exactly
 * by zlib), record offsets, point counts, names, labels and every POI field
 * must lie inside their file or buffer, else the block is skipped as
 * damaged (counted, like a block without a file: error 13) and the rest of
 * the map loads.  Block ids of U − L or more are never used as indexes.
 *
 * Errors (EnSysErrorCode): 2 a file missing or not openable; 3 the tag is
 * not "DSP"; 4 a damaged or short head or node array; 5 out of memory
 * (pool or engine heap).
 *
 * Threads: used by the frame under the view-layer registry's
 * serialisation; no lock of its own.
 */
#ifndef VIEW_BASEMAP_CDSPBLOCKLOADER_H
#define VIEW_BASEMAP_CDSPBLOCKLOADER_H

#include <cstdint>

#include "sde/CDspLayer.h"
#include "sde/CMFile.h"
#include "sde/vector.h"
#include "view/basemap/CMScratchBuf.h"

namespace sde {

class CMapDataMng;

class CDspBlockLoader : public IDspLoader {
 public:
  /* Largest inflated layer or POI list accepted. */
  static const uint32_t kMaxInflated = 64u << 20;
  /* Format version whose POI records are variant A. */
  static const uint32_t kVersionPoiA = 0x00020003;

  /* `slot`: the path-table slot of the display file (12, 11, 9 or 7). */
  explicit CDspBlockLoader(int slot);
  ~CDspBlockLoader() override;

  /* Opens when closed, then loads every leaf block meeting the request's
   * rectangle for the style entries of `drawList` and lists their ids in
   * `blocks` (emptied first).  1 on success; 0 with `error` set where the
   * cause is known.  Damaged blocks and blocks without a file are skipped. */
  int Load(const CDspLoadRequest& request, CMPtrList& blocks, CMPtrList& drawList,
           EnSysErrorCode& error) override;
  /* The id of the leaf containing the point, −1 when none (or not open). */
  int GetBlockIdAt(const ST_GEO_PTXY& point) override;
  /* Appends the rectangle of every leaf meeting `rect`. */
  void QueryRect(const ST_GEO_RECT& rect, vector<ST_GEO_RECT>& out);
  /* The rectangle of the leaf containing the point; all zeros and 0 when
   * none. */
  int GetBlockRectAt(const ST_GEO_PTXY& point, ST_GEO_RECT& rect);
  ST_GEO_RECT GetBlockRect(const ST_GEO_PTXY& point) override;
  void CloseFiles() override { Close(); }
  /* Closes every file, frees the node array, block table and grid table;
   * the next Load opens again. */
  void Close();

  int GetSlot() const { return m_nSlot; }
  bool IsOpen() const { return m_pNodes != nullptr; }
  bool IsMultiSet() const { return m_bMultiSet; }
  uint32_t GetVersion() const { return m_nVersion; }
  uint32_t GetNodeCount() const { return m_nNodes; }
  /* Blocks skipped as damaged or without a file since construction. */
  int GetSkippedBlockCount() const { return m_nSkipped; }

 private:
  struct Node {
    uint32_t id;
    ST_GEO_RECT rect;
    uint8_t leaf;
    uint8_t count;
    uint32_t offset;
  };
  /* One display file with its data.p4. */
  struct SetFile {
    CMFile* pDsp;
    CMFile* pPoi;
    unsigned long nDspLength;
    unsigned long nPoiLength;
    uint32_t nNodes;  // this file's own node count
    int nSetId;       // data-set id (−1 in single-file mode)
    int bPoiTried;
    int bCutShort;    // shorter than its heads say (ExtentFits)
  };
  struct BlockEntry {
    uint32_t nNodeOffset;  // file offset of the node
    int32_t nFile;         // index into m_pFiles, −1 none
  };
  struct GridEntry {
    int32_t x;
    int32_t y;
    int bFilled;
  };
  enum { kBlockOk = 0, kBlockSkip = 1, kBlockFail = 2 };

  CMapDataMng* DataMng() const;
  int Open(EnSysErrorCode& error);
  static int ReportDamaged(const char* path, EnSysErrorCode error);
  int ReadNodes(SetFile& set, Node*& nodes, EnSysErrorCode& error);
  bool CheckTree(const Node* nodes, uint32_t count);
  int AddSetFile(CMFile* dsp, int setId, EnSysErrorCode& error);
  bool DirectoryFits(const Node& node, const SetFile& set) const;
  /* Whether the file is as long as its heads say: the directory furthest
   * in and the data of its last record (written last) lie inside it. */
  bool ExtentFits(const SetFile& set, const Node* nodes, uint32_t count) const;
  /* One leaf: kBlockOk, kBlockSkip (damaged or no file) or kBlockFail. */
  int LoadBlock(uint32_t nodeIndex, CMPtrList& drawList, EnSysErrorCode& error);
  int LoadLayer(const SetFile& set, const unsigned char* dir, uint32_t blockId, CDspStyleEntry* entry,
                EnSysErrorCode& error);
  int LoadGridTable(EnSysErrorCode& error);
  int LoadPois(uint32_t blockId, uint32_t offset, CMPtrList& drawList, EnSysErrorCode& error);
  int DecodePois(uint32_t blockId, const SetFile& set, const unsigned char* data, uint32_t size,
                 uint32_t count, CDspStyleEntry* entry, EnSysErrorCode& error);
  int FindLeaf(const ST_GEO_PTXY& point) const;
  void MarkPois(CMPtrList& drawList, uint32_t blockId);

  int m_nSlot;
  bool m_bMultiSet;
  SetFile* m_pFiles;
  int m_nFiles;
  Node* m_pNodes;
  uint32_t m_nNodes;
  BlockEntry* m_pBlocks;
  uint32_t m_nUpper;
  uint32_t m_nLower;
  uint32_t m_nBlockCount;  // U − L
  GridEntry* m_pGrid;
  uint32_t m_nGridCount;
  bool m_bGridLoaded;
  bool m_bGridDamaged;
  uint32_t m_nVersion;
  uint32_t m_nHeadWord12;
  uint32_t m_nHeadWord16;
  int m_nSkipped;
  CMScratchBuf m_packed;
  CMScratchBuf m_inflated;
  CMScratchBuf m_poiDir;
  uint32_t* m_pWalk;  // stack of a tree walk: m_nNodes entries
};

/* Registers the display-block loader and the block drawer of display maps
 * 0..3 (a11, a10, a8, a6) with the display configuration. */
void RegisterBaseMapLoaders();
void UnregisterBaseMapLoaders();

}  // namespace sde

#endif  // VIEW_BASEMAP_CDSPBLOCKLOADER_H
