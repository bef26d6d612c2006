/*
 * IQueryResultObject.h — what every search hands back: one interface over
 * points of interest, roads, crossings, addresses, administrative areas, POI
 * classes and the nodes of the incremental initials search, and the kinds of
 * objects a search looks for (EN_SearchObject).
 *
 * Results live on the engine heap and are deleted through the virtual
 * destructor, which frees what the result owns.  Pointers a getter returns
 * belong to the result and stay valid until it is destroyed.  Results own
 * buffers, so they are not copyable.
 *
 * Name-match vector: one bool per character of the name (0 to 255, the
 * length in one byte), true where the character matched the search key.  A
 * result allocates it, all false, on the first setter call; later calls
 * only add marks.
 *
 * Threads: no lock; the holder uses a result from one thread at a time.
 */
#ifndef SDE_IQUERYRESULTOBJECT_H
#define SDE_IQUERYRESULTOBJECT_H

#include <cstdint>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/_tagOUID.h"

namespace sde {

/* What a search looks for and what a result is (values 0 and 1 unused). */
enum EN_SearchObject : int32_t {
  EN_OBJ_PROVINCE = 2,
  EN_OBJ_CITY = 3,
  EN_OBJ_TOWN = 4,
  EN_OBJ_BIGCLASS = 5,
  EN_OBJ_SUBCLASS = 6,
  EN_OBJ_POI = 7,
  EN_OBJ_ROAD = 8,
  EN_OBJ_CROSS = 9,
  EN_OBJ_ADDRESS = 10,
  EN_OBJ_JPINDEX = 11
};

/* Segment identifier of results that lie on no road: upper 15 bits set,
 * lower 17 clear (a valid identifier by _tagOUID's rule). */
constexpr uint32_t kNoSegmentValue = 0xFFFE0000u;

class IQueryResultObject : public CMHeapObject {
 public:
  IQueryResultObject() = default;
  virtual ~IQueryResultObject() = default;
  IQueryResultObject(const IQueryResultObject&) = delete;
  IQueryResultObject& operator=(const IQueryResultObject&) = delete;

  /* Display name; null when there is none. */
  virtual const wchar_t* GetName() = 0;
  virtual EN_SearchObject GetObjectType() = 0;
  /* Position in 1e-5 degree; (0, 0) when the kind has none. */
  virtual ST_GEO_PTXY GetGeoPtXy() { return ST_GEO_PTXY{0, 0}; }
  /* An identifier or an icon code by kind; -1 none. */
  virtual int32_t GetObjId_Or_PoiICon() { return -1; }
  /* The vector (null when none) and its length in `len`. */
  virtual const bool* GetNameMatchVec(uint8_t& len) {
    len = 0;
    return nullptr;
  }
  /* Six-digit administrative area code; 0 unknown. */
  virtual uint32_t GetSubCityID() { return 0; }
  virtual _tagOUID GetSegmentID() {
    _tagOUID id;
    id.nValue = kNoSegmentValue;
    return id;
  }
  virtual int32_t GetChildPoiNum() { return 0; }
  virtual const wchar_t* GetAddress() { return nullptr; }
  /* Phone number, narrow text; null when none. */
  virtual const char* GetFullPhone() { return nullptr; }
  /* Marks count characters from start; the third value is unused.  False
   * when the kind keeps no vector, the vector cannot be allocated or a
   * position lies beyond the name (earlier marks stay). */
  virtual bool SetNameMatchVec(int32_t start, int32_t count, int32_t unused) {
    (void)start;
    (void)count;
    (void)unused;
    return false;
  }
  virtual bool SetNameMatchVecByWords(const wchar_t* key) {
    (void)key;
    return false;
  }
  virtual bool SetNameMatchVecByJianPin(const char* initials) {
    (void)initials;
    return false;
  }
};

}  // namespace sde

#endif  // SDE_IQUERYRESULTOBJECT_H
