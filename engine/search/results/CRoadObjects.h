/*
 * CRoadObjects.h — road results found by name: the roads of one name within
 * an area (CRoadNameObject, the first data layout) and one road made of
 * several road records of the same name (CRoadGroupObject).
 */
#ifndef SEARCH_RESULTS_CROADOBJECTS_H
#define SEARCH_RESULTS_CROADOBJECTS_H

#include <cstdint>

#include "sde/CMString.h"
#include "sde/IQueryResultObject.h"
#include "sde/vector.h"

namespace sde {

class CPoiIdList;

/* A result that knows the record offsets of its child POIs: the POI results,
 * among them the road records a CRoadGroupObject is made of.  The array has
 * GetChildPoiNum() values; the holder owns it, and it may be sorted in
 * place by whoever merges it. */
class IChildPoiSource {
 public:
  virtual uint32_t* GetChildPoiOffsets() = 0;

 protected:
  ~IChildPoiSource() = default;
};

/* One road of a CRoadNameObject: record offset, area field (low 22 bits
 * the area code, high 10 bits the number of crossing and address records)
 * and name. */
struct CRoadEntry : public CMHeapObject {
  CRoadEntry(uint32_t offset, uint32_t area, const wchar_t* name) : nOffset(offset), nArea(area), strName(name) {}
  uint32_t AreaCode() const { return nArea & 0x3FFFFFu; }
  uint32_t RecordCount() const { return nArea >> 22; }

  uint32_t nOffset;
  uint32_t nArea;
  CMString strName;
};

class CRoadNameObject : public IQueryResultObject {
 public:
  CRoadNameObject() = default;
  ~CRoadNameObject() override;
  /* Name of the first entry; null when there is none. */
  const wchar_t* GetName() override;
  EN_SearchObject GetObjectType() override { return EN_OBJ_ROAD; }

  /* Appends an entry (insertion order is kept); false when memory runs out. */
  bool AddEntry(uint32_t offset, uint32_t area, const wchar_t* name);
  size_t GetEntryCount() const { return m_entries.size(); }
  const CRoadEntry* GetEntry(size_t i) const { return i < m_entries.size() ? m_entries[i] : nullptr; }
  /* The area the entries share: the first entry's code when it is alone,
   * the full code of its city when there are several, 0 when none. */
  uint32_t GetCommonArea() const;

 private:
  vector<CRoadEntry*> m_entries;
};

class CRoadGroupObject : public IQueryResultObject {
 public:
  CRoadGroupObject() = default;
  /* Deletes the members. */
  ~CRoadGroupObject() override;

  /* Takes ownership of member and appends it; false (ownership stays with
   * the caller) for null or when memory runs out. */
  bool AddMember(IQueryResultObject* member);
  size_t GetMemberCount() const { return m_members.size(); }
  IQueryResultObject* GetMember(size_t i) const { return i < m_members.size() ? m_members[i] : nullptr; }

  // Forwarded to the first member (base answers when the group is empty).
  const wchar_t* GetName() override;
  ST_GEO_PTXY GetGeoPtXy() override;
  const bool* GetNameMatchVec(uint8_t& len) override;
  bool SetNameMatchVec(int32_t start, int32_t count, int32_t unused) override;
  bool SetNameMatchVecByWords(const wchar_t* key) override;
  bool SetNameMatchVecByJianPin(const char* initials) override;

  EN_SearchObject GetObjectType() override { return EN_OBJ_ROAD; }
  int32_t GetObjId_Or_PoiICon() override { return 40000; }
  /* Sum of the members' child counts. */
  int32_t GetChildPoiNum() override;
  /* The most specific area code all members share: the code itself, its
   * city, its province, or 0. */
  uint32_t GetSubCityID() override;

  /* A new list (the caller's) holding the union of the members' child POI
   * offsets, ascending; each member's own offset array is sorted in place
   * on the way.  Null for an empty group or when memory runs out. */
  CPoiIdList* MakeChildList();

 private:
  IQueryResultObject* First() const { return m_members.empty() ? nullptr : m_members[0]; }

  vector<IQueryResultObject*> m_members;
};

}  // namespace sde

#endif  // SEARCH_RESULTS_CROADOBJECTS_H
