/*
 * CCrossAddrObjects.h — the crossings and house numbers along a road found
 * by name (first data layout), the node of the incremental initials
 * search, and the two routines of the first layout that build road,
 * crossing and address results from the road-name tables (table 30, with
 * the address texts of table 28).
 *
 * A crossing or address copies the road name and area code it shows when
 * it is made, so it does not depend on the road result it came from (the
 * address screen gives back its road level before its crossing level).
 * Display names: crossing "road*own，area", address "road(own，area)"; the
 * area part only when the area has a name; made on the first GetName.
 *
 * Threads: built on the search-task thread; a result is used by one thread
 * at a time.
 */
#ifndef SEARCH_RESULTS_CCROSSADDROBJECTS_H
#define SEARCH_RESULTS_CCROSSADDROBJECTS_H

#include <cstdint>

#include "sde/CMString.h"
#include "sde/IQueryResultObject.h"
#include "sde/vector.h"
#include "search/results/CRoadObjects.h"

namespace sde {

class CJpIndexList;
class CQueryBlockReader;
class CQueryDataMng;

/* What a crossing and an address share; the kind tells the display name. */
class CRoadPointObject : public IQueryResultObject {
 public:
  /* road may be null (the own name alone); mng names the area (may be
   * null), and only while it holds the data it held here: once it has
   * opened or cleared since, the display name goes without the area. */
  CRoadPointObject(ST_GEO_PTXY pt, const wchar_t* name, const CRoadEntry* road, CQueryDataMng* mng);
  ST_GEO_PTXY GetGeoPtXy() override { return m_pt; }
  uint32_t GetSubCityID() override { return m_nArea; }
  const wchar_t* GetName() override;
  const wchar_t* GetOwnName() const { return m_strName; }

 protected:
  /* The display name from road name, own name and area name. */
  virtual CMString Compose(const CMString& areaName) const = 0;

  ST_GEO_PTXY m_pt;
  CMString m_strName;
  bool m_bHasRoad;
  CMString m_strRoad;  // a copy of the road entry's name
  uint32_t m_nArea;    // the road entry's area code
  CQueryDataMng* m_pDataMng;
  uint32_t m_nOpenCount;  // the manager's open count at construction
  CMString m_strDisplay;
  bool m_bDisplayMade = false;
};

class CCrossObject : public CRoadPointObject {
 public:
  using CRoadPointObject::CRoadPointObject;
  EN_SearchObject GetObjectType() override { return EN_OBJ_CROSS; }

 protected:
  CMString Compose(const CMString& areaName) const override;
};

class CAddrObject : public CRoadPointObject {
 public:
  using CRoadPointObject::CRoadPointObject;
  EN_SearchObject GetObjectType() override { return EN_OBJ_ADDRESS; }

 protected:
  CMString Compose(const CMString& areaName) const override;
};

/* The node of the incremental initials search: the letters that can follow
 * the key and the number of full matches, with the search state (owned). */
class CJpIndexObject : public IQueryResultObject {
 public:
  CJpIndexObject(const wchar_t* letters, uint32_t count) : m_strLetters(letters), m_nCount(count) {}
  /* Takes ownership of list (may be null: no letters, count 0). */
  explicit CJpIndexObject(CJpIndexList* list);
  ~CJpIndexObject() override;
  const wchar_t* GetName() override { return m_strLetters; }
  EN_SearchObject GetObjectType() override { return EN_OBJ_JPINDEX; }
  int32_t GetObjId_Or_PoiICon() override { return static_cast<int32_t>(m_nCount); }
  /* The key grown by a letter, or shrunk by its last; false (letters and
   * count as they were) when the list step fails or there is no list. */
  bool AppendLetter(CQueryBlockReader& reader, wchar_t letter);
  bool RemoveLetter(CQueryBlockReader& reader);
  CJpIndexList* GetList() const { return m_pList; }

 private:
  void TakeFromList();

  CJpIndexList* m_pList = nullptr;
  CMString m_strLetters;
  uint32_t m_nCount = 0;
};

/* The roads of an area grouped by name (first layout): an area code
 * divisible by 100 takes every area of its city.  Appends one
 * CRoadNameObject per name to out (the caller's).  False when the area has
 * no city or a table, set or read fails (nothing is appended); a raised stop
 * flag ends with true and nothing appended. */
bool CollectRoadsByName(CQueryDataMng& mng, uint32_t area, const wchar_t* filter, const volatile uint8_t* stop,
                        vector<IQueryResultObject*>& out);

/* The crossings (kind 9) or addresses (any other kind) along the road
 * entries of a road result; unnamed crossings become "路" when no filter is
 * given and the road has no named one.  Appends to out (the caller's);
 * false when a set or read fails (what this call appended is deleted). */
bool BuildCrossOrAddrResults(CQueryDataMng& mng, const CRoadNameObject& road, int kind, const wchar_t* filter,
                             const volatile uint8_t* stop, vector<IQueryResultObject*>& out);

}  // namespace sde

#endif  // SEARCH_RESULTS_CCROSSADDROBJECTS_H
