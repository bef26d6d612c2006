/*
 * CDspExtLoader.h — display map 4: the overview layer of "data.a4" (path
 * slot 5), areas, lines and labelled points over the whole map in a
 * quadtree of blocks, drawn in every frame right after the base map.
 *
 * File (little-endian, map units of 1e-5 degree):
 *
 *   0     first head (128 bytes), not read
 *   128   second head (72 bytes); @24 (file byte 152) S, the node table's
 *         size in bytes
 *   200   node table, S bytes of 28-byte nodes; node 0 the root:
 *           +0 block id, +4 rectangle (left, top, right, bottom),
 *           +20 leaf flag, +21 n, +24 offset: inner nodes have n children
 *           from node offset / 28 on; a leaf has n groups whose table lies
 *           at file byte 200 + S + offset
 *   ...   group tables, 16 bytes an entry: +0 u16 key (type = key >> 9,
 *         sub-code = key & 0x1FF), +4 record count, +8 file offset of the
 *         group's data, +12 its size
 *
 *   group records (offsets counted from the group's data):
 *     types 0, 9  areas, 24 bytes: rectangle, +16 u16 point count,
 *                 +20 points offset (count × 8 bytes, the last closing
 *                 the ring)
 *     types 1..3  lines, the same layout
 *     types 4..8  points, 20 bytes: +0 x, +4 y, +8 first text length,
 *                 +9 second text length (UTF-16 units), +12 first text
 *                 offset, +16 second text offset
 *
 * Several groups of one type in a leaf (points of several icons) fill one
 * container, group after group.  In memory: areas become ST_DSP_AREA, lines ST_DSP_LINE, points
 * ST_DSP_POI with icon key sub-code | 0x10000, the first text as the name
 * and the second text's length in the data-set byte (its text in pExtra).
 *
 * Nothing read is trusted: S must be a whole number of nodes inside the
 * file, children must lie in the table and the walk may meet no node
 * twice, group tables and data must lie in the file, and every record,
 * point array and text inside its group's data; a record count above what
 * the data can hold is damage.  Damage fails the load with error 4 and
 * leaves what earlier leaves stored.
 *
 * The node table is read again at every load (the file may be replaced
 * underneath only through a map-data refresh, which closes it first); a
 * leaf's groups are decoded once per style entry and block.
 *
 * Errors (EnSysErrorCode): 2 no path or file; 4 read, seek or damage;
 * 5 out of memory.
 */
#ifndef VIEW_EXTLAYERS_CDSPEXTLOADER_H
#define VIEW_EXTLAYERS_CDSPEXTLOADER_H

#include <cstdint>

#include "sde/CDspLayer.h"
#include "sde/CMFile.h"

namespace sde {

class CMapView;

class CDspExtLoader : public IDspLoader {
 public:
  static const uint32_t kNodeTableAt = 200;
  static const uint32_t kNodeSize = 28;
  static const uint32_t kGroupSize = 16;
  static const int kSlot = 5;

  CDspExtLoader();
  ~CDspExtLoader() override;

  int Load(const CDspLoadRequest& request, CMPtrList& blocks, CMPtrList& drawList,
           EnSysErrorCode& error) override;
  void CloseFiles() override { Close(); }
  void Close();

  bool IsOpen() const { return m_pFile != nullptr; }
  uint32_t GetNodeTableSize() const { return m_nTableSize; }

 private:
  struct Node {
    uint32_t id;
    ST_GEO_RECT rect;
    uint8_t leaf;
    uint8_t count;
    uint32_t offset;
  };

  int Open(EnSysErrorCode& error);
  int Walk(const unsigned char* table, const ST_GEO_RECT& view, CMPtrList& blocks, CMPtrList& drawList,
           EnSysErrorCode& error);
  int LoadLeaf(const Node& node, CMPtrList& drawList, EnSysErrorCode& error);
  /* The groups of the entry's type in one leaf, into one container. */
  int LoadType(const unsigned char* groups, uint32_t groupCount, uint32_t blockId, CDspStyleEntry& entry,
               EnSysErrorCode& error);

  CMFile* m_pFile;
  unsigned long m_nLength;
  uint32_t m_nTableSize;
};

/* Display map 4's drawer: the records the loader stored, in the draw order
 * of the layer (areas of type 9 first, then 6, 3, 2, 1, 0 in that order,
 * then points 4, 5, 7, 8), then the two fixed points. */
class CDspExtDrawer : public IDspDrawer {
 public:
  /* target: the CMapView; flag: the layer's flag word (a point without a
   * first text shows its second one only when it is non-zero).  1 when
   * every entry was drawn, 0 when one failed. */
  int Draw(void* target, CMPtrList& blocks, CMPtrList& drawList, int flag) override;

  /* The draw order of a draw list of style entries (their layer ids). */
  static void OrderDrawList(CMPtrList& drawList, CMPtrList& ordered);

  /* The rectangles in which a line's first point picks its drawing:
   * 1 dash-dot black, 2 solid in the background colour, 0 normal. */
  static int SpecialLineKind(const ST_GEO_PTXY& first);
  /* The two fixed points painted in the background colour above scale 200. */
  static const ST_GEO_PTXY kFixedPoints[2];

 private:
  int DrawAreas(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);
  int DrawLines(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);
  int DrawDashedLines(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry);
  int DrawPoints(CMapView& view, CMPtrList& blocks, CDspStyleEntry& entry, int flag);
  int DrawFixedPoints(CMapView& view);
};

}  // namespace sde

#endif  // VIEW_EXTLAYERS_CDSPEXTLOADER_H
