/*
 * DspBlockData.h — the decoded records of the base map's display blocks:
 * areas, lines, roads and points of interest of one block and style layer,
 * held in one typed array (CDspBlockData) that the style entry of the layer
 * keeps per block (CDspStyleEntry::SetBlockData).  The display-block loader
 * (CDspBlockLoader) fills them; the block drawer, the view's POI and
 * road-name passes and the cursor search read them.
 *
 *   type tag  records                      style layer ids
 *   0         raw pool buffer              –
 *   1         ST_DSP_AREA                  0, 1, 2, 102 .. 110
 *   2         ST_DSP_POI                   11 .. 101
 *   3         ST_DSP_LINE                  3
 *   4         ST_DSP_ROAD                  4 .. 10, 111 .. 127
 *   5, 7..11  records of display maps 4..6 (their loaders own the layouts)
 *
 * Memory: a record array comes from the display-block memory pool
 * (BlockMemAlloc) with its element count in the word before the first
 * element; points, names and labels of the records come from the pool too,
 * except the short road names, which the road-name loader hands out from
 * the engine heap.  Deleting a CDspBlockData runs the element destructor of
 * its type over the array and gives the array back to the pool.  The
 * CDspBlockData object itself lives on the engine heap (CMHeapObject), so
 * that the style entries may also hold other kinds of block data.
 *
 * Units: map points and rectangles in 1e-5 degree; names are wchar_t
 * (Unicode), NUL-terminated, lengths in characters.
 *
 * Threads: records are written by the loader under the view-layer
 * registry's serialisation and read by the frame; the lazily read names are
 * filled by the reader that asks first (the frame's thread).
 */
#ifndef VIEW_BASEMAP_DSPBLOCKDATA_H
#define VIEW_BASEMAP_DSPBLOCKDATA_H

#include <cstddef>
#include <cstdint>

#include "sde/CDspLayer.h"
#include "sde/GeoTypes.h"

namespace sde {

/* Type tags of CDspBlockData. */
enum EnDspDataType {
  EN_DSPDATA_RAW = 0,
  EN_DSPDATA_AREA = 1,
  EN_DSPDATA_POI = 2,
  EN_DSPDATA_LINE = 3,
  EN_DSPDATA_ROAD = 4,
  EN_DSPDATA_EXT5 = 5,
  EN_DSPDATA_EXT7 = 7,
  EN_DSPDATA_EXT8 = 8,
  EN_DSPDATA_EXT9 = 9,
  EN_DSPDATA_EXT10 = 10,
  EN_DSPDATA_EXT11 = 11
};

/* The base map's style layer ids by the kind of record they hold.  Ids
 * above the POI layers add land use, natural areas and buildings
 * (102..110) and the trails and route overlays (111..127), so that each
 * has a style of its own. */
const int kDspFirstExtraArea = 102;
const int kDspLastExtraArea = 110;
const int kDspLastExtraRoad = 127;

inline bool IsDspAreaLayer(int id) {
  return (id >= 0 && id <= 2) || (id >= kDspFirstExtraArea && id <= kDspLastExtraArea);
}
inline bool IsDspLineLayer(int id) { return id == 3; }
inline bool IsDspRoadLayer(int id) { return (id >= 4 && id <= 10) || (id > kDspLastExtraArea && id <= kDspLastExtraRoad); }
inline bool IsDspPoiLayer(int id) { return id >= 11 && id <= 101; }
/* The POI layer of place names (towns, villages, hamlets, localities):
 * a place's symbol is shown only with its name. */
const int kDspPlaceLayer = 11;

/* Road directions (bits 6-7 of the record's name byte). */
enum EnDspRoadDir {
  EN_ROADDIR_NONE = 0,
  EN_ROADDIR_BOTH = 1,
  EN_ROADDIR_FORWARD = 2,  // one-way from the first point to the last
  EN_ROADDIR_BACKWARD = 3  // one-way from the last point to the first
};

/* An icon key meaning "no icon". */
const uint32_t kDspNoIcon = 255;
/* Data set id of a POI not read from any data set yet. */
const uint8_t kDspPoiNoDataSet = 253;

/* An area (style layers 0..2). */
struct ST_DSP_AREA {
  ST_GEO_RECT rect;
  uint16_t nPoints;
  uint8_t nName1Len;  // characters of pName1
  uint8_t nName2Len;  // characters of pName2
  wchar_t* pName1;    // null when there is none
  wchar_t* pName2;
  ST_GEO_PTXY* pPoints;  // nPoints points, ring not closed

  ST_DSP_AREA();
  ~ST_DSP_AREA();
  ST_DSP_AREA(const ST_DSP_AREA&) = delete;
  ST_DSP_AREA& operator=(const ST_DSP_AREA&) = delete;

  int GetPointCount() const { return nPoints; }
  const ST_GEO_PTXY* GetPoints() const { return pPoints; }
  const ST_GEO_RECT& GetRect() const { return rect; }
};

/* A line (style layer 3). */
struct ST_DSP_LINE {
  ST_GEO_RECT rect;
  uint16_t nPoints;
  ST_GEO_PTXY* pPoints;

  ST_DSP_LINE();
  ~ST_DSP_LINE();
  ST_DSP_LINE(const ST_DSP_LINE&) = delete;
  ST_DSP_LINE& operator=(const ST_DSP_LINE&) = delete;

  int GetPointCount() const { return nPoints; }
  const ST_GEO_PTXY* GetPoints() const { return pPoints; }
  const ST_GEO_RECT& GetRect() const { return rect; }
};

/* A road (style layers 4..10).  Its long names (data.r1) and short names
 * (data.r2) are read on the first request for them. */
struct ST_DSP_ROAD {
  ST_GEO_RECT rect;
  uint16_t nPoints;
  uint8_t nNameCount : 6;  // k: entries of both offset arrays
  uint8_t nDir : 2;        // EnDspRoadDir
  uint8_t nLabelLen;       // characters of pLabel
  ST_GEO_PTXY* pPoints;    // absolute points
  uint8_t* pLongLens;      // k lengths, filled with pLongNames
  wchar_t** pLongNames;    // k names (null where a read failed)
  uint8_t* pShortLens;
  wchar_t** pShortNames;
  wchar_t* pLabel;          // null when there is none
  uint32_t* pLongOffsets;   // k offsets into data.r1
  uint32_t* pShortOffsets;  // k offsets into data.r2
  int32_t nRoadId;          // -1 until set

  ST_DSP_ROAD();
  ~ST_DSP_ROAD();
  ST_DSP_ROAD(const ST_DSP_ROAD&) = delete;
  ST_DSP_ROAD& operator=(const ST_DSP_ROAD&) = delete;

  int GetPointCount() const { return nPoints; }
  const ST_GEO_PTXY* GetPoints() const { return pPoints; }
  const ST_GEO_RECT& GetRect() const { return rect; }
  int GetNameCount() const { return nNameCount; }
  int GetDir() const { return nDir; }
  /* Long names and their lengths (k entries each): on the first call all
   * k are read through the road-name loader, stopping at the first that
   * fails (its entry and the later ones stay null / 0).  Null when the
   * road has no names or memory ran out. */
  wchar_t** GetLongNames();
  uint8_t* GetLongNameLens();
  /* The same for the short names. */
  wchar_t** GetShortNames();
  uint8_t* GetShortNameLens();
};

/* A point of interest (style layers 11..101). */
struct ST_DSP_POI {
  int32_t x;
  int32_t y;
  uint32_t nNameOffset;  // into the data set's POI-name file
  uint32_t nIconKey;     // low 16 bits icon, high 16 bits icon set; kDspNoIcon: none
  uint8_t nNameLen;      // characters of pName once read
  uint8_t nDataSet;      // 254 / 255 / block-map id low byte; kDspPoiNoDataSet unread
  uint8_t nDataLevel;    // 0..7
  wchar_t* pName;        // read on first request
  void* pExtra;          // a second buffer a reader may attach (pool); freed with the POI
  int32_t nPoiId;        // -1 when the record has none
  int32_t nHeight;       // a summit's height in metres from the record value, shown after the name; -1 none

  ST_DSP_POI();
  ~ST_DSP_POI();
  ST_DSP_POI(const ST_DSP_POI&) = delete;
  ST_DSP_POI& operator=(const ST_DSP_POI&) = delete;

  ST_GEO_PTXY GetPos() const { return ST_GEO_PTXY{x, y}; }
  int GetId() const { return nPoiId; }
  int GetHeight() const { return nHeight; }
  int GetDataLevel() const { return nDataLevel; }
  int GetDataSet() const { return nDataSet; }
  uint32_t GetIconKey() const { return nIconKey; }
  /* The name, read through the POI-name loader on the first call; null
   * when it has none or it cannot be read. */
  const wchar_t* GetName();
  int GetNameLen();
};

/* The records of one block and style layer. */
class CDspBlockData : public CMHeapObject {
 public:
  /* An empty object of type 0 (derived kinds of block data start so). */
  CDspBlockData() : m_nType(EN_DSPDATA_RAW), m_pData(nullptr), m_nCount(0) {}
  /* Runs the element destructors of the type and frees the array. */
  virtual ~CDspBlockData();
  CDspBlockData(const CDspBlockData&) = delete;
  CDspBlockData& operator=(const CDspBlockData&) = delete;

  /* A new object with an array of `count` constructed elements of the
   * type (type 0: `count` raw bytes); null when memory runs out or the
   * type is unknown.  count 0 gives an object without an array. */
  static CDspBlockData* Create(int type, uint32_t count);
  /* Element size of a type tag, 0 for an unknown tag. */
  static size_t ElementSize(int type);

  int GetType() const { return m_nType; }
  uint32_t GetCount() const { return m_nCount; }
  void* GetData() const { return m_pData; }
  ST_DSP_AREA* GetAreas() const {
    return m_nType == EN_DSPDATA_AREA ? static_cast<ST_DSP_AREA*>(m_pData) : nullptr;
  }
  ST_DSP_POI* GetPois() const {
    return m_nType == EN_DSPDATA_POI ? static_cast<ST_DSP_POI*>(m_pData) : nullptr;
  }
  ST_DSP_LINE* GetLines() const {
    return m_nType == EN_DSPDATA_LINE ? static_cast<ST_DSP_LINE*>(m_pData) : nullptr;
  }
  ST_DSP_ROAD* GetRoads() const {
    return m_nType == EN_DSPDATA_ROAD ? static_cast<ST_DSP_ROAD*>(m_pData) : nullptr;
  }

  /* Sets type, array and count of an object made empty (display maps 4..6
   * fill their own arrays); the object then owns the array. */
  void Attach(int type, void* data, uint32_t count);

 protected:
  int m_nType;
  void* m_pData;
  uint32_t m_nCount;
};

/* A pool array of `count` elements of `size` bytes with the count in the
 * word before it; null when the pool refuses it.  Elements are not
 * constructed. */
void* DspArrayAlloc(size_t size, uint32_t count);
/* The count stored before an array from DspArrayAlloc. */
uint32_t DspArrayCount(const void* array);
/* Frees an array from DspArrayAlloc; null is ignored. */
void DspArrayFree(void* array);

}  // namespace sde

#endif  // VIEW_BASEMAP_DSPBLOCKDATA_H
