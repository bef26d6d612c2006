/*
 * CRoadObjects.cpp — see CRoadObjects.h.
 */
#include "search/results/CRoadObjects.h"

#include "sde/AdminDivision.h"
#include "search/lists/CPoiIdList.h"

namespace sde {

namespace {

// Holds the search results that stand for several records at once: a road name with its entries,
// and a group of other results. Both own what is added to them and delete it in their destructors.
// The group answers name, position and match marks through First(), while child counts, area code
// and child list are worked out over the members.
uint32_t CityFullCode(uint32_t code) { return GetCityFullIdFromCityId(GetCityIdFromSubCityId(code)); }

}  // namespace

CRoadNameObject::~CRoadNameObject() {
  for (CRoadEntry* e : m_entries) delete e;
}

const wchar_t* CRoadNameObject::GetName() {
  return m_entries.empty() ? nullptr : static_cast<const wchar_t*>(m_entries[0]->strName);
}

bool CRoadNameObject::AddEntry(uint32_t offset, uint32_t area, const wchar_t* name) {
  CRoadEntry* e = new CRoadEntry(offset, area, name);
  if (!e) return false;
  if (!m_entries.push_back(e)) {
    delete e;
    return false;
  }
  return true;
}

uint32_t CRoadNameObject::GetCommonArea() const {
  // Several entries give the city code of the first one; the others are not compared, so entries
  // must share a city.
  if (m_entries.empty()) return 0;
  const uint32_t code = m_entries[0]->AreaCode();
  return m_entries.size() == 1 ? code : CityFullCode(code);
}

CRoadGroupObject::~CRoadGroupObject() {
  for (IQueryResultObject* m : m_members) delete m;
}

// On false the group has not taken the member, so the caller still has to free it.
bool CRoadGroupObject::AddMember(IQueryResultObject* member) {
  return member && m_members.push_back(member);
}

const wchar_t* CRoadGroupObject::GetName() { return First() ? First()->GetName() : nullptr; }

ST_GEO_PTXY CRoadGroupObject::GetGeoPtXy() {
  return First() ? First()->GetGeoPtXy() : IQueryResultObject::GetGeoPtXy();
}

const bool* CRoadGroupObject::GetNameMatchVec(uint8_t& len) {
  return First() ? First()->GetNameMatchVec(len) : IQueryResultObject::GetNameMatchVec(len);
}

bool CRoadGroupObject::SetNameMatchVec(int32_t start, int32_t count, int32_t unused) {
  return First() && First()->SetNameMatchVec(start, count, unused);
}

bool CRoadGroupObject::SetNameMatchVecByWords(const wchar_t* key) {
  return First() && First()->SetNameMatchVecByWords(key);
}

bool CRoadGroupObject::SetNameMatchVecByJianPin(const char* initials) {
  return First() && First()->SetNameMatchVecByJianPin(initials);
}

int32_t CRoadGroupObject::GetChildPoiNum() {
  int32_t sum = 0;
  for (IQueryResultObject* m : m_members) sum += m->GetChildPoiNum();
  return sum;
}

uint32_t CRoadGroupObject::GetSubCityID() {
  if (m_members.empty()) return 0;
  uint32_t cur = m_members[0]->GetSubCityID();
  for (size_t i = 1; i < m_members.size(); ++i) {
    // The running code only widens: 440305 then 440306 share 4403 and go through CityFullCode; a
    // following 440100 differs at 4401, giving 440000; a 45xxxx code then ends the loop with 0.
    const uint32_t c = m_members[i]->GetSubCityID();
    if (c / 10000 != cur / 10000) return 0;
    if (c / 100 != cur / 100)
      cur = cur / 10000 * 10000;
    else if (c != cur)
      cur = CityFullCode(cur);
  }
  return cur;
}

// The caller owns the list. Null means no members or a failure, while members without child
// offsets leave an empty list.
CPoiIdList* CRoadGroupObject::MakeChildList() {
  if (m_members.empty()) return nullptr;
  CPoiIdList* list = new CPoiIdList();
  if (!list) return nullptr;
  for (IQueryResultObject* m : m_members) {
    auto* source = dynamic_cast<IChildPoiSource*>(m);
    const int32_t n = m->GetChildPoiNum();
    uint32_t* offsets = source ? source->GetChildPoiOffsets() : nullptr;
    if (n <= 0 || !offsets) continue;
    // A failed merge drops the whole list, so a partial one is never returned.
    if (!list->Merge(offsets, static_cast<uint32_t>(n))) {
      delete list;
      return nullptr;
    }
  }
  return list;
}

}  // namespace sde
