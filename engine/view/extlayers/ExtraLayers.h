/*
 * ExtraLayers.h — the loaders and drawers of display maps 5 (rich points,
 * "automap.rpi", path slot 0) and 6 (the sea map, "seamap.dat", slot 53),
 * and the registration of display maps 4..6 with the display
 * configuration.  Their drawers draw nothing; the records stay in the
 * layers' style entries (view/extlayers/ExtLayerData.h).
 *
 * "automap.rpi" (little-endian):
 *   0   16-byte tag: "RichPoi_Display" and a NUL (integer format) or any
 *       16 bytes holding "RichPoi" (float format)
 *   16  extent: integer format left, top, right, bottom (int32 map units);
 *       float format min x, min y, max x, max y (single floats in degrees,
 *       each trunc(value × 100000) as a float product)
 *   32  u32 record count, then the records: u32 id, u8 kind, position
 *       (int32 x, y, or two floats in degrees), u8 name length n, n bytes
 *       of code page 936
 * All records land in block 0 of style entry 0 at the first load whose
 * view meets the extent.  A float that is not finite or gives a value
 * outside the int32 range, a count larger than the file can hold and a
 * record cut short are damage (error 4); the records read before stay.
 *
 * "seamap.dat":
 *   0   32 bytes not read
 *   32  13 directory entries of 12 bytes (ids 0..12): +4 record count,
 *       +8 file offset of the first record
 *   records by id, point arrays and names at absolute file offsets:
 *     0..4   28 bytes: 4 int32, u16 point count, +20 points offset
 *     5..8   32 bytes: as 0..4, +28 int32
 *     9      36 bytes: as 5..8, +32 int32
 *     10     20 bytes: x, y, u8 name length (UTF-16 units), +12 name
 *            offset, +16 int32
 *     11, 12 16 bytes: x, y, u8 name length, +12 name offset
 * Every record, point array and name must lie in the file (error 4, the
 * entry gets nothing).
 *
 * Errors (EnSysErrorCode): 2 no path or file; 3 a rich-point file of
 * neither tag; 4 read or damage; 5 out of memory.
 */
#ifndef VIEW_EXTLAYERS_EXTRALAYERS_H
#define VIEW_EXTLAYERS_EXTRALAYERS_H

#include <cstdint>

#include "sde/CDspLayer.h"
#include "sde/CMFile.h"

namespace sde {

class CRichPoiLoader : public IDspLoader {
 public:
  static const int kSlot = 0;

  CRichPoiLoader();
  ~CRichPoiLoader() override;

  int Load(const CDspLoadRequest& request, CMPtrList& blocks, CMPtrList& drawList,
           EnSysErrorCode& error) override;
  void CloseFiles() override { Close(); }
  void Close();

  bool IsOpen() const { return m_pFile != nullptr; }
  /* 1 integer format, 0 float format. */
  int GetFormat() const { return m_nFormat; }
  const ST_GEO_RECT& GetExtent() const { return m_extent; }

 private:
  int Open(EnSysErrorCode& error);
  int ReadRecords(CDspStyleEntry& entry, EnSysErrorCode& error);

  CMFile* m_pFile;
  unsigned long m_nLength;
  ST_GEO_RECT m_extent;
  int m_nFormat;
};

class CRichPoiDrawer : public IDspDrawer {
 public:
  int Draw(void*, CMPtrList&, CMPtrList&, int) override { return 1; }
};

class CSeaMapLoader : public IDspLoader {
 public:
  static const int kSlot = 53;
  static const int kLastId = 12;

  int Load(const CDspLoadRequest& request, CMPtrList& blocks, CMPtrList& drawList,
           EnSysErrorCode& error) override;
};

class CSeaMapDrawer : public IDspDrawer {
 public:
  /* Walks the draw list and draws nothing; 1. */
  int Draw(void* target, CMPtrList& blocks, CMPtrList& drawList, int flag) override;
};

/* Registers (or removes) the factories of display maps 4, 5 and 6. */
void RegisterExtraLayerFactories();
void UnregisterExtraLayerFactories();

}  // namespace sde

#endif  // VIEW_EXTLAYERS_EXTRALAYERS_H
