/*
 * CGIS_NetworkRoadCache.h — the road objects of one block for path
 * assembly and guidance: the geometry sections of "data.a12" of the
 * current block, the road objects decoded from them on first request
 * (points, names, signs, junction pictures, the two road lists, the lane
 * block) and the expansion table of one block.  Owned by the routing tool
 * and not reachable from outside it.  All storage comes from route pool 1
 * and goes back when the block changes or on Release.
 *
 * Geometry record data, in order: n−1 i16 delta pairs; (G & 7) 8-byte
 * blocks (first u32: the name offset in data.r1); ((G >> 3) & 15) bytes of
 * code page 936 short name; ((G >> 7) & 255) signs {u16 code, u8 value,
 * u8 t, t UTF-16 units}; ((G >> 15) & 15) 12-byte picture records
 * {u32 next road, i32 picture, i32 arrow}; ((G >> 19) & 15) u16 first
 * list; ((G >> 23) & 15) u16 second list; when G bit 31, the lane block
 * {u, t, then per byte v > 15: (v >> 4) lane codes and (v & 15) entries of
 * u16 next road + (v >> 4) lane codes}.
 *
 * Expansion table: i16 K, K entries {u16 first road, u16 second road, u32
 * packed (count in the low 8 bits, item offset from the table start in
 * the high 24)}, sorted by key; items {u16 road, u16 flags}.
 *
 * A record that does not fit its section, a second list of more than 7
 * roads (the object keeps 3 bits of its count) or an expansion entry of
 * more than 32 items is damaged: the lookup fails with error 4.
 *
 * Threads: the route calculation thread only.
 */
#ifndef SDE_CGIS_NETWORKROADCACHE_H
#define SDE_CGIS_NETWORKROADCACHE_H

#include <cstdint>

#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

struct ST_NET_SIGN {
  uint16_t nCode;  // road number the sign points into
  uint8_t nValue;
  uint8_t nLength;  // up to 31
  wchar_t text[32];
};

struct ST_NET_PICREC {
  uint32_t nNextRoad;
  int32_t nPicture;
  int32_t nArrow;
};

struct ST_NET_EXPITEM {
  uint16_t nRoad;
  uint16_t nFlags;  // bit 0 exit bit, bit 1 column, bit 2 border, bits 3–12 length
};

/* A road object decoded from a geometry record (pool memory). */
struct ST_NET_RUTOBJ {
  uint16_t nBlock;
  uint16_t nRoad;
  uint32_t nPacked;  // 0–12 points, 13–20 signs, 21–24 pictures, 25–28 first list, 29–31 second list
  ST_GEO_PTXY* pPoints;
  int32_t nNameOffset;  // −1 none
  wchar_t* pName;       // full name, read on first request
  wchar_t* pShortName;
  ST_NET_SIGN* pSigns;
  ST_NET_PICREC* pPictures;
  uint16_t* pFirstList;
  uint16_t* pSecondList;
  unsigned char* pLanes;
  uint16_t nLaneBytes;

  int GetPointCount() const { return nPacked & 0x1FFF; }
  const ST_GEO_PTXY* GetPoints() const { return pPoints; }
  int GetSignCount() const { return (nPacked >> 13) & 0xFF; }
  int GetPictureCount() const { return (nPacked >> 21) & 0xF; }
  int GetFirstListCount() const { return (nPacked >> 25) & 0xF; }
  int GetSecondListCount() const { return (nPacked >> 29) & 0x7; }
  /* The sign pointing into road `code`, or null. */
  const ST_NET_SIGN* FindSign(uint16_t code) const;
  /* The picture record for the next road `key`, or null. */
  const ST_NET_PICREC* FindRecord12(uint32_t key) const;
  int InFirstList(uint16_t road) const;
  /* Position in the second list, −1 when absent. */
  int IndexInSecondList(uint16_t road) const;
  /* The full name (read from the road name file on first request when the
   * name offset is not negative), else the short name; may be null. */
  const wchar_t* GetName();
};

class CGIS_NetworkRoadCache : public CMHeapObject {
 public:
  static const int kLevels = 5;
  static const int kMaxExpansion = 32;

  explicit CGIS_NetworkRoadCache(CGIS_NetworkLoadForRPData* loader);
  ~CGIS_NetworkRoadCache();
  CGIS_NetworkRoadCache(const CGIS_NetworkRoadCache&) = delete;
  CGIS_NetworkRoadCache& operator=(const CGIS_NetworkRoadCache&) = delete;

  /* Makes `block` current (switching releases every object of the previous
   * block) and loads the level's geometry section when it has roads. */
  int EnsureLevel(int block, int level, EnSysErrorCode& error);
  int EnsureRoad(int block, int number, EnSysErrorCode& error);

  ST_NET_RUTOBJ* GetRoadObject(uint32_t roadId, EnSysErrorCode& error);
  ST_NET_RUTOBJ* GetRoadObject(int block, int number, EnSysErrorCode& error);
  ST_NET_RUTOBJ* GetRoadObjectAt(int block, int level, int index, EnSysErrorCode& error);

  /* The expansion items for the pair (first, second) of `block`: null with
   * count 0 when there are none. */
  const ST_NET_EXPITEM* GetExpansion(int block, uint16_t first, uint16_t second, int& count, EnSysErrorCode& error);

  int GetCurrentBlock() const { return m_nBlock; }
  /* Everything of the current block and the expansion table. */
  void Release();

 private:
  void ReleaseBlock();
  ST_NET_RUTOBJ* Decode(int level, int index, EnSysErrorCode& error);

  unsigned char* m_pGeo[kLevels];
  uint32_t m_nGeoSize[kLevels];
  ST_NET_RUTOBJ** m_pObjects[kLevels];
  uint16_t m_nFirst[kLevels];
  CGIS_NetworkLoadForRPData* m_pLoader;
  int m_nBlock;  // −1 none
  unsigned char* m_pExpansion;
  uint32_t m_nExpansionSize;
  int m_nExpansionBlock;  // 0xFFFF none
  int m_nExpansionEntries;
  ST_NET_EXPITEM m_items[kMaxExpansion];
  uint32_t m_nLastPacked;
};

}  // namespace sde

#endif  // SDE_CGIS_NETWORKROADCACHE_H
