/*
 * ExtLayerData.h — the in-memory records of display maps 5 (rich points of
 * "automap.rpi") and 6 (the sea map "seamap.dat"), and the block data that
 * holds arrays of them in the style entries (type tags 5 and 7..11).
 * Display map 4 ("data.a4") keeps the base map's own records (areas, lines,
 * POIs; view/basemap/DspBlockData.h).
 *
 *   tag  record          from
 *   5    ST_RICH_POI     automap.rpi
 *   7    ST_SEA_POINT    seamap.dat id 10
 *   8    ST_SEA_LABEL    seamap.dat ids 11, 12
 *   9    ST_SEA_LINE     seamap.dat ids 5..8
 *   10   ST_SEA_AREA     seamap.dat ids 0..4
 *   11   ST_SEA_LINE2    seamap.dat id 9
 *
 * Memory: arrays, points and names come from the display-block pool; the
 * block data frees them.  Nothing in the engine draws these records yet;
 * they are kept for the layers' users.
 */
#ifndef VIEW_EXTLAYERS_EXTLAYERDATA_H
#define VIEW_EXTLAYERS_EXTLAYERDATA_H

#include <cstdint>

#include "sde/GeoTypes.h"
#include "view/basemap/DspBlockData.h"

namespace sde {

struct ST_RICH_POI {
  uint32_t nId;
  uint8_t nKind;
  int32_t x;
  int32_t y;
  wchar_t* pName;  // NUL-terminated, null when the name is empty
};

struct ST_SEA_AREA {
  int32_t words[4];
  uint16_t nPoints;
  ST_GEO_PTXY* pPoints;
  int32_t nExtra;
};

struct ST_SEA_LINE {
  int32_t words[4];
  uint16_t nPoints;
  ST_GEO_PTXY* pPoints;
  wchar_t* pText;  // never set by the reader
  int32_t nValue;
};

struct ST_SEA_LINE2 {
  int32_t words[4];
  uint16_t nPoints;
  ST_GEO_PTXY* pPoints;
  wchar_t* pText;
  int32_t nValue1;
  int32_t nValue2;
};

struct ST_SEA_POINT {
  int32_t x;
  int32_t y;
  wchar_t* pName;
  int32_t nValue;
  int32_t nExtra;
};

struct ST_SEA_LABEL {
  int32_t x;
  int32_t y;
  wchar_t* pName;
  int32_t nExtra;
};

/* Block data of tags 5 and 7..11: zeroed records whose pointer members
 * are freed with the object. */
class CDspExtBlockData : public CDspBlockData {
 public:
  /* Null for another tag or when memory runs out; count 0 gives no array. */
  static CDspExtBlockData* Create(int type, uint32_t count);
  static size_t ExtElementSize(int type);
  ~CDspExtBlockData() override;

  /* Drops the records from `count` on (a read that stopped part-way). */
  void Truncate(uint32_t count);

  template <class T>
  T* Records() const {
    return static_cast<T*>(m_pData);
  }

 private:
  CDspExtBlockData() = default;
  void FreeMembers(uint32_t from);
};

}  // namespace sde

#endif  // VIEW_EXTLAYERS_EXTLAYERDATA_H
